// The right-click menu's entries from the scene, the sort, the hover text,
// the "Choose option" box and the frame's click.
#include "ui/menu.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "fenclient.h"
#include "game_character.h"
#include "game_data.h"
#include "model.h"
#include "options.h"
#include "platform.h"
#include "scene.h"
#include "surface.h"
#include "utility.h"
#include "world.h"

namespace {

constexpr int MENU_FONT = 1;
constexpr int LEVEL_TEXT_SIZE = 26;          // " @gr1@(level-99)" cut to 25 characters
constexpr int WIKI_NAME_SIZE = 128;          // the encoded name before the page is formatted
constexpr int PICK_KIND_PLAYER = 1;
constexpr int PICK_KIND_GROUND_ITEM = 2;
constexpr int PICK_KIND_NPC = 3;
constexpr int32_t TAG_SKIP_LOW = 65536;      // tags 65536..199999 and above 300000 name nothing
constexpr int32_t TAG_SKIP_HIGH = 300000;
constexpr int SKILL_ATTACK = 0;
constexpr int SKILL_DEFENCE = 1;
constexpr int SKILL_STRENGTH = 2;
constexpr int SKILL_HITS = 3;
constexpr int WILDERNESS_BORDER = 2203;      // map y of the wilderness's southern edge
constexpr int PLAYER_ATTACK_RANGE = 5;       // level differences 0..4 attack first

constexpr int HOVER_COLOUR = 0xFFFF00;
constexpr int TITLE_COLOUR = 0x00FFFF;
constexpr int ROW_COLOUR = 0xFFFFFF;
constexpr int BOX_COLOUR = 0xD0D0D0;
constexpr int BOX_ALPHA = 160;
constexpr int BOX_ALPHA_WINDOW = 200;        // over the bank, trade and duel windows
constexpr int TOOLTIP_ALPHA = 120;
constexpr int BOX_STRAY = 10;                // pixels the mouse may leave the box by

// Taking the array by reference fixes the size at compile time, so only full-size menu fields can
// be passed. Null is stored as an empty string.
void copy_text(char (&out)[MENU_TEXT_SIZE], const char* text)
{
    format_cut(out, sizeof out, "%s", text ? text : "");
}

const char* text_or_empty(const char* s)
{
    return s ? s : "";
}

// Gives null both when no spell is armed and when the id lies outside the table. Callers therefore
// test fen->selected_spell separately: an armed but unknown id still suppresses the ordinary
// entries.
const spell_definition* selected_spell(const fenclient* fen)
{
    const int s = fen->selected_spell;
    if (s < 0 || s >= game_data.spell_count)
        return nullptr;
    return &game_data.spells[static_cast<size_t>(s)];
}

// Slot 0 is a valid selection; a negative value means none.
bool item_selected(const fenclient* fen)
{
    return fen->selected_item >= 0;
}

// "Cast %s on" style actions with the selected spell's or item's name.
void format_action(char (&out)[MENU_TEXT_SIZE], const char* format, const char* name)
{
    // The format may hold one %s and no other conversion, because the name is the only argument
    // passed.
    format_cut(out, sizeof out, format, text_or_empty(name));
}

// Adds an entry from a prepared one: the prepared fields are copied, the
// type and action set.
menu_item* add_from(fenclient* fen, const menu_item& base, int type, const char* action)
{
    // A full or unallocated array drops the entry and returns null. Callers that set attack_target
    // check this, so the target changes only when its entry really exists.
    if (fen->menu_count >= fen->menu_capacity || !fen->menu_items)
        return nullptr;
    menu_item& m = fen->menu_items[fen->menu_count++];
    m = base;
    m.type = type;
    copy_text(m.action, action);
    // The pointer leads into the array and goes stale once fenclient_menu_reserve reallocates it.
    return &m;
}

// Used to leave out commands that merely repeat walking or examining. Only the prefix counts, in
// either case, and null text never matches.
bool starts_with_nocase(const char* text, const char* prefix)
{
    return text && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// Makes the cut to 16 bits explicit for the index and param values. Values above 32767 wrap: 40000
// becomes -25536.
int16_t narrow(int v)
{
    return static_cast<int16_t>(v);
}

// ---- players ----

void add_player_items(fenclient* fen, int index, int wilderness_depth)
{
    // Wiki mode offers no lookup for players, so they add nothing there.
    if (index < 0 || index >= fen->known_player_count || fen->wiki_mode)
        return;
    const game_character* p = fen->known_players[index];
    if (!p)
        return;
    const game_character* me = fen->local_player;
    const int my_level = me ? me->combat_level : 0;
    // Positive when the local player is the stronger one. If either level is unknown (0 or less)
    // the difference counts as 0, which also places the player in the near attack range below.
    const int d = my_level > 0 && p->combat_level > 0 ? my_level - p->combat_level : 0;
    char colour[8] = {};
    get_level_difference_colour(d, colour, sizeof colour);
    char level[LEVEL_TEXT_SIZE];
    format_cut(level, sizeof level, " %s(level-%d)", colour, p->combat_level);
    menu_item base;
    format_cut(base.target, sizeof base.target, "@whi@%s%s", p->display_name, level);
    base.x = p->world_x;
    base.y = p->world_y;
    base.index = narrow(p->server_index);
    char action[MENU_TEXT_SIZE];
    const bool members = fen->options && fen->options->members;
    // An armed spell replaces the ordinary entries entirely: a type that cannot target players
    // adds nothing, and the return still skips trade, follow and the rest.
    if (fen->selected_spell >= 0) {
        const spell_definition* spell = selected_spell(fen);
        if (spell && (spell->type == 1 || spell->type == 2)) {
            format_action(action, "Cast %s on", spell->name);
            base.param = narrow(fen->selected_spell);
            if (add_from(fen, base, MENU_PLAYER_CAST, action))
                fen->attack_target = fen->known_players[index];
        }
        return;
    }
    if (item_selected(fen)) {
        format_action(action, "Use %s with", fen->selected_item_name);
        base.param = narrow(fen->selected_item);
        add_from(fen, base, MENU_PLAYER_USE, action);
        return;
    }
    // The depth belongs to the local player and the row to the other one. Attack needs both to be
    // in the wilderness; when only the local player is, members get the duel entry instead.
    if (wilderness_depth > 0) {
        // Turns world units into a map row, with 128 units to a tile and 64 as the half-tile
        // offset: world_y 6464 gives 50 before the region origin and world offset are added.
        const int row = (p->world_y - 64) / 128 + fen->region_origin_y + fen->world_offset_y;
        if (row < WILDERNESS_BORDER) {
            // The unsigned cast folds two tests into one. Differences 0 to 4 pass, 5 fails, and -1
            // becomes a huge number and fails as well, so stronger players get the far type. The
            // type also sets the entry's place in the sort.
            const int type = static_cast<unsigned>(d) < PLAYER_ATTACK_RANGE ? MENU_PLAYER_ATTACK
                                                                          : MENU_PLAYER_ATTACK_FAR;
            if (add_from(fen, base, type, "Attack"))
                fen->attack_target = fen->known_players[index];
        } else if (members) {
            add_from(fen, base, MENU_PLAYER_DUEL, "Duel with");
        }
    } else if (members) {
        add_from(fen, base, MENU_PLAYER_DUEL, "Duel with");
    }
    add_from(fen, base, MENU_PLAYER_TRADE, "Trade with");
    add_from(fen, base, MENU_PLAYER_FOLLOW, "Follow");
}

// ---- NPCs ----

void add_npc_items(fenclient* fen, int index)
{
    if (index < 0 || index >= fen->known_npc_count)
        return;
    game_character* npc = fen->known_npcs[index];
    if (!npc || npc->npc_type < 0 || npc->npc_type >= game_data.npc_count)
        return;
    const int id = npc->npc_type;
    const npc_definition& def = game_data.npcs[static_cast<size_t>(id)];
    menu_item base;
    format_cut(base.target, sizeof base.target, "@yel@%s", text_or_empty(def.name));
    base.x = npc->world_x;
    base.y = npc->world_y;
    base.index = narrow(npc->server_index);
    char level[LEVEL_TEXT_SIZE] = {};
    int d = 0;
    if (def.attackable) {
        // The NPC's level is the plain average of its four values, rounded down. The player's own
        // is worked out from base levels: 1, 1, 1 and 10 give (13 + 27) / 4 = 10.
        const int npc_level = (def.combat_levels[0] + def.combat_levels[1] + def.combat_levels[2] +
                               def.combat_levels[3]) / 4;
        const int32_t* b = fen->skill_base;
        const int my_level = (b[SKILL_ATTACK] + b[SKILL_DEFENCE] + b[SKILL_STRENGTH] + b[SKILL_HITS] + 27) / 4;
        d = my_level - npc_level;
        char colour[8] = "@yel@";
        get_level_difference_colour(d, colour, sizeof colour);
        format_cut(level, sizeof level, " %s(level-%d)", colour, npc_level);
    }
    // Tested before spells and items, so in wiki mode an armed selection does not change what an
    // NPC offers.
    if (fen->wiki_mode) {
        fenclient_add_wiki_lookup_item(fen, base.target, "npc", id);
        return;
    }
    char action[MENU_TEXT_SIZE];
    if (fen->selected_spell >= 0) {
        const spell_definition* spell = selected_spell(fen);
        // Type 2 spells reach both NPCs and players, while type 1 reaches players and oneself but
        // not NPCs.
        if (spell && spell->type == 2) {
            format_action(action, "Cast %s on", spell->name);
            base.param = narrow(fen->selected_spell);
            if (add_from(fen, base, MENU_NPC_CAST, action))
                fen->attack_target = npc;
        }
        return;
    }
    if (item_selected(fen)) {
        format_action(action, "Use %s with", fen->selected_item_name);
        base.param = narrow(fen->selected_item);
        add_from(fen, base, MENU_NPC_USE, action);
        return;
    }
    if (def.attackable) {
        // A copy carries the level text, so only the Attack row shows it and the other rows keep
        // the bare name.
        menu_item attack = base;
        format_cut(attack.target, sizeof attack.target, "@yel@%s%s", text_or_empty(def.name), level);
        // Being weaker than the NPC gives a different type, which can move Attack to another place
        // in the sorted menu.
        if (add_from(fen, attack, d < 0 ? MENU_NPC_ATTACK_HIGHER : MENU_NPC_ATTACK, "Attack"))
            fen->attack_target = npc;
    }
    add_from(fen, base, MENU_NPC_TALK, "Talk-to");
    if (def.command && def.command[0] != '\0')
        add_from(fen, base, MENU_NPC_COMMAND, def.command);
    menu_item examine = base;
    // Examine needs the NPC's definition number, whereas the other entries carry the server index
    // of this one NPC.
    examine.index = narrow(id);
    add_from(fen, examine, MENU_NPC_EXAMINE, "Examine");
}

// ---- objects and wall objects ----

void add_object_items(fenclient* fen, int index)
{
    if (index < 0 || index >= fen->object_count)
        return;
    object_instance& o = fen->objects[index];
    // One object can be picked through several faces. The flag, cleared at the start of each menu
    // build, lets only the first of them add entries.
    if (o.menu_listed)
        return;
    o.menu_listed = 1;
    if (o.id >= game_data.object_count)
        return;
    const object_definition& def = game_data.objects[o.id];
    menu_item base;
    format_cut(base.target, sizeof base.target, "@cya@%s", text_or_empty(def.name));
    base.x = o.x;
    base.y = o.y;
    // For objects the index holds the direction and param the object id, which is why an armed
    // spell or item travels in amount below.
    base.index = o.direction;
    base.param = narrow(o.id);
    if (fen->wiki_mode) {
        fenclient_add_wiki_lookup_item(fen, base.target, "object", o.id);
        return;
    }
    char action[MENU_TEXT_SIZE];
    if (fen->selected_spell >= 0) {
        const spell_definition* spell = selected_spell(fen);
        if (spell && spell->type == 5) {
            format_action(action, "Cast %s on", spell->name);
            base.amount = fen->selected_spell;
            add_from(fen, base, MENU_OBJECT_CAST, action);
        }
        return;
    }
    if (item_selected(fen)) {
        format_action(action, "Use %s with", fen->selected_item_name);
        base.amount = fen->selected_item;
        add_from(fen, base, MENU_OBJECT_USE, action);
        return;
    }
    // These tests work on the start of the command text, so any command beginning with WalkTo or
    // Examine is left out. Examine is added once at the end instead.
    if (def.command1 && !starts_with_nocase(def.command1, "WalkTo"))
        add_from(fen, base, MENU_OBJECT_COMMAND1, def.command1);
    if (def.command2 && !starts_with_nocase(def.command2, "Examine"))
        add_from(fen, base, MENU_OBJECT_COMMAND2, def.command2);
    menu_item examine = base;
    examine.index = narrow(o.id);
    add_from(fen, examine, MENU_OBJECT_EXAMINE, "Examine");
}

void add_wall_object_items(fenclient* fen, int index)
{
    if (index < 0 || index >= fen->wall_object_count)
        return;
    wall_object_instance& b = fen->wall_objects[index];
    if (b.id >= game_data.wall_object_count)
        return;
    const wall_object_definition& def = game_data.wall_objects[b.id];
    menu_item base;
    format_cut(base.target, sizeof base.target, "@cya@%s", text_or_empty(def.name));
    if (fen->wiki_mode) {
        // one lookup per picked face: the listed flag is not used here
        fenclient_add_wiki_lookup_item(fen, base.target, "wallobject", b.id);
        return;
    }
    if (b.menu_listed)
        return;
    b.menu_listed = 1;
    // Position and direction identify the wall object in these entries. The id is not stored with
    // them, which leaves param free for the spell or item.
    base.x = b.x;
    base.y = b.y;
    base.index = b.direction;
    char action[MENU_TEXT_SIZE];
    if (fen->selected_spell >= 0) {
        const spell_definition* spell = selected_spell(fen);
        if (spell && spell->type == 4) {
            format_action(action, "Cast %s on", spell->name);
            base.param = narrow(fen->selected_spell);
            add_from(fen, base, MENU_WALL_CAST, action);
        }
        return;
    }
    if (item_selected(fen)) {
        format_action(action, "Use %s with", fen->selected_item_name);
        base.param = narrow(fen->selected_item);
        add_from(fen, base, MENU_WALL_USE, action);
        return;
    }
    if (def.command1 && !starts_with_nocase(def.command1, "WalkTo"))
        add_from(fen, base, MENU_WALL_COMMAND1, def.command1);
    if (def.command2 && !starts_with_nocase(def.command2, "Examine"))
        add_from(fen, base, MENU_WALL_COMMAND2, def.command2);
    menu_item examine = base;
    // Replaces the direction with the definition id, as examining concerns the kind of wall object
    // and not the one at this place.
    examine.index = narrow(b.id);
    add_from(fen, examine, MENU_WALL_EXAMINE, "Examine");
}

// For ground items drawn as models, where several faces of one item may be picked. The listed flag
// keeps the entries from repeating.
void add_ground_item_once(fenclient* fen, int index)
{
    if (index < 0 || index >= fen->ground_item_count)
        return;
    if (fen->ground_items[index].menu_listed)
        return;
    fenclient_add_ground_item_menu_items(fen, index);
    fen->ground_items[index].menu_listed = 1;
}

// The text of an entry as a row of the box: "action target".
void row_text(const menu_item& m, char* out, size_t size)
{
    format_cut(out, size, "%s %s", m.action, m.target);
}

// The box is drawn more opaque over these windows.
bool window_behind(const fenclient* fen)
{
    return fen->bank_shown || fen->trade_shown || fen->duel_shown;
}

// Called on each hover text, so it passes on only real changes. The state is recorded even without
// a window.
void set_hand_cursor(fenclient* fen, bool hand)
{
    if ((fen->cursor_is_hand != 0) == hand)
        return;
    if (fen->window)
        fenclient_set_hand_cursor(fen, hand);
    fen->cursor_is_hand = hand ? 1 : 0;
}

// Sizes and places the box around the mouse, inside the surface.
void open_box(fenclient* fen)
{
    const surface* s = fen->surface;
    const int n = fen->menu_count;
    // The title sets the least width, and the longest row may widen it. Rows are measured in the
    // order they were added, since the sort does not affect the width.
    int width = surface_text_width("Choose option", MENU_FONT);
    char text[2 * MENU_TEXT_SIZE + 2];
    for (int i = 0; i < n; ++i) {
        row_text(fen->menu_items[i], text, sizeof text);
        const int w = surface_text_width(text, MENU_FONT);
        if (w > width)
            width = w;
    }
    width += 5;
    // One row more than there are entries, for the title.
    const int height = (n + 1) * MENU_ROW_HEIGHT;
    int x = fen->mouse_x - width / 2;
    // Puts the mouse over the title row, so no entry is under it when the box opens.
    int y = fen->mouse_y - 7;
    const int sw = s ? s->width : FENCLIENT_WIDTH;
    const int sh = s ? s->height : FENCLIENT_HEIGHT;
    // Right and bottom are corrected first, left and top after, so a box larger than the surface
    // starts at 0 and loses its far end. On a surface 512 wide, a 120 wide box with the mouse at
    // 500 moves from x 440 to 390.
    if (x + width > sw - 2)
        x = sw - 2 - width;
    if (y + height > sh - 31)
        y = sh - height - 31;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    fen->menu_x = x;
    fen->menu_y = y;
    fen->menu_width = width;
    fen->menu_height = height;
    fen->menu_open = 1;
    // Any pending click makes fenclient_draw_right_click_menu close the box, so the click that
    // opened it must be cleared here.
    fen->last_mouse_click = 0;
}

// The row of the box under the mouse, or -1.
int row_under_mouse(const fenclient* fen)
{
    if (fen->mouse_x <= fen->menu_x || fen->mouse_x >= fen->menu_x + fen->menu_width - 1)
        return -1;
    for (int r = 0; r < fen->menu_count; ++r) {
        // Row 0 lies below the title, hence r + 1. The result is a position in the sorted order,
        // to be mapped through menu_order and not used on menu_items directly.
        const int top = fen->menu_y + MENU_ROW_HEIGHT * (r + 1);
        // Both bounds are exclusive: with top at 100, mouse rows 101 to 115 hit.
        if (fen->mouse_y > top && fen->mouse_y < top + 16)
            return r;
    }
    return -1;
}

} // namespace

// ---- the entries ----

bool fenclient_menu_reserve(fenclient* fen, int capacity)
{
    // Growing replaces both arrays together, so they always have the same capacity. Entries
    // already added are kept, but pointers to them become invalid.
    if (capacity <= fen->menu_capacity && fen->menu_items && fen->menu_order)
        return true;
    const auto n = static_cast<size_t>(capacity);
    menu_item* items = new (std::nothrow) menu_item[n];
    int* order = new (std::nothrow) int[n]();
    // If either allocation fails, the other is released and the old arrays stay in use unchanged.
    if (!items || !order) {
        delete[] items;
        delete[] order;
        return false;
    }
    for (int i = 0; i < fen->menu_count && i < capacity; ++i) {
        items[i] = fen->menu_items[i];
        order[i] = fen->menu_order[i];
    }
    delete[] fen->menu_items;
    delete[] fen->menu_order;
    fen->menu_items = items;
    fen->menu_order = order;
    fen->menu_capacity = capacity;
    return true;
}

// Leaves null pointers and zero counts, so a second call does nothing harmful and a later reserve
// can allocate afresh.
void fenclient_menu_free(fenclient* fen)
{
    delete[] fen->menu_items;
    delete[] fen->menu_order;
    fen->menu_items = nullptr;
    fen->menu_order = nullptr;
    fen->menu_capacity = 0;
    fen->menu_count = 0;
}

// For entries that need only texts. The caller can fill in further fields through the returned
// pointer, which is null when the array is full.
menu_item* fenclient_add_menu_item(fenclient* fen, int type, const char* action, const char* target)
{
    menu_item base;
    copy_text(base.target, target);
    return add_from(fen, base, type, action);
}

// What the mouse picked in the last render: a billboard's face tag names a
// player, ground item or NPC by kind and index, another model's key an
// object, wall object or ground item, and terrain faces the tile. Each thing
// adds its entries once however many of its faces were picked; the ground
// adds "Walk here" (or a ground cast) at the last terrain face picked.
void fenclient_create_right_click_menu(fenclient* fen)
{
    scene* sc = fen->scene;
    if (!sc)
        return;
    const int depth = fenclient_get_wilderness_depth(fen);
    // The flags last for one build only. Without this reset, a thing listed in one frame would be
    // missing from the menu in the next.
    for (int i = 0; i < fen->object_count; ++i)
        fen->objects[i].menu_listed = 0;
    for (int i = 0; i < fen->wall_object_count; ++i)
        fen->wall_objects[i].menu_listed = 0;
    for (int i = 0; i < fen->ground_item_count; ++i)
        fen->ground_items[i].menu_listed = 0;

    const int n = sc->picked_count;
    // Room for five entries per pick covers the kinds added below. Growing to six per pick leaves
    // slack, so a few more picks do not reallocate: with 20 picks, a capacity of 90 becomes 120.
    // On failure the menu is emptied for this frame.
    if (fen->menu_capacity < 5 * n && !fenclient_menu_reserve(fen, 6 * n)) {
        fen->menu_count = 0;
        return;
    }
    const bool item_models = fen->options && fen->options->ground_item_models;
    int ground_face = -1;
    for (int i = 0; i < n; ++i) {
        game_model* m = sc->picked_models[static_cast<size_t>(i)];
        const int f = sc->picked_faces[static_cast<size_t>(i)];
        if (!m)
            continue;
        // The face number and tag array are checked before reading. Without a usable tag t stays
        // 0, which names no billboard and no terrain.
        const bool has_face = f >= 0 && f < m->face_count && m->face_tag;
        int32_t t = 0;
        if (has_face) {
            t = m->face_tag[f];
            if ((t >= TAG_SKIP_LOW && t < TERRAIN_TAG_BASE) || t > TAG_SKIP_HIGH)
                continue;
        }
        if (m == sc->sprite_model) {
            // The tag packs kind and index: 30012 splits into kind 3, an NPC, and index 12.
            const int kind = t / 10000;
            const int index = t % 10000;
            if (kind == PICK_KIND_PLAYER)
                add_player_items(fen, index, depth);
            else if (kind == PICK_KIND_GROUND_ITEM && !item_models) {
                if (index < fen->ground_item_count)
                    fenclient_add_ground_item_menu_items(fen, index);
            } else if (kind == PICK_KIND_NPC)
                add_npc_items(fen, index);
            continue;
        }
        const int32_t k = m->key;
        // Key ranges are tested from the highest start downwards, because each test has only a
        // lower bound. Reversing them would take wall objects and ground items for objects. A
        // negative key leaves only terrain.
        if (k >= MODEL_KEY_GROUND_ITEM)
            add_ground_item_once(fen, k - MODEL_KEY_GROUND_ITEM);
        else if (k >= MODEL_KEY_WALL_OBJECT)
            add_wall_object_items(fen, k - MODEL_KEY_WALL_OBJECT);
        else if (k >= 0)
            add_object_items(fen, k);
        else if (has_face && t >= TERRAIN_TAG_BASE)
            ground_face = t - TERRAIN_TAG_BASE;
    }

    const spell_definition* spell = selected_spell(fen);
    // Checked once here, so the tile lookups below index the face tables only within range and
    // with a world present.
    const bool ground = ground_face >= 0 && ground_face < REGION_FACE_TILES && fen->world;
    menu_item base;
    char action[MENU_TEXT_SIZE];
    if (fen->selected_spell >= 0) {
        // Casts on self or ground have no target to name, so the index carries the spell id
        // instead of param.
        base.index = narrow(fen->selected_spell);
        if (!spell)
            return;
        // Type 1 spells get this entry in addition to any player entries added above; type 0
        // spells get only this one.
        if (spell->type == 0 || spell->type == 1) {
            format_action(action, "Cast %s on self", spell->name);
            add_from(fen, base, MENU_SELF_CAST, action);
        } else if (spell->type == 6 && ground) {
            format_action(action, "Cast %s on ground", spell->name);
            base.x = fen->world->face_tile_x[ground_face];
            base.y = fen->world->face_tile_y[ground_face];
            add_from(fen, base, MENU_GROUND_CAST, action);
        }
        return;
    }
    // While a choice is pending or wiki mode is on, the ground adds no walk entry, so a click
    // there cannot walk by mistake.
    if (ground && !fen->wiki_mode && !item_selected(fen)) {
        base.x = fen->world->face_tile_x[ground_face];
        base.y = fen->world->face_tile_y[ground_face];
        add_from(fen, base, MENU_WALK, "Walk here");
    }
}

void fenclient_add_ground_item_menu_items(fenclient* fen, int index)
{
    if (index < 0 || index >= fen->ground_item_count)
        return;
    const ground_item_instance& g = fen->ground_items[index];
    const int id = g.id;
    // An item id past the table still gets its entries, with an empty name.
    const char* name = id < game_data.item_count ? game_data.items[static_cast<size_t>(id)].name : "";
    menu_item base;
    format_cut(base.target, sizeof base.target, "@lre@%s", text_or_empty(name));
    base.x = g.x;
    base.y = g.y;
    // The index is the item's id, not its place in ground_items. Together with the tile it
    // describes the item to the click handler.
    base.index = narrow(id);
    if (fen->wiki_mode) {
        fenclient_add_wiki_lookup_item(fen, base.target, "item", id);
        return;
    }
    char action[MENU_TEXT_SIZE];
    if (fen->selected_spell >= 0) {
        const spell_definition* spell = selected_spell(fen);
        // Type 3 is the only spell type that targets ground items.
        if (spell && spell->type == 3) {
            format_action(action, "Cast %s on", spell->name);
            base.param = narrow(fen->selected_spell);
            add_from(fen, base, MENU_GROUND_ITEM_CAST, action);
        }
        return;
    }
    if (item_selected(fen)) {
        format_action(action, "Use %s with", fen->selected_item_name);
        base.param = narrow(fen->selected_item);
        add_from(fen, base, MENU_GROUND_ITEM_USE, action);
        return;
    }
    add_from(fen, base, MENU_GROUND_ITEM_TAKE, "Take");
    add_from(fen, base, MENU_GROUND_ITEM_EXAMINE, "Examine");
}

void fenclient_add_wiki_menu_item(fenclient* fen, const char* target, const char* page)
{
    // Each wiki entry passes through here, so switching the option off removes them all.
    if (!fen->options || !fen->options->wiki_lookup)
        return;
    menu_item base;
    copy_text(base.target, target);
    // The page travels in extra, apart from the target text that the menu shows.
    copy_text(base.extra, page);
    add_from(fen, base, MENU_WIKI, "Wiki lookup");
}

// The page is a lookup by kind, id and the bare name, the name
// percent-encoded (cut before an escape that would not fit).
void fenclient_add_wiki_lookup_item(fenclient* fen, const char* target, const char* kind, int id)
{
    const char* name = text_or_empty(target);
    // Drops a leading colour code by keeping what follows the last @: "@yel@Goblin" becomes
    // "Goblin". The coloured form is still used for the menu row.
    if (const char* at = std::strrchr(name, '@'))
        name = at + 1;
    char encoded[WIKI_NAME_SIZE];
    url_encode(name, encoded, sizeof encoded);
    char page[MENU_TEXT_SIZE];
    format_cut(page, sizeof page, "Special:Lookup?type=%s&id=%d&name=%s", kind, id, encoded);
    fenclient_add_wiki_menu_item(fen, target, page);
}

// ---- choosing ----

void fenclient_create_top_menu(fenclient* fen)
{
    const bool spell = fen->selected_spell >= 0;
    const bool item = item_selected(fen);
    // A pending spell, item or wiki lookup needs a way out. Otherwise Cancel is added only when an
    // entry is of the look type or in the bank-to-offer range, which depends on those type numbers
    // staying together.
    bool cancel = spell || item || fen->wiki_mode;
    for (int i = 0; i < fen->menu_count && !cancel; ++i) {
        const int t = fen->menu_items[i].type;
        cancel = t == MENU_LOOK || (t >= MENU_BANK_WITHDRAW && t <= MENU_OFFER_REMOVE);
    }
    if (cancel)
        fenclient_add_menu_item(fen, MENU_CANCEL, "Cancel", "");
    const int n = fen->menu_count;
    if (n == 0)
        return;

    // a stable bubble sort: equal types keep the order they were added in
    int* order = fen->menu_order;
    // Only this list of positions is sorted; the entries stay where they are. It must be refilled
    // each time, as the previous frame's order refers to other entries.
    for (int i = 0; i < n; ++i)
        order[i] = i;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i < n - 1; ++i) {
            // Compared as unsigned, so a negative type sorts behind all others.
            const auto a = static_cast<uint32_t>(fen->menu_items[order[i]].type);
            const auto b = static_cast<uint32_t>(fen->menu_items[order[i + 1]].type);
            // The strict comparison is what keeps equal types in place. Swapping equals would also
            // make the loop run forever.
            if (b < a) {
                const int t = order[i];
                order[i] = order[i + 1];
                order[i + 1] = t;
                swapped = true;
            }
        }
    }

    char text[MENU_HOVER_TEXT_SIZE];
    // Must follow the sort, since it reads the entries through menu_order. It also sets the
    // cursor, so it is called even when there is no surface to draw on.
    fenclient_menu_hover_text(fen, text, sizeof text);
    if (text[0] != '\0' && fen->surface)
        surface_draw_string(fen->surface, text, 6, 14, MENU_FONT, HOVER_COLOUR);

    const int click = fen->last_mouse_click;
    const bool one_button = fen->settings_mouse_button_one != 0;
    // With two buttons, a left click runs the first entry and a right click opens the box. With
    // one button, a left click opens the box unless there is just a single entry to run.
    if (click == 1 && (!one_button || n == 1)) {
        // Cleared before the action runs, so a new click value set by the handler would survive.
        fen->last_mouse_click = 0;
        fenclient_menu_item_click(fen, order[0]);
    } else if ((click == 1 && one_button) || (click == 2 && !one_button)) {
        open_box(fen);
    }
}

