/*
 * Keeps a player's items packed in slots 0 to `inv_count` - 1 and derives bonuses, projectile and
 * sprites from the worn ones. Removal by id and by name share one template, the held checks
 * another, and each caller passes in the test that picks its slots. A slot those removals empty
 * goes through `inv_remove_slot`, which closes the gap. Wearing and taking off set the worn flag
 * first and then call `player_recalc_equipment`, which rebuilds everything from the flags. Picking
 * up measures the room first, then changes the ground item, then adds to the inventory.
 */
#include "inventory.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "player.h"
#include "protocol/outgoing.h"
#include "script.h"
#include "server.h"
#include "server_world.h"
#include "util.h"
#include "zone.h"

namespace {

// The result can be null for an id without a definition, so callers either test it or assert on
// it.
const item_config* item_of(int id)
{
    return server_item_config(&g_server, id);
}

bool carries_name(const item_config* item, const char* name)
{
    // Capped at the array size, so a definition claiming more names than fit is not read past its
    // end.
    int count = item->name_count < MAX_CONFIG_NAMES ? item->name_count : MAX_CONFIG_NAMES;
    for (int i = 0; i < count; i++) {
        if (item->names[i] != nullptr && strcasecmp(item->names[i], name) == 0) {
            return true;
        }
    }
    return false;
}

// Slots of items whose definition went missing (a character saved under
// other definitions) match no name.
bool slot_has_name(const inv_slot& slot, const char* name)
{
    const item_config* item = item_of(slot.id);
    return item != nullptr && carries_name(item, name);
}

// Removal shared by id and by name: a stack shrinks by the amount when it
// holds more and goes whole otherwise; single items go slot by slot.
template <typename Match>
int32_t remove_matching(player* p, bool stackable, int32_t amount, Match match)
{
    // A negative amount must stop here: a stack always exceeds it, and subtracting it below would
    // make the stack grow.
    if (amount < 1) {
        return 0;
    }
    // The first matching slot settles a stackable removal, even when it holds too little. Asked
    // for 5, a stack of 8 drops to 3 and 5 is returned; a stack of 3 goes whole and 3 is returned.
    if (stackable) {
        for (int i = 0; i < p->inv_count; i++) {
            inv_slot& slot = p->inventory[i];
            if (!match(slot)) {
                continue;
            }
            if (slot.amount > amount) {
                slot.amount -= amount;
                player_send_inventory_slot(p, i);
                return amount;
            }
            // Read before the removal, because `slot` refers to a place in the array that the next
            // item moves into.
            int32_t held = slot.amount;
            inv_remove_slot(p, i);
            return held;
        }
        return 0;
    }
    int32_t removed = 0;
    int i = 0;
    while (i < p->inv_count && removed < amount) {
        if (match(p->inventory[i])) {
            inv_remove_slot(p, i); // the next slot moves into i
            removed++;
        } else {
            i++;
        }
    }
    return removed;
}

// Counts matching slots for single items, but for a stackable item answers from the first match
// alone. Reaching the end with a stackable item means no slot matched, so the last line gives
// false.
template <typename Match>
bool held_matching(const player* p, bool stackable, int32_t amount, Match match)
{
    int32_t count = 0;
    for (int i = 0; i < p->inv_count; i++) {
        const inv_slot& slot = p->inventory[i];
        if (!match(slot)) {
            continue;
        }
        if (stackable) {
            return slot.amount >= amount;
        }
        count++;
    }
    return !stackable && count >= amount;
}

// The sprite slot an item of these flags shows in, or -1, and the design
// slot it hides (-1 for none): the first rule that matches decides.
int sprite_slot(uint16_t flags, int* hidden)
{
    *hidden = -1;
    // 24 is 8 and 16 together. It needs its own test ahead of the others, or the test for 16 would
    // put it in sprite slot 4 instead of 3.
    if (flags == 24) {
        return 3;
    }
    if (flags & 16) {
        return 4;
    }
    if (flags & 8) {
        return 3;
    }
    // Only the exact value 33 (32 + 1) hides the head; 32 alone shows in the same slot 5 and
    // leaves the head visible.
    if (flags & 32) {
        if (flags == 33) {
            *hidden = SPRITE_SLOT_HEAD;
        }
        return 5;
    }
    // Must come before the test for 256: 322 is 256 + 64 + 2, and it belongs in slot 6 with the
    // body hidden, not in slot 10.
    if (flags & 64) {
        if (flags == 322) {
            *hidden = SPRITE_SLOT_BODY;
        }
        return 6;
    }
    if (flags & 256) {
        return 10;
    }
    // Must come before the test for 512 for the same reason: 644 is 512 + 128 + 4, and it shows in
    // slot 7 with the legs hidden.
    if (flags & 128) {
        if (flags == 644) {
            *hidden = SPRITE_SLOT_LEGS;
        }
        return 7;
    }
    if (flags & 512) {
        return 9;
    }
    if (flags & 1024) {
        return 8;
    }
    if (flags & 2048) {
        return 11;
    }
    return -1;
}

} // namespace

