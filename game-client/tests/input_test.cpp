// Keyboard and mouse handlers: typed buffers, the amount rules, the mouse
// fields, the middle-button drag and the repeated-press rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "fenclient.h"
#include "options.h"
#include "packet_stream.h"

namespace {

// Calls the keyboard and mouse handlers directly on a client without a window and checks the
// fields they leave behind. SetUp prepares a new client for each test, and the helpers turn text
// and clicks into single handler calls. A key press passes a key code and then a character, which
// is -1 in the tests for keys that type nothing. The amount tests need no client and call their
// two functions on plain text. The logout tests share logout_press, which counts presses until
// logout_timeout is set.
struct input_fixture : ::testing::Test {
    std::unique_ptr<fenclient> fen = std::make_unique<fenclient>();
    void SetUp() override { fenclient_new(fen.get()); }

    void type(const std::string& text)
    {
        // The cast keeps a byte such as 0xE9 at 233 as the character; where char is signed it
        // would otherwise arrive as -23.
        for (const char c : text)
            fenclient_key_pressed(fen.get(), c, static_cast<unsigned char>(c));
    }
    void enter() { fenclient_key_pressed(fen.get(), 13, 13); }
    void backspace() { fenclient_key_pressed(fen.get(), 8, 8); }
    void click(int x, int y) { fenclient_mouse_pressed(fen.get(), x, y, 1); }
};

TEST_F(input_fixture, ShortAndLongBuffersAndTheirLimits)
{
    type(std::string(25, 'a'));
    EXPECT_EQ(std::string(fen->input_text_current), std::string(20, 'a'));
    EXPECT_EQ(std::string(fen->input_pm_current), std::string(25, 'a'));
    // 25 and 70 make 95 characters, of which the long buffer keeps 80.
    type(std::string(70, 'b'));
    EXPECT_EQ(std::string(fen->input_pm_current).size(), 80u);
    // characters outside the table are never added; "A" and the blank are
    type("\x01\x7f\xe9 A");
    EXPECT_EQ(std::string(fen->input_text_current), std::string(20, 'a'));
    backspace();
    EXPECT_EQ(std::string(fen->input_text_current), std::string(19, 'a'));
    EXPECT_EQ(std::string(fen->input_pm_current).size(), 79u);
}

TEST_F(input_fixture, EnterCopiesTheTextsWithoutClearingThem)
{
    type("hello");
    enter();
    EXPECT_STREQ(fen->input_text_final, "hello");
    EXPECT_STREQ(fen->input_pm_final, "hello");
    EXPECT_STREQ(fen->input_text_current, "hello");
}

// With the bank open and its search off, letters reach the short buffer only, and Enter copies a
// long text that is still empty. Once the search is active the long buffer holds just "d", so the
// earlier letters were not kept back for it.
TEST_F(input_fixture, BankOpenWithItsSearchInactiveKeepsTheLongBuffer)
{
    fen->bank_shown = 1;
    type("abc");
    enter();
    EXPECT_STREQ(fen->input_text_current, "abc");
    EXPECT_STREQ(fen->input_pm_current, "");
    EXPECT_STREQ(fen->input_pm_final, "");
    fen->bank_search_active = 1;
    type("d");
    EXPECT_STREQ(fen->input_pm_current, "d");
}

TEST_F(input_fixture, EscapeClearsAndArrowsHold)
{
    type("abc");
    fenclient_key_pressed(fen.get(), 27, -1);
    EXPECT_STREQ(fen->input_text_current, "");
    EXPECT_STREQ(fen->input_pm_current, "");
    fen->options->escape_clears_input = 0;
    type("x");
    fenclient_key_pressed(fen.get(), 27, -1);
    EXPECT_STREQ(fen->input_text_current, "x");

    // Pointers to members let one loop check that each arrow sets its own flag on press and clears
    // it on release.
    const struct {
        int code;
        uint8_t fenclient::*flag;
    } keys[] = {{37, &fenclient::key_left}, {38, &fenclient::key_up}, {39, &fenclient::key_right},
                {40, &fenclient::key_down}};
    for (const auto& k : keys) {
        fenclient_key_pressed(fen.get(), k.code, -1);
        EXPECT_EQ(fen.get()->*k.flag, 1) << k.code;
        fenclient_key_released(fen.get(), k.code);
        EXPECT_EQ(fen.get()->*k.flag, 0) << k.code;
    }
    fenclient_key_pressed(fen.get(), 9, 9);
    EXPECT_EQ(fen->key_tab, 1);
    fenclient_key_released(fen.get(), 9);
    EXPECT_EQ(fen->key_tab, 0);

    // The old value is read first, so the check holds whichever way the option starts out.
    const int interlace = fen->options->interlace;
    fenclient_key_pressed(fen.get(), 112, -1);
    EXPECT_EQ(fen->options->interlace, !interlace);
}

TEST_F(input_fixture, OptionNumbersHoldWhileTheMenuIsShown)
{
    // Digit 3 belongs to index 2. Its press counts only while the option menu is shown.
    fenclient_key_pressed(fen.get(), '3', '3');
    EXPECT_EQ(fen->key_option_numbers[2], 0);
    fen->option_menu_shown = 1;
    fenclient_key_pressed(fen.get(), '3', '3');
    EXPECT_EQ(fen->key_option_numbers[2], 1);
    fenclient_key_released(fen.get(), '3');
    EXPECT_EQ(fen->key_option_numbers[2], 0);
}

TEST(Amount, TypingRules)
{
    // A suffix needs a digit before it and ends the number: in "5k5" the last 5 is refused, and in
    // "k5" the k is. A separator right after another is dropped, so "1. 2" becomes "1.2". The 18
    // digits are cut to 14.
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"0k", "0k"},        {"k5", "5"},          {"5k5", "5k"},         {"12m", "12m"},
        {",1", "1"},         {"1,,2", "1,2"},      {"1. 2", "1.2"},       {"1 000 000", "1 000 000"},
        {"1x2", "12"},       {"123456789012345678", "12345678901234"},   {"5M3k", "5M"},
    };
    for (const auto& row : cases) {
        char amount[FENCLIENT_AMOUNT_TEXT + 1] = {};
        for (const char* p = row.typed; *p; ++p)
            fenclient_amount_add_char(amount, sizeof amount, *p);
        EXPECT_STREQ(amount, row.kept) << row.typed;
    }
}

