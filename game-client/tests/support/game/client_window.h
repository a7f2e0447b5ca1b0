// A real client record with its window and framebuffer on SDL's dummy video
// driver (no display needed), closed again at the end of the test.
//
// Below it, the helpers of the tests that drive the real client program in
// an X window: the program in a folder of its own, and xdotool and
// ImageMagick run as a person's mouse, keyboard and eyes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fenclient.h"

struct client_window {
    std::unique_ptr<fenclient> fen = std::make_unique<fenclient>();

    // Fills the record with its defaults, lets `prepare` change it (options,
    // size) and opens the window and its surfaces.
    explicit client_window(void (*prepare)(fenclient*) = nullptr);
    ~client_window();
    client_window(const client_window&) = delete;
    client_window& operator=(const client_window&) = delete;
};

// The client program running in a folder of its own, its output in
// client.log there; killed at the end of the test.
class client_program {
  public:
    client_program() = default;
    ~client_program();
    client_program(const client_program&) = delete;
    client_program& operator=(const client_program&) = delete;

    // Starts `program` with `dir` as its working folder.
    bool start(const std::string& program, const std::filesystem::path& dir);
    pid_t pid() const { return pid_; }
    std::string log() const;
    // Waits up to timeout_ms for text to appear in the log after its first
    // `from` bytes.
    bool wait_log(const std::string& text, int timeout_ms, size_t from = 0) const;

  private:
    pid_t pid_ = -1;
    std::filesystem::path log_;
};

// Writes a client folder: the archives linked in as "cache", options.ini
// with the given lines and worlds.cfg naming one world on 127.0.0.1.
void client_folder_write(const std::filesystem::path& dir, const std::filesystem::path& archives,
                         const std::string& options_ini, int port, const std::string& exponent,
                         const std::string& modulus);

// Runs a tool with a time limit: its output without the trailing newline,
// or empty when it failed.
std::string x_run(const std::vector<std::string>& args, int timeout_ms = 20000);
// True when a display, xdotool and ImageMagick are there.
bool x_available();
// The visible window of a process, or empty after the time limit.
std::string x_window_of(pid_t pid, int timeout_ms);
// The window's picture as 0x00RRGGBB words, also kept as png.
bool x_screenshot(const std::string& window, const std::filesystem::path& png, std::vector<uint32_t>* pixels,
                  int* w, int* h);
// A click with button 1 (left) or 3 (right) at (x, y) of the window.
void x_click(const std::string& window, int x, int y, int button = 1);
// Keys for the window: text typed, or one named key ("Return").
void x_type(const std::string& window, const std::string& text);
void x_key(const std::string& window, const std::string& key);

// A picture read back from a window, with small questions about its pixels.
struct x_picture {
    std::vector<uint32_t> pixels;
    int w = 0;
    int h = 0;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * w + x)]; }
    // Pixels of the rectangle (x0, y0) .. (x1, y1), ends excluded, whose
    // colour passes the test.
    template <typename F>
    int count(int x0, int y0, int x1, int y1, F&& test) const
    {
        int n = 0;
        for (int y = y0; y < y1 && y < h; ++y)
            for (int x = x0; x < x1 && x < w; ++x)
                n += test(at(x, y)) ? 1 : 0;
        return n;
    }
    int count_colour(int x0, int y0, int x1, int y1, uint32_t colour) const
    {
        return count(x0, y0, x1, y1, [colour](uint32_t c) { return (c & 0xFFFFFF) == colour; });
    }
};
