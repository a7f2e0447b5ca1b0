// The archive reader on arbitrary bytes: the header, the body's unpacking
// and every entry's lookup and unpacking.
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tvk_archive archive;
    if (tvk_read_memory(std::span<const uint8_t>(data, size), &archive) < 0) {
        return 0;
    }
    for (const char* name : {"entity.txt", "items.txt", "m0504?.tm", "string.dat", "index.dat"}) {
        tvk_entry entry;
        if (tvk_find_entry(&archive, name, &entry) == 0) {
            tvk_unpack_entry(&entry);
        }
    }
    return 0;
}
