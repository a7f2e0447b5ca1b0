// The inventory grid. Cells are 49 x 34; the tab's rectangle reaches up to
// y 0 so that the mouse can come down from the icons without closing it.
#include "ui/inventory.h"

#include <cstdio>

#include "fenclient.h"
#include "game_data.h"
#include "options.h"
#include "surface.h"
#include "ui/amount.h"
#include "ui/menu.h"
#include "ui/tabs.h"

namespace {

constexpr int SPELL_ON_ITEM = 3;             // spell type cast on an inventory item
constexpr int WIELD_MASK = 0x18;             // wear slots held in the hands
constexpr int WORN_COLOUR = 0xFF0000;
constexpr int CELL_COLOUR = 0xB5B5B5;
constexpr int AMOUNT_COLOUR = 0xFFFF00;

// Names in the item and spell tables may be null, and passing a null pointer to a "%s" format is
// undefined behaviour.
const char* text_or_empty(const char* s)
{
    return s ? s : "";
}

} // namespace

inventory_layout fenclient_inventory_layout(const fenclient* fen)
{
    inventory_layout l;
    // Five columns need 36 + 204 = 240 pixels of height. Turning the grid to six columns brings
    // its lower edge up to 36 + 170 = 206, at the price of a width of 294 instead of 245.
    if (fen->surface->height < 260) {
        l.columns = 6;
        l.rows = 5;
    }
    l.width = l.columns * INVENTORY_CELL_WIDTH;
    l.height = l.rows * INVENTORY_CELL_HEIGHT;
    // Three pixels stay free at the right: on a 512 wide surface the five-column grid starts at
    // 512 - 245 - 3 = 264.
    l.x = fen->surface->width - l.width - 3;
    return l;
}

void fenclient_add_inventory_menu_items(fenclient* fen, int slot)
{
    // The slot comes from mouse arithmetic and may name an empty cell. Checking the array size as
    // well as the item count keeps the reads below in bounds whatever the count says.
    if (slot < 0 || slot >= fen->inventory_item_count || slot >= FENCLIENT_MAX_INVENTORY)
        return;
    const int id = fen->inventory_items[slot];
    const item_definition* def = game_data_item(id);
    if (!def)
        return;
    char target[80];
    std::snprintf(target, sizeof target, "@lre@%s", text_or_empty(def->name));
    char action[96];
    if (fen->wiki_mode) {
        fenclient_tab_wiki_thing(fen, target, "item", id);
        return;
    }
    // While the bank is open this case wins over a selected spell or item. It offers the total
    // held of that item id, not just what lies in this slot.
    if (fen->bank_shown) {
        fenclient_add_offer_menu_items(fen, "Deposit", MENU_BANK_DEPOSIT, id, fenclient_get_inventory_count(fen, id),
                                       target, fen->bank_last_deposit_x);
        return;
    }
    // Index 0 is a valid spell and a negative value means none is selected. The upper bound is
    // checked before the table is read.
    if (fen->selected_spell >= 0) {
        if (fen->selected_spell < game_data.spell_count) {
            const spell_definition& spell = game_data.spells[static_cast<size_t>(fen->selected_spell)];
            if (spell.type == SPELL_ON_ITEM) {
                std::snprintf(action, sizeof action, "Cast %s on", text_or_empty(spell.name));
                fenclient_tab_menu_entry(fen, MENU_INVENTORY_CAST, action, target, slot, fen->selected_spell, 0);
            }
        }
        return;                              // other spells take no item
    }
    if (fen->selected_item >= 0) {
        std::snprintf(action, sizeof action, "Use %s with:", fen->selected_item_name);
        fenclient_tab_menu_entry(fen, MENU_INVENTORY_USE_WITH, action, target, slot, fen->selected_item, 0);
        return;
    }
    // A worn item offers Remove whatever its mask says. Otherwise a bit within 0x18 gives Wield
    // and other bits give Wear: mask 0x10 reads Wield, 0x20 reads Wear, and 0 adds neither entry.
    if (fen->inventory_equipped[slot] == 1)
        fenclient_tab_menu_entry(fen, MENU_INVENTORY_UNWEAR, "Remove", target, slot, 0, 0);
    else if (def->wear_mask & WIELD_MASK)
        fenclient_tab_menu_entry(fen, MENU_INVENTORY_WEAR, "Wield", target, slot, 0, 0);
    else if (def->wear_mask != 0)
        fenclient_tab_menu_entry(fen, MENU_INVENTORY_WEAR, "Wear", target, slot, 0, 0);
    if (def->command && def->command[0])
        fenclient_tab_menu_entry(fen, MENU_INVENTORY_COMMAND, def->command, target, slot, 0, 0);
    fenclient_tab_menu_entry(fen, MENU_INVENTORY_USE, "Use", target, slot, 0, 0);
    fenclient_tab_menu_entry(fen, MENU_INVENTORY_DROP, "Drop", target, slot, 0, 0);
    // Examine passes the item id, while the other entries of this group pass the slot, so a
    // handler must not mix the two up.
    fenclient_tab_menu_entry(fen, MENU_ITEM_EXAMINE, "Examine", target, id, 0, 0);
}

