// The world's ground-item list and the world's random numbers.
#include "server_world.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "player.h"
#include "server.h"
#include "util.h"

namespace {

constexpr size_t GROUND_ITEMS_FIRST_CAPACITY = 128;

} // namespace

int server_add_ground_item(server* s, const player* owner, int x, int y, int item, int amount,
                           int lifetime)
{
    ground_item gi;
    gi.owner = owner != nullptr ? owner->username : GROUND_ITEM_NO_OWNER;
    // The number is used up here, before the list can fail to grow, so a failed add leaves a gap
    // in the uids.
    gi.uid = s->ground_item_next_id++;

    // A tile outside the grid has no collision byte; such an item is never reachable anyway.
    int plane = y / PLANE_HEIGHT;
    // The sign test has to be on y itself: division truncates toward zero, so a y of -1 gives
    // plane 0 and only the row turns negative.
    int row = y % PLANE_HEIGHT;
    if (x >= 0 && x < WORLD_WIDTH && y >= 0 && plane < PLANE_COUNT && row < PLANE_ROWS) {
        gi.on_surface = (s->collision[plane][x][row] & COLL_BLOCK) != 0 ? 1 : 0;
    }

    std::vector<ground_item>& list = s->ground_items;
    // Growing by hand (128, 256, 512) turns a failed allocation into -1 with the list untouched,
    // and push_back below then has room already.
    if (list.size() == list.capacity()) {
        size_t grown = list.capacity() == 0 ? GROUND_ITEMS_FIRST_CAPACITY : list.capacity() * 2;
        try {
            list.reserve(grown);
        } catch (const std::bad_alloc&) {
            return -1;
        } catch (const std::length_error&) {
            return -1;
        }
    }
    gi.item = static_cast<uint16_t>(item);
    gi.x = static_cast<uint16_t>(x);
    gi.y = static_cast<uint16_t>(y);
    gi.lifetime = static_cast<uint16_t>(lifetime);
    gi.amount = amount;
    gi.respawns = 0;
    gi.created = s->tick;
    gi.respawn_at = 0;
    list.push_back(gi);
    zone_note_change(zone_change::items, gi.x, gi.y);
    zone_note_world_items(list.size());
    return 0;
}

// Each item that leaves is logged where it lay, for the views around it.
void server_remove_ground_item(server* s, uint64_t uid)
{
    std::erase_if(s->ground_items, [uid](const ground_item& gi) {
        if (gi.uid != uid) {
            return false;
        }
        // Logged inside the predicate, while the entry can still be read; erase_if calls it once
        // per entry.
        zone_note_change(zone_change::items, gi.x, gi.y);
        return true;
    });
    zone_note_world_items(s->ground_items.size());
}

void server_expire_ground_items(server* s)
{
    uint64_t tick = s->tick;
    std::erase_if(s->ground_items, [tick](const ground_item& gi) {
        // An item created at tick 100 with lifetime 50 is kept at tick 149 and removed at 150.
        if (gi.created + gi.lifetime > tick) {
            return false;
        }
        zone_note_change(zone_change::items, gi.x, gi.y);
        return true;
    });
    zone_note_world_items(s->ground_items.size());
}

double server_random(server* s)
{
    return static_cast<double>(rng_next(s->rng)) / 4294967295.0;
}

int server_random_index(server* s, int n)
{
    // Returns before drawing, so the generator's state does not move.
    if (n < 1) {
        return 0;
    }
    int i = static_cast<int>(n * server_random(s));
    // With n = 6, a draw of 0.5 gives 3, and a draw of 1.0 gives 6, which becomes 5.
    return i < n ? i : n - 1;
}
