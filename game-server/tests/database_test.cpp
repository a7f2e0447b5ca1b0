// The player database against a real SQLite file in a temporary directory,
// with the sample world's schema.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "codec.h"
#include "database.h"
#include "hash.h"
#include "player.h"
#include "server.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

// Drives the player database functions against a real SQLite file and checks them from two sides:
// through player records loaded again, and through a second connection that reads or changes the
// rows directly. The fixture gives each test its own directory holding a schema and an open
// database, and its login helper creates an account on the first use of a name and loads it
// afterwards. Faults come from outside the code under test, as triggers, renamed tables, a
// replaced schema or a reader holding the file. The settings in g_server outlive a test, so the
// fixture sets them again before every one.
constexpr const char* PASSWORD = "s3cr3tpass";

// A second connection to the same file, to look at and tamper with the rows
// the way another process could.
class peek {
public:
    explicit peek(const std::string& path)
    {
        // SQLite normally hands back a handle even when the open fails, so the destructor closes
        // conn_ in either case.
        EXPECT_EQ(sqlite3_open(path.c_str(), &conn_), SQLITE_OK);
    }
    ~peek() { sqlite3_close(conn_); }
    void exec(const std::string& sql)
    {
        char* err = nullptr;
        // sqlite3_exec runs every statement in the text, so one call can open a transaction and
        // read inside it. The transaction then stays open on this connection until a later exec
        // ends it.
        int rc = sqlite3_exec(conn_, sql.c_str(), nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
        // err stays null when the statement succeeds, and sqlite3_free accepts null.
        sqlite3_free(err);
    }
    // Every row of the query, its columns joined by "|".
    std::vector<std::string> rows(const std::string& sql)
    {
        std::vector<std::string> out;
        // A failed prepare leaves st null: the loop is skipped, finalizing null does nothing, and
        // the caller gets an empty list besides the reported failure. Only the first statement of
        // the text is prepared.
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(conn_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
            std::string line;
            for (int i = 0; i < sqlite3_column_count(st); i++) {
                // The text belongs to the statement and is gone after the next step, so it is
                // copied into line at once. A null pointer stands for an SQL NULL and becomes the
                // word NULL.
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                if (i > 0) {
                    line += '|';
                }
                line += t ? t : "NULL";
            }
            out.push_back(line);
        }
        sqlite3_finalize(st);
        return out;
    }
    std::string one(const std::string& sql)
    {
        auto r = rows(sql);
        // A query without rows gives a marker that no expected value equals, so a missing row
        // shows up as a readable mismatch instead of an access past the end.
        return r.empty() ? "<none>" : r[0];
    }

private:
    sqlite3* conn_ = nullptr;
};

// The order of set-up matters: the schema is copied and the directory made current before
// database_init, which reads schema.sql from there. TearDown closes the database and returns to
// the old directory before tmp_ is destroyed.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_cwd_ = fs::current_path();
        dir_ = tmp_.path();
        fs::copy_file(fs::path(DHC_SOURCE_DIR) / "world" / "schema.sql", dir_ / "schema.sql");
        fs::current_path(dir_);
        // Some tests turn registration off or zero the hash costs, so both are put back here,
        // whatever ran before.
        g_server.register_required = 0;
        // cheap costs: these tests are about the rows, not the hashing
        g_server.hash_params = {1, 64, 1};
        db_.sqlite_filename = (dir_ / "players.db").string();
        // A fatal failure here skips the test body but TearDown still runs, which works because
        // closing a database without a connection is allowed.
        ASSERT_EQ(database_init(&db_), 0);
    }
    void TearDown() override
    {
        database_close(&db_);
        fs::current_path(old_cwd_);
    }

    std::unique_ptr<player> make_player(const char* name, const char* password = PASSWORD)
    {
        auto p = std::make_unique<player>();
        p->mob.server = &g_server;
        p->username = encode_username(name);
        // strncpy writes no terminator when the source fills the whole count, so the copy stops
        // one byte short and the last byte keeps the zero of the new record.
        std::strncpy(p->password, password, sizeof(p->password) - 1);
        return p;
    }
    // A login of name: a fresh record, loaded.
    std::unique_ptr<player> login(const char* name, int expect = 0, const char* password = PASSWORD)
    {
        auto p = make_player(name, password);
        // The expected results are 0 for a load, 3 for a refused login and -1 for an error. The
        // check is not fatal, so the record is returned after a failure too and tests can look at
        // what was left in it.
        EXPECT_EQ(database_load_player(&db_, p.get()), expect);
        return p;
    }
    // The temporary is built directly in the caller's variable, so the raw connection has one
    // owner. Copying a peek would close the same handle twice.
    peek open_peek() { return peek(db_.sqlite_filename); }

    tempdir tmp_;
    fs::path old_cwd_;
    fs::path dir_;
    // The handle under test. Tests that need a failed or closed connection without disturbing this
    // one make a local database instead.
    database db_;
};

