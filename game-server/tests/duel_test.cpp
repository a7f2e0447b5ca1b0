// Duels between real player records in the test world: requests with the
// level colours and their refusals, stakes and the rune rule, rules that
// clear the accepts, the start of the fight with its rules in force, stakes
// paid to the winner, a whole fight to the loser's death, and the ways a
// duel ends before the fight.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "codec.h"
#include "combat.h"
#include "death.h"
#include "duel.h"
#include "inventory.h"
#include "leave.h"
#include "player.h"
#include "prayer.h"
#include "protocol/incoming.h"
#include "protocol/opcodes.h"
#include "action.h"
#include "bank.h"
#include "shop.h"
#include "protocol/outgoing.h"
#include "server.h"
#include "stat.h"
#include "util.h"
#include "view.h"
#include "world_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint8_t REVISION = 177;            // keeps the internal opcodes on the wire
constexpr int A_SLOT = 4;
constexpr int B_SLOT = 9;
constexpr const char* RUNES_STAKED = "When runes are staked,  magic can't be used during the duel";

enum : uint16_t { COINS, SWORD, HELMET, FIRE_RUNE, SHARK, BONES, ITEM_COUNT };

// What one player was sent: the chat lines and the window messages, in order.
struct sent {
    std::vector<bytes> frames;

    std::vector<std::string> texts() const { return message_texts(frames, OP_SRV_MESSAGE); }
    std::vector<bytes> windows() const
    {
        std::vector<bytes> out;
        for (const bytes& f : frames) {
            switch (f[0]) {
            case OP_SRV_DUEL_OPEN:
            case OP_SRV_DUEL_ITEMS:
            case OP_SRV_DUEL_CLOSE:
            case OP_SRV_DUEL_OPTIONS:
            case OP_SRV_DUEL_ACCEPTED:
            case OP_SRV_DUEL_PARTNER_ACCEPTED:
            case OP_SRV_DUEL_CONFIRM:
                out.push_back(f);
                break;
            default:
                break;
            }
        }
        return out;
    }
};

class Duel : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        opcodes_init_rev201();
        opcodes_init_rev203();
        stat_init_xp_table();
        g_server.item_configs.assign(ITEM_COUNT, item_config{});
        const char* names[ITEM_COUNT] = {"coins", "sword", "helmet", "Fire-Rune", "shark", "bones"};
        for (uint16_t i = 0; i < ITEM_COUNT; i++) {
            item_config& c = g_server.item_configs[i];
            c.id = i;
            c.name_count = 1;
            c.names[0] = names[i];
            c.not_stackable = i == COINS || i == FIRE_RUNE ? 0 : 1;
        }
        g_server.item_configs[SWORD].wear_flags = 16;
        g_server.item_configs[HELMET].wear_flags = 32;
        g_server.prayer_configs.assign(MAX_PRAYERS, prayer_config{});
        a = add_player(A_SLOT, 100, 100, REVISION);
        b = add_player(B_SLOT, 101, 102, REVISION);
        a->username = encode_username("alice");
        b->username = encode_username("bob");
        for (player* p : {a, b}) {
            p->mob.stat_cur[SKILL_PRAYER] = p->mob.stat_base[SKILL_PRAYER] = 10;
        }
    }

    void TearDown() override
    {
        g_server.prayer_configs.clear();
        world_fixture::TearDown();
    }

    static void give(player* p, uint16_t item, int32_t amount)
    {
        inv_add(p, &g_server.item_configs[item], amount);
    }

    static int64_t held(const player* p, uint16_t item)
    {
        int64_t total = 0;
        for (int i = 0; i < p->inv_count; i++) {
            if (p->inventory[i].id == item) {
                total += p->inventory[i].amount;
            }
        }
        return total;
    }

    static sent take(player* p) { return sent{take_frames(p)}; }
    static void send(player* p, const bytes& m) { process_game_packet(p, m.data(), m.size()); }

    static void send_stakes(player* p, const std::vector<std::pair<int, uint32_t>>& entries)
    {
        message_body m(OP_CLI_DUEL_OFFER);
        m.u8(static_cast<int>(entries.size()));
        for (auto [item, amount] : entries) {
            m.u16(item).u32(amount);
        }
        send(p, m.b);
    }

    static bytes rules_message(int retreat, int magic, int prayer, int weapons)
    {
        return message_body(OP_SRV_DUEL_OPTIONS).u8(retreat).u8(magic).u8(prayer).u8(weapons).b;
    }

    void open_duel()
    {
        duel_request(a, b);
        duel_request(b, a);
        ASSERT_EQ(duel_partner(a), b);
        ASSERT_EQ(duel_partner(b), a);
        take(a);
        take(b);
    }

    // Both screens accepted by both: the fight starts.
    void start_fight()
    {
        duel_accept(a);
        duel_accept(b);
        duel_confirm(a);
        duel_confirm(b);
        ASSERT_EQ(a->in_duel, 1);
        ASSERT_EQ(b->in_duel, 1);
    }

    player* a = nullptr;
    player* b = nullptr;
};

