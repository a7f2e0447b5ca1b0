// Chat commands: which rank may use each word, the answers to bad
// arguments, and what the main commands do to the world, the players and
// (for bans and saves) the database in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "admin.h"
#include "codec.h"
#include "contacts.h"
#include "database.h"
#include "inventory.h"
#include "npc.h"
#include "player.h"
#include "protocol/incoming.h"
#include "protocol/opcodes.h"
#include "script.h"
#include "script_natives.h"
#include "server.h"
#include "stat.h"
#include "support/tempdir.h"
#include "support/world_fixture.h"
#include "util.h"
#include "zone.h"

namespace fs = std::filesystem;

namespace {

using lines = std::vector<std::string>;

// The tile every position in these tests is counted from. Some expected strings spell it out as
// 120 and 500, so a change here must also reach those lines and the relative moves in the table of
// bad arguments.
constexpr int X = 120;
constexpr int Y = 500;

// The values serve as indexes into g_server.item_configs, so ITEM_COINS is 0 and ITEM_AXE is 1.
enum : uint16_t { ITEM_COINS, ITEM_AXE };
// Indexes into entity_configs. They must stay below the ten entries SetUp assigns, and their gaps
// make a sprite taken from the wrong entry show up.
enum : uint16_t { ENTITY_MACE = 3, ENTITY_ROBE = 7, ENTITY_LEGS = 9 };

// Gives each test one player per rank (0, moderator, administrator) and a far-off victim, with a
// database in a temporary folder as the working directory. Tests type a line with run(), then read
// the queued packets with told() or sent(), or compare two world_state() snapshots. Both readers
// empty the queue, so one command's output can be read through only one of them.
class AdminTest : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        cwd_ = fs::current_path();
        // The schema is put in place before the working directory moves and before database_init
        // runs.
        fs::copy_file(fs::path(DHC_SOURCE_DIR) / "world" / "schema.sql", dir_.file("schema.sql"));
        fs::current_path(dir_.path());
        g_server.register_required = 0;
        g_server.hash_params = {1, 64, 1};
        g_server.database.sqlite_filename = dir_.file("players.db").string();
        ASSERT_EQ(database_init(&g_server.database), 0);
        // With this and each player's own multiplier at 1, "advancestat Strength 4000" can be
        // expected to store exactly 4000.
        g_server.xp_multiplier = 1;
        stat_init_xp_table();

        g_server.item_configs[ITEM_COINS].names[0] = "coins";
        g_server.item_configs[ITEM_COINS].name_count = 1;
        // The name holds a blank, while a command argument ends at one, so tests type it as
        // iron_axe.
        g_server.item_configs[ITEM_AXE].names[0] = "iron axe";
        g_server.item_configs[ITEM_AXE].name_count = 1;
        // Makes every axe take a slot of its own, which the tests on free space count on. Coins
        // share one slot.
        g_server.item_configs[ITEM_AXE].not_stackable = 1;
        // All ten entries first get a filler name, so "uniform" has to find its three sprites by
        // name among others.
        g_server.entity_configs.assign(10, entity_config{});
        for (uint16_t i = 0; i < 10; i++) {
            g_server.entity_configs[i].id = i;
            g_server.entity_configs[i].name = "plain";
        }
        g_server.entity_configs[ENTITY_MACE].name = "blackmace";
        g_server.entity_configs[ENTITY_ROBE].name = "redrobe";
        g_server.entity_configs[ENTITY_LEGS].name = "blueplatemaillegs";
        shop_config shop;
        shop.name = "generalstore";
        // One shop only; the openshop test compares the player's open_shop with the address of
        // this element, so the vector must not be resized while a test runs.
        g_server.shop_configs.assign(1, shop);

