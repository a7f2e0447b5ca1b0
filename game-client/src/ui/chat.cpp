// The message area: lines for the player, the recent lines and histories,
// the tab strip and the chat input with its local commands.
#include "ui/chat.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <strings.h>

#include "chat_codec.h"
#include "fenclient.h"
#include "game_character.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "panel.h"
#include "surface.h"
#include "utility.h"

namespace {

constexpr int CHAT_FONT = 1;
constexpr int LABEL_FONT = 0;
constexpr int WIDE = 512;                     // from this width the full strip and no wrapping
constexpr int WRAP_MARGIN = 15;
constexpr int CODE_LENGTH = 5;                // "@abc@"
constexpr int STRIP_HEIGHT = 16;
constexpr int SCROLL_TO_END = 999999;
constexpr int CHAT_TIMER_TICKS = 150;
constexpr int FLASH_PERIOD = 30;
constexpr int FLASH_ON_FROM = 16;
constexpr int COLOUR_FLASH = 0xFF3232;
constexpr int COLOUR_SHOWN = 0xFFC832;
constexpr int COLOUR_OTHER = 0xC8C8FF;
constexpr int COLOUR_RECENT = 0xFFFF00;
constexpr int COLOUR_WIKI_BUTTON = 0x438AB6;
constexpr int MEDIA_STRIP = 23;
constexpr int MEDIA_STRIP_TILE = 22;
constexpr int MEDIA_WIKI_FROM = 43;           // media versions with the fifth button's own picture

// The length test comes first, so s[i + 4] is not read past the text. The three characters between
// the signs are not checked.
bool is_code_at(const char* s, size_t n, size_t i)
{
    return i + CODE_LENGTH <= n && s[i] == '@' && s[i + 4] == '@';
}

// Maps a tab to its list control. The tab of all messages has no list and gives -1, as it shows
// the recent lines instead; callers must test for that before using the result as an index.
int list_of(const fenclient* fen, int tab)
{
    switch (tab) {
    case MESSAGE_TAB_CHAT: return fen->control_chat_history;
    case MESSAGE_TAB_QUEST: return fen->control_quest_history;
    case MESSAGE_TAB_PRIVATE: return fen->control_private_history;
    default: return -1;
    }
}

// An ignored name before the line's last colon drops the line.
bool from_ignored(const fenclient* fen, const char* text)
{
    const char* colon = std::strrchr(text, ':');
    if (!colon)
        return false;
    // Names are compared in their encoded 64-bit form, the form the ignore list holds. Leading
    // colour codes would become part of the name, so fenclient_show_message strips them before
    // calling this. Lines without a colon carry no sender and are kept.
    const int64_t name = encode_username(std::string_view(text, static_cast<size_t>(colon - text)));
    const int n = fen->ignore_list_count < FENCLIENT_MAX_IGNORES ? fen->ignore_list_count : FENCLIENT_MAX_IGNORES;
    for (int i = 0; i < n; ++i) {
        if (fen->ignore_list[i] == name)
            return true;
    }
    return false;
}

void flash(fenclient* fen, int tab)
{
    fen->message_tab_flash[tab] = MESSAGE_TAB_FLASH_TICKS;
}

// Stores one line: its type's colour, the tabs' flashing, the recent lines
// and the history of its tab.
void store_line(fenclient* fen, const char* text, int type)
{
    char line[FENCLIENT_RECENT_MESSAGE_SIZE];
    const int tab = fen->message_tab;
    int history = -1;
    switch (type) {
    case 2:
        format_cut(line, sizeof line, "@yel@%s", text);
        if (tab != MESSAGE_TAB_ALL && tab != MESSAGE_TAB_CHAT)
            flash(fen, MESSAGE_TAB_CHAT);
        history = fen->control_chat_history;
        break;
    case 3:
        format_cut(line, sizeof line, "@whi@%s", text);
        // Type 3 brings the tab of all messages forward so that the line is seen at once, while
        // type 4 below merely flashes its label. Type 6 also switches to all messages, unless the
        // private history is open.
        if (tab != MESSAGE_TAB_ALL) {
            flash(fen, MESSAGE_TAB_ALL);
            fen->message_tab = MESSAGE_TAB_ALL;
        }
        break;
    case 4:
        format_cut(line, sizeof line, "@whi@%s", text);
        if (tab != MESSAGE_TAB_ALL)
            flash(fen, MESSAGE_TAB_ALL);
        break;
    case 5:
        format_cut(line, sizeof line, "%s", text);
        if (tab != MESSAGE_TAB_ALL && tab != MESSAGE_TAB_QUEST)
            flash(fen, MESSAGE_TAB_QUEST);
        history = fen->control_quest_history;
        break;
    case 6:
        format_cut(line, sizeof line, "@cya@%s", text);
        if (tab != MESSAGE_TAB_ALL && tab != MESSAGE_TAB_PRIVATE) {
            flash(fen, MESSAGE_TAB_PRIVATE);
            fen->message_tab = MESSAGE_TAB_ALL;
        }
        history = fen->control_private_history;
        break;
    default:
        format_cut(line, sizeof line, "%s", text);
        break;
    }
    // Shifts from the oldest entry down to the newest, so each line is copied before it is
    // overwritten; text and timer move together. Entry 0 is then free for the new line, and the
    // oldest one drops out.
    for (int i = FENCLIENT_RECENT_MESSAGES - 1; i > 0; --i) {
        std::memcpy(fen->recent_messages[i], fen->recent_messages[i - 1], sizeof fen->recent_messages[i]);
        fen->recent_message_timers[i] = fen->recent_message_timers[i - 1];
    }
    format_cut(fen->recent_messages[0], sizeof fen->recent_messages[0], "%s", line);
    fen->recent_message_timers[0] = RECENT_MESSAGE_TICKS;

    panel* p = fen->panel_message_tabs;
    if (p && history >= 0) {
        const auto c = static_cast<size_t>(history);
        // Tested before the new line is added, because adding changes the count. The list is at
        // its end when its scroll position is four lines short of the count; the last argument is
        // 1 in that case alone, so a reader who has scrolled back is not pulled to the new line.
        const bool at_end = p->list_scroll[c] == p->list_entry_count[c] - 4;
        panel_add_list_entry(p, history, line, at_end ? 1 : 0);
    }
}

// On a surface narrower than 512 a line too wide for it is cut at its last
// blank that fits; the rest keeps the colours it had and wraps again.
void wrap_and_store(fenclient* fen, const char* text, int type)
{
    const surface* s = fen->surface;
    char rest[FENCLIENT_RECENT_MESSAGE_SIZE * 2];
    format_cut(rest, sizeof rest, "%s", text);
    for (int guard = 0; guard < FENCLIENT_RECENT_MESSAGE_SIZE; ++guard) {
        if (!s || s->width >= WIDE)
            break;
        const int limit = s->width - WRAP_MARGIN;
        if (surface_text_width(rest, CHAT_FONT) < limit)
            break;
        const size_t n = std::strlen(rest);
        // The copy grows by one character and is measured each time, which finds the first
        // character that no longer fits. On the way the last blank and the last colour code are
        // remembered for the cut and for the next piece.
        char copy[sizeof rest] = {};
        size_t blank = 0;
        bool has_blank = false;
        char code[CODE_LENGTH + 1] = {};
        size_t cut_at = n;
        for (size_t i = 0; i < n; ++i) {
            if (is_code_at(rest, n, i)) {
                std::memcpy(code, rest + i, CODE_LENGTH);
            }
            if (rest[i] == ' ') {
                blank = i;
                has_blank = true;
            }
            copy[i] = rest[i];
            copy[i + 1] = '\0';
            if (surface_text_width(copy, CHAT_FONT) >= limit) {
                cut_at = i;
                break;
            }
        }
        // A cut at position 0 would store an empty piece and might leave the rest no shorter. The
        // loop ends instead and the remaining text is stored as it is, even if too wide.
        if (cut_at >= n || (has_blank ? blank : cut_at) == 0)
            break;                           // nothing to cut before
        // The blank at the cut is dropped. A word longer than the whole line has no blank before
        // it and is split where the width ran out, with no character lost.
        const size_t end = has_blank ? blank : cut_at;
        char first[sizeof rest];
        format_cut(first, sizeof first, "%.*s", static_cast<int>(end), rest);
        store_line(fen, first, type);
        char lead[CODE_LENGTH + 1] = {};
        if (first[0] == '@' && std::strlen(first) >= CODE_LENGTH)
            std::memcpy(lead, first, CODE_LENGTH);
        char next[sizeof rest];
        // The next piece starts with the code that opened the line, then the last one met before
        // the cut. "@red@aaa @blu@bbb ccc" cut before ccc goes on as "@red@@blu@ccc".
        format_cut(next, sizeof next, "%s%s%s", lead, code, rest + (has_blank ? blank + 1 : cut_at));
        format_cut(rest, sizeof rest, "%s", next);
    }
    store_line(fen, rest, type);
}

// Opening a history moves it to its end, so a place the reader had scrolled to earlier is not
// kept.
void show_history(fenclient* fen, int tab)
{
    fen->message_tab = tab;
    panel* p = fen->panel_message_tabs;
    const int list = list_of(fen, tab);
    if (p && list >= 0)
        p->list_scroll[static_cast<size_t>(list)] = SCROLL_TO_END;
}

// A press on the tab strip chooses a tab (the fifth toggles the wiki
// lookup mode when the option is on).
void handle_tab_click(fenclient* fen)
{
    const surface* s = fen->surface;
    const int w = s->width;
    const int h = s->height;
    const int x = fen->mouse_x;
    if (fen->mouse_button_down != 1 || x > w || fen->mouse_y <= h - STRIP_HEIGHT || fen->mouse_y > h)
        return;
    // Any press on the strip is consumed, also one in the gaps between the tabs.
    // fenclient_handle_message_tabs_input calls this before it passes the mouse to the panel, so
    // the panel does not see the press.
    fen->mouse_button_down = 0;
    fen->mouse_button_held = 0;
    if (w >= WIDE) {
        if (x >= 16 && x <= 95)
            fen->message_tab = MESSAGE_TAB_ALL;
        else if (x >= 111 && x <= 193)
            show_history(fen, MESSAGE_TAB_CHAT);
        else if (x >= 216 && x <= 294)
            show_history(fen, MESSAGE_TAB_QUEST);
        else if (x >= 319 && x <= 394)
            show_history(fen, MESSAGE_TAB_PRIVATE);
        else if (x >= 418 && x <= 496 && fen->options->wiki_lookup)
            fen->wiki_mode = fen->wiki_mode ? 0 : 1;
        return;
    }
    // The narrow zones are given for a width of 320 and scaled, 0.003125 being 1 / 320. At 240 the
    // factor is 0.75, so the bounds 12 and 75 become 9 and 56 and the first tab answers from x 10
    // to 55. There is no fifth tab on this layout.
    const double scale = w * 0.003125;
    auto bound = [scale](int k) { return static_cast<int>(k * scale); };
    if (x <= bound(12))
        return;
    if (x < bound(75)) {
        fen->message_tab = MESSAGE_TAB_ALL;
        return;
    }
    if (x > bound(89) && x < bound(151))
        show_history(fen, MESSAGE_TAB_CHAT);
    else if (x > bound(168) && x < bound(230))
        show_history(fen, MESSAGE_TAB_QUEST);
    else if (x > bound(246) && x < bound(308))
        show_history(fen, MESSAGE_TAB_PRIVATE);
}

// Compares just the length of the word, ignoring case, so text after a known word does not prevent
// the match.
bool command_is(const char* rest, const char* word)
{
    return strncasecmp(rest, word, std::strlen(word)) == 0;
}

// A typed line: "::" and a word the client knows, another command for the
// server, or public chat (echoed over the player's head and in the chat).
void handle_typed_line(fenclient* fen, const char* text)
{
    if (text[0] == ':' && text[1] == ':') {
        const char* rest = text + 2;
        if (command_is(rest, "closecon")) {
            if (fen->packet_stream)
                packet_stream_close(fen->packet_stream);
        } else if (command_is(rest, "logout")) {
            fenclient_logout(fen);
        } else if (command_is(rest, "lostcon")) {
            fenclient_lost_connection(fen);
        } else if (command_is(rest, "displayfps")) {
            fen->options->display_fps = fen->options->display_fps ? 0 : 1;
        } else {
            fenclient_send_command(fen, rest);
        }
        return;
    }
    // The line is packed for sending and then unpacked again for the local echo, so the player
    // sees the text as the codec leaves it. The echo does not depend on a connection:
    // fenclient_send_chat does nothing without one, while the line still appears.
    uint8_t packed[CHAT_ENCODED_SIZE];
    const int n = chat_message_encode(text, packed);
    fenclient_send_chat(fen, packed, n);
    char decoded[CHAT_DECODED_SIZE];
    chat_message_decode(packed, 0, static_cast<size_t>(n), decoded);
    game_character* me = fen->local_player;
    char line[CHARACTER_NAME_SIZE + CHAT_DECODED_SIZE + 4];
    if (me) {
        me->chat_timer = CHAT_TIMER_TICKS;
        format_cut(me->chat_text, sizeof me->chat_text, "%s", decoded);
    }
    format_cut(line, sizeof line, "%s: %s", me ? me->display_name : "", decoded);
    fenclient_show_message(fen, line, 2);
}

int label_colour(const fenclient* fen, int tab)
{
    // The counter runs down, and in each 30 ticks the remainders 29 to 16 show the flash colour
    // and 15 to 0 the normal one. A counter that has reached 0 has remainder 0, so an idle tab
    // needs no test of its own.
    if (fen->message_tab_flash[tab] % FLASH_PERIOD >= FLASH_ON_FROM)
        return COLOUR_FLASH;
    return fen->message_tab == tab ? COLOUR_SHOWN : COLOUR_OTHER;
}

} // namespace

