// What the engine needs of the client game, and nothing more.
//
// The engine (utility, surface, panel, model, scene, world) never includes a
// header of the client game. It reaches the client only through this file:
//  - `engine_host`, a plain record the client game owns and fills once at
//    start-up (the framebuffer, the options the engine reads, the definition
//    tables, the loaded models, the log and clock hooks); a surface keeps a
//    pointer to it;
//  - the callbacks below, free functions the client game defines (the test
//    stub in game-client/tests/support/engine_stub.cpp defines them for the
//    engine's own tests);
//  - the definition records the engine reads, declared here so both floors
//    share one layout; the client game's `game_data` holds tables of them.
#pragma once

#include <cstdint>

struct fenclient;    // the client record, opaque to the engine
struct game_model;
struct panel;

// ---- the definition records the engine reads (filled once by the client
// game's definition loading, read-only afterwards) ----

struct item_definition {
    char* name = nullptr;
    char* description = nullptr;
    char* command = nullptr;
    uint16_t sprite = 0;          // picture: sprite slot `sprite_item` + sprite
    int32_t mask_colour = 0;      // 0x00RRGGBB tint of grey pixels, 0 for none
    int32_t base_price = 0;
    uint16_t wear_mask = 0;       // 0: not wearable
    uint8_t not_stackable = 0;    // 1: every item takes its own slot
    uint8_t untradeable = 0;
    uint8_t members = 0;
};

// Floor overlay n of the map uses record n - 1.
struct tile_definition {
    int16_t fill = 0;             // face fill; 0x7FFF: no colour
    uint8_t type = 0;             // 2 indoor floor, 3 stops water edges, 4 water, 5 follows diagonals
    uint8_t blocking = 0;         // non-zero: the tile cannot be entered
};

// Map wall code n uses record n - 1; wall objects (boundaries) use the same record.
struct wall_object_definition {
    char* name = nullptr;
    char* description = nullptr;
    char* command1 = nullptr;
    char* command2 = nullptr;
    uint16_t height = 0;          // world units
    int16_t front_fill = 0;       // face fills
    int16_t back_fill = 0;
    uint8_t blocking = 0;         // map walls block when non-zero, wall objects only when 1
    uint8_t invisible = 0;        // non-zero: the map wall is not built
};

struct object_definition {
    char* name = nullptr;
    char* description = nullptr;
    char* command1 = nullptr;
    char* command2 = nullptr;
    int32_t model_index = 0;      // index into the client's loaded models, 0..4999
    uint8_t width = 0;            // tiles
    uint8_t height = 0;           // tiles
    uint8_t type = 0;             // 1 solid footprint, 2 edge object, other values no collision
    uint8_t elevation = 0;        // height at which ground items lie on it
};

// Map roof code n uses record n - 1.
struct roof_definition {
    uint8_t height = 0;           // added to roofed corners
    uint8_t fill = 0;             // texture number of the roof faces
};

// ---- the host record ----

// The client's framebuffer: 32-bit 0x00RRGGBB words, row after row.
struct framebuffer {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

constexpr int ENGINE_SPRITE_UTIL = 2100;   // first interface sprite: the scrollbar's up and down arrows
constexpr int ENGINE_SPRITE_ITEM = 2150;   // first item sprite

struct engine_host {
    fenclient* client = nullptr;              // handed back to every callback

    // the frame the engine draws into; the client re-points it on a resize
    framebuffer screen = {};

    // options the engine reads (pointers into the client's options record;
    // null reads as the default)
    const int* ran_target_fps = nullptr;      // refresh rate of the "ran" colour, default 10, at most 50
    const int* scroll_drag_outside = nullptr; // a grabbed list thumb follows the mouse anywhere

    // first sprite slots
    int sprite_util = ENGINE_SPRITE_UTIL;
    int sprite_item = ENGINE_SPRITE_ITEM;

    // panels exempt from the touch layout
    const panel* panel_message_tabs = nullptr;
    const panel* panel_quests = nullptr;

    // definition tables
    const item_definition* items = nullptr;
    int item_count = 0;
    const tile_definition* tiles = nullptr;
    int tile_count = 0;
    const wall_object_definition* walls = nullptr;
    int wall_count = 0;
    const object_definition* objects = nullptr;
    int object_count = 0;
    const roof_definition* roofs = nullptr;
    int roof_count = 0;

    // the client's loaded models, one per model number (entries may be null)
    game_model* const* models = nullptr;
    int model_count = 0;

    // platform hooks; null: log to stderr, clock reads 0
    void (*log)(int error, const char* text) = nullptr;   // one line without its newline
    uint32_t (*ticks_ms)() = nullptr;                      // milliseconds since start
};

// ---- callbacks the client game defines ----

// Decodes a bzip2 body of `packed_length` bytes at data + offset (stored
// without its "BZh1" header) into exactly `output_size` bytes. Returns 0, or a
// negative code when the stream is broken or decodes to another size (-4 for
// "Unexpected output EOF"); writes nothing past output_size.
int bzip_decompress(uint8_t* output, int output_size, const uint8_t* data, int packed_length,
                    int offset);

// Billboard drawers, called by surface_draw_entity_sprite for picture ids of
// 5000 and up. The box is the sprite's screen box, skew the horizontal shear
// between its top and bottom, scale the screen length of 256 world units.
void fenclient_draw_player(fenclient* fen, int x, int y, int width, int height, int index,
                           int skew, int scale, float arg1, float arg2);
void fenclient_draw_npc(fenclient* fen, int x, int y, int width, int height, int index, int skew,
                        int scale, float arg1, float arg2);
void fenclient_draw_ground_item(fenclient* fen, int x, int y, int width, int height, int item_id,
                                float arg1, float arg2);
void fenclient_draw_tile_bubble(fenclient* fen, int x, int y, int width, int height, int index,
                                float arg);

// Draws an item picture into a slot box (certificates included).
void fenclient_draw_item(fenclient* fen, int x, int y, int width, int height, int item_id);

// Writes an amount as the player has chosen to see amounts (15 bytes are enough).
void fenclient_format_item_amount(fenclient* fen, int amount, char* text, int text_size);

// The amount of an item in the inventory (one per slot when not stackable).
int fenclient_get_inventory_count(fenclient* fen, int item_id);

// Always 0 on this platform; fenclient_open_keyboard does nothing.
int fenclient_is_touch(fenclient* fen);
void fenclient_open_keyboard(fenclient* fen, char* text, int masked, int left, int top, int width,
                             int height, int font, int centred);

// Presents the framebuffer in the window (nothing without a window).
void fenclient_present(fenclient* fen);

// After a resize: points host->screen at the new framebuffer.
void fenclient_window_resized(fenclient* fen);

// At the end of loading: the palette quantiser's histogram is freed.
void fenclient_start_game(fenclient* fen);
