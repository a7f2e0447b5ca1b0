// The bounds-checked big-endian accessors.
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "buffer.h"

namespace {

// Runs the big-endian buffer functions on small arrays and compares the whole array afterwards, so
// a stray byte fails a test just as a wrong result does. The whole-byte readers and writers sit
// behind one call shape in a table, and a single loop takes each entry through the last position
// that fits and then through positions that must be refused. Variable-length amounts, empty copies
// and bit fields have their own tests with the expected bytes spelled out. Each case starts from a
// freshly filled array, so cases do not depend on one another.
constexpr size_t LEN = 16;
constexpr uint64_t UNTOUCHED = 0xDEADBEEFCAFEF00Dull;

using bytes = std::vector<uint8_t>;

// Gives 16 bytes that all differ, 0x01, 0x12, 0x23 and so on, so a read from a neighbouring
// position shows up as a wrong value.
bytes pattern()
{
    bytes b(LEN);
    for (size_t i = 0; i < LEN; i++) {
        // The cast matters for the last index: 0x11 * 15 + 1 is 0x100, which is stored as 0x00.
        b[i] = static_cast<uint8_t>(0x11 * i + 1);
    }
    return b;
}

// One accessor of k bytes. `call` runs it and, for a reader, stores what it
// read in *seen (left alone when the reader refuses). A writer's `written`
// holds the bytes it must put at the position.
struct accessor {
    const char* name;
    int k;
    std::function<int(uint8_t*, int32_t, size_t, uint64_t*)> call;
    bytes written;       // empty for a reader
    // For example, the one-byte putsmart32 at position 15 returns 16, while putu8 at the same
    // place returns 0.
    bool returns_end;    // success gives position + k instead of 0
};

template <typename T, typename F>
std::function<int(uint8_t*, int32_t, size_t, uint64_t*)> reader(F f)
{
    return [f](uint8_t* b, int32_t pos, size_t len, uint64_t* seen) {
        // The marker is narrowed to the reader's type, so a uint8_t starts as 0x0D and a uint16_t
        // as 0xF00D.
        T out = static_cast<T>(UNTOUCHED);
        // If out still holds the narrowed marker afterwards, the full 64-bit marker is reported,
        // so the caller compares with one value whatever the width.
        int rc = f(b, pos, len, &out);
        *seen = out == static_cast<T>(UNTOUCHED) ? UNTOUCHED : out;
        return rc;
    };
}

const uint8_t DATA[3] = {'x', 'y', 'z'};

const std::vector<accessor>& accessors()
{
    static const std::vector<accessor> all = {
        {"getu8", 1, reader<uint8_t>(buf_getu8), {}, false},
        {"getu16", 2, reader<uint16_t>(buf_getu16), {}, false},
        {"getu24", 3, reader<uint32_t>(buf_getu24), {}, false},
        {"getu32", 4, reader<uint32_t>(buf_getu32), {}, false},
        {"getu64", 8, reader<uint64_t>(buf_getu64), {}, false},
        {"putu8", 1, [](uint8_t* b, int32_t p, size_t l, uint64_t*) { return buf_putu8(b, p, l, 0xA1); },
         {0xA1}, false},
        {"putu16", 2, [](uint8_t* b, int32_t p, size_t l, uint64_t*) { return buf_putu16(b, p, l, 0xA1B2); },
         {0xA1, 0xB2}, false},
        {"putu32", 4,
         [](uint8_t* b, int32_t p, size_t l, uint64_t*) { return buf_putu32(b, p, l, 0xA1B2C3D4u); },
         {0xA1, 0xB2, 0xC3, 0xD4}, false},
        {"putu64", 8,
         [](uint8_t* b, int32_t p, size_t l, uint64_t*) { return buf_putu64(b, p, l, 0x01020304u, 0x05060708u); },
         {1, 2, 3, 4, 5, 6, 7, 8}, false},
        {"putdata", 3, [](uint8_t* b, int32_t p, size_t l, uint64_t*) { return buf_putdata(b, p, l, DATA, 3); },
         {'x', 'y', 'z'}, false},
        {"putsmart32 short", 1,
         [](uint8_t* b, int32_t p, size_t l, uint64_t*) { return buf_putsmart32(b, p, l, 127); }, {0x7F}, true},
        {"putsmart32 long", 4,
         [](uint8_t* b, int32_t p, size_t l, uint64_t*) { return buf_putsmart32(b, p, l, 128); },
         {0x80, 0x00, 0x00, 0x80}, true},
    };
    return all;
}

// Works out the expected value independently of the readers: from the pattern, position 14 with k
// = 2 gives 0xEF00.
uint64_t big_endian(const bytes& b, size_t pos, int k)
{
    uint64_t v = 0;
    for (int i = 0; i < k; i++) {
        v = (v << 8) | b[pos + static_cast<size_t>(i)];
    }
    return v;
}

} // namespace