TEST(Amount, Parsing)
{
    // A second dot is skipped, so "1.2.5k" is read as 1.25 thousand, 1250. Fractions are cut, not
    // rounded: "1.9999K" is 1999.9 and gives 1999. Results above 2147483647 give -1, as "2147484k"
    // does with 2147484000.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"1.5k", 1500},          {"2,000", 2000},       {"1 000 000", 1000000}, {"12m", 12000000},
        {"1.2.5k", 1250},         {"0.5", 0},            {"", 0},                {"7", 7},
        {"2147483647", 2147483647}, {"2147483648", -1}, {"99999999m", -1},      {"2147483.647k", 2147483647},
        {"2147484k", -1},        {"1.9999K", 1999},
    };
    for (const auto& row : cases)
        EXPECT_EQ(fenclient_parse_amount(row.text), row.value) << row.text;
}

TEST_F(input_fixture, AmountEntryTakesTheKeysAndEnterParses)
{
    fen->offer_x_shown = 1;
    type("1.5k");
    EXPECT_STREQ(fen->offer_x_input, "1.5k");
    EXPECT_STREQ(fen->input_text_current, "");
    enter();
    EXPECT_EQ(fen->offer_x_amount, 1500);
    EXPECT_STREQ(fen->offer_x_input, "");

    // with the option off Enter copies the texts and leaves the amount alone
    fen->options->offer_x = 0;
    type("25");
    enter();
    EXPECT_STREQ(fen->offer_x_input, "25");
    EXPECT_EQ(fen->offer_x_amount, 1500);
    backspace();
    EXPECT_STREQ(fen->offer_x_input, "25");
}

TEST_F(input_fixture, MouseButtonsAndTheWheel)
{
    fenclient_mouse_moved(fen.get(), 100, 50);
    EXPECT_EQ(fen->mouse_x, 100);
    EXPECT_EQ(fen->mouse_y, 50);
    fen->mouse_idle_ticks = 9;
    fenclient_mouse_pressed(fen.get(), 10, 20, 3);
    EXPECT_EQ(fen->mouse_button_down, 2);
    EXPECT_EQ(fen->mouse_button_held, 2);
    EXPECT_EQ(fen->mouse_idle_ticks, 0);
    fenclient_mouse_released(fen.get(), 10, 20, 3);
    EXPECT_EQ(fen->mouse_button_held, 0);

    // Button 4 counts down and button 5 up: two of one and one of the other leave -1.
    fenclient_mouse_pressed(fen.get(), 10, 20, 4);
    fenclient_mouse_pressed(fen.get(), 10, 20, 4);
    fenclient_mouse_pressed(fen.get(), 10, 20, 5);
    EXPECT_EQ(fen->mouse_scroll, -1);
    // without the wheel option a side button is a right press
    fen->options->mouse_wheel = 0;
    // Cleared so that the 2 expected below can come only from this press of button 5, not from the
    // right press earlier.
    fen->mouse_button_down = 0;
    fenclient_mouse_pressed(fen.get(), 10, 20, 5);
    EXPECT_EQ(fen->mouse_button_down, 2);
    EXPECT_EQ(fen->mouse_scroll, -1);
}

