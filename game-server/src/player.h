// The server's record of one connection and, once logged in, of one character.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mob.h"
#include "protocol/isaac.h"
#include "zone.h"

struct server;
struct spell_config;
struct shop_config;
struct projectile_config;

constexpr int PLAYER_BUFFER_SIZE = 5000;     // scratch, input and output buffers
constexpr int MAX_KNOWN_PLAYERS = 255;
constexpr int MAX_KNOWN_NPCS = 255;
constexpr int MAX_FRIENDS = 200;
constexpr int MAX_IGNORES = 100;
constexpr int MAX_INV_SIZE = 30;
constexpr int MAX_BANK_SIZE = 96;
constexpr int MAX_TRADE_SIZE = 12;
constexpr int MAX_DUEL_SIZE = 8;
constexpr int MAX_PRAYERS = 14;
constexpr int MAX_ENTITY_SPRITES = 12;
constexpr int PLAYER_PASSWORD_SIZE = 32;
constexpr int PLAYER_ADDRESS_SIZE = 64;
constexpr int PLAYER_ATTACK_HISTORY = 3;     // entries of attacked_ids / attacked_by_ids
constexpr uint64_t USERNAME_NONE = ~0ull;    // username until the login succeeds
constexpr uint16_t PLAYER_SAVE_TICKS = 500;   // each loaded character saves this often by its own counter

// Connection states, in order.
constexpr uint8_t LOGIN_STATE_CONNECTED = 0;
constexpr uint8_t LOGIN_STATE_LOGGING_IN = 1;
constexpr uint8_t LOGIN_STATE_CHECKING = 2;   // the block or the password is in the login pool
constexpr uint8_t LOGIN_STATE_CREATING = 3;   // a first login: its account is made this tick
constexpr uint8_t LOGIN_STATE_LOGGED_IN = 4;
constexpr uint8_t LOGIN_STATE_LEAVING = 5;    // out of the world, its last save not yet written

constexpr uint8_t RPG_CLASS_NONE = 255;      // no design finished yet

// Combat styles (`combat_style`).
constexpr uint8_t STYLE_CONTROLLED = 0;
constexpr uint8_t STYLE_AGGRESSIVE = 1;
constexpr uint8_t STYLE_ACCURATE = 2;
constexpr uint8_t STYLE_DEFENSIVE = 3;

constexpr uint8_t TRADE_STATE_OPEN = 0;
constexpr uint8_t TRADE_STATE_ACCEPTED = 1;
constexpr uint8_t TRADE_STATE_CONFIRMED = 2;

struct inv_slot {
    uint16_t id = 0;
    int32_t amount = 0;
    uint8_t worn = 0;
};

struct bank_slot {
    uint16_t id = 0;
    int32_t amount = 0;
};

struct player_var {
    std::string name;
    int32_t value = 0;
};

struct player {
    struct mob mob;                      // common head; mob.is_npc == 0

    // connection and buffers
    int32_t sock = -1;                   // connected socket, -1 once closed
    uint16_t known_players[MAX_KNOWN_PLAYERS] = {};
    uint8_t known_players_new[MAX_KNOWN_PLAYERS] = {}; // 0 added this tick, 1 known before
    uint16_t known_player_count = 0;
    uint16_t known_npcs[MAX_KNOWN_NPCS] = {};
    uint16_t known_npc_count = 0;
    uint8_t scratch[PLAYER_BUFFER_SIZE] = {}; // where every outgoing message is built
    uint8_t input[PLAYER_BUFFER_SIZE] = {};
    char password[PLAYER_PASSWORD_SIZE] = {}; // login in progress; cleared after the load
    char address[PLAYER_ADDRESS_SIZE] = {};   // numeric peer address
    uint16_t input_len = 0;              // bytes received into input
    uint16_t input_pos = 0;              // first byte not yet split into frames
    uint8_t output[PLAYER_BUFFER_SIZE] = {};
    uint16_t output_len = 0;             // queued bytes
    uint16_t output_sent = 0;            // bytes of output already sent
    int64_t accept_random = 0;           // value sent at accept, sign-extended
    uint64_t username = USERNAME_NONE;   // base-37 name
    int16_t duel_target = -1;
    int16_t trading_player = -1;
    uint8_t rank = 0;                    // 0 player, 1 moderator, 2+ administrator
    uint8_t revision = 0;                // client protocol revision
    uint8_t login_state = LOGIN_STATE_CONNECTED;
    uint64_t login_serial = 0;           // the attempt handed to the login pool; 0 none
    uint8_t save_failed = 0;             // leaving, and its last save has failed at least once

