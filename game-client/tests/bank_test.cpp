// The bank window on the real client: the transfers it sends (split at
// 32767, cut to the free slots), its amount rows, pages, search, selection
// and closing. At 512 x 346 the window is the large one: 408 wide at
// (52, 3), cells of 49 x 34 from (59, 31), the amount rows at (272, 241) and
// (272, 266).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "opcodes.h"
#include "ui/bank.h"
#include "ui/menu.h"
#include "windows_fixture.h"

namespace {

constexpr int COINS = 10;
constexpr int ROW_X = 272;
constexpr int WITHDRAW_Y = 241;
constexpr int DEPOSIT_Y = 266;

class bank : public windows_test {
  protected:
    void SetUp() override
    {
        windows_test::SetUp();
        fen->bank_selected_slot = -1;
        fen->bank_selected_item = -2;
        fen->bank_page = 0;
        fen->bank_scroll_row = 0;
        fen->bank_search_active = 0;
        fen->bank_last_withdraw_x = 0;
        fen->bank_last_deposit_x = 0;
        fen->input_pm_current[0] = '\0';
        fen->mouse_scroll = 0;
        sword_ = first_item(false);
        ASSERT_GE(sword_, 0);
    }

    // Opens the bank holding these entries (capacity 192) and rebuilds the view.
    void open(std::initializer_list<std::pair<int, int>> entries)
    {
        fen->bank_item_count = 0;
        for (const auto& [item, amount] : entries) {
            fen->bank_items[fen->bank_item_count] = item;
            fen->bank_amounts[fen->bank_item_count] = amount;
            fen->bank_item_count++;
        }
        reopen();
    }
    void open_many(int count)
    {
        fen->bank_item_count = count;
        for (int i = 0; i < count; ++i) {
            fen->bank_items[i] = i % game_data.item_count;
            fen->bank_amounts[i] = 1;
        }
        reopen();
    }
    void reopen()
    {
        fen->bank_capacity = 256;
        fen->bank_shown = 1;
        fenclient_build_bank_view(fen);
    }

    // One frame of the window with the mouse at (x, y) and that click.
    void frame(int x, int y, int click = 0)
    {
        mouse(x, y, click);
        fenclient_draw_bank(fen);
    }
    // The mouse over the cell at (row, column) of the large window.
    static int cell_x(int column) { return 52 + 7 + 49 * column + 24; }
    static int cell_y(int row) { return 3 + 28 + 34 * row + 17; }

    // Amounts of the withdrawals (22) or deposits (23) sent since the last look.
    std::vector<int> transfers(int opcode, int item)
    {
        std::vector<int> out;
        for (const auto& f : sent()) {
            if (f.size() != 9 || f[0] != opcode)
                continue;
            EXPECT_EQ(static_cast<int>(u16(f, 1)), item);
            EXPECT_EQ(static_cast<int32_t>(u32(f, 5)),
                      opcode == OP_CLI_BANK_WITHDRAW ? BANK_WITHDRAW_TAG : BANK_DEPOSIT_TAG);
            out.push_back(static_cast<int>(u16(f, 3)));
        }
        return out;
    }

