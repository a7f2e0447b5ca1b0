// The script engine with a real interpreter running scripts written here:
// start-up, errors, missing functions, the reload and every event's
// arguments and answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/text.h"
#include "inventory.h"
#include "npc.h"
#include "player.h"
#include "protocol/incoming.h"
#include "protocol/opcodes.h"
#include "protocol/outgoing.h"
#include "script.h"
#include "script_natives.h"
#include "server.h"
#include "support/tempdir.h"
#include "support/world_fixture.h"
#include "zone.h"

namespace {

// What the script handed to the native `record`, one line per call: the
// arguments as the script sees them, joined by blanks.
std::vector<std::string> g_calls;

// Returns 0, so the script gets no result from it. An argument that is neither text nor number
// adds an empty string but keeps its blank: record(12, 'x', {}) leaves the line "12 x ", with a
// blank at the end.
int record(lua_State* L)
{
    std::string line;
    for (int i = 1; i <= script_arg_count(L); i++) {
        line += (i > 1 ? " " : "");
        line += script_arg_string(L, i);
    }
    g_calls.push_back(line);
    return 0;
}

// A native whose own code throws: the exception must stop at the native.
int throws(lua_State*)
{
    // The text matters: a test expects it back word for word in the warning that the engine prints
    // for the caught exception.
    throw std::runtime_error("out of rooms");
}

// probe_player(id): records what the player check made of the argument.
int probe_player(lua_State* L)
{
    // Kept in 64 bits so that an id such as 4294967296 reaches the player check whole; cut to 32
    // bits it would turn into 0. An argument that is no integer, such as 2.5, arrives here as 0.
    int64_t id = script_arg_int(L, 1);
    player* p = script_player(id);
    g_calls.push_back("player " + std::to_string(id) + (p != nullptr ? " found" : " none"));
    return 0;
}

// probe_texts(t): the texts of a menu table, at most five.
int probe_texts(lua_State* L)
{
    std::string texts[5];
    // The last argument is the room in the array, and the answer is how many entries were filled.
    // Seven texts give 5, and reading stops at the first entry that is not text: {'yes', 2, {},
    // 'no'} gives 2, with the number taken as text.
    int n = script_arg_texts(L, 1, texts, 5);
    std::string line = "texts";
    for (int i = 0; i < n; i++) {
        line += " " + texts[i];
    }
    g_calls.push_back(line);
    return 0;
}

// free_npc(slot): the NPC's slot is emptied, as removing the NPC would do
// (the fixture keeps the record itself).
int free_npc(lua_State* L)
{
    // Only the slot is cleared. The record lives on, so a test can put the same pointer back into
    // the slot afterwards.
    g_server.npcs[script_arg_int(L, 1)] = nullptr;
    return 0;
}

// nested(text, player, npc): calls back into the script in the middle of a
// native, then reads its own arguments again.
int nested(lua_State* L)
{
    // This pointer is used again after the call back into the script, so it also checks that the
    // string stays in place on the native's stack meanwhile.
    const char* text = script_arg_string(L, 1);
    player* p = script_player(script_arg_int(L, 2));
    npc* n = script_npc(script_arg_int(L, 3));
    // With an id that names nobody the native records nothing and returns no result, so a test
    // waiting for its line or for 42 would fail.
    if (p == nullptr || n == nullptr) {
        return 0;
    }
    // Counted before and after the inner call. Any value the engine left on the stack, or took
    // from it, would make the two numbers differ; nested('hello', 3, 7) has to record "nested
    // hello hello 3 3".
    int before = script_arg_count(L);
    script_engine_npc_face_player(L, p, n);
    g_calls.push_back(std::string("nested ") + text + " " + script_arg_string(L, 1) + " " +
                      std::to_string(before) + " " + std::to_string(script_arg_count(L)));
    // What the push returns is passed on as the native's number of results, and the script sees 42
    // as the value of nested(...).
    return script_push_int(L, 42);
}

// These belong to one interpreter state. They must be registered again for each new state, also
// for the one a reload creates.
const script_reg TEST_NATIVES[] = {
    {"record", record},           {"throws", throws}, {"probe_player", probe_player},
    {"probe_texts", probe_texts}, {"free_npc", free_npc}, {"nested", nested},
};

// A script whose every event records its name and arguments and answers
// what `answers` holds for that line (nil: false).
const std::string RECORDING_SCRIPT = R"(
answers = {}
local events = {
  "tick", "process", "answer", "talknpc", "opinv", "useinv", "useobj", "usenpc", "useloc",
  "usebound", "oploc1", "oploc2", "opbound1", "opbound2", "takeobj", "dropobj", "wearobj",
  "spellself", "spellplayer", "spellnpc", "spellinv", "spellobj", "spellloc", "attackplayer",
  "attacknpc", "rangenpc", "attackbynpc", "killnpc", "npc_face_player", "cancel", "cancel_multi",
}
for _, name in ipairs(events) do
  _G["script_engine_" .. name] = function(...)
    local parts = {name}
    for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
    local line = table.concat(parts, " ")
    record(line)
    return answers[line]
  end
end
)";

// The recording script with these lines answered true.
std::string answering(std::initializer_list<const char*> lines)
{
    // The answers are appended behind the script, because its first statement sets `answers` to an
    // empty table and would wipe anything set earlier.
    std::string text = RECORDING_SCRIPT;
    for (const char* line : lines) {
        // The key must equal the recorded line to the letter. Numbers that the engine passes show
        // up as floats, so slot 3 is written "3.0", as in "opinv 3.0 coins"; with "opinv 3 coins"
        // the event would answer nil.
        text += "answers[\"" + std::string(line) + "\"] = true\n";
    }
    return text;
}

using calls = std::vector<std::string>;

