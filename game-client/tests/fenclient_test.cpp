// The record's defaults and the command line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fenclient.h"
#include "options.h"

namespace {

// The record holds pointers to itself, such as host.client, so it is built on the heap and stays
// at one address while the test uses it.
struct client_record {
    std::unique_ptr<fenclient> fen = std::make_unique<fenclient>();
    client_record() { fenclient_new(fen.get()); }
};

TEST(FenclientNew, DefaultsAndSpriteBases)
{
    client_record c;
    const fenclient& f = *c.fen;
    EXPECT_EQ(f.width, 512);
    EXPECT_EQ(f.height, 346);
    EXPECT_EQ(f.target_frame_ms, 20);
    EXPECT_EQ(f.loading_step, 1);
    EXPECT_EQ(f.sleep_marker_sent, 1);
    EXPECT_EQ(f.camera_direction, 1);
    EXPECT_EQ(f.camera_angle, 128);
    // The expected zoom follows the option, so the test holds whichever way zoom_camera is set by
    // default.
    EXPECT_EQ(f.camera_zoom, f.options->zoom_camera ? 750 : 550);
    EXPECT_EQ(f.loaded_plane, -1);
    EXPECT_EQ(f.selected_spell, -1);
    EXPECT_EQ(f.selected_item, -1);
    EXPECT_EQ(f.appearance_type, 1);
    EXPECT_EQ(f.appearance_body, 1);
    EXPECT_EQ(f.appearance_hair_colour, 2);
    EXPECT_EQ(f.appearance_top_colour, 8);
    EXPECT_EQ(f.appearance_bottom_colour, 14);
    EXPECT_EQ(f.appearance_head, 0);
    EXPECT_EQ(f.bank_capacity, 48);
    EXPECT_EQ(f.bank_selected_slot, -1);
    EXPECT_EQ(f.bank_selected_item, -2);
    // Each base ends the block before it: media has 100 slots, util 50, items 1000, login
    // backdrops 10, projectiles 50 and textures 10. Enlarging one block means moving every base
    // after it.
    EXPECT_EQ(f.sprite_media, 2000);
    EXPECT_EQ(f.sprite_util, 2100);
    EXPECT_EQ(f.sprite_item, 2150);
    EXPECT_EQ(f.sprite_login_background, 3150);
    EXPECT_EQ(f.sprite_projectile, 3160);
    EXPECT_EQ(f.sprite_texture, 3210);
    EXPECT_EQ(f.sprite_texture_world, 3220);
    EXPECT_NE(f.quest_complete, nullptr);
    EXPECT_EQ(f.host.client, c.fen.get());
    // The host keeps the address of the option, not its value, so the options must live as long as
    // the host uses them.
    EXPECT_EQ(f.host.ran_target_fps, &f.options->ran_target_fps);
    EXPECT_EQ(f.logged_in, 0);
    EXPECT_EQ(f.server_port, 0);
}

struct argv_case {
    std::vector<std::string> words;   // after the program name
    int members_before;
    int members;
    // Null marks the row whose host is too long and is compared with its first 63 characters
    // instead.
    const char* host;
    int port;
};

TEST(FenclientArguments, Table)
{
    const std::string long_host(70, 'h');
    // Only the exact word "members" turns the option on; another non-empty word turns it off, and
    // an empty or absent one keeps the earlier value. A host without a port gets the default,
    // while a port is read up to its first non-digit, so "12ab" gives 12 and "port" gives 0.
    const argv_case cases[] = {
        {{}, 1, 1, "", 0},
        {{"members"}, 0, 1, "", 0},
        {{"Members"}, 1, 0, "", 0},
        {{"free"}, 1, 0, "", 0},
        {{""}, 1, 1, "", 0},
        {{""}, 0, 0, "", 0},
        {{"members", "example.org"}, 0, 1, "example.org", FENCLIENT_DEFAULT_PORT},
        {{"members", "127.0.0.1", "43595"}, 1, 1, "127.0.0.1", 43595},
        {{"x", "127.0.0.1", "port"}, 1, 0, "127.0.0.1", 0},
        {{"x", "127.0.0.1", "12ab"}, 1, 0, "127.0.0.1", 12},
        {{"x", long_host}, 1, 0, nullptr, FENCLIENT_DEFAULT_PORT},
    };
    for (const argv_case& row : cases) {
        // A new record for each row, so a host or port from the row before cannot show through.
        client_record c;
        c.fen->options->members = row.members_before;
        std::vector<std::string> words = {"fenclient"};
        words.insert(words.end(), row.words.begin(), row.words.end());
        // The pointers lead into the strings of words, so that list must be complete before they
        // are taken; growing it later could leave them dangling.
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        fenclient_read_arguments(c.fen.get(), static_cast<int>(argv.size()), argv.data());
        const std::string where = "words " + std::to_string(row.words.size()) +
                                  (row.words.empty() ? "" : " first '" + row.words[0] + "'");
        EXPECT_EQ(c.fen->options->members, row.members) << where;
        if (row.host)
            EXPECT_STREQ(c.fen->server_host, row.host) << where;
        else
            EXPECT_EQ(std::string(c.fen->server_host), long_host.substr(0, 63)) << where;
        EXPECT_EQ(c.fen->server_port, row.port) << where;
    }
}

} // namespace
