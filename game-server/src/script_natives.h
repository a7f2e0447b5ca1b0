// Registration of the natives: each group of natives lives in its own file
// and stores its table of script_reg entries with script_register. Called by
// the script engine for every new state, in this order.
#pragma once

#include "script.h"

// All of them, into a new state.
void script_register_natives(lua_State* L);

// World, NPCs, locs and bounds (native_world.cpp).
void native_world_register(lua_State* L);
// Players: moves, stats, quest points, poison, busy flags, shots (native_player.cpp).
void native_player_register(lua_State* L);
// Items, variables, messages and menus (native_item.cpp).
void native_item_register(lua_State* L);
