#include "server.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#include "codec.h"
#include "database.h"
#include "hash.h"
#include "loop.h"
#include "net.h"
#include "npc.h"
#include "player.h"
#include "protocol/opcodes.h"
#include "protocol/rsa.h"
#include "script.h"
#include "script_natives.h"
#include "sector.h"
#include "settings.h"
#include "stat.h"
#include "tick_log.h"
#include "util.h"

server g_server;

void server_set_defaults(server* s)
{
    s->name = "DHC Glacette";
    s->bind_addr = "127.0.0.1";
    s->port = 43594;
    s->max_per_ip = 3;
    s->maps_revision = 27;
    s->config_revision = 46;
    s->client_registration = 1;
    s->protocol110 = 1;
    s->protocol204 = 1;
}

namespace {

void usage()
{
    std::fputs("dhcglacette [-b basedir] [-d] [-f conffile]\n", stderr);
}

// At a stop every loaded character is written back, so nothing made since
// the last periodic save is lost.
constexpr int STOP_SAVE_TRIES = 3;           // rounds of saves at a stop before giving up
constexpr unsigned STOP_SAVE_PAUSE_S = 1;    // between two rounds

// Saves every loaded player before the program ends, reopening the database
// and trying again a few times when writes fail. Names each player whose
// save never went through; false when there was one.
bool save_all_players(server* s)
{
    bool unsaved[MAX_PLAYERS] = {};
    int left = 0;
    for (int i = 0; i < s->player_high_water && i < MAX_PLAYERS; i++) {
        if (s->players[i] != nullptr) {
            unsaved[i] = true;
            left++;
        }
    }
    for (int round = 0; round < STOP_SAVE_TRIES && left > 0; round++) {
        if (round > 0) {
            sleep(STOP_SAVE_PAUSE_S);
        }
        database_reopen(&s->database);
        for (int i = 0; i < s->player_high_water && i < MAX_PLAYERS; i++) {
            if (unsaved[i] && player_save(s->players[i]) == 0) {
                unsaved[i] = false;
                left--;
            }
        }
    }
    for (int i = 0; i < s->player_high_water && i < MAX_PLAYERS; i++) {
        if (unsaved[i]) {
            char name[32];
            decode_username(s->players[i]->username, name);
            std::fprintf(stderr, "error: the progress of %s could not be saved\n", name);
        }
    }
    return left == 0;
}

} // namespace

int server_main(int argc, char** argv)
{
    server* s = &g_server;
    std::string basedir = "./data";
    std::string conffile = "./data/settings.ini";

    // 1. options
    int opt;
    opterr = 0;
    while ((opt = getopt(argc, argv, "b:df:")) != -1) {
        switch (opt) {
        case 'b':
            basedir = optarg;
            break;
        case 'f':
            conffile = optarg;
            break;
        case 'd':
            break;
        default:
            usage();
            return 1;
        }
    }
    std::printf("base directory is %s\n", basedir.c_str());
    std::printf("configuration file is %s\n", conffile.c_str());

    // 2. defaults, 3. the world's generator
    server_set_defaults(s);
    loop_install_signal_handlers();
    rng_seed(s->rng, static_cast<uint32_t>(std::time(nullptr)));

    // 4. protocol tables and the experience table
    opcodes_init_rev201();
    opcodes_init_rev203();
    stat_init_xp_table();

    // 5. settings, read before the change of directory
    if (settings_load(s, conffile.c_str()) < 0) {
        std::fprintf(stderr, "error parsing %s\n", conffile.c_str());
        return 1;
    }
    if (s->rsa_long_line != 0) {
        std::fprintf(stderr,
                     "%s:%d: the rsa key line is too long: a settings line holds at most 199 "
                     "characters and a longer one is cut\n",
                     conffile.c_str(), s->rsa_long_line);
        return 1;
    }

    // 6. everything else is relative to the base directory
    if (chdir(basedir.c_str()) != 0) {
        std::perror(("unable to change to base directory " + basedir).c_str());
        return 1;
    }

    // 7. database
    if (database_init(&s->database) != 0) {
        std::fputs("failed to initialize database\n", stderr);
        return 1;
    }

    // 8. definitions
    if (server_load_config(s) != 0) {
        std::fputs("error reading config.tvk\n", stderr);
        std::fputs("did you run the fetch-tvk-files script from the data directory?\n", stderr);
        return 1;
    }

    // 9. map sectors
    if (server_load_map(s) != 0) {
        std::fputs("error reading maps.tvk\n", stderr);
        return 1;
    }
    server_spawn_map_npcs(s);

    // 10. the script engine
    std::printf("loading script engine... ");
    std::fflush(stdout);
    s->lua = script_init(s, SCRIPT_NATIVE_TABLES);
    if (s->lua == nullptr) {
        std::printf("failed\n");
        return 1;
    }
    std::printf("done\n");

    // 11. hashing costs for this machine
    std::printf("calculating password hashing params... ");
    std::fflush(stdout);
    if (password_hash_calibrate(&s->hash_params) != 0) {
        std::printf("failed\n");
    } else {
        std::printf("time = %u, memory = %u\n", s->hash_params.time_cost, s->hash_params.memory_cost);
    }
    // the checks of logins run beside the world, on threads of their own
    if (login_pool_start(&s->login_pool, s->hash_params, LOGIN_POOL_THREADS) != 0) {
        std::printf("warning: no login threads, password checks run in the tick\n");
    }

    // 12. the login key
    if (rsa_init(s) != 0) {
        std::fputs("failed to initialize with rsa private key\n", stderr);
        return 1;
    }

    // 13. the loop, until a stop is asked for or the wait fails (timed tick
    // by tick into DHC_TICK_LOG when the load benchmark names one); the
    // sends of each tick run on the sender thread, whose last batch has gone
    // out before the saves
    tick_log_open();
    if (net_sender_start() != 0) {
        std::printf("warning: no sender thread, the tick sends itself\n");
    }
    if (net_watch_start() != 0) {
        std::printf("warning: no readiness watch, every connection is read each tick\n");
    }
    std::printf("starting server on address %s port %d\n", s->bind_addr.c_str(), s->port);
    int result = loop_run(s);
    net_sender_stop();
    net_watch_stop();
    login_pool_stop(&s->login_pool);
    if (result == LOOP_NO_SOCKETS) {
        return 1;
    }
    bool saved = save_all_players(s);
    database_close(&s->database);
    if (s->lua != nullptr) {
        // The script hears the stop as it hears a reload, then its state is closed.
        script_engine_shutdown(s->lua);
        s->lua = nullptr;
    }
    if (result == LOOP_WAIT_FAILED) {
        std::fputs("stopped: waiting on the sockets failed\n", stderr);
        return 1;
    }
    if (!saved) {
        std::fputs("stopped: some players could not be saved\n", stderr);
        return 1;
    }
    std::printf("done\n");
    return 0;
}
