// The world: the client's copy of the map around the player.
//
// A region of 96 x 96 tiles made of four 48 x 48 map sectors of one plane.
// From the map files the world builds the terrain, wall and roof models the
// scene draws, the walking grid the route finder and the client game read,
// the corner heights of the ground and the minimap picture.
//
// Region tiles run 0..95 on both axes, written (x, y); fine (world) units are
// 128 to a tile. Heights are negative upward in models: ground of height h is
// the vertex y = -h.
//
// Sector slots: every per-sector array holds four slots of 2304 entries, one
// per sector of the region: slot 0 is tiles x 0..47, y 0..47; slot 1 x 48..95,
// y 0..47; slot 2 x 0..47, y 48..95; slot 3 x 48..95, y 48..95. Inside a slot
// the entry of a tile is (x mod 48) * 48 + (y mod 48). The slots hold the
// sectors of the plane loaded last.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene.h"

struct game_model;
struct scene;
struct surface;

constexpr int REGION_SIZE = 96;                  // tiles along each side of the region
constexpr int REGION_SECTOR_SIZE = 48;           // tiles along each side of a sector
constexpr int REGION_SECTOR_TILES = 2304;        // entries of one sector slot
constexpr int REGION_SLOTS = 4;                  // sectors in the region
constexpr int REGION_CHUNKS = 64;                // chunk models of one plane (8 x 8)
constexpr int REGION_CHUNK_ROW = 8;              // chunks along each side
constexpr int REGION_CHUNK_TILES = 12;           // tiles along each side of a chunk
constexpr int TILE_SIZE = 128;                   // fine units to a tile
constexpr int REGION_PLANES = 4;
constexpr int REGION_FACE_TILES = 18432;         // terrain faces whose tile is recorded
constexpr int WORLD_MODEL_CAPACITY = 18688;      // vertices and faces of the work model

// Pick tags of terrain faces: TERRAIN_TAG_BASE (scene.h) plus the face's
// number in the work model.

// `tile_overlays` of a cleared plane-0 sector, resolved at the seams.
constexpr uint8_t SECTOR_FILLER_OVERLAY = 250;

// Object codes in `tile_diagonals`.
constexpr int DIAGONAL_MAIN_FIRST = 1;           // 1..11999: wall code - 1, corner (x, y) to (x + 1, y + 1)
constexpr int DIAGONAL_MAIN_LAST = 11999;
constexpr int DIAGONAL_ANTI_FIRST = 12001;       // 12001..23999: wall code - 12001, (x + 1, y) to (x, y + 1)
constexpr int DIAGONAL_ANTI_LAST = 23999;
constexpr int OBJECT_CODE_FIRST = 48001;         // 48001..59999: object definition code - 48001
constexpr int OBJECT_CODE_LAST = 59999;

// The client's walking grid, one word per tile (`collision_flags`).
constexpr int32_t WORLD_EDGE_LOW_Y = 0x01;       // blocking wall from corner (x, y) to (x + 1, y)
constexpr int32_t WORLD_EDGE_LOW_X = 0x02;       // from corner (x, y) to (x, y + 1)
constexpr int32_t WORLD_EDGE_HIGH_Y = 0x04;      // from corner (x, y + 1) to (x + 1, y + 1)
constexpr int32_t WORLD_EDGE_HIGH_X = 0x08;      // from corner (x + 1, y) to (x + 1, y + 1)
constexpr int32_t WORLD_DIAGONAL_ANTI = 0x10;    // blocking diagonal (x + 1, y) to (x, y + 1)
constexpr int32_t WORLD_DIAGONAL_MAIN = 0x20;    // blocking diagonal (x, y) to (x + 1, y + 1)
constexpr int32_t WORLD_BLOCKED = 0x40;          // the tile cannot be entered
constexpr int32_t WORLD_INDOORS = 0x80;          // the tile's floor is an indoor floor

// Entries the caller's route arrays must hold (the search queue, then the route).
constexpr int ROUTE_QUEUE_SIZE = 8000;

// The map format versions that choose the ".dat" codes.
constexpr int MAPS_DAT_RAW_ABOVE = 54;           // above: one byte an entry
constexpr int MAPS_DAT_192_FROM = 46;            // 46..54: runs of zero from 192

struct world {
    struct scene* scene = nullptr;               // receives every chunk model
    struct surface* surface = nullptr;           // minimap canvas and sprite store
    uint8_t draw_enabled = 0;                    // written and read only by the client game
    int32_t maps_version = 0;                    // map format version, fixed at creation
    int32_t base_media_sprite = 0;               // first media sprite; the minimap goes one before

    // unpacked archives (the client's; each may be null) and their lengths
    const uint8_t* landscape_archive = nullptr;
    size_t landscape_archive_length = 0;
    const uint8_t* maps_archive = nullptr;
    size_t maps_archive_length = 0;
    const uint8_t* landscape_members_archive = nullptr;
    size_t landscape_members_archive_length = 0;
    const uint8_t* maps_members_archive = nullptr;
    size_t maps_members_archive_length = 0;

