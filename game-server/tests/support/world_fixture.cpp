/*
 * Fills g_server by hand with a small world for each test and lets the test act on it directly.
 * SetUp and TearDown both go through reset_world; in between, add_player and add_npc enter records
 * into slots and zones, end_tick plays the end of a tick, and the take functions drain what was
 * queued for a player. The records belong to players_ and npcs_ while g_server holds plain
 * pointers to them, so the slots are emptied before the owners let go.
 */
#include "world_fixture.h"

#include <algorithm>
#include <cstring>

#include "protocol/opcodes.h"
#include "zone.h"

namespace {

void reset_world()
{
    zone_grid_clear();
    std::memset(g_server.collision, 0, sizeof(g_server.collision));
    // Slots are only set to null here; freeing the fixture's own records is left to players_ and
    // npcs_.
    std::fill(std::begin(g_server.players), std::end(g_server.players), nullptr);
    std::fill(std::begin(g_server.npcs), std::end(g_server.npcs), nullptr);
    server_free_removed_npcs(&g_server);
    g_server.player_high_water = 0;
    g_server.npc_high_water = 0;
    g_server.players_online = 0;
    g_server.ground_items.clear();
    g_server.ground_item_next_id = 0;
    g_server.tick = 1000;
    g_server.untradables = 0;
}

} // namespace

void world_fixture::SetUp()
{
    reset_world();
    g_server.npc_configs.assign(NPC_TYPE_COUNT, npc_config{});
    // Both tables follow the order of the NPC enum. A type added there needs an entry in each, or
    // it silently gets a null name and an aggression of 0.
    const char* names[NPC_TYPE_COUNT] = {"chicken", "guard", "cow"};
    const uint8_t aggression[NPC_TYPE_COUNT] = {1, 2, 1};
    for (uint16_t i = 0; i < NPC_TYPE_COUNT; i++) {
        npc_config& c = g_server.npc_configs[i];
        c.id = i;
        c.name_count = 1;
        c.names[0] = names[i];
        c.aggression = aggression[i];
        c.hits = 5;
        c.regeneration = 255;            // the reset phase heals no fight of a test
    }
    g_server.loc_configs.assign(LOC_TYPE_COUNT, loc_config{});
    for (uint16_t i = 0; i < LOC_TYPE_COUNT; i++) {
        g_server.loc_configs[i].id = i;
        g_server.loc_configs[i].width = 1;
        g_server.loc_configs[i].height = 1;
    }
    g_server.loc_configs[LOC_TABLE].width = 2;
    g_server.bound_configs.assign(BOUND_TYPE_COUNT, bound_config{});
    for (uint16_t i = 0; i < BOUND_TYPE_COUNT; i++) {
        g_server.bound_configs[i].id = i;
    }
    // BOUND_DOOR_OPEN keeps the 0 of its default record, so the two door numbers differ in whether
    // they block walking.
    g_server.bound_configs[BOUND_DOOR_SHUT].blocks_walking = 1;
    g_server.bound_configs[BOUND_WALL].blocks_walking = 1;
    g_server.item_configs.assign(20, item_config{});
    for (uint16_t i = 0; i < 20; i++) {
        g_server.item_configs[i].id = i;
    }
}

void world_fixture::TearDown()
{
    // The order matters: slots first, then the records, then the definitions, since each NPC's
    // config points into npc_configs.
    reset_world();
    players_.clear();
    npcs_.clear();
    g_server.npc_configs.clear();
    g_server.loc_configs.clear();
    g_server.bound_configs.clear();
    g_server.item_configs.clear();
}

player* world_fixture::add_player(int slot, int x, int y, uint8_t revision)
{
    player* p = players_.add(slot, 1000 + static_cast<uint64_t>(slot), revision);
    p->mob.x = static_cast<uint16_t>(x);
    p->mob.y = static_cast<uint16_t>(y);
    p->mob.stat_cur[SKILL_HITS] = 10;
    p->mob.stat_base[SKILL_HITS] = 10;
    // A new player has no earlier tile, so 0xFFFF stands for the old position; place passes the
    // real one. The new position is read from the player, so x and y must be set before this call.
    player_change_zone(p, 0xFFFF, 0xFFFF);
    return p;
}

