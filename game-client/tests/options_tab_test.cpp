// The Options tab through the real client on a socket pair: each line's
// click and the message it sends, the lines that members worlds and low
// memory add or drop, the tall and short arrangements, and which clicks the
// tab takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fenclient.h"
#include "game/client_session.h"
#include "golden.h"
#include "opcodes.h"
#include "options.h"
#include "surface.h"
#include "ui/options_tab.h"
#include "ui/tabs.h"

namespace {

using bytes = std::vector<uint8_t>;

// Drives the tab's draw function with mouse positions and checks the bytes sent, the click left
// over and the pixels drawn. The client outlives a single test, so SetUp records the world type,
// memory mode and surface height, and TearDown puts them back along with the logout timer and the
// additional options panel. The toggled settings are not put back, so a test that depends on one
// sets it first. Surface height selects the layout: 346 rows give the tall one and 300 the short
// one.
class options_tab : public shared_session<options_tab> {
  protected:
    void SetUp() override
    {
        shared_session::SetUp();
        // The lines below use the client, which may not be there if the base setup failed.
        if (HasFatalFailure()) {
            return;
        }
        fen->ui_tab = UI_TAB_OPTIONS;
        members_ = fen->options->members;
        lowmem_ = fen->options->lowmem;
        height_ = fen->surface->height;
    }
    void TearDown() override
    {
        fen->options->members = members_;
        fen->options->lowmem = lowmem_;
        set_height(height_);
        fen->logout_timeout = 0;
        fen->show_additional_options = 0;
    }

    void set_height(int h)
    {
        // Changes only the recorded height, not the pixel buffer, so h must not exceed the rows
        // allocated. The bounds are reset afterwards because they depend on the height.
        fen->surface->height = h;
        surface_reset_bounds(fen->surface);
    }

    // A left click at (x, y) in one frame of the tab; returns what was sent.
    std::vector<bytes> click(int x, int y, int button = 1)
    {
        fen->mouse_x = x;
        fen->mouse_y = y;
        fen->last_mouse_click = button;
        // The flag of 1 lets the tab act on the click; with 0 it would only draw. Drawing and
        // click handling happen in the same call, so one call is one whole click.
        fenclient_draw_options_tab(fen, 1);
        return session_->sent();
    }

    // What SetUp found, for TearDown to restore.
    int members_ = 0;
    int lowmem_ = 0;
    int height_ = 0;
};


TEST_F(options_tab, each_line_toggles_its_setting_and_tells_the_server)
{
    struct line_case {
        const char* what;
        int members, lowmem, height;
        int baseline;                        // of the line clicked
        bytes sent;                          // empty: nothing
    };
    // tall members world: camera 66, mouse 81, sound 96, additional 111,
    // block lines from 221, logout 301; short: 51, 66, 81, 96, from 126, 199
    const std::vector<line_case> cases = {
        {"camera", 1, 0, 346, 66, {OP_CLI_GAME_SETTING, 0, 1}},
        {"camera back", 1, 0, 346, 66, {OP_CLI_GAME_SETTING, 0, 0}},
        {"mouse buttons", 1, 0, 346, 81, {OP_CLI_GAME_SETTING, 2, 1}},
        {"sound", 1, 0, 346, 96, {OP_CLI_GAME_SETTING, 3, 1}},
        {"block chat", 1, 0, 346, 221, {OP_CLI_PRIVACY_SETTINGS, 1, 0, 0, 1}},
        {"block private", 1, 0, 346, 236, {OP_CLI_PRIVACY_SETTINGS, 1, 1, 0, 1}},
        {"block trade", 1, 0, 346, 251, {OP_CLI_PRIVACY_SETTINGS, 1, 1, 1, 1}},
        {"block duel", 1, 0, 346, 266, {OP_CLI_PRIVACY_SETTINGS, 1, 1, 1, 0}},
        {"the privacy text is no line", 1, 0, 346, 206, {}},
        {"non-members: additional options where the sound line was", 0, 0, 346, 96, {}},
        {"non-members: block lines move up", 0, 0, 346, 206, {OP_CLI_PRIVACY_SETTINGS, 0, 1, 1, 0}},
        {"non-members: no duel line", 0, 0, 346, 251, {}},
        {"low memory members: no sound line, the duel line stays", 1, 1, 346, 251, {OP_CLI_PRIVACY_SETTINGS, 0, 1, 1, 1}},
        {"short: camera at 51", 1, 0, 300, 51, {OP_CLI_GAME_SETTING, 0, 1}},
        {"short: sound at 81", 1, 0, 300, 81, {OP_CLI_GAME_SETTING, 3, 0}},
        {"short: block trade at 156", 1, 0, 300, 156, {OP_CLI_PRIVACY_SETTINGS, 0, 1, 0, 1}},
        {"short: block duel at 171", 1, 0, 300, 171, {OP_CLI_PRIVACY_SETTINGS, 0, 1, 0, 0}},
    };
    // The cases run in order on one client, so each expected message includes the toggles before
    // it. Starting from duel 1, blocking chat sends 1, 0, 0, 1 and blocking private then sends 1,
    // 1, 0, 1. Moving or removing a row changes what later rows must expect.
    fen->settings_block_duel = 1;
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.what);
        fen->options->members = c.members;
        fen->options->lowmem = c.lowmem;
        set_height(c.height);
        // A line takes clicks from above baseline - 12 to below baseline + 4, so baseline - 4 is
        // the middle of its band.
        const std::vector<bytes> frames = click(400, c.baseline - 4);
        if (c.sent.empty()) {
            EXPECT_TRUE(frames.empty());
        } else {
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0], c.sent);
        }
        // The click is used up even where no line was hit, because it still fell inside the tab's
        // boxes.
        EXPECT_EQ(fen->last_mouse_click, 0);
    }
}

