// The login screen.
#include "ui/login.h"

#include <cstring>

#include "fenclient.h"
#include "surface.h"
#include "platform.h"

bool fenclient_login_is_small(const fenclient* fen)
{
    return fen->host.screen.width < 512 || fen->host.screen.height < 346;
}

void fenclient_create_login_panels(fenclient*) {}

void fenclient_destroy_login_panels(fenclient*) {}

void fenclient_reset_login_screen(fenclient* fen)
{
    fen->logged_in = 0;
    fen->login_screen = 0;
    std::memset(fen->login_username, 0, sizeof fen->login_username);
    std::memset(fen->login_password, 0, sizeof fen->login_password);
    fen->known_player_count = 0;
    fen->known_npc_count = 0;
}

void fenclient_render_login_backgrounds(fenclient*) {}

void fenclient_draw_login_screen(fenclient* fen)
{
    if (!fen->surface)
        return;
    surface_clear(fen->surface);
    surface_present(fen->surface);
}

void fenclient_show_login_status(fenclient* fen, const char*, const char*)
{
    fenclient_draw_login_screen(fen);
    fenclient_reset_timings(fen);
}

void fenclient_handle_login_screen_input(fenclient*) {}
