// A character's friend and ignore lists, the blocking rule built on them, and
// its named script variables (quest stages and other progress).
#pragma once

#include <cstddef>
#include <cstdint>

struct player;

constexpr size_t PLAYER_VAR_GROWTH = 16;     // entries the variable store grows by

// Whether the base-37 name is on the list (linear search).
bool player_has_friend(const player* p, uint64_t name);
bool player_has_ignore(const player* p, uint64_t name);

// Appends a friend; -1 when the list is full. When the friend is online both
// are told the other is online (each writer stays silent where the other one
// blocks); otherwise this player is told the friend is offline.
int player_add_friend(player* p, uint64_t name);

// Removes the first entry of the name, 0 always. With private chat off the
// removed player, when online, is told this one went offline.
int player_remove_friend(player* p, uint64_t name);

// Appends an ignored name; -1 when the list is full. Unless private chat is
// off and the name no friend (then it sees this player offline already), the
// named player, when online, is told this one is offline.
int player_add_ignore(player* p, uint64_t name);

// Removes the first entry of the name, 0 always; the named player, when
// online, is told this one is online where the blocking rule lets it see that.
int player_remove_ignore(player* p, uint64_t name);

// Whether p refuses something from the name: always when it is ignored, never
// when it is a friend, else as the privacy flag the caller passes (public
// chat, private chat, trade or duel requests).
bool player_is_blocking(const player* p, uint64_t name, uint8_t block);

// The value of the variable (names compare ignoring case); 0 when there is none.
int32_t player_get_var(const player* p, const char* name);

// Sets a variable: 0 removes it (later entries move down) and a missing one
// set to 0 is not stored. The store grows by PLAYER_VAR_GROWTH entries; when
// that fails it says so on stdout and the value is not stored.
void player_set_var(player* p, const char* name, int32_t value);