void fenclient_draw_inventory_tab(fenclient* fen, int menu_allowed)
{
    surface* s = fen->surface;
    const inventory_layout l = fenclient_inventory_layout(fen);
    fen->ui_tab_min_x = l.x;
    fen->ui_tab_max_x = s->width;
    // These four limits are published on each draw for the code that decides whether the mouse is
    // still on the tab, so they have to follow the layout.
    fen->ui_tab_min_y = 0;
    fen->ui_tab_max_y = l.y + l.height;
    if (fen->options->version_media > 58)
        fenclient_draw_ui_tab_label(fen, 1, l.width, l.x, 26);
    const int count = fen->inventory_item_count;
    for (int i = 0; i < FENCLIENT_MAX_INVENTORY; ++i) {
        // Slots fill row by row. With five columns slot 7 falls in column 2 of row 1, at l.x + 98
        // and l.y + 34.
        const int cx = l.x + (i % l.columns) * INVENTORY_CELL_WIDTH;
        const int cy = l.y + (i / l.columns) * INVENTORY_CELL_HEIGHT;
        const bool filled = i < count;
        surface_draw_box_alpha(s, cx, cy, INVENTORY_CELL_WIDTH, INVENTORY_CELL_HEIGHT,
                               filled && fen->inventory_equipped[i] == 1 ? WORN_COLOUR : CELL_COLOUR, 128);
        // Empty cells still get their background, so the grid keeps its full shape; the item
        // arrays are read for filled slots alone.
        if (!filled)
            continue;
        const int id = fen->inventory_items[i];
        fenclient_draw_item(fen, cx, cy, INVENTORY_CELL_WIDTH, INVENTORY_CELL_HEIGHT, id);
        const item_definition* def = game_data_item(id);
        if (def && !def->not_stackable) {
            char amount[16];
            fenclient_format_item_amount(fen, fen->inventory_amounts[i], amount, sizeof amount);
            surface_draw_string(s, amount, cx + 1, cy + 10, 1, AMOUNT_COLOUR);
        }
    }
    // The lines come after the cells, because backgrounds and item pictures would cover them.
    // Counting from 1 draws the inner divisions and leaves the outer border bare.
    for (int k = 1; k < l.columns; ++k)
        surface_draw_line_vertical(s, l.x + INVENTORY_CELL_WIDTH * k, l.y, l.height, 0);
    for (int k = 1; k < l.rows; ++k)
        surface_draw_line_horizontal(s, l.x, l.y + INVENTORY_CELL_HEIGHT * k, l.width, 0);
    if (!menu_allowed)
        return;
    const int dx = fen->mouse_x - l.x;
    const int dy = fen->mouse_y - l.y;
    // Negative offsets must be refused before the division: it rounds towards zero, so an offset
    // of -10 would count as column 0.
    if (dx < 0 || dy < 0 || dx > l.width || dy > l.height)
        return;
    // This reverses the cell placement above: an offset of (100, 40) in five columns gives 5 * 1 +
    // 2 = slot 7. Slots without an item are turned away by the called method.
    fenclient_add_inventory_menu_items(fen, l.columns * (dy / INVENTORY_CELL_HEIGHT) + dx / INVENTORY_CELL_WIDTH);
}
