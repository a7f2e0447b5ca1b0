// The cases of a logged-in player's messages: malformed, short and
// out-of-range bodies are dropped without touching the player, and good ones
// set the fields their requests name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec.h"
#include "npc.h"
#include "player.h"
#include "protocol/incoming.h"
#include "protocol/opcodes.h"
#include "queued_messages.h"
#include "server.h"
#include "server_world.h"
#include "slot_players.h"
#include "stat.h"
#include "zone.h"

namespace {

using bytes = std::vector<uint8_t>;

// Bodies are built field by field: body(OP).u16(x).u8(y).b
using body = message_body;

// Everything a case may change, so a dropped message can be shown to change
// nothing.
std::vector<int64_t> observable(const player* p)
{
    // Pointers go in as their addresses and smaller fields are widened to one integer type, so two
    // snapshots compare with a plain vector equality. output_len is part of the list, which means
    // that a queued reply counts as a change too: a row compared this way must stay silent as well
    // as harmless.
    const mob& m = p->mob;
    std::vector<int64_t> v = {
        p->action, reinterpret_cast<intptr_t>(p->action_spell), p->action_npc, p->action_player,
        p->action_slot, p->action_slot2, p->action_item, p->action_item_x, p->action_item_y,
        p->action_bound_x, p->action_bound_y, p->action_bound_dir, p->action_loc_x, p->action_loc_y,
        m.path_pos, m.path_len, m.to_entity, m.follow_player, m.approach_npc, m.combat_player,
        m.combat_npc, p->chat_kind, p->game_settings[0], p->game_settings[1], p->game_settings[2],
        p->combat_style, p->block_public, p->block_private, p->block_trade, p->block_duel,
        p->gender, p->hair_colour, p->top_colour, p->leg_colour, p->skin_colour, p->rpg_class,
        p->design_open, p->appearance_changed, p->multi_open, p->bank_open,
        reinterpret_cast<intptr_t>(p->open_shop), p->trade_count, p->duel_count, p->prayers_changed,
        p->prayer_drain, p->removal, p->output_len,
    };
    for (int i = 0; i < MAX_ENTITY_SPRITES; i++) {
        v.push_back(p->design_sprites[i]);
    }
    for (int i = 0; i < MAX_PRAYERS; i++) {
        v.push_back(p->prayers[i]);
    }
    // The whole path array is recorded, not just the part between path_pos and path_len, so a
    // handler that wrote steps before refusing the walk would still show up.
    for (int i = 0; i < MOB_PATH_MAX; i++) {
        v.push_back(m.path_x[i]);
        v.push_back(m.path_y[i]);
    }
    for (uint8_t c : m.chat) {
        v.push_back(c);
    }
    return v;
}

// The three targets lie on different tiles near the player, who stands at (120, 502). Rows that
// must miss use a neighbouring tile, such as (121, 500) or (120, 501) for the loc, so moving one
// of these constants can turn a miss into a hit.
constexpr int LOC_X = 120;
constexpr int LOC_Y = 500;
constexpr int BOUND_X = 122;
constexpr int BOUND_Y = 501;
constexpr int ITEM_X = 118;
constexpr int ITEM_Y = 503;

// The fixture fills the global g_server with a small world and drives the packet handler directly,
// without sockets or ticks. Numbers in the test bodies refer to what SetUp builds: the sender p in
// player slot 3, the second player in slot 8, an npc in slot 7, and configs whose ids equal their
// position in the vectors.
class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_server outlives a single test. The configs below are appended and then addressed from
        // index 0, so leftovers in the vectors would shift the numbers the messages use.
        clear_world();
        stat_init_xp_table();
        opcodes_init_rev201();
        opcodes_init_rev203();
        for (int i = 0; i < 3; i++) {
            item_config item;
            item.id = static_cast<uint16_t>(i);
            // Items 0 and 1 take a slot per piece and item 2 stacks, which is why the player below
            // can hold 50 of item 2 in one slot.
            item.not_stackable = i == 2 ? 0 : 1;
            g_server.item_configs.push_back(item);
        }
        // Id, type and vector position are the same number for a spell, so the spell number in a
        // message also tells its type. The accepted casts use type 0 on oneself, 2 on an npc or
        // player, 3 on a ground item, 4 on an inventory item and 5 on a loc; a wrong-type row just
        // sends another number.
        const uint8_t types[] = {0, 1, 2, 3, 4, 5};
        for (uint8_t type : types) {
            spell_config spell;
            spell.id = type;
            spell.type = type;
            g_server.spell_configs.push_back(spell);
        }
        // Six prayers exist, numbered 0 to 5, so prayer 9 has no definition and prayer 1 needs
        // level 4. They share a drain of 15, which makes the expected total 15 times the number
        // switched on.
        const uint8_t levels[] = {1, 4, 7, 8, 9, 10};
        for (uint8_t level : levels) {
            prayer_config prayer;
            prayer.level = level;
            prayer.drain = 15;
            g_server.prayer_configs.push_back(prayer);
        }
        g_server.loc_configs.push_back(loc_config{});
        g_server.loc_configs[0].width = 1;
        g_server.loc_configs[0].height = 1;
        g_server.bound_configs.push_back(bound_config{});
        // A fatal assertion in SetUp makes gtest skip the test body, so no test runs against a
        // world without its loc, bound or ground item. TearDown still runs and clears what was
        // built.
        ASSERT_NE(zone_set_loc(&g_server, zone_loc{0, 0, LOC_X, LOC_Y, 0}), nullptr);
        ASSERT_NE(zone_set_bound(&g_server, zone_bound{0, BOUND_X, BOUND_Y, 1}), nullptr);
        ASSERT_EQ(server_add_ground_item(&g_server, nullptr, ITEM_X, ITEM_Y, 1, 1, 200), 0);

        npc_config guard;
        guard.names[0] = "guard";
        guard.name_count = 1;
        g_server.npc_configs.push_back(guard);
        // The fixture owns the npc while the server's table holds a plain pointer to it. The slot
        // number and mob.id are both 7, and messages name the npc by that number.
        target_npc = std::make_unique<npc>();
        target_npc->mob.id = 7;
        target_npc->mob.is_npc = 1;
        // This points into the npc_configs vector, so it is taken after the push_back; adding
        // another npc config later could move the elements and leave it dangling.
        target_npc->config = &g_server.npc_configs[0];
        g_server.npcs[7] = target_npc.get();

