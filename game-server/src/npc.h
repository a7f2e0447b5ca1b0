// The server's record of a spawned NPC.
#pragma once

#include <cstdint>

#include "mob.h"

struct npc_config;

constexpr int MAX_NPCS = 2000;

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

// Places the NPC on a tile without walking: viewers drop and re-add it, and
// its slot moves to the zone of the new tile.
void npc_move_to(npc* n, int x, int y);
