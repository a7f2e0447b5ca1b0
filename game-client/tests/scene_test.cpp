// The scene record: the model list, billboards, camera and light.
#include <algorithm>

#include "scene_fixture.h"

namespace {

using scene_test = scene_fixture;

TEST_F(scene_test, the_new_scene) {
    EXPECT_EQ(sc->clip_near, 5);
    EXPECT_EQ(sc->max_polygons, SCENE_MAX_POLYGONS);
    EXPECT_EQ(sc->picked_capacity, SCENE_PICKED_START);
    EXPECT_EQ(sc->raster, pixels.data());
    EXPECT_EQ(sc->view_distance, 512);
    EXPECT_EQ(sc->magnitude_factor, 4);
    // The list has one slot more than the 100 models it accepts. The spare slot is where a render
    // puts the sprite model, so shrinking it to 100 would leave a full list with no room for
    // billboards.
    EXPECT_EQ(sc->models.size(), 101u);
    // Each billboard takes two vertices, a foot and a top, and one face, so 100 vertices and 50
    // faces run out together.
    EXPECT_EQ(sc->sprite_model->vertex_capacity, 100);
    EXPECT_EQ(sc->sprite_model->face_capacity, 50);
    EXPECT_EQ(sc->polygons[SCENE_MAX_POLYGONS - 1]->repaired_with, -1);
    EXPECT_EQ(sc->clip_x, W / 2);
    EXPECT_EQ(sc->base_y, H / 2);
}

TEST_F(scene_test, the_model_list) {
    game_model a, b, c;
    scene_add_model(sc.get(), &a);
    scene_add_model(sc.get(), &b);
    scene_add_model(sc.get(), &a);   // twice: drawn twice
    scene_add_model(sc.get(), &c);
    EXPECT_EQ(sc->model_count, 4);
    // Removal goes by address, drops both entries for a and closes the gaps in order: a, b, a, c
    // becomes b, c.
    scene_remove_model(sc.get(), &a);
    ASSERT_EQ(sc->model_count, 2);
    EXPECT_EQ(sc->models[0], &b);
    EXPECT_EQ(sc->models[1], &c);
    game_model unlisted;
    scene_remove_model(sc.get(), &unlisted);
    EXPECT_EQ(sc->model_count, 2);

    scene_add_model(sc.get(), nullptr);
    EXPECT_EQ(sc->model_count, 2);
    EXPECT_TRUE(engine_stub_logged("Warning tried to add null object!"));

    // Detaching, unlike removing, leaves the count and the other positions alone and puts null in
    // the entry, so a null can sit below model_count.
    scene_detach_model(sc.get(), &b);
    EXPECT_EQ(sc->model_count, 2);
    EXPECT_EQ(sc->models[0], nullptr);
    scene_clear(sc.get());
    EXPECT_EQ(sc->model_count, 0);
    EXPECT_EQ(sc->models[1], nullptr);
}

// A full list ignores more models and still leaves the billboards a slot.
TEST_F(scene_test, a_full_list_keeps_the_billboard_slot) {
    std::vector<game_model> many(101);
    for (auto& m : many) build_cube(&m, 10, -5);
    for (auto& m : many) scene_add_model(sc.get(), &m);
    EXPECT_EQ(sc->model_count, 100);
    // The 101st model must not overwrite the last accepted one either.
    EXPECT_NE(sc->models[99], &many[100]);
    scene_add_sprite(sc.get(), 3, 0, 0, 0, 40, 80, 0);
    look(0, 1000);
    scene_render(sc.get());
    // With 100 models listed the sprite model lands at index 100, the last of the 101 slots.
    EXPECT_EQ(sc->models[100], sc->sprite_model);
}

TEST_F(scene_test, billboards_are_faces_of_the_sprite_model) {
    EXPECT_EQ(scene_add_sprite(sc.get(), 5003, 10, 20, 30, 145, 220, PICK_TAG_PLAYER + 3), 0);
    EXPECT_EQ(scene_add_sprite(sc.get(), 40007, 50, 60, 70, 96, 64, PICK_TAG_GROUND_ITEM + 1), 1);
    game_model* m = sc->sprite_model;
    ASSERT_EQ(m->face_count, 2);
    // Y grows downwards: the foot stands at y 20 and a height of 220 puts the top at -200.
    EXPECT_EQ(m->vertex_y[1], 20 - 220);   // the top
    // The first billboard owns vertices 0 and 1, so the second one's foot is vertex 2.
    EXPECT_EQ(m->face_vertices[1][0], 2);  // foot first
    EXPECT_EQ(m->face_tag[1], PICK_TAG_GROUND_ITEM + 1);
    EXPECT_EQ(m->face_fill_front[1], 0);
    EXPECT_EQ(sc->sprite_entity_id[1], 40007);
    scene_set_sprite_offset(sc.get(), 1, -30);
    EXPECT_EQ(sc->sprite_offset_x[1], -30);
    scene_set_sprite_unpickable(sc.get(), 0);
    EXPECT_EQ(m->face_unpickable[0], 1);

    // Asking for 5 fewer when there are 2 stops at zero, and the faces and vertices go with the
    // sprites. The indices handed out next start at 0 again.
    scene_reduce_sprites(sc.get(), 5);
    EXPECT_EQ(sc->sprite_count, 0);
    EXPECT_EQ(m->face_count, 0);
    EXPECT_EQ(m->vertex_count, 0);

    // a full list refuses and adds nothing
    for (int i = 0; i < sc->max_sprites; i++) ASSERT_EQ(scene_add_sprite(sc.get(), 1, i, 0, 0, 1, 1, 0), i);
    EXPECT_EQ(scene_add_sprite(sc.get(), 1, 0, 0, 0, 1, 1, 0), -1);
    EXPECT_EQ(sc->sprite_count, sc->max_sprites);
    EXPECT_EQ(m->face_count, sc->max_sprites);
    scene_clear_sprites(sc.get());
    EXPECT_EQ(m->face_count, 0);
    EXPECT_EQ(scene_add_sprite(sc.get(), 1, 0, 0, 0, 1, 1, 0), 0);
}

// Without pixels to draw into a render still sorts and picks.
TEST_F(scene_test, no_raster_draws_nothing_and_still_picks) {
    game_model cube;
    build_cube(&cube, 40, -5);
    scene_add_model(sc.get(), &cube);
    sc->raster = nullptr;
    look(0, 1000);
    // The mouse rests on the centre, which the cube covers, so there is something to pick.
    scene_set_mouse(sc.get(), W / 2, H / 2);
    scene_render(sc.get());
    EXPECT_GT(sc->picked_count, 0);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; }));
}

