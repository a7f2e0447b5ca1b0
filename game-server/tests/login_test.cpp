// The handshake, both login layouts, registration and the reply codes against
// the real server process on 127.0.0.1, with a fresh key, database and sample
// world in a temporary folder for each group of settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec.h"
#include "process.h"
#include "protocol/opcodes.h"
#include "sample_world.h"
#include "tempdir.h"
#include "test_client.h"
#include "test_server.h"

namespace {

constexpr const char* PASSWORD = "sesame42";

uint64_t name_of(const char* text)
{
    return encode_username(text);
}

// One running server with its own folder, key and settings.
struct world {
    tempdir dir;
    test_rsa_key key;
    test_server server;
    int port = 0;

    bool start(const std::string& extra_settings)
    {
        key = test_rsa_generate();
        std::string error;
        if (key.modulus.empty() ||
            !sample_world_build(DHC_SOURCE_DIR, DHC_BINARY_DIR, dir.path(), &error)) {
            ADD_FAILURE() << "sample world: " << error;
            return false;
        }
        std::filesystem::copy_file(std::filesystem::path(DHC_SOURCE_DIR) / "world" / "schema.sql",
                                   dir.file("schema.sql"));
        port = test_free_port();
        std::string settings = "[server]\nbind_addr = 127.0.0.1\nport = " + std::to_string(port) +
                               "\nrsa_exponent = " + key.private_exponent + "\nrsa_modulus = " + key.modulus +
                               "\n" + extra_settings +
                               "\n[gameplay]\nstart_tile_x = 120\nstart_tile_y = 456\n"
                               "[database]\nsqlite_filename = players.db\n";
        dir.write("settings.ini", settings);
        return server.start(DHC_SERVER_BIN, dir.str(), dir.file("settings.ini").string());
    }

    // One answer of the database file (the server keeps it open; reading
    // beside it is fine).
    std::string query(const std::string& sql)
    {
        process_result r = process_run("sqlite3", {dir.file("players.db").string(), sql}, {"", 10000});
        return r.out;
    }

    std::unique_ptr<test_client> client()
    {
        auto c = std::make_unique<test_client>(key);
        EXPECT_TRUE(c->connect(port));
        return c;
    }
};

// The wire numbers a client of this revision uses and receives.
uint8_t srv(uint16_t revision, uint8_t internal)
{
    return opcodes_to_client(static_cast<uint8_t>(revision), internal);
}

uint8_t cli(uint16_t revision, uint8_t internal)
{
    if (revision == 201 || revision == 203) {
        const uint8_t* table = revision == 201 ? opcodes_in_rev201 : opcodes_in_rev203;
        for (int wire = 1; wire < 256; wire++) {
            if (table[wire] == internal) {
                return static_cast<uint8_t>(wire);
            }
        }
        return 0;
    }
    return internal;
}

enum class form { old_layout, new_layout };

struct login_case {
    form layout;
    uint16_t revision;
};

int log_in(test_client* c, form layout, const char* name, const char* password, uint16_t revision)
{
    if (layout == form::new_layout) {
        if (!c->session_request()) {
            return -1;
        }
        return c->login_new(name, password, revision);
    }
    return c->login_old(name_of(name), password, revision);
}

// Logs out through the game messages and waits until the server has freed
// the connection, so the name is free again.
void log_out(test_client* c, uint16_t revision)
{
    std::vector<uint8_t> msg;
    ASSERT_TRUE(c->send(cli(revision, OP_CLI_LOGOUT)));
    ASSERT_TRUE(c->wait_for(srv(revision, OP_SRV_LOGOUT), &msg));
    ASSERT_TRUE(c->wait_closed());
}

class LoginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        opcodes_init_rev201();
        opcodes_init_rev203();
        w_ = new world();
        ASSERT_TRUE(w_->start("max_per_ip = 100\n")) << w_->server.output();
    }
    static void TearDownTestSuite()
    {
        delete w_;
        w_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(w_->server.running()) << w_->server.output();
    }
    // Registers a fresh account in the older layout; the connection ends.
    void register_account(const char* name)
    {
        auto c = w_->client();
        ASSERT_EQ(c->register_old(name_of(name), PASSWORD), 2);
        ASSERT_TRUE(c->wait_closed());
    }
    static world* w_;
};

world* LoginTest::w_ = nullptr;

TEST_F(LoginTest, HandshakeBytes)
{
    auto c = w_->client();
    ASSERT_TRUE(c->session_request());
    // The 4 accept bytes, then the 4 zero bytes of the session reply.
    uint64_t value = c->session_value();
    EXPECT_EQ(value & 0xFFFFFFFFu, 0u);
    uint32_t high = 0;
    for (uint8_t b : c->accept_bytes()) {
        high = high << 8 | b;
    }
    EXPECT_EQ(value >> 32, high);

    // Two connections are sent different values.
    auto d = w_->client();
    EXPECT_NE(c->accept_bytes(), d->accept_bytes());
}

