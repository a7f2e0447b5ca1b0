// The password checks of logins on the pool's threads, and inline when the
// pool has none.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hash.h"
#include "login_pool.h"

namespace {

const hash_params CHEAP = {1, 64, 1};   // these tests are about the queue, not the costs

// The fixed salt is fine for a test. A failed hash is only recorded with EXPECT, because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::string hash_of(const char* password)
{
    char hash[PASSWORD_HASH_SIZE];
    EXPECT_EQ(password_hash(&CHEAP, "saltsaltsaltsalt", password, hash, sizeof(hash)), 0);
    return hash;
}

login_job job(int slot, login_check kind, const char* password, const std::string& stored = "")
{
    login_job j;
    j.slot = slot;
    // The serial differs from the slot but follows from it, slot 3 carrying 103, so a result can
    // be checked without keeping its job.
    j.serial = static_cast<uint64_t>(slot) + 100;
    j.kind = kind;
    std::strncpy(j.password, password, sizeof(j.password) - 1);
    std::strncpy(j.stored, stored.c_str(), sizeof(j.stored) - 1);
    std::strncpy(j.salt, "anothersaltvalue", sizeof(j.salt) - 1);
    return j;
}

// Takes `n` results, waiting for the workers up to a few seconds.
std::vector<login_result> take(login_pool* pool, size_t n)
{
    std::vector<login_result> out;
    // At most 2000 rounds with 5 ms of sleep when nothing is ready, about ten seconds. On a
    // timeout the list comes back short, so callers check its size.
    for (int i = 0; i < 2000 && out.size() < n; i++) {
        login_result r;
        if (login_pool_take(pool, &r)) {
            out.push_back(r);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return out;
}

// The parameter is the number of worker threads; with 0 the checks run inline.
class LoginPoolTest : public ::testing::TestWithParam<int> {};

TEST_P(LoginPoolTest, ChecksComeBackWithTheirSlotAndSerial)
{
    login_pool pool;
    ASSERT_EQ(login_pool_start(&pool, CHEAP, GetParam()), 0);
    const std::string stored = hash_of("right-one");
    struct row {
        login_check kind;
        const char* password;
        int status;
    } rows[] = {
        {login_check::verify, "right-one", 0},
        {login_check::verify, "wrong-one", -1},
        {login_check::verify, "", -1},
        {login_check::create, "brand-new", 0},
    };
    // The slot doubles as the row index. Two workers may finish in any order, so the expected
    // values are looked up by each result's slot, not by its position.
    for (int i = 0; i < 4; i++) {
        login_job j = job(i, rows[i].kind, rows[i].password, stored);
        login_pool_submit(&pool, &j);
        EXPECT_EQ(j.password[0], '\0') << "the caller's copy of the password is wiped";
    }
    std::vector<login_result> results = take(&pool, 4);
    ASSERT_EQ(results.size(), 4u);
    for (const login_result& r : results) {
        // These bounds must hold before rows[r.slot] is read, hence ASSERT and not EXPECT.
        ASSERT_GE(r.slot, 0);
        ASSERT_LT(r.slot, 4);
        EXPECT_EQ(r.serial, static_cast<uint64_t>(r.slot) + 100);
        EXPECT_EQ(r.kind, rows[r.slot].kind);
        EXPECT_EQ(r.status, rows[r.slot].status) << "row " << r.slot;
        if (r.kind == login_check::create) {
            // the new account's hash verifies the password it was made from
            EXPECT_EQ(password_verify(&CHEAP, r.hash, "brand-new"), 0);
            EXPECT_NE(password_verify(&CHEAP, r.hash, "brand-ne"), 0);
        }
    }
    EXPECT_EQ(login_pool_pending(&pool), 0u);
    login_pool_stop(&pool);
    // A second stop on a pool already stopped must do no harm.
    login_pool_stop(&pool);
}

INSTANTIATE_TEST_SUITE_P(InlineAndThreaded, LoginPoolTest, ::testing::Values(0, 2));

TEST(LoginPool, AStopDropsWaitingChecksAndEndsTheWorkers)
{
    login_pool pool;
    // A cost of 4096 against 64 in CHEAP keeps the single worker busy, so that checks are still
    // waiting when the stop comes. The stored hash is made with CHEAP, which doesn't matter as no
    // status is looked at.
    ASSERT_EQ(login_pool_start(&pool, {1, 4096, 1}, 1), 0);
    const std::string stored = hash_of("pw");
    for (int i = 0; i < 50; i++) {
        login_job j = job(i, login_check::verify, "pw", stored);
        login_pool_submit(&pool, &j);
    }
    login_pool_stop(&pool);
    EXPECT_TRUE(pool.workers.empty());
    EXPECT_TRUE(pool.jobs.empty());
    size_t done = 0;
    login_result r;
    // Results finished before the stop can still be taken. No worker is left to add more, so the
    // first empty take ends the count.
    while (login_pool_take(&pool, &r)) {
        done++;
    }
    EXPECT_LT(done, 50u) << "checks not started when the pool stopped are dropped";
}

} // namespace
