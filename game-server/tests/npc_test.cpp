// NPC behaviour: spawning, changing type, wandering within range and over
// the floors allowed, hunting, giving up a chase, retreating when beaten,
// death with its drops, and the respawn with full levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "action.h"
#include "combat.h"
#include "npc.h"
#include "player.h"
#include "server.h"
#include "stat.h"
#include "util.h"
#include "world_fixture.h"
#include "zone.h"

namespace {

constexpr int HOME_X = 100;
constexpr int HOME_Y = 500;          // outside the wilderness

// World fixture with one guard definition whose levels all differ, so a test can tell which skill
// a value came from. The tests work on the global g_server, so whatever they change there would
// carry over into the next one. Records come from server_add_npc and are read back through their
// slots.
class NpcTest : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        stat_init_xp_table();
        // A fixed seed makes wander targets and retreat tiles come out the same on each run.
        rng_seed(g_server.rng, 777);
        // With a multiplier of 1 here and in fighter(), experience gained equals the plain kill
        // experience, which the death test compares directly.
        g_server.xp_multiplier = 1;
        g_server.restrict_npc_aggression = 0;
        npc_config& hunter = g_server.npc_configs[NPC_GUARD];
        hunter.attack = 7;
        hunter.defence = 8;
        hunter.strength = 9;
        hunter.hits = 10;
        hunter.level = 10;
        // Hunting reaches a little past this number: with 4, a player 5 tiles away is picked and
        // one 6 tiles away is not.
        hunter.hunt_range = 4;
        // Makes item 2 drop as a single piece, which the death test relies on.
        g_server.item_configs[2].not_stackable = 1;
    }

    void TearDown() override
    {
        // Records made by the NPC rules belong to the test.
        for (int i = 0; i < MAX_NPC_SLOTS; i++) {
            npc* n = g_server.npcs[i];
            bool fixture_owned = false;
            // Records in npcs_ are held by smart pointers that free them, so deleting one here as
            // well would free it twice.
            for (auto& own : npcs_) {
                fixture_owned = fixture_owned || own.get() == n;
            }
            if (n != nullptr && !fixture_owned) {
                delete n;
            }
            // Every slot is emptied, whoever owned its record, so no later code finds a pointer to
            // a freed NPC.
            g_server.npcs[i] = nullptr;
        }
        g_server.npc_spawns.clear();
        g_server.xp_multiplier = 0;
        g_server.restrict_npc_aggression = 0;
        world_fixture::TearDown();
    }

    // Goes through the real server_add_npc and returns the record from the slot it chose.
    // EXPECT_GE lets the test run on after a failure, so the negative slot is turned into nullptr
    // rather than used as an index.
    npc* spawn(uint16_t type, int x, int y)
    {
        int slot = server_add_npc(type, x, y);
        EXPECT_GE(slot, 0);
        return slot < 0 ? nullptr : g_server.npcs[slot];
    }

    // Adds a player with attack, defence and strength at 10. The combat level is set separately
    // and not worked out from those skills, so the aggression test can place it exactly on either
    // side of the limit.
    player* fighter(int slot, int x, int y, int combat_level = 10)
    {
        player* p = add_player(slot, x, y);
        for (int s : {SKILL_ATTACK, SKILL_DEFENCE, SKILL_STRENGTH}) {
            p->mob.stat_cur[s] = p->mob.stat_base[s] = 10;
        }
        p->xp_multiplier = 1;
        p->combat_level = static_cast<uint8_t>(combat_level);
        return p;
    }

    // Looks the NPC up in the zone of its present tile. A count of exactly 1 fails both when a
    // move forgot to register it and when it was registered twice.
    bool in_zone(const npc* n)
    {
        zone* z = zone_get(n->mob.x, n->mob.y);
        return z != nullptr && std::count(z->npcs.begin(), z->npcs.end(), n->mob.id) == 1;
    }
};

