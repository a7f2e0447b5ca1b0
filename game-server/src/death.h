// A player's death: the killer's reward, bones, the items lost, the new
// start. Poison, which can kill, is the fight's (combat.h).
#pragma once

#include <cstdint>

struct player;

constexpr int DEATH_ITEMS_KEPT = 3;          // kept when not skulled
constexpr int BONES_LIFETIME = 200;          // ticks the bones lie there
constexpr int LOST_ITEM_LIFETIME = 1000;     // ticks the lost items lie there

// --- player_*: a player's death and poison (death.cpp) ---

// The player died, by the killer's hand or (killer none) otherwise: the
// killer is rewarded, bones and all but the kept items fall to the ground
// (a duel partner's win moves only the stakes), prayers go off and the
// player starts again at the start tile with full levels.
void player_die(player* p, player* killer);
