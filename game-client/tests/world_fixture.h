// A world over map sectors the test writes: definitions of our own, a maps
// archive of legacy sectors, a surface and a scene, and readers of the
// chunk models a region load builds.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine_services.h"
#include "engine_stub.h"
#include "model.h"
#include "scene.h"
#include "sector_files.h"
#include "surface.h"
#include "utility.h"
#include "world.h"

// Floor overlays of the fixture (overlay code = number + 1).
constexpr int FLOOR_ROAD = 0;          // plain
constexpr int FLOOR_WOOD = 1;          // indoor
constexpr int FLOOR_WATER = 2;         // water, blocking
constexpr int FLOOR_ROCK = 3;          // plain, blocking
constexpr int FLOOR_BANK = 4;          // keeps water edges off
constexpr int FLOOR_DIAGONAL = 5;      // follows diagonal walls
constexpr int FLOOR_DEEP_WATER = 11;   // overlay 12: water of the other texture
// Walls (map code = number + 1).
constexpr int WALL_STONE = 0;          // blocking, height 192
constexpr int WALL_HIDDEN = 1;         // invisible, height 100
constexpr int WALL_FENCE = 2;          // not blocking, height 96
constexpr int WALL_HALF = 3;           // blocking 2 (map walls block, wall objects not)
// Roofs (map code = number + 1).
constexpr int ROOF_SLATE = 0;          // height 64
// Objects.
constexpr int OBJECT_TREE = 0;         // 1 x 1 solid
constexpr int OBJECT_FOUNTAIN = 1;     // 2 x 2 solid
constexpr int OBJECT_BENCH = 2;        // 1 x 3 solid

constexpr int FIXTURE_WIDTH = 512;
constexpr int FIXTURE_HEIGHT = 346;
constexpr int MINIMAP_SPRITE = 1999;

inline int16_t fixture_fill(int r, int g, int b)
{
    return static_cast<int16_t>(scene_rgb_to_fill(r, g, b));
}

// One face of a chunk model: fills, pick tag and vertex positions.
struct built_face {
    int front = 0;
    int back = 0;
    int tag = 0;
    std::vector<std::array<int, 3>> points;   // x, height (negative up), z
};

class world_fixture : public testing::Test {
protected:
    void SetUp() override
    {
        tiles_.resize(12);
        tiles_[FLOOR_ROAD] = {fixture_fill(160, 160, 160), 0, 0};
        tiles_[FLOOR_WOOD] = {fixture_fill(140, 90, 40), 2, 0};
        tiles_[FLOOR_WATER] = {fixture_fill(0, 0, 255), 4, 1};
        tiles_[FLOOR_ROCK] = {fixture_fill(90, 90, 90), 0, 1};
        tiles_[FLOOR_BANK] = {fixture_fill(200, 180, 120), 3, 0};
        tiles_[FLOOR_DIAGONAL] = {fixture_fill(120, 120, 200), 5, 0};
        for (int i = 6; i < 11; i++) {
            tiles_[static_cast<size_t>(i)] = {fixture_fill(100, 200, 100), 0, 0};
        }
        tiles_[FLOOR_DEEP_WATER] = {fixture_fill(0, 0, 160), 4, 0};
        walls_.resize(4);
        auto wall = [this](int n, int height, int blocking, int invisible) {
            wall_object_definition& d = walls_[static_cast<size_t>(n)];
            d.height = static_cast<uint16_t>(height);
            d.front_fill = fixture_fill(200, 200, 200);
            d.back_fill = fixture_fill(150, 150, 150);
            d.blocking = static_cast<uint8_t>(blocking);
            d.invisible = static_cast<uint8_t>(invisible);
        };
        wall(WALL_STONE, 192, 1, 0);
        wall(WALL_HIDDEN, 100, 1, 1);
        wall(WALL_FENCE, 96, 0, 0);
        wall(WALL_HALF, 150, 2, 0);
        roofs_ = {{64, 3}};
        objects_.resize(3);
        auto object = [this](int n, int width, int height, int model) {
            object_definition& d = objects_[static_cast<size_t>(n)];
            d.width = static_cast<uint8_t>(width);
            d.height = static_cast<uint8_t>(height);
            d.type = 1;
            d.model_index = model;
        };
        object(OBJECT_TREE, 1, 1, 0);
        object(OBJECT_FOUNTAIN, 2, 2, 0);
        object(OBJECT_BENCH, 1, 3, 0);

        engine_stub& stub = engine_stub_reset();
        stub.host.tiles = tiles_.data();
        stub.host.tile_count = static_cast<int>(tiles_.size());
        stub.host.walls = walls_.data();
        stub.host.wall_count = static_cast<int>(walls_.size());
        stub.host.roofs = roofs_.data();
        stub.host.roof_count = static_cast<int>(roofs_.size());
        stub.host.objects = objects_.data();
        stub.host.object_count = static_cast<int>(objects_.size());
        pixels_.assign(static_cast<size_t>(FIXTURE_WIDTH * FIXTURE_HEIGHT), 0);
        stub.host.screen = {pixels_.data(), FIXTURE_WIDTH, FIXTURE_HEIGHT};
        utility_srand(1);
        surface_global_init();
        surface_new(&surface_, FIXTURE_WIDTH, FIXTURE_HEIGHT, 4000, &stub.host);
        scene_new(&scene_, &surface_, 1000, 0, 10);
        world_init_terrain_colours();
        world_new(world_.get(), &scene_, &surface_, 27);
        world_->base_media_sprite = MINIMAP_SPRITE + 1;
    }

