// Frames: the writer's header forms, the splitter's handling of cut, long,
// many and empty frames, and the cipher staying in step with the client.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "player.h"
#include "protocol/frame.h"
#include "protocol/isaac.h"
#include "protocol/opcodes.h"

namespace {

std::vector<std::vector<uint8_t>> g_bodies;   // what the test handler received

// Copies each body, so the tests can still compare it after process_input has moved or reset the
// player's input buffer.
void collect(player*, const uint8_t* body, size_t n)
{
    g_bodies.emplace_back(body, body + n);
}

std::unique_ptr<player> logged_in(uint8_t revision)
{
    auto p = std::make_unique<player>();
    p->login_state = LOGIN_STATE_LOGGED_IN;
    p->revision = revision;
    return p;
}

// Returns everything from the start of the output up to output_len. A test sets output_len back to
// 0 to look at one frame alone.
std::vector<uint8_t> queued(const player* p)
{
    return {p->output, p->output + p->output_len};
}

// Passes the body through the player's own scratch buffer, as packet_queue is given it there. The
// copy checks no bounds, so a body must fit in scratch; the longest used here is 4999 bytes.
int queue(player* p, const std::vector<uint8_t>& body)
{
    std::memcpy(p->scratch, body.data(), body.size());
    return packet_queue(p, p->scratch, body.size());
}

// Appends behind the bytes still waiting, so that a second call can complete a cut frame. A failed
// ASSERT_LE leaves only this helper; the calling test goes on.
void receive(player* p, const std::vector<uint8_t>& bytes)
{
    ASSERT_LE(p->input_len + bytes.size(), size_t(PLAYER_BUFFER_SIZE));
    std::memcpy(p->input + p->input_len, bytes.data(), bytes.size());
    p->input_len = static_cast<uint16_t>(p->input_len + bytes.size());
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_bodies is a global and would otherwise carry frames from one test into the next.
        g_bodies.clear();
        opcodes_init_rev201();
        opcodes_init_rev203();
    }
};

