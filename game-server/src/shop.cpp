#include "shop.h"

#include <algorithm>
#include <strings.h>

#include "config/text.h"
#include "duel.h"
#include "inventory.h"
#include "player.h"
#include "protocol/outgoing.h"
#include "server.h"

namespace {

constexpr const char* COINS_NAME = "coins";   // the currency, paid and received
constexpr const char* SILK_REFUSING_SHOP = "generalshop3";

// Rows in use; a record never claims more than its 40 slots.
int row_count(const shop_config* shop)
{
    return std::min<int>(shop->item_count, MAX_SHOP_ITEMS);
}

// The first row of the item, or -1.
int find_row(const shop_config* shop, int item_id)
{
    for (int i = 0; i < row_count(shop); i++) {
        if (shop->items[i].item == item_id) {
            return i;
        }
    }
    return -1;
}

// Later rows move up one place.
void remove_row(shop_config* shop, int row)
{
    int count = row_count(shop);
    for (int i = row; i + 1 < count; i++) {
        shop->items[i] = shop->items[i + 1];
    }
    shop->items[count - 1] = {};
    shop->item_count = static_cast<uint8_t>(count - 1);
}

// The amount in the first inventory slot of the item, or -1 when none holds it.
int32_t stack_held(const player* p, int item_id)
{
    for (int i = 0; i < p->inv_count && i < MAX_INV_SIZE; i++) {
        if (p->inventory[i].id == item_id) {
            return p->inventory[i].amount;
        }
    }
    return -1;
}

// The coins definition, or none (with the lookup's warning) in a world
// without coins, where nothing can be bought or sold.
const item_config* coins_config()
{
    return server_find_item_config(&g_server, COINS_NAME);
}

// Whether `amount` coins added to the inventory keep every unit: a stack
// never passes INV_AMOUNT_MAX, and what finds no slot goes to the ground.
bool coins_fit(const player* p, const item_config* coins, int64_t amount)
{
    if (amount > INV_AMOUNT_MAX) {
        return false;
    }
    if (coins->not_stackable) {
        return true;
    }
    int32_t held = stack_held(p, coins->id);
    return held < 0 || held + amount <= INV_AMOUNT_MAX;
}

// One unit out of that row: the row of an item sold to a general store goes
// with its last unit, any other row (a row of the shop's own, whatever its
// delay) counts down and restarts its timer.
void take_from_row(shop_config* shop, int row)
{
    shop_item& r = shop->items[row];
    if (r.stock == 1 && r.sold_in) {
        remove_row(shop, row);
    } else {
        r.stock--;
        r.restock_timer = static_cast<uint16_t>(r.restock_delay / SHOP_RESTOCK_DIVISOR);
    }
    shop->changed = 1;
}

// (percent x value) / 100 with the percent held at no less than 10.
int64_t price_of(int percent, const item_config* item)
{
    int64_t pct = std::max(percent, SHOP_MIN_PRICE_PERCENT);
    return pct * static_cast<int64_t>(item->value) / 100;
}

} // namespace

int64_t shop_buy_price(const shop_config* shop, int row)
{
    if (shop == nullptr || row < 0 || row >= row_count(shop)) {
        return -1;
    }
    const item_config* item = server_item_config(&g_server, shop->items[row].item);
    if (item == nullptr) {
        return -1;
    }
    return price_of(shop->buy_modifier + shop_stock_delta(shop, row), item);
}

int64_t shop_sell_price(const shop_config* shop, int row, int item_id)
{
    const item_config* item = server_item_config(&g_server, item_id);
    if (shop == nullptr || item == nullptr || row >= row_count(shop)) {
        return -1;
    }
    if (row < 0) {
        // a new kind of item for a general store: no stock to compare with,
        // and no lower bound on the percent
        return static_cast<int64_t>(shop->sell_modifier) * item->value / 100;
    }
    if (shop->items[row].item != item_id) {
        return -1;
    }
    return price_of(shop->sell_modifier + shop_stock_delta(shop, row), item);
}

int shop_take_item(shop_config* shop, player* p, int item_id)
{
    if (shop == nullptr) {
        return -1;
    }
    int row = find_row(shop, item_id);
    if (row < 0 || shop->items[row].stock == 0) {
        return -1;
    }
    if (p != nullptr) {
        int64_t price = shop_buy_price(shop, row);
        const item_config* coins = coins_config();
        if (price < 0 || coins == nullptr) {
            return -1;
        }
        // the coin check runs for a price of 0 too: a free item still
        // wants a purse to be shown
        if (price > INV_AMOUNT_MAX || !inv_held_by_name(p, COINS_NAME, static_cast<int32_t>(price))) {
            player_send_message(p, "You don't have enough money!");
            return -1;
        }
        inv_remove_by_name(p, COINS_NAME, static_cast<int32_t>(price));
    }
    take_from_row(shop, row);
    return 0;
}

