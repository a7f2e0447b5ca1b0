// Natives of players: teleports, ladders, stairs and doors, skill levels and
// experience, skill rolls, quest points, poison, the script's hold on a
// player, and shots at NPCs and players.
//
// A bad player number is reported and cancels the script for that number; a
// bad stat number cancels it for the player. Every player is looked up by
// slot again on each call.
#include "script_natives.h"

#include <cstdint>
#include <cstdio>

#include "combat.h"
#include "mob.h"
#include "npc.h"
#include "player.h"
#include "protocol/outgoing.h"
#include "script.h"
#include "server.h"
#include "stat.h"
#include "zone.h"

player* native_checked_player(lua_State* L, int64_t id)
{
    player* p = script_player(id);
    if (p == nullptr) {
        script_engine_cancel(L, id);
    }
    return p;
}

namespace {

constexpr int TOP_PLANE_Y = 3 * PLANE_HEIGHT;  // first row of plane 3
constexpr uint8_t POISON_FIRST_DELAY = 4;      // ticks before the first poison round

// The player and stat of the first two arguments (both are read first), or
// none after the warnings and the cancel for the player's number.
player* player_and_stat(lua_State* L, int* stat)
{
    int64_t id = script_arg_int(L, 1);
    int64_t st = script_arg_int(L, 2);
    player* p = native_checked_player(L, id);
    if (p == nullptr) {
        return nullptr;
    }
    if (!script_stat_valid(st)) {
        script_engine_cancel(L, id);
        return nullptr;
    }
    *stat = static_cast<int>(st);
    return p;
}

// --- quest points and looks ---

int native_qp(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    if (p == nullptr) {
        return 0;
    }
    return script_push_int(L, p->quest_points);
}

// giveqp(player, n): the message, the quest list, then the points (a byte
// that wraps); the full stats with the new points go out this tick.
int native_giveqp(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    int64_t n = script_arg_int(L, 2);
    if (p == nullptr) {
        return 0;
    }
    char text[64];
    if (n == 1) {
        std::snprintf(text, sizeof(text), "@gre@You haved gained 1 quest point!");
    } else {
        std::snprintf(text, sizeof(text), "@gre@You haved gained %lld quest points!", static_cast<long long>(n));
    }
    player_send_message(p, text);
    player_send_quests(p);
    p->quest_points = static_cast<uint8_t>(p->quest_points + static_cast<uint64_t>(n));
    p->stats_changed = 1;
    return 0;
}

int native_male(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    return script_push_bool(L, p != nullptr && p->gender == 1);
}

int native_playercoord(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    if (p == nullptr) {
        return 0;
    }
    script_push_int(L, p->mob.x);
    script_push_int(L, p->mob.y);
    return 2;
}

// --- moves: a destination outside the world is refused ---

// Teleports the player when the tile lies in the world; else the warning
// and the cancel for the player's number.
void move_checked(lua_State* L, player* p, int64_t x, int64_t y)
{
    if (!native_tile_in_world(x, y)) {
        script_engine_cancel(L, p->mob.id);
        return;
    }
    player_teleport(p, static_cast<int>(x), static_cast<int>(y));
}

int native_teleport(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    int64_t x = script_arg_int(L, 2);
    int64_t y = script_arg_int(L, 3);
    if (p != nullptr) {
        move_checked(L, p, x, y);
    }
    return 0;
}

// One plane up; from plane 3 round to plane 0.
int native_changelevelup(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    if (p == nullptr) {
        return 0;
    }
    int y = p->mob.y < TOP_PLANE_Y ? p->mob.y + PLANE_HEIGHT : p->mob.y - TOP_PLANE_Y;
    move_checked(L, p, p->mob.x, y);
    return 0;
}

// One plane down; from plane 0 round to plane 3.
int native_changeleveldown(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    if (p == nullptr) {
        return 0;
    }
    int y = p->mob.y >= PLANE_HEIGHT ? p->mob.y - PLANE_HEIGHT : p->mob.y + TOP_PLANE_Y;
    move_checked(L, p, p->mob.x, y);
    return 0;
}

// Climbing the ladder or staircase loc at (x, y): the loc on the tile one
// plane up (or down) takes the player, who steps off it on the side its
// direction faces. No loc there: the player stays.
void climb(lua_State* L, bool up)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    int64_t x = script_arg_int(L, 2);
    int64_t y = script_arg_int(L, 3);
    if (p == nullptr || y < INT32_MIN || y > INT32_MAX) {
        return;
    }
    int64_t ty;
    if (up) {
        ty = p->mob.y < TOP_PLANE_Y ? y + PLANE_HEIGHT : y - TOP_PLANE_Y;
    } else {
        ty = p->mob.y >= PLANE_HEIGHT ? y - PLANE_HEIGHT : y + TOP_PLANE_Y;
    }
    int tx = native_tile(x);
    int tyi = native_tile(ty);
    const zone_loc* loc = zone_find_loc(tx, tyi);
    if (loc == nullptr) {
        return;
    }
    switch (loc->dir) {
    case 0:
        tyi += up ? 3 : -1;
        break;
    case 4:
        tyi += up ? -1 : 3;
        break;
    case 6:
        tx += up ? -1 : 3;
        break;
    default:
        break;
    }
    move_checked(L, p, tx, tyi);
}

