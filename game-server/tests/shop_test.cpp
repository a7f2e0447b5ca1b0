// Shops over the sample world's definitions: prices with their stock deltas
// and bounds, what a shop buys and refuses, general stores that take any item
// and count it down, restocking, and the requests and the tick that reach it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/text.h"
#include "inventory.h"
#include "player.h"
#include "protocol/incoming.h"
#include "protocol/opcodes.h"
#include "sample_items_fixture.h"
#include "server.h"
#include "shop.h"
#include "util.h"

namespace {

class ShopTest : public sample_items_fixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(sample_items_fixture::SetUp());
        shop_text_ = sample_file("shop.txt");
        ASSERT_EQ(config_read_shops(shop_text_.data(), shop_text_.size() - 1, &g_server.shop_configs,
                                    g_server.item_configs),
                  0);
        general = server_find_shop(&g_server, "generalstore");
        magic = server_find_shop(&g_server, "magicshop");
        ASSERT_NE(general, nullptr);
        ASSERT_NE(magic, nullptr);
        p->last_packet_tick = g_server.tick;
    }

    void TearDown() override
    {
        g_server.shop_configs.clear();
        sample_items_fixture::TearDown();
    }

    // A shop of one row of the item, stock at the base unless given.
    static shop_config one_row(uint16_t item, uint8_t buy, uint8_t sell, uint16_t base, uint16_t stock,
                               uint16_t delay = 0, uint16_t general_delay = 0)
    {
        shop_config s;
        s.name = "testshop";
        s.buy_modifier = buy;
        s.sell_modifier = sell;
        s.general_delay = general_delay;
        s.item_count = 1;
        s.items[0] = {item, base, stock, delay, 0};
        return s;
    }

    void empty_inventory()
    {
        p->inv_count = 0;
        p->output_len = 0;
    }

    // The texts of the queued messages of that opcode; the output is emptied.
    std::vector<std::string> texts(uint8_t opcode) { return message_texts(take_frames(p), opcode); }

    std::vector<char> shop_text_;
    shop_config* general = nullptr;
    shop_config* magic = nullptr;
};

TEST_F(ShopTest, BuyPriceFollowsTheStockDeltaWithAFloorOfTen)
{
    struct row {
        uint8_t buy;
        uint16_t base;
        uint16_t stock;
        uint32_t value;
        int64_t price;
    };
    const row rows[] = {
        {100, 10, 10, 100, 100},
        {100, 30, 10, 100, 120},                // 20 below the base
        {100, 5, 8, 100, 97},                   // above the base
        {0, 10, 10, 100, 10},                   // max(10, 0)
        {100, 0, 200, 100, 10},                 // delta held at -127, then the floor
        {130, 200, 1, 100, 257},                // delta held at +127
        {130, 5, 5, 9, 11},                     // 1170 / 100 truncates
        {130, 5, 5, 0, 0},                      // a free item
        {255, 200, 1, 4294967295u, 16406775066}, // no 32-bit overflow
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "buy " << int(r.buy) << " base " << r.base << " stock "
                                        << r.stock << " value " << r.value);
        g_server.item_configs[sword].value = r.value;
        shop_config s = one_row(sword, r.buy, 40, r.base, r.stock);
        EXPECT_EQ(shop_buy_price(&s, 0), r.price);
    }
    EXPECT_EQ(shop_buy_price(&g_server.shop_configs[0], 40), -1);
}

