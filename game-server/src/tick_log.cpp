/*
 * Measures the work of one tick and appends one line about it to an optional log file. The begin
 * call stores the clock, the save state and the running write time in file-level variables; the
 * end call takes the differences and writes them out. The log is opened first, and each end relies
 * on the begin before it; with no log open, both do nothing.
 */
#include "tick_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <memory>

#include "server.h"

namespace {

struct file_closer {
    // unique_ptr skips the deleter when it holds null, so fclose gets an open file.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::unique_ptr<std::FILE, file_closer> g_log;
uint64_t g_start_us = 0;                 // when the tick being logged began
bool g_saving = false;                   // the save round ran at the tick's start
uint64_t g_write_us = 0;                 // the database's write time at the tick's start

uint64_t now_us()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

void tick_log_open()
{
    const char* path = std::getenv("DHC_TICK_LOG");
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    g_log.reset(std::fopen(path, "w"));
    if (g_log == nullptr) {
        std::fprintf(stderr, "failed to open the tick log %s: %s\n", path, std::strerror(errno));
    }
}

void tick_log_begin(const server* s)
{
    if (g_log != nullptr) {
        g_start_us = now_us();
        g_saving = s->save_round_slot >= 0;
        g_write_us = s->database.write_us;
    }
}

void tick_log_end(const server* s)
{
    if (g_log == nullptr) {
        return;
    }
    uint64_t took = now_us() - g_start_us;
    // A round that ends inside the tick shows only at the start, one that begins inside it only
    // here.
    bool saving = g_saving || s->save_round_slot >= 0;
    std::fprintf(g_log.get(), "tick %llu us %llu dropped %llu saving %d save_us %llu\n",
                 static_cast<unsigned long long>(s->tick), static_cast<unsigned long long>(took),
                 static_cast<unsigned long long>(s->output_dropped), saving ? 1 : 0,
                 static_cast<unsigned long long>(s->database.write_us - g_write_us));
    std::fflush(g_log.get());
}
