// The load benchmark: the real server binary on a generated world (8 x 8
// sectors of open ground, 2000 NPCs, half of them skeletons that hunt
// players), driven over real sockets from this process by up to 1000
// logged-in players, half spread over the map and half in crowds of a
// hundred, who walk, chat, fight NPCs and open trades. Prints one table row:
// the server's own tick times (DHC_TICK_LOG), bytes sent per player per
// tick, messages dropped at full output buffers, resident memory per player,
// the slowest tick of the periodic save and the time each tick spent writing
// to the database (saves, their commits and new accounts).
//
//   bench_load_generator --players N [--seconds S] [--dir DIR] [--crowd C] [--burst new|existing] [--header]
//
// --burst logs all N players in at once instead of playing (N threads, each
// a connection): existing names or names no run had before, with the
// logins per second, the reply latency and the server's ticks meanwhile.
//
// DIR keeps the world and the accounts between runs (bench/run-load runs
// 100, 500 and 1000 players on one folder); the first run of a name makes
// its account, and every run places the players anew before the server
// starts. Not a test: run it on a quiet machine.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec.h"
#include "process.h"
#include "protocol/opcodes.h"
#include "sample_world.h"
#include "tempdir.h"
#include "test_client.h"
#include "test_server.h"
#include "timed_server.h"

namespace fs = std::filesystem;

namespace {

// The generated map: sectors 48..55 by 37..44 of plane 0, tiles 0..383.
constexpr int SECTOR_FIRST_X = 48;
constexpr int SECTOR_FIRST_Y = 37;
constexpr int SECTORS = 8;
constexpr int SECTOR_TILES = 48;
constexpr int MAP_TILES = SECTORS * SECTOR_TILES;
constexpr int NPC_COUNT = 2000;
constexpr int NPC_SKELETON = 4;          // hunts players (world/config/npc.txt)
constexpr int NPC_RAT = 5;               // fights back only
int g_crowd_size = 100;                  // players of a crowd (--crowd)
constexpr int TICK_MS = 640;
constexpr const char* PASSWORD = "loadtest1";

int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string name_of(int i)
{
    return "Load" + std::to_string(i);
}

// One sector file per sector, flat grass, and the NPC spawns that fall in
// it: a fixed seed, so every run meets the same world.
bool write_map(const fs::path& maps, std::string* error)
{
    fs::create_directories(maps);
    std::mt19937 rng(20261229);
    std::vector<std::ostringstream> sectors(SECTORS * SECTORS);
    for (int sx = 0; sx < SECTORS; sx++) {
        for (int sy = 0; sy < SECTORS; sy++) {
            sectors[static_cast<size_t>(sy * SECTORS + sx)]
                << "sector 0 " << SECTOR_FIRST_X + sx << " " << SECTOR_FIRST_Y + sy << "\nheight 10\ncolour 70\n";
        }
    }
    std::uniform_int_distribution<int> tile(2, MAP_TILES - 3);
    std::set<std::pair<int, int>> used;
    for (int i = 0; i < NPC_COUNT;) {
        int x = tile(rng);
        int y = tile(rng);
        if (!used.insert({x, y}).second) {
            continue;
        }
        int s = (y / SECTOR_TILES) * SECTORS + x / SECTOR_TILES;
        sectors[static_cast<size_t>(s)] << "npc " << (i % 2 == 0 ? NPC_SKELETON : NPC_RAT) << " " << x % SECTOR_TILES
                                        << " " << y % SECTOR_TILES << "\n";
        i++;
    }
    for (int s = 0; s < SECTORS * SECTORS; s++) {
        std::ofstream out(maps / ("load-" + std::to_string(s) + ".txt"));
        out << sectors[static_cast<size_t>(s)].str();
        if (!out) {
            *error = "cannot write the map sources";
            return false;
        }
    }
    return true;
}

// The world folder: archives packed from world/config and the generated map
// as the tests pack the sample world, with the schema and the script.
bool make_world(const fs::path& dir, std::string* error)
{
    if (fs::exists(dir / "maps27.tvk")) {
        return true;
    }
    fs::path source = dir / "source";
    fs::path world = fs::path(DHC_SOURCE_DIR) / "world";
    std::error_code ec;
    fs::create_directories(source / "world", ec);
    fs::copy(world / "config", source / "world" / "config", fs::copy_options::recursive, ec);
    fs::copy_file(world / "words.txt", source / "world" / "words.txt", ec);
    if (ec) {
        *error = "cannot copy world/config: " + ec.message();
        return false;
    }
    if (!write_map(source / "world" / "maps", error) ||
        !sample_world_build(source, DHC_BINARY_DIR, dir, error)) {
        return false;
    }
    fs::copy_file(world / "schema.sql", dir / "schema.sql", fs::copy_options::overwrite_existing, ec);
    fs::copy(world / "lua", dir / "lua", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        *error = "cannot copy the schema and the script: " + ec.message();
        return false;
    }
    return true;
}

// The sample world's settings, then the bench's own: this run's port and
// key, a player limit per address above the players it logs in from one
// address, and the start tile in the middle of the map.
bool write_settings(const fs::path& dir, int port, const test_rsa_key& key, std::string* error)
{
    std::ifstream in(fs::path(DHC_SOURCE_DIR) / "world" / "settings.ini");
    std::stringstream base;
    base << in.rdbuf();
    std::ofstream ini(dir / "settings.ini");
    ini << base.str() << "\n[server]\nport = " << port << "\nmax_per_ip = 1000\nrsa_exponent = "
        << key.private_exponent << "\nrsa_modulus = " << key.modulus << "\n[gameplay]\nstart_tile_x = "
        << MAP_TILES / 2 << "\nstart_tile_y = " << MAP_TILES / 2 << "\n";
    if (!ini) {
        *error = "cannot write the settings";
        return false;
    }
    return true;
}

std::string sql(const fs::path& dir, const std::string& text)
{
    return process_run("sqlite3", {(dir / "players.sqlite").string()}, {"", 120000, text, {}}).out;
}

// Where player i stands when the run starts: the even ones anywhere on the
// map, the odd ones in crowds of g_crowd_size around centres on a grid.
std::pair<int, int> home_of(int i, std::mt19937& rng)
{
    std::uniform_int_distribution<int> anywhere(4, MAP_TILES - 5);
    if (i % 2 == 0) {
        return {anywhere(rng), anywhere(rng)};
    }
    int crowd = (i / 2) / g_crowd_size;
    int cx = 48 + (crowd % 4) * 96;
    int cy = 48 + (crowd / 4) * 96;
    std::uniform_int_distribution<int> near(-3, 3);
    return {cx + near(rng), cy + near(rng)};
}

long resident_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

struct bits_in {
    const std::vector<uint8_t>& data;
    size_t bit = 8;                      // after the opcode
    uint32_t get(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++, bit++) {
            size_t byte = bit / 8;
            v = v << 1 | (byte < data.size() ? (data[byte] >> (7 - bit % 8)) & 1u : 0u);
        }
        return v;
    }
    size_t left() const { return data.size() * 8 > bit ? data.size() * 8 - bit : 0; }
};

