// The in-game update step on the sample world: timers, the idle logout, the
// camera's follow, turn and zoom, the held-button repeats, tile effects and
// object animation counters.
#include <gtest/gtest.h>

#include "ingame_fixture.h"

namespace {

void ticks(fenclient* fen, int n)
{
    for (int i = 0; i < n; ++i)
        fenclient_update_game(fen);
}

// Every tile around the player indoors: no camera direction is free.
void block_every_direction(fenclient* fen)
{
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            fen->world->collision_flags[fen->local_tile_x + dx][fen->local_tile_y + dy] |= WORLD_INDOORS;
}

TEST(IngameUpdate, TimersCountDown)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;

    fen->system_update = 96;                     // three server ticks
    fen->combat_timeout = 0;
    fen->local_player->facing = fen->local_player->facing_server = 8;   // fighting
    ticks(fen, 200);
    EXPECT_EQ(fen->system_update, 1);            // stops at 1
    EXPECT_EQ(fen->combat_timeout, 499);
    fen->local_player->facing = fen->local_player->facing_server = 2;
    ticks(fen, 9);
    EXPECT_EQ(fen->combat_timeout, 490);

    // the death screen's last tick ends it; clicks are dropped while it runs
    fen->death_screen_timer = 2;
    fen->mouse_button_down = 1;
    fen->last_mouse_click = 0;
    ticks(fen, 1);
    EXPECT_EQ(fen->death_screen_timer, 1);
    EXPECT_EQ(fen->last_mouse_click, 0);
    ticks(fen, 1);
    EXPECT_EQ(fen->death_screen_timer, 0);
    fen->mouse_button_down = 2;
    ticks(fen, 1);
    EXPECT_EQ(fen->last_mouse_click, 2);
    EXPECT_EQ(fen->mouse_button_down, 0);

    // animation counters advance every sixth tick
    fen->animation_tick = 0;
    fen->fire_frame = fen->torch_frame = fen->claw_frame = 0;
    ticks(fen, 6);
    EXPECT_EQ(fen->animation_tick, 0);
    EXPECT_EQ(fen->fire_frame, 1);
    ticks(fen, 6 * 4);
    EXPECT_EQ(fen->fire_frame, 2);               // 5 mod 3
    EXPECT_EQ(fen->torch_frame, 1);              // 5 mod 4
    EXPECT_EQ(fen->claw_frame, 0);               // 5 mod 5
}

TEST(IngameUpdate, IdleLogoutWaitsForTheEndOfCombat)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    fen->options->idle_logout = 1;
    struct row {
        int combat;
        int pending;
        int logout_after;
        int idle_after;
    };
    const row rows[] = {
        {5, 0, 0, 4501},       // in combat: no logout
        {0, 0, 1000, 4001},    // out of combat: one request, then the wait
        {0, 300, 299, 4501},   // one already pending: the tick goes on
    };
    for (const row& r : rows) {
        fen->combat_timeout = r.combat;
        fen->logout_timeout = r.pending;
        fen->mouse_idle_ticks = 4501;
        ticks(fen, 1);
        EXPECT_EQ(fen->logout_timeout, r.logout_after) << r.combat << " " << r.pending;
        EXPECT_EQ(fen->mouse_idle_ticks, r.idle_after) << r.combat << " " << r.pending;
    }
}

