// Switching prayers on and off at the player's request.
#pragma once

struct player;

// Switches the prayer on when the player may use it: a current prayer level
// above 0, a defined prayer (0 to 13) and a base level that reaches it. The
// other prayers of its exclusive group go off. During a duel without prayers
// the player is told so and the client's flags are corrected instead.
void player_prayer_on(player* p, int number);

// Switches a defined prayer (0 to 13) off when it is on.
void player_prayer_off(player* p, int number);
