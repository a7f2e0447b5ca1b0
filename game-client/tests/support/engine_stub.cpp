// The engine tests' client game: records what the engine asks of it.
#include "engine_stub.h"

#include <bzlib.h>

#include <cstdio>
#include <cstring>

#include "utility.h"

// The engine never looks inside; the stub's one client only marks the calls.
struct fenclient {
    int unused = 0;
};

namespace {

fenclient stub_client;
engine_stub stub;

void stub_log(int /*error*/, const char* text)
{
    // The error flag is dropped, so errors and ordinary lines share one list in the order they
    // came.
    stub.log.emplace_back(text);
    if (stub.echo_log) {
        std::fprintf(stderr, "%s\n", text);
    }
}

uint32_t stub_ticks()
{
    // Time stands still until the test writes clock_ms, which keeps timing in the engine
    // repeatable.
    return stub.clock_ms;
}

// Fills the clipped box with the test's colour, so pictures show where the
// engine placed a billboard or an item.
void fill_box(int x, int y, int width, int height)
{
    const framebuffer& fb = stub.host.screen;
    // Colour 0 means filling is off, so a test that wants visible boxes has to pick a non-zero
    // value.
    if (stub.box_colour == 0 || fb.pixels == nullptr) {
        return;
    }
    // Clipping to the framebuffer: on a 64 pixel wide screen, x = -3 with width 10 fills columns 0
    // to 6, and x = 60 fills 60 to 63. A box wholly outside ends at or before its start, so the
    // loops do nothing.
    int x0 = x < 0 ? 0 : x;
    int y0 = y < 0 ? 0 : y;
    int x1 = x + width > fb.width ? fb.width : x + width;
    int y1 = y + height > fb.height ? fb.height : y + height;
    for (int row = y0; row < y1; row++) {
        for (int col = x0; col < x1; col++) {
            fb.pixels[row * fb.width + col] = stub.box_colour;
        }
    }
}

void record(stub_draw d)
{
    stub.draws.push_back(d);
    // A keyboard call describes an input field and not something drawn, so it is recorded without
    // touching the pixels.
    if (d.call != stub_call::keyboard) {
        fill_box(d.x, d.y, d.width, d.height);
    }
}

} // namespace

engine_stub& engine_stub_reset()
{
    // The assignment wipes the host record too, so its callbacks are set again below, and a test
    // must set its framebuffer and tables after the reset. References from an earlier reset still
    // refer to this same object.
    stub = {};
    stub.host.client = &stub_client;
    stub.host.log = stub_log;
    stub.host.ticks_ms = stub_ticks;
    utility_set_host(&stub.host);
    return stub;
}

engine_stub& engine_stub_state()
{
    return stub;
}

