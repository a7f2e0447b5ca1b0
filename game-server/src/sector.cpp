#include "sector.h"

#include <cstdio>
#include <vector>

#include "archive.h"
#include "buffer.h"
#include "server.h"
#include "util.h"
#include "zone.h"

namespace {

// Offsets of the eight value planes of a sector file.
constexpr size_t PLANE_HEIGHT_OFFSET = 0;
constexpr size_t PLANE_COLOUR_OFFSET = 2304;
constexpr size_t PLANE_WALL_Y_OFFSET = 4608;
constexpr size_t PLANE_WALL_X_OFFSET = 6912;
constexpr size_t PLANE_OBJECT_OFFSET = 9216;          // 16-bit values
constexpr size_t PLANE_ROOF_OFFSET = 13824;
constexpr size_t PLANE_OVERLAY_OFFSET = 16128;
constexpr size_t PLANE_DIRECTION_OFFSET = 18432;

// Loc values the map draws with a second number and that stand for the first.
struct loc_alias {
    uint16_t value;                      // object value in the file
    uint16_t loc;                        // loc placed
};
constexpr loc_alias LOC_ALIASES[] = {
    {48102, 100}, {48166, 100}, {48104, 102}, {48167, 102}, {48106, 104}, {48168, 104},
    {48108, 106}, {48169, 106}, {48110, 108}, {48170, 108}, {48112, 110}, {48171, 110},
    {48114, 112}, {48172, 112}, {48116, 114}, {48173, 114}, {48197, 195}, {48198, 195},
    {48212, 210}, {48213, 210},
};

int loc_of_value(uint16_t v)
{
    for (const loc_alias& a : LOC_ALIASES) {
        if (a.value == v) {
            return a.loc;
        }
    }
    return v - SECTOR_LOC_FIRST;
}

// Where a sector's tiles lie in the world.
struct sector_place {
    int plane = 0;
    int base_x = 0;                      // x of column 0
    int base_row = 0;                    // row of row 0 within the plane
};

// Full y of a sector tile, or -1 when the tile lies outside the grid: past
// column 549 or row 749, or on no plane. Such tiles are skipped whole, so a
// sector running off the grid never writes into another plane.
int tile_y(const sector_place& at, int i, int j)
{
    int x = at.base_x + i;
    int row = at.base_row + j;
    if (at.plane < 0 || at.plane >= PLANE_COUNT || x < 0 || x >= WORLD_WIDTH || row < 0 ||
        row >= PLANE_ROWS) {
        return -1;
    }
    return at.plane * PLANE_HEIGHT + row;
}

void block_sector(server* s, const sector_place& at)
{
    for (int i = 0; i < SECTOR_SIZE; i++) {
        for (int j = 0; j < SECTOR_SIZE; j++) {
            int y = tile_y(at, i, j);
            if (y >= 0) {
                zone_collision_set(s, at.base_x + i, y, COLL_BLOCK);
            }
        }
    }
}

// A bound of the tile (x, y) in direction dir. Bounds that can change go to
// their zone; plain ones are only collision bits, on the tile (ex, ey): for a
// straight wall the neighbour across its edge, for a diagonal its own tile.
void place_bound(server* s, int bound, int x, int y, int dir, int ex, int ey, uint8_t walk_bit,
                 uint8_t shot_bit)
{
    const bound_config* c = server_bound_config(s, bound);
    if (c == nullptr) {
        return;
    }
    if (c->kind != 0) {
        zone_set_bound(s, {static_cast<uint16_t>(bound), static_cast<uint16_t>(x),
                           static_cast<uint16_t>(y), static_cast<uint8_t>(dir)});
        return;
    }
    if (c->blocks_walking) {
        zone_collision_set(s, ex, ey, walk_bit);
    }
    if (c->blocks_projectiles) {
        zone_collision_set(s, ex, ey, shot_bit);
    }
}

// A fixed ground item. Beside a loc one row lower that has a surface (a table,
// a counter) the item lies on that loc instead, and that loc's direction byte
// is its amount.
void place_item(server* s, int item, int x, int y, uint8_t direction)
{
    uint64_t uid = s->ground_item_next_id++;
    const item_config* config = server_item_config(s, item);
    if (config == nullptr) {
        std::printf("warning: unknown item type %d\n", item);
        return;
    }
    ground_item g;
    g.item = static_cast<uint16_t>(item);
    g.x = static_cast<uint16_t>(x);
    g.y = static_cast<uint16_t>(y);
    uint8_t amount_byte = direction;
    const zone_loc* under = zone_find_loc(x, y - 1);
    if (under != nullptr) {
        const loc_config* loc = server_loc_config(s, under->id);
        if (loc == nullptr) {
            std::printf("warning: item %d at %d,%d: loc %d below it has no definition\n", item, x,
                        y, under->id);
        } else if (loc->surface_height != 0) {
            g.y = under->y;
            g.on_surface = 1;
            amount_byte = under->dir;
        }
    }
    bool stackable = config->not_stackable == 0;
    g.amount = amount_byte != 0 && stackable ? amount_byte : 1;
    g.respawns = 1;
    g.created = 0;
    g.uid = uid;
    g.owner = GROUND_ITEM_NO_OWNER;
    if (zone_add_item(g) < 0) {
        std::printf("warning: item %d at %d,%d could not be stored\n", item, x, y);
    }
}

// A loc drawn on every tile of its footprint is placed once: the other tiles
// of the footprint inside this sector that hold the same value are cleared.
void clear_footprint(std::span<sector_tile, SECTOR_TILES> tiles, const loc_config& c, int i, int j,
                     int dir, uint16_t v)
{
    int along_x = c.width;
    int along_y = c.height;
    if (dir != 0 && dir != 4) {
        along_x = c.height;
        along_y = c.width;
    }
    for (int fi = i; fi < i + along_x && fi < SECTOR_SIZE; fi++) {
        for (int fj = j; fj < j + along_y && fj < SECTOR_SIZE; fj++) {
            if ((fi != i || fj != j) && tiles[fi * SECTOR_SIZE + fj].object == v) {
                tiles[fi * SECTOR_SIZE + fj].object = 0;
            }
        }
    }
}

void place_tile(server* s, std::span<sector_tile, SECTOR_TILES> tiles, int i, int j, int x, int y)
{
    const sector_tile& t = tiles[i * SECTOR_SIZE + j];

    if (t.overlay != 0) {
        int floor = t.overlay - 1;
        const floor_config* f = server_floor_config(s, floor);
        if (f == nullptr) {
            std::printf("warning: unknown floor type: %d\n", floor);
        } else {
            if (f->blocks_walking) {
                zone_collision_set(s, x, y, COLL_BLOCK);
            }
            if (f->type == 2) {
                zone_collision_set(s, x, y, COLL_FLOOR_KIND);
            }
        }
    }
    if (t.wall_x != 0) {
        place_bound(s, t.wall_x - 1, x, y, 0, x, y - 1, COLL_WALL_Y, COLL_SHOT_WALL_Y);
    }
    if (t.wall_y != 0) {
        place_bound(s, t.wall_y - 1, x, y, 1, x - 1, y, COLL_WALL_X, COLL_SHOT_WALL_X);
    }

    uint16_t v = t.object;
    if (v == 0) {
        return;
    }
    if (v < SECTOR_DIAG2_FIRST) {
        place_bound(s, v - SECTOR_DIAG3_FIRST, x, y, 3, x, y, COLL_BLOCK, COLL_SHOT_BLOCK);
    } else if (v < SECTOR_NPC_FIRST) {
        place_bound(s, v - SECTOR_DIAG2_FIRST, x, y, 2, x, y, COLL_BLOCK, COLL_SHOT_BLOCK);
    } else if (v < SECTOR_ITEM_FIRST) {
        s->npc_spawns.push_back({static_cast<uint16_t>(v - SECTOR_NPC_FIRST),
                                 static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
    } else if (v < SECTOR_LOC_FIRST) {
        place_item(s, v - SECTOR_ITEM_FIRST, x, y, t.direction);
    } else {
        int loc = loc_of_value(v);
        const loc_config* c = server_loc_config(s, loc);
        if (c == nullptr) {
            return;
        }
        zone_set_loc(s, {static_cast<uint16_t>(loc), static_cast<uint16_t>(loc),
                         static_cast<uint16_t>(x), static_cast<uint16_t>(y), t.direction});
        clear_footprint(tiles, *c, i, j, t.direction, v);
    }
}

} // namespace

bool map_sector_name(char (&out)[SECTOR_NAME_SIZE], int plane, int sx, int sy)
{
    if (plane < 0 || plane > 9 || sx < 0 || sx > 99 || sy < 0 || sy > 99) {
        out[0] = '\0';
        return false;
    }
    std::snprintf(out, SECTOR_NAME_SIZE, "m%d%d%d%d%d.tm", plane, sx / 10, sx % 10, sy / 10,
                  sy % 10);
    return true;
}

int map_read_sector_tiles(std::span<sector_tile, SECTOR_TILES> tiles, const uint8_t* data,
                          size_t len)
{
    if (data == nullptr || len < SECTOR_FILE_SIZE) {
        return -1;
    }
    for (size_t k = 0; k < SECTOR_TILES; k++) {
        sector_tile& t = tiles[k];
        t.height = data[PLANE_HEIGHT_OFFSET + k];
        t.colour = data[PLANE_COLOUR_OFFSET + k];
        t.wall_y = data[PLANE_WALL_Y_OFFSET + k];
        t.wall_x = data[PLANE_WALL_X_OFFSET + k];
        buf_getu16(data, static_cast<int32_t>(PLANE_OBJECT_OFFSET + 2 * k), len, &t.object);
        t.roof = data[PLANE_ROOF_OFFSET + k];
        t.overlay = data[PLANE_OVERLAY_OFFSET + k];
        t.direction = data[PLANE_DIRECTION_OFFSET + k];
    }
    return 0;
}

void map_write_sector_tiles(std::span<const sector_tile, SECTOR_TILES> tiles,
                            std::span<uint8_t, SECTOR_FILE_SIZE> out)
{
    for (size_t k = 0; k < SECTOR_TILES; k++) {
        const sector_tile& t = tiles[k];
        out[PLANE_HEIGHT_OFFSET + k] = t.height;
        out[PLANE_COLOUR_OFFSET + k] = t.colour;
        out[PLANE_WALL_Y_OFFSET + k] = t.wall_y;
        out[PLANE_WALL_X_OFFSET + k] = t.wall_x;
        buf_putu16(out.data(), static_cast<int32_t>(PLANE_OBJECT_OFFSET + 2 * k), out.size(),
                   t.object);
        out[PLANE_ROOF_OFFSET + k] = t.roof;
        out[PLANE_OVERLAY_OFFSET + k] = t.overlay;
        out[PLANE_DIRECTION_OFFSET + k] = t.direction;
    }
}

int load_map_sector(server* s, tvk_archive* map, int plane, int sx, int sy)
{
    sector_place at;
    at.plane = plane;
    at.base_x = (sx - SECTOR_ORIGIN_X) * SECTOR_SIZE;
    at.base_row = (sy - SECTOR_ORIGIN_Y) * SECTOR_SIZE;

    char name[SECTOR_NAME_SIZE];
    if (!map_sector_name(name, plane, sx, sy)) {
        block_sector(s, at);
        return 0;
    }

    // a loose file of the entry's name stands in for the archive's entry
    std::vector<uint8_t> loose;
    tvk_entry entry;
    const uint8_t* data = nullptr;
    size_t len = 0;
    if (file_read_binary(name, &loose)) {
        data = loose.data();
        len = loose.size();
    } else if (map != nullptr && tvk_find_entry(map, name, &entry) == 0 &&
               tvk_unpack_entry(&entry) == 0) {
        data = entry.data;
        len = entry.unpacked_size;
    }
    if (data == nullptr) {
        block_sector(s, at);
        return 0;
    }

    sector_tile tiles[SECTOR_TILES];
    if (map_read_sector_tiles(tiles, data, len) < 0) {
        std::printf("warning: map sector %s holds %zu bytes, not %zu: blocked\n", name, len,
                    SECTOR_FILE_SIZE);
        block_sector(s, at);
        return 0;
    }
    for (int i = 0; i < SECTOR_SIZE; i++) {
        for (int j = 0; j < SECTOR_SIZE; j++) {
            int y = tile_y(at, i, j);
            if (y >= 0) {
                place_tile(s, tiles, i, j, at.base_x + i, y);
            }
        }
    }
    return 0;
}

int server_load_map(server* s)
{
    char path[32];
    std::snprintf(path, sizeof(path), "./maps%u.tvk", s->maps_revision);
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return -1;
    }
    tvk_archive map;
    int r = tvk_read_file(f, &map);
    std::fclose(f);
    if (r < 0) {
        return -1;
    }
    for (int plane = 0; plane < PLANE_COUNT; plane++) {
        for (int sx = MAP_SECTOR_X_FIRST; sx <= MAP_SECTOR_X_LAST; sx++) {
            for (int sy = MAP_SECTOR_Y_FIRST; sy <= MAP_SECTOR_Y_LAST; sy++) {
                load_map_sector(s, &map, plane, sx, sy);
            }
        }
    }
    return 0;
}
