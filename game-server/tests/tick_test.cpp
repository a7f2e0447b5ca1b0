// The tick's schedule, timers and removal rules, driven by a scripted clock.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "leave.h"
#include "loop.h"
#include "npc.h"
#include "player.h"
#include "server.h"
#include "util.h"

namespace {

// The script is shared by the tests here and must hold a reading whenever the clock is asked,
// since front() on an empty deque is undefined. tick_taking refills it before each tick.
std::deque<uint64_t> clock_readings;

// Hands out the scripted readings; the last one repeats.
uint64_t scripted_clock()
{
    uint64_t now = clock_readings.front();
    // Keeping the last entry means a tick may read the clock as often as it likes: with {1000,
    // 1300} the first call gives 1000 and later ones 1300.
    if (clock_readings.size() > 1) {
        clock_readings.pop_front();
    }
    return now;
}

// Ticks run on the global g_server, so SetUp puts back the fields these tests depend on and
// TearDown frees the players left in the table. NPCs are not covered: a test that adds one takes
// it out again itself.
class TickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_server.tick = 0;
        g_server.last_tick_end = 0;
        for (int32_t& t : g_server.world_timers) {
            t = 0;
        }
        g_server.ground_items.clear();
        set_time_source(scripted_clock);
    }

    void TearDown() override
    {
        set_time_source(nullptr);
        for (int i = 0; i < MAX_PLAYERS; i++) {
            if (g_server.players[i] != nullptr) {
                player_destroy(g_server.players[i]);
                g_server.players[i] = nullptr;
            }
        }
        g_server.player_high_water = 0;
        g_server.players_online = 0;
        g_server.ground_items.clear();
    }

    // A connection in slot 0 that has not logged in.
    player* add_connection()
    {
        // The slot is overwritten without a look, so a second call in one test is right only after
        // the first record has been freed.
        auto* p = new player();
        p->mob.server = &g_server;
        p->mob.id = 0;
        p->last_packet_tick = g_server.tick;
        g_server.players[0] = p;
        g_server.player_high_water = 1;
        g_server.players_online = 1;
        return p;
    }

    void tick_taking(uint64_t start, uint64_t end)
    {
        clock_readings = {start, end};
        server_tick(&g_server);
    }
};

TEST_F(TickTest, DelayIsTheRestOfTheTickLessLateness)
{
    struct {
        uint64_t last_end;
        uint64_t start;
        uint64_t end;
        int32_t delay;
    } cases[] = {
        {0, 1000, 1010, 630},      // first tick: no lateness
        {0, 1000, 1300, 340},      // a 300 ms tick
        {0, 1000, 1700, 0},        // a tick longer than the tick length
        {1000, 1700, 1710, 570},   // started 60 ms late
        {1000, 1500, 1510, 630},   // early start is no lateness
        {5000, 4000, 4010, 630},   // a clock behind the last end never underflows
    };
    // The delays come from a 640 ms tick less the time worked and the lateness: 1000 to 1010
    // leaves 630; with the last end at 1000, a start at 1700 is 700 - 640 = 60 late, so 640 - 10 -
    // 60 = 570. last_tick_end is set by hand to keep the rows independent.
    for (const auto& c : cases) {
        g_server.last_tick_end = c.last_end;
        tick_taking(c.start, c.end);
        EXPECT_EQ(loop_tick_delay(), c.delay) << c.start << ".." << c.end;
        EXPECT_EQ(g_server.last_tick_end, c.end);
    }
}

TEST_F(TickTest, SlowTickWarns)
{
    testing::internal::CaptureStdout();
    tick_taking(1000, 1300);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("warning: server running slowly, processing took 300 milliseconds"), std::string::npos)
        << out;
}

