// Natives of the world: random numbers, locs and bounds, NPCs (spawning,
// moving, changing, removing, their levels), the pairing of an NPC with the
// player it talks to, and NPC speech.
//
// Every native reads its arguments through the script_arg_* readers and
// looks its players and NPCs up by slot on every call, so a number kept by
// the script from an earlier tick can never reach a freed record. The
// natives of locs, bounds, the world and NPC levels only print on a failed
// check; the conversation natives also cancel the script.
#include "script_natives.h"

#include <climits>
#include <cstdio>

#include "codec.h"
#include "combat.h"
#include "mob.h"
#include "npc.h"
#include "player.h"
#include "protocol/outgoing.h"
#include "script.h"
#include "server.h"
#include "server_world.h"
#include "stat.h"
#include "view.h"
#include "zone.h"

int native_tile(int64_t v)
{
    return v < INT_MIN || v > INT_MAX ? -1 : static_cast<int>(v);
}

int32_t native_clamp32(int64_t v)
{
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(v);
}

void native_set_chat(mob* m, const char* text)
{
    char line[MAX_CHAT_LENGTH + 1];
    std::snprintf(line, sizeof(line), "%s", text);
    int packed = chat_message_encode(line, m->chat + MOB_CHAT_PACKED, MOB_CHAT_PART);
    int coded = chat_alphabet_encode(line, m->chat + MOB_CHAT_WORDS, MOB_CHAT_PART);
    m->chat[MOB_CHAT_PACKED_LEN] = static_cast<uint8_t>(packed > 0 ? packed : 0);
    m->chat[MOB_CHAT_WORDS_LEN] = static_cast<uint8_t>(coded > 0 ? coded : 0);
}

bool native_tile_in_world(int64_t x, int64_t y)
{
    if (zone_tile_inside(native_tile(x), native_tile(y))) {
        return true;
    }
    std::printf("script warning: tile %lld %lld is outside the world\n", static_cast<long long>(x),
                static_cast<long long>(y));
    return false;
}

bool native_level_change_ok(const char* native, int64_t amount, int64_t percent)
{
    if (amount < 0) {
        std::printf("script warning: %s amount %lld is below 0\n", native, static_cast<long long>(amount));
        return false;
    }
    if (percent < 0) {
        std::printf("script warning: %s percent %lld is below 0\n", native, static_cast<long long>(percent));
        return false;
    }
    return true;
}

