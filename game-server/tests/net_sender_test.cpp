// The sender thread on real TCP connections over 127.0.0.1: a connection
// closed right after its last message still gets that message, and a stop
// sends the batch in flight before it returns. That every byte arrives as
// the tick queued it, in order, is the wire digest's run over TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "loopback_players.h"
#include "net.h"
#include "player.h"
#include "protocol/opcodes.h"
#include "protocol/outgoing.h"
#include "queued_messages.h"
#include "server.h"
#include "world_fixture.h"

namespace {

// The message bodies in bytes a client received, read as from an output buffer.
std::vector<std::vector<uint8_t>> bodies_of(const std::vector<uint8_t>& bytes)
{
    EXPECT_LE(bytes.size(), static_cast<size_t>(PLAYER_BUFFER_SIZE));
    auto scratch = std::make_unique<player>();
    scratch->output_len = static_cast<uint16_t>(std::min(bytes.size(), static_cast<size_t>(PLAYER_BUFFER_SIZE)));
    std::memcpy(scratch->output, bytes.data(), scratch->output_len);
    return queued_messages(scratch.get());
}

class NetSender : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        ASSERT_EQ(net_sender_start(), 0);
        ASSERT_TRUE(net_sender_running());
    }
    void TearDown() override
    {
        net_sender_stop();
        world_fixture::TearDown();
    }

    // Players in slots 0.. on connections of their own, in the world.
    void connect(int count)
    {
        ASSERT_TRUE(tcp_.open(count));
        for (int i = 0; i < count; i++) {
            player* p = add_player(i, 100 + i % 10, 100 + i / 10);
            p->last_packet_tick = g_server.tick;
            ASSERT_TRUE(tcp_.connect(i, p));
        }
    }

    loopback_players tcp_;
};

// The logout message is sent by the sender after the tick that queued it;
// the next tick waits for that batch before it frees the record and closes
// the socket, so the client reads the message, then the end.
TEST_F(NetSender, AConnectionClosedAfterItsLogoutStillGetsTheLogout)
{
    ASSERT_NO_FATAL_FAILURE(connect(2));
    player* leaving = g_server.players[0];
    players_.release(0);                     // the tick frees it
    leaving->last_packet_tick = g_server.tick - 100;  // silent: logged out in its turn
    server_tick(&g_server);                  // queues the logout; the sender sends it
    ASSERT_EQ(leaving->removal, 1);
    server_tick(&g_server);                  // removes the player, closing its socket
    ASSERT_EQ(g_server.players[0], nullptr);

    std::vector<uint8_t> got;
    tcp_.read(0, &got, true);
    auto bodies = bodies_of(got);
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), std::vector<uint8_t>{OP_SRV_LOGOUT}), bodies.end());

    // the one who stays is still served
    net_sender_wait();
    std::vector<uint8_t> other;
    tcp_.read(1, &other);
    EXPECT_FALSE(other.empty());
}

// A stop right after a tick returns only once its batch is on the wire:
// every player's queued messages reach its client, and the output is empty.
TEST_F(NetSender, StopSendsTheBatchInFlightBeforeItReturns)
{
    constexpr int PLAYERS = 60;
    ASSERT_NO_FATAL_FAILURE(connect(PLAYERS));
    for (int i = 0; i < PLAYERS; i++) {
        for (int m = 0; m < 40; m++) {
            player_send_message(g_server.players[i], ("line " + std::to_string(m) + " of a long goodbye").c_str());
        }
    }
    server_tick(&g_server);
    net_sender_stop();
    EXPECT_FALSE(net_sender_running());

    for (int i = 0; i < PLAYERS; i++) {
        player* p = g_server.players[i];
        EXPECT_EQ(p->output_len, 0) << "slot " << i;
        std::vector<uint8_t> got;
        tcp_.finish(i, p, &got);
        std::vector<std::string> lines = message_texts(bodies_of(got), OP_SRV_MESSAGE);
        ASSERT_EQ(lines.size(), 40u) << "slot " << i;
        EXPECT_EQ(lines.front(), "line 0 of a long goodbye");
        EXPECT_EQ(lines.back(), "line 39 of a long goodbye");
    }
}

} // namespace