TEST_F(ShopTest, BuyingPaysThePriceBeforeTheSaleAndTakesOneUnit)
{
    g_server.item_configs[sword].value = 100;
    shop_config s = one_row(sword, 100, 40, 30, 10, 50);
    give(coins, 1000);
    p->output_len = 0;

    shop_buy(&s, p, sword);
    EXPECT_EQ(held(coins), 880);  // 120: the delta of 20 before this sale
    EXPECT_EQ(held(sword), 1);
    EXPECT_EQ(s.items[0].stock, 9);
    EXPECT_EQ(s.items[0].restock_timer, 10);
    EXPECT_EQ(s.changed, 1);
    EXPECT_EQ(texts(OP_SRV_PLAY_SOUND), std::vector<std::string>{"coins"});

    shop_buy(&s, p, sword);
    EXPECT_EQ(held(coins), 880 - 121);

    // the whole coin stack may go
    empty_inventory();
    give(coins, 122);
    shop_buy(&s, p, sword);
    EXPECT_EQ(held(coins), 0);
    EXPECT_EQ(p->inv_count, 1);
    EXPECT_EQ(p->inventory[0].id, sword);

    // a free item costs nothing, but the coin check still runs: without
    // coins it is not given away
    g_server.item_configs[pot].value = 0;
    shop_config free_pots = one_row(pot, 130, 40, 3, 3);
    empty_inventory();
    shop_buy(&free_pots, p, pot);
    EXPECT_EQ(held(pot), 0);
    EXPECT_EQ(texts(OP_SRV_MESSAGE), std::vector<std::string>{"You don't have enough money!"});
    EXPECT_EQ(free_pots.items[0].stock, 3);
    give(coins, 1);
    shop_buy(&free_pots, p, pot);
    EXPECT_EQ(held(pot), 1);
    EXPECT_EQ(held(coins), 1);
}

// A row of the shop's own with no restock delay stays in the shop when its
// last unit is sold, in an ordinary shop and a general store alike; only a
// row a sale added goes.
TEST_F(ShopTest, AShopsOwnRowStaysWhenSoldOut)
{
    g_server.item_configs[sword].value = 10;
    for (uint16_t general_delay : {0, 50}) {
        SCOPED_TRACE(general_delay);
        shop_config s = one_row(sword, 100, 40, 1, 1, 0, general_delay);
        empty_inventory();
        give(coins, 100);
        shop_buy(&s, p, sword);
        EXPECT_EQ(held(sword), 1);
        ASSERT_EQ(s.item_count, 1);
        EXPECT_EQ(s.items[0].item, sword);
        EXPECT_EQ(s.items[0].stock, 0);
        for (int t = 0; t < 20; t++) {
            shop_restock(&s);
        }
        EXPECT_EQ(s.item_count, 1);
        EXPECT_EQ(s.items[0].stock, 1) << "back to its base";
    }
}

TEST_F(ShopTest, BuyingIsRefusedWithoutMoneyRoomOrStock)
{
    const std::string no_money = "You don't have enough money!";
    const std::string no_room = "You can't hold the objects you are trying to buy!";
    g_server.item_configs[sword].value = 100;
    g_server.item_configs[arrows].value = 100;
    shop_config s;
    s.name = "testshop";
    s.buy_modifier = 100;
    s.item_count = 3;
    s.items[0] = {sword, 5, 5, 50, 0};
    s.items[1] = {arrows, 5, 5, 50, 0};
    s.items[2] = {pot, 5, 0, 50, 0};
    auto untouched = [&](int64_t coins_before) {
        EXPECT_EQ(held(coins), coins_before);
        EXPECT_EQ(s.items[0].stock, 5);
        EXPECT_EQ(s.items[1].stock, 5);
        EXPECT_EQ(s.changed, 0);
    };

    give(coins, 99);
    p->output_len = 0;
    shop_buy(&s, p, sword);
    EXPECT_EQ(texts(OP_SRV_MESSAGE), std::vector<std::string>{no_money});
    EXPECT_EQ(held(sword), 0);
    untouched(99);

    // 29 pots and the coins fill the inventory
    give(coins, 901);
    give(pot, 29);
    ASSERT_EQ(p->inv_count, MAX_INV_SIZE);
    p->output_len = 0;
    shop_buy(&s, p, sword);                      // not stackable
    shop_buy(&s, p, arrows);                     // stackable, none held
    EXPECT_EQ(texts(OP_SRV_MESSAGE), (std::vector<std::string>{no_room, no_room}));
    untouched(1000);

    // a held stack grows even in a full inventory, but not past its limit
    p->inventory[29] = {arrows, 7, 0};
    shop_buy(&s, p, arrows);
    EXPECT_EQ(held(arrows), 8);
    EXPECT_EQ(held(coins), 900);
    p->inventory[29].amount = INT32_MAX;
    p->output_len = 0;
    shop_buy(&s, p, arrows);
    EXPECT_EQ(texts(OP_SRV_MESSAGE), std::vector<std::string>{no_room});
    EXPECT_EQ(held(arrows), INT32_MAX);
    EXPECT_EQ(held(coins), 900);

    // nothing in stock, not sold here, or no such item: nothing happens
    empty_inventory();
    give(coins, 1000);
    s.changed = 0;
    p->output_len = 0;
    for (int item : {static_cast<int>(pot), static_cast<int>(coins), 9999, -1}) {
        shop_buy(&s, p, item);
    }
    EXPECT_TRUE(take_frames(p).empty());
    EXPECT_EQ(p->inv_count, 1);
    EXPECT_EQ(held(coins), 1000);
    EXPECT_EQ(s.changed, 0);

    // a price past any stack can never be paid
    g_server.item_configs[sword].value = 4294967295u;
    p->inventory[0].amount = INT32_MAX;
    shop_buy(&s, p, sword);
    EXPECT_EQ(texts(OP_SRV_MESSAGE), std::vector<std::string>{no_money});
    EXPECT_EQ(held(coins), INT32_MAX);
}

