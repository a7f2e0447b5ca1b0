// Pending actions and chat commands on the real server over TCP: a player's
// drop reaches the ground through the tick's action step, and a moderator
// (rank given in the database between two logins) brings the player over and
// kicks it, while a player of rank 0 typing the same lines changes nothing.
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

namespace {

constexpr int START_X = 120;                 // the crossroads of the sample village
constexpr int START_Y = 456;
constexpr uint16_t REVISION = LOGIN_REVISION_NEW;

uint8_t server_opcode(uint8_t internal)
{
    return opcodes_to_client(REVISION, internal);
}

// Sets a character's rank straight in the database file.
bool set_rank(const std::filesystem::path& db, const std::string& name, int rank)
{
    sqlite3* conn = nullptr;
    bool done = false;
    if (sqlite3_open(db.c_str(), &conn) == SQLITE_OK) {
        sqlite3_busy_timeout(conn, 5000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(conn, "UPDATE players SET rank = ? WHERE lower(username) = lower(?)", -1, &st,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_int(st, 1, rank);
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            done = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(conn) == 1;
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(conn);
    return done;
}

std::vector<uint8_t> text_bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

class ActionsEndToEnd : public e2e_fixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_server(10, false));
        opcodes_init_rev203();
    }

    // Logs in; a new character accepts its first design, which gives the
    // starter kit: bronze axe, tinderbox, cooked meat.
    void log_in(test_client* c, const std::string& name, bool first)
    {
        ASSERT_EQ(log_in_new(c, name), LOGIN_OK) << server.output();
        if (first) {
            ASSERT_TRUE(c->send(client_opcode(OP_CLI_ACCEPT_DESIGN), {0, 0, 1, 0, 2, 8, 14, 0}));
        }
    }

    void command(test_client* c, const std::string& line)
    {
        ASSERT_TRUE(c->send(client_opcode(OP_CLI_ADMIN_COMMAND), text_bytes(line)));
    }

};

TEST_F(ActionsEndToEnd, ADropLandsAndAModeratorBringsAndKicks)
{
    test_client dropper(key);
    log_in(&dropper, "dropper", true);

    // the tinderbox (slot 1) leaves the inventory and lies on the ground
    ASSERT_TRUE(dropper.send(client_opcode(OP_CLI_INV_DROP), {0, 1}));
    std::vector<uint8_t> body;
    ASSERT_TRUE(dropper.wait_for(server_opcode(OP_SRV_INVENTORY_REMOVE), &body)) << server.output();
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[1], 1);
    ASSERT_TRUE(dropper.wait_for(server_opcode(OP_SRV_GROUND_ITEMS), &body)) << server.output();

    // the future moderator's first login makes its account; the rank comes
    // with the second
    {
        test_client first(key);
        log_in(&first, "keeper", true);
        ASSERT_TRUE(first.wait_for(server_opcode(OP_SRV_WORLD_INFO), &body));
        ASSERT_TRUE(first.send(client_opcode(OP_CLI_LOGOUT)));
        ASSERT_TRUE(first.wait_for(server_opcode(OP_SRV_LOGOUT), &body));
        ASSERT_TRUE(first.wait_closed());
    }
    ASSERT_TRUE(set_rank(dir.file("players.sqlite"), "keeper", 1));

    // rank 0: the moderator's words do nothing
    command(&dropper, "ftele 130 470");
    command(&dropper, "coords");
    ASSERT_TRUE(dropper.wait_for(server_opcode(OP_SRV_MESSAGE), &body));
    EXPECT_EQ(std::string(body.begin() + 1, body.end()), "@que@coords: x = 120, y = 456");

    test_client keeper(key);
    log_in(&keeper, "keeper", false);
    command(&keeper, "ftele 126 452");
    command(&keeper, "bringplayer dropper");
    ASSERT_TRUE(dropper.wait_for(server_opcode(OP_SRV_WORLD_INFO), &body)) << server.output();
    command(&dropper, "coords");
    ASSERT_TRUE(dropper.wait_for(server_opcode(OP_SRV_MESSAGE), &body));
    EXPECT_EQ(std::string(body.begin() + 1, body.end()), "@que@coords: x = 126, y = 452");

    command(&keeper, "kick dropper");
    ASSERT_TRUE(dropper.wait_for(server_opcode(OP_SRV_LOGOUT), &body)) << server.output();
    EXPECT_TRUE(dropper.wait_closed());
    EXPECT_TRUE(server.wait_output("removed player Dropper")) << server.output();
}

} // namespace
