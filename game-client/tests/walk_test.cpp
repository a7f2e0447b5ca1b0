// Walking over small walking grids: the route found, then the walk message's
// bytes as the server reads them (start tile, then each later turn relative
// to it), for plain and action walks and the four kinds of target.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "menu_fixture.h"

namespace {

// Added to a region tile this gives the server tile, so region x 54 goes out as 2310. The
// remainder matters as well as the size: 2256 leaves 1 when divided by five, so region columns
// ending in 4 or 9 land on the multiples of five where an action walk with no steps gains a
// padding step. Changing the origin moves those columns and the messages expected below.
constexpr int ORIGIN_X = 2256;      // region origin, server tiles
constexpr int ORIGIN_Y = 400;

using tiles = std::vector<std::pair<int, int>>;

// The walk message for a start tile and the steps after it (region tiles).
bytes walk_message(int opcode, int sx, int sy, const tiles& steps)
{
    // The start goes out as two 16-bit server coordinates, while each step is two bytes of
    // difference from that same start, not from the step before. Start (15, 10) with step (15, 15)
    // gives 2271, 410, then 0, 5.
    body_writer w(opcode);
    w.u16(sx + ORIGIN_X).u16(sy + ORIGIN_Y);
    for (auto [x, y] : steps)
        w.u8(x - sx).u8(y - sy);
    return w.b;
}

// A corridor that steps east, north, east, north... from (x, y), `moves` long.
tiles staircase(int x, int y, int moves)
{
    // The list holds the starting tile as well, so it has moves + 1 entries. With 31 moves from
    // (5, 5), entry 1 is (6, 5), entry 2 is (6, 6) and the last is (21, 20).
    tiles t{{x, y}};
    for (int i = 0; i < moves; ++i) {
        if (i % 2 == 0)
            ++x;
        else
            ++y;
        t.emplace_back(x, y);
    }
    return t;
}

struct walk : ::testing::Test {
    bare_client c;
    // Initialised from c, so it has to stay declared after it.
    fenclient* fen = c.fen;
    void SetUp() override
    {
        fen->region_origin_x = ORIGIN_X;
        fen->region_origin_y = ORIGIN_Y;
    }
    // Wall object and object walks take no start tile as an argument, so their tests place the
    // player here before each call. The tile and ground item walks are given their start directly.
    void stand(int x, int y)
    {
        fen->local_tile_x = x;
        fen->local_tile_y = y;
    }
};

TEST_F(walk, routes_send_their_first_turn_as_start_and_later_turns_relative_to_it)
{
    struct row {
        const char* what;
        tiles open;                     // empty: an open grid
        int from_x, from_y, to_x, to_y;
        bytes want;
    };
    const tiles corridor = {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}, {15, 10},
                            {15, 11}, {15, 12}, {15, 13}, {15, 14}, {15, 15}};
    const tiles stairs = staircase(5, 5, 31);
    tiles stair_steps;                   // the turns after the first, 25 of them
    // Entry 0 is the tile stood on and entry 1 goes out as the message's start, so the steps begin
    // at entry 2. The 25th is entry 26, (18, 18), which means the message stops short of the goal
    // at (21, 20).
    for (size_t i = 2; i <= 26; ++i)
        stair_steps.push_back(stairs[i]);
    const row rows[] = {
        {"straight: the goal is the start, no step", {}, 10, 10, 15, 10, walk_message(OP_CLI_WALK_TILE, 15, 10, {})},
        {"diagonal line", {}, 10, 10, 13, 13, walk_message(OP_CLI_WALK_TILE, 13, 13, {})},
        {"onto the tile stood on", {}, 10, 10, 10, 10, walk_message(OP_CLI_WALK_TILE, 10, 10, {})},
        {"L corridor: the corner and one step", corridor, 10, 10, 15, 15,
         walk_message(OP_CLI_WALK_TILE, 15, 10, {{15, 15}})},
        {"30 turns: 25 steps, the furthest left out", stairs, 5, 5, stairs.back().first, stairs.back().second,
         walk_message(OP_CLI_WALK_TILE, stairs[1].first, stairs[1].second, stair_steps)},
    };
    for (const row& r : rows) {
        // An empty list stands for an open grid, so a row can't use it to ask for a fully blocked
        // one.
        if (r.open.empty())
            c.open_grid();
        else
            c.only_open(r.open);
        EXPECT_EQ(fenclient_walk_to_tile(fen, r.from_x, r.from_y, r.to_x, r.to_y, 0), 1) << r.what;
        const std::vector<bytes> got = c.sent();
        // Stops the test before got[0] is read from an empty list. One message per row also relies
        // on sent() handing over only what was sent since its last call.
        ASSERT_EQ(got.size(), 1u) << r.what;
        EXPECT_EQ(got[0], r.want) << r.what;
        EXPECT_EQ(fen->walk_marker_timer, -24) << r.what;
    }
}

