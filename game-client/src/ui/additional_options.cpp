/*
 * Builds the four tabs of the options window from tables of rows and moves values between their
 * controls and the options record. A panel control and its binding share one index: the binding
 * holds the control's kind and a pointer straight into the options record. Refresh copies options
 * to controls and apply copies them back, both walking that index. Each input step picks the tab,
 * passes the mouse to its panel and, on a left press, applies the values before clearing the
 * press. The surface and the options must exist before the tabs are built.
 */
#include "ui/additional_options.h"

#include <cstdio>
#include <cstdlib>

#include "fenclient.h"
#include "options.h"
#include "panel.h"
#include "surface.h"

namespace {

// The position here is the tab number used throughout: panel i, binding set i and the build_tab
// call for i must keep this order.
constexpr const char* TAB_NAMES[ADDITIONAL_OPTIONS_TABS] = {"Game", "Controls", "UI", "Bank"};
constexpr int WHITE = 0xFFFFFF;
constexpr int RED = 0xFF0000;

// One row: its label, its control and the field it edits; rows with a false
// `shown` are left out and the rows under them move up.
struct option_row {
    const char* label = nullptr;
    int kind = OPTION_KIND_CHECKBOX;
    // A pointer to member, so a row names an option without being tied to a record; column joins
    // it with fen->options.
    int32_t options::* field = nullptr;
    int max_length = 4;                    // number inputs: characters
    bool shown = true;
};

// Reads a decimal number as the window takes it: an optional sign, digits up
// to the first other character, 0 when there are none; far too long a
// number counts as out of every range.
int64_t read_number(const char* text)
{
    // Reading stops at the first character that is no digit: "12a" gives 12, and "-" or an empty
    // text gives 0.
    const char* at = text;
    bool negative = false;
    if (*at == '-' || *at == '+')
        negative = *at++ == '-';
    int64_t v = 0;
    for (; *at >= '0' && *at <= '9'; at++) {
        v = v * 10 + (*at - '0');
        // Checked after each digit, so v is at most 2147483647 before the next multiplication by
        // ten and cannot overflow 64 bits however long the text is.
        if (v > INT32_MAX)
            return negative ? INT64_MIN : INT64_MAX;
    }
    return negative ? -v : v;
}

// Holds what both columns of one tab need while it is built; cx and cy are the centre of the
// surface, from which the rows are placed.
struct tab_builder {
    fenclient* fen = nullptr;
    panel* p = nullptr;
    option_binding* b = nullptr;
    int cx = 0;
    int cy = 0;

