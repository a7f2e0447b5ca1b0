// The character design screen through the real client: the arrows clicked
// with the mouse over update steps, the design message queued by Accept, and
// the picture in both layouts.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>
#include <random>
#include <vector>

#include "fenclient.h"
#include "game/client_session.h"
#include "game_data.h"
#include "golden.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "panel.h"
#include "sample_world.h"
#include "surface.h"
#include "ui/design.h"
#include "ui/menu.h"
#include "ui/tabs.h"

namespace {

// Arrow rows of the large layout: centre of each row, left arrow 40 to the left.
struct row {
    int x;
    int y;
};
constexpr row HEAD = {202, 169};
constexpr row HAIR = {310, 169};
constexpr row GENDER = {202, 219};
constexpr row TOP = {310, 219};
constexpr row SKIN = {202, 269};
constexpr row BOTTOM = {310, 269};
constexpr row ACCEPT = {256, 316};

constexpr int HEAD1 = 1 | 4;
constexpr int HEAD2 = 1 | 8;
constexpr int HEAD12 = 1 | 4 | 8;
constexpr int BODY1 = 2 | 4;
constexpr int BODY2 = 2 | 8;
constexpr int BODY12 = 2 | 4 | 8;

class design : public shared_session<design> {
  protected:
    void SetUp() override
    {
        shared_session::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        saved_ = game_data.animations;
        saved_count_ = game_data.animation_count;
        fen->appearance_type = 1;
        fen->appearance_head = 0;
        fen->appearance_body = 1;
        fen->appearance_hair_colour = 2;
        fen->appearance_top_colour = 8;
        fen->appearance_skin_colour = 0;
        fen->appearance_bottom_colour = 14;
        session_->deliver(message_writer(OP_SRV_SHOW_DESIGN).body);
        ASSERT_EQ(fen->show_appearance_panel, 1);
    }
    void TearDown() override
    {
        game_data.animations = saved_;
        game_data.animation_count = saved_count_;
        fen->show_appearance_panel = 0;
    }

    // A left press at a point of the 512 x 346 area, seen by one update step.
    void press(int x, int y)
    {
        fen->mouse_x = x + fen->panel_appearance->offset_x;
        fen->mouse_y = y + fen->panel_appearance->offset_y;
        fen->mouse_button_down = 1;
        fen->mouse_button_held = 1;
        fenclient_update(fen);
        fen->mouse_button_held = 0;
        fenclient_update(fen);
    }
    void left(row r) { press(r.x - 40, r.y); }
    void right(row r) { press(r.x + 40, r.y); }

    // Replaces the animation table by parts of these kinds.
    void use_table(const std::vector<int>& kinds)
    {
        game_data.animations.assign(kinds.size(), animation_definition{});
        for (size_t i = 0; i < kinds.size(); i++)
            game_data.animations[i].kind = static_cast<uint8_t>(kinds[i]);
        game_data.animation_count = static_cast<int>(kinds.size());
    }

    std::vector<animation_definition> saved_;
    int saved_count_ = 0;
};


TEST_F(design, head_and_gender_step_through_parts_of_the_type)
{
    struct step_case {
        const char* what;
        std::vector<int> kinds;
        int type, head, body;                 // before
        bool gender;                          // the gender arrow, else the head arrow
        int direction;                        // head arrow: 1 right, -1 left
        int want_type, want_head, want_body;
    };
    const std::vector<step_case> cases = {
        {"head right skips bodies, legs and type-2 heads", {HEAD1, BODY1, 0, HEAD2, BODY2, HEAD1}, 1, 0, 1, false, 1, 1, 5, 1},
        {"head right wraps to the first head", {HEAD1, BODY1, 0, HEAD2, BODY2, HEAD1}, 1, 5, 1, false, 1, 1, 0, 1},
        {"head left wraps backward", {HEAD1, BODY1, 0, HEAD2, BODY2, HEAD1}, 1, 0, 1, false, -1, 1, 5, 1},
        {"the only head stays after a full turn", {HEAD1, BODY1, 0}, 1, 0, 1, false, 1, 1, 0, 1},
        {"gender moves head and body forward", {HEAD1, BODY1, 0, HEAD2, BODY2, HEAD1}, 1, 0, 1, true, 0, 2, 3, 4},
        {"gender back wraps round the table", {HEAD1, BODY1, 0, HEAD2, BODY2, HEAD1}, 2, 3, 4, true, 0, 1, 5, 1},
        {"parts of both types stay", {HEAD12, BODY12, 0}, 1, 0, 1, true, 0, 2, 0, 1},
        {"no type-2 heads: the switch ends, nothing changes", {HEAD1, BODY12, 0, HEAD1}, 1, 3, 1, true, 0, 1, 3, 1},
        {"no type-2 bodies: nothing changes", {HEAD12, BODY1, 0}, 1, 0, 1, true, 0, 1, 0, 1},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.what);
        use_table(c.kinds);
        fen->appearance_type = c.type;
        fen->appearance_head = c.head;
        fen->appearance_body = c.body;
        if (c.gender)
            (c.direction < 0 ? left(GENDER) : right(GENDER));
        else
            (c.direction < 0 ? left(HEAD) : right(HEAD));
        EXPECT_EQ(fen->appearance_type, c.want_type);
        EXPECT_EQ(fen->appearance_head, c.want_head);
        EXPECT_EQ(fen->appearance_body, c.want_body);
    }
    // both gender arrows flip the type the same way
    use_table({HEAD12, BODY12, 0});
    fen->appearance_type = 1;
    left(GENDER);
    EXPECT_EQ(fen->appearance_type, 2);
}

