// Status bars, changed stats and experience drops.
#include "ui/status.h"

#include <cstdio>

#include "fenclient.h"
#include "game_character.h"
#include "game_data.h"
#include "options.h"
#include "surface.h"
#include "ui/stats.h"
#include "utility.h"

namespace {

// Paints the status bars on the left and the changed skills on the right from the client record's
// skill arrays, and runs the queue of experience drops. The queue is a set of parallel arrays
// filled up to experience_drop_count: adding writes at that index, while drawing moves each entry
// in place and resets the count once all are gone. Entries are not removed singly, so an index
// stays valid as long as the queue lives.
constexpr int HITS = 3;
constexpr int PRAYER = 5;
constexpr int BAR_HEIGHT = 16;
constexpr int FATIGUE_MAX = 750;
constexpr int WHITE = 0xFFFFFF;
constexpr int CHANGED_FIRST_Y = 48;
constexpr int CHANGED_STEP = 14;


void draw_fatigue(fenclient* fen, int x, int y, int w)
{
    if (fen->is_sleeping || !fen->options->fatigue)
        return;
    surface_draw_status_bar(fen->surface, FATIGUE_MAX, fen->fatigue, "Fatigue", x, y, w, BAR_HEIGHT, 0,
                            0xE2E2E2, 1);
}

// The row position moves on only after a drawn line, so unchanged skills leave no gap. Hits and
// prayer are skipped because they have bars of their own.
void draw_changed_stats(fenclient* fen)
{
    surface* s = fen->surface;
    int y = CHANGED_FIRST_Y;
    char line[32];
    for (int i = 0; i < STATS_SKILLS; ++i) {
        if (i == HITS || i == PRAYER)
            continue;
        const char* colour = status_change_colour(fen->skill_current[i], fen->skill_base[i]);
        if (!colour)
            continue;
        std::snprintf(line, sizeof line, "%s%s: %d/%d", colour, skill_names[i], fen->skill_current[i],
                      fen->skill_base[i]);
        surface_draw_string_right(s, line, s->width - 2, y, 0, WHITE);
        y += CHANGED_STEP;
    }
}

} // namespace

void fenclient_add_experience_drop(fenclient* fen, int skill, int amount)
{
    if (!fen->options->experience_drops || fen->experience_drop_count >= STATUS_MAX_DROPS)
        return;
    if (amount < 0 || skill < 0 || skill >= STATS_SKILLS)
        return;
    const int n = fen->experience_drop_count;
    fen->experience_drop_skill[n] = skill;
    fen->experience_drop_amount[n] = amount;
    // The place follows from the queue index, 86 + 16 x n, so the third drop starts at 118 even
    // when earlier ones are already rising.
    fen->experience_drop_y[n] = static_cast<float>(STATUS_DROP_FIRST_Y + STATUS_DROP_STEP * n);
    fen->experience_drop_speed[n] = STATUS_DROP_SPEED;
    fen->experience_drop_count = n + 1;
}

void status_drop_text(fenclient* fen, int i, char* out, size_t size)
{
    const int amount = fen->experience_drop_amount[i];
    char whole[24];
    fenclient_format_number(fen, amount / 4, whole, static_cast<int>(sizeof whole));
    char quarter[8];
    // For 6 quarter points the whole part is 1 and the rest 2 x 0.25 prints as "0.50"; quarter + 1
    // skips its leading zero, giving "1.50". This relies on amount >= 0, which adding ensures.
    std::snprintf(quarter, sizeof quarter, "%.2f", (amount % 4) * 0.25);
    std::snprintf(out, size, "%s%s %s XP", whole, quarter + 1, skill_names[fen->experience_drop_skill[i]]);
}

