// The route finder: a breadth-first search over the region's walking grid.
#include <cstring>

#include "world.h"

namespace {

// Values of `route_via`: the direction back to the tile a tile was reached
// from, as bits (2: x + 1, 8: x - 1, 1: y + 1, 4: y - 1), or the start.
constexpr int32_t VIA_START = 99;
constexpr int32_t BACK_Y_PLUS = 1;
constexpr int32_t BACK_X_PLUS = 2;
constexpr int32_t BACK_Y_MINUS = 4;
constexpr int32_t BACK_X_MINUS = 8;

// What closes a tile to a walker coming from one side: the tile's own
// blocking bits and its edge toward the walker.
constexpr int32_t SOLID = WORLD_BLOCKED | WORLD_DIAGONAL_MAIN | WORLD_DIAGONAL_ANTI;
constexpr int32_t FROM_X_PLUS = SOLID | WORLD_EDGE_HIGH_X;    // entered moving to x - 1
constexpr int32_t FROM_X_MINUS = SOLID | WORLD_EDGE_LOW_X;    // entered moving to x + 1
constexpr int32_t FROM_Y_PLUS = SOLID | WORLD_EDGE_HIGH_Y;    // entered moving to y - 1
constexpr int32_t FROM_Y_MINUS = SOLID | WORLD_EDGE_LOW_Y;    // entered moving to y + 1

struct target {
    int x1, y1, x2, y2;
    bool holds(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// With objects set a walk also ends beside the target, when the target
// tile's edge toward the walker is open.
bool ends_beside(const world* w, const target& t, int x, int y)
{
    const auto& f = w->collision_flags;
    return (x > 0 && t.holds(x - 1, y) && (f[x - 1][y] & WORLD_EDGE_HIGH_X) == 0) ||
           (x < REGION_SIZE - 1 && t.holds(x + 1, y) && (f[x + 1][y] & WORLD_EDGE_LOW_X) == 0) ||
           (y > 0 && t.holds(x, y - 1) && (f[x][y - 1] & WORLD_EDGE_HIGH_Y) == 0) ||
           (y < REGION_SIZE - 1 && t.holds(x, y + 1) && (f[x][y + 1] & WORLD_EDGE_LOW_Y) == 0);
}

} // namespace

int world_find_route(world* w, int start_x, int start_y, int x1, int y1, int x2, int y2,
                     int32_t* route_x, int32_t* route_y, int objects)
{
    if (!world_in_region(start_x, start_y)) {
        return -1;
    }
    const target t{x1, y1, x2, y2};
    const auto& f = w->collision_flags;
    auto& via = w->route_via;
    std::memset(via, 0, sizeof(via));
    via[start_x][start_y] = VIA_START;
    route_x[0] = start_x;
    route_y[0] = start_y;
    int read = 0;
    int write = 1;
    auto enqueue = [&](int x, int y, int32_t back) {
        via[x][y] = back;
        route_x[write] = x;
        route_y[write] = y;
        write = (write + 1) % ROUTE_QUEUE_SIZE;
    };

    int x = start_x;
    int y = start_y;
    for (;;) {
        x = route_x[read];
        y = route_y[read];
        read = (read + 1) % ROUTE_QUEUE_SIZE;
        if (t.holds(x, y) || (objects != 0 && ends_beside(w, t, x, y))) {
            break;
        }
        constexpr int LAST = REGION_SIZE - 1;
        if (x > 0 && via[x - 1][y] == 0 && (f[x - 1][y] & FROM_X_PLUS) == 0) {
            enqueue(x - 1, y, BACK_X_PLUS);
        }
        if (x < LAST && via[x + 1][y] == 0 && (f[x + 1][y] & FROM_X_MINUS) == 0) {
            enqueue(x + 1, y, BACK_X_MINUS);
        }
        if (y > 0 && via[x][y - 1] == 0 && (f[x][y - 1] & FROM_Y_PLUS) == 0) {
            enqueue(x, y - 1, BACK_Y_PLUS);
        }
        if (y < LAST && via[x][y + 1] == 0 && (f[x][y + 1] & FROM_Y_MINUS) == 0) {
            enqueue(x, y + 1, BACK_Y_MINUS);
        }
        // a diagonal step also needs both tiles beside it open the same way
        if (x > 0 && y > 0 && via[x - 1][y - 1] == 0 && (f[x][y - 1] & FROM_Y_PLUS) == 0 &&
            (f[x - 1][y] & FROM_X_PLUS) == 0 &&
            (f[x - 1][y - 1] & (FROM_X_PLUS | FROM_Y_PLUS)) == 0) {
            enqueue(x - 1, y - 1, BACK_X_PLUS | BACK_Y_PLUS);
        }
        if (x < LAST && y > 0 && via[x + 1][y - 1] == 0 && (f[x][y - 1] & FROM_Y_PLUS) == 0 &&
            (f[x + 1][y] & FROM_X_MINUS) == 0 &&
            (f[x + 1][y - 1] & (FROM_X_MINUS | FROM_Y_PLUS)) == 0) {
            enqueue(x + 1, y - 1, BACK_X_MINUS | BACK_Y_PLUS);
        }
        if (x > 0 && y < LAST && via[x - 1][y + 1] == 0 && (f[x][y + 1] & FROM_Y_MINUS) == 0 &&
            (f[x - 1][y] & FROM_X_PLUS) == 0 &&
            (f[x - 1][y + 1] & (FROM_X_PLUS | FROM_Y_MINUS)) == 0) {
            enqueue(x - 1, y + 1, BACK_X_PLUS | BACK_Y_MINUS);
        }
        if (x < LAST && y < LAST && via[x + 1][y + 1] == 0 && (f[x][y + 1] & FROM_Y_MINUS) == 0 &&
            (f[x + 1][y] & FROM_X_MINUS) == 0 &&
            (f[x + 1][y + 1] & (FROM_X_MINUS | FROM_Y_MINUS)) == 0) {
            enqueue(x + 1, y + 1, BACK_X_MINUS | BACK_Y_MINUS);
        }
        if (read == write) {
            return -1;
        }
    }

    // Back from the goal: the goal, then every tile where the step changes.
    route_x[0] = x;
    route_y[0] = y;
    int count = 1;
    if (x == start_x && y == start_y) {
        return count;
    }
    int32_t step = via[x][y];
    for (;;) {
        if (step & BACK_X_PLUS) {
            x++;
        } else if (step & BACK_X_MINUS) {
            x--;
        }
        if (step & BACK_Y_PLUS) {
            y++;
        } else if (step & BACK_Y_MINUS) {
            y--;
        }
        if (x == start_x && y == start_y) {
            return count;
        }
        if (via[x][y] != step) {
            step = via[x][y];
            route_x[count] = x;
            route_y[count] = y;
            count++;
        }
    }
}
