// The render: goldens of small scenes and the rules of its steps.
#include <algorithm>
#include <set>

#include "golden.h"
#include "scene_fixture.h"

namespace {

using scene_render_test = scene_fixture;

const int RED = scene_rgb_to_fill(200, 60, 40);
const int BLUE = scene_rgb_to_fill(40, 80, 220);

// A checkerboard texture of side n with squares of 8 texels, its palette of
// two colours.
struct checkerboard {
    std::vector<uint8_t> texels;
    uint32_t palette[2] = {0xE0E0E0, 0x205020};
    explicit checkerboard(int n) : texels(static_cast<size_t>(n) * n) {
        for (int y = 0; y < n; y++) {
            for (int x = 0; x < n; x++) texels[y * n + x] = ((x / 8) + (y / 8)) & 1;
        }
    }
};

// An unlit model: every vertex shades at light_ambience exactly.
void unlit_square(game_model* m, int x0, int z0, int h, int fill, int shade) {
    game_model_new_with_flags(m, 4, 1, false, false, true, false, false);
    game_model_add_vertex(m, x0 - h, 0, z0 - h);
    game_model_add_vertex(m, x0 + h, 0, z0 - h);
    game_model_add_vertex(m, x0 + h, 0, z0 + h);
    game_model_add_vertex(m, x0 - h, 0, z0 + h);
    game_model_add_face(m, 4, face_list({0, 1, 2, 3}), fill, fill);
    m->light_ambience = shade;
}

TEST_F(scene_render_test, flat_and_smooth_cubes) {
    for (int smooth = 0; smooth < 2; smooth++) {
        clear();
        game_model cube;
        build_cube(&cube, 40, RED, BLUE);
        game_model_rotate(&cube, 0, 20, 0);
        game_model_set_light(&cube, smooth, 60, 24, -30, -70, -40);
        scene_clear(sc.get());
        scene_add_model(sc.get(), &cube);
        look(64, 1000);
        scene_render(sc.get());
        EXPECT_TRUE(golden_match(smooth ? "scene_cube_smooth" : "scene_cube_flat", view(), W, H));
    }
}

// A wide floor reaching past the fog distance darkens with depth.
TEST_F(scene_render_test, fog_darkens_beyond_its_distance) {
    // 24 x 24 tiles of 100 units, so the fog follows the depth closely
    game_model floor;
    constexpr int N = 24;
    game_model_new_with_flags(&floor, (N + 1) * (N + 1), N * N, false, false, true, false, false);
    for (int z = 0; z <= N; z++) {
        for (int x = 0; x <= N; x++) game_model_add_vertex(&floor, (x - N / 2) * 100, 0, z * 100);
    }
    for (int z = 0; z < N; z++) {
        for (int x = 0; x < N; x++) {
            const int a = z * (N + 1) + x;
            const int fill = ((x + z) & 1) ? scene_rgb_to_fill(240, 240, 240) : scene_rgb_to_fill(200, 220, 160);
            game_model_add_face(&floor, 4, face_list({a, a + 1, a + N + 2, a + N + 1}), fill, fill);
        }
    }
    floor.light_ambience = 0;
    scene_add_model(sc.get(), &floor);
    sc->fog_z_distance = 1200;
    scene_set_camera(sc.get(), 0, 0, 1000, 960, 0, 0, 1200);
    scene_render(sc.get());
    EXPECT_TRUE(golden_match("scene_fog", view(), W, H));
    // near rows full white ramp entry, far rows darker
    EXPECT_GT(pixel(W / 2, H - 4) & 0xFF, pixel(W / 2, 4) & 0xFF);
}

// A vertex exactly at the fog distance gets no fog, one unit beyond gets +1.
TEST_F(scene_render_test, fog_starts_one_unit_past_its_distance) {
    for (int beyond = 0; beyond < 2; beyond++) {
        game_model tri;
        game_model_new_with_flags(&tri, 3, 1, false, false, true, false, false);
        const int z = 1000 + beyond;
        game_model_add_vertex(&tri, -300, -200, z);
        game_model_add_vertex(&tri, 300, -200, z);
        game_model_add_vertex(&tri, 0, 300, z);
        game_model_add_face(&tri, 3, face_list({0, 1, 2}), RED, RED);
        tri.light_ambience = 10;
        scene_clear(sc.get());
        scene_add_model(sc.get(), &tri);
        sc->fog_z_distance = 1000;
        scene_set_camera(sc.get(), 0, 0, 0, 0, 0, 0, 0);
        scene_render(sc.get());
        EXPECT_EQ(sc->vertex_shade[0], 10 + beyond) << beyond;
    }
}

// One vertex behind the near plane: the outline gets two points on the near
// plane, on the edges toward its two neighbours.
TEST_F(scene_render_test, near_plane_cuts_a_triangle_into_four_points) {
    game_model tri;
    game_model_new_with_flags(&tri, 3, 1, false, false, true, false, false);
    game_model_add_vertex(&tri, -40, 4, 200);
    game_model_add_vertex(&tri, 40, 4, 200);
    game_model_add_vertex(&tri, 0, 4, -100);   // behind the eye
    game_model_add_face(&tri, 3, face_list({0, 1, 2}), BLUE, BLUE);
    tri.light_ambience = 20;
    scene_add_model(sc.get(), &tri);
    scene_set_camera(sc.get(), 0, 0, 0, 0, 0, 0, 0);
    scene_render(sc.get());
    ASSERT_EQ(sc->polygon_count, 1);
    // the crossings at z = 5, first toward the previous vertex (40, 4, 200)
    // then toward the next (-40, 4, 200): x = 0 - (0 - 40)(-100 - 5) / (-100 - 200)
    const int cross_x = 0 - (0 - 40) * (-100 - 5) / (-100 - 200);
    EXPECT_EQ(cross_x, 14);
    EXPECT_EQ(sc->plane_x[2], cross_x * 512 / 5);
    EXPECT_EQ(sc->plane_x[3], -cross_x * 512 / 5);
    EXPECT_EQ(sc->plane_y[2] - sc->base_y, 4 * 512 / 5);
    EXPECT_EQ(sc->vertex_shade[2], 20);
    EXPECT_TRUE(golden_match("scene_near_clip", view(), W, H));
}

// With interlace only even rows are drawn: odd rows keep what they held.
TEST_F(scene_render_test, interlace_keeps_odd_rows) {
    clear(0x102030);
    surf.interlace = 1;
    game_model cube;
    build_cube(&cube, 40, RED, BLUE);
    game_model_set_light(&cube, 1, 60, 24, -30, -70, -40);
    scene_add_model(sc.get(), &cube);
    look(100, 1000);
    scene_render(sc.get());
    EXPECT_TRUE(golden_match("scene_interlace", view(), W, H));
    for (int y = 1; y < H; y += 2) {
        for (int x = 0; x < W; x++) ASSERT_EQ(pixel(x, y), 0x102030u) << x << "," << y;
    }
    EXPECT_NE(pixel(W / 2, H / 2), 0x102030u);
}

// A translucent model adds the darkened pixel to its right, unclamped.
TEST_F(scene_render_test, translucent_faces_add_half_the_pixel_beside) {
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) pixels[y * W + x] = ((x / 8 + y / 8) & 1) ? 0xF0F0F0 : 0x303030;
    }
    game_model cube;
    build_cube(&cube, 40, BLUE, BLUE);
    game_model_set_light(&cube, 0, 60, 24, -30, -70, -40);
    cube.translucent = true;
    scene_add_model(sc.get(), &cube);
    look(100, 1000);
    scene_render(sc.get());
    EXPECT_TRUE(golden_match("scene_translucent", view(), W, H));
}

