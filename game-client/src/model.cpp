// Model record: constructors, vertices and faces, copies, merging, splitting,
// release and the OBJ dump.
#include "model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Builds and tears down the heap arrays behind a game_model and moves geometry between models. The
// constructors reset the record, set the behaviour flags and only then allocate, because the flags
// decide which arrays exist. Copying and merging commit each source, then append its faces through
// a position index so that vertices at one position are shared; splitting sorts faces into grid
// cells and fills one exactly sized model per cell. Changes to faces or transforms mark the model
// MODEL_STATE_PENDING. Each face owns a malloc'd index list, which game_model_destroy frees along
// with the arrays.
template <class T>
T* zeroed(int n) {
    if (n <= 0) return nullptr;
    return static_cast<T*>(std::calloc(static_cast<size_t>(n), sizeof(T)));
}

// Takes the pointer by reference so that it is null afterwards. Since free accepts null, releasing
// the same field twice, or one that was never allocated, does nothing.
template <class T>
void release(T*& p) {
    std::free(p);
    p = nullptr;
}

// Defaults every constructor starts from. The record's arrays are released
// first, so a record can be rebuilt in place without leaking.
void set_defaults(game_model* m) {
    // Destroy reads the record's pointers, so they must be null or valid heap pointers before any
    // constructor runs on it.
    game_model_destroy(m);
    m->vertex_count = 0;
    m->face_count = 0;
    m->depth_bias = 0;
    m->visible = true;
    m->min_x = m->max_x = m->min_y = m->max_y = m->min_z = m->max_z = 0;
    m->unpickable = false;
    m->key = MODEL_KEY_NONE;
    m->translucent = false;
    m->no_normals = false;
    m->deferred_projection = false;
    m->vertex_capacity = 0;
    m->unlit = false;
    m->light_ambience = 32;
    m->light_diffuse = 512;
    m->light_x = 180;
    m->light_y = 155;
    m->light_z = 95;
    m->light_magnitude = 256;
    m->transform_in_place = false;
    m->face_capacity = 0;
    game_model_reset_transform(m);
    // Any flags a caller wants must be set after this function, which puts all five back to false.
    m->transform_state = MODEL_STATE_PENDING;
}

// Capacities are stored in 16 bits, and face index lists hold 16-bit vertex numbers, so 65535 is
// the ceiling: 70000 becomes 65535 and -5 becomes 0. The long parameter lets callers pass sums
// that have not been narrowed yet.
int clamp_capacity(long n) { return static_cast<int>(std::clamp<long>(n, 0, 65535)); }

// Arrays for capacities V and F under the model's behaviour flags.
void allocate(game_model* m, int v, int f) {
    m->vertex_x = zeroed<int16_t>(v);
    m->vertex_y = zeroed<int16_t>(v);
    m->vertex_z = zeroed<int16_t>(v);
    m->vertex_intensity = zeroed<int16_t>(v);
    m->vertex_ambience = zeroed<int8_t>(v);
    // Per-face arrays. The pointer slots in face_vertices start out null, so destroy can walk the
    // whole capacity even when few faces were added.
    m->face_vertex_count = zeroed<uint8_t>(f);
    m->face_vertices = zeroed<uint16_t*>(f);
    m->face_fill_front = zeroed<int16_t>(f);
    m->face_fill_back = zeroed<int16_t>(f);
    m->face_intensity = zeroed<int16_t>(f);
    m->face_normal_scale = zeroed<int16_t>(f);
    m->face_normal_magnitude = zeroed<int32_t>(f);
    // With deferred projection these five stay null until game_model_allocate_projection sizes
    // them by the actual vertex count.
    if (!m->deferred_projection) {
        m->view_x = zeroed<int16_t>(v);
        m->view_y = zeroed<int16_t>(v);
        m->view_z = zeroed<int16_t>(v);
        m->screen_x = zeroed<int32_t>(v);
        m->screen_y = zeroed<int32_t>(v);
    }
    // An unpickable model has no face_tag or face_unpickable array, so code that writes tags must
    // test the flag first.
    if (!m->unpickable) {
        m->face_unpickable = zeroed<uint8_t>(f);
        m->face_tag = zeroed<int32_t>(f);
    }
    // In place, the transformed positions are the same memory as the base positions. Destroy
    // detects this by comparing the pointers, and must not free both names.
    if (m->transform_in_place) {
        m->transformed_x = m->vertex_x;
        m->transformed_y = m->vertex_y;
        m->transformed_z = m->vertex_z;
    } else {
        m->transformed_x = zeroed<int16_t>(v);
        m->transformed_y = zeroed<int16_t>(v);
        m->transformed_z = zeroed<int16_t>(v);
    }
    // Normals are left out only when both flags are set; an unlit model without no_normals still
    // gets them.
    if (!(m->unlit && m->no_normals)) {
        m->face_normal_x = zeroed<int16_t>(f);
        m->face_normal_y = zeroed<int16_t>(f);
        m->face_normal_z = zeroed<int16_t>(f);
    }
    m->vertex_count = 0;
    m->face_count = 0;
    // The casts lose nothing as long as v and f are within 0 to 65535, which callers ensure with
    // clamp_capacity or by passing another model's 16-bit counts.
    m->vertex_capacity = static_cast<uint16_t>(v);
    m->face_capacity = static_cast<uint16_t>(f);
    game_model_reset_transform(m);
}

