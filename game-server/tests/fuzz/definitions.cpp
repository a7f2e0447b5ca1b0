// The definition-file parser: the first byte picks the table, the rest is
// the file's text. The tables that name others (items, NPCs, spells, shops)
// look their names up in a few entities and items of their own.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "config/text.h"

namespace {

constexpr const char* NAMES[] = {"head1", "body1", "legs1", "axe", "sword", "coins", "bones"};

struct known_tables {
    std::vector<entity_config> entities;
    std::vector<item_config> items;
};

const known_tables& known()
{
    static const known_tables tables = [] {
        known_tables t;
        for (uint16_t i = 0; i < std::size(NAMES); i++) {
            entity_config e;
            e.id = i;
            e.name = NAMES[i];
            t.entities.push_back(e);
            item_config it;
            it.id = i;
            it.name_count = 1;
            it.names[0] = NAMES[i];
            t.items.push_back(it);
        }
        return t;
    }();
    return tables;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const known_tables& k = known();
    std::vector<char> text(data + 1, data + size);
    size_t n = text.size();
    text.push_back('\0');                    // the loader's texts end in a zero byte
    char* t = text.data();
    switch (data[0] % 10) {
    case 0: { std::vector<entity_config> out; config_read_entities(t, n, &out); break; }
    case 1: { std::vector<item_config> out; config_read_items(t, n, &out, k.entities); break; }
    case 2: { std::vector<prayer_config> out; config_read_prayers(t, n, &out); break; }
    case 3: { std::vector<loc_config> out; config_read_locs(t, n, &out); break; }
    case 4: { std::vector<bound_config> out; config_read_bounds(t, n, &out); break; }
    case 5: { std::vector<projectile_config> out; config_read_projectiles(t, n, &out); break; }
    case 6: { std::vector<floor_config> out; config_read_floors(t, n, &out); break; }
    case 7: { std::vector<npc_config> out; config_read_npcs(t, n, &out, k.entities, k.items); break; }
    case 8: { std::vector<spell_config> out; config_read_spells(t, n, &out, k.items); break; }
    case 9: { std::vector<shop_config> out; config_read_shops(t, n, &out, k.items); break; }
    }
    return 0;
}