TEST_F(Duel, RequestShowsTheAskersLevelInTheColourOfTheDifference)
{
    struct row {
        int a_level, b_level;
        const char* told_b;
    };
    const row rows[] = {
        {10, 5, "Alice @or1@(level-10)@whi@ wishes to duel with you"},
        {10, 10, "Alice (level-10)@whi@ wishes to duel with you"},
        {10, 20, "Alice @gr1@(level-10)@whi@ wishes to duel with you"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.told_b);
        TearDown();
        SetUp();
        a->combat_level = static_cast<uint8_t>(r.a_level);
        b->combat_level = static_cast<uint8_t>(r.b_level);
        send(a, message_body(OP_CLI_DUEL_PLAYER).u16(B_SLOT).b);
        EXPECT_EQ(take(a).texts(), std::vector<std::string>{"Sending duel request"});
        EXPECT_EQ(take(b).texts(), std::vector<std::string>{r.told_b});
        EXPECT_EQ(a->duel_open, 0);
    }

    // The request back opens both windows with nothing left of an old duel.
    a->duel_no_magic = 1;
    b->duel_count = 3;
    send(b, message_body(OP_CLI_DUEL_PLAYER).u16(A_SLOT).b);
    EXPECT_EQ(take(b).windows(), std::vector<bytes>{message_body(OP_SRV_DUEL_OPEN).u16(A_SLOT).b});
    EXPECT_EQ(take(a).windows(), std::vector<bytes>{message_body(OP_SRV_DUEL_OPEN).u16(B_SLOT).b});
    EXPECT_EQ(duel_partner(a), b);
    EXPECT_EQ(a->duel_no_magic, 0);
    EXPECT_EQ(b->duel_count, 0);
}

