// The game rules on the real server over TCP, between protocol clients: a
// duel with a stake, fought to a death, whose stake the winner picks up;
// negative and huge amounts in every message that carries one, which move
// nothing; and a ban that refuses the banned character's next login.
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

using bytes = std::vector<uint8_t>;

constexpr int START_X = 120;                 // the crossroads of the sample village
constexpr int START_Y = 456;
constexpr uint16_t REVISION = LOGIN_REVISION_NEW;
constexpr int FIGHT_MS = 60000;              // a duel to the death at 640 ms a tick

uint8_t server_opcode(uint8_t internal)
{
    return opcodes_to_client(REVISION, internal);
}

// Runs one statement on the database file beside the running server; the
// number of rows it changed, or -1.
int execute(const std::filesystem::path& db, const std::string& sql)
{
    sqlite3* conn = nullptr;
    int changed = -1;
    if (sqlite3_open(db.c_str(), &conn) == SQLITE_OK) {
        sqlite3_busy_timeout(conn, 5000);
        if (sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
            changed = sqlite3_changes(conn);
        }
    }
    sqlite3_close(conn);
    return changed;
}

bytes u16(int v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

bytes u32(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class RulesEndToEnd : public e2e_fixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_server(10, false));
        opcodes_init_rev203();
    }

    // Logs in and returns the player's slot, or -1. A new character accepts
    // its first design, which gives the starter kit (bronze axe, tinderbox,
    // cooked meat).
    int log_in(test_client* c, const std::string& name, bool first)
    {
        if (log_in_new(c, name) != LOGIN_OK) {
            return -1;
        }
        bytes info;
        if (!c->wait_for(server_opcode(OP_SRV_WORLD_INFO), &info) || info.size() < 3) {
            return -1;
        }
        if (first) {
            c->send(client_opcode(OP_CLI_ACCEPT_DESIGN), {0, 0, 1, 0, 2, 8, 14, 0});
        }
        return info[1] << 8 | info[2];
    }

    // A first login that makes the character and its kit, and the logout.
    void make_character(const std::string& name)
    {
        test_client c(key);
        ASSERT_GE(log_in(&c, name, true), 0) << server.output();
        bytes body;
        ASSERT_TRUE(c.wait_for(server_opcode(OP_SRV_INVENTORY_ITEM), &body));
        log_out(&c);
    }

    static void log_out(test_client* c)
    {
        bytes body;
        ASSERT_TRUE(c->send(client_opcode(OP_CLI_LOGOUT)));
        ASSERT_TRUE(c->wait_for(server_opcode(OP_SRV_LOGOUT), &body));
        ASSERT_TRUE(c->wait_closed());
    }

    // Waits for a chat-box line with exactly this text.
    static bool wait_text(test_client* c, const std::string& text, int timeout_ms = TEST_TIMEOUT_MS)
    {
        bytes m;
        while (c->wait_for(server_opcode(OP_SRV_MESSAGE), &m, timeout_ms)) {
            if (std::string(m.begin() + 1, m.end()) == text) {
                return true;
            }
        }
        return false;
    }

    std::filesystem::path db() const { return dir.file("players.sqlite"); }

};

