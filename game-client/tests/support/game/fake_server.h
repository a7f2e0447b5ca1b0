// A scripted game server on a loopback port for the client's session tests,
// on the server's own RSA and ISAAC code. It runs in a thread of its own and
// treats connections one at a time, each by the next behaviour of its script
// (the last one repeats), and records what each connection sent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/isaac.h"
#include "test_client.h"     // test_rsa_key

// How the server treats one connection.
struct fake_behaviour {
    int accept_refusal = -1;              // >= 0: 4 accept bytes, {0, code}, close
    bool zero_session = false;            // the session value is 0
    bool close_before_session = false;    // close right after the session request
    int reply = 0;                        // login reply byte; -1: close without one
    std::vector<std::vector<uint8_t>> after_login;   // bodies (opcode first), scrambled
    std::vector<uint8_t> raw_after_login;            // bytes sent as they are, after those
    bool close_after = false;             // close once they are sent
    bool drop_at_accept = false;          // close at once, before the accept bytes
    bool live = false;                    // then send what push/push_raw queue until the client closes
};

// What one connection sent.
struct fake_connection {
    bool got_session = false;
    int session_byte = -1;
    std::vector<uint8_t> login;           // the login message body, opcode first
    std::vector<uint8_t> block;           // its RSA block decrypted with the private key
    std::vector<std::vector<uint8_t>> frames;   // later messages, opcodes descrambled
    bool closed_by_client = false;
};

class fake_server {
  public:
    explicit fake_server(std::vector<fake_behaviour> script);
    ~fake_server();
    fake_server(const fake_server&) = delete;
    fake_server& operator=(const fake_server&) = delete;

    int port() const { return port_; }
    const test_rsa_key& key() const { return key_; }
    // Stops taking connections: later connects are refused.
    void stop_listening();

    // Copies of the connections seen so far.
    std::vector<fake_connection> connections();
    // Waits until n connections were seen and the last of them ended.
    bool wait_connections(size_t n, int timeout_ms = 10000);
    // Waits until connection i has sent a message with this opcode.
    bool wait_frame(size_t i, int opcode, int timeout_ms = 10000);

    // For a live connection (the one now served, or the next): queues a body
    // (opcode first, scrambled when it goes) or bytes sent as they are.
    // Whatever a connection left unsent stays queued for the next live one.
    void push(std::vector<uint8_t> body);
    void push_raw(std::vector<uint8_t> bytes);
    // Whether every queued item went out.
    bool drained();

  private:
    void run();
    void serve(int fd, const fake_behaviour& b, size_t index);
    void record(size_t index, const fake_connection& c);
    struct queued {
        bool raw = false;
        std::vector<uint8_t> bytes;
    };
    void serve_live(int fd, fake_connection& c, size_t index, isaac& in_cipher, isaac& out_cipher);

    test_rsa_key key_;
    int listener_ = -1;
    int port_ = 0;
    std::vector<fake_behaviour> script_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> listening_{true};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<fake_connection> seen_;
    std::deque<queued> queue_;            // live items not sent yet
    size_t finished_ = 0;
    std::thread thread_;
};
