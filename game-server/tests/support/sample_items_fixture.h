// The world fixture over the sample world's entity and item definitions, in
// place of its own items, for the tests of goods changing hands (bank,
// shops): one logged-in player on a tile of the village, and the ids of the
// items those tests trade in. Defined here in full: it reads the source tree
// named by DHC_SOURCE_DIR, which each test is built with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/text.h"
#include "inventory.h"
#include "player.h"
#include "protocol/incoming.h"
#include "server.h"
#include "util.h"
#include "world_fixture.h"

class sample_items_fixture : public world_fixture {
protected:
    static constexpr int TILE_X = 120;       // where the player stands
    static constexpr int TILE_Y = 500;

    // Loads entity.txt and objects.txt and places the player in slot 1.
    void SetUp() override
    {
        world_fixture::SetUp();
        entity_text_ = sample_file("entity.txt");
        item_text_ = sample_file("objects.txt");
        ASSERT_EQ(config_read_entities(entity_text_.data(), entity_text_.size() - 1, &g_server.entity_configs), 0);
        ASSERT_EQ(config_read_items(item_text_.data(), item_text_.size() - 1, &g_server.item_configs,
                                    g_server.entity_configs),
                  0);
        coins = id_of("coins");
        sword = id_of("bronze short sword");
        pot = id_of("pot");
        arrows = id_of("arrows");
        p = add_player(1, TILE_X, TILE_Y);
    }

    void TearDown() override
    {
        g_server.entity_configs.clear();
        world_fixture::TearDown();
    }

    // A definition file of the sample world, followed by the zero byte the
    // readers need; the records read from it point into the text.
    static std::vector<char> sample_file(const char* name)
    {
        std::vector<uint8_t> data;
        std::string path = std::string(DHC_SOURCE_DIR) + "/world/config/" + name;
        EXPECT_TRUE(file_read_binary(path.c_str(), &data)) << path;
        std::vector<char> text(data.begin(), data.end());
        text.push_back(0);
        return text;
    }

    // The id of the item of that name (a test failure if there is none).
    static uint16_t id_of(const char* name)
    {
        const item_config* c = server_find_item_config(&g_server, name);
        EXPECT_NE(c, nullptr) << name;
        return c != nullptr ? c->id : 0;
    }

    void give(uint16_t item, int32_t amount)
    {
        inv_add(p, &g_server.item_configs[item], amount);
    }

    // Amount held: the stack of a stackable item, else the slot count.
    int64_t held(uint16_t item) const
    {
        int64_t n = 0;
        for (int i = 0; i < p->inv_count; i++) {
            if (p->inventory[i].id == item) {
                n += p->inventory[i].amount;
            }
        }
        return n;
    }

    // A client message from the player, through the real dispatcher.
    void send(std::vector<uint8_t> body)
    {
        process_game_packet(p, body.data(), body.size());
    }

    std::vector<char> entity_text_;
    std::vector<char> item_text_;
    uint16_t coins = 0;
    uint16_t sword = 0;                      // bronze short sword
    uint16_t pot = 0;
    uint16_t arrows = 0;
    player* p = nullptr;
};
