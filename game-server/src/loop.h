// The listening sockets, the select loop that runs the tick, and the
// non-blocking per-player receive and send the tick calls.
#pragma once

#include <cstdint>

struct server;
struct player;

constexpr int LOOP_MAX_LISTENERS = 8;
constexpr int LOOP_WAIT_USEC = 20000;        // select time-out

// Results of loop_run.
constexpr int LOOP_STOPPED = 0;              // a stop was asked for (SIGTERM, SIGINT)
constexpr int LOOP_NO_SOCKETS = -1;          // no listening socket could be opened
constexpr int LOOP_WAIT_FAILED = -2;         // select failed

// Opens the listeners, then accepts and ticks until a stop is asked for or
// the wait fails. Closes the listeners before it returns.
int loop_run(server* s);

// Asks the loop to stop after the current tick; safe from a signal handler.
void loop_request_stop();

// Forgets an earlier stop request (tests run the loop more than once).
void loop_reset_stop();

// Installs SIGTERM and SIGINT handlers that ask for a stop, and ignores SIGPIPE.
void loop_install_signal_handlers();

int net_open_listeners(server* s, int* listeners, int max);
int net_prepare_socket(int fd);
int net_accept(server* s, int listener);
int loop_add_player(player* p);
void loop_set_tick_delay(int32_t ms);
int32_t loop_tick_delay();
int net_recv(player* p);

// Whether the peer has closed its side: nothing more will come (bytes not
// yet read are left where they are). False while the connection is open.
bool net_peer_closed(const player* p);

// Closes the player's socket (nothing more is read or sent); safe to call twice.
void net_close(player* p);
int net_flush(player* p);

// Writes bytes straight to a socket, outside the framed output (the bytes
// sent at accept and the login reply). Returns the count sent or -1.
int net_send_raw(int fd, const void* data, int len);
