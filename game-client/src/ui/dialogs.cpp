// The confirm dialog, the option menu, the server message box, the welcome
// box and the wilderness warning. Every box is a black rectangle with a white
// outline, its texts centred on the surface's middle unless said otherwise.
// Texts from the server are drawn as they are or go in as "%s" arguments of
// bounded copies, never as a format.
#include "ui/additional_options.h"
#include "ui/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fenclient.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "platform.h"
#include "surface.h"
#include "utility.h"

namespace {

constexpr int WHITE = 0xFFFFFF;
constexpr int YELLOW = 0xFFFF00;
constexpr int RED = 0xFF0000;
constexpr int CYAN = 0x00FFFF;
constexpr int OPTION_LINE = 12;              // pixels between option menu entries
constexpr int MESSAGE_PAGE_HEIGHT = 196;     // text height a narrow page holds
// The wrap widths leave an equal margin inside the server message box: 280 in the 320 wide box and
// 360 in the 400 wide one both keep 20 pixels free at each side of the centred text.
constexpr int NARROW_MESSAGE_WRAP = 280;
constexpr int WIDE_MESSAGE_WRAP = 360;
constexpr int WELCOME_HOST_SIZE = 45;        // dotted address text

void draw_frame(surface* s, int x, int y, int w, int h)
{
    // The fill has to come before the outline, as both cover the same rectangle and a later fill
    // would paint over the white edge.
    surface_draw_box(s, x, y, w, h, 0);
    surface_draw_box_edge(s, x, y, w, h, WHITE);
}

void send_answer(fenclient* fen, int index)
{
    // Without a connection the answer is dropped silently. The option menu closes itself either
    // way, so the caller gets no result to check.
    if (!fen->packet_stream)
        return;
    packet_stream_new_packet(fen->packet_stream, OP_CLI_ANSWER_MULTI);
    // The index counts from 0 in the order of option_menu_entries, so choosing the top line sends
    // 0.
    packet_stream_put_byte(fen->packet_stream, index);
    packet_stream_end_packet(fen->packet_stream);
}

// Strictly between the lines 12j and 12j + 12, and across the text.
bool on_option(const fenclient* fen, int j, int width, bool from_zero)
{
    // from_zero decides whether the leftmost pixel column counts. The menu passes true when it
    // tests a click and false when it tests hovering, so at x 0 a click answers an entry that is
    // not shown in red.
    const bool across = (from_zero ? fen->mouse_x >= 0 : fen->mouse_x > 0) && fen->mouse_x < width;
    // Entry 1 takes y 13 to 23. At y 12 or 24 the mouse is on a dividing line and hits no entry,
    // so two neighbours can't both match.
    return across && fen->mouse_y > OPTION_LINE * j && fen->mouse_y < OPTION_LINE * j + OPTION_LINE;
}

// The close line "Click here to close window" at (cx, y), red when hovered.
void draw_close_line(surface* s, int cx, int y, bool hovered)
{
    surface_draw_string_centref(s, cx, y, 1, hovered ? RED : WHITE, "%s here to close window", "Click");
}

void close_server_message(fenclient* fen)
{
    // Page number, shown flag and second page belong together and are reset together. A page
    // number left at 1 would make the next message open on its second page.
    fen->server_message_page = 0;
    fen->server_message_shown = 0;
    fen->server_message_second_page[0] = '\0';   // a new message starts without a stale page 2
}

// On a narrow surface a message too long for the box is cut where its
// wrapped text passes the page height: the blank the line broke at ends
// page 1, page 2 starts with the next line's first character.
void split_server_message(fenclient* fen)
{
    // This runs on each frame of a narrow box. Once the text has been cut, page 1 is measured
    // again by itself, and the early return below then leaves the stored second page as it is.
    const int i = surface_text_overflow_index(fen->surface, fen->server_message, 1, NARROW_MESSAGE_WRAP,
                                              MESSAGE_PAGE_HEIGHT);
    const int length = static_cast<int>(strnlen(fen->server_message, sizeof fen->server_message - 1));
    // The index must be at least 1, because the character before it is overwritten, and must not
    // lie past the terminator. Otherwise the message stays whole.
    if (i < 1 || i > length)
        return;
    std::snprintf(fen->server_message_second_page, sizeof fen->server_message_second_page, "%s",
                  fen->server_message + i);
    // With "aaa bbb" broken at index 4, "bbb" is copied to page 2 and the blank at index 3 becomes
    // the terminator, leaving "aaa" on page 1.
    fen->server_message[i - 1] = '\0';
}

} // namespace

