// A small PNG writer and reader over zlib, and the golden comparison.
#include "golden.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Closes the stream on every return path. unique_ptr skips the deleter for a null pointer, so a
// failed fopen never reaches fclose.
struct file_closer {
    void operator()(FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores its integers high byte first, so 258 goes out as 0, 0, 1, 2 on any host.
void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

uint32_t read_u32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
           | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// A chunk: length, type, data, CRC of type and data.
void put_chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
    put_u32(out, static_cast<uint32_t>(data.size()));
    // The CRC starts after the length field, so this offset is taken once the length is written
    // and before the type.
    size_t crc_from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + crc_from, static_cast<uInt>(out.size() - crc_from));
    put_u32(out, static_cast<uint32_t>(crc));
}

// Predicts a byte from its left (a), upper (b) and upper left (c) neighbours by taking the one
// nearest to a + b - c. With a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and
// 6, and b wins.
int paeth(int a, int b, int c)
{
    int p = a + b - c;
    int pa = std::abs(p - a);
    int pb = std::abs(p - b);
    int pc = std::abs(p - c);
    // Ties go to a, then b, then c. The PNG format fixes this order, and another one would decode
    // some pictures wrongly.
    if (pa <= pb && pa <= pc) {
        return a;
    }
    return pb <= pc ? b : c;
}

std::string golden_dir()
{
    return std::string(DHC_SOURCE_DIR) + "/game-client/tests/golden";
}

} // namespace

bool golden_write_png(const std::string& path, const uint32_t* pixels, int width, int height)
{
    if (width <= 0 || height <= 0) {
        return false;
    }
    // every row filter 0 (none), then RGB
    std::vector<uint8_t> raw;
    // Each row takes one filter byte and three bytes per pixel, so a 2 x 2 picture needs 14 bytes.
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
    for (int y = 0; y < height; y++) {
        raw.push_back(0);
        for (int x = 0; x < width; x++) {
            uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    // compressBound gives the worst case, so the buffer cannot be too small. compress2 then
    // replaces packed_size with the real length, and the resize below drops the unused tail.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
        return false;
    }
    packed.resize(packed_size);

    std::vector<uint8_t> header;
    put_u32(header, static_cast<uint32_t>(width));
    put_u32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8 bits, RGB, deflate, filters, no interlace

    std::vector<uint8_t> out(PNG_SIGNATURE, PNG_SIGNATURE + 8);
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});

    std::error_code ec;
    // A failure here is left to show up as a failed fopen. The error code overload keeps it from
    // throwing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    file_ptr f(std::fopen(path.c_str(), "wb"));
    return f && std::fwrite(out.data(), 1, out.size(), f.get()) == out.size();
}

