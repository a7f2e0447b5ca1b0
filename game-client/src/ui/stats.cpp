// The Stats tab and the skill, quest and experience tables behind it.
#include "ui/stats.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "fenclient.h"
#include "game_character.h"
#include "options.h"
#include "panel.h"
#include "surface.h"
#include "ui/menu.h"
#include "ui/tabs.h"
#include "utility.h"

// The position is the skill's index everywhere: skill_current, skill_base and skill_experience are
// read with the same number. The Skills page fills its left column first, so with 8 rows the right
// column starts at index 8 (Woodcutting), with 9 rows at index 9 (Fletching).
const char* const skill_names[STATS_SKILLS] = {
    "Attack",   "Defense",  "Strength",   "Hits",     "Ranged",   "Prayer",
    "Magic",    "Cooking",  "Woodcutting", "Fletching", "Fishing", "Firemaking",
    "Crafting", "Smithing", "Mining",     "Herblaw",  "Agility",  "Thieving",
};

// Must keep the order of skill_names. Only "Woodcut" differs; with nine rows that skill sits in
// the left column, where 88 pixels separate its text from the right column's.
const char* const skill_names_short[STATS_SKILLS] = {
    "Attack",   "Defense",  "Strength", "Hits",      "Ranged",  "Prayer",
    "Magic",    "Cooking",  "Woodcut",  "Fletching", "Fishing", "Firemaking",
    "Crafting", "Smithing", "Mining",   "Herblaw",   "Agility", "Thieving",
};

// Same order as fen->equipment_bonuses. Entries 0 to 2 are drawn on the left and 3 and 4 on the
// right, so moving a name also moves its place and its wiki entry.
const char* const equipment_bonus_names[STATS_EQUIPMENT_BONUSES] = {
    "Armour", "WeaponAim", "WeaponPower", "Magic", "Prayer",
};

// Zero until init_stats_tables has run, so stats_skill_total gives 0 before that.
int skill_count = 0;
int quest_count = 0;
// Null until init_stats_tables points each entry into quest_name_storage; quest_count stays 0
// until then, which keeps the quest list from reading them.
const char* quest_names[STATS_QUESTS] = {};
// In quarter points, like skill_experience. Entry k is the experience at which level k + 2 begins:
// entry 0 is 332, shown as 83, for level 2.
int32_t experience_table[STATS_LEVELS] = {};

