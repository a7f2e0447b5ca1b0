// Opcode translation for the revisions that number their messages differently.
#include <gtest/gtest.h>

#include <set>

#include "protocol/opcodes.h"

namespace {

// Both tables are global and one test damages them, so they are built again before each test.
class OpcodesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        opcodes_init_rev201();
        opcodes_init_rev203();
    }
};

TEST_F(OpcodesTest, OutgoingRowsByRevision)
{
    // An internal number with the wire number it should get in each revision. A 0 means that the
    // revision doesn't have the message: OP_SRV_TRADE_ACCEPTED is 170 in 201 but 0 in 203.
    struct row {
        uint8_t internal;
        uint8_t rev201;
        uint8_t rev203;
    };
    const row rows[] = {
        {OP_SRV_MESSAGE, 168, 131},
        {OP_SRV_LOGOUT, 125, 4},
        {OP_SRV_SYSTEM_MESSAGE, 49, 89},
        {OP_SRV_TRADE_ACCEPTED, 170, 0},
        {OP_SRV_PLAYER_MOVEMENT, 141, 191},
        {OP_SRV_SHOW_DESIGN, 7, 59},
        {0, 0, 0},                       // no message has internal number 0
        {1, 0, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(opcodes_to_client(201, r.internal), r.rev201) << int(r.internal);
        EXPECT_EQ(opcodes_to_client(203, r.internal), r.rev203) << int(r.internal);
        // A revision without a table gets the number back unchanged, even for 0 and 1, which have
        // no wire number in the other two. The int cast makes a failure print a number, not a
        // character.
        EXPECT_EQ(opcodes_to_client(177, r.internal), r.internal) << "untranslated revision";
    }
}

TEST_F(OpcodesTest, IncomingRowsByRevision)
{
    struct row {
        uint8_t revision;
        uint8_t wire;
        uint8_t internal;
    };
    // The 194 rows test both ends of a range: 136 and 182 are translated, while 135 and 183 pass
    // the number through as it came.
    const row rows[] = {
        {203, 216, OP_CLI_PUBLIC_CHAT},
        {203, 200, 0},                   // no row lists it
        {203, 0, OP_CLI_LOGIN},
        {203, 1, OP_CLI_RECONNECT},
        {203, 2, OP_CLI_REGISTER},
        {203, 102, OP_CLI_LOGOUT},
        {203, 187, OP_CLI_WALK_TILE},
        {201, 2, 0},                     // revision 201 has no registration message
        {201, 1, OP_CLI_RECONNECT},
        {201, 249, OP_CLI_PUBLIC_CHAT},
        {201, 211, OP_CLI_WALK_TILE},
        {177, 194, OP_CLI_WALK_TILE},    // old walk number, revisions 136 to 182
        {136, 194, OP_CLI_WALK_TILE},
        {182, 194, OP_CLI_WALK_TILE},
        {135, 194, 194},
        {183, 194, 194},
        {177, 3, OP_CLI_PUBLIC_CHAT},
    };
    for (const row& r : rows) {
        EXPECT_EQ(opcodes_from_client(r.revision, r.wire), r.internal)
            << "revision " << int(r.revision) << " opcode " << int(r.wire);
    }
}

// Every client number of a revision maps back to exactly one internal number,
// and every outgoing number is distinct, so no two messages share a wire code.
TEST_F(OpcodesTest, TablesHaveNoCollisions)
{
    const uint8_t* outs[] = {opcodes_out_rev201, opcodes_out_rev203};
    const uint8_t* ins[] = {opcodes_in_rev201, opcodes_in_rev203};
    // Exact counts catch a row that is lost or added, which the duplicate check alone would miss.
    const size_t out_counts[] = {50, 49};
    const size_t in_counts[] = {62, 63};
    for (int t = 0; t < 2; t++) {
        std::set<int> seen;
        size_t used = 0;
        for (int i = 0; i < 256; i++) {
            // Zero marks an unused entry, so it is left out of the duplicate check.
            if (outs[t][i] != 0) {
                used++;
                EXPECT_TRUE(seen.insert(outs[t][i]).second) << "duplicate wire opcode " << int(outs[t][i]);
            }
        }
        EXPECT_EQ(used, out_counts[t]);
        // The incoming tables are indexed by wire number, so one wire number can't lead to two
        // messages; counting the used entries is enough.
        size_t mapped = 0;
        for (int i = 0; i < 256; i++) {
            mapped += ins[t][i] != 0;
        }
        EXPECT_EQ(mapped, in_counts[t]);
    }
}

TEST_F(OpcodesTest, InitIsRepeatable)
{
    // SetUp has already built the tables, so this is a second run over one with an entry wiped in
    // each direction. Both must come back.
    opcodes_out_rev203[OP_SRV_MESSAGE] = 0;
    opcodes_in_rev203[216] = 0;
    opcodes_init_rev203();
    EXPECT_EQ(opcodes_out_rev203[OP_SRV_MESSAGE], 131);
    EXPECT_EQ(opcodes_in_rev203[216], OP_CLI_PUBLIC_CHAT);
}

} // namespace
