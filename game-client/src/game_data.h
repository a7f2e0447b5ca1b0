// The game's definitions, read once at start-up from the configuration
// archive: every text from "string.dat", every number from "integer.dat".
// Messages from the server name definitions by their position in these
// tables. Item, tile, wall object, object and roof records are the engine's
// (engine_services.h); the rest are the client game's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine_services.h"

constexpr int GAME_DATA_MAX_MODELS = 5000;     // registered model names
constexpr int SPELL_MAX_RUNES = 4;
constexpr int NPC_ANIMATION_COUNT = 12;

struct npc_definition {
    char* name = nullptr;
    char* description = nullptr;
    char* command = nullptr;
    int16_t animations[NPC_ANIMATION_COUNT] = {};   // animation numbers, -1 none
    int16_t width = 0;                              // billboard size, world units
    int16_t height = 0;
    uint8_t walk_speed = 0;
    uint8_t combat_speed = 0;
    uint8_t combat_offset = 0;
    uint8_t combat_levels[4] = {};                  // the level is their sum / 4
    uint8_t attackable = 0;
    int32_t hair_colour = 0;                        // 0x00RRGGBB
    int32_t top_colour = 0;
    int32_t bottom_colour = 0;
    int32_t skin_colour = 0;
};

struct texture_definition {
    char* name = nullptr;
    char* overlay = nullptr;                        // may be empty
};

struct animation_definition {
    char* name = nullptr;
    int32_t colour = 0;           // 1 hair, 2 top, 3 bottom colour of the character, else fixed
    uint8_t kind = 0;             // bits 1 head, 2 body, 4 and 8 the two body types
    uint8_t attack_frames = 0;
    uint8_t mirror_frames = 0;
    int16_t first_slot = 0;       // the file's number until the animation loader stores the slot
};

struct spell_rune {
    uint16_t item_id = 0;
    uint8_t amount = 0;
};

struct spell_definition {
    char* name = nullptr;
    char* description = nullptr;
    uint8_t level = 0;
    uint8_t type = 0;             // 3: cast on an inventory item
    uint8_t rune_count = 0;       // as the file says (at most 4 entries kept)
    spell_rune runes[SPELL_MAX_RUNES] = {};
};

struct prayer_definition {
    char* name = nullptr;
    char* description = nullptr;
    uint8_t level = 0;
    uint8_t drain = 0;
};

// One global record, filled by game_data_load.
struct game_definitions {
    int texture_count = 0;
    std::vector<texture_definition> textures;
    int wall_object_count = 0;
    std::vector<wall_object_definition> wall_objects;
    int object_count = 0;
    std::vector<object_definition> objects;
    int npc_count = 0;
    std::vector<npc_definition> npcs;               // NPC variants add to it
    int spell_count = 0;
    std::vector<spell_definition> spells;
    int item_count = 0;
    int item_sprite_count = 0;                      // largest item picture + 1
    std::vector<item_definition> items;
    int tile_count = 0;
    std::vector<tile_definition> tiles;
    int animation_count = 0;
    std::vector<animation_definition> animations;
    int prayer_count = 0;
    std::vector<prayer_definition> prayers;
    int roof_count = 0;
    std::vector<roof_definition> roofs;
    int model_count = 0;                            // registered model names
    int projectile_sprite_count = 0;
    char* model_names[GAME_DATA_MAX_MODELS] = {};   // lower case; the index is the model number
};

extern game_definitions game_data;

// Reads "string.dat" and "integer.dat" of the unpacked configuration archive
// of the given version; on a free world (members 0) members items become a
// placeholder. Returns 0, or -1 after logging which entry is short or broken
// (the client cannot start without its definitions).
int game_data_load(const uint8_t* archive, size_t archive_length, int members, int version);

// The model number of a name (turned to lower case in place), registering it
// when new; "na" is no model and gives 0. -1 when the registry is full.
int game_data_get_model_index(char* name);

// An item's definition, or null for an id outside the table.
const item_definition* game_data_item(int id);
// An item's name, "" for an id outside the table or an item without one.
const char* game_data_item_name(int id);
// Whether an item stacks in one slot; an id outside the table does not.
bool game_data_item_stacks(int id);

// Frees every table and text (for reloading, and for tests).
void game_data_free();