// Gives each test an engine that reads its script from a temporary directory. The engine opens
// ./lua/script.lua relative to the working directory, so the fixture moves the whole process there
// and back again.
class ScriptTest : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        // Saved before the change below, since TearDown has no other way to find the old
        // directory.
        cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        // The list is global and would otherwise still hold the calls of the test before.
        g_calls.clear();
    }

    void TearDown() override
    {
        // Cleared before the state is closed, so that the server never holds a pointer to a closed
        // interpreter.
        g_server.lua = nullptr;
        L_.reset();
        // The process leaves the temporary directory here, before `dir_` is destroyed along with
        // the fixture.
        std::filesystem::current_path(cwd_);
        world_fixture::TearDown();
    }

    // Writes the script file and starts an engine on it, with the test
    // natives added; what start-up printed is kept in `started`.
    lua_State* start(const std::string& text)
    {
        dir_.write("lua/script.lua", text);
        return start_without_file();
    }

    // Starts an engine on whatever lies in the temporary directory: nothing at all, or a file that
    // the test wrote or copied there itself. It may be called repeatedly in one test; the new
    // state then replaces the one L_ held. The returned pointer stays owned by L_.
    lua_State* start_without_file()
    {
        // Google Test allows one capture of standard output at a time, so an engine must not be
        // started inside output_of.
        testing::internal::CaptureStdout();
        L_.reset(script_init(&g_server));
        started = testing::internal::GetCapturedStdout();
        // The natives arrive after the script's chunk has run. Test scripts can therefore call
        // `record` and the others from inside their functions, but not from the top level of the
        // file.
        if (L_ != nullptr) {
            script_register(L_.get(), TEST_NATIVES);
        }
        g_server.lua = L_.get();
        return L_.get();
    }

    // Runs f with standard output captured and returns what it printed.
    template <typename F>
    static std::string output_of(F&& f)
    {
        // The text is handed back rather than printed, so calls that are expected to complain are
        // wrapped in this even where the result is ignored.
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }

    // The chat-box lines queued for the player since the last call.
    static std::vector<std::string> messages(player* p)
    {
        // Taking the frames empties the player's queue, so frames with other opcodes are dropped
        // too. Tests call take_frames alone to discard what was queued before the step they look
        // at.
        return message_texts(take_frames(p), OP_SRV_MESSAGE);
    }

    // Gives a definition its names.
    template <typename C>
    static void name(C& config, std::initializer_list<const char*> list)
    {
        // Starting from zero makes a second call replace the names instead of adding to them: the
        // cow's "cow" and "calf" become just "villager" in the last test.
        config.name_count = 0;
        for (const char* n : list) {
            config.names[config.name_count++] = n;
        }
    }

    // Declared before L_ and therefore destroyed after it.
    tempdir dir_;
    std::filesystem::path cwd_;
    // The owner of the interpreter; g_server.lua is a second pointer to the same state. A test
    // that lets the server close the state must release it here first, or it would be closed
    // twice.
    script_state_ptr L_;
    std::string started;
};

TEST_F(ScriptTest, AMissingScriptFileStillGivesAnEngine)
{
    lua_State* L = start_without_file();
    ASSERT_NE(L, nullptr);
    EXPECT_NE(started.find("script error cannot open ./lua/script.lua"), std::string::npos) << started;
    EXPECT_EQ(started.back(), '\n');
    // The error is followed by a colon and a line break with nothing in between.
    EXPECT_EQ(started.substr(started.size() - 2), ":\n");

    // each event then names its missing function, every time it is called
    for (int i = 0; i < 2; i++) {
        // Called twice because the report must not be limited to the first call. The exact
        // comparison also rules out a second line, such as one about a missing cancel function.
        EXPECT_EQ(output_of([&] { script_engine_tick(L); }),
                  "script error: can't find essential function script_engine_tick\n");
    }
    // The same check ends most tests here: an event must leave the interpreter's stack as it found
    // it, for a single forgotten value would pile up with each call.
    EXPECT_EQ(script_stack_height(L), 0);
}

TEST_F(ScriptTest, ABrokenScriptIsReportedAndStartUpGoesOn)
{
    struct {
        const char* name;
        const char* text;
        const char* said;
    } cases[] = {
        {"syntax", "function script_engine_tick(\n", "script error ./lua/script.lua:2:"},
        {"runtime", "error('bad chunk')\n", "script error ./lua/script.lua:1: bad chunk:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(start(c.text), nullptr);
        // rfind with position 0 can only match at the very start, so this tests for a prefix: the
        // error must be the first thing printed.
        EXPECT_EQ(started.rfind(c.said, 0), 0u) << started;
        EXPECT_EQ(script_stack_height(L_.get()), 0);
    }
}

TEST_F(ScriptTest, AnErrorInTheTickIsPrintedCancelledForNoPlayerAndTheTickGoesOn)
{
    start("function script_engine_tick() error('tick went wrong') end\n"
          "function script_engine_cancel(p) record('cancel', p) end\n");
    // Both ticks run inside one capture, and the counter must move by 2 although the script fails
    // each time: an error in the script does not cut the server's tick short.
    uint64_t before = g_server.tick;
    std::string out = output_of([] {
        server_tick(&g_server);
        server_tick(&g_server);
    });
    EXPECT_EQ(g_server.tick, before + 2);
    size_t first = out.find("Error in Lua script: ./lua/script.lua:1: tick went wrong");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("Error in Lua script:", first + 1), std::string::npos) << "second tick";
    // The tick belongs to no player, so the cancel gets 65535 in place of a slot. One entry for
    // each failed tick shows that the second error is handled like the first.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"cancel 65535.0", "cancel 65535.0"}));
    EXPECT_EQ(script_stack_height(L_.get()), 0);
}

TEST_F(ScriptTest, ReloadRunsTheShutdownLoadsTheScriptAgainAndFreesEveryone)
{
    start("function script_engine_shutdown() record('shutdown', version) end\n"
          "version = 1\n");
    // A player and an NPC are both held by the script, so that the reload has something to free on
    // either side.
    player* p = add_player(3, 100, 100);
    p->script_busy = 1;
    npc* n = add_npc(7, 101, 100);
    n->busy = 1;
    lua_State* old = L_.release();       // the reload closes it
    g_server.lua = old;

    dir_.write("lua/script.lua", "function script_engine_shutdown() record('shutdown', version) end\n"
                                 "version = 2\n");
    EXPECT_EQ(script_reload(&g_server), 0);
    // The reload has put a new state into g_server.lua, and L_ takes ownership of it.
    L_.reset(g_server.lua);
    // The new state knows none of the test natives yet. Without this, the second shutdown could
    // not call `record`.
    script_register(L_.get(), TEST_NATIVES);
    // Exactly one line, with version 1: the old script's shutdown ran while its globals were still
    // there, and the new script's has not been called.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"shutdown 1"}));
    EXPECT_EQ(p->script_busy, 0);
    EXPECT_EQ(n->busy, 0);
    EXPECT_EQ(messages(p), (std::vector<std::string>{"@red@Script engine reloaded"}));

    // Releasing hands the state over to the shutdown call, so TearDown finds L_ empty. The line
    // "shutdown 2" then proves that the second file is the one that was running.
    script_engine_shutdown(L_.release());
    g_server.lua = nullptr;
    EXPECT_EQ(g_calls.back(), "shutdown 2");
}

