// The optional extras: herblaw names by table size, world and option; NPC
// looks rolled with the shared generator and the one growth of the table;
// ground item label colours; texture flat colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "custom/custom.h"
#include "custom/diverse-npcs.h"
#include "custom/ground_items.h"
#include "custom/herblaw.h"
#include "custom/texture_colours.h"
#include "fenclient.h"
#include "game/client_game.h"
#include "game_character.h"
#include "game_data.h"
#include "options.h"
#include "scene.h"
#include "utility.h"

namespace {

// Checks the optional extras against the global `game_data` tables, which the tests either fill
// with synthetic entries or load through a real `client_game`. The expected values depend on how
// long a table is and which ids it holds, so a test builds its table first, calls the extra, then
// reads the entries back. `game_data`, `fenclient_extra_hooks` and the NPC growth state outlive a
// single test, so tests that change them put them back at the end. The last tests call the colour
// tables directly and then through the drawing call.
std::string plain(int id)
{
    return "item" + std::to_string(id);
}

// A fresh item table of `count` items named "itemN"; `members` ids become
// the placeholder a free world shows.
void make_items(int count, const std::vector<int>& members = {})
{
    // Frees the previous table first, since the rename test calls this helper once per row.
    game_data_free();
    game_data.item_count = count;
    game_data.items.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        // Each text is its own heap copy because entries are freed one by one, as the placeholder
        // loop below does; a shared literal would break that.
        game_data.items[static_cast<size_t>(i)].name = duplicate_string(plain(i).c_str());
        game_data.items[static_cast<size_t>(i)].description = duplicate_string("plain");
    }
    for (int id : members) {
        std::free(game_data.items[static_cast<size_t>(id)].name);
        game_data.items[static_cast<size_t>(id)].name = duplicate_string("Members object");
    }
}

// A fresh NPC table of `count` definitions named "npcN".
void make_npcs(int count)
{
    game_data_free();
    // The table grows once until this reset, so without it a second table built in the same
    // process would get no variants.
    diverse_npcs_reset();
    game_data.npc_count = count;
    game_data.npcs.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        npc_definition& d = game_data.npcs[static_cast<size_t>(i)];
        d.name = duplicate_string(("npc" + std::to_string(i)).c_str());
        d.description = duplicate_string("plain");
        d.command = duplicate_string("");
        // Hair, skin and animation values are recognisable, so a test can tell an inherited field
        // from one the variant sets: slot 1 holds 101.
        d.hair_colour = 0x111111;
        d.skin_colour = 0x222222;
        for (int s = 0; s < NPC_ANIMATION_COUNT; s++)
            d.animations[s] = static_cast<int16_t>(100 + s);
    }
}

// Returns a copy of the text, so names can be compared by content and kept after the table is
// freed. The name must not be null.
std::string name_of(int id)
{
    return game_data.items[static_cast<size_t>(id)].name;
}

struct rename_case {
    int count = 0;
    int members = 0;
    std::vector<int> placeholders;
    std::vector<std::pair<int, std::string>> names;   // id, expected name ("" plain)
};

} // namespace