// Perspective-correct texture fills of 64 and 128 texels a side.
TEST_F(scene_render_test, perspective_checkerboards) {
    checkerboard small(64), large(128);
    scene_allocate_textures(sc.get(), 2, 7, 11);
    scene_define_texture(sc.get(), 0, small.texels.data(), small.palette, TEXTURE_SIZE_64);
    scene_define_texture(sc.get(), 1, large.texels.data(), large.palette, TEXTURE_SIZE_128);
    for (int t = 0; t < 2; t++) {
        clear();
        game_model floor;
        unlit_square(&floor, 0, 0, 300, t, 0);
        game_model_rotate(&floor, 0, 24, 0);
        scene_clear(sc.get());
        scene_add_model(sc.get(), &floor);
        look(0, 1000, 940);
        scene_render(sc.get());
        EXPECT_TRUE(golden_match(t == 0 ? "scene_checker_64" : "scene_checker_128", view(), W, H));
    }
}

// A face seen square on maps its texture without distortion: across the
// 64 pixels of the face the texel column (or row) under pixel k is k times
// side / 64, give or take that much.
TEST_F(scene_render_test, a_face_square_on_shows_every_texel_in_place) {
    for (int side : {64, 128}) {
        std::vector<uint8_t> columns(static_cast<size_t>(side) * side), rows(columns.size());
        for (int i = 0; i < side * side; i++) {
            columns[i] = static_cast<uint8_t>(i % side);
            rows[i] = static_cast<uint8_t>(i / side);
        }
        std::vector<uint32_t> palette(side);   // blue is kept whole by the texel mask
        for (int i = 0; i < side; i++) palette[i] = 0x800000 | static_cast<uint32_t>(i * 2);
        const int dimension = side == 64 ? TEXTURE_SIZE_64 : TEXTURE_SIZE_128;
        scene_allocate_textures(sc.get(), 2, 7, 11);
        scene_define_texture(sc.get(), 0, columns.data(), palette.data(), dimension);
        scene_define_texture(sc.get(), 1, rows.data(), palette.data(), dimension);
        const int scale = side / 64;
        const int h = side / 2, z = 512 * scale;   // 64 pixels on screen
        for (int t = 0; t < 2; t++) {
            clear();
            game_model sq;
            game_model_new_with_flags(&sq, 4, 1, false, false, true, false, false);
            game_model_add_vertex(&sq, -h, -h, z);
            game_model_add_vertex(&sq, h, -h, z);
            game_model_add_vertex(&sq, h, h, z);
            game_model_add_vertex(&sq, -h, h, z);
            game_model_add_face(&sq, 4, face_list({0, 1, 2, 3}), t, t);
            sq.light_ambience = 0;
            scene_clear(sc.get());
            scene_add_model(sc.get(), &sq);
            scene_set_camera(sc.get(), 0, 0, 0, 0, 0, 0, 0);
            scene_render(sc.get());
            for (int k = 0; k < 64; k++) {
                const int x = t == 0 ? W / 2 - 32 + k : W / 2;
                const int y = t == 0 ? H / 2 : H / 2 - 32 + k;
                if (y >= H - 1) continue;   // the view's last row is not drawn
                const int texel = static_cast<int>(pixel(x, y) & 0xFF) / 2;
                EXPECT_LE(std::abs(texel - k * scale), scale) << side << " " << t << " " << k;
            }
        }
    }
}

