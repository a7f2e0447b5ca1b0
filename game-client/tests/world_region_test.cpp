// Region loading: the sectors around a tile, the upper floors of a ground
// load, the terrain faces with their tiles, the floors' walking bits, walls,
// roofs and the minimap.
#include <algorithm>
#include <random>

#include "world_fixture.h"

namespace {

using WorldRegion = world_fixture;

bool has_point(const built_face& f, int x, int height, int z)
{
    return std::find(f.points.begin(), f.points.end(), std::array<int, 3>{x, height, z}) !=
           f.points.end();
}

int half_bright(scene* s, int fill)
{
    return (scene_get_fill_colour(s, fill) >> 1) & 0x7F7F7F;
}

TEST_F(WorldRegion, TheSectorsAroundTheTileMoveByAWholeSectorPastTheMiddle)
{
    for (int sx = 49; sx <= 52; sx++) {
        for (int sy = 49; sy <= 52; sy++) {
            sector(0, sx, sy).heights[0] = static_cast<uint8_t>((sx - 40) * 10 + sy - 40);
        }
    }
    pack();
    struct load_case {
        int x, y;
        int first_sx, first_sy;     // the sector in slot 0
    };
    for (load_case c : {load_case{2423, 2423, 49, 49}, {2424, 2423, 50, 49}, {2423, 2471, 49, 50},
                        {2471, 2472, 50, 51}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        world_load_region(world_.get(), c.x, c.y, 0);
        auto code = [](int sx, int sy) { return (sx - 40) * 10 + sy - 40; };
        EXPECT_EQ(world_get_terrain_height(world_.get(), 0, 0), code(c.first_sx, c.first_sy));
        EXPECT_EQ(world_get_terrain_height(world_.get(), 48, 0), code(c.first_sx + 1, c.first_sy));
        EXPECT_EQ(world_get_terrain_height(world_.get(), 0, 48), code(c.first_sx, c.first_sy + 1));
        EXPECT_EQ(world_get_terrain_height(world_.get(), 48, 48),
                  code(c.first_sx + 1, c.first_sy + 1));
    }
}

TEST_F(WorldRegion, AGroundLoadBuildsTheFloorsAboveAndAnswersForTheGround)
{
    for (int plane = 0; plane < 3; plane++) {
        make_region(plane);
    }
    set_overlay(0, 10, 10, FLOOR_ROAD);
    set_overlay(1, 10, 10, FLOOR_WOOD);
    set_roof(1, 10, 10, ROOF_SLATE);
    set_direction(1, 10, 10, 6);
    set_wall_x(0, 21, 21, WALL_STONE);
    set_wall_x(1, 21, 21, WALL_STONE);
    set_wall_x(2, 21, 21, WALL_FENCE);
    for (int round = 0; round < 3; round++) {    // again and again: nothing piles up or leaks
        load(0);
        EXPECT_EQ(scene_.model_count, 448);
        EXPECT_EQ(world_get_tile_overlay(world_.get(), 10, 10), FLOOR_ROAD + 1);
        EXPECT_EQ(world_get_tile_roof(world_.get(), 10, 10), 0);
        EXPECT_EQ(world_get_tile_direction(world_.get(), 10, 10), 0);
        EXPECT_EQ(world_->collision_flags[21][21], WORLD_EDGE_LOW_Y);
        EXPECT_EQ(world_->collision_flags[10][10], 0);      // plane 1's floor is not the ground's
        EXPECT_EQ(world_->work_model, nullptr);
    }
    // each floor's wall stands on the one below
    std::vector<built_face> first = faces_of(world_->wall_chunks[1]);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(has_point(first[0], 21 * 128, -192, 21 * 128));
    EXPECT_TRUE(has_point(first[0], 21 * 128, -384, 21 * 128));
    std::vector<built_face> second = faces_of(world_->wall_chunks[2]);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(has_point(second[0], 22 * 128, -384, 21 * 128));
    EXPECT_TRUE(has_point(second[0], 22 * 128, -480, 21 * 128));
    EXPECT_EQ(faces_of(world_->roof_chunks[1]).size(), 1u);
    EXPECT_TRUE(faces_of(world_->roof_chunks[0]).empty());
    EXPECT_EQ(world_->wall_chunks[3][0], nullptr);
}

TEST_F(WorldRegion, AnUpperPlaneLoadedAloneHasGroundOnlyWhereItHasFloors)
{
    make_region(1);
    set_overlay(1, 5, 5, FLOOR_WOOD);
    load(1);
    EXPECT_EQ(scene_.model_count, 192);
    EXPECT_TRUE(terrain_faces(6, 6).empty());
    EXPECT_FALSE(terrain_faces(5, 5).empty());
    EXPECT_EQ(minimap_pixel(6 * 3 + 1, 6 * 3 + 1), 0u);
    EXPECT_NE(minimap_pixel(5 * 3, 5 * 3), 0u);
    EXPECT_EQ(world_->collision_flags[5][5], WORLD_INDOORS);
}

TEST_F(WorldRegion, MissingSectorsAreOpenGroundWithFillerResolved)
{
    load(0);
    EXPECT_EQ(world_get_tile_overlay(world_.get(), 10, 10), 2);
    EXPECT_EQ(world_get_tile_overlay(world_.get(), 47, 10), 2);
    EXPECT_EQ(world_get_terrain_height(world_.get(), 10, 10), 0);
    load(3);
    EXPECT_EQ(world_get_tile_overlay(world_.get(), 10, 10), 8);
}

TEST_F(WorldRegion, TerrainFacesCarryTheirTileAndFollowTheFloors)
{
    make_region(0);
    // water in the middle of raised ground, and the other water further off
    for (int x = 28; x <= 34; x++) {
        for (int y = 28; y <= 34; y++) {
            set_height(0, x, y, 10);
        }
    }
    set_overlay(0, 30, 30, FLOOR_WATER);
    set_overlay(0, 31, 31, FLOOR_WATER);
    set_overlay(0, 31, 30, FLOOR_BANK);
    set_overlay(0, 40, 40, FLOOR_DEEP_WATER);
    set_height(0, 61, 61, 4);               // one raised corner
    set_overlay(0, 70, 70, FLOOR_ROAD);     // a lone road tile
    set_overlay(0, 75, 75, FLOOR_WOOD);
    load(0);

    std::vector<built_face> first = terrain_faces(0, 0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].tag, TERRAIN_TAG_BASE);

    // the water tile's corners are flattened, so its neighbours slope down to it
    std::vector<built_face> beside = terrain_faces(29, 29);
    ASSERT_FALSE(beside.empty());
    bool slopes = false;
    for (const built_face& f : beside) {
        slopes |= has_point(f, 30 * 128, 0, 30 * 128) && has_point(f, 29 * 128, -30, 29 * 128);
    }
    EXPECT_TRUE(slopes);

    // water tiles: fill 1 on the ground, the water quad on top at the real heights
    int water_fill = tiles_[FLOOR_WATER].fill;
    auto count_quads = [&](int x, int y, int fill) {
        int n = 0;
        for (const built_face& f : terrain_faces(x, y)) {
            n += f.front == fill && f.back == 0x7FFF && f.points.size() == 4;
        }
        return n;
    };
    std::vector<built_face> water = terrain_faces(30, 30);
    EXPECT_TRUE(std::any_of(water.begin(), water.end(), [](const built_face& f) { return f.back == 1; }));
    EXPECT_EQ(count_quads(30, 30, water_fill), 1);
    std::vector<built_face> deep = terrain_faces(40, 40);
    EXPECT_TRUE(std::any_of(deep.begin(), deep.end(), [](const built_face& f) { return f.back == 31; }));
    EXPECT_EQ(count_quads(30, 31, water_fill), 2);   // water on two sides
    EXPECT_EQ(count_quads(31, 30, water_fill), 0);   // the bank keeps it off
    EXPECT_EQ(count_quads(29, 30, water_fill), 1);
    bool real_height = false;
    for (const built_face& f : terrain_faces(29, 30)) {
        real_height |= f.front == water_fill && has_point(f, 30 * 128, -30, 30 * 128);
    }
    EXPECT_TRUE(real_height);

    // a raised corner splits its tile in two triangles of the same fill
    std::vector<built_face> sloped = terrain_faces(60, 60);
    ASSERT_EQ(sloped.size(), 2u);
    EXPECT_EQ(sloped[0].points.size(), 3u);
    EXPECT_EQ(sloped[0].back, sloped[1].back);
    std::vector<built_face> flat = terrain_faces(62, 62);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].points.size(), 4u);

    // a lone floor shows the ground at the corner facing two other kinds
    std::vector<built_face> road = terrain_faces(70, 70);
    ASSERT_EQ(road.size(), 2u);
    int ground = terrain_colour_ramp[0];
    EXPECT_EQ(road[0].back, ground);
    EXPECT_EQ(road[1].back, tiles_[FLOOR_ROAD].fill);

    // floors set their walking bits
    EXPECT_EQ(world_->collision_flags[30][30], WORLD_BLOCKED);
    EXPECT_EQ(world_->collision_flags[40][40], 0);
    EXPECT_EQ(world_->collision_flags[75][75], WORLD_INDOORS);
}

