// The 2D pictures of the interface and the item pictures, drawn by code.
#include "art.h"

#include <cmath>
#include <map>

#include "defs.h"
#include "fonts.h"

namespace {

constexpr uint32_t INK = 0x140C08;       // outline: dark, not grey, so no tint reaches it
constexpr double PI = 3.14159265358979;

// Reads base 16 up to the first character that is no hex digit and keeps the low 24 bits, so
// "1FF8040" gives 0xFF8040. Only an empty string takes the fallback; text that does not begin as a
// hex number gives 0.
uint32_t hex(const std::string& s, uint32_t fallback)
{
    return s.empty() ? fallback : uint32_t(std::strtoul(s.c_str(), nullptr, 16)) & 0xFFFFFF;
}

// A stick from (x0, y0) to (x1, y1) in wood colours.
void stick(image& im, double x0, double y0, double x1, double y1, double w, uint32_t c)
{
    draw_line(im, x0, y0, x1, y1, w, c);
    // The lit edge has to come after the body, which would cover it. It is a third of the stick's
    // width but at least 1, so a width of 2.5 still gets a line of 1 and not 0.83.
    draw_line(im, x0 - 0.6, y0 - 0.6, x1 - 0.6, y1 - 0.6, std::max(1.0, w / 3), shade(c, 1.3));
}

// Three ellipses painted back to front: a dark rim, a body of 0.8 the size and a small highlight,
// each moved further to the top left. For the shield's radius of 13 the body spans x 11.65 to
// 32.45 inside a rim from 11 to 37, which leaves a thin rim on the left and a thick shadow on the
// right.
void metal_ellipse(image& im, double cx, double cy, double rx, double ry, uint32_t c)
{
    draw_ellipse(im, cx, cy, rx, ry, shade(c, 0.75));
    draw_ellipse(im, cx - rx * 0.15, cy - ry * 0.15, rx * 0.8, ry * 0.8, c);
    draw_ellipse(im, cx - rx * 0.35, cy - ry * 0.35, rx * 0.3, ry * 0.3, shade(c, 1.35));
}

} // namespace

