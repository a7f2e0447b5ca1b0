// Characters by server index, their entry into view and their walk along the
// waypoint ring.
#include "game_character.h"

#include <cstdlib>
#include <new>

#include "fenclient.h"
#include "options.h"

namespace {

int ring_next(int i)
{
    return (i + 1) % CHARACTER_PATH_LENGTH;
}

bool was_in_view(game_character* const* prev, int prev_count, const game_character* c)
{
    for (int i = 0; i < prev_count; i++) {
        if (prev[i] == c) {
            return true;
        }
    }
    return false;
}

// The record of a server index, made when the slot is empty.
game_character* record_of(game_character** slot, int index)
{
    if (!*slot) {
        game_character* c = new (std::nothrow) game_character;
        if (!c) {
            return nullptr;
        }
        game_character_init(c);
        c->server_index = static_cast<uint16_t>(index);
        *slot = c;
    }
    return *slot;
}

// In view already: a new waypoint when the position moved; else it enters
// the view where it stands.
void place(game_character* c, game_character* const* prev, int prev_count, int index, int x, int y,
           int direction)
{
    if (was_in_view(prev, prev_count, c)) {
        c->facing_server = static_cast<uint8_t>(direction);
        if (x != c->path_x[c->path_last] || y != c->path_y[c->path_last]) {
            c->path_last = static_cast<uint8_t>(ring_next(c->path_last));
            c->path_x[c->path_last] = x;
            c->path_y[c->path_last] = y;
        }
        return;
    }
    c->server_index = static_cast<uint16_t>(index);
    c->path_last = 0;
    c->path_next = 0;
    c->walk_frame = 0;
    c->world_x = c->path_x[0] = x;
    c->world_y = c->path_y[0] = y;
    c->facing = c->facing_server = static_cast<uint8_t>(direction);
}

// The local player's old record (the login's placeholder, or the record of
// an earlier index) goes before the new index gets its own. The previous view
// may still point at it: that entry becomes null so nothing reads it freed.
void drop_local_player(fenclient* fen)
{
    game_character* old = fen->local_player;
    if (!old) {
        return;
    }
    for (game_character*& slot : fen->server_players) {
        if (slot == old) {
            slot = nullptr;
        }
    }
    for (int i = 0; i < fen->known_player_count; i++) {
        if (fen->known_players[i] == old) {
            for (int j = i + 1; j < fen->known_player_count; j++) {
                fen->known_players[j - 1] = fen->known_players[j];
            }
            fen->known_player_count--;
            break;
        }
    }
    for (int i = 0; i < fen->known_player_count_prev; i++) {
        if (fen->known_players_prev[i] == old) {
            fen->known_players_prev[i] = nullptr;
        }
    }
    delete old;
    fen->local_player = nullptr;
}

// Moves one axis toward its target by speed, landing on it when within the
// speed; returns -1, 0 or +1 for the way it moved.
int step_axis(int32_t* at, int32_t target, int speed, uint8_t* walk_frame)
{
    int moved = 0;
    if (*at < target) {
        *at += speed;
        moved = 1;
    } else if (*at > target) {
        *at -= speed;
        moved = -1;
    }
    if (moved != 0) {
        (*walk_frame)++;
        if (std::abs(*at - target) < speed) {
            *at = target;
        }
    }
    return moved;
}

} // namespace

void game_character_init(game_character* c)
{
    *c = game_character{};
}

game_character* fenclient_add_player(fenclient* fen, int index, int x, int y, int direction)
{
    if (index < 0 || index >= FENCLIENT_MAX_SERVER_PLAYERS || fen->known_player_count >= FENCLIENT_MAX_KNOWN_PLAYERS) {
        return nullptr;
    }
    if (!fen->server_players[index] && index == fen->local_player_index) {
        drop_local_player(fen);
    }
    game_character* c = record_of(&fen->server_players[index], index);
    if (!c) {
        return nullptr;
    }
    place(c, fen->known_players_prev, fen->known_player_count_prev, index, x, y, direction);
    fen->known_players[fen->known_player_count++] = c;
    return c;
}