// Has to run before allocate, which reads these flags to choose the arrays. Changing a flag
// afterwards would leave it out of step with the memory actually held.
void set_flags(game_model* m, bool in_place, bool no_normals, bool unlit, bool unpickable,
               bool deferred) {
    m->transform_in_place = in_place;
    m->no_normals = no_normals;
    m->unlit = unlit;
    m->unpickable = unpickable;
    m->deferred_projection = deferred;
}

// Packs three 16-bit coordinates into the low 48 bits, so equal keys mean equal stored positions.
// Going through uint16_t stops a negative value's sign bits from flooding the other fields: (-1,
// 0, 0) gives 0xFFFF00000000, and (1, 2, 3) gives 0x000100020003.
uint64_t position_key(int x, int y, int z) {
    return (static_cast<uint64_t>(static_cast<uint16_t>(x)) << 32) |
           (static_cast<uint64_t>(static_cast<uint16_t>(y)) << 16) |
           static_cast<uint64_t>(static_cast<uint16_t>(z));
}

// Vertex de-duplication while one model is filled from others: the index
// finds the first vertex at a position, as a linear search would, because
// positions are entered only when they are new.
struct vertex_index {
    // Position key to vertex number in the model being filled. One index must serve one
    // destination for the whole fill, since it knows only the vertices added through it.
    std::unordered_map<uint64_t, int> at;

    int find_or_add(game_model* m, int x, int y, int z) {
        const uint64_t k = position_key(x, y, z);
        if (auto it = at.find(k); it != at.end()) return it->second;
        const int i = game_model_add_vertex(m, x, y, z);
        // A refused vertex (-1) is not entered, so the map holds nothing but valid vertex numbers.
        if (i >= 0) at.emplace(k, i);
        return i;
    }
};

// Appends every face of src to dst (both committed), vertices de-duplicated
// by base position across everything dst holds. Faces that no longer fit are
// left out.
void append_geometry(game_model* dst, const game_model* src, vertex_index& index) {
    for (int f = 0; f < src->face_count; f++) {
        const int n = src->face_vertex_count[f];
        // At least one element is requested, so a face without vertices still gets a proper
        // allocation rather than whatever malloc(0) returns.
        auto* indices = static_cast<uint16_t*>(std::malloc(std::max(1, n) * sizeof(uint16_t)));
        bool complete = true;
        for (int i = 0; i < n && complete; i++) {
            const int v = src->face_vertices[f][i];
            const int at = index.find_or_add(dst, src->vertex_x[v], src->vertex_y[v], src->vertex_z[v]);
            // The destination is out of vertices: the loop stops and the face is dropped. Vertices
            // already added for it stay in the destination and can be shared by later faces.
            if (at < 0) complete = false;
            else indices[i] = static_cast<uint16_t>(at);
        }
        const int face = complete ? game_model_add_face(dst, n, indices, src->face_fill_front[f],
                                                        src->face_fill_back[f])
                                  : -1;
        // Until add_face succeeds the list belongs to this function and must be freed here; after
        // success the destination owns it.
        if (face < 0) {
            std::free(indices);
            continue;
        }
        dst->face_intensity[face] = src->face_intensity[f];
        dst->face_normal_scale[face] = src->face_normal_scale[f];
        dst->face_normal_magnitude[face] = src->face_normal_magnitude[f];
    }
}

