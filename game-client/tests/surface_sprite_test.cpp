// Filling sprite slots: sprite packs with index.dat, TGA images and sheets,
// the sleep image, the quantiser, conversions and captures, and the bad files
// each loader refuses.
#include <gtest/gtest.h>

#include "surface_fixture.h"

namespace {

// Builds sprite packs, TGA files and sleep messages byte by byte, feeds them to the surface
// loaders and compares the filled slots with values worked out by hand. A slot holds its picture
// either as palette indices (sprite_colours with sprite_palette) or as colour words
// (sprite_pixels); the quantiser, the true-colour conversion and the capture empty the picture
// data they replace. The loaders return 0 on success and -1 on refusal. The third argument of
// test_screen is the number of slots, which the range checks depend on. The quantiser also works
// through the global colour_histogram, so one conversion could affect the next.
void put16(std::vector<uint8_t>* b, int v)
{
    // High byte first, the order used throughout the pack format; the TGA header below stores its
    // sizes low byte first.
    b->push_back((uint8_t)(v >> 8));
    b->push_back((uint8_t)v);
}

// One frame record of index.dat plus the pixel bytes it consumes. The offsets tx and ty are
// written as single bytes, the sizes as two. Layout 0 stores rows, 1 stores columns and 2 stores
// no pixel bytes.
struct pack_frame {
    int tx = 0, ty = 0, w = 0, h = 0, layout = 0;
    std::vector<uint8_t> bytes = {};
};

// A sprite family: its pixel entry and an index.dat whose record lies at `at`.
struct pack {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> index;
};

pack make_pack(int full_w, int full_h, std::vector<uint32_t> colours,
               const std::vector<pack_frame>& frames, int at = 3)
{
    pack p;
    // Filler before the record, so a parser that ignored the offset would read 0xEE bytes as
    // sizes.
    p.index.assign((size_t)at, 0xEE);
    put16(&p.index, full_w);
    put16(&p.index, full_h);
    // The count includes the transparent entry 0, which is not stored: two colours are written as
    // 3, followed by six colour bytes.
    p.index.push_back((uint8_t)(colours.size() + 1));
    for (uint32_t c : colours) {
        p.index.push_back((uint8_t)(c >> 16));
        p.index.push_back((uint8_t)(c >> 8));
        p.index.push_back((uint8_t)c);
    }
    // The pixel entry starts with the record's offset in index.dat, so the first frame's pixels
    // begin at byte 2.
    put16(&p.pixels, at);
    // Frame records lie back to back in index.dat, 7 bytes apiece, while their pixels are joined
    // in the same order in the other entry. Nothing marks where a frame's pixels start, so the
    // parser has to add up the sizes of the frames before it.
    for (const pack_frame& f : frames) {
        p.index.push_back((uint8_t)f.tx);
        p.index.push_back((uint8_t)f.ty);
        put16(&p.index, f.w);
        put16(&p.index, f.h);
        p.index.push_back((uint8_t)f.layout);
        p.pixels.insert(p.pixels.end(), f.bytes.begin(), f.bytes.end());
    }
    return p;
}

int parse(surface* s, int first, const pack& p, int frames)
{
    return surface_parse_sprite(s, first, p.pixels.data(), p.pixels.size(), p.index.data(),
                                p.index.size(), frames);
}

TEST(SurfaceSprite, PackFramesByLayout)
{
    // Eight slots with the first frame in slot 1, so frame k is checked in slot k + 1.
    test_screen t(8, 8, 8);
    pack p = make_pack(10, 12, {0x112233, 0x445566},
                       {
                           {0, 0, 2, 3, 1, {1, 2, 1, 2, 1, 2}},   // columns
                           {0, 0, 2, 1, 0, {1, 2}},               // rows, no 0 byte, no offset
                           {0, 0, 2, 1, 0, {1, 0}},               // a 0 byte
                           {3, 0, 1, 1, 0, {2}},                  // an offset
                           {0, 0, 4, 4, 2, {}},                   // no bytes: transparent
                           {0, 0, 1, 2, 0, {2, 1}},               // starts where the last would
                       });
    // frame 0's columns (1 2 1) (2 1 2): rows (1, 2), (2, 1), (1, 2)
    p.pixels[2] = 1, p.pixels[3] = 2, p.pixels[4] = 3, p.pixels[5] = 4, p.pixels[6] = 5,
    p.pixels[7] = 6;
    // With six different bytes a wrong transposition cannot go unnoticed: the columns (1 2 3) (4 5
    // 6) become the rows (1, 4), (2, 5), (3, 6). Indices 3 to 6 lie above the three palette
    // entries, and the pack still loads.
    ASSERT_EQ(parse(&t.s, 1, p, 6), 0);
    EXPECT_EQ(t.s.sprite_colours[1], (std::vector<uint8_t>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(t.s.sprite_width[1], 2);
    EXPECT_EQ(t.s.sprite_height[1], 3);
    EXPECT_EQ(t.s.sprite_width_full[1], 10);
    EXPECT_EQ(t.s.sprite_height_full[1], 12);
    EXPECT_EQ(t.s.sprite_palette[1][0], SURFACE_MAGENTA);
    EXPECT_EQ(t.s.sprite_palette[1][1], 0x112233u);
    EXPECT_EQ(t.s.sprite_palette[1][2], 0x445566u);
    // The translate flag is set by a 0 byte among the pixels or by an offset; slot 2 has neither,
    // slot 3 the first and slot 4 the second.
    EXPECT_EQ(t.s.sprite_translate[2], 0);
    EXPECT_EQ(t.s.sprite_translate[3], 1);
    EXPECT_EQ(t.s.sprite_translate[4], 1);
    EXPECT_EQ(t.s.sprite_translate_x[4], 3);
    EXPECT_EQ(t.s.sprite_colours[5], std::vector<uint8_t>(16, 0));
    // Shows that the 4 x 4 frame of layout 2 took no bytes from the pixel entry; had it skipped
    // 16, this frame would run past the end.
    EXPECT_EQ(t.s.sprite_colours[6], (std::vector<uint8_t>{2, 1}));
    EXPECT_TRUE(t.s.sprite_pixels[1].empty());
}

TEST(SurfaceSprite, PackWithOnlyTheTransparentEntry)
{
    test_screen t(8, 8, 4);
    pack p = make_pack(4, 4, {}, {{0, 0, 1, 1, 0, {0}}}, 0);
    // Two sizes of two bytes and the count byte make 5, and with no stored colours the single
    // 7-byte frame record follows at once.
    ASSERT_EQ(p.index.size(), 5u + 7u);   // frame records start at record offset 5
    ASSERT_EQ(parse(&t.s, 0, p, 1), 0);
    EXPECT_EQ(t.s.sprite_palette[0][0], SURFACE_MAGENTA);
    EXPECT_EQ(t.s.sprite_translate[0], 1);
}

TEST(SurfaceSprite, BadPacksAreRefused)
{
    // A pack with one frame: 18 bytes of index.dat (3 filler, 5 header, 3 colour, 7 frame) and 6
    // bytes of pixels. The rows below change a copy of it or the arguments passed with it.
    pack good = make_pack(4, 4, {0xFF0000}, {{0, 0, 2, 2, 0, {1, 1, 1, 1}}});
    struct row {
        const char* what;
        pack p;
        int first, frames;
    } rows[] = {
        {"record offset past index.dat",
         [&] {
             pack p = good;
             // The offset becomes 0x4003, far beyond the 18 bytes of index.dat.
             p.pixels[0] = 0x40;
             return p;
         }(),
         0, 1},
        {"pixels past the entry",
         [&] {
             pack p = good;
             p.pixels.pop_back();
             return p;
         }(),
         0, 1},
        {"frame record past index.dat", good, 0, 2},
        {"palette past index.dat",
         [&] {
             pack p = good;
             // Record byte 4 is the colour count; 200 asks for 199 stored colours, or 597 bytes.
             p.index[3 + 4] = 200;
             return p;
         }(),
         0, 1},
        {"a pixel entry without its offset", pack{{0x00}, good.index}, 0, 1},
        {"frames past the slots", good, 3, 2},
        {"a negative first slot", good, -1, 1},
    };
    for (const row& r : rows) {
        test_screen t(4, 4, 4);
        EXPECT_EQ(parse(&t.s, r.first, r.p, r.frames), -1) << r.what;
        EXPECT_TRUE(engine_stub_logged("sprite pack refused")) << r.what;
    }
}

// A TGA: header, map entries (blue, green, red), indices bottom row first.
std::vector<uint8_t> make_tga(int w, int h, const std::vector<uint32_t>& map,
                              const std::vector<uint8_t>& rows_bottom_up, int type = 1)
{
    // The 18-byte TGA header: ID length 2, map type 1, image type, map start, map length, 24-bit
    // map entries, origin, width, height, 8 bits per pixel and a descriptor of 0.
    // BadTgaFilesAreRefused patches these bytes by position, so their order must stay.
    std::vector<uint8_t> d = {2, 1, (uint8_t)type, 0, 0, (uint8_t)map.size(),
                              (uint8_t)(map.size() >> 8), 24, 0, 0, 0, 0, (uint8_t)w,
                              (uint8_t)(w >> 8), (uint8_t)h, (uint8_t)(h >> 8), 8, 0};
    d.push_back('i');   // the image ID, skipped
    d.push_back('d');
    for (uint32_t c : map) {
        d.push_back((uint8_t)c);
        d.push_back((uint8_t)(c >> 8));
        d.push_back((uint8_t)(c >> 16));
    }
    if (type == 1) {
        d.insert(d.end(), rows_bottom_up.begin(), rows_bottom_up.end());
        return d;
    }
    // run-length: a run packet for each pair of equal bytes, raw packets otherwise
    for (size_t i = 0; i < rows_bottom_up.size();) {
        // In a packet byte the top bit marks a run and the low seven bits hold the length minus
        // one: 0x81 repeats the next byte twice, 0x00 copies one byte. The pixels 1 1 2 0 2 2
        // become 81 01, 00 02, 00 00, 81 02. Pairs are matched without regard to row ends.
        if (i + 1 < rows_bottom_up.size() && rows_bottom_up[i] == rows_bottom_up[i + 1]) {
            d.push_back(0x81);
            d.push_back(rows_bottom_up[i]);
            i += 2;
        } else {
            d.push_back(0x00);
            d.push_back(rows_bottom_up[i]);
            i += 1;
        }
    }
    return d;
}

TEST(SurfaceSprite, TgaTypesOneAndNineGiveEqualSlots)
{
    std::vector<uint32_t> map = {0xFF00FF, 0x000000, 0x336699};
    std::vector<uint8_t> px = {1, 1, 2, 0, 2, 2};   // bottom row (1 1 2), top row (0 2 2)
    test_screen t(4, 4, 4);
    std::vector<uint8_t> plain = make_tga(3, 2, map, px, 1);
    std::vector<uint8_t> packed = make_tga(3, 2, map, px, 9);
    ASSERT_EQ(surface_parse_sprite_tga(&t.s, 0, plain.data(), plain.size(), 1, 1), 0);
    // The last two arguments are the sheet's columns and rows. Zero for both loads the whole
    // picture into one slot, as 1 and 1 does.
    ASSERT_EQ(surface_parse_sprite_tga(&t.s, 1, packed.data(), packed.size(), 0, 0), 0);
    EXPECT_EQ(t.s.sprite_colours[0], (std::vector<uint8_t>{0, 2, 2, 1, 1, 2}));
    EXPECT_EQ(t.s.sprite_colours[1], t.s.sprite_colours[0]);
    EXPECT_EQ(t.s.sprite_palette[1], t.s.sprite_palette[0]);
    EXPECT_EQ(t.s.sprite_palette[0][0], SURFACE_MAGENTA);   // taken unchanged
    EXPECT_EQ(t.s.sprite_palette[0][1], 0x000001u);         // black kept apart from transparent
    EXPECT_EQ(t.s.sprite_palette[0][2], 0x336699u);
    // The map has three entries, but the palette is filled up to 256 so that every 8-bit index
    // finds one.
    EXPECT_GE(t.s.sprite_palette[0].size(), 256u);
    EXPECT_EQ(t.s.sprite_width_full[0], 3);
    EXPECT_EQ(t.s.sprite_translate[0], 1);
}

TEST(SurfaceSprite, TgaTransparentKey)
{
    // Index 0 must end up as the transparent one. The loader picks a key index, moves the old
    // entry 0 there and renumbers the pixels: with magenta at 7, the pixels 0 7 3 become 7 0 3.
    struct row {
        const char* what;
        std::vector<uint32_t> map;
        std::vector<uint8_t> px;
        std::vector<uint8_t> want;
        int key;                 // the index that takes the old entry 0
        uint32_t key_colour;
    } rows[] = {
        {"magenta at entry 7", {0x111111, 1, 2, 3, 4, 5, 6, 0xFF00FF}, {0, 7, 3}, {7, 0, 3}, 7,
         0x111111},
        {"no magenta: entry 0 goes to 255", {0x111111, 0x222222}, {0, 1, 0}, {255, 1, 255}, 255,
         0x111111},
        {"255 in use: the first unused index", {0x111111, 0x222222}, {0, 255, 2}, {1, 255, 2},
         1, 0x111111},
    };
    for (const row& r : rows) {
        test_screen t(4, 4, 2);
        std::vector<uint8_t> d = make_tga(3, 1, r.map, r.px);
        ASSERT_EQ(surface_parse_sprite_tga(&t.s, 0, d.data(), d.size(), 1, 1), 0) << r.what;
        EXPECT_EQ(t.s.sprite_colours[0], r.want) << r.what;
        EXPECT_EQ(t.s.sprite_palette[0][0], SURFACE_MAGENTA) << r.what;
        EXPECT_EQ(t.s.sprite_palette[0][(size_t)r.key], r.key_colour) << r.what;
    }
    // every index in use and none magenta: no key is left
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; i++)
        all[(size_t)i] = (uint8_t)i;
    test_screen t(4, 4, 2);
    // A width of 256 also needs the header's high size byte. With all indices in use, the old
    // entry 0 has nowhere to go, so the file is refused and the slot stays empty.
    std::vector<uint8_t> d = make_tga(256, 1, {0x111111}, all);
    EXPECT_EQ(surface_parse_sprite_tga(&t.s, 0, d.data(), d.size(), 1, 1), -1);
    EXPECT_TRUE(t.s.sprite_colours[0].empty());
}

TEST(SurfaceSprite, TgaSheetDropsTheRemainder)
{
    std::vector<uint8_t> px(100 * 50);
    // Frames are 100 / 3 = 33 wide, so x = 99 belongs to none. It gets the values 4 and 7, which
    // would spoil a neighbouring frame if it were kept. The write index is flipped because the
    // file stores the bottom row first.
    for (int y = 0; y < 50; y++)
        for (int x = 0; x < 100; x++)
            px[(size_t)(49 - y) * 100 + x] = (uint8_t)(1 + x / 33 + 3 * (y / 25));   // top-down frame number
    test_screen t(4, 4, 8);
    std::vector<uint8_t> d = make_tga(100, 50, {0xFF00FF, 1, 2, 3, 4, 5, 6, 7}, px);
    ASSERT_EQ(surface_parse_sprite_tga(&t.s, 1, d.data(), d.size(), 3, 2), 0);
    // Frames fill the slots left to right, then top to bottom: frame 3 is the first of the second
    // row and holds the value 4.
    for (int f = 0; f < 6; f++) {
        int slot = 1 + f;
        EXPECT_EQ(t.s.sprite_width[slot], 33);
        EXPECT_EQ(t.s.sprite_height_full[slot], 25);
        EXPECT_EQ(t.s.sprite_colours[slot], std::vector<uint8_t>(33 * 25, (uint8_t)(1 + f)))
            << f;
    }
    EXPECT_TRUE(t.s.sprite_colours[7].empty());
    // no rows: nothing is loaded
    test_screen n(4, 4, 8);
    EXPECT_EQ(surface_parse_sprite_tga(&n.s, 0, d.data(), d.size(), 3, 0), 0);
    EXPECT_TRUE(n.s.sprite_colours[0].empty());
}

TEST(SurfaceSprite, BadTgaFilesAreRefused)
{
    std::vector<uint8_t> good = make_tga(2, 2, {0xFF00FF, 0x123456}, {1, 1, 1, 1});
    // Patches one byte in a fresh copy, so a row differs from the good file in a single header
    // field.
    auto with = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> d = good;
        d[at] = v;
        return d;
    };
    struct row {
        std::vector<uint8_t> data;
        const char* log;
    } rows[] = {
        {{2, 1, 1}, "no header"},
        {with(1, 0), "color_map_type == 1"},
        {with(2, 2), "image_type == 1 || image_type == 9"},
        {with(3, 1), "colour_map_start == 0"},
        {with(7, 32), "colour_map_bpp == 24"},
        {with(8, 1), "x_origin == 0"},
        {with(10, 1), "y_origin == 0"},
        {with(16, 16), "bpp == 8"},
        {with(5, 200), "colour map"},                                      // a short map
        {{good.begin(), good.end() - 1}, "pixels run past"},
        {make_tga(2, 2, {0xFF00FF}, {1, 1, 1}, 9), "run packets end"},   // a cut run-length body
    };
    for (const row& r : rows) {
        test_screen t(4, 4, 2);
        EXPECT_EQ(surface_parse_sprite_tga(&t.s, 0, r.data.data(), r.data.size(), 1, 1), -1)
            << r.log;
        EXPECT_TRUE(engine_stub_logged(r.log)) << r.log;
        EXPECT_TRUE(t.s.sprite_colours[0].empty());
    }
    // The slot range counts the whole sheet: two columns from slot 1 would need slot 2, and only 0
    // and 1 exist.
    test_screen t(4, 4, 2);
    EXPECT_EQ(surface_parse_sprite_tga(&t.s, 5, good.data(), good.size(), 1, 1), -1);
    EXPECT_EQ(surface_parse_sprite_tga(&t.s, 1, good.data(), good.size(), 2, 1), -1);
}

// A sleep message: the opcode, row 0's runs, then per row its copy counts.
std::vector<uint8_t> sleep_message(std::vector<uint8_t> row0, int rows_after,
                                   std::vector<uint8_t> each_row)
{
    // Byte 0 is the opcode, so the runs start at byte 1.
    std::vector<uint8_t> m = {117};
    m.insert(m.end(), row0.begin(), row0.end());
    for (int r = 0; r < rows_after; r++)
        m.insert(m.end(), each_row.begin(), each_row.end());
    return m;
}

TEST(SurfaceSprite, SleepImage)
{
    test_screen t(4, 4, 3);
    // row 0: white from the start (a 0 run), 100 white, 155 black; the rows below copy
    // 10 pixels and invert the 11th, then copy the rest
    std::vector<uint8_t> m = sleep_message({0, 100, 155}, 39, {10, 244});
    ASSERT_EQ(surface_parse_sleep_sprite(&t.s, 1, m.data(), m.size()), 0);
    // A copy, since it is compared again after the refused message at the end.
    std::vector<uint32_t> img = t.s.sprite_pixels[1];
    ASSERT_EQ(img.size(), 255u * 40u);
    EXPECT_EQ(img[0], 0xFFFFFFu);
    EXPECT_EQ(img[99], 0xFFFFFFu);
    EXPECT_EQ(img[100], 0u);
    EXPECT_EQ(img[255 + 10], 0u);              // row 1 inverts the white of row 0
    EXPECT_EQ(img[2 * 255 + 10], 0xFFFFFFu);   // row 2 inverts it back
    // Column 200 is black in row 0 and copied by the second run of the 39 rows below.
    EXPECT_EQ(img[39 * 255 + 200], 0u);
    EXPECT_EQ(t.s.sprite_width[1], 255);
    EXPECT_EQ(t.s.sprite_translate[1], 0);

    // runs past a row stop at its end: the next byte starts the next row
    std::vector<uint8_t> over = sleep_message({200, 200}, 39, {250, 250});
    ASSERT_EQ(surface_parse_sleep_sprite(&t.s, 2, over.data(), over.size()), 0);
    EXPECT_EQ(t.s.sprite_pixels[2][254], 0xFFFFFFu);
    EXPECT_EQ(t.s.sprite_pixels[2][255 + 250], 0x000000u);   // inverse of the white above
    EXPECT_EQ(t.s.sprite_pixels[2][255 + 251], 0xFFFFFFu);   // row 1's second run copies

    // a message that ends before row 39 is complete leaves the slot as it was
    std::vector<uint8_t> shortm = sleep_message({0, 255}, 38, {255});
    shortm.push_back(10);
    ASSERT_EQ(surface_parse_sleep_sprite(&t.s, 1, shortm.data(), shortm.size()), -1);
    EXPECT_EQ(t.s.sprite_pixels[1], img);
    EXPECT_TRUE(engine_stub_logged("sleep image refused"));
    EXPECT_EQ(surface_parse_sleep_sprite(&t.s, 1, m.data(), 1), -1);
}

TEST(SurfaceSprite, QuantiserBucketsAndRepeatsExactly)
{
    test_screen t(4, 4, 4);
    put_sprite(&t.s, 0, 4, 1, {0x808080, 0x808080, 0x808080, 0x808080});
    surface_convert_sprite_to_palette(&t.s, 0);
    EXPECT_TRUE(t.s.sprite_pixels[0].empty());
    EXPECT_EQ(t.s.sprite_palette[0][0], SURFACE_MAGENTA);
    // Colours are grouped in steps of 8 per channel and shown by the middle of their step: 0x80
    // covers 0x80 to 0x87 and becomes 0x84.
    EXPECT_EQ(t.s.sprite_palette[0][1], 0x848484u);
    EXPECT_EQ(t.s.sprite_palette[0][2], 0u);
    EXPECT_EQ(t.s.sprite_colours[0], std::vector<uint8_t>(4, 1));

    // black maps to the first empty entry (value 0), not its own bucket centre
    put_sprite(&t.s, 1, 4, 1, {0x808080, 0x808080, 0x000000, 0xFF0000});
    surface_convert_sprite_to_palette(&t.s, 1);
    // Black's own bucket made entry 2, 0x040404, but entry 4 is unused and holds 0, an exact
    // match, so the black pixel gets index 4.
    EXPECT_EQ(t.s.sprite_colours[1], (std::vector<uint8_t>{1, 1, 4, 3}));
    EXPECT_EQ(t.s.sprite_palette[1][2], 0x040404u);

    // a second run equals a fresh one
    std::vector<uint32_t> image(64);
    for (size_t i = 0; i < image.size(); i++)
        image[i] = (uint32_t)(i * 0x030507 + 0x102030);
    put_sprite(&t.s, 2, 8, 8, image);
    put_sprite(&t.s, 3, 8, 8, image);
    surface_convert_sprite_to_palette(&t.s, 2);
    // Counts left in the histogram by slot 2 would change the palette of slot 3, so equality shows
    // that the earlier run leaves no trace.
    surface_convert_sprite_to_palette(&t.s, 3);
    EXPECT_EQ(t.s.sprite_colours[2], t.s.sprite_colours[3]);
    EXPECT_EQ(t.s.sprite_palette[2], t.s.sprite_palette[3]);

    // released histogram: the quantiser still works
    colour_histogram = {};
    put_sprite(&t.s, 3, 8, 8, image);
    surface_convert_sprite_to_palette(&t.s, 3);
    EXPECT_EQ(t.s.sprite_colours[2], t.s.sprite_colours[3]);
}

TEST(SurfaceSprite, PaletteToTrueColour)
{
    test_screen t(4, 4, 3);
    EXPECT_TRUE(surface_palette_sprite_to_pixels(&t.s, 0, 0).empty());   // no palette image
    t.s.sprite_width[0] = 4;
    t.s.sprite_height[0] = 1;
    t.s.sprite_colours[0] = {0, 1, 2, 3};
    t.s.sprite_palette[0].assign(256, 0);
    t.s.sprite_palette[0][0] = SURFACE_MAGENTA;
    t.s.sprite_palette[0][2] = 0x123456;
    t.s.sprite_palette[0][3] = SURFACE_MAGENTA;
    // In colour words 0 means transparent. Index 0 and the magenta entry 3 become 0, while entry
    // 1, real black, becomes 1 to stay visible.
    EXPECT_EQ(surface_palette_sprite_to_pixels(&t.s, 0, 0),
              (std::vector<uint32_t>{0, 1, 0x123456, 0}));
    // A last argument of 1 sets the top byte to 0xFF on visible pixels and leaves transparent ones
    // at 0.
    EXPECT_EQ(surface_palette_sprite_to_pixels(&t.s, 0, 1),
              (std::vector<uint32_t>{0, 0xFF000001, 0xFF123456, 0}));
    surface_convert_sprite_to_true_colour(&t.s, 0);
    EXPECT_EQ(t.s.sprite_pixels[0], (std::vector<uint32_t>{0, 1, 0x123456, 0}));
    EXPECT_TRUE(t.s.sprite_colours[0].empty());
    // The conversion drops the indices but keeps the palette.
    EXPECT_EQ(t.s.sprite_palette[0].size(), 256u);
    // a slot without a palette image is left alone
    put_sprite(&t.s, 1, 1, 1, {7});
    surface_convert_sprite_to_true_colour(&t.s, 1);
    EXPECT_EQ(t.s.sprite_pixels[1], std::vector<uint32_t>{7});
}

TEST(SurfaceSprite, Captures)
{
    test_screen t(4, 3, 2);
    // The pixel at (x, y) holds y * 4 + x + 1, so the 2 x 2 square at (1, 1) reads 6 7 over 10 11.
    for (int i = 0; i < 12; i++)
        t.pixels[(size_t)i] = (uint32_t)i + 1;
    // Old palette indices in the slot must go when a capture fills it, or the slot would hold two
    // pictures.
    t.s.sprite_colours[0] = {1};
    surface_capture_sprite(&t.s, 0, 1, 1, 2, 2);
    EXPECT_EQ(t.s.sprite_pixels[0], (std::vector<uint32_t>{6, 7, 10, 11}));
    EXPECT_TRUE(t.s.sprite_colours[0].empty());
    EXPECT_EQ(t.s.sprite_width_full[0], 2);
    surface_capture_sprite_transposed(&t.s, 1, 1, 1, 2, 2);
    // The same square read column by column: 6 10, then 7 11.
    EXPECT_EQ(t.s.sprite_pixels[1], (std::vector<uint32_t>{6, 10, 7, 11}));
    // a rectangle reaching outside the framebuffer reads 0 there
    surface_capture_sprite(&t.s, 0, 3, 2, 2, 2);
    // Only (3, 2), the last pixel, lies inside; the slot still gets the full 2 x 2 size.
    EXPECT_EQ(t.s.sprite_pixels[0], (std::vector<uint32_t>{12, 0, 0, 0}));
}

} // namespace