TEST(CustomHerblaw, NamesFollowTheTableSizeAndTheWorld)
{
    // The number in brackets counts down through a group: 474, 475 and 476 become (3), (2) and
    // (1). Sizes such as 223 cut a group short, and 221 and 222 still get (4) and (3). In the free
    // world, 477 to 479 stay placeholders while 480 starts the next group at (3).
    const rename_case cases[] = {
        {48, 1, {}, {{0, ""}, {47, ""}}},
        {223, 1, {}, {{221, "item221 (4)"}, {222, "item222 (3)"}, {165, ""}}},
        {454, 1, {}, {{165, "Unidentified guam leaf"}, {435, "Unidentified marrentill"},
                      {443, "Unidentified dwarf weed"}, {444, ""}, {453, ""}, {224, "item224 (1)"}}},
        {475, 1, {}, {{454, "Unfinished guam potion"}, {463, "Unfinished dwarf weed potion"},
                      {474, "item474 (3)"}}},
        {933, 1, {}, {{474, "item474 (3)"}, {475, "item475 (2)"}, {476, "item476 (1)"}, {500, "item500 (1)"},
                      {501, ""}, {566, "item566 (3)"}, {571, "item571 (1)"}, {932, ""}}},
        {1290, 1, {}, {{933, "Unidentified rare herb"}, {935, "Unfinished torstol potion"},
                       {1052, "Unfinished shamanic potion"}, {1074, "Unfinished jangerberry potion"},
                       {963, "item963 (3)"}, {965, "item965 (1)"}, {934, ""}}},
        // a free world: no herb names, members groups left whole
        {1290, 0, {222, 223, 224, 477, 478, 479},
         {{165, ""}, {454, ""}, {933, ""}, {221, "item221 (4)"}, {222, "Members object"},
          {223, "Members object"}, {474, "item474 (3)"}, {477, "Members object"}, {480, "item480 (3)"},
          {965, "item965 (1)"}}},
    };
    for (const rename_case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " members " + std::to_string(c.members));
        make_items(c.count, c.placeholders);
        herblaw_rename_items(c.members);
        for (const auto& [id, expected] : c.names)
            EXPECT_EQ(name_of(id), expected.empty() ? plain(id) : expected) << "item " << id;
        // Renaming must change texts in place and leave the table's length alone.
        ASSERT_EQ(game_data.item_count, c.count);
    }
    // The loop ends on a free world's table, so a fresh one is built for the descriptions. Item
    // 441 lies among the renamed herbs, while 444 is just past the last one, 443.
    make_items(454);
    herblaw_rename_items(1);
    EXPECT_STREQ(game_data.items[441].description, "It's leaking foul smelling sap, I need to process it very carefully");
    EXPECT_STREQ(game_data.items[444].description, "plain");
    game_data_free();
}

// The sample world's 48 items, loaded by the real start-up with the hooks
// registered: no option or world changes a name, and with the option off
// no hook runs at all.
TEST(CustomHerblaw, TheSampleWorldsItemsLoadUntouched)
{
    // The hooks have to be in place before `client_game` is constructed, because the items are
    // loaded during its start-up.
    custom_register(&fenclient_extra_hooks);
    std::vector<std::string> reference;
    for (const char* extra : {"rename_herblaw_items = 0\n", "rename_herblaw_items = 1\n",
                              "rename_herblaw_items = 1\nmembers = 1\n"}) {
        SCOPED_TRACE(extra);
        client_game game("", extra);
        ASSERT_NE(game.fen, nullptr) << game.error;
        ASSERT_EQ(game_data.item_count, 48);
        std::vector<std::string> names;
        for (int i = 0; i < game_data.item_count; i++)
            names.push_back(game_data.items[static_cast<size_t>(i)].name);
        // The first pass, with the option off, supplies the reference; the two later passes are
        // compared with it.
        if (reference.empty())
            reference = names;
        EXPECT_EQ(names, reference);
    }
    fenclient_extra_hooks = {};
}

TEST(CustomNpcs, RollsComeFromTheSharedGenerator)
{
    EXPECT_EQ(diverse_npcs_roll(0, 4), 3);
    EXPECT_EQ(diverse_npcs_roll(3, 4), 1);
    // With one choice, 0 is the sole result in range, whatever the seed.
    for (int seed : {0, 1, 77, 4999})
        EXPECT_EQ(diverse_npcs_roll(seed, 1), 0);
}

