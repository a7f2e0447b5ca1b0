// The script engine with a real interpreter running scripts written here:
// start-up, errors, missing functions, the reload and every event's
// arguments and answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "npc.h"
#include "player.h"
#include "protocol/opcodes.h"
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
    throw std::runtime_error("out of rooms");
}

const script_reg TEST_NATIVES[] = {
    {"record", record},
    {"throws", throws},
};

class ScriptTest : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        g_calls.clear();
    }

    void TearDown() override
    {
        g_server.lua = nullptr;
        L_.reset();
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

    lua_State* start_without_file()
    {
        testing::internal::CaptureStdout();
        L_.reset(script_init(&g_server));
        started = testing::internal::GetCapturedStdout();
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
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }

    // The chat-box lines queued for the player since the last call.
    static std::vector<std::string> messages(player* p)
    {
        std::vector<std::string> out;
        for (const auto& frame : take_frames(p)) {
            if (!frame.empty() && frame[0] == OP_SRV_MESSAGE) {
                out.emplace_back(frame.begin() + 1, frame.end());
            }
        }
        return out;
    }

    tempdir dir_;
    std::filesystem::path cwd_;
    script_state_ptr L_;
    std::string started;
};

TEST_F(ScriptTest, AMissingScriptFileStillGivesAnEngine)
{
    lua_State* L = start_without_file();
    ASSERT_NE(L, nullptr);
    EXPECT_NE(started.find("script error cannot open ./lua/script.lua"), std::string::npos) << started;
    EXPECT_EQ(started.back(), '\n');
    EXPECT_EQ(started.substr(started.size() - 2), ":\n");

    // each event then names its missing function, every time it is called
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(output_of([&] { script_engine_tick(L); }),
                  "script error: can't find essential function script_engine_tick\n");
    }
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
        EXPECT_EQ(started.rfind(c.said, 0), 0u) << started;
        EXPECT_EQ(script_stack_height(L_.get()), 0);
    }
}

TEST_F(ScriptTest, AnErrorInTheTickIsPrintedCancelledForNoPlayerAndTheTickGoesOn)
{
    start("function script_engine_tick() error('tick went wrong') end\n"
          "function script_engine_cancel(p) record('cancel', p) end\n");
    uint64_t before = g_server.tick;
    std::string out = output_of([] {
        server_tick(&g_server);
        server_tick(&g_server);
    });
    EXPECT_EQ(g_server.tick, before + 2);
    size_t first = out.find("Error in Lua script: ./lua/script.lua:1: tick went wrong");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("Error in Lua script:", first + 1), std::string::npos) << "second tick";
    EXPECT_EQ(g_calls, (std::vector<std::string>{"cancel 65535.0", "cancel 65535.0"}));
    EXPECT_EQ(script_stack_height(L_.get()), 0);
}

TEST_F(ScriptTest, ReloadRunsTheShutdownLoadsTheScriptAgainAndFreesEveryone)
{
    start("function script_engine_shutdown() record('shutdown', version) end\n"
          "version = 1\n");
    player* p = add_player(3, 100, 100);
    p->script_busy = 1;
    npc* n = add_npc(7, 101, 100);
    n->busy = 1;
    lua_State* old = L_.release();       // the reload closes it
    g_server.lua = old;

    dir_.write("lua/script.lua", "function script_engine_shutdown() record('shutdown', version) end\n"
                                 "version = 2\n");
    EXPECT_EQ(script_reload(&g_server), 0);
    L_.reset(g_server.lua);
    script_register(L_.get(), TEST_NATIVES);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"shutdown 1"}));
    EXPECT_EQ(p->script_busy, 0);
    EXPECT_EQ(n->busy, 0);
    EXPECT_EQ(messages(p), (std::vector<std::string>{"@red@Script engine reloaded"}));

    script_engine_shutdown(L_.release());
    g_server.lua = nullptr;
    EXPECT_EQ(g_calls.back(), "shutdown 2");
}

TEST_F(ScriptTest, AnExceptionOfANativeStopsAtTheNative)
{
    start("function script_engine_tick() throws() record('after') end\n");
    std::string out = output_of([&] { script_engine_tick(L_.get()); });
    EXPECT_EQ(out, "script warning: out of rooms\n");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"after"}));
}

} // namespace