TEST_F(TickTest, WorldTimersRunInTickOneAndThenEveryReloadPlusOne)
{
    // Timer 0 (reload 3) is due in ticks 1, 5, 9; timer 3 (reload 500) in 1 and 502.
    std::vector<uint64_t> timer0_due;
    std::vector<uint64_t> timer3_due;
    // 1003 rounds are just enough for timer 3's third turn: a reload of 500 means a period of 501,
    // so 1, 502 and 1003.
    for (int i = 0; i < 1003; i++) {
        // Looked at before the tick runs, when a 0 means due in the coming tick, numbered tick +
        // 1.
        if (g_server.world_timers[0] == 0) {
            timer0_due.push_back(g_server.tick + 1);
        }
        if (g_server.world_timers[3] == 0) {
            timer3_due.push_back(g_server.tick + 1);
        }
        tick_taking(1000, 1000);
    }
    ASSERT_GE(timer0_due.size(), 3u);
    EXPECT_EQ(timer0_due[0], 1u);
    EXPECT_EQ(timer0_due[1], 5u);
    EXPECT_EQ(timer0_due[2], 9u);
    ASSERT_GE(timer3_due.size(), 3u);
    EXPECT_EQ(timer3_due[1], 502u);
    EXPECT_EQ(timer3_due[2], 1003u);
}

TEST_F(TickTest, SilentConnectionIsFlaggedThenFreedNextTick)
{
    player* p = add_connection();
    for (int i = 0; i < 40; i++) {
        tick_taking(1000, 1000);
    }
    EXPECT_FALSE(p->removal) << "40 ticks without a packet are allowed";
    tick_taking(1000, 1000);
    EXPECT_TRUE(p->removal) << "the 41st tick asks for the logout";
    EXPECT_NE(g_server.players[0], nullptr) << "the record lives until its next turn";
    // This tick frees the record, so p dangles from here on and the checks go through g_server.
    tick_taking(1000, 1000);
    EXPECT_EQ(g_server.players[0], nullptr);
    EXPECT_EQ(g_server.players_online, 0);
    EXPECT_EQ(g_server.player_high_water, 1) << "the high-water mark never falls";
}

TEST_F(TickTest, ALoginWaitingOnTheServerIsNotSilent)
{
    // A burst of logins can keep a check or a new account waiting past the
    // idle limit; the client sent its login and waits for the answer.
    for (uint8_t state : {LOGIN_STATE_CHECKING, LOGIN_STATE_CREATING}) {
        player* p = add_connection();
        p->login_state = state;
        for (int i = 0; i < 60; i++) {
            tick_taking(1000, 1000);
        }
        EXPECT_FALSE(p->removal) << int(state);
        p->login_state = 0;  // the answer went out; the client is on its own clock again
        p->last_packet_tick = g_server.tick;
        // Counted from the refreshed last_packet_tick, the 41st tick raises removal and the 42nd
        // frees the record, which leaves slot 0 empty for the next state.
        for (int i = 0; i < 42; i++) {
            tick_taking(1000, 1000);
        }
        EXPECT_EQ(g_server.players[0], nullptr) << int(state);
    }
}

TEST_F(TickTest, PerTickStateIsReset)
{
    player* p = add_connection();
    p->mob.moved = 1;
    p->mob.damage = 3;
    p->mob.dir = 5;
    p->mob.chat[MOB_CHAT_PACKED_LEN] = 3;
    p->mob.chat[MOB_CHAT_WORDS_LEN] = 2;
    p->chat_kind = 1;
    p->stats_changed = p->inventory_changed = p->teleported = 1;
    p->shot_player = 4;
    p->bubble_item = 7;
    p->spell_delay = 2;
    p->retreated = 1;
    tick_taking(1000, 1000);
    // Rest is not 0 for each field: shot_player and bubble_item go to -1, as 0 is a real slot
    // number, damage goes to MOB_DAMAGE_NONE, spell_delay counts down from 2 to 1, and dir is
    // carried over into sent_dir.
    EXPECT_EQ(p->mob.moved, 0);
    EXPECT_EQ(p->mob.damage, MOB_DAMAGE_NONE);
    EXPECT_EQ(p->mob.sent_dir, 5);
    EXPECT_EQ(p->mob.chat[MOB_CHAT_PACKED_LEN], 0);
    EXPECT_EQ(p->mob.chat[MOB_CHAT_WORDS_LEN], 0);
    EXPECT_EQ(p->chat_kind, 0);
    EXPECT_EQ(p->stats_changed + p->inventory_changed + p->teleported, 0);
    EXPECT_EQ(p->shot_player, -1);
    EXPECT_EQ(p->bubble_item, -1);
    EXPECT_EQ(p->spell_delay, 1);
    EXPECT_EQ(p->retreated, 0);
}

