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

namespace fs = std::filesystem;

namespace {

struct run_result {
    int status = -1;
    std::string err;
};

// Runs the builder with the arguments; its stderr is returned.
run_result run_builder(const std::vector<std::string>& args)
{
    fs::path err = fs::temp_directory_path() / ("content-err-" + std::to_string(::getpid()));
    std::string cmd = DHC_BINARY_DIR "/client-content";
    for (const std::string& a : args) {
        cmd += " '" + a + "'";
    }
    cmd += " >/dev/null 2>'" + err.string() + "'";
    run_result r;
    int s = std::system(cmd.c_str());
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    std::ifstream in(err);
    std::stringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    fs::remove(err);
    return r;
}

struct temp_dir {
    fs::path path;
    temp_dir()
    {
        path = fs::temp_directory_path() / ("content-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(counter()++));
        fs::create_directories(path);
    }
    ~temp_dir() { fs::remove_all(path); }
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    void write(const std::string& name, const std::string& text) const
    {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary) << text;
    }
    std::string str() const { return path.string(); }
};

std::vector<uint8_t> read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An archive of the builder, read with the server's archive reader.
struct archive {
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
        if (stored != nullptr) {
            *stored = e.packed_size == e.unpacked_size;
        }
        if (tvk_unpack_entry(&e) != 0) {
            return false;
        }
        out->assign(e.data, e.data + e.unpacked_size);
        return true;
    }
    int count() const { return a.data.size() >= 2 ? a.data[0] << 8 | a.data[1] : -1; }
};

