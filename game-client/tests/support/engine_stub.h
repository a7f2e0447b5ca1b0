// The client game's side of engine_services.h for the engine's own tests.
//
// One process-wide stub: its host record (the test points the framebuffer and
// the definition tables at its own storage), a log that keeps every line, a
// clock the test sets, and a record of every callback the engine made.
//
//   engine_stub& stub = engine_stub_reset();    // fresh stub, utility_set_host(&stub.host)
//   stub.host.screen = {pixels, 64, 64};
//   stub.host.items = items; stub.host.item_count = 3;
//   ... call the engine ...
//   EXPECT_EQ(stub.draws.size(), 1u);           // what the engine asked to be drawn
//   EXPECT_TRUE(engine_stub_logged("WARNING: tried to read excess byte"));
//
// bzip_decompress decodes with libbz2 and returns 0, -4 ("Unexpected output
// EOF") when the stream holds more than the output size, -3 when it holds
// less, or another negative code for a broken stream; it never exits.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine_services.h"

// One callback the engine made into the client game.
enum class stub_call {
    player,         // fenclient_draw_player
    npc,            // fenclient_draw_npc
    ground_item,    // fenclient_draw_ground_item
    tile_bubble,    // fenclient_draw_tile_bubble
    item,           // fenclient_draw_item
    keyboard,       // fenclient_open_keyboard
};

struct stub_draw {
    stub_call call = stub_call::player;
    int x = 0;              // the box, framebuffer pixels
    int y = 0;
    int width = 0;
    int height = 0;
    int id = 0;             // player, NPC or effect index; item id; keyboard: the font
    int skew = 0;           // player and NPC; keyboard: the masked flag
    int scale = 0;          // player and NPC; keyboard: the centred flag
    float arg1 = 0;
    float arg2 = 0;
};

struct engine_stub {
    engine_host host = {};                    // the engine's view of the client

    // what the engine did
    std::vector<stub_draw> draws = {};        // drawer and keyboard calls, in order
    std::vector<std::string> log = {};        // every log line, without its newline
    int presents = 0;                         // fenclient_present calls
    int resizes = 0;                          // fenclient_window_resized calls
    int game_starts = 0;                      // fenclient_start_game calls

    // what the test sets
    uint32_t clock_ms = 0;                    // what host.ticks_ms returns
    uint32_t box_colour = 0;                  // non-zero: drawers fill their clipped box with it
    int touch = 0;                            // fenclient_is_touch
    int condense_amounts = 0;                 // amounts as K/M texts
    int number_commas = 0;                    // else with thousands commas, else plain
    std::vector<std::pair<int, int>> inventory = {};   // (item id, amount) per slot
    bool echo_log = false;                    // also print log lines on stderr
};

// Resets the stub to its defaults and hands its host to the utility module.
engine_stub& engine_stub_reset();
engine_stub& engine_stub_state();
// Whether any log line since the reset contains the text.
bool engine_stub_logged(const char* text);
