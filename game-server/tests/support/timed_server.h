// The server of a load driver, run in this process: the sample world built
// into a temporary folder, the real start-up steps there, and a copy of the
// select loop on a thread of its own that records when each server_tick
// started and how long it took. The server is g_server, and the working
// folder becomes the world's folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "loop.h"
#include "tempdir.h"
#include "test_client.h"

struct tick_sample {
    uint64_t start_ms;                   // get_time_ms at the start of the tick
    uint64_t length_ms;
};

class timed_server {
public:
    timed_server() = default;
    timed_server(const timed_server&) = delete;
    timed_server& operator=(const timed_server&) = delete;
    ~timed_server() { stop(); }

    // Builds the world from the source tree (with the tools of the build
    // tree), starts the server on a free port of 127.0.0.1 and runs its
    // loop; false with the reason on stderr.
    bool start(const char* source_dir, const char* binary_dir);
    // Ends the loop, which closes the listeners; safe to call twice.
    void stop();

    int port() const { return port_; }
    const test_rsa_key& key() const { return key_; }
    const tempdir& dir() const { return dir_; }
    // The ticks recorded so far, in order.
    std::vector<tick_sample> ticks() const;
    // When the latest tick started; 0 before the first.
    uint64_t last_tick_start() const;

private:
    void run();

    tempdir dir_;
    test_rsa_key key_;
    int port_ = -1;
    int listeners_[LOOP_MAX_LISTENERS] = {};
    int listener_count_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex ticks_mutex_;
    std::vector<tick_sample> ticks_;     // guarded by ticks_mutex_
};

// Runs fn(i) for every i from `from` up to `to` - 1, each on a thread of its
// own, all at once, and waits for them.
template <typename Fn>
void run_parallel(int from, int to, Fn fn)
{
    std::vector<std::thread> threads;
    for (int i = from; i < to; i++) {
        threads.emplace_back(fn, i);
    }
    for (std::thread& t : threads) {
        t.join();
    }
}

// The newer client's (revision 203) number of an internal client-to-server
// opcode; 0 when it has none.
uint8_t client_opcode_rev203(uint8_t internal);
