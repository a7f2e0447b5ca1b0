// The inventory tab: the 30 slots as a grid under the tab icons, worn items
// on red, stack amounts in yellow, and the entries of the slot under the
// mouse (the bank's deposit entries while the bank is open).
#pragma once

struct fenclient;

// The grid's shape for a surface height: 5 x 6 from 260 pixels, else 6 x 5.
struct inventory_layout {
    int columns = 5;
    int rows = 6;
    int width = 245;                         // pixels
    int height = 204;
    int x = 0;                               // left edge
    int y = 36;                              // top
};

constexpr int INVENTORY_CELL_WIDTH = 49;
constexpr int INVENTORY_CELL_HEIGHT = 34;

inventory_layout fenclient_inventory_layout(const fenclient* fen);
// Draws the grid and, with menu building allowed, adds the hovered slot's
// entries.
void fenclient_draw_inventory_tab(fenclient* fen, int menu_allowed);
// The entries of inventory slot `slot` by the first case that applies: wiki
// mode, the bank, a selected spell, a selected item, or the item's own.
void fenclient_add_inventory_menu_items(fenclient* fen, int slot);