// A logged-in player of the load: its connection, what it knows of its
// surroundings, and what it does.
struct bot {
    std::unique_ptr<test_client> client;
    int index = 0;
    std::string name;
    int slot = -1;
    int x = 0;
    int y = 0;
    std::pair<int, int> home;
    std::vector<int> players;            // slots of the players in view, in the server's order
    std::vector<int> npcs;
    int64_t next_act_ms = 0;
    int trading_with = -1;               // partner slot while a trade is asked for
    int64_t trade_ends_ms = 0;
    uint64_t bytes = 0;                  // received while measuring
    int trades = 0;                      // trade windows opened
    int deaths = 0;
};

// What the players did and met, for the line after the table row.
struct activity {
    uint64_t walks = 0;
    uint64_t chats = 0;
    uint64_t attacks = 0;
    uint64_t trade_asks = 0;
};
activity g_activity;

// Applies the known list of a movement message (each entry keeps, moves,
// turns or removes the next known one), then the added entries.
void read_known(bits_in* b, std::vector<int>* list)
{
    size_t count = b->get(8);
    std::vector<int> kept;
    for (size_t i = 0; i < count && i < list->size(); i++) {
        int slot = (*list)[i];
        if (b->get(1) == 0) {
            kept.push_back(slot);
        } else if (b->get(1) == 0) {
            b->get(3);
            kept.push_back(slot);
        } else if (b->get(2) != 3) {
            b->get(2);
            kept.push_back(slot);
        }
    }
    *list = kept;
}

