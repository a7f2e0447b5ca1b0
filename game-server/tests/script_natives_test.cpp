// The natives with a real interpreter: scripts written here call them
// against a small world of players, NPCs, locs, bounds and items placed in
// the server's slots. Each case checks what the native returns, what it
// printed, which cancel calls the script received and what changed in the
// world, with bad and stale slot numbers and arguments of the wrong type.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "codec.h"
#include "contacts.h"
#include "npc.h"
#include "player.h"
#include "protocol/opcodes.h"
#include "script.h"
#include "script_natives.h"
#include "server.h"
#include "server_world.h"
#include "stat.h"
#include "support/tempdir.h"
#include "support/world_fixture.h"
#include "util.h"
#include "view.h"
#include "zone.h"

namespace {

// The script's side: every cancel and every face-player call is written
// down; `face_hook`, when a test sets it, runs inside the face-player call.
constexpr const char* SCRIPT =
    "cancels = {}\n"
    "faced = {}\n"
    "function script_engine_cancel(id) cancels[#cancels + 1] = string.format('%d', id) end\n"
    "function script_engine_npc_face_player(p, n)\n"
    "  faced[#faced + 1] = string.format('%d %d', p, n)\n"
    "  if face_hook then face_hook(p, n) end\n"
    "end\n";

// Item numbers of the world; the fixture names them.
enum : uint16_t { ITEM_COINS, ITEM_AXE, ITEM_FEATHER, ITEM_CABBAGE, ITEM_AMULET };

// What a chunk gave back: its results joined by commas ("" for none, "nil"
// for a nil) or "error: ..." when it raised an error, and what it printed.
struct outcome {
    std::string values;
    std::string out;
};

// Every test gets a new interpreter running SCRIPT in its own temporary directory, wired to the
// global g_server. Globals set by one run() or exec() stay until the test ends, which is how names
// such as kept, made, talking and face_hook carry over between calls. Slots are filled through the
// base fixture's add_player and add_npc, natives are called through run(), and the results are
// read from the returned text, from cancels() and from g_server itself.
class NativesTest : public world_fixture {
protected:
    // The order matters here: the definitions are named first, then the script is written and the
    // working directory moved, so that the relative path lua/script.lua leads into the temporary
    // directory by the time script_init runs.
    void SetUp() override
    {
        world_fixture::SetUp();
        name_definitions();
        cwd_ = std::filesystem::current_path();
        dir_.write("lua/script.lua", SCRIPT);
        std::filesystem::current_path(dir_.path());
        testing::internal::CaptureStdout();
        L_.reset(script_init(&g_server));
        // Startup output is captured apart from the later calls and must be empty, so a complaint
        // while the script loads fails here and not in some unrelated comparison of printed text.
        std::string started = testing::internal::GetCapturedStdout();
        ASSERT_NE(L_, nullptr);
        ASSERT_EQ(started, "");
        // g_server holds a plain pointer while L_ keeps ownership. TearDown therefore clears
        // g_server.lua before it resets L_, and the server is not left pointing at a closed
        // interpreter.
        g_server.lua = L_.get();
        // A fixed seed makes the draws the same in each run, so a test that depends on chance
        // gives repeatable results.
        rng_seed(g_server.rng, 12345);
        stat_init_xp_table();
    }

    void TearDown() override
    {
        // Nothing may remain on the interpreter's stack at the end. run() empties the stack
        // itself, so what this can catch is a value left by an engine call made directly from C++
        // after the last run().
        EXPECT_EQ(script_stack_height(L_.get()), 0);
        g_server.lua = nullptr;
        L_.reset();
        std::filesystem::current_path(cwd_);
        // NPCs the script spawned belong to the server, not to the fixture.
        for (npc*& n : g_server.npcs) {
            // npcs_ holds the fixture's owning pointers. An NPC whose address is not among them
            // came from addnpc and is deleted here; deleting one that npcs_ owns would free it
            // twice.
            bool ours = std::any_of(npcs_.begin(), npcs_.end(), [n](const auto& u) { return u.get() == n; });
            if (n != nullptr && !ours) {
                delete n;
            }
            // Slots are cleared whoever owned the NPC, because those in npcs_ are released through
            // that list and the slot would otherwise keep a stale address.
            n = nullptr;
        }
        g_server.projectile_configs.clear();
        world_fixture::TearDown();
    }

    // Rewrites the naming fields of one table entry. The count starts again from 0, so calling
    // this twice replaces the names and does not append to them; the caller must keep the list
    // within the size of the names array. An item may have several names, as the axe does, and a
    // lookup by either one has to find it.
    static void name_item(uint16_t id, std::initializer_list<const char*> names, uint32_t value, bool single)
    {
        item_config& c = g_server.item_configs[id];
        c.name_count = 0;
        for (const char* n : names) {
            c.names[c.name_count++] = n;
        }
        c.value = value;
        c.not_stackable = single ? 1 : 0;
    }

    // Gives the natives something to look up by name. The index is the id: "tree" and "table" go
    // into entries 0 and 1, and the loc tests then expect those names to resolve to LOC_TREE and
    // LOC_TABLE.
    static void name_definitions()
    {
        name_item(ITEM_COINS, {"coins"}, 1, false);
        name_item(ITEM_AXE, {"bronze axe", "axe"}, 16, true);
        name_item(ITEM_FEATHER, {"feather"}, 3, false);
        name_item(ITEM_CABBAGE, {"cabbage"}, 1, true);
        // This delay is what delobject uses later: a configured 50 makes a removed map item come
        // back 10 ticks after the current one.
        g_server.item_configs[ITEM_CABBAGE].respawn = 50;
        name_item(ITEM_AMULET, {"amulet"}, 30, true);
        const char* locs[][2] = {{"tree", nullptr}, {"table", nullptr}};
        for (int i = 0; i < 2; i++) {
            g_server.loc_configs[i].name_count = 1;
            g_server.loc_configs[i].names[0] = locs[i][0];
        }
        g_server.loc_configs[LOC_OLD_A].name_count = 1;
        g_server.loc_configs[LOC_OLD_A].names[0] = "ladder";
        // Listed in id order, with at least BOUND_TYPE_COUNT entries needed because the loop below
        // indexes it up to that count. The changebound test relies on "doorframe" resolving to
        // BOUND_DOOR_OPEN.
        const char* bounds[] = {"door", "doorframe", "wall"};
        for (int i = 0; i < BOUND_TYPE_COUNT; i++) {
            g_server.bound_configs[i].name_count = 1;
            g_server.bound_configs[i].names[0] = bounds[i];
        }
        // The table is replaced by a single entry. A player's projectile pointer may point into
        // this vector, so it must not be resized while a test still uses such a pointer.
        g_server.projectile_configs.assign(1, projectile_config{});
        g_server.projectile_configs[0].name = "arrow";
        g_server.projectile_configs[0].range = 8;
        g_server.projectile_configs[0].power = 0;
    }

    // Runs the chunk "return <expr>" and gathers its results and output.
    outcome run(const std::string& expr)
    {
        lua_State* L = L_.get();
        // table.pack records the number of results in n, so a nil is counted and shows as "nil",
        // while a native that returns nothing gives n = 0 and an empty string. Two results are
        // joined: playercoord on tile 100,107 reads "100,107".
        std::string chunk = "local t = table.pack(" + expr +
                            ")\nlocal o = {}\nfor i = 1, t.n do o[i] = tostring(t[i]) end\n"
                            "return table.concat(o, ',')";
        outcome r;
        testing::internal::CaptureStdout();
        // A chunk that does not compile and one that raises while running both leave their message
        // on top of the stack, so a single branch handles the two.
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
            r.values = std::string("error: ") + lua_tostring(L, -1);
        } else {
            r.values = lua_tostring(L, -1);
        }
        // The stack is emptied after the text has been copied into r.values, because the pointer
        // from lua_tostring belongs to the interpreter and is good only while the string is still
        // held there.
        lua_settop(L, 0);
        r.out = testing::internal::GetCapturedStdout();
        return r;
    }

    // Runs statements whose results do not matter; what they printed.
    std::string exec(const std::string& statements)
    {
        // Wrapping the statements in a function that is called at once turns them into an
        // expression run() can take. Locals end with the call and globals stay. An error raised by
        // the statements lands in the values, which are dropped here, so use run() where a raised
        // error matters.
        return run("(function() " + statements + " end)()").out;
    }

    // The ids the script's cancel function received since the last call.
    std::string cancels()
    {
        // Reading also empties the list, so a check covers just the calls since the previous one.
        // The ids come in call order joined by commas, and an empty string means that nothing was
        // cancelled.
        std::string ids = run("table.concat(cancels, ',')").values;
        exec("cancels = {}");
        return ids;
    }

    // The chat-box lines queued for the player; its output is emptied.
    static std::vector<std::string> messages(player* p)
    {
        // take_frames empties the whole output, so frames with other opcodes are lost along with
        // the messages. A test that needs both kinds has to call take_frames once and look at the
        // frames itself.
        std::vector<std::string> out;
        for (const auto& frame : take_frames(p)) {
            if (!frame.empty() && frame[0] == OP_SRV_MESSAGE) {
                out.emplace_back(frame.begin() + 1, frame.end());
            }
        }
        return out;
    }

    // The opcodes queued for the player; its output is emptied.
    static std::vector<uint8_t> opcodes(player* p)
    {
        // An empty frame is recorded as 0 and not skipped, so the length of the result equals the
        // number of frames that were queued.
        std::vector<uint8_t> out;
        for (const auto& frame : take_frames(p)) {
            out.push_back(frame.empty() ? 0 : frame[0]);
        }
        return out;
    }

    // Writes straight to the next free slot, without merging stacks or telling the client. That
    // lets a test put two stacks of the same stackable item side by side, as the sellinv test does
    // with feathers. The caller must stay below MAX_INV_SIZE.
    static void hold(player* p, uint16_t item, int32_t amount, uint8_t worn = 0)
    {
        p->inventory[p->inv_count++] = inv_slot{item, amount, worn};
    }

