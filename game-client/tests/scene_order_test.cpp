// Repairing the drawing order: the pair test's cases, the 100-place window
// and cycles that have no right order.
#include <cmath>
#include <random>

#include "scene_fixture.h"

namespace {

const int RED = scene_rgb_to_fill(200, 60, 40);

class scene_order_test : public scene_fixture {
protected:
    void SetUp() override {
        scene_fixture::SetUp();
        scene_set_camera(sc.get(), 0, 0, 0, 0, 0, 0, 0);
    }
    // A quad facing the eye, its box x0..x1, y0..y1 in world units at depth z
    // (at z = 512 world units are pixels); `tilt` adds depth along x.
    game_model* quad(int x0, int y0, int x1, int y1, int z, int bias, int tilt = 0) {
        auto m = std::make_unique<game_model>();
        game_model_new_with_flags(m.get(), 4, 1, false, false, true, false, false);
        game_model_add_vertex(m.get(), x0, y0, z);
        game_model_add_vertex(m.get(), x1, y0, z + tilt);
        game_model_add_vertex(m.get(), x1, y1, z + tilt);
        game_model_add_vertex(m.get(), x0, y1, z);
        game_model_add_face(m.get(), 4, face_list({0, 1, 2, 3}), RED, RED);
        m->depth_bias = static_cast<int16_t>(bias);
        scene_add_model(sc.get(), m.get());
        owned.push_back(std::move(m));
        return owned.back().get();
    }
    // A triangle whose depth grows along x: z = z0 + 2x.
    game_model* triangle(const int (&xy)[3][2], int z0, int bias) {
        auto m = std::make_unique<game_model>();
        game_model_new_with_flags(m.get(), 3, 1, false, false, true, false, false);
        for (const auto& p : xy) game_model_add_vertex(m.get(), p[0], p[1], z0 + 2 * p[0]);
        game_model_add_face(m.get(), 3, face_list({0, 1, 2}), RED, RED);
        m->depth_bias = static_cast<int16_t>(bias);
        scene_add_model(sc.get(), m.get());
        owned.push_back(std::move(m));
        return owned.back().get();
    }
    int position(const game_model* m) const {
        for (int i = 0; i < sc->polygon_count; i++) {
            if (sc->polygons[i]->owner_model == m) return i;
        }
        return -1;
    }
    std::vector<std::unique_ptr<game_model>> owned;
};

// The depth sort: depth 0 first, then farthest first, equal depths in the
// order they were gathered (boxes apart, so the repair moves nothing).
TEST_F(scene_order_test, the_sort_is_stable_with_depth_zero_first) {
    game_model* a = quad(-60, -20, -40, 0, 500, 0);
    game_model* b = quad(-30, -20, -10, 0, 512, -512);   // depth 0
    game_model* c = quad(0, -20, 20, 0, 700, 0);
    game_model* d = quad(30, -20, 50, 0, 500, 0);
    game_model* e = quad(30, 10, 50, 30, 600, -100);      // ties with a and d
    scene_render(sc.get());
    ASSERT_EQ(sc->polygon_count, 5);
    EXPECT_EQ(position(b), 0);
    EXPECT_EQ(position(c), 1);
    EXPECT_EQ(position(a), 2);
    EXPECT_EQ(position(d), 3);
    EXPECT_EQ(position(e), 4);
    EXPECT_LT(scene_polygon_compare(sc->polygons[0], sc->polygons[1]), 0);
    EXPECT_GT(scene_polygon_compare(sc->polygons[2], sc->polygons[1]), 0);
    EXPECT_EQ(scene_polygon_compare(sc->polygons[2], sc->polygons[3]), 0);
}

// P is sorted first by its bias though Q lies wholly beyond it.
TEST_F(scene_order_test, a_polygon_wholly_beyond_is_drawn_first) {
    game_model* p = quad(-20, -20, 20, 20, 512, 2000);
    game_model* q = quad(-30, -30, 30, 30, 700, 0);
    scene_render(sc.get());
    ASSERT_EQ(sc->polygon_count, 2);
    EXPECT_EQ(position(q), 0);
    EXPECT_EQ(position(p), 1);
}

// Depth ranges that interleave and planes that agree leave the outlines to
// decide: overlapping outlines are reordered, ones apart in overlapping
// boxes are not.
TEST_F(scene_order_test, the_outlines_decide_the_last_case) {
    const int near_half[3][2] = {{-40, -40}, {20, -40}, {-40, 20}};
    const int far_apart[3][2] = {{40, 40}, {-20, 40}, {40, -20}};
    const int far_over[3][2] = {{-30, -30}, {30, -30}, {0, 30}};
    for (bool overlap : {true, false}) {
        scene_clear(sc.get());
        owned.clear();
        game_model* p = triangle(near_half, 600, 2000);
        game_model* q = triangle(overlap ? far_over : far_apart, 650, 0);
        scene_render(sc.get());
        ASSERT_EQ(sc->polygon_count, 2);
        const scene_polygon* pp = sc->polygons[position(p)];
        const scene_polygon* qp = sc->polygons[position(q)];
        EXPECT_LT(pp->depth_min, qp->depth_max);   // nothing decided before the outlines
        EXPECT_LE(qp->depth_min, pp->depth_max);
        EXPECT_EQ(scene_polygons_ordered(sc.get(), pp, qp), overlap ? 0 : 1) << overlap;
        EXPECT_EQ(position(q) < position(p), overlap) << overlap;
    }
}

TEST_F(scene_order_test, touching_boxes_and_coplanar_polygons_keep_their_order) {
    // boxes that only touch: p.max_x == q.min_x
    game_model* p = quad(-20, -20, 0, 20, 512, 2000);
    game_model* q = quad(0, -20, 20, 20, 700, 0);
    scene_render(sc.get());
    EXPECT_EQ(position(p), 0);
    EXPECT_EQ(position(q), 1);
    EXPECT_EQ(scene_polygons_ordered(sc.get(), sc->polygons[1], sc->polygons[0]), 1);

    // two overlapping polygons in one plane: nothing lies clearly in front
    scene_clear(sc.get());
    owned.clear();
    game_model* a = quad(-20, -20, 20, 20, 600, 2000, 100);
    game_model* b = quad(0, -10, 30, 30, 600, 0, 100);
    b->vertex_z[0] = static_cast<int16_t>(600 + 100 * 20 / 40);   // on a's plane
    b->vertex_z[3] = b->vertex_z[0];
    b->vertex_z[1] = b->vertex_z[2] = static_cast<int16_t>(600 + 100 * 50 / 40);
    scene_render(sc.get());
    EXPECT_EQ(position(a), 0);
    EXPECT_EQ(position(b), 1);
}

// The scan looks 100 places ahead: Q at place 100 is repaired, at 101 not.
TEST_F(scene_order_test, the_window_of_one_hundred_places) {
    for (int fillers : {99, 100}) {
        scene_clear(sc.get());
        owned.clear();
        game_model* p = quad(-20, -20, 20, 20, 512, 3000);
        // small squares away from p, one model of `fillers` faces sorted between
        auto filler = std::make_unique<game_model>();
        game_model_new_with_flags(filler.get(), 4, fillers, false, false, true, false, false);
        game_model_add_vertex(filler.get(), 30, 30, 512);
        game_model_add_vertex(filler.get(), 34, 30, 512);
        game_model_add_vertex(filler.get(), 34, 34, 512);
        game_model_add_vertex(filler.get(), 30, 34, 512);
        for (int i = 0; i < fillers; i++) {
            game_model_add_face(filler.get(), 4, face_list({0, 1, 2, 3}), RED, RED);
        }
        filler->depth_bias = 1000;
        scene_add_model(sc.get(), filler.get());
        owned.push_back(std::move(filler));
        game_model* q = quad(-30, -30, 30, 30, 700, 0);
        scene_render(sc.get());
        ASSERT_EQ(sc->polygon_count, fillers + 2);
        if (fillers == 99) EXPECT_LT(position(q), position(p)) << fillers;
        else EXPECT_EQ(position(p), 0) << fillers;
    }
}

TEST_F(scene_order_test, one_polygon_needs_no_repair) {
    game_model* p = quad(-20, -20, 20, 20, 512, 0);
    scene_render(sc.get());
    EXPECT_EQ(position(p), 0);
}

// Three sticks, each lying over the next: no order is right, and the repair
// still ends. So does a heap of random overlapping triangles.
TEST_F(scene_order_test, cycles_end) {
    for (int k = 0; k < 3; k++) {
        const double a = k * 2.0943951;
        const double dx = std::cos(a), dy = std::sin(a), nx = -dy, ny = dx;
        auto m = std::make_unique<game_model>();
        game_model_new_with_flags(m.get(), 4, 1, false, false, true, false, false);
        for (int c = 0; c < 4; c++) {
            const double t = (c == 0 || c == 3) ? -40 : 40;
            const double w = (c < 2) ? -4 : 4;
            game_model_add_vertex(m.get(), static_cast<int>(15 * nx + t * dx + w * nx),
                                  static_cast<int>(15 * ny + t * dy + w * ny),
                                  static_cast<int>(600 + 2 * t));
        }
        game_model_add_face(m.get(), 4, face_list({0, 1, 2, 3}), RED, RED);
        scene_add_model(sc.get(), m.get());
        owned.push_back(std::move(m));
    }
    scene_render(sc.get());
    EXPECT_EQ(sc->polygon_count, 3);

    scene_clear(sc.get());
    owned.clear();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> xy(-60, 60), z(500, 800);
    auto m = std::make_unique<game_model>();
    game_model_new_with_flags(m.get(), 900, 300, false, false, true, false, false);
    for (int f = 0; f < 300; f++) {
        int v[3];
        for (int& i : v) i = game_model_add_vertex(m.get(), xy(random), xy(random), z(random));
        game_model_add_face(m.get(), 3, face_list({v[0], v[1], v[2]}), RED, RED);
    }
    scene_add_model(sc.get(), m.get());
    scene_render(sc.get());
    EXPECT_GT(sc->polygon_count, 250);
    owned.push_back(std::move(m));
}

}  // namespace
