// Experience and levels, the combat level, boosts, drains and heals, and the
// periodic return of levels to their base, on real player records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sqlite3.h>
#include <vector>

#include "codec.h"
#include "database.h"
#include "player.h"
#include "protocol/opcodes.h"
#include "queued_messages.h"
#include "server.h"
#include "stat.h"
#include "tempdir.h"
#include "util.h"

namespace {

using bytes = std::vector<uint8_t>;

// The texts of the queued chat-box messages.
std::vector<std::string> messages(const player* p)
{
    // Reads through a const pointer, so the queue stays as it was and a test may call this and
    // opcodes on the same output. A test that needs a fresh queue sets output_len to 0 itself.
    return message_texts(queued_messages(p), OP_SRV_MESSAGE);
}

// The opcodes of the queued messages, in order.
bytes opcodes(const player* p)
{
    bytes out;
    for (const bytes& b : queued_messages(p)) {
        // An empty body is recorded as 0, which keeps positions in the result in step with the
        // queue.
        out.push_back(b.empty() ? 0 : b[0]);
    }
    return out;
}

// Fixture with one logged-in player that sits in no world slot, so server_tick does not reach it
// unless a test links a player in. The server is the global one, which outlives each test.
class Stat : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests take thresholds from this table, so it has to be filled before they run.
        stat_init_xp_table();
        // The multiplier is global and some tests set it to 0, 3 or 4000000000; TearDown puts the
        // saved value back so later tests do not inherit it.
        saved_multiplier = g_server.xp_multiplier;
        g_server.xp_multiplier = 1;
        p = std::make_unique<player>();
        p->mob.server = &g_server;
        p->login_state = LOGIN_STATE_LOGGED_IN;
        p->revision = 204;
        p->xp_multiplier = 1;
        // Base 1 throughout agrees with zero experience, and the worked numbers below count on it,
        // such as the "5 x base 1" of a per-level gain.
        for (int i = 0; i < MAX_SKILL_ID; i++) {
            p->mob.stat_cur[i] = 1;
            p->mob.stat_base[i] = 1;
        }
    }

    void TearDown() override
    {
        g_server.xp_multiplier = saved_multiplier;
    }

    uint32_t saved_multiplier = 0;
    std::unique_ptr<player> p;
};

// Entry i holds the experience at which level i + 1 begins: entry 1 is 332, so 331 is still level
// 1 and 332 is level 2. Entry 98 starts level 99; entry 99 lies past the last level and raises
// nothing.
TEST_F(Stat, TableEntriesAndLevelBoundaries)
{
    const auto& table = stat_xp_table();
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 332);
    EXPECT_EQ(table[2], 696);
    EXPECT_EQ(table[98], 52137724);
    EXPECT_EQ(table[99], 57564640);
    for (int i = 1; i < XP_TABLE_SIZE; i++) {
        EXPECT_GT(table[i], table[i - 1]) << "entry " << i;
        // Each entry is a multiple of four, as in 332 = 4 x 83 and 696 = 4 x 174.
        EXPECT_EQ(table[i] & 3, 0) << "entry " << i;
    }

    // Pairs on either side of a threshold catch an off-by-one in the lookup. Negative experience
    // still counts as level 1, and the level stays at 99 up to MAX_XP.
    struct {
        int32_t xp;
        int level;
    } cases[] = {
        {-5, 1},       {0, 1},        {331, 1},         {332, 2},        {695, 2},
        {696, 3},      {52137723, 98}, {52137724, 99},  {57564640, 99},  {MAX_XP, 99},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stat_level_for_xp(c.xp), c.level) << "xp " << c.xp;
    }
    // Starts at 2 because level 1 begins at 0 experience, and one less than that is still level 1,
    // not level 0.
    for (int level = 2; level <= MAX_STAT_LEVEL; level++) {
        EXPECT_EQ(stat_level_for_xp(table[level - 1]), level);
        EXPECT_EQ(stat_level_for_xp(table[level - 1] - 1), level - 1);
    }
}

TEST_F(Stat, AdvanceWithAMultiplierOfZeroGivesNothing)
{
    for (int server_mult : {0, 1}) {
        g_server.xp_multiplier = static_cast<uint32_t>(server_mult);
        // The player's multiplier is the opposite of the server's, so exactly one of the two is
        // zero in each pass and either alone must cancel the gain.
        p->xp_multiplier = static_cast<uint8_t>(1 - server_mult);
        p->xp[SKILL_MINING] = 100;
        stat_advance(p.get(), SKILL_MINING, 100000, 50);
        EXPECT_EQ(p->xp[SKILL_MINING], 100);
        EXPECT_EQ(p->mob.stat_base[SKILL_MINING], 1);
        EXPECT_EQ(p->mob.stat_cur[SKILL_MINING], 1);
        EXPECT_TRUE(messages(p.get()).empty());
    }
}

