// The world-view messages through the real reader: the client on the sample
// archives, logged in over a socket pair, each message checked in the record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chat_codec.h"
#include "fenclient.h"
#include "game/client_session.h"
#include "game_character.h"
#include "game_data.h"
#include "model.h"
#include "opcodes.h"
#include "scene.h"
#include "utility.h"
#include "world.h"

namespace {

constexpr int START_X = 120;        // the sample world's crossroads, server tiles
constexpr int START_Y = 456;
constexpr int ME = 7;               // the local player's server index

std::vector<uint8_t> world_info(int index, int plane = 0)
{
    return message_writer(OP_SRV_WORLD_INFO).shorts(index).shorts(2304).shorts(1776).shorts(plane).shorts(944).body;
}

// A new player of a movement message's tail.
struct new_player {
    int index;
    int dx;
    int dy;
    int direction;
    int known;
};

// A known player's change: kind 'k' kept, 's' step d, 'v' sprite v, 'r' removed.
struct change {
    char kind;
    int value;
};

std::vector<uint8_t> player_movement(int x, int y, int direction, const std::vector<change>& known,
                                     const std::vector<new_player>& added)
{
    bit_writer b;
    b.put(static_cast<uint32_t>(x), 11).put(static_cast<uint32_t>(y), 13).put(static_cast<uint32_t>(direction), 4);
    b.put(static_cast<uint32_t>(known.size()), 8);
    for (const change& c : known) {
        switch (c.kind) {
        case 'k':
            b.put(0, 1);
            break;
        case 's':
            b.put(1, 1).put(0, 1).put(static_cast<uint32_t>(c.value), 3);
            break;
        case 'v':
            b.put(1, 1).put(1, 1).put(static_cast<uint32_t>(c.value), 4);
            break;
        default:
            b.put(1, 1).put(1, 1).put(3, 2);
            break;
        }
    }
    for (const new_player& p : added) {
        b.put(static_cast<uint32_t>(p.index), 11).put(static_cast<uint32_t>(p.dx) & 31, 5);
        b.put(static_cast<uint32_t>(p.dy) & 31, 5).put(static_cast<uint32_t>(p.direction), 4);
        b.put(static_cast<uint32_t>(p.known), 1);
    }
    return message_writer(OP_SRV_PLAYER_MOVEMENT).bytes(b.bytes).body;
}

struct new_npc {
    int index;
    int dx;
    int dy;
    int direction;
    int type;
};

std::vector<uint8_t> npc_movement(const std::vector<change>& known, const std::vector<new_npc>& added)
{
    bit_writer b;
    b.put(static_cast<uint32_t>(known.size()), 8);
    for (const change& c : known) {
        if (c.kind == 'k') {
            b.put(0, 1);
        } else if (c.kind == 's') {
            b.put(1, 1).put(0, 1).put(static_cast<uint32_t>(c.value), 3);
        } else if (c.kind == 'v') {
            b.put(1, 1).put(1, 1).put(static_cast<uint32_t>(c.value), 4);
        } else {
            b.put(1, 1).put(1, 1).put(3, 2);
        }
    }
    for (const new_npc& p : added) {
        b.put(static_cast<uint32_t>(p.index), 12).put(static_cast<uint32_t>(p.dx) & 31, 5);
        b.put(static_cast<uint32_t>(p.dy) & 31, 5).put(static_cast<uint32_t>(p.direction), 4);
        b.put(static_cast<uint32_t>(p.type), 10);
    }
    return message_writer(OP_SRV_NPC_MOVEMENT).bytes(b.bytes).body;
}

std::vector<uint8_t> packed_chat(const char* text)
{
    uint8_t out[CHAT_ENCODED_SIZE];
    const int n = chat_message_encode(text, out);
    return std::vector<uint8_t>(out, out + n);
}

int world_unit(int region_tile)
{
    return region_tile * 128 + 64;
}

// One client for the whole suite (the archives load once); every test starts
// from a fresh login and the local player placed at the crossroads.
class dispatch_view : public shared_session<dispatch_view> {
  protected:
    void SetUp() override
    {
        shared_session::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        deliver(world_info(ME));
        deliver(player_movement(START_X, START_Y, 0, {}, {}));
        ASSERT_NE(fen->local_player, nullptr);
    }
    void deliver(const std::vector<uint8_t>& body) { session_->deliver(body); }
    bool logged(const std::string& text) const { return session_->logged(text); }
    std::vector<std::vector<uint8_t>> sent() { return session_->sent(); }
    game_character* player(int index) { return fen->server_players[index]; }
    int here_x() const { return fen->local_tile_x; }
    int here_y() const { return fen->local_tile_y; }
};

TEST_F(dispatch_view, world_info_sets_the_offsets_and_a_bad_index_is_dropped)
{
    EXPECT_EQ(fen->local_player_index, ME);
    EXPECT_EQ(fen->world_offset_x, 2304);
    EXPECT_EQ(fen->world_offset_y, 1776);

    deliver(world_info(9, 2));
    EXPECT_EQ(fen->local_player_index, 9);
    EXPECT_EQ(fen->world_plane, 2);
    EXPECT_EQ(fen->world_offset_y, 1776 - 2 * 944);
    EXPECT_EQ(fen->world_info_pending, 1);

    deliver(world_info(2000));
    EXPECT_EQ(fen->local_player_index, 9);
    deliver(world_info(10, 4));              // no fifth plane
    EXPECT_EQ(fen->local_player_index, 9);
    EXPECT_EQ(fen->world_plane, 2);
    deliver(message_writer(OP_SRV_WORLD_INFO).shorts(3).shorts(2304).body);   // cut short
    EXPECT_EQ(fen->local_player_index, 9);
}

TEST_F(dispatch_view, the_first_movement_loads_the_region_around_the_player)
{
    // map tile (2424, 2232): origin ((2424 + 24) / 48 - 1) * 48 = 2400, 2208
    EXPECT_EQ(fen->region_origin_x, 2400 - 2304);
    EXPECT_EQ(fen->region_origin_y, 2208 - 1776);
    EXPECT_EQ(here_x(), 24);
    EXPECT_EQ(here_y(), 24);
    EXPECT_EQ(fen->loaded_plane, 0);
    EXPECT_EQ(fen->world->draw_enabled, 1);
    ASSERT_EQ(fen->known_player_count, 1);
    EXPECT_EQ(fen->known_players[0], fen->local_player);
    EXPECT_EQ(fen->server_players[ME], fen->local_player);
    EXPECT_EQ(fen->local_player->world_x, world_unit(24));
    EXPECT_EQ(fen->local_player->world_y, world_unit(24));
}

TEST_F(dispatch_view, movement_steps_turns_removes_and_adds_players)
{
    deliver(player_movement(START_X, START_Y, 0, {}, {{5, 1, 0, 2, 0}, {6, -1, 2, 4, 1}, {8, -16, 15, 0, 1}}));
    ASSERT_EQ(fen->known_player_count, 4);
    ASSERT_NE(player(5), nullptr);
    EXPECT_EQ(player(5)->world_x, world_unit(here_x() + 1));
    EXPECT_EQ(player(6)->world_y, world_unit(here_y() + 2));
    EXPECT_EQ(player(8)->world_x, world_unit(here_x() - 16));
    EXPECT_EQ(player(8)->world_y, world_unit(here_y() + 15));
    EXPECT_EQ(player(6)->facing, 4);
    // only the player whose looks the client lacks is asked for: 163 [1] [5] [version 0]
    std::vector<std::vector<uint8_t>> frames = sent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (std::vector<uint8_t>{OP_CLI_APPEARANCE_REQUEST, 0, 1, 0, 5, 0, 0}));

