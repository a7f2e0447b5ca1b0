/*
 * Keeps player accounts and characters in one SQLite file through statements prepared once at
 * start-up. An operation checks the name, opens a transaction guard, borrows prepared statements
 * through guards that reset them, and rolls back unless it reaches its commit. A load reads the
 * main row and then the lists keyed by the account's id; a save updates that row, takes the id
 * from it, and replaces the lists. Saves can be gathered between a batch begin and a batch commit,
 * where they share one transaction and each becomes a savepoint. The flags on the database object
 * carry a failed batch over to the next one and to the reopen. Under the write-ahead journal, a
 * background thread with its own connection does the checkpoints.
 */
#include "database.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <system_error>
#include <thread>
#include <vector>

#include "codec.h"
#include "contacts.h"
#include "hash.h"
#include "player.h"
#include "server.h"
#include "stat.h"
#include "util.h"

// Shared by the owner and the checkpoint thread. The thread uses conn without the lock, so conn
// may be closed only after the thread has been joined.
struct database_checkpointer {
    sqlite3* conn = nullptr;             // its own connection to the file
    std::mutex lock;                     // guards stop
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

namespace {

constexpr int NAME_TEXT_SIZE = 32;       // decoded base-37 name with room to spare
// The pause between two checkpoints, counted from the end of one to the start of the next. A stop
// request cuts it short.
constexpr auto CHECKPOINT_EVERY = std::chrono::milliseconds(1000);

// Statements 1 and 7 name every skill column; the rest are fixed texts.
std::string load_player_sql()
{
    // The column order here and the load_column enum have to change together, because rows are
    // read by position. The password is fetched as well, since the login check and
    // database_find_password use this same statement.
    std::string sql =
        "SELECT `id`, `password`, `rpg_class`, `xp_multiplier`, `rank`, `creation_date`, "
        "`play_time`, `login_date`, `ban_end_date`, `x`, `y`, `quest_points`, `camera_auto`, "
        "`one_mouse_button`, `block_public`, `block_private`, `block_trade`, `block_duel`, "
        "`hair_colour`, `top_colour`, `leg_colour`, `skin_colour`, `gender`, `head_sprite`, "
        "`body_sprite`, `skull_timer`, ";
    // Each skill adds three columns in the order current, base, xp, which copy_player_row relies
    // on. The names go into the SQL as they are, so each must match the start of real column names
    // in the schema.
    for (int i = 0; i < MAX_SKILL_ID; i++) {
        const std::string s = SKILL_NAMES[i];
        sql += "`" + s + "_current`, `" + s + "_base`, `" + s + "_xp`";
        // The last skill gets a space instead of a comma, since a comma before FROM would be a
        // syntax error.
        sql += i + 1 < MAX_SKILL_ID ? ", " : " ";
    }
    // Lowering both sides makes the lookup ignore case, as the save and the name check do too.
    sql += "FROM `players` WHERE lower(username) = lower(?)";
    return sql;
}

// The order of the placeholders is the order in which save_player_row binds its values. Experience
// multiplier, rank and creation date are loaded but not listed here, so a change to them on a
// running player is not stored by a save.
std::string save_player_sql()
{
    std::string sql =
        "UPDATE `players` SET `rpg_class` = ?, `play_time` = ?, `login_date` = ?, "
        "`ban_end_date` = ?, `x` = ?, `y` = ?, `quest_points` = ?, `login_ip` = ?, "
        "`camera_auto` = ?, `one_mouse_button` = ?, `block_public` = ?, `block_private` = ?, "
        "`block_trade` = ?, `block_duel` = ?, `hair_colour` = ?, `top_colour` = ?, "
        "`leg_colour` = ?, `skin_colour` = ?, `gender` = ?, `head_sprite` = ?, "
        "`body_sprite` = ?, `skull_timer` = ?, ";
    for (int i = 0; i < MAX_SKILL_ID; i++) {
        const std::string s = SKILL_NAMES[i];
        sql += "`" + s + "_current` = ?, `" + s + "_base` = ?, `" + s + "_xp` = ?";
        sql += i + 1 < MAX_SKILL_ID ? ", " : " ";
    }
    // RETURNING hands back the account's id in the same step, which the list statements need. When
    // no account has the name, the step ends without a row, and that is how a save notices it.
    sql += " WHERE lower(username) = lower(?) RETURNING `id`";
    return sql;
}

// Column order of statement 1.
enum load_column : int {
    // Positions count from 0, as SQLite's column functions do. Twenty-six fixed columns come
    // first, so COL_FIRST_SKILL is 26; a new fixed column goes before it, here and in
    // load_player_sql alike.
    COL_ID, COL_PASSWORD, COL_RPG_CLASS, COL_XP_MULTIPLIER, COL_RANK, COL_CREATION_DATE,
    COL_PLAY_TIME, COL_LOGIN_DATE, COL_BAN_END_DATE, COL_X, COL_Y, COL_QUEST_POINTS,
    COL_CAMERA_AUTO, COL_ONE_MOUSE_BUTTON, COL_BLOCK_PUBLIC, COL_BLOCK_PRIVATE, COL_BLOCK_TRADE,
    COL_BLOCK_DUEL, COL_HAIR_COLOUR, COL_TOP_COLOUR, COL_LEG_COLOUR, COL_SKIN_COLOUR, COL_GENDER,
    COL_HEAD_SPRITE, COL_BODY_SPRITE, COL_SKULL_TIMER, COL_FIRST_SKILL,
};

// Returns a borrowed pointer; db->statements stays the owner, so callers reset the statement but
// never finalize it.
sqlite3_stmt* statement(database* db, database_statement which)
{
    return db->statements[which].get();
}

// Every statement an operation touches is reset and unbound when the
// operation ends, on its error paths too, so the next one finds it clean.
class statement_guard {
public:
    explicit statement_guard(sqlite3_stmt* stmt) : stmt_(stmt) {}
    statement_guard(const statement_guard&) = delete;
    statement_guard& operator=(const statement_guard&) = delete;
    ~statement_guard()
    {
        // The result is dropped because sqlite3_reset only repeats the error of the last step.
        // Guards are declared after the transaction guard in the same scope, so they run first and
        // no statement is still active when the rollback comes.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    sqlite3_stmt* stmt_;
};

// A transaction that rolls back unless it was committed: an operation that
// fails after BEGIN leaves neither an open transaction nor half its writes.
// Inside a transaction already open (a batch of saves) it is a savepoint:
// a failure undoes this operation's writes and keeps the others'.
class transaction_guard {
public:
    explicit transaction_guard(sqlite3* conn) : conn_(conn) {}
    transaction_guard(const transaction_guard&) = delete;
    transaction_guard& operator=(const transaction_guard&) = delete;
    ~transaction_guard()
    {
        // A failed COMMIT, or an error such as a full disk, may already
        // have ended the transaction itself.
        if (!open_ || sqlite3_get_autocommit(conn_) != 0) {
            return;
        }
        // ROLLBACK TO undoes the writes but leaves the savepoint itself on the stack, so a RELEASE
        // has to follow before the outer transaction can go on normally.
        if (!nested_) {
            database_transaction(conn_, DATABASE_ROLLBACK);
        } else if (database_transaction(conn_, DATABASE_ROLLBACK_TO) < 0 ||
                   database_transaction(conn_, DATABASE_RELEASE) < 0) {
            // what the savepoint wrote cannot be told apart: all of it goes
            database_transaction(conn_, DATABASE_ROLLBACK);
        }
    }
    int begin()
    {
        // Autocommit is off while a transaction is open, so it has to be asked before BEGIN or
        // SAVEPOINT is sent; afterwards it would read as nested in both cases.
        nested_ = sqlite3_get_autocommit(conn_) == 0;
        if (database_transaction(conn_, nested_ ? DATABASE_SAVEPOINT : DATABASE_BEGIN) < 0) {
            return -1;
        }
        // Set only after success, so a begin that failed leaves the destructor nothing to undo.
        open_ = true;
        return 0;
    }
    int commit()
    {
        // When nested, RELEASE only folds the writes into the outer transaction; they reach the
        // file with the batch's own COMMIT. After a failure open_ stays true, so the destructor
        // still rolls back.
        if (database_transaction(conn_, nested_ ? DATABASE_RELEASE : DATABASE_COMMIT) < 0) {
            return -1;
        }
        open_ = false;
        return 0;
    }

private:
    sqlite3* conn_;
    bool open_ = false;
    bool nested_ = false;
};

// synchronous=FULL is the library's default, which every other write keeps.
void set_synchronous(database* db, bool normal)
{
    const char* text = normal ? "PRAGMA synchronous=NORMAL;" : "PRAGMA synchronous=FULL;";
    // SQLite refuses to change this mode inside a transaction, so callers switch before BEGIN and
    // switch back after the transaction has ended.
    if (sqlite3_exec(db->db.get(), text, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "unable to set the synchronous mode: %s\n", sqlite3_errmsg(db->db.get()));
        return;
    }
    db->batch_light = normal ? 1 : 0;
}

// Under the write-ahead journal, the commits of an operation in its scope
// are written to the journal without waiting for the disk (see
// database_batch_begin); the full wait comes back when it ends.
class light_commits {
public:
    explicit light_commits(database* db) : db_(db)
    {
        // Does nothing when the mode is already light, for example inside a periodic batch. mine_
        // is then false, and the end of this scope leaves the mode to whoever set it.
        if (db_->sqlite_wal && db_->db && !db_->batch_light) {
            set_synchronous(db_, true);
            mine_ = db_->batch_light != 0;
        }
    }
    light_commits(const light_commits&) = delete;
    light_commits& operator=(const light_commits&) = delete;
    ~light_commits()
    {
        if (mine_ && db_->db) {
            set_synchronous(db_, false);
        }
    }

private:
    database* db_;
    bool mine_ = false;
};

// Adds the time of its scope to the database's write_us (the tick log
// reports it per tick).
class write_timer {
public:
    explicit write_timer(database* db) : db_(db), start_(std::chrono::steady_clock::now()) {}
    write_timer(const write_timer&) = delete;
    write_timer& operator=(const write_timer&) = delete;
    ~write_timer()
    {
        // The time is added, not assigned, so several operations add up until something else
        // clears the counter. Failed operations count as well, because the destructor runs on each
        // way out.
        auto took = std::chrono::steady_clock::now() - start_;
        db_->write_us += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
    }

private:
    database* db_;
    std::chrono::steady_clock::time_point start_;
};

// The login's password as terminated text, wiped from memory when done.
class password_copy {
public:
    explicit password_copy(const player* p)
    {
        // The field may be filled to its last byte with no terminator, so the length is bounded by
        // the field's size. The buffer is one byte longer than PLAYER_PASSWORD_SIZE to hold the
        // terminator.
        size_t len = strnlen(p->password, sizeof(p->password));
        std::memcpy(text_, p->password, len);
        text_[len] = '\0';
    }
    password_copy(const password_copy&) = delete;
    password_copy& operator=(const password_copy&) = delete;
    // explicit_bzero is used because a plain memset of memory about to go out of use may be
    // dropped by the optimizer.
    ~password_copy() { explicit_bzero(text_, sizeof(text_)); }
    const char* c_str() const { return text_; }

private:
    char text_[PLAYER_PASSWORD_SIZE + 1] = {};
};

// Clears the player's password field on every way out of an operation.
class password_wipe {
public:
    explicit password_wipe(player* p) : p_(p) {}
    password_wipe(const password_wipe&) = delete;
    password_wipe& operator=(const password_wipe&) = delete;
    // Since this empties the player's own field, a caller cannot use the password again after a
    // create or load, whether it succeeded or not.
    ~password_wipe() { explicit_bzero(p_->password, sizeof(p_->password)); }

private:
    player* p_;
};

// Returns 0 or -1 so calls can be chained with && or ||. Parameter indexes count from 1, unlike
// column indexes, which count from 0.
int bind_int(sqlite3* conn, sqlite3_stmt* stmt, int index, int value)
{
    if (sqlite3_bind_int(stmt, index, value) != SQLITE_OK) {
        std::fprintf(stderr, "unable to bind int: %s\n", sqlite3_errmsg(conn));
        return -1;
    }
    return 0;
}

int bind_int64(sqlite3* conn, sqlite3_stmt* stmt, int index, int64_t value)
{
    if (sqlite3_bind_int64(stmt, index, value) != SQLITE_OK) {
        std::fprintf(stderr, "unable to bind int64: %s\n", sqlite3_errmsg(conn));
        return -1;
    }
    return 0;
}

int bind_text(sqlite3* conn, sqlite3_stmt* stmt, int index, const char* text)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy at once, so callers may pass local buffers
    // that are reused or gone before the step. The length -1 means the text must be terminated.
    if (sqlite3_bind_text(stmt, index, text, -1, SQLITE_TRANSIENT) != SQLITE_OK) {
        std::fprintf(stderr, "unable to bind text: %s\n", sqlite3_errmsg(conn));
        return -1;
    }
    return 0;
}

// Steps an INSERT, which must report done; prints message with the error.
int step_done(sqlite3* conn, sqlite3_stmt* stmt, const char* message)
{
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        // message is used as the printf format and must hold exactly one %s for SQLite's error
        // text.
        std::fprintf(stderr, message, sqlite3_errmsg(conn));
        return -1;
    }
    // This clears the bindings too, so a loop has to bind each parameter again for the next row.
    // DELETE statements are run through here as well.
    return database_reset(conn, stmt);
}

// Inside an open transaction: creates the account unless the name exists,
// with the given encoded hash or, without one, a hash of p's password made
// here. 1 created, 0 already there, -1 failure.
int create_account(database* db, player* p, const char* name, const char* given_hash = nullptr)
{
    sqlite3* conn = db->db.get();
    // The name is looked up first so that a taken name gives 0 and not a constraint error. The
    // look-up ignores case: with an account "Bob", creating "bob" gives 0.
    sqlite3_stmt* exists = statement(db, DATABASE_USERNAME_EXISTS);
    statement_guard exists_guard(exists);
    if (bind_text(conn, exists, 1, name) < 0) {
        return -1;
    }
    int rc = sqlite3_step(exists);
    std::printf("trying to create %s\n", name);
    if (rc == SQLITE_ROW) {
        return database_reset(conn, exists) < 0 ? -1 : 0;
    }
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "error checking username in database: %s\n", sqlite3_errmsg(conn));
        return -1;
    }
    // Ends the look-up before the insert, so no read is left open on the connection while it
    // writes.
    if (database_reset(conn, exists) < 0) {
        return -1;
    }

    sqlite3_stmt* insert = statement(db, DATABASE_CREATE_PLAYER);
    statement_guard insert_guard(insert);
    if (bind_text(conn, insert, 1, name) < 0) {
        return -1;
    }
    // Declared outside the block below because given_hash points into it until the text has been
    // bound.
    char hash[PASSWORD_HASH_SIZE];
    if (given_hash == nullptr) {
        char salt[PASSWORD_SALT_SIZE];
        // Each account gets a fresh salt, so two accounts with the same password end up with
        // different hashes.
        random_salt(salt, sizeof(salt));
        // Lives only in this block, so the plain copy is wiped before the insert runs.
        password_copy password(p);
        if (password_hash(&g_server.hash_params, salt, password.c_str(), hash, sizeof(hash)) < 0) {
            std::fprintf(stderr, "password hashing failure\n");
            return -1;
        }
        given_hash = hash;
    }
    if (bind_text(conn, insert, 2, given_hash) < 0) {
        return -1;
    }
    // Only the name and the hash are given; the other columns take the schema's defaults, which is
    // why a first login reads the new row back.
    if (step_done(conn, insert, "unable to create player: %s\n") < 0) {
        return -1;
    }
    return 1;
}

