// The amount entries and the amount box. The typed text itself is kept and
// converted by the keyboard handler (fenclient_amount_add_char,
// fenclient_parse_amount); a text too large for an amount becomes -1, which
// no owner takes.
#include "ui/amount.h"

#include <cstdio>

#include "fenclient.h"
#include "options.h"
#include "surface.h"
#include "ui/menu.h"
#include "ui/tabs.h"

namespace {

// Kept in step with the comparisons in fenclient_add_offer_menu_items that stop the last amount
// from repeating one of these.
constexpr int FIXED_AMOUNTS[] = {1, 5, 10, 50};
// The box is drawn from cx - 82 and cy - 35, half of these sizes; change them together.
constexpr int BOX_WIDTH = 164;
constexpr int BOX_HEIGHT = 70;

// The Cancel band: strictly inside cx - 20 .. cx + 20, cy + 20 .. cy + 60.
bool over_cancel(const fenclient* fen)
{
    const int cx = fen->surface->width / 2;
    const int cy = fen->surface->height / 2;
    return fen->mouse_x > cx - 20 && fen->mouse_x < cx + 20 && fen->mouse_y > cy + 20 && fen->mouse_y < cy + 60;
}

} // namespace

// With 12 available, both options on and a last amount of 7, the rows are 1, 5, 10, 7, X, All and
// Examine. Returns the Examine entry, else the last amount entry made, or null if there was none.
menu_item* fenclient_add_offer_menu_items(fenclient* fen, const char* verb, int type, int item_id, int available,
                                          const char* target, int last_amount)
{
    const options* o = fen->options;
    menu_item* last = nullptr;
    char action[64];
    // Captures action by reference, so the text must be written before each call.
    auto add = [&](int amount) {
        menu_item* m = fenclient_tab_menu_entry(fen, type, action, target, item_id, 0, amount);
        if (m)
            last = m;
    };
    for (int n : FIXED_AMOUNTS) {
        if (available >= n) {
            std::snprintf(action, sizeof action, "%s-%d", verb, n);
            add(n);
        }
    }
    if (o->offer_x) {
        const int n = last_amount;
        // A fixed amount is skipped because its own row already covers it.
        if (o->last_offer_x && n != 0 && n != 1 && n != 5 && n != 10 && n != 50 && available >= n && n > 0) {
            std::snprintf(action, sizeof action, "%s-%d", verb, n);
            add(n);
        }
        if (available >= 2) {
            std::snprintf(action, sizeof action, "%s-X", verb);
            // Negative to stand apart from real amounts while still carrying how many there are:
            // 30 available gives -30.
            add(-available);
        }
        if (available >= 1) {
            std::snprintf(action, sizeof action, "%s-All", verb);
            add(available);
        }
    }
    menu_item* m = fenclient_tab_menu_entry(fen, MENU_ITEM_EXAMINE, "Examine", target, item_id, 0, 0);
    return m ? m : last;
}

void fenclient_draw_offer_x_input(fenclient* fen)
{
    surface* s = fen->surface;
    const int cx = s->width / 2;
    const int cy = s->height / 2;
    surface_draw_box(s, cx - 82, cy - 35, BOX_WIDTH, BOX_HEIGHT, 0);
    surface_draw_box_edge(s, cx - 82, cy - 35, BOX_WIDTH, BOX_HEIGHT, 0xFFFFFF);
    surface_draw_string_centre(s, "Enter an amount", cx, cy - 15, 4, 0xFFFFFF);
    char typed[16];
    // The asterisk stands as a cursor after the text; the buffer shows at most 15 characters.
    std::snprintf(typed, sizeof typed, "%s*", fen->offer_x_input);
    surface_draw_string_centre(s, typed, cx, cy + 5, 4, 0xFFFFFF);
    surface_draw_string_centre(s, "Cancel", cx, cy + 28, 1, over_cancel(fen) ? 0xFFFF00 : 0xFFFFFF);
}

void fenclient_handle_offer_x_input(fenclient* fen)
{
    if (fen->last_mouse_click != 1 || !over_cancel(fen))
        return;                              // a right click leaves the box open
    // Drops the typed text, so the box does not reopen with it, and uses up the click.
    fen->offer_x_input[0] = '\0';
    fen->offer_x_shown = 0;
    fen->last_mouse_click = 0;
}
