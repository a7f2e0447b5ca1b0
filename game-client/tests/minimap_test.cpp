// The Map tab through the real client: the tile a click on the map stands
// for as the camera turns, the compass angle and the clicks the tab takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fenclient.h"
#include "golden.h"
#include "game/client_session.h"
#include "game_character.h"
#include "opcodes.h"
#include "options.h"
#include "surface.h"
#include "ui/menu.h"
#include "ui/minimap.h"
#include "ui/tabs.h"

namespace {

constexpr int CENTRE = 48 * 128 + 64;         // world units of region tile 48's centre

class minimap : public shared_session<minimap> {
  protected:
    void SetUp() override
    {
        shared_session::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NE(fen->local_player, nullptr);
        fen->local_player->world_x = CENTRE;
        fen->local_player->world_y = CENTRE;
        fen->local_tile_x = 48;
        fen->local_tile_y = 48;
        fen->ui_tab = UI_TAB_MAP;
        fen->minimap_rotation_offset = 0;
        fen->minimap_zoom_offset = 0;
        fenclient_draw_minimap_tab(fen, 0);   // open since the last frame
    }
    void TearDown() override { fen->options->compass_menu = 0; }
};

TEST_F(minimap, a_click_names_the_tile_under_it_as_the_camera_turns)
{
    // 57 pixels right of the centre is 1621 world units at zoom 192
    // ((57 << 14) / 576); 38 pixels below it 1080
    struct tile_case {
        int angle;
        int rx, ry;                          // from the panel's corner; the centre is (78, 76)
        int tx, ty;
    };
    const std::vector<tile_case> cases = {
        {0, 78, 76, 48, 48},    {0, 135, 76, 61, 48},   {0, 78, 114, 48, 40},
        {64, 135, 76, 48, 35},  {64, 78, 114, 40, 48},  {128, 135, 76, 35, 48},
        {128, 78, 114, 48, 56}, {192, 135, 76, 48, 61},
    };
    for (const tile_case& c : cases) {
        fen->camera_angle = c.angle;
        int tx = 0;
        int ty = 0;
        fenclient_minimap_click_tile(fen, c.rx, c.ry, &tx, &ty);
        EXPECT_EQ(tx, c.tx) << "angle " << c.angle << " at " << c.rx << "," << c.ry;
        EXPECT_EQ(ty, c.ty) << "angle " << c.angle << " at " << c.rx << "," << c.ry;
    }
    // the random offsets turn and zoom the map the same way
    fen->camera_angle = 0;
    fen->minimap_rotation_offset = 64;
    int tx = 0;
    int ty = 0;
    fenclient_minimap_click_tile(fen, 135, 76, &tx, &ty);
    EXPECT_EQ(tx, 48);
    EXPECT_EQ(ty, 35);
}

// One frame of the interface layer with a click at (x, y).
void frame(fenclient* fen, int x, int y, int button)
{
    fen->ui_tab = UI_TAB_MAP;
    fen->mouse_x = x;
    fen->mouse_y = y;
    fen->last_mouse_click = button;
    fenclient_draw_ui(fen);
}

TEST_F(minimap, a_left_click_walks_to_the_tile_under_it)
{
    struct walk_case {
        int angle;
        int tx, ty;                          // region tiles of the goal
    };
    // 57 pixels right of the centre and 38 below it
    const std::vector<walk_case> cases = {{0, 61, 40}, {64, 40, 35}, {128, 35, 56}};
    for (const walk_case& c : cases) {
        fen->camera_angle = c.angle;
        (void)session_->sent();
        frame(fen, 353 + 135, 36 + 114, 1);
        const auto frames = session_->sent();
        ASSERT_EQ(frames.size(), 1u) << "angle " << c.angle;
        const std::vector<uint8_t>& b = frames[0];
        ASSERT_EQ(b[0], OP_CLI_WALK_TILE);
        ASSERT_GE(b.size(), 5u);
        ASSERT_EQ(b.size() % 2, 1u);
        int gx = (b[1] << 8 | b[2]) - fen->region_origin_x;
        int gy = (b[3] << 8 | b[4]) - fen->region_origin_y;
        if (b.size() > 5) {
            gx += static_cast<int8_t>(b[b.size() - 2]);
            gy += static_cast<int8_t>(b[b.size() - 1]);
        }
        EXPECT_EQ(gx, c.tx) << "angle " << c.angle;
        EXPECT_EQ(gy, c.ty) << "angle " << c.angle;
    }
    // a right click neither walks nor finds an entry here
    frame(fen, 353 + 135, 36 + 114, 2);
    EXPECT_TRUE(session_->sent().empty());
    EXPECT_EQ(fen->menu_count, 0);
    EXPECT_EQ(fen->menu_open, 0);
}

TEST_F(minimap, the_compass_offers_four_looks_that_turn_the_camera)
{
    fen->options->compass_menu = 1;
    frame(fen, 353 + 10, 36 + 10, 0);
    ASSERT_EQ(fen->menu_count, 5);           // and the menu's own Cancel
    EXPECT_EQ(fen->menu_items[4].type, MENU_CANCEL);
    const char* names[4] = {"North", "East", "South", "West"};
    const int angles[4] = {128, 192, 0, 64};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(fen->menu_items[i].type, MENU_LOOK);
        EXPECT_STREQ(fen->menu_items[i].action, "Look");
        EXPECT_STREQ(fen->menu_items[i].target, names[i]);
        EXPECT_EQ(fen->menu_items[i].index, angles[i]);
    }
    // chosen from the box: West
    fen->camera_angle = 0;
    frame(fen, 353 + 10, 36 + 10, 2);
    ASSERT_EQ(fen->menu_open, 1);
    int row = -1;
    for (int r = 0; r < fen->menu_count; r++)
        if (std::string(fen->menu_items[fen->menu_order[r]].target) == "West")
            row = r;
    ASSERT_GE(row, 0);
    frame(fen, fen->menu_x + 10, fen->menu_y + MENU_ROW_HEIGHT * (row + 1) + 8, 1);
    EXPECT_EQ(fen->camera_angle, 64);
    EXPECT_TRUE(session_->sent().empty());
    // without the option the compass is part of the map
    fen->options->compass_menu = 0;
    frame(fen, 353 + 10, 36 + 10, 0);
    EXPECT_EQ(fen->menu_count, 0);
}

