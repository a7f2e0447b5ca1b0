// The character design screen. The head and body rows step through the
// animation table for parts of the chosen body type; the colour rows wrap
// round their colour tables. Accept queues the eight design bytes.
#include "ui/design.h"

#include <cstdio>
#include <cstring>

#include "fenclient.h"
#include "game_data.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "panel.h"
#include "surface.h"

namespace {

// These two values are compared with the low two bits of an animation's kind, so they must match
// the table's encoding.
constexpr int PART_HEAD = 1;
constexpr int PART_BODY = 2;
constexpr int LEGS_ANIMATION = 2;        // every character wears the same legs
constexpr int VIEW_WIDTH = 64;
constexpr int VIEW_HEIGHT = 102;
constexpr int SIDE_FRAME = 6;            // sprites after an animation's first
constexpr int BACK_FRAME = 12;
constexpr int UTIL_ARROW_RIGHT = 6;
constexpr int UTIL_ARROW_LEFT = 7;

// One dimension below the full size is enough for the small layout. The surface is read without a
// null test, so callers need to have one.
bool is_small(const fenclient* fen)
{
    const surface* s = fen->surface;
    return s->width < FENCLIENT_WIDTH || s->height < FENCLIENT_HEIGHT;
}

// The first sprite of an animation, -1 when the table has no such entry.
int animation_slot(int index)
{
    if (index < 0 || index >= game_data.animation_count)
        return -1;
    return game_data.animations[static_cast<size_t>(index)].first_slot;
}

// Draws one view: legs, body, head, each scaled into the 64 x 102 box.
void draw_view(fenclient* fen, int x, int y, int frame)
{
    surface* s = fen->surface;
    // The modulo wraps an index at or past the table's end back into it, here and for the clothes
    // and hair colours below.
    const int skin = colour_skin[fen->appearance_skin_colour % COLOUR_SKIN_COUNT];
    const int legs = animation_slot(LEGS_ANIMATION);
    const int body = animation_slot(fen->appearance_body);
    const int head = animation_slot(fen->appearance_head);
    // A slot of -1 means there is no such animation, and that layer is left out while the others
    // are still drawn. The legs take a single colour, whereas body and head take the skin colour
    // as a second one.
    if (legs >= 0)
        surface_draw_sprite_scale_mask(s, x, y, VIEW_WIDTH, VIEW_HEIGHT, legs + frame,
                                       colour_clothes[fen->appearance_bottom_colour % COLOUR_CLOTHES_COUNT]);
    if (body >= 0)
        surface_draw_sprite_transform_mask(s, x, y, VIEW_WIDTH, VIEW_HEIGHT, body + frame,
                                           colour_clothes[fen->appearance_top_colour % COLOUR_CLOTHES_COUNT],
                                           skin, 0, 0);
    if (head >= 0)
        surface_draw_sprite_transform_mask(s, x, y, VIEW_WIDTH, VIEW_HEIGHT, head + frame,
                                           colour_hair[fen->appearance_hair_colour % COLOUR_HAIR_COUNT], skin,
                                           0, 0);
}

// Adding count before the modulo keeps a step down from 0 out of the negatives: value 0, step -1,
// count 10 gives 9. This holds for a value already within 0 to count - 1 and steps of 1 or -1.
int wrap(int value, int step, int count)
{
    return (value + step + count) % count;
}

} // namespace

// The low two bits of kind name the part, and bit 4 or bit 8 says that it suits type 1 or type 2.
// Kind 5 (1 + 4) is a head for type 1, kind 10 (2 + 8) a body for type 2, and kind 13 a head for
// both. An index outside the table or another type gives false, so callers may pass unchecked
// values.
bool fenclient_design_is_part(int index, int part, int type)
{
    if (index < 0 || index >= game_data.animation_count || (type != 1 && type != 2))
        return false;
    const int kind = game_data.animations[static_cast<size_t>(index)].kind;
    return (kind & 3) == part && (kind & (4 * type)) != 0;
}

