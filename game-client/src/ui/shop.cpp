// The shop window. Prices are shown as worked out; the price field of the
// buy and sell messages is 32 bits and the server prices the item itself, so
// a price past that field is sent clamped.
#include "ui/shop.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "fenclient.h"
#include "game_data.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "surface.h"
#include "utility.h"

namespace {

constexpr int WHITE = 0xFFFFFF;
constexpr int YELLOW = 0xFFFF00;
constexpr int RED = 0xFF0000;
constexpr int GREEN = 0x00FF00;
constexpr int CYAN = 0x00FFFF;
constexpr int TITLE_BLUE = 0x0000C0;
constexpr int GREY = 0x989898;
constexpr int GREY_ALPHA = 160;
constexpr int COINS = 10;
constexpr int ROWS = 5;
constexpr int COLUMNS = 8;

struct shop_layout {
    bool large = false;
    int width = 0;           // WW
    int x = 0;               // left
    int y = 0;               // top
    int cell_w = 0;
    int cell_h = 0;
    int grid_x = 0;          // grid's left, from the window's
    int inside_bottom = 0;   // y' of the inside box's last row
    int buy_y = 0;           // text baselines, from the top
    int sell_y = 0;
};

shop_layout layout_of(const surface* s)
{
    shop_layout l;
    l.large = s->width >= 408 && s->height >= 266;
    l.width = l.large ? 408 : 323;
    l.x = l.large ? s->width / 2 - 204 : s->width / 2 - 161;
    l.y = l.large ? s->height / 2 - 129 : s->height / 2 - 111;
    l.cell_w = l.large ? 49 : 39;
    l.cell_h = l.large ? 34 : 27;
    l.grid_x = l.large ? 7 : 4;
    l.inside_bottom = l.large ? 245 : 210;
    l.buy_y = l.large ? 214 : 179;
    l.sell_y = l.large ? 239 : 204;
    return l;
}

// The mouse over the buy line: its band (10 above its baseline to 1 below)
// and its zone across.
bool on_buy(const fenclient* fen, const shop_layout& l)
{
    const int xr = fen->mouse_x - l.x;
    const int yr = fen->mouse_y - l.y;
    const bool across = l.large ? xr > 298 && xr < 408 : xr > 0 && xr < 323;
    return across && yr >= l.buy_y - 10 && yr <= l.buy_y + 1;
}

bool on_sell(const fenclient* fen, const shop_layout& l)
{
    const int xr = fen->mouse_x - l.x;
    const int yr = fen->mouse_y - l.y;
    const bool across = l.large ? xr >= 3 && xr <= 111 : xr > 0 && xr < 323;
    return across && yr >= l.sell_y - 10 && yr <= l.sell_y + 1;
}

void send_trade(fenclient* fen, int opcode, int item, int64_t price)
{
    if (!fen->packet_stream)
        return;
    const int64_t field = std::clamp<int64_t>(price, 0, std::numeric_limits<uint32_t>::max());
    packet_stream_new_packet(fen->packet_stream, opcode);
    packet_stream_put_short(fen->packet_stream, item);
    packet_stream_put_int(fen->packet_stream, static_cast<int32_t>(static_cast<uint32_t>(field)));
    packet_stream_end_packet(fen->packet_stream);
}

void close_shop(fenclient* fen)
{
    if (fen->packet_stream) {
        packet_stream_new_packet(fen->packet_stream, OP_CLI_SHOP_CLOSE);
        packet_stream_end_packet(fen->packet_stream);
    }
    fen->shop_shown = 0;
}

void format_number(const fenclient* fen, int value, char* out, size_t size)
{
    if (fen->options->number_commas)
        format_number_commas(value, out, size);
    else
        std::snprintf(out, size, "%d", value);
}

} // namespace

int64_t fenclient_shop_price(int modifier, int adjustment, int base_price)
{
    const int64_t percent = std::max<int64_t>(static_cast<int64_t>(modifier) + adjustment, 10);
    return percent * base_price / 100;
}