    // 5 steps east, 6 leaves (4 bits, so 9 reads right after it), 8 turns to a fighting pose
    deliver(player_movement(START_X, START_Y, 0, {{'s', 2}, {'r', 0}, {'v', 8}}, {{9, 3, 3, 6, 1}}));
    ASSERT_EQ(fen->known_player_count, 4);
    EXPECT_EQ(fen->known_players[1], player(5));
    EXPECT_EQ(fen->known_players[2], player(8));
    EXPECT_EQ(fen->known_players[3], player(9));
    EXPECT_EQ(player(5)->path_last, 1);
    EXPECT_EQ(player(5)->path_x[1], world_unit(here_x() + 2));
    EXPECT_EQ(player(5)->facing_server, 2);
    EXPECT_EQ(player(8)->facing_server, 8);
    EXPECT_EQ(player(9)->world_x, world_unit(here_x() + 3));
    ASSERT_NE(player(6), nullptr);   // out of view, the record stays
    EXPECT_TRUE(sent().empty());
}

TEST_F(dispatch_view, movement_stops_at_an_index_past_the_table_and_at_a_count_past_the_view)
{
    // 2000 ends the message: 5 before it is added, but no appearance request goes
    deliver(player_movement(START_X, START_Y, 0, {}, {{5, 1, 0, 2, 0}, {2000, 0, 0, 0, 0}, {6, 1, 1, 0, 0}}));
    EXPECT_NE(player(5), nullptr);
    EXPECT_EQ(player(6), nullptr);
    EXPECT_EQ(fen->known_player_count, 2);
    EXPECT_TRUE(sent().empty());

    // the view holds one other player; a count of 3 stops after the first
    deliver(player_movement(START_X, START_Y, 0, {{'s', 4}, {'k', 0}, {'k', 0}}, {{6, 1, 1, 0, 0}}));
    EXPECT_EQ(fen->known_player_count, 2);
    EXPECT_EQ(player(5)->path_last, 1);
    EXPECT_EQ(player(6), nullptr);
}