TEST_F(walk, action_walks_are_forced_and_pad_a_stepless_start_on_every_fifth_column)
{
    struct row {
        const char* what;
        bool reachable;
        int to_x;                       // region x; the origin puts 54 at server x 2310
        bytes want;
    };
    // The routes are straight, so the goal itself is the start and no step follows. At server x
    // 2310, a multiple of five, the message gains a step equal to the start, written as the bytes
    // 0, 0; at 2311 it ends after the start.
    const row rows[] = {
        {"one tile at x 2310: a (0, 0) step", true, 54, walk_message(OP_CLI_WALK_ENTITY, 54, 20, {{54, 20}})},
        {"one tile at x 2311: no step", true, 55, walk_message(OP_CLI_WALK_ENTITY, 55, 20, {})},
        {"no route: the target itself at 2310", false, 54, walk_message(OP_CLI_WALK_ENTITY, 54, 20, {{54, 20}})},
        {"no route: the target itself at 2311", false, 55, walk_message(OP_CLI_WALK_ENTITY, 55, 20, {})},
    };
    for (const row& r : rows) {
        if (r.reachable)
            c.only_open({{50, 20}, {51, 20}, {52, 20}, {53, 20}, {54, 20}, {55, 20}});
        else
            c.only_open({{50, 20}});
        EXPECT_EQ(fenclient_walk_to_tile(fen, 50, 20, r.to_x, 20, 1), 1) << r.what;
        const std::vector<bytes> got = c.sent();
        ASSERT_EQ(got.size(), 1u) << r.what;
        EXPECT_EQ(got[0], r.want) << r.what;
    }
    // a plain walk without a route sends nothing and leaves the marker
    c.only_open({{50, 20}});
    // Set to a known value, so that a marker left alone can be told from the -24 a plain walk
    // leaves once it is sent.
    fen->walk_marker_timer = 0;
    EXPECT_EQ(fenclient_walk_to_tile(fen, 50, 20, 55, 20, 0), 0);
    EXPECT_TRUE(c.sent().empty());
    EXPECT_EQ(fen->walk_marker_timer, 0);
}

// The goal columns 32, 33 and 36 become server x 2288, 2289 and 2292. None is a multiple of five,
// so no padding step is expected; moving the item to column 34 would bring one in.
TEST_F(walk, ground_items_are_walked_onto_else_beside_else_named_as_the_start)
{
    // an item on a blocked tile (a table) is walked up to
    c.only_open({{30, 30}, {31, 30}, {32, 30}});
    EXPECT_EQ(fenclient_walk_to_ground_item(fen, 30, 30, 33, 30, 1), 1);
    EXPECT_EQ(c.sent(), std::vector<bytes>{walk_message(OP_CLI_WALK_ENTITY, 32, 30, {})});
    // reachable: onto its tile
    fen->world->collision_flags[33][30] = 0;
    EXPECT_EQ(fenclient_walk_to_ground_item(fen, 30, 30, 33, 30, 1), 1);
    EXPECT_EQ(c.sent(), std::vector<bytes>{walk_message(OP_CLI_WALK_ENTITY, 33, 30, {})});
    // walled in: its own tile goes as the start
    c.only_open({{30, 30}});
    EXPECT_EQ(fenclient_walk_to_ground_item(fen, 30, 30, 36, 30, 1), 1);
    EXPECT_EQ(c.sent(), std::vector<bytes>{walk_message(OP_CLI_WALK_ENTITY, 36, 30, {})});
}

TEST_F(walk, wall_objects_are_reached_from_either_side)
{
    // a wall along x between rows 19 and 20 at column 10, and one along y
    // between columns 40 and 41 at row 10
    c.open_grid();
    // Each wall is marked on both tiles it parts, so it can't be crossed from either side. The
    // walk therefore has to end on the player's own side: from (10, 15) at (10, 19), from (10, 25)
    // at (10, 20).
    fen->world->collision_flags[10][20] |= WORLD_EDGE_LOW_Y;
    fen->world->collision_flags[10][19] |= WORLD_EDGE_HIGH_Y;
    fen->world->collision_flags[41][10] |= WORLD_EDGE_LOW_X;
    fen->world->collision_flags[40][10] |= WORLD_EDGE_HIGH_X;
    struct row {
        const char* what;
        int from_x, from_y, x, y, direction;
        int goal_x, goal_y;
    };
    const row rows[] = {
        {"along x from the south side", 10, 15, 10, 20, 0, 10, 19},
        {"along x from the north side", 10, 25, 10, 20, 0, 10, 20},
        {"along y from the west side", 35, 10, 41, 10, 1, 40, 10},
        {"along y from the east side", 46, 10, 41, 10, 1, 41, 10},
        {"diagonal: beside its tile", 60, 10, 60, 15, 2, 60, 14},
    };
    for (const row& r : rows) {
        stand(r.from_x, r.from_y);
        EXPECT_EQ(fenclient_walk_to_wall_object(fen, r.x, r.y, r.direction), 1) << r.what;
        EXPECT_EQ(c.sent(), std::vector<bytes>{walk_message(OP_CLI_WALK_ENTITY, r.goal_x, r.goal_y, {})}) << r.what;
    }
}

