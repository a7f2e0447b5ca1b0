// The seeds of the client's fuzz targets come from here: valid inputs made
// from the built sample archives and our own encoders. The test holds the
// committed corpus to what the generators make now, so a changed format
// shows up as a stale corpus; DHC_WRITE_FUZZ_CORPUS=1 rewrites the folders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/fuzz_corpus.h"
#include "opcodes.h"
#include "game/client_game.h"
#include "options.h"
#include "sector_files.h"
#include "ui/worldlist.h"
#include "utility.h"
#include "world.h"

namespace fs = std::filesystem;

namespace {

using seeds = std::map<std::string, std::vector<uint8_t>>;

// The bytes are copied by iterator, so embedded zeros are kept and no terminator is added.
std::vector<uint8_t> bytes_of(const std::string& s)
{
    return {s.begin(), s.end()};
}

// A file that cannot be opened reads as an empty vector, which the corpus test then reports as a
// mismatch because its seeds must not be empty.
std::vector<uint8_t> read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One entry of a built archive, or empty.
std::vector<uint8_t> archive_entry(const std::string& file, const char* name)
{
    std::string error;
    const fs::path dir = client_game_archives(&error);
    std::vector<uint8_t> body = read_archive_file((dir / file).string());
    size_t length = 0;
    // An unreadable archive skips the lookup and leaves data null. The copy below then spans zero
    // bytes and the free does nothing, so the caller sees an empty vector. Otherwise load_data's
    // buffer belongs to this function and is freed once copied.
    uint8_t* data = body.empty() ? nullptr : load_data(name, 0, body.data(), body.size(), &length);
    std::vector<uint8_t> out(data, data + (data ? length : 0));
    std::free(data);
    return out;
}

// High byte first, as the sector target's part() reads it: 300 goes out as 1, 44. Only the low 16
// bits are written, so a length has to stay below 65536.
void put_u16(std::vector<uint8_t>* out, size_t v)
{
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

// ---- framing: four cut sizes, then frames as the server frames them ----

seeds framing_seeds()
{
    // The four cut bytes become the head of the seed and the framed bodies follow in order. The
    // framing target takes exactly four bytes off the front, so a list of another size would shift
    // the stream.
    auto stream = [](std::vector<uint8_t> cuts, const std::vector<std::vector<uint8_t>>& bodies) {
        std::vector<uint8_t> out = std::move(cuts);
        for (const std::vector<uint8_t>& b : bodies) {
            std::vector<uint8_t> f = fuzz_frame(b);
            out.insert(out.end(), f.begin(), f.end());
        }
        return out;
    };
    // Byte i is first + 7i, wrapped to 8 bits: body(3, 183) is 183, 190, 197. Neighbouring bytes
    // differ, so a byte put in the wrong place by the last-byte-first rule shows up in the
    // comparison.
    auto body = [](size_t n, uint8_t first) {
        std::vector<uint8_t> b(n);
        for (size_t i = 0; i < n; i++) {
            b[i] = static_cast<uint8_t>(first + i * 7);
        }
        return b;
    };
    seeds s;
    // The target turns a cut c into c * c / 8 + 1 bytes, so these give pieces of 1, 1, 2 and 5001
    // bytes and the first frames arrive in fragments. A body of 159 bytes is the longest that
    // still has a one-byte header.
    s["short"] = stream({1, 2, 3, 200}, {body(1, 4), body(2, 131), body(159, 89), body(3, 183)});
    // 160 is the first length that needs the two-byte header and keeps its byte order. The first
    // cut, 255, makes a piece of 8129 bytes, more than the three frames together, so they arrive
    // in one write.
    s["long"] = stream({255, 64, 9, 1}, {body(160, 53), body(1000, 99), body(5000, 234)});
    // Empty bodies between real ones check that the reader moves past a frame that yields no
    // packet. The cut of 0 still sends one byte, because the piece size adds 1.
    std::vector<uint8_t> mixed = stream({7, 0, 30, 90}, {body(10, 191), {}, body(300, 48), {}, body(1, 4)});
    mixed.push_back(0);                      // a zero-length frame at the end
    s["mixed"] = mixed;
    // The 5001-byte body is one longer than the largest in the long seed. The small frame behind
    // it shows whether anything is still handed out once a length has been refused.
    s["over"] = stream({100, 100, 100, 100}, {body(20, 131), body(5001, 99), body(5, 4)});
    return s;
}

// ---- readers ----

seeds font_seeds()
{
    seeds s;
    for (const char* name : {"h11p.tf", "h12b.tf", "h24b.tf"}) {
        s[name] = archive_entry("tovik.tvk", name);
    }
    return s;
}

// The sample map's sectors in each form: the legacy ".tm" as built, and the
// same arrays in the newer entries (heights and colours made even, as those
// entries store them).
seeds sector_seeds()
{
    seeds s;
    const std::vector<uint8_t> tm = archive_entry("maps27.tvk", "m05050.tm");
    const std::vector<uint8_t> upper = archive_entry("maps27.tvk", "m15050.tm");
    auto tm_seed = [](const std::vector<uint8_t>& file, uint8_t where) {
        // The sector target's two selector bytes: form 0 is the ".tm", and where holds the sector
        // in bits 0-1 and the upper plane in bit 2. So 0 means one plane and 4 means two, both at
        // sector 50, 50.
        std::vector<uint8_t> out = {0, where};
        out.insert(out.end(), file.begin(), file.end());
        return out;
    };
    s["tm"] = tm_seed(tm, 0);
    // Without an upper-plane file the ground one stands in, so the seed keeps its name and still
    // exercises two planes.
    s["tm_upper"] = tm_seed(upper.empty() ? tm : upper, 4);

    auto w = std::make_unique<world>();
    world_new(w.get(), nullptr, nullptr, 27);
    // The newer forms are all derived from this decoded sector, so without it only the two ".tm"
    // seeds are returned.
    if (tm.empty() || world_decode_tm(w.get(), 0, tm.data(), tm.size()) != 0) {
        return s;
    }
    sector_data d;
    for (int i = 0; i < SECTOR_FILE_TILES; i++) {
        const size_t k = static_cast<size_t>(i);
        d.heights[k] = static_cast<uint8_t>(w->terrain_heights[0][i] & 0xfe);
        d.colours[k] = static_cast<uint8_t>(w->terrain_colours[0][i] & 0xfe);
        d.walls_x[k] = w->walls_x[0][i];
        d.walls_y[k] = w->walls_y[0][i];
        // object codes travel in the ".loc"; keep the diagonals every code can hold
        const int v = w->tile_diagonals[0][i];
        // For example 127 and 12127 are kept, while 128, 12128 and 48001 become 0.
        d.diagonals[k] = static_cast<uint16_t>(v < 128 || (v >= 12000 && v < 12128) ? v : 0);
        d.roofs[k] = w->tile_roofs[0][i];
        d.overlays[k] = w->tile_overlays[0][i];
        d.directions[k] = w->tile_directions[0][i];
    }
    // A copy that keeps only object codes in its diagonals, used for the ".loc" alone. The ".dat"
    // is still encoded from d, so the two kinds of code do not mix.
    sector_data objects = d;
    objects.diagonals = {};
    for (int i = 0; i < SECTOR_FILE_TILES; i += 97) {
        // As 97 leaves 1 when divided by 3, the codes run 48000, 48001, 48002 in turn, as many as
        // the object definitions the sector target sets up.
        objects.diagonals[static_cast<size_t>(i)] = static_cast<uint16_t>(48000 + i % 3);
    }
    const struct {
        const char* name;
        uint8_t form;
        // Form and version must pair up as in the target's MAPS_VERSIONS (1 is 60, 2 is 50, 3 is
        // 40), or the ".dat" would be read in another code than it was written in.
        int version;
    } forms[] = {{"dat_raw", 1, 60}, {"dat_192", 2, 50}, {"dat_128", 3, 40}};
    for (const auto& f : forms) {
        const std::vector<uint8_t> hei = encode_hei(d);
        const std::vector<uint8_t> dat = encode_dat(d, f.version);
        if (dat.empty()) {
            continue;                        // a value this code cannot hold
        }
        // The second byte, 1, places the sector at x 51, y 50 on a single plane.
        std::vector<uint8_t> out = {f.form, 1};
        put_u16(&out, hei.size());
        out.insert(out.end(), hei.begin(), hei.end());
        put_u16(&out, dat.size());
        out.insert(out.end(), dat.begin(), dat.end());
        s[f.name] = out;
    }
    const std::vector<uint8_t> hei = encode_hei(d);
    const std::vector<uint8_t> dat = encode_dat(d, 60);
    const std::vector<uint8_t> loc = encode_loc(objects);
    if (dat.empty()) {
        return s;
    }
    // Form 1, with 6 = 4 + 2: two planes, and slot 2, which is x 50, y 51.
    std::vector<uint8_t> out = {1, 6};
    put_u16(&out, hei.size());
    out.insert(out.end(), hei.begin(), hei.end());
    put_u16(&out, dat.size());
    out.insert(out.end(), dat.begin(), dat.end());
    // The ".loc" has no length in front because the target takes whatever is left as the last
    // part.
    out.insert(out.end(), loc.begin(), loc.end());
    s["loc"] = out;
    return s;
}

seeds config_seeds()
{
    const std::vector<uint8_t> strings = archive_entry("config55.tvk", "string.dat");
    const std::vector<uint8_t> integers = archive_entry("config55.tvk", "integer.dat");
    // A selector byte, the length of the strings as four bytes with the high one first (300 is 0,
    // 0, 1, 44), then both entries. The integers need no length, being the remainder.
    auto seed = [&](uint8_t selector) {
        std::vector<uint8_t> out = {selector};
        const size_t n = strings.size();
        out.push_back(static_cast<uint8_t>(n >> 24));
        out.push_back(static_cast<uint8_t>(n >> 16));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), strings.begin(), strings.end());
        out.insert(out.end(), integers.begin(), integers.end());
        return out;
    };
    return {{"free55", seed(2)}, {"members55", seed(3)}};
}

