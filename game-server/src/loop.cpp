#include "loop.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "player.h"
#include "server.h"
#include "util.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;
int32_t tick_delay = TICK_LENGTH_MS;

void on_stop_signal(int)
{
    stop_requested = 1;
}

void close_listeners(const int* listeners, int count)
{
    for (int i = 0; i < count; i++) {
        close(listeners[i]);
    }
}

} // namespace

void loop_request_stop()
{
    stop_requested = 1;
}

void loop_reset_stop()
{
    stop_requested = 0;
}

void loop_install_signal_handlers()
{
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: select must return so the loop sees the flag
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void loop_set_tick_delay(int32_t ms)
{
    tick_delay = ms;
}

int32_t loop_tick_delay()
{
    return tick_delay;
}

int loop_add_player(player*)
{
    return 0;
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

int net_accept(server* s, int listener)
{
    sockaddr_storage addr {};
    socklen_t addr_len = sizeof(addr);
    int fd = accept(listener, reinterpret_cast<sockaddr*>(&addr), &addr_len);
    if (fd == -1) {
        return -1;
    }
    if (fd >= FD_SETSIZE || net_prepare_socket(fd) == -1) {
        close(fd);
        return -1;
    }
    char text[PLAYER_ADDRESS_SIZE] = {};
    if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), addr_len, text, sizeof(text), nullptr, 0,
                    NI_NUMERICHOST) != 0) {
        std::strcpy(text, "unknown");
    }
    std::printf("got connection from %s\n", text);
    if (player_accept(s, fd, text) == nullptr) {
        close(fd);
        return -1;
    }
    return 0;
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

int net_send_raw(int fd, const void* data, int len)
{
    if (fd == -1) {
        return -1;
    }
    ssize_t sent = send(fd, data, static_cast<size_t>(len), MSG_NOSIGNAL);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int loop_run(server* s)
{
    int listeners[LOOP_MAX_LISTENERS];
    int count = net_open_listeners(s, listeners, LOOP_MAX_LISTENERS);
    if (count <= 0) {
        std::fprintf(stderr, "failed to open sockets: %s\n", std::strerror(errno));
        return LOOP_NO_SOCKETS;
    }
    std::printf("got %d sockets\n", count);

    fd_set wait_set;
    int max_fd = 0;
    uint64_t deadline = 0;  // the first tick runs at once
    int result = LOOP_STOPPED;

    while (!stop_requested) {
        FD_ZERO(&wait_set);
        for (int i = 0; i < count; i++) {
            FD_SET(listeners[i], &wait_set);
            if (listeners[i] + 1 > max_fd) {
                max_fd = listeners[i] + 1;
            }
        }
        timeval timeout {0, LOOP_WAIT_USEC};
        int ready = select(max_fd, &wait_set, nullptr, nullptr, &timeout);
        if (ready == -1) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "failed to wait on sockets: %s\n", std::strerror(errno));
            result = LOOP_WAIT_FAILED;
            break;
        }
        if (ready > 0) {
            for (int i = 0; i < count; i++) {
                if (FD_ISSET(listeners[i], &wait_set)) {
                    net_accept(s, listeners[i]);
                }
            }
        }
        if (get_time_ms() < deadline) {
            continue;
        }
        server_tick(s);
        deadline = get_time_ms() + static_cast<uint64_t>(tick_delay > 0 ? tick_delay : 0);
    }

    close_listeners(listeners, count);
    return result;
}
