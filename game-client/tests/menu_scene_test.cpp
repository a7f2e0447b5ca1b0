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

// Each test builds the right-click menu of a client with no window and compares it, entry by
// entry, with expected text. SetUp places the local player, a tree, a door and eight terrain
// faces. pick() then writes what the mouse is over straight into the scene, and build() empties
// the menu, runs the real menu builder and returns the entries as strings. Picks have to be set
// before build(), since the builder reads them from the shared scene. Some tests go on to check
// the fields behind an entry, or the walk message that a click puts on the socket.
constexpr int ORIGIN_X = 48;        // region origin, server tiles (map x 2304 + 48 + region x)
constexpr int ORIGIN_Y = 1328;
constexpr int ME = 3;               // the local player's server index

// Member order matters: fen is initialised from c, so c has to be declared before it. The
// definitions come first, so they are loaded before the client is built and freed only after it is
// destroyed.
struct menu : ::testing::Test {
    menu_definitions defs;
    bare_client c;
    fenclient* fen = c.fen;
    game_model terrain;                 // key -1, faces tagged 200000 + face
    game_model tree;                    // object 0's model, three faces
    game_model door;                    // wall object 0's model
    // Next free face of the billboard model, which has 64 tags. Tests that build their picks in a
    // loop set it back to 0 on each pass, so that the faces are reused and the tag array is not
    // overrun.
    int billboards = 0;

    void SetUp() override
    {
        // A map row is the world offset plus the region origin plus the region row. Here the
        // player stands at 1776 + 1328 + 10 = 3114, well outside the wilderness.
        fen->region_origin_x = ORIGIN_X;
        fen->region_origin_y = ORIGIN_Y;
        fen->world_offset_x = 2304;
        fen->world_offset_y = 1776;
        fen->local_tile_x = 10;
        fen->local_tile_y = 10;
        fen->options->members = 0;
        // Added before anyone else, so the local player takes place 0 in known_players and the
        // next player added takes place 1. Positions are in world units, 128 to a tile, and the 64
        // puts the character at the tile's centre.
        fen->local_player = fenclient_add_player(fen, ME, 10 * 128 + 64, 10 * 128 + 64, 0);
        fen->local_player->combat_level = 10;
        c.open_grid();
        make_model(terrain, MODEL_KEY_NONE, 8, TERRAIN_TAG_BASE);
        make_model(tree, MODEL_KEY_OBJECT + 0, 3, 0);
        make_model(door, MODEL_KEY_WALL_OBJECT + 0, 2, 0);
        // Face f stands for tile (12 + f, 14), so a pick of face 5 means tile (17, 14).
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
        // The level compared with an NPC's comes from these skills, not from combat_level. Against
        // 27 the level 20 Guard is weaker, while against the combat_level of 10 it would be
        // stronger.
        fen->skill_base[0] = fen->skill_base[1] = fen->skill_base[2] = 20;
        fen->skill_base[3] = 21;           // (20 + 20 + 20 + 21 + 27) / 4 = 27
    }

    // A tag_base of 0 leaves each tag at 0, so the tree and the door can be told only by their
    // key. Terrain faces get consecutive tags instead, one number per face.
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
        // The arrays get one slot more than there are picks, so they are never empty. picked_count
        // holds the real number and the spare slot stays null.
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
    // Two terrain faces are picked and the later one wins: face 5 gives x = 12 + 5 = 17.
    pick({{&terrain, 2}, {&terrain, 5}});
    EXPECT_EQ(build(), lines{"920 Walk here|"});
    EXPECT_EQ(fen->menu_items[0].x, 17);
    EXPECT_EQ(fen->menu_items[0].y, 14);

