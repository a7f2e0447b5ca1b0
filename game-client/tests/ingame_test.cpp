// The in-game frame on the sample world: the region loaded around the
// player at the village crossroads, the camera on the player, people, a
// villager and an item drawn as billboards with their overlays, and the
// interface layer's priority rows.
#include <gtest/gtest.h>

#include <cstring>

#include "golden.h"
#include "ingame_fixture.h"

namespace {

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
    EXPECT_TRUE(near_golden("ingame_crossroads", fen->host.screen, 24, 97));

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
