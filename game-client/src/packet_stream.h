// The client's one TCP connection to the game server: outgoing messages are
// built into frames in a fixed write buffer and sent in batches, incoming
// frames are read without blocking, one at a time, and the login handshake
// uses blocking reads. Once the login block has seeded the ciphers, every
// outgoing opcode is scrambled with ISAAC.
//
// A frame is a length header and a body (the opcode, then the payload):
//   L < 160:  [L] [last body byte] [body bytes 0 .. L-2]
//   L >= 160: [(L >> 8) + 160] [L & 255] [body]
// The writers never fail by themselves: a failure is parked as a socket
// exception and reported by the next flush, which then returns -1.
#pragma once

#include <cstdint>

#include "protocol/isaac.h"
#include "rsa.h"

constexpr int PACKET_BUFFER_SIZE = 5000;        // write buffer, read buffer, longest body read
constexpr int PACKET_READ_TIMEOUT = 1000;       // read_packet calls without a whole frame
constexpr int PACKET_CONNECT_TIMEOUT_MS = 5000;
constexpr int PACKET_BLOCKING_POLLS = 5000;     // 1 ms polls of a blocking read

struct packet_stream {
    // the socket
    int32_t socket = -1;
    int32_t closed = 1;                 // not connected, closed by either side, or a read gave up
    // writing
    int32_t flush_counter = 0;          // flush calls since committed bytes were last sent
    int32_t read_length = 0;            // body length of the frame whose header is read; -1 failed
    int32_t read_timeout = PACKET_READ_TIMEOUT;
    uint8_t write_buffer[PACKET_BUFFER_SIZE] = {};
    int32_t write_position = 0;         // end of the frame being built
    int32_t write_capacity = 0;         // PACKET_BUFFER_SIZE once connected
    int32_t packet_start = 0;           // bytes of finished frames; the frame being built starts here
    int32_t frame_overflow = 0;         // 1: the frame being built did not fit and is dropped
    // reading
    int32_t read_calls = 0;             // read_packet calls since the last whole frame
    int32_t socket_exception = 0;       // 1 while a failure waits to be reported
    const char* exception_message = nullptr;
    uint8_t read_buffer[PACKET_BUFFER_SIZE] = {};
    int32_t read_available = 0;
    int32_t read_offset = 0;
    // the server's key and the opcode ciphers
    struct rsa rsa;                     // loaded before the connection is tried
    isaac isaac_in;
    isaac isaac_out;
    int32_t cipher_on = 0;              // 1 once the login block has seeded both
};

// Loads the server's key from its hex texts, refusing one the login cannot
// use (-1: no connection may be tried). Open keeps the key.
int packet_stream_set_key(packet_stream* ps, const char* exponent_hex, const char* modulus_hex);

// Zeroes the record (but its key) and connects to host:port (non-blocking, at most 5 s);
// the caller tests `closed`. Failures are logged.
void packet_stream_open(packet_stream* ps, const char* host, int port);
// Takes over a connected socket (made non-blocking), as open does after its
// connect: for a socket pair, or a socket connected elsewhere.
void packet_stream_adopt(packet_stream* ps, int socket);
void packet_stream_close(packet_stream* ps);

// Building frames: new_packet, the puts, then end_packet (sent by a later
// flush) or send_packet (everything committed goes now; 0 or -1).
void packet_stream_new_packet(packet_stream* ps, int opcode);
void packet_stream_put_byte(packet_stream* ps, int value);
void packet_stream_put_short(packet_stream* ps, int value);
void packet_stream_put_int(packet_stream* ps, int32_t value);
void packet_stream_put_long(packet_stream* ps, int64_t value);
void packet_stream_put_bytes(packet_stream* ps, const uint8_t* source, int offset, int length);
void packet_stream_put_string(packet_stream* ps, const char* text);
// Seeds both ciphers with the four words, turns the cipher on and appends the
// byte 64 and the 64-byte encrypted login block (user name and password as
// padded by the caller). -1 when the block cannot be encrypted: nothing is
// appended and the attempt must end.
int packet_stream_put_login_block(packet_stream* ps, const char* username, const char* password,
                                  const uint32_t seeds[4], uint32_t value);
void packet_stream_end_packet(packet_stream* ps);
int packet_stream_send_packet(packet_stream* ps);

// Sends the committed frames on every delay-th call; 0, or -1 when a parked
// failure is reported or the send fails (the bytes then stay).
int packet_stream_flush(packet_stream* ps, int delay);
bool packet_stream_has_output(const packet_stream* ps);

// One whole frame's body (opcode first) into dest (PACKET_BUFFER_SIZE bytes):
// its length, or 0 while none has arrived. Never blocks. A frame announced
// longer than the buffer closes the stream and parks a failure.
int packet_stream_read_packet(packet_stream* ps, uint8_t* dest);

// Blocking reads of the handshake: 0, or -1 when the stream is closed, the
// peer closes it or nothing comes within PACKET_BLOCKING_POLLS polls.
int packet_stream_read_bytes(packet_stream* ps, int count, uint8_t* dest);
// The same, telling through *got how many bytes did arrive.
int packet_stream_read_bytes_partial(packet_stream* ps, int count, uint8_t* dest, int* got);
int packet_stream_get_byte(packet_stream* ps);     // 0..255, -1 on failure
int packet_stream_read_byte(packet_stream* ps);    // the same
int packet_stream_get_short(packet_stream* ps);
int32_t packet_stream_get_int(packet_stream* ps);
int64_t packet_stream_get_long(packet_stream* ps);

// Straight to the socket: -1 when closed, else what send gave.
int packet_stream_write_bytes(packet_stream* ps, const uint8_t* data, int offset, int length);
// Receives without blocking until count bytes wait; whether they do.
bool packet_stream_fill_read_buffer(packet_stream* ps, int count);
