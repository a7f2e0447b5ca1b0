// The character design screen: six arrow rows (head, hair, gender, top, skin,
// bottom) and Accept, with the character drawn from the front, the side and
// the back. While it is shown it takes the whole update step and frame.
#pragma once

struct fenclient;

constexpr int DESIGN_PANEL_CONTROLS = 100;

// The two buttons of one arrow row.
struct design_arrows {
    int left = 0;
    int right = 0;
};

// Builds panel_appearance for the surface's layout (the old one must be gone).
void fenclient_create_appearance_panel(fenclient* fen);
// Frees panel_appearance, when there is one.
void fenclient_destroy_appearance_panel(fenclient* fen);
// One arrow row centred on (x, y): round box, label ("\n" splits it into two
// lines), left and right arrow buttons.
design_arrows fenclient_add_appearance_arrows(fenclient* fen, const char* label, int x, int y);
// One update step of the screen's mouse: the arrows and Accept.
void fenclient_handle_appearance_input(fenclient* fen);
// Draws and presents one frame of the screen.
void fenclient_draw_appearance_panel(fenclient* fen);

// Animation `index` as a head (1) or body (2) part for body type 1 or 2.
bool fenclient_design_is_part(int index, int part, int type);
// Steps `index` by `step` (1 or -1), first moving at least once when `move`
// is set, until it names that part for the type; after one full turn of the
// table without a match the index stays as it was.
int fenclient_design_step(int index, int part, int type, int step, bool move);