uint32_t column_u32(sqlite3_stmt* stmt, int col)
{
    // Dates and play time are unsigned and are saved as 64-bit integers. A value such as
    // 3000000000, too big for a signed int, therefore comes back unchanged.
    return static_cast<uint32_t>(sqlite3_column_int64(stmt, col));
}

// Copies the columns of statement 1's row into the player.
void copy_player_row(sqlite3_stmt* row, player* p)
{
    // The casts keep only the low bits: a stored 300 would become 44 in an 8-bit field. Values
    // outside a field's range are not reported.
    p->rpg_class = static_cast<uint8_t>(sqlite3_column_int(row, COL_RPG_CLASS));
    p->xp_multiplier = static_cast<uint8_t>(sqlite3_column_int(row, COL_XP_MULTIPLIER));
    p->rank = static_cast<uint8_t>(sqlite3_column_int(row, COL_RANK));
    p->creation_date = column_u32(row, COL_CREATION_DATE);
    p->play_time = column_u32(row, COL_PLAY_TIME);
    p->login_date = column_u32(row, COL_LOGIN_DATE);
    p->ban_end_date = column_u32(row, COL_BAN_END_DATE);
    p->mob.x = static_cast<uint16_t>(sqlite3_column_int(row, COL_X));
    p->mob.y = static_cast<uint16_t>(sqlite3_column_int(row, COL_Y));
    p->quest_points = static_cast<uint8_t>(sqlite3_column_int(row, COL_QUEST_POINTS));
    p->game_settings[0] = static_cast<uint8_t>(sqlite3_column_int(row, COL_CAMERA_AUTO));
    p->game_settings[1] = static_cast<uint8_t>(sqlite3_column_int(row, COL_ONE_MOUSE_BUTTON));
    p->block_public = static_cast<uint8_t>(sqlite3_column_int(row, COL_BLOCK_PUBLIC));
    p->block_private = static_cast<uint8_t>(sqlite3_column_int(row, COL_BLOCK_PRIVATE));
    p->block_trade = static_cast<uint8_t>(sqlite3_column_int(row, COL_BLOCK_TRADE));
    p->block_duel = static_cast<uint8_t>(sqlite3_column_int(row, COL_BLOCK_DUEL));
    p->hair_colour = static_cast<uint8_t>(sqlite3_column_int(row, COL_HAIR_COLOUR));
    p->top_colour = static_cast<uint8_t>(sqlite3_column_int(row, COL_TOP_COLOUR));
    p->leg_colour = static_cast<uint8_t>(sqlite3_column_int(row, COL_LEG_COLOUR));
    p->skin_colour = static_cast<uint8_t>(sqlite3_column_int(row, COL_SKIN_COLOUR));
    p->gender = static_cast<uint8_t>(sqlite3_column_int(row, COL_GENDER));
    p->design_sprites[0] = static_cast<uint8_t>(sqlite3_column_int(row, COL_HEAD_SPRITE));
    p->design_sprites[1] = static_cast<uint8_t>(sqlite3_column_int(row, COL_BODY_SPRITE));
    p->skull_timer = static_cast<int16_t>(sqlite3_column_int(row, COL_SKULL_TIMER));
    // The flag has no column of its own; it follows from the timer, and a timer of 0 means not
    // skulled.
    p->skulled = p->skull_timer != 0 ? 1 : 0;
    for (int i = 0; i < MAX_SKILL_ID; i++) {
        // With 26 fixed columns, skill 2 starts at 26 + 2 * 3 = 32: current in 32, base in 33, xp
        // in 34.
        int col = COL_FIRST_SKILL + i * 3;
        p->mob.stat_cur[i] = static_cast<uint8_t>(sqlite3_column_int(row, col));
        p->mob.stat_base[i] = static_cast<uint8_t>(sqlite3_column_int(row, col + 1));
        p->xp[i] = sqlite3_column_int(row, col + 2);
    }
}

