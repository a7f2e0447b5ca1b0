// The combat style box.
#include "ui/combat_style.h"

#include "fenclient.h"
#include "opcodes.h"
#include "packet_stream.h"
#include "surface.h"

namespace {

// The first row starts at this corner and row k begins k row heights below BOX_Y; take_click and
// the drawing both work from these numbers, so the clickable areas follow the drawn rows.
constexpr int BOX_X = 7;
constexpr int BOX_Y = 15;
constexpr int ROWS = COMBAT_STYLE_COUNT + 1;   // the title, then the styles

const char* const LONG_NAMES[COMBAT_STYLE_COUNT] = {
    "Controlled (+1 of each)", "Aggressive (+3 strength)", "Accurate (+3 attack)", "Defensive (+3 defense)",
};
const char* const SHORT_NAMES[COMBAT_STYLE_COUNT] = {
    "Controlled (+1 each)", "Aggressive (+3 str.)", "Accurate (+3 att.)", "Defensive (+3 def.)",
};

// The defaults are the wide layout. layout_of replaces each field for the narrow one, so a new
// field needs its narrow value there too.
struct style_layout {
    int width = 175;
    int row = 20;
    const char* title = "Select combat style";
    int title_font = 3;
    int centre_x = 94;
    const char* const* names = LONG_NAMES;
    int names_font = 3;
    int first_y = 51;
};

style_layout layout_of(const fenclient* fen)
{
    style_layout l;
    if (fen->surface->width < COMBAT_STYLE_WIDE) {
        l.width = 106;
        l.row = 22;
        l.title = "Combat style";
        l.title_font = 1;
        l.centre_x = 60;
        l.names = SHORT_NAMES;
        l.names_font = 0;
        l.first_y = 52;
    }
    return l;
}

// Left or right button alike; the narrow box lies over the open inventory,
// which then has the click. A y on the border of two rows is the upper one.
void take_click(fenclient* fen, const style_layout& l)
{
    if (fen->last_mouse_click == 0)
        return;
    // The width 106 is what marks the narrow layout here; changing it in layout_of means changing
    // it here as well.
    if (l.width == 106 && fen->ui_tab == 1)
        return;
    if (fen->mouse_x <= BOX_X || fen->mouse_x >= BOX_X + l.width)
        return;
    for (int s = 0; s < COMBAT_STYLE_COUNT; ++s) {
        // The + 1 skips the title row: in the wide layout style 0 covers y 35 to 55 and style 1
        // covers 55 to 75. A click on the title matches no style and stays pending.
        const int top = BOX_Y + (s + 1) * l.row;
        if (fen->mouse_y < top || fen->mouse_y > top + l.row)
            continue;
        // Clearing the click marks it as used, so code that looks at last_mouse_click later does
        // not act on it again.
        fen->last_mouse_click = 0;
        fen->combat_style = s;
        // Without a stream the choice still changes locally, only nothing is sent.
        if (fen->packet_stream) {
            packet_stream_new_packet(fen->packet_stream, OP_CLI_COMBAT_STYLE);
            packet_stream_put_byte(fen->packet_stream, s);
            packet_stream_end_packet(fen->packet_stream);
        }
        return;
    }
}

} // namespace

void fenclient_draw_combat_style(fenclient* fen)
{
    surface* s = fen->surface;
    if (!s)
        return;
    const style_layout l = layout_of(fen);
    // Taking the click before drawing lets the new choice show in red in this same frame.
    take_click(fen, l);
    for (int k = 0; k < ROWS; ++k) {
        const int y = BOX_Y + k * l.row;
        // Row 0 is the title, so style n is row n + 1; with combat_style 2 the fourth row is red.
        surface_draw_box_alpha(s, BOX_X, y, l.width, l.row, k == fen->combat_style + 1 ? 0xFF0000 : 0xBEBEBE,
                               128);
        surface_draw_line_horizontal(s, BOX_X, y, l.width, 0);
        // This is also the next row's top edge, which that row's box covers and then redraws; only
        // for the last row does it remain as drawn here.
        surface_draw_line_horizontal(s, BOX_X, y + l.row, l.width, 0);
    }
    surface_draw_string_centre(s, l.title, l.centre_x, 31, l.title_font, 0xFFFFFF);
    for (int i = 0; i < COMBAT_STYLE_COUNT; ++i)
        surface_draw_string_centre(s, l.names[i], l.centre_x, l.first_y + i * l.row, l.names_font, 0);
}
