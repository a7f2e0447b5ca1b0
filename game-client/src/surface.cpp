// The surface record, its clip rectangle and the solid drawing operations:
// boxes, lines, circles, gradients, darkening and the vertical blur.
#include "surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Draws solid shapes and whole-picture effects straight into the host's framebuffer, and sets up
// the global glyph tables and histogram. surface_new points a surface at those pixels and opens
// its clip rectangle fully. Boxes, gradients, lines and single pixels are then cut to that
// rectangle, while circles, clears, fades and blurs heed only the framebuffer's edges. With
// interlace on, boxes, gradients, circles and clears touch even rows only; the other operations
// ignore it.
const char glyph_characters[SURFACE_GLYPH_COUNT + 1] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "abcdefghijklmnopqrstuvwxyz"
    "0123456789"
    "!\"A$%^&*()-_=+[{]};:'@#~,<.>/?\\| ";

// Indexed by unsigned byte value; holds a character's position in the list above times
// SURFACE_GLYPH_RECORD. '0' follows 52 letters, so its entry is 52 records in. All zero until
// surface_global_init runs.
int32_t glyph_offsets[256] = {};
const uint8_t* font_slots[SURFACE_FONT_SLOTS] = {};
std::vector<int32_t> colour_histogram;
int32_t rotate_angle = 0;
int32_t rotate_match_count = 0;
int32_t rotate_mismatch_count = 0;

namespace {

// A rectangle clipped to the surface's clip rectangle; empty when either span is.
struct clipped_rect {
    int x0 = 0;   // first column
    int x1 = 0;   // column bound (exclusive)
    int y0 = 0;   // first row
    int y1 = 0;   // row bound (exclusive)
};

// Sums are taken in 64 bits so that a huge width cannot wrap round. With bounds 0 to 512, x = -10
// and w = 30 give columns 0 to 19. On false the rectangle must not be used.
bool clip_rect(const surface* s, int x, int y, int w, int h, clipped_rect* r)
{
    if (w <= 0 || h <= 0)
        return false;
    r->x0 = std::max(x, s->bounds_min_x);
    r->x1 = (int)std::min<int64_t>((int64_t)x + w, s->bounds_max_x);
    r->y0 = std::max(y, s->bounds_min_y);
    r->y1 = (int)std::min<int64_t>((int64_t)y + h, s->bounds_max_y);
    return r->x0 < r->x1 && r->y0 < r->y1;
}

// Per-channel (p x (256 - a) + k x a) >> 8 on whole words; the top byte is 0.
inline uint32_t blend(uint32_t p, uint32_t k, uint32_t a)
{
    uint32_t na = 256 - a;
    uint32_t rb = ((p & 0xFF00FF) * na + (k & 0xFF00FF) * a) >> 8;
    uint32_t g = ((p & 0x00FF00) * na + (k & 0x00FF00) * a) >> 8;
    return (rb & 0xFF00FF) | (g & 0x00FF00);
}

// Each channel at 1/2 + 1/4 + 1/8 + 1/16 of itself, each term truncated.
inline uint32_t darken(uint32_t c)
{
    c &= 0xFFFFFF;
    return ((c >> 1) & 0x7F7F7F) + ((c >> 2) & 0x3F3F3F) + ((c >> 3) & 0x1F1F1F) +
           ((c >> 4) & 0x0F0F0F);
}

// Common path of the three box calls. The weight is read only when blending; otherwise the colour
// is stored as given, top byte included.
void fill_rect(surface* s, int x, int y, int w, int h, uint32_t colour, int alpha, bool blended)
{
    clipped_rect r;
    if (!clip_rect(s, x, y, w, h, &r))
        return;
    int step = 1;
    if (s->interlace) {
        // Rounds up to an even row, so the rows drawn do not depend on where the box starts.
        if (r.y0 & 1)
            r.y0++;
        step = 2;
    }
    for (int row = r.y0; row < r.y1; row += step) {
        uint32_t* p = s->pixels + (size_t)row * s->width;
        if (!blended) {
            std::fill(p + r.x0, p + r.x1, colour);
            continue;
        }
        for (int col = r.x0; col < r.x1; col++)
            p[col] = blend(p[col], colour, (uint32_t)alpha);
    }
}

} // namespace

