// The packet stream over a socket pair whose other end plays the server:
// frame layouts both ways, the 4000-byte threshold, batching, time-outs,
// closed streams, the opcode cipher and the handshake's blocking reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "packet_stream.h"
#include "utility.h"

namespace {

// The log hook is a plain function with no context argument, so the lines it catches have to be
// kept outside the fixture.
std::vector<std::string> g_log;

void capture_log(int, const char* text)
{
    g_log.emplace_back(text);
}

const engine_host* log_host()
{
    // Built once and kept until the program ends, so the pointer handed to utility_set_host stays
    // valid between tests.
    static engine_host host = [] {
        engine_host h;
        h.log = capture_log;
        return h;
    }();
    return &host;
}

// A stream on one end of a socket pair; the test holds the other end.
class stream_pair : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The host is set before the stream exists, so messages from its setup are caught too.
        utility_set_host(log_host());
        g_log.clear();
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ps_ = std::make_unique<packet_stream>();
        // The stream takes over fds[0], and the fixture closes nothing but its own end, peer_.
        packet_stream_adopt(ps_.get(), fds[0]);
        peer_ = fds[1];
    }
    void TearDown() override
    {
        packet_stream_close(ps_.get());
        // close_peer leaves -1 here; closing the old number a second time could hit a descriptor
        // opened since.
        if (peer_ >= 0) {
            ::close(peer_);
        }
        utility_set_host(nullptr);
    }

    // Everything the stream has sent so far (waits briefly for the first byte).
    std::vector<uint8_t> received(int wait_ms = 200)
    {
        std::vector<uint8_t> out;
        pollfd p = {peer_, POLLIN, 0};
        // Waits for the first byte only; after that a poll of 0 ms ends the loop once nothing is
        // pending. Tests that expect silence pass a short wait.
        while (poll(&p, 1, out.empty() ? wait_ms : 0) > 0) {
            uint8_t chunk[8192];
            ssize_t n = recv(peer_, chunk, sizeof chunk, 0);
            // A closed socket keeps polling as readable while recv returns 0, so without this the
            // loop would never end.
            if (n <= 0) {
                break;
            }
            out.insert(out.end(), chunk, chunk + n);
        }
        return out;
    }
    void peer_send(const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(send(peer_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    void close_peer()
    {
        ::close(peer_);
        peer_ = -1;
    }
    // A message of the opcode and n payload bytes 1, 2, 3 ...
    void queue(int opcode, int n)
    {
        packet_stream_new_packet(ps_.get(), opcode);
        for (int i = 0; i < n; i++) {
            packet_stream_put_byte(ps_.get(), i + 1);
        }
        // Ending the packet commits the frame to the buffer. It goes out with a flush, or when a
        // later frame starts with more than 4000 bytes committed.
        packet_stream_end_packet(ps_.get());
    }
    bool logged(const std::string& line) const
    {
        for (const std::string& l : g_log) {
            if (l == line) return true;
        }
        return false;
    }

    std::unique_ptr<packet_stream> ps_;
    int peer_ = -1;
};

// The body before framing: the opcode, then the same payload that queue writes. The length bytes
// and the moved last byte are left to the caller.
std::vector<uint8_t> body_of(int opcode, int n)
{
    std::vector<uint8_t> b = {static_cast<uint8_t>(opcode)};
    for (int i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(i + 1));
    return b;
}

TEST_F(stream_pair, frames_carry_their_length_in_one_or_two_bytes)
{
    // The opcode counts towards the length, so 159 payload bytes are the first to need the long
    // form. For 996 the body is 997 = 3 x 256 + 229, which gives the head 163, 229.
    struct { int payload; std::vector<uint8_t> head; } cases[] = {
        {0, {1, 67}},                         // no payload: the length and the opcode
        {1, {2, 1, 9}},                       // the last byte travels second
        {158, {159, 158, 9}},                 // 159-byte body: the short form
        {159, {160, 160, 9}},                 // 160-byte body: the long form
        {996, {163, 229, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        int opcode = c.payload == 0 ? 67 : 9;
        queue(opcode, c.payload);
        ASSERT_EQ(packet_stream_flush(ps_.get(), 0), 0);
        std::vector<uint8_t> got = received();
        std::vector<uint8_t> body = body_of(opcode, c.payload);
        std::vector<uint8_t> expected;
        int length = static_cast<int>(body.size());
        if (length < 160) {
            // The last body byte moves up behind the length and the rest follows in order. With no
            // payload the opcode is itself that last byte, so the frame is just 1, 67.
            expected = {static_cast<uint8_t>(length), body.back()};
            expected.insert(expected.end(), body.begin(), body.end() - 1);
        } else {
            // A first byte of 160 or more marks the long form, which is why short lengths must
            // stay below 160. The long form leaves the body in order.
            expected = {static_cast<uint8_t>((length >> 8) + 160), static_cast<uint8_t>(length)};
            expected.insert(expected.end(), body.begin(), body.end());
        }
        EXPECT_EQ(got, expected);
        // The literal heads check the layout independently of the arithmetic above.
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), got.begin()));
    }
}

TEST_F(stream_pair, puts_write_most_significant_byte_first)
{
    packet_stream_new_packet(ps_.get(), 200);
    packet_stream_put_short(ps_.get(), 0x1234);
    packet_stream_put_int(ps_.get(), -2);
    packet_stream_put_long(ps_.get(), 0x0102030405060708LL);
    packet_stream_put_string(ps_.get(), "ab");
    const uint8_t raw[] = {7, 8, 9};
    // Starts at offset 1 and takes two bytes, so 8 and 9 are sent and 7 is not.
    packet_stream_put_bytes(ps_.get(), raw, 1, 2);
    // Only the low eight bits are kept, giving 0xff. As the last byte of the body it travels right
    // behind the length.
    packet_stream_put_byte(ps_.get(), 0x1ff);
    ASSERT_EQ(packet_stream_send_packet(ps_.get()), 0);
    // The body is 1 + 2 + 4 + 8 + 2 + 2 + 1 = 20 bytes; the string adds neither a terminator nor a
    // length of its own.
    std::vector<uint8_t> expected = {20, 0xff, 200, 0x12, 0x34, 0xff, 0xff, 0xff, 0xfe, 1, 2, 3, 4, 5, 6, 7, 8,
                                     'a', 'b', 8, 9};
    EXPECT_EQ(received(), expected);
}

TEST_F(stream_pair, more_than_4000_committed_bytes_go_before_the_next_frame)
{
    // 997 payload bytes and the opcode make a body of 998, and the long form adds two length
    // bytes.
    for (int i = 0; i < 4; i++) queue(9, 997);        // 4 x 1000 bytes: exactly 4000
    ASSERT_EQ(ps_->packet_start, 4000);
    queue(10, 0);
    EXPECT_EQ(ps_->packet_start, 4002);
    EXPECT_TRUE(received(20).empty());                // 4000 is not past the threshold

    ASSERT_EQ(packet_stream_flush(ps_.get(), 0), 0);
    (void)received();
    for (int i = 0; i < 4; i++) queue(9, 997);
    // This frame starts at exactly 4000 and still joins the buffer. The next one finds 4002 and
    // has to send them first.
    queue(10, 0);                                     // 4002 committed
    queue(11, 0);
    EXPECT_EQ(ps_->packet_start, 2);                   // the new frame starts the buffer
    // The frame that set off the sending is not among these bytes; it still waits in the buffer.
    EXPECT_EQ(received().size(), 4002u);
}

TEST_F(stream_pair, a_flush_sends_on_every_delay_th_call)
{
    // Calls with nothing to send count towards the delay as well, so the first message after a
    // quiet spell does not wait.
    for (int i = 0; i < 25; i++) {
        ASSERT_EQ(packet_stream_flush(ps_.get(), 20), 0);
    }
    queue(67, 0);
    EXPECT_TRUE(packet_stream_has_output(ps_.get()));
    ASSERT_EQ(packet_stream_flush(ps_.get(), 20), 0);  // the delay has passed: sent now
    EXPECT_EQ(received(), (std::vector<uint8_t>{1, 67}));
    EXPECT_FALSE(packet_stream_has_output(ps_.get()));
    queue(67, 0);
    // The count starts again after a send: 19 calls hold the message back and the twentieth sends
    // it.
    for (int i = 0; i < 19; i++) {
        ASSERT_EQ(packet_stream_flush(ps_.get(), 20), 0);
    }
    EXPECT_TRUE(received(20).empty());
    ASSERT_EQ(packet_stream_flush(ps_.get(), 20), 0);
    EXPECT_EQ(received(), (std::vector<uint8_t>{1, 67}));
}

TEST_F(stream_pair, reads_frames_of_every_layout)
{
    uint8_t dest[PACKET_BUFFER_SIZE];
    // a zero length byte, a short frame with its last byte first, a long frame
    std::vector<uint8_t> wire = {0, 3, 'c', 'a', 'b'};
    std::vector<uint8_t> big(5000, 7);
    // 5000 = 19 x 256 + 136, so the header is 179, 136.
    wire.push_back(static_cast<uint8_t>((5000 >> 8) + 160));
    wire.push_back(static_cast<uint8_t>(5000 & 255));
    wire.insert(wire.end(), big.begin(), big.end());
    peer_send(wire);
    // A return of 0 does not tell an empty frame from no frame at all, but the byte is used up, so
    // the next call reaches the short frame.
    EXPECT_EQ(packet_stream_read_packet(ps_.get(), dest), 0);   // the zero length byte
    ASSERT_EQ(packet_stream_read_packet(ps_.get(), dest), 3);
    EXPECT_EQ(std::string(dest, dest + 3), "abc");
    int n = 0;
    // A long frame may take several reads to gather, and until it is whole the call returns 0. The
    // limit keeps a failure from looping forever.
    for (int i = 0; i < 10 && n == 0; i++) n = packet_stream_read_packet(ps_.get(), dest);
    ASSERT_EQ(n, 5000);
    EXPECT_EQ(dest[4999], 7);
    EXPECT_EQ(packet_stream_read_packet(ps_.get(), dest), 0);
}

TEST_F(stream_pair, a_header_split_across_reads_waits_for_its_rest)
{
    uint8_t dest[PACKET_BUFFER_SIZE];
    // The first byte of a long header: 161 stands for 1 x 256, and the 4 that follows makes the
    // length 260.
    peer_send({161});
    EXPECT_EQ(packet_stream_read_packet(ps_.get(), dest), 0);
    EXPECT_EQ(ps_->read_available, 1);
    std::vector<uint8_t> rest = {4};
    rest.resize(1 + 260, 5);
    peer_send(rest);
    int n = 0;
    for (int i = 0; i < 10 && n == 0; i++) n = packet_stream_read_packet(ps_.get(), dest);
    EXPECT_EQ(n, 260);
    peer_send({2, 'y'});
    // The length and the early last byte must be remembered across calls, or the 'x' that comes
    // next would be taken for a new header.
    EXPECT_EQ(packet_stream_read_packet(ps_.get(), dest), 0);   // body byte still missing
    peer_send({'x'});
    ASSERT_EQ(packet_stream_read_packet(ps_.get(), dest), 2);
    EXPECT_EQ(dest[0], 'x');
    EXPECT_EQ(dest[1], 'y');
}

TEST_F(stream_pair, a_frame_longer_than_the_buffer_closes_the_stream)
{
    uint8_t dest[PACKET_BUFFER_SIZE];
    // 5000 is accepted in the test of the layouts and 5001 is refused here. The header alone
    // decides it, as just three bytes of the body were sent.
    peer_send({static_cast<uint8_t>((5001 >> 8) + 160), static_cast<uint8_t>(5001 & 255), 1, 2, 3});
    EXPECT_EQ(packet_stream_read_packet(ps_.get(), dest), 0);
    EXPECT_EQ(ps_->closed, 1);
    EXPECT_EQ(ps_->socket, -1);
    EXPECT_EQ(packet_stream_flush(ps_.get(), 20), -1);
    // Reading from a closed stream gives 0, the same as when nothing has arrived, so a caller
    // learns of the close from the flush or from the closed field.
    EXPECT_EQ(packet_stream_read_packet(ps_.get(), dest), 0);
}

TEST_F(stream_pair, the_1001st_read_without_a_frame_times_out)
{
    uint8_t dest[PACKET_BUFFER_SIZE];
    for (int i = 0; i < 1000; i++) {
        ASSERT_EQ(packet_stream_read_packet(ps_.get(), dest), 0);
    }
    EXPECT_EQ(ps_->socket_exception, 0);
    // The read that times out still returns 0; the error waits in socket_exception until a flush
    // reports it.
    EXPECT_EQ(packet_stream_read_packet(ps_.get(), dest), 0);
    EXPECT_EQ(ps_->socket_exception, 1);
    // Queued so that the flush has something to throw away: after a time-out the waiting output is
    // dropped, not sent.
    queue(67, 0);
    EXPECT_EQ(packet_stream_flush(ps_.get(), 20), -1);
    EXPECT_TRUE(logged("socket exception: time-out"));
    EXPECT_FALSE(packet_stream_has_output(ps_.get()));          // emptied
    // The flush clears the exception but does not start the count afresh. These 999 reads bring
    // the total to 2000, and the one after them raises it again.
    for (int i = 1001; i < 2000; i++) {
        ASSERT_EQ(packet_stream_read_packet(ps_.get(), dest), 0);
    }
    EXPECT_EQ(ps_->socket_exception, 0);
    EXPECT_EQ(packet_stream_read_packet(ps_.get(), dest), 0);   // the count passes 2000
    EXPECT_EQ(ps_->socket_exception, 1);
}

TEST_F(stream_pair, a_closed_stream_keeps_its_bytes_and_fails_the_flush)
{
    uint8_t dest[PACKET_BUFFER_SIZE];
    close_peer();
    EXPECT_EQ(packet_stream_read_packet(ps_.get(), dest), 0);
    EXPECT_EQ(ps_->closed, 1);                        // the server's close is seen at once
    queue(67, 0);
    EXPECT_EQ(packet_stream_flush(ps_.get(), 0), -1);
    // Unlike a time-out, a close leaves the queued bytes in the buffer.
    EXPECT_TRUE(packet_stream_has_output(ps_.get()));
    EXPECT_EQ(packet_stream_get_byte(ps_.get()), -1);
}

TEST_F(stream_pair, a_frame_that_does_not_fit_is_dropped_and_fails_the_next_flush)
{
    packet_stream_new_packet(ps_.get(), 9);
    std::vector<uint8_t> big(PACKET_BUFFER_SIZE, 1);
    // The payload alone is as large as the buffer, so with the opcode and the length it cannot
    // fit. The puts report nothing; the frame is dropped as a whole when it ends.
    packet_stream_put_bytes(ps_.get(), big.data(), 0, static_cast<int>(big.size()));
    packet_stream_end_packet(ps_.get());
    EXPECT_FALSE(packet_stream_has_output(ps_.get()));
    EXPECT_TRUE(logged("failed to write packet"));
    // The error is reported on the first call, although a delay of 20 would hold back ordinary
    // output.
    EXPECT_EQ(packet_stream_flush(ps_.get(), 20), -1);
    EXPECT_TRUE(logged("socket exception: failed to write packet"));
}

TEST_F(stream_pair, with_the_cipher_on_each_frame_shifts_its_opcode_by_the_next_value)
{
    isaac mirror;
    // Both generators start from zeroed state with the same seed in results, so the mirror gives
    // the values the stream will use.
    for (isaac* s : {&ps_->isaac_out, &mirror}) {
        *s = {};
        s->results[0] = 11;
        s->results[3] = 44;
        isaac_init(s, 1);
    }
    ps_->cipher_on = 1;
    queue(67, 0);
    queue(67, 0);
    ASSERT_EQ(packet_stream_flush(ps_.get(), 0), 0);
    // The sum is cut to a byte, so it wraps at 256. Each call moves the mirror on, so the values
    // must be taken in frame order; the length bytes are not shifted.
    uint8_t first = static_cast<uint8_t>(67 + isaac_next(&mirror));
    uint8_t second = static_cast<uint8_t>(67 + isaac_next(&mirror));
    EXPECT_EQ(received(), (std::vector<uint8_t>{1, first, 1, second}));
}

TEST_F(stream_pair, blocking_reads_take_what_waits_then_the_socket)
{
    uint8_t dest[PACKET_BUFFER_SIZE];
    // 0xa1 is 161, the start of a long header, so the frame reader keeps it and waits for the
    // second byte.
    peer_send({0xa1});
    EXPECT_EQ(packet_stream_read_packet(ps_.get(), dest), 0);   // one header byte waits
    EXPECT_EQ(ps_->read_available, 1);
    peer_send({1, 2, 3, 4, 5, 6, 7});
    // The byte already buffered has to come first and the other seven from the socket; otherwise
    // the handshake would lose or reorder data. The cast is there because the top bit is set.
    EXPECT_EQ(static_cast<uint64_t>(packet_stream_get_long(ps_.get())), 0xa101020304050607ULL);
    EXPECT_EQ(ps_->read_available, 0);
}

TEST_F(stream_pair, a_blocking_read_ends_when_the_peer_closes)
{
    peer_send({0, 0, 0, 7, 0, 6});
    close_peer();
    uint8_t dest[8];
    int got = 0;
    // Eight bytes are asked for and six arrive before the close. The call fails, yet got and dest
    // still tell what came.
    EXPECT_EQ(packet_stream_read_bytes_partial(ps_.get(), 8, dest, &got), -1);
    EXPECT_EQ(got, 6);
    EXPECT_EQ(dest[5], 6);
    EXPECT_EQ(ps_->closed, 1);
    EXPECT_EQ(packet_stream_read_bytes(ps_.get(), 1, dest), -1);
}

} // namespace