    // Whether the mob's queued chat line is the text in both encodings.
    static bool chat_is(const mob* m, const char* text)
    {
        // Encodes the expected text with both encoders and compares the results with the two parts
        // of the mob's chat buffer. The lengths are compared before the bytes, so bytes left
        // behind by an earlier, longer line do not count.
        uint8_t packed[MOB_CHAT_PART] = {};
        uint8_t coded[MOB_CHAT_PART] = {};
        int np = chat_message_encode(text, packed, sizeof(packed));
        int nc = chat_alphabet_encode(text, coded, sizeof(coded));
        return m->chat[MOB_CHAT_PACKED_LEN] == np && m->chat[MOB_CHAT_WORDS_LEN] == nc &&
               std::equal(packed, packed + np, m->chat + MOB_CHAT_PACKED) &&
               std::equal(coded, coded + nc, m->chat + MOB_CHAT_WORDS);
    }

    tempdir dir_;
    // The directory the process was in before SetUp. It must be restored, since the working
    // directory belongs to the whole process and later tests resolve relative paths against it.
    std::filesystem::path cwd_;
    script_state_ptr L_;
};

// --- the common checks of slot numbers and arguments ---

TEST_F(NativesTest, BadPlayerNumbersWarnCancelAndGiveTheNativesFailureResult)
{
    // Player 0 and NPC 3 are the only ones placed, so number 5 is within range but names an empty
    // slot. That is why the loop insists that no "out of range" warning appears.
    add_player(0, 100, 100);
    add_npc(3, 101, 100);
    struct {
        const char* call;
        // The failure result differs by native: male gives false, nearnpc gives nil and the others
        // give no value at all. A script that tests the result would take another path if one of
        // these changed.
        const char* values;                  // "" none, "nil", "false"
        const char* cancelled;
    } cases[] = {
        {"qp(5)", "", "5"},
        {"male(5)", "false", "5"},
        {"playercoord(5)", "", "5"},
        {"statup(5, 0)", "", "5"},
        {"getvar(5, 'stage')", "", "5"},
        {"held(5, 'coins', 1)", "", "5"},
        {"nearnpc(5, 'chicken')", "nil", "5"},
        {"npcvisible(5, 3)", "", "5"},
        {"mes(5, 'hello')", "", "5"},
        {"_multi(5, {'a'})", "", "5"},
        {"shootplayer(0, 5, 'arrow')", "", "5"},
        {"addobject(5, 'coins', 1, 100, 100)", "", "5"},
        {"_face(5, 3)", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        outcome r = run(c.call);
        EXPECT_EQ(r.values, c.values);
        EXPECT_NE(r.out.find("script warning: player 5 is undefined\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("out of range"), std::string::npos) << r.out;
        // Emptied in each round, so a cancel from one case cannot satisfy the next. _face is the
        // one case in the table that warns without cancelling.
        EXPECT_EQ(cancels(), c.cancelled);
    }
    // addobject was among the cases, so this shows that its player check came before any item was
    // laid on the ground.
    EXPECT_TRUE(g_server.ground_items.empty());

    // out of range on the full 64-bit value: 2^32 is not player 0
    outcome far = run("qp(4294967296)");
    EXPECT_EQ(far.values, "");
    EXPECT_EQ(far.out, "script warning: player id 4294967296 out of range\n"
                       "script warning: player 4294967296 is undefined\n");
    EXPECT_EQ(cancels(), "0");               // the cancel takes the low 16 bits
    EXPECT_EQ(run("qp(-1)").out, "script warning: player id -1 out of range\nscript warning: player -1 is undefined\n");
    // The low 16 bits of -1 are all set, which makes 65535.
    EXPECT_EQ(cancels(), "65535");
}

TEST_F(NativesTest, BadNpcNumbersGiveNilFalseOrACancelAsEachNativeSays)
{
    add_player(0, 100, 100);
    struct {
        const char* call;
        const char* values;
        // Natives that report failure through a result, or act on the NPC's levels, do not cancel.
        // The others do, and the id they pass is the number that was looked up, here the NPC's 7.
        const char* cancelled;
    } cases[] = {
        {"delnpc(7)", "nil", ""},
        {"changenpc(7, 'cow')", "nil", ""},
        {"teleportnpc(7, 100, 100)", "nil", ""},
        {"npcretreat(7)", "nil", ""},
        {"npcstatup(7, 0)", "false", ""},
        {"npcstatdown(7, 0)", "false", ""},
        {"npcaddstat(7, 0, 1, 0)", "", ""},
        {"npcvisible(0, 7)", "false", ""},
        {"npcbusy(7)", "", "7"},
        {"npcunbusy(7)", "", "7"},
        {"_npcsay(7, 'hi')", "", "7"},
        {"npcattack(7, 0)", "", "0"},        // the player argument's number
        {"shootnpc(0, 7, 'arrow')", "", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        outcome r = run(c.call);
        EXPECT_EQ(r.values, c.values);
        // The whole output is compared: 7 is a valid number with an empty slot, so one warning is
        // expected and no range warning before it. An NPC number such as 2000 below prints both.
        EXPECT_EQ(r.out, "script warning: npc 7 is undefined\n");
        EXPECT_EQ(cancels(), c.cancelled);
    }
    EXPECT_EQ(run("npcbusy(2000)").out, "script warning: npc id 2000 out of range\nscript warning: npc 2000 is undefined\n");
    EXPECT_EQ(cancels(), "2000");
}

TEST_F(NativesTest, ANumberKeptAfterItsNpcWasDeletedFindsTheSlotEmpty)
{
    add_player(0, 100, 100);
    outcome r = run("(function() local n = addnpc('chicken', 102, 100); kept = n; return n end)()");
    // The first free slot is 0, so that is the number the script keeps in its global. The NPC must
    // come from addnpc because delnpc is going to remove it, and one made by add_npc would still
    // be owned by the fixture.
    ASSERT_EQ(r.values, "0");
    npc* n = g_server.npcs[0];
    ASSERT_NE(n, nullptr);
    // Zones list NPCs by slot number, apart from the slot table. A deletion has to clear both, or
    // the zone would go on naming a slot that is empty or, later, holds another NPC.
    zone* z = zone_get(102, 100);
    EXPECT_NE(std::find(z->npcs.begin(), z->npcs.end(), 0), z->npcs.end());

    // Success gives no value and failure gives a nil, so the empty string here and the "nil" of
    // the second delnpc below are different outcomes.
    EXPECT_EQ(run("delnpc(kept)").values, "");
    EXPECT_EQ(g_server.npcs[0], nullptr);
    EXPECT_EQ(std::find(z->npcs.begin(), z->npcs.end(), 0), z->npcs.end());

    outcome again = run("npcbusy(kept)");
    EXPECT_EQ(again.out, "script warning: npc 0 is undefined\n");
    EXPECT_EQ(cancels(), "0");
    EXPECT_EQ(run("delnpc(kept)").values, "nil");
}

TEST_F(NativesTest, ANumberKeptAfterItsPlayerLeftFindsTheSlotEmpty)
{
    player* p = add_player(4, 100, 100);
    p->quest_points = 2;
    EXPECT_EQ(run("qp(4)").values, "2");
    // The script's number is not tied to the player who had it: with the slot empty the same call
    // that gave 2 before gives nothing, warns and cancels.
    remove_player(4);
    outcome r = run("qp(4)");
    EXPECT_EQ(r.values, "");
    EXPECT_EQ(r.out, "script warning: player 4 is undefined\n");
    EXPECT_EQ(cancels(), "4");
}

TEST_F(NativesTest, ArgumentsOfTheWrongTypeWarnAndReadAsZeroOrEmpty)
{
    player* p = add_player(0, 100, 100);
    p->quest_points = 7;
    // Player 12 has other points than player 0, so the result shows which slot an argument was
    // read as: 9 for the string '12', and 7 whenever the argument fell back to 0.
    add_player(12, 100, 101)->quest_points = 9;

    // 2.5 has no integer value, so it is reported and read as 0. The call then goes on with player
    // 0, who exists, and so nothing is cancelled.
    outcome half = run("qp(2.5)");
    EXPECT_EQ(half.out, "Error in Lua script: argument 1 is not an integer!\n");
    EXPECT_EQ(half.values, "7");                    // player 0
    EXPECT_EQ(run("qp('12')").values, "9");          // a numeric string is a number
    EXPECT_EQ(run("qp({})").out, "Error in Lua script: argument 1 is not an integer!\n");

    outcome mes_table = run("mes(0, {})");
    EXPECT_EQ(mes_table.out, "Error in Lua script: argument 2 is not a string!\n");
    // The message is still sent, only with empty text: a wrong type does not stop the native.
    EXPECT_EQ(messages(p), (std::vector<std::string>{""}));
    EXPECT_EQ(cancels(), "");

    // a number where a name is expected is looked up as its digits
    exec("setvar(0, 12, 5)");
    EXPECT_EQ(player_get_var(p, "12"), 5);

    outcome rv = run("randomvar(2.5)");
    EXPECT_EQ(rv.values, "0");
    EXPECT_EQ(rv.out, "Error in Lua script: argument 1 is not an integer!\n");
}

// --- world ---

TEST_F(NativesTest, RandomDrawsStayInsideTheirRanges)
{
    // The draws are repeated because one call could pass by luck. random is certain at 256 and
    // fails at 0 or below, and randomvar may return its argument itself, so 10 is allowed for
    // randomvar(10).
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(run("random(0)").values, "false");
        ASSERT_EQ(run("random(-5)").values, "false");
        ASSERT_EQ(run("random(256)").values, "true");
        int v = std::stoi(run("randomvar(10)").values);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 10);
        ASSERT_EQ(run("randomvar(0)").values, "0");
    }
    // the whole 64-bit range does not overflow the product
    int64_t big = std::stoll(run("randomvar(math.maxinteger)").values);
    EXPECT_GE(big, 0);
}

TEST_F(NativesTest, BlockedReadsLocsCollisionAndTheWorldsEdges)
{
    zone_set_loc(&g_server, zone_loc{LOC_TREE, LOC_TREE, 120, 120, 0});
    zone_collision_put(&g_server, 130, 130, COLL_FLOOR_KIND);
    struct {
        int64_t x;
        // A y value carries both the plane and the row, as plane x 944 + row: 945 is row 1 of
        // plane 1, and 1888 is row 0 of plane 2. The type is 64 bits wide so that 4294967396,
        // which is 2^32 + 100, reaches the native uncut.
        int64_t y;
        const char* blocked;
    } cases[] = {
        {110, 110, "false"},                 // nothing there
        {120, 120, "true"},                  // a loc
        {130, 130, "true"},                  // any collision bit
        {550, 100, "true"},                  // beyond the last column
        {-1, 100, "true"},
        {100, 944, "false"},                 // row 0 of plane 1
        {100, 2 * 944, "false"},             // row 0 of plane 2, not a row 944 of plane 1
        {100, 945, "false"},                 // row 1 of plane 1
        {100, 4 * 944, "true"},              // no fifth plane
        {100, -944, "true"},
        {100, 750, "true"},                  // beyond the used rows
        {100, 4 * 944 + 1, "true"},          // no fifth plane
        {100, 4294967396, "true"},           // not a wrapped y of 100
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
        EXPECT_EQ(run("blocked(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")").values, c.blocked);
    }
}

TEST_F(NativesTest, LocsAreAddedChangedRestoredAndRemoved)
{
    // Names are matched without regard to case, since the definition is "tree".
    EXPECT_EQ(run("_addloc('TREE', 120, 121)").out, "");
    zone_loc* loc = zone_find_loc(120, 121);
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc->id, LOC_TREE);
    // A loc has two ids: id is what stands there now, and map_id is what _restoreloc goes back to.
    // For a loc added by a script the two start out equal.
    EXPECT_EQ(loc->map_id, LOC_TREE);
    EXPECT_EQ(loc->dir, 0);

    // a tile that holds a loc keeps it
    EXPECT_EQ(run("_addloc('table', 120, 121)").out,
              "script warning: tried to spawn loc at 120 121 but it's blocked\n");
    EXPECT_EQ(zone_find_loc(120, 121)->id, LOC_TREE);
    EXPECT_EQ(run("_addloc('nothing', 120, 122)").out, "script warning: loc nothing is undefined\n");
    EXPECT_EQ(zone_find_loc(120, 122), nullptr);
    // a coordinate beyond 16 bits is not cut down onto a tile of the world
    EXPECT_EQ(run("_addloc('tree', 65536 + 120, 123)").out, "script warning: tile 65656 123 is outside the world\n");
    // 65656 cut to 16 bits would be 120, a tile of the world with nothing on it, so a loc found
    // here would mean that the coordinate had wrapped.
    EXPECT_EQ(zone_find_loc(120, 123), nullptr);

    EXPECT_EQ(run("changeloc(120, 121, 'table')").out, "");
    EXPECT_EQ(zone_find_loc(120, 121)->id, LOC_TABLE);
    // changeloc leaves map_id alone. If it were overwritten, _restoreloc below would bring back
    // the table and not the tree.
    EXPECT_EQ(zone_find_loc(120, 121)->map_id, LOC_TREE);
    EXPECT_EQ(zone_collision_get(&g_server, 121, 121) & COLL_BLOCK, 0) << "a table of kind 0 blocks nothing";
    EXPECT_EQ(run("changeloc(120, 121, 'nothing')").out, "script warning: loc nothing is undefined\n");
    EXPECT_EQ(run("changeloc(1, 1, 'tree')").out, "script warning: couldn't find loc at 1 1\n");

    EXPECT_EQ(run("_restoreloc(120, 121)").out, "");
    EXPECT_EQ(zone_find_loc(120, 121)->id, LOC_TREE);
    EXPECT_EQ(run("_restoreloc(1, 1)").out, "script warning: couldn't find loc at 1 1\n");

    EXPECT_EQ(cancels(), "");                // loc natives never cancel
    exec("delloc(120, 121)");
    EXPECT_EQ(zone_find_loc(120, 121), nullptr);
    exec("delloc(120, 121)");                // nothing there: nothing happens
}

TEST_F(NativesTest, ChangeboundRewritesTheBoundAndItsWalls)
{
    ASSERT_NE(zone_set_bound(&g_server, zone_bound{BOUND_DOOR_SHUT, 140, 140, 0}), nullptr);
    // A bound marks walls in the collision map as well as having its own record. The shut door at
    // 140,140 with direction 0 marks the neighbouring tile 140,139, so changing the door has to
    // clear a flag on a tile other than its own.
    ASSERT_NE(zone_collision_get(&g_server, 140, 139) & COLL_WALL_Y, 0);   // the wall toward y - 1
    EXPECT_EQ(run("changebound(140, 140, 0, 'doorframe')").out, "");
    EXPECT_EQ(zone_find_bound(140, 140, 0)->id, BOUND_DOOR_OPEN);
    EXPECT_EQ(zone_collision_get(&g_server, 140, 139) & COLL_WALL_Y, 0);

    // the name is tested first
    EXPECT_EQ(run("changebound(1, 1, 0, 'gate')").out, "script warning: bound gate is undefined\n");
    EXPECT_EQ(run("changebound(140, 140, 1, 'door')").out, "script warning: couldn't find bound at 140 140\n");
    // The direction is compared at full width. Cut to a byte, 256 would become 0 and match the
    // door that does stand here with direction 0.
    EXPECT_EQ(run("changebound(140, 140, 256, 'door')").out, "script warning: couldn't find bound at 140 140\n");
    EXPECT_EQ(zone_find_bound(140, 140, 0)->id, BOUND_DOOR_OPEN);
    EXPECT_EQ(cancels(), "");
}

TEST_F(NativesTest, ShowEffectReachesThePlayersOfTheFiveByFiveZones)
{
    player* near = add_player(0, 100, 100);
    // A zone is 8 tiles wide, and five zones across means two on either side of the effect's own.
    // 16 tiles east is therefore the last zone reached, and 24 is just outside.
    player* edge = add_player(1, 100 + 16, 100);   // two zones east
    player* far = add_player(2, 100 + 24, 100);    // three zones east
    player* above = add_player(3, 100, 100 + 944); // same tile, plane 1
    EXPECT_EQ(run("showeffect(4, 101, 102)").out, "");
    std::vector<uint8_t> effect = take_message(near, OP_SRV_SHOW_EFFECT);
    // The position is sent relative to the receiving player: 101 - 100 = 1 and 102 - 100 = 2,
    // after the opcode and the effect number 4.
    EXPECT_EQ(effect, (std::vector<uint8_t>{OP_SRV_SHOW_EFFECT, 4, 1, 2}));
    EXPECT_FALSE(take_message(edge, OP_SRV_SHOW_EFFECT).empty());
    EXPECT_TRUE(take_message(far, OP_SRV_SHOW_EFFECT).empty());
    EXPECT_TRUE(take_message(above, OP_SRV_SHOW_EFFECT).empty());

    // Here the coordinates are cut to 16 bits before the zone is looked up, so the warning shows
    // 70000 - 65536 = 4464. The loc and item natives print the uncut number.
    EXPECT_EQ(run("showeffect(4, 600, 70000)").out, "script warning: zone at 600 4464 is undefined\n");
}

// --- NPCs ---

TEST_F(NativesTest, AddnpcChangenpcAndTeleportnpc)
{
    outcome made = run("addnpc('cow', 105, 106)");
    ASSERT_EQ(made.values, "0");
    npc* n = g_server.npcs[0];
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->config, &g_server.npc_configs[NPC_COW]);
    EXPECT_EQ(n->mob.x, 105);
    EXPECT_EQ(n->mob.y, 106);

    outcome unknown = run("addnpc('dragon', 105, 106)");
    EXPECT_EQ(unknown.values, "");
    EXPECT_EQ(unknown.out, "script warning: npc config \"dragon\" not found\n");

    // The change is made in place: the slot number is returned, and the pointer n taken earlier
    // still names the same NPC. An unknown name leaves the former config untouched.
    EXPECT_EQ(run("changenpc(0, 'guard')").values, "0");
    EXPECT_EQ(n->config, &g_server.npc_configs[NPC_GUARD]);
    outcome bad = run("changenpc(0, 'dragon')");
    EXPECT_EQ(bad.values, "nil");
    EXPECT_EQ(bad.out, "script warning: npc config \"dragon\" not found\n");
    EXPECT_EQ(n->config, &g_server.npc_configs[NPC_GUARD]);

    EXPECT_EQ(run("teleportnpc(0, 200, 201)").values, "");
    EXPECT_EQ(n->mob.x, 200);
    EXPECT_EQ(n->mob.y, 201);
    zone* to = zone_get(200, 201);
    // A moved NPC must enter the new zone's list and leave the old one's, because searches and
    // updates by zone would otherwise find it in the wrong place or twice.
    EXPECT_NE(std::find(to->npcs.begin(), to->npcs.end(), 0), to->npcs.end());
    zone* from = zone_get(105, 106);
    EXPECT_EQ(std::find(from->npcs.begin(), from->npcs.end(), 0), from->npcs.end());
    EXPECT_EQ(cancels(), "");
}

TEST_F(NativesTest, AddnpcReportsFullSlots)
{
    std::vector<std::unique_ptr<npc>> filler;
    for (int i = 0; i < MAX_NPC_SLOTS; i++) {
        filler.push_back(std::make_unique<npc>());
        // The slots get plain pointers while filler keeps ownership, so the server sees a full
        // table without any NPC being spawned.
        g_server.npcs[i] = filler.back().get();
    }
    outcome r = run("addnpc('cow', 105, 106)");
    EXPECT_EQ(r.values, "");
    EXPECT_NE(r.out.find("script warning: unable to add npc, server_add_npc failed\n"), std::string::npos) << r.out;
    // The slots must be emptied before the test ends. filler frees its NPCs on return, and
    // TearDown deletes whatever it finds in a slot that the fixture does not own, so the same
    // objects would be freed a second time.
    std::fill(std::begin(g_server.npcs), std::end(g_server.npcs), nullptr);
}

TEST_F(NativesTest, NpcLevelsAreTestedRaisedHealedAndLowered)
{
    npc* n = add_npc(3, 101, 100);
    n->mob.stat_base[SKILL_ATTACK] = 10;
    n->mob.stat_cur[SKILL_ATTACK] = 10;
    // The change is the amount plus a percentage of the base level: 2 + 10% of 10 = 3, which takes
    // 10 to 13.
    exec("npcaddstat(3, 0, 2, 10)");
    EXPECT_EQ(n->mob.stat_cur[SKILL_ATTACK], 13);
    EXPECT_EQ(run("npcstatup(3, 0)").values, "true");
    EXPECT_EQ(run("npcstatdown(3, 0)").values, "false");
    // Taking 20 from 13 stops at 0 and does not go below.
    exec("npcsubstat(3, 0, 20, 0)");
    EXPECT_EQ(n->mob.stat_cur[SKILL_ATTACK], 0);
    EXPECT_EQ(run("npcstatdown(3, 0)").values, "true");
    exec("npchealstat(3, 0, 4, 0)");
    EXPECT_EQ(n->mob.stat_cur[SKILL_ATTACK], 4);

    outcome bad = run("npcstatup(3, 16)");
    // Level ids run from 0 to 15, so 16 is the first one refused. Unlike the player versions, the
    // NPC natives do not cancel on a bad id.
    EXPECT_EQ(bad.values, "false");
    EXPECT_EQ(bad.out, "script warning: invalid stat id 16\n");
    EXPECT_EQ(run("npcaddstat(3, -1, 5, 0)").out, "script warning: invalid stat id -1\n");
    EXPECT_EQ(n->mob.stat_cur[SKILL_ATTACK], 4);
    EXPECT_EQ(cancels(), "");
}

TEST_F(NativesTest, NpcsubstatOnHitpointsTakesAShareOfTheBaseAndCanKill)
{
    // The death further down starts a timer from this value: a configured 50 gives a respawn_timer
    // of 10.
    g_server.npc_configs[NPC_CHICKEN].respawn = 50;
    npc* n = add_npc(3, 101, 100);
    n->mob.stat_base[SKILL_HITS] = 10;
    n->mob.stat_cur[SKILL_HITS] = 8;
    exec("npcsubstat(3, 3, 1, 20)");             // 1 + 20% of the base 10
    EXPECT_EQ(n->mob.stat_cur[SKILL_HITS], 5);
    // With 4 left the two possible bases give different results: half of the base 10 is 5 and
    // kills, while half of the current 4 would be 2 and leave the NPC alive.
    n->mob.stat_cur[SKILL_HITS] = 4;
    exec("npcsubstat(3, 3, 0, 50)");             // 5 of 4 left: dead, waiting to respawn
    EXPECT_EQ(n->respawn_timer, 10);
    EXPECT_EQ(n->mob.stat_cur[SKILL_HITS], 10);  // restored for its return
}

TEST_F(NativesTest, NearnpcFindsANamedNpcWithinSevenTilesAndPairsIt)
{
    player* p = add_player(0, 100, 100);
    npc* far = add_npc(3, 108, 100, NPC_COW);    // 8 tiles: too far
    // Finding nobody is an ordinary answer and not a failed check, so the result is nil with no
    // warning and no cancel.
    EXPECT_EQ(run("nearnpc(0, 'cow')").values, "nil");
    EXPECT_EQ(run("nearnpc(0, 'cow')").out, "");

    // 107 - 100 = 7 tiles, the furthest distance that still counts.
    npc* n = add_npc(4, 100, 107, NPC_COW);
    outcome r = run("nearnpc(0, 'COW')");
    EXPECT_EQ(r.values, "4");
    // A successful search has side effects: it records the player as the one the NPC is talking to
    // and turns the two toward each other. The cow that was too far away must stay unpaired.
    EXPECT_EQ(n->talk_player, 0);
    EXPECT_EQ(n->mob.dir, 0);                    // faces toward lower y, the player
    EXPECT_EQ(p->mob.dir, 4);                    // the player faces the NPC
    EXPECT_EQ(far->talk_player, -1);

    // nearvisnpc needs a clear shot: a wall that stops projectiles hides it
    zone_collision_set(&g_server, 100, 103, COLL_SHOT_WALL_Y);
    EXPECT_EQ(run("nearvisnpc(0, 'cow')").values, "nil");
    EXPECT_EQ(run("npcvisible(0, 4)").values, "false");
    zone_collision_clear(&g_server, 100, 103, COLL_SHOT_WALL_Y);
    EXPECT_EQ(run("nearvisnpc(0, 'cow')").values, "4");
    EXPECT_EQ(run("npcvisible(0, 4)").values, "true");
    EXPECT_EQ(cancels(), "");
}

TEST_F(NativesTest, FaceBusyAndAttack)
{
    player* p = add_player(0, 100, 100);
    npc* n = add_npc(3, 103, 100);
    n->mob.dir = 0;
    exec("_face(0, 3)");
    EXPECT_EQ(n->mob.dir, 6);                    // toward lower x

    exec("npcbusy(3)");
    EXPECT_EQ(n->busy, 1);
    exec("npcunbusy(3)");
    EXPECT_EQ(n->busy, 0);

    exec("npcattack(3, 1000)");                  // no player number: nothing, no cancel
    EXPECT_EQ(n->mob.combat_player, -1);
    exec("npcattack(3, 0)");
    EXPECT_EQ(n->mob.combat_player, 0);
    // With a fight against player 9 under way, npcattack must not change the target, or the NPC
    // would be drawn off the opponent it already has.
    n->mob.in_combat = 1;
    n->mob.combat_player = 9;
    exec("npcattack(3, 0)");                     // already fighting: left alone
    EXPECT_EQ(n->mob.combat_player, 9);
    EXPECT_EQ(cancels(), "");
    static_cast<void>(p);
}

TEST_F(NativesTest, NodefaultEndsTheFightWithTheNpcForBoth)
{
    player* p = add_player(0, 100, 100);
    npc* n = add_npc(3, 100, 100);
    // A fight is recorded on both sides: the player names NPC 3 and the NPC names player 0. Ending
    // it on one side alone would leave the other still fighting, so each field is checked.
    p->mob.in_combat = 1;
    p->mob.combat_npc = 3;
    n->mob.in_combat = 1;
    n->mob.combat_player = 0;
    exec("nodefault(0)");
    EXPECT_EQ(p->mob.in_combat, 0);
    EXPECT_EQ(p->mob.combat_npc, -1);
    EXPECT_EQ(n->mob.in_combat, 0);
    EXPECT_EQ(n->mob.combat_player, -1);

    // an NPC fighting someone else keeps its fight
    p->mob.combat_npc = 3;
    // The player's own in_combat is still 0 from the call before, so this also shows that a
    // leftover combat_npc is cleared without that flag being set.
    n->mob.in_combat = 1;
    n->mob.combat_player = 7;
    exec("nodefault(0)");
    EXPECT_EQ(n->mob.combat_player, 7);
    EXPECT_EQ(p->mob.combat_npc, -1);

    // A number beyond the NPC slots must not be used as an index. It is reported, and the player's
    // own side of the fight still ends.
    p->mob.combat_npc = 2500;
    p->mob.in_combat = 1;
    EXPECT_EQ(run("nodefault(0)").out, "script warning: npc id 2500 out of range\n");
    EXPECT_EQ(p->mob.in_combat, 0);
    EXPECT_EQ(cancels(), "");
}

TEST_F(NativesTest, NpcsayTurnsTheListenerCallsTheScriptAndSetsTheLine)
{
    player* p = add_player(0, 100, 100);
    npc* n = add_npc(3, 100, 102);
    n->talk_player = 0;
    EXPECT_EQ(run("_npcsay(3, 'Moo to you')").out, "");
    // Each entry holds the player and then the NPC, so "0 3" shows both the order of the arguments
    // and that there was one call.
    EXPECT_EQ(run("table.concat(faced, ';')").values, "0 3");
    EXPECT_EQ(p->mob.dir, 4);
    EXPECT_TRUE(chat_is(&n->mob, "Moo to you"));
    // The length counts one for each character of the line, spaces included: "Moo to you" has 10.
    EXPECT_EQ(n->mob.chat[MOB_CHAT_WORDS_LEN], 10);

    // a line of 100 characters is cut to 80
    exec("_npcsay(3, string.rep('a', 100))");
    EXPECT_TRUE(chat_is(&n->mob, std::string(80, 'a').c_str()));
    EXPECT_EQ(n->mob.chat[MOB_CHAT_WORDS_LEN], 80);

    // nobody in the talk slot: the line is set without turning anyone or calling the script
    exec("faced = {}");
    // Slot 5 is within range but empty, which is treated as having no listener and is not
    // reported. The number 1000 below is out of range, so it gives a warning, yet the line is
    // still set.
    n->talk_player = 5;
    EXPECT_EQ(run("_npcsay(3, 'alone')").out, "");
    EXPECT_EQ(run("#faced").values, "0");
    EXPECT_TRUE(chat_is(&n->mob, "alone"));
    n->talk_player = 1000;
    EXPECT_EQ(run("_npcsay(3, 'far')").out, "script warning: player id 1000 out of range\n");
    EXPECT_TRUE(chat_is(&n->mob, "far"));
    // Set back to a quiet value so that the next check sees only the warning about the text and
    // not another about the range.
    n->talk_player = 5;

    // a text that is no string makes an empty line, which nobody is sent
    EXPECT_EQ(run("_npcsay(3, nil)").out, "Error in Lua script: argument 2 is not a string!\n");
    EXPECT_EQ(n->mob.chat[MOB_CHAT_PACKED_LEN], 0);
    EXPECT_EQ(cancels(), "");
}

TEST_F(NativesTest, NpcsayWithoutTheFacePlayerFunctionSaysNothing)
{
    add_player(0, 100, 100);
    npc* n = add_npc(3, 100, 102);
    n->talk_player = 0;
    // Removing the global after the script has loaded makes the lookup fail at the moment of
    // speech. NPC 3 has a listener here, so the function is needed; with no listener it is not
    // called at all.
    exec("script_engine_npc_face_player = nil");
    EXPECT_EQ(run("_npcsay(3, 'hello')").out,
              "script error: can't find essential function script_engine_npc_face_player\n");
    // The line is set after the call to the script, so a call that cannot be made leaves the NPC
    // silent.
    EXPECT_EQ(n->mob.chat[MOB_CHAT_PACKED_LEN], 0);
}

TEST_F(NativesTest, NpcsayWhoseFacePlayerCallDeletesTheNpcStopsThere)
{
    add_player(0, 100, 100);
    // Made by the script and so owned by the server, which lets delnpc remove it in the middle of
    // the call. The fixture does not hold this NPC in npcs_.
    exec("made = addnpc('chicken', 100, 102)");
    npc* n = g_server.npcs[0];
    ASSERT_NE(n, nullptr);
    n->talk_player = 0;
    // The hook deletes the speaker while _npcsay is still running. After the script returns, the
    // native must notice that the NPC is gone before it writes the line.
    exec("face_hook = function(p, n) delnpc(n) end");
    EXPECT_EQ(run("_npcsay(made, 'bye')").out, "");
    EXPECT_EQ(g_server.npcs[0], nullptr);
    // One recorded call proves that the deletion came through the hook, and not that _npcsay
    // stopped earlier. n itself is not read again, as the NPC it pointed to has been removed.
    EXPECT_EQ(run("#faced").values, "1");
}

// --- players ---

TEST_F(NativesTest, GiveqpTellsThePlayerThenAddsThePoints)
{
    player* p = add_player(0, 100, 100);
    exec("giveqp(0, 1)");
    EXPECT_EQ(p->quest_points, 1);
    EXPECT_EQ(p->stats_changed, 1);
    // The frames are taken once and checked by position, because the order is part of the
    // behaviour: the message goes first and the quest update after it. Byte 0 of a frame is the
    // opcode, so its text starts at 1.
    std::vector<std::vector<uint8_t>> frames = take_frames(p);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(std::string(frames[0].begin() + 1, frames[0].end()), "@gre@You haved gained 1 quest point!");
    EXPECT_EQ(frames[1][0], OP_SRV_QUESTS);

    exec("giveqp(0, 3)");
    EXPECT_EQ(messages(p), (std::vector<std::string>{"@gre@You haved gained 3 quest points!"}));
    EXPECT_EQ(run("qp(0)").values, "4");

    // The amount reads as 0 and the call still completes. The message then uses the plural, which
    // is used for any amount here except 1.
    outcome half = run("giveqp(0, 2.5)");
    EXPECT_EQ(half.out, "Error in Lua script: argument 2 is not an integer!\n");
    EXPECT_EQ(messages(p), (std::vector<std::string>{"@gre@You haved gained 0 quest points!"}));
    EXPECT_EQ(p->quest_points, 4);

    p->quest_points = 250;
    exec("giveqp(0, 10)");                       // a byte: wraps
    // 250 + 10 = 260, and 260 - 256 = 4.
    EXPECT_EQ(p->quest_points, 4);
}

TEST_F(NativesTest, LooksCoordinatesBusyAndPoison)
{
    player* p = add_player(0, 100, 107);
    EXPECT_EQ(run("male(0)").values, "false");
    p->gender = 1;
    EXPECT_EQ(run("male(0)").values, "true");
    EXPECT_EQ(run("playercoord(0)").values, "100,107");

    exec("playerbusy(0)");
    EXPECT_EQ(p->script_busy, 1);
    exec("playerunbusy(0)");
    EXPECT_EQ(p->script_busy, 0);

    exec("applypoison(0, 300)");                 // a byte
    // 300 - 256 = 44: the strength is stored in a byte and wraps, with no warning.
    EXPECT_EQ(p->poison, 44);
    EXPECT_EQ(p->poison_delay, 4);
    exec("curepoison(0, 20)");
    EXPECT_EQ(p->poison_immunity, 20);
    // the strength is not even read for a bad player
    EXPECT_EQ(run("applypoison(5, 2.5)").out, "script warning: player 5 is undefined\n");
    EXPECT_EQ(cancels(), "5");
}

TEST_F(NativesTest, LevelChangesWrapBetweenTheTopAndTheBottomPlane)
{
    // Going up or down adds or takes 944 and wraps at four planes, 3776 rows in all: 100 - 944 +
    // 3776 = 2932, and 2900 + 944 - 3776 = 68.
    struct {
        const char* native;
        int from_y;
        int to_y;
    } cases[] = {
        {"changeleveldown", 100, 2932},          // plane 0 down to plane 3
        {"changeleveldown", 944, 0},             // row 0 of plane 1 to row 0 of plane 0
        {"changeleveldown", 1044, 100},
        {"changelevelup", 100, 1044},
        {"changelevelup", 2900, 68},             // plane 3 up to plane 0
    };
    player* p = add_player(0, 120, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.native) + " from " + std::to_string(c.from_y));
        place(p, 120, c.from_y);
        // Throws away whatever is already queued, so the world info found below must come from
        // this level change.
        p->output_len = 0;
        exec(std::string(c.native) + "(0)");
        EXPECT_EQ(p->mob.x, 120);
        EXPECT_EQ(p->mob.y, c.to_y);
        EXPECT_EQ(p->teleported, 1);
        EXPECT_FALSE(take_message(p, OP_SRV_WORLD_INFO).empty());
    }
}

