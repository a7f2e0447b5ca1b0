// Repairing the drawing order after the depth sort: a forward scan that
// looks up to 100 places ahead of each polygon for a later one that overlaps
// it on screen and lies behind it, the pair test that decides whether one
// polygon may be drawn before another, and the reordering of a stretch.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "scene.h"

namespace {

// Pair tests a top-level reorder may spend; cycles of mutually overlapping
// polygons have no right order and would otherwise keep it turning.
constexpr int REORDER_BUDGET = 20000;

bool boxes_overlap(const scene_polygon* a, const scene_polygon* b) {
    return a->screen_min_x < b->screen_max_x && b->screen_min_x < a->screen_max_x &&
           a->screen_min_y < b->screen_max_y && b->screen_min_y < a->screen_max_y;
}

int32_t wrap_dot(int32_t dx, int32_t dy, int32_t dz, const scene_polygon* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(dy) * static_cast<uint32_t>(p->normal_y) +
                                static_cast<uint32_t>(dx) * static_cast<uint32_t>(p->normal_x) +
                                static_cast<uint32_t>(dz) * static_cast<uint32_t>(p->normal_z));
}

// The polygon's vertices in camera space and on screen.
struct face_ref {
    const game_model* m;
    const uint16_t* v;
    int n;
};

face_ref face_of(const scene_polygon* p) {
    const game_model* m = p->owner_model;
    return {m, m->face_vertices[p->face], m->face_vertex_count[p->face]};
}

// Side of X's plane the vertices of `of` lie on, beyond X's tolerance:
// +1 wanted for "clearly in front", -1 for "clearly behind".
bool any_clearly(const scene_polygon* of, const scene_polygon* x, int side) {
    if (x->plane_d == 0) return false;
    const face_ref fx = face_of(x), fo = face_of(of);
    const int32_t m = fx.m->face_normal_magnitude[x->face];
    const int x0 = fx.v[0];
    const int32_t px = fx.m->view_x[x0], py = fx.m->view_y[x0], pz = fx.m->view_z[x0];
    for (int i = 0; i < fo.n; i++) {
        const int vi = fo.v[i];
        const int32_t d = wrap_dot(px - fo.m->view_x[vi], py - fo.m->view_y[vi],
                                   pz - fo.m->view_z[vi], x);
        const bool front = (d > m && x->plane_d > 0) || (d < -m && x->plane_d < 0);
        const bool behind = (d < -m && x->plane_d > 0) || (d > m && x->plane_d < 0);
        if (side > 0 ? front : behind) return true;
    }
    return false;
}

struct outline {
    int n = 0;
    int x[SCENE_MAX_FACE_VERTICES + 4];
    int y[SCENE_MAX_FACE_VERTICES + 4];
    int top = 0;
    int max_y = 0;
};

// A billboard's outline is its foot-to-top strip widened by 20 pixels.
void outline_of(const scene* s, const scene_polygon* p, outline& o) {
    const face_ref f = face_of(p);
    if (p->owner_model == s->sprite_model && f.n == 2) {
        const int fx = f.m->screen_x[f.v[0]], fy = f.m->screen_y[f.v[0]];
        const int tx = f.m->screen_x[f.v[1]], ty = f.m->screen_y[f.v[1]];
        o.n = 4;
        o.x[0] = fx - SCENE_BILLBOARD_MARGIN;
        o.y[0] = fy;
        o.x[1] = tx - SCENE_BILLBOARD_MARGIN;
        o.y[1] = ty;
        o.x[2] = tx + SCENE_BILLBOARD_MARGIN;
        o.y[2] = ty;
        o.x[3] = fx + SCENE_BILLBOARD_MARGIN;
        o.y[3] = fy;
    } else {
        o.n = f.n;
        for (int i = 0; i < f.n; i++) {
            o.x[i] = f.m->screen_x[f.v[i]];
            o.y[i] = f.m->screen_y[f.v[i]];
        }
    }
    o.top = 0;
    o.max_y = o.y[0];
    for (int i = 1; i < o.n; i++) {
        if (o.y[i] < o.y[o.top]) o.top = i;
        o.max_y = std::max(o.max_y, o.y[i]);
    }
}

// One side of an outline followed down from its top vertex.
struct chain {
    const outline* o;
    int dir;     // +1 forward through the indices, -1 backward
    int p;       // vertex the current edge starts at
    int q;       // vertex it runs to
    int steps;   // edges passed; a chain never passes more than the outline has

    int wrap(int i) const { return (i + o->n) % o->n; }
    void start(const outline* of, int direction) {
        o = of;
        dir = direction;
        p = of->top;
        q = wrap(p + dir);
        steps = 0;
    }
    bool open() const { return steps < o->n; }
    // moves on while the edge ends above the row (or, with `inclusive`, on it)
    void seek(int row, bool inclusive) {
        while (open() && (o->y[q] < row || (inclusive && o->y[q] == row))) {
            p = q;
            q = wrap(q + dir);
            steps++;
        }
    }
    int x_at(int row) const {
        const int yp = o->y[p], yq = o->y[q];
        if (yq == yp) return o->x[p];
        return static_cast<int>(o->x[p] + static_cast<int64_t>(row - yp) * (o->x[q] - o->x[p]) / (yq - yp));
    }
};

