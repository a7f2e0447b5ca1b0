/*
 * Tests use this code to run the client in two ways: inside the test process on dummy drivers, or
 * as a child process whose window is worked by command-line tools. For the second, a folder is
 * written first, then the program is forked into it with its output in a log file, which the test
 * polls for text. The x_ helpers find the child's window by its pid and pass that id to the click,
 * key and screenshot tools.
 */
#include "client_window.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "golden.h"
#include "platform.h"
#include "process.h"

namespace fs = std::filesystem;

client_window::client_window(void (*prepare)(fenclient*))
{
    // SDL reads these variables when it initialises, so they have to be set before the application
    // starts.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fenclient_new(fen.get());
    if (prepare)
        prepare(fen.get());
    fenclient_start_application(fen.get(), "test");
    fenclient_create_surfaces(fen.get());
}

client_window::~client_window()
{
    fenclient_close_application(fen.get());
}

bool client_program::start(const std::string& program, const fs::path& dir)
{
    log_ = dir / "client.log";
    pid_ = fork();
    if (pid_ < 0)
        return false;
    if (pid_ == 0) {
        // The child changes folder before it opens the log and runs the program, so relative paths
        // would resolve against dir there; absolute ones mean the same file in both processes. On
        // failure it leaves by _exit, so it never runs the test's own code.
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        const int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // True says only that the fork worked: a program that cannot be executed shows up as a child
    // ending with status 127.
    return true;
}

client_program::~client_program()
{
    // The check matters because kill with pid -1 would signal every process the user may signal;
    // waitpid then reaps the child.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::string client_program::log() const
{
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool client_program::wait_log(const std::string& text, int timeout_ms, size_t from) const
{
    // Only the sleeps are counted, so 250 gives three looks, at 0, 100 and 200, and 0 gives none.
    for (int waited = 0; waited < timeout_ms; waited += 100) {
        const std::string l = log();
        if (l.size() > from && l.find(text, from) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void client_folder_write(const fs::path& dir, const fs::path& archives, const std::string& options_ini, int port,
                         const std::string& exponent, const std::string& modulus)
{
    fs::create_directories(dir);
    fs::create_directory_symlink(archives, dir / "cache");
    std::ofstream(dir / "options.ini") << options_ini;
    std::ofstream(dir / "worlds.cfg") << "Test_world 127.0.0.1 " << port << " " << exponent << " " << modulus
                                      << "\n";
}

std::string x_run(const std::vector<std::string>& args, int timeout_ms)
{
    process_options o;
    o.timeout_ms = timeout_ms;
    const process_result r = process_run(args[0], std::vector<std::string>(args.begin() + 1, args.end()), o);
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return r.status == 0 ? out : std::string();
}

bool x_available()
{
    return std::getenv("DISPLAY") && !x_run({"xdotool", "version"}).empty() && !x_run({"convert", "-version"}).empty();
}

std::string x_window_of(pid_t pid, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 200) {
        const std::string found = x_run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, 5000);
        if (!found.empty())
            return found.substr(0, found.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return {};
}

bool x_screenshot(const std::string& window, const fs::path& png, std::vector<uint32_t>* pixels, int* w, int* h)
{
    x_run({"import", "-window", window, "png24:" + png.string()});
    return golden_read_png(png.string(), pixels, w, h);
}

void x_click(const std::string& window, int x, int y, int button)
{
    x_run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(std::chrono::milliseconds(120));      // a frame sees the mouse there
    x_run({"xdotool", "click", std::to_string(button)});
}

void x_type(const std::string& window, const std::string& text)
{
    // The keys go to whichever window has the focus, so the focus must have arrived before typing.
    x_run({"xdotool", "windowfocus", "--sync", window});
    x_run({"xdotool", "type", "--delay", "40", text});
}

void x_key(const std::string& window, const std::string& key)
{
    x_run({"xdotool", "windowfocus", "--sync", window});
    x_run({"xdotool", "key", key});
}