        // Each player has a different x, so a test can tell from x alone whether somebody was
        // moved: 120, 121, 122 and 200.
        everyone = add_player(1, X, Y);
        moderator = add_player(2, X + 1, Y);
        admin = add_player(3, X + 2, Y);
        victim = add_player(4, 200, 600);
        moderator->rank = RANK_MODERATOR;
        admin->rank = RANK_ADMINISTRATOR;
        // "victim name" is typed as victim_name in commands and shown as "Victim Name" in answers,
        // so it covers both conversions.
        const char* names[] = {"everyone", "moderator", "admin", "victim name"};
        player* all[] = {everyone, moderator, admin, victim};
        for (int i = 0; i < 4; i++) {
            all[i]->username = encode_username(names[i]);
            all[i]->xp_multiplier = 1;
        }
    }

    void TearDown() override
    {
        // NPCs the commands spawned belong to the world, not to the fixture
        for (int i = 0; i < MAX_NPC_SLOTS; i++) {
            npc* n = g_server.npcs[i];
            // An NPC found in npcs_ is owned by the base fixture through a smart pointer, and
            // deleting it here as well would free it twice. The check therefore has to come before
            // world_fixture::TearDown().
            bool owned = std::any_of(npcs_.begin(), npcs_.end(), [n](const auto& u) { return u.get() == n; });
            if (n != nullptr && !owned) {
                delete n;
            }
        }
        database_close(&g_server.database);
        // Without this the next SetUp would record this test's temporary folder as the directory
        // to go back to.
        fs::current_path(cwd_);
        // g_server is global and outlives the test, so what SetUp put there is taken out again for
        // the tests that follow.
        g_server.entity_configs.clear();
        g_server.shop_configs.clear();
        g_server.xp_multiplier = 0;
        world_fixture::TearDown();
    }

    // Runs the line for the player; what it printed is kept in `printed`.
    void run(player* p, const std::string& line)
    {
        // Only one stdout capture can be open at a time, so a test that captures by itself must
        // finish that before it calls run().
        testing::internal::CaptureStdout();
        admin_process_command(p, line.c_str());
        printed = testing::internal::GetCapturedStdout();
    }

    // The chat-box lines queued for the player; its output is emptied.
    static lines told(player* p)
    {
        // Byte 0 of a frame is the opcode and the rest is the text. Frames with other opcodes are
        // dropped from the queue too, so they can't be looked at afterwards.
        lines out;
        for (const auto& frame : take_frames(p)) {
            if (!frame.empty() && frame[0] == OP_SRV_MESSAGE) {
                out.emplace_back(frame.begin() + 1, frame.end());
            }
        }
        return out;
    }

    // Opcodes of everything queued for the player; its output is emptied.
    static std::vector<uint8_t> sent(player* p)
    {
        // An empty frame is listed as 0 instead of being skipped, so a comparison with an exact
        // list still notices it.
        std::vector<uint8_t> out;
        for (const auto& frame : take_frames(p)) {
            out.push_back(frame.empty() ? 0 : frame[0]);
        }
        return out;
    }

    // What a command could change, for every player, to show that a refused
    // or answered command changed nothing else.
    std::vector<int64_t> world_state() const
    {
        // Values are flattened in a fixed order, so two snapshots can be compared with == as long
        // as no player is added in between. A spawned NPC shows through npc_high_water.
        std::vector<int64_t> v = {static_cast<int64_t>(g_server.ground_items.size()), g_server.npc_high_water};
        for (const auto& q : players_) {
            // The inventory and the variables go in by their count only: a new variable changes
            // the snapshot, a new value for an existing one does not. Queued output is not part of
            // it, so callers check output_len themselves. The open shop is compared by address.
            v.insert(v.end(), {q->mob.x, q->mob.y, q->mob.noclip, q->hidden, q->inv_count, q->skulled,
                               q->poison, q->poison_delay, q->poison_immunity, q->design_open, q->removal,
                               q->ban_end_date, static_cast<int64_t>(q->vars.size()), q->xp[SKILL_ATTACK],
                               q->appearance_changed, q->teleported, q->script_busy,
                               reinterpret_cast<intptr_t>(q->open_shop)});
            v.insert(v.end(), std::begin(q->worn_sprites), std::end(q->worn_sprites));
        }
        return v;
    }

    // Holds the schema, the players' database and the Lua script of the reload test.
    tempdir dir_;
    // The directory the test program ran in before SetUp, restored by TearDown.
    fs::path cwd_;
    // Replaced by each run(), so it must be read before the next command.
    std::string printed;
    // These four only point at players held in players_ by the base fixture and must not be
    // deleted here.
    player* everyone = nullptr;
    player* moderator = nullptr;
    player* admin = nullptr;
    player* victim = nullptr;
};

