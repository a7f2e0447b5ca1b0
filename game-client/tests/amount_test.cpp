// Amounts through the real client: the entries of one item, typed amounts as
// Enter converts them (too large ones become -1, which nothing takes), the
// box's Cancel by a left click only, and the yellow Cancel under the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fenclient.h"
#include "game/client_session.h"
#include "options.h"
#include "surface.h"
#include "ui/amount.h"
#include "ui/menu.h"

namespace {

// Every test starts with the amount box open and empty. The tests play the part of its owner: they
// open it, read the amount that Enter leaves and close it, since Enter itself does not.
class amount : public shared_session<amount> {
  protected:
    void SetUp() override
    {
        shared_session::SetUp();
        // An ASSERT that fails in the base SetUp only leaves that function. Without this check
        // open_box would go on to use a client that may not be there.
        if (HasFatalFailure()) {
            return;
        }
        open_box();
    }
    void TearDown() override { fen->offer_x_shown = 0; }

    // What an owner does when it asks for an amount.
    void open_box()
    {
        fen->offer_x_item = 10;
        // Enter does not hold the amount to this maximum: 2,5m comes out as 25000000 although 1000
        // is set here. Refusing too much is left to the owner, as the bank window does.
        fen->offer_x_max = 1000;
        fen->offer_x_amount = 0;
        fen->offer_x_input[0] = '\0';
        fen->offer_x_shown = 1;
    }
    void type(const std::string& text)
    {
        for (char c : text)
            fenclient_key_pressed(fen, c, c);
    }
    // 13 is the carriage return, passed both as the key and as the character.
    void enter() { fenclient_key_pressed(fen, 13, 13); }
};

TEST_F(amount, the_entries_of_one_item_follow_what_is_available)
{
    struct offer_case {
        int available, last;
        int offer_x, last_offer_x;
        std::vector<std::pair<std::string, int>> entries;   // action, amount; Examine last
    };
    // Fixed amounts appear up to what is available. The last amount gets an entry only if it is
    // available, so 8 of 7 gets none, and only once, so a last 50 does not repeat Deposit-50. X
    // carries the available count negated, -7 for 7, and is left out when there is just one. With
    // offer_x off, X, All and the last amount all go, whatever last_offer_x says.
    const std::vector<offer_case> cases = {
        {1, 0, 1, 1, {{"Deposit-1", 1}, {"Deposit-All", 1}}},
        {7, 7, 1, 1, {{"Deposit-1", 1}, {"Deposit-5", 5}, {"Deposit-7", 7}, {"Deposit-X", -7}, {"Deposit-All", 7}}},
        {7, 8, 1, 1, {{"Deposit-1", 1}, {"Deposit-5", 5}, {"Deposit-X", -7}, {"Deposit-All", 7}}},
        {7, 7, 1, 0, {{"Deposit-1", 1}, {"Deposit-5", 5}, {"Deposit-X", -7}, {"Deposit-All", 7}}},
        {100, 50, 1, 1,
         {{"Deposit-1", 1}, {"Deposit-5", 5}, {"Deposit-10", 10}, {"Deposit-50", 50}, {"Deposit-X", -100},
          {"Deposit-All", 100}}},
        {7, 7, 0, 1, {{"Deposit-1", 1}, {"Deposit-5", 5}}},
        {0, 0, 1, 1, {}},
    };
    for (const offer_case& c : cases) {
        fen->options->offer_x = c.offer_x;
        fen->options->last_offer_x = c.last_offer_x;
        // Entries are appended to the menu, so the count goes back to 0 for the indexes below to
        // start at this case's first entry.
        fen->menu_count = 0;
        const menu_item* last =
            fenclient_add_offer_menu_items(fen, "Deposit", MENU_BANK_DEPOSIT, 11, c.available, "@lre@Coins", c.last);
        // Stops the test on a wrong count, because the checks below index the menu by the expected
        // number of entries.
        ASSERT_EQ(fen->menu_count, static_cast<int>(c.entries.size()) + 1) << c.available << " last " << c.last;
        for (size_t i = 0; i < c.entries.size(); i++) {
            const menu_item& m = fen->menu_items[i];
            EXPECT_EQ(m.action, c.entries[i].first);
            EXPECT_EQ(m.amount, c.entries[i].second);
            EXPECT_EQ(m.type, MENU_BANK_DEPOSIT);
            EXPECT_EQ(m.index, 11);
            EXPECT_STREQ(m.target, "@lre@Coins");
        }
        const menu_item& examine = fen->menu_items[c.entries.size()];
        EXPECT_EQ(examine.type, MENU_ITEM_EXAMINE);
        EXPECT_STREQ(examine.action, "Examine");
        EXPECT_EQ(examine.index, 11);
        // The returned pointer refers to the entry inside the client's own menu, the Examine added
        // last.
        EXPECT_EQ(last, &examine);
    }
    fen->menu_count = 0;
    fen->options->offer_x = 1;
    fen->options->last_offer_x = 1;
}

TEST_F(amount, enter_converts_the_typed_text)
{
    struct typed_case {
        const char* typed;
        const char* kept;                    // the text before Enter
        int value;
    };
    // A comma is kept in the text but skipped in the value, so 2,5m is 25 million, while a point
    // marks decimals and 1.5k is 1500. The largest 32-bit value, 2147483647, still passes; one
    // more gives -1 instead of wrapping round. Empty text counts as 0.
    const std::vector<typed_case> cases = {
        {"1.5k", "1.5k", 1500},
        {"2,5m", "2,5m", 25000000},
        {"12k5", "12k", 12000},              // nothing follows a 'k'
        {"7", "7", 7},
        {"0", "0", 0},
        {"", "", 0},
        {"2147483647", "2147483647", 2147483647},
        {"2147483648", "2147483648", -1},
        {"99999999m", "99999999m", -1},      // too large: no owner takes it
        {"3000k", "3000k", 3000000},
    };
    for (const typed_case& c : cases) {
        // Sets the amount back to 0, so the result of the case before cannot pass for this one's.
        open_box();
        type(c.typed);
        EXPECT_STREQ(fen->offer_x_input, c.kept) << c.typed;
        enter();
        EXPECT_EQ(fen->offer_x_amount, c.value) << c.typed;
        EXPECT_STREQ(fen->offer_x_input, "");
        EXPECT_EQ(fen->offer_x_shown, 1);    // the owner closes it
    }
}

TEST_F(amount, cancel_takes_a_left_click_inside_its_band)
{
    // surface 512 x 346: centre (256, 173); the band 236 < x < 276, 193 < y < 233
    struct click_case {
        int x, y, button;
        bool closes;
    };
    // The limits themselves are outside: (237, 194) and (275, 232) are the outermost corners that
    // still close the box, and the four misses with the left button each lie exactly on one limit.
    const std::vector<click_case> cases = {
        {256, 200, 1, true}, {237, 194, 1, true}, {275, 232, 1, true},
        {256, 200, 2, false}, {236, 200, 1, false}, {276, 200, 1, false}, {256, 193, 1, false},
        {256, 233, 1, false},
    };
    for (const click_case& c : cases) {
        open_box();
        type("12");
        // Differs from the 0 that open_box sets, so an amount cleared by Cancel would be noticed.
        fen->offer_x_amount = 5;
        fen->mouse_x = c.x;
        fen->mouse_y = c.y;
        fen->last_mouse_click = c.button;
        fenclient_draw_offer_x_input(fen);
        fenclient_handle_offer_x_input(fen);
        EXPECT_EQ(fen->offer_x_shown, c.closes ? 0 : 1) << c.x << "," << c.y << " button " << c.button;
        EXPECT_STREQ(fen->offer_x_input, c.closes ? "" : "12");
        // Only a click that closes the box is used up; any other stays in place for whatever
        // handles input next.
        EXPECT_EQ(fen->last_mouse_click, c.closes ? 0 : c.button);
        EXPECT_EQ(fen->offer_x_amount, 5);   // Cancel leaves the amount alone
    }
    // The last cases miss the band and leave their click pending, so it is cleared here.
    fen->last_mouse_click = 0;
}

TEST_F(amount, cancel_turns_yellow_under_the_mouse)
{
    surface* s = fen->surface;
    auto yellow_pixels = [&]() {
        int n = 0;
        // The area, x 230 to 281 and y 190 to 209, lies around the word Cancel. The mask drops the
        // top byte, so only the colour is compared.
        for (int y = 190; y < 210; y++)
            for (int x = 230; x < 282; x++)
                n += (s->pixels[y * s->width + x] & 0xFFFFFF) == 0xFFFF00;
        return n;
    };
    type("42");
    fen->mouse_x = 10;
    fen->mouse_y = 10;
    // Clearing before each draw makes the count cover only the pixels of that draw.
    surface_clear(s);
    fenclient_draw_offer_x_input(fen);
    EXPECT_EQ(yellow_pixels(), 0);
    fen->mouse_x = 256;
    fen->mouse_y = 200;
    surface_clear(s);
    fenclient_draw_offer_x_input(fen);
    // A lower bound is enough, as the exact number depends on the shapes of the font's letters.
    EXPECT_GT(yellow_pixels(), 10);
}

} // namespace