TEST_F(dispatch_view, a_tail_of_25_bits_is_no_new_player)
{
    deliver(player_movement(START_X, START_Y, 0, {}, {{5, 1, 0, 2, 1}, {6, 2, 0, 2, 1}}));
    // head 36 bits, a step (5) and a turn (6): 47; 25 bits of an entry fill the 9th byte
    bit_writer b;
    b.put(START_X, 11).put(START_Y, 13).put(0, 4).put(2, 8);
    b.put(1, 1).put(0, 1).put(2, 3).put(1, 1).put(1, 1).put(4, 4);
    b.put(9, 11).put(1, 5).put(0, 5).put(0, 4);
    ASSERT_EQ(b.bits, 72u);
    deliver(message_writer(OP_SRV_PLAYER_MOVEMENT).bytes(b.bytes).body);
    EXPECT_EQ(fen->known_player_count, 3);
    EXPECT_EQ(player(6)->facing_server, 4);
    EXPECT_EQ(player(9), nullptr);
}

TEST_F(dispatch_view, npc_movement_adds_steps_removes_and_replaces_unknown_types)
{
    deliver(npc_movement({}, {{10, 2, 0, 4, 0}, {4095, -3, 1, 0, 1}}));
    ASSERT_EQ(fen->known_npc_count, 2);
    EXPECT_EQ(fen->server_npcs[10]->npc_type, 0);
    EXPECT_EQ(fen->server_npcs[10]->world_x, world_unit(here_x() + 2));
    EXPECT_EQ(fen->server_npcs[4095]->world_x, world_unit(here_x() - 3));
    deliver(npc_movement({{'s', 0}, {'r', 0}}, {{11, 0, 1, 0, 1}}));
    ASSERT_EQ(fen->known_npc_count, 2);
    EXPECT_EQ(fen->known_npcs[0], fen->server_npcs[10]);
    EXPECT_EQ(fen->server_npcs[10]->path_y[1], world_unit(here_y()) - 128);
    EXPECT_EQ(fen->known_npcs[1], fen->server_npcs[11]);

    // a type past the definitions becomes 24, or the NPC is left out without it
    deliver(npc_movement({{'k', 0}, {'k', 0}}, {{13, 0, 0, 0, game_data.npc_count}}));
    if (game_data.npc_count > 24) {
        ASSERT_NE(fen->server_npcs[13], nullptr);
        EXPECT_EQ(fen->server_npcs[13]->npc_type, 24);
    } else {
        EXPECT_EQ(fen->server_npcs[13], nullptr);
        EXPECT_EQ(fen->known_npc_count, 2);
    }
}

