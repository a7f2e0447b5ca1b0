// A player's death: the killer's reward, bones, the items kept by value,
// skulls and the item prayer, duels, the new start; and poison rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec.h"
#include "combat.h"
#include "death.h"
#include "npc.h"
#include "player.h"
#include "protocol/opcodes.h"
#include "server.h"
#include "stat.h"
#include "world_fixture.h"

namespace {

// Kills test players through player_die, player_damage or a poison round and checks what the death
// leaves in the inventory, on the ground and in the players' records. SetUp prices a few items in
// the shared g_server, fighter adds players to that world and hold fills their slots. The code
// under test then changes g_server directly, and held and lying read back which items stayed and
// which fell. Ground items pile up from one death to the next, so a case that kills more than once
// clears the list in between.
constexpr int FIELD_X = 100;
constexpr int FIELD_Y = 400;         // wilderness
constexpr int START_X = 60;
constexpr int START_Y = 620;

// Items of the test world: id, name, value, stackable.
enum : uint16_t { BONES = 1, SWORD = 10, GEM, COINS, RUNES, JUNK, CROWN };

class DeathTest : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        stat_init_xp_table();
        // With a factor of 1 here and in fighter, the experience a kill gives can be compared
        // directly with mob_kill_xp.
        g_server.xp_multiplier = 1;
        g_server.start_tile_x = START_X;
        g_server.start_tile_y = START_Y;
        struct def {
            uint16_t id;
            const char* name;
            uint32_t value;
            bool stackable;
        } defs[] = {{BONES, "bones", 1, false}, {SWORD, "sword", 100, false}, {GEM, "gem", 500, false},
                    {COINS, "coins", 1, true},  {RUNES, "runes", 3, true},    {JUNK, "junk", 2, false},
                    {CROWN, "crown", 1000, false}};
        for (const def& d : defs) {
            item_config& c = g_server.item_configs[d.id];
            c.names[0] = d.name;
            c.name_count = 1;
            c.value = d.value;
            // The config stores the opposite of the table's flag, so coins (stackable) get 0 and a
            // sword gets 1.
            c.not_stackable = d.stackable ? 0 : 1;
        }
        g_server.prayer_configs.assign(MAX_PRAYERS, prayer_config{});
    }

    // g_server outlives the test, so the values set here are taken back before the base class
    // clears its own part.
    void TearDown() override
    {
        g_server.xp_multiplier = 0;
        g_server.prayer_configs.clear();
        world_fixture::TearDown();
    }

    // Sets three combat skills to 10 but leaves hits as add_player made them; the poison and kill
    // cases count on those being 10 as well.
    player* fighter(int slot, int x, int y)
    {
        player* p = add_player(slot, x, y);
        for (int s : {SKILL_ATTACK, SKILL_DEFENCE, SKILL_STRENGTH}) {
            p->mob.stat_cur[s] = p->mob.stat_base[s] = 10;
        }
        p->xp_multiplier = 1;
        return p;
    }

    // Replaces the inventory from slot 0 on, so a player who has already died once can be given a
    // new set.
    static void hold(player* p, std::initializer_list<std::pair<uint16_t, int32_t>> items)
    {
        p->inv_count = 0;
        for (auto [id, amount] : items) {
            p->inventory[p->inv_count++] = {id, amount, 0};
        }
    }

    // Returns the ids in slot order, so a comparison with it also checks that the kept items close
    // up without changing their order.
    static std::vector<uint16_t> held(const player* p)
    {
        std::vector<uint16_t> ids;
        for (int i = 0; i < p->inv_count; i++) {
            ids.push_back(p->inventory[i].id);
        }
        return ids;
    }

    // The ground items of that id, in order.
    static std::vector<ground_item> lying(uint16_t id)
    {
        std::vector<ground_item> found;
        for (const ground_item& gi : g_server.ground_items) {
            if (gi.item == id) {
                found.push_back(gi);
            }
        }
        return found;
    }
};

