// Prayer switching, the drain of prayer points by rounds and thresholds, and
// running out, on real player records and through the tick's timer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player.h"
#include "prayer.h"
#include "protocol/opcodes.h"
#include "queued_messages.h"
#include "server.h"
#include "stat.h"

namespace {

using bytes = std::vector<uint8_t>;

int count_opcode(const player* p, uint8_t opcode)
{
    int n = 0;
    for (const bytes& b : queued_messages(p)) {
        n += !b.empty() && b[0] == opcode ? 1 : 0;
    }
    return n;
}

std::vector<std::string> chat_lines(const player* p)
{
    return message_texts(queued_messages(p), OP_SRV_MESSAGE);
}

class Prayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < MAX_PRAYERS; i++) {
            prayer_config config;
            config.id = static_cast<uint16_t>(i);
            config.level = static_cast<uint8_t>(i + 1);
            config.drain = static_cast<uint8_t>(10 + i);
            g_server.prayer_configs.push_back(config);
        }
        p = std::make_unique<player>();
        p->mob.server = &g_server;
        p->revision = 204;
        p->login_state = LOGIN_STATE_LOGGED_IN;
        p->mob.stat_cur[SKILL_PRAYER] = 50;
        p->mob.stat_base[SKILL_PRAYER] = 50;
    }

    void TearDown() override
    {
        g_server.prayer_configs.clear();
    }

    std::unique_ptr<player> p;
};

// Each row: the drain of the prayers on, the prayer bonus, and the drain runs
// (of `runs`) in which points went, with how many each time.
TEST_F(Prayer, DrainGoesByRoundsAndThresholds)
{
    struct {
        uint16_t drain;
        uint8_t bonus;
        int runs;
        std::vector<int> drained_in; // 1-based runs that took points
        int per_run;                 // points each of those took
    } cases[] = {
        {10, 1, 15, {1, 8, 15}, 1},         // E 9: threshold 6, every 7th run
        {60, 0, 3, {1, 2, 3}, 1},           // E 60: every run
        {59, 0, 3, {1, 3}, 1},              // E 59: threshold 1
        {120, 1, 3, {1, 2, 3}, 1},          // E 116 still one point
        {150, 1, 2, {1, 2}, 2},             // E 145: two points
        {100, 31, 33, {1, 32}, 1},          // E 2: threshold 30
        {10, 31, 10, {}, 0},                // E 0.235 truncated: nothing
        {10, 32, 10, {}, 0},                // bonus 32 cancels the drain
        {0, 1, 5, {}, 0},                   // no prayer on
    };
    for (const auto& c : cases) {
        p->prayer_drain = c.drain;
        p->bonus_prayer = c.bonus;
        p->mob.stat_cur[SKILL_PRAYER] = 90;
        p->drain_counter = 0;
        p->drain_threshold = 0;
        std::vector<int> drained_in;
        for (int run = 1; run <= c.runs; run++) {
            uint8_t before = p->mob.stat_cur[SKILL_PRAYER];
            p->output_len = 0;
            player_drain_prayer(p.get());
            int taken = before - p->mob.stat_cur[SKILL_PRAYER];
            if (taken != 0) {
                drained_in.push_back(run);
                EXPECT_EQ(taken, c.per_run) << "drain " << c.drain << " run " << run;
                EXPECT_EQ(count_opcode(p.get(), OP_SRV_STAT), 1);
            } else {
                EXPECT_EQ(p->output_len, 0) << "nothing is sent between points";
            }
        }
        EXPECT_EQ(drained_in, c.drained_in) << "drain " << c.drain << " bonus " << int(c.bonus);
    }
}

TEST_F(Prayer, NoDrainLeavesTheCounterWhereItWas)
{
    p->prayer_drain = 10;
    p->bonus_prayer = 40;
    p->drain_counter = 2;
    p->drain_threshold = 5;
    player_drain_prayer(p.get());
    EXPECT_EQ(p->drain_counter, 2u);
    EXPECT_EQ(p->mob.stat_cur[SKILL_PRAYER], 50);
}

