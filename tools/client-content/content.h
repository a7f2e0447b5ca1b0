// The client content builder: shared records and the writers of the client's
// data formats. Every picture, glyph, model and sound is made here from the
// sources under world/client/ (text files and seeded generators).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Where a piece of content was defined, for refusals ("file:line: why").
struct source_ref {
    std::string file;                    // path as given on the command line
    int line = 0;                        // 1-based, 0 when the whole file is meant
};

// Prints "file:line: message" on stderr and remembers that the build failed.
void content_fail(const source_ref& at, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool content_failed();

// --- pictures ---

constexpr uint32_t OPAQUE = 0xFF000000;  // set on every drawn pixel; 0 is transparent

// A picture in 0xAARRGGBB words: alpha 0xFF drawn, 0 transparent.
struct image {
    int w = 0;
    int h = 0;
    std::vector<uint32_t> px;            // w * h words, row-major
};

image image_new(int w, int h);
inline bool image_in(const image& im, int x, int y) { return x >= 0 && y >= 0 && x < im.w && y < im.h; }
inline void image_set(image& im, int x, int y, uint32_t rgb)
{
    if (image_in(im, x, y)) {
        im.px[size_t(y * im.w + x)] = OPAQUE | (rgb & 0xFFFFFF);
    }
}
inline uint32_t image_get(const image& im, int x, int y)
{
    return image_in(im, x, y) ? im.px[size_t(y * im.w + x)] : 0;
}

// A family of frames that share one cell size and one palette: one entry of a
// sprite pack ("name.dat") or one TGA sheet ("name.tga").
struct sprite_family {
    std::string name;                    // entry name without extension
    int cell_w = 0;
    int cell_h = 0;
    std::vector<image> frames;           // each cell_w x cell_h
    int sheet_columns = 1;               // TGA sheet layout
    int sheet_rows = 1;
    bool sheet_cut = false;              // the TGA sheet holds only what columns x rows take
    source_ref at;                       // where its art is defined
};

// With a preview folder set (--preview DIR), every family is also written
// there as one TGA sheet for looking at.
void preview_family(const sprite_family& f);
void preview_set_dir(const std::string& dir);
void preview_image(const image& im, const std::string& name);

// An archive being put together; entries in insertion order.
struct archive_items {
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> data;
    std::vector<source_ref> at;
};

void archive_add(archive_items* a, const std::string& name, std::vector<uint8_t> bytes,
                 const source_ref& at);

// Writes the archive file; compressed entries unless `stored_entries` (models
// are read in place, so they must be stored). Refuses name-hash clashes and
// sizes the container cannot hold. false after a refusal.
bool archive_write(const archive_items& a, const std::string& path, bool compress_body,
                   bool stored_entries);

// --- sprite packs and TGA ---

// The shared "index.dat" of one archive and the pixel entries that point into it.
struct pack_index {
    std::vector<uint8_t> bytes;
    source_ref first_too_far;            // the family that pushed it past 65535 bytes
};

// Appends the family's record to the index and returns its pixel entry; false
// after a refusal (over 255 colours, an offset past 255, the index too long).
bool pack_family(const sprite_family& f, pack_index* index, std::vector<uint8_t>* out);

// One TGA picture of the whole sheet (frames laid out columns x rows), colour
// mapped, 24-bit map from index 0 (index 0 magenta, the transparent key),
// origin 0, 8 bits a pixel, rows bottom-up; type 1 plain or 9 run-length.
bool tga_sheet(const sprite_family& f, int type, std::vector<uint8_t>* out);
bool tga_image(const image& im, int type, const source_ref& at, std::vector<uint8_t>* out);

// --- the builders, one per kind of content ---

struct world_definitions;                // the server's tables and the supplement

struct build_context {
    std::string world_dir;               // the world/ directory
    std::string out_dir;                 // where the archives go
    const world_definitions* defs = nullptr;
};

bool build_library(const build_context& c);          // tovik.tvk
bool build_config(const build_context& c);           // config55.tvk
bool build_media(const build_context& c);            // media33.tvk and media27.tvk
bool build_entities(const build_context& c);         // entity13.tvk, entity8.tvk, entity13.mem
bool build_textures(const build_context& c);         // textures17.tvk
bool build_models(const build_context& c);           // models16.tvk
bool build_sounds(const build_context& c);           // sounds1.mem
bool build_test_files(const build_context& c);       // OUT/tests/: damaged and paired files

// Big-endian appends.
inline void put8(std::vector<uint8_t>* b, int v) { b->push_back(static_cast<uint8_t>(v)); }
inline void put16(std::vector<uint8_t>* b, int v)
{
    b->push_back(static_cast<uint8_t>(v >> 8));
    b->push_back(static_cast<uint8_t>(v));
}
inline void put32(std::vector<uint8_t>* b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) {
        b->push_back(static_cast<uint8_t>(v >> s));
    }
}
