// The right-click menu: every frame the scene and the open panels add one
// entry per thing the player can do with what lies under the mouse; the
// entries are sorted by type, the first shows as the hover text and is done
// on a left click, and a right click opens the "Choose option" box.
#pragma once

#include <cstddef>
#include <cstdint>

struct fenclient;

constexpr int MENU_TEXT_SIZE = 64;            // action, target and page: 63 characters
constexpr int MENU_START_CAPACITY = 32;
constexpr int MENU_ROW_HEIGHT = 15;           // pixels of a row of the box
constexpr int MENU_HOVER_TEXT_SIZE = 3 * 64 + 40;

// One menu entry. A builder fills the fields its type uses.
struct menu_item {
    int32_t type = 0;                         // a MENU_* number: the action and the sort key
    char action[MENU_TEXT_SIZE] = {};         // the verb shown first
    char target[MENU_TEXT_SIZE] = {};         // what it applies to, with colour codes; may be empty
    char extra[MENU_TEXT_SIZE] = {};          // the wiki page of a lookup entry
    int32_t x = 0;                            // region tile, or world units for characters
    int32_t y = 0;
    int16_t index = 0;                        // server index, slot, id, direction or angle by type
    int16_t param = 0;                        // spell, selected slot or object id by type
    int32_t amount = 0;                       // offer amount (< 0: ask), or an object entry's spell or slot
};

// Menu types, in their sort order: plain actions, walking and the ground
// and self casts, then the variants from 2000 up, examining and Cancel last.
constexpr int32_t MENU_LOOK = 101;                    // compass; index the camera angle
constexpr int32_t MENU_WIKI = 102;                    // extra the page
constexpr int32_t MENU_GROUND_ITEM_CAST = 200;
constexpr int32_t MENU_GROUND_ITEM_USE = 210;
constexpr int32_t MENU_GROUND_ITEM_TAKE = 220;
constexpr int32_t MENU_WALL_CAST = 300;
constexpr int32_t MENU_WALL_USE = 310;
constexpr int32_t MENU_WALL_COMMAND1 = 320;
constexpr int32_t MENU_OBJECT_CAST = 400;
constexpr int32_t MENU_OBJECT_USE = 410;
constexpr int32_t MENU_OBJECT_COMMAND1 = 420;
constexpr int32_t MENU_INVENTORY_CAST = 600;
constexpr int32_t MENU_BANK_WITHDRAW = 601;
constexpr int32_t MENU_BANK_DEPOSIT = 602;
constexpr int32_t MENU_OFFER = 603;
constexpr int32_t MENU_OFFER_REMOVE = 604;
constexpr int32_t MENU_INVENTORY_USE_WITH = 610;
constexpr int32_t MENU_INVENTORY_UNWEAR = 620;
constexpr int32_t MENU_INVENTORY_WEAR = 630;
constexpr int32_t MENU_INVENTORY_COMMAND = 640;
constexpr int32_t MENU_INVENTORY_USE = 650;
constexpr int32_t MENU_INVENTORY_DROP = 660;
constexpr int32_t MENU_NPC_CAST = 700;
constexpr int32_t MENU_NPC_USE = 710;
constexpr int32_t MENU_NPC_ATTACK = 715;
constexpr int32_t MENU_NPC_TALK = 720;
constexpr int32_t MENU_NPC_COMMAND = 725;
constexpr int32_t MENU_PLAYER_CAST = 800;
constexpr int32_t MENU_PLAYER_ATTACK = 805;
constexpr int32_t MENU_PLAYER_USE = 810;
constexpr int32_t MENU_GROUND_CAST = 900;
constexpr int32_t MENU_WALK = 920;
constexpr int32_t MENU_SELF_CAST = 1000;
constexpr int32_t MENU_WALL_COMMAND2 = 2300;
constexpr int32_t MENU_OBJECT_COMMAND2 = 2400;
constexpr int32_t MENU_NPC_ATTACK_HIGHER = 2715;
constexpr int32_t MENU_PLAYER_ATTACK_FAR = 2805;
constexpr int32_t MENU_PLAYER_DUEL = 2806;
constexpr int32_t MENU_PLAYER_TRADE = 2810;
constexpr int32_t MENU_PLAYER_FOLLOW = 2820;
constexpr int32_t MENU_GROUND_ITEM_EXAMINE = 3200;
constexpr int32_t MENU_WALL_EXAMINE = 3300;
constexpr int32_t MENU_OBJECT_EXAMINE = 3400;
constexpr int32_t MENU_ITEM_EXAMINE = 3600;
constexpr int32_t MENU_NPC_EXAMINE = 3700;
constexpr int32_t MENU_CANCEL = 4000;

// ---- menu.cpp: the entries ----

// Makes room for at least `capacity` entries in both arrays (kept entries
// stay); false when that cannot be had, the arrays then as they were.
bool fenclient_menu_reserve(fenclient* fen, int capacity);
// Frees both arrays (the record's end).
void fenclient_menu_free(fenclient* fen);
// Appends one entry: the given texts (cut to 63 characters) and fields.
// Returns the entry, or null when the menu is full (nothing added).
menu_item* fenclient_add_menu_item(fenclient* fen, int type, const char* action, const char* target);

// The scene's entries of this frame: what the mouse picked in the last
// render (players, NPCs, objects, wall objects, ground items, the ground)
// and the self cast.
void fenclient_create_right_click_menu(fenclient* fen);
// The entries of one ground item (index into ground_items).
void fenclient_add_ground_item_menu_items(fenclient* fen, int index);
// A "Wiki lookup" entry for a page (nothing when the option is off).
void fenclient_add_wiki_menu_item(fenclient* fen, const char* target, const char* page);
// A "Wiki lookup" entry for a thing by kind, id and its name (the target
// without its colour codes).
void fenclient_add_wiki_lookup_item(fenclient* fen, const char* target, const char* kind, int id);

// ---- menu.cpp: choosing ----

// Finishes the frame's menu while the box is closed: Cancel where a choice
// is pending, the sort, the hover text and the frame's click.
void fenclient_create_top_menu(fenclient* fen);
// The hover text of this frame's sorted entries (MENU_HOVER_TEXT_SIZE is
// room enough); sets the hand cursor in wiki mode over a target.
void fenclient_menu_hover_text(fenclient* fen, char* out, size_t size);
// The open box: draws it, or does the row clicked; any click closes it.
void fenclient_draw_right_click_menu(fenclient* fen);
// The tooltip beside the mouse (option show_hover_tooltip).
void fenclient_draw_menu_tooltip(fenclient* fen);

// ---- menu_actions.cpp: doing an entry ----

// Does entry `index` of menu_items: walks there first where the action
// needs it, then sends its message or acts here.
void fenclient_menu_item_click(fenclient* fen, int index);
// The browser argument list for a URL from the command: split at blanks
// (double quotes group), every argument that is exactly "%s" (quotes
// around it dropped) replaced by the URL, or the URL appended when none is.
// Returns the count written to args (at most max_args), each cut to 255
// bytes.
int fenclient_browser_arguments(const char* command, const char* url, char (*args)[256], int max_args);
// Opens the wiki page (its name percent-encoded unless it is a lookup page)
// in the browser, started directly with the URL as one argument.
void fenclient_open_wiki_page(fenclient* fen, const char* page);
