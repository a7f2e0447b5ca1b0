#include "packet_stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "utility.h"

namespace {

constexpr int SHORT_FRAME_LIMIT = 160;          // bodies below it have a one-byte header
constexpr int HEADER_ROOM = 2;                  // bytes left before each opcode for the header
constexpr int SEND_WAIT_MS = 5000;              // a full kernel buffer may hold a send this long

struct addrinfo_free {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

void empty_write_buffer(packet_stream* ps)
{
    ps->packet_start = 0;
    ps->write_position = 3;
    ps->frame_overflow = 0;
}

void park_exception(packet_stream* ps, const char* message)
{
    ps->socket_exception = 1;
    ps->exception_message = message;
}

void connected(packet_stream* ps)
{
    ps->closed = 0;
    ps->write_position = 3;
    ps->write_capacity = PACKET_BUFFER_SIZE;
}

// Sends every committed byte, waiting while the kernel buffer is full;
// false when the socket fails.
bool send_committed(packet_stream* ps)
{
    int sent = 0;
    while (sent < ps->packet_start) {
        ssize_t n = send(ps->socket, ps->write_buffer + sent, static_cast<size_t>(ps->packet_start - sent),
                         MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p = {ps->socket, POLLOUT, 0};
            if (poll(&p, 1, SEND_WAIT_MS) > 0) {
                continue;
            }
        }
        if (sent > 0) {
            // keep what was not sent: the frames already out must not go twice
            std::memmove(ps->write_buffer, ps->write_buffer + sent, static_cast<size_t>(ps->write_position - sent));
            ps->packet_start -= sent;
            ps->write_position -= sent;
        }
        return false;
    }
    return true;
}

// Whether n more bytes fit the frame being built; marks the frame dropped
// when they do not.
bool room_for(packet_stream* ps, int n)
{
    if (ps->frame_overflow || ps->write_position + n > ps->write_capacity) {
        ps->frame_overflow = 1;
        return false;
    }
    return true;
}

void put(packet_stream* ps, uint64_t value, int bytes)
{
    if (!room_for(ps, bytes)) {
        return;
    }
    for (int i = bytes - 1; i >= 0; i--) {
        ps->write_buffer[ps->write_position++] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Takes n waiting bytes of the read buffer into dest.
void take(packet_stream* ps, uint8_t* dest, int n)
{
    std::memcpy(dest, ps->read_buffer + ps->read_offset, static_cast<size_t>(n));
    ps->read_offset += n;
    ps->read_available -= n;
    if (ps->read_available == 0) {
        ps->read_offset = 0;
    }
}

} // namespace

int packet_stream_set_key(packet_stream* ps, const char* exponent_hex, const char* modulus_hex)
{
    return rsa_init(&ps->rsa, exponent_hex, modulus_hex);
}

void packet_stream_open(packet_stream* ps, const char* host, int port)
{
    struct rsa key = ps->rsa;
    *ps = {};
    ps->rsa = key;
    ps->closed = 0;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host, nullptr, &hints, &found);
    std::unique_ptr<addrinfo, addrinfo_free> results(found);
    const addrinfo* use = nullptr;
    for (const addrinfo* a = found; rc == 0 && a; a = a->ai_next) {
        if (a->ai_addr && a->ai_family == AF_INET) {
            use = a;
            break;
        }
    }
    if (rc != 0 || !use) {
        log_error("getaddrinfo(): %s\n", rc != 0 ? gai_strerror(rc) : "no address");
        ps->closed = 1;
        return;
    }
    sockaddr_in address;
    std::memcpy(&address, use->ai_addr, sizeof address);
    address.sin_port = htons(static_cast<uint16_t>(port));

    int fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0) {
        log_error("socket error: %s (%d)\n", std::strerror(errno), errno);
        ps->closed = 1;
        return;
    }
    ps->socket = fd;
    int on = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        log_error("ioctl() error: %d\n", -1);
        std::exit(1);
    }
    int error = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p = {fd, POLLOUT, 0};
            int ready = poll(&p, 1, PACKET_CONNECT_TIMEOUT_MS);
            if (ready == 0) {
                log_error("connect() timeout\n");
                packet_stream_close(ps);
                return;
            }
            if (ready < 0) {
                error = errno;
            } else {
                socklen_t len = sizeof error;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0) {
                    log_error("getsockopt() error:  %s (%d)\n", std::strerror(errno), errno);
                    std::exit(1);
                }
            }
        }
    }
    if (error != 0) {
        log_error("connect() error: %s (%d)\n", std::strerror(error), error);
        packet_stream_close(ps);
        return;
    }
    connected(ps);
}

void packet_stream_adopt(packet_stream* ps, int fd)
{
    *ps = {};
    ps->socket = fd;
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        log_error("ioctl() error: %d\n", -1);
        std::exit(1);
    }
    connected(ps);
}

void packet_stream_close(packet_stream* ps)
{
    if (ps->socket >= 0) {
        ::close(ps->socket);
        ps->socket = -1;
    }
    ps->closed = 1;
}

