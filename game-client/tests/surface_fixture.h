// Shared scaffolding of the surface and panel tests: a framebuffer on the
// stub host, sprites put straight into slots, and eight small synthetic fonts
// drawn from a 3 x 5 pixel alphabet (scaled and emboldened like the client's
// eight faces).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine_stub.h"
#include "surface.h"
#include "utility.h"

// 3 x 5 glyph shapes, one row of 3 bits a number (left pixel the high bit),
// in the fonts' glyph order; small letters use the capitals' shapes.
inline const std::array<uint16_t, 5>* test_glyph_shape(int g)
{
    static const std::array<uint16_t, 5> capitals[26] = {
        {{2, 5, 7, 5, 5}}, {{6, 5, 6, 5, 6}}, {{3, 4, 4, 4, 3}}, {{6, 5, 5, 5, 6}},
        {{7, 4, 6, 4, 7}}, {{7, 4, 6, 4, 4}}, {{3, 4, 5, 5, 3}}, {{5, 5, 7, 5, 5}},
        {{7, 2, 2, 2, 7}}, {{1, 1, 1, 5, 2}}, {{5, 5, 6, 5, 5}}, {{4, 4, 4, 4, 7}},
        {{5, 7, 7, 5, 5}}, {{6, 5, 5, 5, 5}}, {{2, 5, 5, 5, 2}}, {{6, 5, 6, 4, 4}},
        {{2, 5, 5, 6, 3}}, {{6, 5, 6, 5, 5}}, {{3, 4, 2, 1, 6}}, {{7, 2, 2, 2, 2}},
        {{5, 5, 5, 5, 7}}, {{5, 5, 5, 5, 2}}, {{5, 5, 7, 7, 5}}, {{5, 5, 2, 5, 5}},
        {{5, 5, 2, 2, 2}}, {{7, 1, 2, 4, 7}}};
    static const std::array<uint16_t, 5> digits[10] = {
        {{7, 5, 5, 5, 7}}, {{2, 6, 2, 2, 7}}, {{6, 1, 2, 4, 7}}, {{6, 1, 2, 1, 6}},
        {{5, 5, 7, 1, 1}}, {{7, 4, 6, 1, 6}}, {{3, 4, 7, 5, 7}}, {{7, 1, 2, 2, 2}},
        {{7, 5, 7, 5, 7}}, {{7, 5, 7, 1, 6}}};
    // ! " A $ % ^ & * ( ) - _ = + [ { ] } ; : ' @ # ~ , < . > / ? \ | space
    static const std::array<uint16_t, 5> marks[33] = {
        {{2, 2, 2, 0, 2}}, {{5, 5, 0, 0, 0}}, {{2, 5, 7, 5, 5}}, {{3, 6, 2, 3, 6}},
        {{5, 1, 2, 4, 5}}, {{2, 5, 0, 0, 0}}, {{2, 5, 2, 5, 3}}, {{0, 5, 2, 5, 0}},
        {{1, 2, 2, 2, 1}}, {{4, 2, 2, 2, 4}}, {{0, 0, 7, 0, 0}}, {{0, 0, 0, 0, 7}},
        {{0, 7, 0, 7, 0}}, {{0, 2, 7, 2, 0}}, {{3, 2, 2, 2, 3}}, {{3, 2, 6, 2, 3}},
        {{6, 2, 2, 2, 6}}, {{6, 2, 3, 2, 6}}, {{0, 2, 0, 2, 4}}, {{0, 2, 0, 2, 0}},
        {{2, 2, 0, 0, 0}}, {{7, 5, 7, 4, 7}}, {{5, 7, 5, 7, 5}}, {{0, 3, 6, 0, 0}},
        {{0, 0, 0, 2, 4}}, {{1, 2, 4, 2, 1}}, {{0, 0, 0, 0, 2}}, {{4, 2, 1, 2, 4}},
        {{1, 1, 2, 4, 4}}, {{6, 1, 2, 0, 2}}, {{4, 4, 2, 1, 1}}, {{2, 2, 2, 2, 2}},
        {{0, 0, 0, 0, 0}}};
    if (g < 26)
        return &capitals[g];
    if (g < 52)
        return &capitals[g - 26];
    if (g < 62)
        return &digits[g - 52];
    return &marks[g - 62];
}

