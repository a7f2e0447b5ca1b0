// The sprite blitters: plain, alpha, scaled (copy, alpha, grey tint), the
// mirrored and skewed transform blit of character sprites, and the scene's
// billboard dispatcher.
//
// Clipping is worked out once per call (once per row for the skewed blit);
// the pixel loops then step 16.16 source counters. The plain and scaled
// families stop one pixel short of the clip rectangle's maxima; the transform
// blit reaches its last column but not its last row.
#include "surface.h"

#include <algorithm>

namespace {

// The image a blit reads: true colour when the slot has it, else the palette form.
struct sprite_view {
    const uint32_t* pixels = nullptr;    // true-colour words, or null
    const uint8_t* colours = nullptr;    // palette indices, or null
    const uint32_t* palette = nullptr;
    int width = 0;                       // sw, sh
    int height = 0;
    int full_width = 0;                  // fw, fh
    int full_height = 0;
    int tx = 0;                          // offsets in the cell
    int ty = 0;
    bool translate = false;
};

// Fills the view of a slot; false when the slot is out of range or holds no
// image of the form the blit needs (true colour only, for the scaled paths).
bool view_sprite(const surface* s, int slot, bool true_colour_only, sprite_view* v)
{
    if (!surface_slot_valid(s, slot))
        return false;
    v->width = s->sprite_width[slot];
    v->height = s->sprite_height[slot];
    if (v->width <= 0 || v->height <= 0)
        return false;
    size_t n = (size_t)v->width * v->height;
    const std::vector<uint32_t>& px = s->sprite_pixels[slot];
    if (px.size() >= n) {
        v->pixels = px.data();
    } else {
        if (true_colour_only)
            return false;
        const std::vector<uint8_t>& col = s->sprite_colours[slot];
        const std::vector<uint32_t>& pal = s->sprite_palette[slot];
        if (col.size() < n || pal.size() < 256)
            return false;
        v->colours = col.data();
        v->palette = pal.data();
    }
    v->full_width = s->sprite_width_full[slot];
    v->full_height = s->sprite_height_full[slot];
    v->tx = s->sprite_translate_x[slot];
    v->ty = s->sprite_translate_y[slot];
    v->translate = s->sprite_translate[slot] != 0;
    return true;
}

inline uint32_t blend(uint32_t d, uint32_t p, uint32_t a)
{
    uint32_t na = 256 - a;
    uint32_t rb = ((p & 0xFF00FF) * a + (d & 0xFF00FF) * na) >> 8;
    uint32_t g = ((p & 0x00FF00) * a + (d & 0x00FF00) * na) >> 8;
    return (rb & 0xFF00FF) | (g & 0x00FF00);
}

inline uint32_t multiply(uint32_t p, uint32_t k)
{
    uint32_t r = (((p >> 16) & 0xFF) * ((k >> 16) & 0xFF)) >> 8;
    uint32_t g = (((p >> 8) & 0xFF) * ((k >> 8) & 0xFF)) >> 8;
    uint32_t b = ((p & 0xFF) * (k & 0xFF)) >> 8;
    return (r << 16) | (g << 8) | b;
}

inline bool is_grey(uint32_t p)
{
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r == g && g == b;
}

// Grey pixels are multiplied by the tint; others are copied.
inline uint32_t grey_tint(uint32_t p, uint32_t tint)
{
    return is_grey(p) ? multiply(p, tint) : p;
}

// As grey_tint, and pixels of full red with equal green and blue (skin) are
// multiplied by the skin colour.
inline uint32_t skin_tint(uint32_t p, uint32_t tint, uint32_t skin)
{
    if (is_grey(p))
        return multiply(p, tint);
    if (((p >> 16) & 0xFF) == 255 && ((p >> 8) & 0xFF) == (p & 0xFF))
        return multiply(p, skin);
    return p;
}

// How many samples from `start` stepping by `step` (16.16, positive) stay
// inside `size` pixels: a bound for slots whose offsets point past the image.
inline int64_t samples_within(int64_t start, int64_t step, int64_t size)
{
    int64_t end = size << 16;
    return start >= end ? 0 : (end - 1 - start) / step + 1;
}

enum class rule { copy, alpha, tint };

// The plain and alpha blits at the image's own size.
void blit_plain(surface* s, int x, int y, int slot, rule how, uint32_t alpha)
{
    sprite_view v;
    if (!view_sprite(s, slot, false, &v))
        return;
    if (v.translate) {
        x += v.tx;
        y += v.ty;
    }
    int src_x = 0, src_y = 0, cols = v.width, rows = v.height;
    if (y < s->bounds_min_y) {
        int d = s->bounds_min_y - y;
        src_y += d;
        rows -= d;
        y = s->bounds_min_y;
    }
    if (y + rows >= s->bounds_max_y)
        rows = s->bounds_max_y - 1 - y;
    if (x < s->bounds_min_x) {
        int d = s->bounds_min_x - x;
        src_x += d;
        cols -= d;
        x = s->bounds_min_x;
    }
    if (x + cols >= s->bounds_max_x)
        cols = s->bounds_max_x - 1 - x;
    if (rows <= 0 || cols <= 0)
        return;
    int step = 1;
    if (s->interlace) {
        step = 2;
        if (y & 1) {
            y++;
            rows--;
        }
    }
    for (int r = 0; r < rows; r += step) {
        uint32_t* dest = s->pixels + (size_t)(y + r) * s->width + x;
        size_t src = (size_t)(src_y + r) * v.width + src_x;
        if (v.pixels) {
            const uint32_t* p = v.pixels + src;
            if (how == rule::copy) {
                for (int c = 0; c < cols; c++)
                    if (p[c])
                        dest[c] = p[c];
            } else {
                for (int c = 0; c < cols; c++)
                    if (p[c])
                        dest[c] = blend(dest[c], p[c], alpha);
            }
        } else {
            const uint8_t* p = v.colours + src;
            if (how == rule::copy) {
                for (int c = 0; c < cols; c++)
                    if (p[c])
                        dest[c] = v.palette[p[c]];
            } else {
                for (int c = 0; c < cols; c++)
                    if (p[c])
                        dest[c] = blend(dest[c], v.palette[p[c]], alpha);
            }
        }
    }
}

// The scaled family: the slot's cell (or image) fitted into the box w x h.
void blit_scaled(surface* s, int x, int y, int w, int h, int slot, rule how, uint32_t arg)
{
    sprite_view v;
    if (w <= 0 || h <= 0 || !view_sprite(s, slot, true, &v))
        return;
    int64_t step_x, step_y, src_x = 0, src_y = 0;
    int64_t dw = w, dh = h;
    if (!v.translate) {
        step_x = ((int64_t)v.width << 16) / w;
        step_y = ((int64_t)v.height << 16) / h;
    } else {
        int fw = v.full_width, fh = v.full_height;
        if (fw <= 0 || fh <= 0)
            return;
        step_x = ((int64_t)fw << 16) / w;
        step_y = ((int64_t)fh << 16) / h;
        int64_t ox = (int64_t)v.tx * w, oy = (int64_t)v.ty * h;
        x += (int)((ox + fw - 1) / fw);
        y += (int)((oy + fh - 1) / fh);
        int64_t sw = v.width, sh = v.height;
        if (ox % fw != 0) {
            src_x = ((fw - ox % fw) << 16) / w;
            sw -= src_x >> 16;
        }
        if (oy % fh != 0) {
            src_y = ((fh - oy % fh) << 16) / h;
            sh -= src_y >> 16;
        }
        dw = w * sw / fw;
        dh = sh * h / fh;
    }
    if (step_x <= 0 || step_y <= 0)
        return;
    // Never sample past the image, whatever the offsets of a slot say.
    dw = std::min(dw, samples_within(src_x, step_x, v.width));
    dh = std::min(dh, samples_within(src_y, step_y, v.height));
    if (y < s->bounds_min_y) {
        int d = s->bounds_min_y - y;
        src_y += d * step_y;
        dh -= d;
        y = s->bounds_min_y;
    }
    if (y + dh >= s->bounds_max_y)
        dh = s->bounds_max_y - 1 - y;
    if (x < s->bounds_min_x) {
        int d = s->bounds_min_x - x;
        src_x += d * step_x;
        dw -= d;
        x = s->bounds_min_x;
    }
    if (x + dw >= s->bounds_max_x)
        dw = s->bounds_max_x - 1 - x;
    if (dw <= 0 || dh <= 0)
        return;
    int row_step = 1;
    if (s->interlace) {
        row_step = 2;
        if (y & 1) {
            y++;
            dh--;
        }
    }
    int64_t row_source_step = step_y * row_step;
    for (int r = 0; r < dh; r += row_step, src_y += row_source_step) {
        uint32_t* dest = s->pixels + (size_t)(y + r) * s->width + x;
        const uint32_t* src = v.pixels + (size_t)(src_y >> 16) * v.width;
        int64_t sx = src_x;
        switch (how) {
        case rule::copy:
            for (int c = 0; c < dw; c++, sx += step_x) {
                uint32_t p = src[sx >> 16];
                if (p)
                    dest[c] = p;
            }
            break;
        case rule::alpha:
            for (int c = 0; c < dw; c++, sx += step_x) {
                uint32_t p = src[sx >> 16];
                if (p)
                    dest[c] = blend(dest[c], p, arg);
            }
            break;
        case rule::tint:
            for (int c = 0; c < dw; c++, sx += step_x) {
                uint32_t p = src[sx >> 16];
                if (p)
                    dest[c] = grey_tint(p, arg);
            }
            break;
        }
    }
}

// One row of the transform blit: `count` pixels from dest on, the source
// column stepping by step_x (negative when mirrored). Four loops, one for each
// image form with and without the skin rule.
void plot_scaled_tinted(uint32_t* dest, const uint32_t* src, int count, int64_t sx, int64_t step_x,
                        uint32_t tint)
{
    for (int c = 0; c < count; c++, sx += step_x) {
        uint32_t p = src[sx >> 16];
        if (p)
            dest[c] = grey_tint(p, tint);
    }
}

void plot_scaled_tinted_skin(uint32_t* dest, const uint32_t* src, int count, int64_t sx,
                             int64_t step_x, uint32_t tint, uint32_t skin)
{
    for (int c = 0; c < count; c++, sx += step_x) {
        uint32_t p = src[sx >> 16];
        if (p)
            dest[c] = skin_tint(p, tint, skin);
    }
}

void plot_scaled_paletted_tinted(uint32_t* dest, const uint8_t* src, const uint32_t* palette,
                                 int count, int64_t sx, int64_t step_x, uint32_t tint)
{
    for (int c = 0; c < count; c++, sx += step_x) {
        uint8_t i = src[sx >> 16];
        if (i)
            dest[c] = grey_tint(palette[i], tint);
    }
}

void plot_scaled_paletted_tinted_skin(uint32_t* dest, const uint8_t* src,
                                      const uint32_t* palette, int count, int64_t sx,
                                      int64_t step_x, uint32_t tint, uint32_t skin)
{
    for (int c = 0; c < count; c++, sx += step_x) {
        uint8_t i = src[sx >> 16];
        if (i)
            dest[c] = skin_tint(palette[i], tint, skin);
    }
}

} // namespace

