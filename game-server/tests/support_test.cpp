// The test helpers themselves: child processes and temporary folders.
#include <filesystem>

#include <gtest/gtest.h>

#include "process.h"
#include "tempdir.h"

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