        p = add_player(3, 177, "tester");
        other = add_player(8, 177, "other one");
        p->mob.x = LOC_X;
        p->mob.y = LOC_Y + 2;
        // Slots 0 and 1 are filled, so slot 2 is the first one a message must not name. The
        // entries read as item, amount and worn flag: one piece of item 0 and 50 of item 2.
        p->inv_count = 2;
        p->inventory[0] = {0, 1, 0};
        p->inventory[1] = {2, 50, 0};
    }

    void TearDown() override
    {
        // The npc is still alive here, because fixture members are destroyed after TearDown.
        // Clearing now removes the pointer to it from g_server before the object goes.
        clear_world();
    }

    // Runs both before and after a test. It leaves shop_configs alone, so a test that adds a shop
    // has to clear that vector itself.
    void clear_world()
    {
        players.clear();
        for (npc*& slot : g_server.npcs) {
            slot = nullptr;
        }
        g_server.item_configs.clear();
        g_server.spell_configs.clear();
        g_server.prayer_configs.clear();
        g_server.loc_configs.clear();
        g_server.bound_configs.clear();
        g_server.npc_configs.clear();
        g_server.ground_items.clear();
        // The welcome text after a character design is built from this name, and the design test
        // compares the full sentence.
        g_server.name = "Testworld";
        g_server.xp_multiplier = 0;
        zone_grid_clear();
    }

    // Class 0 counts as already chosen, so an accepted design gives no starting kit. A test that
    // wants the kit sets RPG_CLASS_NONE itself.
    player* add_player(int slot, uint8_t revision, const char* name)
    {
        player* q = players.add(slot, encode_username(name), revision);
        q->rpg_class = 0;
        return q;
    }

    // The bytes are the opcode followed by the payload, with no length header. The handler has
    // finished when this returns, so tests can check fields straight away. It speaks for p alone;
    // messages from the second player call process_game_packet themselves.
    void send(const bytes& b)
    {
        process_game_packet(p, b.data(), b.size());
    }

    std::unique_ptr<npc> target_npc;
    slot_players players;
    // Both pointers refer to players held by the container above and are valid until clear_world
    // empties it.
    player* p = nullptr;
    player* other = nullptr;
};

