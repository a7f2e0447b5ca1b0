// The natives of the script for world, NPCs, locs and bounds.
#include "script_natives.h"

void native_world_register(lua_State* L)
{
    static_cast<void>(L);                // none yet
}