TEST_F(LoginTest, RegisterThenLogInWithEachFormAndRevision)
{
    register_account("Traveller");
    EXPECT_EQ(w_->query("SELECT count(*) FROM players WHERE lower(username) = 'traveller'"), "1\n");

    // The name is taken now: refused, and nothing changes.
    {
        auto c = w_->client();
        EXPECT_EQ(c->register_old(name_of("traveller"), "other"), 10);
        EXPECT_TRUE(c->wait_closed());
        EXPECT_EQ(w_->query("SELECT count(*) FROM players WHERE lower(username) = 'traveller'"), "1\n");
    }

    const login_case cases[] = {
        {form::new_layout, 203},
        {form::new_layout, 201},
        {form::old_layout, 177},
        {form::old_layout, 110},             // no extra field at or below 136
    };
    for (const login_case& lc : cases) {
        SCOPED_TRACE("revision " + std::to_string(lc.revision));
        auto c = w_->client();
        ASSERT_EQ(log_in(c.get(), lc.layout, "Traveller", PASSWORD, lc.revision), 0);
        // The after-login messages arrive in the client's numbering, and with
        // the newer form already scrambled.
        std::vector<uint8_t> msg;
        ASSERT_TRUE(c->wait_for(srv(lc.revision, OP_SRV_PRIVACY_SETTINGS), &msg));
        ASSERT_TRUE(c->wait_for(srv(lc.revision, OP_SRV_IGNORE_LIST), &msg));
        EXPECT_EQ(c->cipher_on(), lc.layout == form::new_layout);
        log_out(c.get(), lc.revision);
    }
}

TEST_F(LoginTest, FirstLoginShowsDesignLaterOnesWelcome)
{
    register_account("Newcomer");
    std::vector<uint8_t> msg;
    {
        auto c = w_->client();
        ASSERT_EQ(log_in(c.get(), form::new_layout, "Newcomer", PASSWORD, 203), 0);
        ASSERT_TRUE(c->wait_for(srv(203, OP_SRV_SHOW_DESIGN), &msg));
        log_out(c.get(), 203);
    }
    auto c = w_->client();
    ASSERT_EQ(log_in(c.get(), form::new_layout, "Newcomer", PASSWORD, 203), 0);
    ASSERT_TRUE(c->wait_for(srv(203, OP_SRV_IGNORE_LIST), &msg));
    bool welcomed = false;
    for (const std::vector<uint8_t>& m : c->skipped()) {
        EXPECT_NE(m[0], srv(203, OP_SRV_SHOW_DESIGN));
        if (m[0] == srv(203, OP_SRV_MESSAGE)) {
            welcomed = std::string(m.begin() + 1, m.end()).rfind("Welcome to ", 0) == 0;
        }
    }
    EXPECT_TRUE(welcomed);
    log_out(c.get(), 203);
}

// A refused connection is nobody: later frames do nothing, a second login on
// it is not answered, and the name stays free for the real owner.
TEST_F(LoginTest, WrongPasswordAndFramesAfterIt)
{
    register_account("Keeper");
    for (form layout : {form::new_layout, form::old_layout}) {
        auto c = w_->client();
        uint16_t revision = layout == form::new_layout ? 203 : 177;
        ASSERT_EQ(log_in(c.get(), layout, "Keeper", "wrongpass", revision), 3);
        // The right password on the same connection, then game messages.
        std::vector<uint8_t> again = c->last_login_body();
        c->send_unscrambled(again);
        c->send(cli(revision, OP_CLI_KEEPALIVE));
        c->send(cli(revision, OP_CLI_LOGOUT));
        EXPECT_TRUE(c->wait_closed());
        uint8_t extra;
        EXPECT_FALSE(c->read_bytes(&extra, 1, 100)) << "nothing follows the refusal";

        auto owner = w_->client();
        ASSERT_EQ(log_in(owner.get(), layout, "Keeper", PASSWORD, revision), 0);
        log_out(owner.get(), revision);
    }
}

TEST_F(LoginTest, NameAlreadyOnline)
{
    register_account("Holder");
    auto first = w_->client();
    ASSERT_EQ(log_in(first.get(), form::new_layout, "Holder", PASSWORD, 203), 0);
    for (form layout : {form::new_layout, form::old_layout}) {
        auto second = w_->client();
        EXPECT_EQ(log_in(second.get(), layout, "HOLDER", PASSWORD, layout == form::new_layout ? 203 : 177), 4);
        EXPECT_TRUE(second->wait_closed());
    }
    // A registration of an online name is refused the same way.
    auto reg = w_->client();
    EXPECT_EQ(reg->register_old(name_of("holder"), PASSWORD), 4);
    // The first connection still plays.
    log_out(first.get(), 203);
}

