// The options record and options.ini: the written file against our reviewed
// copy, the ranges the file may set, the presets, the round trip and where a
// remembered password goes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "options.h"
#include "tempdir.h"

namespace {

// Reads in binary mode so that the comparison with the reviewed copy is byte for byte. A file that
// cannot be opened gives an empty string and no error, so a caller that needs the file has to
// check for that.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the test inside a fresh directory, as the client runs in its own.
class options_file : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The old directory has to be noted before the change, as TearDown returns to it. dir_ is
        // a member and outlives TearDown, so the process has left the directory before dir_ is
        // destroyed.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        // The store is registered for the whole process and not in a record, so each test starts
        // by clearing it.
        options_set_credential_store(nullptr);
    }
    void TearDown() override
    {
        // A store registered by a test is a local of its body and is gone by now, so the
        // registration must not outlast the test.
        options_set_credential_store(nullptr);
        std::filesystem::current_path(old_);
    }
    void write(const std::string& text) { dir_.write(OPTIONS_FILE, text); }
    std::string written() { return read_file(dir_.file(OPTIONS_FILE)); }

    tempdir dir_;
    std::filesystem::path old_;
};

TEST_F(options_file, defaults_write_the_reviewed_file)
{
    options o;
    options_new(&o);
    ASSERT_EQ(options_save(&o), 0);
    // The working directory is the temporary one here, so the reviewed copy is reached through
    // DHC_SOURCE_DIR. A deliberate change to a default or to the layout has to change that copy
    // too.
    std::string expected =
        read_file(std::filesystem::path(DHC_SOURCE_DIR) / "game-client/tests/data/options_default.ini");
    // A missing reviewed copy reads as empty text; stopping here tells that apart from a real
    // difference.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(written(), expected);
    // Holds whatever the reviewed copy contains: texts sit in fixed-size fields, and their
    // terminators or padding must not reach the file.
    EXPECT_EQ(written().find('\0'), std::string::npos);
}

// One line of the file and the value its field must hold after loading. The pointer to member lets
// a single loop check different fields.
struct range_case {
    const char* line;
    int32_t options::* field;
    int32_t expected;
};

TEST_F(options_file, the_file_sets_only_values_in_range)
{
    // A number outside its range leaves the default: max_quests takes 50, but 51 keeps 23. Text
    // that is no number counts as 0, which fog_of_war accepts and touch_menu_delay refuses,
    // keeping 350; an empty value changes nothing. 4294967297 is 2^32 + 1 and must not wrap round
    // to world 1. certificate_items, bank_multi_withdraw and their like keep their defaults even
    // for 0 or 1, as the file may not set them.
    const range_case cases[] = {
        {"members = 2", &options::members, 1},
        {"members = 0", &options::members, 0},
        {"members = -1", &options::members, 1},
        {"max_quests = 51", &options::max_quests, 23},
        {"max_quests = 50", &options::max_quests, 50},
        {"middle_click_camera = -100", &options::middle_click_camera, -100},
        {"middle_click_camera = -101", &options::middle_click_camera, 25},
        {"touch_menu_delay = abc", &options::touch_menu_delay, 350},
        {"touch_menu_delay = 80", &options::touch_menu_delay, 80},
        {"touch_menu_delay = 2001", &options::touch_menu_delay, 350},
        {"lowmem = abc", &options::lowmem, 0},
        {"fog_of_war = abc", &options::fog_of_war, 0},
        {"fog_of_war =", &options::fog_of_war, 1},
        {"certificate_items = 1", &options::certificate_items, 0},
        {"ground_item_models = 1", &options::ground_item_models, 0},
        {"version_config = 256", &options::version_config, 256},
        {"version_config = 257", &options::version_config, 55},
        {"field_of_view = 880", &options::field_of_view, 880},
        {"ran_target_fps = 99999999999999999999", &options::ran_target_fps, 10},
        {"last_world = 4294967297", &options::last_world, 0},
        {"LAST_WORLD = 3", &options::last_world, 3},
        {"max_skills = 18 skills", &options::max_skills, 18},
        {"bank_multi_withdraw = 0", &options::bank_multi_withdraw, 1},
        {"escape_clears_input = 0", &options::escape_clears_input, 1},
        {"thick_walls = 1", &options::thick_walls, 0},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.line);
        write(std::string(c.line) + "\n");
        // A new record for each case, so that a refused value shows the default and not what the
        // case before it loaded.
        options o;
        options_new(&o);
        options_load(&o);
        EXPECT_EQ(o.*c.field, c.expected);
    }
}

