// The client's software 3D renderer: the list of models to draw, the
// billboards (upright sprites of players, NPCs, ground items and tile
// effects), the camera, the polygon pool a render sorts and fills, the
// texture store, the colour ramp cache and the (model, face) pairs found
// under the mouse.
//
// A render is a painter's renderer: cull whole models against a world-space
// box, gather the visible faces and billboards as polygons, sort them
// farthest first, repair the order where overlapping polygons disagree, then
// fill each one (near clipping, shading with fog, scan conversion, mouse
// test, gradient, translucent or perspective texture fill).
//
// World coordinates: x and z span the ground (128 units a tile), y is height
// with up negative. Angles are 1024 steps to a turn.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model.h"

struct surface;

// ---- face fills ----
constexpr int FACE_FILL_NONE = 32767;     // this side is not drawn and cannot be picked
constexpr int FACE_FILL_HIDDEN = -2;      // sorted and picked, never drawn

// ---- pick tags: the face tags callers give billboards and terrain ----
// A billboard's tag is its kind plus the index in the client's list.
constexpr int32_t PICK_TAG_PROJECTILE = 0;
constexpr int32_t PICK_TAG_PLAYER = 10000;
constexpr int32_t PICK_TAG_GROUND_ITEM = 20000;
constexpr int32_t PICK_TAG_NPC = 30000;
constexpr int32_t PICK_TAG_TILE_EFFECT = 50000;
constexpr int32_t TERRAIN_TAG_BASE = 200000;   // + terrain face index
// Model keys are in model.h (MODEL_KEY_*).

// ---- picture ids: which drawer a billboard's picture goes to ----
constexpr int32_t PICTURE_SPRITE = 0;          // + sprite slot, below 5000
constexpr int32_t PICTURE_PLAYER = 5000;       // + player index
constexpr int32_t PICTURE_NPC = 20000;         // + NPC index
constexpr int32_t PICTURE_GROUND_ITEM = 40000; // + item id
constexpr int32_t PICTURE_TILE_EFFECT = 50000; // + effect index

// ---- limits ----
constexpr int SCENE_MAX_POLYGONS = 32767;      // pool size; a render gathers at most one less
constexpr int SCENE_MAX_FACE_VERTICES = 255;   // the largest face a model holds
constexpr int SCENE_MAX_OUTLINE = 2 * SCENE_MAX_FACE_VERTICES;   // after near clipping
constexpr int SCENE_RAMP_COUNT = 50;           // cached colour ramps
constexpr int SCENE_RAMP_SIZE = 256;           // colours a ramp, brightest first
constexpr int SCENE_ORDER_WINDOW = 100;        // places the order repair looks ahead
constexpr int SCENE_PICKED_START = 32;         // picked pairs room at start
constexpr int32_t SCANLINE_EMPTY = 655360;     // start x of a row no edge reached (end: minus)
constexpr int SCENE_BILLBOARD_MARGIN = 20;     // pixels a billboard's box is widened by

constexpr int TEXTURE_SIZE_64 = 0;             // texture_dimension values
constexpr int TEXTURE_SIZE_128 = 1;
constexpr uint32_t TEXTURE_CLOCK_RESTART = 0x3FFFFFFF;

// One gathered face or billboard, reused every frame.
struct scene_polygon {
    int32_t screen_min_x = 0;         // screen box relative to the view centre
    int32_t screen_min_y = 0;
    int32_t screen_max_x = 0;
    int32_t screen_max_y = 0;
    int32_t face = 0;                 // face index in its model (billboard index)
    int16_t depth = 0;                // mean camera z + the model's depth bias
    int16_t normal_x = 0;             // camera-space normal, scaled down
    int16_t normal_y = 0;
    int16_t normal_z = 0;
    int16_t fill = 0;                 // face_fill of the side facing the camera
    uint8_t visited = 0;              // taken as the first of a pair by the order repair
    int32_t depth_min = 0;            // camera z range of the face's vertices
    int32_t depth_max = 0;
    int32_t plane_d = 0;              // first vertex . normal; < 0: front toward the camera
    int32_t sort_index = 0;           // position right after the depth sort
    int32_t repaired_with = -1;       // sort_index of the last repair's first polygon
    game_model* owner_model = nullptr;
};

