// Registration of the natives: each group of natives lives in its own file
// and stores its table of script_reg entries with script_register. Called by
// the script engine for every new state, in this order.
#pragma once

#include <cstdint>

#include "script.h"

struct mob;
struct player;

// All of them, into a new state.
void script_register_natives(lua_State* L);

// World, NPCs, locs and bounds (native_world.cpp).
void native_world_register(lua_State* L);
// Players: moves, stats, quest points, poison, busy flags, shots (native_player.cpp).
void native_player_register(lua_State* L);
// Items, variables, messages and menus (native_item.cpp).
void native_item_register(lua_State* L);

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
