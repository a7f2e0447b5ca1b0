// The render: view box, projection, gathering, depth sort, order repair,
// then per polygon near clipping, shading with fog, scan conversion, the
// mouse test and the fill.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "scene.h"
#include "scene_internal.h"
#include "surface.h"
#include "utility.h"

namespace {

// Turns a view-space corner back to world orientation and widens the box.
void widen_box(const scene* s, int64_t x, int64_t y, int64_t z) {
    // Undoes the camera turn: the angles are negated, then roll, pitch and yaw are applied in that
    // order. Each step holds its first result in a local because the second line still needs the
    // old value.
    const int r = (-s->camera_roll) & 1023, p = (-s->camera_pitch) & 1023,
              w = (-s->camera_yaw) & 1023;
    if (r != 0) {
        const int64_t nx = (x * cos_table_1024[r] + y * sin_table_1024[r]) / 32768;
        y = (y * cos_table_1024[r] - x * sin_table_1024[r]) / 32768;
        x = nx;
    }
    if (p != 0) {
        const int64_t ny = (y * cos_table_1024[p] - z * sin_table_1024[p]) / 32768;
        z = (y * sin_table_1024[p] + z * cos_table_1024[p]) / 32768;
        y = ny;
    }
    if (w != 0) {
        const int64_t nx = (x * cos_table_1024[w] + z * sin_table_1024[w]) / 32768;
        z = (z * cos_table_1024[w] - x * sin_table_1024[w]) / 32768;
        x = nx;
    }
    model_view_box& b = frustum_box;
    b.min_x = static_cast<int32_t>(std::min<int64_t>(b.min_x, x));
    b.max_x = static_cast<int32_t>(std::max<int64_t>(b.max_x, x));
    b.min_y = static_cast<int32_t>(std::min<int64_t>(b.min_y, y));
    b.max_y = static_cast<int32_t>(std::max<int64_t>(b.max_y, y));
    b.min_z = static_cast<int32_t>(std::min<int64_t>(b.min_z, z));
    b.max_z = static_cast<int32_t>(std::max<int64_t>(b.max_z, z));
}

// The box of world space the view can see out to the far clip, eye included.
void build_frustum_box(scene* s) {
    // The box is a global outside the scene and widen_box only grows it, so it is reset here on
    // each render, before the models are projected.
    frustum_box = model_view_box{};
    s->interlace = s->surface != nullptr ? s->surface->interlace : 0;
    const int64_t far = s->clip_far_3d;
    // Projection run backwards: with clip_x 256, a far limit of 2400 and view distance 512, the
    // far plane reaches 256 * 2400 / 512 = 1200 units to each side.
    const int64_t fx = s->clip_x * far / s->view_distance;
    const int64_t fy = s->clip_y * far / s->view_distance;
    const int64_t cx = s->clip_x, cy = s->clip_y;
    widen_box(s, -fx, -fy, far);
    widen_box(s, -fx, fy, far);
    widen_box(s, fx, -fy, far);
    widen_box(s, fx, fy, far);
    // The near end is a rectangle at depth 0, clip_x and clip_y world units to each side, so the
    // box also takes in some space around the eye.
    widen_box(s, -cx, -cy, 0);
    widen_box(s, -cx, cy, 0);
    widen_box(s, cx, -cy, 0);
    widen_box(s, cx, cy, 0);
    // The corners are turned about the camera first and moved to its position last; the other
    // order would swing the box around the world origin.
    frustum_box.min_x += s->camera_x;
    frustum_box.max_x += s->camera_x;
    frustum_box.min_y += s->camera_y;
    frustum_box.max_y += s->camera_y;
    frustum_box.min_z += s->camera_z;
    frustum_box.max_z += s->camera_z;
}

// The camera-space normal of a face from its first three vertices. The
// 32-bit products wrap as unsigned numbers, the same on every build.
void face_normal(const game_model* m, int face, int32_t& nx, int32_t& ny, int32_t& nz) {
    // A face of one or two vertices reuses vertex 0, which makes an edge zero and so the whole
    // normal zero; plane_d is then 0 and the face takes its back fill.
    const uint16_t* v = m->face_vertices[face];
    const int n = m->face_vertex_count[face];
    const int a = v[0], b = v[n > 1 ? 1 : 0], c = v[n > 2 ? 2 : 0];
    const uint32_t e1x = static_cast<uint32_t>(m->view_x[b] - m->view_x[a]);
    const uint32_t e1y = static_cast<uint32_t>(m->view_y[b] - m->view_y[a]);
    const uint32_t e1z = static_cast<uint32_t>(m->view_z[b] - m->view_z[a]);
    const uint32_t e2x = static_cast<uint32_t>(m->view_x[c] - m->view_x[a]);
    const uint32_t e2y = static_cast<uint32_t>(m->view_y[c] - m->view_y[a]);
    const uint32_t e2z = static_cast<uint32_t>(m->view_z[c] - m->view_z[a]);
    nx = static_cast<int32_t>(e1y * e2z - e1z * e2y);
    ny = static_cast<int32_t>(e1z * e2x - e1x * e2z);
    nz = static_cast<int32_t>(e1x * e2y - e1y * e2x);
}

// Compares against both signs instead of negating v, which would overflow for the lowest 32-bit
// value.
bool in_range(int32_t v, int32_t limit) { return v >= -limit && v <= limit; }

// Gathers the faces of one visible model that can be seen; false once the
// pool is full.
bool gather_model(scene* s, game_model* m) {
    const int near = s->clip_near, far = s->clip_far_3d, cx = s->clip_x, cy = s->clip_y;
    for (int f = 0; f < m->face_count; f++) {
        const int n = m->face_vertex_count[f];
        if (n == 0) continue;
        const uint16_t* v = m->face_vertices[f];
        bool depth_ok = false, x_in = false, x_high = false, x_low = false;
        bool y_in = false, y_high = false, y_low = false;
        for (int i = 0; i < n; i++) {
            const int z = m->view_z[v[i]];
            const int sx = m->screen_x[v[i]], sy = m->screen_y[v[i]];
            depth_ok |= z > near && z < far;
            x_in |= sx > -cx && sx < cx;
            x_high |= sx >= cx;
            x_low |= sx <= -cx;
            y_in |= sy > -cy && sy < cy;
            y_high |= sy >= cy;
            y_low |= sy <= -cy;
        }
        // A large face can cover the view with no vertex inside it, so vertices past both opposite
        // edges also count. With cx = 256, columns -300 and 400 pass while 300 and 400 do not. One
        // vertex strictly between near and far is enough for depth.
        if (!depth_ok || !(x_in || (x_high && x_low)) || !(y_in || (y_high && y_low))) continue;
        // Keeps one slot free for the end marker that scene_render sets up after the sort.
        if (s->polygon_count >= s->max_polygons - 1) return false;
        scene_polygon* p = s->polygons[s->polygon_count];
        p->face = f;
        p->owner_model = m;
        int32_t nx, ny, nz;
        face_normal(m, f, nx, ny, nz);
        // -1 means the normal has not been measured. Shift and tolerance are then kept in the
        // model, as turning the camera changes a normal's direction but not its length; a face
        // whose shape changes needs -1 again.
        if (m->face_normal_scale[f] == -1) {
            int scale = 0;
            // All three are halved together so the direction holds: a largest component of 60000
            // goes to 30000, then 15000, with scale 2. At 25000 each the squares sum to
            // 1875000000, which still fits a signed 32-bit number.
            while (!in_range(nx, 25000) || !in_range(ny, 25000) || !in_range(nz, 25000)) {
                nx >>= 1;
                ny >>= 1;
                nz >>= 1;
                scale++;
            }
            m->face_normal_scale[f] = static_cast<int16_t>(scale);
            const int32_t sum = nx * nx + ny * ny + nz * nz;
            // The order repair compares dot products that carry the normal's length, so the
            // tolerance carries it too: with factor 4 a vertex must lie more than about 4 units
            // off the plane to count.
            m->face_normal_magnitude[f] = static_cast<int32_t>(
                static_cast<long double>(s->magnitude_factor) * std::sqrt(static_cast<long double>(sum)));
        } else {
            const int scale = m->face_normal_scale[f];
            nx >>= scale;
            ny >>= scale;
            nz >>= scale;
        }
        p->normal_x = static_cast<int16_t>(nx);
        p->normal_y = static_cast<int16_t>(ny);
        p->normal_z = static_cast<int16_t>(nz);
        p->plane_d = static_cast<int32_t>(
            static_cast<uint32_t>(m->view_x[v[0]]) * static_cast<uint32_t>(p->normal_x) +
            static_cast<uint32_t>(m->view_y[v[0]]) * static_cast<uint32_t>(p->normal_y) +
            static_cast<uint32_t>(m->view_z[v[0]]) * static_cast<uint32_t>(p->normal_z));
        int32_t min_x = INT32_MAX, max_x = INT32_MIN, min_y = INT32_MAX, max_y = INT32_MIN;
        int32_t min_z = INT32_MAX, max_z = INT32_MIN, sum_z = 0;
        for (int i = 0; i < n; i++) {
            const int32_t sx = m->screen_x[v[i]], sy = m->screen_y[v[i]], z = m->view_z[v[i]];
            min_x = std::min(min_x, sx);
            max_x = std::max(max_x, sx);
            min_y = std::min(min_y, sy);
            max_y = std::max(max_y, sy);
            min_z = std::min(min_z, z);
            max_z = std::max(max_z, z);
            sum_z += z;
        }
        p->screen_min_x = min_x;
        p->screen_max_x = max_x;
        p->screen_min_y = min_y;
        p->screen_max_y = max_y;
        p->depth_min = min_z;
        p->depth_max = max_z;
        const int fill = p->plane_d < 0 ? m->face_fill_front[f] : m->face_fill_back[f];
        // The slot was written but not counted, so the next polygon gathered overwrites it.
        if (fill == FACE_FILL_NONE) continue;
        p->fill = static_cast<int16_t>(fill);
        // The bias moves only the sort position; depth_min and depth_max keep the true range for
        // the repair's tests.
        p->depth = static_cast<int16_t>(sum_z / n + m->depth_bias);
        s->polygon_count++;
    }
    return true;
}

// Stable two-pass radix sort on a 17-bit key: depth 0 first, then the
// larger depths, equal keys in gathering order. No allocation: the scene
// keeps the second buffer.
void sort_polygons(scene* s) {
    const int n = s->polygon_count;
    scene_polygon** a = s->polygons.data();
    scene_polygon** b = s->sort_scratch.data();
    // Works out to 32768 - depth, from 1 for depth 32767 to 65536 for -32768, which leaves 0 free
    // for depth 0. It has to agree with scene_polygon_compare.
    auto key = [](const scene_polygon* p) -> uint32_t {
        return p->depth == 0 ? 0u : static_cast<uint32_t>(65536 - (p->depth + 32768));
    };
    int low[512] = {};
    int high[256] = {};
    for (int i = 0; i < n; i++) {
        const uint32_t k = key(a[i]);
        // Depth 300 has key 32468, parts 212 and 63; depth 100 has key 32668, parts 412 and 63, so
        // 300 comes out first.
        low[k & 511]++;
        high[k >> 9]++;
    }
    // Counts turn into start positions: 2, 0, 3 becomes 0, 2, 2.
    for (int i = 0, sum = 0; i < 512; i++) {
        const int c = low[i];
        low[i] = sum;
        sum += c;
    }
    for (int i = 0, sum = 0; i < 256; i++) {
        const int c = high[i];
        high[i] = sum;
        sum += c;
    }
    // The low bits must be sorted first, because the second pass keeps that order among equal high
    // parts. Two passes also leave the result in the scene's own list.
    for (int i = 0; i < n; i++) b[low[key(a[i]) & 511]++] = a[i];
    for (int i = 0; i < n; i++) a[high[key(b[i]) >> 9]++] = b[i];
}

// Vertex shades, near clipping against clip_near and fog. Returns the
// number of outline points.
int build_outline(scene* s, const game_model* m, const scene_polygon* p) {
    const int f = p->face;
    const int n = m->face_vertex_count[f];
    const uint16_t* v = m->face_vertices[f];
    const bool smooth = m->face_intensity[f] == FACE_INTENSITY_SMOOTH;
    const bool front = p->plane_d < 0;
    int32_t base[SCENE_MAX_FACE_VERTICES];
    for (int i = 0; i < n; i++) {
        s->face_view_x[i] = m->view_x[v[i]];
        s->face_view_y[i] = m->view_y[v[i]];
        s->face_view_z[i] = m->view_z[v[i]];
        if (smooth) {
            // A larger shade is darker, since ramps run brightest first, and the light's share
            // changes sign with the side being seen.
            const int intensity = m->vertex_intensity[v[i]];
            base[i] = m->vertex_ambience[v[i]] + m->light_ambience + (front ? -intensity : intensity);
        } else {
            const int intensity = m->face_intensity[f];
            base[i] = m->light_ambience + (front ? -intensity : intensity);
        }
    }
    const int near = s->clip_near;
    int count = 0;
    // Cuts the edge from vertex i, nearer than the limit, to k, at or past it, so dz cannot be 0.
    // With depths 1 and 9, near 5 and x from 0 to 80, t / dz is -4 / -8 and the cut is at x = 40,
    // column 40 * 512 / 5 = 4096.
    auto crossing = [&](int i, int k) {
        const int64_t zv = s->face_view_z[i], zn = s->face_view_z[k];
        const int64_t t = zv - near, dz = zv - zn;
        const int64_t x = s->face_view_x[i] - (s->face_view_x[i] - s->face_view_x[k]) * t / dz;
        const int64_t y = s->face_view_y[i] - (s->face_view_y[i] - s->face_view_y[k]) * t / dz;
        s->plane_x[count] = static_cast<int32_t>(x * s->view_distance / near);
        s->plane_y[count] = static_cast<int32_t>(y * s->view_distance / near);
        s->vertex_shade[count] = base[i];
        count++;
    };
    for (int i = 0; i < n; i++) {
        const int z = s->face_view_z[i];
        if (z >= near) {
            s->plane_x[count] = m->screen_x[v[i]];
            s->plane_y[count] = m->screen_y[v[i]];
            // A vertex 100 units past the fog distance gets 100 added; draw_face limits the sum to
            // 255 later.
            s->vertex_shade[count] = base[i] + (z > s->fog_z_distance ? z - s->fog_z_distance : 0);
            count++;
            continue;
        }
        const int prev = i == 0 ? n - 1 : i - 1;
        const int next = i == n - 1 ? 0 : i + 1;
        // Taking the previous neighbour first keeps the points in order round the outline. One
        // vertex can become two points, hence outline arrays of twice the largest face.
        if (s->face_view_z[prev] >= near) crossing(i, prev);
        if (s->face_view_z[next] >= near) crossing(i, next);
    }
    return count;
}

// Fills the span table from the outline; false when no row is left.
bool scan_convert(scene* s, int count) {
    if (count < 2 || s->scanlines == nullptr) return false;
    const int top = s->base_y - s->clip_y, bottom = s->base_y + s->clip_y;
    int first = INT32_MAX, last = INT32_MIN;
    for (int i = 0; i < count; i++) {
        // Rows become absolute in place while columns stay relative to base_x, so an outline can
        // be converted only once.
        s->plane_y[i] += s->base_y;
        first = std::min(first, s->plane_y[i]);
        last = std::max(last, s->plane_y[i]);
    }
    if (first < top) first = top;
    if (last >= bottom) last = bottom - 1;
    s->scan_first_row = first;
    // Row last is scanned but neither filled nor picked: an outline from row 10 to 20 draws rows
    // 10 to 19.
    s->scan_end_row = last;
    if (last <= first) return false;
    for (int row = first; row <= last; row++) {
        // The reversed ends let the first edge set both sides, and a row without an edge keeps its
        // start past its end, which the gradient fill and the mouse test skip.
        s->scanlines[row] = {SCANLINE_EMPTY, -SCANLINE_EMPTY, 0, 0};
    }
    for (int i = 0; i < count; i++) {
        const int k = i + 1 == count ? 0 : i + 1;
        int u = i, l = k;
        // A level edge would divide by zero below; the edges that meet it supply its end columns.
        if (s->plane_y[u] == s->plane_y[l]) continue;
        if (s->plane_y[u] > s->plane_y[l]) std::swap(u, l);
        const int64_t yu = s->plane_y[u], yl = s->plane_y[l];
        int64_t x = static_cast<int64_t>(s->plane_x[u]) * 256;
        int64_t shade = static_cast<int64_t>(s->vertex_shade[u]) * 256;
        // Steps are in 1/256 a row: column 10 to 20 over 4 rows gives 2560 / 4 = 640, or 2.5
        // pixels.
        const int64_t dx = (static_cast<int64_t>(s->plane_x[l]) - s->plane_x[u]) * 256 / (yl - yu);
        const int64_t ds = (static_cast<int64_t>(s->vertex_shade[l]) - s->vertex_shade[u]) * 256 / (yl - yu);
        int64_t row = yu;
        // Jumps straight to row 0, since near clipping can put a point very far above the picture.
        if (row < 0) {
            x -= dx * row;
            shade -= ds * row;
            row = 0;
        }
        const int64_t end = std::min<int64_t>(yl, last);
        for (; row <= end; row++, x += dx, shade += ds) {
            if (row < first) continue;
            scene_scanline& line = s->scanlines[row];
            const auto xi = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
            if (xi < line.start_x) {
                line.start_x = xi;
                line.start_shade = static_cast<int32_t>(shade);
            }
            if (xi > line.end_x) {
                line.end_x = xi;
                line.end_shade = static_cast<int32_t>(shade);
            }
        }
    }
    return true;
}

// The ramp of a colour code, from the cache or rebuilt into a slot the
// engine generator chooses (clamped to the last slot, one draw a miss).
const uint32_t* colour_ramp(scene* s, int code) {
    // Codes passed here are negative, so the 0 of an empty slot does not match.
    for (int i = 0; i < SCENE_RAMP_COUNT; i++) {
        if (s->gradient_fills[i] == code) return s->gradient_ramps[i];
    }
    int k = static_cast<int>(static_cast<float>(utility_rand()) * 0.0015259255f);
    k = std::clamp(k, 0, SCENE_RAMP_COUNT - 1);
    s->gradient_fills[k] = code;
    // Code -1 gives 0, black; the value holds five bits each of red, green and blue.
    const int v = -1 - code;
    const uint32_t r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
    uint32_t* ramp = s->gradient_ramps[k];
    for (uint32_t i = 0; i < 256; i++) {
        const uint32_t sq = i * i;
        // Brightness falls with the square of the position: red 31 gives 246 at entry 0 and 61 at
        // entry 128.
        ramp[255 - i] = (((r5 * sq * 8) >> 16) << 16) | (((g5 * sq * 8) >> 16) << 8) |
                        ((b5 * sq * 8) >> 16);
    }
    return ramp;
}

// Flat-colour fill through the ramp, one colour per four pixels; the
// translucent form adds half the pixel to the right.
template <bool translucent>
void gradient_fill(scene* s, const uint32_t* ramp) {
    int row = s->scan_first_row;
    int step = 1;
    if (s->interlace) {
        // Interlaced drawing starts on an even row and fills every second one.
        row += row & 1;
        step = 2;
    }
    for (; row < s->scan_end_row; row += step) {
        const scene_scanline& line = s->scanlines[row];
        int xs = line.start_x >> 8, xe = line.end_x >> 8;
        if (xe - xs <= 0) continue;
        int shade = line.start_shade;
        // The step comes from the span before clipping; a cut left edge then skips ahead by the
        // pixels lost, so the shading does not slide at the border.
        const int d = (line.end_shade - shade) / (xe - xs);
        if (xs < -s->clip_x) {
            shade += (-s->clip_x - xs) * d;
            xs = -s->clip_x;
        }
        if (xe > s->clip_x) xe = s->clip_x;
        if (xe <= xs) continue;
        uint32_t* out = s->raster + row * s->width + s->base_x;
        const int d4 = 4 * d;
        for (int x = xs; x < xe;) {
            const uint32_t colour = ramp[(shade / 256) & 255];
            const int stop = std::min(xe, x + 4);
            for (; x < stop; x++) {
                if constexpr (translucent) {
                    // The pixel to the right is not yet written in this row, so what lies behind
                    // is blended, not this fill's own output. The mask drops bits shifted in from
                    // the neighbouring channel.
                    out[x] = colour + ((out[x + 1] >> 1) & 0x7F7F7F);
                } else {
                    out[x] = colour;
                }
            }
            shade += d4;
        }
    }
}

void draw_face(scene* s, scene_polygon* p) {
    game_model* m = p->owner_model;
    const int count = build_outline(s, m, p);
    const int fill = p->fill;
    int texture = -1;
    if (fill >= 0) texture = scene_texture_of(s, fill);
    for (int i = 0; i < count; i++) {
        int shade = std::clamp(s->vertex_shade[i], 0, 255);
        // Scaled after the limit, so 255 becomes 16320 for a 64 texture and 130560 for the other
        // size.
        if (texture >= 0) shade *= s->texture_dimension[texture] == TEXTURE_SIZE_64 ? 64 : 512;
        s->vertex_shade[i] = shade;
    }
    if (!scan_convert(s, count)) return;
    // Comes after the scan whose spans it reads and before the hidden test, so an undrawn face can
    // still be picked.
    scene_pick_face(s, m, p->face);
    if (fill == FACE_FILL_HIDDEN || s->raster == nullptr) return;
    if (fill < 0) {
        s->current_ramp = colour_ramp(s, fill);
        if (m->translucent) gradient_fill<true>(s, s->current_ramp);
        else gradient_fill<false>(s, s->current_ramp);
        return;
    }
    if (texture >= 0) scene_texture_fill(s, p, texture);
}

}  // namespace