TEST_F(ShopTest, SellingPaysByTheStockDeltaAndNothingBelowOneHundred)
{
    struct row {
        uint8_t sell;
        uint16_t base;
        uint16_t stock;
        uint32_t value;
        int64_t pay;
    };
    const row rows[] = {
        {60, 5, 5, 1, 0},      // 60 / 100: nothing, the item goes all the same
        {40, 10, 10, 100, 40},
        {40, 30, 10, 100, 60}, // the shop is short of it
        {40, 0, 200, 100, 10}, // max(10, -87)
        {40, 10, 10, 250, 100},
        {40, 10, 10, 2, 0},    // 80 is below 100
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "sell " << int(r.sell) << " base " << r.base << " stock "
                                        << r.stock << " value " << r.value);
        g_server.item_configs[sword].value = r.value;
        shop_config s = one_row(sword, 130, r.sell, r.base, r.stock, 50);
        EXPECT_EQ(shop_sell_price(&s, 0, sword), r.pay);
        empty_inventory();
        give(sword, 1);
        p->output_len = 0;
        shop_sell(&s, p, sword);
        EXPECT_EQ(held(sword), 0);
        EXPECT_EQ(held(coins), r.pay);
        EXPECT_EQ(p->inv_count, r.pay > 0 ? 1 : 0);
        EXPECT_EQ(s.items[0].stock, r.stock + 1);
        EXPECT_EQ(s.changed, 1);
        EXPECT_EQ(texts(OP_SRV_PLAY_SOUND), std::vector<std::string>{"coins"});
    }
}

TEST_F(ShopTest, ShopsRefuseWhatTheyMayNotBuy)
{
    auto kept = [&](shop_config* s, uint8_t count_before) {
        EXPECT_EQ(held(sword), 1);
        EXPECT_EQ(held(coins), 0);
        EXPECT_EQ(s->item_count, count_before);
        EXPECT_EQ(s->changed, 0);
    };
    give(sword, 1);

    // an ordinary shop buys only what it has a row for
    shop_sell(magic, p, sword);
    kept(magic, 7);

    // a full row buys nothing more
    shop_config full_row = one_row(sword, 130, 40, 5, SHOP_STOCK_MAX);
    shop_sell(&full_row, p, sword);
    kept(&full_row, 1);
    EXPECT_EQ(full_row.items[0].stock, SHOP_STOCK_MAX);

    // a general store with 40 rows takes no new kind of item
    shop_config crowded = one_row(pot, 130, 40, 5, 5, 0, 50);
    crowded.item_count = MAX_SHOP_ITEMS;
    for (int i = 1; i < MAX_SHOP_ITEMS; i++) {
        crowded.items[i] = {pot, 5, 5, 0, 0};
    }
    shop_sell(&crowded, p, sword);
    kept(&crowded, MAX_SHOP_ITEMS);

    // untradable items, with the setting on
    g_server.item_configs[sword].untradable = 1;
    g_server.untradables = 1;
    shop_sell(general, p, sword);
    kept(general, 9);
    g_server.untradables = 0;
    shop_sell(general, p, sword);
    EXPECT_EQ(general->item_count, 10);

    // nothing held, or no such item
    general->changed = 0;
    for (int item : {static_cast<int>(sword), static_cast<int>(pot), 9999, -1}) {
        shop_sell(general, p, item);
    }
    EXPECT_EQ(general->item_count, 10);
    EXPECT_EQ(general->changed, 0);
}

