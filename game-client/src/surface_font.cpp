// Bitmap fonts and the text markup.
//
// A font blob is 95 glyph records of 9 signed bytes, in the order of
// glyph_characters, then the ink:
//   0..2  ink offset in the blob, base 128 (b0 x 16384 + b1 x 128 + b2)
//   3, 4  width, height
//   5     x bearing (added to the pen x)
//   6     rise (top row = baseline - rise)
//   7     advance
//   8     line-height byte (record 0's only: the blob's byte 8)
// Markup: "@abc@" sets the colour from a three-letter code, "~ddd~" and
// "~dddd~" move the pen to an absolute x. Only the five-byte forms are left
// out of a text's measured width.
#include "surface.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "utility.h"

namespace {

constexpr int FONT_LINE_HEIGHTS[8] = {12, 14, 14, 15, 15, 19, 24, 29};
constexpr int DEFAULT_RAN_FPS = 10;

inline int glyph_byte(const uint8_t* font, int offset, int field)
{
    return (int8_t)font[offset + field];
}

inline int glyph_ink_offset(const uint8_t* font, int offset)
{
    return glyph_byte(font, offset, 0) * 16384 + glyph_byte(font, offset, 1) * 128 +
           glyph_byte(font, offset, 2);
}

inline int glyph_advance(const uint8_t* font, unsigned char c)
{
    return glyph_byte(font, glyph_offsets[c], 7);
}

const uint8_t* font_of(int font)
{
    if (font < 0 || font >= SURFACE_FONT_SLOTS)
        return nullptr;
    return font_slots[font];
}

bool is_colour_code(const char* t, int i, int len)
{
    return t[i] == '@' && i + 4 < len && t[i + 4] == '@';
}

bool is_pen_code(const char* t, int i, int len)
{
    return t[i] == '~' && i + 4 < len && t[i + 4] == '~';
}

bool is_long_pen_code(const char* t, int i, int len)
{
    return t[i] == '~' && !(i + 4 < len && t[i + 4] == '~') && i + 5 < len && t[i + 5] == '~';
}

// The decimal value of n digits at t, or -1 when one is not a digit.
int digits_value(const char* t, int n)
{
    int v = 0;
    for (int k = 0; k < n; k++) {
        if (t[k] < '0' || t[k] > '9')
            return -1;
        v = v * 10 + (t[k] - '0');
    }
    return v;
}

int ran_rate(const surface* s)
{
    if (s->host && s->host->ran_target_fps)
        return *s->host->ran_target_fps;
    return DEFAULT_RAN_FPS;
}

// Draws text[from, to) as one line through the markup walk.
void draw_line(surface* s, const char* text, int from, int to, int x, int y, int font,
               int colour)
{
    std::string line(text + from, text + to);
    surface_draw_string_core(s, line.c_str(), x - surface_text_width(line.c_str(), font) / 2, y,
                             font, colour);
}

int line_height_of(int font)
{
    if (font >= 0 && font < 8)
        return FONT_LINE_HEIGHTS[font];
    const uint8_t* f = font_of(font);
    return f ? (int8_t)f[8] - 1 : 0;
}

// The word-wrap walk shared by the paragraph and the overflow index: calls
// line(from, to) for every completed line and returns where the rest starts,
// or stops early when line returns false (then returns -1 - the next start).
template <typename Line>
int wrap_walk(const char* text, const uint8_t* f, int max_width, Line line, int* rest_width)
{
    int len = (int)std::strlen(text);
    int start = 0, width = 0, brk = 0;
    for (int i = 0; i < len;) {
        if (is_colour_code(text, i, len) || is_pen_code(text, i, len)) {
            i += 5;
            continue;
        }
        width += glyph_advance(f, (unsigned char)text[i]);
        if (text[i] == ' ')
            brk = i;
        if (text[i] == '%') {
            brk = i;
            width = 1000;
        }
        if (width > max_width) {
            int end = brk > start ? brk : i;
            if (!line(start, end))
                return -1 - (end + 1);
            start = end + 1;
            width = 0;
            i = start;
            continue;
        }
        i++;
    }
    *rest_width = width;
    return start;
}

} // namespace

// A blob is refused when its records do not fit or a glyph's ink runs past
// its end: every later draw may then read the ink without a test.
int surface_set_font(const uint8_t* font, int slot, size_t length)
{
    if (slot < 0 || slot >= SURFACE_FONT_SLOTS || !font) {
        log_error("font slot %d refused", slot);
        return -1;
    }
    if (length < (size_t)SURFACE_GLYPH_COUNT * SURFACE_GLYPH_RECORD) {
        log_error("font %d refused: %zu bytes hold no 95 glyph records", slot, length);
        return -1;
    }
    for (int g = 0; g < SURFACE_GLYPH_COUNT; g++) {
        int o = g * SURFACE_GLYPH_RECORD;
        int64_t ink = glyph_ink_offset(font, o);
        int w = glyph_byte(font, o, 3), h = glyph_byte(font, o, 4);
        int64_t size = (w > 0 && h > 0) ? (int64_t)w * h : 0;
        if (ink < 0 || ink + size > (int64_t)length) {
            log_error("font %d refused: glyph %d ink at %lld (%lld bytes) outside its %zu bytes",
                      slot, g, (long long)ink, (long long)size, length);
            return -1;
        }
    }
    font_slots[slot] = font;
    return slot;
}

