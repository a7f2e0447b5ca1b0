// Model transforms, lighting and projection. Transforms are applied lazily:
// setting one marks the model, and the next projection or commit applies it
// once (copy, rotate, translate, box, normals, light).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model.h"
#include "utility.h"

// Moves vertices from the base arrays through the transformed arrays to the camera and screen
// arrays, deriving the box, normals and light values on the way. The transform setters only store
// values and mark the model pending; game_model_update does the work, reached through
// game_model_project or game_model_commit. The lighting setters instead relight at once from
// whatever normals the model holds, and a later apply lights it again. Projection compares each
// model's box with the shared frustum_box, so that box must be set for the current view before
// models are projected.
model_view_box frustum_box;

namespace {

// Squares and sums in double, so large components cannot overflow an int, then truncates: (180,
// 155, 95) sums to 65450 and gives 255.
int32_t light_magnitude_of(int x, int y, int z) {
    const double sum = static_cast<double>(x) * x + static_cast<double>(y) * y +
                       static_cast<double>(z) * z;
    return static_cast<int32_t>(std::sqrt(sum));
}

void copy_base_to_transformed(game_model* m) {
    // In place, the transformed arrays are the base arrays, so there is nothing to copy and no
    // untouched original to start from.
    if (m->transform_in_place) return;
    for (int i = 0; i < m->vertex_count; i++) {
        m->transformed_x[i] = m->vertex_x[i];
        m->transformed_y[i] = m->vertex_y[i];
        m->transformed_z[i] = m->vertex_z[i];
    }
}

// Normals are left out only when both flags are set; an unlit model without no_normals still gets
// them.
bool has_normals(const game_model* m) { return !(m->unlit && m->no_normals); }

// The light divisor; a diffuse term of 0 would divide by zero, so it counts as 1.
int32_t light_divisor(const game_model* m) {
    // The product is formed in 64 bits before the shift. With a diffuse term of 512 and a
    // magnitude of 255 the divisor is 130560 >> 8 = 510.
    const int32_t d = static_cast<int32_t>((static_cast<int64_t>(m->light_diffuse) * m->light_magnitude) >> 8);
    return d == 0 ? 1 : d;
}

// Direction and length are stored together because light_divisor scales by the length; changing
// one without the other would alter the brightness.
void set_direction(game_model* m, int x, int y, int z) {
    m->light_x = x;
    m->light_y = y;
    m->light_z = z;
    m->light_magnitude = light_magnitude_of(x, y, z);
}

}  // namespace

// ---- transform ----

void game_model_update_transform_kind(game_model* model) {
    // Rotation is tested first because game_model_apply also translates for the rotate kind, so a
    // model with both needs no kind of its own.
    if (model->rotation_x != 0 || model->rotation_y != 0 || model->rotation_z != 0) {
        model->transform_kind = MODEL_TRANSFORM_ROTATE;
    } else if (model->translate_x != 0 || model->translate_y != 0 || model->translate_z != 0) {
        model->transform_kind = MODEL_TRANSFORM_TRANSLATE;
    } else {
        model->transform_kind = MODEL_TRANSFORM_NONE;
    }
}

// The mask wraps any angle, so 256 becomes 0 and -1 becomes 255. game_model_apply_rotation indexes
// its tables with these values unmasked and relies on that range.
void game_model_orient(game_model* model, int angle_x, int angle_y, int angle_z) {
    model->rotation_x = angle_x & 255;
    model->rotation_y = angle_y & 255;
    model->rotation_z = angle_z & 255;
    game_model_update_transform_kind(model);
    model->transform_state = MODEL_STATE_PENDING;
}

// Adds to the stored angles and lets game_model_orient wrap the sum: 250 + 10 is stored as 4.
void game_model_rotate(game_model* model, int delta_x, int delta_y, int delta_z) {
    game_model_orient(model, model->rotation_x + delta_x, model->rotation_y + delta_y,
                      model->rotation_z + delta_z);
}

// The offsets are kept at full width here; they meet the 16-bit vertices only when the translation
// is applied.
void game_model_place(game_model* model, int x, int y, int z) {
    model->translate_x = x;
    model->translate_y = y;
    model->translate_z = z;
    game_model_update_transform_kind(model);
    model->transform_state = MODEL_STATE_PENDING;
}

void game_model_translate(game_model* model, int dx, int dy, int dz) {
    game_model_place(model, model->translate_x + dx, model->translate_y + dy,
                     model->translate_z + dz);
}