    game_model* work_model = nullptr;            // assembles terrain, walls and roofs before the cut

    // per region tile, index [x][y]
    int32_t collision_flags[REGION_SIZE][REGION_SIZE] = {};   // WORLD_* bits
    int32_t route_via[REGION_SIZE][REGION_SIZE] = {};         // the route finder's work area
    int32_t vertex_heights[REGION_SIZE][REGION_SIZE] = {};    // corner heights for walls and roofs

    // per sector slot
    uint16_t tile_diagonals[REGION_SLOTS][REGION_SECTOR_TILES] = {};  // diagonal walls and objects
    game_model* terrain_chunks[REGION_CHUNKS] = {};                   // of the plane built
    uint8_t terrain_colours[REGION_SLOTS][REGION_SECTOR_TILES] = {};  // index into the colour ramp
    uint8_t terrain_heights[REGION_SLOTS][REGION_SECTOR_TILES] = {};  // units of 3 world units
    uint8_t tile_overlays[REGION_SLOTS][REGION_SECTOR_TILES] = {};    // tile definition + 1
    uint8_t tile_directions[REGION_SLOTS][REGION_SECTOR_TILES] = {};  // object direction 0..7
    game_model* wall_chunks[REGION_PLANES][REGION_SECTOR_TILES] = {}; // first 64 of a row used
    uint8_t walls_x[REGION_SLOTS][REGION_SECTOR_TILES] = {};          // wall definition + 1 along x
    uint8_t walls_y[REGION_SLOTS][REGION_SECTOR_TILES] = {};          // wall definition + 1 along y
    game_model* roof_chunks[REGION_PLANES][REGION_SECTOR_TILES] = {}; // first 64 of a row used
    uint8_t tile_roofs[REGION_SLOTS][REGION_SECTOR_TILES] = {};       // roof definition + 1

    // the tile of each terrain face, by face number in the work model
    int32_t face_tile_x[REGION_FACE_TILES] = {};
    int32_t face_tile_y[REGION_FACE_TILES] = {};

    uint8_t thick_walls = 0;                     // walls get a thickness and a top
};

// The ground colours: 256 face fills, entry i the colour of terrain colour i.
extern int16_t terrain_colour_ramp[256];

// ---- the record and region loading (world.cpp) ----

void world_init_terrain_colours();

// Clears the record and stores the three arguments; the client then sets
// `base_media_sprite`, `thick_walls` and the archives. The definition tables
// are the engine host's (utility_host()).
void world_new(world* w, struct scene* scene, struct surface* surface, int maps_version);

// Frees every chunk model (detached from the scene first); with clear_scene
// the scene's models and billboards are emptied too.
void world_reset(world* w, int clear_scene);

// Loads and builds the region around map tile (x, y) of the plane; on plane 0
// also the walls and roofs of planes 1 and 2.
void world_load_region(world* w, int x, int y, int plane);

// Slot entries of region tile (x, y); 0 outside 0..95.
int world_get_tile_direction(const world* w, int x, int y);
int world_get_tile_roof(const world* w, int x, int y);
int world_get_tile_overlay(const world* w, int x, int y);
int world_get_tile_diagonal(const world* w, int x, int y);
int world_get_terrain_height(const world* w, int x, int y);
int world_get_terrain_colour(const world* w, int x, int y);
int world_get_wall_x(const world* w, int x, int y);
int world_get_wall_y(const world* w, int x, int y);

// The slot entry of region tile (x, y), which must lie in 0..95.
inline int world_slot_of(int x, int y)
{
    return (x >= REGION_SECTOR_SIZE ? 1 : 0) + (y >= REGION_SECTOR_SIZE ? 2 : 0);
}
inline int world_slot_index(int x, int y)
{
    return (x % REGION_SECTOR_SIZE) * REGION_SECTOR_SIZE + y % REGION_SECTOR_SIZE;
}
inline bool world_in_region(int x, int y)
{
    return x >= 0 && x < REGION_SIZE && y >= 0 && y < REGION_SIZE;
}

// ---- map sector files (world_sector.cpp) ----

// Fills one slot with sector (sector_x, sector_y) of the plane: the new form
// (".hei", ".dat", ".loc") when a landscape archive is attached, else the
// legacy ".tm". A sector missing from the archives is cleared; an entry
// shorter than its layout stops the client with a message.
void world_load_sector(world* w, int sector_x, int sector_y, int plane, int slot);

// Every array of the slot to 0, then the overlays to the filler (plane 0) or
// to 8 (plane 3).
void world_clear_sector(world* w, int plane, int slot);

// Resolves filler overlays over the whole region.
void world_fix_sector_seams(world* w);

// The four sectors around map tile (x, y) of the plane into the slots, the
// filler resolved.
void world_load_sectors(world* w, int x, int y, int plane);