// An item picture of 48 x 32 by its art kind.
image item_picture(const std::string& kind, uint32_t c, uint32_t seed)
{
    image im = image_new(48, 32);
    // Only coins and ore draw numbers from rng; the other kinds look the same whatever the seed.
    art_rng rng(seed);
    const uint32_t wood = 0x8A5A2C, dark_wood = 0x5E3A1A;
    // Within a kind, later shapes cover earlier ones, so the order of the calls is part of the
    // picture. Polygon lists are x, y pairs. Staff, battlestaff, cape, bow, coins, tinderbox,
    // bones, logs, bread, cabbage and feather never read c, so an item's colour has no effect on
    // them here.
    if (kind == "axe") {
        stick(im, 12, 28, 34, 6, 3, wood);
        draw_poly(im, {28, 4, 40, 2, 42, 14, 32, 12}, c);
        draw_line(im, 40, 3, 42, 13, 1, shade(c, 1.4));
    } else if (kind == "pickaxe") {
        stick(im, 12, 29, 30, 7, 3, wood);
        draw_line(im, 16, 6, 28, 4, 3, c);
        draw_line(im, 28, 4, 42, 10, 3, c);
        draw_line(im, 16, 5, 28, 3, 1, shade(c, 1.4));
    } else if (kind == "hammer") {
        stick(im, 14, 28, 30, 10, 3, wood);
        draw_poly(im, {24, 4, 36, 14, 32, 18, 20, 8}, c);
        draw_line(im, 24, 5, 35, 14, 1, shade(c, 1.4));
    } else if (kind == "sword") {
        draw_poly(im, {16, 22, 36, 3, 40, 4, 20, 25}, c);
        draw_line(im, 18, 22, 37, 4, 1, shade(c, 1.5));
        draw_line(im, 12, 19, 21, 28, 3, 0x604020);
        draw_line(im, 9, 29, 16, 23, 3, dark_wood);
        draw_ellipse(im, 8, 30, 2, 2, 0xC0A040);
    } else if (kind == "shield") {
        metal_ellipse(im, 24, 16, 13, 13, c);
        draw_ellipse(im, 24, 16, 10, 10, shade(c, 0.85));
        // Five upright grooves at x = 16, 20, 24, 28 and 32. The boss is drawn afterwards so that
        // it covers the middle of the groove at 24.
        for (int k = -8; k <= 8; k += 4) {
            draw_line(im, 24 + k, 7, 24 + k, 25, 1, shade(c, 0.7));
        }
        metal_ellipse(im, 24, 16, 3.5, 3.5, 0xA0A0A8);
    } else if (kind == "staff" || kind == "battlestaff") {
        double w = kind == "staff" ? 2.5 : 3.5;
        stick(im, 8, 30, 36, 6, w, kind == "staff" ? wood : 0x6A4A30);
        // the orb takes the item's mask colour: drawn in greys
        draw_ellipse(im, 38, 5, kind == "staff" ? 3 : 4.5, kind == "staff" ? 3 : 4.5, grey(150));
        draw_ellipse(im, 37, 4, 1.8, 1.8, grey(230));
    } else if (kind == "hat") {
        draw_poly(im, {24, 1, 34, 24, 14, 24}, c);
        draw_poly(im, {24, 1, 27, 8, 22, 24, 14, 24}, shade(c, 1.25));
        draw_ellipse(im, 24, 25, 15, 3.5, shade(c, 0.8));
        draw_ellipse(im, 26, 12, 1.5, 1.5, 0xF0E060);
        draw_ellipse(im, 21, 18, 1.2, 1.2, 0xF0E060);
    } else if (kind == "bow") {
        for (int k = 0; k <= 40; k++) {
            // The bow is a row of 41 overlapping dots along an arc that bulges to the right, from
            // -0.42 PI to +0.42 PI around (14, 16): k = 0 lies near (18, 1.5) and k = 20, where
            // the angle is 0, near (30, 16).
            double a = -PI * 0.42 + PI * 0.84 * k / 40;
            draw_ellipse(im, 14 + std::cos(a) * 16, 16 + std::sin(a) * 15, 1.4, 1.4, wood);
        }
        draw_line(im, 24, 2, 24, 30, 1, 0xE8E8D8);
    } else if (kind == "arrows") {
        for (int k = 0; k < 3; k++) {
            double y = 10 + k * 6;
            draw_line(im, 6, y + 6, 38, y - 4, 1.5, 0xB08850);
            draw_poly(im, {38, y - 7, 43, y - 6, 39, y - 2}, c);
            draw_line(im, 6, y + 6, 10, y + 1, 2, 0xE0E0E0);
        }
    } else if (kind == "coins") {
        for (int k = 0; k < 6; k++) {
            // k % 3 picks the column, k / 3 the row, and odd coins sit 2 higher. Without the
            // random shift in x, k = 4 lands at (24, 16) and k = 5 at (32, 14). The lower row is
            // drawn first, so the upper coins overlap it.
            double x = 16 + (k % 3) * 8 + rng.range(-1, 1), y = 22 - (k / 3) * 6 - (k % 2) * 2;
            draw_ellipse(im, x, y, 7, 4, 0x9A7010);
            draw_ellipse(im, x, y - 1, 6.5, 3.5, 0xE0B020);
            draw_ellipse(im, x - 1, y - 2, 3, 1.5, 0xFFE070);
        }
    } else if (kind == "tinderbox") {
        draw_rect(im, 12, 12, 36, 24, 0x7A5020);
        draw_rect(im, 12, 10, 36, 13, 0xA07030);
        draw_rect(im, 30, 15, 33, 20, 0xC0C0C0);
    } else if (kind == "jug") {
        draw_ellipse(im, 22, 19, 9, 10, c);
        draw_rect(im, 18, 4, 26, 10, c);
        draw_ellipse(im, 33, 17, 4, 6, INK);
        draw_ellipse(im, 33, 17, 2, 4, 0);
        draw_ellipse(im, 19, 15, 2.5, 5, shade(c, 1.3));
    } else if (kind == "pot") {
        draw_ellipse(im, 24, 19, 14, 9, c);
        draw_rect(im, 14, 8, 34, 12, shade(c, 0.85));
        draw_ellipse(im, 24, 8, 10, 2, shade(c, 0.5));
        draw_ellipse(im, 19, 17, 4, 4, shade(c, 1.3));
    } else if (kind == "bucket") {
        draw_poly(im, {12, 8, 36, 8, 32, 28, 16, 28}, c);
        draw_ellipse(im, 24, 8, 12, 2.5, shade(c, 0.6));
        draw_line(im, 14, 12, 34, 12, 1, shade(c, 0.7));
        draw_line(im, 15, 22, 33, 22, 1, shade(c, 0.7));
        for (int k = 0; k <= 20; k++) {
            // Angles from PI to 2 PI have a negative sine, and y grows downward, so the handle
            // arches above the rim: it leaves the rim at y = 8 and peaks at y = 1 for k = 10.
            double a = PI + PI * k / 20;
            image_set(im, int(24 + std::cos(a) * 12), int(8 + std::sin(a) * 7), 0x808890);
        }
    } else if (kind == "meat") {
        draw_ellipse(im, 22, 17, 13, 9, c);
        draw_ellipse(im, 20, 15, 8, 5, shade(c, 1.25));
        draw_line(im, 33, 20, 41, 24, 3, 0xE8E0C8);
        draw_ellipse(im, 42, 25, 2.5, 2.5, 0xF0E8D0);
    } else if (kind == "bones") {
        draw_line(im, 10, 24, 36, 8, 3, 0xE8E0C8);
        draw_ellipse(im, 9, 26, 3, 3, 0xF0E8D8);
        draw_ellipse(im, 37, 7, 3, 3, 0xF0E8D8);
        draw_line(im, 12, 8, 36, 24, 3, 0xD8D0B8);
        draw_ellipse(im, 11, 7, 3, 3, 0xE8E0C8);
        draw_ellipse(im, 37, 25, 3, 3, 0xE8E0C8);
    } else if (kind == "logs") {
        for (int k = 0; k < 3; k++) {
            double y = 12 + k * 6, x = 8 + (k % 2) * 4;
            draw_rect(im, int(x), int(y - 3), int(x + 28), int(y + 2), wood);
            draw_line(im, x, y - 2, x + 28, y - 2, 1, shade(wood, 1.3));
            draw_ellipse(im, x + 28, y, 3, 3, 0xC8A060);
            draw_ellipse(im, x + 28, y, 1.2, 1.2, 0x8A6030);
        }
    } else if (kind == "helmet") {
        draw_ellipse(im, 24, 18, 12, 12, c);
        // Overwrites the lower half of the round with 0 before the brow band down to 24 and the
        // nose strip down to 28 are painted. Drawn later, this rectangle would wipe both.
        draw_rect(im, 12, 18, 36, 28, 0);
        draw_rect(im, 12, 18, 36, 24, c);
        draw_rect(im, 22, 18, 26, 28, shade(c, 0.8));
        draw_ellipse(im, 20, 12, 4, 3, shade(c, 1.35));
    } else if (kind == "chainbody" || kind == "platebody") {
        draw_poly(im, {14, 4, 34, 4, 42, 12, 38, 16, 34, 12, 34, 29, 14, 29, 14, 12, 10, 16, 6, 12}, c);
        draw_ellipse(im, 24, 4, 5, 2.5, 0);
        for (int y = 8; y < 29; y += 3) {
            // Every second row starts one pixel further right, which staggers the dots: y = 8
            // gives 8 / 3 = 2 and starts at 15, y = 11 gives 3 and starts at 16. Both ranges stay
            // inside the torso and below the neck opening.
            for (int x = 15 + (y / 3) % 2; x < 34; x += 3) {
                image_set(im, x, y, kind == "chainbody" ? shade(c, 0.7) : shade(c, 1.2));
            }
        }
    } else if (kind == "platelegs") {
        draw_poly(im, {14, 3, 34, 3, 35, 29, 27, 29, 24, 12, 21, 29, 13, 29}, c);
        draw_line(im, 16, 5, 16, 27, 1, shade(c, 1.35));
        draw_line(im, 29, 5, 32, 27, 1, shade(c, 0.75));
    } else if (kind == "gloves") {
        for (int k = 0; k < 2; k++) {
            double x = 15 + k * 17;
            draw_ellipse(im, x, 18, 6, 8, c);
            draw_rect(im, int(x - 4), 22, int(x + 4), 29, shade(c, 0.85));
            draw_ellipse(im, x - 7, 16, 2, 3.5, c);
        }
    } else if (kind == "boots") {
        for (int k = 0; k < 2; k++) {
            int x = 10 + k * 16;
            draw_rect(im, x, 5, x + 8, 24, c);
            draw_ellipse(im, x + 9, 25, 8, 4, c);
            draw_rect(im, x, 26, x + 17, 28, shade(c, 0.6));
        }
    } else if (kind == "amulet") {
        for (int k = 0; k <= 30; k++) {
            // The positive sine lets the chain hang below (24, 4), with its lowest point at y = 20
            // for k = 15. The pendant is drawn later and covers that point.
            double a = PI * 0.1 + PI * 0.8 * k / 30;
            image_set(im, int(24 + std::cos(a) * 13), int(4 + std::sin(a) * 16), 0xD8D8E0);
        }
        metal_ellipse(im, 24, 23, 5, 5, c);
    } else if (kind == "cape") {
        draw_poly(im, {18, 3, 30, 3, 40, 29, 8, 29}, grey(170));
        draw_poly(im, {18, 3, 22, 3, 16, 29, 8, 29}, grey(210));
        draw_poly(im, {27, 3, 30, 3, 40, 29, 33, 29}, grey(120));
        draw_rect(im, 18, 3, 30, 5, grey(90));
    } else if (kind == "bread") {
        draw_ellipse(im, 24, 19, 16, 9, 0xB07830);
        draw_ellipse(im, 23, 17, 14, 7, 0xD8A050);
        for (int k = -1; k <= 1; k++) {
            draw_line(im, 24 + k * 8 - 3, 13, 24 + k * 8 + 3, 21, 1, 0x9A6020);
        }
    } else if (kind == "cabbage") {
        draw_ellipse(im, 24, 17, 12, 11, 0x3C8A2A);
        draw_ellipse(im, 24, 16, 9, 8, 0x68B848);
        draw_ellipse(im, 22, 13, 4, 3, 0x98D878);
        draw_line(im, 24, 7, 24, 25, 1, 0x2E6A20);
    } else if (kind == "ore") {
        draw_poly(im, {10, 20, 16, 9, 30, 6, 39, 13, 38, 25, 24, 29, 12, 27}, 0x6A6058);
        draw_poly(im, {16, 10, 30, 7, 34, 12, 20, 15}, 0x847A70);
        for (int k = 0; k < 7; k++) {
            draw_ellipse(im, rng.range(15, 35), rng.range(11, 25), 2, 1.6, c);
        }
    } else if (kind == "bar") {
        draw_poly(im, {8, 22, 14, 12, 40, 12, 36, 22}, shade(c, 1.2));
        draw_poly(im, {8, 22, 36, 22, 36, 26, 8, 26}, shade(c, 0.75));
        draw_poly(im, {36, 22, 40, 12, 40, 16, 36, 26}, shade(c, 0.6));
    } else if (kind == "feather") {
        draw_line(im, 10, 28, 38, 4, 1, 0x808080);
        for (int k = 2; k < 22; k++) {
            // The steps of 1.3 and 1.1 follow the slope of the quill, so the barbs grow out of it:
            // k = 20 starts at (36, 6), where the quill is at about y = 5.7.
            double x = 10 + k * 1.3, y = 28 - k * 1.1;
            draw_line(im, x, y, x - 5, y - 4 + k * 0.1, 1, 0xF0F0F0);
            draw_line(im, x, y, x + 4, y + 4, 1, 0xE0E0E8);
        }
    } else if (kind == "rune") {
        draw_ellipse(im, 24, 17, 11, 10, 0x8A8480);
        draw_ellipse(im, 23, 15, 9, 8, 0xA8A29C);
        draw_ellipse(im, 24, 17, 5, 5, c);
        draw_ellipse(im, 24, 17, 2.5, 2.5, shade(c, 1.4));
    } else {
        draw_rect(im, 16, 8, 32, 24, c);         // a plain block for an unknown kind
    }
    // Must stay last: the outline goes round the finished shape, and the branch for unknown kinds
    // gets one too.
    draw_outline(im, INK);
    return im;
}

