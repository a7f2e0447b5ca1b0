// Sight and reach: distances and ranges, the wilderness level, the gathering
// of what lies in the 5 x 5 zones around a mob, who may see which ground item,
// and the per-player lists of locs, bounds and items the client already shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zone.h"

struct mob;
struct npc;
struct player;

constexpr int VIEW_SIGHT_RANGE = 16;         // tiles: players and NPCs closer than this are seen
constexpr int VIEW_ZONE_RADIUS = 2;          // zones gathered on each side of the own zone
constexpr int VIEW_ZONE_NPC_MAX = 128;       // NPCs read from one zone
constexpr int VIEW_ITEM_ZONES = 3;           // world items seen within this many zones
constexpr int WILDERNESS_EAST_X = 336;       // from this x the level is -50
constexpr int WILDERNESS_ROW = 427;          // rows below this are wilderness
constexpr int KNOWN_LOCS_FIRST = 128;        // first capacity of known_locs
constexpr int KNOWN_BOUNDS_FIRST = 32;       // first capacity of known_bounds
constexpr int KNOWN_ITEMS_FIRST = 64;        // first capacity of known_items
constexpr uint64_t ITEM_PUBLIC_TICKS = 100;  // an item is everyone's after this many ticks

// The Euclidean distance to (x, y), truncated toward zero.
int mob_distance(const mob* m, int x, int y);

// x - r < mob x < x + r and y - r < mob y < y + r.
bool mob_within_range(const mob* m, int x, int y, int r);

// The wilderness level of the mob's tile; 0 or below is outside it.
int mob_wilderness_level(const mob* m);

// Both tiles lie inside the world on the same plane and their zone
// coordinates differ by at most n on each axis.
bool within_zones(int x1, int y1, int x2, int y2, int n);

// The zone coordinates and plane of a tile inside the world; false outside.
bool tile_zone_of(int x, int y, int* zx, int* zy, int* plane);

// Calls visit(zx, zy, plane, own) for the zones around (x, y) in the order
// the gathering below walks them: the own zone, then those of the 24 around
// it that lie in the grid, with the x offset in the outer loop. Stops when
// visit returns false, and at once outside the world. The visitor makes the
// zones it reads (zone_get_at), as the gathering does on its way.
template <typename Visit>
void for_zones_around(int x, int y, Visit visit)
{
    int zx = 0;
    int zy = 0;
    int plane = 0;
    if (!tile_zone_of(x, y, &zx, &zy, &plane) || !visit(zx, zy, plane, true)) {
        return;
    }
    for (int dx = -VIEW_ZONE_RADIUS; dx <= VIEW_ZONE_RADIUS; dx++) {
        for (int dy = -VIEW_ZONE_RADIUS; dy <= VIEW_ZONE_RADIUS; dy++) {
            int ax = zx + dx;
            int ay = zy + dy;
            if ((dx == 0 && dy == 0) || ax < 0 || ax >= ZONE_GRID_WIDTH || ay < 0 || ay >= ZONE_GRID_HEIGHT) {
                continue;
            }
            if (!visit(ax, ay, plane, false)) {
                return;
            }
        }
    }
}

// What lies around a mob, own zone first, then the 24 zones around it with
// the zone x offset in the outer loop. Each stops at max and returns the
// count. Players and NPCs of the outer zones must be in sight range; NPCs
// waiting to respawn are never gathered; only_free leaves out NPCs that are
// busy or fighting. Zones are made on the way.
int mob_nearby_players(const mob* m, player** out, int max);
int mob_nearby_npcs(const mob* m, npc** out, int max, bool only_free);
// What the send phase reads of one NPC slot: where it stands, how its known
// entry moves, whether it can stay known and whether it has an update due.
struct npc_glance {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t type = 0;                   // definition number
    uint8_t present = 0;                 // the slot holds an NPC
    uint8_t waiting = 0;                 // waiting to respawn
    uint8_t stays = 0;                   // present, not waiting, not changed
    uint8_t dir = 0;
    uint8_t step_bits = 0;               // its known entry: bits and their count
    uint8_t step_len = 0;
    uint8_t has_update = 0;              // chat or damage this tick
    uint8_t inside = 0;                  // the tile lies inside the world, in zone:
    uint8_t zone_x = 0;
    uint8_t zone_y = 0;
    uint8_t plane = 0;
};
// mob_nearby_npcs (all, not only the free) as slot numbers, reading each
// NPC from `glances` (by slot) in place of its record.
int mob_nearby_npc_slots(const mob* m, const npc_glance* glances, uint16_t* out, int max);
int mob_nearby_locs(const mob* m, zone_loc* out, int max);
int mob_nearby_bounds(const mob* m, zone_bound* out, int max);
// The map items of the 25 zones and the world items within 3 zones on the
// player's plane that the player can see, copied whole.
int player_nearby_items(const player* p, ground_item* out, int max);
// The same, and lowers *until to the first tick after this one at which
// any item it looked at may show or hide by time alone.
int player_nearby_items_until(const player* p, ground_item* out, int max, uint64_t* until);

// Whether the item shows to this player: untradable items of others stay
// hidden (with the untradables setting), a taken map item until it returns,
// and a new item shows only to its owner for its first 100 ticks.
bool player_can_see_item(const player* p, const ground_item* item);
// The first tick after the current one at which player_can_see_item may
// answer otherwise with nothing but time passing (UINT64_MAX: never).
uint64_t item_visibility_turns(const player* p, const ground_item* item);

// Reach: an item from its tile (or a neighbour when it lies on a surface), a
// bound from its tile or the tile on its other side, a loc from its footprint
// grown by one tile.
bool mob_reaches_item(const mob* m, const ground_item* item);
bool mob_reaches_bound(const mob* m, const zone_bound* bound);
bool mob_reaches_loc(const mob* m, const zone_loc* loc);

// The first of at most 16 nearby free NPCs within 8 tiles that carries the
// name (ignoring case); with need_clear a missile's line to it must be clear.
npc* mob_find_npc_by_name(const mob* m, const char* name, bool need_clear);

// The lists of what the client shows. Locs are known by tile, bounds by tile
// and direction, items by uid. An add that cannot grow the list returns -1
// and changes nothing.
bool known_locs_has(const player* p, int x, int y);
int known_locs_add(player* p, const zone_loc& entry);
void known_locs_remove(player* p, size_t index);      // keeps the order of the rest
bool known_bounds_has(const player* p, int x, int y, int dir);
int known_bounds_add(player* p, const zone_bound& entry);
bool known_items_has(const player* p, uint64_t uid);
int known_items_add(player* p, const ground_item& entry);

// A ground item on (x, y) that the player can see: first the map items of the
// tile's zone, then the world list (the entry itself is returned). By item
// number or by uid; none when there is no such item.
ground_item* zone_find_item(const player* p, int x, int y, int item_id);
ground_item* zone_find_item_by_uid(const player* p, uint64_t uid, int x, int y);

// The world list sorted by zone for the send phase, in which it does not
// change: the two looks above then read the zones concerned in place of the
// whole list, with the same items in the same order. Outside a take they
// scan the list.
void world_items_index_take(const server* s);
void world_items_index_drop();
