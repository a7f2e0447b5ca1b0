// The region follows the player: a load only when the player leaves the
// inner square or changes plane, every table and character shifted by the
// change of origin, wall models rebuilt, objects back in the scene when they
// come back into the region; and the animated objects' frames.
#include <gtest/gtest.h>

#include "game_data.h"
#include "ingame_fixture.h"

namespace {

bool in_scene(const scene* sc, const game_model* m)
{
    for (int i = 0; i < sc->model_count; ++i)
        if (sc->models[static_cast<size_t>(i)] == m)
            return true;
    return false;
}

// The first object definition whose model is loaded.
int object_with_model(const fenclient* fen)
{
    for (int id = 0; id < game_data.object_count; ++id) {
        const int m = game_data.objects[static_cast<size_t>(id)].model_index;
        if (m > 0 && m < FENCLIENT_MAX_GAME_MODELS && fen->game_models[m])
            return id;
    }
    return -1;
}

void add_object(fenclient* fen, int x, int y, int id)
{
    object_instance& o = fen->objects[fen->object_count];
    o.x = static_cast<int16_t>(x);
    o.y = static_cast<int16_t>(y);
    o.id = static_cast<uint16_t>(id);
    o.model = game_model_copy(fen->game_models[game_data.objects[static_cast<size_t>(id)].model_index]);
    o.model->key = fen->object_count++;
    scene_add_model(fen->scene, o.model);
}

TEST(Region, LoadsOnlyOutsideTheInnerSquareAndShiftsEveryTable)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    const int y = START_Y;
    // map x 2304: origin 2256, inner square 2272..2336
    ASSERT_EQ(fenclient_load_next_region(fen, 0, y), 1);
    ASSERT_EQ(fen->region_origin_x + fen->world_offset_x, 2256);
    ASSERT_EQ(fen->region_inner_max_x, 2336);

    const int id = object_with_model(fen);
    ASSERT_GE(id, 0);
    add_object(fen, 50, 30, id);                  // stays inside after the shift
    add_object(fen, 45, 30, id);                  // ends at x -3
    wall_object_instance& wall = fen->wall_objects[fen->wall_object_count++];
    wall.x = 20;
    wall.y = 30;
    wall.model = fenclient_create_wall_object_model(fen, 20, 30, 0, 0, 0);
    ASSERT_TRUE(in_scene(fen->scene, wall.model));
    fen->ground_items[0].x = 60;
    fen->ground_items[0].y = 30;
    fen->ground_item_count = 1;
    game_character* p = fen->local_player;
    p->path_x[3] = 40 * 128 + 64;

    struct step {
        int map_x;
        int loads;
        int origin;
    };
    const step steps[] = {{2330, 0, 2256}, {2331, 0, 2256}, {2336, 1, 2304}};
    for (const step& s : steps) {
        EXPECT_EQ(fenclient_load_next_region(fen, s.map_x - 2304, y), s.loads) << s.map_x;
        EXPECT_EQ(fen->region_origin_x + fen->world_offset_x, s.origin) << s.map_x;
        EXPECT_EQ(fen->world->draw_enabled, 1);
    }
    EXPECT_EQ(fen->objects[0].x, 2);
    EXPECT_EQ(fen->objects[1].x, -3);
    EXPECT_EQ(fen->wall_objects[0].x, -28);
    EXPECT_EQ(fen->ground_items[0].x, 12);
    EXPECT_EQ(p->world_x, (24 + 144 - 48) * 128 + 64);   // loaded first at origin 2400
    EXPECT_EQ(p->path_x[3], (40 - 48) * 128 + 64);
    EXPECT_TRUE(in_scene(fen->scene, fen->objects[0].model));
    EXPECT_FALSE(in_scene(fen->scene, fen->objects[1].model));
    ASSERT_NE(fen->wall_objects[0].model, nullptr);     // rebuilt, outside the scene
    EXPECT_FALSE(in_scene(fen->scene, fen->wall_objects[0].model));
    EXPECT_EQ(fen->wall_objects[0].model->key, 10000);
    // the object keeps its place on the ground: the centre of its new tile
    const object_definition& def = game_data.objects[static_cast<size_t>(id)];
    EXPECT_EQ(fen->objects[0].model->translate_x, (2 * 2 + def.width) * 64);

    // back west: the object at -3 returns to the scene
    EXPECT_EQ(fenclient_load_next_region(fen, 0, y), 1);
    EXPECT_EQ(fen->objects[1].x, 45);
    EXPECT_TRUE(in_scene(fen->scene, fen->objects[1].model));

    // another plane under the same tile loads again; a death screen loads nothing
    fen->world_plane = 1;
    EXPECT_EQ(fenclient_load_next_region(fen, 0, y + 944), 1);
    EXPECT_EQ(fen->loaded_plane, 1);
    fen->death_screen_timer = 10;
    fen->world_plane = 0;
    EXPECT_EQ(fenclient_load_next_region(fen, 0, y), 0);
    EXPECT_EQ(fen->world->draw_enabled, 0);
    EXPECT_EQ(fen->loaded_plane, 1);
}

// Fires change frame only when their counter moved, and only near the
// player unless distant animation is on.
TEST(Region, FiresAnimateNearThePlayer)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    char name[] = "firea2";
    const int frame1 = game_data_get_model_index(name);
    ASSERT_GT(frame1, 0);
    ASSERT_NE(fen->game_models[frame1], nullptr);
    const int tx = fen->local_tile_x;
    const int ty = fen->local_tile_y;
    struct row {
        int distant;
        int offset;                // tiles east of the player
        bool animates;
    };
    const row rows[] = {{0, 6, true}, {0, 7, false}, {1, 7, true}};
    for (const row& r : rows) {
        fen->options->distant_animation = r.distant;
        object_instance& o = fen->objects[0];
        o.x = static_cast<int16_t>(tx + r.offset);
        o.y = static_cast<int16_t>(ty);
        o.id = 97;
        o.model = game_model_copy(fen->game_models[frame1]);
        o.model->key = 0;
        game_model_place(o.model, 1000, -20, 2000);
        scene_add_model(fen->scene, o.model);
        fen->object_count = 1;
        game_model* before = o.model;
        fen->fire_frame = fen->fire_frame_shown = 0;
        fenclient_animate_objects(fen);             // counters unmoved: nothing
        EXPECT_EQ(o.model, before);
        fen->fire_frame = 1;                        // "firea2"
        fen->fire_frame_shown = 0;
        fenclient_animate_objects(fen);
        EXPECT_EQ(o.model != before, r.animates) << r.offset << " " << r.distant;
        EXPECT_EQ(o.model->translate_x, 1000);
        EXPECT_EQ(o.model->key, 0);
        EXPECT_TRUE(in_scene(fen->scene, o.model));
        g.free_model(o.model);
        fen->object_count = 0;
    }
}

} // namespace
