/*
 * Routes one received message by how far its connection has got. Until a login or session request
 * moves the state on, the raw opcode decides; later messages are descrambled and translated first,
 * then go to the login functions or, once the player is logged in, to process_game_packet.
 */
#include "protocol/incoming.h"

#include <cstring>

#include "net.h"
#include "player.h"
#include "protocol/isaac.h"
#include "protocol/login.h"
#include "protocol/opcodes.h"
#include "server.h"

namespace {

constexpr uint8_t DESCRAMBLE_FROM_REVISION = 183; // older clients never scramble

bool is_login(uint8_t opcode)
{
    return opcode == OP_CLI_LOGIN || opcode == OP_CLI_RECONNECT;
}

} // namespace

void process_packet(player* p, const uint8_t* msg, size_t len)
{
    if (len == 0 || len > PLAYER_BUFFER_SIZE) {
        return;
    }
    // A refused login or a registration: the connection only waits for its
    // removal, whatever it sends.
    if (p->removal && !player_is_logged_in(p)) {
        return;
    }
    server* s = p->mob.server;
    uint8_t opcode = msg[0];

    if (p->login_state == LOGIN_STATE_CONNECTED) {
        if (is_login(opcode) || opcode == OP_CLI_REGISTER) {
            // Set before the call because login_process chooses the message layout from revision
            // and login_state.
            p->revision = LOGIN_REVISION_OLD;
            p->last_packet_tick = s->tick;
            if (opcode == OP_CLI_REGISTER) {
                login_process_register(p, msg, len);
            } else {
                login_process(p, msg, len);
            }
        } else if (opcode == OP_CLI_SESSION) {
            net_send_session_reply(p);
            p->revision = LOGIN_REVISION_NEW;
            p->login_state = LOGIN_STATE_LOGGING_IN;
            p->last_packet_tick = s->tick;
        }
        // Other opcodes end here without refreshing last_packet_tick.
        return;
    }

    if (p->revision >= DESCRAMBLE_FROM_REVISION && p->cipher_on) {
        // One value is drawn even for messages ignored below, keeping the stream in step. The
        // result wraps at 256: 5 minus 10 gives 251.
        opcode = static_cast<uint8_t>(opcode - isaac_next(&p->isaac_in));
    }
    opcode = opcodes_from_client(p->revision, opcode);
    p->last_packet_tick = s->tick;

    if (!player_is_logged_in(p)) {
        if (is_login(opcode)) {
            login_process(p, msg, len);
        } else if (opcode == OP_CLI_REGISTER) {
            login_process_register(p, msg, len);
        }
        return;
    }
    if (is_login(opcode) || opcode == OP_CLI_REGISTER) {
        return;
    }
    // msg is read-only, so the translated opcode goes into a copy; the length check at the top
    // bounds it.
    uint8_t body[PLAYER_BUFFER_SIZE];
    std::memcpy(body, msg, len);
    body[0] = opcode;
    process_game_packet(p, body, len);
}
