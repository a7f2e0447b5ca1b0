// The client's message numbers against the server's revision-203 tables:
// every message both sides name travels under the same number.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "opcodes.h"
#include "game/server_opcodes.h"

namespace {

// Checks the client's message constants in two ways: against the server's table, and against each
// other. The macro pairs each constant's name with its value, and the CLIENT map built from those
// pairs serves both tests. The first test walks the server's rows and looks each name up in the
// map, so a client name the server lacks is not compared there. The second walks the map itself,
// split by direction.
#define ROW(n) {#n, n}
// Maintained by hand: a constant added to opcodes.h is not tested until it has a row here, while a
// row whose constant is gone stops the build. The map keeps one entry per name, so a row repeated
// by mistake has no effect.
const std::map<std::string, int> CLIENT = {
    ROW(OP_SRV_LOGOUT),
    ROW(OP_SRV_QUESTS),
    ROW(OP_SRV_DUEL_ITEMS),
    ROW(OP_SRV_TRADE_OWN_ACCEPTED),
    ROW(OP_SRV_TRADE_CONFIRM),
    ROW(OP_SRV_WORLD_INFO),
    ROW(OP_SRV_DUEL_OPTIONS),
    ROW(OP_SRV_STAT_XP),
    ROW(OP_SRV_SHOW_EFFECT),
    ROW(OP_SRV_BANK_OPEN),
    ROW(OP_SRV_LOCS),
    ROW(OP_SRV_PRIVACY_SETTINGS),
    ROW(OP_SRV_SYSTEM_UPDATE),
    ROW(OP_SRV_INVENTORY),
    ROW(OP_SRV_SHOW_DESIGN),
    ROW(OP_SRV_FRIEND_LIST),
    ROW(OP_SRV_NPC_MOVEMENT),
    ROW(OP_SRV_DEATH),
    ROW(OP_SRV_SLEEP_CLOSE),
    ROW(OP_SRV_SYSTEM_MESSAGE),
    ROW(OP_SRV_INVENTORY_ITEM),
    ROW(OP_SRV_BOUNDS),
    ROW(OP_SRV_TRADE_OPEN),
    ROW(OP_SRV_TRADE_ITEMS),
    ROW(OP_SRV_GROUND_ITEMS),
    ROW(OP_SRV_SHOP_OPEN),
    ROW(OP_SRV_NPC_UPDATE),
    ROW(OP_SRV_IGNORE_LIST),
    ROW(OP_SRV_FATIGUE),
    ROW(OP_SRV_SLEEP_OPEN),
    ROW(OP_SRV_PRIVATE_MESSAGE),
    ROW(OP_SRV_INVENTORY_REMOVE),
    ROW(OP_SRV_TRADE_CLOSE),
    ROW(OP_SRV_MESSAGE),
    ROW(OP_SRV_SHOP_CLOSE),
    ROW(OP_SRV_FRIEND_STATUS),
    ROW(OP_SRV_BONUSES),
    ROW(OP_SRV_STATS),
    ROW(OP_SRV_STAT),
    ROW(OP_SRV_TRADE_PARTNER_ACCEPTED),
    ROW(OP_SRV_DUEL_CONFIRM),
    ROW(OP_SRV_DUEL_OPEN),
    ROW(OP_SRV_WELCOME),
    ROW(OP_SRV_LOGOUT_REJECT),
    ROW(OP_SRV_PLAYER_MOVEMENT),
    ROW(OP_SRV_SLEEP_WORD_WRONG),
    ROW(OP_SRV_BANK_CLOSE),
    ROW(OP_SRV_PLAY_SOUND),
    ROW(OP_SRV_PRAYERS),
    ROW(OP_SRV_DUEL_ACCEPTED),
    ROW(OP_SRV_SECTORS_CLEAR),
    ROW(OP_SRV_SYSTEM_MESSAGE_LARGE),
    ROW(OP_SRV_DUEL_CLOSE),
    ROW(OP_SRV_PLAYER_UPDATE),
    ROW(OP_SRV_GAME_SETTINGS),
    ROW(OP_SRV_SLEEP_FATIGUE),
    ROW(OP_SRV_MULTI_OPEN),
    ROW(OP_SRV_BANK_SLOT),
    ROW(OP_SRV_MULTI_CLOSE),
    ROW(OP_SRV_DUEL_PARTNER_ACCEPTED),
    ROW(OP_CLI_LOGIN),
    ROW(OP_CLI_INV_CAST),
    ROW(OP_CLI_DUEL_OPTIONS),
    ROW(OP_CLI_BOUND_OP1),
    ROW(OP_CLI_WALK_ENTITY),
    ROW(OP_CLI_BANK_WITHDRAW),
    ROW(OP_CLI_BANK_DEPOSIT),
    ROW(OP_CLI_COMBAT_STYLE),
    ROW(OP_CLI_CLOSE_CONNECTION),
    ROW(OP_CLI_SESSION),
    ROW(OP_CLI_DUEL_OFFER),
    ROW(OP_CLI_ADMIN_COMMAND),
    ROW(OP_CLI_SLEEP_WORD),
    ROW(OP_CLI_TRADE_UPDATE),
    ROW(OP_CLI_NPC_CAST),
    ROW(OP_CLI_ITEM_USEWITH),
    ROW(OP_CLI_TRADE_ACCEPT),
    ROW(OP_CLI_PRAYER_ON),
    ROW(OP_CLI_PRIVACY_SETTINGS),
    ROW(OP_CLI_KEEPALIVE),
    ROW(OP_CLI_DUEL_CONFIRM),
    ROW(OP_CLI_LOC_OP2),
    ROW(OP_CLI_INV_OP1),
    ROW(OP_CLI_INV_USEWITH),
    ROW(OP_CLI_LOC_CAST),
    ROW(OP_CLI_LOGOUT),
    ROW(OP_CLI_DUEL_PLAYER),
    ROW(OP_CLI_TRADE_CONFIRM),
    ROW(OP_CLI_GAME_SETTING),
    ROW(OP_CLI_PLAYER_USEWITH),
    ROW(OP_CLI_LOC_USEWITH),
    ROW(OP_CLI_ANSWER_MULTI),
    ROW(OP_CLI_BOUND_OP2),
    ROW(OP_CLI_ADD_IGNORE),
    ROW(OP_CLI_NPC_USEWITH),
    ROW(OP_CLI_LOC_OP1),
    ROW(OP_CLI_SELF_CAST),
    ROW(OP_CLI_TRADE_PLAYER),
    ROW(OP_CLI_NPC_TALK),
    ROW(OP_CLI_GROUND_CAST),
    ROW(OP_CLI_BOUND_USEWITH),
    ROW(OP_CLI_APPEARANCE_REQUEST),
    ROW(OP_CLI_FOLLOW_PLAYER),
    ROW(OP_CLI_SHOP_CLOSE),
    ROW(OP_CLI_REMOVE_FRIEND),
    ROW(OP_CLI_INV_WEAR),
    ROW(OP_CLI_INV_UNWEAR),
    ROW(OP_CLI_PLAYER_ATTACK),
    ROW(OP_CLI_DUEL_ACCEPT),
    ROW(OP_CLI_BOUND_CAST),
    ROW(OP_CLI_WALK_TILE),
    ROW(OP_CLI_NPC_ATTACK),
    ROW(OP_CLI_ADD_FRIEND),
    ROW(OP_CLI_DUEL_DECLINE),
    ROW(OP_CLI_NPC_OP1),
    ROW(OP_CLI_BANK_CLOSE),
    ROW(OP_CLI_PUBLIC_CHAT),
    ROW(OP_CLI_PRIVATE_MESSAGE),
    ROW(OP_CLI_SHOP_SELL),
    ROW(OP_CLI_PLAYER_CAST),
    ROW(OP_CLI_TRADE_DECLINE),
    ROW(OP_CLI_ACCEPT_DESIGN),
    ROW(OP_CLI_SHOP_BUY),
    ROW(OP_CLI_REMOVE_IGNORE),
    ROW(OP_CLI_INV_DROP),
    ROW(OP_CLI_ITEM_TAKE),
    ROW(OP_CLI_ITEM_CAST),
    ROW(OP_CLI_PRAYER_OFF),
};
#undef ROW

TEST(opcodes, match_the_servers_revision_203_numbers)
{
    // The server's messages this client has no use for.
    const std::set<std::string> server_only = {"OP_CLI_REGISTER", "OP_CLI_RECONNECT", "OP_CLI_WALK_TILE_OLD",
                                               "OP_SRV_TRADE_ACCEPTED"};
    int matched = 0;
    for (const server_opcode& op : server_rev203_opcodes()) {
        SCOPED_TRACE(op.name);
        auto it = CLIENT.find(op.name);
        // These names must be absent from CLIENT, so the set can't go stale: once the client gains
        // a row for one of them, this check fails until the name is taken out of the set.
        if (server_only.count(op.name)) {
            EXPECT_EQ(it, CLIENT.end());
            continue;
        }
        // Must be fatal, since the iterator is dereferenced below. A server message unknown to the
        // client therefore ends the test at that name, which the trace reports.
        ASSERT_NE(it, CLIENT.end());
        // Both names still have to exist on the client side, but their numbers may differ and they
        // do not count as matched.
        if (op.name == "OP_CLI_LOGIN" || op.name == "OP_CLI_SESSION") {
            continue;                              // the handshake is not translated
        }
        EXPECT_EQ(it->second, op.wire);
        matched++;
    }
    // Without a lower limit, an empty or badly shortened server table would pass, because the loop
    // would have little or nothing to compare.
    EXPECT_GT(matched, 100);
}

// A number may be used once from the server and once from the client, since the direction tells
// the two apart. Within one direction a second use would make the message ambiguous.
TEST(opcodes, each_number_names_one_message_a_direction)
{
    std::map<int, std::string> srv;
    std::map<int, std::string> cli;
    for (const auto& [name, number] : CLIENT) {
        // Index 3 is the first letter after "OP_": S in OP_SRV_ names and C in OP_CLI_ names. A
        // name with another prefix would be counted with the client's.
        auto& seen = name[3] == 'S' ? srv : cli;
        // emplace refuses a number already present and keeps the earlier name, so the failure text
        // can show both names that share it.
        EXPECT_TRUE(seen.emplace(number, name).second) << name << " and " << seen[number];
    }
}

} // namespace
