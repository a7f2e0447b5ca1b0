// The Spellbook tab on the real client, logged in over a socket pair, with
// spell and prayer tables of the test's own: the colours of the lists, what
// a click on a spell or a prayer does and what goes to the server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fenclient.h"
#include "game/client_session.h"
#include "game_data.h"
#include "golden.h"
#include "opcodes.h"
#include "options.h"
#include "panel.h"
#include "surface.h"
#include "ui/magic.h"
#include "ui/menu.h"

namespace {

constexpr int AIR = 33;          // an elemental rune a staff stands for
constexpr int MIND = 35;
constexpr int AIR_STAFF = 101;

char wind_name[] = "Wind strike";
char wind_text[] = "A low level air missile";
char big_name[] = "Big blast";
char air_name[] = "Air only";
char prayer_text[] = "Guards the body";

// One client session serves the whole suite, because SetUpTestSuite logs in once. A test therefore
// inherits whatever the one before it left in the client, and SetUp must write each field the
// tests rely on. The global spell, prayer and item tables are lent to the test and put back by
// TearDown.
class magic_tab : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { session_ = new client_session(); }
    static void TearDownTestSuite()
    {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(session_->fen, nullptr) << session_->game.error;
        fen = session_->fen;
        // The stacking flags of items 33 and 35 are written below, so the item table must reach
        // past the higher id.
        ASSERT_GT(game_data.item_count, MIND);
        saved_spells_ = game_data.spells;
        saved_spell_count_ = game_data.spell_count;
        saved_prayers_ = game_data.prayers;
        saved_prayer_count_ = game_data.prayer_count;
        // The flags are saved before they are cleared. Both runes count as stackable here,
        // whatever the loaded item table says.
        saved_stacking_[0] = game_data.items[AIR].not_stackable;
        saved_stacking_[1] = game_data.items[MIND].not_stackable;
        game_data.items[AIR].not_stackable = 0;
        game_data.items[MIND].not_stackable = 0;

        game_data.spells.assign(3, spell_definition{});
        // The level is the third field; the last two are the number of rune kinds and the list of
        // id and amount. Wind strike needs one air and one mind rune at level 1, Big blast level
        // 50, and Air only three air runes.
        game_data.spells[0] = {wind_name, wind_text, 1, 2, 2, {{AIR, 1}, {MIND, 1}}};
        game_data.spells[1] = {big_name, wind_text, 50, 2, 1, {{AIR, 1}}};
        game_data.spells[2] = {air_name, wind_text, 1, 2, 1, {{AIR, 3}}};
        game_data.spell_count = 3;
        // more prayers than the record can switch
        game_data.prayers.assign(60, prayer_definition{});
        // Entry 1 alone asks for level 40, above the prayer base of 20 set below; the other 59 ask
        // for level 1.
        for (int i = 0; i < 60; ++i)
            game_data.prayers[static_cast<size_t>(i)] = {big_name, prayer_text, static_cast<uint8_t>(i == 1 ? 40 : 1), 15};
        game_data.prayer_count = 60;

        fen->magic_tab = 0;
        fen->wiki_mode = 0;
        fen->selected_spell = -1;
        // An item in hand to start with shows both outcomes: a refused spell leaves the 5, a
        // chosen one turns it into -1.
        fen->selected_item = 5;
        fen->inventory_item_count = 0;
        std::memset(fen->prayers_on, 0, sizeof fen->prayers_on);
        // A magic level of 10 lies between the spell levels 1 and 50, so one spell is out of reach
        // by level and the others only by runes.
        fen->skill_current[6] = 10;
        // The base value decides which prayers the level allows, while the current value is the
        // points left. The prayer test empties the points without touching the base.
        fen->skill_base[5] = 20;
        fen->skill_current[5] = 20;
        // The prayer test scrolls this list far down, and the panel outlives the test.
        panel_reset_list_scroll(fen->panel_magic, fen->control_magic_list);
        (void)session_->sent();
    }
    void TearDown() override
    {
        game_data.spells = std::move(saved_spells_);
        game_data.spell_count = saved_spell_count_;
        game_data.prayers = std::move(saved_prayers_);
        game_data.prayer_count = saved_prayer_count_;
        game_data.items[AIR].not_stackable = saved_stacking_[0];
        game_data.items[MIND].not_stackable = saved_stacking_[1];
    }
    void frame(int x, int y, int click)
    {
        fen->mouse_x = x;
        fen->mouse_y = y;
        fen->last_mouse_click = click;
        // The surface is cleared first so that nothing of an earlier frame is left in the pixels
        // compared with the golden picture.
        surface_clear(fen->surface);
        fenclient_draw_magic_tab(fen, 1);
    }
    // Rests the mouse on list entry i (the list hovers what the last frame's
    // mouse was over); false when no row of the list shows it.
    bool rest_on(int i)
    {
        // The scan covers only rows in view, so a far entry has to be scrolled to first. On
        // success the mouse stays on the row found, and click_entry clicks at that place.
        for (int y = 61; y < 150; ++y) {
            frame(340, y, 0);
            frame(340, y, 0);
            if (panel_get_list_hover(fen->panel_magic, fen->control_magic_list) == i)
                return true;
        }
        return false;
    }
    void click_entry(int i)
    {
        // A fatal assertion in a helper leaves only the helper: the click is skipped, but the
        // calling test carries on.
        ASSERT_TRUE(rest_on(i)) << "entry " << i;
        frame(fen->mouse_x, fen->mouse_y, 1);
        EXPECT_EQ(fen->last_mouse_click, 0) << "the click is the tab's";
    }
    std::string entry(int i) const
    {
        return fen->panel_magic->list_entries[static_cast<size_t>(fen->control_magic_list)][static_cast<size_t>(i)].data();
    }
    void carry(int slot, int id, int amount, int worn)
    {
        fen->inventory_items[slot] = id;
        fen->inventory_amounts[slot] = amount;
        fen->inventory_equipped[slot] = worn;
        // The count grows to cover the slot and never shrinks, so a test empties the inventory by
        // setting the count to 0 itself.
        if (fen->inventory_item_count <= slot)
            fen->inventory_item_count = slot + 1;
    }
    bool logged(const std::string& text) const { return session_->logged(text); }

