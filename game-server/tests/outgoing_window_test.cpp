// The window messages: the bytes of every trade, duel, bank, shop and menu
// writer, the flags they set and clear, what they refuse without a partner,
// and the closing of every open window at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec.h"
#include "leave.h"
#include "player.h"
#include "protocol/opcodes.h"
#include "protocol/outgoing.h"
#include "queued_messages.h"
#include "script.h"
#include "server.h"
#include "world_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint8_t REVISION = 177;            // a revision that keeps the internal opcodes

// Expected bodies are built field by field.
using expect = message_body;

// Both players sit in fixed slots, 4 and 9, and name each other by slot number, so a test makes a
// trade or duel by writing the other's slot into trading_player or duel_target. The writers are
// called directly, without a client or a tick, except in the send phase test.
class Windows : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        opcodes_init_rev201();
        opcodes_init_rev203();
        p = add_player(4, 100, 100, REVISION);
        partner = add_player(9, 101, 100, REVISION);
        // The confirm messages carry the partner's name as a 64-bit number, so the two names must
        // differ for a mix-up of the players to show.
        p->username = encode_username("alice");
        partner->username = encode_username("bob");
    }

    void TearDown() override
    {
        // g_server is global: a shop left in it would still be there for the next test.
        g_server.shop_configs.clear();
        world_fixture::TearDown();
    }

    // The one message the writer queued.
    bytes sent(player* q)
    {
        // Reading the frames also empties the output, so each successful writer needs its own
        // sent() before the next one runs. A wrong count is a non-fatal failure, and an empty
        // result keeps all[0] from being read when nothing was queued.
        std::vector<bytes> all = take_frames(q);
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? bytes{} : all[0];
    }

    player* p = nullptr;
    player* partner = nullptr;
};

TEST_F(Windows, TradeMessages)
{
    p->trading_player = 9;
    partner->trading_player = 4;
    // The two offers differ in length and items, so the bytes show whose offer was written. The
    // amount 0x01020304 has four different bytes and would expose a wrong byte order.
    partner->trade_items[0] = {10, 2000, 0};
    partner->trade_items[1] = {77, 1, 0};
    partner->trade_count = 2;
    p->trade_items[0] = {5, 0x01020304, 0};
    p->trade_count = 1;

    ASSERT_EQ(player_send_trade_open(p), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_TRADE_OPEN).u16(9).b);
    EXPECT_EQ(p->trade_open, 1);

    ASSERT_EQ(player_send_trade_items(p), 0);
    // This is the partner's offer, not the player's own: a count, then a 16-bit id and a 32-bit
    // amount for each item.
    EXPECT_EQ(sent(p), expect(OP_SRV_TRADE_ITEMS).u8(2).u16(10).u32(2000).u16(77).u32(1).b);

    p->trade_state = TRADE_STATE_OPEN;
    // CONFIRMED counts as accepted here just as ACCEPTED does below; OPEN gives 0.
    partner->trade_state = TRADE_STATE_CONFIRMED;
    ASSERT_EQ(player_send_trade_accepted(p), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_TRADE_ACCEPTED).u8(0).b);
    ASSERT_EQ(player_send_trade_partner_accepted(p), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_TRADE_PARTNER_ACCEPTED).u8(1).b);
    p->trade_state = TRADE_STATE_ACCEPTED;
    ASSERT_EQ(player_send_trade_accepted(p), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_TRADE_ACCEPTED).u8(1).b);

    ASSERT_EQ(player_send_trade_confirm(p), 0);
    // After the name comes the partner's offer of two items, then the player's own single item.
    // Swapping the two lists would show each side the wrong half of the trade.
    EXPECT_EQ(sent(p), expect(OP_SRV_TRADE_CONFIRM)
                           .u64(partner->username)
                           .u8(2).u16(10).u32(2000).u16(77).u32(1)
                           .u8(1).u16(5).u32(0x01020304)
                           .b);

    ASSERT_EQ(player_send_trade_close(p), 0);
    EXPECT_EQ(sent(p), bytes{OP_SRV_TRADE_CLOSE});
}

