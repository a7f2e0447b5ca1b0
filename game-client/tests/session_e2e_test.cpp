// The client against the real server on the sample world: a new name logs
// in, gets through the server's first messages and logs out to the login
// screen; a wrong key, a missing worlds.cfg and a host without a key end on
// the login screen without a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "fenclient.h"
#include "game/client_window.h"
#include "options.h"
#include "packet_stream.h"
#include "panel.h"
#include "sample_world.h"
#include "tempdir.h"
#include "ui/login.h"
#include "ui/worldlist.h"
#include "utility.h"

namespace {

std::vector<std::string> g_log;

void capture_log(int, const char* text)
{
    g_log.emplace_back(text);
}

class real_server : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        server_ = new sample_server;
        std::string error;
        if (!server_->start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error)) {
            start_error_ = error;
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(start_error_.empty()) << start_error_;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        window_ = std::make_unique<client_window>();
        fen = window_->fen.get();
        fenclient_create_surface(fen);
        fenclient_create_login_panels(fen);
        fenclient_reset_login_screen(fen);
        fen->login_screen = 2;
        fen->sleep = [](fenclient*, int) {};
        host_ = fen->host;
        host_.log = capture_log;
        utility_set_host(&host_);
        g_log.clear();
    }
    void TearDown() override
    {
        utility_set_host(nullptr);
        window_.reset();
        std::filesystem::current_path(old_);
    }

    void point_at_server(const std::string& exponent, const std::string& modulus)
    {
        std::snprintf(fen->server_host, sizeof fen->server_host, "127.0.0.1");
        fen->server_port = server_->port();
        std::snprintf(fen->server_rsa_exponent, sizeof fen->server_rsa_exponent, "%s", exponent.c_str());
        std::snprintf(fen->server_rsa_modulus, sizeof fen->server_rsa_modulus, "%s", modulus.c_str());
    }
    std::string status()
    {
        return panel_get_text(fen->panel_login_existing_user, fen->control_login_status);
    }
    bool logged(const std::string& line) const
    {
        for (const std::string& l : g_log) {
            if (l == line) return true;
        }
        return false;
    }
    // In-game update steps, 5 ms apart, until the condition holds.
    template <typename F>
    bool steps_until(F done, int steps = 2000)
    {
        for (int i = 0; i < steps && !done(); i++) {
            fenclient_handle_packets(fen);
            usleep(5000);
        }
        return done();
    }

    static sample_server* server_;
    static std::string start_error_;
    tempdir dir_;
    std::filesystem::path old_;
    std::unique_ptr<client_window> window_;
    engine_host host_;
    fenclient* fen = nullptr;
};

sample_server* real_server::server_ = nullptr;
std::string real_server::start_error_;

TEST_F(real_server, a_new_name_logs_in_and_out)
{
    point_at_server(server_->key().public_exponent, server_->key().modulus);
    fenclient_login(fen, "Fresh Face", "walking1", 0);
    ASSERT_TRUE(logged("Login response: 0")) << status() << "\n" << server_->output();
    EXPECT_EQ(fen->logged_in, 1);
    EXPECT_TRUE(server_->process().wait_output("got protocol rev 203"));
    EXPECT_TRUE(server_->process().wait_output("got username Fresh Face")) << server_->output();

    // the server's first messages are read (and dropped) one a step
    for (int i = 0; i < 200 && fen->logged_in; i++) {
        fenclient_handle_packets(fen);
        usleep(5000);
    }
    EXPECT_EQ(fen->logged_in, 1);
    EXPECT_EQ(fen->packet_stream->closed, 0);
    fenclient_request_logout(fen);
    ASSERT_TRUE(steps_until([&] { return fen->logged_in == 0; })) << server_->output();
    EXPECT_EQ(fen->login_screen, 0);
    EXPECT_TRUE(server_->process().wait_output("removed player Fresh Face")) << server_->output();
}

TEST_F(real_server, a_lost_connection_logs_in_again_with_the_same_name)
{
    point_at_server(server_->key().public_exponent, server_->key().modulus);
    fenclient_login(fen, "Come Back", "walking1", 0);
    ASSERT_EQ(fen->logged_in, 1) << status();
    for (int i = 0; i < 50; i++) {
        fenclient_handle_packets(fen);
        usleep(5000);
    }
    // The connection breaks; the client notices once the server has let the
    // silent character go (its inactivity rule, some 26 s), as a player who
    // comes back after a network fault does.
    shutdown(fen->packet_stream->socket, SHUT_RDWR);
    ASSERT_TRUE(server_->process().wait_output("removed player Come Back", 60000)) << server_->output();
    g_log.clear();
    fen->keep_alive_time = 0;                          // a keep-alive is due: its flush fails
    ASSERT_TRUE(steps_until([&] { return logged("Login response: 0") || !fen->logged_in; }, 100)) << status();
    EXPECT_TRUE(logged("Login response: 0")) << status();
    EXPECT_EQ(fen->logged_in, 1);
    EXPECT_STREQ(fen->session_username, "Come Back");
    fenclient_request_logout(fen);
    ASSERT_TRUE(steps_until([&] { return fen->logged_in == 0; })) << server_->output();
}

TEST_F(real_server, a_wrong_key_shows_the_answer_it_gets)
{
    test_rsa_key other = test_rsa_generate();
    point_at_server(other.public_exponent, other.modulus);
    fenclient_login(fen, "Wrong Key", "walking1", 0);
    EXPECT_EQ(fen->logged_in, 0);
    const std::string s = status();
    EXPECT_TRUE(s == "Sorry! This world is currently full. Please try a different world" ||
                s == "Error unable to login. Server rejected session" ||
                s == "Error unable to login. Server timed out")
        << s;
    EXPECT_TRUE(server_->process().alive()) << s;
}

TEST_F(real_server, a_host_without_a_key_opens_no_socket)
{
    const std::string before = server_->process().stdout_text();
    std::snprintf(fen->server_host, sizeof fen->server_host, "127.0.0.1");
    fen->server_port = server_->port();
    testing::internal::CaptureStdout();
    fenclient_create_worldlist_panel(fen);                 // no worlds.cfg: the local entry only
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(fenclient_world_count(), 1);
    EXPECT_STREQ(fen->server_rsa_modulus, "");            // the local entry's port differs
    fenclient_login(fen, "No Key", "walking1", 0);
    EXPECT_EQ(status(), "Error unable to login. No valid key for this world");
    usleep(200000);
    EXPECT_EQ(server_->process().stdout_text(), before);  // no connection reached the server
}

} // namespace
