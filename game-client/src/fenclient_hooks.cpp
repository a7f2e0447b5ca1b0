// What the chat and the windows give the message handlers, in their simplest
// form until the chat exists: lines for the player go to the log.
#include <cstdint>

#include "fenclient.h"
#include "utility.h"

void fenclient_show_message(fenclient*, const char* text, int)
{
    log_info("%s\n", text);
}

void fenclient_show_server_message(fenclient* fen, const char* text)
{
    fenclient_show_message(fen, text, 3);
}
