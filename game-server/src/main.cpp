#include <cstdio>

#include "server.h"

int main(int argc, char** argv)
{
    // Progress lines should appear as they happen, also when piped to a log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return server_main(argc, argv);
}
