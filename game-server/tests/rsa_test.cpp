// The login key: generation, decryption of client-made blocks, refusal of bad
// blocks, bad key texts and keys whose halves do not belong together, and the
// key tool run as a program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "process.h"
#include "protocol/rsa.h"
#include "server.h"
#include "tempdir.h"

namespace {

std::vector<uint8_t> from_hex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The newer login's plain block as a client builds it: 10, four seed words,
// a zero word, the padded name, a line feed, the padded password, a line feed.
std::vector<uint8_t> login_block(const std::string& name, const std::string& password)
{
    std::vector<uint8_t> b = {10};
    const uint32_t words[5] = {12345678, 87654321, 0xdeadbeef, 0x01020304, 0};
    for (uint32_t w : words) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            b.push_back(static_cast<uint8_t>(w >> shift));
        }
    }
    std::string n = name + std::string(20 - name.size(), ' ');
    std::string p = password + std::string(20 - password.size(), ' ');
    b.insert(b.end(), n.begin(), n.end());
    b.push_back('\n');
    b.insert(b.end(), p.begin(), p.end());
    b.push_back('\n');
    return b;
}

class Rsa : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(rsa_generate_key(RSA_CLIENT_MODULUS_BITS, &pair), 0);
        ASSERT_EQ(rsa_generate_key(RSA_CLIENT_MODULUS_BITS, &other), 0);
    }

    static rsa_key_ptr public_key(const rsa_key_text& k)
    {
        rsa_key_ptr key = rsa_key_new();
        EXPECT_EQ(rsa_key_read(key.get(), k.public_exponent.c_str(), k.modulus.c_str()), 0);
        return key;
    }

    static rsa_key_ptr private_key(const rsa_key_text& k)
    {
        rsa_key_ptr key = rsa_key_new();
        EXPECT_EQ(rsa_init(key.get(), k.private_exponent.c_str(), k.modulus.c_str()), 0);
        return key;
    }

    static rsa_key_text pair;
    static rsa_key_text other;
};

rsa_key_text Rsa::pair;
rsa_key_text Rsa::other;

} // namespace

TEST_F(Rsa, GeneratedKeyHasTheClientShape)
{
    for (const rsa_key_text* k : {&pair, &other}) {
        EXPECT_EQ(k->public_exponent, "010001");
        EXPECT_EQ(k->modulus.size(), 128u);      // exactly 512 bits
        EXPECT_GE(k->modulus[0], '8');
        EXPECT_EQ(k->private_exponent.size() % 2, 0u);
        for (char c : k->modulus + k->private_exponent) {
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
        }
    }
    EXPECT_NE(pair.modulus, other.modulus);
}

// What a client encrypts with the public half comes back whole, and nothing
// is printed on the way.
TEST_F(Rsa, DecryptsWhatThePublicHalfEncrypts)
{
    rsa_key_ptr pub = public_key(pair);
    rsa_key_ptr priv = private_key(pair);
    std::vector<uint8_t> block = login_block("someone", "secretword");
    ASSERT_EQ(block.size(), 63u);

    uint8_t cipher[64];
    int clen = rsa_crypt(pub.get(), block.data(), block.size(), cipher, sizeof(cipher));
    ASSERT_GT(clen, 0);
    ASSERT_LE(clen, 64);

    // On the wire the result is right-aligned in 64 bytes; the zeros in front
    // do not change the number.
    std::vector<uint8_t> wire(64 - static_cast<size_t>(clen), 0);
    wire.insert(wire.end(), cipher, cipher + clen);

    uint8_t plain[RSA_MAX_BLOCK];
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int plen = rsa_crypt(priv.get(), wire.data(), wire.size(), plain, sizeof(plain));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(plen, 63);
    EXPECT_EQ(std::vector<uint8_t>(plain, plain + plen), block);
}

