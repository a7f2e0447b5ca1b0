#include "server.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#include "protocol/opcodes.h"
#include "settings.h"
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
    rng_seed(s->rng, static_cast<uint32_t>(std::time(nullptr)));

    // 4. protocol tables
    opcodes_init_rev201();
    opcodes_init_rev203();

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

    std::fputs("the server cannot start yet: the database and world loading are not built\n", stderr);
    return 1;
}
