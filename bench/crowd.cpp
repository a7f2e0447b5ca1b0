// A crowd in the village square: N players (50, 150 and 250 by default) in
// one 8 x 8 area where everyone sees everyone, each walking to random tiles
// and chatting, against the server running in this process.
//
// The server side (timed_server) runs the real start-up steps and a copy of
// the select loop that times every server_tick; each client is a thread
// speaking the protocol over 127.0.0.1 and reading its messages as the game
// client does, keeping its own list of known players from the movement bits. Reported per crowd
// size: tick length (mean, p99, max), bytes received per player per tick,
// movement messages that never came, chat records that never came, players
// whose looks never came, and movement messages whose known count disagreed
// with the client's own list (the lists parted).
//
// Usage: bench_crowd [ticks per size] [sizes...]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "codec.h"
#include "protocol/opcodes.h"
#include "protocol/outgoing_view.h"
#include "server.h"
#include "tempdir.h"
#include "test_client.h"
#include "timed_server.h"
#include "util.h"

namespace {

constexpr const char* PASSWORD = "crowdpass1";
constexpr int CLIENT_TIMEOUT_MS = 120000;
constexpr uint16_t REVISION = 203;
constexpr int AREA_X = 116;                  // the square: x 116..123, y 452..459
constexpr int AREA_Y = 452;
constexpr int AREA_SIZE = 8;
constexpr int TICK_MS = 640;
constexpr int CHAT_ONE_IN = 4;               // a player chats in one tick of four
constexpr int WALK_ONE_IN = 2;
constexpr int DRAIN_TICKS = 3;               // quiet ticks before the counts are read

uint32_t get_bits(const std::vector<uint8_t>& d, size_t* bit, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++, (*bit)++) {
        size_t byte = *bit / 8 + 1; // after the opcode
        v = v << 1 | (byte < d.size() ? (d[byte] >> (7 - *bit % 8)) & 1u : 0u);
    }
    return v;
}

// What one client counted; written by its thread, read once it has stopped.
struct client_stats {
    uint64_t bytes = 0;                  // framed bytes received while counting
    uint64_t movement_gaps = 0;          // ticks without a player movement message
    uint64_t npc_movement_gaps = 0;
    uint64_t chat_records = 0;
    uint64_t chats_sent = 0;
    uint64_t desyncs = 0;                // known count differing from the own list
    size_t missing_looks = 0;
    size_t known = 0;
};

// One player of the crowd: reads everything, keeps its known list, walks
// and chats once per tick while told to.
class crowd_player {
public:
    crowd_player(const test_rsa_key& key, int index) : client_(key), rng_(static_cast<uint32_t>(index) * 7919u + 1) {}

    bool log_in(int port, const std::string& name)
    {
        if (!client_.connect(port, CLIENT_TIMEOUT_MS) || !client_.session_request(CLIENT_TIMEOUT_MS) ||
            client_.login_new(name, PASSWORD, REVISION, nullptr, CLIENT_TIMEOUT_MS) != 0) {
            return false;
        }
        return client_.send(client_opcode_rev203(OP_CLI_ACCEPT_DESIGN), {0, 0, 1, 0, 2, 8, 14, 0});
    }

