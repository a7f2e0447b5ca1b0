// The Spellbook tab: Magic and Prayers in one list panel.
#include "ui/magic.h"

#include <cstdio>

#include "fenclient.h"
#include "game_data.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "panel.h"
#include "platform.h"
#include "surface.h"
#include "ui/menu.h"
#include "ui/tabs.h"

namespace {

constexpr int PANEL_DEPTH = 182;        // rows below the bar's top that belong to the tab
// Rows past this cap are neither listed nor clickable. Row i always holds table entry i, so a
// hovered row number serves directly as the spell or prayer id.
constexpr int LIST_CAPACITY = 500;
constexpr int RUNE_STEP = 44;
constexpr int YELLOW = 0xFFFF00;
constexpr int WHITE = 0xFFFFFF;
constexpr int BLACK = 0;

const char* const PAGES[] = {"Magic", "Prayers"};

// Clamps the definition's count to the fixed rune array, so loops over spell.runes stay inside it
// whatever the data says. A zero or negative count makes those loops do nothing.
int rune_count(const spell_definition& spell)
{
    return spell.rune_count < SPELL_MAX_RUNES ? spell.rune_count : SPELL_MAX_RUNES;
}

// Stops at the first rune that is short. A spell without runes passes, leaving only the level test
// to hold it back.
bool has_all_runes(fenclient* fen, const spell_definition& spell)
{
    for (int k = 0; k < rune_count(spell); ++k)
        if (!fenclient_has_runes(fen, spell.runes[k].item_id, spell.runes[k].amount))
            return false;
    return true;
}

int listed(int count)
{
    return count < LIST_CAPACITY ? count : LIST_CAPACITY;
}

const char* text_or_empty(const char* text)
{
    return text ? text : "";
}

// Rebuilt on each draw, so a changed level or rune stock shows in the next frame.
void fill_magic_list(fenclient* fen)
{
    panel* p = fen->panel_magic;
    const int list = fen->control_magic_list;
    panel_clear_list(p, list);
    char text[PANEL_TEXT_SIZE];
    for (int i = 0; i < listed(game_data.spell_count); ++i) {
        const spell_definition& spell = game_data.spells[static_cast<size_t>(i)];
        // The level is tested before the runes: a spell above the current level is black even when
        // its runes are carried. Yellow means click_spell would accept it, white that only runes
        // are lacking.
        const char* colour = fen->skill_current[MAGIC_SKILL] < spell.level ? "@bla@"
                             : has_all_runes(fen, spell)                   ? "@yel@"
                                                                           : "@whi@";
        std::snprintf(text, sizeof text, "%sLevel %d: %s", colour, spell.level, text_or_empty(spell.name));
        panel_set_list_entry(p, list, i, text);
    }
}

void fill_prayer_list(fenclient* fen)
{
    panel* p = fen->panel_magic;
    const int list = fen->control_magic_list;
    panel_clear_list(p, list);
    char text[PANEL_TEXT_SIZE];
    for (int i = 0; i < listed(game_data.prayer_count); ++i) {
        const prayer_definition& prayer = game_data.prayers[static_cast<size_t>(i)];
        // The index is checked first because the prayer table may be longer than the prayers_on
        // array. Such a row can be black or white but never green.
        const bool on = i < FENCLIENT_MAX_PRAYERS && fen->prayers_on[i];
        // The base level counts here, as the current level of this skill is the remaining points
        // and falls while prayers run.
        const char* colour = on ? "@gre@" : fen->skill_base[PRAYER_SKILL] < prayer.level ? "@bla@" : "@whi@";
        std::snprintf(text, sizeof text, "%sLevel %d: %s", colour, prayer.level, text_or_empty(prayer.name));
        panel_set_list_entry(p, list, i, text);
    }
}

// Draws under the list, with b as the base for the text offsets. A hover of -1 or past the table
// shows the hint instead of details.
void draw_spell_details(fenclient* fen, int x, int b, int hovered)
{
    surface* s = fen->surface;
    if (hovered < 0 || hovered >= game_data.spell_count) {
        surface_draw_stringf(s, x + 2, b + 34, 1, BLACK, "%s at a spell for a%s", "Point", " description");
        return;
    }
    const spell_definition& spell = game_data.spells[static_cast<size_t>(hovered)];
    surface_draw_stringf(s, x + 2, b + 34, 1, YELLOW, "Level %d: %s", spell.level, text_or_empty(spell.name));
    surface_draw_string(s, text_or_empty(spell.description), x + 2, b + 46, 0, WHITE);
    for (int k = 0; k < rune_count(spell); ++k) {
        const spell_rune& rune = spell.runes[k];
        const int rx = x + 2 + k * RUNE_STEP;
        // A rune whose item id lies past the item table gets no icon, but its count is still
        // drawn.
        if (rune.item_id < game_data.item_count)
            surface_draw_sprite(s, rx, b + 60,
                                fen->sprite_item + game_data.items[rune.item_id].sprite);
        // The colour comes from the same test that click_spell uses, not from comparing the two
        // printed numbers.
        surface_draw_stringf(s, rx, b + 72, 1, WHITE, "%s%d/%d",
                             fenclient_has_runes(fen, rune.item_id, rune.amount) ? "@gre@" : "@red@",
                             fenclient_get_inventory_count(fen, rune.item_id), rune.amount);
    }
}

void draw_prayer_details(fenclient* fen, int x, int b, int hovered)
{
    surface* s = fen->surface;
    if (hovered < 0 || hovered >= game_data.prayer_count) {
        surface_draw_stringf(s, x + 2, b + 34, 1, BLACK, "%s at a prayer for a%s", "Point", " description");
        return;
    }
    const prayer_definition& prayer = game_data.prayers[static_cast<size_t>(hovered)];
    const int cx = x + 98;
    surface_draw_string_centref(s, cx, b + 40, 1, YELLOW, "Level %d: %s", prayer.level,
                                text_or_empty(prayer.name));
    surface_draw_string_centre(s, text_or_empty(prayer.description), cx, b + 55, 0, WHITE);
    surface_draw_string_centref(s, cx, b + 70, 1, BLACK, "Drain rate: %d", prayer.drain);
}

// Sends the opcode followed by the prayer id as a single byte. Without a packet stream it does
// nothing, and click_prayer still changes its local flag.
void send_prayer(fenclient* fen, int opcode, int id)
{
    if (!fen->packet_stream)
        return;
    packet_stream_new_packet(fen->packet_stream, opcode);
    packet_stream_put_byte(fen->packet_stream, id);
    packet_stream_end_packet(fen->packet_stream);
}

// Only arms the spell. The menu code then offers cast entries on whatever lies under the mouse
// while selected_spell is 0 or more.
void click_spell(fenclient* fen, int s)
{
    if (s < 0 || s >= game_data.spell_count)
        return;
    const spell_definition& spell = game_data.spells[static_cast<size_t>(s)];
    if (fen->skill_current[MAGIC_SKILL] < spell.level) {
        fenclient_show_message(fen, "Your magic ability is not high enough for this spell", 3);
        return;
    }
    if (!has_all_runes(fen, spell)) {
        fenclient_show_message(fen, "You don't have all the reagents you need for this spell", 3);
        return;
    }
    fen->selected_spell = s;
    // Spell and item selection exclude each other, so a previously chosen item is dropped.
    fen->selected_item = -1;
}

// Only prayers the record can flag are switched: a longer prayer table's
// tail is listed but never sent.
void click_prayer(fenclient* fen, int p)
{
    if (p < 0 || p >= game_data.prayer_count)
        return;
    const prayer_definition& prayer = game_data.prayers[static_cast<size_t>(p)];
    if (fen->skill_base[PRAYER_SKILL] < prayer.level) {
        fenclient_show_message(fen, "Your prayer ability is not high enough for this prayer", 3);
        return;
    }
    // This test comes before the on/off choice, so with 0 points a click switches nothing in
    // either direction.
    if (fen->skill_current[PRAYER_SKILL] == 0) {
        fenclient_show_message(fen, "You have run out of prayer points. return to a church to recharge", 3);
        return;
    }
    // Placed after the level and points tests, so a prayer in the unsent tail still gives those
    // messages.
    if (p >= FENCLIENT_MAX_PRAYERS)
        return;
    if (!fen->prayers_on[p]) {
        send_prayer(fen, OP_CLI_PRAYER_ON, p);
        // The flag changes at once without waiting for a reply, and the row turns green or loses
        // its green on the next draw.
        fen->prayers_on[p] = 1;
        fenclient_play_sound(fen, "prayeron");
    } else {
        send_prayer(fen, OP_CLI_PRAYER_OFF, p);
        fen->prayers_on[p] = 0;
        fenclient_play_sound(fen, "prayeroff");
    }
}

void handle_mouse(fenclient* fen, int x, int hovered)
{
    const int rx = fen->mouse_x - x;
    const int ry = fen->mouse_y - UI_TAB_STRIP_Y;
    if (ry < 0 || ry >= PANEL_DEPTH)
        return;
    // With scroll_drag_outside set, the mouse may leave the panel sideways and the list still
    // receives it. The vertical limits above apply either way.
    if (!fen->options->scroll_drag_outside && (rx < 0 || rx > UI_TAB_PANEL_WIDTH - 1))
        return;
    panel_handle_mouse(fen->panel_magic, fen->mouse_x, fen->mouse_y, fen->mouse_button_down,
                       fen->mouse_button_held, fen->mouse_scroll);
    if (fen->last_mouse_click != 1)
        return;
    if (ry <= UI_TAB_STRIP_HEIGHT) {
        // The strip is split at its middle: rx 97 opens Magic, 99 opens Prayers, and exactly 98
        // keeps the page that is open.
        const int page = rx < 98 ? 0 : rx > 98 ? 1 : fen->magic_tab;
        if (page != fen->magic_tab) {
            fen->magic_tab = page;
            // Both pages share one list control, so the old page's scroll position would otherwise
            // carry over to the other list.
            panel_reset_list_scroll(fen->panel_magic, fen->control_magic_list);
        }
    } else if (hovered >= 0) {
        if (fen->magic_tab == 0)
            click_spell(fen, hovered);
        else
            click_prayer(fen, hovered);
    }
    // The click is used up anywhere in the panel, even on an empty spot, so code running later in
    // the frame does not act on it again.
    fen->last_mouse_click = 0;
}

} // namespace