TEST(Buffer, EveryAccessorChecksItsBounds)
{
    for (const accessor& a : accessors()) {
        SCOPED_TRACE(a.name);
        const bool is_reader = a.written.empty();

        // The last position that fits.
        bytes b = pattern();
        uint64_t seen = UNTOUCHED;
        // With k = 8 this is position 8, so the accessor covers bytes 8 to 15 and ends exactly at
        // the array's end.
        int32_t last = static_cast<int32_t>(LEN) - a.k;
        EXPECT_EQ(a.call(b.data(), last, LEN, &seen), a.returns_end ? last + a.k : 0);
        bytes expected = pattern();
        if (is_reader) {
            EXPECT_EQ(seen, big_endian(expected, static_cast<size_t>(last), a.k));
        } else {
            std::copy(a.written.begin(), a.written.end(), expected.begin() + last);
        }
        EXPECT_EQ(b, expected);

        // Positions that do not fit: one further, negative, and a pos + k that
        // overflows (with a length that would otherwise allow it; a wrong
        // check would touch memory far past the array).
        const struct {
            int32_t pos;
            size_t len;
        } refused[] = {
            {last + 1, LEN}, {-1, LEN}, {INT32_MIN, LEN}, {0, static_cast<size_t>(a.k - 1)},
            {INT32_MAX - a.k + 1, SIZE_MAX}, {INT32_MAX, SIZE_MAX},
        };
        // For k = 4 the overflow row starts at 2147483644, and adding 4 gives 2^31, one more than
        // an int32_t holds. The row {0, k - 1} is one byte short even at position 0.
        for (const auto& r : refused) {
            SCOPED_TRACE(r.pos);
            bytes c = pattern();
            seen = UNTOUCHED;
            EXPECT_EQ(a.call(c.data(), r.pos, r.len, &seen), -1);
            EXPECT_EQ(seen, UNTOUCHED);
            EXPECT_EQ(c, pattern());
        }
    }
}

TEST(Buffer, CompactAmountForms)
{
    // Values up to 127 take one byte. Larger ones take four, with 0x80000000 added: 0x12345678
    // becomes 0x92345678, and 0x80000000 wraps to 0.
    const struct {
        uint32_t value;
        bytes out;
    } rows[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x00, 0x00, 0x80}},
        {0x12345678u, {0x92, 0x34, 0x56, 0x78}},
        {0x7FFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x80000000u, {0x00, 0x00, 0x00, 0x00}},  // the top bit set: long form, wrapped
        {0xFFFFFFFFu, {0x7F, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        bytes b(8, 0xEE);
        // Starting at 2 in 8 bytes leaves two 0xEE bytes on each side of the long form, which must
        // survive.
        EXPECT_EQ(buf_putsmart32(b.data(), 2, b.size(), r.value), 2 + static_cast<int32_t>(r.out.size()));
        bytes expected(8, 0xEE);
        std::copy(r.out.begin(), r.out.end(), expected.begin() + 2);
        EXPECT_EQ(b, expected);
    }
}

