// Prayers: switching them on and off at the player's request, and the drain
// of prayer points while they are on.
#pragma once

struct player;

// Prayer numbers (their order in the prayer definitions) that rules read.
constexpr int PRAYER_DEFENCE_5 = 0;
constexpr int PRAYER_STRENGTH_5 = 1;
constexpr int PRAYER_ATTACK_5 = 2;
constexpr int PRAYER_DEFENCE_10 = 3;
constexpr int PRAYER_STRENGTH_10 = 4;
constexpr int PRAYER_ATTACK_10 = 5;
constexpr int PRAYER_RESTORE_STATS = 6;      // lowered stats recover every 51 ticks
constexpr int PRAYER_RESTORE_HITS = 7;       // hitpoints recover every 51 ticks
constexpr int PRAYER_PROTECT_ITEM = 8;       // one item more kept at death
constexpr int PRAYER_DEFENCE_15 = 9;
constexpr int PRAYER_STRENGTH_15 = 10;
constexpr int PRAYER_ATTACK_15 = 11;
constexpr int PRAYER_PROTECT_MELEE = 12;     // no damage from NPC melee
constexpr int PRAYER_PROTECT_MISSILES = 13;  // no shots from players

// --- player_*: a player's prayers (prayer.cpp) ---

// Switches the prayer on when the player may use it: a current prayer level
// above 0, a defined prayer (0 to 13) and a base level that reaches it. The
// other prayers of its exclusive group go off. During a duel without prayers
// the player is told so and the client's flags are corrected instead.
void player_prayer_on(player* p, int number);

// Switches a defined prayer (0 to 13) off when it is on.
void player_prayer_off(player* p, int number);

// Switches every prayer off when any is on; used on death and when a duel
// without prayers starts.
void player_prayers_off(player* p);

// The prayer drain, run every fourth tick: with E the drain of the prayers
// that are on less 3.15% per point of prayer bonus, E of 60 or more takes
// E / 60 points each run, a smaller E one point every 60 / E + 1 runs.
// Running out switches every prayer off.
void player_drain_prayer(player* p);
