// Characters drawn from their worn animations in every facing and both
// combat poses, and the overlays queued on top of the scene: stacked
// overhead texts, ground item labels, health bars and damage splats, tile
// effect rings.
#include <gtest/gtest.h>

#include <cstring>

#include "game_data.h"
#include "golden.h"
#include "ingame_fixture.h"

namespace {

constexpr int NPC_GUARD = 3;               // wears a sword, chainmail and platelegs

uint32_t pixel(const fenclient* fen, int x, int y)
{
    const framebuffer& fb = fen->host.screen;
    return fb.pixels[y * fb.width + x] & 0xFFFFFF;
}

TEST(Sprites, EveryFacingAndBothCombatPoses)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    surface* s = fen->surface;
    game_character* p = fen->local_player;
    p->worn_animations[4] = 10;                  // a sword: no mirror frames
    game_character* guard = g.add_npc(3, 10, 10, 0, NPC_GUARD);
    ASSERT_NE(guard, nullptr);
    fen->camera_angle = 0;
    fen->tick = 12;
    surface_clear(s);
    for (int facing = 0; facing < 8; ++facing) {
        p->facing = static_cast<uint8_t>(facing);
        p->walk_frame = static_cast<uint8_t>(facing * 6);
        fenclient_draw_player(fen, 8 + facing * 62, 10, 58, 88, 0, 0, 150, 0, 0);
    }
    const int npc_facings[] = {8, 9, 2, 6};
    for (int k = 0; k < 4; ++k) {
        guard->facing = static_cast<uint8_t>(npc_facings[k]);
        fenclient_draw_npc(fen, 40 + k * 120, 130, 58, 88, 0, 0, 150, 0, 0);
        p->facing = static_cast<uint8_t>(npc_facings[k]);
        fenclient_draw_player(fen, 100 + k * 120, 130, 58, 88, 0, 0, 150, 0, 0);
    }
    // a player who is not to be drawn
    p->bottom_colour = 255;
    fenclient_draw_player(fen, 200, 240, 58, 88, 0, 0, 150, 0, 0);
    EXPECT_TRUE(near_golden("sprites_facings", fen->host.screen, 24, 97));
    EXPECT_EQ(pixel(fen, 229, 290), 0u);
}

TEST(Sprites, OverheadTextsStackAndLabelsMoveDown)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    const int line = surface_text_height(1);

    // two players speaking on one spot: the second goes above the first
    game_character* a = g.add_player(1, 20, 20, 0);
    game_character* b = g.add_player(2, 20, 20, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::strcpy(a->chat_text, "first words");
    std::strcpy(b->chat_text, "second words");
    a->chat_timer = b->chat_timer = 50;
    fen->overhead_message_count = 0;
    fenclient_add_overhead_message(fen, a, 200, 150, 60);
    fenclient_add_overhead_message(fen, b, 200, 150, 60);
    b->chat_timer = 0;
    fenclient_add_overhead_message(fen, b, 200, 150, 60);   // silent: nothing queued
    ASSERT_EQ(fen->overhead_message_count, 2);
    EXPECT_EQ(fen->overhead_message_x[0], 230);
    EXPECT_EQ(fen->overhead_message_half_width[0], surface_text_width("first words", 1) / 2);

    // two items of one name on a tile: one line apart, the upper one a line down
    fen->ground_item_label_count = 2;
    for (int i = 0; i < 2; ++i) {
        fen->ground_item_labels[i].text = "Coins";
        fen->ground_item_labels[i].x = 100;
        fen->ground_item_labels[i].y = 200;
        fen->ground_item_labels[i].colour = 0xFFFFFF;
    }
    fenclient_draw_overhead(fen);
    EXPECT_EQ(fen->overhead_message_y[0], 150);
    EXPECT_EQ(fen->overhead_message_y[1], 150 - line);
    const int label_line = surface_text_height(0);
    EXPECT_EQ(fen->ground_item_labels[1].y, 200 + label_line + 1);
    EXPECT_EQ(fen->ground_item_labels[0].y, 200 + 2 * (label_line + 1));

    // labels are sorted by name before they are placed
    fen->ground_item_label_count = 2;
    fen->ground_item_labels[0].text = "Sword";
    fen->ground_item_labels[1].text = "Axe";
    fenclient_draw_overhead(fen);
    EXPECT_STREQ(fen->ground_item_labels[0].text, "Axe");

    // no item has a label colour yet: none is queued
    fen->ground_item_label_count = 0;
    fenclient_draw_ground_item(fen, 100, 100, 48, 32, 10, 0, 0);
    EXPECT_EQ(fen->ground_item_label_count, 0);
}

