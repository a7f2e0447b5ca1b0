// Scene record: construction, viewport, the model list, billboards, camera
// and the light that reaches every model.
#include <algorithm>
#include <cstdlib>

#include "scene.h"
#include "surface.h"
#include "utility.h"

// Prepares the scene record and keeps its model list, billboards, camera and light settings.
// scene_new comes first, sizing the arrays that the other functions index, and scene_set_bounds
// then sets the centre that scene_set_mouse measures from. Billboards live twice, as entries in
// the sprite arrays and as two-point faces of one shared model, and both must grow and shrink
// together. Light calls reach the models listed at that moment, so one added later does not get
// them.
void scene_new(scene* s, struct surface* surface, int max_models, int spare, int max_sprites) {
    (void)spare;
    // The rows are a raw allocation that the reset below would lose. The record must therefore
    // already hold null or an owned block here.
    std::free(s->scanlines);
    *s = scene{};
    s->surface = surface;
    s->max_models = std::max(0, max_models);
    s->max_sprites = std::max(0, max_sprites);
    s->picked_capacity = SCENE_PICKED_START;
    s->picked_models.assign(SCENE_PICKED_START, nullptr);
    s->picked_faces.assign(SCENE_PICKED_START, 0);
    s->raster = surface != nullptr ? surface->pixels : nullptr;
    // One slot more than the limit; scene_add_model stops before it, leaving it null.
    s->models.assign(static_cast<size_t>(s->max_models) + 1, nullptr);
    s->polygon_pool.assign(SCENE_MAX_POLYGONS, scene_polygon{});
    s->polygons.resize(SCENE_MAX_POLYGONS);
    // These point into polygon_pool, so resizing the pool would leave them dangling.
    for (int i = 0; i < SCENE_MAX_POLYGONS; i++) s->polygons[i] = &s->polygon_pool[i];
    s->sort_scratch.assign(SCENE_MAX_POLYGONS, nullptr);
    s->sprite_model_store = std::make_unique<game_model>();
    s->sprite_model = s->sprite_model_store.get();
    // Each billboard takes two vertices and one face.
    game_model_new(s->sprite_model, 2 * s->max_sprites, s->max_sprites);
    // the billboard model holds at most this many two-point faces
    s->max_sprites = std::min<int>(s->max_sprites, s->sprite_model->face_capacity);
    const auto n = static_cast<size_t>(s->max_sprites);
    s->sprite_entity_id.assign(n, 0);
    s->sprite_x.assign(n, 0);
    s->sprite_y.assign(n, 0);
    s->sprite_z.assign(n, 0);
    s->sprite_world_width.assign(n, 0);
    s->sprite_world_height.assign(n, 0);
    s->sprite_offset_x.assign(n, 0);
}

void scene_set_bounds(scene* s, int width, int height) {
    s->width = width;
    s->clip_x = s->base_x = width / 2;
    s->clip_y = s->base_y = height / 2;
    // Twice the half height, so an odd height loses a row: 345 gives 344. The rows start zeroed.
    const int rows = 2 * (height / 2);
    s->scanlines = rows > 0 ? static_cast<scene_scanline*>(std::calloc(rows, sizeof(scene_scanline)))
                            : nullptr;
}

void scene_set_mouse(scene* s, int x, int y) {
    s->picked_count = 0;
    // Only x is taken from the centre: in a scene 512 wide, 300 becomes 44. y stays as given.
    s->mouse_x = x - s->base_x;
    s->mouse_y = y;
    s->mouse_picking_active = 1;
}

// ---- the model list ----

void scene_add_model(scene* s, game_model* model) {
    if (model == nullptr) {
        log_error("Warning tried to add null object!\n");
        return;
    }
    // A full list drops the model without a message.
    if (s->model_count < s->max_models) s->models[s->model_count++] = model;
}

void scene_remove_model(scene* s, game_model* model) {
    int kept = 0;
    for (int i = 0; i < s->model_count; i++) {
        // Closes the gaps while keeping the order, and removes every copy of the model if it was
        // added more than once.
        if (s->models[i] != model) s->models[kept++] = s->models[i];
    }
    for (int i = kept; i < s->model_count; i++) s->models[i] = nullptr;
    s->model_count = kept;
}

void scene_detach_model(scene* s, game_model* model) {
    for (int i = 0; i < s->model_count; i++) {
        // Leaves a hole instead of closing up, so the other models keep their indices. Loops over
        // the list must therefore test for null.
        if (s->models[i] == model) s->models[i] = nullptr;
    }
}

void scene_clear(scene* s) {
    for (int i = 0; i < s->model_count; i++) s->models[i] = nullptr;
    scene_clear_sprites(s);
    s->model_count = 0;
}

