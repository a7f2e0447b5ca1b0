/*
 * Carries a trade from request to exchange, and holds the offer steps that work on any offer_kind.
 * Each packet handler first asks trade_partner whether the two windows still point at each other
 * and closes a lone window if not. The accept state climbs from open to accepted to confirmed on
 * each side, and a changed offer drops it back to open unless both have accepted. The second
 * confirm checks holdings, then tries the exchange on inventory copies, and only then moves the
 * items. The lists are rechecked because players keep their items in the inventory while offering
 * them.
 */
#include "trade.h"

#include <cstdio>
#include <cstdlib>

#include "codec.h"
#include "contacts.h"
#include "inventory.h"
#include "player.h"
#include "protocol/outgoing.h"
#include "server.h"

namespace {

constexpr int REQUEST_TEXT_SIZE = 64;        // the request line told to the target

const item_config* item_of(const server* s, int id)
{
    return server_item_config(s, id);
}

const inv_slot* trade_items_of(const player* p)
{
    return p->trade_items;
}

// The trade as the shared offer steps see it.
constexpr offer_kind TRADE_OFFER = {
    .open = &player::trade_open,
    .state = &player::trade_state,
    .count = &player::trade_count,
    .list = trade_items_of,
    .send_accepted = player_send_trade_accepted,
    .send_partner_accepted = player_send_trade_partner_accepted,
    .drop = nullptr,
    .gone_own = "You no longer have everything you offered",
    .gone_other = "Other player no longer has everything offered",
};

// Whether the untradables setting keeps the item out of offers.
bool refused_item(const server* s, const item_config* item)
{
    return s->untradables && item->untradable;
}

// The inventory of one side as the exchange would leave it, worked out on a
// copy with the same rules as inv_remove and inv_add.
struct inventory_copy {
    // Entries 0 to count - 1 are in use without gaps; the rest stay zeroed.
    inv_slot slots[MAX_INV_SIZE] = {};
    int count = 0;
};

// Closes the gap by moving later entries down: removing slot 1 of A, B, C leaves A, C, a count of
// 2 and a cleared third slot. The slot must be below count.
void copy_remove_slot(inventory_copy* c, int slot)
{
    for (int i = slot; i + 1 < c->count; i++) {
        c->slots[i] = c->slots[i + 1];
    }
    c->count--;
    c->slots[c->count] = {};
}

// Removal as inv_remove does it: the first stack shrinks or goes whole, single
// items go from the first slot on.
void copy_remove(inventory_copy* c, const item_config* item, int32_t amount)
{
    if (!item->not_stackable) {
        for (int i = 0; i < c->count; i++) {
            if (c->slots[i].id == item->id) {
                // Taking 30 from a stack of 100 leaves 70; taking 100 or more frees the slot,
                // which the partner's items can then use.
                if (c->slots[i].amount > amount) {
                    c->slots[i].amount -= amount;
                } else {
                    copy_remove_slot(c, i);
                }
                return;
            }
        }
        return;
    }
    int i = 0;
    while (i < c->count && amount > 0) {
        // After a removal i stays put, because the next entry has just slid into this slot and
        // would otherwise be skipped.
        if (c->slots[i].id == item->id) {
            copy_remove_slot(c, i);
            amount--;
        } else {
            i++;
        }
    }
}

// Addition as inv_add does it, except that what would not fit (a slot past
// the inventory, a stack past INV_AMOUNT_MAX) makes it fail instead of going
// to the ground or being cut.
bool copy_add(inventory_copy* c, const item_config* item, int32_t amount)
{
    if (!item->not_stackable) {
        for (int i = 0; i < c->count; i++) {
            if (c->slots[i].id == item->id) {
                // Added in 64 bits, since the sum of two 32-bit amounts could overflow before the
                // comparison sees it.
                if (static_cast<int64_t>(c->slots[i].amount) + amount > INV_AMOUNT_MAX) {
                    return false;
                }
                c->slots[i].amount += amount;
                return true;
            }
        }
        // Only a new stack needs a free slot; an existing one grows even in a full inventory.
        if (c->count >= MAX_INV_SIZE) {
            return false;
        }
        c->slots[c->count++] = {item->id, amount, 0};
        return true;
    }
    // Every unit takes a slot of its own. A failure midway leaves some units added, which does no
    // harm because the caller drops the copy.
    for (int32_t n = 0; n < amount; n++) {
        if (c->count >= MAX_INV_SIZE) {
            return false;
        }
        c->slots[c->count++] = {item->id, 1, 0};
    }
    return true;
}

// Whether p can give its own offer and take the partner's in full.
bool exchange_fits(const player* p, const player* partner)
{
    // The own offer leaves the copy before the partner's enters, so the slots it frees count as
    // room: a full inventory giving three unstackable items can take three others.
    inventory_copy c;
    // Keeps the loop below within the copy's fixed array.
    c.count = p->inv_count < MAX_INV_SIZE ? p->inv_count : MAX_INV_SIZE;
    for (int i = 0; i < c.count; i++) {
        c.slots[i] = p->inventory[i];
    }
    for (int i = 0; i < p->trade_count; i++) {
        copy_remove(&c, item_of(p->mob.server, p->trade_items[i].id), p->trade_items[i].amount);
    }
    for (int i = 0; i < partner->trade_count; i++) {
        if (!copy_add(&c, item_of(partner->mob.server, partner->trade_items[i].id), partner->trade_items[i].amount)) {
            return false;
        }
    }
    return true;
}

// The items move: both offers leave their owners, then each goes to the
// other side in offer order. Room and holdings were checked just before, so
// every removal takes the whole entry; what is added is what was removed.
void exchange(player* p, player* partner)
{
    // What inv_remove reports as taken is kept per offer entry, so the same index later pairs the
    // item id with the amount to hand over.
    int32_t given[MAX_TRADE_SIZE] = {};
    int32_t taken[MAX_TRADE_SIZE] = {};
    for (int i = 0; i < p->trade_count; i++) {
        given[i] = inv_remove(p, p->trade_items[i].id, p->trade_items[i].amount);
    }
    // Both removals finish before the first addition, matching the order exchange_fits tried;
    // adding earlier could meet slots that are not free yet.
    for (int i = 0; i < partner->trade_count; i++) {
        taken[i] = inv_remove(partner, partner->trade_items[i].id, partner->trade_items[i].amount);
    }
    for (int i = 0; i < p->trade_count; i++) {
        inv_add(partner, item_of(p->mob.server, p->trade_items[i].id), given[i]);
    }
    for (int i = 0; i < partner->trade_count; i++) {
        inv_add(p, item_of(partner->mob.server, partner->trade_items[i].id), taken[i]);
    }
}

} // namespace

