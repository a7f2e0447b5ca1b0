// textures17.tvk: the textures of walls, floors, roofs and scenery, drawn by
// seeded generators; each is a one-frame sprite pack entry of 64 x 64 or
// 128 x 128 (transparent pixels become the holes of fences and windows).
#include <cmath>

#include "defs.h"
#include "draw.h"

namespace {

// Value noise in 0..1, tiling with the texture's side.
struct noise {
    int n = 8;
    std::vector<double> v;
    noise(int cells, art_rng& rng) : n(cells), v(size_t(cells * cells))
    {
        // Takes cells * cells draws from the shared generator, so the grid size also decides which
        // numbers later users of that generator get.
        for (double& x : v) {
            x = rng.unit();
        }
    }
    double at(double x, double y) const
    {
        int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        double fx = x - x0, fy = y - y0;
        // Wraps grid indices both ways, negative ones included: with n = 8, i = 8 reads cell 0 and
        // i = -1 reads cell 7. This is what makes opposite edges join when the sampled span is a
        // whole number of periods.
        auto c = [&](int i, int j) { return v[size_t(((j % n + n) % n) * n + (i % n + n) % n)]; };
        // Eases the blend so that its slope is zero at the grid points; a straight blend would
        // show creases along the cells.
        auto s = [](double t) { return t * t * (3 - 2 * t); };
        double a = c(x0, y0) + (c(x0 + 1, y0) - c(x0, y0)) * s(fx);
        double b = c(x0, y0 + 1) + (c(x0 + 1, y0 + 1) - c(x0, y0 + 1)) * s(fx);
        return a + (b - a) * s(fy);
    }
};

// Brightness steps are few so a texture stays within a pack's palette.
uint32_t tone(uint32_t base, double f)
{
    // Rounds to steps of 0.05, so 0.93 becomes 0.95. With the clamp, one base colour gives at most
    // 32 brightness levels.
    f = std::round(f * 20) / 20;
    return shade(base, std::clamp(f, 0.25, 1.8));
}

// Paints one texture by its art name. The same art, size, base and seed repeat the same picture,
// because all randomness comes from the one local generator.
image texture_image(const std::string& art, int size, uint32_t base, uint32_t seed)
{
    image im = image_new(size, size);
    art_rng rng(seed);
    // Coarse draws before fine, and strokes and blades continue the same sequence. Swapping these,
    // or changing a grid size, alters every texture that uses them.
    noise coarse(8, rng), fine(32, rng);
    // Scale of details against the 64-pixel form: 1 or 2 for the sizes build_textures lets
    // through.
    double k = size / 64.0;
    auto fill_noise = [&](double amount) {
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                // The weights add up to 1, so v stays in 0..1 and the brightness within amount / 2
                // of 1: an amount of 0.4 gives 0.8 to 1.2.
                double v = coarse.at(x * 8.0 / size, y * 8.0 / size) * 0.6 + fine.at(x * 32.0 / size, y * 32.0 / size) * 0.4;
                image_set(im, x, y, tone(base, 1 + (v - 0.5) * amount));
            }
        }
    };
    auto planks = [&](int boards, bool vertical) {
        int w = size / boards;
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                // a runs across the boards and b along them, so one loop serves both directions.
                int a = vertical ? x : y, b = vertical ? y : x;
                // When boards does not divide size, the remainder forms an extra narrow board: a
                // 64-pixel door with 5 boards has w = 12 and a sixth strip of 4 pixels.
                int board = a / w;
                // The noise is sampled ten times more slowly along the board than across it, which
                // stretches it into grain; board * 1.7 shifts the pattern so neighbours differ.
                double grain = std::sin(b * 0.35 / k + board * 1.7 + fine.at(a * 0.5, b * 0.05) * 4) * 0.08;
                double f = 0.9 + (board % 2) * 0.12 + grain;
                if (a % w == 0) {
                    f = 0.5;
                }
                image_set(im, x, y, tone(base, f));
            }
        }
    };
    auto stones = [&](int rows) {
        int h = size / rows;
        for (int y = 0; y < size; y++) {
            int row = y / h;
            int w = h * 2;
            // Odd rows move by half a stone. At size 64 with 4 rows, h is 16, w is 32 and the
            // shift is 16.
            int shift = (row % 2) * w / 2;
            for (int x = 0; x < size; x++) {
                // The wrap by size gives a stone cut by the right edge the same column, and so the
                // same shade, as its other half on the left.
                int col = ((x + shift) % size) / w;
                double f = 0.85 + ((row * 7 + col * 3) % 5) * 0.06 + (fine.at(x * 0.5, y * 0.5) - 0.5) * 0.2;
                int lx = (x + shift) % w, ly = y % h;
                // The tests run from joint to highlight to shadow, so a corner pixel that is both
                // top and right takes the highlight. Light top and left edges against dark bottom
                // and right ones make the stone look raised.
                if (lx == 0 || ly == 0) {
                    f = 0.45;
                } else if (lx == 1 || ly == 1) {
                    f += 0.15;
                } else if (lx == w - 1 || ly == h - 1) {
                    f -= 0.15;
                }
                image_set(im, x, y, tone(base, f));
            }
        }
    };
    if (art == "planks") {
        planks(4, true);
    } else if (art == "stones") {
        stones(4);
    } else if (art == "brick") {
        for (int y = 0; y < size; y++) {
            int h = size / 8, row = y / h;
            for (int x = 0; x < size; x++) {
                int w = h * 2, shift = (row % 2) * h;
                // Courses are size / 8 high and bricks twice as long, 16 x 8 at size 64. Mortar
                // has a fixed colour, so base tints only the bricks.
                bool mortar = y % h == 0 || (x + shift) % w == 0;
                image_set(im, x, y, mortar ? 0xB8B0A0 : tone(base, 0.9 + fine.at(x * 0.4, y * 0.4) * 0.25));
            }
        }
    } else if (art == "door") {
        planks(5, true);
        for (int y : {size / 5, size * 4 / 5}) {
            draw_rect(im, 4, y - 2, size - 5, y + 2, 0x404040);
        }
        draw_ellipse(im, size * 0.8, size * 0.5, 2.5 * k, 2.5 * k, 0xC8A040);
    } else if (art == "doorframe") {
        stones(4);
        // This paints opaque black, not a hole; the loop below turns it into transparent pixels.
        // At size 64 it covers columns 10..53 and rows 8..63.
        draw_rect(im, size / 6, size / 8, size - size / 6 - 1, size - 1, 0);    // the open doorway
        draw_rect(im, size / 6 - 3, size / 8 - 3, size / 6 - 1, size - 1, tone(base, 0.6));
        draw_rect(im, size - size / 6, size / 8 - 3, size - size / 6 + 2, size - 1, tone(base, 0.6));
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                // Clears every opaque black pixel of the picture, not just the doorway, so nothing
                // drawn before this loop may be pure black if it is to stay.
                if (image_get(im, x, y) == OPAQUE) {
                    im.px[size_t(y * size + x)] = 0;
                }
            }
        }
    } else if (art == "window") {
        stones(4);
        int x0 = size / 4, x1 = size * 3 / 4, y0 = size / 4, y1 = size * 5 / 8;
        for (int y = y0; y <= y1; y++) {
            for (int x = x0; x <= x1; x++) {
                // Zero is written straight to the pixels to make the opening transparent. The
                // crossbars must come after this loop, or it would erase them.
                im.px[size_t(y * size + x)] = 0;
            }
        }
        draw_rect(im, x0 - 2, y1 + 1, x1 + 2, y1 + 3, tone(base, 1.3));
        draw_rect(im, (x0 + x1) / 2 - 1, y0, (x0 + x1) / 2, y1, 0x5A3A1A);
        draw_rect(im, x0, (y0 + y1) / 2, x1, (y0 + y1) / 2 + 1, 0x5A3A1A);
    } else if (art == "fence" || art == "gate" || art == "opengate") {
        // Nothing fills the background here, so the gaps between posts and rails stay as image_new
        // left them. An open gate gets the two posts alone.
        bool open = art == "opengate";
        uint32_t post = tone(base, 0.8), rail = tone(base, 1.05);
        for (int px : {2, size - 7}) {
            draw_rect(im, px, 0, px + 4, size - 1, post);
            draw_rect(im, px, 0, px + 1, size - 1, tone(base, 1.2));
        }
        if (!open) {
            for (int ry : {size / 4, size * 5 / 8}) {
                draw_rect(im, 0, ry, size - 1, ry + int(3 * k), rail);
            }
            if (art == "gate") {
                // At size 64 the bars start at 12, 21, 30, 39 and 48, clear of the right post at
                // 57.
                for (int x = 12; x < size - 10; x += 9) {
                    draw_rect(im, x, size / 4, x + 3, size - 4, tone(base, 0.95));
                }
                draw_line(im, 8, size - 6, size - 9, size / 4 + 2, 3, tone(base, 0.85));
            }
        }
    } else if (art == "tiles") {
        int h = size / 8;
        for (int y = 0; y < size; y++) {
            int row = y / h, shift = (row % 2) * h;
            for (int x = 0; x < size; x++) {
                int ly = y % h;
                // Each course darkens downwards, from 1.1 to 0.75 at size 64, so it seems to lie
                // over the next; the -0.4 draws the joint between tiles.
                double f = 1.1 - ly * 0.4 / h + (((x + shift) % (2 * h)) == 0 ? -0.4 : 0) +
                           (fine.at(x * 0.3, y * 0.3) - 0.5) * 0.15;
                image_set(im, x, y, tone(base, f));
            }
        }
    } else if (art == "thatch") {
        fill_noise(0.3);
        for (int s = 0; s < size * 3; s++) {
            int x = rng.range(0, size - 1), y = rng.range(0, size - 1), l = rng.range(4, 10) * int(k);
            draw_line(im, x, y, x + rng.range(-1, 1), y + l, 1, tone(base, 0.7 + rng.unit() * 0.6));
        }
    } else if (art == "grass") {
        fill_noise(0.45);
        for (int s = 0; s < size * size / 12; s++) {
            int x = rng.range(0, size - 1), y = rng.range(0, size - 1);
            image_set(im, x, y, tone(base, 0.7 + rng.unit() * 0.7));
            image_set(im, x, y - 1, tone(base, 1.2));
        }
    } else if (art == "marble") {
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                // Noise inside the sine bends the diagonal bands into veins. Dividing by k keeps
                // as many bands at 128 as at 64.
                double v = std::sin((x + y) * 0.08 / k + coarse.at(x * 8.0 / size, y * 8.0 / size) * 6);
                bool seam = x % (size / 2) == 0 || y % (size / 2) == 0;
                image_set(im, x, y, tone(base, seam ? 0.7 : 0.92 + v * 0.08));
            }
        }
    } else if (art == "bark") {
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                double v = std::sin(x * 0.5 / k + coarse.at(x * 8.0 / size, y * 8.0 / size) * 5);
                image_set(im, x, y, tone(base, 0.85 + v * 0.2 + (fine.at(x * 32.0 / size, y * 32.0 / size) - 0.5) * 0.2));
            }
        }
    } else if (art == "leaves") {
        // Leaves are scattered with no fill beneath, 102 of them at size 64, so the spaces between
        // them stay unpainted.
        for (int s = 0; s < size * size / 40; s++) {
            double x = rng.range(0, size - 1), y = rng.range(0, size - 1);
            draw_ellipse(im, x, y, 3 * k, 2 * k, tone(base, 0.7 + rng.unit() * 0.6));
        }
    } else if (art == "water") {
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                // Two whole waves across and three down, with noise of the same period, let the
                // ripples meet at opposite edges.
                double v = std::sin(x * 2 * 3.14159 * 2 / size + coarse.at(x * 8.0 / size, y * 8.0 / size) * 3) *
                           std::sin(y * 2 * 3.14159 * 3 / size);
                image_set(im, x, y, tone(base, 1 + v * 0.15));
            }
        }
    } else {
        // The default art "noise" comes here, and so does any name without a branch above, with no
        // message.
        fill_noise(0.4);
    }
    return im;
}

} // namespace