// Expected lists are in slot order, not by value. In the stack row the coins are worth 500 and the
// runes 40 * 3 = 120 in total, more than the sword's 100, yet the sword stays. In the prayer row
// two equal pieces of junk compete for the fourth place and the one in the later slot stays.
TEST_F(DeathTest, TheMostValuableItemsAreKept)
{
    struct row {
        const char* name;
        std::initializer_list<std::pair<uint16_t, int32_t>> items;
        bool skulled;
        bool protect;
        std::vector<uint16_t> kept;
    } rows[] = {
        {"three kept", {{SWORD, 1}, {GEM, 1}, {JUNK, 1}, {CROWN, 1}, {COINS, 100}}, false, false,
         {SWORD, GEM, CROWN}},
        {"stacks go before valuable singles", {{COINS, 500}, {RUNES, 40}, {SWORD, 1}, {GEM, 1}, {CROWN, 1}},
         false, false, {SWORD, GEM, CROWN}},
        {"item prayer keeps a fourth", {{JUNK, 1}, {SWORD, 1}, {GEM, 1}, {CROWN, 1}, {JUNK, 1}}, false, true,
         {SWORD, GEM, CROWN, JUNK}},
        {"skulled keeps nothing", {{SWORD, 1}, {GEM, 1}}, true, false, {}},
        {"skulled with the prayer keeps one", {{SWORD, 1}, {CROWN, 1}, {GEM, 1}}, true, true, {CROWN}},
    };
    int slot = 0;
    // Each row gets a new player in its own slot and an empty ground list; otherwise the drops of
    // earlier rows would be counted too.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        g_server.ground_items.clear();
        player* p = fighter(slot++, FIELD_X, FIELD_Y);
        hold(p, r.items);
        p->skulled = r.skulled ? 1 : 0;
        p->prayers[8] = r.protect ? 1 : 0;
        player_die(p, nullptr);
        EXPECT_EQ(held(p), r.kept);
        EXPECT_EQ(p->skulled, 0);
        EXPECT_EQ(p->prayers[8], 0) << "prayers go off";
        // A stack counts as one ground item whatever its amount. The first row holds 5 entries and
        // keeps 3, so 2 fall and the bones make 3.
        size_t lost = r.items.size() - r.kept.size();
        EXPECT_EQ(g_server.ground_items.size(), lost + 1) << "the lost items and the bones";
    }
}

TEST_F(DeathTest, LostItemsLieWhereThePlayerDiedForTheKiller)
{
    player* killer = fighter(0, FIELD_X, FIELD_Y);
    player* p = fighter(1, FIELD_X, FIELD_Y);
    // Five entries with three places to keep: sword, gem and crown stay, so the coins and the junk
    // are what falls.
    hold(p, {{COINS, 250}, {SWORD, 1}, {GEM, 1}, {CROWN, 1}, {JUNK, 1}});
    player_die(p, killer);
    std::vector<ground_item> coins = lying(COINS);
    ASSERT_EQ(coins.size(), 1u);
    EXPECT_EQ(coins[0].amount, 250) << "a stack falls whole";
    EXPECT_EQ(coins[0].lifetime, LOST_ITEM_LIFETIME);
    EXPECT_EQ(coins[0].owner, killer->username);
    EXPECT_EQ(coins[0].x, FIELD_X);
    EXPECT_EQ(coins[0].y, FIELD_Y);
    ASSERT_EQ(lying(JUNK).size(), 1u);
    std::vector<ground_item> bones = lying(BONES);
    ASSERT_EQ(bones.size(), 1u);
    EXPECT_EQ(bones[0].owner, killer->username);
    EXPECT_EQ(bones[0].lifetime, BONES_LIFETIME);

    // Without a killer the dead player owns what falls.
    g_server.ground_items.clear();
    // Only the junk falls this time. The count of 2, junk and bones, also shows that the loop over
    // owners did not pass on an empty list.
    hold(p, {{SWORD, 1}, {GEM, 1}, {CROWN, 1}, {JUNK, 1}});
    player_die(p, nullptr);
    for (const ground_item& gi : g_server.ground_items) {
        EXPECT_EQ(gi.owner, p->username);
    }
    EXPECT_EQ(g_server.ground_items.size(), 2u);
}

