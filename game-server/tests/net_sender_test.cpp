// The sender thread on real TCP connections over 127.0.0.1: a connection
// closed right after its last message still gets that message, a stop sends
// the batch in flight before it returns, a client that stops reading loses
// nothing that was queued, and the receives it makes beside the world meet
// the same input as those of the players' own turns. That every byte arrives
// as the tick queued it, in order, is the wire digest's run over TCP.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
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

// The chat-box lines in a stream of frames of any length (see frame.h for
// the two header layouts).
std::vector<std::string> lines_of(const std::vector<uint8_t>& in)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos + 2 <= in.size()) {
        std::vector<uint8_t> body;
        size_t len = in[pos] < 160 ? in[pos] : (in[pos] - 160u) * 256u + in[pos + 1];
        size_t frame = in[pos] < 160 ? (len == 1 ? 2 : len + 1) : len + 2;
        if (len == 0 || pos + frame > in.size()) {
            ADD_FAILURE() << "a broken frame at byte " << pos;
            break;
        }
        if (len == 1) {
            body.push_back(in[pos + 1]);
        } else {
            body.assign(in.begin() + static_cast<long>(pos + 2), in.begin() + static_cast<long>(pos + frame));
            if (in[pos] < 160) {
                body.push_back(in[pos + 1]);  // the short header carries the last byte
            }
        }
        if (body[0] == OP_SRV_MESSAGE) {
            lines.emplace_back(body.begin() + 1, body.end());
        }
        pos += frame;
    }
    EXPECT_EQ(pos, in.size()) << "the stream ends inside a frame";
    return lines;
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

    // Players in slots 0.. on connections of their own, in the world; with
    // the watch on, each socket joins it.
    void connect(int count)
    {
        ASSERT_TRUE(tcp_.open(count));
        for (int i = 0; i < count; i++) {
            player* p = add_player(i, 100 + i % 10, 100 + i / 10);
            p->last_packet_tick = g_server.tick;
            ASSERT_TRUE(tcp_.connect(i, p));
            loop_add_player(p);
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

// A client that stops reading: once its socket is full, what the sender
// could not send stays queued ahead of what later ticks add, lines that no
// longer fit are refused and counted, and once the client reads again every
// line that was taken arrives whole and in order.
TEST_F(NetSender, AClientThatStopsReadingGetsTheRestInOrderOnceItReads)
{
    ASSERT_NO_FATAL_FAILURE(connect(1));
    player* p = g_server.players[0];
    int small = 4096;
    setsockopt(p->sock, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    uint64_t dropped_before = g_server.output_dropped;
    std::vector<std::string> taken;
    bool kept = false;                       // output left queued after a batch
    for (int t = 0, n = 0; t < 40; t++) {
        for (int m = 0; m < 100; m++, n++) {
            std::string line = "line " + std::to_string(n) + " of a reader gone quiet";
            if (player_send_message(p, line.c_str()) == 0) {
                taken.push_back(line);
            }
        }
        p->last_packet_tick = g_server.tick;
        server_tick(&g_server);
        net_sender_wait();
        kept = kept || p->output_len != 0;
    }
    EXPECT_TRUE(kept);
    EXPECT_GT(g_server.output_dropped, dropped_before) << "a full output refuses lines";

    std::vector<uint8_t> got;
    for (int t = 0; t < 200 && p->output_len != 0; t++) {
        tcp_.read(0, &got);
        p->last_packet_tick = g_server.tick;
        server_tick(&g_server);
        net_sender_wait();
    }
    EXPECT_EQ(p->output_len, 0);
    tcp_.finish(0, p, &got);
    EXPECT_EQ(lines_of(got), taken);
}

// The receives of a tick go to the thread as the tick starts, and after a
// stop each player receives in its own turn again; either way, with the
// readiness watch on as in the server, a peer's frame is handled in the tick
// it came before, a frame that breaks the framing cuts its peer off in that
// tick, and a peer that sent its last frame and left has the frame handled
// and its end seen in that tick. The players of the other pass stay quiet.
TEST_F(NetSender, ReceivesBesideTheWorldOrInTheTurnsMeetTheSameInput)
{
    struct watch_on {
        ~watch_on() { net_watch_stop(); }
    } watch;
    ASSERT_EQ(net_watch_start(), 0);
    constexpr int PASS = 3;                  // players of one pass
    ASSERT_NO_FATAL_FAILURE(connect(2 * PASS));
    const std::vector<uint8_t> keepalive = {1, OP_CLI_KEEPALIVE};
    const std::vector<uint8_t> broken = {0, 0};
    server_tick(&g_server);                  // the first tick of a new socket receives anyway
    for (bool thread : {true, false}) {
        SCOPED_TRACE(thread ? "on the thread" : "in the turns");
        if (!thread) {
            net_sender_stop();
        }
        int b = thread ? 0 : PASS;
        player* talker = g_server.players[b];
        player* breaker = g_server.players[b + 1];
        player* leaver = g_server.players[b + 2];
        players_.release(b + 1);             // freed by the tick after its cut
        for (int i = 0; i < 2 * PASS; i++) {
            if (g_server.players[i] != nullptr) {
                g_server.players[i]->last_packet_tick = g_server.tick;
            }
        }
        ASSERT_TRUE(tcp_.write(b, keepalive));
        ASSERT_TRUE(tcp_.write(b + 1, broken));
        ASSERT_TRUE(tcp_.write(b + 2, keepalive));
        tcp_.hang_up(b + 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // on the loopback before the tick
        uint64_t before = g_server.tick;
        server_tick(&g_server);
        EXPECT_EQ(net_sender_running(), thread);
        EXPECT_EQ(talker->last_packet_tick, g_server.tick) << "handled in the tick it came before";
        EXPECT_EQ(talker->input_len, 0);
        EXPECT_EQ(breaker->sock, -1) << "cut off in its tick";
        EXPECT_EQ(breaker->removal, 1);
        EXPECT_EQ(leaver->last_packet_tick, g_server.tick) << "its last frame is handled";
        EXPECT_TRUE(net_peer_closed(leaver)) << "and its end seen";
        EXPECT_EQ(leaver->removal, 0);
        for (int i = thread ? PASS : 0; i < (thread ? 2 * PASS : PASS); i++) {
            if (g_server.players[i] != nullptr) {
                EXPECT_EQ(g_server.players[i]->last_packet_tick, before) << "slot " << i;
            }
        }
        server_tick(&g_server);
        EXPECT_EQ(g_server.players[b + 1], nullptr) << "the cut player leaves at its next turn";
    }
}

} // namespace
