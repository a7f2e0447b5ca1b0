// The client's bzip2 decoder against streams that libbz2 wrote.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bzip.h"

namespace {

// libbz2's stream of the bytes, without its 4-byte head.
std::vector<uint8_t> compress(const std::vector<uint8_t>& bytes, int level = 1)
{
    // libbz2 asks for room of the input plus 1% plus 600 bytes, as data without patterns grows a
    // little.
    std::vector<char> out(bytes.size() + bytes.size() / 50 + 1024);
    // Carries the capacity into libbz2 and the length written back out.
    auto size = static_cast<unsigned>(out.size());
    std::vector<char> in(bytes.begin(), bytes.end());
    char none = 0;   // libbz2 wants a pointer even for no bytes
    int rc = BZ2_bzBuffToBuffCompress(out.data(), &size, in.empty() ? &none : in.data(),
                                      static_cast<unsigned>(in.size()), level, 0, 0);
    EXPECT_EQ(rc, BZ_OK);
    // The dropped head holds the level digit, so the decoder cannot learn the block size from the
    // body. That is why level 1 is the default here.
    return {out.begin() + 4, out.begin() + size};
}

std::vector<uint8_t> noise(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) {
        // A linear congruential generator that wraps at 32 bits. The top byte is taken because the
        // low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return v;
}

std::vector<uint8_t> repeat(size_t n, uint8_t b)
{
    return std::vector<uint8_t>(n, b);
}

int decode(const std::vector<uint8_t>& body, std::vector<uint8_t>* out, size_t size)
{
    // The 16 spare bytes of 0xEE show a write past size, and they keep out[size] readable even
    // when size is 0.
    out->assign(size + 16, 0xEE);
    return bzip_decode(out->data(), static_cast<int>(size), body.data(), static_cast<int>(body.size()), 0);
}

TEST(Bzip, DecodesWhatLibbz2Wrote)
{
    std::string text;
    // Gives about 101,600 bytes, a little more than the 100,000 a level 1 block can hold.
    for (int i = 0; i < 4000; i++) {
        text += "the goblin drops bones " + std::to_string(i % 17) + "\n";
    }
    // The short runs sit around bzip2's first run-length step, where four equal bytes are followed
    // by a count of further ones: four give a count of 0, five a count of 1.
    struct row {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"empty", {}},
        {"one byte", {42}},
        {"four equal bytes (a count of 0)", repeat(4, 'a')},
        {"five equal", repeat(5, 'a')},
        {"259 equal (a count of 255)", repeat(259, 'a')},
        {"260 equal", repeat(260, 'a')},
        {"long run", repeat(99000, 0)},
        {"text", std::vector<uint8_t>(text.begin(), text.end())},   // several blocks
        {"noise", noise(70000, 7)},
        {"a full block", noise(99000, 3)},
        {"three blocks of noise", noise(250000, 11)},
        {"every byte", {}},
    };
    // Fills the last row by its index, so a row added before it moves the target. As 7 and 256
    // share no factor, each 256 steps reach all byte values once, three times over in total.
    for (int i = 0; i < 256 * 3; i++) {
        rows[11].bytes.push_back(static_cast<uint8_t>(i * 7));
    }
    for (const row& r : rows) {
        std::vector<uint8_t> body = compress(r.bytes);
        std::vector<uint8_t> out;
        ASSERT_EQ(decode(body, &out, r.bytes.size()), BZIP_OK) << r.name;
        // Compares only the decoded length, since out also holds the 16 guard bytes.
        EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), out.begin())) << r.name;
        EXPECT_EQ(out[r.bytes.size()], 0xEE) << r.name;
        // the output must be filled exactly
        EXPECT_EQ(decode(body, &out, r.bytes.size() + 1), BZIP_INPUT_EOF) << r.name;
        // With no bytes, size() - 1 would wrap around to a huge size.
        if (!r.bytes.empty()) {
            EXPECT_EQ(decode(body, &out, r.bytes.size() - 1), BZIP_OUTPUT_EOF) << r.name;
            // The stream still had a byte for this place, but it lies past the size given and must
            // stay untouched.
            EXPECT_EQ(out[r.bytes.size() - 1], 0xEE) << r.name;
        }
    }

    // an offset into larger data, as the archive loaders pass
    std::vector<uint8_t> data = {9, 9, 9};
    std::vector<uint8_t> body = compress(repeat(300, 'z'));
    data.insert(data.end(), body.begin(), body.end());
    std::vector<uint8_t> out(300);
    // The length passed is that of the body alone, so it counts from the offset and not from the
    // start of data.
    EXPECT_EQ(bzip_decode(out.data(), 300, data.data(), static_cast<int>(body.size()), 3), BZIP_OK);
    EXPECT_EQ(out, repeat(300, 'z'));
}

