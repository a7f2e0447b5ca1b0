/*
 * Counts wrong passwords per name and per address in two hash tables, and tells whether either
 * count has reached its limit. login_limit_blocked only reads the tables; login_limit_failed adds
 * to both. Both use the same window test, so an entry whose window has ended blocks nobody, even
 * while it is still stored.
 */
#include "login_limit.h"

namespace {

bool in_window(const login_failures& f, uint64_t now_ms)
{
    // The count test keeps a new entry, with count and start both 0, from passing as an open
    // window.
    return f.count > 0 && now_ms - f.window_start < LOGIN_LIMIT_WINDOW_MS;
}

template <typename Key>
bool over(const std::unordered_map<Key, login_failures>& table, const Key& key, int limit, uint64_t now_ms)
{
    // find, unlike operator[], adds no entry for a key that never failed.
    auto it = table.find(key);
    return it != table.end() && in_window(it->second, now_ms) && it->second.count >= limit;
}

// Forgets windows that have ended once the table grows large, so a flood of
// made-up names cannot fill the memory.
template <typename Key>
void trim(std::unordered_map<Key, login_failures>& table, uint64_t now_ms)
{
    if (table.size() < LOGIN_LIMIT_TRIM_AT) {
        return;
    }
    for (auto it = table.begin(); it != table.end();) {
        it = in_window(it->second, now_ms) ? std::next(it) : table.erase(it);
    }
}

template <typename Key>
void count(std::unordered_map<Key, login_failures>& table, const Key& key, uint64_t now_ms)
{
    trim(table, now_ms);
    login_failures& f = table[key];
    // The window is fixed: one begun at 1000 ends at 301000, however many failures follow.
    if (!in_window(f, now_ms)) {
        f.window_start = now_ms;
        f.count = 0;
    }
    f.count++;
}

} // namespace

bool login_limit_blocked(login_limits* limits, uint64_t name, const char* address, uint64_t now_ms)
{
    return over(limits->by_name, name, LOGIN_LIMIT_PER_NAME, now_ms) ||
           over(limits->by_address, std::string(address), LOGIN_LIMIT_PER_ADDRESS, now_ms);
}

void login_limit_failed(login_limits* limits, uint64_t name, const char* address, uint64_t now_ms)
{
    count(limits->by_name, name, now_ms);
    count(limits->by_address, std::string(address), now_ms);
}
