// The player's own state and the windows' messages through the real reader:
// the client on the sample archives, logged in over a socket pair.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chat_codec.h"
#include "fenclient.h"
#include "game/client_session.h"
#include "game_character.h"
#include "game_data.h"
#include "opcodes.h"
#include "utility.h"

namespace {

// one client for the suite (the archives load once); each test starts from a
// fresh login and sets what it reads
class dispatch_state : public shared_session<dispatch_state> {
  protected:
    // Runs the shared login first, then searches the item definitions for the two ids that the
    // tests build their messages from.
    void SetUp() override
    {
        shared_session::SetUp();
        // A fatal assertion inside the base SetUp leaves just that function, so control still
        // comes back here; without this check the search would go on after a failed login.
        if (HasFatalFailure()) {
            return;
        }
        // the first stacking and the first non-stacking item of the definitions
        for (int i = 0; i < game_data.item_count; i++) {
            // Keeps item 10 from becoming single_ or stack_: the shop test carries item 10 beside
            // both of them and asserts that neither is it.
            if (i == 10) {
                continue;   // coins
            }
            // The test for a negative value keeps the first match; later items of the same kind do
            // not overwrite it.
            if (game_data.items[static_cast<size_t>(i)].not_stackable && single_ < 0) {
                single_ = i;
            }
            if (!game_data.items[static_cast<size_t>(i)].not_stackable && stack_ < 0) {
                stack_ = i;
            }
        }
        // If one kind is missing its id is still -1, and the messages would then carry 0xffff as
        // an item, so the test ends here.
        ASSERT_GE(single_, 0);
        ASSERT_GE(stack_, 0);
    }

    // The body begins with the opcode byte, followed by the fields. The tests read the record
    // straight after the call, so the message has to be handled by the time it returns.
    void deliver(const std::vector<uint8_t>& body) { session_->deliver(body); }
    bool logged(const std::string& text) const { return session_->logged(text); }

