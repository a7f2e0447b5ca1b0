// Map objects placed for the views without a server: once per footprint,
// centred, turned by their direction, marked in the walking grid.
#include <cstdlib>

#include "world_fixture.h"

namespace {

// Runs world_add_map_objects over hand-written sectors and checks the model copies and walking
// bits that result. Each test writes object codes into the ground plane, loads the region, then
// adds the objects. The copies land in the scene behind the chunk models, where placed() finds
// them, and teardown deletes them; the source model stays a member of the fixture.
class WorldObjects : public world_fixture {
protected:
    void SetUp() override
    {
        // The base setup calls engine_stub_reset, so the model table is registered after it.
        world_fixture::SetUp();
        game_model_new(&model_, 4, 1);
        auto* face = static_cast<uint16_t*>(std::malloc(3 * sizeof(uint16_t)));
        for (int i = 0; i < 3; i++) {
            face[i] = static_cast<uint16_t>(game_model_vertex_at(&model_, i * 10, 0, i * 5));
        }
        game_model_add_face(&model_, 3, face, -1, -1);
        models_ = {&model_};
        engine_stub_state().host.models = models_.data();
        engine_stub_state().host.model_count = 1;
    }

    void TearDown() override
    {
        // placed() returns its own list, so removing models from the scene does not disturb the
        // loop.
        for (game_model* copy : placed()) {
            scene_remove_model(&scene_, copy);
            delete copy;
        }
        world_fixture::TearDown();
    }

    // Call before load(), which encodes the sectors into the archive; a later edit would not reach
    // the loaded region.
    void place(int x, int y, int object, int direction = 0)
    {
        set_diagonal(0, x, y, OBJECT_CODE_FIRST + object);
        set_direction(0, x, y, direction);
    }

    // The copies the world added after the region's 448 chunks.
    std::vector<game_model*> placed() const
    {
        std::vector<game_model*> out;
        // A ground load makes 7 rows of 64 chunks: one of terrain, three of walls and three of
        // roofs.
        for (int i = 448; i < scene_.model_count; i++) {
            if (scene_.models[i] != nullptr) {
                out.push_back(scene_.models[i]);
            }
        }
        return out;
    }

    game_model model_;
    std::vector<game_model*> models_;
};

TEST_F(WorldObjects, EachObjectIsPlacedOnceAtTheMiddleOfItsFootprint)
{
    for (int plane = 0; plane < 3; plane++) {
        make_region(plane);
    }
    place(10, 10, OBJECT_FOUNTAIN);
    set_diagonal(0, 11, 10, OBJECT_CODE_FIRST + OBJECT_FOUNTAIN);   // repeated over the footprint
    set_diagonal(0, 11, 11, OBJECT_CODE_FIRST + OBJECT_FOUNTAIN);
    place(20, 20, OBJECT_BENCH, 2);     // 1 x 3 turned a quarter covers 3 x 1
    place(30, 30, OBJECT_BENCH, 4);     // half a turn keeps the size
    place(94, 10, OBJECT_TREE);         // column 94 and row 95 are not placed
    place(10, 95, OBJECT_TREE);
    load(0);
    ASSERT_EQ(scene_.model_count, 448);
    world_add_map_objects(world_.get(), models_.data());

    std::vector<game_model*> copies = placed();
    ASSERT_EQ(copies.size(), 3u);
    struct placed_case {
        int x, z, angle;
    };
    // Centre is tile * 128 plus 64 per tile covered: the fountain gives 10 * 128 + 2 * 64 = 1408.
    // Each direction step turns by 32, so direction 2 gives 64.
    const placed_case expect[] = {{1408, 1408, 0}, {20 * 128 + 192, 20 * 128 + 64, 64},
                                  {30 * 128 + 64, 30 * 128 + 192, 128}};
    for (size_t i = 0; i < copies.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copies[i]->translate_x, expect[i].x);
        EXPECT_EQ(copies[i]->translate_z, expect[i].z);
        EXPECT_EQ(copies[i]->rotation_y, expect[i].angle);
        EXPECT_NE(copies[i], &model_);
    }
    // The repeated codes are cleared once the first tile has claimed the footprint; only that tile
    // keeps its code.
    EXPECT_EQ(world_get_tile_diagonal(world_.get(), 11, 10), 0);
    EXPECT_EQ(world_get_tile_diagonal(world_.get(), 11, 11), 0);
    EXPECT_EQ(world_get_tile_diagonal(world_.get(), 10, 10), OBJECT_CODE_FIRST + OBJECT_FOUNTAIN);
    for (auto [x, y] : {std::pair{10, 10}, {11, 11}, {20, 20}, {22, 20}, {30, 32}}) {
        EXPECT_EQ(world_->collision_flags[x][y] & WORLD_BLOCKED, WORLD_BLOCKED) << x << "," << y;
    }
    // An unturned bench would have covered this tile.
    EXPECT_EQ(world_->collision_flags[20][21], 0);
    EXPECT_EQ(world_->collision_flags[94][10], 0);
    EXPECT_EQ(model_.translate_x, 0);     // the original is never moved
}

TEST_F(WorldObjects, AnObjectWhoseModelIsNotLoadedIsSkipped)
{
    make_region(0);
    // The stub holds one model, so index 7 is out of range.
    objects_[OBJECT_TREE].model_index = 7;
    place(10, 10, OBJECT_TREE);
    place(12, 10, 40);                   // no such object
    load(0);
    int before = scene_.model_count;
    world_add_map_objects(world_.get(), models_.data());
    EXPECT_EQ(scene_.model_count, before);
    EXPECT_EQ(world_->collision_flags[10][10], 0);
    EXPECT_TRUE(engine_stub_logged("model 7"));
}

} // namespace
