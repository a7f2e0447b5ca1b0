// Archive entries, base-37 names, login padding and IPv4 text.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_stub.h"
#include "utility.h"

namespace {

namespace fs = std::filesystem;

// Tests the archive reader with two kinds of input: archives made by running the tvk-pack tool,
// and small bodies built by hand whose directory may contradict their data. The packed ones first
// have their outer layer undone, by copying or decompressing, because the lookup functions work on
// the plain body. Names, login strings and addresses are then checked from tables of input and
// expected output. Log lines are collected by the engine stub, which has to be reset before a test
// that inspects them.
std::vector<uint8_t> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads three bytes, highest first: 0x00 0x13 0x88 gives 5000. The caller must have checked that
// three bytes are there.
uint32_t u24(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}

// An archive body by hand: the directory as given (hash, unpacked, packed),
// then the data bytes.
std::vector<uint8_t> body(const std::vector<std::array<uint32_t, 3>>& dir,
                          const std::vector<uint8_t>& data)
{
    // The body starts with a two-byte count, highest byte first, and each record takes ten bytes,
    // so the data begins at 2 + 10 * entries: 12 for one entry, 22 for two. Sizes are written as
    // given and not compared with the data, which lets a test describe an entry that does not fit.
    std::vector<uint8_t> b = {static_cast<uint8_t>(dir.size() >> 8), static_cast<uint8_t>(dir.size())};
    for (const auto& e : dir) {
        uint8_t rec[10];
        write_unsigned_int(rec, 0, e[0]);
        rec[4] = static_cast<uint8_t>(e[1] >> 16);
        rec[5] = static_cast<uint8_t>(e[1] >> 8);
        rec[6] = static_cast<uint8_t>(e[1]);
        rec[7] = static_cast<uint8_t>(e[2] >> 16);
        rec[8] = static_cast<uint8_t>(e[2] >> 8);
        rec[9] = static_cast<uint8_t>(e[2]);
        b.insert(b.end(), rec, rec + 10);
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The parameter is the option text handed to tvk-pack.
class ArchiveRoundTrip : public ::testing::TestWithParam<const char*> {};

// Files packed by the server's tvk-pack come back byte for byte: stored,
// compressed entries, compressed body.
TEST_P(ArchiveRoundTrip, PackedFilesComeBack)
{
    engine_stub_reset();
    // The option text's length names the directory: 0, 18 and 34 for the three packings, so they
    // do not share files. A new packing needs a different length.
    fs::path dir = fs::path(DHC_BINARY_DIR) / "utility_archive_test" / std::to_string(std::strlen(GetParam()));
    // Removing the directory first makes sure an archive from an earlier run cannot be read by
    // mistake.
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct file {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The files cover a long one with many repeats, a tiny one, a varied one and an empty one.
    std::vector<file> files = {{"logo.tga", {}}, {"index.dat", {}}, {"h11p.tf", {}}, {"empty.txt", {}}};
    for (size_t i = 0; i < 5000; i++) {
        files[0].bytes.push_back(static_cast<uint8_t>(i % 7 == 0 ? i : 3));
    }
    files[1].bytes = {1, 2, 3};
    for (size_t i = 0; i < 777; i++) {
        files[2].bytes.push_back(static_cast<uint8_t>(i * 31));
    }
    // The options are left unquoted so that the shell splits the third packing into two arguments;
    // the paths are quoted.
    std::string cmd = std::string(DHC_BINARY_DIR) + "/tvk-pack '" + (dir / "out.tvk").string() + "' " + GetParam();
    for (const file& f : files) {
        // The temporary stream closes at the end of the statement, so the file is completely
        // written before the tool runs.
        std::ofstream(dir / f.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
        cmd += " '" + (dir / f.name).string() + "'";
    }
    ASSERT_EQ(std::system((cmd + " >/dev/null").c_str()), 0) << cmd;
    std::vector<uint8_t> archive_file = read_file(dir / "out.tvk");
    // A file that could not be read comes back as an empty vector, and the two sizes below need
    // six bytes.
    ASSERT_GE(archive_file.size(), 6u);
    size_t unpacked = u24(archive_file.data());
    size_t packed = u24(archive_file.data() + 3);
    std::vector<uint8_t> archive(unpacked);
    // Equal sizes mean that the body was stored as it is. In both branches the body starts at byte
    // 6, behind the two sizes.
    if (unpacked == packed) {
        std::memcpy(archive.data(), archive_file.data() + 6, unpacked);
    } else {
        ASSERT_EQ(bzip_decompress(archive.data(), static_cast<int>(unpacked), archive_file.data(),
                                  static_cast<int>(packed), 6),
                  0);
    }

    for (const file& f : files) {
        // An arbitrary value that has to be overwritten by the real length.
        size_t length = 12345;
        // Offset 0 can stand for an absent entry, since the body's first bytes are its count.
        EXPECT_NE(get_data_file_offset(f.name, archive.data(), archive.size()), 0u) << f.name;
        EXPECT_EQ(get_data_file_length(f.name, archive.data(), archive.size()), f.bytes.size());
        // names match without regard to case
        std::string upper = f.name;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // Four extra bytes are requested, but the length reported must still be the entry's own.
        // The result belongs to the caller and is released with free.
        uint8_t* got = load_data(upper.c_str(), 4, archive.data(), archive.size(), &length);
        ASSERT_NE(got, nullptr) << f.name;
        EXPECT_EQ(length, f.bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(got, got + length), f.bytes) << f.name;
        std::free(got);

        // The buffer has one byte more than the entry needs, and that last 0xEE must survive,
        // which shows that nothing is written past the entry.
        std::vector<uint8_t> mine(f.bytes.size() + 1, 0xEE);
        EXPECT_EQ(unpack_data(f.name, 0, archive.data(), archive.size(), mine.data(), mine.size(),
                              nullptr),
                  mine.data());
        EXPECT_TRUE(std::equal(f.bytes.begin(), f.bytes.end(), mine.begin()));
        EXPECT_EQ(mine.back(), 0xEE);
    }

    // A failed load must leave the caller's length alone, so it is still 99 afterwards.
    size_t length = 99;
    EXPECT_EQ(get_data_file_offset("absent.dat", archive.data(), archive.size()), 0u);
    EXPECT_EQ(get_data_file_length("absent.dat", archive.data(), archive.size()), 0u);
    EXPECT_EQ(load_data("absent.dat", 0, archive.data(), archive.size(), &length), nullptr);
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(load_data("logo.tga", 0, nullptr, 0, &length), nullptr);
    // a cut archive loses the entries that now run past its end
    size_t logo = get_data_file_offset("logo.tga", archive.data(), archive.size());
    EXPECT_EQ(get_data_file_offset("logo.tga", archive.data(), logo + 10), 0u);
}

INSTANTIATE_TEST_SUITE_P(Packings, ArchiveRoundTrip,
                         ::testing::Values("", "--compress-entries",
                                           "--compress-body --compress-entries"));

TEST(ArchiveEntries, BoundedByTheArchive)
{
    engine_stub& stub = engine_stub_reset();
    uint32_t a = get_entry_hash("a.dat");
    uint32_t b = get_entry_hash("b.dat");
    EXPECT_EQ(get_entry_hash("A.DAT"), a);
    // the hash of a name: h = h * 61 + upper-case byte - 32
    EXPECT_EQ(get_entry_hash("AB"), (('A' - 32u) * 61u) + ('B' - 32u));
    // With no characters h stays at 0. By the same rule "AB" above gives 33 * 61 + 34 = 2047.
    EXPECT_EQ(get_entry_hash(""), 0u);

    // two entries with one hash: the first wins
    std::vector<uint8_t> twice = body({{a, 2, 2}, {a, 3, 3}}, {1, 2, 7, 8, 9});
    EXPECT_EQ(get_data_file_offset("a.dat", twice.data(), twice.size()), 22u);
    EXPECT_EQ(get_data_file_length("a.dat", twice.data(), twice.size()), 2u);

    struct row {
        const char* name;
        std::vector<uint8_t> archive;
        const char* entry;
        size_t offset;   // 0: absent
    } rows[] = {
        {"entry data past the end", body({{a, 4, 4}}, {1, 2, 3}), "a.dat", 0},
        {"later entry past the end", body({{a, 1, 1}, {b, 9, 9}}, {5, 6}), "b.dat", 0},
        {"earlier entry still found", body({{a, 1, 1}, {b, 9, 9}}, {5, 6}), "a.dat", 22},
        {"directory past the body", {0x00, 0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "a.dat", 0},
        {"empty archive", {}, "a.dat", 0},
        {"one byte", {0x00}, "a.dat", 0},
        {"no entries", {0x00, 0x00}, "a.dat", 0},
        {"empty entry at the very end", body({{a, 0, 0}}, {}), "a.dat", 12},
    };
    // Some rows are worked out by size. In the body of 24 bytes the later entry starts at 23 and
    // claims 9 bytes, so it is absent while the first is still found. The oversized directory
    // claims 5 records, 50 bytes, with 11 present. An empty entry may start exactly at the end, 12
    // of 12.
    for (const row& r : rows) {
        EXPECT_EQ(get_data_file_offset(r.entry, r.archive.data(), r.archive.size()), r.offset) << r.name;
        uint8_t* got = load_data(r.entry, 0, r.archive.data(), r.archive.size(), nullptr);
        EXPECT_EQ(got != nullptr, r.offset != 0) << r.name;
        // Freeing null does nothing, so absent entries need no separate path.
        std::free(got);
    }

    // a caller's buffer too small for the entry is refused, not overrun
    std::vector<uint8_t> three = body({{a, 3, 3}}, {7, 8, 9});
    uint8_t small[2] = {0xEE, 0xEE};
    EXPECT_EQ(unpack_data("a.dat", 0, three.data(), three.size(), small, sizeof small, nullptr), nullptr);
    EXPECT_EQ(small[0], 0xEE);
    EXPECT_TRUE(engine_stub_logged("needs 3 bytes"));

    // a packed entry that does not decode gives nothing and says so
    std::vector<uint8_t> broken = body({{a, 50, 3}}, {1, 2, 3});
    size_t length = 77;
    EXPECT_EQ(load_data("a.dat", 0, broken.data(), broken.size(), &length), nullptr);
    EXPECT_EQ(length, 77u);
    EXPECT_TRUE(engine_stub_logged("a.dat does not decode"));
    // One line came from the small buffer and one from the failed decoding, so the absent entries
    // in the table logged nothing.
    EXPECT_EQ(stub.log.size(), 2u);

    // extra bytes behind the entry are there and zero
    uint8_t* more = load_data("a.dat", 5, three.data(), three.size(), &length);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(more[2], 9);
    EXPECT_EQ(more[7], 0);
    std::free(more);
}

// Computes expected values apart from the tested encoder: space is 0, a to z are 1 to 26 and
// digits are 27 to 36. For "a1b" that is 1, then 1 * 37 + 28 = 65, then 65 * 37 + 2 = 2407. It
// takes just lower-case letters, digits and spaces.
int64_t base37(const char* name)
{
    int64_t v = 0;
    for (const char* c = name; *c != '\0'; c++) {
        int code = *c == ' ' ? 0 : (*c >= 'a' && *c <= 'z') ? *c - 'a' + 1 : *c - '0' + 27;
        v = v * 37 + code;
    }
    return v;
}

TEST(Names, EncodeAndDecode)
{
    struct row {
        const char* text;
        int64_t value;
    } encodes[] = {
        {"", 0},
        {"   ", 0},
        {"-_-", 0},
        {"a", 1},
        {"zezima", base37("zezima")},
        {"  Zezima  ", base37("zezima")},
        {"ZEZIMA", base37("zezima")},
        {"mod-ash", base37("mod ash")},
        {"two words", base37("two words")},
        {"abcdefghijklm", base37("abcdefghijkl")},   // 13 characters: the first 12
        {"  abcdefghijklm", base37("abcdefghijkl")},
        {"abcdefghijk  m", base37("abcdefghijk")},   // cut at 12, then trimmed
        {"999999999999", base37("999999999999")},
    };
    // Characters that are neither letters nor digits count as spaces, and spaces at either end are
    // dropped. Leading ones do not use up the 12 characters, whereas a trailing one left by the
    // cut is trimmed afterwards.
    for (const row& r : encodes) {
        EXPECT_EQ(encode_username(r.text), r.value) << r.text;
    }

    struct back {
        int64_t value;
        const char* text;
    } decodes[] = {
        {0, ""},
        {-1, "invalidName"},
        {INT64_MIN, "invalidName"},
        {base37("two words"), "Two Words"},
        {base37("a1b"), "A1b"},              // a letter after a digit stays lower case
        {base37("9lives"), "9lives"},
        {base37("abcdefghijkl"), "Abcdefghijkl"},
        {base37("zz zz zz"), "Zz Zz Zz"},
    };
    // Zero is the empty name and negative values are refused. Otherwise the letter that starts a
    // word becomes upper case.
    for (const back& r : decodes) {
        char text[USERNAME_DECODED_SIZE];
        decode_username(r.value, text, sizeof text);
        EXPECT_STREQ(text, r.text) << r.value;
    }
    // the largest 13-digit value still fits the buffer
    char text[USERNAME_DECODED_SIZE];
    // Twelve characters stay below 37 to the power of 12, about 6.58e18, which fits in int64_t.
    // The largest int64_t lies above that, so it decodes to 13 characters.
    decode_username(INT64_MAX, text, sizeof text);
    EXPECT_EQ(std::strlen(text), 13u);
    // Four bytes hold three characters and the terminator, so the name is cut short.
    char tiny[4];
    decode_username(base37("zezima"), tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "Zez");
}

TEST(Names, LoginPaddingAndAddresses)
{
    struct pad {
        const char* text;
        int width;
        const char* out;
    } pads[] = {
        {"ab c", 6, "ab_c  "},
        {"password123", 4, "pass"},
        {"", 3, "   "},
        {"a-b!", 4, "a_b_"},
        {"Zz9", 20, "Zz9                 "},
    };
    // The output has exactly the given width: short text is filled with spaces and long text is
    // cut. Characters other than letters and digits become underscores, and case is kept.
    for (const pad& p : pads) {
        char out[32];
        // Filling with X makes a missing terminator show up as extra characters in the comparison.
        std::memset(out, 'X', sizeof out);
        pad_login_string(p.text, p.width, out);
        EXPECT_STREQ(out, p.out) << p.text;
    }

    char ip[IP_TEXT_SIZE];
    // The highest byte is printed first, so 0x7F becomes the leading 127.
    format_ip_address(0x7F000001u, ip, sizeof ip);
    EXPECT_STREQ(ip, "127.0.0.1");
    format_ip_address(0xFFFFFFFFu, ip, sizeof ip);
    EXPECT_STREQ(ip, "255.255.255.255");

    struct address {
        const char* text;
        int is;
    } addresses[] = {
        {"127.0.0.1", 1},     {"255.255.255.255", 1}, {"256.0.0.1", 0}, {"1.2.3", 0},
        {"1.2.3.4.5", 0},     {"", 0},                {"...", 1},        {"1..2.3", 1},
        {"a.b.c.d", 0},       {"1.2.3.4 ", 0},        {"000000300.1.1.1", 0},
        {"0000000255.1.1.1", 1}, {"localhost", 0},
    };
    // What counts is three dots, nothing but digits between them, and no part above 255. Empty
    // parts pass, so "..." is accepted, and leading zeros are harmless: 0000000255 passes while
    // 000000300 fails on its value.
    for (const address& a : addresses) {
        EXPECT_EQ(is_ip_address(a.text), a.is) << a.text;
    }
}

} // namespace