// Each word with the rank it needs: below it nothing happens at all, at it
// (and above) the command acts.
TEST_F(AdminTest, EachCommandNeedsItsRank)
{
    // The number is the lowest rank that may use the word. All rows run on the same fixture, so
    // positions, variables and bans left by one row are still there for the next.
    struct {
        const char* line;
        uint8_t rank;
    } rows[] = {
        {"online", 0},           {"onlinelist", 0},           {"time", 0},
        {"coords", 0},           {"makeover", 0},             {"skull", 0},
        {"kick victim_name", 1}, {"findplayer victim_name", 1}, {"bringplayer victim_name", 1},
        {"uniform", 1},          {"hide", 1},                 {"tele 1 1", 1},
        {"ftele 130 510", 1},    {"sysmes hello", 1},         {"tempban victim_name", 1},
        {"permban victim_name", 1}, {"noclip", 1},            {"give coins 5", 2},
        {"empty", 2},            {"advancestat attack 4000", 2}, {"getvar stage", 2},
        {"setvar stage 3", 2},   {"listvar", 2},              {"openshop generalstore", 2},
        {"addnpc chicken", 2},   {"poison 5", 2},             {"curepoison 5", 2},
    };
    // Indexed by rank, so the order of the three must match the rank values 0, 1 and 2.
    player* by_rank[] = {everyone, moderator, admin};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        for (int rank = 0; rank <= RANK_ADMINISTRATOR; rank++) {
            player* p = by_rank[rank];
            // Clears what would hide or fake an effect. Old output would count as an answer, a
            // victim already marked for removal is left alone by a second kick, and a player
            // already skulled would show no change.
            for (auto& q : players_) {
                take_frames(q.get());
                q->removal = 0;
                q->skulled = 0;
                q->inv_count = 1;                   // something for "empty" to take
                q->inventory[0] = {ITEM_COINS, 1, 0};
            }
            // Ends the tick so that a flag such as appearance_changed, set by an earlier command,
            // does not mask the same change now. The snapshot must come after this.
            end_tick();
            std::vector<int64_t> before = world_state();
            run(p, r.line);
            // For a line without a blank, find gives npos and substr returns the whole line.
            std::string word = std::string(r.line).substr(0, std::string(r.line).find(' '));
            // rfind with position 0 is a test for "starts with". The word is expected on the
            // console for every rank, including those that are refused.
            EXPECT_EQ(printed.rfind("admin command: " + word + "\n", 0), 0u) << printed;
            // A command can show itself in three ways: changed state (noclip), an answer to the
            // typing player (coords), or a packet to the victim (kick).
            bool acted = world_state() != before || p->output_len != 0 || victim->output_len != 0;
            // Checked in both directions: a rank too low must cause nothing, and a sufficient rank
            // must cause something.
            EXPECT_EQ(acted, rank >= r.rank) << "rank " << rank;
        }
    }
}

TEST_F(AdminTest, AWordNoTableKnowsAndAnEmptyLineDoNothing)
{
    // The last two show that the command word is case-sensitive, while item, player, stat and shop
    // names in arguments are matched in any case.
    for (const char* line : {"", "   ", "fly", "Give coins 5", "GIVE coins 5"}) {
        SCOPED_TRACE(line);
        std::vector<int64_t> before = world_state();
        run(admin, line);
        EXPECT_EQ(world_state(), before);
        EXPECT_EQ(admin->output_len, 0);
    }
    // A line of blanks has no word, so not even the console line is printed.
    run(admin, "   ");
    EXPECT_EQ(printed, "");
    // a byte that is not printable cannot start a line of the console
    run(admin, std::string("fly\nremoved player admin"));
    // The word runs up to the first blank, so it is "fly", the newline and "removed". The newline
    // comes out as a question mark and the rest of the line is not printed.
    EXPECT_EQ(printed, "admin command: fly?removed\n");
}