TEST_F(Duel, RequestsThatGoNowhere)
{
    struct row {
        const char* name;
        std::function<void()> setup;
        std::vector<std::string> told_a;
    };
    const std::vector<row> rows = {
        {"four tiles apart", [this] { place(b, 100, 104); }, {"I'm not near enough"}},
        {"a wall one tile away",
         [this] {
             place(b, 101, 100);
             zone_collision_set(&g_server, 100, 100, COLL_WALL_X);
         },
         {"There is an obstacle in the way"}},
        {"blocked", [this] { b->block_duel = 1; }, {}},
        {"ignored", [this] { b->ignores[b->ignore_count++] = a->username; }, {}},
        {"target in a trade", [this] { b->trade_open = 1; }, {"Other player is busy at the moment"}},
        {"asker fighting a duel", [this] { a->in_duel = 1; }, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        r.setup();
        take(a);
        send(a, message_body(OP_CLI_DUEL_PLAYER).u16(B_SLOT).b);
        EXPECT_EQ(take(a).texts(), r.told_a);
        EXPECT_TRUE(take(b).texts().empty());
        EXPECT_EQ(a->duel_target, -1);
    }

    // The client's own slot, the high-water mark and a short message.
    send(a, message_body(OP_CLI_DUEL_PLAYER).u16(A_SLOT).b);
    send(a, message_body(OP_CLI_DUEL_PLAYER).u16(B_SLOT + 1).b);
    send(a, message_body(OP_CLI_DUEL_PLAYER).u8(0).b);
    EXPECT_EQ(a->duel_target, -1);
    EXPECT_TRUE(take(a).frames.empty());
}

TEST_F(Duel, StakesFollowTheInventoryUpToEight)
{
    give(a, SWORD, 9);
    give(a, COINS, 500);
    open_duel();
    send_stakes(a, {{SWORD, 9}});
    EXPECT_EQ(a->duel_count, MAX_DUEL_SIZE);
    sent to_b = take(b);
    ASSERT_FALSE(to_b.windows().empty());
    EXPECT_EQ(to_b.windows()[0].size(), 2u + MAX_DUEL_SIZE * 6u); // the stakes at once
    EXPECT_EQ(b->duel_changed, 1);

    send_stakes(a, {{COINS, 300}, {COINS, 200}, {COINS, 1}});
    ASSERT_EQ(a->duel_count, 1);
    EXPECT_EQ(a->duel_stakes[0].amount, 500);
}

TEST_F(Duel, StakedRunesTurnMagicOff)
{
    give(a, FIRE_RUNE, 50);
    give(b, COINS, 10);
    open_duel();
    send_stakes(a, {{FIRE_RUNE, 50}});
    sent to_a = take(a);
    sent to_b = take(b);
    EXPECT_EQ(to_a.texts(), std::vector<std::string>{RUNES_STAKED});
    EXPECT_EQ(to_b.texts(), std::vector<std::string>{RUNES_STAKED});
    EXPECT_EQ(a->duel_no_magic, 1);
    EXPECT_EQ(b->duel_no_magic, 1);
    EXPECT_EQ(to_a.windows(), std::vector<bytes>{rules_message(0, 1, 0, 0)});

    // Magic cannot be allowed again while the runes are staked, by either side.
    send(b, message_body(OP_CLI_DUEL_OPTIONS).u8(1).u8(0).u8(0).u8(0).b);
    EXPECT_EQ(take(b).texts(), std::vector<std::string>{RUNES_STAKED});
    EXPECT_EQ(take(a).windows(), std::vector<bytes>{rules_message(1, 1, 0, 0)});
    EXPECT_EQ(a->duel_no_magic, 1);

    // Without runes the rules are as chosen, each stored as 0 or 1.
    send_stakes(a, {});
    take(a);
    take(b);
    send(b, message_body(OP_CLI_DUEL_OPTIONS).u8(0).u8(0).u8(7).u8(1).b);
    EXPECT_EQ(take(b).windows(), std::vector<bytes>{rules_message(0, 0, 1, 1)});
    EXPECT_EQ(take(a).windows(), std::vector<bytes>{rules_message(0, 0, 1, 1)});
}

TEST_F(Duel, ChangesClearTheAcceptsUntilBothAccepted)
{
    give(a, COINS, 100);
    give(b, SHARK, 1);
    open_duel();
    duel_accept(a);
    EXPECT_EQ(take(a).windows(), std::vector<bytes>{message_body(OP_SRV_DUEL_ACCEPTED).u8(1).b});
    EXPECT_EQ(take(b).windows(), std::vector<bytes>{message_body(OP_SRV_DUEL_PARTNER_ACCEPTED).u8(1).b});

    // New rules after one accept: both are sent the rules again, the setter first.
    send(b, message_body(OP_CLI_DUEL_OPTIONS).u8(1).u8(0).u8(0).u8(0).b);
    EXPECT_EQ(a->duel_state, TRADE_STATE_OPEN);
    EXPECT_EQ(take(a).windows(), std::vector<bytes>{rules_message(1, 0, 0, 0)});
    EXPECT_EQ(take(b).windows(), std::vector<bytes>{rules_message(1, 0, 0, 0)});

    // New stakes of the other side after one accept.
    duel_accept(a);
    take(a);
    take(b);
    send_stakes(b, {{SHARK, 1}});
    EXPECT_EQ(a->duel_state, TRADE_STATE_OPEN);
    std::vector<bytes> to_a = take(a).windows();
    ASSERT_EQ(to_a.size(), 2u);
    EXPECT_EQ(to_a[0], message_body(OP_SRV_DUEL_ACCEPTED).u8(0).b);
    EXPECT_EQ(to_a[1][0], OP_SRV_DUEL_ITEMS);
    EXPECT_EQ(take(b).windows()[0], message_body(OP_SRV_DUEL_PARTNER_ACCEPTED).u8(0).b);

    // The second screen waits for both first accepts.
    duel_accept(a);
    duel_confirm(a);
    EXPECT_EQ(a->duel_state, TRADE_STATE_ACCEPTED);
    take(a);
    duel_accept(b);
    EXPECT_EQ(take(a).windows().back()[0], OP_SRV_DUEL_CONFIRM);
    EXPECT_EQ(take(b).windows().back()[0], OP_SRV_DUEL_CONFIRM);

    // Both accepted: stakes and rules stay.
    send(b, message_body(OP_CLI_DUEL_OPTIONS).u8(0).u8(1).u8(1).u8(1).b);
    send_stakes(a, {{COINS, 100}});
    EXPECT_EQ(a->duel_no_retreat, 1);
    EXPECT_EQ(a->duel_no_magic, 0);
    EXPECT_EQ(a->duel_count, 0);
    EXPECT_EQ(a->duel_state, TRADE_STATE_ACCEPTED);
    EXPECT_EQ(b->duel_state, TRADE_STATE_ACCEPTED);
}

TEST_F(Duel, TheFightStartsWithItsRulesInForce)
{
    for (bool rules : {false, true}) {
        SCOPED_TRACE(rules ? "no prayer, no weapons" : "no rules");
        TearDown();
        SetUp();
        give(b, SWORD, 1);
        give(b, HELMET, 1);
        b->inventory[0].worn = b->inventory[1].worn = 1;
        player_recalc_equipment(b);
        player_prayer_on(a, 2);
        ASSERT_EQ(a->prayers[2], 1);
        open_duel();
        send(a, message_body(OP_CLI_DUEL_OPTIONS).u8(rules).u8(0).u8(rules).u8(rules).b);
        start_fight();

        for (player* p : {a, b}) {
            sent s = take(p);
            EXPECT_EQ(s.windows().back(), bytes{OP_SRV_DUEL_CLOSE});
            EXPECT_EQ(s.texts(), std::vector<std::string>{"Commencing duel!"});
            EXPECT_EQ(p->duel_open, 0);
        }
        EXPECT_EQ(a->mob.combat_player, B_SLOT);
        EXPECT_EQ(b->mob.combat_player, A_SLOT);
        EXPECT_EQ(a->prayers[2], rules ? 0 : 1);
        EXPECT_EQ(b->inventory[0].worn, rules ? 0 : 1);
        EXPECT_EQ(b->inventory[1].worn, rules ? 0 : 1);

        // During the fight the rules hold.
        player_prayer_on(a, 2);
        EXPECT_EQ(a->prayers[2], 1 - rules);
        if (rules) {
            EXPECT_EQ(player_wear(b, 0), -1);
            EXPECT_EQ(take(b).texts(), std::vector<std::string>{"@yel@Weapons cannot be used during this duel!"});
        }

        // Windows closing as the fight engages keep the duel.
        player_close_interfaces(a);
        EXPECT_EQ(a->duel_target, B_SLOT);
        EXPECT_EQ(a->in_duel, 1);
    }
}

TEST_F(Duel, TheLosersStakesLieOnItsTileForTheWinner)
{
    give(a, COINS, 800);
    give(a, SWORD, 1);
    give(a, SHARK, 1);
    open_duel();
    send_stakes(a, {{COINS, 500}, {SWORD, 1}, {SHARK, 1}});
    start_fight();
    // The shark is eaten during the fight: only what is left is paid.
    ASSERT_EQ(inv_remove(a, SHARK, 1), 1);
    place(a, 105, 105);

    duel_hand_over_stakes(a, b);
    EXPECT_EQ(held(a, COINS), 300);
    EXPECT_EQ(held(a, SWORD), 0);
    EXPECT_EQ(a->duel_count, 0);
    ASSERT_EQ(g_server.ground_items.size(), 2u);
    const ground_item& coins = g_server.ground_items[0];
    const ground_item& sword = g_server.ground_items[1];
    EXPECT_EQ(coins.item, COINS);
    EXPECT_EQ(coins.amount, 500);
    EXPECT_EQ(sword.item, SWORD);
    EXPECT_EQ(sword.amount, 1);
    for (const ground_item& it : g_server.ground_items) {
        EXPECT_EQ(it.x, 105);
        EXPECT_EQ(it.y, 105);
        EXPECT_EQ(it.lifetime, DUEL_STAKE_LIFETIME);
        EXPECT_EQ(it.owner, b->username);
        EXPECT_TRUE(player_can_see_item(b, &it));
        EXPECT_FALSE(player_can_see_item(a, &it));
    }

    // Handing over twice pays nothing more; without a winner the loser keeps
    // the ownership of its stakes.
    duel_hand_over_stakes(a, b);
    EXPECT_EQ(g_server.ground_items.size(), 2u);
    a->duel_stakes[0] = {COINS, 100, 0};
    a->duel_count = 1;
    duel_hand_over_stakes(a, nullptr);
    ASSERT_EQ(g_server.ground_items.size(), 3u);
    EXPECT_EQ(g_server.ground_items[2].owner, a->username);
    EXPECT_EQ(held(a, COINS), 200);
}

TEST_F(Duel, AFightToTheEndPaysTheWinnerTheLosersStakes)
{
    rng_seed(g_server.rng, 7);
    g_server.start_tile_x = 50;
    g_server.start_tile_y = 50;
    place(b, 100, 100); // the fighters share a tile
    for (int skill : {SKILL_ATTACK, SKILL_STRENGTH, SKILL_HITS}) {
        a->mob.stat_cur[skill] = a->mob.stat_base[skill] = 99;
    }
    b->mob.stat_cur[SKILL_HITS] = b->mob.stat_base[SKILL_HITS] = 30;
    give(a, COINS, 100);
    give(a, SHARK, 2);
    give(b, COINS, 1000);
    give(b, SWORD, 1);
    give(b, SHARK, 5);
    open_duel();
    send_stakes(a, {{COINS, 50}});
    send_stakes(b, {{COINS, 600}, {SWORD, 1}});
    send(a, message_body(OP_CLI_DUEL_OPTIONS).u8(1).u8(0).u8(0).u8(0).b);
    start_fight();

    bool tried_retreat = false;
    for (int tick = 0; tick < 2000 && a->in_duel; tick++) {
        player_process_combat(a);
        player_process_combat(b);
        player_process_movement(a);
        player_process_movement(b);
        if (!tried_retreat && b->in_duel && b->mob.in_combat && a->mob.combat_rounds >= 3) {
            tried_retreat = true;
            take(b);
            EXPECT_EQ(player_retreat(b), -1);
            EXPECT_EQ(take(b).texts(), std::vector<std::string>{"You cannot retreat from this duel!"});
        }
        end_tick();
    }
    ASSERT_TRUE(tried_retreat);
    ASSERT_EQ(a->in_duel, 0) << "the fight did not end";
    EXPECT_EQ(b->in_duel, 0);
    EXPECT_EQ(b->mob.x, 50) << "the loser starts again";

    // The loser's stakes and its bones lie where it fell, for the winner; the
    // rest of its inventory and all of the winner's stay where they were.
    std::vector<std::pair<int, int>> ground;
    for (const ground_item& it : g_server.ground_items) {
        EXPECT_EQ(it.x, 100);
        EXPECT_EQ(it.y, 100);
        EXPECT_EQ(it.owner, a->username);
        ground.emplace_back(it.item, it.amount);
    }
    std::sort(ground.begin(), ground.end());
    EXPECT_EQ(ground, (std::vector<std::pair<int, int>>{{COINS, 600}, {SWORD, 1}, {BONES, 1}}));
    EXPECT_EQ(held(b, COINS), 400);
    EXPECT_EQ(held(b, SWORD), 0);
    EXPECT_EQ(held(b, SHARK), 5);
    EXPECT_EQ(held(a, COINS), 100);
    EXPECT_EQ(held(a, SHARK), 2);
}

TEST_F(Duel, StakesNoLongerHeldEndTheDuel)
{
    give(a, SHARK, 1);
    open_duel();
    send_stakes(a, {{SHARK, 1}});
    duel_accept(b);
    ASSERT_EQ(inv_remove(a, SHARK, 1), 1);
    take(a);
    take(b);
    duel_accept(a);
    EXPECT_EQ(take(a).texts(), std::vector<std::string>{"You no longer have everything you staked"});
    EXPECT_EQ(take(b).texts(), std::vector<std::string>{"Other player no longer has everything staked"});
    EXPECT_EQ(a->duel_open | b->duel_open, 0);
    EXPECT_EQ(a->duel_target, -1);
    EXPECT_EQ(b->duel_target, -1);
}

// Stakes gone between the first screen and the confirm end the duel at the
// confirm: no fight starts, so no winner is owed what is not there.
TEST_F(Duel, StakesGoneBeforeTheConfirmEndTheDuel)
{
    give(a, SHARK, 2);
    open_duel();
    send_stakes(a, {{SHARK, 2}});
    duel_accept(a);
    duel_accept(b);
    duel_confirm(a);
    ASSERT_EQ(inv_remove(a, SHARK, 1), 1);
    take(a);
    take(b);
    duel_confirm(b);
    EXPECT_EQ(take(a).texts(), std::vector<std::string>{"You no longer have everything you staked"});
    EXPECT_EQ(take(b).texts(), std::vector<std::string>{"Other player no longer has everything staked"});
    EXPECT_EQ(a->in_duel | b->in_duel, 0);
    EXPECT_EQ(a->duel_open | b->duel_open, 0);
}

// A connection still logging in is nobody to duel: a request names it in
// vain, and a partner who stops being logged in ends the screens at the
// next step.
TEST_F(Duel, OnlyLoggedInPlayersDuel)
{
    b->login_state = LOGIN_STATE_CONNECTED;
    duel_request(a, b);
    EXPECT_TRUE(take(a).frames.empty());
    EXPECT_TRUE(take(b).frames.empty());
    EXPECT_EQ(a->duel_target, -1);

    b->login_state = LOGIN_STATE_LOGGED_IN;
    open_duel();
    duel_accept(a);
    duel_accept(b);
    duel_confirm(b);
    b->login_state = LOGIN_STATE_CONNECTED;
    take(a);
    duel_confirm(a);
    EXPECT_EQ(a->duel_open, 0);
    EXPECT_EQ(a->in_duel | b->in_duel, 0);
}

TEST_F(Duel, LeavingTheScreenEndsTheDuelForBoth)
{
    const std::vector<std::pair<const char*, bytes>> rows = {
        {"declines", message_body(OP_CLI_DUEL_DECLINE).b},
        {"walks away", message_body(OP_CLI_WALK_TILE).u16(110).u16(110).b},
    };
    for (const auto& [name, message] : rows) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        give(a, COINS, 10);
        open_duel();
        send_stakes(a, {{COINS, 10}});
        take(b);
        send(a, message);
        sent to_b = take(b);
        EXPECT_EQ(to_b.texts(), std::vector<std::string>{"Other player left duel screen"});
        EXPECT_EQ(to_b.windows(), std::vector<bytes>{bytes{OP_SRV_DUEL_CLOSE}});
        EXPECT_EQ(take(a).windows(), std::vector<bytes>{bytes{OP_SRV_DUEL_CLOSE}});
        for (player* p : {a, b}) {
            EXPECT_EQ(p->duel_open, 0);
            EXPECT_EQ(p->duel_target, -1);
            EXPECT_EQ(p->duel_count, 0);
        }
        EXPECT_EQ(held(a, COINS), 10);
    }
}