// One frame: a buy or sell on the selected slot's lines (by a click or each
// step of the hold counter), then the click's selection or close, then the
// drawing.
void fenclient_draw_shop(fenclient* fen)
{
    surface* s = fen->surface;
    const shop_layout l = layout_of(s);
    const int W = s->width;

    const int index = fen->shop_selected_index;
    const int item = index >= 0 && index < FENCLIENT_SHOP_SLOTS ? fen->shop_items[index] : -1;
    const item_definition* def = game_data_item(item);
    const int delta = item >= 0 ? fen->shop_price_delta[index] : 0;
    const int64_t buy = def ? fenclient_shop_price(fen->shop_buy_modifier, delta, def->base_price) : 0;
    const int64_t sell = def ? fenclient_shop_price(fen->shop_sell_modifier, delta, def->base_price) : 0;
    const int stock = item >= 0 ? fen->shop_stock[index] : 0;
    const int held = item >= 0 ? fenclient_get_inventory_count(fen, item) : 0;

    if (item >= 0 && (fen->last_mouse_click != 0 || fen->mouse_hold_repeats != 0)) {
        if (stock >= 1 && on_buy(fen, l))
            send_trade(fen, OP_CLI_SHOP_BUY, item, buy);
        else if (held >= 1 && on_sell(fen, l))
            send_trade(fen, OP_CLI_SHOP_SELL, item, sell);
        fen->mouse_hold_repeats = 0;    // the next one waits for the counter to grow
    }

    if (fen->last_mouse_click != 0) {
        fen->last_mouse_click = 0;
        const int xr = fen->mouse_x - l.x;
        const int yr = fen->mouse_y - l.y;
        if (yr < 12) {
            close_shop(fen);
            return;
        }
        if (yr <= l.inside_bottom && xr >= 0 && xr < l.width) {
            for (int i = 0; i < ROWS; ++i) {
                for (int j = 0; j < COLUMNS; ++j) {
                    const int slot = COLUMNS * i + j;
                    const bool hit = xr > l.grid_x + j * l.cell_w && xr < l.grid_x + (j + 1) * l.cell_w &&
                                     yr > 28 + i * l.cell_h && yr < 28 + (i + 1) * l.cell_h;
                    if (hit && fen->shop_items[slot] != -1) {
                        fen->shop_selected_index = slot;
                        fen->shop_selected_item = fen->shop_items[slot];
                    }
                }
            }
        } else {
            close_shop(fen);
            return;
        }
    }

    // drawing
    const int X = l.x;
    const int Y = l.y;
    const int WW = l.width;
    surface_draw_box(s, X, Y, WW, 12, TITLE_BLUE);
    surface_draw_box_alpha(s, X, Y + 12, WW, 17, GREY, GREY_ALPHA);
    if (l.large) {
        surface_draw_box_alpha(s, X, Y + 29, 8, 170, GREY, GREY_ALPHA);
        surface_draw_box_alpha(s, X + 399, Y + 29, 9, 170, GREY, GREY_ALPHA);
        surface_draw_box_alpha(s, X, Y + 199, WW, 47, GREY, GREY_ALPHA);
    } else {
        surface_draw_box_alpha(s, X, Y + 29, 5, 135, GREY, GREY_ALPHA);
        surface_draw_box_alpha(s, X + 317, Y + 29, 6, 135, GREY, GREY_ALPHA);
        surface_draw_box_alpha(s, X, Y + 164, WW, 47, GREY, GREY_ALPHA);
    }
    surface_draw_string(s, "Buying and selling items", X + 1, Y + 10, 1, WHITE);
    const int xr = fen->mouse_x - X;
    const int yr = fen->mouse_y - Y;
    const bool on_close = xr > WW - 88 && xr < WW && yr >= 0 && yr <= 11;
    surface_draw_string_right(s, "Close window", X + WW - 2, Y + 10, 1, on_close ? RED : WHITE);
    char money[32];
    format_number(fen, fenclient_get_inventory_count(fen, COINS), money, sizeof money);
    if (l.large) {
        surface_draw_string(s, "Shops stock in green", X + 2, Y + 24, 1, GREEN);
        surface_draw_string(s, "Number you own in blue", X + 135, Y + 24, 1, CYAN);
        surface_draw_stringf(s, X + 280, Y + 24, 1, YELLOW, "Your money: %sgp", money);
    } else {
        surface_draw_string_centref(s, W / 2, Y + 24, 1, YELLOW, "Your money: %sgp", money);
    }
    surface_draw_item_grid(s, X + l.grid_x, Y + 28, ROWS, COLUMNS, l.cell_w, l.cell_h, fen->shop_items,
                           fen->shop_stock, FENCLIENT_SHOP_SLOTS, fen->shop_selected_index, 1);
    surface_draw_line_horizontal(s, X + 5, l.large ? Y + 222 : Y + 187, WW - 10, 0);

    const int index_now = fen->shop_selected_index;
    const int shown = index_now >= 0 && index_now < FENCLIENT_SHOP_SLOTS ? fen->shop_items[index_now] : -1;
    const item_definition* d = game_data_item(shown);
    const int by = Y + l.buy_y;
    const int sy = Y + l.sell_y;
    if (shown < 0 || !d) {
        surface_draw_string_centre(s, "Select an object to buy or sell", W / 2, by, 3, YELLOW);
        return;
    }
    const int dn = fen->shop_price_delta[index_now];
    const int64_t buy_now = fenclient_shop_price(fen->shop_buy_modifier, dn, d->base_price);
    const int64_t sell_now = fenclient_shop_price(fen->shop_sell_modifier, dn, d->base_price);
    const char* name = d->name ? d->name : "";
    const bool buy_hover = on_buy(fen, l);
    const bool sell_hover = on_sell(fen, l);
    if (fen->shop_stock[index_now] >= 1) {
        if (l.large) {
            surface_draw_stringf(s, X + 2, by, 1, YELLOW, "Buy a new %s for %" PRId64 "gp", name, buy_now);
            surface_draw_string_rightf(s, X + WW - 3, by, 3, buy_hover ? RED : WHITE, "%s here to buy",
                                       "Click");
        } else {
            surface_draw_string_centref(s, W / 2, by, 1, buy_hover ? RED : WHITE,
                                        "Buy a new %s for %" PRId64 "gp", name, buy_now);
        }
    } else {
        surface_draw_string_centre(s, "This item is not currently available to buy", W / 2, by, 3, YELLOW);
    }
    if (fenclient_get_inventory_count(fen, shown) >= 1) {
        if (l.large) {
            surface_draw_string_rightf(s, X + WW - 3, sy, 1, YELLOW, "Sell your %s for %" PRId64 "gp", name,
                                       sell_now);
            surface_draw_stringf(s, X + 2, sy, 3, sell_hover ? RED : WHITE, "%s here to sell", "Click");
        } else {
            surface_draw_string_centref(s, W / 2, sy, 1, sell_hover ? RED : WHITE,
                                        "Sell your %s for %" PRId64 "gp", name, sell_now);
        }
    } else {
        surface_draw_string_centre(s, "You do not have any of this item to sell", W / 2, sy, 3, YELLOW);
    }
}
