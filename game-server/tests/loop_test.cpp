// The select loop on 127.0.0.1: accepting, the per-address limit and the
// removal of a connection that never logs in. The loop runs on its own thread
// with a clock that races ahead, so many ticks pass in little real time; the
// test thread only talks to it through sockets until the loop has stopped.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "leave.h"
#include "loop.h"
#include "player.h"
#include "server.h"
#include "util.h"

namespace {

std::atomic<uint64_t> fake_now{1};

// Every reading moves the clock 200 ms on: a tick seems to take 200 ms and
// the next one is due three readings later.
uint64_t racing_clock()
{
    return fake_now.fetch_add(200);
}

int free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

int connect_to(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until n bytes came, the peer closed, or the time ran out.
std::vector<uint8_t> read_bytes(int fd, size_t n, int timeout_ms)
{
    std::vector<uint8_t> out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 50) <= 0) {
            continue;
        }
        uint8_t buf[64];
        ssize_t got = recv(fd, buf, std::min(sizeof(buf), n - out.size()), 0);
        if (got <= 0) {
            break;
        }
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

// True when the peer closes the connection within the time.
bool closed_within(int fd, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 50) <= 0) {
            continue;
        }
        uint8_t buf[64];
        ssize_t got = recv(fd, buf, sizeof(buf), 0);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            return errno == ECONNRESET;
        }
    }
    return false;
}

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_set_defaults(&g_server);
        g_server.port = free_port();
        g_server.max_per_ip = 3;
        set_time_source(racing_clock);
        loop_reset_stop();
        loop = std::thread([this] { result = loop_run(&g_server); });
    }

    void TearDown() override
    {
        loop_request_stop();
        loop.join();
        set_time_source(nullptr);
        for (int i = 0; i < g_server.player_high_water; i++) {
            if (g_server.players[i] != nullptr) {
                player_destroy(g_server.players[i]);
                g_server.players[i] = nullptr;
            }
        }
        g_server.players_online = 0;
    }

    int connect_when_listening()
    {
        for (int attempt = 0; attempt < 100; attempt++) {
            int fd = connect_to(g_server.port);
            if (fd != -1) {
                return fd;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    std::thread loop;
    int result = -100;
};

TEST_F(LoopTest, PerAddressLimitRefusesTheFourthConnection)
{
    int fds[4];
    for (int i = 0; i < 3; i++) {
        fds[i] = connect_when_listening();
        ASSERT_NE(fds[i], -1);
        EXPECT_EQ(read_bytes(fds[i], 4, 2000).size(), 4u) << "connection " << i;
    }
    fds[3] = connect_when_listening();
    ASSERT_NE(fds[3], -1);
    // Four random bytes, then the two-byte refusal {0, 6}, then the close.
    std::vector<uint8_t> got = read_bytes(fds[3], 6, 2000);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[4], 0);
    EXPECT_EQ(got[5], 6);
    EXPECT_TRUE(closed_within(fds[3], 2000));
    for (int fd : fds) {
        close(fd);
    }
}

TEST_F(LoopTest, SilentConnectionIsRemovedAfterTheInactivityLimit)
{
    int fd = connect_when_listening();
    ASSERT_NE(fd, -1);
    EXPECT_EQ(read_bytes(fd, 4, 2000).size(), 4u);
    // 41 ticks without a packet: logged out, freed in the next tick's turn.
    EXPECT_TRUE(closed_within(fd, 10000));
    close(fd);
}

TEST_F(LoopTest, StopRequestEndsTheLoopNormally)
{
    int fd = connect_when_listening();
    ASSERT_NE(fd, -1);
    close(fd);
    loop_request_stop();
    loop.join();
    EXPECT_EQ(result, LOOP_STOPPED);
    loop = std::thread([] {});  // TearDown joins again
}

} // namespace
