// Faults from outside on the real server: a SIGKILL in the middle of saving
// many players leaves a sound database in which each player holds either the
// state of its last save or that of the save that was cut off, nothing in
// between; and hundreds of connections that stall (silent, a byte at a time,
// never reading) slow no player's ticks and are cut off at the idle limit.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "play_client.h"
#include "play_map.h"
#include "process.h"
#include "protocol/opcodes.h"
#include "sample_world.h"
#include "test_client.h"
#include "timed_server.h"
#include "world_fixture.h"

namespace {

constexpr const char* PASSWORD = "faultline";
// many players from the one loopback address
constexpr const char* MANY_FROM_ONE = "\n[server]\nmax_per_ip = 1000\n";

int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The descriptors the test holds at once: hundreds of sockets.
void raise_descriptor_limit()
{
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

std::string sql(const sample_server& srv, const std::string& text)
{
    process_result r = process_run("sqlite3", {srv.dir().file("players.sqlite").string(), text}, {"", 20000});
    return r.out;
}

// What a save writes of a player that the test can tell apart: the tile
// (the players table) and the number of friends (the contacts table), both
// written by the one transaction of a save.
struct saved_state {
    int x = -1;
    int y = -1;
    int friends = -1;
    bool operator==(const saved_state&) const = default;
};

std::string describe(const saved_state& s)
{
    return "(" + std::to_string(s.x) + ", " + std::to_string(s.y) + ", " + std::to_string(s.friends) + " friends)";
}

// Every account's saved state by lower-case name, read from the file.
std::map<std::string, saved_state> read_saved(const sample_server& srv)
{
    std::string out = sql(srv, "SELECT lower(username), x, y, "
                               "(SELECT count(*) FROM players_contacts c WHERE c.player_id = p.id) "
                               "FROM players p;");
    std::map<std::string, saved_state> saved;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream cols(line);
        std::string col;
        while (std::getline(cols, col, '|')) {
            f.push_back(col);
        }
        if (f.size() == 4) {
            saved[f[0]] = {std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3])};
        }
    }
    return saved;
}

