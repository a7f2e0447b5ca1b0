// The sample world's map as a client knows it from its archives, with the
// route finder a client plans its walks with. The map is read once per test
// process from the archives of a built data folder into this process's own
// world record and zones (the server under test runs in its own process);
// doors the client sees open or shut are written into it as they change.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

using play_tile = std::pair<int, int>;

// Loads the definitions and map of the data folder the first time; false
// with the reason when they cannot be read. Later calls do nothing.
bool play_map_load(const std::string& data_dir, std::string* error);

// A bound the client was told about (a door opened or shut).
void play_map_set_bound(int x, int y, int dir, int id);

// The waypoints of a shortest walk from the tile to the nearest tile where
// `goal` holds, each straight or diagonal stretch ending in a waypoint, so
// that the server's straight steps from one waypoint to the next follow the
// route. Tiles where `avoid` holds (NPCs that stand in the way) are not
// entered. Searches at most 96 tiles away. Empty when no route exists or the
// player already stands on a goal tile.
std::vector<play_tile> play_map_route(play_tile from, const std::function<bool(int, int)>& goal,
                                      const std::function<bool(int, int)>& avoid = nullptr);

// Whether a step of one tile between neighbouring tiles is open: walls,
// blocked tiles and the world's edge close it.
bool play_map_step_open(int fx, int fy, int tx, int ty);

// Whether the player on (x, y) can reach the loc there as the server judges
// it (its footprint grown by one tile), and the same for a bound.
bool play_map_reaches_loc(int x, int y, int loc_x, int loc_y);
bool play_map_reaches_bound(int x, int y, int bound_x, int bound_y, int dir);
