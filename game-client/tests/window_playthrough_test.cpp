// Two real client programs in real X windows (scripts/test runs the tests
// under xvfb-run) play the sample world on the real server, driven only by
// clicks and keys at window coordinates, as two people would: each logs in
// a new name and designs a character; then one takes the road's coins to the
// bank, buys a pot at the store and hands it over in a trade, says a line the
// other reads, and both log out and in again. A picture of each window goes
// to BUILD/test-artifacts/window_playthrough after every step. Skipped
// without a display.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/client_game.h"
#include "game/client_window.h"
#include "golden.h"
#include "ingame_fixture.h"
#include "play_client.h"
#include "sample_world.h"
#include "utility.h"

namespace fs = std::filesystem;

namespace {

constexpr int WIDTH = 512;
constexpr int HEIGHT = 346;
constexpr int TILE = 128;                     // world units a tile

// The in-game camera as a new character has it: the fixed pitch, the
// manual camera's angle, the zoom it starts at (the camera stands twice
// the zoom away), on the scene's 512 x 334 rows with their centre at
// (256, 167) and a view distance of 512.
constexpr int CAMERA_PITCH = 912;
constexpr int CAMERA_ANGLE = 128;
constexpr int CAMERA_DISTANCE = 2 * 750;
constexpr int VIEW_DISTANCE = 512;
constexpr int SCENE_CENTRE_X = 256;
constexpr int SCENE_CENTRE_Y = 167;

// Where the sample world has things (village.txt), as server tiles.
constexpr int START_X = 120, START_Y = 456;   // the crossroads
constexpr int COINS_X = 122, COINS_Y = 462;   // five coins on the road
constexpr int BANK_DOOR_X = 104, BANK_DOOR_Y = 442;   // on the north edge of its tile
constexpr int BOOTH_X = 104, BOOTH_Y = 439;
constexpr int STORE_DOOR_X = 130, STORE_DOOR_Y = 442;
constexpr int SHOPKEEPER_X = 130, SHOPKEEPER_Y = 438;

struct point {
    int x = 0;
    int y = 0;
};

// The screen point of a spot (dx, dz) world units east and south of where
// the camera looks and `up` units above the (flat) ground, as the scene
// projects it: the camera placed as scene_set_camera places it, then the
// vertex turned by yaw and pitch and divided by its depth.
point project(int dx, int dz, int up)
{
    const int yaw = (CAMERA_ANGLE * 4) & 1023;
    int64_t ox = 0, oy = 0, oz = CAMERA_DISTANCE;
    oy = (-(oz * sin_table_1024[CAMERA_PITCH])) >> 15;
    oz = (oz * cos_table_1024[CAMERA_PITCH]) >> 15;
    ox = (oz * sin_table_1024[yaw]) >> 15;
    oz = (oz * cos_table_1024[yaw]) >> 15;
    int64_t x = dx + ox;
    int64_t y = -up + oy;
    int64_t z = dz + oz;
    const int64_t ws = sin_table_1024[(-yaw) & 1023], wc = cos_table_1024[(-yaw) & 1023];
    const int64_t ps = sin_table_1024[(-CAMERA_PITCH) & 1023], pc = cos_table_1024[(-CAMERA_PITCH) & 1023];
    const int64_t nx = (z * ws + x * wc) >> 15;
    z = (z * wc - x * ws) >> 15;
    x = nx;
    const int64_t ny = (y * pc - z * ps) >> 15;
    z = (y * ps + z * pc) >> 15;
    y = ny;
    if (z <= 0)
        return {-1, -1};
    return {SCENE_CENTRE_X + static_cast<int>(VIEW_DISTANCE * x / z),
            SCENE_CENTRE_Y + static_cast<int>(VIEW_DISTANCE * y / z)};
}

// The Map tab's panel: its corner on the 512-wide window and the turn and
// zoom of its picture for the camera angle.
constexpr int MAP_X = WIDTH - 159, MAP_Y = 36;
constexpr int MAP_ZOOM = 3 * 192;

void map_turn(int* sn, int* cn)
{
    const int k = (4 * (256 - (CAMERA_ANGLE & 255))) & 1020;
    *sn = sin_table_1024[k];
    *cn = cos_table_1024[k];
}

// The tile a click at (rx, ry) of the panel walks to, from (px, py).
void map_click_tile(int px, int py, int rx, int ry, int* tx, int* ty)
{
    int sn = 0, cn = 0;
    map_turn(&sn, &cn);
    constexpr int BASE = 1000;                // any tile well inside positive units
    const int wx = (BASE + px % 48) * TILE + 64;
    const int wy = (BASE + py % 48) * TILE + 64;
    const int a = ((rx - 78) << 14) / MAP_ZOOM;
    const int b = ((ry - 76) << 14) / MAP_ZOOM;
    *tx = (wx + ((cn * a + sn * b) >> 15)) / TILE - BASE - px % 48 + px;
    *ty = (wy - ((cn * b - sn * a) >> 15)) / TILE - BASE - py % 48 + py;
}

// The window point of the map that walks from tile (px, py) to (tx, ty):
// the dot the map draws at the tile's centre, or the nearest pixel to it
// whose click lands on that tile.
point map_point(int px, int py, int tx, int ty)
{
    int sn = 0, cn = 0;
    map_turn(&sn, &cn);
    const int p = (tx - px) * TILE * MAP_ZOOM / 2048;
    const int q = (ty - py) * TILE * MAP_ZOOM / 2048;
    const int rx = 78 + ((cn * p + sn * q) >> 18);
    const int ry = 76 - ((cn * q - sn * p) >> 18);
    for (int d = 0; d <= 3; ++d)
        for (int ey = -d; ey <= d; ++ey)
            for (int ex = -d; ex <= d; ++ex) {
                int x = 0, y = 0;
                map_click_tile(px, py, rx + ex, ry + ey, &x, &y);
                if (x == tx && y == ty)
                    return {MAP_X + rx + ex, MAP_Y + ry + ey};
            }
    return {MAP_X + rx, MAP_Y + ry};
}

void pause_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One person: a name, a client folder, the program and its window.
struct person {
    std::string name;
    std::string password;
    fs::path dir;
    client_program program;
    std::string window;
    int x = START_X;                          // the tile the player stands on
    int y = START_Y;
};

bool map_locate(const x_picture& pic, int near_x, int near_y, int* x, int* y);

constexpr int MAP_ICON_X = WIDTH + 14 - 33 * 2, TAB_ICON_Y = 18;
constexpr int INVENTORY_ICON_X = WIDTH + 14 - 33, OPTIONS_ICON_X = WIDTH + 14 - 33 * 6;

// Opens the Map tab, clicks the point that walks to (tx, ty), moves the
// mouse off the tab and gives the walk its time.
void walk(person& p, int tx, int ty)
{
    x_run({"xdotool", "mousemove", "--window", p.window, std::to_string(MAP_ICON_X), std::to_string(TAB_ICON_Y)});
    pause_ms(300);
    // where the player stands, as the map's scenery dots say
    x_picture map;
    if (x_screenshot(p.window, p.dir / "map.png", &map.pixels, &map.w, &map.h) && map.w == WIDTH)
        map_locate(map, p.x, p.y, &p.x, &p.y);
    const point m = map_point(p.x, p.y, tx, ty);
    x_click(p.window, m.x, m.y);
    pause_ms(150);
    x_run({"xdotool", "mousemove", "--window", p.window, "20", "300"});
    const int tiles = std::max(std::abs(tx - p.x), std::abs(ty - p.y));
    pause_ms(700 * tiles + 1500);             // a tile a server tick, and the camera's easing
    p.x = tx;
    p.y = ty;
}

// The scenery objects (locs) of plane 0 in the sample world's map files, as
// server tiles: each file's "sector 0 SX SY" puts its tile (i, j) at
// ((SX - 48) x 48 + i, (SY - 37) x 48 + j).
std::vector<point> sample_locs()
{
    std::vector<point> out;
    for (const auto& entry : fs::directory_iterator(fs::path(DHC_SOURCE_DIR) / "world" / "maps")) {
        std::ifstream in(entry.path());
        std::string word;
        int plane = -1, sx = 0, sy = 0;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream l(line);
            l >> word;
            if (word == "sector")
                l >> plane >> sx >> sy;
            int id = 0, i = 0, j = 0;
            if (word == "loc" && plane == 0 && (l >> id >> i >> j))
                out.push_back({(sx - 48) * 48 + i, (sy - 37) * 48 + j});
        }
    }
    return out;
}