TEST_F(Duel, AFighterWhoLeavesTheWorldReleasesTheOpponent)
{
    auto* c = new player();
    c->mob.server = &g_server;
    c->mob.id = 2;
    c->mob.x = 100;
    c->mob.y = 101;
    c->login_state = LOGIN_STATE_LOGGED_IN;
    c->revision = REVISION;
    c->username = encode_username("carol");
    g_server.players[2] = c;
    player_change_zone(c, 0xFFFF, 0xFFFF);
    give(c, COINS, 40);
    duel_request(a, c);
    duel_request(c, a);
    send_stakes(c, {{COINS, 40}});
    duel_accept(a);
    duel_accept(c);
    duel_confirm(a);
    duel_confirm(c);
    ASSERT_EQ(a->in_duel, 1);
    a->mob.in_combat = 1;

    player_destroy(c);
    g_server.players[2] = nullptr;
    EXPECT_EQ(a->in_duel, 0);
    EXPECT_EQ(a->duel_target, -1);
    EXPECT_EQ(a->mob.combat_player, -1);
    EXPECT_EQ(a->mob.in_combat, 0);
    EXPECT_TRUE(g_server.ground_items.empty());
}

// Every step of the screens towards a partner that no longer duels with
// this player (it left, or opened a duel with someone else) closes this
// side's window instead of doing nothing.
TEST_F(Duel, AStepTowardsALostPartnerClosesThisSidesWindow)
{
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"stakes", [&] { send_stakes(a, {{COINS, 5}}); }},
        {"accept", [&] { duel_accept(a); }},
        {"confirm", [&] { duel_confirm(a); }},
        {"rules", [&] { send(a, message_body(OP_CLI_DUEL_OPTIONS).u8(1).u8(0).u8(0).u8(0).b); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        give(a, COINS, 10);
        open_duel();
        duel_accept(a);
        duel_accept(b);
        take(a);
        b->duel_target = 2; // b's screen is now with someone else
        step();
        EXPECT_EQ(a->duel_open, 0);
        EXPECT_EQ(a->duel_target, -1);
        EXPECT_EQ(take(a).windows(), std::vector<bytes>{bytes{OP_SRV_DUEL_CLOSE}});
        EXPECT_EQ(a->in_duel, 0);
        EXPECT_EQ(held(a, COINS), 10);
    }
}

