// Game sessions: the login handshake with its two-line answers, the
// automatic reconnection after a lost connection, the reset of the game
// state when a login succeeds, the logout request and the logout.
//
// The handshake, as this client speaks it:
//   -> 32 session request: byte (base-37 name >> 16) & 31
//   <- 8 bytes: the 64-bit session value (0: no login service)
//   -> 0 login: byte reconnecting, u16 203, byte 0, byte 64, 64-byte RSA block
//   <- 1 reply byte (0, 1 and 25 log in)
// Both go unscrambled; the block seeds the opcode ciphers.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sys/random.h>

#include "fenclient.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "platform.h"
#include "surface.h"
#include "ui/login.h"
#include "utility.h"

namespace {

constexpr int PROTOCOL_REVISION = 203;
constexpr int LOGIN_TEXT_WIDTH = 20;          // padded user name and password
constexpr int RECONNECT_POLLS = 313;          // about 5 s of 16 ms pauses between attempts
constexpr int RECONNECT_POLL_MS = 16;
constexpr int WORLD_FULL_STEPS = 1500;
constexpr int WORLD_FULL_WAIT_MS = 2000;
constexpr int SESSION_BYTES = 8;
constexpr int ACCEPT_REPLY_BYTES = 6;         // 4 accept bytes, then the 2-byte refusal of a full world

struct reply_lines {
    int code;
    const char* first;
    const char* second;
};

const reply_lines REPLIES[] = {
    {-1, "Error unable to login.", "Server timed out"},
    {3, "Invalid username or password.", "Try again, or create a new account"},
    {4, "That username is already logged in.", "Wait 60 seconds then retry"},
    {5, "The client has been updated.", "Please reload this page"},
    {6, "You may only use 1 character at once.", "Your ip-address is already in use"},
    {7, "Login attempts exceeded!", "Please try again in 5 minutes"},
    {8, "Error unable to login.", "Server rejected session"},
    {9, "Error unable to login.", "Loginserver rejected session"},
    {10, "That username is already in use.", "Wait 60 seconds then retry"},
    {11, "Account temporarily disabled.", "Check your message inbox for details"},
    {12, "Account permanently disabled.", "Check your message inbox for details"},
    {14, "Sorry! This world is currently full.", "Please try a different world"},
    {15, "You need a members account", "to login to this world"},
    {16, "Error - no reply from loginserver.", "Please try again"},
    {17, "Error - failed to decode profile.", "Contact customer support"},
    {18, "Account suspected stolen.", "Press \"recover a locked account\" on front page."},
    {20, "Error - loginserver mismatch", "Please try a different world"},
    {21, "Unable to login.", "That is not an DH-Classic account"},
    {22, "Password suspected stolen.", "Press \"change your password\" on front page."},
};

const reply_lines UNRECOGNISED = {0, "Error unable to login.", "Unrecognised response code"};

bool is_success(int reply)
{
    return reply == 0 || reply == 1 || reply == 25;
}

const reply_lines& lines_of(int reply)
{
    for (const reply_lines& r : REPLIES) {
        if (r.code == reply) {
            return r;
        }
    }
    return UNRECOGNISED;
}

void wipe(char* text, size_t size)
{
    explicit_bzero(text, size);
}

// Wipes the padded copies on every way out of an attempt.
struct padded_texts {
    char username[LOGIN_TEXT_WIDTH + 1] = {};
    char password[LOGIN_TEXT_WIDTH + 1] = {};
    ~padded_texts()
    {
        wipe(username, sizeof username);
        wipe(password, sizeof password);
    }
};

// Seed words 0 and 1 come from the operating system: the words of every
// attempt differ, at every start of the program.
uint32_t random_word()
{
    uint32_t word = 0;
    if (getrandom(&word, sizeof word, 0) != static_cast<ssize_t>(sizeof word)) {
        word = static_cast<uint32_t>(utility_rand()) << 16 ^ static_cast<uint32_t>(utility_rand());
    }
    return word;
}

// What one attempt came to.
enum attempt_result { ATTEMPT_DONE, ATTEMPT_NO_CONNECTION };

// The reply's reaction: log in, go back quietly while reconnecting, or show
// the reply's two lines.
void react_to_reply(fenclient* fen, int reply, bool reconnecting, const char* username, const char* password)
{
    if (is_success(reply)) {
        fen->reconnect_attempts = 0;
        options* o = fen->options;
        if (o) {
            std::snprintf(o->username, sizeof o->username, "%s", o->remember_username ? username : "");
            std::snprintf(o->password, sizeof o->password, "%s", o->remember_password ? password : "");
            if (o->remember_username || o->remember_password) {
                options_save(o);
            }
        }
        fenclient_reset_game(fen);
        return;
    }
    if (reconnecting) {
        fenclient_reset_login_screen(fen);
        return;
    }
    const reply_lines& lines = lines_of(reply);
    fenclient_show_login_status(fen, lines.first, lines.second);
    if (reply == 14) {
        fen->world_full_timer = WORLD_FULL_STEPS;
    }
}

// A world without a usable key: no connection is tried. A reconnection
// ends on the existing-user panel.
void refuse_without_key(fenclient* fen, bool reconnecting)
{
    if (reconnecting) {
        fenclient_reset_login_screen(fen);
        fen->login_screen = 2;
        wipe(fen->session_password, sizeof fen->session_password);
    }
    fenclient_show_login_status(fen, "Error unable to login.", "No valid key for this world");
}

// One connection attempt, steps 1 to 13 of a login.
attempt_result attempt_login(fenclient* fen, const char* username, const char* password, bool reconnecting)
{
    if (fen->world_full_timer > 0) {
        fenclient_show_login_status(fen, "Please wait...", "Connecting to server");
        fenclient_sleep(fen, WORLD_FULL_WAIT_MS);
        fenclient_show_login_status(fen, "Sorry! the server is currently full.", "Please try again later");
        return ATTEMPT_DONE;
    }
    if (!username[0] || !password[0]) {
        fenclient_show_login_status(fen, "You must enter both a username", "and a password - Please try again");
        return ATTEMPT_DONE;
    }
    if (username != fen->session_username) {
        std::snprintf(fen->session_username, sizeof fen->session_username, "%s", username);
    }
    if (password != fen->session_password) {
        std::snprintf(fen->session_password, sizeof fen->session_password, "%s", password);
    }
    padded_texts padded;
    pad_login_string(username, LOGIN_TEXT_WIDTH, padded.username);
    pad_login_string(password, LOGIN_TEXT_WIDTH, padded.password);

    if (reconnecting) {
        if (fen->surface) {
            fenclient_draw_connection_lost(fen);
            surface_present(fen->surface);
        }
    } else {
        fenclient_show_login_status(fen, "Please wait...", "Connecting to server");
    }

    if (fen->packet_stream) {
        packet_stream_close(fen->packet_stream);
        delete fen->packet_stream;
    }
    fen->packet_stream = new packet_stream;
    packet_stream* ps = fen->packet_stream;
    if (packet_stream_set_key(ps, fen->server_rsa_exponent, fen->server_rsa_modulus) < 0) {
        refuse_without_key(fen, reconnecting);
        return ATTEMPT_DONE;                  // no socket is opened without a key
    }
    packet_stream_open(ps, fen->server_host, fen->server_port);
    if (ps->closed) {
        return ATTEMPT_NO_CONNECTION;
    }

    packet_stream_new_packet(ps, OP_CLI_SESSION);
    packet_stream_put_byte(ps, static_cast<int>((encode_username(padded.username) >> 16) & 31));
    if (packet_stream_send_packet(ps) < 0) {
        return ATTEMPT_NO_CONNECTION;
    }
    uint8_t session[SESSION_BYTES] = {};
    int got = 0;
    if (packet_stream_read_bytes_partial(ps, SESSION_BYTES, session, &got) < 0) {
        if (got == ACCEPT_REPLY_BYTES && ps->closed) {
            // refused at accept: the last byte is the reply
            log_info("Login response: %d\n", session[ACCEPT_REPLY_BYTES - 1]);
            react_to_reply(fen, session[ACCEPT_REPLY_BYTES - 1], reconnecting, username, password);
            return ATTEMPT_DONE;
        }
        return ATTEMPT_NO_CONNECTION;
    }
    uint64_t value = 0;
    for (uint8_t b : session) {
        value = value << 8 | b;
    }
    fen->session_id = static_cast<int64_t>(value);
    if (value == 0) {
        fenclient_show_login_status(fen, "Login server offline.", "Please try again in a few mins");
        return ATTEMPT_DONE;
    }
    log_info("Verb: Session id: %" PRId64 "\n", fen->session_id);

    uint32_t seeds[4] = {random_word(), random_word(), static_cast<uint32_t>(value >> 32),
                         static_cast<uint32_t>(value)};
    packet_stream_new_packet(ps, OP_CLI_LOGIN);
    packet_stream_put_byte(ps, reconnecting ? 1 : 0);
    packet_stream_put_short(ps, PROTOCOL_REVISION);
    packet_stream_put_byte(ps, 0);
    int block = packet_stream_put_login_block(ps, padded.username, padded.password, seeds, 0);
    explicit_bzero(seeds, sizeof seeds);
    if (block < 0) {
        packet_stream_close(ps);              // nothing of the message goes out
        refuse_without_key(fen, reconnecting);
        return ATTEMPT_DONE;
    }
    if (packet_stream_send_packet(ps) < 0) {
        return ATTEMPT_NO_CONNECTION;
    }
    int reply = packet_stream_get_byte(ps);
    log_info("Login response: %d\n", reply);
    react_to_reply(fen, reply, reconnecting, username, password);
    return ATTEMPT_DONE;
}

} // namespace

