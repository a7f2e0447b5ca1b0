/*
 * Checks the tvk archive reader, packer and name hash against archives made in two ways: packed by
 * the library itself, or assembled byte by byte so that sizes and counts can disagree with the
 * data. An archive travels from bytes or a FILE into a tvk_archive, then a lookup by name fills a
 * tvk_entry, then unpacking expands that entry if it is compressed. Equal packed and unpacked
 * sizes mean "stored", both for the whole body and for a single entry. A stored entry points into
 * its archive's data, so the archive has to outlive it. The last test runs the tvk-pack program
 * and reads back what it wrote.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive.h"
#include "process.h"
#include "tempdir.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
// function that returns one. After a failed pack the test carries on with whatever is in out.
std::vector<uint8_t> pack(const std::vector<tvk_pack_item>& items, bool body, bool entries)
{
    std::vector<uint8_t> out;
    EXPECT_EQ(tvk_pack(items, body, entries, &out), 0);
    return out;
}

// Appends the low 24 bits, high byte first: 0x012345 becomes 01 23 45. Bits above the 24th are
// dropped.
void put_u24(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(static_cast<uint8_t>(v >> 16));
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

// One directory row as it will claim to be. Neither size is checked against the payload, and equal
// sizes declare the entry stored.
struct dir_row {
    std::string name;
    uint32_t unpacked;
    uint32_t packed;
};

// An archive file with a stored body built by hand, so the directory can lie.
std::vector<uint8_t> hand_archive(uint16_t count, const std::vector<dir_row>& rows,
                                  const std::vector<uint8_t>& payload)
{
    // The body starts with a 16-bit big-endian count, taken from the argument and not from
    // rows.size(), so a test can announce more rows than it writes.
    std::vector<uint8_t> body = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    for (const dir_row& r : rows) {
        // Each row takes 10 bytes: a 4-byte hash, then the unpacked and packed sizes in 3 bytes
        // each. No name and no offset is written, so an entry's position follows from the packed
        // sizes of the rows before it.
        uint32_t h = static_cast<uint32_t>(tvk_name_hash(r.name.c_str()));
        body.push_back(static_cast<uint8_t>(h >> 24));
        put_u24(&body, h & 0xFFFFFFu);
        put_u24(&body, r.unpacked);
        put_u24(&body, r.packed);
    }
    body.insert(body.end(), payload.begin(), payload.end());
    std::vector<uint8_t> file;
    // The same size goes in twice, which marks the body as stored and keeps the directory bytes
    // readable as written.
    put_u24(&file, static_cast<uint32_t>(body.size()));
    put_u24(&file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

std::vector<uint8_t> compressed(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out;
    EXPECT_EQ(tvk_compress(raw, &out), 0);
    return out;
}

// Meant for an entry that is stored or already unpacked: it reads unpacked_size bytes from data,
// which is more than a still compressed entry may have there.
std::string entry_text(const tvk_entry& e)
{
    return std::string(reinterpret_cast<const char*>(e.data), e.unpacked_size);
}

const std::vector<tvk_pack_item>& sample_items()
{
    static const std::vector<tvk_pack_item> items = {
        {"entity.txt", bytes("count=2;\nentity=head1,1;\nentity=body1,2;\n")},
        {"m04844.tm", std::vector<uint8_t>(2304, 7)},
        {"empty.txt", {}},
        {"words.txt", bytes(std::string(5000, 'w'))},
    };
    return items;
}

} // namespace

TEST(ArchiveTest, RoundTripsStoredAndCompressedForms)
{
    struct {
        bool body;
        bool entries;
    } forms[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (auto form : forms) {
        SCOPED_TRACE(testing::Message() << "body " << form.body << " entries " << form.entries);
        std::vector<uint8_t> file = pack(sample_items(), form.body, form.entries);
        uint32_t unpacked = 0;
        uint32_t packed = 0;
        // The return value is the offset just past the header, two 3-byte sizes.
        ASSERT_EQ(tvk_read_header(file.data(), 0, file.size(), &unpacked, &packed), 6);
        EXPECT_EQ(unpacked == packed, !form.body);

        tvk_archive archive;
        ASSERT_EQ(tvk_read_memory(file, &archive), 0);
        // The archive keeps the body in its expanded form, without the 6 header bytes.
        EXPECT_EQ(archive.data.size(), unpacked);
        for (const tvk_pack_item& item : sample_items()) {
            SCOPED_TRACE(item.name);
            tvk_entry e;
            ASSERT_EQ(tvk_find_entry(&archive, item.name.c_str(), &e), 0);
            EXPECT_EQ(e.unpacked_size, item.data.size());
            // Large regular entries shrink when compressed; the empty one stays stored.
            if (form.entries && item.data.size() > 1000) {
                EXPECT_LT(e.packed_size, e.unpacked_size);
            } else if (!form.entries) {
                EXPECT_EQ(e.packed_size, e.unpacked_size);
                EXPECT_TRUE(e.owned.empty()); // points into the archive
            }
            ASSERT_EQ(tvk_unpack_entry(&e), 0);
            // Unpacking raises packed_size to unpacked_size, and that equality is what makes a
            // repeated call harmless.
            EXPECT_EQ(e.packed_size, e.unpacked_size);
            EXPECT_EQ(std::vector<uint8_t>(e.data, e.data + e.unpacked_size), item.data);
            // A second unpack sees equal sizes and changes nothing.
            const uint8_t* before = e.data;
            ASSERT_EQ(tvk_unpack_entry(&e), 0);
            EXPECT_EQ(e.data, before);
        }
        tvk_entry missing;
        EXPECT_EQ(tvk_find_entry(&archive, "floor.txt", &missing), -1);
    }
}

TEST(ArchiveTest, NameHashIgnoresCaseAndWraps)
{
    EXPECT_EQ(tvk_name_hash(""), 0);
    EXPECT_EQ(tvk_name_hash("a"), 'A' - 32);
    // Each step multiplies the hash so far by 61 and adds the upper-cased character less 32: 33 *
    // 61 + 34 = 2047.
    EXPECT_EQ(tvk_name_hash("ab"), ('A' - 32) * 61 + ('B' - 32));
    EXPECT_EQ(tvk_name_hash("Entity.TXT"), tvk_name_hash("entity.txt"));

    // A long name wraps in 32 bits; the reference works in 64 bits and keeps the low half.
    const char* name = "location-definitions-of-the-whole-world.txt";
    // Masking after every step gives the same low 32 bits as masking once at the end, and avoids
    // signed overflow in the reference.
    uint64_t ref = 0;
    for (const char* c = name; *c; c++) {
        ref = (ref * 61 + static_cast<uint64_t>(std::toupper(static_cast<unsigned char>(*c))) - 32)
              & 0xFFFFFFFFu;
    }
    EXPECT_EQ(tvk_name_hash(name), static_cast<int32_t>(static_cast<uint32_t>(ref)));

    std::vector<uint8_t> file = pack({{"OBJECTS.TXT", bytes("x")}}, false, false);
    tvk_archive archive;
    ASSERT_EQ(tvk_read_memory(file, &archive), 0);
    tvk_entry e;
    ASSERT_EQ(tvk_find_entry(&archive, "objects.txt", &e), 0);
    EXPECT_EQ(entry_text(e), "x");
}

TEST(ArchiveTest, EmptyArchiveAndFirstOfEqualHashes)
{
    tvk_archive archive;
    ASSERT_EQ(tvk_read_memory(pack({}, false, false), &archive), 0);
    tvk_entry e;
    EXPECT_EQ(tvk_find_entry(&archive, "entity.txt", &e), -1);

    // "a.txt" and "A.TXT" hash alike: the first in the directory wins.
    ASSERT_EQ(tvk_read_memory(pack({{"a.txt", bytes("first")}, {"A.TXT", bytes("second")}}, false,
                                   false),
                              &archive),
              0);
    ASSERT_EQ(tvk_find_entry(&archive, "a.txt", &e), 0);
    EXPECT_EQ(entry_text(e), "first");
}

// Every corrupt form is a clean -1; under the sanitizers this also proves no
// byte outside the buffers is read.
TEST(ArchiveTest, CorruptArchivesFailCleanly)
{
    std::vector<uint8_t> stored = pack(sample_items(), false, false);
    std::vector<uint8_t> packed = pack(sample_items(), true, false);

    struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"no header", {}},
        {"header of 5 bytes", {0, 0, 1, 0, 0}},
        {"stored body cut short", std::vector<uint8_t>(stored.begin(), stored.end() - 1)},
        {"compressed body cut short", std::vector<uint8_t>(packed.begin(), packed.begin() + 40)},
        {"bad bzip2 data", [] {
             std::vector<uint8_t> f(6 + 20, 0x5A);
             // Unpacked size 100, packed size 20. They differ, so the body is taken as compressed,
             // and the 20 bytes are all present, so only their content can cause the failure.
             const uint8_t header[] = {0, 0, 100, 0, 0, 20};
             std::copy(std::begin(header), std::end(header), f.begin());
             return f;
         }()},
        {"compressed body that ends before its unpacked size", [&] {
             // Header sizes and body agree, but the stream was cut: the decoder runs dry.
             std::vector<uint8_t> body(packed.begin() + 6, packed.end());
             body.resize(body.size() / 2);
             // Keeps the original unpacked size and writes a new packed size for the halved body,
             // so the length check passes and the decoder itself has to notice the cut.
             std::vector<uint8_t> f(packed.begin(), packed.begin() + 3);
             put_u24(&f, static_cast<uint32_t>(body.size()));
             f.insert(f.end(), body.begin(), body.end());
             return f;
         }()},
        {"stream shorter than its unpacked size", [] {
             // The text is 10 bytes long while the header promises 20: the stream is valid and
             // complete but yields too little.
             std::vector<uint8_t> c = compressed(bytes("only ten b"));
             std::vector<uint8_t> f;
             put_u24(&f, 20);
             put_u24(&f, static_cast<uint32_t>(c.size()));
             f.insert(f.end(), c.begin(), c.end());
             return f;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tvk_archive archive;
        // Recognisable old contents, so that a failed read which had already begun to replace them
        // would show.
        archive.data = {1, 2, 3};
        EXPECT_EQ(tvk_read_memory(c.file, &archive), -1);
        EXPECT_EQ(archive.data, (std::vector<uint8_t>{1, 2, 3})); // untouched

        // The same bytes through a real file.
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        if (!c.file.empty()) {
            std::fwrite(c.file.data(), 1, c.file.size(), f);
        }
        // Reading starts at the current position, which is the end of the file after the write. C
        // also requires a repositioning call between writing and reading the same stream.
        std::rewind(f);
        EXPECT_EQ(tvk_read_file(f, &archive), -1);
        std::fclose(f);
    }
}

TEST(ArchiveTest, LyingDirectoryIsRefused)
{
    struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* name;
    } cases[] = {
        {"directory runs past the body", hand_archive(5, {{"a.txt", 3, 3}}, bytes("abc")), "zzz"},
        {"directory cut inside an entry", [] {
             std::vector<uint8_t> f = hand_archive(1, {{"a.txt", 3, 3}}, {});
             f.resize(f.size() - 4);
             // The file shrinks from 18 to 14 bytes, so both header sizes become 8: the count and
             // only 6 of the row's 10 bytes. The sizes are small enough to fit in their low bytes,
             // f[2] and f[5].
             f[2] = f[5] = static_cast<uint8_t>(f.size() - 6);
             return f;
         }(), "a.txt"},
        {"entry data past the body", hand_archive(1, {{"a.txt", 100, 100}}, bytes("abc")), "a.txt"},
        {"later entry pushed past the body",
         hand_archive(2, {{"a.txt", 3, 0xFFFFFF}, {"b.txt", 3, 3}}, bytes("abcdef")), "b.txt"},
        {"compressed entry past the body", hand_archive(1, {{"a.txt", 50, 40}}, bytes("abc")), "a.txt"},
        {"body too short for the count", [] {
             // Both sizes are 1, so the body is a single byte and cannot hold the 2-byte count.
             std::vector<uint8_t> f = {0, 0, 1, 0, 0, 1, 0};
             return f;
         }(), "a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tvk_archive archive;
        // Loading succeeds because header and body agree; the directory is only found out when an
        // entry is looked up.
        ASSERT_EQ(tvk_read_memory(c.file, &archive), 0);
        tvk_entry e;
        EXPECT_EQ(tvk_find_entry(&archive, c.name, &e), -1);
    }
}

TEST(ArchiveTest, BadCompressedEntryFailsAndStaysAsItWas)
{
    std::vector<uint8_t> junk(16, 0x33);
    tvk_archive archive;
    // The 16 junk bytes match the packed size, so the lookup succeeds and the failure is left to
    // the decoder.
    ASSERT_EQ(tvk_read_memory(hand_archive(1, {{"a.txt", 50, 16}}, junk), &archive), 0);
    tvk_entry e;
    ASSERT_EQ(tvk_find_entry(&archive, "a.txt", &e), 0);
    const uint8_t* before = e.data;
    EXPECT_EQ(tvk_unpack_entry(&e), -1);
    EXPECT_EQ(e.data, before);
    EXPECT_EQ(e.packed_size, 16u);
    EXPECT_TRUE(e.owned.empty());
}

TEST(ArchiveTest, CompressedEntryLongerThanItsSizeGivesExactlyThatSize)
{
    std::vector<uint8_t> raw = bytes(std::string(300, 'q') + "tail");
    std::vector<uint8_t> c = compressed(raw);
    tvk_archive archive;
    // The stream expands to 304 bytes but the row claims 5, so output has to stop at the claimed
    // size without being treated as an error.
    ASSERT_EQ(tvk_read_memory(hand_archive(1, {{"a.txt", 5, static_cast<uint32_t>(c.size())}}, c),
                              &archive),
              0);
    tvk_entry e;
    ASSERT_EQ(tvk_find_entry(&archive, "a.txt", &e), 0);
    ASSERT_EQ(tvk_unpack_entry(&e), 0);
    EXPECT_EQ(e.owned.size(), 5u);
    EXPECT_EQ(entry_text(e), "qqqqq");
}

TEST(ArchiveTest, ReadFileStartsAtTheCurrentPositionAndIgnoresTrailingBytes)
{
    std::vector<uint8_t> file = pack(sample_items(), true, true);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("prefix", f);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fputs("trailing junk", f);
    // Skips the 6 bytes of "prefix", so the header is not at the start of the file.
    std::fseek(f, 6, SEEK_SET);
    tvk_archive archive;
    ASSERT_EQ(tvk_read_file(f, &archive), 0);
    std::fclose(f);
    tvk_entry e;
    ASSERT_EQ(tvk_find_entry(&archive, "entity.txt", &e), 0);
    ASSERT_EQ(tvk_unpack_entry(&e), 0);
    EXPECT_EQ(entry_text(e), "count=2;\nentity=head1,1;\nentity=body1,2;\n");
}

TEST(ArchiveTest, PackerToolBuildsReadableArchive)
{
    tempdir dir;
    dir.write("prayers.txt", std::string(400, 'p'));
    std::string out = dir.file("config99.tvk").string();
    std::string tool = std::string(DHC_BINARY_DIR) + "/tvk-pack";
    process_result r = process_run(
        tool, {out, "--compress-body", "--compress-entries", dir.file("prayers.txt").string()});
    ASSERT_EQ(r.status, 0) << r.err;

    FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t head[6];
    ASSERT_EQ(std::fread(head, 1, 6, f), 6u);
    // The header was read separately to inspect its sizes; without going back, tvk_read_file would
    // take body bytes for a header.
    std::rewind(f);
    tvk_archive archive;
    ASSERT_EQ(tvk_read_file(f, &archive), 0);
    std::fclose(f);
    uint32_t unpacked = 0;
    uint32_t packed = 0;
    tvk_read_header(head, 0, 6, &unpacked, &packed);
    // Only inequality is asked for, since a body whose entries are already compressed need not
    // shrink further.
    EXPECT_NE(unpacked, packed);
    tvk_entry e;
    // The tool was given a full path, yet the entry is found under the bare file name.
    ASSERT_EQ(tvk_find_entry(&archive, "prayers.txt", &e), 0);
    EXPECT_LT(e.packed_size, e.unpacked_size);
    ASSERT_EQ(tvk_unpack_entry(&e), 0);
    EXPECT_EQ(entry_text(e), std::string(400, 'p'));

    r = process_run(tool, {out, dir.file("missing.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos);
    r = process_run(tool, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("usage: tvk-pack"), std::string::npos);
}