// A fighter who dies to anything but the partner ends the duel for both:
// no stake moves, the partner is free again, and the dead one's inventory
// follows the death rules.
TEST_F(Duel, ADeathToSomeoneElseEndsTheDuelForBoth)
{
    g_server.start_tile_x = 50;
    g_server.start_tile_y = 50;
    place(b, 100, 100);
    give(a, COINS, 100);
    give(b, COINS, 100);
    open_duel();
    send_stakes(a, {{COINS, 60}});
    send_stakes(b, {{COINS, 70}});
    start_fight();
    b->mob.in_combat = a->mob.in_combat = 1;
    player* c = add_player(2, 100, 100, REVISION);
    player_die(a, c); // a third player, say, or poison with c none
    for (player* p : {a, b}) {
        EXPECT_EQ(p->in_duel, 0);
        EXPECT_EQ(p->duel_target, -1);
        EXPECT_EQ(p->duel_count, 0);
    }
    EXPECT_EQ(b->mob.in_combat, 0);
    EXPECT_EQ(b->mob.combat_player, -1);
    EXPECT_EQ(held(b, COINS), 100);
    // a's coins went the way of a death: on the ground for its killer
    int64_t on_ground = 0;
    for (const ground_item& it : g_server.ground_items) {
        if (it.item == COINS) {
            on_ground += it.amount;
            EXPECT_EQ(it.owner, c->username);
        }
    }
    EXPECT_EQ(on_ground + held(a, COINS), 100);
    // b may duel again at once
    place(a, 100, 100);
    take(b);
    duel_request(b, a);
    EXPECT_EQ(take(b).texts(), std::vector<std::string>{"Sending duel request"});
}

