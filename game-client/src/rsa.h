// The server's public key and the encrypted login block.
//
// The login block hands the server the four words that seed both opcode
// ciphers, with the user name and password (padded by the caller to 20
// characters each with pad_login_string):
//
//   offset size  content
//   0      1     10
//   1      16    seed words 0 to 3, big-endian
//   17     4     the caller's 32-bit value (0)
//   21     20    user name
//   41     1     10 (line feed)
//   42     20    password
//   62     1     10 (line feed)
//
// On the wire: the byte 64, then the RSA result as 64 big-endian bytes,
// left-filled with zeros. The block is raw (unpadded) 512-bit RSA, which the
// server's login expects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/bn.h"

constexpr int RSA_KEY_MAX_DIGITS = 256;       // hex digits of a key text
constexpr int RSA_MODULUS_MAX_BITS = 512;     // products of two residues must fit 1024 bits
constexpr size_t RSA_RESULT_SIZE = 64;        // bytes of the encrypted block on the wire
constexpr size_t RSA_LOGIN_WIRE_SIZE = 65;    // the length byte and the block
constexpr size_t RSA_LOGIN_PLAIN_SIZE = 63;   // with both texts padded to 20
constexpr size_t RSA_MAX_DATA = 128;          // bytes rsa_crypt takes

struct rsa {
    bn exponent = {};
    bn modulus = {};
};

// Loads the key from two hex texts. Refuses (-1, the key cleared) a text that
// is empty, of odd length, longer than 256 digits or not hex, and a modulus
// that is 0 or longer than 512 bits; 0 when the key can be used.
int rsa_init(rsa* key, const char* exponent_hex, const char* modulus_hex);

// Raw RSA of the data (at most 128 bytes) read as one big-endian number:
// data^exponent mod modulus, written big-endian without leading zero bytes.
// Returns the length written, or -1 when the data is too long or the result
// does not fit the capacity. A result of 0 fills the whole capacity with zeros.
int rsa_crypt(const rsa* key, const uint8_t* data, size_t length, uint8_t* out, size_t capacity);

// Builds the plain login block (23 bytes and the two texts as given) into
// plain; returns its length, or -1 when it would pass RSA_MAX_DATA.
int rsa_build_login_block(const char* username, const char* password, const uint32_t seeds[4],
                          uint32_t value, uint8_t plain[RSA_MAX_DATA]);

// The login block as it goes on the wire (65 bytes). On failure logs
// "failed to rsa_crypt" and returns -1: the attempt ends and nothing may be
// sent. The plain block is wiped before returning.
int rsa_encrypt_login_block(const rsa* key, const char* username, const char* password,
                            const uint32_t seeds[4], uint32_t value,
                            uint8_t out[RSA_LOGIN_WIRE_SIZE]);
