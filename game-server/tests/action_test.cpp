// The action processor with a real interpreter whose events record their
// calls: each kind waits until the player has arrived, runs its event once,
// drops or gives up when its target is gone, and respects the fighting,
// duel and busy rules; walking to a tile cancels a pending action.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <functional>
#include <string>
#include <vector>

#include "action.h"
#include "inventory.h"
#include "npc.h"
#include "player.h"
#include "protocol/incoming.h"
#include "protocol/opcodes.h"
#include "script.h"
#include "script_natives.h"
#include "server.h"
#include "server_world.h"
#include "support/tempdir.h"
#include "support/world_fixture.h"
#include "view.h"
#include "zone.h"

namespace {

// Lines recorded by the script, in call order. It is a global because record() is a plain function
// that gets a Lua state and no fixture. SetUp() empties it, but answering() does not, so a test
// that restarts the engine or checks a second event clears it by itself.
std::vector<std::string> g_calls;

// Called from the script as record(line) with one string. The 0 tells Lua that no results were
// pushed.
int record(lua_State* L)
{
    g_calls.emplace_back(script_arg_string(L, 1));
    return 0;
}

// The event functions look up the global `record` when they run, not when the script is loaded, so
// answering() can register this table after script_init() has returned.
const script_reg TEST_NATIVES[] = {{"record", record}};

// Every event the actions raise records its name and arguments (whole
// numbers without a fraction) and answers what `answers` holds for the line.
const char* RECORDING_SCRIPT = R"(
answers = {}
local events = {
  "talknpc", "opinv", "useinv", "useobj", "usenpc", "useloc", "usebound", "oploc1", "oploc2",
  "opbound1", "opbound2", "takeobj", "dropobj", "spellself", "spellplayer", "spellnpc",
  "spellinv", "spellobj", "spellloc", "tick", "process", "cancel", "cancel_multi",
}
for _, name in ipairs(events) do
  _G["script_engine_" .. name] = function(...)
    local parts = {name}
    for i = 1, select("#", ...) do
      local v = select(i, ...)
      if math.type(v) == "float" and v == math.floor(v) then v = math.tointeger(v) end
      parts[#parts + 1] = tostring(v)
    end
    local line = table.concat(parts, " ")
    if name ~= "tick" and name ~= "process" then record(line) end
    return answers[line]
  end
end
)";

// The packets in the walking test send x as a zero byte and a low byte, so X - 2 and X + 3 must
// stay below 256. 120 is also the first column of zone 15 (120 / 8), which puts targets up to X +
// 7 in the player's own zone while a walk west leaves it.
constexpr int X = 120;
constexpr int Y = 300;                       // in the wilderness, where players may fight
// Shows up as the last number of recorded lines such as "talknpc 1 chicken 5", and is sent as the
// low byte of the slot in the talk packet.
constexpr int NPC_SLOT = 5;

// The values 0, 1 and 2 index item_configs directly, so coins are item 0. SetUp() marks the axe
// and the rock as not stackable and leaves the coins able to join a stack.
enum : uint16_t { ITEM_COINS, ITEM_AXE, ITEM_ROCK };

// Drives player_process_action() against a small world and reads the outcome from three places:
// the player's fields, the chat lines it was sent and the event lines in g_calls. A test places
// its targets, fills the action fields through the set_ helpers, then either runs the action
// alone, with the player standing still, or runs whole ticks in which it also walks. The script's
// answer decides whether the server goes on with its default result, and answering() must run
// before the action to change it. Tables reuse one player, so each loop puts back the state that
// its rows alter.
class ActionTest : public world_fixture {
public:
    // The rows of the tables below set their worlds up through these.
    using world_fixture::add_npc;
    using world_fixture::add_player;
    using world_fixture::place;

protected:
    // The base fixture comes first because the configs and the player below need its world. The
    // working directory moves to the temporary directory before answering() writes the script and
    // starts the engine there.
    void SetUp() override
    {
        world_fixture::SetUp();
        cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        answering({});
        g_calls.clear();

        name(g_server.item_configs[ITEM_COINS], "coins");
        name(g_server.item_configs[ITEM_AXE], "axe").not_stackable = 1;
        name(g_server.item_configs[ITEM_ROCK], "rock").not_stackable = 1;
        name(g_server.loc_configs[LOC_TREE], "tree");
        name(g_server.bound_configs[BOUND_DOOR_OPEN], "doorframe");
        spell_config wind;
        wind.name = "wind";
        wind.level = 1;
        // set_action() stores a pointer to element 0 of this vector, so the vector must not be
        // reassigned while an action still refers to it.
        g_server.spell_configs.assign(1, wind);
        g_server.skip_reagents = 1;
        g_server.spell_timer = 0;

        // Slot 1 is the "1" that follows the event name in every expected line.
        p = add_player(1, X, Y);
        p->mob.stat_cur[SKILL_MAGIC] = 99;
        p->mob.stat_base[SKILL_MAGIC] = 99;
        // Two entries make slot 2 the first one past the inventory. The rows about a slot that is
        // gone use exactly that number.
        p->inv_count = 2;
        p->inventory[0] = {ITEM_COINS, 10, 0};
        p->inventory[1] = {ITEM_AXE, 1, 0};
    }