// Whether the projected outlines of a and b overlap, by a sweep down their
// common rows that keeps b on the side of a it started on.
bool outlines_overlap(const scene* s, const scene_polygon* pa, const scene_polygon* pb) {
    outline a, b;
    outline_of(s, pa, a);
    outline_of(s, pb, b);
    if (a.n < 2 || b.n < 2) return false;
    const int a_top = a.y[a.top], b_top = b.y[b.top];
    if (a.max_y <= b_top || b.max_y <= a_top) return false;
    const bool b_higher = b_top <= a_top;
    const int row0 = std::max(a_top, b_top);
    chain af, ab, bf, bb;
    af.start(&a, 1);
    ab.start(&a, -1);
    bf.start(&b, 1);
    bb.start(&b, -1);

    const outline& low = b_higher ? a : b;
    chain& high_f = b_higher ? bf : af;
    chain& high_b = b_higher ? bb : ab;
    high_f.seek(row0, false);
    high_b.seek(row0, false);
    const int hb = high_b.x_at(row0), hf = high_f.x_at(row0);
    const int low_x = low.x[low.top];
    if (low_x > std::min(hb, hf) && low_x < std::max(hb, hf)) return true;
    if (b_higher && low_x == hb && hf < hb) return true;
    const bool b_right = b_higher ? low_x < std::max(hb, hf) : low_x > std::min(hb, hf);

    const int stop = std::min(a.max_y, b.max_y);
    int row = row0;
    while (row < stop) {
        chain* chains[4] = {&af, &ab, &bf, &bb};
        int next = INT_MAX;
        for (chain* c : chains) {
            c->seek(row, true);
            if (c->open()) next = std::min(next, c->o->y[c->q]);
        }
        next = std::min(next, stop);
        if (next <= row) break;
        row = next;
        const int ax1 = af.x_at(row), ax2 = ab.x_at(row);
        const int bx1 = bf.x_at(row), bx2 = bb.x_at(row);
        const bool apart = b_right ? std::min(bx1, bx2) >= std::max(ax1, ax2)
                                   : std::max(bx1, bx2) <= std::min(ax1, ax2);
        if (!apart) return true;
    }
    return false;
}

int reorder(scene* s, scene_polygon** list, int start, int end, int& budget) {
    for (;;) {
        // forward: carry list[start] on while what follows may go before it
        scene_polygon* a = list[start];
        int p = start;
        for (int k = start + 1; k <= end; k++) {
            if (--budget < 0 || !scene_polygons_ordered(s, list[k], a)) break;
            list[k - 1] = list[k];
            list[k] = a;
            p = k;
            if (k == end) {
                s->order_low = end;
                s->order_high = end - 1;
                return 1;
            }
        }
        // backward: carry list[end] back while it may go before what precedes
        scene_polygon* z = list[end];
        int q = end;
        for (int m = end - 1; m >= p; m--) {
            if (--budget < 0 || !scene_polygons_ordered(s, z, list[m])) break;
            list[m + 1] = list[m];
            list[m] = z;
            q = m;
            if (m == p) {
                s->order_low = p + 1;
                s->order_high = p;
                return 1;
            }
        }
        if (p + 1 >= q || budget < 0) {
            s->order_low = p;
            s->order_high = q;
            return 0;
        }
        if (!reorder(s, list, p + 1, q, budget)) {
            s->order_low = p;
            return 0;
        }
        end = s->order_high;
        start = p;
    }
}

}  // namespace

// Nonzero when a may be drawn before b: first the cheap box and depth
// tests, then the planes, last the outlines.
int scene_polygons_ordered(const scene* s, const scene_polygon* a, const scene_polygon* b) {
    if (!boxes_overlap(a, b) || a->depth_min >= b->depth_max) return 1;
    if (b->depth_min > a->depth_max) return 0;
    if (!any_clearly(a, b, +1)) return 1;
    if (!any_clearly(b, a, -1)) return 1;
    return outlines_overlap(s, a, b) ? 0 : 1;
}

int scene_polygons_reorder(scene* s, scene_polygon** list, int start, int end) {
    int budget = REORDER_BUDGET;
    return reorder(s, list, start, end, budget);
}

void scene_repair_order(scene* s) {
    scene_polygon** list = s->polygons.data();
    const int n = s->polygon_count;
    int i = 0;
    for (;;) {
        while (list[i]->visited) i++;
        if (i == n) return;
        bool again = true;
        while (again) {
            scene_polygon* p = list[i];
            p->visited = 1;
            const int last = n <= i + SCENE_ORDER_WINDOW ? n - 1 : i + SCENE_ORDER_WINDOW;
            if (last < i + 1) break;
            int lo = i;
            for (int j = last; j >= lo + 1;) {
                scene_polygon* q = list[j];
                if (boxes_overlap(p, q) && p->sort_index != q->repaired_with &&
                    !scene_polygons_ordered(s, p, q) &&
                    (!any_clearly(q, p, +1) || !any_clearly(p, q, -1))) {
                    scene_polygons_reorder(s, list, i, j);
                    if (list[j] == q) j--;
                    lo = s->order_low;
                    q->repaired_with = p->sort_index;
                } else {
                    j--;
                }
            }
            again = !list[i]->visited;
        }
        i++;
    }
}
