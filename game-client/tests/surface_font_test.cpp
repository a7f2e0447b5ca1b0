// Fonts and text: loading a blob, the glyph blit, colour and pen markup,
// shadow, measuring, the word-wrapped paragraph and the overflow index.
#include <gtest/gtest.h>

#include "golden.h"
#include "surface_fixture.h"

namespace {

// Font 0 of the fixture: glyphs 3 x 5 standing on the baseline, advance 4.
constexpr int ADV = 4;

struct font_screen : test_screen {
    font_screen(int w = 120, int h = 24) : test_screen(w, h) { load_test_fonts(); }

    // the leftmost and rightmost columns holding the colour, -1 when none
    std::pair<int, int> columns_of(uint32_t colour) const
    {
        int lo = -1, hi = -1;
        for (int y = 0; y < s.height; y++)
            for (int x = 0; x < s.width; x++)
                if (at(x, y) == colour) {
                    if (lo < 0 || x < lo)
                        lo = x;
                    hi = std::max(hi, x);
                }
        return {lo, hi};
    }
};

TEST(SurfaceFont, BlobsWithInkOutsideAreRefused)
{
    test_screen t(4, 4);
    std::vector<uint8_t> good = test_font(1, false, 12);
    EXPECT_EQ(surface_set_font(good.data(), 9, good.size()), 9);
    EXPECT_EQ(font_slots[9], good.data());

    std::vector<uint8_t> past = good;
    past[9 * 20 + 2] = 127;   // glyph 20's ink offset far past the end
    past[9 * 20 + 1] = 127;
    std::vector<uint8_t> negative = good;
    negative[9 * 3] = 0x80;   // a negative offset (bytes are signed)
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);   // the last glyph's ink is short
    struct row {
        const std::vector<uint8_t>* blob;
        size_t length;
        int slot;
    } rows[] = {
        {&past, past.size(), 10},
        {&negative, negative.size(), 10},
        {&cut, cut.size(), 10},
        {&good, 100, 10},                  // the records themselves do not fit
        {&good, good.size(), 50},          // no such slot
        {&good, good.size(), -1},
    };
    for (const row& r : rows) {
        EXPECT_EQ(surface_set_font(r.blob->data(), r.slot, r.length), -1) << r.length;
    }
    EXPECT_EQ(font_slots[10], nullptr);
    EXPECT_TRUE(engine_stub_logged("font 10 refused"));

    // a glyph of negative width has no ink: it is kept, draws nothing and advances
    test_screen d(40, 20);
    std::vector<uint8_t> blank = good;
    blank[9 * 1 + 3] = 0xFF;   // 'B' is -1 wide
    ASSERT_EQ(surface_set_font(blank.data(), 11, blank.size()), 11);
    surface_draw_string(&d.s, "BA", 2, 10, 11, 0xFFFFFF);
    EXPECT_EQ(d.at(6, 7), 0xFFFFFFu);   // 'A' after B's advance of 4
    EXPECT_EQ(d.count_not(0), 10);      // only the A's 10 pixels
}

TEST(SurfaceFont, AnEmptySlotDrawsNothing)
{
    test_screen t(40, 20);
    surface_draw_string(&t.s, "ABC", 2, 10, 3, 0xFFFFFF);
    surface_draw_paragraph(&t.s, "ABC", 20, 10, 3, 0xFFFFFF, 100);
    EXPECT_EQ(t.count_not(0), 0);
    EXPECT_EQ(surface_text_width("ABC", 3), 0);
    EXPECT_EQ(surface_text_overflow_index(&t.s, "ABC", 3, 10, 10), -1);
}

