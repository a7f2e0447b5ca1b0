// The message area on the real client (sample archives, fonts loaded),
// logged in over a socket pair: lines by type, the ignore filter, the recent
// lines and histories, wrapping on a narrow surface, the tab strip, the chat
// input with its local commands, and public chat's bytes through the codec.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chat_codec.h"
#include "fenclient.h"
#include "game/client_session.h"
#include "game_character.h"
#include "opcodes.h"
#include "options.h"
#include "panel.h"
#include "surface.h"
#include "ui/chat.h"
#include "utility.h"

namespace {

using bytes = std::vector<uint8_t>;

// One logged-in session serves the whole suite, so whatever a test changes on the client is still
// there for the next one. SetUp therefore puts back the fields that the tests share, and tests
// that walk through rows call it again between rows to start from an empty message area.
struct chat : ::testing::Test {
    static void SetUpTestSuite() { session_ = new client_session; }
    static void TearDownTestSuite()
    {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here returns before fen is used, and gtest then skips the test body.
        ASSERT_NE(session_->fen, nullptr) << session_->game.error;
        session_->relog();
        fen = session_->fen;
        fen->logged_in = 1;
        fen->message_tab = MESSAGE_TAB_ALL;
        // recent() counts a slot as filled only while its timer is above 0, so it is the cleared
        // timers that empty the recent lines. The texts are cleared as well because some tests
        // read slot 0 directly.
        std::memset(fen->recent_messages, 0, sizeof fen->recent_messages);
        std::memset(fen->recent_message_timers, 0, sizeof fen->recent_message_timers);
        std::memset(fen->message_tab_flash, 0, sizeof fen->message_tab_flash);
        panel* p = fen->panel_message_tabs;
        ASSERT_NE(p, nullptr);
        // The histories live in list controls of the tab panel, apart from the recent lines, and
        // need their own clearing.
        for (int list : {fen->control_chat_history, fen->control_quest_history, fen->control_private_history})
            panel_clear_list(p, list);
        // ignore() writes at the index given by the count, so setting the count to 0 is enough to
        // drop the names of an earlier test.
        fen->ignore_list_count = 0;
    }
    // The entries of a history list, oldest first.
    std::vector<std::string> history(int list) const
    {
        // The argument is a control handle such as control_chat_history, not a tab number. Tests
        // that hold tab numbers translate them first.
        const panel* p = fen->panel_message_tabs;
        const auto c = static_cast<size_t>(list);
        std::vector<std::string> out;
        for (int i = 0; i < p->list_entry_count[c]; ++i)
            out.emplace_back(p->list_entries[c][static_cast<size_t>(i)].data());
        return out;
    }
    // Slot 0 holds the newest line, so the result runs from newest to oldest, the reverse of
    // history().
    std::vector<std::string> recent() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < FENCLIENT_RECENT_MESSAGES; ++i)
            if (fen->recent_message_timers[i] > 0)
                out.emplace_back(fen->recent_messages[i]);
        return out;
    }
    void type_line(const char* text)
    {
        // The cast keeps a character above 127 from reaching the key handler as a negative code.
        for (const char* c = text; *c; ++c)
            fenclient_panel_key_press(fen, static_cast<unsigned char>(*c));
        // Key 13 is Enter. The input handler then runs once by hand, since no game loop runs here
        // to act on the finished line.
        fenclient_panel_key_press(fen, 13);
        fenclient_handle_message_tabs_input(fen);
    }
    void ignore(const char* name)
    {
        // The list holds names in the form encode_username gives, not as text.
        fen->ignore_list[fen->ignore_list_count++] = encode_username(name);
    }

    static client_session* session_;
    fenclient* fen = nullptr;
};

client_session* chat::session_ = nullptr;

