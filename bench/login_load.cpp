// Logins through the whole path (handshake, RSA block, Argon2 check, load of
// the character) against the server running in this process, and the length
// of its ticks while a crowd of clients logs in at once.
//
// The server side (timed_server) runs the real start-up steps and a copy of
// the select loop that times every server_tick; the clients are threads
// speaking the protocol over 127.0.0.1. Usage: bench_login_load [clients] [rounds]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec.h"
#include "protocol/opcodes.h"
#include "server.h"
#include "test_client.h"
#include "timed_server.h"
#include "util.h"

namespace {

constexpr const char* PASSWORD = "benchpass1";
constexpr int CLIENT_TIMEOUT_MS = 60000;

std::string account(int i)
{
    return "bench" + std::to_string(i);
}

struct window_stats {
    size_t ticks = 0;
    uint64_t max_ms = 0;
    uint64_t p99_ms = 0;
    uint64_t total_ms = 0;
};

// Waits until a tick has started after `when`, so every tick that overlaps
// an earlier moment has its length recorded.
void wait_tick_after(const timed_server& server, uint64_t when)
{
    for (int i = 0; i < 10000; i++) {
        if (server.last_tick_start() > when) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

window_stats ticks_between(const timed_server& server, uint64_t from, uint64_t to)
{
    wait_tick_after(server, to);
    window_stats w;
    std::vector<uint64_t> lengths;
    for (const tick_sample& t : server.ticks()) {
        if (t.start_ms + t.length_ms >= from && t.start_ms <= to) {
            lengths.push_back(t.length_ms);
            w.total_ms += t.length_ms;
        }
    }
    std::sort(lengths.begin(), lengths.end());
    w.ticks = lengths.size();
    if (!lengths.empty()) {
        w.max_ms = lengths.back();
        w.p99_ms = lengths[std::min(lengths.size() - 1, lengths.size() * 99 / 100)];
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

    timed_server server;
    if (!server.start(DHC_SOURCE_DIR, DHC_BINARY_DIR)) {
        return 1;
    }
    std::printf("argon2 costs: time %u, memory %u KiB\n", g_server.hash_params.time_cost,
                g_server.hash_params.memory_cost);
    const test_rsa_key& key = server.key();
    const int port = server.port();

    // Accounts first, so every login below verifies a stored hash.
    std::atomic<int> registered{0};
    run_parallel(0, clients, [&](int i) {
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
    // let the registrations' tick end before the first round is timed
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * TICK_LENGTH_MS));

    // Rounds of existing names, then one of new names whose first login
    // creates the account.
    for (int round = 1; round <= rounds + 1; round++) {
        const bool fresh = round == rounds + 1;
        std::atomic<int> accepted{0};
        std::vector<double> latency_ms(static_cast<size_t>(clients), -1);
        std::vector<std::unique_ptr<test_client>> sessions(static_cast<size_t>(clients));
        uint64_t begin = get_time_ms();
        auto t0 = std::chrono::steady_clock::now();
        run_parallel(0, clients, [&](int i) {
            auto c = std::make_unique<test_client>(key);
            auto start = std::chrono::steady_clock::now();
            if (c->connect(port, CLIENT_TIMEOUT_MS) && c->session_request(CLIENT_TIMEOUT_MS) &&
                c->login_new(fresh ? "new" + account(i) : account(i), PASSWORD, 203, nullptr,
                             CLIENT_TIMEOUT_MS) == 0) {
                accepted++;
                latency_ms[static_cast<size_t>(i)] =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
            sessions[static_cast<size_t>(i)] = std::move(c);
        });
        double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        window_stats w = ticks_between(server, begin, get_time_ms());
        std::vector<double> done;
        for (double l : latency_ms) {
            if (l >= 0) {
                done.push_back(l);
            }
        }
        std::sort(done.begin(), done.end());
        double median = done.empty() ? 0 : done[done.size() / 2];
        double p99 = done.empty() ? 0 : done[std::min(done.size() - 1, done.size() * 99 / 100)];
        std::printf("round %d (%s names): %d/%d logged in, %.2f s wall, %.1f logins/s; reply median %.0f ms, "
                    "p99 %.0f ms; %zu ticks, p99 %llu ms, longest %llu ms, server time per login %.1f ms\n",
                    round, fresh ? "new" : "existing", accepted.load(), clients, wall_s,
                    accepted.load() / wall_s, median, p99, w.ticks, static_cast<unsigned long long>(w.p99_ms),
                    static_cast<unsigned long long>(w.max_ms),
                    accepted.load() > 0 ? static_cast<double>(w.total_ms) / accepted.load() : 0.0);

        // Everyone leaves, and the server frees the slots before the next round.
        run_parallel(0, clients, [&](int i) {
            test_client* c = sessions[static_cast<size_t>(i)].get();
            if (c != nullptr && c->cipher_on()) {
                c->send(client_opcode_rev203(OP_CLI_LOGOUT));
                c->wait_closed(CLIENT_TIMEOUT_MS);
            }
        });
        // the logouts' saves run in the ticks after the goodbyes: keep them
        // out of the next round's window
        std::this_thread::sleep_for(std::chrono::milliseconds(4 * TICK_LENGTH_MS));
    }

    // Idle ticks with nobody online, for comparison.
    uint64_t idle_from = get_time_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    window_stats idle = ticks_between(server, idle_from, get_time_ms());
    std::printf("idle: %zu ticks, longest %llu ms\n", idle.ticks, static_cast<unsigned long long>(idle.max_ms));

    server.stop();
    return 0;
}
