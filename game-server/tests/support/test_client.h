// The client's side of the protocol for end-to-end tests and benchmarks: TCP
// to 127.0.0.1, the handshake, both login layouts and registration with RSA
// blocks, the ISAAC pair, framed messages in both directions with opcode
// scrambling, reply codes, and waiting for a message with a time-out.
//
// Opcodes are wire numbers: callers translate internal ones for revisions
// 201 and 203 themselves (opcodes_to_client / the incoming tables).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/isaac.h"
#include "protocol/rsa.h"

// A raw RSA key pair as hex text: the server keeps the private exponent and
// the modulus, clients encrypt with the public exponent.
using test_rsa_key = rsa_key_text;

// A fresh key with a modulus of `bits` bits (the newer client needs at most
// 512); empty texts on failure.
test_rsa_key test_rsa_generate(int bits = RSA_CLIENT_MODULUS_BITS);

// m^e mod n of a big-endian block, written big-endian without leading zero
// bytes; empty on failure.
std::vector<uint8_t> test_rsa_encrypt(const test_rsa_key& key, const std::vector<uint8_t>& block);

// A free TCP port on 127.0.0.1 at the moment of the call.
int test_free_port();

// The revision 203 client's number of an internal client-to-server opcode;
// the internal number itself when that revision has none.
uint8_t client_opcode(uint8_t internal);

constexpr int TEST_TIMEOUT_MS = 5000;        // default wait for an answer

class test_client {
  public:
    explicit test_client(const test_rsa_key& key);
    ~test_client();
    test_client(const test_client&) = delete;
    test_client& operator=(const test_client&) = delete;

    // Connects and reads the 4 bytes sent at accept. False when either fails.
    bool connect(int port, int timeout_ms = TEST_TIMEOUT_MS);
    void close();
    int fd() const { return fd_; }

    // Sends the session request and reads the 4-byte answer; the 8 bytes form
    // the session value. False when no answer came.
    bool session_request(int timeout_ms = TEST_TIMEOUT_MS);
    uint64_t session_value() const;

    // The newer login (after session_request): opcode 0, the reconnect flag,
    // the revision, a zero byte and the encrypted block with the seeds, name
    // and password. Turns the cipher on and reads the one-byte reply (two
    // bytes when revision is 195 or below). Returns the code, or -1 when no
    // reply came. The seeds are 2 fixed words and the session value unless
    // `seeds` is given.
    int login_new(const std::string& name, const std::string& password, uint16_t revision = 203,
                  const std::array<uint32_t, 4>* seeds = nullptr, int timeout_ms = TEST_TIMEOUT_MS);
    // The same message with opcode 2: a registration in the newer layout.
    int register_new(const std::string& name, const std::string& password, uint16_t revision = 203,
                     int timeout_ms = TEST_TIMEOUT_MS);

    // The older layout: opcode 0 (or 2 to register), revision, the extra
    // field above revision 136, the base-37 name and three RSA blocks with
    // seven password characters each. Reads the two-byte reply {0, code}
    // (one byte for revisions above 195). Returns the code or -1.
    int login_old(uint64_t name, const std::string& password, uint16_t revision = 177,
                  int timeout_ms = TEST_TIMEOUT_MS);
    int register_old(uint64_t name, const std::string& password, uint16_t revision = 177,
                     int timeout_ms = TEST_TIMEOUT_MS);

    // The body of the last login or registration message sent, for replaying.
    const std::vector<uint8_t>& last_login_body() const { return last_login_; }

    // Frames and sends one message; the opcode is scrambled when the cipher
    // is on. False when the send failed.
    bool send(uint8_t opcode, const std::vector<uint8_t>& payload = {});
    // Frames one message as send does, opcode scrambled when the cipher is
    // on, without sending it: several frames can then go out in one send_raw.
    std::vector<uint8_t> framed(uint8_t opcode, const std::vector<uint8_t>& payload = {});
    // Frames a body as it is (no scrambling), for handshake messages.
    bool send_unscrambled(const std::vector<uint8_t>& body);
    bool send_raw(const std::vector<uint8_t>& bytes);

    // Reads one message (opcode descrambled when the cipher is on) into body.
    // False on time-out or when the connection closed.
    bool read_message(std::vector<uint8_t>* body, int timeout_ms = TEST_TIMEOUT_MS);
    // Reads messages until one with the opcode arrives; the others are kept
    // in skipped() in order. False on time-out or close.
    bool wait_for(uint8_t opcode, std::vector<uint8_t>* body, int timeout_ms = TEST_TIMEOUT_MS);
    const std::vector<std::vector<uint8_t>>& skipped() const { return skipped_; }

    // Reads exactly n raw bytes; false on time-out or close.
    bool read_bytes(uint8_t* out, size_t n, int timeout_ms = TEST_TIMEOUT_MS);
    // Waits until the server closes the connection (pending bytes are
    // discarded); false on time-out.
    bool wait_closed(int timeout_ms = TEST_TIMEOUT_MS);

    bool cipher_on() const { return cipher_on_; }
    const std::array<uint8_t, 4>& accept_bytes() const { return accept_; }

  private:
    int read_reply(int bytes, int timeout_ms);
    int send_new(uint8_t opcode, const std::string& name, const std::string& password, uint16_t revision,
                 const std::array<uint32_t, 4>* seeds, int timeout_ms);
    int send_old(uint8_t opcode, uint64_t name, const std::string& password, uint16_t revision,
                 int timeout_ms);
    bool fill(size_t want, int timeout_ms);

    test_rsa_key key_;
    int fd_ = -1;
    std::array<uint8_t, 4> accept_ = {};
    std::array<uint8_t, 4> session_reply_ = {};
    bool cipher_on_ = false;
    isaac isaac_in_;                     // mirrors the server's outgoing state
    isaac isaac_out_;
    std::vector<uint8_t> pending_;       // received, not yet consumed
    std::vector<uint8_t> last_login_;
    std::vector<std::vector<uint8_t>> skipped_;
};

// Pads a name or password the way the newer client does: letters and digits
// stay, anything else becomes '_', cut or filled with blanks to 20.
std::string test_pad_login(const std::string& text);
