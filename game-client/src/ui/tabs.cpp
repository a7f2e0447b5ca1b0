// The tab bar's mouse rules and the open tab. The lower part of each icon
// (y above 25) overlaps the top of an open panel: there a hovered icon does
// not switch tabs, so the mouse can move from an icon down into its panel.
#include "ui/tabs.h"

#include <cstdint>

#include "fenclient.h"
#include "options.h"
#include "panel.h"
#include "surface.h"
#include "ui/inventory.h"
#include "ui/magic.h"
#include "ui/menu.h"
#include "ui/minimap.h"
#include "ui/options_tab.h"
#include "ui/social.h"
#include "ui/stats.h"
#include "utility.h"

const char* const ui_tab_names[UI_TAB_COUNT] = {"Inventory", "Map", "Stats", "Spellbook", "Friends", "Options"};

namespace {

constexpr const char* MAP_WIKI_PAGE = "Duskhaven_Classic_Map";
constexpr int ICON_SPLIT_Y = 25;             // above: an icon's upper part
constexpr int MEDIA_TAB_STRIP = 26;          // title strips after sprite_media
constexpr int LABEL_COLOUR = 0x000084;

bool list_dragged(const panel* p, int control)
{
    return p && control >= 0 && control < p->control_count &&
           p->scroll_dragging[static_cast<size_t>(control)] != 0;
}

// A random offset from the client's 15-bit generator, trunc(r x factor) less
// half the span; kept within the span even when r is 32767.
int random_offset(float factor, int half)
{
    int v = static_cast<int>(static_cast<float>(utility_rand()) * factor) - half;
    return v > half ? half : v;
}

} // namespace

int fenclient_ui_tab_at(const fenclient* fen, int x, int y)
{
    const int w = fen->surface->width;
    if (y < 3 || y >= 35)
        return 0;
    for (int t = 1; t <= UI_TAB_COUNT; ++t)
        if (x >= w - 2 - 33 * t && x < w + 30 - 33 * t)
            return t;
    return 0;
}

void fenclient_handle_ui_tabs_input(fenclient* fen, int menu_allowed)
{
    const options* o = fen->options;
    if (o->scroll_drag_outside &&
        (list_dragged(fen->panel_quests, fen->control_quest_list) ||
         list_dragged(fen->panel_magic, fen->control_magic_list) ||
         list_dragged(fen->panel_social, fen->control_social_list)))
        return;                              // a thumb dragged over the icons
    const int x = fen->mouse_x;
    const int y = fen->mouse_y;
    const int t = fenclient_ui_tab_at(fen, x, y);
    bool handled = false;
    if (t != 0) {
        if (fen->ui_tab == 0 || y <= ICON_SPLIT_Y) {
            fen->ui_tab = t;
            handled = true;
            if (t == UI_TAB_MAP && o->view_randomisation) {
                fen->minimap_rotation_offset = random_offset(0.00039674062f, 6);
                fen->minimap_zoom_offset = random_offset(0.0007019257f, 11);
            }
        }
        if (fen->wiki_mode && menu_allowed)
            fenclient_tab_wiki_entry(fen, ui_tab_names[t - 1], t == UI_TAB_MAP ? MAP_WIKI_PAGE : ui_tab_names[t - 1]);
    }
    if (handled)
        return;
    if (fen->ui_tab != 0 && (x < fen->ui_tab_min_x || x > fen->ui_tab_max_x || y < fen->ui_tab_min_y ||
                             y > fen->ui_tab_max_y))
        fen->ui_tab = 0;
}

void fenclient_draw_active_ui_tab(fenclient* fen, int menu_allowed)
{
    surface* s = fen->surface;
    switch (fen->ui_tab) {
    case UI_TAB_INVENTORY: fenclient_draw_inventory_tab(fen, menu_allowed); break;
    case UI_TAB_MAP: fenclient_draw_minimap_tab(fen, menu_allowed); break;
    case UI_TAB_STATS: fenclient_draw_stats_tab(fen, menu_allowed); break;
    case UI_TAB_MAGIC: fenclient_draw_magic_tab(fen, menu_allowed); break;
    case UI_TAB_FRIENDS: fenclient_draw_social_tab(fen, menu_allowed); break;
    case UI_TAB_OPTIONS: fenclient_draw_options_tab(fen, menu_allowed); break;
    default: break;
    }
    if (fen->ui_tab >= 1 && fen->ui_tab <= UI_TAB_COUNT) {
        const int slot = fen->sprite_media + fen->ui_tab;
        if (fen->options->version_media <= 58)
            surface_draw_sprite(s, s->width - 248, 3, slot);
        else
            surface_draw_sprite(s, s->width - 33 * fen->ui_tab - 2, 3, slot);
    }
    fenclient_draw_inventory_count(fen);     // on top of an open panel
}

void fenclient_draw_ui_tab_label(fenclient* fen, int strip, int width, int x, int y)
{
    surface* s = fen->surface;
    const int slot = fen->sprite_media + MEDIA_TAB_STRIP + strip;
    surface_draw_box(s, x, y, width, 9, LABEL_COLOUR);
    if (fen->ui_tab == UI_TAB_FRIENDS || fen->ui_tab == UI_TAB_OPTIONS) {
        const int w = surface_slot_valid(s, slot) ? s->sprite_width[static_cast<size_t>(slot)] : 0;
        surface_draw_sprite(s, x + width - 3 - w, y + 1, slot);
    } else {
        surface_draw_sprite(s, x + 1, y + 1, slot);
    }
    surface_draw_line_horizontal(s, x, y + 9, width, 0);
}

// The menu's adders, with the fields the tabs' entries carry.
menu_item* fenclient_tab_menu_entry(fenclient* fen, int type, const char* action, const char* target, int index,
                                    int param, int amount)
{
    menu_item* m = fenclient_add_menu_item(fen, type, action, target);
    if (m) {
        m->index = static_cast<int16_t>(index);
        m->param = static_cast<int16_t>(param);
        m->amount = amount;
    }
    return m;
}

void fenclient_tab_wiki_entry(fenclient* fen, const char* target, const char* page)
{
    fenclient_add_wiki_menu_item(fen, target, page);
}

void fenclient_tab_wiki_thing(fenclient* fen, const char* target, const char* kind, int id)
{
    fenclient_add_wiki_lookup_item(fen, target, kind, id);
}

void fenclient_tab_walk_to_tile(fenclient* fen, int x, int y)
{
    fenclient_walk_to_tile(fen, fen->local_tile_x, fen->local_tile_y, x, y, 0);
}