TEST_F(NpcTest, SpawningFillsTheRecordFromItsDefinition)
{
    // The mark is one above the highest slot used, so starting from 0 the first spawn must leave
    // it at 1.
    g_server.npc_high_water = 0;
    npc* n = spawn(NPC_GUARD, HOME_X, HOME_Y);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->mob.id, 0);
    EXPECT_EQ(n->mob.is_npc, 1);
    EXPECT_EQ(n->mob.server, &g_server);
    EXPECT_EQ(n->config, &g_server.npc_configs[NPC_GUARD]);
    EXPECT_EQ(n->spawn_x, HOME_X);
    EXPECT_EQ(n->mob.y, HOME_Y);
    EXPECT_EQ(n->mob.damage, MOB_DAMAGE_NONE);
    EXPECT_EQ(n->mob.combat_player, -1);
    EXPECT_EQ(n->mob.follow_player, -1);
    // Attack, defence, strength and hits in the order of their skill numbers; the fifth skill has
    // no value in the definition and must be 0.
    const int levels[] = {7, 8, 9, 10, 0};
    for (int s = 0; s < 5; s++) {
        EXPECT_EQ(n->mob.stat_cur[s], levels[s]);
        EXPECT_EQ(n->mob.stat_base[s], levels[s]);
    }
    EXPECT_TRUE(in_zone(n));
    EXPECT_EQ(g_server.npc_high_water, 1);

    // The warning goes to standard output, so it is captured to compare its text. A refused type
    // must return -1 and take no slot.
    testing::internal::CaptureStdout();
    EXPECT_EQ(server_add_npc(99, HOME_X, HOME_Y), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "warning: unknown NPC type 99\n");

    // The map's spawn points, an unknown type among them.
    g_server.npc_spawns = {{NPC_COW, HOME_X + 1, HOME_Y}, {99, HOME_X + 2, HOME_Y}, {NPC_CHICKEN, HOME_X + 3, HOME_Y}};
    // Type 99 prints its warning again here; capturing it only keeps the test output quiet.
    testing::internal::CaptureStdout();
    server_spawn_map_npcs(&g_server);
    testing::internal::GetCapturedStdout();
    // The guard holds slot 0, so the cow gets 1 and the chicken 2: the unknown type between them
    // is skipped without leaving a gap, and the mark ends at 3.
    ASSERT_NE(g_server.npcs[1], nullptr);
    ASSERT_NE(g_server.npcs[2], nullptr);
    EXPECT_EQ(g_server.npcs[1]->config->id, NPC_COW);
    EXPECT_EQ(g_server.npcs[2]->mob.x, HOME_X + 3);
    EXPECT_EQ(g_server.npcs[3], nullptr);
    EXPECT_EQ(g_server.npc_high_water, 3);
}

TEST_F(NpcTest, NoSlotLeftRefusesTheSpawn)
{
    // One record stands in every slot, since a slot counts as taken as soon as its pointer is not
    // null.
    npc filler;
    for (npc*& slot : g_server.npcs) {
        slot = &filler;
    }
    testing::internal::CaptureStdout();
    int result = server_add_npc(NPC_COW, HOME_X, HOME_Y);
    std::string out = testing::internal::GetCapturedStdout();
    // The slots must be emptied before the test ends: filler lives on the stack, and TearDown
    // would otherwise call delete on it. The result and the text were saved first, so the checks
    // can follow.
    for (npc*& slot : g_server.npcs) {
        slot = nullptr;
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, "WARNING: failed to add NPC, too many\n");
}

TEST_F(NpcTest, ANewTypeKeepsTheFirstBaseLevels)
{
    npc* n = spawn(NPC_GUARD, HOME_X, HOME_Y);
    // One level below its base and one above it, to show that changing type sets current levels
    // back in both directions: 3 becomes 10 and 20 becomes 7. Both are the guard's levels,
    // although the definition is now the cow's.
    n->mob.stat_cur[SKILL_HITS] = 3;
    n->mob.stat_cur[SKILL_ATTACK] = 20;
    npc_set_config(n, &g_server.npc_configs[NPC_COW]);
    EXPECT_EQ(n->config, &g_server.npc_configs[NPC_COW]);
    EXPECT_EQ(n->changed, 1);
    EXPECT_EQ(n->mob.stat_cur[SKILL_HITS], 10);
    EXPECT_EQ(n->mob.stat_cur[SKILL_ATTACK], 7);
    EXPECT_EQ(n->mob.stat_base[SKILL_HITS], 10);
}

