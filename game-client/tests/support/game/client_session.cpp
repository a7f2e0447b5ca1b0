/*
 * Plays the server for an in-process client over a local socket pair. The writers build packet
 * bodies, send() frames them and deliver() also has the client handle them at once, while sent()
 * collects and unframes what the client wrote back. Log lines go to one list shared by the whole
 * process, which relog() empties along with the client's game state. Tests must check that fen is
 * set before using the session, since a failed setup leaves it null.
 */
#include "client_session.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

#include "opcodes.h"
#include "packet_stream.h"
#include "utility.h"

namespace {

std::vector<std::string> g_lines;

void capture(int, const char* text)
{
    g_lines.emplace_back(text);
}

} // namespace

message_writer& message_writer::byte(int v)
{
    // The cast keeps the low eight bits, so wider writers need no masks: shorts(0x1234) appends
    // 0x12 and then 0x34.
    body.push_back(static_cast<uint8_t>(v));
    return *this;
}

message_writer& message_writer::shorts(int v)
{
    return byte(v >> 8).byte(v);
}

message_writer& message_writer::word(uint32_t v)
{
    return shorts(static_cast<int>(v >> 16)).shorts(static_cast<int>(v & 0xffff));
}

message_writer& message_writer::longs(uint64_t v)
{
    return word(static_cast<uint32_t>(v >> 32)).word(static_cast<uint32_t>(v));
}

message_writer& message_writer::bytes(const std::vector<uint8_t>& v)
{
    body.insert(body.end(), v.begin(), v.end());
    return *this;
}

message_writer& message_writer::text(const char* s)
{
    while (*s) {
        byte(static_cast<uint8_t>(*s++));
    }
    return *this;
}

bit_writer& bit_writer::put(uint32_t value, int count)
{
    // Bits go in from the highest down, and a new byte is begun whenever the last is full. On an
    // empty writer, put(5, 3) gives 0xA0, and put(1, 2) after it makes that 0xA8.
    for (int i = count - 1; i >= 0; i--) {
        if (bits % 8 == 0) {
            bytes.push_back(0);
        }
        if ((value >> i) & 1) {
            bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
        }
        bits++;
    }
    return *this;
}

client_session::client_session()
{
    if (!game.fen) {
        return;
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        game.error = "socketpair failed";
        return;
    }
    fen = game.fen;
    fen->packet_stream = new packet_stream;
    // The client's stream gets one end of the pair; the other stays here as the server's.
    packet_stream_adopt(fen->packet_stream, fds[0]);
    server_fd_ = fds[1];
    // Only this copy has its log redirected; the client's own host record stays unchanged, ready
    // to be put back by the destructor.
    host_ = fen->host;
    host_.log = capture;
    utility_set_host(&host_);
    relog();
}

void client_session::relog()
{
    // The reset may leave packets on their way out, so sent() is called just to discard them, and
    // later results start from here.
    fenclient_reset_game(fen);
    (void)sent();
    g_lines.clear();
}

bool client_session::logged(const std::string& text) const
{
    for (const std::string& l : g_lines) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

client_session::~client_session()
{
    if (fen) {
        // The copied host goes away with this object, so the utility module is pointed back at the
        // client's own before that.
        utility_set_host(&fen->host);
    }
    if (server_fd_ >= 0) {
        ::close(server_fd_);
    }
}

void client_session::deliver(const std::vector<uint8_t>& body)
{
    send(body);
    fenclient_handle_packets(fen);
}

void client_session::send(const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> frame;
    const size_t n = body.size();
    // Below 160 the length takes one byte and the body's last byte moves to the front: {1, 2, 3}
    // travels as 3, 3, 1, 2. The body must hold at least one byte, its opcode.
    if (n < 160) {
        frame.push_back(static_cast<uint8_t>(n));
        frame.push_back(body[n - 1]);
        frame.insert(frame.end(), body.begin(), body.end() - 1);
    } else {
        // Longer bodies keep their order behind two length bytes: 300 becomes 161, 44, read back
        // as (161 - 160) * 256 + 44.
        frame.push_back(static_cast<uint8_t>((n >> 8) + 160));
        frame.push_back(static_cast<uint8_t>(n & 255));
        frame.insert(frame.end(), body.begin(), body.end());
    }
    size_t off = 0;
    while (off < frame.size()) {
        ssize_t w = ::send(server_fd_, frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
        if (w <= 0) {
            return;
        }
        // A stream socket may accept only part of the frame, so the loop carries on from what was
        // taken.
        off += static_cast<size_t>(w);
    }
}

std::vector<std::vector<uint8_t>> client_session::sent()
{
    // Packets still buffered in the client have to reach the socket before it is read.
    packet_stream_flush(fen->packet_stream, 1);
    uint8_t buf[4096];
    for (;;) {
        ssize_t r = ::recv(server_fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (r <= 0) {
            break;
        }
        pending_.insert(pending_.end(), buf, buf + r);
    }
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    while (at < pending_.size()) {
        size_t len = pending_[at];
        size_t head = 1;
        if (len >= 160) {
            if (at + 1 >= pending_.size()) {
                break;
            }
            len = (len - 160) * 256 + pending_[at + 1];
            head = 2;
        }
        // A frame that has only partly arrived stays in pending_ for the next call.
        if (at + head + len > pending_.size()) {
            break;
        }
        std::vector<uint8_t> body;
        const uint8_t* p = pending_.data() + at + head;
        // Undoes the short form's reordering: after the length, 3, 1, 2 becomes {1, 2, 3} again.
        if (head == 1 && len > 0) {
            body.assign(p + 1, p + len);
            body.push_back(p[0]);
        } else {
            body.assign(p, p + len);
        }
        at += head + len;
        // Keepalives are consumed but left out, so tests see only the packets they care about.
        if (!body.empty() && body[0] != OP_CLI_KEEPALIVE) {
            out.push_back(std::move(body));
        }
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
}