TEST_F(WorldRegion, AFloorFollowingADiagonalTakesItsNeighboursColourOnTheOpenSide)
{
    make_region(0);
    for (int y : {80, 84}) {
        set_overlay(0, 80, y, FLOOR_DIAGONAL);
        set_overlay(0, 79, y, FLOOR_ROAD);
        set_overlay(0, 80, y - 1, FLOOR_ROAD);
    }
    set_diagonal(0, 80, 80, 1 + WALL_FENCE);     // the diagonal wall: the rule applies
    load(0);
    std::vector<built_face> cut = terrain_faces(80, 80);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].back, tiles_[FLOOR_ROAD].fill);
    EXPECT_EQ(cut[1].back, tiles_[FLOOR_DIAGONAL].fill);
    // [v(x + 1, y), v(x, y), v(x, y + 1)]: the half along the main diagonal
    EXPECT_EQ(cut[0].points[0][0], 81 * 128);
    std::vector<built_face> plain = terrain_faces(80, 84);     // no diagonal: one quad
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].back, tiles_[FLOOR_DIAGONAL].fill);
}

TEST_F(WorldRegion, CornersDarkenInEveryChunkThatHoldsThem)
{
    make_region(0);
    set_wall_x(0, 30, 30, WALL_STONE);
    load(0);
    // the ambience of the terrain vertex at a corner in one chunk, or -1
    auto ambience = [this](int chunk, int x, int y) {
        const game_model* m = world_->terrain_chunks[chunk];
        for (int i = 0; i < m->vertex_count; i++) {
            if (m->vertex_x[i] == x * 128 && m->vertex_z[i] == y * 128) {
                return static_cast<int>(m->vertex_ambience[i]);
            }
        }
        return -1;
    };
    EXPECT_EQ(ambience(2 + 2 * 8, 30, 30), 40);       // a wall's end
    EXPECT_EQ(ambience(2 + 2 * 8, 31, 30), 40);

    // a solid object on (11, 12): corner (12, 12) is on the edge of four chunks
    world_add_object(world_.get(), 11, 12, OBJECT_TREE);
    for (int chunk : {1 + 1 * 8, 0 + 1 * 8, 1 + 0 * 8, 0 + 0 * 8}) {
        EXPECT_EQ(ambience(chunk, 12, 12), 35) << chunk;
    }
    EXPECT_EQ(ambience(0, 11, 12), 35);
    EXPECT_EQ(ambience(8, 11, 13), 35);
    int untouched = ambience(8, 10, 13);
    EXPECT_GE(untouched, -5);                          // still its random shade
    EXPECT_LE(untouched, 4);
    world_remove_object(world_.get(), 11, 12, OBJECT_TREE);
    EXPECT_EQ(ambience(9, 12, 12), 0);
}