TEST(Buffer, PutdataOfNothing)
{
    bytes b = pattern();
    // Position 16 of 16 is accepted only because no byte is written; one further is refused even
    // for an empty copy, and so is a negative count.
    EXPECT_EQ(buf_putdata(b.data(), LEN, LEN, DATA, 0), 0);
    EXPECT_EQ(buf_putdata(b.data(), LEN + 1, LEN, DATA, 0), -1);
    EXPECT_EQ(buf_putdata(b.data(), 0, LEN, DATA, -1), -1);
    EXPECT_EQ(b, pattern());
}

TEST(Buffer, BitFieldsPackMostSignificantBitFirst)
{
    // Two coordinates, 11 and 13 bits, fill bytes 1 to 3 and nothing else.
    bytes b(5, 0xFF);
    // 0x5A5 shifted left by 13 is 0xB4A000, and with 0x1ABC it makes 0xB4BABC, so the middle bytes
    // are B4, BA and BC.
    const uint32_t x = 0x5A5, y = 0x1ABC;
    ASSERT_EQ(buf_putbits(b.data(), 8, b.size(), 11, x), 0);
    ASSERT_EQ(buf_putbits(b.data(), 19, b.size(), 13, y | 0xFFFF0000u), 0); // bits above n ignored
    const uint32_t packed = (x << 13) | y;
    EXPECT_EQ(b, (bytes{0xFF, static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 8),
                        static_cast<uint8_t>(packed), 0xFF}));

    // Bit position 0 is the top bit of byte 0. Three bits 101 at position 2 therefore give
    // 00101000, or 0x28.
    const struct {
        const char* what;
        uint8_t fill;
        int32_t bitpos;
        int n;
        uint32_t value;
        bytes out;
    } rows[] = {
        {"inside one byte", 0x00, 2, 3, 0b101, {0x28, 0x00, 0x00, 0x00, 0x00}},
        {"inside one byte, neighbours kept", 0xFF, 2, 3, 0b010, {0xD7, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"ends on a byte's last bit", 0xFF, 4, 4, 0x0, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"crossing a byte", 0x00, 6, 3, 0b111, {0x03, 0x80, 0x00, 0x00, 0x00}},
        {"crossing a byte, neighbours kept", 0xFF, 6, 3, 0b000, {0xFC, 0x7F, 0xFF, 0xFF, 0xFF}},
        {"32 bits over five bytes", 0x00, 4, 32, 0x12345678u, {0x01, 0x23, 0x45, 0x67, 0x80}},
        {"the array's last bit", 0x00, 39, 1, 1, {0x00, 0x00, 0x00, 0x00, 0x01}},
        {"no bits", 0xA5, 5, 0, 0xFFFFFFFFu, {0xA5, 0xA5, 0xA5, 0xA5, 0xA5}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        bytes c(5, r.fill);
        EXPECT_EQ(buf_putbits(c.data(), r.bitpos, c.size(), r.n, r.value), 0);
        EXPECT_EQ(c, r.out);
    }
}

TEST(Buffer, BitFieldsThatDoNotFitWriteNothing)
{
    // The array has 24 bits, so 12 + 13 is one too many. Widths outside 0 to 32 are refused as
    // well, and INT32_MAX + 32 would overflow a plain 32-bit sum.
    const struct {
        int32_t bitpos;
        int n;
    } refused[] = {
        {12, 13},          // last bit in byte 3 of 3
        {20, 5},
        {24, 1},
        {24, 0},           // even no bits need their byte
        {-1, 1},
        {0, 33},
        {0, -1},
        {INT32_MAX, 32},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::to_string(r.bitpos) + "/" + std::to_string(r.n));
        bytes b(3, 0x5A);
        EXPECT_EQ(buf_putbits(b.data(), r.bitpos, b.size(), r.n, 0xFFFFFFFFu), -1);
        EXPECT_EQ(b, bytes(3, 0x5A));
    }
    bytes b(3, 0x00);
    // 12 + 12 is exactly 24, which is allowed: the low half of byte 1 and the whole of byte 2 are
    // filled.
    EXPECT_EQ(buf_putbits(b.data(), 12, b.size(), 12, 0xFFF), 0); // exactly to the end
    EXPECT_EQ(b, (bytes{0x00, 0x0F, 0xFF}));
}