// Every move a script makes refuses a destination outside the world with
// a warning and the player's cancel; the player stays where it stood.
TEST_F(NativesTest, MovesOutsideTheWorldAreRefused)
{
    player* p = add_player(0, 0, 100);
    struct row {
        const char* call;
        int x, y;                        // where the player stands first
        const char* out;
    };
    // The target is checked after it has been worked out. From row 760 of plane 0 the way up leads
    // to 760 + 944 = 1704, which is past the used rows of plane 1. A player on the door's tile at
    // x = 0 would cross to x = -1. 4294967396 is 2^32 + 100 and must not pass as 100.
    const row rows[] = {
        {"teleport(0, 5000, 100)", 0, 100, "script warning: tile 5000 100 is outside the world\n"},
        {"teleport(0, 100, -1)", 0, 100, "script warning: tile 100 -1 is outside the world\n"},
        {"teleport(0, 4294967396, 100)", 0, 100, "script warning: tile 4294967396 100 is outside the world\n"},
        {"boundaryteleport(0, 0, 100, 1)", 0, 100, "script warning: tile -1 100 is outside the world\n"},
        {"changelevelup(0)", 0, 760, "script warning: tile 0 1704 is outside the world\n"},
        {"changeleveldown(0)", 0, 1704, "script warning: tile 0 760 is outside the world\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.call);
        place(p, r.x, r.y);
        p->mob.x = static_cast<uint16_t>(r.x);
        EXPECT_EQ(run(r.call).out, r.out);
        EXPECT_EQ(cancels(), "0");
        EXPECT_EQ(p->mob.x, r.x);
        EXPECT_EQ(p->mob.y, r.y);
    }
}

TEST_F(NativesTest, TeleportEndsTheFightForBoth)
{
    player* p = add_player(0, 100, 100);
    npc* n = add_npc(3, 100, 100);
    p->mob.in_combat = 1;
    p->mob.combat_npc = 3;
    n->mob.in_combat = 1;
    n->mob.combat_player = 0;
    // Moving away must not leave the NPC fighting somebody who is no longer beside it, so the flag
    // is checked on both sides, along with the new zone's player list.
    exec("teleport(0, 130, 131)");
    EXPECT_EQ(p->mob.x, 130);
    EXPECT_EQ(p->mob.y, 131);
    EXPECT_EQ(p->mob.in_combat, 0);
    EXPECT_EQ(n->mob.in_combat, 0);
    zone* z = zone_get(130, 131);
    EXPECT_NE(std::find(z->players.begin(), z->players.end(), 0), z->players.end());
}

TEST_F(NativesTest, StairsLeadToTheLocOnTheNextPlaneAndStepOffBySide)
{
    struct {
        const char* native;
        int player_y;                        // the player's own row decides the plane
        // The side on which the player steps off depends on this direction and is opposite for the
        // two natives. With direction 0 upstairs leads to 1044 + 3 = 1047, while downstairs leads
        // to 100 - 1 = 99.
        uint8_t dir;                         // of the loc on the target tile
        int to_x;
        int to_y;
    } cases[] = {
        {"upstairs", 100, 0, 200, 100 + 944 + 3},
        {"upstairs", 100, 4, 200, 100 + 944 - 1},
        {"upstairs", 100, 6, 199, 100 + 944},
        {"upstairs", 100, 2, 200, 100 + 944},
        {"downstairs", 1044, 0, 200, 100 - 1},
        {"downstairs", 1044, 4, 200, 100 + 3},
        {"downstairs", 1044, 6, 203, 100},
    };
    player* p = add_player(0, 201, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.native) + " dir " + std::to_string(c.dir));
        int loc_y = c.native[0] == 'u' ? 100 : 1044;   // the loc the player uses
        int target_y = c.native[0] == 'u' ? loc_y + 944 : loc_y - 944;
        // The target tile is cleared before and after each case, so the direction being tested
        // comes from the loc set here and not from an earlier round.
        zone_del_loc(200, target_y);
        ASSERT_NE(zone_set_loc(&g_server, zone_loc{LOC_OLD_A, LOC_OLD_A, 200, static_cast<uint16_t>(target_y), c.dir}), nullptr);
        place(p, 201, c.player_y);
        exec(std::string(c.native) + "(0, 200, " + std::to_string(loc_y) + ")");
        EXPECT_EQ(p->mob.x, c.to_x);
        EXPECT_EQ(p->mob.y, c.to_y);
        zone_del_loc(200, target_y);
    }

    // from the top plane upstairs leads to plane 0; no loc there: the player stays
    place(p, 201, 2900);
    // 2900 is row 68 of plane 3, so the way up wraps to row 68 of plane 0. With no loc there
    // nothing moves; once one with direction 0 is set below, the player lands on 68 + 3 = 71.
    exec("upstairs(0, 200, 2900)");
    EXPECT_EQ(p->mob.y, 2900);
    zone_set_loc(&g_server, zone_loc{LOC_OLD_A, LOC_OLD_A, 200, 68, 0});
    exec("upstairs(0, 200, 2900)");
    EXPECT_EQ(p->mob.y, 71);
    place(p, 201, 100);
    exec("downstairs(0, 200, 100)");             // plane 3 below plane 0 holds nothing
    EXPECT_EQ(p->mob.y, 100);
}

