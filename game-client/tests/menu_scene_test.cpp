// The right-click menu built from a scene whose picks the test sets: which
// entries each kind of thing under the mouse gives, in which order, and the
// walk that a left click on the ground sends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "menu_fixture.h"
#include "ui/menu.h"

namespace {

constexpr int ORIGIN_X = 2208;      // region origin, server tiles (x 2208 + 10 = 2218)
constexpr int ORIGIN_Y = 1328;
constexpr int ME = 3;               // the local player's server index

// Definitions the picks name: NPC 0 an attackable guard, 1 a shopkeeper
// with a command, 2 a chicken that cannot be fought; object 0 a tree, 1 a
// door-like object that is walked to; wall object 0 a door; items 0 and 1;
// spells of each target kind.
struct definitions {
    static char* text(const char* s) { return strdup(s); }   // game_data_free frees them
    definitions()
    {
        game_data.npcs.assign(3, npc_definition{});
        game_data.npc_count = 3;
        game_data.npcs[0].name = text("Guard");
        game_data.npcs[0].command = text("");
        game_data.npcs[0].description = text("He guards the gate");
        game_data.npcs[0].attackable = 1;
        for (uint8_t& l : game_data.npcs[0].combat_levels)
            l = 20;                         // level 20
        game_data.npcs[1].name = text("Shopkeeper");
        game_data.npcs[1].command = text("Trade");
        game_data.npcs[2].name = text("Chicken");
        game_data.npcs[2].command = text("");
        game_data.objects.assign(2, object_definition{});
        game_data.object_count = 2;
        game_data.objects[0].name = text("Tree");
        game_data.objects[0].command1 = text("Chop");
        game_data.objects[0].command2 = text("Examine");
        game_data.objects[0].description = text("A tall tree");
        game_data.objects[1].name = text("Signpost");
        game_data.objects[1].command1 = text("WalkTo");
        game_data.objects[1].command2 = text("examine");
        game_data.wall_objects.assign(1, wall_object_definition{});
        game_data.wall_object_count = 1;
        game_data.wall_objects[0].name = text("Door");
        game_data.wall_objects[0].command1 = text("Open");
        game_data.wall_objects[0].command2 = text("Close");
        game_data.items.assign(2, item_definition{});
        game_data.item_count = 2;
        game_data.items[0].name = text("Bones");
        game_data.items[0].description = text("Ew it's a pile of bones");
        game_data.items[1].name = text("Coins");
        game_data.spells.assign(7, spell_definition{});
        game_data.spell_count = 7;
        for (int i = 0; i < 7; ++i) {
            game_data.spells[static_cast<size_t>(i)].type = static_cast<uint8_t>(i);
            game_data.spells[static_cast<size_t>(i)].name = text(("Spell" + std::to_string(i)).c_str());
        }
    }
    ~definitions() { game_data_free(); }
};

struct menu : ::testing::Test {
    definitions defs;
    bare_client c;
    fenclient* fen = c.fen;
    game_model terrain;                 // key -1, faces tagged 200000 + face
    game_model tree;                    // object 0's model, three faces
    game_model door;                    // wall object 0's model
    int billboards = 0;

    void SetUp() override
    {
        fen->region_origin_x = ORIGIN_X;
        fen->region_origin_y = ORIGIN_Y;
        fen->world_offset_x = 2304;
        fen->world_offset_y = 1776;
        fen->local_tile_x = 10;
        fen->local_tile_y = 10;
        fen->options->members = 0;
        fen->local_player = fenclient_add_player(fen, ME, 10 * 128 + 64, 10 * 128 + 64, 0);
        fen->local_player->combat_level = 10;
        c.open_grid();
        make_model(terrain, MODEL_KEY_NONE, 8, TERRAIN_TAG_BASE);
        make_model(tree, MODEL_KEY_OBJECT + 0, 3, 0);
        make_model(door, MODEL_KEY_WALL_OBJECT + 0, 2, 0);
        for (int f = 0; f < 8; ++f) {
            fen->world->face_tile_x[f] = 12 + f;
            fen->world->face_tile_y[f] = 14;
        }
        fen->object_count = 1;
        fen->objects[0] = object_instance{};
        fen->objects[0].x = 20;
        fen->objects[0].y = 21;
        fen->objects[0].direction = 2;
        fen->objects[0].id = 0;
        fen->wall_object_count = 1;
        fen->wall_objects[0] = wall_object_instance{};
        fen->wall_objects[0].x = 30;
        fen->wall_objects[0].y = 31;
        fen->wall_objects[0].direction = 1;
        fen->skill_base[0] = fen->skill_base[1] = fen->skill_base[2] = 20;
        fen->skill_base[3] = 21;           // (20 + 20 + 20 + 21 + 27) / 4 = 27
    }

    static void make_model(game_model& m, int key, int faces, int tag_base)
    {
        m.key = key;
        m.face_count = static_cast<uint16_t>(faces);
        m.face_tag = static_cast<int32_t*>(std::calloc(static_cast<size_t>(faces), sizeof(int32_t)));
        for (int f = 0; f < faces; ++f)
            m.face_tag[f] = tag_base ? tag_base + f : 0;
    }

    // The picks of the last render, in order.
    void pick(std::vector<std::pair<game_model*, int>> picks)
    {
        scene* sc = fen->scene;
        sc->picked_models.assign(picks.size() + 1, nullptr);
        sc->picked_faces.assign(picks.size() + 1, 0);
        sc->picked_capacity = static_cast<int32_t>(picks.size() + 1);
        sc->picked_count = static_cast<int32_t>(picks.size());
        for (size_t i = 0; i < picks.size(); ++i) {
            sc->picked_models[i] = picks[i].first;
            sc->picked_faces[i] = picks[i].second;
        }
    }
    // A billboard pick of a kind (1 player, 2 ground item, 3 NPC) and index.
    std::pair<game_model*, int> billboard(int kind, int index)
    {
        const int face = billboards++;
        c.billboards.face_tag[face] = kind * 10000 + index;
        return {&c.billboards, face};
    }

    // The frame's entries as "type action|target" in the order added.
    std::vector<std::string> build()
    {
        fen->menu_count = 0;
        fenclient_create_right_click_menu(fen);
        std::vector<std::string> out;
        for (int i = 0; i < fen->menu_count; ++i) {
            const menu_item& m = fen->menu_items[i];
            out.push_back(std::to_string(m.type) + " " + m.action + "|" + m.target);
        }
        return out;
    }
};

using lines = std::vector<std::string>;

TEST_F(menu, the_ground_alone_gives_walk_here_at_the_last_terrain_face_and_a_click_walks_there)
{
    pick({{&terrain, 2}, {&terrain, 5}});
    EXPECT_EQ(build(), lines{"920 Walk here|"});
    EXPECT_EQ(fen->menu_items[0].x, 17);
    EXPECT_EQ(fen->menu_items[0].y, 14);

    fen->last_mouse_click = 1;
    fen->mouse_x = 200;
    fen->mouse_y = 150;
    fenclient_create_top_menu(fen);
    EXPECT_EQ(fen->last_mouse_click, 0);
    EXPECT_EQ(fen->menu_open, 0);
    // from (10, 10): three tiles east to the turn, then four diagonal
    const bytes want = body_writer(OP_CLI_WALK_TILE).u16(ORIGIN_X + 13).u16(ORIGIN_Y + 10).u8(4).u8(4).b;
    EXPECT_EQ(c.sent(), std::vector<bytes>{want});
    EXPECT_EQ(fen->walk_marker_timer, 24);
    EXPECT_EQ(fen->walk_marker_x, 200);
}

} // namespace
