// Combat: the hit roll against a seeded generator, effective levels, melee
// rounds with NPCs and players over ticks, shots and ammunition, retreating,
// skulls, the wilderness rule, damage and the experience of kills.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec.h"
#include "combat.h"
#include "duel.h"
#include "npc.h"
#include "player.h"
#include "prayer.h"
#include "protocol/incoming.h"
#include "protocol/opcodes.h"
#include "queued_messages.h"
#include "script.h"
#include "script_natives.h"
#include "server.h"
#include "stat.h"
#include "util.h"
#include "view.h"
#include "support/tempdir.h"
#include "world_fixture.h"
#include "zone.h"

namespace {

// Plays out fights in a small world and checks the state, messages and sounds they leave behind.
// The CombatTest fixture fixes the generator's seed, the items and the arrow kinds, and its
// helpers make fighters and monsters whose slot numbers serve as the targets stored in the other
// side. Tests either call one combat function directly or run step(), which takes NPCs and then
// players through combat and movement before ending the tick. CombatScript adds a Lua state loaded
// from a temporary script, whose functions can forbid, redirect or undo what the combat code is
// about to do. Most state lives in g_server, so the fixtures set it up and take it down around
// each test.
constexpr int TOWN_Y = 500;          // row 500: outside the wilderness
constexpr int WILD_Y = 400;          // row 400: wilderness level 5
constexpr uint16_t ITEM_BRONZE_ARROWS = 5;
constexpr uint16_t ITEM_IRON_ARROWS = 6;

// Divides by the largest 32-bit value, so a draw lies between 0 and 1 with both ends possible. It
// advances the state passed in, which is why callers hand over a copy.
double draw(uint32_t (&state)[4])
{
    return static_cast<double>(rng_next(state)) / 4294967295.0;
}

// The roll as the rules state it, on a copy of the generator.
int expected_roll(uint32_t (&state)[4], int attack, int aim, int defence, int armour, int power, int bonus)
{
    // The attack draw must come before the defence draw, or the same seed would give another
    // result.
    double r1 = draw(state);
    double r2 = draw(state);
    // Both products are cut to whole numbers before they are compared, so attack and defence
    // values that differ only in the fraction count as equal and miss.
    auto a = static_cast<int64_t>(attack * static_cast<double>(aim + 64) * r1);
    auto d = static_cast<int64_t>(defence * static_cast<double>(armour + 64) * r2);
    if (a <= d) {
        return 0;
    }
    // The third draw happens only on a hit. A miss leaves the generator two steps on, a hit three.
    double r3 = draw(state);
    // Adding 320, half of 640, rounds to the nearest whole number. With power 40 and bonus 12 the
    // product is at most 3040, so the biggest hit is 3360 / 640, cut to 5.
    return static_cast<int>((power * static_cast<double>(bonus + 64) * r3 + 320) / 640);
}

// Fills the shared server state with just enough for a fight: levels, three items and two kinds of
// arrow. Tests count on the values set here, such as the start tile, the range of 5 and the order
// of the projectiles.
class CombatTest : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        stat_init_xp_table();
        // A fixed seed makes each test's rolls repeatable, so conditions such as "some arrows
        // land, but not all" give the same answer on each run.
        rng_seed(g_server.rng, 12345);
        g_server.xp_multiplier = 1;
        g_server.ranged_xp_per_hit = 0;
        // Where a killed player is expected to reappear; LethalDamageKillsThePlayer checks for 50,
        // 600.
        g_server.start_tile_x = 50;
        g_server.start_tile_y = 600;
        const char* names[] = {"bones", "bronze arrows", "iron arrows"};
        const uint16_t ids[] = {1, ITEM_BRONZE_ARROWS, ITEM_IRON_ARROWS};
        for (int i = 0; i < 3; i++) {
            item_config& item = g_server.item_configs[ids[i]];
            item.names[0] = names[i];
            item.name_count = 1;
        }
        // Only the bones get this flag. The arrows go without it, and tests keep up to 30 of them
        // in one inventory slot.
        g_server.item_configs[1].not_stackable = 1;
        projectile_config bronze;
        bronze.id = 0;
        bronze.name = "arrow";
        bronze.sprite = 3;
        bronze.range = 5;
        bronze.aim = 10;
        bronze.power = 10;
        bronze.ammunition = "bronze arrows";
        bronze.weapon = 1;
        // The copy keeps the name "arrow", the range, the aim and the weapon, so the two kinds
        // differ only in id, sprite, power and ammunition.
        projectile_config iron = bronze;
        iron.id = 1;
        iron.sprite = 4;
        iron.power = 20;
        iron.ammunition = "iron arrows";
        // Tests keep pointers to the elements of this list, so it must not grow or be replaced
        // while a test runs.
        g_server.projectile_configs = {bronze, iron};
    }

    void TearDown() override
    {
        // These lists and the multiplier are global, so they are emptied here to keep one test's
        // projectiles and looks out of the next.
        g_server.projectile_configs.clear();
        g_server.entity_configs.clear();
        g_server.xp_multiplier = 0;
        world_fixture::TearDown();
    }

    // Sets attack, defence, strength and ranged to one level, both current and base. Hitpoints are
    // left as add_player() gives them, and the tests rely on these being 10.
    player* fighter(int slot, int x, int y, int level = 10)
    {
        player* p = add_player(slot, x, y);
        for (int s : {SKILL_ATTACK, SKILL_DEFENCE, SKILL_STRENGTH, SKILL_RANGED}) {
            p->mob.stat_cur[s] = p->mob.stat_base[s] = static_cast<uint8_t>(level);
            // The table starts at level 1, so level 10 reads entry 9. Experience and level must
            // agree, or a later gain could change the level unexpectedly.
            p->xp[s] = stat_xp_table()[level - 1];
        }
        p->xp_multiplier = 1;
        p->combat_level = static_cast<uint8_t>(level);
        return p;
    }

    // Sets only attack, strength and hits. A test that depends on the NPC's defence must set it
    // itself, as KillExperienceGoesByStyle does.
    npc* monster(int slot, int x, int y, uint16_t type, int attack, int strength, int hits)
    {
        npc* n = add_npc(slot, x, y, type);
        n->mob.stat_cur[SKILL_ATTACK] = n->mob.stat_base[SKILL_ATTACK] = static_cast<uint8_t>(attack);
        n->mob.stat_cur[SKILL_STRENGTH] = n->mob.stat_base[SKILL_STRENGTH] = static_cast<uint8_t>(strength);
        n->mob.stat_cur[SKILL_HITS] = n->mob.stat_base[SKILL_HITS] = static_cast<uint8_t>(hits);
        return n;
    }

    // Appends to the next free slot without merging or checking for a full inventory, so the first
    // item given is always found at index 0 of a player who held nothing.
    void give(player* p, uint16_t item, int32_t amount)
    {
        p->inventory[p->inv_count++] = {item, amount, 0};
    }

    // The fight's phases of one tick, in the tick's order.
    void step()
    {
        // NPCs go before players, so an NPC's attack in a tick is seen by the player's own turn.
        // Dead NPCs, whose respawn timer is running, are left out.
        for (int i = 0; i < g_server.npc_high_water; i++) {
            npc* n = g_server.npcs[i];
            if (n != nullptr && n->respawn_timer == 0) {
                npc_process_combat(n);
                npc_process_movement(n);
            }
        }
        for (int i = 0; i < g_server.player_high_water; i++) {
            if (player* p = g_server.players[i]) {
                player_process_combat(p);
                player_process_movement(p);
            }
        }
        // The retreat counter drops after both phases, so a player whose counter stands at 1 is
        // still covered for the whole of this tick.
        for (auto& p : players_) {
            if (p->retreated != 0) {
                p->retreated--;
            }
        }
        end_tick();
    }
};

