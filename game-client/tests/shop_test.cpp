// The shop window on the real client: its prices, what a click or the held
// button sends, selection and closing. At 512 x 346 the window is 408 wide
// at (52, 44): the buy line's zone at x 351..459, y 248..259, the sell
// line's at x 55..163, y 273..284, the cells of 49 x 34 from (59, 72).
#include <limits>
#include <vector>

#include "opcodes.h"
#include "ui/shop.h"
#include "windows_fixture.h"

namespace {

// Plays the shop by planting state in fen, running a single draw call with a chosen pointer and
// click, then reading back the fields and the messages sent. The draw call handles input as well,
// so each frame() is one step of both. SetUp gives every test the same shop with two filled slots
// and the first selected; tests vary prices, held items or selection from there.
constexpr int BUY_X = 402, BUY_Y = 254;
constexpr int SELL_X = 102, SELL_Y = 279;

class shop : public windows_test {
  protected:
    void SetUp() override
    {
        windows_test::SetUp();
        item_ = first_item(true);
        ASSERT_GE(item_, 0);
        // Every slot starts empty, so only cells 0 and 1 can be selected; the empty cell test
        // relies on this.
        for (int i = 0; i < FENCLIENT_MAX_SHOP; ++i) {
            fen->shop_items[i] = -1;
            fen->shop_stock[i] = 0;
            fen->shop_price_delta[i] = 0;
        }
        fen->shop_items[0] = item_;
        fen->shop_stock[0] = 5;
        fen->shop_items[1] = first_item(false);
        // No stock, yet the cell can still be selected: this slot serves both the refused purchase
        // and the selection test.
        fen->shop_stock[1] = 0;
        fen->shop_buy_modifier = 130;
        fen->shop_sell_modifier = 40;
        fen->shop_selected_index = 0;
        // The selection is kept as an index and an item, so a test that moves one must move the
        // other.
        fen->shop_selected_item = item_;
        fen->shop_shown = 1;
        // Kept because the price test overwrites the shared item table; TearDown puts it back.
        base_ = game_data.items[static_cast<size_t>(item_)].base_price;
    }
    void TearDown() override { game_data.items[static_cast<size_t>(item_)].base_price = base_; }

    void frame(int x, int y, int click = 0, int repeats = 0)
    {
        mouse(x, y, click);
        fen->mouse_hold_repeats = repeats;
        fenclient_draw_shop(fen);
    }
    // Centre of a cell: column 1 gives 59 + 49 + 24 = 132.
    static int cell_x(int column) { return 52 + 7 + 49 * column + 24; }
    static int cell_y(int row) { return 44 + 28 + 34 * row + 17; }