// Entry point for all lines of the message area: it strips codes, drops ignored senders, logs and
// then wraps and stores. A null text is skipped.
void fenclient_show_message(fenclient* fen, const char* text, int type)
{
    if (!text)
        return;
    const char* t = text;
    // For these types leading codes are removed, both to expose the sender's name to the ignore
    // test and because store_line adds the type's own colour: "@bor@Bob: hi" of type 4 is tested
    // as Bob and stored as "@whi@Bob: hi". A text of just one code is not stripped to nothing,
    // since more than five characters are required. The other types keep their codes.
    if (type == 2 || type == 4 || type == 6) {
        while (std::strlen(t) > CODE_LENGTH && t[0] == '@' && t[4] == '@')
            t += CODE_LENGTH;
        if (from_ignored(fen, t))
            return;
    }
    log_info("%s\n", text);
    wrap_and_store(fen, t, type);
}

// Turns the marker in front of a server line into a type. The markers for types 4 and 6 are
// stripped later by fenclient_show_message, but type 5 is not stripped, so the quest line keeps
// its marker behind the added white code. Lines without a known marker become type 3 and bring up
// the tab of all messages.
void fenclient_show_server_message(fenclient* fen, const char* text)
{
    if (!text)
        return;
    if (strncasecmp(text, "@bor@", CODE_LENGTH) == 0) {
        fenclient_show_message(fen, text, 4);
    } else if (strncasecmp(text, "@que@", CODE_LENGTH) == 0) {
        char line[FENCLIENT_RECENT_MESSAGE_SIZE + CODE_LENGTH];
        format_cut(line, sizeof line, "@whi@%s", text);
        fenclient_show_message(fen, line, 5);
    } else if (strncasecmp(text, "@pri@", CODE_LENGTH) == 0) {
        fenclient_show_message(fen, text, 6);
    } else {
        fenclient_show_message(fen, text, 3);
    }
}

