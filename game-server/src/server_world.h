// The world's ground-item list and its random numbers: the state of the
// world record that every rule adds to or draws from.
#pragma once

#include <cstdint>

struct player;
struct server;

// Appends a world ground item owned by the player (seen only by him at first)
// or by nobody (owner nullptr). The uid is taken even when the add fails.
// 0, or -1 when the list cannot grow.
int server_add_ground_item(server* s, const player* owner, int x, int y, int item, int amount,
                           int lifetime);

// Removes every world ground item with that uid; later entries move down.
void server_remove_ground_item(server* s, uint64_t uid);

// Removes the world ground items whose created + lifetime is not above the
// current tick, keeping the others in order. Called once per tick.
void server_expire_ground_items(server* s);

// The world's random number in [0, 1], both ends possible.
double server_random(server* s);

// A roll of an index 0 to n - 1 (0 when n < 1): the truncated n * server_random,
// with a draw of exactly 1 kept on the last index.
int server_random_index(server* s, int n);
