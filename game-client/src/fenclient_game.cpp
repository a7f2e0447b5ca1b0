// What the item grid asks of the game: an item's picture, an amount's text
// and the inventory's count of an item.
#include <cstdio>
#include <cstring>

#include "fenclient.h"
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

int fenclient_get_inventory_count(fenclient*, int)
{
    return 0;
}
