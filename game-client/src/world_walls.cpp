// Walls and roofs: every map wall as a quad (two and a top with thick
// walls), the walking bits of blocking walls, the corners raised by walls and
// levelled under roofs, and the roof faces with their overhang.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "engine_services.h"
#include "model.h"
#include "scene.h"
#include "surface.h"
#include "world.h"

namespace {

constexpr int FILL_NONE = 0x7FFF;
constexpr int WALL_TOP_FILL = -7400;             // dark grey 7, 7, 7 of the thick walls' tops
constexpr int WALL_END_AMBIENCE = 40;            // terrain corners at a wall's ends
constexpr int WALL_CHUNK_VERTICES = 338;
constexpr int ROOF_CHUNK_VERTICES = 169;
constexpr int RAISED = 80000;                    // mark of a corner raised by a wall or roof
constexpr int ROOF_OVERHANG = 16;                // fine units a roof reaches past its tiles
constexpr int MINIMAP_WALL = 0x606060;
constexpr int MINIMAP_CELL = 3;                  // pixels of a tile on the minimap

int add_face(game_model* m, std::initializer_list<int> vertices, int front, int back)
{
    auto* list = static_cast<uint16_t*>(std::malloc(vertices.size() * sizeof(uint16_t)));
    int n = 0;
    for (int v : vertices) {
        list[n++] = static_cast<uint16_t>(v);
    }
    int f = game_model_add_face(m, n, list, front, back);
    if (f < 0) {
        std::free(list);
    }
    return f;
}

void tag_face(game_model* m, int f, int tag)
{
    if (f >= 0 && m->face_tag != nullptr) {
        m->face_tag[f] = tag;
    }
}

// The visible wall definition of a map code (definition + 1), or null.
const wall_object_definition* built_wall(int number)
{
    const wall_object_definition* d = world_wall_definition(number);
    return d != nullptr && d->invisible == 0 ? d : nullptr;
}

void set_flag(world* w, int x, int y, int32_t bit)
{
    if (world_in_region(x, y)) {
        w->collision_flags[x][y] |= bit;
    }
}

void minimap_pixel(world* w, int x, int y)
{
    if (w->surface != nullptr) {
        surface_set_pixel(w->surface, x, y, MINIMAP_WALL);
    }
}

// Adds the mark of a raise to a corner not raised yet.
void raise_corner(world* w, int x, int y, int height)
{
    if (world_in_region(x, y) && w->vertex_heights[x][y] < RAISED) {
        w->vertex_heights[x][y] += height + RAISED;
    }
}

bool has_roof(const world* w, int x, int y)
{
    return world_get_tile_roof(w, x, y) > 0;
}

// Raises the two ends of every map wall, seen or not, by its height.
void raise_walls(world* w)
{
    auto raise = [w](int number, int x1, int y1, int x2, int y2) {
        const wall_object_definition* d = world_wall_definition(number);
        if (d != nullptr) {
            raise_corner(w, x1, y1, d->height);
            raise_corner(w, x2, y2, d->height);
        }
    };
    for (int x = 0; x < REGION_SIZE - 1; x++) {
        for (int y = 0; y < REGION_SIZE - 1; y++) {
            int along_x = world_get_wall_x(w, x, y);
            if (along_x > 0) {
                raise(along_x - 1, x, y, x + 1, y);
            }
            int along_y = world_get_wall_y(w, x, y);
            if (along_y > 0) {
                raise(along_y - 1, x, y, x, y + 1);
            }
            int d = world_get_tile_diagonal(w, x, y);
            if (d >= DIAGONAL_MAIN_FIRST && d <= DIAGONAL_MAIN_LAST) {
                raise(d - 1, x, y, x + 1, y + 1);
            } else if (d >= DIAGONAL_ANTI_FIRST && d <= DIAGONAL_ANTI_LAST) {
                raise(d - DIAGONAL_ANTI_FIRST, x + 1, y, x, y + 1);
            }
        }
    }
}

// The corners of a roofed tile take the height of the highest of them; the
// marks of the walls under the roof go.
void level_roofs(world* w)
{
    auto& h = w->vertex_heights;
    for (int x = 1; x < REGION_SIZE - 1; x++) {
        for (int y = 1; y < REGION_SIZE - 1; y++) {
            if (!has_roof(w, x, y)) {
                continue;
            }
            int* corners[4] = {&h[x][y], &h[x + 1][y], &h[x + 1][y + 1], &h[x][y + 1]};
            int plain[4];
            int g = 0;
            for (int i = 0; i < 4; i++) {
                plain[i] = *corners[i] > RAISED ? *corners[i] - RAISED : *corners[i];
                g = std::max(g, plain[i]);
            }
            if (g >= RAISED) {
                g -= RAISED;
            }
            for (int i = 0; i < 4; i++) {
                *corners[i] = plain[i] >= RAISED ? *corners[i] - RAISED : g;
            }
        }
    }
}

// One roofed tile: covered corners go up by the roof's height, edge corners
// reach out by the overhang, and a diagonal wall or uneven corners cut the
// tile into triangles.
void add_roof_tile(world* w, int x, int y, const roof_definition& roof)
{
    auto& h = w->vertex_heights;
    const int cx[4] = {x, x + 1, x + 1, x};
    const int cz[4] = {y, y, y + 1, y + 1};
    int height[4];
    for (int i = 0; i < 4; i++) {
        int& stored = h[cx[i]][cz[i]];
        if (world_roof_covers_corner(w, cx[i], cz[i]) && stored < RAISED) {
            stored += roof.height + RAISED;
        }
    }
    int p[4];
    for (int i = 0; i < 4; i++) {
        int stored = h[cx[i]][cz[i]];
        height[i] = stored >= RAISED ? stored - RAISED : stored;
        int fx = cx[i] * TILE_SIZE;
        int fz = cz[i] * TILE_SIZE;
        if (world_roof_touches_corner(w, cx[i] - 1, cz[i]) == 0) {
            fx -= ROOF_OVERHANG;
        }
        if (world_roof_touches_corner(w, cx[i] + 1, cz[i]) == 0) {
            fx += ROOF_OVERHANG;
        }
        if (world_roof_touches_corner(w, cx[i], cz[i] - 1) == 0) {
            fz -= ROOF_OVERHANG;
        }
        if (world_roof_touches_corner(w, cx[i], cz[i] + 1) == 0) {
            fz += ROOF_OVERHANG;
        }
        p[i] = world_work_vertex(w, fx, -height[i], fz);
    }
    game_model* m = w->work_model;
    int fill = roof.fill;
    int d = world_get_tile_diagonal(w, x, y);
    bool anti = d >= DIAGONAL_ANTI_FIRST && d <= DIAGONAL_ANTI_LAST;
    bool main = d >= DIAGONAL_MAIN_FIRST && d <= DIAGONAL_MAIN_LAST;
    if (anti && !has_roof(w, x - 1, y - 1)) {
        add_face(m, {p[2], p[3], p[1]}, fill, FILL_NONE);
    } else if (anti && !has_roof(w, x + 1, y + 1)) {
        add_face(m, {p[0], p[1], p[3]}, fill, FILL_NONE);
    } else if (main && !has_roof(w, x + 1, y - 1)) {
        add_face(m, {p[3], p[0], p[2]}, fill, FILL_NONE);
    } else if (main && !has_roof(w, x - 1, y + 1)) {
        add_face(m, {p[1], p[2], p[0]}, fill, FILL_NONE);
    } else if (height[0] == height[1] && height[2] == height[3]) {
        add_face(m, {p[0], p[1], p[2], p[3]}, fill, FILL_NONE);
    } else if (height[3] == height[0] && height[2] == height[1]) {
        add_face(m, {p[3], p[0], p[1], p[2]}, fill, FILL_NONE);
    } else if (has_roof(w, x - 1, y - 1) || has_roof(w, x + 1, y + 1)) {
        add_face(m, {p[1], p[2], p[0]}, fill, FILL_NONE);
        add_face(m, {p[3], p[0], p[2]}, fill, FILL_NONE);
    } else {
        add_face(m, {p[0], p[1], p[3]}, fill, FILL_NONE);
        add_face(m, {p[2], p[3], p[1]}, fill, FILL_NONE);
    }
}

} // namespace

