// The 2D surface: the client's framebuffer, its sprite store, bitmap fonts
// with text markup, and the interface widgets drawn from them.
//
// The framebuffer is plain: `width` x `height` words 0x00RRGGBB, row after
// row, owned by the client game (engine_host::screen). The surface draws into
// it and never presents it itself; surface_present hands the frame to the
// client game. Clip maxima are exclusive. In a true-colour sprite the word 0 is
// transparent, in a palette sprite the index 0. Blends take an alpha 0..256.
//
// Files: surface.cpp (record, clipping, boxes, lines, circles, darkening),
// surface_sprite.cpp (sprite packs, TGA, sleep image, quantiser, captures),
// surface_blit.cpp (sprite blitters), surface_font.cpp (fonts and markup),
// surface_widgets.cpp (tabs, item grid, scrollbar, status bar),
// surface_rotate.cpp (the rotated blit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine_services.h"

constexpr int SURFACE_FONT_SLOTS = 50;
constexpr int SURFACE_GLYPH_COUNT = 95;          // glyph records in a font blob
constexpr int SURFACE_GLYPH_RECORD = 9;          // bytes per glyph record
constexpr int SURFACE_GLYPH_UNKNOWN = 666;       // offset of the '=' record, drawn for unknown bytes
constexpr int SURFACE_HISTOGRAM_SIZE = 32768;    // 15-bit colour keys of the quantiser
constexpr int SURFACE_SLEEP_WIDTH = 255;         // the sleep-word image
constexpr int SURFACE_SLEEP_HEIGHT = 40;
constexpr int SURFACE_MAX_SPRITE_PIXELS = 1 << 24;   // a loaded image larger than this is refused
constexpr int SURFACE_FORMAT_SIZE = 256;         // buffer of the formatted text drawers
constexpr uint32_t SURFACE_MAGENTA = 0xFF00FF;   // the transparent palette word

struct surface {
    int32_t sprite_limit = 0;   // sprite slots; every per-slot array has this many entries

    // the framebuffer (not owned)
    int32_t width = 0;          // pixels
    int32_t height = 0;         // pixels
    uint32_t* pixels = nullptr; // width x height words, row-major

    // the sprite store, one entry per slot; an empty vector is "no image"
    std::vector<std::vector<uint32_t>> sprite_pixels;   // true-colour image, 0 transparent
    std::vector<std::vector<uint8_t>> sprite_colours;   // palette-index image, 0 transparent
    std::vector<std::vector<uint32_t>> sprite_palette;  // the palette sprite_colours indexes
    std::vector<int16_t> sprite_width;                  // stored image, pixels
    std::vector<int16_t> sprite_height;
    std::vector<int16_t> sprite_width_full;             // the cell the image sits in, pixels
    std::vector<int16_t> sprite_height_full;
    std::vector<uint8_t> sprite_translate;              // 1: offsets and cell apply when drawn
    std::vector<int16_t> sprite_translate_x;            // image offset inside its cell, pixels
    std::vector<int16_t> sprite_translate_y;

    // drawing state the client game sets each frame
    uint8_t interlace = 0;            // touch only even rows
    uint8_t draw_string_shadow = 0;   // text gets a black shadow right and down

    // clip rectangle; maxima exclusive
    int32_t bounds_min_y = 0;
    int32_t bounds_max_y = 0;
    int32_t bounds_min_x = 0;
    int32_t bounds_max_x = 0;

    engine_host* host = nullptr;      // the way back to the client game (not owned)

    // edge buffers of the rotated blit, edge_rows entries each (x, u, v with 8 fraction bits)
    std::vector<int32_t> edge_x_left;
    std::vector<int32_t> edge_x_right;
    std::vector<int32_t> edge_u_left;
    std::vector<int32_t> edge_u_right;
    std::vector<int32_t> edge_v_left;
    std::vector<int32_t> edge_v_right;
    int32_t edge_rows = 0;            // height + 1 once the rotated blit has run
};

