// The world's generator, salts, whole-file reading, duration text and the
// packet log.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "codec.h"
#include "player.h"
#include "server.h"
#include "tempdir.h"
#include "util.h"

// Runs small helpers on fixed input and compares exact results, edge cases included: a one-byte
// buffer, a missing file, a duration cut short by its buffer. The packet log test is the one that
// changes shared state, g_server.log_packets and the working directory. It ends by setting the
// first to 0, and in_dir restores the second.
TEST(Util, GeneratorMatchesItsAlgorithm)
{
    // Computed apart from this code from the generator's definition
    // (seed words F1EA5EED, s, s, s, 20 outputs dropped).
    struct row {
        uint32_t seed;
        uint32_t first[5];
    };
    const row rows[] = {
        {0, {0x1A9B6C07u, 0x9A550895u, 0xF12BE876u, 0x0902BA19u, 0x20F1A244u}},
        {1700000000, {0xD825F25Au, 0x49D5A6AEu, 0xF69EF1D0u, 0x9EF0D348u, 0x639AC553u}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.seed);
        uint32_t state[4];
        // Each row seeds the state anew, so its five outputs don't depend on the row before.
        rng_seed(state, r.seed);
        for (uint32_t expected : r.first) {
            EXPECT_EQ(rng_next(state), expected);
        }
    }
}

TEST(Util, SaltIsPrintableAndTerminated)
{
    char salt[32];
    // 0x7F is above '}' and isn't zero, so a byte that random_salt leaves unwritten fails a check
    // below.
    std::memset(salt, 0x7F, sizeof(salt));
    random_salt(salt, sizeof(salt));
    EXPECT_EQ(salt[31], '\0');
    for (int i = 0; i < 31; i++) {
        EXPECT_GE(salt[i], '0') << i;
        EXPECT_LE(salt[i], '}') << i;
    }
    char one = 'x';
    random_salt(&one, 1);
    EXPECT_EQ(one, '\0');
}

TEST(Util, FilesAreReadWhole)
{
    tempdir dir;
    const std::string crlf = "first line\r\nsecond\r\n";
    dir.write("crlf.txt", crlf);
    std::vector<char> text;
    size_t len = 99;
    ASSERT_TRUE(file_read_text(dir.file("crlf.txt").c_str(), &text, &len));
    EXPECT_EQ(len, crlf.size());
    ASSERT_EQ(text.size(), len + 1);
    EXPECT_EQ(std::string(text.data(), len), crlf);
    EXPECT_EQ(text[len], '\0');

    // The length is given because the bytes start with a zero, where a plain C string would end.
    const std::string bytes("\x00\x01\xFF\r\n", 5);
    dir.write("bin", bytes);
    std::vector<uint8_t> data;
    ASSERT_TRUE(file_read_binary(dir.file("bin").c_str(), &data));
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);

    EXPECT_FALSE(file_read_text(dir.file("missing").c_str(), &text, nullptr));
    EXPECT_FALSE(file_read_binary(dir.file("missing").c_str(), &data));
}

TEST(Util, DurationText)
{
    struct row {
        uint32_t seconds;
        const char* text;
    };
    // Zero units are left out, except minutes, and spare seconds are dropped: 90061 is 86400 +
    // 3600 + 60 + 1. A year counts 365 days and a month 30. The last row is the largest uint32_t.
    const row rows[] = {
        {0, "0 minutes"},
        {59, "0 minutes"},
        {90061, "1 day 1 hour 1 minutes"},
        {31536000, "1 year 0 minutes"},
        {63072000, "2 years 0 minutes"},
        {31536000 + 2 * 2592000 + 3 * 86400 + 2 * 3600 + 120, "1 year 2 months 3 days 2 hours 2 minutes"},
        {4294967295u, "136 years 2 months 10 days 6 hours 28 minutes"},
    };
    for (const row& r : rows) {
        char out[128];
        format_duration(r.seconds, out, sizeof(out));
        EXPECT_STREQ(out, r.text) << r.seconds;
    }
    char small[8];
    std::memset(small, 'x', sizeof(small));
    format_duration(90061, small, sizeof(small));
    // Seven characters and the terminator fill the 8 bytes; the rest of the text is cut off.
    EXPECT_STREQ(small, "1 day 1");
}

namespace {

// Runs the calling test in a fresh working directory and goes back after.
struct in_dir {
    tempdir dir;
    // Set before the constructor body changes the directory, so it holds the old one.
    std::filesystem::path before = std::filesystem::current_path();
    in_dir() { std::filesystem::current_path(dir.path()); }
    // Runs before dir is destroyed, so the process has left the directory by then.
    ~in_dir() { std::filesystem::current_path(before); }
};

std::string minute_stamp()
{
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    // Gives 16 characters: the log test takes the day from the first 10 and the time from index
    // 11.
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d-%H:%M", &utc);
    return stamp;
}

std::string read_all(const std::filesystem::path& p)
{
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// One login's log: a fresh player record that logs a line and is closed.
void log_one_login(const char* line)
{
    auto p = std::make_unique<player>();
    p->username = encode_username("log tester");
    player_log(p.get(), "%s %d\n", line, 7);
    ASSERT_NE(p->log_file, nullptr);
    // Closing writes out buffered text, so read_all finds the line in the file.
    std::fclose(p->log_file);
}

} // namespace

TEST(Util, PacketLogOfASecondLoginInTheSameMinuteIsAppended)
{
    in_dir cwd;
    g_server.log_packets = 0;
    auto quiet = std::make_unique<player>();
    player_log(quiet.get(), "nothing\n");
    EXPECT_EQ(quiet->log_file, nullptr);
    EXPECT_FALSE(std::filesystem::exists("logs"));

    g_server.log_packets = 1;
    char name[32];
    decode_username(encode_username("log tester"), name);
    // A minute may turn between the two logins; then both are tried again.
    for (int attempt = 0; attempt < 3; attempt++) {
        std::filesystem::remove_all("logs");
        std::string stamp = minute_stamp();
        log_one_login("FIRST");
        log_one_login("SECOND");
        // Equal stamps before and after mean that both lines belong in the one file named by
        // stamp.
        if (minute_stamp() != stamp) {
            continue;
        }
        std::string text = read_all(std::filesystem::path("logs") / name / (stamp + ".txt"));
        // Both lines, each after its "[YYYY-mm-dd HH:MM:SS] " time.
        const std::string day = stamp.substr(0, 10), minute = stamp.substr(11);
        const std::regex two_lines("\\[" + day + " " + minute + ":\\d\\d\\] FIRST 7\n" +
                                   "\\[" + day + " " + minute + ":\\d\\d\\] SECOND 7\n");
        // The pattern must cover the whole text, so a lost first line or an extra one fails.
        EXPECT_TRUE(std::regex_match(text, two_lines)) << text;
        break;
    }
    g_server.log_packets = 0;
}