int native_upstairs(lua_State* L)
{
    climb(L, true);
    return 0;
}

int native_downstairs(lua_State* L)
{
    climb(L, false);
    return 0;
}

// Passing the door at (x, y): from the door's own tile to the tile on its
// other side, or back onto the door's tile. Other directions teleport the
// player onto its own tile.
int native_boundaryteleport(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    int64_t x = script_arg_int(L, 2);
    int64_t y = script_arg_int(L, 3);
    int64_t dir = script_arg_int(L, 4);
    if (p == nullptr) {
        return 0;
    }
    bool on_door = p->mob.x == x && p->mob.y == y;
    int tx = p->mob.x;
    int ty = p->mob.y;
    if (dir == 0) {
        ty += on_door ? -1 : 1;
    } else if (dir == 1) {
        tx += on_door ? -1 : 1;
    }
    move_checked(L, p, tx, ty);
    return 0;
}

// --- stats ---

int native_statup(lua_State* L)
{
    int stat = 0;
    player* p = player_and_stat(L, &stat);
    return p == nullptr ? 0 : script_push_bool(L, stat_is_up(&p->mob, stat));
}

int native_statdown(lua_State* L)
{
    int stat = 0;
    player* p = player_and_stat(L, &stat);
    return p == nullptr ? 0 : script_push_bool(L, stat_is_down(&p->mob, stat));
}

int native_statatleast(lua_State* L)
{
    int stat = 0;
    player* p = player_and_stat(L, &stat);
    int64_t n = script_arg_int(L, 3);
    return p == nullptr ? 0 : script_push_bool(L, p->mob.stat_cur[stat] >= n);
}

int native_statbase(lua_State* L)
{
    int stat = 0;
    player* p = player_and_stat(L, &stat);
    int64_t n = script_arg_int(L, 3);
    return p == nullptr ? 0 : script_push_bool(L, p->mob.stat_base[stat] >= n);
}

int native_statrandom(lua_State* L)
{
    int stat = 0;
    player* p = player_and_stat(L, &stat);
    int32_t low = native_clamp32(script_arg_int(L, 3));
    int32_t high = native_clamp32(script_arg_int(L, 4));
    return p == nullptr ? 0 : script_push_bool(L, stat_random(&p->mob, stat, low, high));
}

int native_addstat(lua_State* L)
{
    int stat = 0;
    player* p = player_and_stat(L, &stat);
    int64_t amount64 = script_arg_int(L, 3);
    int64_t percent64 = script_arg_int(L, 4);
    int32_t amount = native_clamp32(amount64);
    int32_t percent = native_clamp32(percent64);
    if (p != nullptr && !native_level_change_ok("addstat", amount64, percent64)) {
        script_engine_cancel(L, p->mob.id);
        return 0;
    }
    if (p != nullptr) {
        stat_add(&p->mob, stat, amount, percent);
        player_send_stat(p, stat);
    }
    return 0;
}

int native_healstat(lua_State* L)
{
    int stat = 0;
    player* p = player_and_stat(L, &stat);
    int64_t amount64 = script_arg_int(L, 3);
    int64_t percent64 = script_arg_int(L, 4);
    int32_t amount = native_clamp32(amount64);
    int32_t percent = native_clamp32(percent64);
    if (p != nullptr && !native_level_change_ok("healstat", amount64, percent64)) {
        script_engine_cancel(L, p->mob.id);
        return 0;
    }
    if (p != nullptr) {
        stat_heal(&p->mob, stat, amount, percent);
        player_send_stat(p, stat);
    }
    return 0;
}

// substat: hitpoints take damage of amount + percent of the current
// hitpoints, which may kill; any other stat is lowered, not below 0.
int native_substat(lua_State* L)
{
    int stat = 0;
    player* p = player_and_stat(L, &stat);
    int64_t amount64 = script_arg_int(L, 3);
    int64_t percent64 = script_arg_int(L, 4);
    int32_t amount = native_clamp32(amount64);
    int32_t percent = native_clamp32(percent64);
    if (p == nullptr) {
        return 0;
    }
    if (!native_level_change_ok("substat", amount64, percent64)) {
        script_engine_cancel(L, p->mob.id);
        return 0;
    }
    if (stat == SKILL_HITS) {
        int64_t share = static_cast<int64_t>(p->mob.stat_cur[SKILL_HITS]) * percent / 100;
        player_damage(p, nullptr, native_clamp32(amount + share));
    } else {
        stat_sub(&p->mob, stat, amount, percent);
        player_send_stat(p, stat);
    }
    return 0;
}

