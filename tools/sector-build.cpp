// Builds map sector files from a readable text form:
//   sector-build [--client] [-o DIR] FILE...
// Each FILE describes one sector and becomes DIR/mPXXYY.tm (DIR defaults to
// the current directory). Lines, '#' starts a comment; i is the tile column
// and j the row inside the sector, both 0..47; numbers are definition numbers:
//
//   sector PLANE SX SY          first line: which sector this is
//   height H                    flat terrain height of every tile (default 0)
//   height H I1 J1 [I2 J2]      terrain height of a tile or a rectangle
//   hill H I J R                raise the ground by up to H (lower it when H < 0)
//                               in a round hill of radius R tiles around (I, J)
//   colour C                    flat terrain colour of every tile (default 0)
//   colour C I1 J1 [I2 J2]      terrain colour of a tile or a rectangle
//   floor F I1 J1 [I2 J2]       overlay floor F on a tile or a rectangle
//   roof R I1 J1 [I2 J2]        roof R (0 none) on a tile or a rectangle
//   hwall B I1 I2 J             bound B on the edge toward row J - 1, columns I1..I2
//   vwall B I J1 J2             bound B on the edge toward column I - 1, rows J1..J2
//   box B I1 J1 I2 J2           bound B all round the tiles I1..I2 x J1..J2
//   diag B I J DIR              diagonal bound B, direction 2 or 3
//   loc L I J [DIR]             loc L facing DIR (0..7, default 0)
//   item T I J [AMOUNT]         fixed ground item T; AMOUNT 0..255 (0: one)
//   npc N I J                   spawn point of NPC type N
//   object V I J [DIR]          a raw object value with its direction byte
//
// Later lines overwrite earlier ones on the same tile, so a rectangle of floor
// can be cut by a smaller one and a wall by a door. Heights and colours are
// 0..255; a hill's ground is kept inside that range.
//
// With --client the values the game client cannot show are refused as well:
// floors, roofs, directions and item amounts of 128 and above, diagonal
// bounds past 11998, and loc values past 59999 or among those the server
// places as another loc.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sector.h"

