// The combat style box at the top left of the view, shown while the player
// fights (or always, by option): four styles, the chosen one in red; a click
// chooses one and tells the server, which keeps its own.
#pragma once

struct fenclient;

constexpr int COMBAT_STYLE_COUNT = 4;   // 0 controlled, 1 aggressive, 2 accurate, 3 defensive
constexpr int COMBAT_STYLE_WIDE = 390;  // surfaces at least this wide get the long texts

// Takes this frame's click on the box, then draws it.
void fenclient_draw_combat_style(fenclient* fen);
