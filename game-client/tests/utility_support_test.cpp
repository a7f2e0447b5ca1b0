// The engine tests' scaffolding: the stub's callbacks and libbz2 decoder, the
// PNG writer and reader and the golden comparison.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_stub.h"
#include "golden.h"
#include "utility.h"

namespace {

// A bzip2 stream of the bytes at level 1, without its "BZh1" header.
std::vector<uint8_t> bzip_body(const std::vector<uint8_t>& bytes)
{
    // For the worst case libbz2 wants 1% plus 600 bytes beyond the input; the further 100 covers
    // the division rounding down.
    std::vector<char> out(bytes.size() + bytes.size() / 100 + 700);
    auto size = static_cast<unsigned>(out.size());
    std::vector<char> in(bytes.begin(), bytes.end());
    // `size` goes in as the capacity and comes back as the compressed length. An ASSERT cannot be
    // used here because the function returns a value.
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, in.data(),
                                       static_cast<unsigned>(in.size()), 1, 0, 0),
              BZ_OK);
    return {out.begin() + 4, out.begin() + size};
}

std::vector<uint32_t> pattern(int width, int height)
{
    std::vector<uint32_t> p(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // Red follows x, green follows y and blue mixes both, so swapped axes or channels show
            // up. At (5, 3) the parts are 185, 153 and 6 * 29 = 174, giving 0xB999AE. The
            // "support_pattern" golden depends on this formula.
            p[y * width + x] = static_cast<uint32_t>((x * 37 & 0xFF) << 16 | (y * 51 & 0xFF) << 8 | ((x ^ y) * 29 & 0xFF));
        }
    }
    return p;
}

TEST(EngineStub, BzipDecodesExactlyTheOutputSize)
{
    engine_stub_reset();
    std::vector<uint8_t> plain(3000);
    for (size_t i = 0; i < plain.size(); i++) {
        plain[i] = static_cast<uint8_t>(i * 7 / 5);
    }
    std::vector<uint8_t> data = {0xAA, 0xBB};   // the body lies at offset 2
    std::vector<uint8_t> body = bzip_body(plain);
    data.insert(data.end(), body.begin(), body.end());
    auto packed = static_cast<int>(body.size());

    std::vector<uint8_t> out(plain.size() + 8, 0xEE);
    ASSERT_EQ(bzip_decompress(out.data(), 3000, data.data(), packed, 2), 0);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
    EXPECT_EQ(out[3000], 0xEE);

    struct row {
        int output_size;
        int length;
        int offset;
        int code;
    } rows[] = {
        {2999, packed, 2, -4},   // more bytes than the output holds
        {3001, packed, 2, -3},   // fewer
        {3000, packed - 10, 2, -3},
        {3000, packed - 2, 0, -5},   // no block marker
    };
    for (const row& r : rows) {
        // The one byte past the output size is a guard: it must survive the failing calls too.
        std::vector<uint8_t> o(static_cast<size_t>(r.output_size) + 1, 0xEE);
        EXPECT_EQ(bzip_decompress(o.data(), r.output_size, data.data(), r.length, r.offset), r.code)
            << r.output_size << " " << r.length << " " << r.offset;
        EXPECT_EQ(o[static_cast<size_t>(r.output_size)], 0xEE);
    }
}

TEST(EngineStub, RecordsCallbacksAndFillsTheirBoxes)
{
    engine_stub& stub = engine_stub_reset();
    std::vector<uint32_t> pixels(8 * 6, 0);
    stub.host.screen = {pixels.data(), 8, 6};
    stub.box_colour = 0x123456;
    // Both boxes hang over an edge of the 8 x 6 screen. The NPC's 5 x 5 box at (6, 4) keeps
    // columns 6 and 7 of rows 4 and 5; the item's 2 x 2 box at (-1, -1) keeps only pixel (0, 0).
    fenclient_draw_npc(stub.host.client, 6, 4, 5, 5, 3, 2, 128, 0.5f, 0.25f);
    fenclient_draw_item(stub.host.client, -1, -1, 2, 2, 10);
    ASSERT_EQ(stub.draws.size(), 2u);
    EXPECT_EQ(stub.draws[0].call, stub_call::npc);
    EXPECT_EQ(stub.draws[0].id, 3);
    EXPECT_EQ(stub.draws[0].skew, 2);
    EXPECT_EQ(stub.draws[0].arg2, 0.25f);
    int filled = 0;
    for (uint32_t p : pixels) {
        filled += p == 0x123456;
    }
    EXPECT_EQ(filled, 2 * 2 + 1);   // the NPC box clipped to 2 x 2, the item's to 1 x 1
    EXPECT_EQ(pixels[0], 0x123456u);
    EXPECT_EQ(pixels[5 * 8 + 7], 0x123456u);
}