namespace {

// A stone-grey panel of the interface with a light top-left and dark
// bottom-right edge.
void panel_box(image& im, int x0, int y0, int x1, int y1, uint32_t c)
{
    // x1 and y1 are the last column and row of the panel, not its size, so callers pass 31 for a
    // picture 32 wide. The fill comes first, and the dark edges come after the light ones, so they
    // win the two corners they share.
    draw_rect(im, x0, y0, x1, y1, c);
    draw_line(im, x0, y0, x1, y0, 1, shade(c, 1.4));
    draw_line(im, x0, y0, x0, y1, 1, shade(c, 1.4));
    draw_line(im, x0, y1, x1, y1, 1, shade(c, 0.55));
    draw_line(im, x1, y0, x1, y1, 1, shade(c, 0.55));
}

// The icon of tab t (1 inventory .. 6 options) in a 32 x 32 picture.
image tab_icon(int t, bool lit)
{
    image im = image_new(32, 32);
    uint32_t base = lit ? 0x8898B8 : 0x4C5878;
    panel_box(im, 0, 0, 31, 31, base);
    // The lit state changes only the background, which the cog also shows through its hub. Any
    // number outside 1 to 5 gets the cog.
    switch (t) {
    case 1:                              // a bag
        draw_ellipse(im, 16, 19, 9, 9, 0x9A6A34);
        draw_rect(im, 12, 6, 20, 11, 0x7A4E22);
        draw_line(im, 11, 10, 21, 10, 2, 0xD0B060);
        draw_ellipse(im, 13, 17, 3, 4, 0xBA8A50);
        break;
    case 2:                              // a globe
        draw_ellipse(im, 16, 16, 11, 11, 0x2A60C0);
        draw_ellipse(im, 12, 13, 5, 4, 0x40A040);
        draw_ellipse(im, 20, 20, 4, 5, 0x40A040);
        draw_line(im, 5, 16, 27, 16, 1, 0x90B0E8);
        break;
    case 3:                              // bars of a chart
        draw_rect(im, 6, 18, 10, 26, 0xE0C040);
        draw_rect(im, 13, 10, 17, 26, 0x50C050);
        draw_rect(im, 20, 14, 24, 26, 0xD05040);
        draw_line(im, 5, 27, 26, 27, 1, 0x202020);
        break;
    case 4:                              // a book with a star
        draw_rect(im, 7, 6, 25, 26, 0x7030A0);
        draw_rect(im, 9, 8, 25, 24, 0x9050C8);
        draw_poly(im, {17, 10, 19, 15, 24, 15, 20, 18, 22, 23, 17, 20, 12, 23, 14, 18, 10, 15, 15, 15}, 0xF8E060);
        break;
    case 5:                              // a smiling face
        draw_ellipse(im, 16, 16, 10, 10, 0xF0C040);
        draw_ellipse(im, 12, 13, 1.5, 2, 0x302010);
        draw_ellipse(im, 20, 13, 1.5, 2, 0x302010);
        for (int k = 0; k <= 10; k++) {
            // From 0.15 PI to 0.85 PI the sine is positive, which on a y axis pointing down is
            // below the centre, so the mouth curves up at its ends.
            double a = PI * 0.15 + PI * 0.7 * k / 10;
            image_set(im, int(16 + std::cos(a) * 6), int(16 + std::sin(a) * 5), 0x302010);
        }
        break;
    default:                             // a cog
        // Eight spokes, 45 degrees apart and 11 long. The disc of radius 8 drawn over them leaves
        // only the outer 3 pixels as teeth.
        for (int k = 0; k < 8; k++) {
            double a = k * PI / 4;
            draw_line(im, 16, 16, 16 + std::cos(a) * 11, 16 + std::sin(a) * 11, 4, 0xA0A0A8);
        }
        draw_ellipse(im, 16, 16, 8, 8, 0xC0C0C8);
        draw_ellipse(im, 16, 16, 3, 3, base);
        break;
    }
    return im;
}

// Works in passes that depend on their order: shadow, coloured letters, quantising, then a dark
// edge round the letters. It needs the fonts, which build_media loads before it asks for the
// families.
image title_picture()
{
    // the game's name in large letters: gold with a dark edge and a shadow
    image im = image_new(483, 146);
    image text = font_big_text("Duskhaven", 48, 6);
    int x0 = (im.w - text.w) / 2, y0 = (im.h - text.h) / 2 + 6;
    // The whole shadow gets its own pass before any letter pixel. In a shared loop the shadow of a
    // pixel, 5 to the right and 5 down, would land on letter pixels already coloured.
    for (int y = 0; y < text.h; y++) {
        for (int x = 0; x < text.w; x++) {
            if (image_get(text, x, y) & OPAQUE) {
                image_set(im, x0 + x + 5, y0 + y + 5, 0x180C04);
            }
        }
    }
    for (int y = 0; y < text.h; y++) {
        // t runs from 0 on the first row to 1 on the last; the max keeps a text one row high from
        // dividing by zero. The two blends meet in 0xF0B030 at t = 0.5, so there is no visible
        // seam, and t = 0.25 is halfway through the upper one.
        double t = double(y) / std::max(1, text.h - 1);
        uint32_t c = t < 0.5 ? mix(0xFFF4B0, 0xF0B030, t * 2) : mix(0xF0B030, 0x9A5A10, (t - 0.5) * 2);
        for (int x = 0; x < text.w; x++) {
            if (image_get(text, x, y) & OPAQUE) {
                image_set(im, x0 + x, y0 + y, c);
            }
        }
    }
    draw_quantise(im, 8);
    // The edge is written to a copy while the tests go on reading im. Written in place, each new
    // edge pixel would count as a letter pixel further on and the edge would keep growing.
    image edged = im;
    for (int y = 0; y < im.h; y++) {
        for (int x = 0; x < im.w; x++) {
            uint32_t p = image_get(im, x, y);
            if ((p & OPAQUE) && (p & 0xFFFFFF) != 0x180C04) {
                // Looks at the 5 x 5 square around a letter pixel, so the edge is 2 pixels thick
                // and covers the diagonals too.
                for (int dy = -2; dy <= 2; dy++) {
                    for (int dx = -2; dx <= 2; dx++) {
                        uint32_t q = image_get(im, x + dx, y + dy);
                        if (!(q & OPAQUE) || (q & 0xFFFFFF) == 0x180C04) {
                            image_set(edged, x + dx, y + dy, 0x3A1C06);
                        }
                    }
                }
            }
        }
    }
    return edged;
}

// Adds a family of frames made by f(k) for k = 0..n-1.
template <typename F>
sprite_family family(const std::string& name, int w, int h, int n, int cols, int rows, const source_ref& at,
                     F f)
{
    sprite_family fam;
    fam.name = name;
    fam.cell_w = w;
    fam.cell_h = h;
    fam.sheet_columns = cols;
    fam.sheet_rows = rows;
    fam.at = at;
    // f runs once for each frame, in order, before this function returns. Neither the size of its
    // pictures against w and h nor n against cols * rows is checked here: a new family must get
    // them right itself, and projectile, which can have more frames than its 3 x 1 sheet, is
    // marked with sheet_cut.
    for (int k = 0; k < n; k++) {
        fam.frames.push_back(f(k));
    }
    return fam;
}

} // namespace

