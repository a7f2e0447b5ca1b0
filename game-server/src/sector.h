// Map sectors: the fixed layout of a sector file and the loading of the whole
// map into the collision grid, the zones and the list of NPC spawn points.
//
// A sector is 48 x 48 tiles of one plane. Sector (sx, sy) of plane p covers
// x = (sx - 48) * 48 + i and row (sy - 37) * 48 + j of plane p, i and j 0..47.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct server;
struct tvk_archive;

constexpr int SECTOR_SIZE = 48;                      // tiles along each side
constexpr int SECTOR_TILES = SECTOR_SIZE * SECTOR_SIZE;
constexpr size_t SECTOR_FILE_SIZE = 20736;           // eight planes of 2304 values, one 16-bit
constexpr int SECTOR_ORIGIN_X = 48;                  // sector x of tile column 0
constexpr int SECTOR_ORIGIN_Y = 37;                  // sector y of row 0
constexpr int MAP_SECTOR_X_FIRST = 48;               // the sectors the server loads
constexpr int MAP_SECTOR_X_LAST = 63;
constexpr int MAP_SECTOR_Y_FIRST = 39;
constexpr int MAP_SECTOR_Y_LAST = 63;
constexpr size_t SECTOR_NAME_SIZE = 16;              // "m05044.tm" and its zero byte

// Ranges of a tile's object value.
constexpr uint16_t SECTOR_DIAG3_FIRST = 1;           // diagonal bound, direction 3: bound v - 1
constexpr uint16_t SECTOR_DIAG2_FIRST = 12001;       // diagonal bound, direction 2: bound v - 12001
constexpr uint16_t SECTOR_NPC_FIRST = 24001;         // NPC spawn: type v - 24001
constexpr uint16_t SECTOR_ITEM_FIRST = 36001;        // fixed ground item: item v - 36001
constexpr uint16_t SECTOR_LOC_FIRST = 48001;         // loc: v - 48001 (some values remapped)

// One tile as the file holds it; tiles are in the order i * 48 + j.
struct sector_tile {
    uint8_t height = 0;                  // difference to the previous tile (client only)
    uint8_t colour = 0;                  // difference to the previous tile (client only)
    uint8_t wall_y = 0;                  // bound + 1 on the edge toward column i - 1
    uint8_t wall_x = 0;                  // bound + 1 on the edge toward row j - 1
    uint16_t object = 0;                 // object value, by the ranges above
    uint8_t roof = 0;                    // client only
    uint8_t overlay = 0;                 // floor + 1, 0 none
    uint8_t direction = 0;               // loc direction or fixed item amount
};

// An NPC the map places at start-up; spawned later by the NPC rules.
struct npc_spawn {
    uint16_t type = 0;                   // NPC definition number (not checked here)
    uint16_t x = 0;
    uint16_t y = 0;                      // plane * 944 + row
};

// "m%d%d%d%d%d.tm" of a sector; false when the numbers do not make such a
// name (plane 0..9, sector x and y 0..99).
bool map_sector_name(char (&out)[SECTOR_NAME_SIZE], int plane, int sx, int sy);

// Decodes a sector file (bytes past 20736 are ignored); 0, or -1 when the data
// is shorter than a whole sector.
int map_read_sector_tiles(std::span<sector_tile, SECTOR_TILES> tiles, const uint8_t* data,
                          size_t len);

// Encodes tiles into the file layout (the sector builder and tests).
void map_write_sector_tiles(std::span<const sector_tile, SECTOR_TILES> tiles,
                            std::span<uint8_t, SECTOR_FILE_SIZE> out);

// Loads one sector from a loose file of its name in the working directory,
// else from the map archive (which may be none). A sector that neither holds,
// or one shorter than a whole sector, is blocked for walking. Always 0.
int load_map_sector(server* s, tvk_archive* map, int plane, int sx, int sy);

// Reads "./maps%d.tvk" (maps_revision) and loads every sector of the four
// planes, sector x 48..63 and sector y 39..63; the archive is freed after.
// -1 when the archive cannot be opened or read.
int server_load_map(server* s);