// States the order that the key in sort_polygons produces, so the two must change together.
int scene_polygon_compare(const scene_polygon* a, const scene_polygon* b) {
    if (a->depth == b->depth) return 0;
    if (a->depth == 0) return -1;
    if (b->depth == 0) return 1;
    return b->depth - a->depth;
}

void scene_render(scene* s) {
    build_frustum_box(s);
    const int total = s->model_count;
    // The extra slot gets the billboard model projected with the rest; it is not counted, so the
    // gathering loop below leaves it out.
    s->models[total] = s->sprite_model;
    s->sprite_model->transform_state = MODEL_STATE_RESET;
    for (int i = 0; i <= total; i++) {
        if (s->models[i] == nullptr) continue;
        game_model_project(s->models[i], s->camera_x, s->camera_y, s->camera_z, s->camera_pitch,
                           s->camera_yaw, s->camera_roll, s->view_distance, s->clip_near);
    }
    s->polygon_count = 0;
    bool room = true;
    for (int i = 0; i < total && room; i++) {
        game_model* m = s->models[i];
        if (m == nullptr || !m->visible || m->face_count == 0 || m->view_x == nullptr) continue;
        room = gather_model(s, m);
    }
    // Gathered after the models, so at equal depth the stable sort puts a billboard after a face,
    // to be drawn over it.
    scene_add_sprite_polygons(s);
    // Leaving here keeps a requested mouse test pending for a later render.
    if (s->polygon_count == 0) return;

    sort_polygons(s);
    // Goes one past the last polygon on purpose: scene_repair_order skips visited entries before
    // it checks for the end, and this unvisited one stops it there.
    for (int i = 0; i <= s->polygon_count; i++) {
        scene_polygon* p = s->polygons[i];
        p->sort_index = i;
        p->visited = 0;
        p->repaired_with = -1;
    }
    scene_repair_order(s);

    // Pairs are picked as polygons are drawn, so the one drawn on top comes last in the lists.
    for (int i = 0; i < s->polygon_count; i++) {
        scene_polygon* p = s->polygons[i];
        if (p->owner_model == s->sprite_model) scene_draw_sprite_polygon(s, p->face);
        else draw_face(s, p);
    }
    s->mouse_picking_active = 0;
}