// ---- module globals, shared by every surface ----
extern const char glyph_characters[SURFACE_GLYPH_COUNT + 1];  // glyph order of the fonts
extern int32_t glyph_offsets[256];             // byte -> 9 x glyph position, 666 when none
extern const uint8_t* font_slots[SURFACE_FONT_SLOTS];         // font blobs, null when empty
extern std::vector<int32_t> colour_histogram;  // quantiser scratch; the client empties it after loading
extern int32_t rotate_angle;                   // angle of the last rotated blit at scale 128
extern int32_t rotate_match_count;             // scale-192 blits agreeing with it in the low 6 bits
extern int32_t rotate_mismatch_count;          // every other rotated blit

// ---- surface.cpp: record, clipping and solid drawing ----
void surface_global_init();
void surface_new(surface* s, int width, int height, int sprite_limit, engine_host* host);
void surface_set_bounds(surface* s, int min_x, int min_y, int max_x, int max_y);
void surface_reset_bounds(surface* s);
void surface_present(surface* s);
void surface_clear(surface* s);
void surface_draw_box(surface* s, int x, int y, int w, int h, int colour);
void surface_draw_box_alpha(surface* s, int x, int y, int w, int h, int colour, int alpha);
void surface_draw_box_tint(surface* s, int x, int y, int w, int h, int colour);
void surface_draw_gradient(surface* s, int x, int y, int w, int h, int top_colour,
                           int bottom_colour);
void surface_draw_line_horizontal(surface* s, int x, int y, int w, int colour);
void surface_draw_line_vertical(surface* s, int x, int y, int h, int colour);
void surface_draw_box_edge(surface* s, int x, int y, int w, int h, int colour);
void surface_set_pixel(surface* s, int x, int y, int colour);
void surface_draw_circle(surface* s, int x, int y, int radius, int colour, int alpha);
void surface_fade_to_black(surface* s);
void surface_fade_buffer(surface* s, uint32_t* buffer, int opaque);
void surface_fade_edges(surface* s, int y);
void surface_blur_vertical_rows(surface* s, int radius, int first_row, int column_count);
void surface_blur_vertical(surface* s, int radius, int x, int y, int w, int h);
void surface_free_sprites(surface* s);

// True when the slot number lies inside the store.
bool surface_slot_valid(const surface* s, int slot);

// ---- surface_sprite.cpp: loading and converting sprites ----
// Each loader returns 0, or -1 after a log line naming what was wrong with
// the data (the start-up loader then stops with status 1).

// A sprite pack: `frames` palette slots from `first` out of a pixel entry and
// the archive's "index.dat" entry. The caller keeps both buffers.
int surface_parse_sprite(surface* s, int first, const uint8_t* pixel_entry, size_t pixel_length,
                         const uint8_t* index_entry, size_t index_length, int frames);
// An 8-bit colour-mapped TGA (types 1 and 9): one slot when columns and rows
// are both at most 1, else a sheet of columns x rows frames from `first`.
int surface_parse_sprite_tga(surface* s, int first, const uint8_t* data, size_t length,
                             int columns, int rows);
// The run-coded 255 x 40 sleep-word image of a server message (opcode byte
// first). A message that ends early leaves the slot as it was.
int surface_parse_sleep_sprite(surface* s, int slot, const uint8_t* message, size_t length);
void surface_convert_sprite_to_palette(surface* s, int slot);
// A true-colour copy of a palette slot (empty when the slot has no palette image).
std::vector<uint32_t> surface_palette_sprite_to_pixels(const surface* s, int slot, int opaque);
void surface_convert_sprite_to_true_colour(surface* s, int slot);
void surface_capture_sprite(surface* s, int slot, int x, int y, int w, int h);
void surface_capture_sprite_transposed(surface* s, int slot, int x, int y, int w, int h);