// Each row: a text drawn at x = 10 in white, the columns the white ink
// covers and the colour of its first inked glyph.
TEST(SurfaceFont, MarkupSetsColourAndPen)
{
    struct row {
        const char* text;
        int first_column;       // leftmost inked column, -1 none
        uint32_t colour;        // the colour found there
        int width;              // surface_text_width
    } rows[] = {
        {"A", 10, 0xFFFFFF, ADV},
        {"@red@A", 10, 0xFF0000, ADV},
        {"@RED@A", 10, 0xFF0000, ADV},      // codes are lower-cased before the lookup
        {"@pri@A", 10, 0xFFFFFF, ADV},      // names no colour: keeps the caller's
        {"@re", 10, 0xFFFFFF, 3 * ADV},     // too short for a code: three glyphs
        {"~100~X", 100, 0xFFFFFF, ADV},     // the pen moves to 100 whatever the start
        {"~1a0~X", 10, 0xFFFFFF, ADV},      // not digits: consumed, no effect
        {"~0050~X", 50, 0xFFFFFF, 7 * ADV}, // four digits move the pen but measure as characters
        {"\xC8", 10, 0xFFFFFF, ADV},        // above 127: the '=' glyph
    };
    for (const row& r : rows) {
        font_screen t;
        surface_draw_string(&t.s, r.text, 10, 10, 0, 0xFFFFFF);
        int lo = -1;
        uint32_t found = 0;
        for (int x = 0; x < t.s.width && lo < 0; x++)
            for (int y = 0; y < t.s.height; y++)
                if (t.at(x, y)) {
                    lo = x;
                    found = t.at(x, y);
                    break;
                }
        EXPECT_EQ(lo, r.first_column) << r.text;
        EXPECT_EQ(found, r.colour) << r.text;
        EXPECT_EQ(surface_text_width(r.text, 0), r.width) << r.text;
    }
}

TEST(SurfaceFont, UnknownBytesDrawTheEqualsGlyph)
{
    font_screen a, b;
    surface_draw_string(&a.s, "\xC8", 10, 10, 0, 0xFFFFFF);
    surface_draw_string(&b.s, "=", 10, 10, 0, 0xFFFFFF);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(SurfaceFont, ShadowIsBlackAndSkippedForBlackText)
{
    font_screen t(40, 20);
    std::fill(t.pixels.begin(), t.pixels.end(), 0x404040u);
    t.s.draw_string_shadow = 1;
    surface_draw_string(&t.s, "I", 10, 10, 0, 0xFFFF00);
    // 'I' is 111/010/010/010/111 from row 5 to 9: its shadow shows right of and below the ink
    EXPECT_EQ(t.at(10, 5), 0xFFFF00u);
    EXPECT_EQ(t.at(13, 5), 0u);    // right of the top bar
    EXPECT_EQ(t.at(10, 10), 0u);   // below the bottom bar
    EXPECT_EQ(t.at(10, 6), 0u);    // under the bar, left of the stem: the down copy

    font_screen b(40, 20);
    std::fill(b.pixels.begin(), b.pixels.end(), 0x404040u);
    b.s.draw_string_shadow = 1;
    surface_draw_string(&b.s, "I", 10, 10, 0, 0);
    EXPECT_EQ(b.at(13, 5), 0x404040u);
    EXPECT_EQ(b.at(10, 10), 0x404040u);
}

TEST(SurfaceFont, AlignmentAndFormattedDrawers)
{
    font_screen t;
    surface_draw_string_right(&t.s, "AB", 50, 10, 0, 0xFF0000);
    EXPECT_EQ(t.columns_of(0xFF0000), std::make_pair(42, 48));
    surface_draw_string_centre(&t.s, "ABC", 80, 10, 0, 0x00FF00);   // width 12: starts at 74
    EXPECT_EQ(t.columns_of(0x00FF00).first, 74);
    surface_draw_stringf(&t.s, 2, 20, 0, 0x0000FF, "%s%d", "A", 7);
    EXPECT_EQ(t.columns_of(0x0000FF), std::make_pair(2, 2 + ADV + 2));

    font_screen a, b;
    surface_draw_string_centref(&a.s, 60, 10, 0, 0xFFFFFF, "%s", "@red@X~1");
    surface_draw_string_centre(&b.s, "@red@X~1", 60, 10, 0, 0xFFFFFF);
    EXPECT_EQ(a.pixels, b.pixels);   // outside text goes through "%s" unchanged
    std::string longer(400, 'A');
    surface_draw_stringf(&a.s, 0, 10, 0, 0xFFFFFF, "%s", longer.c_str());   // cut at 255 bytes
}

TEST(SurfaceFont, GlyphsClipOneShortOfTheMaxima)
{
    font_screen t(20, 20);
    surface_set_bounds(&t.s, 0, 0, 12, 9);
    surface_draw_string(&t.s, "MMM", 5, 10, 0, 0xFFFFFF);   // rows 5..9, columns 5..14
    int max_x = 0, max_y = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++)
            if (t.at(x, y)) {
                max_x = std::max(max_x, x);
                max_y = std::max(max_y, y);
            }
    EXPECT_EQ(max_x, 10);
    EXPECT_EQ(max_y, 7);
}

