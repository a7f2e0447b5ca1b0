/*
 * Plans walks over a private copy of the world that play_map_load builds once and g_map then
 * holds. Until that load has succeeded, routes come back empty and the other queries answer false.
 * play_map_route searches outward in single steps judged by play_map_step_open, then thins the
 * path to waypoints by replaying the server's own stepping in straight_walk. The zones are looked
 * up without naming a world, so a bound written by play_map_set_bound is there for later calls.
 */
#include "play_map.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "mob.h"
#include "sector.h"
#include "server.h"
#include "view.h"
#include "zone.h"

namespace {

constexpr int SEARCH_RADIUS = 96;            // tiles searched on each side of the start
// 193 tiles a side, the start in the middle: 96 before it, 96 after it.
constexpr int SEARCH_SIDE = 2 * SEARCH_RADIUS + 1;

std::unique_ptr<server> g_map;               // this process's copy of the world

// A mob standing on the tile, as the map's steps are judged for it.
mob walker(int x, int y)
{
    mob m;
    m.server = g_map.get();
    m.x = static_cast<uint16_t>(x);
    m.y = static_cast<uint16_t>(y);
    m.to_entity = 1;                         // NPCs of this map never stand anywhere
    return m;
}

// Whether the server, stepping straight from a to b as it walks toward a
// waypoint, gets there without entering a tile to avoid.
bool straight_walk(play_tile a, play_tile b, const std::function<bool(int, int)>& avoid)
{
    // The direction of each step is handed to the next mob_step_toward call, so the replay has to
    // go tile by tile from a.
    mob m = walker(a.first, a.second);
    int x = a.first;
    int y = a.second;
    while (x != b.first || y != b.second) {
        mob_step next = mob_step_toward(x, y, m.dir, b.first, b.second);
        if (mob_step_blocked(&m, x, y, next.x, next.y, next.dir, false) || (avoid && avoid(next.x, next.y))) {
            return false;
        }
        x = next.x;
        y = next.y;
        m.dir = next.dir;
    }
    return true;
}

} // namespace

bool play_map_load(const std::string& data_dir, std::string* error)
{
    // Once a load has succeeded, a later call returns here without looking at data_dir.
    if (g_map != nullptr) {
        return true;
    }
    auto s = std::make_unique<server>();
    server_set_defaults(s.get());
    s->config_revision = 46;
    s->maps_revision = 27;
    zone_grid_clear();
    std::error_code ec;
    // The loaders are given no folder, so the process enters data_dir while they run. The working
    // folder belongs to the whole process and is put back before the results are judged, so a
    // failed load restores it too.
    std::filesystem::path old = std::filesystem::current_path(ec);
    std::filesystem::current_path(data_dir, ec);
    if (ec) {
        *error = "cannot enter " + data_dir;
        return false;
    }
    int config = server_load_config(s.get());
    int map = config == 0 ? server_load_map(s.get()) : -1;
    std::fflush(stdout);
    std::filesystem::current_path(old, ec);
    if (config != 0 || map != 0) {
        *error = "cannot read the definitions or the map of " + data_dir;
        // Drops whatever a half-finished load put into the zones. g_map is still null, so another
        // call can try again.
        zone_grid_clear();
        return false;
    }
    g_map = std::move(s);
    return true;
}

void play_map_set_bound(int x, int y, int dir, int id)
{
    // The number is checked as an int, before the cast to 16 bits could wrap it into a valid one.
    if (g_map == nullptr || id < 0 || static_cast<size_t>(id) >= g_map->bound_configs.size()) {
        return;
    }
    zone_bound b;
    b.id = static_cast<uint16_t>(id);
    b.x = static_cast<uint16_t>(x);
    b.y = static_cast<uint16_t>(y);
    b.dir = static_cast<uint8_t>(dir);
    zone_set_bound(g_map.get(), b);
}

bool play_map_step_open(int fx, int fy, int tx, int ty)
{
    if (g_map == nullptr || std::abs(tx - fx) > 1 || std::abs(ty - fy) > 1) {
        return false;
    }
    mob m = walker(fx, fy);
    // Called only for the direction of the step; the target tile is already known to be at most
    // one away on each axis.
    mob_step next = mob_step_toward(fx, fy, 0, tx, ty);
    return !mob_step_blocked(&m, fx, fy, tx, ty, next.dir, false);
}