TEST(Sprites, HealthBarsAndSplats)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    surface* s = fen->surface;
    game_character* c = fen->local_player;
    c->hit_timer = 190;
    c->hit_damage = 7;
    c->hits_current = 10;
    c->hits_max = 0;                              // no maximum known: an empty bar
    fen->health_bar_count = 0;
    fenclient_draw_character_damage(fen, c, 100, 100, 200, 40, 80, 0);
    ASSERT_EQ(fen->health_bar_count, 1);
    EXPECT_EQ(fen->health_bars[0].fill, 0);
    EXPECT_EQ(fen->health_bars[0].x, 120);

    // the 51st bar of a frame is not queued, its splat is still drawn
    c->hits_max = 20;
    fen->health_bar_count = FENCLIENT_MAX_OVERHEAD;
    surface_clear(s);
    fenclient_draw_character_damage(fen, c, 300, 100, 200, 40, 80, 1);
    EXPECT_EQ(fen->health_bar_count, FENCLIENT_MAX_OVERHEAD);
    EXPECT_NE(pixel(fen, 320, 140), 0u);
    // past its first 50 ticks a hit shows only its bar
    c->hit_timer = 150;
    fen->health_bar_count = 0;
    surface_clear(s);
    fenclient_draw_character_damage(fen, c, 300, 100, 200, 40, 80, 1);
    EXPECT_EQ(fen->health_bar_count, 1);
    EXPECT_EQ(fen->health_bars[0].fill, 15);
    EXPECT_EQ(pixel(fen, 320, 140), 0u);

    // bars: green for the fill, red for the rest, half blended
    surface_clear(s);
    fenclient_draw_overhead(fen);
    EXPECT_EQ(pixel(fen, 320 - 15, 100 - 1) & 0xFF00, 0xBF00u);
    EXPECT_EQ(pixel(fen, 320 + 10, 100 - 1) & 0xFF0000, 0xBF0000u);
}

TEST(Sprites, TileEffectRingsWidenAndFade)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    surface* s = fen->surface;
    struct row {
        int type;
        int age;
        int inside;              // a distance inside the ring
        int outside;             // and one beyond it
    };
    const row rows[] = {{0, 0, 19, 22}, {0, 50, 118, 122}, {1, 0, 9, 12}, {2, 0, -1, 0}};
    for (const row& r : rows) {
        fen->tile_bubbles[0].type = static_cast<uint8_t>(r.type);
        fen->tile_bubbles[0].age = static_cast<uint8_t>(r.age);
        fen->tile_bubble_count = 1;
        surface_clear(s);
        fenclient_draw_tile_bubble(fen, 200, 100, 40, 40, 0, 0);
        const uint32_t centre = pixel(fen, 220, 120);
        if (r.inside < 0) {
            EXPECT_EQ(centre, 0u) << r.type;
            continue;
        }
        EXPECT_NE(pixel(fen, 220 + r.inside, 120), 0u) << r.type << " " << r.age;
        EXPECT_EQ(pixel(fen, 220 + r.outside, 120), 0u) << r.type << " " << r.age;
        if (r.type == 0 && r.age == 0) {
            EXPECT_GE(centre & 0xFF, 0xFEu);         // blue, opaque
        }
        if (r.age == 50) {
            EXPECT_LE(centre & 0xFF, 0x05u);         // alpha 5
        }
    }
}

// The local player's opponent: one on its very spot in the opposite pose,
// else the character it attacked while that one is still in view.
TEST(Sprites, TheCombatOpponent)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    game_character* me = fen->local_player;
    game_character* rat = g.add_npc(5, fen->local_tile_x, fen->local_tile_y, 9, 5);
    ASSERT_NE(rat, nullptr);
    fen->known_npcs_prev[0] = rat;
    fen->known_npc_count_prev = 1;
    struct row {
        int my_facing;
        int its_facing;
        bool targeted;
        bool found;
    };
    const row rows[] = {{8, 9, false, true}, {8, 8, false, false}, {9, 8, false, true},
                        {2, 9, false, false}, {2, 9, true, true}};
    for (const row& r : rows) {
        me->facing = static_cast<uint8_t>(r.my_facing);
        rat->facing = static_cast<uint8_t>(r.its_facing);
        rat->hits_max = 4;
        fen->attack_target = r.targeted ? rat : nullptr;
        EXPECT_EQ(fenclient_is_in_combat(fen), r.my_facing >= 8);
        EXPECT_EQ(fenclient_find_combat_opponent(fen) == rat, r.found) << r.my_facing << r.its_facing;
    }
    // a target no longer in view, or one with no known hits, is none
    fen->known_npc_count_prev = 0;
    EXPECT_EQ(fenclient_find_combat_opponent(fen), nullptr);
    fen->known_npc_count_prev = 1;
    rat->hits_max = 0;
    EXPECT_EQ(fenclient_find_combat_opponent(fen), nullptr);
    fen->attack_target = nullptr;
}

// An NPC definition with no walk or combat speed draws as if it were 1.
TEST(Sprites, ZeroSpeedsCountAsOne)
{
    ingame g;
    ASSERT_NE(g.fen, nullptr) << g.game.error;
    fenclient* fen = g.fen;
    game_character* guard = g.add_npc(4, 10, 10, 0, NPC_GUARD);
    ASSERT_NE(guard, nullptr);
    npc_definition& def = game_data.npcs[NPC_GUARD];
    def.walk_speed = 0;
    def.combat_speed = 0;
    fen->tick = 3;
    for (int facing : {0, 5, 8, 9}) {
        guard->facing = static_cast<uint8_t>(facing);
        fenclient_draw_npc(fen, 40, 40, 58, 88, 0, 0, 150, 0, 0);
    }
    guard->facing = 0;
}

} // namespace
