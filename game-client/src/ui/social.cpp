// The Friends tab, its input boxes and the friend list's order.
#include "ui/social.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "chat_codec.h"
#include "fenclient.h"
#include "game_character.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "panel.h"
#include "surface.h"
#include "ui/tabs.h"
#include "utility.h"

namespace {

constexpr int LIST_BOTTOM = 202;
constexpr int PANEL_DEPTH = 181;       // dy of the tab's last row below the bar's top
constexpr int REMOVE_COLUMN = 126;     // pen x of "Remove" from the tab's left edge
constexpr int NAME_SIZE = 24;
constexpr int WHITE = 0xFFFFFF;
constexpr int YELLOW = 0xFFFF00;

const char* const PAGES[] = {"Friends", "Ignore"};

void send_name(fenclient* fen, int opcode, int64_t name)
{
    if (!fen->packet_stream)
        return;
    packet_stream_new_packet(fen->packet_stream, opcode);
    packet_stream_put_long(fen->packet_stream, name);
    packet_stream_end_packet(fen->packet_stream);
}

int find_name(const int64_t* list, int count, int64_t name)
{
    for (int i = 0; i < count; ++i)
        if (list[i] == name)
            return i;
    return -1;
}

const char* friend_colour(int32_t code)
{
    return code == FRIEND_ONLINE_HERE ? "@gre@" : code == FRIEND_OFFLINE ? "@red@" : "@yel@";
}

void set_input(fenclient* fen, int box)
{
    fen->social_input = box;
    fen->social_input_open = box != SOCIAL_INPUT_NONE;
}

void clear_short_text(fenclient* fen)
{
    fen->input_text_current[0] = '\0';
    fen->input_text_final[0] = '\0';
}

void clear_long_text(fenclient* fen)
{
    fen->input_pm_current[0] = '\0';
    fen->input_pm_final[0] = '\0';
}

void fill_list(fenclient* fen, int x0)
{
    panel* p = fen->panel_social;
    const int list = fen->control_social_list;
    panel_clear_list(p, list);
    char name[NAME_SIZE];
    char text[PANEL_TEXT_SIZE];
    if (fen->social_tab == 0) {
        for (int i = 0; i < fen->friend_list_count && i < FENCLIENT_MAX_FRIENDS; ++i) {
            decode_username(fen->friend_list[i], name, sizeof name);
            std::snprintf(text, sizeof text, "%s%s~%d~@whi@Remove", friend_colour(fen->friend_list_online[i]),
                          name, x0 + REMOVE_COLUMN);
            panel_set_list_entry(p, list, i, text);
        }
    } else {
        for (int i = 0; i < fen->ignore_list_count && i < FENCLIENT_MAX_IGNORES; ++i) {
            decode_username(fen->ignore_list[i], name, sizeof name);
            std::snprintf(text, sizeof text, "@yel@%s~%04d~@whi@Remove", name, x0 + REMOVE_COLUMN);
            panel_set_list_entry(p, list, i, text);
        }
    }
}

// The entry under the mouse when the list was drawn, -1 none.
int hovered_entry(const fenclient* fen)
{
    const int h = panel_get_list_hover(fen->panel_social, fen->control_social_list);
    const int count = fen->social_tab == 0 ? fen->friend_list_count : fen->ignore_list_count;
    return h >= 0 && h < count ? h : -1;
}

void draw_status_line(fenclient* fen, int x0, int hovered)
{
    surface* s = fen->surface;
    const int cx = x0 + 98;
    const int mx = fen->mouse_x;
    char name[NAME_SIZE];
    if (fen->social_tab == 0) {
        if (hovered >= 0 && mx < x0 + 176) {
            decode_username(fen->friend_list[hovered], name, sizeof name);
            if (mx > x0 + 116)
                surface_draw_string_centref(s, cx, 71, 1, WHITE, "%s to remove %s", "Click", name);
            else if (fen->friend_list_online[hovered] != FRIEND_OFFLINE)
                surface_draw_string_centref(s, cx, 71, 1, WHITE, "%s to message %s", "Click", name);
            else
                surface_draw_string_centref(s, cx, 71, 1, WHITE, "%s is offline", name);
        } else {
            surface_draw_string_centref(s, cx, 71, 1, WHITE, "%s a name to send a message", "Click");
        }
    } else if (hovered >= 0 && mx > x0 + 116 && mx < x0 + 176) {
        decode_username(fen->ignore_list[hovered], name, sizeof name);
        surface_draw_string_centref(s, cx, 71, 1, WHITE, "%s to remove %s", "Click", name);
    } else {
        surface_draw_string_centre(s, "Blocking messages from:", cx, 71, 1, WHITE);
    }
}

void handle_tab_mouse(fenclient* fen, int x0, int hovered)
{
    const int dx = fen->mouse_x - x0;
    const int dy = fen->mouse_y - UI_TAB_STRIP_Y;
    if (!fen->options->scroll_drag_outside && (dx < 0 || dx > UI_TAB_PANEL_WIDTH - 1))
        return;
    if (dy < 0 || dy > PANEL_DEPTH)
        return;
    panel_handle_mouse(fen->panel_social, fen->mouse_x, fen->mouse_y, fen->mouse_button_down,
                       fen->mouse_button_held, fen->mouse_scroll);
    if (fen->last_mouse_click != 1)
        return;
    if (dy <= UI_TAB_STRIP_HEIGHT) {
        const int page = dx <= 97 ? 0 : dx >= 99 ? 1 : fen->social_tab;
        if (page != fen->social_tab) {
            fen->social_tab = page;
            panel_reset_list_scroll(fen->panel_social, fen->control_social_list);
        }
    }
    if (hovered >= 0 && fen->social_tab == 0 && dx <= 175) {
        if (dx >= 117) {
            fenclient_remove_friend(fen, fen->friend_list[hovered]);
        } else if (fen->friend_list_online[hovered] != FRIEND_OFFLINE) {
            fen->private_message_target = fen->friend_list[hovered];
            set_input(fen, SOCIAL_INPUT_MESSAGE);
            clear_long_text(fen);
        }
    } else if (hovered >= 0 && fen->social_tab == 1 && dx >= 117 && dx <= 175) {
        fenclient_remove_ignore(fen, fen->ignore_list[hovered]);
    }
    if (dy > LIST_BOTTOM - UI_TAB_STRIP_Y) {
        clear_short_text(fen);
        set_input(fen, fen->social_tab == 0 ? SOCIAL_INPUT_ADD_FRIEND : SOCIAL_INPUT_ADD_IGNORE);
    }
    fen->last_mouse_click = 0;
}

// A typed name for a list: nothing for the player's own name or a name of
// no letters or digits, else the list's message and its local entry.
void add_typed_name(fenclient* fen, int box)
{
    const int64_t name = encode_username(fen->input_text_final);
    const int64_t own = fen->local_player ? fen->local_player->name_base37 : 0;
    if (name == 0 || name == own)
        return;
    if (box == SOCIAL_INPUT_ADD_FRIEND)
        fenclient_add_friend(fen, fen->input_text_final);
    else
        fenclient_add_ignore(fen, fen->input_text_final);
}

void send_typed_message(fenclient* fen)
{
    uint8_t packed[CHAT_ENCODED_SIZE];
    const int length = chat_message_encode(fen->input_pm_final, packed);
    fenclient_send_private_message(fen, fen->private_message_target, packed, length);
    char said[CHAT_DECODED_SIZE];
    chat_message_decode(packed, 0, static_cast<size_t>(length), said);
    char name[NAME_SIZE];
    decode_username(fen->private_message_target, name, sizeof name);
    char line[NAME_SIZE + CHAT_DECODED_SIZE + 24];
    std::snprintf(line, sizeof line, "@pri@You tell %s: %s", name, said);
    fenclient_show_server_message(fen, line);
}

} // namespace

