// The model record: building, copies, merging, splitting, release and the
// OBJ dump; transforms, lighting and projection.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine_stub.h"
#include "model.h"
#include "utility.h"

namespace {

// Tests the model record by building small models whose results can be worked out by hand and
// reading its arrays directly. Geometry goes in through game_model_vertex_at or
// game_model_add_vertex, then game_model_add_face; transforms are set by orient, place and
// translate, and take effect when update, project or commit runs. indices makes the lists that
// faces take over, build_cube supplies a solid with known vertex numbers, and ob3 encodes models
// as bytes for the reader. The trigonometry tables and frustum_box are globals, so the fixture
// sets them before each test, with a box wide enough that a test wanting a hidden model must
// narrow it.
class model_test : public ::testing::Test {
protected:
    void SetUp() override {
        engine_stub_reset();
        init_sin_cos_tables();
        frustum_box = {-100000, 100000, -100000, 100000, -100000, 100000};
    }
};

// Allocates with malloc because a face list changes hands: an accepted game_model_add_face keeps
// it, while after a refusal the caller must free it. The extra byte keeps the request above zero
// for an empty list, where malloc could otherwise return null.
uint16_t* indices(std::initializer_list<int> list) {
    auto* out = static_cast<uint16_t*>(std::malloc(list.size() * sizeof(uint16_t) + 1));
    int i = 0;
    for (int v : list) out[i++] = static_cast<uint16_t>(v);
    return out;
}

// A cube of side 2h centred on the origin, six quads facing outward.
void build_cube(game_model* m, int h, int fill) {
    game_model_new(m, 8, 6);
    // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z, so vertex 5 is (h,
    // -h, h). For a non-zero h the eight corners differ, so on a new model vertex_at hands out 0
    // to 7 in order and the face table can name corners by these numbers.
    for (int i = 0; i < 8; i++) {
        game_model_vertex_at(m, (i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
    }
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        game_model_add_face(m, 4, indices({f[0], f[1], f[2], f[3]}), fill, 32767);
    }
}

// A file that can't be opened gives an empty string, not an error, so the caller has to check
// first that the file was written.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(model_test, building_stops_at_capacity_and_reduce_floors_at_zero) {
    game_model m;
    game_model_new(&m, 2, 1);
    EXPECT_EQ(game_model_vertex_at(&m, 1, 2, 3), 0);
    // The same position again returns the existing index and uses no capacity, which is why the
    // count is still 1 afterwards.
    EXPECT_EQ(game_model_vertex_at(&m, 1, 2, 3), 0);
    EXPECT_EQ(m.vertex_count, 1);
    EXPECT_EQ(game_model_vertex_at(&m, 4, 5, 6), 1);
    EXPECT_EQ(game_model_vertex_at(&m, 7, 8, 9), -1);
    EXPECT_EQ(game_model_vertex_at(&m, 4, 5, 6), 1);   // a known one is still found

    // Set by hand so that the change made by adding a face shows: new geometry must make the next
    // update compute again.
    m.transform_state = MODEL_STATE_CURRENT;
    EXPECT_EQ(game_model_add_face(&m, 2, indices({0, 1}), -1, -1), 0);
    EXPECT_EQ(m.transform_state, MODEL_STATE_PENDING);
    uint16_t* refused = indices({0, 1});
    EXPECT_EQ(game_model_add_face(&m, 2, refused, -1, -1), -1);
    EXPECT_EQ(m.face_count, 1);
    std::free(refused);   // not taken over

    // Both amounts exceed what is there, one face and two vertices, so the counts must stop at
    // zero and not go negative.
    game_model_reduce(&m, 5, 9);
    EXPECT_EQ(m.face_count, 0);
    EXPECT_EQ(m.vertex_count, 0);

    game_model empty;
    game_model_new(&empty, 0, 4);   // no arrays at all
    EXPECT_EQ(empty.vertex_x, nullptr);
    EXPECT_EQ(game_model_add_vertex(&empty, 0, 0, 0), -1);
}

// Past 256 vertices an index answers vertex_at: the same first match as a
// search of every vertex, also after vertices are dropped or moved.
TEST_F(model_test, vertex_at_on_large_models_finds_the_first_match) {
    game_model m;
    game_model_new(&m, 2000, 1);
    std::vector<int> want;
    // The plain search that vertex_at must agree with: the lowest matching index, else the index
    // the new vertex will get, else -1 when the arrays are full.
    auto linear = [&](int x, int y, int z) {
        for (int i = 0; i < m.vertex_count; i++) {
            if (m.vertex_x[i] == x && m.vertex_y[i] == y && m.vertex_z[i] == z) return i;
        }
        return m.vertex_count < m.vertex_capacity ? static_cast<int>(m.vertex_count) : -1;
    };
    uint32_t r = 1;
    for (int step = 0; step < 6000; step++) {
        // A fixed generator makes each run identical. Both shifts leave values that fit a positive
        // int, so x and z stay within 0 to 39 and positions repeat often.
        r = r * 1103515245u + 12345u;
        const int x = static_cast<int>(r >> 16) % 40, z = static_cast<int>(r >> 8) % 40;
        if (step == 3000) {
            // Drops vertices from the end after the index is in use; an answer that still named a
            // dropped vertex would differ from the linear search.
            game_model_reduce(&m, 0, 300);
        }
        if (step == 4000) {   // a direct write, announced
            m.vertex_x[5] = 999;
            // A plain write to the array can't be noticed by vertex_at, so whoever moves a vertex
            // this way must discard the index built from its old coordinates.
            game_model_drop_lookup(&m);
        }
        if (step % 7 == 0) game_model_add_vertex(&m, x, 0, z);   // a duplicate: the first stays
        // Worked out before the call, because vertex_at may append the vertex and the search would
        // then find it instead of predicting its index.
        const int expect = linear(x, 0, z);
        ASSERT_EQ(game_model_vertex_at(&m, x, 0, z), expect) << step;
    }
    EXPECT_NE(m.vertex_lookup, nullptr);
    // Generated x values stop at 39, so 999 belongs to vertex 5 alone and the answer can't come
    // from a duplicate.
    EXPECT_EQ(game_model_vertex_at(&m, 999, m.vertex_y[5], m.vertex_z[5]), 5);
}

TEST_F(model_test, defaults_and_flags_choose_the_arrays) {
    game_model m;
    game_model_new_with_flags(&m, 4, 2, true, true, true, true, true);
    EXPECT_TRUE(m.visible);
    EXPECT_EQ(m.key, MODEL_KEY_NONE);
    EXPECT_EQ(m.transform_state, MODEL_STATE_PENDING);
    EXPECT_EQ(m.light_ambience, 32);
    EXPECT_EQ(m.light_diffuse, 512);
    EXPECT_EQ(m.light_magnitude, 256);
    // In place, the transformed pointer is the base pointer itself, so a transform overwrites the
    // base positions and releasing both pointers separately would free one array twice.
    EXPECT_EQ(m.transformed_x, m.vertex_x);
    EXPECT_EQ(m.face_normal_x, nullptr);   // unlit and no normals
    EXPECT_EQ(m.face_tag, nullptr);        // unpickable
    EXPECT_EQ(m.view_x, nullptr);          // deferred projection
    game_model_add_vertex(&m, 1, 1, 1);
    game_model_allocate_projection(&m);
    EXPECT_NE(m.view_x, nullptr);
    game_model_destroy(&m);                // in place: the base arrays go once (ASan)
    EXPECT_EQ(m.vertex_x, nullptr);
    game_model_destroy(&m);                // twice is harmless
}

TEST_F(model_test, transform_kinds_follow_angles_and_translation) {
    struct row {
        int ax, ay, az, tx, ty, tz;
        int kind;
    } rows[] = {
        {256, 0, 0, 0, 0, 0, MODEL_TRANSFORM_NONE},
        {0, 0, 0, 0, 0, 0, MODEL_TRANSFORM_NONE},
        {0, 0, 0, 0, 5, 0, MODEL_TRANSFORM_TRANSLATE},
        {0, 1, 0, 5, 0, 0, MODEL_TRANSFORM_ROTATE},
        {-1, 0, 0, 0, 0, 0, MODEL_TRANSFORM_ROTATE},
    };
    // Angles wrap at 256 before the kind is chosen: 256 becomes 0 and counts as no rotation, while
    // -1 becomes 255 and does. When a model is both turned and moved, rotation decides the kind.
    for (const row& r : rows) {
        game_model m;
        game_model_new(&m, 1, 1);
        game_model_orient(&m, r.ax, r.ay, r.az);
        game_model_place(&m, r.tx, r.ty, r.tz);
        EXPECT_EQ(m.transform_kind, r.kind) << r.ax << " " << r.ty;
    }
    game_model m;
    game_model_new(&m, 1, 1);
    game_model_orient(&m, 200, 0, 0);
    game_model_rotate(&m, 100, 0, -1);
    // 200 + 100 = 300 wraps to 44, and 0 - 1 wraps to 255.
    EXPECT_EQ(m.rotation_x, 44);
    EXPECT_EQ(m.rotation_z, 255);
}

TEST_F(model_test, a_flat_triangle_gets_its_normal_and_light) {
    game_model m;
    game_model_new(&m, 3, 1);
    game_model_add_vertex(&m, 0, 0, 0);
    game_model_add_vertex(&m, 100, 0, 0);
    game_model_add_vertex(&m, 0, 0, 100);
    game_model_add_face(&m, 3, indices({0, 1, 2}), -1, -1);
    game_model_update(&m);
    EXPECT_EQ(m.face_normal_x[0], 0);
    // The edges from vertex 0 are (100, 0, 0) and (0, 0, 100); their cross product is (0, -10000,
    // 0), which scaled to length 256 leaves -256 on y. Reversing the index order would flip the
    // sign.
    EXPECT_EQ(m.face_normal_y[0], -256);
    EXPECT_EQ(m.face_normal_z[0], 0);
    EXPECT_EQ(m.face_normal_scale[0], -1);
    // Only y of the normal is non-zero, so the dot product with the light is -256 * 155. The
    // divisor is diffuse times magnitude over 256, 512 * 256 / 256 = 512, and the quotient
    // truncates to -77.
    EXPECT_EQ(m.face_intensity[0], -256 * 155 / 512);
    EXPECT_EQ(m.min_x, 0);
    EXPECT_EQ(m.max_z, 100);
}

TEST_F(model_test, lighting_calls_and_unlit_models) {
    game_model m;
    game_model_new(&m, 3, 1);
    game_model_add_vertex(&m, 0, 0, 0);
    game_model_add_vertex(&m, 100, 0, 0);
    game_model_add_vertex(&m, 0, 0, 100);
    game_model_add_face(&m, 3, indices({0, 1, 2}), -1, -1);
    game_model_update(&m);
    game_model_set_light(&m, 1, 40, 48, -50, -10, -50);
    EXPECT_EQ(m.light_ambience, 96);
    EXPECT_EQ(m.light_diffuse, 384);
    // The truncated length of the direction: 50 * 50 + 10 * 10 + 50 * 50 = 5100, whose root is
    // about 71.4.
    EXPECT_EQ(m.light_magnitude, 71);
    // With smooth shading the face holds only this marker, and the brightness moves to its
    // vertices.
    EXPECT_EQ(m.face_intensity[0], FACE_INTENSITY_SMOOTH);
    // each vertex has the one face: normal . light / divisor
    EXPECT_EQ(m.vertex_intensity[0], -256 * -10 / (384 * 71 >> 8));

    game_model u;
    game_model_new_with_flags(&u, 3, 1, false, false, true, false, false);
    // On an unlit model set_light changes nothing, so the defaults remain. adjust_light does store
    // ambience and diffuse there, but leaves the direction and its magnitude alone.
    game_model_set_light(&u, 1, 40, 48, -50, -10, -50);
    EXPECT_EQ(u.light_ambience, 32);
    EXPECT_EQ(u.light_x, 180);
    game_model_adjust_light(&u, 40, 48, -50, -10, -50);
    EXPECT_EQ(u.light_ambience, 96);
    EXPECT_EQ(u.light_diffuse, 384);
    EXPECT_EQ(u.light_x, 180);
    EXPECT_EQ(u.light_magnitude, 256);

    // a diffuse of 72 leaves no divisor: lighting goes on without a fault
    game_model_set_light(&m, 0, 40, 72, -50, -10, -50);
    // Both diffuse results fit (64 - d) * 16 + 128: 48 gives 384 and 72 gives 0. With 0 the
    // lighting divisor is 0 as well, so the division must be avoided.
    EXPECT_EQ(m.light_diffuse, 0);
}

TEST_F(model_test, copies_bake_the_transform_and_share_positions) {
    game_model m;
    game_model_new(&m, 4, 2);
    for (int i = 0; i < 4; i++) game_model_add_vertex(&m, i * 10, 0, (i & 1) * 10);
    game_model_add_vertex(&m, 0, 0, 0);   // unused
    game_model_add_face(&m, 3, indices({1, 2, 3}), -5, 7);
    game_model_add_face(&m, 3, indices({3, 2, 0}), -6, 8);
    m.depth_bias = 12;
    m.translucent = true;
    m.light_ambience = 77;
    game_model_translate(&m, 100, 0, 0);
    // Copying first commits the source's pending transform, so the source changes too: vertex 1
    // moves from x 10 to 110 and its translation returns to zero.
    std::unique_ptr<game_model> copy(game_model_copy(&m));
    EXPECT_EQ(m.vertex_x[1], 110);   // baked into the source
    EXPECT_EQ(m.transform_kind, MODEL_TRANSFORM_NONE);
    EXPECT_EQ(m.translate_x, 0);
    EXPECT_EQ(copy->vertex_count, 4);
    EXPECT_EQ(copy->vertex_x[0], 110);   // first vertex of the first face
    // The copy numbers vertices in the order its faces first use them. Face 0 lists 1, 2, 3, which
    // become 0, 1, 2; face 1 starts with source vertex 3, hence 2 here.
    EXPECT_EQ(copy->face_vertices[1][0], 2);
    EXPECT_EQ(copy->face_fill_back[1], 8);
    EXPECT_EQ(copy->depth_bias, 12);
    EXPECT_TRUE(copy->translucent);
    EXPECT_EQ(copy->light_ambience, 77);
    EXPECT_EQ(copy->transform_state, MODEL_STATE_PENDING);

    std::unique_ptr<game_model> flagged(game_model_copy_with_flags(&m, true, true, true, true));
    // Unlike the plain copy, the one with flags does not carry translucency over, though it keeps
    // the depth bias.
    EXPECT_FALSE(flagged->translucent);
    EXPECT_EQ(flagged->depth_bias, 12);
    EXPECT_EQ(flagged->transformed_x, flagged->vertex_x);

    game_model_orient(&m, 0, 64, 0);
    game_model_place(&m, 1, 2, 3);
    // Carries over angles, translation and kind without touching the positions, so a copy can
    // follow the pose of its source.
    game_model_copy_transform(copy.get(), &m);
    EXPECT_EQ(copy->rotation_y, 64);
    EXPECT_EQ(copy->translate_z, 3);
    EXPECT_EQ(copy->transform_kind, MODEL_TRANSFORM_ROTATE);
}

TEST_F(model_test, merge_takes_every_face_and_the_last_lighting) {
    game_model a, b;
    build_cube(&a, 10, -1);
    build_cube(&b, 10, -2);
    a.light_ambience = 11;
    b.light_ambience = 22;
    game_model_translate(&b, 20, 0, 0);   // shares one side with a
    game_model* sources[] = {&a, &b};
    game_model merged;
    game_model_new_merged(&merged, sources, 2);
    EXPECT_EQ(merged.face_count, 12);
    // Cube a spans x -10 to 10 and the moved b spans 10 to 30. The four corners at x = 10 coincide
    // and are stored once: 8 + 8 - 4 = 12. This works only if b's translation is applied before
    // positions are compared. The two touching faces both stay.
    EXPECT_EQ(merged.vertex_count, 12);
    EXPECT_EQ(merged.light_ambience, 22);
    EXPECT_EQ(merged.face_fill_front[11], -2);
    EXPECT_EQ(merged.transform_state, MODEL_STATE_PENDING);
}

TEST_F(model_test, split_cuts_into_grid_pieces) {
    game_model m;
    game_model_new(&m, 16, 4);
    // two faces in cell 0, one in cell 3 (x 1, z 1 of a 2 x 2 grid of 100), one outside
    const int quads[4][2] = {{0, 0}, {20, 20}, {150, 150}, {400, 400}};
    for (const auto& q : quads) {
        // vertex_at would share equal corners, but these four triangles have none in common, so
        // the source holds 12 vertices and a piece with two faces needs 6.
        const int a = game_model_vertex_at(&m, q[0], 0, q[1]);
        const int b = game_model_vertex_at(&m, q[0] + 10, 0, q[1]);
        const int c = game_model_vertex_at(&m, q[0], 0, q[1] + 10);
        const int f = game_model_add_face(&m, 3, indices({a, b, c}), -3, -4);
        m.face_tag[f] = 500 + f;
    }
    game_model* pieces[4] = {};
    ASSERT_EQ(game_model_split(&m, pieces, 100, 100, 2, 4, 233, false), 0);
    EXPECT_EQ(pieces[0]->face_count, 2);
    EXPECT_EQ(pieces[0]->vertex_count, 6);
    // Each piece is allocated for exactly what it receives, so an empty one has no vertex arrays
    // at all.
    EXPECT_EQ(pieces[0]->vertex_capacity, 6);
    EXPECT_EQ(pieces[1]->face_count, 0);
    EXPECT_EQ(pieces[1]->vertex_x, nullptr);
    EXPECT_EQ(pieces[2]->face_count, 0);
    EXPECT_EQ(pieces[3]->face_count, 2);   // the face outside the grid lands at its edge
    // Faces keep their source order inside a piece, and tags travel with them: source face 3,
    // tagged 503, is the second face here.
    EXPECT_EQ(pieces[3]->face_tag[1], 503);
    EXPECT_TRUE(pieces[3]->transform_in_place);
    EXPECT_TRUE(pieces[3]->unlit);
    EXPECT_NE(pieces[3]->view_x, nullptr);
    for (int f = 0; f < pieces[3]->face_count; f++) {
        // Source faces 2 and 3 use indices 6 to 11, beyond this piece's 6 vertices, so the indices
        // must have been renumbered for the piece.
        for (int i = 0; i < 3; i++) EXPECT_LT(pieces[3]->face_vertices[f][i], pieces[3]->vertex_count);
    }
    // The pieces belong to the caller, the empty ones included.
    for (game_model* p : pieces) delete p;
    // A cell size of zero can't divide positions into a grid, so the split is refused.
    EXPECT_EQ(game_model_split(&m, pieces, 0, 100, 2, 4, 233, false), -1);
}

TEST_F(model_test, the_obj_dump_of_a_cube) {
    game_model m;
    build_cube(&m, 500, -1);
    ASSERT_EQ(game_model_dump_obj(&m, "model_test_cube"), 0);
    const std::string text = read_file("./dump-model_test_cube.obj");
    // Removed before the comparisons so that a failing one leaves no file behind.
    std::remove("./dump-model_test_cube.obj");
    // Positions are divided by 1000 and y changes sign: vertex 0 at (-500, -500, -500) is written
    // as -0.5 0.5 -0.5. The two lines are 31 and 30 characters, 61 together.
    EXPECT_EQ(text.substr(0, 61),
              "v -0.500000 0.500000 -0.500000\nv 0.500000 0.500000 -0.500000\n");
    // OBJ counts vertices from 1, so the face 0, 2, 3, 1 comes out as 1 3 4 2.
    EXPECT_NE(text.find("\nf 1 3 4 2 \nf 5 6 8 7 \n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 11), "f 2 4 8 6 \n");
    // The name becomes part of a file path, so an empty name and ones with a dot, slash or space
    // are refused.
    for (const char* bad : {"", "../x", "a b", "x/y", "a.obj"}) {
        EXPECT_EQ(game_model_dump_obj(&m, bad), -1) << bad;
    }
}

TEST_F(model_test, projection_of_a_cube_and_the_view_box) {
    game_model m;
    build_cube(&m, 100, -1);
    game_model_place(&m, 0, 0, 1000);
    game_model_project(&m, 0, 0, 0, 0, 0, 0, 512, 5);
    ASSERT_TRUE(m.visible);
    // Vertices 0 to 3 lie at depth 900 and 4 to 7 at 1100: 512 * 100 / 900 truncates to 56 and 512
    // * 100 / 1100 to 46. Truncation toward zero gives the negative side the same sizes.
    const int expect[8][2] = {{-56, -56}, {56, -56}, {-56, 56}, {56, 56},
                              {-46, -46}, {46, -46}, {-46, 46}, {46, 46}};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(m.screen_x[i], expect[i][0]) << i;
        EXPECT_EQ(m.screen_y[i], expect[i][1]) << i;
    }
    // the camera 1000 units back and turned a half turn round the vertical
    game_model_project(&m, 0, 0, 2000, 0, 512, 0, 512, 5);
    // Vertex 7 lies at (100, 100, 1100), so relative to the camera z is -900 and x is 100. Camera
    // angles count 1024 to a turn, unlike the model's 256, and the table values carry 15 fraction
    // bits.
    EXPECT_EQ(m.view_z[7], (-900 * cos_table_1024[512] - 100 * sin_table_1024[512]) >> 15);
    EXPECT_EQ(m.screen_x[7], 512 * m.view_x[7] / m.view_z[7]);

    // touching the box's edge is visible, one unit past is not
    frustum_box = {1100, 2000, -5000, 5000, -5000, 5000};
    game_model_place(&m, 1000, 0, 0);
    game_model_project(&m, 0, 0, 0, 0, 0, 0, 512, 5);
    EXPECT_TRUE(m.visible);
    // The cube reaches 100 to each side: at 1000 its right side is at 1100, on the box's edge, and
    // at 999 it ends at 1099.
    game_model_place(&m, 999, 0, 0);
    game_model_project(&m, 0, 0, 0, 0, 0, 0, 512, 5);
    EXPECT_FALSE(m.visible);
}

TEST_F(model_test, near_clip_decides_the_division) {
    game_model m;
    game_model_new(&m, 2, 1);
    game_model_add_vertex(&m, 10, 20, 5);
    game_model_add_vertex(&m, 10, 20, 4);
    game_model_add_face(&m, 2, indices({0, 1}), -1, -1);
    game_model_project(&m, 0, 0, 0, 0, 0, 0, 512, 5);
    // A depth equal to the near limit of 5 is still divided. At depth 4 the division is left out,
    // so the screen value is the plain product, 5120 instead of 1280.
    EXPECT_EQ(m.screen_x[0], 512 * 10 / 5);
    EXPECT_EQ(m.screen_y[0], 512 * 20 / 5);
    EXPECT_EQ(m.screen_x[1], 512 * 10);
    EXPECT_EQ(m.screen_y[1], 512 * 20);
}

TEST_F(model_test, reset_state_copies_the_base_and_is_always_visible) {
    game_model m;
    game_model_new(&m, 1, 1);
    game_model_add_vertex(&m, 7, 8, 9);
    game_model_place(&m, 100, 100, 100);
    m.transform_state = MODEL_STATE_RESET;
    frustum_box = {50000, 60000, 50000, 60000, 50000, 60000};
    game_model_project(&m, 0, 0, 0, 0, 0, 0, 512, 5);
    EXPECT_TRUE(m.visible);
    // The translation of 100 was in place, so 107 here would mean it had been applied. In this
    // state the base positions are taken unchanged, and the distant box set above must not hide
    // the model.
    EXPECT_EQ(m.transformed_x[0], 7);
    EXPECT_EQ(m.view_z[0], 9);
}

TEST_F(model_test, commit_makes_the_transform_the_base) {
    game_model m;
    game_model_new(&m, 1, 1);
    game_model_add_vertex(&m, 100, 0, 0);
    game_model_orient(&m, 0, 64, 0);   // a quarter turn about the vertical
    game_model_translate(&m, 0, 5, 0);
    game_model_commit(&m);
    EXPECT_EQ(m.vertex_x[0], 0);
    EXPECT_EQ(m.vertex_y[0], 5);
    // The sine table's largest value is 32767, slightly under one, and the right shift rounds
    // down: -3276700 >> 15 is -100. Rotation comes before translation, so the 5 on y is not
    // turned.
    EXPECT_EQ(m.vertex_z[0], -100 * 32767 >> 15);
    EXPECT_EQ(m.transform_kind, MODEL_TRANSFORM_NONE);
    EXPECT_EQ(m.rotation_y, 0);
}

TEST_F(model_test, mask_faces_tints_only_grey_colours) {
    game_model m;
    game_model_new(&m, 1, 5);
    // A colour is stored as -1 minus its packed 5-bit red, green and blue, which makes colours
    // negative and leaves values from zero up for other fills. White packs to 32767 and is stored
    // as -32768, the lowest int16_t.
    const int16_t fills[] = {static_cast<int16_t>(-1 - (31 * 1024 + 31 * 32 + 31)),
                             static_cast<int16_t>(-1 - (16 * 1024 + 16 * 32 + 16)),
                             static_cast<int16_t>(-1 - (31 * 1024 + 0 * 32 + 31)), 12, 32767};
    for (int16_t f : fills) game_model_add_face(&m, 0, indices({0}), f, f);
    game_model_mask_faces(&m, m.face_fill_front, 0xFF0000);
    // A pure red mask keeps the red part and clears green and blue, so only 31 * 1024 remains of
    // the packed value.
    EXPECT_EQ(m.face_fill_front[0], -1 - 31 * 1024);   // grey 31 stays 31
    EXPECT_EQ(m.face_fill_front[1], -1 - 16 * 1024);
    EXPECT_EQ(m.face_fill_front[2], fills[2]);         // not grey
    EXPECT_EQ(m.face_fill_front[3], 12);               // a texture
    EXPECT_EQ(m.face_fill_front[4], 32767);
    EXPECT_EQ(m.face_fill_back[0], fills[0]);          // the other side untouched
}

// ---- the .ob3 entry ----

struct ob3_face {
    std::vector<int> vertices;
    int front = -1;
    int back = 32767;
    int shading = 0;
};

// Encodes big-endian: both counts, all x, all y, all z, then one array per face property, and the
// index lists last. Vertex i is (i, -i, 2i), so swapped axes or lost signs show up.
std::vector<uint8_t> ob3(int v, const std::vector<ob3_face>& faces) {
    std::vector<uint8_t> out;
    auto u16 = [&](int x) {
        out.push_back(static_cast<uint8_t>(x >> 8));
        out.push_back(static_cast<uint8_t>(x));
    };
    u16(v);
    u16(static_cast<int>(faces.size()));
    for (int axis = 0; axis < 3; axis++) {
        for (int i = 0; i < v; i++) u16(axis == 0 ? i : axis == 1 ? -i : i * 2);
    }
    for (const auto& f : faces) out.push_back(static_cast<uint8_t>(f.vertices.size()));
    for (const auto& f : faces) u16(f.front);
    for (const auto& f : faces) u16(f.back);
    for (const auto& f : faces) out.push_back(static_cast<uint8_t>(f.shading));
    for (const auto& f : faces) {
        for (int i : f.vertices) {
            // The vertex count decides the index width, not the index itself: with 256 vertices
            // even index 3 takes two bytes.
            if (v < 256) out.push_back(static_cast<uint8_t>(i));
            else u16(i);
        }
    }
    return out;
}

TEST_F(model_test, ob3_entries_read_and_bad_ones_are_refused) {
    struct row {
        const char* what;
        int v;
        std::vector<ob3_face> faces;
        size_t cut;   // bytes taken off the end
        int status;
    } rows[] = {
        {"one-byte indices", 255, {{{0, 254, 3}, -5, 7, 0}, {{}, 1, 2, 2}}, 0, OB3_OK},
        {"two-byte indices", 256, {{{0, 255, 3}, -5, 7, 1}}, 0, OB3_OK},
        {"no faces", 3, {}, 0, OB3_OK},
        {"faces and no vertices", 0, {{{}, -1, -1, 0}}, 0, OB3_INVALID},
        {"index at V", 3, {{{0, 1, 3}, -1, -1, 0}}, 0, OB3_INVALID},
        {"cut short", 3, {{{0, 1, 2}, -1, -1, 0}}, 1, OB3_TRUNCATED},
        {"no header", 0, {}, 3, OB3_TRUNCATED},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> data = ob3(r.v, r.faces);
        data.resize(data.size() - r.cut);
        game_model m;
        EXPECT_EQ(game_model_from_ob3(&m, data.data(), data.size()), r.status) << r.what;
        // A short read must not leave the shared failure flag set, or a later reader would appear
        // to have failed.
        EXPECT_FALSE(utility_read_failed()) << r.what;
        if (r.status != OB3_OK) {
            EXPECT_EQ(m.vertex_count, 0) << r.what;
            EXPECT_EQ(m.face_count, 0) << r.what;
            // A refused entry still leaves a valid empty model with room for one vertex, not a
            // half-filled one.
            EXPECT_EQ(m.vertex_capacity, 1) << r.what;
            continue;
        }
        EXPECT_EQ(m.vertex_count, r.v) << r.what;
        ASSERT_EQ(m.face_count, r.faces.size()) << r.what;
        EXPECT_EQ(m.vertex_y[2], -2) << r.what;
        EXPECT_EQ(m.vertex_z[2], 4) << r.what;
        for (size_t f = 0; f < r.faces.size(); f++) {
            const ob3_face& want = r.faces[f];
            ASSERT_EQ(m.face_vertex_count[f], want.vertices.size());
            for (size_t i = 0; i < want.vertices.size(); i++) {
                EXPECT_EQ(m.face_vertices[f][i], want.vertices[i]) << r.what;
            }
            EXPECT_EQ(m.face_fill_front[f], want.front);
            EXPECT_EQ(m.face_fill_back[f], want.back);
            // Zero means flat with a starting intensity of 0; other values, such as the 1 and 2 in
            // the rows, select smooth shading.
            EXPECT_EQ(m.face_intensity[f], want.shading == 0 ? 0 : FACE_INTENSITY_SMOOTH);
        }
        EXPECT_EQ(m.transform_state, MODEL_STATE_PENDING);
    }

    // with no faces the box stays empty after the first transform
    std::vector<uint8_t> data = ob3(3, {});
    game_model m;
    game_model_from_ob3(&m, data.data(), data.size());
    game_model_update(&m);
    // The box grows from the vertices that faces use, so three vertices without a face leave it at
    // its empty limits.
    EXPECT_EQ(m.min_x, MODEL_BOX_EMPTY_MIN);
    EXPECT_EQ(m.max_x, MODEL_BOX_EMPTY_MAX);
}

}  // namespace
