// The platform layer over SDL2: the only file of the client that includes SDL.
//
// The engine draws into a plain framebuffer (engine_host::screen); here that
// framebuffer is the pixel store of the `screen` SDL surface, which present
// copies (stretched when the interface is doubled) onto the window's surface.
#include "platform.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fenclient.h"
#include "options.h"

namespace {

// Turns SDL's window, input, timer and audio calls into plain values for the client, with the
// fenclient record holding the shared state. fenclient_start_application comes first, and
// fenclient_create_surfaces then builds the framebuffer that drawing and fenclient_present depend
// on. Input runs from fenclient_poll_events through translate to fenclient_handle_event, which
// calls the client's key and mouse handlers or rebuilds the surfaces after a resize. Sounds are
// decoded into fen->sound_pcm and queued on the device opened at start.
// fenclient_close_application releases everything again.
constexpr int AUDIO_BUFFER_SAMPLES = 1024;

// Without options the answer is no, so the window still opens but silently. fenclient_play_sound
// repeats these conditions; keep the two in step, or sounds would be queued on a device that was
// not opened.
bool audio_wanted(const fenclient* fen)
{
    return fen->options && fen->options->members && !fen->options->lowmem;
}

// Must be called straight after the failing SDL call, since SDL_GetError reports the latest error.
// It does not return, so callers use the pointer they tested without a further check.
[[noreturn]] void fail(const char* what)
{
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s", what, SDL_GetError());
    platform_log(1, line);
    std::exit(1);
}

// Points the engine's framebuffer at the screen surface's pixels. A 32-bit
// SDL surface has a pitch of 4 x width, so rows follow one another.
void point_framebuffer(fenclient* fen)
{
    fen->host.client = fen;
    if (!fen->screen) {
        // Cleared so that the engine holds no pointer to pixels that are gone.
        fen->host.screen = {};
        return;
    }
    // Borrowed from the surface: this pointer is valid until fen->screen is freed, so each new
    // surface needs another call here.
    fen->host.screen.pixels = static_cast<uint32_t*>(fen->screen->pixels);
    fen->host.screen.width = fen->screen->w;
    fen->host.screen.height = fen->screen->h;
}

// A platform event from an SDL one; none for the events the game ignores.
platform_event translate(const SDL_Event& e)
{
    platform_event out;
    switch (e.type) {
    case SDL_QUIT:
        out.kind = platform_event_kind::quit;
        break;
    case SDL_WINDOWEVENT:
        // SDL sends this for sizes set by the program as well as by the user. Other window events
        // leave the kind at none.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            out.kind = platform_event_kind::resized;
        break;
    case SDL_KEYDOWN:
        out.kind = platform_event_kind::key_down;
        out.scancode = e.key.keysym.scancode;
        break;
    case SDL_KEYUP:
        out.kind = platform_event_kind::key_up;
        out.scancode = e.key.keysym.scancode;
        break;
    case SDL_TEXTINPUT:
        out.kind = platform_event_kind::text;
        std::snprintf(out.text, sizeof out.text, "%s", e.text.text);
        break;
    case SDL_MOUSEMOTION:
        out.kind = platform_event_kind::mouse_motion;
        out.x = e.motion.x;
        out.y = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? platform_event_kind::mouse_down
                                                 : platform_event_kind::mouse_up;
        out.x = e.button.x;
        out.y = e.button.y;
        out.button = e.button.button;
        break;
    case SDL_MOUSEWHEEL:
        out.kind = platform_event_kind::wheel;
        out.wheel_x = e.wheel.x;
        out.wheel_y = e.wheel.y;
        break;
    default:
        break;
    }
    return out;
}

} // namespace

void platform_log(int error, const char* text)
{
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, error ? SDL_LOG_PRIORITY_ERROR : SDL_LOG_PRIORITY_INFO,
                   "%s", text);
}

uint32_t platform_ticks()
{
    return SDL_GetTicks();
}

void platform_delay(int milliseconds)
{
    // A negative wait must not reach the cast: -1 would become 4294967295 ms, about 49 days.
    if (milliseconds > 0)
        SDL_Delay(static_cast<uint32_t>(milliseconds));
}

bool platform_is_scaled_size(int ui_scale, int width, int height)
{
    return ui_scale && width >= PLATFORM_SCALE_WIDTH && height >= PLATFORM_SCALE_HEIGHT;
}

bool fenclient_is_ui_scaled(const fenclient* fen)
{
    // Worked out afresh from the current width and height, so both must be up to date before the
    // surfaces are created.
    return fen->options && platform_is_scaled_size(fen->options->ui_scale, fen->width, fen->height);
}

int fenclient_is_touch(fenclient*)
{
    return 0;
}

void fenclient_open_keyboard(fenclient*, char*, int, int, int, int, int, int, int) {}

