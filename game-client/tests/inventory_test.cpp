// The inventory tab through the real client: the grid in both shapes, the
// tab's rectangle, worn cells and amounts in the picture, the entries of the
// slot under the mouse in every case and what each sends when chosen from
// the real right-click menu.
#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "fenclient.h"
#include "game/client_session.h"
#include "game_data.h"
#include "golden.h"
#include "opcodes.h"
#include "options.h"
#include "surface.h"
#include "ui/inventory.h"
#include "ui/menu.h"
#include "ui/tabs.h"

namespace {

// Feeds an inventory message to a client session, draws frames with the mouse at chosen points,
// and checks the layout, the pixels, the menu entries and the messages sent. Items are looked up
// by name, ignoring case; the first match gives the id, and -1 means there is none. hover draws
// one frame and copies the entries it added, while choose needs two: a right click to open the
// menu and a left click on a row. Tests that change the height, the worn flags or the selection
// put them back for the next one.
int item_named(const char* name)
{
    for (int i = 0; i < game_data.item_count; i++) {
        const char* n = game_data.items[static_cast<size_t>(i)].name;
        if (n && strcasecmp(n, name) == 0)
            return i;
    }
    return -1;
}

// The tests count on the slots SetUp delivers: 0 the worn sword, 1 coins, 2 runes, 3 bread, 4 the
// hat and 5 bread again. The item ids are kept apart from the slots, because some menu entries
// carry an id and others a slot.
class inventory : public shared_session<inventory> {
  protected:
    void SetUp() override
    {
        shared_session::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the lines below would run on a session that did not start.
        if (HasFatalFailure()) {
            return;
        }
        sword = item_named("bronze short sword");
        coins = item_named("coins");
        runes = item_named("fire rune");
        bread = item_named("bread");
        hat = item_named("blue wizards hat");
        // The ids index game_data.items from here on, and -1 cast to size_t would lie far outside
        // it.
        ASSERT_GE(hat, 0);
        ASSERT_GE(sword, 0);
        ASSERT_GE(coins, 0);
        ASSERT_GE(runes, 0);
        ASSERT_GE(bread, 0);
        // Whether an item stacks decides the shape of the message below: coins and runes are
        // followed by an amount, the sword, bread and hat are not. The 0x8000 on the sword's id
        // marks it as worn. The 123456 coins go as a word with its top bit set, the 5 runes as a
        // single byte.
        ASSERT_FALSE(game_data.items[static_cast<size_t>(coins)].not_stackable);
        ASSERT_TRUE(game_data.items[static_cast<size_t>(sword)].not_stackable);
        // a worn sword, 123456 coins, 5 fire runes, bread, a hat, bread
        session_->deliver(message_writer(OP_SRV_INVENTORY)
                              .byte(6)
                              .shorts(0x8000 | sword)
                              .shorts(coins).word(0x80000000u + 123456)
                              .shorts(runes).byte(5)
                              .shorts(bread)
                              .shorts(hat)
                              .shorts(bread)
                              .body);
        ASSERT_EQ(fen->inventory_item_count, 6);
        fen->selected_item = -1;
        fen->selected_spell = -1;
        fen->wiki_mode = 0;
        fen->bank_shown = 0;
        fen->menu_open = 0;
        fen->ui_tab = UI_TAB_INVENTORY;
        fenclient_draw_inventory_tab(fen, 0);  // open since the last frame
        // Set again after the draw, so that each test starts on this tab whatever the draw did to
        // the field.
        fen->ui_tab = UI_TAB_INVENTORY;
    }
    void set_height(int h)
    {
        // The height goes in first, so that the bounds are reset against the new value.
        fen->surface->height = h;
        surface_reset_bounds(fen->surface);
    }