TEST_F(CombatTest, HitRollFollowsTheGenerator)
{
    // The rows cover both outcomes. In the third, attack reaches at most 10 * 64 = 640 against a
    // defence of up to 80 * 104 = 8320, so nearly all rolls miss; the fourth is the reverse.
    struct row {
        int attack, aim, defence, armour, power, bonus;
    } rows[] = {
        {50, 10, 30, 5, 40, 12}, {99, 60, 99, 60, 99, 60}, {10, 0, 80, 40, 10, 0}, {120, 1, 1, 1, 90, 30},
    };
    for (uint32_t seed = 1; seed <= 60; seed++) {
        for (const row& r : rows) {
            // Reseeding for each row starts them all from the same state. The copy is taken before
            // the call because mob_roll_hit() advances the server's generator.
            rng_seed(g_server.rng, seed);
            uint32_t copy[4];
            std::memcpy(copy, g_server.rng, sizeof(copy));
            int want = expected_roll(copy, r.attack, r.aim, r.defence, r.armour, r.power, r.bonus);
            EXPECT_EQ(mob_roll_hit(r.attack, r.aim, r.defence, r.armour, r.power, r.bonus), want) << seed;
            // Equal states mean equally many draws, so this catches a roll that gives the right
            // number but leaves the generator out of step for later rolls.
            EXPECT_EQ(std::memcmp(copy, g_server.rng, sizeof(copy)), 0) << "a third draw only on a hit";
        }
    }
}

TEST_F(CombatTest, HitRollEdges)
{
    for (uint32_t seed = 1; seed <= 40; seed++) {
        rng_seed(g_server.rng, seed);
        // Both products are 0, and a tie is a miss.
        EXPECT_EQ(mob_roll_hit(0, 0, 0, 0, 99, 99), 0) << "equal attack and defence miss";
        // Here the hit itself nearly always lands, but with power 0 the sum is 320 / 640, which is
        // cut to 0.
        EXPECT_EQ(mob_roll_hit(99, 99, 0, 0, 0, 0), 0) << "no strength never hurts";
    }
}

TEST_F(CombatTest, KillExperienceAndEffectiveLevels)
{
    // The expected values follow (hits + 2 * (attack + defence + strength)) / 7 * 2 + 20 in whole
    // numbers. For 10, 1, 1, 1 that is 16 / 7 = 2, so 24; hits of 6 still give 20, and 7 gives 22.
    mob m;
    struct xp_row {
        int hits, attack, defence, strength, xp;
    } xp_rows[] = {{10, 1, 1, 1, 24}, {99, 99, 99, 99, 218}, {0, 0, 0, 0, 20}, {6, 0, 0, 0, 20}, {7, 0, 0, 0, 22}};
    for (const xp_row& r : xp_rows) {
        m.stat_base[SKILL_HITS] = static_cast<uint8_t>(r.hits);
        m.stat_base[SKILL_ATTACK] = static_cast<uint8_t>(r.attack);
        m.stat_base[SKILL_DEFENCE] = static_cast<uint8_t>(r.defence);
        m.stat_base[SKILL_STRENGTH] = static_cast<uint8_t>(r.strength);
        EXPECT_EQ(mob_kill_xp(&m), r.xp) << r.hits << " " << r.attack;
    }

    player* p = fighter(0, 100, TOWN_Y, 50);
    // At level 50 the controlled style adds 9 to each skill; the others add 11 to their own skill
    // and 8 to the rest. A prayer multiplies the level first, so 50 * 1.05 + 11 is 63.5 and is cut
    // to 63. When two prayers raise the same skill only the stronger counts: 2 and 5 together give
    // 1.1, not the product.
    struct level_row {
        uint8_t style;
        std::initializer_list<int> prayers;
        int attack, strength, defence;
    } rows[] = {
        {STYLE_CONTROLLED, {}, 59, 59, 59},
        {STYLE_ACCURATE, {}, 61, 58, 58},
        {STYLE_AGGRESSIVE, {}, 58, 61, 58},
        {STYLE_DEFENSIVE, {}, 58, 58, 61},
        {STYLE_ACCURATE, {2}, static_cast<int>(50 * 1.05 + 11), 58, 58},
        {STYLE_ACCURATE, {2, 5}, static_cast<int>(50 * 1.1 + 11), 58, 58},
        {STYLE_ACCURATE, {2, 11}, static_cast<int>(50 * 1.15 + 11), 58, 58},
        {STYLE_CONTROLLED, {1, 3}, 59, static_cast<int>(50 * 1.05 + 9), static_cast<int>(50 * 1.1 + 9)},
        {STYLE_CONTROLLED, {10, 9}, 59, static_cast<int>(50 * 1.15 + 9), static_cast<int>(50 * 1.15 + 9)},
    };
    for (const level_row& r : rows) {
        // One player serves all rows, so the prayers of the row before must be switched off first.
        std::memset(p->prayers, 0, sizeof(p->prayers));
        for (int pr : r.prayers) {
            p->prayers[pr] = 1;
        }
        p->combat_style = r.style;
        EXPECT_EQ(player_effective_attack(p), r.attack) << int(r.style);
        EXPECT_EQ(player_effective_strength(p), r.strength) << int(r.style);
        EXPECT_EQ(player_effective_defence(p), r.defence) << int(r.style);
    }
}

