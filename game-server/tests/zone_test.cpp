// Zones and the collision grid: the grid's edges, loc and bound footprints,
// full zone tables, map items and the slot lists of players and NPCs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "npc.h"
#include "player.h"
#include "server.h"
#include "zone.h"

namespace {

// Loc and bound numbers of the fixture's definitions.
enum : uint16_t {
    LOC_ROCK,      // solid 1 x 1, blocks projectiles
    LOC_TABLE,     // solid 2 x 1
    LOC_FENCE,     // edge, blocks projectiles
    LOC_SIGN,      // kind 0, blocks projectiles
    LOC_FLOWERS,   // kind 3, lets everything through
    LOC_COUNT
};
enum : uint16_t { BOUND_WALL, BOUND_DOOR, BOUND_WINDOW, BOUND_COUNT };

class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zone_grid_clear();
        s = std::make_unique<server>();
        s->loc_configs.resize(LOC_COUNT);
        set_loc(LOC_ROCK, 1, 1, 1, 1);
        set_loc(LOC_TABLE, 2, 1, 1, 0);
        set_loc(LOC_FENCE, 1, 1, 2, 1);
        set_loc(LOC_SIGN, 1, 1, 0, 1);
        set_loc(LOC_FLOWERS, 1, 1, 3, 0);
        s->bound_configs.resize(BOUND_COUNT);
        set_bound(BOUND_WALL, 1, 1);
        set_bound(BOUND_DOOR, 1, 0);
        set_bound(BOUND_WINDOW, 0, 1);
    }
    void TearDown() override { zone_grid_clear(); }

    void set_loc(uint16_t id, uint8_t w, uint8_t h, uint8_t kind, uint8_t shots)
    {
        loc_config& c = s->loc_configs[id];
        c.id = id;
        c.width = w;
        c.height = h;
        c.kind = kind;
        c.blocks_projectiles = shots;
    }
    void set_bound(uint16_t id, uint8_t walk, uint8_t shots)
    {
        bound_config& c = s->bound_configs[id];
        c.id = id;
        c.blocks_walking = walk;
        c.blocks_projectiles = shots;
        c.kind = 1;
    }
    uint8_t at(int x, int y) { return zone_collision_get(s.get(), x, y); }

    // Count of grid bytes that are not 0, to prove a write went nowhere.
    size_t marked()
    {
        size_t n = 0;
        const uint8_t* b = &s->collision[0][0][0];
        for (size_t i = 0; i < sizeof(s->collision); i++) {
            n += b[i] != 0;
        }
        return n;
    }

    std::unique_ptr<server> s;
};

constexpr int P1 = PLANE_HEIGHT;      // y of row 0 on plane 1

TEST_F(ZoneTest, TilesInsideAndOutsideTheGrid)
{
    struct row {
        int x, y;
        bool inside;
        int plane, column, plane_row;
    } cases[] = {
        {0, 0, true, 0, 0, 0},
        {549, 749, true, 0, 549, 749},
        {550, 0, false, 0, 0, 0},
        {0, 750, false, 0, 0, 0},
        {0, 943, false, 0, 0, 0},
        {0, P1, true, 1, 0, 0},             // y = 944 is row 0 of plane 1
        {7, P1 + 749, true, 1, 7, 749},
        {0, 3 * P1 + 749, true, 3, 0, 749},
        {0, 4 * P1, false, 0, 0, 0},
        {-1, 0, false, 0, 0, 0},
        {0, -1, false, 0, 0, 0},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(zone_tile_inside(c.x, c.y), c.inside);
        size_t before = marked();
        zone_collision_set(s.get(), c.x, c.y, COLL_BLOCK);
        if (c.inside) {
            EXPECT_EQ(s->collision[c.plane][c.column][c.plane_row], COLL_BLOCK);
            EXPECT_EQ(at(c.x, c.y), COLL_BLOCK);
            zone_collision_clear(s.get(), c.x, c.y, COLL_BLOCK);
            EXPECT_EQ(at(c.x, c.y), 0);
        } else {
            EXPECT_EQ(marked(), before);
            EXPECT_EQ(at(c.x, c.y), COLL_OUTSIDE);
            zone_collision_put(s.get(), c.x, c.y, 0);
            EXPECT_EQ(marked(), before);
        }
    }
}

