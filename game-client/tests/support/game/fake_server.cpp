/*
 * Plays the server's side of the login and of the session after it, one connection at a time, on a
 * thread started by the constructor. run accepts a connection and picks its behaviour, serve walks
 * it through the handshake, and serve_live takes over when items are to be queued by the test.
 * Progress is copied into seen_ under mutex_ and announced on changed_, which is what the waiting
 * methods sleep on. The sockets are polled in short steps so that the stop flag raised by the
 * destructor is noticed.
 */
#include "fake_server.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/isaac.h"
#include "protocol/rsa.h"

namespace {

// Bounds how long one idle poll can keep the thread from seeing the stop flag.
constexpr int POLL_MS = 20;
// Shorter, because the live loop sends nothing while it polls for input: a newly queued item waits
// behind this time-out.
constexpr int LIVE_POLL_MS = 2;

// Bytes of one connection, read with a time-out and a stop flag.
struct conn_reader {
    int fd;
    const std::atomic<bool>* stop;
    std::vector<uint8_t> pending;
    bool closed = false;

    // Blocks until at least `want` bytes are buffered. It returns false both for a raised stop
    // flag and for an ended connection, but sets closed only for the latter, which is how
    // closed_by_client tells them apart.
    bool fill(size_t want)
    {
        while (pending.size() < want) {
            if (stop->load()) {
                return false;
            }
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, POLL_MS) <= 0) {
                continue;
            }
            uint8_t chunk[4096];
            ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                closed = true;
                return false;
            }
            pending.insert(pending.end(), chunk, chunk + n);
        }
        return true;
    }
    std::vector<uint8_t> take(size_t n)
    {
        // The caller must have checked that n bytes are buffered, as parse does before each call.
        std::vector<uint8_t> out(pending.begin(), pending.begin() + static_cast<long>(n));
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(n));
        return out;
    }
    // The whole frame at the front of what arrived, in the client's layout
    // (zero-length frames skipped); false while it is not all there.
    bool parse(std::vector<uint8_t>* body)
    {
        for (;;) {
            if (pending.empty()) {
                return false;
            }
            size_t length = pending[0];
            size_t head = 1;
            // A first byte of 160 or more starts a two-byte length: 161, 44 gives (161 - 160) *
            // 256 + 44 = 300.
            if (length >= 160) {
                if (pending.size() < 2) {
                    return false;
                }
                length = (length - 160) * 256 + pending[1];
                head = 2;
            }
            // One byte is enough even for the header 160, 0: the 0 left over is read as another
            // empty frame on the next round.
            if (length == 0) {
                take(1);
                continue;
            }
            if (pending.size() < head + length) {
                return false;
            }
            take(head);
            *body = take(length);
            // Frames with a one-byte length carry the body's last byte first, so 3, c, a, b
            // becomes a, b, c here. A body of one byte needs no turning.
            if (head == 1 && length > 1) {
                uint8_t last = (*body)[0];
                body->erase(body->begin());
                body->push_back(last);
            }
            return true;
        }
    }
    // Reads what has arrived within one poll; false when the connection ended.
    bool poll_once()
    {
        // A quiet socket counts as still open, so the caller can go back to its sending.
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, LIVE_POLL_MS) <= 0) {
            return true;
        }
        uint8_t chunk[4096];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            closed = true;
            return false;
        }
        pending.insert(pending.end(), chunk, chunk + n);
        return true;
    }
    // One frame's body in the client's layout; false when the connection ended.
    bool frame(std::vector<uint8_t>* body)
    {
        for (size_t want = 1;; want = pending.size() + 1) {
            // Parsing comes before reading because one recv can bring several frames; those left
            // in pending are handed out without waiting on the socket.
            if (parse(body)) {
                return true;
            }
            if (!fill(want)) {
                return false;
            }
        }
    }
};

void send_all(int fd, const std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return, where SIGPIPE would
        // end the whole test program.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

// Sends everything unless the stop flag rises or the peer goes first.
bool send_until_stopped(int fd, const std::vector<uint8_t>& bytes, const std::atomic<bool>& stop)
{
    size_t sent = 0;
    while (sent < bytes.size() && !stop) {
        pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, POLL_MS) <= 0) {
            continue;
        }
        // MSG_DONTWAIT keeps a large send from blocking once the socket buffer is full, so the
        // loop gets back to the stop flag; a full buffer or an interrupted call is simply tried
        // again.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    // Also false when the stop flag cut the sending short after some of the bytes had gone.
    return sent == bytes.size();
}

