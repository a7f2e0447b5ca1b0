// A compact bzip2 decoder: one block buffer, the inverse transform linked in
// place, output written straight into the caller's buffer.
#include "bzip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int MAX_CODE_LENGTH = 20;
constexpr int MAX_SYMBOLS = 258;       // 256 bytes, two run symbols, end of block
constexpr int MAX_TABLES = 6;
constexpr int MAX_SELECTORS = 32768;
constexpr int GROUP_SIZE = 50;         // symbols coded by one table before the next selector

const char* const ERROR_TEXTS[8] = {
    "",
    "Bad file checksum",
    "Not bzip data",
    "Unexpected input EOF",
    "Unexpected output EOF",
    "Data error",
    "Out of memory",
    "Obsolete (pre 0.9.5) bzip format not supported.",
};

} // namespace

// One coding table in canonical form: codes of each length are consecutive.
struct bzip_group {
    int32_t limit[MAX_CODE_LENGTH + 2] = {};   // per length, the largest code of that length
    int32_t base[MAX_CODE_LENGTH + 2] = {};    // per length, subtracted to index permute
    int32_t permute[MAX_SYMBOLS] = {};         // symbols by code length, then number
    int32_t min_length = 0;
    int32_t max_length = 0;
};

struct bzip_state {
    // the block being written out
    int32_t write_pos = 0;          // next link of the chain
    int32_t write_count = 0;        // bytes of the chain still to take
    uint32_t header_crc = 0;        // stored CRC of the block (after the end marker: the stream's)
    uint32_t total_crc = 0;         // combined CRC of the blocks so far

    // input
    const uint8_t* in_buffer = nullptr;
    int32_t in_count = 0;           // bytes in in_buffer
    int32_t in_pos = 0;             // next byte
    uint64_t bit_buffer = 0;        // bits read ahead, most recent lowest
    int32_t bit_count = 0;          // bits held
    int failed = 0;                 // -3 once the input ran out

    uint32_t crc_table[256] = {};
    std::unique_ptr<uint32_t[]> block;   // byte in the low 8 bits, link in the upper 24
    uint32_t block_size = 0;             // 100000 x the level digit
    uint8_t selectors[MAX_SELECTORS] = {};
    bzip_group groups[MAX_TABLES] = {};
};

namespace {

struct state_deleter {
    void operator()(bzip_state* s) const { bzip_end(s); }
};
using state_ptr = std::unique_ptr<bzip_state, state_deleter>;

// Canonical decoding tables from the code length of every symbol.
void build_group(bzip_group* g, const uint8_t* lengths, int symbols)
{
    g->min_length = MAX_CODE_LENGTH;
    g->max_length = 1;
    for (int i = 0; i < symbols; i++) {
        g->min_length = lengths[i] < g->min_length ? lengths[i] : g->min_length;
        g->max_length = lengths[i] > g->max_length ? lengths[i] : g->max_length;
    }
    int count[MAX_CODE_LENGTH + 2] = {};
    int p = 0;
    for (int len = g->min_length; len <= g->max_length; len++) {
        for (int i = 0; i < symbols; i++) {
            if (lengths[i] == len) {
                g->permute[p++] = i;
            }
        }
    }
    for (int i = 0; i < symbols; i++) {
        count[lengths[i]]++;
    }
    int code = 0;
    int index = 0;
    for (int len = g->min_length; len <= g->max_length; len++) {
        g->base[len] = code - index;          // code - base = index into permute
        code += count[len];
        index += count[len];
        g->limit[len] = code - 1;
        code <<= 1;
    }
    g->limit[g->max_length + 1] = INT32_MAX;   // stop
}

// One symbol: grow the code a bit at a time until it lies within its
// length's range. -1 for a code no table entry has.
int decode_symbol(bzip_state* s, const bzip_group* g, int symbols)
{
    int len = g->min_length;
    auto code = static_cast<int32_t>(bzip_get_bits(s, len));
    while (len <= g->max_length && code > g->limit[len]) {
        len++;
        code = (code << 1) | static_cast<int32_t>(bzip_get_bits(s, 1));
    }
    if (len > g->max_length) {
        return -1;
    }
    int index = code - g->base[len];
    return index >= 0 && index < symbols ? g->permute[index] : -1;
}

uint32_t crc_byte(const bzip_state* s, uint32_t crc, uint8_t b)
{
    return (crc << 8) ^ s->crc_table[(crc >> 24) ^ b];
}

// Writes the current block out, undoing the first run-length step: after
// four equal bytes the next one counts further copies. Returns the block's
// CRC, or sets *code when the output is full.
uint32_t write_block(bzip_state* s, uint8_t* out, int size, int* written, int* code)
{
    uint32_t crc = 0xFFFFFFFFu;
    int previous = -1;
    int run = 0;
    int w = *written;
    uint32_t pos = static_cast<uint32_t>(s->write_pos);
    for (int32_t k = 0; k < s->write_count; k++) {
        uint32_t entry = s->block[pos];
        auto b = static_cast<uint8_t>(entry & 0xFF);
        pos = entry >> 8;
        int copies = 1;
        if (run == 4) {
            copies = b;   // a count of further copies of the previous byte
            b = static_cast<uint8_t>(previous);
            run = 0;
        } else if (b == previous) {
            run++;
        } else {
            previous = b;
            run = 1;
        }
        if (size - w < copies) {
            *code = BZIP_OUTPUT_EOF;
            *written = w;
            return 0;
        }
        for (int c = 0; c < copies; c++) {
            out[w++] = b;
            crc = crc_byte(s, crc, b);
        }
    }
    s->write_count = 0;
    *written = w;
    return ~crc;
}

} // namespace