// Every bad argument is answered and nothing else changes.
TEST_F(AdminTest, BadArgumentsAreAnswered)
{
    // An empty list means the command stays silent. The relative moves start from the admin's tile
    // 122, 500: "tele 430 0" aims at x 552 and "tele 0 -501" at y -1. Numbers too big for an int
    // get the usage line, not the one about the world's edge. Long names are cut to fit the
    // answer: 14 characters of text plus 49 of the item name make 63, and 19 plus 12 of the stat
    // name make 31.
    struct {
        const char* line;
        lines said;
    } rows[] = {
        {"kick", {"Usage: kick name_with_spaces"}},
        {"findplayer", {"Usage: findplayer name_with_spaces"}},
        {"bringplayer", {"Usage: bringplayer name_with_spaces"}},
        {"tempban", {"Usage: tempban name_with_spaces"}},
        {"permban", {"Usage: permban name_with_spaces"}},
        {"kick ___", {"Invalid player name: ___"}},
        {"kick a_name_far_too_long_to_be_one", {"Invalid player name: a_name_far_too_long_to_be_one"}},
        {"kick nobody_here", {}},
        {"permban nobody_here", {}},
        {"tele 5", {"Usage: tele relative_x relative_y"}},
        {"tele five 5", {"Usage: tele relative_x relative_y"}},
        {"tele 5 5x", {"Usage: tele relative_x relative_y"}},
        {"tele 430 0", {"That tile is outside the world"}},
        {"tele 0 -501", {"That tile is outside the world"}},
        {"tele 99999999999 0", {"Usage: tele relative_x relative_y"}},
        {"ftele 100", {"Usage: ftele x y"}},
        {"ftele 550 10", {"That tile is outside the world"}},
        {"ftele -1 10", {"That tile is outside the world"}},
        {"ftele 10 750", {"That tile is outside the world"}},
        {"give", {"Usage: give itemname amount"}},
        {"give coins", {"Usage: give itemname amount"}},
        {"give coins lots", {"The amount must be a number from 1 to 2147483647"}},
        {"give coins 0", {"The amount must be a number from 1 to 2147483647"}},
        {"give coins 2147483648", {"The amount must be a number from 1 to 2147483647"}},
        {"give dragon_scale 1", {"No such item: dragon_scale"}},
        {"give an_item_whose_name_goes_on_and_on_and_on_past_the_message 1",
         {"No such item: an_item_whose_name_goes_on_and_on_and_on_past_the"}},
        {"give iron_axe 30", {"Not enough space!"}},
        {"advancestat", {"Usage: advancestat attack 4000"}},
        {"advancestat attack", {"Usage: advancestat attack 4000"}},
        {"advancestat attack much", {"Usage: advancestat attack 4000"}},
        {"advancestat jumping 10", {"Unknown stat name: jumping"}},
        {"advancestat hopscotch_and_skipping_rope 10", {"Unknown stat name: hopscotch_an"}},
        {"getvar", {"Usage: getvar varname"}},
        {"setvar stage", {"Usage: setvar varname value"}},
        {"setvar stage 99999999999", {"Usage: setvar varname value"}},
        {"openshop", {"Usage: openshop varname"}},
        {"openshop nowhere", {"No such shop: nowhere"}},
        {"addnpc", {"Usage: addnpc name"}},
        {"addnpc dragon", {"Warning: npc not found"}},
        {"poison", {}},
        {"poison 256", {"Not a number from 0 to 255: 256"}},
        {"poison -1", {"Not a number from 0 to 255: -1"}},
        {"curepoison lots", {"Not a number from 0 to 255: lots"}},
        {"listvar", {"You have no custom variables"}},
        {"sysmes", {}},
    };
    // One slot is taken, so of 30 slots 29 are free and "give iron_axe 30" fails by one. Nothing
    // may be added in part.
    admin->inv_count = 1;
    admin->inventory[0] = {ITEM_COINS, 1, 0};
    // Starts above 0, so a refused "poison" or "curepoison" that still touched the value would
    // change the snapshot.
    admin->poison = 9;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        std::vector<int64_t> before = world_state();
        run(admin, r.line);
        // Reading the answers also empties the queue, so each row sees only its own.
        EXPECT_EQ(told(admin), r.said);
        EXPECT_EQ(world_state(), before);
        EXPECT_EQ(victim->output_len, 0);
    }
}

// The steps build on each other: each one starts from the tile the last one left.
TEST_F(AdminTest, TeleportsMoveTheTypingOrTheNamedPlayer)
{
    run(moderator, "tele 3 -2");
    // The moderator starts at X + 1, and 3 more gives X + 4.
    EXPECT_EQ(moderator->mob.x, X + 4);
    EXPECT_EQ(moderator->mob.y, Y - 2);
    EXPECT_EQ(moderator->teleported, 1);
    // The full list is compared, so the move must queue this one packet and nothing else.
    EXPECT_EQ(sent(moderator), std::vector<uint8_t>{OP_SRV_WORLD_INFO});

    // A y of 1444 is accepted although 750 is refused in the test of bad arguments, so the valid
    // range of y is not one unbroken span.
    run(moderator, "ftele 300 1444");
    EXPECT_EQ(moderator->mob.x, 300);
    EXPECT_EQ(moderator->mob.y, 1444);

    // The name is matched without regard to case, with the underscore standing for the blank.
    run(moderator, "findplayer Victim_Name");
    EXPECT_EQ(moderator->mob.x, 200);
    EXPECT_EQ(moderator->mob.y, 600);

    // The victim comes to the admin, who has not moved from X + 2.
    run(admin, "bringplayer victim_name");
    EXPECT_EQ(victim->mob.x, X + 2);
    EXPECT_EQ(victim->mob.y, Y);
    EXPECT_TRUE(zone_player_at(&g_server, X + 2, Y));
}