    void start()
    {
        quit_ = false;
        thread_ = std::thread([this] { run(); });
    }
    void stop()
    {
        quit_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    std::atomic<bool> counting{false};
    std::atomic<bool> acting{false};
    std::atomic<bool> chatting{false};

    // Call only while the thread is stopped or between stop and start.
    client_stats stats() const
    {
        client_stats s = stats_;
        s.known = known_.size();
        for (int slot : known_) {
            if (!looks_.count(slot)) {
                s.missing_looks++;
            }
        }
        return s;
    }
    void reset_counts()
    {
        stats_ = client_stats{};
        last_movement_ms_ = 0;
        last_npc_movement_ms_ = 0;
    }

private:
    void run()
    {
        const uint8_t movement = opcodes_to_client(REVISION, OP_SRV_PLAYER_MOVEMENT);
        const uint8_t npc_movement = opcodes_to_client(REVISION, OP_SRV_NPC_MOVEMENT);
        const uint8_t updates = opcodes_to_client(REVISION, OP_SRV_PLAYER_UPDATE);
        std::vector<uint8_t> body;
        while (!quit_) {
            if (!client_.read_message(&body, 50)) {
                continue;
            }
            bool count = counting.load();
            if (count) {
                stats_.bytes += body.size() + (body.size() < 160 ? 1 : 2);
            }
            uint64_t now = get_time_ms();
            if (body[0] == movement) {
                read_movement(body);
                if (count) {
                    note_gap(&last_movement_ms_, now, &stats_.movement_gaps);
                }
                act();
            } else if (body[0] == npc_movement) {
                if (count) {
                    note_gap(&last_npc_movement_ms_, now, &stats_.npc_movement_gaps);
                }
            } else if (body[0] == updates) {
                read_updates(body, count);
            }
        }
    }

    // A message more than half a tick late means one or more never came.
    static void note_gap(uint64_t* last, uint64_t now, uint64_t* gaps)
    {
        if (*last != 0 && now > *last + TICK_MS * 3 / 2) {
            *gaps += (now - *last + TICK_MS / 2) / TICK_MS - 1;
        }
        *last = now;
    }

    void read_movement(const std::vector<uint8_t>& body)
    {
        size_t bit = 0;
        get_bits(body, &bit, 11 + 13 + 4);
        size_t count = get_bits(body, &bit, 8);
        if (count != known_.size()) {
            stats_.desyncs++;
        }
        std::vector<int> kept;
        for (size_t i = 0; i < count; i++) {
            bool stays = true;
            if (get_bits(body, &bit, 1) == 1) {
                if (get_bits(body, &bit, 1) == 0) {
                    get_bits(body, &bit, 3);
                } else if (get_bits(body, &bit, 2) == 3) {
                    stays = false;
                } else {
                    get_bits(body, &bit, 2);
                }
            }
            if (stays && i < known_.size()) {
                kept.push_back(known_[i]);
            }
        }
        size_t total = (body.size() - 1) * 8;
        while (total - bit > 24) {
            int slot = static_cast<int>(get_bits(body, &bit, 11));
            get_bits(body, &bit, 15);
            kept.push_back(slot);
            looks_.erase(slot); // a new entry needs its looks again
        }
        known_ = std::move(kept);
    }

    void read_updates(const std::vector<uint8_t>& msg, bool count)
    {
        if (msg.size() < 3) {
            return;
        }
        size_t n = static_cast<size_t>(msg[1] << 8 | msg[2]);
        size_t pos = 3;
        for (size_t i = 0; i < n && pos + 3 <= msg.size(); i++) {
            int slot = msg[pos] << 8 | msg[pos + 1];
            int kind = msg[pos + 2];
            size_t len = 0;
            switch (kind) {
            case UPDATE_BUBBLE: len = 2; break;
            case UPDATE_CHAT:
            case UPDATE_QUEST_CHAT: len = pos + 3 < msg.size() ? 1u + msg[pos + 3] : 1; break;
            case UPDATE_DAMAGE: len = 3; break;
            case UPDATE_PROJECTILE_NPC:
            case UPDATE_PROJECTILE_PLAYER: len = 4; break;
            case UPDATE_APPEARANCE: len = pos + 13 < msg.size() ? 17u + msg[pos + 13] : 17; break;
            default: return;
            }
            if (kind == UPDATE_CHAT && count) {
                stats_.chat_records++;
            }
            if (kind == UPDATE_APPEARANCE) {
                looks_.insert(slot);
            }
            pos += 3 + len;
        }
    }

    void act()
    {
        if (!acting.load()) {
            return;
        }
        if (rng_() % WALK_ONE_IN == 0) {
            int x = AREA_X + static_cast<int>(rng_() % AREA_SIZE);
            int y = AREA_Y + static_cast<int>(rng_() % AREA_SIZE);
            client_.send(client_opcode_rev203(OP_CLI_WALK_TILE), {static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x),
                                                           static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(y)});
        }
        uint64_t now = get_time_ms();
        // One line a tick at most: a second one in the same tick would
        // replace the first before anyone saw it.
        if (chatting.load() && now > last_chat_ms_ + TICK_MS * 3 / 2 && rng_() % CHAT_ONE_IN == 0) {
            last_chat_ms_ = now;
            static const char* const lines[] = {"hello there", "selling logs", "anyone for the well?",
                                                "nice weather today", "where is the bank", "lol"};
            uint8_t packed[MAX_CHAT_LENGTH];
            int n = chat_message_encode(lines[rng_() % 6], packed, sizeof(packed));
            if (n > 0 && client_.send(client_opcode_rev203(OP_CLI_PUBLIC_CHAT),
                                      std::vector<uint8_t>(packed, packed + n))) {
                if (counting.load()) {
                    stats_.chats_sent++;
                }
            }
        }
    }

    test_client client_;
    std::mt19937 rng_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    client_stats stats_;
    std::vector<int> known_;             // as the movement messages have built it
    std::set<int> looks_;                // slots whose appearance came
    uint64_t last_movement_ms_ = 0;
    uint64_t last_npc_movement_ms_ = 0;
    uint64_t last_chat_ms_ = 0;
};

std::vector<uint64_t> tick_lengths(const timed_server& server, uint64_t from, uint64_t to)
{
    std::vector<uint64_t> out;
    for (const tick_sample& t : server.ticks()) {
        if (t.start_ms >= from && t.start_ms <= to) {
            out.push_back(t.length_ms);
        }
    }
    return out;
}

void sleep_ticks(int n)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(TICK_MS * n));
}

} // namespace

