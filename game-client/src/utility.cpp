// Angle tables, logging and the clock, the engine's random generator, string
// helpers and the bounds-checked readers.
#include "utility.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Sine fills the first half and cosine the second, both scaled by 32768, so the cosine of step i
// here is at 256 + i. Both tables are zero until init_sin_cos_tables runs.
int32_t sin_cos_table_256[512] = {};
int32_t sin_cos_table_1024[2048] = {};

namespace {

// Borrowed, not copied, so the host must outlive its use here. While it is null, log lines go to
// stderr and the clock reads 0.
const engine_host* host = nullptr;
// Set by any failed read and reset only by utility_clear_read_failed, so one test can cover a
// whole run of reads.
bool read_failed = false;
uint32_t rand_state = 1;   // the generator's whole state

constexpr size_t LOG_LINE_SIZE = 1024;

void log_line(int error, const char* format, va_list args)
{
    // Longer messages are cut to 1023 characters.
    char line[LOG_LINE_SIZE];
    std::vsnprintf(line, sizeof line, format, args);
    size_t n = std::strlen(line);
    // Callers may end a message with a newline or not: the host gets the line without one, and the
    // stderr branch adds its own.
    while (n > 0 && line[n - 1] == '\n') {
        line[--n] = '\0';
    }
    if (host != nullptr && host->log != nullptr) {
        host->log(error, line);
    } else {
        std::fprintf(stderr, "%s\n", line);
    }
}

// Logs a read past the end and makes the failure stick.
void read_excess(const char* word, size_t offset, size_t length)
{
    read_failed = true;
    log_error("WARNING: tried to read excess %s from buffer, off %zu len %zu\n", word, offset,
              length);
}

// Whether n bytes from offset lie inside the data; never wraps.
bool fits(size_t offset, size_t n, size_t length)
{
    // Testing offset first keeps the subtraction from going below zero. With length 10 and offset
    // 8, two bytes fit and three do not; offset 10 fails even for n = 0.
    return offset < length && length - offset >= n;
}

// Truncates v x 32768 toward zero. A rational angle is never an exact quarter
// turn, so |sin| and |cos| stay below 1 and the entry below 32768 in size;
// the clamp keeps that true where the platform's sine rounds to exactly 1.
int32_t angle_entry(long double v)
{
    long double scaled = v * 32768.0L;
    // Toward zero, not down: -0.7071 gives -23170.2 and is stored as -23170.
    auto entry = static_cast<int32_t>(scaled);   // truncation toward zero
    if (entry > 32767) {
        return 32767;
    }
    if (entry < -32767) {
        return -32767;
    }
    return entry;
}

void fill_table(int32_t* table, int steps, double step)
{
    // Angle 0 is set by hand because its cosine is exactly 1: angle_entry would clamp the 32768 to
    // 32767. The loop therefore starts at 1.
    table[0] = 0;
    table[steps] = 32768;
    for (int i = 1; i < steps; i++) {
        // Multiplying afresh for each entry keeps rounding errors from adding up along the table.
        long double angle = static_cast<long double>(i) * static_cast<long double>(step);
        table[i] = angle_entry(sinl(angle));
        table[steps + i] = angle_entry(cosl(angle));
    }
}

} // namespace

void utility_set_host(const engine_host* h)
{
    host = h;
}

const engine_host* utility_host()
{
    return host;
}

void log_info(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log_line(0, format, args);
    va_end(args);
}

void log_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log_line(1, format, args);
    va_end(args);
}

uint32_t get_ticks()
{
    // Without a host clock time stands still at 0, so a loop that waits for it to advance would
    // not end.
    return host != nullptr && host->ticks_ms != nullptr ? host->ticks_ms() : 0;
}