TEST_F(NpcTest, WanderingStaysNearHomeAndOnItsFloor)
{
    // Floor of the other kind from x 100 on: a plain-floor NPC never goes there.
    for (int x = HOME_X; x < HOME_X + 8; x++) {
        // The strip covers x 100 to 107 and y 492 to 507, wider than the NPC can reach, so it
        // can't walk round it.
        for (int y = HOME_Y - 8; y < HOME_Y + 8; y++) {
            zone_collision_set(&g_server, x, y, COLL_FLOOR_KIND);
        }
    }
    npc_config& c = g_server.npc_configs[NPC_COW];
    c.wander_range = 3;
    c.wander_floor = WANDER_PLAIN_FLOOR;
    // Home is x 98. With range 3 the lowest x is 95, and the floor bars x 100 and beyond. In y,
    // where the floor plays no part, the bounds are 497 and 502: three tiles one way but only two
    // the other.
    npc* n = spawn(NPC_COW, HOME_X - 2, HOME_Y);
    std::set<int> xs;
    // The zone is checked after each step, because each move has to carry the registration along
    // with the position.
    for (int i = 0; i < 400; i++) {
        npc_process_movement(n);
        EXPECT_TRUE(in_zone(n));
        xs.insert(n->mob.x);
        EXPECT_GE(n->mob.x, HOME_X - 5);
        EXPECT_LT(n->mob.x, HOME_X);
        EXPECT_GE(n->mob.y, HOME_Y - 3);
        EXPECT_LE(n->mob.y, HOME_Y + 2);
        end_tick();
    }
    // An NPC that never moved would pass all the bounds above, so at least three different columns
    // must have been visited.
    EXPECT_GE(xs.size(), 3u) << "the NPC does wander";
}

TEST_F(NpcTest, AWanderTargetOfTheWrongFloorIsDroppedAtOnce)
{
    npc_config& c = g_server.npc_configs[NPC_COW];
    c.wander_range = 3;
    c.wander_floor = WANDER_KIND_FLOOR; // and no such floor anywhere
    npc* n = spawn(NPC_COW, HOME_X, HOME_Y);
    // A copy of the generator's state is moved on by the expected number of draws. If it then
    // equals the server's state, exactly that many were made: one for the delay and two, x and y,
    // for each try. With the 11 tries named in the message that is 1 + 2 * 11 = 23.
    uint32_t copy[4];
    std::memcpy(copy, g_server.rng, sizeof(copy));
    for (int i = 0; i < 1 + 2 * NPC_WANDER_TRIES; i++) {
        rng_next(copy);
    }
    npc_process_movement(n);
    EXPECT_EQ(std::memcmp(copy, g_server.rng, sizeof(copy)), 0) << "the delay and 11 tries were rolled";
    // No try found a fitting tile, so no path may be left behind and the NPC stays where it was.
    EXPECT_EQ(n->mob.path_len, 0);
    EXPECT_EQ(n->mob.x, HOME_X);
    EXPECT_EQ(n->mob.y, HOME_Y);
}