// Every case with a body that is too short, names something absent or out of
// range, or arrives in a state that refuses it.
TEST_F(Messages, BadBodiesAreDroppedWithoutChange)
{
    struct row {
        const char* name;
        bytes b;
    };
    // Besides short bodies and bad numbers, the table holds complete messages that have no effect
    // here, such as the keep-alive, the use-with on a player, the bound cast, and a login or
    // register sent by someone already logged in. Limits are tested from the outside: npc 2000 and
    // player 1000 are refused, while 1999 and 999 appear as accepted attack targets in
    // ActionsRecordTheirTargets.
    const row rows[] = {
        {"empty body", {}},
        {"private message without text", body(OP_CLI_PRIVATE_MESSAGE).u64(other->username).b},
        {"private message short name", body(OP_CLI_PRIVATE_MESSAGE).u16(1).b},
        {"add friend short", body(OP_CLI_ADD_FRIEND).u32(1).b},
        {"privacy short", body(OP_CLI_PRIVACY_SETTINGS).u8(1).u8(1).u8(1).b},
        {"prayer on missing number", body(OP_CLI_PRAYER_ON).b},
        {"prayer on 14", body(OP_CLI_PRAYER_ON).u8(14).b},
        {"prayer on 255", body(OP_CLI_PRAYER_ON).u8(255).b},
        {"prayer on without definition", body(OP_CLI_PRAYER_ON).u8(9).b},
        {"prayer on above the base level", body(OP_CLI_PRAYER_ON).u8(1).b},
        {"prayer off while off", body(OP_CLI_PRAYER_OFF).u8(0).b},
        {"game setting index 1", body(OP_CLI_GAME_SETTING).u8(1).u8(1).b},
        {"game setting index 4", body(OP_CLI_GAME_SETTING).u8(4).u8(1).b},
        {"game setting short", body(OP_CLI_GAME_SETTING).u8(0).b},
        {"follow player 1000", body(OP_CLI_FOLLOW_PLAYER).u16(1000).b},
        {"follow empty slot", body(OP_CLI_FOLLOW_PLAYER).u16(5).b},
        {"follow short", body(OP_CLI_FOLLOW_PLAYER).u8(0).b},
        {"walk short", body(OP_CLI_WALK_TILE).u16(LOC_X).u8(1).b},
        {"walk entity short", body(OP_CLI_WALK_ENTITY).u8(1).b},
        {"inv cast bad slot", body(OP_CLI_INV_CAST).u16(2).u16(0).b},
        {"inv cast unknown spell", body(OP_CLI_INV_CAST).u16(0).u16(99).b},
        {"loc cast wrong type", body(OP_CLI_LOC_CAST).u16(LOC_X).u16(LOC_Y).u16(3).b},
        {"loc cast no loc", body(OP_CLI_LOC_CAST).u16(LOC_X + 1).u16(LOC_Y).u16(5).b},
        {"npc cast npc 2000", body(OP_CLI_NPC_CAST).u16(2000).u16(2).b},
        {"npc cast empty slot", body(OP_CLI_NPC_CAST).u16(8).u16(2).b},
        {"npc cast wrong type", body(OP_CLI_NPC_CAST).u16(7).u16(1).b},
        {"player cast 1000", body(OP_CLI_PLAYER_CAST).u16(1000).u16(1).b},
        {"player cast 65535", body(OP_CLI_PLAYER_CAST).u16(65535).u16(1).b},
        {"player cast wrong type", body(OP_CLI_PLAYER_CAST).u16(8).u16(3).b},
        {"self cast wrong type", body(OP_CLI_SELF_CAST).u16(1).b},
        {"self cast short", body(OP_CLI_SELF_CAST).u8(0).b},
        {"player attack 1000", body(OP_CLI_PLAYER_ATTACK).u16(1000).b},
        {"bound op1 wrong direction", body(OP_CLI_BOUND_OP1).u16(BOUND_X).u16(BOUND_Y).u8(0).b},
        {"bound op2 short", body(OP_CLI_BOUND_OP2).u16(BOUND_X).u16(BOUND_Y).b},
        {"bound usewith bad slot", body(OP_CLI_BOUND_USEWITH).u16(BOUND_X).u16(BOUND_Y).u8(1).u16(2).b},
        {"loc op1 no loc", body(OP_CLI_LOC_OP1).u16(LOC_X).u16(LOC_Y + 1).b},
        {"loc op2 short", body(OP_CLI_LOC_OP2).u16(LOC_X).b},
        {"loc usewith slot 30", body(OP_CLI_LOC_USEWITH).u16(LOC_X).u16(LOC_Y).u16(30).b},
        {"combat style 4", body(OP_CLI_COMBAT_STYLE).u8(4).b},
        {"combat style short", body(OP_CLI_COMBAT_STYLE).b},
        {"design while closed", body(OP_CLI_ACCEPT_DESIGN).u8(1).u8(3).u8(4).u8(0).u8(5).u8(6).u8(7).u8(2).b},
        {"answer with no menu", body(OP_CLI_ANSWER_MULTI).u8(1).b},
        {"inv usewith second slot bad", body(OP_CLI_INV_USEWITH).u16(0).u16(2).b},
        {"inv usewith slot 65535", body(OP_CLI_INV_USEWITH).u16(65535).u16(0).b},
        {"npc usewith bad slot", body(OP_CLI_NPC_USEWITH).u16(7).u16(5).b},
        {"npc usewith empty npc", body(OP_CLI_NPC_USEWITH).u16(9).u16(0).b},
        {"npc attack 2000", body(OP_CLI_NPC_ATTACK).u16(2000).b},
        {"npc talk empty slot", body(OP_CLI_NPC_TALK).u16(1999).b},
        {"npc talk short", body(OP_CLI_NPC_TALK).u8(7).b},
        {"inv op1 bad slot", body(OP_CLI_INV_OP1).u16(2).b},
        {"inv drop bad slot", body(OP_CLI_INV_DROP).u16(29).b},
        {"inv wear bad slot", body(OP_CLI_INV_WEAR).u16(2).b},
        {"inv unwear short", body(OP_CLI_INV_UNWEAR).u8(0).b},
        {"item usewith bad slot", body(OP_CLI_ITEM_USEWITH).u16(1).u16(1).u16(0).u16(9).b},
        {"item take short", body(OP_CLI_ITEM_TAKE).u16(1).u16(1).b},
        {"item take other id", body(OP_CLI_ITEM_TAKE).u16(ITEM_X).u16(ITEM_Y).u16(2).b},
        {"item take other tile", body(OP_CLI_ITEM_TAKE).u16(ITEM_X + 1).u16(ITEM_Y).u16(1).b},
        {"item usewith no item", body(OP_CLI_ITEM_USEWITH).u16(ITEM_X).u16(ITEM_Y).u16(0).u16(1).b},
        {"item cast wrong type", body(OP_CLI_ITEM_CAST).u16(ITEM_X).u16(ITEM_Y).u16(1).u16(2).b},
        {"item cast unknown spell", body(OP_CLI_ITEM_CAST).u16(ITEM_X).u16(ITEM_Y).u16(1).u16(60).b},
        {"trade player beyond high water", body(OP_CLI_TRADE_PLAYER).u16(9).b},
        {"trade update without partner", body(OP_CLI_TRADE_UPDATE).u8(0).b},
        {"duel offer without partner", body(OP_CLI_DUEL_OFFER).u8(1).u16(0).u32(1).b},
        {"duel player self", body(OP_CLI_DUEL_PLAYER).u16(3).b},
        {"duel options short", body(OP_CLI_DUEL_OPTIONS).u8(1).u8(1).u8(1).b},
        {"bank deposit short", body(OP_CLI_BANK_DEPOSIT).u16(0).b},
        {"shop buy short", body(OP_CLI_SHOP_BUY).u8(0).b},
        {"keep-alive", body(OP_CLI_KEEPALIVE).b},
        {"player use-with", body(OP_CLI_PLAYER_USEWITH).u16(8).u16(0).b},
        {"bound cast", body(OP_CLI_BOUND_CAST).u16(BOUND_X).u16(BOUND_Y).u8(1).u16(0).b},
        {"login after login", body(OP_CLI_LOGIN).u16(177).b},
        {"register after login", body(OP_CLI_REGISTER).u16(177).b},
        {"unknown opcode", body(100).u16(1).b},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The snapshot is taken anew for every row because the same player is used throughout. A
        // row that does change something then fails alone instead of making all later rows fail.
        std::vector<int64_t> before = observable(p);
        // The empty row passes a null pointer with length 0, so the handler must check the length
        // before it reads the opcode.
        if (r.b.empty()) {
            process_game_packet(p, nullptr, 0);
        } else {
            send(r.b);
        }
        EXPECT_EQ(observable(p), before);
    }
}

TEST_F(Messages, WalksAreRefusedWhileBusy)
{
    bytes walk = body(OP_CLI_WALK_TILE).u16(LOC_X + 3).u16(LOC_Y).b;
    bytes entity = body(OP_CLI_WALK_ENTITY).u16(LOC_X + 3).u16(LOC_Y).b;
    struct row {
        const char* name;
        // A pointer to member lets one loop set a different flag of the player in each row.
        uint8_t player::*flag;
        const bytes* b;
    };
    const row rows[] = {
        {"script busy", &player::script_busy, &walk},
        {"design open", &player::design_open, &walk},
        {"design open entity", &player::design_open, &entity},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        p->*r.flag = 1;
        // The snapshot comes after the flag is set, since design_open is itself one of the
        // recorded fields and would otherwise look like a change.
        std::vector<int64_t> before = observable(p);
        send(*r.b);
        EXPECT_EQ(observable(p), before);
        // The flag is lowered again so that the next row is refused for its own reason and not for
        // this one.
        p->*r.flag = 0;
    }
    // In a fight a walk to an entity is ignored, and a walk to a tile is a
    // retreat: refused in the first three rounds, then the way out.
    p->mob.in_combat = 1;
    // The fight is linked from both sides: the player names npc 7 and the npc names player slot 3.
    // The rounds that decide about a retreat are set on the opponent, here 2, one short of what is
    // needed.
    p->mob.combat_npc = 7;
    target_npc->mob.in_combat = 1;
    target_npc->mob.combat_player = 3;
    target_npc->mob.combat_rounds = 2;
    std::vector<int64_t> before = observable(p);
    send(entity);
    EXPECT_EQ(observable(p), before);
    uint16_t output_before = p->output_len;
    send(walk);
    EXPECT_EQ(p->mob.in_combat, 1);
    EXPECT_EQ(p->mob.path_len, 0);
    EXPECT_GT(p->output_len, output_before); // the refusal is told
    // With three rounds fought the same message is accepted. The retreat ends the fight for both
    // sides, sets the retreated counter to 6 and starts the path. That path has length 1 because
    // the message carries a first tile and no further steps.
    target_npc->mob.combat_rounds = 3;
    send(walk);
    EXPECT_EQ(p->mob.in_combat, 0);
    EXPECT_EQ(p->retreated, 6);
    EXPECT_EQ(p->mob.path_len, 1);
    EXPECT_EQ(target_npc->mob.in_combat, 0);
}

