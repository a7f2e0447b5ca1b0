// The Additional options window on the login screen of the real client: the
// rows each build shows, values taken only on their own tab, numbers as the
// options file reads them, Save writing the file without the password, and
// a reset link answered with Cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fenclient.h"
#include "game/client_game.h"
#include "options.h"
#include "panel.h"
#include "surface.h"
#include "ui/additional_options.h"
#include "ui/dialogs.h"
#include "ui/login.h"

namespace {

// at 512 x 346: cx 256, cy 173
constexpr int CX = 256;
constexpr int CY = 173;

// The tests share one client, created before the first test and deleted after the last, so
// whatever a test changes in it is still there for the next one. SetUp restores the options, the
// window's texts, the shown tab and the confirm box. A test that touches anything beyond these,
// such as the versions, has to put it back itself.
class additional_options : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { game_ = new client_game; }
    static void TearDownTestSuite()
    {
        delete game_;
        game_ = nullptr;
    }
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes googletest skip the test body, so no test runs without a
        // client or on a surface of another size, where the fixed click positions would miss their
        // controls.
        ASSERT_NE(game_->fen, nullptr) << game_->error;
        fen = game_->fen;
        ASSERT_EQ(fen->surface->width, 512);
        ASSERT_EQ(fen->surface->height, 346);
        options_new(fen->options);
        // The controls keep their own text, apart from the options. Without this refresh the text
        // typed by an earlier test would still be there and the next press would take it as a
        // value.
        fenclient_refresh_additional_options(fen);
        fen->show_additional_options = 1;
        fen->additional_options_tab = 0;
        fen->confirm_shown = 0;
    }
    // Calls the input handler once, directly, so its effect can be checked as soon as this
    // returns. Text typed into the shown tab also reaches the options through such a press.
    void press(int x, int y)
    {
        fen->mouse_x = x;
        fen->mouse_y = y;
        fen->mouse_button_down = 1;
        fenclient_handle_login_screen_input(fen);
    }
    // Tabs are 80 wide from CX - 160 and the press lands in the middle of one: tab 2 gives x = 256
    // - 160 + 160 + 40 = 296, at y = 83.
    void press_tab(int tab) { press(CX - 160 + 80 * tab + 40, CY - 90); }
    void press_blank() { press(CX - 158, CY + 88); }   // in the window, on no control
    // The control that follows the label, on the tab it was built on.
    int control_after(int tab, const char* label)
    {
        const panel* p = fen->additional_options[tab];
        // Stops one short of the end, so a match always has a control after it. The label must
        // match in full, with its colour code and trailing space.
        for (int i = 0; i + 1 < p->control_count; i++)
            if (std::strcmp(panel_get_text(p, i), label) == 0)
                return i + 1;
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // an int; this records the failure and lets the function go on to its return.
        ADD_FAILURE() << "no row " << label;
        return -1;
    }
    // Replaces the control's text directly, without key events. The options stay as they are until
    // a press makes the window read its controls.
    void type(int tab, const char* label, const char* text)
    {
        panel_update_text(fen->additional_options[tab], control_after(tab, label), text);
    }
    // The labels of a tab's right column, top to bottom.
    std::string right_column(int tab)
    {
        const panel* p = fen->additional_options[tab];
        std::string out;
        // The first control serves as the sample of a label's type, and x = CX + 2 = 258 picks the
        // right column. The order is that of the control list, and each label ends with a bar, so
        // a whole label can be matched.
        for (int i = 0; i < p->control_count; i++)
            if (p->control_type[static_cast<size_t>(i)] == p->control_type[0] &&
                p->control_x[static_cast<size_t>(i)] == CX + 2)
                out += std::string(panel_get_text(p, i)) + "|";
        return out;
    }
    static std::string file_text()
    {
        // If the file cannot be opened the result is an empty string, and the checks that look for
        // a written line then fail.
        std::ifstream in(game_->dir() / "options.ini");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    static client_game* game_;
    fenclient* fen = nullptr;
};

client_game* additional_options::game_ = nullptr;

} // namespace

TEST_F(additional_options, the_options_button_opens_it_and_close_keeps_what_was_applied)
{
    fen->show_additional_options = 0;
    fen->login_screen = 0;
    panel* p = fen->panel_login_welcome;
    ASSERT_NE(p, nullptr);
    // Sets the button's clicked flag in place of a mouse press, so this step does not depend on
    // where the button is drawn.
    p->clicked[static_cast<size_t>(fen->control_login_options)] = 1;
    fenclient_handle_login_screen_input(fen);
    EXPECT_EQ(fen->show_additional_options, 1);
    type(0, "@whi@Field of view: ", "500");
    // No other press comes between typing and closing, so this one has to take the 500 as well as
    // close the window.
    press(CX + 100, CY - 106);   // Close window
    EXPECT_EQ(fen->show_additional_options, 0);
    EXPECT_EQ(fen->options->field_of_view, 500);
}

TEST_F(additional_options, a_value_is_taken_only_while_its_tab_shows)
{
    type(0, "@whi@Field of view: ", "400");
    // The press switches the tab before values are read: tab 1 is read now and the default 360
    // stays. The press back to tab 0 then takes the 400 at once.
    press_tab(1);
    EXPECT_EQ(fen->additional_options_tab, 1);
    EXPECT_EQ(fen->options->field_of_view, 360);
    press_tab(0);
    EXPECT_EQ(fen->options->field_of_view, 400);
}

