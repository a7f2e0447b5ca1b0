// The client's region load, its render and the route finder, headless on the engine's test
// stub: the sample region around the start tile (one village sector, the
// rest missing), the login views' region around the hamlet, a dense region of four full sectors of our own, and a walk
// across the dense region. Each load reports a checksum of the chunk models
// it built, so a faster build can be shown to build the same models.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine_services.h"
#include "engine_stub.h"
#include "model.h"
#include "sample_world.h"
#include "scene.h"
#include "sector_files.h"
#include "server.h"
#include "surface.h"
#include "tempdir.h"
#include "utility.h"
#include "world.h"
#include "zone.h"

namespace {

constexpr int WIDTH = 512;
constexpr int HEIGHT = 334;
constexpr int START_X = 120 + 2304;          // the start tile as a map tile
constexpr int START_Y = 456 + 1776;

// A world with its surface and scene over one maps archive.
struct bench_world {
    std::vector<tile_definition> tiles;
    std::vector<wall_object_definition> walls;
    std::vector<roof_definition> roofs;
    std::vector<object_definition> objects;
    std::vector<uint8_t> maps;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(WIDTH * HEIGHT);
    surface surf;
    scene sc;
    std::unique_ptr<world> w = std::make_unique<world>();

    void attach()
    {
        engine_stub& stub = engine_stub_reset();
        stub.host.tiles = tiles.data();
        stub.host.tile_count = static_cast<int>(tiles.size());
        stub.host.walls = walls.data();
        stub.host.wall_count = static_cast<int>(walls.size());
        stub.host.roofs = roofs.data();
        stub.host.roof_count = static_cast<int>(roofs.size());
        stub.host.objects = objects.data();
        stub.host.object_count = static_cast<int>(objects.size());
        stub.host.screen = {pixels.data(), WIDTH, HEIGHT};
        surface_global_init();
        surface_new(&surf, WIDTH, HEIGHT, 4000, &stub.host);
        scene_new(&sc, &surf, 1000, 0, 10);
        world_init_terrain_colours();
        world_new(w.get(), &sc, &surf, 27);
        w->base_media_sprite = 2000;
        w->maps_archive = maps.data();
        w->maps_archive_length = maps.size();
    }
};

// A checksum of every chunk model's vertices and faces.
uint64_t chunk_checksum(const world& w)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](int64_t v) {
        h ^= static_cast<uint64_t>(v);
        h *= 1099511628211ull;
    };
    auto model = [&](const game_model* m) {
        if (m == nullptr) {
            return;
        }
        for (int i = 0; i < m->vertex_count; i++) {
            mix(m->vertex_x[i]);
            mix(m->vertex_y[i]);
            mix(m->vertex_z[i]);
        }
        for (int f = 0; f < m->face_count; f++) {
            mix(m->face_fill_front[f]);
            mix(m->face_fill_back[f]);
            for (int k = 0; k < m->face_vertex_count[f]; k++) {
                mix(m->face_vertices[f][k]);
            }
        }
    };
    for (int i = 0; i < REGION_CHUNKS; i++) {
        model(w.terrain_chunks[i]);
        for (int p = 0; p < REGION_PLANES; p++) {
            model(w.wall_chunks[p][i]);
            model(w.roof_chunks[p][i]);
        }
    }
    return h;
}

// The sample region: the village packed as scripts/run-server packs it, the
// definitions as the server reads them.
bench_world* sample_or_skip(benchmark::State& state)
{
    static std::unique_ptr<bench_world> sample;
    static bool tried = false;
    if (!tried) {
        tried = true;
        tempdir dir;
        std::string error;
        if (!sample_world_build(DHC_SOURCE_DIR, DHC_BINARY_DIR, dir.path(), &error)) {
            std::fprintf(stderr, "sample world: %s\n", error.c_str());
            state.SkipWithError("the sample world could not be built");
            return nullptr;
        }
        server s;
        server_set_defaults(&s);
        s.config_revision = 46;
        std::filesystem::path old = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        int config = server_load_config(&s);
        std::fflush(stdout);
        std::filesystem::current_path(old);
        if (config != 0) {
            state.SkipWithError("the sample world's definitions could not be read");
            return nullptr;
        }
        auto b = std::make_unique<bench_world>();
        for (const floor_config& f : s.floor_configs) {
            int rgb = static_cast<int>(f.colour);
            b->tiles.push_back({static_cast<int16_t>(scene_rgb_to_fill(rgb >> 16, rgb >> 8, rgb)),
                                f.type, f.blocks_walking});
        }
        for (const bound_config& c : s.bound_configs) {
            wall_object_definition d;
            d.height = c.height;
            d.front_fill = static_cast<int16_t>(scene_rgb_to_fill(150, 140, 120));
            d.back_fill = static_cast<int16_t>(scene_rgb_to_fill(120, 110, 100));
            d.blocking = c.blocks_walking;
            b->walls.push_back(d);
        }
        b->roofs = {{64, 3}, {80, 4}};
        b->maps = read_archive_file((dir.path() / "maps27.tvk").string());
        sample = std::move(b);
    }
    if (sample == nullptr || sample->maps.empty()) {
        state.SkipWithError("the sample world could not be built");
        return nullptr;
    }
    return sample.get();
}

