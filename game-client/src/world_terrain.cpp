// Terrain: the ground of the plane being built as lit, pickable chunk
// models, the floors' walking bits and the minimap tiles, and the brightness
// of the ground's corners.
#include <cstdlib>
#include <initializer_list>

#include "engine_services.h"
#include "model.h"
#include "scene.h"
#include "surface.h"
#include "utility.h"
#include "world.h"

namespace {

constexpr int AMBIENCE_SHADED = 35;              // a corner touched by a blocking bit

// Bits of each tile around a corner that touch the corner.
constexpr int32_t TOUCH_OWN = 0x63;              // tile (i, j)
constexpr int32_t TOUCH_LEFT = 0x59;             // tile (i - 1, j)
constexpr int32_t TOUCH_ABOVE = 0x56;            // tile (i, j - 1)
constexpr int32_t TOUCH_DIAGONAL = 0x6C;         // tile (i - 1, j - 1)

constexpr int FILL_NONE = 0x7FFF;
constexpr int TERRAIN_CHUNK_VERTICES = 233;

// Floor types the terrain reads.
constexpr int FLOOR_INDOORS = 2;
constexpr int FLOOR_HOLDS_WATER_BACK = 3;
constexpr int FLOOR_WATER = 4;
constexpr int FLOOR_FOLLOWS_DIAGONALS = 5;

constexpr int WATER_TEXTURE = 1;                 // the fill of water tiles
constexpr int WATER_TEXTURE_OVERLAY = 12;        // the overlay whose water uses the other texture
constexpr int WATER_TEXTURE_OTHER = 31;

// The definition of the tile's overlay, or null for none or an unknown one.
const tile_definition* overlay_of(const world* w, int x, int y)
{
    int o = world_get_tile_overlay(w, x, y);
    return o == 0 ? nullptr : world_tile_definition(o - 1);
}

bool is_water(const world* w, int x, int y)
{
    const tile_definition* d = world_in_region(x, y) ? overlay_of(w, x, y) : nullptr;
    return d != nullptr && d->type == FLOOR_WATER;
}

bool diagonal_wall(int code)
{
    return code >= DIAGONAL_MAIN_FIRST && code <= DIAGONAL_ANTI_LAST;
}

int height_at(const world* w, int x, int y)
{
    return world_get_terrain_height(w, x, y);
}

// Adds a face of n vertices with the tile and pick tag of the terrain.
void add_terrain_face(world* w, int x, int y, std::initializer_list<int> vertices, int front,
                      int back)
{
    auto* list = static_cast<uint16_t*>(std::malloc(vertices.size() * sizeof(uint16_t)));
    int n = 0;
    for (int v : vertices) {
        list[n++] = static_cast<uint16_t>(v);
    }
    int f = game_model_add_face(w->work_model, n, list, front, back);
    if (f < 0) {
        std::free(list);
        return;
    }
    if (w->work_model->face_tag != nullptr) {
        w->work_model->face_tag[f] = TERRAIN_TAG_BASE + f;
    }
    if (f < REGION_FACE_TILES) {
        w->face_tile_x[f] = x;
        w->face_tile_y[f] = y;
    }
}

// The corner vertices, x outer and y inner (vertex x * 96 + y): flattened
// to 0 around water, each with a small random ambience.
void add_ground_vertices(world* w, int (&vertex)[REGION_SIZE][REGION_SIZE])
{
    const float k = 10.0f / 32767.0f;
    for (int x = 0; x < REGION_SIZE; x++) {
        for (int y = 0; y < REGION_SIZE; y++) {
            int h = -(height_at(w, x, y) * 3);
            if (is_water(w, x, y) || is_water(w, x - 1, y) || is_water(w, x, y - 1) ||
                is_water(w, x - 1, y - 1)) {
                h = 0;
            }
            int v = world_work_vertex(w, x * TILE_SIZE, h, y * TILE_SIZE);
            vertex[x][y] = v;
            int ambience = static_cast<int>(static_cast<float>(utility_rand()) * k) - 5;
            game_model_set_vertex_ambience(w->work_model, v, ambience);
        }
    }
}

// The fills of a tile's two halves and the diagonal that parts them.
struct tile_split {
    int a = FILL_NONE;
    int b = FILL_NONE;
    int orientation = 0;
};

tile_split split_tile(world* w, int x, int y, int plane)
{
    int underlay = FILL_NONE;
    if (plane == 0 || plane == 3) {
        underlay = terrain_colour_ramp[world_get_terrain_colour(w, x, y)];
    }
    tile_split t{underlay, underlay, 0};
    int overlay = world_get_tile_overlay(w, x, y);
    const tile_definition* d = overlay == 0 ? nullptr : world_tile_definition(overlay - 1);
    if (d == nullptr) {
        return t;
    }
    if (d->type == FLOOR_WATER) {
        t.a = t.b = overlay == WATER_TEXTURE_OVERLAY ? WATER_TEXTURE_OTHER : WATER_TEXTURE;
        if (d->blocking != 0) {
            w->collision_flags[x][y] |= WORLD_BLOCKED;
        }
        return t;
    }
    t.a = t.b = d->fill;
    int diagonal = world_get_tile_diagonal(w, x, y);
    if (d->type == FLOOR_FOLLOWS_DIAGONALS) {
        // the floor takes its neighbours' colours on the open side of a diagonal
        auto near = [&](int i, int j) {
            const tile_definition* n = world_in_region(i, j) ? overlay_of(w, i, j) : nullptr;
            return n != nullptr ? static_cast<int>(n->fill) : underlay;
        };
        if (diagonal_wall(diagonal)) {
            if (near(x - 1, y) != FILL_NONE && near(x, y - 1) != FILL_NONE) {
                t.a = near(x - 1, y);
            } else if (near(x + 1, y) != FILL_NONE && near(x, y + 1) != FILL_NONE) {
                t.b = near(x + 1, y);
            } else if (near(x + 1, y) != FILL_NONE && near(x, y - 1) != FILL_NONE) {
                t.b = near(x + 1, y);
                t.orientation = 1;
            } else if (near(x - 1, y) != FILL_NONE && near(x, y + 1) != FILL_NONE) {
                t.a = near(x - 1, y);
                t.orientation = 1;
            }
        }
    } else if (d->type != FLOOR_INDOORS || diagonal_wall(diagonal)) {
        // a floor's corner facing two sides of another kind shows the ground
        auto kind = [&](int i, int j) {
            const tile_definition* n = world_in_region(i, j) ? overlay_of(w, i, j) : nullptr;
            return n == nullptr ? -1 : n->type == FLOOR_INDOORS ? 1 : 0;
        };
        int own = kind(x, y);
        if (kind(x - 1, y) != own && kind(x, y - 1) != own) {
            t.a = underlay;
        } else if (kind(x + 1, y) != own && kind(x, y + 1) != own) {
            t.b = underlay;
        } else if (kind(x + 1, y) != own && kind(x, y - 1) != own) {
            t.b = underlay;
            t.orientation = 1;
        } else if (kind(x - 1, y) != own && kind(x, y + 1) != own) {
            t.a = underlay;
            t.orientation = 1;
        }
    }
    if (d->blocking != 0) {
        w->collision_flags[x][y] |= WORLD_BLOCKED;
    }
    if (d->type == FLOOR_INDOORS) {
        w->collision_flags[x][y] |= WORLD_INDOORS;
    }
    return t;
}

void add_tile_faces(world* w, int x, int y, const tile_split& t,
                    const int (&v)[REGION_SIZE][REGION_SIZE])
{
    int slope = height_at(w, x + 1, y + 1) - height_at(w, x + 1, y) + height_at(w, x, y + 1) -
                height_at(w, x, y);
    if (t.a != t.b || slope != 0) {
        if (t.orientation == 0) {
            if (t.a != FILL_NONE) {
                add_terrain_face(w, x, y, {v[x + 1][y], v[x][y], v[x][y + 1]}, FILL_NONE, t.a);
            }
            if (t.b != FILL_NONE) {
                add_terrain_face(w, x, y, {v[x][y + 1], v[x + 1][y + 1], v[x + 1][y]}, FILL_NONE,
                                 t.b);
            }
        } else {
            if (t.a != FILL_NONE) {
                add_terrain_face(w, x, y, {v[x][y + 1], v[x + 1][y + 1], v[x][y]}, FILL_NONE, t.a);
            }
            if (t.b != FILL_NONE) {
                add_terrain_face(w, x, y, {v[x + 1][y], v[x][y], v[x + 1][y + 1]}, FILL_NONE, t.b);
            }
        }
    } else if (t.a != FILL_NONE) {
        add_terrain_face(w, x, y, {v[x + 1][y], v[x][y], v[x][y + 1], v[x + 1][y + 1]}, FILL_NONE,
                         t.a);
    }
}

// Water spreads one tile: a water tile and every plain tile beside water
// get a level quad at the unflattened corner heights (where the ground was
// flattened, a vertex of its own).
void add_water_edges(world* w)
{
    auto corner = [w](int i, int j) {
        return world_work_vertex(w, i * TILE_SIZE, -(height_at(w, i, j) * 3), j * TILE_SIZE);
    };
    auto water_quad = [&](int x, int y, int fill) {
        add_terrain_face(w, x, y, {corner(x, y), corner(x + 1, y), corner(x + 1, y + 1), corner(x, y + 1)},
                         fill, FILL_NONE);
        world_draw_minimap_split_tile(w, x, y, fill, fill);
    };
    for (int x = 1; x < REGION_SIZE - 1; x++) {
        for (int y = 1; y < REGION_SIZE - 1; y++) {
            const tile_definition* d = overlay_of(w, x, y);
            if (d != nullptr && d->type == FLOOR_WATER) {
                water_quad(x, y, d->fill);
                continue;
            }
            if (d != nullptr && d->type == FLOOR_HOLDS_WATER_BACK) {
                continue;
            }
            const int next[4][2] = {{x, y + 1}, {x, y - 1}, {x + 1, y}, {x - 1, y}};
            for (const auto& n : next) {
                const tile_definition* nd = overlay_of(w, n[0], n[1]);
                if (nd != nullptr && nd->type == FLOOR_WATER) {
                    water_quad(x, y, nd->fill);
                }
            }
        }
    }
}

// The chunk's first vertex at the corner's base position gets the ambience.
void chunk_set_vertex_ambience(game_model* chunk, int x, int y, int ambience)
{
    const int fx = x * TILE_SIZE;
    const int fz = y * TILE_SIZE;
    for (int i = 0; i < chunk->vertex_count; i++) {
        if (chunk->vertex_x[i] == fx && chunk->vertex_z[i] == fz) {
            game_model_set_vertex_ambience(chunk, i, ambience);
            return;
        }
    }
}

} // namespace