// Each row shows one message while a chosen tab is open, then checks the stored text, all four
// flash timers, the tab afterwards and all three histories. A type can both flash and switch: type
// 6 seen from the chat tab flashes the private label, yet the view goes to All.
TEST_F(chat, each_type_is_coloured_flashes_or_switches_its_tab_and_keeps_its_history)
{
    struct row {
        const char* what;
        int shown_tab;
        int type;
        const char* text;
        const char* stored;
        int flashed;               // tab whose label flashes, -1 none
        int tab_after;
        int list;                  // history tab it joins, -1 none
    };
    const row rows[] = {
        {"chat on All", MESSAGE_TAB_ALL, 2, "Ann: hi", "@yel@Ann: hi", -1, MESSAGE_TAB_ALL, MESSAGE_TAB_CHAT},
        {"chat on the quest history", MESSAGE_TAB_QUEST, 2, "Ann: hi", "@yel@Ann: hi", MESSAGE_TAB_CHAT, MESSAGE_TAB_QUEST,
         MESSAGE_TAB_CHAT},
        {"a game message switches to All", MESSAGE_TAB_PRIVATE, 3, "You feel rested", "@whi@You feel rested",
         MESSAGE_TAB_ALL, MESSAGE_TAB_ALL, -1},
        {"a game message that keeps the view", MESSAGE_TAB_CHAT, 4, "Dropping Bread", "@whi@Dropping Bread",
         MESSAGE_TAB_ALL, MESSAGE_TAB_CHAT, -1},
        {"a quest line while private is shown", MESSAGE_TAB_PRIVATE, 5, "@yel@Guard: Halt", "@yel@Guard: Halt",
         MESSAGE_TAB_QUEST, MESSAGE_TAB_PRIVATE, MESSAGE_TAB_QUEST},
        {"a quest line on its own tab", MESSAGE_TAB_QUEST, 5, "Well done", "Well done", -1, MESSAGE_TAB_QUEST,
         MESSAGE_TAB_QUEST},
        {"a private line elsewhere", MESSAGE_TAB_CHAT, 6, "Ann: tells you hi", "@cya@Ann: tells you hi",
         MESSAGE_TAB_PRIVATE, MESSAGE_TAB_ALL, MESSAGE_TAB_PRIVATE},
        {"an unknown type as it is", MESSAGE_TAB_CHAT, 9, "raw", "raw", -1, MESSAGE_TAB_CHAT, -1},
    };
    // Indexed by tab number, so the order must follow the MESSAGE_TAB values. Slot 0 is a filler
    // because the All tab has no history list. The handles are read once, so they must stay the
    // same through the SetUp() calls below.
    const int lists[] = {-1, fen->control_chat_history, fen->control_quest_history, fen->control_private_history};
    for (const row& r : rows) {
        // The checks below expect exact counts and zero flashes, which hold only if nothing is
        // left from the row before.
        SetUp();
        fen->message_tab = r.shown_tab;
        fenclient_show_message(fen, r.text, r.type);
        EXPECT_STREQ(fen->recent_messages[0], r.stored) << r.what;
        EXPECT_EQ(fen->recent_message_timers[0], RECENT_MESSAGE_TICKS) << r.what;
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(fen->message_tab_flash[t], t == r.flashed ? MESSAGE_TAB_FLASH_TICKS : 0) << r.what << " tab " << t;
        EXPECT_EQ(fen->message_tab, r.tab_after) << r.what;
        // Starts at 1 to skip the filler. A row with list -1 matches no t, so all three histories
        // must then be empty.
        for (int t = 1; t < 4; ++t)
            EXPECT_EQ(history(lists[t]).size(), t == r.list ? 1u : 0u) << r.what << " list " << t;
    }
    // the server's prefixes choose the type
    SetUp();
    // The quest prefix picks the history but stays in the stored text behind the colour code,
    // while @pri@ and @bor@ below are taken off. Every new line lands in slot 0, so no reset is
    // needed between these calls.
    fenclient_show_server_message(fen, "@QUE@You open the chest");
    EXPECT_STREQ(fen->recent_messages[0], "@whi@@QUE@You open the chest");
    EXPECT_EQ(history(fen->control_quest_history).size(), 1u);
    fenclient_show_server_message(fen, "@pri@Ann has logged in");
    EXPECT_STREQ(fen->recent_messages[0], "@cya@Ann has logged in");
    fenclient_show_server_message(fen, "@bor@Welcome");
    EXPECT_STREQ(fen->recent_messages[0], "@whi@Welcome");
    fenclient_show_server_message(fen, "Nothing interesting happens");
    EXPECT_STREQ(fen->recent_messages[0], "@whi@Nothing interesting happens");
}

// Only types 2 and 6 are filtered here. In "Pest: see: this" the name runs to the last colon,
// giving "Pest: see", which is not on the list, so the line is kept.
TEST_F(chat, ignored_names_are_filtered_from_chat_private_and_kept_game_lines_only)
{
    ignore("Pest");
    struct row {
        const char* what;
        int type;
        const char* text;
        bool kept;
    };
    const row rows[] = {
        {"chat from an ignored name", 2, "Pest: buy my stuff", false},
        {"its private line, colour code first", 6, "@pri@Pest: tells you hi", false},
        {"a game message is never filtered", 3, "Pest: hello", true},
        {"a quest line is never filtered", 5, "Pest: hello", true},
        {"the name is what stands before the last colon", 2, "Pest: see: this", true},
        {"another name", 2, "Ann: hi", true},
    };
    for (const row& r : rows) {
        // With the timer at 0 beforehand, a positive value afterwards can only come from this
        // row's line. A filtered line leaves it at 0.
        fen->recent_message_timers[0] = 0;
        fen->recent_messages[0][0] = '\0';
        fenclient_show_message(fen, r.text, r.type);
        EXPECT_EQ(fen->recent_message_timers[0] > 0, r.kept) << r.what;
    }
}