    void TearDown() override { world_reset(world_.get(), 1); }

    // The sector of plane p at (sx, sy), made on first use: flat open ground.
    sector_data& sector(int plane, int sx, int sy) { return sectors_[{plane, sx, sy}]; }

    // Writes every sector made so far into the maps archive and attaches it.
    void pack()
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
        for (const auto& [key, data] : sectors_) {
            char name[64];
            world_sector_name(name, std::get<0>(key), std::get<1>(key), std::get<2>(key), ".tm");
            entries.emplace_back(name, encode_tm(data));
        }
        maps_ = pack_archive(entries);
        world_->maps_archive = maps_.data();
        world_->maps_archive_length = maps_.size();
    }

    // The region of the sectors (50..51, 50..51) of a plane: map tile
    // (2424, 2424) loads them, region tile (x, y) is sector tile
    // ((x mod 48), (y mod 48)) of sector (50 + x / 48, 50 + y / 48).
    static constexpr int REGION_TILE = 2424;
    sector_data& sector_of_tile(int plane, int x, int y)
    {
        return sector(plane, 50 + x / 48, 50 + y / 48);
    }
    static int entry(int x, int y) { return (x % 48) * 48 + y % 48; }
    void set_overlay(int plane, int x, int y, int floor)
    {
        sector_of_tile(plane, x, y).overlays[static_cast<size_t>(entry(x, y))] =
            static_cast<uint8_t>(floor + 1);
    }
    void set_wall_x(int plane, int x, int y, int wall)
    {
        sector_of_tile(plane, x, y).walls_x[static_cast<size_t>(entry(x, y))] =
            static_cast<uint8_t>(wall + 1);
    }
    void set_wall_y(int plane, int x, int y, int wall)
    {
        sector_of_tile(plane, x, y).walls_y[static_cast<size_t>(entry(x, y))] =
            static_cast<uint8_t>(wall + 1);
    }
    void set_diagonal(int plane, int x, int y, int code)
    {
        sector_of_tile(plane, x, y).diagonals[static_cast<size_t>(entry(x, y))] =
            static_cast<uint16_t>(code);
    }
    void set_roof(int plane, int x, int y, int roof)
    {
        sector_of_tile(plane, x, y).roofs[static_cast<size_t>(entry(x, y))] =
            static_cast<uint8_t>(roof + 1);
    }
    void set_height(int plane, int x, int y, int height)
    {
        sector_of_tile(plane, x, y).heights[static_cast<size_t>(entry(x, y))] =
            static_cast<uint8_t>(height);
    }
    void set_direction(int plane, int x, int y, int direction)
    {
        sector_of_tile(plane, x, y).directions[static_cast<size_t>(entry(x, y))] =
            static_cast<uint8_t>(direction);
    }
    // The four sectors of the region on a plane exist (open ground), so none is cleared.
    void make_region(int plane)
    {
        for (int sx = 50; sx <= 51; sx++) {
            for (int sy = 50; sy <= 51; sy++) {
                sector(plane, sx, sy);
            }
        }
    }

    void load(int plane = 0)
    {
        pack();
        world_load_region(world_.get(), REGION_TILE, REGION_TILE, plane);
    }

    // Every face of a row of chunk models.
    static std::vector<built_face> faces_of(game_model* const* chunks)
    {
        std::vector<built_face> out;
        for (int c = 0; c < REGION_CHUNKS; c++) {
            const game_model* m = chunks[c];
            if (m == nullptr) {
                continue;
            }
            for (int f = 0; f < m->face_count; f++) {
                built_face face;
                face.front = m->face_fill_front[f];
                face.back = m->face_fill_back[f];
                face.tag = m->face_tag != nullptr ? m->face_tag[f] : 0;
                for (int k = 0; k < m->face_vertex_count[f]; k++) {
                    int v = m->face_vertices[f][k];
                    face.points.push_back({m->vertex_x[v], m->vertex_y[v], m->vertex_z[v]});
                }
                out.push_back(face);
            }
        }
        return out;
    }

    // The terrain faces of region tile (x, y), found through their pick tags.
    std::vector<built_face> terrain_faces(int x, int y) const
    {
        std::vector<built_face> out;
        for (const built_face& f : faces_of(world_->terrain_chunks)) {
            int n = f.tag - TERRAIN_TAG_BASE;
            if (n >= 0 && n < REGION_FACE_TILES && world_->face_tile_x[n] == x &&
                world_->face_tile_y[n] == y) {
                out.push_back(f);
            }
        }
        return out;
    }

    // The minimap sprite's pixel at sprite column u, row v.
    uint32_t minimap_pixel(int u, int v) const
    {
        const std::vector<uint32_t>& p = surface_.sprite_pixels[MINIMAP_SPRITE];
        int w = surface_.sprite_width[MINIMAP_SPRITE];
        return p[static_cast<size_t>(v * w + u)];
    }

    std::vector<tile_definition> tiles_;
    std::vector<wall_object_definition> walls_;
    std::vector<roof_definition> roofs_;
    std::vector<object_definition> objects_;
    std::map<std::tuple<int, int, int>, sector_data> sectors_;
    std::vector<uint8_t> maps_;
    std::vector<uint32_t> pixels_;
    surface surface_;
    scene scene_;
    std::unique_ptr<world> world_ = std::make_unique<world>();
};
