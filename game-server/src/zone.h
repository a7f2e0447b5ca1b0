// Zones and the collision grid.
//
// The world is cut into zones of 8 by 8 tiles per plane. A zone keeps the locs
// and bounds placed on its tiles, the map's ground items, and the slot numbers
// of the players and NPCs standing in it. Placing a loc or a bound rewrites the
// collision bits of the tiles it covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct server;
struct player;
struct npc;

// Collision byte of a tile.
constexpr uint8_t COLL_WALL_Y = 0x01;       // wall between (x, y) and (x, y + 1)
constexpr uint8_t COLL_WALL_X = 0x02;       // wall between (x, y) and (x + 1, y)
constexpr uint8_t COLL_SHOT_WALL_Y = 0x04;  // as COLL_WALL_Y, for projectiles and sight
constexpr uint8_t COLL_SHOT_WALL_X = 0x08;  // as COLL_WALL_X, for projectiles and sight
constexpr uint8_t COLL_BLOCK = 0x10;        // nothing may walk into the tile
constexpr uint8_t COLL_SHOT_BLOCK = 0x20;   // no projectile passes into the tile
constexpr uint8_t COLL_FLOOR_KIND = 0x40;   // overlay floor of type 2 (NPC wandering)

constexpr int WORLD_WIDTH = 550;            // tile columns x 0..549
constexpr int PLANE_ROWS = 750;             // used rows of a plane
constexpr int PLANE_HEIGHT = 944;           // y distance between planes
constexpr int PLANE_COUNT = 4;
constexpr uint8_t COLL_OUTSIDE = 0x3F;      // what a tile outside the world reads as

constexpr int ZONE_SIZE = 8;
constexpr int ZONE_GRID_WIDTH = 69;
constexpr int ZONE_GRID_HEIGHT = 94;
constexpr int ZONE_MAX_LOCS = 64;
constexpr int ZONE_MAX_BOUNDS = 16;
constexpr uint16_t ZONE_SLOT_FREE = 0xFFFF;

constexpr uint64_t GROUND_ITEM_NO_OWNER = 9223372036854775807ull;

// An item lying on a tile.
struct ground_item {
    uint16_t item = 0;                   // item number
    uint16_t x = 0;
    uint16_t y = 0;                      // plane * 944 + row
    uint16_t lifetime = 0;               // ticks after `created` (world list only)
    int32_t amount = 0;
    uint8_t respawns = 0;                // fixed map item
    uint8_t on_surface = 0;              // not reachable by walking onto the tile
    uint64_t created = 0;                // tick of creation (0 for map items)
    uint64_t respawn_at = 0;             // taken map item: tick it shows again
    uint64_t uid = 0;                    // unique in a run
    uint64_t owner = GROUND_ITEM_NO_OWNER; // base-37 name of the only viewer at first
};

// A placed loc as a zone holds it.
struct zone_loc {
    uint16_t id = 0;                     // loc config number
    uint16_t map_id = 0;                 // the loc the map placed here
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t dir = 0;                     // 0..7
};

// A placed bound as a zone holds it.
struct zone_bound {
    uint16_t id = 0;                     // bound config number
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t dir = 0;                     // 0 edge to y - 1, 1 edge to x - 1, 2 and 3 diagonals
};

struct zone {
    uint16_t x = 0;                      // tile x / 8
    uint16_t y = 0;                      // row / 8
    uint8_t plane = 0;
    zone_loc locs[ZONE_MAX_LOCS] = {};
    uint16_t loc_count = 0;
    zone_bound bounds[ZONE_MAX_BOUNDS] = {};
    uint16_t bound_count = 0;
    std::vector<ground_item> items;      // map items
    std::vector<uint16_t> npcs;          // NPC slots, ZONE_SLOT_FREE for a free entry
    std::vector<uint16_t> players;       // player slots, ZONE_SLOT_FREE for a free entry
};

