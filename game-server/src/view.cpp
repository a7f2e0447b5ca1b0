/*
 * Answers what a mob or player can see and reach by walking the zones around its tile. The
 * gathering functions share one zone walk, which hands over the own zone first and lets the
 * visitor stop it once the output is full. Item looks go on from the zones' map items to the
 * server's world list. File-wide tables can index that list by zone: world_items_index_take builds
 * them, the looks use them while server and list length still match, and world_items_index_drop
 * ends their use.
 */
#include "view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <new>
#include <strings.h>
#include <vector>

#include "mob.h"
#include "npc.h"
#include "player.h"
#include "server.h"

namespace {

// Zone coordinates and plane of an inside tile.
struct zone_pos {
    int x = 0;
    int y = 0;
    int plane = 0;
};

// Planes are stacked along y, so the plane is y / PLANE_HEIGHT and the zone row comes from the
// remainder. On false, out is left as it was.
bool tile_zone(int x, int y, zone_pos* out)
{
    if (!zone_tile_inside(x, y)) {
        return false;
    }
    out->x = x / ZONE_SIZE;
    out->y = (y % PLANE_HEIGHT) / ZONE_SIZE;
    out->plane = y / PLANE_HEIGHT;
    return true;
}

// The area is a square with strict bounds: offsets of 15 on both axes are seen, an offset of 16 on
// either is not.
bool in_sight(const mob* m, const mob* other)
{
    return std::abs(other->x - m->x) < VIEW_SIGHT_RANGE && std::abs(other->y - m->y) < VIEW_SIGHT_RANGE;
}

// Calls visit(zone, own) for the mob's own zone and then the 24 around it, x
// offset outermost; stops when visit returns false. Nothing outside the world.
template <typename Visit>
void for_nearby_zones(const mob* m, Visit visit)
{
    zone_pos c;
    if (!tile_zone(m->x, m->y, &c)) {
        return;
    }
    zone* own = zone_get(m->x, m->y);
    if (own == nullptr || !visit(own, true)) {
        return;
    }
    for (int dx = -VIEW_ZONE_RADIUS; dx <= VIEW_ZONE_RADIUS; dx++) {
        for (int dy = -VIEW_ZONE_RADIUS; dy <= VIEW_ZONE_RADIUS; dy++) {
            // The own zone was visited before the loops; a second visit would gather its contents
            // twice.
            if (dx == 0 && dy == 0) {
                continue;
            }
            // Null past the grid's edge or when the zone cannot be made; such a neighbour is
            // passed over and the walk goes on.
            zone* z = zone_get_at(c.x + dx, c.y + dy, c.plane);
            if (z != nullptr && !visit(z, false)) {
                return;
            }
        }
    }
}

// Null for a number outside the table, which player_can_see_item treats as not untradable.
const item_config* item_def(const server* s, int id)
{
    if (id < 0 || static_cast<size_t>(id) >= s->item_configs.size()) {
        return nullptr;
    }
    return &s->item_configs[static_cast<size_t>(id)];
}

// The world list's positions by zone, in list order within each zone:
// zone k's items are g_item_order[g_item_zone_start[k]] up to the next
// zone's start. Items on a tile outside the grid lie in no zone.
constexpr int ITEM_INDEX_ZONES = PLANE_COUNT * ZONE_GRID_WIDTH * ZONE_GRID_HEIGHT;
constexpr size_t VIEW_NEAR_ITEMS_MAX = 1024;  // positions a look takes from the index
const server* g_items_indexed = nullptr;     // the server whose list it is, while taken
size_t g_items_indexed_count = 0;
// One element more than there are zones, so that the last zone's run has an end to read too.
uint32_t g_item_zone_start[ITEM_INDEX_ZONES + 1];
std::vector<uint32_t> g_item_order;

// The plane varies slowest and y fastest: x 1, y 2 on plane 0 gives ZONE_GRID_HEIGHT + 2. Callers
// make sure first that the zone lies in the grid.
int item_zone_index(const zone_pos& c)
{
    return (c.plane * ZONE_GRID_WIDTH + c.x) * ZONE_GRID_HEIGHT + c.y;
}

// The index of p's server's list, when taken and still of the same length.
bool items_indexed(const player* p)
{
    // The length test keeps old positions from being used on a list that grew or shrank. An edit
    // that keeps the length passes it, so the index must be dropped before the list is edited.
    return g_items_indexed != nullptr && g_items_indexed == p->mob.server &&
           g_items_indexed_count == p->mob.server->ground_items.size();
}

// Calls visit with each list position in zone c, in list order.
template <typename Visit>
bool for_zone_items(const zone_pos& c, Visit visit)
{
    // The item look asks for zones up to three beyond the player's own, which may lie off the
    // grid. They count as empty, and true lets the caller go on.
    if (c.x < 0 || c.x >= ZONE_GRID_WIDTH || c.y < 0 || c.y >= ZONE_GRID_HEIGHT || c.plane < 0 ||
        c.plane >= PLANE_COUNT) {
        return true;
    }
    int k = item_zone_index(c);
    for (uint32_t i = g_item_zone_start[k]; i < g_item_zone_start[k + 1]; i++) {
        if (!visit(g_item_order[i])) {
            return false;
        }
    }
    return true;
}

// Returns the first fitting item, map items before world items. Index and scan both go in list
// order, so they pick the same entry. The pointer leads into the vector itself and must not be
// kept across a change of that vector.
template <typename Match>
ground_item* find_item(const player* p, int x, int y, Match match)
{
    if (zone* z = zone_get(x, y)) {
        for (ground_item& it : z->items) {
            if (it.x == x && it.y == y && match(it) && player_can_see_item(p, &it)) {
                return &it;
            }
        }
    }
    std::vector<ground_item>& list = p->mob.server->ground_items;
    zone_pos c;
    if (items_indexed(p) && tile_zone(x, y, &c)) {
        // every item on (x, y) lies in its tile's zone
        ground_item* found = nullptr;
        for_zone_items(c, [&](uint32_t i) {
            ground_item& it = list[i];
            if (it.x == x && it.y == y && match(it) && player_can_see_item(p, &it)) {
                found = &it;
                return false;
            }
            return true;
        });
        return found;
    }
    // Reached while no index is usable, or for a tile outside the world, which the index does not
    // cover.
    for (ground_item& it : list) {
        if (it.x == x && it.y == y && match(it) && player_can_see_item(p, &it)) {
            return &it;
        }
    }
    return nullptr;
}

} // namespace

