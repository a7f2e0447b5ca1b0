// The client's walking grid of the sample village against the server's
// collision grid of the same map: both programs must agree on which sides of
// every tile block walking and which tiles cannot be entered.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine_services.h"
#include "engine_stub.h"
#include "sample_world.h"
#include "scene.h"
#include "sector_files.h"
#include "server.h"
#include "surface.h"
#include "tempdir.h"
#include "utility.h"
#include "world.h"
#include "zone.h"

namespace {

// The village: sector (50, 46) of plane 0, server tiles x 96..143, rows 432..479.
constexpr int VILLAGE_X = 96;
constexpr int VILLAGE_ROW = 432;
// The start tile and the client's map tile of a server tile.
constexpr int MAP_OFFSET_X = 2304;
constexpr int MAP_OFFSET_Y = 1776;

struct sides {
    bool blocked = false;      // the tile cannot be entered
    bool west = false;         // edge toward x - 1
    bool east = false;
    bool north = false;        // edge toward y - 1
    bool south = false;
    bool operator==(const sides&) const = default;
};

std::string describe(const sides& s)
{
    std::string out;
    out += s.blocked ? "B" : "-";
    out += s.west ? "W" : "-";
    out += s.east ? "E" : "-";
    out += s.north ? "N" : "-";
    out += s.south ? "S" : "-";
    return out;
}

class WorldServerAgreement : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(sample_world_build(DHC_SOURCE_DIR, DHC_BINARY_DIR, dir_.path(), &error))
            << error;

        // the server's map, loaded as the server loads it
        server_ = std::make_unique<server>();
        server_set_defaults(server_.get());
        server_->config_revision = 46;
        server_->maps_revision = 27;
        zone_grid_clear();
        std::filesystem::path old = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        int config = server_load_config(server_.get());
        int map = config == 0 ? server_load_map(server_.get()) : -1;
        std::fflush(stdout);
        std::filesystem::current_path(old);
        ASSERT_EQ(config, 0);
        ASSERT_EQ(map, 0);

        // the client's definitions say what the server's do about walking
        for (const floor_config& f : server_->floor_configs) {
            tile_definition t;
            t.fill = -1;
            t.type = f.type;
            t.blocking = f.blocks_walking;
            tiles_.push_back(t);
        }
        for (const bound_config& b : server_->bound_configs) {
            wall_object_definition d;
            d.height = b.height;
            d.front_fill = -1;
            d.back_fill = -1;
            d.blocking = b.blocks_walking;
            walls_.push_back(d);
        }
        for (const loc_config& l : server_->loc_configs) {
            object_definition d;
            d.width = l.width;
            d.height = l.height;
            d.type = l.kind;
            objects_.push_back(d);
        }
        engine_stub& stub = engine_stub_reset();
        stub.host.tiles = tiles_.data();
        stub.host.tile_count = static_cast<int>(tiles_.size());
        stub.host.walls = walls_.data();
        stub.host.wall_count = static_cast<int>(walls_.size());
        stub.host.objects = objects_.data();
        stub.host.object_count = static_cast<int>(objects_.size());
        roofs_.resize(4);
        stub.host.roofs = roofs_.data();
        stub.host.roof_count = static_cast<int>(roofs_.size());

        maps_ = read_archive_file((dir_.path() / "maps27.tvk").string());
        ASSERT_FALSE(maps_.empty());
        pixels_.resize(512 * 346);
        stub.host.screen = {pixels_.data(), 512, 346};
        surface_global_init();
        surface_new(&surface_, 512, 346, 4000, &stub.host);
        surface_.pixels = pixels_.data();
        scene_new(&scene_, &surface_, 1000, 0, 10);
        world_init_terrain_colours();
        world_new(world_.get(), &scene_, &surface_, 27);
        world_->base_media_sprite = 2000;
        world_->maps_archive = maps_.data();
        world_->maps_archive_length = maps_.size();
    }

    void TearDown() override
    {
        world_reset(world_.get(), 1);
        zone_grid_clear();
    }

    sides server_sides(int x, int row) const
    {
        auto at = [this](int tx, int trow) { return zone_collision_get(server_.get(), tx, trow); };
        sides s;
        s.blocked = (at(x, row) & COLL_BLOCK) != 0;
        s.west = (at(x - 1, row) & COLL_WALL_X) != 0;
        s.east = (at(x, row) & COLL_WALL_X) != 0;
        s.north = (at(x, row - 1) & COLL_WALL_Y) != 0;
        s.south = (at(x, row) & COLL_WALL_Y) != 0;
        return s;
    }

    sides client_sides(int x, int y) const
    {
        int32_t f = world_->collision_flags[x][y];
        sides s;
        s.blocked = (f & (WORLD_BLOCKED | WORLD_DIAGONAL_MAIN | WORLD_DIAGONAL_ANTI)) != 0;
        s.west = (f & WORLD_EDGE_LOW_X) != 0;
        s.east = (f & WORLD_EDGE_HIGH_X) != 0;
        s.north = (f & WORLD_EDGE_LOW_Y) != 0;
        s.south = (f & WORLD_EDGE_HIGH_Y) != 0;
        return s;
    }

    tempdir dir_;
    std::unique_ptr<server> server_;
    std::vector<tile_definition> tiles_;
    std::vector<wall_object_definition> walls_;
    std::vector<object_definition> objects_;
    std::vector<roof_definition> roofs_;
    std::vector<uint8_t> maps_;
    std::vector<uint32_t> pixels_;
    surface surface_;
    scene scene_;
    std::unique_ptr<world> world_ = std::make_unique<world>();
};

TEST_F(WorldServerAgreement, TheVillageBlocksTheSameSidesInBothPrograms)
{
    // the start tile (120, 456) as the client's map tile
    world_load_region(world_.get(), 120 + MAP_OFFSET_X, 456 + MAP_OFFSET_Y, 0);
    int origin_x = ((120 + MAP_OFFSET_X + 24) / 48 - 1) * 48 - MAP_OFFSET_X;
    int origin_row = ((456 + MAP_OFFSET_Y + 24) / 48 - 1) * 48 - MAP_OFFSET_Y;
    ASSERT_EQ(origin_x, VILLAGE_X);
    ASSERT_EQ(origin_row, VILLAGE_ROW);

    // the server tells the client of every loc in view; the client marks it
    int locs = 0;
    for (int i = 0; i < 48; i++) {
        for (int j = 0; j < 48; j++) {
            const zone_loc* l = zone_find_loc(VILLAGE_X + i, VILLAGE_ROW + j);
            if (l != nullptr && l->x == VILLAGE_X + i && l->y == VILLAGE_ROW + j) {
                world_add_object(world_.get(), i, j, l->id);
                locs++;
            }
        }
    }
    EXPECT_GT(locs, 20);

    int walled = 0;
    int blocked = 0;
    for (int i = 0; i < 48; i++) {
        for (int j = 0; j < 48; j++) {
            sides server = server_sides(VILLAGE_X + i, VILLAGE_ROW + j);
            sides client = client_sides(i, j);
            EXPECT_EQ(describe(client), describe(server))
                << "tile " << VILLAGE_X + i << "," << VILLAGE_ROW + j;
            walled += server.west + server.east + server.north + server.south;
            blocked += server.blocked;
        }
    }
    // the village has houses, fences and a field: the comparison covers them
    EXPECT_GT(walled, 100);
    EXPECT_GT(blocked, 10);
}

} // namespace
