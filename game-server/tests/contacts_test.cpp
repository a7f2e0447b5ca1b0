// Friend and ignore lists with the status messages they relay, the blocking
// rule, and the script variables, on real player records in the world's
// slots; requests go through the real dispatcher, and variables through a
// real database file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec.h"
#include "contacts.h"
#include "database.h"
#include "player.h"
#include "protocol/incoming.h"
#include "protocol/opcodes.h"
#include "protocol/outgoing.h"
#include "queued_messages.h"
#include "server.h"
#include "slot_players.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint8_t REVISION = 177;            // untranslated, no cipher; online world 99
constexpr uint8_t ONLINE = 99;

// A numbered variable name such as "v12", built by appends (GCC 12 at -O3
// misreads operator+ on a literal and a temporary as an overlapping copy).
std::string var_name(const char* prefix, int i)
{
    std::string name = prefix;
    name += std::to_string(i);
    return name;
}

bytes status(uint64_t name, uint8_t world)
{
    bytes body = {OP_SRV_FRIEND_STATUS};
    for (int shift = 56; shift >= 0; shift -= 8) {
        body.push_back(static_cast<uint8_t>(name >> shift));
    }
    body.push_back(world);
    return body;
}

bytes name_message(uint8_t opcode, uint64_t name)
{
    bytes body = {opcode};
    for (int shift = 56; shift >= 0; shift -= 8) {
        body.push_back(static_cast<uint8_t>(name >> shift));
    }
    return body;
}

class Contacts : public ::testing::Test {
protected:
    void TearDown() override { players_.clear(); }

    // A logged-in player in the next slot.
    player* add(const char* name) { return players_.add_next(encode_username(name), REVISION); }

    static void send(player* p, const bytes& body) { process_game_packet(p, body.data(), body.size()); }

    // Every queued message of every player is dropped.
    void quiet()
    {
        for (const auto& p : players_) {
            p->output_len = 0;
        }
    }

    slot_players players_;
};

TEST_F(Contacts, ListsStopAtTheirLimits)
{
    player* p = add("lister");
    for (uint64_t i = 1; i <= MAX_FRIENDS; i++) {
        ASSERT_EQ(player_add_friend(p, i), 0) << i;
    }
    EXPECT_EQ(player_add_friend(p, 5000), -1);
    EXPECT_EQ(p->friend_count, MAX_FRIENDS);
    EXPECT_FALSE(player_has_friend(p, 5000));

    for (uint64_t i = 1; i <= MAX_IGNORES; i++) {
        ASSERT_EQ(player_add_ignore(p, 1000 + i), 0) << i;
    }
    EXPECT_EQ(player_add_ignore(p, 5000), -1);
    EXPECT_EQ(p->ignore_count, MAX_IGNORES);
    EXPECT_FALSE(player_has_ignore(p, 5000));

    // Removal frees a place and shifts the rest down in order.
    EXPECT_EQ(player_remove_friend(p, 1), 0);
    EXPECT_EQ(p->friend_count, MAX_FRIENDS - 1);
    EXPECT_EQ(p->friends[0], 2u);
    EXPECT_EQ(p->friends[MAX_FRIENDS - 2], static_cast<uint64_t>(MAX_FRIENDS));
    EXPECT_EQ(p->friends[MAX_FRIENDS - 1], 0u);
    EXPECT_EQ(player_add_friend(p, 5000), 0);
    EXPECT_EQ(p->friends[MAX_FRIENDS - 1], 5000u);

    // A name that is not listed removes nothing.
    EXPECT_EQ(player_remove_ignore(p, 77), 0);
    EXPECT_EQ(p->ignore_count, MAX_IGNORES);
}

// The requests add a name only when it is on neither list and is not the
// player's own; removals take the first entry and keep the order.
TEST_F(Contacts, RequestsRefuseDuplicatesAndTheOwnName)
{
    player* p = add("lister");
    uint64_t a = encode_username("alpha");
    uint64_t b = encode_username("bravo");
    uint64_t c = encode_username("charlie");
    for (uint64_t n : {a, b, c, b}) {
        send(p, name_message(OP_CLI_ADD_FRIEND, n));
    }
    ASSERT_EQ(p->friend_count, 3);
    send(p, name_message(OP_CLI_ADD_IGNORE, b));      // a friend already
    send(p, name_message(OP_CLI_ADD_FRIEND, p->username));
    send(p, name_message(OP_CLI_ADD_IGNORE, p->username));
    EXPECT_EQ(p->friend_count, 3);
    EXPECT_EQ(p->ignore_count, 0);

    send(p, name_message(OP_CLI_REMOVE_FRIEND, b));
    ASSERT_EQ(p->friend_count, 2);
    EXPECT_EQ(p->friends[0], a);
    EXPECT_EQ(p->friends[1], c);

    send(p, name_message(OP_CLI_ADD_IGNORE, b));
    send(p, name_message(OP_CLI_ADD_FRIEND, b));      // ignored now
    send(p, name_message(OP_CLI_ADD_IGNORE, b));
    EXPECT_EQ(p->ignore_count, 1);
    EXPECT_EQ(p->friend_count, 2);
    send(p, name_message(OP_CLI_REMOVE_IGNORE, b));
    EXPECT_EQ(p->ignore_count, 0);

    // A short body does nothing.
    bytes cut = name_message(OP_CLI_ADD_FRIEND, b);
    cut.pop_back();
    send(p, cut);
    EXPECT_EQ(p->friend_count, 2);
}