namespace {

// In the order of the server's quest flags; 17 and on are members quests.
constexpr const char* QUEST_TITLES[STATS_QUESTS] = {
    "Black knight's fortress", "Cook's assistant", "Demon slayer", "Doric's quest",
    "The restless ghost", "Goblin diplomacy", "Ernest the chicken", "Imp catcher",
    "Pirate's treasure", "Prince Ali rescue", "Romeo & Juliet", "Sheep shearer",
    "Shield of Arrav", "The knight's sword", "Vampire slayer", "Witch's potion",
    "Dragon slayer",
    "Witch's house", "Lost city", "Hero's quest", "Druidic ritual", "Merlin's crystal",
    "Scorpion catcher", "Family crest", "Tribal totem", "Fishing contest", "Monk's friend",
    "Temple of Ikov", "Clock tower", "The Holy Grail", "Fight Arena", "Tree Gnome Village",
    "The Hazeel Cult", "Sheep Herder", "Plague City", "Sea Slug", "Waterfall quest",
    "Biohazard", "Jungle potion", "Grand tree", "Shilo village", "Underground pass",
    "Observatory quest", "Tourist trap", "Watchtower", "Dwarf Cannon", "Murder Mystery",
    "Digsite", "Gertrude's Cat", "Legend's Quest",
};

// The names live here for the program's life: nothing to allocate or free.
char quest_name_storage[STATS_QUESTS][STATS_QUEST_NAME_SIZE] = {};

constexpr int WHITE = 0xFFFFFF;
constexpr int YELLOW = 0xFFFF00;
constexpr int RED = 0xFF0000;

// A label's position is the value stats_tab takes when it is clicked. Index 1 therefore means
// Quests here but Gear in SHORT_TABS.
const char* const TALL_TABS[] = {"Skills", "Quests"};
const char* const SHORT_TABS[] = {"Skills", "Gear", "Quests"};


// Does not look at wiki_mode itself; the calls here all sit behind a test of it, made by the
// calling function or by its own caller.
void wiki(fenclient* fen, const char* target, const char* page)
{
    fenclient_add_wiki_menu_item(fen, target, page);
}

// Both ends are included, so within(y, 62, 73) covers 12 pixels.
bool within(int v, int low, int high)
{
    return v >= low && v <= high;
}

// The frame's geometry, from the surface, the options and the page.
struct stats_layout {
    int x = 0;              // the tab's left edge
    bool tall = false;
    int rows = 8;           // skill rows a column
    int right_x = 0;        // the right column's text x
    const char* const* names = skill_names;
    bool more = false;      // a third lower line (total or remaining experience)
    bool fatigue = false;   // the fatigue line
    int height = 0;         // of the box under the bar
};

// Worked out afresh each frame and handed to the helpers, so that drawing and hit tests use the
// same positions. The height depends on stats_tab only on a short surface, where the Gear page has
// a box of its own size.
stats_layout layout_of(const fenclient* fen)
{
    const options* o = fen->options;
    stats_layout l;
    l.x = fen->surface->width - 199;
    l.tall = fen->surface->height > STATS_TALL_HEIGHT;
    l.rows = o->max_skills == STATS_SKILLS ? 9 : 8;
    l.names = l.rows == 9 ? skill_names_short : skill_names;
    l.right_x = l.x + (l.rows == 9 ? 93 : 91);
    l.more = o->remaining_experience || o->total_experience;
    l.fatigue = o->fatigue != 0;
    // Each optional line adds its own line height: a tall box with nine rows, a third lower line
    // and fatigue is 227 + 36 = 263. The short box adds nothing for fatigue, because there it
    // shares a line with Quest Points.
    if (l.tall)
        l.height = 227 + (l.rows == 9 ? 12 : 0) + (l.more ? 12 : 0) + (l.fatigue ? 12 : 0);
    else if (fen->stats_tab == 1)
        l.height = 54;
    else
        l.height = 136 + (l.rows == 9 ? 11 : 0) + (l.more ? 11 : 0);
    return l;
}

int row_baseline(const stats_layout& l, int column, int row)
{
    // On a tall surface the left column starts one row lower, leaving baseline 72 to the "Skills"
    // title. Its last row then lies level with Quest Points, which follows the right column's last
    // skill.
    if (l.tall)
        return column == 0 ? 85 + 13 * row : 72 + 13 * row;
    return 72 + 12 * row;
}

// The skill whose row band holds the mouse, -1 none.
int hovered_skill(const fenclient* fen, const stats_layout& l)
{
    const int dx = fen->mouse_x - l.x;
    const int y = fen->mouse_y;
    for (int column = 0; column < 2; ++column) {
        const bool inside = column == 0 ? dx >= 4 && dx <= 89 : dx >= 90 && dx <= 195;
        if (!inside)
            continue;
        for (int row = 0; row < l.rows; ++row) {
            const int b = row_baseline(l, column, row);
            // The bands follow the row step. Tall rows cover 13 pixels and touch, as do the
            // 12-pixel rows of the short left column. The short right column covers 11 of 12: row
            // 0 is 61 to 71 and row 1 is 73 to 83, so y = 72 there hits no skill.
            const int top = b - (l.tall || column == 1 ? 11 : 10);
            const int bottom = column == 1 && !l.tall ? b - 1 : b + 1;
            if (y >= top && y <= bottom)
                return column * l.rows + row;
        }
    }
    return -1;
}

void draw_skill_row(fenclient* fen, const stats_layout& l, int skill, int x, int y, int hovered)
{
    // Hovering reddens only the name, since the @yel@ code switches the colour before the numbers.
    surface_draw_stringf(fen->surface, x, y, 1, skill == hovered ? RED : WHITE, "%s:@yel@%d/%d",
                         l.names[skill], fen->skill_current[skill], fen->skill_base[skill]);
}

// Under the line: the hovered skill's experience, or the overall totals.
void draw_lower_lines(fenclient* fen, const stats_layout& l, int first, int hovered, int interactive)
{
    surface* s = fen->surface;
    const int step = l.tall ? 12 : 11;
    const int x = l.x + 5;
    int y = first;
    // A hovered skill replaces the totals entirely, and the early return also skips the wiki tests
    // that belong to them.
    if (hovered >= 0) {
        if (l.tall) {
            surface_draw_stringf(s, x, y, 1, YELLOW, "%s skill", skill_names[hovered]);
            y += step;
        }
        stats_experience_text t;
        stats_experience_text_of(fen, fen->skill_experience[hovered], &t);
        surface_draw_stringf(s, x, y, 1, WHITE, "Total xp: %s", t.total);
        y += step;
        surface_draw_stringf(s, x, y, 1, WHITE, "Next level at: %s", t.next);
        y += step;
        if (fen->options->remaining_experience)
            surface_draw_stringf(s, x, y, 1, WHITE, "Remaining xp: %s%s", t.remaining, t.fraction);
        return;
    }
    if (l.tall) {
        surface_draw_string(s, "Overall levels", x, y, 1, YELLOW);
        y += step;
    }
    char text[24];
    fenclient_format_number(fen, stats_skill_total(fen), text, static_cast<int>(sizeof text));
    surface_draw_stringf(s, x, y, 1, WHITE, "Skill total: %s", text);
    y += step;
    if (fen->options->total_experience) {
        // Summed in 64 bits and divided only at the end, so quarter points of different skills add
        // up: two skills with 2 quarters each give 1 point, where dividing each first would give
        // 0. Only the skills on display count, 16 or 18 of them.
        int64_t sum = 0;
        for (int i = 0; i < 2 * l.rows; ++i)
            sum += fen->skill_experience[i];
        fenclient_format_number(fen, static_cast<int>(sum / 4), text, static_cast<int>(sizeof text));
        surface_draw_stringf(s, x, y, 1, WHITE, "Total xp: %s", text);
        y += step;
    }
    // Without a local player the line still appears, with level 0, so the lines keep their places.
    const int level = fen->local_player ? fen->local_player->combat_level : 0;
    surface_draw_stringf(s, x, y, 1, WHITE, "Combat level: %d", level);
    if (!interactive || !fen->wiki_mode)
        return;
    // the lines above the combat level look up experience, the last its own page
    const int dx = fen->mouse_x - l.x;
    // Measured from the first line, so it has to grow by one step whenever the "Total xp" line is
    // drawn, as the combat level line then moves down with it.
    const int band = (l.tall ? 24 : 22) + (fen->options->total_experience ? step : 0);
    if (dx >= 6 && within(fen->mouse_y, first - step + 1, first - step + band + 2))
        wiki(fen, "Experience", "Experience");
    if (dx >= 1 && within(fen->mouse_y, y - step + 1, y + 4))
        wiki(fen, "Combat level", "Combat level");
}

// Wiki entries of the Skills page's labels under the mouse: the title, the
// hovered skill (by its long name), quest points and fatigue.
void skills_wiki_entries(fenclient* fen, const stats_layout& l, int hovered, int q)
{
    const int dx = fen->mouse_x - l.x;
    const int y = fen->mouse_y;
    if (l.tall && within(dx, 6, 89) && within(y, 72 - 10, 72 + 1))
        wiki(fen, "Skills", "Skills");
    if (hovered >= 0)
        wiki(fen, skill_names[hovered], skill_names[hovered]);
    const int top = l.tall ? 10 : 8;
    const int bottom = l.tall ? 1 : 2;
    if (fen->mouse_x >= l.right_x + 1 && within(y, q - top, q + bottom))
        wiki(fen, "Quest Points", "Quest Points");
    // Follows the drawing in draw_skills_page: below Quest Points when tall, on the same line when
    // short. Change both together.
    const int fatigue_y = l.tall ? q + 12 : q;
    if (l.fatigue && within(dx, 6, 92) && within(y, fatigue_y - top, fatigue_y + bottom))
        wiki(fen, "Fatigue", "Fatigue");
}

void draw_skills_page(fenclient* fen, const stats_layout& l, int hovered, int interactive)
{
    surface* s = fen->surface;
    const int step = l.tall ? 13 : 12;
    if (l.tall)
        surface_draw_string(s, "Skills", l.x + 5, 72, 3, YELLOW);
    for (int row = 0; row < l.rows; ++row) {
        draw_skill_row(fen, l, row, l.x + 5, row_baseline(l, 0, row), hovered);
        draw_skill_row(fen, l, l.rows + row, l.right_x, row_baseline(l, 1, row), hovered);
    }
    // The line after the right column's last skill: 72 + 13 * 8 = 176 for eight tall rows, and 72
    // + 12 * 8 - 1 = 167 for eight short ones.
    const int q = l.tall ? 72 + step * l.rows : 72 + step * l.rows - 1;
    surface_draw_stringf(s, l.right_x, q, 1, WHITE, "Quest Points:@yel@%d", fen->quest_points);
    // When tall, the left end of line q already holds the last skill of the left column, so
    // fatigue goes 12 pixels lower. The percentage is cut, not rounded: 375 gives 50 and 749 gives
    // 99.
    if (l.fatigue)
        surface_draw_stringf(s, l.x + 5, l.tall ? q + 12 : q, 1, WHITE, "Fatigue: @yel@%d%%",
                             fen->fatigue * 100 / 750);
    int line = 0;
    if (l.tall) {
        const int e = q + 25 + (l.fatigue ? 8 : 0);
        fenclient_draw_equipment_status(fen, l.x, e, 12, interactive);
        // The last bonus row has its baseline at e + 12 + 2 * 13 = e + 38, so the rule runs 4
        // pixels below it.
        line = e + 42;
    } else {
        line = q + (l.fatigue ? 3 : 1);
    }
    surface_draw_line_horizontal(s, l.x, line, UI_TAB_PANEL_WIDTH, 0);
    draw_lower_lines(fen, l, line + (l.tall ? 15 : 12), hovered, interactive);
    if (interactive && fen->wiki_mode)
        skills_wiki_entries(fen, l, hovered, q);
}

void draw_quests_page(fenclient* fen)
{
    panel* p = fen->panel_quests;
    if (!p)
        return;
    const int list = fen->control_quest_list;
    // The list is rebuilt on every draw, so changed completion flags or a changed max_quests show
    // at once. Entry 0 is the heading and quest i is entry i + 1; quests_wiki_entry relies on that
    // shift.
    panel_clear_list(p, list);
    panel_set_list_entry(p, list, 0, "@whi@Quest-list (green=completed)");
    int shown = fen->options->max_quests;
    if (shown > quest_count)
        shown = quest_count;
    // The extra 8 bytes hold the five-character colour code, so the longest stored name still fits
    // with its terminator.
    char text[STATS_QUEST_NAME_SIZE + 8];
    for (int i = 0; i < shown; ++i) {
        // A missing quest_complete array counts as nothing completed, and every quest is listed in
        // red.
        const bool done = fen->quest_complete && fen->quest_complete[i];
        std::snprintf(text, sizeof text, "%s%s", done ? "@gre@" : "@red@", quest_names[i]);
        panel_set_list_entry(p, list, i + 1, text);
    }
    panel_draw(p);
}

// The hovered quest's wiki entry: its listed name, and the page without
// " (members)".
void quests_wiki_entry(fenclient* fen, const stats_layout& l)
{
    const int e = panel_get_list_hover(fen->panel_quests, fen->control_quest_list);
    // Entry 0 is the heading and has no page, so the lowest accepted value is 1, which stands for
    // quest_names[0].
    if (e < 1 || e > quest_count || fen->mouse_x - l.x < 6 || !within(fen->mouse_y, l.tall ? 73 : 72, 351))
        return;
    const char* name = quest_names[e - 1];
    char page[STATS_QUEST_NAME_SIZE];
    std::snprintf(page, sizeof page, "%s", name);
    // Cut in a copy, because quest_names is shared with the list: "Lost city (members)" keeps its
    // listed name while the page becomes "Lost city".
    if (char* cut = std::strstr(page, " ("))
        *cut = '\0';
    wiki(fen, name, page);
}

// The frame's mouse, after the page is drawn: the quest list scrolls and
// selects, a left click on the bar changes the page (the click stays for
// whatever comes after the tab).
void handle_mouse(fenclient* fen, const stats_layout& l, int pages, bool quests_shown)
{
    const int dx = fen->mouse_x - l.x;
    const int dy = fen->mouse_y - UI_TAB_STRIP_Y;
    // With scroll_drag_outside set, a mouse left or right of the tab still reaches the quest list,
    // so a scroll drag can go on there. The vertical limits below apply either way.
    if (!fen->options->scroll_drag_outside && (dx < 0 || dx > UI_TAB_PANEL_WIDTH - 1))
        return;
    if (dy < 0 || dy > l.height + 23)
        return;
    // Has to come before the bar test, which returns for any position below the bar, where the
    // list itself lies.
    if (quests_shown && fen->panel_quests)
        panel_handle_mouse(fen->panel_quests, fen->mouse_x, fen->mouse_y, fen->mouse_button_down,
                           fen->mouse_button_held, fen->mouse_scroll);
    if (dy > UI_TAB_STRIP_HEIGHT)
        return;
    // Integer division: when the width does not divide evenly by pages, the last few pixels give
    // an index equal to pages, and the test below drops them.
    const int index = dx / (UI_TAB_PANEL_WIDTH / pages);
    if (index < 0 || index >= pages)
        return;
    if (fen->wiki_mode) {
        const char* label = pages == 2 ? TALL_TABS[index] : SHORT_TABS[index];
        wiki(fen, label, std::strcmp(label, "Gear") == 0 ? "Equipment" : label);
    } else if (fen->last_mouse_click == 1) {
        // The page for this frame is already drawn, so the new one appears with the next draw. In
        // wiki mode the bar offers entries and leaves the page alone.
        fen->stats_tab = index;
    }
}

} // namespace