// Four full sectors of plane 0 and two floors above them: varied ground,
// roads, water, houses with walls, diagonals and roofs every few tiles.
bench_world* dense()
{
    static std::unique_ptr<bench_world> d;
    if (d != nullptr) {
        return d.get();
    }
    d = std::make_unique<bench_world>();
    for (int i = 0; i < 8; i++) {
        d->tiles.push_back({static_cast<int16_t>(scene_rgb_to_fill(60 + i * 20, 120, 80)),
                            static_cast<uint8_t>(i == 2 ? 4 : i == 1 ? 2 : 0),
                            static_cast<uint8_t>(i == 2)});
    }
    for (int i = 0; i < 4; i++) {
        wall_object_definition w;
        w.height = static_cast<uint16_t>(96 + 48 * i);
        w.front_fill = static_cast<int16_t>(scene_rgb_to_fill(200, 200 - i * 20, 180));
        w.back_fill = w.front_fill;
        w.blocking = 1;
        d->walls.push_back(w);
    }
    d->roofs = {{64, 3}, {80, 4}};
    std::mt19937 rng(7);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    for (int plane = 0; plane < 3; plane++) {
        for (int sx = 50; sx <= 51; sx++) {
            for (int sy = 46; sy <= 47; sy++) {
                sector_data s;
                for (int i = 0; i < SECTOR_FILE_TILES; i++) {
                    int lx = i / 48;
                    int ly = i % 48;
                    s.heights[i] = static_cast<uint8_t>(plane == 0 ? 20 + (lx + ly) % 9 : 0);
                    s.colours[i] = static_cast<uint8_t>(rng() % 200);
                    bool house = lx % 8 < 5 && ly % 8 < 5;
                    if (plane == 0) {
                        s.overlays[i] = static_cast<uint8_t>(house ? 2 : rng() % 9 == 0 ? 3 : ly % 8 == 6 ? 1 : 0);
                    } else {
                        s.overlays[i] = static_cast<uint8_t>(house && plane == 1 ? 2 : 0);
                    }
                    if (house && plane < 2) {
                        s.roofs[i] = static_cast<uint8_t>(1 + (lx / 8) % 2);
                    }
                    if (house && plane < 2 && (lx % 8 == 0 || lx % 8 == 5)) {
                        s.walls_y[i] = static_cast<uint8_t>(1 + rng() % 4);
                    }
                    if (house && plane < 2 && (ly % 8 == 0 || ly % 8 == 5)) {
                        s.walls_x[i] = static_cast<uint8_t>(1 + rng() % 4);
                    }
                    if (!house && rng() % 40 == 0) {
                        s.diagonals[i] = static_cast<uint16_t>(rng() % 2 ? 1 : 12001);
                    }
                }
                char name[64];
                world_sector_name(name, plane, sx, sy, ".tm");
                entries.emplace_back(name, encode_tm(s));
            }
        }
    }
    d->maps = pack_archive(entries);
    return d.get();
}