    // The entries one frame adds with the mouse at (x, y), Cancel left out.
    std::vector<menu_item> hover(int x, int y)
    {
        fen->ui_tab = UI_TAB_INVENTORY;
        fen->mouse_x = x;
        fen->mouse_y = y;
        // No click: the frame only gathers entries and chooses none.
        fen->last_mouse_click = 0;
        fenclient_draw_ui(fen);
        std::vector<menu_item> out;
        for (int i = 0; i < fen->menu_count; i++)
            if (fen->menu_items[i].type != MENU_CANCEL)
                out.push_back(fen->menu_items[i]);
        return out;
    }
    // A right click on the slot opens the box; a left click on the row of
    // the entry of that type chooses it. Returns what was sent.
    std::vector<std::vector<uint8_t>> choose(int slot, int type)
    {
        (void)session_->sent();
        fen->ui_tab = UI_TAB_INVENTORY;
        fen->mouse_x = cell_x(slot);
        fen->mouse_y = cell_y(slot);
        fen->last_mouse_click = 2;
        fenclient_draw_ui(fen);
        EXPECT_EQ(fen->menu_open, 1);
        // menu_order maps a row of the box to an entry, so the search runs over rows; an index
        // into menu_items could point at another line of the box.
        int row = -1;
        for (int r = 0; r < fen->menu_count; r++)
            if (fen->menu_items[fen->menu_order[r]].type == type)
                row = r;
        EXPECT_GE(row, 0) << "no entry of type " << type;
        fen->mouse_x = fen->menu_x + 10;
        // Row 0 lies one row height below the top of the box, hence row + 1; the 8 moves the mouse
        // down into the row.
        fen->mouse_y = fen->menu_y + MENU_ROW_HEIGHT * (row + 1) + 8;
        fen->last_mouse_click = 1;
        fenclient_draw_ui(fen);
        EXPECT_EQ(fen->menu_open, 0);
        return session_->sent();
    }
    // The middle of a cell of 49 by 34 in the five-column shape. Slot 6 is column 1 of row 1, so x
    // is 264 + 49 + 24 = 337 and y is 36 + 34 + 17 = 87. In the six-column shape these points
    // would hit other slots.
    static int cell_x(int slot) { return 264 + slot % 5 * 49 + 24; }
    static int cell_y(int slot) { return 36 + slot / 5 * 34 + 17; }
    std::string target(int id) const { return std::string("@lre@") + game_data.items[static_cast<size_t>(id)].name; }

    int sword = -1, coins = -1, runes = -1, bread = -1, hat = -1;
};


TEST_F(inventory, the_grid_takes_its_shape_from_the_height)
{
    const int h = fen->surface->height;
    struct shape_case {
        int height;
        int columns, rows, width, grid_height, x;
    };
    // 260 is the lowest height that keeps five columns, and 259 is the first with six. Cells stay
    // 49 by 34, so the widths are 5 * 49 = 245 and 6 * 49 = 294. The right edge does not move: 264
    // + 245 and 215 + 294 both give 509.
    const std::vector<shape_case> cases = {{346, 5, 6, 245, 204, 264}, {260, 5, 6, 245, 204, 264},
                                           {259, 6, 5, 294, 170, 215}};
    for (const shape_case& c : cases) {
        set_height(c.height);
        const inventory_layout l = fenclient_inventory_layout(fen);
        EXPECT_EQ(l.columns, c.columns) << c.height;
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, c.grid_height);
        EXPECT_EQ(l.x, c.x);
        fenclient_draw_inventory_tab(fen, 0);
        EXPECT_EQ(fen->ui_tab_min_x, c.x);
        EXPECT_EQ(fen->ui_tab_max_x, 512);
        EXPECT_EQ(fen->ui_tab_min_y, 0);
        EXPECT_EQ(fen->ui_tab_max_y, 36 + c.grid_height);
    }
    set_height(h);
}

TEST_F(inventory, worn_cells_are_red_and_stacks_show_their_amounts)
{
    surface* s = fen->surface;
    // The cells are blended with what lies beneath them, so the exact colours below hold only over
    // a black surface.
    surface_clear(s);
    fenclient_draw_inventory_tab(fen, 0);
    // a cell's corner pixel: red half over black for the worn sword, grey
    // for the others and for every slot past the count
    auto corner = [&](int slot) { return s->pixels[(36 + slot / 5 * 34 + 2) * s->width + 264 + slot % 5 * 49 + 2]; };
    EXPECT_EQ(corner(0), 0x7F0000u);
    EXPECT_EQ(corner(1), 0x5A5A5Au);
    // Only six slots are filled, so the draw has to look at the count as well as the flag, or slot
    // 10 would turn red.
    fen->inventory_equipped[10] = 1;           // a stale flag past the count
    surface_clear(s);
    fenclient_draw_inventory_tab(fen, 0);
    EXPECT_EQ(corner(10), 0x5A5A5Au);
    fen->inventory_equipped[10] = 0;

    // the picture: title strip row to the bottom line
    std::vector<uint32_t> part(static_cast<size_t>(248 * 214));
    // Copies x 264 to 511 and y 26 to 239 into a buffer without gaps, since a surface row is wider
    // than the part compared. The last row is the grid's last: 36 + 204 = 240.
    for (int y = 0; y < 214; y++)
        for (int x = 0; x < 248; x++)
            part[static_cast<size_t>(y * 248 + x)] = s->pixels[(26 + y) * s->width + 264 + x];
    EXPECT_TRUE(golden_match("inventory_tab", part.data(), 248, 214));
}

