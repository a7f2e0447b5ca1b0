// Map sector files: the legacy ".tm" layout and the newer ".hei", ".dat" and
// ".loc" entries, decoded into the world's sector slots; clearing a missing
// sector and resolving the filler overlays at the seams.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utility.h"
#include "world.h"

namespace {

constexpr int TM_FILE_SIZE = 20736;              // eight arrays of 2304 values, one 16-bit
constexpr int TM_COLOURS = 2304;                 // offsets of the arrays in a ".tm"
constexpr int TM_WALLS_Y = 4608;
constexpr int TM_WALLS_X = 6912;
constexpr int TM_DIAGONALS = 9216;
constexpr int TM_ROOFS = 13824;
constexpr int TM_OVERLAYS = 16128;
constexpr int TM_DIRECTIONS = 18432;
constexpr int HEI_HEIGHT_START = 64;             // running sums of ".hei" sections start here
constexpr int HEI_COLOUR_START = 35;
constexpr int DIAGONAL_PASS_OFFSET = 12000;      // second ".dat" diagonal pass adds this
constexpr int LOC_OBJECT_OFFSET = 48000;         // ".loc" literal b writes b + 48000
constexpr uint8_t PLANE3_CLEAR_OVERLAY = 8;
constexpr uint8_t SEAM_PLAIN_OVERLAY = 2;        // filler away from a seam
constexpr uint8_t SEAM_EDGE_OVERLAY = 9;         // filler facing a real overlay across a seam

// Bytes of one entry, read front to back through the bounded reader; once a
// read passes the end `failed` stays set and every later byte is 0.
struct byte_cursor {
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t position = 0;
    bool failed = false;
};

byte_cursor cursor_on(const uint8_t* data, size_t length)
{
    utility_clear_read_failed();
    return byte_cursor{data, data == nullptr ? 0 : length};
}

int next_byte(byte_cursor* c)
{
    if (c->failed) {
        return 0;
    }
    int b = get_unsigned_byte(c->data, c->position++, c->length);
    c->failed = utility_read_failed();
    return b;
}

// A run-coded section: b < 128 one entry b (and the new last value), 128
// nothing, b > 128 b - 128 entries of the last value when `repeat` (".hei"
// heights and colours, ".dat" overlays), else of 0 (roofs, directions).
void read_run_section(byte_cursor* c, bool repeat, uint8_t* out)
{
    int last = 0;
    int i = 0;
    while (i < REGION_SECTOR_TILES && !c->failed) {
        int b = next_byte(c);
        if (c->failed) {
            break;
        }
        if (b < 128) {
            out[i++] = static_cast<uint8_t>(b);
            last = b;
        } else if (b > 128) {
            auto fill = static_cast<uint8_t>(repeat ? last : 0);
            for (int k = 0; k < b - 128 && i < REGION_SECTOR_TILES; k++) {
                out[i++] = fill;
            }
        }
    }
}

// Differences to values: a running sum mod 128 walking x fastest, doubled.
void sum_hei_section(uint8_t* values, int start)
{
    int acc = start;
    for (int ly = 0; ly < REGION_SECTOR_SIZE; ly++) {
        for (int lx = 0; lx < REGION_SECTOR_SIZE; lx++) {
            int i = lx * REGION_SECTOR_SIZE + ly;
            acc = (acc + values[i]) & 127;
            values[i] = static_cast<uint8_t>(acc * 2);
        }
    }
}

// How the first four ".dat" sections code their entries.
enum class dat_code { raw, zero_runs_192, zero_runs_128 };

dat_code dat_code_of(int maps_version)
{
    if (maps_version > MAPS_DAT_RAW_ABOVE) {
        return dat_code::raw;
    }
    return maps_version >= MAPS_DAT_192_FROM ? dat_code::zero_runs_192 : dat_code::zero_runs_128;
}

// One of the first three ".dat" sections into 8- or 16-bit entries.
template <typename T>
void read_dat_section(byte_cursor* c, dat_code code, T* out)
{
    int i = 0;
    while (i < REGION_SECTOR_TILES && !c->failed) {
        int b = next_byte(c);
        if (c->failed) {
            break;
        }
        int zeros = 0;
        if (code == dat_code::zero_runs_192 && b >= 192) {
            zeros = b - 192;
        } else if (code == dat_code::zero_runs_128 && b >= 128) {
            zeros = b - 128;     // 128 itself covers none
        } else {
            out[i++] = static_cast<T>(b);
            continue;
        }
        for (int k = 0; k < zeros && i < REGION_SECTOR_TILES; k++) {
            out[i++] = 0;
        }
    }
}

// The second diagonal pass: literals become the second diagonal kind, runs
// (and, in the raw code, zero bytes) leave entries as they are.
void read_dat_second_diagonals(byte_cursor* c, dat_code code, uint16_t* out)
{
    int i = 0;
    while (i < REGION_SECTOR_TILES && !c->failed) {
        int b = next_byte(c);
        if (c->failed) {
            break;
        }
        if (code == dat_code::raw) {
            if (b != 0) {
                out[i] = static_cast<uint16_t>(b + DIAGONAL_PASS_OFFSET);
            }
            i++;
        } else if (code == dat_code::zero_runs_192 && b >= 192) {
            i += b - 192;
        } else if (code == dat_code::zero_runs_128 && b >= 128) {
            i += b - 128;
        } else {
            out[i++] = static_cast<uint16_t>(b + DIAGONAL_PASS_OFFSET);
        }
    }
}

int overlay_at(const world* w, int x, int y)
{
    return w->tile_overlays[world_slot_of(x, y)][world_slot_index(x, y)];
}

} // namespace

