// The Friends tab and its boxes on the real client, logged in over a socket
// pair: the friend list's order, the list entries, the clicks and the
// messages they send, and the rules of the add and message boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chat_codec.h"
#include "fenclient.h"
#include "game/client_session.h"
#include "game_character.h"
#include "opcodes.h"
#include "panel.h"
#include "surface.h"
#include "ui/social.h"
#include "utility.h"

namespace {

// Builds the bytes a test expects from sent(): the opcode, then the name packed into one 64-bit
// number. The private message test appends its encoded text to this.
std::vector<uint8_t> name_message(int opcode, const char* name)
{
    return message_writer(opcode).longs(static_cast<uint64_t>(encode_username(name))).body;
}

// All tests share one logged-in session, created once for the suite. SetUp therefore puts back the
// lists, page, open box, typed texts and scroll that an earlier test may have changed. The message
// target and the mouse are not reset, so a test has to set them before relying on them.
class social_tab : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { session_ = new client_session(); }
    static void TearDownTestSuite()
    {
        delete session_;
        session_ = nullptr;
    }
    // A failed ASSERT here keeps the test body from running, which is why the tests use fen and
    // its local player without checking them again.
    void SetUp() override
    {
        ASSERT_NE(session_->fen, nullptr) << session_->game.error;
        fen = session_->fen;
        ASSERT_NE(fen->local_player, nullptr);
        // A fixed own name, so that add_boxes_rules can try to add the player itself.
        fen->local_player->name_base37 = encode_username("Me");
        fen->friend_list_count = 0;
        fen->ignore_list_count = 0;
        fen->social_tab = 0;
        fen->social_input = 0;
        fen->social_input_open = 0;
        fen->input_text_current[0] = fen->input_text_final[0] = '\0';
        fen->input_pm_current[0] = fen->input_pm_final[0] = '\0';
        panel_reset_list_scroll(fen->panel_social, fen->control_social_list);
        (void)session_->sent();
    }
    // Writes the two parallel arrays directly: no message is sent, and the names keep the order
    // given, sorted or not.
    void set_friends(std::vector<std::pair<const char*, int>> friends)
    {
        fen->friend_list_count = 0;
        for (const auto& [name, code] : friends) {
            fen->friend_list[fen->friend_list_count] = encode_username(name);
            fen->friend_list_online[fen->friend_list_count] = code;
            fen->friend_list_count++;
        }
    }
    // Names are decoded from their packed form, which does not keep the typed case: "pest" comes
    // back as "Pest". Expected names must be written that way.
    std::vector<std::string> friend_names() const
    {
        std::vector<std::string> out;
        char name[24];
        for (int i = 0; i < fen->friend_list_count; ++i) {
            decode_username(fen->friend_list[i], name, sizeof name);
            out.emplace_back(name);
        }
        return out;
    }
    void frame(int x, int y, int click)
    {
        fen->mouse_x = x;
        fen->mouse_y = y;
        fen->last_mouse_click = click;
        surface_clear(fen->surface);
        fenclient_draw_social_tab(fen, 1);
    }
    void box(int x, int y, int click)
    {
        fen->mouse_x = x;
        fen->mouse_y = y;
        fen->last_mouse_click = click;
        fenclient_draw_social_input(fen);
    }
    // Rests the mouse on list entry i at tab offset dx.
    bool rest_on(int i, int dx)
    {
        // The row of an entry is searched for from the top down, not calculated. On success
        // mouse_y stays on the first row that hovers entry i, and click_entry depends on that.
        for (int y = 77; y < 202; ++y) {
            // Two frames with the mouse at rest, so the hover read below is the one left by the
            // second frame.
            frame(313 + dx, y, 0);
            frame(313 + dx, y, 0);
            if (panel_get_list_hover(fen->panel_social, fen->control_social_list) == i)
                return true;
        }
        return false;
    }
    // Finds the row with the mouse at offset 40, then clicks in that same row at dx, so dx may lie
    // in a column where nothing reacts. A failed ASSERT leaves only this helper; the calling test
    // goes on.
    void click_entry(int i, int dx)
    {
        ASSERT_TRUE(rest_on(i, 40)) << "entry " << i;
        frame(313 + dx, fen->mouse_y, 1);
    }
    std::string entry(int i) const
    {
        return fen->panel_social->list_entries[static_cast<size_t>(fen->control_social_list)][static_cast<size_t>(i)].data();
    }
    // Filling the final text stands for pressing Enter: a box acts on that text, while the current
    // text is only what is being typed.
    void type_name(const char* text)
    {
        std::snprintf(fen->input_text_current, sizeof fen->input_text_current, "%s", text);
        std::snprintf(fen->input_text_final, sizeof fen->input_text_final, "%s", text);
    }
    // Takes the messages out as it returns them, so a second call straight after gives an empty
    // list. Each check covers what was sent since the last call.
    std::vector<std::vector<uint8_t>> sent() { return session_->sent(); }

