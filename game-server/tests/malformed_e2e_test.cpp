// One real server and a table of malformed input, each row sent by a
// connection of its own: bad frame lengths, cut bodies, unknown opcodes,
// every client message empty and one byte short, a burst of 40 frames,
// garbage before the handshake and broken login blocks. After every row a
// second client, logged in before the table started, still walks and is
// told about it, and the server process is still running.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
constexpr uint16_t REVISION = 204;           // newer handshake, opcodes as the server numbers them
constexpr int BYSTANDER_Y = 446;             // and the tile north of it: the bystander's walk
constexpr int BURST_Y = 449;                 // where the burst's last frame walks its sender
constexpr int ARRIVAL_MS = 12000;            // a walk of ten tiles, with time to spare

using bytes = std::vector<uint8_t>;

// Every client message after the login with the fewest payload bytes it is
// read with (a message of that length does something, one byte less is cut
// short). Logout comes last: it ends the connection.
struct shortest {
    uint8_t opcode;
    int payload;
};
constexpr shortest SHORTEST[] = {
    {OP_CLI_PUBLIC_CHAT, 1},      {OP_CLI_KEEPALIVE, 0},       {OP_CLI_ADMIN_COMMAND, 1},
    {OP_CLI_ADD_FRIEND, 8},       {OP_CLI_REMOVE_FRIEND, 8},   {OP_CLI_PRIVATE_MESSAGE, 9},
    {OP_CLI_ADD_IGNORE, 8},       {OP_CLI_REMOVE_IGNORE, 8},   {OP_CLI_PRIVACY_SETTINGS, 4},
    {OP_CLI_DUEL_CONFIRM, 0},     {OP_CLI_DUEL_ACCEPT, 0},     {OP_CLI_DUEL_OPTIONS, 4},
    {OP_CLI_DUEL_OFFER, 1},       {OP_CLI_TRADE_CONFIRM, 0},   {OP_CLI_DUEL_DECLINE, 0},
    {OP_CLI_DUEL_PLAYER, 2},      {OP_CLI_BANK_DEPOSIT, 4},    {OP_CLI_BANK_WITHDRAW, 4},
    {OP_CLI_BANK_CLOSE, 0},       {OP_CLI_PRAYER_OFF, 1},      {OP_CLI_PRAYER_ON, 1},
    {OP_CLI_GAME_SETTING, 2},     {OP_CLI_FOLLOW_PLAYER, 2},   {OP_CLI_WALK_ENTITY, 4},
    {OP_CLI_SHOP_SELL, 2},        {OP_CLI_SHOP_BUY, 2},        {OP_CLI_SHOP_CLOSE, 0},
    {OP_CLI_PLAYER_USEWITH, 0},   {OP_CLI_INV_CAST, 4},        {OP_CLI_LOC_CAST, 6},
    {OP_CLI_BOUND_CAST, 0},       {OP_CLI_ITEM_CAST, 8},       {OP_CLI_NPC_CAST, 4},
    {OP_CLI_PLAYER_CAST, 4},      {OP_CLI_SELF_CAST, 2},       {OP_CLI_PLAYER_ATTACK, 2},
    {OP_CLI_BOUND_OP2, 5},        {OP_CLI_LOC_OP2, 4},         {OP_CLI_COMBAT_STYLE, 1},
    {OP_CLI_TRADE_ACCEPT, 0},     {OP_CLI_TRADE_DECLINE, 0},   {OP_CLI_TRADE_UPDATE, 1},
    {OP_CLI_TRADE_PLAYER, 2},     {OP_CLI_ACCEPT_DESIGN, 8},   {OP_CLI_ANSWER_MULTI, 1},
    {OP_CLI_BOUND_OP1, 5},        {OP_CLI_BOUND_USEWITH, 7},   {OP_CLI_INV_USEWITH, 4},
    {OP_CLI_LOC_USEWITH, 6},      {OP_CLI_LOC_OP1, 4},         {OP_CLI_NPC_USEWITH, 4},
    {OP_CLI_NPC_ATTACK, 2},       {OP_CLI_NPC_TALK, 2},        {OP_CLI_INV_OP1, 2},
    {OP_CLI_INV_UNWEAR, 2},       {OP_CLI_INV_WEAR, 2},        {OP_CLI_ITEM_USEWITH, 8},
    {OP_CLI_INV_DROP, 2},         {OP_CLI_ITEM_TAKE, 6},       {OP_CLI_WALK_TILE, 4},
    {OP_CLI_LOGIN, 0},            {OP_CLI_REGISTER, 0},        {OP_CLI_RECONNECT, 0},
    {OP_CLI_LOGOUT, 0},
};

