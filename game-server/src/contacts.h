// A character's friend and ignore lists, the blocking rule built on them, and
// its named script variables (quest stages and other progress). Adding to and
// removing from the lists, with what the other players are told, is a relay
// between players (server.h, server_social.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

struct player;

constexpr size_t PLAYER_VAR_GROWTH = 16;     // entries the variable store grows by

// Whether the base-37 name is on the list (linear search).
bool player_has_friend(const player* p, uint64_t name);
bool player_has_ignore(const player* p, uint64_t name);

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
