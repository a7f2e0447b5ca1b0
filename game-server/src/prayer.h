// Prayers: switching them on and off at the player's request, and the drain
// of prayer points while they are on.
#pragma once

struct player;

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