// A player next to a guard joins the fight, steps onto its tile and then
// each side has a round every fourth tick, the player first.
TEST_F(CombatTest, MeleeWithAnNpcGivesEachSideARoundEveryFourthTick)
{
    player* p = fighter(0, 100, TOWN_Y);
    // Strength 0 keeps the player unhurt and 99 hitpoints keep the guard alive, so nothing cuts
    // the count of rounds short.
    npc* n = monster(0, 101, TOWN_Y, NPC_GUARD, 50, 0, 99);
    p->mob.to_entity = 1; // the client walks to the NPC before attacking
    p->mob.combat_npc = 0;

    step();
    EXPECT_EQ(p->mob.in_combat, 1);
    EXPECT_EQ(n->mob.in_combat, 1);
    EXPECT_EQ(n->mob.combat_player, 0);
    EXPECT_EQ(n->mob.dir, MOB_DIR_COMBAT_LEFT);
    EXPECT_EQ(p->mob.x, 101) << "the attacker steps onto the NPC's tile";
    // Throws away what the start of the fight told the player, so the sounds heard in the loop
    // belong to the rounds alone.
    take_told(p);

    std::vector<int> player_rounds;
    std::vector<int> npc_rounds;
    int lost = 0;
    for (int t = 2; t <= 13; t++) {
        uint32_t pr = p->mob.combat_rounds;
        uint32_t nr = n->mob.combat_rounds;
        // The phases are written out instead of calling step(), because that ends the tick before
        // the damage and the messages could be read.
        for (int i = 0; i < g_server.npc_high_water; i++) {
            npc_process_combat(g_server.npcs[i]);
            npc_process_movement(g_server.npcs[i]);
        }
        player_process_combat(p);
        player_process_movement(p);
        // Each tick's damage is added once, which works only if the field is back to
        // MOB_DAMAGE_NONE when no new hit was made.
        if (n->mob.damage != MOB_DAMAGE_NONE) {
            lost += n->mob.damage;
        }
        told t_told = take_told(p);
        if (p->mob.combat_rounds != pr) {
            player_rounds.push_back(t);
            EXPECT_TRUE(t_told.heard("combat1a") || t_told.heard("combat1b"));
        }
        if (n->mob.combat_rounds != nr) {
            npc_rounds.push_back(t);
        }
        end_tick();
    }
    EXPECT_EQ(p->mob.dir, MOB_DIR_COMBAT_RIGHT);
    // Each list has gaps of four ticks. The guard's first round comes at tick 5, three ticks after
    // the player's first at 2, so the two sides never strike in the same tick here.
    EXPECT_EQ(player_rounds, (std::vector<int>{2, 6, 10}));
    EXPECT_EQ(npc_rounds, (std::vector<int>{5, 9, 13}));
    EXPECT_EQ(n->mob.stat_cur[SKILL_HITS], 99 - lost);
    EXPECT_EQ(p->mob.stat_cur[SKILL_HITS], 10) << "an NPC without strength never hurts";
}

TEST_F(CombatTest, ProtectionFromMeleeBlocksNpcDamageButTheRoundsCount)
{
    player* p = fighter(0, 100, TOWN_Y);
    npc* n = monster(0, 100, TOWN_Y, NPC_GUARD, 99, 99, 99);
    p->prayers[PRAYER_PROTECT_MELEE] = 1;
    p->mob.in_combat = n->mob.in_combat = 1;
    p->mob.combat_npc = 0;
    n->mob.combat_player = 0;
    p->mob.combat_delay = 200; // the player only watches
    // Only the NPC's combat phase runs. Twelve calls at one round in four make the three rounds
    // expected below, though no hit sound or damage reaches the player.
    for (int i = 0; i < 12; i++) {
        npc_process_combat(n);
        told t = take_told(p);
        EXPECT_TRUE(t.sounds.empty());
    }
    EXPECT_EQ(n->mob.combat_rounds, 3u);
    EXPECT_EQ(p->mob.stat_cur[SKILL_HITS], 10);
}

TEST_F(CombatTest, NpcDamageRetaliatesAndAnyHitAtZeroKills)
{
    player* p = fighter(0, 100, TOWN_Y);
    npc* n = monster(0, 103, TOWN_Y, NPC_CHICKEN, 1, 1, 5);
    // The level before the blow is what counts. The first hit finds 5 hitpoints, above 4, and the
    // chicken turns although it is left with 3; the second finds 3 and it does not turn.
    g_server.npc_configs[NPC_CHICKEN].retreat_hits = 4;
    npc_damage(n, p, 2);
    EXPECT_EQ(n->mob.stat_cur[SKILL_HITS], 3);
    EXPECT_EQ(n->mob.damage, 2);
    EXPECT_EQ(n->mob.last_hit_tick, g_server.tick);
    EXPECT_EQ(n->mob.combat_player, 0) << "hit above its retreat threshold, it turns on the attacker";
    EXPECT_EQ(n->mob.follow_player, 0);

    // Clears what the first hit set, since otherwise the check below would see the old target and
    // not the effect of the second hit.
    n->mob.combat_player = n->mob.follow_player = -1;
    npc_damage(n, p, 1);
    EXPECT_EQ(n->mob.combat_player, -1) << "a beaten NPC does not turn";

    n->mob.stat_cur[SKILL_HITS] = 0;
    g_server.npc_configs[NPC_CHICKEN].respawn = 50;
    npc_damage(n, p, 0);
    EXPECT_EQ(n->respawn_timer, 10) << "a miss on an NPC at 0 hitpoints kills it";
}

TEST_F(CombatTest, WildernessDecidesWhoMayBeAttacked)
{
    player* a = fighter(0, 100, WILD_Y, 30);
    player* b = fighter(1, 100, WILD_Y, 30);
    // Target b stays at level 30, so each row's attacker level shows the gap. Row 426 permits a
    // gap of 1, so 31 may attack and 32 may not; row 400 permits 5, so 35 may and 36 may not. At
    // row 427 even equal levels are refused.
    struct row {
        int y;
        int attacker_level;
        bool allowed;
        const char* first;
        const char* second;
    } rows[] = {
        {427, 30, false, "You can't attack other players here. Move to the wilderness", nullptr},
        {426, 31, true, nullptr, nullptr},
        {426, 32, false, "You can only attack players within 1 level of your own here",
         "Move further into the wilderness for less restrictions"},
        {WILD_Y, 35, true, nullptr, nullptr},
        {WILD_Y, 36, false, "You can only attack players within 5 levels of your own here",
         "Move further into the wilderness for less restrictions"},
    };
    for (const row& r : rows) {
        place(b, 100, r.y);
        a->combat_level = static_cast<uint8_t>(r.attacker_level);
        // Drops messages from earlier steps, so that the check for silence on an allowed attack
        // sees only this call.
        take_told(a);
        EXPECT_EQ(player_can_attack(a, b), r.allowed) << r.y << " " << r.attacker_level;
        told t = take_told(a);
        if (r.first != nullptr) {
            EXPECT_TRUE(t.said(r.first));
        }
        if (r.second != nullptr) {
            EXPECT_TRUE(t.said(r.second));
        }
        if (r.allowed) {
            EXPECT_TRUE(t.messages.empty());
        }
    }
    // Both players must be marked as in a duel and name each other's slot. The target is then put
    // in the town, where an ordinary attack would be refused.
    a->in_duel = b->in_duel = 1;
    a->duel_target = 1;
    b->duel_target = 0;
    place(b, 100, TOWN_Y);
    EXPECT_TRUE(player_can_attack(a, b)) << "duel partners fight anywhere";
}

