// The client program's start-up and its memory.
//
// Start-up: the real fenclient program on SDL's dummy drivers, in a folder
// with the sample world's built archives as its cache, from fork to its
// first login-screen frame presented (FENCLIENT_EXIT_AT_LOGIN_SCREEN makes
// it end there); the median, 99th percentile and maximum over 100 starts
// after two warm-up starts.
//
// Memory: a child process starts the client game on the same archives, logs
// a new name in to the real server on the sample world, accepts the design
// and waits for the region around the crossroads; then its peak resident
// size (VmHWM) in MiB, over 5 children.
//
// Usage: bench_client_start [--benchmark_*]
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fenclient.h"
#include "game/client_game.h"
#include "opcodes.h"
#include "packet_stream.h"
#include "sample_world.h"
#include "tempdir.h"
#include "world.h"

namespace fs = std::filesystem;

namespace {

constexpr int STARTS = 100;
constexpr int WARM_UP = 2;
constexpr int MEMORY_RUNS = 5;

double percentile(std::vector<double> v, int p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(p) / 100)];
}

// One start of the program in dir: milliseconds to its exit, or -1.
double start_once(const fs::path& dir)
{
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(127);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("FENCLIENT_EXIT_AT_LOGIN_SCREEN", "1", 1);
        execl(FENCLIENT_BIN, FENCLIENT_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void BM_ClientStartUp(benchmark::State& state)
{
    std::string error;
    const fs::path archives = client_game_archives(&error);
    if (archives.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    tempdir dir;
    fs::create_directory_symlink(archives, dir.path() / "cache");
    dir.write("options.ini", "members = 0\nversion_maps = 27\n");
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < WARM_UP + STARTS; ++i) {
            const double t = start_once(dir.path());
            if (t < 0) {
                state.SkipWithError("the client did not reach its login screen");
                return;
            }
            if (i >= WARM_UP)
                ms.push_back(t);
        }
    }
    state.counters["median_ms"] = percentile(ms, 50);
    state.counters["p99_ms"] = percentile(ms, 99);
    state.counters["max_ms"] = percentile(ms, 100);
}
BENCHMARK(BM_ClientStartUp)->Iterations(1)->Unit(benchmark::kMillisecond);

// The peak resident size of this process in KiB, from /proc.
long peak_resident_kib()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// In a child: the client game logged in with the region loaded; writes the
// peak resident KiB (or -1) to fd.
void logged_in_child(const sample_server& server, int run, int fd)
{
    long kib = -1;
    {
        client_game g;
        fenclient* fen = g.fen;
        if (fen) {
            std::snprintf(fen->server_host, sizeof fen->server_host, "127.0.0.1");
            fen->server_port = server.port();
            std::snprintf(fen->server_rsa_exponent, sizeof fen->server_rsa_exponent, "%s",
                          server.key().public_exponent.c_str());
            std::snprintf(fen->server_rsa_modulus, sizeof fen->server_rsa_modulus, "%s",
                          server.key().modulus.c_str());
            const std::string name = "Memory " + std::to_string(run);
            fenclient_login(fen, name.c_str(), "measure1", 0);
            bool designed = false;
            for (int i = 0; fen->logged_in && i < 20000 && !(designed && fen->world->draw_enabled &&
                                                             fen->inventory_item_count > 0); ++i) {
                g.step();
                if (fen->show_appearance_panel && !designed) {
                    packet_stream_new_packet(fen->packet_stream, OP_CLI_ACCEPT_DESIGN);
                    for (int v : {1, 0, 1, 2, 2, 8, 14, 0})
                        packet_stream_put_byte(fen->packet_stream, v);
                    packet_stream_end_packet(fen->packet_stream);
                    fen->show_appearance_panel = 0;
                    designed = true;
                }
                usleep(1000);
            }
            for (int i = 0; i < 100; ++i)
                g.step();                    // a few frames of the loaded world
            if (designed && fen->world->draw_enabled)
                kib = peak_resident_kib();
        }
    }
    const ssize_t n = write(fd, &kib, sizeof kib);
    (void)n;
}

void BM_ClientMemoryLoggedIn(benchmark::State& state)
{
    sample_server server;
    std::string error;
    if (!server.start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (client_game_archives(&error).empty()) {        // built once, before the children
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> mib;
    for (auto _ : state) {
        for (int run = 0; run < MEMORY_RUNS; ++run) {
            int fds[2];
            if (pipe(fds) != 0)
                break;
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                logged_in_child(server, run, fds[1]);
                _exit(0);
            }
            close(fds[1]);
            long kib = -1;
            if (read(fds[0], &kib, sizeof kib) != static_cast<ssize_t>(sizeof kib))
                kib = -1;
            close(fds[0]);
            waitpid(pid, nullptr, 0);
            if (kib < 0) {
                state.SkipWithError("the client did not log in with its region loaded");
                return;
            }
            mib.push_back(static_cast<double>(kib) / 1024.0);
        }
    }
    state.counters["median_MiB"] = percentile(mib, 50);
    state.counters["p99_MiB"] = percentile(mib, 99);
}
BENCHMARK(BM_ClientMemoryLoggedIn)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
