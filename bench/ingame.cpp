// The in-game frame at the village crossroads with a crowd in view: 50
// players and 50 NPCs around the local player, walking a tile every server
// tick, in their worn animations, some of them talking or hurt. One frame is
// one update step and one fenclient_draw_game at 512 x 346, headless (SDL's
// dummy driver) on the sample world's archives, pinned to one core. Reports
// the median, 95th percentile and maximum frame time over 2000 frames after
// a warm-up, and a checksum of the last framebuffer.
//
// Usage: bench_ingame [--benchmark_*]
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fenclient.h"
#include "game/client_game.h"
#include "game_character.h"
#include "options.h"
#include "scene.h"
#include "surface.h"
#include "utility.h"
#include "world.h"

namespace {

constexpr int START_X = 120;                  // server tile of the crossroads
constexpr int START_Y = 456;
constexpr int CROWD = 50;
constexpr int FRAMES = 2000;
constexpr int WARM_UP = 200;
constexpr int TICK_FRAMES = 32;               // update steps between the server's steps
constexpr int NPC_TYPES = 6;

struct walker {
    int x;                                    // region tile
    int y;
    int dx;
    int dy;
};

// Tile positions spread over a 13 x 13 square around the player, each
// walking up and down its own short line.
std::vector<walker> crowd(int cx, int cy, int salt)
{
    std::vector<walker> out;
    for (int i = 0; i < CROWD; ++i) {
        const int k = i * 7 + salt * 3;
        walker w = {cx - 6 + k % 13, cy - 6 + (k / 13) % 13, (i & 1) ? 1 : 0, (i & 1) ? 0 : 1};
        out.push_back(w);
    }
    return out;
}

// What the movement messages do each server tick: the view lists move to
// their previous copies and every character is named again at its new tile.
void server_tick(fenclient* fen, std::vector<walker>& players, std::vector<walker>& npcs, int step)
{
    fen->known_player_count_prev = fen->known_player_count;
    std::memcpy(fen->known_players_prev, fen->known_players,
                sizeof(game_character*) * static_cast<size_t>(fen->known_player_count));
    fen->known_player_count = 0;
    fen->known_npc_count_prev = fen->known_npc_count;
    std::memcpy(fen->known_npcs_prev, fen->known_npcs,
                sizeof(game_character*) * static_cast<size_t>(fen->known_npc_count));
    fen->known_npc_count = 0;
    const int lx = fen->local_tile_x;
    const int ly = fen->local_tile_y;
    fenclient_add_player(fen, 0, lx * 128 + 64, ly * 128 + 64, 4);
    const int phase = (step / 3) & 1 ? -1 : 1;        // three tiles one way, three back
    for (int i = 0; i < CROWD; ++i) {
        walker& w = players[static_cast<size_t>(i)];
        w.x += w.dx * phase;
        w.y += w.dy * phase;
        game_character* c = fenclient_add_player(fen, 1 + i, w.x * 128 + 64, w.y * 128 + 64, 0);
        if (!c)
            continue;
        c->worn_animations[0] = 1 + (i % 3 == 0 ? 3 : 0);   // heads 1 and 2
        c->worn_animations[1] = 2;
        c->worn_animations[2] = 3;
        c->worn_animations[4] = i % 4 == 0 ? 10 : 0;        // some carry a sword
        c->hair_colour = static_cast<uint8_t>(i % 10);
        c->top_colour = static_cast<uint8_t>(i % 15);
        c->bottom_colour = static_cast<uint8_t>((i + 5) % 15);
        c->skin_colour = static_cast<uint8_t>(i % 5);
        if (i % 5 == step % 5) {
            std::snprintf(c->chat_text, sizeof c->chat_text, "Lovely weather at the crossroads");
            c->chat_timer = 150;
        }
        if (i % 10 == step % 10) {
            c->hit_timer = 200;
            c->hit_damage = 2;
            c->hits_current = 7;
            c->hits_max = 10;
        }
    }
    for (int i = 0; i < CROWD; ++i) {
        walker& w = npcs[static_cast<size_t>(i)];
        w.x += w.dx * phase;
        w.y += w.dy * phase;
        fenclient_add_npc(fen, 100 + i, w.x * 128 + 64, w.y * 128 + 64, 0, i % NPC_TYPES);
    }
}

uint32_t checksum(const framebuffer& fb)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < fb.width * fb.height; ++i)
        h = (h ^ (fb.pixels[i] & 0xFFFFFF)) * 16777619u;
    return h;
}

void BM_IngameFrame(benchmark::State& state)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);

    init_sin_cos_tables();
    surface_global_init();
    world_init_terrain_colours();
    client_game game;
    fenclient* fen = game.fen;
    if (!fen) {
        state.SkipWithError(game.error.c_str());
        return;
    }
    fen->logged_in = 1;
    fen->world_offset_x = 2304;
    fen->world_offset_y = 1776;
    fen->plane_rows = 944;
    fenclient_load_next_region(fen, START_X, START_Y);
    fen->local_tile_x = START_X - fen->region_origin_x;
    fen->local_tile_y = START_Y - fen->region_origin_y;
    std::vector<walker> players = crowd(fen->local_tile_x, fen->local_tile_y, 0);
    std::vector<walker> npcs = crowd(fen->local_tile_x, fen->local_tile_y, 1);
    server_tick(fen, players, npcs, 0);
    fen->local_player = fen->server_players[0];

    std::vector<double> ms;
    uint32_t sum = 0;
    for (auto _ : state) {
        ms.clear();
        for (int f = 0; f < WARM_UP + FRAMES; ++f) {
            const auto t0 = std::chrono::steady_clock::now();
            if (f % TICK_FRAMES == 0)
                server_tick(fen, players, npcs, f / TICK_FRAMES);
            fenclient_update_game(fen);
            fenclient_draw_game(fen);
            const auto t1 = std::chrono::steady_clock::now();
            if (f >= WARM_UP)
                ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        sum = checksum(fen->host.screen);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    state.counters["max_ms"] = ms.back();
    state.counters["sprites"] = fen->scene->sprite_count;
    state.counters["checksum"] = sum;
    std::printf("in view: %d players, %d NPCs; framebuffer checksum %08x\n", fen->known_player_count,
                fen->known_npc_count, sum);
    fenclient_free_characters(fen);
}
BENCHMARK(BM_IngameFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