TEST_F(Stat, AdvanceMultipliesAndCountsPerLevel)
{
    // (10 + 5 x base 1) x 3 x 2 = 90
    g_server.xp_multiplier = 3;
    p->xp_multiplier = 2;
    // 90 is short of the 332 that level 2 needs, so the base stays at 1.
    stat_advance(p.get(), SKILL_COOKING, 10, 5);
    EXPECT_EQ(p->xp[SKILL_COOKING], 90);
    EXPECT_EQ(p->mob.stat_base[SKILL_COOKING], 1);
    // no level: only the experience goes out
    EXPECT_EQ(opcodes(p.get()), bytes{OP_SRV_STAT_XP});
}

TEST_F(Stat, MultiLevelGainIsOneMessageWithTheCount)
{
    p->mob.stat_cur[SKILL_FISHING] = 3; // boosted by 2 before the gain
    // Starting from no experience, the threshold of level 5 is a gain of four levels in one call.
    const int32_t xp = stat_xp_table()[4]; // level 5
    stat_advance(p.get(), SKILL_FISHING, xp, 0);
    EXPECT_EQ(p->mob.stat_base[SKILL_FISHING], 5);
    // The current level rises by the levels gained and is not reset to the base: 3 + 4 = 7, which
    // keeps the boost of 2.
    EXPECT_EQ(p->mob.stat_cur[SKILL_FISHING], 7);
    EXPECT_EQ(messages(p.get()),
              std::vector<std::string>{"@gre@You just advanced 4 fishing level!"});
    std::vector<bytes> sent = queued_messages(p.get());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][0], OP_SRV_PLAY_SOUND);
    // The sound name fills the rest of the body; a trailing terminator would make this comparison
    // fail.
    EXPECT_EQ(std::string(sent[0].begin() + 1, sent[0].end()), "advance");
    // After the opcode come the skill, the current level, the base level and the experience in
    // four bytes, highest first. The two high bytes are 0 because this threshold fits in 16 bits.
    EXPECT_EQ(sent[2], (bytes{OP_SRV_STAT, SKILL_FISHING, 7, 5, 0, 0, static_cast<uint8_t>(xp >> 8),
                              static_cast<uint8_t>(xp)}));
    // 0 is the value of a record whose combat level was never computed. A recompute here would
    // give 1, since 0.25 x 4 + 0.125 x 2 = 1.25 truncates to 1.
    EXPECT_EQ(p->combat_level, 0) << "fishing does not count toward combat";
}

TEST_F(Stat, AdvanceOfACombatSkillRecomputesTheCombatLevel)
{
    p->mob.stat_cur[SKILL_HITS] = p->mob.stat_base[SKILL_HITS] = 10;
    player_update_combat_level(p.get());
    ASSERT_EQ(p->combat_level, 3);
    // The call above changed the level from 0 to 3 and so raised the flag; it is cleared to show
    // that the advance raises it again.
    p->appearance_changed = 0;
    stat_advance(p.get(), SKILL_ATTACK, stat_xp_table()[9], 0); // level 10
    EXPECT_EQ(p->mob.stat_base[SKILL_ATTACK], 10);
    // The sum is 5.75 and the fraction is dropped, not rounded.
    EXPECT_EQ(p->combat_level, 5); // 0.25 x (10 + 1 + 1 + 10) + 0.125 x 2
    EXPECT_EQ(p->appearance_changed, 1);
}

TEST_F(Stat, ExperienceStopsAtTheCap)
{
    // With base 1 the gain is 2 x 2147483647, and times 4000000000 x 255 it is about 4.4e21, more
    // than 64 bits hold. The cap must therefore take effect before a full product could wrap.
    g_server.xp_multiplier = 4000000000u;
    p->xp_multiplier = 255;
    p->xp[SKILL_MAGIC] = MAX_XP - 10;
    stat_advance(p.get(), SKILL_MAGIC, 2147483647, 2147483647);
    EXPECT_EQ(p->xp[SKILL_MAGIC], MAX_XP);
    // The base was still 1 despite the experience set above, so this one gain carries it through
    // 98 levels, and the current level with it.
    EXPECT_EQ(p->mob.stat_base[SKILL_MAGIC], 99);
    EXPECT_EQ(p->mob.stat_cur[SKILL_MAGIC], 99);

    // reaching the cap exactly
    g_server.xp_multiplier = 1;
    p->xp_multiplier = 1;
    p->xp[SKILL_CRAFTING] = MAX_XP - 10;
    stat_advance(p.get(), SKILL_CRAFTING, 10, 0);
    EXPECT_EQ(p->xp[SKILL_CRAFTING], MAX_XP);
}