// ---- lighting ----

void game_model_set_light(game_model* model, int smooth, int ambience, int diffuse, int x, int y,
                          int z) {
    // An unlit model returns before anything is stored, unlike in game_model_adjust_light, which
    // still records the ambient and diffuse terms.
    if (model->unlit) return;
    for (int f = 0; f < model->face_count; f++) {
        // The marker makes game_model_light shade the face through its vertices; the 0 is a
        // placeholder that the same call replaces with the flat value.
        model->face_intensity[f] = smooth != 0 ? FACE_INTENSITY_SMOOTH : 0;
    }
    set_direction(model, x, y, z);
    // Both terms fall as their arguments rise: ambience 56 gives 8 * 4 = 32, and diffuse 40 gives
    // 32 * 16 = 512. A diffuse of 72 gives 0, the case light_divisor guards.
    model->light_ambience = (64 - ambience) * 4;
    model->light_diffuse = (72 - diffuse) * 16;
    game_model_light(model);
}

// Keeps the ambient and diffuse terms and each face's flat or smooth choice; only the direction
// changes.
void game_model_set_light_direction(game_model* model, int x, int y, int z) {
    if (model->unlit) return;
    set_direction(model, x, y, z);
    game_model_light(model);
}

void game_model_adjust_light(game_model* model, int ambience, int diffuse, int x, int y, int z) {
    // Stored ahead of the unlit test, so an unlit model keeps the new terms although its direction
    // and shading stay as they were.
    model->light_ambience = (64 - ambience) * 4;
    model->light_diffuse = (72 - diffuse) * 16;
    if (model->unlit) return;
    set_direction(model, x, y, z);
    game_model_light(model);
}

void game_model_relight(game_model* model) {
    if (!model->unlit) game_model_light(model);
}

// Works from the transformed vertices as they stand and does not apply a pending transform first.
void game_model_recompute_normals(game_model* model) {
    if (has_normals(model)) game_model_compute_normals(model);
    game_model_relight(model);
}

// Flat faces take the dot product of their normal and the light over the
// divisor; each vertex of a smooth face takes the mean of its smooth faces'
// normals (summed in 16 bits) the same way.
void game_model_light(game_model* model) {
    if (model->unlit || model->face_normal_x == nullptr) return;
    const int32_t divisor = light_divisor(model);
    const int64_t lx = model->light_x, ly = model->light_y, lz = model->light_z;
    bool any_smooth = false;
    for (int f = 0; f < model->face_count; f++) {
        if (model->face_intensity[f] == FACE_INTENSITY_SMOOTH) {
            any_smooth = true;
            continue;
        }
        const int64_t dot = model->face_normal_x[f] * lx + model->face_normal_y[f] * ly +
                            model->face_normal_z[f] * lz;
        // Flat values are overwritten on every call, which is why relighting needs no reset. A
        // normal of (0, -256, 0) under light (180, 155, 95) with divisor 510 gives -39680 / 510 =
        // -77, truncated toward zero.
        model->face_intensity[f] = static_cast<int16_t>(dot / divisor);
    }
    if (!any_smooth) return;
    // One buffer serves all calls and keeps its capacity between them, so two calls must not
    // overlap; assign zeroes the slots this model needs.
    static std::vector<int32_t> sums;   // x, y, z, count per vertex
    sums.assign(static_cast<size_t>(model->vertex_count) * 4, 0);
    for (int f = 0; f < model->face_count; f++) {
        if (model->face_intensity[f] != FACE_INTENSITY_SMOOTH) continue;
        for (int i = 0; i < model->face_vertex_count[f]; i++) {
            int32_t* s = &sums[static_cast<size_t>(model->face_vertices[f][i]) * 4];
            s[0] += model->face_normal_x[f];
            s[1] += model->face_normal_y[f];
            s[2] += model->face_normal_z[f];
            s[3]++;
        }
    }
    for (int v = 0; v < model->vertex_count; v++) {
        const int32_t* s = &sums[static_cast<size_t>(v) * 4];
        // A vertex that no smooth face uses keeps its old intensity, and the division by the count
        // below never sees zero.
        if (s[3] == 0) continue;
        const int64_t dot = static_cast<int16_t>(s[0]) * lx + static_cast<int16_t>(s[1]) * ly +
                            static_cast<int16_t>(s[2]) * lz;
        // Dividing once by divisor times count takes the mean and the light scale together, losing
        // less than rounding an averaged normal first.
        model->vertex_intensity[v] = static_cast<int16_t>(dot / (static_cast<int64_t>(divisor) * s[3]));
    }
}

