// The amount box through the real client: typed amounts as Enter converts
// them (too large ones become -1, which nothing takes), the box's Cancel by a
// left click only, and the yellow Cancel under the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fenclient.h"
#include "game/client_session.h"
#include "options.h"
#include "surface.h"
#include "ui/amount.h"

namespace {

class amount : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { session_ = new client_session; }
    static void TearDownTestSuite()
    {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(session_->fen, nullptr) << session_->game.error;
        fen = session_->fen;
        session_->relog();
        open_box();
    }
    void TearDown() override { fen->offer_x_shown = 0; }

    // What an owner does when it asks for an amount.
    void open_box()
    {
        fen->offer_x_item = 10;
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
    void enter() { fenclient_key_pressed(fen, 13, 13); }

    static client_session* session_;
    fenclient* fen = nullptr;
};

client_session* amount::session_ = nullptr;

TEST_F(amount, enter_converts_the_typed_text)
{
    struct typed_case {
        const char* typed;
        const char* kept;                    // the text before Enter
        int value;
    };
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
    const std::vector<click_case> cases = {
        {256, 200, 1, true}, {237, 194, 1, true}, {275, 232, 1, true},
        {256, 200, 2, false}, {236, 200, 1, false}, {276, 200, 1, false}, {256, 193, 1, false},
        {256, 233, 1, false},
    };
    for (const click_case& c : cases) {
        open_box();
        type("12");
        fen->offer_x_amount = 5;
        fen->mouse_x = c.x;
        fen->mouse_y = c.y;
        fen->last_mouse_click = c.button;
        fenclient_draw_offer_x_input(fen);
        fenclient_handle_offer_x_input(fen);
        EXPECT_EQ(fen->offer_x_shown, c.closes ? 0 : 1) << c.x << "," << c.y << " button " << c.button;
        EXPECT_STREQ(fen->offer_x_input, c.closes ? "" : "12");
        EXPECT_EQ(fen->last_mouse_click, c.closes ? 0 : c.button);
        EXPECT_EQ(fen->offer_x_amount, 5);   // Cancel leaves the amount alone
    }
    fen->last_mouse_click = 0;
}

TEST_F(amount, cancel_turns_yellow_under_the_mouse)
{
    surface* s = fen->surface;
    auto yellow_pixels = [&]() {
        int n = 0;
        for (int y = 190; y < 210; y++)
            for (int x = 230; x < 282; x++)
                n += (s->pixels[y * s->width + x] & 0xFFFFFF) == 0xFFFF00;
        return n;
    };
    type("42");
    fen->mouse_x = 10;
    fen->mouse_y = 10;
    surface_clear(s);
    fenclient_draw_offer_x_input(fen);
    EXPECT_EQ(yellow_pixels(), 0);
    fen->mouse_x = 256;
    fen->mouse_y = 200;
    surface_clear(s);
    fenclient_draw_offer_x_input(fen);
    EXPECT_GT(yellow_pixels(), 10);
}

} // namespace