TEST(Bzip, BrokenStreamsGiveTheirCodes)
{
    std::vector<uint8_t> plain = noise(5000, 5);
    std::vector<uint8_t> good = compress(plain);

    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<uint8_t> no_marker = good;
    no_marker[0] ^= 0xFF;
    std::vector<uint8_t> randomised = good;
    // The marker takes bytes 0 to 5 and the block CRC bytes 6 to 9, which puts this flag in the
    // top bit of byte 10.
    randomised[10] |= 0x80;          // the bit behind the block marker and CRC
    std::vector<uint8_t> crc_changed = good;
    crc_changed[7] ^= 0x01;          // the block's stored CRC
    std::vector<uint8_t> stream_crc = good;
    stream_crc.back() ^= 0x01;       // the stream's CRC at the very end (its bits end the data)
    // Level 9 allows blocks of up to 900,000 bytes, so all 150,000 land in one. With the head
    // gone, the decoder holds it to the level 1 limit.
    std::vector<uint8_t> big = compress(noise(150000, 9), 9);   // one block larger than level 1 holds
    // The last four bytes are the stream's CRC, which is 0 when no block has added to it. The bad
    // CRC row below changes only that.
    std::vector<uint8_t> empty_stream = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90, 0, 0, 0, 0};

    struct row {
        const char* name;
        std::vector<uint8_t> body;
        size_t size;
        int code;
    } rows[] = {
        {"cut in half", cut, plain.size(), BZIP_INPUT_EOF},
        {"nothing", {}, 10, BZIP_INPUT_EOF},
        {"no block marker", no_marker, plain.size(), BZIP_NOT_BZIP},
        {"randomised block", randomised, plain.size(), BZIP_OBSOLETE},
        {"block CRC changed", crc_changed, plain.size(), BZIP_BAD_CHECKSUM},
        {"block over 100000 bytes", big, 150000, BZIP_DATA_ERROR},
        {"empty stream", empty_stream, 0, BZIP_OK},
        {"empty stream with a bad CRC", {0x17, 0x72, 0x45, 0x38, 0x50, 0x90, 0, 0, 0, 1}, 0, BZIP_BAD_CHECKSUM},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> out;
        EXPECT_EQ(decode(r.body, &out, r.size), r.code) << r.name;
        // Failed streams too must leave the bytes past size alone.
        EXPECT_EQ(out[r.size], 0xEE) << r.name;
    }
    // the end's CRC bits may fall in the last byte or the one before it
    std::vector<uint8_t> out;
    int code = decode(stream_crc, &out, plain.size());
    // Both codes are accepted because the lowest bit of the last byte may be mere padding, which
    // carries no data.
    EXPECT_TRUE(code == BZIP_BAD_CHECKSUM || code == BZIP_OK) << code;

    // one changed byte anywhere inside a block never passes unnoticed
    for (size_t at = 12; at + 12 < good.size(); at += good.size() / 23) {
        std::vector<uint8_t> changed = good;
        changed[at] ^= 0x10;
        int c = decode(changed, &out, plain.size());
        // Where the damage shows depends on the place hit: as an impossible code, as a wrong
        // amount of output or input, or only in the block's CRC.
        EXPECT_TRUE(c == BZIP_BAD_CHECKSUM || c == BZIP_DATA_ERROR || c == BZIP_INPUT_EOF
                    || c == BZIP_OUTPUT_EOF)
            << at << " " << c;
    }
}

// The archive loaders' decoder prints the code's text and exits 1.
TEST(BzipDeathTest, FailurePrintsAndExits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<uint8_t> good = compress(repeat(1000, 'q'));
    std::vector<uint8_t> no_marker = good;
    no_marker[0] ^= 0xFF;
    // Twelve bytes reach just past the marker, the CRC and the flag, so the input runs out while
    // the block's tables are still being read.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 12);
    struct row {
        std::vector<uint8_t> body;
        int size;
        const char* text;
    } rows[] = {
        {no_marker, 1000, "bzip error: Not bzip data\n"},
        {cut, 1000, "bzip error: Unexpected input EOF\n"},
        {good, 999, "bzip error: Unexpected output EOF\n"},
        {compress(noise(150000, 1), 9), 150000, "bzip error: Data error\n"},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> out(static_cast<size_t>(r.size));
        // The check wants a normal exit with code 1, so an abort or a crash fails it even if the
        // text was printed.
        EXPECT_EXIT(bzip_decompress(out.data(), r.size, r.body.data(), static_cast<int>(r.body.size()), 0),
                    ::testing::ExitedWithCode(1), r.text);
    }
    std::vector<uint8_t> out(1000);
    EXPECT_EQ(bzip_decompress(out.data(), 1000, good.data(), static_cast<int>(good.size()), 0), 0);
    EXPECT_EQ(out, repeat(1000, 'q'));
    // No row above ends in these two codes, so their texts are checked directly.
    EXPECT_STREQ(bzip_error_text(BZIP_OBSOLETE), "Obsolete (pre 0.9.5) bzip format not supported.");
    EXPECT_STREQ(bzip_error_text(BZIP_BAD_CHECKSUM), "Bad file checksum");
}

} // namespace