TEST_F(ShopTest, SilkIsRefusedByOneGeneralStore)
{
    g_server.item_configs.resize(SHOP_SILK_ITEM + 1);
    item_config& silk = g_server.item_configs[SHOP_SILK_ITEM];
    silk.id = SHOP_SILK_ITEM;
    silk.names[0] = "silk";
    silk.name_count = 1;
    silk.value = 30;
    silk.not_stackable = 1;
    give(SHOP_SILK_ITEM, 2);
    shop_config s = one_row(pot, 130, 40, 5, 5, 0, 50);
    s.name = "generalshop3";
    p->output_len = 0;
    shop_sell(&s, p, SHOP_SILK_ITEM);
    EXPECT_EQ(texts(OP_SRV_MESSAGE),
              std::vector<std::string>{"You can't sell silk here, try selling it in Ostmere or Brindlemoor"});
    EXPECT_EQ(held(SHOP_SILK_ITEM), 2);
    EXPECT_EQ(s.item_count, 1);

    shop_sell(general, p, SHOP_SILK_ITEM);  // any other general store buys it
    EXPECT_EQ(held(SHOP_SILK_ITEM), 1);
    EXPECT_EQ(held(coins), 12);             // 40 x 30 / 100
}

TEST_F(ShopTest, ASaleThatWouldOverflowTheCoinStackIsRefused)
{
    g_server.item_configs[sword].value = 100;
    give(coins, INT32_MAX - 39);
    give(sword, 2);
    shop_config s = one_row(sword, 130, 40, 5, 5);
    p->output_len = 0;
    shop_sell(&s, p, sword);                 // 40 coins: one too many
    EXPECT_EQ(texts(OP_SRV_MESSAGE), std::vector<std::string>{"You can't carry any more coins"});
    EXPECT_EQ(held(sword), 2);
    EXPECT_EQ(held(coins), INT32_MAX - 39);
    EXPECT_EQ(s.items[0].stock, 5);

    p->inventory[0].amount = INT32_MAX - 40;
    shop_sell(&s, p, sword);
    EXPECT_EQ(held(sword), 1);
    EXPECT_EQ(held(coins), INT32_MAX);
}

TEST_F(ShopTest, SellingWithAFullInventoryKeepsEveryCoin)
{
    g_server.item_configs[sword].value = 100;
    g_server.item_configs[arrows].value = 100;
    give(pot, 28);
    give(sword, 1);
    give(arrows, 5);
    ASSERT_EQ(p->inv_count, MAX_INV_SIZE);
    shop_config s;
    s.name = "testshop";
    s.sell_modifier = 40;
    s.item_count = 2;
    s.items[0] = {sword, 5, 5, 0, 0};
    s.items[1] = {arrows, 5, 5, 0, 0};

    shop_sell(&s, p, sword);  // its slot takes the coins
    EXPECT_EQ(held(coins), 40);
    EXPECT_EQ(g_server.ground_items.size(), 0u);

    // full again, with no coin stack
    for (int i = 0; i < MAX_INV_SIZE; i++) {
        p->inventory[i] = {pot, 1, 0};
    }
    p->inventory[28] = {arrows, 5, 0};
    p->inv_count = MAX_INV_SIZE;
    shop_sell(&s, p, arrows);  // the stack stays, so the coins go to the ground
    EXPECT_EQ(held(arrows), 4);
    ASSERT_EQ(g_server.ground_items.size(), 1u);
    EXPECT_EQ(g_server.ground_items[0].item, coins);
    EXPECT_EQ(g_server.ground_items[0].amount, 40);
    EXPECT_EQ(g_server.ground_items[0].owner, p->username);
}