TEST_F(NativesTest, BoundaryteleportCrossesTheDoorEitherWay)
{
    struct {
        int px;
        int py;
        int dir;
        int to_x;
        int to_y;
    } cases[] = {
        {150, 150, 0, 150, 149},             // on the door's tile: toward lower y
        {150, 149, 0, 150, 150},             // the other side: onto the door's tile
        {150, 150, 1, 149, 150},
        {149, 150, 1, 150, 150},
        {150, 150, 2, 150, 150},             // a diagonal: stays, still teleported
    };
    player* p = add_player(0, 150, 150);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py) + " dir " + std::to_string(c.dir));
        place(p, c.px, c.py);
        // Reset for each case, so that the diagonal, where the position does not change, still has
        // to set the flag itself.
        p->teleported = 0;
        exec("boundaryteleport(0, 150, 150, " + std::to_string(c.dir) + ")");
        EXPECT_EQ(p->mob.x, c.to_x);
        EXPECT_EQ(p->mob.y, c.to_y);
        EXPECT_EQ(p->teleported, 1);
    }
}

TEST_F(NativesTest, StatTestsCompareCurrentAndBaseLevels)
{
    player* p = add_player(0, 100, 100);
    // The base and current levels differ so that each native shows which one it reads: statatleast
    // passes at 25 and fails at 26, while statbase passes at 20 and fails at 21.
    p->mob.stat_base[SKILL_MINING] = 20;
    p->mob.stat_cur[SKILL_MINING] = 25;
    EXPECT_EQ(run("statup(0, 14)").values, "true");
    EXPECT_EQ(run("statdown(0, 14)").values, "false");
    EXPECT_EQ(run("statatleast(0, 14, 25)").values, "true");
    EXPECT_EQ(run("statatleast(0, 14, 26)").values, "false");
    EXPECT_EQ(run("statbase(0, 14, 20)").values, "true");
    EXPECT_EQ(run("statbase(0, 14, 21)").values, "false");
    EXPECT_EQ(run("statatleast(0, 14, -4294967296)").values, "true");
    // The two ends of the range leave no room for luck: 256 out of 256 succeeds and 0 fails,
    // whatever is drawn.
    EXPECT_EQ(run("statrandom(0, 14, 256, 256)").values, "true");
    EXPECT_EQ(run("statrandom(0, 14, 0, 0)").values, "false");
    EXPECT_EQ(cancels(), "");

    for (const char* call : {"statup(0, 16)", "statbase(0, -1, 1)", "addstat(0, 99, 1, 0)", "advancestat(0, 16, 5, 0)"}) {
        SCOPED_TRACE(call);
        outcome r = run(call);
        EXPECT_EQ(r.values, "");
        EXPECT_NE(r.out.find("script warning: invalid stat id"), std::string::npos) << r.out;
        // A bad level id cancels the player's script here and no value comes back, whereas the NPC
        // versions warn and let the script go on.
        EXPECT_EQ(cancels(), "0");
    }
}

