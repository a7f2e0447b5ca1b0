// The sprite blitters: clipping one short of the maxima, offsets, interlace,
// scaling, the tint rules, the transform blit's skew and mirror, the
// billboard dispatcher, and one golden of them all side by side.
#include <gtest/gtest.h>

#include "golden.h"
#include "surface_fixture.h"

namespace {

// The extent of the pixels that are not 0: first and last column and row.
struct extent {
    int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
    bool operator==(const extent&) const = default;
};

extent extent_of(const test_screen& t)
{
    extent e;
    for (int y = 0; y < t.s.height; y++)
        for (int x = 0; x < t.s.width; x++)
            if (t.at(x, y)) {
                if (e.x0 < 0 || x < e.x0)
                    e.x0 = x;
                e.x1 = std::max(e.x1, x);
                if (e.y0 < 0)
                    e.y0 = y;
                e.y1 = y;
            }
    return e;
}

std::ostream& operator<<(std::ostream& o, const extent& e)
{
    return o << "[" << e.x0 << ".." << e.x1 << " x " << e.y0 << ".." << e.y1 << "]";
}

TEST(SurfaceBlit, PlainBlitStopsOneShortOfTheClip)
{
    struct row {
        int bound;     // clip rectangle (0, 0, bound, bound)
        int x, y;
        extent want;
    } rows[] = {
        {10, 0, 0, {0, 8, 0, 8}},
        {11, 0, 0, {0, 9, 0, 9}},
        {20, -3, -4, {0, 6, 0, 5}},
        {20, 25, 0, {}},
    };
    for (const row& r : rows) {
        test_screen t(20, 20);
        put_sprite(&t.s, 0, 10, 10, std::vector<uint32_t>(100, 0xABCDEF));
        surface_set_bounds(&t.s, 0, 0, r.bound, r.bound);
        surface_draw_sprite(&t.s, r.x, r.y, 0);
        EXPECT_EQ(extent_of(t), r.want) << r.bound << " at " << r.x << "," << r.y;
    }
}

TEST(SurfaceBlit, OffsetsApplyOnlyWhenTranslated)
{
    test_screen t(20, 20);
    put_sprite(&t.s, 0, 2, 2, std::vector<uint32_t>(4, 1), 8, 8, 3, 4);
    surface_draw_sprite(&t.s, 5, 5, 0);
    EXPECT_EQ(extent_of(t), (extent{8, 9, 9, 10}));
    test_screen u(20, 20);
    put_sprite(&u.s, 0, 2, 2, std::vector<uint32_t>(4, 1), 8, 8, 3, 4);
    u.s.sprite_translate[0] = 0;
    surface_draw_sprite(&u.s, 5, 5, 0);
    EXPECT_EQ(extent_of(u), (extent{5, 6, 5, 6}));
}

TEST(SurfaceBlit, InterlaceWritesEvenRowsFromTheFirstSourceRow)
{
    test_screen t(8, 16);
    t.s.interlace = 1;
    put_sprite(&t.s, 0, 1, 4, {0x11, 0x22, 0x33, 0x44});
    surface_draw_sprite(&t.s, 0, 5, 0);
    EXPECT_EQ(t.at(0, 5), 0u);
    EXPECT_EQ(t.at(0, 6), 0x11u);
    EXPECT_EQ(t.at(0, 7), 0u);
    EXPECT_EQ(t.at(0, 8), 0x33u);
    EXPECT_EQ(t.count_not(0), 2);
}

TEST(SurfaceBlit, PaletteSlotsAndTransparency)
{
    test_screen t(8, 8);
    t.s.sprite_width[0] = 3;
    t.s.sprite_height[0] = 1;
    t.s.sprite_colours[0] = {0, 1, 2};
    t.s.sprite_palette[0].assign(256, 0);
    t.s.sprite_palette[0][1] = 0x00FF00;
    t.s.sprite_palette[0][2] = 0x0000FF;
    surface_draw_sprite(&t.s, 1, 1, 0);
    EXPECT_EQ(t.at(1, 1), 0u);
    EXPECT_EQ(t.at(2, 1), 0x00FF00u);
    EXPECT_EQ(t.at(3, 1), 0x0000FFu);
    surface_draw_sprite_alpha(&t.s, 1, 2, 0, 128);
    EXPECT_EQ(t.at(2, 2), 0x007F00u);
    // the scaled paths read only true colour: a palette slot draws nothing
    surface_draw_sprite_scale(&t.s, 0, 4, 6, 2, 0);
    EXPECT_EQ(t.at(2, 4), 0u);
    // slots out of range or empty draw nothing
    surface_draw_sprite(&t.s, 0, 0, -1);
    surface_draw_sprite(&t.s, 0, 0, 64);
    surface_draw_sprite(&t.s, 0, 0, 5);
    surface_draw_sprite_transform_mask(&t.s, 0, 0, 4, 4, 5, 0, 0, 0, 0);
    EXPECT_EQ(t.count_not(0), 4);
}

TEST(SurfaceBlit, ScaledBlitsSampleAndOffset)
{
    test_screen t(40, 40);
    put_sprite(&t.s, 0, 16, 16, coordinate_image(16, 16));
    surface_draw_sprite_scale(&t.s, 0, 0, 32, 32, 0);
    // every source pixel twice in each direction
    EXPECT_EQ(t.at(0, 0), t.at(1, 1));
    EXPECT_EQ(t.at(2, 0), 0x020101u);
    EXPECT_EQ(t.at(31, 31), 0x101001u);
    EXPECT_EQ(t.at(32, 31), 0u);

    // offsets (3, 0) in a 16-wide cell drawn 8 wide move right by (3 x 8 + 15) / 16 = 2
    test_screen o(40, 40);
    put_sprite(&o.s, 0, 10, 16, std::vector<uint32_t>(160, 5), 16, 16, 3, 0);
    surface_draw_sprite_scale(&o.s, 10, 0, 8, 8, 0);
    EXPECT_EQ(extent_of(o).x0, 12);

    // a box of width or height 0 draws nothing
    test_screen z(40, 40);
    put_sprite(&z.s, 0, 16, 16, coordinate_image(16, 16));
    surface_draw_sprite_scale(&z.s, 0, 0, 0, 10, 0);
    surface_draw_sprite_scale_alpha(&z.s, 0, 0, 10, 0, 0, 128);
    EXPECT_EQ(z.count_not(0), 0);

    // above a clip whose top is 10 the rows are cut and the last row is never reached
    test_screen c(40, 40);
    put_sprite(&c.s, 0, 16, 16, coordinate_image(16, 16));
    surface_set_bounds(&c.s, 0, 10, 40, 20);
    surface_draw_sprite_scale(&c.s, 0, 0, 32, 32, 0);
    EXPECT_EQ(extent_of(c), (extent{0, 31, 10, 18}));
    EXPECT_EQ(c.at(0, 10), 0x010601u);   // source row 5
}

// A slot whose offsets or cell disagree with its image (a bad file) is drawn
// without reading past the image.
TEST(SurfaceBlit, OffsetsPastTheImageStayInside)
{
    struct row {
        int w, h, full_w, full_h, tx, ty;
    } rows[] = {
        {4, 4, 4, 4, 10, 0},
        {4, 4, 2, 2, 0, 0},     // a cell smaller than the image
        {4, 4, 1, 30, 0, 29},
        {1, 9, 200, 3, 150, 1},
    };
    for (const row& r : rows) {
        test_screen t(64, 64);
        put_sprite(&t.s, 0, r.w, r.h, std::vector<uint32_t>((size_t)r.w * r.h, 3), r.full_w,
                   r.full_h, r.tx, r.ty);
        for (int at : {2, -60, -700}) {   // far left brings pushed-out images back
            for (int mirror = 0; mirror < 2; mirror++) {
                surface_draw_sprite_scale(&t.s, at, 2, 50, 40, 0);
                surface_draw_sprite_scale(&t.s, at, at, 3, 2, 0);
                surface_draw_sprite_transform_mask(&t.s, at, 2, 50, 40, 0, 0, 0, 7, mirror);
                surface_draw_sprite_transform_mask(&t.s, at, at, 3, 2, 0, 0, 0, -7, mirror);
            }
        }
        for (uint32_t p : t.pixels)
            EXPECT_TRUE(p == 0 || p == 3);
    }
}

TEST(SurfaceBlit, TintRules)
{
    struct row {
        uint32_t pixel;
        int tint, skin;
        uint32_t want;
    } rows[] = {
        {0x808080, 0xFF0000, 0, 0x7F0000},
        {0xFF4040, 0, 0x8080FF, 0x7F203F},
        {0x12A034, 0xFF0000, 0x8080FF, 0x12A034},   // neither grey nor skin: copied
        {0x808080, 0, 0, 0x7F7F7F},                 // no tint darkens greys slightly
        {0xFF4040, 0, 0, 0xFF4040},                 // no skin: skin pixels copied
    };
    for (const row& r : rows) {
        test_screen t(8, 8);
        put_sprite(&t.s, 0, 2, 2, std::vector<uint32_t>(4, r.pixel));
        surface_draw_sprite_transform_mask(&t.s, 0, 0, 2, 2, 0, r.tint, r.skin, 0, 0);
        EXPECT_EQ(t.at(0, 0), r.want) << std::hex << r.pixel;
        // the palette form takes the same rules
        test_screen p(8, 8);
        p.s.sprite_width[0] = 2;
        p.s.sprite_height[0] = 2;
        p.s.sprite_colours[0] = {1, 1, 1, 1};
        p.s.sprite_palette[0].assign(256, 0);
        p.s.sprite_palette[0][1] = r.pixel;
        surface_draw_sprite_transform_mask(&p.s, 0, 0, 2, 2, 0, r.tint, r.skin, 0, 0);
        EXPECT_EQ(p.at(0, 0), r.want) << std::hex << r.pixel;
    }
    test_screen m(8, 8);
    put_sprite(&m.s, 0, 2, 2, std::vector<uint32_t>(4, 0x808080));
    surface_draw_sprite_scale_mask(&m.s, 0, 0, 4, 4, 0, 0x00FF00);
    EXPECT_EQ(m.at(0, 0), 0x007F00u);
}

TEST(SurfaceBlit, TransformSkewAndMirror)
{
    // skew 10 over a box of height 20: row 0 shifted 10 right, each row half a pixel less
    test_screen t(40, 24);
    put_sprite(&t.s, 0, 4, 20, std::vector<uint32_t>(80, 9));
    surface_draw_sprite_transform_mask(&t.s, 0, 0, 4, 20, 0, 0, 0, 10, 0);
    auto first_column = [&](const test_screen& s, int y) {
        for (int x = 0; x < s.s.width; x++)
            if (s.at(x, y))
                return x;
        return -1;
    };
    EXPECT_EQ(first_column(t, 0), 10);
    EXPECT_EQ(first_column(t, 1), 9);    // 9.5
    EXPECT_EQ(first_column(t, 2), 9);
    EXPECT_EQ(first_column(t, 19), 0);   // 0.5
    // the transform blit reaches the last column of the clip but not its last row
    test_screen c(10, 10);
    put_sprite(&c.s, 0, 10, 10, std::vector<uint32_t>(100, 9));
    surface_draw_sprite_transform_mask(&c.s, 0, 0, 10, 10, 0, 0, 0, 0, 0);
    EXPECT_EQ(extent_of(c), (extent{0, 9, 0, 8}));

    // mirrored inside its cell: the image at offset 1 of a 6-wide cell lands at 6 - (3 + 1) = 2
    test_screen m(20, 4);
    put_sprite(&m.s, 0, 3, 1, {0x01, 0x02, 0x03}, 6, 1, 1, 0);
    surface_draw_sprite_transform_mask(&m.s, 0, 0, 6, 1, 0, 0xFFFFFF, 0, 0, 1);
    surface_draw_sprite_transform_mask(&m.s, 10, 2, 6, 1, 0, 0xFFFFFF, 0, 0, 0);
    EXPECT_EQ(m.at(2, 0), 0x03u);
    EXPECT_EQ(m.at(3, 0), 0x02u);
    EXPECT_EQ(m.at(4, 0), 0x01u);
    EXPECT_EQ(m.at(11, 2), 0x01u);
    EXPECT_EQ(m.at(13, 2), 0x03u);

    // interlace walks every row and skips the odd ones
    test_screen i(8, 8);
    i.s.interlace = 1;
    put_sprite(&i.s, 0, 1, 4, {0x11, 0x22, 0x33, 0x44});
    surface_draw_sprite_transform_mask(&i.s, 0, 1, 1, 4, 0, 0, 0, 0, 0);
    EXPECT_EQ(i.at(0, 1), 0u);
    EXPECT_EQ(i.at(0, 2), 0x22u);
    EXPECT_EQ(i.at(0, 4), 0x44u);
}

TEST(SurfaceBlit, EntitySpritesGoToTheirDrawers)
{
    struct row {
        int id;
        stub_call call;
        int index;
    } rows[] = {
        {5000, stub_call::player, 0},
        {19999, stub_call::player, 14999},
        {20000, stub_call::npc, 0},
        {49999, stub_call::ground_item, 9999},
        {50000, stub_call::tile_bubble, 0},
        {50007, stub_call::tile_bubble, 7},
    };
    for (const row& r : rows) {
        test_screen t(8, 8);
        surface_draw_entity_sprite(&t.s, 1, 2, 3, 4, r.id, 5, 6, 1.0f, 3.0f);
        ASSERT_EQ(t.stub->draws.size(), 1u) << r.id;
        const stub_draw& d = t.stub->draws[0];
        EXPECT_EQ(d.call, r.call) << r.id;
        EXPECT_EQ(d.id, r.index) << r.id;
        EXPECT_EQ(d.x, 1);
        EXPECT_EQ(d.height, 4);
        if (r.call == stub_call::player || r.call == stub_call::npc) {
            EXPECT_EQ(d.skew, 5);
            EXPECT_EQ(d.scale, 6);
        }
        if (r.call == stub_call::tile_bubble) {
            EXPECT_EQ(d.arg1, 2.0f);   // the mean of the two reals
        }
    }
    test_screen t(8, 8, 5000);
    put_sprite(&t.s, 4999, 2, 2, std::vector<uint32_t>(4, 7));
    surface_draw_entity_sprite(&t.s, 0, 0, 4, 4, 4999, 0, 0, 0, 0);
    EXPECT_TRUE(t.stub->draws.empty());
    EXPECT_EQ(t.at(0, 0), 7u);
}

// A character-like sprite with grey, skin and coloured pixels inside a cell,
// drawn plain, scaled, tinted, mirrored, skewed and rotated.
TEST(SurfaceBlit, SpritesGolden)
{
    test_screen t(200, 80, 8);
    surface_draw_gradient(&t.s, 0, 0, 200, 80, 0x304030, 0x607060);
    std::vector<uint32_t> img(12 * 16, 0);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 12; x++) {
            uint32_t c = 0;
            if (y < 4 && x >= 3 && x < 9)
                c = 0xFF8080;                          // skin: the head
            else if (y >= 4 && y < 11 && x >= 2 && x < 10)
                c = 0x909090;                          // grey: the body takes the tint
            else if (y >= 11 && (x == 3 || x == 4 || x == 7 || x == 8))
                c = 0x2040C0;                          // blue legs, copied as they are
            if (y == 5 && x >= 10)
                c = 0xE0E020;                          // an arm to one side
            img[(size_t)y * 12 + x] = c;
        }
    put_sprite(&t.s, 0, 12, 16, img, 16, 20, 2, 2);
    surface_draw_sprite(&t.s, 4, 4, 0);
    surface_draw_sprite_scale(&t.s, 26, 4, 32, 40, 0);
    surface_draw_sprite_transform_mask(&t.s, 62, 4, 32, 40, 0, 0xC03030, 0x8060FF, 0, 0);
    surface_draw_sprite_transform_mask(&t.s, 98, 4, 32, 40, 0, 0x30C030, 0, 0, 1);
    surface_draw_sprite_transform_mask(&t.s, 134, 4, 32, 40, 0, 0x3030C0, 0x60FF60, 12, 0);
    surface_draw_sprite_alpha(&t.s, 4, 50, 0, 96);
    surface_draw_sprite_scale_alpha(&t.s, 26, 46, 24, 30, 0, 160);
    surface_draw_sprite_scale_mask(&t.s, 56, 46, 24, 30, 0, 0xFFC000);
    surface_draw_sprite_rotate(&t.s, 110, 62, 0, 32, 128);
    surface_draw_sprite_rotate(&t.s, 150, 62, 0, 200, 192);
    EXPECT_TRUE(golden_match("surface_sprites", t.fb()));
}

} // namespace
