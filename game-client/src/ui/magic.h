// The Spellbook tab: the Magic list, coloured by whether each spell can be
// cast now, and the Prayers list, which switches prayers on and off.
#pragma once

struct fenclient;

constexpr int MAGIC_SKILL = 6;       // its current level limits the spells
constexpr int PRAYER_SKILL = 5;      // its base level limits the prayers, its current level is the points

// The open tab for this frame; with handle_input 1 it also takes the mouse.
void fenclient_draw_magic_tab(fenclient* fen, int handle_input);
