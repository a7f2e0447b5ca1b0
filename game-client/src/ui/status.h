// Two overlays of the game view, each behind its option: the status bars
// (hits, prayer, the opponent's hits, fatigue) with the list of changed
// stats, and the experience drops that wait, then rise off the top.
#pragma once

#include <cstddef>

struct fenclient;

constexpr int STATUS_MAX_DROPS = 100;
constexpr int STATUS_DROP_FIRST_Y = 86;      // a new drop's y when none is queued
constexpr int STATUS_DROP_STEP = 16;         // pixels between queued drops
constexpr float STATUS_DROP_SPEED = -30.0f;  // upward speed at the start; stands still while <= 0

// Queues a drop for an experience gain (quarter points); nothing for a loss,
// with the option off or 100 queued.
void fenclient_add_experience_drop(fenclient* fen, int skill, int amount);
// Draws and moves the drops; all of them go once every one has left the top.
void fenclient_draw_experience_drops(fenclient* fen);
// Draws the bars and the changed stats.
void fenclient_draw_status_bars(fenclient* fen);

// "1.50 Attack XP": the text of drop i.
void status_drop_text(fenclient* fen, int i, char* out, size_t size);
// The colour code of a stat drawn current / base, null when it is not shown
// (no change, or a base of 0 or less).
const char* status_change_colour(int current, int base);
