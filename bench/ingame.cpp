// The in-game frame at the village crossroads with a crowd in view: 50
// players and 50 NPCs around the local player, told by the server's own
// messages over a socket pair (view, steps every server tick, appearance
// records, chat), in their worn animations, some of them talking. One frame is
// one update step and one fenclient_draw_game at 512 x 346, headless (SDL's
// dummy driver) on the sample world's archives, pinned to one core. Reports
// the median, 95th and 99th percentile and maximum frame time over 2000 frames after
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
#include "chat_codec.h"
#include "game/client_session.h"
#include "opcodes.h"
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
constexpr int ME = 7;                         // the local player's server index
constexpr int FIRST_PLAYER = 100;
constexpr int FIRST_NPC = 200;

// One walker of the crowd: its offset from the player in tiles, walking
// three tiles one way along x or y and three back.
struct walker {
    int dx;
    int dy;
    int axis;                                 // 0 along x, 1 along y
};

std::vector<walker> crowd(int salt)
{
    std::vector<walker> out;
    for (int i = 0; i < CROWD; ++i) {
        const int k = i * 7 + salt * 3;
        out.push_back({k % 13 - 6, (k / 13) % 13 - 6, i & 1});
    }
    return out;
}

// The step direction of a walker at server tick `step` (2 +x, 6 -x, 4 +y, 0 -y).
int step_direction(const walker& w, int step)
{
    const bool forth = (step / 3) % 2 == 0;
    return w.axis == 0 ? (forth ? 2 : 6) : (forth ? 4 : 0);
}

std::vector<uint8_t> packed_chat(const char* text)
{
    uint8_t out[CHAT_ENCODED_SIZE];
    const int n = chat_message_encode(text, out);
    return std::vector<uint8_t>(out, out + n);
}

// The first server tick: the world info, everyone entering the view, their
// looks.
void enter_view(client_session& session, const std::vector<walker>& players, const std::vector<walker>& npcs)
{
    session.deliver(message_writer(OP_SRV_WORLD_INFO).shorts(ME).shorts(2304).shorts(1776).shorts(0).shorts(944).body);
    bit_writer b;
    b.put(START_X, 11).put(START_Y, 13).put(4, 4).put(0, 8);
    for (int i = 0; i < CROWD; ++i) {
        const walker& w = players[static_cast<size_t>(i)];
        b.put(static_cast<uint32_t>(FIRST_PLAYER + i), 11).put(static_cast<uint32_t>(w.dx) & 31, 5);
        b.put(static_cast<uint32_t>(w.dy) & 31, 5).put(0, 4).put(1, 1);
    }
    session.deliver(message_writer(OP_SRV_PLAYER_MOVEMENT).bytes(b.bytes).body);
    bit_writer n;
    n.put(0, 8);
    for (int i = 0; i < CROWD; ++i) {
        const walker& w = npcs[static_cast<size_t>(i)];
        n.put(static_cast<uint32_t>(FIRST_NPC + i), 12).put(static_cast<uint32_t>(w.dx) & 31, 5);
        n.put(static_cast<uint32_t>(w.dy) & 31, 5).put(0, 4).put(static_cast<uint32_t>(i % NPC_TYPES), 10);
    }
    session.deliver(message_writer(OP_SRV_NPC_MOVEMENT).bytes(n.bytes).body);
    message_writer looks(OP_SRV_PLAYER_UPDATE);
    looks.shorts(CROWD + 1);
    for (int i = 0; i <= CROWD; ++i) {
        const int index = i == CROWD ? ME : FIRST_PLAYER + i;
        char name[16];
        std::snprintf(name, sizeof name, "walker%d", i);
        looks.shorts(index).byte(5).shorts(1).longs(static_cast<uint64_t>(encode_username(name))).byte(5);
        looks.byte(i % 3 == 0 ? 4 : 1).byte(2).byte(3).byte(0).byte(i % 4 == 0 ? 10 : 0);
        looks.byte(i % 10).byte(i % 15).byte((i + 5) % 15).byte(i % 5).byte(3).byte(0);
    }
    session.deliver(looks.body);
}

// Every later server tick: each character one step, a few of them talking.
void server_tick(client_session& session, const std::vector<walker>& players, const std::vector<walker>& npcs,
                 int step)
{
    bit_writer b;
    b.put(START_X, 11).put(START_Y, 13).put(4, 4).put(CROWD, 8);
    for (const walker& w : players)
        b.put(1, 1).put(0, 1).put(static_cast<uint32_t>(step_direction(w, step)), 3);
    session.deliver(message_writer(OP_SRV_PLAYER_MOVEMENT).bytes(b.bytes).body);
    bit_writer n;
    n.put(CROWD, 8);
    for (const walker& w : npcs)
        n.put(1, 1).put(0, 1).put(static_cast<uint32_t>(step_direction(w, step)), 3);
    session.deliver(message_writer(OP_SRV_NPC_MOVEMENT).bytes(n.bytes).body);
    static const std::vector<uint8_t> chat = packed_chat("Lovely weather at the crossroads");
    message_writer talk(OP_SRV_PLAYER_UPDATE);
    talk.shorts(CROWD / 5);
    for (int i = step % 5; i < CROWD; i += 5)
        talk.shorts(FIRST_PLAYER + i).byte(1).byte(static_cast<int>(chat.size())).bytes(chat);
    session.deliver(talk.body);
    (void)session.sent();                     // what the client sent, read as a server would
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
    client_session session;
    fenclient* fen = session.fen;
    if (!fen) {
        state.SkipWithError(session.game.error.c_str());
        return;
    }
    const std::vector<walker> players = crowd(0);
    const std::vector<walker> npcs = crowd(1);
    enter_view(session, players, npcs);
    std::vector<double> ms;
    uint32_t sum = 0;
    for (auto _ : state) {
        ms.clear();
        for (int f = 0; f < WARM_UP + FRAMES; ++f) {
            const auto t0 = std::chrono::steady_clock::now();
            if (f % TICK_FRAMES == 0)
                server_tick(session, players, npcs, f / TICK_FRAMES);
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
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
    state.counters["sprites"] = fen->scene->sprite_count;
    state.counters["checksum"] = sum;
    std::printf("in view: %d players, %d NPCs; framebuffer checksum %08x\n", fen->known_player_count,
                fen->known_npc_count, sum);
}
BENCHMARK(BM_IngameFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