// Works in doubles so that the squares cannot overflow an int. Offsets 3 and 4 give 5; offsets 1
// and 1 give 1.41, cut to 1.
int mob_distance(const mob* m, int x, int y)
{
    double dx = static_cast<double>(x) - m->x;
    double dy = static_cast<double>(y) - m->y;
    return static_cast<int>(std::sqrt(dx * dx + dy * dy));
}

// The range is exclusive: r = 1 accepts just the tile itself, and r = 0 accepts nothing.
bool mob_within_range(const mob* m, int x, int y, int r)
{
    return x - r < m->x && m->x < x + r && y - r < m->y && m->y < y + r;
}

// The row is taken within the plane, so planes do not differ. Row 426 gives 1 / 6 + 1 = 1, row 421
// gives 6 / 6 + 1 = 2, and row 427 gives 0.
int mob_wilderness_level(const mob* m)
{
    if (m->x >= WILDERNESS_EAST_X) {
        return -50;
    }
    int level = WILDERNESS_ROW - m->y % PLANE_HEIGHT;
    return level > 0 ? level / 6 + 1 : level;
}

// Counts zones, not tiles: with n = 0 two far corners of one zone match, while neighbouring tiles
// across a zone border do not.
bool within_zones(int x1, int y1, int x2, int y2, int n)
{
    zone_pos a;
    zone_pos b;
    if (!tile_zone(x1, y1, &a) || !tile_zone(x2, y2, &b) || a.plane != b.plane) {
        return false;
    }
    return std::abs(a.x - b.x) <= n && std::abs(a.y - b.y) <= n;
}

bool tile_zone_of(int x, int y, int* zx, int* zy, int* plane)
{
    zone_pos c;
    if (!tile_zone(x, y, &c)) {
        return false;
    }
    *zx = c.x;
    *zy = c.y;
    *plane = c.plane;
    return true;
}

// The buffer takes a zone's players before the sight test, so it is sized by the player table and
// not by max. The mob itself is not left out: a player listed in its zone finds itself.
int mob_nearby_players(const mob* m, player** out, int max)
{
    int n = 0;
    player* found[MAX_PLAYERS];
    for_nearby_zones(m, [&](zone* z, bool own) {
        int got = zone_get_players(z, m->server, found, MAX_PLAYERS);
        for (int i = 0; i < got && n < max; i++) {
            if (own || in_sight(m, &found[i]->mob)) {
                out[n++] = found[i];
            }
        }
        return n < max;
    });
    return n;
}