void surface_global_init()
{
    std::fill(std::begin(font_slots), std::end(font_slots), nullptr);
    for (int b = 0; b < 256; b++) {
        glyph_offsets[b] = SURFACE_GLYPH_UNKNOWN;
        for (int i = 0; i < SURFACE_GLYPH_COUNT; i++) {
            // The cast matters where char is signed: without it, a byte of 128 or more would
            // compare as negative.
            if ((unsigned char)glyph_characters[i] == b) {
                glyph_offsets[b] = SURFACE_GLYPH_RECORD * i;
                break;
            }
        }
    }
    colour_histogram.assign(SURFACE_HISTOGRAM_SIZE, 0);
}

// Resets the surface completely. The pixel pointer is copied once from the host's screen, which
// must therefore be set up already; without a host it is null and nothing may be drawn.
void surface_new(surface* s, int width, int height, int sprite_limit, engine_host* host)
{
    *s = surface{};
    s->width = width;
    s->height = height;
    s->sprite_limit = std::max(sprite_limit, 0);
    s->bounds_max_x = width;
    s->bounds_max_y = height;
    s->pixels = host ? host->screen.pixels : nullptr;
    // Uses the clamped limit, so a negative sprite_limit gives empty tables, not a huge size.
    size_t n = (size_t)s->sprite_limit;
    s->sprite_pixels.resize(n);
    s->sprite_colours.resize(n);
    s->sprite_palette.resize(n);
    s->sprite_width.assign(n, 0);
    s->sprite_height.assign(n, 0);
    s->sprite_width_full.assign(n, 0);
    s->sprite_height_full.assign(n, 0);
    s->sprite_translate.assign(n, 0);
    s->sprite_translate_x.assign(n, 0);
    s->sprite_translate_y.assign(n, 0);
    s->host = host;
}

bool surface_slot_valid(const surface* s, int slot)
{
    return slot >= 0 && slot < s->sprite_limit;
}

// Clamping to the framebuffer is what lets drawing code write without another check. An inverted
// rectangle is kept as it is and simply draws nothing.
void surface_set_bounds(surface* s, int min_x, int min_y, int max_x, int max_y)
{
    s->bounds_min_x = std::max(min_x, 0);
    s->bounds_min_y = std::max(min_y, 0);
    s->bounds_max_x = std::min(max_x, s->width);
    s->bounds_max_y = std::min(max_y, s->height);
}

void surface_reset_bounds(surface* s)
{
    s->bounds_min_x = 0;
    s->bounds_min_y = 0;
    s->bounds_max_x = s->width;
    s->bounds_max_y = s->height;
}

void surface_present(surface* s)
{
    if (s->host)
        fenclient_present(s->host->client);
}

void surface_clear(surface* s)
{
    if (!s->interlace) {
        std::fill(s->pixels, s->pixels + (size_t)s->width * s->height, 0u);
        return;
    }
    for (int row = 0; row < s->height; row += 2)
        std::fill(s->pixels + (size_t)row * s->width, s->pixels + (size_t)(row + 1) * s->width, 0u);
}

void surface_draw_box(surface* s, int x, int y, int w, int h, int colour)
{
    fill_rect(s, x, y, w, h, (uint32_t)colour, 0, false);
}

void surface_draw_box_alpha(surface* s, int x, int y, int w, int h, int colour, int alpha)
{
    // The clamp keeps 256 - a from wrapping in the unsigned blend.
    fill_rect(s, x, y, w, h, (uint32_t)colour, std::clamp(alpha, 0, 256), true);
}

// A fixed weight of 160 out of 256 mixes 5/8 colour with 3/8 of the picture.
void surface_draw_box_tint(surface* s, int x, int y, int w, int h, int colour)
{
    fill_rect(s, x, y, w, h, (uint32_t)colour, 160, true);
}