// A text that is too long is shortened, where a number out of range would be refused: 300
// characters become 254, and the 26-letter name ends at its twelfth letter.
TEST_F(options_file, texts_are_cut_to_their_fields)
{
    write("browser_command = " + std::string(300, 'b') + "\nusername = abcdefghijklmnopqrstuvwxyz\n");
    options o;
    options_new(&o);
    options_load(&o);
    EXPECT_EQ(std::string(o.browser_command), std::string(254, 'b'));
    EXPECT_STREQ(o.username, "abcdefghijkl");   // the login takes 12 characters
}

TEST_F(options_file, a_missing_file_keeps_the_defaults)
{
    options o;
    options_new(&o);
    // Moved off its default of 1, so the test can tell a load that leaves the record alone from
    // one that resets it.
    o.members = 0;
    options_load(&o);
    EXPECT_EQ(o.members, 0);
    EXPECT_STREQ(o.browser_command, "xdg-open %s");
    EXPECT_FALSE(std::filesystem::exists(dir_.file(OPTIONS_FILE)));
}

TEST_F(options_file, an_unwritable_file_is_reported)
{
    std::filesystem::create_directory(dir_.file(OPTIONS_FILE));   // a directory cannot be opened
    options o;
    options_new(&o);
    // The capture has to start before the save, and the whole of stderr is compared, so a second
    // message would fail the test as well.
    testing::internal::CaptureStderr();
    EXPECT_EQ(options_save(&o), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open options.ini file for writing\n");
}

// Every integer field off its default, texts that need quoting: what is saved
// reads back the same, but for the fields the file cannot set.
TEST_F(options_file, saving_and_loading_again_gives_the_same_record)
{
    // Each text would be damaged by a different slip in writing or reading: quotes, backslashes,
    // blanks at the ends, control characters, and a leading semicolon, which ini files commonly
    // use for comments.
    const char* texts[] = {"\"%s\" quoted", "C:\\path\\to %s", " edge blank ", "tab\tand\nline", "plain %s",
                           ";not a comment"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        options o;
        options_new(&o);
        o.members = 0;
        o.version_maps = 200;
        o.last_world = 7;
        o.middle_click_camera = -42;
        o.touch_menu_delay = 2000;
        o.field_of_view = 0;
        o.bank_maintain_slot = 1;
        o.touch_keyboard_right = 1;
        o.remember_username = 1;
        std::strcpy(o.username, "Some Name");
        std::strcpy(o.browser_command, text);
        ASSERT_EQ(options_save(&o), 0);
        options back;
        options_new(&back);
        options_load(&back);
        // Compares the whole record, including bytes behind a text's terminator. "plain %s" copied
        // over the default "xdg-open %s" leaves the old "%s" after its terminator, and those bytes
        // must agree too.
        EXPECT_EQ(std::memcmp(&back, &o, sizeof o), 0);
        // Compares with the original text as well, since a save that altered o itself could still
        // leave the two records equal.
        EXPECT_STREQ(back.browser_command, text);
    }
}

// A stand-in for a platform's credential store.
std::map<std::string, std::string> g_kept;

// The functions capture nothing and work on g_kept, so entries outlive the store object and a test
// has to clear the map itself.
options_credential_store stub_store()
{
    options_credential_store s;
    s.get = [](const char* user, char* out) {
        auto it = g_kept.find(user);
        if (it == g_kept.end()) {
            return 0;
        }
        // Copies at most OPTIONS_LOGIN_SIZE - 1 bytes and fills up a shorter password with zeros;
        // the last byte of out stays as the caller set it.
        std::strncpy(out, it->second.c_str(), OPTIONS_LOGIN_SIZE - 1);
        return 1;
    };
    s.put = [](const char* user, const char* password) { g_kept[user] = password; };
    s.remove = [](const char* user) { g_kept.erase(user); };
    return s;
}

TEST_F(options_file, a_remembered_password_goes_to_the_store_never_the_file)
{
    g_kept.clear();
    options_credential_store store = stub_store();
    options_set_credential_store(&store);
    options o;
    options_new(&o);
    o.remember_username = 1;
    o.remember_password = 1;
    std::strcpy(o.username, "walker");
    std::strcpy(o.password, "secret99");
    ASSERT_EQ(options_save(&o), 0);
    EXPECT_EQ(written().find("secret99"), std::string::npos);
    // The key stays in the file with an empty value. The leading newline ties the match to the
    // start of a line, so remember_password cannot satisfy it.
    EXPECT_NE(written().find("\npassword = \"\"\n"), std::string::npos);
    EXPECT_EQ(g_kept["walker"], "secret99");

    options back;
    options_new(&back);
    options_load(&back);
    // The file holds the name but no password, so this value can only have come from the store,
    // looked up under the loaded name.
    EXPECT_STREQ(back.password, "secret99");

    // Switching the option off must also remove what an earlier save stored, or the password would
    // stay behind in the store.
    back.remember_password = 0;
    ASSERT_EQ(options_save(&back), 0);
    EXPECT_EQ(g_kept.count("walker"), 0u);
}

// SetUp has left no store registered, so the password is dropped: the file does not get it and the
// next load finds none.
TEST_F(options_file, without_a_store_no_password_is_remembered)
{
    options o;
    options_new(&o);
    o.remember_password = 1;
    std::strcpy(o.username, "walker");
    std::strcpy(o.password, "secret99");
    ASSERT_EQ(options_save(&o), 0);
    EXPECT_EQ(written().find("secret99"), std::string::npos);
    options back;
    options_new(&back);
    options_load(&back);
    EXPECT_STREQ(back.password, "");
}

TEST_F(options_file, a_password_left_in_an_old_file_serves_this_run_and_leaves_the_file)
{
    write("username = walker\npassword = oldsecret\nmembers = 0\n");
    options o;
    options_new(&o);
    options_load(&o);
    EXPECT_STREQ(o.password, "oldsecret");
    EXPECT_EQ(o.members, 0);
    // The test never saves, so the load itself has rewritten the file. The members line shows that
    // the rewrite kept the loaded 0 and did not fall back to the default 1.
    EXPECT_EQ(written().find("oldsecret"), std::string::npos);
    EXPECT_NE(written().find("\nmembers = 0\n"), std::string::npos);
}

// The presets change a record in memory, so this test needs no directory of its own. The world,
// the wall setting and the login must survive both presets, while the command and the address
// survive vanilla alone.
TEST(options_presets, vanilla_after_default_turns_every_addition_off)
{
    options o;
    options_new(&o);
    o.last_world = 3;
    o.thick_walls = 1;
    o.bank_search = 1;
    std::strcpy(o.username, "walker");
    std::strcpy(o.password, "pw");
    std::strcpy(o.browser_command, "firefox %s");
    std::strcpy(o.wiki_url, "http://localhost/%s");

    options_set_defaults(&o);
    options expected;
    options_new(&expected);
    EXPECT_EQ(o.bank_search, 0);
    EXPECT_STREQ(o.browser_command, expected.browser_command);
    EXPECT_STREQ(o.wiki_url, expected.wiki_url);
    // The defaults have just reset both texts, so they are set again to show that vanilla leaves
    // them alone.
    std::strcpy(o.browser_command, "firefox %s");
    std::strcpy(o.wiki_url, "http://localhost/%s");

    options_set_vanilla(&o);
    EXPECT_EQ(o.last_world, 3);
    EXPECT_EQ(o.thick_walls, 1);
    EXPECT_STREQ(o.username, "walker");
    EXPECT_STREQ(o.password, "pw");
    EXPECT_STREQ(o.browser_command, "firefox %s");
    EXPECT_STREQ(o.wiki_url, "http://localhost/%s");
    // Turning an addition off does not always mean 0: idle_logout becomes 1 and ran_target_fps
    // goes from 10 to 50. Fields whose default is already right, such as members, are listed to
    // show that they stay.
    struct { int32_t options::* field; int32_t value; } vanilla[] = {
        {&options::idle_logout, 1}, {&options::rename_herblaw_items, 0}, {&options::mouse_wheel, 0},
        {&options::middle_click_camera, 0}, {&options::zoom_camera, 0}, {&options::tab_respond, 0},
        {&options::option_numbers, 0}, {&options::transaction_menus, 0}, {&options::offer_x, 0},
        {&options::last_offer_x, 0}, {&options::hold_to_buy, 0}, {&options::flicker, 1},
        {&options::ran_target_fps, 50}, {&options::ui_scale, 0}, {&options::anti_alias, 0},
        {&options::number_commas, 0}, {&options::condense_item_amounts, 0},
        {&options::ground_item_text, 0}, {&options::distant_animation, 0}, {&options::tga_sprites, 0},
        {&options::bank_multi_withdraw, 0}, {&options::escape_clears_input, 0},
        {&options::scroll_drag_outside, 0}, {&options::members, 1}, {&options::fog_of_war, 1},
        {&options::touch_menu_delay, 350}, {&options::wilderness_warning, 1}, {&options::show_roofs, 1},
    };
    for (const auto& v : vanilla) {
        EXPECT_EQ(o.*v.field, v.value);
    }

    // The defaults must undo vanilla in turn, so the presets can be applied one after the other.
    options_set_defaults(&o);
    EXPECT_EQ(o.mouse_wheel, 1);
    EXPECT_EQ(o.ran_target_fps, 10);
    EXPECT_EQ(o.idle_logout, 0);
}

} // namespace
