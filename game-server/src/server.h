// The one world record of the process, and the server's start-up and tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive.h"
#include "config/text.h"
#include "database.h"
#include "hash.h"
#include "login_limit.h"
#include "login_pool.h"
#include "protocol/rsa.h"
#include "sector.h"
#include "zone.h"

struct player;
struct npc;
struct lua_State;

constexpr int MAX_PLAYERS = 1000;
constexpr int MAX_NPC_SLOTS = 2000;
constexpr int WORLD_TIMER_COUNT = 5;
constexpr int MIN_GOOD_WORDS = 8192;
constexpr int TICK_LENGTH_MS = 640;
constexpr int SLOW_TICK_MS = 250;


struct server {
    std::string name;
    std::string bind_addr;
    int32_t port = 0;
    uint16_t players_online = 0;         // occupied player slots
    uint16_t player_high_water = 0;      // one more than the highest player slot ever used
    uint16_t npc_high_water = 0;
    uint64_t tick = 0;                   // ticks run so far; the first is tick 1
    int32_t world_timers[WORLD_TIMER_COUNT] = {};
    uint64_t last_tick_end = 0;          // monotonic ms at the end of the last tick
    int32_t tick_delay = TICK_LENGTH_MS; // ms from the end of the last tick to the next
    uint8_t collision[PLANE_COUNT][WORLD_WIDTH][PLANE_ROWS] = {};
    player* players[MAX_PLAYERS] = {};
    npc* npcs[MAX_NPC_SLOTS] = {};
    std::vector<npc*> removed_npcs;      // out of their slots, freed at the end of the tick
    std::vector<ground_item> ground_items; // world list, in order of creation
    uint64_t ground_item_next_id = 0;
    std::vector<npc_spawn> npc_spawns;   // NPCs the map places, spawned by the NPC rules
    uint32_t rng[4] = {};                // world random generator state
    uint32_t private_message_id = 0;     // id of the last private message sent

    // definition tables, loaded once
    std::vector<item_config> item_configs;
    std::vector<entity_config> entity_configs;
    std::vector<prayer_config> prayer_configs;
    std::vector<loc_config> loc_configs;
    std::vector<bound_config> bound_configs;
    std::vector<projectile_config> projectile_configs;
    std::vector<npc_config> npc_configs;
    std::vector<spell_config> spell_configs;
    std::vector<shop_config> shop_configs;
    std::vector<floor_config> floor_configs;
    std::vector<tvk_entry> config_texts; // the definition files' texts the tables point into

    int16_t start_tile_x = 0;
    int16_t start_tile_y = 0;
    uint8_t skip_reagents = 0;           // spells need no reagents
    uint8_t spell_timer = 0;
    uint8_t restrict_npc_aggression = 0;
    uint8_t movement_timer = 0;
    uint8_t log_packets = 0;
    uint8_t register_required = 0;
    uint8_t client_registration = 0;
    uint8_t untradables = 0;
    uint8_t ranged_xp_per_hit = 0;
    uint8_t protocol110 = 0;
    uint8_t protocol204 = 0;
    uint32_t xp_multiplier = 0;
    uint32_t max_per_ip = 0;
    uint32_t maps_revision = 0;
    uint32_t config_revision = 0;
    lua_State* lua = nullptr;
    rsa_key_ptr rsa_key;                 // loaded at start-up
    std::string rsa_exponent;            // hex digits
    std::string rsa_modulus;             // hex digits
    int rsa_long_line = 0;               // settings line of an RSA key that was cut; 0: none
    struct database database;
    struct hash_params hash_params;
    struct login_pool login_pool;        // password checks of logins in progress
    uint64_t login_serial = 0;           // last login attempt handed to the pool
    std::vector<login_result> login_creates; // first logins whose accounts this tick makes
    std::vector<login_result> login_waiting; // checked logins whose name's last save is pending
    struct login_limits login_limits;    // recent wrong passwords by name and address
    int32_t save_round_slot = -1;        // next slot of the periodic save's round; -1: none running
    uint64_t output_dropped = 0;         // messages refused at a full output buffer since start
    std::vector<const char*> good_words; // permitted words of the old chat form
    std::vector<char> good_words_text;   // the text the words point into
};

// --- definitions (server_config.cpp) ---