TEST_F(AdminTest, GiveAddsTheNamedItem)
{
    run(admin, "give coins 500");
    run(admin, "give coins 25");
    run(admin, "give Iron_Axe 2");
    // One slot for both gifts of coins (500 + 25 = 525) and one for each of the two axes.
    ASSERT_EQ(admin->inv_count, 3);
    EXPECT_EQ(admin->inventory[0].id, ITEM_COINS);
    EXPECT_EQ(admin->inventory[0].amount, 525);
    EXPECT_EQ(admin->inventory[1].id, ITEM_AXE);
    EXPECT_EQ(admin->inventory[2].id, ITEM_AXE);
    // exactly as many free slots as asked for is enough
    run(admin, "give iron_axe 27");
    EXPECT_EQ(admin->inv_count, MAX_INV_SIZE);
    // An item without room must not end up on the ground either.
    EXPECT_TRUE(g_server.ground_items.empty());
}

TEST_F(AdminTest, AdvancestatAddsExperienceToTheNamedSkill)
{
    run(admin, "advancestat Strength 4000");
    EXPECT_EQ(admin->xp[SKILL_STRENGTH], 4000);
    // The level has to follow the new experience at once; it is read from the table
    // stat_init_xp_table() fills in SetUp.
    EXPECT_EQ(admin->mob.stat_base[SKILL_STRENGTH], stat_level_for_xp(4000));
    // Without this line the one above would also pass if both sides stayed at level 1.
    EXPECT_GT(admin->mob.stat_base[SKILL_STRENGTH], 1);
    run(admin, "advancestat herblaw -100");
    EXPECT_EQ(admin->xp[SKILL_HERBLAW], 0) << "experience never goes below 0";
}

TEST_F(AdminTest, KickAndBansEndTheSessionAndBansLast)
{
    uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // A session of 100 seconds on top of 1000 already played gives at least 1100. The check uses
    // "at least" because the clock may move on meanwhile.
    victim->login_date = now - 100;
    victim->play_time = 1000;
    run(moderator, "kick victim_name");
    EXPECT_EQ(victim->removal, 1);
    EXPECT_EQ(sent(victim), std::vector<uint8_t>{OP_SRV_LOGOUT});
    EXPECT_GE(victim->play_time, 1100u) << "the session counts as played";
    EXPECT_EQ(victim->ban_end_date, 0u);
    run(moderator, "kick victim_name");
    EXPECT_TRUE(sent(victim).empty()) << "a player already leaving is left alone";

    struct {
        const char* line;
        uint32_t seconds;
    } bans[] = {{"tempban victim_name", ADMIN_TEMPBAN_SECONDS}, {"permban victim_name", ADMIN_PERMBAN_SECONDS}};
    for (const auto& b : bans) {
        SCOPED_TRACE(b.line);
        // The kick or ban before left removal at 1, and a player already leaving would be passed
        // over.
        victim->removal = 0;
        // The clock is read on both sides of the command, since a second may pass while it runs;
        // the end date must lie between the two readings plus the length of the ban. It counts
        // from now, so the second ban does not add to the first.
        uint32_t before = static_cast<uint32_t>(std::time(nullptr));
        run(moderator, b.line);
        uint32_t after = static_cast<uint32_t>(std::time(nullptr));
        EXPECT_GE(victim->ban_end_date, before + b.seconds);
        EXPECT_LE(victim->ban_end_date, after + b.seconds);
        EXPECT_EQ(victim->removal, 1);
        EXPECT_EQ(sent(victim), std::vector<uint8_t>{OP_SRV_LOGOUT});
    }
}

// A moderator's commands on another player stop at an equal or higher
// rank; an administrator may act on a moderator.
TEST_F(AdminTest, NobodyActsOnAnEqualOrHigherRank)
{
    // Stands at X + 3, a column of its own, so the check on x below can notice a wrongly carried
    // out "bringplayer".
    player* other = add_player(5, X + 3, Y);
    other->username = encode_username("other mod");
    other->rank = RANK_MODERATOR;
    const char* lines_[] = {"kick admin", "tempban admin", "permban admin", "bringplayer admin",
                            "kick other_mod", "bringplayer other_mod", "permban other_mod"};
    for (const char* line : lines_) {
        SCOPED_TRACE(line);
        run(moderator, line);
        // The refusal goes to the typing player alone; the target's queue is checked to be empty
        // below.
        EXPECT_EQ(told(moderator), lines{"That player's rank is equal to or above yours"});
        for (player* t : {admin, other}) {
            EXPECT_EQ(t->removal, 0);
            EXPECT_EQ(t->ban_end_date, 0u);
            EXPECT_NE(t->mob.x, moderator->mob.x);
            EXPECT_TRUE(sent(t).empty());
        }
    }
    run(admin, "bringplayer other_mod");
    EXPECT_EQ(other->mob.x, admin->mob.x);
    // Throws away what the bring queued, so the next check sees only the logout.
    sent(other);
    run(admin, "kick other_mod");
    EXPECT_EQ(sent(other), std::vector<uint8_t>{OP_SRV_LOGOUT});
}