seeds options_seeds()
{
    seeds s;
    auto o = std::make_unique<options>();
    options_new(o.get());
    std::string text(1 << 16, '\0');
    // The return value is the length written, so the resize cuts off the unused zeros. The
    // formatted text has to fit the 65536 bytes, as a negative result would become a huge size
    // here.
    text.resize(static_cast<size_t>(options_format(o.get(), text.data(), static_cast<int>(text.size()))));
    s["defaults"] = bytes_of(text);
    o->members = 1;
    o->zoom_camera = 1;
    std::snprintf(o->username, sizeof o->username, "%s", "Ann Smith");
    // Outer spaces, a tab and quotes are what a plain INI value would lose on the way through the
    // file. The %s is part of the argument, so snprintf copies it unexpanded.
    std::snprintf(o->browser_command, sizeof o->browser_command, "%s", " firefox\t\"%s\" ");
    // The buffer was shrunk to the first text above and must be grown again, or the second format
    // would have only that much room.
    text.assign(1 << 16, '\0');
    text.resize(static_cast<size_t>(options_format(o.get(), text.data(), static_cast<int>(text.size()))));
    s["changed"] = bytes_of(text);
    // Hand-written forms the formatter need not produce: escaped quotes, a trailing comment, a
    // CRLF line end, a line without an equals sign and a number too large for 32 bits.
    s["quoted"] = bytes_of("[login]\nusername = \" pad\\\"ded \"\npassword = secret ; a comment\n"
                           "[game]\nbrowser_command = \"xdg-open\\t%s\\n\"\nmembers=1\r\nzoom_camera = 1\n"
                           "; a comment line\nnot a setting\nlast_world = 99999999999\n");
    return s;
}

