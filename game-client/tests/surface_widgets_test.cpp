// Interface widgets: tabs, the item slot, the item grid in both modes, the
// scrollbar and the status bar.
#include <gtest/gtest.h>

#include "golden.h"
#include "surface_fixture.h"

namespace {

constexpr int SLOTS = ENGINE_SPRITE_ITEM + 8;

struct widget_screen : test_screen {
    item_definition items[4] = {};
    widget_screen(int w, int h, uint32_t fill = 0x506070) : test_screen(w, h, SLOTS, fill)
    {
        load_test_fonts();
        items[0].sprite = 0;
        items[1].sprite = 1;
        items[1].mask_colour = 0xFF0000;
        items[2].sprite = 0;
        items[2].not_stackable = 1;
        items[3].sprite = 7;   // a picture that was never loaded
        stub->host.items = items;
        stub->host.item_count = 4;
        put_sprite(&s, ENGINE_SPRITE_ITEM + 0, 8, 8, std::vector<uint32_t>(64, 0x808080));
        put_sprite(&s, ENGINE_SPRITE_ITEM + 1, 8, 8, std::vector<uint32_t>(64, 0x808080));
    }

    // columns holding the colour within a row band
    int columns_with(uint32_t colour, int y0, int y1) const
    {
        int n = 0;
        for (int x = 0; x < s.width; x++) {
            bool found = false;
            for (int y = y0; y < y1 && !found; y++)
                found = at(x, y) == colour;
            n += found;
        }
        return n;
    }
};

TEST(SurfaceWidgets, TabsSplitTheWidthAndHighlightTheSelection)
{
    widget_screen t(120, 40, 0);
    const char* labels[] = {"A", "B", "C"};
    surface_draw_tabs(&t.s, 0, 0, 100, 20, labels, 3, 1);
    uint32_t plain = (0xA0 * 128) >> 8;   // 0xA0A0A0 at alpha 128 over black
    uint32_t lit = (0xDC * 128) >> 8;
    EXPECT_EQ(t.at(10, 2), plain << 16 | plain << 8 | plain);
    EXPECT_EQ(t.at(40, 2), lit << 16 | lit << 8 | lit);
    EXPECT_EQ(t.at(33, 2), 0u);    // separator at the second tab's left edge
    EXPECT_EQ(t.at(66, 2), 0u);    // and the third's
    EXPECT_EQ(t.at(99, 2), plain << 16 | plain << 8 | plain);   // the last tab is 34 wide
    EXPECT_EQ(t.at(100, 2), 0u);
    EXPECT_EQ(t.at(50, 20), 0u);   // the base line

    widget_screen none(120, 40, 0);
    surface_draw_tabs(&none.s, 0, 0, 100, 20, labels, 3, 3);
    EXPECT_EQ(none.at(40, 2), plain << 16 | plain << 8 | plain);
    widget_screen empty(120, 40, 0x111111);
    surface_draw_tabs(&empty.s, 0, 0, 100, 20, labels, 0, 0);
    EXPECT_EQ(empty.count_not(0x111111), 100);   // only the base line
}

TEST(SurfaceWidgets, ItemSlotTintsTheItemsPicture)
{
    widget_screen t(40, 40, 0);
    surface_draw_item(&t.s, 2, 2, 11, 12, 1);   // drawn into 10 x 10
    EXPECT_EQ(t.at(2, 2), 0x7F0000u);
    EXPECT_EQ(t.at(11, 11), 0x7F0000u);
    EXPECT_EQ(t.at(12, 2), 0u);
    EXPECT_EQ(t.at(2, 12), 0u);
    // ids outside the table and pictures never loaded draw nothing
    surface_draw_item(&t.s, 20, 20, 11, 12, 3);
    surface_draw_item(&t.s, 20, 20, 11, 12, 4);
    surface_draw_item(&t.s, 20, 20, 11, 12, -1);
    EXPECT_EQ(t.at(20, 20), 0u);
}

TEST(SurfaceWidgets, ItemGridSelectionAndAmounts)
{
    // without a selection: one tinted area, no per-cell boxes
    widget_screen t(200, 80);
    int items[] = {0, 2, -1, 9};
    int amounts[] = {1, 5, 0, 3};
    surface_draw_item_grid(&t.s, 0, 0, 1, 4, 40, 30, items, amounts, 4, -1, 0);
    ASSERT_EQ(t.stub->draws.size(), 2u);   // the empty cell and the id outside the table draw none
    EXPECT_EQ(t.stub->draws[0].id, 0);
    EXPECT_EQ(t.stub->draws[0].x, 1);
    EXPECT_EQ(t.stub->draws[1].x, 41);
    // a stackable item shows its amount even when it is 1; a not-stackable one never
    EXPECT_EQ(t.columns_with(0xFFFF00, 4, 12), 3);   // "1" in the first cell only

    // selected = item count is a selection: every cell its own box, that cell red
    widget_screen r(200, 80, 0);
    int shop[] = {0, -1, -1};
    surface_draw_item_grid(&r.s, 0, 0, 1, 3, 40, 30, shop, amounts, 2, 2, 0);
    uint32_t red = (0xFF * 160) >> 8 << 16;   // the tint box over black
    EXPECT_EQ(r.at(90, 15), red);
    EXPECT_NE(r.at(50, 15), red);
}

TEST(SurfaceWidgets, ItemGridFontFollowsTheCellWidth)
{
    int items[] = {0};
    int amounts[] = {7};
    widget_screen narrow(200, 80);
    surface_draw_item_grid(&narrow.s, 0, 0, 1, 1, 48, 30, items, amounts, 1, -1, 0);
    widget_screen wide(200, 80);
    surface_draw_item_grid(&wide.s, 0, 0, 1, 1, 49, 30, items, amounts, 1, -1, 0);
    EXPECT_EQ(narrow.columns_with(0xFFFF00, 4, 12), 3);   // font 0: 3 wide
    EXPECT_EQ(wide.columns_with(0xFFFF00, 4, 12), 4);     // font 1: bold, 4 wide
}

TEST(SurfaceWidgets, BankModeShowsBothNumbers)
{
    widget_screen t(200, 80);
    t.stub->inventory = {{2, 1}, {2, 1}, {0, 50}};
    int items[] = {2};
    int amounts[] = {9};
    surface_draw_item_grid(&t.s, 0, 0, 1, 1, 40, 30, items, amounts, 1, -1, 1);
    ASSERT_EQ(t.stub->draws.size(), 1u);
    EXPECT_EQ(t.stub->draws[0].x, 0);
    EXPECT_GT(t.columns_with(0x00FF00, 3, 10), 0);    // the amount, top left
    EXPECT_GT(t.columns_with(0x00FFFF, 20, 25), 0);   // the inventory's 2, bottom right
    EXPECT_EQ(t.at(36, 24), 0x00FFFFu);               // "2" and its gap end at cell_x + cell_w - 2
    EXPECT_NE(t.at(37, 24), 0x00FFFFu);
}

TEST(SurfaceWidgets, ScrollbarTrackVanishesAt27)
{
    widget_screen t(40, 40, 0);
    put_sprite(&t.s, ENGINE_SPRITE_UTIL, 10, 10, std::vector<uint32_t>(100, 0x00FF00));
    put_sprite(&t.s, ENGINE_SPRITE_UTIL + 1, 10, 10, std::vector<uint32_t>(100, 0x0000FF));
    surface_draw_scrollbar(&t.s, 0, 0, 30, 27, 0, 0);
    EXPECT_EQ(t.at(19, 1), 0x00FF00u);   // the up arrow at (right - 11, y + 1)
    EXPECT_EQ(t.at(19, 15), 0x0000FFu);  // the down arrow at (right - 11, y + h - 12)
    int other = 0;   // no track, no thumb: only black, the arrows and the background
    for (uint32_t p : t.pixels)
        other += p != 0 && p != 0x00FF00 && p != 0x0000FF;
    EXPECT_EQ(other, 0);
    widget_screen g(40, 60, 0);
    surface_draw_scrollbar(&g.s, 0, 0, 30, 40, 5, 10);
    EXPECT_EQ(g.at(19, 14), 0x7272B0u);   // the track's top row
    EXPECT_EQ(g.at(22, 19), 0x6081B8u);   // the thumb from y + 14 + 5
    EXPECT_EQ(g.at(20, 19), 0xC8D0E8u);
    EXPECT_EQ(g.at(28, 19), 0x355F73u);
}

TEST(SurfaceWidgets, StatusBar)
{
    struct row {
        int maximum, current, w, percent;
        int filled;             // columns in the fill colour
        const char* text;       // the label's text as drawn
    } rows[] = {
        {10, 0, 100, 0, 0, "Hits: 0 / 10"},
        {10, 5, 100, 0, 50, "Hits: 5 / 10"},
        {10, 15, 100, 0, 100, "Hits: 15 / 10"},
        {10, 5, 40, 0, 20, "5 / 10"},          // does not fit in w - 4: the first word goes
        {0, 5, 100, 1, 100, "Hits: 0.00%"},    // no maximum: full, 0.00%
        {-3, -5, 100, 1, 100, "Hits: 0.00%"},
        {10, -5, 100, 0, 0, "Hits: -5 / 10"},  // never filled below 0
        {3, 1, 100, 1, 33, "Hits: 33.33%"},
    };
    for (const row& r : rows) {
        widget_screen t(120, 30, 0);
        surface_draw_status_bar(&t.s, r.maximum, r.current, "Hits", 0, 0, r.w, 20, 0x0000FF,
                                0xFF0000, r.percent);
        widget_screen want(120, 30, 0);
        surface_draw_box_alpha(&want.s, 0, 0, r.filled, 20, 0xFF0000, 128);
        surface_draw_box_alpha(&want.s, r.filled, 0, r.w - r.filled, 20, 0x0000FF, 128);
        surface_draw_box_edge(&want.s, 0, 0, r.w, 20, 0);
        surface_draw_string(&want.s, r.text,
                            r.w / 2 - surface_text_width(r.text, 0) / 2, 16, 0, 0xFFFFFF);
        EXPECT_EQ(t.pixels, want.pixels) << r.text;
    }
}

// Both modes side by side: the normal inventory grid with a selection and
// the bank grid without one.
TEST(SurfaceWidgets, ItemGridGolden)
{
    widget_screen t(200, 80, 0x3C4C5C);
    t.stub->box_colour = 0x906030;
    t.stub->inventory = {{0, 12}, {2, 1}};
    int items[] = {0, 1, 2, -1, 0, 9};
    int amounts[] = {12, 3, 1, 0, 4500, 1};
    surface_draw_item_grid(&t.s, 2, 2, 2, 3, 30, 24, items, amounts, 6, 3, 0);
    surface_draw_item_grid(&t.s, 100, 2, 2, 2, 49, 34, items, amounts, 3, -1, 1);
    EXPECT_TRUE(golden_match("surface_item_grid", t.fb()));
}

} // namespace
