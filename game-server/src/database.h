// The player database: one SQLite connection and its prepared statements.
// Only database.cpp includes SQLite.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;
struct player;

constexpr int DATABASE_STATEMENT_COUNT = 16;

struct database {
    std::string sqlite_filename;         // setting sqlite_filename
    uint8_t sqlite_wal = 0;              // setting sqlite_wal
    sqlite3* db = nullptr;
    sqlite3_stmt* statements[DATABASE_STATEMENT_COUNT] = {};
};
