// Map sectors: the file layout, every kind of tile value, sectors that are
// missing, short or partly outside the grid, loose sector files, the whole
// map load and the sector builder tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive.h"
#include "process.h"
#include "sample_world.h"
#include "sector.h"
#include "server.h"
#include "tempdir.h"
#include "util.h"
#include "zone.h"

namespace {

constexpr int P1 = PLANE_HEIGHT;

// Definition numbers of the fixture.
enum : uint16_t { FLOOR_ROCKY, FLOOR_INDOORS, FLOOR_COUNT };
enum : uint16_t { BOUND_WALL, BOUND_FENCE, BOUND_DOOR, BOUND_GLASS, BOUND_HEDGE, BOUND_COUNT };
enum : uint16_t {
    LOC_ROCK = 0,     // 1 x 1 solid, blocks projectiles
    LOC_TABLE = 1,    // 2 x 1 solid with a surface
    LOC_STALL = 2,    // 2 x 3 solid
    LOC_PLANT = 3,    // 1 x 1, kind 0
    LOC_COUNT = 120,  // room for the remapped numbers 100 to 114
};
enum : uint16_t { ITEM_COINS, ITEM_SWORD, ITEM_COUNT };

// Tiles of one sector, addressed by column i and row j.
struct sector_data {
    std::vector<sector_tile> tiles = std::vector<sector_tile>(SECTOR_TILES);
    sector_tile& at(int i, int j) { return tiles[static_cast<size_t>(i * SECTOR_SIZE + j)]; }
    std::vector<uint8_t> bytes()
    {
        std::vector<uint8_t> out(SECTOR_FILE_SIZE);
        map_write_sector_tiles(std::span<const sector_tile, SECTOR_TILES>(tiles.data(), SECTOR_TILES),
                               std::span<uint8_t, SECTOR_FILE_SIZE>(out.data(), SECTOR_FILE_SIZE));
        return out;
    }
};

std::string sector_name(int plane, int sx, int sy)
{
    char name[SECTOR_NAME_SIZE];
    EXPECT_TRUE(map_sector_name(name, plane, sx, sy));
    return name;
}

tvk_archive make_archive(const std::vector<tvk_pack_item>& items, bool compress = true)
{
    std::vector<uint8_t> file;
    EXPECT_EQ(tvk_pack(items, compress, compress, &file), 0);
    tvk_archive a;
    EXPECT_EQ(tvk_read_memory(file, &a), 0);
    return a;
}

// Runs the test body in a fresh working directory (loose files are looked
// for there) and comes back afterwards.
class in_dir {
public:
    explicit in_dir(const std::filesystem::path& p) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(p);
    }
    ~in_dir() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

class SectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zone_grid_clear();
        s = std::make_unique<server>();
        s->floor_configs.assign(FLOOR_COUNT, floor_config{});
        s->floor_configs[FLOOR_ROCKY].blocks_walking = 1;
        s->floor_configs[FLOOR_INDOORS].type = 2;

        s->bound_configs.resize(BOUND_COUNT);
        set_bound(BOUND_WALL, 1, 1, 0);
        set_bound(BOUND_FENCE, 1, 0, 0);
        set_bound(BOUND_DOOR, 1, 1, 1);
        set_bound(BOUND_GLASS, 0, 1, 0);
        set_bound(BOUND_HEDGE, 1, 0, 0);

        s->loc_configs.resize(LOC_COUNT);
        for (loc_config& c : s->loc_configs) {
            c.width = 1;
            c.height = 1;
        }
        set_loc(LOC_ROCK, 1, 1, 1, 1, 0);
        set_loc(LOC_TABLE, 2, 1, 1, 0, 96);
        set_loc(LOC_STALL, 2, 3, 1, 0, 0);
        set_loc(LOC_PLANT, 1, 1, 0, 0, 0);
        set_loc(100, 1, 1, 1, 0, 0);
        set_loc(101, 1, 1, 1, 1, 0);

