// Keyboard and mouse: held keys, the typed buffers, the amount being typed,
// the mouse fields, the middle-button camera drag and the press ring.
#include <cstdint>
#include <cstring>

#include "fenclient.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "panel.h"
#include "platform.h"

// Turns key and mouse events into fields of the shared fenclient. A key with a character goes
// first to the panel that has the keyboard and then into the typed buffers, while Enter copies
// those buffers into their final fields and turns the typed amount into a number. A mouse event
// stores its position, halved when the interface is scaled, and then a press becomes a scroll
// step, a camera drag or a click. Clicks alone enter the press ring, which is searched after a new
// one for a repeated pattern that ends in a logout request.
const char FENCLIENT_TYPABLE[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!\"A$%^&*()-_=+[{]};:'@#~,<.>/?\\| ";

namespace {

constexpr int KEY_ENTER = 13;
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_LEFT = 37;
constexpr int KEY_UP = 38;
constexpr int KEY_RIGHT = 39;
constexpr int KEY_DOWN = 40;
constexpr int KEY_F1 = 112;

constexpr int REPEAT_MIN = 10;       // shortest repeated run of presses that logs out
constexpr int REPEAT_MAX = 3999;
constexpr int LOGOUT_WAIT = 1000;    // update steps

// Adds one character and moves the terminator along. max_length counts characters without the
// terminator, so the buffer must hold max_length + 1 bytes; a full buffer drops the character
// silently.
void append(char* text, int max_length, int character)
{
    const size_t n = std::strlen(text);
    if (static_cast<int>(n) < max_length) {
        text[n] = static_cast<char>(character);
        text[n + 1] = '\0';
    }
}

void remove_last(char* text)
{
    const size_t n = std::strlen(text);
    if (n > 0)
        text[n - 1] = '\0';
}

// The long buffer (private messages, the bank's search) takes keys unless the
// bank is open with its search box inactive.
bool long_buffer_writable(const fenclient* fen)
{
    return !fen->bank_shown || fen->bank_search_active;
}

// Used on key codes and on characters alike, since the digits 1 to 5 are compared as their
// character values. Callers subtract '1' to get an index from 0 to 4.
bool is_option_digit(int code)
{
    return code >= '1' && code <= '5';
}

// Window to interface coordinates: with scaling on, 301 becomes 150, the half pixel being dropped.
int scaled(const fenclient* fen, int v)
{
    return fenclient_is_ui_scaled(fen) ? v / 2 : v;
}

// Every mouse event comes through here, so any movement, press or release restarts the idle count.
void store_position(fenclient* fen, int x, int y)
{
    fen->mouse_x = scaled(fen, x);
    fen->mouse_y = scaled(fen, y);
    fen->mouse_idle_ticks = 0;
}

// Lets callers pass a panel that has not been created; the key is then dropped.
void take_key(panel* p, int character)
{
    if (p)
        panel_key_press(p, character);
}

} // namespace

bool fenclient_is_typable(int character)
{
    // Zero has to be refused before the search, because strchr would find the string's own
    // terminator and report a match.
    if (character <= 0 || character > 255)
        return false;
    return std::strchr(FENCLIENT_TYPABLE, character) != nullptr;
}

// Keeps the typed amount in a form that fenclient_parse_amount can read, one character at a time.
// Returns false and leaves the text as it was when the character is refused.
bool fenclient_amount_add_char(char* amount, int size, int character)
{
    const int n = static_cast<int>(std::strlen(amount));
    // Two limits apply: the buffer must keep a byte for the terminator, and the text may not grow
    // past FENCLIENT_AMOUNT_TEXT whatever the size of the buffer.
    if (n >= size - 1 || n >= FENCLIENT_AMOUNT_TEXT)
        return false;
    const char last = n > 0 ? amount[n - 1] : '\0';
    // nothing after a suffix
    for (int i = 0; i < n; ++i) {
        const char c = amount[i];
        if (c == 'k' || c == 'K' || c == 'm' || c == 'M')
            return false;
    }
    // A suffix or separator needs something before it, and two separators may not touch: after
    // "1," a "." is refused but "5" is taken, giving "1,5".
    bool take = false;
    if (character >= '0' && character <= '9')
        take = true;
    else if (character == 'k' || character == 'K' || character == 'm' || character == 'M')
        take = n > 0;
    else if (character == ',' || character == '.' || character == ' ')
        take = n > 0 && last != ',' && last != '.' && last != ' ';
    if (!take)
        return false;
    amount[n] = static_cast<char>(character);
    amount[n + 1] = '\0';
    return true;
}

// Digits in order, the first "." kept, "," and blanks dropped, "k" or "m"
// multiplying; truncated toward zero. Worked in 64 bits: an amount that does
// not fit a signed 32-bit integer gives -1, which every taker refuses.
int fenclient_parse_amount(const char* amount)
{
    int64_t whole = 0;
    int64_t fraction = 0;
    int64_t fraction_scale = 1;
    bool point = false;
    int64_t multiplier = 1;
    bool overflow = false;
    for (const char* p = amount; *p; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (!point) {
                whole = whole * 10 + (c - '0');
                // Tested after each digit, and the loop stops at the first excess, so a long run
                // of digits can't overflow the 64-bit value either.
                if (whole > INT32_MAX)
                    overflow = true;
            } else if (fraction_scale < 1000000000) {
                // At most nine fraction digits count and later ones are ignored. That keeps
                // fraction * multiplier below 10^15, well inside 64 bits.
                fraction = fraction * 10 + (c - '0');
                fraction_scale *= 10;
            }
            if (overflow)
                break;
        } else if (c == '.') {
            point = true;
        } else if (c == 'k' || c == 'K') {
            multiplier = 1000;
        } else if (c == 'm' || c == 'M') {
            multiplier = 1000000;
        }
    }
    if (overflow)
        return -1;
    // "1.5k" has whole 1, fraction 5, scale 10 and multiplier 1000: 1000 + 5000 / 10 = 1500.
    // Without a suffix "2.5" gives 2 + 5 / 10 = 2. Multiplying before dividing is what keeps the
    // fraction.
    const int64_t value = whole * multiplier + fraction * multiplier / fraction_scale;
    // The whole part alone may fit and still be too large once multiplied: "2148m" is 2148000000,
    // above 2147483647, and gives -1.
    return value > INT32_MAX ? -1 : static_cast<int>(value);
}