const char* bzip_error_text(int code)
{
    return code <= 0 && code >= -7 ? ERROR_TEXTS[-code] : "Unknown error";
}

uint32_t bzip_get_bits(bzip_state* s, int count)
{
    while (s->bit_count < count) {
        if (s->in_pos >= s->in_count) {
            s->failed = BZIP_INPUT_EOF;
            return 0;
        }
        s->bit_buffer = (s->bit_buffer << 8) | s->in_buffer[s->in_pos++];
        s->bit_count += 8;
    }
    s->bit_count -= count;
    return static_cast<uint32_t>((s->bit_buffer >> s->bit_count) & ((uint64_t{1} << count) - 1));
}

int bzip_start(bzip_state** out, const uint8_t* memory, int length)
{
    *out = nullptr;
    state_ptr s(new (std::nothrow) bzip_state);
    if (!s) {
        return BZIP_OUT_OF_MEMORY;
    }
    s->in_buffer = memory;
    s->in_count = length;
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; k++) {
            c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
        }
        s->crc_table[i] = c;
    }
    uint32_t head = bzip_get_bits(s.get(), 32);
    if (s->failed != 0) {
        return s->failed;
    }
    if (head < 0x425A6831u || head > 0x425A6839u) {
        return BZIP_NOT_BZIP;
    }
    s->block_size = (head - 0x425A6830u) * 100000u;
    s->block.reset(new (std::nothrow) uint32_t[s->block_size]);
    if (!s->block) {
        return BZIP_OUT_OF_MEMORY;
    }
    *out = s.release();
    return BZIP_OK;
}

void bzip_end(bzip_state* state)
{
    delete state;
}

