// Steps and walks: directions, the step rules against walls of both axes,
// diagonal corners, blocked tiles, mobs in the way and the world's edges, the
// straight-line test, the per-tick walk with following and combat, and the
// zone moves that follow a change of position.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "mob.h"
#include "npc.h"
#include "player.h"
#include "server.h"
#include "view.h"
#include "world_fixture.h"
#include "zone.h"

namespace {

// Each test builds its mobs with the fixture's add_player and add_npc, whose first argument is the
// slot the mob goes into, and the helpers here set walls, step queries and paths on the shared
// g_server.
class MobTest : public world_fixture {
protected:
    // The diagonal case that sets COLL_WALL_X and then COLL_WALL_Y on tile (100, 100) relies on
    // the second call keeping the bits of the first.
    void wall(int x, int y, uint8_t bits) { zone_collision_set(&g_server, x, y, bits); }
    // Tests a single step between two given tiles. The direction comes from mob_step_toward, so
    // the target must be a neighbour of the start. The start is passed in rather than taken from
    // m, so one mob can be checked at tiles where it doesn't stand.
    bool blocked(const mob* m, int fx, int fy, int tx, int ty, bool missile = false)
    {
        uint8_t dir = mob_step_toward(fx, fy, 0, tx, ty).dir;
        return mob_step_blocked(m, fx, fy, tx, ty, dir, missile);
    }
    // The points are corners of the path, not each tile: {102, 100} from (100, 100) takes two
    // steps. Resetting path_pos makes the mob begin at the first point even if an earlier path was
    // half walked.
    void walk_to(mob* m, std::initializer_list<std::pair<int, int>> points)
    {
        int i = 0;
        for (auto [x, y] : points) {
            m->path_x[i] = static_cast<uint16_t>(x);
            m->path_y[i] = static_cast<uint16_t>(y);
            i++;
        }
        m->path_pos = 0;
        m->path_len = static_cast<uint16_t>(i);
    }
};

TEST(MobStep, TowardGivesTheDirectionOfEachStep)
{
    // Directions run clockwise from 0 for north, and y grows southward, so (110, 90) seen from
    // (100, 100) is north-east: direction 1, first step (101, 99).
    struct row {
        int tx, ty;
        int x, y;
        uint8_t dir;
    } rows[] = {
        {100, 90, 100, 99, 0},  {110, 90, 101, 99, 1},  {110, 100, 101, 100, 2},
        {110, 110, 101, 101, 3}, {100, 110, 100, 101, 4}, {90, 110, 99, 101, 5},
        {90, 100, 99, 100, 6},  {90, 90, 99, 99, 7},    {100, 100, 100, 100, 5}, // on target: dir kept
    };
    for (const row& r : rows) {
        // The 5 is the mob's current direction, which comes back unchanged when start and target
        // are the same tile.
        mob_step s = mob_step_toward(100, 100, 5, r.tx, r.ty);
        EXPECT_EQ(s.x, r.x) << r.tx << "," << r.ty;
        EXPECT_EQ(s.y, r.y) << r.tx << "," << r.ty;
        EXPECT_EQ(s.dir, r.dir) << r.tx << "," << r.ty;
    }
}

TEST_F(MobTest, StraightStepsReadTheWallOnTheSmallerTile)
{
    // A wall between two tiles is stored once, on the tile with the smaller coordinate:
    // COLL_WALL_Y is its south edge and COLL_WALL_X its east edge. A step south or east therefore
    // reads the start tile, and a step north or west reads the tile being entered.
    struct row {
        const char* what;
        int wx, wy;
        uint8_t bits;
        int tx, ty;
        bool walk_blocked;
        bool missile_blocked;
    } rows[] = {
        {"south wall of the start stops a step south", 100, 100, COLL_WALL_Y, 100, 101, true, false},
        {"south wall of the start lets a step north", 100, 100, COLL_WALL_Y, 100, 99, false, false},
        {"south wall of the tile north stops a step north", 100, 99, COLL_WALL_Y, 100, 99, true, false},
        {"east wall of the start stops a step east", 100, 100, COLL_WALL_X, 101, 100, true, false},
        {"east wall of the start lets a step west", 100, 100, COLL_WALL_X, 99, 100, false, false},
        {"east wall of the tile west stops a step west", 99, 100, COLL_WALL_X, 99, 100, true, false},
        {"blocked tile", 101, 100, COLL_BLOCK, 101, 100, true, false},
        {"shot wall only stops missiles", 100, 100, COLL_SHOT_WALL_Y, 100, 101, false, true},
        {"shot wall x only stops missiles", 99, 100, COLL_SHOT_WALL_X, 99, 100, false, true},
        {"shot block only stops missiles", 100, 101, COLL_SHOT_BLOCK, 100, 101, false, true},
        {"floor kind stops nothing", 100, 101, COLL_FLOOR_KIND, 100, 101, false, false},
    };
    player* p = add_player(0, 100, 100);
    for (const row& r : rows) {
        // All rows share one server, so the walls of the previous row have to go first or they
        // would decide this one too.
        std::memset(g_server.collision, 0, sizeof(g_server.collision));
        wall(r.wx, r.wy, r.bits);
        EXPECT_EQ(blocked(&p->mob, 100, 100, r.tx, r.ty), r.walk_blocked) << r.what;
        // The same tile is asked again as a missile, which shows that walking and shooting each
        // read their own set of bits.
        EXPECT_EQ(blocked(&p->mob, 100, 100, r.tx, r.ty, true), r.missile_blocked) << r.what;
    }
}

TEST_F(MobTest, DiagonalStepNeedsOneOpenRouteAndFreeCorners)
{
    player* p = add_player(0, 100, 100);
    // A diagonal step can go round by either corner, and each route has two legs. South-east by H
    // crosses the east wall of the start, then the south wall of H; by V it crosses the south wall
    // of the start, then the east wall of V. Walls must cut both routes to stop the step, but one
    // blocked corner tile is enough.
    struct row {
        const char* what;
        std::vector<std::tuple<int, int, uint8_t>> walls;
        int tx, ty;
        bool blocked;
    } rows[] = {
        {"open ground", {}, 101, 101, false},
        // Going south-east: H = (101, 100), V = (100, 101).
        {"one wall at the corner leaves the other route", {{100, 100, COLL_WALL_X}}, 101, 101, false},
        {"a wall across each route", {{100, 100, COLL_WALL_X}, {100, 100, COLL_WALL_Y}}, 101, 101, true},
        {"walls beyond both corners", {{101, 100, COLL_WALL_Y}, {100, 101, COLL_WALL_X}}, 101, 101, true},
        {"blocked corner H", {{101, 100, COLL_BLOCK}}, 101, 101, true},
        {"blocked corner V", {{100, 101, COLL_BLOCK}}, 101, 101, true},
        // Going north-west: the walls of both routes sit on the smaller tiles.
        {"north-west, wall west of the start only", {{99, 100, COLL_WALL_X}}, 99, 99, false},
        {"north-west, both routes cut", {{99, 100, COLL_WALL_X}, {99, 99, COLL_WALL_X}}, 99, 99, true},
        {"north-west, routes cut by y walls", {{100, 99, COLL_WALL_Y}, {99, 99, COLL_WALL_Y}}, 99, 99, true},
        {"north-east, blocked target", {{101, 99, COLL_BLOCK}}, 101, 99, true},
    };
    for (const row& r : rows) {
        std::memset(g_server.collision, 0, sizeof(g_server.collision));
        for (auto [x, y, bits] : r.walls) {
            wall(x, y, bits);
        }
        EXPECT_EQ(blocked(&p->mob, 100, 100, r.tx, r.ty), r.blocked) << r.what;
    }
}

TEST_F(MobTest, StepsNeverLeaveTheWorldOrChangePlane)
{
    player* p = add_player(0, 0, 0);
    // Planes are stacked along y, 944 apart, and each uses x 0 to 549 and rows 0 to 749. So y 944
    // is plane 1, row 0, and the last usable y is 3 * 944 + 749 = 3581.
    struct row {
        const char* what;
        int fx, fy, tx, ty;
        bool blocked;
    } rows[] = {
        {"west of x 0", 0, 100, -1, 100, true},
        {"east of x 549", 549, 100, 550, 100, true},
        {"north of row 0", 100, 0, 100, -1, true},
        {"south of row 749", 100, 749, 100, 750, true},
        {"diagonal out of the corner", 0, 0, -1, -1, true},
        {"diagonal past the east edge", 549, 10, 550, 11, true},
        {"from row 0 of plane 1 up into plane 0", 100, 944, 100, 943, true},
        {"y 944 is row 0 of plane 1: a step south stays on it", 100, 944, 100, 945, false},
        {"onto row 0 of plane 1 from row 1", 100, 945, 100, 944, false},
        {"last row of the last plane", 100, 3 * 944 + 749, 100, 3 * 944 + 750, true},
        {"east along the edge row", 548, 749, 549, 749, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(blocked(&p->mob, r.fx, r.fy, r.tx, r.ty), r.blocked) << r.what;
    }
    // noclip overrides the edge and plane rules as well as walls, so even the step to x -1 is
    // expected to count as open.
    p->mob.noclip = 1;
    for (const row& r : rows) {
        EXPECT_FALSE(blocked(&p->mob, r.fx, r.fy, r.tx, r.ty)) << "noclip: " << r.what;
    }
}

TEST_F(MobTest, MobsInTheWay)
{
    player* walker = add_player(0, 100, 100);
    // This NPC has its own spot at (200, 200), with a player to its east and a chicken to its
    // west, far from the mobs around the first player.
    npc* walker_npc = add_npc(0, 200, 200);
    add_npc(1, 101, 100, NPC_GUARD);   // fights back: blocks everyone
    add_npc(2, 100, 101, NPC_CHICKEN); // harmless: blocks NPCs only
    add_player(1, 201, 200);
    npc* dead = add_npc(3, 99, 100, NPC_GUARD);
    dead->respawn_timer = 5;
    add_npc(4, 199, 200, NPC_CHICKEN);

    EXPECT_TRUE(blocked(&walker->mob, 100, 100, 101, 100));
    EXPECT_FALSE(blocked(&walker->mob, 100, 100, 100, 101));
    EXPECT_FALSE(blocked(&walker->mob, 100, 100, 99, 100)) << "an NPC waiting to respawn is not there";
    EXPECT_FALSE(blocked(&walker->mob, 100, 100, 101, 100, true)) << "missiles pass mobs";
    // With to_entity set, the guard that stopped this same step above no longer does, since a mob
    // must be able to reach the one it walks to.
    walker->mob.to_entity = 1;
    EXPECT_FALSE(blocked(&walker->mob, 100, 100, 101, 100)) << "walking to a mob";

    EXPECT_TRUE(blocked(&walker_npc->mob, 200, 200, 201, 200)) << "a player blocks an NPC";
    EXPECT_TRUE(blocked(&walker_npc->mob, 200, 200, 199, 200)) << "an NPC blocks an NPC";
    // Nobody stands on (200, 201), which shows that the two refusals above come from the
    // occupants.
    EXPECT_FALSE(blocked(&walker_npc->mob, 200, 200, 200, 201));
}

TEST_F(MobTest, PathClear)
{
    player* p = add_player(0, 100, 100);
    EXPECT_TRUE(mob_path_clear(&p->mob, 100, 100, false)) << "own tile";
    EXPECT_TRUE(mob_path_clear(&p->mob, 105, 103, false));
    // The line: (101,101) (102,102) (103,103) (104,103) (105,103).
    wall(104, 101, COLL_SHOT_BLOCK | COLL_BLOCK);
    EXPECT_TRUE(mob_path_clear(&p->mob, 105, 103, true)) << "off the line";
    // (103, 102) is not on the line itself, but the step from (102, 102) to (103, 103) passes it
    // as a corner.
    wall(103, 102, COLL_SHOT_BLOCK);
    EXPECT_FALSE(mob_path_clear(&p->mob, 105, 103, true)) << "a corner of a diagonal step";
    EXPECT_TRUE(mob_path_clear(&p->mob, 105, 103, false)) << "walking reads other bits";
    add_npc(0, 102, 102, NPC_GUARD);
    EXPECT_FALSE(mob_path_clear(&p->mob, 105, 103, false)) << "a guard stands on the line";
    // The check only traces the line; the mob must stay where it was.
    EXPECT_EQ(p->mob.x, 100);
    EXPECT_EQ(p->mob.y, 100);
}

TEST_F(MobTest, WalksItsPathOneTileATick)
{
    player* p = add_player(0, 100, 100);
    walk_to(&p->mob, {{102, 100}, {102, 98}});
    std::vector<std::pair<int, int>> seen;
    for (int t = 0; t < 6; t++) {
        // A step sets moved, so it is cleared here to start each pass as a new tick.
        p->mob.moved = 0;
        player_process_movement(p);
        seen.emplace_back(p->mob.x, p->mob.y);
    }
    // Two steps east, two north, then the mob rests on its last point for the two ticks left over.
    std::vector<std::pair<int, int>> want = {{101, 100}, {102, 100}, {102, 99}, {102, 98}, {102, 98}, {102, 98}};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(p->mob.path_len, 0);
    EXPECT_EQ(p->mob.dir, 0);
    EXPECT_EQ(p->mob.still_ticks, 0);
    EXPECT_TRUE(zone_player_at(&g_server, 102, 98));
}

// A blocked step drops the whole path instead of waiting for the way to open, so the second half
// has to queue the path again.
TEST_F(MobTest, BlockedStepClearsThePath)
{
    player* p = add_player(0, 100, 100);
    wall(100, 100, COLL_WALL_X);
    walk_to(&p->mob, {{105, 100}});
    mob_walk_step(&p->mob);
    EXPECT_EQ(p->mob.x, 100);
    EXPECT_EQ(p->mob.path_len, 0);
    EXPECT_EQ(p->mob.moved, 0);

    p->mob.noclip = 1;
    walk_to(&p->mob, {{105, 100}});
    mob_walk_step(&p->mob);
    EXPECT_EQ(p->mob.x, 101) << "noclip walks through the wall";
}

TEST_F(MobTest, StopsBesideSomeoneOnTheLastTile)
{
    player* p = add_player(0, 100, 100);
    add_npc(0, 102, 100, NPC_CHICKEN);
    walk_to(&p->mob, {{102, 100}});
    mob_walk_step(&p->mob);
    EXPECT_EQ(p->mob.x, 101);
    p->mob.moved = 0;
    // Facing south first makes the check for direction 2 meaningful, because the step east had
    // already left the mob facing that way.
    p->mob.dir = 4;
    mob_walk_step(&p->mob);
    EXPECT_EQ(p->mob.x, 101) << "the chicken's tile is not entered";
    EXPECT_EQ(p->mob.dir, 2) << "faces the chicken";
    EXPECT_EQ(p->mob.path_len, 0);

    // Walking to the NPC itself (an action's path) does enter its tile.
    p->mob.to_entity = 1;
    // The path is queued again because stopping beside the chicken cleared it.
    walk_to(&p->mob, {{102, 100}});
    mob_walk_step(&p->mob);
    EXPECT_EQ(p->mob.x, 102);
}

TEST_F(MobTest, FollowingStopsAdjacentAndKeepsTheTarget)
{
    player* p = add_player(0, 100, 100);
    player* leader = add_player(1, 104, 104);
    p->mob.follow_player = 1;
    // Three diagonal steps bring the follower to (103, 103); the other three ticks show that it
    // stays there instead of stepping onto the leader.
    for (int t = 0; t < 6; t++) {
        p->mob.moved = 0;
        mob_walk_step(&p->mob);
    }
    EXPECT_EQ(p->mob.x, 103) << "diagonally adjacent";
    EXPECT_EQ(p->mob.y, 103);
    EXPECT_EQ(p->mob.follow_player, 1);
    // Only the leader's x changes, to (108, 104), so the follower's next step is diagonal, to
    // (104, 104).
    leader->mob.x = 108;
    mob_walk_step(&p->mob);
    EXPECT_EQ(p->mob.x, 104) << "follows again when the leader walks on";
    EXPECT_EQ(p->mob.y, 104);

    remove_player(1);
    // Any path left over from following is emptied, so a move after this could only come from the
    // stale id.
    p->mob.path_len = 0;
    mob_walk_step(&p->mob);
    EXPECT_EQ(p->mob.follow_player, -1) << "a stale id is reset";
    EXPECT_EQ(p->mob.x, 104);

    add_npc(5, 110, 104, NPC_COW);
    p->mob.approach_npc = 5;
    mob_walk_step(&p->mob);
    EXPECT_EQ(p->mob.x, 105) << "walks to the NPC";
    // Emptying the slot while approach_npc still says 5 leaves the id pointing at nobody, which
    // the next step must notice and reset to -1.
    g_server.npcs[5] = nullptr;
    p->mob.path_len = 0;
    mob_walk_step(&p->mob);
    EXPECT_EQ(p->mob.approach_npc, -1);
    EXPECT_EQ(p->mob.x, 105);
}

TEST_F(MobTest, CombatHoldsTheMobAndABlockedChaseEndsTheFight)
{
    player* p = add_player(0, 100, 100);
    npc* guard = add_npc(0, 103, 100, NPC_GUARD);

    p->mob.in_combat = 1;
    p->mob.dir = MOB_DIR_COMBAT_LEFT;
    walk_to(&p->mob, {{90, 100}});
    mob_walk_step(&p->mob);
    EXPECT_EQ(p->mob.x, 100) << "a fighting mob stays";
    EXPECT_EQ(p->mob.path_len, 0);

    // The guard chases the player across a wall.
    guard->mob.in_combat = 1;
    // Opponents are stored as slot numbers, so 0 is a real opponent here and -1 means none.
    guard->mob.combat_player = 0;
    guard->mob.dir = 6;
    p->mob.combat_npc = 0;
    // This east wall of (102, 100) lies between the guard at x 103 and the next tile west, so its
    // first step already fails.
    wall(102, 100, COLL_WALL_X);
    walk_to(&guard->mob, {{101, 100}});
    mob_walk_step(&guard->mob);
    EXPECT_EQ(guard->mob.x, 103);
    // Both sides must be released together: the guard's failed step also clears the player's
    // combat state, though the player did not move.
    EXPECT_EQ(guard->mob.in_combat, 0);
    EXPECT_EQ(guard->mob.combat_player, -1);
    EXPECT_EQ(p->mob.in_combat, 0);
    EXPECT_EQ(p->mob.dir, 0) << "the stance is left";
    EXPECT_EQ(p->mob.combat_npc, -1);
}

TEST_F(MobTest, ZoneMovesFollowPosition)
{
    player* p = add_player(0, 7, 100);
    walk_to(&p->mob, {{8, 100}});
    player_process_movement(p);
    EXPECT_TRUE(zone_player_at(&g_server, 8, 100));
    zone* old_zone = zone_get(7, 100);
    // The zone lists player ids, so a 0 in it would be player 0 itself and not an empty entry.
    for (uint16_t e : old_zone->players) {
        EXPECT_NE(e, 0) << "left the old zone";
    }

    npc* hunter = add_npc(0, 20, 100, NPC_GUARD);
    p->hunted_by = 0;
    place(p, 35, 100); // 15 tiles from the hunter: still hunted
    EXPECT_EQ(p->hunted_by, 0);
    // At x 36 the hunter at x 20 is 16 tiles away, one too many, and the move itself clears
    // hunted_by.
    place(p, 36, 100);
    EXPECT_EQ(p->hunted_by, -1);

    // Moving an NPC has to set its changed flag and shift its zone entry, so it is found at the
    // new tile and no longer at the old one.
    npc_move_to(hunter, 40, 200);
    EXPECT_EQ(hunter->changed, 1);
    EXPECT_TRUE(zone_npc_at(&g_server, 40, 200, false));
    EXPECT_FALSE(zone_npc_at(&g_server, 20, 100, false));
}

} // namespace