        s->item_configs.resize(ITEM_COUNT);
        s->item_configs[ITEM_SWORD].not_stackable = 1;
    }
    void TearDown() override { zone_grid_clear(); }

    void set_bound(uint16_t id, uint8_t walk, uint8_t shots, uint8_t kind)
    {
        bound_config& c = s->bound_configs[id];
        c.blocks_walking = walk;
        c.blocks_projectiles = shots;
        c.kind = kind;
    }
    void set_loc(uint16_t id, uint8_t w, uint8_t h, uint8_t kind, uint8_t shots, uint16_t surface)
    {
        loc_config& c = s->loc_configs[id];
        c.width = w;
        c.height = h;
        c.kind = kind;
        c.blocks_projectiles = shots;
        c.surface_height = surface;
    }

    // Loads one sector from an archive holding only it.
    void load(sector_data& d, int plane, int sx, int sy)
    {
        tvk_archive a = make_archive({{sector_name(plane, sx, sy), d.bytes()}});
        EXPECT_EQ(load_map_sector(s.get(), &a, plane, sx, sy), 0);
    }

    uint8_t at(int x, int y) { return zone_collision_get(s.get(), x, y); }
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

// Sector (50, 46) of plane 0: its tile (i, j) is (96 + i, 432 + j).
constexpr int SX = 50, SY = 46, BX = 96, BY = 432;

TEST(SectorFile, TilesRoundTripInFileOrder)
{
    sector_data d;
    d.at(1, 2) = {3, 4, 5, 6, 0xABCD, 7, 8, 9};
    std::vector<uint8_t> bytes = d.bytes();
    size_t k = 1 * 48 + 2;
    EXPECT_EQ(bytes[k], 3);
    EXPECT_EQ(bytes[2304 + k], 4);
    EXPECT_EQ(bytes[4608 + k], 5);
    EXPECT_EQ(bytes[6912 + k], 6);
    EXPECT_EQ(bytes[9216 + 2 * k], 0xAB);
    EXPECT_EQ(bytes[9216 + 2 * k + 1], 0xCD);
    EXPECT_EQ(bytes[13824 + k], 7);
    EXPECT_EQ(bytes[16128 + k], 8);
    EXPECT_EQ(bytes[18432 + k], 9);

    bytes.push_back(0xEE);  // bytes past a whole sector are ignored
    sector_tile back[SECTOR_TILES];
    ASSERT_EQ(map_read_sector_tiles(back, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(back[k].object, 0xABCD);
    EXPECT_EQ(back[k].direction, 9);
    EXPECT_EQ(back[k].wall_x, 6);
    EXPECT_EQ(map_read_sector_tiles(back, bytes.data(), SECTOR_FILE_SIZE - 1), -1);

    char name[SECTOR_NAME_SIZE];
    ASSERT_TRUE(map_sector_name(name, 0, 50, 44));
    EXPECT_STREQ(name, "m05044.tm");
    ASSERT_TRUE(map_sector_name(name, 3, 63, 39));
    EXPECT_STREQ(name, "m36339.tm");
    EXPECT_FALSE(map_sector_name(name, 0, 100, 44));
}

TEST_F(SectorTest, WallsAndFloors)
{
    sector_data d;
    d.at(10, 10).wall_x = BOUND_HEDGE + 1;      // toward row j - 1: bits on (i, j - 1)
    d.at(12, 10).wall_y = BOUND_WALL + 1;       // toward column i - 1: bits on (i - 1, j)
    d.at(14, 10).wall_x = BOUND_GLASS + 1;
    d.at(16, 10).wall_x = BOUND_DOOR + 1;       // a door is kept in its zone
    d.at(18, 10).wall_y = BOUND_DOOR + 1;
    d.at(20, 10).wall_x = BOUND_COUNT + 1;      // no such bound: skipped
    d.at(10, 20).overlay = FLOOR_ROCKY + 1;
    d.at(11, 20).overlay = FLOOR_INDOORS + 1;
    d.at(12, 20).overlay = FLOOR_COUNT + 1;     // unknown floor
    testing::internal::CaptureStdout();
    load(d, 0, SX, SY);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("warning: unknown floor type: 2\n"), std::string::npos);

    EXPECT_EQ(at(BX + 10, BY + 9), COLL_WALL_Y);
    EXPECT_EQ(at(BX + 10, BY + 10), 0);
    EXPECT_EQ(at(BX + 11, BY + 10), COLL_WALL_X | COLL_SHOT_WALL_X);
    EXPECT_EQ(at(BX + 14, BY + 9), COLL_SHOT_WALL_Y);
    EXPECT_EQ(at(BX + 16, BY + 9), COLL_WALL_Y | COLL_SHOT_WALL_Y);
    EXPECT_EQ(at(BX + 17, BY + 10), COLL_WALL_X | COLL_SHOT_WALL_X);
    ASSERT_NE(zone_find_bound(BX + 16, BY + 10, 0), nullptr);
    ASSERT_NE(zone_find_bound(BX + 18, BY + 10, 1), nullptr);
    EXPECT_EQ(zone_find_bound(BX + 10, BY + 10, 0), nullptr);   // plain walls are only bits
    EXPECT_EQ(at(BX + 20, BY + 9), 0);
    EXPECT_EQ(at(BX + 10, BY + 20), COLL_BLOCK);
    EXPECT_EQ(at(BX + 11, BY + 20), COLL_FLOOR_KIND);
    EXPECT_EQ(at(BX + 12, BY + 20), 0);
    EXPECT_EQ(marked(), 7u);
}

TEST_F(SectorTest, WallsOnTheGridsFirstColumnAndRowAreDropped)
{
    // sector (48, 37) starts at tile (0, 0); the same on plane 1 starts at y 944
    sector_data d;
    for (int k = 0; k < SECTOR_SIZE; k++) {
        d.at(k, 0).wall_x = BOUND_WALL + 1;
        d.at(0, k).wall_y = BOUND_WALL + 1;
    }
    load(d, 0, 48, 37);
    load(d, 1, 48, 37);
    EXPECT_EQ(marked(), 0u);
    // one step in, the same walls land on row and column 0
    sector_data e;
    e.at(1, 1).wall_x = BOUND_WALL + 1;
    e.at(1, 1).wall_y = BOUND_WALL + 1;
    load(e, 1, 48, 37);
    EXPECT_EQ(at(1, P1), COLL_WALL_Y | COLL_SHOT_WALL_Y);
    EXPECT_EQ(at(0, P1 + 1), COLL_WALL_X | COLL_SHOT_WALL_X);
    EXPECT_EQ(marked(), 2u);
}

TEST_F(SectorTest, Diagonals)
{
    sector_data d;
    d.at(1, 1).object = SECTOR_DIAG3_FIRST + BOUND_WALL;       // 1: direction 3
    d.at(2, 1).object = SECTOR_DIAG2_FIRST + BOUND_GLASS;      // direction 2
    d.at(3, 1).object = SECTOR_DIAG2_FIRST + BOUND_DOOR;
    d.at(4, 1).object = SECTOR_DIAG3_FIRST + BOUND_DOOR;
    d.at(5, 1).object = SECTOR_DIAG3_FIRST + BOUND_COUNT;      // no such bound
    load(d, 0, SX, SY);
    EXPECT_EQ(at(BX + 1, BY + 1), COLL_BLOCK | COLL_SHOT_BLOCK);
    EXPECT_EQ(at(BX + 2, BY + 1), COLL_SHOT_BLOCK);
    EXPECT_EQ(zone_find_bound(BX + 1, BY + 1, 3), nullptr);
    zone_bound* b2 = zone_find_bound(BX + 3, BY + 1, 2);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->id, BOUND_DOOR);
    ASSERT_NE(zone_find_bound(BX + 4, BY + 1, 3), nullptr);
    EXPECT_EQ(at(BX + 3, BY + 1), COLL_BLOCK | COLL_SHOT_BLOCK);
    EXPECT_EQ(at(BX + 5, BY + 1), 0);
}

