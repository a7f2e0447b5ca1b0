// The readiness watch on real TCP connections over 127.0.0.1: after the
// tick's query only the sockets with bytes to read (or a peer that left)
// are received from, a socket with more than the input buffer takes stays
// ready until it is read to the end, and a slot given to a new connection
// is watched on the new socket.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "loopback_players.h"
#include "net.h"
#include "player.h"
#include "world_fixture.h"

namespace {

class NetWatch : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        ASSERT_EQ(net_watch_start(), 0);
        ASSERT_TRUE(tcp_.open(3));
        for (int i = 0; i < 3; i++) {
            players_[i] = add_player(i, 100 + i, 100);
            ASSERT_TRUE(tcp_.connect(i, players_[i]));
            loop_add_player(players_[i]);
        }
    }
    void TearDown() override
    {
        net_watch_stop();
        world_fixture::TearDown();
    }

    // The query of a tick, after the loopback has delivered what was written.
    static void poll()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        net_watch_poll();
    }

    bool waiting(int slot) const { return net_input_waiting(players_[slot]); }

    loopback_players tcp_;
    player* players_[3] = {};
};

TEST_F(NetWatch, OnlySocketsWithSomethingToReadAreReceivedFrom)
{
    EXPECT_TRUE(waiting(0) && waiting(1) && waiting(2)) << "a new connection's first tick receives";
    ASSERT_TRUE(tcp_.write(1, {3, 1, 2, 3}));
    tcp_.hang_up(2);
    poll();
    EXPECT_FALSE(waiting(0));
    EXPECT_TRUE(waiting(1));
    EXPECT_TRUE(waiting(2)) << "a peer that left is read, and its end seen";
    net_recv(players_[1]);
    EXPECT_EQ(players_[1]->input_len, 4);
    EXPECT_TRUE(net_peer_closed(players_[2]));
    poll();
    EXPECT_FALSE(waiting(1)) << "read to the end";
}

TEST_F(NetWatch, MoreThanTheInputBufferStaysReadyUntilReadAndANewSocketInASlotIsWatched)
{
    std::vector<uint8_t> lots(PLAYER_BUFFER_SIZE + 1000, 7);
    ASSERT_TRUE(tcp_.write(0, lots));
    poll();
    ASSERT_TRUE(waiting(0));
    net_recv(players_[0]);
    ASSERT_EQ(players_[0]->input_len, PLAYER_BUFFER_SIZE);
    players_[0]->input_len = 0;  // the frames were handled
    poll();
    EXPECT_TRUE(waiting(0)) << "the rest is still there";
    net_recv(players_[0]);
    EXPECT_EQ(players_[0]->input_len, 1000);

    // slot 0 is taken by a new connection: its new socket is the one watched
    tcp_.finish(0, players_[0], &lots);
    ASSERT_TRUE(tcp_.connect(0, players_[0]));
    loop_add_player(players_[0]);
    poll();
    EXPECT_FALSE(waiting(0));
    ASSERT_TRUE(tcp_.write(0, {1, 9}));
    poll();
    EXPECT_TRUE(waiting(0));
}

} // namespace
