// Players and NPCs as the client shows them. Records live in the client's
// tables by server index (players 0..1999, NPCs 0..4999) from the first time
// the server names them until the next login; the in-view lists point into
// those tables. Each tick a character walks a little toward the waypoints the
// server sent, so that it moves smoothly between the server's steps.
#pragma once

#include <cstdint>

struct fenclient;

constexpr int CHARACTER_PATH_LENGTH = 10;        // waypoint ring
constexpr int CHARACTER_WORN_SLOTS = 12;
constexpr int CHARACTER_NAME_SIZE = 14;
constexpr int CHARACTER_CHAT_SIZE = 255;
constexpr int CHARACTER_TILE = 128;              // world units a tile
constexpr int CHARACTER_JUMP_DISTANCE = 384;     // farther than this: placed at once
constexpr int CHARACTER_MAX_QUEUED = 8;          // more waypoints queued: placed at once
constexpr int CHARACTER_STEP_SPEED = 4;          // world units a tick with 1 or 2 queued
constexpr int CHARACTER_CHAT_TICKS = 150;
constexpr int CHARACTER_BUBBLE_TICKS = 150;
constexpr int CHARACTER_HIT_TICKS = 200;
constexpr int CHARACTER_PROJECTILE_TICKS = 40;
constexpr int NPC_TYPE_RESTLESS = 43;            // its frames go on while it stands

struct game_character {
    // who
    int64_t name_base37 = 0;                     // players, from the appearance record
    char display_name[CHARACTER_NAME_SIZE] = {};
    uint16_t server_index = 0;
    uint16_t appearance_version = 0;             // echoed in appearance requests
    int16_t npc_type = -1;                       // NPC definition; -1 players
    // where
    uint8_t walk_frame = 0;                      // counts steps taken; wraps
    uint8_t path_next = 0;                       // ring index being walked to
    uint8_t path_last = 0;                       // ring index of the newest waypoint
    int32_t world_x = 0;                         // world units, region-relative
    int32_t world_y = 0;
    int32_t path_x[CHARACTER_PATH_LENGTH] = {};  // world units
    int32_t path_y[CHARACTER_PATH_LENGTH] = {};
    uint8_t facing = 0;                          // 0..7 while walking, else the server's code
    uint8_t facing_server = 0;                   // 0..11 as the server last sent
    // what shows above it
    uint8_t chat_timer = 0;                      // update steps left
    char chat_text[CHARACTER_CHAT_SIZE] = {};
    uint8_t hit_damage = 0;
    uint8_t hits_current = 0;
    uint8_t hits_max = 0;
    uint8_t hit_timer = 0;                       // update steps left of the splat and bar
    // looks
    uint8_t hair_colour = 0;
    uint8_t top_colour = 0;
    uint8_t bottom_colour = 0;
    uint8_t skin_colour = 0;
    uint8_t skull = 0;
    uint8_t bubble_timer = 0;                    // update steps left of the item bubble
    uint16_t bubble_item_id = 0;
    int16_t combat_level = -1;                   // -1 until known
    int32_t worn_animations[CHARACTER_WORN_SLOTS] = {};   // 0 empty
    // a projectile in flight from it
    uint16_t projectile_sprite = 0;
    uint8_t projectile_timer = 0;                // update steps left
    int32_t projectile_target_player = -1;       // server index, -1 for the other kind
    int32_t projectile_target_npc = -1;
};

// Every field to its start value (npc_type and combat_level -1).
void game_character_init(game_character* c);

// The player with this server index enters or stays in view at (x, y) world
// units: made when new, queued a waypoint when already in view, placed when
// it comes back into view; appended to known_players. Null past the table
// limits (index 2000, 500 in view). Call after the movement handler moved
// the known list into its previous copy and emptied it.
game_character* fenclient_add_player(fenclient* fen, int index, int x, int y, int direction);
// The same for NPCs (index 5000, 500 in view), with the NPC's type.
game_character* fenclient_add_npc(fenclient* fen, int index, int x, int y, int direction, int type);

// One update step of movement toward the queued waypoints, and the timers.
void game_character_step(game_character* c);

// Frees every player and NPC record and empties the lists (no local player).
void fenclient_free_characters(fenclient* fen);
