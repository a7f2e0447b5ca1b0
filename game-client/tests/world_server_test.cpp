// The sample region around the start tile, with the definitions the server
// reads: the client's walking grid of the village against the server's
// collision grid of the same map (both programs must agree on which sides of
// every tile block walking and which tiles cannot be entered), and the
// minimap and views of the region as goldens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine_services.h"
#include "engine_stub.h"
#include "golden.h"
#include "model.h"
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

class WorldSampleRegion : public testing::Test {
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
            int rgb = static_cast<int>(f.colour);
            t.fill = static_cast<int16_t>(scene_rgb_to_fill(rgb >> 16, rgb >> 8, rgb));
            t.type = f.type;
            t.blocking = f.blocks_walking;
            tiles_.push_back(t);
        }
        for (const bound_config& b : server_->bound_configs) {
            wall_object_definition d;
            d.height = b.height;
            // stone, planks and fences in greys and browns of their own
            int shade = 25 * static_cast<int>(walls_.size() % 4);
            d.front_fill =
                static_cast<int16_t>(scene_rgb_to_fill(190 - shade, 170 - shade, 140 - shade));
            d.back_fill =
                static_cast<int16_t>(scene_rgb_to_fill(150 - shade, 130 - shade, 110 - shade));
            d.blocking = b.blocks_walking;
            walls_.push_back(d);
        }
        for (const loc_config& l : server_->loc_configs) {
            object_definition d;
            d.width = l.width;
            d.height = l.height;
            d.type = l.kind;
            d.model_index = static_cast<int32_t>(objects_.size());
            objects_.push_back(d);
        }
        engine_stub& stub = engine_stub_reset();
        stub.host.tiles = tiles_.data();
        stub.host.tile_count = static_cast<int>(tiles_.size());
        stub.host.walls = walls_.data();
        stub.host.wall_count = static_cast<int>(walls_.size());
        stub.host.objects = objects_.data();
        stub.host.object_count = static_cast<int>(objects_.size());
        roofs_.assign(4, {80, ROOF_TEXTURE});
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
        make_textures();
        world_init_terrain_colours();
        utility_srand(1);        // the ground's random shading, the same in every run
        world_new(world_.get(), &scene_, &surface_, 27);
        world_->base_media_sprite = 2000;
        world_->maps_archive = maps_.data();
        world_->maps_archive_length = maps_.size();
    }

    void TearDown() override
    {
        world_reset(world_.get(), 1);
        std::free(scene_.scanlines);
        for (game_model* m : boxes_) {
            delete m;
        }
        zone_grid_clear();
    }

    // Water (texture 1) and the roofs' slates, 64 texels a side.
    static constexpr int ROOF_TEXTURE = 2;
    void make_textures()
    {
        scene_allocate_textures(&scene_, 3, 7, 11);
        for (int t = 0; t < 3; t++) {
            texels_[t].resize(64 * 64);
            for (int y = 0; y < 64; y++) {
                for (int x = 0; x < 64; x++) {
                    bool line = t == ROOF_TEXTURE ? y % 8 == 0 || (x + (y / 8) * 4) % 16 == 0
                                                  : (x * 3 + y * 5) % 23 < 4;
                    texels_[t][static_cast<size_t>(y * 64 + x)] = line ? 1 : 0;
                }
            }
        }
        palettes_[0][0] = 0x707070;
        palettes_[0][1] = 0x505050;
        palettes_[1][0] = 0x2850C0;
        palettes_[1][1] = 0x5080E0;
        palettes_[2][0] = 0x8C3A2A;
        palettes_[2][1] = 0x4A2018;
        for (int t = 0; t < 3; t++) {
            scene_define_texture(&scene_, t, texels_[t].data(), palettes_[t], TEXTURE_SIZE_64);
        }
    }

    // A box for every object definition, as wide and deep as its footprint,
    // coloured by its number.
    void make_boxes()
    {
        for (size_t i = 0; i < objects_.size(); i++) {
            auto* box = new game_model;
            int hx = objects_[i].width * 50;
            int hz = objects_[i].height * 50;
            int top = -60 - static_cast<int>(i % 5) * 30;
            game_model_new(box, 8, 6);
            for (int v = 0; v < 8; v++) {
                game_model_add_vertex(box, (v & 1) ? hx : -hx, (v & 2) ? 0 : top, (v & 4) ? hz : -hz);
            }
            const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
            int fill = scene_rgb_to_fill(60 + static_cast<int>(i * 37 % 180),
                                         140 - static_cast<int>(i * 23 % 100), 60);
            for (const auto& side : sides) {
                auto* f = static_cast<uint16_t*>(std::malloc(4 * sizeof(uint16_t)));
                for (int k = 0; k < 4; k++) {
                    f[k] = static_cast<uint16_t>(side[k]);
                }
                game_model_add_face(box, 4, f, fill, fill);
            }
            boxes_.push_back(box);
        }
        engine_stub_state().host.models = boxes_.data();
        engine_stub_state().host.model_count = static_cast<int>(boxes_.size());
    }

    // Renders the view over region tile (x, y) turned to the yaw into a
    // picture of the viewport.
    std::vector<uint32_t> render(int x, int y, int yaw)
    {
        std::fill(pixels_.begin(), pixels_.end(), 0);
        const int wx = x * 128 + 64;
        const int wz = y * 128 + 64;
        scene_set_camera(&scene_, wx, -world_get_elevation(world_.get(), wx, wz), wz, 912, yaw, 0,
                         6400);
        scene_render(&scene_);
        // the scene draws rows of its viewport's width, one after the other
        return std::vector<uint32_t>(pixels_.begin(), pixels_.begin() + VIEW_WIDTH * VIEW_HEIGHT);
    }
    static constexpr int VIEW_WIDTH = 320;
    static constexpr int VIEW_HEIGHT = 200;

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
    std::vector<game_model*> boxes_;
    std::vector<uint8_t> texels_[3];
    uint32_t palettes_[3][256] = {};
    std::vector<uint8_t> maps_;
    std::vector<uint32_t> pixels_;
    surface surface_;
    scene scene_;
    std::unique_ptr<world> world_ = std::make_unique<world>();
};