// An appearance record: version, name, n worn ids, four colours, level, skull.
message_writer& appearance(message_writer& m, int index, int version, const char* name, int worn)
{
    m.shorts(index).byte(5).shorts(version).longs(static_cast<uint64_t>(encode_username(name))).byte(worn);
    for (int i = 0; i < worn; i++) {
        m.byte(i + 1);
    }
    return m.byte(2).byte(8).byte(14).byte(3).byte(42).byte(1);
}

TEST_F(dispatch_view, player_updates_apply_by_kind)
{
    deliver(player_movement(START_X, START_Y, 0, {}, {{5, 1, 0, 2, 1}, {6, 2, 0, 2, 1}}));
    ASSERT_NE(player(5), nullptr);
    fen->ignore_list[0] = encode_username("pest");
    fen->ignore_list_count = 1;

    // appearance of 13 worn entries (12 kept, the 13th skipped by length),
    // one of an index without a record (skipped by its length), then the rest
    message_writer m(OP_SRV_PLAYER_UPDATE);
    m.shorts(8);
    appearance(m, 5, 3, "alice", 13);
    appearance(m, 300, 1, "nobody", 2);
    appearance(m, 6, 1, "pest", 1);
    const std::vector<uint8_t> hi = packed_chat("hi there");
    m.shorts(6).byte(1).byte(static_cast<int>(hi.size())).bytes(hi);   // ignored: no line
    m.shorts(6).byte(6).byte(static_cast<int>(hi.size())).bytes(hi);   // quest chat: no ignore test
    m.shorts(5).byte(0).shorts(game_data.item_count + 5);             // unknown item: 0
    m.shorts(ME).byte(2).byte(3).byte(7).byte(10);                   // the local player's hits
    m.shorts(5).byte(4).shorts(2).shorts(6);                          // projectile at player 6
    deliver(m.body);

    game_character* a = player(5);
    EXPECT_EQ(a->appearance_version, 3);
    EXPECT_STREQ(a->display_name, "Alice");
    EXPECT_EQ(a->worn_animations[0], 1);
    EXPECT_EQ(a->worn_animations[11], 12);
    EXPECT_EQ(a->hair_colour, 2);
    EXPECT_EQ(a->skin_colour, 3);
    EXPECT_EQ(a->combat_level, 42);
    EXPECT_EQ(a->skull, 1);
    EXPECT_EQ(player(300), nullptr);
    game_character* pest = player(6);
    EXPECT_STREQ(pest->display_name, "Pest");
    EXPECT_EQ(pest->worn_animations[0], 1);
    EXPECT_EQ(pest->worn_animations[1], 0);
    EXPECT_EQ(pest->chat_timer, 150);
    EXPECT_STREQ(pest->chat_text, "Hi there");
    EXPECT_FALSE(logged("Pest: Hi there"));
    EXPECT_EQ(a->bubble_timer, 150);
    EXPECT_EQ(a->bubble_item_id, 0);
    EXPECT_EQ(fen->local_player->hits_current, 7);
    EXPECT_EQ(fen->skill_current[3], 7);
    EXPECT_EQ(fen->skill_base[3], 10);
    EXPECT_EQ(a->projectile_target_player, 6);
    EXPECT_EQ(a->projectile_target_npc, -1);
    EXPECT_EQ(a->projectile_timer, 40);

    // public chat of a name not ignored shows a line; a projectile at NPC 5000
    // stops the message before the bubble behind it
    message_writer c(OP_SRV_PLAYER_UPDATE);
    c.shorts(3);
    c.shorts(5).byte(1).byte(static_cast<int>(hi.size())).bytes(hi);
    c.shorts(5).byte(3).shorts(1).shorts(5000);
    c.shorts(6).byte(0).shorts(1);
    pest->bubble_timer = 0;
    deliver(c.body);
    EXPECT_TRUE(logged("Alice: Hi there"));
    EXPECT_EQ(pest->bubble_timer, 0);

    // a chat text longer than the message is not decoded, and the message ends
    a->chat_timer = 0;
    deliver(message_writer(OP_SRV_PLAYER_UPDATE).shorts(1).shorts(5).byte(1).byte(40).byte(1).body);
    EXPECT_EQ(a->chat_timer, 0);
}