// Every field the database stores, set to values unlike the defaults.
void fill_character(player* p)
{
    p->rpg_class = 3;
    p->play_time = 123456;
    p->login_date = 1700000000;
    p->ban_end_date = 1800000000;
    p->mob.x = 120;
    p->mob.y = 1500;
    p->quest_points = 17;
    std::strcpy(p->address, "127.0.0.9");
    p->game_settings[0] = 1;
    p->game_settings[1] = 1;
    p->block_public = 1;
    p->block_private = 0;
    p->block_trade = 1;
    p->block_duel = 1;
    p->hair_colour = 5;
    p->top_colour = 6;
    p->leg_colour = 7;
    p->skin_colour = 3;
    p->gender = 1;
    p->design_sprites[0] = 6;
    p->design_sprites[1] = 5;
    // Only the timer is set; skulled is left alone, so the round trip can show that the load works
    // it out from a timer that is still running.
    p->skull_timer = 900;
    for (int i = 0; i < MAX_SKILL_ID; i++) {
        // Each skill gets its own three numbers, so swapped columns or skills show up. Skill 3,
        // for example, has 23 current, 43 base and 100021 experience.
        p->mob.stat_cur[i] = static_cast<uint8_t>(20 + i);
        p->mob.stat_base[i] = static_cast<uint8_t>(40 + i);
        p->xp[i] = 100000 + i * 7;
    }
    // The entry of value 0 is there to be dropped: a save writes no row for it, so three variables
    // go in and two come back.
    p->vars = {{"quest_stage", 4}, {"door_open", 1}, {"zeroed", 0}};
    // The friend list and the inventory are filled to their limits, so the last slot of each is
    // written and read as well.
    p->friend_count = MAX_FRIENDS;
    for (int i = 0; i < MAX_FRIENDS; i++) {
        p->friends[i] = encode_username(("friend" + std::to_string(i)).c_str());
    }
    p->ignore_count = 2;
    p->ignores[0] = encode_username("pest one");
    p->ignores[1] = encode_username("pest two");
    p->inv_count = MAX_INV_SIZE;
    for (int i = 0; i < MAX_INV_SIZE; i++) {
        // Slot 29, the last, holds item 39 with amount 1029 and is worn, as 29 is odd.
        p->inventory[i] = {static_cast<uint16_t>(10 + i), 1000 + i, static_cast<uint8_t>(i % 2)};
    }
    p->bank_count = 3;
    // The amount is close to the top of a signed 32-bit number, 2147483647, and the next entry has
    // item id 0, which must count as an item and not as an empty place.
    p->bank[0] = {546, 2000000000};
    p->bank[1] = {0, 1};
    p->bank[2] = {1200, 77};
}