TEST(EngineStub, InventoryCountAndAmountTexts)
{
    engine_stub& stub = engine_stub_reset();
    item_definition items[2] = {};
    items[1].not_stackable = 1;
    // The host now points at a local array, so it must not be used after this test without a
    // reset.
    stub.host.items = items;
    stub.host.item_count = 2;
    // The pairs are item id and amount. Item 1 does not stack and is held three times, giving 3;
    // item 0 stacks, so its single entry counts as 1500.
    stub.inventory = {{1, 1}, {0, 1500}, {1, 1}, {1, 1}};
    EXPECT_EQ(fenclient_get_inventory_count(stub.host.client, 1), 3);
    EXPECT_EQ(fenclient_get_inventory_count(stub.host.client, 0), 1500);
    EXPECT_EQ(fenclient_get_inventory_count(stub.host.client, 7), 0);

    // Condensing starts at 100000, so 99999 stays in full, and it truncates: 12345678 becomes 12M.
    struct row {
        int condense;
        int commas;
        int amount;
        const char* text;
    } rows[] = {
        {0, 0, 123456, "123456"},
        {0, 1, 123456, "123,456"},
        {1, 0, 99999, "99999"},
        {1, 0, 100000, "@whi@100K"},
        {1, 1, 12345678, "@gre@12M"},
    };
    for (const row& r : rows) {
        stub.condense_amounts = r.condense;
        stub.number_commas = r.commas;
        char text[16];
        fenclient_format_item_amount(stub.host.client, r.amount, text, sizeof text);
        EXPECT_STREQ(text, r.text);
    }
}

TEST(EngineStub, LogAndClockGoThroughTheHost)
{
    engine_stub& stub = engine_stub_reset();
    stub.clock_ms = 4321;
    EXPECT_EQ(get_ticks(), 4321u);
    log_info("loaded %d of %s\n", 3, "sprites");
    ASSERT_EQ(stub.log.size(), 1u);
    // The newline that ends the format is not part of the recorded line.
    EXPECT_EQ(stub.log[0], "loaded 3 of sprites");
    EXPECT_TRUE(engine_stub_logged("3 of"));
    EXPECT_FALSE(engine_stub_logged("4 of"));
}

TEST(Golden, PngRoundTripReadableByOthers)
{
    std::string path = std::string(DHC_BINARY_DIR) + "/golden-actual/support_round_trip.png";
    std::vector<uint32_t> p = pattern(13, 7);
    ASSERT_TRUE(golden_write_png(path, p.data(), 13, 7));
    std::vector<uint32_t> back;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(golden_read_png(path, &back, &w, &h));
    EXPECT_EQ(w, 13);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(back, p);
    // another PNG reader agrees on one pixel
    std::string cmd = "convert '" + path + "' -format '%[pixel:p{5,3}]' info: 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[64] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    pclose(f);
    // popen succeeds as long as the shell starts, so a missing `convert` shows only as empty
    // output, its error text having been discarded. The comparison is then skipped and the test
    // still passes.
    if (n > 0) {
        char want[64];
        uint32_t v = p[3 * 13 + 5];
        std::snprintf(want, sizeof want, "srgb(%u,%u,%u)", v >> 16, (v >> 8) & 0xFF, v & 0xFF);
        EXPECT_STREQ(text, want);
    }
}

TEST(Golden, MatchPassesAndMismatchFailsWithThePictureWritten)
{
    std::vector<uint32_t> p = pattern(16, 16);
    EXPECT_TRUE(golden_match("support_pattern", p.data(), 16, 16));
    // The rest expects mismatches, which makes no sense while goldens are being rewritten.
    if (std::getenv("UPDATE_GOLDEN") != nullptr) {
        GTEST_SKIP() << "rewriting goldens";
    }

    std::string actual = std::string(DHC_BINARY_DIR) + "/golden-actual/support_pattern.png";
    // A picture left by an earlier run would satisfy the exists check below, so it is removed
    // first.
    std::filesystem::remove(actual);
    // Each change flips a single low bit, in green at (9, 5) and in red at (9, 6), so the
    // comparison must be exact. The pixel in the upper row is the one reported first.
    p[5 * 16 + 9] ^= 0x000100;
    p[6 * 16 + 9] ^= 0x010000;
    ::testing::AssertionResult r = golden_match("support_pattern", p.data(), 16, 16);
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("2 pixels differ, first at (9, 5)"), std::string::npos)
        << r.message();
    EXPECT_TRUE(std::filesystem::exists(actual));
    EXPECT_FALSE(golden_match("support_pattern", p.data(), 16, 15));
    EXPECT_FALSE(golden_match("support_no_such_golden", p.data(), 16, 16));
}

} // namespace