void world_sector_name(char (&out)[64], int plane, int sector_x, int sector_y,
                       const char* extension)
{
    std::snprintf(out, sizeof(out), "m%d%d%d%d%d%s", plane, sector_x / 10, sector_x % 10,
                  sector_y / 10, sector_y % 10, extension);
}

// ".tm": heights and colours as running sums mod 256 in file order, the
// other arrays as they are, the diagonals big-endian.
int world_decode_tm(world* w, int slot, const uint8_t* data, size_t length)
{
    if (data == nullptr || length < static_cast<size_t>(TM_FILE_SIZE)) {
        return -1;
    }
    int height = 0;
    int colour = 0;
    for (int i = 0; i < REGION_SECTOR_TILES; i++) {
        height = (height + data[i]) & 255;
        colour = (colour + data[TM_COLOURS + i]) & 255;
        w->terrain_heights[slot][i] = static_cast<uint8_t>(height);
        w->terrain_colours[slot][i] = static_cast<uint8_t>(colour);
        w->walls_y[slot][i] = data[TM_WALLS_Y + i];
        w->walls_x[slot][i] = data[TM_WALLS_X + i];
        w->tile_diagonals[slot][i] =
            static_cast<uint16_t>(data[TM_DIAGONALS + 2 * i] << 8 | data[TM_DIAGONALS + 2 * i + 1]);
        w->tile_roofs[slot][i] = data[TM_ROOFS + i];
        w->tile_overlays[slot][i] = data[TM_OVERLAYS + i];
        w->tile_directions[slot][i] = data[TM_DIRECTIONS + i];
    }
    return 0;
}

int world_decode_hei(world* w, int slot, const uint8_t* data, size_t length)
{
    byte_cursor c = cursor_on(data, length);
    std::memset(w->terrain_heights[slot], 0, REGION_SECTOR_TILES);
    std::memset(w->terrain_colours[slot], 0, REGION_SECTOR_TILES);
    read_run_section(&c, true, w->terrain_heights[slot]);
    read_run_section(&c, true, w->terrain_colours[slot]);
    if (c.failed) {
        return -1;
    }
    sum_hei_section(w->terrain_heights[slot], HEI_HEIGHT_START);
    sum_hei_section(w->terrain_colours[slot], HEI_COLOUR_START);
    return 0;
}

int world_decode_dat(world* w, int slot, const uint8_t* data, size_t length)
{
    byte_cursor c = cursor_on(data, length);
    dat_code code = dat_code_of(w->maps_version);
    read_dat_section(&c, code, w->walls_y[slot]);
    read_dat_section(&c, code, w->walls_x[slot]);
    read_dat_section(&c, code, w->tile_diagonals[slot]);
    read_dat_second_diagonals(&c, code, w->tile_diagonals[slot]);
    read_run_section(&c, false, w->tile_roofs[slot]);
    read_run_section(&c, true, w->tile_overlays[slot]);
    read_run_section(&c, false, w->tile_directions[slot]);
    return c.failed ? -1 : 0;
}

// ".loc": b < 128 writes object code b + 48000, b >= 128 skips b - 128 entries.
int world_decode_loc(world* w, int slot, const uint8_t* data, size_t length)
{
    byte_cursor c = cursor_on(data, length);
    int i = 0;
    while (i < REGION_SECTOR_TILES) {
        int b = next_byte(&c);
        if (c.failed) {
            return -1;
        }
        if (b < 128) {
            w->tile_diagonals[slot][i++] = static_cast<uint16_t>(b + LOC_OBJECT_OFFSET);
        } else {
            i += b - 128;
        }
    }
    return 0;
}

void world_clear_sector(world* w, int plane, int slot)
{
    std::memset(w->terrain_heights[slot], 0, REGION_SECTOR_TILES);
    std::memset(w->terrain_colours[slot], 0, REGION_SECTOR_TILES);
    std::memset(w->walls_x[slot], 0, REGION_SECTOR_TILES);
    std::memset(w->walls_y[slot], 0, REGION_SECTOR_TILES);
    std::memset(w->tile_diagonals[slot], 0, sizeof(w->tile_diagonals[slot]));
    std::memset(w->tile_roofs[slot], 0, REGION_SECTOR_TILES);
    std::memset(w->tile_directions[slot], 0, REGION_SECTOR_TILES);
    uint8_t overlay = 0;
    if (plane == 0) {
        overlay = SECTOR_FILLER_OVERLAY;
    } else if (plane == 3) {
        overlay = PLANE3_CLEAR_OVERLAY;
    }
    std::memset(w->tile_overlays[slot], overlay, REGION_SECTOR_TILES);
}