TEST_F(dispatch_view, npc_updates_chat_at_the_player_and_stop_at_an_empty_slot)
{
    deliver(npc_movement({}, {{10, 2, 0, 4, 0}}));
    const std::vector<uint8_t> hi = packed_chat("hello there, traveller");
    message_writer m(OP_SRV_NPC_UPDATE);
    m.shorts(3);
    m.shorts(10).byte(1).shorts(ME).byte(static_cast<int>(hi.size())).bytes(hi);
    m.shorts(10).byte(2).byte(4).byte(6).byte(9);
    m.shorts(11).byte(2).byte(1).byte(1).byte(1);                 // no such NPC: stops here
    deliver(m.body);
    game_character* n = fen->server_npcs[10];
    EXPECT_EQ(n->chat_timer, 150);
    EXPECT_STREQ(n->chat_text, "Hello there, traveller");
    const std::string name = game_data.npcs[0].name ? game_data.npcs[0].name : "";
    EXPECT_TRUE(logged("@yel@" + name + ": Hello there, traveller"));
    EXPECT_EQ(n->hits_max, 9);
    EXPECT_EQ(n->hit_timer, 200);
}

std::vector<uint8_t> loc(int id, int dx, int dy)
{
    return message_writer(OP_SRV_LOCS).shorts(id).byte(dx).byte(dy).body;
}

TEST_F(dispatch_view, locs_add_replace_fall_back_and_remove)
{
    const int models_before = fen->scene->model_count;
    deliver(message_writer(OP_SRV_LOCS).shorts(1).byte(1).byte(0).shorts(1).byte(2).byte(0).body);
    ASSERT_EQ(fen->object_count, 2);
    EXPECT_EQ(fen->objects[0].x, here_x() + 1);
    EXPECT_EQ(fen->objects[0].id, 1);
    const bool modelled = fen->objects[0].model != nullptr;
    if (modelled) {
        EXPECT_EQ(fen->objects[0].model->key, 0);
        EXPECT_EQ(fen->objects[1].model->key, 1);
        EXPECT_EQ(fen->scene->model_count, models_before + 2);
    }

    // 60000 clears the tile; the entry behind moves down and is keyed again
    deliver(loc(60000, 1, 0));
    ASSERT_EQ(fen->object_count, 1);
    EXPECT_EQ(fen->objects[0].x, here_x() + 2);
    if (modelled) {
        EXPECT_EQ(fen->objects[0].model->key, 0);
        EXPECT_EQ(fen->scene->model_count, models_before + 1);
    }

    // an id past the definitions shows the stand-in, or nothing without one
    deliver(loc(game_data.object_count, 3, 0));
    if (game_data.object_count > 466) {
        ASSERT_EQ(fen->object_count, 2);
        EXPECT_EQ(fen->objects[1].id, 466);
    } else {
        EXPECT_EQ(fen->object_count, 1);
    }
    // a second object on a tile replaces the first
    deliver(loc(2, 2, 0));
    EXPECT_EQ(fen->objects[fen->object_count - 1].id, 2);
    int on_tile = 0;
    for (int i = 0; i < fen->object_count; i++) {
        on_tile += fen->objects[i].x == here_x() + 2 ? 1 : 0;
    }
    EXPECT_EQ(on_tile, 1);
}

