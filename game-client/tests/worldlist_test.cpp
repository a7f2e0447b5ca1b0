// The world list: worlds.cfg read field by field, the local entry written
// when the file is missing, the choice of last_world, a host from the
// command line, clicks on the list and the Back button.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fenclient.h"
#include "options.h"
#include "panel.h"
#include "tempdir.h"
#include "ui/worldlist.h"

namespace {

// Gives an empty string both for an empty file and for one that can't be opened, so a comparison
// with expected text also fails when the file was never written.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a fresh client and its own directory as the working directory, because the panel
// code looks up WORLDS_FILE relative to it. A test writes the file and sets options first, then
// calls create().
class world_list : public ::testing::Test {
  protected:
    void SetUp() override
    {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        fen_ = std::make_unique<fenclient>();
        // The Back press in the last test uses fixed coordinates, 36 left of the right edge and 32
        // above the bottom at this size; change them together.
        fen_->width = 512;
        fen_->height = 346;
        fen_->options = new options;
        options_new(fen_->options);
    }
    // Runs before the members are destroyed, so the process has left the directory by the time
    // dir_ goes away.
    void TearDown() override { std::filesystem::current_path(old_); }

    // Builds the panel; returns what it printed.
    std::string create()
    {
        // Google Test allows one stdout capture at a time, so each must be collected before the
        // next begins.
        testing::internal::CaptureStdout();
        fenclient_create_worldlist_panel(fen_.get());
        return testing::internal::GetCapturedStdout();
    }
    std::string entry(int i)
    {
        const panel* p = fen_->panel_login_worldlist;
        return p->list_entries[fen_->control_login_worldlist][i].data();
    }
    // Index of the highlighted entry, or -1 when none is.
    int selected() const
    {
        return fen_->panel_login_worldlist->control_state[fen_->control_login_worldlist];
    }