int32_t inv_add(player* p, const item_config* item, int32_t amount)
{
    DHC_ASSERT(p != nullptr);
    DHC_ASSERT(item != nullptr);
    if (amount < 1) {
        return 0;
    }
    if (item->not_stackable) {
        int32_t added = 0;
        for (int32_t n = 0; n < amount; n++) {
            // Tested again for each unit, so a request can be split: with 2 free slots and an
            // amount of 5, two units are stored, three land on the ground and 2 is returned.
            if (p->inv_count < MAX_INV_SIZE) {
                int slot = p->inv_count++;
                p->inventory[slot] = {item->id, 1, 0};
                player_send_inventory_slot(p, slot);
                added++;
            } else {
                server_add_ground_item(&g_server, p, p->mob.x, p->mob.y, item->id, 1, INV_DROP_LIFETIME);
            }
        }
        return added;
    }
    for (int i = 0; i < p->inv_count; i++) {
        inv_slot& slot = p->inventory[i];
        if (slot.id == item->id) {
            // Subtracting from the maximum avoids the overflow that adding first could cause. A
            // stack of 2147483600 offered 100 has room for 47, so 47 join it and 53 go to the
            // ground.
            int32_t fits = INV_AMOUNT_MAX - slot.amount;
            int32_t added = amount < fits ? amount : fits;
            if (added > 0) {
                slot.amount += added;
                player_send_inventory_slot(p, i);
            }
            if (added < amount) {
                // past the largest stack: the rest lies at the player's feet
                server_add_ground_item(&g_server, p, p->mob.x, p->mob.y, item->id, amount - added,
                                       INV_DROP_LIFETIME);
            }
            return added;
        }
    }
    if (p->inv_count < MAX_INV_SIZE) {
        int slot = p->inv_count++;
        p->inventory[slot] = {item->id, amount, 0};
        player_send_inventory_slot(p, slot);
        return amount;
    }
    server_add_ground_item(&g_server, p, p->mob.x, p->mob.y, item->id, amount, INV_DROP_LIFETIME);
    return 0;
}

int32_t inv_room(const player* p, const item_config* item)
{
    DHC_ASSERT(p != nullptr);
    DHC_ASSERT(item != nullptr);
    // Held at 0 so that a count at or above the maximum never yields negative room.
    int32_t free_slots = p->inv_count < MAX_INV_SIZE ? MAX_INV_SIZE - p->inv_count : 0;
    if (item->not_stackable) {
        return free_slots;
    }
    for (int i = 0; i < p->inv_count; i++) {
        if (p->inventory[i].id == item->id) {
            return p->inventory[i].amount < INV_AMOUNT_MAX ? INV_AMOUNT_MAX - p->inventory[i].amount : 0;
        }
    }
    return free_slots > 0 ? INV_AMOUNT_MAX : 0;
}

void inv_remove_slot(player* p, int slot)
{
    DHC_ASSERT(p != nullptr);
    DHC_ASSERT(slot >= 0 && slot < p->inv_count);
    // Saved now because the shift below overwrites this slot.
    bool worn = p->inventory[slot].worn != 0;
    for (int i = slot; i + 1 < p->inv_count; i++) {
        p->inventory[i] = p->inventory[i + 1];
    }
    p->inv_count--;
    // Blanks the place left over at the end, which would otherwise keep a second copy of the last
    // item.
    p->inventory[p->inv_count] = {};
    player_send_inventory_remove(p, slot);
    // Runs after the count has dropped, so the recalculation no longer sees the removed item.
    if (worn) {
        player_send_sound(p, "click");
        player_recalc_equipment(p);
    }
}