void take_message(bot* p, const std::vector<uint8_t>& body)
{
    uint8_t op = body[0];
    if (op == opcodes_to_client(203, OP_SRV_TRADE_OPEN)) {
        p->trades++;
    } else if (op == opcodes_to_client(203, OP_SRV_DEATH)) {
        p->deaths++;
    } else if (op == opcodes_to_client(203, OP_SRV_WORLD_INFO) && body.size() >= 3) {
        p->slot = body[1] << 8 | body[2];
    } else if (op == opcodes_to_client(203, OP_SRV_PLAYER_MOVEMENT)) {
        bits_in b{body};
        p->x = static_cast<int>(b.get(11));
        p->y = static_cast<int>(b.get(13));
        b.get(4);
        read_known(&b, &p->players);
        while (b.left() > 24) {
            p->players.push_back(static_cast<int>(b.get(11)));
            b.get(5 + 5 + 4 + 1);
        }
    } else if (op == opcodes_to_client(203, OP_SRV_NPC_MOVEMENT)) {
        bits_in b{body};
        read_known(&b, &p->npcs);
        while (b.left() > 34) {
            p->npcs.push_back(static_cast<int>(b.get(12)));
            b.get(5 + 5 + 4 + 10);
        }
    }
}

std::vector<uint8_t> u16(int v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// One thing a player does, about once every two ticks: mostly walk about
// its home, sometimes say something or attack an NPC in view; a player of a
// crowd sometimes asks its partner of the crowd for a trade, and the
// partner asks back at once, so the window opens (both decline it a few
// ticks later).
void act(bot* p, bot* partner, std::mt19937& rng, int64_t now)
{
    test_client& c = *p->client;
    std::uniform_int_distribution<int> roll(0, 99);
    if (p->trading_with >= 0 && now >= p->trade_ends_ms) {
        c.send(client_opcode_rev203(OP_CLI_TRADE_DECLINE));
        p->trading_with = -1;
    }
    int r = roll(rng);
    if (r < 60) {
        bool crowd = p->index % 2 == 1;
        std::uniform_int_distribution<int> step(crowd ? -3 : -8, crowd ? 3 : 8);
        // towards home from wherever a death left it, at most 20 tiles a walk
        int tx = std::clamp(p->home.first + step(rng), std::max(1, p->x - 20), std::min(MAP_TILES - 2, p->x + 20));
        int ty = std::clamp(p->home.second + step(rng), std::max(1, p->y - 20), std::min(MAP_TILES - 2, p->y + 20));
        std::vector<uint8_t> walk = u16(p->x);
        std::vector<uint8_t> y = u16(p->y);
        walk.insert(walk.end(), y.begin(), y.end());
        walk.push_back(static_cast<uint8_t>(tx - p->x));
        walk.push_back(static_cast<uint8_t>(ty - p->y));
        c.send(client_opcode_rev203(OP_CLI_WALK_TILE), walk);
        g_activity.walks++;
    } else if (r < 75) {
        uint8_t packed[80];
        std::string text = "hello from load " + std::to_string(p->index);
        int n = chat_message_encode(text.c_str(), packed, sizeof(packed));
        if (n > 0) {
            c.send(client_opcode_rev203(OP_CLI_PUBLIC_CHAT), std::vector<uint8_t>(packed, packed + n));
            g_activity.chats++;
        }
    } else if (r < 90) {
        if (!p->npcs.empty()) {
            std::uniform_int_distribution<size_t> pick(0, p->npcs.size() - 1);
            c.send(client_opcode_rev203(OP_CLI_NPC_ATTACK), u16(p->npcs[pick(rng)]));
            g_activity.attacks++;
        }
    } else if (partner != nullptr && p->trading_with < 0 && partner->trading_with < 0 && partner->slot >= 0) {
        p->trading_with = partner->slot;
        partner->trading_with = p->slot;
        p->trade_ends_ms = partner->trade_ends_ms = now + 4 * TICK_MS;
        c.send(client_opcode_rev203(OP_CLI_TRADE_PLAYER), u16(partner->slot));
        partner->client->send(client_opcode_rev203(OP_CLI_TRADE_PLAYER), u16(p->slot));
        g_activity.trade_asks++;
    } else {
        c.send(client_opcode_rev203(OP_CLI_KEEPALIVE));
    }
}

// Logs the players from..to-1 in on `threads` threads at once; the reply
// codes by player. Those already in (the ones before `from` too) send a
// keep-alive every few seconds meanwhile, so that none meets the idle limit
// while the others log in.
std::vector<int> log_in(std::vector<bot>& bots, int port, int threads, size_t from = 0, size_t to = SIZE_MAX,
                        std::vector<int64_t>* reply_ms = nullptr)
{
    if (reply_ms != nullptr) {
        reply_ms->assign(bots.size(), -1);
    }
    to = std::min(to, bots.size());
    std::unique_ptr<std::atomic<int>[]> codes(new std::atomic<int>[bots.size()]);
    for (size_t i = 0; i < bots.size(); i++) {
        codes[i] = i < from ? 0 : -1;
    }
    std::atomic<size_t> next{from};
    std::atomic<int> running{threads};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) {
        pool.emplace_back([&] {
            for (size_t i = next++; i < to; i = next++) {
                // a login that got no answer (a connection lost in a slow
                // tick) tries again on a new connection
                test_client& c = *bots[i].client;
                int code = -1;
                for (int attempt = 0; attempt < 3 && code != 0; attempt++) {
                    code = -1;
                    int64_t asked = now_ms();
                    if (c.connect(port, 60000) && c.session_request(60000)) {
                        code = c.login_new(bots[i].name, PASSWORD, 203, nullptr, 120000);
                    }
                    if (code == 0 && reply_ms != nullptr) {
                        (*reply_ms)[i] = now_ms() - asked;
                    }
                    if (code != 0) {
                        std::fprintf(stderr, "%s: login answered %d (attempt %d)\n", bots[i].name.c_str(), code,
                                     attempt + 1);
                    }
                }
                bots[i].next_act_ms = now_ms() + 3000;  // when the keep-alive below is due
                codes[i] = code;
            }
            running--;
        });
    }
    while (running > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int64_t now = now_ms();
        for (size_t i = 0; i < bots.size(); i++) {
            // a finished login publishes next_act_ms before its code
            if (codes[i] == 0 && now >= bots[i].next_act_ms) {
                bots[i].client->send(client_opcode_rev203(OP_CLI_KEEPALIVE));
                bots[i].next_act_ms = now + 3000;
            }
        }
    }
    for (std::thread& t : pool) {
        t.join();
    }
    std::vector<int> result;
    for (size_t i = 0; i < bots.size(); i++) {
        result.push_back(i < from ? -1 : codes[i].load());
    }
    return result;
}

