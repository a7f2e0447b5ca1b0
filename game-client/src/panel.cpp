// The panel container: adders, the mouse and key handling of the update step,
// and the per-frame draw that also hit-tests text inputs and list entries.
#include "panel.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "surface.h"

// Each control is one index into the panel's parallel arrays: panel_new sizes them, an adder
// claims the next index, and the control's type decides how drawing and input use it. A mouse
// update settles buttons and checkboxes at once, but leaves a pending click in mouse_last_button
// for the next draw. That draw paints the controls in index order, gives focus to inputs, selects
// list entries, works the scrollbars and then drops the click. A click on a list entry can
// therefore be seen by panel_is_clicked no earlier than after the draw that follows the mouse
// update.
int panel_sprite_base = 0;
int panel_line_squeeze = 0;

namespace {

constexpr int WHITE = 0xFFFFFF;
constexpr int SCROLLBAR_WIDTH = 12;
constexpr int SCROLL_ARROW = 12;          // pixels of each arrow at the bar's ends
// Also the divisor base of the drag formula in draw_list: dragging needs h above this value, which
// keeps h - SCROLL_DRAG_MARGIN positive.
constexpr int SCROLL_DRAG_MARGIN = 24;    // lists this high or lower have no thumb to drag
// Makes list rows taller in the touch layout, so fewer fit and scrolling starts sooner: in a
// height of 100 with a 14-pixel font, 5 rows count as visible instead of 7.
constexpr int TOUCH_LINE_EXTRA = 6;

// Guards the functions that take a control number. It rejects the -1 of an adder that found the
// panel full, so a caller may pass that result on unchecked.
bool valid(const panel* p, int control)
{
    return control >= 0 && control < p->control_count;
}

// Clearing the whole buffer first leaves the terminator in place after a copy of up to
// PANEL_TEXT_MAX bytes. A null text gives an empty string. The source must not lie inside dest,
// because the fill would erase it before the copy.
void copy_text(panel_text* dest, const char* text)
{
    dest->fill(0);
    if (!text)
        return;
    size_t n = std::min(std::strlen(text), (size_t)PANEL_TEXT_MAX);
    std::memcpy(dest->data(), text, n);
}

// Takes the next control slot; -1 when the panel is full.
int add_control(panel* p, int type, int x, int y, int width, int height)
{
    // No function here frees a single slot, so an index stays good until the panel is renewed or
    // destroyed.
    if (p->control_count >= p->max_controls)
        return -1;
    int c = p->control_count++;
    p->control_type[c] = type;
    p->control_x[c] = x;
    p->control_y[c] = y;
    p->control_width[c] = width;
    p->control_height[c] = height;
    p->shown[c] = 1;
    p->clicked[c] = 0;
    return c;
}

// Adders whose (x, y) is the centre store the top left.
int add_centred(panel* p, int type, int x, int y, int width, int height)
{
    // The halves are integer divisions: width 15 centred on x = 100 starts at 93.
    return add_control(p, type, x - width / 2, y - height / 2, width, height);
}

// `capacity` is merely recorded in control_max_length; the list functions take their limit from
// the size of list_entries, which is set here from `entries`. A negative count gives a list that
// holds nothing.
int add_list(panel* p, int type, int x, int y, int width, int height, int font, int capacity,
             int white, int entries)
{
    int c = add_control(p, type, x, y, width, height);
    if (c < 0)
        return -1;
    p->control_font[c] = font;
    p->control_max_length[c] = capacity;
    p->white_text[c] = white ? 1 : 0;
    p->list_scroll[c] = 0;
    p->list_entry_count[c] = 0;
    p->list_entries[c].assign((size_t)std::max(entries, 0), panel_text{});
    return c;
}

int add_input(panel* p, int type, int x, int y, int width, int height, int font, int max_length,
              int masked, int white)
{
    int c = add_control(p, type, x, y, width, height);
    if (c < 0)
        return -1;
    p->control_font[c] = font;
    // The upper bound leaves one byte of the text buffer for the terminator, whatever length the
    // caller asks for.
    p->control_max_length[c] = std::clamp(max_length, 0, PANEL_TEXT_MAX);
    p->masked[c] = masked ? 1 : 0;
    p->white_text[c] = white ? 1 : 0;
    p->control_text[c].fill(0);
    return c;
}

bool is_typable(int key)
{
    // Both bounds matter to strchr: it finds the terminator when asked for 0, and it converts the
    // key to a char, so 321 would otherwise match as 65, 'A'.
    return key > 0 && key < 256 && std::strchr(glyph_characters, key) != nullptr;
}

// Besides the taller rows, a true result turns off wheel scrolling in draw_list. A panel without a
// surface or host gets the ordinary layout, as do the two panels excluded here even on a touch
// client.
bool touch_layout(const panel* p)
{
    const engine_host* host = p->surface ? p->surface->host : nullptr;
    if (!host || !fenclient_is_touch(host->client))
        return false;
    return p != host->panel_message_tabs && p != host->panel_quests;
}

// The host holds a pointer to the flag, so a change takes effect at the next draw; a null pointer
// counts as off.
bool drag_outside(const panel* p)
{
    const engine_host* host = p->surface ? p->surface->host : nullptr;
    return host && host->scroll_drag_outside && *host->scroll_drag_outside;
}

int colour_of(const panel* p, int control)
{
    return p->white_text[control] ? WHITE : 0;
}

// Text y: lowered by a third of the font's line height.
int text_y(int y, int font)
{
    // Lets callers give roughly the middle of the line: a 14-pixel font moves the y handed to the
    // drawing down by 4.
    return y + surface_text_height(font) / 3;
}

// Tests the stored click, not the held button, so it is true for a single draw per click. Another
// button reported before that draw replaces the click.
bool left_click(const panel* p)
{
    return p->mouse_last_button == 1;
}

void draw_decoration_box(surface* s, int x, int y, int w, int h)
{
    surface_draw_gradient(s, x, y, w, h, 0x545D78, 0x8792B3);
    const int top_left[3] = {0x8792B3, 0x8792B3, 0x617097};
    const int bottom_right[3] = {0x545D78, 0x545D78, 0x586688};
    // Each ring lies one pixel further in and is two pixels shorter: 100, 98, then 96 for a width
    // of 100. The dark lines come after the light ones and so take the corner pixels the two
    // share.
    for (int i = 0; i < 3; i++) {
        surface_draw_line_horizontal(s, x + i, y + i, w - 2 * i, top_left[i]);
        surface_draw_line_vertical(s, x + i, y + i, h - 2 * i, top_left[i]);
        surface_draw_line_horizontal(s, x + i, y + h - 1 - i, w - 2 * i, bottom_right[i]);
        surface_draw_line_vertical(s, x + w - 1 - i, y + i, h - 2 * i, bottom_right[i]);
    }
}

void draw_round_box(surface* s, int x, int y, int w, int h)
{
    surface_draw_box(s, x, y, w, h, 0);
    surface_draw_box_edge(s, x, y, w, h, 0x758EAB);
    surface_draw_box_edge(s, x + 1, y + 1, w - 2, h - 2, 0x627A9E);
    surface_draw_box_edge(s, x + 2, y + 2, w - 4, h - 4, 0x566488);
    // The corner sprites go on last to cover the square corners of the outlines. The base is read
    // at each draw, so it must be set before the first one, and a later change also affects
    // existing panels.
    surface_draw_sprite(s, x, y, panel_sprite_base + 2);
    surface_draw_sprite(s, x + w - 7, y, panel_sprite_base + 3);
    surface_draw_sprite(s, x, y + h - 7, panel_sprite_base + 4);
    surface_draw_sprite(s, x + w - 7, y + h - 7, panel_sprite_base + 5);
}

void draw_checkbox(surface* s, int x, int y, int w, int h, bool checked)
{
    surface_draw_box(s, x, y, w, h, WHITE);
    surface_draw_line_horizontal(s, x, y, w, 0x8792B3);
    surface_draw_line_vertical(s, x, y, h, 0x8792B3);
    surface_draw_line_horizontal(s, x, y + h - 1, w, 0x545D78);
    surface_draw_line_vertical(s, x + w - 1, y, h, 0x545D78);
    if (!checked)
        return;
    // Both diagonals move one column per row for h rows, so the cross joins the corners when the
    // box is square.
    for (int i = 0; i < h; i++) {
        surface_set_pixel(s, x + i, y + i, 0);
        surface_set_pixel(s, x + w - 1 - i, y + i, 0);
    }
}

// A text input: a left click in its box takes the focus; the focused input
// shows a '*' after its text. A centred input with black text is centred on x.
void draw_text_input(panel* p, int c, int x, int y)
{
    int w = p->control_width[c], h = p->control_height[c], font = p->control_font[c];
    const char* text = p->control_text[c].data();
    // The mask is made on a copy with one 'X' per byte; the stored text stays readable through
    // panel_get_text.
    std::string shown = p->masked[c] ? std::string(std::strlen(text), 'X') : std::string(text);
    bool centred = p->control_type[c] == PANEL_TEXT_INPUT_CENTRE && !p->white_text[c];
    int mx = p->mouse_x, my = p->mouse_y;
    // y is the vertical centre here, unlike in lists, where it is the top edge.
    bool in_band = my >= y - h / 2 && my <= y + h / 2;
    // The horizontal test matches how the text is placed: from x rightwards, or w / 2 to each side
    // when centred. The centred type goes through panel_set_focus, which can also open the touch
    // keyboard; the plain type just takes the focus. Where boxes overlap, the input drawn later
    // wins.
    if (left_click(p) && in_band) {
        if (p->control_type[c] == PANEL_TEXT_INPUT) {
            if (mx >= x && mx <= x + w)
                p->focus_control = c;
        } else if (centred ? (mx >= x - w / 2 && mx <= x + w / 2) : (mx >= x && mx <= x + w)) {
            panel_set_focus(p, c);
        }
    }
    // The position is measured before the '*' is added, so the text does not shift when the input
    // gains or loses the focus.
    int draw_x = centred ? x - surface_text_width(shown.c_str(), font) / 2 : x;
    if (p->focus_control == c)
        shown += '*';
    surface_draw_string(p->surface, shown.c_str(), draw_x, text_y(y, font), font,
                        colour_of(p, c));
}

// A list: the entries from the scroll position, a scrollbar when they do not
// all fit (wheel, arrows and a draggable thumb), hover and selection for a
// selectable list.
void draw_list(panel* p, int c, int x, int y)
{
    surface* s = p->surface;
    int w = p->control_width[c], h = p->control_height[c], font = p->control_font[c];
    bool touch = touch_layout(p);
    int font_height = surface_text_height(font);
    int lh = font_height + (touch ? TOUCH_LINE_EXTRA : 0);
    // Keeps the divisions by lh below from dividing by zero when the font has no height.
    if (lh <= 0)
        return;
    int count = std::clamp(p->list_entry_count[c], 0, (int)p->list_entries[c].size());
    int visible = h / lh;
    int max_scroll = std::max(count - visible, 0);
    int& scroll = p->list_scroll[c];
    // This reference writes back to the panel, so here PANEL_SCROLL_TO_END becomes a real position
    // and a shortened list is pulled back into range. With 30 entries and 9 visible, 999999
    // becomes 21.
    scroll = std::clamp(scroll, 0, max_scroll);
    int mx = p->mouse_x, my = p->mouse_y;
    if (count > visible) {
        // The thumb is to its range as the visible rows are to the entries, but at least 6 pixels.
        // For h = 127, 9 visible and 30 entries it is 100 * 9 / 30 = 30 pixels, leaving a track of
        // 70.
        int thumb = std::max(6, (h - 27) * visible / count);
        int track = h - 27 - thumb;
        if (!touch && mx > x && mx < x + w && my > y && my < y + h)
            scroll = std::clamp(scroll + p->mouse_scroll, 0, max_scroll);
        bool held = p->mouse_button_down == 1;
        bool on_bar = mx >= x + w - SCROLLBAR_WIDTH && mx <= x + w;
        // Tested on the held button at each draw, so holding an arrow moves the list one entry per
        // frame.
        if (held && on_bar && my > y && my < y + SCROLL_ARROW)
            scroll = std::max(scroll - 1, 0);
        if (held && on_bar && my > y + h - SCROLL_ARROW && my < y + h)
            scroll = std::min(scroll + 1, max_scroll);
        // Releasing the button is what ends a drag. Straying outside the permitted band merely
        // pauses it, and coming back with the button still down resumes it.
        if (!held) {
            p->scroll_dragging[c] = 0;
        } else if (h > SCROLL_DRAG_MARGIN && my > y + SCROLL_ARROW && my < y + h - SCROLL_ARROW) {
            // A drag under way tolerates 12 pixels beyond either side of the bar, or any
            // horizontal distance when drag_outside allows it. A new drag must start on the bar
            // itself, and pressing the bare track starts one too, making the thumb jump there.
            bool follows = p->scroll_dragging[c] &&
                           (drag_outside(p) || (mx >= x + w - 24 && mx <= x + w + 12));
            if (on_bar || follows) {
                p->scroll_dragging[c] = 1;
                // Centres the thumb on the mouse and turns pixels into an entry number, in 64 bits
                // so the product cannot overflow. With h = 127, a 30-pixel thumb and 30 entries, a
                // mouse 77 below the top gives (77 - 12 - 15) * 30 / 103 = 14. A point above the
                // centred start is negative and is clamped to 0.
                int64_t at = (int64_t)(my - y - SCROLL_ARROW - thumb / 2) * count /
                             (h - SCROLL_DRAG_MARGIN);
                scroll = (int)std::clamp<int64_t>(at, 0, max_scroll);
            }
        }
        // Maps the scroll range onto the track: with a track of 70 and max_scroll 21, scroll 7
        // puts the thumb 23 pixels down and scroll 21 puts it at the end.
        int offset = max_scroll > 0 ? track * scroll / max_scroll : 0;
        surface_draw_scrollbar(s, x, y, w, h, offset, thumb);
    }
    // Half of the height left over by whole rows goes above the first one, then the baseline sits
    // five sixths down the font: for h = 127 and a 14-pixel font, 0 + 11. The touch term is half
    // of TOUCH_LINE_EXTRA, centring the text in its taller row.
    int baseline = y + (h % lh) / 2 + font_height * 5 / 6 + (touch ? 3 : 0);
    int colour = colour_of(p, c);
    if (p->control_type[c] == PANEL_SELECTABLE_LIST) {
        // Cleared at each draw, so the hover never outlasts the frame in which the mouse was over
        // the entry.
        p->list_hover[c] = -1;
        for (int i = scroll; i < count && baseline < y + h; i++, baseline += lh) {
            int k = colour;
            // The half-open band gives each mouse row to at most one entry: with lh = 14, a
            // baseline at 111 takes my 100 to 113 and the next one starts at 114. The right limit
            // keeps out the scrollbar's area even when no bar is drawn.
            if (mx >= x + 2 && mx <= x + w - 12 && baseline - lh < my - 2 && my - 2 <= baseline) {
                p->list_hover[c] = i;
                k = p->white_text[c] ? 0x808080 : WHITE;
                // The selection lasts until changed, while `clicked` is an event for
                // panel_is_clicked; clicking the selected entry again raises it again.
                if (left_click(p)) {
                    p->control_state[c] = i;
                    p->clicked[c] = 1;
                }
            }
            // Tested after the click and the hover, so a newly chosen entry turns red in the same
            // frame and red wins over the hover colour.
            if (p->control_state[c] == i)
                k = 0xFF0000;
            surface_draw_string(s, p->list_entries[c][(size_t)i].data(), x + 2, baseline, font, k);
        }
        return;
    }
    // Row spacing here ignores lh, which still governs paging and the thumb. With a 14-pixel font,
    // a squeeze of 4 and h = 127, paging counts 9 rows while up to 12 are drawn. The minimum of 1
    // keeps rows moving downwards when the squeeze reaches the font height.
    int advance = font_height - panel_line_squeeze;
    if (advance <= 0)
        advance = 1;
    for (int i = scroll; i < count && baseline < y + h; i++, baseline += advance)
        surface_draw_string(s, p->list_entries[c][(size_t)i].data(), x + 2, baseline, font,
                            colour);
}

} // namespace