    // changed flags, read by the send phase
    uint8_t stats_changed = 0;
    uint8_t bonuses_changed = 0;
    uint8_t appearance_changed = 0;
    uint8_t world_info_changed = 0;
    uint8_t prayers_changed = 0;
    uint8_t inventory_changed = 0;

    // appearance and settings
    uint8_t design_sprites[MAX_ENTITY_SPRITES] = {}; // entity + 1 chosen at design
    uint8_t worn_sprites[MAX_ENTITY_SPRITES] = {};   // entity + 1 shown; 0 empty
    uint8_t game_settings[3] = {};       // camera, mouse buttons, sound
    uint8_t combat_level = 0;
    uint8_t gender = 0;
    uint8_t hair_colour = 0;
    uint8_t top_colour = 0;
    uint8_t leg_colour = 0;
    uint8_t skin_colour = 0;
    uint8_t rpg_class = RPG_CLASS_NONE;  // class chosen at design
    uint8_t xp_multiplier = 0;           // this character's own multiplier
    uint8_t skulled = 0;
    int16_t skull_timer = 0;             // ticks of skull left
    uint64_t drain_counter = 0;          // prayer drain rounds since the last point
    uint64_t drain_threshold = 0;
    uint8_t chat_kind = 0;               // 0 none, 1 typed, 2 said by a script

    // open windows
    uint8_t multi_open = 0;
    uint8_t multi_count = 0;             // options of the open menu
    uint8_t bank_open = 0;
    uint8_t design_open = 0;
    uint8_t trade_open = 0;
    uint8_t duel_open = 0;

    // privacy
    uint8_t block_public = 0;
    uint8_t block_private = 0;
    uint8_t block_trade = 0;
    uint8_t block_duel = 0;

    uint8_t removal = 0;                 // free the record at its next turn in the tick
    uint8_t hidden = 0;                  // invisible to other players
    uint8_t in_duel = 0;
    uint8_t duel_idle_ticks = 0;         // ticks a running duel has gone without a round
    uint8_t duel_no_retreat = 0;
    uint8_t duel_no_magic = 0;
    uint8_t duel_no_prayer = 0;
    uint8_t duel_no_weapons = 0;
    uint64_t last_packet_tick = 0;       // tick of the last message received

    int32_t xp[MAX_SKILL_ID] = {};       // quarter points
    uint8_t quest_points = 0;
    uint64_t friends[MAX_FRIENDS] = {};
    uint64_t ignores[MAX_IGNORES] = {};
    uint16_t friend_count = 0;
    uint16_t ignore_count = 0;
    uint8_t combat_style = 0;            // 0 controlled, 1 aggressive, 2 accurate, 3 defensive
    uint8_t bonus_armour = 1;
    uint8_t bonus_aim = 1;
    uint8_t bonus_power = 1;
    uint8_t bonus_magic = 1;
    uint8_t bonus_prayer = 1;

    // items
    uint8_t inv_count = 0;
    inv_slot inventory[MAX_INV_SIZE] = {};
    uint8_t trade_count = 0;
    uint8_t duel_count = 0;
    uint8_t trade_changed = 0;
    uint8_t duel_changed = 0;
    uint8_t trade_state = TRADE_STATE_OPEN;
    uint8_t duel_state = TRADE_STATE_OPEN;
    inv_slot trade_items[MAX_TRADE_SIZE] = {};
    inv_slot duel_stakes[MAX_DUEL_SIZE] = {};

    uint8_t prayers[MAX_PRAYERS] = {};   // prayer on flags
    uint16_t prayer_drain = 0;           // sum of the active prayers' drain

    // what this client already shows
    std::vector<zone_loc> known_locs;
    std::vector<zone_bound> known_bounds;
    std::vector<ground_item> known_items;
    zone_settled settled_locs;           // what each of the three messages last found settled
    zone_settled settled_bounds;
    zone_settled settled_items;

    const projectile_config* projectile = nullptr; // wielded ranged weapon, none for melee
    uint16_t shot_sprite = 0;            // projectile in flight this tick
    int16_t shot_player = -1;
    int16_t shot_npc = -1;

    // pending action
    uint8_t action = 0;                  // kind; 0 none
    const spell_config* action_spell = nullptr;
    uint16_t action_npc = 0;
    uint16_t action_player = 0;
    uint16_t action_slot = 0;
    uint16_t action_slot2 = 0;
    uint16_t action_item = 0;
    uint16_t action_item_x = 0;
    uint16_t action_item_y = 0;
    uint16_t action_bound_x = 0;
    uint16_t action_bound_y = 0;
    uint8_t action_bound_dir = 0;
    uint16_t action_loc_x = 0;
    uint16_t action_loc_y = 0;