TEST(CustomNpcs, TheTableGrowsOnceAndVariantsCarryTheirLooks)
{
    // Variants are appended after the base table, so their ids are written as T plus an offset.
    // 800 is large enough to hold each base id used below.
    constexpr int T = 800;
    make_npcs(T);
    EXPECT_EQ(diverse_npcs_get_type(11, 0), T + 2);
    ASSERT_EQ(game_data.npc_count, T + 90);
    // The storage grows by 100 entries while the count grows by 90, so the vector is ten entries
    // longer than the counted table.
    ASSERT_EQ(game_data.npcs.size(), static_cast<size_t>(T + 100));
    // This reference is taken after the growth; one taken before it could dangle when the vector
    // reallocates.
    const npc_definition& v = game_data.npcs[T + 2];
    // The variant sets its own hair colour and animation 0. Skin colour and animation 1 still hold
    // the values of base 11.
    EXPECT_EQ(v.hair_colour, 0xFF4000);
    EXPECT_EQ(v.skin_colour, 0x222222);
    EXPECT_EQ(v.animations[0], 5);
    EXPECT_EQ(v.animations[1], 101);
    EXPECT_STREQ(v.name, "npc11");
    EXPECT_NE(v.name, game_data.npcs[11].name);   // its own text, freed on its own
    EXPECT_EQ(diverse_npcs_get_type(11, 3), T + 0);
    EXPECT_EQ(game_data.npc_count, T + 90);        // no second growth
    // Type 12 has no variants, so it comes back unchanged for each index tried.
    for (int index : {0, 1, 2, 3, 500})
        EXPECT_EQ(diverse_npcs_get_type(12, index), 12);
    EXPECT_EQ(diverse_npcs_get_type(11, 0), diverse_npcs_get_type(11, 0));

    // The growth also rewrites texts of existing entries: 165 gets a new name, while 421 gets a
    // new description and keeps its name.
    EXPECT_STREQ(game_data.npcs[165].name, "Zembo");
    EXPECT_STREQ(game_data.npcs[421].description, "A warrior from Corvassa");
    EXPECT_STREQ(game_data.npcs[421].name, "npc421");
    EXPECT_STREQ(game_data.npcs[T + 81].name, "Tormented Warrior");
    EXPECT_STREQ(game_data.npcs[T + 79].description, "A warrior from Corvassa");
    EXPECT_STREQ(game_data.npcs[T + 79].name, "Tribeswoman");
    // Slots 4 and 7 would read 104 and 107 had they been inherited from a base made by
    // `make_npcs`.
    EXPECT_EQ(game_data.npcs[T + 80].animations[4], -1);
    EXPECT_EQ(game_data.npcs[T + 80].animations[7], 87);

    // every look of a base is reachable, each the variant's own record
    bool giantess = false;
    bool banker = false;
    // The look follows from the NPC's index, so a sweep of indexes is needed to land on a given
    // variant. A flag stays false if its variant is not rolled or carries the wrong text.
    for (int index = 0; index < 400; index++) {
        if (diverse_npcs_get_type(61, index) == T + 38)
            giantess = std::string(game_data.npcs[T + 38].name) == "Giantess";
        if (diverse_npcs_get_type(95, index) == T + 16)
            banker = std::string(game_data.npcs[T + 16].description) == "She can look after my money";
    }
    EXPECT_TRUE(giantess);
    EXPECT_TRUE(banker);
    game_data_free();
    diverse_npcs_reset();
}

// Tables short of the full game's: bases past the end get no variants and
// no text is written past it (ASan watches).
TEST(CustomNpcs, AShortTableGrowsWithinItsBounds)
{
    // The sizes straddle the bases used: 6 holds neither 11 nor 318, 300 holds just 11, and 777
    // holds both.
    for (int count : {6, 300, 777}) {
        SCOPED_TRACE(count);
        make_npcs(count);
        const int type = diverse_npcs_get_type(318, 0);
        EXPECT_EQ(game_data.npc_count, count + 90);
        // A base past the end returns its own id. With 777 entries, 318 may roll its own look or
        // an appended one, hence the two accepted outcomes.
        EXPECT_TRUE(count <= 318 ? type == 318 : type == 318 || type >= count) << type;
        EXPECT_EQ(diverse_npcs_get_type(11, 0), count > 11 ? count + 2 : 11);
        // The entry at offset 81 has a name just for the 777 table, the one whose last index is
        // 776; for 6 and 300 its name stays null.
        EXPECT_EQ(game_data.npcs[static_cast<size_t>(count + 81)].name == nullptr, count <= 776);
    }
    game_data_free();
    diverse_npcs_reset();
}

// Through the real record: an NPC taken in before the growth keeps its type
// and its definition; one taken in with the option on gets its look.
TEST(CustomNpcs, AnNpcHeldAcrossTheGrowthKeepsItsDefinition)
{
    custom_register(&fenclient_extra_hooks);
    client_game game("", "diversify_npcs = 0\n");
    ASSERT_NE(game.fen, nullptr) << game.error;
    EXPECT_EQ(game_data.npc_count, 6);
    constexpr int T = 800;
    // Replaces the six sample NPCs with a table long enough to hold type 11, after start-up has
    // finished with its own.
    make_npcs(T);
    game_character* held = fenclient_add_npc(game.fen, 7, 0, 0, 0, 11);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->npc_type, 11);
    EXPECT_EQ(game_data.npc_count, T);   // option off: no growth
    // The option is read when an NPC is added, so changing it affects the next NPC and not the one
    // already held.
    game.fen->options->diversify_npcs = 1;
    // Index 0 with type 11 gives T + 2, the same result as the direct call
    // `diverse_npcs_get_type(11, 0)`.
    game_character* rolled = fenclient_add_npc(game.fen, 0, 0, 0, 0, 11);
    ASSERT_NE(rolled, nullptr);
    EXPECT_EQ(rolled->npc_type, T + 2);
    // An NPC stores its type as an index, and growth appends behind the old entries, so 11 still
    // names the same definition.
    EXPECT_EQ(held->npc_type, 11);
    EXPECT_STREQ(game_data.npcs[static_cast<size_t>(held->npc_type)].name, "npc11");
    fenclient_extra_hooks = {};
    diverse_npcs_reset();
}

