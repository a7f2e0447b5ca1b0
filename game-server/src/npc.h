// The server's record of a spawned NPC.
#pragma once

#include <cstdint>

#include "mob.h"

struct npc_config;
struct player;
struct server;

constexpr int NPC_CHASE_RANGE = 16;          // tiles from its spawn point an NPC chases a player
constexpr int NPC_DROP_LIFETIME = 200;       // ticks the drops of a kill lie on the ground
constexpr int NPC_RESPAWN_DIVISOR = 5;       // definition's respawn / 5 gives ticks
constexpr int NPC_WANDER_TRIES = 11;         // candidate tiles of one wander or retreat
constexpr int NPC_RETREAT_RANGE = 8;         // a retreat goes up to this far on each axis

// Aggression of a definition.
constexpr uint8_t NPC_PEACEFUL = 0;          // cannot be attacked
constexpr uint8_t NPC_ATTACKABLE = 1;
constexpr uint8_t NPC_FIGHTS_BACK = 2;       // also fights back and stands in the way
constexpr uint8_t NPC_HUNTS = 3;             // also hunts players

// Floor rule of wandering (`wander_floor`).
constexpr uint8_t WANDER_PLAIN_FLOOR = 1;    // only tiles without COLL_FLOOR_KIND
constexpr uint8_t WANDER_KIND_FLOOR = 2;     // only tiles with it

struct npc {
    struct mob mob;                      // common head; mob.is_npc == 1
    const npc_config* config = nullptr;
    int16_t talk_player = -1;            // player who last opened a conversation
    int16_t respawn_timer = 0;           // ticks until it comes back; not 0 = waiting
    int16_t wander_delay = 0;            // ticks before the next wander target
    uint16_t spawn_x = 0;
    uint16_t spawn_y = 0;
    uint8_t busy = 0;                    // held by a script conversation
    uint8_t regen = 0;                   // ticks until the next regeneration step
    uint8_t changed = 0;                 // placed or changed type; viewers must be told
};

// --- npc_*: one NPC (npc.cpp) ---

// Places the NPC on a tile without walking: viewers drop and re-add it, and
// its slot moves to the zone of the new tile.
void npc_move_to(npc* n, int x, int y);

// Binds another definition: viewers re-add the NPC, and its current levels
// go back to its base levels, which stay those it was spawned with.
void npc_set_config(npc* n, const npc_config* config);

// The NPC's walk of this tick: toward the player it fights or follows, a
// hunt, or a wander around its spawn point over the floors it may use.
void npc_process_movement(npc* n);

// An NPC that hunts picks a player near it to go after; true when it found
// one. Nothing while it is beaten (hitpoints at or below retreat_hits).
bool npc_hunt(npc* n);

// The NPC breaks off its fight and runs to a tile up to 8 away.
void npc_retreat(npc* n);

// The NPC was killed, by the killer or (none) otherwise: drops for the
// killer, the killer's experience, and the wait for its respawn at its spawn
// point with full levels. A killer held by a script keeps the NPC at 0
// hitpoints, without drops, until a script acts.
void npc_die(npc* n, player* killer);

// --- server_*: the world's NPC slots (npc.cpp) ---

// Spawns an NPC of the type on (x, y), its spawn point, with the definition's
// levels, in the first free slot. The slot, or -1 when no slot is free, the
// record cannot be made or the type is unknown (each with a line on stdout).
int server_add_npc(int type, int x, int y);

// Takes the NPC out of the world: it leaves its zone and its slot, and every
// player who names the slot lets go of it at once (a fight, an approach, a
// hunt, a pending action on it), so that an NPC added later in the same slot
// is never taken for this one. The record itself is freed at the end of the
// tick: until then no new NPC can be made at its address, so a rule that kept
// the pointer across a script call sees that its slot holds something else.
void server_remove_npc(npc* n);

// Frees the records of the NPCs removed since the last call; the tick's last
// step.
void server_free_removed_npcs(server* s);

// Spawns every NPC the map places (start-up, after the map is loaded).
void server_spawn_map_npcs(server* s);
