// Inventory and equipment: adding past the 30 slots and the stack limit,
// removal and holding by id and by name, wear conflicts, the worn sprites and
// bonuses, and picking ground items up.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "inventory.h"
#include "player.h"
#include "protocol/opcodes.h"
#include "protocol/outgoing.h"
#include "server.h"
#include "server_world.h"
#include "view.h"
#include "world_fixture.h"
#include "zone.h"

namespace {

using bytes = std::vector<uint8_t>;

// The values run from 0 and double as indexes into g_server.item_configs, so ITEM_COUNT must stay
// last: it sizes that table. A new item needs its flags set in SetUp, or it is a nameless single
// item that cannot be worn.
enum : uint16_t {
    ITEM_COINS,   // stackable
    ITEM_SWORD,   // wear bit 16, a weapon
    ITEM_AXE,     // wear bit 16 too
    ITEM_HELM,    // 33: hides the head
    ITEM_BODY,    // 322: hides the body
    ITEM_LEGS,    // 644: hides the legs
    ITEM_RING,    // wear bit 1
    ITEM_AMULET,  // wear bit 1 too
    ITEM_CAPE,    // wear bits 2 and 4
    ITEM_GLOVES,  // wear bits 2 and 4 too
    ITEM_BOW,     // 24, shoots arrows
    ITEM_ARROWS,  // stackable, worn with bit 1024
    ITEM_ROCK,    // nothing to wear
    ITEM_GEM,     // a map item that comes back
    ITEM_COUNT,
};

// The tile the player stands on; the ground items of these tests lie here too, so picking up needs
// no walking.
constexpr int X = 120;
constexpr int Y = 500;

// Replaces the world's item table with a small one and puts one player in it, whose inventory the
// tests fill directly with give(). The tests then call the inventory functions and compare three
// results: the slots, the frames queued for the client, and the items on the ground. take_frames
// hands over the queued frames and empties the queue, so a test calls it before a step whose
// messages it wants to see alone.
class Inventory : public world_fixture {
protected:
    // The base set-up comes first, and the table is replaced before the player is added and its
    // equipment computed from it.
    void SetUp() override
    {
        world_fixture::SetUp();
        g_server.item_configs.assign(ITEM_COUNT, item_config{});
        for (uint16_t i = 0; i < ITEM_COUNT; i++) {
            item_config& c = g_server.item_configs[i];
            c.id = i;
            c.not_stackable = 1;
            // Distinct entities let a worn sprite be traced to its item: the sword, id 1, has
            // entity 21 and shows as sprite 22.
            c.entity = static_cast<uint16_t>(20 + i);
        }
        name(ITEM_COINS, "coins").not_stackable = 0;
        name(ITEM_ARROWS, "arrows").not_stackable = 0;
        name(ITEM_SWORD, "bronze short sword", "sword");
        name(ITEM_ROCK, "rock");
        // Both helpers return the definition itself, so one more field can be set on the same
        // line.
        wear(ITEM_SWORD, 16).bonus_aim = 5;
        g_server.item_configs[ITEM_SWORD].bonus_power = 6;
        wear(ITEM_AXE, 16);
        wear(ITEM_HELM, 33).bonus_armour = 2;
        wear(ITEM_BODY, 322);
        wear(ITEM_LEGS, 644);
        wear(ITEM_RING, 1).bonus_magic = 3;
        wear(ITEM_AMULET, 1).bonus_prayer = 4;
        wear(ITEM_CAPE, 6);
        wear(ITEM_GLOVES, 6);
        wear(ITEM_BOW, 24).projectile = "arrow";
        // Bow and arrows refer to the projectile by name; the name is resolved to an entry of
        // projectile_configs when equipment is computed.
        wear(ITEM_ARROWS, 1024).projectile = "arrow";
        g_server.item_configs[ITEM_GEM].respawn = 52;

        projectile_config arrow;
        arrow.name = "arrow";
        g_server.projectile_configs.assign(1, arrow);

        p = add_player(2, X, Y);
        // Head, body and legs of the undressed figure, in sprite slots 0 to 2. They are non-zero,
        // so a hidden part, which becomes 0, can be told from a visible one.
        p->design_sprites[0] = 1;
        p->design_sprites[1] = 2;
        p->design_sprites[2] = 3;
        player_recalc_equipment(p);
        // Computing the equipment may raise these flags; they are cleared so that a test sees only
        // the changes it makes itself.
        p->bonuses_changed = 0;
        p->appearance_changed = 0;
    }

