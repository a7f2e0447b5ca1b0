// Password hashing with the real Argon2 library.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hash.h"
#include "server.h"
#include "util.h"

namespace {

// Time cost 1, memory cost 64 and one lane, in that order, as the t, m and p fields of the encoded
// hash show. Costs this low keep the tests that hash repeatedly quick.
const hash_params CHEAP = {1, 64, 1};

// Draws a new salt on each call, so two calls with the same password give different strings. A
// failed hash is reported without ending the test, because ASSERT cannot be used in a function
// that returns a value.
std::string hash_of(const hash_params& params, const char* password)
{
    char salt[PASSWORD_SALT_SIZE];
    random_salt(salt, sizeof(salt));
    char out[PASSWORD_HASH_SIZE];
    EXPECT_EQ(password_hash(&params, salt, password, out, sizeof(out)), 0);
    return out;
}

TEST(PasswordHash, VerifiesOnlyTheRightPassword)
{
    std::string h = hash_of(CHEAP, "correct horse");
    EXPECT_EQ(h.rfind("$argon2id$v=19$m=64,t=1,p=1$", 0), 0u) << h;
    EXPECT_EQ(password_verify(&CHEAP, h.c_str(), "correct horse"), 0);
    // Near misses: one character short, a trailing space, another case, and no password at all.
    for (const char* wrong : {"correct hors", "correct horse ", "Correct horse", ""}) {
        EXPECT_EQ(password_verify(&CHEAP, h.c_str(), wrong), -1) << '"' << wrong << '"';
    }
    // malformed or truncated stored hashes are a mismatch, not a crash
    for (const std::string& bad : {std::string(), std::string("plain text"), h.substr(0, h.size() / 2),
                                   h.substr(0, h.rfind('$'))}) {
        EXPECT_EQ(password_verify(&CHEAP, bad.c_str(), "correct horse"), -1) << bad;
    }
    EXPECT_EQ(password_verify(&CHEAP, nullptr, "correct horse"), -1);
}

TEST(PasswordHash, TheStoredCostsApplyNotTheCurrentOnes)
{
    const hash_params older = {3, 128, 1};
    std::string h = hash_of(older, "moved machines");
    EXPECT_NE(h.find("m=128,t=3,p=1"), std::string::npos) << h;
    // The string names its own costs (m=128, t=3), so it verifies under CHEAP and even with no
    // parameters.
    EXPECT_EQ(password_verify(&CHEAP, h.c_str(), "moved machines"), 0);
    EXPECT_EQ(password_verify(nullptr, h.c_str(), "moved machines"), 0);
}

TEST(PasswordHash, SaltsMakeEveryHashDifferent)
{
    std::string a = hash_of(CHEAP, "same");
    std::string b = hash_of(CHEAP, "same");
    EXPECT_NE(a, b);
    EXPECT_EQ(password_verify(&CHEAP, a.c_str(), "same"), 0);
    EXPECT_EQ(password_verify(&CHEAP, b.c_str(), "same"), 0);
}

TEST(PasswordHash, BadCostsAndSmallBuffersFail)
{
    char salt[PASSWORD_SALT_SIZE];
    random_salt(salt, sizeof(salt));
    char out[PASSWORD_HASH_SIZE];
    const hash_params zero = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(password_hash(&zero, salt, "pw", out, sizeof(out)), -1);
    // Sixteen bytes cannot hold even the 28 characters that come before the salt.
    EXPECT_EQ(password_hash(&CHEAP, salt, "pw", out, 16), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(err.empty()); // the library's error numbers
}

TEST(PasswordHash, CalibrationChoosesCostsInRange)
{
    hash_params params;
    // ASSERT, since the checks below read params, which only a successful calibration fills.
    ASSERT_EQ(password_hash_calibrate(&params), 0);
    // Argon2 counts memory in KiB, so these are 8, 16 and 32 MiB.
    EXPECT_TRUE(params.memory_cost == 8192 || params.memory_cost == 16384 ||
                params.memory_cost == 32768)
        << params.memory_cost;
    EXPECT_GE(params.time_cost, 1u);
    EXPECT_LE(params.time_cost, 1001u);
    EXPECT_EQ(params.parallelism, 1u);
    std::string h = hash_of(params, "calibrated");
    EXPECT_EQ(password_verify(&params, h.c_str(), "calibrated"), 0);
}

} // namespace
