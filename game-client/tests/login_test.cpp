// The login screen: the two layouts, the welcome forms, the way from one
// panel to the next, the existing-user inputs and status lines, and the
// backdrop's cross-fade.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fenclient.h"
#include "game/client_window.h"
#include "options.h"
#include "panel.h"
#include "platform.h"
#include "surface.h"
#include "ui/login.h"
#include "ui/worldlist.h"

namespace {

// A client on the dummy video driver with its surface and login panels, at
// a window size of the test's choice.
struct login_screen {
    // The window owns the client and fen only borrows it. Members are initialised in the order
    // they are declared, so window must stay above fen.
    client_window window;
    fenclient* fen = window.fen.get();

    // The default size is the smallest that still gets the large layout. The prepare hook is
    // handed to the window's constructor, so options that shape the panels are set before the body
    // below makes them.
    explicit login_screen(int width = 512, int height = 346, void (*prepare)(fenclient*) = nullptr)
        : window(prepare)
    {
        fenclient_create_surface(fen);
        // The size comes before the panels because it decides which layout they are made for;
        // placing comes last, as it needs panels to place.
        fenclient_set_window_size(fen, width, height);
        fenclient_create_login_panels(fen);
        fenclient_reset_login_screen(fen);
        fenclient_place_panels(fen);
    }

    // One update step with a left press on the middle of a panel's button.
    void click(panel* p, int control)
    {
        // A control that a form or layout leaves out has a negative index, which must not reach
        // the arrays below. A failed assertion leaves only this helper, not the calling test.
        ASSERT_GE(control, 0);
        // Control positions are relative to their panel, so the panel's offset is added to get
        // window coordinates, and half the control's size moves the press to its middle.
        fen->mouse_x = p->offset_x + p->control_x[control] + p->control_width[control] / 2;
        fen->mouse_y = p->offset_y + p->control_y[control] + p->control_height[control] / 2;
        fen->mouse_button_down = 1;
        fenclient_update(fen);
    }
    void type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            fenclient_key_pressed(fen, *c, static_cast<unsigned char>(*c));
    }
    void enter() { fenclient_key_pressed(fen, 13, 13); }
    std::string text(panel* p, int control) { return panel_get_text(p, control); }
};

TEST(LoginLayout, SmallBelow512By346)
{
    // Either side falling short is enough for the small layout. Large offsets are width / 2 - 256
    // and height / 2 - 173, so 800 by 600 gives 144 and 127. Small ones are width / 2 - 160 and
    // height / 2 - 120, so 511 by 346 gives 95 and 53 after integer division.
    const struct {
        int width;
        int height;
        bool small;
        int offset_x;
        int offset_y;
    } cases[] = {
        {512, 346, false, 0, 0}, {511, 346, true, 95, 53}, {512, 345, true, 96, 52}, {800, 600, false, 144, 127},
    };
    for (const auto& row : cases) {
        login_screen s(row.width, row.height);
        EXPECT_EQ(fenclient_login_is_small(s.fen), row.small) << row.width << "x" << row.height;
        EXPECT_EQ(s.fen->panel_login_welcome->offset_x, row.offset_x) << row.width << "x" << row.height;
        EXPECT_EQ(s.fen->panel_login_existing_user->offset_y, row.offset_y) << row.width << "x" << row.height;
        // the second status line lives only in the small layout
        EXPECT_EQ(s.fen->control_login_status2 >= 0, row.small) << row.width << "x" << row.height;
    }
}

TEST(LoginWelcome, MembersOnlyFormHasNoNewUser)
{
    const struct {
        int members;
        int registration;
        bool new_user;
    } cases[] = {{1, 0, false}, {1, 1, true}, {0, 0, true}, {0, 1, true}};
    for (const auto& row : cases) {
        // The hook is a plain function pointer, which only a lambda without captures converts to.
        // Statics can be used without capturing, so the row's values travel through them.
        static int members;
        static int registration;
        members = row.members;
        registration = row.registration;
        login_screen s(512, 346, [](fenclient* f) {
            f->options->members = members;
            f->options->registration = registration;
        });
        EXPECT_EQ(s.fen->control_login_new_user >= 0, row.new_user) << row.members << row.registration;
        EXPECT_GE(s.fen->control_login_existing_user, 0);
        EXPECT_GE(s.fen->control_login_worlds, 0);
        EXPECT_GE(s.fen->control_login_options, 0);
    }
}