// Attacking a player: the target is told, the attacker who struck first is
// skulled, and the attacker gets the first round.
TEST_F(CombatTest, AttackingAPlayerSkullsAndWarns)
{
    player* target = fighter(0, 100, WILD_Y);
    player* attacker = fighter(1, 101, WILD_Y);
    // As in the NPC test, the client's walk up to the target is taken as done. The value 0 below
    // is the target's slot.
    attacker->mob.to_entity = 1;
    attacker->mob.combat_player = 0;
    step();
    EXPECT_EQ(attacker->mob.in_combat, 1);
    EXPECT_EQ(target->mob.in_combat, 1);
    EXPECT_EQ(target->mob.combat_player, 1);
    // The delay given to the target is what hands the attacker the first round: after the next
    // step the counts are 1 and 0.
    EXPECT_EQ(target->mob.combat_delay, COMBAT_DELAY);
    EXPECT_EQ(attacker->skulled, 1);
    EXPECT_EQ(attacker->skull_timer, SKULL_TICKS);
    told t = take_told(target);
    EXPECT_TRUE(t.said("You are under attack!"));
    EXPECT_TRUE(t.heard("underattack"));
    step();
    EXPECT_EQ(attacker->mob.combat_rounds, 1u);
    EXPECT_EQ(target->mob.combat_rounds, 0u);
    told heard = take_told(attacker);
    EXPECT_TRUE(heard.heard("combat2a") || heard.heard("combat2b"));
}

TEST_F(CombatTest, SkullsFollowWhoAttackedFirst)
{
    player* a = fighter(0, 100, WILD_Y);
    player* b = fighter(1, 100, WILD_Y);
    // The first attack does two things: it skulls a, and it writes a's slot into b's history. That
    // entry is why b can strike back without a skull.
    player_set_skull(a, b);
    EXPECT_EQ(a->skulled, 1);
    EXPECT_EQ(b->attacked_by_ids[0], 0);
    player_set_skull(b, a);
    EXPECT_EQ(b->skulled, 0) << "striking back does not skull";

    // The history keeps three entries; a fourth target pushes out the oldest.
    player* others[] = {fighter(2, 100, WILD_Y), fighter(3, 100, WILD_Y), fighter(4, 100, WILD_Y)};
    for (player* o : others) {
        // The tick moves on for each target so that the entries have different ages; with equal
        // ticks there would be no single oldest one to replace.
        g_server.tick++;
        player_set_skull(a, o);
    }
    // The history goes from 1 to 1, 2 and then 1, 2, 3. The fourth target replaces the oldest in
    // place, giving 4, 2, 3, so the order of the slots is not the order of the attacks.
    EXPECT_EQ(a->attacked_ids[0], 4) << "the entry of player 1 (tick 1000) went first";
    EXPECT_EQ(a->attacked_ids[1], 2);
    EXPECT_EQ(a->attacked_ids[2], 3);

    player* c = fighter(5, 100, WILD_Y);
    player* d = fighter(6, 100, WILD_Y);
    c->in_duel = d->in_duel = 1;
    c->duel_target = 6;
    d->duel_target = 5;
    player_set_skull(c, d);
    EXPECT_EQ(c->skulled, 0);
    EXPECT_EQ(c->attacked_ids[0], -1) << "a duel records nothing";
    player_set_skull(d, nullptr);
    EXPECT_EQ(d->skulled, 1) << "without a target the skull comes at once";
}

TEST_F(CombatTest, RetreatIsAllowedFromTheThirdRound)
{
    player* p = fighter(0, 100, WILD_Y);
    player* o = fighter(1, 100, WILD_Y);
    // It is the opponent's count of rounds that is varied here, not the player's own.
    for (uint32_t rounds : {2u, 3u}) {
        // The fight is set up anew on each pass, together with both targets, so that the two
        // passes differ only in the count of rounds.
        p->mob.in_combat = o->mob.in_combat = 1;
        p->mob.combat_player = 1;
        o->mob.combat_player = 0;
        o->mob.combat_rounds = rounds;
        take_told(p);
        take_told(o);
        int result = player_retreat(p);
        told mine = take_told(p);
        told theirs = take_told(o);
        if (rounds == 2) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(mine.said("You can't retreat during the first 3 rounds of combat"));
            EXPECT_EQ(p->mob.in_combat, 1);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(p->mob.in_combat, 0);
            EXPECT_EQ(o->mob.in_combat, 0);
            EXPECT_EQ(p->retreated, RETREAT_TICKS);
            EXPECT_TRUE(mine.heard("retreat"));
            EXPECT_TRUE(theirs.said("Your opponent is retreating!"));
            EXPECT_TRUE(theirs.heard("retreat"));
        }
    }

    // A duel without retreat holds the fighters.
    p->mob.in_combat = o->mob.in_combat = 1;
    p->mob.combat_player = 1;
    // Five rounds would be enough to leave an ordinary fight, so the refusal can only come from
    // the duel's rule.
    o->mob.combat_rounds = 5;
    p->in_duel = 1;
    p->duel_no_retreat = 1;
    EXPECT_EQ(player_retreat(p), -1);
    EXPECT_TRUE(take_told(p).said("You cannot retreat from this duel!"));
}

