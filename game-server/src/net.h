// The sockets: listeners, and each player's non-blocking receive and send,
// the peer's close and the raw bytes outside the framed output. Below the
// game: nothing here knows a rule or the tick.
#pragma once

#include <cstdint>

struct server;
struct player;

// Opens a listening socket for every address the bind address resolves to,
// up to max; the count (0 when none), or -1 when the address cannot be
// resolved.
int net_open_listeners(server* s, int* listeners, int max);
// Non-blocking mode and TCP_NODELAY; 0, or -1 after a message on stderr.
int net_prepare_socket(int fd);

// The back end's registration of a new player (loop_ by its name): with the
// readiness watch on, its socket joins the watch; always 0.
int loop_add_player(player* p);

// --- the readiness watch ---
// One query at the start of a tick says which sockets have bytes to read,
// and the tick receives only on those (a receive elsewhere would find
// nothing). Without the watch every player receives each tick.
// Starts the watch; 0, or -1 when none could be had (everyone receives).
int net_watch_start();
// Ends it; safe without one and to call twice.
void net_watch_stop();
// Asks which watched sockets are readable now, without waiting.
void net_watch_poll();
// Whether this tick should receive on the player's socket.
bool net_input_waiting(const player* p);

// One non-blocking receive into the input buffer; always 0.
int net_recv(player* p);

// A player's turn to receive: net_recv when input waits, unless this tick's
// receives went to the I/O thread at its start (then they are done already).
void net_receive(player* p);

// Whether the peer has closed its side: nothing more will come (bytes not
// yet read are left where they are). False while the connection is open.
bool net_peer_closed(const player* p);

// Closes the player's socket (nothing more is read or sent); safe to call twice.
void net_close(player* p);
// One non-blocking send of what is unsent; always 0. When everything has
// gone, both counters return to 0; a partial send leaves the rest queued.
int net_flush(player* p);

// --- the sender thread (the I/O thread) ---
// The send() calls of a tick can run on one thread beside the world: the
// send phase lists each player with bytes to go, the tick hands the list to
// the sender as it ends, and the next tick waits for that batch before it
// touches an output buffer or a socket. Between ticks the sender owns the
// output of the players listed; during a tick the tick owns all of it.
// Without a sender (tests that read the output right after a tick), every
// flush runs at once in the send phase, as net_flush.

// Starts the sender; 0, or -1 when no thread could be had (sends stay inline).
int net_sender_start();
// Waits for the batch in flight, does nothing more and joins the thread;
// safe without a sender and to call twice.
void net_sender_stop();
// Whether the sender thread runs.
bool net_sender_running();
// The send phase's flush of one player: listed for the sender when it has
// unsent bytes and a socket, else net_flush at once.
void net_queue_flush(player* p);
// Hands the players listed since the last hand-off to the sender; nothing
// without one.
void net_sender_hand_off();
// Returns once the batch handed off has been sent; at once without a sender.
void net_sender_wait();

// The same thread makes a tick's readiness query and receives while the
// world runs the phases that touch no socket and no input buffer: the tick
// hands it the players whose turn would receive as it starts and waits for
// it before the first player's turn, which then only parses. From the
// hand-off to the wait the thread owns the readiness bits, and the input
// buffer (input, input_len) of each player handed off, and reads its socket:
// nothing may parse, close or free one meanwhile. Each player receives once
// a tick, into the same room, if the query found its socket readable, either
// way; without the thread, each receives in its turn.

// Lists the player for this tick's hand-off of receives when the thread runs
// and it has a socket; nothing otherwise.
void net_queue_receive(player* p);
// The tick's readiness query (net_watch_poll): on the thread, followed by
// the receives of the players listed, and from here to the next hand-off
// their turns only parse; without the thread at once, and each turn
// receives itself.
void net_receive_hand_off();
// Returns once the receives handed off are done; at once without the thread.
void net_receive_wait();

// Writes bytes straight to a socket, outside the framed output (the bytes
// sent at accept and the login reply). Returns the count sent or -1.
int net_send_raw(int fd, const void* data, int len);

// The revision above which the login reply is a single byte.
constexpr uint8_t LOGIN_SHORT_REPLY_ABOVE = 195;

// Writes the login reply code straight to the socket (one or two bytes by
// revision); nothing once the socket is closed.
void net_send_login_reply(player* p, int code);

// The 4 zero bytes that answer a session request.
void net_send_session_reply(player* p);
