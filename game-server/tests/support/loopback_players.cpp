/*
 * Keeps both ends of TCP connections within one process, so a test can call the server's send code
 * and then read what arrived. open comes first: it sizes the slot table and sets the listener and
 * port that connect uses. connect stores the client's descriptor by slot and hands the accepted
 * one to the player; read, write, hang_up and finish then work on the stored one.
 */
#include "loopback_players.h"

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "net.h"
#include "player.h"

namespace {

constexpr int READ_PATIENCE_S = 20;

// The port is already in network order; 0 lets the system choose one.
sockaddr_in loopback(in_port_t port)
{
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = port;
    return addr;
}

} // namespace

loopback_players::~loopback_players()
{
    for (int fd : client_) {
        if (fd != -1) {
            close(fd);
        }
    }
    if (listener_ != -1) {
        close(listener_);
    }
}

bool loopback_players::open(int slots)
{
    rlimit lim {};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    client_.assign(static_cast<size_t>(slots), -1);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof(addr);
    // getsockname comes last, as it overwrites addr with the port that bind chose.
    if (listener_ == -1 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return false;
    }
    port_ = addr.sin_port;
    return true;
}

bool loopback_players::connect(int slot, player* p)
{
    int c = socket(AF_INET, SOCK_STREAM, 0);
    if (c == -1) {
        return false;
    }
    // Stored before connecting, so the destructor closes it after a failure too.
    client_[static_cast<size_t>(slot)] = c;
    timeval patience {READ_PATIENCE_S, 0};  // a read to the end never hangs a test
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
    sockaddr_in addr = loopback(port_);
    if (::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        return false;
    }
    // The listen queue completes the connection before accept runs, so one thread can do both.
    p->sock = accept(listener_, nullptr, nullptr);
    return p->sock != -1 && net_prepare_socket(p->sock) == 0;
}

void loopback_players::read(int slot, std::vector<uint8_t>* out, bool to_end)
{
    uint8_t buf[16384];
    for (;;) {
        ssize_t got = recv(client_[static_cast<size_t>(slot)], buf, sizeof buf, to_end ? 0 : MSG_DONTWAIT);
        if (got <= 0) {
            return;
        }
        out->insert(out->end(), buf, buf + got);
    }
}

void loopback_players::finish(int slot, player* p, std::vector<uint8_t>* out)
{
    // Closed first, since the blocking read below ends on the peer's close.
    net_close(p);
    read(slot, out, true);
    close(client_[static_cast<size_t>(slot)]);
    client_[static_cast<size_t>(slot)] = -1;
}

bool loopback_players::write(int slot, const std::vector<uint8_t>& bytes)
{
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
    ssize_t sent = send(client_[static_cast<size_t>(slot)], bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return sent == static_cast<ssize_t>(bytes.size());
}

void loopback_players::hang_up(int slot)
{
    close(client_[static_cast<size_t>(slot)]);
    client_[static_cast<size_t>(slot)] = -1;
}
