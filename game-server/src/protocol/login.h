// The handshake, the two login layouts, registration and the reply codes.
//
// A new connection is sent 4 random bytes. A client of the newer handshake
// then sends the session request (answered with 4 zero bytes) and one login
// message with one RSA block that carries the ISAAC seeds; an older client
// sends its login or registration at once, with the password in three RSA
// blocks. The reply is one byte for revisions above 195, else the two bytes
// 0 and the code; it goes straight to the socket, never framed.
#pragma once

#include <cstddef>
#include <cstdint>

struct player;
struct server;

// Reply codes.
constexpr int LOGIN_OK = 0;
constexpr int LOGIN_REGISTERED = 2;          // registration: the account was created
constexpr int LOGIN_INVALID = 3;             // wrong password, unknown name, bad name; registration: database failure
constexpr int LOGIN_NAME_ONLINE = 4;         // a connected player holds the name
constexpr int LOGIN_DISABLED = 5;            // this layout or registration is switched off
constexpr int LOGIN_ADDRESS_LIMIT = 6;       // max_per_ip connections from this address
constexpr int LOGIN_DATABASE_ERROR = 7;
constexpr int LOGIN_TOO_MANY_ATTEMPTS = 7;    // the client's "Login attempts exceeded!"
constexpr int LOGIN_SESSION_REJECTED = 8;    // the block was not made for this connection
constexpr int LOGIN_NAME_TAKEN = 10;         // registration: an account of that name exists
constexpr int LOGIN_BANNED = 11;
constexpr int LOGIN_WORLD_FULL = 14;         // at accept: no free slot
constexpr int LOGIN_BAD_BLOCK = 14;          // newer login: the block does not start with 10

constexpr int LOGIN_BLOCK_MAX = 128;         // bytes of one RSA block
constexpr int LOGIN_TEXT_MAX = 20;           // characters of a name or password in the newer block
constexpr size_t LOGIN_NAME_LENGTH_MAX = 12;        // longest name: past it the encoding wraps
constexpr int LOGIN_OLD_PASSWORD_MAX = 21;   // three blocks of seven characters
constexpr uint8_t LOGIN_BLOCK_MAGIC = 10;    // first byte of a newer block

// Revisions: the placeholder of an older-layout first message and the one set
// by the session request. The login and session replies are net.h's.
constexpr uint8_t LOGIN_REVISION_OLD = 110;
constexpr uint8_t LOGIN_REVISION_NEW = 203;

// The word a newer client puts in seed word 2: the 4 bytes sent at accept
// (accept_random, least significant byte first) read most significant first.
// Seed word 3 is 0, the session reply's 4 zero bytes.
uint32_t login_session_word(const player* p);

// True for a base-37 name that can be an account: not 0, top bit clear, and
// unchanged by decoding and encoding again (longer names wrap and fail).
bool login_name_valid(uint64_t name);

// Whether a name's text can be a login name: 1 to 12 characters, letters and
// digits with single blanks (or any other character, which encodes as a
// blank) only between them.
bool login_name_text_valid(const char* text);

// Reads an older-layout login or registration (revision, name, password) into
// the player; 0, or -1 after sending replies 3, 4 or 5 where they apply
// (other failures send nothing).
int parse_login_protocol110(player* p, const uint8_t* msg, size_t len);

// The login case (internal 0 or 19) and the registration case (internal 2) of
// a connection whose login has not succeeded. Every refusal marks the player
// for removal; a refused connection never becomes logged in.
void login_process(player* p, const uint8_t* msg, size_t len);

// Reads a newer login's opened block (n bytes, or -1 when it did not open):
// the seeds turn the cipher on, then the name and password go into the
// player. 0, or -1 with the connection refused.
int login_read_block(player* p, const uint8_t* block, int n);
void login_process_register(player* p, const uint8_t* msg, size_t len);

// The tick's login phase: logins whose password check came back from the
// pool finish (at most LOGIN_FINISH_PER_TICK a tick, oldest first): the
// character is loaded, enters the world and the reply goes out, exactly as
// a login checked on the spot. A result whose connection left is dropped.
void login_finish_checks(server* s);