// The centres of the plus-shaped dots of one colour on the Map tab.
std::vector<point> map_dots(const x_picture& pic, uint32_t colour)
{
    std::vector<point> out;
    auto is = [&pic, colour](int x, int y) { return (pic.at(x, y) & 0xFFFFFF) == colour; };
    for (int y = MAP_Y + 1; y < MAP_Y + 151; ++y)
        for (int x = MAP_X + 1; x < MAP_X + 155; ++x)
            if (is(x, y) && is(x - 1, y) && is(x + 1, y) && is(x, y - 1) && is(x, y + 1))
                out.push_back({x, y});
    return out;
}

// The window point of the map dot for a thing (dx, dy) world units from
// the player.
point map_dot(int dx, int dy)
{
    int sn = 0, cn = 0;
    map_turn(&sn, &cn);
    const int p = dx * MAP_ZOOM / 2048;
    const int q = dy * MAP_ZOOM / 2048;
    return {MAP_X + 78 + ((cn * p + sn * q) >> 18), MAP_Y + 76 - ((cn * q - sn * p) >> 18)};
}

// The tile the player stands on, near (near_x, near_y): the one from which
// the known objects' dots fall where the Map tab shows cyan dots. False
// when too few of them match.
bool map_locate(const x_picture& pic, int near_x, int near_y, int* x, int* y)
{
    static const std::vector<point> locs = sample_locs();
    const std::vector<point> seen = map_dots(pic, 0x00FFFF);
    int best = 0;
    for (int d = 0; d <= 4; ++d)
        for (int cy = near_y - d; cy <= near_y + d; ++cy)
            for (int cx = near_x - d; cx <= near_x + d; ++cx) {
                if (std::max(std::abs(cx - near_x), std::abs(cy - near_y)) != d)
                    continue;
                int score = 0;
                for (const point& o : locs) {
                    const point at = map_dot((o.x - cx) * TILE, (o.y - cy) * TILE);
                    for (const point& sp : seen)
                        if (std::abs(sp.x - at.x) <= 1 && std::abs(sp.y - at.y) <= 1) {
                            score++;
                            break;
                        }
                }
                if (score > best) {
                    best = score;
                    *x = cx;
                    *y = cy;
                }
            }
    return best >= 3;
}

