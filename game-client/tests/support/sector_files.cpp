/*
 * Turns a sector's tile arrays into the bytes of each map file form, and packs or unpacks the
 * archives that carry them. The encoders append section after section to one buffer, and since the
 * sections carry no lengths or markers, their order is part of the format. In the run-coded forms
 * a byte is either a literal or a run, told apart by a threshold, so a value at or above the
 * threshold cannot be written. encode_dat reports that by returning an empty vector.
 */
#include "sector_files.h"

#include <bzlib.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

constexpr int SIDE = 48;

void put24(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(static_cast<uint8_t>(v >> 16));
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

// Reads high byte first. The caller must make sure that at + 2 is inside the vector.
uint32_t get24(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) << 16 | static_cast<uint32_t>(b[at + 1]) << 8 | b[at + 2];
}

// A ".hei" section from its differences: runs of a repeated value become
// one literal and a run byte, the rest literals.
void code_hei_section(const std::array<uint8_t, SECTOR_FILE_TILES>& values, int start,
                      std::vector<uint8_t>* out)
{
    std::array<int, SECTOR_FILE_TILES> diff{};
    int acc = start;
    for (int ly = 0; ly < SIDE; ly++) {
        for (int lx = 0; lx < SIDE; lx++) {
            // The differences follow a walk with lx innermost, but each is kept at its own index
            // and written in index order. Entry 1 (lx 0, ly 1) therefore holds the step from entry
            // 2256 (lx 47, ly 0).
            int i = lx * SIDE + ly;
            int v = values[i] / 2;
            // Halved values fit in 7 bits, which leaves the high bit free to mark runs. From 64, a
            // value of 100 gives (50 - 64) & 127 = 114, and 64 + 114 modulo 128 is 50 again.
            diff[i] = (v - acc) & 127;
            acc = v;
        }
    }
    int i = 0;
    while (i < SECTOR_FILE_TILES) {
        out->push_back(static_cast<uint8_t>(diff[i]));
        int run = 0;
        while (i + 1 + run < SECTOR_FILE_TILES && diff[i + 1 + run] == diff[i] && run < 127) {
            run++;
        }
        // A single repeat costs one byte either way, so it is left to become the next literal.
        // Five equal differences become the literal and 132, for four repeats.
        if (run > 1) {
            out->push_back(static_cast<uint8_t>(128 + run));
            i += run;
        }
        i++;
    }
}

// The first three ".dat" sections: zeros as runs (not in the raw code).
template <typename T>
bool code_dat_section(const std::array<T, SECTOR_FILE_TILES>& values, int version,
                      std::vector<uint8_t>* out)
{
    // The limit is the first value that cannot be a literal. In the raw code every byte is one.
    int limit = version > 54 ? 256 : version >= 46 ? 192 : 128;
    int run_base = version >= 46 ? 192 : 128;
    int i = 0;
    while (i < SECTOR_FILE_TILES) {
        int v = values[i];
        if (v >= limit) {
            return false;
        }
        if (v == 0 && version <= 54) {
            int run = 1;
            // The run byte stops at 255, so a run covers at most 63 zeros from base 192 and 127
            // from base 128. Longer stretches take several run bytes.
            while (i + run < SECTOR_FILE_TILES && values[i + run] == 0 && run_base + run < 255) {
                run++;
            }
            out->push_back(static_cast<uint8_t>(run_base + run));
            i += run;
            continue;
        }
        out->push_back(static_cast<uint8_t>(v));
        i++;
    }
    return true;
}

// Roofs, overlays, directions: b < 128 literals, runs of 0 (or, for the
// overlays, of the last literal) from 129.
bool code_tail_section(const std::array<uint8_t, SECTOR_FILE_TILES>& values, bool repeat,
                       std::vector<uint8_t>* out)
{
    // Starting from 0 lets leading zeros form a run in both modes. With repeat set, 0 0 5 5 5
    // becomes 130, 5, 130.
    int last = 0;
    int i = 0;
    while (i < SECTOR_FILE_TILES) {
        int fill = repeat ? last : 0;
        if (values[i] == fill) {
            int run = 1;
            while (i + run < SECTOR_FILE_TILES && values[i + run] == fill && run < 127) {
                run++;
            }
            out->push_back(static_cast<uint8_t>(128 + run));
            i += run;
            continue;
        }
        if (values[i] >= 128) {
            return false;
        }
        out->push_back(values[i]);
        last = values[i];
        i++;
    }
    return true;
}

} // namespace

std::vector<uint8_t> encode_tm(const sector_data& s)
{
    // Nine bytes per tile: one for each array and two for the diagonals, which is why the offset
    // moves by 4608 after 9216.
    std::vector<uint8_t> out(20736);
    int height = 0;
    int colour = 0;
    for (int i = 0; i < SECTOR_FILE_TILES; i++) {
        // The cast wraps modulo 256, so a step from 250 down to 4 is stored as 10.
        out[i] = static_cast<uint8_t>(s.heights[i] - height);
        out[2304 + i] = static_cast<uint8_t>(s.colours[i] - colour);
        height = s.heights[i];
        colour = s.colours[i];
        out[4608 + i] = s.walls_y[i];
        out[6912 + i] = s.walls_x[i];
        out[9216 + 2 * i] = static_cast<uint8_t>(s.diagonals[i] >> 8);
        out[9216 + 2 * i + 1] = static_cast<uint8_t>(s.diagonals[i]);
        out[13824 + i] = s.roofs[i];
        out[16128 + i] = s.overlays[i];
        out[18432 + i] = s.directions[i];
    }
    return out;
}

