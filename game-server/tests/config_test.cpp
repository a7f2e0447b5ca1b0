/*
 * Takes game definitions from text to server: fields are split, records read, a packed archive
 * loaded and the results looked up by number or name. One set of sample texts feeds most of this,
 * either handed straight to a reader or packed into an archive in a temporary working directory.
 * Entities are read before items, and items before NPCs, spells and shops, since later texts name
 * earlier records and the readers turn those names into indexes. Warnings go to stdout and
 * failures to stderr, so tests capture around the calls. The last tests drive ground items and
 * random draws on a server without definitions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive.h"
#include "codec.h"
#include "config/text.h"
#include "player.h"
#include "server.h"
#include "server_world.h"
#include "tempdir.h"
#include "util.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// A small but complete set of definition files.
const std::map<std::string, std::string>& sample_files()
{
    // Built on the first call and shared by the tests after that, so it is const; a test that
    // needs a changed set copies the map first. The texts depend on each other by name: the dagger
    // wears the entity "sword", and the NPC, spell and shop texts name items. Renaming or
    // reordering a record here shifts the indexes that the tests expect.
    static const std::map<std::string, std::string> files = {
        {"entity.txt",
         "4;\n"
         "entity=head1,hd;\nanim=1,0;\n"
         "entity=body1,bd;\nanim=1,0;\n"
         "entity=legs1,lg;\nanim=1,0;\n"
         "entity=sword,sw;\nanim=1,0;\n"},
        {"objects.txt",
         "4;\n"
         "item=2,Bronze dagger,Dagger,\"A short, sharp blade; bronze\";\n"
         "look=10,30,0,Wield;\nbonus=5,0,0,4,0,1,;\nwear=16,sword,ff00ff,100,0;\n"
         "item=1,Coins,\"Lovely money!\";\n"
         "look=11,1,0,;\nbonus=0,0,0,0,0,0,;\nwear=0,na,0,0,0;\n"
         "item=1,Bronze arrows,\"Arrows with bronze heads\";\n"
         "look=12,2,0,;\nbonus=0,0,0,0,0,0,arrow;\nwear=0,NA,0,0,0;\n"
         "item=1,Shortbow,\"A short bow\";\n"
         "look=13,50,1,Wield;\nbonus=8,0,0,0,0,0,arrow;\nwear=24,na,0,0,1;\n"},
        {"prayers.txt", "1;\nprayer=Thick skin,1,\"Increases your defence by 5%\",15;\n"},
        {"location.txt",
         "2;\n"
         "loc=1,Tree,\"A healthy tree\";\nmodel=tree,1,1,1,1,Chop,Examine,0;\n"
         "loc=2,Table,Counter,\"A wooden table\";\nmodel=table,2,1,1,0,WalkTo,Examine,96;\n"},
        {"boundary.txt", "1;\nbound=1,Door,\"A wooden door\";\nlook=192,2,2,1,1,1,Open,Examine;\n"},
        {"projectile.txt",
         "2;\n"
         "projectile=_arrow,3,7,5,6,Bronze arrows,1;\n"
         "projectile=arrow,3,7,5,6,Bronze arrows,1;\n"},
        {"npc.txt",
         "1;\n"
         "npc=2,Guard,Town guard,\"He guards the town\";\n"
         "levels=10,20,30,41,2,5,3,0,4,1,100;\n"
         "hunt=0,0,3,0;\n"
         "sprites=head1,body1,legs1,na,na,na,na,na,na,na,na,sword;\n"
         "colours=ff0000,00ff00,0000ff,ffe0c0;\n"
         "drops=145,220,6,6,5,3,Coins,25,Nothing here,1,na,1;\n"},
        {"spells.txt",
         "1;\nspell=Wind strike,1,\"A basic wind missile\",2;\nrunes=2,Coins,1,Bronze arrows,2;\n"},
        {"shop.txt",
         "5;\n"
         "shop=General store,2,130,40,3,0;\nitem=Coins,5,100;\nitem=Bronze dagger,3,200;\n"
         "shop=string table,0,0,0,0,0;\n"
         "shop=Archery shop,2,100,60,0,0;\nitem=Bronze arrows,100,10;\nitem=Unknown thing,1,1;\n"},
        {"floor.txt", "2;\nfloor=grass,7000,0,0;\nfloor=water,4000,2,1;\n"},
        {"words.txt", "hello\r\nworld\r\n\r\nbye\r\n\r\n"},
    };
    return files;
}

// The packer takes an entry's content as bytes. Building from the iterators keeps the full length,
// including any zero byte.
std::vector<uint8_t> bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Item and entity tables for the readers that refer to them.
struct tables {
    // Non-const copies, so data() gives the readers a writable pointer while the shared sample
    // strings stay as they are.
    std::string entity_text = sample_files().at("entity.txt");
    std::string item_text = sample_files().at("objects.txt");
    std::vector<entity_config> entities;
    std::vector<item_config> items;

    tables()
    {
        // Entities come first because the wear group of an item names an entity, which the item
        // reader looks up in this vector. EXPECT is used because the ASSERT macros return from the
        // function, which a constructor does not allow.
        EXPECT_EQ(config_read_entities(entity_text.data(), entity_text.size(), &entities), 0);
        EXPECT_EQ(config_read_items(item_text.data(), item_text.size(), &items, entities), 0);
    }
};

} // namespace

// Covers the splitting rules that the record readers rest on: a comma, semicolon or "=" separates
// fields, quotes protect the delimiters inside them and are themselves dropped, and two delimiters
// in a row give an empty field.
TEST(ConfigTextTest, FieldsSplitAtDelimitersOutsideQuotes)
{
    struct {
        std::string text;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,b;c", {"a", "b", "c"}},
        {"\"x, y; z\",next;", {"x, y; z", "next"}},
        {"empty,,end;", {"empty", "", "end"}},
        {";first;x", {"first", "x"}},       // the first byte ends no field; the next starts after it
        {"count=3;rest", {"3", "rest"}},    // a field starts after an "="
        {"\"open,quote;x", {"x"}},         // an unclosed quote runs to the end
        {"", {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        std::vector<std::string> got;
        const char* field = nullptr;
        // Each call returns the position from which the next one continues, and a negative value
        // ends the loop. An empty text therefore gives no field at all, not one empty field.
        for (int pos = 0; (pos = text_read_str(text.data(), pos, text.size(), &field)) >= 0;) {
            got.push_back(field);
        }
        EXPECT_EQ(got, c.fields);
    }
}

TEST(ConfigTextTest, NumbersConvertAsDecimalAndHex)
{
    // 99999999999 is above the int32 maximum of 2147483647, and fffffffff has nine hex digits, or
    // 36 bits, too many for a uint32. Both read as 0 rather than as a clamped or wrapped value,
    // and the position still moves past them, so one bad number does not upset the fields that
    // follow.
    std::string text = "12,-7,99999999999,ff00ff,fffffffff,junk;";
    int32_t v = 0;
    uint32_t h = 0;
    int pos = text_read_int(text.data(), 0, text.size(), &v);
    EXPECT_EQ(v, 12);
    pos = text_read_int(text.data(), pos, text.size(), &v);
    EXPECT_EQ(v, -7);
    pos = text_read_int(text.data(), pos, text.size(), &v);
    EXPECT_EQ(v, 0); // out of range
    pos = text_read_hex(text.data(), pos, text.size(), &h);
    EXPECT_EQ(h, 0xFF00FFu);
    pos = text_read_hex(text.data(), pos, text.size(), &h);
    EXPECT_EQ(h, 0u); // out of range
    pos = text_read_int(text.data(), pos, text.size(), &v);
    EXPECT_EQ(v, 0);
    // After the last field the position equals the text size, so the final semicolon has been
    // consumed as well. A read from there returns -1, which is how a caller tells the end of the
    // text from a field that converts to 0.
    EXPECT_EQ(pos, static_cast<int>(text.size()));
    EXPECT_EQ(text_read_int(text.data(), pos, text.size(), &v), -1);
}

TEST(ConfigTextTest, SampleTablesReadWithReferences)
{
    // Capture starts before the tables are built because their constructor runs the readers, and a
    // warning about an unresolved name would be printed there.
    CaptureStdout();
    tables t;
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out, ""); // "na" in any case warns of nothing

    ASSERT_EQ(t.entities.size(), 4u);
    EXPECT_STREQ(t.entities[3].name, "sword");
    EXPECT_STREQ(t.entities[3].second, "sw");

    ASSERT_EQ(t.items.size(), 4u);
    // The leading 2 in the item group counts the names, so "Bronze dagger" and "Dagger" are names
    // and the next field is the description, whose comma and semicolon survive because it is
    // quoted. In the wear group "sword" becomes 3, its index in the entity table, and ff00ff is
    // read as hex while its neighbours are decimal.
    const item_config& dagger = t.items[0];
    EXPECT_EQ(dagger.id, 0);
    EXPECT_EQ(dagger.name_count, 2);
    EXPECT_STREQ(dagger.names[1], "Dagger");
    EXPECT_STREQ(dagger.description, "A short, sharp blade; bronze");
    EXPECT_EQ(dagger.sprite, 10);
    EXPECT_EQ(dagger.value, 30u);
    EXPECT_STREQ(dagger.command, "Wield");
    EXPECT_EQ(dagger.bonus_aim, 5);
    EXPECT_EQ(dagger.bonus_power, 4);
    EXPECT_EQ(dagger.unknown_bonus, 1);
    EXPECT_STREQ(dagger.projectile, "");
    EXPECT_EQ(dagger.wear_flags, 16);
    EXPECT_EQ(dagger.entity, 3);
    EXPECT_EQ(dagger.mask_colour, 0xFF00FFu);
    EXPECT_EQ(dagger.respawn, 100);
    EXPECT_EQ(t.items[1].entity, CONFIG_NONE);
    EXPECT_EQ(t.items[2].entity, CONFIG_NONE);
    EXPECT_EQ(t.items[3].id, 3);
    EXPECT_EQ(t.items[3].untradable, 1);

    std::string npc_text = sample_files().at("npc.txt");
    std::vector<npc_config> npcs;
    // The earlier capture has already been collected; the test library allows one stdout capture
    // at a time, so each must be ended before the next begins.
    CaptureStdout();
    ASSERT_EQ(config_read_npcs(npc_text.data(), npc_text.size(), &npcs, t.entities, t.items), 0);
    out = GetCapturedStdout();
    ASSERT_EQ(npcs.size(), 1u);
    // The four levels add up to 101, so the average of 25.25 is cut to 25. Sprite names become
    // entity indexes: head1 is 0, sword in the twelfth slot is 3, and "na" is CONFIG_NONE. The
    // drops group opens with 145,220,6,6,5 for the body, and the 3 after them counts the item and
    // amount pairs.
    const npc_config& guard = npcs[0];
    EXPECT_EQ(guard.level, 25); // (10 + 20 + 30 + 41) / 4
    EXPECT_EQ(guard.aggression, 2);
    EXPECT_EQ(guard.respawn, 100);
    EXPECT_EQ(guard.hunt_range, 3);
    EXPECT_EQ(guard.sprites[0], 0);
    EXPECT_EQ(guard.sprites[3], CONFIG_NONE);
    EXPECT_EQ(guard.sprites[11], 3);
    EXPECT_EQ(guard.skin_colour, 0xFFE0C0u);
    EXPECT_EQ(guard.width, 145);
    EXPECT_EQ(guard.unknown5[2], 5);
    // The unknown drop warns and is left out; "na" is left out quietly.
    ASSERT_EQ(guard.drop_count, 1);
    ASSERT_EQ(guard.drops.size(), 1u);
    EXPECT_EQ(guard.drops[0].item, 1);
    EXPECT_EQ(guard.drops[0].amount, 25);
    // An unknown drop gives two lines: the item lookup reports the missing name, then the NPC
    // reader says which record lost the drop. The stored count is the number of drops kept, 1
    // here, and not the 3 in the text.
    EXPECT_THAT(out, HasSubstr("warning: item not found: Nothing here\n"));
    EXPECT_THAT(out, HasSubstr("warning: npc Guard: drop of unknown item Nothing here skipped\n"));
    EXPECT_EQ(out.find("na\n"), std::string::npos);

    std::string spell_text = sample_files().at("spells.txt");
    std::vector<spell_config> spells;
    // The number after "runes=" counts the reagent pairs, so 2,Coins,1,Bronze arrows,2 gives two
    // entries, the second being item index 2 in an amount of 2.
    ASSERT_EQ(config_read_spells(spell_text.data(), spell_text.size(), &spells, t.items), 0);
    ASSERT_EQ(spells.size(), 1u);
    EXPECT_EQ(spells[0].type, 2);
    ASSERT_EQ(spells[0].reagent_count, 2);
    EXPECT_EQ(spells[0].reagents[1].item, 2);
    EXPECT_EQ(spells[0].reagents[1].amount, 2);
}

// A misspelt sprite name costs the item its sprite but does not fail the load: the reader warns,
// stores CONFIG_NONE and returns 0. This differs from "na", which gives the same value without a
// warning.
TEST(ConfigTextTest, UnknownEntityWarnsAndGivesNone)
{
    std::string entity_text = sample_files().at("entity.txt");
    std::vector<entity_config> entities;
    ASSERT_EQ(config_read_entities(entity_text.data(), entity_text.size(), &entities), 0);
    std::string text = "1;\nitem=1,Cape,\"A cape\";\nlook=1,2,0,;\nbonus=0,0,0,0,0,0,;\n"
                       "wear=32,cape1,0,0,0;\n";
    std::vector<item_config> items;
    CaptureStdout();
    ASSERT_EQ(config_read_items(text.data(), text.size(), &items, entities), 0);
    EXPECT_EQ(GetCapturedStdout(), "warning: entity sprite not found: cape1\n");
    EXPECT_EQ(items[0].entity, CONFIG_NONE);
    // The lookup ignores case and returns the position in the table, here 1 for "body1".
    EXPECT_EQ(config_find_entity("BODY1", entities), 1);
}

TEST(ConfigTextTest, ShopsSkipStringRecordsAndStopAtTheEnd)
{
    tables t;
    std::string text = sample_files().at("shop.txt");
    std::vector<shop_config> shops;
    CaptureStdout();
    ASSERT_EQ(config_read_shops(text.data(), text.size(), &shops, t.items), 0);
    std::string out = GetCapturedStdout();
    // The text holds three shop records. "string table" is passed over and the text then ends
    // between records, which this reader accepts, whereas the prayer reader fails when it finds
    // fewer records than its count.
    ASSERT_EQ(shops.size(), 2u); // the count says 5
    EXPECT_STREQ(shops[0].name, "General store");
    EXPECT_EQ(shops[0].buy_modifier, 130);
    EXPECT_EQ(shops[0].sell_modifier, 40);
    ASSERT_EQ(shops[0].item_count, 2);
    EXPECT_EQ(shops[0].items[1].item, 0);
    EXPECT_EQ(shops[0].items[1].base_stock, 3);
    // The current stock starts out equal to the base stock.
    EXPECT_EQ(shops[0].items[1].stock, 3);
    EXPECT_EQ(shops[0].items[1].restock_delay, 200);
    EXPECT_STREQ(shops[1].name, "Archery shop");
    // Ids number the shops that are kept: the archery shop is the third record in the text but
    // gets id 1, because the skipped one uses up no number. The id therefore matches the index in
    // the vector.
    EXPECT_EQ(shops[1].id, 1);
    ASSERT_EQ(shops[1].item_count, 1); // the unknown row is left out
    EXPECT_EQ(shops[1].items[0].item, 2);
    EXPECT_THAT(out, HasSubstr("warning: shop Archery shop: row of unknown item Unknown thing"));
}

TEST(ConfigTextTest, ShopWithMoreThanFortyItemsKeepsForty)
{
    tables t;
    std::string text = "1;\nshop=Big store,45,100,50,0,0;\n";
    // Each row has its own stock number, 0 to 44, so the value in the last slot shows which rows
    // were kept. The first forty stay, ending with stock 39, and the remaining 45 - 40 = 5 are
    // counted in the warning.
    for (int i = 0; i < 45; i++) {
        text += "item=Coins," + std::to_string(i) + ",10;\n";
    }
    // Text after the last counted record is not an error and does not become another shop.
    text += "=after;";
    std::vector<shop_config> shops;
    CaptureStdout();
    ASSERT_EQ(config_read_shops(text.data(), text.size(), &shops, t.items), 0);
    std::string out = GetCapturedStdout();
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_EQ(shops[0].item_count, MAX_SHOP_ITEMS);
    EXPECT_EQ(shops[0].items[MAX_SHOP_ITEMS - 1].base_stock, 39);
    EXPECT_EQ(shops[0].changed, 0); // the field after the rows is untouched
    EXPECT_THAT(out, HasSubstr("warning: shop Big store: only the first 40 items are kept, 5 left out"));
}

// Malformed records fail the reader cleanly with a line naming the reader and
// where the problem is; nothing is kept.
TEST(ConfigTextTest, MalformedRecordsFailCleanly)
{
    tables t;
    const std::string item_head = "1;\nitem=1,Thing,\"desc\";\n";
    struct {
        const char* what;
        std::string text;
        // Lambdas without captures convert to this one pointer type, so readers with different
        // record types and lookup tables can share the loop. The text is passed by pointer because
        // the readers take a writable buffer.
        int (*read)(std::string*, const tables&);
        std::string diagnostic;
    } cases[] = {
        {"no count", "prayer,x;",
         [](std::string* s, const tables&) {
             std::vector<prayer_config> out;
             return config_read_prayers(s->data(), s->size(), &out);
         },
         "config_read_prayers: the text does not begin with a record count"},
        {"empty file", "",
         [](std::string* s, const tables&) {
             std::vector<floor_config> out;
             return config_read_floors(s->data(), s->size(), &out);
         },
         "config_read_floors: the text does not begin with a record count"},
        {"record ends inside a group", item_head + "look=1,2",
         [](std::string* s, const tables& tb) {
             std::vector<item_config> out;
             return config_read_items(s->data(), s->size(), &out, tb.entities);
         },
         "config_read_items: record 0 (line 3): the text ends before the field not_stackable"},
        {"fewer records than the count", "2;\nprayer=A,1,d,2;\n",
         [](std::string* s, const tables&) {
             // Records are numbered from 0, so the missing second prayer is record 1. The line is
             // 2 and not 3: the newline that ends the text does not start a line of its own in the
             // diagnostic.
             std::vector<prayer_config> out;
             return config_read_prayers(s->data(), s->size(), &out);
         },
         "config_read_prayers: record 1 (line 2): the text ends before a group"},
        {"five names", "1;\nloc=5,a,b,c,d,e,desc;\nmodel=m,1,1,1,1,x,y,0;\n",
         [](std::string* s, const tables&) {
             // The limit on names is checked before the names are used, so the reader refuses a
             // count of 5 even though the text really supplies five.
             std::vector<loc_config> out;
             return config_read_locs(s->data(), s->size(), &out);
         },
         "config_read_locs: record 0 (line 2): the name count is 5, above its limit 4"},
        {"NPC byte above 255",
         "1;\nnpc=1,Rat,d;\nlevels=256,1,1,1,0,0,0,0,0,0,0;\nh=0,0,0,0;\n"
         "s=na,na,na,na,na,na,na,na,na,na,na,na;\nc=0,0,0,0;\nd=0,0,0,0,0,0;\n",
         [](std::string* s, const tables& tb) {
             std::vector<npc_config> out;
             return config_read_npcs(s->data(), s->size(), &out, tb.entities, tb.items);
         },
         "config_read_npcs: record 0 (line 3): attack is 256, above its limit 255"},
        {"NPC respawn above 65535",
         "1;\nnpc=1,Rat,d;\nlevels=1,1,1,1,0,0,0,0,0,0,65536;\n",
         [](std::string* s, const tables& tb) {
             // Respawn has a larger limit than the other numbers in its group, 65535 against 255
             // for attack. The text stops right after this group, so the diagnostic also shows
             // that the value is checked before the next group is asked for.
             std::vector<npc_config> out;
             return config_read_npcs(s->data(), s->size(), &out, tb.entities, tb.items);
         },
         "respawn is 65536, above its limit 65535"},
        {"five reagents", "1;\nspell=S,1,d,2;\nr=5,Coins,1,Coins,1,Coins,1,Coins,1,Coins,1;\n",
         [](std::string* s, const tables& tb) {
             // Five complete pairs follow the count, so the text does not run short; the count
             // itself is what breaks the limit. The expected output is the wording of the
             // condition that failed, not a record and line as in the other limit cases.
             std::vector<spell_config> out;
             return config_read_spells(s->data(), s->size(), &out, tb.items);
         },
         "spells[0].reagent_count <= MAX_SPELL_REAGENTS"},
        {"shop value above 255", "1;\nshop=S,0,256,0,0,0;\n",
         [](std::string* s, const tables& tb) {
             std::vector<shop_config> out;
             return config_read_shops(s->data(), s->size(), &out, tb.items);
         },
         "config_read_shops: record 0 (line 2): first modifier is 256, above its limit 255"},
        {"shop cut inside its rows", "1;\nshop=S,2,1,1,0,0;\nitem=Coins,1,1;\n",
         [](std::string* s, const tables& tb) {
             // The shop promises two rows and has one. The end of the text is accepted between
             // shops but not inside one, so this fails where a too large shop count would not.
             std::vector<shop_config> out;
             return config_read_shops(s->data(), s->size(), &out, tb.items);
         },
         "config_read_shops: record 0 (line 3): the text ends before a group"},
        {"entity without its second group", "1;\nentity=a,b;\n",
         [](std::string* s, const tables&) {
             std::vector<entity_config> out;
             return config_read_entities(s->data(), s->size(), &out);
         },
         "config_read_entities: record 0"},
        {"count above 65535", "70000;\n",
         [](std::string* s, const tables&) {
             // The record count is checked before any record is read, so the message has no record
             // number.
             std::vector<bound_config> out;
             return config_read_bounds(s->data(), s->size(), &out);
         },
         "config_read_bounds: record count 70000 out of range"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureStderr();
        CaptureStdout();
        int rc = c.read(&c.text, t);
        // Stdout is not examined here, but it has to be collected to end the capture; otherwise
        // the next pass of the loop could not start one.
        GetCapturedStdout();
        std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, -1);
        EXPECT_THAT(err, HasSubstr(c.diagnostic));
        // One newline means one diagnostic: a failure must not set off further messages as it
        // passes up through the reader.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST(ConfigTextTest, FailedReaderLeavesTableEmpty)
{
    // The vector starts with three entries, and the text holds one good prayer before it runs out.
    // An empty result shows that a failing reader drops both the old content and the records it
    // had already read.
    std::vector<prayer_config> prayers(3);
    std::string text = "2;\nprayer=A,1,d,2;\n";
    CaptureStderr();
    EXPECT_EQ(config_read_prayers(text.data(), text.size(), &prayers), -1);
    GetCapturedStderr();
    EXPECT_TRUE(prayers.empty());
}

namespace {

// A base directory in a temporary folder, made the working directory for the
// test; the server record lives on the heap (it holds the collision grid).
class ConfigLoadTest : public testing::Test {
public:
    void SetUp() override
    {
        // The old directory has to be saved before the switch. The load uses relative paths such
        // as "./config46.tvk", so changing the working directory is what points it at this test's
        // own files.
        old_cwd_ = fs::current_path();
        fs::current_path(dir_.path());
        s_ = std::make_unique<server>();
        // With the defaults the load looks for revision 46, the archive name that most of these
        // tests write.
        server_set_defaults(s_.get());
    }

    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the process has left the
        // temporary folder by the time dir_ goes away.
        fs::current_path(old_cwd_);
    }

    // Public because the setup lambdas call it through a ConfigLoadTest pointer, which a protected
    // member would not allow from the derived test class. A failed ASSERT in here returns from
    // this helper only; the calling test carries on with the failure recorded.
    void write_archive(const std::map<std::string, std::string>& files, const char* path,
                       bool compress = true)
    {
        std::vector<tvk_pack_item> items;
        // The map hands over its entries sorted by name, boundary.txt first and words.txt last.
        // The load still reads entities first, so it does not depend on the order of the entries.
        for (const auto& [name, text] : files) {
            items.push_back({name, bytes(text)});
        }
        std::vector<uint8_t> out;
        ASSERT_EQ(tvk_pack(items, compress, compress, &out), 0);
        write_file(path, std::string(out.begin(), out.end()));
    }

    // Static, so that a lambda without captures can call it with no fixture object. The content is
    // a std::string written by its size and in binary mode, so zero bytes and line ends reach the
    // file unchanged.
    static void write_file(const char* path, const std::string& content)
    {
        FILE* f = std::fopen(path, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }

    // Runs the load, returning its result and what it printed.
    int load(std::string* out, std::string* err = nullptr)
    {
        CaptureStdout();
        CaptureStderr();
        int rc = server_load_config(s_.get());
        *out = GetCapturedStdout();
        // Collected even when the caller does not ask for it, since an open capture would stop the
        // next one from starting.
        std::string e = GetCapturedStderr();
        if (err != nullptr) {
            *err = e;
        }
        return rc;
    }

    fs::path old_cwd_;
    tempdir dir_;
    std::unique_ptr<server> s_;
};

} // namespace

TEST_F(ConfigLoadTest, LoadsEveryTableInOrder)
{
    write_archive(sample_files(), "./config46.tvk");
    std::string out;
    ASSERT_EQ(load(&out), 0);
    const char* lines[] = {
        "read configuration for 4 mob sprites (\"entities\")\n",
        "read configuration for 4 items (\"objects\")\n",
        "read configuration for 1 prayers\n",
        "read configuration for 2 locs\n",
        "read configuration for 1 bounds\n",
        "read configuration for 2 projectiles\n",
        "read configuration for 1 npcs\n",
        "read configuration for 1 spells\n",
        "read configuration for 2 shops\n",
        "read configuration for 2 floors\n",
        "read 3 good words\n",
    };
    // The search for each line starts where the previous match ended, so the lines must appear in
    // this order and not merely be present. The counts are of records kept: 2 shops, although the
    // text announces 5.
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "in:\n" << out;
        at = found + std::strlen(line);
    }
    // Windows line ends and a blank last line give one word per line, no empty word.
    ASSERT_EQ(s_->good_words.size(), 3u);
    EXPECT_STREQ(s_->good_words[0], "hello");
    EXPECT_STREQ(s_->good_words[1], "world");
    EXPECT_STREQ(s_->good_words[2], "bye");
    EXPECT_EQ(s_->floor_configs[1].type, 2);
    EXPECT_STREQ(s_->prayer_configs[0].description, "Increases your defence by 5%");
    EXPECT_EQ(s_->bound_configs[0].kind, 1);
    EXPECT_EQ(s_->loc_configs[1].surface_height, 96);
}

TEST_F(ConfigLoadTest, LookupsByNumberAndName)
{
    write_archive(sample_files(), "./config46.tvk");
    std::string out;
    ASSERT_EQ(load(&out), 0);
    server* s = s_.get();

    // Each lookup returns a pointer to a different type; wrapping it in a lambda that gives a bool
    // lets one loop test them all.
    struct {
        const char* table;
        bool (*in_range)(const server*, int);
        int count;
    } numbered[] = {
        {"items", [](const server* v, int i) { return server_item_config(v, i) != nullptr; }, 4},
        {"prayers", [](const server* v, int i) { return server_prayer_config(v, i) != nullptr; }, 1},
        {"locs", [](const server* v, int i) { return server_loc_config(v, i) != nullptr; }, 2},
        {"floors", [](const server* v, int i) { return server_floor_config(v, i) != nullptr; }, 2},
        {"bounds", [](const server* v, int i) { return server_bound_config(v, i) != nullptr; }, 1},
        {"spells", [](const server* v, int i) { return server_spell_config(v, i) != nullptr; }, 1},
        {"npcs", [](const server* v, int i) { return server_npc_config(v, i) != nullptr; }, 1},
    };
    for (const auto& n : numbered) {
        SCOPED_TRACE(n.table);
        // The valid numbers run from 0 to count - 1. One step beyond either end must give null,
        // since callers pass numbers that may not belong to any record.
        EXPECT_FALSE(n.in_range(s, -1));
        EXPECT_TRUE(n.in_range(s, 0));
        EXPECT_TRUE(n.in_range(s, n.count - 1));
        EXPECT_FALSE(n.in_range(s, n.count));
    }
    EXPECT_EQ(server_item_config(s, 3)->id, 3);

    CaptureStdout();
    EXPECT_EQ(server_find_item_config(s, "dagger"), &s->item_configs[0]); // second name
    EXPECT_EQ(server_find_item_config(s, "COINS"), &s->item_configs[1]);
    EXPECT_EQ(server_find_item_config(s, "na"), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");
    // Looking up an unknown item by name prints a warning, while "na" counts as a deliberate blank
    // and stays quiet. The loc and NPC lookups below return null without printing anything.
    CaptureStdout();
    EXPECT_EQ(server_find_item_config(s, "Gold bar"), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "warning: item not found: Gold bar\n");

    CaptureStdout();
    EXPECT_EQ(server_find_loc_config(s, "counter"), &s->loc_configs[1]);
    EXPECT_EQ(server_find_loc_config(s, "Bush"), nullptr);
    EXPECT_EQ(server_find_bound_config(s, "DOOR"), &s->bound_configs[0]);
    EXPECT_EQ(server_find_npc_config(s, "town GUARD"), &s->npc_configs[0]);
    EXPECT_EQ(server_find_npc_config(s, "Goblin"), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");

    // The first projectile named "arrow" is record 1; "_arrow" never matches.
    EXPECT_EQ(server_find_projectile(s, "Arrow"), &s->projectile_configs[1]);
    EXPECT_STREQ(s->projectile_configs[0].name, "_arrow");
    EXPECT_EQ(server_find_projectile(s, "_arrow"), nullptr);

    shop_config* shop = server_find_shop(s, "archery SHOP");
    ASSERT_EQ(shop, &s->shop_configs[1]);
    // The reader left this record out of the shop table, so its name cannot be found even though
    // it stands in the text.
    EXPECT_EQ(server_find_shop(s, "string table"), nullptr);
}

TEST_F(ConfigLoadTest, LooseFileTakesThePlaceOfTheEntry)
{
    write_archive(sample_files(), "./config46.tvk");
    // The loose file replaces the whole item table, not single records: four items become one. The
    // other archived texts still name Bronze arrows and Bronze dagger, which no longer exist, and
    // the load succeeds all the same.
    write_file("objects.txt", "1;\nitem=1,Coins,\"Loose money\";\nlook=11,1,0,;\n"
                              "bonus=0,0,0,0,0,0,;\nwear=0,na,0,0,0");
    std::string out;
    ASSERT_EQ(load(&out), 0);
    ASSERT_EQ(s_->item_configs.size(), 1u);
    EXPECT_STREQ(s_->item_configs[0].description, "Loose money");
    EXPECT_EQ(s_->item_configs[0].untradable, 0); // the last field, with no delimiter after it
    EXPECT_EQ(s_->prayer_configs.size(), 1u); // still from the archive
    EXPECT_THAT(out, HasSubstr("read configuration for 1 items (\"objects\")\n"));
}

TEST_F(ConfigLoadTest, FailuresKeepNothing)
{
    struct {
        const char* what;
        void (*setup)(ConfigLoadTest*);
        const char* diagnostic;
    } cases[] = {
        {"no archive", [](ConfigLoadTest*) {}, "unable to open ./config46.tvk"},
        {"damaged archive",
         [](ConfigLoadTest*) { write_file("./config46.tvk", std::string("\0\0\x40\0\0\x10junk", 10)); },
         "./config46.tvk is not a readable archive"},
        {"a file missing",
         [](ConfigLoadTest* t) {
             // Plain auto copies the map, so the erase does not touch the shared samples.
             auto files = sample_files();
             files.erase("floor.txt");
             t->write_archive(files, "./config46.tvk");
         },
         "floor.txt is neither in the base directory nor readable from the archive"},
        {"words missing",
         [](ConfigLoadTest* t) {
             // Words are loaded last, so by the time this entry is found missing the other tables
             // have been read and must be thrown away again.
             auto files = sample_files();
             files.erase("words.txt");
             t->write_archive(files, "./config46.tvk", false);
         },
         "words.txt is neither"},
        {"a reader failing",
         [](ConfigLoadTest* t) {
             auto files = sample_files();
             // The level of 300 is above 255. Entities and items are read before spells, so this
             // case too has finished tables to discard.
             files["spells.txt"] = "1;\nspell=S,300,d,2;\nr=0;\n";
             t->write_archive(files, "./config46.tvk");
         },
         "config_read_spells: record 0 (line 2): level is 300, above its limit 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the archive left by the previous case, so that each setup starts from an empty
        // directory. Removing a file that does not exist is no error, which the first case relies
        // on.
        fs::remove("./config46.tvk");
        c.setup(this);
        std::string out;
        std::string err;
        EXPECT_EQ(load(&out, &err), -1);
        EXPECT_THAT(err, HasSubstr(c.diagnostic));
        EXPECT_TRUE(s_->item_configs.empty());
        EXPECT_TRUE(s_->entity_configs.empty());
        EXPECT_TRUE(s_->good_words.empty());
    }
}

TEST_F(ConfigLoadTest, ArchiveOfTheConfiguredRevision)
{
    // Set before the load, because the archive name is built from it. No config46.tvk exists here,
    // so a load that ignored the field would fail. The archive is also stored uncompressed, which
    // needs no setting on the reading side.
    s_->config_revision = 7;
    write_archive(sample_files(), "./config7.tvk", false);
    std::string out;
    EXPECT_EQ(load(&out), 0);
    EXPECT_EQ(s_->npc_configs.size(), 1u);
}

namespace {

// On the heap for the same reason as in the fixture: the record includes the collision grid and is
// too big to put on the stack lightly.
std::unique_ptr<server> empty_server()
{
    auto s = std::make_unique<server>();
    server_set_defaults(s.get());
    return s;
}

// Lists the uids in list order, so one comparison checks both which items remain and that their
// order was kept.
std::vector<uint64_t> uids(const server& s)
{
    std::vector<uint64_t> out;
    for (const ground_item& gi : s.ground_items) {
        out.push_back(gi.uid);
    }
    return out;
}

} // namespace

TEST(GroundItemTest, AddFillsTheEntryAndOwner)
{
    auto s = empty_server();
    auto p = std::make_unique<player>();
    p->username = encode_username("bob");
    s->tick = 40;
    // The grid is indexed by plane, x and y within the plane. A world y of PLANE_HEIGHT + 10 is
    // row 10 of plane 1, so the first item lies on this blocked tile and gets on_surface 1. The
    // second has the same x and row but is on plane 0, and gets 0.
    s->collision[1][20][10] = COLL_BLOCK;

    ASSERT_EQ(server_add_ground_item(s.get(), p.get(), 20, PLANE_HEIGHT + 10, 3, 7, 200), 0);
    ASSERT_EQ(server_add_ground_item(s.get(), nullptr, 20, 10, 1, 1000, 50), 0);
    ASSERT_EQ(s->ground_items.size(), 2u);
    const ground_item& a = s->ground_items[0];
    EXPECT_EQ(a.item, 3);
    EXPECT_EQ(a.x, 20);
    EXPECT_EQ(a.y, PLANE_HEIGHT + 10);
    EXPECT_EQ(a.amount, 7);
    EXPECT_EQ(a.lifetime, 200);
    EXPECT_EQ(a.created, 40u);
    EXPECT_EQ(a.on_surface, 1);
    EXPECT_EQ(a.respawns, 0);
    EXPECT_EQ(a.owner, encode_username("bob"));
    EXPECT_EQ(a.uid, 0u);
    const ground_item& b = s->ground_items[1];
    // An item dropped without a player gets the largest signed 64-bit value, 2^63 - 1, as its
    // owner instead of an encoded name.
    EXPECT_EQ(b.owner, 9223372036854775807ull);
    EXPECT_EQ(b.on_surface, 0);
    EXPECT_EQ(b.uid, 1u);

    // A tile outside the grid reads no collision byte.
    ASSERT_EQ(server_add_ground_item(s.get(), nullptr, 700, 4 * PLANE_HEIGHT + 5, 1, 1, 5), 0);
    EXPECT_EQ(s->ground_items[2].on_surface, 0);
}

// The list holds 128 entries before it has to grow, and the 129th doubles it to 256. Growing a
// vector moves its entries, so a pointer or reference to a ground item must not be kept across an
// add.
TEST(GroundItemTest, ListGrowsByDoubling)
{
    auto s = empty_server();
    for (int i = 0; i < 128; i++) {
        ASSERT_EQ(server_add_ground_item(s.get(), nullptr, 1, 1, 1, 1, 100), 0);
    }
    EXPECT_EQ(s->ground_items.capacity(), 128u);
    ASSERT_EQ(server_add_ground_item(s.get(), nullptr, 1, 1, 1, 1, 100), 0);
    EXPECT_EQ(s->ground_items.capacity(), 256u);
    EXPECT_EQ(s->ground_items.size(), 129u);
    EXPECT_EQ(s->ground_items.back().uid, 128u);
}

// An item goes once created + lifetime is no longer above the tick. Uids 1 and 2 sit side by side
// and expire together, which catches a loop that steps past the entry moving into a freed place.
TEST(GroundItemTest, ExpiryAndRemovalKeepOrderAndUidsRise)
{
    auto s = empty_server();
    // Lifetimes 5, 1, 1, 5, 2 created at tick 0.
    for (int lifetime : {5, 1, 1, 5, 2}) {
        ASSERT_EQ(server_add_ground_item(s.get(), nullptr, 1, 1, 1, 1, lifetime), 0);
    }
    s->tick = 1;
    server_expire_ground_items(s.get()); // the two adjacent items of lifetime 1 both go
    EXPECT_EQ(uids(*s), (std::vector<uint64_t>{0, 3, 4}));
    s->tick = 2;
    server_expire_ground_items(s.get()); // created + lifetime == tick: gone
    EXPECT_EQ(uids(*s), (std::vector<uint64_t>{0, 3}));

    // Added at tick 2 as uid 5: the numbers of expired items 1, 2 and 4 are not handed out again,
    // so an old uid cannot come to mean a newer item.
    ASSERT_EQ(server_add_ground_item(s.get(), nullptr, 1, 1, 1, 1, 10), 0);
    EXPECT_EQ(uids(*s), (std::vector<uint64_t>{0, 3, 5}));
    server_remove_ground_item(s.get(), 3);
    EXPECT_EQ(uids(*s), (std::vector<uint64_t>{0, 5}));
    // Removing a uid that is not in the list changes nothing.
    server_remove_ground_item(s.get(), 99);
    EXPECT_EQ(uids(*s), (std::vector<uint64_t>{0, 5}));

    s->tick = 4;
    server_expire_ground_items(s.get()); // 0 + 5 > 4 and 2 + 10 > 4: both stay
    EXPECT_EQ(uids(*s), (std::vector<uint64_t>{0, 5}));
    EXPECT_EQ(s->ground_items.capacity(), 128u); // never shrinks
}

TEST(ServerRandomTest, DrawsCoverBothEndsAndIndexesStayInRange)
{
    auto s = empty_server();
    // With x = y = 0 the generator's next output is w, so the draw is chosen.
    uint32_t top[4] = {0xFFFFFFFFu, 0, 0, 0};
    // Drawing advances the generator, so the state is written again before each draw that needs a
    // known result.
    std::memcpy(s->rng, top, sizeof(top));
    EXPECT_EQ(server_random(s.get()), 1.0);
    std::memcpy(s->rng, top, sizeof(top));
    // A draw can be exactly 1.0, and 1.0 * 10 would give index 10, one past the end, so the result
    // is held at 9.
    EXPECT_EQ(server_random_index(s.get(), 10), 9); // a draw of exactly 1 stays on the last index
    uint32_t bottom[4] = {0, 0, 0, 0};
    std::memcpy(s->rng, bottom, sizeof(bottom));
    EXPECT_EQ(server_random(s.get()), 0.0);
    std::memcpy(s->rng, bottom, sizeof(bottom));
    EXPECT_EQ(server_random_index(s.get(), 10), 0);
    // A count of zero or less gives 0, which is not a valid index into an empty list. Callers have
    // to check for an empty list themselves.
    EXPECT_EQ(server_random_index(s.get(), 0), 0);
    EXPECT_EQ(server_random_index(s.get(), -3), 0);

    // A fixed seed makes every run draw the same numbers, so a failure can be repeated. The upper
    // bound is inclusive for the draw but exclusive for the index.
    rng_seed(s->rng, 12345);
    for (int i = 0; i < 1000; i++) {
        double r = server_random(s.get());
        ASSERT_GE(r, 0.0);
        ASSERT_LE(r, 1.0);
        int k = server_random_index(s.get(), 3);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 3);
    }
}