TEST_F(Stat, NegativeGainStopsAtZero)
{
    p->xp[SKILL_SMITHING] = 50;
    // The lowest 32-bit value, written as a subtraction because 2147483648 does not fit an int
    // literal. Adding it to the 50 held must end at 0, not below.
    stat_advance(p.get(), SKILL_SMITHING, -2147483647 - 1, 0);
    EXPECT_EQ(p->xp[SKILL_SMITHING], 0);
    EXPECT_EQ(p->mob.stat_base[SKILL_SMITHING], 1);
}

TEST_F(Stat, AdvanceOfAnUnknownSkillIsAnInvariantFailure)
{
    // MAX_SKILL_ID is one past the last valid index. The death test runs the call in a child
    // process and matches the failed condition in its error output, so this process carries on.
    EXPECT_DEATH(stat_advance(p.get(), MAX_SKILL_ID, 1, 0), "stat < MAX_SKILL_ID");
}

TEST_F(Stat, CombatLevelByMeleeOrByRanged)
{
    // attack, defence, strength, hitpoints, ranged, prayer, magic
    struct {
        // The order is that of the skill ids, since the loop below copies entry i straight into
        // stat_base[i].
        uint8_t base[7];
        uint8_t level;
    } cases[] = {
        {{1, 1, 1, 10, 1, 1, 1}, 3},        // melee: 0.25 x 13 + 0.125 x 2 = 3.5
        {{40, 30, 50, 45, 20, 10, 6}, 43},  // melee: 41.25 + 2
        {{10, 1, 10, 2, 14, 0, 0}, 6},      // truncate(21) >= 20: ranged 5.25 + 0.75 (melee 5.75)
        {{10, 2, 10, 2, 13, 0, 0}, 6},      // truncate(19.5) < 20: melee 6 (ranged 5.875)
        {{1, 60, 1, 60, 99, 40, 40}, 77},   // ranged: 37.125 + 30 + 10
        {{99, 99, 99, 99, 99, 99, 99}, 123},
    };
    // Ranged takes the place of attack plus strength when 1.5 x ranged, truncated, reaches their
    // sum. The truncation serves the comparison only: ranged 99 adds 148.5 / 4 = 37.125, not 37.
    // Defence and hitpoints count a quarter each, prayer and magic an eighth.
    for (const auto& c : cases) {
        for (int i = 0; i < 7; i++) {
            p->mob.stat_base[i] = c.base[i];
        }
        // The flag is raised only when the level differs, so going back to 0 makes each row a
        // change.
        p->combat_level = 0;
        p->appearance_changed = 0;
        player_update_combat_level(p.get());
        EXPECT_EQ(p->combat_level, c.level) << "ranged " << int{c.base[4]};
        EXPECT_EQ(p->appearance_changed, 1);

        // the same level again is no change for the viewers
        p->appearance_changed = 0;
        player_update_combat_level(p.get());
        EXPECT_EQ(p->appearance_changed, 0);
    }
}

