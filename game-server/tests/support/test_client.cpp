/*
 * Plays the game client over a loopback TCP socket: it connects, asks for a session, logs in or
 * registers, then exchanges framed messages. Received bytes gather in pending_ through fill, and
 * the readers take whole replies or frames from its front. The new-style login seeds two ISAAC
 * states, after which the opcode of each message is scrambled on sending and unscrambled on
 * reading. The calls have an order: connect, then session_request, then a login that draws on the
 * session value.
 */
#include "test_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/opcodes.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as a wait without limit.
int remaining_ms(clock_type::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// High byte first; the casts drop anything above 16 bits.
void put16(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>* out, uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

void put64(std::vector<uint8_t>* out, uint64_t v)
{
    put32(out, static_cast<uint32_t>(v >> 32));
    put32(out, static_cast<uint32_t>(v));
}

// A short body has its last byte moved up behind the length: {5, 7, 9} becomes 3, 9, 5, 7. From
// 160 bytes on the order is kept behind a two-byte length, so 300 bytes start with 161, 44. The
// largest length this header can hold is 95 * 256 + 255 = 24575.
std::vector<uint8_t> frame(const std::vector<uint8_t>& body)
{
    size_t n = body.size();
    if (n == 0) {
        return {}; // callers never frame an empty body
    }
    // Sized up front: inserting after push_back trips GCC 12's bounds warnings at -O3.
    std::vector<uint8_t> out;
    if (n < 160) {
        out.resize(n + 1);
        out[0] = static_cast<uint8_t>(n);
        out[1] = body[n - 1];
        std::copy(body.begin(), body.end() - 1, out.begin() + 2);
    } else {
        out.resize(n + 2);
        out[0] = static_cast<uint8_t>(n / 256 + 160);
        out[1] = static_cast<uint8_t>(n % 256);
        std::copy(body.begin(), body.end(), out.begin() + 2);
    }
    return out;
}

} // namespace

test_rsa_key test_rsa_generate(int bits)
{
    test_rsa_key key;
    if (rsa_generate_key(bits, &key) != 0) {
        return {};
    }
    return key;
}

// An empty result means failure, either in reading the key or in the encryption, so callers check
// for that before using it.
std::vector<uint8_t> test_rsa_encrypt(const test_rsa_key& key, const std::vector<uint8_t>& block)
{
    rsa_key_ptr pub = rsa_key_new();
    if (pub == nullptr || rsa_key_read(pub.get(), key.public_exponent.c_str(), key.modulus.c_str()) != 0) {
        return {};
    }
    std::vector<uint8_t> out(RSA_MAX_BLOCK);
    int n = rsa_crypt(pub.get(), block.data(), block.size(), out.data(), out.size());
    if (n < 0) {
        return {};
    }
    out.resize(static_cast<size_t>(n));
    return out;
}

// The port in addr is left 0, which makes the kernel choose a free one; getsockname then reads it
// back. The socket is closed before returning so that the server can bind the port. Gives -1 if a
// step fails.
int test_free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

// The result is exactly 20 characters: "bob!" becomes "bob_" and 16 spaces. A space inside the
// text turns into '_' as well, so spaces appear only as padding.
std::string test_pad_login(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (out.size() == 20) {
            break;
        }
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out.push_back(keep ? c : '_');
    }
    out.resize(20, ' ');
    return out;
}

test_client::test_client(const test_rsa_key& key) : key_(key) {}

test_client::~test_client()
{
    close();
}

// Setting fd_ to -1 makes a second call harmless, as when the destructor runs after an explicit
// close.
void test_client::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool test_client::connect(int port, int timeout_ms)
{
    close();
    // Leftovers of an earlier connection would be read as the start of this one, and the cipher
    // must be off until the next login.
    pending_.clear();
    skipped_.clear();
    cipher_on_ = false;
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) {
        return false;
    }
    int one = 1;
    // Small frames go out at once and are not held back to be merged with later ones.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close();
        return false;
    }
    // The server speaks first: these bytes become the leading part of session_value.
    return read_bytes(accept_.data(), accept_.size(), timeout_ms);
}

