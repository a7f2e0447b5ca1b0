// The sockets: the listeners opened, and each player's non-blocking receive,
// send, close and the raw bytes written outside the framed output. Nothing of
// the game: the tick calls these for every player, the loop for the listeners.
#include "net.h"

#include <bitset>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "player.h"
#include "server.h"

namespace {

// Which connections have bytes to read: one readiness query a tick (never a
// wait), so the tick receives only where something came. Off until
// net_watch_start, and then every socket receives each tick as before.
int g_watch = -1;
std::bitset<MAX_PLAYERS> g_ready;        // by slot: readable at this tick's query
std::bitset<MAX_PLAYERS> g_unwatched;    // by slot: not registered, receives every tick
epoll_event g_events[MAX_PLAYERS];

} // namespace

int net_watch_start()
{
    if (g_watch == -1) {
        g_watch = epoll_create1(EPOLL_CLOEXEC);
        g_ready.reset();
        g_unwatched.reset();
    }
    return g_watch == -1 ? -1 : 0;
}

void net_watch_stop()
{
    if (g_watch != -1) {
        close(g_watch);
        g_watch = -1;
    }
}

// With the watch on, the new player's socket joins it; a socket that cannot
// join is received from every tick. A closed socket leaves the watch by
// itself.
int loop_add_player(player* p)
{
    if (g_watch == -1 || p->sock == -1 || p->mob.id >= MAX_PLAYERS) {
        return 0;
    }
    epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.u32 = p->mob.id;
    g_unwatched[p->mob.id] = epoll_ctl(g_watch, EPOLL_CTL_ADD, p->sock, &ev) != 0;
    g_ready[p->mob.id] = true;  // its first tick receives whatever came already
    return 0;
}

void net_watch_poll()
{
    if (g_watch == -1) {
        return;
    }
    g_ready.reset();
    int n;
    do {
        n = epoll_wait(g_watch, g_events, MAX_PLAYERS, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        g_ready.set();  // unknown: everyone receives, as without the watch
        return;
    }
    for (int i = 0; i < n; i++) {
        if (g_events[i].data.u32 < MAX_PLAYERS) {
            g_ready[g_events[i].data.u32] = true;
        }
    }
}

bool net_input_waiting(const player* p)
{
    return g_watch == -1 || p->mob.id >= MAX_PLAYERS || g_ready[p->mob.id] || g_unwatched[p->mob.id];
}

int net_prepare_socket(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags == -1 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1) {
        std::fputs("failed to set non-blocking\n", stderr);
        return -1;
    }
    int one = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) == -1) {
        std::fprintf(stderr, "failed to set TCP_NODELAY: %s\n", std::strerror(errno));
        return -1;
    }
    return 0;
}

int net_open_listeners(server* s, int* listeners, int max)
{
    std::string port = std::to_string(s->port);
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* result = nullptr;
    int err = getaddrinfo(s->bind_addr.c_str(), port.c_str(), &hints, &result);
    if (err != 0) {
        std::fprintf(stderr, "failed to getaddrinfo: %s\n", gai_strerror(err));
        return -1;
    }
    int count = 0;
    for (addrinfo* ai = result; ai != nullptr && count < max; ai = ai->ai_next) {
        int fd = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (fd == -1) {
            std::fprintf(stderr, "failed to open socket: %s\n", std::strerror(errno));
            continue;
        }
        if (fd >= FD_SETSIZE) {
            std::fputs("failed to open socket: descriptor too large for select\n", stderr);
            close(fd);
            continue;
        }
        if (net_prepare_socket(fd) == -1) {
            close(fd);
            continue;
        }
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        if (ai->ai_family == AF_INET6) {
            // Each resolved address gets a socket of its own.
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
        }
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) == -1) {
            std::fprintf(stderr, "failed to bind socket: %s\n", std::strerror(errno));
            close(fd);
            continue;
        }
        if (listen(fd, SOMAXCONN) == -1) {
            std::fprintf(stderr, "failed to listen on socket: %s\n", std::strerror(errno));
            close(fd);
            continue;
        }
        listeners[count++] = fd;
    }
    freeaddrinfo(result);
    return count;
}

int net_recv(player* p)
{
    if (p->sock == -1 || p->input_len >= PLAYER_BUFFER_SIZE) {
        return 0;
    }
    ssize_t got = recv(p->sock, p->input + p->input_len, PLAYER_BUFFER_SIZE - p->input_len, 0);
    if (got > 0) {
        p->input_len = static_cast<uint16_t>(p->input_len + got);
    }
    return 0;
}

