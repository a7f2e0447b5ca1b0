// The player state messages: the bytes each writer queues, revision
// differences, and that a message which does not fit is dropped whole.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec.h"
#include "player.h"
#include "protocol/opcodes.h"
#include "protocol/outgoing.h"
#include "queued_messages.h"
#include "server.h"
#include "slot_players.h"

namespace {

using bytes = std::vector<uint8_t>;

// Fixture with one logged-in player of revision 177, whose opcodes go out untranslated, so the
// expected bytes show the internal numbers. Tests change p->revision to reach the other layouts,
// and set output_len to 0 to discard what was queued before the next message.
class Outgoing : public ::testing::Test {
protected:
    void SetUp() override
    {
        opcodes_init_rev201();
        opcodes_init_rev203();
        // Definitions are looked up by position in global lists, so they must start empty for
        // add_item to give ids from 0.
        g_server.item_configs.clear();
        g_server.prayer_configs.clear();
        players.clear();
        p = add_player(0, 177);
    }

    void TearDown() override
    {
        players.clear();
        g_server.item_configs.clear();
        g_server.prayer_configs.clear();
    }

    // A logged-in player in the slot, at tile (100, 1000) (plane 1).
    player* add_player(int slot, uint8_t revision)
    {
        // The username is 1000 plus the slot, so slot 1 is 1001, or 0x03E9, in the friend
        // messages.
        player* q = players.add(slot, 1000 + static_cast<uint64_t>(slot), revision);
        q->mob.x = 100;
        q->mob.y = 1000;
        return q;
    }

    // Appends a definition whose id is its position in the list: the first call makes item 0, the
    // second item 1. The flag is stored the other way round.
    void add_item(bool stackable)
    {
        item_config c;
        c.id = static_cast<uint16_t>(g_server.item_configs.size());
        c.not_stackable = stackable ? 0 : 1;
        g_server.item_configs.push_back(c);
    }

