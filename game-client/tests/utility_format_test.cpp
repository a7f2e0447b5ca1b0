// Number texts, colour codes and the "ran" colour, URL encoding, mu-law,
// certificates and the palette.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine_stub.h"
#include "utility.h"

namespace {

// Codes are matched exactly: other case, an unknown code, a two-letter stump and an empty text
// give -1, which cannot be taken for "bla", whose colour is 0.
TEST(ColourCodes, NamedColours)
{
    struct row {
        const char* code;
        int32_t rgb;
    } rows[] = {
        {"red", 0xFF0000}, {"lre", 0xFF9040}, {"ora", 0xFF9040}, {"yel", 0xFFFF00},
        {"gre", 0x00FF00}, {"blu", 0x0000FF}, {"cya", 0x00FFFF}, {"mag", 0xFF00FF},
        {"whi", 0xFFFFFF}, {"bla", 0x000000}, {"dre", 0xC00000}, {"or1", 0xFFB000},
        {"or2", 0xFF7000}, {"or3", 0xFF3000}, {"gr1", 0xC0FF00}, {"gr2", 0x80FF00},
        {"gr3", 0x40FF00}, {"RED", -1},       {"Red", -1},       {"xyz", -1},
        {"re", -1},        {"", -1},
    };
    for (const row& r : rows) {
        EXPECT_EQ(colour_code_to_rgb(r.code, 10), r.rgb) << r.code;
    }
}

// "ran" draws once per lookup from the engine's generator and changes at
// most `rate` times a second on the host's clock.
TEST(ColourCodes, RanFollowsTheClockAndTheGenerator)
{
    engine_stub& stub = engine_stub_reset();
    constexpr uint32_t SEED = 777;
    utility_srand(SEED);
    // The twelve rows below use draws 0 to 11 and the closing check needs draw 12, so this list
    // has to stay longer than the table.
    std::vector<int> draws(16);
    for (int& d : draws) {
        d = utility_rand();
    }
    // The product is formed in double and then truncated. For 32767 it is about 16777213.98,
    // giving 16777213; a float of that size has no fraction bits and would round up to 16777214.
    auto colour = [](int r) { return static_cast<int32_t>(r * static_cast<double>(512.0155639648438f)); };
    utility_srand(SEED);

    struct row {
        uint32_t clock;
        int rate;
        int draw;      // the draw whose colour is expected; -1: 0xFF00FF
    } rows[] = {
        {1000000, 0, -1},     // rate 0: magenta, one draw taken all the same
        {1000000, -5, -1},
        {1000000, 10, 2},     // a change: holds draw 2 until 1000100
        {1000050, 10, 2},     // draw 3 taken, colour held
        {1000099, 10, 2},
        {1000100, 10, 5},     // changes again
        {1000100, 50, 6},     // 50 and up: every lookup fresh
        {1000100, 200, 7},
        {1000150, 10, 5},     // the held colour outlived the fresh ones
        {1000200, 3, 9},      // holds for 333 ms
        {1000532, 3, 9},
        {1000533, 3, 11},
    };
    // The order of the rows matters, as the held colour and its deadline carry over from one to
    // the next. A row with a fresh colour expects the draw of its own index; a held one repeats an
    // earlier index. Rate 3 holds for 1000 / 3 = 333 ms, so the colour set at 1000200 still shows
    // at 1000532 and is replaced at 1000533.
    for (const row& r : rows) {
        stub.clock_ms = r.clock;
        int32_t want = r.draw < 0 ? 0xFF00FF : colour(draws[static_cast<size_t>(r.draw)]);
        EXPECT_EQ(colour_code_to_rgb("ran", r.rate), want) << r.clock << " rate " << r.rate;
    }
    // exactly one draw per lookup
    EXPECT_EQ(utility_rand(), draws[12]);
    EXPECT_EQ(colour(32767), 16777213);
    EXPECT_EQ(colour(0), 0);
}

TEST(NumberTexts, CommasSuffixesExamineLevels)
{
    // Negative values are expected without grouping, as -99999 shows.
    struct commas {
        int value;
        const char* text;
    } comma_rows[] = {
        {0, "0"},          {999, "999"},         {1000, "1,000"},       {1000005, "1,000,005"},
        {-5, "-5"},        {-99999, "-99999"},   {999999, "999,999"},   {1000000000, "1,000,000,000"},
        {2147483647, "2,147,483,647"},
    };
    for (const commas& r : comma_rows) {
        char text[32];
        format_number_commas(r.value, text, sizeof text);
        EXPECT_STREQ(text, r.text) << r.value;
    }

    // With `low` set the K form starts at 10000, otherwise at 100000. Division truncates, so
    // 9999999 reads 9,999K and the M form waits for ten million. `commas` groups the digits before
    // a suffix as well as a plain number.
    struct suffix {
        int amount;
        int colour;
        int low;
        int commas;
        const char* text;
    } suffix_rows[] = {
        {9999999, 1, 1, 1, "@whi@9,999K"},   {10000000, 1, 1, 1, "@gre@10M"},
        {99999, 1, 0, 1, "99,999"},          {100000, 1, 0, 1, "@whi@100K"},
        {9999, 1, 1, 1, "9,999"},            {10000, 1, 1, 1, "@whi@10K"},
        {10000, 1, 0, 1, "10,000"},          {2147483647, 1, 0, 1, "@gre@2,147M"},
        {2147483647, 0, 0, 0, "2147M"},      {9999999, 0, 1, 0, "9999K"},
        {999, 1, 1, 1, "999"},               {0, 1, 0, 0, "0"},
    };
    for (const suffix& r : suffix_rows) {
        char text[32];
        format_amount_suffix(r.amount, r.colour, r.low, r.commas, text, sizeof text);
        EXPECT_STREQ(text, r.text) << r.amount;
    }

    struct examine {
        int amount;
        const char* text;
    } examine_rows[] = {
        {0, "0"},
        {999, "999"},
        {1000, "@cya@1 K @whi@(1,000)"},
        {12345, "@cya@12 K @whi@(12,345)"},
        {999999, "@cya@999 K @whi@(999,999)"},
        {1234567, "@gre@1 million @whi@(1,234,567)"},
        {1234567890, "@gre@1,234 million @whi@(1,234,567,890)"},
    };
    for (const examine& r : examine_rows) {
        char text[64];
        format_examine_amount(r.amount, text, sizeof text);
        EXPECT_STREQ(text, r.text) << r.amount;
    }

    struct level {
        int difference;
        const char* code;
    } level_rows[] = {
        {0, ""},          {1, "@gr1@"},  {3, "@gr1@"},  {4, "@gr2@"},   {6, "@gr2@"},
        {7, "@gr3@"},     {9, "@gr3@"},  {10, "@gre@"}, {126, "@gre@"}, {-1, "@or1@"},
        {-3, "@or1@"},    {-4, "@or2@"}, {-6, "@or2@"}, {-7, "@or3@"},  {-9, "@or3@"},
        {-10, "@red@"},   {-126, "@red@"},
    };
    for (const level& r : level_rows) {
        // A difference of 0 writes nothing, so the buffer must start zeroed for that row to read
        // as empty. Six bytes hold a five-character tag and its terminator.
        char code[6] = {};
        get_level_difference_colour(r.difference, code, sizeof code);
        EXPECT_STREQ(code, r.code) << r.difference;
    }
    char kept[6] = "keep";
    get_level_difference_colour(0, kept, sizeof kept);
    EXPECT_STREQ(kept, "keep");
}

TEST(UrlEncode, EscapesWithinTheOutput)
{
    // `size` counts the terminator, so "abc" needs 4. For "ab c" in 5 bytes, two are used and the
    // escape wants three more plus the terminator, six in all, so the text stops at "ab" with -1.
    struct row {
        const char* text;
        size_t size;
        const char* out;
        int result;
    } rows[] = {
        {" ", 16, "%20", 0},
        {"\xE9", 16, "%e9", 0},
        {"_", 16, "%5f", 0},
        {"Abc09", 16, "Abc09", 0},
        {"a b", 16, "a%20b", 0},
        {"", 1, "", 0},
        {"abc", 4, "abc", 0},
        {"abcd", 4, "abc", -1},     // cut where the room ends
        {"ab c", 5, "ab", -1},      // an escape is never cut in half
        {"ab c", 6, "ab%20", -1},
        {"ab c", 7, "ab%20c", 0},
    };
    for (const row& r : rows) {
        char out[16];
        std::memset(out, 'X', sizeof out);
        EXPECT_EQ(url_encode(r.text, out, r.size), r.result) << r.text << " " << r.size;
        EXPECT_STREQ(out, r.out) << r.text << " " << r.size;
    }
    char none = 'X';
    EXPECT_EQ(url_encode("a", &none, 0), -1);
    EXPECT_EQ(none, 'X');
}

// The G.711 expansion, written out from its segment table.
int reference_ulaw(uint8_t byte)
{
    int u = ~byte & 0xFF;
    int sign = u & 0x80;
    int exponent = (u >> 4) & 7;
    int mantissa = u & 15;
    // Byte 0x00 inverts to 0xFF, which has the sign bit set, exponent 7 and mantissa 15: (120 +
    // 132) * 128 - 132 = 32124, returned as -32124.
    int magnitude = ((mantissa << 3) + 0x84) * (1 << exponent) - 0x84;
    return sign != 0 ? -magnitude : magnitude;
}

TEST(Ulaw, EveryByteExpands)
{
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; i++) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    std::vector<int16_t> samples(256);
    ulaw_decode(bytes.size(), bytes.data(), samples.data());
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(samples[static_cast<size_t>(i)], reference_ulaw(static_cast<uint8_t>(i))) << i;
    }
    // These fixed values do not lean on reference_ulaw. Silence has two codes, 0xFF and 0x7F,
    // since the sign makes no difference to a magnitude of 0.
    EXPECT_EQ(samples[0xFF], 0);
    EXPECT_EQ(samples[0x00], -32124);
    EXPECT_EQ(samples[0x80], 32124);
    EXPECT_EQ(samples[0x7F], 0);
}

