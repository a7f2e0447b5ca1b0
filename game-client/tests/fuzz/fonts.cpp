// The ".tf" font reader: a blob the font store takes is then drawn, every
// glyph in its order and some markup, at the framebuffer's corners and
// edges (where the glyphs are clipped), as a wrapped paragraph and through
// the measures the interface lays its text out with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_services.h"
#include "surface.h"

namespace {

constexpr int FONT_SLOT = 8;                  // the first slot after the client's eight fonts
constexpr int WIDTH = 96;
constexpr int HEIGHT = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // the blob lives in a buffer of its own size, so a read past it is seen
    std::vector<uint8_t> blob(data, data + size);
    if (surface_set_font(blob.data(), FONT_SLOT, blob.size()) < 0) {
        return 0;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(WIDTH) * HEIGHT);
    engine_host host;
    host.screen = {pixels.data(), WIDTH, HEIGHT};
    surface s;
    surface_new(&s, WIDTH, HEIGHT, 1, &host);

    std::string every(glyph_characters);
    every += "\x01\xff";                     // bytes outside the glyph order
    const std::string marked = "@red@red ~040~pen @gre@~1000~far @@ ~x~" + every;
    const int points[][2] = {{0, 0}, {-20, 8}, {WIDTH - 8, HEIGHT - 2}, {10, HEIGHT + 10}, {WIDTH / 2, -5}};
    for (int shadow = 0; shadow < 2; shadow++) {
        s.draw_string_shadow = static_cast<uint8_t>(shadow);
        for (const auto& p : points) {
            surface_draw_string(&s, every.c_str(), p[0], p[1], FONT_SLOT, 0xffffff);
            surface_draw_string_centre(&s, marked.c_str(), p[0], p[1], FONT_SLOT, 0xff00);
            surface_draw_string_right(&s, marked.c_str(), p[0], p[1], FONT_SLOT, 0xff);
        }
    }
    surface_draw_paragraph(&s, marked.c_str(), WIDTH / 2, 10, FONT_SLOT, 0xffff00, 40);
    (void)surface_text_width(marked.c_str(), FONT_SLOT);
    (void)surface_text_height(FONT_SLOT);
    (void)surface_font_line_height(FONT_SLOT);
    (void)surface_text_overflow_index(&s, marked.c_str(), FONT_SLOT, 30, 20);
    font_slots[FONT_SLOT] = nullptr;
    return 0;
}
