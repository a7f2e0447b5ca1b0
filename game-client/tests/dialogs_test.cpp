// The dialog boxes on the real client: what a press or click does to each
// box and what the option menu answers the server.
#include <cstdio>
#include <cstring>
#include <string>

#include "opcodes.h"
#include "ui/dialogs.h"
#include "windows_fixture.h"

namespace {

// Opens each dialog by writing the client's fields directly, places the mouse, makes one call and
// reads the fields back. The confirm box is drawn first and handles its press in a separate input
// call; the other boxes take the click inside their draw call, so drawing them also changes state.
// Most tests run a table of rows against one shared client, so each row must set again whatever
// the previous row may have changed. SCOPED_TRACE names the row when an expectation fails.
class dialogs : public windows_test {};

// The offsets pin the hit areas: 40 below the centre still belongs to the box, 41 is outside. A
// press on the box that hits neither button leaves it open, while one outside it closes it without
// applying a preset, even at 45 down, directly under OK.
TEST_F(dialogs, confirm_closes_outside_and_on_cancel_and_acts_on_ok)
{
    struct row {
        const char* what;
        int dx, dy;        // from the surface's centre
        int kind;
        int shown_after;
        int option_numbers_after;   // option_numbers starts as the opposite of the kind's preset
    };
    const row rows[] = {
        {"outside", -200, 0, CONFIRM_RESET_DEFAULTS, 0, 0},
        {"below the box", 0, 41, CONFIRM_RESET_DEFAULTS, 0, 0},
        {"on the title text", 0, -20, CONFIRM_RESET_DEFAULTS, 1, 0},
        {"between the buttons", 0, 25, CONFIRM_RESET_DEFAULTS, 1, 0},
        {"cancel", -40, 25, CONFIRM_RESET_DEFAULTS, 0, 0},
        {"ok, defaults", 40, 25, CONFIRM_RESET_DEFAULTS, 0, 1},
        {"ok's corner on the box edge", 60, 40, CONFIRM_RESET_DEFAULTS, 0, 1},
        {"ok's area below the box: outside", 40, 45, CONFIRM_RESET_DEFAULTS, 0, 0},
        {"ok, vanilla", 40, 25, CONFIRM_RESET_VANILLA, 0, 0},
        {"ok, unknown kind", 40, 25, 7, 0, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Needed in each row, since accepting the vanilla reset shrinks the surface to 512 x 346
        // and the offsets below count from the centre of a 640 x 480 one, (320, 240).
        resize(640, 480);
        // Starting opposite to the preset makes an applied reset visible: defaults go from 0 to 1,
        // vanilla from 1 to 0. The unknown kind 7 starts at 1 and must stay there, so its OK
        // closes the box and leaves this option alone.
        fen->options->option_numbers = r.kind == CONFIRM_RESET_DEFAULTS ? 0 : 1;
        fen->confirm_shown = 1;
        fen->confirm_kind = r.kind;
        fen->confirm_line1 = "Are you sure you wish to reset the";
        fen->confirm_line2 = "options to defaults?";
        fenclient_draw_confirm(fen);
        fen->mouse_x = 320 + r.dx;
        fen->mouse_y = 240 + r.dy;
        fen->mouse_button_down = 2;          // any button
        fenclient_handle_confirm_input(fen);
        // The press is used up in each row, including those where the box stays open.
        EXPECT_EQ(fen->mouse_button_down, 0);
        EXPECT_EQ(fen->confirm_shown, r.shown_after);
        EXPECT_EQ(fen->options->option_numbers, r.option_numbers_after);
        if (r.kind == CONFIRM_RESET_VANILLA) {
            EXPECT_EQ(fen->surface->width, 512);
            EXPECT_EQ(fen->surface->height, 346);
        }
    }
    // No row, not even an accepted reset, may send the server a message.
    EXPECT_TRUE(sent().empty());
}

// Answers count from 0 while the digit keys count from 1, so key 2 answers 1. A key is not checked
// against the number of entries: key 5 answers 4 although the menu holds two. A click must hit an
// entry's text, and one that misses closes the menu unanswered.
TEST_F(dialogs, option_menu_answers_by_key_or_click_and_any_click_closes_it)
{
    // Measured rather than written as a number, so the click beside the first entry stays just
    // past its text whatever the font's widths are.
    const int yes_width = surface_text_width("Yes please", 1);
    struct row {
        const char* what;
        int key;             // 0 none, else the digit key held
        int x, y, click;
        int answer;          // -1 nothing sent
    };
    const row rows[] = {
        {"key 5 beyond the two entries", 5, 0, 0, 0, 4},
        {"key 2", 2, 0, 0, 0, 1},
        {"click on the first", 0, 3, 6, 1, 0},
        {"right click on the second", 0, 0, 18, 2, 1},
        {"click beside the first", 0, yes_width + 4, 6, 1, -1},
        {"click on the line between", 0, 3, 12, 1, -1},
        {"click below every entry", 0, 3, 30, 1, -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fen->option_menu_shown = 1;
        fen->option_menu_count = 2;
        std::snprintf(fen->option_menu_entries[0], sizeof fen->option_menu_entries[0], "%s", "Yes please");
        std::snprintf(fen->option_menu_entries[1], sizeof fen->option_menu_entries[1], "%s", "No thanks");
        std::memset(fen->key_option_numbers, 0, sizeof fen->key_option_numbers);
        // Key 0 stands for no key and must be skipped, as it would index the array at -1.
        if (r.key)
            fen->key_option_numbers[r.key - 1] = 1;
        mouse(r.x, r.y, r.click);
        fenclient_draw_option_menu(fen);
        EXPECT_EQ(fen->option_menu_shown, 0);
        EXPECT_EQ(fen->last_mouse_click, 0);
        // The held key is cleared along with the click, so one press cannot answer a later menu
        // too.
        for (uint8_t k : fen->key_option_numbers)
            EXPECT_EQ(k, 0);
        const auto frames = sent();
        if (r.answer < 0) {
            EXPECT_TRUE(frames.empty());
        } else {
            // Exactly one frame in each answering row also relies on sent() giving only what was
            // sent since its last call.
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0], (std::vector<uint8_t>{OP_CLI_ANSWER_MULTI, static_cast<uint8_t>(r.answer)}));
        }
    }

    // without a click or key the menu stays; with option_numbers off a key does nothing
    fen->options->option_numbers = 0;
    fen->option_menu_shown = 1;
    fen->key_option_numbers[0] = 1;
    // The pointer rests on the first entry, where a left click answered 0 above, so pointing alone
    // must not choose.
    mouse(3, 6, 0);
    fenclient_draw_option_menu(fen);
    EXPECT_EQ(fen->option_menu_shown, 1);
    EXPECT_TRUE(sent().empty());
}

// The box spans x 56 to 456 and y 117 to 217. (256, 230) is below it but within its width, and
// (470, 150) is beside it but level with it, so both leave it open; (470, 230) is out on both axes
// and closes it. Only the left button closes, yet a right click is still used up.
TEST_F(dialogs, server_message_closes_on_its_line_or_when_both_axes_lie_outside)
{
    // 512 x 346, small box: 400 x 100 at (56, 117), close line at y 207
    struct row {
        const char* what;
        int x, y, click;
        int shown_after;
    };
    const row rows[] = {
        {"inside", 100, 150, 1, 1},
        {"just below, within its width", 256, 230, 1, 1},
        {"beside it, level with it", 470, 150, 1, 1},
        {"below and right of it", 470, 230, 1, 0},
        {"on the close text", 256, 203, 1, 0},
        {"right click below and right", 470, 230, 2, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::snprintf(fen->server_message, sizeof fen->server_message, "%s", "The bank is closed today.");
        fen->server_message_shown = 1;
        fen->server_message_large = 0;
        mouse(r.x, r.y, r.click);
        fenclient_draw_server_message_box(fen);
        EXPECT_EQ(fen->server_message_shown, r.shown_after);
        EXPECT_EQ(fen->last_mouse_click, 0);
    }
}

// The first draw splits the text in place: server_message keeps the first page and
// server_message_second_page gets the rest.
TEST_F(dialogs, long_server_message_on_a_narrow_surface_has_two_whole_pages)
{
    resize(320, 240);
    std::string text;
    // Numbered words make a lost, repeated or cut word show up in the comparison; the text comes
    // to 7 + 149 * 8 = 1199 characters.
    for (int i = 0; i < 150; ++i) {
        char word[16];
        std::snprintf(word, sizeof word, "%sword%03d", i ? " " : "", i);
        text += word;
    }
    std::snprintf(fen->server_message, sizeof fen->server_message, "%s", text.c_str());
    fen->server_message_shown = 1;
    fen->server_message_large = 0;
    fen->server_message_page = 0;
    mouse(160, 20);
    fenclient_draw_server_message_box(fen);

    // Copies, so that later draws can be compared with the result of the first split.
    const std::string first = fen->server_message;
    const std::string second = fen->server_message_second_page;
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.rfind("word", 0), 0u) << second.substr(0, 12);
    // The split falls on a space and drops just that one, so joining the pages with a space
    // restores the text.
    EXPECT_EQ(first + " " + second, text);
    // A negative index means that nothing overflows, so the first page fits the area.
    EXPECT_LT(surface_text_overflow_index(fen->surface, fen->server_message, 1, 280, 196), 0);

    // box 320 x 100 at (0, 64), buttons at y 154: "Next" ends at 312, "Previous" starts at 8
    mouse(310, 150, 1);
    fenclient_draw_server_message_box(fen);
    EXPECT_EQ(fen->server_message_page, 1);
    EXPECT_EQ(std::string(fen->server_message_second_page), second);   // drawing again splits nothing
    mouse(10, 150, 1);
    fenclient_draw_server_message_box(fen);
    EXPECT_EQ(fen->server_message_page, 0);
    EXPECT_EQ(fen->server_message_shown, 1);

    // closing forgets the second page, so a short message that follows has none
    mouse(160, 150, 1);
    fenclient_draw_server_message_box(fen);
    EXPECT_EQ(fen->server_message_shown, 0);
    EXPECT_EQ(fen->server_message_second_page[0], '\0');
}

TEST_F(dialogs, welcome_box_height_follows_the_last_address)
{
    // 512 x 346: centre (256, 173); the close line at top + 50 or top + 95
    struct row {
        const char* what;
        uint32_t address;
        int x, y, click;
        int shown_after;
    };
    const row rows[] = {
        {"first login, close line", 0, 256, 173 - 32 + 50 - 2, 1, 0},
        {"first login, where the known box closes", 0, 256, 173 - 55 + 95 - 2, 1, 1},
        {"known address, close line", 0x7F000001u, 256, 173 - 55 + 95 - 2, 1, 0},
        {"known address, inside", 0x7F000001u, 256, 150, 1, 1},
        {"right click on the close line", 0x7F000001u, 256, 173 - 55 + 95 - 2, 2, 1},
        {"left of the box, level with it", 0x7F000001u, 20, 150, 1, 1},
        {"left of the box, above it", 0x7F000001u, 20, 40, 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fen->welcome_shown = 1;
        fen->welcome_last_address = r.address;
        fen->welcome_days_ago = 3;
        // The host text is heap memory owned by the client, so it is released before the pointer
        // is cleared; a null pointer is fine here. Clearing it makes the draw call fill it in anew
        // for each row.
        std::free(fen->welcome_last_host);
        fen->welcome_last_host = nullptr;
        mouse(r.x, r.y, r.click);
        fenclient_draw_welcome(fen);
        EXPECT_EQ(fen->welcome_shown, r.shown_after);
        EXPECT_EQ(fen->last_mouse_click, 0);
        if (r.address) {
            ASSERT_NE(fen->welcome_last_host, nullptr);
            // 0x7F000001 is read from its highest byte down: 127, 0, 0, 1.
            EXPECT_STREQ(fen->welcome_last_host, "127.0.0.1");
        } else {
            EXPECT_EQ(fen->welcome_last_host, nullptr);
        }
    }
}

// State 1 is the open warning and 2 the dismissed one. Unlike the server message, being outside on
// one axis is enough, as (256, 258) shows, and the right button closes it as well.
TEST_F(dialogs, wilderness_warning_closes_for_good_on_its_line_or_outside)
{
    struct row {
        const char* what;
        int x, y, click;
        int state_after;
    };
    const row rows[] = {
        {"inside", 256, 173, 1, 1},
        {"right click outside", 10, 10, 2, 2},
        {"left click below", 256, 173 + 85, 1, 2},
        {"on the close text", 256, 173 + 66, 1, 2},
        {"no click", 10, 10, 0, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fen->wilderness_warning_state = 1;
        mouse(r.x, r.y, r.click);
        fenclient_draw_wilderness_warning(fen);
        EXPECT_EQ(fen->wilderness_warning_state, r.state_after);
    }
}

} // namespace