// One row of the span table: x in 1/256 pixel relative to base_x, shade in
// 1/256 steps.
struct scene_scanline {
    int32_t start_x = 0;
    int32_t end_x = 0;
    int32_t start_shade = 0;
    int32_t end_shade = 0;
};

struct scene {
    // ---- clipping and fog (the client writes the far and fog distances) ----
    int32_t clip_near = 5;                // camera z
    int32_t clip_far_3d = 0;              // camera z limit of model faces
    int32_t clip_far_2d = 0;              // camera z limit of billboards
    int32_t fog_z_distance = 0;           // camera z where fog starts adding to the shade

    // ---- the model list ----
    int32_t model_count = 0;
    int32_t max_models = 0;
    int32_t max_polygons = SCENE_MAX_POLYGONS;
    int32_t max_sprites = 0;
    int32_t picked_capacity = 0;
    std::vector<game_model*> models;      // max_models + 1 slots: the last is the billboards'
    game_model* sprite_model = nullptr;   // billboard i is face i (vertices 2i, 2i + 1)
    uint32_t* raster = nullptr;           // pixels drawn, rows of `width` (the surface's)

    // ---- colour ramps ----
    int32_t gradient_fills[SCENE_RAMP_COUNT] = {};   // cached fill codes, 0 empty
    uint32_t gradient_ramps[SCENE_RAMP_COUNT][SCENE_RAMP_SIZE] = {};
    const uint32_t* current_ramp = nullptr;

    // ---- texture store (scene_texture.cpp) ----
    int32_t texture_count = 0;
    std::vector<const uint8_t*> texture_colours;     // caller's texel indices
    std::vector<const uint32_t*> texture_palettes;   // caller's palettes
    std::vector<uint8_t> texture_dimension;          // TEXTURE_SIZE_64 or TEXTURE_SIZE_128
    std::vector<int64_t> texture_last_used;          // use stamp of texture_clock
    std::vector<uint32_t*> texture_pixels;           // resident buffer (4 darkening copies) or null
    std::vector<uint8_t> texture_transparent;        // 1: some texel is transparent
    std::vector<std::vector<uint32_t>> texture_pool_64;   // buffers, empty until first need
    int32_t texture_pool_64_count = 0;
    std::vector<std::vector<uint32_t>> texture_pool_128;
    int32_t texture_pool_128_count = 0;
    std::vector<int32_t> texture_pool_64_owner;      // texture holding each buffer, -1 free
    std::vector<int32_t> texture_pool_128_owner;

    struct surface* surface = nullptr;     // drawn into

    // ---- the polygon being filled ----
    scene_scanline* scanlines = nullptr;   // 2 x (height / 2) rows, calloc'd by scene_set_bounds
    int32_t scan_first_row = 0;
    int32_t scan_end_row = 0;              // exclusive
    int32_t plane_x[SCENE_MAX_OUTLINE] = {};       // outline after near clipping, screen x
    int32_t plane_y[SCENE_MAX_OUTLINE] = {};
    int32_t vertex_shade[SCENE_MAX_OUTLINE] = {};
    int32_t face_view_x[SCENE_MAX_FACE_VERTICES] = {};   // camera space of the face, face order
    int32_t face_view_y[SCENE_MAX_FACE_VERTICES] = {};
    int32_t face_view_z[SCENE_MAX_FACE_VERTICES] = {};
    int32_t interlace = 0;                 // copied from the surface at each render
    int32_t order_low = 0;                 // positions reported by the order repair
    int32_t order_high = 0;

    // ---- picking ----
    uint32_t mouse_picking_active = 0;     // test polygons against the mouse in the next render
    int32_t mouse_x = 0;                   // relative to base_x
    int32_t mouse_y = 0;                   // absolute row
    int32_t picked_count = 0;
    std::vector<game_model*> picked_models;   // picked_capacity entries
    std::vector<int32_t> picked_faces;

