/*
 * Creates player records, keeps them in owned_ and puts raw pointers to them in g_server.players.
 * Both sides must change together: a record that is freed here must first leave its slot, while
 * release hands the ownership over and keeps the slot filled.
 */
#include "slot_players.h"

#include <algorithm>

#include "player.h"
#include "server.h"

// Runs before owned_ is destroyed, so the pointers can still be compared. Slots holding other
// records are left alone.
slot_players::~slot_players()
{
    for (player*& slot : g_server.players) {
        auto mine = [slot](const auto& u) { return u.get() == slot; };
        if (slot != nullptr && std::any_of(owned_.begin(), owned_.end(), mine)) {
            slot = nullptr;
        }
    }
}

player* slot_players::add(int slot, uint64_t username, uint8_t revision)
{
    owned_.push_back(std::make_unique<player>());
    player* p = owned_.back().get();
    p->mob.server = &g_server;
    p->mob.id = static_cast<uint16_t>(slot);
    p->login_state = LOGIN_STATE_LOGGED_IN;
    p->revision = revision;
    p->username = username;
    g_server.players[slot] = p;
    // Slot 5 with a mark of 3 raises it to 6; a slot below the mark leaves it as it is.
    if (slot >= g_server.player_high_water) {
        g_server.player_high_water = static_cast<uint16_t>(slot + 1);
    }
    return p;
}

player* slot_players::add_next(uint64_t username, uint8_t revision)
{
    return add(g_server.player_high_water, username, revision);
}

void slot_players::remove(int slot)
{
    player* p = g_server.players[slot];
    g_server.players[slot] = nullptr;
    auto it = std::find_if(owned_.begin(), owned_.end(), [p](const auto& u) { return u.get() == p; });
    if (it != owned_.end()) {
        owned_.erase(it);
    }
}

void slot_players::release(int slot)
{
    player* p = g_server.players[slot];
    auto it = std::find_if(owned_.begin(), owned_.end(), [p](const auto& u) { return u.get() == p; });
    // Detached first, so that erase destroys an empty pointer and not the record.
    if (it != owned_.end()) {
        (void)it->release();
        owned_.erase(it);
    }
}

void slot_players::clear()
{
    std::fill(std::begin(g_server.players), std::end(g_server.players), nullptr);
    g_server.player_high_water = 0;
    owned_.clear();
}