// --- the collision grid, by full tile (x, y) ---
//
// plane = y / 944, row = y mod 944. A tile is outside the world when x is
// negative or above 549, the plane above 3 or the row above 749: such a tile
// reads as COLL_OUTSIDE and writes to it are dropped, so callers may pass
// x - 1 or y - 1 of an edge tile without a test of their own.
inline bool zone_tile_inside(int x, int y)
{
    return x >= 0 && x < WORLD_WIDTH && y >= 0 && y < PLANE_COUNT * PLANE_HEIGHT && y % PLANE_HEIGHT < PLANE_ROWS;
}
// Plane and row of an inside tile; false for a tile outside the world. The
// collision byte of an inside tile is collision[plane][x][row].
inline bool zone_split_tile(int x, int y, int* plane, int* row)
{
    if (!zone_tile_inside(x, y)) {
        return false;
    }
    *plane = y / PLANE_HEIGHT;
    *row = y % PLANE_HEIGHT;
    return true;
}
uint8_t zone_collision_get(const server* s, int x, int y);
void zone_collision_set(server* s, int x, int y, uint8_t bits);   // bits |=
void zone_collision_clear(server* s, int x, int y, uint8_t bits); // bits &= ~
void zone_collision_put(server* s, int x, int y, uint8_t value);  // whole byte

// --- the zone grid: 69 x 94 x 4 zones, made on first use ---

// Zone of a tile; none outside the world or when allocation fails.
zone* zone_get(int x, int y);
// Zone by zone coordinates (zx 0..68, zy 0..93, plane 0..3), else none.
zone* zone_get_at(int zx, int zy, int plane);
// The same without making it: none when no one has asked for it yet.
zone* zone_peek_at(int zx, int zy, int plane);
// Frees every zone (tests and tools that load several worlds).
void zone_grid_clear();

// --- locs ---

// First loc entry at (x, y), whatever its direction.
zone_loc* zone_find_loc(int x, int y);
// Removes the entry at (x, y), keeping the order of the rest; the collision
// bits stay as they are.
void zone_del_loc(int x, int y);
// Places a loc, or replaces the one at its tile (the old footprint's bits are
// taken away first). Returns the zone's entry; none when the loc number has no
// definition, the tile is outside, or a new entry does not fit in its zone
// (refused with a warning and nothing written).
zone_loc* zone_set_loc(server* s, const zone_loc& entry);

// --- bounds ---

zone_bound* zone_find_bound(int x, int y, int dir);
// Places a bound, or replaces the one with the same tile and direction. None
// as for zone_set_loc.
zone_bound* zone_set_bound(server* s, const zone_bound& entry);

// --- map ground items ---

// Copies a map item into its tile's zone; -1 when it is outside or cannot be
// stored.
int zone_add_item(const ground_item& item);

// --- what changed where: locs, bounds and ground items ---
//
// Every placement, replacement and removal of a loc, a bound or a ground item
// (a map item hidden while it respawns, a world item dropped, taken or
// expired) is counted by its kind, and its tile kept in a short log. A view
// that found nothing to tell remembers the count it saw and later asks
// whether anything changed near it since, instead of looking again.
enum class zone_change : uint8_t {
    locs,
    bounds,
    items,
};
constexpr int ZONE_CHANGE_KINDS = 3;
constexpr uint32_t ZONE_CHANGE_LOG = 1024;   // changes of one kind the log keeps
constexpr int ZONE_CHANGE_EVERYWHERE = -1;   // x of a change that concerns every tile

