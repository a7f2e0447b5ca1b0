// The windows against the real server on the sample world, each client on
// the sample archives and SDL's dummy driver, driven by its own mouse and
// keys (menus picked from the rendered view, windows clicked at their
// layouts' places; only the longer walks go as walk messages along the
// route finder's path): the bank (the road's five coins in, three back out),
// the general store (a pot bought for a coin and sold back), a trade of the
// tinderbox for the cooked meat and a duel without retreat between two
// clients, and the Additional options window saving options.ini. The
// second client of a trade or duel is this program again in a process of
// its own (the client game is one per process), started with its part in
// the environment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fenclient.h"
#include "game/client_game.h"
#include "game_character.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "platform.h"
#include "panel.h"
#include "play_client.h"
#include "play_map.h"
#include "sample_world.h"
#include "scene.h"
#include "surface.h"
#include "ui/additional_options.h"
#include "ui/menu.h"
#include "ui/tabs.h"
#include "utility.h"

extern char** environ;

namespace {

constexpr int COINS = 10;
constexpr int ROAD_COINS_X = 122, ROAD_COINS_Y = 462;   // five coins on the road
constexpr int BANK_DOOR_X = 104, BANK_DOOR_Y = 442;     // its south wall, direction 0
constexpr int BOOTH_X = 104, BOOTH_Y = 439;
constexpr int STORE_DOOR_X = 130, STORE_DOOR_Y = 442;   // the general store's south wall
constexpr int WAIT_S = 60;                              // a game event, under load
constexpr int FIGHT_S = 120;                            // a duel to the death
constexpr const char* PASSWORD = "windows12";

const play_defs& defs()
{
    return play_definitions(DHC_SOURCE_DIR);
}

// Every line the client logs: the chat box's lines go there too.
std::vector<std::string> g_lines;

// The second client's lines go to its log too, and with DHC_E2E_ECHO set
// the first one's to the output.
bool g_echo = std::getenv("DHC_E2E_ECHO") != nullptr;

void capture(int, const char* text)
{
    g_lines.emplace_back(text);
    if (g_echo) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

// The lines so far, for failure messages.
std::string lines()
{
    std::string out = "client lines:\n";
    for (const std::string& l : g_lines)
        out += l;
    return out;
}

// One statement on the server's database; the first column of the first
// row (0 without rows), or -1 when it failed.
long long sql(const std::filesystem::path& db, const std::string& statement)
{
    sqlite3* conn = nullptr;
    long long out = -1;
    if (sqlite3_open(db.c_str(), &conn) == SQLITE_OK) {
        sqlite3_busy_timeout(conn, 5000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(conn, statement.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(st);
            out = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : rc == SQLITE_DONE ? 0 : -1;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(conn);
    return out;
}

std::string player_row(const std::string& name)
{
    return "(SELECT id FROM players WHERE lower(username) = lower('" + name + "'))";
}

long long stored(const std::filesystem::path& db, const std::string& table, const std::string& name, int item)
{
    return sql(db, "SELECT COALESCE(SUM(amount), 0) FROM " + table + " WHERE player_id = " + player_row(name) +
                       " AND item_id = " + std::to_string(item));
}

// The amount once the server's save of a logout has reached the database,
// or what it holds after the time.
long long saved(const std::filesystem::path& db, const std::string& table, const std::string& name, int item,
                long long expected)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(WAIT_S);
    long long got = stored(db, table, name, item);
    while (got != expected && std::chrono::steady_clock::now() < end) {
        usleep(50000);
        got = stored(db, table, name, item);
    }
    return got;
}

// A real client: the game on the sample archives, logged in to the server
// with a character made before, stepped and clicked as its loop does it.
class player_client {
  public:
    explicit player_client(const std::string& options_extra = "") : game_("", options_extra)
    {
        fen = game_.fen;
        if (!fen)
            return;
        host_ = fen->host;
        host_.log = capture;
        utility_set_host(&host_);
    }
    ~player_client()
    {
        if (fen)
            utility_set_host(&fen->host);
    }
    player_client(const player_client&) = delete;
    player_client& operator=(const player_client&) = delete;

    const std::string& error() const { return game_.error; }
    const std::filesystem::path& dir() const { return game_.dir(); }

    bool log_in(int port, const test_rsa_key& key, const std::string& name)
    {
        std::snprintf(fen->server_host, sizeof fen->server_host, "127.0.0.1");
        fen->server_port = port;
        std::snprintf(fen->server_rsa_exponent, sizeof fen->server_rsa_exponent, "%s", key.public_exponent.c_str());
        std::snprintf(fen->server_rsa_modulus, sizeof fen->server_rsa_modulus, "%s", key.modulus.c_str());
        fenclient_login(fen, name.c_str(), PASSWORD, 0);
        if (fen->logged_in != 1)
            return false;
        if (!until([&] { return fen->inventory_item_count > 0 && fen->local_player != nullptr; }))
            return false;
        steps(50);
        if (fen->welcome_shown)
            click(5, 5);                     // above the box, beside it: it closes
        return fen->welcome_shown == 0;
    }

    // The game's update steps with the loop's short sleeps between them.
    void steps(int count)
    {
        for (int i = 0; i < count; i++) {
            fenclient_update(fen);
            usleep(2000);
        }
    }
    bool until(const std::function<bool()>& done, int seconds = WAIT_S)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < end)
            steps(1);
        return done();
    }

    // The mouse moved to (x, y) and one whole frame there.
    void frame_at(int x, int y)
    {
        fenclient_mouse_moved(fen, x, y);
        fenclient_update(fen);
        fenclient_draw(fen);
    }
    // A press of the button (1 left, 3 right) at (x, y): the update step
    // takes it, the frame's interface layer handles it, then it comes up.
    void click(int x, int y, int button = 1)
    {
        fenclient_mouse_moved(fen, x, y);
        fenclient_mouse_pressed(fen, x, y, button);
        fenclient_update(fen);
        fenclient_draw(fen);
        fenclient_mouse_released(fen, x, y, button);
        fenclient_update(fen);
    }

    // Looks over the view for a spot whose menu has the action on the
    // target (its name), opens the menu there with the right button and
    // chooses it.
    bool choose_in_view(const std::string& action, const std::string& target)
    {
        return choose_in_view([&](const menu_item& m) {
            return action == m.action && std::string(m.target).find(target) != std::string::npos;
        });
    }
    bool choose_in_view(const std::function<bool(const menu_item&)>& fits)
    {
        auto offered = [&] {
            for (int i = 0; i < fen->menu_count; ++i) {
                if (fits(fen->menu_items[i]))
                    return true;
            }
            return false;
        };
        const int cx = fen->surface->width / 2, cy = fen->surface->height / 3;
        for (int r = 0; r < 160; r += 6) {
            for (int y = cy - r; y <= cy + r; y += 6) {
                for (int x = cx - r; x <= cx + r; x += 6) {
                    if (std::abs(x - cx) != r && std::abs(y - cy) != r)
                        continue;                  // the ring's edge only
                    if (y < 20 || y > fen->surface->height - 80)
                        continue;
                    frame_at(x, y);
                    if (offered())
                        return choose_in_menu(x, y, fits);

                }
            }
        }
        return false;
    }

    // Opens the menu at (x, y) with the right button and clicks its first
    // row that fits.
    bool choose_in_menu(int x, int y, const std::function<bool(const menu_item&)>& fits)
    {
        click(x, y, 3);
        if (!fen->menu_open)
            return false;
        for (int row = 0; row < fen->menu_count; ++row) {
            if (fits(fen->menu_items[fen->menu_order[row]])) {
                click(fen->menu_x + 5, fen->menu_y + MENU_ROW_HEIGHT * (row + 1) + 7);
                return fen->menu_open == 0;
            }
        }
        return false;
    }
    bool choose_in_menu(int x, int y, const std::string& action)
    {
        return choose_in_menu(x, y, [&](const menu_item& m) { return action == m.action; });
    }

    int held(int item) const
    {
        int n = 0;
        for (int i = 0; i < fen->inventory_item_count; ++i)
            n += fen->inventory_items[i] == item ? fen->inventory_amounts[i] : 0;
        return n;
    }
    int inventory_slot(int item) const
    {
        for (int i = 0; i < fen->inventory_item_count; ++i)
            if (fen->inventory_items[i] == item)
                return i;
        return -1;
    }
    bool said(const std::string& text) const
    {
        for (const std::string& l : g_lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

    play_tile here() const
    {
        return play_tile{fen->local_tile_x + fen->region_origin_x, fen->local_tile_y + fen->region_origin_y};
    }
    // Walks to the nearest tile where goal holds, along the route the walk
    // message carries.
    bool walk(const std::function<bool(int, int)>& goal)
    {
        const play_tile from = here();
        if (goal(from.first, from.second))
            return true;
        std::vector<play_tile> route = play_map_route(from, goal);
        if (route.empty() || route.size() > 25) {
            ADD_FAILURE() << "no route from " << from.first << "," << from.second << ": " << route.size();
            return false;
        }
        packet_stream_new_packet(fen->packet_stream, OP_CLI_WALK_TILE);
        packet_stream_put_short(fen->packet_stream, from.first);
        packet_stream_put_short(fen->packet_stream, from.second);
        for (const play_tile& t : route) {
            packet_stream_put_byte(fen->packet_stream, t.first - from.first);
            packet_stream_put_byte(fen->packet_stream, t.second - from.second);
        }
        packet_stream_end_packet(fen->packet_stream);
        return until([&] { return here() == route.back(); });
    }
    // Opens the shut door on the bound (in view) from its menu, and marks it
    // open on the route finder's map.
    bool open_door(int x, int y)
    {
        if (!choose_in_view([&](const menu_item& m) {
                return std::string(m.action) == "Open" && m.x + fen->region_origin_x == x &&
                       m.y + fen->region_origin_y == y;
            })) {
            ADD_FAILURE() << "no door to open in view at " << x << "," << y;
            return false;
        }
        const bool open = until([&] { return door_open(x, y); });
        if (open)
            play_map_set_bound(x, y, 0, defs().bound("doorframe"));
        return open;
    }
    // Whether the client shows the door on the bound open.
    bool door_open(int x, int y) const
    {
        for (int i = 0; i < fen->wall_object_count; ++i) {
            const wall_object_instance& w = fen->wall_objects[i];
            if (w.x + fen->region_origin_x == x && w.y + fen->region_origin_y == y && w.id == defs().bound("doorframe"))
                return true;
        }
        return false;
    }
    // Clicks the option menu's entry (the script's choices, top left).
    bool answer(const std::string& option)
    {
        for (int i = 0; i < fen->option_menu_count; ++i) {
            if (option == fen->option_menu_entries[i]) {
                click(3, 6 + 12 * i);
                return fen->option_menu_shown == 0;
            }
        }
        return false;
    }

    // Typed keys as the window's text events bring them, then Enter.
    void type(const std::string& text)
    {
        for (char ch : text)
            fenclient_key_pressed(fen, ch, ch);
        fenclient_key_pressed(fen, 13, 13);
    }

    // Options tab, "Click here to logout", and the server's goodbye.
    bool log_out()
    {
        open_options_tab();
        click(fen->surface->width - 190, options_line(true) - 4);
        return until([&] { return fen->logged_in == 0; });
    }
    // The Options tab opens as the mouse passes over its icon.
    void open_options_tab()
    {
        frame_at(fen->surface->width - 184, 10);
        frame_at(fen->surface->width - 184, 40);
    }
    // Baseline of the Options tab's "Additional options..." line, or of its
    // logout line, in the tall or the short arrangement.
    int options_line(bool logout) const
    {
        const bool tall = fen->surface->height >= 331;
        const int sound = fen->options->members && !fen->options->lowmem ? 15 : 0;
        const int additional = (tall ? 66 : 51) + 30 + sound;
        return logout ? additional + (tall ? 110 + 80 : 30 + 73) : additional;
    }

    fenclient* fen = nullptr;

  private:
    client_game game_;
    engine_host host_;
};

// The parts a second client plays, named by DHC_E2E_PEER.
constexpr const char* PEER_TRADE = "trade";
constexpr const char* PEER_DUEL = "duel";

// The sample world's server for the suite, and the characters the tests
// log in with, made by a scripted client before the game clients come.
class windows_e2e : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        server_ = new sample_server;
        std::string error;
        if (!server_->start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error))
            failure_ = error;
        else if (!play_map_load(server_->dir().str(), &error))
            failure_ = error;
        else if (client_game_archives(&error).empty())
            failure_ = error;
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(failure_.empty()) << failure_;
        g_lines.clear();
    }
    // A second client still running after a failure is stopped.
    void TearDown() override
    {
        if (peer_pid_ > 0) {
            kill(peer_pid_, SIGKILL);
            waitpid(peer_pid_, nullptr, 0);
        }
    }

    sample_server& server() { return *server_; }
    std::filesystem::path db() const { return server_->dir().path() / "players.sqlite"; }

    // A new character with the design accepted and the starting kit (bronze
    // axe, tinderbox, cooked meat), logged out again.
    void make_character(const std::string& name)
    {
        play_client c(server_->key(), defs());
        ASSERT_EQ(c.log_in(server_->port(), name, PASSWORD), 0) << server_->output();
        ASSERT_TRUE(c.accept_design());
        ASSERT_TRUE(c.wait([&] { return c.inventory.size() == 3; })) << server_->output();
        ASSERT_TRUE(c.log_out());
    }

    // Starts this program as the second client, its part given; its output
    // goes to a file beside the database.
    pid_t start_peer(const std::string& part, const std::string& name, const std::string& partner,
                     int width = 0, int height = 0)
    {
        const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string log = (server_->dir().path() / ("peer-" + part + ".log")).string();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "GTEST_", 6) != 0)   // its own filter and output
                env.emplace_back(*e);
        std::string archives_error;
        env.push_back("DHC_E2E_PEER=" + part);
        env.push_back("DHC_E2E_NAME=" + name);
        env.push_back("DHC_E2E_PARTNER=" + partner);
        env.push_back("DHC_E2E_PORT=" + std::to_string(server_->port()));
        env.push_back("DHC_E2E_EXPONENT=" + server_->key().public_exponent);
        env.push_back("DHC_E2E_MODULUS=" + server_->key().modulus);
        env.push_back("DHC_E2E_MAP=" + server_->dir().str());
        env.push_back("DHC_E2E_WIDTH=" + std::to_string(width));
        env.push_back("DHC_E2E_HEIGHT=" + std::to_string(height));
        env.push_back("DHC_CLIENT_ARCHIVES=" + client_game_archives(&archives_error).string());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=windows_e2e_peer.*";
        std::vector<char*> argv = {const_cast<char*>(exe.c_str()), filter.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        peer_log_ = log;
        peer_pid_ = pid;
        return pid;
    }
    // Waits for the second client to end (it is stopped after the time);
    // true when it passed.
    bool peer_passed(pid_t pid, player_client* keep_stepping, int seconds = WAIT_S)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                peer_pid_ = -1;
                return false;
            }
            if (keep_stepping && keep_stepping->fen->logged_in)
                keep_stepping->steps(1);
            else
                usleep(20000);
        }
        peer_pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::string peer_output() const
    {
        std::ifstream in(peer_log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A trade between two clients whose windows are width x height (0 for
    // the start size).
    void trade(const std::string& a_name, const std::string& b_name, int width, int height);

    inline static sample_server* server_ = nullptr;
    inline static std::string failure_;
    std::string peer_log_;
    pid_t peer_pid_ = -1;
};

// ---- the windows' layouts, as the client places them on its surface ----

struct corner {
    int x = 0;
    int y = 0;
};

corner shop_corner(const fenclient* fen)
{
    return {fen->surface->width / 2 - 204, fen->surface->height / 2 - 129};
}

// The offer and confirm windows have a large layout and one for surfaces
// under 490 x 294.
bool small_transaction(const fenclient* fen)
{
    return fen->surface->width < 490 || fen->surface->height < 294;
}

corner transaction_corner(const fenclient* fen)
{
    if (small_transaction(fen))
        return {fen->surface->width / 2 - 160, fen->surface->height / 2 - 102};
    return {fen->surface->width / 2 - 234, fen->surface->height / 2 - 137};
}

// The centre of an inventory cell in the offer window's own inventory grid.
void offer_inventory_cell(const fenclient* fen, int slot, int* x, int* y)
{
    const corner c = transaction_corner(fen);
    const bool small = small_transaction(fen);
    const int w = small ? 39 : 49, h = small ? 27 : 34;
    *x = c.x + (small ? 122 : 216) + w * (slot % 5) + w / 2;
    *y = c.y + (small ? 14 : 30) + h * (slot / 5) + h / 2;
}

// The offer window's Accept and its "No retreating" box, the confirm
// window's Accept.
corner offer_accept(const fenclient* fen)
{
    const corner c = transaction_corner(fen);
    return small_transaction(fen) ? corner{c.x + 156, c.y + 183} : corner{c.x + 250, c.y + 248};
}

corner no_retreat_box(const fenclient* fen)
{
    const corner c = transaction_corner(fen);
    return small_transaction(fen) ? corner{c.x + 56, c.y + 132} : corner{c.x + 98, c.y + 226};
}

corner confirm_accept(const fenclient* fen)
{
    if (small_transaction(fen))
        return {fen->surface->width / 2 - 160 + 38, fen->surface->height / 2 - 110 + 194};
    return {fen->surface->width / 2 - 234 + 130, fen->surface->height / 2 - 137 + 248};
}

TEST_F(windows_e2e, coins_from_the_road_go_into_the_bank_and_three_come_back)
{
    make_character("Saver Cee");
    player_client a;
    ASSERT_NE(a.fen, nullptr) << a.error();
    fenclient* fen = a.fen;
    ASSERT_TRUE(a.log_in(server().port(), server().key(), "Saver Cee")) << server().output();

    // the road's coins, taken from their menu
    const int before = a.held(COINS);
    ASSERT_TRUE(a.walk([](int x, int y) { return x == ROAD_COINS_X && y == ROAD_COINS_Y + 2; }));
    a.steps(50);
    ASSERT_TRUE(a.choose_in_view([&](const menu_item& m) {
        return std::string(m.action) == "Take" && m.x + fen->region_origin_x == ROAD_COINS_X &&
               m.y + fen->region_origin_y == ROAD_COINS_Y;
    })) << "no coins in view";
    ASSERT_TRUE(a.until([&] { return a.held(COINS) == before + 5; })) << server().output();

    // the bank door, then the booth, each from its menu
    ASSERT_TRUE(a.walk([](int x, int y) { return x == BANK_DOOR_X && y == BANK_DOOR_Y + 2; }));
    ASSERT_TRUE(a.open_door(BANK_DOOR_X, BANK_DOOR_Y)) << server().output();
    ASSERT_TRUE(a.walk([](int x, int y) { return y < BANK_DOOR_Y && play_map_reaches_loc(x, y, BOOTH_X, BOOTH_Y); }));
    a.steps(50);
    ASSERT_TRUE(a.choose_in_view([&](const menu_item& m) {
        return std::string(m.action) == "Use" && m.x + fen->region_origin_x == BOOTH_X &&
               m.y + fen->region_origin_y == BOOTH_Y;
    })) << "no booth in view";
    ASSERT_TRUE(a.until([&] { return fen->option_menu_shown != 0; })) << server().output();
    ASSERT_STREQ(fen->option_menu_entries[0], "Yes please");

    // "Yes please" by a click on it; the script's line for the player comes
    // back over its head as it was written
    ASSERT_TRUE(a.answer("Yes please"));
    ASSERT_TRUE(a.until([&] { return fen->local_player->chat_timer != 0; })) << server().output();
    EXPECT_STREQ(fen->local_player->chat_text, "Yes please");
    ASSERT_TRUE(a.until([&] { return fen->bank_shown != 0; })) << server().output();

    // the window: select the coins (listed after the banked items), deposit Five
    ASSERT_EQ(fen->surface->width, 512);
    auto banked = [&] {
        for (int i = 0; i < fen->bank_item_count; ++i)
            if (fen->bank_items[i] == COINS)
                return fen->bank_amounts[i];
        return 0;
    };
    auto select_coins = [&] {
        int slot = -1;
        for (int i = 0; i < fen->bank_view_count; ++i) {
            if (fen->bank_view_items[i] == COINS)
                slot = i;
        }
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, 48);
        a.click(52 + 7 + 49 * (slot % 8) + 24, 3 + 28 + 34 * (slot / 8) + 17);
        ASSERT_EQ(fen->bank_selected_item, COINS);
    };
    const int banked_before = banked();
    const int carried = a.held(COINS);
    select_coins();
    a.click(272 + 35, 266 + 5);          // "Five" of the deposit row
    ASSERT_TRUE(a.until([&] { return banked() == banked_before + 5; })) << server().output();
    EXPECT_EQ(a.held(COINS), carried - 5);

    // "X" of the withdraw row, then 3 typed and Enter
    select_coins();      // the entry moved among the banked ones
    a.click(272 + 112, 241 + 5);
    ASSERT_EQ(fen->offer_x_shown, 1);
    a.type("3");
    a.frame_at(0, 0);
    EXPECT_EQ(fen->bank_last_withdraw_x, 3);
    ASSERT_TRUE(a.until([&] { return banked() == banked_before + 2; })) << server().output();
    EXPECT_EQ(a.held(COINS), carried - 2);
    EXPECT_EQ(fen->bank_shown, 1);

    // the bank's close, then the logout; the database holds the two
    a.click(52 + 400, 3 + 5);            // "Close window"
    ASSERT_EQ(fen->bank_shown, 0);
    ASSERT_TRUE(a.log_out()) << server().output();
    EXPECT_EQ(saved(db(), "players_bank", "Saver Cee", COINS, banked_before + 2), banked_before + 2);
    EXPECT_EQ(stored(db(), "players_inventory", "Saver Cee", COINS), carried - 2);
}

// The general store: its door and the shopkeeper chosen from their menus,
// "Yes please" clicked; in the window the pot is selected in the grid,
// bought by a click on its buy line and sold back by one on its sell line.
// The stock the window shows goes 5, 4, 5, the coin is gone, and the
// database holds the inventory without the pot after the logout.
TEST_F(windows_e2e, a_pot_bought_for_a_coin_and_sold_back_leaves_the_stock_as_it_was)
{
    const int pot = defs().item("pot");
    ASSERT_GE(pot, 0);
    make_character("Shopper Dee");
    // three coins to spend, in the character's own slot after the kit
    ASSERT_EQ(sql(db(), "INSERT INTO players_inventory (player_id, slot, item_id, amount) VALUES (" +
                            player_row("Shopper Dee") + ", 3, 10, 3)"),
              0);

    player_client a;
    ASSERT_NE(a.fen, nullptr) << a.error();
    fenclient* fen = a.fen;
    ASSERT_TRUE(a.log_in(server().port(), server().key(), "Shopper Dee")) << server().output();
    ASSERT_EQ(a.held(COINS), 3);

    ASSERT_TRUE(a.walk([](int x, int y) { return x == STORE_DOOR_X && y == STORE_DOOR_Y + 2; }));
    ASSERT_TRUE(a.open_door(STORE_DOOR_X, STORE_DOOR_Y)) << server().output();
    ASSERT_TRUE(a.walk([](int x, int y) { return x == STORE_DOOR_X && y == STORE_DOOR_Y - 1; }));
    a.steps(50);
    for (int attempt = 0; attempt < 5 && !fen->option_menu_shown; attempt++) {
        ASSERT_TRUE(a.choose_in_view("Talk-to", "Shopkeeper")) << "no shopkeeper in view";
        a.until([&] { return fen->option_menu_shown != 0; }, 10);
    }
    ASSERT_TRUE(a.answer("Yes please"));
    ASSERT_TRUE(a.until([&] { return fen->shop_shown != 0; })) << server().output();

    int slot = -1;
    for (int i = 0; i < FENCLIENT_SHOP_SLOTS; ++i)
        if (fen->shop_items[i] == pot)
            slot = i;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(fen->shop_stock[slot], 5);
    const corner c = shop_corner(fen);
    a.click(c.x + 7 + 49 * (slot % 8) + 24, c.y + 28 + 34 * (slot / 8) + 17);
    ASSERT_EQ(fen->shop_selected_item, pot);

    a.click(c.x + 350, c.y + 210);        // "Click here to buy"
    ASSERT_TRUE(a.until([&] { return a.held(pot) == 1; })) << server().output();
    EXPECT_TRUE(a.until([&] { return fen->shop_stock[slot] == 4; }));
    EXPECT_EQ(a.held(COINS), 2);
    EXPECT_EQ(fen->shop_items[slot], pot);

    a.click(c.x + 50, c.y + 235);         // "Click here to sell"
    ASSERT_TRUE(a.until([&] { return a.held(pot) == 0; })) << server().output();
    EXPECT_TRUE(a.until([&] { return fen->shop_stock[slot] == 5; }));
    EXPECT_EQ(a.held(COINS), 2);          // a pot fetches nothing

    a.click(c.x + 380, c.y + 6);          // "Close window"
    EXPECT_EQ(fen->shop_shown, 0);
    ASSERT_TRUE(a.log_out()) << server().output();
    EXPECT_EQ(saved(db(), "players_inventory", "Shopper Dee", COINS, 2), 2);
    EXPECT_EQ(stored(db(), "players_inventory", "Shopper Dee", pot), 0);
}

// Options tab, "Additional options...", "Remember password" clicked off and
// on again, "Save and close": options.ini keeps the choice and the name but
// writes the password empty, though the client holds it.
TEST_F(windows_e2e, additional_options_save_remembers_the_choice_but_never_the_password)
{
    make_character("Keeper Eff");
    player_client a("remember_username = 1\nremember_password = 1\n");
    ASSERT_NE(a.fen, nullptr) << a.error();
    fenclient* fen = a.fen;
    ASSERT_TRUE(a.log_in(server().port(), server().key(), "Keeper Eff")) << server().output();
    ASSERT_STREQ(fen->options->password, PASSWORD);       // held for the next login screen

    const std::filesystem::path file = a.dir() / "options.ini";
    auto read_file = [&] {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    auto checkbox = [&] {
        const option_binding* b = &fen->additional_option_bindings[0];
        for (int i = 0; i < OPTION_BINDING_CONTROLS; ++i)
            if (b->option_fields[i] == &fen->options->remember_password)
                return i;
        return -1;
    };
    const int box = checkbox();
    ASSERT_GE(box, 0);
    panel* game_tab = fen->additional_options[0];
    const int bx = game_tab->control_x[static_cast<size_t>(box)] + 7;
    const int by = game_tab->control_y[static_cast<size_t>(box)] + 7;
    const int w = fen->surface->width, h = fen->surface->height;

    for (int remember : {0, 1}) {
        std::filesystem::remove(file);
        a.open_options_tab();
        ASSERT_EQ(fen->ui_tab, UI_TAB_OPTIONS);
        a.click(w - 190, a.options_line(false) - 4);
        ASSERT_EQ(fen->show_additional_options, 1);
        ASSERT_EQ(fen->additional_options_tab, 0);
        EXPECT_EQ(panel_is_active(game_tab, box), remember ? 0 : 1);
        a.click(bx, by);
        EXPECT_EQ(panel_is_active(game_tab, box), remember);
        a.click(w / 2 + 100, h / 2 + 106);   // "Save and close"
        EXPECT_EQ(fen->show_additional_options, 0);
        EXPECT_EQ(fen->options->remember_password, remember);

        const std::string text = read_file();
        ASSERT_FALSE(text.empty()) << "options.ini was not written";
        EXPECT_NE(text.find("\nremember_password = " + std::to_string(remember) + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nusername = Keeper Eff\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\npassword = \"\"\n"), std::string::npos) << text;   // written empty
        EXPECT_EQ(text.find(PASSWORD), std::string::npos) << text;
        a.steps(5);
    }
    ASSERT_TRUE(a.log_out()) << server().output();
}

// Two clients trade: A asks B from the player's menu, B answers from its
// own when the request comes in, each offers from the window's inventory
// (A the tinderbox by a click and three of its five coins through Offer-X
// and typed keys, B the cooked meat), accepts once the other's offer shows,
// and accepts the confirm window. After both have logged out, the database
// holds the tinderbox and the three coins with B, the cooked meat with A.
void windows_e2e::trade(const std::string& a_name, const std::string& b_name, int width, int height)
{
    const int tinderbox = defs().item("tinderbox");
    const int meat = defs().item("cooked meat");
    ASSERT_GE(tinderbox, 0);
    ASSERT_GE(meat, 0);
    make_character(a_name);
    make_character(b_name);
    // five coins for A, three of them to go with the tinderbox
    ASSERT_EQ(sql(db(), "INSERT INTO players_inventory (player_id, slot, item_id, amount) VALUES (" +
                            player_row(a_name) + ", 3, 10, 5)"),
              0);

    player_client a;
    ASSERT_NE(a.fen, nullptr) << a.error();
    fenclient* fen = a.fen;
    ASSERT_TRUE(a.log_in(server().port(), server().key(), a_name)) << server().output();
    if (width > 0)
        fenclient_set_window_size(fen, width, height);
    ASSERT_EQ(small_transaction(fen), width > 0 && width < 490) << fen->surface->width << "x" << fen->surface->height;
    const pid_t peer = start_peer(PEER_TRADE, b_name, a_name, width, height);
    ASSERT_GT(peer, 0);
    ASSERT_TRUE(a.until([&] { return fen->known_player_count >= 2; })) << peer_output();
    a.steps(100);                                       // B settles in view

    ASSERT_TRUE(a.choose_in_view("Trade with", b_name)) << "no one to trade with in view";
    ASSERT_TRUE(a.until([&] { return a.said("Sending trade request"); })) << lines();
    ASSERT_TRUE(a.until([&] { return fen->trade_shown != 0; })) << lines() << peer_output();
    EXPECT_EQ(std::string(fen->transaction_partner_name), b_name);

    int x = 0, y = 0;
    offer_inventory_cell(fen, a.inventory_slot(tinderbox), &x, &y);
    a.click(x, y);                                      // the top entry: Offer-1
    ASSERT_EQ(fen->transaction_own_count, 1);
    EXPECT_EQ(fen->transaction_own_items[0], tinderbox);
    offer_inventory_cell(fen, a.inventory_slot(COINS), &x, &y);
    ASSERT_TRUE(a.choose_in_menu(x, y, "Offer-X"));
    ASSERT_EQ(fen->offer_x_shown, 1);
    a.type("3");
    a.frame_at(x, y);                                   // the window takes the amount
    EXPECT_EQ(fen->offer_x_shown, 0);
    ASSERT_EQ(fen->transaction_own_count, 2);
    EXPECT_EQ(fen->transaction_own_items[1], COINS);
    EXPECT_EQ(fen->transaction_own_amounts[1], 3);
    ASSERT_TRUE(a.until([&] {
        return fen->transaction_partner_count == 1 && fen->transaction_partner_items[0] == meat;
    })) << peer_output();
    a.click(offer_accept(fen).x, offer_accept(fen).y);
    EXPECT_EQ(fen->transaction_own_accepted, 1);
    ASSERT_TRUE(a.until([&] { return fen->trade_confirm_shown != 0; })) << lines() << peer_output();
    EXPECT_EQ(fen->confirm_own_count, 2);
    EXPECT_EQ(fen->confirm_own_items[0], tinderbox);
    EXPECT_EQ(fen->confirm_own_items[1], COINS);
    EXPECT_EQ(fen->confirm_own_amounts[1], 3);
    EXPECT_EQ(fen->confirm_partner_count, 1);
    EXPECT_EQ(fen->confirm_partner_items[0], meat);
    a.click(confirm_accept(fen).x, confirm_accept(fen).y);
    EXPECT_EQ(fen->transaction_confirm_accepted, 1);
    ASSERT_TRUE(a.until([&] { return a.said("Trade completed successfully"); })) << lines() << peer_output();
    EXPECT_TRUE(a.until([&] { return fen->trade_confirm_shown == 0; }));
    EXPECT_EQ(a.held(tinderbox), 0);
    EXPECT_EQ(a.held(meat), 2);
    EXPECT_EQ(a.held(COINS), 2);

    if (width > 0)
        fenclient_set_window_size(fen, 512, 346);
    ASSERT_TRUE(a.log_out()) << server().output();
    ASSERT_TRUE(peer_passed(peer, nullptr)) << peer_output();
    EXPECT_EQ(saved(db(), "players_inventory", a_name, meat, 2), 2);
    EXPECT_EQ(stored(db(), "players_inventory", a_name, tinderbox), 0);
    EXPECT_EQ(stored(db(), "players_inventory", a_name, COINS), 2);
    EXPECT_EQ(saved(db(), "players_inventory", b_name, tinderbox, 2), 2);
    EXPECT_EQ(stored(db(), "players_inventory", b_name, meat), 0);
    EXPECT_EQ(stored(db(), "players_inventory", b_name, COINS), 3);
}

TEST_F(windows_e2e, two_clients_trade_the_tinderbox_for_the_cooked_meat)
{
    trade("Trader Ay", "Trader Bee", 0, 0);
}

// The same in windows of 400 x 300, where the offer and confirm windows
// take their small layouts.
TEST_F(windows_e2e, two_clients_trade_in_the_small_layouts)
{
    trade("Trader Cee", "Trader Dee", 400, 300);
}

// A duel between two clients of a members world: A asks, B answers, A ticks
// "No retreating", both accept the offer, both confirm windows show the rule
// and are accepted, and the duel is fought until B (one hit from death
// against a strong A) dies.
TEST_F(windows_e2e, a_duel_without_retreat_is_accepted_on_both_screens_and_fought_to_a_death)
{
    make_character("Dueller Ay");
    make_character("Dueller Bee");
    ASSERT_EQ(sql(db(), "UPDATE players SET attack_current = 99, attack_base = 99, strength_current = 99, "
                        "strength_base = 99, hitpoints_current = 99, hitpoints_base = 99 "
                        "WHERE lower(username) = 'dueller ay'"),
              0);
    ASSERT_EQ(sql(db(), "UPDATE players SET hitpoints_current = 1 WHERE lower(username) = 'dueller bee'"), 0);

    player_client a("members = 1\n");
    ASSERT_NE(a.fen, nullptr) << a.error();
    fenclient* fen = a.fen;
    ASSERT_TRUE(a.log_in(server().port(), server().key(), "Dueller Ay")) << server().output();
    const pid_t peer = start_peer(PEER_DUEL, "Dueller Bee", "Dueller Ay");
    ASSERT_GT(peer, 0);
    ASSERT_TRUE(a.until([&] { return fen->known_player_count >= 2; })) << peer_output();
    a.steps(100);

    ASSERT_TRUE(a.choose_in_view("Duel with", "Dueller Bee")) << "no one to duel in view";
    ASSERT_TRUE(a.until([&] { return a.said("Sending duel request"); })) << lines();
    ASSERT_TRUE(a.until([&] { return fen->duel_shown != 0; })) << lines() << peer_output();
    a.click(no_retreat_box(fen).x, no_retreat_box(fen).y);
    ASSERT_EQ(fen->duel_option_no_retreat, 1);
    a.click(offer_accept(fen).x, offer_accept(fen).y);
    EXPECT_EQ(fen->transaction_own_accepted, 1);
    ASSERT_TRUE(a.until([&] { return fen->duel_confirm_shown != 0; })) << lines() << peer_output();
    EXPECT_EQ(fen->duel_option_no_retreat, 1);          // "No retreat is possible!"
    a.click(confirm_accept(fen).x, confirm_accept(fen).y);
    EXPECT_EQ(fen->transaction_confirm_accepted, 1);
    ASSERT_TRUE(a.until([&] { return a.said("Commencing duel!"); })) << lines() << peer_output();
    EXPECT_EQ(fen->duel_confirm_shown, 0);
    ASSERT_TRUE(a.until([&] { return a.said("You have defeated Dueller Bee!"); }, FIGHT_S))
        << lines() << peer_output();
    ASSERT_TRUE(peer_passed(peer, &a)) << peer_output();
}

// ---- the second client ----

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The other side of a trade or a duel, run in its own process by the test
// that starts it; skipped in any other run.
TEST(windows_e2e_peer, plays_the_second_client)
{
    const std::string part = env("DHC_E2E_PEER");
    if (part.empty())
        GTEST_SKIP() << "started by the trade and duel tests only";
    g_echo = true;
    const std::string partner = env("DHC_E2E_PARTNER");
    std::string error;
    ASSERT_TRUE(play_map_load(env("DHC_E2E_MAP"), &error)) << error;
    test_rsa_key key;
    key.public_exponent = env("DHC_E2E_EXPONENT");
    key.modulus = env("DHC_E2E_MODULUS");

    const bool duel = part == PEER_DUEL;
    player_client b(duel ? "members = 1\n" : "");
    ASSERT_NE(b.fen, nullptr) << b.error();
    fenclient* fen = b.fen;
    ASSERT_TRUE(b.log_in(std::atoi(env("DHC_E2E_PORT").c_str()), key, env("DHC_E2E_NAME")));
    const int width = std::atoi(env("DHC_E2E_WIDTH").c_str());
    if (width > 0)
        fenclient_set_window_size(fen, width, std::atoi(env("DHC_E2E_HEIGHT").c_str()));
    ASSERT_TRUE(b.until([&] { return fen->known_player_count >= 2; }));
    b.steps(100);
    if (!duel) {
        const int tinderbox = defs().item("tinderbox");
        const int meat = defs().item("cooked meat");
        ASSERT_TRUE(b.until([&] { return b.said(partner + " wishes to trade with you."); }));
        ASSERT_TRUE(b.choose_in_view("Trade with", partner));
        ASSERT_TRUE(b.until([&] { return fen->trade_shown != 0; }));
        int x = 0, y = 0;
        offer_inventory_cell(fen, b.inventory_slot(meat), &x, &y);
        b.click(x, y);
        ASSERT_EQ(fen->transaction_own_count, 1);
        ASSERT_TRUE(b.until([&] {
            return fen->transaction_partner_count == 2 && fen->transaction_partner_items[0] == tinderbox &&
                   fen->transaction_partner_items[1] == COINS && fen->transaction_partner_amounts[1] == 3;
        }));
        b.click(offer_accept(fen).x, offer_accept(fen).y);
        ASSERT_TRUE(b.until([&] { return fen->trade_confirm_shown != 0; }));
        EXPECT_EQ(fen->confirm_partner_count, 2);
        EXPECT_EQ(fen->confirm_partner_items[0], tinderbox);
        EXPECT_EQ(fen->confirm_partner_amounts[1], 3);
        b.click(confirm_accept(fen).x, confirm_accept(fen).y);
        ASSERT_TRUE(b.until([&] { return b.said("Trade completed successfully"); }));
        EXPECT_TRUE(b.until([&] { return fen->trade_confirm_shown == 0; }));
        EXPECT_EQ(b.held(tinderbox), 2);
        EXPECT_EQ(b.held(meat), 0);
        EXPECT_EQ(b.held(COINS), 3);
        if (width > 0)
            fenclient_set_window_size(fen, 512, 346);
        ASSERT_TRUE(b.log_out());
        return;
    }

    ASSERT_TRUE(b.until([&] { return b.said(partner + " ") && b.said("wishes to duel with you"); }));
    ASSERT_TRUE(b.choose_in_view("Duel with", partner));
    ASSERT_TRUE(b.until([&] { return fen->duel_shown != 0; }));
    ASSERT_TRUE(b.until([&] { return fen->duel_option_no_retreat == 1; }));   // A's rule arrived
    b.click(offer_accept(fen).x, offer_accept(fen).y);
    ASSERT_TRUE(b.until([&] { return fen->duel_confirm_shown != 0; }));
    EXPECT_EQ(fen->duel_option_no_retreat, 1);
    b.click(confirm_accept(fen).x, confirm_accept(fen).y);
    EXPECT_EQ(fen->transaction_confirm_accepted, 1);
    ASSERT_TRUE(b.until([&] { return b.said("Commencing duel!"); }));
    ASSERT_TRUE(b.until([&] { return fen->death_screen_timer != 0; }, FIGHT_S));
}

} // namespace