int mob_nearby_npcs(const mob* m, npc** out, int max, bool only_free)
{
    int n = 0;
    npc* found[VIEW_ZONE_NPC_MAX];
    for_nearby_zones(m, [&](zone* z, bool own) {
        int got = zone_get_npcs(z, m->server, found, VIEW_ZONE_NPC_MAX, only_free);
        for (int i = 0; i < got && n < max; i++) {
            // The respawn test is made here because zone_get_npcs does not make it. NPCs of the
            // own zone need no sight test.
            if (found[i]->respawn_timer == 0 && (own || in_sight(m, &found[i]->mob))) {
                out[n++] = found[i];
            }
        }
        return n < max;
    });
    return n;
}

// Picks in the same order as mob_nearby_npcs, but position and waiting state come from glances,
// which needs an up-to-date entry for each slot the zones list.
int mob_nearby_npc_slots(const mob* m, const npc_glance* glances, uint16_t* out, int max)
{
    int n = 0;
    uint16_t found[VIEW_ZONE_NPC_MAX];
    for_nearby_zones(m, [&](zone* z, bool own) {
        int got = zone_get_npc_slots(z, m->server, found, VIEW_ZONE_NPC_MAX);
        for (int i = 0; i < got && n < max; i++) {
            const npc_glance& g = glances[found[i]];
            if (!g.waiting && (own || (std::abs(g.x - m->x) < VIEW_SIGHT_RANGE &&
                                       std::abs(g.y - m->y) < VIEW_SIGHT_RANGE))) {
                out[n++] = found[i];
            }
        }
        return n < max;
    });
    return n;
}

// Takes zones whole, without a sight test. The entries are copies, so later shifts in a zone's
// array do not touch them.
int mob_nearby_locs(const mob* m, zone_loc* out, int max)
{
    int n = 0;
    for_nearby_zones(m, [&](zone* z, bool) {
        for (int i = 0; i < z->loc_count && n < max; i++) {
            out[n++] = z->locs[i];
        }
        return n < max;
    });
    return n;
}

int mob_nearby_bounds(const mob* m, zone_bound* out, int max)
{
    int n = 0;
    for_nearby_zones(m, [&](zone* z, bool) {
        for (int i = 0; i < z->bound_count && n < max; i++) {
            out[n++] = z->bounds[i];
        }
        return n < max;
    });
    return n;
}

int player_nearby_items(const player* p, ground_item* out, int max)
{
    return player_nearby_items_until(p, out, max, nullptr);
}

// The value behind until is lowered and never set afresh, so the caller must give it a start value
// such as UINT64_MAX.
int player_nearby_items_until(const player* p, ground_item* out, int max, uint64_t* until)
{
    int n = 0;
    // Writes to out without checking the room, so each call has to stand behind a test of n
    // against max. Items that are hidden now lower until as well, since they may show later.
    auto look = [&](const ground_item& it) {
        if (until != nullptr) {
            uint64_t turn = item_visibility_turns(p, &it);
            *until = turn < *until ? turn : *until;
        }
        if (player_can_see_item(p, &it)) {
            out[n++] = it;
        }
    };
    for_nearby_zones(&p->mob, [&](zone* z, bool) {
        for (const ground_item& it : z->items) {
            if (n >= max) {
                break;
            }
            look(it);
        }
        return n < max;
    });
    const std::vector<ground_item>& list = p->mob.server->ground_items;
    zone_pos c;
    if (items_indexed(p) && n < max && tile_zone(p->mob.x, p->mob.y, &c)) {
        // the zones within reach, their positions in list order
        uint32_t near[VIEW_NEAR_ITEMS_MAX];
        size_t found = 0;
        bool all = true;
        for (int dx = -VIEW_ITEM_ZONES; dx <= VIEW_ITEM_ZONES && all; dx++) {
            for (int dy = -VIEW_ITEM_ZONES; dy <= VIEW_ITEM_ZONES && all; dy++) {
                // False comes back when a position arrives with the buffer already full, so
                // exactly 1024 positions still fit.
                all = for_zone_items(zone_pos{c.x + dx, c.y + dy, c.plane}, [&](uint32_t i) {
                    if (found == VIEW_NEAR_ITEMS_MAX) {
                        return false;
                    }
                    near[found++] = i;
                    return true;
                });
            }
        }
        if (all) {
            // Positions were collected zone by zone; sorting puts them back in list order, say 7,
            // 2, 5 into 2, 5, 7. That order decides which items get in when max cuts the result
            // short.
            std::sort(near, near + found);
            for (size_t k = 0; k < found && n < max; k++) {
                look(list[near[k]]);
            }
            return n;
        }
        // more than the buffer holds: the whole list, as without the index
    }
    for (const ground_item& it : list) {
        if (n >= max) {
            break;
        }
        if (within_zones(p->mob.x, p->mob.y, it.x, it.y, VIEW_ITEM_ZONES)) {
            look(it);
        }
    }
    return n;
}

