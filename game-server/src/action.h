// The action processor: what a player asked to do on the world (talk to,
// attack, use an item on, cast on, take, drop, open) waits in the player's
// pending action until the player has arrived, and is then carried out by the
// script event or the built-in rule of its kind.
//
// Every tick an action runs (it is cleared and done), waits (it stays for the
// next tick, the player is still on the way), is dropped (cleared), or is
// given up (cleared together with the path).
#pragma once

#include <cstdint>

struct player;

// Pending action kinds, in `player::action`, with the targets each reads.
enum action_kind : uint8_t {
    ACTION_NONE,            // nothing pending
    ACTION_NPC_ATTACK,      // action_npc
    ACTION_NPC_USEWITH,     // action_slot on action_npc
    ACTION_NPC_TALK,        // action_npc
    ACTION_NPC_CAST,        // action_spell on action_npc
    ACTION_INV_DROP,        // action_slot
    ACTION_INV_OP1,         // action_slot
    ACTION_INV_USEWITH,     // action_slot on action_slot2
    ACTION_INV_CAST,        // action_spell on action_slot
    ACTION_ITEM_TAKE,       // action_item at action_item_x, action_item_y
    ACTION_ITEM_USEWITH,    // action_slot on the ground item
    ACTION_ITEM_CAST,       // action_spell on the ground item
    ACTION_PLAYER_ATTACK,   // action_player
    ACTION_PLAYER_CAST,     // action_spell on action_player
    ACTION_BOUND_OP1,       // action_bound_x, action_bound_y, action_bound_dir
    ACTION_BOUND_OP2,       // the same
    ACTION_BOUND_USEWITH,   // action_slot on the bound
    ACTION_LOC_USEWITH,     // action_slot on the loc at action_loc_x, action_loc_y
    ACTION_LOC_OP1,         // action_loc_x, action_loc_y
    ACTION_LOC_OP2,         // the same
    ACTION_SELF_CAST,       // action_spell
    ACTION_LOC_CAST,        // action_spell on the loc
};

constexpr int ACTION_NPC_REACH = 2;          // within this range an NPC is talked to or given an item
constexpr int ACTION_CAST_RANGE = 4;         // tiles from which a spell reaches its target
constexpr int ACTION_DROP_LIFETIME = 200;    // ticks a dropped item lies on the ground

// The player's pending action of this tick; once per tick for every
// logged-in player, after its fight and before its walk. The script events it
// raises may free NPCs and flag players for removal; the player record itself
// stays valid until the tick frees it.
void player_process_action(player* p);
