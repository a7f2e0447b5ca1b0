// The world record, its getters and the ground colour ramp.
#include "world.h"

#include <cstring>
#include <new>

#include "engine_services.h"
#include "model.h"
#include "scene.h"
#include "utility.h"

// Holds the region load cycle and what the terrain, wall and roof builders share.
// world_load_region frees the old chunks, builds the requested plane, stacks the upper floors for
// plane 0 and then drops the work model. For each batch of geometry the work model is prepared,
// filled through world_work_vertex and cut into chunks. The vertex index and the logged flags
// belong to the file, not to a world, so only one work model can be under construction at a time.
int16_t terrain_colour_ramp[256] = {};

namespace {

int16_t flat_fill(int r, int g, int b)
{
    return static_cast<int16_t>(scene_rgb_to_fill(r, g, b));
}

template <typename T>
int slot_value(const T (&array)[REGION_SLOTS][REGION_SECTOR_TILES], int x, int y)
{
    // Outside the region reads as 0, the same as an empty entry, so callers may probe a neighbour
    // past the edge.
    if (!world_in_region(x, y)) {
        return 0;
    }
    // Tile (50, 10) is in slot 1 at entry 2 * 48 + 10 = 106.
    return array[world_slot_of(x, y)][world_slot_index(x, y)];
}

} // namespace

// Four bands of 64: white fading to grey-green, then greens and browns.
void world_init_terrain_colours()
{
    // The bands nearly meet: at i = 63 the first ends at (3, 145, 3) and the second starts at (0,
    // 144, 0); the third ends at (98, 50, 0) and the fourth starts at (96, 48, 0).
    for (int i = 0; i < 64; i++) {
        terrain_colour_ramp[i] =
            flat_fill(255 - i * 4, 255 - static_cast<int>(i * 1.75), 255 - i * 4);
        terrain_colour_ramp[i + 64] = flat_fill(i * 3, 144, 0);
        terrain_colour_ramp[i + 128] =
            flat_fill(192 - static_cast<int>(i * 1.5), 144 - static_cast<int>(i * 1.5), 0);
        terrain_colour_ramp[i + 192] =
            flat_fill(96 - static_cast<int>(i * 1.5), 48 + static_cast<int>(i * 1.5), 0);
    }
}

void world_new(world* w, struct scene* scene, struct surface* surface, int maps_version)
{
    // Rebuilding in place restores every field's default without a large temporary. The pointers
    // are raw, so models still held are not freed by this; world_reset has to come first on a used
    // record.
    w->~world();
    new (w) world();
    w->scene = scene;
    w->surface = surface;
    w->maps_version = maps_version;
}

int world_get_tile_direction(const world* w, int x, int y)
{
    return slot_value(w->tile_directions, x, y);
}

int world_get_tile_roof(const world* w, int x, int y)
{
    return slot_value(w->tile_roofs, x, y);
}

int world_get_tile_overlay(const world* w, int x, int y)
{
    return slot_value(w->tile_overlays, x, y);
}

int world_get_tile_diagonal(const world* w, int x, int y)
{
    return slot_value(w->tile_diagonals, x, y);
}

int world_get_terrain_height(const world* w, int x, int y)
{
    return slot_value(w->terrain_heights, x, y);
}

int world_get_terrain_colour(const world* w, int x, int y)
{
    return slot_value(w->terrain_colours, x, y);
}

int world_get_wall_x(const world* w, int x, int y)
{
    return slot_value(w->walls_x, x, y);
}

int world_get_wall_y(const world* w, int x, int y)
{
    return slot_value(w->walls_y, x, y);
}

namespace {

// Which kinds of unknown map codes this region load has logged already.
struct unknown_codes {
    bool tile = false;
    bool wall = false;
    bool roof = false;
    bool object = false;
};
unknown_codes logged;

template <typename T>
const T* definition(const T* table, int count, int number, bool* logged_kind, const char* kind)
{
    // A negative number, such as code 0 less 1, takes the same path as one past the end.
    if (table != nullptr && number >= 0 && number < count) {
        return &table[number];
    }
    if (!*logged_kind) {
        log_error("world: the map names %s %d, which is not defined; counted as none", kind,
                  number);
        *logged_kind = true;
    }
    return nullptr;
}

constexpr int CHUNK_SIZE = REGION_CHUNK_TILES * TILE_SIZE;     // 1536 fine units

// Takes the pointer by reference so that the array entry itself becomes null and a second reset
// skips it.
void free_chunk(scene* s, game_model*& chunk)
{
    if (chunk == nullptr) {
        return;
    }
    if (s != nullptr) {
        // Must precede the delete, or the scene would keep a pointer to freed memory.
        scene_detach_model(s, chunk);
    }
    game_model_destroy(chunk);
    delete chunk;
    chunk = nullptr;
}

} // namespace

const tile_definition* world_tile_definition(int number)
{
    const engine_host* h = utility_host();
    return definition(h ? h->tiles : nullptr, h ? h->tile_count : 0, number, &logged.tile,
                      "floor overlay");
}

const wall_object_definition* world_wall_definition(int number)
{
    const engine_host* h = utility_host();
    return definition(h ? h->walls : nullptr, h ? h->wall_count : 0, number, &logged.wall, "wall");
}

const roof_definition* world_roof_definition(int number)
{
    const engine_host* h = utility_host();
    return definition(h ? h->roofs : nullptr, h ? h->roof_count : 0, number, &logged.roof, "roof");
}

