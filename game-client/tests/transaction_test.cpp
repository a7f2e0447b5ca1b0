// The trade and duel windows on the real client: the own offer as it is
// changed and sent, the limits and refusals, declines, the duel rules and the
// confirm windows. At 512 x 346 the offer window is the large one at
// (22, 36): the inventory's first cell around (262, 83), the own offer's
// around (54, 83), Accept at (239..308, 274..295).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "opcodes.h"
#include "ui/menu.h"
#include "ui/transaction.h"
#include "utility.h"
#include "windows_fixture.h"

namespace {

// Exercises the trade, duel and confirm windows by setting the client's offer fields, placing one
// mouse click and calling the window's draw function, which handles the click as well as drawing.
// Results are checked on two sides: the local offer through offer(), and the outgoing messages
// through sent() or offers_sent(). Reading the messages also takes them, so each check sees just
// what was sent since the one before, and an unread message would show up in a later check. Some
// tests call the add and remove functions directly, without a window.
constexpr int COINS = 10;
// Clicks in the large windows are written as offsets from this corner: Accept at +250, +245 is
// (272, 281), inside the button's area.
constexpr int CORNER_X = 22, CORNER_Y = 36;

class transaction : public windows_test {
  protected:
    void SetUp() override
    {
        windows_test::SetUp();
        // The tests count on an item that takes one entry per unit, so that two swords are two
        // entries of amount 1. With none found the test cannot go on.
        sword_ = first_item(false);
        ASSERT_GE(sword_, 0);
        // Offer, accept flags, tab and window flags are all set to zero here, so no test starts
        // with something offered, accepted or shown by an earlier one.
        fen->transaction_own_count = 0;
        fen->transaction_partner_count = 0;
        fen->transaction_own_accepted = 0;
        fen->transaction_partner_accepted = 0;
        fen->transaction_tab = 0;
        fen->transaction_last_x = 0;
        fen->trade_shown = 0;
        fen->duel_shown = 0;
        fen->trade_confirm_shown = 0;
        fen->duel_confirm_shown = 0;
        // The duel rules must start off, because the rule test expects its messages to build up
        // from four zeros.
        fen->duel_option_no_retreat = fen->duel_option_no_magic = 0;
        fen->duel_option_no_prayer = fen->duel_option_no_weapons = 0;
        std::snprintf(fen->transaction_partner_name, sizeof fen->transaction_partner_name, "%s", "Bob");
    }

    // The own offer as (item, amount) pairs.
    std::vector<std::pair<int, int>> offer() const
    {
        std::vector<std::pair<int, int>> out;
        // Just the first transaction_own_count entries belong to the offer; whatever the arrays
        // hold beyond that is ignored.
        for (int i = 0; i < fen->transaction_own_count; ++i)
            out.emplace_back(fen->transaction_own_items[i], fen->transaction_own_amounts[i]);
        return out;
    }
    // The offers sent since the last look, decoded; checks each is whole.
    std::vector<std::vector<std::pair<int, int>>> offers_sent(int opcode)
    {
        // A message is the opcode, a count byte and six bytes per entry: two for the item, then
        // four for the amount. Two entries therefore make 2 + 6 * 2 = 14 bytes.
        std::vector<std::vector<std::pair<int, int>>> out;
        for (const auto& f : sent()) {
            EXPECT_EQ(f[0], opcode);
            // A wrong message has already been reported as a failure; skipping it also keeps f[1]
            // from being read in a message of one byte.
            if (f[0] != opcode || f.size() < 2)
                continue;
            EXPECT_EQ(f.size(), 2u + 6u * f[1]);
            std::vector<std::pair<int, int>> o;
            // The second condition stops at the last whole entry, so a message shorter than its
            // count claims is not read past its end.
            for (size_t k = 0; k < f[1] && 2 + 6 * k + 6 <= f.size(); ++k)
                o.emplace_back(u16(f, 2 + 6 * k), static_cast<int>(u32(f, 4 + 6 * k)));
            out.push_back(o);
        }
        return out;
    }

    void carry_more(int item)
    {
        // Adds a separate entry of one unit even when the item is already carried. The count is
        // the index of the free place, so it is raised last.
        fen->inventory_items[fen->inventory_item_count] = item;
        fen->inventory_amounts[fen->inventory_item_count] = 1;
        fen->inventory_item_count++;
    }

