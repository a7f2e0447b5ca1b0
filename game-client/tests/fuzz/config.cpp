// The definition tables "string.dat" and "integer.dat" of the configuration
// archive. Byte 0 picks the world (bit 0: members) and the table layout
// (bits 1-2: versions 48, 55, 56 and 60, each reading some fields its own
// way); then a 32-bit length and the "string.dat" bytes, and the rest is the
// "integer.dat". Both go into an archive of stored entries for the loader,
// which reads them through its cursors; the tables it fills are freed again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game_data.h"
#include "sector_files.h"
#include "utility.h"

namespace {

constexpr int VERSIONS[] = {48, 55, 56, 60};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) {
        return 0;
    }
    const int members = data[0] & 1;
    const int version = VERSIONS[data[0] >> 1 & 3];
    size_t strings = static_cast<size_t>(data[1]) << 24 | static_cast<size_t>(data[2]) << 16 |
                     static_cast<size_t>(data[3]) << 8 | data[4];
    data += 5;
    size -= 5;
    if (strings > size) {
        strings = size;
    }
    const std::vector<uint8_t> archive =
        pack_archive({{"string.dat", std::vector<uint8_t>(data, data + strings)},
                      {"integer.dat", std::vector<uint8_t>(data + strings, data + size)}});
    engine_host quiet;
    quiet.log = [](int, const char*) {};
    const engine_host* before = utility_host();
    utility_set_host(&quiet);
    (void)game_data_load(archive.data(), archive.size(), members, version);
    game_data_free();
    utility_set_host(before);
    return 0;
}
