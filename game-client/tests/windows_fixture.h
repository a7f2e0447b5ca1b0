// The windows' tests: one real client for the whole test program, logged in
// over a socket pair (client_session), with helpers that place the mouse,
// hand a frame its click and read back what the client sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fenclient.h"
#include "game/client_session.h"
#include "game_data.h"
#include "options.h"
#include "platform.h"
#include "surface.h"

class windows_test : public ::testing::Test {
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
        session_->relog();
        resize(512, 346);
        fen->last_mouse_click = 0;
        fen->mouse_button_down = 0;
        fen->mouse_button_held = 0;
        fen->mouse_hold_repeats = 0;
        fen->menu_open = 0;
        fen->menu_count = 0;
        fen->inventory_item_count = 0;
        fen->offer_x_shown = 0;
        fen->offer_x_amount = 0;
        fen->wiki_mode = 0;
        options_set_defaults(fen->options);
    }

    void resize(int w, int h)
    {
        if (fen->surface->width != w || fen->surface->height != h)
            fenclient_set_window_size(fen, w, h);
        ASSERT_EQ(fen->surface->width, w);
        ASSERT_EQ(fen->surface->height, h);
    }

    // The mouse at (x, y) with this frame's click (0 none, 1 left, 2 right).
    void mouse(int x, int y, int click = 0)
    {
        fen->mouse_x = x;
        fen->mouse_y = y;
        fen->last_mouse_click = click;
    }

    std::vector<std::vector<uint8_t>> sent() { return session_->sent(); }
    // The opcodes of what the client sent since the last look.
    std::vector<int> sent_opcodes()
    {
        std::vector<int> out;
        for (const std::vector<uint8_t>& f : sent())
            out.push_back(f.empty() ? -1 : f[0]);
        return out;
    }
    bool logged(const std::string& text) const { return session_->logged(text); }

    void carry(std::initializer_list<std::pair<int, int>> slots)
    {
        fen->inventory_item_count = 0;
        for (const auto& [item, amount] : slots) {
            fen->inventory_items[fen->inventory_item_count] = item;
            fen->inventory_amounts[fen->inventory_item_count] = amount;
            fen->inventory_equipped[fen->inventory_item_count] = 0;
            fen->inventory_item_count++;
        }
    }

    // The first item whose definition stacks or not, other than the coins.
    static int first_item(bool stackable)
    {
        for (int i = 0; i < game_data.item_count; ++i) {
            if (i != 10 && (game_data.items[static_cast<size_t>(i)].not_stackable == 0) == stackable)
                return i;
        }
        return -1;
    }

    static uint32_t u16(const std::vector<uint8_t>& f, size_t at) { return f[at] << 8 | f[at + 1]; }
    static uint32_t u32(const std::vector<uint8_t>& f, size_t at)
    {
        return static_cast<uint32_t>(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3];
    }

    static inline client_session* session_ = nullptr;
    fenclient* fen = nullptr;
};
