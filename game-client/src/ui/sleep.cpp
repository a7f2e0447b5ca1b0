#include "ui/sleep.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "fenclient.h"
#include "opcodes.h"
#include "packet_stream.h"
#include "surface.h"
#include "ui/chat.h"
#include "utility.h"

namespace {

constexpr const char* PLEASE_WAIT = "Please wait...";
constexpr const char* ANOTHER_PICTURE = "-null-";
constexpr double MARK_DENSITY = 8.4673053e-07;   // chance per pixel: 0.15 at 512 x 346

bool is_small(const surface* s)
{
    return s->width < FENCLIENT_WIDTH || s->height < FENCLIENT_HEIGHT;
}

// A "ZZZ" drawn with chance p; x_of maps a random number to the column.
template <typename X>
void maybe_mark(surface* s, double p, X x_of)
{
    if (utility_rand() / 32767.0 > p)
        return;
    const int colour = static_cast<int>(utility_rand() * 16777215.0 / 32767);
    const int y = static_cast<int>(s->height * static_cast<double>(utility_rand()) / 32767);
    const int x = x_of(utility_rand());
    surface_draw_string_centre(s, "ZZZ", x, y, 5, colour);
}

// The word (or the request for another picture) as opcode 45, with the one
// marker byte when it is owed; both input lines empty afterwards.
void send_word(fenclient* fen, const char* word)
{
    if (fen->packet_stream) {
        packet_stream_new_packet(fen->packet_stream, OP_CLI_SLEEP_WORD);
        packet_stream_put_string(fen->packet_stream, word);
        if (!fen->sleep_marker_sent) {
            packet_stream_put_byte(fen->packet_stream, 0);
            fen->sleep_marker_sent = 1;
        }
        packet_stream_end_packet(fen->packet_stream);
    }
    fen->sleep_message = PLEASE_WAIT;
}

void clear_input(fenclient* fen)
{
    std::memset(fen->input_text_current, 0, sizeof fen->input_text_current);
    std::memset(fen->input_text_final, 0, sizeof fen->input_text_final);
}

} // namespace

// Fades what is there (earlier frames fade slowly), maybe two marks, then
// the texts, the picture or its message, the outline and the strip's lines.
void fenclient_draw_sleep(fenclient* fen)
{
    surface* s = fen->surface;
    if (!s)
        return;
    surface_fade_to_black(s);
    const int cx = s->width / 2;
    const int cy = s->height / 2;
    double p = s->width * static_cast<double>(s->height) * MARK_DENSITY;
    if (p > 1)
        p = 1;
    const int band = cx - 176;
    maybe_mark(s, p, [&](int r) { return static_cast<int>(band * static_cast<double>(r) / 32767); });
    maybe_mark(s, p, [&](int r) { return static_cast<int>(s->width - band * static_cast<double>(r) / 32767); });

    const bool small = is_small(s);
    surface_draw_box(s, cx - 100, small ? cy - 18 : cy - 13, 200, small ? 36 : 40, 0);
    surface_draw_string_centre(s, "You are sleeping", cx, small ? cy - 92 : cy - 123, 7, 0xFFFF00);
    char line[64];
    std::snprintf(line, sizeof line, "Fatigue: %d%%", fen->sleep_fatigue * 100 / SLEEP_FATIGUE_MAX);
    surface_draw_string_centre(s, line, cx, small ? cy - 64 : cy - 83, 7, 0xFFFF00);
    surface_draw_string_centre(s, small ? "To wake up just use your keyboard" : "When you want to wake up just use your",
                               cx, small ? cy - 39 : cy - 33, 5, 0xFFFFFF);
    surface_draw_string_centre(s, small ? "to type the word in the box below" : "keyboard to type the word in the box below",
                               cx, small ? cy - 19 : cy - 13, 5, 0xFFFFFF);
    std::snprintf(line, sizeof line, "%s*", fen->input_text_current);
    surface_draw_string_centre(s, line, cx, small ? cy + 1 : cy + 7, 5, 0x00FFFF);

    const int w = small ? cy + 17 : cy + 56;
    if (fen->sleep_message)
        surface_draw_string_centre(s, fen->sleep_message, cx, w + 31, 5, 0xFF0000);
    else
        surface_draw_sprite(s, cx - 127, w + 1, fen->sprite_texture + 1);
    surface_draw_box_edge(s, cx - 128, w, 257, 42, 0xFFFFFF);
    surface_draw_string_centre(s, "If you can't read the word", cx, w + 61, 1, 0xFFFFFF);
    surface_draw_string_centref(s, cx, w + 76, 1, 0xFFFFFF, "@yel@%s here@whi@ to get a different one", "click");
    fenclient_draw_message_tabs(fen);
    surface_present(s);
}

// Every handled Enter line, the two commands included, empties both input
// lines, so a command cannot run again on a later tick.
void fenclient_handle_sleep_input(fenclient* fen)
{
    if (fen->input_text_final[0] != '\0') {
        char line[sizeof fen->input_text_final];
        std::memcpy(line, fen->input_text_final, sizeof line);
        line[sizeof line - 1] = '\0';
        clear_input(fen);
        if (strncasecmp(line, "::lostcon", 9) == 0) {
            if (fen->packet_stream)
                packet_stream_close(fen->packet_stream);
        } else if (strncasecmp(line, "::closecon", 10) == 0) {
            fenclient_logout(fen);
        } else {
            send_word(fen, line);
        }
    }
    const surface* s = fen->surface;
    if (s && fen->mouse_button_down == 1) {
        const int cx = s->width / 2;
        const int cy = s->height / 2;
        const int top = is_small(s) ? cy - 92 + 157 : cy - 123 + 225;
        const int bottom = is_small(s) ? cy - 92 + 192 : cy - 123 + 260;
        if (fen->mouse_x > cx - 200 && fen->mouse_x < cx + 200 && fen->mouse_y > top && fen->mouse_y < bottom) {
            send_word(fen, ANOTHER_PICTURE);
            clear_input(fen);
        }
    }
    fen->mouse_button_down = 0;
}