// Must run before the tab is drawn or experience is looked up: it fills the experience table and
// the quest names and sets both counts.
void init_stats_tables()
{
    // the step's exponent uses a seventh rounded to single precision, so from
    // level 83 on the table lies a few quarter points above the exact one
    const double seventh = static_cast<double>(1.0f / 7.0f);
    // The first step of the same formula: 1 + 300 * 2^(1/7) is about 332.2, cut to 332.
    int32_t sum = 332;
    experience_table[0] = sum;
    for (int level = 2; level <= STATS_LEVELS; ++level) {
        sum += static_cast<int32_t>(level + 300.0 * std::pow(2.0, level * seventh));
        // The mask clears the two lowest bits, so each entry is a whole number of points, while
        // sum keeps its remainder for later levels. Level 2 adds 367, making 699; the entry is
        // 696, shown as 174.
        experience_table[level - 1] = sum & 0x0FFFFFFC;
    }
    for (int i = 0; i < STATS_QUESTS; ++i) {
        if (i < STATS_FREE_QUESTS)
            std::snprintf(quest_name_storage[i], STATS_QUEST_NAME_SIZE, "%s", QUEST_TITLES[i]);
        else
            std::snprintf(quest_name_storage[i], STATS_QUEST_NAME_SIZE, "%s (members)", QUEST_TITLES[i]);
        quest_names[i] = quest_name_storage[i];
    }
    skill_count = STATS_SKILLS;
    quest_count = STATS_QUESTS;
}

