// The server's RSA key and the raw decryption of login blocks. The big-number
// arithmetic stays inside rsa.cpp; callers hold the key through rsa_key_ptr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct server;
struct rsa_private_key;                      // exponent and modulus, in rsa.cpp

struct rsa_key_deleter {
    void operator()(rsa_private_key* key) const;
};
using rsa_key_ptr = std::unique_ptr<rsa_private_key, rsa_key_deleter>;

constexpr size_t RSA_MAX_BLOCK = 128;        // bytes of a login block and of its plain text
constexpr size_t RSA_MAX_HEX_DIGITS = 512;   // longest key text taken from the settings
constexpr int RSA_MAX_MODULUS_BITS = 1024;   // a plain block must fit RSA_MAX_BLOCK
constexpr int RSA_CLIENT_MODULUS_BITS = 512; // largest modulus the client can use
constexpr uint32_t RSA_PUBLIC_EXPONENT = 65537;

// The three hex texts of a key pair, lower case with an even number of digits.
struct rsa_key_text {
    std::string public_exponent;
    std::string private_exponent;            // secret
    std::string modulus;
};

// An empty key (exponent and modulus 0), or null when memory runs out.
rsa_key_ptr rsa_key_new();

// Reads two hex texts into the key without judging them as a pair; -1 for an
// empty text, a character that is not a hex digit or a text above
// RSA_MAX_HEX_DIGITS.
int rsa_key_read(rsa_private_key* key, const char* exponent_hex, const char* modulus_hex);

// Reads the private exponent and the modulus and checks that they form a key
// this server can use: a modulus neither 0 nor above RSA_MAX_MODULUS_BITS, and
// an exponent that undoes encryption with RSA_PUBLIC_EXPONENT. Prints why a key
// is refused (never the key) and returns -1.
int rsa_init(rsa_private_key* key, const char* exponent_hex, const char* modulus_hex);

// Start-up's form: loads s->rsa_exponent and s->rsa_modulus into a new
// s->rsa_key; 0 or -1 as above.
int rsa_init(server* s);

// Raw RSA of a block of at most RSA_MAX_BLOCK bytes read as an unsigned
// big-endian number m below the modulus: m ^ exponent mod modulus, written
// big-endian without leading zero bytes. Returns the bytes written, or -1 for
// a block that is too long, a value not below the modulus, a result that does
// not fit out_room or a library failure. Nothing of the block is printed.
int rsa_crypt(const rsa_private_key* key, const uint8_t* in, size_t in_len, uint8_t* out,
              size_t out_room);

// A new key pair with a modulus of exactly bits bits (an even number from 64
// to 1024) and the public exponent RSA_PUBLIC_EXPONENT, from the operating
// system's random source; 0 or -1.
int rsa_generate_key(int bits, rsa_key_text* out);