TEST(CustomGroundItems, LabelColoursByItem)
{
    // Ids without a colour give 0, including -1 and 65535. Many entries sit on either side of a
    // range's edge, such as 443 with a colour and 444 without.
    const std::pair<int, int> cases[] = {
        {0, 0},           {-1, 0},          {38, 0xFFFFFF},   {40, 0x00DE00},   {64, 0x99B2CC},
        {1260, 0x99B2CC}, {1261, 0xB2CC99}, {1262, 0x00FFFF}, {395, 0},         {396, 0x00FFFF},
        {409, 0x00FFFF},  {410, 0},         {437, 0},         {438, 0x31B131},  {443, 0x31B131},
        {444, 0},         {522, 0xBB00FF},  {528, 0},         {544, 0xBB00FF},  {619, 0x8E1400},
        {620, 0},         {1276, 0xFF0044}, {1278, 0xFF0044}, {1279, 0},        {65535, 0},
    };
    for (const auto& [id, colour] : cases)
        EXPECT_EQ(get_ground_item_text_colour(id), colour) << "item " << id;
}

TEST(CustomTextures, FlatColoursAsFills)
{
    EXPECT_EQ(get_texture_flat_colour(15), -32768);
    EXPECT_EQ(get_texture_flat_colour(2), get_texture_flat_colour(23));
    EXPECT_EQ(get_texture_flat_colour(36), get_texture_flat_colour(49));
    EXPECT_NE(get_texture_flat_colour(1), get_texture_flat_colour(2));
    EXPECT_EQ(get_texture_flat_colour(1), static_cast<int16_t>(scene_rgb_to_fill(80, 145, 255)));
    for (int id : {1, 2, 15, 29, 30, 48, 49})
        EXPECT_EQ(has_texture_flat_colour(id), 1) << id;
    // An id without a flat colour is returned unchanged, even when it is negative or far past the
    // table.
    for (int id : {0, 4, 5, 50, 1000, -1}) {
        EXPECT_EQ(has_texture_flat_colour(id), 0) << id;
        EXPECT_EQ(get_texture_flat_colour(id), id) << id;
    }
    // Flat colours have to be negative so that they cannot be confused with texture ids, which
    // start at 0 and are passed through as they are.
    for (int id = 0; id < 50; id++) {
        if (has_texture_flat_colour(id)) {
            EXPECT_LT(get_texture_flat_colour(id), 0) << id;
        }
    }
}

// The registered table labels a ground item of the sample world while the
// option is on; without the option, or without the table, none is queued.
TEST(CustomGroundItems, TheRegisteredTableLabelsGroundItems)
{
    client_game game("", "ground_item_text = 1\n");
    ASSERT_NE(game.fen, nullptr) << game.error;
    // The rows below draw items up to id 40, so the sample table must reach past it.
    ASSERT_GT(game_data.item_count, 40);
    fenclient* fen = game.fen;
    const struct {
        bool registered;
        int option;
        int item;
        int labels;
    } cases[] = {{true, 1, 38, 1}, {true, 1, 40, 1}, {true, 1, 10, 0}, {true, 0, 38, 0}, {false, 1, 38, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Clearing first makes each row independent: the last row needs the table absent although
        // earlier rows registered it.
        fenclient_extra_hooks = {};
        if (c.registered)
            custom_register(&fenclient_extra_hooks);
        fen->options->ground_item_text = c.option;
        // Labels add up in this counter, so without the reset the second row would find 2 instead
        // of 1.
        fen->ground_item_label_count = 0;
        fenclient_draw_ground_item(fen, 100, 100, 20, 20, c.item, 0, 0);
        // Stops the test on a mismatch, so `ground_item_labels[0]` below is read just when a label
        // was queued.
        ASSERT_EQ(fen->ground_item_label_count, c.labels);
        if (c.labels) {
            EXPECT_EQ(fen->ground_item_labels[0].colour, get_ground_item_text_colour(c.item));
        }
    }
    fenclient_extra_hooks = {};
    fen->ground_item_label_count = 0;
}
