// Billboards drawn through the entity drawer, and what the mouse picks.
#include "scene_fixture.h"

namespace {

using scene_pick_test = scene_fixture;

const int RED = scene_rgb_to_fill(200, 60, 40);

// A square facing the eye at depth 512, where world units are pixels.
void facing_square(game_model* m, int x0, int y0, int h, int fill, bool unpickable = false) {
    game_model_new_with_flags(m, 4, 1, false, false, true, unpickable, false);
    game_model_add_vertex(m, x0 - h, y0 - h, 512);
    game_model_add_vertex(m, x0 + h, y0 - h, 512);
    game_model_add_vertex(m, x0 + h, y0 + h, 512);
    game_model_add_vertex(m, x0 - h, y0 + h, 512);
    game_model_add_face(m, 4, face_list({0, 1, 2, 3}), fill, fill);
    m->light_ambience = 0;
}

class picking : public scene_fixture {
protected:
    void SetUp() override {
        scene_fixture::SetUp();
        scene_set_camera(sc.get(), 0, 0, 0, 0, 0, 0, 0);
    }
    void render_at(int x, int y) {
        scene_set_mouse(sc.get(), x, y);
        scene_render(sc.get());
    }
};

TEST_F(picking, billboards_between_the_clips_are_drawn) {
    struct row {
        int z;
        bool drawn;
    } rows[] = {{4, false}, {5, true}, {2400, true}, {2401, false}};
    for (const row& r : rows) {
        stub->draws.clear();
        scene_clear_sprites(sc.get());
        scene_add_sprite(sc.get(), PICTURE_PLAYER + 2, 0, 0, r.z, 10, 10, PICK_TAG_PLAYER + 2);
        scene_render(sc.get());
        EXPECT_EQ(stub->draws.size(), r.drawn ? 1u : 0u) << r.z;
    }
}

TEST_F(picking, a_billboard_box_and_its_pick_offset) {
    const int index = scene_add_sprite(sc.get(), PICTURE_NPC + 9, 30, 20, 512, 40, 60, PICK_TAG_NPC + 9);
    scene_set_sprite_offset(sc.get(), index, 30);
    render_at(W / 2 + 30 - 20 + 35, H / 2);   // inside the pick box, right of the sprite
    ASSERT_EQ(stub->draws.size(), 1u);
    const stub_draw& d = stub->draws[0];
    EXPECT_EQ(d.call, stub_call::npc);
    EXPECT_EQ(d.id, 9);
    EXPECT_EQ(d.x, W / 2 + 30 - 20);
    EXPECT_EQ(d.y, H / 2 + 20 - 60);
    EXPECT_EQ(d.width, 40);
    EXPECT_EQ(d.height, 60);
    EXPECT_EQ(d.scale, 256);
    EXPECT_EQ(d.skew, 0);
    ASSERT_EQ(sc->picked_count, 1);
    EXPECT_EQ(sc->picked_models[0], sc->sprite_model);
    EXPECT_EQ(sc->picked_faces[0], index);
    EXPECT_EQ(sc->sprite_model->face_tag[index], PICK_TAG_NPC + 9);

    render_at(W / 2 + 30 - 20 + 5, H / 2);   // on the sprite, left of the shifted box
    EXPECT_EQ(sc->picked_count, 0);
    scene_set_sprite_unpickable(sc.get(), index);
    render_at(W / 2 + 30 - 20 + 35, H / 2);
    EXPECT_EQ(sc->picked_count, 0);
}

// A billboard is sorted among the faces: it covers the face behind it and
// the face in front of it covers it.
TEST_F(picking, billboards_are_drawn_in_depth_order_with_faces) {
    stub->box_colour = 0x00FF00;
    game_model behind, front;
    facing_square(&behind, 0, 0, 80, scene_rgb_to_fill(0, 0, 248));
    for (int i = 0; i < 4; i++) behind.vertex_z[i] = 900;
    facing_square(&front, 30, 0, 20, RED);
    for (int i = 0; i < 4; i++) front.vertex_z[i] = 400;
    scene_add_model(sc.get(), &front);
    scene_add_model(sc.get(), &behind);
    scene_add_sprite(sc.get(), PICTURE_PLAYER, 0, 30, 600, 60, 60, PICK_TAG_PLAYER);
    scene_render(sc.get());
    ASSERT_EQ(stub->draws.size(), 1u);
    EXPECT_EQ(pixel(W / 2 - 20, H / 2), 0x00FF00u);       // billboard over the blue face
    EXPECT_EQ(pixel(W / 2 - 20, H / 2 - 40) & 0xFF, 0xF6u);  // blue above the billboard
    EXPECT_EQ(pixel(W / 2 + 20, H / 2) >> 16, 0xC6u);     // the red face over the billboard
}

// The span's last column picks though the fill stops one pixel before it.
TEST_F(picking, the_last_span_column_picks) {
    game_model sq;
    facing_square(&sq, 0, 0, 20, RED);
    scene_add_model(sc.get(), &sq);
    render_at(W / 2 + 20, H / 2);
    EXPECT_EQ(sc->picked_count, 1);
    EXPECT_EQ(pixel(W / 2 + 20, H / 2), 0u);
    EXPECT_NE(pixel(W / 2 + 19, H / 2), 0u);
    render_at(W / 2 + 21, H / 2);
    EXPECT_EQ(sc->picked_count, 0);
    render_at(W / 2 - 20, H / 2 - 20);   // top row, first column
    EXPECT_EQ(sc->picked_count, 1);
    render_at(W / 2, H / 2 + 20);        // the bottom row is not filled
    EXPECT_EQ(sc->picked_count, 0);

    // a second render without a new mouse records nothing
    render_at(W / 2, H / 2);
    scene_render(sc.get());
    EXPECT_EQ(sc->picked_count, 1);
    EXPECT_EQ(sc->mouse_picking_active, 0u);
}

TEST_F(picking, unpickable_faces_and_models_are_drawn_not_picked) {
    game_model face_off, model_off;
    facing_square(&face_off, -30, 0, 10, RED);
    face_off.face_unpickable[0] = 1;
    facing_square(&model_off, 30, 0, 10, RED, true);
    scene_add_model(sc.get(), &face_off);
    scene_add_model(sc.get(), &model_off);
    render_at(W / 2 - 30, H / 2);
    EXPECT_EQ(sc->picked_count, 0);
    render_at(W / 2 + 30, H / 2);
    EXPECT_EQ(sc->picked_count, 0);
    EXPECT_NE(pixel(W / 2 - 30, H / 2), 0u);
    EXPECT_NE(pixel(W / 2 + 30, H / 2), 0u);
}

// Pairs come farthest first; the lists double just before the 18th pair.
TEST_F(picking, picked_lists_grow_and_end_with_the_frontmost) {
    std::vector<game_model> layers(18);
    for (int i = 0; i < 18; i++) {
        game_model_new_with_flags(&layers[i], 4, 1, false, false, true, false, false);
        const int z = 600 + 10 * i;
        game_model_add_vertex(&layers[i], -10, -10, z);
        game_model_add_vertex(&layers[i], 10, -10, z);
        game_model_add_vertex(&layers[i], 10, 10, z);
        game_model_add_vertex(&layers[i], -10, 10, z);
        game_model_add_face(&layers[i], 4, face_list({0, 1, 2, 3}), RED, RED);
    }
    for (int i = 0; i < 17; i++) scene_add_model(sc.get(), &layers[i]);
    render_at(W / 2, H / 2);
    EXPECT_EQ(sc->picked_count, 17);
    EXPECT_EQ(sc->picked_capacity, 32);
    scene_add_model(sc.get(), &layers[17]);
    render_at(W / 2, H / 2);
    EXPECT_EQ(sc->picked_count, 18);
    EXPECT_EQ(sc->picked_capacity, 64);
    EXPECT_EQ(sc->picked_models.size(), 64u);
    EXPECT_EQ(sc->picked_models[0], &layers[17]);   // farthest
    EXPECT_EQ(sc->picked_models[17], &layers[0]);   // frontmost last
}

}  // namespace
