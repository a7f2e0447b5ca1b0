// The Options tab. Lines are placed from their baselines down the tab; a
// line's band (baseline - 12 .. baseline + 4) is where a click hits it. The
// surface's height chooses the arrangement: from 331 pixels the tall one with
// its headings and the account text.
#include "ui/options_tab.h"

#include <cstdint>
#include <cstdio>

#include "fenclient.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "surface.h"
#include "ui/tabs.h"

namespace {

constexpr int TALL_FROM = 331;               // surface pixels high
constexpr int BOX_WIDTH = 196;
constexpr int LIGHT = 0xB5B5B5;
constexpr int DARK = 0xC9C9C9;
constexpr int YELLOW = 0xFFFF00;
constexpr int WHITE = 0xFFFFFF;
constexpr int SETTING_CAMERA = 0;
constexpr int SETTING_MOUSE = 2;
constexpr int SETTING_SOUND = 3;

// The lines a click can hit.
enum line_kind { LINE_CAMERA, LINE_MOUSE, LINE_SOUND, LINE_ADDITIONAL, LINE_CHAT, LINE_PRIVATE, LINE_TRADE,
                 LINE_DUEL, LINE_LOGOUT, LINE_KINDS };

struct tab_layout {
    int x = 0;                               // the tab's left edge
    bool tall = true;
    bool sound = false;                      // the sound line is shown
    bool duel = false;                       // the duel line is shown
    int box[4] = {};                         // heights
    int height = 0;                          // of the four boxes
    int baseline[LINE_KINDS] = {};           // 0: not drawn
};

tab_layout layout_of(const fenclient* fen)
{
    const options* o = fen->options;
    tab_layout l;
    l.x = fen->surface->width - 199;
    l.tall = fen->surface->height >= TALL_FROM;
    l.sound = o->members && !o->lowmem;
    l.duel = o->members != 0;
    const int extra = l.sound ? 15 : 0;
    if (l.tall) {
        l.box[0] = 65 + extra;
        l.box[1] = 65;
        l.box[2] = 95;
        l.box[3] = 40;
    } else {
        l.box[0] = 48 + extra;
        l.box[1] = 15;
        l.box[2] = 60;
        l.box[3] = 29;
    }
    l.height = l.box[0] + l.box[1] + l.box[2] + l.box[3];
    int y = l.tall ? 66 : 51;
    l.baseline[LINE_CAMERA] = y;
    l.baseline[LINE_MOUSE] = y += 15;
    if (l.sound)
        l.baseline[LINE_SOUND] = y += 15;
    const int a = y += 15;
    l.baseline[LINE_ADDITIONAL] = a;
    const int b = a + (l.tall ? 110 : 30);
    l.baseline[LINE_CHAT] = b;
    l.baseline[LINE_PRIVATE] = b + 15;
    l.baseline[LINE_TRADE] = b + 30;
    if (l.duel)
        l.baseline[LINE_DUEL] = b + 45;
    l.baseline[LINE_LOGOUT] = b + (l.tall ? 80 : 73);
    return l;
}

bool in_band(const fenclient* fen, const tab_layout& l, int baseline)
{
    return baseline != 0 && fen->mouse_y > baseline - 12 && fen->mouse_y < baseline + 4 && fen->mouse_x > l.x + 3 &&
           fen->mouse_x < l.x + 199;
}

void line(fenclient* fen, const tab_layout& l, int y, const char* text, int colour, int font = 1)
{
    surface_draw_string(fen->surface, text, l.x + 3, y, font, colour);
}

void send_game_setting(fenclient* fen, int index, int value)
{
    if (!fen->packet_stream)
        return;
    packet_stream_new_packet(fen->packet_stream, OP_CLI_GAME_SETTING);
    packet_stream_put_byte(fen->packet_stream, index);
    packet_stream_put_byte(fen->packet_stream, value);
    packet_stream_end_packet(fen->packet_stream);
}

void toggle_privacy(fenclient* fen, uint8_t* setting)
{
    *setting = *setting ? 0 : 1;
    fenclient_send_privacy_settings(fen, fen->settings_block_chat, fen->settings_block_private,
                                    fen->settings_block_trade, fen->settings_block_duel);
}

void draw(fenclient* fen, const tab_layout& l)
{
    surface* s = fen->surface;
    int y = 36;
    for (int i = 0; i < 4; ++i) {
        surface_draw_box_alpha(s, l.x, y, BOX_WIDTH, l.box[i], i % 2 == 0 ? LIGHT : DARK, 160);
        y += l.box[i];
    }
    char text[64];
    if (l.tall)
        line(fen, l, 51, "Game options - click to toggle", 0);
    std::snprintf(text, sizeof text, "Camera angle mode - %s", fen->settings_camera_auto ? "@gre@Auto" : "@red@Manual");
    line(fen, l, l.baseline[LINE_CAMERA], text, WHITE);
    std::snprintf(text, sizeof text, "Mouse buttons - %s", fen->settings_mouse_button_one ? "@red@One" : "@gre@Two");
    line(fen, l, l.baseline[LINE_MOUSE], text, WHITE);
    if (l.sound) {
        std::snprintf(text, sizeof text, "Sound effects - %s", fen->settings_sound_disabled ? "@red@off" : "@gre@on");
        line(fen, l, l.baseline[LINE_SOUND], text, WHITE);
    }
    const int a = l.baseline[LINE_ADDITIONAL];
    line(fen, l, a, "Additional options...", in_band(fen, l, a) ? YELLOW : WHITE);
    if (l.tall) {
        line(fen, l, a + 15, "To change your contact details,", WHITE, 0);
        line(fen, l, a + 30, "password, recovery questions, etc..", WHITE, 0);
        line(fen, l, a + 45, "Please select 'account management'", WHITE, 0);
        line(fen, l, a + 60, "from the duskhaven front webpage", WHITE, 0);
        line(fen, l, a + 80, "Privacy settings. Will be applied to", 0);
        line(fen, l, a + 95, "all people not on your friends list", 0);
    }
    const struct {
        int kind;
        const char* format;
        uint8_t value;
    } blocks[] = {{LINE_CHAT, "Block chat messages: %s", fen->settings_block_chat},
                  {LINE_PRIVATE, "Block private messages: %s", fen->settings_block_private},
                  {LINE_TRADE, "Block trade requests: %s", fen->settings_block_trade},
                  {LINE_DUEL, "Block duel requests: %s", fen->settings_block_duel}};
    for (const auto& b : blocks) {
        if (l.baseline[b.kind] == 0)
            continue;
        std::snprintf(text, sizeof text, b.format, b.value ? "@gre@<on>" : "@red@<off>");
        line(fen, l, l.baseline[b.kind], text, WHITE);
    }
    const int chat = l.baseline[LINE_CHAT];
    line(fen, l, chat + (l.tall ? 65 : 60), "Always logout when you finish", 0);
    const int logout = l.baseline[LINE_LOGOUT];
    line(fen, l, logout, "Click here to logout", in_band(fen, l, logout) ? YELLOW : WHITE);
}

} // namespace

