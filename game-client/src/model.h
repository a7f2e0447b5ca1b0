// The client's 3D model: an indexed polygon mesh with two fills per face, a
// pending transform (translation and three 8-bit angles), lighting values, a
// bounding box and the per-vertex arrays the scene fills while it draws.
//
// Models come from ".ob3" entries (model_ob3.cpp), from the world, which
// builds terrain, walls and roofs vertex by vertex and cuts them into chunk
// pieces, and from the scene, which keeps one model for its billboards.
//
// Memory: every array belongs to the model and is released by
// `game_model_destroy` (the destructor calls it too, so a record that goes out
// of scope leaks nothing). A face's index array handed to
// `game_model_add_face` must come from std::malloc; the model frees it with
// std::free. Heap records returned by the copies and by splitting come from
// `new`; their owner deletes them.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- transform kinds and states ----
constexpr int MODEL_TRANSFORM_NONE = 0;          // no translation, no rotation
constexpr int MODEL_TRANSFORM_TRANSLATE = 1;     // translation only
constexpr int MODEL_TRANSFORM_ROTATE = 2;        // rotation (and translation)

constexpr int MODEL_STATE_CURRENT = 0;           // transformed vertices are up to date
constexpr int MODEL_STATE_PENDING = 1;           // apply the transform before the next use
constexpr int MODEL_STATE_RESET = 2;             // copy the base vertices, unbounded box

constexpr int16_t FACE_INTENSITY_SMOOTH = 32767; // face shaded from its vertices' intensities

// Box of a model with no faces: never meets the view.
constexpr int32_t MODEL_BOX_EMPTY_MIN = 999999;
constexpr int32_t MODEL_BOX_EMPTY_MAX = -999999;
// Box of a model in the reset state: meets every view.
constexpr int32_t MODEL_BOX_UNBOUNDED = 9999999;

// Keys the client game gives model instances; the picked lists report them.
constexpr int32_t MODEL_KEY_NONE = -1;               // terrain, walls, roofs
constexpr int32_t MODEL_KEY_OBJECT = 0;              // + 0..9999: a scenery object
constexpr int32_t MODEL_KEY_WALL_OBJECT = 10000;     // + index: a wall object
constexpr int32_t MODEL_KEY_GROUND_ITEM = 20000;     // + index: a ground item

struct game_model {
    // ---- projection (written by game_model_project) ----
    uint16_t vertex_count = 0;                // vertices in use
    int16_t* view_x = nullptr;                // camera space, per vertex
    int16_t* view_y = nullptr;
    int16_t* view_z = nullptr;                // depth
    int32_t* screen_x = nullptr;              // screen offsets from the view centre, per vertex
    int32_t* screen_y = nullptr;
    int16_t* vertex_intensity = nullptr;      // light value for smooth faces, per vertex
    int8_t* vertex_ambience = nullptr;        // extra shade per vertex (terrain)

    // ---- faces ----
    uint16_t face_count = 0;                  // faces in use
    uint8_t* face_vertex_count = nullptr;     // vertices of each face
    uint16_t** face_vertices = nullptr;       // each face's vertex indices (malloc'd, owned)
    int16_t* face_fill_front = nullptr;       // face_fill of the front side
    int16_t* face_fill_back = nullptr;        // face_fill of the back side
    int16_t* face_intensity = nullptr;        // FACE_INTENSITY_SMOOTH or the flat light value
    int16_t* face_normal_x = nullptr;         // normals of length about 256
    int16_t* face_normal_y = nullptr;
    int16_t* face_normal_z = nullptr;
    int16_t* face_normal_scale = nullptr;     // scene's cached halvings of the camera normal; -1 unknown
    int32_t* face_normal_magnitude = nullptr; // scene's cached plane tolerance
    int16_t depth_bias = 0;                   // added to the depth of every polygon
    bool visible = false;                     // box met the view at the last projection

