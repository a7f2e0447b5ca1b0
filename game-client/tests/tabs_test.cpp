// The tab bar through the real client's interface layer: mouse paths over
// the icons and the open panels, the map's random offsets, a dragged list's
// thumb, and the inventory counter's colours.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fenclient.h"
#include "game/client_session.h"
#include "options.h"
#include "panel.h"
#include "surface.h"
#include "ui/menu.h"
#include "ui/tabs.h"

namespace {

// Drives the interface layer one frame at a time: a test writes the mouse position into the
// client, lets fenclient_draw_ui run, and reads the result from ui_tab, the map offsets, the menu
// or the pixels. The open tab carries over from frame to frame, so the same point can give a
// different result depending on what came before it, and the order of points matters. Options that
// a test changes are put back at its end, so that later tests find the client as they expect it.
class tabs : public shared_session<tabs> {
  protected:
    void SetUp() override
    {
        // A fatal assertion in the base only returns from the base function, so the failure has to
        // be asked for before fen is touched.
        shared_session::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        fen->ui_tab = 0;
    }

    // One frame of the interface layer with the mouse at (x, y).
    int frame(int x, int y)
    {
        // Only the position is set here; whatever tab was open before the call still counts in
        // this frame.
        fen->mouse_x = x;
        fen->mouse_y = y;
        fenclient_draw_ui(fen);
        return fen->ui_tab;
    }
};

TEST_F(tabs, mouse_paths_open_keep_and_close_tabs)
{
    // The x values below hold for a surface 512 wide, so another width stops the test instead of
    // failing at every point.
    ASSERT_EQ(fen->surface->width, 512);
    struct point {
        int x, y;
        int tab;                              // ui_tab after the frame
    };
    struct path {
        const char* what;
        std::vector<point> points;
    };
    // Points in a path build on each other: (476, 10) opens nothing at first, but once (477, 10)
    // has opened the inventory the same point keeps tab 1.
    const std::vector<path> paths = {
        {"inventory icon straight down into its grid and out below it",
         {{490, 10, 1}, {490, 30, 1}, {490, 50, 1}, {490, 240, 1}, {490, 241, 0}}},
        {"across the lower part of the Map icon the inventory stays; its upper part switches",
         {{490, 10, 1}, {460, 30, 1}, {430, 30, 1}, {460, 20, 2}, {460, 60, 2}}},
        {"the lower part of an icon opens it when none is open",
         {{320, 30, 6}, {100, 100, 0}, {320, 26, 6}, {320, 35, 6}, {100, 100, 0}, {320, 34, 6}}},
        {"leaving the panel anywhere closes it in the same frame",
         {{490, 10, 1}, {263, 100, 0}, {460, 10, 2}, {313, 240, 2}, {312, 100, 0}, {460, 10, 2}, {313, 241, 0}}},
        {"the rows above and below the icons open nothing",
         {{490, 2, 0}, {490, 36, 0}, {510, 10, 0}}},
        {"icons are 32 wide, 33 apart: the column between two belongs to neither",
         {{509, 10, 0}, {476, 10, 0}, {477, 10, 1}, {476, 10, 1}, {475, 10, 2}, {444, 10, 2}, {443, 10, 2}}},
    };
    for (const path& p : paths) {
        SCOPED_TRACE(p.what);
        // Each path starts with no tab open, so the end of one cannot change the next.
        fen->ui_tab = 0;
        for (const point& at : p.points)
            EXPECT_EQ(frame(at.x, at.y), at.tab) << "at " << at.x << "," << at.y;
    }
}

TEST_F(tabs, map_offsets_stay_zero_unless_randomised)
{
    fen->minimap_rotation_offset = 0;
    fen->minimap_zoom_offset = 0;
    for (int i = 0; i < 20; i++)
        frame(460, 10);
    EXPECT_EQ(fen->minimap_rotation_offset, 0);
    EXPECT_EQ(fen->minimap_zoom_offset, 0);

    fen->options->view_randomisation = 1;
    // The sets are sorted, so begin and rbegin give the smallest and largest offset seen.
    std::set<int> rotations;
    std::set<int> zooms;
    for (int i = 0; i < 3000; i++) {
        frame(460, 10);
        rotations.insert(fen->minimap_rotation_offset);
        zooms.insert(fen->minimap_zoom_offset);
    }
    fen->options->view_randomisation = 0;
    EXPECT_GE(*rotations.begin(), -6);
    EXPECT_LE(*rotations.rbegin(), 6);
    EXPECT_GE(*zooms.begin(), -11);
    EXPECT_LE(*zooms.rbegin(), 11);
    // The ranges hold 13 and 23 values. Asking for at least 11 and 19 of them leaves room for a
    // few that the random draws missed.
    EXPECT_GT(rotations.size(), 10u);
    EXPECT_GT(zooms.size(), 18u);
}

TEST_F(tabs, a_dragged_thumb_leaves_the_tabs_alone)
{
    EXPECT_EQ(frame(490, 10), 1);
    panel* p = fen->panel_quests;
    // The panel is dereferenced next, so a null one must end the test here.
    ASSERT_NE(p, nullptr);
    p->scroll_dragging[static_cast<size_t>(fen->control_quest_list)] = 1;
    EXPECT_EQ(frame(460, 10), 1);             // over another icon
    EXPECT_EQ(frame(10, 300), 1);             // far outside the panel
    // With the option off, the thumb that is still held no longer pins the tab, and the same point
    // now switches to tab 2.
    fen->options->scroll_drag_outside = 0;
    EXPECT_EQ(frame(460, 10), 2);
    fen->options->scroll_drag_outside = 1;
    p->scroll_dragging[static_cast<size_t>(fen->control_quest_list)] = 0;
}

TEST_F(tabs, wiki_mode_adds_the_hovered_tabs_page_every_frame)
{
    fen->wiki_mode = 1;
    fen->options->wiki_lookup = 1;
    struct wiki_case {
        int x, y;
        const char* target;
        const char* page;
    };
    // the inventory icon twice (opened, then already open), the Map's own page
    const std::vector<wiki_case> cases = {{490, 10, "Inventory", "Inventory"}, {490, 10, "Inventory", "Inventory"},
                                          {490, 30, "Inventory", "Inventory"}, {460, 10, "Map", "Duskhaven_Classic_Map"},
                                          {330, 10, "Options", "Options"}};
    for (const wiki_case& c : cases) {
        frame(c.x, c.y);
        // menu_count is not cleared between frames by the test, so entries that piled up would
        // make found 2 on the second inventory row.
        int found = 0;
        for (int i = 0; i < fen->menu_count; i++) {
            const menu_item& m = fen->menu_items[i];
            if (m.type != MENU_WIKI)
                continue;
            found++;
            EXPECT_EQ(std::string(m.target), c.target);
            EXPECT_EQ(std::string(m.extra), c.page);
        }
        EXPECT_EQ(found, 1) << c.x << "," << c.y;
    }
    fen->wiki_mode = 0;
    fen->options->wiki_lookup = 0;
}

TEST_F(tabs, the_counter_turns_from_green_to_red)
{
    fen->options->inventory_count = 1;
    struct count_case {
        int n;
        uint32_t colour;
    };
    // The counts 5 and 6 sit on either side of the first colour change, and 30 is the full
    // inventory's pure red.
    const std::vector<count_case> cases = {{0, 0x00FF00},  {5, 0x00FF00},  {6, 0x80FF00},
                                           {15, 0xC0FF00}, {25, 0xFF7000}, {29, 0xFF3000}, {30, 0xFF0000}};
    surface* s = fen->surface;
    for (const count_case& c : cases) {
        fen->inventory_item_count = c.n;
        // Without a clear, a colour left by the previous count could satisfy the check.
        surface_clear(s);
        fenclient_draw_inventory_count(fen);
        std::set<uint32_t> seen;
        // It is enough that the colour appears somewhere in these 20 rows by 34 columns at the
        // right edge; the mask drops the top byte so that only red, green and blue are compared.
        for (int y = 10; y < 30; y++)
            for (int x = s->width - 34; x < s->width; x++)
                seen.insert(s->pixels[y * s->width + x] & 0xFFFFFF);
        EXPECT_TRUE(seen.count(c.colour)) << c.n;
    }
    fen->inventory_item_count = 0;
    fen->options->inventory_count = 0;
}

} // namespace
