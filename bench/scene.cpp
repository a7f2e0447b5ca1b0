// scene_render per frame over a fixed 360-frame orbit (pitch 912, the
// default zoom of 550), headless, at 512 x 334 and 1024 x 668, for scenes
// built here from the seeded engine generator:
//   terrain  - a 96 x 96-tile ground of colour fills cut into 64 chunks
//   objects  - the terrain with 500 object models and 200 billboards
//   textures - the terrain in 16 textures (12 of 64 x 64, 4 of 128 x 128)
// Each run reports the time per frame, the polygons gathered a second and
// the framebuffer checksum of its last orbit (equal before and after a
// change that must keep the picture).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine_stub.h"
#include "model.h"
#include "scene.h"
#include "surface.h"
#include "utility.h"

namespace {

// The ground spans 96 * 128 = 12288 units a side; the chunk size of 1536 in build_terrain is 12 of
// these tiles.
constexpr int TILES = 96;
constexpr int TILE = 128;
constexpr int FRAMES = 360;

enum class kind { terrain, objects, textures };

// Owns whatever the scene points at, so it has to outlive every render. Members go in reverse
// order of declaration, so the objects and texture data are released before the scene, and the
// scene before its surface and pixels.
struct bench_scene {
    std::vector<uint32_t> pixels;
    surface surf;
    std::unique_ptr<scene> sc = std::make_unique<scene>();
    game_model* chunks[64] = {};
    std::vector<std::unique_ptr<game_model>> objects;
    game_model cube;
    std::vector<std::vector<uint8_t>> texels;
    std::vector<std::vector<uint32_t>> palettes;
    // Corner heights, positive upwards. Each use as a model or camera y negates them, because y
    // grows downwards here.
    int height_at[TILES + 1][TILES + 1] = {};

    // This body runs before any member is destroyed, so sc can still be read for its scanlines.
    ~bench_scene() {
        for (game_model* c : chunks) delete c;
        std::free(sc->scanlines);
    }
};

// Every call advances the one shared generator, so adding, dropping or reordering calls changes
// the scene and its checksum.
int random_below(int n) { return utility_rand() % n; }

void build_textures(bench_scene& b) {
    scene_allocate_textures(b.sc.get(), 16, 7, 11);
    for (int t = 0; t < 16; t++) {
        const int side = t < 12 ? 64 : 128;
        std::vector<uint8_t> texels(static_cast<size_t>(side) * side);
        // Texels are palette indices 0 to 3, matching the four entries below.
        for (int i = 0; i < side * side; i++) texels[i] = static_cast<uint8_t>(random_below(4));
        std::vector<uint32_t> palette(4);
        // Two draws make one 24-bit colour: 0 to 65535 shifted up fills the upper two bytes, the
        // second fills the lowest.
        for (uint32_t& c : palette) c = static_cast<uint32_t>(random_below(0x1000000 >> 8) << 8 | random_below(256));
        b.texels.push_back(std::move(texels));
        b.palettes.push_back(std::move(palette));
        // The pointers come from the stored vectors, as the locals have been moved from. Later
        // growth of the outer vectors moves the inner ones without moving their buffers.
        scene_define_texture(b.sc.get(), t, b.texels[t].data(), b.palettes[t].data(),
                             side == 64 ? TEXTURE_SIZE_64 : TEXTURE_SIZE_128);
    }
}

// The ground: one vertex per tile corner on rolling heights, one quad per
// tile, lit smooth and cut into 8 x 8 chunks of 12 x 12 tiles.
void build_terrain(bench_scene& b, bool textured) {
    for (int x = 0; x <= TILES; x++) {
        // A random 0 to 60 in steps of 12 on a terrace of 0, 30, 60 or 90 that changes every 8
        // corners: x = 20, z = 9 gives (2 + 1) & 3 = 3, so 90 to 150.
        for (int z = 0; z <= TILES; z++) b.height_at[x][z] = random_below(6) * 12 + ((x / 8 + z / 8) & 3) * 30;
    }
    game_model ground;
    game_model_new(&ground, (TILES + 1) * (TILES + 1), TILES * TILES);
    for (int x = 0; x <= TILES; x++) {
        // The z loop is the inner one, so corner (x, z) gets index x * 97 + z, which the faces
        // below count on.
        for (int z = 0; z <= TILES; z++) game_model_add_vertex(&ground, x * TILE, -b.height_at[x][z], z * TILE);
    }
    for (int x = 0; x < TILES; x++) {
        for (int z = 0; z < TILES; z++) {
            auto* f = static_cast<uint16_t*>(std::malloc(4 * sizeof(uint16_t)));
            // Tile (1, 2) gives a = 99 and the corners 99, 196, 197, 100, once round the quad. The
            // largest index, 9408, fits in 16 bits.
            const int a = x * (TILES + 1) + z;
            f[0] = static_cast<uint16_t>(a);
            f[1] = static_cast<uint16_t>(a + TILES + 1);
            f[2] = static_cast<uint16_t>(a + TILES + 2);
            f[3] = static_cast<uint16_t>(a + 1);
            // Textured tiles use a texture number 0 to 15: tile (5, 3) gives 44 % 16 = 12, the
            // first of the large ones.
            const int fill = textured ? (x * 7 + z * 3) % 16
                                      : scene_rgb_to_fill(60 + random_below(40), 110 + random_below(60), 40);
            const int face = game_model_add_face(&ground, 4, f, fill, FACE_FILL_NONE);
            ground.face_tag[face] = TERRAIN_TAG_BASE + face;
        }
    }
    game_model_set_light(&ground, 1, 40, 48, -50, -10, -50);
    // 8 chunks a row and 64 in all exactly fill the chunks array, whose models bench_scene
    // deletes; ground itself ends with this function.
    game_model_split(&ground, b.chunks, 1536, 1536, 8, 64, 233, false);
    for (game_model* c : b.chunks) scene_add_model(b.sc.get(), c);
}

void build_objects(bench_scene& b) {
    game_model_new(&b.cube, 8, 6);
    for (int i = 0; i < 8; i++) {
        // The bits of i pick the corner: i = 5 is (40, -120, 40). The base lies at y = 0, so
        // translating to ground height stands the box on it.
        game_model_add_vertex(&b.cube, (i & 1) ? 40 : -40, (i & 2) ? 0 : -120, (i & 4) ? 40 : -40);
    }
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int i = 0; i < 6; i++) {
        auto* f = static_cast<uint16_t*>(std::malloc(4 * sizeof(uint16_t)));
        for (int k = 0; k < 4; k++) f[k] = static_cast<uint16_t>(sides[i][k]);
        game_model_add_face(&b.cube, 4, f, scene_rgb_to_fill(150, 100, 60), FACE_FILL_NONE);
    }
    for (int i = 0; i < 500; i++) {
        std::unique_ptr<game_model> m(game_model_copy(&b.cube));
        // Tiles 24 to 71, the middle half of the ground; the + 64 below centres the object on its
        // tile.
        const int tx = 24 + random_below(48), tz = 24 + random_below(48);
        game_model_rotate(m.get(), 0, random_below(256), 0);
        game_model_translate(m.get(), tx * TILE + 64, -b.height_at[tx][tz], tz * TILE + 64);
        game_model_set_light(m.get(), 0, 48, 48, -50, -10, -50);
        m->key = i;
        // The scene gets the raw pointer, which stays valid when the unique_ptr moves into
        // objects.
        scene_add_model(b.sc.get(), m.get());
        b.objects.push_back(std::move(m));
    }
}