// A new script that does not load or whose chunk fails leaves the old one
// running: its state, its globals and everyone's holds stay as they were.
TEST_F(ScriptTest, AFailedReloadKeepsTheOldScript)
{
    start("function script_engine_shutdown() record('shutdown') end\n"
          "function script_engine_tick() record('tick', version) end\n"
          "version = 1\n");
    player* p = add_player(3, 100, 100);
    p->script_busy = 1;
    // The first text fails while it is parsed, the second only after its first statement has run.
    // That one sets version to 2 before the error, which must not show up in the old script's
    // globals.
    const char* broken[] = {"function script_engine_tick(\n", "version = 2\nerror('half done')\n"};
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        dir_.write("lua/script.lua", text);
        std::string out = output_of([&] { EXPECT_EQ(script_reload(&g_server), -1); });
        EXPECT_NE(out.find("script error: the new script failed, the old one goes on"), std::string::npos) << out;
        // Still the same pointer, so L_ goes on owning the state and needs no release here, unlike
        // in a reload that succeeds.
        EXPECT_EQ(g_server.lua, L_.get());
        g_calls.clear();
        script_engine_tick(L_.get());
        // The version is still 1, also after the text that had set it to 2 before failing.
        EXPECT_EQ(g_calls, (std::vector<std::string>{"tick 1"}));
        // A successful reload sets this to 0 and sends a message; a failed one does neither.
        EXPECT_EQ(p->script_busy, 1);
        EXPECT_TRUE(messages(p).empty());
    }
}

// A script that guards its globals (reading an unknown name raises) is
// still called safely: a missing event is only reported as missing.
TEST_F(ScriptTest, AStrictGlobalTableIsReadWithoutRunningTheScript)
{
    // With this metatable an ordinary read of the missing script_engine_tick would run the handler
    // and raise "undeclared script_engine_tick". The expected output is only the plain report, so
    // the engine's lookup must go past the handler.
    start("setmetatable(_G, {__index = function(_, k) error('undeclared ' .. k) end})\n"
          "function script_engine_cancel(p) record('cancel', p) end\n");
    std::string out = output_of([&] { script_engine_tick(L_.get()); });
    EXPECT_EQ(out, "script error: can't find essential function script_engine_tick\n");
    // An event that does exist is still found and called under the same guard.
    script_engine_cancel(L_.get(), 5);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"cancel 5.0"}));
    EXPECT_EQ(script_stack_height(L_.get()), 0);
}

// A cancel whose function asks for a cancel again (a native's failed check
// inside it) runs once.
TEST_F(ScriptTest, ACancelInsideACancelIsNotMadeAgain)
{
    // The function records first and then asks for another cancel through the native. If that
    // request were carried out, the list would get further entries for the same player.
    start("function script_engine_cancel(p) record('cancel', p) cancel_again(p) end\n");
    static const script_reg again[] = {{"cancel_again", [](lua_State* L) {
                                            script_engine_cancel(L, script_arg_int(L, 1));
                                            return 0;
                                        }}};
    script_register(L_.get(), again);
    script_engine_cancel(L_.get(), 4);
    // A second cancel from outside must run again: whatever holds off the inner call has to be
    // lifted once the outer one is over. Hence two lines, one for 4 and one for 6.
    script_engine_cancel(L_.get(), 6);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"cancel 4.0", "cancel 6.0"}));
    EXPECT_EQ(script_stack_height(L_.get()), 0);
}

TEST_F(ScriptTest, AnExceptionOfANativeStopsAtTheNative)
{
    // record('after') follows the throwing native in the same function. That it is reached shows
    // that the exception becomes a warning and not a script error, which would have ended the
    // function and called for a cancel.
    start("function script_engine_tick() throws() record('after') end\n");
    std::string out = output_of([&] { script_engine_tick(L_.get()); });
    EXPECT_EQ(out, "script warning: out of rooms\n");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"after"}));
}

// --- the events ---

// Players in slots 3 and 4, a cow (names "cow", "calf") in NPC slot 7 at
// (101, 100), an axe (one name), coins (two), a rune (three names), a tree
// loc with two names and a door bound with one.
class ScriptEvents : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The slots chosen here are what the expected lines contain: p is "3.0", q is "4.0" and
        // the cow is "7.0".
        p = add_player(3, 100, 100);
        q = add_player(4, 102, 100);
        name(g_server.npc_configs[NPC_COW], {"cow", "calf"});
        cow = add_npc(7, 101, 100, NPC_COW);
        name(g_server.item_configs[AXE], {"axe"});
        name(g_server.item_configs[COINS], {"coins", "money"});
        name(g_server.item_configs[RUNE], {"rune", "stone", "pebble"});
        name(g_server.loc_configs[LOC_TREE], {"tree", "oak"});
        name(g_server.bound_configs[BOUND_DOOR_SHUT], {"door"});
        // The list gets its size before the address of its entry is taken below; growing it later
        // could move the entry and leave `spell` pointing nowhere.
        g_server.spell_configs.assign(1, spell_config{});
        g_server.spell_configs[0].name = "blast";
        spell = &g_server.spell_configs[0];
        tree = {LOC_TREE, LOC_TREE, 110, 120, 0};
        // The last value is the direction, which the bound events pass behind the tile: "door
        // 111.0 121.0 1.0".
        door = {BOUND_DOOR_SHUT, 111, 121, 1};
        coins_on_ground.item = COINS;
        coins_on_ground.x = 105;
        coins_on_ground.y = 106;
    }

    void TearDown() override
    {
        // The server record is global, so the spell added for these tests is taken out again
        // before the rest is torn down.
        g_server.spell_configs.clear();
        ScriptTest::TearDown();
    }

    const item_config* item(uint16_t id) const { return &g_server.item_configs[id]; }

    static constexpr uint16_t AXE = 1;
    static constexpr uint16_t COINS = 2;
    static constexpr uint16_t RUNE = 3;
    player* p = nullptr;
    player* q = nullptr;
    npc* cow = nullptr;
    const spell_config* spell = nullptr;
    zone_loc tree;
    zone_bound door;
    ground_item coins_on_ground;
};