    // -1 means not found yet; SetUp replaces both values or fails.
    int single_ = -1;
    int stack_ = -1;
};


// The fourth slot names item_count, one past the last valid id. It becomes item 0, so whether an
// amount byte follows is decided by item 0: the message adds one just when item 0 stacks.
TEST_F(dispatch_state, inventory_amounts_follow_only_stacking_items)
{
    // a worn single item has no amount field; the stack's amount is compact
    // (1 byte below 128, else 4); an unknown id becomes 0
    deliver(message_writer(OP_SRV_INVENTORY)
                .byte(4)
                .shorts(0x8000 | single_)
                .shorts(stack_).byte(5)
                .shorts(stack_).word(0x80000000u + 100000)
                .shorts(game_data.item_count)
                .bytes(game_data.items[0].not_stackable ? std::vector<uint8_t>{} : std::vector<uint8_t>{1})
                .body);
    ASSERT_EQ(fen->inventory_item_count, 4);
    // The top bit of the id is the worn mark: 0x8000 | single_ is split into the plain id here and
    // a 1 in inventory_equipped. With no amount field in the message, the amount is 1.
    EXPECT_EQ(fen->inventory_items[0], single_);
    EXPECT_EQ(fen->inventory_equipped[0], 1);
    EXPECT_EQ(fen->inventory_amounts[0], 1);
    EXPECT_EQ(fen->inventory_amounts[1], 5);
    // In the four-byte form the top bit marks the length and is taken off: 0x80000000 + 100000
    // reads as 100000.
    EXPECT_EQ(fen->inventory_amounts[2], 100000);
    EXPECT_EQ(fen->inventory_items[3], 0);

    // one slot, then removals: inside the count, past it (nothing), slot 30 (dropped)
    deliver(message_writer(OP_SRV_INVENTORY_ITEM).byte(6).shorts(single_).body);
    // Writing slot 6 while the count is 4 raises the count to slot + 1 = 7.
    EXPECT_EQ(fen->inventory_item_count, 7);
    deliver(message_writer(OP_SRV_INVENTORY_ITEM).byte(30).shorts(single_).body);
    EXPECT_EQ(fen->inventory_item_count, 7);
    // Removing slot 1 moves the later slots down by one, so the 100000 that stood in slot 2 is
    // found in slot 1 afterwards.
    deliver(message_writer(OP_SRV_INVENTORY_REMOVE).byte(1).body);
    EXPECT_EQ(fen->inventory_item_count, 6);
    EXPECT_EQ(fen->inventory_amounts[1], 100000);
    // With six items the last slot is 5, so slot 6 is the nearest one that must be refused.
    deliver(message_writer(OP_SRV_INVENTORY_REMOVE).byte(6).body);
    deliver(message_writer(OP_SRV_INVENTORY_REMOVE).byte(30).body);
    EXPECT_EQ(fen->inventory_item_count, 6);

    // a count above 30 keeps 30; a list cut inside a slot keeps the slots before it
    message_writer many(OP_SRV_INVENTORY);
    many.byte(40);
    for (int i = 0; i < 40; i++) {
        many.shorts(single_);
    }
    deliver(many.body);
    EXPECT_EQ(fen->inventory_item_count, 30);
    // Three slots are announced. The first is complete with its id alone; the second is a stacking
    // item whose amount is missing, so the count ends at 1 and not at 3.
    deliver(message_writer(OP_SRV_INVENTORY).byte(3).shorts(single_).shorts(stack_).body);
    EXPECT_EQ(fen->inventory_item_count, 1);
}

TEST_F(dispatch_state, skills_quests_bonuses_and_settings)
{
    // The full message is 18 current levels, 18 base levels, 18 four-byte experience values and
    // the quest points. Each block gets different values, so a block read at the wrong offset
    // shows up below.
    message_writer stats(OP_SRV_STATS);
    for (int i = 0; i < 18; i++) {
        stats.byte(i + 1);
    }
    for (int i = 0; i < 18; i++) {
        stats.byte(i + 2);
    }
    for (int i = 0; i < 18; i++) {
        stats.word(static_cast<uint32_t>(i * 1000));
    }
    stats.byte(7);
    deliver(stats.body);
    // The last current level is 17 + 1 = 18 and the first base level is 0 + 2 = 2; the two checks
    // meet at the border between the blocks.
    EXPECT_EQ(fen->skill_current[17], 18);
    EXPECT_EQ(fen->skill_base[0], 2);
    EXPECT_EQ(fen->skill_experience[5], 5000);
    EXPECT_EQ(fen->quest_points, 7);

    deliver(message_writer(OP_SRV_STAT).byte(3).byte(9).byte(10).word(4000).body);
    EXPECT_EQ(fen->skill_current[3], 9);
    // Valid skills are 0 to 17, so 18 is the first index past the tables.
    deliver(message_writer(OP_SRV_STAT).byte(18).byte(1).byte(1).word(1).body);   // no skill 18
    deliver(message_writer(OP_SRV_STAT_XP).byte(3).word(4400).body);
    EXPECT_EQ(fen->skill_experience[3], 4400);
    // Two of the four experience bytes arrive, so the 4400 from the line before has to stay.
    deliver(message_writer(OP_SRV_STAT_XP).byte(3).shorts(1).body);               // cut: dropped
    EXPECT_EQ(fen->skill_experience[3], 4400);

    // One byte per quest, 50 in all, with odd indexes complete.
    message_writer quests(OP_SRV_QUESTS);
    for (int i = 0; i < 50; i++) {
        quests.byte(i % 2);
    }
    deliver(quests.body);
    EXPECT_EQ(fen->quest_complete[1], 1);
    EXPECT_EQ(fen->quest_complete[48], 0);

    deliver(message_writer(OP_SRV_BONUSES).byte(1).byte(2).byte(3).byte(4).byte(5).body);
    EXPECT_EQ(fen->equipment_bonuses[4], 5);
    deliver(message_writer(OP_SRV_GAME_SETTINGS).byte(1).byte(0).byte(1).body);
    EXPECT_EQ(fen->settings_camera_auto, 1);
    EXPECT_EQ(fen->settings_sound_disabled, 1);
    deliver(message_writer(OP_SRV_PRIVACY_SETTINGS).byte(0).byte(1).byte(0).byte(1).body);
    EXPECT_EQ(fen->settings_block_private, 1);
    EXPECT_EQ(fen->settings_block_duel, 1);

    // prayers: one byte each to the end, 50 at most
    std::vector<uint8_t> on(60, 1);
    // 60 bytes are sent for 50 prayers; the ten behind index 49 have no place to go.
    deliver(message_writer(OP_SRV_PRAYERS).bytes(on).body);
    EXPECT_EQ(fen->prayers_on[49], 1);
    deliver(message_writer(OP_SRV_PRAYERS).byte(0).byte(1).body);
    EXPECT_EQ(fen->prayers_on[0], 0);
    EXPECT_EQ(fen->prayers_on[1], 1);
    EXPECT_EQ(fen->prayers_on[2], 1);   // not named: unchanged
}

// The byte after each name is a status code: 0 is offline, 255 is online here, and other values
// are online elsewhere. The list is sorted by it, and a status message sorts it again.
TEST_F(dispatch_state, friends_come_sorted_and_announce_their_logins)
{
    const int64_t ann = encode_username("ann");
    const int64_t bob = encode_username("bob");
    const int64_t cid = encode_username("cid");
    deliver(message_writer(OP_SRV_FRIEND_LIST)
                .byte(3).longs(static_cast<uint64_t>(ann)).byte(0)
                .longs(static_cast<uint64_t>(bob)).byte(3)
                .longs(static_cast<uint64_t>(cid)).byte(255)
                .body);
    ASSERT_EQ(fen->friend_list_count, 3);
    EXPECT_EQ(fen->friend_list[0], cid);   // online here first, offline last
    EXPECT_EQ(fen->friend_list[1], bob);
    EXPECT_EQ(fen->friend_list[2], ann);

    // From 0 to 255 is a login, so a line is shown and ann moves up past bob, whose code is 3.
    deliver(message_writer(OP_SRV_FRIEND_STATUS).longs(static_cast<uint64_t>(ann)).byte(255).body);
    EXPECT_TRUE(logged("@pri@Ann has logged in"));
    EXPECT_EQ(fen->friend_list[1], ann);   // behind cid: equal codes keep their order
    // A line is shown when a code changes between zero and non-zero. Both 255 and 1 count as
    // online, so this change stays silent.
    deliver(message_writer(OP_SRV_FRIEND_STATUS).longs(static_cast<uint64_t>(cid)).byte(1).body);   // 255 to 1: no line
    EXPECT_FALSE(logged("Cid has"));
    deliver(message_writer(OP_SRV_FRIEND_STATUS).longs(static_cast<uint64_t>(bob)).byte(0).body);
    EXPECT_TRUE(logged("@pri@Bob has logged out"));

    // an unknown name is added silently, until the list holds 200
    const int64_t dan = encode_username("dan");
    deliver(message_writer(OP_SRV_FRIEND_STATUS).longs(static_cast<uint64_t>(dan)).byte(0).body);
    EXPECT_EQ(fen->friend_list_count, 4);
    EXPECT_FALSE(logged("Dan has"));
    // The count is set by hand to reach the limit without sending 200 names; one more unknown name
    // must then leave it at 200.
    fen->friend_list_count = 200;
    deliver(message_writer(OP_SRV_FRIEND_STATUS).longs(static_cast<uint64_t>(encode_username("eve"))).byte(0).body);
    EXPECT_EQ(fen->friend_list_count, 200);

    message_writer ignores(OP_SRV_IGNORE_LIST);
    ignores.byte(120);
    for (int i = 0; i < 120; i++) {
        ignores.longs(static_cast<uint64_t>(i + 1));
    }
    deliver(ignores.body);
    // Of 120 names the first 100 are kept. Name i is sent as i + 1, so the last one kept, at index
    // 99, is 100.
    EXPECT_EQ(fen->ignore_list_count, 100);
    EXPECT_EQ(fen->ignore_list[99], 100);
}

TEST_F(dispatch_state, texts_go_to_the_player_and_the_boxes)
{
    uint8_t packed[CHAT_ENCODED_SIZE];
    const int n = chat_message_encode("see you", packed);
    // The sender's name takes eight bytes and the next value four; the packed text then runs to
    // the end of the message without a length of its own.
    deliver(message_writer(OP_SRV_PRIVATE_MESSAGE)
                .longs(static_cast<uint64_t>(encode_username("ann")))
                .word(77)
                .bytes(std::vector<uint8_t>(packed, packed + n))
                .body);
    // Both the name and the text are shown with a capital first letter, though they were sent in
    // lower case.
    EXPECT_TRUE(logged("@pri@Ann: tells you See you"));
    deliver(message_writer(OP_SRV_MESSAGE).text("Welcome to the village").body);
    EXPECT_TRUE(logged("Welcome to the village"));

    deliver(message_writer(OP_SRV_SYSTEM_MESSAGE).text("Server restart soon").body);
    EXPECT_STREQ(fen->server_message, "Server restart soon");
    EXPECT_EQ(fen->server_message_shown, 1);
    EXPECT_EQ(fen->server_message_large, 0);
    deliver(message_writer(OP_SRV_SYSTEM_MESSAGE_LARGE).text("Long news").body);
    EXPECT_EQ(fen->server_message_large, 1);
    message_writer huge(OP_SRV_SYSTEM_MESSAGE);
    huge.bytes(std::vector<uint8_t>(4096, 'a'));
    deliver(huge.body);                                   // too long for the box: dropped
    EXPECT_STREQ(fen->server_message, "Long news");

    deliver(message_writer(OP_SRV_SHOW_DESIGN).body);
    EXPECT_EQ(fen->show_appearance_panel, 1);
    // The string has to be an allocated copy and not a literal, because the welcome message
    // releases it and leaves the pointer null.
    fen->welcome_last_host = duplicate_string("old.example");   // the previous box's lookup: freed
    deliver(message_writer(OP_SRV_WELCOME).word(0x7f000001).shorts(3).byte(0).shorts(0).body);
    EXPECT_EQ(fen->welcome_last_host, nullptr);
    EXPECT_EQ(fen->welcome_shown, 1);
    EXPECT_EQ(fen->welcome_last_address, 0x7f000001u);
    EXPECT_EQ(fen->welcome_days_ago, 3);

    deliver(message_writer(OP_SRV_SYSTEM_UPDATE).shorts(10).body);
    // The value sent is multiplied by 32 when stored: 10 becomes 320. The fatigue below is stored
    // as sent.
    EXPECT_EQ(fen->system_update, 320);
    deliver(message_writer(OP_SRV_FATIGUE).shorts(750).body);
    EXPECT_EQ(fen->fatigue, 750);
}

TEST_F(dispatch_state, the_option_menu_keeps_five_and_stops_at_a_long_text)
{
    message_writer m(OP_SRV_MULTI_OPEN);
    m.byte(7);
    for (int i = 0; i < 7; i++) {
        m.byte(3).text("yes");
    }
    // Seven options are sent and five kept, so index 4 is the last entry that can be checked.
    deliver(m.body);
    EXPECT_EQ(fen->option_menu_shown, 1);
    EXPECT_EQ(fen->option_menu_count, 5);
    EXPECT_STREQ(fen->option_menu_entries[4], "yes");

    // a 255-byte option is cut to 254 characters
    deliver(message_writer(OP_SRV_MULTI_OPEN).byte(1).byte(255).bytes(std::vector<uint8_t>(255, 'x')).body);
    EXPECT_EQ(std::strlen(fen->option_menu_entries[0]), 254u);

    // a text longer than the message stops after the entries before it
    deliver(message_writer(OP_SRV_MULTI_OPEN).byte(2).byte(2).text("no").byte(9).text("abc").body);
    // The count is the 2 that the message announces, although the second text claims 9 bytes and
    // has 3.
    EXPECT_EQ(fen->option_menu_count, 2);
    EXPECT_STREQ(fen->option_menu_entries[0], "no");
    deliver(message_writer(OP_SRV_MULTI_CLOSE).body);
    EXPECT_EQ(fen->option_menu_shown, 0);
}

TEST_F(dispatch_state, bank_open_and_slots)
{
    // After the item count and the capacity, each entry is an id and a compact amount. Unlike in
    // the inventory, a non-stacking item has an amount here too.
    message_writer open(OP_SRV_BANK_OPEN);
    open.byte(10).byte(48);
    for (int i = 0; i < 10; i++) {
        open.shorts(single_).byte(i + 1);
    }
    deliver(open.body);
    ASSERT_EQ(fen->bank_item_count, 10);
    EXPECT_EQ(fen->bank_capacity, 48);
    EXPECT_EQ(fen->bank_shown, 1);

    // Slot i was opened with amount i + 1. Removing slot 5, which held 6, moves slot 6 down, so
    // slot 5 then holds 7.
    deliver(message_writer(OP_SRV_BANK_SLOT).byte(5).shorts(single_).byte(0).body);   // amount 0 removes
    ASSERT_EQ(fen->bank_item_count, 9);
    EXPECT_EQ(fen->bank_amounts[5], 7);
    deliver(message_writer(OP_SRV_BANK_SLOT).byte(20).shorts(single_).byte(0).body);  // past the count: nothing
    EXPECT_EQ(fen->bank_item_count, 9);
    // As in the inventory, a slot past the count extends it to slot + 1: slot 12 with nine items
    // gives 13. The amount again drops the top bit of its long form.
    deliver(message_writer(OP_SRV_BANK_SLOT).byte(12).shorts(stack_).word(0x80000000u + 500).body);
    EXPECT_EQ(fen->bank_item_count, 13);
    EXPECT_EQ(fen->bank_amounts[12], 500);
    deliver(message_writer(OP_SRV_BANK_CLOSE).body);
    EXPECT_EQ(fen->bank_shown, 0);
}

TEST_F(dispatch_state, a_general_store_lists_what_the_player_carries)
{
    // the inventory: coins, an item the shop stocks, two others
    const int a = single_;
    const int b = stack_;
    // Takes the next id for the shop's second item, or 1 when single_ is the last definition, so
    // the id stays valid. c can still be 10, which the assertion below rules out.
    const int c = single_ + 1 < game_data.item_count ? single_ + 1 : 1;
    ASSERT_TRUE(a != 10 && b != 10 && c != 10);
    fen->inventory_item_count = 4;
    fen->inventory_items[0] = 10;
    fen->inventory_items[1] = 2;
    fen->inventory_items[2] = a;
    fen->inventory_items[3] = b;
    // Selects slot 1 with item 99. The message puts c into that slot, so the selection no longer
    // matches and is reset to -1 and -2.
    fen->shop_selected_index = 1;
    fen->shop_selected_item = 99;
    // Each stocked item is an id, a stock and a signed price byte: -3 & 0xff is sent as 253 and
    // read back as -3.
    deliver(message_writer(OP_SRV_SHOP_OPEN)
                .byte(3).byte(1).byte(100).byte(60)
                .shorts(2).shorts(5).byte(-3 & 0xff)
                .shorts(c).shorts(1).byte(0)
                .shorts(3).shorts(0).byte(2)
                .body);
    EXPECT_EQ(fen->shop_shown, 1);
    EXPECT_EQ(fen->shop_price_delta[0], -3);
    // Carried items are listed from slot 39 downward with stock 0. Coins and item 2, which the
    // shop stocks itself, are passed over, so a and b take 39 and 38 and slot 37 stays empty.
    EXPECT_EQ(fen->shop_items[39], a);
    EXPECT_EQ(fen->shop_items[38], b);
    EXPECT_EQ(fen->shop_items[37], -1);
    EXPECT_EQ(fen->shop_stock[39], 0);
    EXPECT_EQ(fen->shop_selected_index, -1);   // the selected slot's item changed
    EXPECT_EQ(fen->shop_selected_item, -2);

    // more than 40 items: only the window opens
    fen->shop_shown = 0;
    deliver(message_writer(OP_SRV_SHOP_OPEN).byte(41).byte(0).byte(0).byte(0).body);
    EXPECT_EQ(fen->shop_shown, 1);
    // Slot 0 still holds item 2 from the first message, so the oversized one did not touch the
    // list.
    EXPECT_EQ(fen->shop_items[0], 2);
    deliver(message_writer(OP_SRV_SHOP_CLOSE).body);
    EXPECT_EQ(fen->shop_shown, 0);
}

TEST_F(dispatch_state, trade_and_duel_from_open_to_confirm_to_close)
{
    // Puts a player record into slot 12 by hand, so that the partner's name can be looked up
    // without a movement message. Slot 13 has no record.
    fen->server_players[12] = new game_character;
    game_character_init(fen->server_players[12]);
    std::snprintf(fen->server_players[12]->display_name, CHARACTER_NAME_SIZE, "Bob");
    deliver(message_writer(OP_SRV_TRADE_OPEN).shorts(12).body);
    EXPECT_EQ(fen->trade_shown, 1);
    EXPECT_STREQ(fen->transaction_partner_name, "Bob");
    deliver(message_writer(OP_SRV_TRADE_OPEN).shorts(2000).body);   // no such player: dropped
    EXPECT_EQ(fen->trade_shown, 1);
    deliver(message_writer(OP_SRV_TRADE_OPEN).shorts(13).body);     // out of view: no name, not Bob's
    EXPECT_EQ(fen->trade_shown, 1);
    EXPECT_STREQ(fen->transaction_partner_name, "");
    deliver(message_writer(OP_SRV_TRADE_OPEN).shorts(12).body);
    EXPECT_STREQ(fen->transaction_partner_name, "Bob");

    // Set beforehand so that the reset is visible: a new offer from the partner withdraws the
    // player's own acceptance.
    fen->transaction_own_accepted = 1;
    message_writer offer(OP_SRV_TRADE_ITEMS);
    offer.byte(16);
    for (int i = 0; i < 16; i++) {
        offer.shorts(single_).word(static_cast<uint32_t>(i + 1));
    }
    deliver(offer.body);
    // 16 entries are sent and 14 fit. An offer entry is an id and a plain four-byte amount, also
    // for items that do not stack.
    EXPECT_EQ(fen->transaction_partner_count, 14);
    EXPECT_EQ(fen->transaction_own_accepted, 0);
    deliver(message_writer(OP_SRV_TRADE_PARTNER_ACCEPTED).byte(1).body);
    EXPECT_EQ(fen->transaction_partner_accepted, 1);
    deliver(message_writer(OP_SRV_TRADE_OWN_ACCEPTED).byte(1).body);
    EXPECT_EQ(fen->transaction_own_accepted, 1);

    // confirm: 15 partner entries keep 14 and the own list is read after all
    // 15; 15 own entries keep 14
    message_writer confirm(OP_SRV_TRADE_CONFIRM);
    // The order is the partner's name, the partner's count and entries, then the own count and
    // entries.
    confirm.longs(static_cast<uint64_t>(encode_username("bob")));
    confirm.byte(15);
    for (int i = 0; i < 15; i++) {
        confirm.shorts(single_).word(static_cast<uint32_t>(100 + i));
    }
    confirm.byte(15);
    for (int i = 0; i < 15; i++) {
        confirm.shorts(stack_).word(static_cast<uint32_t>(200 + i));
    }
    deliver(confirm.body);
    EXPECT_EQ(fen->trade_confirm_shown, 1);
    EXPECT_EQ(fen->trade_shown, 0);
    EXPECT_EQ(fen->confirm_partner_count, 14);
    EXPECT_EQ(fen->confirm_partner_amounts[13], 113);
    EXPECT_EQ(fen->confirm_own_count, 14);
    // Finding 200 here proves that the partner's 15th entry was read past. A reader that stopped
    // after 14 would take the first byte of that entry's id as the own count.
    EXPECT_EQ(fen->confirm_own_amounts[0], 200);
    EXPECT_EQ(fen->confirm_own_items[13], stack_);
    deliver(message_writer(OP_SRV_TRADE_CLOSE).body);
    EXPECT_EQ(fen->trade_confirm_shown, 0);

    deliver(message_writer(OP_SRV_DUEL_OPEN).shorts(12).body);
    EXPECT_EQ(fen->duel_shown, 1);
    EXPECT_EQ(fen->trade_shown, 0);
    // The duel shares the transaction fields with the trade. Changed options clear the partner's
    // acceptance, so it is set first to make that visible.
    fen->transaction_partner_accepted = 1;
    deliver(message_writer(OP_SRV_DUEL_OPTIONS).byte(1).byte(0).byte(1).byte(0).body);
    EXPECT_EQ(fen->duel_option_no_prayer, 1);
    EXPECT_EQ(fen->transaction_partner_accepted, 0);
    deliver(message_writer(OP_SRV_DUEL_CLOSE).body);
    EXPECT_EQ(fen->duel_shown, 0);
}

TEST_F(dispatch_state, sleep_keeps_the_fatigue_it_opened_with)
{
    // Opening the sleep screen copies the current fatigue into sleep_fatigue; from then on the two
    // values are separate.
    fen->fatigue = 700;
    deliver(message_writer(OP_SRV_SLEEP_OPEN).byte(0).body);
    EXPECT_EQ(fen->is_sleeping, 1);
    EXPECT_EQ(fen->sleep_fatigue, 700);
    // A different fatigue makes the second open message tell: copying again would give 100 instead
    // of 700.
    fen->fatigue = 100;
    deliver(message_writer(OP_SRV_SLEEP_OPEN).byte(0).body);   // already shown: kept
    EXPECT_EQ(fen->sleep_fatigue, 700);
    deliver(message_writer(OP_SRV_SLEEP_WORD_WRONG).body);
    EXPECT_STREQ(fen->sleep_message, "Incorrect - Please wait...");
    // While asleep the server sets sleep_fatigue directly with its own message.
    deliver(message_writer(OP_SRV_SLEEP_FATIGUE).shorts(20).body);
    EXPECT_EQ(fen->sleep_fatigue, 20);
    deliver(message_writer(OP_SRV_SLEEP_CLOSE).body);
    EXPECT_EQ(fen->is_sleeping, 0);
}

// Messages cut inside a field change nothing (also under the address sanitizer).
TEST_F(dispatch_state, cut_messages_change_nothing)
{
    // Each list is the opcode and then too few bytes. The skill message, for example, names skill
    // 2 and level 9 but lacks the rest, and the trade confirm announces 3 entries after the name
    // and ends inside the first id.
    const std::vector<std::vector<uint8_t>> cuts = {
        {OP_SRV_INVENTORY},
        {OP_SRV_INVENTORY_ITEM, 2, 0},
        {OP_SRV_STATS, 1, 2, 3},
        {OP_SRV_STAT, 2, 9},
        {OP_SRV_QUESTS, 1},
        {OP_SRV_BONUSES, 1, 2},
        {OP_SRV_FRIEND_STATUS, 0, 0, 0},
        {OP_SRV_PRIVATE_MESSAGE, 0, 0, 0, 0, 0, 0, 0, 1, 0},
        {OP_SRV_WELCOME, 1, 2, 3},
        {OP_SRV_BANK_SLOT, 1, 0},
        {OP_SRV_SHOP_OPEN, 2, 0, 1, 1, 0},
        {OP_SRV_TRADE_CONFIRM, 0, 0, 0, 0, 0, 0, 0, 1, 3, 0},
        {OP_SRV_SYSTEM_UPDATE, 1},
        {OP_SRV_GAME_SETTINGS, 1},
    };
    // what any of them would change
    auto state = [](const fenclient* f) {
        // Index 2 is watched in the inventory and the skills because the cut messages name slot 2
        // and skill 2.
        return std::vector<int>{f->inventory_item_count, f->inventory_items[2], f->skill_current[2],
                                f->equipment_bonuses[0], f->friend_list_count, f->welcome_shown,
                                f->bank_item_count, f->shop_shown, f->shop_items[0], f->trade_confirm_shown,
                                f->system_update, f->settings_camera_auto, f->quest_complete[0]};
    };
    // Taken once before the loop, so a change made by one message also fails the checks of those
    // after it; the first opcode reported is the one to look at.
    const std::vector<int> before = state(fen);
    for (const std::vector<uint8_t>& c : cuts) {
        deliver(c);
        // The opcode is converted to int because a uint8_t would be printed as a character.
        EXPECT_EQ(state(fen), before) << int(c[0]);
    }
}

} // namespace
