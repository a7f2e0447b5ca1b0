// The client's chat codec: the examples, the tidy step and a random cross-check
// with the server's codec.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chat_codec.h"
#include "codec.h"

namespace {

std::vector<uint8_t> encode(const std::string& text)
{
    uint8_t out[CHAT_ENCODED_SIZE];
    int n = chat_message_encode(text.c_str(), out);
    return {out, out + n};
}

std::string decode(const std::vector<uint8_t>& bytes)
{
    char out[CHAT_DECODED_SIZE];
    return chat_message_decode(bytes.data(), 0, bytes.size(), out);
}

TEST(ChatCodec, EncodesTheExamples)
{
    struct row {
        const char* text;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"", {}},
        {"hello", {0x61, 0xBB, 0x40}},
        {"Hi!", {0x65, 0xE9}},
        {"e", {0x10}},
        {"m", {0xD0}},            // index 13: the byte 208
        {"em", {0x1D, 0x00}},     // an 8-bit code split over two bytes
        {"_`", {0x00}},           // outside the table: blanks
        {"]", {0xFF}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(encode(r.text), r.bytes) << r.text;
    }
    std::string long_text(120, 'e');
    EXPECT_EQ(encode(long_text).size(), 40u);   // the first 80 characters only
    EXPECT_EQ(encode(std::string(120, '!')).size(), 80u);
}

TEST(ChatCodec, DecodesAndTidies)
{
    struct row {
        std::vector<uint8_t> bytes;
        const char* text;
    } rows[] = {
        {{}, ""},
        {{0x61, 0xBB, 0x40}, "Hello "},
        {{0x65, 0xE9}, "Hi!"},
        {{0x1D}, "E"},             // ends inside an 8-bit code: dropped
        {{0x6E}, "H"},
        {{0xFA}, " "},             // index 55 is a blank here
        {{0xE8}, " "},             // 37, the second blank
    };
    for (const row& r : rows) {
        EXPECT_EQ(decode(r.bytes), r.text);
    }
    struct tidy {
        const char* typed;
        const char* shown;
    } tidies[] = {
        {"hi. you! ok? yes", "Hi. You! Ok? yes"},
        {"100% sure", "100  Sure"},       // the first letter of the line, after the digits
        {"mail me @ home", "Mail me   home"},
        {"@red@hi", "@Red@hi"},
        {"abcd@ef", "Abcd@ef"},           // an at sign within the first five stays
        {"abcde@f", "Abcde f"},
        {"1st. 2nd", "1St. 2Nd"},         // digits leave the flag as it is
        {"why? so. ok", "Why? so. Ok"},
    };
    for (const tidy& t : tidies) {
        std::string shown = decode(encode(t.typed));
        while (!shown.empty() && shown.back() == ' ') {
            shown.pop_back();   // an odd count of halves ends in a blank
        }
        EXPECT_EQ(shown, t.shown) << t.typed;
    }

    // never more than 100 characters, whatever the data
    std::vector<uint8_t> many(300, 0x11);
    EXPECT_EQ(decode(many).size(), 100u);
    std::vector<uint8_t> data = {0xAA, 0x61, 0xBB, 0x40, 0xAA};
    char out[CHAT_DECODED_SIZE];
    EXPECT_STREQ(chat_message_decode(data.data(), 1, 3, out), "Hello ");
    EXPECT_STREQ(chat_message_decode(data.data(), 1, 0, out), "");
}

// Random texts and random packed bytes through both codecs: the same bytes and
// the same text, except the server's character at index 55 and its 80-character cap.
TEST(ChatCodec, AgreesWithTheServersCodec)
{
    std::mt19937 rng(4242);
    const std::string alphabet = " etaoihnsrdluMWCYFGPBVKXJQZ0123456789!?.,:;()-&*\\'@#+=$%\"[]_~`";
    for (int round = 0; round < 2000; round++) {
        std::string text;
        size_t length = rng() % 100;
        for (size_t i = 0; i < length; i++) {
            text += alphabet[rng() % alphabet.size()];
        }
        uint8_t server_out[CHAT_ENCODED_SIZE];
        int n = chat_message_encode(text.c_str(), server_out, sizeof server_out);
        ASSERT_EQ(encode(text), std::vector<uint8_t>(server_out, server_out + n)) << text;

        std::vector<uint8_t> bytes(rng() % 45);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(rng());
        }
        char server_text[128];
        chat_message_decode(bytes, 0, bytes.size(), server_text, sizeof server_text);
        std::string mine = decode(bytes);
        std::string theirs = server_text;
        ASSERT_LE(theirs.size(), mine.size());
        for (size_t i = 0; i < theirs.size(); i++) {
            if (theirs[i] == '\xa3') {
                EXPECT_EQ(mine[i], ' ');
            } else {
                ASSERT_EQ(mine[i], theirs[i]) << i;
            }
        }
        if (mine.size() < 80) {
            EXPECT_EQ(mine.size(), theirs.size());
        }
    }
}

} // namespace
