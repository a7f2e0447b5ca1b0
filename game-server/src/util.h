// Small services: the world's random generator, the millisecond clock, whole
// file reading, operating-system random bytes, the packet log, duration text
// and a guarded array reallocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>


// The world's generator (a small fast 32-bit generator), state w, x, y, z.
void rng_seed(uint32_t state[4], uint32_t seed);
uint32_t rng_next(uint32_t state[4]);

// A monotonic millisecond clock: durations and the tick schedule use it, so a
// wall-clock step cannot stall the world.
uint64_t get_time_ms();

// Replaces the clock behind get_time_ms (tests drive the tick with their own);
// nullptr restores the monotonic clock.
void set_time_source(uint64_t (*source)());

// The whole file as text with a terminating zero byte (not counted in *len),
// or false after "unable to open file %s" when it cannot be opened.
bool file_read_text(const char* path, std::vector<char>* out, size_t* len);

// The whole file's bytes, or false without a message when it is missing.
bool file_read_binary(const char* path, std::vector<uint8_t>* out);

// Fills the buffer from the operating system's random source; failure ends
// the process with status 1.
void random_bytes(void* buf, size_t len);

// Random bytes mapped to the characters "0" to "}", the last byte made 0.
void random_salt(char* buf, size_t len);


// "1 day 1 hour 1 minutes" and the like.
void format_duration(uint32_t seconds, char* out, size_t size);

// Checks of our own invariants, on in every build: a failed check prints the
// expression, file and line and ends the process. Nothing a peer, a script or
// a data file sends may reach one; callers check such values first.
[[noreturn]] void assert_failed(const char* expr, const char* file, int line);
#define DHC_ASSERT(expr) ((expr) ? static_cast<void>(0) : assert_failed(#expr, __FILE__, __LINE__))