// Normals from each face's first three transformed vertices, halved into
// -8192..8192 and scaled to a length of about 256. Faces of fewer than three
// vertices (the billboards' two-point faces) get a zero normal.
void game_model_compute_normals(game_model* model) {
    if (model->face_normal_x == nullptr) return;
    const int16_t* x = model->transformed_x;
    const int16_t* y = model->transformed_y;
    const int16_t* z = model->transformed_z;
    for (int f = 0; f < model->face_count; f++) {
        // The normal is about to change, so the scene's cached value for the face is marked
        // unknown.
        model->face_normal_scale[f] = -1;
        if (model->face_vertex_count[f] < 3) {
            model->face_normal_x[f] = model->face_normal_y[f] = model->face_normal_z[f] = 0;
            continue;
        }
        const uint16_t* v = model->face_vertices[f];
        // Two edges from the face's first vertex. They are 64-bit because a product of two 16-bit
        // differences can exceed 32 bits.
        const int64_t ax = x[v[1]] - x[v[0]], ay = y[v[1]] - y[v[0]], az = z[v[1]] - z[v[0]];
        const int64_t bx = x[v[2]] - x[v[0]], by = y[v[2]] - y[v[0]], bz = z[v[2]] - z[v[0]];
        // Cross product of the edges, so the order of the vertices decides which way the normal
        // points. Edges (100, 0, 0) and (0, 0, 100) give (0, -10000, 0), which is upward here.
        int64_t nx = ay * bz - az * by;
        int64_t ny = az * bx - ax * bz;
        int64_t nz = ax * by - bx * ay;
        // All three components are halved together to keep the direction; -10000 becomes -5000
        // after one pass.
        while (nx > 8192 || ny > 8192 || nz > 8192 || nx < -8192 || ny < -8192 || nz < -8192) {
            nx /= 2;
            ny /= 2;
            nz /= 2;
        }
        // m is the length times 256, so multiplying by 65536 and dividing by m leaves a length
        // near 256: -5000 * 65536 / 1280000 = -256. Vertices on one line give a zero length; m
        // then becomes 1 and the normal stays zero.
        int64_t m = static_cast<int64_t>(std::sqrt(static_cast<double>(nx * nx + ny * ny + nz * nz)) * 256);
        if (m <= 0) m = 1;
        model->face_normal_x[f] = static_cast<int16_t>(nx * 65536 / m);
        model->face_normal_y[f] = static_cast<int16_t>(ny * 65536 / m);
        model->face_normal_z[f] = static_cast<int16_t>(nz * 65535 / m);
    }
}

// ---- application ----

void game_model_compute_bounds(game_model* model) {
    // The box starts inverted so that the first vertex sets both ends. Vertices that no face uses
    // do not widen it.
    model->min_x = model->min_y = model->min_z = MODEL_BOX_EMPTY_MIN;
    model->max_x = model->max_y = model->max_z = MODEL_BOX_EMPTY_MAX;
    for (int f = 0; f < model->face_count; f++) {
        const uint16_t* v = model->face_vertices[f];
        for (int i = 0; i < model->face_vertex_count[f]; i++) {
            const int32_t px = model->transformed_x[v[i]], py = model->transformed_y[v[i]],
                          pz = model->transformed_z[v[i]];
            model->min_x = std::min(model->min_x, px);
            model->max_x = std::max(model->max_x, px);
            model->min_y = std::min(model->min_y, py);
            model->max_y = std::max(model->max_y, py);
            model->min_z = std::min(model->min_z, pz);
            model->max_z = std::max(model->max_z, pz);
        }
    }
}