// A confirmed duel that never comes to blows (a fighter walks off, or the
// opponent leaves the duel) is called off for both within a few ticks.
TEST_F(Duel, AConfirmedDuelThatNeverEngagesIsCalledOff)
{
    give(a, COINS, 10);
    open_duel();
    send_stakes(a, {{COINS, 10}});
    start_fight();
    a->mob.combat_player = -1; // walked off, say
    take(a);
    take(b);
    for (int tick = 0; tick < 40 && (a->in_duel || b->in_duel); tick++) {
        duel_process(a);
        duel_process(b);
        end_tick();
    }
    EXPECT_EQ(a->in_duel, 0);
    EXPECT_EQ(b->in_duel, 0);
    EXPECT_EQ(b->mob.combat_player, -1);
    EXPECT_EQ(take(a).texts(), std::vector<std::string>{"The duel has been called off"});
    EXPECT_EQ(take(b).texts(), std::vector<std::string>{"The duel has been called off"});
    EXPECT_EQ(held(a, COINS), 10);

    // Both sides waiting on a blocked path: called off after the wait.
    TearDown();
    SetUp();
    open_duel();
    start_fight();
    int ticks = 0;
    for (; ticks < 100 && a->in_duel; ticks++) {
        duel_process(a);
        duel_process(b);
        end_tick();
    }
    EXPECT_EQ(a->in_duel | b->in_duel, 0);
    EXPECT_GT(ticks, 10);
    EXPECT_LT(ticks, 30);

    // Shots or spells that hit keep a fight at a distance going.
    TearDown();
    SetUp();
    open_duel();
    start_fight();
    for (int tick = 0; tick < 100; tick++) {
        if (tick % 5 == 0) {
            b->mob.last_hit_tick = g_server.tick; // a's arrow, say
        }
        duel_process(a);
        duel_process(b);
        end_tick();
    }
    EXPECT_EQ(a->in_duel & b->in_duel, 1);
}