// Each event with its arguments in order, its name loops in their order and
// directions, the stop at the first true, and the "Nothing" message.
TEST_F(ScriptEvents, NameLoopsOfferEveryNameInOrderUntilOneAnswersTrue)
{
    // Each row holds the lines answered true, the event to raise, the calls expected and whether
    // the message follows. The lambdas capture by reference and ask L_ for its state only when
    // run, which matters because the loop below starts a fresh engine for each row. In the useinv
    // row, coins with rune's three names are refused, then "money rune", then "money stone" is
    // accepted: five calls, and "money pebble" is never offered.
    struct {
        const char* name;
        std::vector<const char*> answered;
        std::function<void()> raise;
        calls expected;
        bool nothing;                    // "Nothing interesting happens" sent
    } cases[] = {
        {"opinv: every name, then nothing", {}, [&] { script_engine_opinv(L_.get(), p, item(COINS)); },
         {"opinv 3.0 coins", "opinv 3.0 money"}, true},
        {"opinv: the first true ends it", {"opinv 3.0 coins"},
         [&] { script_engine_opinv(L_.get(), p, item(COINS)); }, {"opinv 3.0 coins"}, false},
        {"useinv: used item outside, other inside", {"useinv 3.0 money stone"},
         [&] { script_engine_useinv(L_.get(), p, item(COINS), item(RUNE)); },
         {"useinv 3.0 coins rune", "useinv 3.0 coins stone", "useinv 3.0 coins pebble",
          "useinv 3.0 money rune", "useinv 3.0 money stone"},
         false},
        {"useobj: each ground item name with the used item", {},
         [&] { script_engine_useobj(L_.get(), p, item(COINS), 105, 106, item(AXE)); },
         {"useobj 3.0 coins 105.0 106.0 axe", "useobj 3.0 money 105.0 106.0 axe"}, true},
        {"usenpc: NPC names outside", {},
         [&] { script_engine_usenpc(L_.get(), p, cow, item(COINS)); },
         {"usenpc 3.0 7.0 cow coins", "usenpc 3.0 7.0 cow money", "usenpc 3.0 7.0 calf coins",
          "usenpc 3.0 7.0 calf money"},
         true},
        {"useloc: item names last to first inside the loc's", {"useloc 3.0 tree 110.0 120.0 rune"},
         [&] { script_engine_useloc(L_.get(), p, &tree, item(RUNE)); },
         {"useloc 3.0 tree 110.0 120.0 pebble", "useloc 3.0 tree 110.0 120.0 stone",
          "useloc 3.0 tree 110.0 120.0 rune"},
         false},
        {"usebound: with the direction, item names last to first", {},
         [&] { script_engine_usebound(L_.get(), p, &door, item(COINS)); },
         {"usebound 3.0 door 111.0 121.0 1.0 money", "usebound 3.0 door 111.0 121.0 1.0 coins"}, true},
        {"oploc1", {}, [&] { script_engine_oploc1(L_.get(), p, &tree); },
         {"oploc1 3.0 tree 110.0 120.0", "oploc1 3.0 oak 110.0 120.0"}, true},
        {"oploc2", {"oploc2 3.0 tree 110.0 120.0"}, [&] { script_engine_oploc2(L_.get(), p, &tree); },
         {"oploc2 3.0 tree 110.0 120.0"}, false},
        {"opbound1", {}, [&] { script_engine_opbound1(L_.get(), p, &door); },
         {"opbound1 3.0 door 111.0 121.0 1.0"}, true},
        {"opbound2", {"opbound2 3.0 door 111.0 121.0 1.0"}, [&] { script_engine_opbound2(L_.get(), p, &door); },
         {"opbound2 3.0 door 111.0 121.0 1.0"}, false},
        {"spellinv: names last to first, the first name always third", {},
         [&] {
             // This event takes no spell argument; the name "blast" at the end of its lines comes
             // from the player's own action_spell, so it has to be set first.
             p->action_spell = spell;
             script_engine_spellinv(L_.get(), p, item(RUNE));
         },
         {"spellinv 3.0 pebble rune blast", "spellinv 3.0 stone rune blast", "spellinv 3.0 rune rune blast"},
         true},
        {"spellobj: no message after it", {},
         [&] { script_engine_spellobj(L_.get(), p, spell, &coins_on_ground); },
         {"spellobj 3.0 blast coins 105.0 106.0", "spellobj 3.0 blast money 105.0 106.0"}, false},
        {"spellloc", {}, [&] { script_engine_spellloc(L_.get(), p, spell, &tree); },
         {"spellloc 3.0 blast tree 110.0 120.0", "spellloc 3.0 blast oak 110.0 120.0"}, false},
        {"spellself and spellplayer read no result", {"spellself 3.0 blast"},
         [&] {
             script_engine_spellself(L_.get(), p, spell);
             script_engine_spellplayer(L_.get(), p, q, spell);
         },
         {"spellself 3.0 blast", "spellplayer 3.0 4.0 blast"}, false},
        {"spellnpc: names with the spell, names with any spell, any NPC with the spell", {},
         [&] { script_engine_spellnpc(L_.get(), p, cow, spell); },
         {"spellnpc 3.0 cow 7.0 blast", "spellnpc 3.0 calf 7.0 blast", "spellnpc 3.0 cow 7.0 _",
          "spellnpc 3.0 calf 7.0 _", "spellnpc 3.0 _ 7.0 blast"},
         false},
        {"spellnpc: a true answer in the second pass ends it", {"spellnpc 3.0 cow 7.0 _"},
         [&] { script_engine_spellnpc(L_.get(), p, cow, spell); },
         {"spellnpc 3.0 cow 7.0 blast", "spellnpc 3.0 calf 7.0 blast", "spellnpc 3.0 cow 7.0 _"}, false},
        {"combat hooks: player, NPC, each name", {"attackbynpc 3.0 7.0 cow"},
         [&] {
             script_engine_attacknpc(L_.get(), p, cow);
             script_engine_rangenpc(L_.get(), p, cow);
             script_engine_attackbynpc(L_.get(), p, cow);
         },
         {"attacknpc 3.0 7.0 cow", "attacknpc 3.0 7.0 calf", "rangenpc 3.0 7.0 cow", "rangenpc 3.0 7.0 calf",
          "attackbynpc 3.0 7.0 cow"},
         false},
        {"process and answer", {},
         [&] {
             script_engine_process(L_.get(), p);
             // Option 0 goes in and the script hears 1.0: options count from zero on the server's
             // side and from one in the script.
             script_engine_answer(L_.get(), p, 0);
         },
         {"process 3.0", "answer 3.0 1.0"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = RECORDING_SCRIPT;
        for (const char* line : c.answered) {
            text += "answers[\"" + std::string(line) + "\"] = true\n";
        }
        // A new engine for each row, so that answers given in one row cannot reach the next.
        start(text);
        g_calls.clear();
        // Drops what is already queued, so the message check sees only what this event sent.
        take_frames(p);
        c.raise();
        // Compares the whole list, so a call too many after a true answer fails just like a
        // missing one or a wrong order.
        EXPECT_EQ(g_calls, c.expected);
        EXPECT_EQ(messages(p), c.nothing ? calls{"Nothing interesting happens"} : calls{});
        EXPECT_EQ(script_stack_height(L_.get()), 0);
    }
}

// The events whose answer the rules act on: what true, false, a missing
// function and an error each give.
TEST_F(ScriptEvents, AnswersTheRulesActOn)
{
    // The expected values are what the C++ function returns, which is not always the script's
    // answer. For dropobj and wearobj it is the reverse: true from the script gives false. The
    // missing column cannot be derived from the false one either: attackplayer gives false when
    // the script refuses but true when it has no such function.
    struct {
        const char* name;
        std::function<bool()> raise;
        const char* line;                // the call answered true in the "true" run
        bool if_true;
        bool if_false;
        bool if_missing;
    } cases[] = {
        {"takeobj: true means the script took care of it",
         [&] { return script_engine_takeobj(L_.get(), p, &coins_on_ground); }, "takeobj 3.0 money 105.0 106.0",
         true, false, false},
        {"dropobj: true keeps the item", [&] { return script_engine_dropobj(L_.get(), p, item(COINS)); },
         "dropobj 3.0 coins", false, true, true},
        {"wearobj: true refuses the wearing", [&] { return script_engine_wearobj(L_.get(), p, item(AXE)); },
         "wearobj 3.0 axe", false, true, true},
        {"attackplayer: only the answer", [&] { return script_engine_attackplayer(L_.get(), p, q); },
         "attackplayer 3.0 4.0", true, false, true},
        {"killnpc: names last to first, with the tile", [&] { return script_engine_killnpc(L_.get(), p, cow); },
         "killnpc 3.0 7.0 cow 101.0 100.0", true, false, false},
        {"talknpc", [&] { return script_engine_talknpc(L_.get(), p, cow); }, "talknpc 3.0 calf 7.0", true, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One line alone answers true. For takeobj that is the second name: "coins" is refused,
        // "money" accepted, and the event as a whole gives true.
        start(answering({c.line}));
        EXPECT_EQ(c.raise(), c.if_true);
        // No line has an answer here, so each call returns nil, which must count as false.
        start(RECORDING_SCRIPT);
        EXPECT_EQ(c.raise(), c.if_false);
        // An empty script defines none of the events, not even as a function that answers nothing.
        start("");
        std::string out = output_of([&] { EXPECT_EQ(c.raise(), c.if_missing); });
        EXPECT_NE(out.find("script error: can't find essential function script_engine_"), std::string::npos);
        // a failed call counts as false
        start(std::string(RECORDING_SCRIPT) + "answers = nil\n");
        // With `answers` set to nil the functions still exist, but looking up the answer raises an
        // error. The result must be the one for false, not the one for a missing function. The
        // printed error is discarded.
        output_of([&] { EXPECT_EQ(c.raise(), c.if_false); });
        EXPECT_EQ(script_stack_height(L_.get()), 0);
    }
    start(answering({}));
    g_calls.clear();
    script_engine_killnpc(L_.get(), p, cow);
    // With every name refused the whole loop shows: "calf", the second name, comes before "cow".
    // The tile is the cow's own, 101 and 100.
    EXPECT_EQ(g_calls, (calls{"killnpc 3.0 7.0 calf 101.0 100.0", "killnpc 3.0 7.0 cow 101.0 100.0"}));
}

TEST_F(ScriptEvents, TalkingPairsTheNpcOrTellsItsFirstName)
{
    start(answering({"talknpc 3.0 calf 7.0"}));
    take_frames(p);
    EXPECT_TRUE(script_engine_talknpc(L_.get(), p, cow));
    // The NPC remembers the player's slot, here 3, once the script has taken up the talk.
    EXPECT_EQ(cow->talk_player, 3);
    EXPECT_EQ(messages(p), calls{});

    start(RECORDING_SCRIPT);
    // Set back because the first half left 3 there; otherwise the check that a refused talk pairs
    // nobody would mean nothing.
    cow->talk_player = -1;
    EXPECT_FALSE(script_engine_talknpc(L_.get(), p, cow));
    EXPECT_EQ(cow->talk_player, -1);
    EXPECT_EQ(messages(p), calls{"The cow does not appear interested in talking"});

    start("");
    output_of([&] { EXPECT_FALSE(script_engine_talknpc(L_.get(), p, cow)); });
    // The message about not being interested belongs to a refusal by the script. Without the
    // function there was no refusal, and the player is told nothing.
    EXPECT_EQ(messages(p), calls{});
}

TEST_F(ScriptEvents, AMissingFunctionEndsTheLoopAtOnceAndSendsNothing)
{
    start("");
    std::string out = output_of([&] {
        script_engine_useinv(L_.get(), p, item(COINS), item(RUNE));
        script_engine_useinv(L_.get(), p, item(COINS), item(RUNE));
    });
    // Two names against three would make six calls for each event. One line for each of the two
    // events shows that the loop stops at the first missing function instead of reporting it six
    // times.
    EXPECT_EQ(out, "script error: can't find essential function script_engine_useinv\n"
                   "script error: can't find essential function script_engine_useinv\n");
    EXPECT_EQ(messages(p), calls{});
    EXPECT_EQ(script_stack_height(L_.get()), 0);
}

TEST_F(ScriptEvents, AFailingEventCancelsItsPlayerAndTheStackStaysEmpty)
{
    start("function script_engine_opinv(p, name) error('no ' .. name) end\n"
          "function script_engine_cancel(p) record('cancel', p) end\n");
    std::string out;
    // Fifty rounds make a small leak visible: one value left behind by each failure would show as
    // a height of 50 below. `out` keeps the output of the last round only.
    for (int i = 0; i < 50; i++) {
        out = output_of([&] { script_engine_opinv(L_.get(), p, item(AXE)); });
    }
    // The message must come first and be followed by a traceback.
    EXPECT_EQ(out.rfind("Error in Lua script: ./lua/script.lua:1: no axe\nstack traceback:", 0), 0u) << out;
    EXPECT_EQ(g_calls.size(), 50u);
    EXPECT_EQ(g_calls.back(), "cancel 3.0");
    // the failed call counted as false, so the player still hears nothing happened
    EXPECT_EQ(messages(p).back(), "Nothing interesting happens");
    EXPECT_EQ(script_stack_height(L_.get()), 0);

    // an error of the cancel function itself is not reported
    start("function script_engine_tick() error('first') end\n"
          "function script_engine_cancel(p) error('second') end\n");
    // Only the first error is printed, and the failing cancel does not lead to yet another cancel.
    out = output_of([&] { script_engine_tick(L_.get()); });
    EXPECT_NE(out.find("first"), std::string::npos);
    EXPECT_EQ(out.find("second"), std::string::npos) << out;
    EXPECT_EQ(script_stack_height(L_.get()), 0);

    start("function script_engine_tick() error('first') end\n");
    out = output_of([&] { script_engine_tick(L_.get()); });
    // A cancel function that is absent is reported, unlike one that fails.
    EXPECT_NE(out.find("script error: can't find essential function script_engine_cancel\n"), std::string::npos);
}

TEST_F(ScriptEvents, AnNpcFreedByTheScriptEndsItsNameLoop)
{
    // The later definition replaces the recording one for this event. It notes the names it was
    // offered and then empties the slot in the middle of the loop.
    start(RECORDING_SCRIPT + "function script_engine_usenpc(p, n, name, item)\n"
                             "  record(name, item) free_npc(n) end\n");
    script_engine_usenpc(L_.get(), p, cow, item(COINS));
    // Two NPC names and two item names would give four calls; after the first the NPC is gone, and
    // the other three must not be made.
    EXPECT_EQ(g_calls, calls{"cow coins"});
    EXPECT_EQ(messages(p), calls{});   // the script dealt with it

    // free_npc emptied the slot above, and the next event needs the cow in place again.
    g_server.npcs[7] = cow;
    start(RECORDING_SCRIPT + "function script_engine_killnpc(p, n) free_npc(n) end\n");
    // The script's function returns nothing, which would normally count as false. The event still
    // gives true because the NPC has left its slot.
    EXPECT_TRUE(script_engine_killnpc(L_.get(), p, cow)) << "no death for a removed NPC";
    g_server.npcs[7] = cow;
}

TEST_F(ScriptEvents, TheTickCallsProcessForEveryPlayerAfterItsOwnTick)
{
    start(RECORDING_SCRIPT);
    // Both players count as heard from in this very tick, so that neither is treated as a silent
    // connection while it runs.
    p->last_packet_tick = g_server.tick;
    q->last_packet_tick = g_server.tick;
    output_of([] { server_tick(&g_server); });
    // The world's own event comes first, then one call for each player in the order of their
    // slots.
    EXPECT_EQ(g_calls, (calls{"tick", "process 3.0", "process 4.0"}));
}

// A player who leaves is let go by the script before its slot is freed, and
// a silent connection that a script holds is let go so that it can leave.
TEST_F(ScriptEvents, TheScriptLetsGoOfPlayersWhoLeave)
{
    // The function lets the player go by itself through playerunbusy; recording the call alone
    // would leave q held and unable to leave.
    start(RECORDING_SCRIPT + "function script_engine_cancel(p) record('cancel', p) playerunbusy(p) end\n");
    p->last_packet_tick = g_server.tick;
    q->last_packet_tick = g_server.tick - 100;   // its client went away mid-conversation
    q->script_busy = 1;
    player* leaving = add_player(5, 100, 101);
    // The fixture gives up its ownership because the tick will free this player; with both doing
    // so the record would be freed twice.
    players_.release(5);                       // the tick frees it
    leaving->last_packet_tick = g_server.tick;
    leaving->removal = 1;
    output_of([] { server_tick(&g_server); });
    // Player 5 is cancelled although its removal was already set, and its slot is empty after the
    // tick.
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "cancel 5.0"), g_calls.end());
    EXPECT_EQ(g_server.players[5], nullptr);
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "cancel 4.0"), g_calls.end());
    EXPECT_EQ(q->script_busy, 0);
    EXPECT_EQ(q->removal, 1) << "logged out once the script let go";
    // The player who stays and was heard from must not be cancelled along with the others.
    EXPECT_EQ(std::find(g_calls.begin(), g_calls.end(), "cancel 3.0"), g_calls.end());
    q->removal = 0;                            // the fixture frees it
}

