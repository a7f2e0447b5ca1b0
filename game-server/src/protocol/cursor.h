// Cursors over one message, the only way the protocol reads or writes its
// fields: the byte reader and the byte writer, both with a sticky error, and
// the bit writer of the movement messages. All are big-endian.
//
// A reader returns 0 once the bytes run out and sets `failed`; a writer
// refuses the first field that does not fit, sets `failed` and writes nothing
// more. The caller checks `failed` once, before it acts on what it read or
// queues what it wrote. Every access is bounds-checked by buffer.h, but for
// the fields of a bit_run, whose caller checks the whole run's room first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "buffer.h"

// --- reading ---

// Fields of one message, read front to back.
struct reader {
    const uint8_t* buf = nullptr;
    size_t len = 0;                      // bytes of the message
    int32_t pos = 1;                     // next byte: after the opcode
    bool failed = false;
};

inline uint8_t get8(reader* r)
{
    uint8_t v = 0;
    if (r->failed || buf_getu8(r->buf, r->pos, r->len, &v) != 0) {
        r->failed = true;
        return 0;
    }
    r->pos += 1;
    return v;
}

inline uint16_t get16(reader* r)
{
    uint16_t v = 0;
    if (r->failed || buf_getu16(r->buf, r->pos, r->len, &v) != 0) {
        r->failed = true;
        return 0;
    }
    r->pos += 2;
    return v;
}

inline uint32_t get32(reader* r)
{
    uint32_t v = 0;
    if (r->failed || buf_getu32(r->buf, r->pos, r->len, &v) != 0) {
        r->failed = true;
        return 0;
    }
    r->pos += 4;
    return v;
}

inline uint64_t get64(reader* r)
{
    uint64_t v = 0;
    if (r->failed || buf_getu64(r->buf, r->pos, r->len, &v) != 0) {
        r->failed = true;
        return 0;
    }
    r->pos += 8;
    return v;
}

// Bytes left after the fields read so far.
inline size_t remaining(const reader* r)
{
    size_t pos = static_cast<size_t>(r->pos);
    return r->failed || pos >= r->len ? 0 : r->len - pos;
}

// The next n bytes, left in place and stepped over; nullptr (and `failed`)
// when fewer remain.
inline const uint8_t* get_data(reader* r, size_t n)
{
    if (r->failed || r->pos < 0 || remaining(r) < n) {
        r->failed = true;
        return nullptr;
    }
    const uint8_t* at = r->buf + r->pos;
    r->pos += static_cast<int32_t>(n);
    return at;
}

// --- writing ---

// A message under construction in a caller's buffer of `len` bytes.
struct writer {
    uint8_t* buf = nullptr;
    size_t len = 0;                      // bytes the message may take
    int32_t pos = 0;                     // next byte
    bool failed = false;
};

// Whether n more bytes fit after what was written, and nothing failed yet.
inline bool fits(const writer* w, size_t n)
{
    return !w->failed && w->pos >= 0 && static_cast<size_t>(w->pos) <= w->len &&
           w->len - static_cast<size_t>(w->pos) >= n;
}

inline void put8(writer* w, uint8_t v)
{
    if (!w->failed && buf_putu8(w->buf, w->pos, w->len, v) == 0) {
        w->pos += 1;
    } else {
        w->failed = true;
    }
}

inline void put16(writer* w, uint16_t v)
{
    if (!w->failed && buf_putu16(w->buf, w->pos, w->len, v) == 0) {
        w->pos += 2;
    } else {
        w->failed = true;
    }
}

inline void put32(writer* w, uint32_t v)
{
    if (!w->failed && buf_putu32(w->buf, w->pos, w->len, v) == 0) {
        w->pos += 4;
    } else {
        w->failed = true;
    }
}

inline void put64(writer* w, uint64_t v)
{
    if (!w->failed &&
        buf_putu64(w->buf, w->pos, w->len, static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)) == 0) {
        w->pos += 8;
    } else {
        w->failed = true;
    }
}

