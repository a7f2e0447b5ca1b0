// tovik.tvk: the eight fonts and the loading logo.
//
// Every font is made from the one hand-drawn glyph set of world/client/
// glyphs.txt: a size's glyphs are the drawn ones enlarged (pixel-doubled
// twice with corner rounding, then averaged down to the size's cap height)
// and, for the bold sizes, thickened to the right.
//
// A font blob is 95 records of 9 signed bytes (ink offset in base 128 over
// bytes 0-2, width, height, x bearing, rise above the baseline, advance, and
// the line height + 1 in byte 8) followed by the ink, one byte a pixel.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "content.h"
#include "fonts.h"
#include "art.h"

namespace {

// The glyph order of the font blob: capitals, small letters, digits, then
// the signs; position 64 repeats the capital A.
const char GLYPH_ORDER[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!\"A$%^&*()-_=+[{]};:'@#~,<.>/?\\| ";
constexpr int GLYPHS = 95;
constexpr int BASE_ROWS = 9;             // rows of a drawn glyph
constexpr int BASE_CAP = 7;              // rows above the baseline

struct bitmap {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> ink;            // w * h, 1 inked
    int at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : ink[size_t(y * w + x)]; }
};

struct font_style {
    const char* entry;
    int cap;                             // rows of a capital
    int bold;                            // extra columns of thickness
    int line_height;                     // the drawer's line height for this slot
};

const font_style STYLES[8] = {
    {"h11p.tf", 7, 0, 12},  {"h12b.tf", 7, 1, 14},  {"h12p.tf", 8, 0, 14},  {"h13b.tf", 8, 1, 15},
    {"h14b.tf", 9, 1, 15},  {"h16b.tf", 11, 1, 19}, {"h20b.tf", 14, 2, 24}, {"h24b.tf", 17, 2, 29},
};

std::vector<bitmap> g_glyphs;            // the drawn set, by position in GLYPH_ORDER
std::vector<std::vector<uint8_t>> g_blobs;

// One pixel-doubling step that rounds diagonal steps instead of copying blocks.
bitmap double_size(const bitmap& b)
{
    bitmap o;
    o.w = b.w * 2;
    o.h = b.h * 2;
    o.ink.assign(size_t(o.w * o.h), 0);
    for (int y = 0; y < b.h; y++) {
        for (int x = 0; x < b.w; x++) {
            int p = b.at(x, y), a = b.at(x, y - 1), r = b.at(x + 1, y), l = b.at(x - 1, y), d = b.at(x, y + 1);
            int e[4] = {p, p, p, p};
            if (l == a && l != d && a != r) e[0] = a;
            if (a == r && a != l && r != d) e[1] = r;
            if (d == l && d != r && l != a) e[2] = l;
            if (r == d && r != a && d != l) e[3] = d;
            o.ink[size_t((2 * y) * o.w + 2 * x)] = uint8_t(e[0]);
            o.ink[size_t((2 * y) * o.w + 2 * x + 1)] = uint8_t(e[1]);
            o.ink[size_t((2 * y + 1) * o.w + 2 * x)] = uint8_t(e[2]);
            o.ink[size_t((2 * y + 1) * o.w + 2 * x + 1)] = uint8_t(e[3]);
        }
    }
    return o;
}

// The drawn glyph at a cap height of `cap` rows, thickened by `bold` columns.
bitmap glyph_at(const bitmap& g, int cap, int bold)
{
    bitmap s;
    if (cap == BASE_CAP) {
        s = g;
    } else {
        bitmap big = double_size(double_size(g));
        double scale = double(cap) / BASE_CAP;
        s.w = std::max(1, int(std::lround(g.w * scale)));
        s.h = int(std::lround(BASE_ROWS * scale));
        s.ink.assign(size_t(s.w * s.h), 0);
        for (int y = 0; y < s.h; y++) {
            for (int x = 0; x < s.w; x++) {
                // the share of inked fine pixels under this pixel
                double x0 = x * big.w / double(s.w), x1 = (x + 1) * big.w / double(s.w);
                double y0 = y * big.h / double(s.h), y1 = (y + 1) * big.h / double(s.h);
                int n = 0, k = 0;
                for (int fy = int(y0); fy < int(std::ceil(y1)); fy++) {
                    for (int fx = int(x0); fx < int(std::ceil(x1)); fx++) {
                        n++;
                        k += big.at(fx, fy);
                    }
                }
                s.ink[size_t(y * s.w + x)] = n > 0 && k * 2 >= n;
            }
        }
    }
    // thicken one column at a time to the right, leaving a one-pixel gap
    // between two strokes open so that m, w and the like stay readable
    for (int k = 0; k < bold; k++) {
        bitmap b;
        b.w = s.w + 1;
        b.h = s.h;
        b.ink.assign(size_t(b.w * b.h), 0);
        for (int y = 0; y < s.h; y++) {
            for (int x = 0; x < b.w; x++) {
                int v = s.at(x, y) | (s.at(x - 1, y) & (s.at(x + 1, y) ^ 1));
                b.ink[size_t(y * b.w + x)] = uint8_t(v);
            }
        }
        s = b;
    }
    return s;
}

bool read_glyphs(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        content_fail({path, 0}, "cannot read the glyphs");
        return false;
    }
    g_glyphs.assign(GLYPHS, bitmap{});
    std::vector<bool> seen(GLYPHS, false);
    std::string text;
    int line = 0;
    int current = -1;
    int current_line = 0;
    std::vector<std::string> rows;
    bool ok = true;
    auto finish = [&]() {
        if (current < 0) {
            return;
        }
        bitmap b;
        b.w = rows.empty() ? 0 : int(rows[0].size());
        b.h = BASE_ROWS;
        b.ink.assign(size_t(b.w * b.h), 0);
        if (rows.size() > size_t(BASE_ROWS)) {
            content_fail({path, current_line}, "a glyph has %zu rows; it holds %d", rows.size(), BASE_ROWS);
            ok = false;
        }
        for (size_t y = 0; y < rows.size() && y < size_t(BASE_ROWS); y++) {
            if (int(rows[y].size()) != b.w) {
                content_fail({path, current_line + int(y) + 1}, "rows of one glyph must be equally wide");
                ok = false;
                break;
            }
            for (int x = 0; x < b.w; x++) {
                b.ink[size_t(int(y) * b.w + x)] = rows[y][size_t(x)] == '#';
            }
        }
        g_glyphs[size_t(current)] = b;
        if (current == 0) {
            g_glyphs[64] = b;            // the second capital A
        }
    };
    while (std::getline(in, text)) {
        line++;
        if (text.empty() || text[0] == ';') {
            continue;
        }
        if (text.rfind("glyph ", 0) == 0) {
            finish();
            std::string ch = text.substr(6);
            char c = ch == "space" ? ' ' : ch.size() == 1 ? ch[0] : 0;
            const char* pos = c != 0 ? std::strchr(GLYPH_ORDER, c) : nullptr;
            if (pos == nullptr) {
                content_fail({path, line}, "no glyph of the fonts is \"%s\"", ch.c_str());
                ok = false;
                current = -1;
                continue;
            }
            current = int(pos - GLYPH_ORDER);
            if (seen[size_t(current)]) {
                content_fail({path, line}, "glyph \"%s\" is drawn twice", ch.c_str());
                ok = false;
            }
            seen[size_t(current)] = true;
            current_line = line;
            rows.clear();
            continue;
        }
        if (text.find_first_not_of("#.") != std::string::npos) {
            content_fail({path, line}, "a glyph row holds only '#' and '.'");
            ok = false;
            continue;
        }
        rows.push_back(text);
    }
    finish();
    for (int k = 0; k < GLYPHS; k++) {
        if (!seen[size_t(k)] && k != 64) {
            content_fail({path, 0}, "glyph \"%c\" is not drawn", GLYPH_ORDER[k]);
            ok = false;
        }
    }
    return ok;
}

