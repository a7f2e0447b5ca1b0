// The small modal boxes drawn over the in-game view: the confirm dialog, the
// server's option menu, the server message box, the welcome box and the
// wilderness warning. Each box handles the frame's click on itself (the
// confirm dialog takes its press in the update step).
#pragma once

struct fenclient;

constexpr int CONFIRM_RESET_DEFAULTS = 2;     // confirm_kind: reset the options to defaults
constexpr int CONFIRM_RESET_VANILLA = 3;      // ... to vanilla, and the window to 512 x 346

void fenclient_draw_confirm(fenclient* fen);
// The update step's press on the confirm dialog: outside or on Cancel closes
// it, OK runs its kind's action and closes it; the press is used up.
void fenclient_handle_confirm_input(fenclient* fen);
// The server's choices at the top left; a number key or a click on an entry
// answers, any click closes the menu.
void fenclient_draw_option_menu(fenclient* fen);
void fenclient_draw_server_message_box(fenclient* fen);
void fenclient_draw_welcome(fenclient* fen);
void fenclient_draw_wilderness_warning(fenclient* fen);
