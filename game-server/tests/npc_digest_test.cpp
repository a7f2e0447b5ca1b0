// What NPCs do on a seeded run, folded into one digest: hunters that pick
// players, chase, fight and lose them, NPCs that fight back, wanderers that
// bump into each other, into players and into walls, over some dozens of
// ticks through the real server_tick. Every client's bytes go in, and after
// each tick every NPC's and player's tile, hitpoints and fight. Work on the
// speed of the NPC rules must leave all of it as it was.
//
// Re-recording: when a change is meant to alter what NPCs do, run
//   build/npc_digest_test
// read the "digest" line it prints, check the change is the intended one,
// and put the printed value into EXPECTED_DIGEST below.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "fnv.h"
#include "npc.h"
#include "server_world.h"
#include "stat.h"
#include "util.h"
#include "world_fixture.h"
#include "zone.h"

namespace {

constexpr uint64_t EXPECTED_DIGEST = 0x4d44d7fb1745970cull;

constexpr int TICKS = 120;
constexpr int PLAYERS = 150;
constexpr int HUNTERS = 120;
constexpr int WANDERERS = 240;
constexpr int AREA_X = 100;                  // players and NPCs within a 64 x 64 stretch
constexpr int AREA_Y = 100;
constexpr int AREA_SIZE = 64;
uint64_t fnv_value(uint64_t h, int64_t v)
{
    uint8_t b[8];
    for (int i = 0; i < 8; i++) {
        b[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    }
    return fnv(h, b, sizeof b);
}

uint64_t fold_mob(uint64_t h, const mob& m)
{
    const int64_t values[] = {m.x, m.y, m.dir, m.in_combat, m.stat_cur[SKILL_HITS], m.combat_player, m.combat_npc,
                              m.follow_player, m.path_len, m.path_pos};
    for (int64_t v : values) {
        h = fnv_value(h, v);
    }
    return h;
}

class NpcDigest : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        stat_init_xp_table();
        g_server.xp_multiplier = 1;
        g_server.restrict_npc_aggression = 0;
        npc_config& hunter = g_server.npc_configs[NPC_GUARD];
        hunter.aggression = NPC_HUNTS;
        hunter.attack = 3;
        hunter.defence = 3;
        hunter.strength = 3;
        hunter.hits = 6;
        hunter.level = 4;
        hunter.hunt_range = 5;
        hunter.wander_range = 6;
        hunter.respawn = 40;
        hunter.regeneration = 8;
        npc_config& cow = g_server.npc_configs[NPC_COW];
        cow.aggression = NPC_FIGHTS_BACK;
        cow.wander_range = 4;
        cow.respawn = 30;
        g_server.npc_configs[NPC_CHICKEN].wander_range = 8;
    }

    uint32_t draw(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
    int tile_x() { return AREA_X + static_cast<int>(draw(AREA_SIZE)); }
    int tile_y() { return AREA_Y + static_cast<int>(draw(AREA_SIZE)); }

    std::mt19937 rng_{20261230u};
};

TEST_F(NpcDigest, WhatNpcsDoStaysTheSameOnASeededRun)
{
    rng_seed(g_server.rng, 9191u);
    // walls and blocked tiles across the stretch
    for (int i = 0; i < 200; i++) {
        zone_collision_set(&g_server, tile_x(), tile_y(), i % 3 == 0 ? COLL_BLOCK : i % 3 == 1 ? COLL_WALL_X : COLL_WALL_Y);
    }
    std::vector<player*> players;
    for (int i = 0; i < PLAYERS; i++) {
        player* p = add_player(i, tile_x(), tile_y());
        for (int k = 0; k < 4; k++) {
            p->mob.stat_cur[k] = static_cast<uint8_t>(5 + draw(10));
            p->mob.stat_base[k] = p->mob.stat_cur[k];
        }
        p->mob.stat_cur[SKILL_HITS] = 40;
        p->mob.stat_base[SKILL_HITS] = 40;
        p->combat_level = static_cast<uint8_t>(3 + draw(20));
        players.push_back(p);
    }
    for (int i = 0; i < HUNTERS + WANDERERS; i++) {
        uint16_t type = i < HUNTERS ? NPC_GUARD : (i % 2 == 0 ? NPC_COW : NPC_CHICKEN);
        npc* n = add_npc(i, tile_x(), tile_y(), type);
        n->mob.stat_cur[SKILL_HITS] = g_server.npc_configs[type].hits != 0 ? g_server.npc_configs[type].hits : 5;
        n->mob.stat_base[SKILL_HITS] = n->mob.stat_cur[SKILL_HITS];
    }

    uint64_t digest = FNV_OFFSET;
    uint64_t total_bytes = 0;
    int hunted = 0;                      // player-ticks hunted
    int fighting = 0;                    // NPC-ticks in a fight
    int waiting = 0;                     // NPC-ticks waiting to respawn
    for (int t = 0; t < TICKS; t++) {
        for (player* p : players) {
            p->last_packet_tick = g_server.tick;
            if (!p->mob.in_combat && p->mob.path_pos >= p->mob.path_len && draw(3) == 0) {
                p->mob.path_x[0] = static_cast<uint16_t>(tile_x());
                p->mob.path_y[0] = static_cast<uint16_t>(tile_y());
                p->mob.path_pos = 0;
                p->mob.path_len = 1;
                p->mob.to_entity = 0;
            }
            if (p->mob.stat_cur[SKILL_HITS] < 10) {
                p->mob.stat_cur[SKILL_HITS] = 40; // a quick heal keeps them on their feet
            }
        }
        server_tick(&g_server);
        for (player* p : players) {
            digest = fnv(digest, p->output, p->output_len);
            total_bytes += p->output_len;
            p->output_len = 0;
            p->output_sent = 0;
            digest = fold_mob(digest, p->mob);
            digest = fnv_value(digest, p->hunted_by);
            hunted += p->hunted_by != -1;
        }
        for (int i = 0; i < g_server.npc_high_water; i++) {
            const npc* n = g_server.npcs[i];
            ASSERT_NE(n, nullptr);
            digest = fold_mob(digest, n->mob);
            digest = fnv_value(digest, n->respawn_timer);
            fighting += n->mob.in_combat;
            waiting += n->respawn_timer != 0;
        }
    }
    std::printf("digest 0x%016llxull, bytes %llu; %d hunted, %d fighting, %d waiting\n",
                static_cast<unsigned long long>(digest), static_cast<unsigned long long>(total_bytes), hunted,
                fighting, waiting);
    EXPECT_GT(total_bytes, 100000u);
    EXPECT_GT(hunted, 100);
    EXPECT_GT(fighting, 100);
    EXPECT_GT(waiting, 10);
    EXPECT_EQ(digest, EXPECTED_DIGEST) << "what NPCs do changed; see the top of this file";
}

} // namespace