int32_t stats_next_level_experience(int32_t experience)
{
    int32_t next = experience_table[0];
    // The table rises, so the last match wins: 0 gives 332, and exactly 332 already gives 696.
    // From the last entry on, the result stays at that entry.
    for (int k = 0; k < STATS_LEVELS - 1; ++k)
        if (experience >= experience_table[k])
            next = experience_table[k + 1];
    return next;
}

void stats_experience_text_of(fenclient* fen, int experience, stats_experience_text* out)
{
    fenclient_format_number(fen, experience / 4, out->total, static_cast<int>(sizeof out->total));
    const int32_t next = stats_next_level_experience(experience);
    fenclient_format_number(fen, next / 4, out->next, static_cast<int>(sizeof out->next));
    // Tested against the table's end because next no longer moves there, and the difference would
    // turn zero or negative.
    if (experience >= experience_table[STATS_LEVELS - 1]) {
        // past the last entry nothing remains to show
        std::snprintf(out->remaining, sizeof out->remaining, "0");
        out->fraction[0] = '\0';
        return;
    }
    const int32_t rest = next - experience;
    fenclient_format_number(fen, rest / 4, out->remaining, static_cast<int>(sizeof out->remaining));
    char quarter[8];
    std::snprintf(quarter, sizeof quarter, "%.2f", (rest % 4) * 0.25);
    // Skips the leading "0" so the fraction can be printed right after the whole points. With 333
    // quarter points and next at 696, rest is 363: remaining "90" and fraction ".75".
    std::snprintf(out->fraction, sizeof out->fraction, "%s", quarter + 1);
}

