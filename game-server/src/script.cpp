// The script engine: the interpreter's life, the one protected call, the
// events the rules raise and the argument readers of the natives.
#include "script.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <type_traits>

#include <lua.hpp>

#include "config/text.h"
#include "npc.h"
#include "player.h"
#include "protocol/cursor.h"
#include "protocol/frame.h"
#include "protocol/opcodes.h"
#include "protocol/outgoing.h"
#include "server.h"
#include "util.h"
#include "zone.h"

namespace {

constexpr int CALL_STACK_ROOM = 8;          // slots an event needs: handler, function, arguments
constexpr const char* NOTHING_HAPPENS = "Nothing interesting happens";
constexpr const char* NO_NAME = "_";        // spell events: any NPC, any spell

// The server record the natives work on, written by script_init.
server* g_script_server = nullptr;

using state_ptr = script_state_ptr;

// --- calling the script ---

// One argument of an event: a number (pushed as a float, as the script
// expects) or a text.
struct value {
    const char* text = nullptr;          // none: a number
    double number = 0;

    value(const char* s) : text(s != nullptr ? s : "") {}
    template <typename T>
        requires std::is_arithmetic_v<T>
    value(T v) : number(static_cast<double>(v)) {}
};

enum class call_result {
    missing,                             // the global is not a function
    no,                                  // false, nil or a failed call
    yes,
};

void print_missing(const char* name)
{
    std::printf("script error: can't find essential function %s\n", name);
}

// Pushes the global function of that name, or reports it missing and leaves
// the stack as it was.
bool push_function(lua_State* L, const char* name)
{
    if (L == nullptr) {
        print_missing(name);
        return false;
    }
    if (!lua_checkstack(L, CALL_STACK_ROOM)) {
        std::printf("Error in Lua script: no stack room to call %s\n", name);
        return false;
    }
    // A raw read: a script that guards its globals with a metatable (a
    // strict _G raising on unknown names) must not run outside the
    // protected call, where its error would end the server.
    lua_pushglobaltable(L);
    lua_pushstring(L, name);
    int type = lua_rawget(L, -2);
    lua_remove(L, -2);
    if (type != LUA_TFUNCTION) {
        print_missing(name);
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// One call of a script function: look up, push, protected call, read the
// truth of the one result when `read`, and put the stack back.
call_result call(lua_State* L, const char* name, std::initializer_list<value> args, bool read,
                 int64_t player_id)
{
    if (!push_function(L, name)) {
        return call_result::missing;
    }
    int base = lua_gettop(L) - 1;
    for (const value& v : args) {
        if (v.text != nullptr) {
            lua_pushstring(L, v.text);
        } else {
            lua_pushnumber(L, v.number);
        }
    }
    int nargs = static_cast<int>(args.size());
    if (script_engine_pcall(L, nargs, read ? 1 : 0, player_id) != 0) {
        return call_result::no;          // the stack is back at base
    }
    bool answer = read && lua_toboolean(L, -1);
    lua_settop(L, base);
    return answer ? call_result::yes : call_result::no;
}

// The plain protected call of the two cancel functions: errors are dropped.
void call_quiet(lua_State* L, const char* name, int64_t player_id)
{
    if (!push_function(L, name)) {
        return;
    }
    int base = lua_gettop(L) - 1;
    lua_pushnumber(L, static_cast<double>(static_cast<uint16_t>(player_id)));
    lua_pcall(L, 1, 0, 0);
    lua_settop(L, base);
}

// Message handler of the protected call: the error with a traceback.
int traceback(lua_State* L)
{
    const char* msg = lua_tostring(L, 1);
    if (msg == nullptr) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
            return 1;
        }
        msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, msg, 1);
    return 1;
}

// --- definition names ---

using names = std::span<const char* const>;

template <typename C>
names names_of(const C* config)
{
    return names(config->names, std::min<size_t>(config->name_count, MAX_CONFIG_NAMES));
}

const char* first_name(names n)
{
    return n.empty() ? "" : n[0];
}

// Offers the names one at a time, first to last (or last to first), until
// a pass answers true or finds the function missing.
template <typename F>
call_result each_name(names list, bool reverse, F&& pass)
{
    call_result r = call_result::no;
    for (size_t i = 0; i < list.size(); i++) {
        r = pass(list[reverse ? list.size() - 1 - i : i]);
        if (r != call_result::no) {
            break;
        }
    }
    return r;
}

void nothing_unless(player* p, call_result r)
{
    if (r == call_result::no) {
        player_send_message(p, NOTHING_HAPPENS);
    }
}

int64_t id_of(const player* p)
{
    return p->mob.id;
}

// Whether the NPC still holds its slot: a native may have freed it.
bool npc_alive(const server* s, uint16_t slot, const npc* n)
{
    return s == nullptr || (slot < MAX_NPC_SLOTS && s->npcs[slot] == n);
}

// The name loop of an NPC event; a pass stops the loop once the script
// freed the NPC (and counts as handled).
template <typename F>
call_result each_npc_name(npc* n, bool reverse, F&& pass)
{
    server* s = g_script_server;
    uint16_t slot = n->mob.id;
    DHC_ASSERT(n->config != NULL);
    return each_name(names_of(n->config), reverse, [&](const char* name) {
        if (!npc_alive(s, slot, n)) {
            return call_result::yes;
        }
        return pass(name);
    });
}

const item_config* item_of(const ground_item* item)
{
    const item_config* config = server_item_config(g_script_server, item->item);
    DHC_ASSERT(config != NULL);
    return config;
}

const loc_config* loc_of(const zone_loc* loc)
{
    const loc_config* config = server_loc_config(g_script_server, loc->id);
    DHC_ASSERT(config != NULL);
    return config;
}

const bound_config* bound_of(const zone_bound* bound)
{
    const bound_config* config = server_bound_config(g_script_server, bound->id);
    DHC_ASSERT(config != NULL);
    return config;
}

// --- natives ---

// Every native runs through here: the native's own function is the closure's
// upvalue. An exception of ours ends the native, never the interpreter; the
// interpreter's own errors pass through untouched.
int native_trampoline(lua_State* L)
{
    script_native_fn fn = nullptr;
    std::memcpy(&fn, lua_touserdata(L, lua_upvalueindex(1)), sizeof fn);
    try {
        return fn(L);
    } catch (const std::exception& e) {
        std::printf("script warning: %s\n", e.what());
    }
    return 0;
}

// Fills a fresh state: libraries, panic handler, natives, then the script.
// -1 when the script did not load or its chunk failed (reported).
int fill_state(lua_State* L, std::span<const script_native_table> natives)
{
    luaL_openlibs(L);
    lua_atpanic(L, script_panic);
    for (script_native_table table : natives) {
        script_register(L, table);
    }
    int status = 0;
    if (luaL_loadfilex(L, SCRIPT_PATH, nullptr) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
        const char* msg = lua_tostring(L, -1);
        std::printf("script error %s:\n", msg != nullptr ? msg : "(error object is not a string)");
        status = -1;
    }
    lua_settop(L, 0);
    return status;
}

// Whether a cancel call is running: the script's cancel function may call a
// native whose failed check asks for a cancel again, which must not recurse.
bool g_cancelling = false;

} // namespace

