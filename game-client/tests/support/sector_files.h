// Encoders of the map sector files the client reads, for tests: ".tm",
// ".hei", ".dat" in each of its codes and ".loc", and an unpacked archive of
// named entries to hand to the world.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr int SECTOR_FILE_TILES = 2304;

// One sector's arrays, entry i = lx * 48 + ly.
struct sector_data {
    std::array<uint8_t, SECTOR_FILE_TILES> heights{};     // decoded values
    std::array<uint8_t, SECTOR_FILE_TILES> colours{};
    std::array<uint8_t, SECTOR_FILE_TILES> walls_x{};
    std::array<uint8_t, SECTOR_FILE_TILES> walls_y{};
    std::array<uint16_t, SECTOR_FILE_TILES> diagonals{};
    std::array<uint8_t, SECTOR_FILE_TILES> roofs{};
    std::array<uint8_t, SECTOR_FILE_TILES> overlays{};
    std::array<uint8_t, SECTOR_FILE_TILES> directions{};
};

// ".tm": 20736 bytes; heights and colours stored as differences mod 256.
std::vector<uint8_t> encode_tm(const sector_data& s);

// ".hei" of the heights and colours (each an even number 0..254), run-coded.
std::vector<uint8_t> encode_hei(const sector_data& s);

// ".dat" in the code of maps_version (above 54 raw, 46..54 the 192 code,
// below 46 the 128 code). Empty when a value cannot be written in that code.
std::vector<uint8_t> encode_dat(const sector_data& s, int maps_version);

// ".loc" writing each object code (48000..48127) of `diagonals` and
// skipping every other entry.
std::vector<uint8_t> encode_loc(const sector_data& s);

// An unpacked archive body holding the entries uncompressed, in order.
std::vector<uint8_t> pack_archive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries);

// Reads an archive file and returns its unpacked body (decompressing a
// packed body); empty when the file is missing or broken.
std::vector<uint8_t> read_archive_file(const std::string& path);
