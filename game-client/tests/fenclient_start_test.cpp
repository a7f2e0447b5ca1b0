// The whole game start on the sample world's archives: every loader, the
// scene and the world, the panels, the rendered backdrops and the first
// login frames.
#include <gtest/gtest.h>

#include <string>

#include "fenclient.h"
#include "game/client_game.h"
#include "game_data.h"
#include "panel.h"
#include "scene.h"
#include "surface.h"
#include "ui/login.h"
#include "world.h"

namespace {

TEST(FenclientStart, TheGameStartsToTheLoginScreen)
{
    client_game game;
    // A failed start leaves fen null and the reason in error, so the test stops here before
    // anything is dereferenced.
    ASSERT_NE(game.fen, nullptr) << game.error;
    fenclient* fen = game.fen;
    const surface* s = fen->surface;

    EXPECT_NE(font_slots[2], nullptr);
    EXPECT_NE(font_slots[3], nullptr);
    EXPECT_GT(game_data.item_count, 0);
    // Compares addresses, not contents: the host has to look at the loaded table itself.
    EXPECT_EQ(fen->host.items, game_data.items.data());
    ASSERT_NE(fen->scene, nullptr);
    ASSERT_NE(fen->world, nullptr);
    EXPECT_EQ(fen->scene->max_models, 15000);
    EXPECT_EQ(fen->world->base_media_sprite, fen->sprite_media);
    EXPECT_NE(fen->world->maps_archive, nullptr);
    EXPECT_TRUE(colour_histogram.empty());
    EXPECT_EQ(fen->target_frame_ms, 20);

    // the title and the three backdrops, the whole width and 200 rows high
    EXPECT_FALSE(s->sprite_pixels[static_cast<size_t>(fen->sprite_media + 10)].empty() &&
                 s->sprite_colours[static_cast<size_t>(fen->sprite_media + 10)].empty());
    for (int k = 0; k < 3; ++k) {
        const size_t slot = static_cast<size_t>(fen->sprite_login_background + k);
        EXPECT_EQ(s->sprite_width[slot], 512) << k;
        EXPECT_EQ(s->sprite_height[slot], 200) << k;
        EXPECT_FALSE(s->sprite_pixels[slot].empty()) << k;
    }
    // the views leave nothing in the scene
    EXPECT_EQ(fen->scene->model_count, 0);

    ASSERT_NE(fen->panel_login_welcome, nullptr);
    ASSERT_NE(fen->panel_login_worldlist, nullptr);
    ASSERT_NE(fen->panel_quests, nullptr);
    EXPECT_EQ(fen->login_screen, 0);

    // a few frames of the login screen, drawn into the framebuffer
    for (int i = 0; i < 3; ++i)
        game.step();
    // One step is one tick, and the start itself must not have counted any.
    EXPECT_EQ(fen->tick, 3);
    int lit = 0;
    for (int i = 0; i < s->width * s->height; ++i)
        lit += s->pixels[i] != 0;
    // More than a quarter of the pixels must be non-black, a loose bound that a blank or barely
    // drawn frame misses; a 512 by 346 frame would need over 44288.
    EXPECT_GT(lit, s->width * s->height / 4);
}

// A sprite is held either as full pixels or as palette indices, so a slot counts as empty only
// when both forms are.
bool slot_empty(const surface* s, int slot)
{
    return s->sprite_pixels[static_cast<size_t>(slot)].empty() && s->sprite_colours[static_cast<size_t>(slot)].empty();
}

TEST(FenclientStart, AnimationsShareTheSlotsOfTheirNameAndTexturesLoseTheirGreen)
{
    client_game game;
    ASSERT_NE(game.fen, nullptr) << game.error;
    ASSERT_GT(game_data.animation_count, 0);
    // The slot base the next unseen name should get. Names A, B, A expect 0, one step of
    // SPRITE_ANIMATION_SLOTS, then 0 again, with next left at two steps.
    int next = 0;
    for (int i = 0; i < game_data.animation_count; ++i) {
        const animation_definition& a = game_data.animations[static_cast<size_t>(i)];
        int first = -1;
        // Stops at the earliest entry of the same name, the one that claimed the slots; later
        // repeats are compared with it.
        for (int j = 0; j < i && first < 0; ++j)
            if (std::string(game_data.animations[static_cast<size_t>(j)].name) == a.name)
                first = j;
        if (first >= 0) {
            EXPECT_EQ(a.first_slot, game_data.animations[static_cast<size_t>(first)].first_slot) << a.name;
        } else {
            EXPECT_EQ(a.first_slot, next) << a.name;
            next += SPRITE_ANIMATION_SLOTS;
        }
    }
    const surface* s = game.fen->surface;
    // Without this an empty table would pass, as the loop below would check nothing.
    ASSERT_GT(game_data.texture_count, 0);
    for (int i = 0; i < game_data.texture_count; ++i) {
        const size_t slot = static_cast<size_t>(game.fen->sprite_texture_world + i);
        EXPECT_TRUE(s->sprite_pixels[slot].empty()) << i;   // the scene keeps the palette form
        // Only the exact value 0x00FF00 is refused; near greens may stay in the palette.
        for (const uint32_t colour : s->sprite_palette[slot])
            EXPECT_NE(colour, 0x00FF00u) << i;
    }
}

TEST(FenclientStart, LowMemoryLeavesOutTheExtras)
{
    // The option goes in with the constructor because loading happens there; setting it afterwards
    // would come too late to leave anything out.
    client_game game("", "lowmem = 1\n");
    ASSERT_NE(game.fen, nullptr) << game.error;
    const fenclient* fen = game.fen;
    const surface* s = fen->surface;
    // Half the 15000 models of a normal start.
    EXPECT_EQ(fen->scene->max_models, 7500);
    EXPECT_TRUE(slot_empty(s, SPRITE_LOGO));
    EXPECT_TRUE(slot_empty(s, fen->sprite_media + 10));   // the title
    EXPECT_TRUE(slot_empty(s, fen->sprite_media + 22));   // hbar
    // The neighbouring slot is filled, which shows that the media sprites were loaded and the
    // empty slots above were skipped one by one.
    EXPECT_FALSE(slot_empty(s, fen->sprite_media + 23));  // hbar2 stays
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(slot_empty(s, fen->sprite_login_background + k)) << k;
    // A null data pointer is how an archive that was not loaded shows, so code using the sounds
    // has to expect it in this mode.
    EXPECT_EQ(fen->sounds_archive.data, nullptr);
}

} // namespace
