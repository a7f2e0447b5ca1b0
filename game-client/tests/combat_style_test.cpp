// The combat style box on the real client, logged in over a socket pair: the
// rows a click hits, what goes to the server, and the box as reviewed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fenclient.h"
#include "game/client_session.h"
#include "golden.h"
#include "opcodes.h"
#include "surface.h"
#include "ui/combat_style.h"

namespace {

class combat_style_box : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { session_ = new client_session(); }
    static void TearDownTestSuite()
    {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(session_->fen, nullptr) << session_->game.error;
        fen = session_->fen;
        fen->combat_style = 0;
        fen->ui_tab = 0;
        set_width(512);
        (void)session_->sent();
    }
    void set_width(int w)
    {
        fen->surface->width = w;
        surface_reset_bounds(fen->surface);
    }
    void click(int x, int y, int button)
    {
        fen->mouse_x = x;
        fen->mouse_y = y;
        fen->last_mouse_click = button;
        fenclient_draw_combat_style(fen);
    }

    static client_session* session_;
    fenclient* fen = nullptr;
};

client_session* combat_style_box::session_ = nullptr;

TEST_F(combat_style_box, clicks_choose_a_row_and_tell_the_server)
{
    struct {
        int width;
        int tab;
        int x, y, button;
        int style;        // -1: nothing chosen, the click left alone
    } const cases[] = {
        {512, 0, 50, 55, 1, 0},     // the border of rows 1 and 2 is the upper row's
        {512, 0, 50, 56, 1, 1},
        {512, 0, 50, 115, 2, 3},    // a right click chooses too
        {512, 0, 7, 60, 1, -1},     // the left edge itself
        {512, 0, 182, 60, 1, -1},   // the right edge
        {512, 0, 181, 60, 1, 1},
        {512, 0, 50, 34, 1, -1},    // the title row
        {512, 0, 50, 116, 1, -1},   // below the box
        {512, 1, 50, 56, 1, 1},     // the wide box lies clear of the inventory
        {389, 0, 50, 59, 1, 0},     // narrow: rows of 22 from 37
        {389, 0, 50, 60, 1, 1},
        {389, 0, 113, 60, 1, -1},
        {389, 1, 50, 60, 1, -1},    // the open inventory has the click
    };
    for (const auto& c : cases) {
        set_width(c.width);
        fen->ui_tab = c.tab;
        fen->combat_style = 2;
        click(c.x, c.y, c.button);
        const auto sent = session_->sent();
        if (c.style < 0) {
            EXPECT_EQ(fen->combat_style, 2) << c.width << " at " << c.x << "," << c.y;
            EXPECT_EQ(fen->last_mouse_click, c.button);
            EXPECT_TRUE(sent.empty());
        } else {
            EXPECT_EQ(fen->combat_style, c.style) << c.width << " at " << c.x << "," << c.y;
            EXPECT_EQ(fen->last_mouse_click, 0);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], (std::vector<uint8_t>{OP_CLI_COMBAT_STYLE, static_cast<uint8_t>(c.style)}));
        }
    }
}

TEST_F(combat_style_box, looks_as_reviewed_in_both_widths)
{
    const framebuffer& fb = fen->host.screen;
    for (int wide = 0; wide < 2; ++wide) {
        set_width(wide ? 512 : 320);
        fen->combat_style = wide ? 1 : 3;
        surface_clear(fen->surface);
        click(0, 0, 0);
        std::vector<uint32_t> px;
        for (int y = 10; y < 130; ++y)
            for (int x = 0; x < 190; ++x)
                px.push_back(fb.pixels[y * fen->surface->width + x]);   // rows as wide as the surface
        EXPECT_TRUE(golden_match(wide ? "combat_style_wide" : "combat_style_narrow", px.data(), 190, 120));
    }
}

} // namespace