// Fills the shared list for the open page, draws it, then reads the hovered row and uses that one
// value for the details, the wiki entry and the click. Filling must come first, since the row
// number is looked up in the table of the same page.
void fenclient_draw_magic_tab(fenclient* fen, int handle_input)
{
    surface* s = fen->surface;
    panel* p = fen->panel_magic;
    if (!s || !p)
        return;
    // The panel is anchored to the right edge: on a surface 512 wide it starts at x 313.
    const int x = s->width - 199;
    if (fen->options->version_media >= 59)
        fenclient_draw_ui_tab_label(fen, 4, 197, x - 1, 26);
    fen->ui_tab_min_x = x;
    fen->ui_tab_max_x = s->width;
    fen->ui_tab_min_y = 0;
    fen->ui_tab_max_y = UI_TAB_PANEL_BOTTOM;

    const int list = fen->control_magic_list;
    const int b = UI_TAB_STRIP_Y + p->control_height[static_cast<size_t>(list)];
    surface_draw_box_alpha(s, x, UI_TAB_BOX_Y, UI_TAB_PANEL_WIDTH, UI_TAB_BOX_HEIGHT, 0xDCDCDC, 128);
    surface_draw_line_horizontal(s, x, b + 23, UI_TAB_PANEL_WIDTH, BLACK);
    surface_draw_tabs(s, x, UI_TAB_STRIP_Y, UI_TAB_PANEL_WIDTH, UI_TAB_STRIP_HEIGHT, PAGES, 2, fen->magic_tab);

    if (fen->magic_tab == 0)
        fill_magic_list(fen);
    else
        fill_prayer_list(fen);
    panel_draw(p);
    const int hovered = panel_get_list_hover(p, list);
    if (fen->magic_tab == 0)
        draw_spell_details(fen, x, b, hovered);
    else
        draw_prayer_details(fen, x, b, hovered);

    // Everything above is drawing and bounds. With handle_input 0 the mouse state is left
    // untouched.
    if (!handle_input)
        return;
    if (fen->wiki_mode) {
        // a wiki lookup for what is hovered, and nothing else
        const char* name = nullptr;
        if (fen->magic_tab == 0 && hovered >= 0 && hovered < game_data.spell_count)
            name = game_data.spells[static_cast<size_t>(hovered)].name;
        else if (fen->magic_tab == 1 && hovered >= 0 && hovered < game_data.prayer_count)
            name = game_data.prayers[static_cast<size_t>(hovered)].name;
        if (name)
            fenclient_add_wiki_menu_item(fen, name, name);
        // Returning here keeps wiki mode from scrolling, changing page or arming a spell. The
        // click stays unconsumed, so the menu can use it on the lookup entry.
        return;
    }
    handle_mouse(fen, x, hovered);
}