TEST_F(DeathTest, AKillInAFightRewardsTheKillerAndTheDeadStartsAgain)
{
    player* killer = fighter(0, FIELD_X, FIELD_Y);
    player* p = fighter(1, FIELD_X, FIELD_Y);
    killer->mob.in_combat = p->mob.in_combat = 1;
    // Slots 0 and 1 point at each other, so both records show the same fight before the blow.
    killer->mob.combat_player = 1;
    p->mob.combat_player = 0;
    killer->mob.dir = MOB_DIR_COMBAT_RIGHT;
    p->mob.stat_cur[SKILL_ATTACK] = 3;
    p->mob.stat_cur[SKILL_HITS] = 2;
    p->poison = 4;
    p->prayers[2] = 1;
    p->attacked_ids[1] = 0;
    p->attacked_by_ticks[2] = 50;
    // The fields above are set to values a new start must undo, so that each check below sees a
    // change and not a default.
    p->action = 3;
    int32_t killer_hits_xp = killer->xp[SKILL_HITS];
    // The player has 2 hits left, so 5 damage kills, and the death is reached through the ordinary
    // damage path instead of a direct call to player_die.
    player_damage(p, killer, 5);

    told k = take_told(killer);
    EXPECT_TRUE(k.heard("victory"));
    char name[32];
    decode_username(p->username, name, sizeof(name));
    EXPECT_TRUE(k.said(std::string("You have defeated ") + name + "!"));
    // The expected gain is worked out from the dead player's record after the reset, while the
    // starting experience had to be read before the blow.
    EXPECT_EQ(killer->xp[SKILL_HITS] - killer_hits_xp, mob_kill_xp(&p->mob));
    EXPECT_EQ(killer->mob.in_combat, 0);
    EXPECT_EQ(killer->mob.dir, 0);

    EXPECT_EQ(p->mob.stat_cur[SKILL_HITS], 10);
    EXPECT_EQ(p->mob.stat_cur[SKILL_ATTACK], 10);
    EXPECT_EQ(p->mob.in_combat, 0);
    EXPECT_EQ(p->attacked_ids[1], -1);
    EXPECT_EQ(p->attacked_by_ticks[2], 0u);
    EXPECT_EQ(p->poison, 0);
    EXPECT_EQ(p->action, 0);
    EXPECT_EQ(p->prayers[2], 0);
    EXPECT_EQ(p->stats_changed, 1);
    EXPECT_EQ(p->appearance_changed, 1);
    EXPECT_EQ(p->mob.x, START_X);
    EXPECT_EQ(p->mob.y, START_Y);
    EXPECT_EQ(p->teleported, 1);
    told t = take_told(p);
    EXPECT_TRUE(t.heard("death"));
    EXPECT_NE(std::find(t.opcodes.begin(), t.opcodes.end(), OP_SRV_DEATH), t.opcodes.end());
}

