// The in-game reader of server messages: once per update step it keeps the
// connection alive, flushes the output, reads at most one whole message,
// unscrambles its opcode and applies it. Messages it does not know are
// dropped, after their opcode has advanced the cipher.
#include <cstdint>

#include "fenclient.h"
#include "opcodes.h"
#include "packet_stream.h"

namespace {

constexpr int64_t KEEP_ALIVE_MS = 5000;       // output silence before a keep-alive
constexpr int FLUSH_DELAY = 20;               // update steps between flushes

} // namespace

void fenclient_handle_packets(fenclient* fen)
{
    packet_stream* ps = fen->packet_stream;
    if (!ps) {
        return;
    }
    // the clock as a signed 32-bit count widened, as the keep-alive time is kept
    const int64_t now = static_cast<int32_t>(fenclient_now(fen));
    if (packet_stream_has_output(ps)) {
        fen->keep_alive_time = now;
    } else if (now - fen->keep_alive_time > KEEP_ALIVE_MS) {
        fen->keep_alive_time = now;
        packet_stream_new_packet(ps, OP_CLI_KEEPALIVE);
        packet_stream_end_packet(ps);
    }
    if (packet_stream_flush(ps, FLUSH_DELAY) < 0) {
        fenclient_lost_connection(fen);
        return;
    }
    int length = packet_stream_read_packet(ps, fen->incoming_packet);
    if (length < 1) {
        return;
    }
    uint32_t opcode = fen->incoming_packet[0];
    if (ps->cipher_on) {
        opcode = (opcode - isaac_next(&ps->isaac_in)) & 0xff;   // every message, known or not
    }
    switch (opcode) {
    case OP_SRV_LOGOUT:
        fenclient_logout(fen);
        break;
    case OP_SRV_LOGOUT_REJECT:
        fen->logout_timeout = 0;
        fenclient_show_game_message(fen, "@cya@Sorry, you can't logout at the moment");
        break;
    default:
        if (!fenclient_handle_view_packet(fen, static_cast<int>(opcode), length)) {
            (void)fenclient_handle_state_packet(fen, static_cast<int>(opcode), length);
        }
        break;
    }
}