TEST_F(ShopTest, GeneralStoreShowsASoldItemAndCountsItDown)
{
    general->general_delay = 50;
    give(sword, 1);
    shop_sell(general, p, sword);
    ASSERT_EQ(general->item_count, 10);
    const shop_item& added = general->items[9];
    EXPECT_EQ(added.item, sword);
    EXPECT_EQ(added.base_stock, 0);
    EXPECT_EQ(added.stock, 1);
    EXPECT_EQ(added.restock_delay, 0);
    EXPECT_EQ(added.restock_timer, 10);
    EXPECT_EQ(held(coins), 10);              // new kind: 40 x 26 / 100
    EXPECT_EQ(shop_stock_delta(general, 9), -1);

    for (int t = 1; t <= 10; t++) {
        general->changed = 0;
        shop_restock(general);
        ASSERT_EQ(general->item_count, 10) << "tick " << t;
        EXPECT_EQ(general->changed, 0);
    }
    shop_restock(general);                   // the 11th tick takes it away
    EXPECT_EQ(general->item_count, 9);
    EXPECT_EQ(general->changed, 1);
    EXPECT_EQ(general->items[9].item, CONFIG_NONE);

    // the last unit bought takes the row too
    give(sword, 1);
    shop_sell(general, p, sword);
    give(coins, 100);
    shop_buy(general, p, sword);
    EXPECT_EQ(general->item_count, 9);
    EXPECT_EQ(held(sword), 1);
}

TEST_F(ShopTest, RowMovingUpIsHandledInTheSamePass)
{
    shop_config s;
    s.name = "testshop";
    s.general_delay = 50;
    s.item_count = 3;
    s.items[0] = {sword, 0, 1, 0, 0, 1};  // sold to the store: goes now
    s.items[1] = {pot, 0, 2, 0, 0, 1};    // loses one now, then waits again
    s.items[2] = {arrows, 0, 3, 0, 4, 1};
    shop_restock(&s);
    ASSERT_EQ(s.item_count, 2);
    EXPECT_EQ(s.items[0].item, pot);
    EXPECT_EQ(s.items[0].stock, 1);
    EXPECT_EQ(s.items[0].restock_timer, 10);
    EXPECT_EQ(s.items[1].item, arrows);
    EXPECT_EQ(s.items[1].restock_timer, 3);
}

TEST_F(ShopTest, RestockMovesOneUnitEveryDelayFifthPlusOneTicks)
{
    shop_config s;
    s.name = "testshop";
    s.item_count = 4;
    s.items[0] = {sword, 10, 8, 50, 0};  // short of its base
    s.items[1] = {pot, 5, 7, 50, 0};     // above it
    s.items[2] = {arrows, 0, 2, 50, 0};  // an ordinary shop's row of base 0
    s.items[3] = {coins, 4, 4, 50, 0};   // at its base
    std::vector<int> changed_ticks;
    for (int t = 1; t <= 40; t++) {
        s.changed = 0;
        shop_restock(&s);
        if (s.changed) {
            changed_ticks.push_back(t);
        }
        if (t == 1) {
            EXPECT_EQ(s.items[0].stock, 9);
            EXPECT_EQ(s.items[1].stock, 6);
            EXPECT_EQ(s.items[2].stock, 1);
        }
        if (t == 11) {
            EXPECT_EQ(s.items[0].stock, 9);
        }
    }
    EXPECT_EQ(changed_ticks, (std::vector<int>{1, 12}));
    EXPECT_EQ(s.item_count, 4);  // rows of an ordinary shop never go
    EXPECT_EQ(s.items[0].stock, 10);
    EXPECT_EQ(s.items[1].stock, 5);
    EXPECT_EQ(s.items[2].stock, 0);
    EXPECT_EQ(s.items[3].stock, 4);
    EXPECT_EQ(s.items[3].restock_timer, 0);

    // buying the last unit keeps the row at 0, which then refills
    shop_config one = one_row(pot, 130, 40, 1, 1, 50);
    g_server.item_configs[pot].value = 0;
    give(coins, 1);                      // a free pot still wants a purse
    shop_buy(&one, p, pot);
    ASSERT_EQ(one.item_count, 1);
    EXPECT_EQ(one.items[0].stock, 0);
    for (int t = 1; t <= 10; t++) {
        shop_restock(&one);
    }
    EXPECT_EQ(one.items[0].stock, 0);
    shop_restock(&one);
    EXPECT_EQ(one.items[0].stock, 1);
}