player* trade_partner(const player* p)
{
    // The range test comes before the slot is used as an index; a negative slot means no partner.
    if (!p->trade_open || p->trading_player < 0 || p->trading_player >= MAX_PLAYERS) {
        return nullptr;
    }
    player* partner = p->mob.server->players[p->trading_player];
    // The link must hold in both directions. If player 5 points at 9 but 9 now points at 12,
    // player 5 has no partner.
    if (partner == nullptr || partner == p || !player_is_logged_in(partner) || partner->removal ||
        !partner->trade_open || partner->trading_player != static_cast<int16_t>(p->mob.id)) {
        return nullptr;
    }
    return partner;
}

bool trade_near(const player* a, const player* b)
{
    return std::abs(a->mob.x - b->mob.x) <= TRADE_MAX_DISTANCE &&
           std::abs(a->mob.y - b->mob.y) <= TRADE_MAX_DISTANCE;
}

void trade_request(player* p, player* target)
{
    if (target == nullptr || target == p || !player_is_logged_in(target) || target->removal) {
        return;
    }
    if (p->trade_open || p->duel_open || p->in_duel) {
        return;
    }
    if (player_is_blocking(target, p->username, target->block_trade)) {
        return;
    }
    if (!trade_near(p, target)) {
        player_send_message(p, "I'm not near enough");
        return;
    }
    if (target->trade_open || target->duel_open || target->in_duel) {
        player_send_message(p, "Other player is busy at the moment");
        return;
    }
    // With no window open, this slot serves as the pending request. Player 5 asks 9 and stores 9;
    // when 9 then asks 5, the test below finds 5 already pointing back and opens both windows.
    // Asking someone else overwrites the slot, so only the latest request can be answered.
    p->trading_player = static_cast<int16_t>(target->mob.id);
    if (target->trading_player == static_cast<int16_t>(p->mob.id)) {
        // Both asked: a new trade starts with empty offers.
        p->trade_count = 0;
        target->trade_count = 0;
        // Both states are reset before the windows are sent, so an accept from an earlier trade
        // cannot count in this one.
        p->trade_state = TRADE_STATE_OPEN;
        target->trade_state = TRADE_STATE_OPEN;
        player_send_trade_open(p);
        player_send_trade_open(target);
        return;
    }
    char name[USERNAME_TEXT_SIZE];
    decode_username(p->username, name);
    char line[REQUEST_TEXT_SIZE];
    std::snprintf(line, sizeof(line), "%s wishes to trade with you.", name);
    player_send_message(p, "Sending trade request");
    player_send_message(target, line);
}

