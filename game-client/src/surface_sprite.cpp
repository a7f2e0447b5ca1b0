// Filling sprite slots: sprite packs with their "index.dat" record, 8-bit
// colour-mapped TGA images and sheets, the sleep-word image of the server,
// the palette quantiser, the two form conversions and framebuffer captures.
// Every byte of a file or message is read inside its length; a bad file is
// refused with a log line and the caller stops loading.
#include "surface.h"

#include <algorithm>
#include <cstring>

#include "utility.h"

namespace {

constexpr int PALETTE_SIZE = 256;

// Sets a slot's geometry; the previous true-colour image is dropped.
void set_slot(surface* s, int slot, int w, int h, int full_w, int full_h, int tx, int ty,
              int translate)
{
    s->sprite_pixels[slot] = {};
    s->sprite_width[slot] = (int16_t)w;
    s->sprite_height[slot] = (int16_t)h;
    s->sprite_width_full[slot] = (int16_t)full_w;
    s->sprite_height_full[slot] = (int16_t)full_h;
    s->sprite_translate_x[slot] = (int16_t)tx;
    s->sprite_translate_y[slot] = (int16_t)ty;
    s->sprite_translate[slot] = (uint8_t)translate;
}

bool slots_fit(const surface* s, int first, int64_t count)
{
    return first >= 0 && count >= 0 && first + count <= s->sprite_limit;
}

// The size of an image a slot may hold.
bool size_fits(int64_t w, int64_t h)
{
    return w >= 0 && h >= 0 && w <= INT16_MAX && h <= INT16_MAX &&
           w * h <= SURFACE_MAX_SPRITE_PIXELS;
}

inline uint32_t key_of(uint32_t c)
{
    return (((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31);
}

} // namespace

// Pixel entry: u16 offset of the family's record in "index.dat", then the
// frames' palette indices back to back. Record: u16 cell width, u16 cell
// height, u8 palette size n (entry 0 the transparent key), 3 x (n - 1) bytes
// of red, green, blue, then 7 bytes a frame: x and y offset, u16 width, u16
// height, layout (0 rows, 1 columns, other: no bytes, fully transparent).
int surface_parse_sprite(surface* s, int first, const uint8_t* pixel_entry, size_t pixel_length,
                         const uint8_t* index_entry, size_t index_length, int frames)
{
    if (!slots_fit(s, first, frames)) {
        log_error("sprite pack refused: %d frames from slot %d outside the %d slots", frames,
                  first, s->sprite_limit);
        return -1;
    }
    utility_clear_read_failed();
    size_t o = (size_t)get_unsigned_short(pixel_entry, 0, pixel_length);
    int full_w = get_unsigned_short(index_entry, o, index_length);
    int full_h = get_unsigned_short(index_entry, o + 2, index_length);
    int n = get_unsigned_byte(index_entry, o + 4, index_length);
    std::vector<uint32_t> palette(PALETTE_SIZE, 0);
    palette[0] = SURFACE_MAGENTA;
    size_t at = o + 5;
    for (int i = 1; i < n; i++, at += 3) {
        uint32_t r = (uint32_t)get_unsigned_byte(index_entry, at, index_length);
        uint32_t g = (uint32_t)get_unsigned_byte(index_entry, at + 1, index_length);
        uint32_t b = (uint32_t)get_unsigned_byte(index_entry, at + 2, index_length);
        palette[i] = (r << 16) | (g << 8) | b;
    }
    if (utility_read_failed() || full_w > INT16_MAX || full_h > INT16_MAX) {
        log_error("sprite pack refused: its record at %zu of index.dat is cut or too large", o);
        return -1;
    }
    size_t pixel = 2;
    for (int k = 0; k < frames; k++, at += 7) {
        int slot = first + k;
        int tx = get_unsigned_byte(index_entry, at, index_length);
        int ty = get_unsigned_byte(index_entry, at + 1, index_length);
        int w = get_unsigned_short(index_entry, at + 2, index_length);
        int h = get_unsigned_short(index_entry, at + 4, index_length);
        int layout = get_unsigned_byte(index_entry, at + 6, index_length);
        if (utility_read_failed()) {
            log_error("sprite pack refused: frame %d's record runs past index.dat", k);
            return -1;
        }
        if (!size_fits(w, h)) {
            log_error("sprite pack refused: frame %d of %d x %d pixels", k, w, h);
            return -1;
        }
        size_t count = (size_t)w * h;
        bool has_bytes = layout == 0 || layout == 1;
        if (has_bytes && (pixel > pixel_length || pixel_length - pixel < count)) {
            log_error("sprite pack refused: frame %d's %zu pixels run past the entry's %zu bytes",
                      k, count, pixel_length);
            return -1;
        }
        set_slot(s, slot, w, h, full_w, full_h, tx, ty, (tx != 0 || ty != 0) ? 1 : 0);
        std::vector<uint8_t> colours(count, 0);
        if (layout == 0) {
            std::copy_n(pixel_entry + pixel, count, colours.begin());  // a frame may have no pixels
        } else if (layout == 1) {
            const uint8_t* p = pixel_entry + pixel;
            for (int c = 0; c < w; c++)
                for (int r = 0; r < h; r++)
                    colours[(size_t)r * w + c] = *p++;
        }
        if (has_bytes) {
            pixel += count;
            if (std::find(colours.begin(), colours.end(), 0) != colours.end())
                s->sprite_translate[slot] = 1;
        }
        s->sprite_colours[slot] = std::move(colours);
        s->sprite_palette[slot] = palette;
    }
    return 0;
}

// Header (little-endian): ID length, colour map type (1), image type (1 or 9
// run-length), map start (0), map length, map bits (24), x and y origin (0),
// width, height, bits per pixel (8), descriptor; then the ID, the map as
// blue, green, red and the indices, bottom row first. The magenta entry is
// made index 0, the transparent one.
int surface_parse_sprite_tga(surface* s, int first, const uint8_t* data, size_t length,
                             int columns, int rows)
{
    utility_clear_read_failed();
    int id_length = get_unsigned_byte(data, 0, length);
    int color_map_type = get_unsigned_byte(data, 1, length);
    int image_type = get_unsigned_byte(data, 2, length);
    int colour_map_start = get_unsigned_short_le(data, 3, length);
    int map_length = get_unsigned_short_le(data, 5, length);
    int colour_map_bpp = get_unsigned_byte(data, 7, length);
    int x_origin = get_unsigned_short_le(data, 8, length);
    int y_origin = get_unsigned_short_le(data, 10, length);
    int width = get_unsigned_short_le(data, 12, length);
    int height = get_unsigned_short_le(data, 14, length);
    int bpp = get_unsigned_byte(data, 16, length);
    if (utility_read_failed()) {
        log_error("TGA refused: %zu bytes hold no header", length);
        return -1;
    }
    const char* broken = nullptr;
    if (color_map_type != 1)
        broken = "color_map_type == 1";
    else if (image_type != 1 && image_type != 9)
        broken = "image_type == 1 || image_type == 9";
    else if (colour_map_start != 0)
        broken = "colour_map_start == 0";
    else if (colour_map_bpp != 24)
        broken = "colour_map_bpp == 24";
    else if (x_origin != 0)
        broken = "x_origin == 0";
    else if (y_origin != 0)
        broken = "y_origin == 0";
    else if (bpp != 8)
        broken = "bpp == 8";
    else if (!size_fits(width, height))
        broken = "pixels != NULL";
    if (broken) {
        log_error("TGA refused: %s", broken);
        return -1;
    }
    size_t at = 18 + (size_t)id_length;
    if (at > length || (length - at) / 3 < (size_t)map_length) {
        log_error("TGA refused: its colour map of %d entries runs past its %zu bytes", map_length,
                  length);
        return -1;
    }
    std::vector<uint32_t> palette((size_t)std::max(PALETTE_SIZE, map_length + 1), 0);
    for (int i = 0; i < map_length; i++, at += 3) {
        uint32_t c = data[at] | (uint32_t)data[at + 1] << 8 | (uint32_t)data[at + 2] << 16;
        palette[i] = c ? c : 1;   // black stays apart from transparent
    }

    // indices, stored bottom row first
    size_t count = (size_t)width * height;
    std::vector<uint8_t> stored(count, 0);
    if (image_type == 1) {
        if (length - at < count) {
            log_error("TGA refused: %zu pixels run past its %zu bytes", count, length);
            return -1;
        }
        std::copy_n(data + at, count, stored.begin());  // a sheet may have no pixels
    } else {
        size_t filled = 0;
        while (filled < count) {
            if (at >= length) {
                log_error("TGA refused: its run packets end after %zu of %zu pixels", filled,
                          count);
                return -1;
            }
            int header = data[at++];
            size_t run = (size_t)(header & 0x7F) + 1;
            run = std::min(run, count - filled);   // a packet never runs past the image
            if (header & 0x80) {
                if (at >= length) {
                    log_error("TGA refused: a run packet is cut at byte %zu", at);
                    return -1;
                }
                std::memset(stored.data() + filled, data[at++], run);
            } else {
                if (length - at < run) {
                    log_error("TGA refused: a raw packet is cut at byte %zu", at);
                    return -1;
                }
                std::memcpy(stored.data() + filled, data + at, run);
                at += run;
            }
            filled += run;
        }
    }
    std::vector<uint8_t> pixels(count, 0);
    for (int r = 0; r < height; r++)
        std::copy_n(stored.data() + (size_t)r * width, (size_t)width,
                    pixels.begin() + (ptrdiff_t)((size_t)(height - 1 - r) * width));  // a row may be empty

    // transparency: magenta becomes index 0, and index 0's colour moves to a key index
    if (palette[0] != SURFACE_MAGENTA) {
        int key = -1;
        for (int i = 1; i < map_length && i < PALETTE_SIZE; i++) {
            if (palette[i] == SURFACE_MAGENTA) {
                key = i;
                break;
            }
        }
        if (key < 0) {
            bool used[PALETTE_SIZE] = {};
            for (uint8_t p : pixels)
                used[p] = true;
            if (!used[255]) {
                key = 255;
            } else {
                for (int i = 1; i < PALETTE_SIZE && key < 0; i++)
                    if (!used[i])
                        key = i;
            }
            if (key < 0) {
                log_error("TGA refused: all 256 indices are used and none is magenta");
                return -1;
            }
        }
        for (uint8_t& p : pixels) {
            if (palette[p] == SURFACE_MAGENTA)
                p = 0;
            else if (p == 0)
                p = (uint8_t)key;
        }
        palette[key] = palette[0];
        palette[0] = SURFACE_MAGENTA;
    }

    if (columns <= 1 && rows <= 1) {
        if (!slots_fit(s, first, 1)) {
            log_error("TGA refused: slot %d outside the %d slots", first, s->sprite_limit);
            return -1;
        }
        set_slot(s, first, width, height, width, height, 0, 0, 1);
        s->sprite_colours[first] = std::move(pixels);
        s->sprite_palette[first] = std::move(palette);
        return 0;
    }
    if (rows <= 0 || columns <= 0)
        return 0;
    if (!slots_fit(s, first, (int64_t)columns * rows)) {
        log_error("TGA refused: a sheet of %d x %d frames from slot %d outside the %d slots",
                  columns, rows, first, s->sprite_limit);
        return -1;
    }
    int fw = width / columns, fh = height / rows;
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < columns; c++) {
            int slot = first + r * columns + c;
            std::vector<uint8_t> frame((size_t)fw * fh, 0);
            for (int y = 0; y < fh; y++)
                std::copy_n(pixels.data() + (size_t)(r * fh + y) * width + (size_t)c * fw,
                            (size_t)fw, frame.begin() + (ptrdiff_t)((size_t)y * fw));  // a frame may be empty
            set_slot(s, slot, fw, fh, fw, fh, 0, 0, 1);
            s->sprite_colours[slot] = std::move(frame);
            s->sprite_palette[slot] = palette;
        }
    }
    return 0;
}