// --- the engine ---

lua_State* script_init(server* s, std::span<const script_native_table> natives)
{
    g_script_server = s;
    state_ptr L(luaL_newstate());
    if (L == nullptr) {
        return nullptr;
    }
    fill_state(L.get(), natives);
    return L.release();
}

void script_state_closer::operator()(lua_State* L) const
{
    lua_close(L);
}

int script_panic(lua_State* L)
{
    const char* msg = lua_tostring(L, -1);
    std::printf("Error in Lua script: %s\n", msg != nullptr ? msg : "(error object is not a string)");
    std::fflush(stdout);
    return 0;
}

int script_reload(server* s, std::span<const script_native_table> natives)
{
    state_ptr fresh(luaL_newstate());
    if (fresh == nullptr) {
        std::printf("script error: no memory for a new script engine, the old one goes on\n");
        return -1;
    }
    // The new script must load and run before the old one goes: a broken
    // file leaves the world on the script it had.
    g_script_server = s;
    if (fill_state(fresh.get(), natives) != 0) {
        std::printf("script error: the new script failed, the old one goes on\n");
        return -1;
    }
    if (s->lua != nullptr) {
        script_engine_shutdown(s->lua);
        s->lua = nullptr;
    }
    s->lua = fresh.release();

    for (int i = 0; i < s->player_high_water; i++) {
        if (s->players[i] != nullptr) {
            s->players[i]->script_busy = 0;
            player_send_message(s->players[i], "@red@Script engine reloaded");
        }
    }
    for (int i = 0; i < s->npc_high_water; i++) {
        if (s->npcs[i] != nullptr) {
            s->npcs[i]->busy = 0;
        }
    }
    return 0;
}