TEST(IngameUpdate, TheCameraFollowsTurnsAndZooms)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    game_character* p = fen->local_player;
    fen->settings_camera_auto = 0;

    // eased by (gap) / ((zoom - 500) / 15 + 16); a jump beyond 500 units
    struct follow {
        int zoom;
        int gap;
        int moved;
    };
    const follow rows[] = {{1250, 330, 5}, {500, 320, 20}, {750, 500, 15}, {750, 501, 501},
                           {750, -330, -10}};
    for (const follow& r : rows) {
        fen->camera_zoom = r.zoom;
        fen->camera_x = p->world_x - r.gap;
        fen->camera_y = p->world_y;
        ticks(fen, 1);
        EXPECT_EQ(fen->camera_x - (p->world_x - r.gap), r.moved) << r.zoom << " " << r.gap;
    }

    // the automatic camera turns the shorter way, faster as the turn lasts
    fen->settings_camera_auto = 1;
    fen->camera_angle = 0;
    fen->camera_direction = 7;
    fen->camera_rotation_ticks = 0;
    ticks(fen, 1);
    EXPECT_EQ(fen->camera_angle, 255);
    ticks(fen, 40);
    EXPECT_EQ(fen->camera_angle, 224);
    ticks(fen, 1);
    EXPECT_EQ(fen->camera_rotation_ticks, 0);

    // the left key: the next odd free direction, or 3 when none is free
    block_every_direction(fen);
    fen->camera_direction = 1;
    fen->camera_angle = 32;
    fen->key_left = 1;
    ticks(fen, 1);
    EXPECT_EQ(fen->camera_direction, 3);
    EXPECT_EQ(fen->key_left, 0);
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ(fenclient_camera_direction_free(fen, d), 0) << d;
    EXPECT_EQ(fenclient_camera_direction_free(fen, 8), 1);

    // keys turn the free camera by 2; the wheel zooms, clamped
    fen->settings_camera_auto = 0;
    fen->camera_angle = 1;
    fen->key_left = 0;
    fen->key_right = 1;
    ticks(fen, 1);
    EXPECT_EQ(fen->camera_angle, 255);
    fen->key_right = 0;
    fen->camera_zoom = 1240;
    fen->mouse_scroll = 2;
    ticks(fen, 1);
    EXPECT_EQ(fen->camera_zoom, 1250);
    fen->mouse_scroll = 0;

    // without the zoom option the zoom settles at 750..753 outdoors, 550..553 indoors
    fen->options->zoom_camera = 0;
    fen->camera_zoom = 600;
    ticks(fen, 100);
    EXPECT_GE(fen->camera_zoom, 750);
    EXPECT_LE(fen->camera_zoom, 753);
    fen->roofs_hidden = 1;
    fen->camera_zoom = 750;
    ticks(fen, 100);
    EXPECT_GE(fen->camera_zoom, 550);
    EXPECT_LE(fen->camera_zoom, 553);
}

TEST(IngameUpdate, HeldButtonsRepeatFasterTheLongerTheyAreHeld)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    fen->shop_shown = 1;
    fen->options->hold_to_buy = 1;
    fen->mouse_button_held = 1;
    ticks(fen, 600);
    const int before = fen->mouse_hold_repeats;
    ticks(fen, 1);
    EXPECT_EQ(fen->mouse_hold_ticks, 601);
    EXPECT_EQ(fen->mouse_hold_repeats - before, 5000);
    fen->mouse_button_held = 0;
    ticks(fen, 1);
    EXPECT_EQ(fen->mouse_hold_ticks, 0);
    fen->shop_shown = 0;
    ticks(fen, 1);
    EXPECT_EQ(fen->mouse_hold_repeats, 0);
}

TEST(IngameUpdate, TileEffectsAgeAndGoAfterFiftyTicks)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    const int ages[] = {50, 10, 49};
    for (int i = 0; i < 3; ++i) {
        fen->tile_bubbles[i].age = static_cast<uint8_t>(ages[i]);
        fen->tile_bubbles[i].type = static_cast<uint8_t>(i);
    }
    fen->tile_bubble_count = 3;
    ticks(fen, 1);
    ASSERT_EQ(fen->tile_bubble_count, 2);
    EXPECT_EQ(fen->tile_bubbles[0].age, 11);     // moved down and aged the same tick
    EXPECT_EQ(fen->tile_bubbles[0].type, 1);
    EXPECT_EQ(fen->tile_bubbles[1].age, 50);
    ticks(fen, 1);
    EXPECT_EQ(fen->tile_bubble_count, 1);
}

} // namespace