void panel_new(panel* p, surface* s, int max_controls)
{
    *p = panel{};
    // A negative size is treated as 0, giving a panel on which every adder returns -1. The arrays
    // get their full length here because the adders write by index and never grow them. The
    // surface is merely pointed to and must outlive its use by the panel.
    size_t n = (size_t)std::max(max_controls, 0);
    p->surface = s;
    p->max_controls = (int32_t)n;
    p->shown.assign(n, 0);
    p->scroll_dragging.assign(n, 0);
    p->masked.assign(n, 0);
    p->clicked.assign(n, 0);
    p->list_scroll.assign(n, 0);
    p->list_entry_count.assign(n, 0);
    p->control_state.assign(n, 0);
    p->list_hover.assign(n, 0);
    p->white_text.assign(n, 0);
    p->control_x.assign(n, 0);
    p->control_y.assign(n, 0);
    p->control_type.assign(n, 0);
    p->control_width.assign(n, 0);
    p->control_height.assign(n, 0);
    p->control_max_length.assign(n, 0);
    p->control_font.assign(n, 0);
    p->control_text.assign(n, panel_text{});
    p->list_entries.assign(n, {});
    p->focus_control = -1;
}

void panel_destroy(panel* p)
{
    // The surface pointer survives, but with no controls and no room for any, drawing paints
    // nothing and the adders return -1 until panel_new is called again.
    struct surface* s = p->surface;
    *p = panel{};
    p->surface = s;
}