// The hover text of the sorted entries: the first entry's action with the
// first target there is, or what a pending choice asks for, and how many
// more options the box holds. Sets the cursor as the text suggests.
void fenclient_menu_hover_text(fenclient* fen, char* out, size_t size)
{
    out[0] = '\0';
    const int n = fen->menu_count;
    if (n == 0 || size == 0)
        return;
    const int* order = fen->menu_order;
    const bool spell = fen->selected_spell >= 0;
    const bool item = item_selected(fen);
    const menu_item& first = fen->menu_items[order[0]];
    // Finds the first sorted entry with a target. It may differ from the first entry, in which
    // case one entry's action is shown with another's target.
    int k = -1;
    for (int i = 0; i < n && k < 0; ++i) {
        if (fen->menu_items[order[i]].target[0] != '\0')
            k = i;
    }
    // The hand appears only for a lookup that can be made now. An armed spell or item keeps the
    // normal cursor even in wiki mode.
    if (k >= 0 && fen->wiki_mode && !spell && !item)
        set_hand_cursor(fen, true);
    else
        set_hand_cursor(fen, false);

    char selection[2 * MENU_TEXT_SIZE + 8];
    // With a spell or item armed, Cancel is in the list, so a single entry means that nothing
    // under the mouse can be targeted.
    if (n == 1)
        format_cut(selection, sizeof selection, "Choose a target");
    else
        format_cut(selection, sizeof selection, "@whi@%s %s", first.action, first.target);
    if (k >= 0) {
        if (spell || item)
            format_cut(out, size, "%s", selection);
        else
            format_cut(out, size, "%s: @whi@%s", first.action, fen->menu_items[order[k]].target);
    } else if (fen->wiki_mode) {
        format_cut(out, size, "@cya@Choose a wiki lookup target");
    } else if (spell || item) {
        format_cut(out, size, "%s", selection);
    }
    // With no targets and nothing pending, as when only Walk here is listed, the text stays empty
    // and no count is added.
    if (out[0] != '\0') {
        const size_t used = std::strlen(out);
        // The first entry is already named, so the count is n - 1: three entries read "2 more
        // options".
        if (n == 2)
            format_cut(out + used, size - used, "@whi@ / 1 more option");
        else if (n > 2)
            format_cut(out + used, size - used, "@whi@ / %d more options", n - 1);
    }
}

