#include "mob.h"

#include <cstdlib>

#include "npc.h"
#include "player.h"
#include "server.h"
#include "view.h"
#include "zone.h"

namespace {

constexpr int HUNT_RANGE = 16;               // tiles before a hunting NPC lets go

// Step of each direction 0 to 7.
constexpr int DIR_DX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int DIR_DY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// The direction whose step is (dx, dy), each -1, 0 or 1 and not both 0:
// DIR_OF_STEP[dy + 1][dx + 1], the inverse of DIR_DX and DIR_DY.
constexpr uint8_t DIR_OF_STEP[3][3] = {{7, 0, 1}, {6, 0, 2}, {5, 4, 3}};

constexpr bool dir_table_inverts()
{
    for (uint8_t d = 0; d < 8; d++) {
        if (DIR_OF_STEP[DIR_DY[d] + 1][DIR_DX[d] + 1] != d) {
            return false;
        }
    }
    return true;
}
static_assert(dir_table_inverts());

uint8_t dir_of_step(int dx, int dy)
{
    return DIR_OF_STEP[dy + 1][dx + 1];
}

// The bits one mode reads.
struct step_bits {
    uint8_t wall_y;
    uint8_t wall_x;
    uint8_t block;
};

constexpr step_bits WALK_BITS = {COLL_WALL_Y, COLL_WALL_X, COLL_BLOCK};
constexpr step_bits MISSILE_BITS = {COLL_SHOT_WALL_Y, COLL_SHOT_WALL_X, COLL_SHOT_BLOCK};

// Every read is bounds-checked as zone_collision_get's: a tile outside the
// world reads as walls and blocks on every side.
bool has(const server* s, int x, int y, uint8_t bit)
{
    int plane;
    int row;
    if (!zone_split_tile(x, y, &plane, &row)) {
        return (COLL_OUTSIDE & bit) != 0;
    }
    return (s->collision[plane][x][row] & bit) != 0;
}

// The wall between two tiles of one row, held by the one with the smaller x.
bool wall_between_x(const server* s, int x1, int x2, int y, const step_bits& b)
{
    return has(s, x1 < x2 ? x1 : x2, y, b.wall_x);
}

// The wall between two tiles of one column, held by the one with the smaller y.
bool wall_between_y(const server* s, int x, int y1, int y2, const step_bits& b)
{
    return has(s, x, y1 < y2 ? y1 : y2, b.wall_y);
}

mob* player_mob(server* s, int id)
{
    if (id < 0 || id >= MAX_PLAYERS || s->players[id] == nullptr) {
        return nullptr;
    }
    return &s->players[id]->mob;
}

mob* npc_mob(server* s, int id)
{
    if (id < 0 || id >= MAX_NPC_SLOTS || s->npcs[id] == nullptr) {
        return nullptr;
    }
    return &s->npcs[id]->mob;
}

void clear_path(mob* m)
{
    m->path_pos = 0;
    m->path_len = 0;
}

// The mob's walk target, or none; ids of empty slots are reset on the way.
mob* walk_target(mob* m)
{
    server* s = m->server;
    if (m->follow_player != -1) {
        if (mob* t = player_mob(s, m->follow_player)) {
            return t;
        }
        m->follow_player = -1;
    }
    if (m->approach_npc != -1) {
        if (mob* t = npc_mob(s, m->approach_npc)) {
            return t;
        }
        m->approach_npc = -1;
    }
    return nullptr;
}

// Moves a slot between the zones of two tiles; nothing when they share one.
// A zone list that cannot grow leaves the slot outside any zone.
template <typename Remove, typename Add>
void move_between_zones(int old_x, int old_y, int x, int y, bool entering, Remove remove, Add add)
{
    zone* from = entering ? nullptr : zone_get(old_x, old_y);
    zone* to = zone_get(x, y);
    if (from == to && !entering) {
        return;
    }
    if (from != nullptr) {
        remove(from);
    }
    if (to != nullptr) {
        add(to);
    }
}

} // namespace