// Row 0: runs of alternating black and white, black first. Rows 1..39: a
// byte copies that many pixels from the row above, then one pixel is the
// inverse of the one above it. A run stops at its row's end.
int surface_parse_sleep_sprite(surface* s, int slot, const uint8_t* message, size_t length)
{
    if (!surface_slot_valid(s, slot))
        return -1;
    constexpr int W = SURFACE_SLEEP_WIDTH, H = SURFACE_SLEEP_HEIGHT;
    std::vector<uint32_t> image((size_t)W * H, 0);
    size_t at = 1;   // after the opcode
    uint32_t colour = 0;
    int x = 0;
    while (x < W) {
        if (at >= length) {
            log_error("sleep image refused: the message ends in row 0");
            return -1;
        }
        int n = std::min<int>(message[at++], W - x);
        for (int k = 0; k < n; k++)
            image[(size_t)x++] = colour;
        colour = 0xFFFFFF - colour;
    }
    for (int row = 1; row < H; row++) {
        uint32_t* line = image.data() + (size_t)row * W;
        const uint32_t* above = line - W;
        x = 0;
        while (x < W) {
            if (at >= length) {
                log_error("sleep image refused: the message ends in row %d", row);
                return -1;
            }
            int n = std::min<int>(message[at++], W - x);
            for (int k = 0; k < n; k++, x++)
                line[x] = above[x];
            if (x < W) {
                line[x] = 0xFFFFFF - above[x];
                x++;
            }
        }
    }
    set_slot(s, slot, W, H, W, H, 0, 0, 0);
    s->sprite_pixels[slot] = std::move(image);
    return 0;
}

