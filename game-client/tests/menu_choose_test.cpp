// Choosing from the menu: the sort, the hover text, the click and the box,
// then every action against the stream: the walk first where it needs one,
// the message's opcode and bytes, and what changes here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "menu_fixture.h"
#include "ui/chat.h"
#include "ui/menu.h"

namespace {

// Menu entries hold tiles within the region, while the messages carry server tiles, so the
// expected bytes add these two.
constexpr int ORIGIN_X = 48;        // region origin, server tiles
constexpr int ORIGIN_Y = 1328;

// Each test gets a fresh client of its own. The order of the members matters: defs is built before
// c and destroyed after it, and fen is read from c, so c has to stand above it.
struct choose : ::testing::Test {
    menu_definitions defs;
    bare_client c;
    fenclient* fen = c.fen;
    void SetUp() override
    {
        fen->region_origin_x = ORIGIN_X;
        fen->region_origin_y = ORIGIN_Y;
        fen->world_offset_x = 2304;
        fen->world_offset_y = 1776;
        // The player stands on tile (10, 10), where the walks in these tests begin.
        fen->local_tile_x = 10;
        fen->local_tile_y = 10;
        c.open_grid();
    }
    // Returns the stored entry itself, so a test can set its index on the spot.
    menu_item& add(int type, const char* action, const char* target)
    {
        return *fenclient_add_menu_item(fen, type, action, target);
    }
    std::string hover()
    {
        char text[MENU_HOVER_TEXT_SIZE];
        fenclient_menu_hover_text(fen, text, sizeof text);
        return text;
    }
    // Sorting rearranges menu_order, whose values are indexes into menu_items; the items stay
    // where they were added.
    std::vector<int> order() const
    {
        return std::vector<int>(fen->menu_order, fen->menu_order + fen->menu_count);
    }
};

TEST_F(choose, entries_sort_by_type_keeping_equal_types_in_the_order_added)
{
    add(MENU_OBJECT_EXAMINE, "Examine", "@cya@Tree");      // 0
    add(MENU_WALK, "Walk here", "");                       // 1
    add(MENU_NPC_TALK, "Talk-to", "@yel@Guard");           // 2
    add(MENU_NPC_ATTACK, "Attack", "@yel@Guard");          // 3
    add(MENU_OBJECT_EXAMINE, "Examine", "@cya@Rock");      // 4
    add(MENU_PLAYER_TRADE, "Trade with", "@whi@Bob");      // 5
    add(MENU_NPC_ATTACK_HIGHER, "Attack", "@yel@Ogre");    // 6
    add(MENU_NPC_TALK, "Talk-to", "@yel@Ogre");            // 7
    fenclient_create_top_menu(fen);
    // The two Talk-to entries stay as 2, 7 and the two Examine entries as 0, 4. Attack on the
    // Guard comes first, but the attack on a higher NPC, entry 6, sorts after Walk here, so a
    // plain left click there walks.
    EXPECT_EQ(order(), (std::vector<int>{3, 2, 7, 1, 6, 5, 0, 4}));
    EXPECT_EQ(fen->menu_count, 8);                         // nothing pending: no Cancel
    // Of the eight entries one is named and seven are counted. The target brings its own colour
    // code, which is why @whi@ and @yel@ stand side by side.
    EXPECT_EQ(hover(), "Attack: @whi@@yel@Guard@whi@ / 7 more options");
}

TEST_F(choose, the_hover_text_names_the_first_action_and_the_first_target)
{
    struct entry {
        int type;
        const char* action;
        const char* target;
    };
    // An item in hand or wiki mode adds a Cancel entry. That is why an empty list gives a count of
    // 1, and the single Use entry a count of 2 and "1 more option". In the second row Walk here
    // sorts first but has no target, so the text borrows the Tree from the entry after it.
    struct row {
        const char* what;
        int item, wiki;
        std::vector<entry> entries;
        const char* want;
        int count;                                       // Cancel counted
    };
    const row rows[] = {
        {"walking alone: no text", -1, 0, {{MENU_WALK, "Walk here", ""}}, "", 1},
        {"walking first, a target after it", -1, 0, {{MENU_OBJECT_EXAMINE, "Examine", "@cya@Tree"}, {MENU_WALK, "Walk here", ""}},
         "Walk here: @whi@@cya@Tree@whi@ / 1 more option", 2},
        {"an item in hand over nothing", 2, 0, {}, "Choose a target", 1},
        {"an item in hand over an NPC", 2, 0, {{MENU_NPC_USE, "Use Knife with", "@yel@Guard"}},
         "@whi@Use Knife with @yel@Guard@whi@ / 1 more option", 2},
        {"wiki mode over nothing", -1, 1, {}, "@cya@Choose a wiki lookup target", 1},
        {"three entries", -1, 0,
         {{MENU_NPC_TALK, "Talk-to", "@yel@Guard"}, {MENU_NPC_EXAMINE, "Examine", "@yel@Guard"}, {MENU_WALK, "Walk here", ""}},
         "Talk-to: @whi@@yel@Guard@whi@ / 2 more options", 3},
    };
    for (const row& r : rows) {
        // Emptying the list also drops the Cancel that the previous row may have added.
        fen->menu_count = 0;
        fen->selected_item = r.item;
        fen->wiki_mode = static_cast<uint8_t>(r.wiki);
        for (const entry& e : r.entries)
            add(e.type, e.action, e.target);
        fenclient_create_top_menu(fen);
        EXPECT_EQ(fen->menu_count, r.count) << r.what;
        EXPECT_EQ(hover(), r.want) << r.what;
    }
    // a compass or bank entry brings Cancel too, sorted last
    fen->selected_item = -1;
    fen->wiki_mode = 0;
    fen->menu_count = 0;
    add(MENU_LOOK, "Look", "North");
    fenclient_create_top_menu(fen);
    ASSERT_EQ(fen->menu_count, 2);
    // Look was the only entry added, so the second place in the order must hold the Cancel.
    EXPECT_EQ(fen->menu_items[fen->menu_order[1]].type, MENU_CANCEL);
}

TEST_F(choose, a_left_click_does_the_first_entry_and_the_other_button_opens_the_box)
{
    struct row {
        const char* what;
        int one_button, click, entries;
        bool acts, opens;
    };
    const row rows[] = {
        {"left click", 0, 1, 2, true, false},
        {"right click", 0, 2, 2, false, true},
        {"one button: left over several entries opens", 1, 1, 2, false, true},
        {"one button: left over one entry acts", 1, 1, 1, true, false},
        {"one button: right does nothing", 1, 2, 2, false, false},
    };
    for (const row& r : rows) {
        fen->menu_count = 0;
        // Some rows leave the box open, and the next must start with it closed.
        fen->menu_open = 0;
        fen->settings_mouse_button_one = static_cast<uint8_t>(r.one_button);
        // Trade sorts ahead of Follow, so it is the entry a direct click carries out, whether one
        // or two were added.
        add(MENU_PLAYER_TRADE, "Trade with", "@whi@Bob").index = 9;
        if (r.entries > 1)
            add(MENU_PLAYER_FOLLOW, "Follow", "@whi@Bob").index = 9;
        fen->last_mouse_click = r.click;
        fenclient_create_top_menu(fen);
        const std::vector<bytes> got = c.sent();
        // The whole list of messages is compared, so a row that opens the box or does nothing must
        // also send nothing.
        EXPECT_EQ(got, r.acts ? std::vector<bytes>{body_writer(OP_CLI_TRADE_PLAYER).u16(9).b} : std::vector<bytes>{})
            << r.what;
        EXPECT_EQ(fen->menu_open, r.opens ? 1 : 0) << r.what;
        // A click that acted or opened the box is used up and reads 0. The right click in
        // one-button mode did neither and keeps its value.
        EXPECT_EQ(fen->last_mouse_click, r.acts || r.opens ? 0 : r.click) << r.what;
    }
}

TEST_F(choose, the_box_stays_inside_the_surface_and_a_click_on_a_row_does_it)
{
    const int types[] = {MENU_PLAYER_TRADE, MENU_PLAYER_FOLLOW, MENU_PLAYER_DUEL, MENU_PLAYER_TRADE};
    // The index equals the entry's number, so the message sent later tells which entry was carried
    // out.
    for (int i = 0; i < 4; ++i)
        add(types[i], "Trade with", "@whi@Bob").index = static_cast<int16_t>(i);
    struct row {
        int mouse_x, mouse_y;
        // The box is centred on the mouse and starts 7 above it: 200 - 5 / 2 = 198 and 100 - 7 =
        // 93. At mouse x 511 that would be 509, too far right for a box of 5, so it moves back to
        // 505. At mouse y 345 it would start at 338 and is moved up to 346 - 75 - 31 = 240.
        int want_x, want_y;
    };
    // no font is loaded here, so the box is 5 wide; 5 rows of 15
    const row rows[] = {
        {200, 100, 198, 93},
        {511, 100, 505, 93},                             // right edge less 2
        {200, 345, 198, 346 - 75 - 31},                  // bottom edge less 31
        {0, 0, 0, 0},                                    // never left of or above 0
    };
    for (const row& r : rows) {
        fen->menu_count = 4;
        fen->mouse_x = r.mouse_x;
        fen->mouse_y = r.mouse_y;
        fen->last_mouse_click = 2;
        fenclient_create_top_menu(fen);
        ASSERT_EQ(fen->menu_open, 1);
        EXPECT_EQ(fen->menu_x, r.want_x) << r.mouse_x << "," << r.mouse_y;
        EXPECT_EQ(fen->menu_y, r.want_y) << r.mouse_x << "," << r.mouse_y;
        EXPECT_EQ(fen->menu_width, 5);
        // The title takes a row of its own: one title and four entries at 15 each make 75.
        EXPECT_EQ(fen->menu_height, 75);
    }
    // The clicks below are at x 10 and x 120. A box 5 wide would be missed by both; at 100 the
    // first falls inside and the second outside.
    fen->menu_width = 100;                           // as a font would make it
    struct click {
        const char* what;
        int x, y;
        bytes want;                                  // empty: nothing done
    };
    // Row 0 is the title, at y 0 to 14, so the third entry covers 45 to 59 and the click at 50
    // hits it. That entry is the Follow with index 1, hence the 1 in its message.
    const click clicks[] = {
        {"the third row", 10, 15 * 3 + 5, body_writer(OP_CLI_FOLLOW_PLAYER).u16(1).b},
        {"the title", 10, 5, {}},
        {"right of the rows", 120, 20, {}},
    };
    for (const click& k : clicks) {
        fen->menu_count = 4;
        fen->menu_order[2] = 1;                      // the third row is entry 1
        // Each click closes the box, even one that hits no entry, so it is opened again by hand
        // for each case.
        fen->menu_open = 1;
        fen->menu_x = 0;
        fen->menu_y = 0;
        fen->mouse_x = k.x;
        fen->mouse_y = k.y;
        fen->last_mouse_click = 1;
        fenclient_draw_right_click_menu(fen);
        EXPECT_EQ(fen->menu_open, 0) << k.what;
        const std::vector<bytes> got = c.sent();
        if (k.want.empty()) {
            EXPECT_TRUE(got.empty()) << k.what;
        } else {
            EXPECT_EQ(got, std::vector<bytes>{k.want}) << k.what;
        }
    }
    // the mouse straying more than 10 pixels closes it
    fen->menu_open = 1;
    // The box runs from 0 to 100, so 111 is 11 pixels past its right edge, one more than is
    // allowed. No button is down, so only the distance can close it.
    fen->mouse_x = 100 + 11;
    fen->mouse_y = 20;
    fen->last_mouse_click = 0;
    fenclient_draw_right_click_menu(fen);
    EXPECT_EQ(fen->menu_open, 0);
}

// Every action with its message and what it leaves behind.
TEST_F(choose, every_action_sends_its_message_after_the_walk_it_needs)
{
    // Tile (12, 14) of the region becomes (60, 1342) on the server.
    const int ax = ORIGIN_X + 12, ay = ORIGIN_Y + 14;
    // Characters are placed in units of 128 to a tile, and the 64 puts them in its middle: 1984 /
    // 128 gives tile 15 and 1344 / 128 gives tile 10.
    const int cx = 15 * 128 + 64, cy = 10 * 128 + 64;       // a character on tile (15, 10)
    struct row {
        menu_item entry;
        int walk;                                           // opcode of the walk first, 0 none
        bytes want;
        // The rows start with spell 3 and item 4 selected, so a 3 or 4 here means the selection is
        // kept and -1 that the action used it up.
        int spell_after, item_after;
    };
    auto e = [](int type, int x, int y, int index, int param, int amount) {
        menu_item m;
        m.type = type;
        m.x = x;
        m.y = y;
        m.index = static_cast<int16_t>(index);
        m.param = static_cast<int16_t>(param);
        m.amount = amount;
        return m;
    };
    // The cast rows clear only the spell and the use rows only the item; dropping clears the item
    // too. Where the spell or item number comes from depends on the target: usually param, but
    // amount for objects, and index for casts on the ground or on oneself. A wall's index travels
    // as one byte, the other indexes sent as two.
    const row rows[] = {
        {e(MENU_GROUND_ITEM_CAST, 12, 14, 0, 3, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_ITEM_CAST).u16(ax).u16(ay).u16(0).u16(3).b, -1, 4},
        {e(MENU_GROUND_ITEM_USE, 12, 14, 0, 4, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_ITEM_USEWITH).u16(ax).u16(ay).u16(0).u16(4).b, 3, -1},
        {e(MENU_GROUND_ITEM_TAKE, 12, 14, 0, 0, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_ITEM_TAKE).u16(ax).u16(ay).u16(0).u16(0).b, 3, 4},
        {e(MENU_WALL_CAST, 12, 14, 1, 4, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_BOUND_CAST).u16(ax).u16(ay).u8(1).u16(4).b, -1, 4},
        {e(MENU_WALL_USE, 12, 14, 1, 4, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_BOUND_USEWITH).u16(ax).u16(ay).u8(1).u16(4).b, 3, -1},
        {e(MENU_WALL_COMMAND1, 12, 14, 0, 0, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_BOUND_OP1).u16(ax).u16(ay).u8(0).b, 3, 4},
        {e(MENU_WALL_COMMAND2, 12, 14, 2, 0, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_BOUND_OP2).u16(ax).u16(ay).u8(2).b, 3, 4},
        {e(MENU_OBJECT_CAST, 12, 14, 2, 0, 5), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_LOC_CAST).u16(ax).u16(ay).u16(5).b, -1, 4},
        {e(MENU_OBJECT_USE, 12, 14, 2, 0, 4), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_LOC_USEWITH).u16(ax).u16(ay).u16(4).b, 3, -1},
        {e(MENU_OBJECT_COMMAND1, 12, 14, 2, 0, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_LOC_OP1).u16(ax).u16(ay).b, 3, 4},
        {e(MENU_OBJECT_COMMAND2, 12, 14, 2, 0, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_LOC_OP2).u16(ax).u16(ay).b, 3, 4},
        {e(MENU_INVENTORY_CAST, 0, 0, 7, 3, 0), 0, body_writer(OP_CLI_INV_CAST).u16(7).u16(3).b, -1, 4},
        {e(MENU_INVENTORY_USE_WITH, 0, 0, 7, 4, 0), 0, body_writer(OP_CLI_INV_USEWITH).u16(7).u16(4).b, 3, -1},
        {e(MENU_INVENTORY_UNWEAR, 0, 0, 7, 0, 0), 0, body_writer(OP_CLI_INV_UNWEAR).u16(7).b, 3, 4},
        {e(MENU_INVENTORY_WEAR, 0, 0, 7, 0, 0), 0, body_writer(OP_CLI_INV_WEAR).u16(7).b, 3, 4},
        {e(MENU_INVENTORY_COMMAND, 0, 0, 7, 0, 0), 0, body_writer(OP_CLI_INV_OP1).u16(7).b, 3, 4},
        {e(MENU_INVENTORY_DROP, 0, 0, 4, 0, 0), 0, body_writer(OP_CLI_INV_DROP).u16(4).b, 3, -1},
        {e(MENU_NPC_CAST, cx, cy, 40, 2, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_NPC_CAST).u16(40).u16(2).b, -1, 4},
        {e(MENU_NPC_USE, cx, cy, 40, 4, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_NPC_USEWITH).u16(40).u16(4).b, 3, -1},
        {e(MENU_NPC_ATTACK, cx, cy, 40, 0, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_NPC_ATTACK).u16(40).b, 3, 4},
        {e(MENU_NPC_ATTACK_HIGHER, cx, cy, 40, 0, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_NPC_ATTACK).u16(40).b, 3, 4},
        {e(MENU_NPC_TALK, cx, cy, 40, 0, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_NPC_TALK).u16(40).b, 3, 4},
        {e(MENU_NPC_COMMAND, cx, cy, 40, 0, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_NPC_OP1).u16(40).b, 3, 4},
        {e(MENU_PLAYER_CAST, cx, cy, 9, 2, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_PLAYER_CAST).u16(9).u16(2).b, -1, 4},
        {e(MENU_PLAYER_ATTACK, cx, cy, 9, 0, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_PLAYER_ATTACK).u16(9).b, 3, 4},
        {e(MENU_PLAYER_ATTACK_FAR, cx, cy, 9, 0, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_PLAYER_ATTACK).u16(9).b, 3, 4},
        {e(MENU_PLAYER_USE, cx, cy, 9, 4, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_PLAYER_USEWITH).u16(9).u16(4).b, 3, -1},
        {e(MENU_PLAYER_DUEL, cx, cy, 9, 0, 0), 0, body_writer(OP_CLI_DUEL_PLAYER).u16(9).b, 3, 4},
        {e(MENU_PLAYER_TRADE, cx, cy, 9, 0, 0), 0, body_writer(OP_CLI_TRADE_PLAYER).u16(9).b, 3, 4},
        {e(MENU_PLAYER_FOLLOW, cx, cy, 9, 0, 0), 0, body_writer(OP_CLI_FOLLOW_PLAYER).u16(9).b, 3, 4},
        {e(MENU_GROUND_CAST, 12, 14, 6, 0, 0), OP_CLI_WALK_ENTITY, body_writer(OP_CLI_GROUND_CAST).u16(ax).u16(ay).u16(6).b, -1, 4},
        {e(MENU_SELF_CAST, 0, 0, 1, 0, 0), 0, body_writer(OP_CLI_SELF_CAST).u16(1).b, -1, 4},
    };
    // The drop row looks up the item in slot 4 to name it, so the slot holds item 1, the Knife,
    // and the count of 5 takes that slot in.
    fen->inventory_item_count = 5;
    fen->inventory_items[4] = 1;
    for (const row& r : rows) {
        // Many rows clear one of the two selections, so both are set again for each row.
        fen->selected_spell = 3;
        fen->selected_item = 4;
        fen->menu_count = 1;
        fen->menu_items[0] = r.entry;
        fenclient_menu_item_click(fen, 0);
        const std::vector<bytes> got = c.sent();
        // An action with a walk gives exactly two messages, the walk first; the others give one.
        const size_t n = r.walk ? 2 : 1;
        ASSERT_EQ(got.size(), n) << r.entry.type;
        if (r.walk) {
            // Only the opcode of the walk is checked here, since its route depends on the target;
            // one walk is checked in full after the loop.
            EXPECT_EQ(got[0][0], r.walk) << r.entry.type;
        }
        EXPECT_EQ(got[n - 1], r.want) << r.entry.type;
        EXPECT_EQ(fen->selected_spell, r.spell_after) << r.entry.type;
        EXPECT_EQ(fen->selected_item, r.item_after) << r.entry.type;
    }
    // an NPC is walked to its tile: (15, 10) straight east is the start
    fen->menu_items[0] = e(MENU_NPC_TALK, cx, cy, 40, 0, 0);
    fenclient_menu_item_click(fen, 0);
    // From (10, 10) the way to (15, 10) is one straight line, so the message holds a single point,
    // (63, 1338), and no steps after it.
    EXPECT_EQ(c.sent()[0], body_writer(OP_CLI_WALK_ENTITY).u16(ORIGIN_X + 15).u16(ORIGIN_Y + 10).b);
    // The newest line comes first. The drop row wrote this one and the rows after it wrote none,
    // so it is still at the front.
    EXPECT_STREQ(fen->recent_messages[0], "@whi@Dropping Knife");
}

