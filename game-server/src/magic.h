// The checks before a spell: the caster's magic level, the reagents (or an
// elemental staff worn in their place), the cast timer and the failure roll.
// What a spell does is the script's; reagents are only tested here.
#pragma once

#include <cstdint>

struct player;
struct spell_config;

// Reagent items an elemental staff stands in for: fire, water, air, earth.
constexpr uint16_t REAGENT_FIRE = 31;
constexpr uint16_t REAGENT_EARTH = 34;
constexpr uint8_t SPELL_DELAY_CAST = 3;      // ticks after a cast before the next
constexpr uint8_t SPELL_DELAY_FAILED = 32;   // ticks after a failed cast

// --- player_*: a player's spells (magic.cpp) ---

// True when reagents are switched off (skip_reagents) or the player has each
// of the spell's reagents: a worn staff of its element covers a fire, water,
// air or earth reagent in any amount, anything else must be held. A reagent
// naming an unknown item can never be held.
bool player_has_reagents(const player* p, const spell_config* spell);

// Whether the spell may be cast now. Too low a magic level or missing
// reagents refuse it silently; with spell_timer on a cast still waiting for
// its delay tells the player how long. Otherwise one roll of the world's
// generator decides: a failure plays "spellfail", tells the player and sets
// a delay of SPELL_DELAY_FAILED ticks; a success sets SPELL_DELAY_CAST.
bool player_can_cast(player* p, const spell_config* spell);