// A no-weapons duel does not start while a worn item cannot come off (the
// fighter is held by a script): both windows close, nothing moves.
TEST_F(Duel, ANoWeaponsDuelNeverStartsWithAWeaponWorn)
{
    give(b, SWORD, 1);
    ASSERT_EQ(player_wear(b, 0), 0);
    give(a, COINS, 10);
    open_duel();
    send_stakes(a, {{COINS, 10}});
    send(a, message_body(OP_CLI_DUEL_OPTIONS).u8(0).u8(0).u8(0).u8(1).b);
    duel_accept(a);
    duel_accept(b);
    duel_confirm(a);
    b->script_busy = 1;
    take(a);
    take(b);
    duel_confirm(b);
    const std::string why = "A worn item cannot be taken off: the duel is called off";
    EXPECT_EQ(take(a).texts(), std::vector<std::string>{why});
    EXPECT_EQ(take(b).texts(), std::vector<std::string>{why});
    for (player* p : {a, b}) {
        EXPECT_EQ(p->in_duel, 0);
        EXPECT_EQ(p->duel_open, 0);
        EXPECT_EQ(p->mob.combat_player, -1);
    }
    EXPECT_EQ(b->inventory[0].worn, 1);
    EXPECT_EQ(held(a, COINS), 10);
}

