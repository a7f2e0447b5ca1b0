// Definition records and the readers of the definition text files.
//
// Each reader takes a file's text (modified in place: field delimiters become
// zero bytes) and builds one table of records numbered by position. Every text
// field points into that file text, which must live as long as the table; the
// server keeps both for the whole run. The text must be followed by a zero
// byte (text[len] == 0), which ends a field that runs to the end of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

constexpr int MAX_CONFIG_NAMES = 4;      // names per item, loc, bound or NPC
constexpr int MAX_SPELL_REAGENTS = 4;    // reagents per spell
constexpr int MAX_SHOP_ITEMS = 40;       // item slots of a shop
constexpr int MAX_NPC_SPRITES = 12;      // body parts of an NPC
constexpr uint16_t CONFIG_NONE = 65535;  // an unresolved or "na" reference

struct item_config {
    uint16_t id = 0;
    uint16_t name_count = 0;
    const char* names[MAX_CONFIG_NAMES] = {};
    const char* description = nullptr;
    uint16_t sprite = 0;                 // picture number
    uint32_t value = 0;                  // base price
    uint8_t not_stackable = 0;           // each item takes its own slot
    const char* command = nullptr;       // inventory action word
    uint8_t bonus_aim = 0;
    uint8_t bonus_armour = 0;
    uint8_t bonus_magic = 0;
    uint8_t bonus_power = 0;
    uint8_t bonus_prayer = 0;
    uint8_t unknown_bonus = 0;           // sixth value of group 3, kept
    const char* projectile = nullptr;    // projectile name of a ranged weapon
    uint16_t wear_flags = 0;             // body slots taken when worn
    uint16_t entity = CONFIG_NONE;       // entity shown when worn
    uint32_t mask_colour = 0;
    uint16_t respawn = 0;                // map item respawn; ticks = respawn / 5
    uint8_t untradable = 0;
};

struct entity_config {
    uint16_t id = 0;
    const char* name = nullptr;
    const char* second = nullptr;
};

struct prayer_config {
    uint16_t id = 0;
    const char* name = nullptr;
    uint8_t level = 0;                   // prayer level needed
    const char* description = nullptr;
    uint8_t drain = 0;                   // drain rate
};

struct loc_config {
    uint16_t id = 0;
    uint16_t name_count = 0;
    const char* names[MAX_CONFIG_NAMES] = {};
    const char* description = nullptr;
    const char* model = nullptr;
    uint8_t width = 0;                   // footprint in tiles at direction 0
    uint8_t height = 0;
    uint8_t kind = 0;                    // collision kind of the footprint
    uint8_t blocks_projectiles = 0;
    const char* command1 = nullptr;
    const char* command2 = nullptr;
    uint16_t surface_height = 0;         // non-zero: items beside it lie on it
};

struct bound_config {
    uint16_t id = 0;
    uint16_t name_count = 0;
    const char* names[MAX_CONFIG_NAMES] = {};
    const char* description = nullptr;
    uint16_t height = 0;                 // client side
    uint32_t texture_front = 0;          // client side
    uint32_t texture_back = 0;           // client side
    uint8_t blocks_walking = 0;
    uint8_t blocks_projectiles = 0;
    uint8_t kind = 0;                    // 0 plain wall (collision only), else kept in its zone
    const char* command1 = nullptr;
    const char* command2 = nullptr;
};

struct projectile_config {
    uint16_t id = 0;
    const char* name = nullptr;          // kind of projectile, shared by its ammunitions
    uint8_t sprite = 0;                  // picture sent to viewers
    uint8_t range = 0;                   // furthest distance in tiles
    uint8_t aim = 0;
    uint8_t power = 0;
    const char* ammunition = nullptr;    // item name used up per shot
    uint8_t weapon = 0;                  // non-zero: a ranged weapon's shot
};

struct npc_drop {
    uint16_t item = CONFIG_NONE;
    uint16_t amount = 0;
};

