// Experience and levels, the combat level, boosts, drains and heals, and the
// periodic return of levels to their base, on real player records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player.h"
#include "protocol/opcodes.h"
#include "server.h"
#include "stat.h"

namespace {

using bytes = std::vector<uint8_t>;

// The message bodies queued in the player's output, unframed (the first
// byte of each is its opcode).
std::vector<bytes> queued(const player* p)
{
    std::vector<bytes> out;
    size_t pos = 0;
    while (pos + 2 <= p->output_len) {
        const uint8_t* f = p->output + pos;
        size_t n = f[0] < 160 ? f[0] : (f[0] - 160u) * 256u + f[1];
        bytes body;
        if (n == 1) {
            body = {f[1]};
            pos += 2;
        } else if (n < 160) {
            body.assign(f + 2, f + 2 + n - 1);
            body.push_back(f[1]);
            pos += n + 1;
        } else {
            body.assign(f + 2, f + 2 + n);
            pos += n + 2;
        }
        out.push_back(body);
    }
    EXPECT_EQ(pos, p->output_len) << "output ends inside a frame";
    return out;
}

// The texts of the queued chat-box messages.
std::vector<std::string> messages(const player* p)
{
    std::vector<std::string> out;
    for (const bytes& b : queued(p)) {
        if (!b.empty() && b[0] == OP_SRV_MESSAGE) {
            out.emplace_back(b.begin() + 1, b.end());
        }
    }
    return out;
}

// The opcodes of the queued messages, in order.
bytes opcodes(const player* p)
{
    bytes out;
    for (const bytes& b : queued(p)) {
        out.push_back(b.empty() ? 0 : b[0]);
    }
    return out;
}

class Stat : public ::testing::Test {
protected:
    void SetUp() override
    {
        stat_init_xp_table();
        saved_multiplier = g_server.xp_multiplier;
        g_server.xp_multiplier = 1;
        p = std::make_unique<player>();
        p->mob.server = &g_server;
        p->login_state = LOGIN_STATE_LOGGED_IN;
        p->revision = 204;
        p->xp_multiplier = 1;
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
        EXPECT_EQ(table[i] & 3, 0) << "entry " << i;
    }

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
    for (int level = 2; level <= MAX_STAT_LEVEL; level++) {
        EXPECT_EQ(stat_level_for_xp(table[level - 1]), level);
        EXPECT_EQ(stat_level_for_xp(table[level - 1] - 1), level - 1);
    }
}

TEST_F(Stat, AdvanceWithAMultiplierOfZeroGivesNothing)
{
    for (int server_mult : {0, 1}) {
        g_server.xp_multiplier = static_cast<uint32_t>(server_mult);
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
    stat_advance(p.get(), SKILL_COOKING, 10, 5);
    EXPECT_EQ(p->xp[SKILL_COOKING], 90);
    EXPECT_EQ(p->mob.stat_base[SKILL_COOKING], 1);
    // no level: only the experience goes out
    EXPECT_EQ(opcodes(p.get()), bytes{OP_SRV_STAT_XP});
}

TEST_F(Stat, MultiLevelGainIsOneMessageWithTheCount)
{
    p->mob.stat_cur[SKILL_FISHING] = 3; // boosted by 2 before the gain
    const int32_t xp = stat_xp_table()[4]; // level 5
    stat_advance(p.get(), SKILL_FISHING, xp, 0);
    EXPECT_EQ(p->mob.stat_base[SKILL_FISHING], 5);
    EXPECT_EQ(p->mob.stat_cur[SKILL_FISHING], 7);
    EXPECT_EQ(messages(p.get()),
              std::vector<std::string>{"@gre@You just advanced 4 fishing level!"});
    std::vector<bytes> sent = queued(p.get());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][0], OP_SRV_PLAY_SOUND);
    EXPECT_EQ(std::string(sent[0].begin() + 1, sent[0].end()), "advance");
    EXPECT_EQ(sent[2], (bytes{OP_SRV_STAT, SKILL_FISHING, 7, 5, 0, 0, static_cast<uint8_t>(xp >> 8),
                              static_cast<uint8_t>(xp)}));
    EXPECT_EQ(p->combat_level, 0) << "fishing does not count toward combat";
}

TEST_F(Stat, AdvanceOfACombatSkillRecomputesTheCombatLevel)
{
    p->mob.stat_cur[SKILL_HITS] = p->mob.stat_base[SKILL_HITS] = 10;
    player_update_combat_level(p.get());
    ASSERT_EQ(p->combat_level, 3);
    p->appearance_changed = 0;
    stat_advance(p.get(), SKILL_ATTACK, stat_xp_table()[9], 0); // level 10
    EXPECT_EQ(p->mob.stat_base[SKILL_ATTACK], 10);
    EXPECT_EQ(p->combat_level, 5); // 0.25 x (10 + 1 + 1 + 10) + 0.125 x 2
    EXPECT_EQ(p->appearance_changed, 1);
}

TEST_F(Stat, ExperienceStopsAtTheCap)
{
    g_server.xp_multiplier = 4000000000u;
    p->xp_multiplier = 255;
    p->xp[SKILL_MAGIC] = MAX_XP - 10;
    stat_advance(p.get(), SKILL_MAGIC, 2147483647, 2147483647);
    EXPECT_EQ(p->xp[SKILL_MAGIC], MAX_XP);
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
    stat_advance(p.get(), SKILL_SMITHING, -2147483647 - 1, 0);
    EXPECT_EQ(p->xp[SKILL_SMITHING], 0);
    EXPECT_EQ(p->mob.stat_base[SKILL_SMITHING], 1);
}

TEST_F(Stat, AdvanceOfAnUnknownSkillIsAnInvariantFailure)
{
    EXPECT_DEATH(stat_advance(p.get(), MAX_SKILL_ID, 1, 0), "stat < MAX_SKILL_ID");
}

} // namespace
