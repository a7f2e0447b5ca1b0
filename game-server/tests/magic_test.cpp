// The checks before a spell on real player records: magic level, reagents
// and elemental staves, reagents switched off, the cast timer with the
// tick lowering it, and the failure roll against a seeded world generator.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "magic.h"
#include "player.h"
#include "protocol/opcodes.h"
#include "queued_messages.h"
#include "server.h"
#include "server_world.h"
#include "util.h"

namespace {

using bytes = std::vector<uint8_t>;

// Items of the fixture: the four elemental runes at their real numbers,
// staves, a single (non-stacking) item and a plain rune.
enum : uint16_t {
    ITEM_BONE = 30,
    ITEM_FIRE_RUNE = 31,
    ITEM_WATER_RUNE = 32,
    ITEM_AIR_RUNE = 33,
    ITEM_EARTH_RUNE = 34,
    ITEM_STAFF_FIRE = 35,
    ITEM_BATTLESTAFF_WATER = 36,
    ITEM_ENCHANTED_AIR = 37,
    ITEM_STAFF_EARTH = 38,
    ITEM_MIND_RUNE = 39,
    ITEM_COUNT = 40,
};

// The queued messages as text: "message: ..." and "sound: ...".
std::vector<std::string> said(player* p)
{
    std::vector<std::string> out;
    for (const bytes& b : take_messages(p)) {
        std::string text(b.begin() + 1, b.end());
        if (b[0] == OP_SRV_MESSAGE) {
            out.push_back("message: " + text);
        } else if (b[0] == OP_SRV_PLAY_SOUND) {
            out.push_back("sound: " + text);
        }
    }
    return out;
}

spell_config make_spell(uint8_t level, std::vector<spell_reagent> reagents)
{
    spell_config spell;
    spell.level = level;
    spell.reagent_count = static_cast<uint8_t>(reagents.size());
    for (size_t i = 0; i < reagents.size() && i < MAX_SPELL_REAGENTS; i++) {
        spell.reagents[i] = reagents[i];
    }
    return spell;
}

class Magic : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_skip_ = g_server.skip_reagents;
        saved_timer_ = g_server.spell_timer;
        std::memcpy(saved_rng_, g_server.rng, sizeof(saved_rng_));
        g_server.skip_reagents = 0;
        g_server.spell_timer = 1;
        const char* names[ITEM_COUNT] = {};
        names[ITEM_BONE] = "bones";
        names[ITEM_FIRE_RUNE] = "fire-rune";
        names[ITEM_WATER_RUNE] = "water-rune";
        names[ITEM_AIR_RUNE] = "air-rune";
        names[ITEM_EARTH_RUNE] = "earth-rune";
        names[ITEM_STAFF_FIRE] = "staff of fire";
        names[ITEM_BATTLESTAFF_WATER] = "Battlestaff of water";
        names[ITEM_ENCHANTED_AIR] = "enchanted battlestaff of air";
        names[ITEM_STAFF_EARTH] = "staff of earth";
        names[ITEM_MIND_RUNE] = "mind-rune";
        for (int i = 0; i < ITEM_COUNT; i++) {
            item_config item;
            item.id = static_cast<uint16_t>(i);
            item.names[0] = names[i] != nullptr ? names[i] : "thing";
            item.name_count = 1;
            item.not_stackable = i == ITEM_BONE || (i >= ITEM_STAFF_FIRE && i <= ITEM_STAFF_EARTH) ? 1 : 0;
            g_server.item_configs.push_back(item);
        }
        p = std::make_unique<player>();
        p->mob.server = &g_server;
        p->login_state = LOGIN_STATE_LOGGED_IN;
        p->revision = 204;
        p->mob.stat_cur[SKILL_MAGIC] = p->mob.stat_base[SKILL_MAGIC] = 30;
    }

    void TearDown() override
    {
        g_server.item_configs.clear();
        g_server.skip_reagents = saved_skip_;
        g_server.spell_timer = saved_timer_;
        std::memcpy(g_server.rng, saved_rng_, sizeof(saved_rng_));
    }

    void give(std::vector<inv_slot> slots)
    {
        p->inv_count = 0;
        for (const inv_slot& s : slots) {
            p->inventory[p->inv_count++] = s;
        }
    }

    // What the next draw of the world generator will be, times 100.
    static double next_roll()
    {
        uint32_t copy[4];
        std::memcpy(copy, g_server.rng, sizeof(copy));
        return 100.0 * static_cast<double>(rng_next(copy)) / 4294967295.0;
    }

    uint8_t saved_skip_ = 0;
    uint8_t saved_timer_ = 0;
    uint32_t saved_rng_[4] = {};
    std::unique_ptr<player> p;
};

