// The minimap: three by three pixels a tile in the tile's colours at half
// brightness, painted on the surface while a plane is built and captured
// into a sprite.
#include "scene.h"
#include "surface.h"
#include "world.h"

namespace {

constexpr int MINIMAP_SIDE = 285;                // pixels of the 95 painted tiles
constexpr int CELL = 3;

// A fill as the minimap shows it: its colour (a texture's first texel,
// nothing black) at half brightness.
int half_bright(world* w, int fill)
{
    int rgb = w->scene != nullptr ? scene_get_fill_colour(w->scene, fill) : 0;
    return (rgb >> 1) & 0x7F7F7F;
}

} // namespace

void world_draw_minimap_split_tile(world* w, int x, int y, int colour_a, int colour_b)
{
    surface* s = w->surface;
    if (s == nullptr) {
        return;
    }
    int a = half_bright(w, colour_a);
    int b = half_bright(w, colour_b);
    int px = x * CELL;
    int py = y * CELL;
    surface_draw_line_horizontal(s, px, py, 3, a);
    surface_draw_line_horizontal(s, px, py + 1, 2, a);
    surface_draw_line_horizontal(s, px, py + 2, 1, a);
    surface_draw_line_horizontal(s, px + 2, py + 1, 1, b);
    surface_draw_line_horizontal(s, px + 1, py + 2, 2, b);
}

void world_draw_minimap_flipped_tile(world* w, int x, int y, int colour_a, int colour_b)
{
    surface* s = w->surface;
    if (s == nullptr) {
        return;
    }
    int a = half_bright(w, colour_a);
    int b = half_bright(w, colour_b);
    int px = x * CELL;
    int py = y * CELL;
    surface_draw_line_horizontal(s, px, py, 3, b);
    surface_draw_line_horizontal(s, px + 1, py + 1, 2, b);
    surface_draw_line_horizontal(s, px + 2, py + 2, 1, b);
    surface_draw_line_horizontal(s, px, py + 1, 1, a);
    surface_draw_line_horizontal(s, px, py + 2, 2, a);
}

// Tile x runs down the sprite and tile y across it.
void world_capture_minimap(world* w)
{
    if (w->surface != nullptr) {
        surface_capture_sprite_transposed(w->surface, w->base_media_sprite - 1, 0, 0, MINIMAP_SIDE,
                                          MINIMAP_SIDE);
    }
}