TEST_F(TickTest, NpcPerTickStateIsResetAfterTheSendPhase)
{
    auto* n = new npc();
    n->mob.server = &g_server;
    n->mob.is_npc = 1;
    n->changed = 1;
    n->mob.moved = 1;
    n->mob.dir = 3;
    n->mob.chat[MOB_CHAT_WORDS_LEN] = 4;
    n->respawn_timer = 2;
    n->mob.stat_base[SKILL_ATTACK] = 5;
    n->mob.stat_cur[SKILL_ATTACK] = 3;
    g_server.npcs[0] = n;
    g_server.npc_high_water = 1;
    tick_taking(1000, 1000);
    EXPECT_EQ(n->changed, 0) << "a changed NPC is dropped and re-added once, not every tick";
    EXPECT_EQ(n->mob.moved, 0);
    EXPECT_EQ(n->mob.sent_dir, 3);
    EXPECT_EQ(n->mob.chat[MOB_CHAT_WORDS_LEN], 0);
    EXPECT_EQ(n->respawn_timer, 1);
    EXPECT_EQ(n->mob.stat_cur[SKILL_ATTACK], 4) << "regeneration due at once with regen 0";
    // The fixture does not free NPCs. The checks above are EXPECTs; an ASSERT that returned early
    // would leave this record in the global table.
    g_server.npcs[0] = nullptr;
    g_server.npc_high_water = 0;
    delete n;
}

TEST_F(TickTest, ExpiredGroundItemsGoInTheirTick)
{
    // The two that expire stand next to each other at the front, the case where a loop that erases
    // and then steps on would skip the second.
    for (uint16_t lifetime : {2, 2, 5}) {
        ground_item item;
        item.lifetime = lifetime;
        item.created = 0;
        g_server.ground_items.push_back(item);
    }
    tick_taking(1000, 1000);
    EXPECT_EQ(g_server.ground_items.size(), 3u);
    // Created in tick 0 with a lifetime of 2, the first two are 1 old in the first tick and go in
    // this one.
    tick_taking(1000, 1000);
    ASSERT_EQ(g_server.ground_items.size(), 1u) << "two adjacent expired items both go";
    EXPECT_EQ(g_server.ground_items[0].lifetime, 5);
}

// The NPC phase runs before the players, each player's fight before its walk,
// and the poison job every 31 ticks from tick 1.
TEST_F(TickTest, FightsAndPoisonRunInTheirPhases)
{
    player* p = add_connection();
    p->login_state = LOGIN_STATE_LOGGED_IN;
    p->username = 77;
    p->last_packet_tick = 1000000; // never silent for long here
    p->mob.stat_cur[SKILL_HITS] = p->mob.stat_base[SKILL_HITS] = 99;
    p->poison = 2;
    p->poison_delay = 10;
    // The NPC keeps a pointer to this local, so it has to be out of g_server before the function
    // ends.
    npc_config config;
    auto* n = new npc();
    n->mob.server = &g_server;
    n->mob.is_npc = 1;
    n->config = &config;
    n->mob.stat_cur[SKILL_HITS] = n->mob.stat_base[SKILL_HITS] = 50;
    p->mob.in_combat = n->mob.in_combat = 1;
    p->mob.combat_npc = 0;
    n->mob.combat_player = 0;
    n->mob.combat_delay = 5;
    g_server.npcs[0] = n;
    g_server.npc_high_water = 1;

    tick_taking(1000, 1000);
    EXPECT_EQ(n->mob.combat_delay, 4) << "the NPC phase ran its round";
    EXPECT_EQ(p->mob.combat_rounds, 1u);
    EXPECT_EQ(p->mob.stat_cur[SKILL_HITS], 97) << "poison in tick 1";
    // Ticks 2 to 31. Poison fell in tick 1 (99 - 2 = 97) and is next due in 1 + 31 = 32, so hits
    // must stand still until then.
    for (int i = 0; i < 30; i++) {
        tick_taking(1000, 1000);
    }
    EXPECT_EQ(p->mob.stat_cur[SKILL_HITS], 97) << "an NPC without attack never hits";
    tick_taking(1000, 1000);
    EXPECT_EQ(p->mob.stat_cur[SKILL_HITS], 95) << "poison again in tick 32";
    g_server.npcs[0] = nullptr;
    g_server.npc_high_water = 0;
    delete n;
}

} // namespace
