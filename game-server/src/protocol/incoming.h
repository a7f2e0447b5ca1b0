// The dispatcher of received messages: its front (login state, opcode
// descrambling and translation, the activity stamp) and the hand-over of a
// logged-in player's messages to their cases.
#pragma once

#include <cstddef>
#include <cstdint>

struct player;

// Handles one whole message (byte 0 the opcode as received). Before the login
// has succeeded only the session request, the login and the registration act;
// a connection whose login or registration was refused ignores everything.
// May mark the player for removal.
void process_packet(player* p, const uint8_t* msg, size_t len);

// The cases of a logged-in player's messages; msg[0] is already the internal
// opcode. Internal 0 (an unknown opcode) and the login cases do nothing here.
void process_game_packet(player* p, const uint8_t* msg, size_t len);
