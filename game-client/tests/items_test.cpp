// Item and number helpers: carried counts, runes and the staffs that stand
// in for them, numbers and amounts by the player's options, and the
// wilderness depth.
#include <gtest/gtest.h>

#include <string>

#include "menu_fixture.h"

namespace {

// The item table is shared through the global game_data, so each test gets a fresh one and hands
// it back in TearDown. Ids used below must stay under 700. Item 1 is the only one marked not
// stackable; the other entries keep their defaults.
struct items : ::testing::Test {
    bare_client c;
    fenclient* fen = c.fen;
    void SetUp() override
    {
        game_data.items.assign(700, item_definition{});
        game_data.item_count = 700;
        game_data.items[1].not_stackable = 1;    // a sword
    }
    void TearDown() override { game_data_free(); }
    void carry(std::initializer_list<std::pair<int, int>> slots)
    {
        // Replaces the whole inventory instead of adding to it: slots fill from 0 and every filled
        // slot is marked as not worn. Slots past the new count keep what they held before.
        fen->inventory_item_count = 0;
        for (auto [id, amount] : slots) {
            fen->inventory_items[fen->inventory_item_count] = id;
            fen->inventory_amounts[fen->inventory_item_count] = amount;
            fen->inventory_equipped[fen->inventory_item_count] = 0;
            fen->inventory_item_count++;
        }
    }
};

TEST_F(items, counts_take_slots_of_single_items_and_amounts_of_stacks)
{
    // Item 1 is not stackable, so its three slots count as 3, while the single slot of item 10
    // counts as its amount, 1500.
    carry({{1, 1}, {10, 1500}, {1, 1}, {1, 1}});
    EXPECT_EQ(fenclient_get_inventory_count(fen, 1), 3);
    EXPECT_EQ(fenclient_get_inventory_count(fen, 10), 1500);
    EXPECT_EQ(fenclient_get_inventory_count(fen, 11), 0);
    fen->inventory_item_count = 99;              // a count past the table reads the table only
    EXPECT_EQ(fenclient_get_inventory_count(fen, 1), 3);
}

TEST_F(items, runes_are_carried_or_stood_in_for_by_a_worn_staff)
{
    struct row {
        const char* what;
        // A negative id is also used: it puts the staff of that id in slot 0 without wearing it,
        // so -615 means 615 carried only.
        int worn;                                 // item worn in slot 0, 0 none
        int rune, rune_amount, rune_id, count, want;
    };
    const row rows[] = {
        {"enough carried", 0, 31, 5, 31, 5, 1},
        {"too few carried", 0, 31, 4, 31, 5, 0},
        {"none carried, a staff worn", 615, 0, 0, 31, 100, 1},
        {"every staff of each rune", 102, 0, 0, 32, 1, 1},
        {"a staff of another rune", 197, 0, 0, 32, 1, 0},
        {"a staff carried, not worn", -615, 0, 0, 31, 1, 0},
        {"nothing needed of nothing", 0, 0, 0, 35, 0, 1},
    };
    for (const row& r : rows) {
        carry({});
        if (r.worn != 0) {
            carry({{r.worn < 0 ? -r.worn : r.worn, 1}});
            fen->inventory_equipped[0] = r.worn > 0;
        }
        // No row has both a staff and runes, so the rune always lands in slot 0 here.
        if (r.rune_amount > 0) {
            fen->inventory_items[fen->inventory_item_count] = r.rune;
            fen->inventory_amounts[fen->inventory_item_count++] = r.rune_amount;
        }
        EXPECT_EQ(fenclient_has_runes(fen, r.rune_id, r.count), r.want) << r.what;
    }
    carry({{684, 1}});
    fen->inventory_equipped[0] = 1;
    EXPECT_EQ(fenclient_is_item_equipped(fen, 684), 1);
    EXPECT_EQ(fenclient_is_item_equipped(fen, 685), 0);
}

TEST_F(items, numbers_and_amounts_follow_the_options)
{
    struct row {
        int commas, condense, value;
        const char* number;
        const char* amount;
    };
    // Only amounts are condensed; the plain number ignores that option. Condensing starts at
    // 100000, so 99999 is still written in full, and from the rows 100000 gives 100K and 10000000
    // gives 10M, each behind a colour code.
    const row rows[] = {
        {1, 1, 12345, "12,345", "12,345"},
        {0, 1, 12345, "12345", "12345"},
        {1, 1, 99999, "99,999", "99,999"},
        {0, 1, 100000, "100000", "@whi@100K"},
        {0, 1, 10000000, "10000000", "@gre@10M"},
        {1, 0, 10000000, "10,000,000", "10,000,000"},
        {0, 0, -5, "-5", "-5"},
    };
    for (const row& r : rows) {
        fen->options->number_commas = r.commas;
        fen->options->condense_item_amounts = r.condense;
        char text[32];
        fenclient_format_number(fen, r.value, text, sizeof text);
        EXPECT_STREQ(text, r.number) << r.value;
        fenclient_format_item_amount(fen, r.value, text, sizeof text);
        EXPECT_STREQ(text, r.amount) << r.value;
    }
}

TEST_F(items, the_wilderness_depth_counts_rows_north_of_its_edge)
{
    fen->world_offset_x = 2304;
    fen->world_offset_y = 1776;
    struct row {
        int map_x, map_y, want;
    };
    // Depth is 2203 minus map_y, so 2100 gives 103 and 2300 gives -97, negative south of the edge.
    // From map_x 2640 on the answer is a fixed -50: at y 2000, column 2639 still gives 203.
    const row rows[] = {{2400, 2203, 0}, {2400, 2202, 1}, {2400, 2100, 103}, {2400, 2300, -97}, {2640, 2000, -50}, {2639, 2000, 203}};
    for (const row& r : rows) {
        fen->region_origin_x = 48;
        fen->region_origin_y = 300;
        // The map position is the sum of world offset, region origin and local tile, so the local
        // tile is what remains. For 2400, 2203 that is 48 and 127.
        fen->local_tile_x = r.map_x - 2304 - 48;
        fen->local_tile_y = r.map_y - 1776 - 300;
        EXPECT_EQ(fenclient_get_wilderness_depth(fen), r.want) << r.map_x << "," << r.map_y;
    }
}

} // namespace
