// The Stats tab: the experience table and quest names, the experience lines
// of a hovered skill, and the tab drawn by the real client on the sample
// archives at both heights.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fenclient.h"
#include "game/client_game.h"
#include "golden.h"
#include "options.h"
#include "panel.h"
#include "surface.h"
#include "ui/menu.h"
#include "ui/stats.h"

namespace {

TEST(stats_tables, experience_entries_and_quest_names)
{
    init_stats_tables();
    struct {
        int entry;
        int32_t quarter_points;
    } const cases[] = {
        {0, 332}, {1, 696}, {8, 4616}, {97, 52137740}, {98, 57564664},
    };
    for (const auto& c : cases)
        EXPECT_EQ(experience_table[c.entry], c.quarter_points) << "entry " << c.entry;
    for (int k = 1; k < STATS_LEVELS; ++k)
        ASSERT_GT(experience_table[k], experience_table[k - 1]) << k;

    EXPECT_EQ(skill_count, 18);
    EXPECT_EQ(quest_count, 50);
    EXPECT_STREQ(quest_names[0], "Black knight's fortress");
    EXPECT_STREQ(quest_names[10], "Romeo & Juliet");
    EXPECT_STREQ(quest_names[16], "Dragon slayer");
    EXPECT_STREQ(quest_names[17], "Witch's house (members)");
    EXPECT_STREQ(quest_names[49], "Legend's Quest (members)");
    // a second build keeps the same storage and texts
    const char* first = quest_names[17];
    init_stats_tables();
    EXPECT_EQ(quest_names[17], first);
    EXPECT_STREQ(quest_names[17], "Witch's house (members)");
}

// One client for the tab's drawing tests: the sample archives hold the fonts.
class stats_tab : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { game_ = new client_game(); }
    static void TearDownTestSuite()
    {
        delete game_;
        game_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(game_->fen, nullptr) << game_->error;
        fen = game_->fen;
        options* o = fen->options;
        o->max_skills = 16;
        o->max_quests = 23;
        o->fatigue = 0;
        o->remaining_experience = 0;
        o->total_experience = 0;
        o->number_commas = 1;
        fen->stats_tab = 0;
        fen->last_mouse_click = 0;
        fen->wiki_mode = 0;
        o->wiki_lookup = 0;
        set_height(346);
        mouse(0, 0, 0);
    }
    void set_height(int h)
    {
        fen->surface->height = h;
        surface_reset_bounds(fen->surface);
    }
    void mouse(int x, int y, int click)
    {
        fen->mouse_x = x;
        fen->mouse_y = y;
        fen->last_mouse_click = click;
    }
    void draw(int interactive = 1)
    {
        surface_clear(fen->surface);
        fenclient_draw_stats_tab(fen, interactive);
    }
    std::string quest_entry(int i) const
    {
        return fen->panel_quests->list_entries[static_cast<size_t>(fen->control_quest_list)][static_cast<size_t>(i)].data();
    }
    int quest_entries() const
    {
        return fen->panel_quests->list_entry_count[static_cast<size_t>(fen->control_quest_list)];
    }
    // The tab's corner of the framebuffer: x from 313, y from 36.
    std::vector<uint32_t> tab_pixels(int height) const
    {
        const framebuffer& fb = fen->host.screen;
        std::vector<uint32_t> out;
        for (int y = 36; y < 36 + height; ++y)
            for (int x = 313; x < 313 + 196; ++x)
                out.push_back(fb.pixels[y * fb.width + x]);
        return out;
    }

    static client_game* game_;
    fenclient* fen = nullptr;
};

client_game* stats_tab::game_ = nullptr;

TEST_F(stats_tab, experience_lines_of_a_hovered_skill)
{
    struct {
        int32_t experience;      // quarter points
        int commas;
        const char* total;
        const char* next;
        const char* remaining;
        const char* fraction;
    } const cases[] = {
        {246401, 1, "61,600", "67,983", "6,382", ".75"},    // 61,600.25 points
        {246401, 0, "61600", "67983", "6382", ".75"},
        {0, 1, "0", "83", "83", ".00"},
        {332, 1, "83", "174", "91", ".00"},                  // on a threshold: the whole next step
        {52137740, 1, "13,034,435", "14,391,166", "1,356,731", ".00"},
        {57564663, 1, "14,391,165", "14,391,166", "0", ".25"},
        {57564664, 1, "14,391,166", "14,391,166", "0", ""},  // past the last entry
        {0x7FFFFFFF, 1, "536,870,911", "14,391,166", "0", ""},
    };
    for (const auto& c : cases) {
        fen->options->number_commas = c.commas;
        stats_experience_text t;
        stats_experience_text_of(fen, c.experience, &t);
        EXPECT_STREQ(t.total, c.total) << c.experience;
        EXPECT_STREQ(t.next, c.next) << c.experience;
        EXPECT_STREQ(t.remaining, c.remaining) << c.experience;
        EXPECT_STREQ(t.fraction, c.fraction) << c.experience;
    }
}