// From the confirm to the duel's end a staked item stays in the inventory:
// dropping, using, banking and selling it are refused; other items are free.
TEST_F(Duel, StakedItemsCannotLeaveTheInventory)
{
    give(a, SHARK, 2);
    give(a, COINS, 10);
    open_duel();
    send_stakes(a, {{SHARK, 1}});
    start_fight();
    a->bank_open = 1;
    shop_config shop;
    shop.general_delay = 50;
    a->open_shop = &shop;
    const std::vector<std::pair<const char*, bytes>> rows = {
        {"drop", message_body(OP_CLI_INV_DROP).u16(0).b},
        {"eat", message_body(OP_CLI_INV_OP1).u16(1).b},
        {"use", message_body(OP_CLI_INV_USEWITH).u16(2).u16(0).b},
        {"bank", message_body(OP_CLI_BANK_DEPOSIT).u16(SHARK).u16(1).b},
        {"sell", message_body(OP_CLI_SHOP_SELL).u16(SHARK).b},
    };
    for (const auto& [name, message] : rows) {
        SCOPED_TRACE(name);
        take(a);
        send(a, message);
        player_process_action(a);
        EXPECT_EQ(take(a).texts(), std::vector<std::string>{"That item is staked in your duel"});
        EXPECT_EQ(held(a, SHARK), 2);
        EXPECT_EQ(a->bank_count, 0);
        EXPECT_EQ(a->action, ACTION_NONE);
    }
    send(a, message_body(OP_CLI_BANK_DEPOSIT).u16(COINS).u16(4).b);
    EXPECT_EQ(held(a, COINS), 6);
    a->open_shop = nullptr;
}

} // namespace