TEST_F(chat, five_recent_lines_count_down_on_all_only_and_histories_keep_twenty)
{
    for (int i = 1; i <= 6; ++i)
        fenclient_show_message(fen, ("line " + std::to_string(i)).c_str(), 4);
    EXPECT_EQ(recent(), (std::vector<std::string>{"@whi@line 6", "@whi@line 5", "@whi@line 4", "@whi@line 3",
                                                  "@whi@line 2"}));
    // SetUp left the All tab open, so this single call takes one tick off the timers.
    fenclient_handle_message_tabs_input(fen);
    EXPECT_EQ(fen->recent_message_timers[0], RECENT_MESSAGE_TICKS - 1);
    fen->message_tab = MESSAGE_TAB_CHAT;
    fenclient_handle_message_tabs_input(fen);
    EXPECT_EQ(fen->recent_message_timers[0], RECENT_MESSAGE_TICKS - 1);   // stands still
    // 22 lines go into a history of 20, so the two oldest are pushed out and the first one left is
    // number 3.
    for (int i = 1; i <= 22; ++i)
        fenclient_show_message(fen, ("Ann: " + std::to_string(i)).c_str(), 2);
    const std::vector<std::string> h = history(fen->control_chat_history);
    // Fatal, because front() and back() on an empty vector would be undefined.
    ASSERT_EQ(h.size(), static_cast<size_t>(CHAT_HISTORY_LINES));
    EXPECT_EQ(h.front(), "@yel@Ann: 3");
    EXPECT_EQ(h.back(), "@yel@Ann: 22");
    // the flash counts down once a step
    fen->message_tab_flash[2] = 3;
    // One step takes 3 to 2, while a timer already at 0 stays there and does not go negative.
    fenclient_update_message_tab_flash(fen);
    EXPECT_EQ(fen->message_tab_flash[2], 2);
    EXPECT_EQ(fen->message_tab_flash[0], 0);
}

TEST_F(chat, long_lines_wrap_only_on_a_narrow_surface_keeping_their_colour)
{
    surface* s = fen->surface;
    // The surface belongs to the shared session. The width is put back right after the narrow call
    // and before any fatal check, so a failure can't leave later tests with a 400-wide surface.
    const int width = s->width;
    const std::string text = "@red@the quick brown fox jumps over the lazy dog and keeps on running far far away "
                             "into the hills beyond the river";
    // Type 5 is stored without an added colour, so the text's own @red@ is the lead code.
    fenclient_show_message(fen, text.c_str(), 5);
    EXPECT_EQ(recent().size(), 1u);                      // 512 wide: never wrapped
    // Empties the recent lines, so that those counted below are the parts of the second message
    // alone.
    SetUp();
    s->width = 400;
    fenclient_show_message(fen, text.c_str(), 5);
    s->width = width;
    const std::vector<std::string> lines = recent();
    ASSERT_GE(lines.size(), 2u);
    const std::string first = lines.back();              // stored oldest last
    const std::string second = lines[lines.size() - 2];
    EXPECT_EQ(first.rfind("@red@the quick", 0), 0u);
    EXPECT_LT(surface_text_width(first.c_str(), 1), 385);
    // The blank at the break is dropped, which is why the joining below puts one back between
    // parts.
    EXPECT_NE(first.back(), ' ');
    EXPECT_EQ(second.rfind("@red@@red@", 0), 0u) << second;   // the lead code, then the last one met
    // nothing is lost: the parts hold every word in order
    std::string joined = first.substr(5);
    // The decrement in the condition makes the loop start at the second oldest part and end at
    // index 0, the newest. With three lines it visits 1, then 0. This works only while the parts
    // fit in the five recent slots.
    for (size_t i = lines.size() - 1; i-- > 0;)
        joined += " " + lines[i].substr(10);
    EXPECT_EQ(joined, text.substr(5));
}