TEST_F(choose, local_actions_walk_select_examine_turn_and_cancel)
{
    menu_item m;
    // The entry is rebuilt for each click, so nothing carries over from the last one. The tile
    // (12, 10) matters only to the walk; the other actions tested here leave it unused.
    auto click = [&](int type, int index) {
        m = menu_item{};
        m.type = type;
        m.index = static_cast<int16_t>(index);
        m.x = 12;
        m.y = 10;
        fen->menu_count = 1;
        fen->menu_items[0] = m;
        fenclient_menu_item_click(fen, 0);
    };
    click(MENU_WALK, 0);
    // Walking to bare ground uses its own opcode, not the one that comes before actions on a
    // target. The tile (12, 10) goes out as (60, 1338).
    EXPECT_EQ(c.sent(), std::vector<bytes>{body_writer(OP_CLI_WALK_TILE).u16(ORIGIN_X + 12).u16(ORIGIN_Y + 10).b});
    EXPECT_EQ(fen->walk_marker_timer, 24);
    // For Look the index is the camera angle itself.
    click(MENU_LOOK, 192);
    EXPECT_EQ(fen->camera_angle, 192);
    fen->inventory_item_count = 3;
    fen->inventory_items[2] = 1;
    fen->ui_tab = 1;
    // Here the index is an inventory slot: slot 2 holds item 1, which gives the name Knife. The
    // choice also closes the open tab, so ui_tab goes from 1 to 0.
    click(MENU_INVENTORY_USE, 2);
    EXPECT_EQ(fen->selected_item, 2);
    EXPECT_STREQ(fen->selected_item_name, "Knife");
    EXPECT_EQ(fen->ui_tab, 0);
    fen->selected_spell = 4;
    fen->wiki_mode = 1;
    // An item, a spell and wiki mode are all pending at this point, and one Cancel must clear the
    // three of them.
    click(MENU_CANCEL, 0);
    EXPECT_EQ(fen->selected_item, -1);
    EXPECT_EQ(fen->selected_spell, -1);
    EXPECT_EQ(fen->wiki_mode, 0);
    struct examine {
        int type, index;
        const char* line;
    };
    // For the item row the index is the item id, 1 for the Knife, and not a slot as it is for Use
    // above.
    const examine rows[] = {
        {MENU_GROUND_ITEM_EXAMINE, 0, "@whi@Ew it's a pile of bones"},
        {MENU_WALL_EXAMINE, 0, "@whi@A wooden door"},
        {MENU_OBJECT_EXAMINE, 0, "@whi@A tall tree"},
        {MENU_NPC_EXAMINE, 0, "@whi@He guards the gate"},
        {MENU_ITEM_EXAMINE, 1, "@whi@A sharp knife"},
    };
    for (const examine& r : rows) {
        click(r.type, r.index);
        EXPECT_STREQ(fen->recent_messages[0], r.line) << r.type;
    }
    // large stacks add their totals when amounts are condensed
    fen->inventory_item_count = 1;
    fen->inventory_items[0] = 1;
    fen->inventory_amounts[0] = 123456;
    fen->bank_shown = 1;
    fen->bank_item_count = 2;
    // The Knife is in the second bank slot, so the total has to be found by item id.
    fen->bank_items[1] = 1;
    fen->bank_amounts[1] = 2000000;
    click(MENU_ITEM_EXAMINE, 1);
    // The newest line comes first, so the lines are read backwards: the description was written
    // first, then the bank total, then the inventory total.
    EXPECT_STREQ(fen->recent_messages[2], "@whi@A sharp knife");
    EXPECT_STREQ(fen->recent_messages[1], "@whi@Total Knife in bank: 2,000,000");
    EXPECT_STREQ(fen->recent_messages[0], "@whi@Total Knife in inventory: 123,456");
    // The walk's message was already read above, so this shows that none of the later actions sent
    // anything.
    EXPECT_TRUE(c.sent().empty());
}