// The NPCs the Map tab shows: the yellow plus of each dot, turned back
// into world units from the player by the dot formula's inverse.
std::vector<point> npc_dots(const x_picture& pic)
{
    int sn = 0, cn = 0;
    map_turn(&sn, &cn);
    std::vector<point> out;
    for (const point& d : map_dots(pic, 0xFFFF00)) {
        const int64_t rx = d.x - MAP_X - 78;
        const int64_t ry = d.y - MAP_Y - 76;
        const int64_t p = (rx * cn + ry * sn) / 4096;
        const int64_t q = (rx * sn - ry * cn) / 4096;
        out.push_back({static_cast<int>(p * 2048 / MAP_ZOOM), static_cast<int>(q * 2048 / MAP_ZOOM)});
    }
    return out;
}

// A click on the scene at a spot given in world units (of server tiles x
// 128) and `up` units above the ground, the camera on the player.
void click_scene(const person& p, int wx, int wz, int up, int button = 1)
{
    const point s = project(wx - (p.x * TILE + 64), wz - (p.y * TILE + 64), up);
    x_click(p.window, s.x, s.y, button);
}

class playthrough : public ::testing::Test {
  protected:
    fs::path artifacts = fs::path(DHC_BINARY_DIR) / "test-artifacts" / "window_playthrough";
    int step = 0;

    void SetUp() override
    {
        fs::remove_all(artifacts);
        fs::create_directories(artifacts);
    }

    // The window's picture now, kept as NN_STEP_NAME.png.
    x_picture shot(const person& p, const std::string& what)
    {
        x_picture pic;
        char n[8];
        std::snprintf(n, sizeof n, "%02d", step);
        const fs::path png = artifacts / (std::string(n) + "_" + what + "_" + p.name + ".png");
        if (!x_screenshot(p.window, png, &pic.pixels, &pic.w, &pic.h) || pic.w != WIDTH || pic.h != HEIGHT)
            pic = x_picture{};
        return pic;
    }