void fenclient_send_privacy_settings(fenclient* fen, int chat, int private_messages, int trade, int duel)
{
    if (!fen->packet_stream)
        return;
    packet_stream* ps = fen->packet_stream;
    packet_stream_new_packet(ps, OP_CLI_PRIVACY_SETTINGS);
    packet_stream_put_byte(ps, chat);
    packet_stream_put_byte(ps, private_messages);
    packet_stream_put_byte(ps, trade);
    packet_stream_put_byte(ps, duel);
    packet_stream_end_packet(ps);
}

void fenclient_draw_options_tab(fenclient* fen, int handle_click)
{
    const tab_layout l = layout_of(fen);
    fen->ui_tab_min_x = l.x;
    fen->ui_tab_max_x = fen->surface->width;
    fen->ui_tab_min_y = 0;
    fen->ui_tab_max_y = l.height + 46;
    if (fen->options->version_media > 58)
        fenclient_draw_ui_tab_label(fen, 6, 197, fen->surface->width - 200, 26);
    draw(fen, l);
    if (!handle_click)
        return;
    if (fen->mouse_x < l.x || fen->mouse_x > l.x + 195 || fen->mouse_y < 36 || fen->mouse_y > 36 + l.height - 1)
        return;                              // outside: the click is someone else's
    if (fen->last_mouse_click == 1) {
        if (in_band(fen, l, l.baseline[LINE_CAMERA])) {
            fen->settings_camera_auto = fen->settings_camera_auto ? 0 : 1;
            send_game_setting(fen, SETTING_CAMERA, fen->settings_camera_auto);
        } else if (in_band(fen, l, l.baseline[LINE_MOUSE])) {
            fen->settings_mouse_button_one = fen->settings_mouse_button_one ? 0 : 1;
            send_game_setting(fen, SETTING_MOUSE, fen->settings_mouse_button_one);
        } else if (in_band(fen, l, l.baseline[LINE_SOUND])) {
            fen->settings_sound_disabled = fen->settings_sound_disabled ? 0 : 1;
            send_game_setting(fen, SETTING_SOUND, fen->settings_sound_disabled);
        } else if (in_band(fen, l, l.baseline[LINE_ADDITIONAL])) {
            fen->show_additional_options = 1;
        } else if (in_band(fen, l, l.baseline[LINE_CHAT])) {
            toggle_privacy(fen, &fen->settings_block_chat);
        } else if (in_band(fen, l, l.baseline[LINE_PRIVATE])) {
            toggle_privacy(fen, &fen->settings_block_private);
        } else if (in_band(fen, l, l.baseline[LINE_TRADE])) {
            toggle_privacy(fen, &fen->settings_block_trade);
        } else if (in_band(fen, l, l.baseline[LINE_DUEL])) {
            toggle_privacy(fen, &fen->settings_block_duel);
        } else if (in_band(fen, l, l.baseline[LINE_LOGOUT])) {
            fenclient_request_logout(fen);
        }
    }
    fen->last_mouse_click = 0;
}