void surface_draw_sprite(surface* s, int x, int y, int slot)
{
    blit_plain(s, x, y, slot, rule::copy, 0);
}

void surface_draw_sprite_alpha(surface* s, int x, int y, int slot, int alpha)
{
    blit_plain(s, x, y, slot, rule::alpha, (uint32_t)std::clamp(alpha, 0, 256));
}

void surface_draw_sprite_scale(surface* s, int x, int y, int w, int h, int slot)
{
    blit_scaled(s, x, y, w, h, slot, rule::copy, 0);
}

void surface_draw_sprite_scale_alpha(surface* s, int x, int y, int w, int h, int slot, int alpha)
{
    blit_scaled(s, x, y, w, h, slot, rule::alpha, (uint32_t)std::clamp(alpha, 0, 256));
}

void surface_draw_sprite_scale_mask(surface* s, int x, int y, int w, int h, int slot, int colour)
{
    blit_scaled(s, x, y, w, h, slot, rule::tint, (uint32_t)colour);
}

// Character sprites: scaled into the box, mirrored inside the cell, the top
// row shifted right by `skew` and the shift falling to 0 at the bottom; grey
// pixels take the tint and skin pixels the skin colour (0 for either: none).
void surface_draw_sprite_transform_mask(surface* s, int x, int y, int w, int h, int slot,
                                        int tint_colour, int skin_colour, int skew, int mirror)
{
    sprite_view v;
    if (w <= 0 || h <= 0 || !view_sprite(s, slot, false, &v))
        return;
    uint32_t tint = tint_colour ? (uint32_t)tint_colour : 0xFFFFFF;
    uint32_t skin = skin_colour ? (uint32_t)skin_colour : 0xFFFFFF;
    int64_t skew_step = -((int64_t)skew << 16) / h;   // x position change per row
    int64_t step_x, step_y, src_x = 0, src_y = 0, dw = w, dh = h;
    int64_t sw = v.width, sh = v.height;
    int64_t xpos = 0;   // 16.16 column of the current row's first pixel
    if (!v.translate) {
        step_x = (sw << 16) / w;
        step_y = (sh << 16) / h;
        xpos = ((int64_t)x << 16) + ((int64_t)skew << 16);
    } else {
        int64_t fw = v.full_width, fh = v.full_height;
        if (fw <= 0 || fh <= 0)
            return;
        step_x = (fw << 16) / w;
        step_y = (fh << 16) / h;
        if (step_x <= 0 || step_y <= 0)
            return;
        int64_t offset = mirror ? fw - (sw + v.tx) : v.tx;
        int64_t ox = offset * w, oy = (int64_t)v.ty * h;
        x += (int)((ox + fw - 1) / fw);
        int64_t dy = (oy + fh - 1) / fh;
        y += (int)dy;
        xpos = ((int64_t)x << 16) + ((int64_t)skew << 16) + dy * skew_step;
        if (ox % fw != 0)
            src_x = ((fw - ox % fw) << 16) / w;
        if (oy % fh != 0)
            src_y = ((fh - oy % fh) << 16) / h;
        dw = ((sw << 16) - 1 + step_x - src_x) / step_x;
        dh = ((sh << 16) - 1 + step_y - src_y) / step_y;
    }
    if (step_x <= 0 || step_y <= 0)
        return;
    // Never sample past the image, whatever the offsets of a slot say.
    dw = std::min(dw, samples_within(src_x, step_x, sw));
    dh = std::min(dh, samples_within(src_y, step_y, sh));
    if (mirror) {
        step_x = -step_x;
        src_x = (sw << 16) - 1 - src_x;
    }
    if (y < s->bounds_min_y) {
        int64_t d = s->bounds_min_y - y;
        dh -= d;
        src_y += d * step_y;
        xpos += d * skew_step;
        y = s->bounds_min_y;
    }
    if (y + dh >= s->bounds_max_y)
        dh = s->bounds_max_y - 1 - y;
    if (dw <= 0 || dh <= 0)
        return;
    bool with_skin = skin != 0xFFFFFF;
    for (int r = 0; r < dh; r++, xpos += skew_step, src_y += step_y) {
        int row = y + r;
        if (s->interlace && (row & 1))
            continue;
        int64_t first = xpos >> 16;
        int64_t start = first, sx = src_x;
        if (start < s->bounds_min_x) {
            sx += (s->bounds_min_x - start) * step_x;
            start = s->bounds_min_x;
        }
        int64_t end = std::min<int64_t>(first + dw, s->bounds_max_x);
        if (end <= start)
            continue;
        int count = (int)(end - start);
        uint32_t* dest = s->pixels + (size_t)row * s->width + start;
        size_t src_row = (size_t)(src_y >> 16) * v.width;
        if (v.pixels) {
            if (with_skin)
                plot_scaled_tinted_skin(dest, v.pixels + src_row, count, sx, step_x, tint, skin);
            else
                plot_scaled_tinted(dest, v.pixels + src_row, count, sx, step_x, tint);
        } else {
            if (with_skin)
                plot_scaled_paletted_tinted_skin(dest, v.colours + src_row, v.palette, count, sx,
                                                 step_x, tint, skin);
            else
                plot_scaled_paletted_tinted(dest, v.colours + src_row, v.palette, count, sx,
                                            step_x, tint);
        }
    }
}

void surface_draw_entity_sprite(surface* s, int x, int y, int w, int h, int id, int skew,
                                int scale, float arg1, float arg2)
{
    fenclient* client = s->host ? s->host->client : nullptr;
    if (id >= 50000) {
        if (s->host)
            fenclient_draw_tile_bubble(client, x, y, w, h, id - 50000, (arg1 + arg2) / 2);
    } else if (id >= 40000) {
        if (s->host)
            fenclient_draw_ground_item(client, x, y, w, h, id - 40000, arg1, arg2);
    } else if (id >= 20000) {
        if (s->host)
            fenclient_draw_npc(client, x, y, w, h, id - 20000, skew, scale, arg1, arg2);
    } else if (id >= 5000) {
        if (s->host)
            fenclient_draw_player(client, x, y, w, h, id - 5000, skew, scale, arg1, arg2);
    } else {
        surface_draw_sprite_scale(s, x, y, w, h, id);
    }
}