// A smaller relative of title_picture, with one blend from top to bottom and no shadow. It too
// needs loaded fonts.
image logo_image()
{
    image im = image_new(280, 60);
    image text = font_big_text("Duskhaven", 28, 3);
    int x0 = (im.w - text.w) / 2, y0 = (im.h - text.h) / 2;
    for (int y = 0; y < text.h; y++) {
        uint32_t c = mix(0xF8E8A0, 0xC07818, double(y) / std::max(1, text.h - 1));
        for (int x = 0; x < text.w; x++) {
            if (image_get(text, x, y) & OPAQUE) {
                image_set(im, x0 + x, y0 + y, c);
            }
        }
    }
    draw_quantise(im, 8);
    // Comes after the quantising, so the outline keeps its exact colour.
    draw_outline(im, 0x402008);
    return im;
}

// The media and interface pictures, in the order and with the frame counts
// the client loads them; items and projectiles follow.
std::vector<sprite_family> media_families(const world_definitions& d)
{
    source_ref at{"tools/client-content/art.cpp", 0};
    std::vector<sprite_family> out;
    out.push_back(family("inv1", 197, 32, 1, 1, 1, at, [](int) {
        image im = image_new(197, 32);
        for (int t = 1; t <= 6; t++) {
            // Tabs run from right to left with a gap of one pixel: tab 1 is at x = 165 and ends at
            // the picture's width of 197, tab 6 is at 0.
            draw_image(im, tab_icon(t, false), 198 - 33 * t, 0);
        }
        return im;
    }));
    out.push_back(family("inv2", 245, 32, 6, 1, 6, at, [](int k) {
        image im = image_new(245, 32);
        for (int t = 1; t <= 6; t++) {
            // Frame k shows tab k + 1 lit. The offset of 48 leaves the left of the wider picture
            // empty, so tab 6 starts at x = 48 and tab 1 at 213, ending at 245.
            draw_image(im, tab_icon(t, t == k + 1), 48 + 198 - 33 * t, 0);
        }
        return im;
    }));
    out.push_back(family("bubble", 39, 27, 1, 1, 1, at, [](int) {
        image im = image_new(39, 27);
        draw_ellipse(im, 19.5, 11, 18.5, 10.5, 0xF8F8F0);
        draw_poly(im, {14, 18, 24, 18, 19, 26}, 0xF8F8F0);
        draw_outline(im, 0x303030);
        return im;
    }));
    out.push_back(family("duskhaven", 483, 146, 1, 1, 1, at, [](int) { return title_picture(); }));
    out.push_back(family("splat", 24, 24, 3, 3, 1, at, [](int k) {
        image im = image_new(24, 24);
        if (k < 2) {
            uint32_t c = k == 0 ? 0xD01010 : 0x1050D0;
            std::vector<double> star;
            for (int p = 0; p < 16; p++) {
                // Sixteen points with alternating radii of 11.5 and 6.5 make a star of eight
                // spikes, red for frame 0 and blue for frame 1.
                double a = p * PI / 8, r = p % 2 == 0 ? 11.5 : 6.5;
                star.push_back(12 + std::cos(a) * r);
                star.push_back(12 + std::sin(a) * r);
            }
            draw_poly(im, star, c);
            draw_ellipse(im, 12, 12, 6, 6, shade(c, 1.2));
            draw_outline(im, 0x200000);
        } else {                         // the skull of a player who attacked another
            draw_ellipse(im, 12, 10, 8, 8, 0xF0F0E8);
            draw_rect(im, 8, 14, 16, 20, 0xF0F0E8);
            draw_ellipse(im, 9, 10, 2.2, 2.5, 0x100808);
            draw_ellipse(im, 15, 10, 2.2, 2.5, 0x100808);
            draw_line(im, 10, 18, 10, 20, 1, 0x100808);
            draw_line(im, 14, 18, 14, 20, 1, 0x100808);
            draw_outline(im, 0x302820);
        }
        return im;
    }));
    out.push_back(family("icon", 16, 16, 8, 4, 2, at, [](int k) {
        image im = image_new(16, 16);
        uint32_t c = k < 4 ? 0xFFE020 : 0xF02010;
        // Each colour has four frames of a shrinking cross, with r = 7, 5.5, 4 and 2.5: yellow in
        // frames 0 to 3, red in 4 to 7.
        double r = 7 - (k % 4) * 1.5;
        draw_line(im, 8 - r, 8 - r, 8 + r, 8 + r, 2.5, c);
        draw_line(im, 8 - r, 8 + r, 8 + r, 8 - r, 2.5, c);
        draw_outline(im, 0x201008);
        return im;
    }));
    out.push_back(family("hbar", 512, 12, 1, 1, 1, at, [](int) {
        image im = image_new(512, 12);
        panel_box(im, 0, 0, 511, 11, 0x3A4258);
        return im;
    }));
    out.push_back(family("hbar2", 512, 16, 1, 1, 1, at, [](int) {
        image im = image_new(512, 16);
        panel_box(im, 0, 0, 511, 15, 0x3A4258);
        // Four dividers at x = 102, 204, 306 and 408 split the bar into five parts. The light line
        // beside each dark one makes it look engraved.
        for (int k = 1; k < 5; k++) {
            draw_line(im, k * 102, 2, k * 102, 13, 1, 0x1C2030);
            draw_line(im, k * 102 + 1, 2, k * 102 + 1, 13, 1, 0x5A6480);
        }
        return im;
    }));
    out.push_back(family("compass", 35, 35, 1, 1, 1, at, [](int) {
        image im = image_new(35, 35);
        draw_ellipse(im, 17.5, 17.5, 17, 17, 0x6A5030);
        draw_ellipse(im, 17.5, 17.5, 15, 15, 0xD8C8A0);
        draw_poly(im, {17.5, 3, 21, 17.5, 14, 17.5}, 0xC02020);
        draw_poly(im, {17.5, 32, 21, 17.5, 14, 17.5}, 0x303030);
        draw_ellipse(im, 17.5, 17.5, 2, 2, 0x806040);
        return im;
    }));
    out.push_back(family("buttons", 20, 20, 2, 1, 2, at, [](int k) {
        image im = image_new(20, 20);
        draw_ellipse(im, 10, 10, 9.5, 9.5, 0x4C5878);
        draw_ellipse(im, 9, 9, 7, 7, 0x6878A0);
        draw_line(im, 5, 10, 15, 10, 2.5, 0xF0F0F0);
        // Frame 0 gets the upright stroke and reads as a plus, frame 1 stays a minus.
        if (k == 0) {
            draw_line(im, 10, 5, 10, 15, 2.5, 0xF0F0F0);
        }
        draw_outline(im, 0x101018);
        return im;
    }));
    out.push_back(family("scrollbar", 12, 12, 2, 2, 1, at, [](int k) {
        image im = image_new(12, 12);
        panel_box(im, 0, 0, 11, 11, 0x6A7EA8);
        if (k == 0) {
            draw_poly(im, {6, 2.5, 10, 8.5, 2, 8.5}, 0xF0F0F0);
        } else {
            draw_poly(im, {6, 9.5, 10, 3.5, 2, 3.5}, 0xF0F0F0);
        }
        return im;
    }));
    out.push_back(family("corners", 7, 7, 4, 4, 1, at, [](int k) {
        // a round corner of the boxes: the three edge colours on black
        image im = image_new(7, 7);
        const uint32_t edge[3] = {0x758EAB, 0x627A9E, 0x566488};
        for (int y = 0; y < 7; y++) {
            for (int x = 0; x < 7; x++) {
                // The frames are top left, top right, bottom left and bottom right. Mirroring x
                // for odd k and y for k >= 2 lets all four share the top left formula, so x = 6 in
                // frame 1 counts as cx = 0.
                int cx = k % 2 == 0 ? x : 6 - x, cy = k < 2 ? y : 6 - y;
                double r = std::hypot(6.5 - cx, 6.5 - cy);
                if (r > 6.8) {
                    continue;
                }
                // Rings are counted inward from radius 6.8. In frame 0, pixel (0, 6) has r = 6.52
                // and takes edge[0], (3, 6) has r = 3.54, ring 3, and takes the dark filling,
                // while (0, 0) with r = 9.19 was skipped above.
                int ring = int(6.8 - r);
                image_set(im, x, y, ring < 3 ? edge[ring] : 0x000001);
            }
        }
        return im;
    }));
    out.push_back(family("arrows", 15, 12, 2, 2, 1, at, [](int k) {
        image im = image_new(15, 12);
        if (k == 0) {
            draw_poly(im, {1, 6, 8, 0.5, 8, 3.5, 14, 3.5, 14, 8.5, 8, 8.5, 8, 11.5}, 0xE8E8E8);
        } else {
            draw_poly(im, {14, 6, 7, 0.5, 7, 3.5, 1, 3.5, 1, 8.5, 7, 8.5, 7, 11.5}, 0xE8E8E8);
        }
        draw_outline(im, 0x101018);
        return im;
    }));

    // projectiles: arrow, magic bolt, then stones
    int pictures = 3;
    // At least three pictures are made even without projectiles, and more when a definition uses a
    // higher sprite number, so each sprite number has a frame.
    for (const projectile_config& p : d.projectiles) {
        pictures = std::max(pictures, p.sprite + 1);
    }
    out.push_back(family("projectile", 32, 32, pictures, 3, 1, at, [](int k) {
        image im = image_new(32, 32);
        // Picture 0 is a pale blue ball, 1 an orange one, 2 a small grey one and 3 an arrow.
        // Higher numbers repeat these four, so picture 5 looks like picture 1.
        switch (k % 4) {
        case 0:
            draw_ellipse(im, 16, 16, 5, 5, 0x80D0FF);
            draw_ellipse(im, 15, 15, 2.5, 2.5, 0xF0FFFF);
            break;
        case 1:
            draw_ellipse(im, 16, 16, 7, 7, 0xFF6010);
            draw_ellipse(im, 16, 16, 4, 4, 0xFFD040);
            break;
        case 2:
            draw_ellipse(im, 16, 16, 4, 4, 0x808078);
            break;
        default:
            draw_line(im, 6, 26, 26, 6, 1.5, 0xB08850);
            draw_poly(im, {26, 3, 29, 3, 29, 6, 24, 8}, 0xC0C0C0);
            break;
        }
        return im;
    }));
    out.back().sheet_cut = true;         // the TGA form holds three

    // item pictures, 30 to a sheet
    int item_pictures = 0;
    // Sized by the highest sprite number, not by the number of items, because that number indexes
    // both vectors below.
    for (const item_config& i : d.items) {
        item_pictures = std::max(item_pictures, i.sprite + 1);
    }
    // Starts with blank pictures so that a number no item uses still fills its place and the later
    // ones do not move up.
    std::vector<image> pictures_by_number(size_t(item_pictures), image_new(48, 32));
    std::vector<bool> drawn(size_t(item_pictures), false);
    for (const item_config& i : d.items) {
        // Several items may share a sprite, and the first one with a picture line decides how it
        // looks. An item without a line leaves drawn unset, so the next item with that sprite
        // still gets its turn.
        if (drawn[i.sprite]) {
            continue;
        }
        const supplement_line* l = defs_find(d, "item", i.names[0]);
        if (l == nullptr) {
            content_fail({"world/client/definitions.txt", 0}, "item %s has no picture line", i.names[0]);
            // Carries on after the failure so that one run reports each item that lacks a line;
            // build_media stops afterwards.
            continue;
        }
        // A line without an art value yields "?", which matches no kind and gives the plain block.
        // The seed depends only on the sprite number, so adding or reordering other items does not
        // change this picture.
        pictures_by_number[i.sprite] =
            item_picture(defs_value(l, "art", "?"), hex(defs_value(l, "colour", ""), 0x908070), 1000u + i.sprite);
        drawn[i.sprite] = true;
    }
    // The last sheet takes what is left: 65 pictures make objects1 and objects2 with 30 frames
    // each and objects3 with 5. Without items there are no sheets.
    for (int sheet = 0; sheet * 30 < item_pictures; sheet++) {
        int n = std::min(30, item_pictures - sheet * 30);
        // The lambda may hold sheet by reference because family calls it at once and does not keep
        // it.
        sprite_family fam = family("objects" + std::to_string(sheet + 1), 48, 32, n, 10, sheet < 6 ? 3 : 1, at,
                                   [&](int k) { return pictures_by_number[size_t(sheet * 30 + k)]; });
        out.push_back(std::move(fam));
    }
    return out;
}