int script_engine_pcall(lua_State* L, int nargs, int nresults, int64_t player_id)
{
    int base = lua_gettop(L) - nargs - 1;  // below the function
    lua_pushcfunction(L, traceback);
    lua_insert(L, base + 1);
    int status = lua_pcall(L, nargs, nresults, base + 1);
    if (status == LUA_OK) {
        lua_remove(L, base + 1);
        return 0;
    }
    const char* msg = lua_tostring(L, -1);
    std::printf("Error in Lua script: %s\n", msg != nullptr ? msg : "(error object is not a string)");
    lua_settop(L, base);
    script_engine_cancel(L, player_id);
    return -1;
}

void script_engine_cancel(lua_State* L, int64_t player_id)
{
    if (g_cancelling) {
        return; // asked again from inside the running cancel
    }
    g_cancelling = true;
    struct reset {
        ~reset() { g_cancelling = false; }
    } guard;
    call_quiet(L, "script_engine_cancel", player_id);
}

void script_engine_cancel_multi(lua_State* L, int64_t player_id)
{
    call_quiet(L, "script_engine_cancel_multi", player_id);
}

// --- events ---

void script_engine_tick(lua_State* L)
{
    DHC_ASSERT(L != NULL);
    call(L, "script_engine_tick", {}, false, SCRIPT_NO_PLAYER);
}

void script_engine_shutdown(lua_State* L)
{
    DHC_ASSERT(L != NULL);
    call(L, "script_engine_shutdown", {}, false, SCRIPT_NO_PLAYER);
    lua_close(L);
}

void script_engine_process(lua_State* L, player* p)
{
    DHC_ASSERT(L != NULL);
    DHC_ASSERT(p != NULL);
    call(L, "script_engine_process", {p->mob.id}, false, id_of(p));
}

void script_engine_answer(lua_State* L, player* p, int option)
{
    call(L, "script_engine_answer", {p->mob.id, option + 1}, false, id_of(p));
}

// --- the script's menu messages ---

// | 0 opcode | 1 count | per option: 1 length, text |
int player_send_multi(player* p, const char* const* options, int count)
{
    int n = count < 0 ? 0 : count < MAX_MULTI_SIZE ? count : MAX_MULTI_SIZE;
    writer w{p->scratch, PLAYER_BUFFER_SIZE};
    put8(&w, OP_SRV_MULTI_OPEN);
    put8(&w, static_cast<uint8_t>(n));
    for (int i = 0; i < n; i++) {
        const char* text = options[i] != nullptr ? options[i] : "";
        size_t len = std::strlen(text);
        if (len > MULTI_OPTION_MAX) {
            len = MULTI_OPTION_MAX;
        }
        put8(&w, static_cast<uint8_t>(len));
        put_data(&w, text, len);
    }
    int result = w.failed ? -1 : packet_queue(p, p->scratch, static_cast<size_t>(w.pos));
    if (result == 0) {
        p->multi_open = 1;
        p->multi_count = static_cast<uint8_t>(n);
    }
    return result;
}

// | 0 opcode |
int player_send_multi_close(player* p)
{
    script_engine_cancel_multi(p->mob.server->lua, p->mob.id);  // the script hears it first
    p->multi_open = 0;
    p->scratch[0] = OP_SRV_MULTI_CLOSE;
    return packet_queue(p, p->scratch, 1);
}

