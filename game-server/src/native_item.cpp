// The natives of the script for items, variables, messages and menus.
#include "script_natives.h"

void native_item_register(lua_State* L)
{
    static_cast<void>(L);                // none yet
}
