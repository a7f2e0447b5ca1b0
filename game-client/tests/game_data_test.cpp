// Definitions from a configuration archive written here column by column, at
// the three layouts (48, 49 to 56, 57 on), with the number conversions, the
// model registry, free worlds and the data that ends early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_data.h"
#include "utility.h"

// The engine's archive reader calls back into the client game's decoder;
// naming it here links it in ahead of the engine.
int (*game_data_test_decoder)(uint8_t*, int, const uint8_t*, int, int) = &bzip_decompress;

namespace {

// string.dat and integer.dat as they are written: texts with zero bytes,
// big-endian numbers.
struct config_writer {
    std::string strings;
    std::vector<uint8_t> integers;

    // The zero byte goes in for an empty text as well, so each text takes at least one byte and
    // the texts after it keep their places.
    void text(const std::string& s) { strings += s; strings.push_back('\0'); }
    // The cast keeps the low eight bits, which lets u16 and u32 pass whole numbers down: u16(275)
    // writes 1, then 19, as 275 is 256 + 19.
    void u8(uint32_t v) { integers.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) { u8(v >> 8); u8(v); }
    void u32(uint32_t v) { u16(v >> 16); u16(v); }
};

// An unpacked archive of stored (not compressed) entries.
std::vector<uint8_t> archive_of(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    std::vector<uint8_t> a;
    // Writes the lowest `bytes` bytes of v, highest first: put(2, 2) gives 00 02, and put(300, 3)
    // gives 00 01 2c.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; i--) a.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The archive opens with a two-byte entry count, then a ten-byte header for each entry: a
    // four-byte name hash and two three-byte sizes.
    put(static_cast<uint32_t>(entries.size()), 2);
    for (const auto& [name, data] : entries) {
        put(get_entry_hash(name.c_str()), 4);
        // The size is written twice with the same value, because the data is stored as it is and
        // takes as much room in the archive as unpacked.
        put(static_cast<uint32_t>(data.size()), 3);
        put(static_cast<uint32_t>(data.size()), 3);
    }
    // The data follows all the headers in the same order. No offsets are written, so the two loops
    // must run over the entries alike.
    for (const auto& e : entries) a.insert(a.end(), e.second.begin(), e.second.end());
    return a;
}

// Two of every kind; the second item is a members item, the spell has five runes.
config_writer sample_config(int version)
{
    // Each block writes a count and then one column after another, so in a pair of calls the first
    // value is the first record's and the second the second's. The order of the calls is the
    // format: a column added, moved or left out shifts everything behind it, which is why the
    // tests also check the prayers at the very end.
    config_writer w;
    w.u16(2);                                            // items
    w.text("Coins"); w.text("Sword");
    w.text("Lovely money"); w.text("Sharp");
    w.text(""); w.text("Wield");
    w.u16(10); w.u16(7);                                 // sprites
    // Up to version 48 a price has two bytes, and 65535 is the largest. Later prices have four,
    // where a number above 99999999 stands for a negative one: 99999999 - 100000005 = -6, while
    // 99999999 itself stays.
    if (version <= 48) { w.u16(1); w.u16(65535); } else { w.u32(100000005); w.u32(99999999); }
    w.u8(0); w.u8(1);                                    // not stackable
    w.u8(9); w.u8(9);                                    // dropped column
    w.u16(0); w.u16(16);                                 // wear mask
    w.u32(100000000); w.u32(0xff00);                     // mask colour
    // Layouts up to 48 lack both columns; the loader then has to leave the two fields at 0 and go
    // straight on to the NPC count.
    if (version > 48) { w.u8(0); w.u8(1); w.u8(0); w.u8(1); }   // untradeable, members

    w.u16(2);                                            // NPCs
    w.text("Rat"); w.text("Guard");
    w.text("Small"); w.text("Tall");
    // Four columns, one for each level: the rat gets 1 to 4, the guard 20 to 23.
    for (int k = 0; k < 4; k++) { w.u8(1 + k); w.u8(20 + k); }   // combat levels
    w.u8(1); w.u8(0);                                    // attackable
    // Unlike the columns around it this runs record by record, twelve bytes for one NPC and then
    // twelve for the next. The guard's start at 12, and the last byte of each, 255, is to be read
    // as -1.
    for (int n = 0; n < 2; n++) for (int k = 0; k < 12; k++) w.u8(k == 11 ? 255 : n * 12 + k);
    for (int k = 0; k < 4; k++) { w.u32(k); w.u32(100000001); }  // colours
    w.u16(100); w.u16(145);                              // width
    w.u16(90); w.u16(220);                               // height
    w.u8(6); w.u8(7); w.u8(8); w.u8(9); w.u8(10); w.u8(11);
    // The command column comes with the versions above 56, so under 49 and 48 the guard's command
    // must be empty.
    if (version > 56) { w.text(""); w.text("Pickpocket"); }

    w.u16(2);                                            // textures
    w.text("water"); w.text("wall");
    w.text(""); w.text("ivy");

    w.u16(2);                                            // animations
    w.text("head1"); w.text("fbody1");
    w.u32(1); w.u32(0x6644aa);
    w.u8(1); w.u8(2 | 4);
    w.u8(1); w.u8(0);
    w.u8(0); w.u8(1);
    w.u8(0); w.u8(3);

    w.u16(3);                                            // objects
    w.text("Tree"); w.text("Oak"); w.text("Sign");
    w.text("A tree"); w.text("An oak"); w.text("Read me");
    w.text("Chop"); w.text("Chop"); w.text("Read");
    w.text("Examine"); w.text("Examine"); w.text("Examine");
    // The first two names differ only in case and must share one model; "na" must not register
    // any.
    w.text("Tree"); w.text("tree"); w.text("na");
    w.u8(1); w.u8(2); w.u8(1);
    w.u8(1); w.u8(2); w.u8(1);
    w.u8(1); w.u8(1); w.u8(0);
    w.u8(0); w.u8(0); w.u8(96);

    w.u16(2);                                            // wall objects
    w.text("Door"); w.text("Fence");
    w.text("A door"); w.text("A fence");
    w.text("Open"); w.text("WalkTo");
    w.text("Examine"); w.text("Examine");
    w.u16(192); w.u16(275);
    w.u32(12345678); w.u32(100000001);
    // 99999999 + 0x7fff is 100032766, which converts to 99999999 - 100032766 = -32767.
    w.u32(4); w.u32(99999999 + 0x7fff);
    w.u8(1); w.u8(0);
    w.u8(0); w.u8(1);

    w.u16(2);                                            // roofs
    w.u8(64); w.u8(80);
    w.u8(2); w.u8(3);

    w.u16(2);                                            // tiles
    w.u32(12345678); w.u32(100000001);
    w.u8(4); w.u8(2);
    w.u8(1); w.u8(0);

    // Just a count; no columns follow it.
    w.u16(14);                                           // projectile pictures

    w.u16(2);                                            // spells
    w.text("Wind strike"); w.text("Big bang");
    w.text("A strike"); w.text("A bang");
    w.u8(1); w.u8(70);
    w.u8(2); w.u8(5);
    w.u8(2); w.u8(3);
    // Rune lists vary in length, so each starts with its own count, first for the item ids and
    // further down again for the amounts. The second spell writes five where four are kept; the
    // fifth must still be read past, or the prayers would start in the wrong place.
    w.u8(2); w.u16(33); w.u16(35);
    w.u8(5); w.u16(31); w.u16(32); w.u16(33); w.u16(34); w.u16(35);
    w.u8(2); w.u8(1); w.u8(1);
    w.u8(5); w.u8(1); w.u8(2); w.u8(3); w.u8(4); w.u8(5);

    w.u16(1);                                            // prayers
    w.text("Thick skin");
    w.text("Defence +5%");
    w.u8(1);
    w.u8(15);
    return w;
}

std::vector<uint8_t> archive_from(const config_writer& w)
{
    return archive_of({{"string.dat", std::vector<uint8_t>(w.strings.begin(), w.strings.end())},
                       {"integer.dat", w.integers}});
}

class definitions : public ::testing::Test {
  protected:
    // game_data is one global, so it is freed after each test, and the next one starts without the
    // definitions of the last.
    void TearDown() override { game_data_free(); }
    // The archive dies when this returns while the tests read game_data afterwards, so nothing
    // loaded may point into the archive's bytes.
    int load(int version, int members = 1)
    {
        std::vector<uint8_t> a = archive_from(sample_config(version));
        return game_data_load(a.data(), a.size(), members, version);
    }
};

TEST_F(definitions, version_48_reads_short_prices_and_no_trade_columns)
{
    ASSERT_EQ(load(48), 0);
    ASSERT_EQ(game_data.item_count, 2);
    EXPECT_EQ(game_data.items[0].base_price, 1);
    EXPECT_EQ(game_data.items[1].base_price, 65535);
    EXPECT_EQ(game_data.items[1].untradeable, 0);
    EXPECT_EQ(game_data.items[1].members, 0);
    EXPECT_STREQ(game_data.npcs[1].command, "");
    EXPECT_EQ(game_data.prayer_count, 1);          // everything after the items still lines up
    EXPECT_STREQ(game_data.prayers[0].name, "Thick skin");
}

TEST_F(definitions, version_49_reads_long_prices_and_both_columns)
{
    ASSERT_EQ(load(49), 0);
    EXPECT_EQ(game_data.items[0].base_price, -6);   // 100000005
    EXPECT_EQ(game_data.items[1].base_price, 99999999);
    EXPECT_EQ(game_data.items[1].untradeable, 1);
    EXPECT_EQ(game_data.items[1].members, 1);
    EXPECT_STREQ(game_data.npcs[1].command, "");
    EXPECT_STREQ(game_data.prayers[0].description, "Defence +5%");
}

TEST_F(definitions, version_57_reads_every_column)
{
    ASSERT_EQ(load(57), 0);
    const auto& items = game_data.items;
    EXPECT_STREQ(items[1].name, "Sword");
    EXPECT_STREQ(items[0].description, "Lovely money");
    EXPECT_STREQ(items[1].command, "Wield");
    EXPECT_EQ(items[0].sprite, 10);
    // One more than the highest sprite number among the items, here 10 + 1, and not the number of
    // items.
    EXPECT_EQ(game_data.item_sprite_count, 11);
    EXPECT_EQ(items[1].not_stackable, 1);
    EXPECT_EQ(items[1].wear_mask, 16);
    EXPECT_EQ(items[0].mask_colour, -1);             // 100000000
    EXPECT_EQ(items[1].mask_colour, 0xff00);

    ASSERT_EQ(game_data.npc_count, 2);
    const npc_definition& guard = game_data.npcs[1];
    EXPECT_STREQ(guard.name, "Guard");
    EXPECT_STREQ(guard.command, "Pickpocket");
    EXPECT_EQ(guard.combat_levels[0], 20);
    EXPECT_EQ(guard.combat_levels[3], 23);
    EXPECT_EQ(game_data.npcs[0].attackable, 1);
    EXPECT_EQ(guard.animations[0], 12);
    EXPECT_EQ(guard.animations[10], 22);
    // The 255 written as the twelfth animation byte.
    EXPECT_EQ(guard.animations[11], -1);
    EXPECT_EQ(game_data.npcs[0].top_colour, 1);
    EXPECT_EQ(guard.skin_colour, -2);
    EXPECT_EQ(guard.width, 145);
    EXPECT_EQ(guard.height, 220);
    EXPECT_EQ(game_data.npcs[0].walk_speed, 6);
    EXPECT_EQ(guard.walk_speed, 7);
    EXPECT_EQ(guard.combat_offset, 11);

    EXPECT_STREQ(game_data.textures[1].overlay, "ivy");
    EXPECT_STREQ(game_data.textures[0].overlay, "");
    EXPECT_EQ(game_data.animations[1].colour, 0x6644aa);
    EXPECT_EQ(game_data.animations[1].kind, 6);
    EXPECT_EQ(game_data.animations[0].attack_frames, 1);
    EXPECT_EQ(game_data.animations[1].mirror_frames, 1);
    EXPECT_EQ(game_data.animations[1].first_slot, 3);

    EXPECT_STREQ(game_data.objects[2].command1, "Read");
    EXPECT_EQ(game_data.objects[1].width, 2);
    EXPECT_EQ(game_data.objects[2].type, 0);
    EXPECT_EQ(game_data.objects[2].elevation, 96);

    const auto& walls = game_data.wall_objects;
    EXPECT_EQ(walls[1].height, 275);
    EXPECT_EQ(walls[0].front_fill, 32767);          // 12345678: not drawn
    EXPECT_EQ(walls[1].front_fill, -2);             // 100000001
    EXPECT_EQ(walls[0].back_fill, 4);
    EXPECT_EQ(walls[1].back_fill, -32767);
    EXPECT_EQ(walls[0].blocking, 1);
    EXPECT_EQ(walls[1].invisible, 1);

    EXPECT_EQ(game_data.roofs[1].height, 80);
    EXPECT_EQ(game_data.roofs[1].fill, 3);
    EXPECT_EQ(game_data.tiles[0].fill, 32767);
    EXPECT_EQ(game_data.tiles[1].fill, -2);
    EXPECT_EQ(game_data.tiles[0].type, 4);
    EXPECT_EQ(game_data.tiles[0].blocking, 1);
    EXPECT_EQ(game_data.projectile_sprite_count, 14);

    const spell_definition& bang = game_data.spells[1];
    EXPECT_EQ(bang.level, 70);
    EXPECT_EQ(bang.rune_count, 5);
    EXPECT_EQ(bang.type, 3);
    EXPECT_EQ(bang.runes[3].item_id, 34);           // the fifth rune is skipped
    EXPECT_EQ(bang.runes[3].amount, 4);
    EXPECT_EQ(game_data.spells[0].runes[1].item_id, 35);
    EXPECT_EQ(game_data.prayers[0].drain, 15);       // and the prayers still line up
}

TEST_F(definitions, model_names_are_registered_once_in_lower_case)
{
    ASSERT_EQ(load(57), 0);
    EXPECT_EQ(game_data.model_count, 1);
    EXPECT_STREQ(game_data.model_names[0], "tree");
    EXPECT_EQ(game_data.objects[0].model_index, 0);
    EXPECT_EQ(game_data.objects[1].model_index, 0);
    EXPECT_EQ(game_data.objects[2].model_index, 0);  // "na": no model
    // Writable arrays instead of literals, so the lookup can lower the letters in place.
    char fire[] = "FIRE";
    EXPECT_EQ(game_data_get_model_index(fire), 1);
    char again[] = "fire";
    EXPECT_EQ(game_data_get_model_index(again), 1);
    EXPECT_EQ(game_data.model_count, 2);
    // Fills the table to its last slot: each name not seen before takes the next free index, from
    // 2 up to GAME_DATA_MAX_MODELS - 1. The name after that finds no room and gets -1.
    for (int i = game_data.model_count; i < GAME_DATA_MAX_MODELS; i++) {
        std::string name = "model" + std::to_string(i);
        ASSERT_EQ(game_data_get_model_index(name.data()), i);
    }
    char full[] = "one too many";
    EXPECT_EQ(game_data_get_model_index(full), -1);
}

TEST_F(definitions, a_free_world_hides_members_items)
{
    // Same data, but loaded with members off. Only the sword has the members flag, so the coins
    // keep their own name.
    ASSERT_EQ(load(57, 0), 0);
    const item_definition& sword = game_data.items[1];
    EXPECT_STREQ(sword.name, "Members object");
    EXPECT_STREQ(sword.description, "You need to be a member to use this object");
    EXPECT_STREQ(sword.command, "");
    EXPECT_EQ(sword.base_price, 0);
    EXPECT_EQ(sword.wear_mask, 0);
    EXPECT_EQ(sword.untradeable, 1);
    EXPECT_EQ(sword.sprite, 7);                     // keeps its picture and stacking
    EXPECT_EQ(sword.not_stackable, 1);
    EXPECT_STREQ(game_data.items[0].name, "Coins");
}

TEST_F(definitions, data_that_ends_early_is_refused)
{
    config_writer whole = sample_config(57);
    config_writer short_ints = whole;
    // The last number is the prayer's drain, so everything before it still reads well and only the
    // final column is short.
    short_ints.integers.pop_back();
    config_writer short_texts = whole;
    short_texts.strings.pop_back();                 // the last text loses its zero
    config_writer few_texts = whole;
    // Ten bytes are "Coins", its zero and "Swor": the texts stop inside the second item's name.
    few_texts.strings.resize(10);
    for (const config_writer* w : {&short_ints, &short_texts, &few_texts}) {
        std::vector<uint8_t> a = archive_from(*w);
        EXPECT_EQ(game_data_load(a.data(), a.size(), 1, 57), -1);
    }
    // An archive with no integer.dat at all, where the three above have the entry.
    std::vector<uint8_t> no_ints = archive_of({{"string.dat", {0}}});
    EXPECT_EQ(game_data_load(no_ints.data(), no_ints.size(), 1, 57), -1);
    // The refused loads may not leave the read failure flag set, or whatever reads next would seem
    // to have failed.
    EXPECT_FALSE(utility_read_failed());
}

} // namespace