// The winner of a duel to the death picks up the loser's stake; the
// loser's inventory keeps the rest, and the winner's stays whole.
TEST_F(RulesEndToEnd, ADuelIsFoughtToADeathAndTheStakeIsPaid)
{
    make_character("alice");
    make_character("bob");
    // a strong winner and a loser one hit from death
    ASSERT_EQ(execute(db(), "UPDATE players SET attack_current = 99, attack_base = 99, strength_current = 99, "
                            "strength_base = 99, hitpoints_current = 99, hitpoints_base = 99 "
                            "WHERE username = 'Alice'"),
              1);
    ASSERT_EQ(execute(db(), "UPDATE players SET hitpoints_current = 1 WHERE username = 'Bob'"), 1);

    test_client alice(key);
    test_client bob(key);
    int alice_slot = log_in(&alice, "alice", false);
    int bob_slot = log_in(&bob, "bob", false);
    ASSERT_GE(alice_slot, 0) << server.output();
    ASSERT_GE(bob_slot, 0) << server.output();
    bytes item;
    ASSERT_TRUE(bob.wait_for(server_opcode(OP_SRV_INVENTORY), &item));
    ASSERT_GE(item.size(), 4u);
    ASSERT_EQ(item[1], 3) << "the starter kit";
    bytes axe = {item[2], item[3]};

    ASSERT_TRUE(alice.send(client_opcode(OP_CLI_DUEL_PLAYER), u16(bob_slot)));
    ASSERT_TRUE(wait_text(&alice, "Sending duel request"));
    ASSERT_TRUE(bob.send(client_opcode(OP_CLI_DUEL_PLAYER), u16(alice_slot)));
    bytes m;
    ASSERT_TRUE(alice.wait_for(server_opcode(OP_SRV_DUEL_OPEN), &m));
    ASSERT_TRUE(bob.wait_for(server_opcode(OP_SRV_DUEL_OPEN), &m));

    // bob stakes his axe; no retreat
    ASSERT_TRUE(bob.send(client_opcode(OP_CLI_DUEL_OFFER), cat({{1}, axe, u32(1)})));
    ASSERT_TRUE(alice.wait_for(server_opcode(OP_SRV_DUEL_ITEMS), &m));
    EXPECT_EQ(m, cat({{server_opcode(OP_SRV_DUEL_ITEMS), 1}, axe, u32(1)}));
    ASSERT_TRUE(alice.send(client_opcode(OP_CLI_DUEL_OPTIONS), {1, 0, 0, 0}));
    ASSERT_TRUE(bob.wait_for(server_opcode(OP_SRV_DUEL_OPTIONS), &m));
    EXPECT_EQ(m, (bytes{server_opcode(OP_SRV_DUEL_OPTIONS), 1, 0, 0, 0}));
    for (test_client* c : {&alice, &bob}) {
        ASSERT_TRUE(c->send(client_opcode(OP_CLI_DUEL_ACCEPT)));
    }
    for (test_client* c : {&alice, &bob}) {
        ASSERT_TRUE(c->wait_for(server_opcode(OP_SRV_DUEL_CONFIRM), &m));
    }
    for (test_client* c : {&alice, &bob}) {
        ASSERT_TRUE(c->send(client_opcode(OP_CLI_DUEL_CONFIRM)));
    }
    ASSERT_TRUE(wait_text(&alice, "Commencing duel!")) << server.output();
    ASSERT_TRUE(wait_text(&bob, "Commencing duel!"));

    // the fight to bob's death; his staked axe leaves his inventory
    ASSERT_TRUE(wait_text(&alice, "You have defeated Bob!", FIGHT_MS)) << server.output();
    ASSERT_TRUE(bob.wait_for(server_opcode(OP_SRV_INVENTORY_REMOVE), &m));
    EXPECT_EQ(m, (bytes{server_opcode(OP_SRV_INVENTORY_REMOVE), 0}));

    // alice picks the stake up where bob fell
    ASSERT_TRUE(alice.wait_for(server_opcode(OP_SRV_GROUND_ITEMS), &m));
    ASSERT_TRUE(alice.send(client_opcode(OP_CLI_ITEM_TAKE), cat({u16(START_X), u16(START_Y), axe})));
    ASSERT_TRUE(alice.wait_for(server_opcode(OP_SRV_INVENTORY_ITEM), &m)) << server.output();
    EXPECT_EQ(m, cat({{server_opcode(OP_SRV_INVENTORY_ITEM), 3}, axe})) << "behind alice's own kit";
}