    slot_players players;
    player* p = nullptr;
};

TEST_F(Outgoing, FixedLayoutsMatchTheirBytes)
{
    // Neighbouring fields get different values, so that two written in the wrong order change the
    // bytes.
    p->block_public = 1;
    p->block_private = 0;
    p->block_trade = 1;
    p->block_duel = 0;
    p->bonus_armour = 5;
    p->bonus_aim = 6;
    p->bonus_power = 7;
    p->bonus_magic = 8;
    p->bonus_prayer = 9;
    p->game_settings[0] = 1;
    p->game_settings[1] = 0;
    p->game_settings[2] = 1;
    p->mob.id = 0x0102;
    p->mob.stat_cur[SKILL_MINING] = 12;
    p->mob.stat_base[SKILL_MINING] = 15;
    p->xp[SKILL_MINING] = 0x01020304;
    // Effects are sent as offsets from the player at (100, 1000): 98 gives -2, which is the byte
    // 0xFE, and 1003 gives 3.
    tile_effect effect{3, 98, 1003};

    // A lambda converts to a plain function pointer only if it captures nothing, so the effect is
    // passed as an argument that most rows ignore.
    struct row {
        const char* name;
        int (*send)(player*, const tile_effect*);
        bytes expected;
    };
    // The expected bytes are the opcode and its payload, without the frame. Numbers of more than
    // one byte go high byte first: in the world info row, 1, 2 is the player's id 0x0102 and 0x03,
    // 0xB0 is 944. In the stat row, 14 is the skill, 12 the current and 15 the base level,
    // followed by four bytes of experience.
    const row rows[] = {
        {"message", [](player* q, const tile_effect*) { return player_send_message(q, "Hi"); },
         {8, 'H', 'i'}},
        {"empty message", [](player* q, const tile_effect*) { return player_send_message(q, ""); },
         {8}},
        {"logout reject", [](player* q, const tile_effect*) { return player_send_logout_reject(q); },
         {10}},
        {"death", [](player* q, const tile_effect*) { return player_send_death(q); }, {241}},
        {"privacy", [](player* q, const tile_effect*) { return player_send_privacy(q); },
         {27, 1, 0, 1, 0}},
        {"bonuses", [](player* q, const tile_effect*) { return player_send_bonuses(q); },
         {242, 5, 6, 7, 8, 9}},
        {"game settings", [](player* q, const tile_effect*) { return player_send_game_settings(q); },
         {228, 1, 0, 1}},
        {"world info", [](player* q, const tile_effect*) { return player_send_world_info(q); },
         {244, 1, 2, 0x09, 0x00, 0x06, 0xF0, 0, 1, 0x03, 0xB0}},
        {"sound", [](player* q, const tile_effect*) { return player_send_sound(q, "coins"); },
         {207, 'c', 'o', 'i', 'n', 's'}},
        {"effect", [](player* q, const tile_effect* e) { return player_send_effect(q, e); },
         {206, 3, 0xFE, 3}},
        {"stat", [](player* q, const tile_effect*) { return player_send_stat(q, SKILL_MINING); },
         {211, 14, 12, 15, 1, 2, 3, 4}},
        {"stat xp", [](player* q, const tile_effect*) { return player_send_stat_xp(q, SKILL_MINING); },
         {220, 14, 1, 2, 3, 4}},
        {"inventory remove",
         [](player* q, const tile_effect*) { return player_send_inventory_remove(q, 29); }, {212, 29}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Drops the message of the row before, as only_message expects exactly one.
        p->output_len = 0;
        ASSERT_EQ(r.send(p, &effect), 0);
        EXPECT_EQ(only_message(p), r.expected);
    }
}

TEST_F(Outgoing, OutOfRangeSkillsAndSlotsSendNothing)
{
    // MAX_SKILL_ID and MAX_INV_SIZE are one past the last valid index. The slot message is tighter
    // still: slot 0 is within the array but refused, because the inventory holds nothing.
    EXPECT_EQ(player_send_stat(p, MAX_SKILL_ID), -1);
    EXPECT_EQ(player_send_stat(p, -1), -1);
    EXPECT_EQ(player_send_stat_xp(p, MAX_SKILL_ID), -1);
    EXPECT_EQ(player_send_inventory_remove(p, MAX_INV_SIZE), -1);
    EXPECT_EQ(player_send_inventory_slot(p, 0), -1); // empty inventory
    EXPECT_EQ(p->output_len, 0);
}

TEST_F(Outgoing, PrivacyCarriesTheExtraByteBelowRevision115)
{
    // Only the private flag is set, so its place in the bytes is plain. At revision 114 the same
    // four flags follow one extra byte, a 1 placed before them.
    p->block_private = 1;
    p->revision = 115;
    ASSERT_EQ(player_send_privacy(p), 0);
    EXPECT_EQ(only_message(p), (bytes{27, 0, 1, 0, 0}));
    p->output_len = 0;
    p->revision = 114;
    ASSERT_EQ(player_send_privacy(p), 0);
    EXPECT_EQ(only_message(p), (bytes{27, 1, 0, 1, 0, 0}));
}

TEST_F(Outgoing, LogoutMarksForRemovalAndDesignOpensTheScreen)
{
    // The logout only marks the player, who isn't gone yet, so the design message after it is
    // still queued behind it.
    ASSERT_EQ(player_send_logout(p), 0);
    EXPECT_EQ(p->removal, 1);
    ASSERT_EQ(player_send_design(p), 0);
    EXPECT_EQ(p->design_open, 1);
    std::vector<bytes> all = queued_messages(p);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], bytes{9});
    EXPECT_EQ(all[1], bytes{239});
}

