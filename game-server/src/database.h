// The player database: one SQLite connection and its prepared statements.
// Only database.cpp includes SQLite.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;
struct player;

constexpr int DATABASE_STATEMENT_COUNT = 16;
constexpr int DATABASE_NAME_EXISTS = 1;        // database_create_player: the name is taken

// The prepared statements, by number.
enum database_statement : int {
    DATABASE_USERNAME_EXISTS,            // 0: does an account of this name exist
    DATABASE_LOAD_PLAYER,                // 1: the players row
    DATABASE_LOAD_VARIABLES,
    DATABASE_LOAD_CONTACTS,
    DATABASE_LOAD_INVENTORY,
    DATABASE_LOAD_BANK,
    DATABASE_CREATE_PLAYER,              // 6: a new account
    DATABASE_SAVE_PLAYER,                // 7: the players row, returning its id
    DATABASE_SAVE_VARIABLE,
    DATABASE_SAVE_CONTACT,
    DATABASE_SAVE_INVENTORY,
    DATABASE_SAVE_BANK,
    DATABASE_DELETE_VARIABLES,           // 12
    DATABASE_DELETE_CONTACTS,
    DATABASE_DELETE_INVENTORY,
    DATABASE_DELETE_BANK,                // 15
};

enum database_tx : int {
    DATABASE_BEGIN,                      // "BEGIN TRANSACTION"
    DATABASE_COMMIT,
    DATABASE_ROLLBACK,
    DATABASE_SAVEPOINT,                  // an operation inside an open transaction
    DATABASE_RELEASE,
    DATABASE_ROLLBACK_TO,                // undoes the savepoint's writes, keeps the transaction
};

// What a batch of saves is for: a leaving player's last save waits for the
// disk; the periodic ones (under the write-ahead journal) need not.
enum database_batch_kind : uint8_t {
    DATABASE_BATCH_NONE,                 // no batch open: each save commits on its own
    DATABASE_BATCH_DURABLE,
    DATABASE_BATCH_PERIODIC,
};

// Owners of the library's handles: statements are finalized before the
// connection closes (they are declared after it, so they go first).
struct database_connection_closer {
    void operator()(sqlite3* conn) const;
};
struct database_statement_finalizer {
    void operator()(sqlite3_stmt* stmt) const;
};

// The write-ahead journal's checkpoints, run off the tick's thread.
struct database_checkpointer;
struct database_checkpointer_stop {
    void operator()(database_checkpointer* c) const;
};

struct database {
    std::string sqlite_filename;         // setting sqlite_filename
    uint8_t sqlite_wal = 0;              // setting sqlite_wal: write-ahead journal
    std::unique_ptr<sqlite3, database_connection_closer> db;
    std::unique_ptr<sqlite3_stmt, database_statement_finalizer> statements[DATABASE_STATEMENT_COUNT];
    uint8_t broken = 0;                  // a write failed: reopen before the next try

    // the batch of saves being gathered (database_batch_begin to _commit)
    database_batch_kind batch = DATABASE_BATCH_NONE;
    uint8_t batch_open = 0;              // its transaction has begun
    uint8_t batch_dead = 0;              // its transaction was lost: none of its saves will commit
    uint8_t batch_single = 0;            // a batch failed: saves commit one by one until some go through
    uint8_t batch_light = 0;             // synchronous=NORMAL is set now (a periodic batch, new accounts)
    int batch_saves = 0;                 // saves of the batch that went through, and that failed
    int batch_failures = 0;

    uint64_t write_us = 0;               // microseconds spent saving and committing, since start

    // under the write-ahead journal: a connection of its own on a small
    // thread copies the journal into the file, so no commit of the tick has to
    std::unique_ptr<database_checkpointer, database_checkpointer_stop> checkpointer;
};

// Opens sqlite_filename, sets the journal mode, runs "./schema.sql",
// prepares every statement and makes sure the file can be written (a write
// inside a transaction that is rolled back). 0, or -1 after printing why.
int database_init(database* db);

// After a failed write: opens the connection anew, so a file that was read
// only, full or locked works again once fixed, without a restart. Does
// nothing unless `broken` is set; 0 when the connection is usable.
int database_reopen(database* db);

// Finalizes the statements and closes the connection; safe to call twice.
void database_close(database* db);

// Creates the account of p's name and password unless the name exists.
// 0 when created, DATABASE_NAME_EXISTS when an account of that name is
// already there (nothing is changed), -1 on failure. Clears p->password.
int database_create_player(database* db, player* p);

// Loads p's character. 0 loaded, 3 refused (wrong password, or no account
// while register_required is on), -1 on failure. With no account and
// register_required off the account is created and loaded at once. Clears
// p->password; login_date is 0 unless the load completed.
int database_load_player(database* db, player* p);

// The encoded password hash of p's account into out (size bytes): 1 found,
// 0 no account of that name, -1 on failure.
int database_find_password(database* db, const player* p, char* out, size_t size);

// Loads p's character once its password was checked elsewhere. With
// new_hash, a first login: the account is created with that hash and loaded
// in one transaction (DATABASE_NAME_EXISTS when an account of that name
// appeared meanwhile; nothing is changed). 0 loaded, -1 on failure (also
// when the account is gone); login_date is 0 unless the load completed.
int database_load_checked_player(database* db, player* p, const char* new_hash);

// The accounts of several first logins in one transaction: players[i]'s name
// with the encoded hashes[i]. created[i]: 1 made, 0 an account of that name
// exists (nothing changed for it), -1 failed; a failed transaction fails
// every entry and writes nothing. Returns 0 or -1. Under the write-ahead
// journal the commit does not wait for the disk, as the periodic saves'.
int database_create_accounts(database* db, player* const* players, const char* const* hashes, int count,
                             int* created);

// Writes p's character in one transaction: all of it, or on failure (-1)
// nothing, the previous rows staying as they were. 0 on success. Inside a
// batch the character's rows join the batch's transaction (a savepoint of
// their own, so a character that cannot be written leaves the others' rows
// in), and 0 says only that they wait for database_batch_commit.
int database_save_player(database* db, player* p);

// Opens a batch: the saves until database_batch_commit share one
// transaction and one commit, which a tick's many saves would otherwise
// each wait for. After a batch that failed, the next batches save one by
// one (each its own commit) until one of them has saves and none failed, so
// a character that breaks the whole transaction cannot stop the others.
void database_batch_begin(database* db, database_batch_kind kind);

// Commits the batch: 0 when every save of it that returned 0 is written,
// -1 when none of them is (the connection is then marked broken).
int database_batch_commit(database* db);

// Helpers of the operations above.
int database_transaction(sqlite3* conn, database_tx what);
int database_reset(sqlite3* conn, sqlite3_stmt* stmt);
int database_delete_rows(database* db, database_statement which, int64_t player_id);
int database_save_contacts(database* db, const player* p, int64_t player_id, bool ignores);
