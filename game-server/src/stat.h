// Skills: experience and levels, the combat level, the skill success roll,
// boosts, drains and heals, the periodic return of levels to their base, the
// experience of a kill.
#pragma once

#include <array>
#include <cstdint>

#include "mob.h"

struct player;

constexpr int XP_TABLE_SIZE = 100;       // entry 0 and one per level 1 to 99
constexpr int MAX_STAT_LEVEL = 99;       // highest level experience gives
constexpr int STAT_LEVEL_MAX = 255;      // a level is a byte: every change stops at 0 and here
constexpr int32_t MAX_XP = 2147483647;   // quarter points; experience stops here

// Skill names as messages, chat commands and the database columns spell
// them, by skill number.
inline constexpr const char* SKILL_NAMES[MAX_SKILL_ID] = {
    "attack",  "defence",  "strength",  "hitpoints",  "ranged",   "prayer",   "magic",  "cooking",
    "woodcutting", "fletching", "fishing", "firemaking", "crafting", "smithing", "mining", "herblaw",
};

// --- stat_*: experience, levels and the skill roll (stat.cpp) ---

// Builds the experience table; called once at start-up, before any level is
// read from experience.
void stat_init_xp_table();

// The table: entry L is the experience, in quarter points, at which level
// L + 1 begins; entry 0 is 0.
const std::array<int32_t, XP_TABLE_SIZE>& stat_xp_table();

// The level (1 to 99) that the experience reaches.
int stat_level_for_xp(int32_t xp);

// Attack to magic (0 to 6) count toward the combat level.
bool stat_is_combat(int stat);

// Gives (amount + per_level x base level) x the server's and the player's
// experience multipliers; either multiplier 0 gives nothing. Experience
// stays within 0 to MAX_XP. A level-up plays "advance", tells the player
// how many levels were gained, raises current and base level by that many
// and sends the stat; otherwise only the stat's experience is sent.
void stat_advance(player* p, int stat, int32_t amount, int32_t per_level);

// The success roll of gathering and making skills: the chance out of 256
// runs from low at level 1 to high at level 99 of the current level.
bool stat_random(const mob* m, int stat, int low, int high);

// Boosts, drains and heals of the current level, worked out in a wider type
// and held to 0..STAT_LEVEL_MAX (levels are bytes and never wrap). percent
// is of the base level, except for stat_sub,
// where it is of the current level.
// A boost does not stack: a boosted stat starts again from its base.
void stat_add(mob* m, int stat, int amount, int percent);
// Lowers the current level, not below 0.
void stat_sub(mob* m, int stat, int amount, int percent);
// Moves the current level toward its base: a lowered stat rises to at most
// its base, a boosted one falls to at most base + amount + percent.
void stat_heal(mob* m, int stat, int amount, int percent);

// Current level above / below the base.
bool stat_is_up(const mob* m, int stat);
bool stat_is_down(const mob* m, int stat);

// --- mob_*: the experience of any fighter (stat.cpp) ---

// Experience of a kill in quarter points, from the base levels of the victim.
int mob_kill_xp(const mob* m);

// --- player_*: a player's levels over time (stat.cpp) ---

// The experience of a kill, shared out by the combat style.
void player_give_kill_xp(player* p, const mob* killed);

// Recomputes the combat level from the base levels; a change is stored and
// shown to viewers (appearance_changed).
void player_update_combat_level(player* p);

// Sends the stat after its level moved; a skill other than hitpoints and
// prayer that is back at its base is announced.
void player_stat_restored(player* p, int stat);

// Every lowered skill other than hitpoints and prayer rises by one.
void player_restore_lowered(player* p);

// Every 101 ticks: boosted skills fall by one; hitpoints (unless prayer 7 is
// on) and the lowered skills (unless prayer 6 is on) rise by one.
void player_normalise_stats(player* p);

// Every 51 ticks: with prayer 7 on, hitpoints rise by one; with prayer 6 on,
// the lowered skills do.
void player_prayer_restore(player* p);