TEST_F(ZoneTest, ZoneOfATile)
{
    zone* z = zone_get(0, P1);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->plane, 1);
    EXPECT_EQ(z->x, 0);
    EXPECT_EQ(z->y, 0);
    EXPECT_EQ(zone_get(7, P1 + 7), z);           // same zone, made once
    EXPECT_EQ(zone_get_at(0, 0, 1), z);          // zone column and row 0 by coordinates too

    zone* last = zone_get(549, 3 * P1 + 749);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->x, 68);
    EXPECT_EQ(last->y, 93);
    EXPECT_EQ(last->plane, 3);

    EXPECT_EQ(zone_get(550, 0), nullptr);
    EXPECT_EQ(zone_get(0, 750), nullptr);
    EXPECT_EQ(zone_get(0, 943), nullptr);
    EXPECT_EQ(zone_get(0, 4 * P1), nullptr);
    EXPECT_EQ(zone_get(-1, 0), nullptr);
    EXPECT_EQ(zone_get_at(-1, 0, 0), nullptr);
    EXPECT_EQ(zone_get_at(69, 0, 0), nullptr);
    EXPECT_EQ(zone_get_at(0, 94, 0), nullptr);
    EXPECT_EQ(zone_get_at(0, 0, 4), nullptr);
}

TEST_F(ZoneTest, SolidLocFootprintTurnsWithDirection)
{
    ASSERT_NE(zone_set_loc(s.get(), {LOC_TABLE, LOC_TABLE, 100, 200, 0}), nullptr);
    EXPECT_EQ(at(100, 200), COLL_BLOCK);
    EXPECT_EQ(at(101, 200), COLL_BLOCK);
    EXPECT_EQ(at(100, 201), 0);

    // a quarter turn lays the 2 x 1 table along y
    ASSERT_NE(zone_set_loc(s.get(), {LOC_TABLE, LOC_TABLE, 110, 200, 2}), nullptr);
    EXPECT_EQ(at(110, 200), COLL_BLOCK);
    EXPECT_EQ(at(110, 201), COLL_BLOCK);
    EXPECT_EQ(at(111, 200), 0);

    ASSERT_NE(zone_set_loc(s.get(), {LOC_ROCK, LOC_ROCK, 120, 200, 0}), nullptr);
    EXPECT_EQ(at(120, 200), COLL_BLOCK | COLL_SHOT_BLOCK);

    // a footprint running off the grid's last row and column is cut there
    size_t before = marked();
    ASSERT_NE(zone_set_loc(s.get(), {LOC_TABLE, LOC_TABLE, 549, 749, 0}), nullptr);
    EXPECT_EQ(at(549, 749), COLL_BLOCK);
    EXPECT_EQ(marked(), before + 1);
    ASSERT_NE(zone_set_loc(s.get(), {LOC_TABLE, LOC_TABLE, 548, 749, 2}), nullptr);
    EXPECT_EQ(marked(), before + 2);
}

TEST_F(ZoneTest, ReplacingALocMovesItsCollision)
{
    zone_collision_set(s.get(), 101, 200, COLL_FLOOR_KIND);
    zone_loc* first = zone_set_loc(s.get(), {LOC_TABLE, LOC_TABLE, 100, 200, 0});
    ASSERT_NE(first, nullptr);

    // the same tile takes the new loc in the old entry; a solid loc's tiles
    // are cleared whole before the new footprint is set
    zone_loc* again = zone_set_loc(s.get(), {LOC_SIGN, LOC_SIGN, 100, 200, 0});
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->id, LOC_SIGN);
    EXPECT_EQ(again->map_id, LOC_TABLE);
    EXPECT_EQ(at(100, 200), COLL_SHOT_BLOCK);
    EXPECT_EQ(at(101, 200), 0);
    EXPECT_EQ(zone_get(100, 200)->loc_count, 1);

    // deleting forgets the entry and leaves the bits
    zone_del_loc(100, 200);
    EXPECT_EQ(zone_find_loc(100, 200), nullptr);
    EXPECT_EQ(at(100, 200), COLL_SHOT_BLOCK);
}

