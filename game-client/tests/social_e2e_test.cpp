// The Friends and Spellbook tabs against the real server on the sample world:
// the client (A, on the sample archives and SDL's dummy driver) and a
// scripted player (B) add each other and both show the other online, their
// private messages arrive, and a prayer A switches on in its tab is confirmed
// by the server's prayer message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "chat_codec.h"
#include "fenclient.h"
#include "game/client_game.h"
#include "game_data.h"
#include "opcodes.h"
#include "packet_stream.h"
#include "panel.h"
#include "play_client.h"
#include "sample_world.h"
#include "surface.h"
#include "ui/magic.h"
#include "ui/social.h"
#include "utility.h"

namespace {

// The server's own numbers of the requests B sends.
constexpr uint8_t SERVER_ADD_FRIEND = 26;
constexpr uint8_t SERVER_PRIVATE_MESSAGE = 28;

std::vector<std::string> g_lines;

void capture(int, const char* text)
{
    g_lines.emplace_back(text);
}

bool logged(const std::string& text)
{
    for (const std::string& l : g_lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<uint8_t> name_bytes(uint64_t name)
{
    std::vector<uint8_t> out;
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(name >> shift));
    return out;
}

TEST(social_e2e, friends_online_both_ways_their_messages_and_a_confirmed_prayer)
{
    sample_server server;
    std::string error;
    ASSERT_TRUE(server.start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error)) << error;

    play_client b(server.key(), play_definitions(DHC_SOURCE_DIR));
    ASSERT_EQ(b.log_in(server.port(), "Friend Bee", "friendly1"), 0) << server.output();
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
    fenclient_login(fen, "Friend Ay", "friendly2", 0);
    ASSERT_EQ(fen->logged_in, 1) << server.output();

    // both read their messages, A one an update step as the game does
    auto steps_until = [&](const auto& done) {
        for (int i = 0; i < 4000 && !done(); i++) {
            fenclient_handle_packets(fen);
            (void)b.pump(1);
            usleep(1000);
        }
        return done();
    };
    ASSERT_TRUE(steps_until([&] { return fen->show_appearance_panel == 1; }));
    packet_stream_new_packet(fen->packet_stream, OP_CLI_ACCEPT_DESIGN);
    for (int v : {1, 0, 1, 2, 2, 8, 14, 0})
        packet_stream_put_byte(fen->packet_stream, v);
    packet_stream_end_packet(fen->packet_stream);
    ASSERT_TRUE(steps_until([&] { return fen->skill_base[5] > 0 && fen->local_player; })) << server.output();

    // A adds B through the add box; B is online here
    fen->social_input = SOCIAL_INPUT_ADD_FRIEND;
    std::snprintf(fen->input_text_final, sizeof fen->input_text_final, "Friend Bee");
    fenclient_draw_social_input(fen);
    ASSERT_EQ(fen->friend_list_count, 1);
    ASSERT_TRUE(steps_until([&] { return fen->friend_list_online[0] == FRIEND_ONLINE_HERE; })) << server.output();
    EXPECT_EQ(fen->friend_list[0], encode_username("Friend Bee"));
    fen->last_mouse_click = 0;
    fenclient_draw_social_tab(fen, 0);
    EXPECT_STREQ(fen->panel_social->list_entries[static_cast<size_t>(fen->control_social_list)][0].data(),
                 "@gre@Friend Bee~439~@whi@Remove");

    // B adds A and sees it online as well
    ASSERT_TRUE(b.send(SERVER_ADD_FRIEND, name_bytes(play_name("Friend Ay"))));
    ASSERT_TRUE(steps_until([&] { return b.friends.count("Friend Ay") && b.friends["Friend Ay"] != 0; }));

    // A's message reaches B, and A shows what it said
    fen->private_message_target = fen->friend_list[0];
    fen->social_input = SOCIAL_INPUT_MESSAGE;
    std::snprintf(fen->input_pm_final, sizeof fen->input_pm_final, "hello bee");
    fenclient_draw_social_input(fen);
    EXPECT_EQ(fen->social_input, 0);
    EXPECT_TRUE(logged("@pri@You tell Friend Bee: Hello bee"));
    ASSERT_TRUE(steps_until([&] { return !b.private_messages.empty(); })) << server.output();
    EXPECT_EQ(b.private_messages[0].second, "Hello bee");

    // B's message reaches A
    uint8_t packed[CHAT_ENCODED_SIZE];
    const int n = chat_message_encode("hi there", packed);
    std::vector<uint8_t> body = name_bytes(play_name("Friend Ay"));
    body.insert(body.end(), packed, packed + n);
    ASSERT_TRUE(b.send(SERVER_PRIVATE_MESSAGE, body));
    ASSERT_TRUE(steps_until([&] { return logged("@pri@Friend Bee: tells you Hi there"); })) << server.output();

    // A switches Guard I on in its Spellbook tab; the server's prayer
    // message sets the flag again after A forgets it, unless the server
    // drained A's single prayer point in the same tick and said so
    int guard = -1;
    for (int i = 0; i < game_data.prayer_count && guard < 0; i++)
        if (std::strcmp(game_data.prayers[static_cast<size_t>(i)].name, "Guard I") == 0)
            guard = i;
    ASSERT_GE(guard, 0);
    fen->magic_tab = 1;
    bool hovered = false;
    for (int y = 61; y < 150 && !hovered; y++) {
        fen->mouse_x = 340;
        fen->mouse_y = y;
        fen->last_mouse_click = 0;
        fenclient_draw_magic_tab(fen, 1);
        fenclient_draw_magic_tab(fen, 1);
        hovered = panel_get_list_hover(fen->panel_magic, fen->control_magic_list) == guard;
    }
    ASSERT_TRUE(hovered);
    fen->last_mouse_click = 1;
    fenclient_draw_magic_tab(fen, 1);
    ASSERT_EQ(fen->prayers_on[guard], 1);
    fen->prayers_on[guard] = 0;
    ASSERT_TRUE(steps_until([&] {
        return fen->prayers_on[guard] == 1 || logged("You have run out of prayer points. Return to a church");
    })) << server.output();

    EXPECT_TRUE(b.log_out());
}

} // namespace
