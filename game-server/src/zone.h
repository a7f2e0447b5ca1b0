// Zones and the collision grid.
//
// The world is cut into zones of 8 by 8 tiles per plane. A zone keeps the locs
// and bounds placed on its tiles, the map's ground items, and the slot numbers
// of the players and NPCs standing in it. Placing a loc or a bound rewrites the
// collision bits of the tiles it covers.
#pragma once

#include <cstdint>
#include <vector>

struct server;
struct player;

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
