// The in-game update step and frame. Until the world view exists the game
// draws black.
#include <cstdio>
#include <cstring>

#include "fenclient.h"
#include "surface.h"

// Until the world view exists an in-game step only keeps the connection and
// reads the server's messages.
void fenclient_update_game(fenclient* fen)
{
    fenclient_handle_packets(fen);
}

void fenclient_draw_game(fenclient* fen)
{
    if (!fen->surface)
        return;
    fen->surface->draw_string_shadow = 1;
    surface_clear(fen->surface);
    surface_present(fen->surface);
}

// The scene's billboards and the item grid call back into the game. Until
// characters, ground items and the inventory exist there is nothing to draw
// or count.
void fenclient_draw_player(fenclient*, int, int, int, int, int, int, int, float, float) {}
void fenclient_draw_npc(fenclient*, int, int, int, int, int, int, int, float, float) {}
void fenclient_draw_ground_item(fenclient*, int, int, int, int, int, float, float) {}
void fenclient_draw_tile_bubble(fenclient*, int, int, int, int, int, float) {}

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