void fenclient_draw_right_click_menu(fenclient* fen)
{
    // Any click closes the box, on a row or not. It is closed before the entry runs, so the
    // handler sees the menu as already shut.
    if (fen->last_mouse_click != 0) {
        const int r = fen->menu_count > 0 ? row_under_mouse(fen) : -1;
        fen->last_mouse_click = 0;
        fen->menu_open = 0;
        if (r >= 0)
            fenclient_menu_item_click(fen, fen->menu_order[r]);
        return;
    }
    const int mx = fen->mouse_x;
    const int my = fen->mouse_y;
    // Moving more than 10 pixels outside closes the box without choosing anything.
    if (mx < fen->menu_x - BOX_STRAY || my < fen->menu_y - BOX_STRAY ||
        mx > fen->menu_x + fen->menu_width + BOX_STRAY || my > fen->menu_y + fen->menu_height + BOX_STRAY) {
        fen->menu_open = 0;
        return;
    }
    surface* s = fen->surface;
    if (!s)
        return;
    surface_draw_box_alpha(s, fen->menu_x, fen->menu_y, fen->menu_width, fen->menu_height,
                           BOX_COLOUR, window_behind(fen) ? BOX_ALPHA_WINDOW : BOX_ALPHA);
    surface_draw_string(s, "Choose option", fen->menu_x + 2, fen->menu_y + 12, MENU_FONT,
                        TITLE_COLOUR);
    const int hovered = row_under_mouse(fen);
    char text[2 * MENU_TEXT_SIZE + 2];
    for (int r = 0; r < fen->menu_count; ++r) {
        // Rows are read live from the entries through the same order that the click uses, so the
        // entries must not be rebuilt or sorted again while the box is open.
        row_text(fen->menu_items[fen->menu_order[r]], text, sizeof text);
        surface_draw_string(s, text, fen->menu_x + 2, fen->menu_y + MENU_ROW_HEIGHT * (r + 1) + 12, MENU_FONT,
                            r == hovered ? HOVER_COLOUR : ROW_COLOUR);
    }
}