// saveall writes every loaded character; a ban reaches the database with
// the next save and refuses the next login.
TEST_F(AdminTest, SaveallWritesTheBanAndTheNewTile)
{
    // Builds a separate player that is not part of the world, so a load shows what the database
    // holds and leaves the live victim as it is.
    auto load = [](const char* password) {
        auto q = std::make_unique<player>();
        q->mob.server = &g_server;
        q->username = encode_username("victim name");
        std::strncpy(q->password, password, sizeof(q->password) - 1);
        return q;
    };
    auto first = load("secret1");
    // Nothing has registered this character before; with register_required at 0 the load is still
    // expected to succeed. The later loads use the same password.
    ASSERT_EQ(database_load_player(&g_server.database, first.get()), 0);
    victim->login_date = static_cast<uint32_t>(std::time(nullptr));  // as the login does

    run(admin, "bringplayer victim_name");
    run(moderator, "tempban victim_name");
    run(everyone, "saveall");
    // Read after the refused "saveall" and before the allowed one, which proves that the ban so
    // far exists in memory only.
    auto unsaved = load("secret1");
    database_load_player(&g_server.database, unsaved.get());
    EXPECT_EQ(unsaved->ban_end_date, 0u) << "rank 0 saves nothing";
    // The victim is already marked for removal by the ban but is still loaded, and must be written
    // like the others.
    run(moderator, "saveall");

    auto again = load("secret1");
    // The return value is left unchecked; the test looks at the fields the load filled in.
    database_load_player(&g_server.database, again.get());
    EXPECT_EQ(again->mob.x, X + 2);
    EXPECT_EQ(again->mob.y, Y);
    EXPECT_EQ(again->ban_end_date, victim->ban_end_date);
    // Comparing with the live player alone would also pass if both dates were 0. The 60 seconds
    // leave room for a slow run.
    EXPECT_GT(again->ban_end_date, static_cast<uint32_t>(std::time(nullptr)) + ADMIN_TEMPBAN_SECONDS - 60);
}

TEST_F(AdminTest, CommandsForEveryPlayer)
{
    run(everyone, "online");
    EXPECT_EQ(told(everyone), lines{"There are currently 4 players on this world"});

    run(everyone, "coords");
    EXPECT_EQ(told(everyone), lines{"@que@coords: x = 120, y = 500"});

    run(everyone, "onlinelist");
    // The message still has its opcode at byte 0, so the text starts one byte later.
    std::vector<uint8_t> list = take_message(everyone, OP_SRV_SYSTEM_MESSAGE);
    EXPECT_EQ(std::string(list.begin() + 1, list.end()),
              "@yel@System message: @whi@Everyone, Moderator, Admin, Victim Name");

    run(everyone, "makeover");
    EXPECT_EQ(everyone->design_open, 1);
    EXPECT_EQ(sent(everyone), std::vector<uint8_t>{OP_SRV_SHOW_DESIGN});
    // Reset by hand, so the refused second try can be told from the flag the first one left.
    everyone->design_open = 0;
    everyone->script_busy = 1;
    run(everyone, "makeover");
    EXPECT_EQ(everyone->design_open, 0) << "not while a script holds the player";

    run(everyone, "skull");
    EXPECT_EQ(everyone->skulled, 1);
}

TEST_F(AdminTest, TimeTellsOfTheOwnCharacterUnlessAModeratorNamesAnother)
{
    uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // half a minute off each boundary, so a second passing changes nothing
    everyone->creation_date = now - (2 * 86400 + 30);
    // The time played includes the running session: 7200 + 3630 = 10830 seconds, shown as 3 hours
    // 0 minutes. The session alone gives 1 hour 0 minutes.
    everyone->login_date = now - (3600 + 30);
    everyone->play_time = 7200;
    // 400 days are shown as 365 + 30 + 5, that is 1 year 1 month 5 days.
    victim->creation_date = now - (400 * 86400 + 30);
    // 90 seconds of session and no earlier play make both times 1 minute. The expected text keeps
    // the plural "1 minutes", though hours are written in the singular.
    victim->login_date = now - 90;
    victim->play_time = 0;
    const lines own = {"This character is 2 days 0 minutes old.", "Time played: 3 hours 0 minutes",
                       "This session: 1 hour 0 minutes"};
    const lines victims = {"This character is 1 year 1 month 5 days 0 minutes old.", "Time played: 1 minutes",
                           "This session: 1 minutes"};

    run(everyone, "time");
    EXPECT_EQ(told(everyone), own);
    run(everyone, "time victim_name");
    EXPECT_EQ(told(everyone), own) << "a player of rank 0 only learns of the own character";

    // Gives the moderator the same dates, so the expected lines in "own" serve for both players.
    moderator->creation_date = everyone->creation_date;
    moderator->login_date = everyone->login_date;
    moderator->play_time = everyone->play_time;
    run(moderator, "time victim_name");
    EXPECT_EQ(told(moderator), victims);
    run(moderator, "time");
    EXPECT_EQ(told(moderator), own);
    run(moderator, "time nobody_here");
    EXPECT_TRUE(told(moderator).empty());
}

