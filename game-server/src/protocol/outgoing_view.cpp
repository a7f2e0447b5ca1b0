#include "protocol/outgoing_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "contacts.h"
#include "mob.h"
#include "npc.h"
#include "player.h"
#include "protocol/cursor.h"
#include "protocol/frame.h"
#include "protocol/opcodes.h"
#include "server.h"
#include "view.h"

namespace {

constexpr uint16_t SLOT_EMPTY = 0xFFFF;      // an empty entry of a known list
constexpr uint8_t REVISION_WIDE_POSITION = 149; // from here the own x and y take 11 and 13 bits
constexpr uint8_t REVISION_WIDE_NPC_SLOT = 155;
constexpr uint8_t REVISION_NPC_TYPE_9 = 119;
constexpr uint8_t REVISION_NPC_TYPE_10 = 156;
constexpr uint8_t REVISION_NEW_CHAT = 164;   // from here chat travels nibble-packed
constexpr uint8_t REVISION_ALL_LOCS = 159;   // below, some loc ids are shown as 98
constexpr uint16_t LOC_STANDIN = 98;
constexpr int TILE_ENTRY = 4;                // a loc's or ground item's entry
constexpr int BOUND_ENTRY = 5;
constexpr int PLAYER_ADD_BITS = 26;
constexpr int KNOWN_GONE_BITS = 4;
constexpr int KNOWN_STEP_MAX_BITS = 6;       // the longest known entry: turned

// The largest message body that packet_queue can still frame into the output
// buffer: one header byte up to a body of 159, two above.
size_t message_room(const player* p)
{
    size_t used = p->output_len < PLAYER_BUFFER_SIZE ? p->output_len : PLAYER_BUFFER_SIZE;
    size_t free = PLAYER_BUFFER_SIZE - used;
    if (free < 2) {
        return 0;
    }
    return free <= static_cast<size_t>(FRAME_LONG_LENGTH) ? free - 1 : free - 2;
}

// A small open-addressed set of 64-bit keys, reused from call to call so the
// send phase does not allocate once it has warmed up. A slot belongs to the
// set only when it carries the set's current stamp, so emptying it is one
// increment, not a pass over the table.
class key_set {
public:
    // Empties the set and sizes it for n keys; false when memory runs out.
    bool reset(size_t n)
    {
        size_t cap = 16;
        while (cap < n * 2) {
            cap <<= 1;
        }
        if (++stamp_ == 0 || cap > slots_.size()) {
            try {
                slots_.assign(cap > slots_.size() ? cap : slots_.size(), slot{});
            } catch (const std::bad_alloc&) {
                return false;
            }
            stamp_ = 1;
        }
        mask_ = cap - 1;
        return true;
    }
    bool has(uint64_t key) const
    {
        for (size_t i = hash(key);; i = (i + 1) & mask_) {
            if (slots_[i].stamp != stamp_) {
                return false;
            }
            if (slots_[i].key == key) {
                return true;
            }
        }
    }
    // The set must have been reset for at least as many keys as are added.
    void add(uint64_t key)
    {
        size_t i = hash(key);
        while (slots_[i].stamp == stamp_ && slots_[i].key != key) {
            i = (i + 1) & mask_;
        }
        slots_[i] = {key, stamp_};
    }

private:
    struct slot {
        uint64_t key = 0;
        uint32_t stamp = 0;              // in the set when equal to stamp_
    };
    size_t hash(uint64_t key) const
    {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }
    std::vector<slot> slots_;
    size_t mask_ = 0;
    uint32_t stamp_ = 0;
};

uint64_t tile_key(int x, int y)
{
    return static_cast<uint64_t>(x) << 16 | static_cast<uint16_t>(y);
}

uint64_t bound_key(int x, int y, int dir)
{
    return static_cast<uint64_t>(x) << 24 | static_cast<uint64_t>(static_cast<uint16_t>(y)) << 8 |
           static_cast<uint8_t>(dir);
}

// A chat line is queued this tick. The tick empties the line by its first
// byte (the packed length), so both lengths must be set.
bool has_chat(const mob* m)
{
    return m->chat[MOB_CHAT_PACKED_LEN] != 0 && m->chat[MOB_CHAT_WORDS_LEN] != 0;
}

npc* live_npc(const server* s, uint16_t slot)
{
    return slot < MAX_NPC_SLOTS ? s->npcs[slot] : nullptr;
}

// One known entry of a movement message, as its bits and their count:
// 1111 gone, 1 0 dir:3 stepped, 0 still, 1 1 dir:4 turned.
struct known_step {
    uint8_t bits = 0xF;
    uint8_t len = 4;
    bool kept = false;                   // false: told gone and dropped from the list
};

known_step step_of(const mob* m)
{
    if (m->moved) {
        return {static_cast<uint8_t>(0x2 << 3 | (m->dir & 7u)), 5, true};
    }
    if (m->dir == m->sent_dir) {
        return {0, 1, true};
    }
    return {static_cast<uint8_t>(0x3 << 4 | (m->dir & 0xFu)), 6, true};
}

// What viewers read of one player in the send phase, packed small: whether
// it counts as present, whether it can stay known, its tile and zone, its
// known entry's bits and whether it has an update record due, and what the
// gathering of nearby players asks of any record in the slot.
// player_views_take fills one per slot as the send phase starts, so a viewer
// does not touch the whole record of every player it tracks or passes over;
// outside the send phase each viewer reads the records themselves.
struct player_view {
    uint16_t x = 0;                      // tile, of any record in the slot
    uint16_t y = 0;
    known_step step;
    uint8_t present = 0;                 // logged in and not leaving
    uint8_t stays = 0;                   // present, neither hidden nor teleported
    uint8_t has_update = 0;              // a bubble, chat, damage, shot or new looks this tick
    uint8_t named = 0;                   // has its user name: the zones' gathering takes it
    uint8_t addable = 0;                 // neither leaving nor hidden: may become known
    uint8_t dir = 0;
    uint8_t inside = 0;                  // the tile lies inside the world, in zone:
    uint8_t zone_x = 0;
    uint8_t zone_y = 0;
    uint8_t plane = 0;
};

player_view g_player_views[MAX_PLAYERS];
bool g_player_views_taken = false;

// What viewers read of every NPC slot, taken as the send phase's first NPC
// message needs it and kept through the phase: nothing an NPC does changes
// between the phase's start and its end, and a later phase comes with a new
// tick. Outside the send phase every call takes it afresh.
npc_glance g_npc_glances[MAX_NPC_SLOTS];
bool g_npc_glances_kept = false;
uint64_t g_npc_glances_tick = 0;
uint32_t g_npc_glances_moves = 0;

npc_glance glance_of(const npc* n)
{
    npc_glance g;
    if (n == nullptr) {
        return g;
    }
    known_step step = step_of(&n->mob);
    g.x = n->mob.x;
    g.y = n->mob.y;
    g.type = n->config != nullptr ? n->config->id : 0;
    g.present = 1;
    g.waiting = n->respawn_timer != 0;
    g.stays = n->respawn_timer == 0 && !n->changed;
    g.dir = n->mob.dir;
    g.step_bits = step.bits;
    g.step_len = step.len;
    g.has_update = has_chat(&n->mob) || n->mob.damage != MOB_DAMAGE_NONE;
    g.inside = zone_tile_inside(g.x, g.y);
    if (g.inside) {
        g.zone_x = static_cast<uint8_t>(g.x / ZONE_SIZE);
        g.zone_y = static_cast<uint8_t>(g.y % PLANE_HEIGHT / ZONE_SIZE);
        g.plane = static_cast<uint8_t>(g.y / PLANE_HEIGHT);
    }
    return g;
}

// The send phase's NPC slots of the zones that hold NPCs, as
// zone_get_npc_slots reads them (at most VIEW_ZONE_NPC_MAX each), zone after
// zone in one array. Zone (zx, zy, plane) holds `count` slots from `first`
// in its run at i = (plane * ZONE_GRID_WIDTH + zx) * ZONE_GRID_HEIGHT + zy,
// so the zones of one column of the 5 x 5 lie side by side; a run is packed
// in four bytes, first << 8 | count, and 0 for a zone without NPCs. A take
// writes the runs of the zones zone_npc_zones lists, after clearing those
// the last take wrote.
constexpr int NPC_ZONE_COUNT = PLANE_COUNT * ZONE_GRID_WIDTH * ZONE_GRID_HEIGHT;
constexpr int NPC_RUN_COUNT_BITS = 8;
static_assert(VIEW_ZONE_NPC_MAX < 1 << NPC_RUN_COUNT_BITS);
static_assert(static_cast<uint64_t>(NPC_ZONE_COUNT) * VIEW_ZONE_NPC_MAX < 1ull << (32 - NPC_RUN_COUNT_BITS));
uint32_t g_npc_zone_runs[NPC_ZONE_COUNT];
std::vector<uint32_t> g_npc_zone_written;  // indices of the runs the last take wrote
std::vector<uint16_t> g_npc_zone_slots;

int npc_zone_index(int zx, int zy, int plane)
{
    return (plane * ZONE_GRID_WIDTH + zx) * ZONE_GRID_HEIGHT + zy;
}

// Reads the NPC list of every zone that has one; false when memory runs
// out or the zones holding NPCs are not known.
bool take_npc_zones(server* s)
{
    for (uint32_t i : g_npc_zone_written) {
        g_npc_zone_runs[i] = 0;
    }
    g_npc_zone_written.clear();
    g_npc_zone_slots.clear();
    const std::vector<zone*>* zones = zone_npc_zones();
    if (zones == nullptr) {
        return false;
    }
    uint16_t found[VIEW_ZONE_NPC_MAX];
    try {
        g_npc_zone_written.reserve(zones->size());
        for (zone* z : *zones) {
            int got = zone_get_npc_slots(z, s, found, VIEW_ZONE_NPC_MAX);
            if (got == 0) {
                continue;
            }
            auto i = static_cast<uint32_t>(npc_zone_index(z->x, z->y, z->plane));
            g_npc_zone_runs[i] = static_cast<uint32_t>(g_npc_zone_slots.size()) << NPC_RUN_COUNT_BITS |
                                 static_cast<uint32_t>(got);
            g_npc_zone_written.push_back(i);
            g_npc_zone_slots.insert(g_npc_zone_slots.end(), found, found + got);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool g_npc_zones_kept = false;           // the zone index belongs to the kept glances

const npc_glance* npc_glances(server* s)
{
    if (g_player_views_taken && g_npc_glances_kept && g_npc_glances_tick == s->tick &&
        g_npc_glances_moves == zone_npc_moves()) {
        return g_npc_glances;
    }
    for (int i = 0; i < MAX_NPC_SLOTS; i++) {
        g_npc_glances[i] = i < s->npc_high_water ? glance_of(s->npcs[i]) : npc_glance{};
    }
    g_npc_glances_kept = g_player_views_taken;
    g_npc_zones_kept = g_player_views_taken && take_npc_zones(s);
    g_npc_glances_tick = s->tick;
    g_npc_glances_moves = zone_npc_moves();
    return g_npc_glances;
}

// mob_nearby_npc_slots over the send phase's zone index: the own zone, then
// the 24 around it with the x offset outermost, zones off the grid skipped.
int nearby_npc_slots(const mob* m, const npc_glance* glances, uint16_t* out, int max)
{
    if (!g_npc_zones_kept) {
        return mob_nearby_npc_slots(m, glances, out, max);
    }
    if (!zone_tile_inside(m->x, m->y)) {
        return 0;
    }
    int cx = m->x / ZONE_SIZE;
    int cy = m->y % PLANE_HEIGHT / ZONE_SIZE;
    int plane = m->y / PLANE_HEIGHT;
    int n = 0;
    auto visit = [&](int zx, int zy, bool own) {
        uint32_t run = g_npc_zone_runs[npc_zone_index(zx, zy, plane)];
        uint32_t first = run >> NPC_RUN_COUNT_BITS;
        uint32_t end = first + (run & ((1u << NPC_RUN_COUNT_BITS) - 1));
        for (uint32_t k = first; k < end && n < max; k++) {
            uint16_t slot = g_npc_zone_slots[k];
            const npc_glance& g = glances[slot];
            if (!g.waiting && (own || (std::abs(g.x - m->x) < VIEW_SIGHT_RANGE &&
                                       std::abs(g.y - m->y) < VIEW_SIGHT_RANGE))) {
                out[n++] = slot;
            }
        }
        return n < max;
    };
    if (!visit(cx, cy, true)) {
        return n;
    }
    for (int dx = -VIEW_ZONE_RADIUS; dx <= VIEW_ZONE_RADIUS; dx++) {
        for (int dy = -VIEW_ZONE_RADIUS; dy <= VIEW_ZONE_RADIUS; dy++) {
            int zx = cx + dx;
            int zy = cy + dy;
            if ((dx == 0 && dy == 0) || zx < 0 || zx >= ZONE_GRID_WIDTH || zy < 0 || zy >= ZONE_GRID_HEIGHT) {
                continue;
            }
            if (!visit(zx, zy, false)) {
                return n;
            }
        }
    }
    return n;
}

// The view of the record in a slot; present only when it is logged in and
// not leaving.
player_view view_of(const server* s, uint16_t slot)
{
    player_view v;
    const player* q = slot < MAX_PLAYERS ? s->players[slot] : nullptr;
    if (q == nullptr) {
        return v;
    }
    v.x = q->mob.x;
    v.y = q->mob.y;
    v.dir = q->mob.dir;
    v.named = q->username != USERNAME_NONE;
    v.addable = !q->removal && !q->hidden;
    int zx = 0;
    int zy = 0;
    int plane = 0;
    if (tile_zone_of(q->mob.x, q->mob.y, &zx, &zy, &plane)) {
        v.inside = 1;
        v.zone_x = static_cast<uint8_t>(zx);
        v.zone_y = static_cast<uint8_t>(zy);
        v.plane = static_cast<uint8_t>(plane);
    }
    if (!player_is_logged_in(q) || q->removal) {
        return v;
    }
    v.step = step_of(&q->mob);
    v.present = 1;
    v.stays = !q->hidden && !q->teleported;
    v.has_update = q->bubble_item != -1 || has_chat(&q->mob) || q->mob.damage != MOB_DAMAGE_NONE ||
                   q->shot_player != -1 || q->shot_npc != -1 || q->appearance_changed;
    return v;
}

// The view of a slot: the send phase's table, or the record itself.
player_view player_view_of(const server* s, uint16_t slot)
{
    if (slot >= MAX_PLAYERS) {
        return player_view{};
    }
    return g_player_views_taken ? g_player_views[slot] : view_of(s, slot);
}

// What the walk of a known list reads of one player, in eight bytes: where
// it may stay known (its zone, with the planes' zone rows KNOWN_PLANE_ROWS
// apart, or KNOWN_AWAY when it cannot stay: not present, hidden, teleported
// or outside the world), its known entry's bits and whether it has an update
// record due. player_views_take fills one per slot beside the views, so the
// walks around a crowd read one small table.
constexpr int16_t KNOWN_AWAY = 0x2000;   // no zone is this far from any other
constexpr int16_t KNOWN_PLANE_ROWS = 256; // more than a plane's zone rows and VIEW_KNOWN_ZONES

struct known_view {
    int16_t zone_x = KNOWN_AWAY;
    int16_t zone_row = 0;                // plane * KNOWN_PLANE_ROWS + zone y
    uint8_t step_bits = 0xF;
    uint8_t step_len = 4;
    uint8_t update_due = 0;              // present, with a record due this tick
};

known_view known_view_of(const player_view& v)
{
    known_view k;
    if (v.stays && v.inside) {
        k.zone_x = v.zone_x;
        k.zone_row = static_cast<int16_t>(v.plane * KNOWN_PLANE_ROWS + v.zone_y);
        k.step_bits = v.step.bits;
        k.step_len = v.step.len;
    }
    k.update_due = v.present && v.has_update;
    return k;
}

known_view g_known_views[MAX_PLAYERS];

// The viewer's side of the test below: its own zone, or one that no known
// zone lies near when its tile is outside the world.
struct known_centre {
    int zone_x = -KNOWN_AWAY;
    int zone_row = 0;
};

known_centre known_centre_of(const player_view& own)
{
    known_centre c;
    if (own.inside) {
        c.zone_x = own.zone_x;
        c.zone_row = own.plane * KNOWN_PLANE_ROWS + own.zone_y;
    }
    return c;
}

// A known player stays known: present, neither hidden nor teleported, and
// both tiles' zones lie on the same plane within VIEW_KNOWN_ZONES on each
// axis (within_zones of the two tiles).
bool stays_known(const known_centre& c, const known_view& k)
{
    constexpr unsigned SPAN = 2 * VIEW_KNOWN_ZONES;
    return static_cast<unsigned>(k.zone_x - c.zone_x + VIEW_KNOWN_ZONES) <= SPAN &&
           static_cast<unsigned>(k.zone_row - c.zone_row + VIEW_KNOWN_ZONES) <= SPAN;
}

// What one movement message leaves for the update message that follows it
// for the same viewer in the same send phase: the known entries (by index
// in the new list) with something to tell, so that walk passes over the
// rest without reading them again. Any other call walks the whole list.
struct updates_due {
    uint16_t viewer = SLOT_EMPTY;
    uint32_t round = 0;                  // g_send_round it was made in
    int count = 0;
    uint8_t index[MAX_KNOWN_PLAYERS] = {};
};

updates_due g_updates_due;
uint32_t g_send_round = 0;               // counts the send phases taken

// The players each zone gathers (logged in or not, with a user name) as the
// zone's list has them, with their tiles, kept for the rest of the send
// phase once a viewer has walked the zone: the viewers around a crowd then
// read one short run per zone in place of the list and the records behind
// it, and take a run whole when its players' tiles all lie in sight. Zone
// lists do not change within the send phase, and the first walk has freed
// their stale entries already. A zone whose players do not fit in the pool
// is walked each time.
struct zone_player_entry {
    uint16_t slot = 0;
    uint16_t x = 0;
    uint16_t y = 0;
};

struct zone_players_run {
    uint32_t round = 0;                  // the send phase it was taken in
    uint32_t first = 0;                  // into g_zone_player_pool
    uint32_t count = 0;
    uint16_t min_x = UINT16_MAX;         // the box around the run's tiles
    uint16_t max_x = 0;
    uint16_t min_y = UINT16_MAX;
    uint16_t max_y = 0;
};

constexpr uint32_t ZONE_PLAYER_POOL = 4 * MAX_PLAYERS;
zone_players_run g_zone_players[PLANE_COUNT][ZONE_GRID_WIDTH][ZONE_GRID_HEIGHT];
zone_player_entry g_zone_player_pool[ZONE_PLAYER_POOL];
uint32_t g_zone_player_used = 0;
uint32_t g_zone_players_round = 0;       // 0: no send phase, nothing kept

// A new send phase: nothing kept from the last one counts.
void zone_players_forget()
{
    g_zone_player_used = 0;
    if (++g_zone_players_round == 0) {
        for (auto& plane : g_zone_players) {
            for (auto& column : plane) {
                std::fill(std::begin(column), std::end(column), zone_players_run{});
            }
        }
        g_zone_players_round = 1;
    }
}

// mob_nearby_players of the viewer, as slots and read from the views: the
// same players in the same order, at most max, and stale zone entries freed
// alike. A zone around that never listed a player is passed over, and not
// made. Those that `skip` names count toward max but are left out of `out`;
// returns the count put in `out`.
template <typename Skip>
int nearby_player_slots(const player* p, uint16_t* out, int max, Skip skip)
{
    const server* s = p->mob.server;
    const int px = p->mob.x;
    const int py = p->mob.y;
    auto in_sight = [&](int x, int y) {
        return std::abs(x - px) < VIEW_SIGHT_RANGE && std::abs(y - py) < VIEW_SIGHT_RANGE;
    };
    int seen = 0;                        // gathered, skipped or not
    int n = 0;
    auto take = [&](uint16_t slot) {
        seen++;
        out[n] = slot;
        n += !skip(slot);
    };
    for_zones_around(px, py, [&](int zx, int zy, int plane, bool own) {
        if (!own && !zone_may_list_players(zx, zy, plane)) {
            return true; // no one there: nothing gathered, nothing to free
        }
        zone_players_run* run = g_player_views_taken ? &g_zone_players[plane][zx][zy] : nullptr;
        if (run != nullptr && run->round == g_zone_players_round) {
            const zone_player_entry* e = g_zone_player_pool + run->first;
            int count = static_cast<int>(run->count);
            if (own || (in_sight(run->min_x, run->min_y) && in_sight(run->max_x, run->max_y))) {
                // counts kept in registers: this loop runs for every
                // viewer around a crowd
                int whole = count < max - seen ? count : max - seen;
                int m = n;
                for (int k = 0; k < whole; k++) {
                    uint16_t slot = e[k].slot;
                    out[m] = slot;
                    m += !skip(slot);
                }
                n = m;
                seen += whole;
            } else {
                for (int k = 0; k < count && seen < max; k++) {
                    if (in_sight(e[k].x, e[k].y)) {
                        take(e[k].slot);
                    }
                }
            }
            return seen < max;
        }
        zone* z = zone_get_at(zx, zy, plane);
        if (z == nullptr) {
            return !own; // without its own zone the gathering ends
        }
        zone_players_run made{g_zone_players_round, g_zone_player_used, 0};
        bool kept = run != nullptr;
        int got = 0;                     // what zone_get_players would return
        for (uint16_t& e : z->players) {
            if (got >= MAX_PLAYERS) {
                break;
            }
            int slot = zone_player_slot(s, &e);
            if (slot < 0) {
                continue;
            }
            player_view v = player_view_of(s, static_cast<uint16_t>(slot));
            if (!v.named) {
                continue;
            }
            got++;
            if (kept && g_zone_player_used < ZONE_PLAYER_POOL) {
                g_zone_player_pool[g_zone_player_used++] = {static_cast<uint16_t>(slot), v.x, v.y};
                made.min_x = std::min(made.min_x, v.x);
                made.max_x = std::max(made.max_x, v.x);
                made.min_y = std::min(made.min_y, v.y);
                made.max_y = std::max(made.max_y, v.y);
            } else {
                kept = false;
            }
            if (seen < max && (own || in_sight(v.x, v.y))) {
                take(static_cast<uint16_t>(slot));
            }
        }
        if (kept) {
            made.count = static_cast<uint32_t>(got);
            *run = made;
        }
        return seen < max;
    });
    return n;
}

// Asks for what the movement message reads first of the next viewer in
// slot order, the one the send phase comes to next: its known lists, its
// output buffer's count and head, its scratch and its revision. From a
// record untouched since the last tick they come slowly; asked now, they
// arrive while this viewer's messages are built.
void prefetch_next_viewer(const server* s, int slot)
{
    constexpr int LOOK_AHEAD = 4;        // empty slots passed over
    for (int i = slot + 1; i < s->player_high_water && i <= slot + LOOK_AHEAD; i++) {
        const player* q = s->players[i];
        if (q == nullptr) {
            continue;
        }
        const char* from = reinterpret_cast<const char*>(q->known_players);
        const char* to = reinterpret_cast<const char*>(&q->known_player_count + 1);
        for (; from < to; from += 64) {
            __builtin_prefetch(from);
        }
        __builtin_prefetch(&q->output_len);
        __builtin_prefetch(&q->revision);
        __builtin_prefetch(q->output);
        __builtin_prefetch(q->scratch);
        __builtin_prefetch(&q->isaac_out.count);
        return;
    }
}

// Marks of the slots a movement message has listed: a slot is listed when
// its mark is the message's round, so nothing is cleared per message.
uint32_t g_listed_marks[MAX_PLAYERS];
uint32_t g_listed_round = 0;

uint32_t next_listed_round()
{
    if (++g_listed_round == 0) {
        std::fill(std::begin(g_listed_marks), std::end(g_listed_marks), 0u);
        g_listed_round = 1;
    }
    return g_listed_round;
}

// A known list of players or NPCs: slots in the order the client keeps
// them (SLOT_EMPTY for a hole, which the message skips), and for players the
// byte that says whether the client has the player's looks.
struct known_list {
    uint16_t* slots = nullptr;
    uint8_t* looks = nullptr;            // players only; nullptr for NPCs
    uint16_t* count = nullptr;           // entries in use
};

// The known entries a movement message accounts for: the holes are not told.
template <int MAX>
int known_entries(const known_list& list)
{
    int known = 0;
    for (int i = 0; i < *list.count && i < MAX; i++) {
        known += list.slots[i] != SLOT_EMPTY;
    }
    return known;
}

// The rest of a movement message after its head, and the list it leaves:
// every known entry is told (gone, stepped, still or turned) as still_known
// gives its step, and kept unless it is gone; then, while the list is not full, the nearby
// candidates not yet known and addable are added, as far as the message has
// room (the rest in a later tick). The list takes the new state only once the
// message is queued. MAX is the list's size, SLOTS the entity table's.
template <int MAX, int SLOTS, typename Entity, typename StillKnown, typename Addable, typename PutAdded>
int send_movement_walk(player* p, const known_list& list, bit_writer* w, int known, StillKnown still_known,
                       Entity* const* candidates, int found, int add_bits, Addable addable, PutAdded put_added)
{
    uint16_t kept[MAX];
    uint8_t looks[MAX];
    bool listed[SLOTS] = {};
    int n = 0;
    for (int i = 0; i < *list.count && i < MAX; i++) {
        uint16_t slot = list.slots[i];
        if (slot == SLOT_EMPTY) {
            continue; // writes nothing and was not counted
        }
        known_step step = still_known(slot);
        put_bits(w, step.len, step.bits);
        if (step.kept) {
            kept[n] = slot;
            looks[n] = list.looks != nullptr ? list.looks[i] : 0;
            listed[slot] = true;
            n++;
        }
    }
    if (known < MAX) {
        for (int i = 0; i < found && n < MAX; i++) {
            const Entity* q = candidates[i];
            if (!addable(q) || listed[q->mob.id]) {
                continue;
            }
            if (!bits_fit(w, add_bits)) {
                break; // the rest are added in a later tick
            }
            put_added(q);
            kept[n] = q->mob.id;
            looks[n] = 0;
            listed[q->mob.id] = true;
            n++;
        }
    }
    if (packet_queue(p, p->scratch, bits_bytes(w)) != 0) {
        return -1;
    }
    for (int i = 0; i < n; i++) {
        list.slots[i] = kept[i];
        if (list.looks != nullptr) {
            list.looks[i] = looks[i];
        }
    }
    for (int i = n; i < *list.count && i < MAX; i++) {
        list.slots[i] = SLOT_EMPTY;
        if (list.looks != nullptr) {
            list.looks[i] = 0;
        }
    }
    *list.count = static_cast<uint16_t>(n);
    return 0;
}

// The writer of one update record at pos: its head is written when the
// whole record of `size` bytes fits, else it has failed and writes nothing.
writer record(uint8_t* buf, int32_t pos, size_t len, uint16_t slot, uint8_t kind, int size)
{
    writer w{buf, len, pos};
    if (!fits(&w, static_cast<size_t>(size))) {
        w.failed = true;
        return w;
    }
    put16(&w, slot);
    put8(&w, kind);
    return w;
}

// The position after a record, or -1 when it was not written.
int32_t record_end(const writer& w)
{
    return w.failed ? -1 : w.pos;
}

// The opcode and record count in front of an update message's records.
void put_update_head(uint8_t* buf, size_t room, uint8_t opcode, int count)
{
    writer w{buf, room};
    put8(&w, opcode);
    put16(&w, static_cast<uint16_t>(count));
}

uint16_t loc_id_for(const player* p, uint16_t id)
{
    if (p->revision < REVISION_ALL_LOCS &&
        ((id >= 165 && id <= 172) || id == 197 || id == 212)) {
        return LOC_STANDIN;
    }
    return id;
}

// Entry offsets are the low 8 bits of entry minus viewer.
uint8_t offset8(int entry, int own)
{
    return static_cast<uint8_t>(entry - own);
}

// The entries of a loc, bound or ground item message, after its opcode:
// | id u16 | x - own x u8 | y - own y u8 | and for a bound | dir u8 |.
// An entry that does not fit is refused and marks the message short; the
// caller keeps what was refused, to tell it next tick.
struct tile_entries {
    tile_entries(uint8_t* b, size_t r, int x, int y) : w{b, r, 1}, px(x), py(y) {}

    writer w;                            // the entries, after the opcode
    int px = 0;                          // the viewer's tile
    int py = 0;
    bool dropped = false;                // an entry did not fit

    // A loc's or ground item's entry.
    bool put(uint16_t id, int x, int y)
    {
        if (!room_for(TILE_ENTRY)) {
            return false;
        }
        put_tile(id, x, y);
        return true;
    }
    // A bound's entry.
    bool put_bound(uint16_t id, int x, int y, uint8_t dir)
    {
        if (!room_for(BOUND_ENTRY)) {
            return false;
        }
        put_tile(id, x, y);
        put8(&w, dir);
        return true;
    }

private:
    bool room_for(size_t size)
    {
        if (!fits(&w, size)) {
            dropped = true;
            return false;
        }
        return true;
    }
    void put_tile(uint16_t id, int x, int y)
    {
        put16(&w, id);
        put8(&w, offset8(x, px));
        put8(&w, offset8(y, py));
    }
};

// Per-message scratch lists, kept between calls (one thread).
struct view_scratch {
    key_set keys;
    std::vector<uint32_t> removed;       // indices of known entries told gone
    std::vector<std::pair<uint32_t, uint16_t>> renamed; // index, new id
};

view_scratch& scratch_lists()
{
    static view_scratch lists;
    return lists;
}

// Room for what one message gathers, kept between calls: an array of
// records on the stack would be built afresh (every field set to its
// default) in every call.
template <typename Entry, int N>
Entry* gather_buffer()
{
    static Entry buffer[N];
    return buffer;
}

// What a loc, bound or ground item message told of one known entry.
enum class known_fate {
    kept,                                // nothing, or what did not fit
    gone,                                // told gone: it leaves the list
    changed,                             // told its new id
};

// A known entry this near the far limit may come within it as its viewer
// steps about its zone: such a viewer looks again at every step.
constexpr int VIEW_FAR_EDGE = VIEW_FAR_TILES + 2 * ZONE_SIZE;
constexpr int VIEW_BOUND_ZONES = (VIEW_FAR_TILES + ZONE_SIZE - 1) / ZONE_SIZE + 1;

// What a walk watches for one kind: the viewer's settled record, the change
// log it reads and how many zones off a change may lie and still reach the
// view. A settled viewer's examined entries all lie within that many zones
// of its own: locs stay known within VIEW_LOC_KEEP_ZONES, items within
// VIEW_ITEM_ZONES, and bounds, never taken back, are examined up to
// VIEW_FAR_TILES from any tile of its zone.
struct settled_watch {
    zone_settled* settled;
    zone_change kind;
    int zones;
};

// Whether looking again would find nothing to tell, as the last look did:
// the viewer is in the zone it settled in (on its very tile when a far known
// entry lies near the far limit), its known list is the one it left, no
// change of the kind was logged near its zone since, and (items) no
// visibility has turned with the tick. Changes found far off are passed over
// for good.
bool still_settled(const player* p, const settled_watch& watch, size_t known)
{
    zone_settled& st = *watch.settled;
    int px = p->mob.x;
    int py = p->mob.y;
    int zx = px / ZONE_SIZE;
    int zy = py / ZONE_SIZE;             // planes lie PLANE_HEIGHT / ZONE_SIZE zone rows apart
    if (!st.valid || st.known != known || zx != st.x / ZONE_SIZE || zy != st.y / ZONE_SIZE ||
        (st.far_edge && (px != st.x || py != st.y)) || p->mob.server->tick >= st.until) {
        return false;
    }
    uint32_t count = zone_change_count(watch.kind);
    if (count != st.changes) {
        if (zone_changed_near(watch.kind, st.changes, zx, zy, watch.zones)) {
            return false;
        }
        st.changes = count;
    }
    return true;
}

// The walk of the loc, bound and ground item messages. Each known entry is
// keyed and, unless it lies VIEW_FAR_TILES or more away (left alone), handed
// to `examine`, which tells the client what changed and says so; then each
// entry `gather` finds nearby (at most N) that is not known yet is told
// (`put_new`) and added while the list holds fewer than max_known. The list
// takes the change only once the message is queued: the gone leave it in
// order, the changed take their new id and `add` appends the new (a failed
// growth tells it again next tick). A walk that tells nothing leaves its
// viewer settled: the next walks return at once until the viewer leaves its
// zone or something changes near it.
template <int N, typename Entry, typename Key, typename Examine, typename Gather, typename PutNew, typename Add>
int send_tile_walk(player* p, uint8_t opcode, tile_entries* entries, std::vector<Entry>& known, size_t max_known,
                   settled_watch watch, Key key, Examine examine, Gather gather, PutNew put_new, Add add)
{
    if (still_settled(p, watch, known.size())) {
        return 0;
    }
    watch.settled->valid = 0;
    uint32_t changes = zone_change_count(watch.kind);
    view_scratch& sc = scratch_lists();
    if (!sc.keys.reset(known.size() + N)) {
        return -1;
    }
    sc.removed.clear();
    sc.renamed.clear();
    constexpr int64_t EDGE = VIEW_FAR_EDGE;
    bool far_edge = false;
    for (size_t i = 0; i < known.size(); i++) {
        const Entry& e = known[i];
        sc.keys.add(key(e));
        if (mob_distance(&p->mob, e.x, e.y) >= VIEW_FAR_TILES) {
            int64_t dx = e.x - p->mob.x;
            int64_t dy = e.y - p->mob.y;
            far_edge = far_edge || dx * dx + dy * dy < EDGE * EDGE;
            continue;
        }
        uint16_t id = 0;
        known_fate fate = examine(e, &id);
        if (fate == known_fate::gone) {
            sc.removed.push_back(static_cast<uint32_t>(i));
        } else if (fate == known_fate::changed) {
            sc.renamed.emplace_back(static_cast<uint32_t>(i), id);
        }
    }

    Entry* nearby = gather_buffer<Entry, N>();
    uint16_t added[N];                   // indices into nearby
    int added_count = 0;
    size_t listed = known.size() - sc.removed.size();
    uint64_t until = UINT64_MAX;
    int n = gather(nearby, N, &until);
    for (int i = 0; i < n && listed < max_known; i++) {
        uint64_t k = key(nearby[i]);
        if (sc.keys.has(k)) {
            continue;
        }
        if (put_new(nearby[i])) {
            sc.keys.add(k);
            added[added_count++] = static_cast<uint16_t>(i);
            listed++;
        }
    }

    if (entries->w.pos == 1) {
        if (entries->dropped) {
            return -1;
        }
        if (zone_tile_inside(p->mob.x, p->mob.y)) {
            *watch.settled = {changes, static_cast<uint32_t>(known.size()), until, p->mob.x, p->mob.y, 1,
                              static_cast<uint8_t>(far_edge)};
        }
        return 0;
    }
    p->scratch[0] = opcode;
    if (packet_queue(p, p->scratch, static_cast<size_t>(entries->w.pos)) != 0) {
        return -1;
    }
    if constexpr (requires(Entry& e) { e.id; }) { // ground items keep their id
        for (const auto& [index, id] : sc.renamed) {
            known[index].id = id;
        }
    }
    if (!sc.removed.empty()) {
        size_t out = 0;
        size_t r = 0;
        for (size_t i = 0; i < known.size(); i++) {
            if (r < sc.removed.size() && sc.removed[r] == i) {
                r++;
                continue;
            }
            known[out++] = known[i];
        }
        known.resize(out);
    }
    for (int i = 0; i < added_count; i++) {
        add(nearby[added[i]]);
    }
    return entries->dropped ? -1 : 0;
}

} // namespace

// --- the send phase's table ---

void player_views_take(const server* s)
{
    for (int i = 0; i < MAX_PLAYERS; i++) {
        g_player_views[i] = i < s->player_high_water ? view_of(s, static_cast<uint16_t>(i)) : player_view{};
        g_known_views[i] = known_view_of(g_player_views[i]);
    }
    g_send_round++;
    zone_players_forget();
    g_player_views_taken = true;
}

void player_views_drop()
{
    g_player_views_taken = false;
}

// --- update records ---

int32_t update_put_bubble(uint8_t* buf, int32_t pos, size_t len, const player* subject)
{
    writer w = record(buf, pos, len, subject->mob.id, UPDATE_BUBBLE, 5);
    put16(&w, static_cast<uint16_t>(subject->bubble_item));
    return record_end(w);
}

int32_t update_put_chat(uint8_t* buf, int32_t pos, size_t len, const mob* speaker, uint8_t kind,
                        uint8_t viewer_revision)
{
    bool words = viewer_revision < REVISION_NEW_CHAT;
    int n = speaker->chat[words ? MOB_CHAT_WORDS_LEN : MOB_CHAT_PACKED_LEN];
    if (n > MOB_CHAT_PART) {
        n = MOB_CHAT_PART;
    }
    const uint8_t* text = speaker->chat + (words ? MOB_CHAT_WORDS : MOB_CHAT_PACKED);
    int size = 3 + (speaker->is_npc ? 2 : 0) + 1 + n;
    writer w = record(buf, pos, len, speaker->id, kind, size);
    if (w.failed) {
        return -1;
    }
    if (speaker->is_npc) {
        const npc* n_rec = live_npc(speaker->server, speaker->id);
        int16_t target = n_rec != nullptr ? n_rec->talk_player : -1;
        put16(&w, static_cast<uint16_t>(target));
    }
    put8(&w, static_cast<uint8_t>(n));
    put_data(&w, text, static_cast<size_t>(n));
    return record_end(w);
}

int32_t update_put_damage(uint8_t* buf, int32_t pos, size_t len, const mob* subject)
{
    writer w = record(buf, pos, len, subject->id, UPDATE_DAMAGE, 6);
    put8(&w, subject->damage);
    put8(&w, subject->stat_cur[SKILL_HITS]);
    put8(&w, subject->stat_base[SKILL_HITS]);
    return record_end(w);
}

int32_t update_put_projectile_npc(uint8_t* buf, int32_t pos, size_t len, const player* subject)
{
    writer w = record(buf, pos, len, subject->mob.id, UPDATE_PROJECTILE_NPC, 7);
    put16(&w, subject->shot_sprite);
    put16(&w, static_cast<uint16_t>(subject->shot_npc));
    return record_end(w);
}

int32_t update_put_projectile_player(uint8_t* buf, int32_t pos, size_t len, const player* subject)
{
    writer w = record(buf, pos, len, subject->mob.id, UPDATE_PROJECTILE_PLAYER, 7);
    put16(&w, subject->shot_sprite);
    put16(&w, static_cast<uint16_t>(subject->shot_player));
    return record_end(w);
}

int32_t update_put_appearance(uint8_t* buf, int32_t pos, size_t len, const player* subject)
{
    int worn = 0;
    for (int i = 0; i < MAX_ENTITY_SPRITES; i++) {
        if (subject->worn_sprites[i] != 0) {
            worn = i + 1;
        }
    }
    writer w = record(buf, pos, len, subject->mob.id, UPDATE_APPEARANCE, 3 + 2 + 8 + 1 + worn + 6);
    put16(&w, subject->mob.id);
    put64(&w, subject->username);
    put8(&w, static_cast<uint8_t>(worn));
    put_data(&w, subject->worn_sprites, static_cast<size_t>(worn));
    const uint8_t tail[6] = {subject->hair_colour, subject->top_colour, subject->leg_colour,
                             subject->skin_colour, subject->combat_level, subject->skulled};
    put_data(&w, tail, sizeof(tail));
    return record_end(w);
}

// --- players ---

namespace {

// What the update message tells of one player this tick, each record
// written out once: filled the first time a viewer's update message looks
// at the player in a send phase, so the viewers around a crowd copy bytes
// from one small table in place of reading fields strewn over the player's
// whole record. Only the chat depends on the viewer: its encoding on the
// revision, whether it is told on the viewer's block and ignore lists.
enum sheet_record {
    SHEET_BUBBLE,
    SHEET_DAMAGE,
    SHEET_SHOT_PLAYER,
    SHEET_SHOT_NPC,
    SHEET_APPEARANCE,
    SHEET_CHAT_WORDS,                    // for revisions below REVISION_NEW_CHAT
    SHEET_CHAT_PACKED,
    SHEET_RECORDS
};

// The longest of each record, all at once.
constexpr int SHEET_BYTES = 5 + 6 + 7 + 7 + (3 + 2 + 8 + 1 + MAX_ENTITY_SPRITES + 6) + 2 * (4 + MOB_CHAT_PART);

struct update_sheet {
    uint32_t round = 0;                  // g_send_round it was filled in
    uint64_t username = 0;
    uint8_t ranked = 0;                  // above a player: its chat passes block lists
    uint8_t appearance_changed = 0;
    uint8_t start[SHEET_RECORDS] = {};   // into bytes
    uint8_t size[SHEET_RECORDS] = {};    // 0: not due this tick
    uint8_t bytes[SHEET_BYTES] = {};
};
static_assert(SHEET_BYTES <= UINT8_MAX);

update_sheet g_update_sheets[MAX_PLAYERS];

void fill_sheet(update_sheet* sh, const player* q)
{
    int32_t pos = 0;
    auto put = [&](sheet_record r, bool due, auto write) {
        sh->start[r] = static_cast<uint8_t>(pos);
        sh->size[r] = 0;
        if (due) {
            int32_t end = write();
            sh->size[r] = static_cast<uint8_t>(end - pos);
            pos = end;
        }
    };
    constexpr size_t len = SHEET_BYTES;  // room for every record: none fails
    uint8_t* b = sh->bytes;
    put(SHEET_BUBBLE, q->bubble_item != -1, [&] { return update_put_bubble(b, pos, len, q); });
    put(SHEET_DAMAGE, q->mob.damage != MOB_DAMAGE_NONE, [&] { return update_put_damage(b, pos, len, &q->mob); });
    put(SHEET_SHOT_PLAYER, q->shot_player != -1, [&] { return update_put_projectile_player(b, pos, len, q); });
    put(SHEET_SHOT_NPC, q->shot_npc != -1, [&] { return update_put_projectile_npc(b, pos, len, q); });
    put(SHEET_APPEARANCE, true, [&] { return update_put_appearance(b, pos, len, q); });
    bool chat = has_chat(&q->mob);
    uint8_t kind = q->chat_kind == 1 ? UPDATE_CHAT : UPDATE_QUEST_CHAT;
    put(SHEET_CHAT_WORDS, chat, [&] { return update_put_chat(b, pos, len, &q->mob, kind, REVISION_NEW_CHAT - 1); });
    put(SHEET_CHAT_PACKED, chat, [&] { return update_put_chat(b, pos, len, &q->mob, kind, REVISION_NEW_CHAT); });
    sh->username = q->username;
    sh->ranked = q->rank != 0;
    sh->appearance_changed = q->appearance_changed;
}

// The sheet of a present player: the send phase's, filled once, or else
// filled afresh from the record as it is now (valid until the next call).
const update_sheet& sheet_of(const server* s, uint16_t slot)
{
    const player* q = s->players[slot];
    if (!g_player_views_taken) {
        static update_sheet fresh;
        fill_sheet(&fresh, q);
        return fresh;
    }
    update_sheet& sh = g_update_sheets[slot];
    if (sh.round != g_send_round) {
        fill_sheet(&sh, q);
        sh.round = g_send_round;
    }
    return sh;
}

} // namespace

int player_send_movement(player* p)
{
    const server* s = p->mob.server;
    g_updates_due.viewer = SLOT_EMPTY;  // until this message is queued
    if (g_player_views_taken) {
        prefetch_next_viewer(s, p->mob.id);
    }
    uint16_t* slots = p->known_players;
    uint8_t* looks = p->known_players_new;
    int count = p->known_player_count < MAX_KNOWN_PLAYERS ? p->known_player_count : MAX_KNOWN_PLAYERS;
    known_list list{slots, looks, &p->known_player_count};
    int known = known_entries<MAX_KNOWN_PLAYERS>(list);
    // A full list takes no one new: the zones around are walked only when
    // it has room, once the known walk has marked the slots it keeps, and
    // yield the players nearby that it did not keep (the viewer not either).
    uint32_t round = next_listed_round();
    uint16_t candidates[MAX_KNOWN_PLAYERS];
    auto gather = [&] {
        const uint16_t self = p->mob.id;
        return nearby_player_slots(p, candidates, MAX_KNOWN_PLAYERS,
                                   [&](uint16_t slot) { return (slot == self) | (g_listed_marks[slot] == round); });
    };

    bit_writer w{p->scratch, message_room(p)};
    bool wide = p->revision >= REVISION_WIDE_POSITION;
    // The opcode, the own state and one item per known entry must all fit.
    int head_bits = 8 + (wide ? 24 : 22) + 4 + 8;
    if (!bits_fit(&w, head_bits + known * KNOWN_GONE_BITS)) {
        if (known < MAX_KNOWN_PLAYERS) {
            gather(); // the zones are walked all the same
        }
        return -1;
    }
    put_bits(&w, 8, OP_SRV_PLAYER_MOVEMENT);
    put_bits(&w, wide ? 11 : 10, p->mob.x);
    put_bits(&w, wide ? 13 : 12, p->mob.y);
    put_bits(&w, 4, p->mob.dir);
    put_bits(&w, 8, static_cast<uint32_t>(known));

    // Every known entry is told (gone, stepped, still or turned) and kept
    // unless it is gone. With room for the longest item each, the items go
    // without a check apiece; else each is put alone, and what does not fit
    // ends the stream there.
    // On the way the entries with an update due are noted for the update
    // message: a kept one when it has a record due or its looks are not
    // known yet.
    const known_centre centre = known_centre_of(player_view_of(s, p->mob.id));
    const bool taken = g_player_views_taken;
    uint16_t kept[MAX_KNOWN_PLAYERS];
    uint8_t kept_looks[MAX_KNOWN_PLAYERS];
    uint8_t due[MAX_KNOWN_PLAYERS];
    int due_count = 0;
    int n = 0;
    auto walk_known = [&](auto put) {
        for (int i = 0; i < count; i++) {
            uint16_t slot = slots[i];
            if (slot == SLOT_EMPTY) {
                continue; // writes nothing and was not counted
            }
            const known_view k = !taken ? known_view_of(view_of(s, slot))
                                 : slot < MAX_PLAYERS ? g_known_views[slot] : known_view{};
            if (!stays_known(centre, k)) {
                put(KNOWN_GONE_BITS, 0xFu);
                continue;
            }
            put(k.step_len, k.step_bits);
            due[due_count] = static_cast<uint8_t>(n);
            due_count += k.update_due | (looks[i] == 0);
            kept[n] = slot;
            kept_looks[n] = looks[i];
            g_listed_marks[slot] = round;
            n++;
        }
    };
    if (bits_fit(&w, known * KNOWN_STEP_MAX_BITS)) {
        bit_run run(&w);
        walk_known([&](int len, uint32_t bits) { run.put(len, bits); });
        run.end();
    } else {
        walk_known([&](int len, uint32_t bits) { put_bits(&w, len, bits); });
    }

    // Then, while the list is not full, the candidates not yet known that
    // may be added, as far as the message has room (the rest in a later
    // tick).
    if (known < MAX_KNOWN_PLAYERS) {
        int found = gather();
        for (int i = 0; i < found && n < MAX_KNOWN_PLAYERS; i++) {
            uint16_t slot = candidates[i];
            if (g_listed_marks[slot] == round) {
                continue; // listed twice by stale zone entries
            }
            player_view v = player_view_of(s, slot);
            if (!v.addable) {
                continue;
            }
            if (!bits_fit(&w, PLAYER_ADD_BITS)) {
                break;
            }
            put_bits(&w, 11, slot);
            put_bits(&w, 5, static_cast<uint32_t>(v.x - p->mob.x) & 0x1F);
            put_bits(&w, 5, static_cast<uint32_t>(v.y - p->mob.y) & 0x1F);
            put_bits(&w, 4, v.dir);
            put_bits(&w, 1, 0);
            if (v.present) {
                due[due_count++] = static_cast<uint8_t>(n); // its looks are due
            }
            kept[n] = slot;
            kept_looks[n] = 0;
            g_listed_marks[slot] = round;
            n++;
        }
    }

    // The list takes the new state only once the message is queued.
    if (packet_queue(p, p->scratch, bits_bytes(&w)) != 0) {
        return -1;
    }
    for (int i = 0; i < n; i++) {
        slots[i] = kept[i];
        looks[i] = kept_looks[i];
    }
    for (int i = n; i < count; i++) {
        slots[i] = SLOT_EMPTY;
        looks[i] = 0;
    }
    p->known_player_count = static_cast<uint16_t>(n);
    if (taken) {
        g_updates_due.viewer = p->mob.id;
        g_updates_due.round = g_send_round;
        g_updates_due.count = due_count;
        std::copy(due, due + due_count, g_updates_due.index);
    }
    return 0;
}

int player_send_player_updates(player* p)
{
    const server* s = p->mob.server;
    uint8_t* buf = p->scratch;
    size_t room = message_room(p);
    int32_t pos = 3;
    int count = 0;
    int wanted = 0;
    // Appends one record when it fits; what does not fit is dropped, except
    // appearances, which the known_players_new byte brings back next tick.
    auto add = [&](int32_t next) {
        wanted++;
        if (next < 0) {
            return false;
        }
        pos = next;
        count++;
        return true;
    };

    // Own records: the send phase's view says whether any is due, and
    // spares the fields strewn over the record when none is.
    const player_view own = player_view_of(s, p->mob.id);
    if (!g_player_views_taken || !own.present || own.has_update) {
        if (p->bubble_item != -1) {
            add(update_put_bubble(buf, pos, room, p));
        }
        if (p->appearance_changed) {
            add(update_put_appearance(buf, pos, room, p));
        }
        if (p->mob.damage != MOB_DAMAGE_NONE) {
            add(update_put_damage(buf, pos, room, &p->mob));
        }
        if (p->shot_player != -1) {
            add(update_put_projectile_player(buf, pos, room, p));
        }
        if (p->shot_npc != -1) {
            add(update_put_projectile_npc(buf, pos, room, p));
        }
        if (p->chat_kind == 2 && has_chat(&p->mob)) {
            add(update_put_chat(buf, pos, room, &p->mob, UPDATE_QUEST_CHAT, p->revision));
        }
    }

    // The known entries to look at: those the movement message just noted,
    // or else every one that has an update due or whose looks are due.
    uint8_t todo[MAX_KNOWN_PLAYERS];
    int todo_count = 0;
    int known = p->known_player_count < MAX_KNOWN_PLAYERS ? p->known_player_count : MAX_KNOWN_PLAYERS;
    if (g_player_views_taken && g_updates_due.viewer == p->mob.id && g_updates_due.round == g_send_round) {
        todo_count = g_updates_due.count;
        std::copy(g_updates_due.index, g_updates_due.index + todo_count, todo);
    } else {
        for (int i = 0; i < known; i++) {
            if (p->known_players[i] == SLOT_EMPTY) {
                continue;
            }
            player_view v = player_view_of(s, p->known_players[i]);
            if (v.present && (v.has_update || p->known_players_new[i] == 0)) {
                todo[todo_count++] = static_cast<uint8_t>(i);
            }
        }
    }
    g_updates_due.viewer = SLOT_EMPTY;

    // A sheet's record, copied when it fits whole; -1 when it does not.
    auto copy = [&](const update_sheet& sh, sheet_record r) -> int32_t {
        size_t size = sh.size[r];
        if (static_cast<size_t>(pos) > room || room - static_cast<size_t>(pos) < size) {
            return -1;
        }
        std::memcpy(buf + pos, sh.bytes + sh.start[r], size);
        return pos + static_cast<int32_t>(size);
    };
    const sheet_record chat_record = p->revision < REVISION_NEW_CHAT ? SHEET_CHAT_WORDS : SHEET_CHAT_PACKED;

    // Per entry looked at: -1 no appearance due, 0 due and not written, 1 written.
    int8_t appearance[MAX_KNOWN_PLAYERS];
    for (int t = 0; t < todo_count; t++) {
        int i = todo[t];
        appearance[t] = -1;
        const update_sheet& sh = sheet_of(s, p->known_players[i]);
        if (sh.size[SHEET_BUBBLE] != 0) {
            add(copy(sh, SHEET_BUBBLE));
        }
        if (sh.size[chat_record] != 0 && (!player_is_blocking(p, sh.username, p->block_public) || sh.ranked)) {
            add(copy(sh, chat_record));
        }
        if (sh.size[SHEET_DAMAGE] != 0) {
            add(copy(sh, SHEET_DAMAGE));
        }
        if (sh.size[SHEET_SHOT_PLAYER] != 0) {
            add(copy(sh, SHEET_SHOT_PLAYER));
        }
        if (sh.size[SHEET_SHOT_NPC] != 0) {
            add(copy(sh, SHEET_SHOT_NPC));
        }
        if (sh.appearance_changed || p->known_players_new[i] == 0) {
            appearance[t] = add(copy(sh, SHEET_APPEARANCE)) ? 1 : 0;
        }
    }

    bool queued = false;
    if (count > 0) {
        put_update_head(buf, room, OP_SRV_PLAYER_UPDATE, count);
        queued = packet_queue(p, buf, static_cast<size_t>(pos)) == 0;
    }
    // The client has a look only once its record is on the way; every other
    // due look is sent again next tick.
    for (int t = 0; t < todo_count; t++) {
        if (appearance[t] >= 0) {
            p->known_players_new[todo[t]] = queued && appearance[t] == 1 ? 1 : 0;
        }
    }
    if (wanted == 0) {
        return 0;
    }
    return queued && count == wanted ? 0 : -1;
}

// --- NPCs ---

int player_send_npc_movement(player* p)
{
    server* s = p->mob.server;
    const npc_glance* glances = npc_glances(s);
    uint16_t* slots = p->known_npcs;
    uint16_t count = p->known_npc_count < MAX_KNOWN_NPCS ? p->known_npc_count : MAX_KNOWN_NPCS;
    int known = 0;
    for (int i = 0; i < count; i++) {
        known += slots[i] != SLOT_EMPTY;
    }

    bit_writer w{p->scratch, message_room(p)};
    if (!bits_fit(&w, 16 + known * KNOWN_GONE_BITS)) {
        return -1;
    }
    put_bits(&w, 8, OP_SRV_NPC_MOVEMENT);
    put_bits(&w, 8, static_cast<uint32_t>(known));

    int slot_bits = p->revision >= REVISION_WIDE_NPC_SLOT ? 12 : 11;
    int type_bits = p->revision >= REVISION_NPC_TYPE_10 ? 10 : p->revision >= REVISION_NPC_TYPE_9 ? 9 : 8;
    int add_bits = slot_bits + 5 + 5 + 4 + type_bits;

    // Which slots the new list holds: a slot is listed when its mark is this
    // call's stamp, so no table is cleared per call.
    static uint32_t listed[MAX_NPC_SLOTS];
    static uint32_t stamp = 0;
    if (++stamp == 0) {
        std::fill(std::begin(listed), std::end(listed), 0u);
        stamp = 1;
    }
    // within_zones of the viewer's tile and each known NPC's, from the zones
    // both were found in
    int vx = 0;
    int vy = 0;
    int vplane = 0;
    bool viewer_inside = tile_zone_of(p->mob.x, p->mob.y, &vx, &vy, &vplane);
    auto near = [&](const npc_glance& g) {
        return viewer_inside && g.inside && g.plane == vplane && std::abs(g.zone_x - vx) <= VIEW_KNOWN_ZONES &&
               std::abs(g.zone_y - vy) <= VIEW_KNOWN_ZONES;
    };
    uint16_t kept[MAX_KNOWN_NPCS];
    int n = 0;
    for (int i = 0; i < count; i++) {
        uint16_t slot = slots[i];
        if (slot == SLOT_EMPTY) {
            continue; // writes nothing and was not counted
        }
        const npc_glance& g = glances[slot < MAX_NPC_SLOTS ? slot : 0];
        bool gone = slot >= MAX_NPC_SLOTS || !g.present || !g.stays || !near(g);
        if (gone) {
            put_bits(&w, 4, 0xF);
            continue;
        }
        put_bits(&w, g.step_len, g.step_bits);
        kept[n++] = slot;
        listed[slot] = stamp;
    }
    // a full list takes no one new: the zones around are walked only when
    // it has room
    if (known < MAX_KNOWN_NPCS) {
        uint16_t candidates[MAX_KNOWN_NPCS];
        int found = nearby_npc_slots(&p->mob, glances, candidates, MAX_KNOWN_NPCS);
        for (int i = 0; i < found && n < MAX_KNOWN_NPCS; i++) {
            uint16_t slot = candidates[i];
            if (listed[slot] == stamp) {
                continue;
            }
            if (!bits_fit(&w, add_bits)) {
                break; // the rest are added in a later tick
            }
            const npc_glance& g = glances[slot];
            put_bits(&w, slot_bits, slot);
            put_bits(&w, 5, static_cast<uint32_t>(g.x - p->mob.x) & 0x1F);
            put_bits(&w, 5, static_cast<uint32_t>(g.y - p->mob.y) & 0x1F);
            put_bits(&w, 4, g.dir);
            put_bits(&w, type_bits, g.type);
            kept[n++] = slot;
            listed[slot] = stamp;
        }
    }
    if (packet_queue(p, p->scratch, bits_bytes(&w)) != 0) {
        return -1;
    }
    for (int i = 0; i < n; i++) {
        slots[i] = kept[i];
    }
    for (int i = n; i < count; i++) {
        slots[i] = SLOT_EMPTY;
    }
    p->known_npc_count = static_cast<uint16_t>(n);
    return 0;
}

int player_send_npc_updates(player* p)
{
    server* s = p->mob.server;
    const npc_glance* glances = npc_glances(s);
    uint8_t* buf = p->scratch;
    size_t room = message_room(p);
    int32_t pos = 3;
    int count = 0;
    int wanted = 0;
    auto add = [&](int32_t next) {
        wanted++;
        if (next >= 0) {
            pos = next;
            count++;
        }
    };
    for (int i = 0; i < p->known_npc_count && i < MAX_KNOWN_NPCS; i++) {
        uint16_t slot = p->known_npcs[i];
        if (slot >= MAX_NPC_SLOTS || !glances[slot].has_update) {
            continue; // nothing to tell of this one: its record is left alone
        }
        const npc* q = live_npc(s, slot);
        if (q == nullptr) {
            continue;
        }
        if (has_chat(&q->mob)) {
            add(update_put_chat(buf, pos, room, &q->mob, UPDATE_CHAT, p->revision));
        }
        if (q->mob.damage != MOB_DAMAGE_NONE) {
            add(update_put_damage(buf, pos, room, &q->mob));
        }
    }
    if (wanted == 0) {
        return 0;
    }
    if (count == 0) {
        return -1;
    }
    put_update_head(buf, room, OP_SRV_NPC_UPDATE, count);
    if (packet_queue(p, buf, static_cast<size_t>(pos)) != 0) {
        return -1;
    }
    return count == wanted ? 0 : -1;
}

// --- locs, bounds and ground items ---

int player_send_locs(player* p)
{
    const int px = p->mob.x;
    const int py = p->mob.y;
    tile_entries entries(p->scratch, message_room(p), px, py);
    auto examine = [&](const zone_loc& e, uint16_t* id) {
        const zone_loc* now = zone_find_loc(e.x, e.y);
        if (now == nullptr) {
            return entries.put(LOC_GONE, e.x, e.y) ? known_fate::gone : known_fate::kept;
        }
        if (now->id == e.id) {
            // Unchanged: told gone only once it lies far out of the zones.
            int zx = e.x / ZONE_SIZE - px / ZONE_SIZE;
            int zy = e.y % PLANE_HEIGHT / ZONE_SIZE - py % PLANE_HEIGHT / ZONE_SIZE;
            bool near = zone_tile_inside(px, py) && zx >= -VIEW_LOC_KEEP_ZONES && zx <= VIEW_LOC_KEEP_ZONES &&
                        zy >= -VIEW_LOC_KEEP_ZONES && zy <= VIEW_LOC_KEEP_ZONES;
            return !near && entries.put(LOC_GONE, e.x, e.y) ? known_fate::gone : known_fate::kept;
        }
        if (!entries.put(loc_id_for(p, now->id), e.x, e.y)) {
            return known_fate::kept;
        }
        *id = now->id;
        return known_fate::changed;
    };
    return send_tile_walk<VIEW_GATHER_LOCS>(
        p, OP_SRV_LOCS, &entries, p->known_locs, SIZE_MAX, {&p->settled_locs, zone_change::locs, VIEW_LOC_KEEP_ZONES},
        [](const zone_loc& e) { return tile_key(e.x, e.y); }, examine,
        [&](zone_loc* out, int max, uint64_t*) { return mob_nearby_locs(&p->mob, out, max); },
        [&](const zone_loc& e) { return entries.put(loc_id_for(p, e.id), e.x, e.y); },
        [&](const zone_loc& e) { known_locs_add(p, e); });
}

int player_send_bounds(player* p)
{
    tile_entries entries(p->scratch, message_room(p), p->mob.x, p->mob.y);
    auto examine = [&](const zone_bound& e, uint16_t* id) {
        const zone_bound* now = zone_find_bound(e.x, e.y, e.dir);
        if (now == nullptr || now->id == e.id || !entries.put_bound(now->id, e.x, e.y, e.dir)) {
            return known_fate::kept;
        }
        *id = now->id;
        return known_fate::changed;
    };
    return send_tile_walk<VIEW_GATHER_LOCS>(
        p, OP_SRV_BOUNDS, &entries, p->known_bounds, SIZE_MAX, {&p->settled_bounds, zone_change::bounds, VIEW_BOUND_ZONES},
        [](const zone_bound& e) { return bound_key(e.x, e.y, e.dir); }, examine,
        [&](zone_bound* out, int max, uint64_t*) { return mob_nearby_bounds(&p->mob, out, max); },
        [&](const zone_bound& e) { return entries.put_bound(e.id, e.x, e.y, e.dir); },
        [&](const zone_bound& e) { known_bounds_add(p, e); });
}

int player_send_ground_items(player* p)
{
    const int px = p->mob.x;
    const int py = p->mob.y;
    tile_entries entries(p->scratch, message_room(p), px, py);
    // Every known item is examined, however long the list: one that left is
    // always told gone, or kept to be told next tick.
    auto examine = [&](const ground_item& e, uint16_t*) {
        const ground_item* now = zone_find_item_by_uid(p, e.uid, e.x, e.y);
        bool seen = now != nullptr && within_zones(px, py, e.x, e.y, VIEW_ITEM_ZONES) && player_can_see_item(p, now);
        return !seen && entries.put(static_cast<uint16_t>(e.item + ITEM_GONE_FLAG), e.x, e.y) ? known_fate::gone
                                                                                                : known_fate::kept;
    };
    // a change to the world list that its writers did not log concerns everyone
    zone_check_world_items(p->mob.server->ground_items.size());
    return send_tile_walk<VIEW_MAX_ITEMS>(
        p, OP_SRV_GROUND_ITEMS, &entries, p->known_items, VIEW_MAX_ITEMS, {&p->settled_items, zone_change::items, VIEW_ITEM_ZONES},
        [](const ground_item& e) { return e.uid; }, examine,
        [&](ground_item* out, int max, uint64_t* until) { return player_nearby_items_until(p, out, max, until); },
        [&](const ground_item& e) { return entries.put(e.item, e.x, e.y); },
        [&](const ground_item& e) { known_items_add(p, e); });
}