// Copies the light settings only; per-vertex and per-face intensities are separate arrays.
void copy_lighting(game_model* dst, const game_model* src) {
    dst->light_ambience = src->light_ambience;
    dst->light_diffuse = src->light_diffuse;
    dst->light_x = src->light_x;
    dst->light_y = src->light_y;
    dst->light_z = src->light_z;
    dst->light_magnitude = src->light_magnitude;
}

// Returns a new model that the caller must delete. src is not const because it is committed on the
// way.
game_model* copy_model(game_model* src, bool in_place, bool no_normals, bool unlit,
                       bool unpickable) {
    auto* copy = new game_model;
    set_defaults(copy);
    set_flags(copy, in_place, no_normals, unlit, unpickable, false);
    // The source's own counts are enough, since sharing equal positions can only lower the vertex
    // count. A source without vertices leaves the copy with no arrays and zero capacity.
    if (src->vertex_count != 0) allocate(copy, src->vertex_count, src->face_count);
    // Must come before append_geometry, which reads the base positions of a committed source.
    game_model_commit(src);
    copy_lighting(copy, src);
    vertex_index index;
    append_geometry(copy, src, index);
    copy->transform_state = MODEL_STATE_PENDING;
    copy->depth_bias = src->depth_bias;
    return copy;
}

}  // namespace

// Defined ahead of game_model_drop_lookup because delete needs the complete type to run the map's
// destructor.
struct model_vertex_lookup {
    std::unordered_map<uint64_t, int> first;   // position -> its lowest vertex index
    int indexed = 0;                           // vertices entered so far
};

namespace {

// Below this count game_model_vertex_at scans the vertices directly, and no map is allocated.
constexpr int LOOKUP_FROM = 256;   // vertices before vertex_at keeps an index

bool vertex_is(const game_model* m, int i, int16_t x, int16_t y, int16_t z) {
    return m->vertex_x[i] == x && m->vertex_y[i] == y && m->vertex_z[i] == z;
}

// The index, brought up to the vertices added since it was last used; null
// while the model is small.
model_vertex_lookup* lookup_of(game_model* m) {
    model_vertex_lookup* l = m->vertex_lookup;
    // Fewer vertices than were indexed means some entries may point past the end, so the index is
    // thrown away and, if the model is still large enough, rebuilt from vertex 0.
    if (l != nullptr && l->indexed > m->vertex_count) {   // vertices dropped
        game_model_drop_lookup(m);
        l = nullptr;
    }
    if (l == nullptr) {
        if (m->vertex_count < LOOKUP_FROM) return nullptr;
        l = m->vertex_lookup = new model_vertex_lookup;
    }
    // Only the new tail is entered. With 300 vertices indexed and 310 present, this adds numbers
    // 300 to 309.
    for (; l->indexed < m->vertex_count; l->indexed++) {
        const int i = l->indexed;
        // try_emplace keeps an existing entry, so a repeated position goes on mapping to its
        // lowest vertex number, the same answer the linear scan gives.
        l->first.try_emplace(position_key(m->vertex_x[i], m->vertex_y[i], m->vertex_z[i]), i);
    }
    return l;
}

}  // namespace

void game_model_drop_lookup(game_model* model) {
    delete model->vertex_lookup;
    model->vertex_lookup = nullptr;
}

// Deleting a model is enough to free everything it owns; after an explicit destroy this finds only
// null pointers.
game_model::~game_model() { game_model_destroy(this); }

// ---- construction ----

void game_model_init(game_model* model) { set_defaults(model); }

void game_model_new(game_model* model, int vertex_capacity, int face_capacity) {
    set_defaults(model);
    game_model_reserve(model, vertex_capacity, face_capacity);
}