void fenclient_key_pressed(fenclient* fen, int code, int character)
{
    const options* o = fen->options;
    // A character of -1 marks a key that types nothing. Such keys are handled by code and return
    // here, so they never reach the panels or the buffers.
    if (character == -1) {
        switch (code) {
        case KEY_LEFT: fen->key_left = 1; break;
        case KEY_UP: fen->key_up = 1; break;
        case KEY_RIGHT: fen->key_right = 1; break;
        case KEY_DOWN: fen->key_down = 1; break;
        case KEY_ESCAPE:
            if (o && o->escape_clears_input) {
                fen->input_text_current[0] = '\0';
                fen->input_pm_current[0] = '\0';
                fen->offer_x_input[0] = '\0';
            }
            break;
        case KEY_F1:
            if (fen->options)
                fen->options->interlace = !fen->options->interlace;
            break;
        default: break;
        }
        return;
    }

    if (code == KEY_TAB)
        fen->key_tab = 1;
    else if (fen->option_menu_shown && o && o->option_numbers && is_option_digit(code))
        fen->key_option_numbers[code - '1'] = 1;
    // The panel gets the character before the buffers change, and gets it even when it is not
    // typable, so Enter and Backspace reach it too.
    fenclient_panel_key_press(fen, character);

    const bool long_writable = long_buffer_writable(fen);
    if (fenclient_is_typable(character)) {
        // While an amount is being typed, keys go to the amount alone; neither text buffer grows.
        if (!fen->offer_x_shown) {
            append(fen->input_text_current, FENCLIENT_SHORT_TEXT, character);
            if (long_writable)
                append(fen->input_pm_current, FENCLIENT_LONG_TEXT, character);
        } else {
            fenclient_amount_add_char(fen->offer_x_input, sizeof fen->offer_x_input, character);
        }
    }

    if (code == KEY_ENTER) {
        // The finished line is a copy of the whole buffer, terminator included. The current text
        // is not cleared here, so it remains until something else empties it.
        std::memcpy(fen->input_text_final, fen->input_text_current, sizeof fen->input_text_final);
        if (long_writable)
            std::memcpy(fen->input_pm_final, fen->input_pm_current, sizeof fen->input_pm_final);
        if (o && o->offer_x) {
            // An empty amount parses as 0 and one that is too large as -1. This depends on the
            // option and not on the amount box being shown, so Enter sets offer_x_amount either
            // way.
            fen->offer_x_amount = fenclient_parse_amount(fen->offer_x_input);
            fen->offer_x_input[0] = '\0';
        }
    }

    if (code == KEY_BACKSPACE) {
        remove_last(fen->input_text_current);
        if (long_writable)
            remove_last(fen->input_pm_current);
        if (o && o->offer_x)
            remove_last(fen->offer_x_input);
    }
}