// Tries to log in, and after a failed connection tries again while
// reconnect_attempts lasts, keeping the window alive between attempts.
void fenclient_login(fenclient* fen, const char* username, const char* password, int reconnecting)
{
    for (;;) {
        if (attempt_login(fen, username, password, reconnecting != 0) == ATTEMPT_DONE) {
            return;
        }
        if (fen->reconnect_attempts <= 0) {
            break;
        }
        for (int i = 0; i < RECONNECT_POLLS; i++) {
            if (fen->window) {
                fenclient_poll_events(fen);
            }
            fenclient_sleep(fen, RECONNECT_POLL_MS);
        }
        fen->reconnect_attempts--;
    }
    if (reconnecting) {
        fenclient_reset_login_screen(fen);
        fen->login_screen = 2;
        wipe(fen->session_password, sizeof fen->session_password);   // reconnecting gave up
    }
    fenclient_show_login_status(fen, "Sorry! Unable to connect.", "Check internet settings or try another world");
}

// A login succeeded: the game starts from an empty state, which the server
// then fills.
void fenclient_reset_game(fenclient* fen)
{
    fen->system_update = 0;
    fen->combat_style = 0;
    fen->logged_in = 1;
    fen->logout_timeout = 0;
    fen->login_screen = 0;
    std::memset(fen->input_pm_current, 0, sizeof fen->input_pm_current);
    std::memset(fen->input_pm_final, 0, sizeof fen->input_pm_final);
    if (fen->surface) {
        surface_clear(fen->surface);
        surface_present(fen->surface);
    }
    fenclient_reset_world_view(fen);
    std::memset(fen->prayers_on, 0, sizeof fen->prayers_on);
    fen->mouse_button_held = 0;
    fen->mouse_button_down = 0;
    fen->last_mouse_click = 0;
    fen->shop_shown = 0;
    fen->bank_shown = 0;
    fen->is_sleeping = 0;
    fen->friend_list_count = 0;
}