TEST_F(DatabaseTest, InitRunsTheSchemaAgainAndSetsTheJournalMode)
{
    // The order 1, 0, 1 changes the mode in both directions on a file that already has its tables,
    // through a handle that is already open.
    for (uint8_t wal : {1, 0, 1}) {
        db_.sqlite_wal = wal;
        ASSERT_EQ(database_init(&db_), 0) << "wal " << int(wal);
        // The peek lives only for this line. SQLite cannot leave the write-ahead journal while
        // another connection is open, so one kept across the loop would block the next change.
        EXPECT_EQ(open_peek().one("PRAGMA journal_mode"), wal ? "wal" : "delete");
    }
    // The schema has run four times by now, once in SetUp and three times in the loop, and there
    // are still just five tables.
    EXPECT_EQ(open_peek().one("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "5");
}

// Only the periodic saves under the write-ahead journal commit without
// waiting for the disk; the leaving players' saves and everything after the
// batch wait for it.
TEST_F(DatabaseTest, OnlyPeriodicBatchesUnderTheJournalSkipTheDiskWait)
{
    struct row {
        uint8_t wal;
        database_batch_kind kind;
        const char* during;              // PRAGMA synchronous inside the batch: 1 NORMAL, 2 FULL
    } rows[] = {
        {1, DATABASE_BATCH_PERIODIC, "1"},
        {1, DATABASE_BATCH_DURABLE, "2"},
        {0, DATABASE_BATCH_PERIODIC, "2"},
    };
    auto synchronous = [this] {
        std::string out;
        // The lambda captures nothing, so it converts to the plain function pointer sqlite3_exec
        // takes; the string to fill travels through the void pointer. Returning nonzero would
        // abort the query.
        auto take = [](void* into, int, char** values, char**) {
            *static_cast<std::string*>(into) = values[0];
            return 0;
        };
        // The synchronous setting belongs to a connection, not to the file, so it has to be read
        // through the database's own handle. A peek would report its own setting.
        EXPECT_EQ(sqlite3_exec(db_.db.get(), "PRAGMA synchronous", take, &out, nullptr), SQLITE_OK);
        return out;
    };
    for (const row& r : rows) {
        db_.sqlite_wal = r.wal;
        ASSERT_EQ(database_init(&db_), 0);
        database_batch_begin(&db_, r.kind);
        EXPECT_EQ(synchronous(), r.during) << "wal " << int(r.wal) << " kind " << int(r.kind);
        EXPECT_EQ(database_batch_commit(&db_), 0);
        // Full waiting is back after every commit, also after the periodic batch that lowered it
        // to 1.
        EXPECT_EQ(synchronous(), "2") << "wal " << int(r.wal) << " kind " << int(r.kind);
    }
}

TEST_F(DatabaseTest, InitFailuresAreReported)
{
    // An empty schema keeps the good one, so the file name alone is at fault in those cases. The
    // schema of "table missing" is valid SQL and runs without error, so init has to notice by
    // itself that the other tables are absent.
    struct failure {
        const char* what;
        std::string filename;
        std::string schema; // replaces schema.sql; "-" removes it
    } cases[] = {
        {"no file name", "", ""},
        {"folder missing", (dir_ / "none" / "x.db").string(), ""},
        {"schema missing", (dir_ / "a.db").string(), "-"},
        {"schema broken", (dir_ / "b.db").string(), "CREATE TABLE oops ("},
        {"table missing", (dir_ / "c.db").string(), "CREATE TABLE IF NOT EXISTS players (id INTEGER);"},
        // SQLite would open it without a word and every save would fail later
        {"read only", "file:" + (dir_ / "players.db").string() + "?mode=ro", ""},
    };
    const std::string good = dir_ / "schema.sql";
    fs::copy_file(good, dir_ / "schema.keep");
    for (const failure& c : cases) {
        // The previous case may have replaced or removed schema.sql, so the kept copy goes back
        // first.
        fs::copy_file(dir_ / "schema.keep", good, fs::copy_options::overwrite_existing);
        if (c.schema == "-") {
            fs::remove(good);
        } else if (!c.schema.empty()) {
            tmp_.write("schema.sql", c.schema);
        }
        // A new handle for each case: after a failure its connection must be null, so later calls
        // see a closed database and not a half-prepared one.
        database d;
        d.sqlite_filename = c.filename;
        EXPECT_EQ(database_init(&d), -1) << c.what;
        EXPECT_EQ(d.db, nullptr) << c.what;
    }
}

TEST_F(DatabaseTest, AFailedSaveMarksTheConnectionAndAReopenServesTheNextOne)
{
    auto p = login("Reopened");
    p->login_date = 1700000000;
    p->mob.x = 77;
    peek db = open_peek();
    // The semicolon inside BEGIN and END belongs to the trigger, so this is a single statement and
    // rows can run it.
    db.rows("CREATE TRIGGER disk_full BEFORE UPDATE ON players "
            "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END;");
    database* saved_db = &db_;
    testing::internal::CaptureStderr();
    EXPECT_EQ(database_save_player(saved_db, p.get()), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(database_reopen(saved_db), 0) << "nothing to do while the connection is not marked";
    // The mark is set by hand to make the reopen do its work; on success it clears the mark, and
    // the save after it goes through the same database object.
    saved_db->broken = 1;
    db.rows("DROP TRIGGER disk_full;");
    EXPECT_EQ(database_reopen(saved_db), 0);
    EXPECT_EQ(saved_db->broken, 0);
    EXPECT_EQ(database_save_player(saved_db, p.get()), 0);
    EXPECT_EQ(db.one("SELECT x FROM players WHERE username = 'Reopened'"), "77");
}

// A batch's saves wait for its one commit; a character whose rows cannot be
// written is left out of it and the others' rows go in.
TEST_F(DatabaseTest, ABatchCommitsOnceAndACharacterThatFailsLeavesTheOthersIn)
{
    const char* names[] = {"Batch A", "Batch B", "Batch C"};
    std::vector<std::unique_ptr<player>> players;
    for (const char* name : names) {
        players.push_back(login(name));
        players.back()->login_date = 1700000000;
        players.back()->mob.x = 90;
    }
    peek db = open_peek();
    // The trigger compares the stored name in lower case and so stops only the second character's
    // update.
    db.exec("CREATE TRIGGER bad_b BEFORE UPDATE ON players WHEN lower(OLD.username) = 'batch b' "
            "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END;");
    auto x_of = [&db](const char* name) {
        return db.one(std::string("SELECT x FROM players WHERE username = '") + name + "'");
    };
    const std::string before = x_of("Batch B");
    // The new accounts share one default x, so the value read for Batch B serves for Batch A as
    // well. If that default were 90, the later checks would pass without any save.
    ASSERT_NE(before, "90");

    database_batch_begin(&db_, DATABASE_BATCH_DURABLE);
    testing::internal::CaptureStderr();
    EXPECT_EQ(database_save_player(&db_, players[0].get()), 0);
    // The failure undoes this character's rows only: the save before it stays pending, the one
    // after it still succeeds, and the commit returns 0.
    EXPECT_EQ(database_save_player(&db_, players[1].get()), -1);
    EXPECT_EQ(database_save_player(&db_, players[2].get()), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(x_of("Batch A"), before) << "nothing is written before the commit";
    EXPECT_EQ(database_batch_commit(&db_), 0);
    EXPECT_EQ(x_of("Batch A"), "90");
    EXPECT_EQ(x_of("Batch B"), before);
    EXPECT_EQ(x_of("Batch C"), "90");
}

// A batch whose commit fails writes none of its saves; the saves after it
// commit one by one until some went through, then they are batched again.
TEST_F(DatabaseTest, AFailedBatchWritesNothingAndTheNextSavesGoOneByOne)
{
    auto p = login("Batch Fail");
    p->login_date = 1700000000;
    peek db = open_peek();
    const std::string x = "SELECT x FROM players WHERE username = 'Batch Fail'";
    const std::string first = db.one(x);

    // a reader in the middle of its transaction: the commit cannot take the file
    db.exec("BEGIN; SELECT count(*) FROM players;");
    database_batch_begin(&db_, DATABASE_BATCH_DURABLE);
    p->mob.x = 91;
    // Inside a batch 0 means only that the rows are pending. Whether they reach the file is known
    // from the commit, which fails here while the reader holds its lock.
    EXPECT_EQ(database_save_player(&db_, p.get()), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(database_batch_commit(&db_), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(db_.broken, 1);
    db.exec("COMMIT;");
    // This is read after the reader has ended its transaction, so it shows the file as it is now
    // and not what that transaction saw earlier.
    EXPECT_EQ(db.one(x), first);
    ASSERT_EQ(database_reopen(&db_), 0);

    struct step {
        int x;
        const char* before_commit;       // what another connection reads before the commit
    } steps[] = {{92, "92"}, {93, "92"}};
    // The first save after the failed batch commits by itself, so 92 is visible before the batch's
    // commit. That success brings batching back: with 93 pending, the other connection still reads
    // 92 until the commit.
    for (const step& s : steps) {
        database_batch_begin(&db_, DATABASE_BATCH_PERIODIC);
        p->mob.x = static_cast<uint16_t>(s.x);
        EXPECT_EQ(database_save_player(&db_, p.get()), 0);
        EXPECT_EQ(db.one(x), s.before_commit) << s.x;
        EXPECT_EQ(database_batch_commit(&db_), 0);
        EXPECT_EQ(db.one(x), std::to_string(s.x));
    }
}

TEST_F(DatabaseTest, FirstLoginCreatesTheAccountAndLoadsItsDefaults)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto p = login("New Hero");
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    // Both streams are captured together so that the plain password is looked for in everything
    // the first login prints.
    EXPECT_EQ(out.find(PASSWORD), std::string::npos) << out;
    EXPECT_EQ(p->password[0], '\0');

    // loaded back from the new row: the schema's defaults are in force now
    EXPECT_EQ(p->xp_multiplier, 1);
    EXPECT_EQ(p->rpg_class, 255);
    EXPECT_EQ(p->login_date, 0u);   // never logged in: the login shows the design screen
    EXPECT_NE(p->creation_date, 0u);
    EXPECT_EQ(p->mob.stat_base[SKILL_HITS], 10);
    EXPECT_EQ(p->xp[SKILL_HITS], 4000);
    EXPECT_EQ(p->mob.stat_cur[SKILL_ATTACK], 1);
    EXPECT_EQ(p->hair_colour, 2);
    EXPECT_EQ(p->leg_colour, 14);
    EXPECT_EQ(p->design_sprites[0], 1);
    EXPECT_EQ(p->design_sprites[1], 2);

    peek db = open_peek();
    std::string hash = db.one("SELECT password FROM players WHERE username = 'New Hero'");
    // rfind with position 0 tries the start of the string only, which makes it a test for the
    // prefix.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_EQ(hash.find(PASSWORD), std::string::npos);

    // the second login verifies that hash; create on an existing name adds nothing
    login("new hero");
    auto again = make_player("NEW HERO");
    // The spelling differs from the stored one only in case and counts as the same name. The
    // refused record has its plain password wiped too.
    EXPECT_EQ(database_create_player(&db_, again.get()), DATABASE_NAME_EXISTS);
    EXPECT_EQ(again->password[0], '\0');
    EXPECT_EQ(db.one("SELECT count(*) FROM players"), "1");
}

TEST_F(DatabaseTest, LoginsCheckedElsewhereFindTheHashThenLoad)
{
    // no account yet: nothing found, and a first login creates it from the
    // hash made for it, loading the new row in the same transaction
    char stored[PASSWORD_HASH_SIZE];
    auto fresh = make_player("Pooled One");
    EXPECT_EQ(database_find_password(&db_, fresh.get(), stored, sizeof(stored)), 0);
    char hash[PASSWORD_HASH_SIZE];
    ASSERT_EQ(password_hash(&g_server.hash_params, "somesaltsomesalt", PASSWORD, hash, sizeof(hash)), 0);
    // The last argument decides what happens: a hash means a new account is to be made with it,
    // while null means the account must exist already and is only loaded.
    ASSERT_EQ(database_load_checked_player(&db_, fresh.get(), hash), 0);
    EXPECT_EQ(fresh->rpg_class, 255);
    EXPECT_EQ(fresh->mob.stat_base[SKILL_HITS], 10);

    // now the stored hash is found, it verifies the password, and a checked
    // load of the existing account needs no password at all
    auto again = make_player("POOLED ONE", "");
    ASSERT_EQ(database_find_password(&db_, again.get(), stored, sizeof(stored)), 1);
    EXPECT_EQ(password_verify(&g_server.hash_params, stored, PASSWORD), 0);
    EXPECT_EQ(database_load_checked_player(&db_, again.get(), nullptr), 0);
    login("pooled one");

    // a second newcomer of the name is refused and changes nothing
    auto racer = make_player("Pooled One");
    // This stands for two first logins of one name that both found no account. The one that comes
    // second brings a hash, meets the existing row and gets the name-exists result.
    EXPECT_EQ(database_load_checked_player(&db_, racer.get(), hash), DATABASE_NAME_EXISTS);
    EXPECT_EQ(racer->login_date, 0u);
    peek db = open_peek();
    EXPECT_EQ(db.one("SELECT count(*) FROM players"), "1");

    // a checked load of a name without an account fails: it never creates one
    auto ghost = make_player("Nobody Here");
    EXPECT_EQ(database_load_checked_player(&db_, ghost.get(), nullptr), -1);
    EXPECT_EQ(db.one("SELECT count(*) FROM players"), "1");
}

TEST_F(DatabaseTest, SaveAndReloadKeepsEveryField)
{
    auto p = login("Round Trip");
    fill_character(p.get());
    ASSERT_EQ(database_save_player(&db_, p.get()), 0);
    // columns the server reads but never writes
    peek db = open_peek();
    db.exec("UPDATE players SET xp_multiplier = 3, rank = 2, creation_date = 1600000000");

    auto q = login("round trip");
    EXPECT_EQ(q->rpg_class, 3);
    EXPECT_EQ(q->xp_multiplier, 3);
    EXPECT_EQ(q->rank, 2);
    EXPECT_EQ(q->creation_date, 1600000000u);
    EXPECT_EQ(q->play_time, 123456u);
    EXPECT_EQ(q->login_date, 1700000000u);
    EXPECT_EQ(q->ban_end_date, 1800000000u);
    EXPECT_EQ(q->mob.x, 120);
    EXPECT_EQ(q->mob.y, 1500);
    EXPECT_EQ(q->quest_points, 17);
    EXPECT_EQ(q->game_settings[0], 1);
    EXPECT_EQ(q->game_settings[1], 1);
    EXPECT_EQ(q->block_public, 1);
    EXPECT_EQ(q->block_private, 0);
    EXPECT_EQ(q->block_trade, 1);
    EXPECT_EQ(q->block_duel, 1);
    EXPECT_EQ(q->hair_colour, 5);
    EXPECT_EQ(q->top_colour, 6);
    EXPECT_EQ(q->leg_colour, 7);
    EXPECT_EQ(q->skin_colour, 3);
    EXPECT_EQ(q->gender, 1);
    EXPECT_EQ(q->design_sprites[0], 6);
    EXPECT_EQ(q->design_sprites[1], 5);
    EXPECT_EQ(q->skull_timer, 900);
    // fill_character never sets this, so the 1 comes from the stored timer of 900.
    EXPECT_EQ(q->skulled, 1);
    for (int i = 0; i < MAX_SKILL_ID; i++) {
        EXPECT_EQ(q->mob.stat_cur[i], p->mob.stat_cur[i]) << i;
        EXPECT_EQ(q->mob.stat_base[i], p->mob.stat_base[i]) << i;
        EXPECT_EQ(q->xp[i], p->xp[i]) << i;
    }
    ASSERT_EQ(q->vars.size(), 2u); // the variable of value 0 has no row
    EXPECT_EQ(q->vars[0].name, "quest_stage");
    EXPECT_EQ(q->vars[0].value, 4);
    EXPECT_EQ(q->vars[1].name, "door_open");
    EXPECT_EQ(q->vars[1].value, 1);
    ASSERT_EQ(q->friend_count, MAX_FRIENDS);
    EXPECT_EQ(0, std::memcmp(q->friends, p->friends, sizeof(p->friends)));
    ASSERT_EQ(q->ignore_count, 2);
    EXPECT_EQ(q->ignores[0], p->ignores[0]);
    EXPECT_EQ(q->ignores[1], p->ignores[1]);
    ASSERT_EQ(q->inv_count, MAX_INV_SIZE);
    for (int i = 0; i < MAX_INV_SIZE; i++) {
        EXPECT_EQ(q->inventory[i].id, p->inventory[i].id) << i;
        EXPECT_EQ(q->inventory[i].amount, p->inventory[i].amount) << i;
        EXPECT_EQ(q->inventory[i].worn, p->inventory[i].worn) << i;
    }
    ASSERT_EQ(q->bank_count, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(q->bank[i].id, p->bank[i].id) << i;
        EXPECT_EQ(q->bank[i].amount, p->bank[i].amount) << i;
    }

    // the rows themselves, and the address that is written but never read
    EXPECT_EQ(db.one("SELECT login_ip FROM players"), "127.0.0.9");
    EXPECT_EQ(db.one("SELECT contact FROM players_contacts WHERE is_ignore = 1 AND slot = 1"), "Pest Two");
    // 200 friends and 2 ignored names share this table, told apart by is_ignore.
    EXPECT_EQ(db.one("SELECT count(*) FROM players_contacts"), "202");
    EXPECT_EQ(db.one("SELECT count(*) FROM players_inventory"), "30");
    EXPECT_EQ(db.one("SELECT count(*) FROM players_variables WHERE key = 'zeroed'"), "0");
}

TEST_F(DatabaseTest, NamesMatchIgnoringCase)
{
    // an account written by another tool, in capitals
    auto first = login("Case Test");
    fill_character(first.get());
    ASSERT_EQ(database_save_player(&db_, first.get()), 0);
    peek db = open_peek();
    db.exec("UPDATE players SET username = 'CASE TEST'");

    auto p = login("case test");
    EXPECT_EQ(p->quest_points, 17);
    p->quest_points = 18;
    ASSERT_EQ(database_save_player(&db_, p.get()), 0);
    // The save found the row despite the different case and left the stored spelling alone; only
    // the data changed.
    EXPECT_EQ(db.one("SELECT username, quest_points FROM players"), "CASE TEST|18");
    auto again = make_player("Case Test");
    EXPECT_EQ(database_create_player(&db_, again.get()), DATABASE_NAME_EXISTS);
    EXPECT_EQ(db.one("SELECT count(*) FROM players"), "1");
}

TEST_F(DatabaseTest, RefusedLoginsLeaveNoTransactionOpen)
{
    login("Guarded");
    // A wrong password gives 3, and the record comes back with login_date 0 and its password
    // wiped.
    auto wrong = login("Guarded", 3, "not it");
    EXPECT_EQ(wrong->login_date, 0u);
    EXPECT_EQ(wrong->password[0], '\0');

    g_server.register_required = 1;
    login("Nobody", 3);
    EXPECT_EQ(open_peek().one("SELECT count(*) FROM players WHERE username = 'Nobody'"), "0");

    // each BEGIN after those succeeds
    auto p = login("Guarded");
    // SQLite does not nest transactions, so if either refusal had left one open, the BEGIN of this
    // load would fail.
    p->quest_points = 9;
    EXPECT_EQ(database_save_player(&db_, p.get()), 0);
    EXPECT_EQ(login("Guarded")->quest_points, 9);
}

TEST_F(DatabaseTest, FailedCreateWritesNothing)
{
    g_server.hash_params = {}; // calibration failed: hashing refuses zero costs
    auto p = make_player("No Hash");
    EXPECT_EQ(database_create_player(&db_, p.get()), -1);
    EXPECT_EQ(p->password[0], '\0');
    EXPECT_EQ(login("No Hash", -1)->login_date, 0u);
    EXPECT_EQ(open_peek().one("SELECT count(*) FROM players"), "0");

    // a save of an account that does not exist fails rather than inventing one
    EXPECT_EQ(database_save_player(&db_, p.get()), -1);
    EXPECT_EQ(open_peek().one("SELECT count(*) FROM players"), "0");

    g_server.hash_params = {1, 64, 1};
    // The same name can be created once hashing works, so the failed attempts left nothing that
    // would block it.
    EXPECT_EQ(database_create_player(&db_, make_player("No Hash").get()), 0);
}

// A save that fails at any step keeps every previous row, and the next save
// after the fault is gone works.
TEST_F(DatabaseTest, FailedSaveKeepsThePreviousRows)
{
    // Each trigger breaks a different step. The inventory one fires at slot 29, when the 29 rows
    // before it are already in, so keeping the old rows depends on undoing finished work as well.
    struct fault {
        const char* what;
        const char* trigger; // makes one step of the save fail
    } faults[] = {
        {"players row", "BEFORE UPDATE ON players"},
        {"variables", "BEFORE INSERT ON players_variables"},
        {"contacts", "BEFORE INSERT ON players_contacts WHEN NEW.is_ignore = 1"},
        {"inventory", "BEFORE INSERT ON players_inventory WHEN NEW.slot = 29"},
        {"bank delete", "BEFORE DELETE ON players_bank"},
        {"bank", "BEFORE INSERT ON players_bank"},
    };
    auto p = login("Careful");
    fill_character(p.get());
    ASSERT_EQ(database_save_player(&db_, p.get()), 0);
    peek db = open_peek();
    const std::string tables[] = {"players", "players_variables", "players_contacts",
                                  "players_inventory", "players_bank"};
    std::vector<std::vector<std::string>> before;
    for (const std::string& t : tables) {
        // Sorting by the first three columns fixes the order, so rows that were deleted and
        // inserted again still compare equal.
        before.push_back(db.rows("SELECT * FROM " + t + " ORDER BY 1, 2, 3"));
    }

    for (const fault& f : faults) {
        // ABORT undoes only the statement that failed and leaves the transaction open with the
        // earlier steps in it. The old rows return only because the save rolls the whole
        // transaction back.
        db.exec(std::string("CREATE TRIGGER fault ") + f.trigger +
                " BEGIN SELECT RAISE(ABORT, 'injected fault'); END");
        // The new record differs from the stored one in position, variables, first inventory item
        // and first bank item, so a step that slipped through would change a snapshot.
        auto changed = make_player("Careful");
        fill_character(changed.get());
        changed->mob.x = 300;
        changed->vars = {{"other", 5}};
        changed->inventory[0].amount = 1;
        changed->bank[0].amount = 1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(database_save_player(&db_, changed.get()), -1) << f.what;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("injected fault"), std::string::npos) << f.what << ": " << err;
        for (size_t i = 0; i < std::size(tables); i++) {
            EXPECT_EQ(db.rows("SELECT * FROM " + tables[i] + " ORDER BY 1, 2, 3"), before[i])
                << f.what << ": " << tables[i];
        }
        db.exec("DROP TRIGGER fault");
    }

    p->mob.x = 301;
    // The bank shrinks from three entries to one, so the save after the faults has to delete rows
    // as well as write them.
    p->bank_count = 1;
    ASSERT_EQ(database_save_player(&db_, p.get()), 0);
    EXPECT_EQ(db.one("SELECT x FROM players"), "301");
    EXPECT_EQ(db.one("SELECT count(*) FROM players_bank"), "1");
}

TEST_F(DatabaseTest, SaveReplacesTheLists)
{
    auto p = login("Spender");
    fill_character(p.get());
    ASSERT_EQ(database_save_player(&db_, p.get()), 0);

    p->bank_count = 0;
    // Only the count changes; the old items still sit in the array behind it and must not be
    // written. What remains is slot 0 with item 10.
    p->inv_count = 1;
    p->friend_count = 0;
    p->ignore_count = 0;
    // Assigning the list directly lets a zero entry stay in it, so the save itself has to leave it
    // out and also remove the older quest_stage row.
    p->vars = {{"quest_stage", 0}, {"door_open", 2}};
    ASSERT_EQ(database_save_player(&db_, p.get()), 0);

    peek db = open_peek();
    EXPECT_EQ(db.one("SELECT count(*) FROM players_bank"), "0");
    EXPECT_EQ(db.one("SELECT count(*) FROM players_contacts"), "0");
    EXPECT_EQ(db.rows("SELECT slot, item_id FROM players_inventory"), std::vector<std::string>{"0|10"});
    EXPECT_EQ(db.rows("SELECT key, value FROM players_variables"), std::vector<std::string>{"door_open|2"});
    auto q = login("Spender");
    EXPECT_EQ(q->bank_count, 0);
    ASSERT_EQ(q->vars.size(), 1u);
    EXPECT_EQ(q->vars[0].name, "door_open");
}

// A load that fails after the players row leaves login_date 0: the record
// is then never saved, so its empty lists cannot replace the stored ones.
TEST_F(DatabaseTest, FailedLoadIsMarkedNotLoaded)
{
    auto p = login("Half Loaded");
    fill_character(p.get());
    ASSERT_EQ(database_save_player(&db_, p.get()), 0);
    peek db = open_peek();
    for (const char* table : {"players_variables", "players_contacts", "players_inventory", "players_bank"}) {
        // With the table renamed the players row still loads but the query for this list fails.
        // The stored login date is 1700000000, so the 0 checked below was put there by the failed
        // load.
        db.exec(std::string("ALTER TABLE ") + table + " RENAME TO moved_away");
        auto q = make_player("Half Loaded");
        testing::internal::CaptureStderr();
        EXPECT_EQ(database_load_player(&db_, q.get()), -1) << table;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("error fetching"), std::string::npos) << err;
        EXPECT_EQ(q->login_date, 0u) << table;
        EXPECT_EQ(q->password[0], '\0');
        // The name goes back before the next round, so only one table is missing at a time.
        db.exec(std::string("ALTER TABLE moved_away RENAME TO ") + table);
    }
    auto q = login("Half Loaded");
    EXPECT_EQ(q->login_date, 1700000000u);
    EXPECT_EQ(q->inv_count, MAX_INV_SIZE);
}

TEST_F(DatabaseTest, RowsOutsideTheListsAreSkipped)
{
    auto p = login("Odd Rows");
    peek db = open_peek();
    std::string id = db.one("SELECT id FROM players");
    // The inventory has slots 0 to 29, so -1, 30 and 1000000 are dropped while items 3 and 4, in
    // the first and last slot, stay.
    db.exec("INSERT INTO players_inventory (player_id, slot, item_id, amount) VALUES "
            "(" + id + ", -1, 1, 1), (" + id + ", 30, 2, 1), (" + id + ", 0, 3, 1), "
            "(" + id + ", 29, 4, 1), (" + id + ", 1000000, 5, 1)");
    // Slot 95 is the last of the bank and 96 is dropped. The row for slot 95 is inserted before
    // the one for slot 2, yet item 7 must load first, since the order follows the slot.
    db.exec("INSERT INTO players_bank (player_id, slot, item_id, amount) VALUES "
            "(" + id + ", 96, 1, 1), (" + id + ", 95, 6, 8), (" + id + ", 2, 7, 9)");
    // Friends have slots 0 to 199 and ignored names 0 to 99, so one name of each is kept. The row
    // with is_ignore 2 belongs to neither list and is skipped.
    db.exec("INSERT INTO players_contacts (player_id, is_ignore, slot, contact) VALUES "
            "(" + id + ", 0, 200, 'far'), (" + id + ", 0, 199, 'last friend'), "
            "(" + id + ", 1, 100, 'far'), (" + id + ", 1, 99, 'last pest'), "
            "(" + id + ", 2, 0, 'strange')");

    testing::internal::CaptureStdout();
    auto q = login("Odd Rows");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("warning:"), std::string::npos);
    // the rows inside the lists come packed to the front, in slot order
    ASSERT_EQ(q->inv_count, 2);
    EXPECT_EQ(q->inventory[0].id, 3);
    EXPECT_EQ(q->inventory[1].id, 4);
    ASSERT_EQ(q->bank_count, 2);
    EXPECT_EQ(q->bank[0].id, 7);
    EXPECT_EQ(q->bank[1].id, 6);
    EXPECT_EQ(q->bank[1].amount, 8);
    ASSERT_EQ(q->friend_count, 1);
    EXPECT_EQ(q->friends[0], encode_username("last friend"));
    ASSERT_EQ(q->ignore_count, 1);
    EXPECT_EQ(q->ignores[0], encode_username("last pest"));
}

TEST_F(DatabaseTest, OperationsWithoutAConnectionFail)
{
    // This handle was never opened: each operation returns -1 instead of using a null connection,
    // and closing it is allowed.
    database closed;
    auto p = make_player("Lonely");
    EXPECT_EQ(database_load_player(&closed, p.get()), -1);
    EXPECT_EQ(database_create_player(&closed, p.get()), -1);
    EXPECT_EQ(database_save_player(&closed, p.get()), -1);
    database_close(&closed);
    database_close(&db_); // twice is harmless: TearDown closes again
    EXPECT_EQ(database_load_player(&db_, p.get()), -1);
}

} // namespace
