// Every committed input of the client's fuzz targets, the seeds of each
// corpus and the inputs that once broke the client, run through the targets'
// own entries. The sanitizer build turns any fault they reach into a failure.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
int client_fuzz_archive(const uint8_t* data, size_t size);
int client_fuzz_ob3(const uint8_t* data, size_t size);
int client_fuzz_sprites(const uint8_t* data, size_t size);
int client_fuzz_framing(const uint8_t* data, size_t size);
int client_fuzz_fonts(const uint8_t* data, size_t size);
int client_fuzz_sectors(const uint8_t* data, size_t size);
int client_fuzz_config(const uint8_t* data, size_t size);
int client_fuzz_options(const uint8_t* data, size_t size);
int client_fuzz_worlds(const uint8_t* data, size_t size);
int client_fuzz_sleep(const uint8_t* data, size_t size);
int client_fuzz_dispatch(const uint8_t* data, size_t size);
}

namespace {

struct fuzz_target {
    const char* name;
    // The entry has to return 0 for an input it has taken in, damaged or not; the replay counts
    // another value as a failure.
    int (*entry)(const uint8_t*, size_t);
};

const fuzz_target TARGETS[] = {
    {"archive", client_fuzz_archive},
    {"ob3", client_fuzz_ob3},
    {"sprites", client_fuzz_sprites},
    {"framing", client_fuzz_framing},
    {"fonts", client_fuzz_fonts},
    {"sectors", client_fuzz_sectors},
    {"config", client_fuzz_config},
    {"options", client_fuzz_options},
    {"worlds", client_fuzz_worlds},
    {"sleep", client_fuzz_sleep},
    // last: its client holds the definition tables the config target replaces
    {"dispatch", client_fuzz_dispatch},
};

std::vector<uint8_t> read_all(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as committed, with no line end changed. A file that cannot be
    // opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    // The streambuf iterators take raw characters, whitespace and zero bytes included.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each row of TARGETS becomes a test of its own, so one failing target leaves the others running.
class ClientFuzzReplay : public ::testing::TestWithParam<fuzz_target> {};

TEST_P(ClientFuzzReplay, EveryCorpusAndRegressionInputRuns)
{
    const fuzz_target& t = GetParam();
    const std::filesystem::path root = std::filesystem::path(DHC_SOURCE_DIR) / "game-client/tests/fuzz";
    size_t seeds = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const std::filesystem::path dir = root / kind / t.name;
        // A target may have no regressions folder. A missing corpus folder is passed over here
        // too, but then the count at the end stays 0 and fails.
        if (!std::filesystem::is_directory(dir)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            // Puts the file's path into the failure message, which otherwise would name just the
            // target.
            SCOPED_TRACE(entry.path().string());
            std::vector<uint8_t> data = read_all(entry.path());
            EXPECT_EQ(t.entry(data.data(), data.size()), 0);
            // Only corpus files count, so regression inputs alone do not satisfy the check below.
            seeds += std::string(kind) == "corpus";
        }
    }
    EXPECT_GT(seeds, 0u) << "no corpus for " << t.name;
}

// GoogleTest accepts only letters, digits and underscores here, and no name twice; the names in
// TARGETS must keep to that.
std::string target_name(const ::testing::TestParamInfo<fuzz_target>& target)
{
    return target.param.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, ClientFuzzReplay, ::testing::ValuesIn(TARGETS), target_name);

} // namespace