TEST_F(NpcTest, HuntersPickPlayersInRangeWhoAreFree)
{
    g_server.npc_configs[NPC_GUARD].aggression = NPC_HUNTS;
    npc* n = spawn(NPC_GUARD, HOME_X, HOME_Y);
    // Each of these three fails for one reason only: the first two stand next to the NPC but are
    // fighting or have just retreated, and the third is free but 6 tiles away, where 4 + 2 is
    // already out of reach.
    player* busy = fighter(0, HOME_X + 1, HOME_Y);
    busy->mob.in_combat = 1;
    player* retreating = fighter(1, HOME_X + 1, HOME_Y);
    retreating->retreated = 3;
    player* far = fighter(2, HOME_X + 6, HOME_Y);
    EXPECT_FALSE(npc_hunt(n)) << "fighting, retreating or beyond hunt_range + 2";

    player* p = fighter(3, HOME_X + 5, HOME_Y);
    // The NPC reads its definition through a pointer, so this change applies to it after the
    // spawn. Its hits are 10, and being equal to retreat_hits already counts as beaten.
    g_server.npc_configs[NPC_GUARD].retreat_hits = 10;
    EXPECT_FALSE(npc_hunt(n)) << "a beaten NPC does not hunt";
    g_server.npc_configs[NPC_GUARD].retreat_hits = 0;
    // Hunting is reached through movement here, which shows that an idle aggressive NPC looks for
    // a target by itself.
    npc_process_movement(n);
    EXPECT_EQ(n->mob.combat_player, 3);
    EXPECT_EQ(n->mob.follow_player, 3);
    // The NPC's slot is 0, a valid value, which is why -1 stands for nobody.
    EXPECT_EQ(p->hunted_by, 0);
    EXPECT_EQ(far->hunted_by, -1);
}

TEST_F(NpcTest, RestrictedAggressionSparesStrongerPlayersOutsideTheWilderness)
{
    g_server.npc_configs[NPC_GUARD].aggression = NPC_HUNTS;
    g_server.restrict_npc_aggression = 1;
    npc* n = spawn(NPC_GUARD, HOME_X, HOME_Y);
    // For a level 10 guard the limit lies between 20 and 21. Both players stand on the same tile,
    // so only their combat level decides.
    player* strong = fighter(0, HOME_X + 1, HOME_Y, 21);
    EXPECT_FALSE(npc_hunt(n));
    player* weaker = fighter(1, HOME_X + 1, HOME_Y, 20);
    EXPECT_TRUE(npc_hunt(n));
    EXPECT_EQ(weaker->hunted_by, 0);
    EXPECT_EQ(strong->hunted_by, -1);
}

TEST_F(NpcTest, TheNearerHunterTakesThePlayerOver)
{
    g_server.npc_configs[NPC_GUARD].aggression = NPC_HUNTS;
    // The distances to the player are 3 for the first hunter, 4 for the second and 1 for the
    // third. A player has one hunter at a time, and only a strictly nearer one may replace it.
    npc* first = spawn(NPC_GUARD, HOME_X + 3, HOME_Y);
    player* p = fighter(0, HOME_X, HOME_Y);
    ASSERT_TRUE(npc_hunt(first));
    npc* farther = spawn(NPC_GUARD, HOME_X - 4, HOME_Y);
    EXPECT_FALSE(npc_hunt(farther));
    npc* nearer = spawn(NPC_GUARD, HOME_X + 1, HOME_Y);
    EXPECT_TRUE(npc_hunt(nearer));
    EXPECT_EQ(p->hunted_by, nearer->mob.id);
    // Taking over must also clear the loser's side, or two NPCs would go on chasing a player who
    // names only one of them.
    EXPECT_EQ(first->mob.combat_player, -1);
    EXPECT_EQ(first->mob.follow_player, -1);
}

TEST_F(NpcTest, AChaseEndsSixteenTilesFromHome)
{
    npc* n = spawn(NPC_GUARD, HOME_X, HOME_Y);
    player* p = fighter(0, HOME_X + 16, HOME_Y);
    // The chase is linked by hand on both sides: the NPC names player slot 0 and the player names
    // NPC slot 0. Giving up must undo both.
    n->mob.follow_player = n->mob.combat_player = 0;
    p->hunted_by = 0;
    npc_process_movement(n);
    EXPECT_EQ(n->mob.x, HOME_X + 1) << "16 tiles from home is still chased";
    // The NPC now stands at 101, so the player at 117 is still 16 tiles from it but 17 from its
    // spawn. The chase ends, which shows that the distance is measured from home.
    place(p, HOME_X + 17, HOME_Y);
    npc_process_movement(n);
    EXPECT_EQ(n->mob.follow_player, -1);
    EXPECT_EQ(n->mob.combat_player, -1);
    EXPECT_EQ(p->hunted_by, -1);
}

