// The real client game (client_game: sample archives, SDL's dummy driver),
// logged in over a socket pair whose test end plays the server: the test
// sends message bodies as the server frames them and reads back the frames
// the client wrote. The opcode cipher stays off, so bodies travel as they
// are written.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client_game.h"

// Builds message bodies, opcode first, big-endian as the server writes them.
struct message_writer {
    std::vector<uint8_t> body;
    explicit message_writer(int opcode) { body.push_back(static_cast<uint8_t>(opcode)); }
    message_writer& byte(int v);
    message_writer& shorts(int v);               // u16
    message_writer& word(uint32_t v);            // u32
    message_writer& longs(uint64_t v);           // u64
    message_writer& bytes(const std::vector<uint8_t>& v);
    message_writer& text(const char* s);         // without a terminator
};

// Builds a bit field most significant bit first (the movement messages).
struct bit_writer {
    std::vector<uint8_t> bytes;
    size_t bits = 0;
    bit_writer& put(uint32_t value, int count);
};

class client_session {
  public:
    client_session();
    ~client_session();
    client_session(const client_session&) = delete;
    client_session& operator=(const client_session&) = delete;

    client_game game;
    fenclient* fen = nullptr;                    // null when the start failed (see game.error)

    // Sends one body framed as the server frames it.
    void send(const std::vector<uint8_t>& body);
    // Sends one body and lets the client read it: one in-game reader pass.
    void deliver(const std::vector<uint8_t>& body);
    // Starts a fresh login (the game reset) and clears the captured log.
    void relog();
    // Whether a captured log line (the client's lines for the player go
    // there until the chat exists) holds the text.
    bool logged(const std::string& text) const;
    // Flushes the client's output and returns the frames it sent since the
    // last call (opcodes as written; keep-alives left out).
    std::vector<std::vector<uint8_t>> sent();

  private:
    int server_fd_ = -1;
    engine_host host_;
    std::vector<uint8_t> pending_;
};

// A test suite sharing one client: the archives load once per suite and
// every test starts from a fresh login. A suite derives from
// shared_session<itself>, so each suite has a session of its own.
template <typename Suite>
class shared_session : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { session_ = new client_session; }
    static void TearDownTestSuite()
    {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(session_->fen, nullptr) << session_->game.error;
        fen = session_->fen;
        session_->relog();
    }

    inline static client_session* session_ = nullptr;
    fenclient* fen = nullptr;
};