TEST_F(NativesTest, StatChangesAreSentToThePlayer)
{
    player* p = add_player(0, 100, 100);
    p->mob.stat_base[SKILL_ATTACK] = 10;
    p->mob.stat_cur[SKILL_ATTACK] = 10;
    // 1 + 10% of the base 10 = 2, so 10 becomes 12. The message that follows carries the skill and
    // then the new current level.
    exec("addstat(0, 0, 1, 10)");
    EXPECT_EQ(p->mob.stat_cur[SKILL_ATTACK], 12);
    std::vector<uint8_t> stat = take_message(p, OP_SRV_STAT);
    ASSERT_GE(stat.size(), 4u);
    EXPECT_EQ(stat[1], SKILL_ATTACK);
    EXPECT_EQ(stat[2], 12);

    exec("substat(0, 0, 5, 0)");
    EXPECT_EQ(p->mob.stat_cur[SKILL_ATTACK], 7);
    EXPECT_FALSE(take_message(p, OP_SRV_STAT).empty());
    exec("healstat(0, 0, 2, 0)");
    EXPECT_EQ(p->mob.stat_cur[SKILL_ATTACK], 9);
    EXPECT_FALSE(take_message(p, OP_SRV_STAT).empty());

    // Both multipliers are set to 1, so the experience below is the bare sum of 100 + 10 x 1 =
    // 110.
    g_server.xp_multiplier = 1;
    p->xp_multiplier = 1;
    p->mob.stat_base[SKILL_COOKING] = 1;
    exec("advancestat(0, 7, 100, 10)");          // 100 + 10 x base level 1
    EXPECT_EQ(p->xp[SKILL_COOKING], 110);
}