    int sword_ = -1;
};

TEST_F(bank, transfers_split_at_32767_and_single_items_fit_the_free_slots)
{
    open({{COINS, 100000}, {sword_, 5}});
    struct row {
        const char* what;
        int item, amount, opcode, used_slots;
        std::vector<int> want;
    };
    const row rows[] = {
        {"70000 coins", COINS, 70000, OP_CLI_BANK_WITHDRAW, 0, {32767, 32767, 4466}},
        {"exactly 32767", COINS, 32767, OP_CLI_BANK_WITHDRAW, 0, {32767}},
        {"32768 deposited", COINS, 32768, OP_CLI_BANK_DEPOSIT, 0, {32767, 1}},
        {"5 swords, 27 slots used", sword_, 5, OP_CLI_BANK_WITHDRAW, 27, {3}},
        {"5 swords, 30 slots used", sword_, 5, OP_CLI_BANK_WITHDRAW, 30, {}},
        {"swords deposited, full inventory", sword_, 2, OP_CLI_BANK_DEPOSIT, 30, {2}},
        {"nothing", COINS, 0, OP_CLI_BANK_WITHDRAW, 0, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fen->inventory_item_count = r.used_slots;
        for (int i = 0; i < r.used_slots; ++i)
            fen->inventory_items[i] = COINS + 1;
        fenclient_send_bank_transfer(fen, r.item, r.amount, r.opcode);
        EXPECT_EQ(transfers(r.opcode, r.item), r.want);
    }
    // a transfer that moved something selects its item in the view
    fen->inventory_item_count = 0;
    fen->bank_selected_item = -2;
    std::snprintf(fen->input_pm_final, sizeof fen->input_pm_final, "%s", "typed");
    fenclient_send_bank_transfer(fen, sword_, 1, OP_CLI_BANK_WITHDRAW);
    EXPECT_EQ(fen->bank_selected_slot, 1);
    EXPECT_EQ(fen->bank_selected_item, sword_);
    EXPECT_EQ(fen->input_pm_final[0], '\0');
}

TEST_F(bank, amount_rows_show_their_labels_by_the_options_and_the_amount)
{
    struct click {
        int dx;          // from the row's left edge
        int want;        // amount withdrawn, 0 nothing, -1 the amount entry opens
    };
    struct row {
        const char* what;
        int offer_x, last_offer_x, available, last;
        std::vector<click> clicks;
    };
    const row rows[] = {
        {"plain, 120 available", 0, 0, 120, 0,
         {{5, 1}, {35, 5}, {70, 25}, {100, 100}, {120, 0}, {160, 0}}},
        {"plain, 4 available", 0, 0, 4, 0, {{5, 1}, {35, 0}}},
        {"with X", 1, 0, 120, 0, {{70, 10}, {100, 50}, {120, -1}, {149, 0}, {160, 120}}},
        {"with X, 1 available", 1, 0, 1, 0, {{5, 1}, {120, 0}, {160, 1}}},
        {"last 37 of 120", 1, 1, 120, 37, {{100, 50}, {110, -1}, {130, 37}, {158, 0}, {165, 120}}},
        {"last 37 of 30: no label, All stays", 1, 1, 30, 37, {{100, 0}, {130, 0}, {160, 0}, {165, 30}}},
        {"last 0: All stays", 1, 1, 120, 0, {{130, 0}, {165, 120}}},
    };
    open({{COINS, 100000}});
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fen->options->offer_x = r.offer_x;
        fen->options->last_offer_x = r.last_offer_x;
        for (const click& c : r.clicks) {
            SCOPED_TRACE(c.dx);
            fen->offer_x_shown = 0;
            mouse(ROW_X + c.dx, WITHDRAW_Y + 5, 1);
            fenclient_draw_bank_amounts(fen, r.available, r.last, ROW_X, WITHDRAW_Y);
            fenclient_handle_bank_amounts(fen, COINS, r.available, r.last, ROW_X, WITHDRAW_Y,
                                          OP_CLI_BANK_WITHDRAW);
            const std::vector<int> moved = transfers(OP_CLI_BANK_WITHDRAW, COINS);
            if (c.want == -1) {
                EXPECT_TRUE(moved.empty());
                EXPECT_EQ(fen->offer_x_shown, 1);
                EXPECT_EQ(fen->offer_x_item, COINS);
                EXPECT_EQ(fen->offer_x_max, r.available);
                EXPECT_EQ(fen->bank_offer_x_mode, 1);
            } else {
                EXPECT_EQ(fen->offer_x_shown, 0);
                EXPECT_EQ(moved, c.want ? std::vector<int>{c.want} : std::vector<int>{});
            }
            EXPECT_EQ(fen->last_mouse_click, 1);   // the row leaves the click
        }
    }
}

TEST_F(bank, window_selects_a_cell_and_moves_it_through_its_rows)
{
    open({{COINS, 70000}, {sword_, 3}});
    carry({{COINS, 40}});
    frame(cell_x(0), cell_y(0), 1);
    EXPECT_EQ(fen->bank_shown, 1);
    EXPECT_EQ(fen->bank_selected_slot, 0);
    EXPECT_EQ(fen->bank_selected_item, COINS);
    EXPECT_TRUE(sent().empty());
    // All of the withdraw row (x + 163), then All of the deposit row
    frame(ROW_X + 165, WITHDRAW_Y + 5, 1);
    EXPECT_EQ(transfers(OP_CLI_BANK_WITHDRAW, COINS), (std::vector<int>{32767, 32767, 4466}));
    frame(ROW_X + 165, DEPOSIT_Y + 5, 1);
    EXPECT_EQ(transfers(OP_CLI_BANK_DEPOSIT, COINS), (std::vector<int>{40}));

    // a sword moves one at a time unless multi-withdraw is on
    fen->options->bank_multi_withdraw = 0;
    frame(cell_x(1), cell_y(0), 1);
    EXPECT_EQ(fen->bank_selected_item, sword_);
    frame(ROW_X + 165, WITHDRAW_Y + 5, 1);
    EXPECT_EQ(transfers(OP_CLI_BANK_WITHDRAW, sword_), (std::vector<int>{1}));
    fen->options->bank_multi_withdraw = 1;
    frame(ROW_X + 165, WITHDRAW_Y + 5, 1);
    EXPECT_EQ(transfers(OP_CLI_BANK_WITHDRAW, sword_), (std::vector<int>{3}));

    // a typed amount: above the maximum refused, else moved and remembered
    fen->offer_x_shown = 1;
    fen->offer_x_item = COINS;
    fen->offer_x_max = 70000;
    fen->bank_offer_x_mode = 1;
    fen->offer_x_amount = 70001;
    frame(0, 0);
    EXPECT_TRUE(logged("You don't have that many!"));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(fen->offer_x_shown, 0);
    fen->offer_x_shown = 1;
    fen->offer_x_amount = 33000;
    frame(0, 0);
    EXPECT_EQ(transfers(OP_CLI_BANK_WITHDRAW, COINS), (std::vector<int>{32767, 233}));
    EXPECT_EQ(fen->bank_last_withdraw_x, 33000);
    EXPECT_EQ(fen->bank_shown, 1);
}

TEST_F(bank, clicks_outside_close_it_once_and_the_side_inventory_keeps_it)
{
    struct row {
        const char* what;
        int w, h, side;
        int x, y;
        int closes;
    };
    const row rows[] = {
        {"close window", 512, 346, 0, 52 + 408 - 10, 8, 1},
        {"title band away from the tabs", 512, 346, 0, 200, 8, 1},
        {"below the window", 512, 346, 0, 256, 340, 1},
        {"in the grid", 512, 346, 0, cell_x(3), cell_y(2), 0},
        {"on the side inventory", 800, 600, 1, 700, 300, 0},
        {"left of the window beside the inventory", 800, 600, 1, 5, 300, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        resize(r.w, r.h);
        fen->options->bank_inventory = r.side;
        open({{COINS, 5}});
        frame(r.x, r.y, 1);
        EXPECT_EQ(fen->bank_shown, r.closes ? 0 : 1);
        EXPECT_EQ(sent_opcodes(), r.closes ? std::vector<int>{OP_CLI_BANK_CLOSE} : std::vector<int>{});
    }
}

TEST_F(bank, pages_follow_the_list_and_past_four_pages_it_scrolls)
{
    // 50 entries: two page tabs; a click on the second shows page 1
    open_many(50);
    frame(52 + 50 + 65 + 10, 8, 1);
    EXPECT_EQ(fen->bank_shown, 1);
    EXPECT_EQ(fen->bank_page, 1);
    frame(cell_x(1), cell_y(0), 1);
    EXPECT_EQ(fen->bank_selected_slot, 49);

    // 48 entries: no tabs, the title band closes
    open_many(48);
    frame(52 + 50 + 65 + 10, 8, 1);
    EXPECT_EQ(fen->bank_shown, 0);
    (void)sent();

    // page 3 of a list that shrank to 30 shows page 0 at once
    open_many(30);
    fen->bank_page = 3;
    frame(cell_x(0), cell_y(0), 1);
    EXPECT_EQ(fen->bank_page, 0);
    EXPECT_EQ(fen->bank_selected_slot, 0);

    // 200 entries do not fit four pages of 48: scrolled, the last one reachable
    open_many(200);
    fen->mouse_scroll = 1000;
    frame(0, 0);
    fen->mouse_scroll = 0;
    EXPECT_EQ(fen->bank_scroll_row, 25 - 6);
    frame(cell_x(7), cell_y(5), 1);
    EXPECT_EQ(fen->bank_selected_slot, 199);
    EXPECT_EQ(fen->bank_shown, 1);

    // nothing banked or carried, scrolled or searched for nothing: no scrollbar, no fault
    fen->options->bank_scroll = 1;
    open({});
    frame(cell_x(0), cell_y(0), 1);
    fen->options->bank_search = 1;
    open({{COINS, 3}});
    std::snprintf(fen->input_pm_current, sizeof fen->input_pm_current, "%s", "zzzz");
    frame(cell_x(0), cell_y(0), 1);
    EXPECT_EQ(fen->bank_selected_slot, -1);
    EXPECT_EQ(fen->bank_shown, 1);
    EXPECT_TRUE(sent().empty());
}

std::string lower(const char* s)
{
    std::string out = s ? s : "";
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

TEST_F(bank, search_lists_names_that_begin_with_the_text_first)
{
    // two items of the sample world: b's name begins with t, a's only holds it
    int a = -1, b = -1;
    std::string t;
    for (int i = 0; i < game_data.item_count && a < 0; ++i) {
        const std::string bn = lower(game_data.items[static_cast<size_t>(i)].name);
        for (size_t k = 2; k <= 4 && k < bn.size() && a < 0; ++k) {
            const std::string p = bn.substr(0, k);
            for (int j = 0; j < game_data.item_count; ++j) {
                const std::string an = lower(game_data.items[static_cast<size_t>(j)].name);
                if (j != i && an.find(p) != std::string::npos && an.rfind(p, 0) != 0) {
                    a = j;
                    b = i;
                    t = p;
                    break;
                }
            }
        }
    }
    ASSERT_GE(a, 0) << "no two names share a part";
    fen->options->bank_search = 1;
    open({{a, 1}, {b, 1}});
    for (char& c : t)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));   // any case
    std::snprintf(fen->input_pm_current, sizeof fen->input_pm_current, "%s", t.c_str());
    frame(cell_x(0), cell_y(0), 1);
    EXPECT_EQ(fen->bank_selected_item, b);
    frame(cell_x(1), cell_y(0), 1);
    EXPECT_EQ(fen->bank_selected_item, a);
    frame(cell_x(2), cell_y(0), 1);   // past the matches: an empty cell
    EXPECT_EQ(fen->bank_selected_item, a);
    EXPECT_EQ(fen->bank_shown, 1);
    // the search line takes the keyboard on a click, another click lets it go
    frame(100, 3 + 204 + 92 - 5, 1);
    EXPECT_EQ(fen->bank_search_active, 1);
    frame(cell_x(0), cell_y(0), 1);
    EXPECT_EQ(fen->bank_search_active, 0);
}

TEST_F(bank, a_moved_entry_stays_selected_only_with_maintain_slot)
{
    const int other = first_item(true);
    int last = 0;
    while (last == COINS || last == other || last == sword_)
        last++;
    for (int maintain = 0; maintain <= 1; ++maintain) {
        SCOPED_TRACE(maintain);
        fen->options->bank_maintain_slot = maintain;
        open({{COINS, 5}, {other, 2}, {sword_, 1}, {last, 1}});
        frame(cell_x(2), cell_y(0), 1);
        ASSERT_EQ(fen->bank_selected_item, sword_);
        open({{other, 2}, {sword_, 1}, {last, 1}});   // the coins went
        frame(0, 0);
        EXPECT_EQ(fen->bank_selected_slot, maintain ? 1 : -1);
        EXPECT_EQ(fen->bank_selected_item, maintain ? sword_ : -2);
    }
    // an item only carried is listed after the banked ones with nothing banked
    carry({{COINS, 7}, {sword_, 1}, {sword_, 1}});
    open({{other, 2}});
    EXPECT_EQ(fen->bank_view_count, 3);
    EXPECT_EQ(fen->bank_view_items[1], COINS);
    EXPECT_EQ(fen->bank_view_amounts[1], 0);
    EXPECT_EQ(fen->bank_view_items[2], sword_);
    frame(cell_x(1), cell_y(0), 1);
    frame(ROW_X + 5, WITHDRAW_Y + 5, 1);    // no withdraw row
    frame(ROW_X + 5, DEPOSIT_Y + 5, 1);
    EXPECT_EQ(transfers(OP_CLI_BANK_DEPOSIT, COINS), (std::vector<int>{1}));
}

} // namespace

