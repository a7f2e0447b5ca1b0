// Map sector files into the world's slots: the legacy layout, the newer
// heights, map data and object entries in every code, clearing and seams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "sector_files.h"
#include "world.h"

namespace {

std::unique_ptr<world> make_world(int maps_version)
{
    auto w = std::make_unique<world>();
    world_new(w.get(), nullptr, nullptr, maps_version);
    return w;
}

// A sector of random values that every ".dat" code can hold.
sector_data random_sector(uint32_t seed, int value_limit)
{
    std::mt19937 rng(seed);
    sector_data s;
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    for (int i = 0; i < SECTOR_FILE_TILES; i++) {
        s.heights[i] = static_cast<uint8_t>(pick(128) * 2);
        s.colours[i] = static_cast<uint8_t>(pick(128) * 2);
        // mostly empty, as real maps are, so the zero runs get used
        s.walls_x[i] = static_cast<uint8_t>(pick(4) == 0 ? pick(value_limit) : 0);
        s.walls_y[i] = static_cast<uint8_t>(pick(4) == 0 ? pick(value_limit) : 0);
        switch (pick(6)) {
        case 0: s.diagonals[i] = static_cast<uint16_t>(1 + pick(value_limit - 1)); break;
        case 1: s.diagonals[i] = static_cast<uint16_t>(12001 + pick(value_limit - 1)); break;
        default: break;
        }
        s.roofs[i] = static_cast<uint8_t>(pick(3) == 0 ? pick(128) : 0);
        s.overlays[i] = static_cast<uint8_t>(i % 7 == 0 ? pick(128) : s.overlays[i > 0 ? i - 1 : 0]);
        s.directions[i] = static_cast<uint8_t>(pick(5) == 0 ? pick(8) : 0);
    }
    return s;
}

void expect_slot(const world& w, int slot, const sector_data& s, bool terrain)
{
    for (int i = 0; i < SECTOR_FILE_TILES; i++) {
        SCOPED_TRACE(i);
        if (terrain) {
            ASSERT_EQ(w.terrain_heights[slot][i], s.heights[i]);
            ASSERT_EQ(w.terrain_colours[slot][i], s.colours[i]);
        }
        ASSERT_EQ(w.walls_x[slot][i], s.walls_x[i]);
        ASSERT_EQ(w.walls_y[slot][i], s.walls_y[i]);
        ASSERT_EQ(w.tile_diagonals[slot][i], s.diagonals[i]);
        ASSERT_EQ(w.tile_roofs[slot][i], s.roofs[i]);
        ASSERT_EQ(w.tile_overlays[slot][i], s.overlays[i]);
        ASSERT_EQ(w.tile_directions[slot][i], s.directions[i]);
    }
}

TEST(WorldSector, LegacyLayoutSumsTerrainInFileOrderAndReadsTheRestAsStored)
{
    auto w = make_world(27);
    sector_data s = random_sector(7, 200);
    s.heights[0] = 250;
    s.heights[1] = 3;     // a sum that wraps past 255
    s.diagonals[5] = 48010;
    s.diagonals[6] = 0xABCD;
    std::vector<uint8_t> tm = encode_tm(s);
    ASSERT_EQ(world_decode_tm(w.get(), 2, tm.data(), tm.size()), 0);
    expect_slot(*w, 2, s, true);
    EXPECT_EQ(world_get_tile_diagonal(w.get(), 0, 48 + 6), 0xABCD);   // slot 2, lx 0, ly 6
    EXPECT_EQ(world_get_terrain_height(w.get(), 0, 49), 3);

    // a byte short is refused; longer is fine
    EXPECT_EQ(world_decode_tm(w.get(), 0, tm.data(), tm.size() - 1), -1);
    tm.push_back(9);
    EXPECT_EQ(world_decode_tm(w.get(), 1, tm.data(), tm.size()), 0);
}

TEST(WorldSector, HeightsAndColoursRunCodes)
{
    auto w = make_world(60);
    // 0x85 first: five entries of the last value, 0 at the start
    std::vector<uint8_t> hei = {0x85, 0xFF};     // then a run of 127
    hei.resize(2);
    // fill the rest of both sections with runs of zero differences
    int filled = 5 + 127;
    while (filled < 2304) {
        int run = std::min(127, 2304 - filled);
        hei.push_back(static_cast<uint8_t>(128 + run));
        filled += run;
    }
    hei.push_back(128);                          // ignored
    for (int left = 2304; left > 0; left -= 127) {
        hei.push_back(static_cast<uint8_t>(128 + std::min(127, left)));
    }
    ASSERT_EQ(world_decode_hei(w.get(), 1, hei.data(), hei.size()), 0);
    for (int i = 0; i < 2304; i++) {
        ASSERT_EQ(w->terrain_heights[1][i], 128) << i;   // the sum stays at 64
        ASSERT_EQ(w->terrain_colours[1][i], 70) << i;    // the sum stays at 35
    }

    // a section whose last run reaches past the end covers only up to 2303
    std::vector<uint8_t> over = {1};
    for (int left = 2303; left > 0; left -= 127) {
        over.push_back(0xFF);
    }
    over.push_back(0);
    for (int left = 2303; left > 0; left -= 127) {
        over.push_back(0xFF);
    }
    ASSERT_EQ(world_decode_hei(w.get(), 0, over.data(), over.size()), 0);
    // heights: every difference is 1, summed x fastest from 64
    EXPECT_EQ(w->terrain_heights[0][0], 130);
    EXPECT_EQ(w->terrain_heights[0][1 * 48], 132);       // lx 1, ly 0
    EXPECT_EQ(w->terrain_heights[0][1], (64 + 49) % 128 * 2);   // ly 1 carries row 0's sum
    EXPECT_EQ(w->terrain_colours[0][2303], 70);

    sector_data s = random_sector(11, 100);
    std::vector<uint8_t> coded = encode_hei(s);
    ASSERT_EQ(world_decode_hei(w.get(), 3, coded.data(), coded.size()), 0);
    for (int i = 0; i < 2304; i++) {
        ASSERT_EQ(w->terrain_heights[3][i], s.heights[i]) << i;
        ASSERT_EQ(w->terrain_colours[3][i], s.colours[i]) << i;
    }
    EXPECT_EQ(world_decode_hei(w.get(), 3, coded.data(), coded.size() - 1), -1);
}

TEST(WorldSector, MapDataRoundTripsInEveryCode)
{
    struct version_case {
        int version;
        int value_limit;     // what the code's literals can hold
    };
    for (version_case c : {version_case{55, 256}, {54, 192}, {46, 192}, {45, 128}}) {
        SCOPED_TRACE(c.version);
        auto w = make_world(c.version);
        sector_data s = random_sector(static_cast<uint32_t>(c.version), c.value_limit);
        std::vector<uint8_t> dat = encode_dat(s, c.version);
        ASSERT_FALSE(dat.empty());
        ASSERT_EQ(world_decode_dat(w.get(), 1, dat.data(), dat.size()), 0);
        expect_slot(*w, 1, s, false);
        EXPECT_EQ(world_decode_dat(w.get(), 1, dat.data(), dat.size() - 1), -1);
    }
}

TEST(WorldSector, MapDataCodesByVersion)
{
    // the same first bytes read in each code: a run byte in the old codes,
    // a literal in the raw one
    struct code_case {
        int version;
        uint8_t byte;
        int zeros_then_literal;    // entries of walls_y before the literal 7
    };
    for (code_case c : {code_case{55, 0xC3, -1}, {54, 0xC3, 3}, {46, 0xC3, 3}, {45, 0x83, 3},
                        {45, 0x80, 0}}) {
        SCOPED_TRACE(c.version);
        auto w = make_world(c.version);
        std::memset(w->walls_y[0], 0xEE, 2304);
        std::vector<uint8_t> dat = {c.byte, 7};
        dat.resize(2304 * 7 + 2, 0);             // zeros: literal entries everywhere
        if (c.version <= 54) {
            // zero bytes are literals in the run codes as well; pad generously
            dat.resize(2304 * 8, 0);
        }
        ASSERT_EQ(world_decode_dat(w.get(), 0, dat.data(), dat.size()), 0);
        if (c.zeros_then_literal < 0) {
            EXPECT_EQ(w->walls_y[0][0], c.byte);
            EXPECT_EQ(w->walls_y[0][1], 7);
        } else {
            for (int i = 0; i < c.zeros_then_literal; i++) {
                EXPECT_EQ(w->walls_y[0][i], 0) << i;
            }
            EXPECT_EQ(w->walls_y[0][c.zeros_then_literal], 7);
        }
    }

    // the second diagonal pass: a raw zero leaves the entry, a literal 0 of
    // the run codes writes 12000, a run skips
    for (int version : {55, 46}) {
        SCOPED_TRACE(version);
        auto w = make_world(version);
        sector_data s;
        s.diagonals[0] = 5;
        s.diagonals[1] = 6;
        s.diagonals[2] = 12001;
        std::vector<uint8_t> dat;
        if (version > 54) {
            dat.insert(dat.end(), 2304 * 2, 0);
            dat.insert(dat.end(), {5, 6});
            dat.insert(dat.end(), 2302, 0);
            dat.insert(dat.end(), {0, 0, 1});      // second pass
            dat.insert(dat.end(), 2301, 0);
        } else {
            for (int k = 0; k < 2; k++) {
                for (int left = 2304; left > 0; left -= 60) {
                    dat.push_back(static_cast<uint8_t>(192 + std::min(60, left)));
                }
            }
            dat.insert(dat.end(), {5, 6});
            for (int left = 2302; left > 0; left -= 60) {
                dat.push_back(static_cast<uint8_t>(192 + std::min(60, left)));
            }
            dat.insert(dat.end(), {0xC1, 0, 1});   // skip 1, literal 0, literal 1
            for (int left = 2301; left > 0; left -= 60) {
                dat.push_back(static_cast<uint8_t>(192 + std::min(60, left)));
            }
        }
        for (int k = 0; k < 3; k++) {
            for (int left = 2304; left > 0; left -= 127) {
                dat.push_back(static_cast<uint8_t>(128 + std::min(127, left)));
            }
        }
        ASSERT_EQ(world_decode_dat(w.get(), 0, dat.data(), dat.size()), 0);
        EXPECT_EQ(w->tile_diagonals[0][0], 5);
        EXPECT_EQ(w->tile_diagonals[0][1], version > 54 ? 6 : 12000);
        EXPECT_EQ(w->tile_diagonals[0][2], 12001);
        EXPECT_EQ(w->tile_diagonals[0][3], 0);
    }
}

TEST(WorldSector, ObjectEntries)
{
    auto w = make_world(60);
    w->tile_diagonals[2][0] = 7;        // kept: skipped over
    w->tile_diagonals[2][2] = 9;        // erased by a literal 0
    std::vector<uint8_t> loc = {0x81, 0x05, 0x00};
    for (int left = 2301; left > 0; left -= 127) {
        loc.push_back(static_cast<uint8_t>(128 + std::min(127, left)));
    }
    ASSERT_EQ(world_decode_loc(w.get(), 2, loc.data(), loc.size()), 0);
    EXPECT_EQ(w->tile_diagonals[2][0], 7);
    EXPECT_EQ(w->tile_diagonals[2][1], 48005);      // object definition 4
    EXPECT_EQ(w->tile_diagonals[2][2], 48000);
    EXPECT_EQ(world_decode_loc(w.get(), 2, loc.data(), 3), -1);

    sector_data s;
    s.diagonals[100] = 48001;
    s.diagonals[2303] = 48127;
    std::vector<uint8_t> coded = encode_loc(s);
    ASSERT_EQ(world_decode_loc(w.get(), 3, coded.data(), coded.size()), 0);
    EXPECT_EQ(w->tile_diagonals[3][100], 48001);
    EXPECT_EQ(w->tile_diagonals[3][2303], 48127);
}

TEST(WorldSector, ClearingAndSeams)
{
    auto w = make_world(27);
    struct clear_case {
        int plane;
        int overlay;
    };
    for (clear_case c : {clear_case{0, 250}, {1, 0}, {2, 0}, {3, 8}}) {
        std::memset(w->terrain_heights[1], 5, 2304);
        std::memset(w->walls_x[1], 5, 2304);
        std::memset(w->tile_diagonals[1], 5, sizeof(w->tile_diagonals[1]));
        world_clear_sector(w.get(), c.plane, 1);
        EXPECT_EQ(w->tile_overlays[1][77], c.overlay) << c.plane;
        EXPECT_EQ(w->terrain_heights[1][77], 0);
        EXPECT_EQ(w->walls_x[1][77], 0);
        EXPECT_EQ(w->tile_diagonals[1][77], 0);
    }

    // every tile filler except the ones set per case; then the tile asked
    struct seam_case {
        int x, y;                          // filler tile tested
        std::vector<std::array<int, 3>> set;   // overlays placed first
        int expect;
    };
    const seam_case cases[] = {
        {47, 10, {{48, 10, 3}}, 9},
        {47, 10, {}, 2},                   // 250 across
        {47, 10, {{48, 10, 2}}, 2},
        {10, 47, {{10, 48, 6}}, 9},
        {47, 47, {{48, 47, 2}, {47, 48, 5}}, 9},
        {47, 47, {{48, 47, 2}}, 2},
        {20, 20, {{21, 20, 4}}, 2},        // away from the seams
        {48, 10, {{49, 10, 3}}, 2},        // the tile across the seam
        {95, 95, {}, 2},
    };
    for (const seam_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        for (int slot = 0; slot < 4; slot++) {
            world_clear_sector(w.get(), 0, slot);
        }
        for (const auto& o : c.set) {
            w->tile_overlays[world_slot_of(o[0], o[1])][world_slot_index(o[0], o[1])] =
                static_cast<uint8_t>(o[2]);
        }
        world_fix_sector_seams(w.get());
        EXPECT_EQ(world_get_tile_overlay(w.get(), c.x, c.y), c.expect);
    }

    // a cleared plane-3 sector has no filler to resolve
    world_clear_sector(w.get(), 3, 0);
    world_fix_sector_seams(w.get());
    EXPECT_EQ(world_get_tile_overlay(w.get(), 47, 47), 8);
}

using entry_list = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Archives the world keeps pointers into, alive as long as the test.
struct archives {
    std::vector<uint8_t> landscape, maps, landscape_members, maps_members;
    void attach(world* w) const
    {
        auto set = [](const std::vector<uint8_t>& a, const uint8_t** p, size_t* n) {
            *p = a.empty() ? nullptr : a.data();
            *n = a.size();
        };
        set(landscape, &w->landscape_archive, &w->landscape_archive_length);
        set(maps, &w->maps_archive, &w->maps_archive_length);
        set(landscape_members, &w->landscape_members_archive, &w->landscape_members_archive_length);
        set(maps_members, &w->maps_members_archive, &w->maps_members_archive_length);
    }
};

TEST(WorldSector, LoadingPicksTheFormAndTheArchives)
{
    sector_data a = random_sector(21, 128);
    sector_data b = random_sector(22, 128);
    for (int i = 0; i < SECTOR_FILE_TILES; i++) {
        if (a.diagonals[i] >= 12000) {
            a.diagonals[i] = 0;      // the ".loc" below writes over the diagonals
        }
    }
    sector_data objects;
    objects.diagonals[3] = 48009;

    archives ar;
    ar.landscape = pack_archive({{"m05049.hei", encode_hei(a)}});
    ar.landscape_members = pack_archive({{"m05050.hei", encode_hei(b)}, {"m05049.hei", {}}});
    ar.maps = pack_archive({{"m05049.dat", encode_dat(a, 60)}, {"m05049.loc", encode_loc(objects)},
                            {"m15049.dat", encode_dat(b, 60)}});
    ar.maps_members = pack_archive({{"m05050.dat", encode_dat(b, 60)},
                                    {"m05050.loc", encode_loc(objects)}});

    auto w = make_world(60);
    ar.attach(w.get());
    world_load_sector(w.get(), 50, 49, 0, 0);
    sector_data expect = a;
    expect.diagonals[3] = 48009;
    expect_slot(*w, 0, expect, true);

    // members archives stand in for ".hei" and ".dat", never for ".loc"
    world_load_sector(w.get(), 50, 50, 0, 1);
    expect_slot(*w, 1, b, true);

    // no ".hei": flat ground, the rest from ".dat"
    world_load_sector(w.get(), 50, 49, 1, 2);
    EXPECT_EQ(w->terrain_heights[2][100], 0);
    EXPECT_EQ(w->terrain_colours[2][100], 0);
    EXPECT_EQ(w->walls_x[2][100], b.walls_x[100]);

    // no ".dat": the slot is cleared, heights included
    world_load_sector(w.get(), 51, 49, 0, 3);
    EXPECT_EQ(w->tile_overlays[3][0], SECTOR_FILLER_OVERLAY);
    EXPECT_EQ(w->terrain_heights[3][5], 0);

    // without a landscape archive the legacy form is read from the maps archive
    archives legacy;
    legacy.maps = pack_archive({{"m05049.tm", encode_tm(a)}, {"m05050.hei", encode_hei(b)}});
    auto old = make_world(27);
    legacy.attach(old.get());
    world_load_sector(old.get(), 50, 49, 0, 1);
    expect_slot(*old, 1, a, true);
    world_load_sector(old.get(), 50, 50, 3, 2);
    EXPECT_EQ(old->tile_overlays[2][0], 8);
}

TEST(WorldSectorDeathTest, AShortEntryStopsTheClientWithAMessage)
{
    std::vector<uint8_t> tm = encode_tm(sector_data{});
    tm.pop_back();
    archives legacy;
    legacy.maps = pack_archive({{"m05049.tm", tm}});
    auto w = make_world(27);
    legacy.attach(w.get());
    EXPECT_EXIT(world_load_sector(w.get(), 50, 49, 0, 0), testing::ExitedWithCode(1),
                "m05049.tm is shorter than its layout");

    archives newer;
    std::vector<uint8_t> dat = encode_dat(sector_data{}, 60);
    dat.resize(dat.size() - 10);
    newer.landscape = pack_archive({{"m05049.hei", encode_hei(sector_data{})}});
    newer.maps = pack_archive({{"m05049.dat", dat}});
    auto n = make_world(60);
    newer.attach(n.get());
    EXPECT_EXIT(world_load_sector(n.get(), 50, 49, 0, 0), testing::ExitedWithCode(1),
                "m05049.dat is shorter");
}

TEST(WorldSector, GettersUseTheSlotOfTheTileAndAnswerZeroOutside)
{
    auto w = make_world(27);
    w->tile_directions[3][(50 % 48) * 48 + (60 % 48)] = 6;
    w->tile_roofs[1][(95 % 48) * 48 + 0] = 4;
    EXPECT_EQ(world_get_tile_direction(w.get(), 50, 60), 6);
    EXPECT_EQ(world_get_tile_roof(w.get(), 95, 0), 4);
    w->tile_directions[0][0] = 3;
    for (auto [x, y] : {std::pair{96, 0}, {-1, 5}, {0, 96}, {5, -1}}) {
        EXPECT_EQ(world_get_tile_direction(w.get(), x, y), 0) << x << "," << y;
        EXPECT_EQ(world_get_tile_roof(w.get(), x, y), 0);
    }
    char name[64];
    world_sector_name(name, 0, 50, 49, ".hei");
    EXPECT_STREQ(name, "m05049.hei");
}

} // namespace
