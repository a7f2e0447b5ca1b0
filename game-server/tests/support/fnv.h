// A 64-bit FNV-1a hash, for tests that fold a run's bytes into one digest.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t FNV_OFFSET = 1469598103934665603ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

inline uint64_t fnv(uint64_t h, const uint8_t* data, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        h = (h ^ data[i]) * FNV_PRIME;
    }
    return h;
}
