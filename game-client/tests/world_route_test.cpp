// The route finder on small hand-made grids and on seeded random grids
// against a search of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "world.h"

namespace {

struct tile {
    int x = 0;
    int y = 0;
    bool operator==(const tile&) const = default;
};

class route_grid {
public:
    route_grid() { world_new(w.get(), nullptr, nullptr, 27); }

    void block(int x, int y) { w->collision_flags[x][y] |= WORLD_BLOCKED; }
    void block_rect(int x1, int y1, int x2, int y2)
    {
        for (int x = x1; x <= x2; x++) {
            for (int y = y1; y <= y2; y++) {
                block(x, y);
            }
        }
    }
    // A wall on the edge from corner (x, y) to (x + 1, y), on both tiles.
    void wall_along_x(int x, int y)
    {
        w->collision_flags[x][y] |= WORLD_EDGE_LOW_Y;
        if (y > 0) {
            w->collision_flags[x][y - 1] |= WORLD_EDGE_HIGH_Y;
        }
    }
    // A wall on the edge from corner (x, y) to (x, y + 1), on both tiles.
    void wall_along_y(int x, int y)
    {
        w->collision_flags[x][y] |= WORLD_EDGE_LOW_X;
        if (x > 0) {
            w->collision_flags[x - 1][y] |= WORLD_EDGE_HIGH_X;
        }
    }

    // The route from the start, entry 0 first; empty for -1.
    std::vector<tile> route(tile start, int x1, int y1, int x2, int y2, int objects = 0)
    {
        std::vector<int32_t> rx(ROUTE_QUEUE_SIZE), ry(ROUTE_QUEUE_SIZE);
        int n = world_find_route(w.get(), start.x, start.y, x1, y1, x2, y2, rx.data(), ry.data(),
                                 objects);
        result = n;
        std::vector<tile> out;
        for (int i = 0; i < n; i++) {
            out.push_back({rx[i], ry[i]});
        }
        return out;
    }

    std::unique_ptr<world> w = std::make_unique<world>();
    int result = 0;
};

TEST(WorldRoute, HandMadeGrids)
{
    {
        route_grid g;       // the start inside the target
        EXPECT_EQ(g.route({10, 10}, 9, 9, 11, 11), (std::vector<tile>{{10, 10}}));
    }
    {
        route_grid g;       // a straight walk keeps one direction: only the goal
        EXPECT_EQ(g.route({10, 10}, 15, 10, 15, 10), (std::vector<tile>{{15, 10}}));
    }
    {
        route_grid g;       // an L-shaped corridor: the goal and the corner
        g.block_rect(0, 0, 30, 30);
        for (int x = 10; x <= 15; x++) {
            g.w->collision_flags[x][10] = 0;
        }
        for (int y = 10; y <= 15; y++) {
            g.w->collision_flags[15][y] = 0;
        }
        EXPECT_EQ(g.route({10, 10}, 15, 15, 15, 15), (std::vector<tile>{{15, 15}, {15, 10}}));
    }
    {
        route_grid g;       // a target walled in by blocked tiles
        g.block_rect(19, 19, 21, 21);
        g.w->collision_flags[20][20] = 0;
        EXPECT_TRUE(g.route({10, 10}, 20, 20, 20, 20).empty());
        EXPECT_EQ(g.result, -1);
        // with objects the walk ends beside a blocked target, facing it
        g.w->collision_flags[20][20] = WORLD_BLOCKED;
        g.w->collision_flags[20][21] = 0;     // open south side
        g.block_rect(20, 22, 20, 22);
        g.w->collision_flags[20][22] = 0;
        EXPECT_EQ(g.route({20, 30}, 20, 20, 20, 20, 1).front(), (tile{20, 21}));
        // ... but not through a wall on the target's side of the edge
        g.w->collision_flags[20][20] |= WORLD_EDGE_HIGH_Y;
        EXPECT_TRUE(g.route({20, 30}, 20, 20, 20, 20, 1).empty());
    }
    {
        route_grid g;       // a wall at the shared corner forbids the diagonal
        g.wall_along_x(11, 11);                  // between (11, 10) and (11, 11)
        std::vector<tile> r = g.route({10, 10}, 11, 11, 11, 11);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r.front(), (tile{11, 11}));
        EXPECT_EQ(r.size(), 2u);                 // round by (10, 11)
        EXPECT_EQ(r[1], (tile{10, 11}));
        g.w->collision_flags[11][11] = 0;
        g.w->collision_flags[11][10] = 0;
        EXPECT_EQ(g.route({10, 10}, 11, 11, 11, 11), (std::vector<tile>{{11, 11}}));
    }
    {
        route_grid g;       // ties go to the order: straight steps first
        EXPECT_EQ(g.route({10, 10}, 9, 12, 11, 12), (std::vector<tile>{{10, 12}}));
        EXPECT_EQ(g.route({10, 10}, 8, 8, 8, 12), (std::vector<tile>{{8, 10}}));
    }
    {
        route_grid g;       // a start outside the region
        EXPECT_TRUE(g.route({96, 10}, 0, 0, 5, 5).empty());
        EXPECT_EQ(g.result, -1);
        EXPECT_TRUE(g.route({10, -1}, 0, 0, 5, 5).empty());
    }
}

