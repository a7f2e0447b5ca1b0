// The platform layer: the window, its drawing surfaces, the event pump, the
// cursors, the clock and sound. platform.cpp is the one file of the client
// that sees SDL; everything here takes plain values.
#pragma once

#include <cstdint>

struct fenclient;

constexpr int PLATFORM_MIN_WIDTH = 320;
constexpr int PLATFORM_MIN_HEIGHT = 240;
constexpr int PLATFORM_SCALE_WIDTH = 1024;     // the interface doubles from 1024 x 692 up
constexpr int PLATFORM_SCALE_HEIGHT = 692;
constexpr int PLATFORM_SOUND_RATE = 8000;      // samples a second

// One input event, taken from SDL by the pump and handed to
// fenclient_handle_event.
enum class platform_event_kind {
    none,
    quit,
    resized,
    key_down,
    key_up,
    text,
    mouse_motion,
    mouse_down,
    mouse_up,
    wheel,
};

struct platform_event {
    platform_event_kind kind = platform_event_kind::none;
    int scancode = 0;          // key_down, key_up
    char text[32] = {};        // text: the typed UTF-8 bytes
    int x = 0;                 // mouse: window pixels
    int y = 0;
    int button = 0;            // 1 left, 2 middle, 3 right, 4 and 5 the side buttons
    int wheel_x = 0;           // wheel: positive right
    int wheel_y = 0;           // wheel: positive away from the user
};

// Starts SDL (audio too on members worlds outside low-memory mode), the window
// and the cursors. Ends the program with status 1 when SDL, the window or its
// surfaces cannot be made.
void fenclient_start_application(fenclient* fen, const char* title);

// (Re)creates the window's surface and the framebuffer at the window size
// (halved when the interface is scaled); once the surface exists, points it at
// the new framebuffer and re-creates and re-centres the size-dependent panels.
void fenclient_create_surfaces(fenclient* fen);

// Reads the new window size and resizes the surface and the scene viewport.
void fenclient_window_resized(fenclient* fen);

// Sets the window's size and resizes everything to it.
void fenclient_set_window_size(fenclient* fen, int width, int height);

// Handles every pending event.
void fenclient_poll_events(fenclient* fen);

// What one event does to the client (the pump's table); quit ends the
// program with status 0.
void fenclient_handle_event(fenclient* fen, const platform_event& event);

// Key code and character of a scancode; -1 and 255 for keys the game ignores.
void fenclient_map_key(int scancode, int* character, int* code);

// True while the interface is doubled: the option is on and the window is at
// least 1024 x 692.
bool fenclient_is_ui_scaled(const fenclient* fen);
bool platform_is_scaled_size(int ui_scale, int width, int height);

// Plays a sound of the sounds archive ("%s.pcm"), cutting off the one playing.
void fenclient_play_sound(fenclient* fen, const char* name);

// Sets the hand or the arrow cursor.
void fenclient_set_hand_cursor(fenclient* fen, bool hand);

// The platform's millisecond clock and sleep.
uint32_t platform_ticks();
void platform_delay(int milliseconds);

// Writes one line through the platform's log (error: the error priority).
void platform_log(int error, const char* text);

// Frees the cursors, the surfaces and the window and stops SDL (the program
// itself simply ends; a test that opened a window closes it here).
void fenclient_close_application(fenclient* fen);