// Starts a frame. Past 4000 committed bytes the committed frames go first
// (a failure is parked for the next flush). With the cipher on the opcode is
// scrambled here, once per frame, in the order frames are started.
void packet_stream_new_packet(packet_stream* ps, int opcode)
{
    if (ps->packet_start > ps->write_capacity * 4 / 5) {
        if (ps->socket_exception) {
            log_error("socket exception: %s\n", ps->exception_message);
            empty_write_buffer(ps);
            park_exception(ps, "failed to write packet");
        } else {
            ps->flush_counter = 0;
            if (ps->closed || !send_committed(ps)) {
                park_exception(ps, "failed to write packet");
            } else {
                empty_write_buffer(ps);
            }
        }
    }
    if (ps->cipher_on) {
        opcode = static_cast<int>((static_cast<uint32_t>(opcode) + isaac_next(&ps->isaac_out)) & 0xff);
    }
    ps->frame_overflow = 0;
    ps->write_position = ps->packet_start + HEADER_ROOM;
    if (!room_for(ps, 1)) {
        return;
    }
    ps->write_buffer[ps->write_position++] = static_cast<uint8_t>(opcode);
}

void packet_stream_put_byte(packet_stream* ps, int value)
{
    put(ps, static_cast<uint32_t>(value), 1);
}

void packet_stream_put_short(packet_stream* ps, int value)
{
    put(ps, static_cast<uint32_t>(value), 2);
}

void packet_stream_put_int(packet_stream* ps, int32_t value)
{
    put(ps, static_cast<uint32_t>(value), 4);
}

void packet_stream_put_long(packet_stream* ps, int64_t value)
{
    put(ps, static_cast<uint64_t>(value), 8);
}

void packet_stream_put_bytes(packet_stream* ps, const uint8_t* source, int offset, int length)
{
    if (length < 0 || !room_for(ps, length)) {
        return;
    }
    std::memcpy(ps->write_buffer + ps->write_position, source + offset, static_cast<size_t>(length));
    ps->write_position += length;
}

void packet_stream_put_string(packet_stream* ps, const char* text)
{
    size_t n = std::strlen(text);
    packet_stream_put_bytes(ps, reinterpret_cast<const uint8_t*>(text), 0,
                            n > PACKET_BUFFER_SIZE ? PACKET_BUFFER_SIZE + 1 : static_cast<int>(n));
}

int packet_stream_put_login_block(packet_stream* ps, const char* username, const char* password,
                                  const uint32_t seeds[4], uint32_t value)
{
    for (isaac* state : {&ps->isaac_in, &ps->isaac_out}) {
        *state = {};
        for (int i = 0; i < 4; i++) {
            state->results[i] = seeds[i];
        }
        isaac_init(state, 1);
    }
    ps->cipher_on = 1;
    uint8_t wire[RSA_LOGIN_WIRE_SIZE] = {};
    if (rsa_encrypt_login_block(&ps->rsa, username, password, seeds, value, wire) < 0) {
        return -1;
    }
    packet_stream_put_bytes(ps, wire, 0, static_cast<int>(sizeof wire));
    explicit_bzero(wire, sizeof wire);
    return 0;
}

// Writes the header into the two bytes before the opcode and commits the
// frame. A frame that did not fit is dropped; its opcode already took a
// cipher value, so the connection cannot go on and the failure is parked.
void packet_stream_end_packet(packet_stream* ps)
{
    if (ps->frame_overflow) {
        log_error("failed to write packet\n");
        ps->write_position = ps->packet_start;
        ps->frame_overflow = 0;
        park_exception(ps, "failed to write packet");
        return;
    }
    int length = ps->write_position - ps->packet_start - HEADER_ROOM;
    if (length <= 0) {
        return;                              // no frame started
    }
    uint8_t* header = ps->write_buffer + ps->packet_start;
    if (length >= SHORT_FRAME_LIMIT) {
        header[0] = static_cast<uint8_t>((length >> 8) + SHORT_FRAME_LIMIT);
        header[1] = static_cast<uint8_t>(length);
    } else {
        header[0] = static_cast<uint8_t>(length);
        header[1] = ps->write_buffer[ps->write_position - 1];
        ps->write_position--;
    }
    ps->packet_start = ps->write_position;
}

int packet_stream_send_packet(packet_stream* ps)
{
    packet_stream_end_packet(ps);
    return packet_stream_flush(ps, 0);
}

int packet_stream_flush(packet_stream* ps, int delay)
{
    if (ps->socket_exception) {
        log_error("socket exception: %s\n", ps->exception_message);
        empty_write_buffer(ps);
        ps->socket_exception = 0;
        return -1;
    }
    ps->flush_counter++;
    if (ps->flush_counter < delay) {
        return 0;
    }
    if (ps->packet_start > 0) {
        ps->flush_counter = 0;
        if (ps->closed || !send_committed(ps)) {
            return -1;
        }
    }
    empty_write_buffer(ps);
    return 0;
}

