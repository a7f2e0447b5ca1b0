// The run loop's pacing on a fake clock: the speed ratio, the update steps a
// pass runs, the sleeps and the measured rate.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "fenclient.h"
#include "packet_stream.h"

namespace {

// A clock that moves only when the loop sleeps or the test says a frame's
// work took time.
struct fake_time {
    uint32_t now = 100000;
    std::vector<int> sleeps;
};
fake_time* g_time = nullptr;

uint32_t fake_clock(fenclient*)
{
    return g_time->now;
}

void fake_sleep(fenclient*, int ms)
{
    g_time->sleeps.push_back(ms);
    g_time->now += static_cast<uint32_t>(ms);
}

struct loop_fixture : ::testing::Test {
    std::unique_ptr<fenclient> fen = std::make_unique<fenclient>();
    fake_time time;
    fenclient_loop_state state;

    void SetUp() override
    {
        g_time = &time;
        fenclient_new(fen.get());
        fen->clock = fake_clock;
        fen->sleep = fake_sleep;
        fen->loading_step = 0;   // nothing to load
        fenclient_run_setup_for_test();
    }
    void TearDown() override { g_time = nullptr; }

    // what fenclient_run does before its first pass
    void fenclient_run_setup_for_test()
    {
        for (uint32_t& t : fen->frame_times)
            t = time.now;
    }

    // One pass after `work` ms of drawing; returns the update steps it ran.
    int pass(uint32_t work)
    {
        time.now += work;
        const int before = fen->tick;
        EXPECT_EQ(fenclient_run_pass(fen.get(), &state), 1);
        return fen->tick - before;
    }
};

TEST_F(loop_fixture, FramesAtTheTargetRunOneStepAtFifty)
{
    for (int i = 0; i < 60; ++i)
        pass(19);   // 19 ms of work and the 1 ms sleep: 20 ms a frame
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(pass(19), 1);
        EXPECT_EQ(state.ratio, 256);
        EXPECT_EQ(fen->fps, 50);
    }
}

TEST_F(loop_fixture, SlowFramesRunThreeStepsAndSometimesFour)
{
    for (int i = 0; i < 60; ++i)
        pass(59);   // 60 ms a frame, three times the target
    int threes = 0;
    int fours = 0;
    for (int i = 0; i < 200; ++i) {
        const int steps = pass(59);
        EXPECT_EQ(state.ratio, 85);
        EXPECT_TRUE(steps == 3 || steps == 4) << steps;
        (steps == 3 ? threes : fours)++;
    }
    EXPECT_GT(fours, 0);
    EXPECT_GT(threes, 10 * fours);
    EXPECT_EQ(fen->fps, 85000 / (256 * 20));
}

TEST_F(loop_fixture, FastFramesSleepTheRestOfTheTarget)
{
    for (int i = 0; i < 30; ++i)
        pass(2);
    time.sleeps.clear();
    EXPECT_EQ(pass(2), 1);
    EXPECT_EQ(state.ratio, 256);
    ASSERT_EQ(time.sleeps.size(), 1u);
    EXPECT_GE(time.sleeps[0], 10);
    EXPECT_EQ(fen->fps, 50);
}

TEST_F(loop_fixture, ClockStandingStillOrGoingBackIsFast)
{
    for (const uint32_t back : {0u, 5000u}) {
        for (uint32_t& t : fen->frame_times)
            t = time.now + back;
        time.sleeps.clear();
        EXPECT_EQ(pass(0), 1);
        EXPECT_EQ(state.ratio, 256);
        ASSERT_EQ(time.sleeps.size(), 1u);
        EXPECT_GE(time.sleeps[0], 10);
    }
}

TEST_F(loop_fixture, AfterAResetTenFramesSleepTheLastSleepAndKeepTheRatio)
{
    for (int i = 0; i < 200; ++i)
        pass(59);
    const int ratio = state.ratio;
    const int last_sleep = state.last_sleep;
    fenclient_reset_timings(fen.get());
    for (int i = 0; i < FENCLIENT_FRAME_SAMPLES; ++i) {
        time.sleeps.clear();
        pass(59);
        EXPECT_EQ(state.ratio, ratio) << i;
        EXPECT_EQ(time.sleeps, std::vector<int>{last_sleep}) << i;
    }
}

TEST_F(loop_fixture, ALongBlockRaisesTheRatioToTwentyFive)
{
    for (int i = 0; i < 60; ++i)
        pass(19);
    time.now += 60000;   // a connect that blocked for a minute
    for (int i = 0; i < FENCLIENT_FRAME_SAMPLES - 1; ++i) {
        const int steps = pass(19);
        EXPECT_EQ(state.ratio, 25) << i;
        EXPECT_TRUE(steps == 10 || steps == 11) << steps;
        EXPECT_EQ(fen->fps, 25000 / (256 * 20));
    }
}

TEST_F(loop_fixture, EveryStepAdvancesTheTickAndEveryPassDrawsAFrame)
{
    std::vector<uint32_t> pixels(16, 0xABABABAB);
    fen->host.screen = {pixels.data(), 4, 4};
    fenclient_create_surface(fen.get());
    int steps = 0;
    for (int i = 0; i < 5; ++i)
        steps += pass(19);
    EXPECT_EQ(fen->tick, steps);
    EXPECT_EQ(pixels[0], 0u);   // the login screen's frame cleared the framebuffer
}

TEST_F(loop_fixture, StopCountsPassesDownAndClearsTheSession)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    fen->packet_stream = new packet_stream;
    packet_stream_adopt(fen->packet_stream, ends[0]);
    std::strcpy(fen->session_username, "someone");
    std::strcpy(fen->session_password, "secret");
    fen->login_screen = 2;
    fenclient_stop(fen.get());
    EXPECT_EQ(fen->stop_timeout, 200);
    int passes = 0;
    time.now += 19;
    while (fenclient_run_pass(fen.get(), &state)) {
        ++passes;
        time.now += 19;
    }
    EXPECT_EQ(passes, 199);
    EXPECT_EQ(fen->session_username[0], '\0');
    EXPECT_EQ(std::memcmp(fen->session_password, std::string(21, '\0').data(), 21), 0);
    EXPECT_EQ(fen->login_screen, 0);
    uint8_t frame[8] = {};
    ASSERT_EQ(read(ends[1], frame, sizeof frame), 2);
    EXPECT_EQ(frame[1], 31);   // the close-connection message, sent at once
    close(ends[1]);

    // a negative countdown ends the loop at its next check; stop and start leave it
    fen->stop_timeout = -1;
    fenclient_stop(fen.get());
    fenclient_start(fen.get());
    EXPECT_EQ(fen->stop_timeout, -1);
    EXPECT_EQ(fenclient_run_pass(fen.get(), &state), 0);
}

TEST(LoopTargets, SetTargetFps)
{
    auto fen = std::make_unique<fenclient>();
    fenclient_new(fen.get());
    fenclient_set_target_fps(fen.get(), 30);
    EXPECT_EQ(fen->target_frame_ms, 33);
}

} // namespace