    // Waits up to timeout_ms for a picture of the window that passes the test.
    template <typename F>
    bool wait_shot(const person& p, const std::string& what, F&& test, int timeout_ms, x_picture* out = nullptr)
    {
        x_picture pic;
        for (int waited = 0; waited <= timeout_ms; waited += 250) {
            pic = shot(p, what);
            if (!pic.pixels.empty() && test(pic)) {
                if (out)
                    *out = pic;
                return true;
            }
            pause_ms(250);
        }
        if (out)
            *out = pic;
        return false;
    }

    static bool login_screen(const x_picture& pic)
    {
        return golden_match("window_login_welcome", pic.pixels.data() + 215 * pic.w, pic.w, 131);
    }

    // Starts the program for the person and waits for the login screen.
    void open(person& p, const std::string& archives_dir, int port, const test_rsa_key& key, int screen_y)
    {
        client_folder_write(p.dir, archives_dir, "members = 0\nversion_maps = 27\n", port, key.public_exponent,
                            key.modulus);
        ASSERT_TRUE(p.program.start(FENCLIENT_BIN, p.dir));
        p.window = x_window_of(p.program.pid(), 30000);
        ASSERT_FALSE(p.window.empty()) << p.program.log();
        x_run({"xdotool", "windowmove", "--sync", p.window, "0", std::to_string(screen_y)});
        ASSERT_TRUE(wait_shot(p, "login", login_screen, 20000)) << p.program.log();
    }

    // Existing User, then the name and the password, each with Return.
    static void log_in(person& p)
    {
        x_click(p.window, 356, 280);
        pause_ms(300);
        x_type(p.window, p.name);
        x_key(p.window, "Return");
        x_type(p.window, p.password);
        x_key(p.window, "Return");
    }
};

// The design screen's title, "Please design Your Character", in white
// along the top.
bool design_shown(const x_picture& pic)
{
    return pic.count_colour(150, 0, 362, 22, 0xFFFFFF) > 150;
}

// The message tabs along the bottom ("All messages", "Chat history", ...),
// as the in-game window test's golden shows them: only the game draws them.
bool in_game(const x_picture& pic)
{
    return near_golden("window_ingame_strip", pic.pixels.data() + 334 * pic.w, pic.w, 12, 8, 99);
}

// The option menu's entries in cyan at the top left: its second line,
// below the hover text's row.
bool option_menu(const x_picture& pic)
{
    return pic.count_colour(0, 14, 100, 25, 0x00FFFF) > 30;
}

// A window's title bar: the row of 0x0000C0 across its top.
bool title_bar(const x_picture& pic, int x, int y, int w)
{
    return pic.count_colour(x, y, x + w, y + 12, 0x0000C0) > w * 12 * 3 / 4;
}
bool bank_shown(const x_picture& pic)
{
    return title_bar(pic, 52, 3, 408);
}
bool shop_shown(const x_picture& pic)
{
    return title_bar(pic, 52, 44, 408);
}
bool trade_shown(const x_picture& pic)
{
    return title_bar(pic, 22, 36, 468);
}

// The confirm window on the same title bar: "Are you sure you want to do
// this?" in cyan above its buttons.
bool confirm_shown(const x_picture& pic)
{
    return trade_shown(pic) && pic.count_colour(140, 224, 390, 240, 0x00FFFF) > 100;
}