// Logs a change on (x, y); x ZONE_CHANGE_EVERYWHERE for one that may
// concern any tile.
void zone_note_change(zone_change kind, int x, int y);
// Changes of the kind logged so far.
uint32_t zone_change_count(zone_change kind);
// Whether a change of the kind logged after the first `since` lies in a
// zone within `zones` of zone (zx, zy) on both axes, or has already left the
// log. zy is the full y over ZONE_SIZE, so zones of other planes lie
// PLANE_HEIGHT / ZONE_SIZE rows off.
bool zone_changed_near(zone_change kind, uint32_t since, int zx, int zy, int zones);
// The world's ground-item list holds n items after a change its writer
// logged. zone_check_world_items logs a change everywhere when the list's
// length is not the one last noted: the list changed past the log.
void zone_note_world_items(size_t n);
void zone_check_world_items(size_t n);
// Hides a taken map item until the tick it shows again, and logs it.
void zone_hide_item(ground_item* item, uint64_t until);

// What a loc, bound or ground item message last found settled: it had
// nothing to tell on this tile, with this many known entries, and the log
// of its kind at this count. While the viewer stays in the zone and nothing
// changed near it, looking again would find nothing either.
struct zone_settled {
    uint32_t changes = 0;                // zone_change_count when it settled
    uint32_t known = 0;                  // entries of the known list then
    uint64_t until = 0;                  // items: the first tick a visibility may change
    uint16_t x = 0;                      // the viewer's tile then
    uint16_t y = 0;
    uint8_t valid = 0;                   // 0: look again
    uint8_t far_edge = 0;                // a known entry left far lies near the far limit
};

// --- players and NPCs standing in a zone ---

// Stores the slot in the first free entry, growing the list when none is
// free; -1 when it cannot grow.
int zone_add_player(zone* z, uint16_t id);
int zone_add_npc(zone* z, uint16_t id);
// The first entry equal to the slot becomes free.
void zone_remove_player(zone* z, uint16_t id);
void zone_remove_npc(zone* z, uint16_t id);
// Logged-in players of the zone, at most max. Entries whose slot is empty are
// freed on the way.
int zone_get_players(zone* z, server* s, player** out, int max);
// Whether the zone at zone coordinates (zx, zy, plane) may list a player:
// false only when no player was ever stored in it, so that its list holds no
// entry, used or stale. Reads nothing of the zone and makes none.
bool zone_may_list_players(int zx, int zy, int plane);
// Entries of the player list of the zone at zone coordinates (zx, zy,
// plane), used or free: never fewer than the players it lists, 0 for one
// that never grew its list. Reads nothing of the zone and makes none.
int zone_player_room(int zx, int zy, int plane);
// One entry of a zone's player list: its slot when the slot holds a record,
// else -1. A stale entry (empty slot) is freed, as zone_get_players frees it.
int zone_player_slot(const server* s, uint16_t* entry);
// NPCs of the zone, at most max; with only_free, those busy in a conversation
// or in combat are left out. Entries whose slot is empty are freed.
int zone_get_npcs(zone* z, server* s, npc** out, int max, bool only_free);
// The same as slot numbers, without reading the NPC records.
int zone_get_npc_slots(zone* z, server* s, uint16_t* out, int max);
// The zones whose NPC list was ever grown (it holds entries, used or free),
// in the order they first took an NPC. None when a zone could not be
// written down: then only a walk over the whole grid finds them all.
const std::vector<zone*>* zone_npc_zones();
// Slot entries added to or taken from zone NPC lists so far (and zone grid
// clears): a count that stays put while no NPC comes, goes or changes zone.
uint32_t zone_npc_moves();
// A player of the tile's zone stands on (x, y).
bool zone_player_at(server* s, int x, int y);
// An NPC of the tile's zone that is not waiting to respawn stands on (x, y);
// with only_blocking only NPCs whose aggression is above 1 count.
bool zone_npc_at(server* s, int x, int y, bool only_blocking);
// What stops a walking NPC: zone_npc_at(s, x, y, true) ||
// zone_npc_at(s, x, y, false) || zone_player_at(s, x, y), with one look-up
// of the zone and one walk of its NPC list, which frees the stale entries
// the two NPC walks would free.
bool zone_occupied(server* s, int x, int y);