    // ---- viewport and camera ----
    int32_t width = 0;                     // also the row length of raster
    int32_t clip_x = 0;                    // half the viewport
    int32_t clip_y = 0;
    int32_t base_x = 0;                    // screen column and row of the view centre
    int32_t base_y = 0;
    int32_t view_distance = 512;           // screen x = camera x * 512 / camera z
    int32_t magnitude_factor = 4;          // normal length to plane tolerance
    int32_t camera_x = 0;
    int32_t camera_y = 0;
    int32_t camera_z = 0;
    int32_t camera_pitch = 0;              // (-angle) & 1023
    int32_t camera_yaw = 0;
    int32_t camera_roll = 0;

    // ---- polygons ----
    int32_t polygon_count = 0;
    std::vector<scene_polygon*> polygons;  // max_polygons pointers into the pool, sorted in place

    // ---- billboards ----
    int32_t sprite_count = 0;
    std::vector<int32_t> sprite_entity_id;     // picture id
    std::vector<int32_t> sprite_x;             // foot in world units
    std::vector<int32_t> sprite_y;
    std::vector<int32_t> sprite_z;
    std::vector<int32_t> sprite_world_width;
    std::vector<int32_t> sprite_world_height;
    std::vector<int32_t> sprite_offset_x;      // pick box shift, world units

    // ---- storage behind the fields above ----
    std::unique_ptr<game_model> sprite_model_store;
    std::vector<scene_polygon> polygon_pool;
    std::vector<scene_polygon*> sort_scratch;  // the depth sort's second buffer
};

// ---- scene.cpp: record, model list, billboards, camera, light ----
void scene_new(scene* s, struct surface* surface, int max_models, int spare, int max_sprites);
// Sets the viewport and allocates a zeroed span table of 2 x (height / 2)
// rows. It does not free an earlier table: on a resize the caller does
// std::free(s->scanlines) first.
void scene_set_bounds(scene* s, int width, int height);
void scene_set_mouse(scene* s, int x, int y);
void scene_add_model(scene* s, game_model* model);
void scene_remove_model(scene* s, game_model* model);
void scene_detach_model(scene* s, game_model* model);
void scene_clear(scene* s);
// Returns the billboard's index, or -1 (nothing added) when the list is full.
int scene_add_sprite(scene* s, int entity_id, int x, int y, int z, int width, int height, int tag);
void scene_reduce_sprites(scene* s, int n);
void scene_clear_sprites(scene* s);
void scene_set_sprite_unpickable(scene* s, int index);
void scene_set_sprite_offset(scene* s, int index, int offset);
void scene_set_camera(scene* s, int x, int y, int z, int pitch, int yaw, int roll, int distance);
void scene_set_light(scene* s, int ambience, int diffuse, int x, int y, int z);
void scene_set_light_direction(scene* s, int x, int y, int z);

// ---- scene_render.cpp ----
void scene_render(scene* s);
// Sort order: depth 0 first, then farthest first, ties in gathering order.
int scene_polygon_compare(const scene_polygon* a, const scene_polygon* b);

// ---- scene_order.cpp: repairing the drawing order ----
int scene_polygons_ordered(const scene* s, const scene_polygon* a, const scene_polygon* b);
int scene_polygons_reorder(scene* s, scene_polygon** list, int start, int end);
void scene_repair_order(scene* s);

// ---- scene_texture.cpp: fills and textures ----
int scene_rgb_to_fill(int r, int g, int b);
int scene_get_fill_colour(scene* s, int code);
void scene_allocate_textures(scene* s, int count, int pool_64_count, int pool_128_count);
void scene_define_texture(scene* s, int number, const uint8_t* colours, const uint32_t* palette,
                          int dimension);
void scene_scroll_texture(scene* s, int number);
void scene_prepare_texture(scene* s, int number);
// Makes the texture resident (stamping it as used); null when no buffer can
// be given.
uint32_t* scene_use_texture(scene* s, int number);
// The program-wide use clock of textures.
extern int64_t texture_clock;

// ---- scene_pick.cpp: billboards and picking ----
void scene_add_sprite_polygons(scene* s);
void scene_draw_sprite_polygon(scene* s, int index);
void scene_add_picked(scene* s, game_model* model, int face);