void fenclient_start_application(fenclient* fen, const char* title)
{
    const bool audio = audio_wanted(fen);
    // An audio subsystem that fails to start ends the program here, whereas a device that cannot
    // be opened below is logged and play goes on without sound.
    if (SDL_Init(audio ? SDL_INIT_VIDEO | SDL_INIT_AUDIO : SDL_INIT_VIDEO) < 0) {
        char line[512];
        std::snprintf(line, sizeof line, "SDL_Init(): %s", SDL_GetError());
        platform_log(1, line);
        std::exit(1);
    }
    // Lets the click that gives the window focus also arrive as a mouse event.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");

    if (audio) {
        SDL_AudioSpec want = {};
        want.freq = PLATFORM_SOUND_RATE;
        want.format = AUDIO_S16LSB;
        want.channels = 1;
        // At 8000 samples a second, 1024 samples are 128 ms of sound per buffer.
        want.samples = AUDIO_BUFFER_SAMPLES;
        // No callback puts the device in queue mode, which SDL_QueueAudio needs.
        want.callback = nullptr;
        // With no spec to receive the obtained format, SDL converts as needed, so the queued data
        // stays 16-bit mono at the wanted rate.
        if (SDL_OpenAudio(&want, nullptr) < 0) {
            char line[512];
            std::snprintf(line, sizeof line, "SDL_OpenAudio(): %s", SDL_GetError());
            platform_log(1, line);
        }
    }

    fen->window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, fen->width,
                                   fen->height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!fen->window)
        fail("SDL_CreateWindow()");
    SDL_SetWindowMinimumSize(fen->window, PLATFORM_MIN_WIDTH, PLATFORM_MIN_HEIGHT);

    // a cursor that cannot be made is left out; the menu then keeps the one it has
    fen->default_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    fen->hand_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
}

void fenclient_set_hand_cursor(fenclient* fen, bool hand)
{
    SDL_Cursor* cursor = hand ? fen->hand_cursor : fen->default_cursor;
    if (cursor)
        SDL_SetCursor(cursor);
    // Records the request even when the cursor is missing and the picture did not change.
    fen->cursor_is_hand = hand ? 1 : 0;
}

void fenclient_create_surfaces(fenclient* fen)
{
    // the window's surface belongs to the window: SDL frees it on a resize
    fen->window_surface = nullptr;
    if (fen->screen) {
        SDL_FreeSurface(fen->screen);
        fen->screen = nullptr;
    }
    // Without a window the framebuffer is still made, so drawing works and fenclient_present does
    // nothing.
    if (fen->window) {
        fen->window_surface = SDL_GetWindowSurface(fen->window);
        if (!fen->window_surface)
            fail("SDL_GetWindowSurface()");
    }
    int w = fen->width;
    int h = fen->height;
    if (fenclient_is_ui_scaled(fen)) {
        // A 1280 x 720 window gets a 640 x 360 framebuffer. An odd size rounds down, 1025 to 512,
        // and the stretch in fenclient_present fills the rest.
        w /= 2;
        h /= 2;
    }
    // The masks make each pixel 0xRRGGBB, with no alpha.
    fen->screen = SDL_CreateRGBSurface(0, w, h, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    if (!fen->screen)
        fail("SDL_CreateRGBSurface()");
    // Has to precede fenclient_screen_changed, which would otherwise run while the host still
    // points at the freed pixels.
    point_framebuffer(fen);
    fenclient_screen_changed(fen);
}

void fenclient_window_resized(fenclient* fen)
{
    int w = 0;
    int h = 0;
    if (fen->window)
        SDL_GetWindowSize(fen->window, &w, &h);
    // A missing window or a zero size falls back to the default, so the surfaces never get an
    // empty size.
    fen->width = w > 0 ? w : FENCLIENT_WIDTH;
    fen->height = h > 0 ? h : FENCLIENT_HEIGHT;
    fenclient_create_surfaces(fen);
}

void fenclient_set_window_size(fenclient* fen, int width, int height)
{
    if (fen->window)
        SDL_SetWindowSize(fen->window, width, height);
    // Reads the size back from SDL, which may differ from the request, for example when it is
    // below the window's minimum.
    fenclient_window_resized(fen);
    // With no window the call above has just set the default size, so the requested one is put in
    // and the surfaces are built again.
    if (!fen->window) {
        fen->width = width;
        fen->height = height;
        fenclient_create_surfaces(fen);
    }
}

// Copies the framebuffer onto the window, stretched when the interface is
// doubled. Nothing without a window.
void fenclient_present(fenclient* fen)
{
    if (!fen->window || !fen->window_surface || !fen->screen)
        return;
    // Equal sizes need no scaling, so the cheaper plain copy is used.
    if (fen->screen->w == fen->window_surface->w && fen->screen->h == fen->window_surface->h)
        SDL_BlitSurface(fen->screen, nullptr, fen->window_surface, nullptr);
    else
        SDL_BlitScaled(fen->screen, nullptr, fen->window_surface, nullptr);
    SDL_UpdateWindowSurface(fen->window);
}

void fenclient_map_key(int scancode, int* character, int* code)
{
    // The defaults stand for an ignored key. F1 changes the code alone and gives 112 with 255;
    // Return gives 13 for both.
    int ch = 255;
    int key = -1;
    switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        key = 13;
        ch = 13;
        break;
    case SDL_SCANCODE_ESCAPE: key = 27; break;
    case SDL_SCANCODE_BACKSPACE:
        key = 8;
        ch = 8;
        break;
    case SDL_SCANCODE_TAB:
        key = 9;
        ch = 9;
        break;
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
        // The lock keys have no code but do give character 1, so they still reach
        // fenclient_key_pressed, as -1 and 1.
        key = -1;
        ch = 1;
        break;
    case SDL_SCANCODE_F1: key = 112; break;
    case SDL_SCANCODE_HOME: key = 36; break;
    case SDL_SCANCODE_PAGEUP: key = 33; break;
    case SDL_SCANCODE_PAGEDOWN: key = 34; break;
    case SDL_SCANCODE_RIGHT: key = 39; break;
    case SDL_SCANCODE_LEFT: key = 37; break;
    case SDL_SCANCODE_DOWN: key = 40; break;
    case SDL_SCANCODE_UP: key = 38; break;
    default: break;
    }
    *character = ch;
    *code = key;
}

