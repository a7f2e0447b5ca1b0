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

// --- two-sided offers and their lists, shared with the duel's stakes ---

// What a trade and a duel name differently in the same steps of their
// screens: the side's window flag, accept state, list and count, the accept
// messages, what a closing side loses besides its window (none for a trade)
// and the lines told when an offer is no longer held.
struct offer_kind {
    uint8_t player::*open = nullptr;
    uint8_t player::*state = nullptr;
    uint8_t player::*count = nullptr;
    const inv_slot* (*list)(const player* p) = nullptr;
    int (*send_accepted)(player* p) = nullptr;
    int (*send_partner_accepted)(player* p) = nullptr;
    void (*drop)(player* p) = nullptr;
    const char* gone_own = "";           // told the side whose offer is gone
    const char* gone_other = "";         // told its partner
};

// Both windows close, first then second, each side losing what `drop` takes.
void trade_close_both(const offer_kind& kind, player* first, player* second);

// A window whose partner no longer shares it closes instead of waiting for
// nobody.
void trade_close_lone(const offer_kind& kind, player* p);

// Whether both sides still hold all they put up. An offer no longer in its
// owner's inventory (eaten, used or taken by a script while the window was
// open) ends the screens for both, each told, p's offer tested first:
// going on would hand over items that are not there.
bool trade_offers_held(const offer_kind& kind, player* p, player* partner);

// A change of offer clears the first-screen accepts: the side that had
// accepted is told, and so is its partner. -1 when both had accepted: the
// offers are frozen then.
int trade_clear_accepts(const offer_kind& kind, player* p, player* partner);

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
