// The walking grid's objects and wall objects, elevation and the indoor test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_services.h"
#include "utility.h"
#include "world.h"

namespace {

// Holds one world together with the definition tables that the engine looks objects and walls up
// in. Each case builds a fresh one, so flags left by one case can't reach the next.
struct collision_world {
    std::vector<object_definition> objects;
    std::vector<wall_object_definition> walls;
    std::vector<std::string> log;
    engine_host host;
    std::unique_ptr<world> w = std::make_unique<world>();

    collision_world()
    {
        auto object = [](int width, int height, int type) {
            object_definition d;
            d.width = static_cast<uint8_t>(width);
            d.height = static_cast<uint8_t>(height);
            d.type = static_cast<uint8_t>(type);
            return d;
        };
        // The tests name objects by their index here, so reordering the table changes what they
        // check. Indices 0 to 5 are valid and 6 is the first one outside.
        objects = {object(1, 1, 1), object(3, 3, 1), object(2, 1, 1), object(1, 3, 2),
                   object(2, 2, 0), object(1, 1, 3)};
        wall_object_definition wall;
        wall.blocking = 1;
        walls = {wall, wall};
        walls[1].blocking = 2;
        world_new(w.get(), nullptr, nullptr, 27);
        // The host gets bare pointers into the two vectors, so these must not grow or be
        // reassigned from here on.
        host.objects = objects.data();
        host.object_count = static_cast<int>(objects.size());
        host.walls = walls.data();
        host.wall_count = static_cast<int>(walls.size());
        host.log = [](int, const char* text) { last_log() = text; };
        utility_set_host(&host);
    }

    // The body runs before the members are destroyed, so the host is unset while it and its tables
    // still exist.
    ~collision_world() { utility_set_host(nullptr); }

    // The log callback captures nothing and so can't reach an instance; the text is static
    // instead. It holds only the latest message and outlives each collision_world, so clear it
    // before checking for a new one.
    static std::string& last_log()
    {
        static std::string text;
        return text;
    }

    void set_direction(int x, int y, int d)
    {
        // There is no bounds check here, so callers must keep x and y within the region.
        w->tile_directions[world_slot_of(x, y)][world_slot_index(x, y)] = static_cast<uint8_t>(d);
    }

    // The tiles whose flags are not 0, as "x,y=bits" words.
    std::string marked() const
    {
        // Tiles come out with x ascending, then y, and a space follows every word, the last
        // included. Expected strings must match that exactly; an empty string means the whole grid
        // is 0.
        std::string out;
        for (int x = 0; x < REGION_SIZE; x++) {
            for (int y = 0; y < REGION_SIZE; y++) {
                if (w->collision_flags[x][y] != 0) {
                    out += std::to_string(x) + "," + std::to_string(y) + "=" +
                           std::to_string(w->collision_flags[x][y]) + " ";
                }
            }
        }
        return out;
    }
};

TEST(WorldCollision, ObjectFootprintsByTypeAndDirection)
{
    struct object_case {
        int object, x, y, direction;
        std::string marks;
    };
    // In the marks, 64 fills a tile, while 1, 2, 4 and 8 are its low y, low x, high y and high x
    // edges. Object 3 at 20,20 facing 0 blocks the border between columns 19 and 20, so it sets 8
    // on one side and 2 on the other.
    const object_case cases[] = {
        {0, 10, 10, 0, "10,10=64 "},
        {2, 10, 10, 0, "10,10=64 11,10=64 "},                  // 2 x 1
        {2, 10, 10, 2, "10,10=64 10,11=64 "},                  // turned a quarter
        {2, 10, 10, 4, "10,10=64 11,10=64 "},                  // half a turn keeps the size
        {1, 94, 94, 0, "94,94=64 94,95=64 95,94=64 95,95=64 "}, // cut at the region's edge
        {1, 95, 10, 0, ""},                                     // not placed on column 95
        {1, 10, 95, 0, ""},
        {1, -1, 10, 0, ""},
        // edge objects: one edge of every footprint tile and the tile across
        {3, 20, 20, 0, "19,20=8 19,21=8 19,22=8 20,20=2 20,21=2 20,22=2 "},
        {3, 20, 20, 2, "20,20=4 20,21=1 21,20=4 21,21=1 22,20=4 22,21=1 "},
        {3, 20, 20, 4, "20,20=8 20,21=8 20,22=8 21,20=2 21,21=2 21,22=2 "},
        {3, 20, 20, 6, "20,19=4 20,20=1 21,19=4 21,20=1 22,19=4 22,20=1 "},
        {3, 20, 20, 1, ""},
        {3, 0, 0, 0, "0,0=2 0,1=2 0,2=2 "},                     // nothing left of column 0
        {4, 30, 30, 0, ""},                                     // no collision type
        {5, 30, 30, 0, ""},
        {99, 30, 30, 0, ""},                                    // outside the table
    };
    for (const object_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "object " << c.object << " dir " << c.direction);
        collision_world cw;
        if (c.x >= 0 && c.x < 96 && c.y >= 0 && c.y < 96) {
            cw.set_direction(c.x, c.y, c.direction);
        }
        // The call takes no direction; it comes from tile_directions, which must therefore be set
        // before adding and stay the same until removal.
        world_add_object(cw.w.get(), c.x, c.y, c.object);
        EXPECT_EQ(cw.marked(), c.marks);
        world_remove_object(cw.w.get(), c.x, c.y, c.object);
        EXPECT_EQ(cw.marked(), "");
    }
}

