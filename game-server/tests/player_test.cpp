// Player life-cycle rules that stand alone: teleporting out of a fight.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

} // namespace