// Each row's colour depends only on its distance from y, so a clipped
// gradient shows the same rows as an unclipped one.
void surface_draw_gradient(surface* s, int x, int y, int w, int h, int top_colour,
                           int bottom_colour)
{
    if (w <= 0 || h <= 0)
        return;
    int step = 1;
    if (s->interlace) {
        // Dropping the first row shortens the height too, so the bottom edge stays put.
        if (y & 1) {
            y++;
            h--;
        }
        step = 2;
    }
    if (h <= 0)
        return;
    int x0 = std::max(x, s->bounds_min_x);
    int x1 = (int)std::min<int64_t>((int64_t)x + w, s->bounds_max_x);
    if (x0 >= x1)
        return;
    int64_t tr = (top_colour >> 16) & 0xFF, tg = (top_colour >> 8) & 0xFF, tb = top_colour & 0xFF;
    int64_t br = (bottom_colour >> 16) & 0xFF, bg = (bottom_colour >> 8) & 0xFF,
            bb = bottom_colour & 0xFF;
    for (int d = 0; d < h; d += step) {
        int row = y + d;
        if (row < s->bounds_min_y || row >= s->bounds_max_y)
            continue;
        // The last row stops one step short of the bottom colour: 0 to 200 over 4 rows gives 0,
        // 50, 100, 150. The 64-bit terms keep the products from overflowing on tall boxes.
        uint32_t r = (uint32_t)((tr * h + (br - tr) * d) / h);
        uint32_t g = (uint32_t)((tg * h + (bg - tg) * d) / h);
        uint32_t b = (uint32_t)((tb * h + (bb - tb) * d) / h);
        uint32_t* p = s->pixels + (size_t)row * s->width;
        std::fill(p + x0, p + x1, (r << 16) | (g << 8) | b);
    }
}

// The row is tested whole and only the columns are cut, so a line off the clip rectangle costs
// nothing. The right end is exclusive.
void surface_draw_line_horizontal(surface* s, int x, int y, int w, int colour)
{
    if (y < s->bounds_min_y || y >= s->bounds_max_y || w <= 0)
        return;
    int x0 = std::max(x, s->bounds_min_x);
    int x1 = (int)std::min<int64_t>((int64_t)x + w, s->bounds_max_x);
    if (x0 >= x1)
        return;
    uint32_t* p = s->pixels + (size_t)y * s->width;
    std::fill(p + x0, p + x1, (uint32_t)colour);
}

void surface_draw_line_vertical(surface* s, int x, int y, int h, int colour)
{
    if (x < s->bounds_min_x || x >= s->bounds_max_x || h <= 0)
        return;
    int y0 = std::max(y, s->bounds_min_y);
    int y1 = (int)std::min<int64_t>((int64_t)y + h, s->bounds_max_y);
    for (int row = y0; row < y1; row++)
        s->pixels[(size_t)row * s->width + x] = (uint32_t)colour;
}

// Four separate lines, each clipped on its own, so a partly hidden box shows just its visible
// edges. Corners are written twice, which does not show because lines are opaque.
void surface_draw_box_edge(surface* s, int x, int y, int w, int h, int colour)
{
    surface_draw_line_horizontal(s, x, y, w, colour);
    surface_draw_line_horizontal(s, x, y + h - 1, w, colour);
    surface_draw_line_vertical(s, x, y, h, colour);
    surface_draw_line_vertical(s, x + w - 1, y, h, colour);
}

void surface_set_pixel(surface* s, int x, int y, int colour)
{
    if (x < s->bounds_min_x || x >= s->bounds_max_x || y < s->bounds_min_y ||
        y >= s->bounds_max_y)
        return;
    s->pixels[(size_t)y * s->width + x] = (uint32_t)colour;
}

// A filled, blended circle cut at the framebuffer edge (not the clip
// rectangle): the tile effects of the scene may reach past a narrowed clip.
void surface_draw_circle(surface* s, int x, int y, int radius, int colour, int alpha)
{
    if (radius < 0)
        return;
    uint32_t a = (uint32_t)std::clamp(alpha, 0, 256);
    int y0 = std::max(0, y - radius);
    int y1 = std::min(y + radius, s->height - 1);
    int step = 1;
    if (s->interlace) {
        y0 += y0 & 1;
        step = 2;
    }
    int64_t r2 = (int64_t)radius * radius;
    for (int row = y0; row <= y1; row += step) {
        int64_t dy = row - y;
        // Rows stay within the radius, so the root is never of a negative number. With radius 5, a
        // row 3 away reaches 4 pixels each way, 9 in all.
        int half = (int)std::sqrt((double)(r2 - dy * dy));
        int x0 = std::max(0, x - half);
        int x1 = std::min(x + half, s->width - 1);
        uint32_t* p = s->pixels + (size_t)row * s->width;
        for (int col = x0; col <= x1; col++)
            p[col] = blend(p[col], (uint32_t)colour, a);
    }
}