TEST_F(stats_tab, skill_total_counts_hidden_skills)
{
    for (int i = 0; i < STATS_SKILLS; ++i)
        fen->skill_base[i] = 1;
    fen->skill_base[16] = 30;   // agility and thieving, not shown with 16 skills
    fen->skill_base[17] = 40;
    EXPECT_EQ(stats_skill_total(fen), 16 + 30 + 40);
}

TEST_F(stats_tab, box_height_by_surface_options_and_page)
{
    struct {
        int height;
        int max_skills;
        int fatigue;
        int more;
        int page;
        int max_y;
    } const cases[] = {
        {346, 16, 0, 0, 0, 292},   // 227 high
        {346, 17, 0, 0, 1, 292},
        {346, 18, 0, 0, 0, 304},
        {346, 18, 1, 1, 0, 328},   // 263 high
        {323, 16, 1, 0, 0, 304},
        {322, 16, 0, 0, 0, 201},   // short: 136
        {322, 18, 1, 1, 2, 223},   // 158, the fatigue line adds nothing
        {322, 18, 1, 1, 1, 119},   // the Gear page: 54
        {322, 16, 0, 0, 5, 201},   // no such page: the empty box
    };
    for (const auto& c : cases) {
        set_height(c.height);
        fen->options->max_skills = c.max_skills;
        fen->options->fatigue = c.fatigue;
        fen->options->remaining_experience = c.more;
        fen->stats_tab = c.page;
        draw();
        EXPECT_EQ(fen->ui_tab_min_x, 313);
        EXPECT_EQ(fen->ui_tab_max_x, 512);
        EXPECT_EQ(fen->ui_tab_min_y, 0);
        EXPECT_EQ(fen->ui_tab_max_y, c.max_y) << c.height << " " << c.max_skills << " page " << c.page;
        EXPECT_EQ(fen->panel_quests->control_height[static_cast<size_t>(fen->control_quest_list)],
                  c.max_y - 65);
    }
}

TEST_F(stats_tab, bar_clicks_choose_the_page)
{
    struct {
        int height;
        int start;
        int x, y, click;
        int page;
    } const cases[] = {
        {346, 0, 313 + 100, 40, 1, 1},   // Quests on a tall surface
        {346, 1, 313 + 97, 60, 1, 0},    // the bar's last row
        {346, 0, 313 + 100, 61, 1, 0},   // below the bar
        {346, 0, 313 + 100, 40, 2, 0},   // a right click changes nothing
        {346, 2, 313 + 10, 300, 0, 1},   // a short surface's Quests page shows as Quests
        {322, 0, 313 + 70, 40, 1, 1},    // Gear
        {322, 0, 313 + 130, 40, 1, 2},   // Quests on a short surface
        {322, 0, 313 + 194, 40, 1, 2},
        {322, 0, 313 + 195, 40, 1, 0},   // 195 / 65 is past the third tab
        {322, 2, 313 + 64, 40, 1, 0},
        {322, 0, 313 + 130, 35, 1, 0},   // above the bar
    };
    for (const auto& c : cases) {
        set_height(c.height);
        fen->stats_tab = c.start;
        mouse(c.x, c.y, c.click);
        draw();
        EXPECT_EQ(fen->stats_tab, c.page) << c.height << " at " << c.x << "," << c.y;
        EXPECT_EQ(fen->last_mouse_click, c.click) << "the tab leaves the click";
    }
    // not interactive: nothing is clicked
    set_height(346);
    fen->stats_tab = 0;
    mouse(313 + 100, 40, 1);
    draw(0);
    EXPECT_EQ(fen->stats_tab, 0);
}

TEST_F(stats_tab, quest_list_follows_the_flags_and_the_option)
{
    std::memset(fen->quest_complete, 0, STATS_QUESTS);
    fen->quest_complete[0] = 1;
    fen->quest_complete[17] = 1;
    fen->stats_tab = 1;
    draw();
    ASSERT_EQ(quest_entries(), 24);
    EXPECT_EQ(quest_entry(0), "@whi@Quest-list (green=completed)");
    EXPECT_EQ(quest_entry(1), "@gre@Black knight's fortress");
    EXPECT_EQ(quest_entry(2), "@red@Cook's assistant");
    EXPECT_EQ(quest_entry(18), "@gre@Witch's house (members)");
    EXPECT_EQ(quest_entry(23), "@red@Scorpion catcher (members)");

    fen->options->max_quests = 50;
    set_height(322);
    fen->stats_tab = 2;
    draw();
    ASSERT_EQ(quest_entries(), 51);
    EXPECT_EQ(quest_entry(50), "@red@Legend's Quest (members)");
    fen->options->max_quests = 90;   // more than there are
    draw();
    EXPECT_EQ(quest_entries(), 51);
}