int trade_clear_offer(player* p)
{
    player* partner = trade_partner(p);
    if (partner == nullptr) {
        trade_close_lone(TRADE_OFFER, p);
        return -1;
    }
    // Must come before the count is zeroed: when both sides have accepted it returns -1 and the
    // agreed list stays as it was.
    if (trade_clear_accepts(TRADE_OFFER, p, partner) != 0) {
        return -1;
    }
    // The old entries remain in the array, but readers stop at the count, and new entries
    // overwrite them.
    p->trade_count = 0;
    return 0;
}

void trade_offer(player* p, int item_id, int32_t amount)
{
    player* partner = trade_partner(p);
    const item_config* item = item_of(p->mob.server, item_id);
    if (partner == nullptr) {
        trade_close_lone(TRADE_OFFER, p);
        return;
    }
    // Refused items are turned away before the accepts are touched, so they do not undo a
    // partner's accept.
    if (item == nullptr || refused_item(p->mob.server, item)) {
        return;
    }
    // Accepts are cleared before the list changes, so no accept stands for an offer its giver has
    // not seen.
    if (trade_clear_accepts(TRADE_OFFER, p, partner) != 0) {
        return;
    }
    trade_list_add(p, p->trade_items, &p->trade_count, MAX_TRADE_SIZE, item, amount);
}

void trade_accept(player* p)
{
    player* partner = trade_partner(p);
    if (partner == nullptr) {
        trade_close_lone(TRADE_OFFER, p);
        return;
    }
    // A repeated accept is ignored, and one sent after confirming cannot lower the state.
    if (p->trade_state != TRADE_STATE_OPEN) {
        return;
    }
    // On failure this has already told both players and closed both windows, so nothing is left to
    // do here.
    if (!trade_offers_held(TRADE_OFFER, p, partner)) {
        return;
    }
    p->trade_state = TRADE_STATE_ACCEPTED;
    // Only the second side to accept gets in here and brings up the confirm screen for both; the
    // first side falls through to the two messages below.
    if (partner->trade_state == TRADE_STATE_ACCEPTED) {
        player_send_trade_items(p);
        player_send_trade_items(partner);
        player_send_trade_confirm(p);
        player_send_trade_confirm(partner);
        return;
    }
    player_send_trade_accepted(p);
    player_send_trade_partner_accepted(partner);
}

// The second screen counts only once both sides accepted the first, so the
// exchange always follows both confirm screens.
void trade_confirm(player* p)
{
    player* partner = trade_partner(p);
    if (partner == nullptr) {
        trade_close_lone(TRADE_OFFER, p);
        return;
    }
    if (p->trade_state != TRADE_STATE_ACCEPTED || partner->trade_state == TRADE_STATE_OPEN) {
        return;
    }
    p->trade_state = TRADE_STATE_CONFIRMED;
    // The first side to confirm stops here, and the partner's own confirm runs the rest.
    if (partner->trade_state != TRADE_STATE_CONFIRMED) {
        return;
    }
    // Items may have been used since the accepts, so holdings are tested once more right before
    // the move.
    if (!trade_offers_held(TRADE_OFFER, p, partner)) {
        return;
    }
    player* lacking = nullptr;
    // Both directions are tried before anything moves. When neither side has room, p alone is
    // named as lacking it.
    if (!exchange_fits(p, partner)) {
        lacking = p;
    } else if (!exchange_fits(partner, p)) {
        lacking = partner;
    }
    if (lacking != nullptr) {
        player* other = lacking == p ? partner : p;
        player_send_message(lacking, "You don't have enough inventory space to receive the objects");
        player_send_message(other, "Other player doesn't have enough inventory space to receive the objects");
        trade_close_both(TRADE_OFFER, lacking, other);
        return;
    }
    // The exchange reads both offer lists, so it runs before the windows close.
    exchange(p, partner);
    trade_close_both(TRADE_OFFER, p, partner);
    player_send_message(p, "Trade completed successfully");
    player_send_message(partner, "Trade completed successfully");
}

void trade_decline(player* p)
{
    // A request still waiting for an answer has a partner slot but no window, and a decline leaves
    // it alone.
    if (p->trading_player < 0 || !p->trade_open) {
        return;
    }
    // The partner is looked up through p's open window, so it is told before that window closes.
    trade_cancel(p);
    player_close_windows(p);
}

void trade_cancel(player* p)
{
    player* partner = trade_partner(p);
    if (partner == nullptr) {
        return;
    }
    // Cleared first so that trade_partner no longer pairs the two: a trade_cancel reached while
    // the partner's windows close finds nobody and stops.
    p->trading_player = -1;
    player_send_message(partner, "Other player has declined trade");
    player_close_windows(partner);
}