TEST_F(Magic, ReagentsAreHeldOrCoveredByAWornStaff)
{
    struct {
        const char* what;
        std::vector<inv_slot> inventory;
        std::vector<spell_reagent> reagents;
        bool has;
    } cases[] = {
        {"no reagents", {}, {}, true},
        {"enough runes", {{ITEM_MIND_RUNE, 5, 0}}, {{ITEM_MIND_RUNE, 5}}, true},
        {"one rune short", {{ITEM_MIND_RUNE, 4, 0}}, {{ITEM_MIND_RUNE, 5}}, false},
        {"fire runes held", {{ITEM_FIRE_RUNE, 3, 0}}, {{ITEM_FIRE_RUNE, 3}}, true},
        {"staff of fire worn", {{ITEM_STAFF_FIRE, 1, 1}}, {{ITEM_FIRE_RUNE, 200}}, true},
        {"staff of fire only held", {{ITEM_STAFF_FIRE, 1, 0}}, {{ITEM_FIRE_RUNE, 1}}, false},
        {"battlestaff of water worn, any amount", {{ITEM_BATTLESTAFF_WATER, 1, 1}}, {{ITEM_WATER_RUNE, 255}}, true},
        {"enchanted air staff worn", {{ITEM_ENCHANTED_AIR, 1, 1}}, {{ITEM_AIR_RUNE, 2}}, true},
        {"fire staff covers no water", {{ITEM_STAFF_FIRE, 1, 1}}, {{ITEM_WATER_RUNE, 1}}, false},
        {"staff covers its element, the other reagent is missing",
         {{ITEM_STAFF_EARTH, 1, 1}}, {{ITEM_EARTH_RUNE, 2}, {ITEM_MIND_RUNE, 1}}, false},
        {"staff and runes for the rest",
         {{ITEM_STAFF_EARTH, 1, 1}, {ITEM_MIND_RUNE, 1, 0}, {ITEM_AIR_RUNE, 2, 0}},
         {{ITEM_EARTH_RUNE, 2}, {ITEM_MIND_RUNE, 1}, {ITEM_AIR_RUNE, 2}}, true},
        {"single items count by slot", {{ITEM_BONE, 1, 0}, {ITEM_BONE, 1, 0}}, {{ITEM_BONE, 2}}, true},
        {"one single item too few", {{ITEM_BONE, 1, 0}}, {{ITEM_BONE, 2}}, false},
        {"reagent naming an unknown item", {{ITEM_MIND_RUNE, 5, 0}}, {{CONFIG_NONE, 1}}, false},
        {"reagent beyond the item table", {}, {{500, 1}}, false},
    };
    spell_config spell;
    for (const auto& c : cases) {
        give(c.inventory);
        spell = make_spell(1, c.reagents);
        EXPECT_EQ(player_has_reagents(p.get(), &spell), c.has) << c.what;
    }

    // Switched off, nothing is needed, not even a known item.
    g_server.skip_reagents = 1;
    give({});
    spell = make_spell(1, {{ITEM_FIRE_RUNE, 10}, {CONFIG_NONE, 1}});
    EXPECT_TRUE(player_has_reagents(p.get(), &spell));
}

// Too low a level or missing reagents refuse at once: no message, no draw
// of the generator, no delay.
TEST_F(Magic, LevelAndReagentsRefuseSilently)
{
    rng_seed(g_server.rng, 7);
    uint32_t before[4];
    std::memcpy(before, g_server.rng, sizeof(before));
    spell_config high = make_spell(31, {});
    spell_config runes = make_spell(1, {{ITEM_MIND_RUNE, 1}});
    EXPECT_FALSE(player_can_cast(p.get(), &high));
    EXPECT_FALSE(player_can_cast(p.get(), &runes));
    EXPECT_TRUE(said(p.get()).empty());
    EXPECT_EQ(p->spell_delay, 0);
    EXPECT_EQ(std::memcmp(before, g_server.rng, sizeof(before)), 0);

    // The current level counts, not the base.
    p->mob.stat_cur[SKILL_MAGIC] = 40;
    spell_config boosted = make_spell(35, {});
    while (next_roll() > 5 * 5 + 50 + 1) { // a draw that passes at 5 levels above, bonus 1
        server_random(&g_server);
    }
    EXPECT_TRUE(player_can_cast(p.get(), &boosted));

    // With reagents off the same player casts without runes.
    g_server.skip_reagents = 1;
    p->spell_delay = 0;
    EXPECT_TRUE(player_can_cast(p.get(), &runes));
}