// The tall Skills page with a hovered skill, and the short Gear page, as
// reviewed pictures of the tab's corner.
TEST_F(stats_tab, pages_look_as_reviewed)
{
    for (int i = 0; i < STATS_SKILLS; ++i) {
        fen->skill_current[i] = 1 + i;
        fen->skill_base[i] = 1 + i;
        fen->skill_experience[i] = 4 * 100 * i;
    }
    fen->skill_current[3] = 10;
    fen->skill_base[3] = 10;
    fen->skill_experience[8] = 246401;
    fen->quest_points = 7;
    const int32_t bonuses[5] = {12, 5, 9, -3, 2};
    std::memcpy(fen->equipment_bonuses, bonuses, sizeof bonuses);
    fen->options->remaining_experience = 1;

    mouse(313 + 20, 85 + 13 * 8 - 5, 0);   // outside the rows: the overall lines
    draw();
    std::vector<uint32_t> px = tab_pixels(239 + 24);
    EXPECT_TRUE(golden_match("stats_skills_tall", px.data(), 196, 239 + 24));

    mouse(313 + 100, 72 + 13 * 0 - 3, 0);  // the right column's first row: Woodcutting
    draw();
    px = tab_pixels(239 + 24);
    EXPECT_TRUE(golden_match("stats_skills_hovered", px.data(), 196, 239 + 24));

    set_height(322);
    fen->stats_tab = 1;
    draw();
    px = tab_pixels(54 + 24);
    EXPECT_TRUE(golden_match("stats_gear_short", px.data(), 196, 54 + 24));
}

// The wiki entries one frame offers with the mouse at (x, y), as
// "target|page".
std::vector<std::string> wiki_at(fenclient* fen, int x, int y, int interactive = 1)
{
    fen->menu_count = 0;
    fen->mouse_x = x;
    fen->mouse_y = y;
    fen->last_mouse_click = 0;
    surface_clear(fen->surface);
    fenclient_draw_stats_tab(fen, interactive);
    std::vector<std::string> out;
    for (int i = 0; i < fen->menu_count; ++i)
        if (fen->menu_items[i].type == MENU_WIKI)
            out.push_back(std::string(fen->menu_items[i].target) + "|" + fen->menu_items[i].extra);
    return out;
}

TEST_F(stats_tab, wiki_entries_of_the_labels_under_the_mouse)
{
    fen->options->wiki_lookup = 1;
    fen->wiki_mode = 1;
    using list = std::vector<std::string>;
    struct {
        int height;
        int max_skills;
        int x, y;
        list entries;
    } const cases[] = {
        {346, 16, 313 + 100, 40, {"Quests|Quests"}},
        {322, 16, 313 + 70, 40, {"Gear|Equipment"}},
        {346, 16, 313 + 20, 70, {"Skills|Skills"}},
        {346, 16, 313 + 20, 85 + 13 * 2 - 3, {"Strength|Strength"}},
        {346, 18, 313 + 20, 85 + 13 * 8 - 3, {"Woodcutting|Woodcutting"}},   // drawn "Woodcut"
        {346, 16, 313 + 97, 172, {"Quest Points|Quest Points"}},
        {346, 16, 313 + 50, 195, {"Equipment Status|Equipment"}},
        {346, 16, 313 + 50, 202, {"Equipment Status|Equipment", "Armour|Armour"}},   // a shared edge
        {346, 16, 313 + 30, 210, {"Armour|Armour"}},
        {346, 16, 313 + 150, 210, {"Magic|Magic"}},
        {346, 16, 313 + 150, 236, {}},                                   // no right-hand third row
        {346, 16, 313 + 30, 260, {"Experience|Experience"}},
        {346, 16, 313 + 30, 280, {"Combat level|Combat level"}},
        {322, 16, 313 + 100, 165, {"Quest Points|Quest Points"}},
        {322, 16, 313 + 100, 157, {}},                                   // under the right rows' bands
    };
    for (const auto& c : cases) {
        set_height(c.height);
        fen->options->max_skills = c.max_skills;
        fen->stats_tab = 0;
        EXPECT_EQ(wiki_at(fen, c.x, c.y), c.entries) << c.x << "," << c.y;
    }
    // nothing without interaction, and a click in wiki mode turns no page
    set_height(346);
    EXPECT_TRUE(wiki_at(fen, 313 + 100, 40, 0).empty());
    fen->last_mouse_click = 1;
    fenclient_draw_stats_tab(fen, 1);
    EXPECT_EQ(fen->stats_tab, 0);

    // a members quest looks up its bare name
    fen->options->max_quests = 50;
    fen->stats_tab = 1;
    fen->panel_quests->list_scroll[static_cast<size_t>(fen->control_quest_list)] = 12;
    list got;
    for (int y = 73; y < 290 && got.empty(); ++y) {
        wiki_at(fen, 313 + 40, y);
        if (panel_get_list_hover(fen->panel_quests, fen->control_quest_list) == 20)
            got = wiki_at(fen, 313 + 40, y);
    }
    EXPECT_EQ(got, list{"Hero's quest (members)|Hero's quest"});
}

} // namespace