TEST_F(dispatch_view, block_clears_round_toward_zero)
{
    // region tiles -3 and 5 share block 0 (-3 / 8 is 0); 9 is block 1
    fen->local_tile_x = 0;
    fen->local_tile_y = 0;
    deliver(message_writer(OP_SRV_GROUND_ITEMS)
                .shorts(1).byte(-3 & 0xff).byte(2)
                .shorts(1).byte(5).byte(2)
                .shorts(1).byte(9).byte(2)
                .body);
    ASSERT_EQ(fen->ground_item_count, 3);
    deliver(message_writer(OP_SRV_GROUND_ITEMS).byte(255).byte(-7 & 0xff).byte(7).body);
    ASSERT_EQ(fen->ground_item_count, 1);
    EXPECT_EQ(fen->ground_items[0].x, 9);
}

TEST_F(dispatch_view, ground_items_of_one_kind_go_one_at_a_time)
{
    deliver(message_writer(OP_SRV_GROUND_ITEMS)
                .shorts(3).byte(1).byte(1)
                .shorts(3).byte(1).byte(1)
                .shorts(game_data.item_count).byte(2).byte(1)
                .body);
    ASSERT_EQ(fen->ground_item_count, 3);
    EXPECT_EQ(fen->ground_items[2].id, 0);   // unknown items show as item 0
    deliver(message_writer(OP_SRV_GROUND_ITEMS).shorts(0x8000 | 3).byte(1).byte(1).body);
    ASSERT_EQ(fen->ground_item_count, 2);
    EXPECT_EQ(fen->ground_items[0].id, 3);
    EXPECT_EQ(fen->ground_items[1].id, 0);
}

TEST_F(dispatch_view, bounds_add_and_remove_wall_objects_with_their_models)
{
    deliver(message_writer(OP_SRV_BOUNDS).shorts(1).byte(1).byte(1).byte(0).shorts(1).byte(1).byte(1).byte(1).body);
    ASSERT_EQ(fen->wall_object_count, 2);
    ASSERT_NE(fen->wall_objects[1].model, nullptr);
    EXPECT_EQ(fen->wall_objects[1].model->key, 10001);
    EXPECT_EQ(fen->wall_objects[1].direction, 1);
    // an id past the definitions replaces the wall on that edge by the stand-in
    // (or only removes it without one); the other edge's wall stays
    deliver(message_writer(OP_SRV_BOUNDS).shorts(game_data.wall_object_count).byte(1).byte(1).byte(0).body);
    const bool stand_in = game_data.wall_object_count > 22;
    ASSERT_EQ(fen->wall_object_count, stand_in ? 2 : 1);
    EXPECT_EQ(fen->wall_objects[0].direction, 1);
    EXPECT_EQ(fen->wall_objects[0].model->key, 10000);
    if (stand_in) {
        EXPECT_EQ(fen->wall_objects[1].id, 22);
    }
    deliver(message_writer(OP_SRV_BOUNDS).shorts(1).byte(1).byte(2).byte(5).body);   // no such edge
    EXPECT_EQ(fen->wall_object_count, stand_in ? 2 : 1);
}

