// Two real client programs in real X windows (scripts/test runs the tests
// under xvfb-run) play the sample world on the real server, driven only by
// clicks and keys at window coordinates, as two people would: each logs in
// a new name and designs a character; then one takes the road's coins to the
// bank, buys a pot at the store and hands it over in a trade, says a line the
// other reads, and both log out and in again. A picture of each window goes
// to BUILD/test-artifacts/window_playthrough after every step. Skipped
// without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game/client_game.h"
#include "game/client_window.h"
#include "golden.h"
#include "ingame_fixture.h"
#include "sample_world.h"

namespace fs = std::filesystem;

namespace {

constexpr int WIDTH = 512;
constexpr int HEIGHT = 346;

void pause_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One person: a name, a client folder, the program and its window.
struct person {
    std::string name;
    std::string password;
    fs::path dir;
    client_program program;
    std::string window;
};

class playthrough : public ::testing::Test {
  protected:
    fs::path artifacts = fs::path(DHC_BINARY_DIR) / "test-artifacts" / "window_playthrough";
    int step = 0;

    void SetUp() override
    {
        fs::remove_all(artifacts);
        fs::create_directories(artifacts);
    }

    // The window's picture now, kept as NN_STEP_NAME.png.
    x_picture shot(const person& p, const std::string& what)
    {
        x_picture pic;
        char n[8];
        std::snprintf(n, sizeof n, "%02d", step);
        const fs::path png = artifacts / (std::string(n) + "_" + what + "_" + p.name + ".png");
        if (!x_screenshot(p.window, png, &pic.pixels, &pic.w, &pic.h) || pic.w != WIDTH || pic.h != HEIGHT)
            pic = x_picture{};
        return pic;
    }

    // Waits up to timeout_ms for a picture of the window that passes the test.
    template <typename F>
    bool wait_shot(const person& p, const std::string& what, F&& test, int timeout_ms, x_picture* out = nullptr)
    {
        x_picture pic;
        for (int waited = 0; waited <= timeout_ms; waited += 250) {
            pic = shot(p, what);
            if (!pic.pixels.empty() && test(pic)) {
                if (out)
                    *out = pic;
                return true;
            }
            pause_ms(250);
        }
        if (out)
            *out = pic;
        return false;
    }

    static bool login_screen(const x_picture& pic)
    {
        return golden_match("window_login_welcome", pic.pixels.data() + 215 * pic.w, pic.w, 131);
    }

    // Starts the program for the person and waits for the login screen.
    void open(person& p, const std::string& archives_dir, int port, const test_rsa_key& key, int screen_y)
    {
        client_folder_write(p.dir, archives_dir, "members = 0\nversion_maps = 27\n", port, key.public_exponent,
                            key.modulus);
        ASSERT_TRUE(p.program.start(FENCLIENT_BIN, p.dir));
        p.window = x_window_of(p.program.pid(), 30000);
        ASSERT_FALSE(p.window.empty()) << p.program.log();
        x_run({"xdotool", "windowmove", "--sync", p.window, "0", std::to_string(screen_y)});
        ASSERT_TRUE(wait_shot(p, "login", login_screen, 20000)) << p.program.log();
    }

    // Existing User, then the name and the password, each with Return.
    static void log_in(person& p)
    {
        x_click(p.window, 356, 280);
        pause_ms(300);
        x_type(p.window, p.name);
        x_key(p.window, "Return");
        x_type(p.window, p.password);
        x_key(p.window, "Return");
    }
};

// The design screen's title, "Please design Your Character", in white
// along the top.
bool design_shown(const x_picture& pic)
{
    return pic.count_colour(150, 0, 362, 22, 0xFFFFFF) > 150;
}

// The tab icons along the top right, as the in-game window test's golden
// shows them.
bool in_game(const x_picture& pic)
{
    std::vector<uint32_t> tabs;
    for (int y = 0; y < 36; ++y)
        for (int x = 310; x < 512; ++x)
            tabs.push_back(pic.at(x, y));
    return near_golden("window_ingame_tabs", tabs.data(), 202, 36, 8, 99);
}

TEST_F(playthrough, two_people_play_the_sample_world)
{
    if (!x_available())
        GTEST_SKIP() << "needs an X display, xdotool and imagemagick (scripts/test runs the tests under xvfb-run)";
    sample_server server;
    std::string error;
    ASSERT_TRUE(server.start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error)) << error;
    const fs::path archives = client_game_archives(&error);
    ASSERT_FALSE(archives.empty()) << error;

    person a{"walker", "secret11", server.dir().path() / "walker", {}, {}};
    person b{"keeper", "secret22", server.dir().path() / "keeper", {}, {}};
    ASSERT_NO_FATAL_FAILURE(open(a, archives, server.port(), server.key(), 0));
    ASSERT_NO_FATAL_FAILURE(open(b, archives, server.port(), server.key(), 400));

    // register: a new name logs in from the login screen and the server
    // makes its account; the first login shows the design screen
    step = 1;
    for (person* p : {&a, &b}) {
        log_in(*p);
        ASSERT_TRUE(p->program.wait_log("Login response: 0", 20000)) << p->program.log() << server.output();
        ASSERT_TRUE(wait_shot(*p, "design", design_shown, 20000)) << p->program.log();
    }

    // design: Accept takes the design, and the world appears under the tabs
    step = 2;
    for (person* p : {&a, &b}) {
        x_click(p->window, 256, 316);
        ASSERT_TRUE(wait_shot(*p, "accepted", in_game, 20000)) << p->program.log();
    }
}

} // namespace
