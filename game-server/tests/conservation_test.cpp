// No item is made or lost behind the rules' backs: thousands of seeded
// random sequences of trades, duels fought to a death, bank and shop
// requests, drops, pick-ups, deaths (with worn items and full inventories)
// and the script's give and remove, by a few players and a connection still
// logging in, after which every item's sum over the inventories, banks,
// shop stock and the ground equals what the rules made and took away.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "action.h"
#include "bank.h"
#include "codec.h"
#include "combat.h"
#include "death.h"
#include "duel.h"
#include "inventory.h"
#include "player.h"
#include "protocol/incoming.h"
#include "protocol/opcodes.h"
#include "script.h"
#include "script_natives.h"
#include "server.h"
#include "server_world.h"
#include "shop.h"
#include "stat.h"
#include "support/tempdir.h"
#include "support/world_fixture.h"
#include "trade.h"
#include "util.h"

namespace {

using bytes = std::vector<uint8_t>;

enum : uint16_t { COINS, SWORD, HELMET, ARROWS, SHARK, RUNES, ITEM_COUNT };
constexpr const char* ITEM_NAMES[ITEM_COUNT] = {"coins", "sword", "helmet", "arrows", "shark", "Fire-Rune"};
constexpr int PLAYERS = 3;                   // slots 1 to 3; slot 4 is still logging in
constexpr int NEWCOMER = 4;
constexpr int SEQUENCES = 2000;
constexpr int STEPS = 40;

// Amounts a hostile client or a careless script might name.
constexpr int64_t AMOUNTS[] = {-2147483648LL, -1, 0, 1, 2, 3, 7, 31, 500, 65535, 2147483647LL};

// The script's side: nothing claimed, nothing refused.
constexpr const char* SCRIPT = "function script_engine_cancel(p) end\n"
                               "function script_engine_cancel_multi(p) end\n"
                               "function script_engine_dropobj(p, name) return false end\n"
                               "function script_engine_wearobj(p, name) return false end\n";

struct body {
    bytes b;
    explicit body(uint8_t opcode) : b{opcode} {}
    body& u8(int v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    body& u16(int v) { return u8(v >> 8).u8(v); }
    body& u32(uint32_t v) { return u16(static_cast<int>(v >> 16)).u16(static_cast<int>(v & 0xFFFF)); }
};

class Conservation : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        g_server.item_configs.assign(ITEM_COUNT, item_config{});
        const uint32_t values[ITEM_COUNT] = {1, 120, 60, 3, 40, 20};
        for (uint16_t i = 0; i < ITEM_COUNT; i++) {
            item_config& c = g_server.item_configs[i];
            c.id = i;
            c.name_count = 1;
            c.names[0] = ITEM_NAMES[i];
            c.value = values[i];
            c.not_stackable = i == SWORD || i == HELMET || i == SHARK ? 1 : 0;
        }
        g_server.item_configs[SWORD].wear_flags = 16;
        g_server.item_configs[HELMET].wear_flags = 32;
        g_server.start_tile_x = 100;
        g_server.start_tile_y = 100;
        g_server.prayer_configs.assign(MAX_PRAYERS, prayer_config{});
        stat_init_xp_table();
        cwd_ = std::filesystem::current_path();
        dir_.write("lua/script.lua", SCRIPT);
        std::filesystem::current_path(dir_.path());
        testing::internal::CaptureStdout();
        capturing_ = true;
        L_.reset(script_init(&g_server));
        g_server.lua = L_.get();
    }

    // The server's own lines (script warnings, missing events) are not the
    // test's output: they are held back until a failure is told.
    void stop_capture()
    {
        if (capturing_) {
            testing::internal::GetCapturedStdout();
            capturing_ = false;
        }
    }

    void TearDown() override
    {
        g_server.lua = nullptr;
        L_.reset();
        stop_capture();
        std::filesystem::current_path(cwd_);
        g_server.shop_configs.clear();
        g_server.prayer_configs.clear();
        world_fixture::TearDown();
    }

