// The bank over the sample world's items: deposits and withdrawals of stacks
// and single items, the 96 entries and the 32-bit amounts, room in the
// inventory, and the requests that reach it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "bank.h"
#include "config/text.h"
#include "inventory.h"
#include "player.h"
#include "protocol/incoming.h"
#include "protocol/opcodes.h"
#include "sample_items_fixture.h"
#include "server.h"
#include "util.h"

namespace {

const std::string NO_ROOM = "You don't have room to hold everything!";

class BankTest : public sample_items_fixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(sample_items_fixture::SetUp());
        p->bank_open = 1;
    }

    void set_bank(std::initializer_list<bank_slot> entries)
    {
        p->bank_count = 0;
        for (const bank_slot& e : entries) {
            p->bank[p->bank_count++] = e;
        }
    }

    // The bank as {id, amount} pairs.
    std::vector<std::pair<int, int32_t>> bank() const
    {
        std::vector<std::pair<int, int32_t>> out;
        for (int i = 0; i < p->bank_count; i++) {
            out.emplace_back(p->bank[i].id, p->bank[i].amount);
        }
        return out;
    }

    // What the client was sent: the chat-box lines and the number of bank
    // messages. The output is emptied.
    struct sent {
        std::vector<std::string> messages;
        int banks = 0;
    };
    sent take_sent()
    {
        sent s;
        for (const auto& body : take_frames(p)) {
            if (body[0] == OP_SRV_MESSAGE) {
                s.messages.emplace_back(body.begin() + 1, body.end());
            } else if (body[0] == OP_SRV_BANK_OPEN) {
                s.banks++;
            }
        }
        return s;
    }
};

using entries = std::vector<std::pair<int, int32_t>>;

TEST_F(BankTest, DepositMovesStacksAndSingleItemsAndResendsTheBank)
{
    give(coins, 500);
    give(sword, 3);
    p->output_len = 0;

    bank_deposit(p, coins, 200);
    EXPECT_EQ(held(coins), 300);
    EXPECT_EQ(bank(), (entries{{coins, 200}}));
    std::vector<uint8_t> msg = take_message(p, OP_SRV_BANK_OPEN);
    ASSERT_GE(msg.size(), 5u);
    EXPECT_EQ(msg[1], 1);                 // entries
    EXPECT_EQ(msg[2], MAX_BANK_SIZE);     // capacity, for this revision
    EXPECT_EQ(msg[3] << 8 | msg[4], coins);

    bank_deposit(p, coins, 300);          // the whole stack: its slot goes
    bank_deposit(p, sword, 2);
    bank_deposit(p, sword, 1);
    EXPECT_EQ(take_sent().banks, 3);
    EXPECT_EQ(p->inv_count, 0);
    EXPECT_EQ(bank(), (entries{{coins, 500}, {sword, 3}}));
}

TEST_F(BankTest, DepositsThatCannotBeMadeChangeNothing)
{
    give(coins, 100);
    give(sword, 1);
    set_bank({{arrows, 2147483600}});
    p->output_len = 0;
    auto nothing = [&](const entries& bank_before) {
        EXPECT_EQ(bank(), bank_before);
        EXPECT_EQ(held(coins), 100);
        EXPECT_EQ(held(sword), 1);
        sent s = take_sent();
        EXPECT_TRUE(s.messages.empty());
        EXPECT_EQ(s.banks, 0);
    };

    bank_deposit(p, coins, 101);          // more than held
    bank_deposit(p, sword, 2);
    bank_deposit(p, coins, 0);
    bank_deposit(p, coins, -5);
    bank_deposit(p, 9999, 1);             // no such item
    bank_deposit(p, -1, 1);
    nothing({{arrows, 2147483600}});

    p->bank_open = 0;
    bank_deposit(p, coins, 10);
    nothing({{arrows, 2147483600}});
    p->bank_open = 1;

    // an entry never passes the largest amount
    give(arrows, 50);
    p->output_len = 0;
    bank_deposit(p, arrows, 48);
    EXPECT_EQ(held(arrows), 50);
    bank_deposit(p, arrows, 47);
    EXPECT_EQ(bank(), (entries{{arrows, INT32_MAX}}));
    EXPECT_EQ(held(arrows), 3);

    // a full bank takes more of what it holds, but no new kind
    p->bank_count = MAX_BANK_SIZE;
    for (int i = 1; i < MAX_BANK_SIZE; i++) {
        p->bank[i] = {static_cast<uint16_t>(100 + i), 1};
    }
    p->bank[0] = {coins, 5};
    p->output_len = 0;
    bank_deposit(p, sword, 1);
    EXPECT_EQ(held(sword), 1);
    EXPECT_EQ(p->bank_count, MAX_BANK_SIZE);
    bank_deposit(p, coins, 100);
    EXPECT_EQ(p->bank[0].amount, 105);
    EXPECT_EQ(held(coins), 0);
    EXPECT_EQ(take_sent().banks, 1);
}