TEST_F(AdminTest, ModeratorToggles)
{
    run(moderator, "hide");
    EXPECT_EQ(moderator->hidden, 1);
    run(moderator, "hide");
    EXPECT_EQ(moderator->hidden, 0);
    // Both answers are read together, so their order matters as well.
    EXPECT_EQ(told(moderator), (lines{"You are now hidden from players. Your chat will not be visible",
                                      "You are now visible to players."}));
    run(moderator, "noclip");
    EXPECT_EQ(moderator->mob.noclip, 1);
    run(moderator, "noclip");
    EXPECT_EQ(moderator->mob.noclip, 0);
    EXPECT_EQ(told(moderator), (lines{"Noclipping on", "Noclipping off"}));

    // Fills a slot the uniform has no sprite for, to show that the command clears it.
    moderator->worn_sprites[7] = 12;
    run(moderator, "uniform");
    // Sprites are stored as the entity id plus 1, which leaves 0 for an empty slot: the mace with
    // id 3 is stored as 4.
    EXPECT_EQ(moderator->worn_sprites[4], ENTITY_MACE + 1);
    EXPECT_EQ(moderator->worn_sprites[6], ENTITY_ROBE + 1);
    EXPECT_EQ(moderator->worn_sprites[2], ENTITY_LEGS + 1);
    EXPECT_EQ(moderator->worn_sprites[7], 0);
    EXPECT_EQ(moderator->appearance_changed, 1);

    // One missing name out of three is enough for the command to refuse as a whole.
    g_server.entity_configs[ENTITY_ROBE].name = "greenrobe";
    // Clears appearance_changed from the first "uniform"; otherwise the last check could not tell
    // whether the refused one set it.
    end_tick();
    run(moderator, "uniform");
    EXPECT_EQ(told(moderator), lines{"The uniform's sprites are not in this world's definitions"});
    EXPECT_EQ(moderator->appearance_changed, 0);
}

TEST_F(AdminTest, SysmesGoesToEveryPlayerWithItsBlanks)
{
    // Everything after the first blank is the message, so the double blank and the one at the end
    // must arrive unchanged. The sender receives it too.
    run(moderator, "sysmes the  bridge is open ");
    for (player* q : {everyone, moderator, admin, victim}) {
        std::vector<uint8_t> m = take_message(q, OP_SRV_SYSTEM_MESSAGE);
        EXPECT_EQ(std::string(m.begin() + 1, m.end()), "@yel@System message: @whi@the  bridge is open ");
    }
}

TEST_F(AdminTest, VariablesPoisonShopsAndTheEmptyInventory)
{
    run(admin, "setvar stage 3");
    run(admin, "setvar Door 1");
    run(admin, "getvar STAGE");
    run(admin, "getvar missing");
    run(admin, "listvar");
    // Lookup ignores case and "getvar" repeats the name as typed, while "listvar" shows the stored
    // spelling. A variable that was never set reads as 0.
    EXPECT_EQ(told(admin), (lines{"@que@STAGE=3", "@que@missing=0", "@que@stage=3", "@que@Door=1"}));
    run(admin, "setvar stage 0");
    EXPECT_EQ(player_get_var(admin, "stage"), 0);
    // Setting a variable to 0 takes it out of the list, so only Door remains.
    EXPECT_EQ(admin->vars.size(), 1u);

    run(admin, "poison 20");
    EXPECT_EQ(admin->poison, 20);
    EXPECT_EQ(admin->poison_delay, ADMIN_POISON_DELAY);
    // Without a number the cure grants no immunity; with one, as below, the number becomes the
    // immunity.
    run(admin, "curepoison");
    EXPECT_EQ(admin->poison, 0);
    EXPECT_EQ(admin->poison_immunity, 0);
    admin->poison = 20;
    run(admin, "curepoison 10");
    EXPECT_EQ(admin->poison, 0);
    EXPECT_EQ(admin->poison_immunity, 10);

    run(admin, "openshop GeneralStore");
    EXPECT_EQ(admin->open_shop, &g_server.shop_configs[0]);

    g_server.item_configs[ITEM_AXE].wear_flags = 16;
    g_server.item_configs[ITEM_AXE].bonus_power = 5;
    admin->inv_count = 2;
    admin->inventory[0] = {ITEM_COINS, 100, 0};
    // The last field marks the axe as worn; the coins have 0 there.
    admin->inventory[1] = {ITEM_AXE, 1, 1};
    // The inventory was written directly, so the bonuses must be worked out by hand. The axe adds
    // 5 to a base of 1, which gives 6.
    player_recalc_equipment(admin);
    ASSERT_EQ(admin->bonus_power, 6);
    run(admin, "empty");
    EXPECT_EQ(admin->inv_count, 0);
    EXPECT_EQ(admin->inventory_changed, 1);
    EXPECT_EQ(admin->bonus_power, 1) << "what was worn went with the rest";
}