TEST(Certificates, TableAndMisses)
{
    // The lookup runs one way: 517 gives 151, but 151 itself is a miss and gives -1.
    struct row {
        int id;
        int item;
    } rows[] = {
        {517, 151}, {1270, 814}, {711, 635}, {1271, 220}, {151, -1}, {0, -1}, {-1, -1}, {9999, -1},
    };
    for (const row& r : rows) {
        EXPECT_EQ(get_certificate_item(r.id), r.item) << r.id;
    }
    EXPECT_DOUBLE_EQ(distance(0, 0, 3, 4), 5.0);
    EXPECT_DOUBLE_EQ(distance(-1, -1, -1, -1), 0.0);
    EXPECT_NEAR(distance(1, 1, 2, 2), std::sqrt(2.0), 1e-15);
}

TEST(Palette, KeyGreysRedsAndNearest)
{
    // Full red with equal green and blue goes to 253, pure red included although entry 248 holds
    // that very colour. White fits the same pattern but goes to 31, the top of the grey ramp.
    struct row {
        uint32_t colour;
        int index;
    } rows[] = {
        {0xFF00FF, 0}, {0x000000, 255}, {0xFFFFFF, 31}, {0xFF8080, 253}, {0xFFFEFE, 253},
        {0x010101, 16}, {0x0000AA, 1}, {0xFF0000, 253}, {0x0000FF, 32}, {0x00FF00, 48},
    };
    for (const row& r : rows) {
        EXPECT_EQ(colour_to_palette_index(r.colour), r.index) << std::hex << r.colour;
    }
    EXPECT_EQ(palette_colour(0), 0xFF00FFu);
    EXPECT_EQ(palette_colour(255), 0u);
    EXPECT_EQ(palette_colour(248), 0xFF0000u);

    // The squared distance ranks colours as the true one would. Channels become signed before the
    // subtraction because an unsigned difference would wrap.
    auto dist = [](uint32_t a, uint32_t b) {
        int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
        int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
        int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
        return dr * dr + dg * dg + db * db;
    };
    // a grey goes to the nearest ramp level, the lower one on a tie
    for (uint32_t v = 1; v < 255; v += 7) {
        uint32_t grey = v * 0x010101;
        int index = colour_to_palette_index(grey);
        ASSERT_GE(index, 16);
        ASSERT_LE(index, 31);
        for (int i = 16; i < 32; i++) {
            // Each ramp entry must be farther off than the chosen one, or equally far and not
            // before it, which makes the chosen one the lowest of the nearest.
            int d = dist(grey, palette_colour(i));
            ASSERT_TRUE(d > dist(grey, palette_colour(index)) || (d == dist(grey, palette_colour(index)) && i >= index))
                << std::hex << grey;
        }
    }
    // a ring colour that no earlier entry repeats maps to itself (the key and
    // pale reds aside)
    for (int i = 32; i < 248; i++) {
        uint32_t c = palette_colour(i);
        bool earlier = false;
        // A colour that occurs twice can map back to only one index, so later copies are skipped.
        // The search starts at 1 because the key colour is excluded below.
        for (int j = 1; j < i; j++) {
            earlier = earlier || palette_colour(j) == c;
        }
        uint32_t r = c >> 16;
        if (!earlier && c != 0xFF00FF && !(r == 0xFF && ((c >> 8) & 0xFF) == (c & 0xFF))) {
            EXPECT_EQ(colour_to_palette_index(c), i) << std::hex << c;
        }
    }

    // The bytes index this foreign palette and are replaced in place by the index of the same
    // colour in the game's own: 3 is magenta and becomes 0, 9 is white and becomes 31, 200 is a
    // zeroed entry, black, and becomes 255.
    uint32_t table[256] = {};
    table[3] = 0xFF00FF;
    table[9] = 0xFFFFFF;
    uint8_t bytes[] = {3, 9, 200};
    palette_remap_indices(bytes, sizeof bytes, table);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 31);
    EXPECT_EQ(bytes[2], 255);
    uint32_t colours[] = {0xFF00FF, 0x000000};
    uint8_t out[2] = {};
    palette_map_colours(colours, 2, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
}

} // namespace
