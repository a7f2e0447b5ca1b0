// Sight and reach: distance and range tests, the wilderness level, zone
// ranges across planes, the gathering order and sight range, who sees a ground
// item, reach of items, bounds and locs, finding NPCs by name, the known lists
// and the ground item lookups.
#include <gtest/gtest.h>

#include <vector>

#include "mob.h"
#include "npc.h"
#include "player.h"
#include "server.h"
#include "view.h"
#include "world_fixture.h"
#include "zone.h"

namespace {

// Places mobs, items, locs and bounds at chosen tiles, mostly around (100, 100), and checks which
// of them each query returns and in what order. The ViewMath tests work on bare coordinates, while
// those on this fixture act on the world in g_server: its zones, its ground_items list, its tick
// and its settings. Zones are 8 tiles a side and a plane is 944 rows of y, which explains most of
// the coordinates used. Ground items live in two places, a zone's own list and the world list, and
// the last tests check how lookups combine them.
class ViewTest : public world_fixture {};

TEST(ViewMath, DistanceAndRange)
{
    mob m;
    m.x = 100;
    m.y = 100;
    EXPECT_EQ(mob_distance(&m, 103, 104), 5);
    EXPECT_EQ(mob_distance(&m, 101, 101), 1) << "1.41 truncated";
    EXPECT_EQ(mob_distance(&m, 0, 100), 100);
    EXPECT_EQ(mob_distance(&m, 100, 100), 0);

    // Each axis is compared by itself: 15 along both passes for range 16, though the straight
    // distance is about 21. As the test is strict, range 0 refuses even the mob's own tile.
    EXPECT_TRUE(mob_within_range(&m, 115, 85, 16));
    EXPECT_FALSE(mob_within_range(&m, 116, 100, 16)) << "strict";
    EXPECT_FALSE(mob_within_range(&m, 100, 84, 16));
    EXPECT_FALSE(mob_within_range(&m, 100, 100, 0));
}

// The rows fit v = 427 - y, with level v when v is 0 or less and 1 + v / 6 above that: y 422 gives
// v 5 and level 1, y 421 gives v 6 and level 2, y 0 gives 72. The plane is taken off first, so 944
// + 426 counts as 426. At x 336 the level is -50, while x 335 still follows y.
TEST(ViewMath, WildernessLevel)
{
    struct row {
        int x, y, level;
    } rows[] = {
        {100, 427, 0},        {100, 426, 1},   {100, 422, 1}, {100, 421, 2}, {100, 0, 72},
        {100, 944 + 426, 1},  {100, 944, 72},  {100, 500, -73}, {336, 0, -50}, {335, 0, 72},
    };
    for (const row& r : rows) {
        mob m;
        m.x = static_cast<uint16_t>(r.x);
        m.y = static_cast<uint16_t>(r.y);
        EXPECT_EQ(mob_wilderness_level(&m), r.level) << r.x << "," << r.y;
    }
}

TEST(ViewMath, WithinZones)
{
    // The range counts zones, not tiles: 116 is in zone 14 and 84 in zone 10, both two away from
    // zone 12.
    EXPECT_TRUE(within_zones(100, 100, 116, 84, 2));
    EXPECT_TRUE(within_zones(103, 103, 119, 119, 2)) << "zone 12 to zone 14";
    EXPECT_FALSE(within_zones(103, 103, 120, 103, 2)) << "zone 12 to zone 15";
    EXPECT_FALSE(within_zones(100, 100, 100, 944 + 100, 2)) << "another plane";
    // Row 0 of plane 1 is y 944: it has a zone like any other row.
    EXPECT_TRUE(within_zones(100, 944, 100, 944 + 15, 1));
    EXPECT_FALSE(within_zones(100, 943, 100, 944, 5)) << "943 is no tile of the world";
    // Distance can't explain these two: x 550 is in zone 68, 56 from zone 12 and within the range
    // of 100, and y 750 and 749 are neighbouring rows. The coordinates themselves are refused.
    EXPECT_FALSE(within_zones(100, 100, 550, 100, 100));
    EXPECT_FALSE(within_zones(100, 750, 100, 749, 1));
}

TEST_F(ViewTest, NearbyPlayersOwnZoneFirstThenInSight)
{
    player* p = add_player(0, 100, 100);    // zone (12, 12)
    add_player(1, 85, 100);                 // zone 10: 15 tiles away, seen
    add_player(2, 84, 100);                 // zone 10: 16 tiles away, not seen
    add_player(3, 103, 103);                // own zone
    add_player(4, 100, 115);                // zone (12, 14)
    add_player(5, 100, 944 + 100);          // another plane
    player* pending = add_player(6, 101, 101);
    pending->username = USERNAME_NONE;      // not logged in yet

    player* out[16];
    int n = mob_nearby_players(&p->mob, out, 16);
    std::vector<int> ids;
    for (int i = 0; i < n; i++) {
        ids.push_back(out[i]->mob.id);
    }
    // The asking player is in its own result. Ids 0 and 3 share its zone and so come before 1 and
    // 4, even though 1 was added before 3.
    EXPECT_EQ(ids, (std::vector<int>{0, 3, 1, 4}));
    // Four players qualify, but the count stops at the room the caller gives.
    EXPECT_EQ(mob_nearby_players(&p->mob, out, 2), 2);
}

TEST_F(ViewTest, NearbyNpcsSightRespawnAndFreeOnly)
{
    player* p = add_player(0, 100, 100);
    add_npc(0, 115, 115);                   // 15 on both axes: seen
    add_npc(1, 116, 100);                   // 16: not seen
    npc* dead = add_npc(2, 101, 100);
    dead->respawn_timer = 3;
    npc* talking = add_npc(3, 102, 100);
    talking->busy = 1;
    npc* fighting = add_npc(4, 99, 100);
    fighting->mob.in_combat = 1;

    npc* out[16];
    int n = mob_nearby_npcs(&p->mob, out, 16, false);
    std::vector<int> ids;
    for (int i = 0; i < n; i++) {
        ids.push_back(out[i]->mob.id);
    }
    // NPCs 3 and 4 stand in the player's zone, which covers x 96 to 103, so they precede 0 in zone
    // 14. NPC 2 is near enough but is left out while its respawn timer runs.
    EXPECT_EQ(ids, (std::vector<int>{3, 4, 0}));
    // With the last argument true, NPCs that are busy or in combat are skipped too, which leaves
    // only 0.
    EXPECT_EQ(mob_nearby_npcs(&p->mob, out, 16, true), 1);
    EXPECT_EQ(out[0]->mob.id, 0);
}

TEST_F(ViewTest, NearbyLocsAndBoundsHaveNoDistanceTest)
{
    player* p = add_player(0, 100, 100);
    ASSERT_NE(zone_set_loc(&g_server, {LOC_TREE, LOC_TREE, 119, 119, 0}), nullptr); // zone 14, 23 tiles
    ASSERT_NE(zone_set_loc(&g_server, {LOC_TREE, LOC_TREE, 101, 101, 0}), nullptr);
    ASSERT_NE(zone_set_loc(&g_server, {LOC_TREE, LOC_TREE, 120, 100, 0}), nullptr); // zone 15: out
    // Zone 10 is two zones away, so the wall counts although it is 20 tiles off along each axis; a
    // player at that distance would not be seen.
    ASSERT_NE(zone_set_bound(&g_server, {BOUND_WALL, 80, 80, 0}), nullptr);
    zone_loc locs[8];
    int n = mob_nearby_locs(&p->mob, locs, 8);
    // An ASSERT, because both entries are read below.
    ASSERT_EQ(n, 2);
    EXPECT_EQ(locs[0].x, 101) << "own zone first";
    EXPECT_EQ(locs[1].x, 119);
    zone_bound bounds[8];
    EXPECT_EQ(mob_nearby_bounds(&p->mob, bounds, 8), 1);
}

TEST_F(ViewTest, WhoSeesAGroundItem)
{
    player* owner = add_player(0, 100, 100);
    player* other = add_player(1, 101, 100);
    // Only item 7 is untradable; the rows with item 1 show that the untradables setting leaves
    // other items alone.
    g_server.item_configs[7].untradable = 1;
    struct row {
        const char* what;
        uint16_t item;
        bool owned;
        uint64_t age;
        uint64_t respawn_in;
        uint8_t untradables;
        bool owner_sees;
        bool other_sees;
    } rows[] = {
        {"fresh drop", 1, true, 0, 0, 0, true, false},
        {"100 ticks old", 1, true, 100, 0, 0, true, false},
        {"101 ticks old", 1, true, 101, 0, 0, true, true},
        {"nobody's", 1, false, 0, 0, 0, true, true},
        {"taken map item", 1, false, 500, 10, 0, false, false},
        {"untradable, setting off", 7, true, 200, 0, 0, true, true},
        {"untradable, setting on", 7, true, 200, 0, 1, true, false},
        {"tradable, setting on", 1, true, 200, 0, 1, true, true},
    };
    // Other players see an owned drop once it is more than 100 ticks old, so age 100 still hides
    // it and 101 doesn't. An untradable one stays hidden from them at any age tested while the
    // setting is on. A map item waiting to respawn is hidden from both players.
    for (const row& r : rows) {
        ground_item it;
        it.item = r.item;
        it.owner = r.owned ? owner->username : GROUND_ITEM_NO_OWNER;
        it.created = g_server.tick - r.age;
        // 0 marks an item that is present now; a later tick hides it until then.
        it.respawn_at = r.respawn_in ? g_server.tick + r.respawn_in : 0;
        g_server.untradables = r.untradables;
        EXPECT_EQ(player_can_see_item(owner, &it), r.owner_sees) << r.what;
        EXPECT_EQ(player_can_see_item(other, &it), r.other_sees) << r.what;
    }
}

TEST_F(ViewTest, Reach)
{
    mob m;
    m.server = &g_server;
    m.x = 100;
    m.y = 100;
    ground_item floor_item;
    floor_item.x = 101;
    floor_item.y = 100;
    EXPECT_FALSE(mob_reaches_item(&m, &floor_item));
    // Copied before floor_item moves, so the table item stays one tile away. That is within reach
    // on a surface but not on the floor.
    ground_item table_item = floor_item;
    table_item.on_surface = 1;
    EXPECT_TRUE(mob_reaches_item(&m, &table_item));
    floor_item.x = 100;
    EXPECT_TRUE(mob_reaches_item(&m, &floor_item));

    struct bound_row {
        int bx, by;
        uint8_t dir;
        bool reached;
    } bounds[] = {
        {100, 100, 5, true},  {100, 101, 0, true}, {100, 99, 0, false}, {101, 100, 1, true},
        {99, 100, 1, false},  {101, 101, 2, true}, {101, 101, 3, true}, {102, 100, 2, false},
        {100, 101, 4, false},
    };
    // Dir 0 is reached from the row one below its y but not from the row one above, and dir 1
    // likewise along x. Dirs 2 and 3 are reached from the diagonal neighbour, but dir 2 not from
    // two tiles away. Dir 4 fails from the next tile, while dir 5 passes on the mob's own tile.
    for (const bound_row& r : bounds) {
        zone_bound b{0, static_cast<uint16_t>(r.bx), static_cast<uint16_t>(r.by), r.dir};
        EXPECT_EQ(mob_reaches_bound(&m, &b), r.reached) << r.bx << "," << r.by << " dir " << int(r.dir);
    }

    // The table is 2 wide, 1 high; turned it covers 1 along x and 2 along y.
    struct loc_row {
        int lx, ly;
        uint8_t dir;
        bool reached;
    } locs[] = {
        {101, 101, 0, true}, {98, 100, 0, true}, {97, 100, 0, false}, {100, 98, 0, false},
        {100, 98, 2, true},  {98, 100, 2, false}, {101, 99, 0, true},
    };
    // A loc is reached when its nearest covered tile touches the mob's, corners included. At (98,
    // 100) dir 0 covers x 98 and 99, next to x 100; dir 2 covers only x 98 there and leaves a gap.
    for (const loc_row& r : locs) {
        zone_loc l{LOC_TABLE, LOC_TABLE, static_cast<uint16_t>(r.lx), static_cast<uint16_t>(r.ly), r.dir};
        EXPECT_EQ(mob_reaches_loc(&m, &l), r.reached) << r.lx << "," << r.ly << " dir " << int(r.dir);
    }
    // It lies on the mob's own tile, so the refusal comes from the id 9999 and not from distance.
    zone_loc unknown{9999, 0, 100, 100, 0};
    EXPECT_FALSE(mob_reaches_loc(&m, &unknown));
}

TEST_F(ViewTest, FindNpcByName)
{
    player* p = add_player(0, 100, 100);
    add_npc(0, 108, 100, NPC_COW);                // 8 away: too far
    npc* near_cow = add_npc(1, 100, 104, NPC_COW);
    npc* busy = add_npc(2, 101, 100, NPC_COW);
    busy->busy = 1;
    // The busy cow at (101, 100) is nearer but is passed over. Letter case doesn't matter: "COW"
    // and "cow" find the same NPC.
    EXPECT_EQ(mob_find_npc_by_name(&p->mob, "COW", false), near_cow);
    EXPECT_EQ(mob_find_npc_by_name(&p->mob, "horse", false), nullptr);
    // Tile (100, 102) lies halfway between the player and the cow at (100, 104). The wall matters
    // only when the last argument is true.
    zone_collision_set(&g_server, 100, 102, COLL_SHOT_WALL_Y);
    EXPECT_EQ(mob_find_npc_by_name(&p->mob, "cow", true), nullptr) << "a wall cuts the line";
    EXPECT_EQ(mob_find_npc_by_name(&p->mob, "cow", false), near_cow);
}

TEST_F(ViewTest, KnownLists)
{
    player* p = add_player(0, 100, 100);
    for (int i = 0; i < 130; i++) {
        ASSERT_EQ(known_locs_add(p, {LOC_TREE, LOC_TREE, static_cast<uint16_t>(i), 5, 0}), 0);
    }
    EXPECT_GE(p->known_locs.capacity(), 256u) << "128 at first, then doubled";
    EXPECT_TRUE(known_locs_has(p, 7, 5));
    // Takes an index, not a coordinate; the two agree here because entry i was added with x = i.
    known_locs_remove(p, 7);
    EXPECT_FALSE(known_locs_has(p, 7, 5));
    EXPECT_EQ(p->known_locs[7].x, 8) << "the rest keeps its order";
    EXPECT_EQ(p->known_locs.size(), 129u);
    known_locs_remove(p, 500); // out of range: nothing
    EXPECT_EQ(p->known_locs.size(), 129u);

    ASSERT_EQ(known_bounds_add(p, {BOUND_WALL, 3, 4, 1}), 0);
    EXPECT_TRUE(known_bounds_has(p, 3, 4, 1));
    EXPECT_FALSE(known_bounds_has(p, 3, 4, 0)) << "bounds are known by direction too";

    ground_item it;
    it.uid = 77;
    p->known_items.push_back(it);
    EXPECT_TRUE(known_items_has(p, 77));
    EXPECT_FALSE(known_items_has(p, 78));
}

TEST_F(ViewTest, FindGroundItems)
{
    player* p = add_player(0, 100, 100);
    player* other = add_player(1, 100, 101);
    ground_item map_item;
    map_item.item = 3;
    map_item.x = 100;
    map_item.y = 100;
    map_item.uid = 1;
    ASSERT_EQ(zone_add_item(map_item), 0);
    // Same item id and tile as the map item, so lookups by item id must choose between the zone's
    // entry and this one.
    ground_item dropped = map_item;
    dropped.uid = 2;
    dropped.owner = other->username;
    dropped.created = g_server.tick;
    g_server.ground_items.push_back(dropped);
    ground_item mine = dropped;
    mine.uid = 3;
    mine.item = 4;
    mine.owner = p->username;
    g_server.ground_items.push_back(mine);

    ground_item* found = zone_find_item(p, 100, 100, 3);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->uid, 1u) << "the zone's item first";
    EXPECT_EQ(zone_find_item(p, 100, 101, 3), nullptr) << "wrong tile";
    EXPECT_EQ(zone_find_item_by_uid(p, 2, 100, 100), nullptr) << "someone else's fresh drop";
    EXPECT_EQ(zone_find_item_by_uid(other, 2, 100, 100), &g_server.ground_items[0]);
    EXPECT_EQ(zone_find_item(p, 100, 100, 4), &g_server.ground_items[1]) << "the world list's own entry";

