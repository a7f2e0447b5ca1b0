// Packed chat: every character a 4-bit code if it is one of the 13 commonest,
// else an 8-bit code, over one frequency table; two 4-bit halves a byte, high
// half first, an odd count closed by a 0 half (a blank).
//
//   table index   code
//   0..12         the 4-bit index
//   13..60        the byte index + 195 (its high half 13..15 marks it)
//
// The decoder tidies the text for display: a capital at the start of every
// sentence, every % and every @ after the first five characters a blank.
// Both take the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t CHAT_ENCODE_CHARACTERS = 80;   // characters of a text the encoder takes
constexpr size_t CHAT_ENCODED_SIZE = 80;        // bytes those always fit in
constexpr size_t CHAT_DECODED_SIZE = 101;       // 100 characters and the terminator

// Packs the first 80 characters of text; returns the bytes written (0 for "").
int chat_message_encode(const char* text, uint8_t (&out)[CHAT_ENCODED_SIZE]);

// Unpacks length bytes from data + offset (the caller's bytes must hold them)
// into at most 100 characters; returns out. A length below 1 gives "".
const char* chat_message_decode(const uint8_t* data, size_t offset, size_t length,
                                char (&out)[CHAT_DECODED_SIZE]);
