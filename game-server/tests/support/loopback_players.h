// Players on real TCP connections over 127.0.0.1, for tests of what the
// server's sends put on the wire: the server's end of each connection is the
// player's socket (non-blocking, as accept leaves it), the client's end is
// read here. Every descriptor still open is closed when this goes.
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <vector>

struct player;

class loopback_players {
public:
    loopback_players() = default;
    loopback_players(const loopback_players&) = delete;
    loopback_players& operator=(const loopback_players&) = delete;
    ~loopback_players();

    // A listener on an ephemeral port, room for the slots, and the process's
    // descriptor limit raised to its ceiling (two descriptors a slot).
    bool open(int slots);
    // Connects the slot's client and gives the player the server's end.
    bool connect(int slot, player* p);
    // Appends what the slot's client can read now; with to_end, reads until
    // the server's end is closed.
    void read(int slot, std::vector<uint8_t>* out, bool to_end = false);
    // Writes bytes from the slot's client to the server's end; false when
    // not all of them went.
    bool write(int slot, const std::vector<uint8_t>& bytes);
    // Closes the slot's client end only, as a peer that leaves.
    void hang_up(int slot);
    // Closes the server's end (net_close), then reads the client's to the
    // end, so every byte sent before the close is appended; the client's end
    // is closed too.
    void finish(int slot, player* p, std::vector<uint8_t>* out);

private:
    int listener_ = -1;
    in_port_t port_ = 0;                 // network order
    std::vector<int> client_;            // by slot; -1 when closed
};