    void column(const option_row* rows, int count, bool right)
    {
        // Counts shown rows only, while i walks the whole table.
        int k = 0;
        for (int i = 0; i < count; i++) {
            const option_row& r = rows[i];
            if (!r.shown)
                continue;
            // Rows are 18 pixels apart from cy - 66, so the third shown row lies at cy - 30. The
            // count moves on only here, after the hidden rows are passed over, so they leave no
            // gap.
            const int y = cy - 66 + 18 * k++;
            const int label_x = right ? cx + 2 : cx - 156;
            // A label takes a panel index of its own. Marking it NONE makes refresh and apply pass
            // over it.
            const int label = panel_add_text(p, label_x, y, r.label, 1, 0);
            if (label >= 0 && label < OPTION_BINDING_CONTROLS)
                b->kinds[label] = OPTION_KIND_NONE;
            // The control follows the measured end of its own label, so controls in a column do
            // not line up; the 2 pixels between cx - 156 and cx - 154 are the gap.
            const int x = (right ? cx + 4 : cx - 154) + surface_text_width(r.label, 1);
            const int control = r.kind == OPTION_KIND_CHECKBOX
                                    ? panel_add_checkbox(p, x, y - 7, 14, 14)
                                    : panel_add_text_input(p, x, y, 150, 15, 1, r.max_length, 0, 1);
            // An index outside the binding arrays must not be written; such a control stays
            // unbound and edits no option.
            if (control < 0 || control >= OPTION_BINDING_CONTROLS)
                continue;
            b->kinds[control] = static_cast<int8_t>(r.kind);
            // The address of the live field, not a copy: fen->options must stay the same record
            // for as long as these bindings are used.
            b->option_fields[control] = &(fen->options->*r.field);
        }
    }
};

// Takes the tables as array references, so the row counts come from the arrays themselves and
// adding a row needs no other change.
template <size_t L, size_t R>
void build_tab(fenclient* fen, int tab, const option_row (&left)[L], const option_row (&right)[R])
{
    panel* p = new panel;
    // The panel is given the same limit that bounds the binding arrays, since both are addressed
    // by one index.
    panel_new(p, fen->surface, OPTION_BINDING_CONTROLS);
    fen->additional_options[tab] = p;
    option_binding* b = &fen->additional_option_bindings[tab];
    tab_builder t{fen, p, b, fen->surface->width / 2, fen->surface->height / 2};
    t.column(left, static_cast<int>(L), false);
    t.column(right, static_cast<int>(R), true);
    // Gives the new controls their starting values; it has to follow both columns, as it visits
    // the controls added so far.
    fenclient_refresh_additional_options_panel(p, b);
}

// Half-open: lo belongs to the range, hi does not.
bool in(int v, int lo, int hi)
{
    return v >= lo && v < hi;
}

// One snapshot of the window centre and the mouse. Drawing and input both test through it, so the
// text that lights up red is the text a click will hit.
struct areas {
    int cx = 0;
    int cy = 0;
    int x = 0;
    int y = 0;
    // The right edge is left out, so x minus the left edge is 0..319 and dividing by 80 yields a
    // tab from 0 to 3.
    bool tab_row() const { return x >= cx - 160 && x < cx + 160 && y >= cy - 100 && y <= cy - 76; }
    bool close() const { return x > cx + 72 && x < cx + 160 && in(y, cy - 112, cy - 100); }
    bool save() const { return x > cx + 70 && x < cx + 160 && in(y, cy + 100, cy + 112); }
    // This link ends at cx - 60 and the next starts at cx - 58, so the column between them belongs
    // to neither.
    bool default_link() const { return x >= cx - 102 && x <= cx - 60 && y > cy + 92 && y < cy + 112; }
    bool vanilla_link() const { return x >= cx - 58 && x <= cx - 20 && y > cy + 92 && y < cy + 112; }
};

areas areas_of(const fenclient* fen)
{
    return {fen->surface->width / 2, fen->surface->height / 2, fen->mouse_x, fen->mouse_y};
}

// Only fills in and shows the confirm dialog; the options are not changed here. The kind tells the
// two presets apart: 2 for defaults, 3 for vanilla.
void open_reset(fenclient* fen, const char* line2, int kind)
{
    fen->confirm_line1 = "Are you sure you wish to reset the";
    fen->confirm_line2 = line2;
    fen->confirm_kind = kind;
    fen->confirm_shown = 1;
}

} // namespace

