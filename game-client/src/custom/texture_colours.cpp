/*
 * Looks a texture id up in one list and takes the colour at the same position in a second, so the
 * two must stay in step.
 */
#include "custom/texture_colours.h"

#include <cstdint>

#include "scene.h"

namespace {

// the textures with a flat colour, ended by -1
constexpr int32_t FLAT_IDS[] = {1, 2, 3, 6, 8, 9, 11, 15, 23, 25, 29, 30, 31, 36, 37, 38, 48, 49, -1};

struct rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// in the order of FLAT_IDS
constexpr rgb FLAT_RGB[] = {
    {80, 145, 255}, {49, 49, 49},   {168, 83, 10},  {115, 42, 22},   {0, 118, 0},     {160, 89, 27},
    {120, 122, 121}, {255, 255, 255}, {51, 54, 51}, {54, 84, 102},   {90, 41, 24},    {90, 41, 24},
    {255, 111, 12}, {230, 198, 155}, {74, 74, 74},  {223, 219, 200}, {148, 75, 17},   {230, 198, 155},
};

int flat_index(int id)
{
    // The end mark is tested before the comparison, so an id of -1 is not found.
    for (int i = 0; FLAT_IDS[i] != -1; i++)
        if (FLAT_IDS[i] == id)
            return i;
    return -1;
}

} // namespace

int has_texture_flat_colour(int id)
{
    return flat_index(id) >= 0 ? 1 : 0;
}

int get_texture_flat_colour(int id)
{
    const int i = flat_index(id);
    if (i < 0)
        return id;
    // Id 8 is at index 4, which gives {0, 118, 0}.
    const rgb& c = FLAT_RGB[i];
    return static_cast<int16_t>(scene_rgb_to_fill(c.r, c.g, c.b));
}
