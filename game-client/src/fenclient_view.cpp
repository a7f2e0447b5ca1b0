// The server's messages that build the client's view of the world: where the
// player is, the players and NPCs around, their looks, chat and hits, the
// scenery, wall objects and ground items, tile effects and death.
//
// Each message has a decoder that reads the body into a small record through
// the sticky-failure readers and returns; the handler then applies it to the
// client record. A read past the end of a message fails and stops that
// message: what was applied before stays. Counts are clamped to their tables
// and every index and id is checked before it is used.
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "chat_codec.h"
#include "fenclient.h"
#include "game_character.h"
#include "game_data.h"
#include "model.h"
#include "opcodes.h"
#include "packet_stream.h"
#include "scene.h"
#include "utility.h"
#include "world.h"

namespace {

constexpr int DEATH_SCREEN_TICKS = 250;
constexpr int BLOCK_CLEAR = 255;               // first byte of a block-clear entry
constexpr int BLOCK_TILES = 8;                 // a cleared block is 8 x 8 tiles
constexpr int LOC_REMOVED = 60000;             // object id that only removes
constexpr int BOUND_REMOVED = 65535;           // wall object id that only removes
constexpr int ITEM_GONE = 0x8000;              // ground item entry bit: one item goes
constexpr int FALLBACK_OBJECT = 466;           // shown for an unknown object id
constexpr int FALLBACK_WALL = 22;              // for an unknown wall object id
constexpr int FALLBACK_NPC = 24;               // for an unknown NPC type
constexpr int OBJECT_RAISED = 74;              // an object that hangs 480 units up
constexpr int OBJECT_RAISE_UNITS = 480;
constexpr int SKILL_HITS = 3;
constexpr int PLAYER_ENTRY_BITS = 26;          // index 11, dx 5, dy 5, direction 4, known 1
constexpr int NPC_ENTRY_BITS = 36;             // index 12, dx 5, dy 5, direction 4, type 10
constexpr int MAX_NEW_ENTRIES = (FENCLIENT_MAX_PACKET * 8) / PLAYER_ENTRY_BITS + 1;

// Step directions: change of x and y in tiles.
constexpr int STEP_DX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int STEP_DY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

int world_units(int tile)
{
    return tile * CHARACTER_TILE + CHARACTER_TILE / 2;
}

int offset(int v)
{
    return v > 15 ? v - 32 : v;   // 5-bit two's complement
}

// ---- movement (191 players, 79 NPCs) ----

enum movement_kind : uint8_t { MOVE_STAY, MOVE_STEP, MOVE_SPRITE, MOVE_REMOVE };

struct movement_known {
    uint8_t kind = MOVE_STAY;
    uint8_t value = 0;                         // step direction or sprite code
};

struct movement_new {
    int index = 0;
    int dx = 0;                                // tiles from the local player
    int dy = 0;
    int direction = 0;
    int extra = 0;                             // players: appearance known; NPCs: type
};

struct movement_message {
    int local_x = 0;                           // server tiles (players only)
    int local_y = 0;
    int local_direction = 0;
    int known_count = 0;
    movement_known known[FENCLIENT_MAX_KNOWN_PLAYERS];
    int new_count = 0;
    movement_new added[MAX_NEW_ENTRIES];
    bool header_ok = false;                    // the local part and the count were there
    bool stopped = false;                      // an entry that cannot be used ended it
};

//   bits: [x 11] [y 13] [direction 4]      players only
//         [count 8] count x {changed 1 [kind 1 (step 3 | sprite 2+2 | removed 2)]}
//         new entries to the end: players [index 11][dx 5][dy 5][dir 4][known 1]
//                                 NPCs    [index 12][dx 5][dy 5][dir 4][type 10]
// known_limit is how many characters the previous view holds for the count;
// a count past it stops the message there.
void decode_movement(const uint8_t* data, size_t n, bool players, int known_limit, movement_message* m)
{
    utility_clear_read_failed();
    const size_t total = (n - 1) * 8;
    auto bits = [&](size_t position, int count) { return static_cast<int>(get_bits(data, 8 + position, n, count)); };
    size_t pos = 0;
    if (players) {
        m->local_x = bits(0, 11);
        m->local_y = bits(11, 13);
        m->local_direction = bits(24, 4);
        pos = 28;
    }
    const int count = bits(pos, 8);
    pos += 8;
    if (utility_read_failed()) {
        m->stopped = true;
        return;
    }
    m->header_ok = true;
    for (int i = 0; i < count; i++) {
        if (i >= known_limit) {
            m->stopped = true;
            return;
        }
        movement_known k;
        if (bits(pos, 1) == 0) {
            pos += 1;
        } else if (bits(pos + 1, 1) == 0) {
            k.kind = MOVE_STEP;
            k.value = static_cast<uint8_t>(bits(pos + 2, 3));
            pos += 5;
        } else {
            const int top = bits(pos + 2, 2);
            if (top == 3) {
                k.kind = MOVE_REMOVE;
                pos += 4;
            } else {
                k.kind = MOVE_SPRITE;
                k.value = static_cast<uint8_t>(top << 2 | bits(pos + 4, 2));
                pos += 6;
            }
        }
        if (utility_read_failed()) {
            m->stopped = true;
            return;
        }
        m->known[m->known_count++] = k;
    }
    const size_t entry_bits = players ? PLAYER_ENTRY_BITS : NPC_ENTRY_BITS;
    const int max_index = players ? FENCLIENT_MAX_SERVER_PLAYERS : FENCLIENT_MAX_SERVER_NPCS;
    const int index_bits = players ? 11 : 12;
    while (pos + entry_bits <= total && m->new_count < MAX_NEW_ENTRIES) {
        movement_new e;
        e.index = bits(pos, index_bits);
        if (e.index >= max_index) {
            m->stopped = true;
            return;
        }
        size_t p = pos + static_cast<size_t>(index_bits);
        e.dx = offset(bits(p, 5));
        e.dy = offset(bits(p + 5, 5));
        e.direction = bits(p + 10, 4);
        e.extra = players ? bits(p + 14, 1) : bits(p + 14, 10);
        pos += entry_bits;
        m->added[m->new_count++] = e;
    }
}

// A known character's change: a step queues the next tile in that direction.
// Returns whether it stays in view.
bool apply_known(game_character* c, const movement_known& k)
{
    switch (k.kind) {
    case MOVE_STEP: {
        const int d = k.value & 7;
        const int x = c->path_x[c->path_last] + STEP_DX[d] * CHARACTER_TILE;
        const int y = c->path_y[c->path_last] + STEP_DY[d] * CHARACTER_TILE;
        c->facing_server = static_cast<uint8_t>(d);
        c->path_last = static_cast<uint8_t>((c->path_last + 1) % CHARACTER_PATH_LENGTH);
        c->path_x[c->path_last] = x;
        c->path_y[c->path_last] = y;
        return true;
    }
    case MOVE_SPRITE:
        c->facing_server = k.value;
        return true;
    case MOVE_REMOVE:
        return false;
    default:
        return true;
    }
}

// The list of a known kind (players or NPCs) as a movement message rebuilds
// it: the previous view's list is kept aside, then the list starts again.
struct known_list {
    game_character** list = nullptr;
    int* count = nullptr;
    game_character** prev = nullptr;
    int* prev_count = nullptr;
    int limit = 0;                             // entries the list holds
};

void keep_previous(const known_list& k)
{
    *k.prev_count = *k.count;
    std::memcpy(k.prev, k.list, sizeof(game_character*) * static_cast<size_t>(*k.count));
}

// Applies the message's known entries to the previous view's characters from
// first on; those that stay go back on the list.
void carry_known(const known_list& k, const movement_message& m, int first)
{
    for (int i = 0; i < m.known_count; i++) {
        game_character* c = k.prev[i + first];
        if (c && apply_known(c, m.known[i]) && *k.count < k.limit) {
            k.list[(*k.count)++] = c;
        }
    }
}

//   [u16 count] count x {[u16 server index] [u16 appearance version]}
void send_appearance_requests(fenclient* fen, int count)
{
    packet_stream* ps = fen->packet_stream;
    int sent = 0;
    for (int i = 0; i < count; i++) {
        if (fen->server_players[fen->appearance_requests[i]]) {
            sent++;
        }
    }
    if (!ps || sent == 0) {
        return;
    }
    packet_stream_new_packet(ps, OP_CLI_APPEARANCE_REQUEST);
    packet_stream_put_short(ps, sent);
    for (int i = 0; i < count; i++) {
        const game_character* c = fen->server_players[fen->appearance_requests[i]];
        if (c) {
            packet_stream_put_short(ps, c->server_index);
            packet_stream_put_short(ps, c->appearance_version);
        }
    }
    packet_stream_end_packet(ps);
}

void handle_player_movement(fenclient* fen, int n)
{
    auto m = std::make_unique<movement_message>();
    decode_movement(fen->incoming_packet, static_cast<size_t>(n), true, fen->known_player_count - 1, m.get());
    if (!m->header_ok) {
        return;
    }
    const known_list known{fen->known_players, &fen->known_player_count, fen->known_players_prev,
                           &fen->known_player_count_prev, FENCLIENT_MAX_KNOWN_PLAYERS};
    keep_previous(known);

    fen->local_tile_x = m->local_x;
    fen->local_tile_y = m->local_y;
    const int reloaded = fenclient_load_next_region(fen, m->local_x, m->local_y);
    fen->local_tile_x -= fen->region_origin_x;
    fen->local_tile_y -= fen->region_origin_y;
    const int wx = world_units(fen->local_tile_x);
    const int wy = world_units(fen->local_tile_y);
    if (reloaded && fen->local_player) {
        game_character* me = fen->local_player;
        me->path_next = me->path_last = 0;
        me->world_x = me->path_x[0] = wx;
        me->world_y = me->path_y[0] = wy;
    }
    fen->known_player_count = 0;   // the region's shift above still moved the whole list
    fen->local_player = fenclient_add_player(fen, fen->local_player_index, wx, wy, m->local_direction);
    carry_known(known, *m, 1);   // the local player came first
    int requests = 0;
    for (int i = 0; i < m->new_count; i++) {
        const movement_new& e = m->added[i];
        fenclient_add_player(fen, e.index, world_units(fen->local_tile_x + e.dx),
                             world_units(fen->local_tile_y + e.dy), e.direction);
        if (e.extra == 0 && requests < FENCLIENT_MAX_KNOWN_PLAYERS) {
            fen->appearance_requests[requests++] = e.index;
        }
    }
    if (!m->stopped) {
        send_appearance_requests(fen, requests);
    }
}

void handle_npc_movement(fenclient* fen, int n)
{
    auto m = std::make_unique<movement_message>();
    decode_movement(fen->incoming_packet, static_cast<size_t>(n), false, fen->known_npc_count, m.get());
    if (!m->header_ok) {
        return;
    }
    const known_list known{fen->known_npcs, &fen->known_npc_count, fen->known_npcs_prev, &fen->known_npc_count_prev,
                           FENCLIENT_MAX_KNOWN_NPCS};
    keep_previous(known);
    fen->known_npc_count = 0;
    carry_known(known, *m, 0);
    for (int i = 0; i < m->new_count; i++) {
        const movement_new& e = m->added[i];
        int type = e.extra;
        if (type >= game_data.npc_count) {
            type = FALLBACK_NPC;
        }
        if (type >= game_data.npc_count) {
            continue;   // not even the stand-in exists
        }
        fenclient_add_npc(fen, e.index, world_units(fen->local_tile_x + e.dx), world_units(fen->local_tile_y + e.dy),
                          e.direction, type);
    }
}

// ---- character updates (234 players, 104 NPCs) ----
//
// Both messages are [u16 count] then count records; a record starts
// [u16 index] [kind] and its kind says what follows.

struct character_update {
    int index = 0;
    int kind = 0;
    int length = 0;                            // bytes of the record
    int item = 0;                              // bubble
    int text_offset = 0;                       // chat: packed text in the message
    int text_length = 0;
    bool text_fits = false;
    int damage = 0;                            // damage
    int hits_current = 0;
    int hits_max = 0;
    int sprite = 0;                            // projectile
    int target = 0;                            // projectile, NPC chat: server index
    int version = 0;                           // appearance
    int64_t name = 0;
    int worn_count = 0;
    int worn[CHARACTER_WORN_SLOTS] = {};
    int colours[4] = {};                       // hair, top, bottom, skin
    int combat_level = 0;
    int skull = 0;
    bool stop = false;                         // an index out of range ends the message
};

// Clears the read flag and reads a record's index and kind; returns where its
// body starts.
size_t decode_update_head(const uint8_t* data, size_t n, int at, character_update* u)
{
    utility_clear_read_failed();
    u->index = get_unsigned_short(data, static_cast<size_t>(at), n);
    u->kind = get_unsigned_byte(data, static_cast<size_t>(at) + 2, n);
    return static_cast<size_t>(at) + 3;
}

//   [damage] [hits] [max hits]: the same record for players and NPCs
void decode_hits(const uint8_t* data, size_t n, size_t p, character_update* u)
{
    u->damage = get_unsigned_byte(data, p, n);
    u->hits_current = get_unsigned_byte(data, p + 1, n);
    u->hits_max = get_unsigned_byte(data, p + 2, n);
    u->length = 6;
}

//   [u16 index] [kind] then by kind
//   0 [u16 item]  1 [L] L chat bytes  2 [damage] [hits] [max hits]
//   3 [u16 sprite] [u16 NPC]  4 [u16 sprite] [u16 player]  6 [L] L chat bytes
//   5 [u16 version] [u64 name] [n] n worn ids [hair] [top] [bottom] [skin] [level] [skull]
// Returns false when the record runs past the message.
bool decode_player_update(const uint8_t* data, size_t n, int at, character_update* u)
{
    const size_t p = decode_update_head(data, n, at, u);
    switch (u->kind) {
    case 0:
        u->item = get_unsigned_short(data, p, n);
        u->length = 5;
        break;
    case 1:
    case 6:
        u->text_length = get_unsigned_byte(data, p, n);
        u->text_offset = static_cast<int>(p) + 1;
        u->text_fits = static_cast<size_t>(u->text_offset + u->text_length) <= n;
        u->length = 4 + u->text_length;
        break;
    case 2:
        decode_hits(data, n, p, u);
        break;
    case 3:
    case 4:
        u->sprite = get_unsigned_short(data, p, n);
        u->target = get_unsigned_short(data, p + 2, n);
        u->stop = u->target >= (u->kind == 3 ? FENCLIENT_MAX_SERVER_NPCS : FENCLIENT_MAX_SERVER_PLAYERS);
        u->length = 7;
        break;
    case 5: {
        u->version = get_unsigned_short(data, p, n);
        u->name = static_cast<int64_t>(get_unsigned_long(data, p + 2, n));
        const int worn = get_unsigned_byte(data, p + 10, n);
        u->worn_count = worn < CHARACTER_WORN_SLOTS ? worn : CHARACTER_WORN_SLOTS;
        for (int i = 0; i < u->worn_count; i++) {
            u->worn[i] = get_unsigned_byte(data, p + 11 + static_cast<size_t>(i), n);
        }
        const size_t q = p + 11 + static_cast<size_t>(worn);   // the rest skipped by length
        for (int i = 0; i < 4; i++) {
            u->colours[i] = get_unsigned_byte(data, q + static_cast<size_t>(i), n);
        }
        u->combat_level = get_unsigned_byte(data, q + 4, n);
        u->skull = get_unsigned_byte(data, q + 5, n);
        u->length = 20 + worn;
        break;
    }
    default:
        u->length = 3;
        break;
    }
    return !utility_read_failed();
}

bool is_ignored(const fenclient* fen, int64_t name)
{
    for (int i = 0; i < fen->ignore_list_count && i < FENCLIENT_MAX_IGNORES; i++) {
        if (fen->ignore_list[i] == name) {
            return true;
        }
    }
    return false;
}

void set_chat(fenclient* fen, game_character* c, const character_update& u, char (&text)[CHAT_DECODED_SIZE])
{
    chat_message_decode(fen->incoming_packet, static_cast<size_t>(u.text_offset), static_cast<size_t>(u.text_length),
                        text);
    c->chat_timer = CHARACTER_CHAT_TICKS;
    std::snprintf(c->chat_text, sizeof c->chat_text, "%s", text);
}

void set_hits(game_character* c, const character_update& u)
{
    c->hit_damage = static_cast<uint8_t>(u.damage);
    c->hits_current = static_cast<uint8_t>(u.hits_current);
    c->hits_max = static_cast<uint8_t>(u.hits_max);
    c->hit_timer = CHARACTER_HIT_TICKS;
}

void apply_player_update(fenclient* fen, game_character* p, const character_update& u)
{
    char text[CHAT_DECODED_SIZE];
    char line[CHARACTER_NAME_SIZE + CHAT_DECODED_SIZE + 4];
    switch (u.kind) {
    case 0:
        p->bubble_timer = CHARACTER_BUBBLE_TICKS;
        p->bubble_item_id = static_cast<uint16_t>(u.item < game_data.item_count ? u.item : 0);
        break;
    case 1:
        if (u.text_fits && !is_ignored(fen, p->name_base37)) {
            set_chat(fen, p, u, text);
            std::snprintf(line, sizeof line, "%s: %s", p->display_name, text);
            fenclient_show_message(fen, line, 2);
        }
        break;
    case 2:
        set_hits(p, u);
        if (p == fen->local_player) {
            fen->skill_current[SKILL_HITS] = u.hits_current;
            fen->skill_base[SKILL_HITS] = u.hits_max;
            fen->welcome_shown = 0;
            fen->server_message_shown = 0;
        }
        break;
    case 3:
    case 4:
        p->projectile_sprite = static_cast<uint16_t>(u.sprite);
        p->projectile_target_npc = u.kind == 3 ? u.target : -1;
        p->projectile_target_player = u.kind == 4 ? u.target : -1;
        p->projectile_timer = CHARACTER_PROJECTILE_TICKS;
        break;
    case 5:
        p->appearance_version = static_cast<uint16_t>(u.version);
        p->name_base37 = u.name;
        decode_username(u.name, p->display_name, sizeof p->display_name);
        for (int i = 0; i < CHARACTER_WORN_SLOTS; i++) {
            p->worn_animations[i] = i < u.worn_count ? u.worn[i] : 0;
        }
        p->hair_colour = static_cast<uint8_t>(u.colours[0]);
        p->top_colour = static_cast<uint8_t>(u.colours[1]);
        p->bottom_colour = static_cast<uint8_t>(u.colours[2]);
        p->skin_colour = static_cast<uint8_t>(u.colours[3]);
        p->combat_level = static_cast<int16_t>(u.combat_level);
        p->skull = static_cast<uint8_t>(u.skull);
        break;
    case 6:
        if (u.text_fits) {
            set_chat(fen, p, u, text);
            if (p == fen->local_player) {
                std::snprintf(line, sizeof line, "%s: %s", p->display_name, text);
                fenclient_show_message(fen, line, 5);
            }
        }
        break;
    default:
        break;
    }
}

// A player record for no one in view is read past.
bool apply_player_record(fenclient* fen, const character_update& u)
{
    game_character* p = u.index < FENCLIENT_MAX_SERVER_PLAYERS ? fen->server_players[u.index] : nullptr;
    if (p) {
        apply_player_update(fen, p, u);
    }
    return true;
}

using update_decoder = bool (*)(const uint8_t* data, size_t n, int at, character_update* u);
using update_applier = bool (*)(fenclient* fen, const character_update& u);

// Reads an update message's records one by one and applies each; a record
// that runs past the end or is marked stop ends the message, as does one the
// applier refuses.
void handle_updates(fenclient* fen, int n, update_decoder decode, update_applier apply)
{
    const uint8_t* data = fen->incoming_packet;
    utility_clear_read_failed();
    const int count = get_unsigned_short(data, 1, static_cast<size_t>(n));
    if (utility_read_failed()) {
        return;
    }
    int at = 3;
    for (int i = 0; i < count; i++) {
        character_update u;
        if (!decode(data, static_cast<size_t>(n), at, &u) || u.stop) {
            return;
        }
        at += u.length;
        if (!apply(fen, u)) {
            return;
        }
    }
}

//   [u16 index] [kind] then 1 [u16 player] [L] L chat bytes  2 [damage] [hits] [max hits]
bool decode_npc_update(const uint8_t* data, size_t n, int at, character_update* u)
{
    const size_t p = decode_update_head(data, n, at, u);
    u->stop = u->index >= FENCLIENT_MAX_SERVER_NPCS;
    if (u->kind == 1) {
        u->target = get_unsigned_short(data, p, n);
        u->text_length = get_unsigned_byte(data, p + 2, n);
        u->text_offset = static_cast<int>(p) + 3;
        u->text_fits = static_cast<size_t>(u->text_offset + u->text_length) <= n;
        u->length = 6 + u->text_length;
    } else if (u->kind == 2) {
        decode_hits(data, n, p, u);
    } else {
        u->length = 3;
    }
    return !utility_read_failed();
}

// A record for an NPC not in view ends the message.
bool apply_npc_record(fenclient* fen, const character_update& u)
{
    game_character* c = fen->server_npcs[u.index];
    if (!c) {
        return false;
    }
    if (u.kind == 1 && u.text_fits) {
        char text[CHAT_DECODED_SIZE];
        set_chat(fen, c, u, text);
        if (fen->local_player && u.target == fen->local_player->server_index) {
            const char* name = "";
            if (c->npc_type >= 0 && c->npc_type < game_data.npc_count && game_data.npcs[static_cast<size_t>(c->npc_type)].name) {
                name = game_data.npcs[static_cast<size_t>(c->npc_type)].name;
            }
            char line[256];
            std::snprintf(line, sizeof line, "@yel@%s: %s", name, text);
            fenclient_show_message(fen, line, 5);
        }
    } else if (u.kind == 2) {
        set_hits(c, u);
    }
    return true;
}

// ---- scenery, wall objects and ground items (48, 91, 99, 211) ----

struct tile_entry {
    bool clear = false;                        // a block-clear entry
    int id = 0;                                // object, wall object or item value
    int x = 0;                                 // region tiles
    int y = 0;
    int direction = 0;                         // wall objects
    int length = 0;                            // bytes of the entry
};

//   [255] [s8 dx] [s8 dy]                       clear the 8 x 8 block of that tile
//   [u16 id] [s8 dx] [s8 dy] ([s8 direction])   one entry (direction: wall objects)
bool decode_tile_entry(const fenclient* fen, const uint8_t* data, size_t n, int at, bool walls, tile_entry* e)
{
    utility_clear_read_failed();
    const size_t p = static_cast<size_t>(at);
    if (get_unsigned_byte(data, p, n) == BLOCK_CLEAR) {
        e->clear = true;
        e->x = fen->local_tile_x + get_signed_byte(data, p + 1, n);
        e->y = fen->local_tile_y + get_signed_byte(data, p + 2, n);
        e->length = 3;
    } else {
        e->id = get_unsigned_short(data, p, n);
        e->x = fen->local_tile_x + get_signed_byte(data, p + 2, n);
        e->y = fen->local_tile_y + get_signed_byte(data, p + 3, n);
        if (walls) {
            e->direction = get_signed_byte(data, p + 4, n);
        }
        e->length = walls ? 5 : 4;
    }
    return !utility_read_failed();
}

bool same_block(int x, int y, int bx, int by)
{
    return x / BLOCK_TILES == bx && y / BLOCK_TILES == by;   // both round toward zero
}

// Frees one model of the view; in_scene takes it out of the scene first (at
// the record's end the models are freed without touching the scene).
void free_model(fenclient* fen, game_model*& model, bool in_scene = true)
{
    if (!model) {
        return;
    }
    if (in_scene && fen->scene) {
        scene_remove_model(fen->scene, model);
    }
    game_model_destroy(model);
    delete model;
    model = nullptr;
}

void remove_object(fenclient* fen, int i)
{
    object_instance& o = fen->objects[i];
    free_model(fen, o.model);
    if (fen->world) {
        world_remove_object(fen->world, o.x, o.y, o.id);
    }
    for (int j = i + 1; j < fen->object_count; j++) {
        fen->objects[j - 1] = fen->objects[j];
        if (fen->objects[j - 1].model) {
            fen->objects[j - 1].model->key = j - 1;
        }
    }
    fen->objects[--fen->object_count] = object_instance{};
}

void remove_wall_object(fenclient* fen, int i)
{
    wall_object_instance& w = fen->wall_objects[i];
    free_model(fen, w.model);
    if (fen->world) {
        world_remove_wall_object(fen->world, w.x, w.y, w.direction, w.id);
    }
    for (int j = i + 1; j < fen->wall_object_count; j++) {
        fen->wall_objects[j - 1] = fen->wall_objects[j];
        if (fen->wall_objects[j - 1].model) {
            fen->wall_objects[j - 1].model->key = 10000 + j - 1;
        }
    }
    fen->wall_objects[--fen->wall_object_count] = wall_object_instance{};
}

void remove_ground_item(fenclient* fen, int i)
{
    free_model(fen, fen->ground_items[i].model);
    for (int j = i + 1; j < fen->ground_item_count; j++) {
        fen->ground_items[j - 1] = fen->ground_items[j];
    }
    fen->ground_items[--fen->ground_item_count] = ground_item_instance{};
}

// Removes every entry of one table (objects, wall objects or ground items)
// that match takes; count is the table's count, which remove lowers.
template <typename Instance, typename Match>
void remove_where(fenclient* fen, const Instance* table, const int& count, void (*remove)(fenclient*, int),
                  Match match)
{
    for (int i = 0; i < count;) {
        if (match(table[i])) {
            remove(fen, i);
        } else {
            i++;
        }
    }
}

// Each table cleared of the 8 x 8 block (bx, by).
void clear_objects(fenclient* fen, int bx, int by)
{
    remove_where(fen, fen->objects, fen->object_count, remove_object,
                 [&](const object_instance& o) { return same_block(o.x, o.y, bx, by); });
}

void clear_wall_objects(fenclient* fen, int bx, int by)
{
    remove_where(fen, fen->wall_objects, fen->wall_object_count, remove_wall_object,
                 [&](const wall_object_instance& w) { return same_block(w.x, w.y, bx, by); });
}

void clear_ground_items(fenclient* fen, int bx, int by)
{
    remove_where(fen, fen->ground_items, fen->ground_item_count, remove_ground_item,
                 [&](const ground_item_instance& g) { return same_block(g.x, g.y, bx, by); });
}

// A new object on (x, y): its model is a copy of the definition's loaded
// model, centred on its footprint and turned by the tile's direction. An
// object whose model is not loaded keeps its entry and collision but shows
// nothing.
void add_object(fenclient* fen, int x, int y, int id)
{
    const object_definition& def = game_data.objects[static_cast<size_t>(id)];
    const int direction = fen->world ? world_get_tile_direction(fen->world, x, y) : 0;
    game_model* model = nullptr;
    const int mi = def.model_index;
    if (fen->scene && fen->world && mi >= 0 && mi < FENCLIENT_MAX_GAME_MODELS && fen->game_models[mi]) {
        int w = def.width;
        int h = def.height;
        if (direction != 0 && direction != 4) {
            std::swap(w, h);
        }
        model = game_model_copy(fen->game_models[mi]);
        scene_add_model(fen->scene, model);
        model->key = fen->object_count;
        const int cx = (2 * x + w) * 64;
        const int cy = (2 * y + h) * 64;
        game_model_rotate(model, 0, direction * 32, 0);
        game_model_translate(model, cx, -world_get_elevation(fen->world, cx, cy), cy);
        game_model_set_light(model, 1, 48, 48, -50, -10, -50);
    }
    if (fen->world) {
        world_add_object(fen->world, x, y, id);
    }
    if (model && id == OBJECT_RAISED) {
        game_model_translate(model, 0, -OBJECT_RAISE_UNITS, 0);
    }
    object_instance& o = fen->objects[fen->object_count++];
    o = object_instance{};
    o.x = static_cast<int16_t>(x);
    o.y = static_cast<int16_t>(y);
    o.id = static_cast<uint16_t>(id);
    o.direction = static_cast<uint8_t>(direction);
    o.model = model;
}

using tile_clear = void (*)(fenclient* fen, int bx, int by);
using tile_apply = bool (*)(fenclient* fen, const tile_entry& e);

// Walks the entries of a loc, bound or ground item message: a block-clear
// entry clears its block of the message's kind, every other entry goes to
// apply. Returns whether the walk reached the end: an entry that runs past it
// or one apply refuses (a full table) ends the message early.
bool handle_tile_entries(fenclient* fen, int n, bool walls, tile_clear clear, tile_apply apply)
{
    const uint8_t* data = fen->incoming_packet;
    for (int at = 1; at < n;) {
        tile_entry e;
        if (!decode_tile_entry(fen, data, static_cast<size_t>(n), at, walls, &e)) {
            return false;
        }
        at += e.length;
        if (e.clear) {
            clear(fen, e.x / BLOCK_TILES, e.y / BLOCK_TILES);
        } else if (!apply(fen, e)) {
            return false;
        }
    }
    return true;
}

// An object entry replaces what stood on its tile.
bool apply_loc(fenclient* fen, const tile_entry& e)
{
    remove_where(fen, fen->objects, fen->object_count, remove_object,
                 [&](const object_instance& o) { return o.x == e.x && o.y == e.y; });
    if (e.id == LOC_REMOVED) {
        return true;
    }
    int id = e.id < game_data.object_count ? e.id : FALLBACK_OBJECT;
    if (id >= game_data.object_count) {
        return true;   // not even the stand-in exists
    }
    if (fen->object_count >= FENCLIENT_MAX_OBJECTS) {
        return false;
    }
    add_object(fen, e.x, e.y, id);
    return true;
}

// A wall object entry replaces what stood on its tile edge.
bool apply_bound(fenclient* fen, const tile_entry& e)
{
    remove_where(fen, fen->wall_objects, fen->wall_object_count, remove_wall_object,
                 [&](const wall_object_instance& w) { return w.x == e.x && w.y == e.y && w.direction == e.direction; });
    if (e.id == BOUND_REMOVED) {
        return true;
    }
    int id = e.id < game_data.wall_object_count ? e.id : FALLBACK_WALL;
    if (id >= game_data.wall_object_count || e.direction < 0 || e.direction > 3) {
        return true;   // no stand-in, or no such tile edge
    }
    if (fen->wall_object_count >= FENCLIENT_MAX_WALL_OBJECTS) {
        return false;
    }
    if (fen->world) {
        world_add_wall_object(fen->world, e.x, e.y, e.direction, id);
    }
    wall_object_instance& w = fen->wall_objects[fen->wall_object_count];
    w = wall_object_instance{};
    w.model = fenclient_create_wall_object_model(fen, e.x, e.y, e.direction, id, fen->wall_object_count);
    w.x = static_cast<int16_t>(e.x);
    w.y = static_cast<int16_t>(e.y);
    w.id = static_cast<uint16_t>(id);
    w.direction = static_cast<uint8_t>(e.direction);
    fen->wall_object_count++;
    return true;
}

// A ground item entry adds one item, or with ITEM_GONE takes one away.
bool apply_ground_item(fenclient* fen, const tile_entry& e)
{
    if (e.id & ITEM_GONE) {
        const int id = e.id & (ITEM_GONE - 1);
        for (int i = 0; i < fen->ground_item_count; i++) {
            const ground_item_instance& g = fen->ground_items[i];
            if (g.x == e.x && g.y == e.y && g.id == id) {
                remove_ground_item(fen, i);
                break;
            }
        }
        return true;
    }
    if (fen->ground_item_count >= FENCLIENT_MAX_GROUND_ITEMS) {
        return false;
    }
    ground_item_instance& g = fen->ground_items[fen->ground_item_count++];
    g = ground_item_instance{};
    g.x = static_cast<int16_t>(e.x);
    g.y = static_cast<int16_t>(e.y);
    g.id = static_cast<uint16_t>(e.id < game_data.item_count ? e.id : 0);
    for (int i = 0; i < fen->object_count; i++) {
        const object_instance& o = fen->objects[i];
        if (o.x == e.x && o.y == e.y) {
            g.elevation = game_data.objects[o.id].elevation;
            break;
        }
    }
    return true;
}

void handle_ground_items(fenclient* fen, int n)
{
    if (handle_tile_entries(fen, n, false, clear_ground_items, apply_ground_item)) {
        fenclient_update_ground_item_models(fen);
    }
}

//   n / 4 x {[s16 dx] [s16 dy]}: each block is cleared of everything
void handle_sectors_clear(fenclient* fen, int n)
{
    const uint8_t* data = fen->incoming_packet;
    utility_clear_read_failed();
    for (int i = 0; i < (n - 1) / 4; i++) {
        const size_t p = 1 + 4 * static_cast<size_t>(i);
        const int x = fen->local_tile_x + get_signed_short(data, p, static_cast<size_t>(n));
        const int y = fen->local_tile_y + get_signed_short(data, p + 2, static_cast<size_t>(n));
        if (utility_read_failed()) {
            return;
        }
        clear_ground_items(fen, x / BLOCK_TILES, y / BLOCK_TILES);
        clear_objects(fen, x / BLOCK_TILES, y / BLOCK_TILES);
        clear_wall_objects(fen, x / BLOCK_TILES, y / BLOCK_TILES);
    }
    fenclient_update_ground_item_models(fen);
}

// ---- world info (25), tile effects (36), death (83) ----

struct world_info {
    int player_index = 0;
    int offset_x = 0;
    int offset_y = 0;
    int plane = 0;
    int plane_rows = 0;
};

//   [u16 player index] [u16 x offset] [u16 y offset] [u16 plane] [u16 rows a plane]
bool decode_world_info(const uint8_t* data, size_t n, world_info* w)
{
    utility_clear_read_failed();
    w->player_index = get_unsigned_short(data, 1, n);
    w->offset_x = get_unsigned_short(data, 3, n);
    w->offset_y = get_unsigned_short(data, 5, n);
    w->plane = get_unsigned_short(data, 7, n);
    w->plane_rows = get_unsigned_short(data, 9, n);
    return !utility_read_failed();
}

void handle_world_info(fenclient* fen, int n)
{
    world_info w;
    if (!decode_world_info(fen->incoming_packet, static_cast<size_t>(n), &w) ||
        w.player_index >= FENCLIENT_MAX_SERVER_PLAYERS || w.plane >= REGION_PLANES) {
        return;                              // no such player slot or plane: the message is dropped
    }
    fen->world_info_pending = 1;
    fen->local_player_index = w.player_index;
    fen->world_offset_x = w.offset_x;
    fen->world_plane = w.plane;
    fen->plane_rows = w.plane_rows;
    fen->world_offset_y = w.offset_y - w.plane_rows * w.plane;
}

//   [type] [s8 dx] [s8 dy]
void handle_show_effect(fenclient* fen, int n)
{
    utility_clear_read_failed();
    const int type = get_unsigned_byte(fen->incoming_packet, 1, static_cast<size_t>(n));
    const int dx = get_signed_byte(fen->incoming_packet, 2, static_cast<size_t>(n));
    const int dy = get_signed_byte(fen->incoming_packet, 3, static_cast<size_t>(n));
    if (utility_read_failed() || fen->tile_bubble_count >= FENCLIENT_MAX_TILE_BUBBLES) {
        return;
    }
    tile_bubble& b = fen->tile_bubbles[fen->tile_bubble_count++];
    b.x = static_cast<int16_t>(fen->local_tile_x + dx);
    b.y = static_cast<int16_t>(fen->local_tile_y + dy);
    b.type = static_cast<uint8_t>(type);
    b.age = 0;
}

void free_world_models(fenclient* fen, bool in_scene)
{
    for (object_instance& o : fen->objects) {
        free_model(fen, o.model, in_scene);
    }
    for (wall_object_instance& w : fen->wall_objects) {
        free_model(fen, w.model, in_scene);
    }
    for (ground_item_instance& g : fen->ground_items) {
        free_model(fen, g.model, in_scene);
    }
}

} // namespace