mob_step mob_step_toward(int x, int y, uint8_t dir, int tx, int ty)
{
    int dx = sign(tx - x);
    int dy = sign(ty - y);
    if (dx == 0 && dy == 0) {
        return {x, y, dir};
    }
    return {x + dx, y + dy, dir_of_step(dx, dy)};
}

void mob_face(mob* m, int x, int y)
{
    if (m->moved) {
        return;
    }
    m->dir = mob_step_toward(m->x, m->y, m->dir, x, y).dir;
}

bool mob_step_blocked(const mob* m, int fx, int fy, int tx, int ty, uint8_t dir, bool missile)
{
    if (m->noclip) {
        return false;
    }
    server* s = m->server;
    // A step never leaves the world nor changes plane: plane = y / 944 and
    // row = y mod 944 on both tiles.
    if (!zone_tile_inside(tx, ty) || fy < 0 || ty / PLANE_HEIGHT != fy / PLANE_HEIGHT) {
        return true;
    }
    const step_bits& b = missile ? MISSILE_BITS : WALK_BITS;
    if (has(s, tx, ty, b.block)) {
        return true;
    }
    if (!missile && !m->to_entity) {
        // an NPC is stopped by any NPC or player, a player by NPCs that block
        if (m->is_npc ? zone_occupied(s, tx, ty) : zone_npc_at(s, tx, ty, true)) {
            return true;
        }
    }
    switch (dir) {
    case 0: return has(s, tx, ty, b.wall_y);
    case 4: return has(s, fx, fy, b.wall_y);
    case 2: return has(s, fx, fy, b.wall_x);
    case 6: return has(s, tx, ty, b.wall_x);
    case 1:
    case 3:
    case 5:
    case 7: {
        // The corner tiles: H beside the start along x, V beside it along y.
        int hx = tx;
        int hy = fy;
        int vx = fx;
        int vy = ty;
        if (has(s, hx, hy, b.block) || has(s, vx, vy, b.block)) {
            return true;
        }
        bool via_h_cut = wall_between_x(s, fx, hx, fy, b) || wall_between_y(s, hx, hy, ty, b);
        bool via_v_cut = wall_between_y(s, fx, fy, vy, b) || wall_between_x(s, vx, tx, vy, b);
        return via_h_cut && via_v_cut;
    }
    default: return false;
    }
}

bool mob_path_clear(const mob* m, int tx, int ty, bool missile)
{
    int x = m->x;
    int y = m->y;
    uint8_t dir = m->dir;
    while (x != tx || y != ty) {
        mob_step next = mob_step_toward(x, y, dir, tx, ty);
        if (mob_step_blocked(m, x, y, next.x, next.y, next.dir, missile)) {
            return false;
        }
        x = next.x;
        y = next.y;
        dir = next.dir;
    }
    return true;
}

void mob_combat_reset(mob* m)
{
    if (m->dir == MOB_DIR_COMBAT_LEFT || m->dir == MOB_DIR_COMBAT_RIGHT) {
        m->dir = 0;
    }
    m->in_combat = 0;
    m->combat_rounds = 0;
    m->combat_player = -1;
    m->combat_npc = -1;
    m->follow_player = -1;
    m->approach_npc = -1;
}

void mob_restore(mob* m)
{
    server* s = m->server;
    for (int i = 0; i < MAX_SKILL_ID; i++) {
        m->stat_cur[i] = m->stat_base[i];
    }
    // Only an opponent that fights this mob is let go: a player the mob was
    // still walking to may be in another fight.
    if (mob* o = player_mob(s, m->combat_player)) {
        int16_t back = m->is_npc ? o->combat_npc : o->combat_player;
        if (back == static_cast<int16_t>(m->id)) {
            mob_combat_reset(o);
        }
    }
    mob* o = npc_mob(s, m->combat_npc);
    if (o != nullptr && !m->is_npc && o->combat_player == static_cast<int16_t>(m->id)) {
        mob_combat_reset(o);
    }
    m->last_hit_tick = 0;
    mob_combat_reset(m);
}