TEST_F(ZoneTest, EdgeLocsByDirection)
{
    struct row {
        uint8_t dir;
        int wall_dx, wall_dy;
        uint8_t bit;
    } cases[] = {
        {0, -1, 0, COLL_WALL_X},
        {2, 0, 0, COLL_WALL_Y},
        {4, 0, 0, COLL_WALL_X},
        {6, 0, -1, COLL_WALL_Y},
        {1, 0, 0, 0},
        {3, 0, 0, 0},
    };
    int x = 20;
    for (const row& c : cases) {
        SCOPED_TRACE(testing::Message() << "dir " << int(c.dir));
        x += 8;
        const int y = 300;
        ASSERT_NE(zone_set_loc(s.get(), {LOC_FENCE, LOC_FENCE, uint16_t(x), y, c.dir}), nullptr);
        uint8_t on_tile = COLL_SHOT_BLOCK;
        if (c.bit != 0 && c.wall_dx == 0 && c.wall_dy == 0) {
            on_tile |= c.bit;
        } else if (c.bit != 0) {
            EXPECT_EQ(at(x + c.wall_dx, y + c.wall_dy), c.bit);
        }
        EXPECT_EQ(at(x, y), on_tile);
        // replacing with a loc that blocks nothing removes exactly those bits
        zone_collision_set(s.get(), x, y, COLL_FLOOR_KIND);
        ASSERT_NE(zone_set_loc(s.get(), {LOC_FLOWERS, LOC_FENCE, uint16_t(x), y, c.dir}), nullptr);
        EXPECT_EQ(at(x, y), COLL_FLOOR_KIND);
        EXPECT_EQ(at(x + c.wall_dx, y + c.wall_dy) & ~COLL_FLOOR_KIND, 0);
    }
}

TEST_F(ZoneTest, EdgesAtTheGridsFirstColumnAndRowAreDropped)
{
    size_t before = marked();
    ASSERT_NE(zone_set_bound(s.get(), {BOUND_WALL, 0, 10, 1}), nullptr);   // toward x - 1
    ASSERT_NE(zone_set_bound(s.get(), {BOUND_WALL, 10, 0, 0}), nullptr);   // toward y - 1
    // row 0 of plane 1: the row below is not row 943 of plane 0
    ASSERT_NE(zone_set_bound(s.get(), {BOUND_WALL, 10, P1, 0}), nullptr);
    set_loc(LOC_FLOWERS, 1, 1, 2, 0);     // an edge that blocks only walking
    ASSERT_NE(zone_set_loc(s.get(), {LOC_FLOWERS, 0, 5, P1, 6}), nullptr);
    ASSERT_NE(zone_set_loc(s.get(), {LOC_FLOWERS, 0, 0, 2 * P1, 0}), nullptr);
    EXPECT_EQ(marked(), before);
}

