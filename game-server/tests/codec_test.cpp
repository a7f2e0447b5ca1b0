// Base-37 names and the chat codecs, as tables of cases with boundary rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec.h"

namespace {

std::vector<uint8_t> encode(const std::string& text, size_t room = 80)
{
    std::vector<uint8_t> out(room + 8, 0xee);  // the tail shows writes past room
    int n = chat_message_encode(text.c_str(), out.data(), room);
    for (size_t i = room; i < out.size(); i++) {
        EXPECT_EQ(out[i], 0xee) << "wrote past the room at " << i;
    }
    out.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return out;
}

std::string decode(const std::vector<uint8_t>& data, size_t room = 81)
{
    std::vector<char> out(room + 8, '#');
    int n = chat_message_decode(data, 0, data.size(), out.data(), room);
    for (size_t i = room; i < out.size(); i++) {
        EXPECT_EQ(out[i], '#') << "wrote past the room at " << i;
    }
    EXPECT_EQ(std::strlen(out.data()), static_cast<size_t>(n));
    return std::string(out.data());
}

std::string name_of(uint64_t number)
{
    char out[USERNAME_TEXT_SIZE + 4];
    std::memset(out, '#', sizeof(out));
    decode_username(number, out);
    EXPECT_EQ(out[USERNAME_TEXT_SIZE], '#');
    return out;
}

} // namespace

// ---- base-37 names ----

TEST(Username, EncodeTable)
{
    struct row {
        const char* name;
        uint64_t number;
    };
    const row rows[] = {
        {"", 0},
        {"a", 1},
        {"A", 1},
        {"9", 36},
        {"bob", 3295},
        {"BoB", 3295},
        {"  bob", 3295},                 // leading blanks vanish
        {"bob ", 3295 * 37},             // trailing ones stay
        {"b-o.b", 2 * 37 * 37 * 37 * 37 + 15 * 37 * 37 + 2},  // others become blanks
        {"john smith", 1353100001226992ull},
        {"zzzzzzzzzzzz", 4754354226440025480ull},           // 12 characters, exact
        {"zzzzzzzzzzzzz", 9890409714894978242ull},          // 13 wrap around
        {"abcdefghijklmnopqrst", 6078432132259073066ull},   // 20 are still taken
        {"abcdefghijklmnopqrstu", 0},                        // 21 are not
    };
    for (const row& r : rows) {
        EXPECT_EQ(encode_username(r.name), r.number) << '"' << r.name << '"';
    }
}

TEST(Username, DecodeTable)
{
    struct row {
        uint64_t number;
        const char* text;
    };
    const row rows[] = {
        {0, "-invalid-"},
        {1ull << 63, "-invalid-"},
        {UINT64_MAX, "-invalid-"},
        {9890409714894978242ull, "-invalid-"},   // the wrapped 13-letter name
        {1, "A"},
        {36, "9"},
        {3295, "Bob"},
        {3295 * 37, "Bob "},
        {1353100001226992ull, "John Smith"},
        {encode_username("ab12"), "Ab12"},       // a digit after a letter stays
        {encode_username("x 9y"), "X 9y"},       // only a letter after a blank is a capital
        {encode_username("aaaaaaaaaaaaa"), "Aaaaaaaaaaaaa"},  // 13 characters fill the buffer
    };
    for (const row& r : rows) {
        EXPECT_EQ(name_of(r.number), r.text) << r.number;
    }
    EXPECT_EQ(name_of(INT64_MAX).size(), 13u);
}

TEST(Username, DecodeCutsToTheGivenRoom)
{
    char out[8];
    std::memset(out, '#', sizeof(out));
    decode_username(1353100001226992ull, out, 5);
    EXPECT_STREQ(out, "John");
    EXPECT_EQ(out[5], '#');
    decode_username(0, out, 4);
    EXPECT_STREQ(out, "-in");
    decode_username(1, out, 0);          // no room: nothing written
    EXPECT_EQ(out[0], '-');
}

TEST(Username, SanitizeBlanksAllButLettersAndDigits)
{
    char out[9] = {};
    sanitize_name("Ab_9 z!\xa3", out, 8);
    EXPECT_STREQ(out, "ab 9 z  ");
}

// ---- packed chat ----