TEST_F(LoginTest, ChecksRunBesideTheWorldAndFinishInOrder)
{
    // Two newcomers of one name at once: both pass the first look (neither
    // plays yet), the first check back plays, the other hears the name is in use.
    for (const char* name : {"Twin Start", "Holder"}) {
        std::vector<std::unique_ptr<test_client>> clients;
        for (int i = 0; i < 2; i++) {
            clients.push_back(w_->client());
            ASSERT_TRUE(clients.back()->session_request());
        }
        int codes[2] = {-1, -1};
        std::thread other([&] { codes[1] = clients[1]->login_new(name, PASSWORD); });
        codes[0] = clients[0]->login_new(name, PASSWORD);
        other.join();
        std::sort(codes, codes + 2);
        EXPECT_EQ(codes[0], 0) << name;
        EXPECT_EQ(codes[1], 4) << name;
        for (auto& c : clients) {
            if (c->cipher_on()) {
                c->send(cli(203, OP_CLI_LOGOUT));
            }
        }
        for (auto& c : clients) {
            c->wait_closed();
        }
    }
    EXPECT_EQ(w_->query("SELECT count(*) FROM players WHERE username = 'Twin Start'"), "1\n");

    // A newcomer who leaves while its check runs never enters the world and
    // leaves no account behind: the next one of that name makes it anew.
    {
        auto leaver = w_->client();
        ASSERT_TRUE(leaver->session_request());
        std::thread send([&] { leaver->login_new("Quick Leaver", "firstpass", 203, nullptr, 1); });
        send.join();
        leaver->close();
    }
    auto next = w_->client();
    ASSERT_TRUE(next->session_request());
    EXPECT_EQ(next->login_new("Quick Leaver", "secondpass"), 0);
    log_out(next.get(), 203);
    auto back = w_->client();
    ASSERT_TRUE(back->session_request());
    EXPECT_EQ(back->login_new("Quick Leaver", "firstpass"), 3);
}

TEST_F(LoginTest, WrongPasswordsAndLookalikeNamesAreTurnedAway)
{
    // five wrong passwords close the name for a while, the right one included
    register_account("Guessed");
    for (int i = 0; i < 5; i++) {
        auto c = w_->client();
        ASSERT_TRUE(c->session_request());
        EXPECT_EQ(c->login_new("Guessed", "nottheone" + std::to_string(i)), 3);
    }
    auto late = w_->client();
    ASSERT_TRUE(late->session_request());
    EXPECT_EQ(late->login_new("Guessed", PASSWORD), 7) << "no password check while the name is closed";

    // a blank at either end or two in a row, or a name past 12 characters,
    // is no name: nothing logs into "Victim" or an account its encoding wraps onto
    register_account("Victim");
    for (const char* lookalike : {"Victim_", "_Victim", "Vic__tim", "Victimvictim7"}) {
        auto c = w_->client();
        ASSERT_TRUE(c->session_request());
        EXPECT_EQ(c->login_new(lookalike, PASSWORD), 3) << lookalike;
    }
    EXPECT_EQ(w_->query("SELECT count(*) FROM players WHERE lower(username) LIKE '%vic%'"), "1\n");
}

TEST_F(LoginTest, ReplayedOrForeignBlockIsRejected)
{
    register_account("Replayer");
    std::vector<uint8_t> recorded;
    {
        auto c = w_->client();
        ASSERT_EQ(log_in(c.get(), form::new_layout, "Replayer", PASSWORD, 203), 0);
        recorded = c->last_login_body();
        log_out(c.get(), 203);
    }
    // The same bytes on a new connection: that block was made for the other
    // connection's value.
    auto c = w_->client();
    ASSERT_TRUE(c->session_request());
    ASSERT_TRUE(c->send_unscrambled(recorded));
    uint8_t reply = 0;
    ASSERT_TRUE(c->read_bytes(&reply, 1));
    EXPECT_EQ(reply, 8);
    EXPECT_TRUE(c->wait_closed());

    // Seeds that leave out the session value are refused as well.
    auto d = w_->client();
    ASSERT_TRUE(d->session_request());
    const std::array<uint32_t, 4> seeds = {1, 2, 3, 4};
    EXPECT_EQ(d->login_new("Replayer", PASSWORD, 203, &seeds), 8);
}