    // g_server outlives the test, so what SetUp() put there is taken out again. The server's Lua
    // pointer goes before the state is closed, and the old working directory is restored before
    // dir_ is destroyed with the fixture.
    void TearDown() override
    {
        g_server.lua = nullptr;
        L_.reset();
        std::filesystem::current_path(cwd_);
        g_server.spell_configs.clear();
        g_server.skip_reagents = 0;
        world_fixture::TearDown();
    }

public:
    // Returns the config it was given, so the caller can set another field in the same statement.
    // This and the members below are public because the table lambdas reach them through an
    // ActionTest pointer, which would not give a derived test class access to protected members.
    template <typename C>
    static C& name(C& config, const char* text)
    {
        config.names[0] = text;
        config.name_count = 1;
        return config;
    }

    // A walk of one waypoint that has not ended.
    static void walk(player* q, int x, int y)
    {
        // A walk counts as unfinished while path_pos is below path_len, here 0 of 1. Nothing moves
        // until player_process_movement() runs, so tests that process just the action keep the
        // player in place, and they end the walk by hand by setting path_pos to path_len.
        q->mob.path_x[0] = static_cast<uint16_t>(x);
        q->mob.path_y[0] = static_cast<uint16_t>(y);
        q->mob.path_pos = 0;
        q->mob.path_len = 1;
    }

    // The player's action, then its walk, as one tick does.
    void tick()
    {
        // With the action first, a step taken in this tick is seen by the action in the next one.
        // That is why arriving after three steps gives an event on tick 4, not on tick 3.
        player_process_action(p);
        player_process_movement(p);
        end_tick();
    }

    // Ticks until an event was recorded or the limit ran out.
    int ticks_until_called(int limit)
    {
        // Counts from 1, so the result is the number of the tick that recorded something. g_calls
        // must be empty on entry: an old line would make the first tick look like the one that
        // called.
        for (int i = 1; i <= limit; i++) {
            tick();
            if (!g_calls.empty()) {
                return i;
            }
        }
        return -1;
    }

    // The chat-box lines the player was sent since the last call.
    static std::vector<std::string> told(player* q)
    {
        std::vector<std::string> out;
        // The first byte of a frame is its opcode and the rest is the text without a terminator.
        // Frames of other kinds are taken too and dropped, so a test that needs them has to read
        // them before calling this.
        for (const auto& frame : take_frames(q)) {
            if (!frame.empty() && frame[0] == OP_SRV_MESSAGE) {
                out.emplace_back(frame.begin() + 1, frame.end());
            }
        }
        return out;
    }

    // Starts the engine again with these lines answered true.
    void answering(std::initializer_list<std::string> lines)
    {
        std::string text = RECORDING_SCRIPT;
        // Each line becomes a key of the Lua table `answers` and must match the recorded text
        // exactly, arguments included. It is pasted between double quotes without escaping, so it
        // may hold no quote or backslash. Lines not listed answer nil.
        for (const std::string& line : lines) {
            text += "answers[\"" + line + "\"] = true\n";
        }
        dir_.write("lua/script.lua", text);
        // The server's copy of the pointer is cleared before reset() closes the old state, so it
        // does not refer to a closed one if the new engine fails to start.
        g_server.lua = nullptr;
        L_.reset(script_init(&g_server));
        // A failed ASSERT leaves answering() but not the test that called it. The test then goes
        // on with g_server.lua still null.
        ASSERT_NE(L_, nullptr);
        script_register(L_.get(), TEST_NATIVES);
        g_server.lua = L_.get();
    }

    // Uses the slot that set_action() names, so an NPC added here is the target of any NPC action
    // without further setup.
    npc* add_target(int x, int y, uint16_t type = NPC_CHICKEN)
    {
        return add_npc(NPC_SLOT, x, y, type);
    }

    // Fills the fields shared by the kinds with one set of defaults: NPC slot 5, the only spell,
    // the axe in slot 1 as the item used and the coins in slot 0 as the second item. A row that
    // wants another value must write it after this call, or it is overwritten. action_player is
    // not touched, so player actions set it themselves.
    static void set_action(player* q, uint8_t kind)
    {
        q->action = kind;
        q->action_spell = &g_server.spell_configs[0];
        q->action_npc = NPC_SLOT;
        q->action_slot = 1;
        q->action_slot2 = 0;
    }

    // The item is named by number and tile, not by a position in the ground item list, so the
    // action can be set up whether or not such an item lies there.
    static void set_item_action(player* q, uint8_t kind, int x, int y, uint16_t item)
    {
        set_action(q, kind);
        q->action_item = item;
        q->action_item_x = static_cast<uint16_t>(x);
        q->action_item_y = static_cast<uint16_t>(y);
    }

    // Writes the same tile into the loc and the bound fields, which lets one helper serve both
    // families. The direction matters to bounds alone, where it must equal the direction of the
    // placed bound for the look-up to find it.
    static void set_place_action(player* q, uint8_t kind, int x, int y, uint8_t dir = 0)
    {
        set_action(q, kind);
        q->action_loc_x = q->action_bound_x = static_cast<uint16_t>(x);
        q->action_loc_y = q->action_bound_y = static_cast<uint16_t>(y);
        q->action_bound_dir = dir;
    }

