// Map objects: the objects the loaded sectors name, placed as copies of
// their models for the views without a server.
#include "engine_services.h"
#include "model.h"
#include "scene.h"
#include "world.h"

namespace {

// Walks the region's tiles and turns each object code into a lit copy of its model, standing on
// the ground at the centre of its footprint. The sectors must be loaded first, since codes,
// directions and heights come from their slots. Each placement also marks the walking grid and
// erases repeats of its code, so the walk changes the data it reads.
constexpr int OBJECT_AMBIENCE = 48;
constexpr int OBJECT_DIFFUSE = 48;

} // namespace

// Objects drawn on every tile of their footprint are placed once: the other
// footprint tiles with the same code are cleared.
void world_add_map_objects(world* w, game_model* const* models)
{
    for (int x = 0; x < REGION_SIZE - 2; x++) {
        for (int y = 0; y < REGION_SIZE - 2; y++) {
            int code = world_get_tile_diagonal(w, x, y);
            if (code < OBJECT_CODE_FIRST || code > OBJECT_CODE_LAST) {
                continue;
            }
            int object = code - OBJECT_CODE_FIRST;
            const object_definition* d = world_object_definition(object);
            // The definition lookup has checked model_index against the host's model_count, so
            // models must hold that many entries.
            if (d == nullptr || models == nullptr || models[d->model_index] == nullptr) {
                continue;
            }
            int direction = world_get_tile_direction(w, x, y);
            int width = d->width;
            int height = d->height;
            // The same exchange as in the collision code, so the tiles marked and the tiles
            // cleared agree.
            if (direction != 0 && direction != 4) {
                width = d->height;
                height = d->width;
            }
            world_set_object_collision(w, x, y, object);
            game_model* copy =
                game_model_copy_with_flags(models[d->model_index], false, true, false, false);
            // Twice the centre, halved: x = 10 with width 3 gives (384 + 2560) / 2 = 1472, the
            // middle of tile 11.
            int cx = (width * TILE_SIZE + x * 2 * TILE_SIZE) / 2;
            int cz = (height * TILE_SIZE + y * 2 * TILE_SIZE) / 2;
            game_model_translate(copy, cx, -world_get_elevation(w, cx, cz), cz);
            game_model_orient(copy, 0, direction * 32, 0);
            if (w->scene != nullptr) {
                scene_add_model(w->scene, copy);
            }
            game_model_adjust_light(copy, OBJECT_AMBIENCE, OBJECT_DIFFUSE, -50, -10, -50);
            if (width < 2 && height < 2) {
                continue;
            }
            for (int l = x; l < x + width; l++) {
                for (int m = y; m < y + height; m++) {
                    // The object's own tile keeps its code. The region test is needed because a
                    // footprint can run past tile 95, where the slot functions do not apply.
                    if ((l != x || m != y) && world_in_region(l, m) &&
                        world_get_tile_diagonal(w, l, m) == code) {
                        w->tile_diagonals[world_slot_of(l, m)][world_slot_index(l, m)] = 0;
                    }
                }
            }
        }
    }
}
