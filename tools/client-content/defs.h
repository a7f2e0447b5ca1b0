// The definitions the content is built from: the server's tables, read by the
// server's own readers from world/config/*.txt (so the numbering is the
// server's), and the client supplement world/client/definitions.txt, whose
// lines add what only the client needs, keyed by the server's names.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/text.h"
#include "content.h"

// One line of the supplement: `KEYWORD NAME key=value ...`; a value or the
// name may be written in double quotes to hold blanks.
struct supplement_line {
    std::string keyword;
    std::string name;
    std::map<std::string, std::string> values;
    source_ref at;
};

struct world_definitions {
    // the server's tables (their texts point into `texts`)
    std::vector<entity_config> entities;
    std::vector<item_config> items;
    std::vector<prayer_config> prayers;
    std::vector<loc_config> locs;
    std::vector<bound_config> bounds;
    std::vector<projectile_config> projectiles;
    std::vector<floor_config> floors;
    std::vector<npc_config> npcs;
    std::vector<spell_config> spells;
    std::vector<std::unique_ptr<std::vector<char>>> texts;

    std::vector<supplement_line> supplement;
};

// Reads both; false after a message naming the file (and line).
bool defs_load(const std::string& world_dir, world_definitions* out);

// The supplement lines of one keyword, in file order.
std::vector<const supplement_line*> defs_lines(const world_definitions& d, const char* keyword);

// The line of that keyword and name (names compared ignoring case), or null.
const supplement_line* defs_find(const world_definitions& d, const char* keyword,
                                 const std::string& name);

// A line's value, or the fallback when the key is absent.
std::string defs_value(const supplement_line* l, const char* key, const std::string& fallback);
long defs_number(const supplement_line* l, const char* key, long fallback);

// Texture number of a texture name of the supplement, or -1.
int defs_texture_number(const world_definitions& d, const std::string& name);
