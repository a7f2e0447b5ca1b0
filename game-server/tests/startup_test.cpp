// The built server started as a child process: its options and the start-up
// steps up to the settings file.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"
#include "tempdir.h"

namespace {

const std::string FIRST_LINES =
    "base directory is ./data\n"
    "configuration file is ./data/settings.ini\n";

process_result run_server(const tempdir& cwd, const std::vector<std::string>& args)
{
    process_options o;
    o.cwd = cwd.str();
    o.timeout_ms = 30000; // a server that got further than expected must not hang the suite
    process_result r = process_run(DHC_SERVER_BIN, args, o);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    return r;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(Startup, DefaultsNameDataAndStopWithoutSettings)
{
    tempdir dir;
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"-d"}}) {
        SCOPED_TRACE(args.empty() ? "no options" : args[0]);
        process_result r = run_server(dir, args);
        EXPECT_EQ(r.out.substr(0, FIRST_LINES.size()), FIRST_LINES);
        EXPECT_EQ(r.err, "error parsing ./data/settings.ini\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Startup, UnknownOptionPrintsUsageBeforeAnythingElse)
{
    tempdir dir;
    for (const auto& args : {std::vector<std::string>{"-x"}, std::vector<std::string>{"-d", "-q", "-f", "a.ini"},
                             std::vector<std::string>{"-b"}}) {
        SCOPED_TRACE(args[0] + " " + args.back());
        process_result r = run_server(dir, args);
        EXPECT_EQ(r.err, "dhcglacette [-b basedir] [-d] [-f conffile]\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Startup, MissingSettingsFileIsNamedAsGiven)
{
    tempdir dir;
    process_result r = run_server(dir, {"-b", "elsewhere", "-f", "missing.ini"});
    const std::string lines = "base directory is elsewhere\nconfiguration file is missing.ini\n";
    EXPECT_EQ(r.out.substr(0, lines.size()), lines);
    EXPECT_EQ(r.err, "error parsing missing.ini\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Startup, SettingsAreReadBeforeTheBaseDirectory)
{
    tempdir dir;
    std::filesystem::create_directory(dir.file("base"));

    // A long RSA key line would be cut by the parser: start-up refuses it.
    dir.write("long.ini", "[server]\nport = 1\nrsa_modulus = " + std::string(256, 'f') + "\n");
    process_result cut = run_server(dir, {"-b", "base", "-f", "long.ini"});
    EXPECT_TRUE(contains(cut.err, "long.ini:3: the rsa key line is too long")) << cut.err;
    EXPECT_EQ(cut.status, 1);

    // Unknown keys, sections and malformed lines do not stop start-up at the
    // settings; it goes on into the (empty) base directory and fails later.
    dir.write("odd.ini", "[server]\ncolour = blue\nnot a pair\n[nowhere]\nport = 1\n");
    process_result odd = run_server(dir, {"-b", "base", "-f", "odd.ini"});
    EXPECT_FALSE(contains(odd.err, "error parsing")) << odd.err;
    EXPECT_FALSE(contains(odd.err, "too long")) << odd.err;
    EXPECT_EQ(odd.status, 1);
}