TEST_F(design, colours_wrap_round_their_tables)
{
    struct wrap_case {
        row r;
        int* field;
        int from;
        int direction;
        int want;
    };
    const std::vector<wrap_case> cases = {
        {HAIR, &fen->appearance_hair_colour, 9, 1, 0},    {HAIR, &fen->appearance_hair_colour, 0, -1, 9},
        {TOP, &fen->appearance_top_colour, 14, 1, 0},     {TOP, &fen->appearance_top_colour, 0, -1, 14},
        {SKIN, &fen->appearance_skin_colour, 4, 1, 0},    {SKIN, &fen->appearance_skin_colour, 0, -1, 4},
        {BOTTOM, &fen->appearance_bottom_colour, 14, 1, 0}, {BOTTOM, &fen->appearance_bottom_colour, 3, -1, 2},
    };
    for (const wrap_case& c : cases) {
        *c.field = c.from;
        (c.direction < 0 ? left(c.r) : right(c.r));
        EXPECT_EQ(*c.field, c.want) << "row at " << c.r.x << "," << c.r.y << " from " << c.from;
    }
}

TEST_F(design, accept_queues_the_eight_design_bytes_and_closes)
{
    // the sample table: 0 head (type 1), 1 body (1), 2 legs, 3 head (1),
    // 4 body (2), 5 head (2)
    right(HAIR);
    right(HAIR);
    right(GENDER);
    left(TOP);
    left(SKIN);
    right(BOTTOM);
    ASSERT_EQ(fen->show_appearance_panel, 1);
    (void)session_->sent();
    // Accept in the panel's own input step: the message waits for the flush
    fen->mouse_x = ACCEPT.x + fen->panel_appearance->offset_x;
    fen->mouse_y = ACCEPT.y + fen->panel_appearance->offset_y;
    fen->mouse_button_down = 1;
    fenclient_handle_appearance_input(fen);
    fen->mouse_button_down = 0;
    EXPECT_EQ(fen->show_appearance_panel, 0);
    EXPECT_TRUE(packet_stream_has_output(fen->packet_stream));
    const std::vector<std::vector<uint8_t>> frames = session_->sent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (std::vector<uint8_t>{OP_CLI_ACCEPT_DESIGN, 2, 5, 4, 2, 4, 7, 0, 4}));
    // closed: a press on Accept does nothing more
    press(ACCEPT.x, ACCEPT.y);
    EXPECT_TRUE(session_->sent().empty());
}

TEST_F(design, random_presses_send_only_values_of_the_tables)
{
    // start values that name no part of the type are mended before sending
    fen->appearance_head = 2;
    fen->appearance_body = 0;
    std::mt19937 rng(7);
    const row rows[] = {HEAD, HAIR, GENDER, TOP, SKIN, BOTTOM};
    for (int round = 0; round < 6; round++) {
        session_->deliver(message_writer(OP_SRV_SHOW_DESIGN).body);
        for (int i = 0; i < 60; i++) {
            const row r = rows[rng() % 6];
            (rng() % 2 ? left(r) : right(r));
        }
        press(ACCEPT.x, ACCEPT.y);
        const std::vector<std::vector<uint8_t>> frames = session_->sent();
        ASSERT_EQ(frames.size(), 1u);
        const std::vector<uint8_t>& b = frames[0];
        ASSERT_EQ(b.size(), 9u);
        const int type = b[1];
        ASSERT_TRUE(type == 1 || type == 2);
        EXPECT_TRUE(fenclient_design_is_part(b[2], 1, type)) << "head " << int(b[2]);
        EXPECT_TRUE(fenclient_design_is_part(b[3], 2, type)) << "body " << int(b[3]);
        EXPECT_EQ(b[4], 2);
        EXPECT_LE(b[5], 9);
        EXPECT_LE(b[6], 14);
        EXPECT_LE(b[7], 14);
        EXPECT_LE(b[8], 4);
    }
}

