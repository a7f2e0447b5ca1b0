// The client's entry. The client game is not built yet, so the program says
// so and ends with status 1.
#include <cstdio>

int main()
{
    std::fputs("fenclient: the client game is not built yet\n", stderr);
    return 1;
}