TEST_F(Outgoing, StatsSendSixteenOrEighteenSkills)
{
    // Each skill gets its own numbers: skill 0 has current 1 and base 20, skill 15 has 16 and 35.
    // An index that is off by one therefore shows.
    for (int i = 0; i < MAX_SKILL_ID; i++) {
        p->mob.stat_cur[i] = static_cast<uint8_t>(i + 1);
        p->mob.stat_base[i] = static_cast<uint8_t>(i + 20);
        p->xp[i] = i * 1000;
    }
    p->quest_points = 7;

    p->revision = 110;
    ASSERT_EQ(player_send_stats(p), 0);
    bytes old = only_message(p);
    // 98 is the opcode, 16 current levels, 16 base levels, 16 experience values of 4 bytes and the
    // quest points: 1 + 16 + 16 + 64 + 1.
    ASSERT_EQ(old.size(), 98u);
    EXPECT_EQ(old[0], 243);
    EXPECT_EQ(old[1], 1);
    EXPECT_EQ(old[16], 16);
    EXPECT_EQ(old[17], 20);
    // Experience starts at 1 + 16 + 16 = 33, and the last byte of skill 15's value is its lowest.
    // 15000 is 0x3A98, so it must be 0x98.
    EXPECT_EQ(old[33 + 4 * 15 + 3], (15000 & 0xFF));
    EXPECT_EQ(old[97], 7);

    p->output_len = 0;
    p->revision = 203;
    ASSERT_EQ(player_send_stats(p), 0);
    bytes now = only_message(p);
    // Two more skills add 2 current levels, 2 base levels and 8 bytes of experience: 98 + 12 =
    // 110. The player has no values for them, so they are sent as level 1 with no experience.
    ASSERT_EQ(now.size(), 110u);
    EXPECT_EQ(now[0], 156); // the revision's own number for the stats
    EXPECT_EQ(now[16], 16);
    EXPECT_EQ(now[17], 1);  // skill 16: current 1
    EXPECT_EQ(now[18], 1);  // skill 17
    EXPECT_EQ(now[19], 20); // base levels follow
    EXPECT_EQ(now[36], 1);
    // Experience starts at 37 here, so skills 16 and 17 fill bytes 101 to 108, just before the
    // quest points.
    for (int i = 37 + 16 * 4; i < 37 + 18 * 4; i++) {
        EXPECT_EQ(now[i], 0) << "experience byte " << i;
    }
    EXPECT_EQ(now[109], 7);
}

TEST_F(Outgoing, InventoryFlagsWornItemsAndPacksStackAmounts)
{
    add_item(false); // 0 sword
    add_item(true);  // 1 coins
    p->inv_count = 3;
    // Each entry holds the item, the amount and whether it is worn. A worn item has the top bit of
    // its id set, so the sword goes out as 0x8000, and being unstackable it carries no amount.
    // 100000 is 0x000186A0 and takes four bytes with the top bit set; 5 takes a single byte.
    p->inventory[0] = {0, 1, 1};
    p->inventory[1] = {1, 100000, 0};
    p->inventory[2] = {1, 5, 0};
    ASSERT_EQ(player_send_inventory(p), 0);
    EXPECT_EQ(only_message(p), (bytes{252, 3, 0x80, 0x00, 0x00, 0x01, 0x80, 0x01, 0x86, 0xA0, 0x00, 0x01, 5}));

    p->output_len = 0;
    // The slot form puts the slot before the same item bytes. The sword again has no amount, and
    // the coins in slot 2 end with their 5.
    ASSERT_EQ(player_send_inventory_slot(p, 0), 0);
    ASSERT_EQ(player_send_inventory_slot(p, 2), 0);
    std::vector<bytes> all = queued_messages(p);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], (bytes{213, 0, 0x80, 0x00}));
    EXPECT_EQ(all[1], (bytes{213, 2, 0x00, 0x01, 5}));
}