TEST_F(ZoneTest, BoundsByDirection)
{
    ASSERT_NE(zone_set_bound(s.get(), {BOUND_WALL, 50, 60, 0}), nullptr);
    EXPECT_EQ(at(50, 59), COLL_WALL_Y | COLL_SHOT_WALL_Y);
    ASSERT_NE(zone_set_bound(s.get(), {BOUND_DOOR, 50, 60, 1}), nullptr);
    EXPECT_EQ(at(49, 60), COLL_WALL_X);
    ASSERT_NE(zone_set_bound(s.get(), {BOUND_WINDOW, 52, 60, 2}), nullptr);
    EXPECT_EQ(at(52, 60), COLL_SHOT_BLOCK);
    ASSERT_NE(zone_set_bound(s.get(), {BOUND_WALL, 53, 60, 3}), nullptr);
    EXPECT_EQ(at(53, 60), COLL_BLOCK | COLL_SHOT_BLOCK);
    EXPECT_EQ(at(50, 60), 0);

    // two bounds of one tile, told apart by direction
    EXPECT_EQ(zone_find_bound(50, 60, 0)->id, BOUND_WALL);
    EXPECT_EQ(zone_find_bound(50, 60, 1)->id, BOUND_DOOR);
    EXPECT_EQ(zone_find_bound(50, 60, 2), nullptr);

    // opening the door: same entry, bits rewritten
    zone_bound* door = zone_find_bound(50, 60, 1);
    EXPECT_EQ(zone_set_bound(s.get(), {BOUND_WINDOW, 50, 60, 1}), door);
    EXPECT_EQ(at(49, 60), COLL_SHOT_WALL_X);

    // a diagonal's replacement clears its whole tile first
    zone_collision_set(s.get(), 53, 60, COLL_FLOOR_KIND | COLL_WALL_X | COLL_WALL_Y);
    ASSERT_NE(zone_set_bound(s.get(), {BOUND_DOOR, 53, 60, 3}), nullptr);
    EXPECT_EQ(at(53, 60), COLL_BLOCK);
    EXPECT_EQ(zone_get(53, 60)->bound_count, 4);
}

TEST_F(ZoneTest, FullZoneTablesRefuseNewEntries)
{
    // One loc per tile keeps a zone's 64 tiles within its 64 entries; a table
    // filled some other way must still refuse a 65th without writing bits.
    zone* z = zone_get(16, 24);
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < ZONE_MAX_LOCS - 1; i++) {
        ASSERT_NE(zone_set_loc(s.get(), {LOC_FLOWERS, LOC_FLOWERS, uint16_t(16 + i % 8),
                                         uint16_t(24 + i / 8), 0}),
                  nullptr);
    }
    z->locs[z->loc_count++] = {LOC_FLOWERS, LOC_FLOWERS, 0, 0, 0};   // not on one of its tiles
    size_t before = marked();
    testing::internal::CaptureStdout();
    EXPECT_EQ(zone_set_loc(s.get(), {LOC_ROCK, LOC_ROCK, 23, 31, 0}), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("warning:"), std::string::npos);
    EXPECT_EQ(z->loc_count, ZONE_MAX_LOCS);
    EXPECT_EQ(marked(), before);
    EXPECT_EQ(zone_find_loc(23, 31), nullptr);
    // a loc already there can still be replaced
    ASSERT_NE(zone_set_loc(s.get(), {LOC_ROCK, LOC_FLOWERS, 16, 24, 0}), nullptr);
    EXPECT_EQ(at(16, 24), COLL_BLOCK | COLL_SHOT_BLOCK);

    for (int i = 0; i < ZONE_MAX_BOUNDS; i++) {
        ASSERT_NE(zone_set_bound(s.get(), {BOUND_WALL, uint16_t(17 + i % 4), uint16_t(25 + i / 4), 0}),
                  nullptr);
    }
    before = marked();
    testing::internal::CaptureStdout();
    EXPECT_EQ(zone_set_bound(s.get(), {BOUND_WALL, 22, 30, 3}), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("warning:"), std::string::npos);
    EXPECT_EQ(marked(), before);
    EXPECT_EQ(zone_find_bound(22, 30, 3), nullptr);
    EXPECT_EQ(z->bound_count, ZONE_MAX_BOUNDS);
    EXPECT_NE(zone_set_bound(s.get(), {BOUND_DOOR, 17, 25, 0}), nullptr);
    EXPECT_EQ(at(17, 24), COLL_WALL_Y);
}

TEST_F(ZoneTest, UnknownDefinitionsAreRefused)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(zone_set_loc(s.get(), {LOC_COUNT, LOC_COUNT, 10, 10, 0}), nullptr);
    EXPECT_EQ(zone_set_bound(s.get(), {BOUND_COUNT, 10, 10, 0}), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("warning:"), std::string::npos);
    EXPECT_EQ(zone_find_loc(10, 10), nullptr);
    EXPECT_EQ(marked(), 0u);
    // and outside tiles have no zone to hold anything
    EXPECT_EQ(zone_set_loc(s.get(), {LOC_ROCK, LOC_ROCK, 10, 800, 0}), nullptr);
    EXPECT_EQ(zone_set_bound(s.get(), {BOUND_WALL, 600, 10, 0}), nullptr);
}