// The sample world built once for all tests of this file.
const fs::path& sample_out()
{
    static fs::path out;
    if (out.empty()) {
        out = fs::temp_directory_path() / ("content-sample-" + std::to_string(::getpid()));
        fs::remove_all(out);
        run_result r = run_builder({"--world", DHC_SOURCE_DIR "/world", out.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        std::atexit([] { fs::remove_all(out); });
    }
    return out;
}

std::string hex_of(const std::vector<uint8_t>& b)
{
    std::string s;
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
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line.rfind("glyph ", 0) == 0) {
            cur = line.substr(6) == "space" ? ' ' : line[6];
            out[cur];
            continue;
        }
        out[cur].push_back(line);
    }
    return out;
}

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
        ASSERT_GE(blob.size(), size_t(95 * 9));
        EXPECT_EQ(blob[8], line_heights[f] + 1);
        for (int k = 0; k < 95; k++) {
            const uint8_t* r = &blob[size_t(k * 9)];
            for (int b : {0, 1, 2, 3, 4, 7}) {   // read as signed bytes: these must not go negative
                EXPECT_LT(r[b] & 0x80, 1) << "glyph " << k << " byte " << b << " reads negative";
            }
            int offset = r[0] * 16384 + r[1] * 128 + r[2];
            int w = r[3], h = r[4];
            EXPECT_LE(size_t(offset + w * h), blob.size()) << "glyph " << k;
            EXPECT_GT(r[7], 0) << "glyph " << k << " advances";
            char c = GLYPH_ORDER[k];
            if (f != 0 || c == ' ') {
                continue;
            }
            // font 0 is the drawn set itself: the ink rows are the source rows
            // between the first and the last inked one, rising from the baseline
            const std::vector<std::string>& rows = src[c];
            int top = -1, bottom = -1;
            for (int y = 0; y < int(rows.size()); y++) {
                if (rows[size_t(y)].find('#') != std::string::npos) {
                    bottom = y;
                    top = top < 0 ? y : top;
                }
            }
            ASSERT_GE(top, 0) << c;
            EXPECT_EQ(w, int(rows[0].size())) << c;
            EXPECT_EQ(h, bottom - top + 1) << c;
            EXPECT_EQ(int8_t(r[6]), 7 - top) << c;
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

    const char texts[] =
        "Gold ring\0A ring\0Wear\0"                  // item: name, description, command
        "Cow\0A cow\0"                               // NPC
        "stone\0\0"                                  // texture and its (empty) overlay
        "head1\0"                                    // animation
        "Rock\0A rock\0Mine\0Examine\0Rock\0"        // object and its model name
        "Wall\0A wall\0Walkto\0Examine\0"            // wall object
        "Zap\0Zaps\0"                                // spell
        "Calm\0Be calm\0";                           // prayer
    EXPECT_EQ(std::string(strings.begin(), strings.end()), std::string(texts, sizeof(texts) - 1));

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

TEST(ContentConfig, TheSampleWorldsNumbersAndNamesAreTheServers)
{
    // the server's own tables, read by its readers from the same files
    std::vector<std::vector<char>> keep;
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
        sp++;
        return t;
    };
    auto u8 = [&]() { return np < n.size() ? n[np++] : 0; };
    auto u16 = [&]() { return u8() << 8 | u8(); };
    auto u32 = [&]() { return uint32_t(u16()) << 16 | uint32_t(u16()); };
    auto same = [](const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; };

    // items: names in the server's order, then the picture numbers
    size_t count = size_t(u16());
    ASSERT_EQ(count, items.size());
    for (const item_config& i : items) {
        EXPECT_TRUE(same(str(), i.names[0])) << i.names[0];
    }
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
    np += count;
    for (const item_config& i : items) {
        EXPECT_EQ(u16(), i.wear_flags) << i.names[0];
    }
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
    np += count * 5;
    for (const npc_config& c : npcs) {
        for (uint16_t sprite : c.sprites) {
            EXPECT_EQ(u8(), sprite == CONFIG_NONE ? 255 : sprite) << c.names[0];
        }
    }
    np += count * (16 + 4 + 3);

    // textures (the supplement's), then the animations: the server's entities
    count = size_t(u16());
    EXPECT_GE(count, 18u);
    for (size_t k = 0; k < 2 * count; k++) {
        str();
    }
    count = size_t(u16());
    ASSERT_EQ(count, entities.size());
    for (const entity_config& e : entities) {
        EXPECT_TRUE(same(str(), e.name));
    }
    np += count * 8;

    // objects: the server's locs with their models and footprints
    count = size_t(u16());
    ASSERT_EQ(count, locs.size());
    for (const loc_config& o : locs) {
        EXPECT_TRUE(same(str(), o.names[0]));
    }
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
    np += count * 8;
    for (const bound_config& b : bounds) {
        EXPECT_EQ(u8(), b.blocks_walking) << b.names[0];
    }
    np += count;

    // roofs, then the tiles: the server's floors and their walk blocking
    count = size_t(u16());
    np += count * 2;
    count = size_t(u16());
    ASSERT_EQ(count, floors.size());
    np += count * 5;
    for (const floor_config& f : floors) {
        EXPECT_EQ(u8(), f.blocks_walking) << f.name;
    }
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
        text.replace(text.find(c.good), std::strlen(c.good), c.wrong);
        w.write("client/definitions.txt", text);
        run_result r = run_builder({"--world", w.str(), "--only", "config", out.str()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out.path / "config55.tvk"));
    }
}

// --- media ---

// One family of a sprite pack: the record its pixel entry points at.
struct pack_family {
    int cell_w = 0, cell_h = 0, colours = 0, frames = 0;
    bool fits = true;                    // every frame's pixels inside the entry
};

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
    size_t r = o + 5 + size_t(std::max(0, f.colours - 1)) * 3;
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
        if (index[r + 6] <= 1) {
            pixels += size_t(w * h);
        }
        f.frames++;
    }
    f.fits = f.fits && pixels == entry.size();
    return f;
}

TEST(ContentMedia, EveryMediaSpriteTheClientLoadsIsThereWithItsFrames)
{
    archive media(sample_out() / "media33.tvk");
    ASSERT_TRUE(media.ok);
    std::vector<uint8_t> index;
    ASSERT_TRUE(media.entry("index.dat", &index));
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
        EXPECT_GE(f.colours, 2);
        std::vector<uint8_t> sheet;
        EXPECT_TRUE(tga.entry((std::string(w.name) + ".tga").c_str(), &sheet));
    }
    // the tab row lines up with the tabs, its highlighted copies 48 pixels further left
    std::vector<uint8_t> inv1, inv2;
    ASSERT_TRUE(media.entry("inv1.dat", &inv1));
    ASSERT_TRUE(media.entry("inv2.dat", &inv2));
    EXPECT_EQ(read_family(inv1, index, 1).cell_w, 197);
    EXPECT_EQ(read_family(inv2, index, 6).cell_w, 245);
}

} // namespace