// Reads one block in the order of its layout: marker, CRC, origin, symbol
// map, tables, selectors, code lengths, the coded symbols; then links the
// inverse transform.
int bzip_read_block(bzip_state* s)
{
    uint32_t marker_high = bzip_get_bits(s, 24);
    uint32_t marker_low = bzip_get_bits(s, 24);
    s->header_crc = bzip_get_bits(s, 32);
    if (s->failed != 0) {
        return s->failed;
    }
    if (marker_high == 0x177245 && marker_low == 0x385090) {
        return BZIP_BAD_CHECKSUM;   // the end of the stream
    }
    if (marker_high != 0x314159 || marker_low != 0x265359) {
        return BZIP_NOT_BZIP;
    }
    if (bzip_get_bits(s, 1) != 0) {
        return s->failed != 0 ? s->failed : BZIP_OBSOLETE;
    }
    uint32_t origin = bzip_get_bits(s, 24);
    if (origin > s->block_size) {
        return BZIP_DATA_ERROR;
    }

    uint8_t symbol_byte[256] = {};
    int used = 0;
    uint32_t ranges = bzip_get_bits(s, 16);
    for (int r = 0; r < 16; r++) {
        if ((ranges & (0x8000u >> r)) != 0) {
            uint32_t bits = bzip_get_bits(s, 16);
            for (int j = 0; j < 16; j++) {
                if ((bits & (0x8000u >> j)) != 0) {
                    symbol_byte[used++] = static_cast<uint8_t>(r * 16 + j);
                }
            }
        }
    }
    if (s->failed != 0) {
        return s->failed;
    }
    if (used == 0) {
        return BZIP_DATA_ERROR;
    }
    int symbols = used + 2;

    auto tables = static_cast<int>(bzip_get_bits(s, 3));
    auto selector_count = static_cast<int>(bzip_get_bits(s, 15));
    if (s->failed != 0) {
        return s->failed;
    }
    if (tables < 2 || tables > MAX_TABLES || selector_count == 0) {
        return BZIP_DATA_ERROR;
    }
    uint8_t table_order[MAX_TABLES] = {0, 1, 2, 3, 4, 5};
    for (int i = 0; i < selector_count; i++) {
        int j = 0;
        while (bzip_get_bits(s, 1) != 0) {
            if (++j >= tables) {
                return BZIP_DATA_ERROR;
            }
        }
        uint8_t t = table_order[j];
        std::memmove(table_order + 1, table_order, static_cast<size_t>(j));
        table_order[0] = t;
        s->selectors[i] = t;
    }
    if (s->failed != 0) {
        return s->failed;
    }

    for (int t = 0; t < tables; t++) {
        uint8_t lengths[MAX_SYMBOLS] = {};
        auto len = static_cast<int>(bzip_get_bits(s, 5));
        for (int i = 0; i < symbols; i++) {
            for (;;) {
                if (len < 1 || len > MAX_CODE_LENGTH) {
                    return s->failed != 0 ? s->failed : BZIP_DATA_ERROR;
                }
                if (bzip_get_bits(s, 1) == 0) {
                    break;
                }
                len += bzip_get_bits(s, 1) == 0 ? 1 : -1;
            }
            lengths[i] = static_cast<uint8_t>(len);
        }
        if (s->failed != 0) {
            return s->failed;
        }
        build_group(&s->groups[t], lengths, symbols);
    }

    // the coded symbols: runs of the front byte, move-to-front indexes, end
    uint8_t order[256];
    for (int i = 0; i < 256; i++) {
        order[i] = static_cast<uint8_t>(i);
    }
    uint32_t counts[256] = {};
    uint32_t stored = 0;
    int64_t run = 0;
    int64_t weight = 1;
    int selector = 0;
    int left_in_group = 0;
    const bzip_group* group = nullptr;
    uint32_t* block = s->block.get();
    for (;;) {
        if (left_in_group == 0) {
            if (selector >= selector_count) {
                return BZIP_DATA_ERROR;
            }
            group = &s->groups[s->selectors[selector++]];
            left_in_group = GROUP_SIZE;
        }
        left_in_group--;
        int sym = decode_symbol(s, group, symbols);
        if (s->failed != 0) {
            return s->failed;
        }
        if (sym < 0) {
            return BZIP_DATA_ERROR;
        }
        if (sym <= 1) {
            run += weight << sym;
            weight <<= 1;
            if (run > s->block_size) {
                return BZIP_DATA_ERROR;
            }
            continue;
        }
        if (run > 0) {
            if (stored + run > s->block_size) {
                return BZIP_DATA_ERROR;
            }
            uint8_t b = symbol_byte[order[0]];
            counts[b] += static_cast<uint32_t>(run);
            for (; run > 0; run--) {
                block[stored++] = b;
            }
            weight = 1;
        }
        if (sym == symbols - 1) {
            break;
        }
        if (stored >= s->block_size) {
            return BZIP_DATA_ERROR;
        }
        int pos = sym - 1;
        uint8_t v = order[pos];
        std::memmove(order + 1, order, static_cast<size_t>(pos));
        order[0] = v;
        counts[symbol_byte[v]]++;
        block[stored++] = symbol_byte[v];
    }

    // inverse transform: each entry's upper bits link to the next position
    s->write_count = static_cast<int32_t>(stored);
    if (stored == 0) {
        s->write_pos = 0;
        return BZIP_OK;
    }
    if (origin >= stored) {
        return BZIP_DATA_ERROR;
    }
    uint32_t start[256];
    uint32_t sum = 0;
    for (int i = 0; i < 256; i++) {
        start[i] = sum;
        sum += counts[i];
    }
    for (uint32_t i = 0; i < stored; i++) {
        uint8_t b = static_cast<uint8_t>(block[i] & 0xFF);
        block[start[b]++] |= i << 8;
    }
    s->write_pos = static_cast<int32_t>(block[origin] >> 8);
    return BZIP_OK;
}

int bzip_decode(uint8_t* output, int output_size, const uint8_t* data, int packed_length,
                int offset)
{
    if (output_size < 0 || packed_length < 0 || offset < 0) {
        return BZIP_DATA_ERROR;
    }
    auto size = static_cast<size_t>(packed_length);
    std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[size + 4]);
    if (!input) {
        return BZIP_OUT_OF_MEMORY;
    }
    std::memcpy(input.get(), "BZh1", 4);
    if (size > 0) {
        std::memcpy(input.get() + 4, data + offset, size);
    }
    bzip_state* raw = nullptr;
    int code = bzip_start(&raw, input.get(), packed_length + 4);
    state_ptr s(raw);
    if (code != BZIP_OK) {
        return code;
    }
    int written = 0;
    for (;;) {
        code = bzip_read_block(s.get());
        if (code == BZIP_BAD_CHECKSUM) {
            // the end marker: the stream's CRC follows it
            if (s->total_crc != s->header_crc) {
                return BZIP_BAD_CHECKSUM;
            }
            break;
        }
        if (code != BZIP_OK) {
            return code;
        }
        int out_code = BZIP_OK;
        uint32_t crc = write_block(s.get(), output, output_size, &written, &out_code);
        if (out_code != BZIP_OK) {
            return out_code;
        }
        if (crc != s->header_crc) {
            return BZIP_BAD_CHECKSUM;
        }
        s->total_crc = ((s->total_crc << 1) | (s->total_crc >> 31)) ^ crc;
    }
    return written == output_size ? BZIP_OK : BZIP_INPUT_EOF;
}

void bzip_fail(int code)
{
    std::fprintf(stderr, "bzip error: %s\n", bzip_error_text(code));
    std::exit(1);
}

// The archive loaders' decoder: a broken stream ends the program.
int bzip_decompress(uint8_t* output, int output_size, const uint8_t* data, int packed_length,
                    int offset)
{
    int code = bzip_decode(output, output_size, data, packed_length, offset);
    if (code != BZIP_OK) {
        bzip_fail(code);
    }
    return 0;
}