// The search of the tests: a step is open when the tile entered is not
// solid and no wall stands on the edge between; a diagonal step when both
// straight steps beside it and both into the goal from them are open.
class reference_search {
public:
    explicit reference_search(const world& w) : w_(w) {}

    bool straight(tile a, tile b) const
    {
        if (!world_in_region(b.x, b.y) || (flags(b) & SOLID) != 0) {
            return false;
        }
        if (b.x == a.x + 1) {
            return (flags(a) & WORLD_EDGE_HIGH_X) == 0 && (flags(b) & WORLD_EDGE_LOW_X) == 0;
        }
        if (b.x == a.x - 1) {
            return (flags(a) & WORLD_EDGE_LOW_X) == 0 && (flags(b) & WORLD_EDGE_HIGH_X) == 0;
        }
        if (b.y == a.y + 1) {
            return (flags(a) & WORLD_EDGE_HIGH_Y) == 0 && (flags(b) & WORLD_EDGE_LOW_Y) == 0;
        }
        return (flags(a) & WORLD_EDGE_LOW_Y) == 0 && (flags(b) & WORLD_EDGE_HIGH_Y) == 0;
    }

    bool step(tile a, tile b) const
    {
        if (a.x == b.x || a.y == b.y) {
            return straight(a, b);
        }
        tile side_x{b.x, a.y};
        tile side_y{a.x, b.y};
        return straight(a, side_x) && straight(a, side_y) && straight(side_x, b) &&
               straight(side_y, b);
    }

    // The tiles a walk may end on.
    bool goal(tile t, int x1, int y1, int x2, int y2, bool objects) const
    {
        auto in = [&](tile p) { return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2; };
        if (in(t)) {
            return true;
        }
        if (!objects) {
            return false;
        }
        for (tile n : {tile{t.x - 1, t.y}, tile{t.x + 1, t.y}, tile{t.x, t.y - 1}, tile{t.x, t.y + 1}}) {
            if (world_in_region(n.x, n.y) && in(n) && edge_open(t, n)) {
                return true;
            }
        }
        return false;
    }

