// Fill codes and the texture store: residency, eviction, the use clock,
// scrolling and redefinition.
#include "scene_fixture.h"

namespace {

using scene_texture_test = scene_fixture;

TEST(scene_fill, codes_and_colours) {
    // A colour code counts down from -1 with five bits a channel: -1 - (r/8 * 1024 + g/8 * 32 +
    // b/8). White has 31 in each channel and gives -32768. A red of 264 wraps to 8, so it gives -1
    // - 1024 = -1025.
    struct row {
        int r, g, b, code;
    } rows[] = {{255, 255, 255, -32768}, {0, 0, 0, -1}, {256 + 8, 0, 0, -1025}, {0, 0, 8, -2}};
    for (const row& x : rows) EXPECT_EQ(scene_rgb_to_fill(x.r, x.g, x.b), x.code) << x.r;
    scene s;
    // Decoding cannot restore the three low bits that were dropped, so white returns as 0xF8F8F8.
    // FACE_FILL_NONE gives 0 as black does, so the result alone does not tell the two apart.
    struct colour {
        int code, rgb;
    } colours[] = {{-1, 0}, {-32768, 0xF8F8F8}, {FACE_FILL_NONE, 0}, {-1025, 0x080000}, {-2, 0x000008}};
    for (const colour& c : colours) EXPECT_EQ(scene_get_fill_colour(&s, c.code), c.rgb) << c.code;
}

// One texture of side 64 whose palette entry 0 is `zero` and 1 is `one`.
struct flat_texture {
    // Just the first texel uses palette entry 0, so pixel 0 shows what happens to `zero` and any
    // other pixel what happens to `one`.
    std::vector<uint8_t> texels = std::vector<uint8_t>(64 * 64, 1);
    uint32_t palette[2];
    flat_texture(uint32_t zero, uint32_t one) : palette{zero, one} { texels[0] = 0; }
};

TEST_F(scene_texture_test, texels_masked_keyed_and_darkened) {
    // Palette colours are masked with 0xF8F8FF, so 0x123456 becomes 0x103056. The first three rows
    // all mask to 0xF800FF, the transparent key, and are stored as 0. Real black is stored as 1 so
    // that it is not taken for a hole.
    struct row {
        uint32_t colour;
        uint32_t texel;
        bool transparent;
    } rows[] = {{0xFF00FF, 0, true}, {0xFB07FF, 0, true}, {0xF800FF, 0, true},
                {0x000000, 1, false}, {0x123456, 0x103056, false}};
    for (const row& r : rows) {
        scene_allocate_textures(sc.get(), 1, 7, 11);
        flat_texture t(r.colour, 0x808080);
        scene_define_texture(sc.get(), 0, t.texels.data(), t.palette, TEXTURE_SIZE_64);
        const uint32_t* px = sc->texture_pixels[0];
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(px[0], r.texel) << std::hex << r.colour;
        EXPECT_EQ(sc->texture_transparent[0] != 0, r.transparent) << std::hex << r.colour;
        // For a texture the fill colour is its first texel, as stored after masking.
        EXPECT_EQ(scene_get_fill_colour(sc.get(), 0), static_cast<int>(r.texel));
        EXPECT_EQ(px[1], 0x808080u);
        // Darker copies follow the full one, each 4096 texels long for a side of 64. The second
        // loses an eighth, 0x808080 to 0x707070, and the fourth three eighths, to 0x505050. The
        // mask keeps the low bits of red and green clear.
        EXPECT_EQ(px[4096 + 1], (0x808080u - (0x808080u >> 3)) & 0xF8F8FF);
        EXPECT_EQ(px[3 * 4096 + 1], (0x808080u - (0x808080u >> 2) - (0x808080u >> 3)) & 0xF8F8FF);
    }
}

// Eight textures of 64 in turn through a pool of 7: the eighth takes the
// buffer of the one used longest ago.
TEST_F(scene_texture_test, the_pool_evicts_the_oldest) {
    scene_allocate_textures(sc.get(), 9, 7, 11);
    std::vector<std::unique_ptr<flat_texture>> textures;
    for (int i = 0; i < 8; i++) {
        // The first colours run from 0x100000 to 0x800000 and survive the mask, so a fill colour
        // tells which texture was read.
        textures.push_back(std::make_unique<flat_texture>(0x100000 * (i + 1), 0x808080));
        scene_define_texture(sc.get(), i, textures[i]->texels.data(), textures[i]->palette,
                             TEXTURE_SIZE_64);
        // At this point the seven buffers are all taken. Asking for a fill colour counts as a use,
        // so defining texture 7 takes the buffer of 1 and not of 0.
        if (i == 6) scene_get_fill_colour(sc.get(), 0);   // texture 0 used again: 1 is oldest
    }
    EXPECT_NE(sc->texture_pixels[0], nullptr);
    EXPECT_EQ(sc->texture_pixels[1], nullptr);
    for (int i = 2; i < 8; i++) EXPECT_NE(sc->texture_pixels[i], nullptr) << i;
    EXPECT_EQ(scene_get_fill_colour(sc.get(), 1), 0x200000);   // rebuilt, evicting 2
    EXPECT_EQ(sc->texture_pixels[2], nullptr);
    // a number at or past the count draws texture 0
    EXPECT_EQ(scene_get_fill_colour(sc.get(), 500), 0x100000);
    // an undefined texture gives nothing, and definitions out of range are ignored
    EXPECT_EQ(scene_get_fill_colour(sc.get(), 8), 0);
    // Valid numbers run from 0 to 8 here, so these two lie just outside each end.
    scene_define_texture(sc.get(), -1, textures[0]->texels.data(), textures[0]->palette, 0);
    scene_define_texture(sc.get(), 9, textures[0]->texels.data(), textures[0]->palette, 0);
}

TEST_F(scene_texture_test, redefining_reuses_the_buffer_and_no_pool_draws_nothing) {
    // One buffer for textures of side 64 and none for side 128.
    scene_allocate_textures(sc.get(), 2, 1, 0);
    flat_texture a(0x100000, 0x808080), b(0x200000, 0x808080);
    scene_define_texture(sc.get(), 0, a.texels.data(), a.palette, TEXTURE_SIZE_64);
    uint32_t* buffer = sc->texture_pixels[0];
    scene_define_texture(sc.get(), 0, b.texels.data(), b.palette, TEXTURE_SIZE_64);
    // A resident texture is rebuilt in place, so pointers to its buffer stay valid but see the new
    // texels.
    EXPECT_EQ(sc->texture_pixels[0], buffer);
    EXPECT_EQ(buffer[0], 0x200000u);
    scene_define_texture(sc.get(), 1, a.texels.data(), a.palette, TEXTURE_SIZE_64);
    EXPECT_EQ(sc->texture_pixels[1], buffer);   // the one buffer passed on
    EXPECT_EQ(sc->texture_pixels[0], nullptr);

    // a 128 texture with no 128 buffers: no buffer of the other size, not drawn
    std::vector<uint8_t> big(128 * 128, 1);
    scene_define_texture(sc.get(), 0, big.data(), a.palette, TEXTURE_SIZE_128);
    EXPECT_EQ(sc->texture_pixels[0], nullptr);
    EXPECT_NE(sc->texture_pixels[1], nullptr);
    // The null tells a caller that there is nothing to draw from.
    EXPECT_EQ(scene_use_texture(sc.get(), 0), nullptr);
    game_model sq;
    // A square straight ahead of the camera across the screen centre, with texture 0 on both
    // sides, so the missing buffer is the reason for the black pixel.
    game_model_new_with_flags(&sq, 4, 1, false, false, true, false, false);
    game_model_add_vertex(&sq, -100, -100, 600);
    game_model_add_vertex(&sq, 100, -100, 600);
    game_model_add_vertex(&sq, 100, 100, 600);
    game_model_add_vertex(&sq, -100, 100, 600);
    game_model_add_face(&sq, 4, face_list({0, 1, 2, 3}), 0, 0);
    scene_add_model(sc.get(), &sq);
    scene_set_camera(sc.get(), 0, 0, 0, 0, 0, 0, 0);
    scene_set_mouse(sc.get(), W / 2, H / 2);
    scene_render(sc.get());
    EXPECT_EQ(pixel(W / 2, H / 2), 0u);
    EXPECT_EQ(sc->picked_count, 1);   // still picked
}

TEST_F(scene_texture_test, the_use_clock_restarts) {
    scene_allocate_textures(sc.get(), 2, 7, 11);
    flat_texture a(0x100000, 0x808080);
    scene_define_texture(sc.get(), 0, a.texels.data(), a.palette, TEXTURE_SIZE_64);
    scene_define_texture(sc.get(), 1, a.texels.data(), a.palette, TEXTURE_SIZE_64);
    // Defining a texture counts as a use, so two definitions give stamps 1 and 2. The clock is a
    // global, so this also shows that it started from 0 here.
    EXPECT_EQ(sc->texture_last_used[1], 2);
    // The next use moves the clock to one below the limit. The use after that would reach the
    // limit, so it stamps 0 and counting goes on from 1.
    texture_clock = TEXTURE_CLOCK_RESTART - 2;
    scene_get_fill_colour(sc.get(), 1);
    EXPECT_EQ(sc->texture_last_used[1], TEXTURE_CLOCK_RESTART - 1);
    scene_get_fill_colour(sc.get(), 0);
    EXPECT_EQ(sc->texture_last_used[0], 0);
    EXPECT_EQ(texture_clock, 0);
    scene_get_fill_colour(sc.get(), 0);
    EXPECT_EQ(sc->texture_last_used[0], 1);
}

TEST_F(scene_texture_test, scrolling_moves_rows_down) {
    // With a single buffer of side 64, defining texture 1 is enough to push texture 0 out.
    scene_allocate_textures(sc.get(), 2, 1, 11);
    std::vector<uint8_t> rows(64 * 64);
    // Every texel holds its row number, so a colour tells which row it came from.
    for (int i = 0; i < 64 * 64; i++) rows[i] = static_cast<uint8_t>(i / 64);
    std::vector<uint32_t> palette(64);
    for (int i = 0; i < 64; i++) palette[i] = 0x080808 * (i % 16 + 1);
    scene_define_texture(sc.get(), 0, rows.data(), palette.data(), TEXTURE_SIZE_64);
    scene_scroll_texture(sc.get(), 0);
    const uint32_t* px = sc->texture_pixels[0];
    EXPECT_EQ(px[0], palette[63] & 0xF8F8FF);   // the bottom row wrapped to the top
    // Row 5 now shows what row 4 held, 0x080808 * 5 = 0x282828.
    EXPECT_EQ(px[64 * 5 + 7], palette[4]);
    // The darker copies are scrolled too: 0x282828 less an eighth is 0x232323, masked to 0x202023.
    EXPECT_EQ(px[4096 + 64 * 5], (palette[4] - (palette[4] >> 3)) & 0xF8F8FF);

    // not resident: nothing happens, and it comes back unscrolled
    scene_define_texture(sc.get(), 1, rows.data(), palette.data(), TEXTURE_SIZE_64);
    EXPECT_EQ(sc->texture_pixels[0], nullptr);
    scene_scroll_texture(sc.get(), 0);
    // The rebuild starts from the defined texels, so row 0 is on top again and the scroll is lost.
    EXPECT_EQ(scene_get_fill_colour(sc.get(), 0), static_cast<int>(palette[0]));
}

}  // namespace