    // A fresh world for one sequence: the players with a little of
    // everything, a general store with two rows, nothing on the ground.
    void start_sequence(uint32_t seed)
    {
        rng_seed(g_server.rng, seed);
        for (int slot = 1; slot <= NEWCOMER; slot++) {
            if (g_server.players[slot] != nullptr) {
                remove_player(slot);
            }
        }
        g_server.ground_items.clear();
        for (int i = 0; i < PLAYERS; i++) {
            player* p = add_player(1 + i, 100 + i % 2, 100 + i / 2);
            p->username = encode_username(std::string(1, static_cast<char>('a' + i)).c_str());
            for (int s : {SKILL_ATTACK, SKILL_DEFENCE, SKILL_STRENGTH, SKILL_HITS}) {
                p->mob.stat_cur[s] = p->mob.stat_base[s] = 20;
            }
            p->inventory[p->inv_count++] = {COINS, 1000, 0};
            p->inventory[p->inv_count++] = {SWORD, 1, 0};
            p->inventory[p->inv_count++] = {ARROWS, 50, 0};
            p->inventory[p->inv_count++] = {SHARK, 1, 0};
            p->inventory[p->inv_count++] = {RUNES, 5, 0};
            p->last_packet_tick = g_server.tick;
        }
        // a connection whose character is not loaded yet: whatever reaches
        // its record is overwritten by the load
        player* c = add_player(NEWCOMER, 100, 101);
        c->login_state = LOGIN_STATE_CONNECTED;
        shop_config shop;
        shop.name = "generalstore";
        shop.buy_modifier = 100;
        shop.sell_modifier = 60;
        shop.general_delay = 50;
        shop.item_count = 2;
        shop.items[0] = {SWORD, 3, 3, 100, 0};
        shop.items[1] = {SHARK, 5, 5, 50, 0};
        g_server.shop_configs.assign(1, shop);
        made_.fill(0);
        base_ = totals();
    }

    player* at(int i) { return g_server.players[1 + i]; }

    // What the world holds of each item (the connection's record does not
    // count: its load replaces it).
    std::array<int64_t, ITEM_COUNT> totals()
    {
        std::array<int64_t, ITEM_COUNT> t{};
        for (int i = 0; i < PLAYERS; i++) {
            const player* p = at(i);
            for (int s = 0; s < p->inv_count; s++) {
                t[p->inventory[s].id] += p->inventory[s].amount;
            }
            for (int b = 0; b < p->bank_count; b++) {
                t[p->bank[b].id] += p->bank[b].amount;
            }
        }
        for (const shop_config& shop : g_server.shop_configs) {
            for (int r = 0; r < shop.item_count; r++) {
                t[shop.items[r].item] += shop.items[r].stock;
            }
        }
        for (const ground_item& g : g_server.ground_items) {
            t[g.item] += g.amount;
        }
        return t;
    }

    int64_t pick(const int64_t* list, size_t n) { return list[server_random_index(&g_server, static_cast<int>(n))]; }
    int roll(int n) { return server_random_index(&g_server, n); }
    static void send(player* p, const bytes& m) { process_game_packet(p, m.data(), m.size()); }

    // The amount the first stack holds, or the count of single units.
    static int64_t held(const player* p, uint16_t item)
    {
        int64_t n = 0;
        for (int s = 0; s < p->inv_count; s++) {
            if (p->inventory[s].id == item) {
                if (!g_server.item_configs[item].not_stackable) {
                    return p->inventory[s].amount;
                }
                n++;
            }
        }
        return n;
    }

    // One list of offers or stakes from the client.
    void offer(player* p, uint8_t opcode)
    {
        body m(opcode);
        int n = roll(4);
        m.u8(n);
        for (int i = 0; i < n; i++) {
            m.u16(roll(ITEM_COUNT)).u32(static_cast<uint32_t>(pick(AMOUNTS, std::size(AMOUNTS))));
        }
        send(p, m.b);
    }

    void lua(const std::string& chunk)
    {
        luaL_dostring(L_.get(), chunk.c_str());
        lua_settop(L_.get(), 0);
    }

