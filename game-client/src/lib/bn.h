// Unsigned integers of one fixed width, 1024 bits, for the login block's RSA.
//
// A `bn` is a plain 128-byte value the caller owns; nothing allocates. All
// arithmetic is modulo 2^1024. A null argument, a negative shift or a hex
// length that is not positive and even is a programming error: the program
// stops with the failed condition, the file and the line (in every build).
// Operands may alias the result in every operation. Division by 0 is the
// caller's to prevent (rsa_init refuses a zero modulus).
#pragma once

#include <cstdint>

constexpr int BN_WORDS = 128;         // 8-bit words, least significant first
constexpr int BN_BITS = BN_WORDS * 8;
constexpr int BN_HEX_DIGITS = BN_WORDS * 2;

struct bn {
    uint8_t array[BN_WORDS] = {};     // word i carries the value x 256^i
};

void bn_init(bn* n);
void bn_from_int(bn* n, uint32_t i);
uint32_t bn_to_int(const bn* n);
// n = the first nbytes characters of str as hex digits, read in pairs from
// the end (the last pair is word 0); a pair that is no hex number gives 0.
// Pairs past the 128th word are ignored.
void bn_from_string(bn* n, const char* str, int nbytes);
// Writes n in lower-case hex without leading zeros into str (nbytes + 1
// bytes of room); only the most significant nbytes / 2 words are written, so
// the whole value needs nbytes = 256. Zero gives the empty text.
void bn_to_string(const bn* n, char* str, int nbytes);
void bn_assign(bn* dst, const bn* src);

void bn_inc(bn* n);
void bn_dec(bn* n);
void bn_add(const bn* a, const bn* b, bn* c);
void bn_sub(const bn* a, const bn* b, bn* c);
void bn_mul(const bn* a, const bn* b, bn* c);
void bn_div(const bn* a, const bn* b, bn* c);
void bn_mod(const bn* a, const bn* b, bn* c);
void bn_divmod(const bn* a, const bn* b, bn* c, bn* d);
void bn_lshift(const bn* a, bn* b, int nbits);
void bn_rshift(const bn* a, bn* b, int nbits);
void bn_and(const bn* a, const bn* b, bn* c);
void bn_or(const bn* a, const bn* b, bn* c);
void bn_xor(const bn* a, const bn* b, bn* c);
int bn_cmp(const bn* a, const bn* b);            // 1, 0 or -1
int bn_is_zero(const bn* n);
void bn_pow(const bn* a, const bn* b, bn* c);    // a^b mod 2^1024 by repeated products
void bn_pow_mod(const bn* a, const bn* b, const bn* m, bn* r);   // square and multiply
void bn_isqrt(const bn* a, bn* b);
int bn_bit_length(const bn* n);                  // 0 for zero
