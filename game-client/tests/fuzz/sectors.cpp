// The map sector readers and the region built from what they stored. Byte 0
// picks the form: 0 a ".tm", 1 to 3 the newer ".hei", ".dat" and ".loc"
// entries with the ".dat" in the raw code (maps 60), the 192 code (maps 50)
// or the 128 code (maps 40). Byte 1 picks the sector of the region (bits
// 0-1) and whether the plane above holds it too (bit 2). The rest is the
// ".tm", or a 16-bit length and the ".hei", a 16-bit length and the ".dat",
// then the ".loc". An entry its reader refuses ends the run (the loader stops
// the client on a broken map); one it takes goes into the archives and the
// region around it is built, every wall, roof, overlay and object code it
// holds looked up in small definition tables.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine_services.h"
#include "scene.h"
#include "sector_files.h"
#include "surface.h"
#include "utility.h"
#include "world.h"

namespace {

constexpr int WIDTH = 256;
constexpr int HEIGHT = 160;
constexpr int REGION_TILE = 2424;             // loads sectors (50..51, 50..51)
constexpr int MAPS_VERSIONS[] = {27, 60, 50, 40};

using entries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

struct fixture {
    std::vector<tile_definition> tiles;
    std::vector<wall_object_definition> walls;
    std::vector<roof_definition> roofs;
    std::vector<object_definition> objects;
    std::vector<uint32_t> pixels;
    engine_host host;
    surface surf;
    scene view;
    std::unique_ptr<world> map = std::make_unique<world>();
    std::unique_ptr<world> scratch = std::make_unique<world>();
};

fixture& the_fixture()
{
    static fixture* f = [] {
        auto* x = new fixture;
        x->tiles.resize(12);
        for (size_t i = 0; i < x->tiles.size(); i++) {
            x->tiles[i].fill = static_cast<int16_t>(scene_rgb_to_fill(40 + 10 * static_cast<int>(i), 120, 80));
            x->tiles[i].type = static_cast<uint8_t>(i % 6);
            x->tiles[i].blocking = static_cast<uint8_t>(i % 2);
        }
        x->walls.resize(4);
        for (size_t i = 0; i < x->walls.size(); i++) {
            wall_object_definition& d = x->walls[i];
            d.height = static_cast<uint16_t>(96 + 32 * i);
            d.front_fill = static_cast<int16_t>(scene_rgb_to_fill(200, 200, 200));
            d.back_fill = static_cast<int16_t>(scene_rgb_to_fill(150, 150, 150));
            d.blocking = static_cast<uint8_t>(i % 3);
            d.invisible = static_cast<uint8_t>(i == 1);
        }
        x->roofs = {{64, 3}};
        x->objects.resize(3);
        for (size_t i = 0; i < x->objects.size(); i++) {
            object_definition& d = x->objects[i];
            d.width = static_cast<uint8_t>(1 + i);
            d.height = static_cast<uint8_t>(1 + i % 2);
            d.type = static_cast<uint8_t>(i % 3);
            d.model_index = 0;
        }
        x->pixels.assign(static_cast<size_t>(WIDTH) * HEIGHT, 0);
        x->host.screen = {x->pixels.data(), WIDTH, HEIGHT};
        x->host.tiles = x->tiles.data();
        x->host.tile_count = static_cast<int>(x->tiles.size());
        x->host.walls = x->walls.data();
        x->host.wall_count = static_cast<int>(x->walls.size());
        x->host.roofs = x->roofs.data();
        x->host.roof_count = static_cast<int>(x->roofs.size());
        x->host.objects = x->objects.data();
        x->host.object_count = static_cast<int>(x->objects.size());
        x->host.log = [](int, const char*) {};
        surface_global_init();
        surface_new(&x->surf, WIDTH, HEIGHT, 2100, &x->host);
        scene_new(&x->view, &x->surf, 1000, 0, 10);
        world_init_terrain_colours();
        return x;
    }();
    return *f;
}

// One length-prefixed part of the input, or the rest when none is left.
std::vector<uint8_t> part(const uint8_t** data, size_t* size, bool last)
{
    size_t n = *size;
    if (!last) {
        if (*size < 2) {
            *size = 0;
            return {};
        }
        n = static_cast<size_t>((*data)[0] << 8 | (*data)[1]);
        *data += 2;
        *size -= 2;
        if (n > *size) {
            n = *size;
        }
    }
    std::vector<uint8_t> out(*data, *data + n);
    *data += n;
    *size -= n;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    fixture& f = the_fixture();
    const engine_host* before = utility_host();
    utility_set_host(&f.host);
    const int form = data[0] % 4;
    const int version = MAPS_VERSIONS[form];
    const int slot = data[1] % 4;
    const int planes = data[1] & 4 ? 2 : 1;
    data += 2;
    size -= 2;

    entries maps;
    entries landscape;
    world_new(f.scratch.get(), nullptr, nullptr, version);
    bool taken = true;
    for (int plane = 0; plane < planes; plane++) {
        char name[64];
        auto named = [&](const char* extension) {
            world_sector_name(name, plane, 50 + slot % 2, 50 + slot / 2, extension);
            return std::string(name);
        };
        if (form == 0) {
            std::vector<uint8_t> tm(data, data + size);
            taken = world_decode_tm(f.scratch.get(), 0, tm.data(), tm.size()) == 0;
            maps.emplace_back(named(".tm"), std::move(tm));
            continue;
        }
        const uint8_t* at = data;
        size_t left = size;
        std::vector<uint8_t> hei = part(&at, &left, false);
        std::vector<uint8_t> dat = part(&at, &left, false);
        std::vector<uint8_t> loc = part(&at, &left, true);
        taken = world_decode_hei(f.scratch.get(), 0, hei.data(), hei.size()) == 0 &&
                world_decode_dat(f.scratch.get(), 0, dat.data(), dat.size()) == 0 &&
                (loc.empty() || world_decode_loc(f.scratch.get(), 0, loc.data(), loc.size()) == 0);
        landscape.emplace_back(named(".hei"), std::move(hei));
        maps.emplace_back(named(".dat"), std::move(dat));
        if (!loc.empty()) {
            maps.emplace_back(named(".loc"), std::move(loc));
        }
    }
    if (taken) {
        const std::vector<uint8_t> maps_archive = pack_archive(maps);
        const std::vector<uint8_t> landscape_archive = pack_archive(landscape);
        world* w = f.map.get();
        world_new(w, &f.view, &f.surf, version);
        w->base_media_sprite = 2001;
        w->maps_archive = maps_archive.data();
        w->maps_archive_length = maps_archive.size();
        if (form != 0) {
            w->landscape_archive = landscape_archive.data();
            w->landscape_archive_length = landscape_archive.size();
        }
        world_load_region(w, REGION_TILE, REGION_TILE, 0);
        for (int x = 0; x < REGION_SIZE * 128; x += 1000) {
            (void)world_get_elevation(w, x, REGION_SIZE * 128 - x);
        }
        std::vector<int32_t> route_x(ROUTE_QUEUE_SIZE);
        std::vector<int32_t> route_y(ROUTE_QUEUE_SIZE);
        (void)world_find_route(w, 48, 48, 10 + slot * 20, 70, 10 + slot * 20, 70, route_x.data(), route_y.data(), 0);
        world_reset(w, 1);
        w->maps_archive = nullptr;
        w->landscape_archive = nullptr;
    }
    utility_set_host(before);
    return 0;
}
