// The settings file read through the real inih library from files in a
// temporary folder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server.h"
#include "settings.h"
#include "tempdir.h"

namespace {

enum class kind { text, number, boolean, tile, negated };

// One key of the file: where it lives, how its value is read, its built-in
// default and the field it ends up in, shown as text.
struct key_case {
    const char* section;
    const char* key;
    kind type;
    const char* fallback;
    std::string (*field)(const server&);
};

#define FIELD(expr) [](const server& s) -> std::string { return expr; }
#define NUM(expr) FIELD(std::to_string(s.expr))

const key_case KEYS[] = {
    {"server", "name", kind::text, "DHC Glacette", FIELD(s.name)},
    {"server", "bind_addr", kind::text, "127.0.0.1", FIELD(s.bind_addr)},
    {"server", "port", kind::number, "43594", NUM(port)},
    {"server", "rsa_exponent", kind::text, "", FIELD(s.rsa_exponent)},
    {"server", "rsa_modulus", kind::text, "", FIELD(s.rsa_modulus)},
    {"server", "log_packets", kind::boolean, "0", NUM(log_packets)},
    {"server", "register_required", kind::boolean, "0", NUM(register_required)},
    {"server", "client_registration", kind::boolean, "1", NUM(client_registration)},
    {"server", "max_per_ip", kind::number, "3", NUM(max_per_ip)},
    {"server", "protocol110", kind::boolean, "1", NUM(protocol110)},
    {"server", "protocol204", kind::boolean, "1", NUM(protocol204)},
    {"gameplay", "maps_revision", kind::number, "27", NUM(maps_revision)},
    {"gameplay", "config_revision", kind::number, "46", NUM(config_revision)},
    {"gameplay", "start_tile_x", kind::tile, "0", NUM(start_tile_x)},
    {"gameplay", "start_tile_y", kind::tile, "0", NUM(start_tile_y)},
    {"gameplay", "xp_multiplier", kind::number, "0", NUM(xp_multiplier)},
    {"gameplay", "check_reagents", kind::negated, "0", NUM(skip_reagents)},
    {"gameplay", "spell_timer", kind::boolean, "0", NUM(spell_timer)},
    {"gameplay", "restrict_npc_aggression", kind::boolean, "0", NUM(restrict_npc_aggression)},
    {"gameplay", "movement_timer", kind::boolean, "0", NUM(movement_timer)},
    {"gameplay", "untradables", kind::boolean, "0", NUM(untradables)},
    {"gameplay", "ranged_xp_per_hit", kind::boolean, "0", NUM(ranged_xp_per_hit)},
    {"database", "sqlite_filename", kind::text, "", FIELD(s.database.sqlite_filename)},
    {"database", "sqlite_wal", kind::boolean, "0", NUM(database.sqlite_wal)},
};

struct value_case {
    const char* written; // text after "key =" in the file
    const char* stored;  // the field afterwards
};

std::vector<value_case> values_of(kind type)
{
    switch (type) {
    case kind::text:
        return {{"  two words  ", "two words"}, {"abc ; a comment", "abc"}, {"a;b", "a;b"}};
    case kind::number:
        return {{"12abc", "12"}, {"abc", "0"}, {" 42", "42"}, {"+7", "7"}, {"", "0"}};
    case kind::boolean:
        return {{"1", "1"}, {"2", "1"}, {"-1", "1"}, {"0", "0"}, {"yes", "0"}, {"true", "0"}, {"", "0"}};
    case kind::tile:
        return {{"549", "549"}, {"65541", "5"}, {"40000", "-25536"}, {"-1", "-1"}, {"3x", "3"}};
    case kind::negated:
        return {{"0", "1"}, {"1", "0"}, {"2", "0"}, {"-1", "0"}, {"no", "1"}, {"", "1"}};
    }
    return {};
}

std::unique_ptr<server> fresh_server()
{
    auto s = std::make_unique<server>();
    server_set_defaults(s.get());
    return s;
}

// Writes `text` as a settings file and loads it into a fresh record.
struct loaded {
    std::unique_ptr<server> s;
    int result = 0;
};

loaded load(const tempdir& dir, const std::string& text)
{
    loaded l{fresh_server(), 0};
    l.result = settings_load(l.s.get(), dir.write("settings.ini", text).c_str());
    return l;
}

} // namespace

TEST(Settings, EveryKeyHasItsDefaultAndReadsItsType)
{
    tempdir dir;
    auto defaults = fresh_server();
    for (const key_case& k : KEYS) {
        SCOPED_TRACE(std::string(k.section) + "." + k.key);
        EXPECT_EQ(k.field(*defaults), k.fallback);
        for (const value_case& v : values_of(k.type)) {
            SCOPED_TRACE(std::string("value '") + v.written + "'");
            loaded l = load(dir, std::string("[") + k.section + "]\n" + k.key + " = " + v.written + "\n");
            EXPECT_EQ(l.result, 0);
            EXPECT_EQ(k.field(*l.s), v.stored);
        }
    }
}

