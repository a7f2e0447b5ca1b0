#include "hash.h"

#include <argon2.h>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "util.h"

namespace {

constexpr uint32_t CALIBRATE_START_MEMORY = 4096;  // KiB of the first memory trial
constexpr int CALIBRATE_MEMORY_TRIALS = 3;
constexpr uint64_t CALIBRATE_MEMORY_MS = 10;       // a memory trial slower than this stops the search
constexpr uint64_t CALIBRATE_TIME_MS = 20;         // the first time cost slower than this is chosen
constexpr uint32_t CALIBRATE_MAX_TIME_COST = 1000;

// One raw Argon2d trial; its duration in ms, or -1 when the library fails.
int64_t timed_trial(uint32_t time_cost, uint32_t memory, const uint8_t* salt, const uint8_t* pwd)
{
    uint8_t out[PASSWORD_HASH_LENGTH];
    uint64_t start = get_time_ms();
    int rc = argon2d_hash_raw(time_cost, memory, 1, pwd, 32, salt, 32, out, sizeof(out));
    if (rc != ARGON2_OK) {
        return -1;
    }
    return static_cast<int64_t>(get_time_ms() - start);
}

} // namespace

int password_hash_calibrate(hash_params* params)
{
    uint8_t salt[32];
    uint8_t pwd[32];
    random_bytes(salt, sizeof(salt));
    random_bytes(pwd, sizeof(pwd));

    // Memory: up to three trials from 4096 KiB, doubling after each; the
    // value after the last doubling is kept.
    uint32_t memory = CALIBRATE_START_MEMORY;
    for (int trial = 0; trial < CALIBRATE_MEMORY_TRIALS; trial++) {
        int64_t ms = timed_trial(1, memory, salt, pwd);
        if (ms < 0) {
            return -1;
        }
        memory *= 2;
        if (static_cast<uint64_t>(ms) > CALIBRATE_MEMORY_MS) {
            break;
        }
    }

    // Time: the first cost whose trial takes more than 20 ms.
    uint32_t time_cost = 1;
    for (; time_cost <= CALIBRATE_MAX_TIME_COST; time_cost++) {
        int64_t ms = timed_trial(time_cost, memory, salt, pwd);
        if (ms < 0) {
            return -1;
        }
        if (static_cast<uint64_t>(ms) > CALIBRATE_TIME_MS) {
            break;
        }
    }

    params->time_cost = time_cost;
    params->memory_cost = memory;
    params->parallelism = 1;
    return 0;
}

int password_hash(const hash_params* params, const char* salt, const char* password, char* out,
                  size_t out_size)
{
    int rc = argon2id_hash_encoded(params->time_cost, params->memory_cost, params->parallelism,
                                   password, std::strlen(password), salt, std::strlen(salt),
                                   PASSWORD_HASH_LENGTH, out, out_size);
    if (rc != ARGON2_OK) {
        std::fprintf(stderr, "%d\n", rc);
        return -1;
    }
    return 0;
}

int password_verify(const hash_params* params, const char* encoded, const char* password)
{
    (void)params;
    if (encoded == nullptr || password == nullptr) {
        return -1;
    }
    return argon2id_verify(encoded, password, std::strlen(password)) == ARGON2_OK ? 0 : -1;
}