// Each request that becomes a pending action records its kind and targets.
TEST_F(Messages, ActionsRecordTheirTargets)
{
    struct row {
        const char* name;
        bytes b;
        uint8_t action;
        // The one target field the row checks besides the action number. It is null for the self
        // cast, which has no target to record.
        uint16_t player::*field;
        uint16_t value;
    };
    // Attacks on npc 1999 and player 999 are recorded although those slots are empty, so for
    // attacks only the range is checked at this point. Talking to the equally empty npc 1999 is
    // dropped in the table of bad bodies.
    const row rows[] = {
        {"npc attack empty 1999", body(OP_CLI_NPC_ATTACK).u16(1999).b, 1, &player::action_npc, 1999},
        {"npc usewith", body(OP_CLI_NPC_USEWITH).u16(7).u16(1).b, 2, &player::action_slot, 1},
        {"npc talk", body(OP_CLI_NPC_TALK).u16(7).b, 3, &player::action_npc, 7},
        {"npc cast", body(OP_CLI_NPC_CAST).u16(7).u16(2).b, 4, &player::action_npc, 7},
        {"inv drop", body(OP_CLI_INV_DROP).u16(1).b, 5, &player::action_slot, 1},
        {"inv op1", body(OP_CLI_INV_OP1).u16(0).b, 6, &player::action_slot, 0},
        {"inv usewith", body(OP_CLI_INV_USEWITH).u16(1).u16(0).b, 7, &player::action_slot2, 0},
        {"inv cast", body(OP_CLI_INV_CAST).u16(1).u16(4).b, 8, &player::action_slot, 1},
        {"player attack empty slot", body(OP_CLI_PLAYER_ATTACK).u16(999).b, 12, &player::action_player, 999},
        {"player cast", body(OP_CLI_PLAYER_CAST).u16(8).u16(2).b, 13, &player::action_player, 8},
        {"bound op1", body(OP_CLI_BOUND_OP1).u16(BOUND_X).u16(BOUND_Y).u8(1).b, 14, &player::action_bound_x,
         BOUND_X},
        {"bound op2", body(OP_CLI_BOUND_OP2).u16(BOUND_X).u16(BOUND_Y).u8(1).b, 15, &player::action_bound_y,
         BOUND_Y},
        {"bound usewith", body(OP_CLI_BOUND_USEWITH).u16(BOUND_X).u16(BOUND_Y).u8(1).u16(1).b, 16,
         &player::action_slot, 1},
        {"loc usewith", body(OP_CLI_LOC_USEWITH).u16(LOC_X).u16(LOC_Y).u16(1).b, 17, &player::action_slot, 1},
        {"loc op1", body(OP_CLI_LOC_OP1).u16(LOC_X).u16(LOC_Y).b, 18, &player::action_loc_x, LOC_X},
        {"loc op2", body(OP_CLI_LOC_OP2).u16(LOC_X).u16(LOC_Y).b, 19, &player::action_loc_y, LOC_Y},
        {"item take", body(OP_CLI_ITEM_TAKE).u16(ITEM_X).u16(ITEM_Y).u16(1).u16(0).b, 9, &player::action_item_x,
         ITEM_X},
        {"item usewith", body(OP_CLI_ITEM_USEWITH).u16(ITEM_X).u16(ITEM_Y).u16(1).u16(1).b, 10,
         &player::action_slot, 1},
        {"item cast", body(OP_CLI_ITEM_CAST).u16(ITEM_X).u16(ITEM_Y).u16(1).u16(3).b, 11, &player::action_item_y,
         ITEM_Y},
        {"self cast", body(OP_CLI_SELF_CAST).u16(0).b, 20, nullptr, 0},
        {"loc cast", body(OP_CLI_LOC_CAST).u16(LOC_X).u16(LOC_Y).u16(5).b, 21, &player::action_loc_x, LOC_X},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        p->action = 0;
        // No row expects 77, so a field the handler failed to write cannot pass by holding the
        // right value from an earlier row. This matters most for the rows that expect slot 0.
        p->action_slot = p->action_slot2 = p->action_npc = p->action_player = 77;
        send(r.b);
        EXPECT_EQ(p->action, r.action);
        if (r.field != nullptr) {
            EXPECT_EQ(p->*r.field, r.value);
        }
    }
    // The spell is stored as a pointer into the config vector, so its address is compared. The loc
    // cast has to remain the last row for this to hold.
    EXPECT_EQ(p->action_spell, &g_server.spell_configs[5]); // the loc cast, last
    EXPECT_EQ(p->action_bound_dir, 1);
}

// The message gives a first tile and then pairs of signed byte offsets. Each offset is added to
// the first tile and not to the step before it.
TEST_F(Messages, WalkToTileKeepsFifteenStepsRelativeToTheStart)
{
    // A follow, a fight target and an action are set up first, to show that a walk to a tile
    // cancels all three.
    p->mob.follow_player = 8;
    p->mob.combat_npc = 7;
    p->action = 3;
    body b(OP_CLI_WALK_TILE);
    b.u16(LOC_X + 10).u16(LOC_Y + 10);
    for (int i = 1; i <= 40; i++) {
        // Step i is (-i, i) for odd i and (i, i) for even i, written as a byte each, so -1 travels
        // as 255. From (130, 510), step 1 is (129, 511), step 2 is (132, 512) and step 15 is (115,
        // 525). Adding step upon step would give a y of 513 at step 2, so the checks tell the two
        // readings apart.
        b.u8(i % 2 ? -i : i).u8(i);
    }
    send(b.b);
    const mob& m = p->mob;
    EXPECT_EQ(m.path_pos, 0);
    // Sixteen entries are the first tile plus 15 steps; the other 25 of the 40 steps sent are left
    // out without refusing the walk.
    EXPECT_EQ(m.path_len, 16);
    EXPECT_EQ(m.path_x[0], LOC_X + 10);
    EXPECT_EQ(m.path_x[1], LOC_X + 10 - 1);
    EXPECT_EQ(m.path_y[2], LOC_Y + 10 + 2);
    EXPECT_EQ(m.path_x[15], LOC_X + 10 - 15);
    EXPECT_EQ(m.path_y[15], LOC_Y + 10 + 15);
    EXPECT_EQ(m.to_entity, 0);
    // The value -1 means nobody, as 0 could be read as a slot number.
    EXPECT_EQ(m.follow_player, -1);
    EXPECT_EQ(m.combat_npc, -1);
    EXPECT_EQ(p->action, 0);

    // Walking to an entity keeps the pending action and ignores mobs on the way.
    p->action = 3;
    // One step of (2, 0) from (120, 500) ends at (122, 500), giving a path of two entries.
    send(body(OP_CLI_WALK_ENTITY).u16(LOC_X).u16(LOC_Y).u8(2).u8(0).b);
    EXPECT_EQ(m.path_len, 2);
    EXPECT_EQ(m.path_x[1], LOC_X + 2);
    EXPECT_EQ(m.to_entity, 1);
    EXPECT_EQ(p->action, 3);
}

