// The sample world played through the real server as its users would, each
// player a client of revision 203 that reads the server's messages the way
// the game client does.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mob.h"
#include "protocol/opcodes.h"
#include "play_client.h"
#include "play_map.h"
#include "sample_world.h"

namespace {

using tiles = std::vector<std::pair<int, int>>;
using bytes = std::vector<uint8_t>;

bytes u16(int v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class Playthrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(world.start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error)) << error;
        ASSERT_GE(defs.item("coins"), 0) << "world/config was not read";
        ASSERT_TRUE(play_map_load(world.dir().str(), &error)) << error;
    }

    // A new character logs in, accepts its looks and receives the starter kit.
    void join(play_client* c, const std::string& name)
    {
        ASSERT_EQ(c->log_in(world.port(), name, "secret12"), 0) << world.output();
        ASSERT_TRUE(c->accept_design()) << world.output();
        ASSERT_TRUE(c->wait_message("Welcome to ")) << world.output();
        ASSERT_TRUE(c->wait([&] { return c->inventory.size() == 3; })) << world.output();
        EXPECT_EQ(c->x, SAMPLE_START_X);
        EXPECT_EQ(c->y, SAMPLE_START_Y);
    }

    // Walks onto the ground item's tile and takes it.
    void pick_up(play_client* c, int item, int x, int y)
    {
        int before = c->count(item);
        ASSERT_TRUE(c->wait([&] { return c->sees_item(item, x, y); })) << "no item " << item << " at " << x << "," << y;
        ASSERT_TRUE(c->go_to(x, y));
        ASSERT_TRUE(c->send(OP_CLI_ITEM_TAKE, cat({u16(x), u16(y), u16(item), u16(0)})));
        ASSERT_TRUE(c->wait([&] { return c->count(item) > before && !c->sees_item(item, x, y); }))
            << world.output();
    }

    // Opens the closed door on the tile's north edge from where it can be
    // reached.
    void open_door(play_client* c, int x, int y)
    {
        ASSERT_TRUE(c->wait([&] { return c->bound_at(x, y, 0) != nullptr; }));
        if (c->bound_at(x, y, 0)->id != defs.bound("door")) {
            return; // someone left it open
        }
        ASSERT_TRUE(c->go([&](int gx, int gy) { return gx == x && (gy == y || gy == y - 1); }));
        ASSERT_TRUE(c->send(OP_CLI_BOUND_OP1, cat({u16(x), u16(y), {0}})));
        ASSERT_TRUE(c->wait([&] { return c->bound_at(x, y, 0)->id == defs.bound("doorframe"); })) << world.output();
    }

    // Walks to the loc and uses its first command.
    void use_loc(play_client* c, int x, int y)
    {
        ASSERT_TRUE(c->go_to_loc(x, y)) << "no way to the loc at " << x << "," << y;
        ASSERT_TRUE(c->send(OP_CLI_LOC_OP1, cat({u16(x), u16(y)})));
    }

    // Talks to the nearest NPC of the type; true once it has spoken. The
    // player walks next to it first, and asks again when the NPC wandered
    // off on the way.
    bool talk_to(play_client* c, const std::string& type)
    {
        const play_mob* n = c->npc(defs.npc(type));
        if (n == nullptr) {
            ADD_FAILURE() << "no " << type << " in view";
            return false;
        }
        int slot = n->slot;
        size_t said = c->npc_said.size();
        for (int attempt = 0; attempt < 8; attempt++) {
            n = c->npc_in_slot(slot);
            if (n == nullptr || !c->go_beside(n->x, n->y)) {
                continue;
            }
            c->send(OP_CLI_NPC_TALK, u16(slot));
            if (c->wait([&] { return c->npc_said.size() > said; }, 4000)) {
                return true;
            }
        }
        ADD_FAILURE() << "the " << type << " did not answer";
        return false;
    }

    // Chooses the option of the menu that shows next.
    bool answer(play_client* c, const std::string& option)
    {
        if (!c->wait([&] { return c->multi_open; })) {
            return false;
        }
        for (size_t i = 0; i < c->options.size(); i++) {
            if (c->options[i] == option) {
                c->multi_open = false;
                return c->send(OP_CLI_ANSWER_MULTI, {static_cast<uint8_t>(i)});
            }
        }
        return false;
    }

    sample_server world;
    const play_defs& defs = play_definitions(DHC_SOURCE_DIR);
};

