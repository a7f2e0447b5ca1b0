// Experience drops, status bars and changed stats on the real client's
// surface (the sample archives hold the fonts).
#include <gtest/gtest.h>

#include <vector>

#include "fenclient.h"
#include "game/client_game.h"
#include "golden.h"
#include "options.h"
#include "surface.h"
#include "ui/status.h"

namespace {

// The suite shares one started client, so SetUp puts back the three options, the drop count and
// the 18 skills before each test. Anything else a test changes, such as fen->fatigue, stays as it
// is for the tests that follow.
class status_overlays : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { game_ = new client_game(); }
    static void TearDownTestSuite()
    {
        delete game_;
        game_ = nullptr;
    }
    void SetUp() override
    {
        // A failed start leaves the pointer null; the fatal assert ends SetUp before it is used,
        // and gtest then skips the test body.
        ASSERT_NE(game_->fen, nullptr) << game_->error;
        fen = game_->fen;
        fen->options->experience_drops = 1;
        fen->options->number_commas = 1;
        fen->options->fatigue = 0;
        fen->experience_drop_count = 0;
        for (int i = 0; i < 18; ++i) {
            fen->skill_current[i] = 10;
            fen->skill_base[i] = 10;
        }
    }
    // Drawing is what moves the drops, so a number of draw calls is a number of frames and no
    // update step is needed.
    void draw_drops(int frames)
    {
        for (int i = 0; i < frames; ++i)
            fenclient_draw_experience_drops(fen);
    }

    static client_game* game_;
    fenclient* fen = nullptr;
};

client_game* status_overlays::game_ = nullptr;

TEST_F(status_overlays, drops_queue_wait_rise_and_restart)
{
    // Amounts are quarters of a point: 6 gives 1.50, 4 gives 1.00, and 4 * 12345 + 3 gives
    // 12,345.75.
    fenclient_add_experience_drop(fen, 0, 6);
    fenclient_add_experience_drop(fen, 8, 4);
    fenclient_add_experience_drop(fen, 3, -40);       // a loss: no drop
    fenclient_add_experience_drop(fen, 18, 4);        // no such skill
    ASSERT_EQ(fen->experience_drop_count, 2);
    // A drop starts at 86 plus 16 for each drop already queued, so the second one starts at 102.
    EXPECT_EQ(fen->experience_drop_y[0], 86.0f);
    EXPECT_EQ(fen->experience_drop_y[1], 102.0f);

    char text[64];
    status_drop_text(fen, 0, text, sizeof text);
    EXPECT_STREQ(text, "1.50 Attack XP");
    status_drop_text(fen, 1, text, sizeof text);
    EXPECT_STREQ(text, "1.00 Woodcutting XP");
    fenclient_add_experience_drop(fen, 6, 4 * 12345 + 3);
    status_drop_text(fen, 2, text, sizeof text);
    EXPECT_STREQ(text, "12,345.75 Magic XP");

    // still for 61 frames, then up faster and faster
    draw_drops(61);
    EXPECT_EQ(fen->experience_drop_y[0], 86.0f);
    draw_drops(1);
    // Frame 62 lifts the drop by 0.5 and frame 63 by 1.0, which takes it from 86 to 85.5 and then
    // 84.5.
    EXPECT_EQ(fen->experience_drop_y[0], 85.5f);
    draw_drops(1);
    EXPECT_EQ(fen->experience_drop_y[0], 84.5f);
    // a drop queued meanwhile takes the next slot, below the others
    fenclient_add_experience_drop(fen, 1, 4);
    // The start comes from the number of queued drops and not from where they have risen to: three
    // are queued, so 86 + 48 = 134.
    EXPECT_EQ(fen->experience_drop_y[3], 86.0f + 3 * 16);
    // The limit of 200 frames makes a drop that stays on screen fail the assert below instead of
    // hanging the test.
    for (int i = 0; i < 200 && fen->experience_drop_count > 0; ++i)
        draw_drops(1);
    ASSERT_EQ(fen->experience_drop_count, 0);
    fenclient_add_experience_drop(fen, 2, 4);
    // With the queue empty again, the next drop starts from the first position.
    EXPECT_EQ(fen->experience_drop_y[0], 86.0f);

    // a hundred at most; the option off queues none
    fen->experience_drop_count = 0;
    for (int i = 0; i < 101; ++i)
        fenclient_add_experience_drop(fen, 0, 4);
    EXPECT_EQ(fen->experience_drop_count, 100);
    fen->experience_drop_count = 0;
    fen->options->experience_drops = 0;
    fenclient_add_experience_drop(fen, 0, 4);
    EXPECT_EQ(fen->experience_drop_count, 0);
}

TEST_F(status_overlays, changed_stat_colours)
{
    // The colour follows current / base: 12/10 is 1.2 and gets the strongest green, 8/10 is 0.8
    // and gets red. Equal values and a base of zero or less give null.
    struct {
        int current, base;
        const char* colour;   // null: not listed
    } const cases[] = {
        // the thresholds are single precision: exactly 1.15 reaches 1.15, exactly 0.95 is above 0.95
        {12, 10, "@gre@"}, {115, 100, "@gre@"}, {114, 100, "@gr3@"}, {11, 10, "@gr2@"},
        {21, 20, "@gr2@"}, {101, 100, "@gr1@"}, {10, 10, nullptr}, {8, 10, "@red@"},
        {9, 10, "@or3@"}, {94, 100, "@or3@"}, {95, 100, "@or2@"}, {98, 100, "@or1@"},
        {0, 10, "@red@"}, {5, 0, nullptr}, {5, -3, nullptr},
    };
    for (const auto& c : cases) {
        const char* got = status_change_colour(c.current, c.base);
        if (!c.colour)
            EXPECT_EQ(got, nullptr) << c.current << "/" << c.base;
        else
            EXPECT_STREQ(got, c.colour) << c.current << "/" << c.base;
    }
}

TEST_F(status_overlays, bars_and_changed_stats_as_reviewed)
{
    fen->options->fatigue = 1;
    fen->fatigue = 375;
    fen->skill_current[3] = 7;
    fen->skill_current[5] = 10;
    fen->skill_base[5] = 20;
    fen->skill_current[0] = 12;     // boosted attack
    fen->skill_current[2] = 8;      // drained strength
    fen->skill_base[4] = 0;         // a base of 0 is left out
    fen->skill_current[4] = 3;
    // Clearing first keeps pixels of earlier drawing out of the compared picture.
    surface_clear(fen->surface);
    fenclient_draw_status_bars(fen);
    const framebuffer& fb = fen->host.screen;
    std::vector<uint32_t> px;
    // Rows 36 to 189 at full width make 154 rows, the height given to golden_match; the two must
    // change together.
    for (int y = 36; y < 190; ++y)
        for (int x = 0; x < fb.width; ++x)
            px.push_back(fb.pixels[y * fb.width + x]);
    EXPECT_TRUE(golden_match("status_bars", px.data(), fb.width, 154));
}

} // namespace
