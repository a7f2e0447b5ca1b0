// A seeded random walk over every client message a logged-in player can
// send: typed bodies with fields aimed at what the cases read (slots, players
// and NPCs near the edges of their ranges, the tiles of locs, bounds and
// ground items, spells, amounts), cut to random lengths from 0 to 64 bytes,
// handed to the dispatcher in a small world with other players and NPCs
// nearby, the sample world's definitions and a script whose events do
// disruptive things at random (free NPCs, add them, teleport, open menus,
// fail). Ticks run in between, and now and then a trade, duel, bank, shop
// or menu is opened. After every body and every tick the invariants of the
// world's records are checked; the sanitizers catch what they cannot see.
//
// DHC_FUZZ_SEED and DHC_FUZZ_BODIES in the environment change the seed and
// the number of bodies; DHC_FUZZ_SAMPLE_SCRIPT runs the sample world's own
// script in place of the disruptive one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "action.h"
#include "codec.h"
#include "duel.h"
#include "inventory.h"
#include "npc.h"
#include "player.h"
#include "protocol/incoming.h"
#include "protocol/opcodes.h"
#include "protocol/outgoing.h"
#include "queued_messages.h"
#include "sample_world.h"
#include "script.h"
#include "script_natives.h"
#include "server.h"
#include "server_world.h"
#include "stat.h"
#include "tempdir.h"
#include "trade.h"
#include "util.h"
#include "world_fixture.h"
#include "zone.h"

