// The client's view of the world against the real server on the sample
// world: the client (A, on the sample archives and SDL's dummy driver) logs
// in beside a scripted player (B); once both accepted their designs A holds
// the starting pack and levels B holds, the NPCs, scenery and wall objects B
// sees; its record of B follows B's walk tile by tile and shows what B says;
// a villager A talks to greets it and offers the script's three choices.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "chat_codec.h"
#include "fenclient.h"
#include "game/client_game.h"
#include "game_character.h"
#include "opcodes.h"
#include "packet_stream.h"
#include "play_client.h"
#include "play_map.h"
#include "sample_world.h"
#include "utility.h"

namespace {

// The server tile of a character's newest waypoint, as A holds it.
std::pair<int, int> newest_tile(const fenclient* fen, const game_character* c)
{
    return {c->path_x[c->path_last] / CHARACTER_TILE + fen->region_origin_x,
            c->path_y[c->path_last] / CHARACTER_TILE + fen->region_origin_y};
}

constexpr uint8_t SERVER_PUBLIC_CHAT = 3;   // the server's own number of the public chat request

std::vector<std::string> g_lines;

void capture(int, const char* text)
{
    g_lines.emplace_back(text);
}

bool logged(const std::string& text)
{
    for (const std::string& l : g_lines) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The NPC of the type in A's view nearest to A.
game_character* nearest_npc(fenclient* fen, int type)
{
    game_character* best = nullptr;
    int best_distance = 0;
    for (int i = 0; i < fen->known_npc_count; i++) {
        game_character* n = fen->known_npcs[i];
        const int d = std::abs(n->world_x - fen->local_player->world_x) + std::abs(n->world_y - fen->local_player->world_y);
        if (n->npc_type == type && (!best || d < best_distance)) {
            best = n;
            best_distance = d;
        }
    }
    return best;
}

bool in_view(const fenclient* fen, const game_character* c)
{
    for (int i = 0; i < fen->known_player_count; i++) {
        if (fen->known_players[i] == c) {
            return true;
        }
    }
    return false;
}

TEST(dispatch_e2e, two_newcomers_see_the_same_world_follow_a_walk_hear_a_word_and_a_villager)
{
    sample_server server;
    std::string error;
    ASSERT_TRUE(server.start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error)) << error;
    ASSERT_TRUE(play_map_load(server.dir().str(), &error)) << error;

    play_client b(server.key(), play_definitions(DHC_SOURCE_DIR));
    ASSERT_EQ(b.log_in(server.port(), "Walker Bee", "walking1"), 0) << server.output();
    ASSERT_TRUE(b.accept_design());

    engine_host host;   // outlives the client, which logs through it
    client_game a;
    ASSERT_NE(a.fen, nullptr) << a.error;
    fenclient* fen = a.fen;
    std::snprintf(fen->server_host, sizeof fen->server_host, "127.0.0.1");
    fen->server_port = server.port();
    std::snprintf(fen->server_rsa_exponent, sizeof fen->server_rsa_exponent, "%s",
                  server.key().public_exponent.c_str());
    std::snprintf(fen->server_rsa_modulus, sizeof fen->server_rsa_modulus, "%s", server.key().modulus.c_str());
    host = fen->host;
    host.log = capture;
    utility_set_host(&host);
    fenclient_login(fen, "Watcher Ay", "watching1", 0);
    ASSERT_EQ(fen->logged_in, 1) << server.output();

    // Both pump their messages, A one a step as the game does.
    auto steps = [&](int count) {
        for (int i = 0; i < count; i++) {
            fenclient_handle_packets(fen);
            (void)b.pump(1);
            usleep(2000);
        }
    };
    game_character* seen = nullptr;
    for (int i = 0; i < 3000 && !(seen && in_view(fen, seen)); i++) {
        steps(1);
        seen = b.slot >= 0 && b.slot < FENCLIENT_MAX_SERVER_PLAYERS ? fen->server_players[b.slot] : nullptr;
    }
    ASSERT_NE(seen, nullptr) << server.output();
    ASSERT_TRUE(in_view(fen, seen));
    steps(200);   // the rest of the first messages (B's looks among them)
    EXPECT_STREQ(seen->display_name, "Walker Bee");
    ASSERT_EQ(newest_tile(fen, seen), std::make_pair(b.x, b.y));

    // A accepts its design as B did (the design screen's message, written
    // here); then the two newcomers hold the same starting pack and levels
    // and see the same NPCs around
    ASSERT_EQ(fen->show_appearance_panel, 1);
    packet_stream_new_packet(fen->packet_stream, OP_CLI_ACCEPT_DESIGN);
    for (int v : {1, 0, 1, 2, 2, 8, 14, 0}) {
        packet_stream_put_byte(fen->packet_stream, v);
    }
    packet_stream_end_packet(fen->packet_stream);
    for (int i = 0; i < 3000 && fen->inventory_item_count != static_cast<int>(b.inventory.size()); i++) {
        steps(1);
    }
    ASSERT_EQ(fen->inventory_item_count, static_cast<int>(b.inventory.size()));
    for (size_t i = 0; i < b.inventory.size(); i++) {
        EXPECT_EQ(fen->inventory_items[i], b.inventory[i].id) << i;
        EXPECT_EQ(static_cast<uint32_t>(fen->inventory_amounts[i]), b.inventory[i].amount) << i;
    }
    for (int i = 0; i < PLAY_SKILLS; i++) {
        EXPECT_EQ(fen->skill_base[i], b.base[i]) << i;
    }
    int npcs_alike = 0;
    for (const play_mob& n : b.npcs) {
        const game_character* c = fen->server_npcs[n.slot];
        if (c) {
            EXPECT_EQ(c->npc_type, n.type) << n.slot;
            npcs_alike++;
        }
    }
    EXPECT_GT(npcs_alike, 0);
    // the scenery and wall objects the server placed around them
    EXPECT_EQ(fen->object_count, static_cast<int>(b.locs.size()));
    for (int i = 0; i < fen->object_count; i++) {
        const object_instance& o = fen->objects[i];
        EXPECT_TRUE(b.sees_loc(o.id, o.x + fen->region_origin_x, o.y + fen->region_origin_y)) << i;
    }
    EXPECT_EQ(fen->wall_object_count, static_cast<int>(b.bounds.size()));
    for (int i = 0; i < fen->wall_object_count; i++) {
        const wall_object_instance& w = fen->wall_objects[i];
        const play_thing* t = b.bound_at(w.x + fen->region_origin_x, w.y + fen->region_origin_y, w.direction);
        ASSERT_NE(t, nullptr) << i;
        EXPECT_EQ(t->id, w.id) << i;
    }

    // B walks four tiles along a clear line; A sees each tile in turn
    const int start_x = b.x;
    const int start_y = b.y;
    ASSERT_TRUE(b.go_to(start_x + 4, start_y) || b.go_to(start_x - 4, start_y)) << "B cannot walk";
    std::vector<std::pair<int, int>> tiles{newest_tile(fen, seen)};
    for (int i = 0; i < 3000 && tiles.back() != std::make_pair(b.x, b.y); i++) {
        steps(1);
        if (newest_tile(fen, seen) != tiles.back()) {
            tiles.push_back(newest_tile(fen, seen));
        }
    }
    ASSERT_EQ(tiles.back(), std::make_pair(b.x, b.y)) << server.output();
    ASSERT_GE(tiles.size(), 5u);
    for (size_t i = 1; i < tiles.size(); i++) {
        EXPECT_LE(std::abs(tiles[i].first - tiles[i - 1].first), 1) << i;
        EXPECT_LE(std::abs(tiles[i].second - tiles[i - 1].second), 1) << i;
    }
    EXPECT_TRUE(in_view(fen, seen));

    // and the walk itself: ticks of the update step bring the record there
    for (int i = 0; i < 400; i++) {
        game_character_step(seen);
    }
    EXPECT_EQ(seen->world_x, (b.x - fen->region_origin_x) * CHARACTER_TILE + CHARACTER_TILE / 2);
    EXPECT_EQ(seen->world_y, (b.y - fen->region_origin_y) * CHARACTER_TILE + CHARACTER_TILE / 2);

    // B says something: it shows over B in A's view and as a chat line
    uint8_t packed[CHAT_ENCODED_SIZE];
    const int packed_length = chat_message_encode("nice day", packed);
    ASSERT_TRUE(b.send(SERVER_PUBLIC_CHAT, std::vector<uint8_t>(packed, packed + packed_length)));
    for (int i = 0; i < 3000 && seen->chat_timer == 0; i++) {
        steps(1);
    }
    EXPECT_STREQ(seen->chat_text, "Nice day");
    EXPECT_TRUE(logged("Walker Bee: Nice day"));

    // A walks beside a villager and talks to it: its greeting comes over it
    // and as a quest line, then the script's three choices
    const int villager_type = play_definitions(DHC_SOURCE_DIR).npc("villager");
    ASSERT_GE(villager_type, 0);
    game_character* villager = nullptr;
    for (int attempt = 0; attempt < 8 && (!villager || villager->chat_timer == 0); attempt++) {
        villager = nearest_npc(fen, villager_type);
        ASSERT_NE(villager, nullptr) << "no villager in view";
        const auto [vx, vy] = newest_tile(fen, villager);
        const int ax = fen->local_tile_x + fen->region_origin_x;
        const int ay = fen->local_tile_y + fen->region_origin_y;
        std::vector<play_tile> route = play_map_route({ax, ay}, [&](int gx, int gy) {
            return std::abs(gx - vx) + std::abs(gy - vy) == 1 && play_map_step_open(gx, gy, vx, vy);
        });
        if (route.size() > 25) {
            route.resize(25);
        }
        // the walk message: the start tile, then each waypoint less it
        packet_stream_new_packet(fen->packet_stream, OP_CLI_WALK_TILE);
        packet_stream_put_short(fen->packet_stream, ax);
        packet_stream_put_short(fen->packet_stream, ay);
        for (const play_tile& t : route) {
            packet_stream_put_byte(fen->packet_stream, t.first - ax);
            packet_stream_put_byte(fen->packet_stream, t.second - ay);
        }
        packet_stream_end_packet(fen->packet_stream);
        const play_tile goal = route.empty() ? play_tile{ax, ay} : route.back();
        for (int i = 0; i < 3000; i++) {
            steps(1);
            if (fen->local_tile_x + fen->region_origin_x == goal.first &&
                fen->local_tile_y + fen->region_origin_y == goal.second) {
                break;
            }
        }
        packet_stream_new_packet(fen->packet_stream, OP_CLI_NPC_TALK);
        packet_stream_put_short(fen->packet_stream, villager->server_index);
        packet_stream_end_packet(fen->packet_stream);
        for (int i = 0; i < 1500 && villager->chat_timer == 0; i++) {
            steps(1);
        }
    }
    ASSERT_NE(villager, nullptr);
    EXPECT_STREQ(villager->chat_text, "Hello there, traveller");
    EXPECT_TRUE(logged("@yel@Villager: Hello there, traveller")) << server.output();
    for (int i = 0; i < 1500 && !fen->option_menu_shown; i++) {
        steps(1);
    }
    ASSERT_EQ(fen->option_menu_shown, 1);
    ASSERT_EQ(fen->option_menu_count, 3);
    EXPECT_STREQ(fen->option_menu_entries[0], "What is this place?");
    EXPECT_STREQ(fen->option_menu_entries[1], "Where can I buy things?");
    EXPECT_STREQ(fen->option_menu_entries[2], "Goodbye");
}

} // namespace