std::vector<uint8_t> encode_hei(const sector_data& s)
{
    std::vector<uint8_t> out;
    // The start values are in halved units: a first height of 128 or a first colour of 70 gives a
    // difference of 0.
    code_hei_section(s.heights, 64, &out);
    code_hei_section(s.colours, 35, &out);
    return out;
}

std::vector<uint8_t> encode_dat(const sector_data& s, int maps_version)
{
    std::vector<uint8_t> out;
    std::array<uint16_t, SECTOR_FILE_TILES> first{};
    std::array<int, SECTOR_FILE_TILES> second{};   // -1: leave the entry
    for (int i = 0; i < SECTOR_FILE_TILES; i++) {
        // Diagonals are split over two sections at 12000: 12005 leaves 0 in the first and 5 in the
        // second. Object codes from 48000 exceed every limit after the subtraction, so a sector
        // holding one gives an empty result.
        int v = s.diagonals[i];
        first[i] = static_cast<uint16_t>(v >= 12000 ? 0 : v);
        second[i] = v >= 12000 ? v - 12000 : -1;
    }
    if (!code_dat_section(s.walls_y, maps_version, &out) ||
        !code_dat_section(s.walls_x, maps_version, &out) ||
        !code_dat_section(first, maps_version, &out)) {
        return {};
    }
    int limit = maps_version > 54 ? 256 : maps_version >= 46 ? 192 : 128;
    int run_base = maps_version >= 46 ? 192 : 128;
    int i = 0;
    while (i < SECTOR_FILE_TILES) {
        // In the raw code a 0 byte means "leave the entry", so the value 12000, which would also
        // be written as 0, is refused. The run codes can write it as a literal 0.
        if (second[i] >= limit || (maps_version > 54 && second[i] == 0)) {
            return {};
        }
        if (second[i] >= 0) {
            out.push_back(static_cast<uint8_t>(second[i]));
            i++;
        } else if (maps_version > 54) {
            out.push_back(0);
            i++;
        } else {
            int run = 1;
            while (i + run < SECTOR_FILE_TILES && second[i + run] < 0 && run_base + run < 255) {
                run++;
            }
            out.push_back(static_cast<uint8_t>(run_base + run));
            i += run;
        }
    }
    if (!code_tail_section(s.roofs, false, &out) || !code_tail_section(s.overlays, true, &out) ||
        !code_tail_section(s.directions, false, &out)) {
        return {};
    }
    return out;
}

std::vector<uint8_t> encode_loc(const sector_data& s)
{
    std::vector<uint8_t> out;
    int i = 0;
    while (i < SECTOR_FILE_TILES) {
        int v = s.diagonals[i];
        // Code 48005 is written as 5. Everything else is skipped in runs of up to 127, so a sector
        // without objects takes 19 bytes: eighteen of 255 and one of 146.
        if (v >= 48000 && v < 48128) {
            out.push_back(static_cast<uint8_t>(v - 48000));
            i++;
            continue;
        }
        int run = 1;
        while (i + run < SECTOR_FILE_TILES && run < 127 &&
               !(s.diagonals[i + run] >= 48000 && s.diagonals[i + run] < 48128)) {
            run++;
        }
        out.push_back(static_cast<uint8_t>(128 + run));
        i += run;
    }
    return out;
}

std::vector<uint8_t> pack_archive(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(entries.size() >> 8));
    out.push_back(static_cast<uint8_t>(entries.size()));
    for (const auto& [name, data] : entries) {
        uint32_t hash = 0;
        for (char c : name) {
            // Upper-casing makes the hash ignore case, and the sum wraps at 32 bits. "AB" gives
            // 33, then 33 * 61 + 34 = 2047.
            hash = hash * 61 + static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(c))) -
                   32;
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<uint8_t>(hash >> shift));
        }
        // Both sizes are equal because the data is stored uncompressed; each has to fit in 24
        // bits.
        put24(&out, static_cast<uint32_t>(data.size()));
        put24(&out, static_cast<uint32_t>(data.size()));
    }
    // The table holds no offsets, so the data must follow in the same order as the records.
    for (const auto& entry : entries) {
        out.insert(out.end(), entry.second.begin(), entry.second.end());
    }
    return out;
}

std::vector<uint8_t> read_archive_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    if (bytes.size() < 6) {
        return {};
    }
    // The file opens with the unpacked and packed sizes, three bytes each. pack_archive writes a
    // body without this header.
    uint32_t unpacked = get24(bytes, 0);
    uint32_t packed = get24(bytes, 3);
    if (bytes.size() < 6 + static_cast<size_t>(packed)) {
        return {};
    }
    if (unpacked == packed) {
        return std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + 6 + packed);
    }
    // the stored stream lacks its "BZh1" header
    std::vector<char> stream = {'B', 'Z', 'h', '1'};
    stream.insert(stream.end(), bytes.begin() + 6, bytes.begin() + 6 + packed);
    std::vector<uint8_t> out(unpacked);
    unsigned int length = unpacked;
    // length goes in as the capacity and comes back as the bytes produced, so a stream shorter
    // than the header says is rejected too.
    if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &length, stream.data(),
                                   static_cast<unsigned int>(stream.size()), 0, 0) != BZ_OK ||
        length != unpacked) {
        return {};
    }
    return out;
}
