// The builder's definition tables read by the client's own loader: every
// number and name of the sample world equals what the server's readers make
// of the same files, and a members item of a tiny world becomes the
// placeholder on a free world.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

#include "archive.h"
#include "config/text.h"
#include "game_data.h"

namespace fs = std::filesystem;

namespace {

// The unpacked configuration archive the builder writes for a world.
std::vector<uint8_t> built_config(const std::string& world, const fs::path& out)
{
    // The directory macro is a string literal that joins its neighbours at compile time. Single
    // quotes keep blanks in the paths from splitting them in the shell, so a path must not contain
    // a single quote itself. Only standard output is dropped; error messages still show up in the
    // test log.
    std::string cmd = "'" DHC_BINARY_DIR "/client-content' --world '" + world + "' --only config '" + out.string() +
                      "' >/dev/null";
    // A fatal ASSERT can't be used in a function that returns a value, so a failure is recorded
    // and the function carries on.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out / "config55.tvk", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tvk_archive a;
    EXPECT_EQ(tvk_read_memory(bytes, &a), 0);
    return a.data;
}

// The server's tables of the sample world, as its readers make them.
struct server_tables {
    // Owns the file texts for as long as the tables exist, so any pointer a reader keeps into a
    // text stays valid. When this outer vector grows, the inner ones are moved and their buffers
    // stay where they are.
    std::vector<std::vector<char>> texts;
    std::vector<entity_config> entities;
    std::vector<item_config> items;
    std::vector<npc_config> npcs;
    std::vector<loc_config> locs;
    std::vector<bound_config> bounds;
    std::vector<floor_config> floors;
    std::vector<prayer_config> prayers;
    std::vector<spell_config> spells;

