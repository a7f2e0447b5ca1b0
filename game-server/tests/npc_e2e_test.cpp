// The real server spawns the map's NPCs at start-up: a player who logs in on
// the village crossroads is told about the villagers around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/login.h"
#include "protocol/opcodes.h"
#include "sample_world.h"
#include "tempdir.h"
#include "test_client.h"
#include "test_server.h"
#include "world_fixture.h"

namespace {

constexpr int START_X = 120;                 // the crossroads of the sample village
constexpr int START_Y = 456;
constexpr uint16_t REVISION = LOGIN_REVISION_NEW;
constexpr uint32_t VILLAGER = 2;             // NPC type of the sample world

// The types of the NPCs an NPC movement message adds (revision 203: slot 12,
// dx 5, dy 5, dir 4, type 10 bits), with the distances on both axes.
struct added_npc {
    uint32_t type;
    int dx;
    int dy;
};

std::vector<added_npc> read_added(const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> payload(body.begin() + 1, body.end());
    bit_reader r{payload};
    std::vector<added_npc> out;
    if (r.get(8) != 0) {
        return out; // only the first message, which knows nobody yet, is read
    }
    while (r.left() >= 36) {
        r.get(12);
        int dx = r.sget(5);
        int dy = r.sget(5);
        r.get(4);
        out.push_back({r.get(10), dx, dy});
    }
    return out;
}

TEST(NpcEndToEnd, TheMapsNpcsAreThereAfterStartUp)
{
    tempdir dir;
    std::string error;
    ASSERT_TRUE(sample_world_build(DHC_SOURCE_DIR, DHC_BINARY_DIR, dir.path(), &error)) << error;
    std::filesystem::copy_file(std::filesystem::path(DHC_SOURCE_DIR) / "world/schema.sql", dir.file("schema.sql"));
    test_rsa_key key = test_rsa_generate();
    ASSERT_FALSE(key.modulus.empty());
    int port = test_free_port();
    std::ofstream ini(dir.file("settings.ini"));
    ini << "[server]\nname = Test\nbind_addr = 127.0.0.1\nport = " << port << "\nprotocol204 = 1\n"
        << "rsa_exponent = " << key.private_exponent << "\nrsa_modulus = " << key.modulus << "\n"
        << "[gameplay]\nmaps_revision = 27\nconfig_revision = 46\nstart_tile_x = " << START_X
        << "\nstart_tile_y = " << START_Y << "\n"
        << "[database]\nsqlite_filename = ./players.sqlite\n";
    ini.close();
    test_server server;
    ASSERT_TRUE(server.start(DHC_SERVER_BIN, dir.str(), dir.file("settings.ini").string())) << server.output();

    opcodes_init_rev203();
    test_client c(key);
    ASSERT_TRUE(c.connect(port));
    ASSERT_TRUE(c.session_request());
    ASSERT_EQ(c.login_new("onlooker", "secret12", REVISION, nullptr, 20000), LOGIN_OK) << server.output();

    std::vector<uint8_t> body;
    ASSERT_TRUE(c.wait_for(opcodes_to_client(REVISION, OP_SRV_NPC_MOVEMENT), &body));
    std::vector<added_npc> added = read_added(body);
    int villagers = 0;
    for (const added_npc& n : added) {
        EXPECT_LT(std::abs(n.dx), 16);
        EXPECT_LT(std::abs(n.dy), 16);
        villagers += n.type == VILLAGER;
    }
    EXPECT_EQ(villagers, 2) << "both villagers of the square are seen";
}

} // namespace
