// What the item grid asks of the game: an item's picture, an amount's text
// and the inventory's count of an item.
#include <cstdio>
#include <cstring>

#include "fenclient.h"
#include "game_data.h"
#include "surface.h"

void fenclient_draw_item(fenclient* fen, int x, int y, int width, int height, int item_id)
{
    if (fen->surface)
        surface_draw_item(fen->surface, x, y, width, height, item_id);
}

void fenclient_format_item_amount(fenclient*, int amount, char* text, int text_size)
{
    std::snprintf(text, static_cast<size_t>(text_size), "%d", amount);
}

// Units of a stacking item, slots of one that does not stack.
int fenclient_get_inventory_count(fenclient* fen, int item_id)
{
    const int slots = fen->inventory_item_count < FENCLIENT_MAX_INVENTORY ? fen->inventory_item_count
                                                                          : FENCLIENT_MAX_INVENTORY;
    const bool single = item_id >= 0 && item_id < game_data.item_count &&
                        game_data.items[static_cast<size_t>(item_id)].not_stackable == 1;
    int count = 0;
    for (int i = 0; i < slots; ++i) {
        if (fen->inventory_items[i] == item_id)
            count += single ? 1 : fen->inventory_amounts[i];
    }
    return count;
}