TEST_F(inventory, the_slot_under_the_mouse_adds_the_entries_of_its_case)
{
    const std::string sword_t = target(sword);
    const std::string bread_t = target(bread);
    const char* eat = game_data.items[static_cast<size_t>(bread)].command;
    ASSERT_TRUE(eat && eat[0]);
    // The index is the slot, except for Examine, where it is the item id. The param is 0 unless
    // something is selected; then it is the selected slot or the spell, as in "Use ... with:" with
    // index 3 for the bread and param 2 for the runes.
    struct entry {
        int type;
        std::string action;
        int index;
        int param;
    };
    struct hover_case {
        const char* what;
        int x, y;
        int selected_item, selected_spell;
        bool wiki, bank;
        std::string target;                  // of every entry
        std::vector<entry> entries;          // in the order added
    };
    const int enchant = 2;                   // the spell cast on an item
    const int wind = 0;                      // a spell cast on a foe
    // The rows below depend on the game data having one spell of type 3 and one of another type at
    // these places.
    ASSERT_EQ(game_data.spells[enchant].type, 3);
    ASSERT_NE(game_data.spells[wind].type, 3);
    const std::string cast = std::string("Cast ") + game_data.spells[enchant].name + " on";
    // The border row puts the mouse at x = 264 + 245, where the column works out as 5 in row 0; 0
    // * 5 + 5 is slot 5, the second bread. The row below the grid uses y = 241, past its end at
    // 240.
    const std::vector<hover_case> cases = {
        {"a worn sword", cell_x(0), cell_y(0), -1, -1, false, false, sword_t,
         {{620, "Remove", 0, 0}, {650, "Use", 0, 0}, {660, "Drop", 0, 0}, {3600, "Examine", sword, 0}}},
        {"bread has its command", cell_x(3), cell_y(3), -1, -1, false, false, bread_t,
         {{640, eat, 3, 0}, {650, "Use", 3, 0}, {660, "Drop", 3, 0}, {3600, "Examine", bread, 0}}},
        {"a hat is worn", cell_x(4), cell_y(4), -1, -1, false, false, target(hat),
         {{630, "Wear", 4, 0}, {650, "Use", 4, 0}, {660, "Drop", 4, 0}, {3600, "Examine", hat, 0}}},
        {"a row's right border is the next row's first slot", 264 + 245, 36 + 10, -1, -1, false, false, bread_t,
         {{640, eat, 5, 0}, {650, "Use", 5, 0}, {660, "Drop", 5, 0}, {3600, "Examine", bread, 0}}},
        {"a selected item", cell_x(3), cell_y(3), 2, -1, false, false, bread_t,
         {{610, std::string("Use ") + game_data.items[static_cast<size_t>(runes)].name + " with:", 3, 2}}},
        {"a spell for items", cell_x(0), cell_y(0), -1, enchant, false, false, sword_t, {{600, cast, 0, enchant}}},
        {"a spell of another type adds nothing", cell_x(0), cell_y(0), -1, wind, false, false, "", {}},
        {"wiki mode", cell_x(0), cell_y(0), -1, -1, true, false, sword_t, {{102, "Wiki lookup", 0, 0}}},
        {"an empty slot", cell_x(6), cell_y(6), -1, -1, false, false, "", {}},
        {"below the grid", cell_x(0), 36 + 205, -1, -1, false, false, "", {}},
    };
    fen->options->wiki_lookup = 1;
    for (const hover_case& c : cases) {
        SCOPED_TRACE(c.what);
        fen->selected_item = c.selected_item;
        // The entry's text uses the stored name, which is filled in here because the item is
        // selected by hand and not through the menu.
        if (c.selected_item >= 0)
            std::snprintf(fen->selected_item_name, sizeof fen->selected_item_name, "%s",
                          game_data.items[static_cast<size_t>(fen->inventory_items[c.selected_item])].name);
        fen->selected_spell = c.selected_spell;
        fen->wiki_mode = c.wiki ? 1 : 0;
        const std::vector<menu_item> got = hover(c.x, c.y);
        // Stops the test on a mismatch, since the loop uses the same index for both lists.
        ASSERT_EQ(got.size(), c.entries.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].type, c.entries[i].type) << i;
            EXPECT_EQ(got[i].action, c.entries[i].action) << i;
            EXPECT_EQ(got[i].target, c.target) << i;
            if (c.entries[i].type != 102) {
                EXPECT_EQ(got[i].index, c.entries[i].index) << i;
                EXPECT_EQ(got[i].param, c.entries[i].param) << i;
            }
        }
    }
    fen->selected_item = -1;
    fen->selected_spell = -1;
    fen->wiki_mode = 0;
    fen->options->wiki_lookup = 0;
}