    // give and remove as the script calls them, with what the rule says
    // they make and take away.
    void script_give(player* p)
    {
        if (!player_is_logged_in(p)) {
            return; // the script has no business with a connection
        }
        uint16_t item = static_cast<uint16_t>(roll(ITEM_COUNT));
        int64_t amount = pick(AMOUNTS, std::size(AMOUNTS));
        const item_config& c = g_server.item_configs[item];
        int64_t expect = 0;
        if (amount >= 1) {
            expect = c.not_stackable ? std::min<int64_t>(amount, MAX_INV_SIZE - p->inv_count) : amount;
        }
        lua("give(" + std::to_string(p->mob.id) + ", '" + ITEM_NAMES[item] + "', " + std::to_string(amount) + ")");
        made_[item] += expect;
    }

    void script_remove(player* p)
    {
        if (!player_is_logged_in(p)) {
            return; // the script has no business with a connection
        }
        uint16_t item = static_cast<uint16_t>(roll(ITEM_COUNT));
        int64_t amount = pick(AMOUNTS, std::size(AMOUNTS));
        int64_t expect = amount >= 1 ? std::min(amount, held(p, item)) : 0;
        lua("remove(" + std::to_string(p->mob.id) + ", '" + ITEM_NAMES[item] + "', " + std::to_string(amount) +
            ")");
        made_[item] -= expect;
    }

    // A shop request through the dispatcher; coins the shop takes or pays
    // are what its prices say.
    void shop_request(player* p)
    {
        shop_config* shop = &g_server.shop_configs[0];
        p->open_shop = shop;
        uint16_t item = static_cast<uint16_t>(roll(ITEM_COUNT));
        auto stock = [shop, item] {
            int64_t n = 0;
            for (int r = 0; r < shop->item_count; r++) {
                n += shop->items[r].item == item ? shop->items[r].stock : 0;
            }
            return n;
        };
        int row = -1;
        for (int r = 0; r < shop->item_count; r++) {
            row = shop->items[r].item == item ? r : row;
        }
        int64_t before = stock();
        if (roll(2) == 0) {
            int64_t price = shop_buy_price(shop, row);
            send(p, body(OP_CLI_SHOP_BUY).u16(item).b);
            if (stock() < before) {
                made_[COINS] -= price;
            }
        } else {
            int64_t pay = shop_sell_price(shop, row, item);
            send(p, body(OP_CLI_SHOP_SELL).u16(item).b);
            if (stock() > before) {
                made_[COINS] += pay;
            }
        }
        p->open_shop = nullptr;
    }

    // Both screens, in a random order of steps, with a random step that
    // takes an offered item away before the confirm.
    void screens(player* a, player* b, bool duel)
    {
        uint8_t ask = duel ? OP_CLI_DUEL_PLAYER : OP_CLI_TRADE_PLAYER;
        send(a, body(ask).u16(b->mob.id).b);
        send(b, body(ask).u16(a->mob.id).b);
        uint8_t list = duel ? OP_CLI_DUEL_OFFER : OP_CLI_TRADE_UPDATE;
        uint8_t accept = duel ? OP_CLI_DUEL_ACCEPT : OP_CLI_TRADE_ACCEPT;
        uint8_t confirm = duel ? OP_CLI_DUEL_CONFIRM : OP_CLI_TRADE_CONFIRM;
        for (int step = 0; step < 8; step++) {
            player* side = roll(2) == 0 ? a : b;
            switch (roll(7)) {
            case 0:
            case 1:
                offer(side, list);
                break;
            case 2:
                send(side, body(accept).b);
                break;
            case 3:
                send(side, body(confirm).b);
                break;
            case 4:
                script_remove(side);
                break;
            case 5:
                if (duel) {
                    send(side, body(OP_CLI_DUEL_OPTIONS).u8(roll(2)).u8(roll(2)).u8(roll(2)).u8(roll(2)).b);
                } else {
                    script_give(side);
                }
                break;
            default:
                if (roll(4) == 0) {
                    send(side, body(duel ? OP_CLI_DUEL_DECLINE : OP_CLI_TRADE_DECLINE).b);
                }
                break;
            }
        }
        for (player* side : {a, b}) {
            send(side, body(accept).b);
        }
        for (player* side : {a, b}) {
            send(side, body(confirm).b);
        }
    }

