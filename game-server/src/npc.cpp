#include "npc.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "action.h"
#include "player.h"
#include "protocol/outgoing.h"
#include "script.h"
#include "server.h"
#include "server_world.h"
#include "stat.h"
#include "util.h"
#include "view.h"
#include "zone.h"

namespace {

constexpr int HUNT_RANGE_EXTRA = 2;          // a hunt reaches this much beyond hunt_range
constexpr int HUNT_PLAYERS_MAX = 128;        // players one hunt looks at
constexpr int WANDER_DELAY_ROLL = 10;        // a wander waits up to 9 ticks

player* player_at(server* s, int id)
{
    if (id < 0 || id >= MAX_PLAYERS) {
        return nullptr;
    }
    return s->players[id];
}

npc* npc_at(server* s, int id)
{
    if (id < 0 || id >= MAX_NPC_SLOTS) {
        return nullptr;
    }
    return s->npcs[id];
}

int at_least_zero(int v)
{
    return v < 0 ? 0 : v;
}

void set_path(mob* m, int x, int y)
{
    m->path_x[0] = static_cast<uint16_t>(x);
    m->path_y[0] = static_cast<uint16_t>(y);
    m->path_pos = 0;
    m->path_len = 1;
}

// Whether the definition lets the NPC wander onto the tile.
bool floor_allows(const server* s, const npc_config* config, int x, int y)
{
    if (config->wander_floor != WANDER_PLAIN_FLOOR && config->wander_floor != WANDER_KIND_FLOOR) {
        return true;
    }
    bool kind = (zone_collision_get(s, x, y) & COLL_FLOOR_KIND) != 0;
    switch (config->wander_floor) {
    case WANDER_PLAIN_FLOOR: return !kind;
    case WANDER_KIND_FLOOR: return kind;
    default: return true;
    }
}

// Whether two tiles lie in one zone, or both outside the world.
bool same_zone(int x1, int y1, int x2, int y2)
{
    bool in1 = zone_tile_inside(x1, y1);
    if (in1 != zone_tile_inside(x2, y2)) {
        return false;
    }
    return !in1 || (x1 / ZONE_SIZE == x2 / ZONE_SIZE && y1 / PLANE_HEIGHT == y2 / PLANE_HEIGHT &&
                    y1 % PLANE_HEIGHT / ZONE_SIZE == y2 % PLANE_HEIGHT / ZONE_SIZE);
}

// The walk step, then the move of the NPC's slot to the zone of its new tile.
void npc_step(npc* n)
{
    int old_x = n->mob.x;
    int old_y = n->mob.y;
    mob_walk_step(&n->mob);
    if (same_zone(old_x, old_y, n->mob.x, n->mob.y)) {
        return; // most steps stay in their zone
    }
    zone* from = zone_get(old_x, old_y);
    zone* to = zone_get(n->mob.x, n->mob.y);
    if (from == to) {
        return;
    }
    if (from != nullptr) {
        zone_remove_npc(from, n->mob.id);
    }
    if (to != nullptr) {
        zone_add_npc(to, n->mob.id);
    }
}

// A new wander target within wander_range of the spawn point, on a floor the
// NPC may use; after 11 refusals the last candidate is taken anyway (and the
// floor test of the walk drops it).
void choose_wander_target(npc* n)
{
    server* s = n->mob.server;
    n->wander_delay = static_cast<int16_t>(server_random_index(s, WANDER_DELAY_ROLL));
    int range = n->config->wander_range;
    if (range == 0) {
        return;
    }
    int base_x = at_least_zero(n->spawn_x - range);
    int base_y = at_least_zero(n->spawn_y - range);
    int x = 0;
    int y = 0;
    for (int i = 0; i < NPC_WANDER_TRIES; i++) {
        x = base_x + server_random_index(s, 2 * range);
        y = base_y + server_random_index(s, 2 * range);
        if (floor_allows(s, n->config, x, y)) {
            break;
        }
    }
    set_path(&n->mob, x, y);
    n->mob.to_entity = 0;
}

} // namespace