// Rows of one list arrive by slot; a slot outside the list is skipped, a
// slot seen twice keeps its last row, and the filled slots are packed to
// the front in slot order so the count always matches the used entries.
template <typename T, int N>
class slot_list {
public:
    // false when the slot lies outside the list
    bool put(int64_t slot, const T& value)
    {
        // The slot is tested as the full 64-bit value from the row, before any narrowing, so a
        // huge stored number cannot wrap round into a valid index.
        if (slot < 0 || slot >= N) {
            return false;
        }
        entries_[slot] = value;
        used_[slot] = true;
        return true;
    }
    // Writes the filled entries to out and returns their count.
    int pack(T* out) const
    {
        // Rows in slots 0, 3 and 5 go to out[0], out[1] and out[2], and the result is 3. The next
        // save then writes them back as slots 0, 1 and 2, so gaps do not come back. out must have
        // room for N entries.
        int n = 0;
        for (int i = 0; i < N; i++) {
            if (used_[i]) {
                out[n++] = entries_[i];
            }
        }
        return n;
    }

private:
    T entries_[N] = {};
    bool used_[N] = {};
};

void warn_slot(const char* list, int64_t slot)
{
    // A skipped row does not fail the load, and because a save deletes and rewrites the list, the
    // row is gone from the file after the next one.
    std::printf("warning: skipped %s row with slot %lld outside the list\n", list,
                static_cast<long long>(slot));
}

// Steps a fetch statement to its end; each row goes to take. -1 after
// printing message when the query ends with an error.
template <typename F>
int fetch_rows(sqlite3* conn, sqlite3_stmt* stmt, const char* message, F take)
{
    // The row's text pointers are valid only until the next step, so take has to copy or convert
    // what it keeps.
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        take(stmt);
    }
    // No reset happens on this path; the caller's statement_guard does it. message is a printf
    // format with one %s.
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, message, sqlite3_errmsg(conn));
        return -1;
    }
    return database_reset(conn, stmt);
}