// Levels never wrap: a script's change is held to 0..255, and a negative
// amount or percent is refused with a warning (and the player's cancel).
TEST_F(NativesTest, LevelChangesStopAtTheEndsOfAByte)
{
    player* p = add_player(0, 100, 100);
    npc* n = add_npc(3, 100, 103);
    struct row {
        const char* call;
        const char* out;                 // "" when the change goes ahead
        int level;                       // attack afterwards, from 250/250
    };
    // The amounts are chosen to pass 32 bits on the way: 2000000000 percent of 250 is 5000000000.
    // The result is held to 255 when adding, to 0 when taking away and, when healing, to the base
    // level, here 250.
    const row rows[] = {
        {"addstat(0, 0, 10, 0)", "", 255},
        {"addstat(0, 0, 1, 2000000000)", "", 255},
        {"healstat(0, 0, 2000000000, 2000000000)", "", 250},
        {"substat(0, 0, 2000000000, 0)", "", 0},
        {"addstat(0, 0, -10, 0)", "script warning: addstat amount -10 is below 0\n", 250},
        {"healstat(0, 0, 0, -5)", "script warning: healstat percent -5 is below 0\n", 250},
        {"substat(0, 0, -300, 0)", "script warning: substat amount -300 is below 0\n", 250},
        {"npcaddstat(3, 0, 10, 0)", "", 255},
        {"npcsubstat(3, 0, 2000000000, 2000000000)", "", 0},
        {"npcaddstat(3, 0, -10, 0)", "script warning: npcaddstat amount -10 is below 0\n", 250},
        {"npchealstat(3, 0, -1, 0)", "script warning: npchealstat amount -1 is below 0\n", 250},
        {"npcsubstat(3, 0, -6, 0)", "script warning: npcsubstat amount -6 is below 0\n", 250},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.call);
        // The native's first letter picks whose level is checked. Both levels are set back to 250
        // for each row, so the rows do not depend on their order.
        mob* m = r.call[0] == 'n' ? &n->mob : &p->mob;
        m->stat_cur[SKILL_ATTACK] = m->stat_base[SKILL_ATTACK] = 250;
        EXPECT_EQ(run(r.call).out, r.out);
        EXPECT_EQ(m->stat_cur[SKILL_ATTACK], r.level);
        // A refusal cancels only when the level belongs to a player. The npc natives print the
        // warning and cancel nobody.
        EXPECT_EQ(cancels(), std::string(r.out).empty() || m == &n->mob ? "" : "0");
    }
}

TEST_F(NativesTest, SubstatOnHitpointsTakesAShareOfTheCurrentHitpoints)
{
    player* p = add_player(0, 100, 100);
    // The base is set to twice the current level to tell the two apart: half of the current 10
    // leaves 5, while half of the base 20 would leave 0. The NPC version takes its share from the
    // base.
    p->mob.stat_base[SKILL_HITS] = 20;
    p->mob.stat_cur[SKILL_HITS] = 10;
    exec("substat(0, 3, 0, 50)");                // half of the current 10
    EXPECT_EQ(p->mob.stat_cur[SKILL_HITS], 5);
    EXPECT_EQ(p->mob.damage, 5);
}

TEST_F(NativesTest, ShotsNeedAKnownProjectileAndAValidTarget)
{
    player* p = add_player(0, 100, 100);
    player* q = add_player(1, 103, 100);
    add_npc(3, 100, 103);
    outcome r = run("shootnpc(0, 3, 'boulder')");
    EXPECT_EQ(r.out, "script warning: projectile boulder is undefined\n");
    EXPECT_EQ(cancels(), "0");
    EXPECT_EQ(run("shootplayer(0, 1, '_arrow')").out, "script warning: projectile _arrow is undefined\n");
    EXPECT_EQ(cancels(), "0");

    // a shooter who wields no ranged weapon shoots nothing
    EXPECT_EQ(run("shootnpc(0, 3, 'arrow')").out, "script warning: player wields no ranged weapon\n");
    EXPECT_EQ(cancels(), "0");
    EXPECT_EQ(run("shootplayer(0, 1, 'arrow')").out, "script warning: player wields no ranged weapon\n");
    EXPECT_EQ(cancels(), "0");
    // The refused shots must not leave a target behind, because a later tick could otherwise act
    // on it.
    EXPECT_EQ(p->shot_npc, -1);
    EXPECT_EQ(p->shot_player, -1);
    // Empties the target's output, so the message looked for below can come only from the shot
    // that is accepted.
    messages(q);

    p->projectile = &g_server.projectile_configs[0];
    exec("shootnpc(0, 3, 'ARROW')");
    EXPECT_EQ(p->shot_npc, 3);
    // A player has one target at a time. Aiming at an NPC clears the player target, and the
    // reverse is checked after the next shot.
    EXPECT_EQ(p->shot_player, -1);
    exec("shootplayer(0, 1, 'arrow')");
    EXPECT_EQ(p->shot_player, 1);
    EXPECT_EQ(p->shot_npc, -1);
    EXPECT_FALSE(messages(q).empty());           // the target is warned
    EXPECT_EQ(cancels(), "");
}

// --- items, variables, messages and menus ---

TEST_F(NativesTest, VariablesKeepTheirLow32BitsAndZeroDeletes)
{
    player* p = add_player(0, 100, 100);
    EXPECT_EQ(run("getvar(0, 'stage')").values, "0");
    exec("setvar(0, 'Stage', -1)");
    // -1 is stored as its low 32 bits, all set, and read back without a sign as 4294967295. In the
    // same way 4294967296 + 7 keeps just the 7.
    EXPECT_EQ(run("getvar(0, 'stage')").values, "4294967295");
    exec("setvar(0, 'stage', 4294967296 + 7)");
    EXPECT_EQ(run("getvar(0, 'STAGE')").values, "7");
    exec("setvar(0, 'stage', 0)");
    // Setting 0 removes the entry and does not store a zero. A script cannot tell the two apart,
    // because a missing variable also reads as 0.
    EXPECT_TRUE(p->vars.empty());
    EXPECT_EQ(run("getvar(0, 'stage')").values, "0");
}