// A face leaning away from the eye: the texel under each pixel is the one
// an exact ray cast through the pixel finds, within two texels.
TEST_F(scene_render_test, a_leaning_face_is_textured_in_perspective) {
    std::vector<uint8_t> columns(64 * 64), rows(64 * 64);
    for (int i = 0; i < 64 * 64; i++) {
        columns[i] = static_cast<uint8_t>(i % 64);
        rows[i] = static_cast<uint8_t>(i / 64);
    }
    std::vector<uint32_t> palette(64);
    for (int i = 0; i < 64; i++) palette[i] = 0x800000 | static_cast<uint32_t>(i * 2);
    scene_allocate_textures(sc.get(), 2, 7, 11);
    scene_define_texture(sc.get(), 0, columns.data(), palette.data(), TEXTURE_SIZE_64);
    scene_define_texture(sc.get(), 1, rows.data(), palette.data(), TEXTURE_SIZE_64);
    const double h = 100, z0 = 900, d = 300;   // the top edge 600 deep, the bottom 1200
    for (int t = 0; t < 2; t++) {
        clear();
        game_model sq;
        game_model_new_with_flags(&sq, 4, 1, false, false, true, false, false);
        game_model_add_vertex(&sq, -100, -100, 600);
        game_model_add_vertex(&sq, 100, -100, 600);
        game_model_add_vertex(&sq, 100, 100, 1200);
        game_model_add_vertex(&sq, -100, 100, 1200);
        game_model_add_face(&sq, 4, face_list({0, 1, 2, 3}), t, t);
        sq.light_ambience = 0;
        scene_add_model(sc.get(), &sq);
        scene_set_camera(sc.get(), 0, 0, 0, 0, 0, 0, 0);
        scene_render(sc.get());
        int checked = 0;
        for (int y = 0; y < H - 1; y++) {
            for (int x = 0; x < W; x++) {
                if (pixel(x, y) == 0) continue;
                const double sx = x - W / 2, sy = y - H / 2;
                // P = v0 + s (v1 - v0) + r (v3 - v0) on the ray through the pixel
                const double r = (h + sy * (z0 - d) / 512) / (2 * h - 2 * d * sy / 512);
                const double depth = z0 - d + 2 * d * r;
                const double s_along = (depth * sx / 512 + h) / (2 * h);
                // near the edges the anchors 16 pixels on are clamped into the texture
                if (s_along < 0.1 || s_along > 0.85 || r < 0.05 || r > 0.95) continue;
                const double expect = 64 * (t == 0 ? s_along : r);
                const int texel = static_cast<int>(pixel(x, y) & 0xFF) / 2;
                ASSERT_NEAR(texel, expect, 2.0) << t << " at " << x << "," << y;
                checked++;
            }
        }
        EXPECT_GT(checked, 1000);
        scene_clear(sc.get());
    }
}

