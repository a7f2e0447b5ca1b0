// Limits on wrong passwords: a name or an address that fails too often in a
// few minutes is turned away without a password check until the window
// ends. Logins that succeed are never counted.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

constexpr uint64_t LOGIN_LIMIT_WINDOW_MS = 5 * 60 * 1000; // how long failures are remembered
constexpr int LOGIN_LIMIT_PER_NAME = 5;                    // failed passwords for one name
constexpr int LOGIN_LIMIT_PER_ADDRESS = 20;                // failed passwords from one address
constexpr size_t LOGIN_LIMIT_TRIM_AT = 4096;               // entries kept before old ones are dropped

struct login_failures {
    uint64_t window_start = 0;           // get_time_ms of the first failure of the window
    int count = 0;                       // failures since then
};

struct login_limits {
    std::unordered_map<uint64_t, login_failures> by_name;        // base-37 names
    std::unordered_map<std::string, login_failures> by_address;  // address texts
};

// Whether a login of this name from this address is turned away now.
bool login_limit_blocked(login_limits* limits, uint64_t name, const char* address, uint64_t now_ms);

// Counts one wrong password of the name from the address.
void login_limit_failed(login_limits* limits, uint64_t name, const char* address, uint64_t now_ms);
