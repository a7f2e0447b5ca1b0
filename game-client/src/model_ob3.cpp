// The ".ob3" model entry, all integers big-endian (V vertices, F faces):
//
//   offset          size  field
//   0               2     V, unsigned
//   2               2     F, unsigned
//   4               2V    vertex x, signed
//   4 + 2V          2V    vertex y (vertical), signed
//   4 + 4V          2V    vertex z, signed
//   4 + 6V          F     vertex count of each face
//   4 + 6V + F      2F    front fill of each face, signed face_fill
//   4 + 6V + 3F     2F    back fill of each face
//   4 + 6V + 5F     F     shading: 0 flat, anything else smooth
//   4 + 6V + 6F     rest  each face's vertex indices: 1 byte each when V < 256, else 2
//
// Bytes past the last index are ignored.
#include <cstdlib>

#include "model.h"
#include "utility.h"

namespace {

// The stand-in for a model that cannot be used: no vertices, no faces.
int give_up(game_model* model, int status) {
    utility_clear_read_failed();
    game_model_new(model, 1, 1);
    return status;
}

}  // namespace

// Reads one entry through the bounds-checked readers. A short entry, or one
// whose faces name a vertex it does not have, leaves the 1 x 1 empty model
// and says why; the caller names the entry in its message (and stops the
// program on a short one: the archive is damaged).
int game_model_from_ob3(game_model* model, const uint8_t* data, size_t length) {
    game_model_init(model);
    utility_clear_read_failed();
    const int v = get_unsigned_short(data, 0, length);
    const int f = get_unsigned_short(data, 2, length);
    if (utility_read_failed()) return give_up(model, OB3_TRUNCATED);
    if (v == 0 && f > 0) return give_up(model, OB3_INVALID);

    const size_t counts = 4 + 6 * static_cast<size_t>(v);
    const size_t fills_front = counts + f;
    const size_t fills_back = fills_front + 2 * static_cast<size_t>(f);
    const size_t shading = fills_back + 2 * static_cast<size_t>(f);
    size_t at = shading + f;
    const size_t index_size = v < 256 ? 1 : 2;

    // the whole entry must be there before anything is allocated
    size_t indices = 0;
    for (int i = 0; i < f; i++) indices += get_unsigned_byte(data, counts + i, length);
    if (utility_read_failed() || at + indices * index_size > length) {
        return give_up(model, OB3_TRUNCATED);
    }

    if (v != 0) game_model_reserve(model, v, f);
    for (int i = 0; i < v; i++) {
        model->vertex_x[i] = static_cast<int16_t>(get_signed_short(data, 4 + 2 * i, length));
        model->vertex_y[i] = static_cast<int16_t>(get_signed_short(data, 4 + 2 * (v + i), length));
        model->vertex_z[i] = static_cast<int16_t>(get_signed_short(data, 4 + 2 * (2 * v + i), length));
    }
    for (int i = 0; i < f; i++) {
        model->face_vertex_count[i] = static_cast<uint8_t>(get_unsigned_byte(data, counts + i, length));
        model->face_fill_front[i] = static_cast<int16_t>(get_signed_short(data, fills_front + 2 * i, length));
        model->face_fill_back[i] = static_cast<int16_t>(get_signed_short(data, fills_back + 2 * i, length));
        model->face_intensity[i] =
            get_unsigned_byte(data, shading + i, length) == 0 ? 0 : FACE_INTENSITY_SMOOTH;
    }
    bool in_range = true;
    for (int i = 0; i < f; i++) {
        const int n = model->face_vertex_count[i];
        auto* list = static_cast<uint16_t*>(std::malloc((n > 0 ? n : 1) * sizeof(uint16_t)));
        for (int k = 0; k < n; k++, at += index_size) {
            const int index = index_size == 1 ? get_unsigned_byte(data, at, length)
                                              : get_unsigned_short(data, at, length);
            if (index >= v) in_range = false;
            list[k] = static_cast<uint16_t>(index);
        }
        model->face_vertices[i] = list;
    }
    model->vertex_count = static_cast<uint16_t>(v);
    model->face_count = static_cast<uint16_t>(f);
    if (utility_read_failed()) return give_up(model, OB3_TRUNCATED);
    if (!in_range) return give_up(model, OB3_INVALID);
    model->transform_state = MODEL_STATE_PENDING;
    return OB3_OK;
}