int stats_skill_total(const fenclient* fen)
{
    int total = 0;
    for (int i = 0; i < skill_count && i < STATS_SKILLS; ++i)
        total += fen->skill_base[i];
    return total;
}

// y is the title's baseline and h the distance to the first row; later rows follow every h + 1
// pixels. The short Gear page passes 74 and 11, giving rows at 85, 97 and 109.
void fenclient_draw_equipment_status(fenclient* fen, int x, int y, int h, int interactive)
{
    surface* s = fen->surface;
    if (interactive && fen->wiki_mode) {
        const int dx = fen->mouse_x - x;
        const int my = fen->mouse_y;
        if (dx >= 6 && within(my, y - h + 1, y + h / 2 - 5))
            wiki(fen, "Equipment Status", "Equipment");
        for (int i = 0; i < 3; ++i) {
            const int t = y + i * (h + 1);
            if (!within(my, t + 1, t + h + 2))
                continue;
            // The columns split near the right column's text at x + 123. The third row has no
            // right-hand bonus, hence i < 2 here and in the drawing.
            if (within(dx, 6, 122))
                wiki(fen, equipment_bonus_names[i], equipment_bonus_names[i]);
            else if (dx >= 124 && i < 2)
                wiki(fen, equipment_bonus_names[3 + i], equipment_bonus_names[3 + i]);
        }
    }
    surface_draw_string(s, "Equipment Status", x + 5, y, 3, YELLOW);
    for (int i = 0; i < 3; ++i) {
        const int b = y + h + i * (h + 1);
        surface_draw_stringf(s, x + 5, b, 1, WHITE, "%s:@yel@%d", equipment_bonus_names[i],
                             fen->equipment_bonuses[i]);
        if (i < 2)
            surface_draw_stringf(s, x + 123, b, 1, WHITE, "%s:@yel@%d", equipment_bonus_names[3 + i],
                                 fen->equipment_bonuses[3 + i]);
    }
}

