// The loop: the listeners' select, accepting connections, the tick's deadline
// and the stop signals. The sockets themselves are net.cpp's.
#include "loop.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net.h"
#include "player.h"
#include "server.h"
#include "util.h"

namespace {

// A signal handler may write this type; volatile makes the loop read it anew each round.
volatile std::sig_atomic_t stop_requested = 0;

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
    // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
}

void loop_set_tick_delay(int32_t ms)
{
    // Stored in g_server, while loop_run reads the delay from the server it was given.
    g_server.tick_delay = ms;
}

int32_t loop_tick_delay()
{
    return g_server.tick_delay;
}

int net_accept(server* s, int listener)
{
    sockaddr_storage addr {};
    socklen_t addr_len = sizeof(addr);
    int fd = accept(listener, reinterpret_cast<sockaddr*>(&addr), &addr_len);
    if (fd == -1) {
        return -1;
    }
    // FD_SET on a descriptor of FD_SETSIZE or more would write past the end of an fd_set.
    if (fd >= FD_SETSIZE || net_prepare_socket(fd) == -1) {
        close(fd);
        return -1;
    }
    char text[PLAYER_ADDRESS_SIZE] = {};
    // NI_NUMERICHOST asks for the address as digits, so no name lookup holds up the loop.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), addr_len, text, sizeof(text), nullptr, 0,
                    NI_NUMERICHOST) != 0) {
        std::strcpy(text, "unknown");
    }
    std::printf("got connection from %s\n", text);
    // On success the player record has the socket; on failure it is still this function's to
    // close.
    if (player_accept(s, fd, text) == nullptr) {
        close(fd);
        return -1;
    }
    return 0;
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
        // select overwrites the set with the ready sockets, so it is filled again each round. The
        // time-out is also made anew, since Linux changes it.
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
                // Going back to the loop's condition is what lets a stop signal end the wait.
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
        // The wait lasts at most 20 ms, so a quiet loop notices a passed deadline within about
        // that time.
        if (get_time_ms() < deadline) {
            continue;
        }
        server_tick(s);
        // Counted from the end of the tick: with a delay of 600 and a tick that took 40 ms, ticks
        // start at least 640 ms apart. A negative delay becomes 0, as the unsigned cast would put
        // the deadline far out of reach.
        deadline = get_time_ms() + static_cast<uint64_t>(s->tick_delay > 0 ? s->tick_delay : 0);
    }

    close_listeners(listeners, count);
    return result;
}