void load_region(benchmark::State& state, bench_world* b, int x, int y)
{
    b->attach();
    uint64_t checksum = 0;
    for (auto _ : state) {
        world_load_region(b->w.get(), x, y, 0);
        checksum = chunk_checksum(*b->w);
        benchmark::DoNotOptimize(checksum);
    }
    int faces = 0;
    int polygons = 0;
    for (int i = 0; i < REGION_CHUNKS; i++) {
        faces += b->w->terrain_chunks[i]->face_count;
        polygons += b->w->terrain_chunks[i]->face_count;
        for (int p = 0; p < REGION_PLANES; p++) {
            polygons += b->w->wall_chunks[p][i] ? b->w->wall_chunks[p][i]->face_count : 0;
            polygons += b->w->roof_chunks[p][i] ? b->w->roof_chunks[p][i]->face_count : 0;
        }
    }
    state.counters["terrain_faces"] = faces;
    state.counters["polygons"] = polygons;
    state.counters["polygons_built"] =
        benchmark::Counter(static_cast<double>(polygons) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    char label[32];
    std::snprintf(label, sizeof(label), "chunks %016llx", static_cast<unsigned long long>(checksum));
    state.SetLabel(label);
    world_reset(b->w.get(), 1);
}

void BM_world_load_region_sample(benchmark::State& state)
{
    bench_world* b = sample_or_skip(state);
    if (b != nullptr) {
        load_region(state, b, START_X, START_Y);
    }
}
BENCHMARK(BM_world_load_region_sample)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The region of the login screen's views, around the hamlet.
void BM_world_load_region_login(benchmark::State& state)
{
    bench_world* b = sample_or_skip(state);
    if (b != nullptr) {
        load_region(state, b, 2423, 2423);
    }
}
BENCHMARK(BM_world_load_region_login)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_world_load_region_dense(benchmark::State& state)
{
    load_region(state, dense(), 2424, 2232);
}
BENCHMARK(BM_world_load_region_dense)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// scene_render per frame over a loaded region: a 360-frame orbit about the
// region's middle at pitch 912 and distance 1100, as the player sees it; the
// label carries the checksum of the last frame, equal on every run and every
// repetition.
void render_region(benchmark::State& state, bench_world* b, int x, int y)
{
    constexpr int FRAMES = 360;
    b->attach();
    init_sin_cos_tables();
    scene_set_bounds(&b->sc, WIDTH, HEIGHT);
    b->sc.clip_far_3d = 2400;
    b->sc.clip_far_2d = 2400;
    b->sc.fog_z_distance = 2300;
    // the ground's vertex ambience is drawn from the engine generator as the
    // region loads, so seed it first: else each run's ground would take on
    // whatever the renders before it left in the generator
    utility_srand(7);
    world_load_region(b->w.get(), x, y, 0);
    const int centre = 48 * 128;
    const int ground = -world_get_elevation(b->w.get(), centre, centre);
    uint32_t sum = 0;
    double polygons = 0;
    for (auto _ : state) {
        utility_srand(7);
        for (int frame = 0; frame < FRAMES; frame++) {
            std::fill(b->pixels.begin(), b->pixels.end(), 0);
            scene_set_camera(&b->sc, centre, ground, centre, 912, frame * 1024 / FRAMES, 0, 1100);
            scene_render(&b->sc);
            polygons += b->sc.polygon_count;
        }
        sum = 2166136261u;
        for (uint32_t p : b->pixels) {
            sum = (sum ^ p) * 16777619u;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * FRAMES,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["polygons"] = benchmark::Counter(polygons, benchmark::Counter::kIsRate);
    char label[32];
    std::snprintf(label, sizeof(label), "frame %08x", sum);
    state.SetLabel(label);
    std::free(b->sc.scanlines);
    b->sc.scanlines = nullptr;
    world_reset(b->w.get(), 1);
}

void BM_world_render_region_sample(benchmark::State& state)
{
    bench_world* b = sample_or_skip(state);
    if (b != nullptr) {
        render_region(state, b, START_X, START_Y);
    }
}
BENCHMARK(BM_world_render_region_sample)->Unit(benchmark::kMillisecond);

void BM_world_render_region_dense(benchmark::State& state)
{
    render_region(state, dense(), 2424, 2232);
}
BENCHMARK(BM_world_render_region_dense)->Unit(benchmark::kMillisecond);

// Corner to corner of the dense region, round its houses.
void BM_world_find_route(benchmark::State& state)
{
    bench_world* b = dense();
    b->attach();
    world_load_region(b->w.get(), 2424, 2232, 0);
    std::vector<int32_t> rx(ROUTE_QUEUE_SIZE), ry(ROUTE_QUEUE_SIZE);
    int n = 0;
    for (auto _ : state) {
        n = world_find_route(b->w.get(), 6, 6, 90, 90, 90, 90, rx.data(), ry.data(), 0);
        benchmark::DoNotOptimize(n);
    }
    state.counters["route_points"] = n;
    world_reset(b->w.get(), 1);
}
BENCHMARK(BM_world_find_route)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
