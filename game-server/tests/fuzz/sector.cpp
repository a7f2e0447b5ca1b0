// The sector loader: the input is one sector's file, taken from a map
// archive as the start-up does and placed into the world's collision grid
// and zones.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archive.h"
#include "sector.h"
#include "server.h"
#include "zone.h"

namespace {

// A few definitions of each kind the sector refers to, some of them out of
// range of what a sector may name.
void set_definitions()
{
    if (!g_server.loc_configs.empty()) {
        return;
    }
    g_server.floor_configs.assign(4, floor_config{});
    for (uint16_t i = 0; i < 4; i++) {
        g_server.floor_configs[i].id = i;
        g_server.floor_configs[i].type = static_cast<uint8_t>(i);
        g_server.floor_configs[i].blocks_walking = static_cast<uint8_t>(i % 2);
    }
    g_server.bound_configs.assign(8, bound_config{});
    for (uint16_t i = 0; i < 8; i++) {
        g_server.bound_configs[i].id = i;
        g_server.bound_configs[i].blocks_walking = static_cast<uint8_t>(i % 2);
    }
    g_server.item_configs.assign(20, item_config{});
    for (uint16_t i = 0; i < 20; i++) {
        g_server.item_configs[i].id = i;
    }
    g_server.loc_configs.assign(220, loc_config{});
    for (uint16_t i = 0; i < 220; i++) {
        g_server.loc_configs[i].id = i;
        g_server.loc_configs[i].width = static_cast<uint8_t>(i % 4);
        g_server.loc_configs[i].height = static_cast<uint8_t>(i % 3 + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_definitions();
    constexpr int PLANE = 0;
    constexpr int SX = 50;
    constexpr int SY = 50;
    char name[SECTOR_NAME_SIZE];
    if (!map_sector_name(name, PLANE, SX, SY)) {
        return 0;
    }
    std::vector<tvk_pack_item> items(1);
    items[0].name = name;
    items[0].data.assign(data, data + size);
    std::vector<uint8_t> packed;
    tvk_archive map;
    if (tvk_pack(items, false, false, &packed) < 0 || tvk_read_memory(packed, &map) < 0) {
        return 0;
    }
    load_map_sector(&g_server, &map, PLANE, SX, SY);
    zone_grid_clear();
    g_server.npc_spawns.clear();
    g_server.ground_items.clear();
    return 0;
}