seeds worlds_seeds()
{
    const world_entry& l = WORLD_LOCAL;
    // One line is name, host, port, exponent and modulus, parted by spaces.
    const std::string local = std::string(l.name) + " " + l.host + " " + std::to_string(l.port) + " " +
                              l.rsa_exponent + " " + l.rsa_modulus + "\n";
    // The second seed puts two complete lines ahead of one with a malformed exponent and one that
    // ends after the host.
    return {{"local", bytes_of(local)},
            {"several", bytes_of("Old_Town 10.0.0.2 43594 03 " + std::string(l.rsa_modulus) + "\n" + local +
                                 "Broken 10.0.0.3 1 xyz 1\nShort 10.0.0.4\n")}};
}

// A word image coded as the sleep message codes it: row 0 in alternating
// runs, every later row as runs copied from the row above, each run ended by
// one inverted pixel.
seeds sleep_seeds()
{
    constexpr int W = 255;
    constexpr int H = 40;
    std::vector<std::vector<int>> image(H, std::vector<int>(W, 0));
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            image[static_cast<size_t>(y)][static_cast<size_t>(x)] = ((x / 9 + y / 5) % 3 == 0) ? 1 : 0;
        }
    }
    std::vector<uint8_t> out = {117};       // the opcode byte the reader skips
    int colour = 0;
    int x = 0;
    // Colours alternate from 0 without being stored, so a row that starts with colour 1 needs a
    // run of 0 first. Here pixels 0 to 8 are 1 and 9 to 26 are 0, which gives 0, 9, 18, 9 and so
    // on.
    while (x < W) {
        int run = 0;
        while (x + run < W && image[0][static_cast<size_t>(x + run)] == colour && run < 255) {
            run++;
        }
        out.push_back(static_cast<uint8_t>(run));
        x += run;
        colour ^= 1;
    }
    for (int y = 1; y < H; y++) {
        const auto& row = image[static_cast<size_t>(y)];
        const auto& above = image[static_cast<size_t>(y - 1)];
        x = 0;
        // Rows 1 to 4 equal row 0, so each is the single byte 255, with no inverted pixel since
        // the run already fills the row. In row 5 the first nine pixels differ from those above,
        // giving nine runs of 0, then a run of 9.
        while (x < W) {
            int run = 0;
            while (x + run < W && row[static_cast<size_t>(x + run)] == above[static_cast<size_t>(x + run)] &&
                   run < 255) {
                run++;
            }
            out.push_back(static_cast<uint8_t>(run));
            x += run + 1;                    // the inverted pixel
        }
    }
    return {{"word", out}};
}