    tempdir dir_;
    std::filesystem::path old_;
    std::unique_ptr<fenclient> fen_;
};

TEST_F(world_list, a_missing_file_gets_the_local_entry_only)
{
    std::string out = create();
    EXPECT_EQ(out, "INFO: Changed world to localhost\n");
    EXPECT_EQ(read_file(dir_.file(WORLDS_FILE)),
              std::string("localhost 127.0.0.1 43594 ") + WORLD_LOCAL.rsa_exponent + " " + WORLD_LOCAL.rsa_modulus +
                  "\n");
    // The count and world_entries belong to no client and outlive a test, so these checks rely on
    // create() filling the list anew.
    EXPECT_EQ(fenclient_world_count(), 1);
    EXPECT_STREQ(fen_->server_host, "127.0.0.1");
    EXPECT_EQ(fen_->server_port, 43594);
    EXPECT_STREQ(fen_->server_rsa_modulus, WORLD_LOCAL.rsa_modulus);
    EXPECT_EQ(selected(), 0);
}

TEST_F(world_list, entries_are_read_field_by_field_and_underscores_shown_as_blanks)
{
    // The line break inside the second entry shows that any whitespace separates fields: five
    // fields make an entry, not one line.
    dir_.write(WORLDS_FILE, "Home_World_1 10.0.0.1 4000 11 aa\nSecond 10.0.0.2\n4001 13 bb\n");
    fen_->options->last_world = 1;
    EXPECT_EQ(create(), "INFO: Changed world to Second\n");
    EXPECT_EQ(fenclient_world_count(), 2);
    EXPECT_EQ(entry(0), "Home World 1");
    EXPECT_STREQ(world_entries[0].name, "Home World 1");
    EXPECT_STREQ(fen_->server_host, "10.0.0.2");
    EXPECT_EQ(fen_->server_port, 4001);
    EXPECT_STREQ(fen_->server_rsa_exponent, "13");
    EXPECT_STREQ(fen_->server_rsa_modulus, "bb");
    EXPECT_EQ(selected(), 1);
}

TEST_F(world_list, a_last_world_past_the_list_falls_back_to_the_first)
{
    dir_.write(WORLDS_FILE, "Only 10.0.0.1 4000 11 aa\n");
    // With one entry the only valid index is 0, so 1 is the first value out of range. The fallback
    // is also stored back in the options.
    fen_->options->last_world = 1;
    EXPECT_EQ(create(), "would have been 1\nINFO: Changed world to Only\n");
    EXPECT_EQ(fen_->options->last_world, 0);
    EXPECT_STREQ(fen_->server_host, "10.0.0.1");
}

TEST_F(world_list, an_empty_file_gives_an_empty_list)
{
    dir_.write(WORLDS_FILE, "");
    // With no entries even index 0 is out of range, hence the first message; the name, host and
    // port then come out blank or zero.
    EXPECT_EQ(create(), "would have been 0\nINFO: Changed world to \n");
    EXPECT_EQ(fenclient_world_count(), 0);
    EXPECT_STREQ(fen_->server_host, "");
    EXPECT_EQ(fen_->server_port, 0);
}

TEST_F(world_list, the_file_fills_at_most_255_entries)
{
    std::string text;
    // Names carry their index, so w254 at index 254 proves that the first 255 were kept in order
    // and w255 to w299 dropped.
    for (int i = 0; i < 300; i++) text += "w" + std::to_string(i) + " h 1 11 aa\n";
    dir_.write(WORLDS_FILE, text);
    (void)create();
    EXPECT_EQ(fenclient_world_count(), WORLD_FILE_ENTRIES);
    EXPECT_STREQ(world_entries[254].name, "w254");
    EXPECT_STREQ(world_entries[255].name, "");
}

TEST_F(world_list, a_host_from_the_command_line_stays_and_takes_its_entrys_key)
{
    dir_.write(WORLDS_FILE, "A 10.0.0.1 4000 11 aa\nB 10.0.0.2 4001 13 bb\n");
    // A host set before create() takes precedence over last_world: nothing is printed and no entry
    // is highlighted. Only the key is looked up.
    std::strcpy(fen_->server_host, "10.0.0.2");
    fen_->server_port = 4001;
    EXPECT_EQ(create(), "");
    EXPECT_STREQ(fen_->server_host, "10.0.0.2");
    EXPECT_STREQ(fen_->server_rsa_modulus, "bb");
    EXPECT_EQ(selected(), -1);

    fen_ = std::make_unique<fenclient>();            // a host no entry has: no key
    fen_->options = new options;
    options_new(fen_->options);
    std::strcpy(fen_->server_host, "10.0.0.2");
    // The host matches entry B but the port does not, so both must agree for a key to be taken.
    fen_->server_port = 9999;
    EXPECT_EQ(create(), "");
    EXPECT_STREQ(fen_->server_rsa_modulus, "");
}

TEST_F(world_list, a_click_on_an_entry_chooses_it_and_back_leaves)
{
    dir_.write(WORLDS_FILE, "A 10.0.0.1 4000 11 aa\nB 10.0.0.2 4001 13 bb\n");
    (void)create();
    // Any value but 0 would do, as 0 is what Back sets.
    fen_->login_screen = 4;
    panel* p = fen_->panel_login_worldlist;
    const int list = fen_->control_login_worldlist;
    // The rows share one client and depend on their order. Hovering -1 (no entry) or 2 (past the
    // two entries) must leave the host chosen by the row before.
    struct { int hovered; const char* host; } clicks[] = {{1, "10.0.0.2"}, {-1, "10.0.0.2"}, {0, "10.0.0.1"},
                                                           {2, "10.0.0.1"}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.hovered);
        p->clicked[list] = 1;                         // the list saw a click on this entry
        p->list_hover[list] = c.hovered;
        testing::internal::CaptureStdout();
        fenclient_handle_worldlist_input(fen_.get());
        (void)testing::internal::GetCapturedStdout();
        EXPECT_STREQ(fen_->server_host, c.host);
        EXPECT_EQ(fen_->login_screen, 4);
    }
    EXPECT_EQ(fen_->options->last_world, 0);

    // Back: a press on the button's centre
    fen_->mouse_x = 476;
    fen_->mouse_y = 314;
    fen_->mouse_button_down = 1;
    fenclient_handle_worldlist_input(fen_.get());
    EXPECT_EQ(fen_->login_screen, 0);
}

} // namespace
