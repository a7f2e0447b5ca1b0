// The packet stream's framing of incoming bytes: the input after its first
// four bytes is what the server sent, cut into pieces whose sizes cycle
// through those four bytes (1 to 8129 bytes each) and written to the far end
// of a socket pair; between pieces the stream's reader is called until it
// has nothing whole. Every body it hands out must be the next frame of the
// stream as a plain parse of the same bytes reads it, nothing may come after
// a frame over the read buffer (the stream closes there), and nothing may be
// lost at the cuts.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "packet_stream.h"

namespace {

constexpr size_t CUTS = 4;
constexpr size_t INPUT_MAX = 65536;           // the socket pair holds this much unread

struct frame {
    std::vector<uint8_t> body;                // as the reader hands it out
};

// The frames of the stream as the reader should see them: a header byte
// below 160 is the length, at or above it the length's high part + 160 and a
// second byte; a body below 160 bytes comes with its last byte first. A
// length over the buffer ends the stream (*refused). The header of a frame
// needs two bytes to be there, so a lone last byte is no frame.
std::vector<frame> expected_frames(const uint8_t* data, size_t size, bool* refused)
{
    std::vector<frame> out;
    *refused = false;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t length = data[at];
        size_t head = 1;
        if (length >= 160) {
            length = (length - 160) * 256 + data[at + 1];
            head = 2;
        }
        if (length > static_cast<size_t>(PACKET_BUFFER_SIZE)) {
            *refused = true;
            break;
        }
        if (at + head + length > size) {
            break;
        }
        const uint8_t* p = data + at + head;
        frame f;
        if (length == 0) {
            // nothing: the reader goes on to the next header
        } else if (length < 160) {
            f.body.assign(p + 1, p + length);
            f.body.push_back(p[0]);
        } else {
            f.body.assign(p, p + length);
        }
        at += head + length;
        if (length > 0) {
            out.push_back(std::move(f));
        }
    }
    return out;
}

struct fd_closer {
    int fd = -1;
    ~fd_closer()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

[[noreturn]] void mismatch(const char* what, size_t frame_number)
{
    std::fprintf(stderr, "framing: %s at frame %zu\n", what, frame_number);
    std::abort();
}

// Reads whole frames until two calls in a row give none and take nothing
// (one may spend itself parking the read time-out; a zero-length frame
// gives none but is taken), checking each against the expected list.
void read_frames(packet_stream* ps, const std::vector<frame>& expected, size_t* next, uint8_t* dest)
{
    // bytes the reader has taken: those it pulled off the socket, less those
    // still in its buffer
    auto taken = [ps]() {
        int unread = 0;
        if (ps->socket >= 0) {
            (void)ioctl(ps->socket, FIONREAD, &unread);
        }
        return static_cast<long>(unread) * -1 - ps->read_available;
    };
    int idle = 0;
    while (idle < 2 && !ps->closed) {
        const long before = taken();
        const int announced = ps->read_length;
        int length = packet_stream_read_packet(ps, dest);
        if (ps->read_available < 0 || ps->read_available > PACKET_BUFFER_SIZE) {
            mismatch("read buffer out of its bounds", *next);
        }
        if (length <= 0) {
            const bool took = taken() != before || ps->read_length != announced;
            idle = took ? 0 : idle + 1;
            continue;
        }
        idle = 0;
        if (*next >= expected.size()) {
            mismatch("a frame the stream does not hold", *next);
        }
        const frame& f = expected[*next];
        if (static_cast<size_t>(length) != f.body.size() || std::memcmp(dest, f.body.data(), f.body.size()) != 0) {
            mismatch("a body unlike the stream's", *next);
        }
        (*next)++;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < CUTS || size > INPUT_MAX) {
        return 0;
    }
    const uint8_t* cuts = data;
    const uint8_t* stream = data + CUTS;
    const size_t stream_size = size - CUTS;
    bool refused = false;
    const std::vector<frame> expected = expected_frames(stream, stream_size, &refused);

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        return 0;
    }
    fd_closer server{fds[1]};
    auto ps = std::make_unique<packet_stream>();
    packet_stream_adopt(ps.get(), fds[0]);
    std::vector<uint8_t> dest(PACKET_BUFFER_SIZE);

    size_t next = 0;
    size_t at = 0;
    for (size_t piece = 0; at < stream_size; piece++) {
        const size_t c = cuts[piece % CUTS];
        size_t n = c * c / 8 + 1;
        if (n > stream_size - at) {
            n = stream_size - at;
        }
        size_t written = 0;
        while (written < n) {
            ssize_t w = ::send(server.fd, stream + at + written, n - written, MSG_NOSIGNAL);
            if (w <= 0 && errno != EINTR) {
                break;                       // closed by the reader after a refused frame
            }
            written += w > 0 ? static_cast<size_t>(w) : 0;
        }
        at += n;
        read_frames(ps.get(), expected, &next, dest.data());
    }
    read_frames(ps.get(), expected, &next, dest.data());
    if (next != expected.size()) {
        mismatch("a whole frame left unread", next);
    }
    if (refused && !ps->closed) {
        mismatch("a frame over the buffer left the stream open", next);
    }
    packet_stream_close(ps.get());
    return 0;
}