int panel_add_text(panel* p, int x, int y, const char* text, int font, int white)
{
    int c = add_control(p, PANEL_TEXT, x, y, 0, 0);
    if (c < 0)
        return -1;
    copy_text(&p->control_text[c], text);
    p->control_font[c] = font;
    p->white_text[c] = white ? 1 : 0;
    return c;
}

int panel_add_text_centre(panel* p, int x, int y, const char* text, int font, int white)
{
    // Changing the type is enough: the width is measured at each draw, so the text stays centred
    // after panel_update_text.
    int c = panel_add_text(p, x, y, text, font, white);
    if (c >= 0)
        p->control_type[c] = PANEL_TEXT_CENTRE;
    return c;
}

int panel_add_decoration_box(panel* p, int x, int y, int width, int height)
{
    return add_centred(p, PANEL_DECORATION_BOX, x, y, width, height);
}

int panel_add_text_list(panel* p, int x, int y, int width, int height, int font, int capacity,
                        int white)
{
    return add_list(p, PANEL_TEXT_LIST, x, y, width, height, font, capacity, white, capacity);
}

int panel_add_text_input(panel* p, int x, int y, int width, int height, int font, int max_length,
                         int masked, int white)
{
    return add_input(p, PANEL_TEXT_INPUT, x, y, width, height, font, max_length, masked, white);
}

