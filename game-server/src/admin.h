// Chat commands: a line the player typed as a command, split into a word and
// its arguments and offered to the commands of every player, then to those of
// moderators (rank 1 and above), then to those of administrators (rank 2 and
// above). A word no table knows does nothing.
//
// Arguments come from the client and are checked before any command acts:
// player names (underscores for blanks, as base-37 names), item and NPC names
// (underscores for blanks, found ignoring case), decimal numbers within the
// range the command takes. A bad argument is answered in the chat box.
#pragma once

#include <cstdint>

struct player;

constexpr int ADMIN_LINE_MAX = 127;              // bytes of a command line the client may send
constexpr int ADMIN_ONLINE_LIST_MAX = 2048;      // bytes of the "onlinelist" text
constexpr uint32_t ADMIN_TEMPBAN_SECONDS = 86400;      // one day
constexpr uint32_t ADMIN_PERMBAN_SECONDS = 230400000;  // about seven years
constexpr uint8_t ADMIN_POISON_DELAY = 4;        // poison rounds before a set poison first fades
constexpr uint8_t RANK_MODERATOR = 1;
constexpr uint8_t RANK_ADMINISTRATOR = 2;

// Runs the command line of a logged-in player: prints "admin command: %s"
// with the word, then the first table that knows the word and that the
// player's rank may use. An empty line does nothing. A command may flag
// players for removal (kick, bans) and may free NPCs (reload, through the
// script).
void admin_process_command(player* p, const char* line);