TEST_F(design, both_layouts_draw_the_character_three_times)
{
    fen->appearance_hair_colour = 3;
    fen->appearance_top_colour = 4;
    fen->appearance_bottom_colour = 1;
    fen->appearance_skin_colour = 2;
    fen->appearance_type = 2;
    fen->appearance_head = 5;
    fen->appearance_body = 4;
    fenclient_draw_game(fen);
    EXPECT_TRUE(golden_match("design_large", fen->host.screen));

    // the small layout on a 320 x 240 surface over the same pixels
    surface* s = fen->surface;
    const int w = s->width;
    const int h = s->height;
    s->width = 320;
    s->height = 240;
    surface_reset_bounds(s);
    fenclient_destroy_appearance_panel(fen);
    fenclient_create_appearance_panel(fen);
    panel* p = fen->panel_appearance;
    const int accept = fen->control_appearance_accept;
    EXPECT_EQ(p->control_x[static_cast<size_t>(accept)] + p->control_width[static_cast<size_t>(accept)] / 2, 160);
    EXPECT_EQ(p->control_y[static_cast<size_t>(accept)] + p->control_height[static_cast<size_t>(accept)] / 2, 212);
    for (int c = 0; c < p->control_count; c++)
        EXPECT_STRNE(panel_get_text(p, c), "Front");
    fenclient_draw_appearance_panel(fen);
    EXPECT_TRUE(golden_match("design_small", s->pixels, 320, 240));

    s->width = w;
    s->height = h;
    surface_reset_bounds(s);
    fenclient_destroy_appearance_panel(fen);
    fenclient_create_appearance_panel(fen);
    fenclient_place_panels(fen);
}

