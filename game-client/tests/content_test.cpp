// The content builder's archives, read back: the fonts against the glyph
// source, the definition tables byte for byte on a tiny world and against the
// server's own tables on the sample world, and every media sprite the client
// loads with its frame count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive.h"
#include "config/text.h"
#include "engine_stub.h"
#include "model.h"
#include "sector.h"
#include "surface.h"
#include "utility.h"

namespace fs = std::filesystem;

namespace {

// The status starts at -1 and stays there when the child did not exit normally, so a test that
// expects exactly 1 tells an orderly refusal by the builder from a crash.
struct run_result {
    int status = -1;
    std::string err;
};

// Runs the builder with the arguments; its stderr is returned.
run_result run_builder(const std::vector<std::string>& args)
{
    // std::system hands back only a status, so stderr has to pass through a file. The process id
    // keeps test processes that run side by side apart. Inside one process the runs follow one
    // another, so a single name is enough and the file is removed after each run.
    fs::path err = fs::temp_directory_path() / ("content-err-" + std::to_string(::getpid()));
    std::string cmd = DHC_BINARY_DIR "/client-content";
    for (const std::string& a : args) {
        // Each argument is put in single quotes so that blanks and shell characters in paths reach
        // the builder unchanged. An argument must therefore hold no single quote of its own.
        cmd += " '" + a + "'";
    }
    cmd += " >/dev/null 2>'" + err.string() + "'";
    run_result r;
    int s = std::system(cmd.c_str());
    // The value from std::system is a wait status, not an exit code: an exit code of 1 must be
    // taken out with WEXITSTATUS before it can be compared with 1.
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    std::ifstream in(err);
    std::stringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    fs::remove(err);
    return r;
}

// A directory that lives as long as the object. Its name joins the process id and a running
// number, so two of them in one test, such as the world and the output, never share a path. Pass
// it by reference: a copy would delete the same directory when it goes out of scope.
struct temp_dir {
    fs::path path;
    temp_dir()
    {
        path = fs::temp_directory_path() / ("content-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(counter()++));
        fs::create_directories(path);
    }
    ~temp_dir() { fs::remove_all(path); }
    // The running number lives in a function-local static, so all objects of the process draw from
    // one counter. It is returned by reference because the constructor increments it in place.
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    // Makes the directories that a nested name such as "config/npc.txt" needs, then writes the
    // text in binary mode so that line ends stay as given. Writing a name again replaces the file,
    // which the refusal tests rely on to overwrite one part of a working world.
    void write(const std::string& name, const std::string& text) const
    {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary) << text;
    }
    std::string str() const { return path.string(); }
};

// A file that cannot be opened gives an empty vector, not an error, so callers check the content
// or its size before they index into it.
std::vector<uint8_t> read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An archive of the builder, read with the server's archive reader.
struct archive {
    // Holds the archive's bytes for the lookups in entry(). When the reader refused the file, ok
    // stays false, and the tests assert ok before they ask for an entry.
    tvk_archive a;
    bool ok = false;
    explicit archive(const fs::path& p)
    {
        std::vector<uint8_t> bytes = read_file(p);
        ok = tvk_read_memory(bytes, &a) == 0;
    }
    // The unpacked entry, or nothing when absent; `stored` tells how it was kept.
    bool entry(const char* name, std::vector<uint8_t>* out, bool* stored = nullptr)
    {
        tvk_entry e;
        if (tvk_find_entry(&a, name, &e) != 0) {
            return false;
        }
        // Nothing in the entry is asked for its packing: equal packed and unpacked sizes are taken
        // to mean that it was stored as it is. The model test uses this to see that models are not
        // compressed.
        if (stored != nullptr) {
            *stored = e.packed_size == e.unpacked_size;
        }
        if (tvk_unpack_entry(&e) != 0) {
            return false;
        }
        // The bytes are copied into the caller's vector, so they stay valid after this entry and
        // the archive object are gone.
        out->assign(e.data, e.data + e.unpacked_size);
        return true;
    }
    // The entry count is the first two bytes, high byte first: 00 02 gives 2. With fewer than two
    // bytes the answer is -1, which equals no real count.
    int count() const { return a.data.size() >= 2 ? a.data[0] << 8 | a.data[1] : -1; }
};

// The sample world built once for all tests of this file.
const fs::path& sample_out()
{
    static fs::path out;
    // The path doubles as the mark that the build was tried. It is set before the builder runs, so
    // a failed build is not repeated by each test; the later tests get the same path and fail on
    // their own checks that the archives read.
    if (out.empty()) {
        out = fs::temp_directory_path() / ("content-sample-" + std::to_string(::getpid()));
        // Process ids are reused, so a directory left by an earlier process is cleared first;
        // otherwise its old archives could pass for newly built ones.
        fs::remove_all(out);
        run_result r = run_builder({"--world", DHC_SOURCE_DIR "/world", out.string()});
        // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in
        // a function that returns one.
        EXPECT_EQ(r.status, 0) << r.err;
        // The lambda needs no capture because the path is static. The handler is registered after
        // the path was constructed, so at exit it runs before the path is destroyed.
        std::atexit([] { fs::remove_all(out); });
    }
    return out;
}

// Turns bytes into spaced hex so that a mismatch is printed as readable text. The bytes 0, 1, 44
// give "00 01 2c"; the blank after the last byte is cut off to match how the expected tables are
// written.
std::string hex_of(const std::vector<uint8_t>& b)
{
    std::string s;
    // Two digits, a blank and the terminating zero fill the four bytes exactly.
    char buf[4];
    for (uint8_t v : b) {
        std::snprintf(buf, sizeof(buf), "%02x ", v);
        s += buf;
    }
    if (!s.empty()) {
        s.pop_back();
    }
    return s;
}

// --- fonts ---

const char GLYPH_ORDER[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!\"A$%^&*()-_=+[{]};:'@#~,<.>/?\\| ";

// The drawn glyphs of world/client/glyphs.txt, as rows of '#' and '.'.
std::map<char, std::vector<std::string>> glyph_source()
{
    std::ifstream in(DHC_SOURCE_DIR "/world/client/glyphs.txt");
    std::map<char, std::vector<std::string>> out;
    std::string line;
    char cur = 0;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with ';' are skipped. The header of the ';' glyph is
        // still read, because that line starts with "glyph ".
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line.rfind("glyph ", 0) == 0) {
            // The header "glyph A" has its character at position 6. The blank has no visible
            // character to put there, so it is written as the word "space".
            cur = line.substr(6) == "space" ? ' ' : line[6];
            // Indexing the map creates the glyph at once, so a header without rows still gives an
            // entry with an empty row list.
            out[cur];
            continue;
        }
        out[cur].push_back(line);
    }
    return out;
}