TEST_F(additional_options, numbers_are_read_as_the_file_reads_them)
{
    // Reading stops at the first character that is not part of the number, so "12x" gives 12 and
    // "abc" gives 0, which this row accepts. A number out of range is dropped, not clamped: 51
    // leaves the default 10, and 79 leaves 350.
    const struct {
        int tab;
        const char* label;
        const char* text;
        int32_t options::* field;
        int32_t want;
    } cases[] = {
        {2, "@whi@Text effect FPS: ", "abc", &options::ran_target_fps, 0},
        {2, "@whi@Text effect FPS: ", "12x", &options::ran_target_fps, 12},
        {2, "@whi@Text effect FPS: ", "51", &options::ran_target_fps, 10},       // above 50: kept
        {0, "@whi@Field of view: ", "999", &options::field_of_view, 360},        // above 880: kept
        {1, "@whi@Middle click camera: ", "-100", &options::middle_click_camera, -100},
        {1, "@whi@Middle click camera: ", "-101", &options::middle_click_camera, 25},
        {1, "@whi@Menu delay (touch): ", "79", &options::touch_menu_delay, 350},
        {1, "@whi@Menu delay (touch): ", "2000", &options::touch_menu_delay, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + c.text);
        // Puts the defaults back, so a refused text must leave the default and not the value of
        // the case before. Other rows of the tab may still hold earlier texts, but only the case's
        // own field is checked.
        options_new(fen->options);
        fen->additional_options_tab = c.tab;
        type(c.tab, c.label, c.text);
        press_blank();
        EXPECT_EQ(fen->options->*c.field, c.want);
    }
}

TEST_F(additional_options, save_writes_the_file_without_the_password)
{
    fen->options->remember_password = 1;
    fenclient_refresh_additional_options(fen);
    std::snprintf(fen->options->password, sizeof fen->options->password, "%s", "hunter7secret");
    type(0, "@whi@Field of view: ", "500");
    press(CX + 100, CY + 106);   // Save and close
    EXPECT_EQ(fen->show_additional_options, 0);
    const std::string text = file_text();
    // The line breaks on both sides make this match a whole line, so neither 5000 nor a longer key
    // ending in the same name would pass.
    EXPECT_NE(text.find("\nfield_of_view = 500\n"), std::string::npos);
    EXPECT_NE(text.find("\nremember_password = 1\n"), std::string::npos);
    EXPECT_NE(text.find("\npassword = \"\"\n"), std::string::npos);
    EXPECT_EQ(text.find("hunter7secret"), std::string::npos);
    // The next test uses the same options object, so the password is not left in it.
    fen->options->password[0] = '\0';
}

TEST_F(additional_options, a_reset_answered_with_cancel_changes_nothing)
{
    fen->options->field_of_view = 600;
    fen->options->show_roofs = 0;
    // Brings the window in line with the fields set above. Otherwise it would still show 360, and
    // a press could write that over the 600.
    fenclient_refresh_additional_options(fen);
    const options before = *fen->options;
    press(CX - 80, CY + 102);   // the default link
    ASSERT_EQ(fen->confirm_shown, 1);
    EXPECT_EQ(fen->confirm_kind, CONFIRM_RESET_DEFAULTS);
    press(CX - 40, CY + 25);    // Cancel
    EXPECT_EQ(fen->confirm_shown, 0);
    // Compares the whole struct, so a change to a field this test does not name is noticed too.
    EXPECT_EQ(std::memcmp(&before, fen->options, sizeof before), 0);
    // OK on the vanilla link applies the preset and the window shows it
    press(CX - 40, CY + 102);
    ASSERT_EQ(fen->confirm_kind, CONFIRM_RESET_VANILLA);
    // The expected value comes from applying the preset to a copy, so the test still holds when
    // the preset's numbers change.
    options vanilla = before;
    options_set_vanilla(&vanilla);
    // With a preset of 600 the check after OK would pass even if nothing had been applied.
    ASSERT_NE(vanilla.field_of_view, 600);
    press(CX + 40, CY + 25);    // OK
    EXPECT_EQ(fen->options->field_of_view, vanilla.field_of_view);
    EXPECT_EQ(std::string(panel_get_text(fen->additional_options[0], control_after(0, "@whi@Field of view: "))),
              std::to_string(vanilla.field_of_view));
}

// The last two cases differ only in the media version, 58 against 59, which ties the certificate
// row to it. The wiki row is there in both and missing only at 8/42.
TEST_F(additional_options, rows_follow_the_versions_the_window_is_built_for)
{
    const struct {
        int entity;
        int media;
        const char* game_first;
        bool certificate;
        bool wiki;
    } cases[] = {
        {8, 42, "@whi@Show roofs: |", false, false},
        {13, 58, "@whi@HQ sprites (restart): |", false, true},
        {13, 59, "@whi@HQ sprites (restart): |", true, true},
    };
    const int entity = fen->options->version_entity;
    const int media = fen->options->version_media;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.entity) + "/" + std::to_string(c.media));
        fen->options->version_entity = c.entity;
        fen->options->version_media = c.media;
        // The rows are chosen when the window is created, so new versions need a rebuild; a
        // refresh only updates the controls that exist.
        fenclient_destroy_additional_options(fen);
        fenclient_create_additional_options(fen);
        // Searching backwards from position 0 can only match at the very start, so this tests that
        // the column begins with the label.
        EXPECT_EQ(right_column(0).rfind(c.game_first, 0), 0u) << right_column(0);
        const std::string ui = right_column(2);
        EXPECT_EQ(ui.find("Certificate items") != std::string::npos, c.certificate) << ui;
        EXPECT_EQ(ui.find("Wiki lookup") != std::string::npos, c.wiki) << ui;
    }
    // SetUp does not rebuild the window, so the original versions and rows are restored here for
    // the tests that follow. The loop uses only EXPECT checks, so a failed case still gets this
    // far.
    fen->options->version_entity = entity;
    fen->options->version_media = media;
    fenclient_destroy_additional_options(fen);
    fenclient_create_additional_options(fen);
}