std::vector<play_tile> play_map_route(play_tile from, const std::function<bool(int, int)>& goal,
                                      const std::function<bool(int, int)>& avoid)
{
    if (g_map == nullptr || goal(from.first, from.second)) {
        return {};
    }
    // Breadth first over the square around the start, straight steps
    // before diagonal ones so that routes keep to the roads' lines.
    static constexpr int DX[8] = {0, 1, 0, -1, 1, 1, -1, -1};
    static constexpr int DY[8] = {-1, 0, 1, 0, -1, 1, 1, -1};
    // For each tile of the square, the index of the tile it was reached from, or -1 while
    // unvisited. The start points at itself, so it counts as visited. With the start at (100,
    // 200), tile (101, 200) has index 96 * 193 + 97 = 18625.
    std::vector<int> came(SEARCH_SIDE * SEARCH_SIDE, -1);
    auto index = [&](int x, int y) {
        return (y - from.second + SEARCH_RADIUS) * SEARCH_SIDE + (x - from.first + SEARCH_RADIUS);
    };
    std::vector<play_tile> queue = {from};
    came[static_cast<size_t>(index(from.first, from.second))] = index(from.first, from.second);
    int found = -1;
    for (size_t head = 0; head < queue.size() && found < 0; head++) {
        // Copies the tile, since emplace_back below may move the queue's storage.
        auto [x, y] = queue[head];
        for (int d = 0; d < 8; d++) {
            int nx = x + DX[d];
            int ny = y + DY[d];
            if (std::abs(nx - from.first) > SEARCH_RADIUS || std::abs(ny - from.second) > SEARCH_RADIUS) {
                continue;
            }
            size_t i = static_cast<size_t>(index(nx, ny));
            // A refused tile stays unmarked, because a step blocked from this side may be open
            // from another neighbour. A goal tile that is to be avoided is refused here too.
            if (came[i] >= 0 || !play_map_step_open(x, y, nx, ny) || (avoid && avoid(nx, ny))) {
                continue;
            }
            came[i] = index(x, y);
            queue.emplace_back(nx, ny);
            // Tiles are found in order of distance, so the first goal met is a nearest one, with a
            // diagonal step counting as one.
            if (goal(nx, ny)) {
                found = static_cast<int>(i);
                break;
            }
        }
    }
    if (found < 0) {
        return {};
    }
    std::vector<play_tile> path;
    // Follows the links from the goal back to the start and turns each index into a tile again:
    // 18625 % 193 = 97 gives x = 100 - 96 + 97 = 101, and 18625 / 193 = 96 gives y = 200.
    for (int i = found; i != index(from.first, from.second); i = came[static_cast<size_t>(i)]) {
        path.emplace_back(from.first - SEARCH_RADIUS + i % SEARCH_SIDE, from.second - SEARCH_RADIUS + i / SEARCH_SIDE);
    }
    path.push_back(from);
    std::reverse(path.begin(), path.end());

    // Waypoints: from each one, the furthest tile of the path that the
    // server's straight steps reach.
    std::vector<play_tile> waypoints;
    size_t at = 0;
    while (at + 1 < path.size()) {
        size_t next = at + 1;
        // Tries the far end first. On a path of tiles 0 to 5 it tests 5, 4, 3 and 2 from tile 0;
        // if 3 is the first reached, the next round starts there. The neighbouring tile needs no
        // test, so each round moves on by at least one tile. The start itself is not among the
        // waypoints.
        for (size_t j = path.size() - 1; j > at + 1; j--) {
            if (straight_walk(path[at], path[j], avoid)) {
                next = j;
                break;
            }
        }
        waypoints.push_back(path[next]);
        at = next;
    }
    return waypoints;
}

bool play_map_reaches_loc(int x, int y, int loc_x, int loc_y)
{
    zone_loc* loc = zone_find_loc(loc_x, loc_y);
    if (g_map == nullptr || loc == nullptr) {
        return false;
    }
    mob m = walker(x, y);
    return mob_reaches_loc(&m, loc);
}

bool play_map_reaches_bound(int x, int y, int bound_x, int bound_y, int dir)
{
    // The direction is part of the lookup, so a bound on the tile with another direction does not
    // answer for this one.
    zone_bound* bound = zone_find_bound(bound_x, bound_y, dir);
    if (g_map == nullptr || bound == nullptr) {
        return false;
    }
    mob m = walker(x, y);
    return mob_reaches_bound(&m, bound);
}