TEST_F(Windows, DuelMessages)
{
    p->duel_target = 9;
    partner->duel_target = 4;
    partner->duel_stakes[0] = {10, 500, 0};
    partner->duel_count = 1;
    // The two players set opposite pairs of the four rules, so a writer that read the wrong player
    // would give flipped bytes.
    partner->duel_no_magic = 1;
    partner->duel_no_weapons = 1;
    p->duel_no_retreat = 1;
    p->duel_no_prayer = 1;

    ASSERT_EQ(player_send_duel_open(p), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_DUEL_OPEN).u16(9).b);
    EXPECT_EQ(p->duel_open, 1);

    ASSERT_EQ(player_send_duel_items(p), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_DUEL_ITEMS).u8(1).u16(10).u32(500).b);

    ASSERT_EQ(player_send_duel_settings(p), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_DUEL_OPTIONS).u8(1).u8(0).u8(1).u8(0).b);

    p->duel_state = TRADE_STATE_ACCEPTED;
    ASSERT_EQ(player_send_duel_accepted(p), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_DUEL_ACCEPTED).u8(1).b);
    ASSERT_EQ(player_send_duel_partner_accepted(p), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_DUEL_PARTNER_ACCEPTED).u8(0).b);

    // The confirm screen waits for both first accepts.
    EXPECT_EQ(player_send_duel_confirm(p), -1);
    // The player is already ACCEPTED, so the partner's state decides. CONFIRMED is refused like
    // the starting state, and the empty output shows that a refusal leaves no half-written message
    // behind.
    partner->duel_state = TRADE_STATE_CONFIRMED;
    EXPECT_EQ(player_send_duel_confirm(p), -1);
    EXPECT_EQ(p->output_len, 0);
    partner->duel_state = TRADE_STATE_ACCEPTED;
    ASSERT_EQ(player_send_duel_confirm(p), 0);
    // The single 0 between the partner's stake and the four rule bytes is the player's own stake
    // count: an empty list still sends its count.
    EXPECT_EQ(sent(p), expect(OP_SRV_DUEL_CONFIRM)
                           .u64(partner->username)
                           .u8(1).u16(10).u32(500)
                           .u8(0)
                           .u8(0).u8(1).u8(0).u8(1)
                           .b);

    ASSERT_EQ(player_send_duel_close(p), 0);
    EXPECT_EQ(sent(p), bytes{OP_SRV_DUEL_CLOSE});
    EXPECT_EQ(p->duel_open, 0);
}

// Without a partner in the slot the partner's messages are refused and the
// open flags stay down.
TEST_F(Windows, PartnerMessagesNeedThePartner)
{
    using writer = int (*)(player*);
    // player_send_duel_accepted reports the player's own state, yet it too is refused without a
    // partner.
    const writer needing_partner[] = {
        player_send_trade_open,  player_send_trade_items,     player_send_trade_partner_accepted,
        player_send_trade_confirm, player_send_duel_open,     player_send_duel_items,
        player_send_duel_accepted, player_send_duel_partner_accepted, player_send_duel_confirm,
    };
    // -1 is the value for no partner, 5 is a slot the fixture left empty, and 32767 is the largest
    // int16_t. A slot number must be checked before it is used to look up a player.
    const int16_t partners[] = {-1, 5, 999, 1000, 32767};
    for (int16_t slot : partners) {
        SCOPED_TRACE(slot);
        p->trading_player = slot;
        p->duel_target = slot;
        // With the player's own accept in place, the duel confirm cannot be refused for that
        // reason.
        p->duel_state = TRADE_STATE_ACCEPTED;
        for (writer w : needing_partner) {
            EXPECT_EQ(w(p), -1);
        }
        EXPECT_EQ(p->output_len, 0);
        EXPECT_EQ(p->trade_open, 0);
        EXPECT_EQ(p->duel_open, 0);
    }
}

TEST_F(Windows, BankByRevision)
{
    // An amount up to 127 takes one byte; a larger one takes four with the top bit set, so 200000
    // goes out as 0x80030D40. The first byte thus tells a reader which form follows, and 127 is
    // the largest value that leaves that bit clear.
    p->bank[0] = {10, 200000};
    p->bank[1] = {4, 127};
    p->bank_count = 2;
    ASSERT_EQ(player_send_bank_open(p), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_BANK_OPEN).u8(2).u8(96).u16(10).u32(0x80000000u + 200000).u16(4).u8(127).b);
    EXPECT_EQ(p->bank_open, 1);

    // The byte 96 after the count is absent at revision 124 and present at 125, so these two
    // values pin both sides of the change.
    p->revision = 124;
    ASSERT_EQ(player_send_bank_open(p), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_BANK_OPEN).u8(2).u16(10).u32(0x80000000u + 200000).u16(4).u8(127).b);
    p->revision = 125;
    p->bank_count = 0;
    ASSERT_EQ(player_send_bank_open(p), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_BANK_OPEN).u8(0).u8(96).b);

    ASSERT_EQ(player_send_bank_close(p), 0);
    EXPECT_EQ(sent(p), bytes{OP_SRV_BANK_CLOSE});
    EXPECT_EQ(p->bank_open, 0);
}

