// The server's messages about the player's own state and the windows.
#include "fenclient.h"

bool fenclient_handle_state_packet(fenclient*, int, int)
{
    return false;
}