TEST_F(WorldRegion, WallsBuildBlockRaiseAndDraw)
{
    make_region(0);
    set_wall_x(0, 10, 10, WALL_HIDDEN);
    set_wall_y(0, 12, 10, WALL_FENCE);
    set_wall_x(0, 15, 0, WALL_STONE);
    set_wall_x(0, 15, 5, WALL_STONE);
    set_wall_y(0, 17, 5, WALL_HALF);
    set_diagonal(0, 20, 20, 1 + WALL_STONE);
    set_diagonal(0, 22, 20, 12001 + WALL_STONE);
    set_wall_x(0, 30, 30, WALL_STONE);
    set_wall_y(0, 30, 30, WALL_FENCE);
    load(0);

    const auto& f = world_->collision_flags;
    EXPECT_EQ(f[10][10], 0);                        // invisible: no bits ...
    EXPECT_EQ(world_->vertex_heights[10][10], 100);  // ... but its corners are raised
    EXPECT_EQ(world_->vertex_heights[11][10], 100);
    EXPECT_EQ(f[12][10], 0);                        // a fence is seen, not blocking
    EXPECT_EQ(f[11][10], 0);
    EXPECT_EQ(f[15][0], WORLD_EDGE_LOW_Y);          // nothing above row 0
    EXPECT_EQ(f[15][5], WORLD_EDGE_LOW_Y);
    EXPECT_EQ(f[15][4], WORLD_EDGE_HIGH_Y);
    EXPECT_EQ(f[17][5], WORLD_EDGE_LOW_X);          // any blocking value blocks a map wall
    EXPECT_EQ(f[16][5], WORLD_EDGE_HIGH_X);
    EXPECT_EQ(f[20][20], WORLD_DIAGONAL_MAIN);
    EXPECT_EQ(f[22][20], WORLD_DIAGONAL_ANTI);
    // two walls meeting at a corner raise it once, the first wall's height
    EXPECT_EQ(world_->vertex_heights[30][30], 192);
    EXPECT_EQ(world_->vertex_heights[31][30], 192);
    EXPECT_EQ(world_->vertex_heights[30][31], 96);

    std::vector<built_face> walls = faces_of(world_->wall_chunks[0]);
    EXPECT_EQ(walls.size(), 8u);                    // all but the invisible one
    for (const built_face& w : walls) {
        EXPECT_FALSE(has_point(w, 10 * 128, 0, 10 * 128));
    }

    // the minimap: a grey line per seen wall, sprite columns are tile y
    const uint32_t grey = 0x606060;
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(minimap_pixel(10 * 3 + k, 12 * 3), grey);     // the fence, along y
        EXPECT_EQ(minimap_pixel(5 * 3, 15 * 3 + k), grey);      // along x
        EXPECT_EQ(minimap_pixel(20 * 3 + k, 20 * 3 + k), grey); // main diagonal
        EXPECT_EQ(minimap_pixel(20 * 3 + k, 22 * 3 + 2 - k), grey);
        EXPECT_NE(minimap_pixel(10 * 3, 10 * 3 + k), grey);     // the invisible wall
    }
}

