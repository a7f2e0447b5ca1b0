// The INI reader on real files: values, quoting, comments, sections, line
// ends and the lines it drops.
#include <gtest/gtest.h>

#include <string>

#include "ini.h"
#include "tempdir.h"

namespace {

// Each text is written to a real file in a temporary directory and loaded from there, so the
// reader meets its line ends and odd bytes as they lie on disk. The loaded record is held in an
// ini_ptr while ini_get or ini_sget looks up a key in it, by section or across all sections.
// load_text gives each text the same file name, so one directory serves a whole table.
ini_ptr load_text(const tempdir& dir, const std::string& text)
{
    return ini_ptr(ini_load(dir.write("test.ini", text).c_str()));
}

struct lookup_case {
    const char* file;
    const char* section;                     // null: any section
    const char* key;
    const char* value;                       // null: not found
};

TEST(ini, lookups)
{
    // An unquoted value runs to the end of its line, so "value ; note" keeps its semicolon, while
    // a quoted one stops at its closing quote and drops the note. An unknown escape loses only its
    // backslash: \q reads as q. Of two equal keys the first wins.
    const lookup_case cases[] = {
        {"key = value ; note\n", nullptr, "key", "value ; note"},
        {"key = \"a\\\"b\" ; note\n", nullptr, "key", "a\"b"},
        {"key = \"a\\nb\\tc\\rd\\\\e\\qf\"\n", nullptr, "key", "a\nb\tc\rd\\eqf"},
        {"key = \"open\n", nullptr, "key", "open"},
        {"key = \"\"\n", nullptr, "key", nullptr},
        {"key = \"a\\", nullptr, "key", "a"},
        {"Members=1\n", nullptr, "members", "1"},
        {"members=1\n", nullptr, "MEMBERS", "1"},
        {"[opts] key=1\n", "opts", "key", "1"},
        {"[opts] key=1\n", "OPTS", "key", "1"},
        {"[opts] key=1\n", nullptr, "key", "1"},
        {"[opts] key=1\n", "other", "key", nullptr},
        {"key=0\n[opts]\nkey=1\n", "", "key", "0"},
        {"[opts]\nkey=1\n[b]\nkey=2\n", "b", "key", "2"},
        {"[open\nkey=3\n", "open", "key", "3"},
        {"a = 1\r\nb = 2\r\n", nullptr, "b", "2"},
        {"a = 1\r\nb = 2\r\n", nullptr, "a", "1"},
        {"key = first\nkey = second\n", nullptr, "key", "first"},
        {"key =", nullptr, "key", nullptr},
        {"key =   \nother = 1\n", nullptr, "key", nullptr},
        {"key =   \nother = 1\n", nullptr, "other", "1"},
        {"no equals here\nkey = 1\n", nullptr, "key", "1"},
        {"no equals here\nkey = 1\n", nullptr, "no equals here", nullptr},
        {"inner key = x y  \t\n", nullptr, "inner key", "x y"},
        {"; comment = 1\nkey = 2\n", nullptr, "comment", nullptr},
        {"  \t key\t=\tv\n", nullptr, "key", "v"},
        {"key = a = b\n", nullptr, "key", "a = b"},
        {"\x80k = \x81\n", nullptr, "\x80k", "\x81"},
        {"", nullptr, "key", nullptr},
    };
    tempdir dir;
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(c.file);
        ini_ptr file = load_text(dir, c.file);
        // An empty text must still load as a record; it is the lookup that then finds nothing.
        ASSERT_TRUE(file);
        const char* got = ini_get(file.get(), c.section, c.key);
        if (!c.value) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.value);
        }
    }
}

TEST(ini, scans_with_a_format_or_hands_out_the_text)
{
    tempdir dir;
    ini_ptr file = load_text(dir, "n = 42\ntext = hello\n");
    ASSERT_TRUE(file);
    int n = -1;
    EXPECT_EQ(ini_sget(file.get(), nullptr, "n", "%d", &n), 1);
    EXPECT_EQ(n, 42);
    // Without a format nothing is scanned: the variable receives a pointer to the text.
    const char* text = nullptr;
    EXPECT_EQ(ini_sget(file.get(), nullptr, "text", nullptr, &text), 1);
    EXPECT_STREQ(text, "hello");
    // A key that is not found leaves the caller's variable alone, so a default set beforehand
    // survives.
    int untouched = 7;
    EXPECT_EQ(ini_sget(file.get(), nullptr, "absent", "%d", &untouched), 0);
    EXPECT_EQ(untouched, 7);
}

TEST(ini, a_missing_file_gives_no_record)
{
    tempdir dir;
    EXPECT_EQ(ini_load(dir.file("absent.ini").c_str()), nullptr);
}

} // namespace