    static client_session* session_;
    fenclient* fen = nullptr;
};

client_session* social_tab::session_ = nullptr;

TEST_F(social_tab, sort_puts_online_here_first_and_offline_last_keeping_order)
{
    // Only three groups count: 255, any other nonzero code, and 0. Within a group the old order
    // stays, so codes 7 and 9 leave Ann before Cid although 9 is greater, and in the five-name
    // case Bob and Eve (255) come first, then Cid (3), then Ann and Dee (0).
    struct {
        std::vector<std::pair<const char*, int>> friends;
        std::vector<std::string> order;
    } const cases[] = {
        {{}, {}},
        {{{"Ann", 0}}, {"Ann"}},
        {{{"Ann", 0}, {"Bob", 255}, {"Cid", 3}, {"Dee", 0}, {"Eve", 255}},
         {"Bob", "Eve", "Cid", "Ann", "Dee"}},
        {{{"Ann", 7}, {"Bob", 0}, {"Cid", 9}, {"Dee", 255}}, {"Dee", "Ann", "Cid", "Bob"}},
        {{{"Ann", 255}, {"Bob", 255}, {"Cid", 0}}, {"Ann", "Bob", "Cid"}},
    };
    for (const auto& c : cases) {
        set_friends(c.friends);
        fenclient_sort_friends(fen);
        EXPECT_EQ(friend_names(), c.order);
    }
    // a friend's code moves with its name
    set_friends({{"Ann", 0}, {"Bob", 255}});
    fenclient_sort_friends(fen);
    EXPECT_EQ(fen->friend_list_online[0], 255);
    EXPECT_EQ(fen->friend_list_online[1], 0);
}

TEST_F(social_tab, entries_by_online_code)
{
    set_friends({{"Bob", 255}, {"Cid", 3}, {"Ann", 0}});
    // Drawing the tab is what fills the list entries, so a frame has to come before they are read;
    // the mouse is kept away from the tab.
    frame(0, 0, 0);
    EXPECT_EQ(entry(0), "@gre@Bob~439~@whi@Remove");
    EXPECT_EQ(entry(1), "@yel@Cid~439~@whi@Remove");   // online on another world
    EXPECT_EQ(entry(2), "@red@Ann~439~@whi@Remove");
    fen->ignore_list[0] = encode_username("pest");
    fen->ignore_list_count = 1;
    fen->social_tab = 1;
    frame(0, 0, 0);
    EXPECT_EQ(entry(0), "@yel@Pest~0439~@whi@Remove");
}