TEST_F(NpcTest, ABeatenNpcRetreatsAfterThreeRounds)
{
    g_server.npc_configs[NPC_GUARD].retreat_hits = 4;
    npc* n = spawn(NPC_GUARD, HOME_X, HOME_Y);
    player* p = fighter(0, HOME_X, HOME_Y);
    p->mob.in_combat = n->mob.in_combat = 1;
    p->mob.combat_npc = 0;
    n->mob.combat_player = 0;
    // Hits equal to retreat_hits are low enough, so in the first call only the number of rounds
    // holds the NPC back.
    n->mob.stat_cur[SKILL_HITS] = 4;
    n->mob.combat_rounds = 3;
    n->mob.combat_delay = 2;
    npc_process_combat(n);
    EXPECT_EQ(n->mob.in_combat, 1) << "three rounds are not enough";
    n->mob.combat_rounds = 4;
    // Empties what the player has been told so far, so that the message and sound checked below
    // come from the second call.
    take_told(p);
    npc_process_combat(n);
    told t = take_told(p);
    EXPECT_TRUE(t.said("Your opponent is retreating"));
    EXPECT_TRUE(t.heard("retreat"));
    EXPECT_EQ(n->mob.in_combat, 0);
    EXPECT_EQ(p->mob.in_combat, 0);
    EXPECT_EQ(n->mob.to_entity, 1);
    // Asserted, since path_x[0] and path_y[0] mean nothing without a step. The tile is random, so
    // only its distance on each axis is checked.
    ASSERT_EQ(n->mob.path_len, 1);
    EXPECT_LE(std::abs(n->mob.path_x[0] - HOME_X), NPC_RETREAT_RANGE);
    EXPECT_LE(std::abs(n->mob.path_y[0] - HOME_Y), NPC_RETREAT_RANGE);
}

TEST_F(NpcTest, AnNpcInCombatWalksOntoItsPlayersTile)
{
    npc* n = spawn(NPC_GUARD, HOME_X, HOME_Y);
    // One tile away on both axes, so a single diagonal step has to bring the NPC onto the player's
    // tile.
    player* p = fighter(0, HOME_X + 1, HOME_Y + 1);
    p->mob.in_combat = n->mob.in_combat = 1;
    p->mob.combat_npc = 0;
    n->mob.combat_player = 0;
    npc_process_movement(n);
    EXPECT_EQ(n->mob.x, HOME_X + 1);
    EXPECT_EQ(n->mob.y, HOME_Y + 1);
    EXPECT_TRUE(in_zone(n));
}