TEST_F(WorldRegion, ThickWallsHaveTwoFacesAndATop)
{
    make_region(0);
    set_wall_x(0, 3, 4, WALL_STONE);
    world_->thick_walls = 1;
    load(0);
    std::vector<built_face> walls = faces_of(world_->wall_chunks[0]);
    ASSERT_EQ(walls.size(), 3u);
    int front = 0, back = 0, top = 0;
    for (const built_face& w : walls) {
        if (has_point(w, 384, 0, 520) && has_point(w, 512, 0, 520)) {
            front++;
            EXPECT_EQ(w.back, 0x7FFF);
        } else if (has_point(w, 384, 0, 504) && has_point(w, 512, 0, 504)) {
            back++;
            EXPECT_EQ(w.front, 0x7FFF);
        } else if (w.front == -7400 && w.back == -7400) {
            top++;
            EXPECT_TRUE(has_point(w, 384, -192, 520) && has_point(w, 384, -192, 504));
        }
    }
    EXPECT_EQ(front + back + top, 3);
}

TEST_F(WorldRegion, RoofsOverhangTheirTilesAndFollowDiagonals)
{
    make_region(0);
    set_roof(0, 50, 50, ROOF_SLATE);
    set_roof(0, 60, 60, ROOF_SLATE);
    set_diagonal(0, 60, 60, 1 + WALL_FENCE);
    // a 2 x 2 roof on walls: the inner corner is covered and goes up
    for (int x = 70; x <= 71; x++) {
        for (int y = 70; y <= 71; y++) {
            set_roof(0, x, y, ROOF_SLATE);
        }
    }
    load(0);
    std::vector<built_face> roofs = faces_of(world_->roof_chunks[0]);
    auto on_tile = [&](int x, int y) {
        std::vector<built_face> out;
        for (const built_face& f : roofs) {
            int cx = 0, cz = 0;
            for (const auto& p : f.points) {
                cx += p[0];
                cz += p[2];
            }
            cx /= static_cast<int>(f.points.size());
            cz /= static_cast<int>(f.points.size());
            if (cx / 128 == x && cz / 128 == y) {
                out.push_back(f);
            }
        }
        return out;
    };
    std::vector<built_face> single = on_tile(50, 50);
    ASSERT_EQ(single.size(), 1u);
    ASSERT_EQ(single[0].points.size(), 4u);
    EXPECT_EQ(single[0].points[0], (std::array<int, 3>{50 * 128 - 16, 0, 50 * 128 - 16}));
    EXPECT_EQ(single[0].points[2], (std::array<int, 3>{51 * 128 + 16, 0, 51 * 128 + 16}));
    EXPECT_EQ(single[0].front, roofs_[ROOF_SLATE].fill);

    // the diagonal fence raises two corners and the tile is levelled to them
    std::vector<built_face> cut = on_tile(60, 60);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].points,
              (std::vector<std::array<int, 3>>{{60 * 128 - 16, -96, 61 * 128 + 16},
                                              {60 * 128 - 16, -96, 60 * 128 - 16},
                                              {61 * 128 + 16, -96, 61 * 128 + 16}}));

    bool peak = false;
    for (int x = 70; x <= 71; x++) {
        for (int y = 70; y <= 71; y++) {
            for (const built_face& f : on_tile(x, y)) {
                peak |= has_point(f, 71 * 128, -64, 71 * 128);
            }
        }
    }
    EXPECT_TRUE(peak);
    EXPECT_EQ(world_->vertex_heights[71][71], 64);   // marks removed, the raise kept
}

