#include "action.h"

#include <cstdio>

#include "combat.h"
#include "duel.h"
#include "inventory.h"
#include "magic.h"
#include "mob.h"
#include "npc.h"
#include "player.h"
#include "protocol/outgoing.h"
#include "script.h"
#include "server.h"
#include "server_world.h"
#include "view.h"
#include "zone.h"

namespace {

// What one tick does with the action.
enum class outcome {
    wait,      // leave it for the next tick
    drop,      // clear the action
    give_up,   // clear the action and the path
};

constexpr const char* BUSY_FIGHTING = "You are already busy fighting!";
constexpr const char* CANT_ATTACK = "I can't attack that";
constexpr const char* NO_CLEAR_SHOT = "I can't get a clear shot from here";

server* world_of(const player* p)
{
    return p->mob.server;
}

bool path_done(const mob* m)
{
    return m->path_pos == m->path_len;
}

void clear_path(mob* m)
{
    m->path_pos = 0;
    m->path_len = 0;
}

// The NPC of the slot when it is there: spawned and not waiting to respawn.
npc* npc_there(const server* s, int id)
{
    if (id < 0 || id >= MAX_NPC_SLOTS) {
        return nullptr;
    }
    npc* n = s->npcs[id];
    if (n == nullptr || n->respawn_timer != 0 || n->config == nullptr) {
        return nullptr;
    }
    return n;
}

// Another player who is in the world and not on the way out.
player* player_there(const server* s, const player* self, int id)
{
    if (id < 0 || id >= MAX_PLAYERS) {
        return nullptr;
    }
    player* t = s->players[id];
    if (t == nullptr || t == self || !player_is_logged_in(t) || t->removal) {
        return nullptr;
    }
    return t;
}

bool slot_valid(const player* p, int slot)
{
    return slot < p->inv_count && slot < MAX_INV_SIZE;
}

// The definition of the item in a valid slot, or none for an item the
// definitions do not know (a character saved with an item since removed).
const item_config* slot_config(const player* p, int slot)
{
    if (!slot_valid(p, slot)) {
        return nullptr;
    }
    return server_item_config(world_of(p), p->inventory[slot].id);
}

// An NPC only counts as having moved on once a script freed its slot.
bool npc_still(const server* s, int id, const npc* n)
{
    return id >= 0 && id < MAX_NPC_SLOTS && s->npcs[id] == n;
}

// A ranged weapon shoots from where the player stands when the target is
// within the projectile's range: no need to walk any closer.
void stop_when_in_range(player* p, const mob* target)
{
    if (p->projectile != nullptr && mob_distance(&p->mob, target->x, target->y) <= p->projectile->range) {
        clear_path(&p->mob);
    }
}

// Moves the NPC one tile at once (a step of its walk), keeping its zone
// entry with it.
void npc_step_to(npc* n, int x, int y)
{
    mob* m = &n->mob;
    int old_x = m->x;
    int old_y = m->y;
    m->path_x[0] = static_cast<uint16_t>(x);
    m->path_y[0] = static_cast<uint16_t>(y);
    m->path_pos = 0;
    m->path_len = 1;
    mob_walk_step(m);
    zone* from = zone_get(old_x, old_y);
    zone* to = zone_get(m->x, m->y);
    if (from != to) {
        if (from != nullptr) {
            zone_remove_npc(from, m->id);
        }
        if (to != nullptr) {
            zone_add_npc(to, m->id);
        }
    }
}

// An NPC that agreed to talk while the player stands on its tile steps to
// the first neighbour with a clear walking line, or stays.
void npc_step_aside(npc* n)
{
    constexpr int STEPS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& step : STEPS) {
        int x = n->mob.x + step[0];
        int y = n->mob.y + step[1];
        if (mob_path_clear(&n->mob, x, y, false)) {
            npc_step_to(n, x, y);
            return;
        }
    }
}

// --- by kind ---

outcome attack_npc(player* p)
{
    if (p->mob.in_combat) {
        player_send_message(p, BUSY_FIGHTING);
        return outcome::drop;
    }
    npc* n = npc_there(world_of(p), p->action_npc);
    if (n == nullptr) {
        return outcome::drop;
    }
    if (n->config->aggression == 0) {
        player_send_message(p, CANT_ATTACK);
        return outcome::drop;
    }
    stop_when_in_range(p, &n->mob);
    p->mob.combat_npc = static_cast<int16_t>(n->mob.id);
    return outcome::drop;
}

