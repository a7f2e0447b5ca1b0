// The bank against the real server on the sample world: the client picks up
// the road's five coins, opens the bank door, asks at the booth, answers
// "Yes please" in the option menu, deposits the five through the window's
// amount row and withdraws three typed through "X"; the bank then holds two.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fenclient.h"
#include "game/client_game.h"
#include "opcodes.h"
#include "packet_stream.h"
#include "play_client.h"
#include "play_map.h"
#include "sample_world.h"
#include "surface.h"
#include "ui/bank.h"
#include "ui/dialogs.h"
#include "utility.h"

namespace {

constexpr int COINS = 10;
constexpr int ROAD_COINS_X = 122, ROAD_COINS_Y = 462;   // five coins on the road
constexpr int BANK_DOOR_X = 104, BANK_DOOR_Y = 442;     // its south wall, direction 0
constexpr int BOOTH_X = 104, BOOTH_Y = 439;

int held(const fenclient* fen, int item)
{
    int n = 0;
    for (int i = 0; i < fen->inventory_item_count; ++i)
        n += fen->inventory_items[i] == item ? fen->inventory_amounts[i] : 0;
    return n;
}

int banked(const fenclient* fen, int item)
{
    for (int i = 0; i < fen->bank_item_count; ++i) {
        if (fen->bank_items[i] == item)
            return fen->bank_amounts[i];
    }
    return 0;
}

TEST(windows_e2e, coins_from_the_road_go_into_the_bank_and_three_come_back)
{
    sample_server server;
    std::string error;
    ASSERT_TRUE(server.start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error)) << error;
    ASSERT_TRUE(play_map_load(server.dir().str(), &error)) << error;

    engine_host host;   // outlives the client, which logs through it
    client_game a;
    ASSERT_NE(a.fen, nullptr) << a.error;
    fenclient* fen = a.fen;
    std::snprintf(fen->server_host, sizeof fen->server_host, "127.0.0.1");
    fen->server_port = server.port();
    std::snprintf(fen->server_rsa_exponent, sizeof fen->server_rsa_exponent, "%s",
                  server.key().public_exponent.c_str());
    std::snprintf(fen->server_rsa_modulus, sizeof fen->server_rsa_modulus, "%s", server.key().modulus.c_str());
    fenclient_login(fen, "Saver Cee", "saving123", 0);
    ASSERT_EQ(fen->logged_in, 1) << server.output();

    auto steps = [&](int count) {
        for (int i = 0; i < count; i++) {
            fenclient_handle_packets(fen);
            usleep(2000);
        }
    };
    auto until = [&](const std::function<bool()>& done, int count = 5000) {
        for (int i = 0; i < count && !done(); i++)
            steps(1);
        return done();
    };
    for (int i = 0; i < 3000 && !fen->show_appearance_panel; i++)
        steps(1);
    ASSERT_EQ(fen->show_appearance_panel, 1);
    packet_stream_new_packet(fen->packet_stream, OP_CLI_ACCEPT_DESIGN);
    for (int v : {1, 0, 1, 2, 2, 8, 14, 0})
        packet_stream_put_byte(fen->packet_stream, v);
    packet_stream_end_packet(fen->packet_stream);
    ASSERT_TRUE(until([&] { return fen->inventory_item_count > 0; })) << server.output();
    steps(100);

    auto here = [&] {
        return play_tile{fen->local_tile_x + fen->region_origin_x, fen->local_tile_y + fen->region_origin_y};
    };
    // walks to the nearest tile where goal holds, as the walk message carries it
    auto walk = [&](const std::function<bool(int, int)>& goal) {
        const play_tile from = here();
        if (goal(from.first, from.second))
            return true;
        std::vector<play_tile> route = play_map_route(from, goal);
        if (route.empty() || route.size() > 25) {
            ADD_FAILURE() << "no route from " << from.first << "," << from.second << ": " << route.size();
            return false;
        }
        packet_stream_new_packet(fen->packet_stream, OP_CLI_WALK_TILE);
        packet_stream_put_short(fen->packet_stream, from.first);
        packet_stream_put_short(fen->packet_stream, from.second);
        for (const play_tile& t : route) {
            packet_stream_put_byte(fen->packet_stream, t.first - from.first);
            packet_stream_put_byte(fen->packet_stream, t.second - from.second);
        }
        packet_stream_end_packet(fen->packet_stream);
        return until([&] { return here() == route.back(); }, 20000);
    };

