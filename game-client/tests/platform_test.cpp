// The platform layer: the key map, what each event does, the framebuffer at
// the window's size (halved when the interface is doubled) on SDL's dummy
// video driver.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/client_window.h"
#include "fenclient.h"
#include "options.h"
#include "platform.h"
#include "utility.h"

namespace {

// Each row gives the scancode, then the expected code and character. Keys without a code give -1
// and keys without a character give 255. Scancodes 57 and 83 are the mixed case: no code, yet
// character 1. Letter keys such as scancode 4 give neither, because typed letters arrive as text
// events instead.
TEST(PlatformKeyMap, Table)
{
    const struct {
        int scancode;
        int code;
        int character;
    } cases[] = {
        {40, 13, 13},   {88, 13, 13},   {41, 27, 255},  {42, 8, 8},     {43, 9, 9},
        {57, -1, 1},    {83, -1, 1},    {58, 112, 255}, {74, 36, 255},  {75, 33, 255},
        {78, 34, 255},  {79, 39, 255},  {80, 37, 255},  {81, 40, 255},  {82, 38, 255},
        {4, -1, 255},   {44, -1, 255},  {59, -1, 255},  {0, -1, 255},   {511, -1, 255},
    };
    for (const auto& row : cases) {
        // Both outputs start at 0, which no row expects, so a mapping that leaves one of them
        // unwritten fails.
        int character = 0;
        int code = 0;
        fenclient_map_key(row.scancode, &character, &code);
        EXPECT_EQ(code, row.code) << row.scancode;
        EXPECT_EQ(character, row.character) << row.scancode;
    }
}

// Builds the event that typing produces. The text is copied into the event's own buffer and has to
// fit there with its terminator.
platform_event text_event(const char* text)
{
    platform_event e;
    e.kind = platform_event_kind::text;
    std::strcpy(e.text, text);
    return e;
}

// Google Test builds a new fixture for every test, so the camera angle, typed text and key flags
// one test leaves behind can't reach the next. SetUp has to run fenclient_new before any event is
// handled.
struct record : ::testing::Test {
    std::unique_ptr<fenclient> fen = std::make_unique<fenclient>();
    void SetUp() override { fenclient_new(fen.get()); }
};

TEST_F(record, TextEventsOfOnePrintableByteAreTyped)
{
    // The last three are refused for different reasons: a two-byte UTF-8 letter, two letters in
    // one event, and a control character. One final comparison covers all six, since anything a
    // refused event added would show up in the string.
    for (const char* t : {"a", "Z", " ", "\xc3\xa9", "ab", "\t"})
        fenclient_handle_event(fen.get(), text_event(t));
    EXPECT_STREQ(fen->input_text_current, "aZ ");
}

TEST_F(record, KeyEventsGoThroughTheKeyMap)
{
    platform_event down;
    down.kind = platform_event_kind::key_down;
    down.scancode = 80;   // left
    fenclient_handle_event(fen.get(), down);
    EXPECT_EQ(fen->key_left, 1);
    // The copy keeps scancode 80, so the release maps to the same key as the press and clears its
    // flag.
    platform_event up = down;
    up.kind = platform_event_kind::key_up;
    fenclient_handle_event(fen.get(), up);
    EXPECT_EQ(fen->key_left, 0);

    // Return from the key map copies the typed text
    fenclient_handle_event(fen.get(), text_event("x"));
    down.scancode = 40;
    fenclient_handle_event(fen.get(), down);
    EXPECT_STREQ(fen->input_text_final, "x");
}

TEST_F(record, WheelScrollsAndTurnsTheCamera)
{
    // Vertical movement counts only by its sign: wheel_y -2 scrolls by 1, not 2, and a positive
    // wheel_y scrolls by -1. Horizontal movement turns the camera 3 units a step, so 128 becomes
    // 131 or 125.
    const struct {
        int wheel_x;
        int wheel_y;
        int scroll;
        int angle;
    } cases[] = {
        {0, 1, -1, 128}, {0, -2, 1, 128}, {1, 0, 0, 131}, {-1, 0, 0, 125}, {0, 0, 0, 128},
    };
    for (const auto& row : cases) {
        // The handler changes the angle relative to its current value, so without this reset the
        // turns would add up from row to row.
        fen->mouse_scroll = 0;
        fen->camera_angle = 128;
        platform_event e;
        e.kind = platform_event_kind::wheel;
        e.wheel_x = row.wheel_x;
        e.wheel_y = row.wheel_y;
        fenclient_handle_event(fen.get(), e);
        EXPECT_EQ(fen->mouse_scroll, row.scroll) << row.wheel_x << "," << row.wheel_y;
        EXPECT_EQ(fen->camera_angle, row.angle) << row.wheel_x << "," << row.wheel_y;
    }
    // The angle wraps within 0..255: 1 - 3 is -2, which becomes 254.
    fen->camera_angle = 1;
    platform_event e;
    e.kind = platform_event_kind::wheel;
    e.wheel_x = -1;
    fenclient_handle_event(fen.get(), e);
    EXPECT_EQ(fen->camera_angle, 254);

    // The event still carries wheel_x -1 from above, so with the option off this one call shows
    // that both the scroll and the turn are ignored.
    fen->options->mouse_wheel = 0;
    e.wheel_y = 1;
    fenclient_handle_event(fen.get(), e);
    EXPECT_EQ(fen->mouse_scroll, 0);
    EXPECT_EQ(fen->camera_angle, 254);
}

TEST_F(record, MouseEventsReachTheHandlers)
{
    // One event is reused for all three steps. The release therefore still has button 1 at 30,40,
    // and only the fields set again below differ.
    platform_event e;
    e.kind = platform_event_kind::mouse_down;
    e.x = 30;
    e.y = 40;
    e.button = 1;
    fenclient_handle_event(fen.get(), e);
    EXPECT_EQ(fen->mouse_button_down, 1);
    EXPECT_EQ(fen->click_x[0], 30);
    e.kind = platform_event_kind::mouse_up;
    fenclient_handle_event(fen.get(), e);
    EXPECT_EQ(fen->mouse_button_held, 0);
    e.kind = platform_event_kind::mouse_motion;
    e.x = 77;
    fenclient_handle_event(fen.get(), e);
    EXPECT_EQ(fen->mouse_x, 77);
}

TEST(PlatformQuit, EndsTheProgramAtOnce)
{
    auto fen = std::make_unique<fenclient>();
    fenclient_new(fen.get());
    fen->logged_in = 1;
    platform_event e;
    e.kind = platform_event_kind::quit;
    // EXPECT_EXIT runs the statement in a child process, so the exit doesn't take the test program
    // with it. The client is marked as logged in beforehand, so an open session must not hold the
    // quit back.
    EXPECT_EXIT(fenclient_handle_event(fen.get(), e), ::testing::ExitedWithCode(0), "");
}

TEST(PlatformScale, Rule)
{
    // Doubling needs the option on and a window of at least 1024x692, twice the base 512x346 in
    // both directions. One pixel less in either direction is enough to refuse it, and a 2048x1400
    // window stays unscaled with the option off.
    const struct {
        int ui_scale;
        int width;
        int height;
        bool scaled;
    } cases[] = {
        {1, 1024, 692, true}, {1, 1024, 691, false}, {1, 1023, 692, false},
        {0, 2048, 1400, false}, {1, 1920, 1080, true}, {1, 512, 346, false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(platform_is_scaled_size(row.ui_scale, row.width, row.height), row.scaled)
            << row.width << "x" << row.height;
}

TEST(PlatformWindow, FramebufferFollowsTheWindowSize)
{
    client_window w;
    // A borrowed pointer: the client belongs to w and is valid only while w lives.
    fenclient* fen = w.fen.get();
    ASSERT_NE(fen->window, nullptr);
    EXPECT_EQ(fen->host.screen.width, 512);
    EXPECT_EQ(fen->host.screen.height, 346);
    EXPECT_NE(fen->host.screen.pixels, nullptr);

    const struct {
        int width;
        int height;
        int screen_width;
        int screen_height;
    } sizes[] = {
        {1024, 691, 1024, 691}, {1024, 692, 512, 346}, {1280, 800, 640, 400}, {400, 300, 400, 300},
    };
    for (const auto& s : sizes) {
        // fen->width and fen->height keep the window's size even when the framebuffer is halved.
        // Going from 1024x691 to 1024x692 therefore shrinks the framebuffer from 1024x691 to
        // 512x346.
        fenclient_set_window_size(fen, s.width, s.height);
        EXPECT_EQ(fen->width, s.width);
        EXPECT_EQ(fen->height, s.height);
        EXPECT_EQ(fen->host.screen.width, s.screen_width) << s.width << "x" << s.height;
        EXPECT_EQ(fen->host.screen.height, s.screen_height) << s.width << "x" << s.height;
        // the whole framebuffer can be written and presented
        for (int i = 0; i < fen->host.screen.width * fen->host.screen.height; ++i)
            fen->host.screen.pixels[i] = 0x102030;
        fenclient_present(fen);
    }

    // scaled: the mouse is halved
    fenclient_set_window_size(fen, 1024, 692);
    // Halving is an integer division that drops the remainder: 801 gives 400 and 401 gives 200.
    fenclient_mouse_moved(fen, 801, 401);
    EXPECT_EQ(fen->mouse_x, 400);
    EXPECT_EQ(fen->mouse_y, 200);
    fen->options->ui_scale = 0;
    // The window keeps its size here and only the option changed, so this call works out the
    // framebuffer again: 1024 wide, with mouse positions passed on unhalved.
    fenclient_window_resized(fen);
    EXPECT_EQ(fen->host.screen.width, 1024);
    fenclient_mouse_moved(fen, 801, 401);
    EXPECT_EQ(fen->mouse_x, 801);
}

TEST(PlatformWindow, CursorsAndTouch)
{
    client_window w;
    fenclient* fen = w.fen.get();
    fenclient_set_hand_cursor(fen, true);
    EXPECT_EQ(fen->cursor_is_hand, 1);
    fenclient_set_hand_cursor(fen, false);
    EXPECT_EQ(fen->cursor_is_hand, 0);
    EXPECT_EQ(fenclient_is_touch(fen), 0);
}

// An unpacked archive holding one stored entry.
fenclient_archive one_entry_archive(const char* name, const std::vector<uint8_t>& data)
{
    // The layout is a two-byte entry count, a ten-byte directory entry, then the data from offset
    // 12. All numbers are big-endian.
    std::vector<uint8_t> a = {0, 1};
    const uint32_t h = get_entry_hash(name);
    const size_t n = data.size();
    // The entry is a four-byte name hash followed by the size twice, three bytes each; the two are
    // equal because the data is not compressed. A size of 60000 is written as 00 EA 60.
    const uint8_t dir[10] = {uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                             uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), uint8_t(n >> 16), uint8_t(n >> 8),
                             uint8_t(n)};
    a.resize(2 + 10 + n);
    std::copy(dir, dir + 10, a.begin() + 2);
    std::copy(data.begin(), data.end(), a.begin() + 12);
    fenclient_archive out;
    out.length = a.size();
    out.data = std::make_unique<uint8_t[]>(a.size());
    std::copy(a.begin(), a.end(), out.data.get());
    return out;
}

TEST(PlatformSound, DecodesMuLawAndCutsALongSound)
{
    auto fen = std::make_unique<fenclient>();
    fenclient_new(fen.get());
    // 0xFF is silence, 0x00 the loudest negative step, 0x80 the loudest positive
    fen->sounds_archive = one_entry_archive("hit.pcm", {0xFF, 0x00, 0x80});
    // A leftover sample beyond the three that will be decoded, to show that decoding clears the
    // rest of the buffer.
    fen->sound_pcm[5] = 99;
    EXPECT_EQ(fenclient_decode_sound(fen.get(), "hit"), 3);
    EXPECT_EQ(fen->sound_pcm[0], 0);
    EXPECT_EQ(fen->sound_pcm[1], -32124);
    // Mu-law bytes are stored inverted: 0x80 becomes 0x7F, a positive sign with exponent 7 and
    // mantissa 15, and ((15 * 8 + 132) << 7) - 132 is 32124.
    EXPECT_EQ(fen->sound_pcm[2], 32124);
    EXPECT_EQ(fen->sound_pcm[5], 0);   // the rest is cleared
    EXPECT_EQ(fenclient_decode_sound(fen.get(), "miss"), 0);

    // The entry is longer than the sample buffer. The result is the number of samples kept, and
    // the last slot has to hold sound too.
    fen->sounds_archive = one_entry_archive("long.pcm", std::vector<uint8_t>(60000, 0x80));
    EXPECT_EQ(fenclient_decode_sound(fen.get(), "long"), FENCLIENT_SOUND_SAMPLES);
    EXPECT_EQ(fen->sound_pcm[FENCLIENT_SOUND_SAMPLES - 1], 32124);
}

TEST(PlatformSound, NothingOnAFreeWorldOrWithSoundOff)
{
    auto fen = std::make_unique<fenclient>();
    fenclient_new(fen.get());
    fen->options->members = 0;
    fenclient_play_sound(fen.get(), "anything");
    // Membership is restored before sound is switched off, so each of the two calls has a single
    // reason to stay silent.
    fen->options->members = 1;
    fen->settings_sound_disabled = 1;
    fenclient_play_sound(fen.get(), "anything");
    EXPECT_EQ(fen->sound_pcm[0], 0);
}

} // namespace
