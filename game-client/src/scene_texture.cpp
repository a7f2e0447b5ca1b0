// Face fills and the texture store: fill codes, textures of 64 x 64 or
// 128 x 128 texels kept as four darkened copies in small pools of buffers
// (least recently used evicted), scrolling, and the perspective fill.
#include <algorithm>
#include <cstdint>

#include "scene.h"
#include "scene_internal.h"

// Shares a fixed set of texel buffers among the defined textures and paints polygon scanlines from
// them in perspective. Defining a texture records pointers to its colour indexes and palette;
// asking for it stamps it with this clock and, if it holds no buffer, takes a free one or the one
// unused longest and rebuilds the texels from the source. The fill asks for its texture in the
// same way, so drawing one face can evict the texture of another. scene_allocate_textures has to
// run first, because it sizes the tables that the rest index. The clock is one global, shared by
// every scene.
int64_t texture_clock = 0;

namespace {

int side_of(int dimension) { return dimension == TEXTURE_SIZE_64 ? 64 : 128; }

// Marks the texture as the latest used. The clock advances before it is stored, so the first stamp
// after allocation is 1 and an unused texture's 0 ranks below it.
void stamp(scene* s, int number) {
    texture_clock++;
    s->texture_last_used[number] = texture_clock;
    if (texture_clock == TEXTURE_CLOCK_RESTART) {
        texture_clock = 0;
        s->texture_last_used[number] = 0;
    }
}

std::vector<std::vector<uint32_t>>& pool_of(scene* s, int dimension) {
    return dimension == TEXTURE_SIZE_64 ? s->texture_pool_64 : s->texture_pool_128;
}
std::vector<int32_t>& owners_of(scene* s, int dimension) {
    return dimension == TEXTURE_SIZE_64 ? s->texture_pool_64_owner : s->texture_pool_128_owner;
}

// Gives the texture a buffer of its size: a free slot first (its buffer
// created on first need), else the buffer of the resident texture of that
// size used longest ago (lowest number on equal stamps). False when the pool
// has nothing to give.
bool make_resident(scene* s, int number) {
    // The dimension picks the pool, so it must already be recorded when this runs.
    const int dimension = s->texture_dimension[number];
    auto& pool = pool_of(s, dimension);
    auto& owners = owners_of(s, dimension);
    // Four copies per buffer: 4 x 64 x 64 = 16384 texels for the small size, 65536 for the large.
    const size_t texels = 4 * static_cast<size_t>(side_of(dimension)) * side_of(dimension);
    int slot = -1;
    for (size_t i = 0; i < owners.size(); i++) {
        if (owners[i] < 0) {
            slot = static_cast<int>(i);
            break;
        }
    }
    // No owner is negative past this point, so each one can index texture_last_used directly.
    if (slot < 0) {
        int victim = -1;
        for (size_t i = 0; i < owners.size(); i++) {
            const int t = owners[i];
            if (t == number) continue;
            if (victim < 0 || s->texture_last_used[t] < s->texture_last_used[owners[victim]] ||
                (s->texture_last_used[t] == s->texture_last_used[owners[victim]] &&
                 t < owners[victim])) {
                victim = static_cast<int>(i);
            }
        }
        if (victim < 0) return false;
        // The evicted texture loses its pointer before the buffer changes hands; a null pointer is
        // what makes its next use fetch a buffer again.
        s->texture_pixels[owners[victim]] = nullptr;
        slot = victim;
    }
    // Buffers are sized once and then reused as they are, stale texels included, because
    // scene_prepare_texture overwrites all four copies.
    if (pool[slot].size() != texels) pool[slot].assign(texels, 0);
    owners[slot] = number;
    s->texture_pixels[number] = pool[slot].data();
    // Needs the pixel pointer set just above, as it returns early on null.
    scene_prepare_texture(s, number);
    return true;
}

// Rebuilds darkening copies 1 to 3 (7/8, 3/4, 5/8) from copy 0.
void build_dark_copies(uint32_t* pixels, int area) {
    for (int i = 0; i < area; i++) {
        const uint32_t t = pixels[i];
        pixels[area + i] = (t - (t >> 3)) & 0xF8F8FF;
        pixels[2 * area + i] = (t - (t >> 2)) & 0xF8F8FF;
        pixels[3 * area + i] = (t - (t >> 2) - (t >> 3)) & 0xF8F8FF;
    }
}

// Gives back the slot a texture holds in the pool of the given size.
void release_slot(scene* s, int number, int dimension) {
    for (auto& owner : owners_of(s, dimension)) {
        if (owner == number) owner = -1;
    }
    s->texture_pixels[number] = nullptr;
}

}  // namespace