// Does nothing if the panel exists already, so repeated calls do not leak one or lose the
// histories. The three lists share one rectangle, of which the drawing code shows at most one.
void fenclient_create_message_tabs_panel(fenclient* fen)
{
    if (fen->panel_message_tabs || !fen->surface)
        return;
    panel* p = new panel;
    panel_new(p, fen->surface, 10);
    fen->control_chat_input = panel_add_text_input(p, 5, 324, 498, 14, CHAT_FONT, CHAT_INPUT_LENGTH, 0, 1);
    fen->control_chat_history = panel_add_text_list(p, 3, 269, 502, 56, CHAT_FONT, CHAT_HISTORY_LINES, 1);
    fen->control_quest_history = panel_add_text_list(p, 3, 269, 502, 56, CHAT_FONT, CHAT_HISTORY_LINES, 1);
    fen->control_private_history = panel_add_text_list(p, 3, 269, 502, 56, CHAT_FONT, CHAT_HISTORY_LINES, 1);
    panel_set_focus(p, fen->control_chat_input);
    fen->panel_message_tabs = p;
    // Both fields point to the same panel, so whoever frees it must clear both.
    fen->host.panel_message_tabs = p;
    // The controls are placed for the standard height; the offset moves them to the bottom edge of
    // a taller or lower surface.
    p->offset_y = fen->surface->height - FENCLIENT_HEIGHT;
}