TEST_F(inventory, while_the_bank_is_open_a_slot_offers_its_deposits)
{
    fen->bank_shown = 1;
    fen->bank_last_deposit_x = 2000;
    fen->options->offer_x = 1;
    fen->options->last_offer_x = 1;
    // the bank window draws the tab beside itself
    fen->mouse_x = cell_x(1);
    fen->mouse_y = cell_y(1);
    // The tab is drawn directly here and not as part of a whole frame, so the list is emptied by
    // hand to hold only this draw's entries.
    fen->menu_count = 0;
    fenclient_draw_inventory_tab(fen, 1);
    const std::vector<menu_item> got(fen->menu_items, fen->menu_items + fen->menu_count);
    fen->bank_shown = 0;
    fen->bank_last_deposit_x = 0;
    // Deposit-X carries the held amount negated, -123456, which sets it apart from Deposit-All
    // with 123456. The 2000 comes from bank_last_deposit_x.
    const std::vector<std::pair<std::string, int>> want = {
        {"Deposit-1", 1},       {"Deposit-5", 5},         {"Deposit-10", 10},     {"Deposit-50", 50},
        {"Deposit-2000", 2000}, {"Deposit-X", -123456},   {"Deposit-All", 123456}, {"Examine", 0},
    };
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].action, want[i].first);
        EXPECT_EQ(got[i].type, i + 1 < want.size() ? MENU_BANK_DEPOSIT : MENU_ITEM_EXAMINE);
        // With the bank open each entry carries the item id, not the slot.
        EXPECT_EQ(got[i].index, coins);
        if (i + 1 < want.size()) {
            EXPECT_EQ(got[i].amount, want[i].second);
        }
        EXPECT_EQ(got[i].target, target(coins));
    }
}

TEST_F(inventory, each_entry_chosen_from_the_menu_sends_its_message)
{
    using bytes = std::vector<uint8_t>;
    // A message is its opcode followed by two-byte numbers, high byte first, so slot 4 goes out as
    // 0, 4. No answer is delivered in this test, and the later choices count on the slots staying
    // as SetUp filled them.
    EXPECT_EQ(choose(4, MENU_INVENTORY_WEAR), (std::vector<bytes>{bytes{OP_CLI_INV_WEAR, 0, 4}}));
    EXPECT_EQ(choose(0, MENU_INVENTORY_UNWEAR), (std::vector<bytes>{bytes{OP_CLI_INV_UNWEAR, 0, 0}}));
    EXPECT_EQ(choose(3, MENU_INVENTORY_COMMAND), (std::vector<bytes>{bytes{OP_CLI_INV_OP1, 0, 3}}));
    EXPECT_EQ(choose(5, MENU_INVENTORY_DROP), (std::vector<bytes>{bytes{OP_CLI_INV_DROP, 0, 5}}));
    // Use selects the runes; the bread then takes them
    EXPECT_TRUE(choose(2, MENU_INVENTORY_USE).empty());
    EXPECT_EQ(fen->selected_item, 2);
    // The slot clicked comes first and the selected one second: bread 3, then runes 2. Sending
    // ends the selection, which the next choice needs, because a slot offers other entries while
    // an item is selected.
    EXPECT_EQ(choose(3, MENU_INVENTORY_USE_WITH), (std::vector<bytes>{bytes{OP_CLI_INV_USEWITH, 0, 3, 0, 2}}));
    EXPECT_EQ(fen->selected_item, -1);
    fen->selected_spell = 2;
    EXPECT_EQ(choose(1, MENU_INVENTORY_CAST), (std::vector<bytes>{bytes{OP_CLI_INV_CAST, 0, 1, 0, 2}}));
    EXPECT_EQ(fen->selected_spell, -1);
}

} // namespace
