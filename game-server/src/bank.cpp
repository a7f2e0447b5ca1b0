/*
 * Moves items between a player's inventory and the bank array in the player record, testing the
 * receiving side before anything leaves the giving side. Used entries sit packed at the front and
 * bank_count marks their end, so lookups are linear scans and a removal has to close its gap.
 * Deposit and withdraw resend the bank window after a change, while bank_remove sends nothing and
 * leaves that to its caller.
 */
#include "bank.h"

#include <algorithm>

#include "config/text.h"
#include "duel.h"
#include "inventory.h"
#include "player.h"
#include "protocol/outgoing.h"
#include "server.h"

namespace {

// Entries in use; a record never claims more than its 96.
int entry_count(const player* p)
{
    return std::min<int>(p->bank_count, MAX_BANK_SIZE);
}

// The item's entry, or -1.
int find_entry(const player* p, int item_id)
{
    for (int i = 0; i < entry_count(p); i++) {
        if (p->bank[i].id == item_id) {
            return i;
        }
    }
    return -1;
}

// The amount in the first inventory slot of the item, or -1 when none holds it.
int32_t stack_held(const player* p, int item_id)
{
    for (int i = 0; i < p->inv_count && i < MAX_INV_SIZE; i++) {
        if (p->inventory[i].id == item_id) {
            return p->inventory[i].amount;
        }
    }
    return -1;
}

} // namespace

void bank_deposit(player* p, int item_id, int32_t amount)
{
    if (p == nullptr || !p->bank_open || amount < 1 || server_item_config(p->mob.server, item_id) == nullptr) {
        return;
    }
    if (!inv_held(p, item_id, amount) || duel_refuse_staked(p, item_id)) {
        return;
    }
    int entry = find_entry(p, item_id);
    if (entry >= 0) {
        // Summed in 64 bits because the total can exceed an int32_t: 2147483000 banked plus 1000
        // gives 2147484000, which is refused while the items are still in the inventory.
        if (static_cast<int64_t>(p->bank[entry].amount) + amount > BANK_AMOUNT_MAX) {
            return;
        }
        p->bank[entry].amount += inv_remove(p, item_id, amount);
    } else {
        int n = entry_count(p);
        if (n >= MAX_BANK_SIZE) {
            return;
        }
        // Removal comes first so that the new entry records what really left the inventory, and
        // none is made when nothing did.
        int32_t removed = inv_remove(p, item_id, amount);
        if (removed < 1) {
            return;
        }
        p->bank[n] = {static_cast<uint16_t>(item_id), removed};
        p->bank_count = static_cast<uint16_t>(n + 1);
    }
    player_send_bank_open(p);
}

void bank_withdraw(player* p, int item_id, int32_t amount)
{
    const item_config* item = p != nullptr ? server_item_config(p->mob.server, item_id) : nullptr;
    if (p == nullptr || !p->bank_open || item == nullptr || amount < 1) {
        return;
    }
    int free_slots = MAX_INV_SIZE - p->inv_count;
    bool room;
    if (item->not_stackable) {
        room = free_slots >= amount;
    } else {
        // a stack that is already held grows, and must not pass its limit
        int32_t held = stack_held(p, item_id);
        int entry = find_entry(p, item_id);
        // Only what the entry can supply counts towards the limit: asking for 1000 from an entry
        // of 40 tests held + 40. Without an entry this is 0, and bank_remove then moves nothing.
        int32_t moving = entry >= 0 ? std::min(amount, p->bank[entry].amount) : 0;
        room = held < 0 ? free_slots >= 1 : static_cast<int64_t>(held) + moving <= INV_AMOUNT_MAX;
    }
    if (!room) {
        player_send_message(p, "You don't have room to hold everything!");
        return;
    }
    int32_t n = bank_remove(p, item_id, amount);
    if (n != 0) {
        inv_add(p, item, n);
        player_send_bank_open(p);
    }
}

int32_t bank_remove(player* p, int item_id, int32_t amount)
{
    if (p == nullptr || amount < 1) {
        return 0;
    }
    int entry = find_entry(p, item_id);
    if (entry < 0) {
        return 0;
    }
    if (amount < p->bank[entry].amount) {
        p->bank[entry].amount -= amount;
        return amount;
    }
    int32_t whole = p->bank[entry].amount;
    int n = entry_count(p);
    // Later entries shift down in order, so A, B, C without B becomes A, C; the vacated last place
    // is cleared and drops out of the count.
    for (int i = entry; i + 1 < n; i++) {
        p->bank[i] = p->bank[i + 1];
    }
    p->bank[n - 1] = {};
    p->bank_count = static_cast<uint16_t>(n - 1);
    return whole;
}