// Returns with no tab built if the surface or the options are missing. Destroy must run before a
// second call, because build_tab overwrites the panel pointers without freeing them.
void fenclient_create_additional_options(fenclient* fen)
{
    if (!fen->surface || !fen->options)
        return;
    // Indexes that no control claims stay NONE, so neither refresh nor apply acts on them.
    for (option_binding& b : fen->additional_option_bindings)
        for (int8_t& k : b.kinds)
            k = OPTION_KIND_NONE;
    const options* o = fen->options;
    constexpr int N = OPTION_KIND_NUMBER;
    constexpr int C = OPTION_KIND_CHECKBOX;
    // Values left out of a row take the defaults of option_row: 4 characters and shown. The
    // wording of the last label is chosen at build time from the members option.
    const option_row game_left[] = {
        {"@whi@Members (restart): ", C, &options::members},
        {"@whi@Idle logout: ", C, &options::idle_logout},
        {"@whi@Remember username:", C, &options::remember_username},
        {"@whi@Remember password: ", C, &options::remember_password},
        {"@whi@Diversify NPCs: ", C, &options::diversify_npcs},
        {o->members ? "@whi@Rename Herblaw items: " : "@whi@Show potion dosage: ", C, &options::rename_herblaw_items},
    };
    // The 4 in the first row is there only to reach the shown flag after it. With version_entity
    // at 8 that row is dropped and "Show roofs" takes the top place.
    const option_row game_right[] = {
        {"@whi@HQ sprites (restart): ", C, &options::tga_sprites, 4, o->version_entity > 8},
        {"@whi@Show roofs: ", C, &options::show_roofs},
        {"@whi@Interlace (F1): ", C, &options::interlace},
        {"@whi@Low memory (restart): ", C, &options::lowmem},
        {"@whi@Underground flicker: ", C, &options::flicker},
        {"@whi@Fog of war: ", C, &options::fog_of_war},
        {"@whi@Field of view: ", N, &options::field_of_view, 3},
    };
    // Nine rows fill a column: the ninth lies at cy + 78, above the rule drawn at cy + 92, while a
    // tenth would land at cy + 96, below it.
    const option_row controls_left[] = {
        {"@whi@Mouse wheel: ", C, &options::mouse_wheel},
        {"@whi@Middle click camera: ", N, &options::middle_click_camera},
        {"@whi@Zoom camera: ", C, &options::zoom_camera},
        {"@whi@Tab message respond: ", C, &options::tab_respond},
        {"@whi@Option number keys: ", C, &options::option_numbers},
        {"@whi@Compass menu: ", C, &options::compass_menu},
        {"@whi@Transaction menus: ", C, &options::transaction_menus},
        {"@whi@Offer-X: ", C, &options::offer_x},
        {"@whi@Last Offer-X: ", C, &options::last_offer_x},
    };
    const option_row controls_right[] = {
        {"@whi@Hold to buy/sell in shop: ", C, &options::hold_to_buy},
        {"@whi@Vertical drag (touch): ", N, &options::touch_vertical_drag},
        {"@whi@Horizontal pinch (touch): ", N, &options::touch_pinch},
        {"@whi@Menu delay (touch): ", N, &options::touch_menu_delay},
    };
    const option_row ui_left[] = {
        {"@whi@Display FPS: ", C, &options::display_fps},
        {"@whi@UI Scale: ", C, &options::ui_scale},
        {"@whi@Anti-alias: ", C, &options::anti_alias},
        {"@whi@Number commas: ", C, &options::number_commas},
        {"@whi@Remaining XP: ", C, &options::remaining_experience},
        {"@whi@Total XP: ", C, &options::total_experience},
        {"@whi@XP drops: ", C, &options::experience_drops},
        {"@whi@Inventory count: ", C, &options::inventory_count},
        {"@whi@K/M amounts: ", C, &options::condense_item_amounts},
    };
    // The two version tests are independent: at version_media 50 the wiki row is shown and the
    // certificate row is not, at 40 both are gone and seven rows remain.
    const option_row ui_right[] = {
        {"@whi@Wilderness warning: ", C, &options::wilderness_warning},
        {"@whi@Certificate items: ", C, &options::certificate_items, 4, o->version_media >= 59},
        {"@whi@Status bars: ", C, &options::status_bars},
        {"@whi@Ground item highlight: ", C, &options::ground_item_text},
        {"@whi@Hover tooltip: ", C, &options::show_hover_tooltip},
        {"@whi@Wiki lookup: ", C, &options::wiki_lookup, 4, o->version_media > 42},
        {"@whi@Style outside combat: ", C, &options::combat_style_always},
        {"@whi@Text effect FPS: ", N, &options::ran_target_fps},
        {"@whi@Keyboard on right: ", C, &options::touch_keyboard_right},
    };
    const option_row bank_left[] = {
        {"@whi@Always multi-withdraw: ", C, &options::bank_multi_withdraw},
        {"@whi@Search items: ", C, &options::bank_search},
        {"@whi@Show capacity: ", C, &options::bank_capacity},
        {"@whi@Show total value: ", C, &options::bank_value},
        {"@whi@Bank expand: ", C, &options::bank_expand},
        {"@whi@Bank scrollbar: ", C, &options::bank_scroll},
        {"@whi@Bank menus: ", C, &options::bank_menus},
        {"@whi@Show inventory: ", C, &options::bank_inventory},
    };
    const option_row bank_right[] = {
        {"@whi@Maintain slot: ", C, &options::bank_maintain_slot},
    };
    // The row tables are locals and end with this function; the bindings outlast them because they
    // point into fen->options.
    build_tab(fen, 0, game_left, game_right);
    build_tab(fen, 1, controls_left, controls_right);
    build_tab(fen, 2, ui_left, ui_right);
    build_tab(fen, 3, bank_left, bank_right);
}

