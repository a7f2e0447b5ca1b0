// Logins through the whole path (handshake, RSA block, Argon2 check, load of
// the character) against the server running in this process, and the length
// of its ticks while a crowd of clients logs in at once.
//
// The server side runs the real start-up steps and a copy of the select
// loop that times every server_tick; the clients are threads speaking the
// protocol over 127.0.0.1. Usage: bench_login_load [clients] [rounds]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/select.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "codec.h"
#include "database.h"
#include "hash.h"
#include "loop.h"
#include "protocol/opcodes.h"
#include "protocol/rsa.h"
#include "sample_world.h"
#include "sector.h"
#include "server.h"
#include "settings.h"
#include "tempdir.h"
#include "test_client.h"
#include "util.h"

namespace {

constexpr const char* PASSWORD = "benchpass1";
constexpr int CLIENT_TIMEOUT_MS = 60000;

struct tick_sample {
    uint64_t start_ms;
    uint64_t length_ms;
};

std::atomic<bool> g_stop{false};
std::mutex g_ticks_mutex;
std::vector<tick_sample> g_ticks;

// The server's start-up, as the real program does it, up to the listeners.
bool start_server(const tempdir& dir, const test_rsa_key& key, int port)
{
    server* s = &g_server;
    server_set_defaults(s);
    rng_seed(s->rng, static_cast<uint32_t>(std::time(nullptr)));
    opcodes_init_rev201();
    opcodes_init_rev203();
    std::string settings = "[server]\nbind_addr = 127.0.0.1\nport = " + std::to_string(port) +
                           "\nmax_per_ip = 1000\nrsa_exponent = " + key.private_exponent +
                           "\nrsa_modulus = " + key.modulus +
                           "\n[gameplay]\nstart_tile_x = 120\nstart_tile_y = 456\n"
                           "[database]\nsqlite_filename = players.db\nsqlite_wal = 1\n";
    std::string path = dir.write("settings.ini", settings).string();
    if (settings_load(s, path.c_str()) < 0 || chdir(dir.str().c_str()) != 0) {
        return false;
    }
    if (database_init(&s->database) != 0 || server_load_config(s) != 0 || server_load_map(s) != 0) {
        return false;
    }
    if (password_hash_calibrate(&s->hash_params) != 0) {
        std::printf("hash calibration failed; default costs\n");
    }
    std::printf("argon2 costs: time %u, memory %u KiB\n", s->hash_params.time_cost, s->hash_params.memory_cost);
    return rsa_init(s) == 0;
}

// The select loop with every tick timed.
void run_server(const int* listeners, int count)
{
    server* s = &g_server;
    uint64_t deadline = 0;
    while (!g_stop.load()) {
        fd_set wait_set;
        FD_ZERO(&wait_set);
        int max_fd = 0;
        for (int i = 0; i < count; i++) {
            FD_SET(listeners[i], &wait_set);
            max_fd = std::max(max_fd, listeners[i] + 1);
        }
        timeval timeout{0, LOOP_WAIT_USEC};
        int ready = select(max_fd, &wait_set, nullptr, nullptr, &timeout);
        if (ready > 0) {
            for (int i = 0; i < count; i++) {
                if (FD_ISSET(listeners[i], &wait_set)) {
                    net_accept(s, listeners[i]);
                }
            }
        }
        uint64_t now = get_time_ms();
        if (now < deadline) {
            continue;
        }
        server_tick(s);
        uint64_t end = get_time_ms();
        {
            std::lock_guard<std::mutex> lock(g_ticks_mutex);
            g_ticks.push_back({now, end - now});
        }
        int32_t delay = loop_tick_delay();
        deadline = end + static_cast<uint64_t>(delay > 0 ? delay : 0);
    }
    for (int i = 0; i < count; i++) {
        close(listeners[i]);
    }
}

// The newer client's number of the logout request.
uint8_t logout_opcode()
{
    for (int wire = 1; wire < 256; wire++) {
        if (opcodes_in_rev203[wire] == OP_CLI_LOGOUT) {
            return static_cast<uint8_t>(wire);
        }
    }
    return 0;
}

std::string account(int i)
{
    return "bench" + std::to_string(i);
}

// Runs fn(i) on n threads at once and waits for them.
template <typename Fn>
void crowd(int n, Fn fn)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < n; i++) {
        threads.emplace_back(fn, i);
    }
    for (std::thread& t : threads) {
        t.join();
    }
}

struct window_stats {
    size_t ticks = 0;
    uint64_t max_ms = 0;
    uint64_t total_ms = 0;
};

