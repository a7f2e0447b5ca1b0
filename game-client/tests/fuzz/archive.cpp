// The client's archive reader: the directory lookups, the stored entries
// copied out by name, and every packed entry through the bzip2 decoder with
// its output bounded by the entry's stated size. (The loaders' own decoder
// callback ends the program on a broken stream, as a damaged cache should;
// the decoder underneath it is what runs here.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bzip.h"
#include "utility.h"

namespace {

constexpr size_t UNPACKED_MAX = 1 << 20;     // larger entries are left alone here

struct dir_entry {
    uint32_t hash = 0;
    size_t unpacked = 0;
    size_t packed = 0;
    size_t offset = 0;
};

std::vector<dir_entry> directory(const uint8_t* data, size_t size)
{
    std::vector<dir_entry> out;
    if (size < 2) {
        return out;
    }
    size_t count = static_cast<size_t>(data[0] << 8 | data[1]);
    size_t offset = 2 + count * 10;
    for (size_t i = 0; i < count && 2 + i * 10 + 10 <= size; i++) {
        const uint8_t* e = data + 2 + i * 10;
        dir_entry d;
        d.hash = static_cast<uint32_t>(e[0] << 24 | e[1] << 16 | e[2] << 8 | e[3]);
        d.unpacked = static_cast<size_t>(e[4] << 16 | e[5] << 8 | e[6]);
        d.packed = static_cast<size_t>(e[7] << 16 | e[8] << 8 | e[9]);
        d.offset = offset;
        offset += d.packed;
        out.push_back(d);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static uint8_t fixed[4096];
    std::vector<dir_entry> entries = directory(data, size);
    for (const dir_entry& d : entries) {
        if (d.packed == d.unpacked || d.unpacked > UNPACKED_MAX || d.offset + d.packed > size) {
            continue;
        }
        std::vector<uint8_t> out(d.unpacked);
        bzip_decode(out.data(), static_cast<int>(out.size()), data, static_cast<int>(d.packed),
                    static_cast<int>(d.offset));
    }
    for (const char* name : {"index.dat", "string.dat", "h11p.tf", "a.ob3"}) {
        size_t offset = get_data_file_offset(name, data, size);
        get_data_file_length(name, data, size);
        bool stored = false;                 // the lookup takes the first entry of the name
        for (const dir_entry& d : entries) {
            if (d.hash == get_entry_hash(name)) {
                stored = d.offset == offset && d.packed == d.unpacked;
                break;
            }
        }
        if (offset == 0 || !stored) {
            continue;                        // absent, or packed: the decoder ran above
        }
        size_t length = 0;
        std::free(load_data(name, 2, data, size, &length));
        unpack_data(name, 0, data, size, fixed, sizeof(fixed), &length);
    }
    return 0;
}