int panel_add_text_input_centre(panel* p, int x, int y, int width, int height, int font,
                                int max_length, int masked, int white)
{
    return add_input(p, PANEL_TEXT_INPUT_CENTRE, x, y, width, height, font, max_length, masked,
                     white);
}

int panel_add_selectable_list(panel* p, int x, int y, int width, int height, int font,
                              int capacity, int white)
{
    // The extra slot makes index `capacity` itself usable: a capacity of 10 accepts entries 0 to
    // 10.
    int c = add_list(p, PANEL_SELECTABLE_LIST, x, y, width, height, font, capacity, white,
                     capacity + 1);
    if (c >= 0) {
        // The arrays start at 0, which would show the first entry as selected.
        p->control_state[c] = -1;
        p->list_hover[c] = -1;
    }
    return c;
}

int panel_add_button(panel* p, int x, int y, int width, int height)
{
    return add_centred(p, PANEL_BUTTON, x, y, width, height);
}

int panel_add_round_box(panel* p, int x, int y, int width, int height)
{
    return add_centred(p, PANEL_ROUND_BOX, x, y, width, height);
}

// Sized from the slot's stored image (not its cell).
int panel_add_sprite(panel* p, int x, int y, int slot)
{
    // Without a surface or a valid slot the control is still added, with size 0 at the given
    // point. The size is taken once, so an image stored in the slot later does not recentre the
    // control.
    int w = 0, h = 0;
    if (p->surface && surface_slot_valid(p->surface, slot)) {
        w = p->surface->sprite_width[slot];
        h = p->surface->sprite_height[slot];
    }
    int c = add_centred(p, PANEL_SPRITE, x, y, w, h);
    if (c >= 0)
        p->control_font[c] = slot;
    return c;
}

