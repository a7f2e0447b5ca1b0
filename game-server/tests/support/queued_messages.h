// What a player record was sent, read back from its output buffer: the
// frames unwrapped into message bodies, opcode first, as the client would
// see them before its cipher. Tests drive a module on a real record and
// check these bodies.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct player;

// The message bodies queued in the player's output, in order. A frame that
// is empty, runs past the queued bytes or takes the long header for a short
// body is a test failure, and reading stops there.
std::vector<std::vector<uint8_t>> queued_messages(const player* p);

// The same, and the output is emptied.
std::vector<std::vector<uint8_t>> take_messages(player* p);

// The body of the one message queued; a test failure (and an empty body)
// when there is not exactly one.
std::vector<uint8_t> only_message(const player* p);

// The texts of the bodies with this opcode (all but the opcode byte), in
// order.
std::vector<std::string> message_texts(const std::vector<std::vector<uint8_t>>& bodies, uint8_t opcode);

// Builds a message body field by field, big-endian:
// message_body(OP).u8(1).u16(300).text("hi").b
struct message_body {
    std::vector<uint8_t> b;

    explicit message_body(uint8_t opcode) : b{opcode} {}
    message_body& u8(int v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    message_body& u16(int v) { return u8(v >> 8).u8(v); }
    message_body& u32(uint32_t v) { return u16(static_cast<int>(v >> 16)).u16(static_cast<int>(v & 0xFFFF)); }
    message_body& u64(uint64_t v) { return u32(static_cast<uint32_t>(v >> 32)).u32(static_cast<uint32_t>(v)); }
    message_body& text(const char* s)
    {
        b.insert(b.end(), s, s + std::strlen(s));
        return *this;
    }
};