    // The item goes into the server's own list and not into a zone, so zone_grid_clear() leaves it
    // behind. Tables that call this empty g_server.ground_items between rows.
    static void put_item(int x, int y, uint16_t item, int amount = 1)
    {
        ASSERT_EQ(server_add_ground_item(&g_server, nullptr, x, y, item, amount, 1000), 0);
    }

    // A null result means that the loc was refused, for example because its number has no
    // definition, and fails the test here instead of later as an action without a target.
    static void put_tree(int x, int y)
    {
        ASSERT_NE(zone_set_loc(&g_server, zone_loc{LOC_TREE, LOC_TREE, static_cast<uint16_t>(x),
                                                   static_cast<uint16_t>(y), 0}),
                  nullptr);
    }

    // Direction 1 is the edge between x - 1 and x. A frame at X + 3 can therefore be used from X +
    // 2 on one side and from X + 3 on the other, and the arrival table tries both.
    static void put_doorframe(int x, int y, uint8_t dir)
    {
        ASSERT_NE(zone_set_bound(&g_server, zone_bound{BOUND_DOOR_OPEN, static_cast<uint16_t>(x),
                                                       static_cast<uint16_t>(y), dir}),
                  nullptr);
    }

    // Without a space find() gives npos, and substr() then returns the whole line.
    static std::string first_word(const std::string& line)
    {
        return line.substr(0, line.find(' '));
    }

    tempdir dir_;
    std::filesystem::path cwd_;
    // Owns the Lua state. g_server.lua is a borrowed copy that has to be cleared before this is
    // reset.
    script_state_ptr L_;
    player* p = nullptr;
};


using lines = std::vector<std::string>;

TEST_F(ActionTest, TalkingWalksToTheNpcAndTalksOnceBesideIt)
{
    // No path is set in this test, so it is the pending talk that brings the player over. The NPC
    // stands four tiles off and the player stops at X + 3, next to it and not on its tile.
    npc* n = add_target(X + 4, Y);
    set_action(p, ACTION_NPC_TALK);
    // three steps bring the player beside the NPC; the fourth tick talks
    EXPECT_EQ(ticks_until_called(10), 4);
    EXPECT_EQ(g_calls, lines{"talknpc 1 chicken 5"});
    EXPECT_EQ(p->mob.x, X + 3);
    EXPECT_EQ(p->action, ACTION_NONE);
    EXPECT_EQ(p->mob.approach_npc, -1);
    // The script answered nil, so the server sends its own refusal and the NPC is not tied to the
    // player. The next test answers true and expects the opposite of both.
    EXPECT_EQ(told(p), lines{"The chicken does not appear interested in talking"});
    EXPECT_EQ(n->talk_player, -1);
    g_calls.clear();
    EXPECT_EQ(ticks_until_called(3), -1) << "the talk ran once";
}

TEST_F(ActionTest, AnNpcBesideThePlayerTalksAtOnceAndStopsTheWalk)
{
    answering({"talknpc 1 chicken 5"});
    npc* n = add_target(X + 1, Y);
    // The walk leads west, away from the NPC. Had a step been taken in the same tick the player
    // would stand at X - 1, so the unchanged x shows that the talk ended the path first.
    walk(p, X - 3, Y);
    set_action(p, ACTION_NPC_TALK);
    tick();
    EXPECT_EQ(g_calls, lines{"talknpc 1 chicken 5"});
    EXPECT_EQ(p->mob.x, X);
    EXPECT_EQ(p->mob.path_len, 0);
    EXPECT_EQ(n->talk_player, 1);
    EXPECT_EQ(p->mob.dir, 2) << "faces the NPC to the east";
    EXPECT_TRUE(told(p).empty());
}

TEST_F(ActionTest, AWallBetweenWaitsForTheWalkThenDropsTheTalk)
{
    add_target(X + 1, Y);
    // The bit on (X, Y) closes the edge toward X + 1, so the NPC is on the next tile but cannot be
    // reached.
    zone_collision_set(&g_server, X, Y, COLL_WALL_X);
    walk(p, X, Y + 1);
    set_action(p, ACTION_NPC_TALK);
    player_process_action(p);
    EXPECT_EQ(p->action, ACTION_NPC_TALK) << "still walking: waits";
    // Ends the walk without moving the player. The wall is still between them, and with no walk
    // left to wait for, the action is dropped.
    p->mob.path_pos = p->mob.path_len;
    player_process_action(p);
    EXPECT_EQ(p->action, ACTION_NONE);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ActionTest, AnNpcOnThePlayersTileStepsAsideAfterAgreeingToTalk)
{
    // tile 127 is the last of its zone: a step east changes zone
    struct {
        const char* name;
        bool east_blocked;
        int x;
        uint8_t dir;
    } rows[] = {{"east", false, 128, 2}, {"west", true, 126, 6}};
    int slot = NPC_SLOT;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets its own slot and its own strip of the map, y 300 for slot 5 and y 310 for
        // slot 6, so the NPC and the blocked tile of one row cannot disturb the other.
        int y = Y + 10 * (slot - NPC_SLOT);
        answering({"talknpc 1 chicken " + std::to_string(slot)});
        g_calls.clear();
        npc* n = add_npc(slot, 127, y);
        place(p, 127, y);
        if (r.east_blocked) {
            zone_collision_set(&g_server, 128, y, COLL_BLOCK);
        }
        set_action(p, ACTION_NPC_TALK);
        // set_action() wrote NPC_SLOT, which is right for the first row alone.
        p->action_npc = static_cast<uint16_t>(slot);
        player_process_action(p);
        EXPECT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(n->mob.x, r.x);
        EXPECT_EQ(n->mob.y, y);
        // zone_npc_at() searches the list of the zone that holds the tile. For x 128 this passes
        // only if the NPC also moved from the list of zone 15 to that of zone 16; changing its
        // coordinates alone would not do.
        EXPECT_TRUE(zone_npc_at(&g_server, r.x, y, false));
        EXPECT_FALSE(zone_npc_at(&g_server, 127, y, false));
        EXPECT_EQ(p->mob.dir, r.dir);
        end_tick();
        slot++;
    }
}

