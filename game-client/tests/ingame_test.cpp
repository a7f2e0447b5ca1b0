// The in-game frame on the sample world: the region loaded around the
// player at the village crossroads, the camera on the player, people, a
// villager and an item drawn as billboards with their overlays, and the
// interface layer's priority rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "game_data.h"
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

// A projectile flies from its shooter to its target over 40 update steps;
// one whose picture the client does not have is not drawn.
TEST(Ingame, ProjectilesFlyToTheirTarget)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    ASSERT_GT(game_data.projectile_sprite_count, 0);
    game_character* shooter = g.add_player(1, fen->local_tile_x + 4, fen->local_tile_y, 2);
    game_character* target = g.add_npc(9, fen->local_tile_x, fen->local_tile_y, 6, NPC_VILLAGER);
    ASSERT_NE(shooter, nullptr);
    ASSERT_NE(target, nullptr);
    shooter->projectile_target_npc = 9;
    struct row {
        int sprite;
        int timer;
        int sprites;               // billboards of the frame
        int x;                     // the projectile's x, world units
    };
    const row rows[] = {
        {0, 40, 4, shooter->world_x},
        {0, 10, 4, (shooter->world_x * 10 + target->world_x * 30) / 40},
        {game_data.projectile_sprite_count, 10, 3, 0},
        {0, 0, 3, 0},
    };
    for (const row& r : rows) {
        shooter->projectile_sprite = static_cast<uint16_t>(r.sprite);
        shooter->projectile_timer = static_cast<uint8_t>(r.timer);
        fenclient_add_scene_sprites(fen);
        ASSERT_EQ(fen->scene_sprite_count, r.sprites) << r.sprite << " " << r.timer;
        if (r.sprites == 4) {
            EXPECT_EQ(fen->scene->sprite_entity_id[2], fen->sprite_projectile + r.sprite);
            EXPECT_EQ(fen->scene->sprite_x[2], r.x);
        }
    }
}

// How many of the plane's roof chunks (or upper walls) are in the scene.
int in_scene(const fenclient* fen, game_model* const* chunks)
{
    int n = 0;
    for (int i = 0; i < fen->scene->model_count; ++i)
        for (int k = 0; k < REGION_CHUNKS; ++k)
            n += chunks[k] && fen->scene->models[static_cast<size_t>(i)] == chunks[k];
    return n;
}

// Indoors (or with the roofs option off) the roofs and the upper floors stay
// out of the scene; stepping outside brings them back in the same frame.
TEST(Ingame, RoofsLeaveWhileThePlayerIsIndoors)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    world* w = fen->world;
    int roofs = 0;
    for (game_model* m : w->roof_chunks[0])
        roofs += m != nullptr;
    ASSERT_GT(roofs, 0);
    int upper = 0;
    for (game_model* m : w->wall_chunks[1])
        upper += m != nullptr;
    int32_t& floor = w->collision_flags[fen->local_tile_x][fen->local_tile_y];
    struct row {
        int show_roofs;
        bool indoors;
        int hidden;
        int roofs_in_scene;
    };
    const row rows[] = {{1, false, 0, roofs}, {1, true, 1, 0}, {1, false, 0, roofs}, {0, false, 0, 0}};
    for (const row& r : rows) {
        fen->options->show_roofs = r.show_roofs;
        floor = r.indoors ? floor | WORLD_INDOORS : floor & ~WORLD_INDOORS;
        fenclient_draw_game(fen);
        EXPECT_EQ(fen->roofs_hidden, r.hidden) << r.show_roofs << r.indoors;
        EXPECT_EQ(in_scene(fen, w->roof_chunks[0]), r.roofs_in_scene) << r.show_roofs << r.indoors;
        EXPECT_EQ(in_scene(fen, w->wall_chunks[1]), r.roofs_in_scene ? upper : 0);   // the floor above
    }
}

// The wilderness level shows north of map row 2203; a player coming from the
// south is warned once, in the ten rows before the border, and one who first
// appears inside is never warned.
TEST(Ingame, TheWildernessWarnsOnceFromTheSouth)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    const int origin_y = fen->world_offset_y + fen->region_origin_y;   // map row of region row 0
    struct row {
        int map_y;
        int state_before;
        int state_after;
        int inside;
    };
    const row rows[] = {
        {2215, 0, 0, 0},     // eleven rows south: nothing yet
        {2212, 0, 1, 0},     // level value -9: the warning is due
        {2203, 2, 2, 0},     // warned: stays
        {2202, 0, 2, 1},     // first seen inside: no warning follows
        {2150, 2, 2, 1},
    };
    for (const row& r : rows) {
        fen->local_tile_y = r.map_y - origin_y;
        fen->wilderness_warning_state = r.state_before;
        fen->world_info_pending = 0;
        fenclient_draw_game(fen);
        EXPECT_EQ(fen->wilderness_warning_state, r.state_after) << r.map_y;
        EXPECT_EQ(fen->in_wilderness, r.inside) << r.map_y;
    }
    // east of map column 2640 there is no wilderness
    fen->local_tile_x = 2640 - (fen->world_offset_x + fen->region_origin_x);
    fenclient_draw_game(fen);
    EXPECT_EQ(fen->in_wilderness, 0);
}

// While dead the last frame fades under the red line; a region not yet
// loaded leaves the window as it is.
TEST(Ingame, TheDeathScreenFadesAndAnUnloadedRegionDrawsNothing)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    const framebuffer& fb = fen->host.screen;
    fenclient_update_game(fen);                   // the camera onto the player
    fen->camera_angle = 128;
    fenclient_draw_game(fen);
    const uint32_t corner = fb.pixels[60 * fb.width + 20] & 0xFFFFFF;   // grass
    ASSERT_NE(corner, 0u);
    fen->death_screen_timer = 100;
    fenclient_draw_game(fen);
    const uint32_t faded = fb.pixels[60 * fb.width + 20] & 0xFFFFFF;
    EXPECT_LT(faded & 0xFF00, corner & 0xFF00);
    EXPECT_GT(faded & 0xFF00, 0u);
    int red = 0;
    for (int x = 0; x < fb.width; ++x)
        red += (fb.pixels[((fb.height - 12) / 2 - 5) * fb.width + x] & 0xFFFFFF) == 0xFF0000;
    EXPECT_GT(red, 0);

    fen->death_screen_timer = 0;
    fen->world->draw_enabled = 0;
    std::fill(fb.pixels, fb.pixels + fb.width * fb.height, 0x123456u);
    fenclient_draw_game(fen);
    EXPECT_EQ(fb.pixels[0], 0x123456u);
    EXPECT_EQ(fb.pixels[fb.width * fb.height - 1], 0x123456u);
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