void game_model_new_with_flags(game_model* model, int vertex_capacity, int face_capacity,
                               bool transform_in_place, bool no_normals, bool unlit,
                               bool unpickable, bool deferred_projection) {
    set_defaults(model);
    set_flags(model, transform_in_place, no_normals, unlit, unpickable, deferred_projection);
    game_model_reserve(model, vertex_capacity, face_capacity);
}

// Expects a record that holds no arrays, because allocate overwrites the pointers without
// releasing them. A vertex capacity of 0 or less allocates nothing, whatever the face capacity.
void game_model_reserve(game_model* model, int vertex_capacity, int face_capacity) {
    if (vertex_capacity <= 0) return;
    allocate(model, clamp_capacity(vertex_capacity), clamp_capacity(face_capacity));
}

// Clears the pending translation and rotation only; vertex positions and transform_state are left
// as they are.
void game_model_reset_transform(game_model* model) {
    model->translate_x = model->translate_y = model->translate_z = 0;
    model->rotation_x = model->rotation_y = model->rotation_z = 0;
    model->transform_kind = MODEL_TRANSFORM_NONE;
}

// Sized by the current vertex count, not the capacity, so it belongs after the last vertex has
// been added. The old arrays are released first, which allows repeated calls; an empty model keeps
// what it has.
void game_model_allocate_projection(game_model* model) {
    const int n = model->vertex_count;
    if (n == 0) return;
    release(model->view_x);
    release(model->view_y);
    release(model->view_z);
    release(model->screen_x);
    release(model->screen_y);
    model->view_x = zeroed<int16_t>(n);
    model->view_y = zeroed<int16_t>(n);
    model->view_z = zeroed<int16_t>(n);
    model->screen_x = zeroed<int32_t>(n);
    model->screen_y = zeroed<int32_t>(n);
}

// ---- building ----

int game_model_add_vertex(game_model* model, int x, int y, int z) {
    // Also covers a model without arrays, whose capacity is 0, so the writes below always have
    // memory behind them.
    if (model->vertex_count >= model->vertex_capacity) return -1;
    const int i = model->vertex_count++;
    model->vertex_x[i] = static_cast<int16_t>(x);
    model->vertex_y[i] = static_cast<int16_t>(y);
    model->vertex_z[i] = static_cast<int16_t>(z);
    return i;
}

int game_model_vertex_at(game_model* model, int x, int y, int z) {
    // Narrowed the same way as game_model_add_vertex stores them, so the comparison is with what
    // is really in the arrays.
    const auto sx = static_cast<int16_t>(x), sy = static_cast<int16_t>(y),
               sz = static_cast<int16_t>(z);
    if (model_vertex_lookup* l = lookup_of(model)) {
        const auto it = l->first.find(position_key(sx, sy, sz));
        // The vertex added here is not put in the map at once; the next lookup_of call picks it up
        // as part of the tail.
        if (it == l->first.end()) return game_model_add_vertex(model, x, y, z);
        if (vertex_is(model, it->second, sx, sy, sz)) return it->second;
        game_model_drop_lookup(model);   // a vertex moved under the index: search
    }
    for (int i = 0; i < model->vertex_count; i++) {
        if (vertex_is(model, i, sx, sy, sz)) return i;
    }
    return game_model_add_vertex(model, x, y, z);
}

// On success the model takes ownership of vertices, which must come from malloc because it is
// released with free. On -1 the caller still owns it. The vertex count is stored in 8 bits, so it
// must lie within 0 to 255.
int game_model_add_face(game_model* model, int vertex_count, uint16_t* vertices, int fill_front,
                        int fill_back) {
    if (model->face_count >= model->face_capacity) return -1;
    const int f = model->face_count++;
    model->face_vertex_count[f] = static_cast<uint8_t>(vertex_count);
    model->face_vertices[f] = vertices;
    model->face_fill_front[f] = static_cast<int16_t>(fill_front);
    model->face_fill_back[f] = static_cast<int16_t>(fill_back);
    model->transform_state = MODEL_STATE_PENDING;
    return f;
}