TEST(LoginFlow, PanelsLeadFromOneToTheNext)
{
    // Without members the welcome form has its new-user button whatever the registration option
    // says, and this test needs that button. The login_screen values met here are 0 welcome, 1 new
    // user, 2 existing user and 4 world list.
    login_screen s(512, 346, [](fenclient* f) { f->options->members = 0; });
    fenclient* fen = s.fen;
    s.click(fen->panel_login_welcome, fen->control_login_new_user);
    EXPECT_EQ(fen->login_screen, 1);
    s.click(fen->panel_login_new_user, fen->control_login_new_user_ok);
    EXPECT_EQ(fen->login_screen, 0);
    s.click(fen->panel_login_welcome, fen->control_login_worlds);
    EXPECT_EQ(fen->login_screen, 4);
    // Set back by hand, since the world list's own way back has its own test below.
    fen->login_screen = 0;
    s.click(fen->panel_login_welcome, fen->control_login_existing_user);
    EXPECT_EQ(fen->login_screen, 2);
    s.click(fen->panel_login_existing_user, fen->control_login_cancel);
    EXPECT_EQ(fen->login_screen, 0);
    // a click elsewhere does nothing
    fen->mouse_x = 2;
    fen->mouse_y = 2;
    fen->mouse_button_down = 1;
    fenclient_update(fen);
    EXPECT_EQ(fen->login_screen, 0);
}

