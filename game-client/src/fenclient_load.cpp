// The progress screen, the loaders that turn archive entries into engine
// objects, and the start of the game.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fenclient.h"
#include "surface.h"
#include "platform.h"
#include "utility.h"

void fenclient_draw_loading_progress(fenclient* fen, int, const char*)
{
    if (!fen->surface)
        return;
    surface_clear(fen->surface);
    surface_present(fen->surface);
}

void fenclient_load_library(fenclient*) {}

void fenclient_start_game(fenclient* fen)
{
    fen->target_frame_ms = 20;
}
