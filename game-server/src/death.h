// A player's death (the killer's reward, bones, the items lost, the new
// start) and poison, which hurts at a fixed interval with a strength that
// fades.
#pragma once

#include <cstdint>

struct player;

constexpr int DEATH_ITEMS_KEPT = 3;          // kept when not skulled
constexpr int BONES_LIFETIME = 200;          // ticks the bones lie there
constexpr int LOST_ITEM_LIFETIME = 1000;     // ticks the lost items lie there
constexpr uint8_t POISON_FADE_ROUNDS = 4;    // poison rounds between two falls of the strength

// --- player_*: a player's death and poison (death.cpp) ---

// The player died, by the killer's hand or (killer none) otherwise: the
// killer is rewarded, bones and all but the kept items fall to the ground
// (a duel partner's win moves only the stakes), prayers go off and the
// player starts again at the start tile with full levels.
void player_die(player* p, player* killer);

// One poison round (every 31 ticks): immunity clears the poison; else the
// strength fades every fifth round and hurts, which can kill.
void player_process_poison(player* p);
