/*
 * Gathers small helpers with little in common: a seeded generator whose state the caller owns, a
 * replaceable clock, whole-file readers, system randomness, duration text and the assertion exit.
 * The generator repeats its sequence for the same seed, while random_bytes asks the operating
 * system. The file readers touch their outputs only after a successful open.
 */
#include "util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/random.h>

namespace {

// k must be 1 to 31; with 0 the right shift would be by 32, which is undefined.
uint32_t rot(uint32_t v, int k)
{
    return (v << k) | (v >> (32 - k));
}

} // namespace

void rng_seed(uint32_t state[4], uint32_t seed)
{
    state[0] = 0xF1EA5EEDu;
    state[1] = state[2] = state[3] = seed;
    // Twenty results are discarded to spread the seed through all four words.
    for (int i = 0; i < 20; i++) {
        rng_next(state);
    }
}

uint32_t rng_next(uint32_t state[4])
{
    uint32_t& w = state[0];
    uint32_t& x = state[1];
    uint32_t& y = state[2];
    uint32_t& z = state[3];
    // The order matters: e needs the old w and x, while z takes the new w. Moving a line changes
    // the sequence every seed gives.
    uint32_t e = w - rot(x, 27);
    w = x ^ rot(y, 17);
    x = y + z;
    y = z + e;
    z = e + w;
    return z;
}

namespace {
uint64_t (*time_source)() = nullptr;
}

void set_time_source(uint64_t (*source)())
{
    time_source = source;
}

uint64_t get_time_ms()
{
    if (time_source != nullptr) {
        return time_source();
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened before multiplying; 12 s and 345678901 ns give 12345.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

bool file_read_text(const char* path, std::vector<char>* out, size_t* len)
{
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        std::fprintf(stderr, "unable to open file %s\n", path);
        return false;
    }
    std::vector<char> text;
    char chunk[8192];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
        text.insert(text.end(), chunk, chunk + n);
    }
    std::fclose(f);
    if (len != nullptr) {
        *len = text.size();
    }
    // Added after the length is taken: a 5-byte file reports 5 and fills 6 bytes.
    text.push_back('\0');
    *out = std::move(text);
    return true;
}

bool file_read_binary(const char* path, std::vector<uint8_t>* out)
{
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[8192];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
        data.insert(data.end(), chunk, chunk + n);
    }
    std::fclose(f);
    *out = std::move(data);
    return true;
}

void random_bytes(void* buf, size_t len)
{
    auto* p = static_cast<uint8_t*>(buf);
    while (len > 0) {
        ssize_t got = getrandom(p, len, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "fatal error with getrandom: %s\n", std::strerror(errno));
            std::exit(1);
        }
        // getrandom may deliver fewer bytes than asked, so the loop continues with the rest.
        p += got;
        len -= static_cast<size_t>(got);
    }
}

void random_salt(char* buf, size_t len)
{
    if (len == 0) {
        return;
    }
    random_bytes(buf, len);
    for (size_t i = 0; i < len; i++) {
        // The unsigned cast keeps the remainder from going negative: byte 200 leaves 44 and
        // becomes code 92.
        buf[i] = static_cast<char>(48 + (static_cast<uint8_t>(buf[i]) % 78));
    }
    buf[len - 1] = '\0';
}

void format_duration(uint32_t seconds, char* out, size_t size)
{
    struct unit {
        uint32_t length;
        const char* one;
        const char* many;
    };
    static const unit units[] = {
        {31536000, "1 year ", "%u years "},
        {2592000, "1 month ", "%u months "},
        {86400, "1 day ", "%u days "},
        {3600, "1 hour ", "%u hours "},
    };
    if (size == 0) {
        return;
    }
    out[0] = '\0';
    size_t used = 0;
    auto append = [&](const char* fmt, uint32_t value) {
        if (used >= size) {
            return;
        }
        int n = std::snprintf(out + used, size - used, fmt, value);
        if (n > 0) {
            // snprintf returns the untruncated length, so used can pass size; the test above then
            // stops later appends.
            used += static_cast<size_t>(n);
        }
    };
    // Largest unit first, each leaving its remainder: 90061 gives "1 day ", then 3661 gives "1
    // hour ", and 61 gives "1 minutes".
    for (const unit& u : units) {
        if (seconds >= u.length) {
            uint32_t whole = seconds / u.length;
            append(whole == 1 ? u.one : u.many, whole);
            seconds %= u.length;
        }
    }
    append("%u minutes", seconds / 60);
}

void assert_failed(const char* expr, const char* file, int line)
{
    std::fprintf(stderr, "assertion failed: %s (%s:%d)\n", expr, file, line);
    std::fflush(stderr);
    std::abort();
}