TEST_F(SectorTest, LocsArePlacedOnceWhateverTheirFootprint)
{
    sector_data d;
    // a 2 x 1 table drawn on both its tiles
    d.at(5, 5) = {0, 0, 0, 0, uint16_t(SECTOR_LOC_FIRST + LOC_TABLE), 0, 0, 0};
    d.at(6, 5) = d.at(5, 5);
    // a 2 x 3 stall turned a quarter (3 along x, 2 along y), drawn on all six tiles
    for (int i = 10; i < 13; i++) {
        for (int j = 10; j < 12; j++) {
            d.at(i, j).object = SECTOR_LOC_FIRST + LOC_STALL;
            d.at(i, j).direction = 2;
        }
    }
    d.at(13, 10).object = SECTOR_LOC_FIRST + LOC_STALL;   // beside the footprint: a second stall
    d.at(13, 10).direction = 2;
    // a table at the sector's last column: its second tile is in the next sector
    d.at(47, 30).object = SECTOR_LOC_FIRST + LOC_TABLE;
    // the remapped values, and numbers outside the table
    d.at(20, 20).object = 48102;
    d.at(21, 20).object = 48101;
    d.at(22, 20).object = 48167;
    d.at(23, 20).object = SECTOR_LOC_FIRST + LOC_COUNT;
    d.at(24, 20).object = 65535;
    load(d, 0, SX, SY);

    zone_loc* table = zone_find_loc(BX + 5, BY + 5);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->id, LOC_TABLE);
    EXPECT_EQ(table->map_id, LOC_TABLE);
    EXPECT_EQ(zone_find_loc(BX + 6, BY + 5), nullptr);
    EXPECT_EQ(at(BX + 6, BY + 5), COLL_BLOCK);

    ASSERT_NE(zone_find_loc(BX + 10, BY + 10), nullptr);
    EXPECT_EQ(zone_find_loc(BX + 10, BY + 10)->dir, 2);
    for (int i = 10; i < 13; i++) {
        for (int j = 10; j < 12; j++) {
            EXPECT_EQ(at(BX + i, BY + j), COLL_BLOCK);
            if (i != 10 || j != 10) {
                EXPECT_EQ(zone_find_loc(BX + i, BY + j), nullptr) << i << "," << j;
            }
        }
    }
    EXPECT_NE(zone_find_loc(BX + 13, BY + 10), nullptr);
    EXPECT_EQ(at(BX + 15, BY + 11), COLL_BLOCK);

    EXPECT_NE(zone_find_loc(BX + 47, BY + 30), nullptr);
    EXPECT_EQ(at(BX + 48, BY + 30), COLL_BLOCK);

    EXPECT_EQ(zone_find_loc(BX + 20, BY + 20)->id, 100);
    EXPECT_EQ(zone_find_loc(BX + 21, BY + 20)->id, 100);
    EXPECT_EQ(zone_find_loc(BX + 22, BY + 20)->id, 102);
    EXPECT_EQ(at(BX + 20, BY + 20), COLL_BLOCK);      // loc 100, not 101
    EXPECT_EQ(zone_find_loc(BX + 23, BY + 20), nullptr);
    EXPECT_EQ(zone_find_loc(BX + 24, BY + 20), nullptr);
}

