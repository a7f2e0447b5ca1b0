// A crowded battlefield: every NPC slot of the server filled (2000 NPCs,
// half of them of a hunting kind), 100 players among them picking fights
// with the nearest NPC whenever they are free, on the sample world loaded
// in this process with its script. The players are records in their slots
// without a connection; what the send phase queues for them is thrown
// away after every tick, as a client reading it all would.
//
// Reported: the length of server_tick over the measured ticks (mean, p99,
// max), the players fighting at the end and the NPCs waiting to respawn.
//
// Usage: bench_combat [ticks] [warm-up ticks]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "codec.h"
#include "database.h"
#include "npc.h"
#include "player.h"
#include "protocol/opcodes.h"
#include "sample_world.h"
#include "script.h"
#include "script_natives.h"
#include "server.h"
#include "server_world.h"
#include "settings.h"
#include "stat.h"
#include "tempdir.h"
#include "util.h"
#include "zone.h"

namespace {

constexpr int NPC_COUNT = MAX_NPC_SLOTS;    // every slot
constexpr int PLAYER_COUNT = 100;
constexpr int FIELD_X = 70;                  // the battlefield: x 70..169, y 406..505
constexpr int FIELD_Y = 406;
constexpr int FIELD_SIZE = 100;
constexpr int SEEK_RANGE = 6;                // a free player attacks an NPC this close
constexpr uint8_t NPC_HUNTS = 3;

// The sample world and the start-up steps the program runs, without the
// listeners and the login key.
bool start_world(const tempdir& dir)
{
    std::string error;
    if (!sample_world_build(DHC_SOURCE_DIR, DHC_BINARY_DIR, dir.path(), &error)) {
        std::fprintf(stderr, "sample world: %s\n", error.c_str());
        return false;
    }
    std::filesystem::copy_file(std::filesystem::path(DHC_SOURCE_DIR) / "world" / "schema.sql", dir.file("schema.sql"));
    std::filesystem::copy(std::filesystem::path(DHC_SOURCE_DIR) / "world" / "lua", dir.file("lua"),
                          std::filesystem::copy_options::recursive);
    server* s = &g_server;
    server_set_defaults(s);
    rng_seed(s->rng, 20261229);
    opcodes_init_rev201();
    opcodes_init_rev203();
    stat_init_xp_table();
    std::string path = dir.write("settings.ini", "[gameplay]\nstart_tile_x = 120\nstart_tile_y = 456\n"
                                                 "[database]\nsqlite_filename = players.db\n")
                           .string();
    if (settings_load(s, path.c_str()) < 0 || chdir(dir.str().c_str()) != 0) {
        return false;
    }
    if (database_init(&s->database) != 0 || server_load_config(s) != 0 || server_load_map(s) != 0) {
        return false;
    }
    s->lua = script_init(s);
    return s->lua != nullptr;
}

// A hunting kind and a kind that only fights back, from the world's own
// definitions (a hunting copy of an attackable kind when the world has no
// hunter). -1 when the world has no attackable kind at all.
bool pick_kinds(int* hunter, int* other)
{
    std::vector<npc_config>& configs = g_server.npc_configs;
    *hunter = -1;
    *other = -1;
    for (size_t i = 0; i < configs.size(); i++) {
        if (configs[i].aggression == NPC_HUNTS && *hunter < 0) {
            *hunter = static_cast<int>(i);
        } else if (configs[i].aggression >= 1 && configs[i].aggression < NPC_HUNTS && *other < 0) {
            *other = static_cast<int>(i);
        }
    }
    if (*other < 0) {
        return false;
    }
    if (*hunter < 0) {
        npc_config copy = configs[*other];
        copy.id = static_cast<uint16_t>(configs.size());
        copy.aggression = NPC_HUNTS;
        copy.hunt_range = 5;
        configs.push_back(copy);
        *hunter = copy.id;
    }
    return true;
}

int field_tile(int range)
{
    return server_random_index(&g_server, range);
}

// A logged-in record in the slot, strong enough to last, on a tile of the field.
player* add_player(int slot)
{
    auto* p = new player();
    p->mob.server = &g_server;
    p->mob.id = static_cast<uint16_t>(slot);
    p->login_state = LOGIN_STATE_LOGGED_IN;
    p->revision = 203;
    p->username = encode_username(("fighter" + std::to_string(slot)).c_str());
    for (int s = 0; s < MAX_SKILL_ID; s++) {
        p->mob.stat_cur[s] = p->mob.stat_base[s] = 60;
    }
    p->mob.stat_cur[SKILL_HITS] = p->mob.stat_base[SKILL_HITS] = 99;
    p->mob.x = static_cast<uint16_t>(FIELD_X + field_tile(FIELD_SIZE));
    p->mob.y = static_cast<uint16_t>(FIELD_Y + field_tile(FIELD_SIZE));
    g_server.players[slot] = p;
    g_server.player_high_water = static_cast<uint16_t>(std::max<int>(g_server.player_high_water, slot + 1));
    g_server.players_online++;
    player_change_zone(p, 0xFFFF, 0xFFFF);
    return p;
}

// A free player attacks the nearest NPC within reach, as its client would.
void seek_fight(player* p)
{
    if (p->mob.in_combat || p->mob.combat_npc != -1) {
        return;
    }
    int best = -1;
    int best_d = SEEK_RANGE + 1;
    for (int i = 0; i < g_server.npc_high_water; i++) {
        const npc* n = g_server.npcs[i];
        if (n == nullptr || n->respawn_timer != 0 || n->mob.in_combat) {
            continue;
        }
        int d = std::max(std::abs(n->mob.x - p->mob.x), std::abs(n->mob.y - p->mob.y));
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    if (best >= 0) {
        p->mob.combat_npc = static_cast<int16_t>(best);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int ticks = argc > 1 ? std::atoi(argv[1]) : 500;
    int warm = argc > 2 ? std::atoi(argv[2]) : 50;
    tempdir dir;
    if (!start_world(dir)) {
        std::fprintf(stderr, "world start-up failed\n");
        return 1;
    }
    int hunter = -1;
    int other = -1;
    if (!pick_kinds(&hunter, &other)) {
        std::fprintf(stderr, "the world has no attackable NPC kind\n");
        return 1;
    }
    for (int i = 0; i < NPC_COUNT; i++) {
        int kind = i % 2 == 0 ? hunter : other;
        if (server_add_npc(kind, FIELD_X + field_tile(FIELD_SIZE), FIELD_Y + field_tile(FIELD_SIZE)) < 0) {
            std::fprintf(stderr, "NPC %d could not be added\n", i);
            return 1;
        }
    }
    std::vector<player*> players;
    for (int i = 0; i < PLAYER_COUNT; i++) {
        players.push_back(add_player(i + 1));
    }

    std::vector<double> lengths;
    for (int t = 0; t < warm + ticks; t++) {
        for (player* p : players) {
            p->last_packet_tick = g_server.tick; // a client that keeps talking
            p->mob.last_hit_tick = 0;
            seek_fight(p);
        }
        auto start = std::chrono::steady_clock::now();
        server_tick(&g_server);
        auto end = std::chrono::steady_clock::now();
        if (t >= warm) {
            lengths.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        for (player* p : players) {
            p->output_len = 0;
            p->output_sent = 0;
        }
    }

    int fighting = 0;
    int respawning = 0;
    for (player* p : players) {
        fighting += p->mob.in_combat ? 1 : 0;
    }
    for (int i = 0; i < g_server.npc_high_water; i++) {
        respawning += g_server.npcs[i] != nullptr && g_server.npcs[i]->respawn_timer != 0 ? 1 : 0;
    }
    std::sort(lengths.begin(), lengths.end());
    double total = 0;
    for (double l : lengths) {
        total += l;
    }
    size_t p99 = lengths.empty() ? 0 : std::min(lengths.size() - 1, lengths.size() * 99 / 100);
    std::printf("combat: %d NPCs (%d hunting), %d players, %zu ticks measured after %d\n", NPC_COUNT, NPC_COUNT / 2,
                PLAYER_COUNT, lengths.size(), warm);
    std::printf("tick: mean %.3f ms, p99 %.3f ms, max %.3f ms\n", lengths.empty() ? 0.0 : total / lengths.size(),
                lengths.empty() ? 0.0 : lengths[p99], lengths.empty() ? 0.0 : lengths.back());
    std::printf("at the end: %d players fighting, %d NPCs waiting to respawn\n", fighting, respawning);

    script_engine_shutdown(g_server.lua);
    g_server.lua = nullptr;
    for (player* p : players) {
        g_server.players[p->mob.id] = nullptr;
        delete p;
    }
    database_close(&g_server.database);
    return 0;
}