void mob_walk_step(mob* m)
{
    server* s = m->server;
    if (m->in_combat && (m->dir == MOB_DIR_COMBAT_LEFT || m->dir == MOB_DIR_COMBAT_RIGHT)) {
        clear_path(m); // a fighting mob holds its ground
        return;
    }
    if (mob* t = walk_target(m)) {
        if (std::abs(t->x - m->x) <= 1 && std::abs(t->y - m->y) <= 1) {
            return; // beside the target: wait there, path and target kept
        }
        m->path_x[0] = t->x;
        m->path_y[0] = t->y;
        m->path_pos = 0;
        m->path_len = 1;
    } else if (m->path_pos >= m->path_len || m->path_pos >= MOB_PATH_MAX) {
        clear_path(m);
        return;
    }
    int wx = m->path_x[m->path_pos];
    int wy = m->path_y[m->path_pos];
    mob_step next = mob_step_toward(m->x, m->y, m->dir, wx, wy);
    if (mob_step_blocked(m, m->x, m->y, next.x, next.y, next.dir, false)) {
        clear_path(m);
        if (m->in_combat) {
            // The fight cannot go on across what blocks the way.
            mob* other = player_mob(s, m->combat_player);
            if (other == nullptr) {
                other = npc_mob(s, m->combat_npc);
            }
            if (other != nullptr) {
                mob_combat_reset(other);
            }
            mob_combat_reset(m);
        }
        return;
    }
    if (next.x == wx && next.y == wy) {
        bool last = m->path_pos + 1 == m->path_len;
        if (last && !m->is_npc && !m->to_entity &&
            (zone_npc_at(s, wx, wy, false) || zone_player_at(s, wx, wy))) {
            // Someone stands on the end of the path: stop beside them.
            clear_path(m);
            mob_face(m, wx, wy);
            return;
        }
        m->path_pos++;
    }
    if (next.x != m->x || next.y != m->y) {
        m->x = static_cast<uint16_t>(next.x);
        m->y = static_cast<uint16_t>(next.y);
        m->dir = next.dir;
        m->moved = 1;
        m->still_ticks = 0;
    }
}

void npc_move_to(npc* n, int x, int y)
{
    int old_x = n->mob.x;
    int old_y = n->mob.y;
    n->mob.x = static_cast<uint16_t>(x);
    n->mob.y = static_cast<uint16_t>(y);
    n->changed = 1;
    n->mob.moved = 0;
    uint16_t id = n->mob.id;
    move_between_zones(
        old_x, old_y, x, y, false, [id](zone* z) { zone_remove_npc(z, id); },
        [id](zone* z) { zone_add_npc(z, id); });
}

void player_change_zone(player* p, uint16_t old_x, uint16_t old_y)
{
    bool entering = old_x == 0xFFFF && old_y == 0xFFFF;
    uint16_t id = p->mob.id;
    move_between_zones(
        old_x, old_y, p->mob.x, p->mob.y, entering, [id](zone* z) { zone_remove_player(z, id); },
        [id](zone* z) { zone_add_player(z, id); });
    if (p->hunted_by != -1) {
        mob* hunter = npc_mob(p->mob.server, p->hunted_by);
        if (hunter == nullptr || !mob_within_range(&p->mob, hunter->x, hunter->y, HUNT_RANGE)) {
            p->hunted_by = -1;
        }
    }
}

void player_process_movement(player* p)
{
    uint16_t old_x = p->mob.x;
    uint16_t old_y = p->mob.y;
    mob_walk_step(&p->mob);
    player_change_zone(p, old_x, old_y);
}
