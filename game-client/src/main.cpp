// The client's entry.
#include "custom/custom.h"
#include "fenclient.h"

int main(int argc, char** argv)
{
    custom_register(&fenclient_extra_hooks);   // the optional extras
    return fenclient_main(argc, argv);
}
