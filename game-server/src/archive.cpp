/*
 * Reads, searches and builds archives: a header of two 24-bit big-endian sizes, unpacked then
 * packed, followed by a body that is stored as is when the sizes match and bzip2-compressed
 * otherwise. The unpacked body holds a 16-bit entry count, a directory of name hashes and sizes,
 * then the entries' data in directory order, each entry stored or compressed by the same rule. A
 * caller first reads an archive from a file or memory, then finds an entry by name, then unpacks
 * that entry. Packing goes the other way through the same hash and header conventions.
 */
#include "archive.h"

#include <bzlib.h>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>

#include "buffer.h"

namespace {

// The first four bytes of a bzip2 stream, '1' being the 100k block size. Archives leave them out:
// tvk_compress strips them and tvk_decompress puts them back, so the digit must agree with the
// block size tvk_compress asks for.
constexpr char BZIP2_HEAD[4] = {'B', 'Z', 'h', '1'};

// Owns a libbzip2 decompression stream and ends it on every path.
struct bz_decoder {
    bz_stream stream = {};
    // Set only after a successful init, so the destructor never ends a stream that was not opened.
    bool started = false;

    bz_decoder() = default;
    // A copy would end the same stream twice, and libbzip2's internal state points back to the one
    // bz_stream it was opened with.
    bz_decoder(const bz_decoder&) = delete;
    bz_decoder& operator=(const bz_decoder&) = delete;
    ~bz_decoder()
    {
        if (started) {
            BZ2_bzDecompressEnd(&stream);
        }
    }
};

// Unpacks a body whose header gave these sizes; stored bodies are taken as they are.
int unpack_body(std::vector<uint8_t> body, uint32_t unpacked, uint32_t packed, tvk_archive* out)
{
    std::vector<uint8_t> data;
    // Equal sizes are the only mark of a stored body; there is no separate flag. On failure the
    // caller's archive is left untouched.
    if (unpacked == packed) {
        data = std::move(body);
    } else if (tvk_decompress(body.data(), body.size(), unpacked, &data) < 0) {
        return -1;
    }
    out->unpacked_size = unpacked;
    out->packed_size = packed;
    out->data = std::move(data);
    return 0;
}

// Big-endian: 0x012345 becomes 01 23 45. Bits above the 24th are dropped, so sizes have to be
// range-checked before they get here.
void put_u24(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(static_cast<uint8_t>(v >> 16));
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

void put_u32(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(static_cast<uint8_t>(v >> 24));
    put_u24(out, v & 0xFFFFFFu);
}

// The stored or compressed form of some bytes, whichever the reader will
// recognise: a compressed form of the same length would read as stored.
int pack_bytes(std::span<const uint8_t> raw, bool compress, std::vector<uint8_t>* out)
{
    // Empty input stays raw: sizes 0 and 0 read back as stored.
    if (compress && !raw.empty()) {
        std::vector<uint8_t> packed;
        if (tvk_compress(raw, &packed) < 0) {
            return -1;
        }
        // Only equality matters, not which is smaller: 10 bytes that grow to 40 are still kept
        // compressed, because 10 and 40 tell the reader to decompress.
        if (packed.size() != raw.size()) {
            *out = std::move(packed);
            return 0;
        }
    }
    out->assign(raw.begin(), raw.end());
    return 0;
}

} // namespace

// The outputs are written only when both sizes could be read; the return value is the number of
// header bytes consumed.
int tvk_read_header(const uint8_t* data, int32_t pos, size_t len, uint32_t* unpacked,
                    uint32_t* packed)
{
    uint32_t u = 0;
    uint32_t p = 0;
    if (buf_getu24(data, pos, len, &u) < 0 || buf_getu24(data, pos + 3, len, &p) < 0) {
        return -1;
    }
    *unpacked = u;
    *packed = p;
    return TVK_HEADER_SIZE;
}

// One directory entry: the hash at offset 0, the unpacked size at 4 and the packed size at 7.
int tvk_read_entry(const uint8_t* data, int32_t pos, size_t len, int32_t* hash,
                   uint32_t* unpacked, uint32_t* packed)
{
    uint32_t h = 0;
    uint32_t u = 0;
    uint32_t p = 0;
    if (pos < 0 || buf_getu32(data, pos, len, &h) < 0 || buf_getu24(data, pos + 4, len, &u) < 0
        || buf_getu24(data, pos + 7, len, &p) < 0) {
        return -1;
    }
    *hash = static_cast<int32_t>(h);
    *unpacked = u;
    *packed = p;
    return TVK_DIR_ENTRY_SIZE;
}

int tvk_read_file(FILE* f, tvk_archive* out)
{
    uint8_t header[TVK_HEADER_SIZE];
    if (std::fread(header, 1, sizeof(header), f) != sizeof(header)) {
        return -1;
    }
    uint32_t unpacked = 0;
    uint32_t packed = 0;
    tvk_read_header(header, 0, sizeof(header), &unpacked, &packed);
    // The size comes from 24 bits, so a corrupt header can ask for at most 16 MB less one byte.
    std::vector<uint8_t> body(packed);
    if (packed > 0 && std::fread(body.data(), 1, packed, f) != packed) {
        return -1;
    }
    return unpack_body(std::move(body), unpacked, packed, out);
}

int tvk_read_memory(std::span<const uint8_t> bytes, tvk_archive* out)
{
    uint32_t unpacked = 0;
    uint32_t packed = 0;
    if (tvk_read_header(bytes.data(), 0, bytes.size(), &unpacked, &packed) < 0) {
        return -1;
    }
    // Subtracting cannot wrap, since the header was just read from these bytes. Bytes after the
    // packed body are ignored.
    if (bytes.size() - TVK_HEADER_SIZE < packed) {
        return -1;
    }
    const uint8_t* start = bytes.data() + TVK_HEADER_SIZE;
    return unpack_body(std::vector<uint8_t>(start, start + packed), unpacked, packed, out);
}

// Case does not matter: "ab" and "AB" both give 33 for the first letter, then 33 * 61 + 66 - 32 =
// 2047.
int32_t tvk_name_hash(const char* name)
{
    uint32_t h = 0; // unsigned so the wrap is defined; the bits are the signed hash's
    for (const char* c = name; *c != '\0'; c++) {
        uint32_t upper = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(*c)));
        h = h * 61u + upper - 32u;
    }
    return static_cast<int32_t>(h);
}

