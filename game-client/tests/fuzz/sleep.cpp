// The sleep-word image the server sends (a run-coded 255 x 40 picture): an
// image the reader takes is then drawn, whole and clipped at the edges.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine_services.h"
#include "surface.h"

namespace {

constexpr int SLOT = 1;
constexpr int WIDTH = 300;
constexpr int HEIGHT = 60;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> message(data, data + size);   // no slack past the message
    std::vector<uint32_t> pixels(static_cast<size_t>(WIDTH) * HEIGHT);
    engine_host host;
    host.screen = {pixels.data(), WIDTH, HEIGHT};
    surface s;
    surface_new(&s, WIDTH, HEIGHT, 2, &host);
    if (surface_parse_sleep_sprite(&s, SLOT, message.data(), message.size()) == 0) {
        for (const int x : {0, 20, -100, WIDTH - 30}) {
            surface_draw_sprite(&s, x, x / 4, SLOT);
        }
    }
    surface_free_sprites(&s);
    return 0;
}