TEST_F(NativesTest, HeldAndWornCompareTheNamesOfWhatIsCarried)
{
    player* p = add_player(0, 100, 100);
    hold(p, ITEM_COINS, 50);
    hold(p, ITEM_AXE, 1);
    hold(p, ITEM_AMULET, 1, 1);
    EXPECT_EQ(run("held(0, 'coins', 50)").values, "true");
    EXPECT_EQ(run("held(0, 'coins', 51)").values, "false");
    EXPECT_EQ(run("held(0, 'AXE', 1)").values, "true");      // a second name
    EXPECT_EQ(run("held(0, 'nothing', 1)").values, "false");
    EXPECT_EQ(run("worn(0, 'amulet')").values, "true");
    // The axe is carried but its worn mark is 0, so having the item is not enough for worn.
    EXPECT_EQ(run("worn(0, 'axe')").values, "false");
    EXPECT_EQ(cancels(), "");
}

TEST_F(NativesTest, GiveAndRemoveLookTheNameUpFirst)
{
    player* p = add_player(0, 100, 100);
    exec("give(0, 'feather', 5)");
    ASSERT_EQ(p->inv_count, 1);
    EXPECT_EQ(p->inventory[0].amount, 5);
    exec("remove(0, 'feather', 2)");
    EXPECT_EQ(p->inventory[0].amount, 3);
    exec("remove(0, 'feather', 10)");            // holding fewer is no error
    EXPECT_EQ(p->inv_count, 0);
    EXPECT_EQ(cancels(), "");

    for (const char* call : {"give(0, 'unicorn', 1)", "remove(0, 'unicorn', 1)", "thinkbubble(0, 'unicorn')"}) {
        SCOPED_TRACE(call);
        outcome r = run(call);
        // An unknown name is reported before the inventory is touched, and each of these natives
        // cancels the player's script.
        EXPECT_NE(r.out.find("script warning: item unicorn is undefined\n"), std::string::npos) << r.out;
        EXPECT_EQ(cancels(), "0");
    }
    exec("thinkbubble(0, 'axe')");
    EXPECT_EQ(p->bubble_item, ITEM_AXE);
}

TEST_F(NativesTest, GiveToAFullInventoryDropsTheRestAtThePlayersFeet)
{
    player* p = add_player(0, 100, 100);
    for (int i = 0; i < MAX_INV_SIZE; i++) {
        hold(p, ITEM_AXE, 1);
    }
    // Coins stack, but the player holds none to add to, and so they would need a slot of their
    // own.
    exec("give(0, 'coins', 5)");
    ASSERT_EQ(g_server.ground_items.size(), 1u);
    const ground_item& g = g_server.ground_items[0];
    EXPECT_EQ(g.item, ITEM_COINS);
    EXPECT_EQ(g.amount, 5);
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y, 100);
    EXPECT_EQ(g.owner, p->username);
}

// A script's amount is bounded before anything moves: below 1 is refused
// with a warning and a cancel, a non-stackable give fills at most the free
// slots, a non-stackable addobject lays at most 255 items, and a stack at
// its largest keeps every coin a sale would earn.
TEST_F(NativesTest, ScriptAmountsAreBoundedBeforeAnythingMoves)
{
    player* p = add_player(0, 100, 100);
    struct row {
        const char* call;
        const char* out;
    };
    const row refused[] = {
        {"give(0, 'coins', 0)", "script warning: give amount 0 is below 1\n"},
        {"give(0, 'axe', -3)", "script warning: give amount -3 is below 1\n"},
        {"remove(0, 'coins', -2147483648)", "script warning: remove amount -2147483648 is below 1\n"},
        {"addobject(0, 'feather', 0, 110, 111)", "script warning: addobject amount 0 is below 1\n"},
        {"sellinv(0, 'feather', -100)", "script warning: sellinv percent -100 is below 0\n"},
    };
    // These feathers give the refused remove and sellinv calls an inventory to harm, so an
    // unchanged stack of 10 means something.
    hold(p, ITEM_FEATHER, 10);
    for (const row& r : refused) {
        SCOPED_TRACE(r.call);
        EXPECT_EQ(run(r.call).out, r.out);
        EXPECT_EQ(cancels(), "0");
        EXPECT_EQ(p->inv_count, 1);
        EXPECT_EQ(p->inventory[0].amount, 10);
        EXPECT_TRUE(g_server.ground_items.empty());
    }

    // 29 free slots: a give of two billion axes gives 29 and drops none.
    exec("give(0, 'axe', 2000000000)");
    EXPECT_EQ(p->inv_count, MAX_INV_SIZE);
    EXPECT_TRUE(g_server.ground_items.empty());
    // With no free slot a non-stackable give hands out nothing and also drops nothing. A stackable
    // one drops at the player's feet, as the coins do in the test above.
    EXPECT_EQ(run("give(0, 'axe', 1)").out, "");
    EXPECT_EQ(p->inv_count, MAX_INV_SIZE);
    EXPECT_TRUE(g_server.ground_items.empty());
    // Gives up the last axe, so that the coins below go into slot MAX_INV_SIZE - 1.
    p->inv_count--;

    exec("addobject(nil, 'cabbage', 2000000000, 110, 111)");
    EXPECT_EQ(g_server.ground_items.size(), 255u);
    g_server.ground_items.clear();

    // Coins at the largest stack: the feathers stay unsold.
    hold(p, ITEM_COINS, INT32_MAX - 5);
    take_frames(p);
    exec("sellinv(0, 'feather', 100)");
    EXPECT_EQ(messages(p), std::vector<std::string>{"You can't carry any more coins"});
    EXPECT_EQ(p->inventory[0].id, ITEM_FEATHER);
    EXPECT_EQ(p->inventory[MAX_INV_SIZE - 1].amount, INT32_MAX - 5);
}

TEST_F(NativesTest, SellinvSellsTheActionSlotOrTheHighestSlotForCoins)
{
    player* p = add_player(0, 100, 100);
    for (int i = 0; i < 8; i++) {
        hold(p, i == 3 || i == 7 ? ITEM_AXE : ITEM_CABBAGE, 1);
    }
    exec("sellinv(0, 'bronze axe', 50)");        // slot 7, half of 16
    // One slot is given up and one is gained: the axe in slot 7 goes and the 8 coins are appended
    // in its place. The axe in slot 3 stays, because the search starts from the highest slot.
    EXPECT_EQ(p->inv_count, 8);
    EXPECT_EQ(p->inventory[6].id, ITEM_CABBAGE);
    EXPECT_EQ(p->inventory[7].id, ITEM_COINS);
    EXPECT_EQ(p->inventory[7].amount, 8);
    EXPECT_EQ(p->inventory[3].id, ITEM_AXE);

    // the slot of the action being handled goes first when it holds the item
    p->inv_count = 0;
    hold(p, ITEM_FEATHER, 10);
    hold(p, ITEM_AXE, 1);
    hold(p, ITEM_FEATHER, 4);
    p->action_slot = 0;                          // 0 means no action slot
    exec("sellinv(0, 'feather', 100)");
    EXPECT_EQ(p->inv_count, 3);
    EXPECT_EQ(p->inventory[0].amount, 10);       // slot 2 sold: 4 x 3
    EXPECT_EQ(p->inventory[2].id, ITEM_COINS);
    EXPECT_EQ(p->inventory[2].amount, 12);

    p->inv_count = 0;
    hold(p, ITEM_AXE, 1);
    hold(p, ITEM_FEATHER, 10);
    hold(p, ITEM_FEATHER, 4);
    // The action slot holds feathers, so it is sold ahead of the higher slot 2. The 4 feathers
    // then move down from slot 2 to slot 1, and the coins follow them in slot 2.
    p->action_slot = 1;
    exec("sellinv(0, 'feather', 100)");          // a stack of 10 worth 3: 30 coins
    EXPECT_EQ(p->inv_count, 3);
    EXPECT_EQ(p->inventory[1].id, ITEM_FEATHER);
    EXPECT_EQ(p->inventory[1].amount, 4);
    EXPECT_EQ(p->inventory[2].id, ITEM_COINS);
    EXPECT_EQ(p->inventory[2].amount, 30);

    outcome none = run("sellinv(0, 'amulet', 100)");
    EXPECT_EQ(none.out, "script warning: player does not hold amulet\n");
    EXPECT_EQ(cancels(), "0");
}

TEST_F(NativesTest, SellinvWithoutACoinsDefinitionSellsNothing)
{
    player* p = add_player(0, 100, 100);
    hold(p, ITEM_AXE, 1);
    // Takes away the name the native looks for when it pays. The lookup has to come before the
    // sale, or the axe would be gone with nothing given for it. The next test's SetUp names the
    // coins again.
    g_server.item_configs[ITEM_COINS].names[0] = "gold";
    outcome r = run("sellinv(0, 'axe', 100)");
    EXPECT_NE(r.out.find("script warning: item coins is undefined\n"), std::string::npos) << r.out;
    EXPECT_EQ(cancels(), "0");
    ASSERT_EQ(p->inv_count, 1);
    EXPECT_EQ(p->inventory[0].id, ITEM_AXE);
}