TEST_F(LoginTest, InvalidNamesAreRefusedAndNeverStored)
{
    const uint64_t bad[] = {
        0,
        1ull << 63,                          // top bit set
        name_of("abcdefghijklmn"),           // 14 characters wrap around
    };
    for (uint64_t name : bad) {
        SCOPED_TRACE(name);
        auto r = w_->client();
        EXPECT_EQ(r->register_old(name, PASSWORD), 3);
        auto l = w_->client();
        EXPECT_EQ(l->login_old(name, PASSWORD), 3);
    }
    auto n = w_->client();
    ASSERT_TRUE(n->session_request());
    EXPECT_EQ(n->login_new("", PASSWORD), 3);    // a blank name
    EXPECT_EQ(w_->query("SELECT count(*) FROM players WHERE username NOT GLOB '*[a-zA-Z0-9]*'"), "0\n");
    EXPECT_EQ(w_->query("SELECT count(*) FROM players WHERE length(username) > 12"), "0\n");
}

TEST_F(LoginTest, BannedAccount)
{
    register_account("Outlaw");
    w_->query("UPDATE players SET ban_end_date = " + std::to_string(std::time(nullptr) + 3600) +
              " WHERE lower(username) = 'outlaw'");
    auto c = w_->client();
    EXPECT_EQ(log_in(c.get(), form::new_layout, "Outlaw", PASSWORD, 203), 11);
    EXPECT_TRUE(c->wait_closed());
}

// A character saved on a tile outside the world comes back at the start tile.
TEST_F(LoginTest, ASavedTileOutsideTheWorldLogsInAtTheStart)
{
    register_account("Wanderer");
    {
        auto c = w_->client();
        ASSERT_EQ(log_in(c.get(), form::new_layout, "Wanderer", PASSWORD, 203), 0);
        log_out(c.get(), 203);
    }
    w_->query("UPDATE players SET x = 30000, y = 60000 WHERE lower(username) = 'wanderer'");
    {
        auto c = w_->client();
        ASSERT_EQ(log_in(c.get(), form::new_layout, "Wanderer", PASSWORD, 203), 0);
        log_out(c.get(), 203);
    }
    EXPECT_EQ(w_->query("SELECT x, y FROM players WHERE lower(username) = 'wanderer'"), "120|456\n");
}

// Settings that switch parts of the exchange off, and accounts only by registration.
class LoginSettingsTest : public ::testing::Test {
protected:
    void start(const std::string& settings)
    {
        opcodes_init_rev201();
        opcodes_init_rev203();
        ASSERT_TRUE(w_.start(settings)) << w_.server.output();
    }
    world w_;
};

TEST_F(LoginSettingsTest, RegisterRequired)
{
    start("register_required = 1\n");
    auto c = w_.client();
    EXPECT_EQ(log_in(c.get(), form::new_layout, "Stranger", PASSWORD, 203), 3);
    EXPECT_EQ(w_.query("SELECT count(*) FROM players"), "0\n");

    auto r = w_.client();
    ASSERT_EQ(r->register_old(name_of("Stranger"), PASSWORD), 2);
    ASSERT_TRUE(r->wait_closed());
    auto l = w_.client();
    EXPECT_EQ(log_in(l.get(), form::old_layout, "Stranger", PASSWORD, 177), 0);

    // After a session request the registration comes in the newer layout.
    auto n = w_.client();
    ASSERT_TRUE(n->session_request());
    EXPECT_EQ(n->register_new("Latecomer", PASSWORD), 2);
    EXPECT_TRUE(n->wait_closed());
    auto m = w_.client();
    EXPECT_EQ(log_in(m.get(), form::new_layout, "Latecomer", PASSWORD, 203), 0);
}

TEST_F(LoginSettingsTest, DisabledLayoutsAndRegistration)
{
    start("protocol110 = 0\nprotocol204 = 0\nclient_registration = 0\n");
    auto a = w_.client();
    EXPECT_EQ(log_in(a.get(), form::new_layout, "Someone", PASSWORD, 203), 5);
    auto b = w_.client();
    EXPECT_EQ(log_in(b.get(), form::old_layout, "Someone", PASSWORD, 177), 5);
    auto c = w_.client();
    EXPECT_EQ(c->register_old(name_of("Someone"), PASSWORD), 5);
    EXPECT_EQ(w_.query("SELECT count(*) FROM players"), "0\n");
}

TEST_F(LoginSettingsTest, PerAddressLimit)
{
    start("max_per_ip = 3\n");
    std::vector<std::unique_ptr<test_client>> held;
    for (int i = 0; i < 3; i++) {
        held.push_back(w_.client());
    }
    test_client fourth(w_.key);
    ASSERT_TRUE(fourth.connect(w_.port));
    uint8_t reply[2] = {};
    ASSERT_TRUE(fourth.read_bytes(reply, 2));
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(reply[1], 6);
    EXPECT_TRUE(fourth.wait_closed());
    // The first three are still served.
    ASSERT_TRUE(held[0]->session_request());
}

} // namespace