bytes walk_to(int x, int y)
{
    return {static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x), static_cast<uint8_t>(y >> 8),
            static_cast<uint8_t>(y)};
}

// A newer login message around an encrypted block of the given bytes, its
// length byte as given.
bytes newer_login(uint8_t block_length, const bytes& block)
{
    const uint8_t head[] = {OP_CLI_LOGIN, 0, REVISION >> 8, REVISION & 0xFF, 0, block_length};
    bytes body(sizeof(head) + block.size());
    std::copy(std::begin(head), std::end(head), body.begin());
    std::copy(block.begin(), block.end(), body.begin() + sizeof(head));
    return body;
}

class MalformedEndToEnd : public e2e_fixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_server(100, true));
    }

    // Logs a new character in and finishes its design, so that it can walk.
    void log_in(test_client* c, const std::string& name)
    {
        ASSERT_TRUE(c->connect(port));
        ASSERT_TRUE(c->session_request());
        ASSERT_EQ(c->login_new(name, "secret12", REVISION, nullptr, 20000), LOGIN_OK) << server.output();
        ASSERT_TRUE(c->send(OP_CLI_ACCEPT_DESIGN, {0, 0, 1, 0, 2, 8, 14, 0}));
    }

    // The client's own tile from its movement messages (those queued before
    // come first), until it is (x, y); false when it is not there in time.
    static bool arrives(test_client* c, int x, int y)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ARRIVAL_MS);
        while (std::chrono::steady_clock::now() < deadline) {
            bytes body;
            if (!c->wait_for(OP_SRV_PLAYER_MOVEMENT, &body)) {
                return false;
            }
            bytes payload(body.begin() + 1, body.end());
            bit_reader r{payload};
            int own_x = static_cast<int>(r.get(11));
            int own_y = static_cast<int>(r.get(13));
            if (own_x == x && own_y == y) {
                return true;
            }
        }
        return false;
    }

    // The logged-in bystander takes one step, to the other of its two tiles
    // on the road north of the start tile, and is told it arrived. (A walk
    // stops short of a tile someone stands on: the tiles lie away from where
    // new characters stand and from the villagers' wandering.)
    void bystander_is_served(test_client* bystander, bool* north)
    {
        int y = *north ? BYSTANDER_Y - 1 : BYSTANDER_Y;
        *north = !*north;
        ASSERT_TRUE(bystander->send(OP_CLI_WALK_TILE, walk_to(START_X, y)));
        EXPECT_TRUE(arrives(bystander, START_X, y)) << server.output();
    }

};