TEST_F(BankTest, WithdrawTakesAtMostTheEntry)
{
    set_bank({{coins, 60}, {sword, 10}, {pot, 1}});
    p->output_len = 0;

    bank_withdraw(p, coins, 100);         // all 60, and the entry goes
    EXPECT_EQ(held(coins), 60);
    EXPECT_EQ(bank(), (entries{{sword, 10}, {pot, 1}}));
    EXPECT_EQ(take_sent().banks, 1);

    bank_withdraw(p, sword, 3);           // one slot a sword
    EXPECT_EQ(held(sword), 3);
    EXPECT_EQ(p->inv_count, 4);
    EXPECT_EQ(bank(), (entries{{sword, 7}, {pot, 1}}));

    bank_withdraw(p, pot, 1);
    EXPECT_EQ(bank(), (entries{{sword, 7}}));
    EXPECT_EQ(bank_remove(p, sword, 7), 7);
    EXPECT_EQ(p->bank_count, 0);
    EXPECT_EQ(bank_remove(p, sword, 1), 0);

    // nothing of it banked, no such item, no amount, or a closed bank
    set_bank({{coins, 5}});
    p->output_len = 0;
    bank_withdraw(p, pot, 1);
    bank_withdraw(p, 9999, 1);
    bank_withdraw(p, coins, 0);
    bank_withdraw(p, coins, -1);
    p->bank_open = 0;
    bank_withdraw(p, coins, 5);
    sent s = take_sent();
    EXPECT_TRUE(s.messages.empty());
    EXPECT_EQ(s.banks, 0);
    EXPECT_EQ(bank(), (entries{{coins, 5}}));
    EXPECT_EQ(held(coins), 60);
}

TEST_F(BankTest, WithdrawNeedsRoomForWhatIsAsked)
{
    give(pot, 27);                        // 3 free slots
    set_bank({{sword, 2}, {coins, 100}});
    p->output_len = 0;

    bank_withdraw(p, sword, 5);           // refused, though only 2 are banked
    EXPECT_EQ(take_sent().messages, std::vector<std::string>{NO_ROOM});
    EXPECT_EQ(held(sword), 0);
    bank_withdraw(p, sword, 3);
    EXPECT_EQ(held(sword), 2);

    // stacks need a slot unless they are held already
    give(pot, 1);
    ASSERT_EQ(p->inv_count, MAX_INV_SIZE);
    p->output_len = 0;
    bank_withdraw(p, coins, 10);
    EXPECT_EQ(take_sent().messages, std::vector<std::string>{NO_ROOM});
    EXPECT_EQ(bank(), (entries{{coins, 100}}));
    p->inventory[29] = {coins, 1, 0};
    bank_withdraw(p, coins, 10);
    EXPECT_EQ(held(coins), 11);
    EXPECT_EQ(bank(), (entries{{coins, 90}}));
    EXPECT_TRUE(g_server.ground_items.empty());
}

TEST_F(BankTest, WithdrawNeverOverflowsTheStack)
{
    give(coins, INT32_MAX - 47);
    set_bank({{coins, 100}});
    p->output_len = 0;
    bank_withdraw(p, coins, 100);
    EXPECT_EQ(take_sent().messages, std::vector<std::string>{NO_ROOM});
    EXPECT_EQ(bank(), (entries{{coins, 100}}));
    EXPECT_EQ(held(coins), INT32_MAX - 47);

    bank_withdraw(p, coins, 47);
    EXPECT_EQ(held(coins), INT32_MAX);
    EXPECT_EQ(bank(), (entries{{coins, 53}}));

    // the entry's whole amount counts, not the amount asked
    p->inventory[0].amount = INT32_MAX - 53;
    bank_withdraw(p, coins, 60000);
    EXPECT_EQ(held(coins), INT32_MAX);
    EXPECT_EQ(p->bank_count, 0);
}

// OP_CLI_BANK_DEPOSIT and OP_CLI_BANK_WITHDRAW: a 16-bit item, a 16-bit
// amount and a 32-bit value that is not read.
std::vector<uint8_t> bank_request(uint8_t opcode, int item, int amount)
{
    return {opcode, static_cast<uint8_t>(item >> 8), static_cast<uint8_t>(item),
            static_cast<uint8_t>(amount >> 8), static_cast<uint8_t>(amount), 0x12, 0x34, 0x56, 0x78};
}

TEST_F(BankTest, RequestsReachOnlyAnOpenBank)
{
    give(coins, 70000);
    send(bank_request(OP_CLI_BANK_DEPOSIT, coins, 65535));
    EXPECT_EQ(bank(), (entries{{coins, 65535}}));
    send(bank_request(OP_CLI_BANK_WITHDRAW, coins, 535));
    EXPECT_EQ(bank(), (entries{{coins, 65000}}));
    EXPECT_EQ(held(coins), 70000 - 65000);
    send({OP_CLI_BANK_DEPOSIT, 0, 10, 0});             // short
    send(bank_request(OP_CLI_BANK_DEPOSIT, 9999, 1));  // no such item
    EXPECT_EQ(held(coins), 5000);

    send({OP_CLI_BANK_CLOSE});
    EXPECT_EQ(p->bank_open, 0);
    send(bank_request(OP_CLI_BANK_DEPOSIT, coins, 10));
    send(bank_request(OP_CLI_BANK_WITHDRAW, coins, 10));
    EXPECT_EQ(held(coins), 5000);
    EXPECT_EQ(bank(), (entries{{coins, 65000}}));
}

} // namespace