namespace {

// A listening socket on a free loopback port.
int listen_loopback(int* port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port was left at 0, so the system picks a free one and getsockname reads it back. The
    // caller owns the returned descriptor; on failure it is closed here and the result is -1.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// Runs without the fixture, as the stream must make its own connection, so it sets and clears the
// log host itself.
TEST(packet_stream_open, connects_to_a_listening_port_and_reports_a_refused_one)
{
    utility_set_host(log_host());
    g_log.clear();
    int port = 0;
    int listener = listen_loopback(&port);
    ASSERT_GE(listener, 0);
    auto ps = std::make_unique<packet_stream>();
    // Succeeds though nobody calls accept, because the system completes connections for a
    // listening socket by itself.
    packet_stream_open(ps.get(), "127.0.0.1", port);
    EXPECT_EQ(ps->closed, 0);
    EXPECT_EQ(ps->write_capacity, PACKET_BUFFER_SIZE);
    EXPECT_EQ(ps->read_timeout, PACKET_READ_TIMEOUT);
    packet_stream_close(ps.get());
    ::close(listener);                                 // nobody listens there now

    // Opens the same object again after a close, on a port that was in use a moment ago and now
    // refuses.
    packet_stream_open(ps.get(), "127.0.0.1", port);
    EXPECT_EQ(ps->closed, 1);
    EXPECT_EQ(ps->socket, -1);
    ASSERT_FALSE(g_log.empty());
    // rfind from position 0 is a test of the prefix; the system's own error text follows it and
    // may differ between platforms.
    EXPECT_EQ(g_log.back().rfind("connect() error: ", 0), 0u) << g_log.back();
    utility_set_host(nullptr);
}

} // namespace
