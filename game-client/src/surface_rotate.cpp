// The rotated blit of the minimap and the compass: the four corners of the
// turned image are scan-converted into per-row left and right edges (x and
// the source column and row, 8 fraction bits), then each row is filled by
// stepping the source coordinates across it (17 fraction bits).
#include "surface.h"

#include <algorithm>

#include "utility.h"

namespace {

constexpr int32_t EDGE_EMPTY_LEFT = 99999999;
constexpr int32_t EDGE_EMPTY_RIGHT = -99999999;
constexpr int ROTATE_MAX_SIDE = 16384;   // pixels: (side - 1) << 17 fits a 32-bit word

struct corner {
    int64_t x = 0;   // framebuffer column
    int64_t y = 0;   // framebuffer row
    int64_t u = 0;   // source column, whole pixels
    int64_t v = 0;   // source row, whole pixels
};

// Walks one edge from its upper to its lower corner, a row at a time, within
// rows 0 .. height - 1. The first edge (the image's left side) sets both sides
// of each row; the others widen them.
void walk_edge(surface* s, corner a, corner b, bool sets_both)
{
    if (a.y > b.y)
        std::swap(a, b);
    int64_t rows = b.y - a.y;
    int64_t x = a.x << 8, u = a.u << 8, v = a.v << 8;
    int64_t dx = 0, du = 0, dv = 0;
    if (rows > 0) {
        dx = ((b.x - a.x) << 8) / rows;
        du = ((b.u - a.u) << 8) / rows;
        dv = ((b.v - a.v) << 8) / rows;
    }
    int64_t row = a.y;
    if (row < 0) {
        x -= dx * row;
        u -= du * row;
        v -= dv * row;
        row = 0;
    }
    int64_t last = std::min<int64_t>(b.y, s->height - 1);
    for (; row <= last; row++, x += dx, u += du, v += dv) {
        int32_t ex = (int32_t)x;
        if (sets_both) {
            s->edge_x_left[row] = s->edge_x_right[row] = ex;
            s->edge_u_left[row] = s->edge_u_right[row] = (int32_t)u;
            s->edge_v_left[row] = s->edge_v_right[row] = (int32_t)v;
            continue;
        }
        if (ex < s->edge_x_left[row]) {
            s->edge_x_left[row] = ex;
            s->edge_u_left[row] = (int32_t)u;
            s->edge_v_left[row] = (int32_t)v;
        }
        if (ex > s->edge_x_right[row]) {
            s->edge_x_right[row] = ex;
            s->edge_u_right[row] = (int32_t)u;
            s->edge_v_right[row] = (int32_t)v;
        }
    }
}

void ensure_edge_buffers(surface* s)
{
    int32_t rows = s->height + 1;
    if (s->edge_rows == rows && (int32_t)s->edge_x_left.size() == rows)
        return;
    for (std::vector<int32_t>* e : {&s->edge_x_left, &s->edge_x_right, &s->edge_u_left,
                                    &s->edge_u_right, &s->edge_v_left, &s->edge_v_right})
        e->assign((size_t)rows, 0);
    s->edge_rows = rows;
}

} // namespace

void surface_plot_span_rotated(uint32_t* dest, const uint32_t* source, int count, int u, int v,
                               int du, int dv, int source_width)
{
    for (int i = 0; i < count; i++, u += du, v += dv)
        dest[i] = source[(v >> 17) * source_width + (u >> 17)];
}

void surface_plot_span_rotated_transparent(uint32_t* dest, const uint32_t* source, int count,
                                           int u, int v, int du, int dv, int source_width)
{
    for (int i = 0; i < count; i++, u += du, v += dv) {
        uint32_t p = source[(v >> 17) * source_width + (u >> 17)];
        if (p)
            dest[i] = p;
    }
}