// Walks the 95 nine-byte records at the start of each font. All eight fonts are checked for ranges
// and bounds; the pixels are compared with the drawing for font 0 alone, since only that font uses
// the drawn set unchanged.
TEST(ContentFonts, EveryGlyphOfTheSmallFontIsTheDrawnOneAndEveryRecordFitsItsBytes)
{
    archive lib(sample_out() / "tovik.tvk");
    ASSERT_TRUE(lib.ok);
    const char* names[8] = {"h11p.tf", "h12b.tf", "h12p.tf", "h13b.tf", "h14b.tf", "h16b.tf", "h20b.tf", "h24b.tf"};
    const int line_heights[8] = {12, 14, 14, 15, 15, 19, 24, 29};
    std::map<char, std::vector<std::string>> src = glyph_source();
    for (int f = 0; f < 8; f++) {
        SCOPED_TRACE(names[f]);
        std::vector<uint8_t> blob;
        ASSERT_TRUE(lib.entry(names[f], &blob));
        // 95 records of 9 bytes take 855 bytes, and the pixels follow them. The check also covers
        // every record access in the loop below.
        ASSERT_GE(blob.size(), size_t(95 * 9));
        // Byte 8 of the first record carries the line height plus one: the first font, with height
        // 12, must hold 13 there.
        EXPECT_EQ(blob[8], line_heights[f] + 1);
        for (int k = 0; k < 95; k++) {
            const uint8_t* r = &blob[size_t(k * 9)];
            // Byte 6 is left out on purpose. It is read as a signed byte further down, and a glyph
            // whose ink starts lower than row 7 gives a negative value there.
            for (int b : {0, 1, 2, 3, 4, 7}) {   // read as signed bytes: these must not go negative
                EXPECT_LT(r[b] & 0x80, 1) << "glyph " << k << " byte " << b << " reads negative";
            }
            // The offset is split into three digits of seven bits, so that none of its bytes has
            // the top bit set. The first place after the records, 855, is 0, 6, 87, since 6 * 128
            // + 87 = 855. The largest offset this can express is 2097151.
            int offset = r[0] * 16384 + r[1] * 128 + r[2];
            int w = r[3], h = r[4];
            EXPECT_LE(size_t(offset + w * h), blob.size()) << "glyph " << k;
            EXPECT_GT(r[7], 0) << "glyph " << k << " advances";
            // The order holds 'A' twice, at 0 and again at 64 between the quote and the dollar
            // sign, so both records are compared with the same drawing.
            char c = GLYPH_ORDER[k];
            // The blank has no inked row, so the search for its top row would fail the assertion
            // below.
            if (f != 0 || c == ' ') {
                continue;
            }
            // font 0 is the drawn set itself: the ink rows are the source rows
            // between the first and the last inked one, rising from the baseline
            const std::vector<std::string>& rows = src[c];
            // Both stay -1 while no ink is found. With ink in rows 1 to 7 the search gives top 1
            // and bottom 7, so the record must state a height of 7 and, in byte 6, a rise of 7 - 1
            // = 6.
            int top = -1, bottom = -1;
            for (int y = 0; y < int(rows.size()); y++) {
                if (rows[size_t(y)].find('#') != std::string::npos) {
                    bottom = y;
                    top = top < 0 ? y : top;
                }
            }
            ASSERT_GE(top, 0) << c;
            // Only blank rows are cut away. Blank columns at the sides stay, so the stored width
            // is the full width of a source row.
            EXPECT_EQ(w, int(rows[0].size())) << c;
            EXPECT_EQ(h, bottom - top + 1) << c;
            EXPECT_EQ(int8_t(r[6]), 7 - top) << c;
            // The second condition matters when the height check above has failed: EXPECT goes on,
            // and a height that is too large must not lead past the last source row.
            for (int y = 0; y < h && y + top < int(rows.size()); y++) {
                for (int x = 0; x < w; x++) {
                    EXPECT_EQ(blob[size_t(offset + y * w + x)] != 0, rows[size_t(y + top)][size_t(x)] == '#')
                        << c << " at " << x << "," << y;
                }
            }
        }
    }
    std::vector<uint8_t> logo;
    EXPECT_TRUE(lib.entry("logo.tga", &logo));
}

// --- definitions ---

// A tiny world whose two tables were worked out by hand from the column layout.
void write_tiny_world(const temp_dir& w)
{
    // The files refer to each other by name: the item and the NPC wear "head1", and the
    // projectile, the spell and the client supplement name "gold ring". A renamed entry has to be
    // changed in each place, and a changed value shows up in the expected tables of the test
    // below.
    w.write("config/entity.txt", "1;\nentity=\"head1\",\"na\";anim=0;\n");
    w.write("config/objects.txt",
            "1;\nitem=1,\"gold ring\",\"A ring\";data=7,300,1,\"wear\";bonus=0,0,0,0,0,0,\"na\";"
            "wear=1024,\"head1\",ff00,500,1;\n");
    w.write("config/npc.txt",
            "1;\nnpc=1,\"cow\",\"A cow\";stats=5,6,7,8,1,0,10,0,3,0,100;hunt=0,0,0,0;"
            "sprites=\"head1\",\"na\",\"na\",\"na\",\"na\",\"na\",\"na\",\"na\",\"na\",\"na\",\"na\",\"na\";"
            "colours=102030,405060,708090,a0b0c0;size=100,200,4,5,6,0;\n");
    w.write("config/prayers.txt", "1;\nprayer=\"Calm\",3,\"Be calm\",20;\n");
    w.write("config/location.txt",
            "1;\nloc=1,\"rock\",\"A rock\";model=\"Rock\",1,2,1,0,\"mine\",\"examine\",0;\n");
    w.write("config/boundary.txt",
            "1;\nbound=1,\"wall\",\"A wall\";data=192,0,5,1,1,0,\"walkto\",\"examine\";\n");
    w.write("config/projectile.txt", "1;\nprojectile=\"arrow\",3,7,5,5,\"gold ring\",1;\n");
    w.write("config/floor.txt", "1;\nfloor=\"grass\",65280,2,1;\n");
    w.write("config/spells.txt", "1;\nspell=\"Zap\",4,\"Zaps\",2;reagents=1,\"gold ring\",2;\n");
    w.write("client/definitions.txt",
            "texture stone size=64 art=noise colour=808080\n"
            "roof slate height=90 fill=stone\n"
            "bound wall back=none\n"
            "anim head1 colour=hair kind=head12\n"
            "item \"gold ring\" art=amulet members=1   # a members item\n");
}

// Compares both tables as a whole, so a byte too many, too few or in the wrong column fails. Most
// kinds have a single row here, which keeps the tables short but cannot show the order of rows;
// the sample world test covers that.
TEST(ContentConfig, TinyWorldGivesTheHandCheckedTables)
{
    temp_dir w, out;
    write_tiny_world(w);
    run_result r = run_builder({"--world", w.str(), "--only", "config", out.str()});
    ASSERT_EQ(r.status, 0) << r.err;
    archive cfg(out.path / "config55.tvk");
    ASSERT_TRUE(cfg.ok);
    EXPECT_EQ(cfg.count(), 2);
    std::vector<uint8_t> strings, numbers;
    ASSERT_TRUE(cfg.entry("string.dat", &strings));
    ASSERT_TRUE(cfg.entry("integer.dat", &numbers));

    // Each text ends in a zero byte and an empty one is just that byte, as after "stone". The
    // world writes most names in lower case and the builder gives them a capital, while texture,
    // animation and model names keep their spelling.
    const char texts[] =
        "Gold ring\0A ring\0Wear\0"                  // item: name, description, command
        "Cow\0A cow\0"                               // NPC
        "stone\0\0"                                  // texture and its (empty) overlay
        "head1\0"                                    // animation
        "Rock\0A rock\0Mine\0Examine\0Rock\0"        // object and its model name
        "Wall\0A wall\0Walkto\0Examine\0"            // wall object
        "Zap\0Zaps\0"                                // spell
        "Calm\0Be calm\0";                           // prayer
    // The length is passed explicitly because the texts contain zero bytes. The subtraction drops
    // only the terminator that the compiler adds to the literal; the zero after the last prayer
    // text is part of the table.
    EXPECT_EQ(std::string(strings.begin(), strings.end()), std::string(texts, sizeof(texts) - 1));

    // Numbers are stored high byte first. The price 300 is 00 00 01 2c and the wear value 1024 is
    // 04 00. The wall's 12345678 is 00 bc 61 4e, and the tile's 99999999 + 993 = 100000992 is 05
    // f5 e4 e0.
    const char* expected =
        // items: count, sprite, price, not stackable, dropped column, wear, mask, untradeable, members
        "00 01 00 07 00 00 01 2c 01 00 04 00 00 00 ff 00 01 01 "
        // NPCs: count, four levels, attackable, twelve animations, four colours, size, speeds, offset
        "00 01 05 06 07 08 01 00 ff ff ff ff ff ff ff ff ff ff ff "
        "00 10 20 30 00 40 50 60 00 70 80 90 00 a0 b0 c0 00 64 00 c8 04 05 06 "
        // textures: count
        "00 01 "
        // animations: count, colour 1 (hair), kind head for both types, no attack or mirror, number
        "00 01 00 00 00 01 0d 00 00 00 "
        // objects: count, width, height, type, elevation
        "00 01 01 02 01 00 "
        // wall objects: count, height, front texture 0, back none (12345678), blocking, invisible
        "00 01 00 c0 00 00 00 00 00 bc 61 4e 01 00 "
        // roofs: count, height, fill (texture 0)
        "00 01 5a 00 "
        // tiles: count, green as a colour fill (99999999 + 993), type, blocking
        "00 01 05 f5 e4 e0 02 01 "
        // projectile pictures: the arrow's picture 3 and below
        "00 04 "
        // spells: count, level, rune count, type, runes (1: item 0), amounts (1: 2)
        "00 01 04 01 02 01 00 00 01 02 "
        // prayers: count, level, drain
        "00 01 03 14";
    EXPECT_EQ(hex_of(numbers), expected);
}