TEST_F(Messages, WalkEndingOnTheOwnTileStartsNoPath)
{
    p->mob.path_len = 0;
    p->mob.follow_player = 8;
    p->action = 5;
    // The player stands at (120, 502). The message starts at (121, 502) and its step of -1 leads
    // back to the own tile, so there is nowhere to go. The follow and the pending action are still
    // cancelled, as with any accepted walk to a tile.
    send(body(OP_CLI_WALK_TILE).u16(p->mob.x + 1).u16(p->mob.y).u8(-1).u8(0).b);
    EXPECT_EQ(p->mob.path_len, 0);
    EXPECT_EQ(p->mob.follow_player, -1);
    EXPECT_EQ(p->action, 0);
}

TEST_F(Messages, PublicChatFillsBothEncodings)
{
    // One line of chat is kept in two forms at once, packed text and alphabet indices. The handler
    // receives one of them, depending on the client's revision, and has to produce the other.
    uint8_t packed[MOB_CHAT_PART];
    int n = chat_message_encode("hi there", packed, sizeof(packed)); // an even count of nibbles
    ASSERT_GT(n, 0);
    bytes b = {OP_CLI_PUBLIC_CHAT};
    b.insert(b.end(), packed, packed + n);
    send(b);
    const uint8_t* chat = p->mob.chat;
    EXPECT_EQ(p->chat_kind, 1);
    EXPECT_EQ(chat[MOB_CHAT_PACKED_LEN], n);
    EXPECT_EQ(std::memcmp(chat + MOB_CHAT_PACKED, packed, static_cast<size_t>(n)), 0);
    // The second form has one byte per character, so "hi there" takes 8. The first letter is
    // expected as a capital: unpacking the text also capitalises it.
    ASSERT_EQ(chat[MOB_CHAT_WORDS_LEN], 8);
    EXPECT_EQ(chat[MOB_CHAT_WORDS], chat_alphabet_index('H'));
    EXPECT_EQ(chat[MOB_CHAT_WORDS + 2], chat_alphabet_index(' '));

    // An old client's letters (alphabet indices below 50) become packed text.
    p->revision = 150;
    // Without this the longer first line would remain in the buffer and could hide bytes that the
    // second message failed to write.
    std::memset(p->mob.chat, 0, sizeof(p->mob.chat));
    // Here the payload already is the index form, 7 for H and 8 for i. It must be stored
    // unchanged, and decoding the packed form must give the same word back.
    send({OP_CLI_PUBLIC_CHAT, 7, 8});
    EXPECT_EQ(chat[MOB_CHAT_WORDS_LEN], 2);
    EXPECT_EQ(chat[MOB_CHAT_WORDS], 7);
    char text[MAX_CHAT_LENGTH + 1] = {};
    chat_message_decode({chat + MOB_CHAT_PACKED, chat[MOB_CHAT_PACKED_LEN]}, 0, chat[MOB_CHAT_PACKED_LEN],
                        text, sizeof(text));
    EXPECT_STREQ(text, "Hi");

    // Only 80 bytes of a longer line are kept.
    bytes longer(200, 0x11);
    // The first of the 200 bytes becomes the opcode, which leaves 199 letters, well beyond what
    // the buffer part holds. The line is cut to fit and not dropped.
    longer[0] = OP_CLI_PUBLIC_CHAT;
    send(longer);
    EXPECT_EQ(chat[MOB_CHAT_WORDS_LEN], MOB_CHAT_PART);
}

TEST_F(Messages, PrivacyReadsTheOldLeadingByte)
{
    p->revision = 110;
    // Revision 110 sends five bytes where revision 115 sends four. Private chat ends up blocked
    // here although the second and third bytes are both 0.
    send(body(OP_CLI_PRIVACY_SETTINGS).u8(1).u8(0).u8(0).u8(1).u8(0).b);
    EXPECT_EQ(p->block_private, 1);
    EXPECT_EQ(p->block_public, 0);
    EXPECT_EQ(p->block_trade, 1);

    p->revision = 115;
    // The four bytes stand for public, private, trade and duel in this order. The 7 shows that a
    // flag is stored as 1 whatever non-zero value was sent.
    send(body(OP_CLI_PRIVACY_SETTINGS).u8(1).u8(7).u8(0).u8(1).b);
    EXPECT_EQ(p->block_public, 1);
    EXPECT_EQ(p->block_private, 1); // any non-zero byte
    EXPECT_EQ(p->block_trade, 0);
    EXPECT_EQ(p->block_duel, 1);
}

// Reduces queued messages to their first bytes, so a test can compare which messages were sent,
// and in what order, without spelling out their contents. A frame must not be empty.
std::vector<uint8_t> opcodes_of(const std::vector<bytes>& frames)
{
    std::vector<uint8_t> out;
    for (const bytes& b : frames) {
        out.push_back(b[0]);
    }
    return out;
}

