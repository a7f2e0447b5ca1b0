// Trades between real player records in the test world: requests and their
// refusals, offers checked against the inventory, accepts cleared by a new
// offer, the exchange in every order of accepting, inventories without room,
// offers that went missing, and a partner who declines, walks off, logs out
// or whose slot is taken by someone else. Last, a whole trade between two
// clients of the real server over TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "codec.h"
#include "death.h"
#include "inventory.h"
#include "leave.h"
#include "player.h"
#include "protocol/incoming.h"
#include "protocol/login.h"
#include "protocol/opcodes.h"
#include "protocol/outgoing.h"
#include "e2e_fixture.h"
#include "sample_world.h"
#include "server.h"
#include "tempdir.h"
#include "test_client.h"
#include "test_server.h"
#include "trade.h"
#include "world_fixture.h"

// Offer entries compare by item and amount.
bool operator==(const inv_slot& x, const inv_slot& y)
{
    // The third field of inv_slot is left out of the comparison. The operator stays outside the
    // unnamed namespace so that argument-dependent lookup finds it from inside std::vector's own
    // comparison.
    return x.id == y.id && x.amount == y.amount;
}

void PrintTo(const inv_slot& s, std::ostream* os)
{
    *os << "{" << s.id << ", " << s.amount << "}";
}

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint8_t REVISION = 177;            // keeps the internal opcodes on the wire
// Tests lean on the gaps around these two: 7 is an empty slot, 2 is free for a third player, and
// B_SLOT + 1 is the high-water mark because b sits highest.
constexpr int A_SLOT = 4;
constexpr int B_SLOT = 9;

// Used both as item ids and as indexes into item_configs. The order must match the names in SetUp,
// and ITEM_COUNT must stay last.
enum : uint16_t { COINS, SWORD, CURSED_RING, SHARK, BONES, ITEM_COUNT };

// What one player was sent, in order.
struct sent {
    std::vector<bytes> frames;

    std::vector<std::string> texts() const { return message_texts(frames, OP_SRV_MESSAGE); }
    // Leaves out chat lines and inventory updates, so a test can state the exact list of window
    // messages without caring how many slots changed.
    std::vector<uint8_t> opcodes() const
    {
        std::vector<uint8_t> out;
        for (const bytes& f : frames) {
            if (f[0] != OP_SRV_MESSAGE && f[0] != OP_SRV_INVENTORY_ITEM && f[0] != OP_SRV_INVENTORY_REMOVE) {
                out.push_back(f[0]);
            }
        }
        return out;
    }
    // An empty result stands for no such message, so comparing it with an expected body fails
    // plainly instead of reading past the end.
    bytes first(uint8_t opcode) const
    {
        for (const bytes& f : frames) {
            if (f[0] == opcode) {
                return f;
            }
        }
        return {};
    }
};

// A world with two players, a and b, at most three tiles apart on either axis, which is near
// enough to trade. Tests with rows or orders call TearDown and SetUp themselves to get a fresh
// pair for each round, so both must stand being run repeatedly within one test.
class Trade : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        opcodes_init_rev201();
        opcodes_init_rev203();
        g_server.item_configs.assign(ITEM_COUNT, item_config{});
        const char* names[ITEM_COUNT] = {"coins", "sword", "cursed ring", "shark", "bones"};
        for (uint16_t i = 0; i < ITEM_COUNT; i++) {
            item_config& c = g_server.item_configs[i];
            c.id = i;
            c.name_count = 1;
            c.names[0] = names[i];
            // Coins stack in one slot; each unit of the other items takes a slot of its own.
            c.not_stackable = i == COINS ? 0 : 1;
        }
        g_server.item_configs[CURSED_RING].untradable = 1;
        g_server.item_configs[SWORD].wear_flags = 16;
        a = add_player(A_SLOT, 100, 100, REVISION);
        b = add_player(B_SLOT, 102, 103, REVISION);
        a->username = encode_username("alice");
        b->username = encode_username("bob");
    }

    // For items that do not stack the amount is a number of units: 15 swords fill 15 slots.
    static void give(player* p, uint16_t item, int32_t amount)
    {
        inv_add(p, &g_server.item_configs[item], amount);
    }

    // Total amount of the item over all slots.
    static int64_t held(const player* p, uint16_t item)
    {
        // 64 bits, because two players' holdings are added up: 500000000 + 2000000000 no longer
        // fits int32_t.
        int64_t total = 0;
        for (int i = 0; i < p->inv_count; i++) {
            if (p->inventory[i].id == item) {
                total += p->inventory[i].amount;
            }
        }
        return total;
    }

    // Copies just the entries in use; whatever lies past trade_count may be left over and is no
    // part of the offer.
    static std::vector<inv_slot> offer(const player* p)
    {
        return {p->trade_items, p->trade_items + p->trade_count};
    }

    // Slot order is kept, so a comparison also checks where an item landed, not just how much of
    // it there is.
    static std::vector<std::pair<int, int>> slots(const player* p)
    {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < p->inv_count; i++) {
            out.emplace_back(p->inventory[i].id, p->inventory[i].amount);
        }
        return out;
    }

    // Reading empties the queue, so a bare take(a) in a test throws away what came before and the
    // next one shows just the step under test.
    static sent take(player* p) { return sent{take_frames(p)}; }

    // a asks and b's request back opens both windows. The messages of the opening are dropped. The
    // ASSERTs return from this helper, not from the test that calls it.
    void open_trade()
    {
        trade_request(a, b);
        trade_request(b, a);
        ASSERT_EQ(trade_partner(a), b);
        ASSERT_EQ(trade_partner(b), a);
        take(a);
        take(b);
    }

    // Offers as the client does: the whole list in one message.
    static void send_offer(player* p, const std::vector<std::pair<int, uint32_t>>& entries)
    {
        // The list replaces the earlier offer: 10 coins and then 20 leave 20, where two
        // trade_offer calls would add up to 30. After the opcode come a one-byte count and, per
        // entry, a 16-bit item and a 32-bit amount, so {{SHARK, 1}} is 1, 0, 3, 0, 0, 0, 1.
        message_body m(OP_CLI_TRADE_UPDATE);
        m.u8(static_cast<int>(entries.size()));
        for (auto [item, amount] : entries) {
            m.u16(item).u32(amount);
        }
        process_game_packet(p, m.b.data(), m.b.size());
    }

    static void send(player* p, const bytes& m) { process_game_packet(p, m.data(), m.size()); }

    // SetUp assigns both anew, so a pointer copied before a round's SetUp is stale. The row
    // lambdas capture this and read the members when they run.
    player* a = nullptr;
    player* b = nullptr;
};