void fenclient_draw_confirm(fenclient* fen)
{
    surface* s = fen->surface;
    const int cx = s->width / 2;
    const int cy = s->height / 2;
    draw_frame(s, cx - 150, cy - 40, 300, 80);
    if (fen->confirm_line1)
        surface_draw_string_centre(s, fen->confirm_line1, cx, cy - 20, 4, WHITE);
    if (fen->confirm_line2)
        surface_draw_string_centre(s, fen->confirm_line2, cx, cy, 4, WHITE);
    // These rectangles are repeated in fenclient_handle_confirm_input. Both must change together,
    // or the yellow highlight no longer marks the place that reacts to a press.
    const bool band = fen->mouse_y >= cy + 5 && fen->mouse_y <= cy + 45;
    const bool on_cancel = band && fen->mouse_x >= cx - 60 && fen->mouse_x <= cx - 20;
    const bool on_ok = band && fen->mouse_x >= cx + 20 && fen->mouse_x <= cx + 60;
    surface_draw_string_centre(s, "Cancel", cx - 40, cy + 25, 1, on_cancel ? YELLOW : WHITE);
    surface_draw_string_centre(s, "OK", cx + 40, cy + 25, 1, on_ok ? YELLOW : WHITE);
}

void fenclient_handle_confirm_input(fenclient* fen)
{
    if (!fen->mouse_button_down || !fen->surface)
        return;
    // The press is taken before its position is looked at, so a press on an empty part of the
    // dialog is used up too and doesn't reach what lies beneath.
    fen->mouse_button_down = 0;
    const int cx = fen->surface->width / 2;
    const int cy = fen->surface->height / 2;
    const int x = fen->mouse_x;
    const int y = fen->mouse_y;
    // The limits are the frame's own, 150 pixels to each side of the middle and 40 above and below
    // it. On a 512 x 346 surface that is x 106 to 406 and y 133 to 213.
    if (x < cx - 150 || x > cx + 150 || y < cy - 40 || y > cy + 40) {
        fen->confirm_shown = 0;
        return;
    }
    const bool band = y >= cy + 5 && y <= cy + 45;
    if (band && x >= cx - 60 && x <= cx - 20) {
        fen->confirm_shown = 0;
        return;
    }
    // Inside the frame but beside both buttons, the dialog stays open and nothing is run.
    if (!band || x < cx + 20 || x > cx + 60)
        return;
    if (fen->confirm_kind == CONFIRM_RESET_DEFAULTS) {
        options_set_defaults(fen->options);
    } else if (fen->confirm_kind == CONFIRM_RESET_VANILLA) {
        options_set_vanilla(fen->options);
        // The options change even when there is no window to resize. The resize comes before the
        // refresh below, so the options window is refreshed after both changes.
        if (fen->window)
            fenclient_set_window_size(fen, FENCLIENT_WIDTH, FENCLIENT_HEIGHT);
    }
    if (fen->confirm_kind == CONFIRM_RESET_DEFAULTS || fen->confirm_kind == CONFIRM_RESET_VANILLA)
        fenclient_refresh_additional_options(fen);   // the window shows the preset
    // A kind other than the two presets runs no action here, and OK then just closes the dialog.
    fen->confirm_shown = 0;
}

void fenclient_draw_option_menu(fenclient* fen)
{
    // The count is held to the size of the menu, since it bounds the loops that index
    // option_menu_entries. A negative count gives an empty menu that a click still closes.
    const int count = std::clamp(fen->option_menu_count, 0, FENCLIENT_MAX_OPTION_MENU);
    if (fen->options && fen->options->option_numbers) {
        for (int k = 0; k < FENCLIENT_MAX_OPTION_MENU; ++k) {
            if (!fen->key_option_numbers[k])
                continue;
            send_answer(fen, k);
            fen->option_menu_shown = 0;
            // All key flags are cleared, not just the one that answered. A second number pressed
            // in the same frame would otherwise answer the next menu as soon as it opened.
            std::memset(fen->key_option_numbers, 0, sizeof fen->key_option_numbers);
            return;
        }
    }
    // A click ends the menu before it is drawn, so the entries are missing from this frame
    // already. A click beside the entries closes it without sending an answer.
    if (fen->last_mouse_click != 0) {
        for (int j = 0; j < count; ++j) {
            if (on_option(fen, j, surface_text_width(fen->option_menu_entries[j], 1), true)) {
                send_answer(fen, j);
                break;
            }
        }
        fen->last_mouse_click = 0;
        fen->option_menu_shown = 0;
        return;
    }
    for (int j = 0; j < count; ++j) {
        const char* entry = fen->option_menu_entries[j];
        const bool hovered = on_option(fen, j, surface_text_width(entry, 1), false);
        // The text's y is the lower edge of its 12 pixel row: entry 0 is drawn at 12 and tested
        // between 0 and 12, which keeps the red colour in step with on_option.
        surface_draw_string(fen->surface, entry, 6, OPTION_LINE * j + OPTION_LINE, 1, hovered ? RED : CYAN);
    }
}

