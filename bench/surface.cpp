// The surface's hot paths on a 512 x 346 framebuffer, the client's own size:
// strings in fonts 1 and 5, the scaled and transform blits, a rotated
// 285 x 285 minimap and a 30-cell inventory grid.
#include <benchmark/benchmark.h>

#include "surface_fixture.h"

namespace {

constexpr int W = 512;
constexpr int H = 346;

std::vector<uint32_t> picture(int w, int h)
{
    std::vector<uint32_t> p((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t grey = (uint32_t)((x * 3 + y * 5) & 0xFF);
            p[(size_t)y * w + x] = ((x + y) % 7 == 0) ? 0 : (x % 5 == 0) ? 0xFF6060
                                                                        : grey * 0x010101;
        }
    return p;
}

void strings(benchmark::State& state, int font)
{
    test_screen t(W, H, 16);
    load_test_fonts();
    t.s.draw_string_shadow = 1;
    const char* text = "@yel@Welcome to the world @whi@~200~of @cya@fenclient, level 99";
    for (auto _ : state) {
        surface_draw_string(&t.s, text, 4, 100, font, 0xFFFFFF);
        benchmark::DoNotOptimize(t.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StringFont1(benchmark::State& state)
{
    strings(state, 1);
}
BENCHMARK(BM_StringFont1);

void BM_StringFont5(benchmark::State& state)
{
    strings(state, 5);
}
BENCHMARK(BM_StringFont5);

// A 64 x 64 sprite in a 72 x 80 cell scaled into a 96 x 110 box.
void BM_ScaledBlit(benchmark::State& state)
{
    test_screen t(W, H, 4);
    put_sprite(&t.s, 0, 64, 64, picture(64, 64), 72, 80, 4, 8);
    for (auto _ : state) {
        surface_draw_sprite_scale(&t.s, 100, 100, 96, 110, 0);
        benchmark::DoNotOptimize(t.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScaledBlit);

// A character sprite: tinted, with skin, skewed and mirrored.
void BM_TransformBlit(benchmark::State& state)
{
    test_screen t(W, H, 4);
    put_sprite(&t.s, 0, 64, 64, picture(64, 64), 72, 80, 4, 8);
    for (auto _ : state) {
        surface_draw_sprite_transform_mask(&t.s, 100, 100, 96, 110, 0, 0xC08040, 0xE0A080, 14,
                                           1);
        benchmark::DoNotOptimize(t.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransformBlit);

// The minimap: 285 x 285 turned a little more every call.
void BM_Rotated285(benchmark::State& state)
{
    test_screen t(W, H, 4);
    put_sprite(&t.s, 0, 285, 285, picture(285, 285));
    int angle = 0;
    for (auto _ : state) {
        surface_draw_sprite_rotate(&t.s, 256, 173, 0, angle, 128);
        angle = (angle + 1) & 255;
        benchmark::DoNotOptimize(t.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Rotated285);

// The inventory: 5 rows of 6 cells, every cell a stackable item with an amount.
void BM_ItemGrid30(benchmark::State& state)
{
    test_screen t(W, H, ENGINE_SPRITE_ITEM + 4);
    load_test_fonts();
    item_definition items[2] = {};
    t.stub->host.items = items;
    t.stub->host.item_count = 2;
    t.stub->box_colour = 0x806040;
    int ids[30], amounts[30];
    for (int i = 0; i < 30; i++) {
        ids[i] = i % 2;
        amounts[i] = i * 1234;
    }
    for (auto _ : state) {
        t.stub->draws.clear();
        surface_draw_item_grid(&t.s, 200, 40, 5, 6, 49, 34, ids, amounts, 30, 7, 0);
        benchmark::DoNotOptimize(t.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItemGrid30);

} // namespace

BENCHMARK_MAIN();