// Loads one definition file: a file of that name in the base directory when
// there is one, else the archive's entry, unpacked. The entry then owns its
// bytes, followed by one zero byte not counted in unpacked_size, so a text
// ending in a field is still terminated. 0, or -1 when neither has it.
int load_config_file(tvk_archive* archive, const char* name, tvk_entry* out);

// Reads "./config%d.tvk" (config_revision) and every definition table and the
// permitted words, printing a line per table. 0, or -1 after a diagnostic on
// stderr, with the server's tables left as they were.
int server_load_config(server* s);

// Definitions by number: the record, or nullptr outside the table.
const item_config* server_item_config(const server* s, int id);
const prayer_config* server_prayer_config(const server* s, int id);
const loc_config* server_loc_config(const server* s, int id);
const floor_config* server_floor_config(const server* s, int id);
const bound_config* server_bound_config(const server* s, int id);
const spell_config* server_spell_config(const server* s, int id);
const npc_config* server_npc_config(const server* s, int id);

// Definitions by name, ignoring case; the first match in table order, or
// nullptr. An unknown item name prints "warning: item not found: %s" and "na"
// never matches; a projectile name beginning with "_" never matches.
const item_config* server_find_item_config(const server* s, const char* name);
const loc_config* server_find_loc_config(const server* s, const char* name);
const bound_config* server_find_bound_config(const server* s, const char* name);
const npc_config* server_find_npc_config(const server* s, const char* name);
const projectile_config* server_find_projectile(const server* s, const char* name);
shop_config* server_find_shop(server* s, const char* name);

// Players by name. Only players whose login has succeeded count: a
// connection still logging in or refused is nobody.

// The first logged-in player of that name, in slot order, or none.
player* server_find_player(uint64_t name);

// 1 when a logged-in player holds the name, else 0.
int server_player_online(uint64_t name);

// Whether a record of that name has left the world and still waits for its
// last save to be written.
bool server_player_leaving(uint64_t name);

// The process-wide world record.
extern server g_server;

// Built-in defaults, set before the settings file is read.
void server_set_defaults(server* s);

// The whole start-up and the loop; returns the process exit status.
int server_main(int argc, char** argv);

// Sends the text as a system message to every logged-in player.
void server_send_system_message(const char* text);

// The relays between players (server_social.cpp). Only players whose login
// has succeeded count: a connection still logging in or refused is nobody.

// Tells every player who lists the name as a friend (once per entry) that it
// came online or went offline.
void server_send_friend_login(uint64_t name);
void server_send_friend_logout(uint64_t name);

// After p turned private chat off: players who list p but whom p does not
// list are told p is offline. After it turned it on again: told it is online.
void server_hide_from_strangers(player* p);
void server_show_to_strangers(player* p);

// Delivers a private message (nibble-packed text) to the first logged-in
// player of that name unless that player blocks the sender; the sender is
// told nothing either way.
void server_send_private_message(player* sender, uint64_t name, const uint8_t* packed, size_t len);

// --- contacts added and removed (server_social.cpp), with what the players
// on the lists are told; the lists themselves are in contacts.h ---

// Appends a friend; -1 when the list is full. When the friend is online both
// are told the other is online (each writer stays silent where the other one
// blocks); otherwise this player is told the friend is offline.
int player_add_friend(player* p, uint64_t name);

// Removes the first entry of the name, 0 always. With private chat off the
// removed player, when online, is told this one went offline.
int player_remove_friend(player* p, uint64_t name);

// Appends an ignored name; -1 when the list is full. Unless private chat is
// off and the name no friend (then it sees this player offline already), the
// named player, when online, is told this one is offline.
int player_add_ignore(player* p, uint64_t name);

// Removes the first entry of the name, 0 always; the named player, when
// online, is told this one is online where the blocking rule lets it see that.
int player_remove_ignore(player* p, uint64_t name);

// Runs one tick of the world and sets the delay before the next.
void server_tick(server* s);

// The tick's reset phase for one player and one NPC (server_tick.cpp): the
// per-tick state goes back to rest once every client was sent the tick, the
// player's own countdowns and save counter run, and the NPC regenerates and
// counts down to its respawn.
void server_reset_player(player* p);
void server_reset_npc(npc* n);
