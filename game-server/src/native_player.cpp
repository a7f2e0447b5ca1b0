// The natives of the script for players.
#include "script_natives.h"

void native_player_register(lua_State* L)
{
    static_cast<void>(L);                // none yet
}