// Amounts from the client below 1 or past what anyone holds move nothing:
// trade offers and duel stakes stay empty, the bank (closed here) ignores
// them, and the server goes on serving both players.
TEST_F(RulesEndToEnd, NegativeAndHugeAmountsMoveNothing)
{
    test_client alice(key);
    test_client bob(key);
    int alice_slot = log_in(&alice, "alice", true);
    int bob_slot = log_in(&bob, "bob", true);
    ASSERT_GE(alice_slot, 0) << server.output();
    ASSERT_GE(bob_slot, 0) << server.output();
    bytes item;
    ASSERT_TRUE(alice.wait_for(server_opcode(OP_SRV_INVENTORY_ITEM), &item));
    bytes axe = {item[2], item[3]};
    const uint32_t amounts[] = {0, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 31};

    struct window {
        uint8_t request, opened, offer, shown, decline;
    };
    const window windows[] = {
        {OP_CLI_TRADE_PLAYER, OP_SRV_TRADE_OPEN, OP_CLI_TRADE_UPDATE, OP_SRV_TRADE_ITEMS, OP_CLI_TRADE_DECLINE},
        {OP_CLI_DUEL_PLAYER, OP_SRV_DUEL_OPEN, OP_CLI_DUEL_OFFER, OP_SRV_DUEL_ITEMS, OP_CLI_DUEL_DECLINE},
    };
    bytes m;
    for (const window& w : windows) {
        SCOPED_TRACE(int{w.request});
        ASSERT_TRUE(alice.send(client_opcode(w.request), u16(bob_slot)));
        ASSERT_TRUE(bob.send(client_opcode(w.request), u16(alice_slot)));
        ASSERT_TRUE(alice.wait_for(server_opcode(w.opened), &m));
        ASSERT_TRUE(bob.wait_for(server_opcode(w.opened), &m));
        for (uint32_t amount : amounts) {
            SCOPED_TRACE(amount);
            ASSERT_TRUE(alice.send(client_opcode(w.offer), cat({{1}, axe, u32(amount)})));
            ASSERT_TRUE(bob.wait_for(server_opcode(w.shown), &m));
            EXPECT_EQ(m, (bytes{server_opcode(w.shown), 0}));
        }
        // the offer that is held goes through, and is the only one shown
        ASSERT_TRUE(alice.send(client_opcode(w.offer), cat({{1}, axe, u32(1)})));
        do {
            ASSERT_TRUE(bob.wait_for(server_opcode(w.shown), &m));
        } while (m.size() == 2 && m[1] == 0); // an empty list of an earlier tick
        EXPECT_EQ(m, cat({{server_opcode(w.shown), 1}, axe, u32(1)}));
        ASSERT_TRUE(alice.send(client_opcode(w.decline)));
        ASSERT_TRUE(wait_text(&bob, w.request == OP_CLI_TRADE_PLAYER ? "Other player has declined trade"
                                                                     : "Other player left duel screen"));
    }
    for (uint8_t op : {OP_CLI_BANK_DEPOSIT, OP_CLI_BANK_WITHDRAW}) {
        for (int amount : {0, 0xFFFF}) {
            ASSERT_TRUE(alice.send(client_opcode(op), cat({axe, u16(amount)})));
        }
    }
    log_out(&alice);
    log_out(&bob);
    EXPECT_EQ(execute(db(), "DELETE FROM players_inventory"), 6) << "both kits whole, saved at the logout";
}

// A moderator's ban ends the session, and the banned character's next
// login is refused with the ban's answer.
TEST_F(RulesEndToEnd, ABanRefusesTheNextLogin)
{
    make_character("keeper");
    ASSERT_EQ(execute(db(), "UPDATE players SET rank = 1 WHERE username = 'Keeper'"), 1);
    test_client keeper(key);
    test_client outlaw(key);
    ASSERT_GE(log_in(&keeper, "keeper", false), 0) << server.output();
    ASSERT_GE(log_in(&outlaw, "outlaw", true), 0) << server.output();
    ASSERT_TRUE(keeper.send(client_opcode(OP_CLI_ADMIN_COMMAND), {'t', 'e', 'm', 'p', 'b', 'a', 'n', ' ', 'o',
                                                                   'u', 't', 'l', 'a', 'w'}));
    ASSERT_TRUE(server.wait_output("removed player Outlaw")) << server.output();
    EXPECT_TRUE(outlaw.wait_closed());

    test_client again(key);
    ASSERT_TRUE(again.connect(port));
    ASSERT_TRUE(again.session_request());
    EXPECT_EQ(again.login_new("outlaw", "secret12", REVISION, nullptr, 20000), LOGIN_BANNED);
}

} // namespace
