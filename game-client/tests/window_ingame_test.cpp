// The real client program in a real X window (scripts/test runs the tests
// under xvfb-run), logged in to the sample server with a name whose design
// was accepted before: the village around the crossroads appears under the
// tab icons as the reviewed golden shows it. Skipped without a display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/client_game.h"
#include "golden.h"
#include "ingame_fixture.h"
#include "play_client.h"
#include "process.h"
#include "sample_world.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* NAME = "ingameview";
constexpr const char* PASSWORD = "secret99";

// The client program running in a folder of its own, its output in a file.
class client_process {
  public:
    bool start(const fs::path& dir)
    {
        log_ = dir / "client.log";
        pid_ = fork();
        if (pid_ < 0)
            return false;
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            const int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl(FENCLIENT_BIN, FENCLIENT_BIN, static_cast<char*>(nullptr));
            _exit(127);
        }
        return true;
    }
    ~client_process()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string log() const
    {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool wait_log(const std::string& text, int timeout_ms) const
    {
        for (int waited = 0; waited < timeout_ms; waited += 100) {
            if (log().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

  private:
    pid_t pid_ = -1;
    fs::path log_;
};

std::string run(const std::vector<std::string>& args, int timeout_ms = 20000)
{
    process_options o;
    o.timeout_ms = timeout_ms;
    const process_result r = process_run(args[0], std::vector<std::string>(args.begin() + 1, args.end()), o);
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return r.status == 0 ? out : std::string();
}

bool screenshot(const std::string& window, const fs::path& png, std::vector<uint32_t>* pixels, int* w, int* h)
{
    run({"import", "-window", window, "png24:" + png.string()});
    return golden_read_png(png.string(), pixels, w, h);
}

// Rows y0..y1 (exclusive), columns x0..x1 of a picture.
std::vector<uint32_t> region(const std::vector<uint32_t>& pixels, int w, int x0, int y0, int x1, int y1)
{
    std::vector<uint32_t> out;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            out.push_back(pixels[static_cast<size_t>(y * w + x)]);
    return out;
}

TEST(WindowIngame, TheVillageAppearsAroundThePlayer)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display (scripts/test runs the tests under xvfb-run)";
    if (run({"xdotool", "version"}).empty() || run({"convert", "-version"}).empty())
        GTEST_SKIP() << "needs xdotool and imagemagick";

    sample_server server;
    std::string error;
    ASSERT_TRUE(server.start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error)) << error;
    // the first login shows the design screen, accepted here; the logout
    // saves the character, so the next login of the name comes without it
    {
        play_client first(server.key(), play_definitions(DHC_SOURCE_DIR));
        ASSERT_EQ(first.log_in(server.port(), NAME, PASSWORD), 0) << server.output();
        ASSERT_TRUE(first.accept_design()) << server.output();
        ASSERT_TRUE(first.log_out()) << server.output();
    }
    {
        play_client again(server.key(), play_definitions(DHC_SOURCE_DIR));
        ASSERT_EQ(again.log_in(server.port(), NAME, PASSWORD), 0) << server.output();
        EXPECT_FALSE(again.wait([&again] { return again.design_open; }, 2500))
            << "the design screen came again after the logout\n" << server.output();
        ASSERT_TRUE(again.log_out()) << server.output();
    }
    const fs::path archives = client_game_archives(&error);
    ASSERT_FALSE(archives.empty()) << error;
    const fs::path dir = server.dir().path() / "client";
    fs::create_directories(dir);
    fs::create_directory_symlink(archives, dir / "cache");
    std::ofstream(dir / "options.ini") << "members = 0\nversion_maps = 27\n";
    std::ofstream(dir / "worlds.cfg") << "Test_world 127.0.0.1 " << server.port() << " "
                                      << server.key().public_exponent << " " << server.key().modulus << "\n";

    client_process client;
    ASSERT_TRUE(client.start(dir));
    const std::string window = run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Duskhaven"}, 30000);
    ASSERT_FALSE(window.empty()) << client.log();
    // wait for the login screen, as the login test's golden shows it
    std::vector<uint32_t> pixels;
    int w = 0;
    int h = 0;
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (screenshot(window, dir / "shot.png", &pixels, &w, &h) && w == 512 && h == 346)
            shown = golden_match("window_login_welcome", pixels.data() + 215 * w, w, 131);
    }
    ASSERT_TRUE(shown) << client.log();

    // Existing User, then the name and the password, each with Return
    run({"xdotool", "mousemove", "--window", window, "356", "280", "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run({"xdotool", "windowfocus", "--sync", window});
    run({"xdotool", "type", "--delay", "30", NAME});
    run({"xdotool", "key", "Return"});
    run({"xdotool", "type", "--delay", "30", PASSWORD});
    run({"xdotool", "key", "Return"});
    ASSERT_TRUE(client.wait_log("Login response: 0", 20000)) << client.log();

    // the frame settles once the region is loaded and the camera is on the player
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    // the tab icons are see-through: a villager walking behind them spoils
    // the picture, so it is taken again (up to ten seconds) until none does
    std::vector<uint32_t> tabs;
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ASSERT_TRUE(screenshot(window, dir / "shot.png", &pixels, &w, &h));
        ASSERT_EQ(w, 512);
        ASSERT_EQ(h, 346);
        tabs = region(pixels, w, 310, 0, 512, 36);
        if (near_golden("window_ingame_tabs", tabs.data(), 202, 36, 8, 99))
            break;
    }
    // the tab icons, the world (villagers may walk about in it) and the
    // message tab strip along the bottom
    EXPECT_TRUE(near_golden("window_ingame_tabs", tabs.data(), 202, 36, 8, 99));
    const std::vector<uint32_t> world = region(pixels, w, 0, 40, 512, 330);
    EXPECT_TRUE(near_golden("window_ingame_world", world.data(), 512, 290, 24, 90));
    const std::vector<uint32_t> strip = region(pixels, w, 0, 334, 512, 346);
    EXPECT_TRUE(near_golden("window_ingame_strip", strip.data(), 512, 12, 8, 99));
}

} // namespace