// Walks both tables with one cursor each and compares every column that the server also knows. The
// tables are stored by column, all names first, then all descriptions, and so on, so the loops
// must stay in this order, and a column that is not compared must still be stepped over.
TEST(ContentConfig, TheSampleWorldsNumbersAndNamesAreTheServers)
{
    // the server's own tables, read by its readers from the same files
    std::vector<std::vector<char>> keep;
    // Reads one config file and adds a zero byte that the reported length does not count. The
    // buffers stay in keep until the test ends, so pointers into a text remain valid; when keep
    // grows, moving a vector leaves its bytes where they are.
    auto text = [&](const char* name, size_t* len) {
        std::ifstream in(std::string(DHC_SOURCE_DIR "/world/config/") + name, std::ios::binary);
        std::vector<char> t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        *len = t.size();
        t.push_back(0);
        keep.push_back(std::move(t));
        return keep.back().data();
    };
    size_t len = 0;
    std::vector<entity_config> entities;
    std::vector<item_config> items;
    std::vector<npc_config> npcs;
    std::vector<loc_config> locs;
    std::vector<bound_config> bounds;
    std::vector<floor_config> floors;
    // The order of the readers matters: items are read against the entities, and NPCs against both
    // entities and items.
    char* file = text("entity.txt", &len);
    ASSERT_EQ(config_read_entities(file, len, &entities), 0);
    file = text("objects.txt", &len);
    ASSERT_EQ(config_read_items(file, len, &items, entities), 0);
    file = text("npc.txt", &len);
    ASSERT_EQ(config_read_npcs(file, len, &npcs, entities, items), 0);
    file = text("location.txt", &len);
    ASSERT_EQ(config_read_locs(file, len, &locs), 0);
    file = text("boundary.txt", &len);
    ASSERT_EQ(config_read_bounds(file, len, &bounds), 0);
    file = text("floor.txt", &len);
    ASSERT_EQ(config_read_floors(file, len, &floors), 0);

    archive cfg(sample_out() / "config55.tvk");
    ASSERT_TRUE(cfg.ok);
    std::vector<uint8_t> s, n;
    ASSERT_TRUE(cfg.entry("string.dat", &s));
    ASSERT_TRUE(cfg.entry("integer.dat", &n));
    size_t sp = 0, np = 0;
    auto str = [&]() {
        std::string t;
        while (sp < s.size() && s[sp] != 0) {
            t += char(s[sp++]);
        }
        // Steps over the terminating zero. Past the end of the table the result is an empty
        // string, so a table that is too short shows up as a wrong name, not as a bad access.
        sp++;
        return t;
    };
    auto u8 = [&]() { return np < n.size() ? n[np++] : 0; };
    auto u16 = [&]() { return u8() << 8 | u8(); };
    auto u32 = [&]() { return uint32_t(u16()) << 16 | uint32_t(u16()); };
    // Case is ignored because the builder capitalises names: the world's "gold ring" is stored as
    // "Gold ring".
    auto same = [](const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; };

    // items: names in the server's order, then the picture numbers
    size_t count = size_t(u16());
    ASSERT_EQ(count, items.size());
    for (const item_config& i : items) {
        EXPECT_TRUE(same(str(), i.names[0])) << i.names[0];
    }
    // Two text columns are passed over here, the descriptions and the commands.
    for (size_t k = 0; k < 2 * count; k++) {
        str();
    }
    for (const item_config& i : items) {
        EXPECT_EQ(u16(), i.sprite) << i.names[0];
    }
    for (const item_config& i : items) {
        EXPECT_EQ(u32(), i.value) << i.names[0];
    }
    for (const item_config& i : items) {
        EXPECT_EQ(u8(), i.not_stackable) << i.names[0];
    }
    // One byte per item, the dropped column, which is zero in the tiny world's table.
    np += count;
    for (const item_config& i : items) {
        EXPECT_EQ(u16(), i.wear_flags) << i.names[0];
    }
    // Six bytes per item: four for the colour mask, one for untradeable and one for members.
    np += count * 6;

    // NPCs: names and the animations they wear, by the server's entity numbers
    count = size_t(u16());
    ASSERT_EQ(count, npcs.size());
    for (const npc_config& c : npcs) {
        EXPECT_TRUE(same(str(), c.names[0])) << c.names[0];
    }
    for (size_t k = 0; k < count; k++) {
        str();
    }
    // Five bytes per NPC: the four levels and the attackable flag.
    np += count * 5;
    for (const npc_config& c : npcs) {
        for (uint16_t sprite : c.sprites) {
            // An animation number takes one byte, and 255 stands for none. The server's own mark
            // for none is translated before the comparison.
            EXPECT_EQ(u8(), sprite == CONFIG_NONE ? 255 : sprite) << c.names[0];
        }
    }
    // Per NPC, 16 bytes for four colours, 4 for the two sizes and 3 for the speeds and the offset.
    np += count * (16 + 4 + 3);

    // textures (the supplement's), then the animations: the server's entities
    count = size_t(u16());
    // The server has no texture table to compare with, so only the minimum that the builder asks
    // for is checked. Textures put a count into the numbers and two texts each, name and overlay,
    // into the strings.
    EXPECT_GE(count, 18u);
    for (size_t k = 0; k < 2 * count; k++) {
        str();
    }
    count = size_t(u16());
    ASSERT_EQ(count, entities.size());
    for (const entity_config& e : entities) {
        EXPECT_TRUE(same(str(), e.name));
    }
    // Eight bytes per animation: four for the colour and one each for kind, attack, mirror and
    // number.
    np += count * 8;

    // objects: the server's locs with their models and footprints
    count = size_t(u16());
    ASSERT_EQ(count, locs.size());
    for (const loc_config& o : locs) {
        EXPECT_TRUE(same(str(), o.names[0]));
    }
    // Description and two commands are passed over; the model names follow as a text column of
    // their own.
    for (size_t k = 0; k < 3 * count; k++) {
        str();
    }
    for (const loc_config& o : locs) {
        EXPECT_TRUE(same(str(), o.model));
    }
    for (const loc_config& o : locs) {
        EXPECT_EQ(u8(), o.width) << o.names[0];
    }
    for (const loc_config& o : locs) {
        EXPECT_EQ(u8(), o.height) << o.names[0];
    }
    // Type and elevation, one byte each.
    np += count * 2;

    // wall objects: the server's bounds, their height and walk blocking
    count = size_t(u16());
    ASSERT_EQ(count, bounds.size());
    for (const bound_config& b : bounds) {
        EXPECT_TRUE(same(str(), b.names[0]));
    }
    for (size_t k = 0; k < 3 * count; k++) {
        str();
    }
    for (const bound_config& b : bounds) {
        EXPECT_EQ(u16(), b.height) << b.names[0];
    }
    // The front and back fills, four bytes each.
    np += count * 8;
    for (const bound_config& b : bounds) {
        EXPECT_EQ(u8(), b.blocks_walking) << b.names[0];
    }
    np += count;

    // roofs, then the tiles: the server's floors and their walk blocking
    count = size_t(u16());
    // The server has no roof table here, so its count is taken from the file. A roof has one byte
    // for the height and one for the fill.
    np += count * 2;
    count = size_t(u16());
    ASSERT_EQ(count, floors.size());
    // Four bytes of colour and one of type come before the blocking column.
    np += count * 5;
    for (const floor_config& f : floors) {
        EXPECT_EQ(u8(), f.blocks_walking) << f.name;
    }
    // The reading functions stop at the end, but the skips above do not, so a cursor beyond the
    // size means that a skipped column was missing. Projectiles, spells and prayers still follow,
    // hence no test for equality.
    EXPECT_LE(np, n.size());
}