void fenclient_draw_server_message_box(fenclient* fen)
{
    surface* s = fen->surface;
    const int cx = s->width / 2;
    const int cy = s->height / 2;
    const bool narrow = s->width < 400;
    const bool large = fen->server_message_large != 0;
    // The box sits slightly above the middle. On a 512 x 346 surface a large message has my 167,
    // top 17 and bottom 317, which puts the close line at 307.
    const int my = narrow && large ? cy - 8 : cy - 6;
    const int w = narrow ? 320 : 400;
    const int h = large ? (narrow ? 330 : 300) : 100;
    const int left = cx - w / 2;
    const int top = my - h / 2;
    const int right = left + w;
    const int bottom = top + h;
    const int m = bottom - 10;
    const int half = narrow ? 100 : 150;
    // The clickable band is the 12 pixels that end on the text line, shared by the close line and
    // the page links. With m at 307 it covers y 296 to 307.
    const bool on_line = fen->mouse_y > m - 12 && fen->mouse_y <= m;

    // Both buffers get a terminator in their last byte before they are measured, split or drawn,
    // so a text that fills its buffer can't be read past the end.
    fen->server_message[sizeof fen->server_message - 1] = '\0';
    fen->server_message_second_page[sizeof fen->server_message_second_page - 1] = '\0';
    if (narrow)
        split_server_message(fen);
    else
        fen->server_message_page = 0;
    draw_frame(s, left, top, w, h);
    // The page is picked before the links below are handled, so a click on Next or Previous shows
    // its effect in the next frame.
    const char* page = fen->server_message_page == 1 ? fen->server_message_second_page : fen->server_message;
    surface_draw_paragraph(s, page, cx, top + 20, 1, WHITE, narrow ? NARROW_MESSAGE_WRAP : WIDE_MESSAGE_WRAP);

    bool consumed = false;
    if (narrow && fen->server_message_page == 1) {
        const int tw = surface_text_width("Previous", 1);
        const bool hovered = on_line && fen->mouse_x >= left + 8 && fen->mouse_x <= left + 8 + tw;
        surface_draw_string(s, "Previous", left + 8, m, 1, hovered ? RED : WHITE);
        if (hovered && fen->last_mouse_click == 1) {
            fen->server_message_page = 0;
            consumed = true;
        }
    } else if (narrow && fen->server_message_second_page[0] != '\0') {
        const int tw = surface_text_width("Next", 1);
        const int x = right - 8 - tw;
        const bool hovered = on_line && fen->mouse_x >= x && fen->mouse_x <= x + tw;
        surface_draw_string(s, "Next", x, m, 1, hovered ? RED : WHITE);
        if (hovered && fen->last_mouse_click == 1) {
            fen->server_message_page = 1;
            consumed = true;
        }
    }
    const bool on_close = on_line && fen->mouse_x > cx - half && fen->mouse_x < cx + half;
    draw_close_line(s, cx, m, on_close);
    // A click that turned the page is spent and must not be judged as a closing click in the same
    // frame.
    if (fen->last_mouse_click == 1 && !consumed) {
        const bool across = fen->mouse_x >= left && fen->mouse_x <= right;
        const bool down = fen->mouse_y >= top && fen->mouse_y <= bottom;
        // Away from the close line, the click must miss the box both sideways and vertically. One
        // straight above the box or straight beside it leaves the message open.
        if (on_close || (!across && !down))
            close_server_message(fen);
    }
    // The click is cleared last, since the page links and the close test all read it. Left set, it
    // would act again in the next frame.
    fen->last_mouse_click = 0;
}