// Names are not stored, so the first entry with the same hash wins. The result points into the
// archive's body and holds only while that buffer is neither changed nor freed.
int tvk_find_entry(tvk_archive* archive, const char* name, tvk_entry* out)
{
    const uint8_t* body = archive->data.data();
    size_t len = archive->data.size();
    uint16_t count = 0;
    if (buf_getu16(body, 0, len, &count) < 0) {
        return -1;
    }
    int32_t hash = tvk_name_hash(name);
    // The directory holds no offsets; an entry's position is the directory's end plus the packed
    // sizes before it. With three entries the data starts at 2 + 3 * 10 = 32, and after packed
    // sizes 100 and 50 the third lies at 182. The sum is 64-bit because 65535 entries of 24-bit
    // sizes overflow 32 bits.
    uint64_t offset = 2 + static_cast<uint64_t>(count) * TVK_DIR_ENTRY_SIZE;
    for (int i = 0; i < count; i++) {
        int32_t h = 0;
        uint32_t unpacked = 0;
        uint32_t packed = 0;
        if (tvk_read_entry(body, 2 + i * TVK_DIR_ENTRY_SIZE, len, &h, &unpacked, &packed) < 0) {
            return -1; // the directory runs past the body
        }
        if (h == hash) {
            if (offset > len || len - offset < packed) {
                return -1; // its data would reach past the body
            }
            out->hash = h;
            out->unpacked_size = unpacked;
            out->packed_size = packed;
            out->data = archive->data.data() + offset;
            // Drops the buffer an earlier unpack may have left in a reused entry.
            out->owned.clear();
            return 0;
        }
        offset += packed;
    }
    return -1;
}

int tvk_unpack_entry(tvk_entry* entry)
{
    if (entry->unpacked_size == entry->packed_size) {
        return 0;
    }
    // Unpacking into a local keeps the entry as it was on failure.
    std::vector<uint8_t> data;
    if (tvk_decompress(entry->data, entry->packed_size, entry->unpacked_size, &data) < 0) {
        return -1;
    }
    entry->owned = std::move(data);
    entry->data = entry->owned.data();
    // Equal sizes now mark the entry as unpacked, so a second call returns at once.
    entry->packed_size = entry->unpacked_size;
    return 0;
}

