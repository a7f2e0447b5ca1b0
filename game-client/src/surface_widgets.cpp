// Interface widgets drawn from boxes, lines, sprites and text: a row of tabs,
// an item slot, the item grid of the inventory and bank, a scrollbar and the
// labelled status bar. They keep no state.
#include "surface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int TAB_LABEL_FONT = 4;
constexpr int TAB_BASELINE = 16;
constexpr int TAB_SELECTED = 0xDCDCDC;
constexpr int TAB_PLAIN = 0xA0A0A0;
constexpr int GRID_TINT = 0xD0D0D0;
constexpr int GRID_SELECTED = 0xFF0000;
constexpr int AMOUNT_TEXT_SIZE = 15;
constexpr int SCROLLBAR_WIDTH = 12;

fenclient* client_of(const surface* s)
{
    return s->host ? s->host->client : nullptr;
}

// The item's definition, or null when the id lies outside the table.
const item_definition* item_of(const surface* s, int item_id)
{
    if (!s->host || !s->host->items || item_id < 0 || item_id >= s->host->item_count)
        return nullptr;
    return &s->host->items[item_id];
}

void format_amount(surface* s, int amount, char text[AMOUNT_TEXT_SIZE])
{
    text[0] = 0;
    if (s->host)
        fenclient_format_item_amount(client_of(s), amount, text, AMOUNT_TEXT_SIZE);
    text[AMOUNT_TEXT_SIZE - 1] = 0;
}

} // namespace

void surface_draw_tabs(surface* s, int x, int y, int w, int h, const char* const* labels,
                       int count, int selected)
{
    if (count > 0) {
        int tab_w = w / count;
        for (int i = 0; i < count; i++) {
            int left = x + i * tab_w;
            int width = tab_w;
            if (i == count - 1 && count > 1)
                width += w % count;
            surface_draw_box_alpha(s, left, y, width, h, i == selected ? TAB_SELECTED : TAB_PLAIN,
                                   128);
            const char* label = labels ? labels[i] : nullptr;
            if (label)
                surface_draw_string(s, label,
                                    left + width / 2 - surface_text_width(label, TAB_LABEL_FONT) / 2,
                                    y + TAB_BASELINE, TAB_LABEL_FONT, 0);
            if (i > 0)
                surface_draw_line_vertical(s, left, y, h, 0);
        }
    }
    surface_draw_line_horizontal(s, x, y + h, w, 0);
}

// An item picture in a slot box, tinted by the item's mask colour. An id
// outside the item table or a picture past the sprite store draws nothing.
void surface_draw_item(surface* s, int x, int y, int w, int h, int item_id)
{
    const item_definition* item = item_of(s, item_id);
    if (!item)
        return;
    int slot = s->host->sprite_item + item->sprite;
    if (!surface_slot_valid(s, slot))
        return;
    int tint = item->mask_colour ? item->mask_colour : 0xFFFFFF;
    surface_draw_sprite_transform_mask(s, x, y, w - 1, h - 2, slot, tint, 0, 0, 0);
}

// The grid of the inventory, bank, shop, trade and duel windows. A selection
// exists when 0 <= selected <= item_count (item_count itself included: the
// shop's empty slot); without one the whole grid is one tinted area.
void surface_draw_item_grid(surface* s, int x, int y, int rows, int columns, int cell_w,
                            int cell_h, const int* items, const int* amounts, int item_count,
                            int selected, int bank_mode)
{
    int grid_w = columns * cell_w, grid_h = rows * cell_h;
    bool has_selection = selected >= 0 && selected <= item_count;
    int font = cell_w > 48 ? 1 : 0;
    if (!has_selection)
        surface_draw_box_tint(s, x + 1, y + 1, grid_w - 1, grid_h - 1, GRID_TINT);
    if (rows > 0 && columns > 0) {
        for (int r = 0; r < rows; r++) {
            for (int c = 0; c < columns; c++) {
                int n = r * columns + c;
                int cell_x = x + c * cell_w, cell_y = y + r * cell_h;
                if (has_selection)
                    surface_draw_box_tint(s, cell_x, cell_y, cell_w, cell_h,
                                          n == selected ? GRID_SELECTED : GRID_TINT);
                if (n >= item_count || !items || items[n] == -1)
                    continue;
                const item_definition* item = item_of(s, items[n]);
                if (!item)
                    continue;   // an id outside the table: an empty cell
                int amount = amounts ? amounts[n] : 0;
                char text[AMOUNT_TEXT_SIZE];
                if (!bank_mode) {
                    fenclient_draw_item(client_of(s), cell_x + 1, cell_y + 1, cell_w, cell_h,
                                        items[n]);
                    if (item->not_stackable == 0) {
                        format_amount(s, amount, text);
                        surface_draw_string(s, text, cell_x + 2, cell_y + 11, font, 0xFFFF00);
                    }
                } else {
                    fenclient_draw_item(client_of(s), cell_x, cell_y, cell_w, cell_h, items[n]);
                    format_amount(s, amount, text);
                    surface_draw_string(s, text, cell_x + 1, cell_y + 10, font, 0x00FF00);
                    format_amount(s, fenclient_get_inventory_count(client_of(s), items[n]), text);
                    surface_draw_string_right(s, text, cell_x + cell_w - 2, cell_y + cell_h - 5,
                                              font, 0x00FFFF);
                }
            }
        }
    }
    surface_draw_box_edge(s, x, y, grid_w + 1, grid_h + 1, 0);
    if (rows > 0)
        for (int r = 1; r < rows; r++)
            surface_draw_line_horizontal(s, x, y + r * cell_h, grid_w, 0);
    for (int c = 1; c < columns; c++)
        surface_draw_line_vertical(s, x + c * cell_w, y, grid_h, 0);
}