// The ground of the plane: the grid of corners, one or two faces a tile, the
// water edges, lit and cut into chunks; then the walls and roofs.
void world_build_plane(world* w, int x, int y, int plane)
{
    world_load_sectors(w, x, y, plane);
    world_prepare_work_model(w);
    if (w->surface != nullptr) {
        surface_clear(w->surface);
    }
    for (auto& column : w->collision_flags) {
        for (int32_t& f : column) {
            f = 0;
        }
    }

    int vertex[REGION_SIZE][REGION_SIZE];
    add_ground_vertices(w, vertex);
    for (int tx = 0; tx < REGION_SIZE - 1; tx++) {
        for (int ty = 0; ty < REGION_SIZE - 1; ty++) {
            tile_split t = split_tile(w, tx, ty, plane);
            if (t.orientation == 0) {
                world_draw_minimap_split_tile(w, tx, ty, t.a, t.b);
            } else {
                world_draw_minimap_flipped_tile(w, tx, ty, t.a, t.b);
            }
            add_tile_faces(w, tx, ty, t, vertex);
        }
    }
    add_water_edges(w);

    game_model_set_light(w->work_model, 1, 40, 48, -50, -10, -50);
    world_cut_work_model(w, w->terrain_chunks, TERRAIN_CHUNK_VERTICES, false);
    for (int i = 0; i < REGION_SIZE; i++) {
        for (int j = 0; j < REGION_SIZE; j++) {
            w->vertex_heights[i][j] = height_at(w, i, j) * 3;
        }
    }

    world_build_walls(w, plane, true);
    world_build_roofs(w, plane);
}