TEST_F(CombatTest, RetreatFromAnNpcThatFightsBackMakesItGiveChase)
{
    player* p = fighter(0, 100, TOWN_Y);
    npc* chicken = monster(0, 100, TOWN_Y, NPC_CHICKEN, 1, 1, 5);
    npc* guard = monster(1, 100, TOWN_Y, NPC_GUARD, 1, 1, 5);
    // Both NPCs go through the same retreat, so the difference checked afterwards comes from their
    // kind: the chicken lets go, while the guard keeps its target and follows.
    for (npc* n : {chicken, guard}) {
        p->mob.in_combat = n->mob.in_combat = 1;
        p->mob.combat_npc = static_cast<int16_t>(n->mob.id);
        n->mob.combat_player = 0;
        n->mob.combat_rounds = 3;
        ASSERT_EQ(player_retreat(p), 0);
        EXPECT_EQ(n->mob.in_combat, 0);
    }
    EXPECT_EQ(chicken->mob.combat_player, -1);
    EXPECT_EQ(guard->mob.combat_player, 0);
    EXPECT_EQ(guard->mob.follow_player, 0);
    // Slot 1 is the guard, which is now the NPC recorded as hunting the player.
    EXPECT_EQ(p->hunted_by, 1);

    // While the retreat lasts the guard leaves the player alone.
    step();
    EXPECT_EQ(p->mob.in_combat, 0);
    // Ending the retreat by hand saves running RETREAT_TICKS ticks. The guard still has its
    // target, so one more step brings it back into the fight.
    p->retreated = 0;
    step();
    EXPECT_EQ(p->mob.in_combat, 1) << "once the retreat is over the guard attacks";
    EXPECT_EQ(p->mob.combat_npc, 1);
    EXPECT_EQ(p->mob.dir, MOB_DIR_COMBAT_RIGHT);
    EXPECT_TRUE(take_told(p).said("You are under attack!"));
}

// A fighter may have a duel screen open with someone else. Walking out of
// the fight retreats and then leaves the screen, which closes it for both:
// the retreat ends no duel fight it is not in, so the partner is still found.
TEST_F(CombatTest, WalkingOutOfAFightClosesADuelScreenForBoth)
{
    player* p = fighter(0, 100, TOWN_Y);
    player* q = fighter(1, 101, TOWN_Y);
    npc* chicken = monster(0, 100, TOWN_Y, NPC_CHICKEN, 1, 1, 5);
    p->mob.in_combat = chicken->mob.in_combat = 1;
    p->mob.combat_npc = 0;
    chicken->mob.combat_player = 0;
    // Three rounds are needed for the retreat to be allowed; with fewer, the walk could not take
    // the player out of the fight.
    chicken->mob.combat_rounds = 3;
    // The screen needs a request from each side. The assertion after them makes sure it is really
    // open, since otherwise the checks for a closed screen would prove nothing.
    duel_request(q, p);
    duel_request(p, q);
    ASSERT_EQ(duel_partner(q), p);
    take_told(q);

    // The walk goes in as a client message through process_game_packet(), so the order of
    // retreating and leaving the duel screen is the one a real walk follows.
    std::vector<uint8_t> walk = message_body(OP_CLI_WALK_TILE).u16(100).u16(TOWN_Y - 3).b;
    process_game_packet(p, walk.data(), walk.size());
    EXPECT_EQ(p->mob.in_combat, 0);
    EXPECT_EQ(p->duel_open, 0);
    EXPECT_EQ(q->duel_open, 0) << "the partner's screen closes too";
    EXPECT_EQ(q->duel_target, -1);
    told theirs = take_told(q);
    EXPECT_TRUE(theirs.said("Other player left duel screen"));
}

TEST_F(CombatTest, KillExperienceGoesByStyle)
{
    npc* n = monster(0, 100, TOWN_Y, NPC_CHICKEN, 3, 3, 8);
    n->mob.stat_base[SKILL_DEFENCE] = 3;
    int x = mob_kill_xp(&n->mob); // (8 + 2 * 9) / 7 * 2 + 20 = 26
    ASSERT_EQ(x, 26);
    // The controlled style gives the full amount to three skills, and each other style gives three
    // times as much to one skill, so the total is the same. Hitpoints get the plain amount, 26,
    // whatever the style.
    struct row {
        uint8_t style;
        int attack, defence, strength;
    } rows[] = {{STYLE_CONTROLLED, x, x, x}, {STYLE_AGGRESSIVE, 0, 0, 3 * x}, {STYLE_ACCURATE, 3 * x, 0, 0},
                {STYLE_DEFENSIVE, 0, 3 * x, 0}};
    int slot = 0;
    for (const row& r : rows) {
        player* p = fighter(slot++, 100, TOWN_Y);
        // The fighters start with the experience of level 10, so only the differences from these
        // values tell what the kill gave.
        int32_t before[4] = {p->xp[SKILL_ATTACK], p->xp[SKILL_DEFENCE], p->xp[SKILL_STRENGTH], p->xp[SKILL_HITS]};
        p->combat_style = r.style;
        player_give_kill_xp(p, &n->mob);
        EXPECT_EQ(p->xp[SKILL_ATTACK] - before[0], r.attack);
        EXPECT_EQ(p->xp[SKILL_DEFENCE] - before[1], r.defence);
        EXPECT_EQ(p->xp[SKILL_STRENGTH] - before[2], r.strength);
        EXPECT_EQ(p->xp[SKILL_HITS] - before[3], x);
    }
}

TEST_F(CombatTest, NpcSoundsFollowTheirLooks)
{
    // A sprite slot holds an index into this list. The mixed capitals in "Skeleton" and "SWORD"
    // show that the names are matched without regard to case.
    g_server.entity_configs = {{0, "head1", nullptr}, {1, "platemailtop", nullptr}, {2, "Skeleton", nullptr},
                               {3, "SWORD", nullptr}};
    npc_config c;
    // With all slots empty there is no look to match, and the plain combat1 sounds are used. The
    // picture "head1" set next matches nothing either and leaves them so.
    std::fill(std::begin(c.sprites), std::end(c.sprites), CONFIG_NONE);
    EXPECT_STREQ(npc_combat_sound_hit(&c), "combat1b");
    c.sprites[0] = 0;
    EXPECT_STREQ(npc_combat_sound_miss(&c), "combat1a");
    // Slot 3 holds the skeleton and slot 5 the plate mail, so the skeleton's combat3 wins. Putting
    // the sword into slot 3 then changes the sound to combat2 with slot 5 left as it was.
    c.sprites[3] = 2;
    c.sprites[5] = 1;
    EXPECT_STREQ(npc_combat_sound_hit(&c), "combat3b") << "the first slot that matches decides";
    c.sprites[3] = 3;
    EXPECT_STREQ(npc_combat_sound_miss(&c), "combat2a");
}