TEST_F(ScriptEvents, AMenuAnswerReachesTheScriptOnlyWhileTheMenuIsOpen)
{
    start(RECORDING_SCRIPT);
    // The packet is the opcode followed by one byte for the chosen option.
    const uint8_t answer[] = {OP_CLI_ANSWER_MULTI, 200};
    process_game_packet(p, answer, sizeof answer);
    EXPECT_EQ(g_calls, calls{}) << "no menu open";

    // an option at or beyond the menu's last is a cancel: 200 never reaches
    // the script
    const char* options[] = {"Yes", "No"};
    struct row {
        uint8_t option;
        const char* heard;
    };
    // The menu has two options, so 0 and 1 are answers and reach the script as 1.0 and 2.0. 2 is
    // the first value beyond the end, and 255 is the largest the byte can hold; they all end as a
    // cancel.
    for (const row& r : {row{0, "answer 3.0 1.0"}, row{1, "answer 3.0 2.0"}, row{2, "cancel_multi 3.0"},
                         row{200, "cancel_multi 3.0"}, row{255, "cancel_multi 3.0"}}) {
        // Converted to int so that the trace shows a number; a uint8_t would be printed as a
        // character.
        SCOPED_TRACE(int{r.option});
        player_send_multi(p, options, 2);
        take_frames(p);
        // Cleared after the menu was opened, so the list holds only what the pick itself causes.
        g_calls.clear();
        const uint8_t pick[] = {OP_CLI_ANSWER_MULTI, r.option};
        process_game_packet(p, pick, sizeof pick);
        EXPECT_EQ(g_calls, calls{r.heard});
        // The menu is closed after a cancel just as after a real answer, so each round has to open
        // it again.
        EXPECT_EQ(p->multi_open, 0);
    }

    // closing the menu tells the script before the client hears it
    p->multi_open = 1;
    take_frames(p);
    player_send_multi_close(p);
    EXPECT_EQ(g_calls.back(), "cancel_multi 3.0");
    EXPECT_EQ(p->multi_open, 0);
}