void fenclient_key_released(fenclient* fen, int code)
{
    switch (code) {
    case KEY_TAB: fen->key_tab = 0; break;
    case KEY_LEFT: fen->key_left = 0; break;
    case KEY_UP: fen->key_up = 0; break;
    case KEY_RIGHT: fen->key_right = 0; break;
    case KEY_DOWN: fen->key_down = 0; break;
    default:
        if (is_option_digit(code))
            fen->key_option_numbers[code - '1'] = 0;
        break;
    }
}

// The panel with the keyboard takes the character: the options window, the
// design panel or the chat in game, the panel of the login screen's state.
void fenclient_panel_key_press(fenclient* fen, int character)
{
    // The options window takes the keyboard completely: even with a tab outside 0 to 3 the key
    // goes no further.
    if (fen->show_additional_options) {
        const int tab = fen->additional_options_tab;
        if (tab >= 0 && tab < 4)
            take_key(fen->additional_options[tab], character);
        return;
    }
    if (fen->logged_in) {
        if (fen->show_appearance_panel && fen->panel_appearance) {
            take_key(fen->panel_appearance, character);
            return;
        }
        const options* o = fen->options;
        const bool option_digit = fen->option_menu_shown && o && o->option_numbers && is_option_digit(character);
        // These states take typed text or digits for themselves, so the chat panel must not
        // receive the same key as well.
        if (fen->social_input_open || fen->offer_x_shown || (fen->bank_shown && fen->bank_search_active) ||
            fen->is_sleeping || option_digit)
            return;
        take_key(fen->panel_message_tabs, character);
        return;
    }
    switch (fen->login_screen) {
    case 0: take_key(fen->panel_login_welcome, character); break;
    case 1: take_key(fen->panel_login_new_user, character); break;
    case 2: take_key(fen->panel_login_existing_user, character); break;
    default: break;
    }
}

void fenclient_mouse_moved(fenclient* fen, int x, int y)
{
    store_position(fen, x, y);
}

