// The login screen: the cross-fading backdrop, the welcome, new-user and
// existing-user panels, in a small and a large layout.
#pragma once

struct fenclient;

constexpr int LOGIN_PANEL_CONTROLS = 50;

// The small layout serves surfaces narrower than 512 or lower than 346.
bool fenclient_login_is_small(const fenclient* fen);

void fenclient_create_login_panels(fenclient* fen);
void fenclient_destroy_login_panels(fenclient* fen);
void fenclient_reset_login_screen(fenclient* fen);
void fenclient_render_login_backgrounds(fenclient* fen);
void fenclient_draw_login_screen(fenclient* fen);
void fenclient_show_login_status(fenclient* fen, const char* line1, const char* line2);
void fenclient_handle_login_screen_input(fenclient* fen);
