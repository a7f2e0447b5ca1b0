// The public key and the login block, decrypted by the server's own RSA code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_services.h"
#include "protocol/rsa.h"
#include "rsa.h"
#include "utility.h"

namespace {

// Shared by the whole file because the log callback is a plain function with no object to write
// to. SetUp empties it, so the counts below belong to one test.
std::vector<std::string> logged;

void capture(int, const char* text)
{
    logged.emplace_back(text);
}

// The host handed to the utility code is a member of the fixture, so TearDown has to withdraw it
// before the fixture is destroyed.
class Rsa : public ::testing::Test {
protected:
    void SetUp() override
    {
        logged.clear();
        host.log = capture;
        utility_set_host(&host);
    }
    void TearDown() override { utility_set_host(nullptr); }
    engine_host host;
};

// One server key pair for the whole file.
const rsa_key_text& server_key()
{
    // Generated on the first call and then kept, so the public half used for encrypting and the
    // private half used in server_decrypt always belong together.
    static rsa_key_text key = [] {
        rsa_key_text k;
        EXPECT_EQ(rsa_generate_key(512, &k), 0);
        return k;
    }();
    return key;
}

// What the server reads back from the 64 bytes after the length byte.
std::vector<uint8_t> server_decrypt(const uint8_t* block)
{
    rsa_key_ptr key = rsa_key_new();
    EXPECT_EQ(rsa_init(key.get(), server_key().private_exponent.c_str(), server_key().modulus.c_str()), 0);
    uint8_t plain[RSA_MAX_BLOCK];
    int n = rsa_crypt(key.get(), block, RSA_RESULT_SIZE, plain, sizeof plain);
    EXPECT_GT(n, 0);
    // A failed decryption gives an empty vector, which the caller's size check then catches.
    return n > 0 ? std::vector<uint8_t>(plain, plain + n) : std::vector<uint8_t>();
}

TEST_F(Rsa, InitRefusesKeysItCannotUse)
{
    std::string m512 = server_key().modulus;
    ASSERT_EQ(m512.size(), 128u);
    // 130 digits, an even count, so this row is refused for its size and not for a half pair: 1 +
    // 129 * 4 is 517 bits.
    std::string over = "1" + std::string(129, '0');   // 517 bits
    // Each refused row breaks one rule. The row over 256 digits has a value of just 255, so its
    // text length alone is at fault, and the blank replaces a digit so that the length stays 128.
    struct row {
        const char* name;
        const char* exponent;
        std::string modulus;
        int result;
    } rows[] = {
        {"the server's key", "010001", m512, 0},
        {"a leading 00 pair", "010001", "00" + m512, 0},
        {"upper-case digits", "010001", "FF" + std::string(126, 'A'), 0},
        {"empty exponent", "", m512, -1},
        {"empty modulus", "010001", "", -1},
        {"odd exponent text", "101", m512, -1},
        {"odd modulus text", "010001", m512.substr(1), -1},
        {"zero modulus", "010001", "0000", -1},
        {"modulus over 512 bits", "010001", over, -1},
        {"over 256 digits", "010001", std::string(258, '0') + "ff", -1},
        {"not hex", "010001", "zz" + m512.substr(2), -1},
        {"blank inside", "010001", m512.substr(0, 10) + " 1" + m512.substr(12), -1},
    };
    for (const row& r : rows) {
        rsa key;
        // A non-zero modulus is put in first, so finding zero after a refusal proves that rsa_init
        // cleared it and did not merely leave it alone.
        bn_from_int(&key.modulus, 99);
        EXPECT_EQ(rsa_init(&key, r.exponent, r.modulus.c_str()), r.result) << r.name;
        if (r.result < 0) {
            EXPECT_TRUE(bn_is_zero(&key.modulus)) << r.name;
        }
    }
    rsa key;
    EXPECT_EQ(rsa_init(&key, nullptr, m512.c_str()), -1);
}

TEST_F(Rsa, LoginBlockDecryptsToAll63Bytes)
{
    rsa key;
    ASSERT_EQ(rsa_init(&key, server_key().public_exponent.c_str(), server_key().modulus.c_str()), 0);
    struct row {
        const char* name;
        const char* password;
        uint32_t seeds[4];
    } rows[] = {
        {"bob", "secret", {1, 2, 3, 4}},
        {"mod ash", "p-w d", {99999996, 0, 0xFFFFFFFF, 0x80000000}},
        {"abcdefghijklmnopqrstuvwxyz", "", {0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        // Twenty characters and the terminator. The 26-letter name in the last row has to be cut
        // to fit.
        char name[21];
        char pass[21];
        pad_login_string(r.name, 20, name);
        pad_login_string(r.password, 20, pass);
        uint8_t wire[RSA_LOGIN_WIRE_SIZE];
        ASSERT_EQ(rsa_encrypt_login_block(&key, name, pass, r.seeds, 0, wire), 0) << r.name;
        EXPECT_EQ(wire[0], 64);
        std::vector<uint8_t> plain = server_decrypt(wire + 1);
        ASSERT_EQ(plain.size(), RSA_LOGIN_PLAIN_SIZE) << r.name;
        // The expected block is put together by hand: 1 + 16 + 4 + 20 + 1 + 20 + 1 = 63 bytes.
        // Seeds go in high byte first, so 99999996 becomes 05 F5 E0 FC.
        std::vector<uint8_t> want = {10};
        for (uint32_t s : r.seeds) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                want.push_back(static_cast<uint8_t>(s >> shift));
            }
        }
        // The fifth argument of rsa_encrypt_login_block, 0 in this test, takes these four bytes
        // between the seeds and the name.
        want.insert(want.end(), {0, 0, 0, 0});
        want.insert(want.end(), name, name + 20);
        want.push_back(10);
        want.insert(want.end(), pass, pass + 20);
        want.push_back(10);
        EXPECT_EQ(plain, want) << r.name;
    }
    // the padding the caller gives: blanks and hyphens become '_', blanks fill to 20
    char name[21];
    pad_login_string("bob", 20, name);
    EXPECT_EQ(std::string(name), "bob" + std::string(17, ' '));
    pad_login_string("mod ash", 20, name);
    EXPECT_EQ(std::string(name, 7), "mod_ash");
}

// With an exponent of 1 the block is the plain block, right-aligned in 64.
TEST_F(Rsa, ExponentOneShowsThePlainBlock)
{
    rsa key;
    // Raising to the power 1 changes nothing as long as the value is below the modulus, and 63
    // bytes always are below a 512-bit one. The wire bytes can then be compared without
    // decrypting.
    ASSERT_EQ(rsa_init(&key, "01", server_key().modulus.c_str()), 0);
    char name[21];
    char pass[21];
    pad_login_string("alice", 20, name);
    pad_login_string("pw", 20, pass);
    uint32_t seeds[4] = {0x01020304, 5, 6, 7};
    uint8_t wire[RSA_LOGIN_WIRE_SIZE];
    ASSERT_EQ(rsa_encrypt_login_block(&key, name, pass, seeds, 0x0A0B0C0D, wire), 0);
    uint8_t plain[RSA_MAX_DATA];
    ASSERT_EQ(rsa_build_login_block(name, pass, seeds, 0x0A0B0C0D, plain), 63);
    EXPECT_EQ(wire[0], 64);
    EXPECT_EQ(wire[1], 0);   // 63 significant bytes: one zero in front
    EXPECT_EQ(std::memcmp(wire + 2, plain, 63), 0);
    // Offset 17 comes after the leading byte and four seeds of four bytes. The value fills 17 to
    // 20, high byte first.
    EXPECT_EQ(plain[17], 0x0A);
    EXPECT_EQ(plain[20], 0x0D);

    // a short result is left-filled with zeros
    uint8_t small[1] = {5};
    uint8_t out[64];
    // The value 5 needs one byte, so the result is 1 although the buffer has room for 64.
    EXPECT_EQ(rsa_crypt(&key, small, 1, out, sizeof out), 1);
    EXPECT_EQ(out[0], 5);
    uint8_t nothing[1] = {0};
    // The filler shows where writing stops: a zero result fills the 8 bytes of capacity and leaves
    // out[8] untouched.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(rsa_crypt(&key, nothing, 1, out, 8), 8);   // 0 fills the capacity
    EXPECT_EQ(out[7], 0);
    EXPECT_EQ(out[8], 0xEE);
    EXPECT_TRUE(logged.empty());
}

TEST_F(Rsa, AFailedCryptEndsTheAttempt)
{
    // a modulus rsa_init would refuse, set by hand: results do not fit 64 bytes
    rsa key;
    bn_from_int(&key.exponent, 1);
    // The modulus starts at zero, so taking one away wraps round to all ones.
    bn_dec(&key.modulus);   // 2^1024 - 1
    uint8_t wire[RSA_LOGIN_WIRE_SIZE];
    std::memset(wire, 0xEE, sizeof wire);
    // A 70-character name makes a block of 43 + 70 = 113 bytes. That is within the 128-byte input
    // limit, but with exponent 1 the result is just as long and can't fit in 64.
    std::string big(70, 'x');
    char pass[21];
    pad_login_string("pw", 20, pass);
    uint32_t seeds[4] = {};
    EXPECT_EQ(rsa_encrypt_login_block(&key, big.c_str(), pass, seeds, 0, wire), -1);
    // The filler is still there, so a failed attempt leaves no partial block on the wire.
    EXPECT_EQ(wire[0], 0xEE);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "failed to rsa_crypt");

    // texts that would pass 128 bytes are refused before any arithmetic
    rsa good;
    ASSERT_EQ(rsa_init(&good, "010001", server_key().modulus.c_str()), 0);
    // 43 + 110 is 153 bytes, over the limit before any encryption starts. This failure is logged
    // as well, which makes two entries.
    std::string huge(110, 'a');
    EXPECT_EQ(rsa_encrypt_login_block(&good, huge.c_str(), pass, seeds, 0, wire), -1);
    EXPECT_EQ(logged.size(), 2u);
    // One byte more than the input limit, passed straight to rsa_crypt to show that it checks the
    // length itself.
    uint8_t data[129] = {};
    uint8_t out[64];
    EXPECT_EQ(rsa_crypt(&good, data, sizeof data, out, sizeof out), -1);
}

} // namespace