// Here (x, y) is the top left corner, unlike the button, which is given by its centre.
int panel_add_checkbox(panel* p, int x, int y, int width, int height)
{
    int c = add_control(p, PANEL_CHECKBOX, x, y, width, height);
    if (c >= 0)
        p->control_state[c] = 0;
    return c;
}

// A left click hits every shown button and checkbox under the mouse (edges
// included): a button is marked clicked, a checkbox toggles.
void panel_handle_mouse(panel* p, int x, int y, int last_button, int button_down, int wheel)
{
    p->mouse_x = x;
    p->mouse_y = y;
    p->mouse_button_down = button_down;
    p->mouse_scroll = wheel;
    // An update without a click must not overwrite one that still waits for the draw, as several
    // updates may come between two frames.
    if (last_button != 0) {
        p->mouse_last_button = last_button;
        if (last_button == 1) {
            for (int c = 0; c < p->control_count; c++) {
                int type = p->control_type[c];
                if (!p->shown[c] || (type != PANEL_BUTTON && type != PANEL_CHECKBOX))
                    continue;
                // The same offset is added when drawing, so the hit areas move with the picture.
                int left = p->control_x[c] + p->offset_x, top = p->control_y[c] + p->offset_y;
                if (x < left || x > left + p->control_width[c] || y < top ||
                    y > top + p->control_height[c])
                    continue;
                // The click is a flag, not a count: two clicks before the owner asks are reported
                // as one. The checkbox formula turns 0 into 1 and any other value into 0.
                if (type == PANEL_BUTTON)
                    p->clicked[c] = 1;
                else
                    p->control_state[c] = 1 - (p->control_state[c] != 0);
            }
        }
    }
    p->mouse_held_frames = button_down == 1 ? p->mouse_held_frames + 1 : 0;
}

