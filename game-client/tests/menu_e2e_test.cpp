// The right-click menu against the real server on the sample world: the
// client's own frames pick what lies under the mouse. A left click on the
// ground walks the player there (the server moves it), a right click on a
// villager opens the box with its entries, and choosing Talk-to brings its
// greeting to the quest history and the script's choices.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fenclient.h"
#include "game/client_game.h"
#include "game_character.h"
#include "game_data.h"
#include "opcodes.h"
#include "packet_stream.h"
#include "panel.h"
#include "play_client.h"
#include "play_map.h"
#include "sample_world.h"
#include "scene.h"
#include "ui/menu.h"
#include "utility.h"
#include "world.h"

namespace {

std::vector<std::string> entries(const fenclient* fen)
{
    std::vector<std::string> out;
    for (int i = 0; i < fen->menu_count; ++i)
        out.push_back(std::string(fen->menu_items[i].action) + "|" + fen->menu_items[i].target);
    return out;
}

bool has(const std::vector<std::string>& list, const std::string& entry)
{
    for (const std::string& e : list)
        if (e.rfind(entry, 0) == 0)
            return true;
    return false;
}

TEST(menu_e2e, a_click_walks_and_a_villager_chosen_from_the_box_talks)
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
    host = fen->host;
    utility_set_host(&host);
    fenclient_login(fen, "Clicker Ay", "clicking1", 0);
    ASSERT_EQ(fen->logged_in, 1) << server.output();

    // the game's own update steps: one message a step, the timers, the camera
    auto steps = [&](int count) {
        for (int i = 0; i < count; i++) {
            fenclient_update(fen);
            usleep(2000);
        }
    };
    for (int i = 0; i < 3000 && !fen->show_appearance_panel; i++)
        steps(1);
    ASSERT_EQ(fen->show_appearance_panel, 1);
    packet_stream_new_packet(fen->packet_stream, OP_CLI_ACCEPT_DESIGN);
    for (int v : {1, 0, 1, 2, 2, 8, 14, 0})
        packet_stream_put_byte(fen->packet_stream, v);
    packet_stream_end_packet(fen->packet_stream);
    fen->show_appearance_panel = 0;                  // as the design screen's Accept leaves it
    for (int i = 0; i < 3000 && fen->inventory_item_count == 0; i++)
        steps(1);
    steps(100);
    ASSERT_TRUE(fen->world->draw_enabled);

    // A frame with the mouse at (x, y) and the click given: its render
    // picks what lies there, its interface layer builds the menu and takes
    // the click. The entries it built.
    auto frame = [&](int x, int y, int click) {
        fen->mouse_x = x;
        fen->mouse_y = y;
        scene_set_mouse(fen->scene, x, y);
        fen->last_mouse_click = click;
        fenclient_draw_game(fen);
        return entries(fen);
    };
    // The first place on a grid over the view whose menu passes the test.
    auto find = [&](auto&& good, int* fx, int* fy) {
        for (int y = 40; y < 300; y += 8)
            for (int x = 16; x < 500; x += 8)
                if (good(frame(x, y, 0))) {
                    *fx = x;
                    *fy = y;
                    return true;
                }
        return false;
    };

    // the ground alone under the mouse: a left click walks there
    const int home_x = fen->local_tile_x;
    const int home_y = fen->local_tile_y;
    int mx = 0, my = 0;
    ASSERT_TRUE(find(
        [&](const std::vector<std::string>& e) {
            if (e.size() != 1 || e[0] != "Walk here|")
                return false;
            const int tx = fen->menu_items[0].x, ty = fen->menu_items[0].y;
            return std::abs(tx - home_x) + std::abs(ty - home_y) >= 3;
        },
        &mx, &my));
    const int goal_x = fen->menu_items[0].x;
    const int goal_y = fen->menu_items[0].y;
    frame(mx, my, 1);
    ASSERT_EQ(fen->walk_marker_timer, 24);          // a route was found and sent
    for (int i = 0; i < 3000 && !(fen->local_tile_x == goal_x && fen->local_tile_y == goal_y); i++)
        steps(1);
    EXPECT_EQ(fen->local_tile_x, goal_x) << server.output();
    EXPECT_EQ(fen->local_tile_y, goal_y);

    // a villager under the mouse: a right click opens the box with its entries
    const int villager = play_definitions(DHC_SOURCE_DIR).npc("villager");
    ASSERT_GE(villager, 0);
    const panel* p = fen->panel_message_tabs;
    const auto quest = static_cast<size_t>(fen->control_quest_history);
    auto greeted = [&] {
        for (int i = 0; i < p->list_entry_count[quest]; ++i)
            if (std::string(p->list_entries[quest][static_cast<size_t>(i)].data()) ==
                "@yel@Villager: Hello there, traveller")
                return true;
        return false;
    };
    // villagers wander: each attempt walks up to the nearest one, so that it
    // stands in the view, finds it under the mouse and talks to it
    bool offered = false;
    for (int attempt = 0; attempt < 6 && !greeted(); attempt++) {
        const game_character* near = nullptr;
        auto distance = [&](const game_character* n) {
            return std::abs(n->world_x - fen->local_player->world_x) + std::abs(n->world_y - fen->local_player->world_y);
        };
        for (int i = 0; i < fen->known_npc_count; ++i) {
            const game_character* n = fen->known_npcs[i];
            if (n->npc_type == villager && (!near || distance(n) < distance(near)))
                near = n;
        }
        ASSERT_NE(near, nullptr) << "no villager in view";
        const int vx = near->world_x / CHARACTER_TILE;
        const int vy = near->world_y / CHARACTER_TILE;
        fenclient_walk_to(fen, fen->local_tile_x, fen->local_tile_y, vx, vy, vx, vy, 1, 0, 0);
        for (int i = 0; i < 1500 && std::abs(fen->local_tile_x - vx) + std::abs(fen->local_tile_y - vy) > 2; i++)
            steps(1);
        steps(20);
        std::vector<std::string> seen;
        if (!find(
                [&](const std::vector<std::string>& e) {
                    seen = e;
                    return has(e, "Talk-to|@yel@Villager");
                },
                &mx, &my))
            continue;                                // it walked off: try again
        offered = true;
        EXPECT_TRUE(has(seen, "Examine|@yel@Villager"));
        EXPECT_EQ(has(seen, "Attack|@yel@Villager"), game_data.npcs[static_cast<size_t>(villager)].attackable != 0);
        frame(mx, my, 2);
        ASSERT_EQ(fen->menu_open, 1);
        int row = -1;
        for (int r = 0; r < fen->menu_count; ++r)
            if (std::string(fen->menu_items[fen->menu_order[r]].action) == "Talk-to")
                row = r;
        ASSERT_GE(row, 0);
        fen->mouse_x = fen->menu_x + 5;
        fen->mouse_y = fen->menu_y + MENU_ROW_HEIGHT * (row + 1) + 7;
        fen->last_mouse_click = 1;
        fenclient_draw_game(fen);
        EXPECT_EQ(fen->menu_open, 0);
        // the greeting joins the quest history, then the script's three choices
        for (int i = 0; i < 1500 && !greeted(); i++)
            steps(1);
    }
    EXPECT_TRUE(offered) << "no villager under the mouse";
    for (int i = 0; i < 3000 && !(greeted() && fen->option_menu_shown); i++)
        steps(1);
    EXPECT_TRUE(greeted()) << server.output();
    ASSERT_EQ(fen->option_menu_shown, 1);
    ASSERT_EQ(fen->option_menu_count, 3);
    EXPECT_STREQ(fen->option_menu_entries[2], "Goodbye");
}

} // namespace