TEST_F(Magic, TimerMakesTheCasterWait)
{
    spell_config spell = make_spell(1, {});
    struct {
        uint8_t delay;
        const char* text;
    } cases[] = {
        {1, "You need to wait 1 seconds before you can cast another spell"},
        {3, "You need to wait 2 seconds before you can cast another spell"},
        {5, "You need to wait 3 seconds before you can cast another spell"},
        {32, "You need to wait 21 seconds before you can cast another spell"},
    };
    for (const auto& c : cases) {
        p->spell_delay = c.delay;
        EXPECT_FALSE(player_can_cast(p.get(), &spell));
        EXPECT_EQ(said(p.get()), std::vector<std::string>{std::string("message: ") + c.text});
        EXPECT_EQ(p->spell_delay, c.delay);
    }

    // A success waits 3 ticks, which the tick counts down.
    p->spell_delay = 0;
    p->bonus_magic = 100; // no failure
    ASSERT_TRUE(player_can_cast(p.get(), &spell));
    EXPECT_EQ(p->spell_delay, SPELL_DELAY_CAST);
    p->login_state = LOGIN_STATE_CONNECTED; // the tick has no socket to send to
    p->last_packet_tick = g_server.tick + 10;
    g_server.players[0] = p.get();
    g_server.player_high_water = 1;
    g_server.players_online = 1;
    for (int i = 0; i < SPELL_DELAY_CAST; i++) {
        server_tick(&g_server);
    }
    g_server.players[0] = nullptr;
    g_server.player_high_water = 0;
    g_server.players_online = 0;
    p->login_state = LOGIN_STATE_LOGGED_IN;
    EXPECT_EQ(p->spell_delay, 0);
    take_messages(p.get());
    EXPECT_TRUE(player_can_cast(p.get(), &spell));

    // With the timer off the delay is kept but never waited for.
    g_server.spell_timer = 0;
    EXPECT_TRUE(player_can_cast(p.get(), &spell));
    EXPECT_TRUE(said(p.get()).empty());
}

// The chance is (magic level - spell level) x 5 + 50 + magic bonus percent;
// the draw is predicted from a copy of the seeded generator.
TEST_F(Magic, FailureRollFollowsTheSeededGenerator)
{
    struct {
        uint8_t magic;
        uint8_t level;
        uint8_t bonus;
        int chance;
    } cases[] = {
        {30, 30, 0, 50},
        {30, 30, 1, 51},
        {30, 25, 3, 78},
        {40, 30, 0, 100}, // ten levels above never fails
        {30, 30, 30, 80},
    };
    g_server.spell_timer = 0;
    for (const auto& c : cases) {
        rng_seed(g_server.rng, 12345u + c.chance);
        p->mob.stat_cur[SKILL_MAGIC] = c.magic;
        p->bonus_magic = c.bonus;
        spell_config spell = make_spell(c.level, {});
        int failures = 0;
        for (int i = 0; i < 300; i++) {
            uint32_t after[4];
            std::memcpy(after, g_server.rng, sizeof(after));
            double roll = 100.0 * static_cast<double>(rng_next(after)) / 4294967295.0;
            bool fails = roll > c.chance;
            bool cast = player_can_cast(p.get(), &spell);
            EXPECT_EQ(cast, !fails) << "chance " << c.chance << " roll " << roll;
            EXPECT_EQ(std::memcmp(after, g_server.rng, sizeof(after)), 0) << "one draw per cast";
            if (fails) {
                failures++;
                EXPECT_EQ(p->spell_delay, SPELL_DELAY_FAILED);
                EXPECT_EQ(said(p.get()), (std::vector<std::string>{
                                             "sound: spellfail",
                                             "message: The spell fails! You may try again in 20 seconds"}));
            } else {
                EXPECT_EQ(p->spell_delay, SPELL_DELAY_CAST);
                EXPECT_TRUE(said(p.get()).empty());
            }
        }
        if (c.chance >= 100) {
            EXPECT_EQ(failures, 0);
        } else {
            // 300 draws hit both sides of any of these chances.
            EXPECT_GT(failures, 0) << c.chance;
            EXPECT_LT(failures, 300) << c.chance;
        }
    }
}

} // namespace