TEST(SurfaceFont, LineHeights)
{
    font_screen t;
    EXPECT_EQ(surface_text_height(5), 19);   // the table, whatever the blob says
    EXPECT_EQ(surface_text_height(0), 12);
    std::vector<uint8_t> blob = test_font(1, false, 17);
    surface_set_font(blob.data(), 8, blob.size());
    EXPECT_EQ(surface_text_height(8), 17);
    EXPECT_EQ(surface_font_line_height(8), 17);
    EXPECT_EQ(surface_font_line_height(0), 11);
    EXPECT_EQ(surface_text_height(20), 0);   // empty slot
}

// Draws a paragraph in font 0 and returns the rows of text found: for each
// baseline the columns its ink spans.
std::vector<std::pair<int, int>> paragraph_lines(const char* text, int width)
{
    font_screen t(200, 60);
    surface_draw_paragraph(&t.s, text, 100, 8, 0, 0xFFFFFF, width);
    std::vector<std::pair<int, int>> lines;
    for (int line = 0; line < 4; line++) {
        int lo = -1, hi = -1;
        for (int y = 8 + 12 * line - 5; y < 8 + 12 * line; y++)
            for (int x = 0; x < 200; x++)
                if (t.at(x, y)) {
                    if (lo < 0 || x < lo)
                        lo = x;
                    hi = std::max(hi, x);
                }
        if (lo >= 0)
            lines.push_back({lo, hi});
    }
    return lines;
}

TEST(SurfaceFont, ParagraphsWrapAtBlanksAndPerCentSigns)
{
    using lines = std::vector<std::pair<int, int>>;
    // "ONE TWO" is 28 wide: centred at 100 it starts at 86; "THREE" (20) at 90
    EXPECT_EQ(paragraph_lines("ONE TWO THREE", 30), (lines{{86, 112}, {90, 108}}));
    // one word wider than the width: cut before the byte that overflows, which is lost
    EXPECT_EQ(paragraph_lines("ABCDEFG", 10), (lines{{96, 102}, {96, 102}, {98, 100}}));
    EXPECT_EQ(paragraph_lines("A%B", 500), (lines{{98, 100}, {98, 100}}));
    // a last line of a single character is drawn
    EXPECT_EQ(paragraph_lines("AB C", 8), (lines{{96, 102}, {98, 100}}));

    // each line starts in the caller's colour
    font_screen t(200, 40);
    surface_draw_paragraph(&t.s, "@red@AA BB", 100, 8, 0, 0xFFFFFF, 10);
    EXPECT_EQ(t.at(96, 5), 0xFF0000u);
    EXPECT_EQ(t.at(96, 15), 0xFFFFFFu);
}

TEST(SurfaceFont, OverflowIndexIsTheStartOfTheLineThatReachesTheHeight)
{
    font_screen t;
    // lines "AA", "BB", "CC" at width 10; two line heights are reached by the second line
    EXPECT_EQ(surface_text_overflow_index(&t.s, "AA BB CC", 0, 10, 24), 6);
    EXPECT_EQ(surface_text_overflow_index(&t.s, "AA BB", 0, 10, 24), -1);
    EXPECT_EQ(surface_text_overflow_index(&t.s, "", 0, 10, 24), -1);
    EXPECT_EQ(surface_text_overflow_index(&t.s, "AA BB CC", 0, 10, 12), 3);
}

// Marked-up text with shadow in every face, with a colour code, a pen code
// and every kind of character.
TEST(SurfaceFont, EightFontsGolden)
{
    font_screen t(256, 200);
    surface_draw_gradient(&t.s, 0, 0, 256, 200, 0x203040, 0x506070);
    t.s.draw_string_shadow = 1;
    int y = 12;
    for (int f = 0; f < 8; f++) {
        surface_draw_stringf(&t.s, 2, y, f, 0xFFFFFF, "%d @yel@Ab9 @cya@~120~$!?", f);
        y += surface_text_height(f) + 4;
    }
    t.s.draw_string_shadow = 0;
    surface_draw_string(&t.s, "@gr1@0123456789 :;,.<>[]{}()-_=+*&^%$#~'\"/\\|", 2, 196, 0, 0);
    EXPECT_TRUE(golden_match("surface_fonts", t.fb()));
}

} // namespace