std::string lower(std::string s)
{
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

bool is_movement(const std::vector<uint8_t>& body)
{
    return !body.empty() && body[0] == opcodes_to_client(203, OP_SRV_PLAYER_MOVEMENT);
}

// Reads messages until the next player movement message and takes the own
// tile from it (11 bits of x, then 13 of y). False on time-out or close.
bool read_position(test_client* c, int* x, int* y, int timeout_ms)
{
    int64_t deadline = now_ms() + timeout_ms;
    std::vector<uint8_t> body;
    while (now_ms() < deadline) {
        if (!c->read_message(&body, static_cast<int>(std::max<int64_t>(1, deadline - now_ms())))) {
            return false;
        }
        if (is_movement(body) && body.size() >= 4) {
            std::vector<uint8_t> payload(body.begin() + 1, body.end());
            bit_reader r{payload};
            *x = static_cast<int>(r.get(11));
            *y = static_cast<int>(r.get(13));
            return true;
        }
    }
    return false;
}

// The own tile of the last movement message that has come in, reading
// everything there is; waits for the next one when none has.
bool latest_position(test_client* c, int* x, int* y)
{
    bool seen = false;
    std::vector<uint8_t> body;
    while (c->read_message(&body, 0)) {
        if (is_movement(body) && body.size() >= 4) {
            std::vector<uint8_t> payload(body.begin() + 1, body.end());
            bit_reader r{payload};
            *x = static_cast<int>(r.get(11));
            *y = static_cast<int>(r.get(13));
            seen = true;
        }
    }
    return seen || read_position(c, x, y, 20000);
}

// Logs every client in at once, each on a thread of its own (the password
// checks run side by side on the server); the reply codes by client. Those
// already in send a keep-alive now and then, so that none meets the idle
// limit while the last accounts are still being made.
std::vector<int> log_in_all(std::vector<std::unique_ptr<test_client>>& clients,
                            const std::vector<std::string>& names, int port)
{
    size_t n = clients.size();
    std::unique_ptr<std::atomic<int>[]> codes(new std::atomic<int>[n]);
    std::atomic<size_t> finished{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < n; i++) {
        codes[i] = -2;  // not answered yet
        threads.emplace_back([&, i] {
            test_client& c = *clients[i];
            int code = -1;
            if (c.connect(port, 20000) && c.session_request(20000)) {
                code = c.login_new(names[i], PASSWORD, 203, nullptr, 60000);
            }
            codes[i] = code;
            finished++;
        });
    }
    std::vector<int64_t> last_sent(n, now_ms());
    while (finished < n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (size_t i = 0; i < n; i++) {
            if (codes[i] == 0 && now_ms() - last_sent[i] >= 3000) {
                clients[i]->send(client_opcode_rev203(OP_CLI_KEEPALIVE));
                last_sent[i] = now_ms();
            }
        }
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::vector<int> result;
    for (size_t i = 0; i < n; i++) {
        result.push_back(codes[i]);
    }
    return result;
}

std::vector<uint8_t> name_bytes(const std::string& name)
{
    uint64_t v = play_name(name);
    std::vector<uint8_t> b;
    for (int shift = 56; shift >= 0; shift -= 8) {
        b.push_back(static_cast<uint8_t>(v >> shift));
    }
    return b;
}

TEST(ServerFaultEndToEnd, AKillInTheMiddleOfSavingManyPlayersLosesNoCommittedState)
{
    constexpr int SAVERS = 80;
    constexpr int KILLS = 6;
    opcodes_init_rev203();
    raise_descriptor_limit();
    sample_server srv;
    std::string error;
    ASSERT_TRUE(srv.start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error, MANY_FROM_ONE)) << error;
    ASSERT_TRUE(play_map_load(srv.dir().str(), &error)) << error;

    std::vector<std::string> names;
    for (int i = 0; i < SAVERS; i++) {
        names.push_back("Saver" + std::to_string(i));
    }
    // a different tile each round, up the road north of the crossroads
    std::vector<play_tile> targets;
    for (int d = 1; d <= KILLS + 1; d++) {
        targets.push_back({SAMPLE_START_X, SAMPLE_START_Y - d});
    }

    int64_t full_save_ms = 0;
    for (int round = 0; round <= KILLS; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::unique_ptr<test_client>> clients;
        for (int i = 0; i < SAVERS; i++) {
            clients.push_back(std::make_unique<test_client>(srv.key()));
        }
        int64_t login_start = now_ms();
        std::vector<int> codes = log_in_all(clients, names, srv.port());
        std::printf("round %d: %d logins took %lld ms\n", round, SAVERS,
                    static_cast<long long>(now_ms() - login_start));
        for (int i = 0; i < SAVERS; i++) {
            ASSERT_EQ(codes[static_cast<size_t>(i)], 0) << names[static_cast<size_t>(i)] << "\n" << srv.output();
        }
        std::vector<play_tile> at(SAVERS);
        for (int i = 0; i < SAVERS; i++) {
            test_client& c = *clients[static_cast<size_t>(i)];
            if (round == 0) {
                ASSERT_TRUE(c.send(client_opcode_rev203(OP_CLI_ACCEPT_DESIGN), {1, 0, 1, 2, 2, 8, 14, 0}));
            }
            ASSERT_TRUE(latest_position(&c, &at[static_cast<size_t>(i)].first, &at[static_cast<size_t>(i)].second));
        }
        // the state each player's last save left, before this round changes it
        std::map<std::string, saved_state> before = read_saved(srv);

        // each player gains a friend and walks to this round's tile
        play_tile target = targets[static_cast<size_t>(round)];
        for (int i = 0; i < SAVERS; i++) {
            test_client& c = *clients[static_cast<size_t>(i)];
            ASSERT_TRUE(c.send(client_opcode_rev203(OP_CLI_ADD_FRIEND), name_bytes("Pal" + std::to_string(round))));
            play_tile from = at[static_cast<size_t>(i)];
            if (from != target) {
                std::vector<play_tile> message = {from};
                auto route = play_map_route(from, [&](int gx, int gy) { return play_tile(gx, gy) == target; });
                ASSERT_FALSE(route.empty());
                message.insert(message.end(), route.begin(), route.end());
                std::vector<uint8_t> body = {static_cast<uint8_t>(from.first >> 8), static_cast<uint8_t>(from.first),
                                             static_cast<uint8_t>(from.second >> 8), static_cast<uint8_t>(from.second)};
                for (size_t w = 1; w < message.size(); w++) {
                    body.push_back(static_cast<uint8_t>(message[w].first - from.first));
                    body.push_back(static_cast<uint8_t>(message[w].second - from.second));
                }
                ASSERT_TRUE(c.send(client_opcode_rev203(OP_CLI_WALK_TILE), body));
            }
        }
        // the crowd shares the road: some stop beside whoever took the tile
        // first, so the new state is where each one came to rest
        std::this_thread::sleep_for(std::chrono::milliseconds(640 * 12));
        std::map<std::string, saved_state> after;
        for (int i = 0; i < SAVERS; i++) {
            test_client& c = *clients[static_cast<size_t>(i)];
            play_tile& p = at[static_cast<size_t>(i)];
            ASSERT_TRUE(latest_position(&c, &p.first, &p.second)) << names[static_cast<size_t>(i)] << "\n"
                                                                  << srv.output();
            std::string key = lower(names[static_cast<size_t>(i)]);
            ASSERT_TRUE(before.count(key)) << key;
            after[key] = {p.first, p.second, before[key].friends + 1};
        }

        // the stop saves every player; a kill after part of that time cuts
        // the saves off somewhere in the middle
        int64_t t0 = now_ms();
        int64_t delay = 0;
        if (round == 0) {
            EXPECT_EQ(srv.process().stop(60000), 0) << srv.output();
            full_save_ms = std::max<int64_t>(1, now_ms() - t0);
        } else {
            delay = std::max<int64_t>(1, full_save_ms * round / (KILLS + 1));
            srv.process().stop(static_cast<int>(delay));
        }
        ASSERT_EQ(sql(srv, "PRAGMA integrity_check;"), "ok\n");
        std::map<std::string, saved_state> now = read_saved(srv);
        int anew = 0;
        for (const std::string& name : names) {
            std::string key = lower(name);
            const saved_state& s = now[key];
            EXPECT_TRUE(s == before[key] || s == after[key])
                << name << " holds " << describe(s) << ", neither its last save " << describe(before[key])
                << " nor the one cut off " << describe(after[key]);
            anew += s == after[key] ? 1 : 0;
        }
        if (round == 0) {
            EXPECT_EQ(anew, SAVERS) << "a clean stop saves everyone";
            std::printf("a clean stop saved %d players in %lld ms\n", anew, static_cast<long long>(full_save_ms));
        } else {
            std::printf("kill %d after %lld ms: %d of %d players saved anew, integrity ok\n", round,
                        static_cast<long long>(delay), anew, SAVERS);
        }
        clients.clear();
        ASSERT_TRUE(srv.restart(DHC_SERVER_BIN, &error)) << error;
    }
    EXPECT_EQ(srv.process().stop(60000), 0);
}

// A connection held open without ever finishing a message.
struct stalled {
    enum kind_t { SILENT, TRICKLE, DEAF } kind = SILENT;
    int fd = -1;
    std::unique_ptr<test_client> client;  // DEAF: a logged-in player that never reads
    std::string name;
    int64_t since_ms = 0;                  // its last complete message (or connect)
    int64_t removed_ms = -1;               // when the server let go of it
    int trickled = 0;                      // TRICKLE: bytes sent so far
};

int open_connection(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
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

// Whether the server has closed the connection (its FIN or reset came in),
// whatever the test left unread.
bool closed_by_server(int fd)
{
    tcp_info info{};
    socklen_t len = sizeof(info);
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) {
        return true;
    }
    return info.tcpi_state == TCP_CLOSE_WAIT || info.tcpi_state == TCP_CLOSE;
}

TEST(ServerFaultEndToEnd, StalledConnectionsDelayNoPlayerAndAreCutOffAtTheIdleLimit)
{
    constexpr int SILENT = 250;
    constexpr int TRICKLE = 240;
    constexpr int DEAF = 10;     // each is saved as it leaves, all in one tick
    constexpr int64_t REMOVAL_BOUND_MS = 90000;  // generous, for a loaded machine
    constexpr int64_t GAP_BOUND_MS = 10000;      // between two ticks' messages to the player who plays on
    opcodes_init_rev203();
    raise_descriptor_limit();
    sample_server srv;
    std::string error;
    ASSERT_TRUE(srv.start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error, MANY_FROM_ONE)) << error;

    test_client watcher(srv.key());
    ASSERT_TRUE(watcher.connect(srv.port()));
    ASSERT_TRUE(watcher.session_request());
    ASSERT_EQ(watcher.login_new("Watcher", PASSWORD, 203, nullptr, 30000), 0) << srv.output();

    std::vector<stalled> conns;
    {
        std::vector<std::unique_ptr<test_client>> deaf;
        std::vector<std::string> names;
        for (int i = 0; i < DEAF; i++) {
            deaf.push_back(std::make_unique<test_client>(srv.key()));
            names.push_back("Deaf" + std::to_string(i));
        }
        std::vector<int> codes = log_in_all(deaf, names, srv.port());
        int64_t t = now_ms();
        for (int i = 0; i < DEAF; i++) {
            ASSERT_EQ(codes[static_cast<size_t>(i)], 0) << names[static_cast<size_t>(i)] << "\n" << srv.output();
            stalled s;
            s.kind = stalled::DEAF;
            s.fd = deaf[static_cast<size_t>(i)]->fd();
            int small = 1024;  // its window closes at once, so the server's output backs up
            setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
            s.client = std::move(deaf[static_cast<size_t>(i)]);
            s.name = names[static_cast<size_t>(i)];
            s.since_ms = t;
            conns.push_back(std::move(s));
        }
    }
    for (int i = 0; i < SILENT + TRICKLE; i++) {
        stalled s;
        s.kind = i < SILENT ? stalled::SILENT : stalled::TRICKLE;
        s.fd = open_connection(srv.port());
        ASSERT_GE(s.fd, 0) << "connection " << i;
        s.since_ms = now_ms();
        conns.push_back(std::move(s));
    }

    // The watcher plays on: it reads every tick's messages and keeps its
    // connection alive, while the trickling connections send a byte a
    // second of a message that never ends (a frame of 64 bytes).
    int64_t start = now_ms();
    int64_t last_tick_seen = now_ms();
    int64_t longest_gap = 0;
    int64_t last_keepalive = now_ms();
    int64_t last_trickle = 0;
    int64_t last_check = 0;
    int ticks_seen = 0;
    size_t left = conns.size();
    while (left > 0 && now_ms() - start < REMOVAL_BOUND_MS) {
        std::vector<uint8_t> body;
        if (watcher.read_message(&body, 50) && is_movement(body)) {
            int64_t t = now_ms();
            longest_gap = std::max(longest_gap, t - last_tick_seen);
            last_tick_seen = t;
            ticks_seen++;
        }
        int64_t t = now_ms();
        if (t - last_keepalive >= 3000) {
            ASSERT_TRUE(watcher.send(client_opcode_rev203(OP_CLI_KEEPALIVE)));
            last_keepalive = t;
        }
        if (t - last_trickle >= 1000) {
            for (stalled& s : conns) {
                if (s.kind == stalled::TRICKLE && s.removed_ms < 0) {
                    uint8_t byte = s.trickled++ == 0 ? 64 : 0;  // the length, then the body
                    send(s.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
            }
            last_trickle = t;
        }
        if (t - last_check >= 250) {
            std::string out = srv.process().stdout_text();
            for (stalled& s : conns) {
                if (s.removed_ms >= 0) {
                    continue;
                }
                // a player who never reads may never see the close behind
                // its unread bytes: the server's own line tells
                bool gone = s.kind == stalled::DEAF ? out.find("removed player " + s.name + "\n") != std::string::npos
                                                    : closed_by_server(s.fd);
                if (gone) {
                    s.removed_ms = t;
                    left--;
                }
            }
            last_check = t;
        }
    }

    std::map<int, std::pair<int64_t, int64_t>> span;  // kind -> shortest, longest time to removal
    for (const stalled& s : conns) {
        ASSERT_GE(s.removed_ms, 0) << "a stalled connection of kind " << s.kind << " is still open";
        int64_t took = s.removed_ms - s.since_ms;
        auto& [lo, hi] = span.try_emplace(s.kind, took, took).first->second;
        lo = std::min(lo, took);
        hi = std::max(hi, took);
    }
    const char* kinds[] = {"silent", "a byte a second", "never reading"};
    for (const auto& [kind, range] : span) {
        std::printf("%s: removed after %.1f to %.1f s\n", kinds[kind], static_cast<double>(range.first) / 1000.0,
                    static_cast<double>(range.second) / 1000.0);
    }
    std::printf("the watcher saw %d ticks, the longest gap %lld ms\n", ticks_seen, static_cast<long long>(longest_gap));
    EXPECT_LE(longest_gap, GAP_BOUND_MS);
    EXPECT_GT(ticks_seen, static_cast<int>((now_ms() - start) / 640 / 2)) << "the watcher's ticks came on";
    // (a "running slowly" line is not held against the stalled connections:
    // on a loaded machine any tick may be late; the watcher's gaps tell)

    // the watcher is still in the world
    int x = 0;
    int y = 0;
    EXPECT_TRUE(read_position(&watcher, &x, &y, 5000));
    for (stalled& s : conns) {
        if (s.kind != stalled::DEAF) {
            close(s.fd);
        }
    }
}

} // namespace