int main(int argc, char** argv)
{
    int ticks = argc > 1 ? std::clamp(std::atoi(argv[1]), 5, 1000) : 30;
    std::vector<int> sizes;
    for (int i = 2; i < argc; i++) {
        sizes.push_back(std::clamp(std::atoi(argv[i]), 1, 900));
    }
    if (sizes.empty()) {
        sizes = {50, 150, 250};
    }
    std::sort(sizes.begin(), sizes.end());

    timed_server server;
    if (!server.start(DHC_SOURCE_DIR, DHC_BINARY_DIR)) {
        return 1;
    }
    const test_rsa_key& key = server.key();
    const int port = server.port();
    const tempdir& dir = server.dir();

    // The server's own lines go to a log in the folder; the table stays on
    // the terminal.
    std::fflush(stdout);
    FILE* table = fdopen(dup(STDOUT_FILENO), "w");
    if (table == nullptr || std::freopen(dir.file("server.log").c_str(), "w", stdout) == nullptr) {
        std::fprintf(stderr, "cannot redirect the server's output\n");
        return 1;
    }

    std::vector<std::unique_ptr<crowd_player>> crowd;
    std::fprintf(table, "%5s %9s %8s %8s %12s %10s %10s %10s %8s\n", "N", "mean ms", "p99 ms", "max ms", "bytes/pl/tick",
                "move gaps", "chat lost", "no looks", "desyncs");
    for (int size : sizes) {
        // Join the crowd (new characters, so every login creates an account).
        int have = static_cast<int>(crowd.size());
        for (int i = have; i < size; i++) {
            crowd.push_back(std::make_unique<crowd_player>(key, i));
        }
        std::atomic<int> failed{0};
        run_parallel(have, size, [&](int i) {
            if (!crowd[static_cast<size_t>(i)]->log_in(port, "crowd" + std::to_string(i))) {
                failed++;
            }
        });
        if (failed.load() != 0) {
            std::fprintf(stderr, "%d logins failed\n", failed.load());
        }
        for (int i = have; i < size; i++) {
            crowd[static_cast<size_t>(i)]->start();
        }
        for (auto& c : crowd) {
            c->acting = true;
        }
        sleep_ticks(5); // everyone walks into the square and is told of the others

        // Counting starts everywhere before anyone chats, so every line
        // sent is counted by every viewer.
        for (auto& c : crowd) {
            c->stop();
            c->reset_counts();
            c->start();
        }
        for (auto& c : crowd) {
            c->counting = true;
        }
        for (auto& c : crowd) {
            c->chatting = true;
        }
        uint64_t from = get_time_ms();
        sleep_ticks(ticks);
        for (auto& c : crowd) {
            c->chatting = false;
        }
        uint64_t to = get_time_ms();
        sleep_ticks(DRAIN_TICKS);
        for (auto& c : crowd) {
            c->counting = false;
            c->acting = false;
        }
        sleep_ticks(1);
        for (auto& c : crowd) {
            c->stop();
        }

        std::vector<uint64_t> lengths = tick_lengths(server, from, to);
        std::sort(lengths.begin(), lengths.end());
        double mean = 0;
        for (uint64_t l : lengths) {
            mean += static_cast<double>(l);
        }
        mean = lengths.empty() ? 0 : mean / static_cast<double>(lengths.size());
        uint64_t p99 = lengths.empty() ? 0 : lengths[std::min(lengths.size() - 1, lengths.size() * 99 / 100)];
        uint64_t max = lengths.empty() ? 0 : lengths.back();

        client_stats total;
        uint64_t counted_ticks = static_cast<uint64_t>(ticks + DRAIN_TICKS);
        for (auto& c : crowd) {
            client_stats s = c->stats();
            total.bytes += s.bytes;
            total.movement_gaps += s.movement_gaps + s.npc_movement_gaps;
            total.chat_records += s.chat_records;
            total.chats_sent += s.chats_sent;
            total.desyncs += s.desyncs;
            total.missing_looks += s.missing_looks;
            total.known += s.known;
        }

        for (auto& c : crowd) {
            c->start(); // keep reading while the next players log in
        }
        uint64_t expected_chat = total.chats_sent * static_cast<uint64_t>(size - 1);
        std::fprintf(table, "%5d %9.2f %8llu %8llu %12.0f %10llu %10lld %10zu %8llu\n", size, mean,
                    static_cast<unsigned long long>(p99), static_cast<unsigned long long>(max),
                    static_cast<double>(total.bytes) / size / static_cast<double>(counted_ticks),
                    static_cast<unsigned long long>(total.movement_gaps),
                    static_cast<long long>(expected_chat) - static_cast<long long>(total.chat_records),
                    total.missing_looks, static_cast<unsigned long long>(total.desyncs));
        std::fflush(table);
    }

    for (auto& c : crowd) {
        c->stop();
    }
    server.stop();
    std::fclose(table);
    return 0;
}
