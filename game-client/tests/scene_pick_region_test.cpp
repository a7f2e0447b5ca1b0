// Picking over a loaded region: the pixel under the mouse names its terrain
// tile through the face's pick tag, and a placed object through its key.
#include <cstdlib>

#include "world_fixture.h"

namespace {

class scene_pick_region : public world_fixture {
protected:
    void SetUp() override {
        init_sin_cos_tables();
        world_fixture::SetUp();
        scene_set_bounds(&scene_, FIXTURE_WIDTH, FIXTURE_HEIGHT - 12);
        scene_.clip_far_3d = 2400;
        scene_.clip_far_2d = 2400;
        scene_.fog_z_distance = 2300;
    }
    void TearDown() override {
        world_reset(world_.get(), 1);
        std::free(scene_.scanlines);
    }
    // Looks down at the middle of region tile (x, y) with the mouse on the
    // view centre.
    void render_over(int x, int y) {
        const int wx = x * 128 + 64, wz = y * 128 + 64;
        scene_set_camera(&scene_, wx, -world_get_elevation(world_.get(), wx, wz), wz, 912, 128, 0,
                         1100);
        scene_set_mouse(&scene_, FIXTURE_WIDTH / 2, (FIXTURE_HEIGHT - 12) / 2);
        scene_render(&scene_);
    }
};

TEST_F(scene_pick_region, the_tile_and_the_object_under_the_mouse) {
    make_region(0);
    for (int x = 40; x < 60; x++) {
        for (int y = 40; y < 60; y++) set_height(0, x, y, (x * 7 + y * 3) % 20);
    }
    set_overlay(0, 50, 51, FLOOR_WOOD);
    load(0);
    const int tiles[][2] = {{50, 51}, {47, 44}, {55, 58}};
    for (const auto& t : tiles) {
        render_over(t[0], t[1]);
        ASSERT_GT(scene_.picked_count, 0);
        const int last = scene_.picked_count - 1;
        const game_model* m = scene_.picked_models[last];
        EXPECT_LT(m->key, 0);
        const int n = m->face_tag[scene_.picked_faces[last]] - TERRAIN_TAG_BASE;
        ASSERT_GE(n, 0);
        ASSERT_LT(n, REGION_FACE_TILES);
        EXPECT_EQ(world_->face_tile_x[n], t[0]);
        EXPECT_EQ(world_->face_tile_y[n], t[1]);
    }

    // an object standing on the tile is in front of the ground
    game_model box;
    game_model_new(&box, 8, 6);
    for (int i = 0; i < 8; i++) {
        game_model_add_vertex(&box, (i & 1) ? 40 : -40, (i & 2) ? 0 : -100, (i & 4) ? 40 : -40);
    }
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& s : sides) {
        auto* f = static_cast<uint16_t*>(std::malloc(4 * sizeof(uint16_t)));
        for (int k = 0; k < 4; k++) f[k] = static_cast<uint16_t>(s[k]);
        game_model_add_face(&box, 4, f, fixture_fill(200, 0, 0), fixture_fill(200, 0, 0));
    }
    std::unique_ptr<game_model> placed(game_model_copy(&box));
    placed->key = MODEL_KEY_OBJECT + 7;
    const int wx = 47 * 128 + 64, wz = 44 * 128 + 64;
    game_model_translate(placed.get(), wx, -world_get_elevation(world_.get(), wx, wz), wz);
    scene_add_model(&scene_, placed.get());
    render_over(47, 44);
    ASSERT_GT(scene_.picked_count, 1);
    EXPECT_EQ(scene_.picked_models[scene_.picked_count - 1]->key, MODEL_KEY_OBJECT + 7);
    int ground = 0;   // the ground behind it was drawn and picked too
    for (int i = 0; i < scene_.picked_count; i++) ground += scene_.picked_models[i]->key < 0;
    EXPECT_GT(ground, 0);
    scene_remove_model(&scene_, placed.get());
}

}  // namespace
