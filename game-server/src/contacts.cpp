#include "contacts.h"

#include <cstdio>
#include <new>
#include <strings.h>

#include "player.h"
#include "protocol/outgoing.h"
#include "server.h"

namespace {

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

// Removes entry i of a list of count names, the rest moving down; the new count.
uint16_t remove_at(uint64_t* names, int count, int i)
{
    for (int j = i; j + 1 < count; j++) {
        names[j] = names[j + 1];
    }
    names[count - 1] = 0;
    return static_cast<uint16_t>(count - 1);
}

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

int player_add_friend(player* p, uint64_t name)
{
    int count = friend_count(p);
    if (count >= MAX_FRIENDS) {
        return -1;
    }
    p->friends[count] = name;
    p->friend_count = static_cast<uint16_t>(count + 1);
    player* other = server_find_player(name);
    if (other != nullptr) {
        player_send_friend_online(p, name);
        player_send_friend_online(other, p->username);
    } else {
        player_send_friend_offline(p, name);
    }
    return 0;
}

// The removed player is told before its entry goes: once it is gone, private
// chat off would block it from hearing anything about this player.
int player_remove_friend(player* p, uint64_t name)
{
    int count = friend_count(p);
    int i = find(p->friends, count, name);
    if (i < 0) {
        return 0;
    }
    if (p->block_private) {
        player* other = server_find_player(name);
        if (other != nullptr) {
            player_send_friend_offline(other, p->username);
        }
    }
    p->friend_count = remove_at(p->friends, count, i);
    return 0;
}

int player_add_ignore(player* p, uint64_t name)
{
    int count = ignore_count(p);
    if (count >= MAX_IGNORES) {
        return -1;
    }
    if (!p->block_private || player_has_friend(p, name)) {
        player* other = server_find_player(name);
        if (other != nullptr) {
            player_send_friend_offline(other, p->username);
        }
    }
    p->ignores[count] = name;
    p->ignore_count = static_cast<uint16_t>(count + 1);
    return 0;
}

int player_remove_ignore(player* p, uint64_t name)
{
    int count = ignore_count(p);
    int i = find(p->ignores, count, name);
    if (i < 0) {
        return 0;
    }
    p->ignore_count = remove_at(p->ignores, count, i);
    player* other = server_find_player(name);
    if (other != nullptr) {
        player_send_friend_online(other, p->username);
    }
    return 0;
}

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
    size_t capacity = p->vars.capacity();
    size_t wanted = p->vars.size() < capacity ? capacity : capacity + PLAYER_VAR_GROWTH;
    try {
        p->vars.reserve(wanted);
        p->vars.push_back(player_var{name, value});
    } catch (const std::bad_alloc&) {
        std::printf("failed to realloc player var array of size %zu\n", wanted);
    }
}