TEST_F(Stat, BoostsDrainsAndHeals)
{
    enum op { ADD, SUB, HEAL };
    // The change is amount plus the truncated percentage, and results are held within 0 to 255. A
    // negative amount reverses the direction: a drain of -300 on 10 would give 310 and stops at
    // 255.
    struct {
        op kind;
        uint8_t cur;
        uint8_t base;
        int amount;
        int percent;
        uint8_t result;
    } cases[] = {
        {ADD, 12, 10, 3, 0, 13},     // boosted: starts again from base, no stacking
        {ADD, 10, 10, 3, 0, 13},
        {ADD, 5, 10, 3, 0, 8},       // lowered: from the current level
        {ADD, 40, 40, 1, 15, 47},    // percent of base: truncate(6)
        {ADD, 250, 250, 10, 0, 255}, // held at the top, never wrapped
        {ADD, 99, 99, 0, 200, 255},
        {ADD, 10, 10, -20, 0, 0},    // held at the bottom
        {SUB, 10, 10, -300, 0, 255},
        {HEAL, 250, 255, 2000000000, 0, 255},
        {HEAL, 10, 20, -30, 0, 0},
        {SUB, 12, 10, 3, 0, 9},
        {SUB, 40, 40, 0, 15, 34},    // percent of current: truncate(6)
        {SUB, 2, 10, 5, 0, 0},       // not below 0
        {SUB, 50, 50, 0, 200, 0},
        {HEAL, 5, 10, 3, 0, 8},      // lowered: rises
        {HEAL, 8, 10, 3, 0, 10},     // lowered: no further than base
        {HEAL, 10, 10, 3, 0, 10},
        {HEAL, 18, 10, 3, 0, 13},    // boosted: down to base + amount
        {HEAL, 12, 10, 3, 0, 12},    // boosted: never raised
        {HEAL, 30, 20, 0, 10, 22},   // boosted: base + truncate(2)
    };
    for (const auto& c : cases) {
        // A bare mob with no player or server behind it is enough for these three calls, and a new
        // one per row lets nothing carry over.
        mob m;
        m.stat_cur[SKILL_PRAYER] = c.cur;
        m.stat_base[SKILL_PRAYER] = c.base;
        switch (c.kind) {
        case ADD:
            // Counts from the lower of current and base, so a second boost replaces the first: 12
            // over base 10 plus 3 gives 13, not 15.
            stat_add(&m, SKILL_PRAYER, c.amount, c.percent);
            break;
        case SUB:
            // Counts from the current level, boosted or not: 12 over base 10 less 3 gives 9.
            stat_sub(&m, SKILL_PRAYER, c.amount, c.percent);
            break;
        case HEAL:
            stat_heal(&m, SKILL_PRAYER, c.amount, c.percent);
            break;
        }
        EXPECT_EQ(m.stat_cur[SKILL_PRAYER], c.result)
            << "op " << c.kind << " on " << int{c.cur} << "/" << int{c.base} << " with "
            << c.amount << ", " << c.percent << "%";
        EXPECT_EQ(m.stat_base[SKILL_PRAYER], c.base);
        // Both tests are strict, so a level equal to its base is neither up nor down.
        EXPECT_EQ(stat_is_up(&m, SKILL_PRAYER), c.result > c.base);
        EXPECT_EQ(stat_is_down(&m, SKILL_PRAYER), c.result < c.base);
    }
}

TEST_F(Stat, SkillRollRunsFromLowAtLevelOneToHighAtLevelNinetyNine)
{
    rng_seed(g_server.rng, 7);
    struct {
        uint8_t level;
        int low;
        int high;
        bool success;
    } cases[] = {
        {1, 255, -1000, true},   // 255 + 0 + 1 reaches every draw
        {99, 255, -1000, false}, // 0 - 1000 + 1 reaches none
        {1, -1000, 255, false},
        {99, -1000, 255, true},
        {120, 0, 255, true},     // a boost past 99 only helps
    };
    for (const auto& c : cases) {
        // The roll goes by the current level; the base stays at 1 in each row.
        p->mob.stat_cur[SKILL_WOODCUTTING] = c.level;
        for (int i = 0; i < 200; i++) {
            // The rows leave nothing to chance, so a single wrong draw is a failure. ASSERT stops
            // there instead of reporting up to 200 of them.
            ASSERT_EQ(stat_random(&p->mob, SKILL_WOODCUTTING, c.low, c.high), c.success)
                << "level " << int{c.level};
        }
    }
    EXPECT_TRUE(stat_is_combat(SKILL_MAGIC));
    EXPECT_FALSE(stat_is_combat(SKILL_COOKING));
}

// Levels of the restoration tests: attack boosted, strength and hitpoints
// lowered, prayer lowered (never restored by time), mining one below base.
void set_restoration_levels(player* p)
{
    p->mob.stat_base[SKILL_ATTACK] = 10;
    p->mob.stat_cur[SKILL_ATTACK] = 12;
    p->mob.stat_base[SKILL_STRENGTH] = 10;
    p->mob.stat_cur[SKILL_STRENGTH] = 7;
    p->mob.stat_base[SKILL_HITS] = 20;
    p->mob.stat_cur[SKILL_HITS] = 15;
    p->mob.stat_base[SKILL_PRAYER] = 10;
    p->mob.stat_cur[SKILL_PRAYER] = 2;
    // One step away, so a single restoration reaches the base and triggers the announcement. The
    // other levels start at least two steps off and stay silent.
    p->mob.stat_base[SKILL_MINING] = 10;
    p->mob.stat_cur[SKILL_MINING] = 9;
}

