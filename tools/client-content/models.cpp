// models16.tvk: the 3D models of the world's scenery, from the model texts of
// world/client/models/. A text builds its model from a few solids:
//
//   box X0 Z0 Y0 X1 Z1 Y1 FILL          a block between two corners
//   cylinder X Z Y0 Y1 R0 R1 SIDES FILL an upright prism, radius R0 at Y0, R1 at Y1
//   cone X Z Y0 Y1 R SIDES FILL          a point at Y1 over a ring of radius R
//   ball X Z Y R SIDES FILL              a low ball (two rings and two points)
//   quad X Y Z X Y Z X Y Z X Y Z FILL    a flat face seen from both sides
//   frames N / frame K                   an animated model NAME1..NAMEN: lines
//                                        after "frame K" belong to frame K only
//
// Heights Y grow upward (the file keeps them negated, as the game's y grows
// downward); 128 units make a tile, the origin is the footprint's centre on the
// ground. FILL is a texture of the supplement, colour:RRGGBB or none. Solids
// face outward: the front of every face turns away from the solid's middle.
//
// The .ob3 layout (big-endian): vertex count V, face count F (u16 each); V x,
// V y, V z (s16 each); F face sizes (u8); F front fills, F back fills (s16);
// F shading bytes; then each face's vertex numbers, a byte each below 256
// vertices, else two bytes.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "defs.h"
#include "draw.h"