namespace {

// Feeds random message bodies from one player to the server's packet code and checks after each
// step that the world's records still agree with one another. SetUp loads a sample world into
// g_server, places objects and NPCs around a home tile and spawns five players; these share one
// random generator with everything the test draws later. Each round next_body builds and cuts a
// message, process_packet runs it, check walks all records, and partner_answers, scenario and tick
// add the rest of the world's activity. Only tick refills freed slots, so player pointers are
// fetched again after it.
constexpr int FUZZ_SLOT = 1;                 // the player whose messages are fuzzed
// Together with the fuzzed slot these fill slots 0 to 4 without a gap. Slot 0 is included so that
// code which takes 0 for "nobody" is exercised.
constexpr int NEIGHBOUR_SLOTS[] = {0, 2, 3, 4};
constexpr int HOME_X = 120;                  // two rows south of the wilderness
constexpr int HOME_Y = 429;
constexpr int NPC_START = 6;                 // NPCs placed at the start
constexpr int NPC_CAP = 40;                  // the script takes back NPCs it adds in slots from here
// The limit is applied in next_body and counts the opcode byte, so a body carries at most 63 bytes
// after it.
constexpr int MAX_BODY = 64;

// The script: every event picks one disruptive act at random, with its own
// generator seeded by the test, so a run can be repeated. Content is trusted
// with the tiles it names, so its teleports stay inside the world.
constexpr const char* SCRIPT = R"lua(
math.randomseed(FUZZ_SEED or 1)
local names = {"banker", "shopkeeper", "villager", "guard", "skeleton", "rat"}
local items = {"coins", "bronze axe", "logs", "air rune", "bones", "pot", "nothing at all"}
local function chaos(p)
  local roll = math.random(1, 16)
  local n = math.random(0, 12)
  if roll == 1 then delnpc(n)
  elseif roll == 2 then
    local slot = addnpc(names[math.random(#names)], 120 + math.random(-3, 3), 429 + math.random(-3, 3))
    if slot ~= nil and slot >= NPC_CAP then delnpc(slot) end
  elseif roll == 3 and p then teleport(p, 120 + math.random(-4, 4), 429 + math.random(-4, 4))
  elseif roll == 4 and p then _multi(p, {"one", "two", "three"})
  elseif roll == 5 and p then playerbusy(p)
  elseif roll == 6 and p then playerunbusy(p)
  elseif roll == 7 and p then give(p, items[math.random(#items)], math.random(1, 5))
  elseif roll == 8 and p then remove(p, items[math.random(#items)], math.random(1, 5))
  elseif roll == 9 and p then openshop(p, "generalstore")
  elseif roll == 10 and p then displaybalance(p)
  elseif roll == 11 and p then npcattack(n, p)
  elseif roll == 12 then error("chaos")
  elseif roll == 13 and p then _npcsay(n, "hello")
  elseif roll == 14 and p then teleport(p, math.random(0, 549), 944 * math.random(0, 3) + math.random(0, 749))
  elseif roll == 15 then delnpc(n); addnpc(names[math.random(#names)], 121, 429)
  end
  return math.random(0, 1) == 1
end
function script_engine_cancel(p) end
function script_engine_cancel_multi(p) end
function script_engine_tick() if math.random(1, 8) == 1 then chaos(nil) end end
function script_engine_shutdown() end
function script_engine_process(p) if math.random(1, 20) == 1 then chaos(p) end end
for _, name in ipairs({
  "answer", "npc_face_player", "talknpc", "opinv", "useinv", "useobj", "usenpc", "useloc",
  "usebound", "oploc1", "oploc2", "opbound1", "opbound2", "takeobj", "dropobj", "wearobj",
  "spellself", "spellplayer", "spellnpc", "spellinv", "spellobj", "spellloc", "attackplayer",
  "attacknpc", "rangenpc", "attackbynpc", "killnpc",
}) do
  _G["script_engine_" .. name] = function(p, ...) return chaos(p) end
end
)lua";

// Every command but "noclip": a staff member with it walks through
// everything, the world's edge included, which the tile check would report.
const char* const ADMIN_WORDS[] = {
    "online", "onlinelist", "time", "coords", "makeover", "skull", "kick", "findplayer",
    "bringplayer", "uniform", "hide", "tele", "ftele", "sysmes", "tempban", "permban", "reload",
    "saveall", "give", "empty", "advancestat", "getvar", "setvar", "listvar", "openshop",
    "addnpc", "poison", "curepoison", "", "nosuchcommand",
};

// Numbers around limits, one too large for 32 bits, names of players who are and are not there,
// item and skill names, and text with colour codes or format directives. admin_line joins
// arguments with blanks, so names of two words are written with an underscore. The empty entry
// leaves a trailing or doubled blank.
const char* const ADMIN_ARGS[] = {
    "0", "1", "-1", "5", "99", "549", "750", "944", "3000", "65535", "2147483647", "99999999999",
    "fuzz1", "fuzz0", "fuzz2", "nobody_here", "coins", "bronze_axe", "air_rune", "rat", "skeleton",
    "banker", "attack", "hits", "prayer", "woodcutting", "generalstore", "magicshop", "x", "",
    "@red@", "%s%n", "a_b_c_d_e_f_g_h_i_j_k_l", "_", "__",
};

// The opcodes the dispatcher has a case for, and a few it has not.
const uint8_t OPCODES[] = {
    OP_CLI_PUBLIC_CHAT, OP_CLI_KEEPALIVE, OP_CLI_LOGOUT, OP_CLI_ADMIN_COMMAND, OP_CLI_ADD_FRIEND,
    OP_CLI_REMOVE_FRIEND, OP_CLI_PRIVATE_MESSAGE, OP_CLI_ADD_IGNORE, OP_CLI_REMOVE_IGNORE,
    OP_CLI_PRIVACY_SETTINGS, OP_CLI_WALK_TILE_OLD, OP_CLI_DUEL_CONFIRM, OP_CLI_DUEL_ACCEPT,
    OP_CLI_DUEL_OPTIONS, OP_CLI_DUEL_OFFER, OP_CLI_TRADE_CONFIRM, OP_CLI_DUEL_DECLINE,
    OP_CLI_DUEL_PLAYER, OP_CLI_BANK_DEPOSIT, OP_CLI_BANK_WITHDRAW, OP_CLI_BANK_CLOSE,
    OP_CLI_PRAYER_OFF, OP_CLI_PRAYER_ON, OP_CLI_GAME_SETTING, OP_CLI_FOLLOW_PLAYER,
    OP_CLI_WALK_ENTITY, OP_CLI_SHOP_SELL, OP_CLI_SHOP_BUY, OP_CLI_SHOP_CLOSE, OP_CLI_PLAYER_USEWITH,
    OP_CLI_INV_CAST, OP_CLI_LOC_CAST, OP_CLI_BOUND_CAST, OP_CLI_ITEM_CAST, OP_CLI_NPC_CAST,
    OP_CLI_PLAYER_CAST, OP_CLI_SELF_CAST, OP_CLI_PLAYER_ATTACK, OP_CLI_BOUND_OP2, OP_CLI_LOC_OP2,
    OP_CLI_COMBAT_STYLE, OP_CLI_TRADE_ACCEPT, OP_CLI_TRADE_DECLINE, OP_CLI_TRADE_UPDATE,
    OP_CLI_TRADE_PLAYER, OP_CLI_ACCEPT_DESIGN, OP_CLI_ANSWER_MULTI, OP_CLI_BOUND_OP1,
    OP_CLI_BOUND_USEWITH, OP_CLI_INV_USEWITH, OP_CLI_LOC_USEWITH, OP_CLI_LOC_OP1,
    OP_CLI_NPC_USEWITH, OP_CLI_NPC_ATTACK, OP_CLI_NPC_TALK, OP_CLI_INV_OP1, OP_CLI_INV_UNWEAR,
    OP_CLI_INV_WEAR, OP_CLI_ITEM_USEWITH, OP_CLI_INV_DROP, OP_CLI_ITEM_TAKE, OP_CLI_WALK_TILE,
    OP_CLI_LOGIN, OP_CLI_REGISTER, OP_CLI_RECONNECT, OP_CLI_SESSION, 1, 100, 247, 253,
};

// What a field of a body stands for.
enum field : uint8_t { U8, SMALL, SLOT, PLAYER, NPC, ITEM, SPELL, TILE, DIR, AMOUNT16, AMOUNT32, NAME, PRAYER };

// Holds the loaded world, the generator and the helpers that build messages. A run can be repeated
// only while the draws come in the same order, so adding, removing or moving a call to pick or
// chance changes every body after it for a given seed.
class DispatchFuzz : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        // Text that is not a number becomes 0 in both settings; a count of 0 means the test loop
        // does not run at all.
        if (const char* s = std::getenv("DHC_FUZZ_SEED")) {
            seed_ = static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
        }
        if (const char* s = std::getenv("DHC_FUZZ_BODIES")) {
            bodies_ = std::atoi(s);
        }
        rng_.seed(seed_);
        // The server draws from its own generator, which needs the same seed for a run to repeat.
        // The disruptive script gets the seed as a global further down.
        rng_seed(g_server.rng, seed_);
        stat_init_xp_table();

        std::string error;
        ASSERT_TRUE(sample_world_build(DHC_SOURCE_DIR, DHC_BINARY_DIR, dir_.path(), &error)) << error;
        if (std::getenv("DHC_FUZZ_SAMPLE_SCRIPT") != nullptr) {
            // copy_file does not create missing directories, so the target directory has to exist
            // first.
            std::filesystem::create_directories(dir_.file("lua"));
            std::filesystem::copy_file(std::filesystem::path(DHC_SOURCE_DIR) / "world/lua/script.lua",
                                       dir_.file("lua/script.lua"));
        } else {
            // The two assignments are put in front of the script text because it reads FUZZ_SEED
            // on its first line and NPC_CAP whenever it adds an NPC.
            dir_.write("lua/script.lua", "FUZZ_SEED = " + std::to_string(seed_) + "\nNPC_CAP = " +
                                             std::to_string(NPC_CAP) + "\n" + SCRIPT);
        }
        cwd_ = std::filesystem::current_path();
        // The load and script calls below are given no path, so the built world is made the
        // working directory. The old one is kept for TearDown.
        std::filesystem::current_path(dir_.path());
        g_server.config_revision = 46;
        g_server.name = "Fuzz";
        testing::internal::CaptureStdout();
        int loaded = server_load_config(&g_server);
        g_server.lua = script_init(&g_server);
        // The capture ends before the asserts, so its text can go into their messages. It must
        // also end before the test body starts, as GoogleTest allows one capture of stdout at a
        // time.
        std::string started = testing::internal::GetCapturedStdout();
        ASSERT_EQ(loaded, 0) << started;
        ASSERT_NE(g_server.lua, nullptr);
        ASSERT_EQ(script_stack_height(g_server.lua), 0) << started;

        // Objects and players draw their items from the loaded item list, so neither can be placed
        // before the configs are in.
        place_world();
        for (int slot : NEIGHBOUR_SLOTS) {
            spawn_player(slot);
        }
        spawn_player(FUZZ_SLOT);
    }

    // Goes from users to what they use: the script state first, then players and NPCs, and only
    // then the config lists, since an NPC holds a pointer to its config. Pointers are set to null
    // as they are freed, so later steps find empty slots instead of deleted records.
    void TearDown() override
    {
        // The "reload" command may have replaced the state.
        if (g_server.lua != nullptr) {
            script_state_closer{}(g_server.lua);
            g_server.lua = nullptr;
        }
        for (player*& p : g_server.players) {
            delete p;
            p = nullptr;
        }
        for (npc*& n : g_server.npcs) {
            delete n;
            n = nullptr;
        }
        std::filesystem::current_path(cwd_);
        g_server.entity_configs.clear();
        g_server.prayer_configs.clear();
        g_server.projectile_configs.clear();
        g_server.spell_configs.clear();
        g_server.shop_configs.clear();
        g_server.floor_configs.clear();
        g_server.config_texts.clear();
        g_server.good_words.clear();
        g_server.good_words_text.clear();
        world_fixture::TearDown();
    }

    // Locs, bounds, ground items and NPCs around the home tile.
    void place_world()
    {
        struct placed {
            const char* name;
            int dx, dy;
        };
        // Offsets count from the home tile: the ladder at -2, 1 stands on 118, 430. The last entry
        // adds PLANE_HEIGHT to y, which puts it on another plane at the same distance from home as
        // a loc three rows north.
        const placed locs[] = {{"tree", 2, 0}, {"ladder", -2, 1}, {"bank booth", 0, 3}, {"table", 3, 3},
                               {"ladder down", 1, -3 + PLANE_HEIGHT}};
        for (const placed& l : locs) {
            const loc_config* c = server_find_loc_config(&g_server, l.name);
            ASSERT_NE(c, nullptr) << l.name;
            zone_loc entry;
            entry.id = c->id;
            entry.map_id = c->id;
            entry.x = static_cast<uint16_t>(HOME_X + l.dx);
            entry.y = static_cast<uint16_t>(HOME_Y + l.dy);
            ASSERT_NE(zone_set_loc(&g_server, entry), nullptr);
            tiles_.push_back({entry.x, entry.y});
        }
        const placed bounds[] = {{"door", 1, 1}, {"gate", -1, 2}, {"wall", 0, -2}};
        for (int i = 0; i < 3; i++) {
            const bound_config* c = server_find_bound_config(&g_server, bounds[i].name);
            ASSERT_NE(c, nullptr) << bounds[i].name;
            zone_bound entry;
            entry.id = c->id;
            entry.x = static_cast<uint16_t>(HOME_X + bounds[i].dx);
            entry.y = static_cast<uint16_t>(HOME_Y + bounds[i].dy);
            // Alternates the direction: the door and the wall get 0, the gate gets 1.
            entry.dir = static_cast<uint8_t>(i % 2);
            ASSERT_NE(zone_set_bound(&g_server, entry), nullptr);
            tiles_.push_back({entry.x, entry.y});
        }
        // Four items on the row below home, x from 119 to 122, with the values 1, 11, 21 and 31
        // from 1 + i * 10. The one on 121, 430 shares its tile with the door, so that tile is in
        // the list twice and is drawn twice as often.
        for (int i = 0; i < 4; i++) {
            int x = HOME_X + i - 1;
            int y = HOME_Y + 1;
            server_add_ground_item(&g_server, nullptr, x, y, random_item(), 1 + i * 10, 5000);
            tiles_.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
        }
        const char* names[] = {"banker", "shopkeeper", "villager", "guard", "skeleton", "rat"};
        for (int i = 0; i < NPC_START; i++) {
            const npc_config* c = server_find_npc_config(&g_server, names[i]);
            ASSERT_NE(c, nullptr) << names[i];
            // The six NPCs stand on x 117 to 122 and cycle through the rows 428, 429 and 430. A
            // negative result would mean that no slot was given.
            ASSERT_GE(server_add_npc(c->id, HOME_X - 3 + i, HOME_Y - 1 + (i % 3)), 0);
        }
    }

    // Item ids are positions in the config list, so a random index below its size is a valid id.
    int random_item() { return pick(static_cast<int>(g_server.item_configs.size())); }

    // A logged-in player as the login leaves one, a few items in its
    // inventory and bank, on a tile near home.
    player* spawn_player(int slot)
    {
        auto* p = new player();
        p->mob.server = &g_server;
        p->mob.id = static_cast<uint16_t>(slot);
        p->login_state = LOGIN_STATE_LOGGED_IN;
        // 204 is listed twice, so about two players in five get it and the other revisions one in
        // five each.
        static const uint8_t revisions[] = {204, 204, 177, 150, 110};
        p->revision = revisions[pick(5)];
        p->username = encode_username(("fuzz" + std::to_string(slot)).c_str());
        // Only the fuzzed player can have a rank above 0, so staff commands come with ranks 0, 1
        // and 2 over different seeds and respawns.
        p->rank = static_cast<uint8_t>(slot == FUZZ_SLOT ? pick(3) : 0);
        p->rpg_class = 0;
        p->last_packet_tick = g_server.tick;
        for (int i = 0; i < MAX_SKILL_ID; i++) {
            p->mob.stat_cur[i] = p->mob.stat_base[i] = static_cast<uint8_t>(1 + pick(60));
            // The table starts at level 1, so level 40 takes entry 39. Experience and level have
            // to fit each other, or the first gain could change the level by a jump.
            p->xp[i] = stat_xp_table()[p->mob.stat_base[i] - 1];
        }
        // Gives x from 118 to 122 and y from 426 to 430. Home is two rows south of the wilderness,
        // so some players start on its side of the line.
        p->mob.x = static_cast<uint16_t>(HOME_X - 2 + pick(5));
        p->mob.y = static_cast<uint16_t>(HOME_Y - 3 + pick(5));
        g_server.players[slot] = p;
        // The mark is one past the highest slot used: adding slot 4 raises it to 5. Refilling a
        // lower slot leaves it alone.
        if (slot >= g_server.player_high_water) {
            g_server.player_high_water = static_cast<uint16_t>(slot + 1);
        }
        g_server.players_online++;
        // The player needs its tile and its place in the players array before this call enters it
        // in a zone. 0xFFFF lies outside the world and stands for having no old tile; check_player
        // later demands that the zone lists the player.
        player_change_zone(p, 0xFFFF, 0xFFFF);
        // Draws from 0 up to MAX_INV_SIZE, so both an empty and a full inventory can occur.
        // Stackable items get 1 to 1000, others exactly 1.
        for (int i = pick(MAX_INV_SIZE + 1); i > 0; i--) {
            const item_config* c = server_item_config(&g_server, random_item());
            inv_add(p, c, c->not_stackable ? 1 : 1 + pick(1000));
        }
        // Writes up to 19 entries straight into the bank. Amounts start at 1 because check_player
        // rejects an entry with less.
        for (int i = pick(20); i > 0; i--) {
            p->bank[p->bank_count++] = {static_cast<uint16_t>(random_item()), 1 + pick(100)};
        }
        // Comes last because it works from the inventory filled above.
        player_recalc_equipment(p);
        return p;
    }

    // Reads the slot each time. The player can be freed in a tick and a new one put in its place,
    // so a pointer kept across a tick may be stale.
    player* fuzzer() const { return g_server.players[FUZZ_SLOT]; }

    // Returns 0 to n - 1, and 0 for an n of zero or less without drawing a number. It takes a
    // plain remainder because the results of the standard library's distributions differ between
    // implementations, which would make a seed mean something else elsewhere.
    int pick(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    // --- bodies ---

    void put16(std::vector<uint8_t>* b, uint32_t v)
    {
        b->push_back(static_cast<uint8_t>(v >> 8));
        b->push_back(static_cast<uint8_t>(v));
    }

    void put32(std::vector<uint8_t>* b, uint32_t v)
    {
        put16(b, v >> 16);
        put16(b, v & 0xFFFF);
    }

    // Three draws in four fall between 0 and one past the high-water mark: with a mark of 5 that
    // is 0 to 6, where 5 and 6 have no player. Of the rest, 60 percent are edge values and the
    // others any 16-bit number. 0x8000 and 0xFFFF turn negative when taken as signed 16-bit
    // numbers.
    int player_number()
    {
        static const int edges[] = {999, 1000, 0xFFFF, 0x8000, FUZZ_SLOT};
        if (chance(75)) {
            return pick(g_server.player_high_water + 2);
        }
        return chance(60) ? edges[pick(5)] : pick(0x10000);
    }

    int npc_number()
    {
        static const int edges[] = {1999, 2000, 0xFFFF, 0x8000, 0x7FFF};
        if (chance(75)) {
            return pick(g_server.npc_high_water + 2);
        }
        return chance(60) ? edges[pick(5)] : pick(0x10000);
    }

    // Mostly a slot in use or one of the two after them: with 3 items that is 0 to 4, of which 3
    // and 4 are empty.
    int slot_number(const player* p)
    {
        static const int edges[] = {29, 30, 31, 0xFFFF, 0x8000};
        if (chance(80)) {
            return pick(p->inv_count + 2);
        }
        return chance(60) ? edges[pick(5)] : pick(0x10000);
    }

    // The chances apply one after another. With items in both inventory and bank, 45 percent name
    // a carried item, 11 percent a banked one, about 31 percent an id from the config list or up
    // to two past its end, and about 13 percent any 16-bit number.
    int item_number(const player* p)
    {
        if (p->inv_count > 0 && chance(45)) {
            return p->inventory[pick(p->inv_count)].id;
        }
        if (p->bank_count > 0 && chance(20)) {
            return p->bank[pick(p->bank_count)].id;
        }
        if (chance(70)) {
            return pick(static_cast<int>(g_server.item_configs.size()) + 2);
        }
        return pick(0x10000);
    }

    // Half the amounts are 1 to 50, so that ordinary deals succeed; 35 percent are edges and 15
    // percent any 32-bit number. As a signed number 0xFFFFFFFF is -1. A 16-bit field keeps the low
    // half only, so 0x80000000 arrives there as 0.
    uint32_t amount()
    {
        static const uint32_t edges[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFF, 0x8000};
        return chance(50) ? static_cast<uint32_t>(1 + pick(50)) : chance(70) ? edges[pick(8)] : rng_();
    }

    // 45 percent of the tiles hold a placed object, 35 percent lie within six tiles of the player,
    // 10 percent combine edge coordinates and 10 percent are arbitrary. The edges pair a last
    // value with the one after it: the script's teleports use x up to 549 and y up to 749 within a
    // plane of 944 rows, and four planes end at 3775.
    void put_tile(std::vector<uint8_t>* b, const player* p)
    {
        int x;
        int y;
        int roll = pick(100);
        if (roll < 45 && !tiles_.empty()) {
            auto [tx, ty] = tiles_[static_cast<size_t>(pick(static_cast<int>(tiles_.size())))];
            x = tx;
            y = ty;
        } else if (roll < 80) {
            x = p->mob.x - 6 + pick(13);
            y = p->mob.y - 6 + pick(13);
        } else if (roll < 90) {
            static const int xs[] = {0, 549, 550, 0xFFFF};
            static const int ys[] = {0, 749, 750, 943, 944, 3775, 3776, 0xFFFF};
            x = xs[pick(4)];
            y = ys[pick(8)];
        } else {
            x = pick(0x10000);
            y = pick(0x10000);
        }
        // Near the west or north edge the subtraction can go below 0. The mask turns that into a
        // large coordinate: -4 is sent as 0xFFFC.
        put16(b, static_cast<uint32_t>(x) & 0xFFFF);
        put16(b, static_cast<uint32_t>(y) & 0xFFFF);
    }

    // The tile and item of a ground item: most often one that lies there.
    void put_ground_item(std::vector<uint8_t>* b, const player* p)
    {
        const auto& items = g_server.ground_items;
        // Takes tile and id from the same live entry, so the message names something that can be
        // picked up. The other branch draws them separately and rarely hits, but writes the same 6
        // bytes, so the fields that follow keep their place.
        if (!items.empty() && chance(60)) {
            const ground_item& g = items[static_cast<size_t>(pick(static_cast<int>(items.size())))];
            put16(b, g.x);
            put16(b, g.y);
            put16(b, g.item);
            return;
        }
        put_fields(b, {TILE, ITEM}, p);
    }

    // 60 percent are fuzz0 to fuzz6, of which fuzz5 and fuzz6 never have a player here, so lookups
    // of absent names are covered too. The rest are random or extreme 64-bit values that need not
    // come from encode_username.
    uint64_t name()
    {
        int roll = pick(100);
        if (roll < 60) {
            return encode_username(("fuzz" + std::to_string(pick(7))).c_str());
        }
        if (roll < 75) {
            return rng_() | static_cast<uint64_t>(rng_()) << 32;
        }
        static const uint64_t edges[] = {0, ~0ull, 1, 0x7FFFFFFFFFFFFFFFull, 6582952005840035281ull};
        return edges[pick(5)];
    }

    // Turns one field kind into bytes: one byte for the small kinds, two for numbers, four for a
    // tile or AMOUNT32, eight for a name. Most draws are plausible, so messages get past the first
    // range check and reach the code behind it; the remainder covers the full width of the field.
    void put_field(std::vector<uint8_t>* b, field f, const player* p)
    {
        switch (f) {
        case U8:
            b->push_back(static_cast<uint8_t>(rng_()));
            break;
        case SMALL:
            b->push_back(static_cast<uint8_t>(chance(85) ? pick(5) : rng_()));
            break;
        case SLOT:
            put16(b, static_cast<uint32_t>(slot_number(p)));
            break;
        case PLAYER:
            put16(b, static_cast<uint32_t>(player_number()));
            break;
        case NPC:
            put16(b, static_cast<uint32_t>(npc_number()));
            break;
        case ITEM:
            put16(b, static_cast<uint32_t>(item_number(p)));
            break;
        case SPELL:
            put16(b, static_cast<uint32_t>(chance(85) ? pick(static_cast<int>(g_server.spell_configs.size()) + 2)
                                                      : pick(0x10000)));
            break;
        case TILE:
            put_tile(b, p);
            break;
        case DIR:
            b->push_back(static_cast<uint8_t>(chance(85) ? pick(5) : rng_()));
            break;
        case AMOUNT16:
            put16(b, amount() & 0xFFFF);
            break;
        case AMOUNT32:
            put32(b, amount());
            break;
        case NAME: {
            // Drawn once and then split, high half first. Two calls would join halves of different
            // names.
            uint64_t v = name();
            put32(b, static_cast<uint32_t>(v >> 32));
            put32(b, static_cast<uint32_t>(v));
            break;
        }
        case PRAYER:
            b->push_back(static_cast<uint8_t>(chance(85) ? pick(16) : rng_()));
            break;
        }
    }

    // The order of the list is the order of the bytes, with nothing between the fields, so a list
    // has to match the order in which the message is read.
    void put_fields(std::vector<uint8_t>* b, std::initializer_list<field> fields, const player* p)
    {
        for (field f : fields) {
            put_field(b, f, p);
        }
    }

    void put_bytes(std::vector<uint8_t>* b, int n)
    {
        for (int i = 0; i < n; i++) {
            b->push_back(static_cast<uint8_t>(rng_()));
        }
    }

    void put_text(std::vector<uint8_t>* b, const std::string& text)
    {
        b->insert(b->end(), text.begin(), text.end());
    }

    // Builds a command word and up to three arguments. One separator in ten is a doubled blank,
    // which tests how the line is split into words.
    std::string admin_line()
    {
        std::string line = ADMIN_WORDS[pick(sizeof(ADMIN_WORDS) / sizeof(ADMIN_WORDS[0]))];
        for (int i = pick(4); i > 0; i--) {
            line += chance(90) ? " " : "  ";
            line += ADMIN_ARGS[pick(sizeof(ADMIN_ARGS) / sizeof(ADMIN_ARGS[0]))];
        }
        return line;
    }

    // The whole body of a message with this opcode, before it is cut.
    std::vector<uint8_t> full_body(uint8_t opcode, const player* p)
    {
        // The opcode is byte 0, so the lengths drawn below come on top of it.
        std::vector<uint8_t> b = {opcode};
        switch (opcode) {
        case OP_CLI_PUBLIC_CHAT:
            put_bytes(&b, pick(MAX_BODY));
            break;
        case OP_CLI_ADMIN_COMMAND:
            if (chance(80)) {
                put_text(&b, admin_line());
            } else {
                put_bytes(&b, pick(MAX_BODY));
            }
            break;
        case OP_CLI_ADD_FRIEND:
        case OP_CLI_REMOVE_FRIEND:
        case OP_CLI_ADD_IGNORE:
        case OP_CLI_REMOVE_IGNORE:
            put_field(&b, NAME, p);
            break;
        case OP_CLI_PRIVATE_MESSAGE:
            put_field(&b, NAME, p);
            put_bytes(&b, pick(40));
            break;
        case OP_CLI_PRIVACY_SETTINGS:
            put_fields(&b, {SMALL, SMALL, SMALL, SMALL, SMALL}, p);
            break;
        case OP_CLI_DUEL_OPTIONS:
            put_fields(&b, {SMALL, SMALL, SMALL, SMALL}, p);
            break;
        case OP_CLI_DUEL_OFFER:
        case OP_CLI_TRADE_UPDATE: {
            // The count byte tells the truth in at least 85 percent of the cases; otherwise it
            // promises more or fewer entries than follow. An entry is 2 + 4 bytes, so nine of them
            // with the opcode and the count make 56, still below MAX_BODY.
            int n = pick(10);
            b.push_back(static_cast<uint8_t>(chance(85) ? n : rng_()));
            for (int i = 0; i < n; i++) {
                put_fields(&b, {ITEM, AMOUNT32}, p);
            }
            break;
        }
        case OP_CLI_DUEL_PLAYER:
        case OP_CLI_TRADE_PLAYER:
        case OP_CLI_FOLLOW_PLAYER:
        case OP_CLI_PLAYER_ATTACK:
            put_field(&b, PLAYER, p);
            break;
        case OP_CLI_BANK_DEPOSIT:
        case OP_CLI_BANK_WITHDRAW:
            put_fields(&b, {ITEM, AMOUNT16, AMOUNT32}, p);
            break;
        case OP_CLI_PRAYER_OFF:
        case OP_CLI_PRAYER_ON:
            put_field(&b, PRAYER, p);
            break;
        case OP_CLI_GAME_SETTING:
            put_fields(&b, {SMALL, U8}, p);
            break;
        case OP_CLI_WALK_ENTITY:
        case OP_CLI_WALK_TILE:
        case OP_CLI_WALK_TILE_OLD:
            put_field(&b, TILE, p);
            // Up to 21 step bytes follow the start tile. Four in five are small steps from -3 to
            // 3, a negative one stored as a signed byte (-2 is 0xFE); the rest can be any byte.
            // The number may be odd, which leaves a step without its partner.
            for (int i = pick(22); i > 0; i--) {
                b.push_back(static_cast<uint8_t>(chance(80) ? pick(7) - 3 : rng_()));
            }
            break;
        case OP_CLI_SHOP_SELL:
        case OP_CLI_SHOP_BUY:
            put_fields(&b, {ITEM, AMOUNT32}, p);
            break;
        case OP_CLI_PLAYER_USEWITH:
            put_fields(&b, {PLAYER, SLOT}, p);
            break;
        case OP_CLI_INV_CAST:
            put_fields(&b, {SLOT, SPELL}, p);
            break;
        case OP_CLI_LOC_CAST:
            put_fields(&b, {TILE, SPELL}, p);
            break;
        case OP_CLI_BOUND_CAST:
            put_fields(&b, {TILE, DIR, SPELL}, p);
            break;
        case OP_CLI_ITEM_CAST:
            put_ground_item(&b, p);
            put_field(&b, SPELL, p);
            break;
        case OP_CLI_NPC_CAST:
            put_fields(&b, {NPC, SPELL}, p);
            break;
        case OP_CLI_PLAYER_CAST:
            put_fields(&b, {PLAYER, SPELL}, p);
            break;
        case OP_CLI_SELF_CAST:
            put_field(&b, SPELL, p);
            break;
        case OP_CLI_BOUND_OP1:
        case OP_CLI_BOUND_OP2:
            put_fields(&b, {TILE, DIR}, p);
            break;
        case OP_CLI_LOC_OP1:
        case OP_CLI_LOC_OP2:
            put_field(&b, TILE, p);
            break;
        case OP_CLI_COMBAT_STYLE:
        case OP_CLI_ANSWER_MULTI:
            put_field(&b, SMALL, p);
            break;
        case OP_CLI_ACCEPT_DESIGN:
            put_fields(&b, {SMALL, SMALL, SMALL, SMALL, SMALL, SMALL, SMALL, SMALL, SMALL}, p);
            break;
        case OP_CLI_BOUND_USEWITH:
            put_fields(&b, {TILE, DIR, SLOT}, p);
            break;
        case OP_CLI_INV_USEWITH:
            put_fields(&b, {SLOT, SLOT}, p);
            break;
        case OP_CLI_LOC_USEWITH:
            put_fields(&b, {TILE, SLOT}, p);
            break;
        case OP_CLI_NPC_USEWITH:
            put_fields(&b, {NPC, SLOT}, p);
            break;
        case OP_CLI_NPC_ATTACK:
        case OP_CLI_NPC_TALK:
            put_field(&b, NPC, p);
            break;
        case OP_CLI_INV_OP1:
        case OP_CLI_INV_UNWEAR:
        case OP_CLI_INV_WEAR:
        case OP_CLI_INV_DROP:
            put_field(&b, SLOT, p);
            break;
        case OP_CLI_ITEM_USEWITH:
            put_ground_item(&b, p);
            put_field(&b, SLOT, p);
            break;
        case OP_CLI_ITEM_TAKE:
            put_ground_item(&b, p);
            put_field(&b, ITEM, p);
            break;
        case OP_CLI_LOGIN:
        case OP_CLI_REGISTER:
        case OP_CLI_RECONNECT:
            // These messages belong before the login. From a player who is already in, random
            // bytes are enough.
            put_bytes(&b, pick(MAX_BODY));
            break;
        default:
            // Covers opcodes that need no body and those without a case. Half of them carry up to
            // 15 stray bytes.
            if (chance(50)) {
                put_bytes(&b, pick(16));
            }
            break;
        }
        return b;
    }

    // The body cut or padded to a random length, most often the whole of it
    // or one byte short.
    // With a window open, the messages of that window come more often, so
    // that offers, accepts, deposits and purchases get somewhere.
    uint8_t next_opcode(const player* p)
    {
        static const uint8_t trade[] = {OP_CLI_TRADE_UPDATE, OP_CLI_TRADE_UPDATE, OP_CLI_TRADE_ACCEPT,
                                        OP_CLI_TRADE_CONFIRM, OP_CLI_TRADE_DECLINE};
        static const uint8_t duel[] = {OP_CLI_DUEL_OFFER, OP_CLI_DUEL_OPTIONS, OP_CLI_DUEL_ACCEPT,
                                       OP_CLI_DUEL_CONFIRM, OP_CLI_DUEL_DECLINE};
        static const uint8_t bank[] = {OP_CLI_BANK_DEPOSIT, OP_CLI_BANK_WITHDRAW, OP_CLI_BANK_CLOSE};
        static const uint8_t shop[] = {OP_CLI_SHOP_BUY, OP_CLI_SHOP_SELL, OP_CLI_SHOP_CLOSE};
        if (chance(60)) {
            if (p->trade_open) {
                // The tables hold single bytes, so sizeof is also the number of entries. A wider
                // element type would make this index run past the end.
                return trade[pick(sizeof(trade))];
            }
            if (p->duel_open) {
                return duel[pick(sizeof(duel))];
            }
            if (p->bank_open) {
                return bank[pick(sizeof(bank))];
            }
            if (p->open_shop != nullptr) {
                return shop[pick(sizeof(shop))];
            }
            if (p->multi_open) {
                return OP_CLI_ANSWER_MULTI;
            }
            if (p->design_open) {
                return OP_CLI_ACCEPT_DESIGN;
            }
        }
        return chance(97) ? OPCODES[pick(sizeof(OPCODES))] : static_cast<uint8_t>(rng_());
    }

    // 55 percent of the bodies stay whole, 15 percent lose their last byte, 15 percent are cut
    // anywhere from 0 to full length and 15 percent get up to 63 extra bytes. The limit comes
    // after that, and finally 3 percent are emptied, so even the opcode is missing.
    std::vector<uint8_t> next_body(const player* p)
    {
        uint8_t opcode = next_opcode(p);
        std::vector<uint8_t> b = full_body(opcode, p);
        int roll = pick(100);
        size_t n = b.size();
        // The empty branch is meant: n already holds the full length.
        if (roll < 55) {
        } else if (roll < 70) {
            // Losing one byte splits the last field. A 3-byte message with an NPC number is left
            // with only the high byte of that number.
            n = n > 0 ? n - 1 : 0;
        } else if (roll < 85) {
            n = static_cast<size_t>(pick(static_cast<int>(n) + 1));
        } else {
            put_bytes(&b, pick(MAX_BODY));
            n = b.size();
        }
        b.resize(std::min<size_t>(n, MAX_BODY));
        if (chance(3)) {
            b.clear();
        }
        return b;
    }

    // --- windows, fights and moves now and then ---

    player* neighbour()
    {
        return g_server.players[NEIGHBOUR_SLOTS[pick(4)]];
    }

    // Moves q one tile west of p, or east when p stands on x 0, where subtracting would wrap to
    // 65535. The old tile is saved first because player_change_zone needs it after the coordinates
    // have changed.
    void put_next_to(player* q, const player* p)
    {
        uint16_t old_x = q->mob.x;
        uint16_t old_y = q->mob.y;
        q->mob.x = static_cast<uint16_t>(p->mob.x > 0 ? p->mob.x - 1 : p->mob.x + 1);
        q->mob.y = p->mob.y;
        player_change_zone(q, old_x, old_y);
    }

    // Opens windows and sets states that random messages alone would seldom reach. Case 11 falls
    // to the default and does nothing. Cases that need a neighbour are skipped when its slot is
    // empty.
    void scenario(player* p)
    {
        player* q = neighbour();
        switch (pick(12)) {
        case 0:
            if (q != nullptr) {
                put_next_to(q, p);
                // Each side asks the other; the second request answers the first, and that is what
                // opens the window.
                trade_request(q, p);
                trade_request(p, q);
            }
            break;
        case 1:
            if (q != nullptr) {
                put_next_to(q, p);
                duel_request(q, p);
                duel_request(p, q);
            }
            break;
        case 2:
            player_send_bank_open(p);
            break;
        case 3:
            player_send_shop_open(p, chance(50) ? "generalstore" : "magicshop");
            break;
        case 4: {
            const char* options[] = {"Yes", "No"};
            player_send_multi(p, options, 2);
            break;
        }
        case 5:
            // Only the flag is set. It makes next_opcode favour the design message.
            p->design_open = 1;
            break;
        case 6:
            if (q != nullptr) {
                // a neighbour goes after the fuzzed player
                put_next_to(q, p);
                // Stores the intent only; the following ticks carry out the attack.
                q->action = ACTION_PLAYER_ATTACK;
                q->action_player = p->mob.id;
            }
            break;
        case 7:
            // Six rows up is y 423, inside the wilderness, and HOME_Y is outside it, so the move
            // may cross the line in either direction, also in the middle of a fight or trade.
            player_teleport(p, HOME_X - 2 + pick(5), chance(50) ? HOME_Y - 6 : HOME_Y);
            break;
        case 8:
            if (q != nullptr && chance(30)) {
                // Marks the neighbour only. Its slot is freed in a later tick, so until then
                // others may still hold its number.
                q->removal = 1; // kicked, whatever it was doing
            }
            break;
        case 9:
            p->script_busy = static_cast<uint8_t>(pick(2));
            break;
        case 10:
            // Adds up to four items even when the inventory is nearly full; the check after the
            // next message verifies that the count stayed within MAX_INV_SIZE.
            for (int i = pick(5); i > 0; i--) {
                const item_config* c = server_item_config(&g_server, random_item());
                inv_add(p, c, c->not_stackable ? 1 : 1 + pick(100));
            }
            break;
        default:
            break;
        }
    }

    // The other side of an open trade or duel offers, accepts and confirms
    // too, so that exchanges and duel fights happen.
    void partner_answers(player* p)
    {
        player* q = p->trade_open ? trade_partner(p) : p->duel_open ? duel_partner(p) : nullptr;
        if (q == nullptr || !chance(40)) {
            return;
        }
        static const uint8_t trade[] = {OP_CLI_TRADE_UPDATE, OP_CLI_TRADE_ACCEPT, OP_CLI_TRADE_CONFIRM,
                                        OP_CLI_TRADE_ACCEPT, OP_CLI_TRADE_CONFIRM};
        static const uint8_t duel[] = {OP_CLI_DUEL_OFFER, OP_CLI_DUEL_ACCEPT, OP_CLI_DUEL_CONFIRM,
                                       OP_CLI_DUEL_ACCEPT, OP_CLI_DUEL_CONFIRM};
        uint8_t opcode = p->trade_open ? trade[pick(5)] : duel[pick(5)];
        std::vector<uint8_t> body = full_body(opcode, q);
        process_game_packet(q, body.data(), body.size());
        check("after the partner's " + hex(body));
    }

    // One tick of the whole world, as the loop runs it; every player's
    // output is checked and taken, as a client would read it. Slots the tick
    // freed are filled again.
    void tick(const std::string& when)
    {
        // Marks players as just heard from, as if their clients had sent something. One draw in a
        // hundred leaves the older tick in place.
        for (player* q : g_server.players) {
            if (q != nullptr && chance(99)) {
                q->last_packet_tick = g_server.tick;
            }
        }
        server_tick(&g_server);
        // Emptying each output buffer keeps it from filling up over thousands of bodies. The null
        // test is repeated because the tick may have freed slots.
        for (player* q : g_server.players) {
            if (q != nullptr) {
                take_messages(q);
            }
        }
        check("in the tick " + when);
        for (int slot : NEIGHBOUR_SLOTS) {
            // Refilled with a chance of 30 percent per tick, so gaps last for a while and messages
            // meet slots that were in use a moment ago.
            if (g_server.players[slot] == nullptr && chance(30)) {
                spawn_player(slot);
            }
        }
        // This slot is filled at once, because the test loop uses fuzzer() without testing for
        // null.
        if (fuzzer() == nullptr) {
            spawn_player(FUZZ_SLOT);
        }
    }

    // --- invariants ---

    static bool present_player(int slot)
    {
        return slot >= 0 && slot < MAX_PLAYERS && g_server.players[slot] != nullptr;
    }

    // A failing assert leaves only this method; the test loop learns of it through
    // HasFatalFailure. Limits are therefore asserted before the loops that rely on them: a bad
    // inv_count stops here before it is used as an index.
    void check_player(const player* p, const std::string& when)
    {
        SCOPED_TRACE("player slot " + std::to_string(p->mob.id) + " " + when);
        ASSERT_LE(p->inv_count, MAX_INV_SIZE);
        for (int i = 0; i < p->inv_count; i++) {
            ASSERT_NE(server_item_config(&g_server, p->inventory[i].id), nullptr) << "inventory slot " << i;
            // An entry with amount 0 or less should have been removed, and an underflow would show
            // here as a negative amount.
            ASSERT_GE(p->inventory[i].amount, 1) << "inventory slot " << i;
        }
        ASSERT_LE(p->bank_count, MAX_BANK_SIZE);
        for (int i = 0; i < p->bank_count; i++) {
            ASSERT_NE(server_item_config(&g_server, p->bank[i].id), nullptr) << "bank slot " << i;
            ASSERT_GE(p->bank[i].amount, 1) << "bank slot " << i;
        }
        ASSERT_LE(p->trade_count, MAX_TRADE_SIZE);
        ASSERT_LE(p->duel_count, MAX_DUEL_SIZE);
        ASSERT_LE(p->known_player_count, MAX_KNOWN_PLAYERS);
        ASSERT_LE(p->known_npc_count, MAX_KNOWN_NPCS);
        ASSERT_LE(p->friend_count, MAX_FRIENDS);
        ASSERT_LE(p->ignore_count, MAX_IGNORES);
        ASSERT_LE(p->output_len, PLAYER_BUFFER_SIZE);
        // Both lengths may reach their limit: output_sent equals output_len when everything has
        // gone out, just as path_pos equals path_len at the end of a path.
        ASSERT_LE(p->output_sent, p->output_len);
        ASSERT_LE(p->input_len, PLAYER_BUFFER_SIZE);
        ASSERT_LE(p->mob.path_len, MOB_PATH_MAX);
        ASSERT_LE(p->mob.path_pos, p->mob.path_len);
        ASSERT_TRUE(zone_tile_inside(p->mob.x, p->mob.y)) << p->mob.x << "," << p->mob.y;
        const zone* z = zone_get(p->mob.x, p->mob.y);
        ASSERT_NE(z, nullptr);
        // Finds a move that changed the coordinates without going through player_change_zone: the
        // player would then be listed in its old zone and not in this one.
        ASSERT_NE(std::find(z->players.begin(), z->players.end(), p->mob.id), z->players.end())
            << "not in the zone of its tile";
        // A partner who is leaving stays in its slot until the tick frees
        // it, and that closes this side.
        if (p->trade_open) {
            ASSERT_TRUE(present_player(p->trading_player)) << "a trade window open on a freed slot";
        }
        if (p->duel_open) {
            ASSERT_TRUE(present_player(p->duel_target)) << "a duel window open on a freed slot";
        }
        // One living opponent is enough, an NPC or a player. If both numbers lead to empty slots,
        // the fight should have ended when the opponent was freed.
        if (p->mob.in_combat) {
            bool npc_there = p->mob.combat_npc >= 0 && p->mob.combat_npc < MAX_NPC_SLOTS &&
                             g_server.npcs[p->mob.combat_npc] != nullptr;
            bool player_there = present_player(p->mob.combat_player);
            ASSERT_TRUE(npc_there || player_there)
                << "fighting a freed slot: npc " << p->mob.combat_npc << " player " << p->mob.combat_player;
        }
    }

    void check_npc(const npc* n, const std::string& when)
    {
        SCOPED_TRACE("npc slot " + std::to_string(n->mob.id) + " " + when);
        ASSERT_NE(n->config, nullptr);
        ASSERT_TRUE(zone_tile_inside(n->mob.x, n->mob.y)) << n->mob.x << "," << n->mob.y;
        ASSERT_LE(n->mob.path_len, MOB_PATH_MAX);
        // An NPC in combat must have a player as its opponent; unlike for players, no other kind
        // is accepted.
        if (n->mob.in_combat) {
            ASSERT_TRUE(present_player(n->mob.combat_player))
                << "fighting a freed player slot " << n->mob.combat_player;
        }
    }

    // Walks all slots, not only those the test filled, because the script adds NPCs of its own. A
    // record's id must equal its index, since other records refer to it by that number.
    void check(const std::string& when)
    {
        for (int i = 0; i < MAX_PLAYERS; i++) {
            if (g_server.players[i] != nullptr) {
                ASSERT_EQ(g_server.players[i]->mob.id, i);
                check_player(g_server.players[i], when);
            }
        }
        for (int i = 0; i < MAX_NPC_SLOTS; i++) {
            if (g_server.npcs[i] != nullptr) {
                ASSERT_EQ(g_server.npcs[i]->mob.id, i);
                check_npc(g_server.npcs[i], when);
            }
        }
        // Every script call has to leave the Lua stack as it found it. A single forgotten value
        // would add up over thousands of events, so even a height of 1 fails.
        ASSERT_EQ(script_stack_height(g_server.lua), 0) << when;
    }

    static std::string hex(const std::vector<uint8_t>& b)
    {
        std::ostringstream out;
        // Room for two digits, the blank and the closing zero. The bytes 0A FF come out as "0a ff
        // " with a trailing blank.
        char text[4];
        for (uint8_t c : b) {
            std::snprintf(text, sizeof(text), "%02x ", c);
            out << text;
        }
        return out.str();
    }

    tempdir dir_;
    std::filesystem::path cwd_;
    // The standard fixes the output of this generator for a given seed, so together with pick it
    // gives the same draws on every platform.
    std::mt19937 rng_;
    uint32_t seed_ = 20240611;
    int bodies_ = 20000;
    std::vector<std::pair<uint16_t, uint16_t>> tiles_; // of locs, bounds and ground items
};

TEST_F(DispatchFuzz, RandomBodiesKeepEveryRecordSound)
{
    testing::internal::CaptureStdout();
    // Stops at the first fatal failure, because further messages would run on a damaged record and
    // bury the cause.
    for (int i = 0; i < bodies_ && !HasFatalFailure(); i++) {
        player* p = fuzzer();
        if (chance(4)) {
            // Runs before the body is chosen, so a window opened here already steers next_opcode
            // in the same round.
            scenario(p);
        }
        std::vector<uint8_t> body = next_body(p);
        // Names the body's index, the seed and the bytes; a failure message thus holds what is
        // needed to run the same sequence again.
        std::string what = "body " + std::to_string(i) + " (seed " + std::to_string(seed_) + "): " + hex(body);
        process_packet(p, body.data(), body.size());
        check("after " + what);
        if (!HasFatalFailure()) {
            // p is still usable here because slots are freed in ticks, and the tick comes last in
            // the round.
            partner_answers(p);
        }
        // About one round in seven ends with a tick, so several messages often arrive within the
        // same tick.
        if (!HasFatalFailure() && chance(15)) {
            tick("after " + what);
        }
    }
    // The server's lines and the failure reports were captured together:
    // on a failure the end of them goes to the log.
    std::string out = testing::internal::GetCapturedStdout();
    if (HasFailure()) {
        std::fprintf(stderr, "%s\n", out.substr(out.size() > 6000 ? out.size() - 6000 : 0).c_str());
    }
}

} // namespace