TEST_F(input_fixture, MiddleButtonDragsTheCameraOrActsAsLeft)
{
    fen->camera_angle = 40;
    fenclient_mouse_pressed(fen.get(), 200, 100, 2);
    EXPECT_EQ(fen->middle_drag, 1);
    EXPECT_EQ(fen->middle_drag_x, 200);
    EXPECT_EQ(fen->middle_drag_camera, 40);
    EXPECT_EQ(fen->mouse_button_down, 0);
    EXPECT_EQ(fen->click_head, 0);   // not recorded
    fenclient_mouse_released(fen.get(), 260, 100, 2);
    EXPECT_EQ(fen->middle_drag, 0);

    fen->options->middle_click_camera = 0;
    fenclient_mouse_pressed(fen.get(), 200, 100, 2);
    EXPECT_EQ(fen->middle_drag, 0);
    EXPECT_EQ(fen->mouse_button_down, 1);
    EXPECT_EQ(fen->click_head, 1);
}

// The press at which the repeated-press rule first asks to log out, or 0.
int logout_press(fenclient* fen, int presses, int (*spot)(int))
{
    for (int i = 0; i < presses; ++i) {
        // Different spot numbers give points that differ in both x and y.
        fenclient_mouse_pressed(fen, spot(i) * 7, spot(i) * 3, 1);
        if (fen->logout_timeout != 0)
            return i + 1;
    }
    return 0;
}

TEST_F(input_fixture, RepeatedPressesLogOut)
{
    fen->logged_in = 1;
    // Coming back to the same spots is what counts: ten in turn ask on the second round, at press
    // 20, and nine on the fourth, at press 36. One spot alone, or spots that never return, do not
    // ask.
    const struct {
        const char* what;
        int (*spot)(int);
        int presses;
        int expected;
    } cases[] = {
        {"one spot", [](int) { return 1; }, 30, 0},
        {"ten spots in turn", [](int i) { return i % 10 + 1; }, 40, 20},
        {"two spots in turn", [](int i) { return i % 2 + 1; }, 40, 20},
        {"nine spots in turn", [](int i) { return i % 9 + 1; }, 40, 36},
        {"all different", [](int i) { return i + 1; }, 100, 0},
    };
    for (const auto& row : cases) {
        // logout_press takes any nonzero logout_timeout as its answer, so one left by the row
        // before would end this row at its first press.
        fenclient_new(fen.get());
        fen->logged_in = 1;
        EXPECT_EQ(logout_press(fen.get(), row.presses, row.spot), row.expected) << row.what;
    }
}

TEST_F(input_fixture, RepeatedPressesSendTheLogoutRequest)
{
    // The client writes into one end and the test reads the other, so the bytes checked are those
    // that went out.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    fen->packet_stream = new packet_stream;
    packet_stream_adopt(fen->packet_stream, ends[0]);
    fen->logged_in = 1;
    EXPECT_EQ(logout_press(fen.get(), 40, [](int i) { return i % 10 + 1; }), 20);
    EXPECT_EQ(fen->logout_timeout, 1000);
    ASSERT_EQ(packet_stream_flush(fen->packet_stream, 1), 0);
    uint8_t frame[8] = {};
    // Room for 8 bytes but a result of 2 shows that one request was sent, not several. The flush
    // has to come first, as a read from an empty socket would wait.
    ASSERT_EQ(read(ends[1], frame, sizeof frame), 2);
    EXPECT_EQ(frame[0], 1);     // one body byte
    EXPECT_EQ(frame[1], 102);   // the logout request
    close(ends[1]);
}

TEST_F(input_fixture, RepeatRuleWaitsForTheTimeouts)
{
    fen->logged_in = 1;
    fen->combat_timeout = 5;
    EXPECT_EQ(logout_press(fen.get(), 40, [](int i) { return i % 10 + 1; }), 0);
    fen->combat_timeout = 0;
    fen->logout_timeout = 0;
    // The 40 presses made during combat were still recorded, and this one continues their ten-spot
    // round, so it asks at once.
    EXPECT_EQ(logout_press(fen.get(), 1, [](int i) { return i % 10 + 1; }), 1);
}

} // namespace
