// Every client message of a logged-in player: the input is a run of
// messages, each a length byte and that many bytes (the internal opcode
// first), handed to the dispatcher in turn in a small world with another
// player, NPCs, a loc, a bound and ground items beside the sender. A length
// of 0 ends the tick there. The world is built afresh for every input.
#include <cstddef>
#include <cstdint>

#include "inventory.h"
#include "protocol/incoming.h"
#include "server.h"
#include "server_world.h"
#include "world_fixture.h"
#include "zone.h"

namespace {

constexpr int HOME_X = 100;
constexpr int HOME_Y = 100;

class fuzz_world : public world_fixture {
public:
    void TestBody() override {}

    player* build()
    {
        SetUp();
        player* p = add_player(1, HOME_X, HOME_Y);
        add_player(0, HOME_X + 1, HOME_Y);
        add_player(2, HOME_X, HOME_Y + 2);
        add_npc(0, HOME_X - 1, HOME_Y, NPC_CHICKEN);
        add_npc(1, HOME_X + 2, HOME_Y + 1, NPC_GUARD);
        add_npc(2, HOME_X, HOME_Y - 2, NPC_COW);
        for (uint16_t i = 0; i < 6; i++) {
            inv_add(p, &g_server.item_configs[i], 1 + i * 5);
        }
        server_add_ground_item(&g_server, nullptr, HOME_X, HOME_Y + 1, 3, 10, 5000);
        server_add_ground_item(&g_server, nullptr, HOME_X - 1, HOME_Y - 1, 0, 1, 5000);
        zone_loc loc;
        loc.id = LOC_TABLE;
        loc.map_id = LOC_TABLE;
        loc.x = HOME_X + 2;
        loc.y = HOME_Y - 1;
        zone_set_loc(&g_server, loc);
        zone_bound bound;
        bound.id = BOUND_DOOR_SHUT;
        bound.x = HOME_X - 2;
        bound.y = HOME_Y;
        zone_set_bound(&g_server, bound);
        return p;
    }

    void tick() { end_tick(); }
    void tear() { TearDown(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_world world;
    player* p = world.build();
    size_t at = 0;
    while (at < size) {
        size_t n = data[at++];
        if (n == 0) {
            world.tick();
            continue;
        }
        if (n > size - at) {
            n = size - at;
        }
        process_game_packet(p, data + at, n);
        at += n;
    }
    world.tear();
    return 0;
}