// Waits until a tick has started after `when`, so every tick that overlaps
// an earlier moment has its length recorded.
void wait_tick_after(uint64_t when)
{
    for (int i = 0; i < 10000; i++) {
        {
            std::lock_guard<std::mutex> lock(g_ticks_mutex);
            if (!g_ticks.empty() && g_ticks.back().start_ms > when) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

window_stats ticks_between(uint64_t from, uint64_t to)
{
    wait_tick_after(to);
    std::lock_guard<std::mutex> lock(g_ticks_mutex);
    window_stats w;
    for (const tick_sample& t : g_ticks) {
        if (t.start_ms + t.length_ms >= from && t.start_ms <= to) {
            w.ticks++;
            w.max_ms = std::max(w.max_ms, t.length_ms);
            w.total_ms += t.length_ms;
        }
    }
    return w;
}

} // namespace

int main(int argc, char** argv)
{
    int clients = argc > 1 ? std::atoi(argv[1]) : 50;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    clients = std::clamp(clients, 1, 500);
    rounds = std::clamp(rounds, 1, 20);

    tempdir dir;
    std::string error;
    if (!sample_world_build(DHC_SOURCE_DIR, DHC_BINARY_DIR, dir.path(), &error)) {
        std::fprintf(stderr, "sample world: %s\n", error.c_str());
        return 1;
    }
    std::filesystem::copy_file(std::filesystem::path(DHC_SOURCE_DIR) / "world" / "schema.sql", dir.file("schema.sql"));
    test_rsa_key key = test_rsa_generate();
    int port = test_free_port();
    if (key.modulus.empty() || port < 0 || !start_server(dir, key, port)) {
        std::fprintf(stderr, "server start-up failed\n");
        return 1;
    }
    int listeners[LOOP_MAX_LISTENERS];
    int count = net_open_listeners(&g_server, listeners, LOOP_MAX_LISTENERS);
    if (count <= 0) {
        std::fprintf(stderr, "no listening socket\n");
        return 1;
    }
    std::thread server_thread(run_server, listeners, count);

    // Accounts first, so every login below verifies a stored hash.
    std::atomic<int> registered{0};
    crowd(clients, [&](int i) {
        test_client c(key);
        int code = -2;
        if (c.connect(port, CLIENT_TIMEOUT_MS)) {
            code = c.register_old(encode_username(account(i).c_str()), PASSWORD, 177, CLIENT_TIMEOUT_MS);
        }
        if (code == 2) {
            registered++;
        } else {
            std::printf("registration %d: %d\n", i, code);
        }
    });
    std::printf("registered %d of %d accounts\n", registered.load(), clients);

    for (int round = 1; round <= rounds; round++) {
        std::atomic<int> accepted{0};
        std::vector<double> latency_ms(static_cast<size_t>(clients), -1);
        std::vector<std::unique_ptr<test_client>> sessions(static_cast<size_t>(clients));
        uint64_t begin = get_time_ms();
        auto t0 = std::chrono::steady_clock::now();
        crowd(clients, [&](int i) {
            auto c = std::make_unique<test_client>(key);
            auto start = std::chrono::steady_clock::now();
            if (c->connect(port, CLIENT_TIMEOUT_MS) && c->session_request(CLIENT_TIMEOUT_MS) &&
                c->login_new(account(i), PASSWORD, 203, nullptr, CLIENT_TIMEOUT_MS) == 0) {
                accepted++;
                latency_ms[static_cast<size_t>(i)] =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
            sessions[static_cast<size_t>(i)] = std::move(c);
        });
        double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        window_stats w = ticks_between(begin, get_time_ms());
        std::vector<double> done;
        for (double l : latency_ms) {
            if (l >= 0) {
                done.push_back(l);
            }
        }
        std::sort(done.begin(), done.end());
        double median = done.empty() ? 0 : done[done.size() / 2];
        double worst = done.empty() ? 0 : done.back();
        std::printf("round %d: %d/%d logged in, %.2f s wall, %.1f logins/s; reply median %.0f ms, max %.0f ms; "
                    "%zu ticks, longest %llu ms, server time per login %.1f ms\n",
                    round, accepted.load(), clients, wall_s, accepted.load() / wall_s, median, worst, w.ticks,
                    static_cast<unsigned long long>(w.max_ms),
                    accepted.load() > 0 ? static_cast<double>(w.total_ms) / accepted.load() : 0.0);

        // Everyone leaves, and the server frees the slots before the next round.
        crowd(clients, [&](int i) {
            test_client* c = sessions[static_cast<size_t>(i)].get();
            if (c != nullptr && c->cipher_on()) {
                c->send(logout_opcode());
                c->wait_closed(CLIENT_TIMEOUT_MS);
            }
        });
    }

    // Idle ticks with nobody online, for comparison.
    uint64_t idle_from = get_time_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    window_stats idle = ticks_between(idle_from, get_time_ms());
    std::printf("idle: %zu ticks, longest %llu ms\n", idle.ticks, static_cast<unsigned long long>(idle.max_ms));

    g_stop = true;
    server_thread.join();
    return 0;
}