    void TearDown() override
    {
        // g_server outlives the fixture, so the arrow definition would otherwise still be there
        // for the next test.
        g_server.projectile_configs.clear();
        world_fixture::TearDown();
    }

    // Sets one or two names; the count must agree with the pointers, so a null second name gives a
    // count of 1.
    static item_config& name(uint16_t id, const char* first, const char* second = nullptr)
    {
        item_config& c = g_server.item_configs[id];
        c.names[0] = first;
        c.names[1] = second;
        c.name_count = second != nullptr ? 2 : 1;
        return c;
    }

    static item_config& wear(uint16_t id, uint16_t flags)
    {
        g_server.item_configs[id].wear_flags = flags;
        return g_server.item_configs[id];
    }

    static const item_config* def(uint16_t id)
    {
        return &g_server.item_configs[id];
    }

    // Writes id, amount and worn mark straight into the next slots, past every rule of inv_add: no
    // message, no stacking, no limit check and no new bonuses or sprites. The caller must keep the
    // total within MAX_INV_SIZE, and an item given as worn counts towards the equipment only after
    // player_recalc_equipment.
    void give(std::initializer_list<inv_slot> slots)
    {
        for (const inv_slot& s : slots) {
            p->inventory[p->inv_count++] = s;
        }
    }

    std::vector<uint16_t> ids() const
    {
        std::vector<uint16_t> out;
        for (int i = 0; i < p->inv_count; i++) {
            out.push_back(p->inventory[i].id);
        }
        return out;
    }