TEST_F(SectorTest, FixedItemsAndSpawnPoints)
{
    sector_data d;
    struct row {
        int i;
        uint16_t item;
        uint8_t direction;
        int32_t amount;
    } items[] = {
        {1, ITEM_COINS, 7, 7},
        {2, ITEM_SWORD, 7, 1},
        {3, ITEM_COINS, 0, 1},
        {4, ITEM_COINS, 255, 255},
    };
    for (const row& r : items) {
        d.at(r.i, 1).object = uint16_t(SECTOR_ITEM_FIRST + r.item);
        d.at(r.i, 1).direction = r.direction;
    }
    // an item beside a table lies on it and takes the table's direction byte
    d.at(10, 4).object = SECTOR_LOC_FIRST + LOC_TABLE;
    d.at(10, 4).direction = 4;
    d.at(10, 5).object = SECTOR_ITEM_FIRST + ITEM_COINS;
    d.at(10, 5).direction = 9;
    // beside a loc without a surface it stays on its own tile
    d.at(14, 4).object = SECTOR_LOC_FIRST + LOC_PLANT;
    d.at(14, 5).object = SECTOR_ITEM_FIRST + ITEM_COINS;
    d.at(14, 5).direction = 3;
    d.at(20, 1).object = SECTOR_ITEM_FIRST + ITEM_COUNT;      // unknown item
    d.at(30, 30).object = SECTOR_NPC_FIRST + 3;
    d.at(31, 30).object = SECTOR_NPC_FIRST + 11999;           // kept; the NPC rules judge it
    testing::internal::CaptureStdout();
    load(d, 0, SX, SY);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("warning: unknown item type 2\n"),
              std::string::npos);

    const zone* z = zone_get(BX, BY);
    ASSERT_EQ(z->items.size(), 4u);
    for (size_t k = 0; k < 4; k++) {
        const ground_item& g = z->items[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(g.x, BX + items[k].i);
        EXPECT_EQ(g.y, BY + 1);
        EXPECT_EQ(g.item, items[k].item);
        EXPECT_EQ(g.amount, items[k].amount);
        EXPECT_EQ(g.respawns, 1);
        EXPECT_EQ(g.on_surface, 0);
        EXPECT_EQ(g.created, 0u);
        EXPECT_EQ(g.owner, GROUND_ITEM_NO_OWNER);
        EXPECT_EQ(g.uid, k);
    }
    const zone* z2 = zone_get(BX + 10, BY + 5);
    ASSERT_EQ(z2->items.size(), 2u);
    EXPECT_EQ(z2->items[0].y, BY + 4);
    EXPECT_EQ(z2->items[0].on_surface, 1);
    EXPECT_EQ(z2->items[0].amount, 4);
    EXPECT_EQ(z2->items[1].y, BY + 5);
    EXPECT_EQ(z2->items[1].on_surface, 0);
    EXPECT_EQ(z2->items[1].amount, 3);
    EXPECT_EQ(s->ground_item_next_id, 7u);       // the unknown item took a uid too
    EXPECT_TRUE(s->ground_items.empty());        // map items live in their zones

    ASSERT_EQ(s->npc_spawns.size(), 2u);
    EXPECT_EQ(s->npc_spawns[0].type, 3);
    EXPECT_EQ(s->npc_spawns[0].x, BX + 30);
    EXPECT_EQ(s->npc_spawns[0].y, BY + 30);
    EXPECT_EQ(s->npc_spawns[1].type, 11999);
}