// Passes over adjacent pairs until none swaps: a pair swaps when the second
// is online here and the first is not, or the first is offline and the
// second is not. Online here first, elsewhere next, offline last; equal
// codes keep their order.
void fenclient_sort_friends(fenclient* fen)
{
    const int count = fen->friend_list_count < FENCLIENT_MAX_FRIENDS ? fen->friend_list_count
                                                                     : FENCLIENT_MAX_FRIENDS;
    bool swapped = count > 1;
    while (swapped) {
        swapped = false;
        for (int i = 1; i < count; ++i) {
            const int32_t a = fen->friend_list_online[i - 1];
            const int32_t b = fen->friend_list_online[i];
            if ((a != FRIEND_ONLINE_HERE && b == FRIEND_ONLINE_HERE) || (a == FRIEND_OFFLINE && b != FRIEND_OFFLINE)) {
                std::swap(fen->friend_list[i - 1], fen->friend_list[i]);
                std::swap(fen->friend_list_online[i - 1], fen->friend_list_online[i]);
                swapped = true;
            }
        }
    }
}

void fenclient_remove_friend(fenclient* fen, int64_t name)
{
    send_name(fen, OP_CLI_REMOVE_FRIEND, name);
    const int i = find_name(fen->friend_list, fen->friend_list_count, name);
    if (i >= 0) {
        for (int k = i + 1; k < fen->friend_list_count; ++k) {
            fen->friend_list[k - 1] = fen->friend_list[k];
            fen->friend_list_online[k - 1] = fen->friend_list_online[k];
        }
        fen->friend_list_count--;
    }
    char decoded[NAME_SIZE];
    decode_username(name, decoded, sizeof decoded);
    char line[NAME_SIZE + 48];
    std::snprintf(line, sizeof line, "@pri@%s has been removed from your friends list", decoded);
    fenclient_show_server_message(fen, line);
}