TEST(Settings, OnlyTheExactSectionAndKeyNamesCount)
{
    tempdir dir;
    loaded l = load(dir,
                    "[server]\n"
                    "colour = blue\n"     // unknown key: ignored
                    "Port = 1\n"          // keys are compared exactly
                    "max_per_ip = 9\n"
                    "[Server]\n"          // so are sections
                    "port = 2\n"
                    "[gameplay]\n"
                    "port = 3\n"          // a key of another section
                    "[elsewhere]\n"
                    "port = 4\n"
                    "[database]\n"
                    "sqlite_wal = 1\n");
    EXPECT_EQ(l.result, 2);               // the first refused line; parsing went on
    EXPECT_EQ(l.s->port, 43594);
    EXPECT_EQ(l.s->max_per_ip, 9u);
    EXPECT_EQ(l.s->database.sqlite_wal, 1);

    server s{};
    EXPECT_EQ(settings_handler(&s, "server", "port", "7"), 1);
    EXPECT_EQ(s.port, 7);
    EXPECT_EQ(settings_handler(&s, "server", "xp_multiplier", "7"), 0);
    EXPECT_EQ(settings_handler(&s, "gameplay", "xp_multiplier", "7"), 1);
    EXPECT_EQ(settings_handler(&s, "", "port", "7"), 0);
}

TEST(Settings, LaterKeyWinsAndTheFileFormsOfTheParser)
{
    tempdir dir;
    loaded l = load(dir,
                    "\xEF\xBB\xBF"        // byte-order mark
                    "; a comment\n"
                    "# another\n"
                    "[server]\r\n"
                    "name = first\n"
                    "name = second\n"
                    "port = 1\n"
                    "port: 2\n"
                    "bind_addr = 0.0.0.0\n"
                    "   10.0.0.1\n"          // continuation: the same key again
                    "not a pair\n"
                    "max_per_ip = 5\n");
    EXPECT_EQ(l.result, 10);
    EXPECT_EQ(l.s->name, "second");
    EXPECT_EQ(l.s->port, 2);
    EXPECT_EQ(l.s->bind_addr, "10.0.0.1");
    EXPECT_EQ(l.s->max_per_ip, 5u);
    EXPECT_EQ(l.s->rsa_long_line, 0);
}

TEST(Settings, FileThatCannotBeReadFails)
{
    tempdir dir;
    auto s = fresh_server();
    EXPECT_LT(settings_load(s.get(), dir.file("missing.ini").c_str()), 0);
    EXPECT_LT(settings_load(s.get(), dir.str().c_str()), 0); // a directory opens but does not read
    EXPECT_EQ(s->port, 43594);
}

// The parser takes at most 199 characters of a line; the rest of a longer
// line is read as a line of its own. These rows show what the library does
// with each line and that an RSA key it cuts is noticed.
TEST(Settings, RsaKeyLinesTheParserCutsAreNoticed)
{
    const std::string head = "rsa_modulus = "; // 14 characters
    const std::string fits(199 - head.size(), 'A');
    const std::string hex512(128, 'b');
    const std::string hex1024(256, 'c');
    struct row {
        const char* what;
        std::string line;
        std::string stored;   // the modulus the parser delivered
        int long_line;        // expected rsa_long_line
    };
    const row rows[] = {
        {"512-bit key", head + hex512, hex512, 0},
        {"199 characters", head + fits, fits, 0},
        {"199 characters and CR", head + fits + "\r", fits, 0},
        {"199 characters and blanks", head + fits + "      \t", fits, 0},
        {"200 characters", head + fits + "Z", fits, 3},
        {"1024-bit key", head + hex1024, hex1024.substr(0, 185), 3},
        {"rest begins with a blank", head + fits + "  tail", "tail", 3},
        {"a long comment after it", head + hex512 + " ;" + std::string(80, '-'), hex512, 3},
        {"key out of the middle of a long line", std::string(199, '#') + "rsa_modulus=ab", "ab", 3},
    };
    tempdir dir;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        loaded l = load(dir, "[server]\nport = 1\n" + r.line + "\nport = 2\n");
        EXPECT_EQ(l.s->rsa_modulus, r.stored);
        EXPECT_EQ(l.s->rsa_long_line, r.long_line);
        EXPECT_EQ(l.s->port, 2);
    }

    // Only the key lines matter: a long name is cut but does not stop start-up,
    // and a long key in a section nobody reads is ignored like its section.
    loaded other = load(dir, "[server]\nname = " + std::string(300, 'n') + "\n[Server]\n" + head + hex1024 + "\n");
    EXPECT_EQ(other.s->name.size(), 199u - 7u);
    EXPECT_EQ(other.s->rsa_long_line, 0);
    loaded exponent = load(dir, "[server]\nrsa_exponent = " + hex1024 + "\n");
    EXPECT_EQ(exponent.s->rsa_long_line, 2);
}