    // the road's coins
    const int before = held(fen, COINS);
    ASSERT_TRUE(walk([](int x, int y) { return x == ROAD_COINS_X && y == ROAD_COINS_Y; }));
    packet_stream_new_packet(fen->packet_stream, OP_CLI_ITEM_TAKE);
    packet_stream_put_short(fen->packet_stream, ROAD_COINS_X);
    packet_stream_put_short(fen->packet_stream, ROAD_COINS_Y);
    packet_stream_put_short(fen->packet_stream, COINS);
    packet_stream_put_short(fen->packet_stream, 0);
    packet_stream_end_packet(fen->packet_stream);
    ASSERT_TRUE(until([&] { return held(fen, COINS) == before + 5; })) << server.output();

    // the bank door, then the booth
    ASSERT_TRUE(walk([](int x, int y) { return play_map_reaches_bound(x, y, BANK_DOOR_X, BANK_DOOR_Y, 0); }));
    packet_stream_new_packet(fen->packet_stream, OP_CLI_BOUND_OP1);
    packet_stream_put_short(fen->packet_stream, BANK_DOOR_X);
    packet_stream_put_short(fen->packet_stream, BANK_DOOR_Y);
    packet_stream_put_byte(fen->packet_stream, 0);
    packet_stream_end_packet(fen->packet_stream);
    const int doorframe = play_definitions(DHC_SOURCE_DIR).bound("doorframe");
    ASSERT_GE(doorframe, 0);
    auto door_open = [&] {
        for (int i = 0; i < fen->wall_object_count; ++i) {
            const wall_object_instance& w = fen->wall_objects[i];
            if (w.x + fen->region_origin_x == BANK_DOOR_X && w.y + fen->region_origin_y == BANK_DOOR_Y &&
                w.id == doorframe)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(until(door_open)) << server.output();
    play_map_set_bound(BANK_DOOR_X, BANK_DOOR_Y, 0, doorframe);
    ASSERT_TRUE(walk([](int x, int y) { return y < BANK_DOOR_Y && play_map_reaches_loc(x, y, BOOTH_X, BOOTH_Y); }));
    packet_stream_new_packet(fen->packet_stream, OP_CLI_LOC_OP1);
    packet_stream_put_short(fen->packet_stream, BOOTH_X);
    packet_stream_put_short(fen->packet_stream, BOOTH_Y);
    packet_stream_end_packet(fen->packet_stream);
    ASSERT_TRUE(until([&] { return fen->option_menu_shown != 0; })) << server.output();
    ASSERT_STREQ(fen->option_menu_entries[0], "Yes please");

    // "Yes please" by a click on it
    fen->mouse_x = 3;
    fen->mouse_y = 6;
    fen->last_mouse_click = 1;
    fenclient_draw_option_menu(fen);
    ASSERT_TRUE(until([&] { return fen->bank_shown != 0; })) << server.output();

    // the window: select the coins (listed after the banked items), deposit Five
    auto frame = [&](int x, int y, int click) {
        fen->mouse_x = x;
        fen->mouse_y = y;
        fen->last_mouse_click = click;
        fenclient_draw_bank(fen);
    };
    ASSERT_EQ(fen->surface->width, 512);
    auto select_coins = [&] {
        int slot = -1;
        for (int i = 0; i < fen->bank_view_count; ++i) {
            if (fen->bank_view_items[i] == COINS)
                slot = i;
        }
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, 48);
        frame(52 + 7 + 49 * (slot % 8) + 24, 3 + 28 + 34 * (slot / 8) + 17, 1);
        ASSERT_EQ(fen->bank_selected_item, COINS);
    };
    const int banked_before = banked(fen, COINS);
    const int carried = held(fen, COINS);
    select_coins();
    frame(272 + 35, 266 + 5, 1);          // "Five" of the deposit row
    fenclient_handle_packets(fen);
    ASSERT_TRUE(until([&] { return banked(fen, COINS) == banked_before + 5; })) << server.output();
    EXPECT_EQ(held(fen, COINS), carried - 5);

    // "X" of the withdraw row, then 3 typed
    select_coins();      // the entry moved among the banked ones
    frame(272 + 112, 241 + 5, 1);
    ASSERT_EQ(fen->offer_x_shown, 1);
    fen->offer_x_amount = 3;              // what Enter leaves after "3"
    frame(0, 0, 0);
    EXPECT_EQ(fen->bank_last_withdraw_x, 3);
    ASSERT_TRUE(until([&] { return banked(fen, COINS) == banked_before + 2; })) << server.output();
    EXPECT_EQ(held(fen, COINS), carried - 2);
    EXPECT_EQ(fen->bank_shown, 1);
}

} // namespace