int trade_list_add(const player* p, inv_slot* list, uint8_t* count, int max, const item_config* item,
                   int32_t amount)
{
    if (amount < 1) {
        return 0;
    }
    int n = *count < max ? *count : max;
    if (!item->not_stackable) {
        for (int i = 0; i < n; i++) {
            if (list[i].id != item->id) {
                continue;
            }
            int64_t sum = static_cast<int64_t>(list[i].amount) + amount;
            int32_t raised = sum > INV_AMOUNT_MAX ? INV_AMOUNT_MAX : static_cast<int32_t>(sum);
            // The player must hold the whole new total, not just the addition: 40 listed plus 20
            // more needs 60 held. A stack already at the cap does not change and returns 0.
            if (raised == list[i].amount || !inv_held(p, item->id, raised)) {
                return 0;
            }
            list[i].amount = raised;
            return 1;
        }
        if (n >= max || !inv_held(p, item->id, amount)) {
            return 0;
        }
        list[n] = {item->id, amount, 0};
        *count = static_cast<uint8_t>(n + 1);
        return 1;
    }
    // Counts the units already listed along with the new ones, so two listed and three asked need
    // five held. It is 64 bits wide because amount can be close to the 32-bit limit.
    int64_t wanted = amount;
    for (int i = 0; i < n; i++) {
        if (list[i].id == item->id) {
            wanted++;
        }
    }
    // No inventory holds more than MAX_INV_SIZE units of a single item.
    if (wanted > MAX_INV_SIZE || !inv_held(p, item->id, static_cast<int32_t>(wanted))) {
        return 0;
    }
    int added = 0;
    // Units past the end of the list are dropped, yet the call still returns 1: with max 12 and 10
    // entries used, asking for 3 adds 2.
    for (int32_t unit = 0; unit < amount && n < max; unit++) {
        list[n++] = {item->id, 1, 0};
        added = 1;
    }
    *count = static_cast<uint8_t>(n);
    return added;
}

bool trade_list_held(const player* p, const inv_slot* list, int count)
{
    for (int i = 0; i < count; i++) {
        bool seen = false;
        for (int j = 0; j < i; j++) {
            seen = seen || list[j].id == list[i].id;
        }
        if (seen) {
            continue; // summed with the first entry of its item
        }
        // Entries of one item are summed because each could pass alone: two entries of 1 need two
        // held, though a single one would satisfy either. An empty list counts as held.
        int64_t total = 0;
        for (int j = i; j < count; j++) {
            if (list[j].id == list[i].id) {
                total += list[j].amount;
            }
        }
        // The cap is tested before the cast, which therefore never cuts the total.
        if (total > INV_AMOUNT_MAX || !inv_held(p, list[i].id, static_cast<int32_t>(total))) {
            return false;
        }
    }
    return true;
}

void trade_close_both(const offer_kind& kind, player* first, player* second)
{
    // Both sides take their drop before either window closes.
    for (player* side : {first, second}) {
        if (kind.drop != nullptr) {
            kind.drop(side);
        }
    }
    player_close_windows(first);
    player_close_windows(second);
}

void trade_close_lone(const offer_kind& kind, player* p)
{
    // Does nothing when the window is already shut, so handlers can call it for any packet without
    // a partner.
    if (p->*kind.open) {
        if (kind.drop != nullptr) {
            kind.drop(p);
        }
        player_close_windows(p);
    }
}

bool trade_offers_held(const offer_kind& kind, player* p, player* partner)
{
    player* stale = nullptr;
    // The partner's list is tested only if p's holds, so exactly one side is named stale and the
    // other gets the partner's line.
    if (!trade_list_held(p, kind.list(p), p->*kind.count)) {
        stale = p;
    } else if (!trade_list_held(partner, kind.list(partner), partner->*kind.count)) {
        stale = partner;
    }
    if (stale == nullptr) {
        return true;
    }
    player* other = stale == p ? partner : p;
    player_send_message(stale, kind.gone_own);
    player_send_message(other, kind.gone_other);
    trade_close_both(kind, stale, other);
    return false;
}

int trade_clear_accepts(const offer_kind& kind, player* p, player* partner)
{
    // Past this test at most one side has accepted, so the two branches below cover every case.
    // With both still open, nothing is sent and the result is 0.
    if (p->*kind.state != TRADE_STATE_OPEN && partner->*kind.state != TRADE_STATE_OPEN) {
        return -1;
    }
    if (p->*kind.state != TRADE_STATE_OPEN) {
        p->*kind.state = TRADE_STATE_OPEN;
        kind.send_accepted(p);
        kind.send_partner_accepted(partner);
    } else if (partner->*kind.state != TRADE_STATE_OPEN) {
        partner->*kind.state = TRADE_STATE_OPEN;
        kind.send_accepted(partner);
        kind.send_partner_accepted(p);
    }
    return 0;
}
