// Duels: two players fight by agreement, with stakes and rules.
//
// The screens work like the trade's: a request and a request back open both
// windows, each side stakes items, both choose four rules together (no
// retreat, no magic, no prayer, no weapons; always the same on both sides),
// accept a first screen and then a confirm screen. Then the fight starts with
// each fighter targeting the other; the combat rules read the duel's rules,
// and the loser's death hands its stakes to the winner. Stakes are checked
// against the inventory when staked, at each accept and when handed over, so
// a stake that is gone is never paid twice.
#pragma once

#include <cstdint>

struct player;

constexpr int DUEL_STAKE_LIFETIME = 1000;    // ticks a handed-over stake lies on the ground
constexpr int DUEL_REQUEST_TEXT_SIZE = 64;   // the request line told to the target

// The partner of p's open duel window: a logged-in player, not leaving,
// whose own duel window is open with p. None otherwise.
player* duel_partner(const player* p);

// OP_CLI_DUEL_PLAYER. Too far away, or no clear walk to the target: the
// player is told. A request back opens both windows with no stakes and no
// rules; a first request tells both players. Refused without a word for
// oneself, while this player has a trade or duel window open or fights a
// duel, and when the target blocks duel requests from this player.
void duel_request(player* p, player* target);

// Empties p's stakes before a new list of entries, clearing the
// first-screen accepts as a change of stakes does. -1 and nothing changed
// without a partner or once both sides have accepted.
int duel_clear_stakes(player* p);

// Adds one entry of a stake list (OP_CLI_DUEL_OFFER), with the rules of a
// trade offer and a limit of 8 entries. Staking runes turns no-magic on for
// both sides.
void duel_offer(player* p, int item_id, int32_t amount);

// OP_CLI_DUEL_OPTIONS: the four rules (each stored as 0 or 1) for both
// sides, sent to both; both accepts are cleared. Magic stays off while runes
// are staked. Ignored once both sides have accepted; without a partner this
// player's windows close.
void duel_set_options(player* p, uint8_t no_retreat, uint8_t no_magic, uint8_t no_prayer,
                      uint8_t no_weapons);

// OP_CLI_DUEL_ACCEPT and OP_CLI_DUEL_CONFIRM. Once both confirmed, each side's
// window closes and the fight starts: prayers off and worn items taken off
// as the rules say, `in_duel` set, each the other's `combat_player`. Stakes
// no longer held end the duel for both.
void duel_accept(player* p);
void duel_confirm(player* p);

// OP_CLI_DUEL_DECLINE: the partner is told and both windows close.
void duel_decline(player* p);

// Ends the other side of p's duel window because p leaves it: the partner is
// told "Other player left duel screen" and its windows close; both lose
// their stakes list and duel target. Nothing happens while no duel window is
// open (a running fight keeps its duel). p's own windows are left to the
// caller.
void duel_cancel(player* p);

// p's running duel ends without a winner (p leaves the world, dies to
// someone else, or the fight never started): both sides' duel ends and
// neither fights the other any more. No stake moves.
void duel_abandon(player* p);

// The tick's check of a running duel, before p's fight: a duel whose
// opponent no longer duels p, or that has gone 20 ticks without a blow
// (no melee round, neither side hit: a fighter walked away), is called off
// for both.
void duel_process(player* p);

// Whether the item is staked in p's running duel: from the confirm to the
// duel's end it may not leave the inventory.
bool duel_is_staked(const player* p, int item_id);

// The same, telling p "That item is staked in your duel" when it is.
bool duel_refuse_staked(player* p, int item_id);

// The loser's stakes, in order, become ground items on its tile for the
// winner (for the loser itself without a winner) for DUEL_STAKE_LIFETIME
// ticks. Only what the loser still holds is handed over; its stakes list is
// emptied. Called by the death rule.
void duel_hand_over_stakes(player* loser, player* winner);