namespace {

constexpr int FILL_NONE = 32767;
constexpr double PI = 3.14159265358979;

struct vec {
    double x = 0, y = 0, z = 0;
};

struct mesh {
    std::vector<vec> v;                  // y downward, as stored
    std::vector<std::vector<int>> faces;
    std::vector<int> front, back;
    std::vector<uint8_t> smooth;
    std::vector<int> line;               // the source line of each face
    int current_line = 0;
};

int add_vertex(mesh& m, vec p)
{
    for (size_t i = 0; i < m.v.size(); i++) {
        if (std::lround(m.v[i].x) == std::lround(p.x) && std::lround(m.v[i].y) == std::lround(p.y) &&
            std::lround(m.v[i].z) == std::lround(p.z)) {
            return int(i);
        }
    }
    m.v.push_back(p);
    return int(m.v.size()) - 1;
}

// Adds a face turned so that the front looks away from `inside`; both sides
// drawn when `both`.
void add_face(mesh& m, std::vector<vec> pts, vec inside, int fill, bool both)
{
    vec c;
    for (const vec& p : pts) {
        c.x += p.x / double(pts.size());
        c.y += p.y / double(pts.size());
        c.z += p.z / double(pts.size());
    }
    vec e1{pts[1].x - pts[0].x, pts[1].y - pts[0].y, pts[1].z - pts[0].z};
    vec e2{pts[2].x - pts[0].x, pts[2].y - pts[0].y, pts[2].z - pts[0].z};
    vec n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    double out = n.x * (c.x - inside.x) + n.y * (c.y - inside.y) + n.z * (c.z - inside.z);
    if (out < 0) {
        std::reverse(pts.begin(), pts.end());
    }
    std::vector<int> idx;
    for (const vec& p : pts) {
        int k = add_vertex(m, p);
        if (std::find(idx.begin(), idx.end(), k) == idx.end()) {
            idx.push_back(k);
        }
    }
    if (idx.size() < 3) {
        return;                          // a point of a cone: nothing to draw
    }
    m.faces.push_back(idx);
    m.front.push_back(fill);
    m.back.push_back(both ? fill : FILL_NONE);
    m.smooth.push_back(0);
    m.line.push_back(m.current_line);
}

void draw_poly_flat(image& im, const std::vector<double>& xy, uint32_t c) { draw_poly(im, xy, c); }

vec at(double x, double height, double z) { return {x, -height, z}; }
vec at_point(double x, double height, double z) { return at(x, height, z); }

// An upright prism or cone from y0 to y1 with radii r0 and r1.
void add_prism(mesh& m, double x, double z, double y0, double y1, double r0, double r1, int sides, int fill)
{
    vec mid = at(x, (y0 + y1) / 2, z);
    std::vector<vec> bottom, top;
    for (int k = 0; k < sides; k++) {
        double a = 2 * PI * (k + 0.5) / sides;
        bottom.push_back(at(x + std::cos(a) * r0, y0, z + std::sin(a) * r0));
        top.push_back(at(x + std::cos(a) * r1, y1, z + std::sin(a) * r1));
    }
    for (int k = 0; k < sides; k++) {
        int j = (k + 1) % sides;
        add_face(m, {bottom[k], bottom[j], top[j], top[k]}, mid, fill, false);
    }
    if (r1 > 0.5) {
        add_face(m, top, mid, fill, false);
    }
    if (y0 > 0.5 && r0 > 0.5) {
        add_face(m, bottom, mid, fill, false);   // a floating solid shows its underside
    }
}

void add_box(mesh& m, double x0, double z0, double y0, double x1, double z1, double y1, int fill)
{
    vec mid = at((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
    vec c[8];
    for (int k = 0; k < 8; k++) {
        c[k] = at(k & 1 ? x1 : x0, k & 2 ? y1 : y0, k & 4 ? z1 : z0);
    }
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (int q = 0; q < 6; q++) {
        if (q == 2 && y0 < 0.5) {
            continue;                    // the bottom on the ground is never seen
        }
        add_face(m, {c[quads[q][0]], c[quads[q][1]], c[quads[q][2]], c[quads[q][3]]}, mid, fill, false);
    }
}

void add_ball(mesh& m, double x, double z, double y, double r, int sides, int fill)
{
    vec mid = at(x, y, z);
    vec top = at(x, y + r, z), bottom = at(x, y - r, z);
    std::vector<vec> up, down;
    for (int k = 0; k < sides; k++) {
        double a = 2 * PI * k / sides;
        up.push_back(at(x + std::cos(a) * r * 0.87, y + r * 0.45, z + std::sin(a) * r * 0.87));
        double b = a + PI / sides;
        down.push_back(at(x + std::cos(b) * r * 0.87, y - r * 0.45, z + std::sin(b) * r * 0.87));
    }
    for (int k = 0; k < sides; k++) {
        int j = (k + 1) % sides;
        add_face(m, {top, up[k], up[j]}, mid, fill, false);
        add_face(m, {up[k], down[k], up[j]}, mid, fill, false);
        add_face(m, {down[k], down[j], up[j]}, mid, fill, false);
        add_face(m, {bottom, down[j], down[k]}, mid, fill, false);
    }
}

bool parse_fill(const world_definitions& d, const std::string& w, const source_ref& at, int* out)
{
    if (w == "none") {
        *out = FILL_NONE;
        return true;
    }
    if (w.rfind("colour:", 0) == 0) {
        uint32_t rgb = uint32_t(std::strtoul(w.c_str() + 7, nullptr, 16));
        *out = -1 - (int(rgb >> 19 & 31) * 1024 + int(rgb >> 11 & 31) * 32 + int(rgb >> 3 & 31));
        return true;
    }
    int t = defs_texture_number(d, w);
    if (t < 0) {
        content_fail(at, "%s is no texture of the supplement (or colour:RRGGBB, none)", w.c_str());
        return false;
    }
    *out = t;
    return true;
}

// Reads a model text; frame 0 means a still model, else only that frame's lines.
bool read_model(const world_definitions& d, const std::string& path, int frame, mesh* m, int* frames)
{
    std::ifstream in(path);
    if (!in) {
        content_fail({path, 0}, "cannot read the model");
        return false;
    }
    std::string text;
    int line = 0, current = 0;
    bool ok = true;
    *frames = 0;
    while (std::getline(in, text)) {
        line++;
        source_ref at{path, line};
        m->current_line = line;
        size_t hash = text.find('#');
        if (hash != std::string::npos) {
            text.resize(hash);
        }
        std::istringstream ss(text);
        std::string key;
        if (!(ss >> key)) {
            continue;
        }
        std::vector<std::string> w;
        std::string word;
        while (ss >> word) {
            w.push_back(word);
        }
        auto num = [&](size_t i) { return std::strtod(w[i].c_str(), nullptr); };
        auto need = [&](size_t n) {
            if (w.size() != n) {
                content_fail(at, "%s takes %zu values", key.c_str(), n);
                ok = false;
                return false;
            }
            size_t numbers = key == "frames" || key == "frame" ? n : n - 1;   // the last is the fill
            for (size_t i = 0; i < numbers; i++) {
                char* end = nullptr;
                std::strtod(w[i].c_str(), &end);
                if (*end != '\0') {
                    content_fail(at, "%s: \"%s\" is not a number", key.c_str(), w[i].c_str());
                    ok = false;
                    return false;
                }
            }
            return true;
        };
        if (key == "frames") {
            if (need(1)) {
                *frames = int(num(0));
            }
            continue;
        }
        if (key == "frame") {
            if (need(1)) {
                current = int(num(0));
            }
            continue;
        }
        if (current != 0 && current != frame) {
            continue;
        }
        int fill = 0;
        if (key == "box" && need(7) && parse_fill(d, w[6], at, &fill)) {
            add_box(*m, num(0), num(1), num(2), num(3), num(4), num(5), fill);
        } else if (key == "cylinder" && need(8) && parse_fill(d, w[7], at, &fill)) {
            add_prism(*m, num(0), num(1), num(2), num(3), num(4), num(5), int(num(6)), fill);
        } else if (key == "cone" && need(7) && parse_fill(d, w[6], at, &fill)) {
            add_prism(*m, num(0), num(1), num(2), num(3), num(4), 0, int(num(5)), fill);
        } else if (key == "ball" && need(6) && parse_fill(d, w[5], at, &fill)) {
            add_ball(*m, num(0), num(1), num(2), num(3), int(num(4)), fill);
        } else if (key == "quad" && need(13) && parse_fill(d, w[12], at, &fill)) {
            std::vector<vec> pts;
            for (int k = 0; k < 4; k++) {
                pts.push_back(at_point(num(size_t(3 * k)), num(size_t(3 * k + 1)), num(size_t(3 * k + 2))));
            }
            add_face(*m, pts, at_point(0, -100000, 0), fill, true);
        } else if (key != "box" && key != "cylinder" && key != "cone" && key != "ball" && key != "quad") {
            content_fail(at, "unknown solid: %s", key.c_str());
            ok = false;
        } else {
            ok = false;
        }
    }
    return ok;
}


bool model_bytes(const mesh& m, const source_ref& at, std::vector<uint8_t>* out)
{
    if (m.v.size() > 65535 || m.faces.size() > 65535) {
        content_fail(at, "%zu vertices and %zu faces; a model holds 65535 of each", m.v.size(), m.faces.size());
        return false;
    }
    if (m.v.empty() && !m.faces.empty()) {
        content_fail(at, "faces without vertices");
        return false;
    }
    out->clear();
    put16(out, int(m.v.size()));
    put16(out, int(m.faces.size()));
    for (int axis = 0; axis < 3; axis++) {
        for (const vec& p : m.v) {
            double c = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
            long v = std::lround(c);
            if (v < -32768 || v > 32767) {
                content_fail(at, "a vertex lies at %ld; coordinates are 16-bit", v);
                return false;
            }
            put16(out, int(v));
        }
    }
    for (size_t k = 0; k < m.faces.size(); k++) {
        if (m.faces[k].size() > 255) {
            source_ref where = at;
            where.line = k < m.line.size() ? m.line[k] : 0;
            content_fail(where, "a face of %zu vertices; a face holds 255", m.faces[k].size());
            return false;
        }
        put8(out, int(m.faces[k].size()));
    }
    for (int f : m.front) {
        put16(out, f);
    }
    for (int f : m.back) {
        put16(out, f);
    }
    for (uint8_t s : m.smooth) {
        put8(out, s);
    }
    for (const std::vector<int>& f : m.faces) {
        for (int i : f) {
            if (m.v.size() < 256) {
                put8(out, i);
            } else {
                put16(out, i);
            }
        }
    }
    return true;
}

} // namespace

// A ring model of `vertices` vertices (a band of two rings), for the reader's
// two index widths.
bool model_ring(int vertices, std::vector<uint8_t>* out)
{
    mesh m;
    int sides = vertices / 2;
    for (int k = 0; k < sides; k++) {
        double a = 2 * PI * k / sides;
        m.v.push_back(at(std::cos(a) * 500, 0, std::sin(a) * 500));
        m.v.push_back(at(std::cos(a) * 500, 100 + (k % 7), std::sin(a) * 500));
    }
    if (vertices % 2 == 1) {
        m.v.push_back(at(0, 300, 0));
    }
    for (int k = 0; k < sides; k++) {
        int j = (k + 1) % sides;
        m.faces.push_back({2 * k, 2 * j, 2 * j + 1, 2 * k + 1});
        m.front.push_back(-1 - k);
        m.back.push_back(FILL_NONE);
        m.smooth.push_back(uint8_t(k % 3));
    }
    return model_bytes(m, {"ring", 0}, out);
}

namespace {

// A look at a model from above and aside, faces filled flat by their colour (a
// texture by its base colour) in depth order, only the side that faces the eye
// and has a fill: a model turned inside out shows at once (--preview only).
image render_preview(const world_definitions& d, const mesh& m)
{
    image im = image_new(128, 128);
    const double yaw = 0.6, pitch = 0.55, scale = 0.22;
    std::vector<vec> v;
    for (const vec& p : m.v) {
        double x1 = p.x * std::cos(yaw) + p.z * std::sin(yaw), z1 = -p.x * std::sin(yaw) + p.z * std::cos(yaw);
        v.push_back({x1, p.y * std::cos(pitch) - z1 * std::sin(pitch), p.y * std::sin(pitch) + z1 * std::cos(pitch)});
    }
    std::vector<std::string> textures;
    for (const supplement_line* l : defs_lines(d, "texture")) {
        textures.push_back(defs_value(l, "colour", "808080"));
    }
    struct drawn {
        double depth;
        size_t face;
        int fill;
        double light;
    };
    std::vector<drawn> list;
    for (size_t f = 0; f < m.faces.size(); f++) {
        const std::vector<int>& idx = m.faces[f];
        vec a = v[size_t(idx[0])], b = v[size_t(idx[1])], c = v[size_t(idx[2])];
        vec e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        vec n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        int fill = n.z < 0 ? m.front[f] : m.back[f];
        if (fill == FILL_NONE) {
            continue;
        }
        double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) + 1e-9;
        double light = std::fabs((-n.y * 0.7 - n.x * 0.3 - n.z * 0.5) / len);
        double depth = 0;
        for (int i : idx) {
            depth += v[size_t(i)].z / double(idx.size());
        }
        list.push_back({depth, f, fill, light});
    }
    std::sort(list.begin(), list.end(), [](const drawn& a, const drawn& b) { return a.depth > b.depth; });
    for (const drawn& dr : list) {
        uint32_t colour = 0x808080;
        if (dr.fill < 0) {
            int k = -1 - dr.fill;
            colour = uint32_t((k >> 10 & 31) << 19 | (k >> 5 & 31) << 11 | (k & 31) << 3);
        } else if (size_t(dr.fill) < textures.size()) {
            colour = uint32_t(std::strtoul(textures[size_t(dr.fill)].c_str(), nullptr, 16));
        }
        std::vector<double> pts;
        for (int i : m.faces[dr.face]) {
            pts.push_back(64 + v[size_t(i)].x * scale);
            pts.push_back(100 + v[size_t(i)].y * scale);
        }
        double f = 0.55 + 0.6 * dr.light;
        uint32_t c = uint32_t(std::min(255.0, (colour >> 16 & 255) * f)) << 16 |
                     uint32_t(std::min(255.0, (colour >> 8 & 255) * f)) << 8 | uint32_t(std::min(255.0, (colour & 255) * f));
        draw_poly_flat(im, pts, c);
    }
    return im;
}

} // namespace

bool build_models(const build_context& c)
{
    image montage = image_new(128 * 9, 128 * 5);
    int shown = 0;
    const world_definitions& d = *c.defs;
    std::string dir = c.world_dir + "/client/models";
    archive_items a;
    bool ok = true;
    std::vector<std::string> wanted;
    for (const loc_config& l : d.locs) {
        std::string name = l.model;
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        if (name != "na" && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
            wanted.push_back(name);
        }
    }
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (e.path().extension() == ".txt") {
            files.push_back(e.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> made;
    for (const std::string& path : files) {
        std::string base = std::filesystem::path(path).stem().string();
        mesh probe;
        int frames = 0;
        if (!read_model(d, path, 1, &probe, &frames)) {
            ok = false;
            continue;
        }
        for (int f = frames == 0 ? 0 : 1; f <= frames; f++) {
            mesh m;
            int n = 0;
            ok = read_model(d, path, f, &m, &n) && ok;
            std::string name = frames == 0 ? base : base + std::to_string(f);
            std::vector<uint8_t> bytes;
            ok = model_bytes(m, {path, 0}, &bytes) && ok;
            archive_add(&a, name + ".ob3", std::move(bytes), {path, 0});
            image look = render_preview(d, m);
            for (int y = 0; y < 128; y++) {
                for (int x = 0; x < 128; x++) {
                    uint32_t p = look.px[size_t(y * 128 + x)];
                    if (p != 0 && shown < 45) {
                        montage.px[size_t((shown / 9 * 128 + y) * montage.w + shown % 9 * 128 + x)] = p;
                    }
                }
            }
            shown++;
            made.push_back(name);
        }
    }
    // every model the scenery names and every animated frame the client asks for
    const char* animated[] = {"torcha2", "torcha3", "torcha4", "skulltorcha2", "skulltorcha3", "skulltorcha4",
                              "firea2", "firea3", "fireplacea2", "fireplacea3", "firespell2", "firespell3",
                              "lightning2", "lightning3", "clawspell2", "clawspell3", "clawspell4", "clawspell5",
                              "spellcharge2", "spellcharge3"};
    for (const char* n : animated) {
        wanted.push_back(n);
    }
    for (const std::string& n : wanted) {
        if (std::find(made.begin(), made.end(), n) == made.end()) {
            content_fail({dir, 0}, "no model text makes %s.ob3", n.c_str());
            ok = false;
        }
    }
    preview_image(montage, "models");
    return ok && archive_write(a, c.out_dir + "/models16.tvk", true, true);
}