void fenclient_mouse_pressed(fenclient* fen, int x, int y, int button)
{
    store_position(fen, x, y);
    const options* o = fen->options;
    if (button == 4 || button == 5) {
        // With the wheel option off, buttons 4 and 5 fall through and count as the second mouse
        // button below.
        if (o && o->mouse_wheel) {
            fen->mouse_scroll += button == 4 ? -1 : 1;
            return;
        }
    }
    // A drag remembers where it began, the camera angle and the time, and stops any spin still
    // running. It returns before the button fields are set, so a drag is neither a click nor an
    // entry in the press ring.
    if (button == 2 && o && o->middle_click_camera != 0) {
        fen->middle_drag = 1;
        fen->middle_drag_x = fen->mouse_x;
        fen->middle_drag_camera = fen->camera_angle;
        fen->middle_drag_ticks = fenclient_now(fen);
        fen->camera_spin = 0;
        fen->middle_drag_sample_x = fen->mouse_x;
        return;
    }
    // Two codes leave this function: 2 for button 3 and unclaimed wheel buttons, 1 for the rest,
    // including button 2 when it does not drag the camera.
    const int code = (button == 3 || button == 4 || button == 5) ? 2 : 1;
    fen->mouse_button_held = code;
    fen->mouse_button_down = code;
    fen->mouse_idle_ticks = 0;
    fenclient_record_click(fen, x, y);
}

void fenclient_mouse_released(fenclient* fen, int x, int y, int button)
{
    store_position(fen, x, y);
    fen->mouse_button_held = 0;
    if (button == 2) {
        fen->middle_drag = 0;
        // Widened before subtracting so that the difference is taken in 64 bits. Only a positive
        // time is divided by.
        const int64_t t = static_cast<int64_t>(fenclient_now(fen)) - fen->middle_drag_ticks;
        if (t > 0)
            fen->camera_spin =
                static_cast<int>(2.0 * (fen->mouse_x - fen->middle_drag_sample_x) / static_cast<double>(t));
    }
}

// Records a press; a run of 10 to 3999 presses that repeats the run before it
// (and is not one spot over and over) asks the server to log out.
void fenclient_record_click(fenclient* fen, int x, int y)
{
    // Stored before the timeouts are looked at, so presses made during combat or a pending logout
    // still belong to the history that later presses are compared with.
    fen->click_x[fen->click_head] = x;
    fen->click_y[fen->click_head] = y;
    const int head = fen->click_head;
    fen->click_head = (fen->click_head + 1) % FENCLIENT_MAX_CLICKS;
    if (fen->combat_timeout != 0 || fen->logout_timeout != 0)
        return;

    // P(n) lies n presses back from this one
    auto at = [&](int n) { return (head - n + FENCLIENT_MAX_CLICKS) % FENCLIENT_MAX_CLICKS; };
    // P0 to P(r-1) are all P0's spot. When the two runs match and the newer
    // one holds another spot, so does the earlier; when both lie within the
    // r, neither does.
    int r = 1;
    // r is the length of the newest run on one spot. With r = 25, lengths up to 12 are skipped
    // below because both halves would be that spot; 13 is the first length tried.
    while (r < FENCLIENT_MAX_CLICKS && fen->click_x[at(r)] == x && fen->click_y[at(r)] == y)
        ++r;
    for (int i = REPEAT_MIN; i <= REPEAT_MAX; ++i) {
        if (2 * i <= r)
            continue;
        bool same = true;
        // Compares the newest i presses with the i before them, pair by pair: for i = 10, P0 with
        // P10 up to P9 with P19. The first difference ends the comparison.
        for (int k = 0; k < i && same; ++k) {
            const int a = at(k);
            const int b = at(k + i);
            same = fen->click_x[a] == fen->click_x[b] && fen->click_y[a] == fen->click_y[b];
        }
        if (same) {
            if (fen->logged_in) {
                if (fen->packet_stream) {
                    packet_stream_new_packet(fen->packet_stream, OP_CLI_LOGOUT);
                    packet_stream_end_packet(fen->packet_stream);
                }
                // Set even when there is no stream to send on. Until it is back at zero, the check
                // above returns early and no second logout is requested from here.
                fen->logout_timeout = LOGOUT_WAIT;
            }
            return;
        }
    }
}
