// Shops: buying, selling, prices and the stock that drifts back to normal.
//
// A shop is a definition record whose rows change while the server runs;
// every change sets the shop's changed flag, and the tick's send phase sends
// the shop again to each player who has it open. Prices follow the item's
// base value and how far the row's stock lies from its base stock. A general
// store (general delay not 0) buys any item and keeps what it bought on offer
// for a while; rows it added that way have a base stock of 0.
//
// Stock is never saved: a restart brings back the stock of the file.
#pragma once

#include <algorithm>
#include <cstdint>

#include "config/text.h"

struct player;

constexpr int SHOP_DELTA_MAX = 127;          // a row's stock delta is clamped to +-127
constexpr int SHOP_MIN_PRICE_PERCENT = 10;   // the modifier plus delta never counts below this
constexpr uint16_t SHOP_STOCK_MAX = 65535;   // a row this full buys nothing more
constexpr int SHOP_RESTOCK_DIVISOR = 5;      // delays are in fifths of a tick count
constexpr int SHOP_SILK_ITEM = 200;          // silk, which one general store refuses

// Base stock minus stock of the row, clamped to -127..127; 0 for a row the
// shop does not have. Inline: the shop writer reads it without leaning on
// the shop's rules.
inline int shop_stock_delta(const shop_config* shop, int row)
{
    if (shop == nullptr || row < 0 || row >= std::min<int>(shop->item_count, MAX_SHOP_ITEMS)) {
        return 0;
    }
    int delta = shop->items[row].base_stock - shop->items[row].stock;
    return std::clamp(delta, -SHOP_DELTA_MAX, SHOP_DELTA_MAX);
}

// The coins a player pays for one unit of the row's item, and the coins it is
// paid for one unit sold into the row (row -1: a new item sold to a general
// store). -1 when the row or the item is not there. A price may pass the
// largest stack when an item's value is huge; callers check.
int64_t shop_buy_price(const shop_config* shop, int row);
int64_t shop_sell_price(const shop_config* shop, int row, int item_id);

// Takes one unit of the item out of the shop. With a player, the player pays
// for it first ("You don't have enough money!" when it cannot). The last unit
// of a row without a restock delay removes the row. 0, or -1 when the shop
// has none of it or the player cannot pay.
int shop_take_item(shop_config* shop, player* p, int item_id);

// One unit of the item bought by the player, when it can carry it.
void shop_buy(shop_config* shop, player* p, int item_id);

// One unit of the item the player holds sold to the shop. Ordinary shops buy
// only items they have a row for; a general store adds a row for a new item.
void shop_sell(shop_config* shop, player* p, int item_id);

// One tick of restocking: each row moves one unit toward its base stock
// every restock delay / 5 + 1 ticks; what players sold to a general store
// goes one unit every general delay / 5 + 1 ticks, its row with the last one.
void shop_restock(shop_config* shop);