TEST_F(NpcTest, DeathDropsForTheKillerAndRewardsTheFight)
{
    npc_config& c = g_server.npc_configs[NPC_GUARD];
    // Five units make a tick and the remainder is dropped: 52 / 5 gives the timer of 10 checked
    // below.
    c.respawn = 52;
    c.drops = {{2, 3}, {3, 25}};
    npc* n = spawn(NPC_GUARD, HOME_X, HOME_Y);
    // Moved two tiles from its spawn, so that the tile of the drops and the tile it returns to can
    // be told apart.
    npc_move_to(n, HOME_X + 2, HOME_Y);
    player* p = fighter(0, HOME_X + 2, HOME_Y);
    p->mob.in_combat = n->mob.in_combat = 1;
    p->mob.combat_npc = 0;
    n->mob.combat_player = 0;
    p->hunted_by = 0;
    n->mob.stat_cur[SKILL_ATTACK] = 1;
    int32_t hits_xp = p->xp[SKILL_HITS];
    // 50 damage against 10 hits: the blow kills at once, and everything below happens inside this
    // call.
    npc_damage(n, p, 50);

    ASSERT_EQ(g_server.ground_items.size(), 2u);
    const ground_item& single = g_server.ground_items[0];
    EXPECT_EQ(single.item, 2);
    EXPECT_EQ(single.amount, 1) << "a non-stackable drop comes once";
    EXPECT_EQ(g_server.ground_items[1].amount, 25);
    // Both drops lie where the NPC died, not at its spawn, and belong to the killer.
    for (const ground_item& gi : g_server.ground_items) {
        EXPECT_EQ(gi.x, HOME_X + 2);
        EXPECT_EQ(gi.owner, p->username);
        EXPECT_EQ(gi.lifetime, NPC_DROP_LIFETIME);
    }
    EXPECT_TRUE(take_told(p).heard("victory"));
    EXPECT_EQ(p->xp[SKILL_HITS] - hits_xp, mob_kill_xp(&n->mob));
    EXPECT_EQ(p->hunted_by, -1);
    EXPECT_EQ(p->mob.in_combat, 0);
    EXPECT_EQ(p->mob.combat_npc, -1);
    EXPECT_EQ(n->respawn_timer, 10);
    EXPECT_EQ(n->mob.in_combat, 0);
    EXPECT_EQ(n->mob.stat_cur[SKILL_HITS], 10);
    EXPECT_EQ(n->mob.stat_cur[SKILL_ATTACK], 7);
    EXPECT_EQ(n->mob.x, HOME_X) << "back on its spawn tile";
    EXPECT_TRUE(in_zone(n));
}

TEST_F(NpcTest, AKillerHeldByAScriptLeavesTheNpcAtZero)
{
    g_server.npc_configs[NPC_GUARD].drops = {{3, 5}};
    g_server.npc_configs[NPC_GUARD].respawn = 50;
    npc* n = spawn(NPC_GUARD, HOME_X, HOME_Y);
    player* p = fighter(0, HOME_X, HOME_Y);
    // A killer busy in a script puts the death off: hits stop at 0, but there are no drops and no
    // respawn timer until npc_die is called.
    p->script_busy = 1;
    npc_damage(n, p, 20);
    EXPECT_EQ(n->mob.stat_cur[SKILL_HITS], 0);
    EXPECT_EQ(n->respawn_timer, 0);
    EXPECT_TRUE(g_server.ground_items.empty());

    // Killed without a killer: no drops, but the respawn.
    npc_die(n, nullptr);
    EXPECT_TRUE(g_server.ground_items.empty());
    EXPECT_EQ(n->respawn_timer, 10);
    EXPECT_EQ(n->mob.stat_cur[SKILL_HITS], 10);
}

// Through the tick: a dead NPC waits, counting down, and then walks again
// with full levels.
TEST_F(NpcTest, RespawnCountsDownInTheTick)
{
    npc_config& c = g_server.npc_configs[NPC_COW];
    c.respawn = 15; // 3 ticks
    c.wander_range = 4;
    c.hits = 6;
    npc* n = spawn(NPC_COW, HOME_X, HOME_Y);
    n->mob.stat_cur[SKILL_HITS] = 2;
    n->mob.stat_cur[SKILL_DEFENCE] = 0;
    npc_die(n, nullptr);
    // An NPC that acts rolls a new delay, so a value that stays at 0 shows it was left alone while
    // waiting.
    n->wander_delay = 0;
    ASSERT_EQ(n->respawn_timer, 3);
    // The timer is read before each tick as 3, 2 and 1, and is 0 after the last.
    for (int t = 3; t > 0; t--) {
        EXPECT_EQ(n->respawn_timer, t);
        server_tick(&g_server);
        EXPECT_EQ(n->wander_delay, 0) << "a waiting NPC does not act";
    }
    EXPECT_EQ(n->respawn_timer, 0);
    EXPECT_EQ(n->mob.stat_cur[SKILL_HITS], 6);
    int moved = 0;
    for (int i = 0; i < 30; i++) {
        server_tick(&g_server);
        // Counts the ticks on which the NPC stood away from its spawn; the comparison adds 0 or 1.
        moved += n->mob.x != HOME_X || n->mob.y != HOME_Y;
    }
    EXPECT_GT(moved, 0) << "back in the world it wanders";
}