TEST_F(Playthrough, ANewPlayerFindsItsWayAroundTheVillage)
{
    play_client p(world.key(), defs);
    join(&p, "newcomer");
    EXPECT_EQ(p.count(defs.item("bronze axe")), 1);
    EXPECT_EQ(p.count(defs.item("tinderbox")), 1);
    EXPECT_EQ(p.count(defs.item("cooked meat")), 1);

    // five coins lie on the road south of the crossroads
    pick_up(&p, defs.item("coins"), 122, 462);
    EXPECT_EQ(p.count(defs.item("coins")), 5);

    // the bank: open its door, ask the banker, put the coins in, take three out
    int coins = defs.item("coins");
    open_door(&p, 104, 442);
    EXPECT_FALSE(p.sounds.empty() || p.sounds.back() != "opendoor");
    ASSERT_TRUE(talk_to(&p, "banker")) << world.output();
    ASSERT_TRUE(answer(&p, "Yes please"));
    ASSERT_TRUE(p.wait([&] { return p.bank_open; })) << world.output();
    ASSERT_TRUE(p.send(OP_CLI_BANK_DEPOSIT, cat({u16(coins), u16(5), {0x87, 0x65, 0x43, 0x21}})));
    ASSERT_TRUE(p.wait([&] { return p.count(coins) == 0 && p.bank.size() == 1; })) << world.output();
    EXPECT_EQ(p.bank[0].id, coins);
    EXPECT_EQ(p.bank[0].amount, 5u);
    ASSERT_TRUE(p.send(OP_CLI_BANK_WITHDRAW, cat({u16(coins), u16(3), {0x12, 0x34, 0x56, 0x78}})));
    ASSERT_TRUE(p.wait([&] { return p.count(coins) == 3 && p.bank.size() == 1 && p.bank[0].amount == 2; }))
        << world.output();
    ASSERT_TRUE(p.send(OP_CLI_BANK_CLOSE));

    // the general store: the shopkeeper sells a pot for a coin and takes it
    // back for nothing, the stock going down and up again
    int pot = defs.item("pot");
    auto stock = [&] {
        for (const play_shop_row& row : p.shop) {
            if (row.id == pot) {
                return row.stock;
            }
        }
        return -1;
    };
    open_door(&p, 130, 442);
    ASSERT_TRUE(talk_to(&p, "shopkeeper")) << world.output();
    ASSERT_TRUE(answer(&p, "Yes please"));
    ASSERT_TRUE(p.wait([&] { return p.shop_open; })) << world.output();
    ASSERT_EQ(stock(), 5);
    ASSERT_TRUE(p.send(OP_CLI_SHOP_BUY, cat({u16(pot), {0, 0, 0, 1}})));
    ASSERT_TRUE(p.wait([&] { return p.count(pot) == 1 && p.count(coins) == 2 && stock() == 4; })) << world.output();
    ASSERT_TRUE(p.send(OP_CLI_SHOP_SELL, cat({u16(pot), {0, 0, 0, 0}})));
    ASSERT_TRUE(p.wait([&] { return p.count(pot) == 0 && stock() == 5; })) << world.output();
    EXPECT_EQ(p.count(coins), 2);
    ASSERT_TRUE(p.send(OP_CLI_SHOP_CLOSE));

    // the house: up the ladder to the room above and down again
    open_door(&p, 104, 463);
    use_loc(&p, 102, 467);
    ASSERT_TRUE(p.wait([&] { return p.plane == 1 && p.y / 944 == 1; })) << world.output();
    EXPECT_TRUE(p.told("You climb up the ladder"));
    EXPECT_TRUE(p.wait([&] { return p.sees_loc(defs.loc("ladder down"), 102, 467 + 944); }));
    use_loc(&p, 102, 467 + 944);
    ASSERT_TRUE(p.wait([&] { return p.plane == 0 && p.y < 944; })) << world.output();
    EXPECT_TRUE(p.told("You climb down the ladder"));

    // the tree south-west of the square gives logs and woodcutting experience,
    // though an unskilled hand slips now and then
    int logs = defs.item("logs");
    std::string outcome;
    for (int swing = 0; swing < 40 && outcome != "You get some logs"; swing++) {
        use_loc(&p, 112, 472);
        ASSERT_TRUE(p.wait_message("You swing your axe at the tree")) << world.output();
        outcome = p.next_message();
        ASSERT_TRUE(outcome == "You get some logs" || outcome == "You slip and fail to hit the tree") << outcome;
    }
    ASSERT_EQ(outcome, "You get some logs");
    EXPECT_EQ(p.count(logs), 1);
    EXPECT_GT(p.xp[SKILL_WOODCUTTING], 0u);
}

} // namespace