bool packet_stream_has_output(const packet_stream* ps)
{
    return ps->packet_start > 0;
}

bool packet_stream_fill_read_buffer(packet_stream* ps, int count)
{
    if (count > PACKET_BUFFER_SIZE) {
        count = PACKET_BUFFER_SIZE;
    }
    if (ps->read_offset > 0) {
        std::memmove(ps->read_buffer, ps->read_buffer + ps->read_offset, static_cast<size_t>(ps->read_available));
        ps->read_offset = 0;
    }
    while (ps->read_available < count && ps->socket >= 0 && !ps->closed) {
        ssize_t n = recv(ps->socket, ps->read_buffer + ps->read_available,
                         static_cast<size_t>(count - ps->read_available), MSG_DONTWAIT);
        if (n > 0) {
            ps->read_available += static_cast<int32_t>(n);
        } else if (n == 0) {
            ps->closed = 1;                  // the server closed the connection
        } else if (errno != EINTR) {
            break;
        }
    }
    return ps->read_available >= count;
}

// Reads the next frame's header and body when they have arrived whole. Only
// the header's bytes and then the body are asked of the socket, so the read
// buffer holds at most the current frame.
int packet_stream_read_packet(packet_stream* ps, uint8_t* dest)
{
    ps->read_calls++;
    if (ps->read_calls > ps->read_timeout && ps->read_timeout > 0) {
        park_exception(ps, "time-out");
        ps->read_timeout *= 2;
        return 0;
    }
    if (ps->read_length == 0) {
        if (!packet_stream_fill_read_buffer(ps, 2)) {
            return 0;
        }
        if (ps->closed) {
            ps->read_length = -1;
            return 0;
        }
        uint8_t b = 0;
        take(ps, &b, 1);
        if (b >= SHORT_FRAME_LIMIT) {
            uint8_t low = 0;
            take(ps, &low, 1);
            ps->read_length = (b - SHORT_FRAME_LIMIT) * 256 + low;
        } else {
            ps->read_length = b;
        }
        if (ps->read_length > PACKET_BUFFER_SIZE) {
            log_error("frame of %d bytes refused\n", ps->read_length);
            packet_stream_close(ps);
            park_exception(ps, "frame too long");
            ps->read_length = -1;
            return 0;
        }
    }
    if (ps->read_length <= 0) {
        return 0;
    }
    if (!packet_stream_fill_read_buffer(ps, ps->read_length)) {
        return 0;
    }
    int length = ps->read_length;
    if (length < SHORT_FRAME_LIMIT) {
        take(ps, dest + length - 1, 1);
        take(ps, dest, length - 1);
    } else {
        take(ps, dest, length);
    }
    ps->read_length = 0;
    ps->read_calls = 0;
    return length;
}

int packet_stream_read_bytes_partial(packet_stream* ps, int count, uint8_t* dest, int* got)
{
    *got = 0;
    if (ps->closed) {
        return -1;
    }
    int n = ps->read_available < count ? ps->read_available : count;
    take(ps, dest, n);
    *got = n;
    int failures = 0;
    while (*got < count) {
        ssize_t r = recv(ps->socket, dest + *got, static_cast<size_t>(count - *got), MSG_DONTWAIT);
        if (r > 0) {
            *got += static_cast<int>(r);
            continue;
        }
        if (r == 0) {
            ps->closed = 1;                  // the socket stays open until closed
            return -1;
        }
        if (++failures >= PACKET_BLOCKING_POLLS) {
            packet_stream_close(ps);
            return -1;
        }
        pollfd p = {ps->socket, POLLIN, 0};
        (void)poll(&p, 1, 1);
    }
    return 0;
}

int packet_stream_read_bytes(packet_stream* ps, int count, uint8_t* dest)
{
    int got = 0;
    return packet_stream_read_bytes_partial(ps, count, dest, &got);
}

int packet_stream_get_byte(packet_stream* ps)
{
    uint8_t b = 0;
    if (ps->closed || packet_stream_read_bytes(ps, 1, &b) < 0) {
        return -1;
    }
    return b;
}

int packet_stream_read_byte(packet_stream* ps)
{
    return packet_stream_get_byte(ps);
}

int packet_stream_get_short(packet_stream* ps)
{
    int high = packet_stream_get_byte(ps);
    return (high << 8) + packet_stream_get_byte(ps);
}

int32_t packet_stream_get_int(packet_stream* ps)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        v = (v << 8) + static_cast<uint32_t>(packet_stream_get_byte(ps));
    }
    return static_cast<int32_t>(v);
}

int64_t packet_stream_get_long(packet_stream* ps)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) {
        v = (v << 8) + static_cast<uint64_t>(static_cast<int64_t>(packet_stream_get_byte(ps)));
    }
    return static_cast<int64_t>(v);
}

int packet_stream_write_bytes(packet_stream* ps, const uint8_t* data, int offset, int length)
{
    if (ps->closed) {
        return -1;
    }
    return static_cast<int>(send(ps->socket, data + offset, static_cast<size_t>(length), MSG_NOSIGNAL));
}
