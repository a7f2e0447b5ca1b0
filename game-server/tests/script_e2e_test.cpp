// The real server on the sample world with the world's own script: the
// engine starts between the map and the hashing costs, and a logged-in
// player's ticks run the script without an error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "protocol/login.h"
#include "protocol/opcodes.h"
#include "sample_world.h"
#include "tempdir.h"
#include "test_client.h"
#include "test_server.h"

namespace {

TEST(ScriptEndToEnd, TheWorldsScriptLoadsAndRunsEveryTick)
{
    opcodes_init_rev203();
    tempdir dir;
    std::string error;
    ASSERT_TRUE(sample_world_build(DHC_SOURCE_DIR, DHC_BINARY_DIR, dir.path(), &error)) << error;
    const std::filesystem::path world = std::filesystem::path(DHC_SOURCE_DIR) / "world";
    std::filesystem::copy_file(world / "schema.sql", dir.file("schema.sql"));
    std::filesystem::create_directory(dir.file("lua"));
    std::filesystem::copy_file(world / "lua/script.lua", dir.file("lua/script.lua"));

    test_rsa_key key = test_rsa_generate();
    ASSERT_FALSE(key.modulus.empty());
    int port = test_free_port();
    std::ofstream ini(dir.file("settings.ini"));
    ini << "[server]\nport = " << port << "\nrsa_exponent = " << key.private_exponent
        << "\nrsa_modulus = " << key.modulus << "\n"
        << "[gameplay]\nstart_tile_x = 120\nstart_tile_y = 456\n"
        << "[database]\nsqlite_filename = ./players.sqlite\n";
    ini.close();

    test_server server;
    ASSERT_TRUE(server.start(DHC_SERVER_BIN, dir.str(), dir.file("settings.ini").string())) << server.output();
    std::string out = server.stdout_text();
    size_t engine = out.find("loading script engine... done\n");
    ASSERT_NE(engine, std::string::npos) << out;
    EXPECT_LT(engine, out.find("calculating password hashing params... "));

    test_client c(key);
    ASSERT_TRUE(c.connect(port));
    ASSERT_TRUE(c.session_request());
    ASSERT_EQ(c.login_new("visitor", "secret12", LOGIN_REVISION_NEW, nullptr, 20000), LOGIN_OK)
        << server.output();
    // a few ticks with the player in the world: each runs the script's tick
    // and its per-player step
    std::vector<uint8_t> body;
    uint8_t movement = opcodes_to_client(LOGIN_REVISION_NEW, OP_SRV_PLAYER_MOVEMENT);
    for (int tick = 0; tick < 3; tick++) {
        ASSERT_TRUE(c.wait_for(movement, &body)) << server.output();
    }
    server.stop();
    out = server.stdout_text();
    EXPECT_EQ(out.find("script error"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error in Lua script"), std::string::npos) << out;
}

} // namespace