// Packs five bits per channel and maps the result to -1 down to -32768, leaving 0 and above for
// texture numbers. For (255, 128, 0): 31 x 1024 + 16 x 32 = 32256, so the code is -32257.
int scene_rgb_to_fill(int r, int g, int b) {
    return -1 - (((r & 0xFF) >> 3) * 1024 + ((g & 0xFF) >> 3) * 32 + ((b & 0xFF) >> 3));
}

// Undoes the packing for negative codes: -32257 gives back 0xF88000, the low three bits of each
// channel being lost. Any other code is a texture number, answered with the first texel of its
// undarkened copy.
int scene_get_fill_colour(scene* s, int code) {
    if (code == FACE_FILL_NONE) return 0;
    if (code < 0) {
        const int v = -1 - code;
        return ((v << 9) & 0xF80000) | ((v << 6) & 0xF800) | ((v << 3) & 0xFF);
    }
    // Numbers past the end fall back to texture 0. The lookup counts as a use, so it stamps the
    // texture and may evict another.
    const uint32_t* pixels = scene_use_texture(s, code < s->texture_count ? code : 0);
    return pixels != nullptr ? static_cast<int>(pixels[0]) : 0;
}

// Drops every earlier definition. The pixel pointers are cleared together with the pools because
// they point into the pool buffers. Negative counts are taken as 0, and a pool of 0 never makes a
// texture resident.
void scene_allocate_textures(scene* s, int count, int pool_64_count, int pool_128_count) {
    count = std::max(0, count);
    s->texture_count = count;
    const auto n = static_cast<size_t>(count);
    s->texture_colours.assign(n, nullptr);
    s->texture_palettes.assign(n, nullptr);
    s->texture_dimension.assign(n, TEXTURE_SIZE_64);
    s->texture_last_used.assign(n, 0);
    s->texture_pixels.assign(n, nullptr);
    s->texture_transparent.assign(n, 0);
    s->texture_pool_64_count = std::max(0, pool_64_count);
    s->texture_pool_128_count = std::max(0, pool_128_count);
    s->texture_pool_64.assign(static_cast<size_t>(s->texture_pool_64_count), {});
    s->texture_pool_128.assign(static_cast<size_t>(s->texture_pool_128_count), {});
    s->texture_pool_64_owner.assign(static_cast<size_t>(s->texture_pool_64_count), -1);
    s->texture_pool_128_owner.assign(static_cast<size_t>(s->texture_pool_128_count), -1);
    texture_clock = 0;
}

// Records a texture and makes it resident. Redefining a resident texture of
// the same size rebuilds it in the buffer it holds; one that changes size
// gives its buffer back to the pool it came from.
void scene_define_texture(scene* s, int number, const uint8_t* colours, const uint32_t* palette,
                          int dimension) {
    if (number < 0 || number >= s->texture_count || colours == nullptr || palette == nullptr) return;
    const int size = dimension == TEXTURE_SIZE_128 ? TEXTURE_SIZE_128 : TEXTURE_SIZE_64;
    // Worked out before the fields below are overwritten, as it compares the new size with the one
    // the held buffer was made for.
    const bool keep = s->texture_pixels[number] != nullptr && s->texture_dimension[number] == size;
    if (s->texture_pixels[number] != nullptr && !keep) {
        release_slot(s, number, s->texture_dimension[number]);
    }
    // Only the pointers are kept, and they are read again whenever the texture returns after an
    // eviction, so both arrays must outlive the definition.
    s->texture_colours[number] = colours;
    s->texture_palettes[number] = palette;
    s->texture_dimension[number] = static_cast<uint8_t>(size);
    s->texture_last_used[number] = 0;
    // scene_prepare_texture only ever raises this flag, so it is cleared here for the new image.
    s->texture_transparent[number] = 0;
    stamp(s, number);
    if (keep) scene_prepare_texture(s, number);
    else make_resident(s, number);
}

// Null for a bad number, an undefined texture or an empty pool. The pointer holds only until
// another texture takes the buffer, so it should be fetched again for each use.
uint32_t* scene_use_texture(scene* s, int number) {
    if (number < 0 || number >= s->texture_count || s->texture_colours[number] == nullptr) {
        return nullptr;
    }
    stamp(s, number);
    if (s->texture_pixels[number] == nullptr && !make_resident(s, number)) return nullptr;
    return s->texture_pixels[number];
}

// Copy 0 from the palette with magenta as the transparent key (black kept
// distinct as 1), then the darker copies.
void scene_prepare_texture(scene* s, int number) {
    uint32_t* pixels = s->texture_pixels[number];
    if (pixels == nullptr) return;
    const int side = side_of(s->texture_dimension[number]);
    const int area = side * side;
    const uint8_t* colours = s->texture_colours[number];
    const uint32_t* palette = s->texture_palettes[number];
    for (int i = 0; i < area; i++) {
        // Masking comes before the key test, so near shades match too: 0xFF00FF becomes 0xF800FF
        // and is a hole.
        const uint32_t t = palette[colours[i]] & 0xF8F8FF;
        if (t == 0xF800FF) {
            pixels[i] = 0;
            s->texture_transparent[number] = 1;
        } else {
            pixels[i] = t == 0 ? 1 : t;
        }
    }
    build_dark_copies(pixels, area);
}