TEST_F(choose, bank_and_offer_entries_move_their_amount_or_ask_for_one)
{
    fen->inventory_item_count = 1;
    fen->inventory_items[0] = 1;
    fen->inventory_amounts[0] = 50;
    struct row {
        int type, amount, trade;
        int opcode;                 // of the message sent, 0 none
        int bank_mode, offer_mode;  // of the amount entry opened, -1 none
    };
    // The sign of the amount decides: a positive one is moved at once, while a negative one opens
    // the amount entry with its opposite as the limit. So -500 asks for a number up to 500.
    const row rows[] = {
        {MENU_BANK_WITHDRAW, 10, 0, OP_CLI_BANK_WITHDRAW, -1, -1},
        {MENU_BANK_DEPOSIT, 10, 0, OP_CLI_BANK_DEPOSIT, -1, -1},
        {MENU_OFFER, 1, 1, OP_CLI_TRADE_UPDATE, -1, -1},
        {MENU_OFFER, 1, 0, OP_CLI_DUEL_OFFER, -1, -1},
        {MENU_BANK_WITHDRAW, -500, 0, 0, 1, -1},
        {MENU_BANK_DEPOSIT, -50, 0, 0, 2, -1},
        {MENU_OFFER, -50, 1, 0, -1, 0},
        {MENU_OFFER_REMOVE, -50, 1, 0, -1, 1},
    };
    for (const row& r : rows) {
        // The values are set to "nothing asked" before each row, since a row that opens the amount
        // entry would otherwise show through in the next.
        fen->offer_x_shown = 0;
        fen->bank_offer_x_mode = -1;
        fen->transaction_offer_x_mode = -1;
        fen->trade_shown = static_cast<uint8_t>(r.trade);
        // Exactly one of the trade and duel windows is up, and that alone decides which message an
        // Offer becomes.
        fen->duel_shown = static_cast<uint8_t>(!r.trade);
        menu_item m;
        m.type = r.type;
        // The index is the item id, which comes back as offer_x_item and in the bank messages.
        m.index = 1;
        m.amount = r.amount;
        fen->menu_count = 1;
        fen->menu_items[0] = m;
        fenclient_menu_item_click(fen, 0);
        const std::vector<bytes> got = c.sent();
        if (r.opcode) {
            ASSERT_EQ(got.size(), 1u) << r.type << " " << r.amount;
            EXPECT_EQ(got[0][0], r.opcode) << r.type;
            if (r.opcode == OP_CLI_BANK_WITHDRAW || r.opcode == OP_CLI_BANK_DEPOSIT) {
                // The length is checked first because the next line takes the four bytes after the
                // opcode. They are item 1 and amount 10, two bytes each, high byte first: 0, 1, 0,
                // 10.
                ASSERT_GE(got[0].size(), 5u);
                EXPECT_EQ(bytes(got[0].begin() + 1, got[0].begin() + 5), (bytes{0, 1, 0, 10})) << r.type;
            }
            EXPECT_EQ(fen->offer_x_shown, 0);
        } else {
            EXPECT_TRUE(got.empty()) << r.type;
            EXPECT_EQ(fen->offer_x_shown, 1) << r.type;
            EXPECT_EQ(fen->offer_x_item, 1);
            EXPECT_EQ(fen->offer_x_max, -r.amount);
            EXPECT_EQ(fen->offer_x_amount, 0);
            EXPECT_EQ(fen->bank_offer_x_mode, r.bank_mode) << r.type;
            // One of the two modes is set and the other stays -1, so the number typed later goes
            // either to the bank or to the offer.
            EXPECT_EQ(fen->transaction_offer_x_mode, r.offer_mode) << r.type;
        }
    }
}

