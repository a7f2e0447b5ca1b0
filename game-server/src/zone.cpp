/*
 * Holds the world's map state: collision bits per tile in the server record, and a grid of zones
 * made on demand that list locs, bounds, map items and the slots of players and NPCs. Placing a
 * loc or bound checks its config, finds the zone, rewrites the collision and notes the change.
 * Readers keep a value of zone_change_count and later ask zone_changed_near whether something near
 * them changed since. Player and NPC lists store slot numbers, and entries whose slot has emptied
 * are freed as they are read, so even a lookup may write.
 */
#include "zone.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "npc.h"
#include "player.h"
#include "server.h"

namespace {

// Zones by zone x, zone y and plane; a slot stays empty until something asks
// for its zone.
std::unique_ptr<zone> zone_grid[ZONE_GRID_WIDTH][ZONE_GRID_HEIGHT][PLANE_COUNT];

// Per zone, whether a player slot was ever stored in its list: a zone without
// lists no one, and a walk over the zones around a viewer passes it over
// without reading it. Once set it stays, so it may only be too cautious.
uint8_t zone_players_stored[PLANE_COUNT][ZONE_GRID_WIDTH][ZONE_GRID_HEIGHT];

// Per zone, the length of its player list (zone_player_room).
uint16_t zone_players_room[PLANE_COUNT][ZONE_GRID_WIDTH][ZONE_GRID_HEIGHT];

constexpr size_t ZONE_MAX_ITEMS = 65535;  // items of one zone

// The change log of one kind: the tile of change number c sits at
// c % ZONE_CHANGE_LOG.
struct change_log {
    // Rises by one per change and is not reset, not even by zone_grid_clear, so a value kept by a
    // reader stays comparable.
    uint32_t count = 0;
    int32_t x[ZONE_CHANGE_LOG] = {};
    int32_t y[ZONE_CHANGE_LOG] = {};
};

change_log change_logs[ZONE_CHANGE_KINDS];
size_t world_items_noted = 0;             // length of the world list its writers last noted
uint32_t npc_moves = 0;                   // zone_npc_moves

// zone_npc_zones: room for every zone of the grid is taken at the first add,
// so that writing one down never fails later.
std::vector<zone*> npc_zones;
// Stays set until zone_grid_clear; meanwhile zone_npc_zones gives null rather than a list with a
// gap.
bool npc_zones_lost = false;              // a zone could not be written down

change_log& log_of(zone_change kind)
{
    return change_logs[static_cast<int>(kind)];
}

bool split_tile(int x, int y, int* plane, int* row)
{
    return zone_split_tile(x, y, plane, row);
}

// Writes (set) or takes away (clear) the collision of a loc's footprint.
// Directions other than 0 and 4 turn the footprint a quarter: height along x,
// width along y.
void loc_collision(server* s, const loc_config* c, int x, int y, int dir, bool set)
{
    // A loc of width 3 and height 1 covers three tiles along x with direction 0, and three along y
    // with direction 2.
    int along_x = c->width;
    int along_y = c->height;
    if (dir != 0 && dir != 4) {
        along_x = c->height;
        along_y = c->width;
    }
    for (int tx = x; tx < x + along_x; tx++) {
        for (int ty = y; ty < y + along_y; ty++) {
            switch (c->kind) {
            case 1: // solid
                if (!set) {
                    // Zeroes the whole tile, so wall and shot bits that something else put there
                    // go as well.
                    zone_collision_put(s, tx, ty, 0);
                    break;
                }
                zone_collision_set(s, tx, ty, COLL_BLOCK);
                if (c->blocks_projectiles) {
                    zone_collision_set(s, tx, ty, COLL_SHOT_BLOCK);
                }
                break;
            case 2: { // an edge of the tile, by direction
                int wx = tx;
                int wy = ty;
                uint8_t bit = 0;
                // The edge between x - 1 and x is stored as COLL_WALL_X on the lower tile, so
                // direction 0 writes to the neighbour and direction 4 to its own tile. Directions
                // 6 and 2 do the same along y. Other directions leave bit at 0 and write no wall.
                switch (dir) {
                case 0: wx = tx - 1; bit = COLL_WALL_X; break;
                case 2: bit = COLL_WALL_Y; break;
                case 4: bit = COLL_WALL_X; break;
                case 6: wy = ty - 1; bit = COLL_WALL_Y; break;
                default: break;
                }
                if (set) {
                    if (bit != 0) {
                        zone_collision_set(s, wx, wy, bit);
                    }
                    if (c->blocks_projectiles) {
                        zone_collision_set(s, tx, ty, COLL_SHOT_BLOCK);
                    }
                } else {
                    if (bit != 0) {
                        zone_collision_clear(s, wx, wy, bit);
                    }
                    if (c->blocks_projectiles) {
                        zone_collision_clear(s, tx, ty, COLL_SHOT_BLOCK);
                    }
                }
                break;
            }
            default: // 0, 3: only projectiles care
                if (set && c->blocks_projectiles) {
                    zone_collision_set(s, tx, ty, COLL_SHOT_BLOCK);
                }
                break;
            }
        }
    }
}

// Takes away the bits a bound of this direction writes (a diagonal clears its
// whole tile).
void bound_collision_clear(server* s, int x, int y, int dir)
{
    // Walk and shot bits go together without asking for a config, so this works whichever of them
    // the old bound had set.
    switch (dir) {
    case 0: zone_collision_clear(s, x, y - 1, COLL_WALL_Y | COLL_SHOT_WALL_Y); break;
    case 1: zone_collision_clear(s, x - 1, y, COLL_WALL_X | COLL_SHOT_WALL_X); break;
    case 2:
    case 3: zone_collision_put(s, x, y, 0); break;
    default: break;
    }
}

// Has to write to the tiles that bound_collision_clear clears. A bound at (5, 5) with direction 0
// puts its bits on (5, 4), with direction 1 on (4, 5); directions 2 and 3 block (5, 5) itself.
void bound_collision_set(server* s, const bound_config* c, int x, int y, int dir)
{
    uint8_t walk = 0;
    uint8_t shot = 0;
    int tx = x;
    int ty = y;
    switch (dir) {
    case 0: ty = y - 1; walk = COLL_WALL_Y; shot = COLL_SHOT_WALL_Y; break;
    case 1: tx = x - 1; walk = COLL_WALL_X; shot = COLL_SHOT_WALL_X; break;
    case 2:
    case 3: walk = COLL_BLOCK; shot = COLL_SHOT_BLOCK; break;
    default: return;
    }
    if (c->blocks_walking) {
        zone_collision_set(s, tx, ty, walk);
    }
    if (c->blocks_projectiles) {
        zone_collision_set(s, tx, ty, shot);
    }
}

// Free entry of a slot list, growing it (first `first` entries, then
// doubled) when none is free. -1 when it cannot grow.
int slot_list_add(std::vector<uint16_t>* list, uint16_t id, size_t first)
{
    // Freed entries are used again before the list grows, so list order is not order of arrival. A
    // second add of the same id is not noticed and takes another entry.
    for (uint16_t& e : *list) {
        if (e == ZONE_SLOT_FREE) {
            e = id;
            return 0;
        }
    }
    size_t old = list->size();
    size_t grown = old == 0 ? first : old * 2;
    // A list that starts at 8 doubles up to 32768 and then stops at 65535, a length that still
    // fits the uint16_t of zone_players_room. From there grown equals old and the add fails.
    if (grown > 65535) {
        grown = 65535;
    }
    if (grown <= old) {
        return -1;
    }
    try {
        list->resize(grown, ZONE_SLOT_FREE);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    (*list)[old] = id;
    return 0;
}

// Frees the first entry with this id and keeps the length, so walkers must skip free entries. An
// id that is not listed changes nothing.
void slot_list_remove(std::vector<uint16_t>* list, uint16_t id)
{
    for (uint16_t& e : *list) {
        if (e == id) {
            e = ZONE_SLOT_FREE;
            return;
        }
    }
}

// Record of a listed player slot; a stale entry (empty slot) is freed.
player* listed_player(server* s, uint16_t* entry)
{
    if (*entry == ZONE_SLOT_FREE) {
        return nullptr;
    }
    // The range test comes first so that a number past the table never indexes it. An entry is
    // just a slot number and stands for whoever holds that slot now.
    if (*entry >= MAX_PLAYERS || s->players[*entry] == nullptr) {
        *entry = ZONE_SLOT_FREE;
        return nullptr;
    }
    return s->players[*entry];
}

// Works as listed_player does, for NPC slots: null for a free entry, and a stale one is freed on
// the way.
npc* listed_npc(server* s, uint16_t* entry)
{
    if (*entry == ZONE_SLOT_FREE) {
        return nullptr;
    }
    if (*entry >= MAX_NPC_SLOTS || s->npcs[*entry] == nullptr) {
        *entry = ZONE_SLOT_FREE;
        return nullptr;
    }
    return s->npcs[*entry];
}

} // namespace

// --- collision grid ---

uint8_t zone_collision_get(const server* s, int x, int y)
{
    int plane;
    int row;
    // A tile outside gets a value of its own in place of a stored one, so callers need no range
    // test before they ask.
    if (!split_tile(x, y, &plane, &row)) {
        return COLL_OUTSIDE;
    }
    return s->collision[plane][x][row];
}

// Adds to the bits already there. A tile outside the world is ignored, so a wall at the world's
// edge may name a neighbour that does not exist.
void zone_collision_set(server* s, int x, int y, uint8_t bits)
{
    int plane;
    int row;
    if (split_tile(x, y, &plane, &row)) {
        s->collision[plane][x][row] |= bits;
    }
}

// Bits are not counted: when two things set the same bit on a tile, one clear takes it away for
// both.
void zone_collision_clear(server* s, int x, int y, uint8_t bits)
{
    int plane;
    int row;
    if (split_tile(x, y, &plane, &row)) {
        s->collision[plane][x][row] &= static_cast<uint8_t>(~bits);
    }
}

void zone_collision_put(server* s, int x, int y, uint8_t value)
{
    int plane;
    int row;
    if (split_tile(x, y, &plane, &row)) {
        s->collision[plane][x][row] = value;
    }
}

// --- zone grid ---

zone* zone_get_at(int zx, int zy, int plane)
{
    if (zx < 0 || zx >= ZONE_GRID_WIDTH || zy < 0 || zy >= ZONE_GRID_HEIGHT || plane < 0 ||
        plane >= PLANE_COUNT) {
        return nullptr;
    }
    std::unique_ptr<zone>& slot = zone_grid[zx][zy][plane];
    if (!slot) {
        // A failed allocation gives null here and not an exception, so callers must expect null
        // even for a place inside the grid.
        slot.reset(new (std::nothrow) zone());
        if (!slot) {
            return nullptr;
        }
        slot->x = static_cast<uint16_t>(zx);
        slot->y = static_cast<uint16_t>(zy);
        slot->plane = static_cast<uint8_t>(plane);
    }
    return slot.get();
}

// Never makes a zone: null also means that nothing has asked for this one yet.
zone* zone_peek_at(int zx, int zy, int plane)
{
    if (zx < 0 || zx >= ZONE_GRID_WIDTH || zy < 0 || zy >= ZONE_GRID_HEIGHT || plane < 0 ||
        plane >= PLANE_COUNT) {
        return nullptr;
    }
    return zone_grid[zx][zy][plane].get();
}

// Makes the zone on first use, even for a mere lookup. The zone's y comes from the row within the
// plane, not from the world y.
zone* zone_get(int x, int y)
{
    int plane;
    int row;
    if (!split_tile(x, y, &plane, &row)) {
        return nullptr;
    }
    return zone_get_at(x / ZONE_SIZE, row / ZONE_SIZE, plane);
}

// Frees the zones, so pointers to them or to their locs, bounds and items end here. Counters rise
// instead of going back to zero, and each kind logs a change everywhere, so a reader holding an
// older count notices.
void zone_grid_clear()
{
    npc_moves++;
    // The list holds plain pointers into the grid and has to be emptied along with it.
    npc_zones.clear();
    npc_zones_lost = false;
    // The room must match the real list lengths, and zones made later start with empty lists.
    std::memset(zone_players_room, 0, sizeof zone_players_room);
    for (int k = 0; k < ZONE_CHANGE_KINDS; k++) {
        zone_note_change(static_cast<zone_change>(k), ZONE_CHANGE_EVERYWHERE, 0);
    }
    for (auto& column : zone_grid) {
        for (auto& cell : column) {
            for (auto& z : cell) {
                z.reset();
            }
        }
    }
}

// --- locs ---

zone_loc* zone_find_loc(int x, int y)
{
    zone* z = zone_get(x, y);
    if (z == nullptr) {
        return nullptr;
    }
    // Matches the tile the loc is stored under; the other tiles of a larger footprint find
    // nothing.
    for (int i = 0; i < z->loc_count; i++) {
        if (z->locs[i].x == x && z->locs[i].y == y) {
            return &z->locs[i];
        }
    }
    return nullptr;
}

// Closes the gap by moving later locs down. Order is kept, but a pointer from zone_find_loc may
// then lead to a different loc. Collision is left as it is, since no server is passed in.
void zone_del_loc(int x, int y)
{
    zone* z = zone_get(x, y);
    if (z == nullptr) {
        return;
    }
    for (int i = 0; i < z->loc_count; i++) {
        if (z->locs[i].x == x && z->locs[i].y == y) {
            for (int j = i + 1; j < z->loc_count; j++) {
                z->locs[j - 1] = z->locs[j];
            }
            z->loc_count--;
            z->locs[z->loc_count] = {};
            zone_note_change(zone_change::locs, x, y);
            return;
        }
    }
}

// A tile holds one loc: an existing one is replaced in its place, which works in a full zone too.
// Null comes back before locs or collision have been touched.
zone_loc* zone_set_loc(server* s, const zone_loc& entry)
{
    const loc_config* c = server_loc_config(s, entry.id);
    if (c == nullptr) {
        std::printf("warning: unknown loc type %d at %d,%d\n", entry.id, entry.x, entry.y);
        return nullptr;
    }
    zone* z = zone_get(entry.x, entry.y);
    if (z == nullptr) {
        return nullptr;
    }
    zone_loc* old = zone_find_loc(entry.x, entry.y);
    if (old != nullptr) {
        const loc_config* oc = server_loc_config(s, old->id);
        if (oc != nullptr) {
            // The old footprint goes before the id is overwritten, because its size and kind come
            // from the old config.
            loc_collision(s, oc, old->x, old->y, old->dir, false);
        }
        old->id = entry.id;
        loc_collision(s, c, entry.x, entry.y, entry.dir, true);
        zone_note_change(zone_change::locs, entry.x, entry.y);
        return old;
    }
    if (z->loc_count >= ZONE_MAX_LOCS) {
        std::printf("warning: zone %d,%d of plane %d holds %d locs: loc %d at %d,%d not placed\n",
                    z->x, z->y, z->plane, ZONE_MAX_LOCS, entry.id, entry.x, entry.y);
        return nullptr;
    }
    loc_collision(s, c, entry.x, entry.y, entry.dir, true);
    z->locs[z->loc_count] = entry;
    zone_note_change(zone_change::locs, entry.x, entry.y);
    return &z->locs[z->loc_count++];
}

// --- bounds ---

zone_bound* zone_find_bound(int x, int y, int dir)
{
    zone* z = zone_get(x, y);
    if (z == nullptr) {
        return nullptr;
    }
    // A tile can hold several bounds, so the direction is part of the key.
    for (int i = 0; i < z->bound_count; i++) {
        zone_bound& b = z->bounds[i];
        if (b.x == x && b.y == y && b.dir == dir) {
            return &b;
        }
    }
    return nullptr;
}

zone_bound* zone_set_bound(server* s, const zone_bound& entry)
{
    const bound_config* c = server_bound_config(s, entry.id);
    if (c == nullptr) {
        std::printf("warning: unknown bound type %d at %d,%d\n", entry.id, entry.x, entry.y);
        return nullptr;
    }
    zone* z = zone_get(entry.x, entry.y);
    if (z == nullptr) {
        return nullptr;
    }
    zone_bound* old = zone_find_bound(entry.x, entry.y, entry.dir);
    if (old != nullptr) {
        // Without the clear, a new bound that blocks less than the old one would leave the old
        // bits standing. Tile and direction are equal for both, so the new entry's values serve
        // for it.
        bound_collision_clear(s, entry.x, entry.y, entry.dir);
        bound_collision_set(s, c, entry.x, entry.y, entry.dir);
        old->id = entry.id;
        zone_note_change(zone_change::bounds, entry.x, entry.y);
        return old;
    }
    // Tested after the replacement, so a full zone refuses new bounds but still lets an existing
    // one change. No collision has been written yet.
    if (z->bound_count >= ZONE_MAX_BOUNDS) {
        std::printf("warning: zone %d,%d of plane %d holds %d bounds: bound %d at %d,%d not placed\n",
                    z->x, z->y, z->plane, ZONE_MAX_BOUNDS, entry.id, entry.x, entry.y);
        return nullptr;
    }
    bound_collision_set(s, c, entry.x, entry.y, entry.dir);
    z->bounds[z->bound_count] = entry;
    zone_note_change(zone_change::bounds, entry.x, entry.y);
    return &z->bounds[z->bound_count++];
}

// --- map ground items ---

int zone_add_item(const ground_item& item)
{
    zone* z = zone_get(item.x, item.y);
    if (z == nullptr) {
        return -1;
    }
    std::vector<ground_item>& items = z->items;
    if (items.size() >= ZONE_MAX_ITEMS) {
        return -1;
    }
    try {
        if (items.size() == items.capacity()) {
            size_t cap = items.capacity();
            // The capacity goes 0, 4, 64, 128 and then doubles, which keeps zones with few items
            // small. Growing moves the items, so pointers into the list end here.
            items.reserve(cap == 0 ? 4 : cap < 64 ? 64 : cap * 2);
        }
        items.push_back(item);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    zone_note_change(zone_change::items, item.x, item.y);
    return 0;
}

// The item stays in its zone's list. player_can_see_item hides it while the tick is below until,
// so it shows again at that tick. The hiding is logged here; the return is not, and
// item_visibility_turns tells its tick.
void zone_hide_item(ground_item* item, uint64_t until)
{
    item->respawn_at = until;
    zone_note_change(zone_change::items, item->x, item->y);
}

// --- the change log ---

void zone_note_change(zone_change kind, int x, int y)
{
    // Once the log is full, the newest tile overwrites the oldest; zone_changed_near recognises
    // this by the count.
    change_log& log = log_of(kind);
    uint32_t at = log.count % ZONE_CHANGE_LOG;
    log.x[at] = x;
    log.y[at] = y;
    log.count++;
}

// The value to pass later as since: with 5 kept and 7 reached, changes number 5 and 6 are
// examined.
uint32_t zone_change_count(zone_change kind)
{
    return log_of(kind).count;
}

bool zone_changed_near(zone_change kind, uint32_t since, int zx, int zy, int zones)
{
    const change_log& log = log_of(kind);
    // Up to ZONE_CHANGE_LOG changes are all still stored. Beyond that the answer is true without a
    // look, which may cost a needless refresh but hides no change.
    if (log.count - since > ZONE_CHANGE_LOG) {
        return true; // some have left the log
    }
    for (uint32_t c = since; c != log.count; c++) {
        uint32_t at = c % ZONE_CHANGE_LOG;
        // The logged y is the whole world y, so zone rows run on across the planes here and zy
        // must be counted the same way. An entry for everywhere is known by its x alone.
        if (log.x[at] == ZONE_CHANGE_EVERYWHERE ||
            (std::abs(log.x[at] / ZONE_SIZE - zx) <= zones && std::abs(log.y[at] / ZONE_SIZE - zy) <= zones)) {
            return true;
        }
    }
    return false;
}

// Sets the length that zone_check_world_items compares with; it logs no change itself.
void zone_note_world_items(size_t n)
{
    world_items_noted = n;
}

// A length other than the noted one means the list changed without a note, and since the place is
// unknown the whole world is logged. With 10 noted, a check with 12 logs once and a second check
// with 12 logs nothing. As many additions as removals go unnoticed.
void zone_check_world_items(size_t n)
{
    if (n != world_items_noted) {
        zone_note_change(zone_change::items, ZONE_CHANGE_EVERYWHERE, 0);
        world_items_noted = n;
    }
}

// --- players and NPCs ---

int zone_add_player(zone* z, uint16_t id)
{
    // The two tables have room for the grid alone, so a zone with other coordinates must not index
    // them.
    bool on_grid = z->x < ZONE_GRID_WIDTH && z->y < ZONE_GRID_HEIGHT && z->plane < PLANE_COUNT;
    if (on_grid) {
        // Set before the add, so that it holds even if the add fails: the mark may be set too
        // often but never be missing.
        zone_players_stored[z->plane][z->x][z->y] = 1;
    }
    int result = slot_list_add(&z->players, id, 8);
    if (on_grid) {
        // Stored again after each add, because the add may have grown the list.
        zone_players_room[z->plane][z->x][z->y] = static_cast<uint16_t>(z->players.size()); // at most 65535
    }
    return result;
}

int zone_add_npc(zone* z, uint16_t id)
{
    // Counted before the outcome is known, so the counter may rise without a move, but no add goes
    // uncounted.
    npc_moves++;
    // A slot list does not shrink when entries are freed, so it is empty just until its first
    // successful add, and a zone enters npc_zones once.
    bool first = z->npcs.empty();
    int result = slot_list_add(&z->npcs, id, 2);
    if (first && !z->npcs.empty()) {
        try {
            npc_zones.reserve(static_cast<size_t>(ZONE_GRID_WIDTH) * ZONE_GRID_HEIGHT * PLANE_COUNT);
            npc_zones.push_back(z);
        } catch (const std::bad_alloc&) {
            npc_zones_lost = true;
        }
    }
    return result;
}

// The freed entry keeps its place, so the length in zone_players_room stays right.
void zone_remove_player(zone* z, uint16_t id)
{
    slot_list_remove(&z->players, id);
}

void zone_remove_npc(zone* z, uint16_t id)
{
    npc_moves++;
    slot_list_remove(&z->npcs, id);
}

int zone_get_players(zone* z, server* s, player** out, int max)
{
    int n = 0;
    for (uint16_t& e : z->players) {
        if (n >= max) {
            break;
        }
        player* p = listed_player(s, &e);
        // A slot in use without a username is left out here, while zone_player_at counts it.
        if (p != nullptr && p->username != USERNAME_NONE) {
            out[n++] = p;
        }
    }
    return n;
}

// False is certain, true is a maybe, since the mark outlasts the players who left.
bool zone_may_list_players(int zx, int zy, int plane)
{
    if (zx < 0 || zx >= ZONE_GRID_WIDTH || zy < 0 || zy >= ZONE_GRID_HEIGHT || plane < 0 || plane >= PLANE_COUNT) {
        return false;
    }
    return zone_players_stored[plane][zx][zy] != 0;
}

// Counts entries, free ones included, so it is not the number of players: one player in a new zone
// gives 8.
int zone_player_room(int zx, int zy, int plane)
{
    if (zx < 0 || zx >= ZONE_GRID_WIDTH || zy < 0 || zy >= ZONE_GRID_HEIGHT || plane < 0 || plane >= PLANE_COUNT) {
        return 0;
    }
    return zone_players_room[plane][zx][zy];
}

// Does the work of listed_player for a caller with a const server who wants the slot number; free
// and stale entries give -1.
int zone_player_slot(const server* s, uint16_t* entry)
{
    if (*entry == ZONE_SLOT_FREE) {
        return -1;
    }
    if (*entry >= MAX_PLAYERS || s->players[*entry] == nullptr) {
        *entry = ZONE_SLOT_FREE;
        return -1;
    }
    return *entry;
}

// NPCs waiting to respawn are included, so callers must test for them. The busy and fighting ones
// that only_free drops do not use up max.
int zone_get_npcs(zone* z, server* s, npc** out, int max, bool only_free)
{
    int n = 0;
    for (uint16_t& e : z->npcs) {
        if (n >= max) {
            break;
        }
        npc* np = listed_npc(s, &e);
        if (np == nullptr) {
            continue;
        }
        if (only_free && (np->busy || np->mob.in_combat)) {
            continue;
        }
        out[n++] = np;
    }
    return n;
}

int zone_get_npc_slots(zone* z, server* s, uint16_t* out, int max)
{
    int n = 0;
    for (uint16_t& e : z->npcs) {
        if (n >= max) {
            break;
        }
        // Tested before e is copied, because the call frees a stale entry and would leave the free
        // mark in out.
        if (listed_npc(s, &e) != nullptr) {
            out[n++] = e;
        }
    }
    return n;
}

// This is the live list, which zone_add_npc extends and zone_grid_clear empties. A zone stays on
// it after its NPCs have left, so its list may hold free entries alone.
const std::vector<zone*>* zone_npc_zones()
{
    return npc_zones_lost ? nullptr : &npc_zones;
}

uint32_t zone_npc_moves()
{
    return npc_moves;
}

bool zone_player_at(server* s, int x, int y)
{
    zone* z = zone_get(x, y);
    if (z == nullptr) {
        return false;
    }
    // One zone is enough only as long as players are listed in the zone of the tile they stand on.
    for (uint16_t& e : z->players) {
        player* p = listed_player(s, &e);
        if (p != nullptr && p->mob.x == x && p->mob.y == y) {
            return true;
        }
    }
    return false;
}

// An NPC waiting to respawn does not take up its tile. With only_blocking an aggression of 2 or
// more is needed; 1 does not block, nor does an NPC without a config.
bool zone_npc_at(server* s, int x, int y, bool only_blocking)
{
    zone* z = zone_get(x, y);
    if (z == nullptr) {
        return false;
    }
    for (uint16_t& e : z->npcs) {
        npc* np = listed_npc(s, &e);
        // the tile first: it shares its cache line with the slot's head
        if (np == nullptr || np->mob.x != x || np->mob.y != y || np->respawn_timer != 0) {
            continue;
        }
        if (only_blocking && (np->config == nullptr || np->config->aggression <= 1)) {
            continue;
        }
        return true;
    }
    return false;
}

// Gives the answer of zone_npc_at for all NPCs or else of zone_player_at, with a single zone
// lookup and one walk over the NPCs.
bool zone_occupied(server* s, int x, int y)
{
    zone* z = zone_get(x, y);
    if (z == nullptr) {
        return false;
    }
    // The first NPC walk would stop at a blocking NPC on the tile or go
    // through the whole list; the second stops earlier, on the first NPC
    // there.
    bool any = false;
    for (uint16_t& e : z->npcs) {
        npc* np = listed_npc(s, &e);
        if (np == nullptr || np->mob.x != x || np->mob.y != y || np->respawn_timer != 0) {
            continue;
        }
        if (np->config != nullptr && np->config->aggression > 1) {
            return true;
        }
        // Noted and not returned at once, so that the walk goes on and listed_npc frees stale
        // entries further along the list.
        any = true;
    }
    if (any) {
        return true;
    }
    for (uint16_t& e : z->players) {
        player* p = listed_player(s, &e);
        if (p != nullptr && p->mob.x == x && p->mob.y == y) {
            return true;
        }
    }
    return false;
}
