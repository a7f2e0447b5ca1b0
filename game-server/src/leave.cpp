#include "leave.h"

#include "duel.h"
#include "player.h"
#include "trade.h"

void leave_offers(player* p, bool world)
{
    trade_cancel(p);
    duel_cancel(p);
    if (world) {
        duel_abandon(p);
    }
}

void player_close_interfaces(player* p)
{
    // A trade or duel in the making ends for the partner too, so no window is
    // left open on a partner who went away.
    leave_offers(p, false);
    player_close_windows(p);
}

void player_leave_world(player* p)
{
    if (p->login_state == LOGIN_STATE_LEAVING) {
        return;
    }
    leave_offers(p, true);
    player_release_slot(p);
}

void player_destroy(player* p)
{
    player_leave_world(p);
    player_save(p);
    player_free(p);
}
