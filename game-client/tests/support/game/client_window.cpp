#include "client_window.h"

#include <cstdlib>

#include "platform.h"

client_window::client_window(void (*prepare)(fenclient*))
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fenclient_new(fen.get());
    if (prepare)
        prepare(fen.get());
    fenclient_start_application(fen.get(), "test");
    fenclient_create_surfaces(fen.get());
}

client_window::~client_window()
{
    fenclient_close_application(fen.get());
}