    // Steps of the shortest walk to a goal tile, or -1.
    int distance(tile start, int x1, int y1, int x2, int y2, bool objects) const
    {
        std::vector<int> dist(REGION_SIZE * REGION_SIZE, -1);
        std::deque<tile> queue{start};
        dist[start.x * REGION_SIZE + start.y] = 0;
        while (!queue.empty()) {
            tile t = queue.front();
            queue.pop_front();
            if (goal(t, x1, y1, x2, y2, objects)) {
                return dist[t.x * REGION_SIZE + t.y];
            }
            for (int dx = -1; dx <= 1; dx++) {
                for (int dy = -1; dy <= 1; dy++) {
                    tile n{t.x + dx, t.y + dy};
                    if ((dx != 0 || dy != 0) && world_in_region(n.x, n.y) &&
                        dist[n.x * REGION_SIZE + n.y] < 0 && step(t, n)) {
                        dist[n.x * REGION_SIZE + n.y] = dist[t.x * REGION_SIZE + t.y] + 1;
                        queue.push_back(n);
                    }
                }
            }
        }
        return -1;
    }

private:
    static constexpr int32_t SOLID = WORLD_BLOCKED | WORLD_DIAGONAL_MAIN | WORLD_DIAGONAL_ANTI;
    int32_t flags(tile t) const { return w_.collision_flags[t.x][t.y]; }
    // the edge between two neighbouring tiles, from either side
    bool edge_open(tile a, tile b) const
    {
        if (b.x == a.x + 1) {
            return ((flags(a) & WORLD_EDGE_HIGH_X) | (flags(b) & WORLD_EDGE_LOW_X)) == 0;
        }
        if (b.x == a.x - 1) {
            return ((flags(a) & WORLD_EDGE_LOW_X) | (flags(b) & WORLD_EDGE_HIGH_X)) == 0;
        }
        if (b.y == a.y + 1) {
            return ((flags(a) & WORLD_EDGE_HIGH_Y) | (flags(b) & WORLD_EDGE_LOW_Y)) == 0;
        }
        return ((flags(a) & WORLD_EDGE_LOW_Y) | (flags(b) & WORLD_EDGE_HIGH_Y)) == 0;
    }

    const world& w_;
};

int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(WorldRoute, SeededGridsAgreeWithAnIndependentSearch)
{
    int found = 0;
    for (uint32_t seed = 1; seed <= 300; seed++) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
        route_grid g;
        int density = 10 + pick(30);
        for (int x = 0; x < REGION_SIZE; x++) {
            for (int y = 0; y < REGION_SIZE; y++) {
                int r = pick(100);
                if (r < density) {
                    g.block(x, y);
                } else if (r < density + 3) {
                    g.w->collision_flags[x][y] |= pick(2) ? WORLD_DIAGONAL_MAIN : WORLD_DIAGONAL_ANTI;
                } else if (r < density + 12) {
                    g.wall_along_x(x, y);
                } else if (r < density + 21) {
                    g.wall_along_y(x, y);
                }
            }
        }
        tile start{pick(96), pick(96)};
        int x1 = pick(96);
        int y1 = pick(96);
        int x2 = std::min(95, x1 + pick(3));
        int y2 = std::min(95, y1 + pick(3));
        bool objects = pick(2) == 1;

        reference_search ref(*g.w);
        int expect = ref.distance(start, x1, y1, x2, y2, objects);
        std::vector<tile> r = g.route(start, x1, y1, x2, y2, objects ? 1 : 0);
        if (expect < 0) {
            EXPECT_EQ(g.result, -1);
            continue;
        }
        ASSERT_GE(g.result, 1);
        found++;
        if (expect == 0) {
            EXPECT_EQ(r, (std::vector<tile>{start}));
            continue;
        }
        EXPECT_TRUE(ref.goal(r.front(), x1, y1, x2, y2, objects));
        // walk it from the start: straight or diagonal segments, every step
        // open, a turn at every listed point, as few steps as the search
        tile at = start;
        int steps = 0;
        int last_dx = 0;
        int last_dy = 0;
        for (int i = static_cast<int>(r.size()) - 1; i >= 0; i--) {
            tile to = r[static_cast<size_t>(i)];
            int dx = to.x - at.x;
            int dy = to.y - at.y;
            ASSERT_TRUE(dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy)) << i;
            ASSERT_FALSE(dx == 0 && dy == 0) << "a point repeats the start or the one before";
            EXPECT_FALSE(sign(dx) == last_dx && sign(dy) == last_dy) << "no turn at " << i;
            last_dx = sign(dx);
            last_dy = sign(dy);
            while (at.x != to.x || at.y != to.y) {
                tile next{at.x + sign(dx), at.y + sign(dy)};
                ASSERT_TRUE(ref.step(at, next)) << at.x << "," << at.y << " to " << next.x << ","
                                                << next.y;
                at = next;
                steps++;
            }
        }
        EXPECT_EQ(steps, expect);
    }
    EXPECT_GT(found, 100);      // the seeds reach their targets often enough to mean something
}

} // namespace