TEST_F(Stat, NormaliseAndPrayerRestoreWithPrayersSixAndSeven)
{
    struct levels {
        uint8_t attack;
        uint8_t strength;
        uint8_t hits;
        uint8_t prayer;
        uint8_t mining;
    };
    // The two calls share the work. Normalising moves levels one step toward the base but leaves a
    // lowered level to the prayer that covers it: 6 for strength and mining, 7 for hitpoints. The
    // prayer restore raises just those. Boosted attack drops under normalising even with prayer 6
    // on, and lowered prayer moves in neither.
    struct {
        bool normalise;   // else the prayer restore
        bool restore_stats; // prayer 6
        bool restore_hits;  // prayer 7
        levels after;
    } cases[] = {
        {true, false, false, {11, 8, 16, 2, 10}},
        {true, true, false, {11, 7, 16, 2, 9}},
        {true, false, true, {11, 8, 15, 2, 10}},
        {true, true, true, {11, 7, 15, 2, 9}},
        {false, false, false, {12, 7, 15, 2, 9}},
        {false, true, false, {12, 8, 15, 2, 10}},
        {false, false, true, {12, 7, 16, 2, 9}},
        {false, true, true, {12, 8, 16, 2, 10}},
    };
    for (const auto& c : cases) {
        // The same player serves all rows, so messages of the previous row would be counted again
        // without this.
        p->output_len = 0;
        set_restoration_levels(p.get());
        p->prayers[6] = c.restore_stats;
        p->prayers[7] = c.restore_hits;
        if (c.normalise) {
            player_normalise_stats(p.get());
        } else {
            player_prayer_restore(p.get());
        }
        levels got = {p->mob.stat_cur[SKILL_ATTACK], p->mob.stat_cur[SKILL_STRENGTH],
                      p->mob.stat_cur[SKILL_HITS], p->mob.stat_cur[SKILL_PRAYER],
                      p->mob.stat_cur[SKILL_MINING]};
        std::string where = std::string(c.normalise ? "normalise" : "prayer restore") +
                            " prayer 6 " + (c.restore_stats ? "on" : "off") + ", 7 " +
                            (c.restore_hits ? "on" : "off");
        EXPECT_EQ(got.attack, c.after.attack) << where;
        EXPECT_EQ(got.strength, c.after.strength) << where;
        EXPECT_EQ(got.hits, c.after.hits) << where;
        EXPECT_EQ(got.prayer, c.after.prayer) << where;
        EXPECT_EQ(got.mining, c.after.mining) << where;

        // one stat message per level moved; only mining came back to its base
        int moved = (got.attack != 12) + (got.strength != 7) + (got.hits != 15) + (got.mining != 9);
        bytes ops = opcodes(p.get());
        // Prayer is left out of the count because it stays at 2 in each row.
        EXPECT_EQ(std::count(ops.begin(), ops.end(), OP_SRV_STAT), moved) << where;
        std::vector<std::string> expected;
        if (got.mining == 10) {
            expected.push_back("Your mining ability has returned to normal");
        }
        EXPECT_EQ(messages(p.get()), expected) << where;
    }
}

TEST_F(Stat, ReturnToBaseIsAnnouncedExceptForHitpointsAndPrayer)
{
    p->mob.stat_base[SKILL_DEFENCE] = 10;
    p->mob.stat_cur[SKILL_DEFENCE] = 11;
    p->mob.stat_base[SKILL_HITS] = 10;
    p->mob.stat_cur[SKILL_HITS] = 11;
    p->mob.stat_base[SKILL_PRAYER] = 10;
    p->mob.stat_cur[SKILL_PRAYER] = 11;
    player_normalise_stats(p.get());
    EXPECT_EQ(messages(p.get()),
              std::vector<std::string>{"Your defence ability has returned to normal"});
    EXPECT_EQ(p->mob.stat_cur[SKILL_HITS], 10);
    // Prayer is exempt from time only while lowered; a boosted level still falls back to its base.
    EXPECT_EQ(p->mob.stat_cur[SKILL_PRAYER], 10);
}

