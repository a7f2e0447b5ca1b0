// The bridge to the world's script: one Lua interpreter for the process that
// runs "./lua/script.lua", the events the game rules raise in it (each a
// global function of the script named "script_engine_..."), and what the
// native functions the script calls need to read their arguments.
//
// Only script.cpp sees the Lua headers. Every call into Lua goes through
// script_engine_pcall: a failing script prints "Error in Lua script: %s",
// cancels that player's script and the tick goes on. Between two calls made
// by the server the interpreter's stack is empty; a call made from inside a
// native leaves the native's part of the stack as it found it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct lua_State;
struct server;
struct player;
struct npc;
struct item_config;
struct spell_config;
struct zone_loc;
struct zone_bound;
struct ground_item;

constexpr const char* SCRIPT_PATH = "./lua/script.lua";
constexpr int64_t SCRIPT_NO_PLAYER = -1;    // events without a player; the cancel gets 65535

// --- the engine ---

// A native (see "for the natives" below) and its global's name. A group of
// natives is a table of these (script_natives.h holds the server's groups).
using script_native_fn = int (*)(lua_State* L);

struct script_reg {
    const char* name = nullptr;          // the global's name
    script_native_fn func = nullptr;
};
using script_native_table = std::span<const script_reg>;

// Creates a state, opens the standard libraries, installs the panic handler,
// registers the natives of every table and runs the script file. A missing or
// broken file prints "script error %s:" and the state is still returned; none
// only when no state could be made. Keeps `s` for the natives.
lua_State* script_init(server* s, std::span<const script_native_table> natives);

// Owner of a state that is not the server's (tests, tools): closes it.
struct script_state_closer {
    void operator()(lua_State* L) const;
};
using script_state_ptr = std::unique_ptr<lua_State, script_state_closer>;

// Panic handler of every state: prints the error; the interpreter then ends
// the process (an error outside any protected call).
int script_panic(lua_State* L);

// The staff command "reload": a new state, with the natives of every table,
// loads and runs the script; then the old script's shutdown function runs and
// its state is closed; every player's `script_busy` and every NPC's `busy` are
// cleared and players read "@red@Script engine reloaded". When no new state can be made, or the new
// script fails to load or run, the old one stays as it is. 0, or -1 when
// the old state was kept.
int script_reload(server* s, std::span<const script_native_table> natives);

// Protected call of the function and the nargs arguments the caller pushed.
// On success the nresults results are on the stack for the caller; on an
// error the error is printed, the stack goes back to its height before the
// function was pushed and the script's cancel function runs for the player
// (low 16 bits of player_id). 0, or -1 after an error.
int script_engine_pcall(lua_State* L, int nargs, int nresults, int64_t player_id);

// The script's own cancel and menu-cancel functions, for the player id's low
// 16 bits. Errors of these two are dropped without a word. A cancel asked
// for while a cancel runs (its function called a native that failed) is
// not made again.
void script_engine_cancel(lua_State* L, int64_t player_id);
void script_engine_cancel_multi(lua_State* L, int64_t player_id);

// --- events (the routines below may run natives that drop players or free
// NPCs: callers check their records again afterwards) ---

void script_engine_tick(lua_State* L);
void script_engine_shutdown(lua_State* L);
void script_engine_process(lua_State* L, player* p);

// The answer to the open menu; option is the client's byte, passed on + 1.
void script_engine_answer(lua_State* L, player* p, int option);

// --- the menu's messages (script.cpp, beside the menu they open and close;
// MAX_MULTI_SIZE and MULTI_OPTION_MAX are in protocol/outgoing.h) ---

// A choice of at most MAX_MULTI_SIZE options (more are left out); sets
// `multi_open`. 0, or -1 when nothing was queued.
int player_send_multi(player* p, const char* const* options, int count);
// The script hears the menu cancelled first (script_engine_cancel_multi),
// then `multi_open` is cleared and the close is sent.
int player_send_multi_close(player* p);

// Accepted talk: the NPC's `talk_player` = the player, true. Refused:
// "The %s does not appear interested in talking", false. With the function
// missing: false and no message.
bool script_engine_talknpc(lua_State* L, player* p, npc* n);

// Item, loc and bound actions; each sends "Nothing interesting happens"
// when the script was there and no call answered true.
void script_engine_opinv(lua_State* L, player* p, const item_config* item);
void script_engine_useinv(lua_State* L, player* p, const item_config* item, const item_config* other);
void script_engine_useobj(lua_State* L, player* p, const item_config* ground, int x, int y,
                          const item_config* item);
