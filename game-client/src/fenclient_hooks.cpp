// What the chat and the windows give the message handlers, in their simplest
// form until those exist: lines for the player go to the log, the friend
// list is ordered, and the experience drops and the bank view wait for
// their windows.
#include <cstdint>
#include <utility>

#include "fenclient.h"
#include "utility.h"

namespace {

constexpr int32_t ONLINE_HERE = 255;     // online code of a friend on this world

} // namespace

void fenclient_show_message(fenclient*, const char* text, int)
{
    log_info("%s\n", text);
}

void fenclient_show_server_message(fenclient* fen, const char* text)
{
    fenclient_show_message(fen, text, 3);
}

// Passes over adjacent pairs until none swaps: a pair swaps when the second
// is online here and the first is not, or the first is offline and the
// second is not.
void fenclient_sort_friends(fenclient* fen)
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int i = 1; i < fen->friend_list_count; i++) {
            const int32_t a = fen->friend_list_online[i - 1];
            const int32_t b = fen->friend_list_online[i];
            if ((a != ONLINE_HERE && b == ONLINE_HERE) || (a == 0 && b != 0)) {
                std::swap(fen->friend_list[i - 1], fen->friend_list[i]);
                std::swap(fen->friend_list_online[i - 1], fen->friend_list_online[i]);
                swapped = true;
            }
        }
    }
}

void fenclient_add_experience_drop(fenclient*, int, int) {}

void fenclient_build_bank_view(fenclient*) {}