TEST_F(Outgoing, UndefinedItemDropsTheListButNotTheSlotMessage)
{
    add_item(true);
    p->inv_count = 2;
    p->inventory[0] = {0, 3, 0};
    // Whether an amount follows depends on the definition, and item 77 has none.
    p->inventory[1] = {77, 9, 0}; // no such definition
    // The whole list is given up, including the valid first item, and not a byte of it stays
    // queued.
    EXPECT_EQ(player_send_inventory(p), -1);
    EXPECT_EQ(p->output_len, 0);
    // The single slot is still sent, with the id but without the amount of 9.
    ASSERT_EQ(player_send_inventory_slot(p, 1), 0);
    EXPECT_EQ(only_message(p), (bytes{213, 1, 0, 77}));
}

TEST_F(Outgoing, PrayersStopAtTheFirstOneOutOfReach)
{
    // The levels rise along the list, which lets the writer stop at the first prayer above the
    // player's base level.
    const uint8_t levels[] = {1, 1, 4, 7};
    for (uint8_t level : levels) {
        prayer_config c;
        c.level = level;
        g_server.prayer_configs.push_back(c);
    }
    p->prayers[1] = 1;
    // Prayer 2 is switched on but needs level 4. At level 1 it must be missing from the message,
    // which ends after the two prayers of level 1.
    p->prayers[2] = 1;
    p->mob.stat_base[SKILL_PRAYER] = 1;
    ASSERT_EQ(player_send_prayers(p), 0);
    EXPECT_EQ(only_message(p), (bytes{227, 0, 1}));

    p->output_len = 0;
    p->mob.stat_base[SKILL_PRAYER] = 99;
    ASSERT_EQ(player_send_prayers(p), 0);
    EXPECT_EQ(only_message(p), (bytes{227, 0, 1, 1, 0})); // ends with the definitions
}

TEST_F(Outgoing, QuestFlagsFollowStagesAndRevision)
{
    struct row {
        int32_t stage;
        uint8_t flag;
    };
    // The flag turns to 1 when the stage reaches 4, stays there beyond it, and is also 1 for a
    // stage of -1.
    const row rows[] = {{3, 0}, {4, 1}, {9, 1}, {-1, 1}};
    p->revision = 127;
    for (const row& r : rows) {
        SCOPED_TRACE(r.stage);
        p->vars = {{"DRAGON_stage", r.stage}, {"cook_stage", 1}};
        p->output_len = 0;
        ASSERT_EQ(player_send_quests(p), 0);
        bytes m = only_message(p);
        // The opcode and 17 flags, so m[17] is the last one at this revision.
        ASSERT_EQ(m.size(), 18u);
        EXPECT_EQ(m[17], r.flag);
        EXPECT_EQ(m[2], 0); // cook stage 1 of 2
    }

    p->vars = {{"scorpion_stage", 2}, {"fortress_stage", 4}};
    // The number of flags grows at two revisions: 17 up to 127, 23 from 128 and 50 from 175. Both
    // sides of each limit are tested.
    const std::pair<uint8_t, size_t> lengths[] = {{127, 17}, {128, 23}, {174, 23}, {175, 50}, {203, 50}};
    for (auto [revision, flags] : lengths) {
        SCOPED_TRACE(static_cast<int>(revision));
        p->revision = revision;
        p->output_len = 0;
        ASSERT_EQ(player_send_quests(p), 0);
        bytes m = only_message(p);
        ASSERT_EQ(m.size(), flags + 1);
        EXPECT_EQ(m[1], 1);
        if (flags >= 23) {
            EXPECT_EQ(m[23], 1);
        }
        // The flags after the 23rd belong to quests the player has no stage for, so they must be
        // 0.
        for (size_t i = 24; i < m.size(); i++) {
            EXPECT_EQ(m[i], 0);
        }
    }
}