// Shades 0, 16, 32, 48 and 64 pick the four darkening copies and then the
// first extra halving: five squares in a row.
TEST_F(scene_render_test, texture_shades_step_by_sixteen) {
    checkerboard board(64);
    board.palette[0] = 0xF8F8F8;
    board.palette[1] = 0xF80000;
    scene_allocate_textures(sc.get(), 1, 7, 11);
    scene_define_texture(sc.get(), 0, board.texels.data(), board.palette, TEXTURE_SIZE_64);
    game_model squares[5];
    const int shades[5] = {0, 16, 32, 48, 64};
    for (int i = 0; i < 5; i++) {
        game_model_new_with_flags(&squares[i], 4, 1, false, false, true, false, false);
        const int x0 = -120 + i * 60;
        game_model_add_vertex(&squares[i], x0 - 25, -25, 1200);
        game_model_add_vertex(&squares[i], x0 + 25, -25, 1200);
        game_model_add_vertex(&squares[i], x0 + 25, 25, 1200);
        game_model_add_vertex(&squares[i], x0 - 25, 25, 1200);
        game_model_add_face(&squares[i], 4, face_list({0, 1, 2, 3}), 0, 0);
        squares[i].light_ambience = shades[i];
        scene_add_model(sc.get(), &squares[i]);
    }
    scene_set_camera(sc.get(), 0, 0, 0, 0, 0, 0, 0);
    scene_render(sc.get());
    EXPECT_TRUE(golden_match("scene_texture_shades", view(), W, H));
    // the white texel of each square: full, 7/8, 3/4, 5/8, then copy 0 halved
    const uint32_t expect[5] = {0xF8F8F8, (0xF8F8F8 - (0xF8F8F8 >> 3)) & 0xF8F8FF,
                                (0xF8F8F8 - (0xF8F8F8 >> 2)) & 0xF8F8FF,
                                (0xF8F8F8 - (0xF8F8F8 >> 2) - (0xF8F8F8 >> 3)) & 0xF8F8FF,
                                0xF8F8F8 >> 1};
    std::set<uint32_t> seen;
    for (uint32_t p : pixels) seen.insert(p);
    for (uint32_t e : expect) EXPECT_TRUE(seen.count(e)) << std::hex << e;
}