    // Reads a whole file of the sample world and adds a closing zero. The length is taken before
    // the zero is added, so it doesn't count it.
    char* text(const char* name, size_t* len)
    {
        std::ifstream in(std::string(DHC_SOURCE_DIR "/world/config/") + name, std::ios::binary);
        std::vector<char> t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        *len = t.size();
        t.push_back(0);
        texts.push_back(std::move(t));
        return texts.back().data();
    }
    // The order matters: items are read against the entities, npcs against entities and items, and
    // spells against items, so each table must be filled before the ones that refer to it. After a
    // failure the && skips the remaining readers and the result stays false.
    bool load()
    {
        size_t n = 0;
        char* t = text("entity.txt", &n);
        bool ok = config_read_entities(t, n, &entities) == 0;
        t = text("objects.txt", &n);
        ok = ok && config_read_items(t, n, &items, entities) == 0;
        t = text("npc.txt", &n);
        ok = ok && config_read_npcs(t, n, &npcs, entities, items) == 0;
        t = text("location.txt", &n);
        ok = ok && config_read_locs(t, n, &locs) == 0;
        t = text("boundary.txt", &n);
        ok = ok && config_read_bounds(t, n, &bounds) == 0;
        t = text("floor.txt", &n);
        ok = ok && config_read_floors(t, n, &floors) == 0;
        t = text("prayers.txt", &n);
        ok = ok && config_read_prayers(t, n, &prayers) == 0;
        t = text("spells.txt", &n);
        ok = ok && config_read_spells(t, n, &spells, items) == 0;
        return ok;
    }
};

// Ignores case because the client's table can capitalise a name: "gold ring" in a world file
// becomes "Gold ring". A null on either side counts as different, even when both are null.
bool same(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

// The process id in the directory name keeps test programs running at the same time apart. The
// destructor removes the directory also when a fatal check leaves the test early.
struct temp_out {
    fs::path path = fs::temp_directory_path() / ("content-game-" + std::to_string(::getpid()));
    temp_out() { fs::create_directories(path); }
    ~temp_out() { fs::remove_all(path); }
};

// Reads the same world twice, once with the server's readers and once through the builder and the
// client's loader, then compares the tables entry by entry. Entry k must be the same thing on both
// sides, because the tables refer to each other by index.
TEST(ContentGameData, TheClientsTablesOfTheSampleWorldAreTheServers)
{
    server_tables s;
    ASSERT_TRUE(s.load());
    temp_out out;
    std::vector<uint8_t> archive = built_config(DHC_SOURCE_DIR "/world", out.path);
    // game_data is global, so tables left by an earlier load are released first.
    game_data_free();
    ASSERT_EQ(game_data_load(archive.data(), archive.size(), 1, 55), 0);

    // Fatal, here and for the tables below, because the loop uses one index for both tables and
    // would run past the end of the shorter one.
    ASSERT_EQ(size_t(game_data.item_count), s.items.size());
    for (size_t k = 0; k < s.items.size(); k++) {
        const item_config& i = s.items[k];
        const item_definition& c = game_data.items[k];
        // Puts the entry's name into every failure message of this pass, as the index alone says
        // little.
        SCOPED_TRACE(i.names[0]);
        EXPECT_TRUE(same(c.name, i.names[0]));
        EXPECT_STREQ(c.description, i.description);
        EXPECT_TRUE(same(c.command, i.command));
        EXPECT_EQ(c.sprite, i.sprite);
        // The cast compares the value as unsigned, as the server holds it. The colours below are
        // treated the same way.
        EXPECT_EQ(uint32_t(c.base_price), i.value);
        EXPECT_EQ(c.not_stackable, i.not_stackable);
        EXPECT_EQ(c.wear_mask, i.wear_flags);
        EXPECT_EQ(uint32_t(c.mask_colour), i.mask_colour);
        EXPECT_EQ(c.untradeable, i.untradable);
    }
    ASSERT_EQ(size_t(game_data.npc_count), s.npcs.size());
    for (size_t k = 0; k < s.npcs.size(); k++) {
        const npc_config& n = s.npcs[k];
        const npc_definition& c = game_data.npcs[k];
        SCOPED_TRACE(n.names[0]);
        EXPECT_TRUE(same(c.name, n.names[0]));
        EXPECT_EQ(c.combat_levels[0], n.attack);
        EXPECT_EQ(c.combat_levels[3], n.hits);
        for (int a = 0; a < 12; a++) {
            // An empty sprite slot is CONFIG_NONE on the server's side and -1 on the client's, so
            // it is translated before comparing.
            EXPECT_EQ(c.animations[a], n.sprites[a] == CONFIG_NONE ? -1 : int(n.sprites[a]));
        }
        EXPECT_EQ(uint32_t(c.top_colour), n.top_colour);
        EXPECT_EQ(c.width, n.width);
        EXPECT_EQ(c.height, n.height);
        EXPECT_GT(c.walk_speed, 0);       // the drawers divide by these
        EXPECT_GT(c.combat_speed, 0);
    }
    ASSERT_EQ(size_t(game_data.animation_count), s.entities.size());
    for (size_t k = 0; k < s.entities.size(); k++) {
        EXPECT_STREQ(game_data.animations[k].name, s.entities[k].name);
    }
    // character design finds a head and a body for both body types, and the legs are animation 2
    for (int type = 1; type <= 2; type++) {
        bool head = false, body = false;
        for (const animation_definition& a : game_data.animations) {
            // The low two bits of kind tell the part, 1 for a head and 2 for a body, and the bits
            // 4 and 8 tell the body types it fits. For type 2, 4 * type is 8, so a kind of 9 is a
            // head: 9 & 3 is 1 and 9 & 8 is not 0.
            head = head || ((a.kind & 3) == 1 && (a.kind & (4 * type)) != 0);
            body = body || ((a.kind & 3) == 2 && (a.kind & (4 * type)) != 0);
        }
        EXPECT_TRUE(head && body) << "body type " << type;
    }
    EXPECT_STREQ(game_data.animations[2].name, "legs1");
    ASSERT_EQ(size_t(game_data.object_count), s.locs.size());
    for (size_t k = 0; k < s.locs.size(); k++) {
        const loc_config& l = s.locs[k];
        const object_definition& o = game_data.objects[k];
        SCOPED_TRACE(l.names[0]);
        EXPECT_TRUE(same(o.name, l.names[0]));
        EXPECT_EQ(o.width, l.width);
        EXPECT_EQ(o.height, l.height);
        EXPECT_EQ(o.elevation, l.surface_height);
        // The client keeps an index into a list of model names where the server keeps the name, so
        // the index is resolved first.
        EXPECT_TRUE(same(game_data.model_names[o.model_index], l.model));
    }
    ASSERT_EQ(size_t(game_data.wall_object_count), s.bounds.size());
    for (size_t k = 0; k < s.bounds.size(); k++) {
        const bound_config& b = s.bounds[k];
        const wall_object_definition& w = game_data.wall_objects[k];
        SCOPED_TRACE(b.names[0]);
        EXPECT_TRUE(same(w.name, b.names[0]));
        EXPECT_EQ(w.height, b.height);
        EXPECT_EQ(w.blocking, b.blocks_walking);
        EXPECT_EQ(w.invisible, 0);
        EXPECT_GE(w.front_fill, 0);        // every bound of the sample world is textured
        EXPECT_LT(w.front_fill, game_data.texture_count);
    }
    ASSERT_EQ(size_t(game_data.tile_count), s.floors.size());
    for (size_t k = 0; k < s.floors.size(); k++) {
        EXPECT_EQ(game_data.tiles[k].blocking, s.floors[k].blocks_walking) << s.floors[k].name;
    }
    ASSERT_EQ(size_t(game_data.prayer_count), s.prayers.size());
    for (size_t k = 0; k < s.prayers.size(); k++) {
        EXPECT_STREQ(game_data.prayers[k].name, s.prayers[k].name);
        EXPECT_EQ(game_data.prayers[k].level, s.prayers[k].level);
    }
    ASSERT_EQ(size_t(game_data.spell_count), s.spells.size());
    for (size_t k = 0; k < s.spells.size(); k++) {
        const spell_config& sp = s.spells[k];
        EXPECT_STREQ(game_data.spells[k].name, sp.name);
        // Fatal, since the count bounds the loop over both lists. The runes must also come in the
        // same order.
        ASSERT_EQ(game_data.spells[k].rune_count, sp.reagent_count);
        for (int r = 0; r < sp.reagent_count; r++) {
            EXPECT_EQ(game_data.spells[k].runes[r].item_id, sp.reagents[r].item);
            EXPECT_EQ(game_data.spells[k].runes[r].amount, sp.reagents[r].amount);
        }
    }
    // The server's tables above hold no textures or roofs to compare with, so only lower bounds
    // are checked.
    EXPECT_GE(game_data.texture_count, 18);
    EXPECT_GE(game_data.roof_count, 1);
    for (const roof_definition& r : game_data.roofs) {
        EXPECT_LT(r.fill, game_data.texture_count);
    }
    game_data_free();
}

// Builds a world of two items, one of them for members, and loads the same archive twice. This
// shows that the name is swapped at load time, not by the builder.
TEST(ContentGameData, AMembersItemIsThePlaceholderOnAFreeWorld)
{
    temp_out out;
    fs::path w = out.path / "world";
    // Names are relative to the world directory, and the folders on the way are made as needed.
    auto write = [&](const char* name, const char* text) {
        fs::create_directories((w / name).parent_path());
        std::ofstream(w / name) << text;
    };
    // The number on the first line is the count of entries that follow, so the files below with
    // just "0;" are empty tables.
    write("config/entity.txt", "1;\nentity=\"head1\",\"na\";anim=0;\n");
    write("config/objects.txt",
          "2;\nitem=1,\"gold ring\",\"A ring\";data=7,300,1,\"wear\";bonus=0,0,0,0,0,0,\"na\";wear=1024,\"head1\",0,500,0;\n"
          "item=1,\"pebble\",\"A pebble\";data=8,1,0,\"\";bonus=0,0,0,0,0,0,\"na\";wear=0,\"na\",0,500,0;\n");
    write("config/npc.txt", "0;\n");
    write("config/prayers.txt", "0;\n");
    write("config/location.txt", "0;\n");
    write("config/boundary.txt", "0;\n");
    write("config/projectile.txt", "0;\n");
    write("config/floor.txt", "0;\n");
    write("config/spells.txt", "0;\n");
    // The members mark comes from the client's own definitions, matched by item name; objects.txt
    // says nothing of it.
    write("client/definitions.txt", "anim head1 colour=hair kind=head12\nitem \"gold ring\" members=1\n");
    std::vector<uint8_t> archive = built_config(w.string(), out.path / "out");
    for (int members : {1, 0}) {
        SCOPED_TRACE(members);
        // Releases the tables of the previous pass before loading again.
        game_data_free();
        ASSERT_EQ(game_data_load(archive.data(), archive.size(), members, 55), 0);
        ASSERT_EQ(game_data.item_count, 2);
        // Only the name depends on the kind of world. The sprite and the members flag must be the
        // same in both passes.
        EXPECT_STREQ(game_data.items[0].name, members ? "Gold ring" : "Members object");
        EXPECT_EQ(game_data.items[0].sprite, 7);
        EXPECT_EQ(game_data.items[0].members, 1);
        EXPECT_STREQ(game_data.items[1].name, "Pebble");
        // One more than the highest sprite number in use: the items have sprites 7 and 8, so 9.
        EXPECT_EQ(game_data.item_sprite_count, 9);
    }
    game_data_free();
}

} // namespace