    int sword_ = -1;
};

using offer_list = std::vector<std::pair<int, int>>;

TEST_F(transaction, offers_grow_and_shrink_by_the_menu_option_within_what_is_held)
{
    struct step {
        bool add;
        int item, count;
        // The whole offer after the step, which is also what the message must contain.
        offer_list want;
    };
    struct row {
        const char* what;
        int menus;
        std::vector<step> steps;
    };
    const int s = sword_;
    // With the menus off, a sword goes in or out one per call whatever the count says, while coins
    // move by the count: 1 + 5 = 6, then 6 - 4 = 2, and taking 5 from 2 removes the entry. With
    // the menus on, the count applies to swords too, so asking for 5 offers the two that are held.
    const row rows[] = {
        {"one at a time",
         0,
         {{true, COINS, 1, {{COINS, 1}}},
          {true, COINS, 5, {{COINS, 6}}},
          {true, s, 3, {{COINS, 6}, {s, 1}}},
          {true, s, 3, {{COINS, 6}, {s, 1}, {s, 1}}},
          {true, s, 1, {{COINS, 6}, {s, 1}, {s, 1}}},          // both swords offered: sent unchanged
          {false, COINS, 4, {{COINS, 2}, {s, 1}, {s, 1}}},
          {false, COINS, 5, {{s, 1}, {s, 1}}},                  // the last unit takes the entry out
          {false, s, 9, {{s, 1}}}}},
        {"by the amount entries",
         1,
         {{true, COINS, 5000, {{COINS, 1000}}},                 // a new stack offers what is held
          {true, COINS, 50, {{COINS, 1000}}},
          {false, COINS, 300, {{COINS, 700}}},
          {true, s, 5, {{COINS, 700}, {s, 1}, {s, 1}}},
          {false, s, 5, {{COINS, 700}}},
          {false, COINS, 700, {}}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fen->options->transaction_menus = r.menus;
        fen->transaction_own_count = 0;
        // The holdings are the ceiling for the row: 1000 coins in one stack and two swords, so an
        // offer of 5000 coins is cut to 1000.
        carry({{COINS, 1000}, {s, 1}, {s, 1}});
        for (const step& st : r.steps) {
            // Both sides are marked as accepted before each step, so the zeros checked below prove
            // that the step withdrew both acceptances.
            fen->transaction_own_accepted = 1;
            fen->transaction_partner_accepted = 1;
            if (st.add)
                fenclient_transaction_add_item(fen, OP_CLI_TRADE_UPDATE, st.item, st.count);
            else
                fenclient_transaction_remove_item(fen, OP_CLI_TRADE_UPDATE, st.item, st.count);
            EXPECT_EQ(offer(), st.want);
            // Exactly one message with the complete offer is expected per step, even where the
            // offer did not change, as when 50 coins are added to an offer that already has all
            // 1000.
            EXPECT_EQ(offers_sent(OP_CLI_TRADE_UPDATE), std::vector<offer_list>{st.want});
            EXPECT_EQ(fen->transaction_own_accepted, 0);
            EXPECT_EQ(fen->transaction_partner_accepted, 0);
        }
    }
    // taking out what is not offered sends nothing with the menus off
    fen->options->transaction_menus = 0;
    // The last step above emptied the offer, so there are no coins to take out here.
    fenclient_transaction_remove_item(fen, OP_CLI_DUEL_OFFER, COINS, 1);
    EXPECT_TRUE(sent().empty());
}

TEST_F(transaction, full_offers_and_untradable_items_are_refused)
{
    // The menus have to be on for one call to add fifteen swords; with them off it would add a
    // single one.
    fen->options->transaction_menus = 1;
    carry({});
    // Twenty swords are more than any limit below, so the offer's size is what stops the adding,
    // not the inventory.
    for (int i = 0; i < 20; ++i)
        carry_more(sword_);
    struct row {
        const char* what;
        int w, h, opcode;
        size_t limit;
    };
    const row rows[] = {
        {"trade", 512, 346, OP_CLI_TRADE_UPDATE, 12},
        {"large duel", 512, 346, OP_CLI_DUEL_OFFER, 12},
        {"small duel", 400, 300, OP_CLI_DUEL_OFFER, 6},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The size has to be set before adding, because the duel limit follows the layout: 12
        // entries in the large window, 6 in the small one.
        resize(r.w, r.h);
        fen->transaction_own_count = 0;
        fenclient_transaction_add_item(fen, r.opcode, sword_, 15);
        EXPECT_EQ(offer().size(), r.limit);
        // Fifteen were asked for and the offer stopped at its limit, yet the result goes out as
        // one message, not one per entry.
        EXPECT_EQ(offers_sent(r.opcode).size(), 1u);
        fenclient_transaction_add_item(fen, r.opcode, sword_, 1);   // one more entry: silently refused
        EXPECT_EQ(offer().size(), r.limit);
        EXPECT_TRUE(sent().empty());
    }

    // This is a reference into the shared item table, so the old flag is kept and written back
    // before the checks.
    item_definition& d = game_data.items[static_cast<size_t>(COINS)];
    const uint8_t was = d.untradeable;
    d.untradeable = 1;
    // Enough coins are carried for the offer, so the refusal can come just from the flag.
    carry({{COINS, 50}});
    fen->transaction_own_count = 0;
    fenclient_transaction_add_item(fen, OP_CLI_TRADE_UPDATE, COINS, 5);
    fenclient_transaction_add_item(fen, OP_CLI_DUEL_OFFER, COINS, 5);
    d.untradeable = was;
    // The opcode chooses the wording: the trade call logs the first text and the duel call the
    // second.
    EXPECT_TRUE(logged("This object cannot be traded with other players"));
    EXPECT_TRUE(logged("This object cannot be added to a duel offer"));
    EXPECT_TRUE(offer().empty());
    EXPECT_TRUE(sent().empty());
}

TEST_F(transaction, window_offers_by_click_and_declines_outside_leaving_no_box)
{
    // With the menus off a click moves items at once instead of opening a list of amounts.
    fen->options->transaction_menus = 0;
    carry({{COINS, 1000}});
    fen->trade_shown = 1;
    mouse(262, 83, 1);
    fenclient_draw_trade(fen);
    EXPECT_EQ(offer(), (offer_list{{COINS, 1}}));
    // A single click must leave no repeats behind, or the next frame would add more coins.
    EXPECT_EQ(fen->mouse_hold_repeats, 0);
    // holding the button: the hold counter's steps add that many
    mouse(262, 83, 0);
    // No new click is given, just five pending repeats, so the offer grows from 1 to 6.
    fen->mouse_hold_repeats = 5;
    fenclient_draw_trade(fen);
    EXPECT_EQ(offer(), (offer_list{{COINS, 6}}));
    mouse(54, 83, 1);
    fenclient_draw_trade(fen);
    EXPECT_EQ(offer(), (offer_list{{COINS, 5}}));
    // Nothing has read the messages until here, so the click, the hold and the removal are counted
    // together.
    EXPECT_EQ(offers_sent(OP_CLI_TRADE_UPDATE).size(), 3u);
    // Accept, twice: sent each time
    for (int k = 0; k < 2; ++k) {
        // The second pass finds the acceptance flag already set, and the message must go out all
        // the same.
        mouse(CORNER_X + 250, CORNER_Y + 245, 1);
        fenclient_draw_trade(fen);
        EXPECT_EQ(fen->transaction_own_accepted, 1);
        EXPECT_EQ(sent_opcodes(), std::vector<int>{OP_CLI_TRADE_ACCEPT});
    }

    struct row {
        const char* what;
        int trade, x, y;
        int decline;      // the opcode, 0 none
    };
    // The strip under the buttons is at y 36 + 262 = 298, just below Accept's last row 295, and
    // already counts as outside.
    const row rows[] = {
        {"trade, far outside", 1, 5, 5, OP_CLI_TRADE_DECLINE},
        {"trade, the strip under the buttons", 1, CORNER_X + 300, CORNER_Y + 262, OP_CLI_TRADE_DECLINE},
        {"trade, decline button", 1, CORNER_X + 400, CORNER_Y + 245, OP_CLI_TRADE_DECLINE},
        {"duel, far outside", 0, 5, 5, OP_CLI_DUEL_DECLINE},
        {"trade, inside", 1, CORNER_X + 100, CORNER_Y + 200, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fen->trade_shown = r.trade;
        // One window at a time is shown, so the sum checked below is zero just when the clicked
        // one has closed.
        fen->duel_shown = !r.trade;
        fen->offer_x_shown = 1;                       // the amount box is open
        fen->offer_x_amount = 0;
        // Text is already typed into the amount box, so a decline has to blank it as well as hide
        // the box.
        std::snprintf(fen->offer_x_input, sizeof fen->offer_x_input, "%s", "12");
        mouse(r.x, r.y, 1);
        if (r.trade)
            fenclient_draw_trade(fen);
        else
            fenclient_draw_duel(fen);
        if (r.decline) {
            EXPECT_EQ(fen->trade_shown + fen->duel_shown, 0);
            EXPECT_EQ(fen->offer_x_shown, 0);
            EXPECT_EQ(fen->offer_x_input[0], '\0');
            EXPECT_EQ(sent_opcodes(), std::vector<int>{r.decline});
        } else {
            // A click inside on an empty spot leaves both the window and the amount box open and
            // sends nothing.
            EXPECT_EQ(fen->trade_shown, 1);
            EXPECT_EQ(fen->offer_x_shown, 1);
            EXPECT_TRUE(sent().empty());
        }
    }
}

TEST_F(transaction, theirs_tab_never_takes_from_the_own_offer)
{
    resize(400, 300);                    // small: corner (40, 48), the offer grid at (42, 85)
    fen->options->transaction_menus = 0;
    carry({{COINS, 100}});
    fen->trade_shown = 1;
    // The two sides offer different amounts of the same item, 10 and 3, so a removal from the
    // wrong list is visible in the own amount.
    fen->transaction_own_count = 1;
    fen->transaction_own_items[0] = COINS;
    fen->transaction_own_amounts[0] = 10;
    fen->transaction_partner_count = 1;
    fen->transaction_partner_items[0] = COINS;
    fen->transaction_partner_amounts[0] = 3;
    mouse(40 + 70, 48 + 20, 1);          // the "Theirs" tab
    fenclient_draw_trade(fen);
    EXPECT_EQ(fen->transaction_tab, 1);
    (void)sent();
    // The small layout draws both offers in the same grid, so this point lies on the partner's
    // coins now and on the own coins after switching back.
    mouse(42 + 15, 85 + 12, 1);
    fenclient_draw_trade(fen);
    EXPECT_EQ(offer(), (offer_list{{COINS, 10}}));
    EXPECT_TRUE(sent().empty());
    mouse(40 + 10, 48 + 20, 1);          // "Yours" again: a click takes one back
    fenclient_draw_trade(fen);
    // The same point now takes one coin, 10 - 1 = 9, which shows that the earlier click did land
    // on a cell.
    mouse(42 + 15, 85 + 12, 1);
    fenclient_draw_trade(fen);
    EXPECT_EQ(offer(), (offer_list{{COINS, 9}}));
}

TEST_F(transaction, duel_rule_boxes_toggle_and_send_all_four)
{
    fen->duel_shown = 1;
    struct row {
        const char* what;
        int dx, dy;
        std::vector<uint8_t> want;      // the rule message, empty none
    };
    // The rows depend on their order, since each rule stays as the last click left it. The four
    // bytes are retreat, magic, prayer and weapons: after the first three rows they are 1, 1, 0,
    // 1, and the second click on retreat makes them 0, 1, 0, 1.
    const row rows[] = {
        {"no retreat", 98, 226, {OP_CLI_DUEL_OPTIONS, 1, 0, 0, 0}},
        {"no weapons", 196, 245, {OP_CLI_DUEL_OPTIONS, 1, 0, 0, 1}},
        {"no magic", 93, 251, {OP_CLI_DUEL_OPTIONS, 1, 1, 0, 1}},
        {"no retreat off", 104, 221, {OP_CLI_DUEL_OPTIONS, 0, 1, 0, 1}},
        {"no prayer", 191, 232, {OP_CLI_DUEL_OPTIONS, 0, 1, 1, 1}},
        {"between the boxes", 150, 230, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // A changed rule must withdraw the own acceptance, while a click between the boxes must
        // leave it.
        fen->transaction_own_accepted = 1;
        mouse(CORNER_X + r.dx, CORNER_Y + r.dy, 1);
        fenclient_draw_duel(fen);
        EXPECT_EQ(fen->duel_shown, 1);
        const auto frames = sent();
        if (r.want.empty()) {
            EXPECT_TRUE(frames.empty());
            EXPECT_EQ(fen->transaction_own_accepted, 1);
        } else {
            // The next line reads frames[0], so a missing message has to end the test here.
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0], r.want);
            EXPECT_EQ(fen->transaction_own_accepted, 0);
        }
    }
}

TEST_F(transaction, confirm_accepts_again_and_declines_by_its_kind)
{
    // large: the window at (22, 36), Accept (105..210, 274..295), Decline from x 339
    struct row {
        const char* what;
        int w, h, trade;
        int x, y;
        int opcode;      // what is sent, 0 nothing
        int shown_after;
    };
    // Outside clicks differ by layout: in the large window one below it declines, while in the
    // small one y 40 + 230 = 270 does nothing and y 45 near the top declines.
    const row rows[] = {
        {"trade accept", 512, 346, 1, 22 + 100, 36 + 245, OP_CLI_TRADE_CONFIRM, 1},
        {"duel accept", 512, 346, 0, 22 + 100, 36 + 245, OP_CLI_DUEL_CONFIRM, 1},
        {"trade decline", 512, 346, 1, 22 + 350, 36 + 245, OP_CLI_TRADE_DECLINE, 0},
        {"duel outside", 512, 346, 0, 5, 5, OP_CLI_DUEL_DECLINE, 0},
        {"duel below", 512, 346, 0, 256, 36 + 263, OP_CLI_DUEL_DECLINE, 0},
        {"inside", 512, 346, 1, 256, 100, 0, 1},
        // small: the window at (40, 40), 320 x 210
        {"small accept", 400, 300, 1, 40 + 30, 40 + 195, OP_CLI_TRADE_CONFIRM, 1},
        {"small above", 400, 300, 0, 200, 40 + 5, OP_CLI_DUEL_DECLINE, 0},
        {"small below: nothing", 400, 300, 1, 200, 40 + 230, 0, 1},
        {"small decline", 400, 300, 0, 40 + 280, 40 + 195, OP_CLI_DUEL_DECLINE, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        resize(r.w, r.h);
        // Accept keeps the confirm window open, so those rows click twice and expect the message
        // both times; the other rows click once.
        for (int k = 0; k < (r.opcode == OP_CLI_TRADE_CONFIRM || r.opcode == OP_CLI_DUEL_CONFIRM ? 2 : 1); ++k) {
            fen->trade_confirm_shown = r.trade;
            fen->duel_confirm_shown = !r.trade;
            mouse(r.x, r.y, 1);
            if (r.trade)
                fenclient_draw_trade_confirm(fen);
            else
                fenclient_draw_duel_confirm(fen);
            // The draw function must use up the click, or the next frame would act on it again.
            EXPECT_EQ(fen->last_mouse_click, 0);
            EXPECT_EQ(fen->trade_confirm_shown + fen->duel_confirm_shown, r.shown_after);
            EXPECT_EQ(sent_opcodes(), r.opcode ? std::vector<int>{r.opcode} : std::vector<int>{});
        }
    }
    // small duel: the tabs by thirds; a right click does nothing
    fen->duel_confirm_shown = 1;
    // The last row left the client at 400 x 300. An offset of 220 in a window 320 wide is past two
    // thirds, about 213, so it selects the third tab, number 2.
    mouse(40 + 220, 40 + 20, 1);
    fenclient_draw_duel_confirm(fen);
    EXPECT_EQ(fen->transaction_tab, 2);
    // A left click at this far corner would decline, so just the button makes the difference.
    mouse(5, 5, 2);
    fenclient_draw_duel_confirm(fen);
    EXPECT_EQ(fen->duel_confirm_shown, 1);
    EXPECT_TRUE(sent().empty());
}

TEST_F(transaction, confirm_lists_name_amounts_and_an_empty_side)
{
    char line[128];
    // A large amount is shown shortened and in full: 1500 becomes 1 K, cut and not rounded,
    // followed by 1,500. Small amounts stand as they are, and a single sword has no amount at all.
    fenclient_transaction_confirm_line(COINS, 1500, line, sizeof line);
    EXPECT_EQ(std::string(line), std::string(game_data.items[COINS].name) + " x @cya@1 K @whi@(1,500)");
    fenclient_transaction_confirm_line(COINS, 12, line, sizeof line);
    EXPECT_EQ(std::string(line), std::string(game_data.items[COINS].name) + " x 12");
    fenclient_transaction_confirm_line(sword_, 1, line, sizeof line);
    EXPECT_STREQ(line, game_data.items[static_cast<size_t>(sword_)].name);

    // an empty list draws "Nothing!" and nothing else
    surface* s = fen->surface;
    const size_t n = static_cast<size_t>(s->width) * static_cast<size_t>(s->height);
    surface_clear(s);
    // Both lists are null here, which is allowed because the count is 0.
    fenclient_draw_transaction_confirm_items(fen, 117, 80, nullptr, nullptr, 0);
    // The pixels are copied because the same surface is cleared and used for the reference
    // picture.
    const std::vector<uint32_t> drawn(s->pixels, s->pixels + n);
    surface_clear(s);
    surface_draw_string_centre(s, "Nothing!", 117, 80, 1, 0xFFFFFF);
    const std::vector<uint32_t> want(s->pixels, s->pixels + n);
    EXPECT_EQ(drawn, want);
    // The reference must contain some text pixels; otherwise two blank pictures would count as a
    // match.
    EXPECT_NE(std::count(want.begin(), want.end(), 0u), static_cast<long>(n));
}

} // namespace

namespace {

// Turns each menu entry into action, type and amount joined by bars, so one comparison covers the
// contents, order and number of entries.
std::vector<std::string> entries(const fenclient* fen)
{
    std::vector<std::string> out;
    for (int i = 0; i < fen->menu_count; ++i)
        out.push_back(std::string(fen->menu_items[i].action) + "|" + std::to_string(fen->menu_items[i].type) + "|" +
                      std::to_string(fen->menu_items[i].amount));
    return out;
}

TEST_F(transaction, with_menus_the_cells_offer_amount_entries_and_clicks_move_nothing)
{
    fen->options->transaction_menus = 1;
    fen->options->offer_x = 0;
    // Twelve coins allow the amounts 1, 5 and 10, so those are the Offer entries expected below.
    carry({{COINS, 12}, {sword_, 1}, {sword_, 1}});
    fen->trade_shown = 1;
    fen->transaction_own_count = 1;
    fen->transaction_own_items[0] = sword_;
    fen->transaction_own_amounts[0] = 1;
    fen->menu_count = 0;
    mouse(262, 83, 1);                        // the coins in the inventory
    fenclient_draw_trade(fen);
    EXPECT_EQ(entries(fen), (std::vector<std::string>{"Offer-1|603|1", "Offer-5|603|5", "Offer-10|603|10",
                                                      "Examine|3600|0"}));
    // Emptied before each frame, so the list holds just what that frame added.
    fen->menu_count = 0;
    mouse(54, 83, 1);                         // the offered sword: one entry holds it
    fenclient_draw_trade(fen);
    EXPECT_EQ(entries(fen), (std::vector<std::string>{"Remove-1|604|1", "Examine|3600|0"}));
    // Two clicks on cells have been made by now, and neither may have changed the offer or sent a
    // message.
    EXPECT_EQ(offer(), (offer_list{{sword_, 1}}));
    EXPECT_TRUE(sent().empty());

    // the small layout's partner tab: Examine and Cancel only
    resize(400, 300);
    fen->transaction_tab = 1;
    fen->transaction_partner_count = 1;
    fen->transaction_partner_items[0] = COINS;
    fen->transaction_partner_amounts[0] = 3;
    fen->menu_count = 0;
    // No click is made, as hovering over the partner's cell is enough to fill the list. The point
    // is the same one that reaches the own offer on the other tab.
    mouse(42 + 15, 85 + 12, 0);
    fenclient_draw_trade(fen);
    EXPECT_EQ(entries(fen), (std::vector<std::string>{"Examine|3600|0", "Cancel|4000|0"}));
}

} // namespace
