// The inventory of 30 slots and what is worn from it.
//
// Slots stay packed from 0. A stackable item keeps one slot with an amount;
// any other item takes one slot per unit. A worn item stays in its slot with
// the worn flag; wearing and taking off recompute the equipment bonuses, the
// wielded projectile and the sprites other players see. Every slot that
// changes is sent to the player at once.
//
// Item ids and slots given to these functions have been checked by the
// caller (a client's numbers by the message cases, names by the script
// natives); a bad one is a broken invariant and asserts.
#pragma once

#include <cstdint>

struct player;
struct item_config;
struct ground_item;

constexpr int32_t INV_AMOUNT_MAX = 2147483647; // a stack never grows past this
constexpr int INV_DROP_LIFETIME = 200;         // ticks an item that did not fit lies on the ground

// Sprite slots of the worn look; slot 0 to 2 are head, body and legs.
constexpr int SPRITE_SLOT_HEAD = 0;
constexpr int SPRITE_SLOT_BODY = 1;
constexpr int SPRITE_SLOT_LEGS = 2;

// Bits of `wear_flags` that two worn items may not share; the bits 1, 2 and
// 4 never conflict.
constexpr uint16_t WEAR_CONFLICT_BITS = 8 | 16 | 32 | 64 | 128 | 256 | 512 | 1024 | 2048;

// Adds the amount of the item and returns how much went into the inventory.
// A non-stackable item takes a new slot per unit while there is room; each
// unit that does not fit becomes a ground item of 1 on the player's tile,
// owned by him. A stackable item joins its first slot or takes a new one;
// what would pass INV_AMOUNT_MAX, or the whole amount with no room, goes to
// the ground as one item. An amount below 1 adds nothing.
int32_t inv_add(player* p, const item_config* item, int32_t amount);

// How many units of the item the inventory can take without anything going
// to the ground: the free slots for a non-stackable item, else the room left
// in its stack (a whole stack's worth when a free slot can take it).
int32_t inv_room(const player* p, const item_config* item);

// Removes the slot; later slots move down one place. A worn slot is taken
// off with a click.
void inv_remove_slot(player* p, int slot);

// Removes up to the amount of the item (which must have a definition) and
// returns how many went: a stack shrinks, or goes whole when it holds no
// more than the amount; non-stackable items go slot by slot.
int32_t inv_remove(player* p, int item_id, int32_t amount);

// The same for the slots whose item carries the name (ignoring case); the
// definition found by the name decides whether the item stacks.
void inv_remove_by_name(player* p, const char* name, int32_t amount);

// Whether the player holds at least the amount: the first stack of the item
// decides, or the count of its slots for a non-stackable item.
bool inv_held(const player* p, int item_id, int32_t amount);
bool inv_held_by_name(const player* p, const char* name, int32_t amount);

// Whether a worn slot's item carries the name.
bool inv_worn_by_name(const player* p, const char* name);

// Whether one of the item's names equals the name, ignoring case.
bool inv_has_name(int item_id, const char* name);

// Empties the inventory; the whole inventory is sent in the send phase.
void inv_clear(player* p);

// Wears the slot, taking off every worn item that conflicts with it. -1 when
// refused: during a duel without weapons (with a message), for a slot beyond
// the inventory, while a script runs, or for an item that cannot be worn.
int player_wear(player* p, int slot);

// Takes the slot off. -1 for a slot beyond the inventory, while a script
// runs, or for an item that cannot be worn.
int player_unwear(player* p, int slot);

// Recomputes the bonuses (1 plus the worn items' bonuses), the wielded
// projectile (the last worn one that names a known projectile) and the worn
// sprites (the design's, overlaid by the worn items); flags the bonuses and
// the appearance for sending when they changed. Worn items without a
// definition count for nothing.
void player_recalc_equipment(player* p);

// Picks up a ground item the player can see and reach: the amount goes to the
// inventory, a fixed map item hides until it respawns, any other leaves the
// world list. Only what fits is taken: the rest of a stack stays where it
// lay, and with no room at all (or not room for the whole of a map item) the
// player hears "You can't carry any more ..." and the item stays. Whether
// anything was taken.
bool player_take_item(player* p, ground_item* item);
