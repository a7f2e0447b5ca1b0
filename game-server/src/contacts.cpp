// The friend and ignore lists and the script variables of one character: no
// notices, no other player; adding and removing with what the others are
// told is in server_social.cpp.
#include "contacts.h"

#include <cstdio>
#include <new>
#include <strings.h>

#include "player.h"

namespace {

// Caps the stored count at MAX_FRIENDS, so a scan reads at most that many entries even if the
// field holds more.
int friend_count(const player* p)
{
    return p->friend_count < MAX_FRIENDS ? p->friend_count : MAX_FRIENDS;
}

int ignore_count(const player* p)
{
    return p->ignore_count < MAX_IGNORES ? p->ignore_count : MAX_IGNORES;
}

int find(const uint64_t* names, int count, uint64_t name)
{
    for (int i = 0; i < count; i++) {
        if (names[i] == name) {
            return i;
        }
    }
    return -1;
}

// Returns the index of the first variable whose name matches ignoring case, or -1; the index goes
// stale once an entry is erased.
int find_var(const player* p, const char* name)
{
    for (size_t i = 0; i < p->vars.size(); i++) {
        if (strcasecmp(p->vars[i].name.c_str(), name) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

bool player_has_friend(const player* p, uint64_t name)
{
    return find(p->friends, friend_count(p), name) >= 0;
}

bool player_has_ignore(const player* p, uint64_t name)
{
    return find(p->ignores, ignore_count(p), name) >= 0;
}

// The ignore list is checked first, so a name on both lists is blocked; a friend gets through even
// when block is set, and block decides for everyone else.
bool player_is_blocking(const player* p, uint64_t name, uint8_t block)
{
    if (player_has_ignore(p, name)) {
        return true;
    }
    if (player_has_friend(p, name)) {
        return false;
    }
    return block != 0;
}

// An absent variable reads as 0, which lets player_set_var drop zero values instead of storing
// them.
int32_t player_get_var(const player* p, const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    int i = find_var(p, name);
    return i < 0 ? 0 : p->vars[static_cast<size_t>(i)].value;
}

void player_set_var(player* p, const char* name, int32_t value)
{
    if (name == nullptr) {
        return;
    }
    int i = find_var(p, name);
    if (i >= 0) {
        if (value != 0) {
            p->vars[static_cast<size_t>(i)].value = value;
        } else {
            p->vars.erase(p->vars.begin() + i);
        }
        return;
    }
    if (value == 0) {
        return;
    }
    // Grows by a fixed step only when full: at size 8 and capacity 8 wanted is 8 +
    // PLAYER_VAR_GROWTH, while at size 7 it stays 8 and reserve does nothing.
    size_t capacity = p->vars.capacity();
    size_t wanted = p->vars.size() < capacity ? capacity : capacity + PLAYER_VAR_GROWTH;
    try {
        p->vars.reserve(wanted);
        p->vars.push_back(player_var{name, value});
    } catch (const std::bad_alloc&) {
        // The existing variables are kept, and the new one goes on reading as 0.
        std::printf("failed to realloc player var array of size %zu\n", wanted);
    }
}