TEST_F(MalformedEndToEnd, NoPeerStopsTheServerOrAnotherPlayer)
{
    // Each row sends its input; what the row's own connection should see
    // then (closed, answered) is checked after the whole table, so that the
    // waits for the server's removals run side by side.
    using step = std::function<void(test_client*)>;
    struct row {
        const char* what;
        bool logged_in;                  // the row's connection logs in first
        step send;
        step then;
    };
    auto closed = [](test_client* c) { EXPECT_TRUE(c->wait_closed()) << "dropped without a reply"; };
    auto no_check = [](test_client*) {};
    const row table[] = {
        {"a zero-length frame", true,
         [](test_client* c) { ASSERT_TRUE(c->send_raw({0, 0, 1, OP_CLI_KEEPALIVE})); }, no_check},
        {"a long header claiming 6000 bytes", true,
         [](test_client* c) {
             bytes frame = {160 + 6000 / 256, 6000 % 256};
             frame.resize(400, 0xAB);
             ASSERT_TRUE(c->send_raw(frame));
         },
         no_check},
        {"the longest header before any login", false,
         [](test_client* c) { ASSERT_TRUE(c->send_raw({0xFF, 0xFF, 1, 2, 3})); }, no_check},
        {"a cut body, then the connection closes", true,
         [](test_client* c) {
             ASSERT_TRUE(c->send_raw({50, OP_CLI_PUBLIC_CHAT, 1, 2, 3, 4, 5}));
             c->close();
         },
         no_check},
        {"unknown opcodes", true,
         [](test_client* c) {
             for (uint8_t op : {1, 4, 100, 197, 247, 253}) {
                 ASSERT_TRUE(c->send(op, {1, 2, 3}));
             }
         },
         no_check},
        {"every message empty and one byte short", true,
         [](test_client* c) {
             for (const shortest& s : SHORTEST) {
                 ASSERT_TRUE(c->send(s.opcode));
                 if (s.payload > 1) {
                     ASSERT_TRUE(c->send(s.opcode, bytes(static_cast<size_t>(s.payload - 1), 0)));
                 }
             }
         },
         no_check},
        {"40 frames in one send", true,
         [](test_client* c) {
             bytes burst;
             for (int i = 0; i < 39; i++) {
                 bytes f = c->framed(OP_CLI_KEEPALIVE);
                 burst.insert(burst.end(), f.begin(), f.end());
             }
             // The last one, handled a tick later, walks the sender itself.
             bytes f = c->framed(OP_CLI_WALK_TILE, walk_to(START_X, BURST_Y));
             burst.insert(burst.end(), f.begin(), f.end());
             ASSERT_TRUE(c->send_raw(burst));
         },
         [](test_client* c) { EXPECT_TRUE(arrives(c, START_X, BURST_Y)) << "all 40 frames were handled"; }},
        {"framed garbage before the session request", false,
         [](test_client* c) {
             ASSERT_TRUE(c->send_raw({3, 0x33, 0x11, 0x22, 1, 0x99, 2, 0x07, 0x05}));
             ASSERT_TRUE(c->session_request());
             EXPECT_EQ(c->login_new("afternoise", "secret12", REVISION, nullptr, 20000), LOGIN_OK);
         },
         no_check},
        {"unframed noise before the session request", false,
         [](test_client* c) {
             bytes noise;
             for (int i = 0; i < 300; i++) {
                 noise.push_back(static_cast<uint8_t>(i * 73 + 41));
             }
             ASSERT_TRUE(c->send_raw(noise));
         },
         no_check},
        {"a login block longer than the message", false,
         [](test_client* c) {
             ASSERT_TRUE(c->session_request());
             ASSERT_TRUE(c->send_unscrambled(newer_login(100, bytes(64, 0x01))));
         },
         closed},
        {"a login block longer than any key", false,
         [](test_client* c) {
             ASSERT_TRUE(c->session_request());
             ASSERT_TRUE(c->send_unscrambled(newer_login(200, bytes(200, 0x01))));
         },
         closed},
        {"a newer login whose block is not encrypted with the key", false,
         [](test_client* c) {
             ASSERT_TRUE(c->session_request());
             bytes block(64, 0x5A);
             block[0] = 0x01; // below any 512-bit modulus
             ASSERT_TRUE(c->send_unscrambled(newer_login(64, block)));
         },
         [](test_client* c) {
             // Refused with code 14, or dropped when the value does not
             // decode at all; never logged in.
             uint8_t reply = 0;
             if (c->read_bytes(&reply, 1)) {
                 EXPECT_EQ(reply, LOGIN_BAD_BLOCK);
             }
             EXPECT_TRUE(c->wait_closed());
         }},
        {"an older login cut inside its first block", false,
         [](test_client* c) {
             ASSERT_TRUE(c->send_unscrambled({OP_CLI_LOGIN, 0, 177, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 64, 9, 9}));
         },
         closed},
    };

    // The bystander walks to its tiles while the rows' connections log in.
    test_client bystander(key);
    log_in(&bystander, "bystander");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(bystander.send(OP_CLI_WALK_TILE, walk_to(START_X, BYSTANDER_Y)));
    std::vector<std::unique_ptr<test_client>> peers;
    for (const row& r : table) {
        peers.push_back(std::make_unique<test_client>(key));
        if (r.logged_in) {
            log_in(peers.back().get(), "peer" + std::to_string(peers.size()));
        }
        ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_TRUE(arrives(&bystander, START_X, BYSTANDER_Y)) << server.output();
    bool north = true;
    for (size_t i = 0; i < peers.size(); i++) {
        SCOPED_TRACE(table[i].what);
        if (!table[i].logged_in) {
            ASSERT_TRUE(peers[i]->connect(port));
        }
        table[i].send(peers[i].get());
        ASSERT_TRUE(server.alive()) << server.output();
        bystander_is_served(&bystander, &north);
    }
    for (size_t i = 0; i < peers.size(); i++) {
        SCOPED_TRACE(table[i].what);
        table[i].then(peers[i].get());
    }
    ASSERT_TRUE(server.alive()) << server.output();
    EXPECT_EQ(server.stop(), 0) << server.output();
}

} // namespace