int panel_is_clicked(panel* p, int control)
{
    // Asking consumes the click, so each is reported once. A hidden control reports nothing but
    // keeps its flag, which shows up when it is visible again.
    if (!valid(p, control) || !p->shown[control] || !p->clicked[control])
        return 0;
    p->clicked[control] = 0;
    return 1;
}

// Edits the focused input: backspace, Enter (marks it clicked when it has
// text), a typable character while there is room, and Tab to the next input.
void panel_key_press(panel* p, int key)
{
    int c = p->focus_control;
    // Typing goes nowhere while no control has the focus or the focused one is hidden.
    if (key == 0 || !valid(p, c) || !p->shown[c])
        return;
    char* text = p->control_text[c].data();
    size_t len = std::strlen(text);
    if (key == 8) {
        if (len > 0)
            text[len - 1] = 0;
    } else if (key == 10 || key == 13) {
        if (len > 0)
            p->clicked[c] = 1;
    } else if (is_typable(key) && (int)len < std::min(p->control_max_length[c], PANEL_TEXT_MAX)) {
        text[len] = (char)key;
        text[len + 1] = 0;
    }
    if (key == 9) {
        // The search wraps and ends on the current control, so a sole input keeps the focus: from
        // control 3 of 5 it tries 4, 0, 1, 2, 3. The focus is set directly, without opening the
        // touch keyboard.
        for (int k = 1; k <= p->control_count; k++) {
            int next = (c + k) % p->control_count;
            int type = p->control_type[next];
            if (type == PANEL_TEXT_INPUT || type == PANEL_TEXT_INPUT_CENTRE) {
                p->focus_control = next;
                break;
            }
        }
    }
}

