// Angle tables, readers, string helpers and the engine's generator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "engine_stub.h"
#include "utility.h"

namespace {

// Sine and cosine by their series in 113-bit floating point, far finer than
// the tables' truncation needs.
void reference_sin_cos(__float128 x, __float128* s, __float128* c)
{
    __float128 term = x;
    __float128 sum_s = 0;
    __float128 sum_c = 0;
    __float128 cterm = 1;
    // On each pass `term` is the signed x^n / n! and `cterm` the signed x^(n-1) / (n-1)!. After n
    // = 1 they become -x^3 / 6 and -x^2 / 2. Forty terms of each are ample for angles below a full
    // turn, as the factorial has long outgrown the power by then.
    for (int n = 1; n < 80; n += 2) {
        sum_s += term;
        term = -term * x * x / ((n + 1) * (n + 2));
        sum_c += cterm;
        cterm = -cterm * x * x / (n * (n + 1));
    }
    *s = sum_s;
    *c = sum_c;
}

TEST(AngleTables, EveryEntryIsTheExactTruncation)
{
    init_sin_cos_tables();
    struct table {
        int steps;
        double step;
        const int32_t* sin;
        const int32_t* cos;
    } tables[] = {{256, ANGLE_STEP_256, sin_table_256, cos_table_256},
                  {1024, ANGLE_STEP_1024, sin_table_1024, cos_table_1024}};
    for (const table& t : tables) {
        EXPECT_EQ(t.sin[0], 0);
        EXPECT_EQ(t.cos[0], 32768);
        for (int i = 1; i < t.steps; i++) {
            __float128 s = 0;
            __float128 c = 0;
            // The angle is the index times the table's own double step, widened before
            // multiplying, so the step's rounding error is part of the expected value. That error
            // and truncation towards zero are why a quarter turn gives 32767 and a half turn
            // -32767, while only entry 0 of the cosine reaches 32768.
            reference_sin_cos(static_cast<__float128>(i) * static_cast<__float128>(t.step), &s, &c);
            ASSERT_EQ(t.sin[i], static_cast<int32_t>(s * 32768)) << t.steps << " sin " << i;
            ASSERT_EQ(t.cos[i], static_cast<int32_t>(c * 32768)) << t.steps << " cos " << i;
        }
        // A sine index past the end therefore reads the cosine: sin_table_256[256 + 5] below is
        // the cosine of step 5, 32521.
        EXPECT_EQ(t.sin + t.steps, t.cos);   // cosine directly behind the sine
    }
    struct entry {
        const int32_t* table;
        int index;
        int32_t value;
    } named[] = {
        {sin_table_256, 64, 32767},    {cos_table_256, 128, -32767}, {sin_table_256, 192, -32767},
        {cos_table_256, 64, 0},        {sin_table_256, 1, 804},      {cos_table_256, 1, 32758},
        {sin_table_1024, 256, 32767},  {cos_table_1024, 512, -32767},
        {sin_table_1024, 768, -32767}, {sin_table_256, 256 + 5, 32521},
    };
    for (const entry& e : named) {
        EXPECT_EQ(e.table[e.index], e.value) << e.index;
    }
}

TEST(Readers, ValuesBigEndianAndSigned)
{
    engine_stub_reset();
    utility_clear_read_failed();
    const uint8_t d[] = {0xFF, 0x80, 0x00, 0x05, 0x7F, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    const size_t n = sizeof d;
    EXPECT_EQ(get_signed_byte(d, 0, n), -1);
    EXPECT_EQ(get_unsigned_byte(d, 0, n), 255);
    EXPECT_EQ(get_unsigned_short(d, 5, n), 0x1234);
    EXPECT_EQ(get_unsigned_short_le(d, 5, n), 0x3412);
    EXPECT_EQ(get_signed_short(d, 1, n), -32768);
    EXPECT_EQ(get_signed_short(d, 5, n), 0x1234);
    // Only the high byte carries the sign: 0xFF, 0x80 is -256 + 128 = -128. Sign-extending the low
    // byte as well would give -384.
    EXPECT_EQ(get_signed_short(d, 0, n), -128);
    EXPECT_EQ(get_unsigned_int(d, 5, n), 0x12345678u);
    EXPECT_EQ(get_unsigned_long(d, 4, n), 0x7F123456789ABCDEull);
    EXPECT_EQ(get_compact_int(d, 4, n), 127);            // one byte
    const uint8_t five[] = {0x80, 0x00, 0x00, 0x05};
    // A set top bit in the first byte selects the four-byte form and is then dropped, so
    // 0x80000005 reads as 5.
    EXPECT_EQ(get_compact_int(five, 0, 4), 5);
    const uint8_t top[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(get_compact_int(top, 0, 4), 0x7FFFFFFF);
    EXPECT_FALSE(utility_read_failed());

    // The write covers bytes 1 to 4, leaving bytes 0 and 5 as guards.
    uint8_t buf[6] = {};
    write_unsigned_int(buf, 1, 0xCAFEF00Du);
    EXPECT_EQ(get_unsigned_int(buf, 1, sizeof buf), 0xCAFEF00Du);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[5], 0);
}

TEST(Readers, BitRuns)
{
    engine_stub_reset();
    const uint8_t d[] = {0b10110010, 0b01111000, 0b11000011, 0xFF, 0x00};
    // Bits are numbered from the top of the first byte. The 13 bits from bit 5 are the last three
    // of byte 0 (010), all of byte 1 (01111000) and the first two of byte 2 (11). The runs {8, 32}
    // and {39, 1} end exactly at the buffer's last bit and must not fail.
    struct row {
        size_t bit;
        int count;
        uint32_t value;
    } rows[] = {
        {0, 0, 0},           {3, 0, 0},
        {0, 8, 0b10110010},  {16, 8, 0b11000011},
        {0, 1, 1},           {1, 1, 0},
        {5, 13, 0b0100111100011},   // three bytes, most significant first
        {4, 4, 0b0010},      {6, 3, 0b100},
        {0, 32, 0xB278C3FF}, {8, 32, 0x78C3FF00},
        {39, 1, 0},
    };
    for (const row& r : rows) {
        utility_clear_read_failed();
        EXPECT_EQ(get_bits(d, r.bit, sizeof d, r.count), r.value) << r.bit << "+" << r.count;
        EXPECT_FALSE(utility_read_failed());
    }
}

// Each reader past the end: 0, the sticky flag and the one warning line.
TEST(Readers, PastTheEndLogReturnZeroAndStick)
{
    const uint8_t d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    using reader = std::function<uint64_t(size_t offset, size_t length)>;
    // The readers return different types; this wraps each one so that a single table can hold them
    // all.
    auto u = [](auto f) -> reader {
        return [f](size_t o, size_t l) { return static_cast<uint64_t>(f(o, l)); };
    };
    // `word` and `reported` show which inner read failed. A signed short is read as two bytes and
    // a long as two ints, so a long at 2 fails in its low half, at 6, and reading stops at the
    // first failure. Bit runs report the bit number: 7 * 8 + 3 = 59. The rows near SIZE_MAX catch
    // a check that adds before comparing: SIZE_MAX - 2 plus 4 wraps to 1, which looks well inside
    // the length.
    struct row {
        const char* name;
        reader read;
        size_t offset;
        size_t length;
        const char* word;
        size_t reported;
    } rows[] = {
        {"signed byte", u([&](size_t o, size_t l) { return get_signed_byte(d, o, l); }), 8, 8, "byte", 8},
        {"unsigned byte", u([&](size_t o, size_t l) { return get_unsigned_byte(d, o, l); }), 0, 0, "byte", 0},
        {"short at the last byte", u([&](size_t o, size_t l) { return get_unsigned_short(d, o, l); }), 7, 8, "short", 7},
        {"short le", u([&](size_t o, size_t l) { return get_unsigned_short_le(d, o, l); }), 7, 8, "short", 7},
        {"signed short: second byte", u([&](size_t o, size_t l) { return get_signed_short(d, o, l); }), 7, 8, "byte", 8},
        {"signed short: first byte", u([&](size_t o, size_t l) { return get_signed_short(d, o, l); }), 9, 8, "byte", 9},
        {"int straddling", u([&](size_t o, size_t l) { return get_unsigned_int(d, o, l); }), 5, 8, "int", 5},
        {"long: low half", u([&](size_t o, size_t l) { return get_unsigned_long(d, o, l); }), 2, 8, "int", 6},
        {"long: high half", u([&](size_t o, size_t l) { return get_unsigned_long(d, o, l); }), 6, 8, "int", 6},
        {"compact first byte", u([&](size_t o, size_t l) { return get_compact_int(d, o, l); }), 8, 8, "byte", 8},
        {"bits", u([&](size_t o, size_t l) { return get_bits(d, o * 8 + 3, l, 8); }), 7, 8, "byte", 59},
        {"bits past 32", u([&](size_t o, size_t l) { return get_bits(d, o, l, 33); }), 0, 8, "byte", 0},
        {"byte at SIZE_MAX", u([&](size_t o, size_t l) { return get_unsigned_byte(d, o, l); }), SIZE_MAX, 8, "byte", SIZE_MAX},
        {"int near SIZE_MAX", u([&](size_t o, size_t l) { return get_unsigned_int(d, o, l); }), SIZE_MAX - 2, SIZE_MAX, "int", SIZE_MAX - 2},
        {"short at SIZE_MAX with length SIZE_MAX", u([&](size_t o, size_t l) { return get_unsigned_short(d, o, l); }), SIZE_MAX - 1, SIZE_MAX, "short", SIZE_MAX - 1},
        {"signed short at SIZE_MAX - 1", u([&](size_t o, size_t l) { return get_signed_short(d, o, l); }), SIZE_MAX - 1, SIZE_MAX, "byte", SIZE_MAX},
        {"long near SIZE_MAX", u([&](size_t o, size_t l) { return get_unsigned_long(d, o, l); }), SIZE_MAX - 5, SIZE_MAX, "int", SIZE_MAX - 1},
        {"bits near SIZE_MAX", u([&](size_t o, size_t l) { return get_bits(d, o, l, 16); }), SIZE_MAX - 3, SIZE_MAX, "byte", SIZE_MAX - 3},
    };
    // A fresh log for each row lets the size check prove that exactly one warning was written.
    for (const row& r : rows) {
        engine_stub& stub = engine_stub_reset();
        utility_clear_read_failed();
        EXPECT_EQ(r.read(r.offset, r.length), 0u) << r.name;
        EXPECT_TRUE(utility_read_failed()) << r.name;
        ASSERT_EQ(stub.log.size(), 1u) << r.name;
        EXPECT_EQ(stub.log[0], "WARNING: tried to read excess " + std::string(r.word)
                                   + " from buffer, off " + std::to_string(r.reported) + " len "
                                   + std::to_string(r.length))
            << r.name;
    }

    // the failure sticks over good reads until it is cleared
    engine_stub_reset();
    utility_clear_read_failed();
    get_unsigned_int(d, 6, 8);
    EXPECT_EQ(get_unsigned_byte(d, 0, 8), 1);
    EXPECT_TRUE(utility_read_failed());
    utility_clear_read_failed();
    EXPECT_FALSE(utility_read_failed());
    // a long compact value cut short fails as an int read
    const uint8_t cut[] = {0x80, 0x00, 0x01};
    // The first byte selects the four-byte form but only three bytes exist. The log already holds
    // the warning from the failed read at 6, so this one is searched for instead of being indexed.
    EXPECT_EQ(get_compact_int(cut, 0, sizeof cut), 0);
    EXPECT_TRUE(engine_stub_logged("excess int from buffer, off 0 len 3"));
}

TEST(Strings, TrimLowerAppendDuplicate)
{
    struct row {
        const char* in;
        const char* trimmed;
    } rows[] = {
        {"   ", ""},          {"", ""},
        {"  word  ", "word"}, {"\t\r\n\v\f two  words \n", "two  words"},
        {"x", "x"},
    };
    for (const row& r : rows) {
        // Trimming edits the text in place, so the literal is first copied into a writable buffer.
        char text[32];
        std::snprintf(text, sizeof text, "%s", r.in);
        trim_string(text);
        EXPECT_STREQ(text, r.trimmed);
    }
    char mixed[] = "MiXeD 12 @RED@";
    to_lower_string(mixed);
    EXPECT_STREQ(mixed, "mixed 12 @red@");

    // A null start begins a new string. Each call's result replaces the old pointer, and the final
    // one is released with free, as is the duplicate.
    char* text = append_string(nullptr, "one");
    text = append_string(text, ", two");
    text = append_string(text, "");
    EXPECT_STREQ(text, "one, two");
    char* copy = duplicate_string(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, "one, two");
    std::free(text);
    std::free(copy);

    char path[CONFIG_PATH_SIZE];
    get_config_path("options.ini", path);
    EXPECT_STREQ(path, "options.ini");
    // A name too long for the buffer is cut to leave room for the terminator.
    std::string long_name(400, 'a');
    get_config_path(long_name.c_str(), path);
    EXPECT_EQ(std::strlen(path), CONFIG_PATH_SIZE - 1);
}

TEST(Generator, SeededFifteenBitsRepeatable)
{
    int first[64];
    utility_srand(12345);
    bool high = false;
    bool low = false;
    for (int& v : first) {
        v = utility_rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, UTILITY_RAND_MAX);
        // Both ends of the range must turn up, which rules out a generator stuck in a narrow band.
        // The seed is fixed, so the outcome does not vary between runs.
        high = high || v > 24000;
        low = low || v < 8000;
    }
    EXPECT_TRUE(high && low);
    utility_srand(12345);
    for (int v : first) {
        EXPECT_EQ(utility_rand(), v);
    }
    utility_srand(12346);
    int same = 0;
    for (int v : first) {
        // A neighbouring seed must give another sequence. Up to three equal values in the same
        // place are put down to chance.
        same += utility_rand() == v;
    }
    EXPECT_LT(same, 4);
}

} // namespace
