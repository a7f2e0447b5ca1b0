// The slow steps of logins, off the world's thread: opening the RSA block
// and checking the password.
//
// Argon2id is slow on purpose (tens of milliseconds a check) and a block
// takes a fraction of a millisecond to open, so a burst of logins handled
// inside the tick would stall the world. The tick hands each
// check to a small pool of worker threads and goes on; the workers touch no
// world state, only the job's own copies. Results wait in a queue that the
// tick's login phase reads, and only there does a login finish.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "hash.h"
#include "protocol/rsa.h"

constexpr int LOGIN_POOL_THREADS = 2;          // workers; the world keeps its own core
constexpr int LOGIN_FINISH_PER_TICK = 50;      // results taken per tick, the rest wait in order
constexpr uint64_t LOGIN_FINISH_BUDGET_MS = 4; // and no more once their database work took this long
constexpr size_t LOGIN_CREATE_BATCH = 10;      // first logins whose accounts one tick makes
constexpr size_t LOGIN_PASSWORD_SIZE = 32;     // a login's password with its terminating zero

enum class login_check : uint8_t {
    open,                                      // decrypt the login block
    verify,                                    // compare with the stored hash
    create,                                    // a first login: hash it for the new account
};

struct login_job {
    int slot = -1;                             // player slot of the connection
    uint64_t serial = 0;                       // the connection's login attempt
    login_check kind = login_check::verify;
    char password[LOGIN_PASSWORD_SIZE] = {};   // wiped as soon as the worker is done
    char stored[PASSWORD_HASH_SIZE] = {};      // verify: the account's encoded hash
    char salt[PASSWORD_SALT_SIZE] = {};        // create: the new account's salt
    const rsa_private_key* key = nullptr;      // open: the world's login key
    uint8_t block[RSA_MAX_BLOCK] = {};         // open: the encrypted block
    uint8_t block_len = 0;
    bool registration = false;                 // create: for a registration, not a first login
};

struct login_result {
    int slot = -1;
    uint64_t serial = 0;
    login_check kind = login_check::verify;
    int status = -1;                           // 0 the password matches / was hashed, -1 not
    char hash[PASSWORD_HASH_SIZE] = {};        // create: the new account's encoded hash
    uint8_t block[RSA_MAX_BLOCK] = {};         // open: the plain block; the taker wipes it
    int block_len = -1;
    bool registration = false;
};

struct login_pool {
    hash_params params = {};                   // costs for new hashes
    std::vector<std::thread> workers;          // none: checks run at submit, on the caller's thread
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<login_job> jobs;                // guarded by mutex
    std::deque<login_result> results;          // guarded by mutex
    bool stopping = false;                     // guarded by mutex

    login_pool() = default;
    login_pool(const login_pool&) = delete;
    login_pool& operator=(const login_pool&) = delete;
    ~login_pool();
};

// Starts `threads` workers (0: every check runs inside login_pool_submit,
// which tests and tools without threads use). Returns 0, or -1 when a thread
// cannot start (the pool then checks inline).
int login_pool_start(login_pool* pool, const hash_params& params, int threads);

// Ends the workers after the job each one holds; waiting jobs are wiped and
// dropped. Safe to call twice.
void login_pool_stop(login_pool* pool);

// Queues a check; the job's password is wiped from *job.
void login_pool_submit(login_pool* pool, login_job* job);

// Moves the oldest finished check into *out; false when none is ready.
bool login_pool_take(login_pool* pool, login_result* out);

// Checks queued and not yet started plus results not yet taken.
size_t login_pool_pending(login_pool* pool);