// A font blob: every glyph 3k (+1 when bold) x 5k pixels standing on the
// baseline, advancing its width + k; record 0's byte 8 = line + 1.
inline std::vector<uint8_t> test_font(int k, bool bold, int line)
{
    int w = 3 * k + (bold ? 1 : 0), h = 5 * k;
    std::vector<uint8_t> blob((size_t)SURFACE_GLYPH_COUNT * SURFACE_GLYPH_RECORD, 0);
    for (int g = 0; g < SURFACE_GLYPH_COUNT; g++) {
        size_t ink = blob.size();
        uint8_t* r = blob.data() + (size_t)g * SURFACE_GLYPH_RECORD;
        r[0] = (uint8_t)(ink / 16384);
        r[1] = (uint8_t)(ink / 128 % 128);
        r[2] = (uint8_t)(ink % 128);
        r[3] = (uint8_t)w;
        r[4] = (uint8_t)h;
        r[5] = 0;
        r[6] = (uint8_t)h;
        r[7] = (uint8_t)(w + k);
        const std::array<uint16_t, 5>& shape = *test_glyph_shape(g);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                auto on = [&](int px) {
                    return px >= 0 && px < 3 * k && (shape[y / k] >> (2 - px / k) & 1);
                };
                blob.push_back(on(x) || (bold && on(x - 1)) ? 1 : 0);
            }
        }
    }
    blob[8] = (uint8_t)(line + 1);
    return blob;
}

// The eight faces of the client in slots 0 to 7: sizes and weights after
// their names (11 plain, 12 bold, 12 plain, 13 bold, 14 bold, 16, 20, 24 bold).
inline void load_test_fonts()
{
    static const int scale[8] = {1, 1, 2, 2, 2, 2, 3, 4};
    static const bool bold[8] = {false, true, false, true, true, true, true, true};
    static const int line[8] = {12, 14, 14, 15, 15, 19, 24, 29};
    static std::vector<uint8_t> blobs[8];
    for (int f = 0; f < 8; f++) {
        blobs[f] = test_font(scale[f], bold[f], line[f]);
        surface_set_font(blobs[f].data(), f, blobs[f].size());
    }
}

// A surface of w x h over its own pixels on a fresh stub host.
struct test_screen {
    std::vector<uint32_t> pixels;
    surface s;
    engine_stub* stub = nullptr;

    test_screen(int w, int h, int sprite_limit = 64, uint32_t fill = 0)
        : pixels((size_t)w * h, fill)
    {
        stub = &engine_stub_reset();
        stub->host.screen = {pixels.data(), w, h};
        init_sin_cos_tables();
        surface_global_init();
        surface_new(&s, w, h, sprite_limit, &stub->host);
    }
    test_screen(const test_screen&) = delete;
    test_screen& operator=(const test_screen&) = delete;

    uint32_t at(int x, int y) const { return pixels[(size_t)y * s.width + x]; }
    framebuffer fb() const { return {const_cast<uint32_t*>(pixels.data()), s.width, s.height}; }
    // pixels of the framebuffer that are not `background`
    int count_not(uint32_t background) const
    {
        int n = 0;
        for (uint32_t p : pixels)
            n += p != background;
        return n;
    }
};

// Puts a true-colour image into a slot; with a cell, the image sits at
// (tx, ty) inside it and the slot draws translated.
inline void put_sprite(surface* s, int slot, int w, int h, std::vector<uint32_t> image,
                       int full_w = 0, int full_h = 0, int tx = 0, int ty = 0)
{
    bool cell = full_w > 0;
    s->sprite_pixels[slot] = std::move(image);
    s->sprite_colours[slot] = {};
    s->sprite_palette[slot] = {};
    s->sprite_width[slot] = (int16_t)w;
    s->sprite_height[slot] = (int16_t)h;
    s->sprite_width_full[slot] = (int16_t)(cell ? full_w : w);
    s->sprite_height_full[slot] = (int16_t)(cell ? full_h : h);
    s->sprite_translate_x[slot] = (int16_t)tx;
    s->sprite_translate_y[slot] = (int16_t)ty;
    s->sprite_translate[slot] = cell ? 1 : 0;
}

// A w x h image where pixel (x, y) is 0x00XXYY01-like: each pixel tells where it came from.
inline std::vector<uint32_t> coordinate_image(int w, int h)
{
    std::vector<uint32_t> p((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            p[(size_t)y * w + x] = (uint32_t)((x + 1) << 16 | (y + 1) << 8 | 0x01);
    return p;
}
