// The inventory tab through the real client: the grid in both shapes, the
// tab's rectangle, worn cells and amounts in the picture.
#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "fenclient.h"
#include "game/client_session.h"
#include "game_data.h"
#include "golden.h"
#include "opcodes.h"
#include "options.h"
#include "surface.h"
#include "ui/inventory.h"
#include "ui/tabs.h"

namespace {

int item_named(const char* name)
{
    for (int i = 0; i < game_data.item_count; i++) {
        const char* n = game_data.items[static_cast<size_t>(i)].name;
        if (n && strcasecmp(n, name) == 0)
            return i;
    }
    return -1;
}

class inventory : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { session_ = new client_session; }
    static void TearDownTestSuite()
    {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(session_->fen, nullptr) << session_->game.error;
        fen = session_->fen;
        session_->relog();
        sword = item_named("bronze short sword");
        coins = item_named("coins");
        runes = item_named("fire rune");
        bread = item_named("bread");
        ASSERT_GE(sword, 0);
        ASSERT_GE(coins, 0);
        ASSERT_GE(runes, 0);
        ASSERT_GE(bread, 0);
        ASSERT_FALSE(game_data.items[static_cast<size_t>(coins)].not_stackable);
        ASSERT_TRUE(game_data.items[static_cast<size_t>(sword)].not_stackable);
        // a worn sword, 123456 coins, 5 fire runes, bread
        session_->deliver(message_writer(OP_SRV_INVENTORY)
                              .byte(4)
                              .shorts(0x8000 | sword)
                              .shorts(coins).word(0x80000000u + 123456)
                              .shorts(runes).byte(5)
                              .shorts(bread)
                              .body);
        ASSERT_EQ(fen->inventory_item_count, 4);
        fen->ui_tab = UI_TAB_INVENTORY;
    }
    void set_height(int h)
    {
        fen->surface->height = h;
        surface_reset_bounds(fen->surface);
    }

    static client_session* session_;
    fenclient* fen = nullptr;
    int sword = -1, coins = -1, runes = -1, bread = -1;
};

client_session* inventory::session_ = nullptr;

TEST_F(inventory, the_grid_takes_its_shape_from_the_height)
{
    const int h = fen->surface->height;
    struct shape_case {
        int height;
        int columns, rows, width, grid_height, x;
    };
    const std::vector<shape_case> cases = {{346, 5, 6, 245, 204, 264}, {260, 5, 6, 245, 204, 264},
                                           {259, 6, 5, 294, 170, 215}};
    for (const shape_case& c : cases) {
        set_height(c.height);
        const inventory_layout l = fenclient_inventory_layout(fen);
        EXPECT_EQ(l.columns, c.columns) << c.height;
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, c.grid_height);
        EXPECT_EQ(l.x, c.x);
        fenclient_draw_inventory_tab(fen, 0);
        EXPECT_EQ(fen->ui_tab_min_x, c.x);
        EXPECT_EQ(fen->ui_tab_max_x, 512);
        EXPECT_EQ(fen->ui_tab_min_y, 0);
        EXPECT_EQ(fen->ui_tab_max_y, 36 + c.grid_height);
    }
    set_height(h);
}

TEST_F(inventory, worn_cells_are_red_and_stacks_show_their_amounts)
{
    surface* s = fen->surface;
    surface_clear(s);
    fenclient_draw_inventory_tab(fen, 0);
    // a cell's corner pixel: red half over black for the worn sword, grey
    // for the others and for every slot past the count
    auto corner = [&](int slot) { return s->pixels[(36 + slot / 5 * 34 + 2) * s->width + 264 + slot % 5 * 49 + 2]; };
    EXPECT_EQ(corner(0), 0x7F0000u);
    EXPECT_EQ(corner(1), 0x5A5A5Au);
    fen->inventory_equipped[10] = 1;           // a stale flag past the count
    surface_clear(s);
    fenclient_draw_inventory_tab(fen, 0);
    EXPECT_EQ(corner(10), 0x5A5A5Au);
    fen->inventory_equipped[10] = 0;

    // the picture: title strip row to the bottom line
    std::vector<uint32_t> part(static_cast<size_t>(248 * 214));
    for (int y = 0; y < 214; y++)
        for (int x = 0; x < 248; x++)
            part[static_cast<size_t>(y * 248 + x)] = s->pixels[(26 + y) * s->width + 264 + x];
    EXPECT_TRUE(golden_match("inventory_tab", part.data(), 248, 214));
}

} // namespace
