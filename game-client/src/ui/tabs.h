// The tab bar at the top right: Inventory, Map, Stats, Spellbook, Friends and
// Options open while the mouse rests on their icons and close when it leaves
// both the icons and the open panel. The icon row itself and the inventory
// counter are drawn by the frame (fenclient_draw_ui_tabs).
#pragma once

struct fenclient;
struct menu_item;

constexpr int UI_TAB_COUNT = 6;
constexpr int UI_TAB_INVENTORY = 1;
constexpr int UI_TAB_MAP = 2;
constexpr int UI_TAB_STATS = 3;
constexpr int UI_TAB_MAGIC = 4;
constexpr int UI_TAB_FRIENDS = 5;
constexpr int UI_TAB_OPTIONS = 6;

extern const char* const ui_tab_names[UI_TAB_COUNT];

// The paged tabs' panel (Stats, Magic, Friends): the page strip under the
// icons, then the box of the open page.
constexpr int UI_TAB_PANEL_WIDTH = 196;
constexpr int UI_TAB_STRIP_Y = 36;            // top of the page strip
constexpr int UI_TAB_STRIP_HEIGHT = 24;
constexpr int UI_TAB_BOX_Y = 60;              // top of the page's box
constexpr int UI_TAB_BOX_HEIGHT = 158;        // Magic and Friends (Stats sizes its own)
constexpr int UI_TAB_PANEL_BOTTOM = 240;      // Magic and Friends

// Opens, switches and closes tabs from the mouse; with menu building
// allowed, adds a wiki entry for the icon under the mouse in wiki mode.
void fenclient_handle_ui_tabs_input(fenclient* fen, int menu_allowed);
// The open tab's panel, its highlighted icon and the counter on top.
void fenclient_draw_active_ui_tab(fenclient* fen, int menu_allowed);
// The title strip across the top of a tab panel, `width` pixels at (x, y).
void fenclient_draw_ui_tab_label(fenclient* fen, int strip, int width, int x, int y);
// The tab (1 to 6) whose icon holds the point, 0 for none.
int fenclient_ui_tab_at(const fenclient* fen, int x, int y);

// ---- the right-click menu's adders as the tabs use them ----
// One entry of the frame's menu (texts cut, index, param and amount set);
// null when the menu is full.
menu_item* fenclient_tab_menu_entry(fenclient* fen, int type, const char* action, const char* target,
                                    int index, int param, int amount);
// A wiki lookup entry for a page, and one for a thing by kind and id.
void fenclient_tab_wiki_entry(fenclient* fen, const char* target, const char* page);
void fenclient_tab_wiki_thing(fenclient* fen, const char* target, const char* kind, int id);
// A plain walk from the local player's tile to a region tile.
void fenclient_tab_walk_to_tile(fenclient* fen, int x, int y);