bool engine_stub_logged(const char* text)
{
    for (const std::string& line : stub.log) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// libbz2 over a copy with the "BZh1" header put back; the stream must fill
// the output exactly.
int bzip_decompress(uint8_t* output, int output_size, const uint8_t* data, int packed_length,
                    int offset)
{
    // Negative values would turn into huge sizes in the casts to size_t below.
    if (output_size < 0 || packed_length < 0 || offset < 0) {
        return -5;
    }
    // Four bytes more than the packed data make room for the header the stored stream lacks.
    std::vector<char> input(static_cast<size_t>(packed_length) + 4);
    std::memcpy(input.data(), "BZh1", 4);
    std::memcpy(input.data() + 4, data + offset, static_cast<size_t>(packed_length));
    // one byte of room more than asked, to tell an exact fit from an overflow
    std::vector<char> out(static_cast<size_t>(output_size) + 1);
    // The library reads this as the room available and overwrites it with the number of bytes
    // produced.
    auto got = static_cast<unsigned>(out.size());
    int rc = BZ2_bzBuffToBuffDecompress(out.data(), &got, input.data(),
                                        static_cast<unsigned>(input.size()), 0, 0);
    // With output_size 100 the buffer holds 101: a stream of 101 bytes succeeds with got = 101,
    // and a longer one reports a full buffer. Both count as too much output.
    if (rc == BZ_OUTBUFF_FULL || (rc == BZ_OK && got > static_cast<unsigned>(output_size))) {
        return -4;   // "Unexpected output EOF"
    }
    if (rc == BZ_UNEXPECTED_EOF) {
        return -3;
    }
    if (rc == BZ_DATA_ERROR_MAGIC) {
        return -2;
    }
    if (rc != BZ_OK) {
        return rc == BZ_MEM_ERROR ? -6 : -5;
    }
    if (got != static_cast<unsigned>(output_size)) {
        return -3;   // the stream ended before the output was full
    }
    // The copy comes after every check, so a failed call leaves the caller's output untouched.
    std::memcpy(output, out.data(), got);
    return 0;
}

void fenclient_draw_player(fenclient*, int x, int y, int width, int height, int index, int skew,
                           int scale, float arg1, float arg2)
{
    record({stub_call::player, x, y, width, height, index, skew, scale, arg1, arg2});
}

void fenclient_draw_npc(fenclient*, int x, int y, int width, int height, int index, int skew,
                        int scale, float arg1, float arg2)
{
    record({stub_call::npc, x, y, width, height, index, skew, scale, arg1, arg2});
}

void fenclient_draw_ground_item(fenclient*, int x, int y, int width, int height, int item_id,
                                float arg1, float arg2)
{
    // The two zeros stand in for skew and scale; the initialiser goes by position, so without them
    // arg1 and arg2 would land in the wrong fields.
    record({stub_call::ground_item, x, y, width, height, item_id, 0, 0, arg1, arg2});
}

void fenclient_draw_tile_bubble(fenclient*, int x, int y, int width, int height, int index,
                                float arg)
{
    record({stub_call::tile_bubble, x, y, width, height, index, 0, 0, arg, 0});
}

void fenclient_draw_item(fenclient*, int x, int y, int width, int height, int item_id)
{
    record({stub_call::item, x, y, width, height, item_id, 0, 0, 0, 0});
}

void fenclient_format_item_amount(fenclient*, int amount, char* text, int text_size)
{
    // Without room for even the terminator, the buffer is left alone.
    if (text_size <= 0) {
        return;
    }
    auto size = static_cast<size_t>(text_size);
    // Condensing takes precedence; the comma setting is then passed along to the suffix formatter
    // instead of choosing the format itself.
    if (stub.condense_amounts) {
        format_amount_suffix(amount, 1, 0, stub.number_commas, text, size);
    } else if (stub.number_commas) {
        format_number_commas(amount, text, size);
    } else {
        std::snprintf(text, size, "%d", amount);
    }
}

int fenclient_get_inventory_count(fenclient*, int item_id)
{
    // Slots holding (10, 500) and (10, 20) count as 520 for a stackable item 10, but as 2 when it
    // is not stackable. An id outside the table, or no table at all, counts as stackable.
    bool single = item_id >= 0 && item_id < stub.host.item_count && stub.host.items != nullptr
                  && stub.host.items[item_id].not_stackable == 1;
    int count = 0;
    for (const auto& [id, amount] : stub.inventory) {
        if (id == item_id) {
            count += single ? 1 : amount;
        }
    }
    return count;
}

int fenclient_is_touch(fenclient*)
{
    return stub.touch;
}

void fenclient_open_keyboard(fenclient*, char*, int masked, int left, int top, int width,
                             int height, int font, int centred)
{
    // The keyboard call borrows the drawer fields: font goes into id, masked into skew and centred
    // into scale.
    record({stub_call::keyboard, left, top, width, height, font, masked, centred, 0, 0});
}

void fenclient_present(fenclient*)
{
    stub.presents++;
}

void fenclient_window_resized(fenclient*)
{
    stub.resizes++;
}

void fenclient_start_game(fenclient*)
{
    stub.game_starts++;
}