void delay_ticks(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void get_config_path(const char* name, char path[CONFIG_PATH_SIZE])
{
    // The path is the bare name, so files are found relative to the working directory.
    std::snprintf(path, CONFIG_PATH_SIZE, "%s", name);
}

// The ANSI C example generator: 32 bits of state, the top 15 bits of the
// upper half drawn, the same on every machine.
void utility_srand(uint32_t seed)
{
    rand_state = seed;
}

int utility_rand()
{
    // The unsigned product wraps at 32 bits by design. From the initial state 1 the new state is
    // 1103527590, and its upper half gives 16838 as the first draw.
    rand_state = rand_state * 1103515245u + 12345u;
    return static_cast<int>((rand_state >> 16) & 0x7FFF);
}

void init_sin_cos_tables()
{
    fill_table(sin_cos_table_256, 256, ANGLE_STEP_256);
    fill_table(sin_cos_table_1024, 1024, ANGLE_STEP_1024);
}

// text must be null or come from malloc, and the old pointer is dead after the call, so keep the
// result. tail must not point into text, which realloc may move. Never returns null: running out
// of memory ends the program.
char* append_string(char* text, const char* tail)
{
    size_t have = text != nullptr ? std::strlen(text) : 0;
    size_t add = std::strlen(tail);
    auto* np = static_cast<char*>(std::realloc(text, have + add + 1));
    if (np == nullptr) {
        log_error("append_string: np != NULL failed: out of memory\n");
        std::exit(1);
    }
    std::memcpy(np + have, tail, add + 1);
    return np;
}

// The caller releases the copy with free. Unlike append_string, this returns null when memory runs
// out.
char* duplicate_string(const char* text)
{
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy != nullptr) {
        std::memcpy(copy, text, n);
    }
    return copy;
}

void trim_string(char* text)
{
    size_t n = std::strlen(text);
    // The cast matters: isspace is undefined for negative values, which a plain char above 127 can
    // be.
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) {
        n--;
    }
    text[n] = '\0';
    size_t start = 0;
    while (start < n && std::isspace(static_cast<unsigned char>(text[start]))) {
        start++;
    }
    // The ranges overlap, hence memmove, and the extra byte carries the terminator. For " ab " n
    // is 3 and start 1, so three bytes move: 'a', 'b' and the zero.
    std::memmove(text, text + start, n - start + 1);
}

void to_lower_string(char* text)
{
    for (; *text != '\0'; text++) {
        *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
    }
}

// Failed readers return 0, which is also a valid value; only this flag tells the two apart. Clear
// it before the reads to be checked.
bool utility_read_failed()
{
    return read_failed;
}

void utility_clear_read_failed()
{
    read_failed = false;
}

int32_t get_signed_byte(const uint8_t* data, size_t offset, size_t length)
{
    if (!fits(offset, 1, length)) {
        read_excess("byte", offset, length);
        return 0;
    }
    // The cast brings in the sign: 0xFF reads as -1.
    return static_cast<int8_t>(data[offset]);
}

int32_t get_unsigned_byte(const uint8_t* data, size_t offset, size_t length)
{
    if (!fits(offset, 1, length)) {
        read_excess("byte", offset, length);
        return 0;
    }
    return data[offset];
}

int32_t get_unsigned_short(const uint8_t* data, size_t offset, size_t length)
{
    if (!fits(offset, 2, length)) {
        read_excess("short", offset, length);
        return 0;
    }
    // High byte first: 0x12 0x34 gives 0x1234, where the _le reader gives 0x3412.
    return (data[offset] << 8) | data[offset + 1];
}

int32_t get_unsigned_short_le(const uint8_t* data, size_t offset, size_t length)
{
    if (!fits(offset, 2, length)) {
        read_excess("short", offset, length);
        return 0;
    }
    return data[offset] | (data[offset + 1] << 8);
}

// Two byte reads, so a failure names the byte that failed.
int32_t get_signed_short(const uint8_t* data, size_t offset, size_t length)
{
    if (!fits(offset, 1, length)) {
        read_excess("byte", offset, length);
        return 0;
    }
    if (offset == SIZE_MAX || !fits(offset + 1, 1, length)) {
        read_excess("byte", offset + 1, length);
        return 0;
    }
    int32_t v = data[offset] * 256 + data[offset + 1];
    // Values from 32768 up stand for negatives: 0xFF 0xFE is 65534 and becomes -2.
    return v > 32767 ? v - 65536 : v;
}

