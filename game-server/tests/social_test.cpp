// Player lookups by name and the relays between players, on real player
// records in the world's slots; what each player was sent is read back from
// its output buffer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codec.h"
#include "player.h"
#include "protocol/opcodes.h"
#include "queued_messages.h"
#include "server.h"
#include "slot_players.h"

namespace {

constexpr uint8_t REVISION = 177;            // untranslated, no cipher; online world 99

std::vector<uint8_t> status(uint64_t name, uint8_t world)
{
    std::vector<uint8_t> body = {OP_SRV_FRIEND_STATUS};
    for (int shift = 56; shift >= 0; shift -= 8) {
        body.push_back(static_cast<uint8_t>(name >> shift));
    }
    body.push_back(world);
    return body;
}

class SocialTest : public ::testing::Test {
protected:
    void TearDown() override { players_.clear(); }

    // A player in the next slot; logged in unless said otherwise.
    player* add(const char* name, uint8_t state = LOGIN_STATE_LOGGED_IN)
    {
        player* p = players_.add_next(encode_username(name), REVISION);
        p->login_state = state;
        return p;
    }

    static void befriend(player* p, const player* other)
    {
        p->friends[p->friend_count++] = other->username;
    }

    slot_players players_;
};

TEST_F(SocialTest, OnlyLoggedInPlayersAreFound)
{
    add("alice", LOGIN_STATE_LOGGING_IN);
    player* refused = add("alice", LOGIN_STATE_CONNECTED);
    refused->removal = 1;
    EXPECT_EQ(server_find_player(encode_username("alice")), nullptr);
    EXPECT_EQ(server_player_online(encode_username("alice")), 0);

    player* real = add("Alice");
    add("alice");                        // a later slot with the same name
    EXPECT_EQ(server_find_player(encode_username("ALICE")), real);
    EXPECT_EQ(server_player_online(encode_username("alice")), 1);
    EXPECT_EQ(server_find_player(encode_username("nobody")), nullptr);
}

TEST_F(SocialTest, FriendLoginAndLogoutOncePerEntry)
{
    player* alice = add("alice");
    player* bob = add("bob");
    player* carol = add("carol", LOGIN_STATE_LOGGING_IN);
    player* dave = add("dave");
    befriend(bob, alice);
    befriend(bob, alice);                // listed twice: told twice
    befriend(carol, alice);              // not logged in: told nothing
    server_send_friend_login(alice->username);
    EXPECT_EQ(queued_messages(bob), (std::vector<std::vector<uint8_t>>{status(alice->username, 99),
                                                             status(alice->username, 99)}));
    EXPECT_EQ(carol->output_len, 0);
    EXPECT_EQ(dave->output_len, 0);

    bob->output_len = 0;
    server_send_friend_logout(alice->username);
    EXPECT_EQ(queued_messages(bob), (std::vector<std::vector<uint8_t>>{status(alice->username, 0),
                                                             status(alice->username, 0)}));
    EXPECT_EQ(alice->output_len, 0);
}

// The privacy case hides a player before it stores block_private, and shows
// it again after clearing it.
TEST_F(SocialTest, PrivateChatOffHidesFromStrangersOnly)
{
    player* alice = add("alice");
    player* stranger = add("stranger");
    player* pal = add("pal");
    befriend(stranger, alice);
    befriend(pal, alice);
    befriend(alice, pal);

    server_hide_from_strangers(alice);
    alice->block_private = 1;
    EXPECT_EQ(queued_messages(stranger), (std::vector<std::vector<uint8_t>>{status(alice->username, 0)}));
    EXPECT_EQ(pal->output_len, 0);       // its friends keep seeing it online

    stranger->output_len = 0;
    alice->block_private = 0;
    server_show_to_strangers(alice);
    EXPECT_EQ(queued_messages(stranger), (std::vector<std::vector<uint8_t>>{status(alice->username, 99)}));
    EXPECT_EQ(pal->output_len, 0);
    EXPECT_EQ(alice->output_len, 0);
}

TEST_F(SocialTest, PrivateMessageDelivery)
{
    player* sender = add("sender");
    player* open = add("open");
    player* closed = add("closed");
    closed->block_private = 1;
    player* pal = add("pal");
    pal->block_private = 1;
    befriend(pal, sender);
    player* grudge = add("grudge");
    grudge->ignores[grudge->ignore_count++] = sender->username;
    player* pending = add("pending", LOGIN_STATE_LOGGING_IN);

    const uint8_t text[] = {0x30};       // "a", nibble-packed
    for (player* to : {open, closed, pal, grudge, pending}) {
        server_send_private_message(sender, to->username, text, sizeof(text));
    }
    server_send_private_message(sender, encode_username("absent"), text, sizeof(text));

    for (player* p : {open, pal}) {
        std::vector<std::vector<uint8_t>> got = queued_messages(p);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0][0], OP_SRV_PRIVATE_MESSAGE);
    }
    EXPECT_EQ(closed->output_len, 0);    // private chat off, sender not a friend
    EXPECT_EQ(grudge->output_len, 0);    // ignores the sender
    EXPECT_EQ(pending->output_len, 0);   // not logged in: nobody of that name
    EXPECT_EQ(sender->output_len, 0);    // the sender is told nothing
}

} // namespace
