// The bit writer's unchecked run against the checked fields: the same bytes,
// wherever in a byte the run starts and whatever the buffer held before.
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/cursor.h"

namespace {

constexpr size_t LEN = 128;            // room for the longest lead and run

struct field {
    int n;
    uint32_t value;
};

// Writes the lead fields with put_bits, then the run's fields either with
// put_bits or through a bit_run, into a buffer first filled with `fill`.
std::pair<std::vector<uint8_t>, bit_writer> write(const std::vector<field>& lead, const std::vector<field>& run,
                                                  bool through_run, uint8_t fill)
{
    std::vector<uint8_t> buf(LEN, fill);
    bit_writer w{buf.data(), LEN};
    for (const field& f : lead) {
        put_bits(&w, f.n, f.value);
    }
    if (through_run) {
        bit_run r(&w);
        for (const field& f : run) {
            r.put(f.n, f.value);
        }
        r.end();
    } else {
        for (const field& f : run) {
            put_bits(&w, f.n, f.value);
        }
    }
    return {buf, w};
}

TEST(BitRun, WritesWhatPutBitsWrites)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 400; round++) {
        std::vector<field> lead;
        int lead_count = static_cast<int>(rng() % 4);
        for (int i = 0; i < lead_count; i++) {
            lead.push_back({1 + static_cast<int>(rng() % 13), static_cast<uint32_t>(rng())});
        }
        std::vector<field> run;
        int run_count = static_cast<int>(rng() % 40);
        for (int i = 0; i < run_count; i++) {
            // values carry bits above the field, which must not show
            run.push_back({1 + static_cast<int>(rng() % 24), static_cast<uint32_t>(rng())});
        }
        for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0xA5}}) {
            auto [want, want_w] = write(lead, run, false, fill);
            auto [got, got_w] = write(lead, run, true, fill);
            ASSERT_EQ(got_w.bit, want_w.bit) << "round " << round;
            ASSERT_EQ(got_w.cleared, want_w.cleared) << "round " << round;
            ASSERT_EQ(got, want) << "round " << round << " fill " << int{fill};
        }
    }
}

TEST(BitRun, EmptyRunLeavesTheStream)
{
    std::vector<uint8_t> buf(LEN, 0xFF);
    bit_writer w{buf.data(), LEN};
    put_bits(&w, 3, 0x5);
    bit_run r(&w);
    r.end();
    EXPECT_EQ(w.bit, 3);
    EXPECT_EQ(w.cleared, 1);
    EXPECT_EQ(buf[0], 0xA0);
    EXPECT_EQ(buf[1], 0xFF);
}

} // namespace