// Moves the image down one row, the bottom row wrapping to the top. Only a resident 64 texel
// texture scrolls, and no use is stamped.
void scene_scroll_texture(scene* s, int number) {
    if (number < 0 || number >= s->texture_count) return;
    uint32_t* pixels = s->texture_pixels[number];
    if (pixels == nullptr || s->texture_dimension[number] != TEXTURE_SIZE_64) return;
    constexpr int side = 64;
    for (int x = 0; x < side; x++) {
        const uint32_t bottom = pixels[(side - 1) * side + x];
        // Runs upwards so that each row is read before it is overwritten; the bottom row was saved
        // first for the same reason.
        for (int y = side - 1; y > 0; y--) pixels[y * side + x] = pixels[(y - 1) * side + x];
        pixels[x] = bottom;
    }
    build_dark_copies(pixels, side * side);
}

// Gives the texture a fill would draw with, or -1 when it is undefined, without stamping or
// loading it. The fill must be 0 or more, since only the upper end is checked.
int scene_texture_of(scene* s, int fill) {
    if (s->texture_count <= 0) return -1;
    const int number = fill < s->texture_count ? fill : 0;
    return s->texture_colours[number] != nullptr ? number : -1;
}

// ---- the perspective fill ----

namespace {

// 32-bit arithmetic that wraps like unsigned numbers (the plane terms of a
// large polygon overflow), the same on every build.
int32_t mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// Divides in 64 bits because the lowest 32-bit value over -1 does not fit in 32. The divisor must
// not be 0, which callers test.
int32_t quotient(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<int64_t>(a) / b);
}

// Constants per texture size. u and v count texels times side, so for 64 the column is (u & 0xFFF)
// >> 6, while v & 0xFC0 is already row x 64. With u = v = 1000 that is column 15 plus offset 960,
// texel 975.
struct texture_params {
    int side;
    int32_t m0, mr, m16;
    int32_t u_bound, u_mask, v_mask;
    int u_shift, copy_shift, dark_shift;
};
constexpr texture_params PARAMS_64 = {64, 2048, 4, 64, 4032, 0xFFF, 0xFC0, 6, 18, 20};
constexpr texture_params PARAMS_128 = {128, 4096, 8, 128, 16256, 0x3FFF, 0x3F80, 7, 21, 23};

}  // namespace

