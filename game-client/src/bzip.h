// The client's bzip2 decoder. Archive bodies and entries are stored as bzip2
// streams without their 4-byte "BZh1" head; the decoder puts it back and
// decodes one block at a time straight into the caller's buffer, which the
// archive sized beforehand.
//
// bzip_decompress (declared in engine_services.h) is the one the archive
// loaders call: any failure prints "bzip error: %s" with the code's text on
// standard error and ends the program with status 1. bzip_decode is the same
// decoder returning the code instead.
#pragma once

#include <cstdint>

#include "engine_services.h"

// Error codes; bzip_error_text gives each one's text.
constexpr int BZIP_OK = 0;
constexpr int BZIP_BAD_CHECKSUM = -1;      // also the normal end of bzip_read_block
constexpr int BZIP_NOT_BZIP = -2;
constexpr int BZIP_INPUT_EOF = -3;         // the input ends, or ends before the output is full
constexpr int BZIP_OUTPUT_EOF = -4;        // the stream holds more than the output
constexpr int BZIP_DATA_ERROR = -5;
constexpr int BZIP_OUT_OF_MEMORY = -6;
constexpr int BZIP_OBSOLETE = -7;          // a randomised block

struct bzip_state;

const char* bzip_error_text(int code);

// Decodes packed_length bytes at data + offset into exactly output_size bytes;
// 0 or an error code. Writes nothing past output_size.
int bzip_decode(uint8_t* output, int output_size, const uint8_t* data, int packed_length,
                int offset);

// The steps of a decode, for the decoder's own tests. bzip_start takes the
// whole stream with its head and makes a state (free it with bzip_end);
// bzip_read_block decodes the next block: 0 when one is ready, -1 at the end
// of the stream, or an error code.
int bzip_start(bzip_state** out, const uint8_t* memory, int length);
int bzip_read_block(bzip_state* state);
uint32_t bzip_get_bits(bzip_state* state, int count);
void bzip_end(bzip_state* state);

// Prints "bzip error: %s" with the code's text on standard error and exits 1.
[[noreturn]] void bzip_fail(int code);