TEST_F(Rsa, ExponentOneGivesTheBlockLessLeadingZeros)
{
    rsa_key_ptr key = rsa_key_new();
    ASSERT_EQ(rsa_key_read(key.get(), "1", pair.modulus.c_str()), 0);
    const std::vector<uint8_t> block = {0, 0, 10, 1, 2, 3};
    uint8_t out[RSA_MAX_BLOCK];
    ASSERT_EQ(rsa_crypt(key.get(), block.data(), block.size(), out, sizeof(out)), 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{10, 1, 2, 3}));
    EXPECT_EQ(rsa_crypt(key.get(), nullptr, 0, out, sizeof(out)), 0);   // empty input is 0
    EXPECT_EQ(rsa_crypt(key.get(), block.data(), block.size(), out, 3), -1);  // no room
}

TEST_F(Rsa, RefusesBlocksThatCannotBeOurs)
{
    rsa_key_ptr priv = private_key(pair);
    uint8_t out[RSA_MAX_BLOCK];
    std::vector<uint8_t> n = from_hex(pair.modulus);

    std::vector<uint8_t> below = n;
    below.back() -= 1;                           // n - 1 (n is odd)
    EXPECT_GE(rsa_crypt(priv.get(), below.data(), below.size(), out, sizeof(out)), 0);

    EXPECT_EQ(rsa_crypt(priv.get(), n.data(), n.size(), out, sizeof(out)), -1);  // equal to n
    std::vector<uint8_t> above = n;
    above.back() += 1;
    EXPECT_EQ(rsa_crypt(priv.get(), above.data(), above.size(), out, sizeof(out)), -1);
    std::vector<uint8_t> ones(64, 0xff);
    EXPECT_EQ(rsa_crypt(priv.get(), ones.data(), ones.size(), out, sizeof(out)), -1);
    std::vector<uint8_t> longer(RSA_MAX_BLOCK + 1, 0);   // small value, too many bytes
    EXPECT_EQ(rsa_crypt(priv.get(), longer.data(), longer.size(), out, sizeof(out)), -1);
    EXPECT_EQ(rsa_crypt(nullptr, below.data(), below.size(), out, sizeof(out)), -1);

    // With a modulus of 0 (an unchecked key) every block is refused, not divided by 0.
    rsa_key_ptr zero = rsa_key_new();
    ASSERT_EQ(rsa_key_read(zero.get(), "1", "0"), 0);
    const uint8_t one = 1;
    EXPECT_EQ(rsa_crypt(zero.get(), &one, 1, out, sizeof(out)), -1);
    EXPECT_EQ(rsa_crypt(zero.get(), nullptr, 0, out, sizeof(out)), -1);
}

TEST_F(Rsa, RefusesBadKeyTexts)
{
    const std::string good = pair.modulus;
    const std::string cases[] = {
        "", "xyz", "12 34", "-ff", "0x12", "ff\n", "ff\r", "+ff", std::string(513, 'a'),
    };
    for (const std::string& bad : cases) {
        rsa_key_ptr key = rsa_key_new();
        EXPECT_EQ(rsa_key_read(key.get(), bad.c_str(), good.c_str()), -1) << '"' << bad << '"';
        EXPECT_EQ(rsa_key_read(key.get(), "1", bad.c_str()), -1) << '"' << bad << '"';
        testing::internal::CaptureStderr();
        EXPECT_EQ(rsa_init(key.get(), pair.private_exponent.c_str(), bad.c_str()), -1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("hexadecimal"), std::string::npos);
    }
    rsa_key_ptr key = rsa_key_new();
    EXPECT_EQ(rsa_key_read(key.get(), "0001", "00AbCdEf"), 0);   // either case, leading zeros
}