void fenclient_draw_welcome(fenclient* fen)
{
    surface* s = fen->surface;
    const int cx = s->width / 2;
    const int cy = s->height / 2;
    const int w = s->width >= 400 ? 400 : 320;
    const int left = cx - w / 2;
    // An address of 0 stands for no earlier login to report. The box then shrinks from 110 to 65
    // pixels and the close line moves up from top + 95 to top + 50.
    const bool known = fen->welcome_last_address != 0;
    const int h = known ? 110 : 65;
    const int top = known ? cy - 55 : cy - 32;
    draw_frame(s, left, top, w, h);
    surface_draw_string_centref(s, cx, top + 20, 4, YELLOW, "Welcome to Duskhaven %s", fen->login_username);
    int close_y = top + 50;
    if (known) {
        char when[32];
        // Zero and negative day counts both read as "earlier today", 1 as "yesterday", and 2 gives
        // "2 days ago".
        if (fen->welcome_days_ago <= 0)
            std::snprintf(when, sizeof when, "%s", "earlier today");
        else if (fen->welcome_days_ago == 1)
            std::snprintf(when, sizeof when, "%s", "yesterday");
        else
            std::snprintf(when, sizeof when, "%d days ago", fen->welcome_days_ago);
        surface_draw_string_centref(s, cx, top + 50, 1, WHITE, "You last logged in %s", when);
        // The address text is made once and kept in fen for later frames, so it must be freed and
        // set to null before another address can show. If the allocation fails, the line is left
        // out and tried again next frame.
        if (!fen->welcome_last_host) {
            fen->welcome_last_host = static_cast<char*>(std::malloc(WELCOME_HOST_SIZE));
            if (fen->welcome_last_host)
                format_ip_address(fen->welcome_last_address, fen->welcome_last_host, WELCOME_HOST_SIZE);
        }
        if (fen->welcome_last_host)
            surface_draw_string_centref(s, cx, top + 65, 1, WHITE, "from: %s", fen->welcome_last_host);
        close_y = top + 95;
    }
    const bool on_close = fen->mouse_y > close_y - 12 && fen->mouse_y <= close_y &&
                          fen->mouse_x > left + 50 && fen->mouse_x < left + w - 50;
    draw_close_line(s, cx, close_y, on_close);
    if (fen->last_mouse_click == 1) {
        if (on_close) {
            fen->welcome_shown = 0;
        } else if (fen->mouse_x < left + 30 || fen->mouse_x > left + w - 30) {
            // beside the box's middle: closes unless the click lies level with the box
            if (fen->mouse_y < top || fen->mouse_y > top + h)
                fen->welcome_shown = 0;
        }
    }
    fen->last_mouse_click = 0;
}

void fenclient_draw_wilderness_warning(fenclient* fen)
{
    surface* s = fen->surface;
    const int cx = s->width / 2;
    const int cy = s->height / 2;
    const int w = s->width >= 340 ? 340 : 320;
    const int left = cx - w / 2;
    const int top = cy - 96;
    draw_frame(s, left, top, w, 180);
    surface_draw_string_centre(s, "Warning! Proceed with caution", cx, cy - 76, 4, RED);
    surface_draw_string_centre(s, "If you go much further north you will enter the", cx, cy - 50, 1, WHITE);
    surface_draw_string_centre(s, "wilderness. This a very dangerous area where", cx, cy - 37, 1, WHITE);
    surface_draw_string_centre(s, "other players can attack you!", cx, cy - 24, 1, WHITE);
    surface_draw_string_centre(s, "The further north you go the more dangerous it", cx, cy - 2, 1, WHITE);
    surface_draw_string_centre(s, "becomes, but the more treasure you will find.", cx, cy + 11, 1, WHITE);
    surface_draw_string_centref(s, cx, cy + 33, 1, WHITE, "In the wilderness an indicator at the bottom-%s",
                                "right");
    surface_draw_string_centre(s, "of the screen will show the current level of danger", cx, cy + 46, 1, WHITE);
    // The band spans the 12 pixels above and including the close line's y, and 75 pixels to each
    // side of the middle, whatever the box's width.
    const bool on_close = fen->mouse_y > cy + 56 && fen->mouse_y <= cy + 68 && fen->mouse_x > cx - 75 &&
                          fen->mouse_x < cx + 75;
    draw_close_line(s, cx, cy + 68, on_close);
    if (fen->last_mouse_click != 0) {
        // The bottom limit cy + 84 is top + 180, the frame's height. Unlike the message box,
        // missing the box in one direction is enough here.
        const bool outside = fen->mouse_x < left || fen->mouse_x > left + w || fen->mouse_y < top ||
                             fen->mouse_y > cy + 84;
        if (on_close || outside)
            fen->wilderness_warning_state = 2;
    }
    fen->last_mouse_click = 0;
}
