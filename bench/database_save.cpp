// Cost of saving characters (one, and the 1000 of a full world at once, as
// the mass-save timer does) with the write-ahead journal on and off, and of
// one password check at the costs calibrated on this machine.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "codec.h"
#include "database.h"
#include "hash.h"
#include "player.h"
#include "server.h"
#include "util.h"

namespace fs = std::filesystem;

namespace {

// Times database_save_player for one character and for a whole population, and password_verify on
// its own without a database. Both save benchmarks build a world, which creates a temporary
// database, makes its directory the current one for the process, and undoes this when destroyed.
// Their argument picks the journal mode: 1 turns the write-ahead log on, 0 turns it off.
constexpr int WORLD_PLAYERS = 1000;

// A character with a plausible amount of everything that is saved.
void fill(player* p, int n)
{
    p->mob.server = &g_server;
    p->username = encode_username(("bench" + std::to_string(n)).c_str());
    p->login_date = 1700000000;
    std::strcpy(p->address, "127.0.0.1");
    for (int i = 0; i < MAX_SKILL_ID; i++) {
        p->mob.stat_cur[i] = p->mob.stat_base[i] = 30;
        p->xp[i] = 50000;
    }
    for (int i = 0; i < 20; i++) {
        // Values run from 1 to 20, so no variable is stored as zero.
        p->vars.push_back({"quest_var_" + std::to_string(i), i + 1});
    }
    p->friend_count = 25;
    for (int i = 0; i < p->friend_count; i++) {
        p->friends[i] = encode_username(("pal" + std::to_string(i)).c_str());
    }
    p->ignore_count = 5;
    for (int i = 0; i < p->ignore_count; i++) {
        p->ignores[i] = encode_username(("pest" + std::to_string(i)).c_str());
    }
    p->inv_count = MAX_INV_SIZE;
    for (int i = 0; i < MAX_INV_SIZE; i++) {
        p->inventory[i] = {static_cast<uint16_t>(i + 1), 1, 0};
    }
    p->bank_count = 60;
    // Bank ids run from 100 to 159, each a stack of 1000.
    for (int i = 0; i < p->bank_count; i++) {
        p->bank[i] = {static_cast<uint16_t>(i + 100), 1000};
    }
}

// A fresh database in a temporary directory holding WORLD_PLAYERS accounts.
struct world {
    fs::path dir;
    // Kept so the destructor can leave the temporary directory before deleting it.
    fs::path old_cwd;
    database db;
    std::vector<std::unique_ptr<player>> players;

    explicit world(bool wal)
    {
        old_cwd = fs::current_path();
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/dhc_bench_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            std::abort();
        }
        dir = tmpl;
        // Copied before the directory change, since a relative source path would no longer resolve
        // after it.
        fs::copy_file(fs::path(DHC_SOURCE_DIR) / "world" / "schema.sql", dir / "schema.sql");
        fs::current_path(dir);
        db.sqlite_filename = (dir / "players.db").string();
        db.sqlite_wal = wal ? 1 : 0;
        if (database_init(&db) < 0) {
            std::abort();
        }
        // the accounts go in with one transaction: the setup is not measured
        sqlite3_exec(db.db.get(), "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < WORLD_PLAYERS; i++) {
            auto p = std::make_unique<player>();
            fill(p.get(), i);
            // The row takes the name decoded from the stored username, so the account matches what
            // the player record holds and not the text that fill started from.
            char name[32];
            decode_username(p->username, name);
            std::string sql = "INSERT INTO players (username, password) VALUES ('" +
                              std::string(name) + "', 'x')";
            sqlite3_exec(db.db.get(), sql.c_str(), nullptr, nullptr, nullptr);
            players.push_back(std::move(p));
        }
        sqlite3_exec(db.db.get(), "COMMIT", nullptr, nullptr, nullptr);
    }
    ~world()
    {
        // The order matters: the database closes while its files still exist, and the process
        // moves out of the directory before it is removed.
        database_close(&db);
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }
};

void BM_SaveOne(benchmark::State& state)
{
    // Built on every call of this function, so each run starts from a new database and its setup
    // stays outside the timed loop.
    world w(state.range(0) != 0);
    player* p = w.players[0].get();
    for (auto _ : state) {
        if (database_save_player(&w.db, p) < 0) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetLabel(state.range(0) ? "wal" : "delete journal");
}
BENCHMARK(BM_SaveOne)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SaveWorld(benchmark::State& state)
{
    world w(state.range(0) != 0);
    for (auto _ : state) {
        for (auto& p : w.players) {
            if (database_save_player(&w.db, p.get()) < 0) {
                state.SkipWithError("save failed");
                return;
            }
        }
    }
    // Counts players, not passes: two iterations over 1000 players report 2000 items, so the rate
    // reads as saves per second.
    state.SetItemsProcessed(state.iterations() * WORLD_PLAYERS);
    state.SetLabel(state.range(0) ? "wal, 1000 players" : "delete journal, 1000 players");
}
// The iteration count is fixed at two, which keeps the library from repeating this long pass until
// its usual minimum time is reached.
BENCHMARK(BM_SaveWorld)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_VerifyCalibrated(benchmark::State& state)
{
    hash_params params;
    if (password_hash_calibrate(&params) < 0) {
        state.SkipWithError("calibration failed");
        return;
    }
    char salt[PASSWORD_SALT_SIZE];
    random_salt(salt, sizeof(salt));
    char encoded[PASSWORD_HASH_SIZE];
    // Hashed once before the loop with the same password that is checked later, so the loop times
    // a matching check and no hashing of a new password.
    if (password_hash(&params, salt, "bench password", encoded, sizeof(encoded)) < 0) {
        state.SkipWithError("hash failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(password_verify(&params, encoded, "bench password"));
    }
    // The calibrated costs go in the label because timings from two runs compare directly only
    // when these agree.
    state.SetLabel("t=" + std::to_string(params.time_cost) + " m=" + std::to_string(params.memory_cost));
}
BENCHMARK(BM_VerifyCalibrated)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