TEST_F(ScriptEvents, WearingAsksTheScriptFirst)
{
    // The definition lives in the server's global table, which is why the last line of the test
    // sets the flags back to 0.
    g_server.item_configs[AXE].wear_flags = 1;
    p->inventory[0] = {AXE, 1, 0};
    p->inv_count = 1;
    start(answering({"wearobj 3.0 axe"}));
    // The script's true refuses the wearing: the call fails with -1 and the item stays unworn. The
    // same call goes through once the script answers nothing.
    EXPECT_EQ(player_wear(p, 0), -1);
    EXPECT_EQ(p->inventory[0].worn, 0);
    start(RECORDING_SCRIPT);
    EXPECT_EQ(player_wear(p, 0), 0);
    EXPECT_EQ(p->inventory[0].worn, 1);
    g_server.item_configs[AXE].wear_flags = 0;
}

// --- the natives' side ---

TEST_F(ScriptEvents, ArgumentsAreReadAsTheConventionsSay)
{
    start("");
    // Each row is a call, what it prints and what it records. An id out of range gives two
    // warnings, an empty slot in range only one. A number written as text, '3', is accepted. A
    // wrong type is printed as an error, yet the native goes on with a substitute: 0 for 2.5 and
    // an empty string for the table in record(12, 'x', {}).
    struct {
        const char* call;
        std::string printed;
        calls recorded;
    } cases[] = {
        {"probe_player(3)", "", {"player 3 found"}},
        {"probe_player('3')", "", {"player 3 found"}},
        {"probe_player(5)", "script warning: player 5 is undefined\n", {"player 5 none"}},
        {"probe_player(1000)",
         "script warning: player id 1000 out of range\nscript warning: player 1000 is undefined\n",
         {"player 1000 none"}},
        {"probe_player(4294967296)",
         "script warning: player id 4294967296 out of range\nscript warning: player 4294967296 is undefined\n",
         {"player 4294967296 none"}},
        {"probe_player(-1)", "script warning: player id -1 out of range\nscript warning: player -1 is undefined\n",
         {"player -1 none"}},
        {"probe_player(2.5)", "Error in Lua script: argument 1 is not an integer!\nscript warning: player 0 is undefined\n",
         {"player 0 none"}},
        {"record(12, 'x', {})", "Error in Lua script: argument 3 is not a string!\n", {"12 x "}},
        {"probe_texts({'a', 'b', 'c', 'd', 'e', 'f', 'g'})", "", {"texts a b c d e"}},
        {"probe_texts({'yes', 2, {}, 'no'})", "", {"texts yes 2"}},
        {"probe_texts({})", "", {"texts"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The call is wrapped in the tick function because the natives are not registered yet when
        // the file's top level runs.
        dir_.write("lua/script.lua", std::string("function script_engine_tick() ") + c.call + " end\n");
        start_without_file();
        g_calls.clear();
        EXPECT_EQ(output_of([&] { script_engine_tick(L_.get()); }), c.printed);
        EXPECT_EQ(g_calls, c.recorded);
    }
    EXPECT_TRUE(script_stat_valid(0));
    // The valid stat ids run from 0 to 15, so both ends are tried, and then 16 as the first one
    // refused.
    EXPECT_TRUE(script_stat_valid(15));
    EXPECT_EQ(output_of([] { EXPECT_FALSE(script_stat_valid(16)); }), "script warning: invalid stat id 16\n");
    EXPECT_EQ(output_of([] { script_npc(2000); }),
              "script warning: npc id 2000 out of range\nscript warning: npc 2000 is undefined\n");
    // Slot 8 is in range but empty, so only the second of the two warnings appears.
    EXPECT_EQ(output_of([] { script_npc(8); }), "script warning: npc 8 is undefined\n");

    // a value that cannot be indexed is the interpreter's own error
    start("function script_engine_tick() probe_texts(5) end\n");
    std::string out = output_of([&] { script_engine_tick(L_.get()); });
    // Only the prefix is compared, since the wording behind it is the interpreter's. Here the
    // native does not go on: `record` gets no line from it, unlike with the wrong types above.
    EXPECT_EQ(out.rfind("Error in Lua script: ", 0), 0u) << out;
    EXPECT_EQ(script_stack_height(L_.get()), 0);
}

TEST_F(ScriptEvents, ACallFromInsideANativeLeavesTheNativesArgumentsAlone)
{
    struct {
        const char* name;
        const char* face;                // the script's npc_face_player
        const char* printed;
    } cases[] = {
        {"answered", "function script_engine_npc_face_player(p, n) record('face', p, n) end\n", nullptr},
        {"failing", "function script_engine_npc_face_player(p, n) error('no face') end\n", "no face"},
        {"missing", "", "script error: can't find essential function script_engine_npc_face_player"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tick calls `nested` with player 3 and NPC 7, and `nested` calls the event from
        // `face` before it returns. The value that comes back to the tick must be 42 whatever
        // happens in that inner call.
        start(std::string("function script_engine_tick() record('got', nested('hello', 3, 7)) end\n") + c.face);
        g_calls.clear();
        std::string out = output_of([&] { script_engine_tick(L_.get()); });
        // The first row has no text to look for, because its inner call succeeds.
        if (c.printed != nullptr) {
            EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        }
        ASSERT_FALSE(g_calls.empty());
        EXPECT_EQ(g_calls.back(), "got 42");
        // The last entry comes from the tick itself, so the one before it is from `nested`. In the
        // first row a "face" line stands ahead of both.
        EXPECT_EQ(g_calls[g_calls.size() - 2], "nested hello hello 3 3");
        EXPECT_EQ(script_stack_height(L_.get()), 0);
    }
    start("function script_engine_npc_face_player(p, n) record('face', p, n) end\n");
    // The event reports whether it could be called: 0 when the function ran, -1 when the script
    // has none.
    EXPECT_EQ(script_engine_npc_face_player(L_.get(), p, cow), 0);
    EXPECT_EQ(g_calls.back(), "face 3.0 7.0");
    start("");
    output_of([&] { EXPECT_EQ(script_engine_npc_face_player(L_.get(), p, cow), -1); });
}

// --- the sample world's script ---

// The village's script loads cleanly, talks with a menu, opens doors and
// climbs ladders without an error, with or without the natives it uses.
TEST_F(ScriptEvents, TheSampleWorldsScriptTalksWithAMenu)
{
    // The directory has to exist before the file is copied, as copy_file does not create it.
    std::filesystem::create_directories(dir_.file("lua"));
    std::filesystem::copy_file(std::filesystem::path(DHC_SOURCE_DIR) / "world/lua/script.lua",
                               dir_.file("lua/script.lua"));
    // The fixture's definitions take on the names that the village's script knows. The cow in slot
    // 7 plays the villager, and the chicken added below is the skeleton.
    name(g_server.npc_configs[NPC_COW], {"villager"});
    name(g_server.npc_configs[NPC_CHICKEN], {"skeleton"});
    name(g_server.loc_configs[LOC_TREE], {"ladder"});
    name(g_server.bound_configs[BOUND_DOOR_SHUT], {"door"});
    name(g_server.bound_configs[BOUND_DOOR_OPEN], {"doorframe", "open door"});
    name(g_server.bound_configs[BOUND_WALL], {"wall"});
    npc* skeleton = add_npc(8, 103, 100, NPC_CHICKEN);
    start_without_file();
    // Nothing printed at start-up means that the file was found, parsed and run without an error,
    // although the test natives were not there yet.
    EXPECT_EQ(started, "");

    // The whole conversation runs inside one capture, so the two searches for error texts
    // afterwards cover each step of it.
    std::string out = output_of([&] {
        EXPECT_TRUE(script_engine_talknpc(L_.get(), p, cow));
        EXPECT_EQ(p->script_busy, 1) << "held while the villager speaks";
        EXPECT_FALSE(script_engine_talknpc(L_.get(), p, skeleton));
        // The talk advances with each process call; four of them bring it to the menu.
        for (int tick = 0; tick < 4; tick++) {
            script_engine_process(L_.get(), p);
        }
        // the menu is open: the player may walk away, the villager waits
        EXPECT_EQ(p->multi_open, 1);
        EXPECT_EQ(p->script_busy, 0);
        EXPECT_EQ(cow->busy, 1);
        // Here the event is raised directly instead of through a packet, so the test has to mark
        // the menu as closed itself before it answers.
        p->multi_open = 0;
        script_engine_answer(L_.get(), p, 1);
        EXPECT_EQ(p->script_busy, 1) << "held again for the answer's lines";
        // Enough calls for the answer's lines to run out; the checks after the block depend on the
        // conversation having ended.
        for (int tick = 0; tick < 12; tick++) {
            script_engine_process(L_.get(), p);
        }
        script_engine_opbound1(L_.get(), p, &door);
        script_engine_oploc1(L_.get(), p, &tree);
        script_engine_cancel_multi(L_.get(), p->mob.id);
        EXPECT_TRUE(script_engine_attackplayer(L_.get(), p, q));
        EXPECT_TRUE(script_engine_dropobj(L_.get(), p, item(COINS)));
    });
    EXPECT_EQ(out.find("Error in Lua script"), std::string::npos) << out;
    EXPECT_EQ(out.find("script error"), std::string::npos) << out;
    EXPECT_EQ(cow->talk_player, 3);
    calls said = messages(p);
    // Sent when the skeleton's talk returned false; the villager's talk was going on at that
    // moment and was not disturbed by it.
    EXPECT_NE(std::find(said.begin(), said.end(), "The skeleton does not appear interested in talking"), said.end());
    // the conversation is over: nobody is held any more
    EXPECT_EQ(p->script_busy, 0);
    EXPECT_EQ(cow->busy, 0);
    EXPECT_EQ(script_stack_height(L_.get()), 0);

    // walking away from the menu (the server closes it) ends the talk, and
    // so does leaving the world (the server cancels the player's script)
    for (bool walk : {true, false}) {
        // Each round starts a fresh talk and takes it as far as the menu, where the villager is
        // still held, before one of the two endings is tried.
        output_of([&] {
            EXPECT_TRUE(script_engine_talknpc(L_.get(), p, cow));
            for (int tick = 0; tick < 4; tick++) {
                script_engine_process(L_.get(), p);
            }
            EXPECT_EQ(cow->busy, 1);
            // Closing the menu reaches the script as cancel_multi, leaving the world as a plain
            // cancel. Both have to free the villager and the player.
            if (walk) {
                player_send_multi_close(p);
            } else {
                script_engine_cancel(L_.get(), p->mob.id);
            }
        });
        EXPECT_EQ(cow->busy, 0) << walk;
        EXPECT_EQ(p->script_busy, 0) << walk;
        // A new talk is the real proof that the old one is over: had the script kept anything of
        // it, this one could be refused.
        output_of([&] { EXPECT_TRUE(script_engine_talknpc(L_.get(), p, cow)) << "a new talk starts"; });
        EXPECT_EQ(p->script_busy, 1);
        // Ends the new talk as well, so that the next round begins with nobody held.
        output_of([&] { script_engine_cancel(L_.get(), p->mob.id); });
    }
}

} // namespace
