// Start-up cost of the world: loading the sample world (every definition
// table and all 1600 sector slots, most of them missing and so blocked), and
// loading 1600 sectors that are all present in the map archive, compressed as
// the real archives store them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "archive.h"
#include "sample_world.h"
#include "sector.h"
#include "server.h"
#include "tempdir.h"
#include "zone.h"

namespace {

// Sends stdout to /dev/null while it lives: the loaders print a line per table.
class quiet_stdout {
public:
    quiet_stdout()
    {
        std::fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~quiet_stdout()
    {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_ = -1;
};

struct sample_data {
    tempdir dir;
    bool ok = false;
    std::string error;
    sample_data() { ok = sample_world_build(DHC_SOURCE_DIR, DHC_BINARY_DIR, dir.path(), &error); }
};

// The sample world, built once; nullptr (and the benchmark skipped) when it
// could not be built.
const sample_data* sample_or_skip(benchmark::State& state)
{
    static sample_data data;
    if (!data.ok) {
        state.SkipWithError(data.error.c_str());
        return nullptr;
    }
    return &data;
}

// Makes a folder the working folder while it lives.
class in_folder {
public:
    explicit in_folder(const std::filesystem::path& dir) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~in_folder()
    {
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
    }
    in_folder(const in_folder&) = delete;
    in_folder& operator=(const in_folder&) = delete;

private:
    std::filesystem::path old_;
};

void BM_LoadSampleWorld(benchmark::State& state)
{
    const sample_data* data = sample_or_skip(state);
    if (data == nullptr) {
        return;
    }
    in_folder folder(data->dir.path());
    auto quiet = std::make_unique<quiet_stdout>();
    for (auto _ : state) {
        state.PauseTiming();
        zone_grid_clear();
        auto s = std::make_unique<server>();
        server_set_defaults(s.get());
        state.ResumeTiming();
        if (server_load_config(s.get()) < 0 || server_load_map(s.get()) < 0) {
            state.SkipWithError("the sample world did not load");
            break;
        }
        benchmark::DoNotOptimize(s->collision[0][120][456]);
    }
    quiet.reset();
    zone_grid_clear();
}
BENCHMARK(BM_LoadSampleWorld)->Unit(benchmark::kMillisecond);

// Every one of the 1600 slots holds the village sector (walls, floors, locs,
// items, spawn points), compressed (1600 stored sectors would not fit in the
// 24-bit size of an archive body), and the definitions are the sample's.
void BM_LoadAllSectorsFromArchive(benchmark::State& state)
{
    const sample_data* data = sample_or_skip(state);
    if (data == nullptr) {
        return;
    }
    in_folder folder(data->dir.path());
    auto defs = std::make_unique<server>();
    server_set_defaults(defs.get());
    tvk_archive sample_map;
    {
        quiet_stdout quiet;
        FILE* f = std::fopen("maps27.tvk", "rb");
        bool ok = server_load_config(defs.get()) == 0 && f != nullptr &&
                  tvk_read_file(f, &sample_map) == 0;
        if (f != nullptr) {
            std::fclose(f);
        }
        if (!ok) {
            state.SkipWithError("the sample world did not load");
            return;
        }
    }
    tvk_entry village;
    if (tvk_find_entry(&sample_map, "m05046.tm", &village) < 0 || tvk_unpack_entry(&village) < 0) {
        state.SkipWithError("no village sector");
        return;
    }
    std::vector<uint8_t> bytes(village.data, village.data + village.unpacked_size);
    std::vector<tvk_pack_item> items;
    for (int plane = 0; plane < PLANE_COUNT; plane++) {
        for (int sx = MAP_SECTOR_X_FIRST; sx <= MAP_SECTOR_X_LAST; sx++) {
            for (int sy = MAP_SECTOR_Y_FIRST; sy <= MAP_SECTOR_Y_LAST; sy++) {
                char name[SECTOR_NAME_SIZE];
                map_sector_name(name, plane, sx, sy);
                items.push_back({name, bytes});
            }
        }
    }
    std::vector<uint8_t> file;
    tvk_archive full;
    if (tvk_pack(items, false, true, &file) < 0 || tvk_read_memory(file, &full) < 0) {
        state.SkipWithError("cannot pack the full map");
        return;
    }

    for (auto _ : state) {
        state.PauseTiming();
        zone_grid_clear();
        auto s = std::make_unique<server>();
        s->item_configs = defs->item_configs;
        s->loc_configs = defs->loc_configs;
        s->bound_configs = defs->bound_configs;
        s->floor_configs = defs->floor_configs;
        state.ResumeTiming();
        for (int plane = 0; plane < PLANE_COUNT; plane++) {
            for (int sx = MAP_SECTOR_X_FIRST; sx <= MAP_SECTOR_X_LAST; sx++) {
                for (int sy = MAP_SECTOR_Y_FIRST; sy <= MAP_SECTOR_Y_LAST; sy++) {
                    load_map_sector(s.get(), &full, plane, sx, sy);
                }
            }
        }
        benchmark::DoNotOptimize(s->npc_spawns.size());
    }
    state.counters["sectors"] = 1600;
    zone_grid_clear();
}
BENCHMARK(BM_LoadAllSectorsFromArchive)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