// Walks the table as a ring and tests each entry with fenclient_design_is_part. The result may be
// the unchanged index even if that does not suit the type, so a caller that depends on a match has
// to test it again, as the gender switch does.
int fenclient_design_step(int index, int part, int type, int step, bool move)
{
    const int count = game_data.animation_count;
    // An empty table would otherwise make the modulo below divide by zero.
    if (count <= 0)
        return index;
    int i = index;
    if (!move && fenclient_design_is_part(i, part, type))
        return i;
    // With a step of 1 or -1, count tries visit each entry once, and for a start inside the table
    // the last try is the start itself. A part that is the only one of its kind is therefore found
    // again.
    for (int tries = 0; tries < count; ++tries) {
        // The remainder of a negative number is not positive in C++, hence the second modulo:
        // index 0, step -1, count 5 gives -1, then 4. An index beyond the table is brought inside
        // the same way: 7 with step 1 gives 3.
        i = ((i + step) % count + count) % count;
        if (fenclient_design_is_part(i, part, type))
            return i;
    }
    return index;                            // nothing of that kind: keep the old one
}

// Adds to the panel already stored in panel_appearance, so that has to be set first. The returned
// numbers are the button controls, which the input handler later asks for clicks.
design_arrows fenclient_add_appearance_arrows(fenclient* fen, const char* label, int x, int y)
{
    panel* p = fen->panel_appearance;
    const bool small = is_small(fen);
    panel_add_round_box(p, x, y, 53, small ? 30 : 41);
    const char* split = std::strchr(label, '\n');
    if (split) {
        char first[32];
        // The precision stops the copy at the line break, since the label has no terminator there:
        // "Head\nType" gives 4 characters, "Head". A first line over 31 characters would be cut to
        // fit the buffer.
        std::snprintf(first, sizeof first, "%.*s", static_cast<int>(split - label), label);
        const int half = small ? 5 : 8;
        panel_add_text_centre(p, x, y - half, first, 1, 1);
        panel_add_text_centre(p, x, y + half, split + 1, 1, 1);
    } else {
        panel_add_text_centre(p, x, y, label, 1, 1);
    }
    design_arrows a;
    // The button takes the click and the sprite at the same centre shows the arrow; only the
    // button's number is kept.
    a.left = panel_add_button(p, x - 40, y, 20, 20);
    panel_add_sprite(p, x - 40, y, fen->sprite_util + UTIL_ARROW_LEFT);
    a.right = panel_add_button(p, x + 40, y, 20, 20);
    panel_add_sprite(p, x + 40, y, fen->sprite_util + UTIL_ARROW_RIGHT);
    return a;
}

// Lays out the whole screen and keeps the control numbers in fen for
// fenclient_handle_appearance_input. The positions are fixed when the panel is built, so a change
// between small and large surface needs a destroy and a new create.
void fenclient_create_appearance_panel(fenclient* fen)
{
    auto* p = new panel;
    panel_new(p, fen->surface, DESIGN_PANEL_CONTROLS);
    // Stored before any row is added, because fenclient_add_appearance_arrows fetches the panel
    // from fen.
    fen->panel_appearance = p;
    const bool small = is_small(fen);
    if (!small) {
        panel_add_text_centre(p, 256, 10, "Please design Your Character", 4, 1);
        // The three headings are 55 apart, like the views in fenclient_draw_appearance_panel, and
        // stand over their middles when half the surface width is 256. The small layout goes
        // without them.
        panel_add_text_centre(p, 201, 134, "Front", 3, 1);
        panel_add_text_centre(p, 256, 134, "Side", 3, 1);
        panel_add_text_centre(p, 311, 134, "Back", 3, 1);
    }
    // Two columns and three rows share one set of numbers. The columns lie 54 to either side of
    // the middle, 256 or 160, which is also the centre of Accept. In the large layout the rows are
    // at y 169, 219 and 269, so boxes 41 high leave a gap of 9; in the small one 30 high boxes
    // every 33 leave 3.
    const int lx = small ? 106 : 202;
    const int rx = small ? 214 : 310;
    const int y0 = small ? 112 : 169;
    const int dy = small ? 33 : 50;
    design_arrows a = fenclient_add_appearance_arrows(fen, "Head\nType", lx, y0);
    fen->control_appearance_head_left = a.left;
    fen->control_appearance_head_right = a.right;
    a = fenclient_add_appearance_arrows(fen, "Hair\nColor", rx, y0);
    fen->control_appearance_hair_left = a.left;
    fen->control_appearance_hair_right = a.right;
    a = fenclient_add_appearance_arrows(fen, "Gender", lx, y0 + dy);
    fen->control_appearance_gender_left = a.left;
    fen->control_appearance_gender_right = a.right;
    a = fenclient_add_appearance_arrows(fen, "Top\nColor", rx, y0 + dy);
    fen->control_appearance_top_left = a.left;
    fen->control_appearance_top_right = a.right;
    a = fenclient_add_appearance_arrows(fen, "Skin\nColor", lx, y0 + 2 * dy);
    fen->control_appearance_skin_left = a.left;
    fen->control_appearance_skin_right = a.right;
    a = fenclient_add_appearance_arrows(fen, "Bottom\nColor", rx, y0 + 2 * dy);
    fen->control_appearance_bottom_left = a.left;
    fen->control_appearance_bottom_right = a.right;
    const int ax = small ? 160 : 256;
    const int ay = small ? 212 : 316;
    panel_add_decoration_box(p, ax, ay, 200, 30);
    panel_add_text_centre(p, ax, ay, "Accept", 4, 0);
    // Same centre and size as the decoration box, so the whole box can be clicked.
    fen->control_appearance_accept = panel_add_button(p, ax, ay, 200, 30);
}

