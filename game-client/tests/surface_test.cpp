// The surface record and its solid drawing: clip rectangle, boxes and their
// interlace, lines, circles, gradients, darkening, the vertical blur and the
// login backdrop's edge treatment.
#include <gtest/gtest.h>

#include "golden.h"
#include "surface_fixture.h"

namespace {

constexpr uint32_t BG = 0x102030;
constexpr uint32_t INK = 0xFFFFFF;

TEST(Surface, NewSurfaceDrawsIntoTheHostFramebuffer)
{
    test_screen t(16, 8, 10);
    EXPECT_EQ(t.s.pixels, t.pixels.data());
    EXPECT_EQ(t.s.sprite_limit, 10);
    EXPECT_EQ(t.s.sprite_pixels.size(), 10u);
    EXPECT_EQ(t.s.bounds_max_x, 16);
    EXPECT_EQ(t.s.bounds_max_y, 8);
    EXPECT_EQ(glyph_offsets[(unsigned char)'A'], 0);
    EXPECT_EQ(glyph_offsets[(unsigned char)'@'], 9 * 83);
    EXPECT_EQ(glyph_offsets[(unsigned char)'~'], 9 * 85);
    EXPECT_EQ(glyph_offsets[(unsigned char)' '], 9 * 94);
    EXPECT_EQ(glyph_offsets[200], SURFACE_GLYPH_UNKNOWN);
    EXPECT_EQ(glyph_offsets[0], SURFACE_GLYPH_UNKNOWN);
    surface_present(&t.s);
    EXPECT_EQ(t.stub->presents, 1);
}

TEST(Surface, SetBoundsClampsToTheFramebuffer)
{
    test_screen t(20, 10);
    surface_set_bounds(&t.s, -5, -5, 30, 20);
    EXPECT_EQ(t.s.bounds_min_x, 0);
    EXPECT_EQ(t.s.bounds_min_y, 0);
    EXPECT_EQ(t.s.bounds_max_x, 20);
    EXPECT_EQ(t.s.bounds_max_y, 10);
    // a minimum above the maximum is kept and nothing clipped draws
    surface_set_bounds(&t.s, 12, 6, 4, 2);
    EXPECT_EQ(t.s.bounds_min_x, 12);
    EXPECT_EQ(t.s.bounds_max_x, 4);
    surface_draw_box(&t.s, 0, 0, 20, 10, INK);
    surface_draw_line_horizontal(&t.s, 0, 7, 20, INK);
    surface_set_pixel(&t.s, 13, 7, INK);
    EXPECT_EQ(t.count_not(0), 0);
    surface_reset_bounds(&t.s);
    EXPECT_EQ(t.s.bounds_max_x, 20);
    EXPECT_EQ(t.s.bounds_min_x, 0);
}

// Each row: a box and the pixels it must touch, counted.
TEST(Surface, BoxesClipAndInterlace)
{
    struct row {
        int x, y, w, h;
        bool interlace;
        int drawn;            // pixels changed
        int first_row;        // first changed row, -1 none
    } rows[] = {
        {2, 2, 0, 5, false, 0, -1},       // no width
        {2, 2, 5, -1, false, 0, -1},      // negative height
        {30, 2, 5, 5, false, 0, -1},      // wholly right of the clip
        {19, 0, 1, 1, false, 1, 0},       // the last column is reached
        {-3, -3, 5, 5, false, 4, 0},      // cut at the top left
        {0, 3, 4, 1, true, 0, -1},        // odd row of height 1 under interlace
        {0, 3, 4, 3, true, 4, 4},         // height 3 from an odd row: the even row y + 1
        {0, 2, 4, 4, true, 8, 2},         // rows 2 and 4
    };
    for (const row& r : rows) {
        test_screen t(20, 10);
        t.s.interlace = r.interlace;
        surface_draw_box(&t.s, r.x, r.y, r.w, r.h, INK);
        EXPECT_EQ(t.count_not(0), r.drawn) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        int first = -1;
        for (int y = 0; y < 10 && first < 0; y++)
            for (int x = 0; x < 20; x++)
                if (t.at(x, y))
                    first = y;
        EXPECT_EQ(first, r.first_row);
    }
}

TEST(Surface, AlphaAndTintBlendPerChannel)
{
    test_screen t(4, 4, 4, 0xFF204080);
    surface_draw_box_alpha(&t.s, 0, 0, 1, 1, 0x00FF00, 128);
    surface_draw_box_alpha(&t.s, 1, 0, 1, 1, 0x00FF00, 256);
    surface_draw_box_alpha(&t.s, 2, 0, 1, 1, 0x00FF00, 0);
    surface_draw_box_tint(&t.s, 3, 0, 1, 1, 0xFF0000);
    EXPECT_EQ(t.at(0, 0), 0x109F40u);   // the top byte of what was read is dropped
    EXPECT_EQ(t.at(1, 0), 0x00FF00u);
    EXPECT_EQ(t.at(2, 0), 0x204080u);
    EXPECT_EQ(t.at(3, 0), (uint32_t)((0x20 * 96 + 0xFF * 160) >> 8 << 16 | (0x40 * 96) >> 8 << 8 |
                                     (0x80 * 96) >> 8));
}

TEST(Surface, LinesAndEdgesReachTheClipMaxima)
{
    test_screen t(10, 10);
    surface_set_bounds(&t.s, 2, 2, 8, 8);
    surface_draw_line_horizontal(&t.s, 0, 7, 20, INK);   // row 7: columns 2..7
    surface_draw_line_horizontal(&t.s, 0, 8, 20, INK);   // row 8 lies outside
    surface_draw_line_vertical(&t.s, 1, 0, 10, INK);     // column 1 lies outside
    EXPECT_EQ(t.count_not(0), 6);
    EXPECT_EQ(t.at(7, 7), INK);
    EXPECT_EQ(t.at(1, 7), 0u);

    test_screen e(10, 10);
    surface_draw_box_edge(&e.s, 1, 1, 4, 3, INK);
    const char* want[] = {"..........", ".####.....", ".#..#.....", ".####....."};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(e.at(x, y) != 0, want[y][x] == '#') << x << "," << y;
}

TEST(Surface, CirclesAreCutAtTheFramebufferNotTheClip)
{
    test_screen t(12, 12, 4, 0x000000);
    surface_draw_circle(&t.s, 5, 5, 0, 0xFFFFFF, 256);
    EXPECT_EQ(t.count_not(0), 1);
    EXPECT_EQ(t.at(5, 5), 0xFFFFFFu);

    test_screen c(12, 12);
    surface_set_bounds(&c.s, 6, 6, 8, 8);
    surface_draw_circle(&c.s, 0, 0, 3, 0xFFFFFF, 256);
    // rows 0..3 of the quarter circle: half widths 3, 2 (sqrt 8), 2 (sqrt 5), 0
    EXPECT_EQ(c.count_not(0), 4 + 3 + 3 + 1);
    EXPECT_EQ(c.at(3, 0), 0xFFFFFFu);
    EXPECT_EQ(c.at(0, 3), 0xFFFFFFu);
    EXPECT_EQ(c.at(1, 3), 0u);

    test_screen i(12, 12);
    i.s.interlace = 1;
    surface_draw_circle(&i.s, 5, 5, 2, 0xFFFFFF, 256);
    for (int y = 1; y < 12; y += 2)
        for (int x = 0; x < 12; x++)
            EXPECT_EQ(i.at(x, y), 0u);
    EXPECT_EQ(i.at(5, 4), 0xFFFFFFu);
}

TEST(Surface, GradientRowsDependOnlyOnTheirDistance)
{
    test_screen t(4, 256);
    surface_draw_gradient(&t.s, 0, 0, 4, 256, 0x000000, 0xFFFFFF);
    for (int d : {0, 1, 128, 255}) {
        uint32_t g = (uint32_t)(d * 255 / 256);
        EXPECT_EQ(t.at(2, d), g << 16 | g << 8 | g) << d;
    }
    // clipped at the top: row 100 shows the colour of distance 100
    test_screen c(4, 256);
    surface_set_bounds(&c.s, 0, 100, 4, 256);
    surface_draw_gradient(&c.s, 0, 0, 4, 256, 0x000000, 0xFFFFFF);
    EXPECT_EQ(c.at(0, 99), 0u);
    EXPECT_EQ(c.at(0, 100), t.at(0, 100));
}

TEST(Surface, DarkeningTakesFifteenSixteenthsPerTerm)
{
    struct row {
        uint32_t in, out;
    } rows[] = {
        {0xFFFFFF, 0xECECEC},
        {0x000010, 0x00000F},
        {0xFF000000, 0x000000},   // the top byte is not read
        {0x010203, 0x000101},
    };
    for (const row& r : rows) {
        test_screen t(1, 1, 1, r.in);
        surface_fade_to_black(&t.s);
        EXPECT_EQ(t.at(0, 0), r.out) << std::hex << r.in;
        uint32_t word = r.in;
        surface_fade_buffer(&t.s, &word, 1);
        EXPECT_EQ(word, r.out | 0xFF000000u);
    }
}

TEST(Surface, VerticalBlurUsesRowsAlreadyBlurred)
{
    test_screen t(1, 5);
    t.pixels = {0, 0, 0x900000, 0, 0};
    surface_blur_vertical(&t.s, 1, 0, 0, 1, 5);
    // row 0: mean(0, 0); row 1: mean(0, 0, 0x90) = 0x30; row 2: mean(0x30, 0x90, 0) = 0x40;
    // row 3: mean(0x40, 0, 0) = 0x15; row 4: mean(0x15, 0) = 0x0A
    std::vector<uint32_t> want = {0, 0x300000, 0x400000, 0x150000, 0x0A0000};
    EXPECT_EQ(t.pixels, want);
}

// The backdrop treatment: a black band at the top with a soft ramp below it,
// a black band below row y and a softened picture above it; the rows of the
// second band may start above the framebuffer and are cut there.
TEST(Surface, FadeEdgesGolden)
{
    test_screen t(64, 48);
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++)
            t.pixels[(size_t)y * 64 + x] = (uint32_t)((x * 4) << 16 | (y * 5) << 8 | 0xC0);
    surface_fade_edges(&t.s, 30);
    for (int x = 0; x < 64; x++)
        EXPECT_EQ(t.at(x, 0), 0u);
    for (int y = 31; y <= 43; y++)
        EXPECT_EQ(t.at(10, y), 0u) << y;
    EXPECT_NE(t.at(10, 44), 0u);
    EXPECT_NE(t.at(10, 3), 0u);   // the later, smaller blurs reach into the black rows
    EXPECT_TRUE(golden_match("surface_fade_edges", t.fb()));

    test_screen near(16, 16, 4, 0x808080);
    surface_fade_edges(&near.s, 2);   // the second band starts above row 0
    EXPECT_EQ(near.at(0, 0), 0u);
}

TEST(Surface, FreeSpritesDropsTrueColourImages)
{
    test_screen t(4, 4, 3);
    put_sprite(&t.s, 1, 2, 2, {1, 2, 3, 4});
    t.s.sprite_colours[2] = {1};
    surface_free_sprites(&t.s);
    EXPECT_TRUE(t.s.sprite_pixels[1].empty());
    EXPECT_EQ(t.s.sprite_width[1], 0);
    EXPECT_EQ(t.s.sprite_colours[2].size(), 1u);
}

} // namespace
