// The walking grid's objects and wall objects, the ground height at a fine
// position and the indoor test.
#include "engine_services.h"
#include "utility.h"
#include "world.h"

namespace {

// Types of an object definition that touch the walking grid.
constexpr int OBJECT_SOLID = 1;                  // blocks its whole footprint
constexpr int OBJECT_EDGE = 2;                   // blocks one edge of each footprint tile

const object_definition* object_of(int object)
{
    const engine_host* host = utility_host();
    if (host == nullptr || host->objects == nullptr || object < 0 || object >= host->object_count) {
        log_error("world: unknown object %d ignored", object);
        return nullptr;
    }
    return &host->objects[object];
}

const wall_object_definition* wall_of(int wall)
{
    const engine_host* host = utility_host();
    if (host == nullptr || host->walls == nullptr || wall < 0 || wall >= host->wall_count) {
        log_error("world: unknown wall object %d ignored", wall);
        return nullptr;
    }
    return &host->walls[wall];
}

void change(world* w, int x, int y, int32_t bits, bool set)
{
    if (!world_in_region(x, y)) {
        return;
    }
    if (set) {
        w->collision_flags[x][y] |= bits;
    } else {
        w->collision_flags[x][y] &= ~bits;
    }
}

// The footprint's size along x and y: a quarter turn exchanges them.
void footprint(const world* w, const object_definition& d, int x, int y, int* along_x,
               int* along_y)
{
    int direction = world_get_tile_direction(w, x, y);
    *along_x = d.width;
    *along_y = d.height;
    if (direction != 0 && direction != 4) {
        *along_x = d.height;
        *along_y = d.width;
    }
}

// Sets or clears what an object writes: the whole footprint of a solid one,
// one edge of every footprint tile (and the tile across it) of an edge one.
void object_collision(world* w, int x, int y, const object_definition& d, bool set)
{
    if (d.type != OBJECT_SOLID && d.type != OBJECT_EDGE) {
        return;
    }
    int along_x = 0;
    int along_y = 0;
    footprint(w, d, x, y, &along_x, &along_y);
    int direction = world_get_tile_direction(w, x, y);
    for (int i = x; i < x + along_x; i++) {
        for (int j = y; j < y + along_y; j++) {
            if (!world_in_region(i, j)) {
                continue;
            }
            if (d.type == OBJECT_SOLID) {
                change(w, i, j, WORLD_BLOCKED, set);
                continue;
            }
            switch (direction) {
            case 0:
                change(w, i, j, WORLD_EDGE_LOW_X, set);
                change(w, i - 1, j, WORLD_EDGE_HIGH_X, set);
                break;
            case 2:
                change(w, i, j, WORLD_EDGE_HIGH_Y, set);
                change(w, i, j + 1, WORLD_EDGE_LOW_Y, set);
                break;
            case 4:
                change(w, i, j, WORLD_EDGE_HIGH_X, set);
                change(w, i + 1, j, WORLD_EDGE_LOW_X, set);
                break;
            case 6:
                change(w, i, j, WORLD_EDGE_LOW_Y, set);
                change(w, i, j - 1, WORLD_EDGE_HIGH_Y, set);
                break;
            default:
                break;
            }
        }
    }
    world_update_ambience(w, x, y, along_x, along_y);
}

bool on_placeable_tile(int x, int y)
{
    return x >= 0 && x < REGION_SIZE - 1 && y >= 0 && y < REGION_SIZE - 1;
}

// The bits of a wall object: a straight wall on both tiles of its edge, a
// diagonal on its own tile. Only a blocking flag of exactly 1 blocks.
void wall_object_collision(world* w, int x, int y, int direction, int wall, bool set)
{
    if (!on_placeable_tile(x, y)) {
        return;
    }
    const wall_object_definition* d = wall_of(wall);
    if (d == nullptr || d->blocking != 1) {
        return;
    }
    switch (direction) {
    case 0:
        change(w, x, y, WORLD_EDGE_LOW_Y, set);
        change(w, x, y - 1, WORLD_EDGE_HIGH_Y, set);
        break;
    case 1:
        change(w, x, y, WORLD_EDGE_LOW_X, set);
        change(w, x - 1, y, WORLD_EDGE_HIGH_X, set);
        break;
    case 2:
        change(w, x, y, WORLD_DIAGONAL_ANTI, set);
        break;
    case 3:
        change(w, x, y, WORLD_DIAGONAL_MAIN, set);
        break;
    default:
        break;
    }
    world_update_ambience(w, x, y, 1, 1);
}

} // namespace

void world_set_object_collision(world* w, int x, int y, int object)
{
    const object_definition* d = object_of(object);
    if (d != nullptr) {
        object_collision(w, x, y, *d, true);
    }
}

void world_add_object(world* w, int x, int y, int object)
{
    if (on_placeable_tile(x, y)) {
        world_set_object_collision(w, x, y, object);
    }
}

void world_remove_object(world* w, int x, int y, int object)
{
    if (!on_placeable_tile(x, y)) {
        return;
    }
    const object_definition* d = object_of(object);
    if (d != nullptr) {
        object_collision(w, x, y, *d, false);
    }
}

void world_add_wall_object(world* w, int x, int y, int direction, int wall)
{
    wall_object_collision(w, x, y, direction, wall, true);
}

void world_remove_wall_object(world* w, int x, int y, int direction, int wall)
{
    wall_object_collision(w, x, y, direction, wall, false);
}

// The ground is two triangles a tile, split from corner (x + 1, y) to
// (x, y + 1); the height is interpolated on the triangle under the point.
int world_get_elevation(const world* w, int x, int y)
{
    constexpr int LOW = -127;
    constexpr int HIGH = REGION_SIZE * TILE_SIZE - 129;      // 12159
    if (x < LOW || x > HIGH || y < LOW || y > HIGH) {
        return 0;
    }
    int tx = x / TILE_SIZE;
    int ty = y / TILE_SIZE;
    int fx = x & (TILE_SIZE - 1);
    int fy = y & (TILE_SIZE - 1);
    auto h = [w](int i, int j) { return world_get_terrain_height(w, i, j) * 3; };
    if (fx <= TILE_SIZE - fy) {
        int b = h(tx, ty);
        return b + (h(tx + 1, ty) - b) * fx / TILE_SIZE + (h(tx, ty + 1) - b) * fy / TILE_SIZE;
    }
    int b = h(tx + 1, ty + 1);
    return b + (h(tx, ty + 1) - b) * (TILE_SIZE - fx) / TILE_SIZE +
           (h(tx + 1, ty) - b) * (TILE_SIZE - fy) / TILE_SIZE;
}

int world_is_under_roof(const world* w, int x, int y)
{
    if (x < 0 || y < 0) {
        return 0;
    }
    int tx = x / TILE_SIZE;
    int ty = y / TILE_SIZE;
    if (!world_in_region(tx, ty)) {
        return 0;
    }
    return w->collision_flags[tx][ty] & WORLD_INDOORS;
}
