// A real client record with its window and framebuffer on SDL's dummy video
// driver (no display needed), closed again at the end of the test.
#pragma once

#include <memory>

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