namespace {

struct source {
    const char* path = nullptr;
    int line = 0;
    bool failed = false;
};

bool g_client_limits = false;            // --client

// Loc values the server places as another loc; the client would show them as
// themselves, so the two would disagree.
constexpr uint16_t REMAPPED_LOC_VALUES[] = {48102, 48166, 48104, 48167, 48106, 48168, 48108,
                                            48169, 48110, 48170, 48112, 48171, 48114, 48172,
                                            48116, 48173, 48197, 48198, 48212, 48213};

void complain(source* src, const char* what)
{
    std::fprintf(stderr, "%s:%d: %s\n", src->path, src->line, what);
    src->failed = true;
}

// Reads the line's numbers after its keyword; false (with a message) when the
// count is not between min and max or a word is not a whole number.
bool read_numbers(source* src, std::istringstream& in, std::vector<long>* out, size_t min,
                  size_t max)
{
    std::string word;
    while (in >> word) {
        char* end = nullptr;
        long v = std::strtol(word.c_str(), &end, 10);
        if (end == word.c_str() || *end != '\0') {
            complain(src, ("not a number: " + word).c_str());
            return false;
        }
        out->push_back(v);
    }
    if (out->size() < min || out->size() > max) {
        complain(src, "wrong number of values");
        return false;
    }
    return true;
}

bool in_range(source* src, long v, long lo, long hi, const char* what)
{
    if (v < lo || v > hi) {
        char msg[96];
        std::snprintf(msg, sizeof(msg), "%s %ld is outside %ld..%ld", what, v, lo, hi);
        complain(src, msg);
        return false;
    }
    return true;
}

// The client's bound on a value that the server takes wider.
bool client_ok(source* src, long v, long hi, const char* what)
{
    return !g_client_limits || in_range(src, v, 0, hi, what);
}

// An object value the client reads as the server does.
bool client_object_ok(source* src, long v)
{
    if (!g_client_limits) {
        return true;
    }
    if (v == 12000 || v == 24000 || v > 59999) {
        char msg[96];
        std::snprintf(msg, sizeof(msg), "object value %ld is one the client does not place", v);
        complain(src, msg);
        return false;
    }
    for (uint16_t r : REMAPPED_LOC_VALUES) {
        if (v == r) {
            char msg[96];
            std::snprintf(msg, sizeof(msg), "loc value %ld is placed as another loc by the server", v);
            complain(src, msg);
            return false;
        }
    }
    return true;
}

bool tile_ok(source* src, long i, long j)
{
    return in_range(src, i, 0, SECTOR_SIZE - 1, "column") &&
           in_range(src, j, 0, SECTOR_SIZE - 1, "row");
}

sector_tile& tile(std::vector<sector_tile>& tiles, long i, long j)
{
    return tiles[static_cast<size_t>(i * SECTOR_SIZE + j)];
}

void set_object(source* src, std::vector<sector_tile>& tiles, long i, long j, long v, long dir)
{
    sector_tile& t = tile(tiles, i, j);
    if (t.object != 0) {
        std::fprintf(stderr, "%s:%d: warning: tile %ld,%ld held object value %d\n", src->path,
                     src->line, i, j, t.object);
    }
    t.object = static_cast<uint16_t>(v);
    t.direction = static_cast<uint8_t>(dir);
}

// Calls f for every tile of the rectangle with corners (i1, j1) and (i2, j2).
template <typename F>
bool each_tile(source* src, long i1, long j1, long i2, long j2, F f)
{
    if (!tile_ok(src, i1, j1) || !tile_ok(src, i2, j2)) {
        return false;
    }
    for (long i = std::min(i1, i2); i <= std::max(i1, i2); i++) {
        for (long j = std::min(j1, j2); j <= std::max(j1, j2); j++) {
            f(i, j);
        }
    }
    return true;
}

// One source file to one sector file; 0 or 1.
int build(const char* path, const std::string& dir)
{
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "sector-build: cannot read %s\n", path);
        return 1;
    }
    source src;
    src.path = path;
    std::vector<sector_tile> tiles(SECTOR_TILES);
    char name[SECTOR_NAME_SIZE] = {};
    std::vector<long> heights(SECTOR_TILES, 0);      // absolute, by tile
    std::vector<long> colours(SECTOR_TILES, 0);

    std::string text;
    while (std::getline(file, text)) {
        src.line++;
        size_t hash = text.find('#');
        if (hash != std::string::npos) {
            text.resize(hash);
        }
        std::istringstream in(text);
        std::string key;
        if (!(in >> key)) {
            continue;
        }
        std::vector<long> n;
        if (key != "sector" && name[0] == '\0') {
            complain(&src, "the first line must be: sector PLANE SX SY");
            break;
        }
        if (key == "sector") {
            if (name[0] != '\0') {
                complain(&src, "a second sector line");
            } else if (read_numbers(&src, in, &n, 3, 3) &&
                       !map_sector_name(name, static_cast<int>(n[0]), static_cast<int>(n[1]),
                                        static_cast<int>(n[2]))) {
                complain(&src, "no such sector (plane 0..9, sector x and y 0..99)");
            }
        } else if (key == "height" || key == "colour") {
            std::vector<long>& to = key == "height" ? heights : colours;
            if (read_numbers(&src, in, &n, 1, 5) && in_range(&src, n[0], 0, 255, key.c_str())) {
                if (n.size() == 1) {
                    std::fill(to.begin(), to.end(), n[0]);
                } else if (n.size() == 3 || n.size() == 5) {
                    long i2 = n.size() > 3 ? n[3] : n[1];
                    long j2 = n.size() > 3 ? n[4] : n[2];
                    each_tile(&src, n[1], n[2], i2, j2,
                              [&](long i, long j) { to[size_t(i * SECTOR_SIZE + j)] = n[0]; });
                } else {
                    complain(&src, "wrong number of values");
                }
            }
        } else if (key == "hill") {
            if (read_numbers(&src, in, &n, 4, 4) && in_range(&src, n[0], -255, 255, "hill height") &&
                tile_ok(&src, n[1], n[2]) && in_range(&src, n[3], 1, 96, "radius")) {
                for (long i = 0; i < SECTOR_SIZE; i++) {
                    for (long j = 0; j < SECTOR_SIZE; j++) {
                        double d = std::hypot(double(i - n[1]), double(j - n[2])) / double(n[3]);
                        if (d < 1) {
                            double k = (1 - d * d) * (1 - d * d);   // smooth to the foot of the hill
                            long& h = heights[size_t(i * SECTOR_SIZE + j)];
                            h = std::clamp(h + std::lround(double(n[0]) * k), 0L, 255L);
                        }
                    }
                }
            }
        } else if (key == "floor" || key == "roof") {
            bool floor = key == "floor";
            if (read_numbers(&src, in, &n, 3, 5) &&
                in_range(&src, n[0], 0, floor ? 254 : 255, key.c_str()) &&
                client_ok(&src, n[0], floor ? 126 : 127, key.c_str())) {
                if (n.size() == 4) {
                    complain(&src, "a rectangle needs both corners");
                    continue;
                }
                auto value = static_cast<uint8_t>(floor ? n[0] + 1 : n[0]);
                long i2 = n.size() > 3 ? n[3] : n[1];
                long j2 = n.size() > 3 ? n[4] : n[2];
                each_tile(&src, n[1], n[2], i2, j2, [&](long i, long j) {
                    sector_tile& t = tile(tiles, i, j);
                    (floor ? t.overlay : t.roof) = value;
                });
            }
        } else if (key == "hwall") {
            if (read_numbers(&src, in, &n, 4, 4) && in_range(&src, n[0], 0, 254, "bound")) {
                auto b = static_cast<uint8_t>(n[0] + 1);
                each_tile(&src, n[1], n[3], n[2], n[3],
                          [&](long i, long j) { tile(tiles, i, j).wall_x = b; });
            }
        } else if (key == "vwall") {
            if (read_numbers(&src, in, &n, 4, 4) && in_range(&src, n[0], 0, 254, "bound")) {
                auto b = static_cast<uint8_t>(n[0] + 1);
                each_tile(&src, n[1], n[2], n[1], n[3],
                          [&](long i, long j) { tile(tiles, i, j).wall_y = b; });
            }
        } else if (key == "box") {
            if (read_numbers(&src, in, &n, 5, 5) && in_range(&src, n[0], 0, 254, "bound") &&
                tile_ok(&src, n[1], n[2]) && tile_ok(&src, n[3], n[4])) {
                long i1 = std::min(n[1], n[3]), i2 = std::max(n[1], n[3]);
                long j1 = std::min(n[2], n[4]), j2 = std::max(n[2], n[4]);
                auto b = static_cast<uint8_t>(n[0] + 1);
                if (i2 + 1 >= SECTOR_SIZE || j2 + 1 >= SECTOR_SIZE) {
                    complain(&src, "a box's far walls lie on the next tiles: keep it inside 0..46");
                    continue;
                }
                for (long i = i1; i <= i2; i++) {
                    tile(tiles, i, j1).wall_x = b;       // edge toward j1 - 1
                    tile(tiles, i, j2 + 1).wall_x = b;   // edge between j2 and j2 + 1
                }
                for (long j = j1; j <= j2; j++) {
                    tile(tiles, i1, j).wall_y = b;
                    tile(tiles, i2 + 1, j).wall_y = b;
                }
            }
        } else if (key == "diag") {
            if (read_numbers(&src, in, &n, 4, 4) && tile_ok(&src, n[1], n[2]) &&
                in_range(&src, n[3], 2, 3, "direction") &&
                in_range(&src, n[0], 0, 11999, "bound") && client_ok(&src, n[0], 11998, "bound")) {
                long v = n[3] == 3 ? n[0] + SECTOR_DIAG3_FIRST : n[0] + SECTOR_DIAG2_FIRST;
                set_object(&src, tiles, n[1], n[2], v, 0);
            }
        } else if (key == "loc" || key == "object") {
            bool raw = key == "object";
            if (read_numbers(&src, in, &n, 3, 4) && tile_ok(&src, n[1], n[2]) &&
                in_range(&src, n[0], 0, raw ? 65535 : 65535 - SECTOR_LOC_FIRST,
                         raw ? "value" : "loc")) {
                long d = n.size() > 3 ? n[3] : 0;
                long v = raw ? n[0] : n[0] + SECTOR_LOC_FIRST;
                if (in_range(&src, d, 0, raw ? 255 : 7, "direction") && client_ok(&src, d, 127, "direction") &&
                    client_object_ok(&src, v)) {
                    set_object(&src, tiles, n[1], n[2], raw ? n[0] : n[0] + SECTOR_LOC_FIRST, d);
                }
            }
        } else if (key == "item") {
            if (read_numbers(&src, in, &n, 3, 4) && tile_ok(&src, n[1], n[2]) &&
                in_range(&src, n[0], 0, 11999, "item")) {
                long amount = n.size() > 3 ? n[3] : 0;
                if (in_range(&src, amount, 0, 255, "amount") && client_ok(&src, amount, 127, "amount")) {
                    set_object(&src, tiles, n[1], n[2], n[0] + SECTOR_ITEM_FIRST, amount);
                }
            }
        } else if (key == "npc") {
            if (read_numbers(&src, in, &n, 3, 3) && tile_ok(&src, n[1], n[2]) &&
                in_range(&src, n[0], 0, 11999, "npc")) {
                set_object(&src, tiles, n[1], n[2], n[0] + SECTOR_NPC_FIRST, 0);
            }
        } else {
            complain(&src, ("unknown keyword: " + key).c_str());
        }
    }
    if (name[0] == '\0' && !src.failed) {
        complain(&src, "no sector line");
    }
    if (src.failed) {
        return 1;
    }

    // heights and colours are stored as differences to the previous tile
    for (size_t k = 0; k < tiles.size(); k++) {
        long ph = k == 0 ? 0 : heights[k - 1], pc = k == 0 ? 0 : colours[k - 1];
        tiles[k].height = static_cast<uint8_t>((heights[k] - ph) & 255);
        tiles[k].colour = static_cast<uint8_t>((colours[k] - pc) & 255);
    }
    std::vector<uint8_t> bytes(SECTOR_FILE_SIZE);
    map_write_sector_tiles(std::span<const sector_tile, SECTOR_TILES>(tiles.data(), SECTOR_TILES),
                           std::span<uint8_t, SECTOR_FILE_SIZE>(bytes.data(), SECTOR_FILE_SIZE));

    std::string out = dir + "/" + name;
    FILE* f = std::fopen(out.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "sector-build: cannot create %s\n", out.c_str());
        return 1;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "sector-build: cannot write %s\n", out.c_str());
        std::remove(out.c_str());
        return 1;
    }
    std::printf("%s -> %s\n", path, out.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir = ".";
    int first = 1;
    if (argc > first && std::strcmp(argv[first], "--client") == 0) {
        g_client_limits = true;
        first++;
    }
    if (argc > first + 1 && std::strcmp(argv[first], "-o") == 0) {
        dir = argv[first + 1];
        first += 2;
    }
    if (first >= argc) {
        std::fputs("usage: sector-build [--client] [-o DIR] FILE...\n", stderr);
        return 1;
    }
    int status = 0;
    for (int k = first; k < argc; k++) {
        status |= build(argv[k], dir);
    }
    return status;
}