TEST_F(AdminTest, AddnpcSpawnsOnTheTypingPlayersTile)
{
    run(admin, "addnpc Chicken");
    int slot = -1;
    // No other NPC is added in this test, so the one slot in use is the spawned chicken. TearDown
    // deletes it.
    for (int i = 0; i < g_server.npc_high_water; i++) {
        if (g_server.npcs[i] != nullptr) {
            slot = i;
        }
    }
    ASSERT_NE(slot, -1);
    npc* n = g_server.npcs[slot];
    EXPECT_EQ(n->config, &g_server.npc_configs[NPC_CHICKEN]);
    EXPECT_EQ(n->mob.x, admin->mob.x);
    EXPECT_EQ(n->mob.y, admin->mob.y);
    EXPECT_TRUE(zone_npc_at(&g_server, admin->mob.x, admin->mob.y, false));
}

// The reload runs the old script's shutdown, starts the script again and
// lets every player and NPC go.
TEST_F(AdminTest, ReloadStartsTheScriptAgainAndFreesEveryone)
{
    // The script opens shutdown.txt by a relative path, which lands in dir_ because SetUp made it
    // the working directory. The file's existence is the proof that the old script was shut down.
    dir_.write("lua/script.lua", R"(
function script_engine_shutdown()
  local f = io.open("shutdown.txt", "a")
  f:write("down\n")
  f:close()
end
)");
    testing::internal::CaptureStdout();
    g_server.lua = script_init(&g_server);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(g_server.lua, nullptr);
    // Marks a player and an NPC as held by a script, so the test can see the reload let them go.
    victim->script_busy = 1;
    npc* n = add_npc(7, X, Y + 3);
    n->busy = 1;

    run(everyone, "reload");
    EXPECT_FALSE(fs::exists(dir_.file("shutdown.txt"))) << "not for rank 0";
    run(moderator, "reload");
    EXPECT_TRUE(fs::exists(dir_.file("shutdown.txt")));
    // Only checked for null, since a new state may get the address of the one just closed.
    EXPECT_NE(g_server.lua, nullptr);
    EXPECT_EQ(victim->script_busy, 0);
    EXPECT_EQ(n->busy, 0);
    for (player* q : {everyone, moderator, admin, victim}) {
        EXPECT_EQ(told(q), lines{"@red@Script engine reloaded"});
    }

    // A new script that fails keeps the old one, and the moderator hears so.
    lua_State* running = g_server.lua;
    // The unfinished parameter list is a Lua syntax error, so the new script cannot load.
    dir_.write("lua/script.lua", "function script_engine_shutdown(\n");
    run(moderator, "reload");
    EXPECT_EQ(g_server.lua, running);
    EXPECT_EQ(told(moderator), lines{"The script engine could not be restarted; the old one goes on"});
    // Only the moderator hears of the failure; the other players are not told of a reload that did
    // not happen.
    EXPECT_TRUE(told(victim).empty());
    // Takes over the state for the rest of the test body. The global is cleared next, so TearDown
    // does not find a pointer to a closed state.
    script_state_ptr owned(g_server.lua);
    g_server.lua = nullptr;
}

// The client's chat command message reaches the commands.
TEST_F(AdminTest, TheCommandMessageRunsTheCommand)
{
    std::string line = "ftele 140 520";
    // The message is the opcode followed by the text, with no terminating zero; its length is
    // passed separately. This goes through the packet handler instead of run(), so it needs its
    // own capture.
    std::vector<uint8_t> msg = {OP_CLI_ADMIN_COMMAND};
    msg.insert(msg.end(), line.begin(), line.end());
    testing::internal::CaptureStdout();
    process_game_packet(moderator, msg.data(), msg.size());
    // An exact match: the console gets the command word without its arguments.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "admin command: ftele\n");
    EXPECT_EQ(moderator->mob.x, 140);
    EXPECT_EQ(moderator->mob.y, 520);
}

} // namespace