// A body framed as the server writes it.
std::vector<uint8_t> framed(const std::vector<uint8_t>& body)
{
    // The reverse of conn_reader::parse: three bytes a, b, c go out as 3, c, a, b, while a body of
    // 200 gets the header 160, 200 and keeps its order. The first header byte can hold lengths up
    // to 95 * 256 + 255 = 24575.
    std::vector<uint8_t> out;
    size_t n = body.size();
    if (n >= 160) {
        out = {static_cast<uint8_t>((n >> 8) + 160), static_cast<uint8_t>(n)};
        out.insert(out.end(), body.begin(), body.end());
    } else {
        out = {static_cast<uint8_t>(n)};
        if (n > 0) {
            out.push_back(body.back());
            out.insert(out.end(), body.begin(), body.end() - 1);
        }
    }
    return out;
}

uint32_t word_at(const std::vector<uint8_t>& b, size_t at)
{
    // Bytes that are not there read as zero, so a login block that could not be decrypted still
    // gives the ciphers a defined seed.
    if (b.size() < at + 4) {
        return 0;
    }
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

} // namespace

// The script needs at least one behaviour, since run falls back on its last entry.
fake_server::fake_server(std::vector<fake_behaviour> script) : script_(std::move(script))
{
    key_ = test_rsa_generate(RSA_CLIENT_MODULUS_BITS);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is still 0, which lets the system choose a free one; getsockname
    // then reads back which it was. If a step fails, port_ stays 0.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener_, 16) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port_ = ntohs(a.sin_port);
    }
    // Started last, because run uses the listener and the script from its first pass.
    thread_ = std::thread([this] { run(); });
}

fake_server::~fake_server()
{
    // The flag goes up before the join, or the thread would never end. The listener is closed
    // after it, when no poll can be using the descriptor.
    stop_ = true;
    thread_.join();
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

void fake_server::stop_listening()
{
    // Lowered before the close, because run may be polling its own copy of the descriptor; it
    // looks at this flag again after the poll and then skips the accept.
    listening_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
    }
}

void fake_server::run()
{
    size_t index = 0;
    while (!stop_) {
        int listener;
        {
            // Only the copy is made under the lock, so stop_listening never has to wait for a poll
            // to run out.
            std::lock_guard<std::mutex> lock(mutex_);
            listener = listener_;
        }
        if (listener < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
            continue;
        }
        pollfd p = {listener, POLLIN, 0};
        if (poll(&p, 1, POLL_MS) <= 0 || !listening_) {
            continue;
        }
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        // Past the end the last entry repeats: with two behaviours, connections 0, 1, 2 and 3 get
        // entries 0, 1, 1 and 1.
        const fake_behaviour& b = script_[index < script_.size() ? index : script_.size() - 1];
        // Runs to the end of the connection, so further clients wait in the listen backlog
        // meanwhile.
        serve(fd, b, index);
        ::close(fd);
        {
            // Counted after serve has made its last record, so a test woken by wait_connections
            // reads a finished entry.
            std::lock_guard<std::mutex> lock(mutex_);
            finished_++;
        }
        changed_.notify_all();
        index++;
    }
}

// Replaces the whole entry with a copy. The serving thread keeps changing its own fake_connection
// without the lock, and tests see just the states published here.
void fake_server::record(size_t index, const fake_connection& c)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (seen_.size() <= index) {
            seen_.resize(index + 1);
        }
        seen_[index] = c;
    }
    changed_.notify_all();
}

