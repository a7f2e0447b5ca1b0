// The messages that tell one player about itself: chat-box lines, logout and
// death, skills, prayers, inventory and bonuses, friends, ignores and privacy,
// private messages, game settings, quests, sounds and effects, and the world
// info that starts every region; and the messages that open, refresh and
// close its windows: trade, duel, bank and shop. The multi-choice menu's
// messages are the script's (script.h), for its close tells the script first.
//
// Each writer builds its message in the player's scratch buffer and queues it
// with packet_queue. All return 0, or -1 when the message did not fit or could
// not be queued; such a message is lost and the player record is left as it
// was (the logout still marks the player for removal, and a window's close
// message still clears its flag).
#pragma once

#include <cstddef>
#include <cstdint>

struct player;

constexpr int SYSTEM_MESSAGE_SIZE = 256;     // a system message is cut to this, terminator included
constexpr int QUEST_COUNT = 50;              // quest flags of the newest clients
constexpr int STATS_SENT_NEW = 18;           // skills sent to revisions above 133
constexpr uint8_t FRIEND_WORLD_OFFLINE = 0;
constexpr uint16_t INV_WORN_FLAG = 0x8000;   // added to a worn item's id on the wire
constexpr int MAX_MULTI_SIZE = 5;            // options of a multi-choice menu
constexpr int MULTI_OPTION_MAX = 255;        // bytes of one option's text; longer ones are cut

// A graphic shown on a tile, made by a script.
struct tile_effect {
    uint8_t type = 0;
    uint16_t x = 0;                      // tile x
    uint16_t y = 0;                      // tile y with plane
};

// One line in the chat box.
int player_send_message(player* p, const char* text);

// The logout was accepted: the client leaves, and the player is marked for
// removal whether or not the message could be queued.
int player_send_logout(player* p);
int player_send_logout_reject(player* p);

// The whole friend list with each friend's world, and the whole ignore list.
int player_send_friends(player* p);
int player_send_ignores(player* p);

// One friend's status. Nothing is sent (and 0 returned) when the name is not
// on this player's friend list or when that player is connected and blocks
// this one.
int player_send_friend_online(player* p, uint64_t name);
int player_send_friend_offline(player* p, uint64_t name);

// The world byte a friend of that name shows with for this player: 0 when
// the friend is not connected or blocks this player, else the revision's
// online number.
uint8_t player_friend_world(const player* p, uint64_t name);

int player_send_privacy(player* p);

// A private message from the named sender; `packed` is the nibble-packed
// text. Clients above revision 163 get the bytes as they are (at most 80)
// after the next message id; older ones get the text in the 50-character
// alphabet.
int player_send_private_message(player* p, uint64_t from, const uint8_t* packed, size_t len);

// "@yel@System message: @whi@%s"; clients below revision 120 get four
// coloured chat-box lines instead.
int player_send_system_message(player* p, const char* text);

int player_send_effect(player* p, const tile_effect* effect);
int player_send_sound(player* p, const char* name);

// One skill (current, base and experience) and one skill's experience; skill
// below MAX_SKILL_ID.
int player_send_stat(player* p, int skill);
int player_send_stat_xp(player* p, int skill);
// Every skill, then the quest points.
int player_send_stats(player* p);

// The whole inventory; an item without a definition drops the message.
int player_send_inventory(player* p);
// One slot (below inv_count) and the removal of one slot.
int player_send_inventory_slot(player* p, int slot);
int player_send_inventory_remove(player* p, int slot);

int player_send_bonuses(player* p);

// The on flags of the prayers the player's base prayer level reaches.
int player_send_prayers(player* p);

// Completion flags of the quests, from the player's script variables.
int player_send_quests(player* p);

int player_send_game_settings(player* p);

// Opens the character design screen; `design_open` is set once the message
// is queued.
int player_send_design(player* p);
int player_send_death(player* p);

// The player's own slot and plane: the client rebuilds its region.
int player_send_world_info(player* p);

// --- windows ---
//
// An opening message sets its window flag only once it is queued; a closing
// message clears its flag whether or not it could be queued. Offers and
// stakes go out as {16-bit item, 32-bit amount} entries after a count byte.

// The trade window with `trading_player`; sets `trade_open`. -1 without a
// partner present.
int player_send_trade_open(player* p);
// The partner's offer; -1 without a partner present.
int player_send_trade_items(player* p);
int player_send_trade_close(player* p);
// Whether this player, or its partner, has accepted the first screen.
int player_send_trade_accepted(player* p);
int player_send_trade_partner_accepted(player* p);
// The confirm screen: the partner's name, the partner's offer, the own offer.
int player_send_trade_confirm(player* p);

// The same for a duel with `duel_target`; the open message sets `duel_open`
// and the close clears it.
int player_send_duel_open(player* p);
int player_send_duel_items(player* p);
int player_send_duel_close(player* p);
// The four rules: no retreat, no magic, no prayer, no weapons.
int player_send_duel_settings(player* p);
int player_send_duel_accepted(player* p);
int player_send_duel_partner_accepted(player* p);
// The confirm screen, only while both sides have accepted the first one:
// the partner's name, its stakes, the own stakes and the partner's rules.
int player_send_duel_confirm(player* p);

// The whole bank, also after every change; sets `bank_open`.
int player_send_bank_open(player* p);
int player_send_bank_close(player* p);

// The shop of that name (ignoring case) with its stock; sets `open_shop`. An
// unknown name prints "warning: shop %s not known" and sends nothing (-1).
int player_send_shop_open(player* p, const char* name);
int player_send_shop_close(player* p);