TEST(ChatMessage, EncodeTable)
{
    struct row {
        std::string text;
        std::vector<uint8_t> bytes;
    };
    const row rows[] = {
        {"", {}},
        {"a", {0x30}},                   // one nibble, a zero nibble after it
        {"m", {0xd0}},                   // first two-nibble character
        {"he", {0x61}},
        {"HE", {0x61}},
        {"hi!", {0x65, 0xe9}},
        {"a!", {0x3e, 0x90}},            // a byte value across two bytes
        {"~", {0x00}},                   // outside the table: a blank
        {"\xa3", {0xfa}},
        {"]", {0xff}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(encode(r.text), r.bytes) << '"' << r.text << '"';
    }
}

TEST(ChatMessage, DecodeTable)
{
    struct row {
        std::vector<uint8_t> bytes;
        std::string text;
    };
    const row rows[] = {
        {{}, ""},
        {{0x30}, "A "},                  // the padding nibble reads as a blank
        {{0xd0}, "M"},
        {{0x61}, "He"},
        {{0x3e, 0x90}, "A! "},           // escape in a low nibble takes the next high one
        {{0x3e}, "A"},                   // an escape nibble with no byte after it ends the text
        {{0xe9}, "!"},
        {{0xe3}, "5"},                   // 0xe3 - 195 = 32, the digit 5
        {{0xfa}, "\xa3"},
        {{0xff}, "]"},                   // the last entry of the table
        {{0xfc}, " "},                   // "%" is always blanked
    };
    for (const row& r : rows) {
        EXPECT_EQ(decode(r.bytes), r.text) << r.bytes.size() << " bytes";
    }
}

TEST(ChatMessage, RoundTripCapitalises)
{
    struct row {
        std::string text;
        std::string back;
    };
    const row rows[] = {
        {"hello. how are you?", "Hello. How are you?"},
        {"HELLO THERE", "Hello there"},
        {"wow! ok.no", "Wow! Ok.No"},
        {"1st place", "1St place"},          // a digit leaves the capital pending
        {"@red@hi", "@Red@hi"},              // an "@" survives in the first five places
        {"hi @ll, it @red@ now", "Hi @ll, it  red  now"},  // "@" from position 5 on is blanked
        {"100% sure", "100  Sure"},          // "%" is blanked and changes nothing else
        {"say \"[x]\" & $5 #1 +=", "Say \"[x]\" & $5 #1 +="},
        {"tilde~here", "Tilde here"},
    };
    for (const row& r : rows) {
        std::string back = decode(encode(r.text));
        // An odd number of nibbles leaves one padding blank at the end.
        if (back.size() == r.back.size() + 1 && back.back() == ' ') {
            back.pop_back();
        }
        EXPECT_EQ(back, r.back) << '"' << r.text << '"';
    }
}

TEST(ChatMessage, LinesStopAtEightyCharacters)
{
    std::string hundred(100, 'e');
    std::vector<uint8_t> packed = encode(hundred);
    EXPECT_EQ(packed.size(), 40u);           // 80 one-nibble characters
    EXPECT_EQ(decode(packed).size(), 80u);

    std::vector<uint8_t> long_data(60, 0x11);  // 120 characters' worth
    std::string text = decode(long_data);
    EXPECT_EQ(text, "E" + std::string(79, 'e'));

    // 80 two-nibble characters are the most a line packs to.
    EXPECT_EQ(encode(std::string(90, 'm')).size(), 80u);
}

TEST(ChatMessage, EncodeNeverSplitsACharacterAtTheRoom)
{
    EXPECT_EQ(encode("mmmm", 3), (std::vector<uint8_t>{0xd0, 0xd0, 0xd0}));
    EXPECT_EQ(encode("ammm", 2), (std::vector<uint8_t>{0x3d, 0x00}));  // "a", "m" and a pad
    EXPECT_EQ(encode("eee", 1), (std::vector<uint8_t>{0x11}));
    EXPECT_EQ(encode("e", 0), (std::vector<uint8_t>{}));
}

TEST(ChatMessage, DecodeStaysInsideDataAndOut)
{
    const std::vector<uint8_t> data = {0x61, 0x61, 0x61};   // "hehehe"
    char out[16];
    EXPECT_EQ(chat_message_decode(data, 1, 2, out, sizeof(out)), 4);
    EXPECT_STREQ(out, "Hehe");
    EXPECT_EQ(chat_message_decode(data, 2, 50, out, sizeof(out)), 2);  // length cut to the data
    EXPECT_STREQ(out, "He");
    EXPECT_EQ(chat_message_decode(data, 3, 1, out, sizeof(out)), 0);
    EXPECT_EQ(chat_message_decode(data, 99, 1, out, sizeof(out)), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(decode(data, 4), "Heh");  // three characters and the zero
    EXPECT_EQ(chat_message_decode(data, 0, 3, out, 0), 0);
}

// ---- the old form ----

TEST(ChatAlphabet, IndexTable)
{
    struct row {
        char c;
        int index;
    };
    const row rows[] = {
        {'A', 0}, {'a', 0}, {'z', 25}, {'0', 26}, {'9', 35}, {' ', 36},
        {'!', 37}, {',', 40}, {'\\', 48}, {'\'', 49},
        {'~', 36}, {'@', 36}, {'\xa3', 36}, {'\0', 36},
    };
    for (const row& r : rows) {
        EXPECT_EQ(chat_alphabet_index(r.c), r.index) << "character " << int(r.c);
    }
}

TEST(ChatAlphabet, EncodeStopsAtTheRoom)
{
    uint8_t out[4] = {0xee, 0xee, 0xee, 0xee};
    EXPECT_EQ(chat_alphabet_encode("Hi!", out, 4), 3);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[2], 37);
    EXPECT_EQ(out[3], 0xee);
    EXPECT_EQ(chat_alphabet_encode("Hi!", out, 2), 2);
    EXPECT_EQ(chat_alphabet_encode("", out, 4), 0);
}

class ChatWords : public ::testing::Test {
protected:
    // A small permitted-word table: words 0 to 4 by name, 256 = "far".
    void SetUp() override
    {
        const char* first[] = {"zero", "one", "two", "three", "four"};
        words.assign(300, "w");
        for (int i = 0; i < 5; i++) {
            words[static_cast<size_t>(i)] = first[i];
        }
        words[256] = "far";
    }

    std::string run(std::vector<uint8_t> data, size_t count, size_t room = 81)
    {
        std::vector<char> out(room + 8, '#');
        int n = chat_words_decode(words.data(), count, data.data(), data.size(), out.data(), room);
        for (size_t i = room; i < out.size(); i++) {
            EXPECT_EQ(out[i], '#') << "wrote past the room at " << i;
        }
        if (room == 0) {
            EXPECT_EQ(n, 0);
            return "";
        }
        EXPECT_EQ(std::strlen(out.data()), static_cast<size_t>(n));
        return out.data();
    }

    std::vector<const char*> words;
};

TEST_F(ChatWords, DecodeTable)
{
    struct row {
        std::vector<uint8_t> data;
        std::string text;
    };
    const row rows[] = {
        {{255, 3}, "@cya@"},
        {{255, 0, 255, 9}, "@red@@mag@"},
        {{255, 10, 7}, "h"},                 // a bad selector skips both bytes
        {{255}, ""},                         // a marker with no selector ends the text
        {{7, 8, 36, 37}, "hi !"},            // alphabet characters in lower case
        {{49}, "'"},
        {{50, 1}, "one "},
        {{70, 1}, "one"},                    // no blank from the 70 range
        {{51, 0}, "far "},                   // (51 - 50) * 256 + 0
        {{71, 0, 7}, "farh"},
        {{92}, "two "},
        {{90, 91, 70, 3}, "zero one three"},
        {{50}, ""},                          // a two-byte word cut short ends the text
        {{7, 89}, "h"},
        {{254}, "w "},                       // word 164
        {{92, 255, 0, 7, 8}, "two @red@hi"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(run(r.data, words.size()), r.text) << r.data.size() << " bytes, first " << int(r.data[0]);
    }
}

TEST_F(ChatWords, UnknownWordsAreSkipped)
{
    EXPECT_EQ(run({95, 7}, 5), "h");         // word 5 of a 5-word table
    EXPECT_EQ(run({51, 0, 8}, 256), "i");    // word 256 of a 256-word table
    EXPECT_EQ(run({69, 255, 7}, words.size()), "h");  // word 5119 of 300
    words[2] = nullptr;
    EXPECT_EQ(run({92, 7}, words.size()), "h");
}

TEST_F(ChatWords, OutputNeverPassesTheRoom)
{
    EXPECT_EQ(run({91}, words.size(), 5), "one ");
    EXPECT_EQ(run({91}, words.size(), 4), "one");    // the blank would fill the buffer
    EXPECT_EQ(run({91}, words.size(), 3), "");       // the word itself does not fit
    EXPECT_EQ(run({91, 7}, words.size(), 5), "one ");
    EXPECT_EQ(run({255, 3}, words.size(), 6), "@cya@");
    EXPECT_EQ(run({7, 255, 3}, words.size(), 6), "h");   // five characters need six of room
    EXPECT_EQ(run({7, 8, 9}, words.size(), 3), "hi");
    EXPECT_EQ(run({7}, words.size(), 1), "");
    EXPECT_EQ(run({7}, words.size(), 0), "");

    std::vector<uint8_t> many(200, 90);      // "zero " 200 times
    EXPECT_EQ(run(many, words.size()).size(), 80u);
}