// One connection by its behaviour: the accept bytes, the session answer, the
// login's decrypted block and reply, then the scripted messages and whatever
// the client sends until it closes.
void fake_server::serve(int fd, const fake_behaviour& b, size_t index)
{
    fake_connection c;
    // An entry exists from the start, so even a connection dropped at once appears in
    // connections().
    record(index, c);
    if (b.drop_at_accept) {
        return;
    }
    conn_reader in{fd, &stop_, {}};
    const std::vector<uint8_t> accept = b.zero_session ? std::vector<uint8_t>{0, 0, 0, 0}
                                                       : std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78};
    send_all(fd, accept);
    if (b.accept_refusal >= 0) {
        send_all(fd, {0, static_cast<uint8_t>(b.accept_refusal)});
        return;
    }
    std::vector<uint8_t> body;
    if (!in.frame(&body)) {
        return;
    }
    c.got_session = body.size() == 2 && body[0] == 32;
    c.session_byte = body.size() == 2 ? body[1] : -1;
    record(index, c);
    if (b.close_before_session) {
        return;
    }
    send_all(fd, {0, 0, 0, 0});
    if (!in.frame(&body)) {
        return;
    }
    c.login = body;
    // Byte 5 holds the length of the encrypted block that starts at byte 6. The size is tested
    // first because body.size() - 6 is unsigned and would wrap; a body of 70 bytes allows a block
    // of up to 64.
    if (body.size() >= 6 && body[5] <= body.size() - 6) {
        rsa_key_ptr priv = rsa_key_new();
        std::vector<uint8_t> plain(RSA_MAX_BLOCK);
        if (priv && rsa_key_read(priv.get(), key_.private_exponent.c_str(), key_.modulus.c_str()) == 0) {
            int n = rsa_crypt(priv.get(), body.data() + 6, body[5], plain.data(), plain.size());
            if (n > 0) {
                plain.resize(static_cast<size_t>(n));
                c.block = plain;
            }
        }
    }
    record(index, c);
    if (b.reply < 0) {
        return;
    }
    send_all(fd, {static_cast<uint8_t>(b.reply)});
    // Replies 0, 1 and 25 lead on into the session; after others the connection ends here.
    if (b.reply != 0 && b.reply != 1 && b.reply != 25) {
        return;
    }
    isaac in_cipher;
    isaac out_cipher;
    for (isaac* s : {&in_cipher, &out_cipher}) {
        *s = {};
        for (int i = 0; i < 4; i++) {
            // The seed words sit at bytes 1, 5, 9 and 13 of the decrypted block. Both directions
            // get the same seed but keep separate states, because each advances by one step for
            // every opcode sent its own way.
            s->results[i] = word_at(c.block, 1 + 4 * static_cast<size_t>(i));
        }
        isaac_init(s, 1);
    }
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& m : b.after_login) {
        std::vector<uint8_t> scrambled = m;
        if (!scrambled.empty()) {
            // Scrambling has to come before framing, which moves the last byte of a short body to
            // the front. Empty bodies and raw bytes use up no cipher step, which keeps the two
            // ends in step.
            scrambled[0] = static_cast<uint8_t>(scrambled[0] + isaac_next(&out_cipher));
        }
        std::vector<uint8_t> f = framed(scrambled);
        out.insert(out.end(), f.begin(), f.end());
    }
    out.insert(out.end(), b.raw_after_login.begin(), b.raw_after_login.end());
    send_all(fd, out);
    if (b.close_after) {
        // The half-close marks the end of the stream behind the data, and the pause gives the
        // client time to read it before run closes the socket.
        shutdown(fd, SHUT_WR);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return;
    }
    if (b.live) {
        serve_live(fd, c, index, in_cipher, out_cipher);
        return;
    }
    while (in.frame(&body)) {
        if (!body.empty()) {
            body[0] = static_cast<uint8_t>(body[0] - isaac_next(&in_cipher));
        }
        c.frames.push_back(body);
        record(index, c);
    }
    c.closed_by_client = in.closed;
    record(index, c);
}

// A live connection: the queued items go out in order, each body's opcode
// scrambled as it leaves, while the client's frames are read and recorded,
// until the client closes.
void fake_server::serve_live(int fd, fake_connection& c, size_t index, isaac& in_cipher, isaac& out_cipher)
{
    conn_reader in{fd, &stop_, {}};
    std::vector<uint8_t> body;
    while (!stop_) {
        for (;;) {
            queued item;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (queue_.empty()) {
                    break;
                }
                // The item is copied and stays at the front until it has gone out completely. Only
                // this thread removes items and push adds at the back, so the later pop_front
                // takes the same one.
                item = queue_.front();
            }
            if (!item.raw && !item.bytes.empty()) {
                // Changes the copy only: the queued body stays plain, ready to be scrambled by
                // another connection's cipher if this one ends first.
                item.bytes[0] = static_cast<uint8_t>(item.bytes[0] + isaac_next(&out_cipher));
            }
            const bool went = send_until_stopped(fd, item.raw ? item.bytes : framed(item.bytes), stop_);
            if (!went) {
                break;                    // the item stays queued
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                queue_.pop_front();
            }
            changed_.notify_all();
        }
        // The result is acted on after the parsing, so frames that arrived before the close are
        // still recorded.
        const bool open = in.poll_once();
        while (in.parse(&body)) {
            if (!body.empty()) {
                body[0] = static_cast<uint8_t>(body[0] - isaac_next(&in_cipher));
            }
            c.frames.push_back(body);
            record(index, c);
        }
        if (!open) {
            break;
        }
    }
    c.closed_by_client = in.closed;
    record(index, c);
}

void fake_server::push(std::vector<uint8_t> body)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing needs waking, as serve_live looks at the queue on every round.
    queue_.push_back(queued{false, std::move(body)});
}

void fake_server::push_raw(std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(queued{true, std::move(bytes)});
}

bool fake_server::drained()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty queue means the bytes were handed to the socket, not that the client has read them.
    return queue_.empty();
}

std::vector<fake_connection> fake_server::connections()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

bool fake_server::wait_connections(size_t n, int timeout_ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts ended connections since the server was made, not since the last wait.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return finished_ >= n; });
}

bool fake_server::wait_frame(size_t i, int opcode, int timeout_ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        // The connection may not have been accepted yet, so a missing entry means keep waiting.
        // The search covers all its frames, and one that came before the call satisfies it at
        // once.
        if (seen_.size() <= i) {
            return false;
        }
        for (const auto& f : seen_[i].frames) {
            if (!f.empty() && f[0] == opcode) {
                return true;
            }
        }
        return false;
    });
}
