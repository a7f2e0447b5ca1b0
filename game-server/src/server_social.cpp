// The social relays: friends and ignores added and removed, friends coming
// and going, private-chat privacy changes and private messages.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "contacts.h"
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

// Index of the name among the first count names, or -1.
int find(const uint64_t* names, int count, uint64_t name)
{
    const uint64_t* at = std::find(names, names + count, name);
    return at != names + count ? static_cast<int>(at - names) : -1;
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

// The logged-in player in slot i, or none.
player* logged_in_at(const server* s, int i)
{
    player* p = s->players[i];
    return p != nullptr && player_is_logged_in(p) ? p : nullptr;
}

int slot_limit(const server* s)
{
    return s->player_high_water < MAX_PLAYERS ? s->player_high_water : MAX_PLAYERS;
}

// Every logged-in player who lists the name, once per entry.
template <typename Send>
void relay_to_listers(uint64_t name, Send send)
{
    const server* s = &g_server;
    for (int i = 0; i < slot_limit(s); i++) {
        player* p = logged_in_at(s, i);
        if (p == nullptr) {
            continue;
        }
        for (int f = 0; f < friend_count(p); f++) {
            if (p->friends[f] == name) {
                send(p);
            }
        }
    }
}

// Players other than p who list p while p does not list them.
template <typename Send>
void relay_to_strangers(player* p, Send send)
{
    const server* s = &g_server;
    for (int i = 0; i < slot_limit(s); i++) {
        player* other = logged_in_at(s, i);
        if (other == nullptr || other == p) {
            continue;
        }
        if (player_has_friend(other, p->username) && !player_has_friend(p, other->username)) {
            send(other);
        }
    }
}

} // namespace

void server_send_friend_login(uint64_t name)
{
    relay_to_listers(name, [name](player* p) { player_send_friend_online(p, name); });
}

void server_send_friend_logout(uint64_t name)
{
    relay_to_listers(name, [name](player* p) { player_send_friend_offline(p, name); });
}

void server_hide_from_strangers(player* p)
{
    uint64_t name = p->username;
    relay_to_strangers(p, [name](player* other) { player_send_friend_offline(other, name); });
}

void server_show_to_strangers(player* p)
{
    uint64_t name = p->username;
    relay_to_strangers(p, [name](player* other) { player_send_friend_online(other, name); });
}

void server_send_private_message(player* sender, uint64_t name, const uint8_t* packed, size_t len)
{
    player* recipient = server_find_player(name);
    if (recipient == nullptr || player_is_blocking(recipient, sender->username, recipient->block_private)) {
        return;
    }
    player_send_private_message(recipient, sender->username, packed, len);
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