// Talking to an NPC and using an item on it: from within 2 along a clear
// walking line; further away the player is sent to the NPC once its own
// walk has ended.
outcome near_npc(player* p, uint8_t kind)
{
    server* s = world_of(p);
    npc* n = npc_there(s, p->action_npc);
    if (n == nullptr) {
        return outcome::drop;
    }
    const item_config* item = nullptr;
    if (kind == ACTION_NPC_USEWITH) {
        item = slot_config(p, p->action_slot);
        if (item == nullptr) {
            return outcome::drop;
        }
    }
    mob* m = &p->mob;
    if (!mob_within_range(m, n->mob.x, n->mob.y, ACTION_NPC_REACH)) {
        if (path_done(m)) {
            m->follow_player = -1;
            m->approach_npc = static_cast<int16_t>(n->mob.id);
        }
        return outcome::wait;
    }
    if (!mob_path_clear(m, n->mob.x, n->mob.y, false)) {
        return path_done(m) ? outcome::drop : outcome::wait;
    }

    p->action = ACTION_NONE;
    clear_path(m);
    m->approach_npc = -1;
    uint16_t id = n->mob.id;
    if (kind == ACTION_NPC_USEWITH) {
        script_engine_usenpc(s->lua, p, n, item);
        return outcome::drop;
    }
    if (n->busy) {
        char text[SYSTEM_MESSAGE_SIZE];
        const char* name = n->config->name_count > 0 && n->config->names[0] != nullptr ? n->config->names[0] : "";
        std::snprintf(text, sizeof(text), "%s is busy at the moment", name);
        player_send_message(p, text);
        return outcome::drop;
    }
    bool accepted = script_engine_talknpc(s->lua, p, n);
    if (!npc_still(s, id, n)) {
        return outcome::drop;  // the script took the NPC away
    }
    if (accepted) {
        n->talk_player = static_cast<int16_t>(p->mob.id);
        if (n->mob.x == m->x && n->mob.y == m->y) {
            npc_step_aside(n);
        }
    }
    mob_face(m, n->mob.x, n->mob.y);
    return outcome::drop;
}

outcome cast_on_npc(player* p)
{
    server* s = world_of(p);
    npc* n = npc_there(s, p->action_npc);
    if (n == nullptr || p->action_spell == nullptr) {
        return outcome::give_up;
    }
    if (!mob_within_range(&p->mob, n->mob.x, n->mob.y, ACTION_CAST_RANGE)) {
        return outcome::wait;
    }
    if (!p->mob.in_combat) {
        clear_path(&p->mob);
    }
    p->action = ACTION_NONE;
    if (n->config->aggression == 0) {
        player_send_message(p, CANT_ATTACK);
        return outcome::drop;
    }
    const spell_config* spell = p->action_spell;
    if (player_can_cast(p, spell)) {
        if (mob_path_clear(&p->mob, n->mob.x, n->mob.y, true)) {
            script_engine_spellnpc(s->lua, p, n, spell);
        } else {
            player_send_message(p, NO_CLEAR_SHOT);
        }
    }
    return outcome::drop;
}

// An item dropped once the player stands still with no trade or duel window
// open, unless the script keeps it in the inventory.
outcome drop_item(player* p)
{
    server* s = world_of(p);
    if (!slot_valid(p, p->action_slot)) {
        return outcome::drop;
    }
    if (p->mob.path_len != 0 || p->trade_open || p->duel_open) {
        return outcome::wait;
    }
    int slot = p->action_slot;
    const item_config* item = slot_config(p, slot);
    p->action = ACTION_NONE;
    if (item == nullptr) {
        return outcome::drop;
    }
    uint16_t id = p->inventory[slot].id;
    if (!script_engine_dropobj(s->lua, p, item)) {
        return outcome::drop;
    }
    // The script may have moved the inventory: drop only what is still there.
    if (!slot_valid(p, slot) || p->inventory[slot].id != id) {
        return outcome::drop;
    }
    int32_t amount = p->inventory[slot].amount;
    inv_remove_slot(p, slot);
    server_add_ground_item(s, p, p->mob.x, p->mob.y, id, amount, ACTION_DROP_LIFETIME);
    return outcome::drop;
}

