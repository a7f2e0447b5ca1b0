// The client's entry.
#include "fenclient.h"

int main(int argc, char** argv)
{
    return fenclient_main(argc, argv);
}