// Statements 2 to 5: variables, contacts, inventory and bank of one account.
int load_lists(database* db, player* p, int64_t id)
{
    // Variables go into the player as their rows arrive, while the other lists are collected aside
    // first. The caller has already opened the transaction, so all four queries see the same state
    // of the file.
    sqlite3* conn = db->db.get();

    sqlite3_stmt* vars = statement(db, DATABASE_LOAD_VARIABLES);
    statement_guard vars_guard(vars);
    if (bind_int64(conn, vars, 1, id) < 0) {
        return -1;
    }
    int rc = fetch_rows(conn, vars, "error fetching variables: %s\n", [p](sqlite3_stmt* row) {
        // The text is null when the column is NULL; such a row is skipped without a message.
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
        if (key != nullptr) {
            player_set_var(p, key, sqlite3_column_int(row, 1));
        }
    });
    if (rc < 0) {
        return -1;
    }

    sqlite3_stmt* contacts = statement(db, DATABASE_LOAD_CONTACTS);
    statement_guard contacts_guard(contacts);
    if (bind_int64(conn, contacts, 1, id) < 0) {
        return -1;
    }
    auto friends = std::make_unique<slot_list<uint64_t, MAX_FRIENDS>>();
    auto ignores = std::make_unique<slot_list<uint64_t, MAX_IGNORES>>();
    rc = fetch_rows(conn, contacts, "error fetching contacts: %s\n", [&](sqlite3_stmt* row) {
        // Friends and ignores share one table, told apart by this column. Any value other than 0
        // or 1 fits neither list and the row is dropped.
        int is_ignore = sqlite3_column_int(row, 0);
        int64_t slot = sqlite3_column_int64(row, 1);
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
        if (name == nullptr || (is_ignore != 0 && is_ignore != 1)) {
            return;
        }
        // Names are stored as text and turned back into base-37 numbers here, the reverse of what
        // database_save_contacts does.
        bool stored = is_ignore == 0 ? friends->put(slot, encode_username(name))
                                     : ignores->put(slot, encode_username(name));
        if (!stored) {
            warn_slot(is_ignore == 0 ? "friend" : "ignore", slot);
        }
    });
    if (rc < 0) {
        return -1;
    }

    sqlite3_stmt* inv = statement(db, DATABASE_LOAD_INVENTORY);
    statement_guard inv_guard(inv);
    if (bind_int64(conn, inv, 1, id) < 0) {
        return -1;
    }
    // Packing keeps slot order but closes gaps, so the player's items stay in the order they were
    // saved.
    slot_list<inv_slot, MAX_INV_SIZE> inventory;
    rc = fetch_rows(conn, inv, "error fetching inventory: %s\n", [&](sqlite3_stmt* row) {
        int64_t slot = sqlite3_column_int64(row, 0);
        inv_slot item;
        item.id = static_cast<uint16_t>(sqlite3_column_int(row, 1));
        item.amount = sqlite3_column_int(row, 2);
        item.worn = static_cast<uint8_t>(sqlite3_column_int(row, 3));
        if (!inventory.put(slot, item)) {
            warn_slot("inventory", slot);
        }
    });
    if (rc < 0) {
        return -1;
    }

    sqlite3_stmt* bank_stmt = statement(db, DATABASE_LOAD_BANK);
    statement_guard bank_guard(bank_stmt);
    if (bind_int64(conn, bank_stmt, 1, id) < 0) {
        return -1;
    }
    slot_list<bank_slot, MAX_BANK_SIZE> bank;
    rc = fetch_rows(conn, bank_stmt, "error fetching bank: %s\n", [&](sqlite3_stmt* row) {
        int64_t slot = sqlite3_column_int64(row, 0);
        bank_slot item;
        item.id = static_cast<uint16_t>(sqlite3_column_int(row, 1));
        item.amount = sqlite3_column_int(row, 2);
        if (!bank.put(slot, item)) {
            warn_slot("bank", slot);
        }
    });
    if (rc < 0) {
        return -1;
    }

    // The player's lists and counts are written only once all four queries have succeeded, so an
    // error before this point leaves them as they were. No count can exceed its list's size,
    // because put refuses slots beyond it.
    p->friend_count = static_cast<uint16_t>(friends->pack(p->friends));
    p->ignore_count = static_cast<uint16_t>(ignores->pack(p->ignores));
    p->inv_count = static_cast<uint8_t>(inventory.pack(p->inventory));
    p->bank_count = static_cast<uint16_t>(bank.pack(p->bank));
    return 0;
}

// Binds and steps statement 7; the account's id goes to *id.
int save_player_row(database* db, const player* p, const char* name, int64_t* id)
{
    sqlite3* conn = db->db.get();
    sqlite3_stmt* st = statement(db, DATABASE_SAVE_PLAYER);
    statement_guard guard(st);
    // The player's address may fill its field without a terminator; the extra zeroed byte supplies
    // one for bind_text.
    char address[PLAYER_ADDRESS_SIZE + 1] = {};
    std::memcpy(address, p->address, strnlen(p->address, sizeof(p->address)));

    // n walks the placeholders of save_player_sql from left to right. The && chain is evaluated in
    // order and stops at the first failure, so each value meets its own index. The fixed part uses
    // 1 to 22, so the skills start at 23.
    int n = 1;
    bool ok = bind_int(conn, st, n++, p->rpg_class) == 0 &&
              bind_int64(conn, st, n++, p->play_time) == 0 &&
              bind_int64(conn, st, n++, p->login_date) == 0 &&
              bind_int64(conn, st, n++, p->ban_end_date) == 0 &&
              bind_int(conn, st, n++, p->mob.x) == 0 && bind_int(conn, st, n++, p->mob.y) == 0 &&
              bind_int(conn, st, n++, p->quest_points) == 0 &&
              bind_text(conn, st, n++, address) == 0 &&
              bind_int(conn, st, n++, p->game_settings[0]) == 0 &&
              bind_int(conn, st, n++, p->game_settings[1]) == 0 &&
              bind_int(conn, st, n++, p->block_public) == 0 &&
              bind_int(conn, st, n++, p->block_private) == 0 &&
              bind_int(conn, st, n++, p->block_trade) == 0 &&
              bind_int(conn, st, n++, p->block_duel) == 0 &&
              bind_int(conn, st, n++, p->hair_colour) == 0 &&
              bind_int(conn, st, n++, p->top_colour) == 0 &&
              bind_int(conn, st, n++, p->leg_colour) == 0 &&
              bind_int(conn, st, n++, p->skin_colour) == 0 &&
              bind_int(conn, st, n++, p->gender) == 0 &&
              bind_int(conn, st, n++, p->design_sprites[0]) == 0 &&
              bind_int(conn, st, n++, p->design_sprites[1]) == 0 &&
              bind_int(conn, st, n++, p->skull_timer) == 0;
    for (int i = 0; ok && i < MAX_SKILL_ID; i++) {
        ok = bind_int(conn, st, n++, p->mob.stat_cur[i]) == 0 &&
             bind_int(conn, st, n++, p->mob.stat_base[i]) == 0 &&
             bind_int(conn, st, n++, p->xp[i]) == 0;
    }
    // The name is the last placeholder, in the WHERE clause. After the skills, n stands at 23 + 3
    // * MAX_SKILL_ID, which is its index.
    if (!ok || bind_text(conn, st, n, name) < 0) {
        return -1;
    }
    int rc = sqlite3_step(st);
    // A row means the update found the account. Done without a row means no account matched, which
    // counts as a failure, so a save never creates an account.
    if (rc != SQLITE_ROW) {
        std::fprintf(stderr, "error saving player: %s\n",
                     rc == SQLITE_DONE ? "no account of that name" : sqlite3_errmsg(conn));
        return -1;
    }
    *id = sqlite3_column_int64(st, 0);
    // One step is enough: SQLite finishes all the changes of an UPDATE with RETURNING before it
    // hands out the first row.
    return database_reset(conn, st);
}

