// The client's entry.
#include <cstdio>
#include <cstdlib>

#include "custom/custom.h"
#include "fenclient.h"

namespace {

// The start-up benchmark's end point: the first login-screen frame is on
// the screen, the process says so and ends.
void exit_at_login_screen()
{
    std::fputs("Login screen presented\n", stdout);
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    custom_register(&fenclient_extra_hooks);   // the optional extras
    if (std::getenv("FENCLIENT_EXIT_AT_LOGIN_SCREEN"))
        fenclient_extra_hooks.login_screen_presented = exit_at_login_screen;
    return fenclient_main(argc, argv);
}