TEST_F(Trade, RequestThenRequestBackOpensBothWindows)
{
    trade_request(a, b);
    EXPECT_EQ(take(a).texts(), std::vector<std::string>{"Sending trade request"});
    EXPECT_EQ(take(b).texts(), std::vector<std::string>{"Alice wishes to trade with you."});
    EXPECT_EQ(a->trade_open, 0);

    a->trade_count = 2; // left over from an earlier trade
    send(b, message_body(OP_CLI_TRADE_PLAYER).u16(A_SLOT).b);
    EXPECT_EQ(take(b).first(OP_SRV_TRADE_OPEN), message_body(OP_SRV_TRADE_OPEN).u16(A_SLOT).b);
    EXPECT_EQ(take(a).first(OP_SRV_TRADE_OPEN), message_body(OP_SRV_TRADE_OPEN).u16(B_SLOT).b);
    EXPECT_EQ(trade_partner(a), b);
    EXPECT_EQ(trade_partner(b), a);
    // Had the count survived, the two old entries would stand in the new trade as an offer a never
    // made.
    EXPECT_EQ(a->trade_count, 0);
}

TEST_F(Trade, RequestsThatGoNowhere)
{
    struct row {
        const char* name;
        std::function<void()> setup;
        std::vector<std::string> told_a;
        bool b_told;
    };
    // a hears why when b is too far or busy, but nothing when blocked or ignored. Distance counts
    // from a at (100, 100): 104 is four tiles, one more than the fixture's own three. Planes lie
    // one after another along y, so PLANE_HEIGHT more is the same spot on another plane.
    const std::vector<row> rows = {
        {"four tiles apart", [this] { place(b, 104, 100); }, {"I'm not near enough"}, false},
        {"another plane", [this] { place(b, 100, 100 + PLANE_HEIGHT); }, {"I'm not near enough"},
         false},
        {"blocked", [this] { b->block_trade = 1; }, {}, false},
        {"blocked but a friend",
         [this] {
             b->block_trade = 1;
             b->friends[b->friend_count++] = a->username;
         },
         {"Sending trade request"}, true},
        {"ignored", [this] { b->ignores[b->ignore_count++] = a->username; }, {}, false},
        {"target in another trade",
         [this] {
             b->trade_open = 1;
             b->trading_player = 1;
         },
         {"Other player is busy at the moment"}, false},
        {"target fighting a duel", [this] { b->in_duel = 1; }, {"Other player is busy at the moment"},
         false},
        {"asker in a duel window", [this] { a->duel_open = 1; }, {}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        r.setup();
        take(a);
        take(b);
        trade_request(a, b);
        EXPECT_EQ(take(a).texts(), r.told_a);
        EXPECT_EQ(!take(b).texts().empty(), r.b_told);
        // A request that got through is remembered as the slot asked; a refused one leaves -1, so
        // there is nothing for b to answer.
        EXPECT_EQ(a->trading_player, r.b_told ? B_SLOT : -1);
    }
}

TEST_F(Trade, RequestNumbersFromTheClientAreChecked)
{
    send(a, message_body(OP_CLI_TRADE_PLAYER).u16(A_SLOT).b);      // oneself
    send(a, message_body(OP_CLI_TRADE_PLAYER).u16(B_SLOT + 1).b);  // at the high-water mark
    send(a, message_body(OP_CLI_TRADE_PLAYER).u16(65535).b);
    send(a, message_body(OP_CLI_TRADE_PLAYER).u8(0).b);            // cut short
    send(a, message_body(OP_CLI_TRADE_PLAYER).u16(7).b);           // an empty slot
    EXPECT_EQ(a->trading_player, -1);
    EXPECT_TRUE(take(a).frames.empty());
    EXPECT_TRUE(take(b).frames.empty());

    // Window requests without a trade do nothing.
    send(a, message_body(OP_CLI_TRADE_ACCEPT).b);
    send(a, message_body(OP_CLI_TRADE_CONFIRM).b);
    send(a, message_body(OP_CLI_TRADE_DECLINE).b);
    send(a, message_body(OP_CLI_TRADE_UPDATE).u8(1).u16(COINS).u32(1).b);
    EXPECT_TRUE(take(a).frames.empty());
    EXPECT_EQ(a->trade_count, 0);
}

TEST_F(Trade, OffersFollowTheInventory)
{
    struct row {
        const char* name;
        std::vector<std::pair<uint16_t, int32_t>> holds;
        std::vector<std::pair<int, int32_t>> offers; // one trade_offer call each
        std::vector<inv_slot> expected;
        bool untradables = false;
    };
    // A single amount above the holding is refused outright: 101 of 100 coins leaves no offer. A
    // raise is capped instead: 50 + 50 + 1 of 100 stays at 100. 2147483000 + 1000 is more than
    // int32_t can hold, so a plain 32-bit sum would overflow before the cap. Two swords offered as
    // 1, 2, 1 make two entries, since an amount counts units already offered.
    const std::vector<row> rows = {
        {"stack raised to the limit", {{COINS, INV_AMOUNT_MAX}}, {{COINS, 2147483000}, {COINS, 1000}},
         {{COINS, INV_AMOUNT_MAX}}},
        {"raise past what is held", {{COINS, 2147483000}}, {{COINS, 2147483000}, {COINS, 1000}},
         {{COINS, 2147483000}}},
        {"stack amounts merge", {{COINS, 100}}, {{COINS, 50}, {COINS, 50}, {COINS, 1}}, {{COINS, 100}}},
        {"more than held", {{COINS, 100}}, {{COINS, 101}}, {}},
        {"fifteen swords keep twelve entries", {{SWORD, 15}}, {{SWORD, 15}},
         std::vector<inv_slot>(MAX_TRADE_SIZE, inv_slot{SWORD, 1, 0})},
        {"singles count what is offered", {{SWORD, 2}}, {{SWORD, 1}, {SWORD, 2}, {SWORD, 1}},
         {{SWORD, 1}, {SWORD, 1}}},
        {"nothing of an amount 0", {{COINS, 5}, {SWORD, 1}}, {{COINS, 0}, {SWORD, 0}}, {}},
        {"an unknown item", {{COINS, 5}}, {{99, 1}, {-1, 1}}, {}},
        {"untradable with the setting", {{CURSED_RING, 1}}, {{CURSED_RING, 1}}, {}, true},
        {"untradable without it", {{CURSED_RING, 1}}, {{CURSED_RING, 1}}, {{CURSED_RING, 1}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        g_server.untradables = r.untradables ? 1 : 0;
        for (auto [item, amount] : r.holds) {
            give(a, item, amount);
        }
        open_trade();
        for (auto [item, amount] : r.offers) {
            // Called directly and not through a message: the amounts have to add up call by call,
            // and -1 could not be sent in a 16-bit item field.
            trade_offer(a, item, amount);
        }
        EXPECT_EQ(offer(a), r.expected);
    }
}

TEST_F(Trade, ChangingAnOfferClearsTheAccepts)
{
    give(a, COINS, 100);
    give(b, SHARK, 1);
    open_trade();
    send_offer(a, {{COINS, 10}});
    EXPECT_EQ(b->trade_changed, 1);

    send(a, message_body(OP_CLI_TRADE_ACCEPT).b);
    // One accept is reported twice under different opcodes, to its owner and to the partner. The
    // byte is 1 for accepted and 0 when a change takes it back.
    EXPECT_EQ(take(a).first(OP_SRV_TRADE_ACCEPTED), message_body(OP_SRV_TRADE_ACCEPTED).u8(1).b);
    EXPECT_EQ(take(b).first(OP_SRV_TRADE_PARTNER_ACCEPTED), message_body(OP_SRV_TRADE_PARTNER_ACCEPTED).u8(1).b);

    // The side that accepted changes its offer.
    send_offer(a, {{COINS, 20}});
    EXPECT_EQ(a->trade_state, TRADE_STATE_OPEN);
    EXPECT_EQ(take(a).first(OP_SRV_TRADE_ACCEPTED), message_body(OP_SRV_TRADE_ACCEPTED).u8(0).b);
    EXPECT_EQ(take(b).first(OP_SRV_TRADE_PARTNER_ACCEPTED), message_body(OP_SRV_TRADE_PARTNER_ACCEPTED).u8(0).b);

    // The other side changes its offer: the first side's accept goes.
    trade_accept(a);
    take(a);
    take(b);
    send_offer(b, {{SHARK, 1}});
    EXPECT_EQ(a->trade_state, TRADE_STATE_OPEN);
    EXPECT_EQ(take(a).first(OP_SRV_TRADE_ACCEPTED), message_body(OP_SRV_TRADE_ACCEPTED).u8(0).b);
    EXPECT_EQ(take(b).first(OP_SRV_TRADE_PARTNER_ACCEPTED), message_body(OP_SRV_TRADE_PARTNER_ACCEPTED).u8(0).b);

    // An empty list is a change too.
    trade_accept(b);
    send_offer(b, {});
    EXPECT_EQ(b->trade_state, TRADE_STATE_OPEN);
    EXPECT_TRUE(offer(b).empty());

    // Both accepted: each sees the other's offer and the confirm screen,
    // and the offers are frozen.
    send_offer(b, {{SHARK, 1}});
    trade_accept(a);
    take(a);
    take(b);
    trade_accept(b);
    sent to_b = take(b);
    sent to_a = take(a);
    // The partner's goods are sent before the confirm screen, and the second accept triggers this
    // for both sides at once.
    EXPECT_EQ(to_b.opcodes(), (bytes{OP_SRV_TRADE_ITEMS, OP_SRV_TRADE_CONFIRM}));
    EXPECT_EQ(to_a.opcodes(), (bytes{OP_SRV_TRADE_ITEMS, OP_SRV_TRADE_CONFIRM}));
    EXPECT_EQ(to_a.first(OP_SRV_TRADE_ITEMS), message_body(OP_SRV_TRADE_ITEMS).u8(1).u16(SHARK).u32(1).b);
    // No tick runs in this test to clear the flags, so they are lowered by hand to show whether
    // the next offer raises one.
    a->trade_changed = b->trade_changed = 0;
    // 99 is within the 100 coins a holds, so the offer is refused for being frozen and not for its
    // size. It is tried by message and by direct call.
    send_offer(a, {{COINS, 99}});
    trade_offer(a, COINS, 5);
    EXPECT_EQ(offer(a), (std::vector<inv_slot>{{COINS, 20, 0}}));
    EXPECT_EQ(b->trade_changed, 0);
    EXPECT_EQ(a->trade_state, TRADE_STATE_ACCEPTED);
    EXPECT_EQ(b->trade_state, TRADE_STATE_ACCEPTED);
}

TEST_F(Trade, ItemsChangeHandsInEveryOrder)
{
    // Who accepts first, who confirms first.
    const bool orders[][2] = {{false, false}, {true, true}, {false, true}, {true, false}};
    for (const auto& order : orders) {
        SCOPED_TRACE(testing::Message() << "b accepts first " << order[0] << ", b confirms first " << order[1]);
        TearDown();
        SetUp();
        give(a, COINS, 500);
        give(a, SWORD, 1);
        give(b, SHARK, 1);
        give(b, COINS, 100);
        open_trade();
        send_offer(a, {{COINS, 200}, {SWORD, 1}});
        send_offer(b, {{SHARK, 1}});
        player* first = order[0] ? b : a;
        player* second = order[0] ? a : b;
        trade_accept(first);
        trade_confirm(first); // the second screen waits for both first accepts
        EXPECT_EQ(first->trade_state, TRADE_STATE_ACCEPTED);
        trade_accept(second);
        first = order[1] ? b : a;
        second = order[1] ? a : b;
        trade_confirm(first);
        EXPECT_EQ(held(a, SWORD), 1);
        take(a);
        take(b);
        trade_confirm(second);

        // a pays 200 of 500 coins and keeps that stack in front, with the shark behind it. b's 100
        // becomes 300 in its existing stack, which moves up to the first slot once the shark is
        // gone.
        EXPECT_EQ(slots(a), (std::vector<std::pair<int, int>>{{COINS, 300}, {SHARK, 1}}));
        EXPECT_EQ(slots(b), (std::vector<std::pair<int, int>>{{COINS, 300}, {SWORD, 1}}));
        for (player* p : {a, b}) {
            sent s = take(p);
            EXPECT_EQ(s.opcodes(), bytes{OP_SRV_TRADE_CLOSE});
            EXPECT_EQ(s.texts(), std::vector<std::string>{"Trade completed successfully"});
            EXPECT_EQ(p->trade_open, 0);
            EXPECT_EQ(p->trading_player, -1);
            EXPECT_EQ(p->trade_count, 0);
            EXPECT_EQ(p->trade_state, TRADE_STATE_OPEN);
        }
    }
}

TEST_F(Trade, NothingMovesWithoutRoomForAll)
{
    struct row {
        const char* name;
        std::vector<std::pair<uint16_t, int32_t>> a_holds, b_holds;
        std::vector<std::pair<int, uint32_t>> a_offers, b_offers;
        int lacking;                     // 0 none, 1 a, 2 b
    };
    // Room is counted after the goods given have left. With 50 coins and 29 sharks a fills 30
    // slots; giving the coin stack and a shark leaves 28, and coins plus two swords need 3, one
    // too many. 500000000 + 2000000000 passes 2147483647, while 147483647 + 2000000000 meets it
    // exactly and is allowed.
    const std::vector<row> rows = {
        {"29 items each, one for one", {{SWORD, 29}}, {{SHARK, 29}}, {{SWORD, 1}}, {{SHARK, 1}}, 0},
        {"a full without coins gets all of b's", {{SWORD, 30}}, {{COINS, 100}}, {}, {{COINS, 100}}, 1},
        {"b full without coins gets a's", {{COINS, 7}}, {{SHARK, 30}}, {{COINS, 3}}, {}, 2},
        {"full, a stack given and taken back, one sword more",
         {{COINS, 50}, {SHARK, 29}},
         {{COINS, 10}, {SWORD, 2}},
         {{COINS, 50}, {SHARK, 1}},
         {{COINS, 10}, {SWORD, 2}},
         1},
        {"a stack that would pass the limit", {{COINS, 500000000}}, {{COINS, 2000000000}},
         {{COINS, 500000000}}, {}, 2},
        {"a stack that reaches the limit", {{COINS, 147483647}}, {{COINS, 2000000000}},
         {{COINS, 147483647}}, {}, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        for (auto [item, amount] : r.a_holds) {
            give(a, item, amount);
        }
        for (auto [item, amount] : r.b_holds) {
            give(b, item, amount);
        }
        auto a_before = slots(a);
        auto b_before = slots(b);
        int64_t total_coins = held(a, COINS) + held(b, COINS);
        open_trade();
        send_offer(a, r.a_offers);
        send_offer(b, r.b_offers);
        // An offer refused on the way in would let a row pass without testing room at all.
        ASSERT_EQ(a->trade_count == 0, r.a_offers.empty());
        ASSERT_EQ(b->trade_count == 0, r.b_offers.empty());
        trade_accept(a);
        trade_accept(b);
        trade_confirm(b);
        take(a);
        take(b);
        trade_confirm(a);
        sent to_a = take(a);
        sent to_b = take(b);
        EXPECT_EQ(held(a, COINS) + held(b, COINS), total_coins);
        EXPECT_TRUE(g_server.ground_items.empty());
        EXPECT_EQ(a->trade_open | b->trade_open, 0);
        if (r.lacking == 0) {
            EXPECT_EQ(to_a.texts(), std::vector<std::string>{"Trade completed successfully"});
            EXPECT_NE(slots(a), a_before);
            continue;
        }
        EXPECT_EQ(slots(a), a_before);
        EXPECT_EQ(slots(b), b_before);
        const sent& lacking = r.lacking == 1 ? to_a : to_b;
        const sent& other = r.lacking == 1 ? to_b : to_a;
        EXPECT_EQ(lacking.texts(),
                  std::vector<std::string>{"You don't have enough inventory space to receive the objects"});
        EXPECT_EQ(other.texts(),
                  std::vector<std::string>{"Other player doesn't have enough inventory space to receive the objects"});
        EXPECT_EQ(lacking.opcodes(), bytes{OP_SRV_TRADE_CLOSE});
        EXPECT_EQ(other.opcodes(), bytes{OP_SRV_TRADE_CLOSE});
    }
}

TEST_F(Trade, AnOfferNoLongerHeldEndsTheTrade)
{
    // At the first screen and at the second, after the item went (eaten,
    // used up by a script) while the window was open.
    for (bool at_confirm : {false, true}) {
        SCOPED_TRACE(at_confirm ? "at the confirm" : "at the accept");
        TearDown();
        SetUp();
        give(a, SHARK, 1);
        give(b, COINS, 1000);
        open_trade();
        send_offer(a, {{SHARK, 1}});
        send_offer(b, {{COINS, 1000}});
        trade_accept(b);
        // Here both have accepted and a has confirmed, so b's confirm would complete the exchange.
        // The holdings must be checked again at that point, as the accepts vouch for an earlier
        // moment.
        if (at_confirm) {
            trade_accept(a);
            trade_confirm(a);
        }
        // Taken straight from the inventory while the offer still lists it.
        ASSERT_EQ(inv_remove(a, SHARK, 1), 1);
        take(a);
        take(b);
        if (at_confirm) {
            trade_confirm(b);
        } else {
            trade_accept(a);
        }
        EXPECT_EQ(held(a, SHARK) + held(b, SHARK), 0);
        EXPECT_EQ(held(b, COINS), 1000);
        EXPECT_EQ(held(a, COINS), 0);
        // The texts follow whose goods are gone and not who took the step: at the confirm it is b
        // who acts, yet a is told "You".
        EXPECT_EQ(take(a).texts(), std::vector<std::string>{"You no longer have everything you offered"});
        EXPECT_EQ(take(b).texts(), std::vector<std::string>{"Other player no longer has everything offered"});
        EXPECT_EQ(a->trade_open | b->trade_open, 0);
    }
}

// An offer of several single units is checked as the sum of its entries:
// three sharks offered and two of them eaten is no longer held.
TEST_F(Trade, AnOfferOfSeveralUnitsIsCheckedWhole)
{
    give(a, SHARK, 3);
    open_trade();
    send_offer(a, {{SHARK, 3}});
    ASSERT_EQ(a->trade_count, 3);
    // One shark is left, enough for each entry of 1 taken alone; it takes the sum of 3 to show the
    // shortfall.
    ASSERT_EQ(inv_remove(a, SHARK, 2), 2);
    take(a);
    trade_accept(a);
    EXPECT_EQ(take(a).texts(), std::vector<std::string>{"You no longer have everything you offered"});
    EXPECT_EQ(a->trade_open | b->trade_open, 0);
    EXPECT_EQ(held(a, SHARK), 1);
    EXPECT_EQ(held(b, SHARK), 0);
}

// A connection still logging in is nobody to trade with: a request names
// it in vain, and a partner who stops being logged in ends the trade at
// the next step, with nothing moved.
TEST_F(Trade, OnlyLoggedInPlayersTrade)
{
    b->login_state = LOGIN_STATE_CONNECTED;
    trade_request(a, b);
    EXPECT_TRUE(take(a).frames.empty());
    EXPECT_TRUE(take(b).frames.empty());
    EXPECT_EQ(a->trading_player, -1);

    b->login_state = LOGIN_STATE_LOGGED_IN;
    give(a, COINS, 10);
    open_trade();
    send_offer(a, {{COINS, 10}});
    trade_accept(a);
    trade_accept(b);
    trade_confirm(b);
    // b has confirmed already, so a's confirm below would complete the exchange if b still counted
    // as a partner.
    b->login_state = LOGIN_STATE_CONNECTED;
    take(a);
    trade_confirm(a);
    EXPECT_EQ(a->trade_open, 0);
    EXPECT_EQ(held(a, COINS), 10);
    EXPECT_EQ(held(b, COINS), 0);
}

TEST_F(Trade, APartnerWhoLeavesClosesTheOtherWindow)
{
    struct row {
        const char* name;
        std::function<void()> leave;   // a leaves
        bool a_closed;                       // a was sent its own close
    };
    // Walking off and closing a shop are not trade messages, yet the server treats both as leaving
    // the trade window.
    const std::vector<row> rows = {
        {"declines", [this] { send(a, message_body(OP_CLI_TRADE_DECLINE).b); }, true},
        {"walks away", [this] { send(a, message_body(OP_CLI_WALK_TILE).u16(110).u16(110).b); }, true},
        {"opens the shop close", [this] { send(a, message_body(OP_CLI_SHOP_CLOSE).b); }, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        give(a, COINS, 10);
        open_trade();
        send_offer(a, {{COINS, 10}});
        // b accepts first so that the fall of its trade_state back to open can be seen below.
        trade_accept(b);
        take(a);
        take(b);
        r.leave();
        sent to_b = take(b);
        EXPECT_EQ(to_b.texts(), std::vector<std::string>{"Other player has declined trade"}) << r.name;
        EXPECT_EQ(to_b.opcodes(), bytes{OP_SRV_TRADE_CLOSE});
        EXPECT_EQ(b->trade_open, 0);
        EXPECT_EQ(b->trading_player, -1);
        EXPECT_EQ(b->trade_state, TRADE_STATE_OPEN);
        if (r.a_closed) {
            EXPECT_EQ(take(a).opcodes(), bytes{OP_SRV_TRADE_CLOSE});
            EXPECT_EQ(a->trade_open, 0);
        }
        EXPECT_EQ(held(a, COINS), 10);
    }
}

TEST_F(Trade, APartnerWhoLogsOutClosesTheOtherWindow)
{
    // A record the fixture does not own, freed by player_destroy as the tick does.
    auto* c = new player();
    c->mob.server = &g_server;
    c->mob.id = 2;
    c->mob.x = 101;
    c->mob.y = 101;
    c->login_state = LOGIN_STATE_LOGGED_IN;
    c->revision = REVISION;
    c->username = encode_username("carol");
    g_server.players[2] = c;
    player_change_zone(c, 0xFFFF, 0xFFFF);
    give(c, COINS, 40);
    trade_request(a, c);
    trade_request(c, a);
    send_offer(c, {{COINS, 40}});
    trade_accept(a);
    trade_accept(c);
    take(a);

    c->removal = 1; // its logout was accepted: no longer a partner
    trade_confirm(a); // a step towards nobody closes this side's window
    EXPECT_EQ(a->trade_open, 0);
    EXPECT_EQ(take(a).opcodes(), bytes{OP_SRV_TRADE_CLOSE});
    // player_destroy frees the record; the slot is cleared by hand, or the global table would keep
    // a dangling pointer.
    player_destroy(c);
    g_server.players[2] = nullptr;

    // a's window is shut already, so the end of the record must not send a second close.
    sent to_a = take(a);
    EXPECT_TRUE(to_a.opcodes().empty());
    EXPECT_EQ(a->trading_player, -1);
    EXPECT_EQ(held(a, COINS), 0);
}

TEST_F(Trade, APartnerWhoDiesClosesTheOtherWindow)
{
    g_server.start_tile_x = 50;
    g_server.start_tile_y = 50;
    give(a, COINS, 10);
    open_trade();
    send_offer(a, {{COINS, 10}});
    trade_accept(b);
    take(b);
    player_die(a, nullptr); // poisoned, say: no fight closed the window first
    sent to_b = take(b);
    EXPECT_EQ(to_b.texts(), std::vector<std::string>{"Other player has declined trade"});
    EXPECT_EQ(to_b.opcodes(), bytes{OP_SRV_TRADE_CLOSE});
    EXPECT_EQ(a->trade_open | b->trade_open, 0);
    EXPECT_EQ(b->trading_player, -1);
    EXPECT_EQ(a->trade_count, 0);
}

// Every step of the screens towards a partner whose window is now with
// someone else closes this side's window instead of doing nothing.
TEST_F(Trade, AStepTowardsALostPartnerClosesThisSidesWindow)
{
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"offer", [&] { send_offer(a, {{COINS, 5}}); }},
        {"accept", [&] { trade_accept(a); }},
        {"confirm", [&] { trade_confirm(a); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        give(a, COINS, 10);
        open_trade();
        // A confirm has no effect before both sides have accepted, so this step needs the second
        // screen first.
        if (std::string(name) == "confirm") {
            trade_accept(a);
            trade_accept(b);
        }
        take(a);
        // Just b's half of the link is changed: a still names b, but b names slot 2. A trade needs
        // both halves, so b is lost as a partner though its record and window are still there.
        b->trading_player = 2;
        step();
        EXPECT_EQ(a->trade_open, 0);
        EXPECT_EQ(a->trading_player, -1);
        EXPECT_EQ(take(a).opcodes(), bytes{OP_SRV_TRADE_CLOSE});
        EXPECT_EQ(held(a, COINS), 10);
    }
}

TEST_F(Trade, AStrangerInTheOldPartnersSlotIsNoPartner)
{
    give(a, COINS, 10);
    open_trade();
    send_offer(a, {{COINS, 10}});
    trade_accept(a);
    // b's record goes without the usual close and someone new takes the slot.
    remove_player(B_SLOT);
    player* d = add_player(B_SLOT, 101, 100, REVISION);
    give(d, SHARK, 1);
    d->trade_open = 1; // d's own window with somebody else
    d->trading_player = 1;
    take(d);

    // a still holds the number B_SLOT, and that slot has a player with an open trade. The link
    // fails because d names slot 1 and not a's.
    EXPECT_EQ(trade_partner(a), nullptr);
    // With no partner found this closes a's window, so the decline after it arrives with no trade
    // open. Neither may reach d.
    trade_confirm(a);
    send(a, message_body(OP_CLI_TRADE_DECLINE).b);
    EXPECT_TRUE(take(d).frames.empty());
    EXPECT_EQ(d->trade_open, 1);
    EXPECT_EQ(held(a, COINS), 10);
    EXPECT_EQ(held(d, SHARK), 1);
    EXPECT_EQ(a->trade_open, 0);
}

// --- two clients of the real server ---

constexpr int START_X = 120;                 // the crossroads of the sample village
constexpr int START_Y = 456;
constexpr uint16_t NEW_REVISION = LOGIN_REVISION_NEW;

// The server's internal opcodes are not what these clients see, so an expected opcode has to be
// translated first. SetUp runs opcodes_init_rev203 before a test calls this.
uint8_t server_opcode(uint8_t internal)
{
    return opcodes_to_client(NEW_REVISION, internal);
}

// Runs a real server and talks to it as clients do, so results are read from what each client is
// sent and not from player records. Messages of two clients travel on separate connections, so a
// test must wait for the effect of one before sending another that depends on it.
class TradeEndToEnd : public e2e_fixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_server(10, false));
        opcodes_init_rev203();
    }

    // Logs in a new character and finishes its design, which brings the
    // starter kit. Returns the player's slot, or -1.
    int log_in(test_client* c, const std::string& name)
    {
        if (log_in_new(c, name) != LOGIN_OK) {
            return -1;
        }
        bytes info;
        if (!c->wait_for(server_opcode(OP_SRV_WORLD_INFO), &info) || info.size() < 3) {
            return -1;
        }
        c->send(client_opcode(OP_CLI_ACCEPT_DESIGN), {0, 0, 1, 0, 2, 8, 14, 0});
        return info[1] << 8 | info[2];
    }

    // Waits for a chat-box line with exactly this text.
    static bool wait_text(test_client* c, const std::string& text)
    {
        bytes m;
        // Lines before the match are read and lost, so texts must be awaited in the order they are
        // sent. The text starts after the opcode byte.
        while (c->wait_for(server_opcode(OP_SRV_MESSAGE), &m)) {
            if (std::string(m.begin() + 1, m.end()) == text) {
                return true;
            }
        }
        return false;
    }

    static bytes slot16(int slot) { return {static_cast<uint8_t>(slot >> 8), static_cast<uint8_t>(slot)}; }

};

TEST_F(TradeEndToEnd, AnAxeChangesHandsBetweenTwoClients)
{
    test_client alice(key);
    test_client bob(key);
    int alice_slot = log_in(&alice, "alice");
    int bob_slot = log_in(&bob, "bob");
    ASSERT_GE(alice_slot, 0) << server.output();
    ASSERT_GE(bob_slot, 0) << server.output();

    // The first item of the starter kit.
    bytes item;
    // Slot in byte 1, item id in bytes 2 and 3. The id is taken from the message rather than
    // fixed, so the test follows whatever comes first in the kit.
    ASSERT_TRUE(alice.wait_for(server_opcode(OP_SRV_INVENTORY_ITEM), &item));
    ASSERT_GE(item.size(), 4u);
    ASSERT_EQ(item[1], 0);
    uint8_t axe_hi = item[2];
    uint8_t axe_lo = item[3];

    ASSERT_TRUE(alice.send(client_opcode(OP_CLI_TRADE_PLAYER), slot16(bob_slot)));
    ASSERT_TRUE(wait_text(&alice, "Sending trade request"));
    ASSERT_TRUE(wait_text(&bob, "Alice wishes to trade with you."));
    ASSERT_TRUE(bob.send(client_opcode(OP_CLI_TRADE_PLAYER), slot16(alice_slot)));
    bytes open;
    ASSERT_TRUE(alice.wait_for(server_opcode(OP_SRV_TRADE_OPEN), &open));
    EXPECT_EQ(open, (bytes{server_opcode(OP_SRV_TRADE_OPEN), 0, static_cast<uint8_t>(bob_slot)}));
    ASSERT_TRUE(bob.wait_for(server_opcode(OP_SRV_TRADE_OPEN), &open));

    // One entry: the axe's id and a 32-bit amount of 1. Bob is sent the same layout under the
    // server's opcode.
    ASSERT_TRUE(alice.send(client_opcode(OP_CLI_TRADE_UPDATE), {1, axe_hi, axe_lo, 0, 0, 0, 1}));
    bytes items;
    ASSERT_TRUE(bob.wait_for(server_opcode(OP_SRV_TRADE_ITEMS), &items));
    EXPECT_EQ(items, (bytes{server_opcode(OP_SRV_TRADE_ITEMS), 1, axe_hi, axe_lo, 0, 0, 0, 1}));

    ASSERT_TRUE(alice.send(client_opcode(OP_CLI_TRADE_ACCEPT)));
    ASSERT_TRUE(bob.wait_for(server_opcode(OP_SRV_TRADE_PARTNER_ACCEPTED), &items));
    ASSERT_TRUE(bob.send(client_opcode(OP_CLI_TRADE_ACCEPT)));
    bytes confirm;
    ASSERT_TRUE(alice.wait_for(server_opcode(OP_SRV_TRADE_CONFIRM), &confirm));
    // Both must have reached the second screen before a confirm goes out: a confirm ahead of
    // either accept has no effect, and the trade would then hang until the waits fail.
    ASSERT_TRUE(bob.wait_for(server_opcode(OP_SRV_TRADE_CONFIRM), &confirm));
    ASSERT_TRUE(alice.send(client_opcode(OP_CLI_TRADE_CONFIRM)));
    ASSERT_TRUE(bob.send(client_opcode(OP_CLI_TRADE_CONFIRM)));

    // The axe leaves the first slot of one inventory and takes a new slot in
    // the other, behind the three items of the kit.
    bytes removed;
    ASSERT_TRUE(alice.wait_for(server_opcode(OP_SRV_INVENTORY_REMOVE), &removed));
    EXPECT_EQ(removed, (bytes{server_opcode(OP_SRV_INVENTORY_REMOVE), 0}));
    bytes added;
    // Bob did not wait for his own kit's items, so this relies on his earlier waits having read
    // past slots 0 to 2. The new item is in slot 3, and the message carries no amount.
    ASSERT_TRUE(bob.wait_for(server_opcode(OP_SRV_INVENTORY_ITEM), &added));
    EXPECT_EQ(added, (bytes{server_opcode(OP_SRV_INVENTORY_ITEM), 3, axe_hi, axe_lo}));
    EXPECT_TRUE(wait_text(&alice, "Trade completed successfully"));
    EXPECT_TRUE(wait_text(&bob, "Trade completed successfully"));
}

} // namespace
