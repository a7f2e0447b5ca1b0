// Two players on the real server over TCP: one walks north out of the
// village square, the other sees every step in its movement messages and then
// sees the walker leave its view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "protocol/login.h"
#include "protocol/opcodes.h"
#include "e2e_fixture.h"
#include "sample_world.h"
#include "tempdir.h"
#include "test_client.h"
#include "test_server.h"
#include "world_fixture.h"

namespace {

constexpr int START_X = 120;                 // the crossroads of the sample village
constexpr int START_Y = 456;
constexpr uint16_t REVISION = LOGIN_REVISION_NEW;

enum known_kind { STILL, MOVED, TURNED, GONE };

struct seen {
    int x = 0, y = 0;                        // own tile
    std::vector<std::pair<known_kind, int>> known;
    std::vector<std::vector<int>> added;     // slot, dx, dy
};

// A player movement message as the client reads it.
seen read_movement(const std::vector<uint8_t>& body)
{
    seen s;
    std::vector<uint8_t> payload(body.begin() + 1, body.end());
    bit_reader r{payload};
    s.x = static_cast<int>(r.get(11));
    s.y = static_cast<int>(r.get(13));
    r.get(4);
    int count = static_cast<int>(r.get(8));
    for (int i = 0; i < count; i++) {
        if (r.get(1) == 0) {
            s.known.emplace_back(STILL, -1);
        } else if (r.get(1) == 0) {
            s.known.emplace_back(MOVED, static_cast<int>(r.get(3)));
        } else {
            size_t at = r.bit;
            uint32_t v = r.get(4);
            if (v >= 12) {
                r.bit = at + 2;
                s.known.emplace_back(GONE, -1);
            } else {
                s.known.emplace_back(TURNED, static_cast<int>(v));
            }
        }
    }
    while (r.left() > 24) {
        int slot = static_cast<int>(r.get(11));
        int dx = r.sget(5);
        int dy = r.sget(5);
        r.get(5);
        s.added.push_back({slot, dx, dy});
    }
    return s;
}

class MovementEndToEnd : public e2e_fixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_server(10, true));
    }

    void log_in(test_client* c, const std::string& name)
    {
        ASSERT_EQ(log_in_new(c, name), LOGIN_OK) << server.output();
        // A new character first chooses its looks; until then it cannot walk.
        ASSERT_TRUE(c->send(client_opcode(OP_CLI_ACCEPT_DESIGN), {0, 0, 1, 0, 2, 8, 14, 0}));
    }

    // The next player movement message of a client.
    seen next_movement(test_client* c)
    {
        std::vector<uint8_t> body;
        EXPECT_TRUE(c->wait_for(opcodes_to_client(REVISION, OP_SRV_PLAYER_MOVEMENT), &body));
        return body.empty() ? seen{} : read_movement(body);
    }

};

TEST_F(MovementEndToEnd, AWatcherSeesEveryStepAndTheWalkerLeave)
{
    opcodes_init_rev203();
    test_client walker(key);
    test_client watcher(key);
    log_in(&walker, "walker");
    log_in(&watcher, "watcher");

    // The watcher is told about the walker on the tile they share.
    seen s;
    for (int tick = 0; tick < 10 && s.added.empty(); tick++) {
        s = next_movement(&watcher);
    }
    ASSERT_EQ(s.added.size(), 1u);
    EXPECT_EQ(s.added[0][1], 0);
    EXPECT_EQ(s.added[0][2], 0);

    // North along the road: the start tile, then 16 more to y 439, which
    // lies three zones from the watcher.
    std::vector<uint8_t> walk = {START_X >> 8, START_X & 0xFF, (START_Y - 1) >> 8, (START_Y - 1) & 0xFF, 0,
                                 static_cast<uint8_t>(-16)};
    ASSERT_TRUE(walker.send(client_opcode(OP_CLI_WALK_TILE), walk));

    std::vector<std::pair<known_kind, int>> seen_of_walker;
    int y = START_Y;
    for (int tick = 0; tick < 40; tick++) {
        s = next_movement(&watcher);
        ASSERT_EQ(s.x, START_X);
        ASSERT_EQ(s.y, START_Y);
        if (s.known.empty()) {
            break;
        }
        ASSERT_EQ(s.known.size(), 1u);
        if (s.known[0].first == STILL && seen_of_walker.empty()) {
            continue; // before the walk message arrived
        }
        seen_of_walker.push_back(s.known[0]);
        if (s.known[0].first == MOVED) {
            y--;
        }
        if (s.known[0].first == GONE) {
            break;
        }
    }
    std::vector<std::pair<known_kind, int>> want(16, {MOVED, 0});
    want.emplace_back(GONE, -1);
    EXPECT_EQ(seen_of_walker, want);
    EXPECT_EQ(y, START_Y - 16) << "the last step the watcher saw";

    // Gone for good: the next message knows nobody and adds nobody.
    s = next_movement(&watcher);
    EXPECT_TRUE(s.known.empty());
    EXPECT_TRUE(s.added.empty());

    // The walker's own messages follow it to the end of the path.
    seen own;
    for (int tick = 0; tick < 40; tick++) {
        own = next_movement(&walker);
        if (own.y == START_Y - 17) {
            break;
        }
    }
    EXPECT_EQ(own.x, START_X);
    EXPECT_EQ(own.y, START_Y - 17);
}

} // namespace

namespace {

// The tile stored for a character, read straight from the database file.
std::pair<int, int> stored_tile(const std::filesystem::path& db, const std::string& name)
{
    sqlite3* conn = nullptr;
    std::pair<int, int> tile{-1, -1};
    if (sqlite3_open(db.c_str(), &conn) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(conn, "SELECT x, y FROM players WHERE lower(username) = lower(?)", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) {
                tile = {sqlite3_column_int(st, 0), sqlite3_column_int(st, 1)};
            }
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(conn);
    return tile;
}

// A stop by SIGTERM keeps what was done since the last periodic save: the
// logged-in walker's new tile is in the database once the server has ended.
TEST_F(MovementEndToEnd, AStopSavesEveryLoggedInPlayer)
{
    opcodes_init_rev203();
    test_client walker(key);
    log_in(&walker, "walker");
    std::vector<uint8_t> walk = {START_X >> 8, START_X & 0xFF, (START_Y - 1) >> 8, (START_Y - 1) & 0xFF, 0,
                                 static_cast<uint8_t>(-4)};
    ASSERT_TRUE(walker.send(client_opcode(OP_CLI_WALK_TILE), walk));
    seen own;
    for (int tick = 0; tick < 40 && own.y != START_Y - 5; tick++) {
        own = next_movement(&walker);
    }
    ASSERT_EQ(own.y, START_Y - 5);

    EXPECT_EQ(server.stop(), 0) << server.output();
    EXPECT_NE(server.stdout_text().find("done"), std::string::npos) << server.output();
    EXPECT_EQ(server.output().find("script error"), std::string::npos) << server.output();
    EXPECT_EQ(stored_tile(dir.file("players.sqlite"), "walker"), std::make_pair(START_X, START_Y - 5));
}

} // namespace