void fenclient_draw_experience_drops(fenclient* fen)
{
    surface* s = fen->surface;
    const int n = fen->experience_drop_count;
    bool all_gone = true;
    char text[64];
    for (int i = 0; i < n; ++i) {
        status_drop_text(fen, i, text, sizeof text);
        const int y = static_cast<int>(fen->experience_drop_y[i]);
        surface_draw_string_centre(s, text, s->width / 2, y, 1, WHITE);
        // From -30 the speed gains 0.5 a draw, so a drop stands still for 61 draws and moves in
        // the 62nd. One starting at 86 counts as gone in the 79th.
        if (fen->experience_drop_speed[i] > 0)
            fen->experience_drop_y[i] -= fen->experience_drop_speed[i];
        fen->experience_drop_speed[i] += 0.5f;
        if (static_cast<int>(fen->experience_drop_y[i]) > 0)
            all_gone = false;
    }
    if (n > 0 && all_gone)
        fen->experience_drop_count = 0;
}

// Ratios against single-precision thresholds: exactly 1.1 counts as below
// 1.1 and exactly 0.9 as above 0.9.
const char* status_change_colour(int current, int base)
{
    // Leaving here for a base of 0 also keeps it out of the division below.
    if (current == base || base <= 0)
        return nullptr;
    const double r = static_cast<double>(current) / base;
    // Each side is tested from its outermost threshold inwards. 44/40 just misses 1.1f and becomes
    // @gr2@; 36/40 lies just above 0.9f and becomes @or3@.
    if (r >= 1.15f)
        return "@gre@";
    if (r >= 1.1f)
        return "@gr3@";
    if (r >= 1.05f)
        return "@gr2@";
    if (r >= 1)
        return "@gr1@";
    if (r <= 0.9f)
        return "@red@";
    if (r <= 0.95f)
        return "@or3@";
    if (r <= 0.975f)
        return "@or2@";
    return "@or1@";
}

void fenclient_draw_status_bars(fenclient* fen)
{
    surface* s = fen->surface;
    const int w = s->width;
    const int b = w > 389 ? 86 : 52;
    const int y = w > 389 ? 121 : 131;
    // With the wide bars this needs a width of 522 or more, with the narrow ones 318, so widths
    // 390 to 521 stack the bars.
    const bool side_by_side = w / 6 > b;
    surface_draw_status_bar(s, fen->skill_base[HITS], fen->skill_current[HITS], "Hits", 7, y, b, BAR_HEIGHT,
                            0xFF0000, 0x00FF00, 0);
    const game_character* foe = fenclient_find_combat_opponent(fen);
    // In a fight prayer sits beside hits at any width. The bars below are 2 * b + 3 wide, which
    // ends them level with the prayer bar at 2 * b + 10.
    if (foe && foe->hits_max != 0) {
        surface_draw_status_bar(s, fen->skill_base[PRAYER], fen->skill_current[PRAYER], "Prayer", b + 10, y, b,
                                BAR_HEIGHT, 0, 0x00FFFF, 0);
        const char* name = foe->display_name;
        // A type outside the table, below 0 included, keeps the display name.
        if (foe->npc_type >= 0 && foe->npc_type < game_data.npc_count) {
            const char* npc = game_data.npcs[static_cast<size_t>(foe->npc_type)].name;
            name = npc ? npc : "";
        }
        char label[64];
        std::snprintf(label, sizeof label, "%s:", name);
        surface_draw_status_bar(s, foe->hits_max, foe->hits_current, label, 7, y + 21, 2 * b + 3, BAR_HEIGHT,
                                0xFF0000, 0x00FF00, 0);
        draw_fatigue(fen, 7, y + 42, 2 * b + 3);
    } else if (side_by_side) {
        surface_draw_status_bar(s, fen->skill_base[PRAYER], fen->skill_current[PRAYER], "Prayer", b + 10, y, b,
                                BAR_HEIGHT, 0, 0x00FFFF, 0);
        draw_fatigue(fen, 7, y + 21, 2 * b + 3);
    } else {
        surface_draw_status_bar(s, fen->skill_base[PRAYER], fen->skill_current[PRAYER], "Prayer", 7, y + 21, b,
                                BAR_HEIGHT, 0, 0x00FFFF, 0);
        draw_fatigue(fen, 7, y + 42, b);
    }
    draw_changed_stats(fen);
}
