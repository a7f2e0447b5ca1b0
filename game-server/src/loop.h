// The select loop that accepts connections and runs the tick, and the stop
// signals. The sockets and each player's receive and send are in net.h.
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

// The delay before the next tick, set by the tick itself.
void loop_set_tick_delay(int32_t ms);
int32_t loop_tick_delay();

// --- accepting (loop.cpp, for the loop creates the player) ---

// Accepts one connection on a ready listener; 0 when a player record took
// it, -1 otherwise (the socket is closed).
int net_accept(server* s, int listener);