// ---- billboards ----

int scene_add_sprite(scene* s, int entity_id, int x, int y, int z, int width, int height, int tag) {
    const int i = s->sprite_count;
    // Refused before the model is touched, so faces and sprite entries stay in step.
    if (i >= s->max_sprites) return -1;
    game_model* m = s->sprite_model;
    auto* face = static_cast<uint16_t*>(std::malloc(2 * sizeof(uint16_t)));
    face[0] = static_cast<uint16_t>(game_model_add_vertex(m, x, y, z));
    // The second point is the first moved by the height: y 0 and height 200 give -200.
    face[1] = static_cast<uint16_t>(game_model_add_vertex(m, x, y - height, z));
    const int f = game_model_add_face(m, 2, face, 0, 0);
    m->face_tag[f] = tag;
    m->face_unpickable[f] = 0;
    s->sprite_entity_id[i] = entity_id;
    s->sprite_x[i] = x;
    s->sprite_y[i] = y;
    s->sprite_z[i] = z;
    s->sprite_world_width[i] = width;
    s->sprite_world_height[i] = height;
    s->sprite_offset_x[i] = 0;
    s->sprite_count++;
    return i;
}

void scene_reduce_sprites(scene* s, int n) {
    n = std::clamp(n, 0, static_cast<int>(s->sprite_count));
    s->sprite_count -= n;
    // Drops the same billboards from the model: 3 sprites are 3 faces and 6 vertices.
    game_model_reduce(s->sprite_model, n, 2 * n);
}

void scene_clear_sprites(scene* s) {
    s->sprite_count = 0;
    game_model* m = s->sprite_model;
    // There is no billboard model until scene_new has run.
    if (m == nullptr) return;
    game_model_reduce(m, m->face_count, m->vertex_count);
}

void scene_set_sprite_unpickable(scene* s, int index) {
    // A sprite's index serves as its face index too, hence the test against the face count.
    if (index < 0 || index >= s->sprite_model->face_count) return;
    s->sprite_model->face_unpickable[index] = 1;
}

void scene_set_sprite_offset(scene* s, int index, int offset) {
    if (index < 0 || index >= s->sprite_count) return;
    s->sprite_offset_x[index] = offset;
}

// ---- camera and light ----

// The eye sits `distance` from the look-at point, turned by pitch, then yaw,
// then roll; the stored angles are negated for the projection.
void scene_set_camera(scene* s, int x, int y, int z, int pitch, int yaw, int roll, int distance) {
    // Angles have 1024 steps to a turn, and the mask also wraps negative ones: -1 becomes 1023. A
    // pitch of 912 is stored as 112.
    const int p = pitch & 1023, w = yaw & 1023, r = roll & 1023;
    s->camera_pitch = (-pitch) & 1023;
    s->camera_yaw = (-yaw) & 1023;
    s->camera_roll = (-roll) & 1023;
    // The offset starts straight along z. 64 bits keep the products from overflowing, and each
    // shift by 15 takes off the tables' scale.
    int64_t ox = 0, oy = 0, oz = distance;
    if (p != 0) {
        // Uses oz before the next line shortens it; the yaw step relies on the same order.
        oy = (-(oz * sin_table_1024[p])) >> 15;
        oz = (oz * cos_table_1024[p]) >> 15;
    }
    if (w != 0) {
        ox = (oz * sin_table_1024[w]) >> 15;
        oz = (oz * cos_table_1024[w]) >> 15;
    }
    if (r != 0) {
        // Held in nx because the next line still needs the old ox.
        const int64_t nx = (oy * sin_table_1024[r] + ox * cos_table_1024[r]) >> 15;
        oy = (oy * cos_table_1024[r] - ox * sin_table_1024[r]) >> 15;
        ox = nx;
    }
    s->camera_x = static_cast<int32_t>(x - ox);
    s->camera_y = static_cast<int32_t>(y - oy);
    // With all angles 0, z 1000 and distance 500, the eye is at z 500.
    s->camera_z = static_cast<int32_t>(z - oz);
}

void scene_set_light(scene* s, int ambience, int diffuse, int x, int y, int z) {
    // A zero vector has no direction, so x is given a length.
    if (x == 0 && y == 0 && z == 0) x = 32;
    for (int i = 0; i < s->model_count; i++) {
        if (s->models[i] != nullptr) game_model_adjust_light(s->models[i], ambience, diffuse, x, y, z);
    }
}

void scene_set_light_direction(scene* s, int x, int y, int z) {
    if (x == 0 && y == 0 && z == 0) x = 32;
    for (int i = 0; i < s->model_count; i++) {
        if (s->models[i] != nullptr) game_model_set_light_direction(s->models[i], x, y, z);
    }
}
