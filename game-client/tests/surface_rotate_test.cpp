// The rotated blit: coverage and sampling at angle 0, quarter and half
// turns, scales, opaque and transparent slots, interlace, the counters and
// the edge buffers following the framebuffer's height.
#include <gtest/gtest.h>

#include "surface_fixture.h"

namespace {

struct rotate_screen : test_screen {
    rotate_screen(int w = 64, int h = 64) : test_screen(w, h, 8, 0xEEEEEE)
    {
        rotate_angle = rotate_match_count = rotate_mismatch_count = 0;
    }
    // the box of pixels that changed
    std::array<int, 4> changed() const
    {
        std::array<int, 4> b = {-1, -1, -1, -1};   // x0, x1, y0, y1
        for (int y = 0; y < s.height; y++)
            for (int x = 0; x < s.width; x++)
                if (at(x, y) != 0xEEEEEE) {
                    if (b[0] < 0 || x < b[0])
                        b[0] = x;
                    b[1] = std::max(b[1], x);
                    if (b[2] < 0)
                        b[2] = y;
                    b[3] = y;
                }
        return b;
    }
};

TEST(SurfaceRotate, AngleZeroCoversTheImageAndNeverSamplesItsLastColumn)
{
    rotate_screen t;
    put_sprite(&t.s, 0, 8, 6, coordinate_image(8, 6));
    surface_draw_sprite_rotate(&t.s, 20, 30, 0, 0, 128);
    EXPECT_EQ(t.changed(), (std::array<int, 4>{16, 23, 27, 32}));   // top left (cx - 4, cy - 3)
    // framebuffer column k takes source column (k x ((7 << 17) / 8)) >> 17
    for (int k = 0; k < 8; k++) {
        uint32_t src = (uint32_t)((k * ((7 << 17) / 8)) >> 17);
        EXPECT_EQ(t.at(16 + k, 27) >> 16, src + 1) << k;
    }
    EXPECT_EQ(t.at(16, 27) & 0xFF00, 0x0100u);   // row 0
}

TEST(SurfaceRotate, TurnsAndScales)
{
    // 16 x 8: the top half red, the bottom half blue. The tables' full-scale
    // entries are 32767, so a turned image may lose a row or column at an edge.
    std::vector<uint32_t> img(16 * 8, 0x0000FF);
    std::fill(img.begin(), img.begin() + 16 * 4, 0xFF0000);

    rotate_screen q;
    put_sprite(&q.s, 0, 16, 8, img);
    surface_draw_sprite_rotate(&q.s, 32, 32, 0, 64, 128);
    auto b = q.changed();
    EXPECT_NEAR(b[1] - b[0] + 1, 8, 1);   // a quarter turn: 8 wide, 16 high
    EXPECT_NEAR(b[3] - b[2] + 1, 16, 1);

    rotate_screen h;
    put_sprite(&h.s, 0, 16, 8, img);
    surface_draw_sprite_rotate(&h.s, 32, 32, 0, 128, 128);
    auto hb = h.changed();
    EXPECT_NEAR(hb[1] - hb[0] + 1, 16, 1);
    EXPECT_EQ(h.at(32, hb[2]), 0x0000FFu);   // upside down: blue on top
    EXPECT_EQ(h.at(32, hb[3]), 0xFF0000u);

    rotate_screen d;
    put_sprite(&d.s, 0, 8, 6, coordinate_image(8, 6));
    surface_draw_sprite_rotate(&d.s, 32, 32, 0, 0, 256);
    auto db = d.changed();
    EXPECT_EQ(db[1] - db[0] + 1, 16);
    EXPECT_EQ(db[3] - db[2] + 1, 12);

    rotate_screen hf;
    put_sprite(&hf.s, 0, 8, 6, coordinate_image(8, 6));
    surface_draw_sprite_rotate(&hf.s, 32, 32, 0, 0, 64);
    auto hfb = hf.changed();
    EXPECT_EQ(hfb[1] - hfb[0] + 1, 4);
    EXPECT_EQ(hfb[3] - hfb[2] + 1, 3);
}

TEST(SurfaceRotate, RightSideEndsUpAtTheTopAfterAQuarterTurn)
{
    // the right column of the image green, the rest red
    std::vector<uint32_t> img(8 * 8, 0xFF0000);
    for (int y = 0; y < 8; y++)
        img[(size_t)y * 8 + 6] = img[(size_t)y * 8 + 7] = 0x00FF00;
    rotate_screen t;
    put_sprite(&t.s, 0, 8, 8, img);
    surface_draw_sprite_rotate(&t.s, 32, 32, 0, 64, 128);
    auto b = t.changed();
    EXPECT_EQ(t.at(b[0] + 3, b[2]), 0x00FF00u);
    EXPECT_EQ(t.at(b[0] + 3, b[3]), 0xFF0000u);
}

TEST(SurfaceRotate, OpaqueUnlessTranslated)
{
    std::vector<uint32_t> img(16, 0);
    img[5] = 0x123456;
    rotate_screen o;
    put_sprite(&o.s, 0, 4, 4, img);
    surface_draw_sprite_rotate(&o.s, 10, 10, 0, 0, 128);
    EXPECT_EQ(o.at(8, 8), 0u);   // the 0 pixel overwrites
    rotate_screen t;
    put_sprite(&t.s, 0, 4, 4, img, 4, 4, 0, 0);
    surface_draw_sprite_rotate(&t.s, 10, 10, 0, 0, 128);
    EXPECT_EQ(t.at(8, 8), 0xEEEEEEu);
    EXPECT_EQ(t.count_not(0xEEEEEE), 1);

    rotate_screen i;
    i.s.interlace = 1;
    put_sprite(&i.s, 0, 8, 8, std::vector<uint32_t>(64, 1));
    surface_draw_sprite_rotate(&i.s, 20, 20, 0, 0, 128);
    for (int y = 1; y < 64; y += 2)
        for (int x = 0; x < 64; x++)
            EXPECT_EQ(i.at(x, y), 0xEEEEEEu);
    EXPECT_EQ(i.at(20, 20), 1u);

    // an empty slot, or one out of range, draws nothing
    rotate_screen e;
    surface_draw_sprite_rotate(&e.s, 10, 10, 3, 0, 128);
    surface_draw_sprite_rotate(&e.s, 10, 10, 99, 0, 128);
    EXPECT_EQ(e.count_not(0xEEEEEE), 0);
}

TEST(SurfaceRotate, ClippedToTheBounds)
{
    rotate_screen t;
    put_sprite(&t.s, 0, 20, 20, std::vector<uint32_t>(400, 5));
    surface_set_bounds(&t.s, 5, 5, 12, 12);
    surface_draw_sprite_rotate(&t.s, 8, 8, 0, 30, 128);
    EXPECT_EQ(t.changed(), (std::array<int, 4>{5, 11, 5, 11}));   // reaches both maxima - 1
    rotate_screen off;
    put_sprite(&off.s, 0, 20, 20, std::vector<uint32_t>(400, 5));
    surface_draw_sprite_rotate(&off.s, -100, -100, 0, 30, 128);
    surface_draw_sprite_rotate(&off.s, 300, 300, 0, 30, 300);
    EXPECT_EQ(off.count_not(0xEEEEEE), 0);
}

TEST(SurfaceRotate, Counters)
{
    rotate_screen t;
    put_sprite(&t.s, 0, 4, 4, std::vector<uint32_t>(16, 1));
    struct row {
        int angle, scale;
        int angle_after, match, mismatch;
    } rows[] = {
        {10, 128, 10, 0, 0},            // records its angle only
        {10 + 64, 192, 10, 1, 0},       // equal in the low 6 bits
        {11, 192, 10, 1, 1},
        {10, 100, 10, 1, 2},
        {20, 128, 20, 1, 2},
    };
    for (const row& r : rows) {
        surface_draw_sprite_rotate(&t.s, 30, 30, 0, r.angle, r.scale);
        EXPECT_EQ(rotate_angle, r.angle_after);
        EXPECT_EQ(rotate_match_count, r.match);
        EXPECT_EQ(rotate_mismatch_count, r.mismatch);
    }
}

TEST(SurfaceRotate, EdgeBuffersFollowTheHeight)
{
    rotate_screen t(64, 64);
    put_sprite(&t.s, 0, 4, 4, std::vector<uint32_t>(16, 1));
    EXPECT_EQ(t.s.edge_rows, 0);
    surface_draw_sprite_rotate(&t.s, 30, 30, 0, 0, 128);
    EXPECT_EQ(t.s.edge_rows, 65);
    // the client resizes: a smaller framebuffer
    t.s.height = 40;
    surface_reset_bounds(&t.s);
    surface_draw_sprite_rotate(&t.s, 30, 38, 0, 40, 400);
    EXPECT_EQ(t.s.edge_rows, 41);
    EXPECT_EQ(t.s.edge_x_left.size(), 41u);
    EXPECT_EQ(t.s.edge_v_right.size(), 41u);
    for (int x = 0; x < 64; x++)
        EXPECT_EQ(t.at(x, 40), 0xEEEEEEu);   // nothing below the new height
}

} // namespace