TEST_F(CombatTest, ShotsComeEveryFourthTickAndUseAmmunition)
{
    player* p = fighter(0, 100, TOWN_Y);
    npc* n = monster(0, 104, TOWN_Y, NPC_CHICKEN, 1, 1, 99);
    give(p, ITEM_BRONZE_ARROWS, 30);
    // The wielded projectile is the iron one while only bronze arrows are held, so the test also
    // shows the projectile being swapped to match the ammunition.
    p->projectile = &g_server.projectile_configs[1]; // a bow wielded: the kind "arrow"
    g_server.ranged_xp_per_hit = 1;
    int32_t xp_before = p->xp[SKILL_RANGED];
    int shots = 0;
    int damage = 0;
    for (int i = 0; i < 40; i++) {
        // A shot is recognised by the arrow it uses up. In ticks without one the amount stays the
        // same, and the sound and sprite are not checked.
        int32_t held = p->inventory[0].amount;
        player_shoot_npc(p, p->projectile, n);
        if (p->inventory[0].amount != held) {
            shots++;
            EXPECT_EQ(p->shot_npc, 0);
            EXPECT_EQ(p->shot_sprite, 3) << "the bronze arrow's picture";
            EXPECT_TRUE(take_told(p).heard("shoot"));
            if (n->mob.damage != MOB_DAMAGE_NONE) {
                damage += n->mob.damage;
            }
        }
        end_tick();
    }
    // One shot in four ticks makes 10 shots over 40 ticks, and 30 arrows less 10 leaves 20.
    EXPECT_EQ(shots, 10);
    EXPECT_EQ(p->inventory[0].amount, 20);
    EXPECT_EQ(p->projectile, &g_server.projectile_configs[0]) << "the arrows held decide the shot";
    // With ranged_xp_per_hit at 1, each point of damage brings 16 experience, so misses bring
    // none.
    EXPECT_EQ(p->xp[SKILL_RANGED] - xp_before, 16 * damage);
    EXPECT_EQ(n->mob.stat_cur[SKILL_HITS], 99 - damage);
    int landed = 0;
    // Arrows that land lie on the NPC's tile, not the shooter's, and belong to the shooter.
    for (const ground_item& gi : g_server.ground_items) {
        EXPECT_EQ(gi.item, ITEM_BRONZE_ARROWS);
        EXPECT_EQ(gi.x, 104);
        EXPECT_EQ(gi.owner, p->username);
        landed += gi.amount;
    }
    EXPECT_LE(g_server.ground_items.size(), 1u) << "arrows on one tile share one item";
    EXPECT_GT(landed, 0);
    // Some arrows are lost on landing, so fewer than the 10 shot are found on the ground.
    EXPECT_LT(landed, 10);
}

TEST_F(CombatTest, AmmunitionIsSearchedFromTheLastProjectileDown)
{
    player* p = fighter(0, 100, TOWN_Y);
    npc* n = monster(0, 101, TOWN_Y, NPC_CHICKEN, 1, 1, 5);
    give(p, ITEM_BRONZE_ARROWS, 2);
    give(p, ITEM_IRON_ARROWS, 1);
    p->projectile = &g_server.projectile_configs[0];
    // The last projectile in the list, iron, is tried first, though the bronze one is set on the
    // player. The single iron arrow goes, then both bronze ones, and the fourth call finds
    // nothing.
    EXPECT_EQ(player_take_ammo(p, &n->mob), &g_server.projectile_configs[1]);
    EXPECT_EQ(player_take_ammo(p, &n->mob), &g_server.projectile_configs[0]);
    EXPECT_EQ(player_take_ammo(p, &n->mob), &g_server.projectile_configs[0]);
    // A target is set so that the last check can show that running out of ammunition also ends the
    // attack.
    p->mob.combat_npc = 0;
    take_told(p);
    EXPECT_EQ(player_take_ammo(p, &n->mob), nullptr);
    told t = take_told(p);
    EXPECT_TRUE(t.said("I've run out of ammo!"));
    EXPECT_TRUE(t.heard("outofammo"));
    EXPECT_EQ(p->mob.combat_npc, -1);
}

TEST_F(CombatTest, ShotsNeedRangeAndAClearLine)
{
    player* p = fighter(0, 100, TOWN_Y);
    npc* far = monster(0, 106, TOWN_Y, NPC_CHICKEN, 1, 1, 5);
    give(p, ITEM_BRONZE_ARROWS, 5);
    p->projectile = &g_server.projectile_configs[0];
    // The refused shot costs no arrow. The target's slot goes into approach_npc, so the attack
    // goes on by walking and is not given up.
    player_shoot_npc(p, p->projectile, far);
    EXPECT_EQ(p->mob.approach_npc, 0) << "6 tiles is beyond a range of 5: walk nearer";
    EXPECT_EQ(p->inventory[0].amount, 5);

    npc* hidden = monster(1, 103, TOWN_Y, NPC_CHICKEN, 1, 1, 5);
    // The blocked tile lies between shooter and target. At 3 tiles the target is well within the
    // range of 5, so the line is the only thing that can stop this shot.
    zone_collision_set(&g_server, 102, TOWN_Y, COLL_SHOT_BLOCK);
    p->mob.combat_npc = 1;
    take_told(p);
    player_shoot_npc(p, p->projectile, hidden);
    EXPECT_TRUE(take_told(p).said("I can't get a clear shot from here"));
    EXPECT_EQ(p->mob.combat_npc, -1);
    EXPECT_EQ(p->inventory[0].amount, 5);
}

TEST_F(CombatTest, ShootingAPlayer)
{
    player* p = fighter(0, 100, WILD_Y);
    player* target = fighter(1, 103, WILD_Y);
    give(p, ITEM_BRONZE_ARROWS, 5);
    p->projectile = &g_server.projectile_configs[0];
    p->mob.combat_player = 1;
    // The prayer refuses the shot before an arrow is taken, and the attacker loses the target.
    target->prayers[PRAYER_PROTECT_MISSILES] = 1;
    player_shoot_player(p, p->projectile, target);
    EXPECT_TRUE(take_told(p).said("Player has a protection from missiles prayer active!"));
    EXPECT_EQ(p->mob.combat_player, -1);
    EXPECT_EQ(p->inventory[0].amount, 5);

    target->prayers[PRAYER_PROTECT_MISSILES] = 0;
    take_told(target);
    // No tick has passed since the refused shot, so this one succeeding shows that the refusal
    // does not start the wait between shots.
    player_shoot_player(p, p->projectile, target);
    EXPECT_EQ(p->inventory[0].amount, 4);
    EXPECT_EQ(p->shot_player, 1);
    EXPECT_EQ(p->shot_npc, -1);
    EXPECT_EQ(p->skulled, 1);
    char name[32];
    decode_username(p->username, name, sizeof(name));
    // The warning carries the name as decode_username() writes it, so the expected text is built
    // with the same function.
    EXPECT_TRUE(take_told(target).said(std::string("Warning! ") + name + " is shooting at you!"));
}

TEST_F(CombatTest, LethalDamageKillsThePlayer)
{
    player* p = fighter(0, 100, TOWN_Y);
    player_damage(p, nullptr, 3);
    EXPECT_EQ(p->mob.stat_cur[SKILL_HITS], 7);
    EXPECT_EQ(p->mob.damage, 3);
    EXPECT_EQ(p->mob.last_hit_tick, g_server.tick);
    // The first hit left 7 of 10 hitpoints, so this one brings them to exactly 0. With no attacker
    // given, the death must work without a killer; the player is back on the start tile from
    // SetUp().
    player_damage(p, nullptr, 7);
    EXPECT_EQ(p->mob.stat_cur[SKILL_HITS], 10) << "dead and back with full levels";
    EXPECT_EQ(p->mob.x, 50);
    EXPECT_EQ(p->mob.y, 600);
}