TEST_F(social_tab, clicks_message_remove_and_open_the_boxes)
{
    set_friends({{"Bob", 255}, {"Cid", 3}, {"Ann", 0}});
    click_entry(2, 40);                 // offline: nothing
    EXPECT_EQ(fen->social_input, 0);
    // The click is used up even though an offline friend opens no box.
    EXPECT_EQ(fen->last_mouse_click, 0);
    click_entry(1, 40);                 // online elsewhere: the message box
    EXPECT_EQ(fen->social_input, SOCIAL_INPUT_MESSAGE);
    EXPECT_EQ(fen->private_message_target, encode_username("Cid"));
    fen->social_input = 0;
    // Offset 116 is the last one that still counts as the name; 117, used below, is the first of
    // the Remove column.
    click_entry(0, 116);
    EXPECT_EQ(fen->social_input, SOCIAL_INPUT_MESSAGE);
    EXPECT_EQ(fen->private_message_target, encode_username("Bob"));
    fen->social_input = 0;
    EXPECT_TRUE(sent().empty());

    click_entry(0, 117);                // remove Bob
    EXPECT_EQ(friend_names(), (std::vector<std::string>{"Cid", "Ann"}));
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], name_message(OP_CLI_REMOVE_FRIEND, "Bob"));
    EXPECT_TRUE(session_->logged("@pri@Bob has been removed from your friends list"));
    click_entry(0, 176);                // past the Remove column: nothing
    EXPECT_EQ(fen->friend_list_count, 2);
    EXPECT_TRUE(sent().empty());

    // a name not listed still gets its line
    fenclient_remove_friend(fen, encode_username("nobody"));
    // There was nothing to take out, so the count stays at 2.
    EXPECT_EQ(fen->friend_list_count, 2);
    EXPECT_TRUE(session_->logged("@pri@Nobody has been removed from your friends list"));
    (void)sent();

    // the add line opens the add box; the page buttons switch to the top
    frame(313 + 50, 210, 1);
    EXPECT_EQ(fen->social_input, SOCIAL_INPUT_ADD_FRIEND);
    fen->social_input = 0;
    // A scroll left over from the first page, to show that changing the page puts the list back at
    // its top.
    fen->panel_social->list_scroll[static_cast<size_t>(fen->control_social_list)] = 3;
    // Offset 98 still belongs to the Friends button and 99 is the first of the other one.
    frame(313 + 98, 40, 1);
    EXPECT_EQ(fen->social_tab, 0);
    frame(313 + 99, 40, 1);
    EXPECT_EQ(fen->social_tab, 1);
    EXPECT_EQ(fen->panel_social->list_scroll[static_cast<size_t>(fen->control_social_list)], 0);
    frame(313 + 50, 210, 1);
    EXPECT_EQ(fen->social_input, SOCIAL_INPUT_ADD_IGNORE);
    fen->social_input = 0;

    // removing an ignored name
    fen->ignore_list[0] = encode_username("pest");
    // Two names, so that removing the first must also move "spam" down into slot 0.
    fen->ignore_list[1] = encode_username("spam");
    fen->ignore_list_count = 2;
    click_entry(0, 116);                // the name itself: nothing
    EXPECT_EQ(fen->ignore_list_count, 2);
    click_entry(0, 117);
    ASSERT_EQ(fen->ignore_list_count, 1);
    EXPECT_EQ(fen->ignore_list[0], encode_username("spam"));
    out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], name_message(OP_CLI_REMOVE_IGNORE, "pest"));

    // outside the tab the click is left alone
    frame(313 + 50, 36 + 182, 1);
    // At y 218 the tab no longer takes the click, unlike the offline friend above, so it stays for
    // whatever is handled next.
    EXPECT_EQ(fen->last_mouse_click, 1);
}

