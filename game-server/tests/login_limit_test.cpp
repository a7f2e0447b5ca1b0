// Wrong-password limits by name and address, and which texts can be names.
#include <gtest/gtest.h>

#include "login_limit.h"
#include "protocol/login.h"

namespace {

// Limits are keyed by plain 64-bit numbers, so any two different values will do as names here.
constexpr uint64_t NAME_A = 1234;
constexpr uint64_t NAME_B = 5678;

TEST(LoginLimit, FiveFailuresForANameOrTwentyFromAnAddressTurnAwayUntilTheWindowEnds)
{
    login_limits limits;
    uint64_t t = 1000000;
    // One failure short of the limit: with a limit of five, four failures at t to t + 3 leave the
    // name open, and the one at t + 10 closes it.
    for (int i = 0; i < LOGIN_LIMIT_PER_NAME - 1; i++) {
        login_limit_failed(&limits, NAME_A, "10.0.0.1", t + i);
    }
    EXPECT_FALSE(login_limit_blocked(&limits, NAME_A, "10.0.0.1", t + 10));
    login_limit_failed(&limits, NAME_A, "10.0.0.2", t + 10);
    EXPECT_TRUE(login_limit_blocked(&limits, NAME_A, "10.0.0.9", t + 11)) << "the name, from any address";
    EXPECT_FALSE(login_limit_blocked(&limits, NAME_B, "10.0.0.1", t + 11)) << "another name from the address";
    EXPECT_TRUE(login_limit_blocked(&limits, NAME_A, "10.0.0.9", t + LOGIN_LIMIT_WINDOW_MS - 1));
    // The window runs from the first failure at t, not from the last at t + 10, so the name opens
    // again exactly at t + LOGIN_LIMIT_WINDOW_MS.
    EXPECT_FALSE(login_limit_blocked(&limits, NAME_A, "10.0.0.9", t + LOGIN_LIMIT_WINDOW_MS));

    // twenty failures of twenty names from one address close the address
    login_limits by_address;
    // Each name fails only once, so the limit per name plays no part. The check comes before the
    // failure, so the twentieth attempt is still let through.
    for (int i = 0; i < LOGIN_LIMIT_PER_ADDRESS; i++) {
        EXPECT_FALSE(login_limit_blocked(&by_address, 100 + i, "10.1.1.1", t));
        login_limit_failed(&by_address, 100 + i, "10.1.1.1", t);
    }
    EXPECT_TRUE(login_limit_blocked(&by_address, 999, "10.1.1.1", t + 1));
    EXPECT_FALSE(login_limit_blocked(&by_address, 999, "10.1.1.2", t + 1));

    // a failure after the window has ended starts a new one
    login_limit_failed(&limits, NAME_A, "10.0.0.1", t + LOGIN_LIMIT_WINDOW_MS + 5);
    // Had the five old failures been kept, this sixth one would leave the name blocked.
    EXPECT_FALSE(login_limit_blocked(&limits, NAME_A, "10.0.0.1", t + LOGIN_LIMIT_WINDOW_MS + 6));
}

TEST(LoginLimit, AFloodOfNamesIsForgottenOnceItsWindowsEnd)
{
    login_limits limits;
    // The first half of the names fail at time 0, the second half after those windows have ended.
    // Without trimming, the map would hold twice LOGIN_LIMIT_TRIM_AT entries.
    for (uint64_t i = 0; i < LOGIN_LIMIT_TRIM_AT * 2; i++) {
        login_limit_failed(&limits, i + 1, "10.2.2.2", i < LOGIN_LIMIT_TRIM_AT ? 0 : LOGIN_LIMIT_WINDOW_MS + i);
    }
    EXPECT_LE(limits.by_name.size(), LOGIN_LIMIT_TRIM_AT + 1);
}

TEST(LoginNames, OnlySingleGapsBetweenLettersAndDigitsAndAtMostTwelve)
{
    // Twelve letters pass and thirteen fail. A hyphen is a gap like a blank or underscore, so
    // "a-b" passes and "a--b" does not.
    struct row {
        const char* text;
        bool valid;
    } rows[] = {
        {"Victim", true},       {"Victim_Two", true},     {"a b", true},       {"abcdefghijkl", true},
        {"abcdefghijklm", false}, {"Victim_", false},     {"Victim ", false},  {"_Victim", false},
        {"Vic__tim", false},    {"Vic  tim", false},      {"", false},         {"_", false},
        {"a-b", true},          {"a--b", false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(login_name_text_valid(r.text), r.valid) << '"' << r.text << '"';
    }
}

} // namespace