// --- the script's say in a fight ---

std::vector<std::string> g_events;

// event(text): the script tells what it was called with.
int native_event(lua_State* L)
{
    g_events.emplace_back(script_arg_string(L, 1));
    return 0;
}

// set_hits(npc, hits): a script heals the NPC.
int native_set_hits(lua_State* L)
{
    // An index without an NPC is passed over quietly, so a script that names a wrong one changes
    // nothing.
    if (npc* n = script_npc(script_arg_int(L, 1))) {
        n->mob.stat_cur[SKILL_HITS] = static_cast<uint8_t>(script_arg_int(L, 2));
    }
    return 0;
}

// stop_attack(player): the script calls the player's attack off.
int native_stop_attack(lua_State* L)
{
    if (player* p = script_player(script_arg_int(L, 1))) {
        p->mob.combat_npc = -1;
    }
    return 0;
}

// take_npc(npc): the NPC's slot is emptied, as deleting the NPC does (the
// fixture keeps the record itself).
int native_take_npc(lua_State* L)
{
    // Only the entry in the table is cleared. step() still holds its own pointer and goes on to
    // the movement phase with it, so the record has to stay alive.
    g_server.npcs[script_arg_int(L, 1)] = nullptr;
    return 0;
}

// hold_player(player): the script holds the player in a conversation.
int native_hold_player(lua_State* L)
{
    if (player* p = script_player(script_arg_int(L, 1))) {
        p->script_busy = 1;
    }
    return 0;
}

// The names under which the test scripts reach the functions above; start() registers them once
// the state exists.
const script_reg COMBAT_NATIVES[] = {
    {"event", native_event},
    {"hold_player", native_hold_player},
    {"set_hits", native_set_hits},
    {"stop_attack", native_stop_attack},
    {"take_npc", native_take_npc},
};

// Runs the same fights with a Lua script loaded. A test first calls start() with the script's
// text, then plays the fight and reads from g_events what the script was asked. Without start()
// there is no script state in the server.
class CombatScript : public CombatTest {
protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        cwd_ = std::filesystem::current_path();
        // script_init() gets no path, so the working directory is moved to where start() writes
        // lua/script.lua. The old one is kept for TearDown().
        std::filesystem::current_path(dir_.path());
        g_events.clear();
    }

    void TearDown() override
    {
        // The server's pointer goes first and the state after it, so the server never refers to a
        // closed Lua state. The working directory must leave the temporary one before dir_ is
        // destroyed with the fixture.
        g_server.lua = nullptr;
        L_.reset();
        std::filesystem::current_path(cwd_);
        CombatTest::TearDown();
    }

    void start(const std::string& text)
    {
        dir_.write("lua/script.lua", text);
        // Keeps anything script_init() prints out of the test's output. The capture has to be
        // ended before the assertion, so that a failure there does not leave it running.
        testing::internal::CaptureStdout();
        L_.reset(script_init(&g_server));
        testing::internal::GetCapturedStdout();
        // A failure here leaves only start(), not the test that called it, so the test would go on
        // with no script set in the server.
        ASSERT_NE(L_, nullptr);
        script_register(L_.get(), COMBAT_NATIVES);
        // Set last, so the server sees the state only once the test's functions can be called from
        // it.
        g_server.lua = L_.get();
    }

    tempdir dir_;
    std::filesystem::path cwd_;
    script_state_ptr L_;
};

TEST_F(CombatScript, TheScriptMayForbidAnAttackOnAPlayerOutsideDuels)
{
    start(R"(
function script_engine_attackplayer(attacker, target)
  event(string.format("attackplayer %d %d", attacker, target))
  return false
end
)");
    player* target = fighter(0, 100, WILD_Y);
    player* attacker = fighter(1, 100, WILD_Y);
    // Both stand on one tile, so no walking is needed and the script's answer alone decides
    // whether the fight begins.
    attacker->mob.combat_player = 0;
    player_process_combat(attacker);
    EXPECT_EQ(g_events, (std::vector<std::string>{"attackplayer 1 0"}));
    // Returning false does more than delay the fight: the target is cleared, so the attacker would
    // not ask again on the next tick.
    EXPECT_EQ(attacker->mob.combat_player, -1);
    EXPECT_EQ(attacker->mob.in_combat, 0);

    // Duel partners fight without asking.
    attacker->in_duel = target->in_duel = 1;
    attacker->duel_target = 0;
    target->duel_target = 1;
    attacker->mob.combat_player = 0;
    player_process_combat(attacker);
    // Still one event, so the script was not called for the duel, and its refusal could not stop
    // it.
    EXPECT_EQ(g_events.size(), 1u);
    EXPECT_EQ(attacker->mob.in_combat, 1);
}

TEST_F(CombatScript, AKillTheScriptHealsIsCalledOff)
{
    start(R"(
function script_engine_killnpc(player, npc, name, x, y)
  event(string.format("killnpc %d %d %s", player, npc, name))
  if name == "guard" then set_hits(npc, 3) end
  return true
end
)");
    g_server.npc_configs[NPC_GUARD].drops = {{ITEM_BRONZE_ARROWS, 2}};
    g_server.npc_configs[NPC_GUARD].respawn = 50;
    g_server.npc_configs[NPC_CHICKEN].respawn = 50;
    player* p = fighter(0, 100, TOWN_Y);
    npc* guard = monster(0, 100, TOWN_Y, NPC_GUARD, 1, 1, 5);
    // A hit of 9 on 5 hitpoints would kill. The script sets them to 3 while it is being asked, and
    // the NPC lives on with 3, no drops and no respawn timer.
    npc_damage(guard, p, 9);
    EXPECT_EQ(g_events, (std::vector<std::string>{"killnpc 0 0 guard"}));
    EXPECT_EQ(guard->mob.stat_cur[SKILL_HITS], 3);
    EXPECT_EQ(guard->respawn_timer, 0);
    EXPECT_TRUE(g_server.ground_items.empty());

    // True without a heal: the NPC dies all the same.
    npc* chicken = monster(1, 100, TOWN_Y, NPC_CHICKEN, 1, 1, 5);
    // The script returns true here as well but heals only the guard, so it is the hitpoints and
    // not the return value that call off a kill.
    npc_damage(chicken, p, 9);
    EXPECT_EQ(chicken->respawn_timer, 10);
}