uint32_t get_unsigned_int(const uint8_t* data, size_t offset, size_t length)
{
    if (!fits(offset, 4, length)) {
        read_excess("int", offset, length);
        return 0;
    }
    // Widened before shifting, since a byte of 0x80 or more moved up 24 bits would not fit a
    // signed int.
    return (static_cast<uint32_t>(data[offset]) << 24) | (static_cast<uint32_t>(data[offset + 1]) << 16)
           | (static_cast<uint32_t>(data[offset + 2]) << 8) | data[offset + 3];
}

// High word first; a failure names the half that failed.
uint64_t get_unsigned_long(const uint8_t* data, size_t offset, size_t length)
{
    if (!fits(offset, 4, length)) {
        read_excess("int", offset, length);
        return 0;
    }
    if (offset > SIZE_MAX - 4 || !fits(offset + 4, 4, length)) {
        read_excess("int", offset + 4, length);
        return 0;
    }
    // Both halves are already checked, so neither read can fail here.
    uint64_t high = get_unsigned_int(data, offset, length);
    return (high << 32) | get_unsigned_int(data, offset + 4, length);
}

// The first byte picks the form: below 0x80 it is the value itself, otherwise four bytes hold it
// with the top bit set as a marker. 0x05 gives 5, and 0x80 0x00 0x01 0x00 gives 256. The length
// used is not returned, so a caller must step on by 1 or 4 using the same test.
int32_t get_compact_int(const uint8_t* data, size_t offset, size_t length)
{
    if (!fits(offset, 1, length)) {
        read_excess("byte", offset, length);
        return 0;
    }
    int32_t first = data[offset];
    if (first < 0x80) {
        return first;
    }
    if (!fits(offset, 4, length)) {
        read_excess("int", offset, length);
        return 0;
    }
    return static_cast<int32_t>(get_unsigned_int(data, offset, length) - 0x80000000u);
}

// Bits are numbered from the top of each byte. For offset 6 and count 5 over 0x03 0xA0, the first
// byte has room for 2 bits, 3 << 3 = 24; the other 3 come from 0xA0 >> 5 = 5, so the result is 29.
uint32_t get_bits(const uint8_t* data, size_t bit_offset, size_t length, int count)
{
    static constexpr uint32_t bit_masks[33] = {
        0x0,        0x1,        0x3,        0x7,        0xF,        0x1F,       0x3F,
        0x7F,       0xFF,       0x1FF,      0x3FF,      0x7FF,      0xFFF,      0x1FFF,
        0x3FFF,     0x7FFF,     0xFFFF,     0x1FFFF,    0x3FFFF,    0x7FFFF,    0xFFFFF,
        0x1FFFFF,   0x3FFFFF,   0x7FFFFF,   0xFFFFFF,   0x1FFFFFF,  0x3FFFFFF,  0x7FFFFFF,
        0xFFFFFFF,  0x1FFFFFFF, 0x3FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
    // An empty run is no failure, even past the end of the data.
    if (count <= 0) {
        return 0;
    }
    // every byte the run touches must lie inside the data
    size_t last_bit = bit_offset + static_cast<size_t>(count) - 1;
    // The middle test catches a sum that wrapped. With two bytes, offset 12 allows a count of 4
    // (last bit 15) but not 5.
    if (count > 32 || last_bit < bit_offset || last_bit / 8 >= length) {
        read_excess("byte", bit_offset, length);
        return 0;
    }
    size_t byte = bit_offset / 8;
    int room = 8 - static_cast<int>(bit_offset % 8);
    uint32_t sum = 0;
    // Only the first byte can be entered midway; from the next one on all 8 bits are available.
    for (; count > room; byte++, count -= room, room = 8) {
        sum += (data[byte] & bit_masks[room]) << (count - room);
    }
    uint32_t last = room == count ? data[byte] : data[byte] >> (room - count);
    return sum + (last & bit_masks[count]);
}

// The counterpart of get_unsigned_int, high byte first. It takes no length, so the caller must
// guarantee four writable bytes from offset.
void write_unsigned_int(uint8_t* buffer, size_t offset, uint32_t value)
{
    buffer[offset] = static_cast<uint8_t>(value >> 24);
    buffer[offset + 1] = static_cast<uint8_t>(value >> 16);
    buffer[offset + 2] = static_cast<uint8_t>(value >> 8);
    buffer[offset + 3] = static_cast<uint8_t>(value);
}