    int16_t bubble_item = -1;            // item shown in a bubble this tick
    uint8_t shot_delay = 0;              // ticks until the next ranged shot
    uint8_t retreated = 0;               // ticks of retreat left
    uint8_t spell_delay = 0;             // ticks until the next spell
    uint8_t poison = 0;
    uint8_t poison_delay = 0;
    uint8_t poison_immunity = 0;
    uint8_t teleported = 0;              // moved by teleport this tick

    uint16_t bank_count = 0;
    bank_slot bank[MAX_BANK_SIZE] = {};
    shop_config* open_shop = nullptr;

    isaac isaac_in;
    isaac isaac_out;
    uint8_t cipher_on = 0;
    uint8_t script_busy = 0;             // a script conversation or action is running

    std::vector<player_var> vars;        // script variables

    uint32_t creation_date = 0;          // seconds since the epoch
    uint32_t login_date = 0;             // 0 until the character is loaded
    uint32_t play_time = 0;              // seconds
    uint32_t ban_end_date = 0;
    int16_t hunted_by = -1;              // NPC hunting this player
    uint16_t save_countdown = 0;         // ticks towards its own save, every PLAYER_SAVE_TICKS
    int16_t attacked_ids[PLAYER_ATTACK_HISTORY] = {-1, -1, -1};    // players this one attacked
    int16_t attacked_by_ids[PLAYER_ATTACK_HISTORY] = {-1, -1, -1}; // players who attacked this one
    uint64_t attacked_ticks[PLAYER_ATTACK_HISTORY] = {};    // tick of each attacked_ids entry
    uint64_t attacked_by_ticks[PLAYER_ATTACK_HISTORY] = {}; // tick of each attacked_by_ids entry
    FILE* log_file = nullptr;            // packet log of this connection
};

// Only players whose login has succeeded act in the world.
inline bool player_is_logged_in(const player* p)
{
    return p->login_state == LOGIN_STATE_LOGGED_IN;
}

// Moves the player's slot from the zone of (old_x, old_y) to the zone of its
// tile after a change of position; with old_x and old_y 0xFFFF it only enters
// its zone. Drops `hunted_by` once that NPC is 16 tiles away or more.
void player_change_zone(player* p, uint16_t old_x, uint16_t old_y);

// The player's walk step of this tick, then the zone change.
void player_process_movement(player* p);

// Creates the record of an accepted connection in the first free slot, or
// refuses it (reply 14: no slot; 6: too many from the address) and returns none.
player* player_accept(server* s, int sock, const char* address);

// Fills the login defaults, loads the character from the database and enters
// its zone. Returns the load's result (0, 3 refused, -1 failure).
int player_login(player* p);

// player_login for a login whose password the login pool has checked:
// new_hash is the hash of a first login's new account (none for an existing
// one). 0, DATABASE_NAME_EXISTS when the new name was taken meanwhile, or -1.
int player_login_checked(player* p, const char* new_hash);

// Logs the player out when it may leave; when the client asked and it may
// not, the refusal is sent. May set `removal`.
void player_logout(player* p, bool asked_by_client);

// Writes a loaded character to the database (nothing for one never loaded).
// 0, or -1 when the write failed: the connection is marked broken, to be
// reopened before the next try.
int player_save(player* p);

// The record's part of leaving the world: whoever names the slot lets go and
// the character leaves its zone; the record stays, in LOGIN_STATE_LEAVING,
// until its last save is written. Safe to call twice. The trade and duel
// part comes first, in player_leave_world (leave.h).
void player_release_slot(player* p);

// Closes the socket and the packet log; safe to call twice.
void player_close_connection(player* p);

// Frees a record that has left the world: the connection closes and the
// password is wiped first.
void player_free(player* p);

void player_cancel_actions(player* p);
void player_send_welcome(player* p);

// Closes every open window (bank, trade, duel, multi-choice menu, shop, in
// that order, each with its close message); the offer, the trade partner and
// both accept states are dropped. The partner of a trade or duel is not
// told: that is player_close_interfaces (leave.h).
void player_close_windows(player* p);

// The starting items of a first design. Clients below revision 154 chose a
// class (0 to 4), whose kit also gives experience and resends every stat;
// newer clients get one kit for all. Item names without a definition are
// skipped.
void player_give_class_kit(player* p);
void player_give_starter_kit(player* p);

// Puts the player on (x, y): a fight ends for both sides, the client is sent
// the world info and the player changes zone.
void player_teleport(player* p, int x, int y);

// Appends one line to the player's packet log when log_packets is on (a file
// per login under ./logs/NAME/).
void player_log(player* p, const char* format, ...) __attribute__((format(printf, 2, 3)));