// An object whose model number lies outside the loaded models counts as none too.
const object_definition* world_object_definition(int number)
{
    const engine_host* h = utility_host();
    const object_definition* d = definition(h ? h->objects : nullptr, h ? h->object_count : 0,
                                            number, &logged.object, "object");
    // A null host gives a null table and so a null d, which is why h needs no test here.
    if (d != nullptr && (d->model_index < 0 || d->model_index >= h->model_count)) {
        // Shares its flag with unknown object numbers, so whichever comes first in a load silences
        // the other.
        if (!logged.object) {
            log_error("world: object %d names model %d, which is not loaded; counted as none",
                      number, static_cast<int>(d->model_index));
            logged.object = true;
        }
        return nullptr;
    }
    return d;
}

void world_forget_unknown_codes()
{
    logged = {};
}

namespace {

// Open addressing over the places of the work model's vertices: each slot
// holds a vertex number + 1, 0 for an empty slot. Twice the model's capacity
// and a power of two, so probes stay short.
constexpr int VERTEX_INDEX_SIZE = 1 << 16;
int32_t vertex_index[VERTEX_INDEX_SIZE];

// Packs the place into 48 bits; the unsigned casts keep a negative coordinate's sign bits out of
// its neighbours. The shift leaves 16 bits, exactly the range of VERTEX_INDEX_SIZE, so the result
// needs no mask.
uint32_t place_hash(int16_t x, int16_t y, int16_t z)
{
    uint64_t key = static_cast<uint64_t>(static_cast<uint16_t>(x)) << 32 |
                   static_cast<uint64_t>(static_cast<uint16_t>(y)) << 16 | static_cast<uint16_t>(z);
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(key >> 48);
}

} // namespace

int world_work_vertex(world* w, int x, int y, int z)
{
    game_model* m = w->work_model;
    // Hash and comparison both use the 16-bit values. Region corners reach at most 96 * 128 =
    // 12288, which fits.
    const auto sx = static_cast<int16_t>(x);
    const auto sy = static_cast<int16_t>(y);
    const auto sz = static_cast<int16_t>(z);
    uint32_t slot = place_hash(sx, sy, sz);
    // Linear probing that wraps at the end of the table. Entries are not removed singly, so the
    // first empty slot proves the place is new; slots must stay free for the loop to end.
    for (;; slot = (slot + 1) & (VERTEX_INDEX_SIZE - 1)) {
        int32_t v = vertex_index[slot] - 1;
        if (v < 0) {
            break;
        }
        // Different places can share a slot or a probe run, so the coordinates decide.
        if (m->vertex_x[v] == sx && m->vertex_y[v] == sy && m->vertex_z[v] == sz) {
            return v;
        }
    }
    int v = game_model_add_vertex(m, x, y, z);
    // The slot is the empty one where the probe stopped. A failed add leaves it empty and passes
    // the negative number to the caller.
    if (v >= 0) {
        vertex_index[slot] = v + 1;
    }
    return v;
}

void world_prepare_work_model(world* w)
{
    if (w->work_model == nullptr) {
        w->work_model = new game_model;
    }
    // Has to go with emptying the model: old entries would name vertices that are no longer there.
    std::memset(vertex_index, 0, sizeof(vertex_index));
    game_model_new_with_flags(w->work_model, WORLD_MODEL_CAPACITY, WORLD_MODEL_CAPACITY, true, true,
                              false, false, true);
}

void world_cut_work_model(world* w, game_model** chunks, int vertex_cap, bool unpickable)
{
    game_model_split(w->work_model, chunks, CHUNK_SIZE, CHUNK_SIZE, REGION_CHUNK_ROW, REGION_CHUNKS,
                     vertex_cap, unpickable);
    // Without a scene the chunks stay in the caller's array, where world_reset finds them.
    if (w->scene == nullptr) {
        return;
    }
    for (int i = 0; i < REGION_CHUNKS; i++) {
        if (chunks[i] != nullptr) {
            scene_add_model(w->scene, chunks[i]);
        }
    }
}

void world_reset(world* w, int clear_scene)
{
    for (int i = 0; i < REGION_CHUNKS; i++) {
        free_chunk(w->scene, w->terrain_chunks[i]);
        for (int plane = 0; plane < REGION_PLANES; plane++) {
            free_chunk(w->scene, w->wall_chunks[plane][i]);
        }
        for (int plane = 0; plane < REGION_PLANES; plane++) {
            free_chunk(w->scene, w->roof_chunks[plane][i]);
        }
    }
    if (clear_scene != 0 && w->scene != nullptr) {
        scene_clear(w->scene);
    }
}

// Plane 0 also gets the walls and roofs of the two floors above, each
// standing on the heights the one below left; then plane 0's sectors are
// read again so the slots and the getters describe the ground.
void world_load_region(world* w, int x, int y, int plane)
{
    world_forget_unknown_codes();
    // Comes before any building, which writes new pointers into the chunk arrays.
    world_reset(w, 1);
    world_build_plane(w, x, y, plane);
    if (plane == 0) {
        // The order matters, as each floor raises the heights the next one stands on. Passing
        // false keeps these walls off the walking grid and the minimap.
        for (int upper = 1; upper <= 2; upper++) {
            world_load_sectors(w, x, y, upper);
            world_build_walls(w, upper, false);
            world_build_roofs(w, upper);
        }
        world_load_sectors(w, x, y, 0);
    }
    // The vertex index still holds this model's numbers, so world_prepare_work_model must run
    // before the next world_work_vertex.
    if (w->work_model != nullptr) {
        game_model_destroy(w->work_model);
        delete w->work_model;
        w->work_model = nullptr;
    }
}
