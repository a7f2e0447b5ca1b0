// The tick's saves on a real SQLite file: the leaving players' last saves
// share one commit and wait for it, and the players' own saves are spread
// over the ticks.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "codec.h"
#include "database.h"
#include "player.h"
#include "server.h"
#include "support/tempdir.h"
#include "support/world_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int X = 120;
constexpr int Y = 500;

class SaveTest : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        cwd_ = fs::current_path();
        fs::copy_file(fs::path(DHC_SOURCE_DIR) / "world" / "schema.sql", dir_.file("schema.sql"));
        fs::current_path(dir_.path());
        g_server.database.sqlite_filename = dir_.file("players.db").string();
        g_server.database.sqlite_wal = 0;
        ASSERT_EQ(database_init(&g_server.database), 0);
        ASSERT_EQ(sqlite3_open(g_server.database.sqlite_filename.c_str(), &peek_), SQLITE_OK);
    }
    void TearDown() override
    {
        sqlite3_close(peek_);
        world_fixture::TearDown();
        database_close(&g_server.database);
        g_server.database = database{};
        fs::current_path(cwd_);
    }

    // Runs sql on a second connection, as another process would; the first
    // column of the last row.
    std::string sql(const std::string& text)
    {
        std::string out;
        auto take = [](void* into, int, char** values, char**) {
            *static_cast<std::string*>(into) = values[0] != nullptr ? values[0] : "NULL";
            return 0;
        };
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(peek_, text.c_str(), take, &out, &error), SQLITE_OK)
            << text << ": " << (error != nullptr ? error : "");
        sqlite3_free(error);
        return out;
    }
    void add_account(const char* name)
    {
        sql(std::string("INSERT INTO players (username, password) VALUES ('") + name + "', 'x');");
    }
    std::string x_of(const char* name)
    {
        return sql(std::string("SELECT x FROM players WHERE username = '") + name + "';");
    }

    // A loaded character of the name in the slot, flagged to leave; the
    // tick frees it.
    player* add_leaving(int slot, const char* name)
    {
        add_account(name);
        player* p = add_player(slot, X, Y);
        p->username = encode_username(name);
        p->login_date = 1700000000;
        p->removal = 1;
        players_.release(slot);
        return p;
    }

    tempdir dir_;
    fs::path cwd_;
    sqlite3* peek_ = nullptr;
};

// Leaving players whose batch cannot be committed keep their records (out of
// the world, slot held); once the disk takes writes again each one that can
// be saved is saved and freed, whether or not another still fails.
TEST_F(SaveTest, LeavingPlayersWaitForTheirBatchAndOneThatFailsHoldsUpNoOther)
{
    add_leaving(1, "alpha");
    add_leaving(2, "bravo");
    const std::string start = x_of("alpha");
    ASSERT_NE(start, std::to_string(X));

    struct step {
        const char* what;
        const char* before;              // run on the other connection before the tick
        bool alpha_left, bravo_left;
    } steps[] = {
        // a reader in the middle of its transaction: the commit cannot take the file
        {"commit refused", "BEGIN; SELECT count(*) FROM players;", false, false},
        {"bravo's row refused",
         "COMMIT; CREATE TRIGGER bad_bravo BEFORE UPDATE ON players WHEN OLD.username = 'bravo' "
         "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END;",
         true, false},
        {"fixed", "DROP TRIGGER bad_bravo;", true, true},
    };
    for (const step& s : steps) {
        sql(s.before);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        server_tick(&g_server);
        std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_server.players[1] == nullptr, s.alpha_left) << s.what << out;
        EXPECT_EQ(g_server.players[2] == nullptr, s.bravo_left) << s.what << out;
        EXPECT_EQ(x_of("alpha"), s.alpha_left ? std::to_string(X) : start) << s.what;
        EXPECT_EQ(x_of("bravo"), s.bravo_left ? std::to_string(X) : start) << s.what;
        for (int slot : {1, 2}) {
            const player* p = g_server.players[slot];
            if (p != nullptr) {
                EXPECT_EQ(p->login_state, LOGIN_STATE_LEAVING) << s.what;
                EXPECT_EQ(p->save_failed, 1) << s.what;
            }
        }
    }
}

// Connections accepted together save by their own counters in different
// ticks, each once every PLAYER_SAVE_TICKS.
TEST_F(SaveTest, PlayersWhoLogInTogetherSaveInDifferentTicks)
{
    const char* names[] = {"saver0", "saver1", "saver2", "saver3"};
    sql("CREATE TABLE saves (name TEXT, n INTEGER);"
        "CREATE TRIGGER count_saves AFTER UPDATE ON players BEGIN "
        "INSERT INTO saves VALUES (NEW.username, (SELECT count(*) FROM saves)); END;");
    std::vector<player*> accepted;
    std::vector<int> peers;
    uint32_t per_ip = g_server.max_per_ip;
    g_server.max_per_ip = 10;
    for (const char* name : names) {
        add_account(name);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        player* p = player_accept(&g_server, fds[0], "127.0.0.1");
        ASSERT_NE(p, nullptr);
        p->username = encode_username(name);
        p->login_date = 1700000000;
        accepted.push_back(p);
        peers.push_back(fds[1]);
    }

    std::vector<std::vector<int>> ticks(accepted.size());  // ticks in which each one saved
    int saves = 0;
    for (int tick = 0; tick < 2 * PLAYER_SAVE_TICKS; tick++) {
        for (player* p : accepted) {
            server_reset_player(p);
        }
        int now = std::stoi(sql("SELECT count(*) FROM saves;"));
        for (size_t i = 0; i < accepted.size() && now > saves; i++) {
            std::string saved = sql("SELECT count(*) FROM saves WHERE name = '" + std::string(names[i]) +
                                    "' AND n >= " + std::to_string(saves) + ";");
            if (saved != "0") {
                ticks[i].push_back(tick);
            }
        }
        saves = now;
    }
    std::set<int> first_ticks;
    for (size_t i = 0; i < accepted.size(); i++) {
        ASSERT_EQ(ticks[i].size(), 2u) << names[i];
        EXPECT_EQ(ticks[i][1] - ticks[i][0], PLAYER_SAVE_TICKS) << names[i];
        first_ticks.insert(ticks[i][0]);
    }
    EXPECT_EQ(first_ticks.size(), accepted.size()) << "no two save in the same tick";

    for (size_t i = 0; i < accepted.size(); i++) {
        g_server.players[accepted[i]->mob.id] = nullptr;
        player_close_connection(accepted[i]);
        player_free(accepted[i]);
        close(peers[i]);
    }
    g_server.players_online = 0;
    g_server.max_per_ip = per_ip;
}

} // namespace
