// The sprite readers: byte 0 picks a sprite pack, a TGA sheet or the sleep
// image, byte 1 the frame count or sheet size. A pack's rest is a 16-bit
// length, its "index.dat" bytes, then the pixel entry. Every slot a reader
// filled is then read back as pixels.
#include <cstddef>
#include <cstdint>

#include "surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int SLOTS = 64;
    if (size < 2) {
        return 0;
    }
    surface s;
    surface_new(&s, 64, 64, SLOTS, nullptr);
    const uint8_t* rest = data + 2;
    size_t left = size - 2;
    int count = data[1] % 16 + 1;
    switch (data[0] % 3) {
    case 0: {
        if (left < 2) {
            break;
        }
        size_t index_length = static_cast<size_t>(rest[0] << 8 | rest[1]);
        if (index_length > left - 2) {
            index_length = left - 2;
        }
        const uint8_t* index = rest + 2;
        surface_parse_sprite(&s, 1, index + index_length, left - 2 - index_length, index, index_length, count);
        break;
    }
    case 1:
        surface_parse_sprite_tga(&s, 1, rest, left, data[1] % 4 + 1, data[1] / 4 % 4 + 1);
        break;
    case 2:
        surface_parse_sleep_sprite(&s, 1, rest, left);
        break;
    }
    for (int slot = 0; slot < SLOTS; slot++) {
        if (surface_slot_valid(&s, slot)) {
            surface_palette_sprite_to_pixels(&s, slot, 1);
        }
    }
    surface_free_sprites(&s);
    return 0;
}