// Start-up refuses a key whose halves do not belong together, with a message
// that names the problem and never shows the secret.
TEST_F(Rsa, InitRefusesKeysThatAreNoPair)
{
    struct row {
        std::string exponent;
        std::string modulus;
        const char* says;
    };
    const row rows[] = {
        {pair.private_exponent, "0", "is 0"},
        {pair.private_exponent, "00", "is 0"},
        {pair.private_exponent, "ffff", "too few"},
        {pair.private_exponent, std::string(258, 'f'), "at most"},
        {pair.public_exponent, pair.modulus, "not the private half"},
        {other.private_exponent, pair.modulus, "not the private half"},
        {pair.private_exponent, other.modulus, "not the private half"},
        {"1", pair.modulus, "not the private half"},
    };
    for (const row& r : rows) {
        rsa_key_ptr key = rsa_key_new();
        testing::internal::CaptureStderr();
        EXPECT_EQ(rsa_init(key.get(), r.exponent.c_str(), r.modulus.c_str()), -1) << r.says;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(r.says), std::string::npos) << err;
        EXPECT_EQ(err.find(pair.private_exponent), std::string::npos);
        EXPECT_EQ(err.find(other.private_exponent), std::string::npos);
    }
    rsa_key_ptr key = rsa_key_new();
    testing::internal::CaptureStderr();
    EXPECT_EQ(rsa_init(key.get(), pair.private_exponent.c_str(), pair.modulus.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Rsa, InitFromSettings)
{
    auto owner = std::make_unique<server>();   // too big for the stack
    server& s = *owner;
    testing::internal::CaptureStderr();
    EXPECT_EQ(rsa_init(&s), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("must both be set"), std::string::npos);
    EXPECT_EQ(s.rsa_key, nullptr);

    s.rsa_exponent = pair.private_exponent;
    s.rsa_modulus = other.modulus;
    testing::internal::CaptureStderr();
    EXPECT_EQ(rsa_init(&s), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.rsa_key, nullptr);

    s.rsa_modulus = pair.modulus;
    ASSERT_EQ(rsa_init(&s), 0);
    ASSERT_NE(s.rsa_key, nullptr);
    const uint8_t block[] = {10, 20, 30};
    rsa_key_ptr pub = public_key(pair);
    uint8_t cipher[64];
    uint8_t plain[RSA_MAX_BLOCK];
    int clen = rsa_crypt(pub.get(), block, sizeof(block), cipher, sizeof(cipher));
    ASSERT_GT(clen, 0);
    EXPECT_EQ(rsa_crypt(s.rsa_key.get(), cipher, static_cast<size_t>(clen), plain, sizeof(plain)), 3);
    EXPECT_EQ(plain[2], 30);
}

TEST(RsaKeygen, GenerateKeyRefusesBadSizes)
{
    rsa_key_text k;
    for (int bits : {0, 63, 511, 1026, -512}) {
        EXPECT_EQ(rsa_generate_key(bits, &k), -1) << bits;
    }
    EXPECT_EQ(rsa_generate_key(512, nullptr), -1);
}

// The tool as a program: two files in the settings form, the private one
// readable by its owner only, a key the server accepts, and no overwriting.
TEST(RsaKeygen, ToolWritesBothHalvesOnce)
{
    tempdir dir;
    const std::string tool = std::string(DHC_BINARY_DIR) + "/rsa-keygen";
    const std::string priv = dir.file("private.ini").string();
    const std::string pub = dir.file("public.txt").string();
    process_result run = process_run(tool, {priv, pub});
    ASSERT_EQ(run.status, 0) << run.err;

    auto read_pair = [](const std::string& path, std::string* e, std::string* n) {
        std::ifstream in(path);
        std::string l1, l2, rest;
        std::getline(in, l1);
        std::getline(in, l2);
        EXPECT_FALSE(std::getline(in, rest)) << "extra line in " << path;
        ASSERT_EQ(l1.rfind("rsa_exponent = ", 0), 0u) << l1;
        ASSERT_EQ(l2.rfind("rsa_modulus = ", 0), 0u) << l2;
        *e = l1.substr(15);
        *n = l2.substr(14);
    };
    std::string d, n1, e, n2;
    read_pair(priv, &d, &n1);
    read_pair(pub, &e, &n2);
    EXPECT_EQ(e, "010001");
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(n1.size(), 128u);
    EXPECT_EQ(run.out.find(d), std::string::npos);   // the secret is not shown

    struct stat st {};
    ASSERT_EQ(stat(priv.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    rsa_key_ptr key = rsa_key_new();
    EXPECT_EQ(rsa_init(key.get(), d.c_str(), n1.c_str()), 0);

    // A second run keeps the key it finds and fails; so does a run without files.
    const std::string fresh = dir.file("new.txt").string();
    run = process_run(tool, {priv, fresh});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("never overwritten"), std::string::npos) << run.err;
    std::string d2, n3;
    read_pair(priv, &d2, &n3);
    EXPECT_EQ(d2, d);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    run = process_run(tool, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("usage"), std::string::npos);
}