int32_t inv_remove(player* p, int item_id, int32_t amount)
{
    DHC_ASSERT(p != nullptr);
    const item_config* item = item_of(item_id);
    DHC_ASSERT(item != nullptr);
    return remove_matching(p, item->not_stackable == 0, amount,
                           [item_id](const inv_slot& slot) { return slot.id == item_id; });
}

void inv_remove_by_name(player* p, const char* name, int32_t amount)
{
    DHC_ASSERT(p != nullptr);
    DHC_ASSERT(name != nullptr);
    const item_config* item = server_find_item_config(&g_server, name);
    DHC_ASSERT(item != nullptr);
    remove_matching(p, item->not_stackable == 0, amount,
                    [name](const inv_slot& slot) { return slot_has_name(slot, name); });
}

bool inv_held(const player* p, int item_id, int32_t amount)
{
    DHC_ASSERT(p != nullptr);
    const item_config* item = item_of(item_id);
    DHC_ASSERT(item != nullptr);
    return held_matching(p, item->not_stackable == 0, amount,
                         [item_id](const inv_slot& slot) { return slot.id == item_id; });
}

bool inv_held_by_name(const player* p, const char* name, int32_t amount)
{
    DHC_ASSERT(p != nullptr);
    DHC_ASSERT(name != nullptr);
    const item_config* item = server_find_item_config(&g_server, name);
    DHC_ASSERT(item != nullptr);
    return held_matching(p, item->not_stackable == 0, amount,
                         [name](const inv_slot& slot) { return slot_has_name(slot, name); });
}

bool inv_worn_by_name(const player* p, const char* name)
{
    DHC_ASSERT(p != nullptr);
    DHC_ASSERT(name != nullptr);
    for (int i = 0; i < p->inv_count; i++) {
        if (p->inventory[i].worn && slot_has_name(p->inventory[i], name)) {
            return true;
        }
    }
    return false;
}

bool inv_has_name(int item_id, const char* name)
{
    DHC_ASSERT(name != nullptr);
    const item_config* config = item_of(item_id);
    DHC_ASSERT(config != nullptr);
    return carries_name(config, name);
}

void inv_clear(player* p)
{
    DHC_ASSERT(p != nullptr);
    // Only the count is reset. Old entries stay in the array, but the loops here stop at
    // `inv_count`, and `inv_add` overwrites a slot completely when it takes it.
    p->inv_count = 0;
    p->inventory_changed = 1;
}

// Goes through refusals, then the item's script, then conflicts, and only then sets the flag.
// Nothing in the inventory is altered here before the script has agreed.
int player_wear(player* p, int slot)
{
    if (p->in_duel && p->duel_no_weapons) {
        player_send_message(p, "@yel@Weapons cannot be used during this duel!");
        return -1;
    }
    if (slot < 0 || slot >= p->inv_count || p->script_busy) {
        return -1;
    }
    const item_config* item = item_of(p->inventory[slot].id);
    if (item == nullptr || item->wear_flags == 0) {
        return -1;
    }
    // the script may refuse, and may change the inventory while it runs
    if (!script_engine_wearobj(g_server.lua, p, item) || slot >= p->inv_count ||
        p->inventory[slot].id != item->id) {
        return -1;
    }
    // Every other worn item sharing a conflict bit comes off. An item with flags 24 displaces one
    // with 8 and another with 16, while 33 and 322 share no bit and can be worn together.
    for (int i = 0; i < p->inv_count; i++) {
        if (i == slot || !p->inventory[i].worn) {
            continue;
        }
        const item_config* other = item_of(p->inventory[i].id);
        if (other != nullptr && (other->wear_flags & item->wear_flags & WEAR_CONFLICT_BITS) != 0) {
            p->inventory[i].worn = 0;
            player_send_inventory_slot(p, i);
        }
    }
    // The flag has to be set before the recalculation, which reads nothing but the flags to decide
    // what counts.
    p->inventory[slot].worn = 1;
    player_recalc_equipment(p);
    player_send_inventory_slot(p, slot);
    player_send_sound(p, "click");
    return 0;
}

int player_unwear(player* p, int slot)
{
    if (slot < 0 || slot >= p->inv_count || p->script_busy) {
        return -1;
    }
    const item_config* item = item_of(p->inventory[slot].id);
    if (item == nullptr || item->wear_flags == 0) {
        return -1;
    }
    p->inventory[slot].worn = 0;
    player_recalc_equipment(p);
    player_send_inventory_slot(p, slot);
    player_send_sound(p, "click");
    return 0;
}