TEST(LoginFlow, WorldsAndBackThroughTheWorldList)
{
    // the world list reads (and, when missing, writes) worlds.cfg where it runs
    const std::filesystem::path old = std::filesystem::current_path();
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/fenclient-login-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::filesystem::current_path(dir);
    {
        // The inner block destroys the client while the temporary directory is still current,
        // before that directory is left and removed.
        login_screen s(512, 346, [](fenclient* f) { f->options->members = 0; });
        fenclient* fen = s.fen;
        fenclient_create_worldlist_panel(fen);
        // The constructor placed the panels before the world list existed, so they are placed
        // again to give the new panel its offset before it is clicked.
        fenclient_place_panels(fen);
        s.click(fen->panel_login_welcome, fen->control_login_worlds);
        EXPECT_EQ(fen->login_screen, 4);
        fenclient_draw_login_screen(fen);
        s.click(fen->panel_login_worldlist, fen->control_login_worldlist_back);
        EXPECT_EQ(fen->login_screen, 0);
        // a resize makes the list again in the new layout
        fenclient_set_window_size(fen, 400, 300);
        // The panel is read from the client again because the resize replaces it; a pointer kept
        // from before would not be the new list.
        ASSERT_NE(fen->panel_login_worldlist, nullptr);
        EXPECT_EQ(fen->panel_login_worldlist->offset_x, 400 / 2 - 160);
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

TEST(LoginExistingUser, RememberedNameAndInputs)
{
    const struct {
        int remember_username;
        int remember_password;
        const char* username;
        const char* password;
    } cases[] = {
        {0, 0, "", ""},
        {1, 0, "Wanderer", ""},
        {1, 1, "Wanderer", "hunter2"},
        {0, 1, "", "hunter2"},
    };
    for (const auto& row : cases) {
        login_screen s;
        fenclient* fen = s.fen;
        // The panels already exist at this point, so these options take effect when the click
        // opens the existing-user panel. Both texts are stored for every row, which leaves the two
        // flags alone to decide what is filled in.
        fen->options->remember_username = row.remember_username;
        fen->options->remember_password = row.remember_password;
        std::strcpy(fen->options->username, "Wanderer");
        std::strcpy(fen->options->password, "hunter2");
        s.click(fen->panel_login_welcome, fen->control_login_existing_user);
        panel* p = fen->panel_login_existing_user;
        EXPECT_EQ(s.text(p, fen->control_login_username), row.username);
        EXPECT_EQ(s.text(p, fen->control_login_password), row.password);
        EXPECT_EQ(p->focus_control, fen->control_login_username);
    }

    // a remembered name past the input's 12 characters is cut
    login_screen s;
    s.fen->options->remember_username = 1;
    std::strcpy(s.fen->options->username, "averylongname123");
    s.click(s.fen->panel_login_welcome, s.fen->control_login_existing_user);
    EXPECT_EQ(s.text(s.fen->panel_login_existing_user, s.fen->control_login_username), "averylongnam");
}

TEST(LoginExistingUser, EnterMovesOnAndStartsTheLogin)
{
    login_screen s;
    fenclient* fen = s.fen;
    s.click(fen->panel_login_welcome, fen->control_login_existing_user);
    panel* p = fen->panel_login_existing_user;

    s.enter();   // an empty name: nothing
    fenclient_update(fen);
    EXPECT_EQ(p->focus_control, fen->control_login_username);

    s.type("Wanderer");
    s.enter();
    fenclient_update(fen);
    EXPECT_EQ(p->focus_control, fen->control_login_password);
    s.type("hunter2");
    EXPECT_EQ(s.text(p, fen->control_login_password), "hunter2");
    s.enter();
    fenclient_update(fen);
    EXPECT_STREQ(fen->login_username, "Wanderer");
    EXPECT_STREQ(fen->login_password, "hunter2");

    // Ok with empty inputs takes empty texts too
    fenclient_reset_login_screen(fen);
    // Opened directly, not by a click, so the panel is in front with the inputs emptied below.
    fen->login_screen = 2;
    panel_update_text(p, fen->control_login_username, "");
    panel_update_text(p, fen->control_login_password, "");
    // A marker: if Ok left the old name in place, the check for an empty text would fail.
    std::strcpy(fen->login_username, "x");
    s.click(p, fen->control_login_ok);
    EXPECT_STREQ(fen->login_username, "");
}

TEST(LoginStatus, JoinedInTheLargeLayoutSplitInTheSmall)
{
    for (const bool small : {false, true}) {
        login_screen s(small ? 400 : 512, small ? 300 : 346);
        fenclient* fen = s.fen;
        panel* p = fen->panel_login_existing_user;
        fenclient_show_login_status(fen, "Sorry! Unable to connect.", "Check internet settings or try another world");
        // only the existing-user panel shows a status
        EXPECT_EQ(s.text(p, fen->control_login_status), small ? "" : "Please enter your username and password");
        fen->login_screen = 2;
        // A nonzero marker in one frame time, to show that putting up a status clears the timings.
        // The first call, made on the welcome screen, changes no text.
        fen->frame_times[3] = 77;
        fenclient_show_login_status(fen, "Sorry! Unable to connect.", "Check internet settings or try another world");
        EXPECT_EQ(fen->frame_times[3], 0u);
        if (small) {
            EXPECT_EQ(s.text(p, fen->control_login_status), "Sorry! Unable to connect.");
            EXPECT_EQ(s.text(p, fen->control_login_status2), "Check internet settings or try another world");
        } else {
            EXPECT_EQ(s.text(p, fen->control_login_status),
                      "Sorry! Unable to connect. Check internet settings or try another world");
        }
    }
}

TEST(LoginInput, WorldFullTimerCountsDown)
{
    login_screen s;
    // One more update than the timer needs: it goes 2, 1, 0 and must then stay at 0 and not turn
    // negative.
    s.fen->world_full_timer = 2;
    fenclient_update(s.fen);
    fenclient_update(s.fen);
    fenclient_update(s.fen);
    EXPECT_EQ(s.fen->world_full_timer, 0);
}

// Three one-colour backdrops of the large size.
void fill_backdrops(fenclient* fen, int height)
{
    surface* sf = fen->surface;
    // Each view has a colour channel to itself, so a blended pixel tells which views went into it.
    const uint32_t colours[3] = {0x400000, 0x004000, 0x000040};
    for (int k = 0; k < 3; ++k) {
        // Pixels are written as one run of rows 512 wide, so the surface must be exactly that wide
        // and at least height rows tall. Each fill is captured into its own sprite before the next
        // one overwrites it.
        for (int i = 0; i < 512 * height; ++i)
            sf->pixels[i] = colours[k];
        surface_capture_sprite(sf, fen->sprite_login_background + k, 0, 0, 512, height);
    }
}

uint32_t centre_of_backdrop(fenclient* fen)
{
    const surface* sf = fen->surface;
    // Picks a row well inside the backdrop, away from its shaded edges: 110 in a 512 by 346
    // window, 100 in a 400 by 300 one.
    const int y = fenclient_login_is_small(fen) ? sf->height / 2 - 110 + 60 : sf->height / 2 - 163 + 100;
    return sf->pixels[y * sf->width + sf->width / 2];
}

TEST(LoginBackdrop, ViewsCrossFadeInTurn)
{
    login_screen s;
    fenclient* fen = s.fen;
    fill_backdrops(fen, 200);
    // With t twice the tick, each view lasts 1024 and fades into the next over its last 256. Tick
    // 384 is t 768, where the fade is just starting. Tick 1535 is t 3070, 1022 into the last view,
    // so view 0 has alpha 254 and its red 0x40 comes out as 0x3f. Tick 1536 starts the round
    // again.
    const struct {
        int tick;
        uint32_t colour;
    } cases[] = {
        {0, 0x400000},    {384, 0x400000},  {512, 0x004000}, {1024, 0x000040},
        {1535, 0x3f0000}, {1536, 0x400000},
    };
    for (const auto& row : cases) {
        fen->tick = row.tick;
        fenclient_draw_login_screen(fen);
        EXPECT_EQ(centre_of_backdrop(fen), row.colour) << row.tick;
    }
    // half way through a fade both views show
    fen->tick = 448;   // t 896: view 0 under view 1 at alpha 128
    fenclient_draw_login_screen(fen);
    const uint32_t mixed = centre_of_backdrop(fen);
    EXPECT_NE(mixed & 0xFF0000, 0u);
    EXPECT_NE(mixed & 0x00FF00, 0u);

    // low-memory mode: only the panel on black
    fen->options->lowmem = 1;
    // At tick 0 the backdrop would give 0x400000 here, so a black pixel shows that it was not
    // drawn.
    fen->tick = 0;
    fenclient_draw_login_screen(fen);
    EXPECT_EQ(centre_of_backdrop(fen), 0u);
}

TEST(LoginBackdrop, LargeViewsScaleIntoTheSmallLayout)
{
    login_screen s;
    fenclient* fen = s.fen;
    // Filled while the window is still large, because the helper needs the 512-wide surface. The
    // captured sprites must outlast the resize that follows.
    fill_backdrops(fen, 200);
    fenclient_set_window_size(fen, 400, 300);
    ASSERT_TRUE(fenclient_login_is_small(fen));
    fen->tick = 0;
    fenclient_draw_login_screen(fen);
    const surface* sf = fen->surface;
    // At 400 by 300 both come to 40. The 512 by 200 views shrink by the same factor both ways, to
    // 320 by 125, so row 124 is the last one covered and row 125 is already black.
    const int x0 = sf->width / 2 - 160;
    const int y0 = sf->height / 2 - 110;
    // the backdrop covers 320 x 125 from (x0, y0), its shaded edges aside
    EXPECT_EQ(sf->pixels[(y0 + 124) * sf->width + x0 + 10], 0x400000u);
    EXPECT_EQ(sf->pixels[(y0 + 125) * sf->width + x0 + 10], 0u);
    EXPECT_EQ(sf->pixels[(y0 + 60) * sf->width + x0 + 319 - 10], 0x400000u);
    EXPECT_EQ(sf->pixels[(y0 + 60) * sf->width + x0 + 320], 0u);
    // the outermost edge column is darkened most
    EXPECT_LT(sf->pixels[(y0 + 60) * sf->width + x0] & 0xFF0000, 0x400000u & 0xFF0000);
}

TEST(LoginResize, PanelsAreMadeAgainForTheNewLayout)
{
    login_screen s;
    fenclient* fen = s.fen;
    ASSERT_FALSE(fenclient_login_is_small(fen));
    fenclient_set_window_size(fen, 400, 300);
    EXPECT_TRUE(fenclient_login_is_small(fen));
    // The large layout has no second status line, so a valid index here shows that the panels were
    // rebuilt and not merely moved.
    EXPECT_GE(fen->control_login_status2, 0);
    EXPECT_EQ(fen->panel_login_welcome->offset_x, 400 / 2 - 160);
}

} // namespace