struct tick_line {
    uint64_t tick = 0;
    uint64_t us = 0;
    uint64_t dropped = 0;
    int saving = 0;
    uint64_t save_us = 0;                // of it, writing to the database
};

std::vector<tick_line> read_ticks(const fs::path& path)
{
    std::vector<tick_line> ticks;
    std::ifstream in(path);
    std::string word;
    tick_line t;
    while (in >> word >> t.tick >> word >> t.us >> word >> t.dropped >> word >> t.saving >> word >> t.save_us) {
        ticks.push_back(t);
    }
    return ticks;
}

uint64_t percentile(std::vector<uint64_t> v, int pct)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(pct) / 100)];
}

// Every player logs in at once, each on a thread of its own: how many got
// in, how fast, how long each waited for its reply, and what the server's
// ticks cost meanwhile (from the tick before the first connection to the
// tick after the last reply).
int login_burst(std::vector<bot>& bots, int port, test_server& server, const fs::path& tick_path,
                const std::string& kind)
{
    std::vector<tick_line> before = read_ticks(tick_path);
    uint64_t first_tick = before.empty() ? 0 : before.back().tick;
    int64_t start = now_ms();
    std::vector<int64_t> reply_ms;
    std::vector<int> codes = log_in(bots, port, static_cast<int>(bots.size()), 0, SIZE_MAX, &reply_ms);
    double wall = static_cast<double>(now_ms() - start) / 1000.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * TICK_MS));
    std::vector<uint64_t> ticks;
    uint64_t max_us = 0;
    for (const tick_line& t : read_ticks(tick_path)) {
        if (t.tick > first_tick) {
            ticks.push_back(t.us);
            max_us = std::max(max_us, t.us);
        }
    }
    std::vector<uint64_t> replies;
    for (size_t i = 0; i < bots.size(); i++) {
        if (codes[i] == 0) {
            replies.push_back(static_cast<uint64_t>(reply_ms[i]));
        }
    }
    std::string out = server.output();
    int slow = 0;
    for (size_t at = out.find("running slowly"); at != std::string::npos; at = out.find("running slowly", at + 1)) {
        slow++;
    }
    server.stop(120000);
    std::printf("| %s | %zu | %zu | %.1f | %.1f | %llu | %llu | %.2f | %.2f | %d |\n", kind.c_str(), bots.size(),
                replies.size(), wall, static_cast<double>(replies.size()) / wall,
                static_cast<unsigned long long>(percentile(replies, 50)),
                static_cast<unsigned long long>(percentile(replies, 99)),
                static_cast<double>(percentile(ticks, 99)) / 1000.0, static_cast<double>(max_us) / 1000.0, slow);
    return replies.size() == bots.size() ? 0 : 1;
}

