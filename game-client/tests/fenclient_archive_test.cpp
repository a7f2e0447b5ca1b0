// Finding and reading archives: the search order, stored and packed bodies,
// and the errors that end the program.
#include <gtest/gtest.h>

#include <bzlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fenclient.h"

namespace fs = std::filesystem;

namespace {

// A 6-byte header of the two sizes and the body.
std::vector<uint8_t> container(const std::vector<uint8_t>& unpacked, bool pack)
{
    std::vector<uint8_t> body = unpacked;
    if (pack) {
        // Twice the input plus 600 bytes also leaves room for a tiny input, which bzip2 makes
        // larger rather than smaller. n goes in as that room and comes back as the packed length.
        std::vector<char> out(unpacked.size() * 2 + 600);
        unsigned int n = static_cast<unsigned>(out.size());
        std::vector<char> in(unpacked.begin(), unpacked.end());
        EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &n, in.data(), static_cast<unsigned>(in.size()), 1, 0, 30),
                  BZ_OK);
        // The block size passed above, 1, is the digit in the dropped header, so the two have to
        // change together.
        body.assign(out.begin() + 4, out.begin() + n);   // stored without "BZh1"
    }
    const size_t u = unpacked.size();
    const size_t p = body.size();
    std::vector<uint8_t> file(6 + p);
    // Both sizes are 24 bits, high byte first: the unpacked size, then the stored one.
    // TEXT("user") unpacked gives 0 0 4 0 0 4; equal sizes are the header's only sign of a body
    // stored as is.
    const uint8_t header[6] = {uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u), uint8_t(p >> 16), uint8_t(p >> 8),
                               uint8_t(p)};
    std::copy(header, header + 6, file.begin());
    std::copy(body.begin(), body.end(), file.begin() + 6);
    return file;
}

// Makes the missing folders, so a test can name a path below the cache or the home folder straight
// away. The stream closes on return, so a read that follows finds the whole file.
void write_file(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder that is the working folder, XDG_DATA_HOME and HOME of the
// test, all put back afterwards.
struct archive_fixture : ::testing::Test {
    fs::path root;
    fs::path old_cwd;
    std::unique_ptr<fenclient> fen = std::make_unique<fenclient>();

    void SetUp() override
    {
        old_cwd = fs::current_path();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/fenclient-archive-XXXXXX";
        root = mkdtemp(tmpl);
        fs::create_directories(root / "run");
        // The cache is looked up relative to the working folder, so "./cache" now means
        // root/run/cache, apart from root/home.
        fs::current_path(root / "run");
        setenv("HOME", (root / "home").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        fenclient_new(fen.get());
    }
    void TearDown() override
    {
        // The working folder lies inside root, so it is left before root is deleted.
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
    std::string read(const char* name)
    {
        // The archive is freed on return, so its bytes are copied out by length, which also keeps
        // zero bytes.
        const fenclient_archive a = fenclient_read_archive(fen.get(), name, "test", 0);
        return std::string(reinterpret_cast<const char*>(a.data.get()), a.length);
    }
};

const std::vector<uint8_t> TEXT(std::string_view s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST_F(archive_fixture, SearchPathsInOrder)
{
    char paths[3][260];
    ASSERT_EQ(fenclient_archive_paths("a.tvk", paths, 3), 3);
    EXPECT_STREQ(paths[0], "./cache/a.tvk");
    EXPECT_EQ(std::string(paths[1]), (root / "home/.local/share/dhcfen/a.tvk").string());
    EXPECT_STREQ(paths[2], "/usr/local/share/dhcfen/a.tvk");
    // The variable is changed after fenclient_new and still counts, so the paths are worked out at
    // each call.
    setenv("XDG_DATA_HOME", "/xdg", 1);
    fenclient_archive_paths("a.tvk", paths, 3);
    EXPECT_STREQ(paths[1], "/xdg/dhcfen/a.tvk");
    // With neither variable set the home part is empty, and the path starts at the root folder.
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    fenclient_archive_paths("a.tvk", paths, 3);
    EXPECT_STREQ(paths[1], "/.local/share/dhcfen/a.tvk");
}

TEST_F(archive_fixture, CacheWinsThenTheUserFolder)
{
    write_file(root / "home/.local/share/dhcfen/a.tvk", container(TEXT("user"), false));
    EXPECT_EQ(read("a.tvk"), "user");
    // The user's copy is still there, so this read shows precedence and not just a fallback.
    write_file(root / "run/cache/a.tvk", container(TEXT("cache"), false));
    EXPECT_EQ(read("a.tvk"), "cache");

    setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    // A new name is needed, as a.tvk would still be found in the cache.
    write_file(root / "xdg/dhcfen/b.tvk", container(TEXT("xdg"), false));
    write_file(root / "home/.local/share/dhcfen/b.tvk", container(TEXT("home"), false));
    EXPECT_EQ(read("b.tvk"), "xdg");
}

TEST_F(archive_fixture, StoredAndPackedBodies)
{
    // The text comes to 44480 bytes, so the middle and low bytes of its size, 173 and 192, are
    // both in use.
    std::string big;
    for (int i = 0; i < 5000; ++i)
        big += "entry " + std::to_string(i % 97) + ";";
    write_file(root / "run/cache/packed.tvk", container(TEXT(big), true));
    write_file(root / "run/cache/stored.tvk", container(TEXT("stored as is"), false));
    write_file(root / "run/cache/empty.tvk", container({}, false));
    EXPECT_EQ(read("packed.tvk"), big);
    EXPECT_EQ(read("stored.tvk"), "stored as is");
    EXPECT_EQ(read("empty.tvk"), "");
}

TEST_F(archive_fixture, UnreadableArchivesEndTheProgram)
{
    const auto full = container(TEXT("a body of some length"), false);
    // Each row fails at a different stage: five bytes where the header needs six; a header
    // promising 21 bytes with 18 left; and sizes that agree with the file but a body that is no
    // bzip2 stream.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"short-header.tvk", {0, 0, 9, 0, 0}, "Unable to read file: ./cache/short-header.tvk"},
        {"short-body.tvk", std::vector<uint8_t>(full.begin(), full.end() - 3),
         "Unable to read file: ./cache/short-body.tvk"},
        {"broken.tvk", {0, 0, 20, 0, 0, 4, 1, 2, 3, 4}, "(bzip error|Unable to unpack file: ./cache/broken.tvk)"},
    };
    for (const auto& row : cases) {
        write_file(root / "run/cache" / row.name, row.bytes);
        // The read runs in a child process, so its exit leaves this test going. The message is
        // matched as a pattern, which lets the broken row accept either wording.
        EXPECT_EXIT(read(row.name), ::testing::ExitedWithCode(1), row.message) << row.name;
    }
    // No folder holds this name, and the error names the last path tried.
    EXPECT_EXIT(read("nowhere.tvk"), ::testing::ExitedWithCode(1),
                "Unable to read file: /usr/local/share/dhcfen/nowhere.tvk");
}

} // namespace