TEST_F(WorldSampleRegion, TheVillageBlocksTheSameSidesInBothPrograms)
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

uint64_t checksum(const std::vector<uint32_t>& pixels)
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels) {
        h = (h ^ p) * 1099511628211ull;
    }
    return h;
}

TEST_F(WorldSampleRegion, TheSampleRegionsMinimapAndViews)
{
    init_sin_cos_tables();
    world_load_region(world_.get(), 120 + MAP_OFFSET_X, 456 + MAP_OFFSET_Y, 0);
    const std::vector<uint32_t>& minimap = surface_.sprite_pixels[1999];
    ASSERT_EQ(minimap.size(), 285u * 285u);
    EXPECT_TRUE(golden_match("world_sample_minimap", minimap.data(), 285, 285));

    scene_set_bounds(&scene_, VIEW_WIDTH, VIEW_HEIGHT);
    scene_.clip_far_3d = 9000;
    scene_.clip_far_2d = 9000;
    scene_.fog_z_distance = 8000;
    for (int yaw : {0, 256, 512, 768}) {
        SCOPED_TRACE(yaw);
        std::vector<uint32_t> view = render(20, 20, yaw);
        EXPECT_EQ(checksum(view), checksum(render(20, 20, yaw)));    // the same every time
        std::string name = "world_sample_yaw" + std::to_string(yaw);
        EXPECT_TRUE(golden_match(name.c_str(), view.data(), VIEW_WIDTH, VIEW_HEIGHT));
    }

    // the village's objects, placed from the map as the login views place them
    make_boxes();
    int before = scene_.model_count;
    world_add_map_objects(world_.get(), boxes_.data());
    EXPECT_GT(scene_.model_count - before, 20);
    std::vector<uint32_t> view = render(20, 20, 128);
    EXPECT_TRUE(golden_match("world_sample_objects", view.data(), VIEW_WIDTH, VIEW_HEIGHT));
    for (int i = before; i < scene_.model_count; i++) {
        game_model* copy = scene_.models[i];
        scene_.models[i] = nullptr;
        delete copy;
    }
    scene_.model_count = before;
}

} // namespace