// Reduces a true-colour slot to the 255 most frequent 15-bit buckets (their
// centres) plus the transparent entry 0; each pixel takes the nearest entry,
// searched once per bucket. The histogram caches the chosen index per key.
void surface_convert_sprite_to_palette(surface* s, int slot)
{
    if (!surface_slot_valid(s, slot))
        return;
    size_t n = (size_t)std::max(0, (int)s->sprite_width[slot]) *
               (size_t)std::max(0, (int)s->sprite_height[slot]);
    std::vector<uint32_t>& image = s->sprite_pixels[slot];
    if (n == 0 || image.size() < n)
        return;
    std::vector<int32_t> local;
    std::vector<int32_t>& hist =
        colour_histogram.size() == SURFACE_HISTOGRAM_SIZE ? colour_histogram : local;
    hist.assign(SURFACE_HISTOGRAM_SIZE, 0);
    for (size_t i = 0; i < n; i++)
        hist[key_of(image[i])]++;

    std::vector<uint32_t> palette(PALETTE_SIZE, 0);
    int32_t counts[PALETTE_SIZE] = {};
    palette[0] = SURFACE_MAGENTA;
    for (int key = 0; key < SURFACE_HISTOGRAM_SIZE; key++) {
        int32_t c = hist[key];
        if (c > counts[PALETTE_SIZE - 1]) {
            int j = 1;
            while (counts[j] >= c)
                j++;
            for (int k = PALETTE_SIZE - 1; k > j; k--) {
                counts[k] = counts[k - 1];
                palette[k] = palette[k - 1];
            }
            counts[j] = c;
            palette[j] = ((uint32_t)(key >> 10) << 19) | ((uint32_t)((key >> 5) & 31) << 11) |
                         ((uint32_t)(key & 31) << 3) | 0x040404;
        }
        hist[key] = -1;
    }

    std::vector<uint8_t> colours(n, 0);
    for (size_t i = 0; i < n; i++) {
        uint32_t p = image[i];
        uint32_t key = key_of(p);
        if (hist[key] == -1) {
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            int best = 0, best_distance = 999999999;
            for (int k = 0; k < PALETTE_SIZE; k++) {
                uint32_t e = palette[k];
                int dr = r - (int)((e >> 16) & 0xFF), dg = g - (int)((e >> 8) & 0xFF),
                    db = b - (int)(e & 0xFF);
                int d = dr * dr + dg * dg + db * db;
                if (d < best_distance) {
                    best_distance = d;
                    best = k;
                }
            }
            hist[key] = best;
        }
        colours[i] = (uint8_t)hist[key];
    }
    s->sprite_colours[slot] = std::move(colours);
    s->sprite_palette[slot] = std::move(palette);
    image = {};
}