// About z, then x, then the vertical y; 8-bit angles, products shifted by 15.
void game_model_apply_rotation(game_model* model, int angle_x, int angle_y, int angle_z) {
    int16_t* tx = model->transformed_x;
    int16_t* ty = model->transformed_y;
    int16_t* tz = model->transformed_z;
    for (int i = 0; i < model->vertex_count; i++) {
        int64_t x = tx[i], y = ty[i], z = tz[i];
        // A zero angle skips its step and leaves the coordinates untouched. The three steps do not
        // commute, so their order must stay as it is.
        if (angle_z != 0) {
            const int64_t sa = sin_table_256[angle_z], ca = cos_table_256[angle_z];
            // The new x waits in nx because the y formula still needs the old one; the other two
            // steps do the same.
            const int64_t nx = (x * ca + y * sa) >> 15;
            y = (y * ca - x * sa) >> 15;
            x = nx;
        }
        if (angle_x != 0) {
            const int64_t sa = sin_table_256[angle_x], ca = cos_table_256[angle_x];
            const int64_t ny = (y * ca - z * sa) >> 15;
            z = (y * sa + z * ca) >> 15;
            y = ny;
        }
        if (angle_y != 0) {
            const int64_t sa = sin_table_256[angle_y], ca = cos_table_256[angle_y];
            const int64_t nx = (x * ca + z * sa) >> 15;
            z = (z * ca - x * sa) >> 15;
            x = nx;
        }
        tx[i] = static_cast<int16_t>(x);
        ty[i] = static_cast<int16_t>(y);
        tz[i] = static_cast<int16_t>(z);
    }
}

void game_model_apply_translation(game_model* model, int dx, int dy, int dz) {
    // Needed here as well as in game_model_apply, since a direct call also moves the base vertices
    // of an in-place model.
    if (model->transform_in_place) game_model_drop_lookup(model);
    for (int i = 0; i < model->vertex_count; i++) {
        model->transformed_x[i] = static_cast<int16_t>(model->transformed_x[i] + dx);
        model->transformed_y[i] = static_cast<int16_t>(model->transformed_y[i] + dy);
        model->transformed_z[i] = static_cast<int16_t>(model->transformed_z[i] + dz);
    }
}

void game_model_apply(game_model* model) {
    model->transform_state = MODEL_STATE_CURRENT;
    if (model->transform_in_place && model->transform_kind != MODEL_TRANSFORM_NONE) {
        game_model_drop_lookup(model);   // the base vertices move
    }
    // Starting from the base keeps repeated applies from adding up. An in-place model has no such
    // base, so each apply moves it on from where it is.
    copy_base_to_transformed(model);
    if (model->transform_kind == MODEL_TRANSFORM_ROTATE) {
        // Rotation comes before translation, so the model turns about its own origin and not about
        // the world's.
        game_model_apply_rotation(model, model->rotation_x, model->rotation_y, model->rotation_z);
    }
    if (model->transform_kind != MODEL_TRANSFORM_NONE) {
        game_model_apply_translation(model, model->translate_x, model->translate_y,
                                     model->translate_z);
    }
    // The order matters from here: box and normals read the final vertices, and the light reads
    // the new normals.
    game_model_compute_bounds(model);
    if (has_normals(model)) game_model_compute_normals(model);
    if (!model->unlit) game_model_light(model);
}

// Drops the effect of the transform on the vertices but leaves the stored angles, offsets, box and
// normals alone.
void game_model_reset_transformed(game_model* model) {
    model->transform_state = MODEL_STATE_CURRENT;
    copy_base_to_transformed(model);
}

void game_model_update(game_model* model) {
    if (model->transform_state == MODEL_STATE_RESET) {
        model->transform_state = MODEL_STATE_CURRENT;
        copy_base_to_transformed(model);
        // This path skips the transform and the box computation, so the box is opened wide to keep
        // game_model_project from culling the model on stale limits.
        model->min_x = model->min_y = model->min_z = -MODEL_BOX_UNBOUNDED;
        model->max_x = model->max_y = model->max_z = MODEL_BOX_UNBOUNDED;
    } else if (model->transform_state == MODEL_STATE_PENDING) {
        game_model_apply(model);
    }
}

void game_model_commit(game_model* model) {
    // A pending transform must reach the transformed arrays before they are copied over the base.
    game_model_update(model);
    game_model_drop_lookup(model);
    if (!model->transform_in_place) {
        for (int i = 0; i < model->vertex_count; i++) {
            model->vertex_x[i] = model->transformed_x[i];
            model->vertex_y[i] = model->transformed_y[i];
            model->vertex_z[i] = model->transformed_z[i];
        }
    }
    // Comes last: the base now holds the moved vertices, and a transform still stored would move
    // them again at the next apply.
    game_model_reset_transform(model);
}

// ---- projection ----

