// The run loop: the first pass loads the game, every later pass runs one or
// more update steps and draws one frame, paced on the last ten frame times.
#include <cstring>

#include "fenclient.h"
#include "opcodes.h"
#include "packet_stream.h"
#include "platform.h"
#include "surface.h"
#include "ui/chat.h"
#include "ui/login.h"

namespace {

constexpr int MAX_STEPS = 1001;        // update steps in one pass at most
constexpr int MIN_RATIO = 25;          // ten or eleven steps a frame at worst
constexpr int FAST_SLEEP_MIN = 10;     // ms

// Adds the last sleep to every sample, so that sleeping is not frame time.
void shift_samples(fenclient* fen, int sleep_ms)
{
    for (uint32_t& t : fen->frame_times)
        if (t != 0)
            t += static_cast<uint32_t>(sleep_ms);
}

// Measures the last ten frames and sleeps: returns the speed ratio, in 256ths
// of an update step per frame.
int pace(fenclient* fen, fenclient_loop_state* st)
{
    const uint32_t now = fenclient_now(fen);
    const int slot = st->ring_index;
    const uint32_t sample = fen->frame_times[slot];
    st->ring_index = (st->ring_index + 1) % FENCLIENT_FRAME_SAMPLES;

    if (sample == 0) {
        fenclient_sleep(fen, st->last_sleep);
        fen->frame_times[slot] = now;
        if (st->last_sleep > 1)
            shift_samples(fen, st->last_sleep);
        st->fps_value = st->ratio * 1000;
        return st->ratio;
    }

    // signed difference: a clock that went backwards reads as no time passed
    const int64_t elapsed = static_cast<int32_t>(now - sample);
    if (elapsed > 0) {
        const int ratio = static_cast<int>(fen->target_frame_ms * 2560.0 / static_cast<double>(elapsed));
        if (ratio <= 256) {
            st->ratio = ratio < MIN_RATIO ? MIN_RATIO : ratio;
            fenclient_sleep(fen, 1);
            st->last_sleep = 1;
            fen->frame_times[slot] = now;
            st->fps_value = st->ratio * 1000;
            return st->ratio;
        }
    }

    // fast frames: sleep the rest of the target time
    st->ratio = 256;
    int64_t sleep_ms = fen->target_frame_ms - elapsed / 10;
    if (sleep_ms < FAST_SLEEP_MIN)
        sleep_ms = FAST_SLEEP_MIN;
    st->last_sleep = static_cast<int>(sleep_ms);
    fenclient_sleep(fen, st->last_sleep);
    fen->frame_times[slot] = now;
    shift_samples(fen, st->last_sleep);
    st->fps_value = st->ratio * 1000;
    return st->ratio;
}

// The orderly end of the stop countdown.
void stop_now(fenclient* fen)
{
    if (fen->packet_stream) {
        packet_stream_new_packet(fen->packet_stream, OP_CLI_CLOSE_CONNECTION);
        packet_stream_send_packet(fen->packet_stream);
    }
    std::memset(fen->session_username, 0, sizeof fen->session_username);
    std::memset(fen->session_password, 0, sizeof fen->session_password);
    fenclient_reset_login_screen(fen);
}

} // namespace

uint32_t fenclient_now(fenclient* fen)
{
    return fen->clock ? fen->clock(fen) : platform_ticks();
}

void fenclient_sleep(fenclient* fen, int milliseconds)
{
    if (fen->sleep)
        fen->sleep(fen, milliseconds);
    else
        platform_delay(milliseconds);
}

void fenclient_reset_timings(fenclient* fen)
{
    for (uint32_t& t : fen->frame_times)
        t = 0;
}

void fenclient_set_target_fps(fenclient* fen, int fps)
{
    if (fps > 0)
        fen->target_frame_ms = 1000 / fps;
}

void fenclient_stop(fenclient* fen)
{
    if (fen->stop_timeout >= 0)
        fen->stop_timeout = 4000 / fen->target_frame_ms;
}

void fenclient_start(fenclient* fen)
{
    if (fen->stop_timeout >= 0)
        fen->stop_timeout = 0;
}

int fenclient_run_pass(fenclient* fen, fenclient_loop_state* st)
{
    if (fen->stop_timeout > 0 && --fen->stop_timeout == 0) {
        stop_now(fen);
        return 0;
    }

    const int ratio = pace(fen, st);

    for (int steps = 1;; ++steps) {
        fenclient_poll_events(fen);
        fenclient_update(fen);
        st->accumulator += ratio;
        if (st->accumulator > 255) {
            st->accumulator &= 255;
            break;
        }
        if (steps >= MAX_STEPS) {
            st->accumulator = 0;
            break;
        }
    }

    fenclient_draw(fen);

    fen->mouse_scroll = 0;
    fen->fps = st->fps_value / (256 * fen->target_frame_ms);
    return fen->stop_timeout < 0 ? 0 : 1;
}

void fenclient_run(fenclient* fen)
{
    if (fen->loading_step == 1) {
        fen->loading_step = 2;
        fenclient_load_library(fen);
        fenclient_start_game(fen);
        fen->loading_step = 0;
    }
    const uint32_t now = fenclient_now(fen);
    for (uint32_t& t : fen->frame_times)
        t = now;
    if (fen->stop_timeout < 0)
        return;
    fenclient_loop_state state;
    while (fenclient_run_pass(fen, &state)) {
    }
}

void fenclient_update(fenclient* fen)
{
    fen->tick++;
    if (!fen->logged_in) {
        fen->mouse_idle_ticks = 0;
        fenclient_handle_login_screen_input(fen);
    } else {
        fen->mouse_idle_ticks++;
        fenclient_update_game(fen);
    }
    fen->mouse_button_down = 0;
    fenclient_update_message_tab_flash(fen);
}

void fenclient_draw(fenclient* fen)
{
    if (!fen->logged_in)
        fenclient_draw_login_screen(fen);
    else
        fenclient_draw_game(fen);
}

// Media sprite 22 tiled along the bottom edge, 512 pixels a tile.
void fenclient_draw_bottom_bar(fenclient* fen)
{
    surface* s = fen->surface;
    if (!s)
        return;
    const int tiles = s->width <= 512 ? 1 : s->width / 512 + 1;
    const int y = s->height - 16 + (s->height < 268 ? 4 : 0);
    for (int i = 0; i < tiles; ++i)
        surface_draw_sprite(s, i * 512, y, fen->sprite_media + 22);
}