bool fenclient_handle_view_packet(fenclient* fen, int opcode, int length)
{
    switch (opcode) {
    case OP_SRV_WORLD_INFO:
        handle_world_info(fen, length);
        return true;
    case OP_SRV_PLAYER_MOVEMENT:
        handle_player_movement(fen, length);
        return true;
    case OP_SRV_NPC_MOVEMENT:
        handle_npc_movement(fen, length);
        return true;
    case OP_SRV_PLAYER_UPDATE:
        handle_updates(fen, length, decode_player_update, apply_player_record);
        return true;
    case OP_SRV_NPC_UPDATE:
        handle_updates(fen, length, decode_npc_update, apply_npc_record);
        return true;
    case OP_SRV_LOCS:
        handle_tile_entries(fen, length, false, clear_objects, apply_loc);
        return true;
    case OP_SRV_BOUNDS:
        handle_tile_entries(fen, length, true, clear_wall_objects, apply_bound);
        return true;
    case OP_SRV_GROUND_ITEMS:
        handle_ground_items(fen, length);
        return true;
    case OP_SRV_SECTORS_CLEAR:
        handle_sectors_clear(fen, length);
        return true;
    case OP_SRV_SHOW_EFFECT:
        handle_show_effect(fen, length);
        return true;
    case OP_SRV_DEATH:
        fen->death_screen_timer = DEATH_SCREEN_TICKS;
        return true;
    default:
        return false;
    }
}

void fenclient_reset_world_view(fenclient* fen)
{
    free_world_models(fen, true);
    fen->object_count = 0;
    fen->wall_object_count = 0;
    fen->ground_item_count = 0;
    fen->tile_bubble_count = 0;
    fenclient_free_characters(fen);
    fen->local_player = new game_character;   // the first movement message replaces it
    game_character_init(fen->local_player);
}

void fenclient_free_world_view(fenclient* fen)
{
    free_world_models(fen, false);
    fen->object_count = 0;
    fen->wall_object_count = 0;
    fen->ground_item_count = 0;
    fenclient_free_characters(fen);
}