void panel_set_focus(panel* p, int control)
{
    // An invalid number, -1 included, leaves the focus where it was, so this cannot be used to
    // clear it.
    if (!valid(p, control))
        return;
    p->focus_control = control;
    const engine_host* host = p->surface ? p->surface->host : nullptr;
    if (!host || !fenclient_is_touch(host->client) ||
        p->control_type[control] != PANEL_TEXT_INPUT_CENTRE)
        return;
    int w = p->control_width[control], h = p->control_height[control];
    int white = p->white_text[control];
    // Gives the keyboard the same box that draw_text_input tests: for x = 200, w = 100 and no
    // offset, black text starts at 150 and white text at 200.
    int left = p->control_x[control] + p->offset_x - (white ? 0 : w / 2);
    int top = p->control_y[control] + p->offset_y - h / 2;
    fenclient_open_keyboard(host->client, p->control_text[control].data(), p->masked[control],
                            left, top, w, h, p->control_font[control], !white);
}

void panel_update_text(panel* p, int control, const char* text)
{
    // The text is cut to PANEL_TEXT_MAX, not to the input's own maximum. After a longer text,
    // typing is refused until backspaces bring it below that maximum.
    if (valid(p, control))
        copy_text(&p->control_text[control], text);
}

const char* panel_get_text(const panel* p, int control)
{
    // A bad control yields the word "null", not a null pointer. Otherwise the result points into
    // the panel: it follows later edits and ends with panel_new or panel_destroy.
    if (!valid(p, control))
        return "null";
    return p->control_text[control].data();
}

void panel_show_control(panel* p, int control)
{
    if (valid(p, control))
        p->shown[control] = 1;
}

void panel_hide_control(panel* p, int control)
{
    // Hiding keeps the text, state, focus and any unread click for when the control is shown
    // again.
    if (valid(p, control))
        p->shown[control] = 0;
}

void panel_set_active(panel* p, int control, int value)
{
    // The value's meaning depends on the type: 0 or 1 for a checkbox, since the cross is drawn for
    // exactly 1, and an entry number or -1 for a selectable list.
    if (valid(p, control))
        p->control_state[control] = value;
}

int panel_is_active(const panel* p, int control)
{
    return valid(p, control) && p->control_state[control] != 0;
}

// Sets entry `index` of a list (an index past the list's entries is ignored);
// the entry count grows to cover it.
void panel_set_list_entry(panel* p, int control, int index, const char* text)
{
    if (!valid(p, control) || index < 0 || index >= (int)p->list_entries[control].size())
        return;
    copy_text(&p->list_entries[control][(size_t)index], text);
    // Entries skipped over keep what they held: setting index 4 of a cleared list makes 5 entries
    // visible, the first four with their former texts.
    p->list_entry_count[control] = std::max(p->list_entry_count[control], index + 1);
}