// The player's name as the text the rows are keyed by; false (after a
// message) for a name that is not a valid base-37 number, or no connection.
bool operation_ready(database* db, const player* p, char* name)
{
    if (!db->db) {
        std::fprintf(stderr, "the database is not open\n");
        return false;
    }
    // Zero stands for no name. Twelve base-37 characters stay below the top bit, as 37^12 is about
    // 6.58e18 and 2^63 about 9.22e18, so a number with that bit set is no such name.
    if (p->username == 0 || (p->username >> 63) != 0) {
        std::fprintf(stderr, "invalid username for the database\n");
        return false;
    }
    // The caller's buffer has to hold NAME_TEXT_SIZE bytes; its content is set only when the
    // result is true.
    decode_username(p->username, name);
    return true;
}

} // namespace

void database_connection_closer::operator()(sqlite3* conn) const
{
    // The v2 form accepts a connection that still has statements and delays the real close until
    // the last one is finalized.
    sqlite3_close_v2(conn);
}

void database_statement_finalizer::operator()(sqlite3_stmt* stmt) const
{
    sqlite3_finalize(stmt);
}

void database_checkpointer_stop::operator()(database_checkpointer* c) const
{
    // False when start_checkpointer gave up before the thread ran; then only the connection and
    // the object remain to be freed.
    if (c->thread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(c->lock);
            // Set under the lock so the thread cannot miss it between testing the flag and going
            // to sleep. Without that, the join could wait a whole further interval.
            c->stop = true;
        }
        c->wake.notify_one();
        // Waits for a checkpoint in progress to finish. It has to come before the close below, as
        // the thread uses that connection.
        c->thread.join();
    }
    // SQLite can hand out a connection even when opening failed, so this also frees the one from a
    // failed start; a null pointer is a harmless no-op.
    sqlite3_close_v2(c->conn);
    delete c;
}

namespace {

void run_checkpoints(database_checkpointer* c)
{
    std::unique_lock<std::mutex> hold(c->lock);
    // wait_for returns the predicate's value: false after a quiet interval, which runs a
    // checkpoint, and true once stop is set, which ends the thread.
    while (!c->wake.wait_for(hold, CHECKPOINT_EVERY, [c] { return c->stop; })) {
        // The lock is released for the disk work, so the stopping side can set its flag at once.
        // The checkpoint's result is ignored, because what it could not copy is tried again in the
        // next round.
        hold.unlock();
        // passive: copies what no reader still needs and never holds up a writer
        sqlite3_wal_checkpoint_v2(c->conn, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        hold.lock();
    }
}

// The library checkpoints inside whichever commit makes the journal cross
// its limit, and that commit waits for the disk twice; with a checkpointer
// running, the server's own connection runs none. nullptr (the library's
// checkpoints stay) when it cannot start.
std::unique_ptr<database_checkpointer, database_checkpointer_stop> start_checkpointer(const database* db)
{
    // The custom deleter owns the object from here on, so each early return below closes the
    // connection and frees the memory.
    std::unique_ptr<database_checkpointer, database_checkpointer_stop> c(new database_checkpointer());
    // Opened without the create flag: database_init has already opened the file, and this
    // connection is not meant to make a new one.
    if (sqlite3_open_v2(db->sqlite_filename.c_str(), &c->conn, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open the checkpoint connection: %s\n", sqlite3_errmsg(c->conn));
        return nullptr;
    }
    try {
        // The thread keeps a raw pointer. The object sits on the heap, so the pointer stays valid
        // when the unique_ptr is moved into the database.
        c->thread = std::thread(run_checkpoints, c.get());
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "cannot start the checkpoint thread: %s\n", e.what());
        return nullptr;
    }
    return c;
}

} // namespace

int database_init(database* db)
{
    // Any connection already open is dropped first. The new one is built in locals and moved in
    // near the end, so after a failure the database is simply closed.
    database_close(db);
    if (db->sqlite_filename.empty()) {
        // SQLite would open a temporary file and every account would vanish at exit.
        std::fprintf(stderr, "cannot open database: no sqlite_filename is set\n");
        return -1;
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open(db->sqlite_filename.c_str(), &raw);
    // SQLite usually returns a connection even when opening failed, and it must be closed too, so
    // ownership is taken before rc is tested.
    std::unique_ptr<sqlite3, database_connection_closer> conn(raw);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "cannot open database: %s\n",
                     raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        return -1;
    }

    const char* journal = db->sqlite_wal ? "PRAGMA journal_mode=WAL;" : "PRAGMA journal_mode=delete;";
    if (sqlite3_exec(raw, journal, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "unable to %s WAL: %s\n", db->sqlite_wal ? "enable" : "disable",
                     sqlite3_errmsg(raw));
        return -1;
    }

    std::vector<char> schema;
    // The path is relative to the working directory, so the server has to be started where the
    // schema lies.
    if (!file_read_text("./schema.sql", &schema, nullptr)) {
        return -1;
    }
    // This runs on every open, also on an existing file and on a reopen, so the schema's
    // statements must tolerate tables that are already there. It comes before the prepares because
    // those fail on a missing table.
    if (sqlite3_exec(raw, schema.data(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "unable to create tables: %s\n", sqlite3_errmsg(raw));
        return -1;
    }

    // Both strings must stay alive until the prepare loop is done, since the table below only
    // points into them.
    const std::string load_sql = load_player_sql();
    const std::string save_sql = save_player_sql();
    // The index of each text is its database_statement value, so the enum and this list must keep
    // the same order. The ? order in each text is also the order its callers bind by.
    const char* texts[DATABASE_STATEMENT_COUNT] = {
        "SELECT 1 FROM `players` WHERE lower(username) = lower(?)",
        load_sql.c_str(),
        "SELECT `key`, `value` FROM `players_variables` WHERE `player_id` = ?",
        "SELECT `is_ignore`, `slot`, `contact` FROM `players_contacts` WHERE `player_id` = ?",
        "SELECT `slot`, `item_id`, `amount`, `is_worn` FROM `players_inventory` WHERE `player_id` = ?",
        "SELECT `slot`, `item_id`, `amount` FROM `players_bank` WHERE `player_id` = ?",
        "INSERT INTO `players` (`username`, `password`) VALUES(?, ?)",
        save_sql.c_str(),
        "INSERT INTO `players_variables` (`player_id`, `key`, `value`) VALUES(?, ?, ?)",
        "INSERT INTO `players_contacts` (`player_id`, `is_ignore`, `slot`, `contact`) VALUES(?, ?, ?, ?)",
        "INSERT INTO `players_inventory` (`player_id`, `slot`, `item_id`, `amount`, `is_worn`) "
        "VALUES(?, ?, ?, ?, ?)",
        "INSERT INTO `players_bank` (`player_id`, `slot`, `item_id`, `amount`) VALUES(?, ?, ?, ?)",
        "DELETE FROM `players_variables` WHERE `player_id` = ?",
        "DELETE FROM `players_contacts` WHERE `player_id` = ?",
        "DELETE FROM `players_inventory` WHERE `player_id` = ?",
        "DELETE FROM `players_bank` WHERE `player_id` = ?",
    };
    // Declared after conn, so on an early return the statements are finalized before the
    // connection closes.
    std::unique_ptr<sqlite3_stmt, database_statement_finalizer> prepared[DATABASE_STATEMENT_COUNT];
    for (int i = 0; i < DATABASE_STATEMENT_COUNT; i++) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(raw, texts[i], -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "unable to prepare statement: %s\n", sqlite3_errmsg(raw));
            return -1; // the statements prepared so far go before the connection
        }
        prepared[i].reset(stmt);
    }