void fenclient_add_friend(fenclient* fen, const char* text)
{
    const int64_t name = encode_username(text);
    send_name(fen, OP_CLI_ADD_FRIEND, name);
    if (find_name(fen->friend_list, fen->friend_list_count, name) < 0 &&
        fen->friend_list_count < SOCIAL_LOCAL_LIMIT) {
        fen->friend_list[fen->friend_list_count] = name;
        fen->friend_list_online[fen->friend_list_count] = FRIEND_OFFLINE;
        fen->friend_list_count++;
    }
}

void fenclient_add_ignore(fenclient* fen, const char* text)
{
    const int64_t name = encode_username(text);
    send_name(fen, OP_CLI_ADD_IGNORE, name);
    if (find_name(fen->ignore_list, fen->ignore_list_count, name) < 0 &&
        fen->ignore_list_count < SOCIAL_LOCAL_LIMIT && fen->ignore_list_count < FENCLIENT_MAX_IGNORES) {
        fen->ignore_list[fen->ignore_list_count] = name;
        fen->ignore_list_count++;
    }
}

void fenclient_remove_ignore(fenclient* fen, int64_t name)
{
    send_name(fen, OP_CLI_REMOVE_IGNORE, name);
    const int i = find_name(fen->ignore_list, fen->ignore_list_count, name);
    if (i < 0)
        return;
    for (int k = i + 1; k < fen->ignore_list_count; ++k)
        fen->ignore_list[k - 1] = fen->ignore_list[k];
    fen->ignore_list_count--;
}

void fenclient_send_private_message(fenclient* fen, int64_t name, const uint8_t* bytes, int length)
{
    if (!fen->packet_stream)
        return;
    packet_stream_new_packet(fen->packet_stream, OP_CLI_PRIVATE_MESSAGE);
    packet_stream_put_long(fen->packet_stream, name);
    packet_stream_put_bytes(fen->packet_stream, bytes, 0, length);
    packet_stream_end_packet(fen->packet_stream);
}