// Compact amount: below 128 one byte, else four bytes of value + 2^31.
inline void put_smart(writer* w, uint32_t v)
{
    if (w->failed) {
        return;
    }
    int32_t next = buf_putsmart32(w->buf, w->pos, w->len, v);
    if (next < 0) {
        w->failed = true;
    } else {
        w->pos = next;
    }
}

inline void put_data(writer* w, const void* src, size_t n)
{
    if (!w->failed && n <= w->len &&
        buf_putdata(w->buf, w->pos, w->len, src, static_cast<int32_t>(n)) == 0) {
        w->pos += static_cast<int32_t>(n);
    } else {
        w->failed = true;
    }
}

// The text's bytes without a terminator.
inline void put_text(writer* w, const char* text)
{
    put_data(w, text, std::strlen(text));
}

// --- bits ---

// Appends bit fields to a buffer, most significant bit first, clearing each
// byte as the stream enters it so that no bits of an earlier message are left
// in the padding. A field that does not fit is never started: it sets
// `failed` and the stream ends there. Callers that may stop short ask
// bits_fit first.
struct bit_writer {
    uint8_t* buf = nullptr;
    size_t len = 0;                      // bytes the message may take
    int32_t bit = 0;                     // next bit to write
    int32_t cleared = 0;                 // bytes cleared so far
    bool failed = false;
};

// Whether n more bits fit.
inline bool bits_fit(const bit_writer* w, int n)
{
    return !w->failed && static_cast<int64_t>(w->bit) + n <= static_cast<int64_t>(w->len) * 8;
}

// The low n bits (0 to 32) of value.
inline void put_bits(bit_writer* w, int n, uint32_t value)
{
    if (!bits_fit(w, n)) {
        w->failed = true;
        return;
    }
    int32_t end = (w->bit + n + 7) / 8;
    while (w->cleared < end) {
        w->buf[w->cleared++] = 0;
    }
    buf_putbits(w->buf, w->bit, w->len, n, value);
    w->bit += n;
}

// A run of short fields put without a check each, for a caller that has
// asked bits_fit for the whole run first. Bytes are stored four at a time
// as they fill, so a put of a few bits is mostly a shift; end stores the
// rest and the part byte, cleared past the last bit, and moves the writer
// on. The bytes come out as put_bits would write them.
class bit_run {
public:
    explicit bit_run(bit_writer* w) : w_(w), byte_(w->bit / 8), have_(w->bit % 8)
    {
        // a part byte was cleared as the stream entered it: its bits past
        // the stream are zero
        acc_ = have_ != 0 ? static_cast<uint64_t>(w->buf[byte_] >> (8 - have_)) : 0;
    }
    bit_run(const bit_run&) = delete;
    bit_run& operator=(const bit_run&) = delete;

    // The low n bits (1 to 24) of value.
    void put(int n, uint32_t value)
    {
        acc_ = acc_ << n | (value & ((1u << n) - 1));
        have_ += n;
        if (have_ >= 32) {
            have_ -= 32;
            uint32_t word = static_cast<uint32_t>(acc_ >> have_);
            uint8_t* out = w_->buf + byte_;
            out[0] = static_cast<uint8_t>(word >> 24);
            out[1] = static_cast<uint8_t>(word >> 16);
            out[2] = static_cast<uint8_t>(word >> 8);
            out[3] = static_cast<uint8_t>(word);
            byte_ += 4;
        }
    }

    void end()
    {
        while (have_ >= 8) {
            have_ -= 8;
            w_->buf[byte_++] = static_cast<uint8_t>(acc_ >> have_);
        }
        int32_t used = byte_;
        if (have_ != 0) {
            w_->buf[byte_] = static_cast<uint8_t>(acc_ << (8 - have_));
            used++;
        }
        w_->bit = byte_ * 8 + have_;
        if (w_->cleared < used) {
            w_->cleared = used;
        }
    }

private:
    bit_writer* w_;
    int32_t byte_;                       // the byte the next bits go to
    int have_;                           // bits held in acc_ from that byte on (below 32)
    uint64_t acc_;                       // its low have_ bits are the held ones
};

// Bytes the stream takes so far, the last one padded with zero bits.
inline size_t bits_bytes(const bit_writer* w)
{
    return static_cast<size_t>((w->bit + 7) / 8);
}
