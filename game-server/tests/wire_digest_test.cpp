// Every byte the server sends on a seeded run, folded into one digest: a
// few hundred players in two crowds and spread over the map, walking,
// chatting and changing looks, with NPCs, locs, a door that opens and shuts
// and ground items that come and go, over some dozens of ticks through the
// real server_tick. Work on the send phase's speed must leave every client's
// bytes as they were, and this digest says whether it did. The same run is
// made twice: once reading each player's output buffer after every tick,
// once with every player on a real TCP connection over 127.0.0.1 and the
// sends made by the sender thread, folding in what the clients receive.
//
// Re-recording: when a change is meant to alter what clients receive, run
//   build/wire_digest_test --gtest_filter='WireDigest.*'
// read the "digest" line it prints, check the change is the intended one,
// and put the printed values into EXPECTED_DIGEST and EXPECTED_BYTES below.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "fnv.h"
#include "loopback_players.h"
#include "net.h"
#include "server_world.h"
#include "util.h"
#include "world_fixture.h"
#include "zone.h"

namespace {

constexpr uint64_t EXPECTED_DIGEST = 0x159809e5d591a924ull;
constexpr uint64_t EXPECTED_BYTES = 14321412;

constexpr int TICKS = 60;
constexpr int CROWD_A = 300;                 // in one 8 x 8 square: more than a known list holds
constexpr int CROWD_B = 50;                  // a second, looser crowd that drifts
constexpr int SPREAD = 160;                  // over a 320 x 320 stretch
constexpr int NPC_COUNT = 120;
constexpr int A_X = 200;
constexpr int A_Y = 200;
constexpr int B_X = 230;
constexpr int B_Y = 210;
constexpr int SPREAD_X = 60;
constexpr int SPREAD_Y = 60;
constexpr int SPREAD_SIZE = 320;
// The sender thread for one test: stopped, its last batch sent, at the end.
struct sender_on {
    sender_on() { started = net_sender_start() == 0; }
    ~sender_on() { net_sender_stop(); }
    sender_on(const sender_on&) = delete;
    sender_on& operator=(const sender_on&) = delete;
    bool started = false;
};

class WireDigest : public world_fixture {
protected:
    // The test's own draws: mt19937 is the same everywhere; no library
    // distribution, whose results differ between standard libraries.
    uint32_t draw(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
    int offset(int radius) { return static_cast<int>(draw(static_cast<uint32_t>(2 * radius + 1))) - radius; }

    static int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

    void walk(player* p, int x, int y)
    {
        p->mob.path_x[0] = static_cast<uint16_t>(x);
        p->mob.path_y[0] = static_cast<uint16_t>(y);
        p->mob.path_pos = 0;
        p->mob.path_len = 1;
    }

    void chat(player* p)
    {
        uint8_t len = static_cast<uint8_t>(1 + draw(20));
        std::vector<uint8_t> words(len);
        for (auto& b : words) {
            b = static_cast<uint8_t>('a' + draw(26));
        }
        set_chat(&p->mob, words, words);
        p->chat_kind = 1;
    }

    player* add(int slot, int x, int y)
    {
        player* p = add_player(slot, x, y, slot % 3 == 0 ? 203 : 204);
        p->last_packet_tick = g_server.tick;
        return p;
    }

    // The seeded run; with tcp, every player is on a connection of it and the
    // digest is made of what the clients receive.
    void run(loopback_players* tcp, uint64_t* digest_out, uint64_t* bytes_out);

    std::mt19937 rng_{20261229u};
};

void WireDigest::run(loopback_players* tcp, uint64_t* digest_out, uint64_t* bytes_out)
{
    rng_seed(g_server.rng, 4242u);
    struct walker {
        player* p;
        int home_x, home_y, radius;
    };
    std::vector<walker> walkers;
    int slot = 0;
    for (int i = 0; i < CROWD_A; i++, slot++) {
        walkers.push_back({add(slot, A_X + offset(4), A_Y + offset(4)), A_X, A_Y, 4});
    }
    for (int i = 0; i < CROWD_B; i++, slot++) {
        walkers.push_back({add(slot, B_X + offset(6), B_Y + offset(6)), B_X, B_Y, 8});
    }
    for (int i = 0; i < SPREAD; i++, slot++) {
        int x = SPREAD_X + static_cast<int>(draw(SPREAD_SIZE));
        int y = SPREAD_Y + static_cast<int>(draw(SPREAD_SIZE));
        walkers.push_back({add(slot, x, y), x, y, 12});
    }
    for (int i = 0; i < NPC_COUNT; i++) {
        int x = i < NPC_COUNT / 2 ? A_X + offset(10) : SPREAD_X + static_cast<int>(draw(SPREAD_SIZE));
        int y = i < NPC_COUNT / 2 ? A_Y + offset(10) : SPREAD_Y + static_cast<int>(draw(SPREAD_SIZE));
        npc* n = add_npc(i, x, y, static_cast<uint16_t>(i % 3 == 0 ? NPC_COW : NPC_CHICKEN));
        n->mob.path_x[0] = static_cast<uint16_t>(x + offset(3));
        n->mob.path_y[0] = static_cast<uint16_t>(y + offset(3));
        n->mob.path_len = 1;
    }
    // locs and bounds around the first crowd, a door that opens and shuts
    for (int i = 0; i < 12; i++) {
        ASSERT_NE(zone_set_loc(&g_server, zone_loc{LOC_TREE, LOC_TREE, static_cast<uint16_t>(A_X - 10 + 2 * i),
                                                    static_cast<uint16_t>(A_Y + 9), 0}),
                  nullptr);
        ASSERT_NE(zone_set_bound(&g_server, zone_bound{BOUND_WALL, static_cast<uint16_t>(A_X - 10 + 2 * i),
                                                        static_cast<uint16_t>(A_Y - 9), 0}),
                  nullptr);
    }
    ASSERT_NE(zone_set_loc(&g_server, zone_loc{LOC_TABLE, LOC_TABLE, A_X + 7, A_Y + 3, 2}), nullptr);

    std::vector<uint64_t> digests(static_cast<size_t>(slot), FNV_OFFSET);
    uint64_t total_bytes = 0;
    std::vector<uint8_t> received;       // what a client read, folded in at once
    auto fold = [&](int s, std::vector<uint8_t>* bytes) {
        digests[static_cast<size_t>(s)] = fnv(digests[static_cast<size_t>(s)], bytes->data(), bytes->size());
        total_bytes += bytes->size();
        bytes->clear();
    };
    if (tcp != nullptr) {
        ASSERT_TRUE(tcp->open(slot));
        for (int s = 0; s < slot; s++) {
            ASSERT_TRUE(tcp->connect(s, g_server.players[s])) << "slot " << s;
        }
    }
    for (int t = 0; t < TICKS; t++) {
        for (walker& w : walkers) {
            player* p = w.p;
            p->last_packet_tick = g_server.tick;
            if (p->mob.path_pos >= p->mob.path_len && draw(2) == 0) {
                walk(p, clamp(w.home_x + offset(w.radius), 1, 900), clamp(w.home_y + offset(w.radius), 1, 900));
            }
            if (draw(5) == 0) {
                chat(p);
            }
            if (draw(40) == 0) {
                p->worn_sprites[draw(MAX_ENTITY_SPRITES)] = static_cast<uint8_t>(1 + draw(20));
                p->appearance_changed = 1;
            }
        }
        if (t % 10 == 3) {
            ASSERT_NE(zone_set_bound(&g_server, zone_bound{static_cast<uint16_t>(t % 20 == 3 ? BOUND_DOOR_OPEN
                                                                                              : BOUND_DOOR_SHUT),
                                                            A_X + 3, A_Y - 6, 1}),
                      nullptr);
        }
        if (t % 7 == 0) {
            player* owner = t % 14 == 0 ? walkers[static_cast<size_t>(t)].p : nullptr;
            ASSERT_EQ(server_add_ground_item(&g_server, owner, A_X + offset(6), A_Y + offset(6), 1 + t % 19, 1 + t,
                                             15),
                      0);
        }
        if (t == TICKS / 2) {
            // some leave, one walks far off to another part of the map
            for (int s = CROWD_A - 10; s < CROWD_A; s++) {
                // out of its zone first, as a real logout's release does
                player* p = g_server.players[s];
                if (tcp != nullptr) {
                    tcp->finish(s, p, &received);
                    fold(s, &received);
                }
                zone_remove_player(zone_get(p->mob.x, p->mob.y), p->mob.id);
                remove_player(s);
            }
            walkers.erase(walkers.begin() + (CROWD_A - 10), walkers.begin() + CROWD_A);
            place(walkers[0].p, SPREAD_X + 5, SPREAD_Y + 5);
            walkers[0].home_x = SPREAD_X + 5;
            walkers[0].home_y = SPREAD_Y + 5;
        }
        server_tick(&g_server);
        if (tcp != nullptr) {
            // as the loop's wait would be: the sender works while nothing
            // of the world moves
            net_sender_wait();
        }
        for (int s = 0; s < slot; s++) {
            player* p = g_server.players[s];
            if (p == nullptr) {
                continue;
            }
            ASSERT_FALSE(p->removal) << "slot " << s << " tick " << t;
            if (tcp != nullptr) {
                tcp->read(s, &received);
                fold(s, &received);
                continue;
            }
            digests[static_cast<size_t>(s)] = fnv(digests[static_cast<size_t>(s)], p->output, p->output_len);
            total_bytes += p->output_len;
            p->output_len = 0;
            p->output_sent = 0;
        }
    }
    if (tcp != nullptr) {
        net_sender_wait();
        for (int s = 0; s < slot; s++) {
            if (g_server.players[s] != nullptr) {
                tcp->finish(s, g_server.players[s], &received);
                fold(s, &received);
            }
        }
    }
    uint64_t digest = FNV_OFFSET;
    for (uint64_t d : digests) {
        uint8_t b[8];
        for (int i = 0; i < 8; i++) {
            b[i] = static_cast<uint8_t>(d >> (8 * i));
        }
        digest = fnv(digest, b, sizeof b);
    }
    std::printf("digest 0x%016llxull, bytes %llu\n", static_cast<unsigned long long>(digest),
                static_cast<unsigned long long>(total_bytes));
    *digest_out = digest;
    *bytes_out = total_bytes;
}

TEST_F(WireDigest, EveryClientsBytesStayTheSameOnASeededRun)
{
    uint64_t digest = 0;
    uint64_t bytes = 0;
    ASSERT_NO_FATAL_FAILURE(run(nullptr, &digest, &bytes));
    EXPECT_GT(bytes, 100000u);
    EXPECT_EQ(bytes, EXPECTED_BYTES);
    EXPECT_EQ(digest, EXPECTED_DIGEST) << "what the clients receive changed; see the top of this file";
}

// The sender thread sends each connection exactly the bytes the tick queued,
// in order, and the last batch before a close reaches the client.
TEST_F(WireDigest, ClientsOverTcpReceiveTheSameBytesFromTheSenderThread)
{
    loopback_players tcp;
    sender_on sender;
    ASSERT_TRUE(sender.started);
    uint64_t digest = 0;
    uint64_t bytes = 0;
    ASSERT_NO_FATAL_FAILURE(run(&tcp, &digest, &bytes));
    EXPECT_EQ(bytes, EXPECTED_BYTES);
    EXPECT_EQ(digest, EXPECTED_DIGEST);
}

} // namespace
