// Message frames in both directions: a one- or two-byte length header and a
// body whose byte 0 is the opcode.
//
//   body length n    header                then                      frame size
//   1 to 159         n, body[n - 1]        body[0 .. n - 2]          n + 1
//   160 or more      n / 256 + 160, n % 256 body[0 .. n - 1]         n + 2
//
// A one-byte body (an opcode alone) is the two bytes {1, opcode}. The player's
// 5000-byte buffers bound a frame, so a long header's first byte is at most 179.
#pragma once

#include <cstddef>
#include <cstdint>

struct player;

constexpr int FRAME_LONG_LENGTH = 160;       // bodies from this length take the long header
constexpr int FRAMES_PER_TICK = 32;          // frames one connection has handled per call

// The receiver of one whole body (opcode first, wire order); it may keep
// nothing of the bytes after it returns.
using frame_handler = void (*)(player* p, const uint8_t* body, size_t n);

// Queues one finished message of n bytes (the player's scratch buffer, byte 0
// the internal opcode, rewritten in place) into the output buffer. Returns 0,
// or -1 with nothing queued and no cipher value used: the player is not logged
// in (a message before the login reply would put the client's cipher out of
// step), the revision has no such message, or the frame does not fit.
int packet_queue(player* p, uint8_t* message, size_t n);

// Splits the received bytes into bodies and hands each to the handler (the
// tick passes process_packet, the entry of every message), at most
// FRAMES_PER_TICK of them; the rest wait, in order, for the next call. A cut
// frame is kept at the front of the input to be completed by the next read.
// A length of 0, or one whose frame could never fit the input buffer,
// discards the input with one warning line and returns FRAME_BROKEN: the
// caller drops the connection. Returns 0 otherwise.
constexpr int FRAME_BROKEN = -1;
int process_input(player* p, frame_handler handler);
