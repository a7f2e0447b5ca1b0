// The bank: up to 96 stacks kept with the character, one stack per kind of
// item whether it stacks in the inventory or not. While the bank window is
// open the player moves items between inventory and bank; every change sends
// the whole bank again. An amount in the bank never passes 2147483647, and
// nothing moves unless the other side can take all of it.
#pragma once

#include <cstdint>

struct player;

constexpr int32_t BANK_AMOUNT_MAX = 2147483647;

// Moves the amount of the item from the inventory into the bank, when the
// player holds that much, the entry can take it and, for a new kind of item,
// the bank has a free entry. Nothing happens otherwise.
void bank_deposit(player* p, int item_id, int32_t amount);

// Moves up to the amount of the item from the bank into the inventory (all
// of the entry when it holds less). Without room for the whole amount asked
// the player is told "You don't have room to hold everything!" and nothing
// moves.
void bank_withdraw(player* p, int item_id, int32_t amount);

// Takes up to the amount out of the item's entry, removing the entry when it
// holds no more than that (later entries move up); returns what was taken,
// 0 without an entry.
int32_t bank_remove(player* p, int item_id, int32_t amount);