// Returns false for a file it cannot read or does not support. width and height are set on success
// only, while pixels may already be overwritten when a bad row filter is met, so use the results
// only after true.
bool golden_read_png(const std::string& path, std::vector<uint32_t>* pixels, int* width,
                     int* height)
{
    file_ptr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        return false;
    }
    std::vector<uint8_t> file;
    uint8_t chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
        file.insert(file.end(), chunk, chunk + n);
    }
    if (file.size() < 8 || std::memcmp(file.data(), PNG_SIGNATURE, 8) != 0) {
        return false;
    }
    uint32_t w = 0;
    uint32_t h = 0;
    int channels = 0;
    std::vector<uint8_t> packed;
    // A chunk has 12 bytes besides its data: length, type and CRC. Requiring them here keeps the
    // subtraction in the length check from going below zero.
    for (size_t pos = 8; pos + 12 <= file.size();) {
        uint32_t len = read_u32(&file[pos]);
        if (len > file.size() - pos - 12) {
            return false;
        }
        const uint8_t* type = &file[pos + 4];
        const uint8_t* data = &file[pos + 8];
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (len != 13) {
                return false;
            }
            w = read_u32(data);
            h = read_u32(data + 4);
            // Accepts bit depth 8, colour type 2 (RGB) or 6 (RGBA), and no interlacing; the row
            // loop below relies on whole-byte samples and rows in plain order.
            if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[12] != 0) {
                return false;
            }
            channels = data[9] == 2 ? 3 : 4;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The IDAT chunks together hold one zlib stream that may be cut anywhere, so they are
            // joined before unpacking.
            packed.insert(packed.end(), data, data + len);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        pos += 12 + len;
    }
    // channels is still 0 when no IHDR was seen. The limit of 16384 a side keeps the buffer below
    // to about 1 GiB for RGBA.
    if (channels == 0 || w == 0 || h == 0 || w > 16384 || h > 16384) {
        return false;
    }
    size_t stride = static_cast<size_t>(w) * channels;
    std::vector<uint8_t> raw(static_cast<size_t>(h) * (stride + 1));
    uLongf raw_size = static_cast<uLongf>(raw.size());
    // raw_size goes in as the capacity and comes back as the length written. A stream that ends
    // early can still give Z_OK, hence the second test.
    if (uncompress(raw.data(), &raw_size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK
        || raw_size != raw.size()) {
        return false;
    }
    // undo the row filters in place
    std::vector<uint8_t> prev(stride, 0);
    pixels->assign(static_cast<size_t>(w) * h, 0);
    for (uint32_t y = 0; y < h; y++) {
        uint8_t filter = raw[y * (stride + 1)];
        uint8_t* row = &raw[y * (stride + 1) + 1];
        for (size_t i = 0; i < stride; i++) {
            // The left neighbour is the same channel one pixel back, so for RGB byte 3 looks at
            // byte 0. It must already be decoded, which is why the row is rebuilt from left to
            // right. Neighbours outside the picture count as 0, as does the row above the first.
            int a = i >= static_cast<size_t>(channels) ? row[i - channels] : 0;
            int b = prev[i];
            int c = i >= static_cast<size_t>(channels) ? prev[i - channels] : 0;
            int add = 0;
            switch (filter) {
            case 0: add = 0; break;
            case 1: add = a; break;
            case 2: add = b; break;
            // The sum is taken in int, so 255 and 255 average to 255 instead of wrapping first.
            case 3: add = (a + b) / 2; break;
            case 4: add = paeth(a, b, c); break;
            default: return false;
            }
            // Filter sums are modulo 256: 200 plus 100 is stored as 44.
            row[i] = static_cast<uint8_t>(row[i] + add);
        }
        // The next row predicts from decoded bytes, so the copy is made after the whole row is
        // done.
        std::memcpy(prev.data(), row, stride);
        for (uint32_t x = 0; x < w; x++) {
            // Steps by the channel count and reads three bytes, so the alpha of an RGBA file is
            // dropped.
            const uint8_t* p = row + static_cast<size_t>(x) * channels;
            (*pixels)[static_cast<size_t>(y) * w + x] =
                (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
        }
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

::testing::AssertionResult golden_match(const char* name, const uint32_t* pixels, int width,
                                        int height)
{
    std::string golden = golden_dir() + "/" + name + ".png";
    const char* update = std::getenv("UPDATE_GOLDEN");
    // Only the exact value "1" rewrites goldens; any other setting still compares.
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        if (!golden_write_png(golden, pixels, width, height)) {
            return ::testing::AssertionFailure() << "cannot write " << golden;
        }
        return ::testing::AssertionSuccess() << "rewrote " << golden;
    }
    std::string actual = std::string(DHC_BINARY_DIR) + "/golden-actual/" + name + ".png";
    std::vector<uint32_t> want;
    int w = 0;
    int h = 0;
    if (!golden_read_png(golden, &want, &w, &h)) {
        golden_write_png(actual, pixels, width, height);
        return ::testing::AssertionFailure()
               << "no readable golden " << golden << " (actual picture in " << actual
               << "; UPDATE_GOLDEN=1 writes it)";
    }
    // Must come before the pixel loop, which runs over the golden's size and indexes the caller's
    // pixels with it.
    if (w != width || h != height) {
        golden_write_png(actual, pixels, width, height);
        return ::testing::AssertionFailure() << name << ": golden is " << w << "x" << h
                                             << ", picture " << width << "x" << height
                                             << " (actual in " << actual << ")";
    }
    size_t differ = 0;
    size_t first = 0;
    for (size_t i = 0; i < want.size(); i++) {
        // The reader leaves the high byte 0, so the caller's high byte is masked off to keep it
        // from counting as a difference.
        if ((pixels[i] & 0xFFFFFF) != want[i]) {
            if (differ++ == 0) {
                first = i;
            }
        }
    }
    if (differ == 0) {
        return ::testing::AssertionSuccess();
    }
    golden_write_png(actual, pixels, width, height);
    char detail[128];
    // Turns the index back into a position: index 250 in a picture 100 wide is (50, 2).
    std::snprintf(detail, sizeof detail, "first at (%zu, %zu): %06X, golden %06X",
                  first % static_cast<size_t>(width), first / static_cast<size_t>(width),
                  pixels[first] & 0xFFFFFF, want[first]);
    return ::testing::AssertionFailure() << name << ": " << differ << " pixels differ, " << detail
                                         << " (actual in " << actual << ")";
}

::testing::AssertionResult golden_match(const char* name, const framebuffer& fb)
{
    // Pixels are indexed as y * width + x, so the framebuffer's rows must follow each other
    // without padding.
    return golden_match(name, fb.pixels, fb.width, fb.height);
}