void fenclient_draw_social_tab(fenclient* fen, int handle_input)
{
    surface* s = fen->surface;
    if (!s || !fen->panel_social)
        return;
    const int x0 = s->width - 199;
    if (fen->options->version_media >= 59)
        fenclient_draw_ui_tab_label(fen, 5, 197, s->width - 200, 26);
    fen->ui_tab_min_x = x0;
    fen->ui_tab_max_x = s->width;
    fen->ui_tab_min_y = 0;
    fen->ui_tab_max_y = UI_TAB_PANEL_BOTTOM;

    surface_draw_box_alpha(s, x0, UI_TAB_BOX_Y, UI_TAB_PANEL_WIDTH, UI_TAB_BOX_HEIGHT, 0xDCDCDC, 128);
    surface_draw_line_horizontal(s, x0, LIST_BOTTOM, UI_TAB_PANEL_WIDTH, 0);
    surface_draw_tabs(s, x0, UI_TAB_STRIP_Y, UI_TAB_PANEL_WIDTH, UI_TAB_STRIP_HEIGHT, PAGES, 2, fen->social_tab);
    fill_list(fen, x0);
    panel_draw(fen->panel_social);

    const int hovered = hovered_entry(fen);
    draw_status_line(fen, x0, hovered);
    const bool on_add = fen->mouse_x > x0 && fen->mouse_x < x0 + UI_TAB_PANEL_WIDTH && fen->mouse_y > LIST_BOTTOM &&
                        fen->mouse_y < 218;
    surface_draw_string_centref(s, x0 + 98, 215, 1, on_add ? YELLOW : WHITE,
                                fen->social_tab == 0 ? "%s here to add a friend" : "%s here to add a name",
                                "Click");
    if (handle_input)
        handle_tab_mouse(fen, x0, hovered);
}

void fenclient_draw_social_input(fenclient* fen)
{
    surface* s = fen->surface;
    if (!s)
        return;
    const int box = fen->social_input;
    fen->social_input_open = 1;   // the keys go to the box, however it was opened
    const int cx = s->width / 2;
    const int cy = s->height / 2;
    const int width = box == SOCIAL_INPUT_MESSAGE ? 500 : 300;
    const int left = cx - width / 2;
    const int mx = fen->mouse_x;
    const int my = fen->mouse_y;
    const bool on_cancel = mx > cx - 20 && mx < cx + 20 && my > cy + 20 && my < cy + 60;
    if (fen->last_mouse_click != 0) {
        const bool outside = mx < left || mx > left + width || my < cy - 28 || my > cy + 42;
        fen->last_mouse_click = 0;
        if (outside || on_cancel) {
            set_input(fen, SOCIAL_INPUT_NONE);
            return;
        }
    }

    surface_draw_box(s, left, cy - 28, width, 70, 0);
    surface_draw_box_edge(s, left, cy - 28, width, 70, WHITE);
    if (box == SOCIAL_INPUT_ADD_FRIEND || box == SOCIAL_INPUT_ADD_IGNORE) {
        surface_draw_string_centre(s,
                                   box == SOCIAL_INPUT_ADD_FRIEND ? "Enter name to add to friends list"
                                                                  : "Enter name to add to ignore list",
                                   cx, cy - 8, 4, WHITE);
        surface_draw_string_centref(s, cx, cy + 12, 4, WHITE, "%s*", fen->input_text_current);
        if (fen->input_text_final[0] != '\0') {
            add_typed_name(fen, box);
            clear_short_text(fen);
            set_input(fen, SOCIAL_INPUT_NONE);
        }
    } else if (box == SOCIAL_INPUT_MESSAGE) {
        char name[NAME_SIZE];
        decode_username(fen->private_message_target, name, sizeof name);
        surface_draw_string_centref(s, cx, cy - 8, 4, WHITE, "Enter message to send to %s", name);
        surface_draw_string_centref(s, cx, cy + 12, 4, WHITE, "%s*", fen->input_pm_current);
        if (fen->input_pm_final[0] != '\0') {
            send_typed_message(fen);
            clear_long_text(fen);
            set_input(fen, SOCIAL_INPUT_NONE);
        }
    } else {
        set_input(fen, SOCIAL_INPUT_NONE);
        return;
    }
    surface_draw_string_centre(s, "Cancel", cx, cy + 35, 1, on_cancel ? YELLOW : WHITE);
}