// The looks stored for a character, read straight from the server's
// database: gender, head, body, hair, top, legs, skin; empty when absent.
std::vector<int> stored_looks(const std::filesystem::path& db, const char* name)
{
    std::vector<int> looks;
    sqlite3* conn = nullptr;
    if (sqlite3_open(db.c_str(), &conn) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const char* sql = "SELECT gender, head_sprite, body_sprite, hair_colour, top_colour, leg_colour, skin_colour "
                          "FROM players WHERE lower(username) = lower(?)";
        if (sqlite3_prepare_v2(conn, sql, -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW)
                for (int i = 0; i < 7; i++)
                    looks.push_back(sqlite3_column_int(st, i));
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(conn);
    return looks;
}

// Whether the stored inventory holds the item worn in that slot.
bool stored_worn(const std::filesystem::path& db, const char* name, int slot, int item)
{
    bool worn = false;
    sqlite3* conn = nullptr;
    if (sqlite3_open(db.c_str(), &conn) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const char* sql = "SELECT i.item_id, i.is_worn FROM players_inventory i JOIN players p ON p.id = i.player_id "
                          "WHERE lower(p.username) = lower(?) AND i.slot = ?";
        if (sqlite3_prepare_v2(conn, sql, -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, slot);
            if (sqlite3_step(st) == SQLITE_ROW)
                worn = sqlite3_column_int(st, 0) == item && sqlite3_column_int(st, 1) == 1;
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(conn);
    return worn;
}

// A new character on the real server: the design screen comes first, the
// arrows and Accept go through the update step and the server takes the
// looks; the starter axe is wielded from the inventory tab's menu and the
// Options tab logs out; the server keeps the looks and the worn axe.
TEST(design_e2e, a_new_character_designs_wields_and_logs_out_from_the_tab)
{
    sample_server server;
    std::string error;
    ASSERT_TRUE(server.start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error)) << error;
    client_game game;
    ASSERT_NE(game.fen, nullptr) << game.error;
    fenclient* fen = game.fen;
    std::snprintf(fen->server_host, sizeof fen->server_host, "127.0.0.1");
    fen->server_port = server.port();
    std::snprintf(fen->server_rsa_exponent, sizeof fen->server_rsa_exponent, "%s",
                  server.key().public_exponent.c_str());
    std::snprintf(fen->server_rsa_modulus, sizeof fen->server_rsa_modulus, "%s", server.key().modulus.c_str());
    fenclient_login(fen, "Fresh Looks", "designing1", 0);
    ASSERT_EQ(fen->logged_in, 1) << server.output();
    auto steps_until = [&](auto done) {
        for (int i = 0; i < 3000 && !done(); i++) {
            fenclient_update(fen);
            usleep(2000);
        }
        return done();
    };
    ASSERT_TRUE(steps_until([&] { return fen->show_appearance_panel == 1; })) << server.output();
    auto press = [&](int x, int y) {
        fen->mouse_x = x + fen->panel_appearance->offset_x;
        fen->mouse_y = y + fen->panel_appearance->offset_y;
        fen->mouse_button_down = 1;
        fenclient_update(fen);
        fenclient_update(fen);
    };
    press(GENDER.x + 40, GENDER.y);          // type 2: head 5, body 4
    press(HAIR.x + 40, HAIR.y);              // hair 3
    press(TOP.x - 40, TOP.y);                // top 7
    press(SKIN.x + 40, SKIN.y);              // skin 1
    press(BOTTOM.x - 40, BOTTOM.y);          // legs 13
    press(ACCEPT.x, ACCEPT.y);
    EXPECT_EQ(fen->show_appearance_panel, 0);
    ASSERT_TRUE(steps_until([&] { return fen->inventory_item_count > 0; })) << server.output();

    // one frame of the interface layer with the mouse at (x, y)
    auto frame = [&](int x, int y, int click) {
        fen->mouse_x = x;
        fen->mouse_y = y;
        fen->last_mouse_click = click;
        fenclient_draw_ui(fen);
    };
    int axe = -1;
    for (int i = 0; i < fen->inventory_item_count && axe < 0; i++) {
        const char* n = game_data.items[static_cast<size_t>(fen->inventory_items[i])].name;
        if (n && strcasecmp(n, "bronze axe") == 0)
            axe = i;
    }
    ASSERT_GE(axe, 0) << "no axe in the starter pack";
    ASSERT_EQ(fen->inventory_equipped[axe], 0);
    frame(490, 10, 0);                       // the Inventory icon opens the tab
    ASSERT_EQ(fen->ui_tab, UI_TAB_INVENTORY);
    const int ax = 264 + axe % 5 * 49 + 24;
    const int ay = 36 + axe / 5 * 34 + 17;
    frame(ax, 20, 0);                        // down into the grid
    frame(ax, ay, 2);                        // the menu box
    ASSERT_EQ(fen->menu_open, 1);
    int row = -1;
    for (int r = 0; r < fen->menu_count; r++)
        if (std::strcmp(fen->menu_items[fen->menu_order[r]].action, "Wield") == 0)
            row = r;
    ASSERT_GE(row, 0);
    frame(fen->menu_x + 10, fen->menu_y + MENU_ROW_HEIGHT * (row + 1) + 8, 1);
    ASSERT_TRUE(steps_until([&] { return fen->inventory_equipped[axe] == 1; })) << server.output();

    // the Options tab's last line logs out
    frame(330, 10, 0);
    ASSERT_EQ(fen->ui_tab, UI_TAB_OPTIONS);
    frame(330, 40, 0);                       // down past the other icons
    // "Click here to logout": baseline 301 on a members world, 286 on a free one
    frame(400, fen->options->members ? 297 : 282, 1);
    EXPECT_GT(fen->logout_timeout, 0);
    ASSERT_TRUE(steps_until([&] { return fen->logged_in == 0; })) << server.output();
    // the save of a leaving player may come a tick later
    std::vector<int> looks;
    for (int i = 0; i < 200; i++) {
        looks = stored_looks(server.dir().file("players.sqlite"), "Fresh Looks");
        if (!looks.empty() && looks[0] == 2)
            break;
        usleep(20000);
    }
    // the server keeps animation numbers + 1
    EXPECT_EQ(looks, (std::vector<int>{2, 6, 5, 3, 7, 13, 1})) << server.output();
    EXPECT_TRUE(stored_worn(server.dir().file("players.sqlite"), "Fresh Looks", axe, fen->inventory_items[axe]));
}

} // namespace