void fenclient_handle_message_tabs_input(fenclient* fen)
{
    panel* p = fen->panel_message_tabs;
    if (!p || !fen->surface)
        return;
    // The order matters: the strip takes its press first, then the panel handles the mouse, and
    // after that a press in the scroll bar's column is cleared so that later code does not take it
    // for a click on the world.
    handle_tab_click(fen);
    panel_handle_mouse(p, fen->mouse_x, fen->mouse_y, fen->mouse_button_down, fen->mouse_button_held,
                       fen->mouse_scroll);
    const surface* s = fen->surface;
    const int r = s->width < WIDE ? s->width : WIDE;
    if (fen->message_tab != MESSAGE_TAB_ALL && fen->mouse_x >= r - 18 && fen->mouse_x <= r &&
        fen->mouse_y >= s->height - 78 && fen->mouse_y <= s->height)
        fen->mouse_button_down = 0;          // the list's scroll bar had it
    if (panel_is_clicked(p, fen->control_chat_input)) {
        char text[PANEL_TEXT_SIZE];
        // The text is copied out before the input is emptied, and the input is emptied before the
        // line is acted on, because a command can end the session.
        format_cut(text, sizeof text, "%s", panel_get_text(p, fen->control_chat_input));
        panel_update_text(p, fen->control_chat_input, "");
        handle_typed_line(fen, text);
        // The line may have been a logout or have dropped the connection; nothing more is done for
        // this frame then.
        if (!fen->logged_in)
            return;
    }
    // The timers run just while the recent lines are visible, so a line that arrives while a
    // history is open still gets its full time afterwards.
    if (fen->message_tab == MESSAGE_TAB_ALL) {
        for (int32_t& t : fen->recent_message_timers) {
            if (t > 0)
                --t;
        }
    }
}