// Setting the pointer to null makes a second call harmless and lets the input and drawing
// functions skip the panel. The control numbers in fen keep their old values until the next
// create.
void fenclient_destroy_appearance_panel(fenclient* fen)
{
    if (!fen->panel_appearance)
        return;
    panel_destroy(fen->panel_appearance);
    delete fen->panel_appearance;
    fen->panel_appearance = nullptr;
}

// The buttons are tested in a fixed order and each click acts; the gender
// switch keeps head and body when they suit the new type.
void fenclient_handle_appearance_input(fenclient* fen)
{
    panel* p = fen->panel_appearance;
    if (!p)
        return;
    // The panel gets this step's mouse state before its buttons are asked for clicks below.
    panel_handle_mouse(p, fen->mouse_x, fen->mouse_y, fen->mouse_button_down, fen->mouse_button_held,
                       fen->mouse_scroll);
    // With move set, the step leaves the current head even though it already suits the type;
    // otherwise the arrow would do nothing.
    if (panel_is_clicked(p, fen->control_appearance_head_left))
        fen->appearance_head =
            fenclient_design_step(fen->appearance_head, PART_HEAD, fen->appearance_type, -1, true);
    if (panel_is_clicked(p, fen->control_appearance_head_right))
        fen->appearance_head =
            fenclient_design_step(fen->appearance_head, PART_HEAD, fen->appearance_type, 1, true);
    if (panel_is_clicked(p, fen->control_appearance_hair_left))
        fen->appearance_hair_colour = wrap(fen->appearance_hair_colour, -1, COLOUR_HAIR_COUNT);
    if (panel_is_clicked(p, fen->control_appearance_hair_right))
        fen->appearance_hair_colour = wrap(fen->appearance_hair_colour, 1, COLOUR_HAIR_COUNT);
    // Both buttons are asked before the test, since a plain || would leave the right one unasked
    // after a left click.
    const bool gender_left = panel_is_clicked(p, fen->control_appearance_gender_left) != 0;
    const bool gender_right = panel_is_clicked(p, fen->control_appearance_gender_right) != 0;
    if (gender_left || gender_right) {
        // Swaps 1 and 2, so both arrows do the same. A type of 0 would give 3, which
        // fenclient_design_is_part rejects, and nothing changes.
        const int type = 3 - fen->appearance_type;
        // a table without parts of the other type keeps the character as it is
        const int head = fenclient_design_step(fen->appearance_head, PART_HEAD, type, 1, false);
        const int body = fenclient_design_step(fen->appearance_body, PART_BODY, type, 1, false);
        // The step returns the old index when it finds no match, so both results are tested again.
        // Type, head and body are written only together, which keeps a body of one type from being
        // paired with a head of the other.
        if (fenclient_design_is_part(head, PART_HEAD, type) && fenclient_design_is_part(body, PART_BODY, type)) {
            fen->appearance_type = type;
            fen->appearance_head = head;
            fen->appearance_body = body;
        }
    }
    if (panel_is_clicked(p, fen->control_appearance_top_left))
        fen->appearance_top_colour = wrap(fen->appearance_top_colour, -1, COLOUR_CLOTHES_COUNT);
    if (panel_is_clicked(p, fen->control_appearance_top_right))
        fen->appearance_top_colour = wrap(fen->appearance_top_colour, 1, COLOUR_CLOTHES_COUNT);
    if (panel_is_clicked(p, fen->control_appearance_skin_left))
        fen->appearance_skin_colour = wrap(fen->appearance_skin_colour, -1, COLOUR_SKIN_COUNT);
    if (panel_is_clicked(p, fen->control_appearance_skin_right))
        fen->appearance_skin_colour = wrap(fen->appearance_skin_colour, 1, COLOUR_SKIN_COUNT);
    if (panel_is_clicked(p, fen->control_appearance_bottom_left))
        fen->appearance_bottom_colour = wrap(fen->appearance_bottom_colour, -1, COLOUR_CLOTHES_COUNT);
    if (panel_is_clicked(p, fen->control_appearance_bottom_right))
        fen->appearance_bottom_colour = wrap(fen->appearance_bottom_colour, 1, COLOUR_CLOTHES_COUNT);
    if (panel_is_clicked(p, fen->control_appearance_accept)) {
        // the start values need not name parts of the type: send parts that do
        const int type = fen->appearance_type == 2 ? 2 : 1;
        fen->appearance_type = type;
        fen->appearance_head = fenclient_design_step(fen->appearance_head, PART_HEAD, type, 1, false);
        fen->appearance_body = fenclient_design_step(fen->appearance_body, PART_BODY, type, 1, false);
        if (fen->packet_stream) {
            packet_stream* ps = fen->packet_stream;
            packet_stream_new_packet(ps, OP_CLI_ACCEPT_DESIGN);
            // The bytes carry no labels, so their order is the format: type, head, body, legs,
            // then the hair, top, bottom and skin colours. Bottom comes before skin here, unlike
            // in the rows on the screen.
            packet_stream_put_byte(ps, type);
            packet_stream_put_byte(ps, fen->appearance_head);
            packet_stream_put_byte(ps, fen->appearance_body);
            packet_stream_put_byte(ps, LEGS_ANIMATION);
            packet_stream_put_byte(ps, fen->appearance_hair_colour);
            packet_stream_put_byte(ps, fen->appearance_top_colour);
            packet_stream_put_byte(ps, fen->appearance_bottom_colour);
            packet_stream_put_byte(ps, fen->appearance_skin_colour);
            packet_stream_end_packet(ps);
        }
        // The screen closes at once, without waiting for an answer and even when there is no
        // stream to send on.
        surface_clear(fen->surface);
        fen->show_appearance_panel = 0;
    }
}

void fenclient_draw_appearance_panel(fenclient* fen)
{
    surface* s = fen->surface;
    if (!s)
        return;
    // Interlacing is turned off for this screen and is not restored here.
    s->interlace = 0;
    surface_clear(s);
    if (fen->panel_appearance)
        panel_draw(fen->panel_appearance);
    // The views are 64 wide and start at -87, -32 and +23 from the middle. The side view is thus
    // exactly centred, and neighbouring boxes, 55 apart, overlap by 9 pixels.
    const int x = s->width / 2;
    const int y = s->height / 2 - (is_small(fen) ? 127 : 148);
    draw_view(fen, x - 87, y, 0);
    draw_view(fen, x - 32, y, SIDE_FRAME);
    draw_view(fen, x + 23, y, BACK_FRAME);
    if (!fen->options->lowmem)
        fenclient_draw_bottom_bar(fen);
    // Presenting comes last, so that the panel, the views and the bottom bar appear together in
    // one frame.
    surface_present(s);
}