// Fill -2 is sorted and picked but not drawn; 32767 is neither.
TEST_F(scene_render_test, hidden_and_absent_fills) {
    struct row {
        int fill;
        bool picked;
    } rows[] = {{FACE_FILL_HIDDEN, true}, {FACE_FILL_NONE, false}, {RED, true}};
    for (const row& r : rows) {
        clear();
        game_model tri;
        game_model_new(&tri, 3, 1);
        game_model_add_vertex(&tri, -300, -300, 1000);
        game_model_add_vertex(&tri, 300, -300, 1000);
        game_model_add_vertex(&tri, 0, 300, 1000);
        game_model_add_face(&tri, 3, face_list({0, 1, 2}), r.fill, r.fill);
        scene_clear(sc.get());
        scene_add_model(sc.get(), &tri);
        scene_set_camera(sc.get(), 0, 0, 0, 0, 0, 0, 0);
        scene_set_mouse(sc.get(), W / 2, H / 2);
        scene_render(sc.get());
        EXPECT_EQ(sc->picked_count, r.picked ? 1 : 0) << r.fill;
        EXPECT_EQ(sc->polygon_count, r.fill == FACE_FILL_NONE ? 0 : 1) << r.fill;
        const bool drawn = std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; });
        EXPECT_EQ(drawn, r.fill == RED) << r.fill;
    }
}

// 51 colours in one frame: the cache of 50 ramps rebuilds one, and every
// face still shows its own colour.
TEST_F(scene_render_test, more_colours_than_ramps) {
    game_model strips;
    game_model_new_with_flags(&strips, 4 * 51, 51, false, false, true, false, false);
    std::vector<int> fills;
    for (int i = 0; i < 51; i++) {
        const int x = -230 + i * 9;
        const int a = game_model_add_vertex(&strips, x, -300, 2000);
        const int b = game_model_add_vertex(&strips, x + 9, -300, 2000);
        const int c = game_model_add_vertex(&strips, x + 9, 300, 2000);
        const int d = game_model_add_vertex(&strips, x, 300, 2000);
        fills.push_back(scene_rgb_to_fill((i % 32) * 8, (i / 32) * 64 + 32, 128));
        game_model_add_face(&strips, 4, face_list({a, b, c, d}), fills.back(), fills.back());
    }
    strips.light_ambience = 0;
    scene_add_model(sc.get(), &strips);
    scene_set_camera(sc.get(), 0, 0, 0, 0, 0, 0, 0);
    scene_render(sc.get());
    std::set<int> cached(std::begin(sc->gradient_fills), std::end(sc->gradient_fills));
    int missing = 0;
    for (int f : fills) missing += cached.count(f) == 0;
    EXPECT_GE(missing, 1);
    std::set<uint32_t> colours;
    for (int y = 10; y < H - 10; y++) {
        for (int x = 0; x < W; x++) colours.insert(pixel(x, y));
    }
    EXPECT_GE(colours.size(), 51u);   // every strip at least 2 pixels wide

    // the same frame again gives the same picture
    const uint32_t first = view_checksum(pixels);
    clear();
    utility_srand(1);
    for (int& f : sc->gradient_fills) f = 0;
    scene_render(sc.get());
    EXPECT_EQ(view_checksum(pixels), first);
}

