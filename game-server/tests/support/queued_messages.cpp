/*
 * Walks the framed bytes in a player's output buffer, turns them back into message bodies and
 * reports bad framing as gtest failures. queued_messages does the walk and leaves the record as it
 * was. take_messages and only_message build on it, and message_texts picks texts out of a list of
 * such bodies.
 */
#include "queued_messages.h"

#include <gtest/gtest.h>

#include "player.h"
#include "protocol/frame.h"

// A frame is | n < 160 | last byte | the first n - 1 bytes | for a short body
// and | 160 + n / 256 | n % 256 | n bytes | for a long one.
std::vector<std::vector<uint8_t>> queued_messages(const player* p)
{
    std::vector<std::vector<uint8_t>> out;
    const size_t len = p->output_len;
    size_t pos = 0;
    while (pos < len) {
        if (len - pos < 2) {
            ADD_FAILURE() << "output ends inside a frame header at " << pos;
            break;
        }
        const uint8_t* f = p->output + pos;
        bool is_long = f[0] >= FRAME_LONG_LENGTH;
        // Header bytes 161 and 44 give (161 - 160) * 256 + 44 = 300, so that frame takes 302
        // bytes.
        size_t n = is_long ? (f[0] - FRAME_LONG_LENGTH) * 256u + f[1] : f[0];
        size_t frame = is_long ? n + 2 : n + 1;
        if (n == 0) {
            ADD_FAILURE() << "a frame of length 0 at " << pos;
            break;
        }
        if (is_long && n < static_cast<size_t>(FRAME_LONG_LENGTH)) {
            ADD_FAILURE() << "a long header for a body of " << n << " at " << pos;
            break;
        }
        // Compared with what is left, which cannot wrap because pos < len here.
        if (frame > len - pos) {
            ADD_FAILURE() << "output ends inside a frame at " << pos;
            break;
        }
        std::vector<uint8_t> body;
        if (is_long) {
            body.assign(f + 2, f + 2 + n);
        } else {
            // For n = 1 this range is empty and the body is just f[1].
            body.assign(f + 2, f + 1 + n); // the last byte travels in the header
            body.push_back(f[1]);
        }
        out.push_back(std::move(body));
        pos += frame;
    }
    return out;
}

std::vector<std::vector<uint8_t>> take_messages(player* p)
{
    std::vector<std::vector<uint8_t>> out = queued_messages(p);
    p->output_len = 0;
    return out;
}

std::vector<uint8_t> only_message(const player* p)
{
    std::vector<std::vector<uint8_t>> all = queued_messages(p);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
    EXPECT_EQ(all.size(), 1u) << "messages queued";
    return all.size() == 1 ? all[0] : std::vector<uint8_t>{};
}

std::vector<std::string> message_texts(const std::vector<std::vector<uint8_t>>& bodies, uint8_t opcode)
{
    std::vector<std::string> out;
    for (const std::vector<uint8_t>& b : bodies) {
        if (!b.empty() && b[0] == opcode) {
            out.emplace_back(b.begin() + 1, b.end());
        }
    }
    return out;
}
