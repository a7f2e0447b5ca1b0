// The in-game update step and frame. Until the world view exists the game
// draws black.
#include <cstring>

#include "fenclient.h"
#include "surface.h"

void fenclient_update_game(fenclient*) {}

void fenclient_draw_game(fenclient* fen)
{
    if (!fen->surface)
        return;
    surface_clear(fen->surface);
    surface_present(fen->surface);
}
