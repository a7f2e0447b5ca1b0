// The generator against the author's published all-zero-seed output and
// against values of an independent implementation of the same algorithm.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/isaac.h"

namespace {

std::vector<uint32_t> take(isaac* state, int n)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < n; i++) {
        out.push_back(isaac_next(state));
    }
    return out;
}

isaac seeded(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    isaac state;
    state.results[0] = w0;
    state.results[1] = w1;
    state.results[2] = w2;
    state.results[3] = w3;
    isaac_init(&state, 1);
    return state;
}

} // namespace

// The published test vector prints the two blocks that follow the one made by
// the initialiser, each from results[0] up. The stream hands a block out from
// results[255] down, so the vector's first words are values 512, 511, ... here.
TEST(Isaac, ZeroSeedMatchesPublishedVector)
{
    isaac state = seeded(0, 0, 0, 0);
    EXPECT_EQ(state.count, 256u);
    std::vector<uint32_t> v = take(&state, 512);
    const uint32_t published[] = {0xf650e4c8, 0xe448e96d, 0x98db2fb4, 0xf5fad54f,
                                  0x433f1afb, 0xedec154a, 0xd8370487, 0x46ca4f9a};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(v[511 - i], published[i]) << "vector word " << i;
    }
}

TEST(Isaac, StreamStartsAtTopOfFirstBlock)
{
    isaac state = seeded(0, 0, 0, 0);
    uint32_t top = state.results[255];
    std::vector<uint32_t> v = take(&state, 258);
    EXPECT_EQ(v[0], top);
    EXPECT_EQ(v[0], 0x182600f3u);
    EXPECT_EQ(v[1], 0x300b4a8du);
    EXPECT_EQ(v[2], 0x301b6622u);
    EXPECT_EQ(v[3], 0xb08acd21u);
    EXPECT_EQ(v[255], 0xe76dd339u);   // results[0] of the first block
    EXPECT_EQ(v[256], 0x7a68710fu);   // results[255] of the second block
    EXPECT_EQ(v[257], 0x6554abdau);
    EXPECT_EQ(state.count, 254u);
}

TEST(Isaac, SeedWordsChangeTheStream)
{
    struct row {
        uint32_t seed[4];
        uint32_t first[3];
    };
    const row rows[] = {
        {{1, 2, 3, 4}, {0xdaf8863e, 0x74a5cb37, 0xafd4ed73}},
        {{0x12345678, 0x9abcdef0, 0x0badf00d, 0xdeadbeef}, {0x82b55780, 0xc99e3bee, 0x34efea15}},
    };
    for (const row& r : rows) {
        isaac state = seeded(r.seed[0], r.seed[1], r.seed[2], r.seed[3]);
        std::vector<uint32_t> v = take(&state, 3);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(v[i], r.first[i]) << "seed " << r.seed[0] << " value " << i;
        }
    }
}

// Both directions of a connection get the same seed and must stay in step.
TEST(Isaac, TwoStatesWithOneSeedAgree)
{
    isaac in = seeded(7, 8, 9, 10);
    isaac out = seeded(7, 8, 9, 10);
    EXPECT_EQ(take(&in, 700), take(&out, 700));
}

// A state that was never initialised (count 0) refills before handing out,
// and a damaged count cannot index past results[].
TEST(Isaac, NextRefillsAnEmptyOrDamagedState)
{
    isaac fresh;
    isaac_next(&fresh);
    EXPECT_EQ(fresh.count, 255u);

    isaac damaged = seeded(0, 0, 0, 0);
    damaged.count = 100000;
    isaac_next(&damaged);
    EXPECT_EQ(damaged.count, 255u);
}
