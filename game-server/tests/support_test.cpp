// The test helpers themselves: child processes, temporary folders, the
// reading back of a player's queued messages and the world fixture's end of
// a tick.
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "player.h"
#include "process.h"
#include "protocol/frame.h"
#include "queued_messages.h"
#include "tempdir.h"
#include "world_fixture.h"

TEST(Process, CapturesBothStreamsStatusAndWorkingDirectory)
{
    tempdir dir;
    process_options o;
    o.cwd = dir.str();
    // 200 KiB on each stream: more than a pipe holds, so both must be drained together.
    process_result r = process_run(
        "/bin/sh", {"-c", "pwd; head -c 204800 /dev/zero >&2; head -c 204800 /dev/zero; exit 3", "x"}, o);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out.substr(0, dir.str().size() + 1), dir.str() + "\n");
    EXPECT_EQ(r.out.size(), dir.str().size() + 1 + 204800);
    EXPECT_EQ(r.err.size(), 204800u);
    EXPECT_FALSE(r.timed_out);
}

TEST(Process, ArgumentsArePassedWithoutAShell)
{
    process_result r = process_run("printf", {"%s|", "a b", "$HOME", ";"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, "a b|$HOME|;|");
    EXPECT_EQ(r.status, 0);
}

TEST(Process, InputTimeoutAndMissingProgram)
{
    process_options in;
    in.input = "hello\n";
    EXPECT_EQ(process_run("cat", {}, in).out, "hello\n");

    process_options slow;
    slow.timeout_ms = 200;
    process_result t = process_run("sleep", {"30"}, slow);
    EXPECT_TRUE(t.timed_out);
    EXPECT_EQ(t.signal, SIGKILL);
    EXPECT_EQ(t.status, -1);

    process_result m = process_run("/nonexistent/program", {});
    EXPECT_FALSE(m.started);
}

TEST(Tempdir, IsFreshAndRemovedRecursively)
{
    std::filesystem::path kept;
    {
        tempdir a, b;
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(std::filesystem::is_empty(a.path()));
        a.write("sub/deeper/file.txt", "x");
        EXPECT_TRUE(std::filesystem::exists(a.file("sub/deeper/file.txt")));
        kept = a.path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// Bodies framed by the server's own writer come back whole, short and long
// headers alike; output that is not whole frames is a failure.
TEST(QueuedMessages, UnframeWhatTheServerQueued)
{
    auto p = std::make_unique<player>();
    p->login_state = LOGIN_STATE_LOGGED_IN;
    p->revision = 177; // keeps the internal opcodes
    std::vector<std::vector<uint8_t>> bodies;
    for (size_t n : {1u, 2u, 159u, 160u, 300u}) {
        std::vector<uint8_t> b(n);
        for (size_t i = 0; i < n; i++) {
            b[i] = static_cast<uint8_t>(i == 0 ? 1 : i * 7);
        }
        std::vector<uint8_t> scratch = b;
        ASSERT_EQ(packet_queue(p.get(), scratch.data(), scratch.size()), 0) << n;
        bodies.push_back(b);
    }
    EXPECT_EQ(queued_messages(p.get()), bodies);
    EXPECT_EQ(message_texts(bodies, 1).size(), bodies.size());
    EXPECT_EQ(take_messages(p.get()), bodies);
    EXPECT_EQ(p->output_len, 0);
    EXPECT_NONFATAL_FAILURE(only_message(p.get()), "messages queued");

    uint8_t one[] = {1, 'h', 'i'};
    ASSERT_EQ(packet_queue(p.get(), one, sizeof(one)), 0);
    EXPECT_EQ(only_message(p.get()), (std::vector<uint8_t>{1, 'h', 'i'}));
    EXPECT_EQ(message_texts({only_message(p.get())}, 1), std::vector<std::string>{"hi"});

    struct row {
        std::vector<uint8_t> output;
        const char* failure;
    };
    const row rows[] = {
        {{3, 'c', 1}, "inside a frame"},         // a body of 3 with 2 bytes
        {{2, 'b', 1, 7}, "inside a frame header"}, // a whole frame, then one byte
        {{0, 0}, "length 0"},
        {{160, 5, 1, 2, 3, 4, 5}, "long header"},
    };
    for (const row& r : rows) {
        std::copy(r.output.begin(), r.output.end(), p->output);
        p->output_len = static_cast<uint16_t>(r.output.size());
        EXPECT_NONFATAL_FAILURE(queued_messages(p.get()), r.failure);
    }
}

// The fixture ends a tick with the tick's own reset: both chat encodings
// and every changed flag go back to rest, as they do on the server.
class WorldFixtureEnd : public world_fixture {};

TEST_F(WorldFixtureEnd, EndTickRunsTheTicksResetPhase)
{
    player* p = add_player(1, 100, 100);
    npc* n = add_npc(2, 101, 100);
    set_chat(&p->mob, {1, 2}, {3});
    set_chat(&n->mob, {1}, {2, 3});
    p->stats_changed = p->bonuses_changed = p->inventory_changed = p->prayers_changed = 1;
    p->trade_changed = p->duel_changed = p->world_info_changed = p->appearance_changed = 1;
    n->changed = 1;
    uint64_t tick = g_server.tick;
    end_tick();
    for (const mob* m : {&p->mob, &n->mob}) {
        EXPECT_EQ(m->chat[MOB_CHAT_WORDS_LEN], 0);
        EXPECT_EQ(m->chat[MOB_CHAT_PACKED_LEN], 0);
    }
    EXPECT_EQ(p->stats_changed | p->bonuses_changed | p->inventory_changed | p->prayers_changed, 0);
    EXPECT_EQ(p->trade_changed | p->duel_changed | p->world_info_changed | p->appearance_changed, 0);
    EXPECT_EQ(n->changed, 0);
    EXPECT_EQ(g_server.tick, tick + 1);
}