void world_create_wall(world* w, game_model* model, int wall, int x1, int y1, int x2, int y2)
{
    const wall_object_definition* d = world_wall_definition(wall);
    if (d == nullptr) {
        return;
    }
    world_set_vertex_ambience(w, x1, y1, WALL_END_AMBIENCE);
    world_set_vertex_ambience(w, x2, y2, WALL_END_AMBIENCE);
    int h1 = world_in_region(x1, y1) ? w->vertex_heights[x1][y1] : 0;
    int h2 = world_in_region(x2, y2) ? w->vertex_heights[x2][y2] : 0;
    int height = d->height;
    int dx = (x1 - x2) * 8;
    int dy = (y1 - y2) * 8;
    int ax = x1 * TILE_SIZE;
    int az = y1 * TILE_SIZE;
    int bx = x2 * TILE_SIZE;
    int bz = y2 * TILE_SIZE;
    auto at = [w, model](int x, int y, int z) {
        return model == w->work_model ? world_work_vertex(w, x, y, z)
                                      : game_model_vertex_at(model, x, y, z);
    };
    if (w->thick_walls == 0) {
        int f = add_face(model,
                         {at(ax, -h1, az),
                          at(ax, -(h1 + height), az),
                          at(bx, -(h2 + height), bz),
                          at(bx, -h2, bz)},
                         d->front_fill, d->back_fill);
        tag_face(model, f, 0);
        return;
    }
    // two faces 16 units apart and a dark top between their upper edges
    int front_low_a = at(ax + dy, -h1, az - dx);
    int front_top_a = at(ax + dy, -(h1 + height), az - dx);
    int front_top_b = at(bx + dy, -(h2 + height), bz - dx);
    int front_low_b = at(bx + dy, -h2, bz - dx);
    int f = add_face(model, {front_low_a, front_top_a, front_top_b, front_low_b}, d->front_fill,
                     FILL_NONE);
    tag_face(model, f, 0);
    int back_low_a = at(ax - dy, -h1, az + dx);
    int back_top_a = at(ax - dy, -(h1 + height), az + dx);
    int back_top_b = at(bx - dy, -(h2 + height), bz + dx);
    int back_low_b = at(bx - dy, -h2, bz + dx);
    f = add_face(model, {back_low_a, back_top_a, back_top_b, back_low_b}, FILL_NONE, d->back_fill);
    tag_face(model, f, 0);
    add_face(model, {front_top_a, back_top_a, back_top_b, front_top_b}, WALL_TOP_FILL,
             WALL_TOP_FILL);
}