// Filler becomes the plain overlay, except on the inner seams (x or y 47),
// where it becomes the edge overlay when the sector across carries a real
// overlay there. The tiles across are visited later, so they are seen as
// loaded.
void world_fix_sector_seams(world* w)
{
    auto is_plain = [w](int x, int y) {
        int o = overlay_at(w, x, y);
        return o == SECTOR_FILLER_OVERLAY || o == SEAM_PLAIN_OVERLAY;
    };
    for (int x = 0; x < REGION_SIZE; x++) {
        for (int y = 0; y < REGION_SIZE; y++) {
            uint8_t& o = w->tile_overlays[world_slot_of(x, y)][world_slot_index(x, y)];
            if (o != SECTOR_FILLER_OVERLAY) {
                continue;
            }
            uint8_t value = SEAM_PLAIN_OVERLAY;
            if (x == REGION_SECTOR_SIZE - 1) {
                value = is_plain(x + 1, y) ? SEAM_PLAIN_OVERLAY : SEAM_EDGE_OVERLAY;
            }
            if (value == SEAM_PLAIN_OVERLAY && y == REGION_SECTOR_SIZE - 1) {
                value = is_plain(x, y + 1) ? SEAM_PLAIN_OVERLAY : SEAM_EDGE_OVERLAY;
            }
            o = value;
        }
    }
}

namespace {

// An archive entry unpacked into a buffer of its own.
struct entry_buffer {
    uint8_t* data = nullptr;
    size_t length = 0;
    entry_buffer() = default;
    entry_buffer(const entry_buffer&) = delete;
    entry_buffer& operator=(const entry_buffer&) = delete;
    ~entry_buffer() { std::free(data); }
};

// The entry from the first of the two archives that holds it.
void load_entry(entry_buffer* out, const char* name, const uint8_t* first, size_t first_length,
                const uint8_t* second, size_t second_length)
{
    out->data = load_data(name, 0, first, first_length, &out->length);
    if (out->data == nullptr) {
        out->data = load_data(name, 0, second, second_length, &out->length);
    }
}

// A map entry shorter than its layout: the map data is broken, and the
// client cannot go on with it.
[[noreturn]] void sector_broken(const char* name)
{
    log_error("map entry %s is shorter than its layout: the map data is broken", name);
    std::exit(1);
}

} // namespace

void world_load_sector(world* w, int sector_x, int sector_y, int plane, int slot)
{
    char name[64];
    if (w->landscape_archive == nullptr) {
        world_sector_name(name, plane, sector_x, sector_y, ".tm");
        entry_buffer tm;
        load_entry(&tm, name, w->maps_archive, w->maps_archive_length, nullptr, 0);
        if (tm.data == nullptr) {
            world_clear_sector(w, plane, slot);
        } else if (world_decode_tm(w, slot, tm.data, tm.length) < 0) {
            sector_broken(name);
        }
        return;
    }

    world_sector_name(name, plane, sector_x, sector_y, ".hei");
    {
        entry_buffer hei;
        load_entry(&hei, name, w->landscape_archive, w->landscape_archive_length,
                   w->landscape_members_archive, w->landscape_members_archive_length);
        if (hei.data == nullptr) {
            std::memset(w->terrain_heights[slot], 0, REGION_SECTOR_TILES);
            std::memset(w->terrain_colours[slot], 0, REGION_SECTOR_TILES);
        } else if (world_decode_hei(w, slot, hei.data, hei.length) < 0) {
            sector_broken(name);
        }
    }

    world_sector_name(name, plane, sector_x, sector_y, ".dat");
    {
        entry_buffer dat;
        load_entry(&dat, name, w->maps_archive, w->maps_archive_length, w->maps_members_archive,
                   w->maps_members_archive_length);
        if (dat.data == nullptr) {
            world_clear_sector(w, plane, slot);
            return;
        }
        if (world_decode_dat(w, slot, dat.data, dat.length) < 0) {
            sector_broken(name);
        }
    }

    world_sector_name(name, plane, sector_x, sector_y, ".loc");
    entry_buffer loc;
    load_entry(&loc, name, w->maps_archive, w->maps_archive_length, nullptr, 0);
    if (loc.data != nullptr && world_decode_loc(w, slot, loc.data, loc.length) < 0) {
        sector_broken(name);
    }
}

void world_load_sectors(world* w, int x, int y, int plane)
{
    int sx = (x + 24) / REGION_SECTOR_SIZE;
    int sy = (y + 24) / REGION_SECTOR_SIZE;
    world_load_sector(w, sx - 1, sy - 1, plane, 0);
    world_load_sector(w, sx, sy - 1, plane, 1);
    world_load_sector(w, sx - 1, sy, plane, 2);
    world_load_sector(w, sx, sy, plane, 3);
    world_fix_sector_seams(w);
}
