// The in-game frame on the sample world: the region loaded around the
// player at the village crossroads, the camera on the player, people, a
// villager and an item drawn as billboards with their overlays, and the
// interface layer's priority rows.
#include <gtest/gtest.h>

#include <cstring>

#include "fenclient.h"
#include "game/client_game.h"
#include "game_character.h"
#include "game_data.h"
#include "golden.h"
#include "options.h"
#include "scene.h"
#include "surface.h"
#include "utility.h"
#include "world.h"

namespace {

constexpr int START_X = 120;              // server tile of the crossroads
constexpr int START_Y = 456;
constexpr int NPC_VILLAGER = 2;

// The engine's tables, built as the program's start builds them.
struct engine_tables {
    engine_tables()
    {
        init_sin_cos_tables();
        surface_global_init();
        world_init_terrain_colours();
    }
};

// A logged-in client on the sample world with its local player on the
// crossroads; no connection (the update step then reads no messages).
struct ingame {
    engine_tables tables;
    client_game game;
    fenclient* fen = nullptr;

    ingame()
    {
        fen = game.fen;
        if (!fen)
            return;
        fen->logged_in = 1;
        fen->world_offset_x = 2304;
        fen->world_offset_y = 1776;
        fen->plane_rows = 944;
        fen->world_plane = 0;
        fen->options->show_roofs = 1;
        fenclient_load_next_region(fen, START_X, START_Y);
        fen->local_tile_x = START_X - fen->region_origin_x;
        fen->local_tile_y = START_Y - fen->region_origin_y;
        fen->local_player = add_player(0, fen->local_tile_x, fen->local_tile_y, 4);
    }
    ~ingame()
    {
        if (!fen)
            return;
        for (int i = 0; i < fen->wall_object_count; ++i)
            free_model(fen->wall_objects[i].model);
        for (int i = 0; i < fen->object_count; ++i)
            free_model(fen->objects[i].model);
        fenclient_free_characters(fen);
    }
    ingame(const ingame&) = delete;
    ingame& operator=(const ingame&) = delete;

    void free_model(game_model*& m)
    {
        if (!m)
            return;
        scene_remove_model(fen->scene, m);
        game_model_destroy(m);
        delete m;
        m = nullptr;
    }

    // A player in the default look standing on region tile (x, y).
    game_character* add_player(int index, int x, int y, int facing)
    {
        game_character* c = fenclient_add_player(fen, index, x * 128 + 64, y * 128 + 64, facing);
        if (!c)
            return nullptr;
        c->worn_animations[0] = 1;    // head, body, legs
        c->worn_animations[1] = 2;
        c->worn_animations[2] = 3;
        c->hair_colour = 2;
        c->top_colour = 8;
        c->bottom_colour = 14;
        return c;
    }
    game_character* add_npc(int index, int x, int y, int facing, int type)
    {
        return fenclient_add_npc(fen, index, x * 128 + 64, y * 128 + 64, facing, type);
    }
};

TEST(Ingame, TheCrossroadsWithItsPeopleFromAFixedCamera)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    ASSERT_EQ(fen->world->draw_enabled, 1);
    EXPECT_EQ(fen->region_origin_x + fen->world_offset_x, 2400);   // (2424 + 24) / 48 - 1 sectors
    EXPECT_EQ(fen->region_origin_y + fen->world_offset_y, 2208);
    const int tx = fen->local_tile_x;
    const int ty = fen->local_tile_y;

    game_character* friend_ = g.add_player(1, tx + 2, ty - 1, 2);
    ASSERT_NE(friend_, nullptr);
    std::snprintf(friend_->chat_text, sizeof friend_->chat_text, "Hello there");
    friend_->chat_timer = 100;
    game_character* villager = g.add_npc(7, tx - 2, ty + 1, 6, NPC_VILLAGER);
    ASSERT_NE(villager, nullptr);
    villager->hit_timer = 190;
    villager->hit_damage = 3;
    villager->hits_current = 5;
    villager->hits_max = 8;
    fen->ground_items[0].x = static_cast<int16_t>(tx + 1);
    fen->ground_items[0].y = static_cast<int16_t>(ty + 2);
    fen->ground_items[0].id = 10;
    fen->ground_item_count = 1;

    // one update step puts the camera on the player; the frame draws it
    fenclient_update_game(fen);
    EXPECT_EQ(fen->camera_x, fen->local_player->world_x);
    EXPECT_EQ(fen->camera_y, fen->local_player->world_y);
    fen->camera_angle = 128;
    fen->camera_zoom = 750;
    fenclient_draw_game(fen);

    EXPECT_EQ(fen->scene_sprite_count, 4);          // two players, the villager, the item
    EXPECT_EQ(fen->overhead_message_count, 1);
    EXPECT_EQ(fen->health_bar_count, 1);
    EXPECT_EQ(fen->health_bars[0].fill, 18);        // 5 of 8 hits
    EXPECT_TRUE(golden_match("ingame_crossroads", fen->host.screen));

    // the same frame again drops last frame's sprites first
    fenclient_draw_game(fen);
    EXPECT_EQ(fen->scene->sprite_count, 4);
}

// Which of the interface layer's rows is drawn: a pending logout hides
// everything below it and takes the frame's click.
TEST(Ingame, APendingLogoutShowsItsBoxAndDropsTheClick)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    fen->logout_timeout = 900;
    fen->last_mouse_click = 1;
    fen->menu_count = 3;
    fenclient_draw_game(fen);
    EXPECT_EQ(fen->last_mouse_click, 0);
    EXPECT_EQ(fen->menu_count, 0);                  // the frame's menu starts empty
    const framebuffer& fb = fen->host.screen;
    // the box's white outline at its top left corner, black inside
    const int x = fb.width / 2 - 130;
    const int y = (fb.height - 12) / 2 - 30;
    EXPECT_EQ(fb.pixels[y * fb.width + x] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(fb.pixels[(y + 5) * fb.width + x + 5] & 0xFFFFFF, 0u);

    // with the menu box open the frame keeps last frame's entries
    fen->logout_timeout = 0;
    fen->menu_open = 1;
    fen->menu_count = 3;
    fenclient_draw_game(fen);
    EXPECT_EQ(fen->menu_count, 3);
}

} // namespace
