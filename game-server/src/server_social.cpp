// Player lookups by name and the social relays: friends coming and going,
// private-chat privacy changes and private messages.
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

player* server_find_player(uint64_t name)
{
    const server* s = &g_server;
    for (int i = 0; i < slot_limit(s); i++) {
        player* p = logged_in_at(s, i);
        if (p != nullptr && p->username == name) {
            return p;
        }
    }
    return nullptr;
}

bool server_player_leaving(uint64_t name)
{
    const server* s = &g_server;
    for (int i = 0; i < slot_limit(s); i++) {
        const player* p = s->players[i];
        if (p != nullptr && p->login_state == LOGIN_STATE_LEAVING && p->username == name) {
            return true;
        }
    }
    return false;
}

int server_player_online(uint64_t name)
{
    return server_find_player(name) != nullptr ? 1 : 0;
}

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