TEST(WorldCollision, RemovingAnObjectClearsWhatABlockingFloorSetToo)
{
    collision_world cw;
    // Flags are bits, not counts. Tile 10,10 starts at 64 + 128 and adding the object changes
    // nothing, but removing it clears 64 and leaves 128. Tile 11,10 goes 1, 65, 1.
    cw.w->collision_flags[10][10] = WORLD_BLOCKED | WORLD_INDOORS;
    cw.w->collision_flags[11][10] = WORLD_EDGE_LOW_Y;
    world_add_object(cw.w.get(), 10, 10, 2);
    world_remove_object(cw.w.get(), 10, 10, 2);
    EXPECT_EQ(cw.marked(), "10,10=128 11,10=1 ");

    collision_world::last_log().clear();
    world_add_object(cw.w.get(), 10, 10, 6);
    EXPECT_NE(collision_world::last_log().find("unknown object 6"), std::string::npos);
}

TEST(WorldCollision, WallObjectsBlockOnlyWithABlockingFlagOfOne)
{
    struct wall_case {
        int x, y, direction, wall;
        std::string marks;
    };
    // Directions 0 and 1 mark both sides of a shared edge, or just the own tile when the neighbour
    // would be at -1. Directions 2 and 3 mark only the own tile, with 16 or 32.
    const wall_case cases[] = {
        {10, 10, 0, 0, "10,9=4 10,10=1 "},
        {10, 10, 1, 0, "9,10=8 10,10=2 "},
        {10, 10, 2, 0, "10,10=16 "},
        {10, 10, 3, 0, "10,10=32 "},
        {10, 10, 4, 0, ""},
        {10, 0, 0, 0, "10,0=1 "},
        {0, 10, 1, 0, "0,10=2 "},
        {10, 10, 0, 1, ""},      // blocking 2 changes nothing
        {95, 10, 0, 0, ""},
        {10, 10, 0, 7, ""},      // outside the table
    };
    for (const wall_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " dir " << c.direction);
        collision_world cw;
        world_add_wall_object(cw.w.get(), c.x, c.y, c.direction, c.wall);
        EXPECT_EQ(cw.marked(), c.marks);
        world_remove_wall_object(cw.w.get(), c.x, c.y, c.direction, c.wall);
        EXPECT_EQ(cw.marked(), "");
    }
}

TEST(WorldCollision, ElevationInterpolatesTheTriangleUnderThePoint)
{
    collision_world cw;
    world* w = cw.w.get();
    // Elevations are three times the stored height, so the corners of tile 0,0 come out as 0, 3, 6
    // and 9.
    auto set_height = [w](int x, int y, int h) {
        w->terrain_heights[world_slot_of(x, y)][world_slot_index(x, y)] = static_cast<uint8_t>(h);
    };
    set_height(0, 0, 0);
    set_height(1, 0, 1);
    set_height(0, 1, 2);
    set_height(1, 1, 3);
    set_height(95, 95, 10);
    set_height(48, 48, 20);
    struct elevation_case {
        int x, y, expect;
    };
    // Each product is divided by 128 on its own, truncating towards zero. At 64,64 the first
    // triangle gives 1 + 3 = 4, where the second would give 9 - 1 - 3 = 5. Points from 95 * 128 =
    // 12160 on have no further corner to interpolate with and give 0.
    const elevation_case cases[] = {
        {64, 64, 4},             // first triangle: 3 * 64/128 + 6 * 64/128
        {0, 0, 0},
        {128, 0, 3},
        {0, 128, 6},
        {127, 127, 9},           // second triangle: 9 + (6 - 9) * 1/128 + (3 - 9) * 1/128
        {100, 100, 8},           // 9 + (-3 * 28) / 128 + (-6 * 28) / 128 = 9 - 0 - 1
        {12160, 0, 0},
        {0, 12160, 0},
        {-128, 0, 0},
        {12159, 12159, 30},      // the last point inside
        {48 * 128, 48 * 128, 60},  // a corner in slot 3
    };
    for (const elevation_case& c : cases) {
        EXPECT_EQ(world_get_elevation(w, c.x, c.y), c.expect) << c.x << "," << c.y;
    }
}

TEST(WorldCollision, UnderRoofReadsTheIndoorBitOfTheTile)
{
    collision_world cw;
    cw.w->collision_flags[3][4] = WORLD_INDOORS | WORLD_BLOCKED;
    // The result is the masked bit, 128, rather than 1. The x of 511 is the last point of tile 3;
    // 512 on the next line is already tile 4.
    EXPECT_EQ(world_is_under_roof(cw.w.get(), 3 * 128 + 127, 4 * 128), 128);
    EXPECT_EQ(world_is_under_roof(cw.w.get(), 4 * 128, 4 * 128), 0);
    EXPECT_EQ(world_is_under_roof(cw.w.get(), 96 * 128, 0), 0);
    EXPECT_EQ(world_is_under_roof(cw.w.get(), 0, -1), 0);
    EXPECT_EQ(world_is_under_roof(cw.w.get(), 1 << 30, 0), 0);
}

} // namespace