TEST_F(ShopTest, StockDeltaIsClamped)
{
    struct row {
        uint16_t base;
        uint16_t stock;
        int delta;
    };
    for (const row& r : {row{5, 8, -3}, row{0, 200, -127}, row{300, 0, 127}, row{65535, 65535, 0}}) {
        shop_config s = one_row(pot, 130, 40, r.base, r.stock);
        EXPECT_EQ(shop_stock_delta(&s, 0), r.delta) << r.base << " " << r.stock;
    }
    EXPECT_EQ(shop_stock_delta(general, 9), 0);   // past the rows
    EXPECT_EQ(shop_stock_delta(general, -1), 0);
}

// OP_CLI_SHOP_BUY and OP_CLI_SHOP_SELL name an item, then a price that is
// not read.
std::vector<uint8_t> item_request(uint8_t opcode, int item)
{
    return {opcode, static_cast<uint8_t>(item >> 8), static_cast<uint8_t>(item), 0, 0, 0, 9};
}

TEST_F(ShopTest, RequestsReachOnlyTheOpenShop)
{
    give(coins, 1000);
    send(item_request(OP_CLI_SHOP_BUY, pot));      // no shop open
    EXPECT_EQ(held(pot), 0);

    p->open_shop = general;
    send(item_request(OP_CLI_SHOP_BUY, pot));
    EXPECT_EQ(held(pot), 1);
    EXPECT_EQ(general->items[0].stock, 4);
    send(item_request(OP_CLI_SHOP_BUY, 9999));
    send({OP_CLI_SHOP_BUY, 0});                    // short
    EXPECT_EQ(p->inv_count, 2);

    send(item_request(OP_CLI_SHOP_SELL, pot));
    EXPECT_EQ(held(pot), 0);
    EXPECT_EQ(general->items[0].stock, 5);

    send({OP_CLI_SHOP_CLOSE});
    EXPECT_EQ(p->open_shop, nullptr);
    send(item_request(OP_CLI_SHOP_BUY, pot));
    EXPECT_EQ(held(pot), 0);
}

TEST_F(ShopTest, TickRestocksAndResendsTheShopToItsCustomers)
{
    player* other = add_player(2, TILE_X + 1, TILE_Y);
    other->last_packet_tick = g_server.tick;
    p->open_shop = magic;
    magic->items[0].stock = 100;  // air runes, 400 short
    magic->changed = 0;
    server_tick(&g_server);
    EXPECT_EQ(magic->items[0].stock, 101);
    EXPECT_EQ(magic->changed, 0);  // cleared once every customer was sent it

    std::vector<uint8_t> shop = take_message(p, OP_SRV_SHOP_OPEN);
    ASSERT_GE(shop.size(), 5u + 5u);
    EXPECT_EQ(shop[1], magic->item_count);
    EXPECT_EQ(shop[5] << 8 | shop[6], magic->items[0].item);
    EXPECT_EQ(shop[7] << 8 | shop[8], 101);
    EXPECT_EQ(static_cast<int8_t>(shop[9]), 127);
    EXPECT_TRUE(take_message(other, OP_SRV_SHOP_OPEN).empty());

    server_tick(&g_server);  // waiting out the delay: nothing to send
    EXPECT_EQ(magic->items[0].stock, 101);
    EXPECT_TRUE(take_message(p, OP_SRV_SHOP_OPEN).empty());
}

} // namespace