outcome inventory_op(player* p)
{
    const item_config* item = slot_config(p, p->action_slot);
    p->action = ACTION_NONE;
    if (item != nullptr) {
        script_engine_opinv(world_of(p)->lua, p, item);
    }
    return outcome::drop;
}

outcome inventory_use(player* p)
{
    const item_config* item = slot_config(p, p->action_slot);
    const item_config* other = slot_config(p, p->action_slot2);
    p->action = ACTION_NONE;
    if (item != nullptr && other != nullptr) {
        script_engine_useinv(world_of(p)->lua, p, item, other);
    }
    return outcome::drop;
}

outcome inventory_cast(player* p)
{
    const item_config* item = slot_config(p, p->action_slot);
    p->action = ACTION_NONE;
    if (item != nullptr && p->action_spell != nullptr && player_can_cast(p, p->action_spell)) {
        script_engine_spellinv(world_of(p)->lua, p, item);
    }
    return outcome::drop;
}

// Room for one more of the item: a free slot, or a stack of it to join.
bool has_room_for(const player* p, const item_config* item)
{
    return p->inv_count < MAX_INV_SIZE || (!item->not_stackable && inv_held(p, item->id, 1));
}

outcome take_item(player* p)
{
    server* s = world_of(p);
    ground_item* found = zone_find_item(p, p->action_item_x, p->action_item_y, p->action_item);
    if (found == nullptr) {
        return outcome::drop;
    }
    const item_config* item = server_item_config(s, found->item);
    if (item == nullptr || !player_can_see_item(p, found) || !has_room_for(p, item)) {
        return outcome::drop;
    }
    if (!mob_reaches_item(&p->mob, found)) {
        return outcome::wait;
    }
    p->action = ACTION_NONE;
    // The script sees a copy: natives that add ground items may move the entry.
    const ground_item copy = *found;
    if (script_engine_takeobj(s->lua, p, &copy)) {
        return outcome::drop;
    }
    ground_item* still = zone_find_item_by_uid(p, copy.uid, copy.x, copy.y);
    if (still != nullptr && has_room_for(p, item)) {
        player_take_item(p, still);
    }
    return outcome::drop;
}

outcome use_on_item(player* p)
{
    server* s = world_of(p);
    const ground_item* found = nullptr;
    if (slot_valid(p, p->action_slot)) {
        found = zone_find_item(p, p->action_item_x, p->action_item_y, p->action_item);
    }
    if (found == nullptr) {
        return outcome::drop;
    }
    if (!mob_reaches_item(&p->mob, found)) {
        return outcome::wait;
    }
    p->action = ACTION_NONE;
    const item_config* ground = server_item_config(s, found->item);
    const item_config* item = slot_config(p, p->action_slot);
    if (ground != nullptr && item != nullptr) {
        script_engine_useobj(s->lua, p, ground, found->x, found->y, item);
    }
    return outcome::drop;
}

outcome cast_on_item(player* p)
{
    server* s = world_of(p);
    const ground_item* found = zone_find_item(p, p->action_item_x, p->action_item_y, p->action_item);
    if (found == nullptr || p->action_spell == nullptr) {
        return outcome::drop;
    }
    mob* m = &p->mob;
    if (mob_distance(m, found->x, found->y) > ACTION_CAST_RANGE) {
        return path_done(m) ? outcome::drop : outcome::wait;
    }
    p->action = ACTION_NONE;
    if (!mob_path_clear(m, found->x, found->y, true)) {
        player_send_message(p, "@que@I can't see the object from here");
        return outcome::drop;
    }
    if (player_can_cast(p, p->action_spell)) {
        clear_path(m);
        const ground_item copy = *found;
        script_engine_spellobj(s->lua, p, p->action_spell, &copy);
    }
    return outcome::drop;
}

outcome attack_player(player* p)
{
    if (p->mob.in_combat) {
        player_send_message(p, BUSY_FIGHTING);
        return outcome::drop;
    }
    player* target = player_there(world_of(p), p, p->action_player);
    if (target == nullptr) {
        return outcome::drop;
    }
    stop_when_in_range(p, &target->mob);
    p->mob.combat_player = static_cast<int16_t>(target->mob.id);
    return outcome::drop;
}