game_character* fenclient_add_npc(fenclient* fen, int index, int x, int y, int direction, int type)
{
    if (index < 0 || index >= FENCLIENT_MAX_SERVER_NPCS || fen->known_npc_count >= FENCLIENT_MAX_KNOWN_NPCS) {
        return nullptr;
    }
    game_character* c = record_of(&fen->server_npcs[index], index);
    if (!c) {
        return nullptr;
    }
    if (fen->options && fen->options->diversify_npcs && fenclient_extra_hooks.npc_type)
        type = fenclient_extra_hooks.npc_type(type, index);
    place(c, fen->known_npcs_prev, fen->known_npc_count_prev, index, x, y, direction);
    c->npc_type = static_cast<int16_t>(type);
    fen->known_npcs[fen->known_npc_count++] = c;
    return c;
}

// One tick: nothing queued, the server's facing; far behind (more than three
// tiles or eight waypoints), a jump to the next waypoint; else x then y move
// at 4 units, faster the more is queued, and the facing follows the move.
void game_character_step(game_character* c)
{
    const int next = ring_next(c->path_last);
    if (c->path_next == next) {
        c->facing = c->facing_server;
        if (c->npc_type == NPC_TYPE_RESTLESS) {
            c->walk_frame++;
        }
    } else {
        int queued = next - c->path_next;
        if (c->path_next >= next) {
            queued += CHARACTER_PATH_LENGTH;
        }
        const int32_t tx = c->path_x[c->path_next];
        const int32_t ty = c->path_y[c->path_next];
        const int speed = queued <= 2 ? CHARACTER_STEP_SPEED : CHARACTER_STEP_SPEED * (queued - 1);
        const int32_t dx = tx - c->world_x;
        const int32_t dy = ty - c->world_y;
        if (dx > CHARACTER_JUMP_DISTANCE || dx < -CHARACTER_JUMP_DISTANCE || dy > CHARACTER_JUMP_DISTANCE ||
            dy < -CHARACTER_JUMP_DISTANCE || queued > CHARACTER_MAX_QUEUED) {
            c->world_x = tx;
            c->world_y = ty;
            c->path_next = static_cast<uint8_t>(ring_next(c->path_next));
        } else {
            const int mx = step_axis(&c->world_x, tx, speed, &c->walk_frame);
            const int my = step_axis(&c->world_y, ty, speed, &c->walk_frame);
            if (my > 0) {
                c->facing = mx > 0 ? 3 : mx < 0 ? 5 : 4;
            } else if (my < 0) {
                c->facing = mx > 0 ? 1 : mx < 0 ? 7 : 0;
            } else if (mx != 0) {
                c->facing = mx > 0 ? 2 : 6;
            }
            if (c->world_x == tx && c->world_y == ty) {
                c->path_next = static_cast<uint8_t>(ring_next(c->path_next));
            }
        }
    }
    if (c->chat_timer > 0) {
        c->chat_timer--;
    }
    if (c->bubble_timer > 0) {
        c->bubble_timer--;
    }
    if (c->hit_timer > 0) {
        c->hit_timer--;
    }
}

void fenclient_free_characters(fenclient* fen)
{
    game_character* local = fen->local_player;
    for (game_character*& c : fen->server_players) {
        if (c == local) {
            local = nullptr;       // freed below once
        }
        delete c;
        c = nullptr;
    }
    for (game_character*& c : fen->server_npcs) {
        delete c;
        c = nullptr;
    }
    delete local;
    fen->local_player = nullptr;
    fen->known_player_count = 0;
    fen->known_player_count_prev = 0;
    fen->known_npc_count = 0;
    fen->known_npc_count_prev = 0;
}
