// The data archive container (".tvk").
//
// A file is a 6-byte header of two 24-bit sizes (unpacked, packed) and a body
// that is bzip2-compressed when the two differ. Compressed data is stored
// without its 4-byte stream head; the reader puts "BZh1" back before decoding.
// The unpacked body holds a 16-bit entry count, a 10-byte directory entry per
// entry (name hash, unpacked size, packed size) and then the entries' data back
// to back; an entry whose two sizes differ is compressed the same way.
// All integers are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

constexpr int TVK_HEADER_SIZE = 6;        // two u24 sizes
constexpr int TVK_DIR_ENTRY_SIZE = 10;    // i32 hash, u24 unpacked, u24 packed
constexpr uint32_t TVK_MAX_SIZE = 0xFFFFFF; // largest size a u24 holds

// An archive held in memory: its sizes as the header gives them and the
// unpacked body, which the archive owns.
struct tvk_archive {
    uint32_t unpacked_size = 0;          // bytes of the unpacked body
    uint32_t packed_size = 0;            // bytes of the body in the file
    std::vector<uint8_t> data;           // the unpacked body
};

// One entry of an archive. A found entry points into its archive's body until
// it is unpacked; an unpacked entry (or one read from a loose file) owns its
// bytes in `owned`, and `data` points at them. Moving keeps `data` valid;
// copying would not, so entries are move-only.
struct tvk_entry {
    int32_t hash = 0;                    // name hash
    uint32_t unpacked_size = 0;          // bytes once unpacked
    uint32_t packed_size = 0;            // bytes as stored; equals unpacked_size once unpacked
    uint8_t* data = nullptr;             // into the archive body, or owned.data()
    std::vector<uint8_t> owned;          // the entry's own buffer, empty while it points into the archive

    tvk_entry() = default;
    tvk_entry(const tvk_entry&) = delete;
    tvk_entry& operator=(const tvk_entry&) = delete;
    tvk_entry(tvk_entry&&) noexcept = default;
    tvk_entry& operator=(tvk_entry&&) noexcept = default;
};

// Reads the header and the body from the file's current position and unpacks
// the body into `out`; 0, or -1 leaving `out` untouched. The caller closes the file.
int tvk_read_file(FILE* f, tvk_archive* out);

// The same over bytes in memory (bytes after the body are ignored).
int tvk_read_memory(std::span<const uint8_t> bytes, tvk_archive* out);

// The two u24 sizes of a header; returns 6, or -1 when fewer than 6 bytes remain.
int tvk_read_header(const uint8_t* data, int32_t pos, size_t len, uint32_t* unpacked,
                    uint32_t* packed);

// One directory entry; returns 10, or -1 when fewer than 10 bytes remain.
int tvk_read_entry(const uint8_t* data, int32_t pos, size_t len, int32_t* hash,
                   uint32_t* unpacked, uint32_t* packed);

// h = h * 61 + upper-case byte - 32 over the name, wrapping in 32 bits.
int32_t tvk_name_hash(const char* name);

// Fills `out` with the first entry whose hash is the name's, pointing into the
// archive; 0, or -1 when there is none, the directory runs past the body or the
// entry's data would reach past the body.
int tvk_find_entry(tvk_archive* archive, const char* name, tvk_entry* out);

// Makes the entry's data its unpacked bytes; 0, or -1 leaving the entry as it was.
int tvk_unpack_entry(tvk_entry* entry);

// Decodes a bzip2 stream stored without its head into exactly unpacked_len
// bytes (input left over is ignored); 0, or -1 when the data is bad or ends early.
int tvk_decompress(const uint8_t* packed, size_t packed_len, size_t unpacked_len,
                   std::vector<uint8_t>* out);

// --- writing (the packer tool and tests) ---

struct tvk_pack_item {
    std::string name;                    // entry name, hashed
    std::vector<uint8_t> data;           // the entry's unpacked bytes
};

// Compresses bytes as the archive stores them: a bzip2 stream with the
// 100 000-byte block size, without its 4-byte head; 0 or -1.
int tvk_compress(std::span<const uint8_t> data, std::vector<uint8_t>* out);

// Builds a whole archive file in memory. Compressed forms are used only where
// they differ in size from the stored bytes (equal sizes mean "stored").
// 0, or -1 when a size does not fit in 24 bits or there are over 65535 entries.
int tvk_pack(std::span<const tvk_pack_item> items, bool compress_body, bool compress_entries,
             std::vector<uint8_t>* out);