struct npc_config {
    uint16_t id = 0;
    uint16_t name_count = 0;
    const char* names[MAX_CONFIG_NAMES] = {};
    const char* description = nullptr;
    uint8_t attack = 0;
    uint8_t defence = 0;
    uint8_t strength = 0;
    uint8_t hits = 0;
    uint8_t level = 0;                   // (attack + defence + strength + hits) / 4
    uint8_t aggression = 0;              // 0 cannot be attacked .. 3 hunts players
    uint8_t retreat_hits = 0;
    uint8_t regeneration = 0;            // ticks between regeneration steps
    uint8_t unknown1 = 0;                // fourth value of group 2, kept
    uint8_t wander_range = 0;
    uint8_t wander_floor = 0;
    uint16_t respawn = 0;                // countdown is respawn / 5 ticks
    uint8_t unknown2 = 0;                // group 3, first value
    uint8_t unknown3 = 0;                // group 3, second value
    uint8_t hunt_range = 0;
    uint8_t unknown4 = 0;                // group 3, fourth value
    uint16_t sprites[MAX_NPC_SPRITES] = {};
    uint32_t hair_colour = 0;
    uint32_t top_colour = 0;
    uint32_t bottom_colour = 0;
    uint32_t skin_colour = 0;
    uint16_t width = 0;                  // group 6, kept
    uint16_t height = 0;                 // group 6, kept
    uint8_t unknown5[3] = {};            // group 6, kept
    uint16_t drop_count = 0;
    std::vector<npc_drop> drops;         // drop_count entries
};

struct spell_reagent {
    uint16_t item = CONFIG_NONE;
    uint8_t amount = 0;
};

struct spell_config {
    uint16_t id = 0;
    const char* name = nullptr;
    uint8_t level = 0;                   // magic level needed
    const char* description = nullptr;
    uint8_t type = 0;                    // what the spell targets
    uint8_t reagent_count = 0;
    spell_reagent reagents[MAX_SPELL_REAGENTS] = {};
};

struct shop_item {
    uint16_t item = CONFIG_NONE;
    uint16_t base_stock = 0;
    uint16_t stock = 0;
    uint16_t restock_delay = 0;
    uint16_t restock_timer = 0;
    uint8_t sold_in = 0;                 // added by a sale to a general store: goes with its last unit
};

struct shop_config {
    uint16_t id = 0;
    const char* name = nullptr;
    uint8_t item_count = 0;
    uint8_t buy_modifier = 0;            // percentage base of the price a player pays
    uint8_t sell_modifier = 0;           // percentage base of the price a player is paid
    uint8_t unknown = 0;                 // third value, kept
    uint16_t general_delay = 0;          // 0 ordinary shop; else a general store's countdown base
    shop_item items[MAX_SHOP_ITEMS] = {};
    uint8_t changed = 0;                 // viewers need the shop again; the tick clears it
};

struct floor_config {
    uint16_t id = 0;
    const char* name = nullptr;
    uint32_t colour = 0;                 // colour or texture, client side
    uint8_t type = 0;                    // 2: COLL_FLOOR_KIND
    uint8_t blocks_walking = 0;          // COLL_BLOCK
};

// Field readers over a definition text. A field ends at the first "," or ";"
// outside double quotes (or at the end of the text), which becomes a zero byte;
// each returns the position after the field, or -1 when pos is at the end.
int text_next_field(char* text, int pos, size_t len);
int text_read_int(char* text, int pos, size_t len, int32_t* out);
int text_read_hex(char* text, int pos, size_t len, uint32_t* out);
int text_read_str(char* text, int pos, size_t len, const char** out);

// Name references, compared ignoring case; "na" is -1 without a warning, an
// unknown name is -1 with a "warning:" line.
int config_find_entity(const char* name, std::span<const entity_config> entities);
int config_find_item(const char* name, std::span<const item_config> items);

// Table readers: fill `out` with the file's records and return 0, or -1 (with
// `out` left empty) after a line on stderr naming the reader, the record and
// its line, when the file has no count, a record ends early or a number is
// above its limit. NPC drops and shop rows naming no known item are left out
// (with a "warning:" line for an unknown name); shops keep at most 40 rows.
int config_read_entities(char* text, size_t len, std::vector<entity_config>* out);
int config_read_items(char* text, size_t len, std::vector<item_config>* out,
                      std::span<const entity_config> entities);
int config_read_prayers(char* text, size_t len, std::vector<prayer_config>* out);
int config_read_locs(char* text, size_t len, std::vector<loc_config>* out);
int config_read_bounds(char* text, size_t len, std::vector<bound_config>* out);
int config_read_projectiles(char* text, size_t len, std::vector<projectile_config>* out);
int config_read_floors(char* text, size_t len, std::vector<floor_config>* out);
int config_read_npcs(char* text, size_t len, std::vector<npc_config>* out,
                     std::span<const entity_config> entities, std::span<const item_config> items);
int config_read_spells(char* text, size_t len, std::vector<spell_config>* out,
                       std::span<const item_config> items);
int config_read_shops(char* text, size_t len, std::vector<shop_config>* out,
                      std::span<const item_config> items);