void game_model_set_vertex_ambience(game_model* model, int vertex, int value) {
    // Checked against the capacity rather than the count, so ambience can be set for a vertex that
    // has not been added yet.
    if (vertex < 0 || vertex >= model->vertex_capacity) return;
    model->vertex_ambience[vertex] = static_cast<int8_t>(value);
}

// Arrays and capacities stay, so the model can be refilled without a new reserve.
void game_model_clear(game_model* model) {
    model->vertex_count = 0;
    model->face_count = 0;
}

// Takes faces and vertices off the end, independently of each other: the caller must make sure
// that no remaining face uses a removed vertex. With 10 faces and faces = 3, the lists of faces 9,
// 8 and 7 are freed and 7 remain. Negative amounts count as 0, and too large ones empty the model.
void game_model_reduce(game_model* model, int faces, int vertices) {
    const int drop = std::clamp(faces, 0, static_cast<int>(model->face_count));
    for (int i = 0; i < drop; i++) {
        const int f = model->face_count - 1 - i;
        release(model->face_vertices[f]);
    }
    model->face_count = static_cast<uint16_t>(model->face_count - drop);
    model->vertex_count = static_cast<uint16_t>(
        std::max(0, static_cast<int>(model->vertex_count) - std::max(0, vertices)));
}

// ---- copies and combinations ----

game_model* game_model_copy(game_model* model) {
    game_model* copy = copy_model(model, false, false, false, false);
    // copy_model leaves this flag at its default of false, so it is carried over here.
    copy->translucent = model->translucent;
    return copy;
}

game_model* game_model_copy_with_flags(game_model* model, bool transform_in_place,
                                       bool no_normals, bool unlit, bool unpickable) {
    return copy_model(model, transform_in_place, no_normals, unlit, unpickable);
}

void game_model_copy_transform(game_model* destination, const game_model* source) {
    destination->translate_x = source->translate_x;
    destination->translate_y = source->translate_y;
    destination->translate_z = source->translate_z;
    destination->rotation_x = source->rotation_x;
    destination->rotation_y = source->rotation_y;
    destination->rotation_z = source->rotation_z;
    // The kind is not copied but updated from the destination's own values, so the six components
    // have to be in place first.
    game_model_update_transform_kind(destination);
    destination->transform_state = MODEL_STATE_PENDING;
}

// Fills an empty model with the faces of every source in order; the last
// source's lighting wins.
void game_model_merge(game_model* model, game_model* const* sources, int count) {
    // Summed in long, since several 16-bit counts together can exceed 65535; the totals are
    // clamped only when allocating.
    long vertices = 0, faces = 0;
    for (int i = 0; i < count; i++) {
        if (sources[i] == nullptr) continue;
        vertices += sources[i]->vertex_count;
        faces += sources[i]->face_count;
    }
    // Frees the old geometry but leaves the behaviour flags alone, so those set by
    // game_model_new_merged_with_flags still steer allocate. The model must not be among its own
    // sources, as its geometry is gone from here on.
    game_model_destroy(model);
    if (vertices > 0) allocate(model, clamp_capacity(vertices), clamp_capacity(faces));
    // Shared by all sources, so vertices at the same position in different sources become one.
    vertex_index index;
    for (int i = 0; i < count; i++) {
        game_model* src = sources[i];
        if (src == nullptr) continue;
        game_model_commit(src);
        copy_lighting(model, src);
        append_geometry(model, src, index);
    }
    model->transform_state = MODEL_STATE_PENDING;
}

void game_model_new_merged(game_model* model, game_model* const* sources, int count) {
    set_defaults(model);
    game_model_merge(model, sources, count);
}

void game_model_new_merged_with_flags(game_model* model, game_model* const* sources, int count,
                                      bool transform_in_place, bool no_normals, bool unlit,
                                      bool unpickable) {
    set_defaults(model);
    set_flags(model, transform_in_place, no_normals, unlit, unpickable, false);
    game_model_merge(model, sources, count);
}