// One glyph, clipped like the plain sprite blit (one short of the maxima).
void surface_plot_glyph(surface* s, int offset, int x, int y, int colour, const uint8_t* font)
{
    int left = x + glyph_byte(font, offset, 5);
    int top = y - glyph_byte(font, offset, 6);
    int w = glyph_byte(font, offset, 3), h = glyph_byte(font, offset, 4);
    if (w <= 0 || h <= 0)
        return;   // a glyph without ink (a blank)
    const uint8_t* ink = font + glyph_ink_offset(font, offset);
    int ink_stride = w;
    if (top < s->bounds_min_y) {
        int d = s->bounds_min_y - top;
        ink += (size_t)d * ink_stride;
        h -= d;
        top = s->bounds_min_y;
    }
    if (top + h >= s->bounds_max_y)
        h = s->bounds_max_y - 1 - top;
    if (left < s->bounds_min_x) {
        int d = s->bounds_min_x - left;
        ink += d;
        w -= d;
        left = s->bounds_min_x;
    }
    if (left + w >= s->bounds_max_x)
        w = s->bounds_max_x - 1 - left;
    if (w <= 0 || h <= 0)
        return;
    for (int r = 0; r < h; r++, ink += ink_stride) {
        uint32_t* dest = s->pixels + (size_t)(top + r) * s->width + left;
        for (int c = 0; c < w; c++)
            if (ink[c])
                dest[c] = (uint32_t)colour;
    }
}

void surface_draw_string_core(surface* s, const char* text, int x, int y, int font, int colour)
{
    const uint8_t* f = font_of(font);
    if (!f || !text)
        return;
    int len = (int)std::strlen(text);
    for (int i = 0; i < len;) {
        if (is_colour_code(text, i, len)) {
            char code[4] = {(char)std::tolower((unsigned char)text[i + 1]),
                            (char)std::tolower((unsigned char)text[i + 2]),
                            (char)std::tolower((unsigned char)text[i + 3]), 0};
            int32_t rgb = colour_code_to_rgb(code, ran_rate(s));
            if (rgb >= 0)
                colour = rgb;
            i += 5;
            continue;
        }
        if (is_pen_code(text, i, len)) {
            int v = digits_value(text + i + 1, 3);
            if (v >= 0)
                x = v;
            i += 5;
            continue;
        }
        if (is_long_pen_code(text, i, len)) {
            int v = digits_value(text + i + 1, 4);
            if (v >= 0)
                x = v;
            i += 6;
            continue;
        }
        int o = glyph_offsets[(unsigned char)text[i]];
        if (s->draw_string_shadow && colour != 0) {
            surface_plot_glyph(s, o, x + 1, y, 0, f);
            surface_plot_glyph(s, o, x, y + 1, 0, f);
        }
        surface_plot_glyph(s, o, x, y, colour, f);
        x += glyph_byte(f, o, 7);
        i++;
    }
}

void surface_draw_string(surface* s, const char* text, int x, int y, int font, int colour)
{
    surface_draw_string_core(s, text, x, y, font, colour);
}

void surface_draw_string_right(surface* s, const char* text, int x, int y, int font, int colour)
{
    surface_draw_string_core(s, text, x - surface_text_width(text, font), y, font, colour);
}

void surface_draw_string_centre(surface* s, const char* text, int x, int y, int font, int colour)
{
    surface_draw_string_core(s, text, x - surface_text_width(text, font) / 2, y, font, colour);
}

void surface_draw_stringf(surface* s, int x, int y, int font, int colour, const char* format, ...)
{
    char text[SURFACE_FORMAT_SIZE] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    surface_draw_string(s, text, x, y, font, colour);
}

void surface_draw_string_rightf(surface* s, int x, int y, int font, int colour,
                                const char* format, ...)
{
    char text[SURFACE_FORMAT_SIZE] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    surface_draw_string_right(s, text, x, y, font, colour);
}

void surface_draw_string_centref(surface* s, int x, int y, int font, int colour,
                                 const char* format, ...)
{
    char text[SURFACE_FORMAT_SIZE] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    surface_draw_string_centre(s, text, x, y, font, colour);
}

// Word-wrapped lines, each centred on x: a line breaks at its last blank
// before the width is passed (or at the byte that passes it), and at every
// per cent sign; the byte at the break is not drawn.
void surface_draw_paragraph(surface* s, const char* text, int x, int y, int font, int colour,
                            int max_width)
{
    const uint8_t* f = font_of(font);
    if (!f || !text)
        return;
    int step = surface_text_height(font);
    int rest_width = 0;
    int start = wrap_walk(
        text, f, max_width,
        [&](int from, int to) {
            draw_line(s, text, from, to, x, y, font, colour);
            y += step;
            return true;
        },
        &rest_width);
    if (rest_width > 0)
        draw_line(s, text, start, (int)std::strlen(text), x, y, font, colour);
}

int surface_text_width(const char* text, int font)
{
    const uint8_t* f = font_of(font);
    if (!f || !text)
        return 0;
    int len = (int)std::strlen(text);
    int width = 0;
    for (int i = 0; i < len;) {
        if (is_colour_code(text, i, len) || is_pen_code(text, i, len)) {
            i += 5;
            continue;
        }
        width += glyph_advance(f, (unsigned char)text[i]);
        i++;
    }
    return width;
}

int surface_text_height(int font)
{
    return line_height_of(font);
}

int surface_font_line_height(int font)
{
    const uint8_t* f = font_of(font);
    if (!f)
        return 0;
    int h = (int8_t)f[8] - 1;
    return font == 0 ? h - 1 : h;
}

// The first position of the line that brings the wrapped text to max_height,
// or -1 when the text ends first.
int surface_text_overflow_index(surface* s, const char* text, int font, int max_width,
                                int max_height)
{
    (void)s;
    const uint8_t* f = font_of(font);
    if (!f || !text)
        return -1;
    int step = line_height_of(font);
    int total = 0;
    int rest_width = 0;
    int r = wrap_walk(
        text, f, max_width,
        [&](int, int) {
            total += step;
            return total < max_height;
        },
        &rest_width);
    return r < 0 ? -1 - r : -1;
}