    // ---- bounding box of the transformed vertices used by faces ----
    int32_t min_x = 0;
    int32_t max_x = 0;
    int32_t min_y = 0;
    int32_t max_y = 0;
    int32_t min_z = 0;
    int32_t max_z = 0;

    // ---- picking ----
    bool unpickable = false;                  // flag: no per-face pick tags
    int32_t key = MODEL_KEY_NONE;             // the client game's identity of the instance
    int32_t* face_tag = nullptr;              // pick tag per face (pickable models only)
    bool translucent = false;                 // drawn half-transparent
    uint8_t* face_unpickable = nullptr;       // 1: face never picked (pickable models only)
    bool no_normals = false;                  // flag: with unlit, no face normals
    bool deferred_projection = false;         // flag: projection arrays allocated later

    // ---- base and transformed vertices ----
    uint16_t vertex_capacity = 0;             // V
    int16_t* vertex_x = nullptr;              // model space; y is vertical, up negative
    int16_t* vertex_y = nullptr;
    int16_t* vertex_z = nullptr;
    int16_t* transformed_x = nullptr;         // after the transform (the base arrays when in place)
    int16_t* transformed_y = nullptr;
    int16_t* transformed_z = nullptr;

    // ---- lighting ----
    bool unlit = false;                       // flag: lighting calls are ignored
    int32_t light_ambience = 0;               // ambient term (32 by default)
    int32_t light_diffuse = 0;                // diffuse divisor term (512 by default)
    int32_t light_x = 0;                      // light direction (180, 155, 95 by default)
    int32_t light_y = 0;
    int32_t light_z = 0;
    int32_t light_magnitude = 0;              // length of the direction (256 by default)
    bool transform_in_place = false;          // flag: transformed arrays are the base arrays

    // ---- transform ----
    uint16_t face_capacity = 0;               // F
    int32_t translate_x = 0;                  // pending translation, world units
    int32_t translate_y = 0;
    int32_t translate_z = 0;
    int32_t rotation_x = 0;                   // pending angles 0..255 about x, the vertical y, z
    int32_t rotation_y = 0;
    int32_t rotation_z = 0;
    int32_t transform_kind = MODEL_TRANSFORM_NONE;
    int32_t transform_state = MODEL_STATE_PENDING;

    // position index of game_model_vertex_at on large models (owned; built
    // on demand, dropped whenever the base vertices move)
    struct model_vertex_lookup* vertex_lookup = nullptr;

    game_model() = default;
    game_model(const game_model&) = delete;
    game_model& operator=(const game_model&) = delete;
    ~game_model();
};

// The scene's view box in world units, rebuilt by every render and read by
// projection to cull whole models.
struct model_view_box {
    int32_t min_x = 0;
    int32_t max_x = 0;
    int32_t min_y = 0;
    int32_t max_y = 0;
    int32_t min_z = 0;
    int32_t max_z = 0;
};
extern model_view_box frustum_box;

// ---- construction (on a caller's record) ----
void game_model_new(game_model* model, int vertex_capacity, int face_capacity);
void game_model_new_with_flags(game_model* model, int vertex_capacity, int face_capacity,
                               bool transform_in_place, bool no_normals, bool unlit,
                               bool unpickable, bool deferred_projection);
void game_model_init(game_model* model);
void game_model_reserve(game_model* model, int vertex_capacity, int face_capacity);
void game_model_reset_transform(game_model* model);
void game_model_allocate_projection(game_model* model);

// ---- building ----
int game_model_add_vertex(game_model* model, int x, int y, int z);
// The first vertex at exactly this base position, or a new one (-1 when
// full). On models of 256 vertices and more a position index answers as the
// linear search would; a caller that writes base coordinates directly calls
// game_model_drop_lookup afterwards.
int game_model_vertex_at(game_model* model, int x, int y, int z);
void game_model_drop_lookup(game_model* model);
int game_model_add_face(game_model* model, int vertex_count, uint16_t* vertices, int fill_front,
                        int fill_back);
