/*
 * Reads and writes big-endian integers, raw bytes and bit fields in arrays the caller owns. The
 * byte-aligned accessors pass their position and full width through one range check before
 * touching the array, then share a pair of loops that assemble or split the value. Bit fields do
 * their own check on the last bit, since they may start and end inside a byte. No state is kept
 * between calls.
 */
#include "buffer.h"

#include <cstring>

const uint32_t BIT_MASKS[33] = {
    0x0,        0x1,        0x3,        0x7,        0xf,        0x1f,       0x3f,
    0x7f,       0xff,       0x1ff,      0x3ff,      0x7ff,      0xfff,      0x1fff,
    0x3fff,     0x7fff,     0xffff,     0x1ffff,    0x3ffff,    0x7ffff,    0xfffff,
    0x1fffff,   0x3fffff,   0x7fffff,   0xffffff,   0x1ffffff,  0x3ffffff,  0x7ffffff,
    0xfffffff,  0x1fffffff, 0x3fffffff, 0x7fffffff, 0xffffffff,
};

namespace {

// An access of k bytes at pos fits when pos is not negative, pos + k does not
// overflow a signed 32-bit value, and at least k bytes remain.
bool fits(int32_t pos, size_t len, int64_t k)
{
    if (pos < 0 || k < 0) {
        return false;
    }
    if (static_cast<int64_t>(pos) + k > INT32_MAX) {
        return false;
    }
    // Testing pos <= len first keeps the unsigned subtraction from wrapping. With len 10 and pos
    // 8, two bytes remain, so k = 2 fits and k = 3 does not.
    return static_cast<size_t>(pos) <= len && len - static_cast<size_t>(pos) >= static_cast<size_t>(k);
}

uint64_t read_be(const uint8_t* p, int n)
{
    uint64_t v = 0;
    // Each step makes room for the next lower byte: 0x12, 0x34 goes 0, 0x12, 0x1234.
    for (int i = 0; i < n; i++) {
        v = (v << 8) | p[i];
    }
    return v;
}

void write_be(uint8_t* p, int n, uint64_t v)
{
    // Fills from the last byte backwards, lowest byte first; bits of v above n bytes are dropped.
    for (int i = n - 1; i >= 0; i--) {
        p[i] = static_cast<uint8_t>(v & 0xff);
        v >>= 8;
    }
}

} // namespace

int buf_getu8(const uint8_t* buf, int32_t pos, size_t len, uint8_t* out)
{
    if (!fits(pos, len, 1)) {
        return -1;
    }
    *out = buf[pos];
    return 0;
}

int buf_getu16(const uint8_t* buf, int32_t pos, size_t len, uint16_t* out)
{
    if (!fits(pos, len, 2)) {
        return -1;
    }
    *out = static_cast<uint16_t>(read_be(buf + pos, 2));
    return 0;
}

int buf_getu24(const uint8_t* buf, int32_t pos, size_t len, uint32_t* out)
{
    if (!fits(pos, len, 3)) {
        return -1;
    }
    *out = static_cast<uint32_t>(read_be(buf + pos, 3));
    return 0;
}

int buf_getu32(const uint8_t* buf, int32_t pos, size_t len, uint32_t* out)
{
    if (!fits(pos, len, 4)) {
        return -1;
    }
    *out = static_cast<uint32_t>(read_be(buf + pos, 4));
    return 0;
}

int buf_getu64(const uint8_t* buf, int32_t pos, size_t len, uint64_t* out)
{
    if (!fits(pos, len, 8)) {
        return -1;
    }
    *out = read_be(buf + pos, 8);
    return 0;
}

int buf_putu8(uint8_t* buf, int32_t pos, size_t len, uint8_t value)
{
    if (!fits(pos, len, 1)) {
        return -1;
    }
    buf[pos] = value;
    return 0;
}

int buf_putu16(uint8_t* buf, int32_t pos, size_t len, uint16_t value)
{
    if (!fits(pos, len, 2)) {
        return -1;
    }
    write_be(buf + pos, 2, value);
    return 0;
}

int buf_putu32(uint8_t* buf, int32_t pos, size_t len, uint32_t value)
{
    if (!fits(pos, len, 4)) {
        return -1;
    }
    write_be(buf + pos, 4, value);
    return 0;
}

int buf_putu64(uint8_t* buf, int32_t pos, size_t len, uint32_t high, uint32_t low)
{
    if (!fits(pos, len, 8)) {
        return -1;
    }
    // The single check above covers both halves, so the second cannot fail after the first is
    // written.
    write_be(buf + pos, 4, high);
    write_be(buf + pos + 4, 4, low);
    return 0;
}

int buf_putdata(uint8_t* buf, int32_t pos, size_t len, const void* src, int32_t n)
{
    if (n < 0 || !fits(pos, len, n)) {
        return -1;
    }
    // memcpy needs valid pointers even for zero bytes, so an empty copy skips it.
    if (n > 0) {
        std::memcpy(buf + pos, src, static_cast<size_t>(n));
    }
    return 0;
}

int32_t buf_putsmart32(uint8_t* buf, int32_t pos, size_t len, uint32_t value)
{
    if (value < 128) {
        if (buf_putu8(buf, pos, len, static_cast<uint8_t>(value)) == -1) {
            return -1;
        }
        return pos + 1;
    }
    // For values below 2^31 the addition sets the top bit, so the first byte is at least 128 and
    // cannot be mistaken for the one-byte form: 300 becomes 80 00 01 2C in hex.
    if (buf_putu32(buf, pos, len, value + 0x80000000u) == -1) {
        return -1;
    }
    return pos + 4;
}

int buf_putbits(uint8_t* buf, int32_t bitpos, size_t len, int n, uint32_t value)
{
    if (bitpos < 0 || n < 0 || n > 32) {
        return -1;
    }
    // The byte of the field's last bit (of its first when n is 0) must lie
    // inside the array; checked before anything is written, so a failed
    // field leaves the message as it was.
    int64_t last_bit = static_cast<int64_t>(bitpos) + (n > 0 ? n - 1 : 0);
    if (static_cast<uint64_t>(last_bit / 8) >= len) {
        return -1;
    }
    size_t i = static_cast<size_t>(bitpos) / 8;
    int r = 8 - (bitpos % 8);
    // r is the room left in the current byte, and the field's highest bits go first. For bitpos 6,
    // n 4, value 1011 in binary, 10 fills the low two bits of the first byte, leaving n = 2 and r
    // = 8.
    while (n > r) {
        uint32_t bits = (value >> (n - r)) & BIT_MASKS[r];
        buf[i] = static_cast<uint8_t>((buf[i] & ~BIT_MASKS[r]) | bits);
        n -= r;
        i++;
        r = 8;
    }
    if (n == r) {
        buf[i] = static_cast<uint8_t>((buf[i] & ~BIT_MASKS[n]) | (value & BIT_MASKS[n]));
    } else {
        // The field ends before the byte does, so the rest is shifted up against the bits already
        // placed: the remaining 11 lands in the top two bits (shift 6). When n is 0 the mask is
        // empty and the byte keeps its value.
        int shift = r - n;
        uint32_t mask = BIT_MASKS[n] << shift;
        buf[i] = static_cast<uint8_t>((buf[i] & ~mask) | ((value & BIT_MASKS[n]) << shift));
    }
    return 0;
}