// Appends to a list; a full list drops its oldest entry.
void panel_add_list_entry(panel* p, int control, const char* text, int scroll_to_end)
{
    if (!valid(p, control))
        return;
    std::vector<panel_text>& entries = p->list_entries[control];
    int capacity = (int)entries.size();
    if (capacity == 0)
        return;
    int& count = p->list_entry_count[control];
    count = std::clamp(count, 0, capacity);
    if (count >= capacity) {
        // The oldest entry is moved to the end and then overwritten: with room for three, A B C
        // becomes B C A, and adding D gives B C D.
        std::rotate(entries.begin(), entries.begin() + 1, entries.end());
        count = capacity - 1;
    }
    copy_text(&entries[(size_t)count], text);
    count++;
    // The real position depends on the row height, which is known when drawing, so the next draw
    // works it out.
    if (scroll_to_end)
        p->list_scroll[control] = PANEL_SCROLL_TO_END;
}

void panel_clear_list(panel* p, int control)
{
    if (valid(p, control))
        p->list_entry_count[control] = 0;
}

void panel_reset_list_scroll(panel* p, int control)
{
    if (!valid(p, control))
        return;
    p->list_scroll[control] = 0;
    p->list_hover[control] = -1;
}

int panel_get_list_hover(const panel* p, int control)
{
    // The answer dates from the last draw and has meaning for selectable lists, the type whose
    // hover is kept up to date.
    return valid(p, control) ? p->list_hover[control] : -1;
}

void panel_draw(panel* p)
{
    surface* s = p->surface;
    if (!s)
        return;
    // Index order is also stacking order: a control added later is painted over earlier ones.
    for (int c = 0; c < p->control_count; c++) {
        if (!p->shown[c])
            continue;
        int x = p->control_x[c] + p->offset_x, y = p->control_y[c] + p->offset_y;
        int w = p->control_width[c], h = p->control_height[c], font = p->control_font[c];
        const char* text = p->control_text[c].data();
        switch (p->control_type[c]) {
        case PANEL_TEXT:
            surface_draw_string(s, text, x, text_y(y, font), font, colour_of(p, c));
            break;
        case PANEL_TEXT_CENTRE:
            surface_draw_string(s, text, x - surface_text_width(text, font) / 2, text_y(y, font),
                                font, colour_of(p, c));
            break;
        case PANEL_DECORATION_BOX:
            draw_decoration_box(s, x, y, w, h);
            break;
        case PANEL_TEXT_LIST:
        case PANEL_SELECTABLE_LIST:
            draw_list(p, c, x, y);
            break;
        case PANEL_TEXT_INPUT:
        case PANEL_TEXT_INPUT_CENTRE:
            draw_text_input(p, c, x, y);
            break;
        case PANEL_ROUND_BOX:
            draw_round_box(s, x, y, w, h);
            break;
        case PANEL_SPRITE:
            // For a sprite, `font` holds the slot number stored by panel_add_sprite.
            surface_draw_sprite(s, x, y, font);
            break;
        case PANEL_CHECKBOX:
            draw_checkbox(s, x, y, w, h, p->control_state[c] == 1);
            break;
        default:   // buttons draw nothing
            break;
        }
    }
    // Must follow the loop, so that each input and list sees the click. Without it one click would
    // act again on every frame.
    p->mouse_last_button = 0;
}

void panel_draw_text(panel* p, int control, int x, int y, const char* text, int font)
{
    panel_draw_text_at(p, control, x, text_y(y, font), text, font);
}

// Borrows just the text colour of the control. The position is used as given, without the panel's
// offset, and the text is drawn even if the control is hidden.
void panel_draw_text_at(panel* p, int control, int x, int y, const char* text, int font)
{
    if (valid(p, control) && p->surface)
        surface_draw_string(p->surface, text, x, y, font, colour_of(p, control));
}