npc* world_fixture::add_npc(int slot, int x, int y, uint16_t type)
{
    auto n = std::make_unique<npc>();
    n->mob.server = &g_server;
    n->mob.id = static_cast<uint16_t>(slot);
    n->mob.is_npc = 1;
    n->mob.x = static_cast<uint16_t>(x);
    n->mob.y = static_cast<uint16_t>(y);
    n->mob.stat_cur[SKILL_HITS] = 5;
    n->mob.stat_base[SKILL_HITS] = 5;
    // Points into the vector, so npc_configs must not be resized while NPCs exist, and type must
    // be below NPC_TYPE_COUNT.
    n->config = &g_server.npc_configs[type];
    n->regen = n->config->regeneration;
    n->spawn_x = n->mob.x;
    n->spawn_y = n->mob.y;
    g_server.npcs[slot] = n.get();
    // The mark is one past the highest slot used: slot 4 raises it from 0 to 5, and slot 2
    // afterwards leaves it at 5.
    if (slot >= g_server.npc_high_water) {
        g_server.npc_high_water = static_cast<uint16_t>(slot + 1);
    }
    if (zone* z = zone_get(x, y)) {
        zone_add_npc(z, n->mob.id);
    }
    // Moving the unique_ptr does not move the npc, so the pointer stored in the slot stays valid,
    // also when the vector grows later.
    npcs_.push_back(std::move(n));
    return npcs_.back().get();
}

void world_fixture::remove_player(int slot)
{
    players_.remove(slot);
}

void world_fixture::place(player* p, int x, int y)
{
    uint16_t old_x = p->mob.x;
    uint16_t old_y = p->mob.y;
    p->mob.x = static_cast<uint16_t>(x);
    p->mob.y = static_cast<uint16_t>(y);
    player_change_zone(p, old_x, old_y);
}

void world_fixture::set_chat(mob* m, const std::vector<uint8_t>& words, const std::vector<uint8_t>& packed)
{
    // Each length is kept in one byte, so a line must be shorter than 256 bytes and also fit its
    // part of the chat array.
    m->chat[MOB_CHAT_WORDS_LEN] = static_cast<uint8_t>(words.size());
    std::copy(words.begin(), words.end(), m->chat + MOB_CHAT_WORDS);
    m->chat[MOB_CHAT_PACKED_LEN] = static_cast<uint8_t>(packed.size());
    std::copy(packed.begin(), packed.end(), m->chat + MOB_CHAT_PACKED);
}

void world_fixture::end_tick()
{
    for (const auto& p : players_) {
        server_reset_player(p.get());
    }
    for (auto& n : npcs_) {
        server_reset_npc(n.get());
    }
    // Advanced last, so the resets above still run under the number of the tick that is ending.
    g_server.tick++;
}

std::vector<std::vector<uint8_t>> world_fixture::take_frames(player* p)
{
    return take_messages(p);
}

std::vector<uint8_t> world_fixture::take_message(player* p, uint8_t opcode)
{
    std::vector<uint8_t> found;
    // Drains the whole queue, so messages with other opcodes are lost and a second call for
    // another opcode finds nothing of them. If several match, the last is returned. To check more
    // than one opcode, use take_frames once.
    for (auto& body : take_frames(p)) {
        if (!body.empty() && body[0] == opcode) {
            found = body;
        }
    }
    return found;
}

bool world_fixture::told::said(const std::string& text) const
{
    // Compares whole lines: a search for "Hello" does not find "Hello there".
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

bool world_fixture::told::heard(const std::string& sound) const
{
    return std::find(sounds.begin(), sounds.end(), sound) != sounds.end();
}

world_fixture::told world_fixture::take_told(player* p)
{
    told t;
    for (auto& body : take_frames(p)) {
        t.opcodes.push_back(body[0]);
        // The text is everything after the opcode byte, so an opcode without a payload gives an
        // empty string.
        std::string text(body.begin() + 1, body.end());
        if (body[0] == OP_SRV_MESSAGE) {
            t.messages.push_back(text);
        } else if (body[0] == OP_SRV_PLAY_SOUND) {
            t.sounds.push_back(text);
        }
    }
    return t;
}
