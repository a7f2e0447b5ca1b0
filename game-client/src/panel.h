// A panel: an immediate-mode container of interface controls (texts, text
// inputs, lists with scrollbars, buttons, checkboxes, boxes, sprites) held in
// parallel arrays indexed by control number.
//
// Once per update step the owner feeds the mouse (panel_handle_mouse) and the
// typed keys (panel_key_press) and asks which controls were clicked
// (panel_is_clicked); once per frame it draws the panel (panel_draw), which
// also takes the clicks only the drawing can hit-test: text inputs and list
// entries. Every position is moved by the panel's offset.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct surface;

enum panel_control_type : int32_t {
    PANEL_TEXT = 0,                 // (x, y) the left end
    PANEL_TEXT_CENTRE = 1,          // (x, y) the centre
    PANEL_DECORATION_BOX = 2,       // gradient with a bevel
    PANEL_TEXT_LIST = 4,            // display-only list with a scrollbar
    PANEL_TEXT_INPUT = 5,           // (x, y) the left end, vertical centre
    PANEL_TEXT_INPUT_CENTRE = 6,    // (x, y) the centre
    PANEL_SELECTABLE_LIST = 9,      // list with hover and selection
    PANEL_BUTTON = 10,              // an invisible click area
    PANEL_ROUND_BOX = 11,           // black box, outlines, corner sprites
    PANEL_SPRITE = 12,
    PANEL_CHECKBOX = 14,
};

constexpr int PANEL_TEXT_SIZE = 255;          // bytes of a control's or entry's text buffer
constexpr int PANEL_TEXT_MAX = PANEL_TEXT_SIZE - 1;   // characters a text keeps
constexpr int PANEL_SCROLL_TO_END = 999999;   // a list scroll the next draw clamps to the last page

using panel_text = std::array<char, PANEL_TEXT_SIZE>;

struct panel {
    // per control, max_controls entries each
    std::vector<uint8_t> shown;             // drawn and clickable
    std::vector<uint8_t> scroll_dragging;   // a list's thumb is being dragged
    std::vector<uint8_t> masked;            // an input shows 'X' per character
    std::vector<uint8_t> clicked;           // set by a click, cleared by panel_is_clicked
    std::vector<int32_t> list_scroll;       // first visible entry
    std::vector<int32_t> list_entry_count;
    std::vector<int32_t> control_state;     // checkbox 0/1; selectable list: selected entry, -1 none
    std::vector<int32_t> list_hover;        // selectable list: entry under the mouse this frame, -1 none

    struct surface* surface = nullptr;      // where the panel draws (not owned)
    int32_t control_count = 0;              // controls added so far
    int32_t max_controls = 0;

    std::vector<uint8_t> white_text;        // text in white; a centred input is then not centred
    std::vector<int32_t> control_x;         // pixels, see the adders for what (x, y) denotes
    std::vector<int32_t> control_y;
    std::vector<int32_t> control_type;      // panel_control_type
    std::vector<int32_t> control_width;     // pixels
    std::vector<int32_t> control_height;
    std::vector<int32_t> control_max_length;   // input: longest text; list: entry capacity
    std::vector<int32_t> control_font;      // font number; a sprite control's slot
    std::vector<panel_text> control_text;
    std::vector<std::vector<panel_text>> list_entries;

    // mouse state of the last update step
    int32_t mouse_x = 0;
    int32_t mouse_y = 0;
    int32_t mouse_last_button = 0;   // 1 left, 2 right; kept until the end of the next draw
    int32_t mouse_button_down = 0;   // button held now
    int32_t mouse_held_frames = 0;   // consecutive updates with the left button held
    int32_t mouse_scroll = 0;        // wheel movement of this update

    int32_t focus_control = -1;      // control with the keyboard focus, -1 none
    int32_t offset_x = 0;            // added to every control position, pixels
    int32_t offset_y = 0;
};

// Module-wide: the first interface sprite (round-box corners are base + 2 to
// base + 5), and the pixels taken off the line advance of plain text lists.
extern int panel_sprite_base;
extern int panel_line_squeeze;

void panel_new(panel* p, surface* s, int max_controls);
void panel_destroy(panel* p);

// Adders return the control's index, or -1 when the panel is full. Texts are
// cut to PANEL_TEXT_MAX characters, input lengths likewise.
int panel_add_text(panel* p, int x, int y, const char* text, int font, int white);
int panel_add_text_centre(panel* p, int x, int y, const char* text, int font, int white);
int panel_add_decoration_box(panel* p, int x, int y, int width, int height);
int panel_add_text_list(panel* p, int x, int y, int width, int height, int font, int capacity,
                        int white);
int panel_add_text_input(panel* p, int x, int y, int width, int height, int font, int max_length,
                         int masked, int white);
int panel_add_text_input_centre(panel* p, int x, int y, int width, int height, int font,
                                int max_length, int masked, int white);
int panel_add_selectable_list(panel* p, int x, int y, int width, int height, int font,
                              int capacity, int white);
int panel_add_button(panel* p, int x, int y, int width, int height);
int panel_add_round_box(panel* p, int x, int y, int width, int height);
int panel_add_sprite(panel* p, int x, int y, int slot);
int panel_add_checkbox(panel* p, int x, int y, int width, int height);

void panel_handle_mouse(panel* p, int x, int y, int last_button, int button_down, int wheel);
int panel_is_clicked(panel* p, int control);
void panel_key_press(panel* p, int key);
void panel_set_focus(panel* p, int control);
void panel_update_text(panel* p, int control, const char* text);
const char* panel_get_text(const panel* p, int control);
void panel_show_control(panel* p, int control);
void panel_hide_control(panel* p, int control);
void panel_set_active(panel* p, int control, int value);
int panel_is_active(const panel* p, int control);
void panel_set_list_entry(panel* p, int control, int index, const char* text);
void panel_add_list_entry(panel* p, int control, const char* text, int scroll_to_end);
void panel_clear_list(panel* p, int control);
void panel_reset_list_scroll(panel* p, int control);
int panel_get_list_hover(const panel* p, int control);
void panel_draw(panel* p);
void panel_draw_text(panel* p, int control, int x, int y, const char* text, int font);
void panel_draw_text_at(panel* p, int control, int x, int y, const char* text, int font);
