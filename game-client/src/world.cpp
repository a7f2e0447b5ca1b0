// The world record, its getters and the ground colour ramp.
#include "world.h"

#include <new>


int16_t terrain_colour_ramp[256] = {};

namespace {

// A flat colour as a face fill: -1 - (r/8 * 1024 + g/8 * 32 + b/8).
int16_t flat_fill(int r, int g, int b)
{
    return static_cast<int16_t>(-1 - ((r & 255) / 8 * 1024 + (g & 255) / 8 * 32 + (b & 255) / 8));
}

template <typename T>
int slot_value(const T (&array)[REGION_SLOTS][REGION_SECTOR_TILES], int x, int y)
{
    if (!world_in_region(x, y)) {
        return 0;
    }
    return array[world_slot_of(x, y)][world_slot_index(x, y)];
}

} // namespace

// Four bands of 64: white fading to grey-green, then greens and browns.
void world_init_terrain_colours()
{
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