// Rebuilds from the base values instead of adding or subtracting one item, so it gives the right
// result whatever changed and can be called repeatedly. The old values are kept only to tell
// whether anything differs.
void player_recalc_equipment(player* p)
{
    const uint8_t old_bonuses[5] = {p->bonus_aim, p->bonus_armour, p->bonus_magic, p->bonus_power,
                                    p->bonus_prayer};
    uint8_t old_sprites[MAX_ENTITY_SPRITES];
    std::memcpy(old_sprites, p->worn_sprites, sizeof(old_sprites));

    p->projectile = nullptr;
    p->bonus_aim = p->bonus_armour = p->bonus_magic = p->bonus_power = p->bonus_prayer = 1;
    // Starting from the design brings back a body part that an item taken off had hidden.
    std::memcpy(p->worn_sprites, p->design_sprites, sizeof(p->worn_sprites));
    for (int i = 0; i < p->inv_count; i++) {
        if (!p->inventory[i].worn) {
            continue;
        }
        const item_config* item = item_of(p->inventory[i].id);
        if (item == nullptr) {
            continue;
        }
        if (item->projectile != nullptr) {
            const projectile_config* shot = server_find_projectile(&g_server, item->projectile);
            if (shot != nullptr) {
                p->projectile = shot;
            }
        }
        // Bonuses are bytes; a sum past 255 wraps, as the client reads it.
        p->bonus_aim = static_cast<uint8_t>(p->bonus_aim + item->bonus_aim);
        p->bonus_armour = static_cast<uint8_t>(p->bonus_armour + item->bonus_armour);
        p->bonus_magic = static_cast<uint8_t>(p->bonus_magic + item->bonus_magic);
        p->bonus_power = static_cast<uint8_t>(p->bonus_power + item->bonus_power);
        p->bonus_prayer = static_cast<uint8_t>(p->bonus_prayer + item->bonus_prayer);
        int hidden = -1;
        int sprite = sprite_slot(item->wear_flags, &hidden);
        // Items are laid over in slot order, so when two write the same sprite slot the later one
        // shows.
        if (sprite >= 0) {
            // An item without an entity (65535) shows nothing: the byte wraps to 0.
            p->worn_sprites[sprite] = static_cast<uint8_t>(item->entity + 1);
        }
        if (hidden >= 0) {
            p->worn_sprites[hidden] = 0;
        }
    }

    const uint8_t new_bonuses[5] = {p->bonus_aim, p->bonus_armour, p->bonus_magic, p->bonus_power,
                                    p->bonus_prayer};
    // The flags are only raised, never lowered, so a change still waiting to be sent is not lost
    // when a second call finds no difference.
    if (std::memcmp(old_bonuses, new_bonuses, sizeof(old_bonuses)) != 0) {
        p->bonuses_changed = 1;
    }
    if (std::memcmp(old_sprites, p->worn_sprites, sizeof(old_sprites)) != 0) {
        p->appearance_changed = 1;
    }
}

bool player_take_item(player* p, ground_item* item)
{
    DHC_ASSERT(p != nullptr);
    DHC_ASSERT(item != nullptr);
    const item_config* config = item_of(item->item);
    DHC_ASSERT(config != nullptr);
    // Limiting the amount to the room means the later `inv_add` stores all of it and drops nothing
    // back on the ground.
    int32_t room = inv_room(p, config);
    int32_t amount = item->amount < room ? item->amount : room;
    // A respawning item is all or nothing: with room for 3 of 5 it is refused, while an ordinary
    // stack of 5 gives up 3 and keeps 2.
    if (amount < 1 || (item->respawns && amount < item->amount)) {
        char line[96];
        const char* name = config->name_count > 0 && config->names[0] != nullptr ? config->names[0] : "items";
        std::snprintf(line, sizeof(line), "You can't carry any more %s", name);
        player_send_message(p, line);
        return false;
    }
    if (item->respawns) {
        // Whole-number division: a `respawn` of 52 hides the item until 10 ticks from now.
        zone_hide_item(item, g_server.tick + config->respawn / 5);
    } else if (amount < item->amount) {
        item->amount -= amount; // the rest of the stack stays where it lay
    } else {
        // The amount and definition were read earlier, so nothing below touches `item` once it has
        // left the world.
        server_remove_ground_item(&g_server, item->uid);
    }
    inv_add(p, config, amount);
    player_send_sound(p, "takeobject");
    return true;
}