    static client_session* session_;
    fenclient* fen = nullptr;
    std::vector<spell_definition> saved_spells_;
    int saved_spell_count_ = 0;
    std::vector<prayer_definition> saved_prayers_;
    int saved_prayer_count_ = 0;
    uint8_t saved_stacking_[2] = {};
};

client_session* magic_tab::session_ = nullptr;

TEST_F(magic_tab, spell_colours_and_clicks)
{
    // The entries are filled in by drawing, so a frame comes before their text is read. The corner
    // (0, 0) is off the list.
    frame(0, 0, 0);
    EXPECT_EQ(entry(0), "@whi@Level 1: Wind strike");      // a rune missing
    EXPECT_EQ(entry(1), "@bla@Level 50: Big blast");       // above the magic level
    EXPECT_EQ(entry(2), "@whi@Level 1: Air only");

    click_entry(1);
    EXPECT_TRUE(logged("Your magic ability is not high enough for this spell"));
    click_entry(0);
    EXPECT_TRUE(logged("You don't have all the reagents you need for this spell"));
    // Neither refusal, by level or by runes, touches what was selected before.
    EXPECT_EQ(fen->selected_spell, -1);
    EXPECT_EQ(fen->selected_item, 5);

    // With these three slots there are two air runes and four mind runes. Wind strike needs one of
    // each and turns yellow; Air only needs three air runes and stays white.
    carry(0, AIR, 1, 0);
    carry(1, MIND, 4, 0);
    carry(2, AIR, 1, 0);      // two stacks count together
    frame(0, 0, 0);
    EXPECT_EQ(entry(0), "@yel@Level 1: Wind strike");
    EXPECT_EQ(entry(2), "@whi@Level 1: Air only");
    click_entry(0);
    EXPECT_EQ(fen->selected_spell, 0);
    EXPECT_EQ(fen->selected_item, -1);

    // a worn staff stands for its rune with none carried; carried, it does not
    fen->inventory_item_count = 0;
    carry(0, AIR_STAFF, 1, 0);
    frame(0, 0, 0);
    EXPECT_EQ(entry(2), "@whi@Level 1: Air only");
    // Worn, the staff covers the full three runes, not just one of them.
    carry(0, AIR_STAFF, 1, 1);
    frame(0, 0, 0);
    EXPECT_EQ(entry(2), "@yel@Level 1: Air only");
    // The earlier choice is dropped so that the 2 checked below can only come from this click.
    fen->selected_spell = -1;
    click_entry(2);
    EXPECT_EQ(fen->selected_spell, 2);
    EXPECT_TRUE(session_->sent().empty()) << "choosing a spell sends nothing";

    // its rune line reads 0/3 in green
    ASSERT_TRUE(rest_on(2));
    const framebuffer& fb = fen->host.screen;
    std::vector<uint32_t> px;
    // The cut-out is the tab itself: columns 313 to 508 make 196 and rows 36 to 217 make 182, the
    // size given to golden_match.
    for (int y = 36; y < 218; ++y)
        for (int x = 313; x < 509; ++x)
            px.push_back(fb.pixels[y * fb.width + x]);
    EXPECT_TRUE(golden_match("magic_worn_staff", px.data(), 196, 182));
}