    int item_ = -1;
    int base_ = 0;
};

TEST_F(shop, prices_are_a_share_of_the_base_price_of_at_least_ten_percent)
{
    struct row {
        int modifier, adjustment, base;
        int64_t want;
    };
    // The adjustment is added to the modifier before the floor applies: 130 - 50 takes 80% of 150,
    // or 120, while 40 - 50 is raised to 10%, or 15.
    const row rows[] = {
        {130, -50, 150, 120},
        {40, -50, 150, 15},                     // the share never falls below 10
        {130, 2, 16, 21},                       // 2112 / 100
        {130, 0, 1 << 30, 1395864371},          // past 32 bits while worked out
        {500, 0, 1 << 30, 5368709120},          // shown as it is
        {100, 0, 0, 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(fenclient_shop_price(r.modifier, r.adjustment, r.base), r.want)
            << r.modifier << " " << r.adjustment << " " << r.base;
}

TEST_F(shop, buy_and_sell_lines_send_the_price_clamped_to_the_field)
{
    struct row {
        const char* what;
        int base, modifier, held;
        int x, y, click;
        int opcode;      // 0 nothing sent
        uint32_t price;
    };
    // The modifier column changes only the buy side; selling keeps 40, so 150 gives 60. The fifth
    // row clicks x 350, one pixel left of the zone. At 500% the price is 5368709120, above the
    // 32-bit field, so the largest value is sent; 300% still fits.
    const row rows[] = {
        {"buy", 150, 130, 0, BUY_X, BUY_Y, 1, OP_CLI_SHOP_BUY, 195},
        {"right click buys too", 150, 130, 0, BUY_X, BUY_Y, 2, OP_CLI_SHOP_BUY, 195},
        {"sell", 150, 130, 3, SELL_X, SELL_Y, 1, OP_CLI_SHOP_SELL, 60},
        {"sell with nothing held", 150, 130, 0, SELL_X, SELL_Y, 1, 0, 0},
        {"beside the buy zone", 150, 130, 0, 52 + 298, BUY_Y, 1, 0, 0},
        {"a price past 32 bits", 1 << 30, 500, 0, BUY_X, BUY_Y, 1, OP_CLI_SHOP_BUY, 0xFFFFFFFFu},
        {"a price within the field", 1 << 30, 300, 0, BUY_X, BUY_Y, 1, OP_CLI_SHOP_BUY, 3221225472u},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        game_data.items[static_cast<size_t>(item_)].base_price = r.base;
        fen->shop_buy_modifier = r.modifier;
        carry({{item_, r.held}});
        // Empties the inventory outright, rather than leaving an entry with a count of zero.
        if (r.held == 0)
            fen->inventory_item_count = 0;
        frame(r.x, r.y, r.click);
        EXPECT_EQ(fen->shop_shown, 1);
        const auto frames = sent();
        if (r.opcode == 0) {
            EXPECT_TRUE(frames.empty());
            continue;
        }
        ASSERT_EQ(frames.size(), 1u);
        // One opcode byte, two for the item and four for the price.
        ASSERT_EQ(frames[0].size(), 7u);
        EXPECT_EQ(frames[0][0], r.opcode);
        EXPECT_EQ(static_cast<int>(u16(frames[0], 1)), item_);
        EXPECT_EQ(u32(frames[0], 3), r.price);
    }
    // no stock: nothing bought
    fen->shop_selected_index = 1;
    fen->shop_selected_item = fen->shop_items[1];
    frame(BUY_X, BUY_Y, 1);
    EXPECT_TRUE(sent().empty());
}

TEST_F(shop, holding_the_button_buys_once_per_step_of_the_hold_counter)
{
    frame(BUY_X, BUY_Y, 1);                  // the press
    EXPECT_EQ(sent_opcodes(), std::vector<int>{OP_CLI_SHOP_BUY});
    // A count of 2 still buys once, so these six frames buy twice, not three times.
    const int repeats[] = {0, 0, 1, 0, 2, 0};
    int bought = 0;
    for (int r : repeats) {
        frame(BUY_X, BUY_Y, 0, r);
        EXPECT_EQ(fen->mouse_hold_repeats, 0);
        bought += static_cast<int>(sent().size());
    }
    EXPECT_EQ(bought, 2);
    // At y 284 the pointer is below the buy line, and x 402 is too far right for the sell line.
    frame(BUY_X, BUY_Y + 30, 0, 1);          // the pointer left the line
    EXPECT_TRUE(sent().empty());
}

TEST_F(shop, clicks_select_filled_cells_and_close_outside)
{
    struct row {
        const char* what;
        int x, y;
        int shown_after, selected_after;
    };
    const row rows[] = {
        {"second cell", cell_x(1), cell_y(0), 1, 1},
        {"an empty cell keeps the selection", cell_x(5), cell_y(2), 1, 0},
        {"the bottom band", 256, 44 + 240, 1, 0},
        {"the title bar", 200, 44 + 5, 0, 0},
        {"below the bottom band", 256, 44 + 250, 0, 0},
        {"left of the window", 40, 150, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Reset for each row, since earlier rows move the selection or close the window.
        fen->shop_shown = 1;
        fen->shop_selected_index = 0;
        fen->shop_selected_item = item_;
        frame(r.x, r.y, 1);
        EXPECT_EQ(fen->last_mouse_click, 0);
        EXPECT_EQ(fen->shop_shown, r.shown_after);
        EXPECT_EQ(fen->shop_selected_index, r.selected_after);
        // Selecting stays local and sends nothing; closing sends exactly one message.
        EXPECT_EQ(sent_opcodes(), r.shown_after ? std::vector<int>{} : std::vector<int>{OP_CLI_SHOP_CLOSE});
    }
}

} // namespace