// The last point (or more than are left) switches everything off, with one
// message and one stat.
TEST_F(Prayer, RunningOutSwitchesEveryPrayerOff)
{
    struct {
        uint8_t level;
        uint16_t drain;
    } cases[] = {
        {1, 60},  // one point due, one left
        {2, 150}, // two points due, two left
        {1, 150}, // more due than left
    };
    for (const auto& c : cases) {
        p->output_len = 0;
        p->mob.stat_cur[SKILL_PRAYER] = c.level;
        p->bonus_prayer = 1;
        p->prayers[1] = p->prayers[6] = p->prayers[13] = 1;
        p->prayer_drain = c.drain;
        p->prayers_changed = 0;
        p->drain_counter = p->drain_threshold = 0;
        player_drain_prayer(p.get());
        EXPECT_EQ(p->mob.stat_cur[SKILL_PRAYER], 0);
        for (int i = 0; i < MAX_PRAYERS; i++) {
            EXPECT_EQ(p->prayers[i], 0) << i;
        }
        EXPECT_EQ(p->prayer_drain, 0);
        EXPECT_EQ(p->prayers_changed, 1);
        EXPECT_EQ(count_opcode(p.get(), OP_SRV_STAT), 1);
        EXPECT_EQ(chat_lines(p.get()),
                  std::vector<std::string>{"You have run out of prayer points. Return to a church to recharge"});
    }
    // With nothing on any more, later runs do nothing.
    p->output_len = 0;
    player_drain_prayer(p.get());
    EXPECT_EQ(p->output_len, 0);

    // A point that leaves more than zero keeps the prayers on.
    p->mob.stat_cur[SKILL_PRAYER] = 2;
    p->prayers[6] = 1;
    p->prayer_drain = 60;
    player_drain_prayer(p.get());
    EXPECT_EQ(p->mob.stat_cur[SKILL_PRAYER], 1);
    EXPECT_EQ(p->prayers[6], 1);
}

TEST_F(Prayer, AllOffOnlyChangesSomethingWhenAPrayerIsOn)
{
    p->drain_counter = 4;
    player_prayers_off(p.get());
    EXPECT_EQ(p->prayers_changed, 0);
    EXPECT_EQ(p->drain_counter, 4u);

    player_prayer_on(p.get(), 7);
    player_prayer_on(p.get(), 12);
    p->drain_counter = 3;
    p->drain_threshold = 9;
    p->prayers_changed = 0;
    player_prayers_off(p.get());
    EXPECT_EQ(p->prayers[7], 0);
    EXPECT_EQ(p->prayers[12], 0);
    EXPECT_EQ(p->prayer_drain, 0);
    EXPECT_EQ(p->drain_counter, 0u);
    EXPECT_EQ(p->drain_threshold, 0u);
    EXPECT_EQ(p->prayers_changed, 1);
}

TEST_F(Prayer, SwitchingOnLeavesOneOfItsGroupAndRestartsTheDrain)
{
    for (int n : {2, 11, 6, 7}) {
        p->prayers[n] = 1;
    }
    p->drain_counter = 5;
    p->drain_threshold = 6;
    player_prayer_on(p.get(), 5);
    EXPECT_EQ(p->prayers[2], 0);
    EXPECT_EQ(p->prayers[11], 0);
    EXPECT_EQ(p->prayers[5], 1);
    EXPECT_EQ(p->prayers[6], 1);
    EXPECT_EQ(p->prayers[7], 1);
    EXPECT_EQ(p->prayer_drain, 15 + 16 + 17);
    EXPECT_EQ(p->drain_counter, 0u);
    EXPECT_EQ(p->drain_threshold, 0u);

    // A base level below the prayer's, or no points left, refuses it.
    p->mob.stat_base[SKILL_PRAYER] = 9;
    player_prayer_on(p.get(), 9); // needs level 10
    EXPECT_EQ(p->prayers[9], 0);
    p->mob.stat_base[SKILL_PRAYER] = 50;
    p->mob.stat_cur[SKILL_PRAYER] = 0;
    player_prayer_on(p.get(), 9);
    EXPECT_EQ(p->prayers[9], 0);
}

// The tick runs the drain on timer 0: ticks 1, 5 and 9 of the first ten,
// for a player in the world only: a connection still logging in keeps its
// (not yet loaded) levels.
TEST_F(Prayer, TickDrainsEveryFourthTick)
{
    struct row {
        uint8_t state;
        std::vector<uint64_t> drained;
    };
    const row rows[] = {
        {LOGIN_STATE_LOGGED_IN, {1, 5, 9}},
        {LOGIN_STATE_CONNECTED, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(int{r.state});
        for (int32_t& t : g_server.world_timers) {
            t = 0;
        }
        uint64_t first_tick = g_server.tick + 1;
        p->mob.stat_cur[SKILL_PRAYER] = p->mob.stat_base[SKILL_PRAYER];
        p->prayers[4] = 1;
        p->prayer_drain = 62; // E 60 with a bonus of 1
        p->bonus_prayer = 1;
        p->last_packet_tick = g_server.tick + 20;
        p->login_state = r.state;
        g_server.players[0] = p.get();
        g_server.player_high_water = 1;
        g_server.players_online = 1;
        std::vector<uint64_t> drained;
        for (int i = 0; i < 10; i++) {
            uint8_t before = p->mob.stat_cur[SKILL_PRAYER];
            server_tick(&g_server);
            if (p->mob.stat_cur[SKILL_PRAYER] != before) {
                drained.push_back(g_server.tick - first_tick + 1);
            }
        }
        g_server.players[0] = nullptr;
        g_server.player_high_water = 0;
        g_server.players_online = 0;
        for (int32_t& t : g_server.world_timers) {
            t = 0;
        }
        EXPECT_EQ(drained, r.drained);
    }
}

} // namespace