void fenclient_draw_message_tabs_panel(fenclient* fen)
{
    panel* p = fen->panel_message_tabs;
    surface* s = fen->surface;
    if (!p || !s)
        return;
    if (fen->message_tab == MESSAGE_TAB_ALL) {
        for (int i = 0; i < FENCLIENT_RECENT_MESSAGES; ++i) {
            // The newest line sits 30 pixels above the bottom edge and each older one 12 higher,
            // so entry 2 is at height - 54. Expired lines leave their row empty; the others do not
            // move down.
            if (fen->recent_message_timers[i] > 0)
                surface_draw_string(s, fen->recent_messages[i], 5, s->height - 30 - 12 * i, CHAT_FONT,
                                    COLOUR_RECENT);
        }
    }
    // All three lists are hidden before the current one is shown, as they occupy the same place
    // and would be drawn over each other.
    panel_hide_control(p, fen->control_chat_history);
    panel_hide_control(p, fen->control_quest_history);
    panel_hide_control(p, fen->control_private_history);
    const int list = list_of(fen, fen->message_tab);
    if (list >= 0)
        panel_show_control(p, list);
    // The squeeze is a global shared by all panels, so its old value is put back after drawing;
    // otherwise the line spacing of the others would change.
    const int squeeze = panel_line_squeeze;
    panel_line_squeeze = 2;
    panel_draw(p);
    panel_line_squeeze = squeeze;
}