TEST_F(WorldRegion, TheMinimapPaintsTilesAtHalfBrightness)
{
    make_region(0);
    set_wall_x(0, 10, 20, WALL_STONE);
    set_overlay(0, 40, 41, FLOOR_ROAD);
    load(0);
    ASSERT_EQ(surface_.sprite_width[MINIMAP_SPRITE], 285);
    ASSERT_EQ(surface_.sprite_height[MINIMAP_SPRITE], 285);
    uint32_t ground = static_cast<uint32_t>(half_bright(&scene_, terrain_colour_ramp[0]));
    for (int u = 15; u < 18; u++) {
        for (int v = 15; v < 18; v++) {
            EXPECT_EQ(minimap_pixel(u, v), ground);
        }
    }
    for (int v = 30; v <= 32; v++) {
        EXPECT_EQ(minimap_pixel(60, v), 0x606060u);
    }
    // the lone road tile is split: ground at its upper left
    EXPECT_EQ(minimap_pixel(41 * 3, 40 * 3), ground);
    EXPECT_EQ(minimap_pixel(41 * 3 + 2, 40 * 3 + 2),
              static_cast<uint32_t>(half_bright(&scene_, tiles_[FLOOR_ROAD].fill)));
    // column and row 95 are never painted
    EXPECT_EQ(pixels_[static_cast<size_t>(10 * FIXTURE_WIDTH + 286)], 0u);
    EXPECT_EQ(pixels_[static_cast<size_t>(286 * FIXTURE_WIDTH + 10)], 0u);
}

TEST_F(WorldRegion, ResetFreesTheChunksAndKeepsTheSlots)
{
    make_region(0);
    set_overlay(0, 10, 10, FLOOR_ROAD);
    load(0);
    world_reset(world_.get(), 0);
    EXPECT_EQ(world_->terrain_chunks[0], nullptr);
    EXPECT_EQ(world_->roof_chunks[2][63], nullptr);
    for (int i = 0; i < scene_.model_count; i++) {
        EXPECT_EQ(scene_.models[i], nullptr);
    }
    EXPECT_EQ(world_get_tile_overlay(world_.get(), 10, 10), FLOOR_ROAD + 1);
}

TEST_F(WorldRegion, UnknownCodesCountAsNoneAndAreLoggedOncePerLoad)
{
    make_region(0);
    set_overlay(0, 10, 10, 200);
    set_overlay(0, 11, 10, 201);
    set_wall_x(0, 12, 12, 90);
    set_roof(0, 20, 20, 40);
    load(0);
    EXPECT_TRUE(terrain_faces(10, 10).size() >= 1);
    EXPECT_EQ(world_->collision_flags[12][12], 0);
    int floors = 0;
    for (const std::string& line : engine_stub_state().log) {
        floors += line.find("floor overlay") != std::string::npos;
    }
    EXPECT_EQ(floors, 1);
    EXPECT_TRUE(engine_stub_logged("wall 90"));
    EXPECT_TRUE(engine_stub_logged("roof 40"));
}

} // namespace

namespace {

TEST(WorldWorkVertex, FindsTheSameVertexAsTheModelsOwnLookup)
{
    auto w = std::make_unique<world>();
    world_new(w.get(), nullptr, nullptr, 27);
    world_prepare_work_model(w.get());
    game_model plain;
    game_model_new(&plain, WORLD_MODEL_CAPACITY, 1);
    std::mt19937 rng(5);
    // places that repeat often, and more of them than the model holds
    for (int i = 0; i < 40000; i++) {
        int x = static_cast<int>(rng() % 120) * 128 - 4096;
        int y = -static_cast<int>(rng() % 4) * 96;
        int z = static_cast<int>(rng() % 120) * 128 + 40000;   // wraps in 16 bits like the model
        ASSERT_EQ(world_work_vertex(w.get(), x, y, z), game_model_vertex_at(&plain, x, y, z)) << i;
    }
    EXPECT_EQ(w->work_model->vertex_count, WORLD_MODEL_CAPACITY);
    world_prepare_work_model(w.get());     // a fresh model starts a fresh index
    EXPECT_EQ(world_work_vertex(w.get(), 1, 2, 3), 0);
    game_model_destroy(w->work_model);
    delete w->work_model;
}

} // namespace