TEST_F(ZoneTest, MapItemsGoToTheirZone)
{
    ground_item item;
    item.item = 10;
    item.x = 33;
    item.y = P1 + 2;
    item.amount = 5;
    item.respawns = 1;
    for (int i = 0; i < 65; i++) {
        item.uid = uint64_t(i);
        ASSERT_EQ(zone_add_item(item), 0);
        size_t cap = zone_get(33, P1 + 2)->items.capacity();
        EXPECT_EQ(cap, i < 4 ? 4u : i < 64 ? 64u : 128u);
    }
    const zone* z = zone_get(33, P1 + 2);
    EXPECT_EQ(z->plane, 1);
    ASSERT_EQ(z->items.size(), 65u);
    EXPECT_EQ(z->items[64].uid, 64u);
    EXPECT_EQ(z->items[0].amount, 5);

    item.y = 800;
    EXPECT_EQ(zone_add_item(item), -1);
    item.y = 10;
    item.x = 550;
    EXPECT_EQ(zone_add_item(item), -1);
}

TEST_F(ZoneTest, SlotListsReuseHolesAndForgetStaleSlots)
{
    zone* z = zone_get(200, 300);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zone_add_player(z, 5), 0);
    EXPECT_EQ(z->players.size(), 8u);
    EXPECT_EQ(z->players[1], ZONE_SLOT_FREE);
    for (uint16_t id = 6; id < 13; id++) {
        ASSERT_EQ(zone_add_player(z, id), 0);
    }
    ASSERT_EQ(zone_add_player(z, 13), 0);
    EXPECT_EQ(z->players.size(), 16u);
    EXPECT_EQ(z->players[8], 13);
    zone_remove_player(z, 7);
    ASSERT_EQ(zone_add_player(z, 40), 0);
    EXPECT_EQ(z->players[2], 40);
    EXPECT_EQ(zone_player_room(200 / 8, 300 / 8, 0), 16) << "the list's length, read without the zone";
    EXPECT_EQ(zone_player_room(200 / 8 + 1, 300 / 8, 0), 0);

    ASSERT_EQ(zone_add_npc(z, 1), 0);
    ASSERT_EQ(zone_add_npc(z, 2), 0);
    EXPECT_EQ(z->npcs.size(), 2u);
    ASSERT_EQ(zone_add_npc(z, 3), 0);
    EXPECT_EQ(z->npcs.size(), 4u);
    EXPECT_EQ(z->npcs[3], ZONE_SLOT_FREE);
    zone_remove_npc(z, 2);
    EXPECT_EQ(z->npcs[1], ZONE_SLOT_FREE);
    zone_remove_npc(z, 99);     // not listed: nothing happens
    EXPECT_EQ(z->npcs[0], 1);
}