TEST_F(social_tab, add_boxes_rules)
{
    const int cx = 256, cy = 173;
    fen->social_input = SOCIAL_INPUT_ADD_FRIEND;
    // No final text and no click: the box has nothing to act on.
    box(cx, cy, 0);                       // Enter not pressed: stays open
    EXPECT_EQ(fen->social_input, SOCIAL_INPUT_ADD_FRIEND);

    // Names are compared in packed form, where case is lost, so "me" equals the "Me" from SetUp.
    // The box closes without sending.
    type_name("me");                      // the player's own name
    box(cx, cy, 0);
    EXPECT_EQ(fen->social_input, 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(fen->friend_list_count, 0);

    fen->social_input = SOCIAL_INPUT_ADD_FRIEND;
    type_name("Zed");
    box(cx, cy, 0);
    EXPECT_EQ(fen->social_input, 0);
    EXPECT_EQ(fen->input_text_current[0], '\0');
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], name_message(OP_CLI_ADD_FRIEND, "Zed"));
    ASSERT_EQ(fen->friend_list_count, 1);
    // A new friend starts as offline.
    EXPECT_EQ(fen->friend_list_online[0], 0);

    fen->social_input = SOCIAL_INPUT_ADD_FRIEND;   // listed already: sent, not doubled
    type_name("zed");
    box(cx, cy, 0);
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(fen->friend_list_count, 1);

    // Zed is already listed, so 99 more entries bring the count to exactly 100. They are written
    // directly and send nothing.
    for (int i = 1; i < 100; ++i)
        fen->friend_list[fen->friend_list_count++] = 1000 + i;
    fen->social_input = SOCIAL_INPUT_ADD_FRIEND;   // a hundred: sent, not kept
    type_name("Yan");
    box(cx, cy, 0);
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(fen->friend_list_count, 100);

    fen->social_input = SOCIAL_INPUT_ADD_IGNORE;
    type_name("Pest");
    box(cx, cy, 0);
    out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], name_message(OP_CLI_ADD_IGNORE, "Pest"));
    ASSERT_EQ(fen->ignore_list_count, 1);

    // a click outside the box or on Cancel closes it and sends nothing
    struct {
        // Here open is the expected result, not an input. The rows sit close to the edges: cx -
        // 149 is inside and cx - 151 outside, and cy + 20 keeps the box open while cy + 21 at cx +
        // 19 already hits Cancel, with the right button too.
        int x, y, button;
        int open;
    } const clicks[] = {
        {cx - 151, cy, 1, 0}, {cx + 151, cy, 2, 0}, {cx, cy - 29, 1, 0}, {cx, cy + 43, 1, 0},
        {cx, cy + 35, 1, 0},  {cx - 149, cy, 1, 1}, {cx, cy + 20, 1, 1}, {cx + 19, cy + 21, 2, 0},
    };
    for (const auto& c : clicks) {
        fen->social_input = SOCIAL_INPUT_ADD_FRIEND;
        // With the final text empty, only the click can close the box; "half" stands for a name
        // still being typed.
        type_name("");
        std::snprintf(fen->input_text_current, sizeof fen->input_text_current, "half");
        box(c.x, c.y, c.button);
        EXPECT_EQ(fen->social_input != 0, c.open != 0) << c.x << "," << c.y;
        // The click is used up whether the box closes or stays open.
        EXPECT_EQ(fen->last_mouse_click, 0);
    }
    EXPECT_TRUE(sent().empty());
}

TEST_F(social_tab, private_message_box_sends_and_shows_the_line)
{
    fen->private_message_target = encode_username("Bob");
    fen->social_input = SOCIAL_INPUT_MESSAGE;
    const int cx = 256, cy = 173;
    // The message box is wider than the add boxes: 240 from the centre is inside here, while 151
    // already closes those.
    box(cx + 240, cy, 1);                 // inside the wide box: stays
    EXPECT_EQ(fen->social_input, SOCIAL_INPUT_MESSAGE);
    std::snprintf(fen->input_pm_final, sizeof fen->input_pm_final, "hello there");
    box(cx, cy, 0);
    EXPECT_EQ(fen->social_input, 0);
    // A final text left behind would be sent at once when the box next opens.
    EXPECT_EQ(fen->input_pm_final[0], '\0');
    uint8_t packed[CHAT_ENCODED_SIZE];
    const int n = chat_message_encode("hello there", packed);
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    // The encoded text follows the name directly, with no length between them. The expected bytes
    // come from the same codec, so this checks the message's layout and target, not the encoding
    // itself.
    std::vector<uint8_t> want = name_message(OP_CLI_PRIVATE_MESSAGE, "Bob");
    want.insert(want.end(), packed, packed + n);
    EXPECT_EQ(out[0], want);
    // The line shows the text with its first letter raised, not as it was typed.
    EXPECT_TRUE(session_->logged("@pri@You tell Bob: Hello there"));
}

} // namespace