void fenclient_handle_event(fenclient* fen, const platform_event& event)
{
    switch (event.kind) {
    case platform_event_kind::quit:
        // Ends the process directly, without passing through fenclient_close_application.
        std::exit(0);
    case platform_event_kind::resized:
        fenclient_window_resized(fen);
        break;
    case platform_event_kind::key_down:
    case platform_event_kind::key_up: {
        int ch = 0;
        int code = 0;
        fenclient_map_key(event.scancode, &ch, &code);
        // The 255 of fenclient_map_key becomes -1 for the client. A letter key gives -1 for both
        // values here; its character comes in a separate text event.
        if (event.kind == platform_event_kind::key_down)
            fenclient_key_pressed(fen, code, ch == 255 ? -1 : ch);
        else
            fenclient_key_released(fen, code);
        break;
    }
    case platform_event_kind::text: {
        // one printable byte; longer texts are characters outside ASCII
        const auto c = static_cast<unsigned char>(event.text[0]);
        // An empty text fails the first test, as its byte is 0. For "a" both arguments are 97.
        if (c >= 32 && c < 127 && event.text[1] == '\0')
            fenclient_key_pressed(fen, c, c);
        break;
    }
    case platform_event_kind::mouse_motion:
        fenclient_mouse_moved(fen, event.x, event.y);
        break;
    case platform_event_kind::mouse_down:
        fenclient_mouse_pressed(fen, event.x, event.y, event.button);
        break;
    case platform_event_kind::mouse_up:
        fenclient_mouse_released(fen, event.x, event.y, event.button);
        break;
    case platform_event_kind::wheel:
        if (!fen->options || !fen->options->mouse_wheel)
            break;
        // The sign is turned round: a wheel moved away from the user, positive in SDL, stores -1.
        // The size of the step is dropped.
        if (event.wheel_y != 0)
            fen->mouse_scroll = event.wheel_y > 0 ? -1 : 1;
        // The angle has 256 steps to a turn. Adding 256 keeps the remainder from going negative: 1
        // - 3 + 256 gives 254, and 254 + 3 + 256 gives 1.
        if (event.wheel_x != 0)
            fen->camera_angle = (fen->camera_angle + (event.wheel_x > 0 ? 3 : -3) + 256) % 256;
        break;
    case platform_event_kind::none:
        break;
    }
}

void fenclient_poll_events(fenclient* fen)
{
    SDL_Event e;
    // Empties the queue in one call; events translated to none go through and do nothing.
    while (SDL_PollEvent(&e))
        fenclient_handle_event(fen, translate(e));
}

// Decodes the named sound into sound_pcm (cut at its size) and queues it,
// dropping what still plays.
void fenclient_play_sound(fenclient* fen, const char* name)
{
    if (!fen->options || !fen->options->members || fen->options->lowmem || fen->settings_sound_disabled)
        return;
    const int samples = fenclient_decode_sound(fen, name);
    if (samples <= 0)
        return;
    // SDL opens a device paused, so it is started here; repeating this while it runs changes
    // nothing.
    SDL_PauseAudio(0);
    SDL_ClearQueuedAudio(1);
    // Device 1 is the one SDL_OpenAudio opens. The length is in bytes, two a sample: 800 samples
    // are 1600 bytes, a tenth of a second.
    SDL_QueueAudio(1, fen->sound_pcm, static_cast<uint32_t>(samples) * 2);
}

void fenclient_close_application(fenclient* fen)
{
    if (fen->screen)
        SDL_FreeSurface(fen->screen);
    fen->screen = nullptr;
    // Forgotten, not freed, because it belongs to the window. Pointers are set to null throughout,
    // so a second call frees nothing twice.
    fen->window_surface = nullptr;
    fen->host.screen = {};
    if (fen->hand_cursor)
        SDL_FreeCursor(fen->hand_cursor);
    if (fen->default_cursor)
        SDL_FreeCursor(fen->default_cursor);
    fen->hand_cursor = nullptr;
    fen->default_cursor = nullptr;
    if (fen->window)
        SDL_DestroyWindow(fen->window);
    fen->window = nullptr;
    SDL_CloseAudio();
    SDL_Quit();
}