TEST_F(options_tab, additional_options_and_logout)
{
    fen->options->members = 1;
    fen->options->lowmem = 0;
    // Opening the additional options is local to the client: it sets a flag and sends nothing.
    EXPECT_TRUE(click(400, 108).empty());
    EXPECT_EQ(fen->show_additional_options, 1);
    // the band's edges: strictly inside baseline - 12 .. baseline + 4, x + 3 .. x + 199
    EXPECT_TRUE(click(400, 305).empty());
    EXPECT_TRUE(click(316, 298).empty());
    EXPECT_EQ(fen->logout_timeout, 0);
    const std::vector<bytes> frames = click(317, 298);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], bytes{OP_CLI_LOGOUT});
    EXPECT_GT(fen->logout_timeout, 0);
}

TEST_F(options_tab, only_clicks_inside_its_boxes_are_taken)
{
    fen->options->members = 1;
    fen->options->lowmem = 0;
    struct take_case {
        int x, y, button;
        int left;                            // last_mouse_click afterwards
    };
    // the boxes: x 313 to 508, y 36 to 315 (four boxes of 280 rows)
    const std::vector<take_case> cases = {
        {400, 40, 1, 0},  {313, 200, 1, 0}, {508, 315, 1, 0}, {400, 66 - 4, 2, 0},
        {312, 200, 1, 1}, {509, 200, 1, 1}, {400, 35, 1, 1},  {400, 316, 1, 1},
    };
    // Outside the boxes the click stays pending. The click with button 2 on the camera line is
    // taken but toggles nothing, so no message may follow.
    for (const take_case& c : cases) {
        EXPECT_TRUE(click(c.x, c.y, c.button).empty());
        EXPECT_EQ(fen->last_mouse_click, c.left) << c.x << "," << c.y;
    }
    fen->last_mouse_click = 0;
    // without the flag the tab only draws
    fen->mouse_x = 400;
    fen->mouse_y = 62;
    fen->last_mouse_click = 1;
    fenclient_draw_options_tab(fen, 0);
    EXPECT_EQ(fen->last_mouse_click, 1);
    EXPECT_TRUE(session_->sent().empty());
    // The click was left pending on purpose, so it has to be cleared before another test draws on
    // the same client.
    fen->last_mouse_click = 0;
    EXPECT_EQ(fen->ui_tab_min_x, 313);
    // The recorded tab area reaches down to 326, past the last clickable row at 315, so the two
    // limits must not be taken for each other.
    EXPECT_EQ(fen->ui_tab_max_y, 280 + 46);
}

TEST_F(options_tab, tall_and_short_pictures)
{
    fen->options->members = 1;
    fen->options->lowmem = 0;
    // Earlier tests leave these toggled either way, and the picture shows their state, so each one
    // is given a fixed value here.
    fen->settings_camera_auto = 1;
    fen->settings_mouse_button_one = 0;
    fen->settings_sound_disabled = 1;
    fen->settings_block_chat = 0;
    fen->settings_block_private = 0;
    fen->settings_block_trade = 1;
    fen->settings_block_duel = 0;
    surface* s = fen->surface;
    for (int h : {346, 300}) {
        set_height(h);
        // The short layout covers fewer rows than the tall one drawn before it, whose remains
        // would otherwise stay on the surface.
        surface_clear(s);
        fen->mouse_x = 400;
        // Three rows above the line's baseline, which is 111 in the tall layout and 96 in the
        // short one, so both pictures show the line with the mouse over it.
        fen->mouse_y = h == 346 ? 108 : 93;    // over "Additional options..."
        fenclient_draw_options_tab(fen, 0);
        // the tab's columns from its title strip to its last box
        const int x0 = 312;
        const int y0 = 24;
        const int w = 200;
        const int rows = (h == 346 ? 316 : 203) - y0;
        std::vector<uint32_t> part(static_cast<size_t>(w * rows));
        // Copied row by row because the surface is wider than the cut-out, while the comparison
        // gets rows packed without gaps.
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < w; x++)
                part[static_cast<size_t>(y * w + x)] = s->pixels[(y0 + y) * s->width + x0 + x];
        EXPECT_TRUE(golden_match(h == 346 ? "options_tab_tall" : "options_tab_short", part.data(), w, rows));
    }
}

} // namespace
