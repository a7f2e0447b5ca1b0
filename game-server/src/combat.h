// Combat: the hit roll and the levels that feed it, engaging a target, the
// per-tick melee and ranged steps of players, the NPC's round against a
// player, retreating, damage and poison, skulls and the sounds of a fight.
//
// Melee needs both fighters on one tile and gives each a round every fourth
// tick; ranged shots fly every fourth tick from a distance and use up
// ammunition. The deaths themselves are in death.h (players) and npc.h, the
// experience of a kill in stat.h and the restore of a dead fighter's levels
// in mob.h: the fight calls down into them, never the other way.
#pragma once

#include <cstdint>

struct mob;
struct npc;
struct npc_config;
struct player;
struct projectile_config;

constexpr uint8_t COMBAT_DELAY = 3;          // ticks between two rounds of one fighter
constexpr uint8_t SHOT_DELAY = 3;            // ticks between two shots
constexpr uint32_t RETREAT_ROUNDS = 3;       // rounds before a retreat is allowed
constexpr int16_t SKULL_TICKS = 2000;
constexpr uint8_t RETREAT_TICKS = 6;         // ticks a retreating player is left alone
constexpr int ENGAGE_RANGE = 3;              // tiles from which a melee fight is joined
constexpr int AMMO_LIFETIME = 200;           // ticks a dropped arrow lies on the ground
constexpr uint8_t POISON_FADE_ROUNDS = 4;    // poison rounds between two falls of the strength

// --- mob_*: the hit roll of any fighter (combat.cpp) ---

// The hit roll: draws r1, r2 (and r3 on a hit) in that order. A hit needs
// attack x (aim + 64) x r1 above defence x (armour + 64) x r2 (both
// truncated); its damage is (power x (power bonus + 64) x r3 + 320) / 640.
int mob_roll_hit(int attack, int aim, int defence, int armour, int power, int power_bonus);


// --- player_*: a player's side of the fight (combat.cpp) ---

// Current level with the style's term and the strongest of its prayers.
int player_effective_attack(const player* p);
int player_effective_strength(const player* p);
int player_effective_defence(const player* p);

// Whether the attacker may fight the target player: always in a duel with
// each other, else only in the wilderness within as many combat levels as
// the target's wilderness level. A refusal tells the attacker why.
bool player_can_attack(player* attacker, player* target);

// Joins a melee fight with a player or an NPC within 3 tiles along a clear
// walking line. True when both are now in combat; false leaves the caller
// to keep walking (or ends the attempt with "I can't get close enough").
bool player_engage(player* attacker, mob* target);

// Records an attack on the target and skulls the attacker unless the target
// attacked first or the two duel; with no target the skull comes at once.
void player_set_skull(player* attacker, player* target);

// The player's fight of this tick: a melee round, a shot, or the approach.
// The opponent may die in it.
void player_process_combat(player* p);

// One ranged step at an NPC or a player with the projectile (the wielded one
// for the player's own fight; scripts may pass another).
void player_shoot_npc(player* p, const projectile_config* projectile, npc* n);
void player_shoot_player(player* p, const projectile_config* projectile, player* target);

// Uses up one ammunition item that fits the wielded projectile; half the
// time it lands on the target's tile. None when the player has run out.
const projectile_config* player_take_ammo(player* p, const mob* target);

// Walking away from a fight: refused (-1, with the reason told) in the
// first 3 rounds or in a duel without retreat; else 0 and the fight ends.
int player_retreat(player* p);

// Damage to a player (attacker may be none); as much as its hitpoints kills.
void player_damage(player* p, player* attacker, int amount);

// One poison round (every 31 ticks): immunity clears the poison; else the
// strength fades every fifth round and hurts, which can kill.
void player_process_poison(player* p);

// --- npc_*: an NPC's side of the fight (combat.cpp) ---

// The NPC's fight of this tick against its player: a round once engaged,
// else the hunt's or the retaliation's approach. The player may die in it.
void npc_process_combat(npc* n);

// Damage to an NPC; as much as its hitpoints (any hit at 0) kills it. An
// NPC hit while it fights nobody and is not beaten turns on the attacker.
void npc_damage(npc* n, player* attacker, int amount);

// The sounds of an NPC's blow by the look of its sprites.
const char* npc_combat_sound_miss(const npc_config* config);
const char* npc_combat_sound_hit(const npc_config* config);