// The font blob of one style; false after a refusal of a value the signed
// record bytes cannot hold.
bool make_font(const font_style& st, const std::string& path, std::vector<uint8_t>* out)
{
    std::vector<uint8_t> rec, ink;
    int baseline = st.cap;               // rows above the baseline in a scaled glyph
    int gap = std::max(1, int(std::lround(st.cap / 7.0)));
    bool ok = true;
    for (int k = 0; k < GLYPHS; k++) {
        bitmap g = glyph_at(g_glyphs[size_t(k)], st.cap, st.bold);
        int top = g.h, bottom = -1;
        for (int y = 0; y < g.h; y++) {
            for (int x = 0; x < g.w; x++) {
                if (g.at(x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        int width = g.w, height = 0, rise = 0;
        size_t offset = ink.size();
        if (bottom >= 0) {
            height = bottom - top + 1;
            rise = baseline - top;
            for (int y = top; y <= bottom; y++) {
                for (int x = 0; x < g.w; x++) {
                    ink.push_back(uint8_t(g.at(x, y)));
                }
            }
        } else {
            width = 0;                   // the space: nothing to draw
        }
        int advance = GLYPH_ORDER[k] == ' ' ? std::max(3, st.cap / 2 + 1) : g.w + gap;
        offset += size_t(GLYPHS * 9);
        if (offset >= (size_t(1) << 21) || width > 127 || height > 127 || advance > 127 || rise > 127 ||
            rise < -128) {
            content_fail({path, 0}, "%s glyph %d does not fit its signed record bytes", st.entry, k);
            ok = false;
        }
        put8(&rec, int(offset >> 14) & 127);
        put8(&rec, int(offset >> 7) & 127);
        put8(&rec, int(offset) & 127);
        put8(&rec, width);
        put8(&rec, height);
        put8(&rec, 0);                   // x bearing
        put8(&rec, rise);
        put8(&rec, advance);
        put8(&rec, st.line_height + 1);
    }
    out->assign(rec.begin(), rec.end());
    out->insert(out->end(), ink.begin(), ink.end());
    return ok;
}

} // namespace

bool fonts_load(const std::string& world_dir)
{
    if (!g_blobs.empty()) {
        return true;
    }
    std::string path = world_dir + "/client/glyphs.txt";
    if (!read_glyphs(path)) {
        return false;
    }
    bool ok = true;
    for (const font_style& st : STYLES) {
        g_blobs.emplace_back();
        ok = make_font(st, path, &g_blobs.back()) && ok;
    }
    return ok;
}

const std::vector<uint8_t>& font_blob(int font)
{
    return g_blobs[size_t(font)];
}

int font_text_width(int font, const std::string& text)
{
    const std::vector<uint8_t>& f = g_blobs[size_t(font)];
    int w = 0;
    for (char c : text) {
        const char* pos = std::strchr(GLYPH_ORDER, c);
        int k = pos != nullptr && c != 0 ? int(pos - GLYPH_ORDER) : 74;
        w += int8_t(f[size_t(k * 9 + 7)]);
    }
    return w;
}

void font_draw(image* im, int font, const std::string& text, int x, int baseline, uint32_t rgb)
{
    const std::vector<uint8_t>& f = g_blobs[size_t(font)];
    for (char c : text) {
        const char* pos = std::strchr(GLYPH_ORDER, c);
        int k = pos != nullptr && c != 0 ? int(pos - GLYPH_ORDER) : 74;
        const uint8_t* r = &f[size_t(k * 9)];
        int offset = r[0] * 16384 + r[1] * 128 + r[2];
        int w = int8_t(r[3]), h = int8_t(r[4]), bx = int8_t(r[5]), rise = int8_t(r[6]);
        for (int yy = 0; yy < h; yy++) {
            for (int xx = 0; xx < w; xx++) {
                if (f[size_t(offset + yy * w + xx)] != 0) {
                    image_set(*im, x + bx + xx, baseline - rise + yy, rgb);
                }
            }
        }
        x += int8_t(r[7]);
    }
}

image font_big_text(const std::string& text, int cap, int bold)
{
    int gap = std::max(1, cap / 7);
    std::vector<bitmap> gs;
    int w = 0;
    for (char ch : text) {
        const char* pos = std::strchr(GLYPH_ORDER, ch);
        int k = pos != nullptr && ch != 0 ? int(pos - GLYPH_ORDER) : 74;
        gs.push_back(glyph_at(g_glyphs[size_t(k)], cap, bold));
        w += ch == ' ' ? cap / 2 : gs.back().w + gap;
    }
    int h = gs.empty() ? 1 : gs[0].h;
    image im = image_new(std::max(1, w), h);
    int x = 0;
    for (size_t i = 0; i < gs.size(); i++) {
        for (int y = 0; y < gs[i].h; y++) {
            for (int xx = 0; xx < gs[i].w; xx++) {
                if (gs[i].at(xx, y)) {
                    image_set(im, x + xx, y, 0xFFFFFF);
                }
            }
        }
        x += text[i] == ' ' ? cap / 2 : gs[i].w + gap;
    }
    return im;
}

bool build_library(const build_context& c)
{
    if (!fonts_load(c.world_dir)) {
        return false;
    }
    archive_items a;
    source_ref at{c.world_dir + "/client/glyphs.txt", 0};
    std::vector<uint8_t> logo;
    if (!tga_image(logo_image(), 9, {c.world_dir + "/client", 0}, &logo)) {
        return false;
    }
    archive_add(&a, "logo.tga", std::move(logo), at);
    preview_image(logo_image(), "logo");
    image sample = image_new(520, 190);
    int y = 14;
    for (int k = 0; k < 8; k++) {
        font_draw(&sample, k, "The quick brown fox: 0123456789 @yel@ Jumps! ~ (x) [y] {z}", 2, y, 0xFFFF00);
        font_draw(&sample, k, STYLES[k].entry, 440, y, 0x00FFFF);
        y += STYLES[k].line_height + 2;
    }
    preview_image(sample, "fonts");
    image zoom = image_new(sample.w * 3 / 2, 130 * 3);
    for (int zy = 0; zy < zoom.h; zy++) {
        for (int zx = 0; zx < zoom.w; zx++) {
            zoom.px[size_t(zy * zoom.w + zx)] = sample.px[size_t((zy / 3) * sample.w + zx / 3)];
        }
    }
    preview_image(zoom, "fonts-zoom");
    for (int k = 0; k < 8; k++) {
        archive_add(&a, STYLES[k].entry, font_blob(k), at);
    }
    return archive_write(a, c.out_dir + "/tovik.tvk", true, false);
}
