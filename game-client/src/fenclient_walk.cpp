// Walking: every walk of the local player is planned here over the loaded
// region's walking grid, then sent as its start and up to 25 steps; the
// server walks straight lines between them. The menu's actions walk first to
// a tile, a ground item, a wall object or an object.
#include "fenclient.h"
#include "game_data.h"
#include "opcodes.h"
#include "packet_stream.h"
#include "world.h"

namespace {

constexpr int WALK_MAX_STEPS = 25;          // steps one message carries
constexpr int WALK_MARKER_TICKS = 24;       // the marker's life; negative for a plain walk
constexpr int PAD_STEP_X = 5;               // an action walk without steps from x % 5 == 0 gets a 0 step

} // namespace

// The route finder writes the goal first, then the tiles where the route
// turns, back toward the player (the player's own tile left out). The
// message starts at the turn nearest the player (the goal for a straight
// walk) and names the later turns, each relative to that start:
//   [u16 start x] [u16 start y]            server tiles
//   25 times at most: [s8 dx] [s8 dy]      a turn (then the goal) minus the start
int fenclient_walk_to(fenclient* fen, int start_x, int start_y, int x1, int y1, int x2, int y2,
                      int reach_adjacent, int action, int force)
{
    if (!fen->world)
        return 0;
    int n = world_find_route(fen->world, start_x, start_y, x1, y1, x2, y2, fen->walk_path_x,
                             fen->walk_path_y, reach_adjacent);
    if (n < 0) {
        if (!force || !action)
            return 0;
        fen->walk_path_x[0] = x1;              // the target itself, for the action that follows
        fen->walk_path_y[0] = y1;
        n = 1;
    }
    const int sx = fen->walk_path_x[n - 1];
    const int sy = fen->walk_path_y[n - 1];
    packet_stream* ps = fen->packet_stream;
    if (ps) {
        packet_stream_new_packet(ps, action ? OP_CLI_WALK_ENTITY : OP_CLI_WALK_TILE);
        packet_stream_put_short(ps, sx + fen->region_origin_x);
        packet_stream_put_short(ps, sy + fen->region_origin_y);
        int steps = 0;
        for (int i = n - 2; i >= 0 && steps < WALK_MAX_STEPS; --i, ++steps) {
            packet_stream_put_byte(ps, fen->walk_path_x[i] - sx);
            packet_stream_put_byte(ps, fen->walk_path_y[i] - sy);
        }
        if (action && steps == 0 && (sx + fen->region_origin_x) % PAD_STEP_X == 0) {
            packet_stream_put_byte(ps, 0);
            packet_stream_put_byte(ps, 0);
        }
        packet_stream_end_packet(ps);
    }
    fen->walk_marker_timer = -WALK_MARKER_TICKS;
    fen->walk_marker_x = fen->mouse_x;
    fen->walk_marker_y = fen->mouse_y;
    return 1;
}

int fenclient_walk_to_tile(fenclient* fen, int start_x, int start_y, int x, int y, int action)
{
    return fenclient_walk_to(fen, start_x, start_y, x, y, x, y, 0, action, 1);
}

// Onto the item's tile when it can be reached, else beside it.
int fenclient_walk_to_ground_item(fenclient* fen, int start_x, int start_y, int x, int y, int action)
{
    if (fenclient_walk_to(fen, start_x, start_y, x, y, x, y, 0, action, 0))
        return 1;
    return fenclient_walk_to(fen, start_x, start_y, x, y, x, y, 1, action, 1);
}

// A wall along x (direction 0) is reached from either of the two tiles it
// separates, a wall along y (1) likewise; a diagonal (2, 3) from beside its tile.
int fenclient_walk_to_wall_object(fenclient* fen, int x, int y, int direction)
{
    const int sx = fen->local_tile_x;
    const int sy = fen->local_tile_y;
    if (direction == 0)
        return fenclient_walk_to(fen, sx, sy, x, y - 1, x, y, 0, 1, 1);
    if (direction == 1)
        return fenclient_walk_to(fen, sx, sy, x - 1, y, x, y, 0, 1, 1);
    return fenclient_walk_to(fen, sx, sy, x, y, x, y, 1, 1, 1);
}

// A solid object is reached beside its footprint (width and height swap when
// it is turned a quarter); an edge object (types 2 and 3) on the tiles in
// front of its open side.
int fenclient_walk_to_object(fenclient* fen, int x, int y, int direction, int object_id)
{
    int w = 1;
    int h = 1;
    int type = 0;
    if (object_id >= 0 && object_id < game_data.object_count) {
        const object_definition& d = game_data.objects[static_cast<size_t>(object_id)];
        w = d.width;
        h = d.height;
        type = d.type;
    }
    const int sx = fen->local_tile_x;
    const int sy = fen->local_tile_y;
    if (type != 2 && type != 3) {
        if (direction == 0 || direction == 4)
            return fenclient_walk_to(fen, sx, sy, x, y, x + w - 1, y + h - 1, 1, 1, 1);
        return fenclient_walk_to(fen, sx, sy, x, y, x + h - 1, y + w - 1, 1, 1, 1);
    }
    switch (direction) {
    case 0: return fenclient_walk_to(fen, sx, sy, x - 1, y, x + w - 1, y + h - 1, 0, 1, 1);
    case 4: return fenclient_walk_to(fen, sx, sy, x, y, x + w, y + h - 1, 0, 1, 1);
    case 2: return fenclient_walk_to(fen, sx, sy, x, y, x + h - 1, y + w, 0, 1, 1);
    case 6: return fenclient_walk_to(fen, sx, sy, x, y - 1, x + h - 1, y + w - 1, 0, 1, 1);
    default: return fenclient_walk_to(fen, sx, sy, x, y, x + h - 1, y + w - 1, 0, 1, 1);
    }
}
