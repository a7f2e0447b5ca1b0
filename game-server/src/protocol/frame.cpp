/*
 * Converts between whole messages and the framed bytes in a player's input and output buffers.
 * packet_queue translates the opcode, scrambles it when the cipher is on, and appends one frame at
 * output_len. process_input walks the input from input_pos, restores each body to wire order and
 * passes it on with the opcode still as received.
 */
#include "protocol/frame.h"

#include <cstdio>
#include <cstring>

#include "player.h"
#include "protocol/isaac.h"
#include "protocol/opcodes.h"
#include "server.h"

int packet_queue(player* p, uint8_t* message, size_t n)
{
    if (!player_is_logged_in(p) || n == 0) {
        return -1;
    }
    uint8_t opcode = opcodes_to_client(p->revision, message[0]);
    if (opcode == 0) {
        return -1;
    }
    // A body of 159 bytes takes 160 on the wire, one of 160 takes 162.
    size_t frame = n < FRAME_LONG_LENGTH ? n + 1 : n + 2;
    size_t pos = p->output_len;
    // The pos test comes first so that the subtraction cannot wrap below zero.
    if (pos > PLAYER_BUFFER_SIZE || frame > PLAYER_BUFFER_SIZE - pos) {
        if (p->mob.server != nullptr) {
            p->mob.server->output_dropped++;
        }
        return -1;
    }
    // Drawn after the last refusal, because each draw advances the stream.
    if (p->cipher_on) {
        opcode = static_cast<uint8_t>(opcode + isaac_next(&p->isaac_out));
    }
    message[0] = opcode;
    uint8_t* out = p->output + pos;
    if (n < FRAME_LONG_LENGTH) {
        out[0] = static_cast<uint8_t>(n);
        out[1] = message[n - 1];
        std::memmove(out + 2, message, n - 1);
    } else {
        // For n = 300 the header is 161, 44, which process_input reads back as (161 - 160) * 256 +
        // 44.
        out[0] = static_cast<uint8_t>(n / 256 + FRAME_LONG_LENGTH);
        out[1] = static_cast<uint8_t>(n % 256);
        std::memmove(out + 2, message, n);
    }
    p->output_len = static_cast<uint16_t>(pos + frame);
    return 0;
}

int process_input(player* p, frame_handler handler)
{
    if (p->input_len > PLAYER_BUFFER_SIZE) {
        p->input_len = PLAYER_BUFFER_SIZE; // never trust a count past the buffer
    }
    if (p->input_pos >= p->input_len) {
        p->input_pos = 0;
        p->input_len = 0;
        return 0;
    }
    uint8_t body[PLAYER_BUFFER_SIZE];
    int handled = 0;
    // Both bytes are needed before decoding: in[1] is either the low length byte or the body's
    // last byte.
    while (p->input_len - p->input_pos >= 2 && handled < FRAMES_PER_TICK) {
        const uint8_t* in = p->input + p->input_pos;
        size_t avail = static_cast<size_t>(p->input_len - p->input_pos);
        size_t len = in[0] < FRAME_LONG_LENGTH ? in[0] : (in[0] - FRAME_LONG_LENGTH) * 256u + in[1];
        // This bound also keeps the copies below inside body.
        if (len == 0 || len + 2 > PLAYER_BUFFER_SIZE) {
            // an empty frame is no message and a longer one never fits the
            // input: the peer is not speaking the protocol
            std::printf("warning: dropping connection %s: %s frame\n", p->address,
                        len == 0 ? "empty" : "oversized");
            p->input_pos = 0;
            p->input_len = 0;
            return FRAME_BROKEN;
        }
        size_t frame;
        if (len == 1) {
            body[0] = in[1];
            frame = 2;
        } else if (len < FRAME_LONG_LENGTH) {
            // Also a long header that decodes below 160: read in the short layout.
            frame = len + 1;
            if (avail < frame) {
                break;
            }
            std::memcpy(body, in + 2, len - 1);
            body[len - 1] = in[1];
        } else {
            frame = len + 2;
            if (avail < frame) {
                break;
            }
            std::memcpy(body, in + 2, len);
        }
        // Advanced before the handler runs, so a handled frame is not delivered again.
        p->input_pos = static_cast<uint16_t>(p->input_pos + frame);
        handled++;
        handler(p, body, len);
        if (p->input_pos >= p->input_len) {
            p->input_pos = 0;
            p->input_len = 0;
            return 0;
        }
    }
    size_t rest = static_cast<size_t>(p->input_len - p->input_pos);
    // The unread bytes can overlap their new place at the front, hence memmove.
    std::memmove(p->input, p->input + p->input_pos, rest);
    p->input_pos = 0;
    p->input_len = static_cast<uint16_t>(rest);
    return 0;
}