namespace {

constexpr int EFFECT_ZONES = 2;          // zones on each side of the tile's zone that see an effect

// The truncated product of n and a draw in [0, 1], held inside int64.
int64_t scaled_draw(int64_t n, double r)
{
    double v = static_cast<double>(n) * r;
    if (v >= 9223372036854775807.0) {
        return INT64_MAX;
    }
    if (v <= -9223372036854775808.0) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(v);
}

// --- random numbers ---

// random(n): true when the truncated 255 x draw is below n.
int native_random(lua_State* L)
{
    int64_t n = script_arg_int(L, 1);
    int64_t roll = static_cast<int64_t>(255.0 * server_random(script_server()));
    return script_push_bool(L, roll < n);
}

// randomvar(n): the truncated n x draw, 0 to n.
int native_randomvar(lua_State* L)
{
    int64_t n = script_arg_int(L, 1);
    return script_push_int(L, scaled_draw(n, server_random(script_server())));
}

// --- locs and bounds ---

// blocked(x, y): a loc stands there, or the tile is outside the grid or has
// any collision bit. The plane is found by taking 944 off while the row is
// above 944, so a y that is a whole multiple of 944 stays on the lower plane
// as row 944, outside the used rows.
int native_blocked(lua_State* L)
{
    int64_t x = script_arg_int(L, 1);
    int64_t y = script_arg_int(L, 2);
    if (zone_find_loc(native_tile(x), native_tile(y)) != nullptr) {
        return script_push_bool(L, true);
    }
    // y = 944 k is row 0 of plane k, as for every other tile
    if (x < 0 || x >= WORLD_WIDTH || y < 0) {
        return script_push_bool(L, true);
    }
    int64_t plane = y / PLANE_HEIGHT;
    int64_t row = y % PLANE_HEIGHT;
    if (row >= PLANE_ROWS || plane >= PLANE_COUNT) {
        return script_push_bool(L, true);
    }
    uint8_t bits = script_server()->collision[plane][x][row];
    return script_push_bool(L, bits != 0);
}

// delloc(x, y): removes every loc entry of the tile; their collision stays.
int native_delloc(lua_State* L)
{
    int x = native_tile(script_arg_int(L, 1));
    int y = native_tile(script_arg_int(L, 2));
    while (zone_find_loc(x, y) != nullptr) {
        zone_del_loc(x, y);
    }
    return 0;
}

// _addloc(name, x, y): a new loc of the definition, direction 0, on a tile
// that holds none yet.
int native_addloc(lua_State* L)
{
    const char* name = script_arg_string(L, 1);
    int64_t x = script_arg_int(L, 2);
    int64_t y = script_arg_int(L, 3);
    const loc_config* c = server_find_loc_config(script_server(), name);
    if (c == nullptr) {
        std::printf("script warning: loc %s is undefined\n", name);
        return 0;
    }
    if (zone_find_loc(native_tile(x), native_tile(y)) != nullptr) {
        std::printf("script warning: tried to spawn loc at %d %d but it's blocked\n",
                    static_cast<uint16_t>(x), static_cast<uint16_t>(y));
        return 0;
    }
    if (!native_tile_in_world(x, y)) {
        return 0;
    }
    zone_loc entry;
    entry.id = c->id;
    entry.map_id = c->id;
    entry.x = static_cast<uint16_t>(x);
    entry.y = static_cast<uint16_t>(y);
    entry.dir = 0;
    zone_set_loc(script_server(), entry);
    return 0;
}

// changeloc(x, y, name): the tile's loc becomes one of the named definition,
// keeping its place, direction and map loc.
int native_changeloc(lua_State* L)
{
    int64_t x = script_arg_int(L, 1);
    int64_t y = script_arg_int(L, 2);
    const char* name = script_arg_string(L, 3);
    zone_loc* loc = zone_find_loc(native_tile(x), native_tile(y));
    if (loc == nullptr) {
        std::printf("script warning: couldn't find loc at %lld %lld\n", static_cast<long long>(x),
                    static_cast<long long>(y));
        return 0;
    }
    const loc_config* c = server_find_loc_config(script_server(), name);
    if (c == nullptr) {
        std::printf("script warning: loc %s is undefined\n", name);
        return 0;
    }
    zone_loc entry = *loc;
    entry.id = c->id;
    zone_set_loc(script_server(), entry);
    return 0;
}

// _restoreloc(x, y): the tile's loc goes back to what the map placed.
int native_restoreloc(lua_State* L)
{
    int64_t x = script_arg_int(L, 1);
    int64_t y = script_arg_int(L, 2);
    zone_loc* loc = zone_find_loc(native_tile(x), native_tile(y));
    if (loc == nullptr) {
        std::printf("script warning: couldn't find loc at %lld %lld\n", static_cast<long long>(x),
                    static_cast<long long>(y));
        return 0;
    }
    zone_loc entry = *loc;
    entry.id = entry.map_id;
    zone_set_loc(script_server(), entry);
    return 0;
}

// changebound(x, y, dir, name): the bound of that tile and direction becomes
// one of the named definition, with its wall bits rewritten.
int native_changebound(lua_State* L)
{
    int64_t x = script_arg_int(L, 1);
    int64_t y = script_arg_int(L, 2);
    int64_t dir = script_arg_int(L, 3);
    const char* name = script_arg_string(L, 4);
    const bound_config* c = server_find_bound_config(script_server(), name);
    if (c == nullptr) {
        std::printf("script warning: bound %s is undefined\n", name);
        return 0;
    }
    int d = dir < 0 || dir > UINT8_MAX ? -1 : static_cast<int>(dir);
    zone_bound* bound = zone_find_bound(native_tile(x), native_tile(y), d);
    if (bound == nullptr) {
        std::printf("script warning: couldn't find bound at %lld %lld\n", static_cast<long long>(x),
                    static_cast<long long>(y));
        return 0;
    }
    zone_bound entry = *bound;
    entry.id = c->id;
    zone_set_bound(script_server(), entry);
    return 0;
}

// showeffect(type, x, y): the effect goes to every logged-in player of the
// 5 x 5 zones around the tile's zone (the zone lists hold only slot numbers
// below 1000; stale entries are dropped on the way).
int native_showeffect(lua_State* L)
{
    int64_t type = script_arg_int(L, 1);
    int64_t x = script_arg_int(L, 2);
    int64_t y = script_arg_int(L, 3);
    zone* centre = zone_get(native_tile(x), native_tile(y));
    if (centre == nullptr) {
        std::printf("script warning: zone at %d %d is undefined\n", static_cast<uint16_t>(x),
                    static_cast<uint16_t>(y));
        return 0;
    }
    server* s = script_server();
    tile_effect effect;
    effect.type = static_cast<uint8_t>(type);
    effect.x = static_cast<uint16_t>(x);
    effect.y = static_cast<uint16_t>(y);
    player* found[MAX_PLAYERS];
    for (int zx = centre->x - EFFECT_ZONES; zx <= centre->x + EFFECT_ZONES; zx++) {
        for (int zy = centre->y - EFFECT_ZONES; zy <= centre->y + EFFECT_ZONES; zy++) {
            zone* z = zone_get_at(zx, zy, centre->plane);
            if (z == nullptr) {
                continue;
            }
            int n = zone_get_players(z, s, found, MAX_PLAYERS);
            for (int i = 0; i < n; i++) {
                player_send_effect(found[i], &effect);
            }
        }
    }
    return 0;
}

// --- NPCs ---

// addnpc(name, x, y): the new NPC's slot.
int native_addnpc(lua_State* L)
{
    const char* name = script_arg_string(L, 1);
    int64_t x = script_arg_int(L, 2);
    int64_t y = script_arg_int(L, 3);
    const npc_config* c = server_find_npc_config(script_server(), name);
    if (c == nullptr) {
        std::printf("script warning: npc config \"%s\" not found\n", name);
        return 0;
    }
    if (!native_tile_in_world(x, y)) {
        return 0;
    }
    int slot = server_add_npc(c->id, static_cast<int>(x), static_cast<int>(y));
    if (slot < 0) {
        std::printf("script warning: unable to add npc, server_add_npc failed\n");
        return 0;
    }
    return script_push_int(L, slot);
}

// delnpc(npc): the NPC leaves its zone and its slot, and its record is freed.
// Players fighting it, walking to it or hunted by it let go at once, so an
// NPC added in the same slot later is not fought in its place.
int native_delnpc(lua_State* L)
{
    npc* n = script_npc(script_arg_int(L, 1));
    if (n == nullptr) {
        return script_push_nil(L);
    }
    server_remove_npc(n);
    return 0;
}

// changenpc(npc, name): the NPC takes the named definition; its slot.
int native_changenpc(lua_State* L)
{
    npc* n = script_npc(script_arg_int(L, 1));
    const char* name = script_arg_string(L, 2);
    if (n == nullptr) {
        return script_push_nil(L);
    }
    const npc_config* c = server_find_npc_config(script_server(), name);
    if (c == nullptr) {
        std::printf("script warning: npc config \"%s\" not found\n", name);
        return script_push_nil(L);
    }
    npc_set_config(n, c);
    return script_push_int(L, n->mob.id);
}

// teleportnpc(npc, x, y): the NPC is put on the tile.
int native_teleportnpc(lua_State* L)
{
    npc* n = script_npc(script_arg_int(L, 1));
    int64_t x = script_arg_int(L, 2);
    int64_t y = script_arg_int(L, 3);
    if (n == nullptr) {
        return script_push_nil(L);
    }
    if (!native_tile_in_world(x, y)) {
        return 0;
    }
    npc_move_to(n, static_cast<int>(x), static_cast<int>(y));
    return 0;
}

// npcretreat(npc): the NPC breaks off its fight and runs.
int native_npcretreat(lua_State* L)
{
    npc* n = script_npc(script_arg_int(L, 1));
    if (n == nullptr) {
        return script_push_nil(L);
    }
    npc_retreat(n);
    return 0;
}

// _face(player, npc): the NPC turns toward the player.
int native_face(lua_State* L)
{
    player* p = script_player(script_arg_int(L, 1));
    npc* n = script_npc(script_arg_int(L, 2));
    if (p != nullptr && n != nullptr) {
        mob_face(&n->mob, p->mob.x, p->mob.y);
    }
    return 0;
}

// --- NPC levels: a bad NPC or stat does nothing, or reads as false ---

// The NPC and stat of the first two arguments, or none after the warnings.
npc* npc_and_stat(lua_State* L, int* stat)
{
    npc* n = script_npc(script_arg_int(L, 1));
    int64_t st = script_arg_int(L, 2);
    if (n == nullptr || !script_stat_valid(st)) {
        return nullptr;
    }
    *stat = static_cast<int>(st);
    return n;
}

int native_npcstatup(lua_State* L)
{
    int stat = 0;
    npc* n = npc_and_stat(L, &stat);
    return script_push_bool(L, n != nullptr && stat_is_up(&n->mob, stat));
}

int native_npcstatdown(lua_State* L)
{
    int stat = 0;
    npc* n = npc_and_stat(L, &stat);
    return script_push_bool(L, n != nullptr && stat_is_down(&n->mob, stat));
}

int native_npcaddstat(lua_State* L)
{
    int stat = 0;
    npc* n = npc_and_stat(L, &stat);
    int64_t amount64 = script_arg_int(L, 3);
    int64_t percent64 = script_arg_int(L, 4);
    int32_t amount = native_clamp32(amount64);
    int32_t percent = native_clamp32(percent64);
    if (n != nullptr && native_level_change_ok("npcaddstat", amount64, percent64)) {
        stat_add(&n->mob, stat, amount, percent);
    }
    return 0;
}

int native_npchealstat(lua_State* L)
{
    int stat = 0;
    npc* n = npc_and_stat(L, &stat);
    int64_t amount64 = script_arg_int(L, 3);
    int64_t percent64 = script_arg_int(L, 4);
    int32_t amount = native_clamp32(amount64);
    int32_t percent = native_clamp32(percent64);
    if (n != nullptr && native_level_change_ok("npchealstat", amount64, percent64)) {
        stat_heal(&n->mob, stat, amount, percent);
    }
    return 0;
}

// npcsubstat: hitpoints take damage of amount + percent of the base
// hitpoints, which may kill; any other stat is lowered, not below 0.
int native_npcsubstat(lua_State* L)
{
    int stat = 0;
    npc* n = npc_and_stat(L, &stat);
    int64_t amount = script_arg_int(L, 3);
    int64_t percent = script_arg_int(L, 4);
    if (n == nullptr || !native_level_change_ok("npcsubstat", amount, percent)) {
        return 0;
    }
    if (stat == SKILL_HITS) {
        int64_t share = static_cast<int64_t>(n->mob.stat_base[SKILL_HITS]) * native_clamp32(percent) / 100;
        npc_damage(n, nullptr, native_clamp32(static_cast<int64_t>(native_clamp32(amount)) + share));
    } else {
        stat_sub(&n->mob, stat, native_clamp32(amount), native_clamp32(percent));
    }
    return 0;
}

// --- conversations: these cancel the script after a failed check ---

// nearnpc / nearvisnpc: the first NPC of the name near the player (with a
// clear shot for the second); the two turn to each other and the NPC talks
// to the player from now on.
int find_near_npc(lua_State* L, bool need_clear)
{
    int64_t id = script_arg_int(L, 1);
    const char* name = script_arg_string(L, 2);
    player* p = native_checked_player(L, id);
    if (p == nullptr) {
        return script_push_nil(L);
    }
    npc* n = mob_find_npc_by_name(&p->mob, name, need_clear);
    if (n == nullptr) {
        return script_push_nil(L);
    }
    n->talk_player = static_cast<int16_t>(p->mob.id);
    mob_face(&n->mob, p->mob.x, p->mob.y);
    mob_face(&p->mob, n->mob.x, n->mob.y);
    return script_push_int(L, n->mob.id);
}

int native_nearnpc(lua_State* L)
{
    return find_near_npc(L, false);
}

int native_nearvisnpc(lua_State* L)
{
    return find_near_npc(L, true);
}

// npcvisible(player, npc): a projectile's line from the player reaches the NPC.
int native_npcvisible(lua_State* L)
{
    int64_t id = script_arg_int(L, 1);
    int64_t nid = script_arg_int(L, 2);
    player* p = native_checked_player(L, id);
    if (p == nullptr) {
        return 0;
    }
    npc* n = script_npc(nid);
    return script_push_bool(L, n != nullptr && mob_path_clear(&p->mob, n->mob.x, n->mob.y, true));
}

// nodefault(player): stops the server's own fight with an NPC, for both.
int native_nodefault(lua_State* L)
{
    int64_t id = script_arg_int(L, 1);
    player* p = native_checked_player(L, id);
    if (p == nullptr) {
        return 0;
    }
    int16_t target = p->mob.combat_npc;
    if (target == -1) {
        return 0;
    }
    if (target < 0 || target >= MAX_NPC_SLOTS) {
        std::printf("script warning: npc id %lld out of range\n", static_cast<long long>(target));
    } else if (npc* n = script_server()->npcs[target];
               n != nullptr && n->mob.combat_player == static_cast<int16_t>(p->mob.id)) {
        mob_combat_reset(&n->mob);
    }
    mob_combat_reset(&p->mob);
    return 0;
}

// npcattack(npc, player): an NPC that is not fighting goes after the player.
int native_npcattack(lua_State* L)
{
    int64_t nid = script_arg_int(L, 1);
    int64_t id = script_arg_int(L, 2);
    npc* n = script_npc(nid);
    if (n == nullptr) {
        script_engine_cancel(L, id);
        return 0;
    }
    if (!n->mob.in_combat && id >= 0 && id < MAX_PLAYERS) {
        n->mob.combat_player = static_cast<int16_t>(id);
    }
    return 0;
}

int native_npcbusy(lua_State* L)
{
    int64_t nid = script_arg_int(L, 1);
    npc* n = script_npc(nid);
    if (n == nullptr) {
        script_engine_cancel(L, nid);
        return 0;
    }
    n->busy = 1;
    return 0;
}

int native_npcunbusy(lua_State* L)
{
    int64_t nid = script_arg_int(L, 1);
    npc* n = script_npc(nid);
    if (n == nullptr) {
        script_engine_cancel(L, nid);
        return 0;
    }
    n->busy = 0;
    return 0;
}

// _npcsay(npc, text): the NPC says the line to its talk player. The player
// first turns to the NPC and the script's face-player function runs; that
// call may free the NPC, so its slot is looked up again afterwards.
int native_npcsay(lua_State* L)
{
    int64_t nid = script_arg_int(L, 1);
    const char* text = script_arg_string(L, 2);
    npc* n = script_npc(nid);
    if (n == nullptr) {
        script_engine_cancel(L, nid);
        return 0;
    }
    if (text == nullptr) {
        std::printf("script warning: no string specified for npcsay\n");
        script_engine_cancel(L, nid);
        return 0;
    }
    server* s = script_server();
    int16_t listener = n->talk_player;
    if (listener >= MAX_PLAYERS) {
        std::printf("script warning: player id %lld out of range\n", static_cast<long long>(listener));
    } else if (listener >= 0 && s->players[listener] != nullptr) {
        player* p = s->players[listener];
        mob_face(&p->mob, n->mob.x, n->mob.y);
        if (script_engine_npc_face_player(L, p, n) < 0) {
            return 0;
        }
        if (s->npcs[nid] != n) {
            return 0;
        }
    }
    native_set_chat(&n->mob, text);
    return 0;
}

constexpr script_reg WORLD_NATIVES[] = {
    {"_face", native_face},
    {"_addloc", native_addloc},
    {"delloc", native_delloc},
    {"_npcsay", native_npcsay},
    {"blocked", native_blocked},
    {"npcattack", native_npcattack},
    {"npcbusy", native_npcbusy},
    {"npcunbusy", native_npcunbusy},
    {"random", native_random},
    {"randomvar", native_randomvar},
    {"npcstatup", native_npcstatup},
    {"npcstatdown", native_npcstatdown},
    {"npcvisible", native_npcvisible},
    {"npcretreat", native_npcretreat},
    {"npcaddstat", native_npcaddstat},
    {"npcsubstat", native_npcsubstat},
    {"npchealstat", native_npchealstat},
    {"changebound", native_changebound},
    {"changeloc", native_changeloc},
    {"_restoreloc", native_restoreloc},
    {"changenpc", native_changenpc},
    {"delnpc", native_delnpc},
    {"teleportnpc", native_teleportnpc},
    {"showeffect", native_showeffect},
    {"addnpc", native_addnpc},
    {"nearnpc", native_nearnpc},
    {"nearvisnpc", native_nearvisnpc},
    {"nodefault", native_nodefault},
};

} // namespace

const script_native_table NATIVE_WORLD_TABLE = WORLD_NATIVES;