TEST_F(Outgoing, FriendWorldsFollowRevisionAndBlocking)
{
    player* open_friend = add_player(1, 177);
    player* private_stranger = add_player(2, 177);
    player* private_mutual = add_player(3, 177);
    // Both hide their private status. The second has the player in its own friend list and so
    // still shows as online; the first shows as offline, just like a name nobody is logged in
    // under.
    private_stranger->block_private = 1;
    private_mutual->block_private = 1;
    private_mutual->friends[0] = p->username;
    private_mutual->friend_count = 1;
    const uint64_t absent = 55555;
    p->friends[0] = open_friend->username;
    p->friends[1] = private_stranger->username;
    p->friends[2] = private_mutual->username;
    p->friends[3] = absent;
    p->friend_count = 4;

    // Builds one expected entry: the eight bytes of the name, highest first, and then the world,
    // where 0 means offline.
    auto entry = [](uint64_t name, uint8_t world) {
        bytes b;
        for (int i = 7; i >= 0; i--) {
            b.push_back(static_cast<uint8_t>(name >> (8 * i)));
        }
        b.push_back(world);
        return b;
    };
    // The byte for online depends on the revision: 10 up to 132, 99 from 133 and 255 at 203.
    const std::pair<uint8_t, uint8_t> worlds[] = {{132, 10}, {133, 99}, {202, 99}, {203, 255}};
    for (auto [revision, online] : worlds) {
        SCOPED_TRACE(static_cast<int>(revision));
        p->revision = revision;
        p->output_len = 0;
        ASSERT_EQ(player_send_friends(p), 0);
        // Revision 203 has its own number for the friend list; the other three use 23. The 4 is
        // the count, since offline friends are listed too.
        bytes expected = {revision == 203 ? uint8_t{71} : uint8_t{23}, 4};
        for (const bytes& e : {entry(open_friend->username, online), entry(private_stranger->username, 0),
                               entry(private_mutual->username, online), entry(absent, 0)}) {
            expected.insert(expected.end(), e.begin(), e.end());
        }
        EXPECT_EQ(only_message(p), expected);
    }
}

TEST_F(Outgoing, FriendStatusOnlyForListedNamesNotBlockingUs)
{
    player* other = add_player(1, 177);
    player* ignorer = add_player(2, 177);
    ignorer->ignores[0] = p->username;
    ignorer->ignore_count = 1;
    p->friends[0] = other->username;
    p->friends[1] = ignorer->username;
    p->friend_count = 2;

    // Having nothing to send isn't a failure: the calls return 0 and leave the buffer empty, for a
    // stranger and for a friend who ignores the player.
    EXPECT_EQ(player_send_friend_online(p, 424242), 0); // not a friend
    EXPECT_EQ(player_send_friend_online(p, ignorer->username), 0);
    EXPECT_EQ(player_send_friend_offline(p, ignorer->username), 0);
    EXPECT_EQ(p->output_len, 0);

    ASSERT_EQ(player_send_friend_online(p, other->username), 0);
    ASSERT_EQ(player_send_friend_offline(p, other->username), 0);
    std::vector<bytes> all = queued_messages(p);
    ASSERT_EQ(all.size(), 2u);
    // The name 1001 is 0x03E9 in its last two bytes. Coming online and going offline share one
    // opcode and differ only in the world byte, 99 or 0.
    EXPECT_EQ(all[0], (bytes{24, 0, 0, 0, 0, 0, 0, 0x03, 0xE9, 99}));
    EXPECT_EQ(all[1], (bytes{24, 0, 0, 0, 0, 0, 0, 0x03, 0xE9, 0}));
}

TEST_F(Outgoing, IgnoreListCarriesEveryName)
{
    // The bytes of this name count from 1 to 8, so a wrong byte order is seen at once.
    p->ignores[0] = 0x0102030405060708ull;
    p->ignores[1] = 9;
    p->ignore_count = 2;
    ASSERT_EQ(player_send_ignores(p), 0);
    EXPECT_EQ(only_message(p), (bytes{26, 2, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 9}));
}