// advancestat(player, stat, xp, xp per level): experience in quarter points.
int native_advancestat(lua_State* L)
{
    int stat = 0;
    player* p = player_and_stat(L, &stat);
    int32_t xp = native_clamp32(script_arg_int(L, 3));
    int32_t per_level = native_clamp32(script_arg_int(L, 4));
    if (p != nullptr) {
        stat_advance(p, stat, xp, per_level);
    }
    return 0;
}

// --- poison and the script's hold ---

// applypoison(player, strength): the rounds of poison start in 4 ticks. The
// strength is read only once the player is known.
int native_applypoison(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    if (p == nullptr) {
        return 0;
    }
    p->poison = static_cast<uint8_t>(script_arg_int(L, 2));
    p->poison_delay = POISON_FIRST_DELAY;
    return 0;
}

// curepoison(player, rounds): the next poison round clears the poison and
// the immunity counts down from here.
int native_curepoison(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    if (p == nullptr) {
        return 0;
    }
    p->poison_immunity = static_cast<uint8_t>(script_arg_int(L, 2));
    return 0;
}

int native_playerbusy(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    if (p != nullptr) {
        p->script_busy = 1;
    }
    return 0;
}

int native_playerunbusy(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    if (p != nullptr) {
        p->script_busy = 0;
    }
    return 0;
}

// --- shots ---

// Whether the shooter wields a ranged weapon; a shot from empty hands would
// cost no ammunition: "script warning: player wields no ranged weapon" and
// the cancel for the shooter.
bool wields_ranged_weapon(lua_State* L, const player* p, int64_t id)
{
    if (p->projectile != nullptr) {
        return true;
    }
    std::printf("script warning: player wields no ranged weapon\n");
    script_engine_cancel(L, id);
    return false;
}

// shootnpc(player, npc, projectile): one ranged shot. A bad NPC cancels for
// the NPC's number, an unknown projectile for the shooter.
int native_shootnpc(lua_State* L)
{
    int64_t id = script_arg_int(L, 1);
    int64_t nid = script_arg_int(L, 2);
    const char* name = script_arg_string(L, 3);
    player* p = native_checked_player(L, id);
    if (p == nullptr) {
        return 0;
    }
    npc* n = script_npc(nid);
    if (n == nullptr) {
        script_engine_cancel(L, nid);
        return 0;
    }
    const projectile_config* projectile = server_find_projectile(script_server(), name);
    if (projectile == nullptr) {
        std::printf("script warning: projectile %s is undefined\n", name);
        script_engine_cancel(L, id);
        return 0;
    }
    if (!wields_ranged_weapon(L, p, id)) {
        return 0;
    }
    player_shoot_npc(p, projectile, n);
    return 0;
}

// shootplayer(player, target, projectile): as shootnpc at a player; a bad
// target cancels for the target's number.
int native_shootplayer(lua_State* L)
{
    int64_t id = script_arg_int(L, 1);
    int64_t tid = script_arg_int(L, 2);
    const char* name = script_arg_string(L, 3);
    player* p = native_checked_player(L, id);
    if (p == nullptr) {
        return 0;
    }
    player* target = native_checked_player(L, tid);
    if (target == nullptr) {
        return 0;
    }
    const projectile_config* projectile = server_find_projectile(script_server(), name);
    if (projectile == nullptr) {
        std::printf("script warning: projectile %s is undefined\n", name);
        script_engine_cancel(L, id);
        return 0;
    }
    if (!wields_ranged_weapon(L, p, id)) {
        return 0;
    }
    player_shoot_player(p, projectile, target);
    return 0;
}

constexpr script_reg PLAYER_NATIVES[] = {
    {"playerbusy", native_playerbusy},
    {"playerunbusy", native_playerunbusy},
    {"applypoison", native_applypoison},
    {"curepoison", native_curepoison},
    {"advancestat", native_advancestat},
    {"healstat", native_healstat},
    {"statatleast", native_statatleast},
    {"statbase", native_statbase},
    {"statup", native_statup},
    {"statdown", native_statdown},
    {"statrandom", native_statrandom},
    {"addstat", native_addstat},
    {"substat", native_substat},
    {"boundaryteleport", native_boundaryteleport},
    {"upstairs", native_upstairs},
    {"downstairs", native_downstairs},
    {"changelevelup", native_changelevelup},
    {"changeleveldown", native_changeleveldown},
    {"giveqp", native_giveqp},
    {"shootplayer", native_shootplayer},
    {"shootnpc", native_shootnpc},
    {"male", native_male},
    {"playercoord", native_playercoord},
    {"teleport", native_teleport},
    {"qp", native_qp},
};

} // namespace

const script_native_table NATIVE_PLAYER_TABLE = PLAYER_NATIVES;
