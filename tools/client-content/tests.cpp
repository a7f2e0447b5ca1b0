// OUT/tests/: files made to be refused, and pairs that must read alike, for
// the readers' tests: damaged archives, a pack whose record lies past its
// index, TGA headers breaking each requirement and a colour map cut short, a
// font whose ink lies past its blob, a sleep image whose runs overrun a row,
// one picture as TGA type 1 and type 9, and models of 255 and 256 vertices.
#include <filesystem>

#include "archive.h"
#include "content.h"
#include "draw.h"
#include "fonts.h"

bool model_ring(int vertices, std::vector<uint8_t>* out);   // models.cpp

namespace {

bool write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        content_fail({path, 0}, "cannot create the file");
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        content_fail({path, 0}, "cannot write the file");
    }
    return ok;
}

std::vector<uint8_t> stored_archive(const std::vector<tvk_pack_item>& items)
{
    std::vector<uint8_t> out;
    tvk_pack(items, false, false, &out);
    return out;
}

// A small picture with runs and single pixels, so both TGA forms have work.
image sample_picture()
{
    image im = image_new(40, 24);
    draw_rect(im, 0, 0, 39, 3, 0x203040);
    draw_ellipse(im, 20, 13, 12, 8, 0xC08040);
    draw_line(im, 2, 22, 37, 6, 1, 0x000000);
    for (int x = 0; x < 40; x += 3) {
        image_set(im, x, 20, 0xF0F0F0);
    }
    return im;
}

} // namespace

bool build_test_files(const build_context& c)
{
    std::string dir = c.out_dir + "/tests";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool ok = true;

    // archives: the body cut short, an entry running past the body, a
    // directory longer than the body
    std::vector<uint8_t> good = stored_archive({{"a.dat", {1, 2, 3, 4}}, {"b.dat", {5, 6, 7, 8, 9}}});
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    ok = write(dir + "/archive-truncated.tvk", cut) && ok;
    std::vector<uint8_t> big = good;
    big[6 + 2 + 10 + 4 + 2] = 0x40;      // b.dat's unpacked size low byte
    big[6 + 2 + 10 + 7 + 2] = 0x40;      // and its packed size: 64 bytes, past the body
    ok = write(dir + "/archive-entry-past-body.tvk", big) && ok;
    std::vector<uint8_t> dirs = good;
    dirs[6 + 1] = 9;                     // nine entries in a directory of two
    ok = write(dir + "/archive-directory-past-body.tvk", dirs) && ok;

    // a sprite pack whose pixel entry points past its index
    pack_index index;
    sprite_family fam;
    fam.name = "box";
    fam.cell_w = 4;
    fam.cell_h = 4;
    fam.frames.push_back(image_new(4, 4));
    draw_rect(fam.frames[0], 0, 0, 3, 3, 0x808080);
    fam.at = {"tests", 0};
    std::vector<uint8_t> pixels;
    ok = pack_family(fam, &index, &pixels) && ok;
    pixels[0] = 0x01;                    // record offset 256 + 0, past the short index
    ok = write(dir + "/pack-offset-past-index.tvk", stored_archive({{"index.dat", index.bytes}, {"box.dat", pixels}})) &&
         ok;

    // TGA: one good picture in both forms, then each header requirement broken
    std::vector<uint8_t> type1, type9;
    ok = tga_image(sample_picture(), 1, {"tests", 0}, &type1) && ok;
    ok = tga_image(sample_picture(), 9, {"tests", 0}, &type9) && ok;
    ok = write(dir + "/picture-type1.tga", type1) && ok;
    ok = write(dir + "/picture-type9.tga", type9) && ok;
    const struct {
        const char* name;
        int offset;
        int value;
    } broken[] = {{"tga-colour-map-type.tga", 1, 0}, {"tga-image-type.tga", 2, 2}, {"tga-map-start.tga", 3, 1},
                  {"tga-map-depth.tga", 7, 32},      {"tga-x-origin.tga", 8, 1},   {"tga-y-origin.tga", 10, 1},
                  {"tga-bits.tga", 16, 16}};
    for (const auto& b : broken) {
        std::vector<uint8_t> t = type1;
        t[size_t(b.offset)] = uint8_t(b.value);
        ok = write(dir + "/" + b.name, t) && ok;
    }
    std::vector<uint8_t> short_map(type1.begin(), type1.begin() + 18 + 5);
    ok = write(dir + "/tga-short-map.tga", short_map) && ok;

    // a font whose glyph 0 has its ink past the end of the blob
    if (fonts_load(c.world_dir)) {
        std::vector<uint8_t> font = font_blob(0);
        font[0] = 0x7F;
        ok = write(dir + "/font-ink-past-blob.tf", font) && ok;
    } else {
        ok = false;
    }

    // a sleep image (the message with its opcode first): row 0 of three runs,
    // then a row whose copy run goes past the row's end
    std::vector<uint8_t> sleep = {117, 100, 100, 55, 200, 200};
    ok = write(dir + "/sleep-run-past-row.bin", sleep) && ok;

    // models of 255 and 256 vertices: one-byte and two-byte vertex numbers
    std::vector<uint8_t> m255, m256;
    ok = model_ring(255, &m255) && model_ring(256, &m256) && ok;
    ok = write(dir + "/model-255.ob3", m255) && ok;
    ok = write(dir + "/model-256.ob3", m256) && ok;
    return ok;
}
