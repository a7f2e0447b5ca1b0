// A logged-in client on the sample world for the in-game tests: the real
// game start, the region loaded around the local player at the village
// crossroads, no connection.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fenclient.h"
#include "game/client_game.h"
#include "game_character.h"
#include "golden.h"
#include "model.h"
#include "options.h"
#include "scene.h"
#include "surface.h"
#include "utility.h"
#include "world.h"

constexpr int START_X = 120;              // server tile of the crossroads
constexpr int START_Y = 456;
constexpr int NPC_VILLAGER = 2;

// The engine's tables, built as the program's start builds them.
struct engine_tables {
    engine_tables()
    {
        init_sin_cos_tables();
        surface_global_init();
        world_init_terrain_colours();
    }
};

// A logged-in client on the sample world with its local player on the
// crossroads; no connection (the update step then reads no messages).
struct ingame {
    engine_tables tables;
    client_game game;
    fenclient* fen = nullptr;

    ingame()
    {
        fen = game.fen;
        if (!fen)
            return;
        fen->logged_in = 1;
        fen->world_offset_x = 2304;
        fen->world_offset_y = 1776;
        fen->plane_rows = 944;
        fen->world_plane = 0;
        fen->options->show_roofs = 1;
        fenclient_load_next_region(fen, START_X, START_Y);
        fen->local_tile_x = START_X - fen->region_origin_x;
        fen->local_tile_y = START_Y - fen->region_origin_y;
        fen->local_player = add_player(0, fen->local_tile_x, fen->local_tile_y, 4);
    }
    ~ingame()
    {
        if (!fen)
            return;
        for (int i = 0; i < fen->wall_object_count; ++i)
            free_model(fen->wall_objects[i].model);
        for (int i = 0; i < fen->object_count; ++i)
            free_model(fen->objects[i].model);
        fenclient_free_characters(fen);
    }
    ingame(const ingame&) = delete;
    ingame& operator=(const ingame&) = delete;

    void free_model(game_model*& m)
    {
        if (!m)
            return;
        scene_remove_model(fen->scene, m);
        game_model_destroy(m);
        delete m;
        m = nullptr;
    }

    // A player in the default look standing on region tile (x, y).
    game_character* add_player(int index, int x, int y, int facing)
    {
        game_character* c = fenclient_add_player(fen, index, x * 128 + 64, y * 128 + 64, facing);
        if (!c)
            return nullptr;
        c->worn_animations[0] = 1;    // head, body, legs
        c->worn_animations[1] = 2;
        c->worn_animations[2] = 3;
        c->hair_colour = 2;
        c->top_colour = 8;
        c->bottom_colour = 14;
        return c;
    }
    game_character* add_npc(int index, int x, int y, int facing, int type)
    {
        return fenclient_add_npc(fen, index, x * 128 + 64, y * 128 + 64, facing, type);
    }
};

// A frame of the world against its reviewed golden, allowing for the shade
// changes that new content and renderer tweaks bring: at least `share`
// percent of the pixels within `tolerance` on every channel. A broken frame
// (black, missing characters, a wrong camera) is far outside that.
// UPDATE_GOLDEN=1 rewrites the golden; a failure writes the actual picture
// to BUILD/golden-actual/NAME.png.
inline ::testing::AssertionResult near_golden(const char* name, const uint32_t* pixels, int width,
                                              int height, int tolerance, int share)
{
    const framebuffer fb = {const_cast<uint32_t*>(pixels), width, height};
    const std::string golden = std::string(DHC_SOURCE_DIR) + "/game-client/tests/golden/" + name + ".png";
    const char* update = std::getenv("UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        if (!golden_write_png(golden, fb.pixels, fb.width, fb.height))
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    std::vector<uint32_t> want;
    int w = 0, h = 0;
    if (!golden_read_png(golden, &want, &w, &h))
        return ::testing::AssertionFailure() << "no golden " << golden;
    if (w != fb.width || h != fb.height)
        return ::testing::AssertionFailure() << name << ": size " << fb.width << "x" << fb.height
                                             << ", golden " << w << "x" << h;
    long near = 0;
    for (int i = 0; i < w * h; ++i) {
        const uint32_t a = fb.pixels[i], b = want[static_cast<size_t>(i)];
        bool ok = true;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            ok = ok && d <= tolerance && -d <= tolerance;
        }
        near += ok;
    }
    if (near * 100 >= static_cast<long>(share) * w * h)
        return ::testing::AssertionSuccess();
    const std::string dir = std::string(DHC_BINARY_DIR) + "/golden-actual";
    std::filesystem::create_directories(dir);
    golden_write_png(dir + "/" + name + ".png", fb.pixels, fb.width, fb.height);
    return ::testing::AssertionFailure() << name << ": " << near << " of " << w * h
                                         << " pixels near the golden (actual in " << dir << ")";
}

inline ::testing::AssertionResult near_golden(const char* name, const framebuffer& fb, int tolerance,
                                              int share)
{
    return near_golden(name, fb.pixels, fb.width, fb.height, tolerance, share);
}
