// The client's dispatcher of server messages, on a whole client: the sample
// archives loaded, logged in over a socket pair whose far end plays the
// server. Each run starts from a fresh login with the local player placed at
// the crossroads, then applies the input's messages (each a 16-bit length
// and a body, opcode first; at most eight) in turn. Every message is framed
// as the server frames it and read by one real update step, and one frame is
// drawn after it with whatever window it opened, so what a message stored is
// also read. After each message every count must lie within its table and
// the connection must still stand.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <sys/socket.h>
#include <vector>

#include "fenclient.h"
#include "game/client_session.h"
#include "game/fuzz_corpus.h"
#include "packet_stream.h"

namespace {

client_session& the_session()
{
    static std::unique_ptr<client_session> session = [] {
        auto s = std::make_unique<client_session>();
        if (!s->fen) {
            std::fprintf(stderr, "dispatch: the client did not start: %s\n", s->game.error.c_str());
            std::abort();
        }
        // a reconnection, should one be tried, fails at once and goes nowhere
        std::snprintf(s->fen->server_host, sizeof s->fen->server_host, "127.0.0.1");
        s->fen->server_port = 1;
        return s;
    }();
    return *session;
}

[[noreturn]] void broken(const char* what, int opcode)
{
    std::fprintf(stderr, "dispatch: %s after a message of opcode %d\n", what, opcode);
    std::abort();
}

// Forgets whatever the last run left unread on the socket and starts a fresh
// login: the game reset, the windows closed, the lists emptied.
void fresh_login(client_session& s)
{
    fenclient* fen = s.fen;
    packet_stream* ps = fen->packet_stream;
    uint8_t scrap[4096];
    while (::recv(ps->socket, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
    }
    ps->read_length = 0;
    ps->read_available = 0;
    ps->read_offset = 0;
    ps->read_calls = 0;
    ps->socket_exception = 0;
    s.relog();
    fen->mouse_idle_ticks = 0;
    fen->death_screen_timer = 0;
    fen->show_appearance_panel = 0;
    fen->option_menu_shown = 0;
    fen->option_menu_count = 0;
    fen->server_message_shown = 0;
    fen->welcome_shown = 0;
    fen->offer_x_shown = 0;
    fen->confirm_shown = 0;
    fen->show_additional_options = 0;
    fen->trade_shown = 0;
    fen->trade_confirm_shown = 0;
    fen->duel_shown = 0;
    fen->duel_confirm_shown = 0;
    fen->inventory_item_count = 0;
    fen->bank_item_count = 0;
    fen->ignore_list_count = 0;
    fen->transaction_own_count = 0;
    fen->transaction_partner_count = 0;
    fen->menu_open = 0;
}

// Every count the messages set, against its table.
void check_counts(const fenclient* fen, int opcode)
{
    struct bound {
        const char* name;
        int value;
        int limit;
    };
    const bound bounds[] = {
        {"inventory", fen->inventory_item_count, FENCLIENT_MAX_INVENTORY},
        {"friends", fen->friend_list_count, FENCLIENT_MAX_FRIENDS},
        {"ignores", fen->ignore_list_count, FENCLIENT_MAX_IGNORES},
        {"option menu", fen->option_menu_count, FENCLIENT_MAX_OPTION_MENU},
        {"bank", fen->bank_item_count, FENCLIENT_MAX_BANK},
        {"bank view", fen->bank_view_count, FENCLIENT_MAX_BANK},
        {"own offer", fen->transaction_own_count, FENCLIENT_MAX_OFFER},
        {"partner offer", fen->transaction_partner_count, FENCLIENT_MAX_OFFER},
        {"partner confirm", fen->confirm_partner_count, FENCLIENT_MAX_OFFER},
        {"own confirm", fen->confirm_own_count, FENCLIENT_MAX_OFFER},
        {"known players", fen->known_player_count, FENCLIENT_MAX_KNOWN_PLAYERS},
        {"known NPCs", fen->known_npc_count, FENCLIENT_MAX_KNOWN_NPCS},
        {"objects", fen->object_count, FENCLIENT_MAX_OBJECTS},
        {"wall objects", fen->wall_object_count, FENCLIENT_MAX_WALL_OBJECTS},
        {"ground items", fen->ground_item_count, FENCLIENT_MAX_GROUND_ITEMS},
        {"tile effects", fen->tile_bubble_count, FENCLIENT_MAX_TILE_BUBBLES},
        {"overhead texts", fen->overhead_message_count, FENCLIENT_MAX_OVERHEAD},
        {"action bubbles", fen->action_bubble_count, FENCLIENT_MAX_OVERHEAD},
        {"health bars", fen->health_bar_count, FENCLIENT_MAX_OVERHEAD},
        {"experience drops", fen->experience_drop_count, static_cast<int>(std::size(fen->experience_drop_skill))},
    };
    for (const bound& b : bounds) {
        if (b.value < 0 || b.value > b.limit) {
            std::fprintf(stderr, "dispatch: %s count %d outside 0..%d\n", b.name, b.value, b.limit);
            broken("a count outside its table", opcode);
        }
    }
}

// One message through the real reader, then an update step's rest and a
// frame; false once the message logged the player out.
bool apply(client_session& s, const fuzz_body& body, bool draw)
{
    fenclient* fen = s.fen;
    packet_stream* const ps = fen->packet_stream;
    s.send(body);
    fenclient_update(fen);
    if (draw) {
        fenclient_draw(fen);
    }
    fen->mouse_scroll = 0;
    (void)s.sent();
    const int opcode = body[0];
    if (fen->packet_stream != ps || ps->closed) {
        broken("the connection dropped", opcode);
    }
    if (ps->read_length != 0 || ps->read_available != 0) {
        broken("the message was not read whole", opcode);
    }
    check_counts(fen, opcode);
    return fen->logged_in != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    client_session& s = the_session();
    fresh_login(s);
    for (const fuzz_body& body : fuzz_dispatch_opening()) {
        (void)apply(s, body, false);
    }
    size_t at = 0;
    for (size_t m = 0; m < FUZZ_DISPATCH_MESSAGES && at + 2 <= size; m++) {
        size_t n = static_cast<size_t>(data[at] << 8 | data[at + 1]);
        at += 2;
        if (n > size - at) {
            n = size - at;
        }
        fuzz_body body(data + at, data + at + (n < FENCLIENT_MAX_PACKET ? n : FENCLIENT_MAX_PACKET));
        at += n;
        if (body.empty()) {
            continue;
        }
        if (!apply(s, body, true)) {
            break;                           // logged out: the rest would meet the login screen
        }
    }
    return 0;
}