// The tick runs the stat jobs of a player whenever their timers are 0.
TEST_F(Stat, TickRunsTheStatJobsOnTheirTimers)
{
    // Timer 1 drives the normalising and timer 2 the prayer restore. A 1 keeps a job off for this
    // tick, a 0 lets it run.
    struct {
        int32_t timers[WORLD_TIMER_COUNT];
        uint8_t attack; // from 12 over base 10
        uint8_t hits;   // from 15 under base 20, prayer 7 on
        // Rows that leave the state out get a logged-in player.
        uint8_t state = LOGIN_STATE_LOGGED_IN;
    } cases[] = {
        {{1, 1, 1, 1, 1}, 12, 15},
        {{1, 0, 1, 1, 1}, 11, 15},
        {{1, 1, 0, 1, 1}, 12, 16},
        {{0, 0, 0, 0, 0}, 11, 16},
        // a connection still logging in has no levels of its own yet
        {{0, 0, 0, 0, 0}, 12, 15, LOGIN_STATE_CONNECTED},
    };
    for (const auto& c : cases) {
        auto conn = std::make_unique<player>();
        conn->mob.server = &g_server;
        conn->login_state = c.state;
        set_restoration_levels(conn.get());
        // With this prayer on, normalising leaves lowered hitpoints alone, so attack answers to
        // timer 1 only and hitpoints to timer 2 only.
        conn->prayers[7] = 1;
        for (int t = 0; t < WORLD_TIMER_COUNT; t++) {
            g_server.world_timers[t] = c.timers[t];
        }
        conn->last_packet_tick = g_server.tick;
        // The slot, the high-water mark and the online count are set together so that the tick
        // finds a consistent world holding one player.
        g_server.players[0] = conn.get();
        g_server.player_high_water = 1;
        g_server.players_online = 1;
        server_tick(&g_server);
        // The slot holds a plain pointer while conn owns the player and frees it at the end of the
        // pass, so it must be unlinked before then.
        g_server.players[0] = nullptr;
        g_server.player_high_water = 0;
        g_server.players_online = 0;
        EXPECT_EQ(conn->mob.stat_cur[SKILL_ATTACK], c.attack) << "timer 1 " << c.timers[1];
        EXPECT_EQ(conn->mob.stat_cur[SKILL_HITS], c.hits) << "timer 2 " << c.timers[2];
    }
    // The timers belong to the global server and would otherwise reach later tests.
    for (int32_t& t : g_server.world_timers) {
        t = 0;
    }
}

// The login computes the combat level from the levels the database holds.
TEST_F(Stat, LoginComputesTheCombatLevelAfterTheLoad)
{
    tempdir dir;
    // The working directory belongs to the whole process. It moves to the temporary directory,
    // where the schema was copied for database_init, and is put back at the end.
    std::filesystem::path old_cwd = std::filesystem::current_path();
    std::filesystem::copy_file(std::filesystem::path(DHC_SOURCE_DIR) / "world" / "schema.sql",
                               dir.file("schema.sql"));
    std::filesystem::current_path(dir.path());
    // With this off, the first login under an unknown name creates the account.
    g_server.register_required = 0;
    g_server.hash_params = {1, 64, 1};
    g_server.database.sqlite_filename = dir.file("players.db").string();
    ASSERT_EQ(database_init(&g_server.database), 0);

    // Each call builds a new player with the same name and password, so its levels can come only
    // from the database, not from an earlier object.
    auto login = [] {
        auto fresh = std::make_unique<player>();
        fresh->mob.server = &g_server;
        fresh->username = encode_username("Stat Hero");
        std::strcpy(fresh->password, "pass1234");
        EXPECT_EQ(player_login(fresh.get()), 0);
        return fresh;
    };
    // This login also creates the row that the update below changes.
    EXPECT_EQ(login()->combat_level, 3); // the new account's defaults

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(g_server.database.sqlite_filename.c_str(), &db), SQLITE_OK);
    // Without a WHERE clause this changes the whole table, which holds just the one account. The
    // combat level is not written, so the next login has to work it out.
    EXPECT_EQ(sqlite3_exec(db,
                           "UPDATE players SET attack_base = 40, defence_base = 30, "
                           "strength_base = 50, hitpoints_base = 45, ranged_base = 20, "
                           "prayer_base = 10, magic_base = 6",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // This second connection is closed before the next login, so it can hold no lock on the file.
    sqlite3_close(db);
    auto loaded = login();
    // The same levels as the second row of the combat level table: 41.25 + 2, truncated.
    EXPECT_EQ(loaded->combat_level, 43);
    EXPECT_EQ(loaded->appearance_changed, 1);

    // The database file lies in the temporary directory, so it is closed, and the directory left,
    // before dir goes out of scope.
    database_close(&g_server.database);
    std::filesystem::current_path(old_cwd);
}

} // namespace