// A name from the client goes on a list only when it is one a login could
// have: not 0, no top bit, and the same number after decoding.
TEST_F(Contacts, InvalidNamesFromTheClientAreIgnored)
{
    player* p = add("lister");
    const uint64_t bad[] = {0, 1ull << 63, ~0ull, encode_username("abcdefghijklmn")};
    for (uint64_t n : bad) {
        SCOPED_TRACE(n);
        for (uint8_t op : {OP_CLI_ADD_FRIEND, OP_CLI_ADD_IGNORE}) {
            send(p, name_message(op, n));
        }
        EXPECT_EQ(p->friend_count, 0);
        EXPECT_EQ(p->ignore_count, 0);
    }
    send(p, name_message(OP_CLI_ADD_FRIEND, encode_username("alpha")));
    EXPECT_EQ(p->friend_count, 1);
}

TEST_F(Contacts, BlockingRuleIgnoresFirstThenFriendsThenTheFlag)
{
    player* p = add("lister");
    uint64_t friend_name = 10;
    uint64_t ignored = 11;
    uint64_t both = 12;
    uint64_t stranger = 13;
    player_add_friend(p, friend_name);
    player_add_friend(p, both);
    player_add_ignore(p, ignored);
    player_add_ignore(p, both);
    struct {
        uint64_t name;
        uint8_t flag;
        bool blocked;
    } cases[] = {
        {ignored, 0, true},     {ignored, 1, true},  {both, 0, true},
        {friend_name, 0, false}, {friend_name, 1, false},
        {stranger, 0, false},   {stranger, 1, true}, {stranger, 2, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(player_is_blocking(p, c.name, c.flag), c.blocked) << c.name << " flag " << int(c.flag);
    }

    // The friend status writer follows the rule with the friend's
    // private-chat flag: a stranger sees a private player offline.
    player* secret = add("secret");
    player* fan = add("fan");
    player* pal = add("pal");
    secret->block_private = 1;
    player_add_friend(secret, pal->username);
    EXPECT_EQ(player_friend_world(fan, secret->username), 0);
    EXPECT_EQ(player_friend_world(pal, secret->username), ONLINE);
}

TEST_F(Contacts, AddingAFriendTellsBothSides)
{
    player* p = add("lister");
    player* fan = add("fan");
    player* shy = add("shy");
    player_add_friend(fan, p->username); // the fan lists p already
    shy->block_private = 1;
    quiet();

    // Online and listing p back: each hears of the other.
    player_add_friend(p, fan->username);
    EXPECT_EQ(take_messages(p), std::vector<bytes>{status(fan->username, ONLINE)});
    EXPECT_EQ(take_messages(fan), std::vector<bytes>{status(p->username, ONLINE)});

    // Online but hiding from p: p hears nothing, and shy, who does not list
    // p, is not told either.
    player_add_friend(p, shy->username);
    EXPECT_TRUE(take_messages(p).empty());
    EXPECT_TRUE(take_messages(shy).empty());

    // Not online: p is told the friend is offline.
    uint64_t away = encode_username("away");
    player_add_friend(p, away);
    EXPECT_EQ(take_messages(p), std::vector<bytes>{status(away, 0)});
}

TEST_F(Contacts, RemovingAFriendTellsItOnlyWithPrivateChatOff)
{
    player* p = add("lister");
    player* fan = add("fan");
    player_add_friend(fan, p->username);
    player_add_friend(p, fan->username);
    quiet();

    p->block_private = 0;
    player_remove_friend(p, fan->username);
    EXPECT_TRUE(take_messages(fan).empty());

    player_add_friend(p, fan->username);
    quiet();
    p->block_private = 1;
    player_remove_friend(p, fan->username);
    EXPECT_EQ(take_messages(fan), std::vector<bytes>{status(p->username, 0)});
    EXPECT_TRUE(take_messages(p).empty());
    // From now on the fan sees p offline.
    EXPECT_EQ(player_friend_world(fan, p->username), 0);
}

TEST_F(Contacts, IgnoringHidesThePlayerUnlessItIsHiddenAlready)
{
    player* p = add("lister");
    player* fan = add("fan");
    player_add_friend(fan, p->username);
    quiet();

    // Private chat off: the ignored fan is told p went offline, and after
    // the ignore goes it is told p is back.
    player_add_ignore(p, fan->username);
    EXPECT_EQ(take_messages(fan), std::vector<bytes>{status(p->username, 0)});
    player_remove_ignore(p, fan->username);
    EXPECT_EQ(take_messages(fan), std::vector<bytes>{status(p->username, ONLINE)});

    // Private chat on and the fan no friend of p: it sees p offline already,
    // so nobody is sent anything either way.
    p->block_private = 1;
    player_add_ignore(p, fan->username);
    EXPECT_TRUE(take_messages(fan).empty());
    EXPECT_TRUE(take_messages(p).empty());
    player_remove_ignore(p, fan->username);
    EXPECT_TRUE(take_messages(fan).empty());

    // Private chat on but the fan a friend of p: it is told.
    player_add_friend(p, fan->username);
    quiet();
    player_add_ignore(p, fan->username);
    EXPECT_EQ(take_messages(fan), std::vector<bytes>{status(p->username, 0)});
}

// Turning private chat off hides the player from strangers who list it and
// keeps it shown to its own friends; turning it on shows it again.
TEST_F(Contacts, PrivacyChangeIsRelayedToStrangersOnly)
{
    player* p = add("lister");
    player* pal = add("pal");
    player* stranger = add("stranger");
    player_add_friend(pal, p->username);
    player_add_friend(p, pal->username);
    player_add_friend(stranger, p->username);
    quiet();

    send(p, {OP_CLI_PRIVACY_SETTINGS, 0, 1, 0, 0});
    EXPECT_EQ(p->block_private, 1);
    EXPECT_EQ(take_messages(stranger), std::vector<bytes>{status(p->username, 0)});
    EXPECT_TRUE(take_messages(pal).empty());
    EXPECT_EQ(player_friend_world(stranger, p->username), 0);
    EXPECT_EQ(player_friend_world(pal, p->username), ONLINE);

    send(p, {OP_CLI_PRIVACY_SETTINGS, 0, 0, 0, 0});
    EXPECT_EQ(take_messages(stranger), std::vector<bytes>{status(p->username, ONLINE)});
    EXPECT_TRUE(take_messages(pal).empty());
}

TEST_F(Contacts, VariablesIgnoreCaseAndZeroRemoves)
{
    player* p = add("quester");
    EXPECT_EQ(player_get_var(p, "missing"), 0);
    player_set_var(p, "missing", 0);
    EXPECT_TRUE(p->vars.empty());

    player_set_var(p, "DRAGON_Stage", 3);
    player_set_var(p, "cook", -7);
    player_set_var(p, "door", 1);
    EXPECT_EQ(player_get_var(p, "dragon_stage"), 3);
    player_set_var(p, "dragon_STAGE", 4);
    EXPECT_EQ(player_get_var(p, "Dragon_Stage"), 4);
    EXPECT_EQ(player_get_var(p, "cook"), -7);
    ASSERT_EQ(p->vars.size(), 3u);

    player_set_var(p, "DRAGON_STAGE", 0);
    ASSERT_EQ(p->vars.size(), 2u);
    EXPECT_EQ(p->vars[0].name, "cook");
    EXPECT_EQ(p->vars[1].name, "door");
    EXPECT_EQ(player_get_var(p, "dragon_stage"), 0);

    // Many variables: the store keeps growing and every value stays.
    for (int i = 0; i < 40; i++) {
        player_set_var(p, var_name("v", i).c_str(), i + 1);
    }
    ASSERT_EQ(p->vars.size(), 42u);
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(player_get_var(p, var_name("V", i).c_str()), i + 1) << i;
    }
}

