// NPCs of thirty types drawn in one of several looks: variant definitions
// appended to the client's NPC table, picked by a roll seeded with the NPC's
// server index, so the same NPC always looks the same. The server and every
// message keep the base type.
#pragma once

#include <cstdint>

constexpr int DIVERSE_NPCS_BASES = 30;
constexpr int DIVERSE_NPCS_VARIANTS = 90;
constexpr int DIVERSE_NPCS_ROOM = 100;     // records added to the table

// per base type, the id of its first variant; -1 until grown (or when the
// base is not in the table)
extern int32_t npc_variant_first[DIVERSE_NPCS_BASES];
extern int npc_variants_built;

// The definition id for an NPC of `type` at `server_index`; grows the table
// on the first call. A type without variants comes back unchanged.
int diverse_npcs_get_type(int type, int server_index);
// Grows the table by the variants and gives three definitions new texts.
void diverse_npcs_init();
// 0..n-1 from a fresh generator seeded with `seed` alone.
int diverse_npcs_roll(int seed, int n);
// Forgets the growth (the table was reloaded).
void diverse_npcs_reset();
