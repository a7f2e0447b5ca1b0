// Bounds-checked big-endian accessors over caller-owned byte arrays.
//
// Every call names an array, a position in it and the array's length, and
// either performs the whole access or touches nothing: readers return 0 and
// store the value, or -1 leaving `out` alone; writers return 0, or -1 having
// written nothing. Writers never advance the position (callers add the width),
// except `buf_putsmart32`, which returns the position after what it wrote.
#pragma once

#include <cstddef>
#include <cstdint>

// Entry n is 2^n - 1, for n = 0 to 32.
extern const uint32_t BIT_MASKS[33];

int buf_getu8(const uint8_t* buf, int32_t pos, size_t len, uint8_t* out);
int buf_getu16(const uint8_t* buf, int32_t pos, size_t len, uint16_t* out);
int buf_getu24(const uint8_t* buf, int32_t pos, size_t len, uint32_t* out);
int buf_getu32(const uint8_t* buf, int32_t pos, size_t len, uint32_t* out);
int buf_getu64(const uint8_t* buf, int32_t pos, size_t len, uint64_t* out);

int buf_putu8(uint8_t* buf, int32_t pos, size_t len, uint8_t value);
int buf_putu16(uint8_t* buf, int32_t pos, size_t len, uint16_t value);
int buf_putu32(uint8_t* buf, int32_t pos, size_t len, uint32_t value);
int buf_putu64(uint8_t* buf, int32_t pos, size_t len, uint32_t high, uint32_t low);
int buf_putdata(uint8_t* buf, int32_t pos, size_t len, const void* src, int32_t n);

// Compact amount: below 128 one byte, else four bytes of value + 2^31.
// Returns the position after the written bytes, or -1.
int32_t buf_putsmart32(uint8_t* buf, int32_t pos, size_t len, uint32_t value);

// Writes the low n bits (0 to 32) of value at bit position bitpos, most
// significant bit first; bits outside the field keep their value. Fails
// (-1, nothing written) when the field does not end inside the array.
int buf_putbits(uint8_t* buf, int32_t bitpos, size_t len, int n, uint32_t value);