// ---- surface_blit.cpp: sprite blitters ----
void surface_draw_sprite(surface* s, int x, int y, int slot);
void surface_draw_sprite_alpha(surface* s, int x, int y, int slot, int alpha);
void surface_draw_sprite_scale(surface* s, int x, int y, int w, int h, int slot);
void surface_draw_sprite_scale_alpha(surface* s, int x, int y, int w, int h, int slot, int alpha);
void surface_draw_sprite_scale_mask(surface* s, int x, int y, int w, int h, int slot, int colour);
void surface_draw_sprite_transform_mask(surface* s, int x, int y, int w, int h, int slot,
                                        int tint_colour, int skin_colour, int skew, int mirror);
// A scene billboard: below 5000 a sprite slot scaled into the box; from 5000 a
// player, 20000 an NPC, 40000 a ground item, 50000 a tile effect of the client.
void surface_draw_entity_sprite(surface* s, int x, int y, int w, int h, int id, int skew,
                                int scale, float arg1, float arg2);

// ---- surface_font.cpp: fonts and text ----
// Stores a font blob of `length` bytes in a slot; returns the slot, or -1
// (nothing stored) when the slot is out of range or a glyph's ink lies
// outside the blob. The blob must outlive the client.
int surface_set_font(const uint8_t* font, int slot, size_t length);
void surface_plot_glyph(surface* s, int offset, int x, int y, int colour, const uint8_t* font);
void surface_draw_string_core(surface* s, const char* text, int x, int y, int font, int colour);
void surface_draw_string(surface* s, const char* text, int x, int y, int font, int colour);
void surface_draw_string_right(surface* s, const char* text, int x, int y, int font, int colour);
void surface_draw_string_centre(surface* s, const char* text, int x, int y, int font, int colour);
void surface_draw_stringf(surface* s, int x, int y, int font, int colour, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
void surface_draw_string_rightf(surface* s, int x, int y, int font, int colour,
                                const char* format, ...) __attribute__((format(printf, 6, 7)));
void surface_draw_string_centref(surface* s, int x, int y, int font, int colour,
                                 const char* format, ...) __attribute__((format(printf, 6, 7)));
void surface_draw_paragraph(surface* s, const char* text, int x, int y, int font, int colour,
                            int max_width);
int surface_text_width(const char* text, int font);
int surface_text_height(int font);
int surface_font_line_height(int font);
int surface_text_overflow_index(surface* s, const char* text, int font, int max_width,
                                int max_height);

// ---- surface_widgets.cpp: interface widgets ----
void surface_draw_tabs(surface* s, int x, int y, int w, int h, const char* const* labels,
                       int count, int selected);
void surface_draw_item(surface* s, int x, int y, int w, int h, int item_id);
void surface_draw_item_grid(surface* s, int x, int y, int rows, int columns, int cell_w,
                            int cell_h, const int* items, const int* amounts, int item_count,
                            int selected, int bank_mode);
void surface_draw_scrollbar(surface* s, int x, int y, int w, int h, int thumb_offset,
                            int thumb_length);
void surface_draw_status_bar(surface* s, int maximum, int current, const char* label, int x,
                             int y, int w, int h, int background_colour, int fill_colour,
                             int percent);

// ---- surface_rotate.cpp: the rotated blit ----
// Draws a slot turned by an 8-bit angle and scaled by scale / 128 about its
// cell centre, which lands on (x, y); counts the call in the rotate counters.
void surface_draw_sprite_rotate(surface* s, int x, int y, int slot, int angle, int scale);
// Span copiers of the rotated blit: `count` pixels from dest on, source
// coordinates u, v with 17 fraction bits stepping by du, dv.
void surface_plot_span_rotated(uint32_t* dest, const uint32_t* source, int count, int u, int v,
                               int du, int dv, int source_width);
void surface_plot_span_rotated_transparent(uint32_t* dest, const uint32_t* source, int count,
                                           int u, int v, int du, int dv, int source_width);
