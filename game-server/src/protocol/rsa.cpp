/*
 * Loads, checks, uses and generates the server's RSA key pair on top of libtommath. At start-up
 * the two hex texts of the settings pass through a syntax check, the big-number parser and a trial
 * encryption, and the key is handed to the server only when all of that succeeded. Decryption then
 * only reads the key and keeps its working values in self-clearing temporaries. Key generation
 * stands apart from that path: it returns hex texts and touches no loaded key.
 */
#include "protocol/rsa.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <tommath.h>
#include <vector>

#include "server.h"
#include "util.h"

// Both numbers are C structs without destructors, so a bare delete would leak their digits;
// rsa_key_deleter clears them first.
struct rsa_private_key {
    mp_int exponent;
    mp_int modulus;
};

namespace {

constexpr int RSA_MIN_MODULUS_BITS = 128;    // below this no login block fits
// A modulus of 501 bits is at least 2^500 and so above any such block, which is why check_key
// warns from 500 bits down.
constexpr int RSA_NEWER_BLOCK_BITS = 500;    // the newer login's 63-byte block is below 2^500

// Big numbers that clear (and so wipe) themselves when the scope ends.
class mp_temps {
public:
    // The loop goes on after a failed mp_init, so by its end each entry is either initialised or
    // has a null dp. The destructor relies on that to clear just the initialised ones. Callers
    // must test failed() before using an entry.
    explicit mp_temps(int count) : values_(static_cast<size_t>(count))
    {
        for (mp_int& v : values_) {
            if (mp_init(&v) != MP_OKAY) {
                failed_ = true;
                v = mp_int{};
            }
        }
    }
    ~mp_temps()
    {
        for (mp_int& v : values_) {
            if (v.dp != nullptr) {
                mp_clear(&v);
            }
        }
    }
    // A copy would share the digit pointers and clear them twice.
    mp_temps(const mp_temps&) = delete;
    mp_temps& operator=(const mp_temps&) = delete;
    bool failed() const { return failed_; }
    mp_int* operator[](size_t i) { return &values_[i]; }

private:
    std::vector<mp_int> values_;
    bool failed_ = false;
};

// The check comes before mp_read_radix because that call also takes a leading minus sign, which no
// key text may have. The length limit is looser than the modulus limit: 512 digits can hold 2048
// bits, and check_key refuses what lies above 1024.
bool is_hex_text(const char* text)
{
    size_t len = std::strlen(text);
    if (len == 0 || len > RSA_MAX_HEX_DIGITS) {
        return false;
    }
    for (size_t i = 0; i < len; i++) {
        // The cast matters: isxdigit is undefined for a negative char.
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// A value from 2 to modulus - 1 (or 0 to modulus - 1 for tiny moduli) out of
// the operating system's random source.
bool random_below(const mp_int* modulus, mp_int* out)
{
    uint8_t bytes[RSA_MAX_BLOCK + 8];
    // A modulus that passed the size check fills at most 128 bytes, so the buffer bound only
    // matters for a larger one.
    size_t len = std::min(mp_ubin_size(modulus), sizeof(bytes));
    random_bytes(bytes, len);
    bool ok = mp_from_ubin(out, bytes, len) == MP_OKAY && mp_mod(out, modulus, out) == MP_OKAY;
    std::memset(bytes, 0, sizeof(bytes));
    // 0 and 1 come back unchanged under any nonzero exponent, so as test values they would let a
    // wrong key pass.
    if (ok && mp_cmp_d(out, 2) == MP_LT && mp_cmp_d(modulus, 3) == MP_GT) {
        mp_set(out, 2);
    }
    return ok;
}

// Encrypts a random value with the standard public exponent and decrypts it
// with the key's exponent; a key pair gives the value back, anything else
// practically never does.
int check_round_trip(const rsa_private_key* key)
{
    mp_temps t(4);
    if (t.failed()) {
        return -1;
    }
    mp_int* plain = t[0];
    mp_int* e = t[1];
    mp_int* cipher = t[2];
    mp_int* back = t[3];
    mp_set_u32(e, RSA_PUBLIC_EXPONENT);
    if (!random_below(&key->modulus, plain) ||
        mp_exptmod(plain, e, &key->modulus, cipher) != MP_OKAY ||
        mp_exptmod(cipher, &key->exponent, &key->modulus, back) != MP_OKAY) {
        return -1;
    }
    return mp_cmp(plain, back) == MP_EQ ? 0 : -1;
}

// The size checks run first, so the round trip's exponentiations only see a modulus of 128 to 1024
// bits. The last test only warns: a 1024-bit key is accepted, with a message.
int check_key(const rsa_private_key* key)
{
    int bits = mp_count_bits(&key->modulus);
    if (mp_iszero(&key->modulus)) {
        std::fputs("rsa key refused: rsa_modulus is 0\n", stderr);
        return -1;
    }
    if (bits < RSA_MIN_MODULUS_BITS) {
        std::fprintf(stderr, "rsa key refused: rsa_modulus has %d bits, too few to carry a login block\n",
                     bits);
        return -1;
    }
    if (bits > RSA_MAX_MODULUS_BITS) {
        std::fprintf(stderr,
                     "rsa key refused: rsa_modulus has %d bits; a login block holds at most %d\n",
                     bits, RSA_MAX_MODULUS_BITS);
        return -1;
    }
    if (check_round_trip(key) != 0) {
        std::fprintf(stderr,
                     "rsa key refused: rsa_exponent does not undo encryption with the public "
                     "exponent %u under rsa_modulus; the two settings are not the private half "
                     "of one key pair\n",
                     RSA_PUBLIC_EXPONENT);
        return -1;
    }
    if (bits <= RSA_NEWER_BLOCK_BITS || bits > RSA_CLIENT_MODULUS_BITS) {
        std::fprintf(stderr,
                     "warning: rsa_modulus has %d bits; clients of the newer login need %d to %d\n",
                     bits, RSA_NEWER_BLOCK_BITS + 1, RSA_CLIENT_MODULUS_BITS);
    }
    return 0;
}

// Lower-case hex with an even number of digits, as clients read key texts.
bool to_hex(const mp_int* value, std::string* out)
{
    int size = 0;
    if (mp_radix_size(value, 16, &size) != MP_OKAY || size <= 0) {
        return false;
    }
    // libtommath's size already counts the closing zero byte.
    std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
    if (mp_to_radix(value, text.data(), text.size(), nullptr, 16) != MP_OKAY) {
        return false;
    }
    std::string hex(text.data());
    for (char& c : hex) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // For example 65537 is 10001 in hex, five digits, and becomes 010001.
    if (hex.size() % 2 != 0) {
        hex.insert(hex.begin(), '0');
    }
    std::memset(text.data(), 0, text.size());
    *out = std::move(hex);
    return true;
}

// Adapts random_bytes to the callback type libtommath expects; random_bytes reports no status
// here, so the answer is a constant MP_OKAY.
mp_err os_random(void* out, size_t size)
{
    random_bytes(out, size);
    return MP_OKAY;
}

} // namespace

void rsa_key_deleter::operator()(rsa_private_key* key) const
{
    if (key != nullptr) {
        mp_clear_multi(&key->exponent, &key->modulus, nullptr);
        delete key;
    }
}

rsa_key_ptr rsa_key_new()
{
    auto* key = new (std::nothrow) rsa_private_key;
    if (key == nullptr) {
        return nullptr;
    }
    // On failure mp_init_multi has already cleared what it had initialised, so only the struct is
    // left to free.
    if (mp_init_multi(&key->exponent, &key->modulus, nullptr) != MP_OKAY) {
        delete key;
        return nullptr;
    }
    return rsa_key_ptr(key);
}

int rsa_key_read(rsa_private_key* key, const char* exponent_hex, const char* modulus_hex)
{
    if (key == nullptr || exponent_hex == nullptr || modulus_hex == nullptr ||
        !is_hex_text(exponent_hex) || !is_hex_text(modulus_hex)) {
        return -1;
    }
    if (mp_read_radix(&key->exponent, exponent_hex, 16) != MP_OKAY) {
        return -1;
    }
    if (mp_read_radix(&key->modulus, modulus_hex, 16) != MP_OKAY) {
        // Leaves no exponent behind without its modulus.
        mp_zero(&key->exponent);
        return -1;
    }
    return 0;
}

int rsa_init(rsa_private_key* key, const char* exponent_hex, const char* modulus_hex)
{
    if (rsa_key_read(key, exponent_hex, modulus_hex) != 0) {
        std::fprintf(stderr,
                     "rsa key refused: rsa_exponent and rsa_modulus must each be 1 to %zu "
                     "hexadecimal digits\n",
                     RSA_MAX_HEX_DIGITS);
        return -1;
    }
    if (check_key(key) != 0) {
        // A refused key goes back to the empty state, in which rsa_crypt turns down every block
        // because no value is below a modulus of 0.
        mp_zero(&key->exponent);
        mp_zero(&key->modulus);
        return -1;
    }
    return 0;
}

int rsa_init(server* s)
{
    if (s->rsa_exponent.empty() || s->rsa_modulus.empty()) {
        std::fputs("rsa key refused: rsa_exponent and rsa_modulus must both be set in the "
                   "[server] section of the settings file\n",
                   stderr);
        return -1;
    }
    rsa_key_ptr key = rsa_key_new();
    if (key == nullptr || rsa_init(key.get(), s->rsa_exponent.c_str(), s->rsa_modulus.c_str()) != 0) {
        return -1;
    }
    // The key moves in only after passing every check, so on failure s->rsa_key keeps what it
    // held.
    s->rsa_key = std::move(key);
    return 0;
}

// The input is read completely before anything is written to out, so both may be the same buffer.
// An empty block counts as the number 0; with a usable key the result is 0 too, written as no
// bytes, and the return value is 0.
int rsa_crypt(const rsa_private_key* key, const uint8_t* in, size_t in_len, uint8_t* out,
              size_t out_room)
{
    if (key == nullptr || in_len > RSA_MAX_BLOCK || (in == nullptr && in_len != 0)) {
        return -1;
    }
    mp_temps t(2);
    if (t.failed()) {
        return -1;
    }
    mp_int* m = t[0];
    mp_int* r = t[1];
    if (in_len != 0 && mp_from_ubin(m, in, in_len) != MP_OKAY) {
        return -1;
    }
    // A value at or above the modulus is no block of ours: it could only
    // come back reduced, as some other text.
    if (mp_cmp(m, &key->modulus) != MP_LT) {
        return -1;
    }
    if (mp_exptmod(m, &key->exponent, &key->modulus, r) != MP_OKAY) {
        return -1;
    }
    if (mp_ubin_size(r) > out_room) {
        return -1;
    }
    size_t written = 0;
    if (mp_to_ubin(r, out, out_room, &written) != MP_OKAY) {
        return -1;
    }
    return static_cast<int>(written);
}

int rsa_generate_key(int bits, rsa_key_text* out)
{
    // The size must be even because each prime gets exactly half the bits.
    if (out == nullptr || bits < 64 || bits > RSA_MAX_MODULUS_BITS || bits % 2 != 0) {
        return -1;
    }
    // Replaces libtommath's random source for the whole process, and must come before
    // mp_prime_rand draws from it.
    mp_rand_source(os_random);
    mp_temps t(7);
    if (t.failed()) {
        return -1;
    }
    mp_int* p = t[0];
    mp_int* q = t[1];
    mp_int* n = t[2];
    mp_int* e = t[3];
    mp_int* d = t[4];
    mp_int* p1 = t[5];
    mp_int* lambda = t[6];
    mp_set_u32(e, RSA_PUBLIC_EXPONENT);
    int half = bits / 2;
    int trials = mp_prime_rabin_miller_trials(half);
    // An attempt is repeated only for equal primes or a missing inverse; a library error ends the
    // function at once.
    for (int attempt = 0; attempt < 100; attempt++) {
        // Both top bits set in each prime, so the product has exactly bits bits.
        if (mp_prime_rand(p, trials, half, MP_PRIME_2MSB_ON) != MP_OKAY ||
            mp_prime_rand(q, trials, half, MP_PRIME_2MSB_ON) != MP_OKAY) {
            return -1;
        }
        // With p equal to q the modulus would be a square, for which the exponent computed below
        // does not undo e.
        if (mp_cmp(p, q) == MP_EQ) {
            continue;
        }
        // d = e^-1 mod lcm(p - 1, q - 1); no inverse when e divides p - 1 or q - 1.
        if (mp_sub_d(p, 1, p1) != MP_OKAY || mp_sub_d(q, 1, lambda) != MP_OKAY ||
            mp_lcm(p1, lambda, lambda) != MP_OKAY) {
            return -1;
        }
        mp_err inverse = mp_invmod(e, lambda, d);
        if (inverse == MP_VAL) {
            continue;
        }
        if (inverse != MP_OKAY || mp_mul(p, q, n) != MP_OKAY || mp_count_bits(n) != bits) {
            return -1;
        }
        if (!to_hex(e, &out->public_exponent) || !to_hex(d, &out->private_exponent) ||
            !to_hex(n, &out->modulus)) {
            return -1;
        }
        return 0;
    }
    return -1;
}