int server_add_npc(int type, int x, int y)
{
    server* s = &g_server;
    int slot = -1;
    for (int i = 0; i < MAX_NPC_SLOTS; i++) {
        if (s->npcs[i] == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot == -1) {
        std::printf("WARNING: failed to add NPC, too many\n");
        return -1;
    }
    const npc_config* config = server_npc_config(s, type);
    if (config == nullptr) {
        std::printf("warning: unknown NPC type %d\n", type);
        return -1;
    }
    auto* n = new (std::nothrow) npc();
    if (n == nullptr) {
        return -1;
    }
    mob& m = n->mob;
    n->config = config;
    n->spawn_x = static_cast<uint16_t>(x);
    n->spawn_y = static_cast<uint16_t>(y);
    m.x = n->spawn_x;
    m.y = n->spawn_y;
    m.id = static_cast<uint16_t>(slot);
    m.server = s;
    m.is_npc = 1;
    m.damage = MOB_DAMAGE_NONE;
    m.combat_player = -1;
    m.combat_npc = -1;
    m.follow_player = -1;
    m.approach_npc = -1;
    const uint8_t levels[4] = {config->attack, config->defence, config->strength, config->hits};
    for (int i = 0; i < 4; i++) {
        m.stat_cur[i] = levels[i];
        m.stat_base[i] = levels[i];
    }
    s->npcs[slot] = n;
    if (zone* z = zone_get(x, y)) {
        zone_add_npc(z, m.id);
    }
    if (slot >= s->npc_high_water) {
        s->npc_high_water = static_cast<uint16_t>(slot + 1);
    }
    return slot;
}

void server_remove_npc(npc* n)
{
    server* s = n->mob.server;
    uint16_t id = n->mob.id;
    s->removed_npcs.push_back(n);
    if (zone* z = zone_get(n->mob.x, n->mob.y)) {
        zone_remove_npc(z, id);
    }
    for (int i = 0; i < s->player_high_water && i < MAX_PLAYERS; i++) {
        player* p = s->players[i];
        if (p == nullptr) {
            continue;
        }
        mob& m = p->mob;
        if (m.combat_npc == static_cast<int16_t>(id)) {
            if (m.in_combat) {
                mob_combat_reset(&m);
            } else {
                m.combat_npc = -1;
            }
        }
        if (m.approach_npc == static_cast<int16_t>(id)) {
            m.approach_npc = -1;
        }
        if (p->hunted_by == static_cast<int16_t>(id)) {
            p->hunted_by = -1;
        }
        bool on_npc = p->action == ACTION_NPC_ATTACK || p->action == ACTION_NPC_USEWITH ||
                      p->action == ACTION_NPC_TALK || p->action == ACTION_NPC_CAST;
        if (on_npc && p->action_npc == id) {
            p->action = ACTION_NONE;
        }
    }
    if (id < MAX_NPC_SLOTS && s->npcs[id] == n) {
        s->npcs[id] = nullptr;
    }
}

void server_free_removed_npcs(server* s)
{
    for (npc* n : s->removed_npcs) {
        delete n;
    }
    s->removed_npcs.clear();
}

void server_spawn_map_npcs(server* s)
{
    for (const npc_spawn& spawn : s->npc_spawns) {
        server_add_npc(spawn.type, spawn.x, spawn.y);
    }
}

void npc_set_config(npc* n, const npc_config* config)
{
    DHC_ASSERT(n != nullptr);
    DHC_ASSERT(config != nullptr);
    n->config = config;
    n->changed = 1;
    for (int i = 0; i < MAX_SKILL_ID; i++) {
        n->mob.stat_cur[i] = n->mob.stat_base[i];
    }
}

void npc_process_movement(npc* n)
{
    if (n->busy) {
        return;
    }
    server* s = n->mob.server;
    mob& m = n->mob;
    if (m.in_combat) {
        player* p = player_at(s, m.combat_player);
        if (p != nullptr && (m.x != p->mob.x || m.y != p->mob.y)) {
            set_path(&m, p->mob.x, p->mob.y);
            m.to_entity = 1;
            npc_step(n);
        }
        return;
    }
    if (m.follow_player != -1) {
        player* p = player_at(s, m.follow_player);
        if (p == nullptr) {
            m.follow_player = -1;
            return;
        }
        if (p->retreated) {
            return;
        }
        if (mob_distance(&p->mob, n->spawn_x, n->spawn_y) > NPC_CHASE_RANGE) {
            p->hunted_by = -1; // too far from home: the NPC gives up
            m.follow_player = -1;
            m.combat_player = -1;
            return;
        }
        m.to_entity = 1;
        npc_step(n);
        return;
    }
    bool hunting = n->config->aggression == NPC_HUNTS && npc_hunt(n);
    if (n->wander_delay != 0) {
        n->wander_delay--;
    } else if (!hunting) {
        choose_wander_target(n);
    }
    if (!m.to_entity) {
        if (m.path_pos >= m.path_len || m.path_pos >= MOB_PATH_MAX) {
            return;
        }
        if (!floor_allows(s, n->config, m.path_x[m.path_pos], m.path_y[m.path_pos])) {
            m.path_pos = 0;
            m.path_len = 0;
        }
    }
    npc_step(n);
}

namespace {

// Whether the hunt takes the player; on true the NPC is after it, and a
// hunter that was after it lets go.
bool hunt_takes(npc* n, player* p, bool restricted)
{
    server* s = n->mob.server;
    mob& m = n->mob;
    const npc_config* config = n->config;
    mob& pm = p->mob;
    if (!mob_within_range(&m, pm.x, pm.y, config->hunt_range + HUNT_RANGE_EXTRA)) {
        return false;
    }
    if (pm.in_combat || p->retreated) {
        return false;
    }
    if (restricted && config->level * 2 < p->combat_level) {
        return false;
    }
    npc* hunter = npc_at(s, p->hunted_by);
    if (hunter != nullptr && hunter->mob.combat_player != static_cast<int16_t>(pm.id)) {
        hunter->mob.follow_player = -1;
    } else if (hunter != nullptr) {
        // Another NPC is after the player: the nearer one takes over.
        if (hunter == n || mob_distance(&m, pm.x, pm.y) >= mob_distance(&hunter->mob, pm.x, pm.y)) {
            return false;
        }
        hunter->mob.follow_player = -1;
        hunter->mob.combat_player = -1;
    }
    p->hunted_by = static_cast<int16_t>(m.id);
    m.combat_player = static_cast<int16_t>(pm.id);
    m.follow_player = static_cast<int16_t>(pm.id);
    return true;
}

// Whether the player counts among those mob_nearby_players gathers.
bool gathered(const mob& m, const player* p, bool own)
{
    return p->username != USERNAME_NONE &&
           (own || (std::abs(p->mob.x - m.x) < VIEW_SIGHT_RANGE && std::abs(p->mob.y - m.y) < VIEW_SIGHT_RANGE));
}

// The hunt over the first HUNT_PLAYERS_MAX players that mob_nearby_players
// gathers, in its order, read straight from the zone lists.
bool hunt_in_order(npc* n, bool restricted)
{
    server* s = n->mob.server;
    const mob& m = n->mob;
    int looked = 0;
    bool found = false;
    for_zones_around(m.x, m.y, [&](int zx, int zy, int plane, bool own) {
        zone* z = zone_may_list_players(zx, zy, plane) ? zone_peek_at(zx, zy, plane) : nullptr;
        if (z == nullptr) {
            return true; // it lists no one
        }
        for (uint16_t& e : z->players) {
            int slot = zone_player_slot(s, &e);
            if (slot < 0 || !gathered(m, s->players[slot], own)) {
                continue;
            }
            if (hunt_takes(n, s->players[slot], restricted)) {
                found = true;
                return false;
            }
            if (++looked >= HUNT_PLAYERS_MAX) {
                return false;
            }
        }
        return true;
    });
    return found;
}

} // namespace

// The hunt looks at the first HUNT_PLAYERS_MAX players mob_nearby_players
// would gather, in its order, and takes the first it may. Most of them lie
// beyond the hunt's reach, so a first walk reads only the tiles of the
// players of zones within reach, and counts toward the limit those in sight
// and every listed player of the other zones: a player is listed in the
// zone of its tile, so none of theirs can be taken. That count is never
// below the full walk's; while it stays below the limit, the first player
// taken is the one the full walk takes, and when it reaches the limit, the
// full walk decides.
bool npc_hunt(npc* n)
{
    server* s = n->mob.server;
    mob& m = n->mob;
    if (m.stat_cur[SKILL_HITS] <= n->config->retreat_hits) {
        return false;
    }
    bool restricted = s->restrict_npc_aggression && mob_wilderness_level(&m) <= 0;
    int reach = n->config->hunt_range + HUNT_RANGE_EXTRA; // mob_within_range: |d| < reach
    int counted = 0;                     // at least the players the full walk would have looked at so far
    bool found = false;
    bool undecided = false;
    for_zones_around(m.x, m.y, [&](int zx, int zy, int plane, bool own) {
        int x0 = zx * ZONE_SIZE;
        int y0 = plane * PLANE_HEIGHT + zy * ZONE_SIZE;
        bool in_reach = x0 + ZONE_SIZE - 1 > m.x - reach && x0 < m.x + reach && y0 + ZONE_SIZE - 1 > m.y - reach &&
                        y0 < m.y + reach;
        int room = zone_player_room(zx, zy, plane);
        if (!in_reach && counted + room < HUNT_PLAYERS_MAX) {
            counted += room; // the list's length, read without the zone
            return true;
        }
        zone* z = zone_may_list_players(zx, zy, plane) ? zone_peek_at(zx, zy, plane) : nullptr;
        if (z == nullptr) {
            return true;
        }
        for (uint16_t& e : z->players) {
            if (counted >= HUNT_PLAYERS_MAX) {
                undecided = true;
                return false;
            }
            int slot = zone_player_slot(s, &e);
            if (slot < 0) {
                continue;
            }
            if (!in_reach) {
                counted++;
                continue;
            }
            // counted when in sight, whatever its name: the tile shares its
            // cache line with the record's head, the name lies far off
            player* p = s->players[slot];
            if (!own && (std::abs(p->mob.x - m.x) >= VIEW_SIGHT_RANGE || std::abs(p->mob.y - m.y) >= VIEW_SIGHT_RANGE)) {
                continue;
            }
            counted++;
            if (!mob_within_range(&m, p->mob.x, p->mob.y, reach) || p->username == USERNAME_NONE) {
                continue;
            }
            if (hunt_takes(n, p, restricted)) {
                found = true;
                return false;
            }
        }
        return true;
    });
    return undecided ? hunt_in_order(n, restricted) : found;
}

void npc_retreat(npc* n)
{
    server* s = n->mob.server;
    mob& m = n->mob;
    if (player* p = player_at(s, m.combat_player)) {
        player_send_message(p, "Your opponent is retreating");
        player_send_sound(p, "retreat");
        mob_combat_reset(&p->mob);
        mob_combat_reset(&m);
    }
    int base_x = at_least_zero(m.x - NPC_RETREAT_RANGE);
    int base_y = at_least_zero(m.y - NPC_RETREAT_RANGE);
    int tx = m.x;
    int ty = m.y;
    for (int i = 0; i < NPC_WANDER_TRIES; i++) {
        int x = base_x + server_random_index(s, 2 * NPC_RETREAT_RANGE);
        int y = base_y + server_random_index(s, 2 * NPC_RETREAT_RANGE);
        if (mob_path_clear(&m, x, y, false)) {
            tx = x;
            ty = y;
            break;
        }
    }
    m.to_entity = 1;
    set_path(&m, tx, ty);
}

void npc_die(npc* n, player* killer)
{
    server* s = n->mob.server;
    mob& m = n->mob;
    if (killer != nullptr) {
        if (killer->hunted_by == static_cast<int16_t>(m.id)) {
            killer->hunted_by = -1;
        }
        if (killer->script_busy || killer->multi_open) {
            return; // a script holds the killer: the NPC waits at 0 hitpoints
        }
        if (s->lua != nullptr) {
            uint16_t id = m.id;
            bool spared = script_engine_killnpc(s->lua, killer, n);
            if (s->npcs[id] != n) {
                return; // the script took the NPC away
            }
            if (spared && m.stat_cur[SKILL_HITS] != 0) {
                return; // healed by the script: the death is called off
            }
        }
        for (const npc_drop& drop : n->config->drops) {
            const item_config* item = server_item_config(s, drop.item);
            DHC_ASSERT(item != nullptr);
            int amount = item->not_stackable ? 1 : drop.amount;
            server_add_ground_item(s, killer, m.x, m.y, drop.item, amount, NPC_DROP_LIFETIME);
        }
        // A killer the event now holds in a conversation still sees the
        // death through: left at 0 hitpoints, the NPC would drop again on
        // the next hit.
        if (!killer->script_busy && !killer->multi_open) {
            player_send_sound(killer, "victory");
        }
        n->respawn_timer = static_cast<int16_t>(n->config->respawn / NPC_RESPAWN_DIVISOR);
        if (killer->mob.in_combat && killer->mob.combat_npc == static_cast<int16_t>(m.id)) {
            player_give_kill_xp(killer, &m);
        }
        mob_restore(&m);
        if (killer->mob.combat_npc == static_cast<int16_t>(m.id)) {
            mob_combat_reset(&killer->mob);
        }
    } else {
        n->respawn_timer = static_cast<int16_t>(n->config->respawn / NPC_RESPAWN_DIVISOR);
        mob_restore(&m);
    }
    npc_move_to(n, n->spawn_x, n->spawn_y);
}
