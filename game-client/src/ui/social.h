// The Friends tab (friends and ignore pages) and its three input boxes: add a
// friend, add an ignored name, write a private message. The boxes keep the
// local lists in step at once; the server's next list overwrites them.
#pragma once

#include <cstdint>

struct fenclient;

constexpr int32_t FRIEND_OFFLINE = 0;
constexpr int32_t FRIEND_ONLINE_HERE = 255;     // any other code: online on another world
constexpr int SOCIAL_LOCAL_LIMIT = 100;         // the boxes add while a list holds fewer

// social_input: which box is open.
constexpr int SOCIAL_INPUT_NONE = 0;
constexpr int SOCIAL_INPUT_ADD_FRIEND = 1;
constexpr int SOCIAL_INPUT_MESSAGE = 2;
constexpr int SOCIAL_INPUT_ADD_IGNORE = 3;

// The open tab for this frame; with handle_input nonzero it takes the mouse.
void fenclient_draw_social_tab(fenclient* fen, int handle_input);
// The open input box: draws it, takes the frame's click and the typed text.
void fenclient_draw_social_input(fenclient* fen);

// Sends the name to the server and changes the local list; each of them
// stands alone (the tab and the boxes call them).
void fenclient_remove_friend(fenclient* fen, int64_t name);
void fenclient_add_friend(fenclient* fen, const char* text);
void fenclient_add_ignore(fenclient* fen, const char* text);
void fenclient_remove_ignore(fenclient* fen, int64_t name);
void fenclient_send_private_message(fenclient* fen, int64_t name, const uint8_t* bytes, int length);