// A supplement line that is wrong is refused with its file and line.
TEST(ContentConfig, RefusesABadSupplementLineWithFileAndLine)
{
    struct bad {
        const char* good;                // a line of the tiny supplement ...
        const char* wrong;               // ... and what it becomes
        const char* message;
    } cases[] = {
        {"kind=head12", "kind=foot", "definitions.txt:4: kind=foot"},
        {"bound wall back=none", "bound wall front=nosuchtexture", "definitions.txt:3: front=nosuchtexture names no texture"},
        {"fill=stone", "fill=\"stone", "definitions.txt:2: a quote is not closed"},
        {"fill=stone", "fill=colour:ff0000", "definitions.txt:2: a roof's fill is a byte"},
        {"bound wall back=none", "bound wall back=none\nbound WALL", "definitions.txt:4: bound WALL is given twice"},
        {"anim head1", "anim head2", "entity head1 has no anim line"},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.wrong);
        temp_dir w, out;
        write_tiny_world(w);
        std::ifstream in(w.path / "client/definitions.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        // Only the first match is replaced. The piece must occur in the supplement: when it does
        // not, find gives npos and replace throws.
        text.replace(text.find(c.good), std::strlen(c.good), c.wrong);
        w.write("client/definitions.txt", text);
        run_result r = run_builder({"--world", w.str(), "--only", "config", out.str()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refused world must leave no archive behind that could be taken for a finished one.
        EXPECT_FALSE(fs::exists(out.path / "config55.tvk"));
    }
}

// --- media ---

// One family of a sprite pack: the record its pixel entry points at.
struct pack_family {
    // The cell is the full size that all frames of the family share; a frame itself may be a
    // smaller rectangle inside it. The colour count includes the transparent index 0.
    int cell_w = 0, cell_h = 0, colours = 0, frames = 0;
    bool fits = true;                    // every frame's pixels inside the entry
};

// Follows a pixel entry to its record in index.dat and walks the frames. Five bytes of cell size
// and colour count come first, then the palette, then seven bytes per frame. The frame count is
// not stored, so the caller has to know it, and the entry must hold at least its two offset bytes.
pack_family read_family(const std::vector<uint8_t>& entry, const std::vector<uint8_t>& index, int frames)
{
    pack_family f;
    size_t o = size_t(entry[0] << 8 | entry[1]);
    if (o + 5 > index.size()) {
        f.fits = false;
        return f;
    }
    f.cell_w = index[o] << 8 | index[o + 1];
    f.cell_h = index[o + 2] << 8 | index[o + 3];
    f.colours = index[o + 4];
    // Index 0 is transparent and has no stored colour, so the palette has one colour less than the
    // count. With 3 colours it takes 2 * 3 = 6 bytes and the frames start at o + 11. The max keeps
    // a count of 0 from moving the position backwards.
    size_t r = o + 5 + size_t(std::max(0, f.colours - 1)) * 3;
    // The count starts at 2 because the entry begins with its own two-byte offset into the index.
    size_t pixels = 2;
    for (int k = 0; k < frames; k++, r += 7) {
        if (r + 7 > index.size()) {
            f.fits = false;
            return f;
        }
        int x = index[r], y = index[r + 1];
        int w = index[r + 2] << 8 | index[r + 3], h = index[r + 4] << 8 | index[r + 5];
        if (x + w > f.cell_w || y + h > f.cell_h) {
            f.fits = false;
        }
        // Only the pixel orders 0 and 1 are counted. A frame with another value adds nothing, so
        // if it has pixels the sum no longer matches the entry.
        if (index[r + 6] <= 1) {
            pixels += size_t(w * h);
        }
        f.frames++;
    }
    // The sizes must match exactly: spare bytes at the end of an entry are as much a failure as
    // missing ones.
    f.fits = f.fits && pixels == entry.size();
    return f;
}

// Reads the raw bytes without the client's reader, so a wrong layout is found even where the
// client would accept it. The sheets in the second archive are only checked for presence here;
// their pixels are compared in a later test.
TEST(ContentMedia, EveryMediaSpriteTheClientLoadsIsThereWithItsFrames)
{
    archive media(sample_out() / "media33.tvk");
    ASSERT_TRUE(media.ok);
    std::vector<uint8_t> index;
    ASSERT_TRUE(media.entry("index.dat", &index));
    // Each pixel entry points into the index with two bytes, so a record that starts beyond 65535
    // could not be reached.
    EXPECT_LE(index.size(), 65535u);
    struct want {
        const char* name;
        int frames;
    } wants[] = {{"inv1", 1},    {"inv2", 6},    {"bubble", 1},    {"duskhaven", 1}, {"splat", 3},
                 {"icon", 8},    {"hbar", 1},    {"hbar2", 1},     {"compass", 1},   {"buttons", 2},
                 {"scrollbar", 2}, {"corners", 4}, {"arrows", 2},  {"projectile", 4}, {"objects1", 30},
                 {"objects2", 18}};
    archive tga(sample_out() / "media27.tvk");
    ASSERT_TRUE(tga.ok);
    for (const want& w : wants) {
        SCOPED_TRACE(w.name);
        std::vector<uint8_t> entry;
        ASSERT_TRUE(media.entry((std::string(w.name) + ".dat").c_str(), &entry));
        pack_family f = read_family(entry, index, w.frames);
        EXPECT_TRUE(f.fits);
        EXPECT_EQ(f.frames, w.frames);
        // Two is the least a visible sprite can have: the transparent index and one colour.
        EXPECT_GE(f.colours, 2);
        std::vector<uint8_t> sheet;
        EXPECT_TRUE(tga.entry((std::string(w.name) + ".tga").c_str(), &sheet));
    }
    // the tab row lines up with the tabs, its highlighted copies 48 pixels further left
    std::vector<uint8_t> inv1, inv2;
    ASSERT_TRUE(media.entry("inv1.dat", &inv1));
    ASSERT_TRUE(media.entry("inv2.dat", &inv2));
    EXPECT_EQ(read_family(inv1, index, 1).cell_w, 197);
    // The cell of the highlighted row is wider by exactly those 48 pixels: 197 + 48 = 245.
    EXPECT_EQ(read_family(inv2, index, 6).cell_w, 245);
}

// --- through the client's own readers ---

// A surface with room for every slot the tests fill.
struct reader_surface {
    // One surface for all parsing in a test. Slots are chosen by hand and reused, so a later parse
    // into the same slot replaces what an earlier check looked at.
    surface s;
    reader_surface()
    {
        engine_stub& stub = engine_stub_reset();
        // The stub is reset first and the global tables are set up before the surface is created
        // on the stub's host. The 4000 slots must cover the highest one used, 3999 for the logo.
        surface_global_init();
        surface_new(&s, 64, 64, 4000, &stub.host);
    }
    // The colour of cell pixel (x, y) of a slot, or 0 where it is transparent.
    uint32_t cell_pixel(int slot, int x, int y) const
    {
        auto k = size_t(slot);
        // A trimmed slot stores only the rectangle that holds ink, so cell coordinates are moved
        // by its offset. With an offset of 10, cell column 12 becomes 2, while column 3 becomes -7
        // and counts as transparent. This lets trimmed and untrimmed slots be compared pixel by
        // pixel.
        if (s.sprite_translate[k]) {
            x -= s.sprite_translate_x[k];
            y -= s.sprite_translate_y[k];
        }
        if (x < 0 || y < 0 || x >= s.sprite_width[k] || y >= s.sprite_height[k]) {
            return 0;
        }
        uint8_t i = s.sprite_colours[k][size_t(y * s.sprite_width[k] + x)];
        if (i == 0) {
            return 0;
        }
        uint32_t c = s.sprite_palette[k][i];
        return c == 0 ? 1 : c;           // black is kept apart from transparent as the TGA reader does
    }
};

// Describes one sprite family in both of its forms, since the packed form is read with a frame
// count and the TGA form with a grid of columns and rows.
struct media_entry {
    const char* name;
    int frames;                          // packed
    int columns, rows;                   // TGA sheet
};

// Grid and frame count need not agree: objects2 has 18 frames on a sheet of 30 cells, and
// projectile has 4 packed frames but 3 cells.
const media_entry MEDIA[] = {
    {"inv1", 1, 1, 1},      {"inv2", 6, 1, 6},    {"bubble", 1, 1, 1},   {"duskhaven", 1, 1, 1},
    {"splat", 3, 3, 1},     {"icon", 8, 4, 2},    {"hbar", 1, 1, 1},     {"hbar2", 1, 1, 1},
    {"compass", 1, 1, 1},   {"buttons", 2, 1, 2}, {"scrollbar", 2, 2, 1}, {"corners", 4, 4, 1},
    {"arrows", 2, 2, 1},    {"projectile", 4, 3, 1}, {"objects1", 30, 10, 3}, {"objects2", 18, 10, 3},
};

// Parses both forms of each family into two slot ranges and compares every cell pixel through
// cell_pixel, so a difference in trimming or palette order does not matter as long as the same
// picture comes out.
TEST(ContentMedia, PackedAndTgaFormsGiveTheSameFramesToTheClientsReaders)
{
    archive media(sample_out() / "media33.tvk");
    archive tga(sample_out() / "media27.tvk");
    ASSERT_TRUE(media.ok && tga.ok);
    std::vector<uint8_t> index;
    ASSERT_TRUE(media.entry("index.dat", &index));
    reader_surface r;
    for (const media_entry& m : MEDIA) {
        SCOPED_TRACE(m.name);
        std::vector<uint8_t> packed, sheet;
        ASSERT_TRUE(media.entry((std::string(m.name) + ".dat").c_str(), &packed));
        ASSERT_TRUE(tga.entry((std::string(m.name) + ".tga").c_str(), &sheet));
        // The packed frames start at slot 0 and the sheet at 100. The largest family has 30
        // frames, so the two ranges cannot overlap.
        ASSERT_EQ(surface_parse_sprite(&r.s, 0, packed.data(), packed.size(), index.data(), index.size(), m.frames), 0);
        ASSERT_EQ(surface_parse_sprite_tga(&r.s, 100, sheet.data(), sheet.size(), m.columns, m.rows), 0);
        // Only frames that both forms have can be compared: 18 for objects2 (the smaller of 18 and
        // 30) and 3 for projectile (the smaller of 4 and 3).
        int tga_frames = std::min(m.frames, m.columns * m.rows);
        for (int k = 0; k < tga_frames; k++) {
            ASSERT_EQ(r.s.sprite_width_full[size_t(k)], r.s.sprite_width_full[size_t(100 + k)]) << k;
            ASSERT_EQ(r.s.sprite_height_full[size_t(k)], r.s.sprite_height_full[size_t(100 + k)]) << k;
            // Differences are counted and checked once per frame, so a wrong frame gives one
            // message and not one for each pixel. The count of drawn pixels keeps two equally
            // empty frames from passing.
            int differ = 0, drawn = 0;
            for (int y = 0; y < r.s.sprite_height_full[size_t(k)]; y++) {
                for (int x = 0; x < r.s.sprite_width_full[size_t(k)]; x++) {
                    uint32_t a = r.cell_pixel(k, x, y), b = r.cell_pixel(100 + k, x, y);
                    differ += a != b;
                    drawn += a != 0;
                }
            }
            EXPECT_EQ(differ, 0) << "frame " << k;
            if (m.name != std::string("projectile") || k < 3) {
                EXPECT_GT(drawn, 0) << "frame " << k << " is empty";
            }
        }
    }
}

// The same picture is stored as plain indexed pixels (image type 1) and run-length coded (type 9).
// Byte 2 of a TGA header is the image type, and it is checked first so that the test really covers
// both paths of the reader.
TEST(ContentMedia, TgaTypesOneAndNineGiveEqualSlots)
{
    std::vector<uint8_t> t1 = read_file(sample_out() / "tests/picture-type1.tga");
    std::vector<uint8_t> t9 = read_file(sample_out() / "tests/picture-type9.tga");
    ASSERT_EQ(t1[2], 1);
    ASSERT_EQ(t9[2], 9);
    EXPECT_LT(t9.size(), t1.size());     // the runs pay
    reader_surface r;
    ASSERT_EQ(surface_parse_sprite_tga(&r.s, 1, t1.data(), t1.size(), 1, 1), 0);
    ASSERT_EQ(surface_parse_sprite_tga(&r.s, 2, t9.data(), t9.size(), 1, 1), 0);
    EXPECT_EQ(r.s.sprite_width[1], 40);
    EXPECT_EQ(r.s.sprite_height[1], 24);
    EXPECT_EQ(r.s.sprite_colours[1], r.s.sprite_colours[2]);
    EXPECT_EQ(r.s.sprite_palette[1], r.s.sprite_palette[2]);
    // the top rows were drawn dark blue: the rows are stored bottom-up
    EXPECT_EQ(r.cell_pixel(1, 5, 0), 0x203040u);
    // The same column is transparent in the bottom row, so a reader that turned the picture upside
    // down would fail both of these checks.
    EXPECT_EQ(r.cell_pixel(1, 5, 23), 0u);
}

// Runs the readers over files that the builder writes into its tests directory, each broken in one
// way. Where it is cheap, a repaired copy or a second lookup shows that the reader stopped at that
// one defect.
TEST(ContentFiles, TheReadersRefuseEveryBadFile)
{
    reader_surface r;
    fs::path t = sample_out() / "tests";
    for (const char* name : {"tga-colour-map-type.tga", "tga-image-type.tga", "tga-map-start.tga",
                             "tga-map-depth.tga", "tga-x-origin.tga", "tga-y-origin.tga", "tga-bits.tga",
                             "tga-short-map.tga"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> b = read_file(t / name);
        // A missing file would read as empty and might be refused for that reason alone, so the
        // content is checked first.
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(surface_parse_sprite_tga(&r.s, 5, b.data(), b.size(), 1, 1), -1);
    }
    archive pack(t / "pack-offset-past-index.tvk");
    ASSERT_TRUE(pack.ok);
    std::vector<uint8_t> pixels, index;
    ASSERT_TRUE(pack.entry("box.dat", &pixels));
    ASSERT_TRUE(pack.entry("index.dat", &index));
    EXPECT_EQ(surface_parse_sprite(&r.s, 6, pixels.data(), pixels.size(), index.data(), index.size(), 1), -1);
    // Byte 0 is the high half of the entry's offset into the index. With it cleared, the offset
    // falls back to the low byte, and the same pixels and index are accepted, so the offset alone
    // caused the refusal.
    pixels[0] = 0;                       // the same entry pointing at its record reads
    EXPECT_EQ(surface_parse_sprite(&r.s, 6, pixels.data(), pixels.size(), index.data(), index.size(), 1), 0);

    // The font slots belong to no surface and outlast the test, so the bytes are static to stay
    // valid for the rest of the process. Slot 20 keeps clear of slots 0 to 7, which the font test
    // fills.
    static std::vector<uint8_t> font = read_file(t / "font-ink-past-blob.tf");
    EXPECT_EQ(surface_set_font(font.data(), 20, font.size()), -1);

    std::vector<uint8_t> sleep = read_file(t / "sleep-run-past-row.bin");
    ASSERT_EQ(sleep[0], 117);
    EXPECT_EQ(surface_parse_sleep_sprite(&r.s, 7, sleep.data(), sleep.size()), -1);

    for (const char* name : {"archive-truncated.tvk", "archive-entry-past-body.tvk", "archive-directory-past-body.tvk"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> b = read_file(t / name);
        tvk_archive a;
        bool whole = tvk_read_memory(b, &a) == 0;
        tvk_entry e;
        // A broken archive may be stopped at any of three steps: reading, finding the entry or
        // unpacking it. The test fails only if all three succeed. Because && stops at the first
        // failure, the entry is never unpacked when it was not found.
        EXPECT_FALSE(whole && tvk_find_entry(&a, "b.dat", &e) == 0 && tvk_unpack_entry(&e) == 0);
        // The archive's data is used only when the reader accepted it.
        if (whole) {
            // the client's lookup, told the body's length, finds no such entry
            EXPECT_EQ(get_data_file_length("b.dat", a.data.data(), a.data.size()), 0u);
        }
    }
}

// Loads the fonts into slots 0 to 7 in the order the names are listed, which is the order the
// width and line height checks below depend on.
TEST(ContentFonts, TheClientTakesAllEightFonts)
{
    archive lib(sample_out() / "tovik.tvk");
    ASSERT_TRUE(lib.ok);
    // The font slots outlive this function, so the bytes behind them are static and not local.
    static std::vector<uint8_t> blobs[8];
    const char* names[8] = {"h11p.tf", "h12b.tf", "h12p.tf", "h13b.tf", "h14b.tf", "h16b.tf", "h20b.tf", "h24b.tf"};
    reader_surface r;
    for (int f = 0; f < 8; f++) {
        ASSERT_TRUE(lib.entry(names[f], &blobs[f]));
        // Success is reported as the slot number itself and failure as -1, so the result is
        // compared with f and not with 0.
        EXPECT_EQ(surface_set_font(blobs[f].data(), f, blobs[f].size()), f) << names[f];
    }
    // sizes grow with the slot, and the line height the record carries is the drawer's
    for (int f = 1; f < 8; f++) {
        EXPECT_GE(surface_text_width("Duskhaven", f), surface_text_width("Duskhaven", f - 1)) << names[f];
        EXPECT_EQ(surface_font_line_height(f), blobs[f][8] - 1);
    }
    std::vector<uint8_t> logo;
    ASSERT_TRUE(lib.entry("logo.tga", &logo));
    // Slot 3999 is the last of the 4000 the surface was made with.
    EXPECT_EQ(surface_parse_sprite_tga(&r.s, 3999, logo.data(), logo.size(), 1, 1), 0);
}

// --- animations ---

TEST(ContentEntities, EveryAnimationHasItsFramesInBothArchives)
{
    // The first archive holds packed animations, the second TGA sheets. The members archive is
    // only checked to read and to have an index of its own.
    archive packed(sample_out() / "entity13.tvk");
    archive tga(sample_out() / "entity8.tvk");
    archive members(sample_out() / "entity13.mem");
    ASSERT_TRUE(packed.ok && tga.ok && members.ok);
    std::vector<uint8_t> index, members_index;
    ASSERT_TRUE(packed.entry("index.dat", &index));
    ASSERT_TRUE(members.entry("index.dat", &members_index));
    EXPECT_LE(index.size(), 65535u);
    std::ifstream in(DHC_SOURCE_DIR "/world/config/entity.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    std::vector<entity_config> entities;
    ASSERT_EQ(config_read_entities(text.data(), text.size(), &entities), 0);
    reader_surface r;
    for (const entity_config& e : entities) {
        SCOPED_TRACE(e.name);
        std::vector<uint8_t> walk, strike;
        ASSERT_TRUE(packed.entry((std::string(e.name) + ".dat").c_str(), &walk));
        // Fifteen frames go into slots 0 to 14, and the three strike frames, kept in a second
        // entry with "a" after the name, into 15 to 17. The loop below then covers all 18 in one
        // pass. Each entity overwrites the slots of the one before.
        ASSERT_EQ(surface_parse_sprite(&r.s, 0, walk.data(), walk.size(), index.data(), index.size(), 15), 0);
        // every one is an animation of the people: all of them strike
        ASSERT_TRUE(packed.entry((std::string(e.name) + "a.dat").c_str(), &strike));
        ASSERT_EQ(surface_parse_sprite(&r.s, 15, strike.data(), strike.size(), index.data(), index.size(), 3), 0);
        for (int k = 0; k < 18; k++) {
            EXPECT_EQ(r.s.sprite_width_full[size_t(k)], 64) << k;
            if (k < 9 || k >= 15) {      // seen from behind, an amulet may hide
                // The area must be more than one pixel, so a frame that was trimmed to 1 x 1
                // counts as empty.
                EXPECT_GT(r.s.sprite_width[size_t(k)] * r.s.sprite_height[size_t(k)], 1) << "frame " << k << " is empty";
            }
        }
    }
    const char* tga_names[14] = {"camel", "bat",    "battleaxe", "bear",  "fbody1",       "fhead1", "fplatemailtop",
                                 "head1", "head2", "head3",     "head4", "platemailtop", "staff",  "body1"};
    for (const char* name : tga_names) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> sheet;
        ASSERT_TRUE(tga.entry((std::string(name) + ".tga").c_str(), &sheet));
        ASSERT_EQ(surface_parse_sprite_tga(&r.s, 0, sheet.data(), sheet.size(), 15, 1), 0);
        EXPECT_EQ(r.s.sprite_width[0], 64);
        EXPECT_EQ(r.s.sprite_height[0], 102);
    }
    // a TGA animation and its packed twin draw the same figure
    std::vector<uint8_t> sheet, walk;
    ASSERT_TRUE(tga.entry("head1.tga", &sheet));
    ASSERT_TRUE(packed.entry("head1.dat", &walk));
    ASSERT_EQ(surface_parse_sprite_tga(&r.s, 100, sheet.data(), sheet.size(), 15, 1), 0);
    // The walking frames have to be parsed again, because the loop over the TGA sheets has left
    // its last sheet in the slots from 0.
    ASSERT_EQ(surface_parse_sprite(&r.s, 0, walk.data(), walk.size(), index.data(), index.size(), 15), 0);
    int differ = 0;
    for (int k = 0; k < 15; k++) {
        for (int y = 0; y < 102; y++) {
            for (int x = 0; x < 64; x++) {
                differ += r.cell_pixel(k, x, y) != r.cell_pixel(100 + k, x, y);
            }
        }
    }
    EXPECT_EQ(differ, 0);
}

// --- textures ---

TEST(ContentTextures, EveryTextureIsASquareOfItsSizeAndSomeHaveHoles)
{
    archive tex(sample_out() / "textures17.tvk");
    archive cfg(sample_out() / "config55.tvk");
    ASSERT_TRUE(tex.ok && cfg.ok);
    std::vector<uint8_t> index, strings;
    ASSERT_TRUE(tex.entry("index.dat", &index));
    ASSERT_TRUE(cfg.entry("string.dat", &strings));
    // the texture names follow the item and NPC texts in string.dat
    std::ifstream in(DHC_SOURCE_DIR "/world/client/definitions.txt");
    std::string line;
    std::vector<std::string> names;
    while (std::getline(in, line)) {
        if (line.rfind("texture ", 0) == 0) {
            // Cuts out the word after "texture ". In "texture stone size=64" the next blank is at
            // 13, and 13 - 8 = 5 letters give "stone".
            names.push_back(line.substr(8, line.find(' ', 8) - 8));
        }
    }
    ASSERT_GE(names.size(), 18u);
    reader_surface r;
    int small = 0, large = 0, holed = 0;
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> e;
        ASSERT_TRUE(tex.entry((n + ".dat").c_str(), &e));
        // One slot serves for every texture in turn, so all checks of a texture must be done
        // before the next one is parsed.
        ASSERT_EQ(surface_parse_sprite(&r.s, 3210, e.data(), e.size(), index.data(), index.size(), 1), 0);
        int w = r.s.sprite_width_full[3210];
        EXPECT_EQ(w, r.s.sprite_height_full[3210]);
        EXPECT_TRUE(w == 64 || w == 128);
        small += w == 64;
        large += w == 128;
        // A texture counts as having holes from its first transparent pixel on; both loops stop
        // there.
        bool hole = false;
        for (int y = 0; y < w && !hole; y++) {
            for (int x = 0; x < w && !hole; x++) {
                hole = r.cell_pixel(3210, x, y) == 0;
            }
        }
        holed += hole;
        // This finds the name anywhere in the table, also as part of a longer text. It shows that
        // the name was written, not where it stands.
        EXPECT_NE(std::search(strings.begin(), strings.end(), n.begin(), n.end()), strings.end());
    }
    EXPECT_GE(small, 8);
    EXPECT_GE(large, 1);
    EXPECT_GE(holed, 1);
}

// --- models ---

TEST(ContentModels, EveryModelTheWorldNamesIsStoredAndReads)
{
    archive models(sample_out() / "models16.tvk");
    ASSERT_TRUE(models.ok);
    std::ifstream in(DHC_SOURCE_DIR "/world/config/location.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    std::vector<loc_config> locs;
    ASSERT_EQ(config_read_locs(text.data(), text.size(), &locs), 0);
    std::vector<std::string> names;
    for (const loc_config& l : locs) {
        names.push_back(l.model);
    }
    // The later frames of the animated models. Their first frame has no number, so a model of four
    // frames such as torcha adds torcha2 to torcha4 here.
    for (const char* n : {"torcha2", "torcha3", "torcha4", "skulltorcha2", "skulltorcha3", "skulltorcha4", "firea2",
                          "firea3", "fireplacea2", "fireplacea3", "firespell2", "firespell3", "lightning2",
                          "lightning3", "clawspell2", "clawspell3", "clawspell4", "clawspell5", "spellcharge2",
                          "spellcharge3"}) {
        names.push_back(n);
    }
    engine_stub_reset();
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> b;
        bool stored = false;
        ASSERT_TRUE(models.entry((n + ".ob3").c_str(), &b, &stored));
        EXPECT_TRUE(stored) << "the client reads models where they lie";
        game_model m;
        EXPECT_EQ(game_model_from_ob3(&m, b.data(), b.size()), 0);
        EXPECT_GT(m.vertex_count, 3);
        EXPECT_GT(m.face_count, 0);
    }
}

// The files describe a ring of four-cornered faces, with two vertices for each side. The width of
// a vertex number depends on how many vertices the model has, not on the numbers used: with 256
// vertices the highest number is 255, which would fit a byte, yet shorts are expected.
TEST(ContentModels, VertexNumbersAreBytesBelow256VerticesAndShortsFrom256)
{
    engine_stub_reset();
    for (int v : {255, 256}) {
        SCOPED_TRACE(v);
        std::vector<uint8_t> b = read_file(sample_out() / ("tests/model-" + std::to_string(v) + ".ob3"));
        int sides = v / 2;
        // counts, three coordinate arrays, face sizes, two fills, shading, then the numbers
        size_t numbers = 4 + size_t(6 * v) + size_t(6 * sides);
        // Each vertex takes 6 bytes for three shorts, and each face 6 for its size, two fills and
        // shading. For 255 vertices and 127 sides that is 4 + 1530 + 762 = 2296, plus 508 one-byte
        // numbers, 2804 in all. For 256 and 128 it is 2308 + 1024 = 3332.
        ASSERT_EQ(b.size(), numbers + size_t(sides * 4) * (v < 256 ? 1 : 2));
        game_model m;
        ASSERT_EQ(game_model_from_ob3(&m, b.data(), b.size()), 0);
        EXPECT_EQ(m.vertex_count, v);
        ASSERT_EQ(m.face_count, sides);
        for (int k = 0; k < sides; k++) {
            // The remainder closes the ring: the last side joins back to vertices 0 and 1.
            int j = (k + 1) % sides;
            ASSERT_EQ(m.face_vertex_count[k], 4);
            EXPECT_EQ(m.face_vertices[k][0], 2 * k);
            EXPECT_EQ(m.face_vertices[k][1], 2 * j);
            EXPECT_EQ(m.face_vertices[k][2], 2 * j + 1);
            EXPECT_EQ(m.face_vertices[k][3], 2 * k + 1);
            // Every face has a front fill of its own, so faces that were swapped or shifted are
            // noticed.
            EXPECT_EQ(m.face_fill_front[k], -1 - k);
            EXPECT_EQ(m.face_fill_back[k], 32767);
        }
    }
}

// --- sounds ---

// The names the server's rules and the sample script send as sounds.
std::vector<std::string> sounds_played()
{
    // Collects names by searching source text, so a new sound in the rules is covered without a
    // list to maintain. Only .cpp files directly in the server's source directory are searched,
    // not its subdirectories. A name may appear more than once, which only repeats its check.
    std::vector<std::string> out = {"prayeron", "prayeroff"};   // the client's own
    std::vector<fs::path> files = {DHC_SOURCE_DIR "/world/lua/script.lua"};
    for (const auto& e : fs::directory_iterator(DHC_SOURCE_DIR "/game-server/src")) {
        if (e.path().extension() == ".cpp") {
            files.push_back(e.path());
        }
    }
    for (const fs::path& f : files) {
        std::ifstream in(f);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string t = ss.str();
        for (const char* call : {"player_send_sound(", "playsound(", "return hit ? \""}) {
            for (size_t p = t.find(call); p != std::string::npos; p = t.find(call, p + 1)) {
                size_t end = t.find_first_of(";\n", p);
                // A statement ends at the first semicolon or line end, so names on a continuation
                // line are not seen. When neither follows, substr takes the rest of the file.
                std::string stmt = t.substr(p, end - p);
                for (size_t q = stmt.find('"'); q != std::string::npos; q = stmt.find('"', q + 1)) {
                    size_t close = stmt.find('"', q + 1);
                    if (close == std::string::npos) {
                        break;
                    }
                    std::string name = stmt.substr(q + 1, close - q - 1);
                    // Only names of lower-case letters and digits are kept; other literals in the
                    // same statement, such as messages with blanks, are dropped. A line of the
                    // form return hit ? "a" : "b"; gives both a and b.
                    if (!name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos) {
                        out.push_back(name);
                    }
                    // Goes on after the closing quote, so that it is not taken for the opening
                    // quote of the next literal.
                    q = close;
                }
            }
        }
    }
    return out;
}

TEST(ContentSounds, EverySoundTheGamePlaysIsThereAsMuLaw)
{
    archive sounds(sample_out() / "sounds1.mem");
    ASSERT_TRUE(sounds.ok);
    std::vector<std::string> names = sounds_played();
    // If the search text no longer matched the sources, the list would shrink and the loop below
    // would pass with little to check. The minimum and the three known names guard against that.
    EXPECT_GE(names.size(), 20u);
    for (const std::string& n : {std::string("combat3b"), std::string("opendoor"), std::string("advance")}) {
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n << " not found in the sources";
    }
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> b;
        ASSERT_TRUE(sounds.entry((n + ".pcm").c_str(), &b));
        ASSERT_GT(b.size(), 0u);
        EXPECT_LE(b.size(), 51200u);
        // Mu-law keeps one sample in each byte, so the decoded buffer has as many samples as the
        // entry has bytes.
        std::vector<int16_t> pcm(b.size());
        ulaw_decode(b.size(), b.data(), pcm.data());
        int peak = 0;
        for (int16_t v : pcm) {
            // The sample is widened to int before abs, since -32768 has no positive counterpart in
            // 16 bits.
            peak = std::max(peak, std::abs(int(v)));
        }
        EXPECT_GT(peak, 4000) << "audible";
        EXPECT_LT(std::abs(int(pcm.front())), 2000) << "starts softly";
    }
}

// --- map sources ---

std::vector<sector_tile> read_sector(const fs::path& p)
{
    std::vector<uint8_t> b = read_file(p);
    // The reader fills exactly SECTOR_TILES tiles. If it fails, the failure is recorded and the
    // tiles are returned with whatever they hold, so that the calling test can go on.
    std::vector<sector_tile> t(SECTOR_TILES);
    EXPECT_EQ(map_read_sector_tiles(std::span<sector_tile, SECTOR_TILES>(t.data(), SECTOR_TILES), b.data(), b.size()), 0);
    return t;
}

// Checks the finished heights and colours, not the stored ones: a tile holds only its difference
// from the tile before, so one wrong difference would shift all tiles after it.
TEST(ContentMaps, ReliefAndColourPatchesAddUpToTheirHeights)
{
    temp_dir d;
    // Lines work in order on what earlier lines left. The floor is raised to 24, the hill of 40
    // makes 64 at its centre and fades back to 24 at radius 5, and the hollow would reach 24 - 100
    // = -76 and is held at 0. The sector numbers 0, 50, 50 give the file name m05050.tm.
    d.write("a.txt",
            "sector 0 50 50\n"
            "height 24\n"
            "colour 40\n"
            "height 30 10 10 12 12\n"
            "hill 40 30 30 5\n"
            "hill -100 40 40 3\n"       // a hollow cut off at height 0
            "colour 60 0 0 1 1\n");
    int s = std::system(("'" DHC_BINARY_DIR "/sector-build' --client -o '" + d.str() + "' '" + (d.path / "a.txt").string() +
                         "' >/dev/null")
                            .c_str());
    ASSERT_EQ(s, 0);
    std::vector<sector_tile> t = read_sector(d.path / "m05050.tm");
    // the client sums the stored differences in file order
    std::vector<int> h(SECTOR_TILES), c(SECTOR_TILES);
    int sh = 0, sc = 0;
    for (int k = 0; k < SECTOR_TILES; k++) {
        // The sum wraps at 256, so a fall is stored as a large byte. Going from 64 to 24 takes
        // 216: 64 + 216 = 280, and 280 - 256 = 24.
        sh = (sh + t[size_t(k)].height) & 255;
        sc = (sc + t[size_t(k)].colour) & 255;
        h[size_t(k)] = sh;
        c[size_t(k)] = sc;
    }
    // Tiles lie in columns of 48, with the second coordinate running fastest: (1, 1) is tile 49.
    auto at = [](int i, int j) { return size_t(i * 48 + j); };
    EXPECT_EQ(h[at(0, 0)], 24);
    EXPECT_EQ(h[at(47, 47)], 24);
    EXPECT_EQ(h[at(11, 11)], 30);
    EXPECT_EQ(h[at(30, 30)], 64);        // the hill's top
    EXPECT_GT(h[at(32, 30)], 24);
    EXPECT_LT(h[at(32, 30)], 64);
    EXPECT_EQ(h[at(35, 30)], 24);        // its foot
    EXPECT_EQ(h[at(40, 40)], 0);
    EXPECT_EQ(c[at(1, 1)], 60);
    EXPECT_EQ(c[at(2, 2)], 40);
}

TEST(ContentMaps, TheClientsLimitsAreRefusedWithFileAndLine)
{
    // A loc is stored as an object value 48001 above its number, so loc 12000 is reported as
    // 60001, the value that is out of range and not the number that was written.
    struct bad {
        const char* line;
        const char* message;
    } cases[] = {
        {"floor 127 1 1\n", "a.txt:2: floor 127 is outside 0..126"},
        {"roof 128 1 1\n", "a.txt:2: roof 128 is outside 0..127"},
        {"item 1 2 2 128\n", "a.txt:2: amount 128 is outside 0..127"},
        {"object 48102 5 3 1\n", "a.txt:2: loc value 48102 is placed as another loc"},
        {"object 60000 5 3\n", "a.txt:2: object value 60000 is one the client does not place"},
        {"object 12000 5 3\n", "a.txt:2: object value 12000"},
        {"object 48001 5 3 200\n", "a.txt:2: direction 200 is outside 0..127"},
        {"loc 12000 5 3\n", "a.txt:2: object value 60001"},
        {"diag 11999 4 4 2\n", "a.txt:2: bound 11999 is outside 0..11998"},
        {"hill 10 4 4 0\n", "a.txt:2: radius 0 is outside 1..96"},
        {"height 256 1 1\n", "a.txt:2: height 256 is outside 0..255"},
        {"colour 5 1 1 2\n", "a.txt:2: wrong number of values"},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.line);
        temp_dir d;
        d.write("a.txt", std::string("sector 0 50 50\n") + c.line);
        std::string cmd = "'" DHC_BINARY_DIR "/sector-build' --client -o '" + d.str() + "' '" +
                          (d.path / "a.txt").string() + "' 2>'" + (d.path / "err").string() + "' >/dev/null";
        int s = std::system(cmd.c_str());
        // The raw wait status is enough here: anything but 0 means that the tool did not succeed,
        // and the message checked below shows that it stopped for the expected reason.
        EXPECT_NE(s, 0);
        std::ifstream e(d.path / "err");
        std::stringstream ss;
        ss << e.rdbuf();
        EXPECT_NE(ss.str().find(c.message), std::string::npos) << ss.str();
        EXPECT_FALSE(fs::exists(d.path / "m05050.tm"));
    }
    // without --client the server's own wider limits hold
    temp_dir d;
    // Two things refused above, the object value 48102 and an amount over 127, are accepted here,
    // which shows that the narrower limits belong to the option alone.
    d.write("a.txt", "sector 0 50 50\nobject 48102 5 3 1\nitem 1 2 2 200\n");
    std::string cmd = "'" DHC_BINARY_DIR "/sector-build' -o '" + d.str() + "' '" + (d.path / "a.txt").string() + "' >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// Passes all sample maps to the tool in one call, in whatever order the directory lists them, so
// one line beyond the client's limits in any map fails the test.
TEST(ContentMaps, TheSampleMapKeepsTheClientsLimits)
{
    temp_dir d;
    std::string cmd = "'" DHC_BINARY_DIR "/sector-build' --client -o '" + d.str() + "'";
    for (const auto& e : fs::directory_iterator(DHC_SOURCE_DIR "/world/maps")) {
        cmd += " '" + e.path().string() + "'";
    }
    ASSERT_EQ(std::system((cmd + " >/dev/null").c_str()), 0);
    // the four sectors under the login views are there
    for (const char* n : {"m04949.tm", "m04950.tm", "m05049.tm", "m05050.tm"}) {
        EXPECT_TRUE(fs::exists(d.path / n)) << n;
    }
}

// --- what the builder refuses ---

TEST(ContentLimits, ValuesTheClientCannotHoldAreRefusedWithFileAndLine)
{
    // The library needs a drawing for every glyph of the fonts, so the tiny worlds borrow the
    // sample world's full glyph file.
    std::ifstream g(DHC_SOURCE_DIR "/world/client/glyphs.txt");
    std::stringstream glyphs;
    glyphs << g.rdbuf();
    // Each case replaces or adds one file and builds only the archive that reads it. The long tone
    // of 7000 comes to 56000 samples, eight for each unit, which is more than the 51200 bytes the
    // sound test allows.
    struct bad {
        const char* only;
        const char* file;                // a file of the tiny world, added or replaced
        const char* text;
        const char* message;
    } cases[] = {
        {"models", "client/models/rock.txt", "box 0 0 0 10 10 10 stone\ncylinder 0 0 0 10 50 50 256 stone\n",
         "rock.txt:2: a face of 256 vertices; a face holds 255"},
        {"models", "client/models/rock.txt", "box 0 0 0 10 10 10 stone\nbox 0 0 0 40000 10 10 stone\n",
         "a vertex lies at 40000; coordinates are 16-bit"},
        {"models", "client/models/rock.txt", "pyramid 0 0 0 1 1 1 stone\n", "rock.txt:1: unknown solid: pyramid"},
        {"models", "client/models/rock.txt", "box 0 0 0 10 10 ten stone\n", "rock.txt:1: box: \"ten\" is not a number"},
        {"models", "client/models/rock.txt", "box 0 0 0 10 10 10 moss\n", "rock.txt:1: moss is no texture"},
        {"models", "client/models/rock.txt", "frames 2\nbox 0 0 0 10 10 10 stone\n", "no model text makes rock.ob3"},
        {"sounds", "client/sounds.txt", "click noise 10\nboom bang 10\n", "sounds.txt:2: a part does not read"},
        {"sounds", "client/sounds.txt", "long tone 100 100 7000\n", "sounds.txt:1: sound long has 56000 samples"},
        {"textures", "client/definitions.txt", "texture stone size=96 art=noise\nanim head1 colour=hair kind=head12\n",
         "definitions.txt:1: texture stone: size=96"},
        {"textures", "client/definitions.txt", "texture stone size=64 art=noise\nanim head1 colour=hair kind=head12\n",
         "1 textures, 1 of 64 x 64: the world needs 18"},
        {"library", "client/glyphs.txt", "glyph A\n###\n##\n", "glyphs.txt:3: rows of one glyph must be equally wide"},
        {"library", "client/glyphs.txt", "glyph A\n#x#\n", "glyphs.txt:2: a glyph row holds only"},
        {"library", "client/glyphs.txt", "glyph \u00e9\n#\n", "glyphs.txt:1: no glyph of the fonts"},
        {"library", "client/glyphs.txt", "glyph A\n#\n", "glyph \"B\" is not drawn"},
        {"entities", "client/definitions.txt", "anim head1 colour=hair kind=head12 mirror=1\n",
         "definitions.txt:1: mirror=1"},
    };
    // the animated models every world carries, as plain blocks
    auto animated = [](const temp_dir& w) {
        const std::pair<const char*, int> names[] = {{"torcha", 4},    {"skulltorcha", 4}, {"firea", 3},
                                                     {"fireplacea", 3}, {"firespell", 3},   {"lightning", 3},
                                                     {"clawspell", 5},  {"spellcharge", 3}};
        // A text with a frames line makes numbered models, one for each frame. The frame counts
        // match the names that the model test looks up, such as five for clawspell.
        for (const auto& [name, frames] : names) {
            w.write(std::string("client/models/") + name + ".txt",
                    "frames " + std::to_string(frames) + "\nbox 0 0 0 10 10 10 stone\n");
        }
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.message);
        temp_dir w, out;
        write_tiny_world(w);
        animated(w);
        w.write("client/glyphs.txt", glyphs.str());
        w.write("client/models/rock.txt", "box -10 -10 0 10 10 20 stone\n");
        w.write("client/sounds.txt", "click noise 10\n");
        // The case's file is written last, so that it replaces the working version written above.
        w.write(c.file, c.text);
        run_result r = run_builder({"--world", w.str(), "--only", c.only, out.str()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // the tiny world itself builds each of them
    temp_dir w, out;
    write_tiny_world(w);
    animated(w);
    w.write("client/glyphs.txt", glyphs.str());
    w.write("client/models/rock.txt", "box -10 -10 0 10 10 20 stone\n");
    w.write("client/sounds.txt", "click noise 10\n");
    // This proves that the refusals came from the replaced files and not from the base world.
    // Textures are left out because this world has one and the builder asks for 18.
    for (const char* only : {"models", "sounds", "library", "entities"}) {
        run_result r = run_builder({"--world", w.str(), "--only", only, out.str()});
        EXPECT_EQ(r.status, 0) << only << ": " << r.err;
    }
}

} // namespace