// The keys are both the corpus folder names and the test parameters. A new target needs an entry
// here and in the instantiation at the end, where a name missing from this map makes at() throw.
const std::map<std::string, seeds (*)()>& generators()
{
    static const std::map<std::string, seeds (*)()> g = {
        {"framing", framing_seeds}, {"fonts", font_seeds},   {"sectors", sector_seeds},
        {"config", config_seeds},   {"options", options_seeds}, {"worlds", worlds_seeds},
        {"sleep", sleep_seeds},     {"dispatch", fuzz_dispatch_seeds},
    };
    return g;
}

class FuzzCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, CommittedSeedsAreTheGeneratorsOutput)
{
    const fs::path dir = fs::path(DHC_SOURCE_DIR) / "game-client/tests/fuzz/corpus" / GetParam();
    const seeds made = generators().at(GetParam())();
    // Stops before the rewrite, so a generator that makes nothing cannot empty the committed
    // folder.
    ASSERT_FALSE(made.empty());
    const char* write = std::getenv("DHC_WRITE_FUZZ_CORPUS");
    if (write && std::string(write) == "1") {
        // Clearing the folder first also drops seeds that are no longer generated. The checks
        // below run after a rewrite too, against the files just written.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& [name, data] : made) {
            std::ofstream out(dir / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        }
    }
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        files += entry.is_regular_file();
    }
    // The count catches leftover files, which the loop over the generated names would not see.
    EXPECT_EQ(files, made.size()) << "stale corpus in " << dir << ": run with DHC_WRITE_FUZZ_CORPUS=1";
    for (const auto& [name, data] : made) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(data.empty());
        EXPECT_EQ(read_all(dir / name), data) << "stale seed: run with DHC_WRITE_FUZZ_CORPUS=1";
    }
}