TEST_F(Messages, PrivateMessagesReachTheNamedPlayer)
{
    uint8_t packed[MOB_CHAT_PART];
    int n = chat_message_encode("hi there", packed, sizeof(packed));
    bytes b = body(OP_CLI_PRIVATE_MESSAGE).u64(other->username).b;
    b.insert(b.end(), packed, packed + n);
    send(b);
    EXPECT_EQ(p->output_len, 0);
    bytes got = only_message(other);
    // The message is the opcode, 8 bytes of the sender's name, 4 more bytes and then the packed
    // text. The 4 bytes are counted here but their value is not checked.
    ASSERT_EQ(got.size(), 1u + 8 + 4 + static_cast<size_t>(n));
    EXPECT_EQ(got[0], OP_SRV_PRIVATE_MESSAGE);
    // The builder wants an opcode first, so a 0 is put there and skipped in the comparison,
    // leaving just the 8 name bytes.
    bytes sender = body(0).u64(p->username).b;
    EXPECT_TRUE(std::equal(sender.begin() + 1, sender.end(), got.begin() + 1));
    EXPECT_TRUE(std::equal(packed, packed + n, got.end() - n));

    // An old client's letters arrive as the same text.
    other->output_len = 0;
    p->revision = 150;
    send(body(OP_CLI_PRIVATE_MESSAGE).u64(other->username).u8(7).u8(8).b);
    got = only_message(other);
    char text[MAX_CHAT_LENGTH + 1] = {};
    // The text starts at offset 13, after 1 opcode byte, 8 name bytes and 4 more.
    chat_message_decode({got.data(), got.size()}, 13, got.size() - 13, text, sizeof(text));
    EXPECT_STREQ(text, "Hi");

    // Nobody of that name: nothing anywhere.
    other->output_len = 0;
    send(body(OP_CLI_PRIVATE_MESSAGE).u64(12345).u8(7).b);
    EXPECT_EQ(other->output_len, 0);
    EXPECT_EQ(p->output_len, 0);
}

TEST_F(Messages, PrivacyChangesTellStrangersWhoListThePlayer)
{
    // The listing goes one way: the other player has p as a friend but p does not have the other.
    // Going private therefore makes p look offline to that player.
    other->friends[0] = p->username;
    other->friend_count = 1;
    send(body(OP_CLI_PRIVACY_SETTINGS).u8(0).u8(1).u8(0).u8(0).b);
    EXPECT_EQ(p->block_private, 1);
    bytes got = only_message(other);
    // Ten bytes are the opcode, the 8-byte name and the status, which is why the status is read at
    // index 9.
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[0], OP_SRV_FRIEND_STATUS);
    EXPECT_EQ(got[9], 0); // offline

    other->output_len = 0;
    // Trade and duel blocking change here while private chat stays blocked, so the friend has
    // nothing new to learn. A status goes out when block_private itself flips.
    send(body(OP_CLI_PRIVACY_SETTINGS).u8(0).u8(1).u8(1).u8(1).b); // already private
    EXPECT_EQ(other->output_len, 0);
    send(body(OP_CLI_PRIVACY_SETTINGS).u8(0).u8(0).u8(0).u8(0).b);
    got = only_message(other);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[9], 99); // online again
}

TEST_F(Messages, GameSettingsMapIndicesToSlots)
{
    // The client numbers its settings 0, 2 and 3, and they are stored in slots 0, 1 and 2. Indices
    // 1 and 4 are refused in the table of bad bodies. The 9 shows that the value is kept as sent
    // and not reduced to 0 or 1.
    send(body(OP_CLI_GAME_SETTING).u8(3).u8(1).b);
    send(body(OP_CLI_GAME_SETTING).u8(2).u8(1).b);
    send(body(OP_CLI_GAME_SETTING).u8(0).u8(9).b);
    EXPECT_EQ(p->game_settings[0], 9);
    EXPECT_EQ(p->game_settings[1], 1);
    EXPECT_EQ(p->game_settings[2], 1);
}

TEST_F(Messages, StylesWindowsAndMenus)
{
    // Style 3 is the highest accepted; 4 is dropped in the table of bad bodies.
    send(body(OP_CLI_COMBAT_STYLE).u8(3).b);
    EXPECT_EQ(p->combat_style, 3);
    p->bank_open = 1;
    send(body(OP_CLI_BANK_CLOSE).b);
    EXPECT_EQ(p->bank_open, 0);
    // The player points straight at the element in shop_configs, so the vector may be cleared only
    // after the close has reset open_shop.
    p->open_shop = &g_server.shop_configs.emplace_back();
    send(body(OP_CLI_SHOP_CLOSE).b);
    EXPECT_EQ(p->open_shop, nullptr);
    g_server.shop_configs.clear();
    // any option byte answers an open menu: the script knows how many it offered
    p->multi_open = 1;
    send(body(OP_CLI_ANSWER_MULTI).u8(200).b);
    EXPECT_EQ(p->multi_open, 0);
}

TEST_F(Messages, FollowTellsThePlayerWhom)
{
    send(body(OP_CLI_FOLLOW_PLAYER).u16(8).b);
    EXPECT_EQ(p->mob.follow_player, 8);
    // One short frame: length, last byte, then the rest of the body.
    ASSERT_GE(p->output_len, 2);
    // The length byte does not count itself. "Following Other One" has 19 characters, so with the
    // opcode the body is 20 bytes, output[0] is 20 and output_len is 21.
    ASSERT_EQ(p->output[0] + 1, p->output_len);
    std::string line(reinterpret_cast<const char*>(p->output + 2), p->output_len - 2u);
    // The last byte of the body sits right behind the length, ahead of the opcode. Adding it at
    // the end restores the order of the text.
    line += static_cast<char>(p->output[1]);
    EXPECT_EQ(line, std::string{static_cast<char>(OP_SRV_MESSAGE)} + "Following Other One");
}