    // A duel fought to a death: by the partner, or by someone else.
    void duel(player* a, player* b)
    {
        screens(a, b, true);
        if (!a->in_duel || !b->in_duel) {
            return;
        }
        player* loser = roll(2) == 0 ? a : b;
        player* winner = loser == a ? b : a;
        if (roll(4) == 0) {
            player_die(loser, roll(2) == 0 ? nullptr : at(roll(PLAYERS)));
            return;
        }
        for (player* p : {a, b}) {
            p->mob.in_combat = 1;
        }
        a->mob.combat_player = static_cast<int16_t>(b->mob.id);
        b->mob.combat_player = static_cast<int16_t>(a->mob.id);
        player_damage(loser, winner, 255);
    }

    void step()
    {
        player* p = at(roll(PLAYERS));
        player* other = roll(5) == 0 ? g_server.players[NEWCOMER] : at(roll(PLAYERS));
        switch (roll(11)) {
        case 0:
            screens(p, other, false);
            break;
        case 1:
            duel(p, other);
            break;
        case 2:
            p->bank_open = 1;
            send(p, body(roll(2) == 0 ? OP_CLI_BANK_DEPOSIT : OP_CLI_BANK_WITHDRAW)
                        .u16(roll(ITEM_COUNT))
                        .u16(static_cast<int>(pick(AMOUNTS, std::size(AMOUNTS)) & 0xFFFF))
                        .b);
            p->bank_open = 0;
            break;
        case 3:
            shop_request(p);
            break;
        case 4:
            if (p->inv_count > 0) {
                send(p, body(OP_CLI_INV_DROP).u16(roll(p->inv_count)).b);
                player_process_action(p);
            }
            break;
        case 5:
            if (!g_server.ground_items.empty()) {
                player_take_item(p, &g_server.ground_items[roll(static_cast<int>(g_server.ground_items.size()))]);
            }
            break;
        case 6:
            // a full inventory with something worn, then a death
            if (p->inv_count > 0) {
                player_wear(p, roll(p->inv_count));
            }
            while (roll(3) != 0 && p->inv_count < MAX_INV_SIZE) {
                script_give(p);
            }
            player_die(p, roll(2) == 0 ? nullptr : other);
            break;
        case 7:
            script_give(p);
            break;
        case 8:
            script_remove(p);
            break;
        case 9:
            if (p->inv_count > 0) {
                send(p, body(OP_CLI_INV_WEAR).u16(roll(p->inv_count)).b);
            }
            break;
        default:
            // the tick's own check of running duels
            duel_process(p);
            break;
        }
        // the connection finishes logging in: its load replaces the record
        player* c = g_server.players[NEWCOMER];
        c->inv_count = 0;
        c->bank_count = 0;
    }

    tempdir dir_;
    std::filesystem::path cwd_;
    script_state_ptr L_;
    std::array<int64_t, ITEM_COUNT> base_{};
    std::array<int64_t, ITEM_COUNT> made_{};  // what the rules made (+) and took away (-)
    bool capturing_ = false;
};

TEST_F(Conservation, EveryItemIsAccountedForAfterRandomSequences)
{
    for (uint32_t seed = 1; seed <= SEQUENCES; seed++) {
        start_sequence(seed);
        for (int s = 0; s < STEPS; s++) {
            step();
            std::array<int64_t, ITEM_COUNT> now = totals();
            bool kept = true;
            for (int i = 0; i < ITEM_COUNT; i++) {
                kept = kept && now[i] == base_[i] + made_[i];
            }
            if (!kept) {
                stop_capture();
                for (int i = 0; i < ITEM_COUNT; i++) {
                    EXPECT_EQ(now[i], base_[i] + made_[i]) << "seed " << seed << " step " << s << ": " << ITEM_NAMES[i];
                }
                return;
            }
        }
    }
}

} // namespace