// Maps the texture by three vertices: vertex 0 is its origin, u grows towards vertex 1 and v
// towards the last vertex. The face's view coordinates and the scanlines must be filled in
// beforehand.
void scene_texture_fill(scene* s, const scene_polygon* p, int texture) {
    const uint32_t* texels = scene_use_texture(s, texture);
    if (texels == nullptr) return;
    const texture_params& tp =
        s->texture_dimension[texture] == TEXTURE_SIZE_64 ? PARAMS_64 : PARAMS_128;
    const int n = p->owner_model->face_vertex_count[p->face];
    const int32_t px = s->face_view_x[0], py = s->face_view_y[0], pz = s->face_view_z[0];
    const int32_t ax = px - s->face_view_x[1], ay = py - s->face_view_y[1],
                  az = pz - s->face_view_z[1];
    const int32_t bx = s->face_view_x[n - 1] - px, by = s->face_view_y[n - 1] - py,
                  bz = s->face_view_z[n - 1] - pz;
    // Cross products of the two edges and vertex 0. They make u's numerator, v's numerator and the
    // shared denominator linear in column and row, so stepping over the screen needs only
    // additions.
    const int32_t k1 = sub(mul(bx, py), mul(by, px));
    const int32_t k2 = sub(mul(by, pz), mul(bz, py));
    const int32_t k3 = sub(mul(bz, px), mul(bx, pz));
    const int32_t k4 = sub(mul(ax, py), mul(px, ay));
    const int32_t k5 = sub(mul(pz, ay), mul(py, az));
    const int32_t k6 = sub(mul(px, az), mul(ax, pz));
    const int32_t k7 = sub(mul(by, az), mul(bz, ay));
    const int32_t k8 = sub(mul(bz, ax), mul(az, bx)) >> 4;
    const int32_t k9 = k7 >> 4;

    const int32_t r0 = s->scan_first_row - s->base_y;
    // The constant terms carry 512 times the per-pixel weight (2048 against 64 / 16 = 4), which
    // builds in a view distance of 512 pixels.
    int32_t un = add(mul(k1, tp.m0), mul(mul(k3, tp.mr), r0));
    int32_t vn = add(mul(k4, tp.m0), mul(mul(k6, tp.mr), r0));
    int32_t dn = add(mul(sub(mul(ay, bx), mul(by, ax)), 32), mul(k8, r0));
    int32_t un_row = mul(k3, tp.mr), vn_row = mul(k6, tp.mr), dn_row = k8;
    int row = s->scan_first_row;
    int step = 1;
    if (s->interlace) {
        // Moves to an even row and advances the plane terms by one row, which must happen before
        // the steps are doubled.
        if (row & 1) {
            row++;
            un = add(un, un_row);
            vn = add(vn, vn_row);
            dn = add(dn, dn_row);
        }
        step = 2;
        un_row = mul(un_row, 2);
        vn_row = mul(vn_row, 2);
        dn_row = mul(dn_row, 2);
    }
    const int32_t un_pixel = mul(k2, tp.m16) >> 4, vn_pixel = mul(k5, tp.m16) >> 4;
    const int32_t un_run = mul(k2, tp.m16), vn_run = mul(k5, tp.m16);
    const int area = tp.side * tp.side;
    auto anchor_u = [&](int32_t num, int32_t den) {
        // u is held within the texture, at most 63 x 64 = 4032 for the small size; v is not
        // clamped and wraps through its mask.
        return std::clamp(mul(quotient(num, den), tp.side), 0, tp.u_bound);
    };
    // one loop per kind of texture: with holes a texel of 0 leaves the pixel
    auto fill = [&]<bool transparent>() {
        for (; row < s->scan_end_row;
             row += step, un = add(un, un_row), vn = add(vn, vn_row), dn = add(dn, dn_row)) {
            const scene_scanline& line = s->scanlines[row];
            int xs = line.start_x >> 8, xe = line.end_x >> 8;
            if (xe - xs <= 0) continue;
            int32_t shade = line.start_shade;
            // The shade slope uses the unclipped width; clipping on the left then advances the
            // shade by the pixels cut off.
            const int32_t d = (line.end_shade - shade) / (xe - xs);
            if (xs < -s->clip_x) {
                shade += (-s->clip_x - xs) * d;
                xs = -s->clip_x;
            }
            if (xe > s->clip_x) xe = s->clip_x;
            if (xe <= xs) continue;
            int32_t unx = add(un, mul(un_pixel, xs));
            int32_t vnx = add(vn, mul(vn_pixel, xs));
            int32_t dnx = add(dn, mul(k9, xs));
            int32_t u = 0, v = 0;
            // A zero denominator keeps the previous anchor, or 0 at the start of a span.
            if (dnx != 0) {
                u = anchor_u(unx, dnx);
                v = mul(quotient(vnx, dnx), tp.side);
            }
            uint32_t* out = s->raster + row * s->width + s->base_x + xs;
            int left = xe - xs;
            int in_group = 0;   // pixels drawn at the current shade
            uint32_t base = 0;
            int dark = 0;
            while (left > 0) {
                unx = add(unx, un_run);
                vnx = add(vnx, vn_run);
                dnx = add(dnx, k7);
                int32_t u_next = u, v_next = v;
                if (dnx != 0) {
                    u_next = anchor_u(unx, dnx);
                    v_next = mul(quotient(vnx, dnx), tp.side);
                }
                // Exact division happens once per 16 pixels, with straight steps between. From u =
                // 0 to 640 the step is 40, so pixel 8 reads column 320 >> 6 = 5. A short last run
                // keeps the same slope.
                const int32_t du = sub(u_next, u) >> 4, dv = sub(v_next, v) >> 4;
                const int run = std::min(left, 16);
                uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
                for (int k = 0; k < run; k++) {
                    if (in_group == 0) {
                        // Each step of the shade picks the next darker copy, and every fourth
                        // halves the colour once more. For 64, shade 5 << 18 gives copy 1 and one
                        // halving: 7/16 brightness. The clamp keeps the shift below 32.
                        base = static_cast<uint32_t>(((shade >> tp.copy_shift) & 3) * area);
                        dark = std::clamp(shade >> tp.dark_shift, 0, 31);
                    }
                    const uint32_t colour =
                        texels[base + (vv & tp.v_mask) + ((uu & tp.u_mask) >> tp.u_shift)] >> dark;
                    if (!transparent || colour != 0) out[k] = colour;
                    uu += static_cast<uint32_t>(du);
                    vv += static_cast<uint32_t>(dv);
                    if (++in_group == 4) {
                        in_group = 0;
                        shade += 4 * d;
                    }
                }
                out += run;
                left -= run;
                u = u_next;
                v = v_next;
            }
        }
    };
    // The flag is valid only once the texture has been prepared, which the lookup at the top
    // ensures.
    if (s->texture_transparent[texture] != 0) fill.template operator()<true>();
    else fill.template operator()<false>();
}