TEST_F(Messages, DesignStoresCheckedValuesOnlyWhileOpen)
{
    p->design_open = 1;
    p->rpg_class = 255;
    p->revision = 200;
    // The bytes are gender, three body parts, four colours and, for old clients, a class. The
    // first two parts are stored one higher than sent, so 3 becomes 4 and 4 becomes 5. The third
    // becomes 3 although 9 was sent.
    send(body(OP_CLI_ACCEPT_DESIGN).u8(1).u8(3).u8(4).u8(9).u8(10).u8(14).u8(15).u8(4).b);
    EXPECT_EQ(p->gender, 1);
    EXPECT_EQ(p->design_sprites[0], 4);
    EXPECT_EQ(p->design_sprites[1], 5);
    EXPECT_EQ(p->design_sprites[2], 3);
    EXPECT_EQ(p->hair_colour, 0);  // 10 is past the last hair colour
    EXPECT_EQ(p->top_colour, 14);
    EXPECT_EQ(p->leg_colour, 0);   // 15 likewise
    EXPECT_EQ(p->skin_colour, 4);
    EXPECT_EQ(p->rpg_class, 0);
    EXPECT_EQ(p->design_open, 0);
    EXPECT_EQ(p->appearance_changed, 1);
    bytes welcome = only_message(p);
    EXPECT_EQ(std::string(welcome.begin() + 1, welcome.end()), "Welcome to Testworld!");
    p->output_len = 0;

    // Out-of-range looks fall back; an old client's class byte is kept, and
    // a short message leaves the missing fields alone.
    p->design_open = 1;
    p->revision = 140;
    // A first part of 2 would be stored as 3 and a second part of 0 as 1. Neither is accepted, and
    // the defaults 1 and 2 take their place. The ninth byte is the class.
    send(body(OP_CLI_ACCEPT_DESIGN).u8(0).u8(2).u8(0).u8(0).u8(3).u8(3).u8(3).u8(3).u8(2).b);
    EXPECT_EQ(p->design_sprites[0], 1);
    EXPECT_EQ(p->design_sprites[1], 2);
    EXPECT_EQ(p->rpg_class, 2);
    // The message before this one closed the design screen, so it has to be opened again or the
    // next one would be ignored.
    p->design_open = 1;
    send(body(OP_CLI_ACCEPT_DESIGN).u8(1).u8(5).b);
    EXPECT_EQ(p->design_sprites[0], 6);
    // The short message ended after the first body part. Hair colour 3 and class 2 are still those
    // of the previous design, yet the screen closes as after a full one.
    EXPECT_EQ(p->hair_colour, 3);
    EXPECT_EQ(p->rpg_class, 2);
    EXPECT_EQ(p->design_open, 0);
}

TEST_F(Messages, PrayersSwitchWithinTheirGroups)
{
    for (int i = 0; i < MAX_SKILL_ID; i++) {
        // Level 10 meets the highest requirement among the six prayers, so no refusal below can
        // come from the level.
        p->mob.stat_cur[i] = p->mob.stat_base[i] = 10;
    }
    send(body(OP_CLI_PRAYER_ON).u8(0).b);
    send(body(OP_CLI_PRAYER_ON).u8(3).b); // same group as 0
    // Prayer 2 belongs to another group and stays on beside 3. Prayer 0 went off when 3 was
    // switched on, so two prayers at 15 each drain 30; switching 3 off leaves 15.
    send(body(OP_CLI_PRAYER_ON).u8(2).b);
    EXPECT_EQ(p->prayers[0], 0);
    EXPECT_EQ(p->prayers[3], 1);
    EXPECT_EQ(p->prayers[2], 1);
    EXPECT_EQ(p->prayer_drain, 30);
    EXPECT_EQ(p->prayers_changed, 1);
    send(body(OP_CLI_PRAYER_OFF).u8(3).b);
    EXPECT_EQ(p->prayers[3], 0);
    EXPECT_EQ(p->prayer_drain, 15);

    p->in_duel = 1;
    p->duel_no_prayer = 1;
    // The switches above left this flag at 1, so it is lowered to show that the refusal raises it
    // again. A refused prayer is flagged as changed although none was switched, and the player
    // gets a message too.
    p->prayers_changed = 0;
    send(body(OP_CLI_PRAYER_ON).u8(4).b);
    EXPECT_EQ(p->prayers[4], 0);
    EXPECT_EQ(p->prayers_changed, 1);
    EXPECT_GT(p->output_len, 0);
}

TEST_F(Messages, OfferListEmptiesTheOfferAndFlagsThePartner)
{
    // Both players name each other and both have the window open. With this link in place an offer
    // counts, and the partner can be flagged about it.
    p->trading_player = 8;
    p->trade_open = 1;
    other->trading_player = 3;
    other->trade_open = 1;
    p->trade_count = 3;
    send(body(OP_CLI_TRADE_UPDATE).u8(0).b);
    EXPECT_EQ(p->trade_count, 0);
    EXPECT_EQ(other->trade_changed, 1);

    // A list cut short changes nothing and tells nobody.
    p->duel_target = 8;
    p->duel_open = 1;
    other->duel_target = 3;
    other->duel_open = 1;
    p->duel_count = 2;
    // The list announces two entries and carries one of 6 bytes. The count of 2 set by hand
    // survives, so the length must be checked before the old offer is thrown away.
    send(body(OP_CLI_DUEL_OFFER).u8(2).u16(0).u32(1).b);
    EXPECT_EQ(p->duel_count, 2);
    EXPECT_EQ(other->duel_changed, 0);

    // An entry naming no item, or an amount past the signed range, ends the
    // list there; what came before it stands and the partner is told.
    send(body(OP_CLI_DUEL_OFFER).u8(3).u16(2).u32(5).u16(500).u32(1).u16(0).u32(1).b);
    ASSERT_EQ(p->duel_count, 1);
    EXPECT_EQ(p->duel_stakes[0].id, 2);
    EXPECT_EQ(p->duel_stakes[0].amount, 5);
    EXPECT_EQ(other->duel_changed, 1);
    // 0x80000000 is 2147483648, one more than a signed 32-bit number can hold. The single stake
    // now has id 0 where it had id 2, which shows that a new list replaces the old one.
    send(body(OP_CLI_DUEL_OFFER).u8(2).u16(0).u32(1).u16(2).u32(0x80000000u).b);
    ASSERT_EQ(p->duel_count, 1);
    EXPECT_EQ(p->duel_stakes[0].id, 0);
}

TEST_F(Messages, LogoutLeavesWhenAllowed)
{
    // A fight blocks the logout. The refusal is a message of one byte, the opcode alone, and the
    // player is not marked for removal.
    p->mob.in_combat = 1;
    send(body(OP_CLI_LOGOUT).b);
    EXPECT_EQ(p->removal, 0);
    EXPECT_EQ(only_message(p), bytes{OP_SRV_LOGOUT_REJECT});
    p->output_len = 0;
    p->mob.in_combat = 0;
    send(body(OP_CLI_LOGOUT).b);
    EXPECT_EQ(p->removal, 1);
    EXPECT_EQ(only_message(p), bytes{OP_SRV_LOGOUT});
}