void fenclient_draw_stats_tab(fenclient* fen, int interactive)
{
    surface* s = fen->surface;
    const stats_layout l = layout_of(fen);
    if (fen->options->version_media > 58)
        fenclient_draw_ui_tab_label(fen, 3, 197, l.x - 1, 26);
    fen->ui_tab_min_x = l.x;
    fen->ui_tab_max_x = s->width;
    fen->ui_tab_min_y = 0;
    fen->ui_tab_max_y = UI_TAB_BOX_Y + l.height + 5;
    // The list's height follows the box, which changes with the surface and the options, so it is
    // set again before the list is drawn or given the mouse.
    if (fen->panel_quests)
        fen->panel_quests->control_height[static_cast<size_t>(fen->control_quest_list)] = l.height;

    // A tall surface has room for the equipment block on the Skills page, so the Gear page exists
    // only on a short one.
    const int pages = l.tall ? 2 : 3;
    surface_draw_box_alpha(s, l.x, UI_TAB_BOX_Y, UI_TAB_PANEL_WIDTH, l.height, 0xDCDCDC, 128);
    surface_draw_line_horizontal(s, l.x, UI_TAB_BOX_Y, UI_TAB_PANEL_WIDTH, 0);
    surface_draw_tabs(s, l.x, UI_TAB_STRIP_Y, UI_TAB_PANEL_WIDTH, UI_TAB_STRIP_HEIGHT, l.tall ? TALL_TABS : SHORT_TABS, pages,
                      fen->stats_tab);
    if (l.tall && fen->stats_tab > 1)
        fen->stats_tab = 1;   // a Gear or Quests page left from a short surface

    // Quests is the last page in both layouts: 1 when tall, 2 when short.
    const int quests_page = pages - 1;
    // A hovered skill of -1 makes a tab without input show the totals and redden no row.
    if (fen->stats_tab == 0)
        draw_skills_page(fen, l, interactive ? hovered_skill(fen, l) : -1, interactive);
    else if (!l.tall && fen->stats_tab == 1)
        fenclient_draw_equipment_status(fen, l.x, 74, 11, interactive);
    else if (fen->stats_tab == quests_page)
        draw_quests_page(fen);
    if (interactive && fen->wiki_mode && fen->stats_tab == quests_page)
        quests_wiki_entry(fen, l);
    // Comes last, since it may change stats_tab; before the drawing, the bar and the page could
    // show different tabs in one frame.
    if (interactive)
        handle_mouse(fen, l, pages, fen->stats_tab == quests_page);
}