    // The click acts on the entries that build() left behind. With Walk here as the only entry, a
    // left click carries it out at once: the click is used up and no menu box opens.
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


// The entries of each kind of thing under the mouse with nothing selected.
TEST_F(menu, each_kind_under_the_mouse_gives_its_entries_once_in_the_order_added)
{
    fen->known_npc_count = 0;
    // The last argument is the definition: 0 is the Guard, 1 the Shopkeeper and 2 the Town crier.
    // The second is the server's index, which the Attack entry is later expected to carry.
    game_character* guard = fenclient_add_npc(fen, 40, 15 * 128 + 64, 12 * 128 + 64, 0, 0);
    fenclient_add_npc(fen, 41, 16 * 128 + 64, 12 * 128 + 64, 0, 1);
    fenclient_add_npc(fen, 42, 17 * 128 + 64, 12 * 128 + 64, 0, 2);
    game_character* bob = fenclient_add_player(fen, 9, 11 * 128 + 64, 11 * 128 + 64, 0);
    std::snprintf(bob->display_name, sizeof bob->display_name, "Bob");
    bob->combat_level = 7;
    fen->ground_item_count = 1;
    fen->ground_items[0] = ground_item_instance{};
    fen->ground_items[0].x = 13;
    fen->ground_items[0].y = 13;
    fen->ground_items[0].id = 0;
    game_model item_model;
    make_model(item_model, MODEL_KEY_GROUND_ITEM + 0, 2, 0);
    const int bob_at = 1;                     // in known_players, after the local player

    struct row {
        const char* what;
        std::vector<std::pair<game_model*, int>> picks;
        lines want;
    };
    // The billboard() calls run while the table is built, so its tags are in place before the loop
    // starts. They use the lowest faces, well clear of 60 to 62, which are tagged by hand below.
    // In the last row the ground is picked first as well as last, yet Walk here comes at the end.
    const std::vector<row> rows = {
        {"an attackable NPC below the player's level", {billboard(3, 0)},
         {"715 Attack|@yel@Guard @gr3@(level-20)", "720 Talk-to|@yel@Guard", "3700 Examine|@yel@Guard"}},
        {"an NPC with a command and no fight", {billboard(3, 1)},
         {"720 Talk-to|@yel@Shopkeeper", "725 Trade|@yel@Shopkeeper", "3700 Examine|@yel@Shopkeeper"}},
        {"an NPC with neither", {billboard(3, 2)}, {"720 Talk-to|@yel@Town crier", "3700 Examine|@yel@Town crier"}},
        {"a player outside the wilderness on a free world", {billboard(1, bob_at)},
         {"2810 Trade with|@whi@Bob @gr1@(level-7)", "2820 Follow|@whi@Bob @gr1@(level-7)"}},
        {"an object by three faces, its second command Examine", {{&tree, 0}, {&tree, 1}, {&tree, 2}},
         {"420 Chop|@cya@Tree", "3400 Examine|@cya@Tree"}},
        {"a wall object by two faces", {{&door, 0}, {&door, 1}},
         {"320 Open|@cya@Door", "2300 Close|@cya@Door", "3300 Examine|@cya@Door"}},
        {"a ground item's picture", {billboard(2, 0)}, {"220 Take|@lre@Bones", "3200 Examine|@lre@Bones"}},
        {"a ground item's model by two faces", {{&item_model, 0}, {&item_model, 1}},
         {"220 Take|@lre@Bones", "3200 Examine|@lre@Bones"}},
        {"tags that name nothing", {{&c.billboards, 60}, {&c.billboards, 61}, {&c.billboards, 62}}, {}},
        {"things, then the ground", {{&terrain, 1}, billboard(3, 1), {&door, 0}, {&terrain, 4}},
         {"720 Talk-to|@yel@Shopkeeper", "725 Trade|@yel@Shopkeeper", "3700 Examine|@yel@Shopkeeper",
          "320 Open|@cya@Door", "2300 Close|@cya@Door", "3300 Examine|@cya@Door", "920 Walk here|"}},
    };
    // Divided by 10000 these give 6, 19 and 30, while the known kinds are 1 to 3. The builder has
    // to pass over them without adding an entry.
    c.billboards.face_tag[60] = 65536;           // past every billboard kind
    c.billboards.face_tag[61] = 199999;
    c.billboards.face_tag[62] = 300001;
    for (const row& r : rows) {
        pick(r.picks);
        EXPECT_EQ(build(), r.want) << r.what;
    }

    // the entries carry what their actions send
    pick({billboard(3, 0)});
    build();
    // Attack carries the server's index, 40, whereas Examine below carries the definition's
    // number.
    EXPECT_EQ(fen->menu_items[0].index, 40);
    EXPECT_EQ(fen->menu_items[0].x, guard->world_x);
    // Building the menu also records the attack target, before any entry has been chosen.
    EXPECT_EQ(fen->attack_target, guard);
    EXPECT_EQ(fen->menu_items[2].index, 0);        // Examine: the definition
    pick({{&tree, 0}});
    build();
    EXPECT_EQ(fen->menu_items[0].x, 20);
    EXPECT_EQ(fen->menu_items[0].index, 2);        // direction
    EXPECT_EQ(fen->menu_items[0].param, 0);        // object id
    // a player's level text keeps the name's white at an even match
    bob->combat_level = 10;
    // Bob's 10 is measured against the local player's combat_level of 10. The skills, which give
    // 27, play no part between players.
    pick({billboard(1, bob_at)});
    EXPECT_EQ(build()[0], "2810 Trade with|@whi@Bob (level-10)");
    // an NPC above the player's level sorts after walking
    fen->skill_base[0] = fen->skill_base[1] = fen->skill_base[2] = 1;
    fen->skill_base[3] = 10;                       // (1 + 1 + 1 + 10 + 27) / 4 = 10
    pick({billboard(3, 0)});
    // The type doubles as the sort rank. Adding 2000 to 715 moves Attack past Walk here at 920, so
    // a plain left click walks instead of starting a fight with a stronger NPC.
    EXPECT_EQ(build()[0], "2715 Attack|@yel@Guard @red@(level-20)");
}

TEST_F(menu, members_worlds_and_the_wilderness_change_what_a_player_offers)
{
    fen->region_origin_y = 300;                  // map rows 2076 + region row: the wilderness
    game_character* bob = fenclient_add_player(fen, 9, 11 * 128 + 64, 11 * 128 + 64, 0);
    std::snprintf(bob->display_name, sizeof bob->display_name, "Bob");
    struct row {
        const char* what;
        int members, origin_y, bob_level;
        lines want;
    };
    // Attack depends on the place and its rank on the levels: against the player's 10, a Bob of 7
    // gives 805, ahead of walking, while 5 or 12 gives 2805, behind it. Duel appears only on a
    // members world and outside the wilderness.
    const row rows[] = {
        {"free world outside", 0, ORIGIN_Y, 7, {"2810 Trade with|@whi@Bob @gr1@(level-7)", "2820 Follow|@whi@Bob @gr1@(level-7)"}},
        {"members world outside", 1, ORIGIN_Y, 7,
         {"2806 Duel with|@whi@Bob @gr1@(level-7)", "2810 Trade with|@whi@Bob @gr1@(level-7)",
          "2820 Follow|@whi@Bob @gr1@(level-7)"}},
        {"wilderness, 3 below: attack first", 0, 300, 7,
         {"805 Attack|@whi@Bob @gr1@(level-7)", "2810 Trade with|@whi@Bob @gr1@(level-7)",
          "2820 Follow|@whi@Bob @gr1@(level-7)"}},
        {"wilderness, 5 below: attack after walking", 0, 300, 5,
         {"2805 Attack|@whi@Bob @gr2@(level-5)", "2810 Trade with|@whi@Bob @gr2@(level-5)",
          "2820 Follow|@whi@Bob @gr2@(level-5)"}},
        {"wilderness, higher: attack after walking", 0, 300, 12,
         {"2805 Attack|@whi@Bob @or1@(level-12)", "2810 Trade with|@whi@Bob @or1@(level-12)",
          "2820 Follow|@whi@Bob @or1@(level-12)"}},
        // the player stands in the wilderness, Bob on a row south of its edge
        {"Bob south of the edge on a members world", 1, 2203 - 1776 - 11, 7,
         {"2806 Duel with|@whi@Bob @gr1@(level-7)", "2810 Trade with|@whi@Bob @gr1@(level-7)",
          "2820 Follow|@whi@Bob @gr1@(level-7)"}},
    };
    for (const row& r : rows) {
        fen->options->members = r.members;
        fen->region_origin_y = r.origin_y;
        // With this origin of 416, region row 0 is map row 2192 and Bob's row 11 is 2203. Only the
        // player is inside, and that is not enough for Attack to be offered.
        if (r.origin_y == 2203 - 1776 - 11)
            fen->local_tile_y = 0;                // the player at map row 2192: inside
        else
            fen->local_tile_y = 10;
        bob->combat_level = static_cast<int16_t>(r.bob_level);
        billboards = 0;
        pick({billboard(1, 1)});
        EXPECT_EQ(build(), r.want) << r.what;
    }
}

TEST_F(menu, a_pending_item_spell_or_wiki_lookup_changes_every_kind_and_the_ground)
{
    fenclient_add_npc(fen, 40, 15 * 128 + 64, 12 * 128 + 64, 0, 0);
    game_character* bob = fenclient_add_player(fen, 9, 11 * 128 + 64, 11 * 128 + 64, 0);
    std::snprintf(bob->display_name, sizeof bob->display_name, "Bob");
    bob->combat_level = 10;
    fen->ground_item_count = 1;
    fen->ground_items[0] = ground_item_instance{};
    fen->ground_items[0].id = 0;
    // One pick of each kind, with the ground last. It is called afresh for each row and starts the
    // billboard faces over, so the same three tags are rewritten.
    const auto everything = [&] {
        billboards = 0;
        return std::vector<std::pair<game_model*, int>>{billboard(3, 0), billboard(1, 1), billboard(2, 0),
                                                        {&tree, 0}, {&door, 0}, {&terrain, 3}};
    };
    struct row {
        const char* what;
        int item, spell, wiki;
        lines want;
    };
    // In the item and spell columns -1 means none. Spell n has target type n in the definitions,
    // so the spell rows go through the types 0 to 6 one by one. Walk here is missing from each
    // row, because a pending action replaces the usual ground entry.
    const row rows[] = {
        {"an item in hand", 5, -1, 0,
         {"710 Use Knife with|@yel@Guard", "810 Use Knife with|@whi@Bob (level-10)", "210 Use Knife with|@lre@Bones",
          "410 Use Knife with|@cya@Tree", "310 Use Knife with|@cya@Door"}},
        {"a spell on oneself", -1, 0, 0, {"1000 Cast Spell0 on self|"}},
        {"a spell on characters", -1, 2, 0,
         {"700 Cast Spell2 on|@yel@Guard", "800 Cast Spell2 on|@whi@Bob (level-10)"}},
        {"a spell on players only", -1, 1, 0, {"800 Cast Spell1 on|@whi@Bob (level-10)", "1000 Cast Spell1 on self|"}},
        {"a spell on items", -1, 3, 0, {"200 Cast Spell3 on|@lre@Bones"}},
        {"a spell on walls", -1, 4, 0, {"300 Cast Spell4 on|@cya@Door"}},
        {"a spell on objects", -1, 5, 0, {"400 Cast Spell5 on|@cya@Tree"}},
        {"a spell on the ground", -1, 6, 0, {"900 Cast Spell6 on ground|"}},
        {"wiki lookups, none for players or the ground", -1, -1, 1,
         {"102 Wiki lookup|@yel@Guard", "102 Wiki lookup|@lre@Bones", "102 Wiki lookup|@cya@Tree",
          "102 Wiki lookup|@cya@Door"}},
    };
    // The selected item is an inventory slot, not an item number: slot 5 holds item 1, the Knife.
    // The count of 6 makes that slot part of the inventory.
    fen->inventory_item_count = 6;
    fen->inventory_items[5] = 1;
    std::snprintf(fen->selected_item_name, sizeof fen->selected_item_name, "Knife");
    fen->options->wiki_lookup = 1;
    for (const row& r : rows) {
        fen->selected_item = r.item;
        fen->selected_spell = r.spell;
        fen->wiki_mode = static_cast<uint8_t>(r.wiki);
        pick(everything());
        EXPECT_EQ(build(), r.want) << r.what;
    }
    // the ground cast lands on the terrain face's tile, the self cast names the spell
    fen->selected_spell = 6;
    // The last row of the table left wiki mode on, so it is cleared before the spell is tried
    // alone. Terrain face 3 then gives x = 12 + 3 = 15, and the index is the spell's number.
    fen->wiki_mode = 0;
    pick({{&terrain, 3}});
    build();
    EXPECT_EQ(fen->menu_items[0].x, 15);
    EXPECT_EQ(fen->menu_items[0].index, 6);
    // with the option off wiki mode gives nothing at all
    fen->selected_spell = -1;
    // Wiki mode still holds back the normal entries while the option withholds the lookups, so not
    // even Walk here is left.
    fen->wiki_mode = 1;
    fen->options->wiki_lookup = 0;
    pick(everything());
    EXPECT_EQ(build(), lines{});
}

TEST_F(menu, wiki_lookup_pages_name_the_kind_the_id_and_the_bare_name_encoded)
{
    fen->options->wiki_lookup = 1;
    fen->wiki_mode = 1;
    fenclient_add_npc(fen, 40, 15 * 128 + 64, 12 * 128 + 64, 0, 2);
    pick({billboard(3, 0), {&door, 0}, {&door, 1}});
    build();
    // The two door faces give two lookups here, unlike the normal entries, which are added once
    // per object. The assertion stops the test before it reads entries that were not built.
    ASSERT_EQ(fen->menu_count, 3);               // a wall object once per picked face
    EXPECT_STREQ(fen->menu_items[0].extra, "Special:Lookup?type=npc&id=2&name=Town%20crier");
    EXPECT_STREQ(fen->menu_items[1].extra, "Special:Lookup?type=wallobject&id=0&name=Door");
    // a long punctuated name is cut before an escape that would not fit
    fen->menu_count = 0;
    // The colour code at the front must not reach the page name. Each apostrophe becomes the three
    // characters %27, so fifty of them need 150, far more than the text can hold.
    const std::string quotes = "@cya@" + std::string(50, '\'');
    fenclient_add_wiki_lookup_item(fen, quotes.c_str(), "object", 7);
    ASSERT_EQ(fen->menu_count, 1);
    const std::string page = fen->menu_items[0].extra;
    EXPECT_EQ(page.size(), 63u);
    EXPECT_EQ(page.rfind("Special:Lookup?type=object&id=7&name=%27", 0), 0u);
}

TEST_F(menu, texts_are_cut_to_63_and_a_full_menu_takes_no_more)
{
    const std::string long_name(100, 'a');
    menu_item* m = fenclient_add_menu_item(fen, MENU_CANCEL, long_name.c_str(), long_name.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::strlen(m->action), 63u);
    EXPECT_EQ(std::strlen(m->target), 63u);
    // Only the count is raised to pretend that the menu is full. The next add has to return null
    // and leave the count as it was; build() later sets it back to 0.
    fen->menu_count = fen->menu_capacity;
    EXPECT_EQ(fenclient_add_menu_item(fen, MENU_CANCEL, "Cancel", ""), nullptr);
    EXPECT_EQ(fen->menu_count, fen->menu_capacity);

    // many picks grow the arrays to six entries a pick
    std::vector<std::pair<game_model*, int>> picks(40, {&terrain, 0});
    pick(picks);
    EXPECT_EQ(build(), lines{"920 Walk here|"});
    EXPECT_EQ(fen->menu_capacity, 240);
}

} // namespace
