// Characters: the walk toward queued waypoints tick by tick, the timers, and
// the entry into view by server index.
#include <gtest/gtest.h>

#include <memory>

#include "fenclient.h"
#include "game_character.h"

namespace {

// A character standing at (x, y) with the given waypoints queued behind it.
game_character walker(int x, int y, std::initializer_list<std::pair<int, int>> waypoints, int npc_type = -1)
{
    game_character c;
    game_character_init(&c);
    c.npc_type = static_cast<int16_t>(npc_type);
    // Entry 0 of the path is the place the character stands on, so the first waypoint goes into
    // entry 1 and path_next starts there.
    c.world_x = c.path_x[0] = x;
    c.world_y = c.path_y[0] = y;
    c.path_next = 1;
    int last = 0;
    for (const auto& [wx, wy] : waypoints) {
        // The path is a ring, so the index wraps at CHARACTER_PATH_LENGTH.
        last = (last + 1) % CHARACTER_PATH_LENGTH;
        c.path_x[last] = wx;
        c.path_y[last] = wy;
    }
    // With one waypoint both path_next and path_last are 1. Reaching it moves path_next to 2, one
    // past path_last, which means nothing is left to walk.
    c.path_last = static_cast<uint8_t>(last);
    if (waypoints.size() == 0) {
        c.path_next = 1;   // nothing queued: next == path_last + 1
    }
    return c;
}

TEST(characters, one_step_moves_by_the_queue_length)
{
    struct row {
        const char* what;
        game_character c;
        int x, y;           // after one step
        int facing;
        // Rises by one for each axis moved, so a diagonal step gives 2. A jump leaves it at 0.
        int walk_frame;
        int path_next;
    };
    // Waypoints 128 apart are too far for one step, so path_next stays 1 there, and it becomes 2
    // only when the waypoint is reached. In the last row a jump and a step of 4 would both end at
    // x 4; the facing and walk frame, both still 0, tell that it jumped.
    const row rows[] = {
        {"one queued: 4 units east", walker(1000, 1000, {{1128, 1000}}), 1004, 1000, 2, 1, 1},
        {"two queued: still 4", walker(1000, 1000, {{1128, 1000}, {1256, 1000}}), 1004, 1000, 2, 1, 1},
        {"three queued: 8", walker(1000, 1000, {{1128, 1000}, {1256, 1000}, {1384, 1000}}), 1008, 1000, 2, 1, 1},
        {"diagonal counts two frames", walker(1000, 1000, {{872, 1128}}), 996, 1004, 5, 2, 1},
        {"north-east", walker(1000, 1000, {{1128, 872}}), 1004, 996, 1, 2, 1},
        {"south only", walker(1000, 1000, {{1000, 1128}}), 1000, 1004, 4, 1, 1},
        {"2 units away ends on it and reaches it", walker(1000, 1000, {{1002, 1000}}), 1002, 1000, 2, 1, 2},
        {"385 away jumps, facing kept", walker(1000, 1000, {{1385, 1000}}), 1385, 1000, 0, 0, 2},
        {"nine queued jump", walker(0, 0, {{4, 0}, {8, 0}, {12, 0}, {16, 0}, {20, 0}, {24, 0}, {28, 0}, {32, 0}, {36, 0}}),
         4, 0, 0, 0, 2},
    };
    // Each row is copied because the step changes its character and the table is const.
    for (row r : rows) {
        game_character_step(&r.c);
        EXPECT_EQ(r.c.world_x, r.x) << r.what;
        EXPECT_EQ(r.c.world_y, r.y) << r.what;
        EXPECT_EQ(r.c.facing, r.facing) << r.what;
        EXPECT_EQ(r.c.walk_frame, r.walk_frame) << r.what;
        EXPECT_EQ(r.c.path_next, r.path_next) << r.what;
    }
}

TEST(characters, standing_takes_the_servers_facing_and_only_npc_43_keeps_its_frames)
{
    game_character player = walker(500, 500, {});
    player.facing_server = 9;
    player.path_next = 1;
    player.path_last = 0;
    // Copied before either one steps, so the two differ in npc_type alone.
    game_character restless = player;
    restless.npc_type = NPC_TYPE_RESTLESS;
    game_character_step(&player);
    game_character_step(&restless);
    EXPECT_EQ(player.facing, 9);
    EXPECT_EQ(player.walk_frame, 0);
    // The frame goes from 0 to 1 although the character does not move; for the player the same
    // step leaves it at 0.
    EXPECT_EQ(restless.walk_frame, 1);
    EXPECT_EQ(player.world_x, 500);
}

TEST(characters, timers_count_down_to_zero)
{
    game_character c = walker(0, 0, {});
    c.chat_timer = 2;
    c.bubble_timer = 1;
    c.hit_timer = 0;
    game_character_step(&c);
    // The second step finds bubble_timer already at 0, and hit_timer began there, so both show
    // that a finished timer stays at 0 and does not go below.
    game_character_step(&c);
    EXPECT_EQ(c.chat_timer, 0);
    EXPECT_EQ(c.bubble_timer, 0);
    EXPECT_EQ(c.hit_timer, 0);
}

// The movement handler's order: the view into its previous copy, emptied,
// then the adds.
void next_view(fenclient* fen)
{
    // The old view must be saved before it is emptied, because fenclient_add_player treats a
    // player found in it as still in view, and any other as newly arrived.
    fen->known_player_count_prev = fen->known_player_count;
    for (int i = 0; i < fen->known_player_count; i++) {
        fen->known_players_prev[i] = fen->known_players[i];
    }
    // Comes last, as the count is also the bound of the copy loop.
    fen->known_player_count = 0;
}

TEST(characters, adding_players_by_server_index)
{
    auto fen = std::make_unique<fenclient>();
    fen->local_player_index = 3;
    // Must come from new, since adding the player whose index is local_player_index frees it.
    fen->local_player = new game_character;   // the login's placeholder
    game_character_init(fen->local_player);

    next_view(fen.get());
    game_character* me = fenclient_add_player(fen.get(), 3, 640, 640, 2);
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(fen->local_player, nullptr);    // the placeholder was freed
    // The add leaves local_player null, so the caller has to store the returned character itself.
    fen->local_player = me;
    game_character* other = fenclient_add_player(fen.get(), 9, 1000, 1000, 4);
    EXPECT_EQ(other->facing, 4);
    EXPECT_EQ(fen->known_player_count, 2);

    // in view: a moved position queues a waypoint, the same one does not
    next_view(fen.get());
    fenclient_add_player(fen.get(), 3, 640, 640, 2);
    fenclient_add_player(fen.get(), 9, 1128, 1000, 6);
    EXPECT_EQ(other->path_last, 1);
    EXPECT_EQ(other->path_x[1], 1128);
    // The new facing is only noted for now; as the standing test shows, a character takes it over
    // once it has nowhere left to walk.
    EXPECT_EQ(other->facing_server, 6);
    EXPECT_EQ(me->path_last, 0);

    // out of view and back: placed where it is now, without walking there
    next_view(fen.get());
    // Player 9 is left out of this view, so after the next next_view call the previous copy no
    // longer holds it.
    fenclient_add_player(fen.get(), 3, 640, 640, 2);
    next_view(fen.get());
    fenclient_add_player(fen.get(), 3, 640, 640, 2);
    // The same object comes back for index 9, so pointers to a character outlast its time out of
    // view.
    EXPECT_EQ(fenclient_add_player(fen.get(), 9, 3000, 200, 0), other);
    EXPECT_EQ(other->world_x, 3000);
    // The waypoint queued earlier in entry 1 is dropped; otherwise it would walk from its old
    // path.
    EXPECT_EQ(other->path_last, 0);
    EXPECT_EQ(other->path_next, 0);

    // limits: index 2000, and the 501st in one view
    EXPECT_EQ(fenclient_add_player(fen.get(), 2000, 0, 0, 0), nullptr);
    EXPECT_EQ(fenclient_add_player(fen.get(), -1, 0, 0, 0), nullptr);
    next_view(fen.get());
    // Indexes 100 to 599 fill the view. 700 is a valid index not yet in it, so only the full view
    // can be the reason it is refused.
    for (int i = 0; i < 500; i++) {
        ASSERT_NE(fenclient_add_player(fen.get(), 100 + i, 0, 0, 0), nullptr);
    }
    EXPECT_EQ(fenclient_add_player(fen.get(), 700, 0, 0, 0), nullptr);
    EXPECT_EQ(fen->known_player_count, 500);
}

TEST(characters, adding_npcs_sets_their_type_and_limits)
{
    auto fen = std::make_unique<fenclient>();
    // 4999 is the last index accepted, as 5000 is refused below. NPC indexes thus reach higher
    // than those of players, which stop short of 2000.
    game_character* n = fenclient_add_npc(fen.get(), 4999, 64, 64, 1, 7);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->npc_type, 7);
    EXPECT_EQ(n->server_index, 4999);
    EXPECT_EQ(fenclient_add_npc(fen.get(), 5000, 0, 0, 0, 1), nullptr);
    // The refused add must not have raised the count.
    EXPECT_EQ(fen->known_npc_count, 1);
}

} // namespace