TEST_F(Windows, ShopRowsCarryTheirStockDelta)
{
    shop_config& shop = g_server.shop_configs.emplace_back();
    shop.name = "Generalshop1";
    shop.buy_modifier = 130;
    shop.sell_modifier = 40;
    shop.general_delay = 50;
    // A row goes out as the id, the third field, and the second minus the third as a signed byte
    // held within -127 and 127. The first row gives 5 - 8 = -3; the next two give -200 and 200,
    // which are cut to -127 and 127 instead of wrapping round.
    const shop_item rows[] = {{3, 5, 8}, {7, 0, 200}, {9, 200, 0}, {11, 4, 4}};
    shop.item_count = 4;
    std::copy(std::begin(rows), std::end(rows), shop.items);

    // The name is matched without regard to case. In the header, the delay of 50 becomes a plain
    // 1, and the sell modifier comes before the buy modifier.
    ASSERT_EQ(player_send_shop_open(p, "generalSHOP1"), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_SHOP_OPEN)
                           .u8(4).u8(1).u8(40).u8(130)
                           .u16(3).u16(8).u8(-3)
                           .u16(7).u16(200).u8(-127)
                           .u16(9).u16(0).u8(127)
                           .u16(11).u16(4).u8(0)
                           .b);
    EXPECT_EQ(p->open_shop, &shop);

    shop.general_delay = 0;
    shop.item_count = 0;
    ASSERT_EQ(player_send_shop_open(p, "generalshop1"), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_SHOP_OPEN).u8(0).u8(0).u8(40).u8(130).b);

    // The previous call left the shop open, so the pointer is cleared first; otherwise the check
    // below could not tell whether an unknown name opened anything.
    p->open_shop = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(player_send_shop_open(p, "nowhere"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "warning: shop nowhere not known\n");
    EXPECT_EQ(p->output_len, 0);
    EXPECT_EQ(p->open_shop, nullptr);

    p->open_shop = &shop;
    ASSERT_EQ(player_send_shop_close(p), 0);
    EXPECT_EQ(sent(p), bytes{OP_SRV_SHOP_CLOSE});
    EXPECT_EQ(p->open_shop, nullptr);
}

TEST_F(Windows, MultiChoiceKeepsFiveOptions)
{
    const char* options[] = {"Yes", "No", "", "Maybe later", "Tell me more", "Goodbye", "Sixth"};
    ASSERT_EQ(player_send_multi(p, options, 2), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_MULTI_OPEN).u8(2).u8(3).text("Yes").u8(2).text("No").b);
    EXPECT_EQ(p->multi_open, 1);

    // Seven options are offered and the first five are sent. The empty third one keeps its place
    // with a length of 0, so the positions of the later options do not shift.
    ASSERT_EQ(player_send_multi(p, options, 7), 0);
    EXPECT_EQ(sent(p), expect(OP_SRV_MULTI_OPEN)
                           .u8(5)
                           .u8(3).text("Yes").u8(2).text("No").u8(0)
                           .u8(11).text("Maybe later").u8(12).text("Tell me more")
                           .b);

    std::string long_text(300, 'a');
    const char* long_option[] = {long_text.c_str()};
    ASSERT_EQ(player_send_multi(p, long_option, 1), 0);
    bytes got = sent(p);
    // The three extra bytes are the opcode, the option count and the length. The text is cut to
    // MULTI_OPTION_MAX, has no terminator, and the length byte gives the cut size.
    ASSERT_EQ(got.size(), 3u + MULTI_OPTION_MAX);
    EXPECT_EQ(got[2], MULTI_OPTION_MAX);

    ASSERT_EQ(player_send_multi_close(p), 0);
    EXPECT_EQ(sent(p), bytes{OP_SRV_MULTI_CLOSE});
    EXPECT_EQ(p->multi_open, 0);
}