void game_model_set_vertex_ambience(game_model* model, int vertex, int value);
void game_model_clear(game_model* model);
void game_model_reduce(game_model* model, int faces, int vertices);

// ---- copies and combinations (each commits its sources first) ----
game_model* game_model_copy(game_model* model);
game_model* game_model_copy_with_flags(game_model* model, bool transform_in_place,
                                       bool no_normals, bool unlit, bool unpickable);
void game_model_copy_transform(game_model* destination, const game_model* source);
void game_model_merge(game_model* model, game_model* const* sources, int count);
void game_model_new_merged(game_model* model, game_model* const* sources, int count);
void game_model_new_merged_with_flags(game_model* model, game_model* const* sources, int count,
                                      bool transform_in_place, bool no_normals, bool unlit,
                                      bool unpickable);
// Cuts the model into piece_count heap models written to pieces[]; a face
// goes to the grid cell of its vertices' mean (x, z). Returns 0, or -1 (and
// writes nothing) when a count is out of range.
int game_model_split(game_model* model, game_model** pieces, int piece_width, int piece_depth,
                     int pieces_per_row, int piece_count, int vertex_cap, bool unpickable);

// ---- release and diagnostics ----
void game_model_destroy(game_model* model);
// Writes "./dump-NAME.obj"; names other than [A-Za-z0-9_-]+ are refused.
// Returns 0, or -1 when refused or the file cannot be created.
int game_model_dump_obj(const game_model* model, const char* name);

// ---- the ".ob3" file (model_ob3.cpp) ----
constexpr int OB3_OK = 0;
constexpr int OB3_TRUNCATED = -1;   // shorter than its counts need: a damaged archive
constexpr int OB3_INVALID = -2;     // faces without vertices, or an index at or past V
// Fills the model from one entry. On OB3_INVALID the model is left as the
// 1 x 1 empty model (the stand-in of a missing one) and the reason is logged;
// on OB3_TRUNCATED likewise, and the caller stops the program.
int game_model_from_ob3(game_model* model, const uint8_t* data, size_t length);

// ---- transforms (model_transform.cpp) ----
void game_model_orient(game_model* model, int angle_x, int angle_y, int angle_z);
void game_model_rotate(game_model* model, int delta_x, int delta_y, int delta_z);
void game_model_place(game_model* model, int x, int y, int z);
void game_model_translate(game_model* model, int dx, int dy, int dz);
void game_model_update_transform_kind(game_model* model);

// ---- lighting ----
void game_model_set_light(game_model* model, int smooth, int ambience, int diffuse, int x, int y,
                          int z);
void game_model_set_light_direction(game_model* model, int x, int y, int z);
void game_model_adjust_light(game_model* model, int ambience, int diffuse, int x, int y, int z);
void game_model_relight(game_model* model);
void game_model_recompute_normals(game_model* model);

// ---- application and projection ----
void game_model_update(game_model* model);
void game_model_reset_transformed(game_model* model);
void game_model_apply_translation(game_model* model, int dx, int dy, int dz);
void game_model_project(game_model* model, int camera_x, int camera_y, int camera_z, int pitch,
                        int yaw, int roll, int view_distance, int clip_near);
void game_model_commit(game_model* model);
void game_model_mask_faces(game_model* model, int16_t* fills, int colour);

// internal steps, exposed for the scene and the tests
void game_model_apply(game_model* model);
void game_model_apply_rotation(game_model* model, int angle_x, int angle_y, int angle_z);
void game_model_compute_bounds(game_model* model);
void game_model_compute_normals(game_model* model);
void game_model_light(game_model* model);
void game_model_project_vertices(game_model* model, int camera_x, int camera_y, int camera_z,
                                 int pitch, int yaw, int roll, int view_distance, int clip_near);