// Each face goes to the cell of the sums of its vertices' base x and z
// divided by (cell size x vertex count), clamped into the grid so a face
// outside it lands in an edge piece. Every piece is sized by its exact count
// of distinct vertices, so no vertex is ever refused and no -1 enters a face;
// vertex_cap is the caller's expectation of that count and is not needed.
int game_model_split(game_model* model, game_model** pieces, int piece_width, int piece_depth,
                     int pieces_per_row, int piece_count, int vertex_cap, bool unpickable) {
    (void)vertex_cap;
    // Rejected before anything is touched: pieces stays unwritten and the model uncommitted.
    if (piece_count <= 0 || piece_width <= 0 || piece_depth <= 0 || pieces_per_row <= 0) return -1;
    game_model_commit(model);
    const int faces = model->face_count;
    std::vector<int> piece_of(static_cast<size_t>(faces), 0);
    std::vector<int> piece_faces(static_cast<size_t>(piece_count), 0);
    for (int f = 0; f < faces; f++) {
        const int n = model->face_vertex_count[f];
        long piece = 0;
        if (n > 0) {
            long sum_x = 0, sum_z = 0;
            for (int i = 0; i < n; i++) {
                sum_x += model->vertex_x[model->face_vertices[f][i]];
                sum_z += model->vertex_z[model->face_vertices[f][i]];
            }
            // Dividing the sum by size times n gives the cell of the average without rounding
            // twice. With 10 by 10 cells and 4 per row, a triangle with x 20, 22, 24 and z 10, 12,
            // 14 has sums 66 and 36; 66 / 30 = 2 and 36 / 30 = 1, so it goes to piece 4 * 1 + 2 =
            // 6.
            piece = pieces_per_row * (sum_z / (static_cast<long>(piece_depth) * n)) +
                    sum_x / (static_cast<long>(piece_width) * n);
        }
        // The clamp works on the combined index, which keeps every later access to the per-piece
        // vectors within piece_count.
        piece_of[f] = static_cast<int>(std::clamp<long>(piece, 0, piece_count - 1));
        piece_faces[piece_of[f]]++;
    }
    // distinct vertices per piece
    std::vector<std::unordered_map<uint64_t, int>> seen(static_cast<size_t>(piece_count));
    // A counting pass: the mapped value 0 is a placeholder, and only the size of each map matters.
    for (int f = 0; f < faces; f++) {
        for (int i = 0; i < model->face_vertex_count[f]; i++) {
            const int v = model->face_vertices[f][i];
            seen[piece_of[f]].try_emplace(
                position_key(model->vertex_x[v], model->vertex_y[v], model->vertex_z[v]), 0);
        }
    }
    for (int p = 0; p < piece_count; p++) {
        auto* piece = new game_model;
        set_defaults(piece);
        // In place, without normals and unlit, a piece needs neither separate transformed arrays
        // nor normal arrays. Projection is deferred until its vertices are in.
        set_flags(piece, true, true, true, unpickable, true);
        piece->light_ambience = model->light_ambience;
        piece->light_diffuse = model->light_diffuse;
        const int vertices = clamp_capacity(static_cast<long>(seen[p].size()));
        if (vertices > 0) allocate(piece, vertices, clamp_capacity(piece_faces[p]));
        // The caller receives the pieces and has to delete them.
        pieces[p] = piece;
        // The size has been used; the emptied map now serves the filling pass as position to
        // vertex number within the piece.
        seen[p].clear();
    }
    for (int f = 0; f < faces; f++) {
        game_model* piece = pieces[piece_of[f]];
        auto& at = seen[piece_of[f]];
        const int n = model->face_vertex_count[f];
        auto* indices = static_cast<uint16_t*>(std::malloc(std::max(1, n) * sizeof(uint16_t)));
        for (int i = 0; i < n; i++) {
            const int v = model->face_vertices[f][i];
            auto [it, fresh] = at.try_emplace(
                position_key(model->vertex_x[v], model->vertex_y[v], model->vertex_z[v]), 0);
            // Intensity and ambience come from the first vertex met at a position; later vertices
            // there in the same piece share its values.
            if (fresh) {
                it->second = game_model_add_vertex(piece, model->vertex_x[v], model->vertex_y[v],
                                                   model->vertex_z[v]);
                piece->vertex_intensity[it->second] = model->vertex_intensity[v];
                piece->vertex_ambience[it->second] = model->vertex_ambience[v];
            }
            indices[i] = static_cast<uint16_t>(it->second);
        }
        const int face = game_model_add_face(piece, n, indices, model->face_fill_front[f],
                                             model->face_fill_back[f]);
        // face_tag exists only in pickable models, so both sides must have it.
        if (!model->unpickable && !piece->unpickable) piece->face_tag[face] = model->face_tag[f];
        piece->face_intensity[face] = model->face_intensity[f];
        piece->face_normal_scale[face] = model->face_normal_scale[f];
        piece->face_normal_magnitude[face] = model->face_normal_magnitude[f];
    }
    // Every vertex is in place now, so the projection arrays get their exact size; empty pieces
    // get none.
    for (int p = 0; p < piece_count; p++) game_model_allocate_projection(pieces[p]);
    return 0;
}