// Draws and packs the textures in definition order. The index and archive grow together through
// the loop, and problems are gathered in ok so that one run reports them all.
bool build_textures(const build_context& c)
{
    std::vector<const supplement_line*> lines = defs_lines(*c.defs, "texture");
    archive_items a;
    pack_index index;
    bool ok = true;
    int small = 0;
    // A preview sheet of 10 by 2 cells, 130 pixels apart: the texture at k = 13 is drawn at 390,
    // 130.
    image montage = image_new(130 * 10, 130 * 2);
    for (size_t k = 0; k < lines.size(); k++) {
        const supplement_line* l = lines[k];
        int size = int(defs_number(l, "size", 64));
        if (size != 64 && size != 128) {
            content_fail(l->at, "texture %s: size=%d; textures are 64 or 128 square", l->name.c_str(), size);
            ok = false;
            // A refused size is skipped before painting; a bad overlay below is only reported, and
            // its texture is still drawn and packed.
            continue;
        }
        small += size == 64;
        std::string overlay = defs_value(l, "overlay", "");
        if (!overlay.empty() && defs_texture_number(*c.defs, overlay) < 0) {
            content_fail(l->at, "texture %s: overlay %s is no texture", l->name.c_str(), overlay.c_str());
            ok = false;
        }
        sprite_family f;
        f.name = l->name;
        f.cell_w = f.cell_h = size;
        f.at = l->at;
        uint32_t base = uint32_t(std::strtoul(defs_value(l, "colour", "808080").c_str(), nullptr, 16));
        f.frames.push_back(texture_image(defs_value(l, "art", "noise"), size, base,
                                         uint32_t(defs_number(l, "seed", long(k) + 1)) * 2654435761u));
        draw_image(montage, f.frames[0], int(k % 10) * 130, int(k / 10) * 130);
        std::vector<uint8_t> bytes;
        // pack_family stands before ok so that it still runs after an earlier failure.
        ok = pack_family(f, &index, &bytes) && ok;
        archive_add(&a, f.name + ".dat", std::move(bytes), l->at);
    }
    // lines.size() counts refused lines too, while small counts just those of size 64.
    if (lines.size() < 18 || small < 8) {
        content_fail({c.world_dir + "/client/definitions.txt", 0},
                     "%zu textures, %d of 64 x 64: the world needs 18 and 8 of them small", lines.size(), small);
        ok = false;
    }
    // Added after the loop, because each packed family may still extend the index.
    archive_add(&a, "index.dat", index.bytes, {"index.dat", 0});
    preview_image(montage, "textures");
    // The preview above is made even after errors, but the archive is written only when every
    // check passed.
    return ok && archive_write(a, c.out_dir + "/textures17.tvk", true, false);
}