TEST_F(ActionTest, ABusyNpcIsNotAsked)
{
    add_target(X + 1, Y)->busy = 1;
    set_action(p, ACTION_NPC_TALK);
    player_process_action(p);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(told(p), lines{"chicken is busy at the moment"});
    EXPECT_EQ(p->action, ACTION_NONE);
}

// A target that is gone drops the action; for casts, bounds and locs the
// walk toward it ends too.
TEST_F(ActionTest, TargetsThatAreGoneDropOrGiveUp)
{
    struct row {
        const char* name;
        std::function<void(ActionTest*)> setup;
        // True when the walk must end along with the action, seen as path_len falling from 1 to 0.
        bool gives_up;
    };
    const row rows[] = {
        {"talk, empty slot", [](ActionTest* t) { set_action(t->p, ACTION_NPC_TALK); }, false},
        {"use on npc, respawning",
         [](ActionTest* t) {
             t->add_target(X + 1, Y)->respawn_timer = 5;
             set_action(t->p, ACTION_NPC_USEWITH);
         },
         false},
        {"use on npc, slot gone",
         [](ActionTest* t) {
             t->add_target(X + 1, Y);
             set_action(t->p, ACTION_NPC_USEWITH);
             // Slots 0 and 1 are filled, so 2 names no item. The NPC is there and in reach, which
             // leaves the missing item as the reason for the drop.
             t->p->action_slot = 2;
         },
         false},
        {"attack npc", [](ActionTest* t) { set_action(t->p, ACTION_NPC_ATTACK); }, false},
        {"cast on npc", [](ActionTest* t) { set_action(t->p, ACTION_NPC_CAST); }, true},
        {"attack player",
         [](ActionTest* t) {
             set_action(t->p, ACTION_PLAYER_ATTACK);
             t->p->action_player = 9;
         },
         false},
        {"attack self",
         [](ActionTest* t) {
             set_action(t->p, ACTION_PLAYER_ATTACK);
             t->p->action_player = 1;
         },
         false},
        {"cast on player",
         [](ActionTest* t) {
             set_action(t->p, ACTION_PLAYER_CAST);
             t->p->action_player = 9;
         },
         true},
        {"take", [](ActionTest* t) { set_item_action(t->p, ACTION_ITEM_TAKE, X, Y, ITEM_COINS); }, false},
        {"use on item", [](ActionTest* t) { set_item_action(t->p, ACTION_ITEM_USEWITH, X, Y, ITEM_COINS); },
         false},
        {"cast on item", [](ActionTest* t) { set_item_action(t->p, ACTION_ITEM_CAST, X, Y, ITEM_COINS); },
         false},
        {"bound", [](ActionTest* t) { set_place_action(t->p, ACTION_BOUND_OP1, X, Y, 1); }, true},
        {"use on bound, slot gone",
         [](ActionTest* t) {
             put_doorframe(X, Y, 1);
             set_place_action(t->p, ACTION_BOUND_USEWITH, X, Y, 1);
             t->p->action_slot = 2;
         },
         true},
        {"loc", [](ActionTest* t) { set_place_action(t->p, ACTION_LOC_OP2, X, Y); }, true},
        {"use on loc, slot gone",
         [](ActionTest* t) {
             put_tree(X, Y);
             set_place_action(t->p, ACTION_LOC_USEWITH, X, Y);
             t->p->action_slot = 2;
         },
         true},
        {"cast on loc", [](ActionTest* t) { set_place_action(t->p, ACTION_LOC_CAST, X, Y); }, true},
        {"drop", [](ActionTest* t) { set_action(t->p, ACTION_INV_DROP), t->p->action_slot = 2; }, false},
        {"inventory command", [](ActionTest* t) { set_action(t->p, ACTION_INV_OP1), t->p->action_slot = 2; },
         false},
        {"use on inventory item", [](ActionTest* t) { set_action(t->p, ACTION_INV_USEWITH), t->p->action_slot2 = 2; },
         false},
        {"cast on inventory item",
         [](ActionTest* t) { set_action(t->p, ACTION_INV_CAST), t->p->action_slot = 2; }, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Clearing the grid also frees the player list of the zone the player stood in, so place()
        // has to follow it.
        zone_grid_clear();
        g_server.npcs[NPC_SLOT] = nullptr;
        place(p, X, Y);
        walk(p, X - 5, Y);
        r.setup(this);
        player_process_action(p);
        EXPECT_EQ(p->action, ACTION_NONE);
        EXPECT_EQ(p->mob.path_len, r.gives_up ? 0 : 1);
        // The streamed text is evaluated only when the check fails, that is when g_calls holds a
        // line, so front() is not called on an empty vector.
        EXPECT_TRUE(g_calls.empty()) << g_calls.front();
        EXPECT_TRUE(told(p).empty());
        g_calls.clear();
    }
}

// Each kind that needs the player somewhere waits while it is not there (and,
// for locs, until the walk has ended), then runs its event once.
TEST_F(ActionTest, ActionsOnTheWorldRunOnlyOnArrival)
{
    struct row {
        const char* name;
        std::function<void(ActionTest*)> setup;
        int far_x;
        int near_x;
        // For the loc kinds being beside the target is not enough, and the loop adds a step that
        // expects them to wait there with the walk unfinished.
        bool waits_for_walk_end;
        const char* event;
    };
    // far_x and near_x sit on both sides of the limit where the kind has a range. The item to cast
    // on lies at X + 6: from X + 1, five tiles off, the cast waits, and from X + 2, four off, it
    // runs. Casts on an NPC or a player wait at four tiles and run at three.
    const row rows[] = {
        {"take", [](ActionTest* t) { put_item(X + 3, Y, ITEM_COINS), set_item_action(t->p, ACTION_ITEM_TAKE, X + 3, Y, ITEM_COINS); },
         X, X + 3, false, "takeobj"},
        {"use on item",
         [](ActionTest* t) { put_item(X + 3, Y, ITEM_COINS), set_item_action(t->p, ACTION_ITEM_USEWITH, X + 3, Y, ITEM_COINS); },
         X, X + 3, false, "useobj"},
        {"cast on item",
         [](ActionTest* t) { put_item(X + 6, Y, ITEM_COINS), set_item_action(t->p, ACTION_ITEM_CAST, X + 6, Y, ITEM_COINS); },
         X + 1, X + 2, false, "spellobj"},
        {"bound 1", [](ActionTest* t) { put_doorframe(X + 3, Y, 1), set_place_action(t->p, ACTION_BOUND_OP1, X + 3, Y, 1); },
         X, X + 2, false, "opbound1"},
        {"bound 2", [](ActionTest* t) { put_doorframe(X + 3, Y, 1), set_place_action(t->p, ACTION_BOUND_OP2, X + 3, Y, 1); },
         X, X + 3, false, "opbound2"},
        {"use on bound",
         [](ActionTest* t) { put_doorframe(X + 3, Y, 1), set_place_action(t->p, ACTION_BOUND_USEWITH, X + 3, Y, 1); },
         X, X + 2, false, "usebound"},
        {"loc 1", [](ActionTest* t) { put_tree(X + 4, Y), set_place_action(t->p, ACTION_LOC_OP1, X + 4, Y); },
         X, X + 3, true, "oploc1"},
        {"loc 2", [](ActionTest* t) { put_tree(X + 4, Y), set_place_action(t->p, ACTION_LOC_OP2, X + 4, Y); },
         X, X + 5, true, "oploc2"},
        {"use on loc", [](ActionTest* t) { put_tree(X + 4, Y), set_place_action(t->p, ACTION_LOC_USEWITH, X + 4, Y); },
         X, X + 3, true, "useloc"},
        {"cast on loc", [](ActionTest* t) { put_tree(X + 4, Y), set_place_action(t->p, ACTION_LOC_CAST, X + 4, Y); },
         X, X + 3, true, "spellloc"},
        {"cast on npc", [](ActionTest* t) { t->add_target(X + 6, Y), set_action(t->p, ACTION_NPC_CAST); },
         X + 2, X + 3, false, "spellnpc"},
        {"cast on player",
         [](ActionTest* t) {
             t->add_player(2, X + 6, Y);
             set_action(t->p, ACTION_PLAYER_CAST);
             t->p->action_player = 2;
         },
         X + 2, X + 3, false, "spellplayer"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zone_grid_clear();
        g_server.ground_items.clear();
        g_server.npcs[NPC_SLOT] = nullptr;
        g_server.players[2] = nullptr;
        // Keeps a delay left by the cast of an earlier row from holding back the cast of this one.
        p->spell_delay = 0;
        place(p, r.far_x, Y);
        r.setup(this);
        // Gives the player an unfinished path without moving it. The loop then jumps it with
        // place(), which leaves the path alone, so position and end of walk can be tested apart.
        walk(p, r.near_x, Y);
        player_process_action(p);
        EXPECT_NE(p->action, ACTION_NONE) << "far away: waits";
        if (r.waits_for_walk_end) {
            place(p, r.near_x, Y);
            player_process_action(p);
            EXPECT_NE(p->action, ACTION_NONE) << "beside it but still walking: waits";
        }
        place(p, r.near_x, Y);
        p->mob.path_pos = p->mob.path_len;
        EXPECT_TRUE(g_calls.empty());
        player_process_action(p);
        EXPECT_EQ(p->action, ACTION_NONE);
        // An ASSERT, because front() on the next line needs at least one element.
        ASSERT_FALSE(g_calls.empty());
        EXPECT_EQ(first_word(g_calls.front()), r.event) << g_calls.front();
        for (const std::string& line : g_calls) {
            EXPECT_EQ(first_word(line), r.event) << "nothing else ran";
        }
        told(p);
        g_calls.clear();
    }
}

TEST_F(ActionTest, WalkingToATileCancelsThePendingActionAndWalkingToAnEntityDoesNot)
{
    add_target(X + 3, Y);
    // Opcode, then the slot as two bytes with the high one first. The walk packets carry x and y
    // in the same way: 300 is sent as 1 and 44, since 1 * 256 + 44 = 300.
    const std::vector<uint8_t> talk = {OP_CLI_NPC_TALK, 0, NPC_SLOT};
    const std::vector<uint8_t> to_tile = {OP_CLI_WALK_TILE, 0, X - 2, Y >> 8, Y & 0xFF};
    const std::vector<uint8_t> to_npc = {OP_CLI_WALK_ENTITY, 0, X + 3, Y >> 8, Y & 0xFF};

    process_game_packet(p, talk.data(), talk.size());
    EXPECT_EQ(p->action, ACTION_NPC_TALK);
    process_game_packet(p, to_tile.data(), to_tile.size());
    EXPECT_EQ(p->action, ACTION_NONE);
    // The player does walk during these ticks, but the talk was cancelled and must not come back,
    // even with the NPC still standing there.
    EXPECT_EQ(ticks_until_called(6), -1);

    process_game_packet(p, to_npc.data(), to_npc.size());
    process_game_packet(p, talk.data(), talk.size());
    EXPECT_GT(ticks_until_called(10), 0);
    EXPECT_EQ(g_calls, lines{"talknpc 1 chicken 5"});
    EXPECT_TRUE(mob_within_range(&p->mob, X + 3, Y, ACTION_NPC_REACH));
}

TEST_F(ActionTest, DroppingWaitsForTheWalkToEnd)
{
    walk(p, X + 2, Y);
    set_action(p, ACTION_INV_DROP);
    // two steps, a tick for the walk to be cleared, then the drop
    EXPECT_EQ(ticks_until_called(10), 4);
    EXPECT_EQ(g_calls, lines{"dropobj 1 axe"});
    EXPECT_EQ(p->mob.x, X + 2);
    EXPECT_EQ(p->inv_count, 1);
    ASSERT_EQ(g_server.ground_items.size(), 1u);
    const ground_item& dropped = g_server.ground_items[0];
    EXPECT_EQ(dropped.item, ITEM_AXE);
    EXPECT_EQ(dropped.amount, 1);
    // The item lies where the walk ended, not at X where the drop was asked for.
    EXPECT_EQ(dropped.x, X + 2);
    EXPECT_EQ(dropped.y, Y);
    EXPECT_EQ(dropped.owner, p->username);
    EXPECT_EQ(dropped.lifetime, ACTION_DROP_LIFETIME);
}

TEST_F(ActionTest, ADropTheScriptClaimsOrAnOpenWindowKeepsTheItem)
{
    answering({"dropobj 1 coins"});
    set_action(p, ACTION_INV_DROP);
    p->trade_open = 1;
    player_process_action(p);
    EXPECT_EQ(p->action, ACTION_INV_DROP) << "waits while the trade window is open";
    p->trade_open = 0;
    // The action is still pending, so its slot can be switched to the coins, the item whose line
    // the script was told to claim.
    p->action_slot = 0;
    player_process_action(p);
    EXPECT_EQ(g_calls, lines{"dropobj 1 coins"});
    EXPECT_EQ(p->action, ACTION_NONE);
    // A true answer means that the script has dealt with the drop, so the server neither removes
    // the coins nor puts any on the ground.
    EXPECT_EQ(p->inv_count, 2);
    EXPECT_TRUE(g_server.ground_items.empty());
}

TEST_F(ActionTest, TakingNeedsRoomUnlessTheItemJoinsAStack)
{
    struct {
        const char* name;
        uint16_t ground;
        bool full;
        const char* claimed;             // takeobj line the script answers
        int inv_count;
        int coins;
        bool still_on_ground;
    } rows[] = {
        {"room", ITEM_AXE, false, nullptr, 3, 10, false},
        {"full, joins the coins", ITEM_COINS, true, nullptr, 30, 15, false},
        {"full, not stackable", ITEM_AXE, true, nullptr, 30, 10, true},
        {"script takes care of it", ITEM_AXE, false, "takeobj 1 axe 120 300", 2, 10, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A null `claimed` must not be turned into a std::string, so those rows pass an empty
        // list.
        answering(r.claimed ? std::initializer_list<std::string>{r.claimed} : std::initializer_list<std::string>{});
        g_calls.clear();
        g_server.ground_items.clear();
        p->inv_count = 2;
        p->inventory[0] = {ITEM_COINS, 10, 0};
        p->inventory[1] = {ITEM_AXE, 1, 0};
        if (r.full) {
            // Rocks fill the remaining slots because they do not stack and differ from both items
            // on the ground, which leaves the coins in slot 0 as the one stack that can grow.
            for (int i = 2; i < MAX_INV_SIZE; i++) {
                p->inventory[i] = {ITEM_ROCK, 1, 0};
            }
            p->inv_count = MAX_INV_SIZE;
        }
        put_item(X, Y, r.ground, r.ground == ITEM_COINS ? 5 : 1);
        set_item_action(p, ACTION_ITEM_TAKE, X, Y, r.ground);
        player_process_action(p);
        EXPECT_EQ(p->action, ACTION_NONE);
        EXPECT_EQ(p->inv_count, r.inv_count);
        EXPECT_EQ(p->inventory[0].amount, r.coins);
        EXPECT_EQ(g_server.ground_items.size(), r.still_on_ground ? 1u : 0u);
        told(p);
    }
}

TEST_F(ActionTest, FightingDuelsAndBusyPlayersHoldActionsBack)
{
    struct row {
        const char* name;
        std::function<void(player*)> state;
        uint8_t kind;
        // `said` and `called` are compared as whole lists, so an empty one demands silence. The
        // rows tell a refusal with a message from one without, and show that a self cast is still
        // allowed while fighting.
        lines said;
        lines called;
    };
    const row rows[] = {
        {"talk while fighting", [](player* q) { q->mob.in_combat = 1; }, ACTION_NPC_TALK,
         {"You can't do that whilst you are fighting"}, {}},
        {"take while fighting", [](player* q) { q->mob.in_combat = 1; }, ACTION_ITEM_TAKE,
         {"You can't do that whilst you are fighting"}, {}},
        {"attack while fighting", [](player* q) { q->mob.in_combat = 1; }, ACTION_NPC_ATTACK,
         {"You are already busy fighting!"}, {}},
        {"attack a player while fighting", [](player* q) { q->mob.in_combat = 1; }, ACTION_PLAYER_ATTACK,
         {"You are already busy fighting!"}, {}},
        {"self cast while fighting", [](player* q) { q->mob.in_combat = 1; }, ACTION_SELF_CAST, {},
         {"spellself 1 wind"}},
        {"self cast in a duel", [](player* q) { q->in_duel = 1; }, ACTION_SELF_CAST,
         {"You can't do that during a duel!"}, {}},
        {"self cast while the script holds the player", [](player* q) { q->script_busy = 1; },
         ACTION_SELF_CAST, {}, {}},
        {"command while the script holds the player", [](player* q) { q->script_busy = 1; },
         ACTION_INV_OP1, {}, {}},
        {"talk while designing", [](player* q) { q->design_open = 1; }, ACTION_NPC_TALK, {}, {}},
    };
    // NPC and second player stand one tile away, so distance is not what holds back the talk and
    // attack rows. No item is put down for the take row: its message has to come before the item
    // is looked up.
    add_target(X + 1, Y);
    add_player(2, X + 1, Y);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        p->mob.in_combat = 0;
        p->in_duel = 0;
        p->script_busy = 0;
        p->design_open = 0;
        p->spell_delay = 0;
        r.state(p);
        set_action(p, r.kind);
        p->action_player = 2;
        player_process_action(p);
        EXPECT_EQ(p->action, ACTION_NONE);
        EXPECT_EQ(told(p), r.said);
        EXPECT_EQ(g_calls, r.called);
        EXPECT_EQ(p->mob.combat_npc, -1);
        EXPECT_EQ(p->mob.combat_player, -1);
        g_calls.clear();
    }
}

TEST_F(ActionTest, AttacksNameTheTargetAndARangedWeaponStopsInRange)
{
    projectile_config bow;
    bow.range = 5;
    struct {
        const char* name;
        uint8_t kind;
        uint16_t npc_type;
        const projectile_config* weapon;
        int target_x;
        const char* said;
        int16_t combat_npc;
        int16_t combat_player;
        // Whether the walk toward the target goes on after the attack starts. With the bow's range
        // of 5 a target at X + 5 ends it, while one at X + 6 is attacked too but leaves the path
        // in place.
        bool walk_kept;
    } rows[] = {
        {"melee npc", ACTION_NPC_ATTACK, NPC_CHICKEN, nullptr, X + 3, nullptr, NPC_SLOT, -1, true},
        {"peaceful npc", ACTION_NPC_ATTACK, NPC_COW, nullptr, X + 3, "I can't attack that", -1, -1, true},
        {"bow in range", ACTION_NPC_ATTACK, NPC_CHICKEN, &bow, X + 5, nullptr, NPC_SLOT, -1, false},
        {"bow out of range", ACTION_NPC_ATTACK, NPC_CHICKEN, &bow, X + 6, nullptr, NPC_SLOT, -1, true},
        {"player", ACTION_PLAYER_ATTACK, NPC_CHICKEN, nullptr, X + 3, nullptr, -1, 2, true},
        {"player with a bow in range", ACTION_PLAYER_ATTACK, NPC_CHICKEN, &bow, X + 4, nullptr, -1, 2, false},
    };
    g_server.npc_configs[NPC_COW].aggression = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zone_grid_clear();
        place(p, X, Y);
        add_npc(NPC_SLOT, r.target_x, Y, r.npc_type);
        add_player(2, r.target_x, Y);
        p->projectile = r.weapon;
        // A started attack leaves its target in these fields, so without the reset the peaceful
        // row would still see the NPC of the row before it.
        p->mob.combat_npc = -1;
        p->mob.combat_player = -1;
        walk(p, r.target_x, Y);
        set_action(p, r.kind);
        p->action_player = 2;
        player_process_action(p);
        EXPECT_EQ(p->action, ACTION_NONE);
        EXPECT_EQ(p->mob.combat_npc, r.combat_npc);
        EXPECT_EQ(p->mob.combat_player, r.combat_player);
        EXPECT_EQ(p->mob.path_len, r.walk_kept ? 1 : 0);
        EXPECT_EQ(told(p), r.said ? lines{r.said} : lines{});
    }
    // `bow` lives on this function's stack while the player lasts until TearDown(), so the pointer
    // must go before the function returns.
    p->projectile = nullptr;
}

TEST_F(ActionTest, SpellsNeedAClearShotAndTheDuelsConsent)
{
    struct row {
        const char* name;
        std::function<void(ActionTest*)> setup;
        lines said;
    };
    const row rows[] = {
        {"npc behind a wall",
         [](ActionTest* t) {
             t->add_target(X + 2, Y);
             // Closes the edge between X and X + 1 for shots but not for walking. The target at X
             // + 2 is within casting range, so the wall is the sole reason for the refusal.
             zone_collision_set(&g_server, X, Y, COLL_SHOT_WALL_X);
             set_action(t->p, ACTION_NPC_CAST);
         },
         {"I can't get a clear shot from here"}},
        {"peaceful npc",
         [](ActionTest* t) {
             t->add_target(X + 2, Y, NPC_COW);
             set_action(t->p, ACTION_NPC_CAST);
         },
         {"I can't attack that"}},
        {"item behind a wall",
         [](ActionTest* t) {
             put_item(X + 2, Y, ITEM_COINS);
             zone_collision_set(&g_server, X, Y, COLL_SHOT_WALL_X);
             set_item_action(t->p, ACTION_ITEM_CAST, X + 2, Y, ITEM_COINS);
         },
         {"@que@I can't see the object from here"}},
        {"player behind a wall",
         [](ActionTest* t) {
             t->add_player(2, X + 2, Y);
             zone_collision_set(&g_server, X, Y, COLL_SHOT_WALL_X);
             set_action(t->p, ACTION_PLAYER_CAST);
             t->p->action_player = 2;
         },
         {"I can't get a clear shot from here"}},
        {"duel without magic",
         [](ActionTest* t) {
             t->add_player(2, X + 2, Y);
             t->p->in_duel = 1;
             t->p->duel_no_magic = 1;
             set_action(t->p, ACTION_PLAYER_CAST);
             t->p->action_player = 2;
         },
         {"@yel@Magic cannot be used during this duel!"}},
    };
    g_server.npc_configs[NPC_COW].aggression = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zone_grid_clear();
        // The collision bytes belong to the server, and freeing the zones does not reset bits set
        // straight into them. Without this the wall of the first row would stand in the later
        // ones. sizeof covers the grid because the member is an array, not a pointer.
        std::memset(g_server.collision, 0, sizeof(g_server.collision));
        g_server.ground_items.clear();
        g_server.npcs[NPC_SLOT] = nullptr;
        g_server.players[2] = nullptr;
        p->in_duel = 0;
        p->duel_no_magic = 0;
        p->spell_delay = 0;
        place(p, X, Y);
        r.setup(this);
        player_process_action(p);
        EXPECT_EQ(p->action, ACTION_NONE);
        EXPECT_EQ(told(p), r.said);
        // The refusal comes from the server before the script is asked, so not even a spell event
        // may be recorded.
        EXPECT_TRUE(g_calls.empty()) << g_calls.front();
    }
}

