// The panel container: adders and their limits, mouse clicks on buttons and
// checkboxes, key editing and Tab, text inputs taking the focus, lists
// (capacity, scrolling, hover, selection, the thumb drag), and one golden
// with every control type.
#include <gtest/gtest.h>

#include "golden.h"
#include "panel.h"
#include "surface_fixture.h"

namespace {

constexpr int SLOTS = ENGINE_SPRITE_UTIL + 8;

struct panel_screen : test_screen {
    panel p;
    int drag_outside = 0;
    panel_screen(int w = 200, int h = 120, int controls = 20) : test_screen(w, h, SLOTS, 0x405060)
    {
        load_test_fonts();
        stub->host.scroll_drag_outside = &drag_outside;
        panel_sprite_base = ENGINE_SPRITE_UTIL;
        panel_line_squeeze = 0;
        panel_new(&p, &s, controls);
    }
    ~panel_screen() { panel_destroy(&p); }
    // one update step and one frame with the mouse at (x, y)
    void click(int x, int y, int button = 1)
    {
        panel_handle_mouse(&p, x, y, button, 0, 0);
        panel_draw(&p);
    }
    void hold(int x, int y)
    {
        panel_handle_mouse(&p, x, y, 0, 1, 0);
        panel_draw(&p);
    }
};

TEST(Panel, AddersPlaceAndRefuseWhenFull)
{
    panel_screen t(200, 120, 4);
    put_sprite(&t.s, 5, 7, 9, std::vector<uint32_t>(63, 1), 20, 20, 2, 2);
    EXPECT_EQ(panel_add_button(&t.p, 50, 40, 21, 11), 0);
    EXPECT_EQ(t.p.control_x[0], 40);   // halves truncated toward zero
    EXPECT_EQ(t.p.control_y[0], 35);
    EXPECT_EQ(panel_add_sprite(&t.p, 50, 40, 5), 1);
    EXPECT_EQ(t.p.control_width[1], 7);   // the image's size, not the cell's
    EXPECT_EQ(t.p.control_x[1], 47);
    EXPECT_EQ(panel_add_checkbox(&t.p, 3, 4, 10, 10), 2);
    EXPECT_EQ(t.p.control_x[2], 3);
    std::string longer(300, 'q');
    EXPECT_EQ(panel_add_text(&t.p, 0, 0, longer.c_str(), 0, 0), 3);
    EXPECT_EQ(std::strlen(panel_get_text(&t.p, 3)), 254u);
    // full: every adder refuses
    EXPECT_EQ(panel_add_text_centre(&t.p, 0, 0, "x", 0, 0), -1);
    EXPECT_EQ(panel_add_text_list(&t.p, 0, 0, 10, 10, 0, 5, 0), -1);
    EXPECT_EQ(panel_add_selectable_list(&t.p, 0, 0, 10, 10, 0, 5, 0), -1);
    EXPECT_EQ(panel_add_text_input(&t.p, 0, 0, 10, 10, 0, 5, 0, 0), -1);
    EXPECT_EQ(panel_add_round_box(&t.p, 0, 0, 10, 10), -1);
    EXPECT_EQ(t.p.control_count, 4);
    EXPECT_STREQ(panel_get_text(&t.p, 9), "null");
    panel_update_text(&t.p, 3, longer.c_str());
    EXPECT_EQ(std::strlen(panel_get_text(&t.p, 3)), 254u);
}

TEST(Panel, ButtonsAndCheckboxes)
{
    panel_screen t;
    int b = panel_add_button(&t.p, 50, 50, 20, 10);    // 40..60 x 45..55
    int hidden = panel_add_button(&t.p, 50, 50, 20, 10);
    int c = panel_add_checkbox(&t.p, 100, 100, 10, 10);
    panel_hide_control(&t.p, hidden);
    panel_handle_mouse(&t.p, 60, 55, 1, 0, 0);          // the edges count
    EXPECT_EQ(panel_is_clicked(&t.p, b), 1);
    EXPECT_EQ(panel_is_clicked(&t.p, b), 0);             // once
    EXPECT_EQ(panel_is_clicked(&t.p, hidden), 0);
    panel_handle_mouse(&t.p, 61, 55, 1, 0, 0);
    EXPECT_EQ(panel_is_clicked(&t.p, b), 0);
    panel_handle_mouse(&t.p, 50, 50, 2, 0, 0);           // a right click hits nothing
    EXPECT_EQ(panel_is_clicked(&t.p, b), 0);
    EXPECT_EQ(t.p.mouse_last_button, 2);
    panel_draw(&t.p);
    EXPECT_EQ(t.p.mouse_last_button, 0);

    panel_handle_mouse(&t.p, 105, 105, 1, 0, 0);
    EXPECT_EQ(panel_is_active(&t.p, c), 1);
    panel_handle_mouse(&t.p, 105, 105, 1, 0, 0);
    EXPECT_EQ(panel_is_active(&t.p, c), 0);

    t.p.offset_x = 100;   // the offset moves the hit area
    panel_handle_mouse(&t.p, 150, 50, 1, 0, 0);
    EXPECT_EQ(panel_is_clicked(&t.p, b), 1);

    panel_handle_mouse(&t.p, 0, 0, 0, 1, 0);
    panel_handle_mouse(&t.p, 0, 0, 0, 1, 0);
    EXPECT_EQ(t.p.mouse_held_frames, 2);
    panel_handle_mouse(&t.p, 0, 0, 0, 0, 0);
    EXPECT_EQ(t.p.mouse_held_frames, 0);
}

TEST(Panel, KeysEditTheFocusedInput)
{
    struct row {
        const char* before;
        int key;
        const char* after;
        int clicked;
    } rows[] = {
        {"", 8, "", 0},           // backspace on nothing
        {"ab", 8, "a", 0},
        {"", 13, "", 0},          // Enter on an empty input
        {"ab", 10, "ab", 1},
        {"ab", 'c', "abc", 0},
        {"abcde", 'f', "abcde", 0},   // at its maximum length
        {"ab", 9, "ab", 0},           // Tab is no character
        {"ab", 0xE9, "ab", 0},        // nor a byte above 127
        {"ab", '~', "ab~", 0},
        {"ab", 0, "ab", 0},
    };
    for (const row& r : rows) {
        panel_screen t;
        int in = panel_add_text_input(&t.p, 10, 10, 50, 12, 0, 5, 0, 0);
        panel_update_text(&t.p, in, r.before);
        panel_set_focus(&t.p, in);
        panel_key_press(&t.p, r.key);
        EXPECT_STREQ(panel_get_text(&t.p, in), r.after) << r.before << " " << r.key;
        EXPECT_EQ(panel_is_clicked(&t.p, in), r.clicked) << r.before << " " << r.key;
    }
    // no focus, or a hidden focused input: nothing
    panel_screen t;
    int in = panel_add_text_input(&t.p, 10, 10, 50, 12, 0, 5, 0, 0);
    panel_key_press(&t.p, 'a');
    panel_set_focus(&t.p, in);
    panel_hide_control(&t.p, in);
    panel_key_press(&t.p, 'a');
    EXPECT_STREQ(panel_get_text(&t.p, in), "");
    // an input longer than its buffer keeps 254 characters
    int huge = panel_add_text_input(&t.p, 10, 10, 50, 12, 0, 1000, 0, 0);
    panel_set_focus(&t.p, huge);
    for (int i = 0; i < 300; i++)
        panel_key_press(&t.p, 'z');
    EXPECT_EQ(std::strlen(panel_get_text(&t.p, huge)), 254u);
}

TEST(Panel, TabMovesToTheNextInputWrappingRound)
{
    panel_screen t;
    panel_add_text(&t.p, 0, 0, "a", 0, 0);
    int a = panel_add_text_input(&t.p, 0, 0, 10, 10, 0, 5, 0, 0);
    panel_add_button(&t.p, 0, 0, 10, 10);
    int b = panel_add_text_input_centre(&t.p, 0, 0, 10, 10, 0, 5, 0, 0);
    panel_add_button(&t.p, 0, 0, 10, 10);
    int c = panel_add_text_input(&t.p, 0, 0, 10, 10, 0, 5, 0, 0);
    panel_set_focus(&t.p, c);
    panel_key_press(&t.p, 9);
    EXPECT_EQ(t.p.focus_control, a);
    panel_key_press(&t.p, 9);
    EXPECT_EQ(t.p.focus_control, b);

    panel_screen one;
    panel_add_button(&one.p, 0, 0, 10, 10);
    int only = panel_add_text_input(&one.p, 0, 0, 10, 10, 0, 5, 0, 0);
    panel_set_focus(&one.p, only);
    panel_key_press(&one.p, 9);
    EXPECT_EQ(one.p.focus_control, only);
}

TEST(Panel, InputsTakeTheFocusWhereTheyAreDrawn)
{
    panel_screen t;
    int plain = panel_add_text_input(&t.p, 20, 30, 60, 12, 0, 20, 0, 0);   // 20..80 x 24..36
    int centred = panel_add_text_input_centre(&t.p, 140, 30, 40, 12, 0, 20, 0, 0);   // 120..160
    int white = panel_add_text_input_centre(&t.p, 100, 80, 40, 12, 0, 20, 0, 1);   // 100..140
    t.click(70, 36);
    EXPECT_EQ(t.p.focus_control, plain);
    t.click(121, 25);
    EXPECT_EQ(t.p.focus_control, centred);
    t.click(95, 80);   // left of a white input's box: it is not centred
    EXPECT_EQ(t.p.focus_control, centred);
    t.click(139, 80);
    EXPECT_EQ(t.p.focus_control, white);
    t.click(20, 60);   // a click on nothing keeps the focus
    EXPECT_EQ(t.p.focus_control, white);

    // touch devices get the on-screen keyboard for centred inputs
    t.stub->touch = 1;
    panel_set_focus(&t.p, centred);
    ASSERT_EQ(t.stub->draws.size(), 1u);
    EXPECT_EQ(t.stub->draws[0].call, stub_call::keyboard);
    EXPECT_EQ(t.stub->draws[0].x, 120);
    EXPECT_EQ(t.stub->draws[0].y, 24);
    EXPECT_EQ(t.stub->draws[0].scale, 1);
    panel_set_focus(&t.p, plain);
    EXPECT_EQ(t.stub->draws.size(), 1u);
}

TEST(Panel, MaskedFocusedInputShowsXsAndACursor)
{
    panel_screen a, b;
    int in = panel_add_text_input(&a.p, 20, 30, 60, 12, 0, 20, 1, 1);
    panel_update_text(&a.p, in, "pw");
    panel_set_focus(&a.p, in);
    panel_draw(&a.p);
    surface_draw_string(&b.s, "XX*", 20, 30 + 12 / 3, 0, 0xFFFFFF);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_STREQ(panel_get_text(&a.p, in), "pw");
}

TEST(Panel, TextListsKeepTheirNewestEntries)
{
    panel_screen t;
    int l = panel_add_text_list(&t.p, 0, 0, 100, 60, 0, 3, 0);
    for (const char* e : {"one", "two", "three", "four"})
        panel_add_list_entry(&t.p, l, e, 0);
    EXPECT_EQ(t.p.list_entry_count[l], 3);
    EXPECT_STREQ(t.p.list_entries[l][0].data(), "two");
    EXPECT_STREQ(t.p.list_entries[l][2].data(), "four");
    panel_set_list_entry(&t.p, l, 3, "past");   // outside the capacity: ignored
    panel_set_list_entry(&t.p, l, -1, "past");
    EXPECT_EQ(t.p.list_entry_count[l], 3);

    // all entries fit: no scrollbar and the scroll is 0 whatever was set
    t.p.list_scroll[l] = 7;
    panel_draw(&t.p);
    EXPECT_EQ(t.p.list_scroll[l], 0);
    panel_clear_list(&t.p, l);
    EXPECT_EQ(t.p.list_entry_count[l], 0);

    // scroll to end: the last entry is on the last visible line (60 / 12 = 5 lines)
    int big = panel_add_text_list(&t.p, 0, 0, 100, 60, 0, 20, 0);
    for (int i = 0; i < 12; i++)
        panel_add_list_entry(&t.p, big, "e", 1);
    EXPECT_EQ(t.p.list_scroll[big], PANEL_SCROLL_TO_END);
    panel_draw(&t.p);
    EXPECT_EQ(t.p.list_scroll[big], 12 - 5);
}

struct list_case : panel_screen {
    int l = -1;
    explicit list_case(int height = 60)
    {
        l = panel_add_selectable_list(&p, 10, 10, 100, height, 0, 30, 0);
        for (int i = 0; i < 20; i++)
            panel_set_list_entry(&p, l, i, "entry");
        panel_draw(&p);
    }
};

TEST(Panel, SelectableListHoverAndSelection)
{
    list_case t;
    EXPECT_EQ(t.p.list_entry_count[t.l], 20);
    EXPECT_EQ(t.p.control_state[t.l], -1);
    // the first baseline is 10 + 0 + 10 = 20; entry 1's line holds mouse y 23..34
    panel_handle_mouse(&t.p, 50, 30, 0, 0, 0);
    panel_draw(&t.p);
    EXPECT_EQ(panel_get_list_hover(&t.p, t.l), 1);
    EXPECT_EQ(panel_is_clicked(&t.p, t.l), 0);
    t.click(50, 23);
    EXPECT_EQ(panel_get_list_hover(&t.p, t.l), 1);
    EXPECT_EQ(t.p.control_state[t.l], 1);
    EXPECT_EQ(panel_is_clicked(&t.p, t.l), 1);
    t.click(50, 22);   // entry 0
    EXPECT_EQ(t.p.control_state[t.l], 0);
    t.click(100, 30);  // over the scrollbar: no entry
    EXPECT_EQ(panel_get_list_hover(&t.p, t.l), -1);
    EXPECT_EQ(t.p.control_state[t.l], 0);
    panel_reset_list_scroll(&t.p, t.l);
    EXPECT_EQ(panel_get_list_hover(&t.p, t.l), -1);
}

TEST(Panel, ListScrollingWheelArrowsAndThumb)
{
    list_case t;   // 20 entries, 5 visible: scroll 0..15
    panel_handle_mouse(&t.p, 50, 30, 0, 0, 3);
    panel_draw(&t.p);
    EXPECT_EQ(t.p.list_scroll[t.l], 3);
    panel_handle_mouse(&t.p, 50, 30, 0, 0, 40);
    panel_draw(&t.p);
    EXPECT_EQ(t.p.list_scroll[t.l], 15);
    panel_handle_mouse(&t.p, 300, 30, 0, 0, -4);   // outside the list: no wheel
    panel_draw(&t.p);
    EXPECT_EQ(t.p.list_scroll[t.l], 15);

    t.hold(104, 15);   // the top arrow
    EXPECT_EQ(t.p.list_scroll[t.l], 14);
    t.hold(104, 65);   // the bottom arrow
    EXPECT_EQ(t.p.list_scroll[t.l], 15);

    // the thumb (length 8) follows the mouse: (40 - 10 - 12 - 4) x 20 / 36 = 7
    t.hold(104, 40);
    EXPECT_EQ(t.p.list_scroll[t.l], 7);
    EXPECT_EQ(t.p.scroll_dragging[t.l], 1);
    t.hold(115, 50);   // still near the bar: (50 - 26) x 20 / 36 = 13
    EXPECT_EQ(t.p.list_scroll[t.l], 13);
    t.hold(190, 30);   // too far without the option: the thumb stays
    EXPECT_EQ(t.p.list_scroll[t.l], 13);
    t.drag_outside = 1;
    t.hold(190, 30);   // with it the thumb follows anywhere: (30 - 26) x 20 / 36 = 2
    EXPECT_EQ(t.p.list_scroll[t.l], 2);
    panel_handle_mouse(&t.p, 190, 40, 0, 0, 0);
    panel_draw(&t.p);
    EXPECT_EQ(t.p.scroll_dragging[t.l], 0);   // released
    t.hold(190, 40);   // a fresh press away from the bar does not grab it
    EXPECT_EQ(t.p.list_scroll[t.l], 2);

    // lists 24 pixels high or less never drag
    list_case low(24);
    low.hold(104, 22);
    EXPECT_EQ(low.p.scroll_dragging[low.l], 0);
    EXPECT_EQ(low.p.list_scroll[low.l], 0);
}

// Every control type, each in a state that shows: focused and masked
// inputs, a scrolled list, a hovered and a selected entry, a checked box.
TEST(Panel, EveryControlGolden)
{
    panel_screen t(240, 160, 20);
    put_sprite(&t.s, ENGINE_SPRITE_UTIL, 10, 10, std::vector<uint32_t>(100, 0xC0C0C0));
    put_sprite(&t.s, ENGINE_SPRITE_UTIL + 1, 10, 10, std::vector<uint32_t>(100, 0x909090));
    for (int k = 2; k <= 5; k++) {
        std::vector<uint32_t> corner(49, 0);
        for (int i = 0; i < 7; i++)
            corner[(size_t)i * 7 + (k & 1 ? 6 - i : i)] = 0xFFD040;   // a diagonal per corner
        put_sprite(&t.s, ENGINE_SPRITE_UTIL + k, 7, 7, corner);
    }
    std::vector<uint32_t> picture(144);
    for (int i = 0; i < 144; i++)
        picture[(size_t)i] = (uint32_t)((i % 12) * 20 << 16 | (i / 12) * 20 << 8 | 0x80);
    put_sprite(&t.s, 7, 12, 12, picture);
    t.p.offset_x = 4;
    panel_add_decoration_box(&t.p, 60, 20, 110, 30);
    panel_add_text(&t.p, 10, 10, "@yel@Text", 1, 1);
    panel_add_text_centre(&t.p, 60, 26, "Centred", 0, 0);
    panel_add_round_box(&t.p, 180, 25, 100, 40);
    panel_add_text_centre(&t.p, 180, 25, "Round", 2, 1);
    int input = panel_add_text_input(&t.p, 10, 62, 90, 14, 0, 20, 0, 1);
    int masked = panel_add_text_input_centre(&t.p, 160, 62, 90, 14, 0, 20, 1, 0);
    panel_update_text(&t.p, input, "typed");
    panel_update_text(&t.p, masked, "secret");
    panel_set_focus(&t.p, input);
    int list = panel_add_text_list(&t.p, 4, 76, 110, 40, 0, 10, 1);
    for (const char* e : {"first", "second", "@red@third", "fourth", "fifth"})
        panel_add_list_entry(&t.p, list, e, 1);
    int pick = panel_add_selectable_list(&t.p, 122, 76, 110, 40, 0, 6, 0);
    for (int i = 0; i < 3; i++)
        panel_set_list_entry(&t.p, pick, i, i == 0 ? "alpha" : i == 1 ? "beta" : "gamma");
    panel_set_active(&t.p, pick, 2);
    panel_add_button(&t.p, 60, 140, 40, 20);
    panel_add_sprite(&t.p, 120, 140, 7);
    int on = panel_add_checkbox(&t.p, 150, 130, 14, 14);
    panel_add_checkbox(&t.p, 170, 130, 14, 14);
    panel_set_active(&t.p, on, 1);
    panel_handle_mouse(&t.p, 150, 98, 0, 0, 0);   // over "beta"
    panel_draw(&t.p);
    EXPECT_EQ(panel_get_list_hover(&t.p, pick), 1);
    EXPECT_TRUE(golden_match("panel_controls", t.fb()));
}

} // namespace