    // A taken map item hides until it returns; then the world list is searched.
    zone_get(100, 100)->items[0].respawn_at = g_server.tick + 5;
    // The drop belongs to the asking player, so it is visible although it is fresh.
    EXPECT_EQ(zone_find_item(other, 100, 100, 3), &g_server.ground_items[0]);

    ground_item out[8];
    // The map item is still waiting to respawn and the other drop is fresh, which leaves one item
    // for each player.
    EXPECT_EQ(player_nearby_items(p, out, 8), 1) << "only its own drop";
    EXPECT_EQ(player_nearby_items(other, out, 8), 1);
    // Takes the tick past the map item's return 5 ticks on and makes both drops older than 100
    // ticks, so one player now sees all three.
    g_server.tick += 200;
    EXPECT_EQ(player_nearby_items(p, out, 8), 3);
    EXPECT_EQ(out[0].uid, 1u) << "map items before the world list";
}

// The send phase's zone index of the world list gives every look the same
// items in the same order as the scan of the whole list: near and far zones,
// another plane, a tile off the grid, several items on one tile, items of
// others and fresh drops, each cut short by the caller's room; more items in
// reach than the index's look takes; and a list that grew after the take.
TEST_F(ViewTest, WorldItemIndexLooksLikeTheScan)
{
    player* viewers[] = {add_player(0, 100, 100), add_player(1, 131, 69), add_player(2, 3, 3),
                         add_player(3, 100, 944 + 100)};
    ground_item map_item;
    map_item.item = 9;
    map_item.x = 101;
    map_item.y = 100;
    map_item.uid = 1;
    ASSERT_EQ(zone_add_item(map_item), 0);
    // Starts above the map item's uid 1 and grows with each drop, so uid - 1 is always the latest
    // drop.
    uint64_t uid = 10;
    auto drop = [&](int x, int y, int owner, uint64_t created) {
        ground_item gi;
        gi.uid = uid++;
        gi.item = static_cast<uint16_t>(gi.uid % 50);
        gi.x = static_cast<uint16_t>(x);
        gi.y = static_cast<uint16_t>(y);
        gi.owner = owner < 0 ? GROUND_ITEM_NO_OWNER : viewers[owner]->username;
        gi.created = created;
        gi.lifetime = 1000;
        g_server.ground_items.push_back(gi);
    };
    // Set before the drops, whose ages follow from it: created at 250 or 290 is still fresh,
    // created at 10 is 290 ticks old and open to everyone.
    g_server.tick = 300;
    int k = 0;
    for (int dx = -40; dx <= 40; dx += 5) {
        for (int dy = -40; dy <= 40; dy += 7) {
            // Owners run through nobody and the four viewers in steps of 5, ages in steps of 3, so
            // any 15 drops in a row hold every pairing of owner and age.
            drop(100 + dx, 100 + dy, k % 5 - 1, k % 3 == 0 ? 250 : 10);
            k++;
        }
    }
    drop(100, 100, -1, 10);
    drop(100, 100, 0, 290);
    drop(100, 100, 1, 290);
    drop(100, 944 + 100, -1, 10);
    drop(WORLD_WIDTH + 3, 100, -1, 10);
    drop(0, 0, -1, 10);

    // Gathers all that a viewer can learn: the nearby uids in order, the until value, and a lookup
    // of each world item by uid. A failed lookup is noted as 0, which no item here has as its uid.
    auto looks = [&](const player* p, int max) {
        std::vector<uint64_t> seen;
        ground_item out[2048];
        uint64_t until = UINT64_MAX;
        int n = player_nearby_items_until(p, out, max, &until);
        for (int i = 0; i < n; i++) {
            seen.push_back(out[i].uid);
        }
        seen.push_back(until);
        for (const ground_item& gi : g_server.ground_items) {
            const ground_item* found = zone_find_item_by_uid(p, gi.uid, gi.x, gi.y);
            seen.push_back(found == nullptr ? 0 : found->uid);
        }
        return seen;
    };
    auto compare = [&](const char* what) {
        for (const player* p : viewers) {
            for (int max : {1, 3, 40, 2048}) {
                // The scan must run while no index is taken, so each pass drops the index before
                // the next one begins.
                std::vector<uint64_t> scanned = looks(p, max);
                world_items_index_take(&g_server);
                std::vector<uint64_t> indexed = looks(p, max);
                world_items_index_drop();
                EXPECT_EQ(indexed, scanned) << what << ": viewer at " << p->mob.x << "," << p->mob.y
                                            << ", room " << max;
            }
        }
    };
    compare("spread");

    // Adds 1100 old drops at x 90 to 109 and y 95 to 105, all close to the first viewer. The world
    // list then has 1310 entries, still fewer than the 2048 places in out.
    for (int i = 0; i < 1100; i++) {
        drop(90 + i % 20, 95 + i / 100, i % 2 - 1, 10);
    }
    compare("more in reach than a look takes");

    world_items_index_take(&g_server);
    // Added after the take, so the index doesn't know of it. It is old and nobody's, so the viewer
    // must see it.
    drop(100, 101, -1, 10);
    ground_item out[2048];
    int n = player_nearby_items(viewers[0], out, 2048);
    world_items_index_drop();
    EXPECT_EQ(n, player_nearby_items(viewers[0], out, 2048)) << "a list changed after the take is scanned";
    // The second look has refilled out, so this reads the scan's item at the place where the first
    // look ended: the new drop, last in the list.
    EXPECT_EQ(out[n - 1].uid, uid - 1);
}

} // namespace