std::vector<uint32_t> surface_palette_sprite_to_pixels(const surface* s, int slot, int opaque)
{
    if (!surface_slot_valid(s, slot))
        return {};
    size_t n = (size_t)std::max(0, (int)s->sprite_width[slot]) *
               (size_t)std::max(0, (int)s->sprite_height[slot]);
    const std::vector<uint8_t>& colours = s->sprite_colours[slot];
    const std::vector<uint32_t>& palette = s->sprite_palette[slot];
    if (n == 0 || colours.size() < n || palette.size() < PALETTE_SIZE)
        return {};
    std::vector<uint32_t> out(n);
    for (size_t i = 0; i < n; i++) {
        uint32_t w = palette[colours[i]];
        if (w == 0)
            out[i] = opaque ? 0xFF000001u : 1u;
        else if (w == SURFACE_MAGENTA)
            out[i] = 0;
        else
            out[i] = opaque ? w + 0xFF000000u : w;
    }
    return out;
}

// A slot without a palette image is left as it is.
void surface_convert_sprite_to_true_colour(surface* s, int slot)
{
    std::vector<uint32_t> pixels = surface_palette_sprite_to_pixels(s, slot, 0);
    if (pixels.empty())
        return;
    s->sprite_pixels[slot] = std::move(pixels);
    s->sprite_colours[slot] = {};
}

namespace {

// Copies the framebuffer rectangle into a slot; pixels outside the
// framebuffer read as 0. Transposed: the image's rows are the columns.
void capture(surface* s, int slot, int x, int y, int w, int h, bool transposed)
{
    if (!surface_slot_valid(s, slot) || !size_fits(w, h))
        return;
    set_slot(s, slot, w, h, w, h, 0, 0, 0);
    std::vector<uint32_t> image((size_t)w * h, 0);
    for (int j = 0; j < h; j++) {
        int fy = y + j;
        if (fy < 0 || fy >= s->height)
            continue;
        for (int i = 0; i < w; i++) {
            int fx = x + i;
            if (fx < 0 || fx >= s->width)
                continue;
            uint32_t p = s->pixels[(size_t)fy * s->width + fx];
            if (transposed)
                image[(size_t)i * h + j] = p;
            else
                image[(size_t)j * w + i] = p;
        }
    }
    s->sprite_pixels[slot] = std::move(image);
    s->sprite_colours[slot] = {};
    s->sprite_palette[slot] = {};
}

} // namespace

void surface_capture_sprite(surface* s, int slot, int x, int y, int w, int h)
{
    capture(s, slot, x, y, w, h, false);
}

void surface_capture_sprite_transposed(surface* s, int slot, int x, int y, int w, int h)
{
    capture(s, slot, x, y, w, h, true);
}