void shop_buy(shop_config* shop, player* p, int item_id)
{
    const item_config* item = server_item_config(&g_server, item_id);
    if (shop == nullptr || p == nullptr || item == nullptr) {
        return;
    }
    // A new slot is needed unless a stack of the item can grow; a stack
    // already at its largest cannot, and the unit paid for would be lost.
    bool full = p->inv_count >= MAX_INV_SIZE;
    int32_t held = item->not_stackable ? -1 : stack_held(p, item_id);
    bool no_room = held < 0 ? full : held >= INV_AMOUNT_MAX;
    if (no_room) {
        player_send_message(p, "You can't hold the objects you are trying to buy!");
        return;
    }
    if (shop_take_item(shop, p, item_id) == 0) {
        inv_add(p, item, 1);
        player_send_sound(p, "coins");
    }
}

void shop_sell(shop_config* shop, player* p, int item_id)
{
    const item_config* item = server_item_config(&g_server, item_id);
    if (shop == nullptr || p == nullptr || item == nullptr || !inv_held(p, item_id, 1) ||
        duel_refuse_staked(p, item_id)) {
        return;
    }
    if (item_id == SHOP_SILK_ITEM && shop->name != nullptr && strcasecmp(shop->name, SILK_REFUSING_SHOP) == 0) {
        player_send_message(p, "You can't sell silk here, try selling it in Ostmere or Brindlemoor");
        return;
    }
    int row = find_row(shop, item_id);
    if (row >= 0) {
        if (shop->items[row].stock >= SHOP_STOCK_MAX) {
            return;
        }
    } else if (row_count(shop) >= MAX_SHOP_ITEMS || (g_server.untradables && item->untradable) ||
               shop->general_delay == 0) {
        return;
    }
    int64_t pay = shop_sell_price(shop, row, item_id);
    const item_config* coins = coins_config();
    if (pay < 0 || coins == nullptr) {
        return;
    }
    // The item goes only when every coin it earns can be kept.
    if (!coins_fit(p, coins, pay)) {
        player_send_message(p, "You can't carry any more coins");
        return;
    }
    inv_remove(p, item_id, 1);  // first, so a freed slot can take the coins
    if (pay > 0) {
        inv_add(p, coins, static_cast<int32_t>(pay));
    }
    player_send_sound(p, "coins");
    if (row >= 0) {
        shop->items[row].stock++;
    } else {
        int n = row_count(shop);
        shop->items[n] = {static_cast<uint16_t>(item_id), 0, 1, 0,
                          static_cast<uint16_t>(shop->general_delay / SHOP_RESTOCK_DIVISOR), 1};
        shop->item_count = static_cast<uint8_t>(n + 1);
    }
    shop->changed = 1;
}

void shop_restock(shop_config* shop)
{
    if (shop == nullptr) {
        return;
    }
    int i = 0;
    while (i < row_count(shop)) {
        shop_item& r = shop->items[i];
        if (r.base_stock != 0) {
            // back toward the base stock, one unit a period
            if (r.stock != r.base_stock) {
                if (r.restock_timer != 0) {
                    r.restock_timer--;
                } else {
                    r.stock = static_cast<uint16_t>(r.stock < r.base_stock ? r.stock + 1 : r.stock - 1);
                    r.restock_timer = static_cast<uint16_t>(r.restock_delay / SHOP_RESTOCK_DIVISOR);
                    shop->changed = 1;
                }
            }
        } else if (shop->general_delay != 0) {
            // what players sold to a general store goes away unit by unit
            if (r.restock_timer != 0) {
                r.restock_timer--;
            } else if (r.stock != 0) {
                int before = row_count(shop);
                take_from_row(shop, i);
                if (row_count(shop) < before) {
                    continue;  // the next row moved into i
                }
                r.restock_timer = static_cast<uint16_t>(shop->general_delay / SHOP_RESTOCK_DIVISOR);
            } else {
                r.restock_timer = static_cast<uint16_t>(shop->general_delay / SHOP_RESTOCK_DIVISOR);
            }
        } else if (r.stock != 0) {
            // an ordinary shop's row of base 0 sells off what it was sold
            if (r.restock_timer != 0) {
                r.restock_timer--;
            } else {
                r.stock--;
                r.restock_timer = static_cast<uint16_t>(r.restock_delay / SHOP_RESTOCK_DIVISOR);
                shop->changed = 1;
            }
        }
        i++;
    }
}