TEST_F(ActionTest, InventoryActionsRunAtOnceWithTheirItems)
{
    struct {
        uint8_t kind;
        const char* call;
    } rows[] = {
        {ACTION_INV_OP1, "opinv 1 axe"},
        {ACTION_INV_USEWITH, "useinv 1 axe coins"},
        {ACTION_INV_CAST, "spellinv 1 axe axe wind"},
    };
    // One walk serves all rows. Movement is never processed here, so path_len is still 1 at the
    // end unless an inventory action cleared it.
    walk(p, X + 4, Y);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.call);
        g_calls.clear();
        p->spell_delay = 0;
        // The defaults supply the expected words: slot 1 is the axe, slot2 is the coins and the
        // spell is "wind". The script answers nil, hence the "Nothing interesting happens" line in
        // each row.
        set_action(p, r.kind);
        player_process_action(p);
        EXPECT_EQ(p->action, ACTION_NONE);
        EXPECT_EQ(g_calls, lines{r.call});
        EXPECT_EQ(told(p), lines{"Nothing interesting happens"});
    }
    EXPECT_EQ(p->mob.path_len, 1) << "the walk goes on";
}

// Through the whole tick: the action runs before the walk, so a talk that
// runs keeps the player where it stands.
TEST_F(ActionTest, TheTickRunsTheActionBeforeTheWalk)
{
    add_target(X + 1, Y);
    walk(p, X - 3, Y);
    set_action(p, ACTION_NPC_TALK);
    // Marks the player as heard from in this tick, so that the full server tick does not remove it
    // for being silent. The last check of the test confirms that it stayed.
    p->last_packet_tick = g_server.tick;
    server_tick(&g_server);
    EXPECT_EQ(g_calls, lines{"talknpc 1 chicken 5"});
    EXPECT_EQ(p->mob.x, X);
    EXPECT_FALSE(p->removal);
}

} // namespace