int tvk_decompress(const uint8_t* packed, size_t packed_len, size_t unpacked_len,
                   std::vector<uint8_t>* out)
{
    // bz_stream counts bytes in unsigned int, and the restored head must fit as well.
    if (packed_len > std::numeric_limits<unsigned int>::max() - sizeof(BZIP2_HEAD)
        || unpacked_len > std::numeric_limits<unsigned int>::max()) {
        return -1;
    }
    std::vector<uint8_t> input(packed_len + sizeof(BZIP2_HEAD));
    std::memcpy(input.data(), BZIP2_HEAD, sizeof(BZIP2_HEAD));
    if (packed_len > 0) {
        std::memcpy(input.data() + sizeof(BZIP2_HEAD), packed, packed_len);
    }
    std::vector<uint8_t> output(unpacked_len);

    bz_decoder dec;
    if (BZ2_bzDecompressInit(&dec.stream, 0, 0) != BZ_OK) {
        return -1;
    }
    dec.started = true;
    dec.stream.next_in = reinterpret_cast<char*>(input.data());
    dec.stream.avail_in = static_cast<unsigned int>(input.size());
    dec.stream.next_out = reinterpret_cast<char*>(output.data());
    dec.stream.avail_out = static_cast<unsigned int>(output.size());

    while (dec.stream.avail_out > 0) {
        unsigned int in_before = dec.stream.avail_in;
        unsigned int out_before = dec.stream.avail_out;
        int rc = BZ2_bzDecompress(&dec.stream);
        if (rc == BZ_STREAM_END) {
            if (dec.stream.avail_out > 0) {
                return -1; // the stream ended before the unpacked size
            }
            break;
        }
        if (rc != BZ_OK) {
            return -1;
        }
        // libbzip2 reports BZ_OK even when it has run out of input, so a truncated stream would
        // loop here forever.
        if (dec.stream.avail_in == in_before && dec.stream.avail_out == out_before) {
            return -1; // input used up: no further progress is possible
        }
    }
    *out = std::move(output);
    return 0;
}

int tvk_compress(std::span<const uint8_t> data, std::vector<uint8_t>* out)
{
    if (data.size() > TVK_MAX_SIZE) {
        return -1;
    }
    // bzip2's documented bound: 1% more plus 600 bytes.
    unsigned int room = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
    // For 1000 bytes that is 1000 + 10 + 600 = 1610. The compress call then overwrites room with
    // the length actually produced.
    std::vector<char> buf(room);
    std::vector<char> src(data.begin(), data.end());
    if (BZ2_bzBuffToBuffCompress(buf.data(), &room, src.data(),
                                 static_cast<unsigned int>(src.size()), 1, 0, 0)
        != BZ_OK) {
        return -1;
    }
    // Confirms the head is the one tvk_decompress will restore before it is cut off.
    if (room < sizeof(BZIP2_HEAD) || std::memcmp(buf.data(), BZIP2_HEAD, sizeof(BZIP2_HEAD)) != 0) {
        return -1;
    }
    out->assign(buf.begin() + sizeof(BZIP2_HEAD), buf.begin() + room);
    return 0;
}

int tvk_pack(std::span<const tvk_pack_item> items, bool compress_body, bool compress_entries,
             std::vector<uint8_t>* out)
{
    if (items.size() > 0xFFFF) {
        return -1;
    }
    std::vector<uint8_t> body;
    body.push_back(static_cast<uint8_t>(items.size() >> 8));
    body.push_back(static_cast<uint8_t>(items.size()));
    // The directory precedes all data yet needs each packed size, so the packed forms wait here
    // until the directory is complete.
    std::vector<std::vector<uint8_t>> stored(items.size());
    for (size_t i = 0; i < items.size(); i++) {
        const tvk_pack_item& item = items[i];
        if (item.data.size() > TVK_MAX_SIZE
            || pack_bytes(item.data, compress_entries, &stored[i]) < 0
            || stored[i].size() > TVK_MAX_SIZE) {
            return -1;
        }
        put_u32(&body, static_cast<uint32_t>(tvk_name_hash(item.name.c_str())));
        put_u24(&body, static_cast<uint32_t>(item.data.size()));
        put_u24(&body, static_cast<uint32_t>(stored[i].size()));
    }
    for (const std::vector<uint8_t>& s : stored) {
        body.insert(body.end(), s.begin(), s.end());
    }
    if (body.size() > TVK_MAX_SIZE) {
        return -1;
    }
    // The directory and entries are packed again as one block when compress_body is set,
    // independently of how the entries were packed.
    std::vector<uint8_t> packed;
    if (pack_bytes(body, compress_body, &packed) < 0 || packed.size() > TVK_MAX_SIZE) {
        return -1;
    }
    std::vector<uint8_t> file;
    put_u24(&file, static_cast<uint32_t>(body.size()));
    put_u24(&file, static_cast<uint32_t>(packed.size()));
    file.insert(file.end(), packed.begin(), packed.end());
    *out = std::move(file);
    return 0;
}
