// Base-37 names and the chat text codecs.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MAX_CHAT_LENGTH = 80;          // characters of one chat line

// Lower-cases the name's characters and blanks everything but letters and digits.
void sanitize_name(const char* name, char* out, size_t len);

// The base-37 number of a name (at most 20 characters), or 0.
uint64_t encode_username(const char* name);

// The name text of a base-37 number into out (at least 14 bytes); "-invalid-"
// for 0 or a number with its top bit set.
void decode_username(uint64_t number, char* out);