// Every message kind the client reads is in some dispatch seed.
TEST(FuzzCorpus, DispatchSeedsHoldEveryServerMessageKind)
{
    // Kept by hand: a new opcode is only required in the seeds once it is listed here.
    const uint8_t kinds[] = {
        OP_SRV_LOGOUT, OP_SRV_QUESTS, OP_SRV_DUEL_ITEMS, OP_SRV_TRADE_OWN_ACCEPTED, OP_SRV_TRADE_CONFIRM,
        OP_SRV_WORLD_INFO, OP_SRV_DUEL_OPTIONS, OP_SRV_STAT_XP, OP_SRV_SHOW_EFFECT, OP_SRV_BANK_OPEN,
        OP_SRV_LOCS, OP_SRV_PRIVACY_SETTINGS, OP_SRV_SYSTEM_UPDATE, OP_SRV_INVENTORY, OP_SRV_SHOW_DESIGN,
        OP_SRV_FRIEND_LIST, OP_SRV_NPC_MOVEMENT, OP_SRV_DEATH, OP_SRV_SLEEP_CLOSE, OP_SRV_SYSTEM_MESSAGE,
        OP_SRV_INVENTORY_ITEM, OP_SRV_BOUNDS, OP_SRV_TRADE_OPEN, OP_SRV_TRADE_ITEMS, OP_SRV_GROUND_ITEMS,
        OP_SRV_SHOP_OPEN, OP_SRV_NPC_UPDATE, OP_SRV_IGNORE_LIST, OP_SRV_FATIGUE, OP_SRV_SLEEP_OPEN,
        OP_SRV_PRIVATE_MESSAGE, OP_SRV_INVENTORY_REMOVE, OP_SRV_TRADE_CLOSE, OP_SRV_MESSAGE, OP_SRV_SHOP_CLOSE,
        OP_SRV_FRIEND_STATUS, OP_SRV_BONUSES, OP_SRV_STATS, OP_SRV_STAT, OP_SRV_TRADE_PARTNER_ACCEPTED,
        OP_SRV_DUEL_CONFIRM, OP_SRV_DUEL_OPEN, OP_SRV_WELCOME, OP_SRV_LOGOUT_REJECT, OP_SRV_PLAYER_MOVEMENT,
        OP_SRV_SLEEP_WORD_WRONG, OP_SRV_BANK_CLOSE, OP_SRV_PLAY_SOUND, OP_SRV_PRAYERS, OP_SRV_DUEL_ACCEPTED,
        OP_SRV_SECTORS_CLEAR, OP_SRV_SYSTEM_MESSAGE_LARGE, OP_SRV_DUEL_CLOSE, OP_SRV_PLAYER_UPDATE,
        OP_SRV_GAME_SETTINGS, OP_SRV_SLEEP_FATIGUE, OP_SRV_MULTI_OPEN, OP_SRV_BANK_SLOT, OP_SRV_MULTI_CLOSE,
        OP_SRV_DUEL_PARTNER_ACCEPTED,
    };
    std::set<int> seen;
    for (const auto& [name, input] : fuzz_dispatch_seeds()) {
        size_t messages = 0;
        // A seed is a chain of 16-bit lengths, high byte first, each followed by its message. With
        // 0, 3 in front, at moves from 0 to 5. Zero-length messages count towards the limit as
        // well, and a lone last byte ends the walk.
        for (size_t at = 0; at + 2 <= input.size(); messages++) {
            const size_t n = static_cast<size_t>(input[at] << 8 | input[at + 1]);
            // Must come before the opcode is read, as a length past the end would index outside
            // the input.
            ASSERT_LE(at + 2 + n, input.size()) << name;
            if (n > 0) {
                // The first byte of a message is its opcode.
                seen.insert(input[at + 2]);
            }
            at += 2 + n;
        }
        EXPECT_LE(messages, FUZZ_DISPATCH_MESSAGES) << name;
    }
    for (const uint8_t kind : kinds) {
        // The cast prints the opcode as a number instead of a character. EXPECT lets the loop go
        // on, so one run lists all the missing kinds.
        EXPECT_TRUE(seen.count(kind)) << "no seed holds a message of opcode " << int(kind);
    }
}

// Names each test after its target instead of an index. GoogleTest accepts only letters, digits
// and underscores here, which limits what a target can be called.
std::string target_name(const ::testing::TestParamInfo<std::string>& info)
{
    return info.param;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         ::testing::Values("framing", "fonts", "sectors", "config", "options", "worlds", "sleep",
                                           "dispatch"),
                         target_name);

} // namespace