    // SQLite opens a file it may not write read only, without a word: every
    // save would fail later. A write that is rolled back finds out now.
    char* error = nullptr;
    if (sqlite3_exec(raw, "BEGIN; CREATE TABLE `dhc_write_check` (`x`); ROLLBACK;", nullptr, nullptr, &error) !=
        SQLITE_OK) {
        std::fprintf(stderr, "the database %s cannot be written: %s\n", db->sqlite_filename.c_str(),
                     error != nullptr ? error : sqlite3_errmsg(raw));
        sqlite3_free(error);
        // sqlite3_exec stops at the first statement that fails, so the BEGIN may still be open
        // here. If it is not, this fails without harm and its result is ignored.
        sqlite3_exec(raw, "ROLLBACK;", nullptr, nullptr, nullptr);
        for (auto& stmt : prepared) {
            stmt.reset();
        }
        return -1;
    }

    // From here on nothing can make the function fail, so the database is never left half filled.
    db->db = std::move(conn);
    for (int i = 0; i < DATABASE_STATEMENT_COUNT; i++) {
        db->statements[i] = std::move(prepared[i]);
    }
    // Clears the mark of a failed batch commit. batch_single is left alone, so saves stay in
    // transactions of their own until a batch has gone through without failures.
    db->broken = 0;
    if (db->sqlite_wal) {
        db->checkpointer = start_checkpointer(db);
        if (db->checkpointer) {
            // Turned off only when the thread is running; otherwise nothing would copy the journal
            // back into the main file and it would keep growing.
            sqlite3_wal_autocheckpoint(db->db.get(), 0);
        }
    }
    return 0;
}

int database_reopen(database* db)
{
    // Without a failed batch commit this only reports whether a connection is open: 0 if so, -1 if
    // not. It does not open a database that was closed or whose init failed.
    if (!db->broken) {
        return db->db ? 0 : -1;
    }
    return database_init(db);
}

void database_close(database* db)
{
    db->checkpointer.reset();  // before the last connection closes, which checkpoints once more
    // Saves that had joined the batch are lost here. The dead mark makes later saves of the batch
    // fail and the batch commit return -1, even if the database is opened again in between.
    if (db->batch_open) {
        db->batch_dead = 1;  // the batch's transaction goes with the connection
        db->batch_open = 0;
    }
    // The light mode belongs to the connection being closed; a new one starts with the default, so
    // the flag must not outlive it.
    db->batch_light = 0;
    // Finalized before the connection, which otherwise could not really close and would keep the
    // file open.
    for (auto& stmt : db->statements) {
        stmt.reset();
    }
    db->db.reset();
}

int database_transaction(sqlite3* conn, database_tx what)
{
    // Indexed by database_tx, so the order must match that enum. One savepoint name is enough, as
    // SQLite takes the most recent savepoint of that name.
    static constexpr const char* TEXTS[] = {"BEGIN TRANSACTION",         "COMMIT",
                                            "ROLLBACK",                  "SAVEPOINT dhc_operation",
                                            "RELEASE dhc_operation",     "ROLLBACK TO dhc_operation"};
    if (sqlite3_exec(conn, TEXTS[what], nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "unable to perform transaction: %s\n", sqlite3_errmsg(conn));
        return -1;
    }
    return 0;
}

int database_reset(sqlite3* conn, sqlite3_stmt* stmt)
{
    if (sqlite3_clear_bindings(stmt) != SQLITE_OK) {
        std::fprintf(stderr, "unable to clear statement bindings: %s\n", sqlite3_errmsg(conn));
        return -1;
    }
    // sqlite3_reset returns the error of the last step if that step failed, so a -1 here can
    // report an older error and not a failure of the reset itself.
    if (sqlite3_reset(stmt) != SQLITE_OK) {
        std::fprintf(stderr, "unable to reset statement: %s\n", sqlite3_errmsg(conn));
        return -1;
    }
    return 0;
}

// which must be a statement whose single parameter is the account's id. Deleting nothing is a
// success, so a new account with empty lists passes.
int database_delete_rows(database* db, database_statement which, int64_t player_id)
{
    sqlite3* conn = db->db.get();
    sqlite3_stmt* st = statement(db, which);
    statement_guard guard(st);
    if (bind_int64(conn, st, 1, player_id) < 0) {
        return -1;
    }
    return step_done(conn, st, "error deleting player table: %s\n");
}

int database_save_contacts(database* db, const player* p, int64_t player_id, bool ignores)
{
    // This only inserts. The rows of both kinds have to be deleted beforehand, as save_rows does,
    // or the old entries would stay beside the new ones.
    sqlite3* conn = db->db.get();
    sqlite3_stmt* st = statement(db, DATABASE_SAVE_CONTACT);
    statement_guard guard(st);
    const uint64_t* names = ignores ? p->ignores : p->friends;
    // The stored count is capped at the array's size, so a wrong count cannot make the loop read
    // past the list.
    int count = ignores ? std::min<int>(p->ignore_count, MAX_IGNORES)
                        : std::min<int>(p->friend_count, MAX_FRIENDS);
    for (int i = 0; i < count; i++) {
        char name[NAME_TEXT_SIZE];
        decode_username(names[i], name);
        // All four values are bound again for each contact, because step_done clears them. The
        // list position i becomes the slot, which restores the order on load.
        if (bind_int64(conn, st, 1, player_id) < 0 || bind_int(conn, st, 2, ignores ? 1 : 0) < 0 ||
            bind_int(conn, st, 3, i) < 0 || bind_text(conn, st, 4, name) < 0) {
            return -1;
        }
        if (step_done(conn, st, "unable to save player contact: %s\n") < 0) {
            return -1;
        }
    }
    return 0;
}

int database_create_player(database* db, player* p)
{
    password_wipe wipe(p);
    char name[NAME_TEXT_SIZE];
    if (!operation_ready(db, p, name)) {
        return -1;
    }
    transaction_guard tx(db->db.get());
    // A failed begin is folded into created, so one test below covers begin, create and commit
    // failures alike.
    int created = tx.begin() < 0 ? -1 : create_account(db, p, name);
    if (created < 0 || tx.commit() < 0) {
        return -1;
    }
    // A name already taken is an ordinary outcome: the transaction is committed without changes
    // and the caller gets a code distinct from -1.
    return created == 0 ? DATABASE_NAME_EXISTS : 0;
}