void surface_draw_sprite_rotate(surface* s, int x, int y, int slot, int angle, int scale)
{
    // count the call first: the client compares the minimap's and compass's angles
    if (scale == 128) {
        rotate_angle = angle;
    } else if (scale == 192 && ((angle ^ rotate_angle) & 63) == 0) {
        rotate_match_count++;
    } else {
        rotate_mismatch_count++;
    }
    if (!surface_slot_valid(s, slot))
        return;
    int sw = s->sprite_width[slot], sh = s->sprite_height[slot];
    const std::vector<uint32_t>& image = s->sprite_pixels[slot];
    if (sw <= 0 || sh <= 0 || image.size() < (size_t)sw * sh || s->height <= 0)
        return;
    if (sw > ROTATE_MAX_SIDE || sh > ROTATE_MAX_SIDE)
        return;   // the source coordinates would not fit 17 fraction bits
    int hw = s->sprite_width_full[slot] / 2, hh = s->sprite_height_full[slot] / 2;
    bool translate = s->sprite_translate[slot] != 0;
    int64_t x0 = -hw, y0 = -hh;
    if (translate) {
        x0 += s->sprite_translate_x[slot];
        y0 += s->sprite_translate_y[slot];
    }
    int64_t c = (int64_t)scale * cos_table_256[angle & 255];
    int64_t sn = (int64_t)scale * sin_table_256[angle & 255];
    auto place = [&](int64_t u, int64_t v, int64_t su, int64_t sv) {
        corner p;
        p.x = x + ((u * c + v * sn) >> 22);
        p.y = y + ((v * c - u * sn) >> 22);
        p.u = su;
        p.v = sv;
        return p;
    };
    corner p0 = place(x0, y0, 0, 0);
    corner p1 = place(x0 + sw, y0, sw - 1, 0);
    corner p2 = place(x0 + sw, y0 + sh, sw - 1, sh - 1);
    corner p3 = place(x0, y0 + sh, 0, sh - 1);

    int64_t top = std::min({p0.y, p1.y, p2.y, p3.y});
    int64_t bottom = std::max({p0.y, p1.y, p2.y, p3.y});
    top = std::max<int64_t>(top, s->bounds_min_y);
    bottom = std::min<int64_t>(bottom, s->bounds_max_y);
    ensure_edge_buffers(s);
    if (top > bottom)
        return;
    for (int64_t row = top; row <= bottom; row++) {
        s->edge_x_left[row] = EDGE_EMPTY_LEFT;
        s->edge_x_right[row] = EDGE_EMPTY_RIGHT;
    }
    walk_edge(s, p0, p3, true);
    walk_edge(s, p0, p1, false);
    walk_edge(s, p1, p2, false);
    walk_edge(s, p3, p2, false);

    const uint32_t* src = image.data();
    for (int64_t row = top; row < bottom; row++) {
        if (s->interlace && (row & 1))
            continue;
        int left = s->edge_x_left[row] >> 8, right = s->edge_x_right[row] >> 8;
        int span = right - left;
        if (span <= 0)
            continue;
        int u = s->edge_u_left[row] << 9;
        int v = s->edge_v_left[row] << 9;
        int du = (int)(((int64_t)(s->edge_u_right[row] - s->edge_u_left[row]) << 9) / span);
        int dv = (int)(((int64_t)(s->edge_v_right[row] - s->edge_v_left[row]) << 9) / span);
        if (left < s->bounds_min_x) {
            int64_t cut = s->bounds_min_x - left;
            u = (int)(u + du * cut);
            v = (int)(v + dv * cut);
            left = s->bounds_min_x;
        }
        int end = std::min(right, s->bounds_max_x);
        if (end <= left)
            continue;
        uint32_t* dest = s->pixels + (size_t)row * s->width + left;
        if (translate)
            surface_plot_span_rotated_transparent(dest, src, end - left, u, v, du, dv, sw);
        else
            surface_plot_span_rotated(dest, src, end - left, u, v, du, dv, sw);
    }
}
