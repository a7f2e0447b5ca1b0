// Frame splitting: the input arrives in pieces whose sizes the first bytes
// choose; the splitter runs after every piece, as the network phase does,
// until the input is used up or the connection is dropped. Every body it
// hands over is read whole (the sanitizers see a read past its end), and
// it is never empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "player.h"
#include "protocol/frame.h"

namespace {

const player* g_player = nullptr;
volatile uint8_t g_sink = 0;

void check_body(player* p, const uint8_t* body, size_t n)
{
    if (p != g_player || n == 0 || n > PLAYER_BUFFER_SIZE) {
        std::abort();
    }
    uint8_t sum = 0;
    for (size_t i = 0; i < n; i++) {
        sum = static_cast<uint8_t>(sum + body[i]);
    }
    g_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    auto p = std::make_unique<player>();
    p->login_state = LOGIN_STATE_LOGGED_IN;
    p->revision = 204;
    g_player = p.get();
    size_t pieces = data[0] % 8 + 1;          // piece sizes cycle through the next bytes
    const uint8_t* sizes = data + 1;
    size_t at = 1 + std::min(pieces, size - 1);
    pieces = at - 1;
    for (size_t i = 0; at < size; i++) {
        size_t want = pieces > 0 ? sizes[i % pieces] * 16 + 1 : size;
        size_t room = PLAYER_BUFFER_SIZE - p->input_len;
        size_t n = std::min({want, size - at, room});
        std::memcpy(p->input + p->input_len, data + at, n);
        p->input_len = static_cast<uint16_t>(p->input_len + n);
        at += n;
        if (process_input(p.get(), check_body) == FRAME_BROKEN) {
            break;
        }
        if (p->input_len > PLAYER_BUFFER_SIZE || p->input_pos > p->input_len) {
            std::abort();
        }
        if (n == 0 && room == 0) {
            break;                           // a full buffer the splitter could not empty
        }
    }
    g_player = nullptr;
    return 0;
}