// ---- release and diagnostics ----

void game_model_destroy(game_model* model) {
    if (model == nullptr) return;
    game_model_drop_lookup(model);
    if (model->face_vertices != nullptr) {
        // Walks the capacity, not the count, so lists in slots beyond face_count are freed too;
        // unused slots are null. This must happen while face_vertices and face_capacity are still
        // intact.
        for (int f = 0; f < model->face_capacity; f++) release(model->face_vertices[f]);
    }
    // Clearing the aliases keeps the same memory from being freed twice. When both pointers are
    // null the test also holds, and nothing changes.
    if (model->transformed_x == model->vertex_x) {
        model->transformed_x = model->transformed_y = model->transformed_z = nullptr;
    }
    release(model->transformed_x);
    release(model->transformed_y);
    release(model->transformed_z);
    release(model->vertex_x);
    release(model->vertex_y);
    release(model->vertex_z);
    release(model->view_x);
    release(model->view_y);
    release(model->view_z);
    release(model->screen_x);
    release(model->screen_y);
    release(model->vertex_intensity);
    release(model->vertex_ambience);
    release(model->face_vertex_count);
    release(model->face_vertices);
    release(model->face_fill_front);
    release(model->face_fill_back);
    release(model->face_intensity);
    release(model->face_normal_x);
    release(model->face_normal_y);
    release(model->face_normal_z);
    release(model->face_normal_scale);
    release(model->face_normal_magnitude);
    release(model->face_tag);
    release(model->face_unpickable);
    // With zero counts and capacities, add_vertex and add_face refuse with -1 instead of writing
    // through null pointers.
    model->vertex_count = 0;
    model->face_count = 0;
    model->vertex_capacity = 0;
    model->face_capacity = 0;
}

int game_model_dump_obj(const game_model* model, const char* name) {
    // The length limit makes the path fit: 7 characters of prefix, up to 200 of name, 4 of
    // extension and the terminator come to 212 of the 256 bytes.
    if (name == nullptr || *name == '\0' || std::strlen(name) > 200) return -1;
    for (const char* c = name; *c; c++) {
        // With no dots or slashes allowed in the name, the file lands in the working directory.
        const bool ok = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') ||
                        (*c >= '0' && *c <= '9') || *c == '_' || *c == '-';
        if (!ok) return -1;
    }
    char path[256];
    std::snprintf(path, sizeof path, "./dump-%s.obj", name);
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) return -1;
    for (int i = 0; i < model->vertex_count; i++) {
        // Writes base positions scaled by 0.001 with y negated: (1000, 500, -250) becomes 1.0,
        // -0.5, -0.25.
        std::fprintf(file, "v %f %f %f\n", static_cast<double>(model->vertex_x[i] * 0.001f),
                     static_cast<double>(-(model->vertex_y[i] * 0.001f)),
                     static_cast<double>(model->vertex_z[i] * 0.001f));
    }
    for (int f = 0; f < model->face_count; f++) {
        std::fputs("f ", file);
        for (int i = 0; i < model->face_vertex_count[f]; i++) {
            // OBJ numbers vertices from 1, the model from 0.
            std::fprintf(file, "%d ", model->face_vertices[f][i] + 1);
        }
        std::fputs("\n", file);
    }
    std::fclose(file);
    return 0;
}
