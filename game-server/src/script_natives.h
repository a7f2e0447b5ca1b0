// The natives: each group lives in its own file and hands its table of
// script_reg entries to start-up, which passes them to script_init and
// script_reload; the engine registers them into every new state. The natives
// call the rules, so they sit above the rules, and the engine below them
// knows none of them.
#pragma once

#include <cstdint>

#include "script.h"

struct mob;
struct player;
struct server;

// World, NPCs, locs and bounds (native_world.cpp).
extern const script_native_table NATIVE_WORLD_TABLE;
// Players: moves, stats, quest points, poison, busy flags, shots (native_player.cpp).
extern const script_native_table NATIVE_PLAYER_TABLE;
// Items, variables, messages and menus (native_item.cpp).
extern const script_native_table NATIVE_ITEM_TABLE;

// Every group, in the order a new state registers them.
inline const script_native_table SCRIPT_NATIVE_TABLES[] = {NATIVE_WORLD_TABLE, NATIVE_PLAYER_TABLE,
                                                           NATIVE_ITEM_TABLE};

// The engine with every native: start-up, the staff command "reload" and
// the tests.
inline lua_State* script_init(server* s)
{
    return script_init(s, SCRIPT_NATIVE_TABLES);
}
inline int script_reload(server* s)
{
    return script_reload(s, SCRIPT_NATIVE_TABLES);
}

// What the groups share.

// The player of the slot number, or none after the warnings and the
// script's cancel call for that number.
player* native_checked_player(lua_State* L, int64_t id);
// A coordinate argument as an int: a value beyond int becomes -1, which every
// zone lookup reads as outside the world (never a wrapped tile).
int native_tile(int64_t v);
// Whether the tile lies in the world; else "script warning: tile %lld %lld
// is outside the world". Natives that place something check it first: a
// coordinate cut to 16 bits would otherwise land on some other tile.
bool native_tile_in_world(int64_t x, int64_t y);
// Whether a level change's amount and percent are both at least 0; else
// "script warning: %s amount %lld is below 0" (or "percent"). A negative
// change would turn a boost into a drain behind the rule's back.
bool native_level_change_ok(const char* native, int64_t amount, int64_t percent);

// A 64-bit argument for a 32-bit parameter, held at the nearer end of the range.
int32_t native_clamp32(int64_t v);
// Queues the text (cut to 80 characters) as the mob's chat line in both
// encodings; an empty text leaves an empty line, which nobody is sent.
void native_set_chat(mob* m, const char* text);