TEST_F(SectorTest, ItemOverALocWithoutADefinitionStaysOnItsTile)
{
    zone* z = zone_get(BX + 8, BY + 7);
    z->locs[z->loc_count++] = {9999, 9999, BX + 8, BY + 7, 5};
    sector_data d;
    d.at(8, 8).object = SECTOR_ITEM_FIRST + ITEM_COINS;
    d.at(8, 8).direction = 2;
    testing::internal::CaptureStdout();
    load(d, 0, SX, SY);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("warning:"), std::string::npos);
    const zone* own = zone_get(BX + 8, BY + 8);
    ASSERT_EQ(own->items.size(), 1u);
    EXPECT_EQ(own->items[0].y, BY + 8);
    EXPECT_EQ(own->items[0].on_surface, 0);
    EXPECT_EQ(own->items[0].amount, 2);
}

TEST_F(SectorTest, MissingAndShortSectorsAreBlocked)
{
    sector_data d;
    d.at(0, 0).object = SECTOR_LOC_FIRST + LOC_PLANT;
    std::vector<uint8_t> short_bytes = d.bytes();
    short_bytes.resize(SECTOR_FILE_SIZE - 1);
    tvk_archive a = make_archive({{sector_name(0, SX, SY), short_bytes}});

    testing::internal::CaptureStdout();
    load_map_sector(s.get(), &a, 0, SX, SY);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("warning:"), std::string::npos);
    EXPECT_EQ(zone_find_loc(BX, BY), nullptr);

    load_map_sector(s.get(), &a, 0, SX, SY + 1);                // not in the archive
    load_map_sector(s.get(), nullptr, 2, SX, SY);               // no archive at all
    EXPECT_EQ(marked(), 3u * SECTOR_TILES);
    for (int y : {BY, BY + 47, BY + 48, BY + 95, 2 * P1 + BY + 47}) {
        EXPECT_EQ(at(BX, y), COLL_BLOCK) << y;
        EXPECT_EQ(at(BX + 47, y), COLL_BLOCK) << y;
    }
    EXPECT_EQ(at(BX - 1, BY), 0);
    EXPECT_EQ(at(BX, BY - 1), 0);
}

TEST_F(SectorTest, SectorsPartlyOutsideTheGrid)
{
    // sector x 59 covers x 528..575: only 528..549 are in the grid
    load_map_sector(s.get(), nullptr, 0, 59, SY);
    EXPECT_EQ(marked(), 22u * SECTOR_SIZE);
    // sector y 52 covers rows 720..767 of plane 3: only 720..749 are in the grid
    load_map_sector(s.get(), nullptr, 3, SX, 52);
    EXPECT_EQ(marked(), 22u * SECTOR_SIZE + 30u * SECTOR_SIZE);
    // sector y 57 starts at row 960: nothing of it is in the grid, and plane 1
    // must not receive it
    size_t before = marked();
    load_map_sector(s.get(), nullptr, 0, SX, 57);
    load_map_sector(s.get(), nullptr, 3, SX, 57);
    EXPECT_EQ(marked(), before);

    // placements of a loaded sector that fall outside are skipped
    zone_grid_clear();
    std::memset(s->collision, 0, sizeof(s->collision));
    sector_data d;
    d.at(21, 5).object = SECTOR_LOC_FIRST + LOC_TABLE;          // x 549: its second tile is cut
    d.at(22, 5).object = SECTOR_LOC_FIRST + LOC_ROCK;           // x 550
    d.at(22, 6).object = SECTOR_ITEM_FIRST + ITEM_COINS;
    d.at(23, 7).object = SECTOR_NPC_FIRST + 1;
    d.at(30, 8).overlay = FLOOR_ROCKY + 1;
    d.at(22, 9).wall_y = BOUND_WALL + 1;                        // would mark x 549 from x 550
    load(d, 0, 59, SY);
    EXPECT_EQ(marked(), 1u);
    EXPECT_EQ(at(549, BY + 5), COLL_BLOCK);
    EXPECT_TRUE(s->npc_spawns.empty());

    sector_data far;
    far.at(4, 4).object = SECTOR_LOC_FIRST + LOC_ROCK;
    far.at(4, 5).object = SECTOR_NPC_FIRST + 1;
    far.at(4, 6).overlay = FLOOR_ROCKY + 1;
    far.at(4, 7).object = SECTOR_ITEM_FIRST + ITEM_COINS;
    load(far, 0, SX, 57);                                       // rows 960.. of plane 0
    sector_data edge;
    edge.at(4, 29).object = SECTOR_LOC_FIRST + LOC_STALL;       // row 749: footprint cut
    edge.at(4, 30).object = SECTOR_NPC_FIRST + 1;               // row 750
    edge.at(7, 30).wall_x = BOUND_WALL + 1;                     // would mark row 749 from 750
    load(edge, 0, SX, 52);
    EXPECT_EQ(marked(), 3u);
    EXPECT_EQ(at(BX + 4, 749), COLL_BLOCK);
    EXPECT_EQ(at(BX + 5, 749), COLL_BLOCK);
    EXPECT_EQ(at(BX + 5, 748), 0);
    EXPECT_EQ(at(BX + 7, 749), 0);
    EXPECT_EQ(zone_get(BX + 4, P1 + 20)->loc_count, 0);
    EXPECT_TRUE(zone_get(BX + 4, P1 + 23)->items.empty());
    EXPECT_TRUE(s->npc_spawns.empty());
}