namespace {

// The load behind both login paths. check_password: compare p's password
// with the stored hash (and, with no account, create one from it unless
// register_required); otherwise the password was checked already and
// new_hash, when given, is the hash of a first login's new account.
int load_player(database* db, player* p, bool check_password, const char* new_hash)
{
    password_wipe wipe(p);
    bool loaded = false;
    // Until the whole character is in, login_date stays 0, so a half-loaded
    // player is never saved over its stored rows.
    struct login_date_guard {
        player* p;
        const bool* loaded;
        ~login_date_guard()
        {
            if (!*loaded) {
                p->login_date = 0;
            }
        }
    } date_guard{p, &loaded};

    char name[NAME_TEXT_SIZE];
    if (!operation_ready(db, p, name)) {
        return -1;
    }
    sqlite3* conn = db->db.get();
    // Holding one transaction across the row and the lists keeps them consistent with each other,
    // and lets a first login's new account vanish if a later step fails.
    transaction_guard tx(conn);
    if (tx.begin() < 0) {
        return -1;
    }
    if (new_hash != nullptr) {
        // Someone may have registered the name since the hash was made. The account is then not
        // loaded, because this player's password was never compared with its hash.
        int created = create_account(db, p, name, new_hash);
        if (created <= 0) {
            return created < 0 ? -1 : DATABASE_NAME_EXISTS;
        }
    }
    sqlite3_stmt* row = statement(db, DATABASE_LOAD_PLAYER);
    statement_guard row_guard(row);
    if (bind_text(conn, row, 1, name) < 0) {
        return -1;
    }
    int rc = sqlite3_step(row);
    bool verify = check_password;
    if (rc == SQLITE_DONE && check_password) {
        if (database_reset(conn, row) < 0) {
            return -1;
        }
        if (g_server.register_required) {
            // The same result, 3, as for a wrong password, so the caller cannot tell the two cases
            // apart by the code.
            return tx.commit() < 0 ? -1 : 3;
        }
        // A first login creates the account and loads the new row at once,
        // so the schema's defaults (the experience multiplier among them)
        // apply from this session on.
        int created = create_account(db, p, name);
        if (created < 0) {
            return -1;
        }
        // An account made just now holds this very password, so hashing it again to check is
        // skipped. If the name turned out to exist after all, the check still has to run.
        verify = created == 0;
        // The reset above cleared the name, so it is bound again before the row is read a second
        // time.
        if (bind_text(conn, row, 1, name) < 0) {
            return -1;
        }
        rc = sqlite3_step(row);
    }
    if (rc != SQLITE_ROW) {
        std::fprintf(stderr, "error loading player from database: %s\n",
                     rc == SQLITE_DONE ? "the new account is missing" : sqlite3_errmsg(conn));
        return -1;
    }
    if (verify) {
        // Points into the current row, so the comparison must be finished before the statement is
        // reset.
        const auto* stored = reinterpret_cast<const char*>(sqlite3_column_text(row, COL_PASSWORD));
        password_copy password(p);
        if (password_verify(&g_server.hash_params, stored, password.c_str()) < 0) {
            std::printf("invalid password\n");
            if (database_reset(conn, row) < 0) {
                return -1;
            }
            // A wrong password is an answer, not a failure: the transaction ends normally and 3 is
            // returned, or -1 if even that commit fails.
            return tx.commit() < 0 ? -1 : 3;
        }
    }
    copy_player_row(row, p);
    int64_t id = sqlite3_column_int64(row, COL_ID);
    // Everything wanted from the row has been copied by now, as the reset makes its columns
    // unavailable. The id found in it then selects the list rows.
    if (database_reset(conn, row) < 0 || load_lists(db, p, id) < 0 || tx.commit() < 0) {
        return -1;
    }
    // Set only after the commit. An account whose creation was rolled back must not count as
    // loaded.
    loaded = true;
    return 0;
}

} // namespace

// Returns 0 when the character is in, 3 when the password is wrong or an account must be
// registered first, and -1 on failure.
int database_load_player(database* db, player* p)
{
    return load_player(db, p, true, nullptr);
}

// Does not compare passwords, so the caller must have done it. A null new_hash expects an existing
// account and gives -1 when there is none; a hash asks for a new one and gives
// DATABASE_NAME_EXISTS if the name is taken.
int database_load_checked_player(database* db, player* p, const char* new_hash)
{
    return load_player(db, p, false, new_hash);
}

int database_create_accounts(database* db, player* const* players, const char* const* hashes, int count,
                             int* created)
{
    // Filled in first, so each entry has a defined value on every return, including those before
    // any work is done.
    for (int i = 0; i < count; i++) {
        created[i] = -1;
    }
    if (count <= 0 || !db->db) {
        return count <= 0 ? 0 : -1;
    }
    write_timer timer(db);
    // a new account holds no progress yet: it is kept as the periodic saves are
    light_commits light(db);
    // Declared after light, so it is destroyed first: the transaction has ended before the
    // synchronous mode is switched back, which SQLite would refuse inside one.
    transaction_guard tx(db->db.get());
    if (tx.begin() < 0) {
        return -1;
    }
    for (int i = 0; i < count; i++) {
        char name[NAME_TEXT_SIZE];
        if (!operation_ready(db, players[i], name)) {
            // The entry keeps its -1, so the check after the loop fails the whole call: one
            // invalid name means none of the accounts are created.
            continue;
        }
        // An entry of 0, name already taken, is not a failure: results 1, 0, 1 are committed,
        // while 1, -1, 1 ends with all three at -1.
        created[i] = create_account(db, players[i], name, hashes[i]);
        if (created[i] < 0) {
            break;
        }
    }
    for (int i = 0; i < count; i++) {
        if (created[i] < 0) {
            // one failure undoes the whole transaction: nobody was created
            for (int j = 0; j < count; j++) {
                created[j] = -1;
            }
            return -1;
        }
    }
    if (tx.commit() < 0) {
        // A failed commit leaves nothing in the file, so entries that said 1 are taken back.
        for (int i = 0; i < count; i++) {
            created[i] = -1;
        }
        return -1;
    }
    return 0;
}

int database_find_password(database* db, const player* p, char* out, size_t size)
{
    char name[NAME_TEXT_SIZE];
    if (size == 0 || !operation_ready(db, p, name)) {
        return -1;
    }
    sqlite3* conn = db->db.get();
    // Reuses the full load statement, though only its password column is read here. No transaction
    // is needed for a single read.
    sqlite3_stmt* row = statement(db, DATABASE_LOAD_PLAYER);
    statement_guard row_guard(row);
    if (bind_text(conn, row, 1, name) < 0) {
        return -1;
    }
    int rc = sqlite3_step(row);
    if (rc == SQLITE_DONE) {
        // 0 means there is no such account, 1 that the hash was copied to out, -1 a failure; out
        // is written only for 1.
        return database_reset(conn, row) < 0 ? -1 : 0;
    }
    if (rc != SQLITE_ROW) {
        std::fprintf(stderr, "error loading player from database: %s\n", sqlite3_errmsg(conn));
        return -1;
    }
    const auto* stored = reinterpret_cast<const char*>(sqlite3_column_text(row, COL_PASSWORD));
    // The length must be below size to leave room for the terminator: a hash of 63 characters
    // needs a buffer of at least 64. A longer one is refused, since a cut hash could never match.
    if (stored == nullptr || std::strlen(stored) >= size) {
        database_reset(conn, row);
        std::fprintf(stderr, "error loading player from database: the stored password is unusable\n");
        return -1;
    }
    // Copied before the reset, which ends the life of the row's text.
    std::memcpy(out, stored, std::strlen(stored) + 1);
    return database_reset(conn, row) < 0 ? -1 : 1;
}

