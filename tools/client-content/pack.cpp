// The container, sprite pack and TGA writers, with the limits the client's
// readers hold them to.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "archive.h"
#include "content.h"

namespace {
// Turns pictures into the client's binary formats and checks every format limit on the way. Named
// entries gather through archive_add and leave as one file through archive_write; a sprite_family
// becomes either a pixel entry plus a record in a shared pack_index, or a palette TGA sheet.
// Frames of a family share one palette in which index 0 means transparent. Failures go through
// content_fail, which prints the source place and sets a flag shared by the whole file, while the
// functions also return false. Previews are a side path that does nothing until preview_set_dir
// has been given a directory.
void draw_at(image& dst, const image& src, int x, int y)
{
    for (int j = 0; j < src.h; j++) {
        for (int i = 0; i < src.w; i++) {
            uint32_t p = src.px[size_t(j * src.w + i)];
            if (p & OPAQUE) {
                image_set(dst, x + i, y + j, p);
            }
        }
    }
}
} // namespace

namespace {

// Set by content_fail and never cleared here, so one failure marks the whole run.
bool g_failed = false;
// Empty means previews are off.
std::string g_preview_dir;

// The family's colours in first-seen order; index 0 stays the transparent key.
bool family_palette(const sprite_family& f, std::vector<uint32_t>* palette,
                    std::map<uint32_t, int>* index)
{
    for (const image& im : f.frames) {
        for (uint32_t p : im.px) {
            if ((p & OPAQUE) == 0) {
                continue;
            }
            uint32_t rgb = p & 0xFFFFFF;
            // Numbers start at 1 because 0 is the transparent index: with red seen first and blue
            // second, red gets 1 and blue 2, stored at palette[0] and palette[1].
            if (index->count(rgb) == 0) {
                (*index)[rgb] = static_cast<int>(palette->size()) + 1;
                palette->push_back(rgb);
            }
        }
    }
    // Checked after the whole scan, so the message can give the full number of colours.
    if (palette->size() > 255) {
        content_fail(f.at, "sprite %s has %zu colours; a pack holds 255 and the transparent one",
                     f.name.c_str(), palette->size());
        return false;
    }
    return true;
}

} // namespace

// Takes printf-style arguments and adds the newline itself. It only reports and records; the
// caller still has to return false or carry on.
void content_fail(const source_ref& at, const char* format, ...)
{
    if (at.line > 0) {
        std::fprintf(stderr, "%s:%d: ", at.file.c_str(), at.line);
    } else {
        std::fprintf(stderr, "%s: ", at.file.c_str());
    }
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    g_failed = true;
}

bool content_failed()
{
    return g_failed;
}

// Pixels start at 0, which has no OPAQUE bit, so a new image is fully transparent until something
// is drawn.
image image_new(int w, int h)
{
    image im;
    im.w = w;
    im.h = h;
    im.px.assign(size_t(w) * size_t(h), 0);
    return im;
}

// Keeps three parallel vectors in step: entry i has its name, bytes and source place at the same
// index, which archive_write relies on.
void archive_add(archive_items* a, const std::string& name, std::vector<uint8_t> bytes, const source_ref& at)
{
    a->names.push_back(name);
    a->data.push_back(std::move(bytes));
    a->at.push_back(at);
}

// Nothing is written to disk until all entries pass, and the entries are checked in one go so that
// a single run reports every bad one.
bool archive_write(const archive_items& a, const std::string& path, bool compress_body, bool stored_entries)
{
    bool ok = true;
    if (a.names.size() > 65535) {
        content_fail({path, 0}, "%zu entries; an archive holds 65535", a.names.size());
        return false;
    }
    std::map<int32_t, size_t> hashes;
    std::vector<tvk_pack_item> items;
    for (size_t i = 0; i < a.names.size(); i++) {
        int32_t h = tvk_name_hash(a.names[i].c_str());
        // emplace leaves an existing hash alone, so the iterator still points at the earlier entry
        // and the message can name both. The same name added twice is caught here too.
        auto [it, fresh] = hashes.emplace(h, i);
        if (!fresh) {
            content_fail(a.at[i], "entry %s has the name hash of %s", a.names[i].c_str(),
                         a.names[it->second].c_str());
            ok = false;
        }
        if (a.data[i].size() > TVK_MAX_SIZE) {
            content_fail(a.at[i], "entry %s is %zu bytes; sizes are 24-bit", a.names[i].c_str(), a.data[i].size());
            ok = false;
        }
        items.push_back({a.names[i], a.data[i]});
    }
    if (!ok) {
        return false;
    }
    std::vector<uint8_t> file;
    if (tvk_pack(items, compress_body, !stored_entries, &file) < 0) {
        content_fail({path, 0}, "the archive is too large (sizes are 24-bit)");
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        content_fail({path, 0}, "cannot create the file");
        return false;
    }
    bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose comes first in the expression so the file is closed even after a short write. Its
    // result counts because buffered bytes may only reach the disk, and fail, at that point.
    written = std::fclose(f) == 0 && written;
    if (!written) {
        content_fail({path, 0}, "cannot write the file");
        // Removes the partial file so that a later step cannot pick up a truncated archive.
        std::remove(path.c_str());
        return false;
    }
    std::printf("client-content: %s: %zu entries, %zu bytes\n", path.c_str(), a.names.size(), file.size());
    return true;
}