TEST_F(minimap, left_clicks_on_the_map_are_taken_right_clicks_are_not)
{
    // the panel: corner (353, 36); clicks count up to 195 right and 151 down
    struct click_case {
        int x, y, button;
        int compass;                         // option compass_menu
        int left;                            // last_mouse_click afterwards
    };
    const std::vector<click_case> cases = {
        {431, 112, 1, 0, 0}, {353, 36, 1, 0, 0}, {548, 187, 1, 0, 0}, {431, 112, 2, 0, 2},
        {352, 112, 1, 0, 1}, {431, 188, 1, 0, 1}, {370, 50, 1, 0, 0},
        {370, 50, 1, 1, 1},                  // the compass with its menu: entries, no walk
        {400, 50, 1, 1, 0},
    };
    for (const click_case& c : cases) {
        fen->options->compass_menu = c.compass;
        fen->mouse_x = c.x;
        fen->mouse_y = c.y;
        fen->last_mouse_click = c.button;
        fenclient_draw_minimap_tab(fen, 1);
        EXPECT_EQ(fen->last_mouse_click, c.left) << c.x << "," << c.y << " button " << c.button;
    }
    // without menu building nothing is taken
    fen->mouse_x = 431;
    fen->mouse_y = 112;
    fen->last_mouse_click = 1;
    fenclient_draw_minimap_tab(fen, 0);
    EXPECT_EQ(fen->last_mouse_click, 1);
    fen->last_mouse_click = 0;
    EXPECT_EQ(fen->ui_tab_min_x, 313);
    EXPECT_EQ(fen->ui_tab_max_y, 240);
}

TEST_F(minimap, a_dot_just_outside_the_clip_shows_what_reaches_in)
{
    surface* s = fen->surface;
    surface_set_bounds(s, 100, 100, 200, 200);
    struct dot_case {
        int x, y;
        bool drawn;
    };
    // a centre just outside still shows the arm that reaches in
    const std::vector<dot_case> cases = {{150, 150, true}, {99, 150, true},  {97, 150, false},
                                         {150, 200, true}, {150, 203, false}, {200, 150, true}, {200, 99, false}};
    for (const dot_case& c : cases) {
        surface_clear(s);
        fenclient_draw_minimap_dot(fen, c.x, c.y, 0x00FF00);
        int n = 0;
        for (int i = 0; i < s->width * s->height; i++)
            n += (s->pixels[i] & 0xFFFFFF) == 0x00FF00;
        EXPECT_EQ(n > 0, c.drawn) << c.x << "," << c.y;
    }
    surface_reset_bounds(s);
}

TEST_F(minimap, a_turned_map_with_its_dots_and_compass)
{
    surface* s = fen->surface;
    // a picture of our own in the minimap's slot: squares of 8 tiles, one
    // red square where the local player stands
    surface_clear(s);
    for (int y = 0; y < 285; y += 24)
        for (int x = 0; x < 285; x += 24)
            surface_draw_box(s, x, y, 24, 24, ((x + y) / 24) % 2 ? 0x306030 : 0x508050);
    surface_draw_box(s, 141, 141, 6, 6, 0x903030);
    surface_capture_sprite(s, fen->sprite_media - 1, 0, 0, 285, 285);
    // an object, a ground item, an NPC, a friend online here, one elsewhere, a stranger
    fen->object_count = 1;
    fen->objects[0].x = 52;
    fen->objects[0].y = 48;
    fen->ground_item_count = 1;
    fen->ground_items[0].x = 46;
    fen->ground_items[0].y = 51;
    ASSERT_NE(fenclient_add_npc(fen, 3, 48 * 128 + 64, 44 * 128 + 64, 0, 1), nullptr);
    const int64_t names[3] = {1001, 1002, 1003};
    const int where[3][2] = {{50, 50}, {44, 47}, {49, 53}};
    for (int i = 0; i < 3; i++) {
        game_character* c = fenclient_add_player(fen, 10 + i, where[i][0] * 128 + 64, where[i][1] * 128 + 64, 0);
        ASSERT_NE(c, nullptr);
        c->name_base37 = names[i];
    }
    fen->friend_list_count = 2;
    fen->friend_list[0] = 1001;
    fen->friend_list_online[0] = 255;
    fen->friend_list[1] = 1002;
    fen->friend_list_online[1] = 3;          // on another world: white
    fen->camera_angle = 32;
    surface_clear(s);
    fenclient_draw_minimap_tab(fen, 0);
    std::vector<uint32_t> part(156 * 152);
    for (int y = 0; y < 152; y++)
        for (int x = 0; x < 156; x++)
            part[static_cast<size_t>(y * 156 + x)] = s->pixels[(36 + y) * s->width + 353 + x];
    EXPECT_TRUE(golden_match("minimap_tab", part.data(), 156, 152));
    // the local player's white centre, the friend's green, no green for the other
    int green = 0;
    for (uint32_t p : part)
        green += (p & 0xFFFFFF) == 0x00FF00;
    EXPECT_EQ(green, 5);
    fen->friend_list_count = 0;
    fen->object_count = 0;
    fen->ground_item_count = 0;
}

} // namespace