// An opening message that does not fit leaves its window closed; a closing
// one that does not fit still closes it.
TEST_F(Windows, FlagsFollowWhatReachedTheOutput)
{
    shop_config& shop = g_server.shop_configs.emplace_back();
    shop.name = "shop";
    // The partner slots and the shop name are valid, which leaves lack of room as the cause of the
    // refusals below.
    p->trading_player = 9;
    p->duel_target = 9;
    const char* option[] = {"Yes"};
    // One byte is left, too little even for a closing message that is a lone opcode, since its
    // frame needs room as well.
    p->output_len = PLAYER_BUFFER_SIZE - 1;
    EXPECT_EQ(player_send_bank_open(p), -1);
    EXPECT_EQ(player_send_trade_open(p), -1);
    EXPECT_EQ(player_send_duel_open(p), -1);
    EXPECT_EQ(player_send_shop_open(p, "shop"), -1);
    EXPECT_EQ(player_send_multi(p, option, 1), -1);
    EXPECT_EQ(p->bank_open, 0);
    EXPECT_EQ(p->trade_open, 0);
    EXPECT_EQ(p->duel_open, 0);
    EXPECT_EQ(p->open_shop, nullptr);
    EXPECT_EQ(p->multi_open, 0);

    p->bank_open = p->duel_open = p->multi_open = 1;
    p->open_shop = &shop;
    EXPECT_EQ(player_send_bank_close(p), -1);
    EXPECT_EQ(player_send_duel_close(p), -1);
    EXPECT_EQ(player_send_shop_close(p), -1);
    EXPECT_EQ(player_send_multi_close(p), -1);
    EXPECT_EQ(p->bank_open, 0);
    EXPECT_EQ(p->duel_open, 0);
    EXPECT_EQ(p->open_shop, nullptr);
    EXPECT_EQ(p->multi_open, 0);
    // The length was set by hand with no messages behind it, so it is reset before teardown.
    p->output_len = 0;
}

TEST_F(Windows, ClosingInterfacesClosesEachOpenWindowInOrder)
{
    shop_config& shop = g_server.shop_configs.emplace_back();
    shop.name = "shop";
    p->bank_open = p->trade_open = p->duel_open = p->multi_open = p->design_open = 1;
    p->open_shop = &shop;
    p->trading_player = 9;
    p->duel_target = 9;
    p->trade_count = 3;
    p->duel_count = 2;
    p->trade_state = TRADE_STATE_ACCEPTED;
    p->duel_state = TRADE_STATE_CONFIRMED;
    player_close_interfaces(p);
    // The design window has no closing message among these frames, though its flag is cleared with
    // the others.
    EXPECT_EQ(take_frames(p), (std::vector<bytes>{{OP_SRV_BANK_CLOSE}, {OP_SRV_TRADE_CLOSE}, {OP_SRV_DUEL_CLOSE},
                                                  {OP_SRV_MULTI_CLOSE}, {OP_SRV_SHOP_CLOSE}}));
    EXPECT_EQ(p->bank_open | p->trade_open | p->duel_open | p->multi_open | p->design_open, 0);
    EXPECT_EQ(p->open_shop, nullptr);
    // Closing also ends the trade itself: partner, offer and state are reset, so a later trade
    // does not start with an old accept.
    EXPECT_EQ(p->trading_player, -1);
    EXPECT_EQ(p->trade_count, 0);
    EXPECT_EQ(p->trade_state, TRADE_STATE_OPEN);
    EXPECT_EQ(p->duel_state, TRADE_STATE_OPEN);
    EXPECT_EQ(p->duel_target, -1); // the duel window was open: its duel ends
    EXPECT_EQ(p->duel_count, 0);

    // Nothing open: nothing sent.
    player_close_interfaces(p);
    EXPECT_EQ(p->output_len, 0);
}

// A trade offer and a shop's stock that changed this tick go out in the send
// phase.
TEST_F(Windows, SendPhaseSendsChangedOffersAndShops)
{
    shop_config& shop = g_server.shop_configs.emplace_back();
    shop.name = "shop";
    p->trading_player = 9;
    partner->trade_items[0] = {10, 5, 0};
    partner->trade_count = 1;
    p->trade_changed = 1;
    p->open_shop = &shop;
    shop.changed = 1;
    p->last_packet_tick = partner->last_packet_tick = g_server.tick; // not idle
    // A whole tick may queue other messages too, so the two expected ones are searched for among
    // the frames, not compared by position.
    server_tick(&g_server);
    std::vector<bytes> frames = take_frames(p);
    auto has = [&frames](const bytes& b) { return std::find(frames.begin(), frames.end(), b) != frames.end(); };
    EXPECT_TRUE(has(expect(OP_SRV_TRADE_ITEMS).u8(1).u16(10).u32(5).b));
    EXPECT_TRUE(has(expect(OP_SRV_SHOP_OPEN).u8(0).u8(0).u8(0).u8(0).b));
    // Cleared flags keep the same offer and stock from being sent again on the next tick.
    EXPECT_EQ(p->trade_changed, 0);
    EXPECT_EQ(shop.changed, 0);
}

} // namespace