bool script_engine_talknpc(lua_State* L, player* p, npc* n)
{
    server* s = g_script_server;
    uint16_t slot = n->mob.id;
    names list = names_of(n->config);
    call_result r = each_npc_name(n, false, [&](const char* name) {
        return call(L, "script_engine_talknpc", {p->mob.id, name, slot}, true, id_of(p));
    });
    if (!npc_alive(s, slot, n)) {
        return false;
    }
    if (r == call_result::yes) {
        n->talk_player = static_cast<int16_t>(p->mob.id);
        return true;
    }
    if (r == call_result::no) {
        char text[SYSTEM_MESSAGE_SIZE];
        std::snprintf(text, sizeof text, "The %s does not appear interested in talking", first_name(list));
        player_send_message(p, text);
    }
    return false;
}

void script_engine_opinv(lua_State* L, player* p, const item_config* item)
{
    nothing_unless(p, each_name(names_of(item), false, [&](const char* name) {
        return call(L, "script_engine_opinv", {p->mob.id, name}, true, id_of(p));
    }));
}

void script_engine_useinv(lua_State* L, player* p, const item_config* item, const item_config* other)
{
    nothing_unless(p, each_name(names_of(item), false, [&](const char* used) {
        return each_name(names_of(other), false, [&](const char* name) {
            return call(L, "script_engine_useinv", {p->mob.id, used, name}, true, id_of(p));
        });
    }));
}

void script_engine_useobj(lua_State* L, player* p, const item_config* ground, int x, int y,
                          const item_config* item)
{
    nothing_unless(p, each_name(names_of(item), false, [&](const char* used) {
        return each_name(names_of(ground), false, [&](const char* name) {
            return call(L, "script_engine_useobj", {p->mob.id, name, x, y, used}, true, id_of(p));
        });
    }));
}

void script_engine_usenpc(lua_State* L, player* p, npc* n, const item_config* item)
{
    uint16_t slot = n->mob.id;
    nothing_unless(p, each_npc_name(n, false, [&](const char* npc_name) {
        return each_name(names_of(item), false, [&](const char* name) {
            if (!npc_alive(g_script_server, slot, n)) {
                return call_result::yes;
            }
            return call(L, "script_engine_usenpc", {p->mob.id, slot, npc_name, name}, true, id_of(p));
        });
    }));
}

void script_engine_useloc(lua_State* L, player* p, const zone_loc* loc, const item_config* item)
{
    int x = loc->x;
    int y = loc->y;
    nothing_unless(p, each_name(names_of(loc_of(loc)), false, [&](const char* loc_name) {
        return each_name(names_of(item), true, [&](const char* name) {
            return call(L, "script_engine_useloc", {p->mob.id, loc_name, x, y, name}, true, id_of(p));
        });
    }));
}

void script_engine_usebound(lua_State* L, player* p, const zone_bound* bound, const item_config* item)
{
    int x = bound->x;
    int y = bound->y;
    int dir = bound->dir;
    nothing_unless(p, each_name(names_of(bound_of(bound)), false, [&](const char* bound_name) {
        return each_name(names_of(item), true, [&](const char* name) {
            return call(L, "script_engine_usebound", {p->mob.id, bound_name, x, y, dir, name}, true,
                        id_of(p));
        });
    }));
}

namespace {

void oploc(lua_State* L, const char* fn, player* p, const zone_loc* loc)
{
    int x = loc->x;
    int y = loc->y;
    nothing_unless(p, each_name(names_of(loc_of(loc)), false, [&](const char* name) {
        return call(L, fn, {p->mob.id, name, x, y}, true, id_of(p));
    }));
}

void opbound(lua_State* L, const char* fn, player* p, const zone_bound* bound)
{
    int x = bound->x;
    int y = bound->y;
    int dir = bound->dir;
    nothing_unless(p, each_name(names_of(bound_of(bound)), false, [&](const char* name) {
        return call(L, fn, {p->mob.id, name, x, y, dir}, true, id_of(p));
    }));
}

// The name loop of an inventory item event whose true answer stops the
// server's own handling.
call_result item_claimed(lua_State* L, const char* fn, player* p, const item_config* item)
{
    return each_name(names_of(item), false, [&](const char* name) {
        return call(L, fn, {p->mob.id, name}, true, id_of(p));
    });
}

// The NPC combat hooks: player, NPC, NPC name; the result only ends the loop.
void npc_hook(lua_State* L, const char* fn, player* p, npc* n)
{
    uint16_t slot = n->mob.id;
    each_npc_name(n, false, [&](const char* name) {
        return call(L, fn, {p->mob.id, slot, name}, true, id_of(p));
    });
}

} // namespace