void script_engine_usenpc(lua_State* L, player* p, npc* n, const item_config* item);
void script_engine_useloc(lua_State* L, player* p, const zone_loc* loc, const item_config* item);
void script_engine_usebound(lua_State* L, player* p, const zone_bound* bound, const item_config* item);
void script_engine_oploc1(lua_State* L, player* p, const zone_loc* loc);
void script_engine_oploc2(lua_State* L, player* p, const zone_loc* loc);
void script_engine_opbound1(lua_State* L, player* p, const zone_bound* bound);
void script_engine_opbound2(lua_State* L, player* p, const zone_bound* bound);

// True when the script took care of the ground item (the server does not
// pick it up).
bool script_engine_takeobj(lua_State* L, player* p, const ground_item* item);
// True when the drop (the wearing) goes ahead: no call answered true.
bool script_engine_dropobj(lua_State* L, player* p, const item_config* item);
bool script_engine_wearobj(lua_State* L, player* p, const item_config* item);

// Spells, after the cast checks. spellinv casts the player's `action_spell`.
void script_engine_spellself(lua_State* L, player* p, const spell_config* spell);
void script_engine_spellplayer(lua_State* L, player* p, player* target, const spell_config* spell);
void script_engine_spellnpc(lua_State* L, player* p, npc* n, const spell_config* spell);
void script_engine_spellinv(lua_State* L, player* p, const item_config* item);
void script_engine_spellobj(lua_State* L, player* p, const spell_config* spell, const ground_item* item);
void script_engine_spellloc(lua_State* L, player* p, const spell_config* spell, const zone_loc* loc);

// True when the attack may go ahead (also when the function is missing).
bool script_engine_attackplayer(lua_State* L, player* attacker, player* target);
void script_engine_attacknpc(lua_State* L, player* p, npc* n);
void script_engine_rangenpc(lua_State* L, player* p, npc* n);
void script_engine_attackbynpc(lua_State* L, player* p, npc* n);
// True when a call answered true; the death is called off only while the
// NPC's current hitpoints are above 0, which the death rule checks.
bool script_engine_killnpc(lua_State* L, player* p, npc* n);

// Inside the native `_npcsay`: turns the script's attention to the player the
// NPC talks to. 0, or -1 when the function is missing (the NPC says nothing).
int script_engine_npc_face_player(lua_State* L, player* p, npc* n);

// --- for the natives (Lua sees them as globals) ---
//
// A native takes the state and returns its number of results. Natives read
// their arguments with the script_arg_* readers, which never raise a script
// error: a bad argument prints its warning and reads as 0 or "". Player and
// NPC numbers are checked with script_player / script_npc on every call.
// A native that calls back into the script (script_engine_cancel,
// script_engine_npc_face_player) passes the state it was given: inside a
// coroutine of the script that is the coroutine's own thread.

// Stores each native as the global of its name. An exception of ours thrown
// by a native stops at the native ("script warning: %s") and never reaches
// the interpreter.
void script_register(lua_State* L, std::span<const script_reg> natives);

// The server record given to script_init.
server* script_server();

// Integer argument n (integral numbers and numeric strings); else
// "Error in Lua script: argument %d is not an integer!" and 0.
int64_t script_arg_int(lua_State* L, int n);
// String argument n (strings and numbers, a number as its text); else
// "Error in Lua script: argument %d is not a string!" and "". Valid until the
// native returns.
const char* script_arg_string(lua_State* L, int n);
// Number of arguments the native was given.
int script_arg_count(lua_State* L);
// Argument n is nil or absent.
bool script_arg_nil(lua_State* L, int n);
// Entries 1, 2, ... of the table at argument n, up to max, as texts; stops at
// the first entry that is neither a string nor a number. A value that cannot
// be indexed raises the interpreter's own error.
int script_arg_texts(lua_State* L, int n, std::string* out, int max);

// The player or NPC of a slot number, or none after "script warning: player
// id %lld out of range" and/or "script warning: player %lld is undefined"
// (npc likewise).
player* script_player(int64_t id);
npc* script_npc(int64_t id);
// A stat number 0..15; else "script warning: invalid stat id %lld", false.
bool script_stat_valid(int64_t stat);

// Results: each pushes one value and returns 1, the native's result count.
int script_push_int(lua_State* L, int64_t value);
int script_push_bool(lua_State* L, bool value);
int script_push_nil(lua_State* L);

// Height of the interpreter's stack (tests check it is back at 0).
int script_stack_height(lua_State* L);