TEST_F(choose, the_browser_gets_the_url_as_one_argument)
{
    // The command is split at blanks, and only double quotes keep words together and are removed.
    // Single quotes are plain characters, so 'rm and ~' stay separate arguments. The address takes
    // the place of %s, or goes at the end where there is none, and an empty command gives no
    // arguments.
    struct row {
        const char* command;
        std::vector<std::string> want;
    };
    const char* url = "https://wiki.test/w/Special:Lookup?type=npc&id=2&name=Town%20crier";
    const row rows[] = {
        {"xdg-open %s", {"xdg-open", url}},
        {"explorer \"%s\"", {"explorer", url}},
        {"firefox --new-tab", {"firefox", "--new-tab", url}},
        {"  \"/opt/my browser/run\"   %s  ", {"/opt/my browser/run", url}},
        {"sh -c 'rm -rf ~' %s", {"sh", "-c", "'rm", "-rf", "~'", url}},
        {"", {}},
    };
    for (const row& r : rows) {
        char args[8][256];
        const int n = fenclient_browser_arguments(r.command, url, args, 8);
        // Each row of args is a C string, and the vector builds one std::string from each of the
        // first n.
        std::vector<std::string> got(args, args + n);
        EXPECT_EQ(got, r.want) << r.command;
    }

    // a page with a quote and a blank reaches a real program encoded, as one argument
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("menu_browser_" + std::to_string(getpid()));
    // The process id in the name keeps test runs at the same time out of each other's directory.
    std::filesystem::create_directories(dir);
    const std::filesystem::path script = dir / "browser";
    {
        std::ofstream f(script);
        // The script writes each argument in brackets on a line of its own, to a file named after
        // itself with .out added. An address broken at a blank would show up as several lines.
        f << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$0.out\"\n";
    }
    // The script is started as a program, so it needs the right to execute.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The doubled percent sign leaves a literal %s in the option, which the client fills in when
    // it opens the page. The same goes for the wiki address below.
    std::snprintf(fen->options->browser_command, sizeof fen->options->browser_command, "%s %%s", script.c_str());
    std::snprintf(fen->options->wiki_url, sizeof fen->options->wiki_url, "https://wiki.test/w/%%s");
    fen->wiki_mode = 1;
    menu_item m;
    m.type = MENU_WIKI;
    std::snprintf(m.extra, sizeof m.extra, "Bob's \"house\"; ls");
    fen->menu_count = 1;
    fen->menu_items[0] = m;
    fenclient_menu_item_click(fen, 0);
    // Opening the page ends the lookup mode, as Cancel does.
    EXPECT_EQ(fen->wiki_mode, 0);
    const std::filesystem::path out = dir / "browser.out";
    std::string line;
    // The program runs beside the test, so its output is polled for: 200 tries of 20 milliseconds,
    // about four seconds at most.
    for (int i = 0; i < 200 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream f(out);
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // Text is taken only once it ends in a newline, so a file still empty or half written is
        // read again on the next try.
        if (!all.empty() && all.back() == '\n')
            line = all;
    }
    // The quote became %27, the blanks %20, the double quotes %22 and the semicolon %3b, with hex
    // letters in lower case. One pair of brackets shows that a single argument arrived.
    EXPECT_EQ(line, "[https://wiki.test/w/Bob%27s%20%22house%22%3b%20ls]\n");
    std::filesystem::remove_all(dir);
}

} // namespace