outcome cast_on_player(player* p)
{
    server* s = world_of(p);
    player* target = player_there(s, p, p->action_player);
    if (target == nullptr || p->action_spell == nullptr) {
        return outcome::give_up;
    }
    if (!mob_within_range(&p->mob, target->mob.x, target->mob.y, ACTION_CAST_RANGE)) {
        return outcome::wait;
    }
    if (p->in_duel && p->duel_no_magic) {
        player_send_message(p, "@yel@Magic cannot be used during this duel!");
        return outcome::drop;
    }
    if (!p->mob.in_combat) {
        clear_path(&p->mob);
    }
    p->action = ACTION_NONE;
    const spell_config* spell = p->action_spell;
    if (player_can_attack(p, target) && player_can_cast(p, spell)) {
        if (mob_path_clear(&p->mob, target->mob.x, target->mob.y, true)) {
            script_engine_spellplayer(s->lua, p, target, spell);
        } else {
            player_send_message(p, NO_CLEAR_SHOT);
        }
    }
    return outcome::drop;
}

// Bounds and locs: the script gets a copy of the zone's entry, which a
// native may replace while the event runs.
outcome bound_action(player* p, uint8_t kind)
{
    server* s = world_of(p);
    const zone_bound* found = zone_find_bound(p->action_bound_x, p->action_bound_y, p->action_bound_dir);
    const item_config* item = nullptr;
    if (kind == ACTION_BOUND_USEWITH) {
        item = slot_config(p, p->action_slot);
        if (!slot_valid(p, p->action_slot)) {
            found = nullptr;
        }
    }
    if (found == nullptr) {
        return outcome::give_up;
    }
    if (!mob_reaches_bound(&p->mob, found)) {
        return outcome::wait;
    }
    const zone_bound bound = *found;
    p->action = ACTION_NONE;
    switch (kind) {
    case ACTION_BOUND_OP1:
        clear_path(&p->mob);
        script_engine_opbound1(s->lua, p, &bound);
        break;
    case ACTION_BOUND_OP2:
        clear_path(&p->mob);
        script_engine_opbound2(s->lua, p, &bound);
        break;
    default:
        if (item != nullptr) {
            script_engine_usebound(s->lua, p, &bound, item);
        }
        break;
    }
    return outcome::drop;
}

// A loc is acted on once the player is beside it and has finished walking,
// so passing next to it on the way there does not count.
outcome loc_action(player* p, uint8_t kind)
{
    server* s = world_of(p);
    const zone_loc* found = zone_find_loc(p->action_loc_x, p->action_loc_y);
    const item_config* item = nullptr;
    if (kind == ACTION_LOC_USEWITH) {
        item = slot_config(p, p->action_slot);
        if (!slot_valid(p, p->action_slot)) {
            found = nullptr;
        }
    }
    if (found == nullptr || (kind == ACTION_LOC_CAST && p->action_spell == nullptr)) {
        return outcome::give_up;
    }
    if (!mob_reaches_loc(&p->mob, found) || !path_done(&p->mob)) {
        return outcome::wait;
    }
    const zone_loc loc = *found;
    p->action = ACTION_NONE;
    switch (kind) {
    case ACTION_LOC_OP1:
        script_engine_oploc1(s->lua, p, &loc);
        break;
    case ACTION_LOC_OP2:
        script_engine_oploc2(s->lua, p, &loc);
        break;
    case ACTION_LOC_CAST:
        if (player_can_cast(p, p->action_spell)) {
            script_engine_spellloc(s->lua, p, p->action_spell, &loc);
        }
        break;
    default:
        if (item != nullptr) {
            script_engine_useloc(s->lua, p, &loc, item);
        }
        break;
    }
    return outcome::drop;
}

