// The public-key side of the login: the key from hex texts, raw RSA over the
// fixed-width numbers, the login block.
#include "rsa.h"

#include <cstring>

#include "utility.h"

namespace {

// Checks and loads the key, then turns a login into its encrypted wire form. rsa_init must succeed
// first, as rsa_crypt refuses a key whose modulus is zero. rsa_encrypt_login_block lays out the
// plain bytes with rsa_build_login_block, passes them to rsa_crypt and right-aligns the result
// behind a length byte. Failures travel up as -1.
bool is_hex_text(const char* text, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// A key text the fixed-width numbers can hold: 2..256 hex digits, even.
bool key_text_ok(const char* text)
{
    if (text == nullptr) {
        return false;
    }
    size_t n = std::strlen(text);
    // The hex scan accepts an empty text, so the length is tested separately.
    return n > 0 && n % 2 == 0 && n <= static_cast<size_t>(RSA_KEY_MAX_DIGITS) && is_hex_text(text, n);
}

// Wipes the plain login block on every way out.
struct wipe_guard {
    uint8_t* bytes;
    size_t size;
    ~wipe_guard()
    {
        // Writing through volatile keeps the compiler from dropping stores to memory that is not
        // read again.
        volatile uint8_t* p = bytes;
        for (size_t i = 0; i < size; i++) {
            p[i] = 0;
        }
    }
};

void put_u32(uint8_t* p, uint32_t v)
{
    write_unsigned_int(p, 0, v);
}

} // namespace

int rsa_init(rsa* key, const char* exponent_hex, const char* modulus_hex)
{
    *key = {};
    if (!key_text_ok(exponent_hex) || !key_text_ok(modulus_hex)) {
        return -1;
    }
    bn_from_string(&key->exponent, exponent_hex, static_cast<int>(std::strlen(exponent_hex)));
    bn_from_string(&key->modulus, modulus_hex, static_cast<int>(std::strlen(modulus_hex)));
    // The digit limit alone would admit 1024 bits. Measuring the value lets a longer text with
    // leading zeros pass.
    if (bn_is_zero(&key->modulus) || bn_bit_length(&key->modulus) > RSA_MODULUS_MAX_BITS) {
        *key = {};
        return -1;
    }
    return 0;
}

int rsa_crypt(const rsa* key, const uint8_t* data, size_t length, uint8_t* out, size_t capacity)
{
    if (length > RSA_MAX_DATA || bn_is_zero(&key->modulus)) {
        return -1;
    }
    bn m;
    for (size_t i = 0; i < length; i++) {
        m.array[i] = data[length - 1 - i];   // the last byte is word 0
    }
    bn r;
    bn_pow_mod(&m, &key->exponent, &key->modulus, &r);
    // Finds the highest non-zero word, so leading zeros are not written: words 0 and 5, lowest
    // first, give top 1 and the two bytes 5, 0.
    int top = BN_WORDS - 1;
    while (top >= 0 && r.array[top] == 0) {
        top--;
    }
    if (top < 0) {
        std::memset(out, 0, capacity);
        return static_cast<int>(capacity);
    }
    auto n = static_cast<size_t>(top) + 1;
    // Refused before the first write, so out is untouched.
    if (n > capacity) {
        return -1;
    }
    for (size_t i = 0; i < n; i++) {
        out[i] = r.array[n - 1 - i];
    }
    return static_cast<int>(n);
}

int rsa_build_login_block(const char* username, const char* password, const uint32_t seeds[4],
                          uint32_t value, uint8_t plain[RSA_MAX_DATA])
{
    size_t name = std::strlen(username);
    size_t pass = std::strlen(password);
    // Each length is tested alone first, so the sum cannot wrap round. The 23 is three marker
    // bytes, 16 of seeds and 4 of value; two 20-character texts make 63.
    if (name > RSA_MAX_DATA || pass > RSA_MAX_DATA || 23 + name + pass > RSA_MAX_DATA) {
        return -1;
    }
    size_t at = 0;
    plain[at++] = 10;
    for (int i = 0; i < 4; i++, at += 4) {
        put_u32(plain + at, seeds[i]);
    }
    put_u32(plain + at, value);
    at += 4;
    std::memcpy(plain + at, username, name);
    at += name;
    plain[at++] = 10;
    std::memcpy(plain + at, password, pass);
    at += pass;
    plain[at++] = 10;
    return static_cast<int>(at);
}

int rsa_encrypt_login_block(const rsa* key, const char* username, const char* password,
                            const uint32_t seeds[4], uint32_t value,
                            uint8_t out[RSA_LOGIN_WIRE_SIZE])
{
    uint8_t plain[RSA_MAX_DATA] = {};
    // Set up before any secret is written to plain, so the failure return is covered too.
    wipe_guard wipe{plain, sizeof plain};
    uint8_t result[RSA_RESULT_SIZE] = {};
    int length = rsa_build_login_block(username, password, seeds, value, plain);
    // A refused block skips rsa_crypt, so -1 is never cast to a huge size.
    int n = length < 0 ? -1
                       : rsa_crypt(key, plain, static_cast<size_t>(length), result, sizeof result);
    if (n < 0) {
        log_error("failed to rsa_crypt\n");
        return -1;
    }
    auto used = static_cast<size_t>(n);
    out[0] = static_cast<uint8_t>(RSA_RESULT_SIZE);
    // A 62-byte result leaves out[1] and out[2] zero and starts at out[3]; a full 64 bytes needs
    // no filling.
    std::memset(out + 1, 0, RSA_RESULT_SIZE - used);
    std::memcpy(out + 1 + (RSA_RESULT_SIZE - used), result, used);
    return 0;
}
