// Terrain: the brightness of the ground's corners.
#include "world.h"

namespace {

constexpr int AMBIENCE_SHADED = 35;              // a corner touched by a blocking bit

// Bits of each tile around a corner that touch the corner.
constexpr int32_t TOUCH_OWN = 0x63;              // tile (i, j)
constexpr int32_t TOUCH_LEFT = 0x59;             // tile (i - 1, j)
constexpr int32_t TOUCH_ABOVE = 0x56;            // tile (i, j - 1)
constexpr int32_t TOUCH_DIAGONAL = 0x6C;         // tile (i - 1, j - 1)

// The chunk's first vertex at the corner gets the ambience (none while the
// terrain is not built).
void chunk_set_vertex_ambience(game_model* chunk, int x, int y, int ambience)
{
    (void)chunk;
    (void)x;
    (void)y;
    (void)ambience;
}

} // namespace

// A corner on a chunk's edge lies in the chunks left of it, above it and
// diagonally too; each of them holds its own copy of the vertex.
void world_set_vertex_ambience(world* w, int x, int y, int ambience)
{
    int column = x / REGION_CHUNK_TILES;
    int row = y / REGION_CHUNK_TILES;
    int left = (x - 1) / REGION_CHUNK_TILES;
    int above = (y - 1) / REGION_CHUNK_TILES;
    auto touch = [&](int c, int r) {
        if (c < 0 || c >= REGION_CHUNK_ROW || r < 0 || r >= REGION_CHUNK_ROW) {
            return;
        }
        game_model* chunk = w->terrain_chunks[c + r * REGION_CHUNK_ROW];
        if (chunk != nullptr) {
            chunk_set_vertex_ambience(chunk, x, y, ambience);
        }
    };
    touch(column, row);
    if (left != column) {
        touch(left, row);
    }
    if (above != row) {
        touch(column, above);
    }
    if (left != column && above != row) {
        touch(left, above);
    }
}

void world_update_ambience(world* w, int x, int y, int width, int height)
{
    if (x < 1 || y < 1 || x + width > REGION_SIZE - 1 || y + height > REGION_SIZE - 1 ||
        width < 0 || height < 0) {
        return;
    }
    const auto& f = w->collision_flags;
    for (int i = x; i <= x + width; i++) {
        for (int j = y; j <= y + height; j++) {
            bool touched = (f[i][j] & TOUCH_OWN) != 0 || (f[i - 1][j] & TOUCH_LEFT) != 0 ||
                           (f[i][j - 1] & TOUCH_ABOVE) != 0 ||
                           (f[i - 1][j - 1] & TOUCH_DIAGONAL) != 0;
            world_set_vertex_ambience(w, i, j, touched ? AMBIENCE_SHADED : 0);
        }
    }
}
