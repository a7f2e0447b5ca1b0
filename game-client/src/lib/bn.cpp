// Fixed-width big numbers: 128 words of 8 bits, least significant first.
#include "lib/bn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A broken contract ends the program; the functions below have no error result. Callers must
// therefore rule out null pointers, zero divisors and odd text lengths before they call.
[[noreturn]] void bn_check_failed(const char* text, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, text);
    std::abort();
}

// The contract checks, on in every build: the condition, "&&" and the reason.
#define BN_CHECK(cond, why) \
    ((cond) ? (void)0 : bn_check_failed(#cond " &&\"" why "\"", "src/lib/bn", __LINE__))

bn copy_of(const bn* src)
{
    // Checked before the copy reads through the pointer. Working on copies lets a result overwrite
    // one of its operands.
    BN_CHECK(src, "src is null");
    return *src;
}

bool top_bit(const bn& n)
{
    // With this bit set, one more shift to the left would push it out of the 1024 bits.
    return (n.array[BN_WORDS - 1] & 0x80) != 0;
}

// Long division in base 2: the divisor shifted up under the dividend, then
// subtracted back down a bit at a time. The divisor is not 0.
void long_divide(const bn& dividend, const bn& divisor, bn* quotient, bn* remainder)
{
    BN_CHECK(!bn_is_zero(&divisor), "division by zero");
    bn rest = dividend;
    bn d = divisor;
    bn mask;
    bn_from_int(&mask, 1);
    // mask is shifted together with d and records which quotient bit d stands for. For 13 / 3, d
    // goes 3, 6, 12, 24 and mask 1, 2, 4, 8.
    while (bn_cmp(&d, &rest) <= 0 && !top_bit(d)) {
        bn_lshift(&d, &d, 1);
        bn_lshift(&mask, &mask, 1);
    }
    // The loop went one step too far unless the top bit stopped it; in the example this returns to
    // 12 and 4. With a divisor above the dividend, mask drops to 0, so the quotient is 0 and the
    // rest is the dividend.
    if (bn_cmp(&d, &rest) > 0) {
        bn_rshift(&d, &d, 1);
        bn_rshift(&mask, &mask, 1);
    }
    bn q;
    // Continuing 13 / 3: 12 fits, leaving rest 1 and quotient bit 4; 6 and 3 do not fit, so the
    // result is 4 with remainder 1.
    while (!bn_is_zero(&mask)) {
        if (bn_cmp(&rest, &d) >= 0) {
            bn_sub(&rest, &d, &rest);
            bn_or(&q, &mask, &q);
        }
        bn_rshift(&mask, &mask, 1);
        bn_rshift(&d, &d, 1);
    }
    // Results are written last, and either pointer may be null when the caller does not want that
    // part.
    if (quotient != nullptr) {
        *quotient = q;
    }
    if (remainder != nullptr) {
        *remainder = rest;
    }
}

} // namespace

void bn_init(bn* n)
{
    BN_CHECK(n, "n is null");
    *n = {};
}

void bn_from_int(bn* n, uint32_t i)
{
    BN_CHECK(n, "n is null");
    *n = {};
    for (int w = 0; w < 4; w++) {
        n->array[w] = static_cast<uint8_t>(i >> (8 * w));
    }
}

uint32_t bn_to_int(const bn* n)
{
    BN_CHECK(n, "n is null");
    // Only the lowest four words count, so a larger value comes back modulo 2^32.
    return static_cast<uint32_t>(n->array[0]) | (static_cast<uint32_t>(n->array[1]) << 8)
           | (static_cast<uint32_t>(n->array[2]) << 16) | (static_cast<uint32_t>(n->array[3]) << 24);
}

void bn_from_string(bn* n, const char* str, int nbytes)
{
    BN_CHECK(n, "n is null");
    BN_CHECK(str, "str is null");
    BN_CHECK(nbytes > 0, "nbytes must be positive");
    BN_CHECK((nbytes & 1) == 0, "string format must be in hex -> equal number of bytes");
    *n = {};
    int word = 0;
    // Pairs are taken from the end of the text because word 0 is the least significant: "0102"
    // gives word 0 = 2 and word 1 = 1. Pairs beyond the 128th from the end are ignored.
    for (int i = nbytes - 2; i >= 0 && word < BN_WORDS; i -= 2, word++) {
        char pair[3] = {str[i], str[i + 1], '\0'};
        unsigned char value = 0;
        // A pair that does not scan as hex counts as 0 and is not reported.
        if (std::sscanf(pair, "%2hhx", &value) != 1) {
            value = 0;
        }
        n->array[word] = value;
    }
}

void bn_to_string(const bn* n, char* str, int nbytes)
{
    BN_CHECK(n, "n is null");
    BN_CHECK(str, "str is null");
    BN_CHECK(nbytes > 0, "nbytes must be positive");
    BN_CHECK((nbytes & 1) == 0, "string format must be in hex -> equal number of bytes");
    static constexpr char hex[] = "0123456789abcdef";
    int written = 0;
    for (int word = BN_WORDS - 1; word >= 0 && written + 1 < nbytes; word--) {
        str[written++] = hex[n->array[word] >> 4];
        str[written++] = hex[n->array[word] & 15];
    }
    int zeros = 0;
    // Leading zeros go digit by digit, so 10 is written as "a", an odd length that bn_from_string
    // does not take as it is. The value 0 becomes an empty text.
    while (zeros < written && str[zeros] == '0') {
        zeros++;
    }
    std::memmove(str, str + zeros, static_cast<size_t>(written - zeros));
    str[written - zeros] = '\0';
}

void bn_assign(bn* dst, const bn* src)
{
    BN_CHECK(dst, "dst is null");
    BN_CHECK(src, "src is null");
    *dst = *src;
}

void bn_inc(bn* n)
{
    BN_CHECK(n, "n is null");
    for (uint8_t& w : n->array) {
        // The carry goes on only while a word wraps to 0: 0x00FF becomes 0x0100. The largest value
        // wraps to 0.
        if (++w != 0) {
            break;
        }
    }
}

void bn_dec(bn* n)
{
    BN_CHECK(n, "n is null");
    for (uint8_t& w : n->array) {
        // Tests the word before the decrement: a 0 turns into 255 and borrows from the next one,
        // so 0x0100 becomes 0x00FF. Decrementing 0 gives 2^1024 - 1.
        if (w-- != 0) {
            break;
        }
    }
}

void bn_add(const bn* a, const bn* b, bn* c)
{
    BN_CHECK(a, "a is null");
    BN_CHECK(b, "b is null");
    BN_CHECK(c, "c is null");
    unsigned carry = 0;
    for (int i = 0; i < BN_WORDS; i++) {
        // 200 + 100 gives 300: 44 is stored and 1 carried. A carry out of the last word is
        // dropped. Each index is read before it is written, so c may be a or b.
        unsigned sum = a->array[i] + b->array[i] + carry;
        c->array[i] = static_cast<uint8_t>(sum);
        carry = sum > 255;
    }
}

void bn_sub(const bn* a, const bn* b, bn* c)
{
    BN_CHECK(a, "a is null");
    BN_CHECK(b, "b is null");
    BN_CHECK(c, "c is null");
    unsigned borrow = 0;
    for (int i = 0; i < BN_WORDS; i++) {
        // The added 256 keeps the unsigned difference from going below 0: 5 - 7 gives 254, and a
        // result of at most 255 shows that a borrow was needed. When a is smaller than b, the
        // whole result wraps modulo 2^1024.
        unsigned diff = a->array[i] + 256u - b->array[i] - borrow;
        c->array[i] = static_cast<uint8_t>(diff);
        borrow = diff <= 255;
    }
}

// Schoolbook product; products landing at word 128 or above are dropped.
void bn_mul(const bn* a, const bn* b, bn* c)
{
    BN_CHECK(a, "a is null");
    BN_CHECK(b, "b is null");
    BN_CHECK(c, "c is null");
    // Columns are summed apart from c, so c may be one of the factors, as the squaring in
    // bn_pow_mod needs.
    uint32_t sum[BN_WORDS] = {};
    for (int i = 0; i < BN_WORDS; i++) {
        if (a->array[i] == 0) {
            continue;
        }
        for (int j = 0; i + j < BN_WORDS; j++) {
            sum[i + j] += static_cast<uint32_t>(a->array[i]) * b->array[j];
        }
    }
    // each column holds at most 128 products below 2^16: no overflow in 32 bits
    uint32_t carry = 0;
    for (int k = 0; k < BN_WORDS; k++) {
        uint32_t v = sum[k] + carry;
        c->array[k] = static_cast<uint8_t>(v);
        carry = v >> 8;
    }
}

void bn_div(const bn* a, const bn* b, bn* c)
{
    bn x = copy_of(a);
    bn y = copy_of(b);
    BN_CHECK(c, "c is null");
    long_divide(x, y, c, nullptr);
}

// a - (a / b) x b
void bn_mod(const bn* a, const bn* b, bn* c)
{
    bn x = copy_of(a);
    bn y = copy_of(b);
    BN_CHECK(c, "c is null");
    bn q;
    long_divide(x, y, &q, nullptr);
    bn product;
    bn_mul(&q, &y, &product);
    // The product is the largest multiple of y not above x, so neither it nor this subtraction can
    // wrap.
    bn_sub(&x, &product, c);
}

void bn_divmod(const bn* a, const bn* b, bn* c, bn* d)
{
    bn x = copy_of(a);
    bn y = copy_of(b);
    BN_CHECK(c, "c is null");
    BN_CHECK(d, "c is null");
    long_divide(x, y, c, d);
}

void bn_lshift(const bn* a, bn* b, int nbits)
{
    BN_CHECK(a, "a is null");
    BN_CHECK(b, "b is null");
    BN_CHECK(nbits >= 0, "no negative shifts");
    // b is cleared next, so the copy is what allows shifting a number in place, as long_divide
    // does.
    bn x = *a;
    *b = {};
    if (nbits >= BN_BITS) {
        return;
    }
    int words = nbits / 8;
    int bits = nbits % 8;
    for (int i = BN_WORDS - 1; i >= words; i--) {
        // For nbits = 11, words is 1 and bits is 3: word 5 gets word 4 shifted up by 3 and the top
        // three bits of word 3.
        unsigned v = static_cast<unsigned>(x.array[i - words]) << bits;
        if (bits != 0 && i - words - 1 >= 0) {
            v |= x.array[i - words - 1] >> (8 - bits);
        }
        b->array[i] = static_cast<uint8_t>(v);
    }
}

void bn_rshift(const bn* a, bn* b, int nbits)
{
    BN_CHECK(a, "a is null");
    BN_CHECK(b, "b is null");
    BN_CHECK(nbits >= 0, "no negative shifts");
    bn x = *a;
    *b = {};
    if (nbits >= BN_BITS) {
        return;
    }
    int words = nbits / 8;
    int bits = nbits % 8;
    for (int i = 0; i + words < BN_WORDS; i++) {
        // The mirror image: for nbits = 11, word 5 gets word 6 shifted down by 3 and the low three
        // bits of word 7. Bits shifted out are lost, which rounds down.
        unsigned v = x.array[i + words] >> bits;
        if (bits != 0 && i + words + 1 < BN_WORDS) {
            v |= static_cast<unsigned>(x.array[i + words + 1]) << (8 - bits);
        }
        b->array[i] = static_cast<uint8_t>(v);
    }
}

void bn_and(const bn* a, const bn* b, bn* c)
{
    BN_CHECK(a, "a is null");
    BN_CHECK(b, "b is null");
    BN_CHECK(c, "c is null");
    for (int i = 0; i < BN_WORDS; i++) {
        c->array[i] = a->array[i] & b->array[i];
    }
}

void bn_or(const bn* a, const bn* b, bn* c)
{
    BN_CHECK(a, "a is null");
    BN_CHECK(b, "b is null");
    BN_CHECK(c, "c is null");
    for (int i = 0; i < BN_WORDS; i++) {
        c->array[i] = a->array[i] | b->array[i];
    }
}

void bn_xor(const bn* a, const bn* b, bn* c)
{
    BN_CHECK(a, "a is null");
    BN_CHECK(b, "b is null");
    BN_CHECK(c, "c is null");
    for (int i = 0; i < BN_WORDS; i++) {
        c->array[i] = a->array[i] ^ b->array[i];
    }
}

int bn_cmp(const bn* a, const bn* b)
{
    BN_CHECK(a, "a is null");
    BN_CHECK(b, "b is null");
    // Goes from the most significant word down, so the first difference decides. Values are
    // unsigned.
    for (int i = BN_WORDS - 1; i >= 0; i--) {
        if (a->array[i] != b->array[i]) {
            return a->array[i] > b->array[i] ? 1 : -1;
        }
    }
    return 0;
}

int bn_is_zero(const bn* n)
{
    BN_CHECK(n, "n is null");
    for (uint8_t w : n->array) {
        if (w != 0) {
            return 0;
        }
    }
    return 1;
}

int bn_bit_length(const bn* n)
{
    BN_CHECK(n, "n is null");
    for (int i = BN_WORDS - 1; i >= 0; i--) {
        if (n->array[i] != 0) {
            int bits = 8;
            // Ends because the word is not 0. For 0x0105 the highest such word is number 1,
            // holding 1, which gives 8 + 1 = 9 bits.
            while ((n->array[i] & (1u << (bits - 1))) == 0) {
                bits--;
            }
            return i * 8 + bits;
        }
    }
    return 0;
}

// 1 for b = 0, else a multiplied into itself b - 1 times.
void bn_pow(const bn* a, const bn* b, bn* c)
{
    BN_CHECK(a, "a is null");
    BN_CHECK(b, "b is null");
    BN_CHECK(c, "c is null");
    bn base = *a;
    bn count = *b;
    // Needs its own case: the loop below decrements first, and 0 would wrap to the largest value.
    if (bn_is_zero(&count)) {
        bn_from_int(c, 1);
        return;
    }
    bn result = base;
    // The number of products grows with the exponent itself, so this suits small exponents only.
    // Results wrap modulo 2^1024.
    for (bn_dec(&count); !bn_is_zero(&count); bn_dec(&count)) {
        bn_mul(&result, &base, &result);
    }
    *c = result;
}

// Square and multiply from the exponent's lowest bit, reducing after every
// product. The modulus is not 0; products stay within 1024 bits as long as
// it has at most 512 bits.
void bn_pow_mod(const bn* a, const bn* b, const bn* m, bn* r)
{
    BN_CHECK(m, "b is null");
    bn base = copy_of(a);
    bn e = copy_of(b);
    bn mod = copy_of(m);
    BN_CHECK(r, "n is null");
    // a base above the modulus is reduced first, so its square cannot wrap
    bn_mod(&base, &mod, &base);
    bn result;
    bn_from_int(&result, 1);
    for (;;) {
        // For 5^3 mod 13: the first bit makes result 5, base becomes 25 mod 13 = 12, and the
        // second bit gives 60 mod 13 = 8.
        if ((e.array[0] & 1) != 0) {
            bn_mul(&result, &base, &result);
            bn_mod(&result, &mod, &result);
        }
        bn_rshift(&e, &e, 1);
        // Leaving here skips a squaring nobody would use; an exponent of 0 leaves the result at 1.
        if (bn_is_zero(&e)) {
            break;
        }
        bn_mul(&base, &base, &base);
        bn_mod(&base, &mod, &base);
    }
    *r = result;
}

// Bisection: the largest value whose square does not exceed a. Stays exact
// up to 2^1024 - 1, where a mid's square no longer fits.
void bn_isqrt(const bn* a, bn* b)
{
    BN_CHECK(a, "a is null");
    BN_CHECK(b, "b is null");
    bn value = *a;
    bn low;
    bn high = value;
    bn mid;
    bn_rshift(&high, &mid, 1);
    bn_inc(&mid);
    // The root stays between low and high. For 10, the mids 6, 3, 5 and 4 narrow this to 3; for 0
    // the loop does not run.
    while (bn_cmp(&high, &low) > 0) {
        // a mid of more than 512 bits squares past 1024 bits: too large anyway
        bn square;
        bn_mul(&mid, &mid, &square);
        // The length test is needed beside the comparison: 2^512 squares to 2^1024, which wraps to
        // 0 and would look small enough.
        if (bn_bit_length(&mid) > BN_BITS / 2 || bn_cmp(&square, &value) > 0) {
            bn_assign(&high, &mid);
            bn_dec(&high);
        } else {
            bn_assign(&low, &mid);
        }
        bn gap;
        bn_sub(&high, &low, &gap);
        bn_rshift(&gap, &gap, 1);
        bn_add(&low, &gap, &mid);
        // Rounding mid up keeps it above low, so each pass shrinks the range; rounded down, a gap
        // of 1 would repeat forever.
        bn_inc(&mid);
    }
    *b = low;
}
