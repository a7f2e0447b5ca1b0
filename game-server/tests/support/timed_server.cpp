/*
 * Runs the server inside the calling process, on the global g_server, and times its ticks. start
 * prepares the folder, key and port, goes through the server's start-up and opens the listeners,
 * all on the caller's thread, then hands over to run on a second thread. run accepts connections,
 * calls server_tick when it is due and appends a sample under ticks_mutex_, the lock that ticks
 * and last_tick_start take to read. stop raises a flag, joins the thread and shuts the login pool.
 */
#include "timed_server.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/select.h>
#include <unistd.h>

#include "database.h"
#include "hash.h"
#include "login_pool.h"
#include "net.h"
#include "protocol/opcodes.h"
#include "protocol/rsa.h"
#include "sample_world.h"
#include "server.h"
#include "settings.h"
#include "util.h"

namespace {

// The server's start-up, as the real program does it, up to the listeners.
bool start_server(const tempdir& dir, const test_rsa_key& key, int port)
{
    server* s = &g_server;
    // Defaults go in first, so that the settings file loaded below overrides them.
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
    // players.db is named without a folder, so the change of folder has to come before
    // database_init. It applies to the whole process: relative paths the caller uses later start
    // from the world's folder too.
    if (settings_load(s, path.c_str()) < 0 || chdir(dir.str().c_str()) != 0) {
        return false;
    }
    if (database_init(&s->database) != 0 || server_load_config(s) != 0 || server_load_map(s) != 0) {
        return false;
    }
    // A failed calibration is reported but does not end the start-up. It has to run before the
    // pool starts, because the pool is handed hash_params.
    if (password_hash_calibrate(&s->hash_params) != 0) {
        std::printf("hash calibration failed; default costs\n");
    }
    if (login_pool_start(&s->login_pool, s->hash_params, LOGIN_POOL_THREADS) != 0) {
        return false;
    }
    return rsa_init(s) == 0;
}

} // namespace

bool timed_server::start(const char* source_dir, const char* binary_dir)
{
    std::string error;
    if (!sample_world_build(source_dir, binary_dir, dir_.path(), &error)) {
        std::fprintf(stderr, "sample world: %s\n", error.c_str());
        return false;
    }
    std::filesystem::copy_file(std::filesystem::path(source_dir) / "world" / "schema.sql", dir_.file("schema.sql"));
    key_ = test_rsa_generate();
    port_ = test_free_port();
    if (key_.modulus.empty() || port_ < 0 || !start_server(dir_, key_, port_)) {
        std::fprintf(stderr, "server start-up failed\n");
        return false;
    }
    listener_count_ = net_open_listeners(&g_server, listeners_, LOOP_MAX_LISTENERS);
    if (listener_count_ <= 0) {
        std::fprintf(stderr, "no listening socket\n");
        return false;
    }
    // Cleared before the thread exists; a flag left set by an earlier stop would end run at once.
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void timed_server::stop()
{
    // The loop looks at the flag once per pass, so the join can take one select wait and one tick.
    // The pool is stopped after the join, when no tick can be using it any more.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    login_pool_stop(&g_server.login_pool);
}

std::vector<tick_sample> timed_server::ticks() const
{
    std::lock_guard<std::mutex> lock(ticks_mutex_);
    return ticks_;
}

uint64_t timed_server::last_tick_start() const
{
    std::lock_guard<std::mutex> lock(ticks_mutex_);
    return ticks_.empty() ? 0 : ticks_.back().start_ms;
}

// The select loop with every tick timed.
void timed_server::run()
{
    server* s = &g_server;
    // Zero is always in the past, so the first pass ticks without waiting.
    uint64_t deadline = 0;
    while (!stop_.load()) {
        fd_set wait_set;
        // select overwrites the set, and may change the timeout, so both are built again on every
        // pass.
        FD_ZERO(&wait_set);
        int max_fd = 0;
        for (int i = 0; i < listener_count_; i++) {
            FD_SET(listeners_[i], &wait_set);
            // select wants the highest descriptor plus one: listeners 5 and 7 give 8.
            max_fd = std::max(max_fd, listeners_[i] + 1);
        }
        timeval timeout{0, LOOP_WAIT_USEC};
        if (select(max_fd, &wait_set, nullptr, nullptr, &timeout) > 0) {
            for (int i = 0; i < listener_count_; i++) {
                if (FD_ISSET(listeners_[i], &wait_set)) {
                    net_accept(s, listeners_[i]);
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
            // Taken after server_tick has returned, so a reader copying the samples does not
            // lengthen the measured tick.
            std::lock_guard<std::mutex> lock(ticks_mutex_);
            ticks_.push_back({now, end - now});
        }
        int32_t delay = loop_tick_delay();
        // The wait counts from the end of the tick, not its start: a tick from 1000 to 1040 with a
        // delay of 600 makes the next one due at 1640. A negative delay counts as 0.
        deadline = end + static_cast<uint64_t>(delay > 0 ? delay : 0);
    }
    for (int i = 0; i < listener_count_; i++) {
        close(listeners_[i]);
    }
    listener_count_ = 0;
}

uint8_t client_opcode_rev203(uint8_t internal)
{
    // Searches the incoming table backwards, from internal number to wire number. Wire number 0 is
    // left out because 0 is the answer for no match; if several entries match, the lowest wins.
    for (int wire = 1; wire < 256; wire++) {
        if (opcodes_in_rev203[wire] == internal) {
            return static_cast<uint8_t>(wire);
        }
    }
    return 0;
}