TEST_F(scene_test, camera_placement) {
    scene_set_camera(sc.get(), 100, -50, 300, 0, 0, 0, 400);
    EXPECT_EQ(sc->camera_x, 100);
    EXPECT_EQ(sc->camera_y, -50);
    // With all angles zero the distance is a plain step back along z: 300 - 400 = -100.
    EXPECT_EQ(sc->camera_z, 300 - 400);
    scene_set_camera(sc.get(), 0, 0, 0, 912, 256, 0, 1000);
    // The angles are stored negated, modulo 1024: 912 becomes 112 and 256 becomes 768.
    EXPECT_EQ(sc->camera_pitch, (-912) & 1023);
    EXPECT_EQ(sc->camera_yaw, (-256) & 1023);
    // Pitch comes first and splits the distance into oy and oz; yaw then turns oz into x and z.
    // The sine is negated before the shift because shifting a negative product right rounds down,
    // so negating afterwards could differ by one.
    const int oy = (-(1000 * sin_table_1024[912])) >> 15;
    const int oz = (1000 * cos_table_1024[912]) >> 15;
    EXPECT_EQ(sc->camera_y, -oy);
    EXPECT_EQ(sc->camera_x, -((oz * sin_table_1024[256]) >> 15));
    EXPECT_EQ(sc->camera_z, -((oz * cos_table_1024[256]) >> 15));
}

TEST_F(scene_test, light_reaches_every_model) {
    game_model a, b;
    build_cube(&a, 10, -5);
    build_cube(&b, 10, -5);
    scene_add_model(sc.get(), &a);
    scene_add_model(sc.get(), &b);
    scene_set_light(sc.get(), 40, 48, 0, 0, 0);
    for (game_model* m : {&a, &b}) {
        // A direction of 0, 0, 0 does not stay zero: x becomes 32, which keeps the light vector
        // from having no length.
        EXPECT_EQ(m->light_x, 32);
        EXPECT_EQ(m->light_magnitude, 32);
        EXPECT_EQ(m->light_ambience, 96);
    }
    scene_set_light_direction(sc.get(), 0, -10, 0);
    // Here y is set, so a zero x is kept as it is.
    EXPECT_EQ(b.light_x, 0);
    EXPECT_EQ(b.light_y, -10);
}

}  // namespace
