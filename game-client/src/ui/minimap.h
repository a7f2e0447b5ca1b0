// The Map tab: the region's minimap picture turned with the camera about the
// local player, dots for scenery, ground items, NPCs and players (friends
// online here in green), the compass with its Look entries, and walking to a
// clicked tile.
#pragma once

struct fenclient;

// Draws the tab and handles its mouse (menu building allowed: entries and
// the walk).
void fenclient_draw_minimap_tab(fenclient* fen, int menu_allowed);
// A plus of two 3-pixel lines centred on (x, y), when the centre lies within
// the clip rectangle widened by 2 pixels.
void fenclient_draw_minimap_dot(fenclient* fen, int x, int y, int colour);
// The region tile a click at (rx, ry) from the panel's corner stands for.
void fenclient_minimap_click_tile(const fenclient* fen, int rx, int ry, int* tile_x, int* tile_y);