// Camera space by the inverse camera rotation (roll, yaw, pitch; 1024-step
// angles), then the screen offsets divided by depth where the depth reaches
// the near clip; nearer vertices keep undivided offsets for the clipper.
void game_model_project_vertices(game_model* model, int camera_x, int camera_y, int camera_z,
                                 int pitch, int yaw, int roll, int view_distance, int clip_near) {
    // The mask accepts any angle, negative ones included: -1 reads entry 1023.
    const int64_t ps = sin_table_1024[pitch & 1023], pc = cos_table_1024[pitch & 1023];
    const int64_t ws = sin_table_1024[yaw & 1023], wc = cos_table_1024[yaw & 1023];
    const int64_t rs = sin_table_1024[roll & 1023], rc = cos_table_1024[roll & 1023];
    for (int i = 0; i < model->vertex_count; i++) {
        // Subtracting the camera first makes it the origin that the rotations turn about.
        int64_t x = model->transformed_x[i] - camera_x;
        int64_t y = model->transformed_y[i] - camera_y;
        int64_t z = model->transformed_z[i] - camera_z;
        if (roll != 0) {
            const int64_t nx = (y * rs + x * rc) >> 15;
            y = (y * rc - x * rs) >> 15;
            x = nx;
        }
        if (yaw != 0) {
            const int64_t nx = (z * ws + x * wc) >> 15;
            z = (z * wc - x * ws) >> 15;
            x = nx;
        }
        if (pitch != 0) {
            const int64_t ny = (y * pc - z * ps) >> 15;
            z = (y * ps + z * pc) >> 15;
            y = ny;
        }
        model->view_x[i] = static_cast<int16_t>(x);
        model->view_y[i] = static_cast<int16_t>(y);
        model->view_z[i] = static_cast<int16_t>(z);
        // The test against 0 matters when clip_near is 0 or less. With a view distance of 512, x =
        // 100 and z = 1000 give 51200 / 1000 = 51; a vertex nearer than the clip stores 51200.
        if (z >= clip_near && z != 0) {
            model->screen_x[i] = static_cast<int32_t>(view_distance * x / z);
            model->screen_y[i] = static_cast<int32_t>(view_distance * y / z);
        } else {
            model->screen_x[i] = static_cast<int32_t>(view_distance * x);
            model->screen_y[i] = static_cast<int32_t>(view_distance * y);
        }
    }
}

void game_model_project(game_model* model, int camera_x, int camera_y, int camera_z, int pitch,
                        int yaw, int roll, int view_distance, int clip_near) {
    // Must precede the box test, which would otherwise judge the model by its position before the
    // pending transform.
    game_model_update(model);
    const model_view_box& box = frustum_box;
    // Boxes that merely touch count as meeting, since only a strict gap on some axis rejects the
    // model.
    if (model->min_x > box.max_x || model->max_x < box.min_x || model->min_y > box.max_y ||
        model->max_y < box.min_y || model->min_z > box.max_z || model->max_z < box.min_z) {
        // The view and screen arrays keep the values of an earlier projection, so they are current
        // only when visible is true.
        model->visible = false;
        return;
    }
    model->visible = true;
    if (model->view_x == nullptr) return;   // projection arrays not allocated yet
    game_model_project_vertices(model, camera_x, camera_y, camera_z, pitch, yaw, roll,
                                view_distance, clip_near);
}

// ---- fills ----

// Tints the grey colour fills of one fill array: each 5-bit channel becomes
// the colour's channel scaled by the grey level.
void game_model_mask_faces(game_model* model, int16_t* fills, int colour) {
    if (fills == nullptr) return;
    const int cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
    const float scale = 1.0f / 255.0f;
    for (int f = 0; f < model->face_count; f++) {
        const int fill = fills[f];
        // Colour fills are negative, holding 15 bits as -1 - k; zero and above are left alone.
        if (fill >= 0) continue;
        const int k = -1 - fill;
        const int red = ((k >> 10) & 31) * 8, green = ((k >> 5) & 31) * 8, blue = (k & 31) * 8;
        // Only equal channels count as grey, so a face already tinted with a real colour is not
        // tinted again by a second call.
        if (red != green || green != blue) continue;
        const float grey = static_cast<float>(red);
        // For colour 0x804020 and grey 248 the scaled channels 124, 62 and 31 shift down to 15, 7
        // and 3, which pack to 15587 and are stored as -15588.
        const int r5 = static_cast<int>(static_cast<float>(cr) * scale * grey) >> 3;
        const int g5 = static_cast<int>(static_cast<float>(cg) * scale * grey) >> 3;
        const int b5 = static_cast<int>(static_cast<float>(cb) * scale * grey) >> 3;
        fills[f] = static_cast<int16_t>(-1 - (r5 * 1024 + g5 * 32 + b5));
    }
}