TEST_F(chat, typed_lines_go_out_as_packed_chat_or_commands)
{
    game_character* me = fen->local_player;
    ASSERT_NE(me, nullptr);
    // The name is fixed because it becomes the prefix of the player's own line in the chat
    // history.
    std::snprintf(me->display_name, sizeof me->display_name, "Wren");
    type_line("hello");
    // sent() hands over what has gone out since its last call, so each typed line can be checked
    // alone.
    std::vector<bytes> sent = session_->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (bytes{OP_CLI_PUBLIC_CHAT, 0x61, 0xBB, 0x40}));
    // The player's own copy shows the tidied text: a capital H, and a blank from the unused half
    // of the last byte, as "hello" fills five halves of three bytes.
    EXPECT_STREQ(me->chat_text, "Hello ");
    EXPECT_EQ(me->chat_timer, 150);
    EXPECT_EQ(history(fen->control_chat_history), std::vector<std::string>{"@yel@Wren: Hello "});
    EXPECT_STREQ(panel_get_text(fen->panel_message_tabs, fen->control_chat_input), "");

    // what the server's codec reads back is what was typed
    type_line("Meet me at the well, 3 o'clock!");
    sent = session_->sent();
    ASSERT_EQ(sent.size(), 1u);
    char decoded[CHAT_DECODED_SIZE];
    // Offset 1 skips the opcode, and the length leaves it out too.
    chat_message_decode(sent[0].data(), 1, sent[0].size() - 1, decoded);
    EXPECT_STREQ(decoded, "Meet me at the well, 3 o'clock! ");   // an odd count of halves ends in a blank

    // The two colons are taken off and the rest goes out as a command, not as chat.
    type_line("::teleport 120 456");
    EXPECT_EQ(session_->sent(), std::vector<bytes>{message_writer(OP_CLI_ADMIN_COMMAND).text("teleport 120 456").body});
    // This command is handled on the client: the option flips from whatever it was, the case of
    // the letters doesn't matter, and nothing is sent.
    const int fps = fen->options->display_fps;
    type_line("::DisplayFPS");
    EXPECT_EQ(fen->options->display_fps, fps ? 0 : 1);
    EXPECT_TRUE(session_->sent().empty());
}

TEST_F(chat, logout_typed_in_any_case_or_as_a_longer_word_logs_out)
{
    for (const char* line : {"::LOGOUT", "::logoutnow"}) {
        // The first line logs the client out, so it has to be logged in again before the second is
        // typed.
        SetUp();
        type_line(line);
        EXPECT_EQ(fen->logged_in, 0) << line;
    }
}

TEST_F(chat, the_tab_strip_chooses_tabs_and_the_fifth_toggles_wiki_lookups)
{
    const int h = fen->surface->height;
    struct row {
        int x;
        int tab;                     // -1: unchanged
    };
    const row rows[] = {{10, -1}, {50, MESSAGE_TAB_ALL}, {150, MESSAGE_TAB_CHAT}, {200, -1},
                        {250, MESSAGE_TAB_QUEST}, {350, MESSAGE_TAB_PRIVATE}, {450, -1}};
    // A press in the strip is used up even where no tab changes, as at x 10 and 200.
    for (const row& r : rows) {
        fen->message_tab = 3;
        fen->mouse_x = r.x;
        fen->mouse_y = h - 5;
        fen->mouse_button_down = 1;
        fen->mouse_button_held = 1;
        fenclient_handle_message_tabs_input(fen);
        EXPECT_EQ(fen->message_tab, r.tab < 0 ? 3 : r.tab) << r.x;
        EXPECT_EQ(fen->mouse_button_down, 0) << r.x;    // taken from the game
        EXPECT_EQ(fen->mouse_button_held, 0) << r.x;
    }
    // "Report abuse" does nothing; with the option the fifth tab toggles
    fen->options->wiki_lookup = 0;
    // mouse_y still points into the strip from the last row. The button is set again before each
    // call because the handler clears it.
    fen->mouse_x = 450;
    fen->mouse_button_down = 1;
    fenclient_handle_message_tabs_input(fen);
    EXPECT_EQ(fen->wiki_mode, 0);
    fen->options->wiki_lookup = 1;
    fen->mouse_button_down = 1;
    fenclient_handle_message_tabs_input(fen);
    EXPECT_EQ(fen->wiki_mode, 1);
    fen->mouse_button_down = 1;
    fenclient_handle_message_tabs_input(fen);
    EXPECT_EQ(fen->wiki_mode, 0);
    // The options outlast this test in the shared session, so the lookup is switched off again.
    fen->options->wiki_lookup = 0;
    // a press above the strip is left to the game
    fen->mouse_y = h - 40;
    // At this x a press in the strip would choose the chat tab, so only the height keeps the
    // handler from taking it.
    fen->mouse_x = 150;
    fen->message_tab = 0;
    fen->mouse_button_down = 1;
    fenclient_handle_message_tabs_input(fen);
    EXPECT_EQ(fen->mouse_button_down, 1);
    // The handler left this press alone, so it is released by hand.
    fen->mouse_button_down = 0;
}

} // namespace
