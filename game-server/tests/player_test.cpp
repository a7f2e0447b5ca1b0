// Player life-cycle rules that stand alone: teleporting out of a fight, and
// what a player's leaving releases.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "action.h"
#include "leave.h"
#include "npc.h"
#include "player.h"
#include "protocol/opcodes.h"
#include "server.h"
#include "world_fixture.h"
#include "zone.h"

namespace {

using bytes = std::vector<uint8_t>;

class Teleport : public world_fixture {};

bool in_zone(const player* p, int x, int y)
{
    zone* z = zone_get(x, y);
    return z != nullptr && std::find(z->players.begin(), z->players.end(), p->mob.id) != z->players.end();
}

void fight(mob* a, mob* b, bool b_is_npc)
{
    a->in_combat = b->in_combat = 1;
    a->dir = MOB_DIR_COMBAT_LEFT;
    b->dir = MOB_DIR_COMBAT_RIGHT;
    if (b_is_npc) {
        a->combat_npc = static_cast<int16_t>(b->id);
    } else {
        a->combat_player = static_cast<int16_t>(b->id);
    }
    b->combat_player = static_cast<int16_t>(a->id);
}

TEST_F(Teleport, BothFightersLeaveCombat)
{
    player* p = add_player(1, 100, 100, 177);
    player* foe = add_player(2, 100, 100, 177);
    fight(&p->mob, &foe->mob, false);
    player_teleport(p, 300, 1044);

    EXPECT_EQ(p->mob.x, 300);
    EXPECT_EQ(p->mob.y, 1044);
    EXPECT_EQ(p->teleported, 1);
    for (const mob* m : {&p->mob, &foe->mob}) {
        EXPECT_EQ(m->in_combat, 0);
        EXPECT_EQ(m->combat_player, -1);
        EXPECT_EQ(m->dir, 0);
    }
    EXPECT_TRUE(in_zone(p, 300, 1044));
    EXPECT_FALSE(in_zone(p, 100, 100));
    // The world info names the new plane.
    EXPECT_EQ(take_message(p, OP_SRV_WORLD_INFO), (bytes{OP_SRV_WORLD_INFO, 0, 1, 9, 0, 6, 0xF0, 0, 1, 3, 0xB0}));
}

TEST_F(Teleport, AnNpcIsLetGoOnlyWhenItFightsThePlayer)
{
    player* p = add_player(1, 100, 100, 177);
    npc* n = add_npc(3, 100, 100);
    fight(&p->mob, &n->mob, true);
    player_teleport(p, 200, 200);
    EXPECT_EQ(n->mob.in_combat, 0);
    EXPECT_EQ(n->mob.combat_player, -1);
    EXPECT_EQ(p->mob.combat_npc, -1);

    // Walking toward an NPC that fights someone else leaves that fight alone.
    player* other = add_player(2, 200, 210, 177);
    npc* busy = add_npc(4, 200, 210);
    fight(&other->mob, &busy->mob, true);
    p->mob.combat_npc = 4;
    player_teleport(p, 250, 250);
    EXPECT_EQ(p->mob.combat_npc, -1);
    EXPECT_EQ(busy->mob.in_combat, 1);
    EXPECT_EQ(busy->mob.combat_player, 2);
}

class LeavingPlayer : public world_fixture {};

// Whoever named the slot of a player who leaves lets go of it when its record
// is freed: a fight, a hunt, a follow, a pending attack. A player logging in
// later in that slot is not taken for it.
TEST_F(LeavingPlayer, WhoeverNamedItsSlotLetsGo)
{
    auto* leaver = new player();
    leaver->mob.server = &g_server;
    leaver->mob.id = 0;
    leaver->login_state = LOGIN_STATE_LOGGED_IN;
    leaver->mob.x = 100;
    leaver->mob.y = 100;
    g_server.players[0] = leaver;
    player_change_zone(leaver, 0xFFFF, 0xFFFF);
    npc* fighting = add_npc(0, 100, 100, NPC_GUARD);
    fight(&leaver->mob, &fighting->mob, true);
    npc* hunting = add_npc(1, 104, 100, NPC_GUARD);
    hunting->mob.combat_player = 0;
    hunting->mob.follow_player = 0;
    player* foe = add_player(1, 100, 100);
    foe->mob.in_combat = 1;
    foe->mob.combat_player = 0;
    foe->mob.dir = MOB_DIR_COMBAT_RIGHT;
    player* follower = add_player(2, 102, 100);
    follower->mob.follow_player = 0;
    player* attacker = add_player(3, 103, 100);
    attacker->action = ACTION_PLAYER_ATTACK;
    attacker->action_player = 0;
    player* dropper = add_player(4, 103, 101);
    dropper->action = ACTION_INV_DROP;
    dropper->action_player = 0;

    player_destroy(leaver);
    g_server.players[0] = nullptr;

    for (const mob* m : {&fighting->mob, &hunting->mob, &foe->mob}) {
        EXPECT_EQ(m->in_combat, 0);
        EXPECT_EQ(m->combat_player, -1);
        EXPECT_EQ(m->follow_player, -1);
    }
    EXPECT_EQ(foe->mob.dir, 0) << "out of the fighting stance";
    EXPECT_EQ(follower->mob.follow_player, -1);
    EXPECT_EQ(attacker->action, ACTION_NONE);
    EXPECT_EQ(dropper->action, ACTION_INV_DROP);
}

} // namespace