// The kit comes with the first design only: a class kit with experience and
// every stat for clients below revision 154, one kit for all from 154 on.
TEST_F(Messages, FirstDesignGivesTheKitOfTheRevision)
{
    const char* names[] = {"bronze short sword", "wooden shield", "bronze axe", "tinderbox", "cookedmeat"};
    for (const char* name : names) {
        item_config& item = g_server.item_configs.emplace_back();
        // The fixture already holds items 0 to 2, so these five get ids 3 to 7 in the order of
        // their names: sword 3, shield 4, axe 5, tinderbox 6 and meat 7. The kit checks below use
        // these numbers.
        item.id = static_cast<uint16_t>(g_server.item_configs.size() - 1);
        item.names[0] = name;
        item.name_count = 1;
        item.not_stackable = 1;
    }
    g_server.xp_multiplier = 1;
    // The last byte is the class, 1 here. Later parts of the test change that byte or cut it off
    // to act as other clients.
    bytes design = body(OP_CLI_ACCEPT_DESIGN).u8(1).u8(3).u8(4).u8(0).u8(5).u8(6).u8(7).u8(2).u8(1).b;

    p->xp_multiplier = 1;
    p->revision = 140;
    p->rpg_class = RPG_CLASS_NONE;
    p->design_open = 1;
    send(design);
    EXPECT_EQ(p->rpg_class, 1);
    // Two items come from the fixture and two from the class kit, the sword and the shield, which
    // land in slots 2 and 3.
    ASSERT_EQ(p->inv_count, 4);
    EXPECT_EQ(p->inventory[2].id, 3);
    EXPECT_EQ(p->inventory[3].id, 4);
    EXPECT_EQ(p->xp[SKILL_ATTACK], 700);
    EXPECT_EQ(p->xp[SKILL_HITS], 3000);
    std::vector<uint8_t> sent = opcodes_of(take_messages(p));
    EXPECT_NE(std::find(sent.begin(), sent.end(), OP_SRV_STATS), sent.end());

    // The class is set by now, so a second design changes the looks and nothing else: no more
    // items, no more experience and no new stats message.
    p->design_open = 1;
    send(design);
    EXPECT_EQ(p->inv_count, 4);
    EXPECT_EQ(p->xp[SKILL_ATTACK], 700);
    sent = opcodes_of(take_messages(p));
    EXPECT_EQ(std::find(sent.begin(), sent.end(), OP_SRV_STATS), sent.end());

    // A class without a kit still gets its stats.
    other->revision = 140;
    other->rpg_class = RPG_CLASS_NONE;
    other->design_open = 1;
    bytes no_kit = design;
    // No kit belongs to class 5, so this player, who started with an empty inventory, still has
    // one afterwards. The class is stored all the same.
    no_kit.back() = 5;
    process_game_packet(other, no_kit.data(), no_kit.size());
    EXPECT_EQ(other->inv_count, 0);
    EXPECT_EQ(other->rpg_class, 5);
    sent = opcodes_of(take_messages(other));
    EXPECT_NE(std::find(sent.begin(), sent.end(), OP_SRV_STATS), sent.end());

    // Newer clients send no class byte and all get the same kit.
    other->revision = 200;
    other->rpg_class = RPG_CLASS_NONE;
    // The first pass gives the three items of the common kit. The second runs with the class
    // already set to 0 and must leave the count at 3.
    for (int i = 0; i < 2; i++) {
        other->design_open = 1;
        // One byte less drops the class from the end, giving the 8-byte form of newer clients.
        process_game_packet(other, design.data(), design.size() - 1);
        EXPECT_EQ(other->rpg_class, 0);
        ASSERT_EQ(other->inv_count, 3);
        EXPECT_EQ(other->inventory[0].id, 5);
        EXPECT_EQ(other->inventory[2].id, 7);
    }
}

TEST_F(Messages, WearAndUnwearTheNamedSlot)
{
    // Item 0 becomes wearable with a power bonus of 4. The player's own bonus starts from 1, so it
    // is 5 while the item is worn and 1 after it is taken off. Item 2 in slot 1 has no wear flags,
    // and asking to wear it does nothing.
    g_server.item_configs[0].wear_flags = 16;
    g_server.item_configs[0].bonus_power = 4;
    send(body(OP_CLI_INV_WEAR).u16(0).b);
    EXPECT_EQ(p->inventory[0].worn, 1);
    EXPECT_EQ(p->bonus_power, 5);
    send(body(OP_CLI_INV_WEAR).u16(1).b); // nothing to wear
    EXPECT_EQ(p->inventory[1].worn, 0);
    send(body(OP_CLI_INV_UNWEAR).u16(0).b);
    EXPECT_EQ(p->inventory[0].worn, 0);
    EXPECT_EQ(p->bonus_power, 1);
}

// Walking away and closing a shop close every other window too.
TEST_F(Messages, WalkingAndShopCloseCloseTheWindows)
{
    p->bank_open = 1;
    p->trade_open = 1;
    p->trading_player = 8;
    send(body(OP_CLI_WALK_ENTITY).u16(LOC_X + 3).u16(LOC_Y).b);
    EXPECT_EQ(p->bank_open, 0);
    EXPECT_EQ(p->trade_open, 0);
    EXPECT_EQ(p->trading_player, -1);
    // The whole list is compared, so these two messages must come in this order with nothing else
    // beside them. Taking them also empties the queue for the check at the end of the test.
    EXPECT_EQ(opcodes_of(take_messages(p)), (std::vector<uint8_t>{OP_SRV_BANK_CLOSE, OP_SRV_TRADE_CLOSE}));

    // A walk that is refused closes nothing.
    p->bank_open = 1;
    p->script_busy = 1;
    send(body(OP_CLI_WALK_TILE).u16(LOC_X + 3).u16(LOC_Y).b);
    // The bank stays open on purpose: the shop close below needs another open window to close.
    EXPECT_EQ(p->bank_open, 1);
    p->script_busy = 0;

    // The client closed the shop itself: it is not told again.
    p->open_shop = &g_server.shop_configs.emplace_back();
    send(body(OP_CLI_SHOP_CLOSE).b);
    EXPECT_EQ(p->open_shop, nullptr);
    EXPECT_EQ(p->bank_open, 0);
    EXPECT_EQ(opcodes_of(take_messages(p)), std::vector<uint8_t>{OP_SRV_BANK_CLOSE});
    // The shop vector is not emptied by clear_world, and open_shop no longer points into it at
    // this point.
    g_server.shop_configs.clear();
}

} // namespace