// Draws the strip with its labels and also sets the widths of the input and the lists for the
// current surface, so that they follow a resize. The label positions belong to the click zones in
// handle_tab_click and have to be changed with them.
void fenclient_draw_message_tabs(fenclient* fen)
{
    panel* p = fen->panel_message_tabs;
    surface* s = fen->surface;
    if (!s)
        return;
    const int w = s->width;
    const int h = s->height;
    const int media = fen->sprite_media;
    const options* o = fen->options;
    if (w >= WIDE) {
        if (p) {
            p->control_width[static_cast<size_t>(fen->control_chat_input)] = 498;
            for (int list : {fen->control_chat_history, fen->control_quest_history, fen->control_private_history})
                p->control_width[static_cast<size_t>(list)] = 502;
        }
        surface_draw_sprite(s, 0, h - STRIP_HEIGHT, media + MEDIA_STRIP);
        if (w > WIDE) {
            // Fills the strip to the right of the first 512 pixels: a width of 1100 gives two
            // tiles, at 512 and 1024.
            const int tiles = w / WIDE > 1 ? w / WIDE : 1;
            for (int i = 1; i <= tiles; ++i)
                surface_draw_sprite(s, WIDE * i, h - 12, media + MEDIA_STRIP_TILE);
            surface_draw_line_horizontal(s, 503, h - 14, w - 503, 0);
            surface_draw_line_horizontal(s, 503, h - 13, w - 503, 0);
        }
        if (o->wiki_lookup && o->version_media >= MEDIA_WIKI_FROM) {
            surface_draw_box(s, 416, h - 13, 84, 9, COLOUR_WIKI_BUTTON);
            surface_draw_box(s, 414, h - 9, 88, 5, COLOUR_WIKI_BUTTON);
            surface_draw_box(s, 413, h - 8, 90, 3, COLOUR_WIKI_BUTTON);
        }
        const int y = h - 6;
        surface_draw_string_centre(s, "All messages", 54, y, LABEL_FONT, label_colour(fen, MESSAGE_TAB_ALL));
        surface_draw_string_centre(s, "Chat history", 155, y, LABEL_FONT, label_colour(fen, MESSAGE_TAB_CHAT));
        surface_draw_string_centre(s, "Quest history", 255, y, LABEL_FONT, label_colour(fen, MESSAGE_TAB_QUEST));
        surface_draw_string_centre(s, "Private history", 355, y, LABEL_FONT,
                                   label_colour(fen, MESSAGE_TAB_PRIVATE));
        const int fifth = fen->wiki_mode ? COLOUR_SHOWN : 0xFFFFFF;
        if (o->version_media >= MEDIA_WIKI_FROM)
            surface_draw_string_centre(s, o->wiki_lookup ? "Wiki lookup" : "Report abuse", 457, y, LABEL_FONT,
                                       fifth);
        else if (o->wiki_lookup)
            surface_draw_string_centre(s, "Wiki lookup", 457, y, LABEL_FONT, fifth);
        return;
    }
    if (p) {
        p->control_width[static_cast<size_t>(fen->control_chat_input)] = w - 14;
        for (int list : {fen->control_chat_history, fen->control_quest_history, fen->control_private_history})
            p->control_width[static_cast<size_t>(list)] = w - 10;
    }
    // Each label gets a slot of about a quarter of the width. At 320 the slot is 78 and the first
    // centre 42, so the labels stand at 42, 121, 199 and 277, each within its click zone. The
    // picture is stretched one slot wider than the surface, so its last part falls off the right
    // edge.
    const int d = static_cast<int>(w * 0.245);
    const int e = static_cast<int>(d * 0.54);
    surface_draw_sprite_scale(s, 0, h - 15, w + d, 15, media + MEDIA_STRIP);
    const int y = h - 5;
    surface_draw_string_centre(s, "All", e, y, LABEL_FONT, label_colour(fen, MESSAGE_TAB_ALL));
    surface_draw_string_centre(s, "Chat", d + e + 1, y, LABEL_FONT, label_colour(fen, MESSAGE_TAB_CHAT));
    surface_draw_string_centre(s, "Quest", 2 * d + e + 1, y, LABEL_FONT, label_colour(fen, MESSAGE_TAB_QUEST));
    surface_draw_string_centre(s, "Private", 3 * d + e + 1, y, LABEL_FONT, label_colour(fen, MESSAGE_TAB_PRIVATE));
}

// Call once per tick. The counters stop at 0, which label_colour shows as the normal colour.
void fenclient_update_message_tab_flash(fenclient* fen)
{
    for (int32_t& f : fen->message_tab_flash) {
        if (f > 0)
            --f;
    }
}

//   [opcode 38] [command text, no terminator]
void fenclient_send_command(fenclient* fen, const char* text)
{
    // Without a connection the command is dropped silently. The text is what follows the two
    // colons, as handle_typed_line passes it.
    packet_stream* ps = fen->packet_stream;
    if (!ps)
        return;
    packet_stream_new_packet(ps, OP_CLI_ADMIN_COMMAND);
    packet_stream_put_bytes(ps, reinterpret_cast<const uint8_t*>(text), 0, static_cast<int>(std::strlen(text)));
    packet_stream_end_packet(ps);
}

//   [opcode 216] [packed chat bytes]
void fenclient_send_chat(fenclient* fen, const unsigned char* bytes, int length)
{
    packet_stream* ps = fen->packet_stream;
    if (!ps)
        return;
    packet_stream_new_packet(ps, OP_CLI_PUBLIC_CHAT);
    packet_stream_put_bytes(ps, bytes, 0, length);
    packet_stream_end_packet(ps);
}