// A variable set to 0 leaves the store and so is not saved; the load puts
// the saved ones back through the same store.
TEST_F(Contacts, ZeroedVariablesAreNotSaved)
{
    tempdir tmp;
    fs::path old_cwd = fs::current_path();
    fs::copy_file(fs::path(DHC_SOURCE_DIR) / "world" / "schema.sql", tmp.file("schema.sql"));
    fs::current_path(tmp.path());
    g_server.register_required = 0;
    g_server.hash_params = {1, 64, 1};
    database db;
    db.sqlite_filename = tmp.file("players.db").string();
    ASSERT_EQ(database_init(&db), 0);

    auto fresh = [] {
        auto q = std::make_unique<player>();
        q->mob.server = &g_server;
        q->username = encode_username("quester");
        std::strcpy(q->password, "password1");
        return q;
    };
    auto p = fresh();
    ASSERT_EQ(database_load_player(&db, p.get()), 0);
    player_set_var(p.get(), "Quest_Stage", 5);
    player_set_var(p.get(), "done_once", 1);
    player_set_var(p.get(), "done_once", 0);
    ASSERT_EQ(database_save_player(&db, p.get()), 0);

    auto q = fresh();
    ASSERT_EQ(database_load_player(&db, q.get()), 0);
    ASSERT_EQ(q->vars.size(), 1u);
    EXPECT_EQ(player_get_var(q.get(), "quest_stage"), 5);
    EXPECT_EQ(player_get_var(q.get(), "done_once"), 0);

    database_close(&db);
    fs::current_path(old_cwd);
}

} // namespace
