// A scene drawing into a small framebuffer through a real surface, and the
// models the scene tests build.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine_stub.h"
#include "model.h"
#include "scene.h"
#include "surface.h"
#include "utility.h"

class scene_fixture : public ::testing::Test {
protected:
    static constexpr int W = 128;   // view and framebuffer width
    static constexpr int H = 96;    // view height; the framebuffer has 12 rows more

    void SetUp() override {
        stub = &engine_stub_reset();
        init_sin_cos_tables();
        utility_srand(1);
        pixels.assign(static_cast<size_t>(W) * (H + 12), 0);
        stub->host.screen = {pixels.data(), W, H + 12};
        surface_new(&surf, W, H + 12, 100, &stub->host);
        scene_new(sc.get(), &surf, 100, 100, 50);
        scene_set_bounds(sc.get(), W, H);
        sc->clip_far_3d = 2400;
        sc->clip_far_2d = 2400;
        sc->fog_z_distance = 2300;
    }
    void TearDown() override { std::free(sc->scanlines); }

    // Looks at (0, 0, 0) from `distance` under the game's pitch.
    void look(int yaw, int distance, int pitch = 912) {
        scene_set_camera(sc.get(), 0, 0, 0, pitch, yaw, 0, distance);
    }

    void clear(uint32_t colour = 0) { std::fill(pixels.begin(), pixels.end(), colour); }
    uint32_t pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * W + x]; }
    const uint32_t* view() const { return pixels.data(); }

    engine_stub* stub = nullptr;
    std::vector<uint32_t> pixels;
    surface surf;
    std::unique_ptr<scene> sc = std::make_unique<scene>();
};

inline uint16_t* face_list(std::initializer_list<int> list) {
    auto* out = static_cast<uint16_t*>(std::malloc(list.size() * sizeof(uint16_t) + 1));
    int i = 0;
    for (int v : list) out[i++] = static_cast<uint16_t>(v);
    return out;
}

// A cube of side 2h centred on the origin whose six sides show `front`
// outside and `back` inside; fills[i] overrides side i's front when given.
inline void build_cube(game_model* m, int h, int front, int back = FACE_FILL_NONE,
                       const std::vector<int>& fills = {}) {
    game_model_new(m, 8, 6);
    for (int i = 0; i < 8; i++) {
        game_model_add_vertex(m, (i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
    }
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int i = 0; i < 6; i++) {
        const auto& f = sides[i];
        const int fill = i < static_cast<int>(fills.size()) ? fills[i] : front;
        game_model_add_face(m, 4, face_list({f[0], f[1], f[2], f[3]}), fill, back);
    }
}

// A flat square of side 2h on the ground plane (y = 0) facing up.
inline void build_square(game_model* m, int h, int fill) {
    game_model_new(m, 4, 1);
    game_model_add_vertex(m, -h, 0, -h);
    game_model_add_vertex(m, h, 0, -h);
    game_model_add_vertex(m, h, 0, h);
    game_model_add_vertex(m, -h, 0, h);
    game_model_add_face(m, 4, face_list({0, 1, 2, 3}), fill, fill);
}

// FNV-1a over the view's pixels.
inline uint32_t view_checksum(const std::vector<uint32_t>& pixels) {
    uint32_t h = 2166136261u;
    for (uint32_t p : pixels) {
        for (int i = 0; i < 4; i++) {
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 16777619u;
        }
    }
    return h;
}