// Kinds refused while the player fights: everything that needs walking or
// the inventory, but not attacks, casts on mobs and casts on oneself.
// Whether the action would use up, drop or hand over an item staked in the
// player's running duel (the winner is owed what the confirm screen showed);
// the player is told so.
bool uses_staked_item(player* p, uint8_t kind)
{
    auto staked = [p](int slot) {
        return slot >= 0 && slot < p->inv_count && duel_refuse_staked(p, p->inventory[slot].id);
    };
    switch (kind) {
    case ACTION_INV_USEWITH:
        return staked(p->action_slot) || staked(p->action_slot2);
    case ACTION_NPC_USEWITH:
    case ACTION_INV_DROP:
    case ACTION_INV_OP1:
    case ACTION_INV_CAST:
    case ACTION_ITEM_USEWITH:
    case ACTION_BOUND_USEWITH:
    case ACTION_LOC_USEWITH:
        return staked(p->action_slot);
    default:
        return false;
    }
}

bool refused_in_combat(uint8_t kind)
{
    switch (kind) {
    case ACTION_NPC_USEWITH:
    case ACTION_NPC_TALK:
    case ACTION_INV_DROP:
    case ACTION_INV_OP1:
    case ACTION_INV_USEWITH:
    case ACTION_INV_CAST:
    case ACTION_ITEM_TAKE:
    case ACTION_ITEM_USEWITH:
    case ACTION_ITEM_CAST:
    case ACTION_BOUND_OP1:
    case ACTION_BOUND_OP2:
    case ACTION_BOUND_USEWITH:
    case ACTION_LOC_USEWITH:
    case ACTION_LOC_OP1:
    case ACTION_LOC_OP2:
    case ACTION_LOC_CAST:
        return true;
    default:
        return false;
    }
}

// A spell on oneself is allowed while fighting but not in a duel.
void cast_on_self(player* p)
{
    p->action = ACTION_NONE;
    if (p->in_duel) {
        player_send_message(p, "You can't do that during a duel!");
        return;
    }
    if (p->script_busy || p->design_open || p->action_spell == nullptr) {
        return;
    }
    if (player_can_cast(p, p->action_spell)) {
        script_engine_spellself(world_of(p)->lua, p, p->action_spell);
    }
}

outcome run_kind(player* p, uint8_t kind)
{
    switch (kind) {
    case ACTION_NPC_ATTACK: return attack_npc(p);
    case ACTION_NPC_USEWITH:
    case ACTION_NPC_TALK: return near_npc(p, kind);
    case ACTION_NPC_CAST: return cast_on_npc(p);
    case ACTION_INV_DROP: return drop_item(p);
    case ACTION_INV_OP1: return inventory_op(p);
    case ACTION_INV_USEWITH: return inventory_use(p);
    case ACTION_INV_CAST: return inventory_cast(p);
    case ACTION_ITEM_TAKE: return take_item(p);
    case ACTION_ITEM_USEWITH: return use_on_item(p);
    case ACTION_ITEM_CAST: return cast_on_item(p);
    case ACTION_PLAYER_ATTACK: return attack_player(p);
    case ACTION_PLAYER_CAST: return cast_on_player(p);
    case ACTION_BOUND_OP1:
    case ACTION_BOUND_OP2:
    case ACTION_BOUND_USEWITH: return bound_action(p, kind);
    case ACTION_LOC_USEWITH:
    case ACTION_LOC_OP1:
    case ACTION_LOC_OP2:
    case ACTION_LOC_CAST: return loc_action(p, kind);
    default: return outcome::wait;  // nothing of a kind we do not know
    }
}

} // namespace

void player_process_action(player* p)
{
    if (!player_is_logged_in(p) || p->removal || p->action == ACTION_NONE) {
        return;
    }
    uint8_t kind = p->action;
    if (kind == ACTION_SELF_CAST) {
        cast_on_self(p);
        return;
    }
    if (kind > ACTION_LOC_CAST) {
        return;
    }
    if (p->mob.in_combat && refused_in_combat(kind)) {
        player_send_message(p, "You can't do that whilst you are fighting");
        p->action = ACTION_NONE;
        return;
    }
    if (p->script_busy || p->design_open) {
        p->action = ACTION_NONE;
        return;
    }
    if (p->in_duel && uses_staked_item(p, kind)) {
        p->action = ACTION_NONE;
        return;
    }
    outcome result = run_kind(p, kind);
    // Events run with the action already cleared: whatever they recorded
    // anew is kept.
    if (result != outcome::wait && p->action == kind) {
        p->action = ACTION_NONE;
    }
    if (result == outcome::give_up) {
        clear_path(&p->mob);
    }
}
