// Base-37 names and the chat text codecs: the packed nibble form of current
// clients and the alphabet and permitted-word forms of old ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr int MAX_CHAT_LENGTH = 80;          // characters of one chat line
constexpr int CHAT_TABLE_SIZE = 61;          // characters of the nibble codec's table
constexpr int CHAT_ALPHABET_SIZE = 50;       // characters of the old form's alphabet
constexpr uint8_t CHAT_ALPHABET_BLANK = 36;  // alphabet index of the blank
constexpr uint8_t CHAT_COLOUR_MARKER = 255;  // old form: a colour code follows
constexpr int MAX_NAME_LENGTH = 20;          // longest name encode_username takes
constexpr size_t USERNAME_TEXT_SIZE = 14;    // decoded name: 13 characters and the zero

// Lower-cases the first len characters of name into out and blanks every one
// that is neither a letter nor a digit.
void sanitize_name(const char* name, char* out, size_t len);

// The base-37 number of a name of 1 to 20 characters, or 0. Names above 12
// characters wrap around 64 bits.
uint64_t encode_username(const char* name);

// The name text of a base-37 number; "-invalid-" for 0 or a number with its
// top bit set. The first form needs USERNAME_TEXT_SIZE bytes at out; the second
// cuts the text to out_size - 1 characters.
void decode_username(uint64_t number, char* out);
void decode_username(uint64_t number, char* out, size_t out_size);

// Packs at most the first 80 characters of text into out, stopping where out
// is full (80 bytes always suffice); returns the bytes written, 0 for "".
int chat_message_encode(const char* text, uint8_t* out, size_t out_size);

// Unpacks length bytes of data from offset (cut to the end of data) into at
// most 80 characters and a zero, and never more than out_size bytes in all;
// returns the characters written.
int chat_message_decode(std::span<const uint8_t> data, size_t offset, size_t length,
                        char* out, size_t out_size);

// The character's index in the old form's alphabet; letters of either case,
// and 36 (the blank) for a character it lacks.
uint8_t chat_alphabet_index(char c);

// One alphabet index per character of text into out, for at most out_size
// characters; returns the indices written.
int chat_alphabet_encode(const char* text, uint8_t* out, size_t out_size);

// Old-form chat (letters, colour codes and permitted-word codes) to text in
// out, zero-terminated within out_size bytes; returns the characters written.
int chat_words_decode(const char* const* good_words, size_t good_word_count,
                      const uint8_t* data, size_t length, char* out, size_t out_size);
