// The sample world played through the real server as its users would, each
// player a client of revision 203 that reads the server's messages the way
// the game client does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "codec.h"
#include "mob.h"
#include "protocol/opcodes.h"
#include "play_client.h"
#include "play_map.h"
#include "sample_world.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes u16(int v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

bytes u64(uint64_t v)
{
    bytes out;
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
    return out;
}

std::string lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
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

    // The world's script ran without a fault through the whole journey.
    void TearDown() override
    {
        world.process().stop();
        std::string out = world.output();
        for (const char* fault : {"Error in Lua script", "script error", "script warning"}) {
            EXPECT_EQ(out.find(fault), std::string::npos) << out;
        }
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
        ASSERT_TRUE(c->go([&](int gx, int gy) { return gx == x && (gy == y || gy == y - 1); }));
        if (c->bound_at(x, y, 0)->id != defs.bound("door")) {
            return; // someone left it open
        }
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
        c->wait([&] { return c->npc(defs.npc(type)) != nullptr; }, 5000);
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

    // Through the bank's door to the banker, who opens the bank.
    void open_bank(play_client* c)
    {
        open_door(c, 104, 442);
        ASSERT_TRUE(talk_to(c, "banker")) << world.output();
        ASSERT_TRUE(answer(c, "Yes please"));
        ASSERT_TRUE(c->wait([&] { return c->bank_open; })) << world.output();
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
    open_bank(&p);
    EXPECT_NE(std::find(p.sounds.begin(), p.sounds.end(), "opendoor"), p.sounds.end());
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
    EXPECT_TRUE(p.malformed.empty());
}

TEST_F(Playthrough, ASkeletonKillsANewcomerWhoThenKillsARat)
{
    play_client p(world.key(), defs);
    join(&p, "fighter");

    // north through the gap in the fence to the wilds, picking up some bones
    // on the track, to where a skeleton hunts whoever comes near
    int bones = defs.item("bones");
    ASSERT_TRUE(p.go_to(121, 420, 60000)) << world.output();
    pick_up(&p, bones, 121, 414);
    ASSERT_EQ(p.inventory.size(), 4u);
    int skeleton = defs.npc("skeleton");
    // the skeleton may catch the walker on the way: a fight started there is as good
    ASSERT_TRUE(p.go_to(120, 404, 60000) || !p.hits.empty() || p.deaths > 0) << world.output();
    ASSERT_TRUE(p.wait([&] { return p.npc(skeleton) != nullptr; }));
    const play_mob* s = p.npc(skeleton);
    ASSERT_TRUE(p.go_beside(s->x, s->y) || p.deaths > 0 || !p.hits.empty());
    ASSERT_TRUE(p.wait([&] { return p.deaths > 0; }, 180000)) << world.output();
    EXPECT_FALSE(p.hits.empty());

    // back on the crossroads with full hitpoints; three items are kept and
    // the first of the cheapest is lost
    ASSERT_TRUE(p.wait([&] { return p.x == SAMPLE_START_X && p.y == SAMPLE_START_Y; })) << world.output();
    ASSERT_TRUE(p.wait([&] { return p.level[SKILL_HITS] == p.base[SKILL_HITS]; }));
    ASSERT_TRUE(p.wait([&] { return p.inventory.size() == 3; }));
    EXPECT_EQ(p.count(defs.item("bronze axe")), 1);
    EXPECT_EQ(p.count(defs.item("cooked meat")), 1);
    EXPECT_EQ(p.count(bones), 1);
    EXPECT_EQ(p.count(defs.item("tinderbox")), 0);

    // a rat in the fenced field south-east of the square, fought to its death
    // from the field's open corner
    int rat_type = defs.npc("rat");
    ASSERT_TRUE(p.go_to(131, 478)) << world.output();
    ASSERT_TRUE(p.wait([&] { return p.npc(rat_type) != nullptr; }));
    int rat = p.npc(rat_type)->slot;
    ASSERT_TRUE(p.go_beside(p.npc_in_slot(rat)->x, p.npc_in_slot(rat)->y));
    ASSERT_TRUE(p.send(OP_CLI_NPC_ATTACK, u16(rat)));
    int last_x = 0;
    int last_y = 0;
    ASSERT_TRUE(p.wait(
        [&] {
            if (const play_mob* n = p.npc_in_slot(rat)) {
                last_x = n->x;
                last_y = n->y;
                return false;
            }
            return true;
        },
        180000))
        << world.output();
    // the rat drops its meat where it fell, and the kill is worth experience
    int meat = defs.item("raw meat");
    ASSERT_TRUE(p.wait([&] { return p.sees_item(meat, last_x, last_y); })) << last_x << "," << last_y;
    EXPECT_FALSE(p.sounds.empty() || p.sounds.back() != "victory");
    EXPECT_TRUE(p.wait([&] { return p.xp[SKILL_ATTACK] > 0 && p.xp[SKILL_DEFENCE] > 0 && p.xp[SKILL_STRENGTH] > 0; }));
    pick_up(&p, meat, last_x, last_y);
    EXPECT_TRUE(p.malformed.empty());
}

TEST_F(Playthrough, FriendsTalkAndACharacterComesBackAsItLeft)
{
    play_client alice(world.key(), defs);
    play_client bob(world.key(), defs);
    join(&alice, "alice");
    join(&bob, "bob");
    const std::string alice_name = play_name_text(play_name("alice"));
    const std::string bob_name = play_name_text(play_name("bob"));

    // each adds the other and sees the other online
    ASSERT_TRUE(alice.send(OP_CLI_ADD_FRIEND, u64(play_name("bob"))));
    ASSERT_TRUE(alice.wait([&] { return alice.friends.count(bob_name) && alice.friends[bob_name] != 0; }));
    ASSERT_TRUE(bob.send(OP_CLI_ADD_FRIEND, u64(play_name("alice"))));
    ASSERT_TRUE(bob.wait([&] { return bob.friends.count(alice_name) && bob.friends[alice_name] != 0; }));

    // a private message, packed as the client packs chat
    uint8_t packed[MAX_CHAT_LENGTH] = {};
    int n = chat_message_encode("meet me at the bank", packed, sizeof packed);
    bytes pm = u64(play_name("bob"));
    pm.insert(pm.end(), packed, packed + n);
    ASSERT_TRUE(alice.send(OP_CLI_PRIVATE_MESSAGE, pm));
    ASSERT_TRUE(bob.wait([&] { return !bob.private_messages.empty(); })) << world.output();
    EXPECT_EQ(bob.private_messages[0].first, alice_name);
    // (an odd number of packed halves ends in a blank)
    EXPECT_EQ(lower(bob.private_messages[0].second), "meet me at the bank ");

    // bob banks his tinderbox and leaves beside the banker
    int tinderbox = defs.item("tinderbox");
    open_bank(&bob);
    ASSERT_TRUE(bob.send(OP_CLI_BANK_DEPOSIT, cat({u16(tinderbox), u16(1), {0x87, 0x65, 0x43, 0x21}})));
    ASSERT_TRUE(bob.wait([&] { return bob.count(tinderbox) == 0 && bob.bank.size() == 1; })) << world.output();
    ASSERT_TRUE(bob.send(OP_CLI_BANK_CLOSE));
    std::vector<play_item> carried = bob.inventory;
    std::pair<int, int> at = {bob.x, bob.y};
    ASSERT_TRUE(bob.log_out()) << world.output();
    ASSERT_TRUE(alice.wait([&] { return alice.friends[bob_name] == 0; })) << world.output();

    // the next login finds him where he was, with what he carried and banked,
    // and his friend online
    play_client back(world.key(), defs);
    ASSERT_EQ(back.log_in(world.port(), "bob", "secret12"), 0) << world.output();
    ASSERT_TRUE(back.wait([&] { return back.inventory.size() == carried.size(); })) << world.output();
    EXPECT_FALSE(back.design_open);
    EXPECT_EQ(std::make_pair(back.x, back.y), at);
    for (size_t i = 0; i < carried.size(); i++) {
        EXPECT_EQ(back.inventory[i].id, carried[i].id) << i;
        EXPECT_EQ(back.inventory[i].amount, carried[i].amount) << i;
    }
    ASSERT_TRUE(back.wait([&] { return back.friends.count(alice_name) && back.friends[alice_name] != 0; }));
    ASSERT_TRUE(alice.wait([&] { return alice.friends[bob_name] != 0; })) << world.output();
    ASSERT_TRUE(talk_to(&back, "banker")) << world.output();
    ASSERT_TRUE(answer(&back, "Yes please"));
    ASSERT_TRUE(back.wait([&] { return back.bank_open; })) << world.output();
    ASSERT_EQ(back.bank.size(), 1u);
    EXPECT_EQ(back.bank[0].id, tinderbox);
    EXPECT_TRUE(alice.malformed.empty() && bob.malformed.empty() && back.malformed.empty());
}

} // namespace