// One pass leaves about 15/16 of each channel; repeated calls bring the picture down to black.
void surface_fade_to_black(surface* s)
{
    uint32_t* p = s->pixels;
    for (size_t i = 0, n = (size_t)s->width * s->height; i < n; i++)
        p[i] = darken(p[i]);
}

// The buffer must hold width x height pixels of this surface. The top byte is rebuilt on every
// pixel, to 0xFF when opaque and to 0 otherwise.
void surface_fade_buffer(surface* s, uint32_t* buffer, int opaque)
{
    uint32_t top = opaque ? 0xFF000000u : 0;
    for (size_t i = 0, n = (size_t)s->width * s->height; i < n; i++)
        buffer[i] = darken(buffer[i]) | top;
}

// Vertical box blur in place, column by column: the pixel of row r becomes the
// truncated mean of rows r - radius .. r + radius that lie in the framebuffer,
// rows above it already blurred. Rows and columns outside the framebuffer are
// left out, so a band near the top or bottom edge is cut, not overrun.
void surface_blur_vertical(surface* s, int radius, int x, int y, int w, int h)
{
    if (radius < 0)
        radius = 0;
    int x0 = std::max(x, 0);
    int x1 = (int)std::min<int64_t>((int64_t)x + w, s->width);
    int y0 = std::max(y, 0);
    int y1 = (int)std::min<int64_t>((int64_t)y + h, s->height);
    size_t stride = (size_t)s->width;
    for (int col = x0; col < x1; col++) {
        uint32_t* column = s->pixels + col;
        // Rows must go downwards: each mean reads the results above it, so reversing the loop
        // would change the picture.
        for (int row = y0; row < y1; row++) {
            int from = std::max(row - radius, 0);
            int to = std::min(row + radius, s->height - 1);
            uint32_t r = 0, g = 0, b = 0;
            for (int k = from; k <= to; k++) {
                uint32_t c = column[k * stride];
                r += (c >> 16) & 0xFF;
                g += (c >> 8) & 0xFF;
                b += c & 0xFF;
            }
            // The count shrinks at the edges and is at least 1, since the row itself is always in
            // the window. At row 0 with radius 1 it is 2.
            uint32_t n = (uint32_t)(to - from + 1);
            column[row * stride] = ((r / n) << 16) | ((g / n) << 8) | (b / n);
        }
    }
}

// Blurs a strip of 8 rows from the left edge, the building block of surface_fade_edges.
void surface_blur_vertical_rows(surface* s, int radius, int first_row, int column_count)
{
    surface_blur_vertical(s, radius, 0, first_row, column_count, 8);
}

// The login backdrop: darkened twice, a black band at the top and one around
// row y, each softened into the picture by a run of shrinking blurs.
void surface_fade_edges(surface* s, int y)
{
    surface_fade_to_black(s);
    surface_fade_to_black(s);
    surface_draw_box(s, 0, 0, s->width, 6, 0);
    // The strip climbs as the radius shrinks: radius 6 covers rows 6 to 13 and radius 1 covers
    // rows 1 to 8, crossing the band's lower edge at row 6.
    for (int n = 6; n >= 1; n--)
        surface_blur_vertical_rows(s, n, n, s->width);
    // This band covers rows y - 6 to y + 13. The blurs after it work on its upper edge, moving
    // down from row y - 12 to y - 7 as their radius shrinks.
    surface_draw_box(s, 0, y - 6, s->width, 20, 0);
    for (int n = 6; n >= 1; n--)
        surface_blur_vertical_rows(s, n, (y - 6) - n, s->width);
}

// Empties the pixels and the drawn size of each slot; the tables keep their length, so slot
// numbers stay valid.
void surface_free_sprites(surface* s)
{
    for (int i = 0; i < s->sprite_limit; i++) {
        s->sprite_pixels[i] = {};
        s->sprite_width[i] = 0;
        s->sprite_height[i] = 0;
    }
}