int world_roof_touches_corner(const world* w, int x, int y)
{
    return has_roof(w, x, y) || has_roof(w, x - 1, y) || has_roof(w, x, y - 1) ||
                   has_roof(w, x - 1, y - 1)
               ? 1
               : 0;
}

int world_roof_covers_corner(const world* w, int x, int y)
{
    return has_roof(w, x, y) && has_roof(w, x - 1, y) && has_roof(w, x, y - 1) &&
                   has_roof(w, x - 1, y - 1)
               ? 1
               : 0;
}

// Every seen map wall of the plane into the work model, lit flat and cut
// into the plane's wall chunks. On the ground plane blocking walls set the
// walking grid and every wall is drawn on the minimap, which is then captured.
void world_build_walls(world* w, int plane, bool ground)
{
    world_prepare_work_model(w);
    game_model* m = w->work_model;
    surface* s = ground ? w->surface : nullptr;
    for (int x = 0; x < REGION_SIZE - 1; x++) {
        for (int y = 0; y < REGION_SIZE - 1; y++) {
            int px = x * MINIMAP_CELL;
            int py = y * MINIMAP_CELL;
            int along_x = world_get_wall_x(w, x, y);
            const wall_object_definition* d = along_x > 0 ? built_wall(along_x - 1) : nullptr;
            if (d != nullptr) {
                world_create_wall(w, m, along_x - 1, x, y, x + 1, y);
                if (ground && d->blocking != 0) {
                    set_flag(w, x, y, WORLD_EDGE_LOW_Y);
                    set_flag(w, x, y - 1, WORLD_EDGE_HIGH_Y);
                }
                if (s != nullptr) {
                    surface_draw_line_horizontal(s, px, py, MINIMAP_CELL, MINIMAP_WALL);
                }
            }
            int along_y = world_get_wall_y(w, x, y);
            d = along_y > 0 ? built_wall(along_y - 1) : nullptr;
            if (d != nullptr) {
                world_create_wall(w, m, along_y - 1, x, y, x, y + 1);
                if (ground && d->blocking != 0) {
                    set_flag(w, x, y, WORLD_EDGE_LOW_X);
                    set_flag(w, x - 1, y, WORLD_EDGE_HIGH_X);
                }
                if (s != nullptr) {
                    surface_draw_line_vertical(s, px, py, MINIMAP_CELL, MINIMAP_WALL);
                }
            }
            int code = world_get_tile_diagonal(w, x, y);
            if (code >= DIAGONAL_MAIN_FIRST && code <= DIAGONAL_MAIN_LAST &&
                (d = built_wall(code - 1)) != nullptr) {
                world_create_wall(w, m, code - 1, x, y, x + 1, y + 1);
                if (ground && d->blocking != 0) {
                    set_flag(w, x, y, WORLD_DIAGONAL_MAIN);
                }
                if (s != nullptr) {
                    for (int k = 0; k < MINIMAP_CELL; k++) {
                        minimap_pixel(w, px + k, py + k);
                    }
                }
            } else if (code >= DIAGONAL_ANTI_FIRST && code <= DIAGONAL_ANTI_LAST &&
                       (d = built_wall(code - DIAGONAL_ANTI_FIRST)) != nullptr) {
                world_create_wall(w, m, code - DIAGONAL_ANTI_FIRST, x + 1, y, x, y + 1);
                if (ground && d->blocking != 0) {
                    set_flag(w, x, y, WORLD_DIAGONAL_ANTI);
                }
                if (s != nullptr) {
                    for (int k = 0; k < MINIMAP_CELL; k++) {
                        minimap_pixel(w, px + MINIMAP_CELL - 1 - k, py + k);
                    }
                }
            }
        }
    }
    if (ground) {
        world_capture_minimap(w);
    }
    game_model_set_light(m, 0, 60, 24, -50, -10, -50);
    world_cut_work_model(w, w->wall_chunks[plane], WALL_CHUNK_VERTICES, true);
}

// The walls raise their corners, the roofed tiles are levelled and get their
// faces, lit smooth and cut into the plane's roof chunks; last the marks go.
void world_build_roofs(world* w, int plane)
{
    raise_walls(w);
    level_roofs(w);
    world_prepare_work_model(w);
    for (int x = 1; x < REGION_SIZE - 1; x++) {
        for (int y = 1; y < REGION_SIZE - 1; y++) {
            int r = world_get_tile_roof(w, x, y);
            const roof_definition* d = r > 0 ? world_roof_definition(r - 1) : nullptr;
            if (d != nullptr) {
                add_roof_tile(w, x, y, *d);
            }
        }
    }
    game_model_set_light(w->work_model, 1, 50, 50, -50, -10, -50);
    world_cut_work_model(w, w->roof_chunks[plane], ROOF_CHUNK_VERTICES, true);
    for (auto& column : w->vertex_heights) {
        for (int& h : column) {
            if (h > RAISED - 1) {
                h -= RAISED;
            }
        }
    }
    game_model_destroy(w->work_model);
}