// Record in "index.dat": cell width, cell height (u16 each), palette size n
// (u8, with the transparent entry), n - 1 RGB triples, then per frame x and y
// offset (u8 each), width and height (u16 each) and layout 0 (rows).
// Pixel entry: u16 record offset, then each frame's trimmed rows of indices.
bool pack_family(const sprite_family& f, pack_index* index, std::vector<uint8_t>* out)
{
    std::vector<uint32_t> palette;
    std::map<uint32_t, int> colour_index;
    if (!family_palette(f, &palette, &colour_index)) {
        return false;
    }
    if (f.cell_w > 65535 || f.cell_h > 65535) {
        content_fail(f.at, "sprite %s: a cell of %dx%d", f.name.c_str(), f.cell_w, f.cell_h);
        return false;
    }
    // The record will start at the present end of the shared index; this offset heads the pixel
    // entry and is how the two are tied together.
    size_t offset = index->bytes.size();
    if (offset > 65535) {
        content_fail(f.at, "sprite %s: index.dat is already %zu bytes; records start below 65536",
                     f.name.c_str(), offset);
        return false;
    }
    std::vector<uint8_t> rec;
    put16(&rec, f.cell_w);
    put16(&rec, f.cell_h);
    put8(&rec, static_cast<int>(palette.size()) + 1);
    for (uint32_t c : palette) {
        put8(&rec, int(c >> 16) & 255);
        put8(&rec, int(c >> 8) & 255);
        put8(&rec, int(c) & 255);
    }
    out->clear();
    put16(out, static_cast<int>(offset));
    for (const image& im : f.frames) {
        // Starts as an inside-out box that the first opaque pixel corrects. Opaque columns 3 to 6
        // of a 10-wide frame end as x0 = 3, x1 = 6, stored as offset 3 and width 4; x1 still at -1
        // means no opaque pixel was found.
        int x0 = im.w, y0 = im.h, x1 = -1, y1 = -1;
        for (int y = 0; y < im.h; y++) {
            for (int x = 0; x < im.w; x++) {
                if (image_get(im, x, y) & OPAQUE) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        }
        if (x1 < 0) {
            x0 = y0 = 0;                 // an empty frame: one transparent pixel
            x1 = y1 = 0;
        }
        if (x0 > 255 || y0 > 255) {
            content_fail(f.at, "sprite %s: a frame starts at %d,%d in its cell; offsets are bytes",
                         f.name.c_str(), x0, y0);
            return false;
        }
        put8(&rec, x0);
        put8(&rec, y0);
        put16(&rec, x1 - x0 + 1);
        put16(&rec, y1 - y0 + 1);
        put8(&rec, 0);
        for (int y = y0; y <= y1; y++) {
            for (int x = x0; x <= x1; x++) {
                uint32_t p = image_get(im, x, y);
                // The lookup always finds its colour, since family_palette walked these same
                // frames; transparent pixels inside the box become 0.
                put8(out, (p & OPAQUE) ? colour_index[p & 0xFFFFFF] : 0);
            }
        }
    }
    if (offset + rec.size() > 65535) {
        content_fail(f.at, "sprite %s: index.dat would grow to %zu bytes; it holds 65535", f.name.c_str(),
                     offset + rec.size());
        return false;
    }
    // The record joins the shared index only after every check has passed, so a failed family
    // leaves the index as it was.
    index->bytes.insert(index->bytes.end(), rec.begin(), rec.end());
    return true;
}

// Header (little-endian): id length 0, colour map type 1, image type 1 or 9,
// map start 0, map length, map depth 24, origin 0,0, width, height, 8 bits a
// pixel, descriptor 0 (rows bottom-up). Map entries are blue, green, red.
bool tga_image(const image& im, int type, const source_ref& at, std::vector<uint8_t>* out)
{
    // The key colour takes slot 0, so the first drawn colour gets index 1 and no offset is needed
    // when numbering.
    std::vector<uint32_t> palette = {0xFF00FF};
    std::map<uint32_t, int> index;
    for (uint32_t p : im.px) {
        if ((p & OPAQUE) != 0 && index.count(p & 0xFFFFFF) == 0) {
            uint32_t rgb = p & 0xFFFFFF;
            // A drawn pixel of this colour could not be told from transparency by its map entry,
            // so it is refused.
            if (rgb == 0xFF00FF) {
                content_fail(at, "a drawn pixel is the transparent key 0xFF00FF");
                return false;
            }
            index[rgb] = static_cast<int>(palette.size());
            palette.push_back(rgb);
        }
    }
    if (palette.size() > 256) {
        content_fail(at, "a TGA picture has %zu colours; the map holds 255 and the key", palette.size() - 1);
        return false;
    }
    if (im.w > 65535 || im.h > 65535) {
        content_fail(at, "a TGA picture of %dx%d", im.w, im.h);
        return false;
    }
    auto le16 = [&](int v) {
        out->push_back(static_cast<uint8_t>(v));
        out->push_back(static_cast<uint8_t>(v >> 8));
    };
    out->clear();
    out->push_back(0);
    out->push_back(1);
    out->push_back(static_cast<uint8_t>(type));
    le16(0);
    le16(static_cast<int>(palette.size()));
    out->push_back(24);
    le16(0);
    le16(0);
    le16(im.w);
    le16(im.h);
    out->push_back(8);
    out->push_back(0);
    for (uint32_t c : palette) {
        out->push_back(static_cast<uint8_t>(c));
        out->push_back(static_cast<uint8_t>(c >> 8));
        out->push_back(static_cast<uint8_t>(c >> 16));
    }
    for (int y = im.h - 1; y >= 0; y--) {
        std::vector<uint8_t> row;
        for (int x = 0; x < im.w; x++) {
            uint32_t p = image_get(im, x, y);
            row.push_back(static_cast<uint8_t>((p & OPAQUE) ? index[p & 0xFFFFFF] : 0));
        }
        if (type == 1) {
            out->insert(out->end(), row.begin(), row.end());
            continue;
        }
        // run-length packets within the row: 0x80 | (n - 1) and one index, or
        // n - 1 and n literal indices, n up to 128
        size_t i = 0;
        // Packets are built from one row at a time and so never cross a row end. The row 5 5 5 7 8
        // 8 becomes 0x82 5, then 0x00 7, then 0x81 8.
        while (i < row.size()) {
            size_t run = 1;
            while (i + run < row.size() && run < 128 && row[i + run] == row[i]) {
                run++;
            }
            if (run >= 2) {
                out->push_back(static_cast<uint8_t>(0x80 | (run - 1)));
                out->push_back(row[i]);
                i += run;
                continue;
            }
            size_t lit = 1;
            // A literal packet stops just before two equal neighbours, leaving them to start a run
            // in the next pass. It holds at least one pixel, so the loop always moves on.
            while (i + lit < row.size() && lit < 128 &&
                   !(i + lit + 1 < row.size() && row[i + lit] == row[i + lit + 1])) {
                lit++;
            }
            out->push_back(static_cast<uint8_t>(lit - 1));
            out->insert(out->end(), row.begin() + long(i), row.begin() + long(i + lit));
            i += lit;
        }
    }
    return true;
}

// Lays the frames out row by row in equal cells and hands the sheet to tga_image, so all frames
// share one colour map and its limit of 255 colours.
bool tga_sheet(const sprite_family& f, int type, std::vector<uint8_t>* out)
{
    int cols = std::max(1, f.sheet_columns);
    int rows = std::max(1, f.sheet_rows);
    // Too many frames is an error unless sheet_cut is set; then the loop below drops those beyond
    // the grid.
    if (size_t(cols * rows) < f.frames.size() && !f.sheet_cut) {
        content_fail(f.at, "sprite %s: %zu frames do not fit a %dx%d sheet", f.name.c_str(), f.frames.size(),
                     cols, rows);
        return false;
    }
    image sheet = image_new(f.cell_w * cols, f.cell_h * rows);
    for (size_t k = 0; k < f.frames.size() && k < size_t(cols * rows); k++) {
        // With 3 columns and 32-pixel cells, frame 4 lands at column 1, row 1, which is pixel
        // 32,32.
        int ox = int(k % size_t(cols)) * f.cell_w;
        int oy = int(k / size_t(cols)) * f.cell_h;
        const image& im = f.frames[k];
        // Clipping to the cell keeps a larger frame from spilling into its neighbour or past the
        // sheet.
        for (int y = 0; y < im.h && y < f.cell_h; y++) {
            for (int x = 0; x < im.w && x < f.cell_w; x++) {
                sheet.px[size_t((oy + y) * sheet.w + ox + x)] = im.px[size_t(y * im.w + x)];
            }
        }
    }
    return tga_image(sheet, type, f.at, out);
}

void preview_set_dir(const std::string& dir)
{
    g_preview_dir = dir;
}

namespace {

// Bitwise CRC-32 in its reflected form. The result is not yet inverted; the caller applies the
// final complement.
uint32_t crc_of(const uint8_t* p, size_t n, uint32_t c = 0xFFFFFFFFu)
{
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) {
            // 0 - (c & 1) is all ones or all zeros, so the polynomial is mixed in only when the
            // bit shifted out was 1.
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
    }
    return c;
}

// A PNG of the picture (transparent pixels shown magenta), deflate in stored
// blocks: no compression library needed for a preview.
void write_png(const image& im, const std::string& path)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < im.h; y++) {
        // PNG puts a filter type before each row; 0 means the bytes are unfiltered.
        raw.push_back(0);
        for (int x = 0; x < im.w; x++) {
            uint32_t p = image_get(im, x, y);
            uint32_t c = (p & OPAQUE) ? p : 0xFF00FF;
            raw.push_back(uint8_t(c >> 16));
            raw.push_back(uint8_t(c >> 8));
            raw.push_back(uint8_t(c));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    // A stored block holds at most 65535 bytes, so 70000 bytes become blocks of 65535 and 4465,
    // the last one flagged 1. The off == 0 case still emits one final block for an empty picture.
    for (size_t off = 0; off < raw.size() || off == 0; off += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - off);
        z.push_back(off + n >= raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        // The format repeats the length as its complement.
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(off), raw.begin() + long(off + n));
        if (n == 0) {
            break;
        }
    }
    // Adler-32 over the uncompressed bytes, which ends the zlib stream; b goes in the high half.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32(&z, b << 16 | a);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    // The length counts the data alone, whereas the CRC also covers the four type letters.
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        put32(&png, uint32_t(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        put32(&png, ~crc_of(body.data(), body.size()));
    };
    std::vector<uint8_t> ihdr;
    put32(&ihdr, uint32_t(im.w));
    put32(&ihdr, uint32_t(im.h));
    // Eight bits a channel, colour type 2 (RGB without a palette), then default compression and
    // filter methods and no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    // A preview that cannot be opened is skipped without content_fail, so it does not fail the
    // run.
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), out);
        std::fclose(out);
    }
}

} // namespace

void preview_image(const image& im, const std::string& name)
{
    if (!g_preview_dir.empty()) {
        write_png(im, g_preview_dir + "/" + name + ".png");
    }
}

// Shows every frame, including those a cut sheet would drop.
void preview_family(const sprite_family& f)
{
    if (g_preview_dir.empty()) {
        return;
    }
    int cols = f.sheet_columns, rows = f.sheet_rows;
    // A grid that is unset or too small gives way to a single row: 5 frames with a 2x2 grid are
    // shown as 5x1. This also keeps cols above zero for the division below whenever there are
    // frames.
    if (cols * rows < int(f.frames.size())) {
        cols = int(f.frames.size());
        rows = 1;
    }
    image sheet = image_new(f.cell_w * cols, f.cell_h * rows);
    for (size_t k = 0; k < f.frames.size(); k++) {
        draw_at(sheet, f.frames[k], int(k % size_t(cols)) * f.cell_w, int(k / size_t(cols)) * f.cell_h);
    }
    preview_image(sheet, f.name);
}