void surface_draw_scrollbar(surface* s, int x, int y, int w, int h, int thumb_offset,
                            int thumb_length)
{
    int right = x + w;
    int util = s->host ? s->host->sprite_util : ENGINE_SPRITE_UTIL;
    surface_draw_box_edge(s, right - SCROLLBAR_WIDTH, y, SCROLLBAR_WIDTH, h, 0);
    surface_draw_sprite(s, right - 11, y + 1, util);
    surface_draw_sprite(s, right - 11, y + h - 12, util + 1);
    surface_draw_line_horizontal(s, right - SCROLLBAR_WIDTH, y + 13, SCROLLBAR_WIDTH, 0);
    surface_draw_line_horizontal(s, right - SCROLLBAR_WIDTH, y + h - 13, SCROLLBAR_WIDTH, 0);
    surface_draw_gradient(s, right - 11, y + 14, 11, h - 27, 0x7272B0, 0x0E0E3E);
    surface_draw_box(s, right - 9, y + 14 + thumb_offset, 7, thumb_length, 0x6081B8);
    surface_draw_line_vertical(s, right - 10, y + 14 + thumb_offset, thumb_length, 0xC8D0E8);
    surface_draw_line_vertical(s, right - 2, y + 14 + thumb_offset, thumb_length, 0x355F73);
}

// Hits, prayer and fatigue: the filled part in the fill colour, the rest in
// the background colour, and a centred label that loses its first word when
// it does not fit. A maximum of 0 or less draws a full bar with 0.00%.
void surface_draw_status_bar(surface* s, int maximum, int current, const char* label, int x,
                             int y, int w, int h, int background_colour, int fill_colour,
                             int percent)
{
    if (!label)
        label = "";
    int filled;
    float ratio = 0;
    if (maximum <= 0 || current >= maximum)
        filled = w;
    else
        filled = (int)((double)current / maximum * w);
    if (maximum > 0)
        ratio = (float)current / (float)maximum;
    filled = std::clamp(filled, 0, std::max(w, 0));
    surface_draw_box_alpha(s, x, y, filled, h, fill_colour, 128);
    surface_draw_box_alpha(s, x + filled, y, w - filled, h, background_colour, 128);
    bool touch = s->host && fenclient_is_touch(client_of(s));
    if (!touch)
        surface_draw_box_edge(s, x, y, w, h, 0);
    std::string text(std::strlen(label) + 64, '\0');
    if (percent)
        std::snprintf(text.data(), text.size(), "%s: %.2f%%", label, (double)(ratio * 100.0f));
    else
        std::snprintf(text.data(), text.size(), "%s: %d / %d", label, current, maximum);
    text.resize(std::strlen(text.c_str()));
    if (surface_text_width(text.c_str(), 0) > w - 4) {
        size_t space = text.find(' ');
        if (space != std::string::npos)
            text.erase(0, space + 1);
    }
    surface_draw_string(s, text.c_str(), x + w / 2 - surface_text_width(text.c_str(), 0) / 2,
                        touch ? y + h - 3 : y + h - 4, 0, 0xFFFFFF);
}