int usage()
{
    std::fputs("bench_load_generator --players N [--seconds S] [--dir DIR] [--crowd C] [--burst new|existing] "
               "[--header]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int players = 100;
    int seconds = 340;                   // past one round of the periodic save (501 ticks)
    std::string dir_arg;
    std::string burst;                   // "new" or "existing": time one burst of logins instead of play
    bool header = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--players" && i + 1 < argc) {
            players = std::atoi(argv[++i]);
        } else if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (a == "--dir" && i + 1 < argc) {
            dir_arg = argv[++i];
        } else if (a == "--crowd" && i + 1 < argc) {
            g_crowd_size = std::max(2, std::atoi(argv[++i]));
        } else if (a == "--burst" && i + 1 < argc && (std::string(argv[i + 1]) == "new" ||
                                                       std::string(argv[i + 1]) == "existing")) {
            burst = argv[++i];
        } else if (a == "--header") {
            header = true;
        } else {
            return usage();
        }
    }
    if (players < 2 || players > 1000 || seconds < 10) {
        return usage();
    }
    if (header && !burst.empty()) {
        std::printf("| names | logins | logged in | wall s | logins/s | reply median ms | reply p99 ms | tick p99 ms |"
                    " tick max ms | slow lines |\n|---|---|---|---|---|---|---|---|---|---|\n");
        std::fflush(stdout);
    } else if (header) {
        std::printf("| players | ticks | tick mean ms | tick p99 ms (outside the save) | tick max ms | bytes/player/tick | dropped |"
                    " KiB resident/player (all/players) | save tick max ms | database writes ms a tick p99 (max) |"
                    " slow lines |\n"
                    "|---|---|---|---|---|---|---|---|---|---|---|\n");
        std::fflush(stdout);
    }
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    opcodes_init_rev203();
    std::unique_ptr<tempdir> own_dir;
    fs::path dir = dir_arg;
    if (dir.empty()) {
        own_dir = std::make_unique<tempdir>();
        dir = own_dir->path();
    }
    fs::create_directories(dir);
    std::string error;
    if (!make_world(dir, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    test_rsa_key key = test_rsa_generate();
    int port = test_free_port();
    if (key.modulus.empty() || !write_settings(dir, port, key, &error)) {
        std::fprintf(stderr, "no key or settings: %s\n", error.c_str());
        return 1;
    }
    std::string settings = (dir / "settings.ini").string();

    // 1. accounts the folder does not have yet: a first login makes each,
    //    the design is accepted, and a stop saves them
    std::set<std::string> known;
    if (fs::exists(dir / "players.sqlite")) {
        std::istringstream names(sql(dir, "SELECT lower(username) FROM players;"));
        for (std::string n; std::getline(names, n);) {
            known.insert(n);
        }
    }
    std::vector<bot> fresh;
    for (int i = 0; i < players; i++) {
        std::string n = name_of(i);
        std::transform(n.begin(), n.end(), n.begin(), [](unsigned char ch) { return std::tolower(ch); });
        if (!known.count(n)) {
            bot b;
            b.index = i;
            b.name = name_of(i);
            b.client = std::make_unique<test_client>(key);
            fresh.push_back(std::move(b));
        }
    }
    if (!fresh.empty() && burst != "new") {
        test_server maker;
        if (!maker.start(DHC_SERVER_BIN, dir.string(), settings, 60000)) {
            std::fprintf(stderr, "the server did not start:\n%s\n", maker.output().c_str());
            return 1;
        }
        std::fprintf(stderr, "making %zu accounts...\n", fresh.size());
        std::vector<int> codes = log_in(fresh, port, 32);
        for (size_t i = 0; i < fresh.size(); i++) {
            if (codes[i] != 0) {
                std::fprintf(stderr, "%s could not log in: %d\n", name_of(fresh[i].index).c_str(), codes[i]);
                return 1;
            }
            fresh[i].client->send(client_opcode_rev203(OP_CLI_ACCEPT_DESIGN), {1, 0, 1, 2, 2, 8, 14, 0});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * TICK_MS));
        if (maker.stop(120000) != 0) {
            std::fprintf(stderr, "the account run did not stop cleanly:\n%s\n", maker.output().c_str());
            return 1;
        }
    }

    // 2. every player to its place for this run; a burst of new names
    //    takes names no run had before (at most 12 characters)
    std::string stamp = "N" + std::to_string(now_ms() / 1000 % 100000);
    std::mt19937 rng(static_cast<uint32_t>(players));
    std::vector<bot> bots(static_cast<size_t>(players));
    std::ostringstream place;
    place << "BEGIN;\n";
    for (int i = 0; i < players; i++) {
        bot& b = bots[static_cast<size_t>(i)];
        b.index = i;
        b.name = burst == "new" ? stamp + "x" + std::to_string(i) : name_of(i);
        b.home = home_of(i, rng);
        b.client = std::make_unique<test_client>(key);
        place << "UPDATE players SET x = " << b.home.first << ", y = " << b.home.second
              << " WHERE lower(username) = lower('" << name_of(i) << "');\n";
    }
    place << "COMMIT;\n";
    sql(dir, place.str());

    // 3. the measured server, its ticks logged
    fs::path tick_path = dir / "ticks.log";
    setenv("DHC_TICK_LOG", tick_path.c_str(), 1);
    test_server server;
    if (!server.start(DHC_SERVER_BIN, dir.string(), settings, 60000)) {
        std::fprintf(stderr, "the server did not start:\n%s\n", server.output().c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * TICK_MS));
    if (!burst.empty()) {
        return login_burst(bots, port, server, tick_path, burst);
    }
    // resident memory per player: the growth from half the players to all
    // of them, so the memory a first login brings (the password workers,
    // the database's cache) is not counted per player
    int64_t login_start = now_ms();
    size_t half = bots.size() / 2;
    std::vector<int> codes = log_in(bots, port, 32, 0, half);
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * TICK_MS));
    long rss_half = resident_kib(server.pid());
    std::vector<int> rest = log_in(bots, port, 32, half);
    std::copy(rest.begin() + static_cast<long>(half), rest.end(), codes.begin() + static_cast<long>(half));
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * TICK_MS));
    long rss_all = resident_kib(server.pid());
    for (int i = 0; i < players; i++) {
        if (codes[static_cast<size_t>(i)] != 0) {
            std::fprintf(stderr, "%s could not log in: %d\n", name_of(i).c_str(), codes[static_cast<size_t>(i)]);
            return 1;
        }
    }
    std::fprintf(stderr, "%d players logged in in %.1f s; playing for %d s\n", players,
                 static_cast<double>(now_ms() - login_start) / 1000.0, seconds);

    // 4. play: read whatever came in, act about once in two ticks; the
    //    first ten seconds settle the views and are not counted
    std::vector<pollfd> fds(bots.size());
    for (size_t i = 0; i < bots.size(); i++) {
        fds[i] = {bots[i].client->fd(), POLLIN, 0};
        bots[i].next_act_ms = now_ms() + static_cast<int64_t>(i % 20) * 64;
    }
    int64_t settle_end = now_ms() + 10000;
    int64_t end = settle_end + static_cast<int64_t>(seconds) * 1000;
    uint64_t first_tick = 0;
    std::vector<uint8_t> body;
    while (now_ms() < end) {
        poll(fds.data(), fds.size(), 20);
        int64_t now = now_ms();
        bool measuring = now >= settle_end;
        if (measuring && first_tick == 0) {
            std::vector<tick_line> so_far = read_ticks(tick_path);
            first_tick = so_far.empty() ? 1 : so_far.back().tick + 1;
        }
        for (size_t i = 0; i < bots.size(); i++) {
            bot& b = bots[i];
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                while (b.client->read_message(&body, 0)) {
                    if (measuring) {
                        size_t len = body.size();
                        b.bytes += len == 1 ? 2 : len < 160 ? len + 1 : len + 2;
                    }
                    take_message(&b, body);
                }
            }
            if (now >= b.next_act_ms) {
                // crowd players pair up with the next crowd player but one
                size_t mate = (b.index / 2) % 2 == 0 ? i + 2 : i - 2;
                bool crowd = b.index % 2 == 1 && mate < bots.size() && (bots[mate].index / 2) / g_crowd_size ==
                                                                             (b.index / 2) / g_crowd_size;
                act(&b, crowd ? &bots[mate] : nullptr, rng, now);
                b.next_act_ms = now + 2 * TICK_MS;
            }
        }
    }
    long rss_full = resident_kib(server.pid());
    std::vector<tick_line> ticks = read_ticks(tick_path);
    std::string out = server.output();
    int still_connected = 0;
    for (bot& b : bots) {
        still_connected += b.client->wait_closed(0) ? 0 : 1;
    }
    server.stop(120000);

    // 5. the row
    std::vector<uint64_t> us;
    std::vector<uint64_t> outside_save;  // ticks in which the save round did not run
    std::vector<uint64_t> writes;        // each tick's time writing to the database
    uint64_t save_max = 0;
    uint64_t drops_before = 0;
    uint64_t drops_after = 0;
    for (const tick_line& t : ticks) {
        if (t.tick < first_tick) {
            drops_before = t.dropped;
            continue;
        }
        us.push_back(t.us);
        writes.push_back(t.save_us);
        drops_after = t.dropped;
        if (t.saving) {
            save_max = std::max(save_max, t.us);
        } else {
            outside_save.push_back(t.us);
        }
    }
    if (us.empty()) {
        std::fputs("no ticks were logged\n", stderr);
        return 1;
    }
    std::vector<uint64_t> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    double mean = 0;
    for (uint64_t v : us) {
        mean += static_cast<double>(v);
    }
    mean /= static_cast<double>(us.size());
    uint64_t p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    std::sort(outside_save.begin(), outside_save.end());
    double outside_p99 =
        outside_save.empty()
            ? 0.0
            : static_cast<double>(outside_save[std::min(outside_save.size() - 1, outside_save.size() * 99 / 100)]) /
                  1000.0;
    std::sort(writes.begin(), writes.end());
    double writes_p99 = static_cast<double>(writes[std::min(writes.size() - 1, writes.size() * 99 / 100)]) / 1000.0;
    uint64_t bytes = 0;
    for (const bot& b : bots) {
        bytes += b.bytes;
    }
    int slow = 0;
    for (size_t at = out.find("running slowly"); at != std::string::npos; at = out.find("running slowly", at + 1)) {
        slow++;
    }
    std::printf("| %d | %zu | %.2f | %.2f (%.2f) | %.2f | %.0f | %llu | %.1f (%.1f) | %s | %.2f (%.2f) | %d |\n",
                players, us.size(),
                mean / 1000.0, static_cast<double>(p99) / 1000.0, outside_p99, static_cast<double>(sorted.back()) / 1000.0,
                static_cast<double>(bytes) / players / static_cast<double>(us.size()),
                static_cast<unsigned long long>(drops_after - drops_before),
                static_cast<double>(rss_all - rss_half) / static_cast<double>(bots.size() - half),
                static_cast<double>(rss_full) / players,
                save_max > 0 ? std::to_string(static_cast<double>(save_max) / 1000.0).substr(0, 6).c_str() : "none",
                writes_p99, static_cast<double>(writes.back()) / 1000.0, slow);
    int trades = 0;
    int deaths = 0;
    size_t seen_players = 0;
    size_t seen_npcs = 0;
    for (const bot& b : bots) {
        trades += b.trades;
        deaths += b.deaths;
        seen_players += b.players.size();
        seen_npcs += b.npcs.size();
    }
    std::fprintf(stderr,
                 "played: %llu walks, %llu chat lines, %llu attacks, %llu trades asked, %d trade windows, "
                 "%d deaths; at the end %.1f players and %.1f NPCs in view on average\n",
                 static_cast<unsigned long long>(g_activity.walks), static_cast<unsigned long long>(g_activity.chats),
                 static_cast<unsigned long long>(g_activity.attacks),
                 static_cast<unsigned long long>(g_activity.trade_asks), trades, deaths,
                 static_cast<double>(seen_players) / players, static_cast<double>(seen_npcs) / players);
    if (still_connected < players) {
        std::fprintf(stderr, "note: %d of %d players were still connected at the end\n", still_connected, players);
    }
    return 0;
}
