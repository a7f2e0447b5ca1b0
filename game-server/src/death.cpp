#include "death.h"

#include <cstdio>

#include "codec.h"
#include "duel.h"
#include "inventory.h"
#include "leave.h"
#include "player.h"
#include "prayer.h"
#include "protocol/outgoing.h"
#include "server.h"
#include "server_world.h"
#include "stat.h"

namespace {

constexpr uint64_t VALUE_ABOVE_ALL = ~0ull; // above every item value

bool fighting_each_other(const player* a, const player* b)
{
    return a->mob.in_combat && b->mob.in_combat && a->mob.combat_player == static_cast<int16_t>(b->mob.id) &&
           b->mob.combat_player == static_cast<int16_t>(a->mob.id);
}

bool duelling(const player* a, const player* b)
{
    return a->in_duel && b->in_duel && a->duel_target == static_cast<int16_t>(b->mob.id) &&
           b->duel_target == static_cast<int16_t>(a->mob.id);
}

void end_duel(player* p)
{
    p->in_duel = 0;
    p->duel_count = 0;
    p->duel_target = -1;
}

// The slot lost next: the last stackable item of the scan, unless a
// non-stackable one cheaper than it (or than everything, before the first
// stack) comes later. An item without a definition is worth nothing.
int slot_to_lose(const player* p)
{
    uint64_t reference = VALUE_ABOVE_ALL;
    int chosen = 0;
    for (int i = 0; i < p->inv_count; i++) {
        const item_config* item = server_item_config(p->mob.server, p->inventory[i].id);
        uint64_t value = item != nullptr ? item->value : 0;
        bool stackable = item != nullptr && !item->not_stackable;
        if (stackable || value < reference) {
            chosen = i;
            reference = value;
        }
    }
    return chosen;
}

// All but the kept items go to the ground on the dead player's tile.
void lose_items(player* p, player* killer)
{
    server* s = p->mob.server;
    int kept = DEATH_ITEMS_KEPT;
    if (p->skulled) {
        kept = 0;
        p->skulled = 0;
    }
    if (p->prayers[PRAYER_PROTECT_ITEM]) {
        kept++;
    }
    const player* owner = killer != nullptr ? killer : p;
    while (p->inv_count > kept) {
        int slot = slot_to_lose(p);
        inv_slot lost = p->inventory[slot];
        const item_config* item = server_item_config(s, lost.id);
        int32_t amount = item == nullptr || item->not_stackable ? 1 : lost.amount;
        inv_remove_slot(p, slot);
        if (item != nullptr) {
            server_add_ground_item(s, owner, p->mob.x, p->mob.y, lost.id, amount, LOST_ITEM_LIFETIME);
        }
    }
}

} // namespace

void player_die(player* p, player* killer)
{
    server* s = p->mob.server;
    mob& m = p->mob;
    if (killer != nullptr && fighting_each_other(killer, p)) {
        player_send_sound(killer, "victory");
        player_give_kill_xp(killer, &m);
    }
    bool duel_win = killer != nullptr && duelling(killer, p);
    // Death to anything but the duel partner ends the duel for both; the
    // stakes stay where they are and the inventory follows the death rules.
    if (!duel_win) {
        duel_abandon(p);
    }

    mob_restore(&m);
    for (int i = 0; i < PLAYER_ATTACK_HISTORY; i++) {
        p->attacked_ids[i] = -1;
        p->attacked_by_ids[i] = -1;
        p->attacked_ticks[i] = 0;
        p->attacked_by_ticks[i] = 0;
    }
    p->poison = 0;
    m.path_pos = 0;
    m.path_len = 0;
    p->action = 0;
    m.follow_player = -1;
    m.approach_npc = -1;
    // A trade or duel screen open at death (poison needs no fight) closes
    // for both sides.
    if (p->trade_open || p->duel_open) {
        player_close_interfaces(p);
    }
    p->trading_player = -1;
    p->design_open = 0;

    if (killer != nullptr && (killer->mob.combat_player == static_cast<int16_t>(m.id))) {
        mob_combat_reset(&killer->mob);
    }
    // A world without bones has nothing to drop here.
    const player* owner = killer != nullptr ? killer : p;
    if (const item_config* bones = server_find_item_config(s, "bones")) {
        server_add_ground_item(s, owner, m.x, m.y, bones->id, 1, BONES_LIFETIME);
    }
    // A duel lost to the partner moves the stakes, not the inventory.
    if (duel_win) {
        duel_hand_over_stakes(p, killer);
    } else {
        lose_items(p, killer);
    }

    player_prayers_off(p);
    player_send_death(p);
    p->stats_changed = 1;
    p->poison = 0;
    p->poison_delay = 0;
    p->appearance_changed = 1;

    if (killer != nullptr) {
        if (killer->duel_target == static_cast<int16_t>(m.id)) {
            end_duel(killer);
        }
        char name[32];
        decode_username(p->username, name, sizeof(name));
        char line[64];
        std::snprintf(line, sizeof(line), "You have defeated %s!", name);
        player_send_message(killer, line);
    }
    end_duel(p);
    player_teleport(p, s->start_tile_x, s->start_tile_y);
    player_send_sound(p, "death");
}