void fenclient_draw_menu_tooltip(fenclient* fen)
{
    surface* s = fen->surface;
    // A lone entry, a held button or an open box shows no tooltip.
    if (!s || !fen->options || !fen->options->show_hover_tooltip || fen->menu_count <= 1 ||
        fen->mouse_button_held != 0 || fen->menu_open)
        return;
    const menu_item& first = fen->menu_items[fen->menu_order[0]];
    // Recognised by its text, not its type, so changing the wording where the entry is added would
    // bring the tooltip back over plain ground.
    if (std::strcmp(first.action, "Walk here") == 0)
        return;
    char text[2 * MENU_TEXT_SIZE + 2];
    row_text(first, text, sizeof text);
    const int h = surface_text_height(MENU_FONT);
    const int w = surface_text_width(text, MENU_FONT);
    // The text baseline sits at the mouse, so the box rises by the text height and ends 3 pixels
    // below: a height of 12 gives a box 15 high starting 12 above the mouse.
    surface_draw_box_alpha(s, fen->mouse_x, fen->mouse_y - h, w + 5, h + 3, BOX_COLOUR,
                           TOOLTIP_ALPHA);
    surface_draw_string(s, text, fen->mouse_x + 2, fen->mouse_y, MENU_FONT, ROW_COLOUR);
}