bool net_peer_closed(const player* p)
{
    if (p->sock == -1) {
        return true;
    }
    uint8_t byte;
    ssize_t got = recv(p->sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void net_close(player* p)
{
    if (p->sock != -1) {
        close(p->sock);
        p->sock = -1;
    }
}

int net_flush(player* p)
{
    if (p->sock != -1 && p->output_len != p->output_sent) {
        ssize_t sent = send(p->sock, p->output + p->output_sent, p->output_len - p->output_sent,
                            MSG_NOSIGNAL);
        if (sent > 0) {
            p->output_sent = static_cast<uint16_t>(p->output_sent + sent);
        }
    }
    if (p->output_sent >= p->output_len) {
        p->output_len = 0;
        p->output_sent = 0;
    }
    return 0;
}

namespace {

// The I/O thread and the batch it works through: between ticks the sends the
// last tick listed, early in a tick the receives of the players the watch
// found readable. The tick fills a list of its own and swaps it in only while
// the thread is idle, so the two lists trade places and neither grows after
// the start (each holds MAX_PLAYERS).
class io_thread {
public:
    // What a batch asks of each player in it.
    enum class work : uint8_t { send, receive };

    io_thread()
    {
        batch_.reserve(MAX_PLAYERS);
        thread_ = std::thread([this] { run(); });
    }
    io_thread(const io_thread&) = delete;
    io_thread& operator=(const io_thread&) = delete;

    // The batch in flight is done first: a stop loses no byte queued.
    ~io_thread()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        work_.notify_one();
        thread_.join();
    }

    // Takes the players listed (list comes back empty) once the last batch is done.
    void hand_off(std::vector<player*>& list, work kind)
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [this] { return !busy_; });
            batch_.swap(list);
            kind_ = kind;
            busy_ = true;
        }
        work_.notify_one();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return !busy_; });
    }

private:
    // The batch is the thread's alone while busy_ is set: the tick touches it
    // (and the output, or the input, of the players in it) only after seeing
    // busy_ clear.
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return busy_ || quit_; });
            if (busy_) {
                work kind = kind_;
                lock.unlock();
                if (kind == work::send) {
                    for (player* p : batch_) {
                        net_flush(p);
                    }
                } else {
                    receive();
                }
                batch_.clear();
                lock.lock();
                busy_ = false;
                done_.notify_all();
            } else {
                return;
            }
        }
    }

    // The tick's readiness query, then a receive on each socket it found
    // readable, as the tick would make them in the players' turns.
    void receive()
    {
        net_watch_poll();
        for (player* p : batch_) {
            if (net_input_waiting(p)) {
                net_recv(p);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;       // a batch or the stop for the thread
    std::condition_variable done_;       // the batch is done, for the tick
    std::vector<player*> batch_;         // players whose output or input the thread handles
    work kind_ = work::send;             // what the batch in flight asks
    bool busy_ = false;                  // a batch is handed off and not yet done
    bool quit_ = false;                  // end once no batch is left
    std::thread thread_;                 // started last, once the rest exists
};

std::unique_ptr<io_thread> g_io;
std::vector<player*> g_listed;           // the tick's list of sends for the next hand-off
std::vector<player*> g_receiving;        // the tick's list of receives for its hand-off
bool g_received_ahead = false;           // this tick's receives went to the thread

} // namespace

int net_sender_start()
{
    if (g_io != nullptr) {
        return 0;
    }
    try {
        g_listed.reserve(MAX_PLAYERS);
        g_receiving.reserve(MAX_PLAYERS);
        g_io = std::make_unique<io_thread>();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "failed to start the sender thread: %s\n", e.what());
        return -1;
    }
    return 0;
}

void net_sender_stop()
{
    g_io.reset();
    g_listed.clear();  // a tick hands off all it lists before it returns
    g_received_ahead = false;
}

bool net_sender_running()
{
    return g_io != nullptr;
}

void net_queue_flush(player* p)
{
    if (g_io != nullptr && p->sock != -1 && p->output_len != p->output_sent) {
        g_listed.push_back(p);
    } else {
        net_flush(p);
    }
}

void net_sender_hand_off()
{
    if (g_io != nullptr && !g_listed.empty()) {
        g_io->hand_off(g_listed, io_thread::work::send);
    }
}

void net_sender_wait()
{
    if (g_io != nullptr) {
        g_io->wait();
    }
}

void net_queue_receive(player* p)
{
    if (g_io != nullptr && p->sock != -1) {
        g_receiving.push_back(p);
    }
}

// With the thread, the readiness query is its own too: the readiness bits
// are read and written there alone until the wait.
void net_receive_hand_off()
{
    g_received_ahead = g_io != nullptr;
    if (g_received_ahead) {
        g_io->hand_off(g_receiving, io_thread::work::receive);
    } else {
        net_watch_poll();
    }
}

void net_receive_wait()
{
    if (g_received_ahead && g_io != nullptr) {
        g_io->wait();
    }
}

void net_receive(player* p)
{
    if (!g_received_ahead && net_input_waiting(p)) {
        net_recv(p);
    }
}

int net_send_raw(int fd, const void* data, int len)
{
    if (fd == -1) {
        return -1;
    }
    ssize_t sent = send(fd, data, static_cast<size_t>(len), MSG_NOSIGNAL);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

void net_send_login_reply(player* p, int code)
{
    if (p->sock < 0) {
        return;
    }
    uint8_t reply[2] = {0, static_cast<uint8_t>(code)};
    if (p->revision > LOGIN_SHORT_REPLY_ABOVE) {
        net_send_raw(p->sock, reply + 1, 1);
    } else {
        net_send_raw(p->sock, reply, 2);
    }
}

void net_send_session_reply(player* p)
{
    if (p->sock < 0) {
        return;
    }
    const uint8_t zeros[4] = {};
    net_send_raw(p->sock, zeros, sizeof(zeros));
}