    player* p = nullptr;
};

// The message for an item that does not stack: opcode, slot, then the id with its high byte first
// and no amount. A worn item is passed as its id with INV_WORN_FLAG set.
bytes slot_message(int slot, uint16_t id)
{
    return {OP_SRV_INVENTORY_ITEM, static_cast<uint8_t>(slot), static_cast<uint8_t>(id >> 8),
            static_cast<uint8_t>(id)};
}

// The name follows the opcode without a closing zero; the frame's length ends it.
bytes sound(const char* name)
{
    bytes b(1 + std::strlen(name));
    b[0] = OP_SRV_PLAY_SOUND;
    std::memcpy(b.data() + 1, name, b.size() - 1);
    return b;
}

TEST_F(Inventory, SingleItemsFillTheFreeSlotsAndTheRestLiesOnTheGround)
{
    // 28 rocks leave slots 28 and 29 free, so of five swords two are carried and three fall as
    // separate items of amount 1.
    for (int i = 0; i < 28; i++) {
        give({{ITEM_ROCK, 1, 0}});
    }
    inv_add(p, def(ITEM_SWORD), 5);
    EXPECT_EQ(p->inv_count, MAX_INV_SIZE);
    EXPECT_EQ(p->inventory[28].id, ITEM_SWORD);
    EXPECT_EQ(p->inventory[29].amount, 1);
    EXPECT_EQ(take_frames(p), (std::vector<bytes>{slot_message(28, ITEM_SWORD), slot_message(29, ITEM_SWORD)}));

    ASSERT_EQ(g_server.ground_items.size(), 3u);
    for (const ground_item& g : g_server.ground_items) {
        EXPECT_EQ(g.item, ITEM_SWORD);
        EXPECT_EQ(g.amount, 1);
        EXPECT_EQ(g.x, X);
        EXPECT_EQ(g.y, Y);
        EXPECT_EQ(g.owner, p->username);
        EXPECT_EQ(g.lifetime, INV_DROP_LIFETIME);
        EXPECT_EQ(g.created, g_server.tick);
    }

    // A stack with no slot to go to lies on the ground whole.
    inv_add(p, def(ITEM_COINS), 500);
    ASSERT_EQ(g_server.ground_items.size(), 4u);
    EXPECT_EQ(g_server.ground_items[3].amount, 500);
    // The frames were taken above, so an empty output means that coins which never reached a slot
    // send no message.
    EXPECT_EQ(p->output_len, 0);
}

TEST_F(Inventory, StacksGrowUpToTheLargestAmount)
{
    struct row {
        int32_t held;                    // 0: no stack yet
        int32_t add;
        int32_t expected;
        int32_t on_ground;               // what passed the largest stack
    };
    const row rows[] = {
        {0, 5, 5, 0},
        {100, 28, 128, 0},
        {2147483000, 1000, INT32_MAX, 353},
        {INT32_MAX, 1, INT32_MAX, 1},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {10, 0, 10, 0},
        {10, -5, 10, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.held);
        p->inv_count = 0;
        g_server.ground_items.clear();
        // The rock takes slot 0, so the stack must be found, or started, in slot 1.
        give({{ITEM_ROCK, 1, 0}});
        if (r.held != 0) {
            give({{ITEM_COINS, r.held, 0}});
        }
        // inv_add returns what entered the inventory, without the part that fell: 647 for the
        // third row.
        EXPECT_EQ(inv_add(p, def(ITEM_COINS), r.add), r.expected - (r.held > 0 ? r.held : 0));
        EXPECT_EQ(p->inv_count, 2);
        EXPECT_EQ(p->inventory[1].amount, r.expected);
        if (r.on_ground == 0) {
            EXPECT_TRUE(g_server.ground_items.empty());
        } else {
            ASSERT_EQ(g_server.ground_items.size(), 1u);
            EXPECT_EQ(g_server.ground_items[0].amount, r.on_ground);
            EXPECT_EQ(g_server.ground_items[0].owner, p->username);
        }
        take_frames(p);
    }
    // The slot message carries the stack as a compact amount: four bytes
    // from 128 on.
    p->inv_count = 0;
    give({{ITEM_COINS, 100, 0}});
    inv_add(p, def(ITEM_COINS), 28);
    // 100 + 28 = 128 is the first amount in the long form, whose top bit is set as a marker: 0x80,
    // 0, 0, 128. The two bytes before it are the id of the coins, 0.
    EXPECT_EQ(take_frames(p), (std::vector<bytes>{{OP_SRV_INVENTORY_ITEM, 0, 0, ITEM_COINS, 0x80, 0, 0, 128}}));
}

TEST_F(Inventory, RemovalByIdAndByName)
{
    give({{ITEM_ROCK, 1, 0}, {ITEM_COINS, 50, 0}, {ITEM_SWORD, 1, 0}, {ITEM_ROCK, 1, 0}, {ITEM_SWORD, 1, 0},
          {ITEM_SWORD, 1, 0}});
    EXPECT_EQ(inv_remove(p, ITEM_COINS, 20), 20);
    EXPECT_EQ(p->inventory[1].amount, 30);
    // Items that do not stack are removed a slot at a time, and the later slots close up without
    // changing their order.
    EXPECT_EQ(inv_remove(p, ITEM_SWORD, 2), 2);
    EXPECT_EQ(ids(), (std::vector<uint16_t>{ITEM_ROCK, ITEM_COINS, ITEM_ROCK, ITEM_SWORD}));
    EXPECT_EQ(inv_remove(p, ITEM_COINS, 30), 30); // exactly what it held: the slot goes
    EXPECT_EQ(ids(), (std::vector<uint16_t>{ITEM_ROCK, ITEM_ROCK, ITEM_SWORD}));
    EXPECT_EQ(inv_remove(p, ITEM_COINS, 5), 0);
    // Asking for more than is held removes what there is and returns that number, here 1 of 9.
    EXPECT_EQ(inv_remove(p, ITEM_SWORD, 9), 1);
    EXPECT_EQ(p->inventory[p->inv_count].amount, 0); // the freed slot is emptied

    give({{ITEM_COINS, 40, 0}, {ITEM_SWORD, 1, 0}});
    take_frames(p);
    inv_remove_by_name(p, "COINS", 100);
    inv_remove_by_name(p, "Sword", 1); // the second name counts too
    EXPECT_EQ(ids(), (std::vector<uint16_t>{ITEM_ROCK, ITEM_ROCK}));
    // The coins go from slot 2 whole, though 100 were asked for and 40 held. The sword then moves
    // from slot 3 to 2, so both messages name slot 2.
    EXPECT_EQ(take_frames(p), (std::vector<bytes>{{OP_SRV_INVENTORY_REMOVE, 2}, {OP_SRV_INVENTORY_REMOVE, 2}}));
}

TEST_F(Inventory, HeldCountsTheFirstStackOrTheSlots)
{
    give({{ITEM_COINS, 10, 0}, {ITEM_SWORD, 1, 1}, {ITEM_COINS, 90, 0}, {ITEM_SWORD, 1, 0}});
    EXPECT_TRUE(inv_held(p, ITEM_COINS, 10));
    EXPECT_FALSE(inv_held(p, ITEM_COINS, 11)); // the first stack decides
    // Swords do not stack, so their slots are counted, worn or not.
    EXPECT_TRUE(inv_held(p, ITEM_SWORD, 2));
    EXPECT_FALSE(inv_held(p, ITEM_SWORD, 3));
    EXPECT_FALSE(inv_held(p, ITEM_ARROWS, 1));
    EXPECT_TRUE(inv_held_by_name(p, "bronze SHORT sword", 2));
    // 10 and 90 coins are held, yet 50 is refused: the lookup by name also stops at the first
    // stack.
    EXPECT_FALSE(inv_held_by_name(p, "coins", 50));
    EXPECT_TRUE(inv_worn_by_name(p, "sword"));
    EXPECT_FALSE(inv_worn_by_name(p, "coins"));
    EXPECT_TRUE(inv_has_name(ITEM_SWORD, "SWORD"));
    // A name must match whole, apart from case.
    EXPECT_FALSE(inv_has_name(ITEM_SWORD, "swor"));

    inv_clear(p);
    EXPECT_EQ(p->inv_count, 0);
    EXPECT_EQ(p->inventory_changed, 1);
}

TEST_F(Inventory, WearingTakesOffWhatSharesABodyBit)
{
    give({{ITEM_SWORD, 1, 0}, {ITEM_AXE, 1, 0}, {ITEM_RING, 1, 0}, {ITEM_AMULET, 1, 0}, {ITEM_CAPE, 1, 0},
          {ITEM_GLOVES, 1, 0}, {ITEM_BOW, 1, 0}});
    ASSERT_EQ(player_wear(p, 0), 0);
    EXPECT_EQ(take_frames(p), (std::vector<bytes>{slot_message(0, ITEM_SWORD | INV_WORN_FLAG), sound("click")}));
    // Each bonus starts from 1, so the sword's aim 5 and power 6 give 6 and 7.
    EXPECT_EQ(p->bonus_aim, 6);
    EXPECT_EQ(p->bonus_power, 7);
    EXPECT_EQ(p->bonuses_changed, 1);

    ASSERT_EQ(player_wear(p, 1), 0);
    EXPECT_EQ(p->inventory[0].worn, 0);
    EXPECT_EQ(p->inventory[1].worn, 1);
    // The slot taken off is reported before the one put on, and the swap makes one click, not two.
    EXPECT_EQ(take_frames(p), (std::vector<bytes>{slot_message(0, ITEM_SWORD),
                                                  slot_message(1, ITEM_AXE | INV_WORN_FLAG), sound("click")}));
    EXPECT_EQ(p->bonus_aim, 1);

    // Bits 1, 2 and 4 never conflict.
    for (int slot = 2; slot <= 5; slot++) {
        ASSERT_EQ(player_wear(p, slot), 0);
    }
    for (int slot = 1; slot <= 5; slot++) {
        EXPECT_EQ(p->inventory[slot].worn, 1) << slot;
    }
    EXPECT_EQ(p->bonus_magic, 4);
    EXPECT_EQ(p->bonus_prayer, 5);

    // The bow (8 and 16) replaces the axe and names the projectile.
    EXPECT_EQ(p->projectile, nullptr);
    ASSERT_EQ(player_wear(p, 6), 0);
    EXPECT_EQ(p->inventory[1].worn, 0);
    // The pointer leads into projectile_configs itself, so that table must not be resized while a
    // player wears a bow.
    EXPECT_EQ(p->projectile, &g_server.projectile_configs[0]);
    take_frames(p);

    EXPECT_EQ(player_unwear(p, 6), 0);
    EXPECT_EQ(p->projectile, nullptr);
    EXPECT_EQ(take_frames(p), (std::vector<bytes>{slot_message(6, ITEM_BOW), sound("click")}));
}

TEST_F(Inventory, WearAndUnwearRefusals)
{
    give({{ITEM_SWORD, 1, 0}, {ITEM_ROCK, 1, 0}, {ITEM_HELM, 1, 1}});
    EXPECT_EQ(player_wear(p, 1), -1);  // nothing to wear
    // Slot 3 is within the 30 but past the three items held; the limit is inv_count, not the
    // array's size.
    EXPECT_EQ(player_wear(p, 3), -1);  // beyond the inventory
    EXPECT_EQ(player_wear(p, -1), -1);
    EXPECT_EQ(player_unwear(p, 1), -1);
    EXPECT_EQ(player_unwear(p, 30), -1);
    // A running script blocks wearing and taking off alike, and sends the player nothing.
    p->script_busy = 1;
    EXPECT_EQ(player_wear(p, 0), -1);
    EXPECT_EQ(player_unwear(p, 2), -1);
    p->script_busy = 0;
    EXPECT_EQ(p->output_len, 0);
    EXPECT_EQ(p->inventory[0].worn, 0);
    EXPECT_EQ(p->inventory[2].worn, 1);

    p->in_duel = 1;
    p->duel_no_weapons = 1;
    EXPECT_EQ(player_wear(p, 0), -1);
    bytes refusal{OP_SRV_MESSAGE};
    const char* text = "@yel@Weapons cannot be used during this duel!";
    refusal.insert(refusal.end(), text, text + std::strlen(text));
    // The refusal is the only frame: no slot message and no click.
    EXPECT_EQ(take_frames(p), std::vector<bytes>{refusal});
    EXPECT_EQ(p->inventory[0].worn, 0);
    p->duel_no_weapons = 0; // a duel with weapons allowed
    EXPECT_EQ(player_wear(p, 0), 0);
}

// Each wear_flags value shows in its sprite slot as entity + 1; 33, 322 and
// 644 also hide the head, body or legs of the design.
TEST_F(Inventory, WornSpritesFollowTheFirstMatchingRule)
{
    struct row {
        uint16_t flags;
        int slot;                        // -1: shows nowhere
        int hidden;                      // -1: hides nothing
    };
    const row rows[] = {
        {24, 3, -1},   {16, 4, -1},  {8, 3, -1},   {40, 3, -1},  {33, 5, 0},    {32, 5, -1},
        {322, 6, 1},   {64, 6, -1},  {256, 10, -1}, {644, 7, 2}, {128, 7, -1},  {512, 9, -1},
        {1024, 8, -1}, {2048, 11, -1}, {1, -1, -1}, {6, -1, -1}, {4096, -1, -1},
    };
    // A reference into the table, so changing the flags changes what the sword in slot 0 counts
    // as.
    item_config& item = g_server.item_configs[ITEM_SWORD];
    p->inv_count = 0;
    give({{ITEM_SWORD, 1, 1}});
    for (const row& r : rows) {
        SCOPED_TRACE(r.flags);
        item.wear_flags = r.flags;
        p->appearance_changed = 0;
        player_recalc_equipment(p);
        for (int slot = 0; slot < MAX_ENTITY_SPRITES; slot++) {
            int expected = p->design_sprites[slot];
            if (slot == r.slot) {
                expected = item.entity + 1;
            } else if (slot == r.hidden) {
                expected = 0;
            }
            EXPECT_EQ(p->worn_sprites[slot], expected) << "slot " << slot;
        }
        // Items that show nowhere leave the sprites equal to the design, so no appearance update
        // is due.
        EXPECT_EQ(p->appearance_changed, r.slot >= 0 ? 1 : 0);
        // Takes the item off between rows, so each row starts from the bare design. Rows 8 and 40
        // give the same sprites and, following each other directly, would show no change.
        p->inventory[0].worn = 0;
        player_recalc_equipment(p); // back to the design
        p->inventory[0].worn = 1;
    }
    // An item without an entity leaves its slot empty.
    item.wear_flags = 16;
    item.entity = CONFIG_NONE;
    player_recalc_equipment(p);
    EXPECT_EQ(p->worn_sprites[4], 0);
}

TEST_F(Inventory, RemovingAWornSlotTakesItOffWithAClick)
{
    give({{ITEM_ROCK, 1, 0}, {ITEM_SWORD, 1, 0}, {ITEM_HELM, 1, 0}});
    ASSERT_EQ(player_wear(p, 1), 0);
    ASSERT_EQ(player_wear(p, 2), 0);
    take_frames(p);
    p->bonuses_changed = 0;
    p->appearance_changed = 0;

    inv_remove_slot(p, 1);
    EXPECT_EQ(ids(), (std::vector<uint16_t>{ITEM_ROCK, ITEM_HELM}));
    // The helm moved from slot 2 to 1 and took its worn mark along.
    EXPECT_EQ(p->inventory[1].worn, 1);
    // A worn item that is removed gets no slot message to unmark it first; the removal alone tells
    // the client.
    EXPECT_EQ(take_frames(p), (std::vector<bytes>{{OP_SRV_INVENTORY_REMOVE, 1}, sound("click")}));
    EXPECT_EQ(p->bonus_aim, 1);
    // The helm's 2 on top of the starting 1; only the sword's bonuses are gone.
    EXPECT_EQ(p->bonus_armour, 3);
    EXPECT_EQ(p->worn_sprites[4], 0);
    EXPECT_EQ(p->worn_sprites[0], 0); // the helm still hides the head
    EXPECT_EQ(p->bonuses_changed, 1);
    EXPECT_EQ(p->appearance_changed, 1);

    // A slot that was not worn goes without a click.
    inv_remove_slot(p, 0);
    EXPECT_EQ(take_frames(p), (std::vector<bytes>{{OP_SRV_INVENTORY_REMOVE, 0}}));

    // A worn stack removed by amount goes the same way.
    give({{ITEM_ARROWS, 15, 0}});
    // The helm is now in slot 0, so the arrows were given slot 1.
    ASSERT_EQ(player_wear(p, 1), 0);
    take_frames(p);
    EXPECT_EQ(inv_remove(p, ITEM_ARROWS, 15), 15);
    EXPECT_EQ(p->projectile, nullptr);
    EXPECT_EQ(take_frames(p), (std::vector<bytes>{{OP_SRV_INVENTORY_REMOVE, 1}, sound("click")}));
}

TEST_F(Inventory, TakingAGroundItem)
{
    // A map item stays in its zone and hides until it respawns.
    ground_item gem;
    gem.item = ITEM_GEM;
    gem.x = X;
    gem.y = Y;
    gem.amount = 1;
    gem.respawns = 1;
    ASSERT_EQ(zone_add_item(gem), 0);
    ground_item* found = zone_find_item(p, X, Y, ITEM_GEM);
    ASSERT_NE(found, nullptr);
    player_take_item(p, found);
    // Whole division: the item's respawn of 52 becomes 10 ticks.
    EXPECT_EQ(found->respawn_at, g_server.tick + 52 / 5);
    EXPECT_EQ(ids(), std::vector<uint16_t>{ITEM_GEM});
    EXPECT_EQ(take_frames(p), (std::vector<bytes>{slot_message(0, ITEM_GEM), sound("takeobject")}));
    // The taken gem can no longer be found on its tile, but its record stays in the zone, which is
    // why found is still valid.
    EXPECT_EQ(zone_find_item(p, X, Y, ITEM_GEM), nullptr);
    EXPECT_EQ(zone_get(X, Y)->items.size(), 1u);

    // With the inventory full the coins stay where they lie, as they were.
    for (int i = 1; i < MAX_INV_SIZE; i++) {
        give({{ITEM_ROCK, 1, 0}});
    }
    ASSERT_EQ(server_add_ground_item(&g_server, p, X, Y, ITEM_COINS, 75, 300), 0);
    uint64_t uid = g_server.ground_items[0].uid;
    EXPECT_FALSE(player_take_item(p, &g_server.ground_items[0]));
    ASSERT_EQ(g_server.ground_items.size(), 1u);
    // The same uid shows that the stack was never lifted and dropped again as a new item.
    EXPECT_EQ(g_server.ground_items[0].uid, uid);
    EXPECT_EQ(g_server.ground_items[0].amount, 75);
    EXPECT_EQ(g_server.ground_items[0].lifetime, 300);
    EXPECT_TRUE(take_told(p).said("You can't carry any more coins"));

    p->inv_count = 0;
    ASSERT_EQ(server_add_ground_item(&g_server, p, X, Y, ITEM_COINS, 20, 300), 0);
    // The 75 coins still lie at index 0, so the new pile is at 1; piles on one tile are not
    // merged.
    EXPECT_TRUE(player_take_item(p, &g_server.ground_items[1]));
    EXPECT_EQ(g_server.ground_items.size(), 1u);
    EXPECT_EQ(p->inventory[0].amount, 20);
}

// Near the largest stack only what fits is taken; the rest of the ground
// stack stays, and a map item that does not fit whole is left alone.
TEST_F(Inventory, TakingNearTheLargestStackLeavesTheRest)
{
    give({{ITEM_COINS, INT32_MAX - 30, 0}});
    ASSERT_EQ(server_add_ground_item(&g_server, p, X, Y, ITEM_COINS, 75, 300), 0);
    // Room for 30 of the 75: taking a part counts as success, and 45 stay on the ground.
    EXPECT_TRUE(player_take_item(p, &g_server.ground_items[0]));
    EXPECT_EQ(p->inventory[0].amount, INT32_MAX);
    ASSERT_EQ(g_server.ground_items.size(), 1u);
    EXPECT_EQ(g_server.ground_items[0].amount, 45);
    take_frames(p);
    // With the stack at its limit nothing fits, so this attempt fails and tells the player.
    EXPECT_FALSE(player_take_item(p, &g_server.ground_items[0]));
    EXPECT_EQ(g_server.ground_items[0].amount, 45);
    EXPECT_TRUE(take_told(p).said("You can't carry any more coins"));

    ground_item pile;
    pile.item = ITEM_COINS;
    pile.x = X;
    pile.y = Y;
    pile.amount = 10;
    pile.respawns = 1;
    ASSERT_EQ(zone_add_item(pile), 0);
    p->inventory[0].amount = INT32_MAX - 5;
    ground_item* found = nullptr;
    // The 45 coins left over have the same tile and id, so the map pile is fetched from the zone's
    // own list.
    for (ground_item& g : zone_get(X, Y)->items) {
        found = &g;
    }
    ASSERT_NE(found, nullptr);
    // Five of the ten would fit, but a map item is taken whole or not at all. respawn_at stays 0,
    // so the pile is not hidden.
    EXPECT_FALSE(player_take_item(p, found));
    EXPECT_EQ(found->respawn_at, 0u);
    EXPECT_EQ(p->inventory[0].amount, INT32_MAX - 5);
}

} // namespace