bool build_media(const build_context& c)
{
    if (!fonts_load(c.world_dir)) {
        return false;
    }
    std::vector<sprite_family> fams = media_families(*c.defs);
    // media_families returns its list even when items lacked picture lines, so this check is what
    // keeps those blank pictures from being packed.
    if (content_failed()) {
        return false;
    }
    archive_items packed, tga;
    pack_index index;
    bool ok = true;
    for (const sprite_family& f : fams) {
        preview_family(f);
        std::vector<uint8_t> bytes;
        // The call stands before && ok so that it runs even after an earlier family failed. The
        // other way round, the first failure would skip the remaining families and hide their
        // errors.
        ok = pack_family(f, &index, &bytes) && ok;
        archive_add(&packed, f.name + ".dat", std::move(bytes), f.at);
        std::vector<uint8_t> sheet;
        ok = tga_sheet(f, 9, &sheet) && ok;
        archive_add(&tga, f.name + ".tga", std::move(sheet), f.at);
    }
    if (!ok) {
        return false;
    }
    // Can be added only after the loop, because each pack_family call is given the index to work
    // on.
    archive_add(&packed, "index.dat", index.bytes, {"index.dat", 0});
    // The && means that the second archive is not attempted when the first cannot be written. If
    // only the second fails, the first is already written although the result is false.
    return archive_write(packed, c.out_dir + "/media33.tvk", true, false) &&
           archive_write(tga, c.out_dir + "/media27.tvk", true, false);
}