void fenclient_destroy_additional_options(fenclient* fen)
{
    // A reference to the array element, so that the null below lands in fen: a second destroy then
    // finds nothing to free, and the getter returns null.
    for (panel*& p : fen->additional_options) {
        if (p)
            panel_destroy(p);
        delete p;
        p = nullptr;
    }
}

panel* fenclient_get_additional_options_panel(fenclient* fen)
{
    const int tab = fen->additional_options_tab;
    return tab >= 0 && tab < ADDITIONAL_OPTIONS_TABS ? fen->additional_options[tab] : nullptr;
}

// For a tab in range this is non-null even when its panel was not built, which is why apply tests
// both pointers.
option_binding* fenclient_get_additional_options_bindings(fenclient* fen)
{
    const int tab = fen->additional_options_tab;
    return tab >= 0 && tab < ADDITIONAL_OPTIONS_TABS ? &fen->additional_option_bindings[tab] : nullptr;
}

void fenclient_refresh_additional_options_panel(panel* p, const option_binding* b)
{
    if (!p || !b)
        return;
    // Bounded by the panel's count and by the binding arrays, as the index is used in both.
    for (int i = 0; i < p->control_count && i < OPTION_BINDING_CONTROLS; i++) {
        int32_t* field = b->option_fields[i];
        if (!field)
            continue;
        if (b->kinds[i] == OPTION_KIND_CHECKBOX) {
            panel_set_active(p, i, *field);
        } else if (b->kinds[i] == OPTION_KIND_NUMBER) {
            // The longest 32-bit value, -2147483648, needs 12 bytes with its terminator.
            char text[16];
            std::snprintf(text, sizeof text, "%d", *field);
            panel_update_text(p, i, text);
        }
    }
}

void fenclient_refresh_additional_options(fenclient* fen)
{
    for (int t = 0; t < ADDITIONAL_OPTIONS_TABS; t++)
        fenclient_refresh_additional_options_panel(fen->additional_options[t], &fen->additional_option_bindings[t]);
}

// Checkboxes store 0 or 1; a number outside its range is refused as the
// options file refuses it, so what is saved loads back the same.
void fenclient_apply_additional_options(fenclient* fen)
{
    panel* p = fenclient_get_additional_options_panel(fen);
    const option_binding* b = fenclient_get_additional_options_bindings(fen);
    if (!p || !b)
        return;
    for (int i = 0; i < p->control_count && i < OPTION_BINDING_CONTROLS; i++) {
        int32_t* field = b->option_fields[i];
        if (!field)
            continue;
        if (b->kinds[i] == OPTION_KIND_CHECKBOX) {
            *field = panel_is_active(p, i) ? 1 : 0;
        } else if (b->kinds[i] == OPTION_KIND_NUMBER) {
            // Compared as 64 bits before the cast, so a huge number is refused instead of wrapping
            // into range. The field's address tells options_accepts which option's limits apply.
            // An empty input reads as 0 and is stored only if 0 is accepted.
            const int64_t v = read_number(panel_get_text(p, i));
            if (v >= INT32_MIN && v <= INT32_MAX && options_accepts(fen->options, field, static_cast<int32_t>(v)))
                *field = static_cast<int32_t>(v);
        }
    }
}