// A counting sort of list positions by zone. Counts are written one place above their zone,
// running sums turn them into starts, and the fill uses the starts as cursors. For three zones
// with 2, 0 and 1 items the table goes from 0 2 0 1 to 0 2 2 3, is 2 2 3 3 after the fill, and
// ends as 0 2 2 3 again.
void world_items_index_take(const server* s)
{
    const std::vector<ground_item>& list = s->ground_items;
    // Cleared before the tables are touched, so that a failed resize leaves no half-built index in
    // use.
    g_items_indexed = nullptr;
    try {
        g_item_order.resize(list.size());
    } catch (const std::bad_alloc&) {
        return; // the looks scan the list
    }
    std::fill(std::begin(g_item_zone_start), std::end(g_item_zone_start), 0u);
    auto zone_of = [](const ground_item& it) {
        zone_pos c;
        return tile_zone(it.x, it.y, &c) ? item_zone_index(c) : -1;
    };
    for (const ground_item& it : list) {
        int k = zone_of(it);
        if (k >= 0) {
            g_item_zone_start[k + 1]++;
        }
    }
    for (int k = 0; k < ITEM_INDEX_ZONES; k++) {
        g_item_zone_start[k + 1] += g_item_zone_start[k];
    }
    // each zone's run filled in list order; the starts are moved along and
    // put back after
    for (size_t i = 0; i < list.size(); i++) {
        int k = zone_of(list[i]);
        if (k >= 0) {
            g_item_order[g_item_zone_start[k]++] = static_cast<uint32_t>(i);
        }
    }
    // After the fill, entry k holds the end of run k, which is the start of run k + 1. Going from
    // the top down copies each value before it is overwritten.
    for (int k = ITEM_INDEX_ZONES; k > 0; k--) {
        g_item_zone_start[k] = g_item_zone_start[k - 1];
    }
    g_item_zone_start[0] = 0;
    g_items_indexed = s;
    g_items_indexed_count = list.size();
}

void world_items_index_drop()
{
    g_items_indexed = nullptr;
}

// Must keep the same bounds as player_can_see_item: an item created at tick 1000 is public from
// 1101, the first tick above 1000 + 100. The tick may come without a visible change, as for the
// owner, who saw the item already.
uint64_t item_visibility_turns(const player* p, const ground_item* item)
{
    uint64_t now = p->mob.server->tick;
    uint64_t turn = UINT64_MAX;
    if (now < item->respawn_at) {
        turn = item->respawn_at;         // shows again
    }
    if (item->created + ITEM_PUBLIC_TICKS >= now && item->created + ITEM_PUBLIC_TICKS + 1 < turn) {
        turn = item->created + ITEM_PUBLIC_TICKS + 1; // becomes everyone's
    }
    return turn;
}

// The order matters: another player's untradable item stays hidden even after its private ticks,
// and an item waiting to return is hidden even from its owner.
bool player_can_see_item(const player* p, const ground_item* item)
{
    const server* s = p->mob.server;
    bool others = item->owner != GROUND_ITEM_NO_OWNER && item->owner != p->username;
    if (s->untradables && others) {
        const item_config* def = item_def(s, item->item);
        if (def != nullptr && def->untradable) {
            return false;
        }
    }
    if (s->tick < item->respawn_at) {
        return false;
    }
    if (item->created + ITEM_PUBLIC_TICKS < s->tick) {
        return true;
    }
    return !others;
}

bool mob_reaches_item(const mob* m, const ground_item* item)
{
    if (m->x == item->x && m->y == item->y) {
        return true;
    }
    return item->on_surface && std::abs(m->x - item->x) <= 1 && std::abs(m->y - item->y) <= 1;
}

// The other side matches the edge where bound_collision_set puts the wall: toward y - 1 for
// direction 0, toward x - 1 for direction 1. Directions 2 and 3 fill their tile, so all eight
// neighbours count.
bool mob_reaches_bound(const mob* m, const zone_bound* bound)
{
    if (m->x == bound->x && m->y == bound->y) {
        return true;
    }
    switch (bound->dir) {
    case 0: return m->x == bound->x && m->y == bound->y - 1;
    case 1: return m->x == bound->x - 1 && m->y == bound->y;
    case 2:
    case 3: return std::abs(m->x - bound->x) <= 1 && std::abs(m->y - bound->y) <= 1;
    default: return false;
    }
}