TEST_F(FrameTest, WriterHeaderForms)
{
    auto p = logged_in(177);
    ASSERT_EQ(queue(p.get(), {5}), 0);
    EXPECT_EQ(queued(p.get()), (std::vector<uint8_t>{0x01, 0x05}));

    p->output_len = 0;
    ASSERT_EQ(queue(p.get(), {0xAA, 0xBB, 0xCC}), 0);
    // A short frame sends its length, then the last body byte, then the rest in order: AA BB CC
    // goes out as 03 CC AA BB.
    EXPECT_EQ(queued(p.get()), (std::vector<uint8_t>{0x03, 0xCC, 0xAA, 0xBB}));

    // 159 bytes is the longest short frame, 160 the shortest long one.
    for (size_t n : {size_t(159), size_t(160), size_t(200), size_t(4998)}) {
        p->output_len = 0;
        std::vector<uint8_t> body(n);
        for (size_t i = 0; i < n; i++) {
            // Neighbouring bytes differ in this pattern, so a byte put in the wrong place fails
            // the comparison.
            body[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        ASSERT_EQ(queue(p.get(), body), 0) << n;
        std::vector<uint8_t> out = queued(p.get());
        if (n < 160) {
            ASSERT_EQ(out.size(), n + 1);
            EXPECT_EQ(out[0], n);
            EXPECT_EQ(out[1], body[n - 1]);
            EXPECT_TRUE(std::equal(body.begin(), body.end() - 1, out.begin() + 2));
        } else {
            ASSERT_EQ(out.size(), n + 2);
            // A long frame keeps the body in order behind two length bytes. For 4998 they are 19 +
            // 160 = 179 and 134, since 19 * 256 + 134 = 4998.
            EXPECT_EQ(out[0], n / 256 + 160);
            EXPECT_EQ(out[1], n % 256);
            EXPECT_TRUE(std::equal(body.begin(), body.end(), out.begin() + 2));
        }
    }
    // The same lengths against literal bytes, so the header is also checked without the formula
    // used in the loop.
    p->output_len = 0;
    ASSERT_EQ(queue(p.get(), std::vector<uint8_t>(200, 1)), 0);
    EXPECT_EQ(p->output[0], 0xA0);
    EXPECT_EQ(p->output[1], 0xC8);
    p->output_len = 0;
    ASSERT_EQ(queue(p.get(), std::vector<uint8_t>(4998, 1)), 0);
    EXPECT_EQ(p->output[0], 0xB3);
    EXPECT_EQ(p->output[1], 0x86);
    EXPECT_EQ(p->output_len, 5000);
}

TEST_F(FrameTest, WriterRefusals)
{
    auto p = logged_in(177);
    // A body of 4999 needs 5001 bytes; a full buffer takes nothing more.
    EXPECT_EQ(queue(p.get(), std::vector<uint8_t>(4999, 1)), -1);
    EXPECT_EQ(p->output_len, 0);
    // With 4998 bytes taken, a body of two needs three more and would reach 5001, while a body of
    // one needs two and fills the buffer exactly.
    p->output_len = 4998;
    EXPECT_EQ(queue(p.get(), {8, 1}), -1);
    EXPECT_EQ(queue(p.get(), {8}), 0);
    EXPECT_EQ(p->output_len, 5000);

    // Nothing is queued for a connection whose login has not succeeded.
    auto q = std::make_unique<player>();
    // Revision 203 does have this message and the buffer is empty, so the login state alone causes
    // the refusal.
    q->login_state = LOGIN_STATE_LOGGING_IN;
    q->revision = 203;
    EXPECT_EQ(queue(q.get(), {OP_SRV_MESSAGE, 'h', 'i'}), -1);
    EXPECT_EQ(q->output_len, 0);
}

TEST_F(FrameTest, WriterTranslatesByRevision)
{
    struct row {
        uint8_t revision;
        uint8_t internal;
        int result;
        uint8_t wire;
    };
    const row rows[] = {
        {203, OP_SRV_MESSAGE, 0, 131},
        {201, OP_SRV_MESSAGE, 0, 168},
        {177, OP_SRV_MESSAGE, 0, 8},
        {201, OP_SRV_TRADE_ACCEPTED, 0, 170},
        {203, OP_SRV_TRADE_ACCEPTED, -1, 0},  // revision 203 has no such message
    };
    for (const row& r : rows) {
        auto p = logged_in(r.revision);
        EXPECT_EQ(queue(p.get(), {r.internal, 1}), r.result) << int(r.revision);
        if (r.result == 0) {
            // The opcode is the first body byte, but the short form moves the last byte ahead of
            // it, so the translated opcode comes third.
            EXPECT_EQ(queued(p.get()), (std::vector<uint8_t>{2, 1, r.wire}));
        } else {
            EXPECT_EQ(p->output_len, 0);
        }
    }
}

// The client descrambles one value per frame it receives: a refused message
// (full buffer, or no such message in the revision) must use no value.
TEST_F(FrameTest, CipherStaysInStepAfterRefusals)
{
    auto p = logged_in(203);
    for (uint32_t i = 0; i < 4; i++) {
        // The seed words must be in results before isaac_init runs, which by ISAAC's convention
        // mixes them into the state when its flag is set.
        p->isaac_out.results[i] = 0x01020304u * (i + 1);
    }
    isaac_init(&p->isaac_out, 1);
    p->cipher_on = 1;
    // Copied after seeding and before the first frame, so both states yield the same sequence from
    // its start.
    isaac mirror = p->isaac_out;         // the client's incoming state

    ASSERT_EQ(queue(p.get(), {OP_SRV_MESSAGE, 'a'}), 0);
    uint8_t first = p->output[2];
    // Only the length is changed to feign a nearly full buffer. Setting it back to 3 keeps the
    // first frame and puts the next one right behind it.
    p->output_len = 4999;
    EXPECT_EQ(queue(p.get(), {OP_SRV_MESSAGE, 'b'}), -1);   // no room
    p->output_len = 3;
    EXPECT_EQ(queue(p.get(), {OP_SRV_TRADE_ACCEPTED, 1}), -1); // not in revision 203
    ASSERT_EQ(queue(p.get(), {OP_SRV_LOGOUT}), 0);
    uint8_t second = p->output[4];       // {1, opcode}: the opcode is byte 1

    // Subtracting the cipher value modulo 256 gives back the plain opcode. Had either refusal used
    // up a value, the second subtraction would take the wrong one and miss 4.
    EXPECT_EQ(static_cast<uint8_t>(first - isaac_next(&mirror)), 131);
    EXPECT_EQ(static_cast<uint8_t>(second - isaac_next(&mirror)), 4);
}

TEST_F(FrameTest, SplitterHeaderForms)
{
    auto p = logged_in(177);
    std::vector<uint8_t> long_frame = {0xA0, 0xC8};
    for (int i = 0; i < 200; i++) {
        long_frame.push_back(static_cast<uint8_t>(i));
    }
    receive(p.get(), {0x01, 0x05});
    receive(p.get(), {0x03, 0xCC, 0xAA, 0xBB});
    receive(p.get(), long_frame);
    // The byte 0x05 counts twice, as the low part of the length and as the last body byte, so only
    // four more bytes follow.
    receive(p.get(), {0xA0, 0x05, 0x11, 0x22, 0x33, 0x44}); // long header, short length
    ASSERT_EQ(process_input(p.get(), collect), 0);
    ASSERT_EQ(g_bodies.size(), 4u);
    EXPECT_EQ(g_bodies[0], (std::vector<uint8_t>{0x05}));
    EXPECT_EQ(g_bodies[1], (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(g_bodies[2], std::vector<uint8_t>(long_frame.begin() + 2, long_frame.end()));
    // 160 - 160 = 0 times 256 plus 5: read in the short layout.
    EXPECT_EQ(g_bodies[3], (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x05}));
    EXPECT_EQ(p->input_len, 0);
    EXPECT_EQ(p->input_pos, 0);
}

TEST_F(FrameTest, SplitterCompletesCutFrames)
{
    auto p = logged_in(177);
    receive(p.get(), {0x01, 0x07, 0x04, 0xDD, 0xAA});    // second frame cut after 3 of 5
    process_input(p.get(), collect);
    ASSERT_EQ(g_bodies.size(), 1u);
    EXPECT_EQ(p->input_len, 3);                          // kept at the front
    receive(p.get(), {0xBB, 0xCC, 0x01, 0x09});
    process_input(p.get(), collect);
    ASSERT_EQ(g_bodies.size(), 3u);
    EXPECT_EQ(g_bodies[1], (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(g_bodies[2], (std::vector<uint8_t>{0x09}));

    // A single header byte waits too.
    receive(p.get(), {0x01});
    process_input(p.get(), collect);
    EXPECT_EQ(g_bodies.size(), 3u);
    receive(p.get(), {0x0A});
    process_input(p.get(), collect);
    ASSERT_EQ(g_bodies.size(), 4u);
    EXPECT_EQ(g_bodies[3], (std::vector<uint8_t>{0x0A}));
}

TEST_F(FrameTest, SplitterHandlesAtMost32FramesPerCall)
{
    auto p = logged_in(177);
    for (int i = 0; i < 40; i++) {
        // Each frame is three bytes, so the first call leaves 8 * 3 = 24 bytes, which the second
        // call handles without new input.
        receive(p.get(), {0x02, static_cast<uint8_t>(i), 0x03});
    }
    process_input(p.get(), collect);
    ASSERT_EQ(g_bodies.size(), 32u);
    process_input(p.get(), collect);
    ASSERT_EQ(g_bodies.size(), 40u);
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(g_bodies[i], (std::vector<uint8_t>{0x03, static_cast<uint8_t>(i)})) << i;
    }
    EXPECT_EQ(p->input_len, 0);
}

TEST_F(FrameTest, EmptyAndOversizedFramesBreakTheConnection)
{
    struct row {
        // Serves both as the failure label and as the start of the text expected in the log, so it
        // must match the splitter's wording.
        const char* what;
        std::vector<uint8_t> bad;
    } rows[] = {
        {"empty", {0x00, 0x00, 0x01, 0x06}},
        {"oversized", {0xA0 + 5000 / 256, 5000 % 256, 0x11, 0x22}},
    };
    for (const row& r : rows) {
        auto p = logged_in(177);
        // SetUp runs once for the whole test, so each row has to clear the bodies itself.
        g_bodies.clear();
        receive(p.get(), {0x01, 0x05});
        receive(p.get(), r.bad);
        testing::internal::CaptureStdout();
        EXPECT_EQ(process_input(p.get(), collect), FRAME_BROKEN) << r.what;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string(r.what) + " frame"), std::string::npos) << out;
        ASSERT_EQ(g_bodies.size(), 1u) << "the frames before it still count";
        EXPECT_EQ(p->input_len, 0) << "nothing of the broken input is kept";
    }
}

TEST_F(FrameTest, FrameLargerThanTheBufferBreaksTheConnection)
{
    auto p = logged_in(177);
    receive(p.get(), {0xFF, 0xFF});                      // announces 24575 bytes
    // With the header this makes 5000 bytes and fills the input buffer. The announced frame could
    // never be completed, so waiting for more would stall the connection for good.
    receive(p.get(), std::vector<uint8_t>(4998, 1));
    testing::internal::CaptureStdout();
    EXPECT_EQ(process_input(p.get(), collect), FRAME_BROKEN);
    // Ends the capture even though the text is not used; googletest allows only one stdout capture
    // at a time.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_bodies.empty());
    EXPECT_EQ(p->input_len, 0);
}

} // namespace