void fenclient_draw_additional_options(fenclient* fen)
{
    surface* s = fen->surface;
    if (!s)
        return;
    // Surface-wide state: set for all the text of this window and put back at the end according to
    // logged_in.
    s->draw_string_shadow = 1;
    const areas a = areas_of(fen);
    const int cx = a.cx;
    const int cy = a.cy;
    surface_draw_box(s, cx - 160, cy - 112, 320, 12, 0x0000C0);
    surface_draw_string(s, "Additional options", cx - 159, cy - 102, 1, WHITE);
    surface_draw_box_alpha(s, cx - 160, cy - 100, 320, 212, 0x989898, 224);
    surface_draw_string_right(s, "Close window", cx + 158, cy - 102, 1, a.close() ? RED : WHITE);
    const int tab = fen->additional_options_tab;
    surface_draw_tabs(s, cx - 160, cy - 100, 320, 24, TAB_NAMES, ADDITIONAL_OPTIONS_TABS, tab);
    surface_draw_line_horizontal(s, cx - 152, cy + 92, 304, 0);
    char line[96];
    // The colour tags sit inside one string; @whi@ after "default" ends the highlight before the
    // slash.
    std::snprintf(line, sizeof line, "Reset to: @%s@default @whi@/ @%s@vanilla", a.default_link() ? "red" : "whi",
                  a.vanilla_link() ? "red" : "whi");
    surface_draw_string(s, line, cx - 156, cy + 107, 1, WHITE);
    surface_draw_string(s, "Save and close", cx + 70, cy + 107, 1, a.save() ? RED : WHITE);
    // Drawn after the background and the tab row, so the controls lie on top of them.
    if (panel* p = fenclient_get_additional_options_panel(fen))
        panel_draw(p);
    s->draw_string_shadow = fen->logged_in ? 1 : 0;
}

void fenclient_handle_additional_options_input(fenclient* fen)
{
    if (!fen->surface)
        return;
    const areas a = areas_of(fen);
    const bool press = fen->mouse_button_down == 1;
    // Switched before the panel is fetched, so the rest of this step works on the new tab. With cx
    // at 256 a press at x = 200 gives 104 / 80 = 1, "Controls".
    if (press && a.tab_row())
        fen->additional_options_tab = (a.x - (a.cx - 160)) / 80;
    // Runs before any apply below, so a checkbox toggled by this press is already in its new state
    // when it is read. It also runs without a press, for holding and scrolling.
    if (panel* p = fenclient_get_additional_options_panel(fen))
        panel_handle_mouse(p, fen->mouse_x, fen->mouse_y, fen->mouse_button_down, fen->mouse_button_held,
                           fen->mouse_scroll);
    if (press) {
        if (a.close()) {
            fen->show_additional_options = 0;
        } else if (a.save()) {
            // The values must be in the options before they are saved, or the file would miss the
            // edits of this tab.
            fenclient_apply_additional_options(fen);
            options_save(fen->options);
            fen->show_additional_options = 0;
        } else if (a.default_link()) {
            open_reset(fen, "options to defaults?", 2);
        } else if (a.vanilla_link()) {
            open_reset(fen, "options to vanilla?", 3);
        }
        // Reached on each left press, "Close window" included: closing keeps the values in memory
        // and only leaves the file unwritten.
        fenclient_apply_additional_options(fen);
    }
    // Uses up the press, so the next step does not handle it again.
    fen->mouse_button_down = 0;
}