TEST_F(dispatch_view, sectors_clear_empties_a_block_of_every_table)
{
    deliver(loc(1, 1, 1));
    deliver(message_writer(OP_SRV_BOUNDS).shorts(1).byte(1).byte(1).byte(0).body);
    deliver(message_writer(OP_SRV_GROUND_ITEMS).shorts(3).byte(1).byte(1).shorts(3).byte(20).byte(0).body);
    ASSERT_EQ(fen->ground_item_count, 2);
    deliver(message_writer(OP_SRV_SECTORS_CLEAR).shorts(1).shorts(1).byte(9).body);   // a cut entry is not read
    EXPECT_EQ(fen->object_count, 0);
    EXPECT_EQ(fen->wall_object_count, 0);
    EXPECT_EQ(fen->ground_item_count, 1);
}

TEST_F(dispatch_view, tile_effects_stop_at_fifty_and_death_starts_its_screen)
{
    for (int i = 0; i < 51; i++) {
        deliver(message_writer(OP_SRV_SHOW_EFFECT).byte(i).byte(1).byte(-2 & 0xff).body);
    }
    ASSERT_EQ(fen->tile_bubble_count, 50);
    EXPECT_EQ(fen->tile_bubbles[49].type, 49);
    EXPECT_EQ(fen->tile_bubbles[0].x, here_x() + 1);
    EXPECT_EQ(fen->tile_bubbles[0].y, here_y() - 2);
    deliver(message_writer(OP_SRV_DEATH).body);
    EXPECT_EQ(fen->death_screen_timer, 250);
}

TEST_F(dispatch_view, one_message_a_step_and_unknown_opcodes_are_dropped)
{
    session_->send(message_writer(OP_SRV_SHOW_EFFECT).byte(1).byte(0).byte(0).body);
    session_->send(message_writer(200).byte(1).byte(2).body);   // no such message
    session_->send(message_writer(OP_SRV_SHOW_EFFECT).byte(2).byte(0).byte(0).body);
    fenclient_handle_packets(fen);
    EXPECT_EQ(fen->tile_bubble_count, 1);
    fenclient_handle_packets(fen);
    EXPECT_EQ(fen->tile_bubble_count, 1);
    fenclient_handle_packets(fen);
    ASSERT_EQ(fen->tile_bubble_count, 2);
    EXPECT_EQ(fen->tile_bubbles[1].type, 2);
}

// Messages cut inside a field: each is dropped where it breaks, nothing past
// its end is read (also under the address sanitizer).
TEST_F(dispatch_view, cut_messages_stop_where_they_break)
{
    struct cut {
        const char* what;
        std::vector<uint8_t> body;
    };
    const cut cuts[] = {
        {"world info", {OP_SRV_WORLD_INFO, 0, 9, 9}},
        {"movement head", {OP_SRV_PLAYER_MOVEMENT, 0x0f}},
        {"npc movement", {OP_SRV_NPC_MOVEMENT}},
        {"update count", {OP_SRV_PLAYER_UPDATE, 0}},
        {"update record", {OP_SRV_PLAYER_UPDATE, 0, 1, 0, ME, 5, 0}},
        {"npc update", {OP_SRV_NPC_UPDATE, 0, 1, 0}},
        {"loc", {OP_SRV_LOCS, 0, 1, 1}},
        {"bound", {OP_SRV_BOUNDS, 0, 1, 1, 1}},
        {"item", {OP_SRV_GROUND_ITEMS, 255, 1}},
        {"effect", {OP_SRV_SHOW_EFFECT, 1, 1}},
    };
    const int index = fen->local_player_index;
    for (const cut& c : cuts) {
        deliver(c.body);
        EXPECT_EQ(fen->local_player_index, index) << c.what;
        EXPECT_EQ(fen->object_count, 0) << c.what;
        EXPECT_EQ(fen->wall_object_count, 0) << c.what;
        EXPECT_EQ(fen->ground_item_count, 0) << c.what;
        EXPECT_EQ(fen->tile_bubble_count, 0) << c.what;
        EXPECT_EQ(fen->known_player_count, 1) << c.what;
        EXPECT_EQ(fen->local_player->appearance_version, 0) << c.what;
    }
}

} // namespace