void script_engine_oploc1(lua_State* L, player* p, const zone_loc* loc)
{
    oploc(L, "script_engine_oploc1", p, loc);
}

void script_engine_oploc2(lua_State* L, player* p, const zone_loc* loc)
{
    oploc(L, "script_engine_oploc2", p, loc);
}

void script_engine_opbound1(lua_State* L, player* p, const zone_bound* bound)
{
    opbound(L, "script_engine_opbound1", p, bound);
}

void script_engine_opbound2(lua_State* L, player* p, const zone_bound* bound)
{
    opbound(L, "script_engine_opbound2", p, bound);
}

bool script_engine_takeobj(lua_State* L, player* p, const ground_item* item)
{
    int x = item->x;
    int y = item->y;
    call_result r = each_name(names_of(item_of(item)), false, [&](const char* name) {
        return call(L, "script_engine_takeobj", {p->mob.id, name, x, y}, true, id_of(p));
    });
    return r == call_result::yes;
}

bool script_engine_dropobj(lua_State* L, player* p, const item_config* item)
{
    DHC_ASSERT(p != NULL);
    DHC_ASSERT(item != NULL);
    return item_claimed(L, "script_engine_dropobj", p, item) != call_result::yes;
}

bool script_engine_wearobj(lua_State* L, player* p, const item_config* item)
{
    DHC_ASSERT(p != NULL);
    DHC_ASSERT(item != NULL);
    return item_claimed(L, "script_engine_wearobj", p, item) != call_result::yes;
}

void script_engine_spellself(lua_State* L, player* p, const spell_config* spell)
{
    call(L, "script_engine_spellself", {p->mob.id, spell->name}, false, id_of(p));
}

void script_engine_spellplayer(lua_State* L, player* p, player* target, const spell_config* spell)
{
    call(L, "script_engine_spellplayer", {p->mob.id, target->mob.id, spell->name}, false, id_of(p));
}

// Three passes, each stopping at the first true: every NPC name with the
// spell, every NPC name with any spell, then any NPC with the spell.
void script_engine_spellnpc(lua_State* L, player* p, npc* n, const spell_config* spell)
{
    constexpr const char* FN = "script_engine_spellnpc";
    uint16_t slot = n->mob.id;
    for (const char* spell_name : {spell->name, NO_NAME}) {
        call_result r = each_npc_name(n, false, [&](const char* name) {
            return call(L, FN, {p->mob.id, name, slot, spell_name}, true, id_of(p));
        });
        if (r != call_result::no) {
            return;
        }
    }
    call(L, FN, {p->mob.id, NO_NAME, slot, spell->name}, false, id_of(p));
}

void script_engine_spellinv(lua_State* L, player* p, const item_config* item)
{
    DHC_ASSERT(item != NULL);
    DHC_ASSERT(p->action_spell != NULL);
    names list = names_of(item);
    const char* spell = p->action_spell->name;
    nothing_unless(p, each_name(list, true, [&](const char* name) {
        return call(L, "script_engine_spellinv", {p->mob.id, name, first_name(list), spell}, true, id_of(p));
    }));
}

void script_engine_spellobj(lua_State* L, player* p, const spell_config* spell, const ground_item* item)
{
    int x = item->x;
    int y = item->y;
    each_name(names_of(item_of(item)), false, [&](const char* name) {
        return call(L, "script_engine_spellobj", {p->mob.id, spell->name, name, x, y}, true, id_of(p));
    });
}

void script_engine_spellloc(lua_State* L, player* p, const spell_config* spell, const zone_loc* loc)
{
    int x = loc->x;
    int y = loc->y;
    each_name(names_of(loc_of(loc)), false, [&](const char* name) {
        return call(L, "script_engine_spellloc", {p->mob.id, spell->name, name, x, y}, true, id_of(p));
    });
}

bool script_engine_attackplayer(lua_State* L, player* attacker, player* target)
{
    call_result r = call(L, "script_engine_attackplayer", {attacker->mob.id, target->mob.id}, true,
                         id_of(attacker));
    return r != call_result::no;
}

void script_engine_attacknpc(lua_State* L, player* p, npc* n)
{
    npc_hook(L, "script_engine_attacknpc", p, n);
}