namespace {

// The menu entries added this frame as "action|type|index|amount".
std::vector<std::string> entries(const fenclient* fen)
{
    std::vector<std::string> out;
    for (int i = 0; i < fen->menu_count; ++i) {
        const menu_item& m = fen->menu_items[i];
        out.push_back(std::string(m.action) + "|" + std::to_string(m.type) + "|" + std::to_string(m.index) + "|" +
                      std::to_string(m.amount));
    }
    return out;
}

TEST_F(bank, with_bank_menus_a_hovered_cell_offers_its_withdraw_entries)
{
    fen->options->bank_menus = 1;
    open({{COINS, 60}, {sword_, 1}});
    fen->bank_last_withdraw_x = 7;
    fen->menu_count = 0;
    frame(cell_x(0), cell_y(0));
    const std::string c = std::to_string(COINS);
    EXPECT_EQ(entries(fen), (std::vector<std::string>{"Withdraw-1|601|" + c + "|1", "Withdraw-5|601|" + c + "|5",
                                                      "Withdraw-10|601|" + c + "|10", "Withdraw-50|601|" + c + "|50",
                                                      "Withdraw-7|601|" + c + "|7", "Withdraw-X|601|" + c + "|-60",
                                                      "Withdraw-All|601|" + c + "|60", "Examine|3600|" + c + "|0"}));
    // with a menu box open nothing is added and a left click selects nothing
    fen->menu_open = 1;
    fen->menu_count = 0;
    frame(cell_x(1), cell_y(0), 1);
    EXPECT_EQ(fen->menu_count, 0);
    EXPECT_EQ(fen->bank_selected_slot, -1);
    EXPECT_EQ(fen->bank_shown, 1);
    fen->menu_open = 0;
}

} // namespace