// A corner on a chunk's edge lies in the chunks left of it, above it and
// diagonally too; each of them holds its own copy of the vertex.
void world_set_vertex_ambience(world* w, int x, int y, int ambience)
{
    int column = x / REGION_CHUNK_TILES;
    int row = y / REGION_CHUNK_TILES;
    int left = (x - 1) / REGION_CHUNK_TILES;
    int above = (y - 1) / REGION_CHUNK_TILES;
    auto touch = [&](int c, int r) {
        if (c < 0 || c >= REGION_CHUNK_ROW || r < 0 || r >= REGION_CHUNK_ROW) {
            return;
        }
        game_model* chunk = w->terrain_chunks[c + r * REGION_CHUNK_ROW];
        if (chunk != nullptr) {
            chunk_set_vertex_ambience(chunk, x, y, ambience);
        }
    };
    touch(column, row);
    if (left != column) {
        touch(left, row);
    }
    if (above != row) {
        touch(column, above);
    }
    if (left != column && above != row) {
        touch(left, above);
    }
}

void world_update_ambience(world* w, int x, int y, int width, int height)
{
    if (x < 1 || y < 1 || x + width > REGION_SIZE - 1 || y + height > REGION_SIZE - 1 ||
        width < 0 || height < 0) {
        return;
    }
    const auto& f = w->collision_flags;
    for (int i = x; i <= x + width; i++) {
        for (int j = y; j <= y + height; j++) {
            bool touched = (f[i][j] & TOUCH_OWN) != 0 || (f[i - 1][j] & TOUCH_LEFT) != 0 ||
                           (f[i][j - 1] & TOUCH_ABOVE) != 0 ||
                           (f[i - 1][j - 1] & TOUCH_DIAGONAL) != 0;
            world_set_vertex_ambience(w, i, j, touched ? AMBIENCE_SHADED : 0);
        }
    }
}