void script_engine_rangenpc(lua_State* L, player* p, npc* n)
{
    npc_hook(L, "script_engine_rangenpc", p, n);
}

void script_engine_attackbynpc(lua_State* L, player* p, npc* n)
{
    npc_hook(L, "script_engine_attackbynpc", p, n);
}

bool script_engine_killnpc(lua_State* L, player* p, npc* n)
{
    server* s = g_script_server;
    uint16_t slot = n->mob.id;
    call_result r = each_npc_name(n, true, [&](const char* name) {
        return call(L, "script_engine_killnpc", {p->mob.id, slot, name, n->mob.x, n->mob.y}, true, id_of(p));
    });
    if (!npc_alive(s, slot, n)) {
        return true;                     // the script removed it: no death to follow
    }
    return r == call_result::yes;
}

int script_engine_npc_face_player(lua_State* L, player* p, npc* n)
{
    call_result r = call(L, "script_engine_npc_face_player", {p->mob.id, n->mob.id}, false, SCRIPT_NO_PLAYER);
    return r == call_result::missing ? -1 : 0;
}

// --- for the natives ---

void script_register(lua_State* L, std::span<const script_reg> natives)
{
    for (const script_reg& reg : natives) {
        void* slot = lua_newuserdatauv(L, sizeof reg.func, 0);
        std::memcpy(slot, &reg.func, sizeof reg.func);
        lua_pushcclosure(L, native_trampoline, 1);
        lua_setglobal(L, reg.name);
    }
}

server* script_server()
{
    return g_script_server;
}

int64_t script_arg_int(lua_State* L, int n)
{
    int ok = 0;
    lua_Integer v = lua_tointegerx(L, n, &ok);
    if (!ok) {
        std::printf("Error in Lua script: argument %d is not an integer!\n", n);
        return 0;
    }
    return v;
}

const char* script_arg_string(lua_State* L, int n)
{
    if (!lua_isstring(L, n)) {
        std::printf("Error in Lua script: argument %d is not a string!\n", n);
        return "";
    }
    const char* s = lua_tolstring(L, n, nullptr);
    return s != nullptr ? s : "";
}

int script_arg_count(lua_State* L)
{
    return lua_gettop(L);
}

bool script_arg_nil(lua_State* L, int n)
{
    return lua_isnoneornil(L, n);
}

int script_arg_texts(lua_State* L, int n, std::string* out, int max)
{
    int count = 0;
    while (count < max && lua_checkstack(L, 1)) {
        lua_geti(L, n, count + 1);       // raises the interpreter's error for a value without index
        if (!lua_isstring(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        out[count++].assign(s, len);
        lua_pop(L, 1);
    }
    return count;
}

player* script_player(int64_t id)
{
    if (id < 0 || id >= MAX_PLAYERS) {
        std::printf("script warning: player id %" PRId64 " out of range\n", id);
        std::printf("script warning: player %" PRId64 " is undefined\n", id);
        return nullptr;
    }
    player* p = g_script_server != nullptr ? g_script_server->players[id] : nullptr;
    if (p == nullptr) {
        std::printf("script warning: player %" PRId64 " is undefined\n", id);
    }
    return p;
}

npc* script_npc(int64_t id)
{
    if (id < 0 || id >= MAX_NPC_SLOTS) {
        std::printf("script warning: npc id %" PRId64 " out of range\n", id);
        std::printf("script warning: npc %" PRId64 " is undefined\n", id);
        return nullptr;
    }
    npc* n = g_script_server != nullptr ? g_script_server->npcs[id] : nullptr;
    if (n == nullptr) {
        std::printf("script warning: npc %" PRId64 " is undefined\n", id);
    }
    return n;
}

bool script_stat_valid(int64_t stat)
{
    if (stat < 0 || stat >= MAX_SKILL_ID) {
        std::printf("script warning: invalid stat id %" PRId64 "\n", stat);
        return false;
    }
    return true;
}

int script_push_int(lua_State* L, int64_t value)
{
    lua_pushinteger(L, value);
    return 1;
}

int script_push_bool(lua_State* L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int script_push_nil(lua_State* L)
{
    lua_pushnil(L);
    return 1;
}

int script_stack_height(lua_State* L)
{
    return lua_gettop(L);
}