namespace {

// Every row of p's character in a transaction (or, inside a batch, a
// savepoint) of its own.
int save_rows(database* db, const player* p, const char* name)
{
    sqlite3* conn = db->db.get();
    transaction_guard tx(conn);
    int64_t id = 0;
    // The player row goes first because its update yields the id for all the list rows, and a
    // missing account stops the save before any list is touched.
    if (tx.begin() < 0 || save_player_row(db, p, name, &id) < 0) {
        return -1;
    }

    // Each list is deleted and written anew, so removed entries need no tracking. The surrounding
    // transaction keeps a failure in between from leaving the list empty in the file.
    if (database_delete_rows(db, DATABASE_DELETE_VARIABLES, id) < 0) {
        return -1;
    }
    sqlite3_stmt* var = statement(db, DATABASE_SAVE_VARIABLE);
    statement_guard var_guard(var);
    for (const player_var& v : p->vars) {
        // A missing variable already reads as 0, so storing a zero would add nothing.
        if (v.value == 0) {
            continue;
        }
        if (bind_int64(conn, var, 1, id) < 0 || bind_text(conn, var, 2, v.name.c_str()) < 0 ||
            bind_int(conn, var, 3, v.value) < 0 ||
            step_done(conn, var, "unable to save player variable: %s\n") < 0) {
            return -1;
        }
    }

    // One delete clears friends and ignores together, so it must run once before both inserts;
    // between them it would remove the friends just written.
    if (database_delete_rows(db, DATABASE_DELETE_CONTACTS, id) < 0 ||
        database_save_contacts(db, p, id, false) < 0 || database_save_contacts(db, p, id, true) < 0) {
        return -1;
    }

    if (database_delete_rows(db, DATABASE_DELETE_INVENTORY, id) < 0) {
        return -1;
    }
    sqlite3_stmt* inv = statement(db, DATABASE_SAVE_INVENTORY);
    statement_guard inv_guard(inv);
    // Capped like the contact lists. The index becomes the slot, so the items are stored without
    // gaps.
    int inv_count = std::min<int>(p->inv_count, MAX_INV_SIZE);
    for (int i = 0; i < inv_count; i++) {
        const inv_slot& item = p->inventory[i];
        if (bind_int64(conn, inv, 1, id) < 0 || bind_int(conn, inv, 2, i) < 0 ||
            bind_int(conn, inv, 3, item.id) < 0 || bind_int(conn, inv, 4, item.amount) < 0 ||
            bind_int(conn, inv, 5, item.worn) < 0 ||
            step_done(conn, inv, "unable to save player inventory item: %s\n") < 0) {
            return -1;
        }
    }

    if (database_delete_rows(db, DATABASE_DELETE_BANK, id) < 0) {
        return -1;
    }
    sqlite3_stmt* bank = statement(db, DATABASE_SAVE_BANK);
    statement_guard bank_guard(bank);
    int bank_count = std::min<int>(p->bank_count, MAX_BANK_SIZE);
    for (int i = 0; i < bank_count; i++) {
        const bank_slot& item = p->bank[i];
        if (bind_int64(conn, bank, 1, id) < 0 || bind_int(conn, bank, 2, i) < 0 ||
            bind_int(conn, bank, 3, item.id) < 0 || bind_int(conn, bank, 4, item.amount) < 0 ||
            step_done(conn, bank, "unable to save player bank item: %s\n") < 0) {
            return -1;
        }
    }
    // Inside a batch this only releases the savepoint, so a result of 0 is not final until
    // database_batch_commit succeeds.
    return tx.commit();
}

// A save that joins the batch's transaction, begun by the first of them.
int save_in_batch(database* db, const player* p, const char* name)
{
    // Once the shared transaction is lost, further saves are refused until the batch ends, so the
    // caller hears of one failed batch and not of a partly stored one.
    if (db->batch_dead) {
        return -1;
    }
    sqlite3* conn = db->db.get();
    // Begun by the first save, so a batch without saves never opens a transaction.
    if (!db->batch_open) {
        if (database_transaction(conn, DATABASE_BEGIN) < 0) {
            return -1;
        }
        db->batch_open = 1;
    }
    // save_rows finds the open transaction and works in a savepoint, so a failure here usually
    // costs only this player's writes.
    int rc = save_rows(db, p, name);
    if (rc < 0 && sqlite3_get_autocommit(conn) != 0) {
        // the error ended the whole transaction: the batch's earlier saves went with it
        db->batch_dead = 1;
        db->batch_open = 0;
    }
    return rc;
}

} // namespace

int database_save_player(database* db, player* p)
{
    write_timer timer(db);
    char name[NAME_TEXT_SIZE];
    int rc = -1;
    if (operation_ready(db, p, name)) {
        // After a failed batch each save gets its own transaction, so one that cannot be stored no
        // longer takes the others with it.
        bool batched = db->batch != DATABASE_BATCH_NONE && !db->batch_single;
        rc = batched ? save_in_batch(db, p, name) : save_rows(db, p, name);
    }
    // Counted whether or not the save joined the shared transaction; database_batch_commit uses
    // both numbers to decide when sharing may resume.
    if (db->batch != DATABASE_BATCH_NONE) {
        (rc < 0 ? db->batch_failures : db->batch_saves)++;
    }
    return rc;
}

void database_batch_begin(database* db, database_batch_kind kind)
{
    // batch_single is not reset with the others, because it carries the result of earlier batches
    // into this one.
    db->batch = kind;
    db->batch_open = 0;
    db->batch_dead = 0;
    db->batch_saves = 0;
    db->batch_failures = 0;
    // Periodic saves under the write-ahead journal are written to it without
    // waiting for the disk: a killed server loses none of them, a power cut
    // at most the last few, and the next full commit (a logout) syncs them.
    if (kind == DATABASE_BATCH_PERIODIC && db->sqlite_wal && db->db) {
        // Done here, before the first save opens the transaction, as the mode cannot change inside
        // one. database_batch_commit switches it back.
        set_synchronous(db, true);
    }
}

int database_batch_commit(database* db)
{
    if (db->batch == DATABASE_BATCH_NONE) {
        return 0;
    }
    write_timer timer(db);
    // A dead batch fails even though there is nothing left to commit: its earlier saves may have
    // returned 0 and are gone all the same.
    int rc = db->batch_dead ? -1 : 0;
    // Null if the database was closed during the batch. database_close also cleared batch_open, so
    // the commit below is skipped then.
    sqlite3* conn = db->db.get();
    if (db->batch_open) {
        if (database_transaction(conn, DATABASE_COMMIT) < 0) {
            rc = -1;
            // A failed COMMIT, on a locked file for example, can leave the transaction open; it is
            // rolled back so that the next BEGIN does not fail.
            if (sqlite3_get_autocommit(conn) == 0) {
                database_transaction(conn, DATABASE_ROLLBACK);
            }
        }
    }
    // Only after the transaction has ended, because the mode cannot be changed inside one.
    if (db->batch_light && conn != nullptr) {
        set_synchronous(db, false);
    }
    if (rc < 0) {
        // The next batches save each player separately, and broken makes database_reopen replace
        // the connection.
        db->batch_single = 1;
        db->broken = 1;
    } else if (db->batch_single && db->batch_saves > 0 && db->batch_failures == 0) {
        // Sharing resumes only after a batch with at least one save and no failure. An empty batch
        // proves nothing, and with 9 saves and 1 failure the separate transactions stay.
        db->batch_single = 0;
    }
    db->batch = DATABASE_BATCH_NONE;
    db->batch_open = 0;
    db->batch_dead = 0;
    return rc;
}