TEST_F(ZoneTest, OccupancyReadsLiveSlotsOnly)
{
    zone* z = zone_get(200, 300);
    auto alice = std::make_unique<player>();
    alice->mob.x = 201;
    alice->mob.y = 302;
    alice->username = 12345;
    auto pending = std::make_unique<player>();     // still logging in
    pending->mob.x = 203;
    pending->mob.y = 303;
    s->players[4] = alice.get();
    s->players[9] = pending.get();
    zone_add_player(z, 4);
    zone_add_player(z, 9);
    zone_add_player(z, 11);                        // stale: slot 11 is empty

    player* found[8] = {};
    EXPECT_EQ(zone_get_players(z, s.get(), found, 8), 1);
    EXPECT_EQ(found[0], alice.get());
    EXPECT_EQ(z->players[2], ZONE_SLOT_FREE);      // the stale entry was freed
    EXPECT_TRUE(zone_player_at(s.get(), 201, 302));
    EXPECT_TRUE(zone_player_at(s.get(), 203, 303));
    EXPECT_FALSE(zone_player_at(s.get(), 202, 302));
    EXPECT_EQ(zone_get_players(z, s.get(), found, 0), 0);

    npc_config guard_config;
    guard_config.aggression = 2;
    npc_config hen_config;
    hen_config.aggression = 1;
    npc guard;
    guard.config = &guard_config;
    guard.mob.x = 204;
    guard.mob.y = 300;
    npc hen;
    hen.config = &hen_config;
    hen.mob.x = 205;
    hen.mob.y = 300;
    hen.busy = 1;
    npc ghost;                                     // waiting to respawn
    ghost.config = &guard_config;
    ghost.mob.x = 206;
    ghost.mob.y = 300;
    ghost.respawn_timer = 20;
    s->npcs[0] = &guard;
    s->npcs[1] = &hen;
    s->npcs[2] = &ghost;
    zone_add_npc(z, 0);
    zone_add_npc(z, 1);
    zone_add_npc(z, 2);
    zone_add_npc(z, 1500);                         // stale

    npc* near[8] = {};
    EXPECT_EQ(zone_get_npcs(z, s.get(), near, 8, false), 3);
    EXPECT_EQ(zone_get_npcs(z, s.get(), near, 8, true), 2);
    EXPECT_EQ(near[0], &guard);
    EXPECT_EQ(near[1], &ghost);
    guard.mob.in_combat = 1;
    EXPECT_EQ(zone_get_npcs(z, s.get(), near, 8, true), 1);
    EXPECT_EQ(z->npcs[3], ZONE_SLOT_FREE);

    EXPECT_TRUE(zone_npc_at(s.get(), 204, 300, true));
    EXPECT_TRUE(zone_npc_at(s.get(), 205, 300, false));
    EXPECT_FALSE(zone_npc_at(s.get(), 205, 300, true));    // a hen does not block
    EXPECT_FALSE(zone_npc_at(s.get(), 206, 300, false));   // respawning
    EXPECT_FALSE(zone_npc_at(s.get(), 200, 900, false));   // outside
    // what stops a walking NPC, in one walk
    EXPECT_TRUE(zone_occupied(s.get(), 204, 300));
    EXPECT_TRUE(zone_occupied(s.get(), 205, 300));
    EXPECT_FALSE(zone_occupied(s.get(), 206, 300));
    EXPECT_TRUE(zone_occupied(s.get(), 201, 302));          // a player
    EXPECT_FALSE(zone_occupied(s.get(), 202, 302));
    EXPECT_FALSE(zone_occupied(s.get(), 200, 900));
    zone_add_npc(z, 1600);                         // stale, after the hen
    EXPECT_TRUE(zone_occupied(s.get(), 205, 300));
    EXPECT_EQ(z->npcs[3], ZONE_SLOT_FREE) << "freed, as the walk for a blocking NPC frees it";
}

// The send phase finds the zones with NPC lists from this list instead of
// walking the grid: a zone is listed once, from its first NPC on, while it
// has entries (even all free), until the grid is cleared.
TEST_F(ZoneTest, ZonesWithNpcListsAreListedOnceUntilTheGridIsCleared)
{
    ASSERT_NE(zone_npc_zones(), nullptr);
    EXPECT_TRUE(zone_npc_zones()->empty());
    zone* a = zone_get(200, 300);
    zone* b = zone_get(16, 944 + 8);
    zone_add_player(zone_get(300, 300), 1);        // players do not count
    ASSERT_EQ(zone_add_npc(a, 1), 0);
    ASSERT_EQ(zone_add_npc(b, 2), 0);
    ASSERT_EQ(zone_add_npc(a, 3), 0);
    ASSERT_EQ(zone_add_npc(a, 4), 0);              // the list grows
    zone_remove_npc(b, 2);
    ASSERT_EQ(zone_add_npc(b, 5), 0);
    EXPECT_EQ(*zone_npc_zones(), (std::vector<zone*>{a, b}));
    zone_grid_clear();
    EXPECT_TRUE(zone_npc_zones()->empty());
    ASSERT_EQ(zone_add_npc(zone_get(200, 300), 1), 0);
    EXPECT_EQ(*zone_npc_zones(), (std::vector<zone*>{zone_get(200, 300)}));
}

} // namespace