// Reads until pending_ holds at least `want` bytes; it may end up with more, which stay for the
// next reader. On a timeout, a closed connection or an error it returns false and keeps what had
// arrived. The deadline is fixed once, so interrupted or partial reads do not extend the wait.
bool test_client::fill(size_t want, int timeout_ms)
{
    auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (pending_.size() < want) {
        if (fd_ < 0) {
            return false;
        }
        pollfd pfd{fd_, POLLIN, 0};
        int ready = poll(&pfd, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        uint8_t buf[4096];
        ssize_t got = recv(fd_, buf, sizeof(buf), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        pending_.insert(pending_.end(), buf, buf + got);
    }
    return true;
}

// All or nothing: if too few bytes come in time, out is not touched and they stay in pending_.
bool test_client::read_bytes(uint8_t* out, size_t n, int timeout_ms)
{
    if (!fill(n, timeout_ms)) {
        return false;
    }
    std::memcpy(out, pending_.data(), n);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
    return true;
}

// Incoming data has to be read away before the end of the stream shows, and is kept in pending_
// for later reads. A connection error such as a reset counts as closed too; a timeout gives false.
// fd_ itself stays open until close().
bool test_client::wait_closed(int timeout_ms)
{
    auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (fd_ >= 0) {
        pollfd pfd{fd_, POLLIN, 0};
        int ready = poll(&pfd, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        uint8_t buf[4096];
        ssize_t got = recv(fd_, buf, sizeof(buf), 0);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            return true;
        }
        if (got > 0) {
            pending_.insert(pending_.end(), buf, buf + got);
        }
    }
    return true;
}

bool test_client::send_raw(const std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return where SIGPIPE would end the test program.
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Leaves the cipher state alone, which the session request and the login bodies depend on.
bool test_client::send_unscrambled(const std::vector<uint8_t>& body)
{
    return !body.empty() && send_raw(frame(body));
}

// With the cipher on, each call uses up one value of isaac_out_, so frames must be sent in the
// order they were built and none left out. The sum wraps at 256: opcode 250 with a key byte of 10
// goes out as 4. The payload is not scrambled.
std::vector<uint8_t> test_client::framed(uint8_t opcode, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> body;
    body.push_back(cipher_on_ ? static_cast<uint8_t>(opcode + isaac_next(&isaac_out_)) : opcode);
    body.insert(body.end(), payload.begin(), payload.end());
    return frame(body);
}

bool test_client::send(uint8_t opcode, const std::vector<uint8_t>& payload)
{
    return send_raw(framed(opcode, payload));
}

bool test_client::session_request(int timeout_ms)
{
    if (!send_unscrambled({32, 0})) {
        return false;
    }
    return read_bytes(session_reply_.data(), session_reply_.size(), timeout_ms);
}

// Joins the bytes with the first one highest, those of accept_ before those of session_reply_. It
// has meaning only after connect and session_request have both succeeded.
uint64_t test_client::session_value() const
{
    uint64_t v = 0;
    for (uint8_t b : accept_) {
        v = v << 8 | b;
    }
    for (uint8_t b : session_reply_) {
        v = v << 8 | b;
    }
    return v;
}

// `bytes` must be 1 or 2 to fit the buffer. The last byte is the answer, and -1 stands apart from
// the values 0 to 255 a reply can have.
int test_client::read_reply(int bytes, int timeout_ms)
{
    uint8_t reply[2] = {};
    if (!read_bytes(reply, static_cast<size_t>(bytes), timeout_ms)) {
        return -1;
    }
    return reply[bytes - 1];
}

int test_client::login_new(const std::string& name, const std::string& password, uint16_t revision,
                           const std::array<uint32_t, 4>* seeds, int timeout_ms)
{
    return send_new(0, name, password, revision, seeds, timeout_ms);
}

// Differs from login_new in the opcode, and takes its seeds from the session value in every case.
int test_client::register_new(const std::string& name, const std::string& password, uint16_t revision,
                              int timeout_ms)
{
    return send_new(2, name, password, revision, nullptr, timeout_ms);
}

int test_client::send_new(uint8_t opcode, const std::string& name, const std::string& password, uint16_t revision,
                          const std::array<uint32_t, 4>* seeds, int timeout_ms)
{
    // The session value fills the last two words, high half first. Seeds from the caller replace
    // all four words, so a test can send ones that do not match the session.
    std::array<uint32_t, 4> words = {0x01234567u, 0x089ABCDEu, static_cast<uint32_t>(session_value() >> 32),
                                     static_cast<uint32_t>(session_value())};
    if (seeds != nullptr) {
        words = *seeds;
    }
    // The plain block comes to 1 + 16 + 4 + 21 + 21 = 63 bytes, counting the line feed after each
    // padded text.
    std::vector<uint8_t> block;
    block.push_back(10);
    for (uint32_t w : words) {
        put32(&block, w);
    }
    put32(&block, 0);
    for (char c : test_pad_login(name)) {
        block.push_back(static_cast<uint8_t>(c));
    }
    block.push_back('\n');
    for (char c : test_pad_login(password)) {
        block.push_back(static_cast<uint8_t>(c));
    }
    block.push_back('\n');
    std::vector<uint8_t> encrypted = test_rsa_encrypt(key_, block);
    if (encrypted.empty() || encrypted.size() > 64) {
        return -1;
    }

    std::vector<uint8_t> body = {opcode, 0};
    put16(&body, revision);
    body.push_back(0);
    body.push_back(64);
    // Zeros in front bring the result to the 64 bytes announced just before without changing its
    // value as a big-endian number: 63 encrypted bytes get one zero.
    body.insert(body.end(), 64 - encrypted.size(), 0);
    body.insert(body.end(), encrypted.begin(), encrypted.end());
    last_login_ = body;

    // Both directions start from the same four words but need separate states, since each advances
    // with its own messages. The states are wiped first so nothing from an earlier login remains,
    // and results must be filled before isaac_init, which mixes them in.
    for (isaac* state : {&isaac_in_, &isaac_out_}) {
        *state = {};
        for (int i = 0; i < 4; i++) {
            state->results[i] = words[i];
        }
        isaac_init(state, 1);
    }
    if (!send_unscrambled(body)) {
        return -1;
    }
    // Set after the login has gone out, as that frame travels unscrambled. From here on framed and
    // read_message use the cipher; the reply below is plain bytes.
    cipher_on_ = true;
    // Revision 195 is answered with two bytes, 196 with one.
    return read_reply(revision > 195 ? 1 : 2, timeout_ms);
}

// The older form sends the name as a plain 64-bit number and encrypts just the password, cut or
// padded to 21 characters and split into three blocks of 7. "secret" gives "secret " and then two
// blocks of spaces. No cipher is seeded or switched on, so later messages keep plain opcodes.
int test_client::send_old(uint8_t opcode, uint64_t name, const std::string& password, uint16_t revision,
                          int timeout_ms)
{
    std::string padded = password.substr(0, 21);
    padded.resize(21, ' ');
    std::vector<uint8_t> body = {opcode};
    put16(&body, revision);
    if (revision > 136) {
        put16(&body, 0);
    }
    put64(&body, name);
    for (int i = 0; i < 3; i++) {
        // A non-zero first byte keeps the password at offsets 8 to 14 of the
        // decrypted value.
        std::vector<uint8_t> block = {10, 1, 2, 3, 4, 5, 6, 7};
        for (int k = 0; k < 7; k++) {
            block.push_back(static_cast<uint8_t>(padded[static_cast<size_t>(i * 7 + k)]));
        }
        std::vector<uint8_t> encrypted = test_rsa_encrypt(key_, block);
        if (encrypted.empty() || encrypted.size() > 128) {
            return -1;
        }
        // The length goes in front of each block, so unlike in send_new the encrypted bytes need
        // no padding.
        body.push_back(static_cast<uint8_t>(encrypted.size()));
        body.insert(body.end(), encrypted.begin(), encrypted.end());
    }
    last_login_ = body;
    if (!send_unscrambled(body)) {
        return -1;
    }
    return read_reply(revision > 195 ? 1 : 2, timeout_ms);
}

int test_client::login_old(uint64_t name, const std::string& password, uint16_t revision, int timeout_ms)
{
    return send_old(0, name, password, revision, timeout_ms);
}

int test_client::register_old(uint64_t name, const std::string& password, uint16_t revision, int timeout_ms)
{
    return send_old(2, name, password, revision, timeout_ms);
}

// Takes one frame from the stream and undoes what frame and framed do. A frame that is not
// complete by the deadline stays in pending_ with the cipher not advanced, so a later call can
// pick it up.
bool test_client::read_message(std::vector<uint8_t>* body, int timeout_ms)
{
    auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The smallest frame is two bytes long, and a long header needs both to give the length.
        if (!fill(2, remaining_ms(deadline))) {
            return false;
        }
        size_t len = pending_[0] < 160 ? pending_[0] : (pending_[0] - 160u) * 256u + pending_[1];
        if (len == 0) {
            pending_.erase(pending_.begin()); // a zero length byte carries no frame
            continue;
        }
        // For a length of 1 the single body byte follows directly, the same two bytes that len + 1
        // gives.
        size_t size = len == 1 ? 2 : len < 160 ? len + 1 : len + 2;
        if (!fill(size, remaining_ms(deadline))) {
            return false;
        }
        if (len == 1) {
            body->assign(1, pending_[1]);
        } else if (len < 160) {
            // The last byte sits at index 1 and goes back to the end: 3, 9, 5, 7 becomes 5, 7, 9.
            body->assign(pending_.begin() + 2, pending_.begin() + static_cast<long>(size));
            body->push_back(pending_[1]);
        } else {
            body->assign(pending_.begin() + 2, pending_.begin() + static_cast<long>(size));
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(size));
        // One cipher value per message, so messages have to be read through here in order to stay
        // in step with the server. The subtraction wraps as the addition did: 4 - 10 gives 250.
        if (cipher_on_) {
            (*body)[0] = static_cast<uint8_t>((*body)[0] - isaac_next(&isaac_in_));
        }
        return true;
    }
}

// Messages with other opcodes are moved to skipped_ in order of arrival, and the deadline covers
// them all together. On failure *body is left as it was.
bool test_client::wait_for(uint8_t opcode, std::vector<uint8_t>* body, int timeout_ms)
{
    auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<uint8_t> msg;
    while (read_message(&msg, remaining_ms(deadline))) {
        if (msg[0] == opcode) {
            *body = msg;
            return true;
        }
        skipped_.push_back(msg);
    }
    return false;
}

// Searches the incoming table backwards, from the internal opcode to the byte a client sends. The
// lowest match wins, and an opcode without an entry comes back unchanged.
uint8_t client_opcode(uint8_t internal)
{
    opcodes_init_rev203();
    for (int i = 0; i < 256; i++) {
        if (opcodes_in_rev203[i] == internal) {
            return static_cast<uint8_t>(i);
        }
    }
    return internal;
}
