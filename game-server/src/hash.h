// Password hashing: Argon2id hashes in the library's encoded text form, with
// costs chosen at start-up by timing trial hashes on this machine.
#pragma once

#include <cstddef>
#include <cstdint>

// Argon2 costs found at start-up.
struct hash_params {
    uint32_t time_cost = 0;              // passes
    uint32_t memory_cost = 0;            // KiB
    uint32_t parallelism = 0;
};

constexpr size_t PASSWORD_HASH_SIZE = 1024;  // buffer of one encoded hash
constexpr size_t PASSWORD_HASH_LENGTH = 64;  // bytes of the raw hash
constexpr size_t PASSWORD_SALT_SIZE = 32;    // salt text with its terminating zero

// Times trial hashes and stores the chosen costs: memory 8192, 16384 or
// 32768 KiB, time cost 1 to 1001, parallelism 1. Returns 0, or -1 when a
// trial fails, leaving *params as it was.
int password_hash_calibrate(hash_params* params);

// The encoded Argon2id hash of password with salt and the costs of params,
// into out (out_size bytes, PASSWORD_HASH_SIZE is enough). Returns 0, or -1
// after printing the library's error number.
int password_hash(const hash_params* params, const char* salt, const char* password, char* out,
                  size_t out_size);

// 0 when password matches the encoded hash, -1 otherwise (a malformed hash
// included). The hash carries its own costs, so params is not used.
int password_verify(const hash_params* params, const char* encoded, const char* password);
