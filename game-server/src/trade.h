// Trading items between two players who stand close together.
//
// A request and a request back open both windows. Each side puts up an
// offer, accepts it on a first screen and again on a confirm screen; then the
// items move in one step. Nothing is lost or made on the way: an offer is
// checked against the inventory when it is made, again at each accept and at
// the exchange, and the exchange happens only when both inventories can take
// all they receive. A partner who goes away (walks off, opens another window,
// is attacked, logs out) closes the other side's window too.
//
// The offer lists are shared with the duel's stakes: the same rules add an
// entry to either list.
#pragma once

#include <cstdint>

struct player;
struct inv_slot;
struct item_config;

constexpr int TRADE_MAX_DISTANCE = 3;        // tiles apart on either axis for a request

// The partner of p's open trade window: a logged-in player, not leaving,
// whose own trade window is open with p. None otherwise, so a stale slot (a
// partner gone, a slot taken by someone new) is never acted on.
player* trade_partner(const player* p);

// Whether the two stand within TRADE_MAX_DISTANCE tiles on both axes (the
// same plane, since planes lie 944 rows apart).
bool trade_near(const player* a, const player* b);

// OP_CLI_TRADE_PLAYER. A request back opens both windows; a first request
// tells both players. Refused without a word for oneself, while this player
// has a trade or duel window open or fights a duel, and when the target
// blocks trade requests from this player.
void trade_request(player* p, player* target);

// Empties p's offer before a new list of entries, clearing both sides'
// first-screen accepts (each told). -1 and nothing changed without a partner
// or once both sides have accepted: the offers are frozen then.
int trade_clear_offer(player* p);

// Adds one entry of an offer list (OP_CLI_TRADE_UPDATE), as the client
// sends them after trade_clear_offer. Entries the player does not hold,
// untradable items (with the untradables setting), unknown items and
// entries past the limit are left out.
void trade_offer(player* p, int item_id, int32_t amount);

// OP_CLI_TRADE_ACCEPT (first screen) and OP_CLI_TRADE_CONFIRM (second
// screen). Once both confirmed, the items change hands or, when a side lacks
// room, the trade ends with nothing moved. An offer no longer held ends the
// trade for both.
void trade_accept(player* p);
void trade_confirm(player* p);

// OP_CLI_TRADE_DECLINE: the partner is told and both windows close.
void trade_decline(player* p);

// Ends the other side of p's trade because p leaves it: the partner is told
// "Other player has declined trade" and its windows close. p's own window
// is left to the caller (leave_offers, trade_decline). Safe to
// call with no trade open.
void trade_cancel(player* p);

// --- offer lists, shared with the duel's stakes ---

// Adds `amount` of the item to the list of `count` entries (at most max), as
// the rules of an offer say: a stackable item is one entry whose amount grows
// (never past INV_AMOUNT_MAX), other items one entry of 1 per unit, and
// either only while the player holds all that the list then names. Returns
// 1 when the list changed, else 0.
int trade_list_add(const player* p, inv_slot* list, uint8_t* count, int max, const item_config* item,
                   int32_t amount);

// Whether the player still holds everything the list names (a stackable
// item's amounts, a non-stackable item's entries, each summed by item).
bool trade_list_held(const player* p, const inv_slot* list, int count);