// The sides swap as in loc_collision. A loc of width 2 and height 1 at (10, 10) with direction 0
// is reached from x 9 to 12 and y 9 to 11, corners included.
bool mob_reaches_loc(const mob* m, const zone_loc* loc)
{
    const server* s = m->server;
    if (loc->id >= s->loc_configs.size()) {
        return false;
    }
    const loc_config& c = s->loc_configs[loc->id];
    int along_x = c.width;
    int along_y = c.height;
    if (loc->dir != 0 && loc->dir != 4) {
        along_x = c.height;
        along_y = c.width;
    }
    return m->x >= loc->x - 1 && m->x <= loc->x + along_x && m->y >= loc->y - 1 && m->y <= loc->y + along_y;
}

// The candidates come in gathering order, before range and name are tested, so the result is the
// first that passes and not the nearest. Offsets up to 7 tiles count.
npc* mob_find_npc_by_name(const mob* m, const char* name, bool need_clear)
{
    constexpr int NEAR_MAX = 16;
    constexpr int NEAR_RANGE = 8;
    npc* near[NEAR_MAX];
    int n = mob_nearby_npcs(m, near, NEAR_MAX, true);
    for (int i = 0; i < n; i++) {
        npc* c = near[i];
        if (std::abs(c->mob.x - m->x) >= NEAR_RANGE || std::abs(c->mob.y - m->y) >= NEAR_RANGE ||
            c->config == nullptr) {
            continue;
        }
        bool named = false;
        for (int k = 0; k < c->config->name_count && k < MAX_CONFIG_NAMES; k++) {
            if (c->config->names[k] != nullptr && strcasecmp(c->config->names[k], name) == 0) {
                named = true;
                break;
            }
        }
        if (named && (!need_clear || mob_path_clear(m, c->mob.x, c->mob.y, true))) {
            return c;
        }
    }
    return nullptr;
}

namespace {

// Whether an entry of a known list matches.
template <typename Entry, typename Match>
bool list_has(const std::vector<Entry>& list, Match match)
{
    for (const Entry& e : list) {
        if (match(e)) {
            return true;
        }
    }
    return false;
}

// Appends to a known list, first growing it to `first` entries, then by
// doubling; -1 with the list unchanged when it cannot grow.
template <typename Entry>
int list_add(std::vector<Entry>& list, const Entry& entry, size_t first)
{
    // With the room reserved first, push_back does not reallocate, and a failed reserve leaves the
    // list as it was. known_locs grows to 128, 256, 512 and so on.
    try {
        if (list.size() == list.capacity()) {
            list.reserve(list.empty() ? first : list.capacity() * 2);
        }
        list.push_back(entry);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

} // namespace

bool known_locs_has(const player* p, int x, int y)
{
    return list_has(p->known_locs, [&](const zone_loc& e) { return e.x == x && e.y == y; });
}

int known_locs_add(player* p, const zone_loc& entry)
{
    return list_add(p->known_locs, entry, KNOWN_LOCS_FIRST);
}

// Later entries move down by one, so a caller removing during a walk must look at the same index
// again. An index past the end is ignored.
void known_locs_remove(player* p, size_t index)
{
    if (index < p->known_locs.size()) {
        p->known_locs.erase(p->known_locs.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

bool known_bounds_has(const player* p, int x, int y, int dir)
{
    return list_has(p->known_bounds, [&](const zone_bound& e) { return e.x == x && e.y == y && e.dir == dir; });
}

int known_bounds_add(player* p, const zone_bound& entry)
{
    return list_add(p->known_bounds, entry, KNOWN_BOUNDS_FIRST);
}

bool known_items_has(const player* p, uint64_t uid)
{
    return list_has(p->known_items, [&](const ground_item& e) { return e.uid == uid; });
}

int known_items_add(player* p, const ground_item& entry)
{
    return list_add(p->known_items, entry, KNOWN_ITEMS_FIRST);
}

ground_item* zone_find_item(const player* p, int x, int y, int item_id)
{
    return find_item(p, x, y, [item_id](const ground_item& it) { return it.item == item_id; });
}

// The tile selects the zone to search, so the right uid with a wrong tile finds nothing.
ground_item* zone_find_item_by_uid(const player* p, uint64_t uid, int x, int y)
{
    return find_item(p, x, y, [uid](const ground_item& it) { return it.uid == uid; });
}