// The load is chosen to tell a duel from an ordinary death: by value the sword would stay and the
// junk would fall, but here the staked sword leaves and the unstaked junk stays.
TEST_F(DeathTest, ADuelLostToThePartnerMovesOnlyTheStakes)
{
    player* winner = fighter(0, FIELD_X, FIELD_Y);
    player* p = fighter(1, FIELD_X, FIELD_Y);
    winner->in_duel = p->in_duel = 1;
    winner->duel_target = 1;
    p->duel_target = 0;
    winner->duel_count = 0;
    p->duel_count = 2;
    p->duel_stakes[0] = {SWORD, 1, 0};
    p->duel_stakes[1] = {COINS, 9, 0};
    hold(p, {{SWORD, 1}, {GEM, 1}, {CROWN, 1}, {JUNK, 1}, {COINS, 9}});
    player_die(p, winner);
    EXPECT_EQ(held(p), (std::vector<uint16_t>{GEM, CROWN, JUNK})) << "only the stakes leave";
    ASSERT_EQ(lying(BONES).size(), 1u);
    ASSERT_EQ(lying(SWORD).size(), 1u);
    ASSERT_EQ(lying(COINS).size(), 1u);
    EXPECT_EQ(lying(COINS)[0].amount, 9);
    EXPECT_EQ(lying(COINS)[0].owner, winner->username);
    EXPECT_EQ(g_server.ground_items.size(), 3u);
    for (player* q : {winner, p}) {
        EXPECT_EQ(q->in_duel, 0);
        // Slot 0 is a real player, so -1 and not 0 has to mean that there is no partner.
        EXPECT_EQ(q->duel_target, -1);
        EXPECT_EQ(q->duel_count, 0);
    }
}

// Strength 1 with a delay of 4 hurts for four rounds, taking hits from 10 to 6. The fifth round
// finds the delay used up and lowers the strength to 0, so it neither hurts nor sends a message.
TEST_F(DeathTest, PoisonFadesEveryFifthRound)
{
    player* p = fighter(0, FIELD_X, FIELD_Y);
    p->poison = 1;
    p->poison_delay = 4;
    std::vector<int> hits;
    for (int round = 0; round < 6; round++) {
        player_process_poison(p);
        hits.push_back(p->mob.stat_cur[SKILL_HITS]);
        told t = take_told(p);
        if (round < 4) {
            EXPECT_TRUE(t.said("@gr3@You @gr2@are @gr1@poisioned! @gr2@You @gr3@lose @gr2@1 @gr1@health."));
        } else {
            EXPECT_TRUE(t.messages.empty()) << "the end is silent";
        }
    }
    EXPECT_EQ(hits, (std::vector<int>{9, 8, 7, 6, 6, 6}));
    EXPECT_EQ(p->poison, 0);

    // A stronger poison loses one strength every fifth round and hurts at it.
    p->mob.stat_cur[SKILL_HITS] = p->mob.stat_base[SKILL_HITS] = 99;
    p->poison = 5;
    // With no delay left the strength drops from 5 to 4 before the damage is dealt, which is why
    // 99 becomes 95 and not 94.
    p->poison_delay = 0;
    player_process_poison(p);
    EXPECT_EQ(p->poison, 4);
    EXPECT_EQ(p->poison_delay, POISON_FADE_ROUNDS);
    EXPECT_EQ(p->mob.stat_cur[SKILL_HITS], 95);
    EXPECT_EQ(p->mob.last_hit_tick, g_server.tick);
}

TEST_F(DeathTest, ImmunityClearsPoisonAndPoisonCanKill)
{
    player* p = fighter(0, FIELD_X, FIELD_Y);
    p->poison = 6;
    p->poison_immunity = 2;
    player_process_poison(p);
    EXPECT_EQ(p->poison, 0);
    EXPECT_EQ(p->poison_immunity, 1);
    EXPECT_EQ(p->mob.stat_cur[SKILL_HITS], 10);

    p->poison_immunity = 0;
    p->poison = 10;
    // The delay must not be 0: the poison would fade to 9 first and leave the player with 1 hit.
    // At full strength 10 it takes all 10 hits.
    p->poison_delay = 2;
    hold(p, {{SWORD, 1}});
    player_process_poison(p);
    EXPECT_EQ(p->mob.stat_cur[SKILL_HITS], 10) << "killed and back";
    EXPECT_EQ(p->mob.x, START_X);
    EXPECT_EQ(p->poison, 0);
    ASSERT_EQ(lying(BONES).size(), 1u);
    EXPECT_EQ(lying(BONES)[0].owner, p->username);
}

} // namespace
