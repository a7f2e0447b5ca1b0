// Leaving: a player who goes away from others, by a window rule that closes
// its windows or by the slot removal that takes it out of the world, ends
// the trade or duel it has with them first. This sits above the trade and
// duel rules, which close their own windows with player_close_windows.
#pragma once

struct player;

// p goes away from its trade and duel: the partner of a trade or duel in the
// making is told and its windows close, and p's offer and duel target are
// dropped. Leaving the world (`world`) also ends p's running duel for both
// sides, without a winner. Safe to call with nothing open.
void leave_offers(player* p, bool world);

// --- player_*: the record's leaving with its trade and duel (leave.cpp) ---

// Ends a trade or duel in the making (leave_offers), then closes every open
// window (player_close_windows).
void player_close_interfaces(player* p);

// The first half of leaving: trade and duel end (leave_offers), whoever names
// the slot lets go and the character leaves its zone (player_release_slot);
// the record stays, in LOGIN_STATE_LEAVING, until its last save is written.
// Safe to call twice.
void player_leave_world(player* p);

// Leaves the world, saves, closes the socket and the packet log, frees the record.
void player_destroy(player* p);
