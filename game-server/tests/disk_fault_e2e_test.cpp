// No progress is lost when the disk fails: on the real server, a database
// whose writes fail (a trigger stands in for a full disk) keeps a leaving
// player in memory until a save goes through, a new login of the name waits
// for it, and a stop that cannot save says whom it could not save.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "process.h"
#include "protocol/opcodes.h"
#include "sample_world.h"
#include "test_client.h"
#include "timed_server.h"

namespace {

constexpr const char* NAME = "Disk Saver";
constexpr const char* PASSWORD = "keepmesafe";
constexpr const char* DISK_FULL =
    "CREATE TRIGGER disk_full BEFORE UPDATE ON players "
    "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END;";

std::string sql(const sample_server& srv, const std::string& text)
{
    process_result r = process_run("sqlite3", {srv.dir().file("players.sqlite").string(), text}, {"", 10000});
    return r.out;
}

int log_in(test_client* c, int timeout_ms = TEST_TIMEOUT_MS)
{
    return c->session_request() ? c->login_new(NAME, PASSWORD, 203, nullptr, timeout_ms) : -1;
}

TEST(DiskFaultEndToEnd, ALeavingPlayerWaitsForItsSaveAndANewLoginWaitsWithIt)
{
    opcodes_init_rev203();
    sample_server srv;
    std::string error;
    ASSERT_TRUE(srv.start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error)) << error;

    {
        test_client first(srv.key());
        ASSERT_TRUE(first.connect(srv.port()));
        ASSERT_EQ(log_in(&first), 0) << srv.output();
        sql(srv, DISK_FULL);
        std::vector<uint8_t> msg;
        ASSERT_TRUE(first.send(client_opcode_rev203(OP_CLI_LOGOUT)));
        ASSERT_TRUE(first.wait_for(opcodes_to_client(203, OP_SRV_LOGOUT), &msg));
    }
    ASSERT_TRUE(srv.process().wait_output("warning: could not save Disk Saver")) << srv.output();
    EXPECT_EQ(srv.output().find("removed player Disk Saver"), std::string::npos)
        << "the record stays while its save fails";

    // the same name again: checked, then held until the old session is written
    test_client second(srv.key());
    ASSERT_TRUE(second.connect(srv.port()));
    std::atomic<int> code{-2};
    std::thread login([&] { code = log_in(&second, 20000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(code.load(), -2) << "no answer while the last session is unsaved";

    sql(srv, "DROP TRIGGER disk_full;");
    login.join();
    EXPECT_EQ(code.load(), 0) << srv.output();
    std::string out = srv.output();
    EXPECT_NE(out.find("removed player Disk Saver"), std::string::npos) << out;

    // a stop whose saves keep failing names the player and ends with status 1
    sql(srv, DISK_FULL);
    EXPECT_EQ(srv.process().stop(30000), 1);
    EXPECT_NE(srv.output().find("the progress of Disk Saver could not be saved"), std::string::npos)
        << srv.output();
}

} // namespace