TEST_F(SectorTest, LooseSectorFileTakesThePlaceOfTheArchivesEntry)
{
    tempdir dir;
    sector_data packed;
    packed.at(1, 1).object = SECTOR_LOC_FIRST + LOC_ROCK;
    sector_data loose;
    loose.at(2, 2).object = SECTOR_LOC_FIRST + LOC_PLANT;
    std::vector<uint8_t> bytes = loose.bytes();
    {
        std::ofstream f(dir.file("m05044.tm"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    tvk_archive a = make_archive({{"m05044.tm", packed.bytes()}, {"m05045.tm", packed.bytes()}});
    in_dir cd(dir.path());
    load_map_sector(s.get(), &a, 0, 50, 44);
    load_map_sector(s.get(), &a, 0, 50, 45);
    // sector (50, 44) starts at tile (96, 336); (50, 45) at (96, 384)
    EXPECT_EQ(zone_find_loc(97, 337), nullptr);
    ASSERT_NE(zone_find_loc(98, 338), nullptr);
    EXPECT_EQ(zone_find_loc(98, 338)->id, LOC_PLANT);
    ASSERT_NE(zone_find_loc(97, 385), nullptr);
    EXPECT_EQ(zone_find_loc(97, 385)->id, LOC_ROCK);
}

TEST_F(SectorTest, WholeMapLoad)
{
    tempdir dir;
    in_dir cd(dir.path());
    s->maps_revision = 27;
    EXPECT_EQ(server_load_map(s.get()), -1);                    // no archive
    dir.write("maps27.tvk", "abc");
    EXPECT_EQ(server_load_map(s.get()), -1);                    // not an archive

    // an archive with no sectors: the loaded range is blocked on every plane
    std::vector<uint8_t> file;
    ASSERT_EQ(tvk_pack({}, true, true, &file), 0);
    {
        std::ofstream f(dir.file("maps27.tvk"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    ASSERT_EQ(server_load_map(s.get()), 0);
    size_t rows = PLANE_ROWS - (MAP_SECTOR_Y_FIRST - SECTOR_ORIGIN_Y) * SECTOR_SIZE;   // 96..749
    EXPECT_EQ(marked(), size_t(PLANE_COUNT) * WORLD_WIDTH * rows);
    EXPECT_EQ(at(0, 95), 0);
    EXPECT_EQ(at(0, 96), COLL_BLOCK);
    EXPECT_EQ(at(549, 3 * P1 + 749), COLL_BLOCK);
}

// The builder tool: its text form, and refusals that name the line.
TEST(SectorBuild, TextFormToSectorFile)
{
    tempdir dir;
    dir.write("a.txt",
              "# a small sector\n"
              "sector 1 50 46\n"
              "height 20\n"
              "floor 2 0 0 1 1\n"
              "floor 5 1 1        # cuts the rectangle\n"
              "roof 3 4 4\n"
              "hwall 0 5 6 7\n"
              "vwall 4 8 9 10\n"
              "box 1 20 20 21 22\n"
              "diag 6 30 30 2\n"
              "diag 6 31 30 3\n"
              "loc 100 2 3 6\n"
              "item 10 3 3 25\n"
              "npc 4 4 3\n"
              "object 48102 5 3 1\n");
    process_result r = process_run(DHC_BINARY_DIR "/sector-build", {"-o", dir.str(), dir.file("a.txt").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream f(dir.file("m15046.tm"), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), SECTOR_FILE_SIZE);
    std::vector<sector_tile> t(SECTOR_TILES);
    ASSERT_EQ(map_read_sector_tiles(std::span<sector_tile, SECTOR_TILES>(t.data(), SECTOR_TILES),
                                    bytes.data(), bytes.size()),
              0);
    auto at = [&](int i, int j) -> sector_tile& { return t[size_t(i * 48 + j)]; };
    EXPECT_EQ(at(0, 0).height, 20);
    EXPECT_EQ(at(0, 1).height, 0);
    EXPECT_EQ(at(0, 1).overlay, 3);
    EXPECT_EQ(at(1, 1).overlay, 6);
    EXPECT_EQ(at(2, 2).overlay, 0);
    EXPECT_EQ(at(4, 4).roof, 3);
    EXPECT_EQ(at(5, 7).wall_x, 1);
    EXPECT_EQ(at(6, 7).wall_x, 1);
    EXPECT_EQ(at(7, 7).wall_x, 0);
    EXPECT_EQ(at(8, 9).wall_y, 5);
    EXPECT_EQ(at(8, 10).wall_y, 5);
    // box: north edge on row 20, south edge on row 23, west on column 20, east on 22
    EXPECT_EQ(at(20, 20).wall_x, 2);
    EXPECT_EQ(at(21, 23).wall_x, 2);
    EXPECT_EQ(at(20, 22).wall_y, 2);
    EXPECT_EQ(at(22, 21).wall_y, 2);
    EXPECT_EQ(at(21, 21).wall_x, 0);
    EXPECT_EQ(at(30, 30).object, SECTOR_DIAG2_FIRST + 6);
    EXPECT_EQ(at(31, 30).object, SECTOR_DIAG3_FIRST + 6);
    EXPECT_EQ(at(2, 3).object, SECTOR_LOC_FIRST + 100);
    EXPECT_EQ(at(2, 3).direction, 6);
    EXPECT_EQ(at(3, 3).object, SECTOR_ITEM_FIRST + 10);
    EXPECT_EQ(at(3, 3).direction, 25);
    EXPECT_EQ(at(4, 3).object, SECTOR_NPC_FIRST + 4);
    EXPECT_EQ(at(5, 3).object, 48102);
    EXPECT_EQ(at(5, 3).direction, 1);

    struct bad {
        const char* text;
        const char* message;
    } cases[] = {
        {"loc 1 2 3\n", ":1: the first line must be"},
        {"sector 0 50 46\nloc 1 48 3\n", ":2: column 48 is outside 0..47"},
        {"sector 0 50 46\nfloor 1 2\n", ":2: wrong number of values"},
        {"sector 0 50 46\nitem 1 2 3 256\n", ":2: amount 256 is outside 0..255"},
        {"sector 0 50 46\nloc 1 2 3 8\n", ":2: direction 8 is outside 0..7"},
        {"sector 0 50 46\ndiag 1 2 3 4\n", ":2: direction 4 is outside 2..3"},
        {"sector 0 50 46\nwall 1 2 3\n", ":2: unknown keyword: wall"},
        {"sector 0 50 46\nnpc x 2 3\n", ":2: not a number: x"},
        {"sector 0 50 46\nbox 0 40 40 47 47\n", ":2: a box's far walls"},
        {"", "no sector line"},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.text);
        dir.write("bad.txt", c.text);
        std::filesystem::remove(dir.file("m05046.tm"));
        process_result b = process_run(DHC_BINARY_DIR "/sector-build",
                                       {"-o", dir.str(), dir.file("bad.txt").string()});
        EXPECT_EQ(b.status, 1);
        EXPECT_NE(b.err.find(c.message), std::string::npos) << b.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("m05046.tm")));
    }
}

} // namespace

namespace {

const char* npc_name(const server* s, const npc_spawn& n)
{
    const npc_config* c = server_npc_config(s, n.type);
    return c != nullptr && c->name_count > 0 ? c->names[0] : "?";
}

// The sample world: every definition and map value resolves, and the places
// the game rules and the scripts rely on are where they should be.
TEST(SampleWorld, LoadsCleanlyAndHoldsWhatTheRulesNeed)
{
    zone_grid_clear();
    tempdir dir;
    std::string error;
    ASSERT_TRUE(sample_world_build(DHC_SOURCE_DIR, DHC_BINARY_DIR, dir.path(), &error)) << error;
    auto s = std::make_unique<server>();
    server_set_defaults(s.get());
    in_dir cd(dir.path());
    testing::internal::CaptureStdout();
    int config = server_load_config(s.get());
    int map = server_load_map(s.get());
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(config, 0);
    ASSERT_EQ(map, 0);
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;

    // items the rules find by name or by number
    for (const char* name : {"bronze axe", "tinderbox", "jug", "pot", "bronze short sword",
                             "wooden shield", "staff", "bluewizhat", "shortbow", "arrows",
                             "pickaxe", "cookedmeat", "coins", "bones"}) {
        EXPECT_NE(server_find_item_config(s.get(), name), nullptr) << name;
    }
    for (const char* element : {"fire", "water", "air", "earth"}) {
        for (const char* kind : {"staff of ", "battlestaff of ", "enchanted battlestaff of "}) {
            std::string name = std::string(kind) + element;
            EXPECT_NE(server_find_item_config(s.get(), name.c_str()), nullptr) << name;
        }
    }
    EXPECT_EQ(server_find_item_config(s.get(), "coins")->id, 10);
    const char* runes[] = {"fire rune", "water rune", "air rune", "earth rune"};
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(server_item_config(s.get(), 31 + i)->names[0], runes[i]);
    }
    EXPECT_EQ(s->prayer_configs.size(), 14u);
    const projectile_config* arrow =
        server_find_projectile(s.get(), server_find_item_config(s.get(), "shortbow")->projectile);
    ASSERT_NE(arrow, nullptr);
    EXPECT_STREQ(arrow->ammunition, "arrows");
    for (const char* entity : {"blackmace", "redrobe", "blueplatemaillegs"}) {
        EXPECT_GE(config_find_entity(entity, s->entity_configs), 0) << entity;
    }
    EXPECT_NE(server_find_shop(s.get(), "generalstore"), nullptr);

    // the start tile is open ground in the loaded range, and so is the way to the wilds
    int sx = 120, sy = 456;
    EXPECT_EQ(zone_collision_get(s.get(), sx, sy) & COLL_BLOCK, 0);
    for (int y = sy; y > 400; y--) {
        EXPECT_EQ(zone_collision_get(s.get(), 120, y) & (COLL_BLOCK | COLL_WALL_Y), 0) << y;
    }
    // (rows below 427 are the wilderness, where players may fight)
    // the ladder up and the ladder down stand on the same tile of planes 0 and 1
    ASSERT_NE(zone_find_loc(102, 467), nullptr);
    EXPECT_STREQ(server_loc_config(s.get(), zone_find_loc(102, 467)->id)->names[0], "ladder");
    ASSERT_NE(zone_find_loc(102, PLANE_HEIGHT + 467), nullptr);
    EXPECT_STREQ(server_loc_config(s.get(), zone_find_loc(102, PLANE_HEIGHT + 467)->id)->names[0],
                 "ladder down");
    EXPECT_EQ(zone_collision_get(s.get(), 103, PLANE_HEIGHT + 467) & COLL_BLOCK, 0);
    EXPECT_NE(zone_collision_get(s.get(), 103, PLANE_HEIGHT + 456) & COLL_BLOCK, 0);  // void
    // doors are kept in their zones; the bank's door is on its south wall
    const zone_bound* door = zone_find_bound(104, 442, 0);
    ASSERT_NE(door, nullptr);
    EXPECT_STREQ(server_bound_config(s.get(), door->id)->names[0], "door");
    // the jug lies on the house's table
    const zone* house = zone_get(105, 466);
    ASSERT_EQ(house->items.size(), 1u);
    EXPECT_EQ(house->items[0].on_surface, 1);

    std::vector<std::string> names;
    for (const npc_spawn& n : s->npc_spawns) {
        names.push_back(npc_name(s.get(), n));
        EXPECT_EQ(zone_collision_get(s.get(), n.x, n.y) & COLL_BLOCK, 0) << names.back();
    }
    for (const char* want : {"banker", "shopkeeper", "villager", "guard", "skeleton", "rat"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
    }
    zone_grid_clear();
}

} // namespace