// A removed NPC is let go at once by every player who named its slot, and
// its record lives on to the end of the tick: an NPC made in the same slot
// meanwhile has an address of its own, so a rule that kept the old pointer
// across a script call sees that the slot holds someone else.
TEST_F(NpcTest, ARemovedNpcReleasesItsSlotAtOnceAndItsRecordAtTheEndOfTheTick)
{
    npc* n = spawn(NPC_GUARD, HOME_X, HOME_Y);
    ASSERT_NE(n, nullptr);
    auto id = static_cast<int16_t>(n->mob.id);
    // Each player refers to the slot in a different way: in a fight, on the way to one, as
    // approached and hunted, and through a talk action. The last holds the same number under an
    // action that has nothing to do with NPCs and must keep it.
    player* fighting = fighter(0, HOME_X, HOME_Y);
    fighting->mob.in_combat = n->mob.in_combat = 1;
    fighting->mob.combat_npc = id;
    fighting->mob.dir = MOB_DIR_COMBAT_RIGHT;
    n->mob.combat_player = 0;
    player* approaching = fighter(1, HOME_X + 3, HOME_Y);
    approaching->mob.combat_npc = id;
    player* hunted = fighter(2, HOME_X + 4, HOME_Y);
    hunted->mob.approach_npc = id;
    hunted->hunted_by = id;
    player* talking = fighter(3, HOME_X + 2, HOME_Y);
    talking->action = ACTION_NPC_TALK;
    talking->action_npc = static_cast<uint16_t>(id);
    player* dropping = fighter(4, HOME_X + 2, HOME_Y + 1);
    dropping->action = ACTION_INV_DROP;  // not about NPCs: slot 0 is an inventory slot
    dropping->action_npc = static_cast<uint16_t>(id);

    server_remove_npc(n);
    EXPECT_EQ(g_server.npcs[id], nullptr);
    EXPECT_FALSE(in_zone(n));
    EXPECT_EQ(fighting->mob.in_combat, 0);
    EXPECT_EQ(fighting->mob.combat_npc, -1);
    EXPECT_EQ(fighting->mob.dir, 0) << "out of the fighting stance";
    EXPECT_EQ(approaching->mob.combat_npc, -1);
    EXPECT_EQ(hunted->mob.approach_npc, -1);
    EXPECT_EQ(hunted->hunted_by, -1);
    EXPECT_EQ(talking->action, ACTION_NONE);
    EXPECT_EQ(dropping->action, ACTION_INV_DROP);

    // The newcomer in the slot is nobody's opponent, and the player walks.
    npc* next = spawn(NPC_CHICKEN, HOME_X + 6, HOME_Y);
    ASSERT_NE(next, nullptr);
    // The slot is reused while the old record is still allocated, so the number is the same but
    // the address can't be.
    EXPECT_EQ(next->mob.id, id);
    EXPECT_NE(next, n);
    fighting->mob.path_x[0] = HOME_X;
    fighting->mob.path_y[0] = HOME_Y - 1;
    fighting->mob.path_len = 1;
    // If the player still named the slot, this would treat the chicken as the opponent. The step
    // that follows shows that no fight holds the player back.
    player_process_combat(fighting);
    player_process_movement(fighting);
    EXPECT_EQ(fighting->mob.y, HOME_Y - 1);

    // The tick frees the record at its end.
    ASSERT_EQ(g_server.removed_npcs.size(), 1u);
    // A last packet set one tick ahead keeps the players recent while the tick runs.
    for (auto& p : players_) {
        p->last_packet_tick = g_server.tick + 1;
    }
    server_tick(&g_server);
    EXPECT_TRUE(g_server.removed_npcs.empty());
}

} // namespace