TEST_F(magic_tab, page_buttons)
{
    // The tab switches on either side of offset 98: 99 opens the prayers and 97 the spells, while
    // 98 itself changes neither page.
    struct {
        int start, x, click, page;
    } const cases[] = {
        {0, 313 + 99, 1, 1}, {1, 313 + 97, 1, 0}, {1, 313 + 98, 1, 1}, {0, 313 + 98, 1, 0},
        {0, 313 + 0, 1, 0},  {0, 313 + 150, 2, 0},   // a right click changes nothing
    };
    for (const auto& c : cases) {
        fen->magic_tab = c.start;
        frame(c.x, 40, c.click);
        EXPECT_EQ(fen->magic_tab, c.page) << c.start << " at " << c.x;
    }
    // below the tab nothing is taken
    fen->magic_tab = 0;
    // Row 36 + 182 = 218 is the first one below the tab, so the click must still be there for
    // something else to take.
    frame(313 + 150, 36 + 182, 1);
    EXPECT_EQ(fen->last_mouse_click, 1);
}

TEST_F(magic_tab, prayer_clicks_switch_and_tell_the_server)
{
    fen->magic_tab = 1;
    frame(0, 0, 0);
    // The list shows the full table of 60, though only the first 50 can be switched.
    ASSERT_EQ(fen->panel_magic->list_entry_count[static_cast<size_t>(fen->control_magic_list)], 60);
    EXPECT_EQ(entry(0), "@whi@Level 1: Big blast");
    EXPECT_EQ(entry(1), "@bla@Level 40: Big blast");

    click_entry(0);
    // The flag changes here at once, before any answer from the server.
    EXPECT_EQ(fen->prayers_on[0], 1);
    auto sent = session_->sent();
    ASSERT_EQ(sent.size(), 1u);
    // The message is the opcode and then the prayer's number in one byte.
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{OP_CLI_PRAYER_ON, 0}));
    frame(0, 0, 0);
    EXPECT_EQ(entry(0), "@gre@Level 1: Big blast");
    // the server's echo keeps the flag
    std::vector<uint8_t> flags(50, 0);
    flags[0] = 1;
    session_->deliver(message_writer(OP_SRV_PRAYERS).bytes(flags).body);
    EXPECT_EQ(fen->prayers_on[0], 1);

    click_entry(1);   // level 40 over a base of 20
    EXPECT_TRUE(logged("Your prayer ability is not high enough for this prayer"));

    fen->skill_current[5] = 0;
    click_entry(0);   // on, but no points: the flag stays and nothing goes
    EXPECT_TRUE(logged("You have run out of prayer points. return to a church to recharge"));
    EXPECT_EQ(fen->prayers_on[0], 1);
    EXPECT_TRUE(session_->sent().empty());

    // With points again, the same click switches the prayer off, since its flag was kept.
    fen->skill_current[5] = 20;
    click_entry(0);
    EXPECT_EQ(fen->prayers_on[0], 0);
    sent = session_->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{OP_CLI_PRAYER_OFF, 0}));

    // a prayer past the record's 50 is listed but never switched
    fen->panel_magic->list_scroll[static_cast<size_t>(fen->control_magic_list)] = 55;
    click_entry(57);
    EXPECT_TRUE(session_->sent().empty());
    // Scrolling to 45 brings entry 49 into view, the last one that has a flag in the record.
    fen->panel_magic->list_scroll[static_cast<size_t>(fen->control_magic_list)] = 45;
    click_entry(49);
    sent = session_->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{OP_CLI_PRAYER_ON, 49}));

    // in wiki lookup mode a click switches nothing; the hovered prayer is offered
    fen->wiki_mode = 1;
    fen->options->wiki_lookup = 1;
    ASSERT_TRUE(rest_on(49));
    // The frames drawn by rest_on may have left entries, so the count starts again for the one
    // frame under test.
    fen->menu_count = 0;
    frame(fen->mouse_x, fen->mouse_y, 1);
    // Both switches go back before the checks, because a failing ASSERT leaves the test at once
    // and SetUp does not reset the wiki_lookup option.
    fen->wiki_mode = 0;
    fen->options->wiki_lookup = 0;
    // The flag is still 1 from the click on entry 49 above; a switch would have made it 0 and sent
    // a message.
    EXPECT_EQ(fen->prayers_on[49], 1);
    EXPECT_TRUE(session_->sent().empty());
    ASSERT_EQ(fen->menu_count, 1);
    EXPECT_EQ(fen->menu_items[0].type, MENU_WIKI);
    EXPECT_STREQ(fen->menu_items[0].target, "Big blast");
    EXPECT_STREQ(fen->menu_items[0].extra, "Big blast");
}

} // namespace