// The (item, amount) rows of a player's inventory or bank table, by slot.
std::vector<std::pair<int, int>> stored_items(const sample_server& server, const std::string& table,
                                              const std::string& name)
{
    std::vector<std::pair<int, int>> out;
    sqlite3* conn = nullptr;
    if (sqlite3_open_v2(server.dir().file("players.sqlite").c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        const std::string sql = "SELECT i.item_id, i.amount FROM " + table +
                                " i JOIN players p ON p.id = i.player_id WHERE lower(p.username) = lower(?) "
                                "ORDER BY i.slot";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                out.emplace_back(sqlite3_column_int(st, 0), sqlite3_column_int(st, 1));
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(conn);
    return out;
}

TEST_F(playthrough, two_people_play_the_sample_world)
{
    init_sin_cos_tables();
    if (!x_available())
        GTEST_SKIP() << "needs an X display, xdotool and imagemagick (scripts/test runs the tests under xvfb-run)";
    sample_server server;
    std::string error;
    ASSERT_TRUE(server.start(DHC_SOURCE_DIR, DHC_BINARY_DIR, DHC_SERVER_BIN, &error)) << error;
    const fs::path archives = client_game_archives(&error);
    ASSERT_FALSE(archives.empty()) << error;

    person a{"walker", "secret11", server.dir().path() / "walker", {}, {}};
    person b{"keeper", "secret22", server.dir().path() / "keeper", {}, {}};
    // the logs join the pictures at the end, whatever happens
    struct keep_logs {
        const fs::path& to;
        sample_server& server;
        const person& a;
        const person& b;
        ~keep_logs()
        {
            server.process().stop();
            std::ofstream(to / "server.log") << server.output();
            std::error_code ec;
            fs::copy(server.dir().path() / "logs", to / "player-logs", fs::copy_options::recursive, ec);
            std::ofstream(to / ("client_" + a.name + ".log")) << a.program.log();
            std::ofstream(to / ("client_" + b.name + ".log")) << b.program.log();
        }
    } logs{artifacts, server, a, b};
    const play_defs& defs = play_definitions(DHC_SOURCE_DIR);
    const int kit[] = {defs.item("bronze axe"), defs.item("tinderbox"), defs.item("cookedmeat")};
    const int COINS = defs.item("coins"), POT = defs.item("pot");
    ASSERT_NO_FATAL_FAILURE(open(a, archives, server.port(), server.key(), 0));
    ASSERT_NO_FATAL_FAILURE(open(b, archives, server.port(), server.key(), 400));

    // register: a new name logs in from the login screen and the server
    // makes its account; the first login shows the design screen
    step = 1;
    for (person* p : {&a, &b}) {
        log_in(*p);
        ASSERT_TRUE(p->program.wait_log("Login response: 0", 20000)) << p->program.log() << server.output();
        ASSERT_TRUE(wait_shot(*p, "design", design_shown, 20000)) << p->program.log();
    }

    // design: Accept takes the design, and the world appears under the tabs
    step = 2;
    for (person* p : {&a, &b}) {
        x_click(p->window, 256, 316);
        ASSERT_TRUE(wait_shot(*p, "accepted", in_game, 20000)) << p->program.log();
    }

    // the coins on the road: a walk on the map to two tiles short of them,
    // then a click on them in the scene takes them
    step = 3;
    walk(a, COINS_X, COINS_Y - 2);
    shot(a, "by_the_coins");
    click_scene(a, COINS_X * TILE + 64, COINS_Y * TILE + 64, 16);
    pause_ms(3000);
    a.y = COINS_Y;                            // it walked onto them
    shot(a, "coins_taken");

    // the bank's door: a walk to two tiles south of it, a click on the door
    step = 4;
    walk(a, 110, 456);
    walk(a, BANK_DOOR_X, BANK_DOOR_Y + 2);
    shot(a, "by_the_bank");
    click_scene(a, BANK_DOOR_X * TILE + 64, BANK_DOOR_Y * TILE, 80);
    pause_ms(2500);
    x_run({"xdotool", "mousemove", "--window", a.window, "20", "300"});
    a.y = BANK_DOOR_Y;
    pause_ms(500);
    shot(a, "door_open");

    // the banker, through the booth: the option menu's "Yes please" opens
    // the bank, its title bar along the top
    step = 5;
    walk(a, BANK_DOOR_X, BOOTH_Y + 1);
    shot(a, "in_the_bank");
    click_scene(a, BOOTH_X * TILE + 64, BOOTH_Y * TILE + 64, 40);
    ASSERT_TRUE(wait_shot(a, "asked", option_menu, 20000));
    pause_ms(1000);
    x_click(a.window, 12, 6);
    ASSERT_TRUE(wait_shot(a, "bank", bank_shown, 10000));
    x_click(a.window, 230, 48);
    pause_ms(500);
    shot(a, "coins_selected");
    x_click(a.window, 305, 271);              // "Five" of the deposit row
    pause_ms(2000);
    shot(a, "deposited");
    x_click(a.window, 83, 48);                // the coins, now the bank's first entry
    pause_ms(500);
    shot(a, "banked_selected");
    x_click(a.window, 305, 246);              // "Five" of the withdraw row
    pause_ms(2000);
    shot(a, "withdrawn");
    x_click(a.window, 420, 8);                // "Close window"
    pause_ms(500);

    // the general store: out of the bank, along to the store's door, in
    // to the shopkeeper; "Yes please" opens the shop, a pot is bought
    step = 6;
    walk(a, BANK_DOOR_X, BANK_DOOR_Y + 2);
    walk(a, 117, 444);
    walk(a, STORE_DOOR_X, STORE_DOOR_Y + 2);
    shot(a, "by_the_store");
    click_scene(a, STORE_DOOR_X * TILE + 64, STORE_DOOR_Y * TILE, 80);
    pause_ms(2500);
    x_run({"xdotool", "mousemove", "--window", a.window, "20", "300"});
    a.y = STORE_DOOR_Y;
    walk(a, STORE_DOOR_X, STORE_DOOR_Y - 2);
    shot(a, "in_the_store");
    {
        // the shopkeeper walks about behind the counter: the Map tab's dot
        // nearest the place he starts at says where he is
        x_run({"xdotool", "mousemove", "--window", a.window, std::to_string(MAP_ICON_X), std::to_string(TAB_ICON_Y)});
        pause_ms(400);
        const x_picture map = shot(a, "map");
        x_run({"xdotool", "mousemove", "--window", a.window, "20", "300"});
        ASSERT_FALSE(map.pixels.empty());
        const int want_x = (SHOPKEEPER_X - a.x) * TILE, want_y = (SHOPKEEPER_Y - a.y) * TILE;
        point best{want_x, want_y};
        int distance = 1 << 30;
        for (const point& d : npc_dots(map)) {
            const int e = std::abs(d.x - want_x) + std::abs(d.y - want_y);
            if (e < distance) {
                distance = e;
                best = d;
            }
        }
        ASSERT_LT(distance, 4 * TILE) << "no shopkeeper on the map";
        pause_ms(200);
        click_scene(a, a.x * TILE + 64 + best.x, a.y * TILE + 64 + best.y, 180);   // his head, above the counter's bread
    }
    ASSERT_TRUE(wait_shot(a, "asked", option_menu, 20000));
    pause_ms(1000);
    x_click(a.window, 12, 6);
    ASSERT_TRUE(wait_shot(a, "shop", shop_shown, 10000));
    x_click(a.window, 83, 89);                // the pot, the shop's first entry
    pause_ms(500);
    shot(a, "pot_selected");
    x_click(a.window, 402, 253);              // "Buy a new pot for ..."
    pause_ms(2000);
    shot(a, "bought");
    x_click(a.window, 300, 48);               // the title bar closes the shop
    pause_ms(500);

    // the trade: out to the crossroads, each asks the other to trade
    step = 7;
    walk(a, STORE_DOOR_X, STORE_DOOR_Y + 2);
    walk(a, 121, 454);                        // requests reach three tiles
    shot(a, "by_keeper");
    shot(b, "by_walker");
    // a right click on the other player, then "Trade with", the second of
    // the box's three rows ("Walk here", "Trade with", "Follow"); the box
    // opens 7 pixels above the mouse, raised to end 31 above the bottom
    auto ask_to_trade = [&](const person& from, const person& to) {
        const point at = project((to.x - from.x) * TILE, (to.y - from.y) * TILE, 110);
        x_click(from.window, at.x, at.y, 3);
        pause_ms(400);
        shot(from, "menu");
        const int box_y = std::min(at.y - 7, HEIGHT - 31 - 4 * 15);
        x_click(from.window, at.x, box_y + 2 * 15 + 7);
        pause_ms(500);
    };
    ask_to_trade(a, b);
    ask_to_trade(b, a);
    x_picture trade;
    ASSERT_TRUE(wait_shot(a, "trade", trade_shown, 10000, &trade));
    ASSERT_TRUE(wait_shot(b, "trade", trade_shown, 10000));
    EXPECT_GT(trade.count_colour(22, 36, 490, 300, 0xFFFFFF), 100);   // "Trading with: Keeper" and the grids
    // the pot, the fifth of the walker's things, offered; both accept
    x_click(a.window, 22 + 216 + 4 * 49 + 25, 36 + 30 + 17);
    pause_ms(1000);
    shot(a, "offered");
    shot(b, "offered");
    x_click(a.window, 22 + 250, 36 + 248);
    x_click(b.window, 22 + 250, 36 + 248);
    ASSERT_TRUE(wait_shot(a, "confirm", confirm_shown, 10000));
    ASSERT_TRUE(wait_shot(b, "confirm", confirm_shown, 10000));
    x_click(a.window, 22 + 135, 36 + 248);
    x_click(b.window, 22 + 135, 36 + 248);
    auto closed = [](const x_picture& pic) { return !trade_shown(pic); };
    ASSERT_TRUE(wait_shot(a, "traded", closed, 10000));
    ASSERT_TRUE(wait_shot(b, "traded", closed, 10000));

    // chat: a line typed by the walker shows in the keeper's messages, in
    // yellow on the row above the input line
    step = 8;
    auto chat_line = [](const x_picture& pic) { return pic.count_colour(0, 306, 300, 318, 0xFFFF00) > 60; };
    x_picture before = shot(b, "before_chat");
    ASSERT_FALSE(chat_line(before));
    x_type(a.window, "hello keeper");
    x_key(a.window, "Return");
    ASSERT_TRUE(wait_shot(b, "chat", chat_line, 10000));
    shot(a, "chat");

    // log out from the Options tab: its icon, down past the other icons,
    // then "Click here to logout"; the login screen comes back
    step = 9;
    for (person* p : {&a, &b}) {
        x_run({"xdotool", "mousemove", "--window", p->window, std::to_string(OPTIONS_ICON_X), "10"});
        pause_ms(300);
        x_run({"xdotool", "mousemove", "--window", p->window, std::to_string(OPTIONS_ICON_X), "40"});
        pause_ms(300);
        shot(*p, "options");
        x_click(p->window, 400, 282);
        ASSERT_TRUE(wait_shot(*p, "logged_out", login_screen, 20000)) << p->program.log();
    }

    // log in again: the inventories are as they were left
    step = 10;
    for (person* p : {&a, &b}) {
        const size_t mark = p->program.log().size();
        log_in(*p);
        ASSERT_TRUE(p->program.wait_log("Login response: 0", 20000, mark)) << p->program.log() << server.output();
        x_run({"xdotool", "mousemove", "--window", p->window, "20", "300"});   // off the tab left open
        ASSERT_TRUE(wait_shot(*p, "again", in_game, 20000)) << p->program.log();
        x_run({"xdotool", "mousemove", "--window", p->window, std::to_string(INVENTORY_ICON_X), std::to_string(TAB_ICON_Y)});
        pause_ms(300);
        x_run({"xdotool", "mousemove", "--window", p->window, std::to_string(INVENTORY_ICON_X), "40"});
        pause_ms(500);
    }
    // the pot in the keeper's fourth cell (after the starter kit), none in
    // the walker's fifth, where it was
    constexpr uint32_t POT_BROWN = 0xA06040;
    const x_picture kept = shot(b, "inventory");
    EXPECT_GT(kept.count_colour(264 + 3 * 49, 36, 264 + 4 * 49, 70, POT_BROWN), 150);
    const x_picture gave = shot(a, "inventory");
    EXPECT_LT(gave.count_colour(264 + 4 * 49, 36, 264 + 5 * 49, 70, POT_BROWN), 10);

    // the server's database: the walker keeps the starter kit and four
    // coins (five from the road, one paid for the pot) and an empty bank,
    // the keeper the kit and the pot
    EXPECT_EQ(stored_items(server, "players_inventory", "walker"),
              (std::vector<std::pair<int, int>>{{kit[0], 1}, {kit[1], 1}, {kit[2], 1}, {COINS, 4}}));
    EXPECT_EQ(stored_items(server, "players_bank", "walker"), (std::vector<std::pair<int, int>>{}));
    EXPECT_EQ(stored_items(server, "players_inventory", "keeper"),
              (std::vector<std::pair<int, int>>{{kit[0], 1}, {kit[1], 1}, {kit[2], 1}, {POT, 1}}));
}

} // namespace