TEST_F(NativesTest, AddobjectMakesOneItemPerUnitOfANonStackableItem)
{
    player* p = add_player(0, 100, 100);
    exec("addobject(nil, 'cabbage', 3, 110, 111)");
    ASSERT_EQ(g_server.ground_items.size(), 3u);
    for (const ground_item& g : g_server.ground_items) {
        EXPECT_EQ(g.item, ITEM_CABBAGE);
        EXPECT_EQ(g.amount, 1);
        // nil in place of a player means that nobody owns the item, while a player's number below
        // makes that player's name the owner.
        EXPECT_EQ(g.owner, GROUND_ITEM_NO_OWNER);
        EXPECT_EQ(g.x, 110);
        EXPECT_EQ(g.y, 111);
        EXPECT_EQ(g.lifetime, 200);
    }
    g_server.ground_items.clear();
    exec("addobject(0, 'feather', 3, 110, 111)");
    ASSERT_EQ(g_server.ground_items.size(), 1u);
    EXPECT_EQ(g_server.ground_items[0].amount, 3);
    EXPECT_EQ(g_server.ground_items[0].owner, p->username);

    EXPECT_EQ(run("addobject(nil, 'unicorn', 1, 110, 111)").out.find("script warning: item unicorn is undefined\n") !=
                  std::string::npos,
              true);
    EXPECT_EQ(cancels(), "");                    // without a cancel here
    // 65536 + 111 cut to 16 bits would be 111, a tile of the world, so the check has to use the
    // full number. The item count below shows that nothing was laid down.
    EXPECT_EQ(run("addobject(nil, 'feather', 1, 110, 65536 + 111)").out,
              "script warning: tile 110 65647 is outside the world\n");
    EXPECT_EQ(g_server.ground_items.size(), 1u);
}

TEST_F(NativesTest, DelobjectHidesAMapItemAndRemovesAnyOther)
{
    player* p = add_player(0, 100, 100);
    ground_item map_item;
    map_item.item = ITEM_CABBAGE;
    map_item.x = 101;
    map_item.y = 100;
    map_item.amount = 1;
    // This mark separates the two kinds: an item that respawns is kept in its zone's list and
    // hidden for a while, and the others live in g_server.ground_items and are erased.
    map_item.respawns = 1;
    map_item.uid = 900;
    ASSERT_EQ(zone_add_item(map_item), 0);
    exec("delobject(0, 'cabbage', 101, 100)");
    ground_item* kept = &zone_get(101, 100)->items.at(0);
    // The cabbage's configured 50 becomes a wait of 10 ticks. The entry stays in the zone, so it
    // must be hidden from players until then.
    EXPECT_EQ(kept->respawn_at, g_server.tick + 10);
    EXPECT_FALSE(player_can_see_item(p, kept));

    ASSERT_EQ(server_add_ground_item(&g_server, p, 102, 100, ITEM_FEATHER, 4, 200), 0);
    exec("delobject(0, 'feather', 102, 100)");
    EXPECT_TRUE(g_server.ground_items.empty());

    // The feathers were erased by the call before, so the same call now finds nothing, warns and
    // cancels.
    outcome gone = run("delobject(0, 'feather', 102, 100)");
    EXPECT_EQ(gone.out, "script warning: item feather at 102 100 is undefined\n");
    EXPECT_EQ(cancels(), "0");
}

TEST_F(NativesTest, TakeobjectPicksUpAnItemThePlayerSees)
{
    player* p = add_player(0, 100, 100);
    ASSERT_EQ(server_add_ground_item(&g_server, p, 100, 100, ITEM_FEATHER, 4, 200), 0);
    exec("takeobject(0, 'feather', 100, 100)");
    EXPECT_TRUE(g_server.ground_items.empty());
    ASSERT_EQ(p->inv_count, 1);
    EXPECT_EQ(p->inventory[0].amount, 4);

    // another player's young item is out of its sight
    player* q = add_player(1, 100, 100);
    // Same tile and same item as before, but owned by the other player. The native must apply the
    // sight rule of the player it acts for, and not just match the name and the place.
    ASSERT_EQ(server_add_ground_item(&g_server, q, 100, 100, ITEM_FEATHER, 2, 200), 0);
    outcome r = run("takeobject(0, 'feather', 100, 100)");
    EXPECT_EQ(r.out, "script warning: item feather at 100 100 is undefined\n");
    EXPECT_EQ(cancels(), "0");
    EXPECT_EQ(g_server.ground_items.size(), 1u);
}

TEST_F(NativesTest, MessagesSoundsWindowsAndSpeech)
{
    player* p = add_player(0, 100, 100);
    exec("mes(0, '@whi@Hello')");
    EXPECT_EQ(messages(p), (std::vector<std::string>{"@whi@Hello"}));
    exec("playsound(0, 'door')");
    std::vector<uint8_t> sound = take_message(p, OP_SRV_PLAY_SOUND);
    EXPECT_EQ(std::string(sound.begin() + 1, sound.end()), "door");
    exec("displaybalance(0)");
    EXPECT_EQ(opcodes(p), (std::vector<uint8_t>{OP_SRV_BANK_OPEN}));
    EXPECT_EQ(p->bank_open, 1);
    // An unknown shop is reported without a cancel, and nothing is sent to the client.
    EXPECT_EQ(run("openshop(0, 'nowhere')").out, "warning: shop nowhere not known\n");
    EXPECT_TRUE(opcodes(p).empty());

    exec("_say(0, string.rep('b', 100))");
    // The same value appears when a script speaks for the player during a conversation below. The
    // cut at 80 characters matches the one for an NPC's line.
    EXPECT_EQ(p->chat_kind, 2);
    EXPECT_TRUE(chat_is(&p->mob, std::string(80, 'b').c_str()));
    EXPECT_EQ(cancels(), "");
}

TEST_F(NativesTest, MultiSendsAtMostFiveOptionsUpToTheFirstThatIsNoText)
{
    player* p = add_player(0, 100, 100);
    struct {
        const char* table;
        std::vector<std::string> options;
    } cases[] = {
        {"{'a', 'b', 'c', 'd', 'e', 'f', 'g'}", {"a", "b", "c", "d", "e"}},
        {"{'yes', 2, {}, 'no'}", {"yes", "2"}},
        {"{}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Closed again before each case, so that the empty list also has to open a menu of its
        // own.
        p->multi_open = 0;
        exec(std::string("_multi(0, ") + c.table + ")");
        std::vector<uint8_t> menu = take_message(p, OP_SRV_MULTI_OPEN);
        ASSERT_GE(menu.size(), 2u);
        std::vector<std::string> got;
        // The message is the opcode, the number of options, and then for each option a length byte
        // followed by its text. Reading therefore starts at 2 and moves on by 1 + length.
        size_t pos = 2;
        for (int i = 0; i < menu[1] && pos < menu.size(); i++) {
            size_t len = menu[pos];
            got.emplace_back(menu.begin() + static_cast<long>(pos + 1), menu.begin() + static_cast<long>(pos + 1 + len));
            pos += 1 + len;
        }
        // The number 2 counts as text and is sent as "2". The table after it ends the list, so
        // 'no' is left out although it is a valid option.
        EXPECT_EQ(got, c.options);
        EXPECT_EQ(p->multi_open, 1);
    }
    // a value that cannot be indexed is the interpreter's own error
    outcome r = run("_multi(0, 5)");
    // rfind with position 0 tests whether the text starts with the prefix. The error comes before
    // anything is queued, so no half-built menu reaches the player.
    EXPECT_EQ(r.values.rfind("error: ", 0), 0u) << r.values;
    EXPECT_EQ(opcodes(p).size(), 0u);
}

// --- natives called from the events the rules raise ---

TEST_F(NativesTest, AConversationHoldsBothSidesAndEndsWithTheAnswer)
{
    // The two handlers are defined as globals for the engine to find. The global named talking
    // carries the NPC's number from the talk event to the answer, which arrives in a later call.
    exec(R"(
        function script_engine_talknpc(p, name, n)
          playerbusy(p) npcbusy(n)
          _say(p, 'Hello there')
          _multi(p, {'Who are you?', 'Goodbye'})
          talking = n
          return true
        end
        function script_engine_answer(p, option)
          _npcsay(talking, option == 1 and 'I am a cow' or 'Moo')
          npcunbusy(talking) playerunbusy(p)
          setvar(p, 'met_cow', option)
        end)");
    player* p = add_player(0, 100, 100);
    npc* n = add_npc(3, 100, 101, NPC_COW);
    testing::internal::CaptureStdout();
    bool talked = script_engine_talknpc(L_.get(), p, n);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(talked);
    EXPECT_EQ(out, "");
    EXPECT_EQ(p->script_busy, 1);
    EXPECT_EQ(n->busy, 1);
    EXPECT_EQ(n->talk_player, 0);                // the accepted talk pairs them
    EXPECT_TRUE(chat_is(&p->mob, "Hello there"));
    EXPECT_EQ(p->chat_kind, 2);
    EXPECT_EQ(p->multi_open, 1);

    p->multi_open = 0;                           // as the answer message clears it
    // Turned away on purpose, so that the direction checked below must come from the NPC speaking
    // and not from the start of the talk.
    p->mob.dir = 0;
    testing::internal::CaptureStdout();
    // The options are counted from 0 on this side and from 1 in the script: answer 0 reaches it as
    // option 1, which picks 'I am a cow' and is stored in met_cow.
    script_engine_answer(L_.get(), p, 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_TRUE(chat_is(&n->mob, "I am a cow"));
    EXPECT_EQ(run("table.concat(faced, ';')").values, "0 3");
    EXPECT_EQ(p->mob.dir, 4);                    // turned to the NPC as it spoke
    EXPECT_EQ(p->script_busy, 0);
    EXPECT_EQ(n->busy, 0);
    EXPECT_EQ(player_get_var(p, "met_cow"), 1);
    EXPECT_EQ(cancels(), "");
}

TEST_F(NativesTest, ANativesFailedCheckInsideAnEventCancelsThatPlayersScript)
{
    // With player 0 the first mes is aimed at player 7, an empty slot, and the second at the
    // player whose event it is.
    exec("function script_engine_opinv(p, name) mes(p + 7, 'lost') mes(p, 'after') return true end");
    player* p = add_player(0, 100, 100);
    testing::internal::CaptureStdout();
    script_engine_opinv(L_.get(), p, &g_server.item_configs[ITEM_AXE]);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "script warning: player 7 is undefined\n");
    // The cancel carries the number that failed the check, 7, and not that of player 0, whose
    // event is running. That is why the second mes still goes out.
    EXPECT_EQ(cancels(), "7");
    EXPECT_EQ(messages(p), (std::vector<std::string>{"after"}));   // the native reports, the script goes on
}

} // namespace