void add_billboards(bench_scene& b) {
    // Reseeding puts the same 200 billboards on the same tiles in every frame.
    utility_srand(99);
    for (int i = 0; i < 200; i++) {
        const int tx = 32 + random_below(32), tz = 32 + random_below(32);
        scene_add_sprite(b.sc.get(), PICTURE_PLAYER + i, tx * TILE + 64, -b.height_at[tx][tz],
                         tz * TILE + 64, 145, 220, PICK_TAG_PLAYER + i);
    }
}

std::unique_ptr<bench_scene> make_scene(kind k, int width, int height) {
    engine_stub& stub = engine_stub_reset();
    init_sin_cos_tables();
    utility_srand(12345);
    auto b = std::make_unique<bench_scene>();
    b->pixels.assign(static_cast<size_t>(width) * (height + 12), 0);
    stub.host.screen = {b->pixels.data(), width, height + 12};
    surface_new(&b->surf, width, height + 12, 100, &stub.host);
    scene_new(b->sc.get(), &b->surf, 15000, 15000, 1000);
    scene_set_bounds(b->sc.get(), width, height);
    b->sc->clip_far_3d = 2400;
    b->sc->clip_far_2d = 2400;
    b->sc->fog_z_distance = 2300;
    // Textures are built for every kind, even where unused, so the generator reaches build_terrain
    // in the same state and all three scenes share their heights.
    build_textures(*b);
    build_terrain(*b, k == kind::textures);
    if (k == kind::objects) build_objects(*b);
    return b;
}

uint32_t checksum(const std::vector<uint32_t>& pixels) {
    uint32_t h = 2166136261u;
    for (uint32_t p : pixels) h = (h ^ p) * 16777619u;
    return h;
}

void orbit(benchmark::State& state, kind k) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    auto b = make_scene(k, width, height);
    engine_stub& stub = engine_stub_state();
    const int centre = TILES / 2 * TILE;
    uint32_t sum = 0;
    double polygons = 0;
    for (auto _ : state) {
        utility_srand(7);
        for (int frame = 0; frame < FRAMES; frame++) {
            // The clear is part of the measured time, and it leaves only the last frame's pixels
            // for the checksum.
            std::fill(b->pixels.begin(), b->pixels.end(), 0);
            stub.draws.clear();
            if (k == kind::objects) {
                // Drops the previous frame's billboards, which would otherwise pile up.
                scene_reduce_sprites(b->sc.get(), b->sc->sprite_count);
                add_billboards(*b);
            }
            scene_set_mouse(b->sc.get(), width / 2, height / 2);
            scene_set_camera(b->sc.get(), centre, -b->height_at[TILES / 2][TILES / 2], centre, 912,
                             frame * 1024 / FRAMES, 0, 1100);
            scene_render(b->sc.get());
            polygons += b->sc->polygon_count;
        }
        // Covers the whole buffer, including the 12 rows below the scene's bounds.
        sum = checksum(b->pixels);
        benchmark::DoNotOptimize(sum);
    }
    // seconds a frame, printed with its unit
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * FRAMES,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["polygons"] = benchmark::Counter(polygons, benchmark::Counter::kIsRate);
    state.counters["checksum"] = static_cast<double>(sum);
}

void bm_terrain(benchmark::State& state) { orbit(state, kind::terrain); }
void bm_objects(benchmark::State& state) { orbit(state, kind::objects); }
void bm_textures(benchmark::State& state) { orbit(state, kind::textures); }

}  // namespace

// The arguments are width and height. One iteration is a whole 360-frame orbit, so the reported
// milliseconds are per orbit and per_frame gives the single frame.
BENCHMARK(bm_terrain)->Args({512, 334})->Args({1024, 668})->Unit(benchmark::kMillisecond);
BENCHMARK(bm_objects)->Args({512, 334})->Args({1024, 668})->Unit(benchmark::kMillisecond);
BENCHMARK(bm_textures)->Args({512, 334})->Args({1024, 668})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