// Decoders of one entry into a slot; 0, or -1 when the entry is shorter than
// its layout needs (the slot then holds what was read).
int world_decode_tm(world* w, int slot, const uint8_t* data, size_t length);
int world_decode_hei(world* w, int slot, const uint8_t* data, size_t length);
int world_decode_dat(world* w, int slot, const uint8_t* data, size_t length);
int world_decode_loc(world* w, int slot, const uint8_t* data, size_t length);

// "m%d%d%d%d%d" of a sector followed by the extension, into a 64-byte buffer.
void world_sector_name(char (&out)[64], int plane, int sector_x, int sector_y,
                       const char* extension);

// ---- collision flags and elevation (world_collision.cpp) ----

// Marks an object's footprint (solid) or edge (edge objects) and updates the
// terrain ambience around it.
void world_set_object_collision(world* w, int x, int y, int object);
void world_add_object(world* w, int x, int y, int object);
void world_remove_object(world* w, int x, int y, int object);
void world_add_wall_object(world* w, int x, int y, int direction, int wall);
void world_remove_wall_object(world* w, int x, int y, int direction, int wall);

// Ground height in world units (positive up) at fine position (x, y).
int world_get_elevation(const world* w, int x, int y);

// WORLD_INDOORS of the tile under a fine position (0 or 128); 0 outside the region.
int world_is_under_roof(const world* w, int x, int y);

// ---- route finder (world_route.cpp) ----

// Breadth-first walk from the start to the rectangle x1..x2, y1..y2; with
// objects set the walk may also end beside the rectangle when no wall
// separates them. Returns -1 without a route, else n: entry 0 the goal, then
// the turning points back toward the start (the start not included). The
// arrays hold ROUTE_QUEUE_SIZE entries.
int world_find_route(world* w, int start_x, int start_y, int x1, int y1, int x2, int y2,
                     int32_t* route_x, int32_t* route_y, int objects);

// ---- terrain (world_terrain.cpp) ----

// Loads the four sectors around map tile (x, y) of the plane, then builds its
// terrain, walking grid, minimap, walls and roofs into the scene.
void world_build_plane(world* w, int x, int y, int plane);

// The ambience of the terrain vertex at corner (x, y) in every chunk holding it.
void world_set_vertex_ambience(world* w, int x, int y, int ambience);
// Corners from (x, y) to (x + width, y + height) darkened where a blocking
// bit touches them, else plain.
void world_update_ambience(world* w, int x, int y, int width, int height);

// ---- walls and roofs (world_walls.cpp) ----

// The wall of a wall definition from corner (x1, y1) to corner (x2, y2).
void world_create_wall(world* w, game_model* model, int wall, int x1, int y1, int x2, int y2);
int world_roof_touches_corner(const world* w, int x, int y);
int world_roof_covers_corner(const world* w, int x, int y);
// The plane's walls into `wall_chunks` [plane]; with `ground` (the plane
// being built) they also set the walking grid and draw on the minimap.
void world_build_walls(world* w, int plane, bool ground);
// Corners raised by the walls and roofs, the roof faces into `roof_chunks` [plane].
void world_build_roofs(world* w, int plane);

// ---- minimap (world_minimap.cpp) ----

// A tile split along its main diagonal: colour_a above it (with it), colour_b below.
void world_draw_minimap_split_tile(world* w, int x, int y, int colour_a, int colour_b);
// A tile split along the other diagonal: colour_b above it (with it), colour_a below.
void world_draw_minimap_flipped_tile(world* w, int x, int y, int colour_a, int colour_b);
// The painted square into sprite slot base_media_sprite - 1, rows and columns exchanged.
void world_capture_minimap(world* w);

// ---- map objects (world_objects.cpp) ----

// Places a copy of each object the loaded sectors name into the scene and
// marks its tiles; the copies are the caller's.
void world_add_map_objects(world* w, game_model* const* models);

// ---- definitions of map codes (world.cpp) ----

// The definition a map code names (a definition number, not the code + 1),
// or null when the table lacks it; each kind of unknown code is logged once
// a region load.
struct tile_definition;
struct wall_object_definition;
struct roof_definition;
struct object_definition;
const tile_definition* world_tile_definition(int number);
const wall_object_definition* world_wall_definition(int number);
const roof_definition* world_roof_definition(int number);
const object_definition* world_object_definition(int number);
void world_forget_unknown_codes();

// The work model emptied and made ready: capacity WORLD_MODEL_CAPACITY, built
// in place without normals, projection arrays later, lit and pickable.
void world_prepare_work_model(world* w);
// The work model's first vertex at a place, appended when there is none:
// what game_model_vertex_at finds, through an index of the places instead of
// a walk over every vertex. Every vertex of the work model goes through here.
int world_work_vertex(world* w, int x, int y, int z);
// The work model cut into the 64 chunks of a 12 x 12-tile grid, each added
// to the scene.
void world_cut_work_model(world* w, game_model** chunks, int vertex_cap, bool unpickable);