TEST_F(Outgoing, PrivateMessagesCarryAnIdOrTheOldAlphabet)
{
    uint8_t packed[80];
    // The two letters pack into a single byte, so each message below ends with just one byte of
    // text.
    int n = chat_message_encode("hi", packed, sizeof(packed));
    ASSERT_EQ(n, 1);
    // The counter is shared by the whole server and raised before use, so from 0 the first message
    // has id 1 and the next id 2.
    g_server.private_message_id = 0;
    ASSERT_EQ(player_send_private_message(p, 0x0102, packed, 1), 0);
    ASSERT_EQ(player_send_private_message(p, 0x0102, packed, 1), 0);
    std::vector<bytes> all = queued_messages(p);
    ASSERT_EQ(all.size(), 2u);
    // Eight bytes of name, four of id, then the packed text. The lowest byte of the id is
    // therefore at index 12.
    EXPECT_EQ(all[0], (bytes{28, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 1, packed[0]}));
    EXPECT_EQ(all[1][12], 2); // the next id

    p->output_len = 0;
    // This revision gets no id. The text is unpacked and sent as one alphabet index per character,
    // with its first letter now a capital. The counter stays at 2, as no id was used.
    p->revision = 163;
    ASSERT_EQ(player_send_private_message(p, 5, packed, 1), 0);
    EXPECT_EQ(only_message(p), (bytes{28, 0, 0, 0, 0, 0, 0, 0, 5, chat_alphabet_index('H'), chat_alphabet_index('i')}));
    EXPECT_EQ(g_server.private_message_id, 2u);

    // A longer packed text is cut to 80 bytes.
    p->output_len = 0;
    p->revision = 203;
    // 300 bytes are offered and 80 kept, so the message is 1 + 8 + 4 + 80 = 93 bytes.
    std::vector<uint8_t> longer(300, 0x11);
    ASSERT_EQ(player_send_private_message(p, 5, longer.data(), longer.size()), 0);
    EXPECT_EQ(only_message(p).size(), 1u + 8 + 4 + 80);
}

TEST_F(Outgoing, SystemMessageFormsByRevision)
{
    // Revisions 120 and 119 lie on the two sides of the change: the first gets one message with an
    // opcode of its own, the second four ordinary chat lines, each in a different colour.
    p->revision = 120;
    ASSERT_EQ(player_send_system_message(p, "reboot"), 0);
    bytes m = only_message(p);
    EXPECT_EQ(m[0], 204);
    EXPECT_EQ(std::string(m.begin() + 1, m.end()), "@yel@System message: @whi@reboot");

    p->output_len = 0;
    p->revision = 119;
    ASSERT_EQ(player_send_system_message(p, "reboot"), 0);
    std::vector<bytes> all = queued_messages(p);
    ASSERT_EQ(all.size(), 4u);
    const char* colours[] = {"@red@", "@yel@", "@gre@", "@cya@"};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(all[i][0], 8);
        EXPECT_EQ(std::string(all[i].begin() + 1, all[i].end()), std::string(colours[i]) + "SYSTEM MESSAGE: reboot");
    }

    p->output_len = 0;
    p->revision = 203;
    // The text and its ending zero must fit SYSTEM_MESSAGE_SIZE, so 255 of the 600 characters are
    // sent after the opcode.
    std::string longer(600, 'x');
    ASSERT_EQ(player_send_system_message(p, longer.c_str()), 0);
    EXPECT_EQ(only_message(p).size(), 1u + SYSTEM_MESSAGE_SIZE - 1); // cut to 255 characters
}

TEST_F(Outgoing, BroadcastReachesOnlyLoggedInPlayers)
{
    // The used slots are 0, 5 and 7, so the broadcast has to pass over empty slots as well as the
    // player who is still logging in.
    player* waiting = add_player(5, 203);
    waiting->login_state = LOGIN_STATE_LOGGING_IN;
    player* other = add_player(7, 177);
    server_send_system_message("hello");
    EXPECT_EQ(queued_messages(p).size(), 1u);
    EXPECT_EQ(queued_messages(other).size(), 1u);
    EXPECT_EQ(waiting->output_len, 0);
}