void fenclient_request_logout(fenclient* fen)
{
    if (!fen->logged_in) {
        return;
    }
    if (fen->combat_timeout > 450) {
        fenclient_show_game_message(fen, "@cya@You can't logout during combat!");
        return;
    }
    if (fen->combat_timeout > 0) {
        fenclient_show_game_message(fen, "@cya@You can't logout for 10 seconds after combat");
        return;
    }
    if (fen->packet_stream) {
        packet_stream_new_packet(fen->packet_stream, OP_CLI_LOGOUT);
        packet_stream_end_packet(fen->packet_stream);
    }
    fen->logout_timeout = 1000;
}

void fenclient_logout(fenclient* fen)
{
    if (fen->packet_stream) {
        packet_stream_new_packet(fen->packet_stream, OP_CLI_CLOSE_CONNECTION);
        (void)packet_stream_send_packet(fen->packet_stream);
    }
    wipe(fen->session_username, sizeof fen->session_username);
    wipe(fen->session_password, sizeof fen->session_password);
    fenclient_reset_login_screen(fen);
}

void fenclient_lost_connection(fenclient* fen)
{
    fen->system_update = 0;
    if (fen->logout_timeout != 0) {
        fenclient_reset_login_screen(fen);
        return;
    }
    fen->reconnect_attempts = 10;
    fenclient_login(fen, fen->session_username, fen->session_password, 1);
}

// A game message for the player, shown in the chat.
void fenclient_show_game_message(fenclient* fen, const char* text)
{
    fenclient_show_message(fen, text, 3);
}

void fenclient_draw_connection_lost(fenclient* fen)
{
    surface* s = fen->surface;
    const int cx = s->width / 2;
    const int cy = s->height / 2;
    surface_draw_box(s, cx - 140, cy - 26, 280, 50, 0);
    surface_draw_box_edge(s, cx - 140, cy - 26, 280, 50, 0xffffff);
    surface_draw_string_centre(s, "Connection lost! Please wait...", cx, cy - 5, 4, 0xffffff);
    surface_draw_string_centre(s, "Attempting to re-establish", cx, cy + 13, 4, 0xffffff);
}