// A kill whose event holds the killer in a conversation still ends the
// NPC's life: one set of drops, the respawn countdown and the fight over;
// the hits that follow find nothing to kill.
TEST_F(CombatScript, AnNpcWhoseKillHoldsTheKillerDiesOnce)
{
    start(R"(
function script_engine_killnpc(player, npc, name, x, y)
  event("killnpc " .. name)
  hold_player(player)
  return false
end
)");
    g_server.npc_configs[NPC_GUARD].drops = {{ITEM_BRONZE_ARROWS, 2}};
    g_server.npc_configs[NPC_GUARD].respawn = 50;
    player* p = fighter(0, 100, TOWN_Y);
    npc* guard = monster(0, 100, TOWN_Y, NPC_GUARD, 1, 1, 5);
    // Both sides are put into the fight by hand, so that the checks at the end can show the kill
    // releasing each of them.
    p->mob.combat_npc = 0;
    p->mob.in_combat = 1;
    guard->mob.combat_player = 0;
    guard->mob.in_combat = 1;
    npc_damage(guard, p, 9);
    // These hits arrive while the respawn timer is running. They must not call the script again or
    // drop a second set of arrows.
    for (int hit = 0; hit < 3; hit++) {
        npc_damage(guard, p, 9);
    }
    EXPECT_EQ(g_events, (std::vector<std::string>{"killnpc guard"}));
    ASSERT_EQ(g_server.ground_items.size(), 1u);
    EXPECT_EQ(g_server.ground_items[0].amount, 2);
    EXPECT_EQ(guard->respawn_timer, 10);
    // The hitpoints are already back at their full 5, so the dead NPC cannot be told by them; the
    // respawn timer is what marks it.
    EXPECT_EQ(guard->mob.stat_cur[SKILL_HITS], 5);
    EXPECT_EQ(guard->mob.in_combat, 0);
    EXPECT_EQ(p->mob.in_combat, 0);
    EXPECT_EQ(p->mob.combat_npc, -1);
}

// The script's say on an attack may send one side away (a teleport lets go
// of the target) or put a new NPC in the attacker's slot: the fight that was
// about to start does not, so nobody is left in a fight on two tiles.
TEST_F(CombatScript, AnAttackTheScriptMovedAwayStartsNoFight)
{
    // Each function changes the world in the middle of an attack: one moves the attacker, and the
    // other moves the player or replaces the NPC, depending on the NPC's name. The combat code
    // must look at both sides again after the call.
    start(R"(
function script_engine_attackplayer(attacker, target)
  teleport(attacker, 110, 400)
  return true
end
function script_engine_attackbynpc(player, npc, name)
  if name == "guard" then
    teleport(player, 120, 500)
  else
    delnpc(npc)
    addnpc("cow", 101, 500)
  end
end
)");
    player* target = fighter(0, 100, WILD_Y);
    player* attacker = fighter(1, 100, WILD_Y);
    attacker->mob.combat_player = 0;
    player_process_combat(attacker);
    EXPECT_EQ(attacker->mob.x, 110);
    EXPECT_EQ(attacker->mob.in_combat, 0);
    EXPECT_EQ(target->mob.in_combat, 0);
    // The target was never pointed at the attacker, so it will not start a fight of its own on a
    // later tick.
    EXPECT_EQ(target->mob.combat_player, -1);

    // A hunting guard whose player the script sends away.
    player* p = fighter(2, 100, TOWN_Y);
    npc* guard = monster(0, 101, TOWN_Y, NPC_GUARD, 1, 1, 5);
    // Slot 2 is the player's and slot 0 the guard's; the two fields name each other, as they do
    // during a hunt.
    guard->mob.combat_player = 2;
    p->hunted_by = 0;
    npc_process_combat(guard);
    EXPECT_EQ(p->mob.x, 120);
    EXPECT_EQ(p->mob.in_combat, 0);
    EXPECT_EQ(guard->mob.in_combat, 0);

    // A hunter the script replaces by a newcomer in the same slot.
    place(p, 100, TOWN_Y);
    // This NPC is made by the server and not by the fixture's helper, because the script deletes
    // it with delnpc().
    int slot = server_add_npc(NPC_CHICKEN, 101, TOWN_Y);
    ASSERT_GE(slot, 0);
    npc* hunter = g_server.npcs[slot];
    hunter->mob.combat_player = 2;
    npc_process_combat(hunter);
    // The slot is read again because the script has deleted the old NPC. From here on the old
    // pointer may be compared but not followed.
    npc* newcomer = g_server.npcs[slot];
    ASSERT_NE(newcomer, nullptr);
    EXPECT_NE(newcomer, hunter);
    EXPECT_EQ(newcomer->config, &g_server.npc_configs[NPC_COW]);
    EXPECT_EQ(newcomer->mob.in_combat, 0);
    EXPECT_EQ(p->mob.in_combat, 0);
    // The fixture did not make the newcomer, which came from addnpc(), so the test takes it out
    // itself.
    server_remove_npc(newcomer);
}

TEST_F(CombatScript, TheScriptMayStopAShotOrTakeTheNpcAway)
{
    start(R"(
function script_engine_rangenpc(player, npc, name)
  event("rangenpc " .. name)
  stop_attack(player)
end
function script_engine_attackbynpc(player, npc, name)
  event("attackbynpc " .. name)
  take_npc(npc)
end
)");
    player* p = fighter(0, 100, TOWN_Y);
    npc* n = monster(0, 103, TOWN_Y, NPC_CHICKEN, 1, 1, 5);
    give(p, ITEM_BRONZE_ARROWS, 5);
    p->projectile = &g_server.projectile_configs[0];
    p->mob.combat_npc = 0;
    // The shot goes through the whole combat phase and not straight to player_shoot_npc(). The
    // script clears the target while being asked, and the check for arrows shows that the shot is
    // then dropped.
    player_process_combat(p);
    EXPECT_EQ(g_events, (std::vector<std::string>{"rangenpc chicken"}));
    EXPECT_EQ(p->inventory[0].amount, 5) << "no shot";

    // An NPC about to attack is taken away by the script: no fight starts.
    npc* guard = monster(1, 101, TOWN_Y, NPC_GUARD, 1, 1, 5);
    // Slot 0 is the player, one tile away, so the guard attacks in the next step and the script is
    // asked at that moment.
    guard->mob.combat_player = 0;
    p->hunted_by = 1;
    step();
    EXPECT_EQ(g_events.back(), "attackbynpc guard");
    EXPECT_EQ(g_server.npcs[1], nullptr);
    EXPECT_EQ(p->mob.in_combat, 0);
    EXPECT_EQ(guard->mob.in_combat, 0);
    EXPECT_EQ(n->mob.combat_player, -1) << "nobody was shot at";
}

} // namespace