TEST_F(Outgoing, TranslatedRevisionsGetTheirOwnOpcodes)
{
    // The internal number of a chat message is 8; the writer is the same, and only the player's
    // revision turns it into 168 or 131.
    p->revision = 201;
    ASSERT_EQ(player_send_message(p, "x"), 0);
    EXPECT_EQ(only_message(p), (bytes{168, 'x'}));
    p->output_len = 0;
    p->revision = 203;
    ASSERT_EQ(player_send_message(p, "x"), 0);
    EXPECT_EQ(only_message(p), (bytes{131, 'x'}));
}

// A full output buffer or an oversized message: nothing is queued and the
// record keeps its state, except that a logout still removes the player.
TEST_F(Outgoing, MessagesThatDoNotFitAreDroppedWhole)
{
    // Gives the inventory and prayer writers something valid to send, so that their -1 below comes
    // from the full buffer and not from missing data.
    add_item(true);
    p->inv_count = 1;
    p->inventory[0] = {0, 1, 0};
    prayer_config c;
    g_server.prayer_configs.push_back(c);

    p->output_len = PLAYER_BUFFER_SIZE - 1; // room for no frame at all
    // Fills the buffer with a known byte. Any part of a message written into the one free place
    // would change the last 0xAB, even if output_len were put back.
    std::memset(p->output, 0xAB, sizeof(p->output));
    const uint16_t before = p->output_len;
    EXPECT_EQ(player_send_message(p, "hi"), -1);
    EXPECT_EQ(player_send_stats(p), -1);
    EXPECT_EQ(player_send_inventory(p), -1);
    EXPECT_EQ(player_send_inventory_slot(p, 0), -1);
    EXPECT_EQ(player_send_prayers(p), -1);
    EXPECT_EQ(player_send_quests(p), -1);
    EXPECT_EQ(player_send_friends(p), -1);
    EXPECT_EQ(player_send_world_info(p), -1);
    EXPECT_EQ(player_send_system_message(p, "x"), -1);
    EXPECT_EQ(player_send_design(p), -1);
    // The flag is set only once the message is queued; otherwise the server would believe a screen
    // is open that the client was never told about.
    EXPECT_EQ(p->design_open, 0);
    EXPECT_EQ(player_send_logout(p), -1);
    // Logout is the exception: the mark is set even though the message is lost, so a full buffer
    // can't keep a player in the world.
    EXPECT_EQ(p->removal, 1);
    EXPECT_EQ(p->output_len, before);
    EXPECT_EQ(p->output[PLAYER_BUFFER_SIZE - 1], 0xAB);

    // A text longer than the scratch buffer fails while it is built.
    p->output_len = 0;
    std::string huge(PLAYER_BUFFER_SIZE, 'y');
    EXPECT_EQ(player_send_message(p, huge.c_str()), -1);
    EXPECT_EQ(player_send_sound(p, huge.c_str()), -1);
    EXPECT_EQ(p->output_len, 0);

    // The largest text that fits still goes.
    huge.resize(PLAYER_BUFFER_SIZE - 3);
    // The frame and opcode take 3 bytes, so this text fills the buffer to its last byte.
    EXPECT_EQ(player_send_message(p, huge.c_str()), 0);
    EXPECT_EQ(p->output_len, PLAYER_BUFFER_SIZE);
}

TEST_F(Outgoing, PlayerStillLoggingInIsSentNothing)
{
    // This player has an empty buffer with plenty of room, so the -1 comes from the login state
    // alone.
    p->login_state = LOGIN_STATE_LOGGING_IN;
    EXPECT_EQ(player_send_message(p, "early"), -1);
    EXPECT_EQ(p->output_len, 0);
}

} // namespace