TEST_F(walk, objects_are_reached_beside_their_turned_footprint_or_before_their_open_side)
{
    // Ids index this list, so entry 0 only fills the place below the two objects used, and
    // object_count has to agree with its size.
    game_data.objects.assign(3, object_definition{});
    game_data.object_count = 3;
    game_data.objects[1].width = 2;          // a 2 x 1 solid object
    game_data.objects[1].height = 1;
    game_data.objects[1].type = 1;
    game_data.objects[2].width = 1;          // an edge object
    game_data.objects[2].height = 1;
    game_data.objects[2].type = 2;
    struct row {
        const char* what;
        int from_x, from_y, id, x, y, direction;
        tiles open;                     // empty: an open grid but the footprint
        tiles blocked;
        int goal_x, goal_y;
    };
    // Strips one tile wide that lead to the edge object at (31, 40). With a single way in, the
    // walk ends at the first accepted tile it meets, which shows which tiles count for each
    // direction.
    tiles from_north, from_west, from_east, from_south;
    for (int y = 40; y <= 45; ++y)
        from_north.emplace_back(31, y);
    for (int x = 26; x <= 32; ++x)
        from_west.emplace_back(x, 40);
    for (int x = 31; x <= 36; ++x)
        from_east.emplace_back(x, 40);
    for (int y = 35; y <= 40; ++y)
        from_south.emplace_back(31, y);
    // Opens the tile west of the object, which this strip reaches only through (31, 40). Facing 0
    // accepts both, and the walk ends on the object's own tile because it comes first. Facing 2 on
    // the same strip stops a tile earlier, at (31, 41).
    from_north.emplace_back(30, 40);
    const row rows[] = {
        {"2 x 1 facing 2 stands 1 x 2: beside its top", 20, 25, 1, 20, 20, 2, {}, {{20, 20}, {20, 21}}, 20, 22},
        {"2 x 1 facing 2 stands 1 x 2: beside its side", 24, 21, 1, 20, 20, 2, {}, {{20, 20}, {20, 21}}, 21, 21},
        {"2 x 1 facing 0 lies 2 x 1: beside its end", 26, 20, 1, 20, 20, 0, {}, {{20, 20}, {21, 20}}, 22, 20},
        {"edge object facing 0: its own tile, not beside it", 31, 45, 2, 31, 40, 0, from_north, {}, 31, 40},
        {"edge object facing 0: the tile west of it counts", 26, 40, 2, 31, 40, 0, from_west, {}, 30, 40},
        {"edge object facing 4: the tile east of it counts", 36, 40, 2, 31, 40, 4, from_east, {}, 32, 40},
        {"edge object facing 6: the tile south of it counts", 31, 35, 2, 31, 40, 6, from_south, {}, 31, 39},
        {"edge object facing 2: the tile north of it counts", 31, 45, 2, 31, 40, 2, from_north, {}, 31, 41},
    };
    for (const row& r : rows) {
        if (r.open.empty())
            c.open_grid();
        else
            c.only_open(r.open);
        // Laid after the grid, so that opening the grid can't clear the footprint again. Direction
        // 2 swaps width and height, so the 2 x 1 object covers (20, 20) and (20, 21), and a walk
        // from (20, 25) ends at (20, 22).
        for (auto [x, y] : r.blocked)
            fen->world->collision_flags[x][y] = WORLD_BLOCKED;
        stand(r.from_x, r.from_y);
        EXPECT_EQ(fenclient_walk_to_object(fen, r.x, r.y, r.direction, r.id), 1) << r.what;
        EXPECT_EQ(c.sent(), std::vector<bytes>{walk_message(OP_CLI_WALK_ENTITY, r.goal_x, r.goal_y, {})}) << r.what;
    }
    // game_data outlives the test, so the definitions are released here. The loop checks with
    // EXPECT, which carries on after a failure, so a failed row doesn't skip this call; an ASSERT
    // there would.
    game_data_free();
}

} // namespace
