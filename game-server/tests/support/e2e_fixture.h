// The end-to-end fixture: the sample world packed into a fresh folder, a
// settings file of the test's own (loopback, newer logins on, the sample
// start tile), the real server on it, and protocol clients logged in with
// the newer layout. Header only: the paths of the source tree, the build
// tree and the server come from each test's own definitions.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "protocol/login.h"
#include "sample_world.h"
#include "tempdir.h"
#include "test_client.h"
#include "test_server.h"

class e2e_fixture : public ::testing::Test {
protected:
    // Builds the folder (with world/lua when the world's script should run)
    // and starts the server; a failed assertion ends the caller's SetUp.
    void start_server(int max_per_ip, bool with_script);

    // Connects, asks for a session and logs in with password "secret12";
    // the reply code, or -1 when a step before the login failed.
    int log_in_new(test_client* c, const std::string& name);

    tempdir dir;
    test_rsa_key key;
    int port = 0;
    test_server server;
};

inline void e2e_fixture::start_server(int max_per_ip, bool with_script)
{
    std::string error;
    ASSERT_TRUE(sample_world_build(DHC_SOURCE_DIR, DHC_BINARY_DIR, dir.path(), &error)) << error;
    std::filesystem::copy_file(std::filesystem::path(DHC_SOURCE_DIR) / "world/schema.sql", dir.file("schema.sql"));
    if (with_script) {
        std::filesystem::copy(std::filesystem::path(DHC_SOURCE_DIR) / "world/lua", dir.file("lua"),
                              std::filesystem::copy_options::recursive);
    }
    key = test_rsa_generate();
    ASSERT_FALSE(key.modulus.empty());
    port = test_free_port();
    std::ofstream ini(dir.file("settings.ini"));
    ini << "[server]\nname = Test\nbind_addr = 127.0.0.1\nport = " << port << "\nmax_per_ip = " << max_per_ip
        << "\nprotocol204 = 1\n"
        << "rsa_exponent = " << key.private_exponent << "\nrsa_modulus = " << key.modulus << "\n"
        << "[gameplay]\nmaps_revision = 27\nconfig_revision = 46\nstart_tile_x = " << SAMPLE_START_X
        << "\nstart_tile_y = " << SAMPLE_START_Y << "\n"
        << "[database]\nsqlite_filename = ./players.sqlite\n";
    ini.close();
    ASSERT_TRUE(server.start(DHC_SERVER_BIN, dir.str(), dir.file("settings.ini").string())) << server.output();
}

inline int e2e_fixture::log_in_new(test_client* c, const std::string& name)
{
    if (!c->connect(port) || !c->session_request()) {
        return -1;
    }
    return c->login_new(name, "secret12", LOGIN_REVISION_NEW, nullptr, 20000);
}