// A draw of 32767 maps past the 50 slots: it takes the last one.
TEST_F(scene_render_test, the_top_draw_takes_the_last_ramp_slot) {
    uint32_t seed = 0;
    for (;; seed++) {
        utility_srand(seed);
        if (utility_rand() == UTILITY_RAND_MAX) break;
        ASSERT_LT(seed, 10000000u);
    }
    game_model tri;
    game_model_new(&tri, 3, 1);
    game_model_add_vertex(&tri, -300, -300, 1000);
    game_model_add_vertex(&tri, 300, -300, 1000);
    game_model_add_vertex(&tri, 0, 300, 1000);
    game_model_add_face(&tri, 3, face_list({0, 1, 2}), RED, RED);
    scene_add_model(sc.get(), &tri);
    scene_set_camera(sc.get(), 0, 0, 0, 0, 0, 0, 0);
    utility_srand(seed);
    scene_render(sc.get());
    EXPECT_EQ(sc->gradient_fills[SCENE_RAMP_COUNT - 1], RED);
}

// At most 32766 polygons are gathered, billboards included.
TEST_F(scene_render_test, the_polygon_limit) {
    game_model many;
    game_model_new_with_flags(&many, 3, 40000, false, false, true, false, false);
    game_model_add_vertex(&many, -10, -10, 1000);
    game_model_add_vertex(&many, 10, -10, 1000);
    game_model_add_vertex(&many, 0, 10, 1000);
    for (int i = 0; i < 40000; i++) game_model_add_face(&many, 3, face_list({0, 1, 2}), RED, RED);
    scene_add_model(sc.get(), &many);
    scene_add_sprite(sc.get(), 7, 0, 0, 1000, 50, 50, 0);
    scene_set_camera(sc.get(), 0, 0, 0, 0, 0, 0, 0);
    scene_render(sc.get());
    EXPECT_EQ(sc->polygon_count, SCENE_MAX_POLYGONS - 1);
    for (int i = 0; i < sc->polygon_count; i++) ASSERT_NE(sc->polygons[i]->owner_model, sc->sprite_model);
}

// A face of 41 vertices fits the outline arrays and is drawn; the last row
// of the view is never written.
TEST_F(scene_render_test, a_large_face_and_the_last_row) {
    clear(0x010203);
    game_model disc;
    constexpr int N = 41;
    game_model_new_with_flags(&disc, N, 1, false, false, true, false, false);
    auto* list = static_cast<uint16_t*>(std::malloc(N * sizeof(uint16_t)));
    for (int i = 0; i < N; i++) {
        const int a = i * 1024 / N;
        list[i] = static_cast<uint16_t>(game_model_add_vertex(
            &disc, cos_table_1024[a] * 400 / 32768, sin_table_1024[a] * 400 / 32768, 600));
    }
    game_model_add_face(&disc, N, list, RED, RED);
    disc.light_ambience = 0;
    scene_add_model(sc.get(), &disc);
    scene_set_camera(sc.get(), 0, 0, 0, 0, 0, 0, 0);
    scene_render(sc.get());
    EXPECT_NE(pixel(W / 2, H / 2), 0x010203u);
    EXPECT_NE(pixel(W / 2, H - 2), 0x010203u);
    for (int x = 0; x < W; x++) ASSERT_EQ(pixel(x, H - 1), 0x010203u) << x;
}

// Null slots left by a detach are skipped.
TEST_F(scene_render_test, null_slots_are_skipped) {
    game_model a, b;
    build_cube(&a, 40, RED);
    build_cube(&b, 40, BLUE);
    scene_add_model(sc.get(), &a);
    scene_add_model(sc.get(), &b);
    scene_detach_model(sc.get(), &a);
    look(0, 1000);
    scene_render(sc.get());
    EXPECT_GT(sc->polygon_count, 0);
    for (int i = 0; i < sc->polygon_count; i++) EXPECT_EQ(sc->polygons[i]->owner_model, &b);
}

}  // namespace
