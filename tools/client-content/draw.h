// Small drawing kit for the generated pixel art: filled shapes, lines, an
// outline pass, colour shading and one seeded generator, so every build draws
// the same pictures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "content.h"

struct art_rng {
    uint32_t s = 0x9E3779B9u;            // xorshift state; never 0
    explicit art_rng(uint32_t seed) : s(seed != 0 ? seed : 1u) {}
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }   // lo..hi
    double unit() { return (next() & 0xFFFFFF) / double(0x1000000); }              // [0, 1)
};

inline uint32_t rgb(int r, int g, int b)
{
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(r) << 16 | c(g) << 8 | c(b);
}
// Scales each channel by f (0.5 darker, 1.5 lighter).
inline uint32_t shade(uint32_t c, double f)
{
    return rgb(int(((c >> 16) & 255) * f), int(((c >> 8) & 255) * f), int((c & 255) * f));
}
// Mixes a toward b by t (0..1).
inline uint32_t mix(uint32_t a, uint32_t b, double t)
{
    auto ch = [&](int s) { return int(((a >> s) & 255) * (1 - t) + ((b >> s) & 255) * t + 0.5); };
    return rgb(ch(16), ch(8), ch(0));
}
// A grey of level v (tinted by the game's mask colours).
inline uint32_t grey(int v) { return rgb(v, v, v); }
// A skin tone the game tints with the character's skin colour: full red,
// green equal to blue.
inline uint32_t skin(int v) { return rgb(255, v, v); }

void draw_rect(image& im, int x0, int y0, int x1, int y1, uint32_t c);        // inclusive corners
void draw_ellipse(image& im, double cx, double cy, double rx, double ry, uint32_t c);
void draw_poly(image& im, const std::vector<double>& xy, uint32_t c);         // x0 y0 x1 y1 ...
void draw_line(image& im, double x0, double y0, double x1, double y1, double width, uint32_t c);
// Every transparent pixel beside a drawn one (4 neighbours) becomes c.
void draw_outline(image& im, uint32_t c);
// Lights the image from the top left: pixels near a transparent edge on the
// top-left side get lighter, on the bottom-right side darker.
void draw_bevel(image& im, double light, double dark);
// Copies src over dst at (x, y), mirrored when flip is set.
void draw_image(image& dst, const image& src, int x, int y, bool flip = false);
// Replaces every drawn pixel by f(colour).
template <typename F>
void draw_recolour(image& im, F f)
{
    for (uint32_t& p : im.px) {
        if (p & OPAQUE) {
            p = OPAQUE | (f(p & 0xFFFFFF) & 0xFFFFFF);
        }
    }
}
// Rounds every drawn colour to 5 bits a channel less its low bits, so a
// generated picture keeps within a pack's palette.
void draw_quantise(image& im, int step);
