// The real client game against a hostile server: the fake server completes
// the real handshake (its RSA key, ISAAC on both directions, loopback TCP),
// then sends every server message kind cut short at every length, too long,
// with counts past every table, with ids outside every definition table,
// unknown opcodes and seeded random bodies, and last a frame past 5000
// bytes. The client runs its update step and draws a frame after every
// message, with the bank, shop, trade, duel, confirm, sleep, option menu and
// message box open in turn. After every message each count is within its
// table; a cut message is dropped or stopped where it ends; the client goes
// on; the long frame drops the connection and the client shows the
// connection lost box and logs in again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fenclient.h"
#include "game/client_game.h"
#include "game/client_session.h"
#include "game/fake_server.h"
#include "game_character.h"
#include "game_data.h"
#include "opcodes.h"
#include "packet_stream.h"
#include "surface.h"
#include "tempdir.h"
#include "utility.h"

namespace {

using bytes = std::vector<uint8_t>;

// world_info gives the client this index, so update records naming 7 are about the local player.
constexpr int LOCAL_INDEX = 7;               // the player's server index
constexpr int START_X = 120;                 // server tile of the village crossroads
constexpr int START_Y = 456;
constexpr int OFFSET_X = 2304;
constexpr int OFFSET_Y = 1776;
constexpr int PLANE_ROWS = 944;
// The crossroads always hold these players and NPCs. Update records name them, so a case that
// empties the view has to bring them back for the cases behind it.
constexpr int OTHER_PLAYERS[] = {11, 12, 13};
constexpr int NPCS[] = {30, 31, 32};
// An item id. pick_items also uses it as the sign that no other stacking item has been found yet.
constexpr int COINS = 10;
// A fixed seed makes the whole table the same in each run, so a failing case can be found again by
// its name.
constexpr uint32_t SEED = 18;                // the random bodies
constexpr int RANDOM_BODIES = 6;             // per known message kind
// Case i runs with window (i / 8) % 8: cases 0 to 7 with the bank, 8 to 15 with the shop, and
// after 64 cases the bank again.
constexpr int CASES_A_WINDOW = 8;            // cases sent before the next window opens
// Bounds each waiting loop, so a client or server that hangs fails the test instead of stopping
// it. At 500 microseconds a turn, 2000 turns are about a second of sleeping.
constexpr int SETTLE_STEPS = 2000;

// ---- message bodies ----

bytes world_info()
{
    return message_writer(OP_SRV_WORLD_INFO).shorts(LOCAL_INDEX).shorts(OFFSET_X).shorts(OFFSET_Y).shorts(0)
        .shorts(PLANE_ROWS).body;
}

// The local player on the crossroads; `keep` known players stay as they are,
// then the new entries (index, dx, dy, appearance known).
struct new_player {
    int index;
    int dx;
    int dy;
    // With 0 the client has to ask the server for the player's looks; with 1 it is taken to have
    // them already.
    int known;
};

// A bit-packed body: 36 bits for the local player and the count, one bit for each kept player, 26
// for each new one. `count` says how many players known before are listed, `keep` how many bits
// really follow; callers pass both, and those not listed leave the view. So player_movement(0, 0,
// {}) empties it.
bytes player_movement(int count, int keep, const std::vector<new_player>& added)
{
    bit_writer w;
    w.put(START_X, 11).put(START_Y, 13).put(2, 4).put(static_cast<uint32_t>(count), 8);
    for (int i = 0; i < keep; i++) {
        // A single 0 bit: this known player has neither moved nor changed.
        w.put(0, 1);
    }
    for (const new_player& p : added) {
        // Offsets are five-bit signed numbers. The mask turns -2 into 30, and the usable range is
        // -16 to 15.
        w.put(static_cast<uint32_t>(p.index), 11).put(static_cast<uint32_t>(p.dx & 31), 5)
            .put(static_cast<uint32_t>(p.dy & 31), 5).put(4, 4).put(static_cast<uint32_t>(p.known), 1);
    }
    return message_writer(OP_SRV_PLAYER_MOVEMENT).bytes(w.bytes).body;
}

struct new_npc {
    int index;
    int dx;
    int dy;
    int type;
};

// Like player_movement but without a position in front: eight bits of count, one for each kept
// NPC, 36 for each new one. The fields allow indices up to 4095 and types up to 1023, well past
// the sample tables.
bytes npc_movement(int count, int keep, const std::vector<new_npc>& added)
{
    bit_writer w;
    w.put(static_cast<uint32_t>(count), 8);
    for (int i = 0; i < keep; i++) {
        w.put(0, 1);
    }
    for (const new_npc& n : added) {
        w.put(static_cast<uint32_t>(n.index), 12).put(static_cast<uint32_t>(n.dx & 31), 5)
            .put(static_cast<uint32_t>(n.dy & 31), 5).put(2, 4).put(static_cast<uint32_t>(n.type), 10);
    }
    return message_writer(OP_SRV_NPC_MOVEMENT).bytes(w.bytes).body;
}

// An appearance record of a player update: worn ids, colours, level.
message_writer& appearance(message_writer& m, int index, int worn_count, int worn_id, int colour)
{
    // The record is the player's index, kind 5, a short, the name as a 64-bit number and then the
    // worn list with its count in front.
    m.shorts(index).byte(5).shorts(3).longs(encode_username("hostile   "));
    m.byte(worn_count);
    for (int i = 0; i < worn_count; i++) {
        // The first three entries are always 1, 2 and 3; worn_id counts only from the fourth on.
        // Calls with a worn_count of 3 can therefore pass anything for it.
        m.byte(i < 3 ? i + 1 : worn_id);
    }
    return m.byte(colour).byte(colour).byte(colour).byte(colour).byte(60).byte(0);
}

// A sleep word image: every row one run of the full width.
bytes sleep_image()
{
    message_writer m(OP_SRV_SLEEP_OPEN);
    // A run as wide as the image ends its row at once, so the message is the opcode and one byte a
    // row.
    for (int row = 0; row < SURFACE_SLEEP_HEIGHT; row++) {
        m.byte(SURFACE_SLEEP_WIDTH);
    }
    return m.body;
}

// ---- what a message kind writes, to tell a dropped message ----

using observer = std::string (*)(const fenclient*);

template <typename T>
std::string join(const T* v, int n)
{
    std::string s;
    for (int i = 0; i < n; i++) {
        // The comma after each number keeps lists apart that would otherwise read alike, such as
        // 1, 23 and 12, 3. An n of 0 gives an empty string.
        s += std::to_string(v[i]) + ",";
    }
    return s;
}

std::string seen_inventory(const fenclient* f)
{
    // The raw count goes into the text, but the arrays are read only up to the clamped one. A
    // count past the table then shows up as a difference instead of sending join past the array's
    // end. The other list observers do the same.
    const int n = std::clamp(f->inventory_item_count, 0, FENCLIENT_MAX_INVENTORY);
    return std::to_string(f->inventory_item_count) + ":" + join(f->inventory_items, n) + join(f->inventory_amounts, n) +
           join(f->inventory_equipped, n);
}

std::string seen_stats(const fenclient* f)
{
    return join(f->skill_current, FENCLIENT_MAX_SKILLS) + join(f->skill_base, FENCLIENT_MAX_SKILLS) +
           join(f->skill_experience, FENCLIENT_MAX_SKILLS) + std::to_string(f->quest_points);
}

std::string seen_quests(const fenclient* f)
{
    return join(f->quest_complete, FENCLIENT_MAX_QUESTS);
}

std::string seen_bonuses(const fenclient* f)
{
    return join(f->equipment_bonuses, 5);
}

std::string seen_settings(const fenclient* f)
{
    // Game settings and privacy settings write into one group of fields, so both message kinds
    // share this observer. The 7 below must match the number of entries here.
    const int v[] = {f->settings_camera_auto, f->settings_mouse_button_one, f->settings_sound_disabled,
                     f->settings_block_chat, f->settings_block_private, f->settings_block_trade,
                     f->settings_block_duel};
    return join(v, 7);
}

std::string seen_friends(const fenclient* f)
{
    const int n = std::clamp(f->friend_list_count, 0, FENCLIENT_MAX_FRIENDS);
    return std::to_string(f->friend_list_count) + ":" + join(f->friend_list, n) + join(f->friend_list_online, n);
}

std::string seen_ignores(const fenclient* f)
{
    const int n = std::clamp(f->ignore_list_count, 0, FENCLIENT_MAX_IGNORES);
    return std::to_string(f->ignore_list_count) + ":" + join(f->ignore_list, n);
}

std::string seen_welcome(const fenclient* f)
{
    return std::to_string(f->welcome_shown) + ":" + std::to_string(f->welcome_last_address) + ":" +
           std::to_string(f->welcome_days_ago);
}

std::string seen_bank(const fenclient* f)
{
    const int n = std::clamp(f->bank_item_count, 0, FENCLIENT_MAX_BANK);
    return std::to_string(f->bank_item_count) + ":" + std::to_string(f->bank_capacity) + ":" +
           join(f->bank_items, n) + join(f->bank_amounts, n);
}

std::string seen_shop(const fenclient* f)
{
    // All the slots are compared, not just the filled ones, so that a stray write behind the last
    // item on offer shows as well.
    return std::to_string(f->shop_shown) + ":" + std::to_string(f->shop_sell_modifier) + ":" +
           std::to_string(f->shop_buy_modifier) + ":" + join(f->shop_items, FENCLIENT_SHOP_SLOTS) +
           join(f->shop_stock, FENCLIENT_SHOP_SLOTS) + join(f->shop_price_delta, FENCLIENT_SHOP_SLOTS);
}

std::string seen_transaction(const fenclient* f)
{
    // Trade and duel share the transaction fields, so one observer serves the messages of both.
    // The length given to join below must stay equal to the number of entries, 12.
    const int v[] = {f->trade_shown, f->duel_shown, f->trade_confirm_shown, f->duel_confirm_shown,
                     f->transaction_own_accepted, f->transaction_partner_accepted, f->transaction_own_count,
                     f->transaction_partner_count, f->duel_option_no_retreat, f->duel_option_no_magic,
                     f->duel_option_no_prayer, f->duel_option_no_weapons};
    const int n = std::clamp(f->transaction_partner_count, 0, FENCLIENT_MAX_OFFER);
    return join(v, 12) + f->transaction_partner_name + ":" + join(f->transaction_partner_items, n) +
           join(f->transaction_partner_amounts, n);
}

std::string seen_confirm(const fenclient* f)
{
    const int p = std::clamp(f->confirm_partner_count, 0, FENCLIENT_MAX_OFFER);
    const int o = std::clamp(f->confirm_own_count, 0, FENCLIENT_MAX_OFFER);
    // Starts from seen_transaction, which holds the flags of the confirm windows, and adds the two
    // lists that only a confirm message fills.
    return seen_transaction(f) + std::to_string(f->confirm_partner_name_hash) + ":" +
           std::to_string(f->confirm_partner_count) + ":" + join(f->confirm_partner_items, p) +
           join(f->confirm_partner_amounts, p) + std::to_string(f->confirm_own_count) + ":" +
           join(f->confirm_own_items, o) + join(f->confirm_own_amounts, o);
}

// (the fatigue itself carries the test's marker)
std::string seen_sleep_fatigue(const fenclient* f)
{
    // A different field from `fatigue`, which settle overwrites each time; this one can be
    // compared before and after a case.
    return std::to_string(f->sleep_fatigue);
}

std::string seen_world(const fenclient* f)
{
    const int v[] = {f->local_player_index, f->world_offset_x, f->world_offset_y, f->world_plane, f->plane_rows};
    return join(v, 5);
}

std::string seen_effects(const fenclient* f)
{
    std::string s = std::to_string(f->tile_bubble_count) + ":";
    for (int i = 0; i < std::clamp(f->tile_bubble_count, 0, FENCLIENT_MAX_TILE_BUBBLES); i++) {
        s += std::to_string(f->tile_bubbles[i].x) + "," + std::to_string(f->tile_bubbles[i].y) + "," +
             std::to_string(f->tile_bubbles[i].type) + ";";
    }
    return s;
}

// The first count past its table or id outside its definitions, or "".
std::string table_fault(const fenclient* f)
{
    // The counts come first for a reason: the loops further down use them as bounds, so a count
    // past its table has to return before any of those loops reads with it.
    const struct {
        const char* name;
        int value;
        int limit;
    } counts[] = {
        {"inventory", f->inventory_item_count, FENCLIENT_MAX_INVENTORY},
        {"friends", f->friend_list_count, FENCLIENT_MAX_FRIENDS},
        {"ignores", f->ignore_list_count, FENCLIENT_MAX_IGNORES},
        {"option menu", f->option_menu_count, FENCLIENT_MAX_OPTION_MENU},
        {"bank", f->bank_item_count, FENCLIENT_MAX_BANK},
        {"bank view", f->bank_view_count, FENCLIENT_MAX_BANK},
        {"bank capacity", f->bank_capacity, 255},
        {"partner offer", f->transaction_partner_count, FENCLIENT_MAX_OFFER},
        {"own offer", f->transaction_own_count, FENCLIENT_MAX_OFFER},
        {"confirm partner", f->confirm_partner_count, FENCLIENT_MAX_OFFER},
        {"confirm own", f->confirm_own_count, FENCLIENT_MAX_OFFER},
        {"known players", f->known_player_count, FENCLIENT_MAX_KNOWN_PLAYERS},
        {"previous players", f->known_player_count_prev, FENCLIENT_MAX_KNOWN_PLAYERS},
        {"known NPCs", f->known_npc_count, FENCLIENT_MAX_KNOWN_NPCS},
        {"previous NPCs", f->known_npc_count_prev, FENCLIENT_MAX_KNOWN_NPCS},
        {"objects", f->object_count, FENCLIENT_MAX_OBJECTS},
        {"wall objects", f->wall_object_count, FENCLIENT_MAX_WALL_OBJECTS},
        {"ground items", f->ground_item_count, FENCLIENT_MAX_GROUND_ITEMS},
        {"tile effects", f->tile_bubble_count, FENCLIENT_MAX_TILE_BUBBLES},
    };
    for (const auto& c : counts) {
        if (c.value < 0 || c.value > c.limit) {
            return std::string(c.name) + " count " + std::to_string(c.value);
        }
    }
    // An id is valid from 0 to item_count - 1, as it is used to index the definitions.
    auto item = [](int id) { return id >= 0 && id < game_data.item_count; };
    for (int i = 0; i < f->inventory_item_count; i++) {
        if (!item(f->inventory_items[i])) {
            return "inventory item " + std::to_string(f->inventory_items[i]);
        }
    }
    // Checks the ids in the list the window shows, bank_view_items, and not those in bank_items.
    for (int i = 0; i < f->bank_view_count; i++) {
        if (!item(f->bank_view_items[i])) {
            return "bank item " + std::to_string(f->bank_view_items[i]);
        }
    }
    for (int i = 0; i < FENCLIENT_SHOP_SLOTS; i++) {
        // -1 marks an empty slot and is the one value outside the item table allowed here.
        if (f->shop_items[i] != -1 && !item(f->shop_items[i])) {
            return "shop item " + std::to_string(f->shop_items[i]);
        }
    }
    for (int i = 0; i < f->transaction_partner_count; i++) {
        if (!item(f->transaction_partner_items[i])) {
            return "partner item " + std::to_string(f->transaction_partner_items[i]);
        }
    }
    for (int i = 0; i < f->confirm_partner_count; i++) {
        if (!item(f->confirm_partner_items[i])) {
            return "confirm item " + std::to_string(f->confirm_partner_items[i]);
        }
    }
    for (int i = 0; i < f->confirm_own_count; i++) {
        if (!item(f->confirm_own_items[i])) {
            return "confirm own item " + std::to_string(f->confirm_own_items[i]);
        }
    }
    for (int i = 0; i < f->ground_item_count; i++) {
        if (!item(f->ground_items[i].id)) {
            return "ground item " + std::to_string(f->ground_items[i].id);
        }
    }
    for (int i = 0; i < f->object_count; i++) {
        if (f->objects[i].id >= game_data.object_count) {
            return "object " + std::to_string(f->objects[i].id);
        }
    }
    for (int i = 0; i < f->wall_object_count; i++) {
        if (f->wall_objects[i].id >= game_data.wall_object_count || f->wall_objects[i].direction > 3) {
            return "wall object " + std::to_string(f->wall_objects[i].id);
        }
    }
    for (int i = 0; i < f->known_npc_count; i++) {
        const game_character* c = f->known_npcs[i];
        // The pointer is tested first, so a missing NPC is reported rather than followed.
        if (!c || c->npc_type < 0 || c->npc_type >= game_data.npc_count) {
            return "known NPC " + std::to_string(i);
        }
    }
    for (int i = 0; i < f->known_player_count; i++) {
        if (!f->known_players[i]) {
            return "known player " + std::to_string(i);
        }
    }
    for (int i = 0; i < FENCLIENT_MAX_OPTION_MENU; i++) {
        // Looks for the ending zero within the buffer's own size, because printing or measuring a
        // text without one would run on into the next field.
        if (!std::memchr(f->option_menu_entries[i], 0, sizeof f->option_menu_entries[i])) {
            return "option text " + std::to_string(i);
        }
    }
    if (!std::memchr(f->server_message, 0, sizeof f->server_message)) {
        return "server message text";
    }
    // An empty result means no fault; since run_case compares against "", a failure prints the
    // text of the fault.
    return "";
}

// ---- the cases ----

enum class expect {
    anything,      // applied, dropped or stopped: only the tables are checked
    unchanged,     // dropped: what the kind writes stays as it was
    keeps,         // a list cut inside an entry: `kept` entries stay
};

struct hostile_case {
    std::string name;
    bytes body;                              // opcode first
    expect what = expect::anything;
    observer seen = nullptr;                 // unchanged: what the kind writes
    // Plain function pointers, here and in base_message, so the lists' counters below are free
    // functions and cases can be copied freely.
    int (*count)(const fenclient*) = nullptr;   // keeps: the list's count
    int kept = 0;
    std::vector<bytes> after;                // sent behind it, before the check (restoring the view)
};

// A message kind's valid body and the shape that tells how a cut copy ends.
struct base_message {
    std::string name;
    bytes body;
    // Decides what a cut copy must leave behind. A record is all or nothing, so a cut changes
    // nothing. A list keeps the entries that arrived whole. For a free_form message only the
    // tables are checked.
    enum { free_form, record, list } shape = free_form;
    observer seen = nullptr;
    int (*count)(const fenclient*) = nullptr;
    size_t header = 0;                       // list: bytes (opcode included) before the first entry
    // add_cuts compares these with the length of a cut to tell how many entries arrived whole.
    std::vector<size_t> entry_ends;          // list: body length at the end of each entry
    std::vector<bytes> after;
};

int inventory_count(const fenclient* f) { return f->inventory_item_count; }
int friend_count(const fenclient* f) { return f->friend_list_count; }
int ignore_count(const fenclient* f) { return f->ignore_list_count; }
int bank_count(const fenclient* f) { return f->bank_item_count; }
int partner_count(const fenclient* f) { return f->transaction_partner_count; }

// Item ids of the sample world's tables.
struct item_ids {
    int single = 1;                          // does not stack
    // Stands unless pick_items finds another stacking item.
    int stacked = COINS;                     // stacks
    std::vector<int> distinct;               // 30 different ids that do not stack
};

item_ids pick_items()
{
    item_ids ids;
    // Reads the loaded definitions, so a client must have been created first; before that the
    // table is empty and the defaults remain. It starts from item 1.
    for (int i = 1; i < game_data.item_count; i++) {
        const bool stacks = game_data.items[static_cast<size_t>(i)].not_stackable == 0;
        // `stacked` still being COINS means none has been found, so only the first stacking item
        // other than the coins is taken.
        if (stacks && ids.stacked == COINS && i != COINS) {
            ids.stacked = i;
        }
        // Stops at a full inventory's worth. SetUp and the program's test both insist on getting
        // that many, because cases index `distinct` up to its last place.
        if (!stacks && static_cast<int>(ids.distinct.size()) < FENCLIENT_MAX_INVENTORY) {
            ids.distinct.push_back(i);
        }
    }
    if (!ids.distinct.empty()) {
        ids.single = ids.distinct[0];
    }
    return ids;
}

// Builds a list message entry by entry, noting where each entry ends.
struct list_builder {
    base_message m;
    message_writer w;
    // The writer puts the opcode in first, so the lengths noted below include it, just as the
    // lengths of the cuts do.
    list_builder(const char* name, int opcode, observer seen, int (*count)(const fenclient*)) : w(opcode)
    {
        m.name = name;
        m.shape = base_message::list;
        m.seen = seen;
        m.count = count;
    }
    // Call it once after the count, then entry_done after each entry. In the inventory message the
    // header ends at 2 and the entries at 4, 10 and 12, as the middle one carries a four-byte
    // amount.
    void header_done() { m.header = w.body.size(); }
    void entry_done() { m.entry_ends.push_back(w.body.size()); }
    base_message done()
    {
        m.body = w.body;
        return m;
    }
};

// For messages the client must apply as a whole or not at all: each cut copy is checked with
// `seen`.
base_message record_message(const char* name, bytes body, observer seen)
{
    base_message m;
    m.name = name;
    m.body = std::move(body);
    m.shape = base_message::record;
    m.seen = seen;
    return m;
}

// For messages whose cuts may have some effect. Without an observer only the tables are checked
// after them.
base_message free_message(const char* name, bytes body, std::vector<bytes> after = {})
{
    base_message m;
    m.name = name;
    m.body = std::move(body);
    m.after = std::move(after);
    return m;
}

// One valid message of every kind the client reads, but the logout.
std::vector<base_message> base_messages(const item_ids& ids)
{
    std::vector<base_message> out;
    {
        list_builder b("inventory", OP_SRV_INVENTORY, seen_inventory, inventory_count);
        b.w.byte(3);
        b.header_done();
        b.w.shorts(ids.single);
        b.entry_done();
        // The amount of a stacking item has two forms: a single byte when small, or four bytes
        // with the top bit set. Both occur in these messages, so cuts fall inside each form.
        b.w.shorts(ids.stacked).word(0x80000000u | 40000);
        b.entry_done();
        // The top bit is a flag carried beside a 15-bit item id. No amount follows, as this item
        // does not stack.
        b.w.shorts(0x8000 | ids.distinct[1]);
        b.entry_done();
        out.push_back(b.done());
    }
    out.push_back(record_message("inventory slot",
                                 message_writer(OP_SRV_INVENTORY_ITEM).byte(1).shorts(ids.stacked).byte(77).body,
                                 seen_inventory));
    out.push_back(record_message("inventory slot removed", message_writer(OP_SRV_INVENTORY_REMOVE).byte(0).body,
                                 seen_inventory));
    {
        message_writer m(OP_SRV_STATS);
        // Two bytes a skill, one round after the other, then a word a skill and one closing byte.
        // A cut can thus fall between levels and experience, and must not leave the levels changed
        // on their own.
        for (int i = 0; i < 2 * FENCLIENT_MAX_SKILLS; i++) {
            m.byte(42);
        }
        for (int i = 0; i < FENCLIENT_MAX_SKILLS; i++) {
            m.word(4200);
        }
        out.push_back(record_message("stats", m.byte(9).body, seen_stats));
    }
    out.push_back(record_message("stat", message_writer(OP_SRV_STAT).byte(4).byte(50).byte(51).word(9000).body,
                                 seen_stats));
    out.push_back(record_message("stat experience", message_writer(OP_SRV_STAT_XP).byte(5).word(9100).body,
                                 seen_stats));
    {
        message_writer m(OP_SRV_QUESTS);
        for (int i = 0; i < FENCLIENT_MAX_QUESTS; i++) {
            m.byte(i % 2);
        }
        out.push_back(record_message("quests", m.body, seen_quests));
    }
    out.push_back(record_message("bonuses", message_writer(OP_SRV_BONUSES).byte(1).byte(2).byte(3).byte(4).byte(5).body,
                                 seen_bonuses));
    {
        message_writer m(OP_SRV_PRAYERS);
        for (int i = 0; i < 14; i++) {
            m.byte(i == 3 ? 1 : 0);
        }
        out.push_back(free_message("prayers", m.body));
    }
    out.push_back(record_message("game settings", message_writer(OP_SRV_GAME_SETTINGS).byte(1).byte(1).byte(1).body,
                                 seen_settings));
    out.push_back(record_message("privacy settings",
                                 message_writer(OP_SRV_PRIVACY_SETTINGS).byte(1).byte(1).byte(1).byte(1).body,
                                 seen_settings));
    {
        list_builder b("friend list", OP_SRV_FRIEND_LIST, seen_friends, friend_count);
        b.w.byte(3);
        b.header_done();
        for (int i = 0; i < 3; i++) {
            b.w.longs(encode_username(("friend" + std::to_string(i)).c_str())).byte(i == 1 ? 0 : 2);
            b.entry_done();
        }
        out.push_back(b.done());
    }
    // friend1 is already on the list sent before it, so the whole message changes an entry and
    // does not add one.
    out.push_back(record_message("friend status",
                                 message_writer(OP_SRV_FRIEND_STATUS).longs(encode_username("friend1")).byte(4).body,
                                 seen_friends));
    {
        list_builder b("ignore list", OP_SRV_IGNORE_LIST, seen_ignores, ignore_count);
        b.w.byte(2);
        b.header_done();
        for (int i = 0; i < 2; i++) {
            b.w.longs(encode_username(("ignored" + std::to_string(i)).c_str()));
            b.entry_done();
        }
        out.push_back(b.done());
    }
    out.push_back(free_message("private message", message_writer(OP_SRV_PRIVATE_MESSAGE)
                                                       .longs(encode_username("friend0"))
                                                       .word(77)
                                                       .bytes({0x41, 0x42, 0x43, 0x44})
                                                       .body));
    out.push_back(free_message("game message", message_writer(OP_SRV_MESSAGE).text("@que@Hostile hello").body));
    out.push_back(free_message("sound", message_writer(OP_SRV_PLAY_SOUND).text("prayeron").body));
    // The percent signs here and in the next message are plain text and must reach the screen as
    // characters.
    out.push_back(free_message("server message", message_writer(OP_SRV_SYSTEM_MESSAGE).text("Box text % s").body));
    out.push_back(free_message("large server message",
                               message_writer(OP_SRV_SYSTEM_MESSAGE_LARGE).text("Large box %n text").body));
    out.push_back(free_message("design", message_writer(OP_SRV_SHOW_DESIGN).body));
    // Each option is a length byte followed by that many characters, with no ending zero; 3, 2 and
    // 5 are the lengths of the three words.
    out.push_back(free_message(
        "option menu", message_writer(OP_SRV_MULTI_OPEN).byte(3).byte(3).text("Yes").byte(2).text("No").byte(5)
                           .text("Maybe").body));
    out.push_back(free_message("option menu close", message_writer(OP_SRV_MULTI_CLOSE).body));
    out.push_back(record_message("welcome",
                                 message_writer(OP_SRV_WELCOME).word(0x7f000001).shorts(3).byte(0).shorts(0).body,
                                 seen_welcome));
    {
        list_builder b("bank", OP_SRV_BANK_OPEN, seen_bank, bank_count);
        // Two bytes stand before the entries, the count and the capacity, so the header ends at 3.
        // The entries end at 6, 12 and 15: one-byte, four-byte and one-byte amounts.
        b.w.byte(3).byte(48);
        b.header_done();
        b.w.shorts(ids.single).byte(1);
        b.entry_done();
        b.w.shorts(ids.stacked).word(0x80000000u | 123456);
        b.entry_done();
        b.w.shorts(COINS).byte(90);
        b.entry_done();
        out.push_back(b.done());
    }
    out.push_back(free_message("bank close", message_writer(OP_SRV_BANK_CLOSE).body));
    out.push_back(record_message("bank slot", message_writer(OP_SRV_BANK_SLOT).byte(1).shorts(ids.single).byte(5).body,
                                 seen_bank));
    {
        message_writer m(OP_SRV_SHOP_OPEN);
        m.byte(3).byte(1).byte(100).byte(60);
        for (int i = 0; i < 3; i++) {
            // The last byte of an item is a signed price change: -3 travels as 253.
            m.shorts(ids.distinct[static_cast<size_t>(i)]).shorts(5 + i).byte(static_cast<uint8_t>(-3 + i));
        }
        // A record although it holds items: a cut shop message must leave the shop as it was, even
        // when some items arrived whole. The bank message, a list, keeps such entries.
        out.push_back(record_message("shop", m.body, seen_shop));
    }
    out.push_back(free_message("shop close", message_writer(OP_SRV_SHOP_CLOSE).body));
    out.push_back(record_message("trade open", message_writer(OP_SRV_TRADE_OPEN).shorts(OTHER_PLAYERS[0]).body,
                                 seen_transaction));
    out.push_back(record_message("duel open", message_writer(OP_SRV_DUEL_OPEN).shorts(OTHER_PLAYERS[1]).body,
                                 seen_transaction));
    // Both offers have the same body and fill the same partner list; only the opcode differs.
    for (int opcode : {OP_SRV_TRADE_ITEMS, OP_SRV_DUEL_ITEMS}) {
        list_builder b(opcode == OP_SRV_TRADE_ITEMS ? "trade offer" : "duel offer", opcode, seen_transaction,
                       partner_count);
        b.w.byte(2);
        b.header_done();
        // Amounts in an offer are always a full word, so both entries take six bytes, ending at 8
        // and 14.
        b.w.shorts(ids.single).word(1);
        b.entry_done();
        b.w.shorts(ids.stacked).word(5000);
        b.entry_done();
        out.push_back(b.done());
    }
    out.push_back(record_message("duel accepted", message_writer(OP_SRV_DUEL_ACCEPTED).byte(1).body, seen_transaction));
    out.push_back(record_message("trade own accepted", message_writer(OP_SRV_TRADE_OWN_ACCEPTED).byte(1).body,
                                 seen_transaction));
    out.push_back(record_message("trade partner accepted", message_writer(OP_SRV_TRADE_PARTNER_ACCEPTED).byte(1).body,
                                 seen_transaction));
    out.push_back(record_message("duel partner accepted", message_writer(OP_SRV_DUEL_PARTNER_ACCEPTED).byte(1).body,
                                 seen_transaction));
    out.push_back(record_message("duel options", message_writer(OP_SRV_DUEL_OPTIONS).byte(1).byte(0).byte(1).byte(0).body,
                                 seen_transaction));
    for (int opcode : {OP_SRV_TRADE_CONFIRM, OP_SRV_DUEL_CONFIRM}) {
        message_writer m(opcode);
        // The partner's list comes first and the player's own second, each with its count. A cut
        // in the second must not leave the first applied, which is why this is a record.
        m.longs(encode_username("partner")).byte(2).shorts(ids.single).word(1).shorts(ids.stacked).word(99);
        m.byte(1).shorts(COINS).word(1000);
        out.push_back(record_message(opcode == OP_SRV_TRADE_CONFIRM ? "trade confirm" : "duel confirm", m.body,
                                     seen_confirm));
    }
    out.push_back(free_message("trade close", message_writer(OP_SRV_TRADE_CLOSE).body));
    out.push_back(free_message("duel close", message_writer(OP_SRV_DUEL_CLOSE).body));
    out.push_back(free_message("system update", message_writer(OP_SRV_SYSTEM_UPDATE).shorts(600).body));
    // 61000 lies above the markers settle uses, 1 to 60000, so this message cannot be taken for a
    // marker.
    out.push_back(free_message("fatigue", message_writer(OP_SRV_FATIGUE).shorts(61000).body));
    out.push_back(free_message("sleep", sleep_image()));
    out.push_back(free_message("sleep close", message_writer(OP_SRV_SLEEP_CLOSE).body));
    out.push_back(free_message("sleep word wrong", message_writer(OP_SRV_SLEEP_WORD_WRONG).body));
    out.push_back(record_message("sleep fatigue", message_writer(OP_SRV_SLEEP_FATIGUE).shorts(700).body, seen_sleep_fatigue));
    out.push_back(free_message("logout refused", message_writer(OP_SRV_LOGOUT_REJECT).body));

    // the world view; messages that move the view are followed by the crossroads again
    const std::vector<bytes> home = {world_info(), player_movement(3, 3, {})};
    base_message info = record_message("world info", world_info(), seen_world);
    info.after = home;
    out.push_back(info);
    // Keeps the three known players and adds index 21 with unknown looks. `home` lists only three
    // again, so the newcomer leaves the view before the next case.
    out.push_back(free_message("player movement", player_movement(3, 3, {{OTHER_PLAYERS[0] + 10, 2, -2, 0}}), home));
    out.push_back(free_message("NPC movement", npc_movement(3, 3, {{NPCS[0] + 10, -1, 3, 2}})));
    {
        message_writer m(OP_SRV_PLAYER_UPDATE);
        // Seven records, one of each kind from 0 to 6. The kind decides how long a record is, so
        // the next one can be found only after the whole of the last was read. Kinds 3 and 4 name
        // a target, an NPC and a player.
        m.shorts(7);
        m.shorts(OTHER_PLAYERS[0]).byte(0).shorts(ids.single);
        m.shorts(OTHER_PLAYERS[1]).byte(1).byte(3).bytes({0x41, 0x42, 0x43});
        m.shorts(OTHER_PLAYERS[2]).byte(2).byte(3).byte(7).byte(10);
        m.shorts(OTHER_PLAYERS[0]).byte(3).shorts(0).shorts(NPCS[0]);
        m.shorts(OTHER_PLAYERS[1]).byte(4).shorts(0).shorts(LOCAL_INDEX);
        appearance(m, OTHER_PLAYERS[2], 3, 0, 1);
        m.shorts(LOCAL_INDEX).byte(6).byte(2).bytes({0x45, 0x46});
        out.push_back(free_message("player update", m.body));
    }
    out.push_back(free_message("NPC update", message_writer(OP_SRV_NPC_UPDATE)
                                                  .shorts(2)
                                                  .shorts(NPCS[0])
                                                  .byte(1)
                                                  .shorts(LOCAL_INDEX)
                                                  .byte(3)
                                                  .bytes({0x47, 0x48, 0x49})
                                                  .shorts(NPCS[1])
                                                  .byte(2)
                                                  .byte(4)
                                                  .byte(6)
                                                  .byte(9)
                                                  .body));
    // An entry is an id of two bytes and two signed tile offsets. One that starts with 255 has
    // only three bytes, the marker and the offsets. Wall objects and ground items use the same
    // marker.
    out.push_back(free_message("objects", message_writer(OP_SRV_LOCS)
                                               .shorts(1).byte(2).byte(3)
                                               .shorts(0).byte(static_cast<uint8_t>(-3)).byte(2)
                                               .byte(255).byte(20).byte(20)
                                               .body));
    out.push_back(free_message("wall objects", message_writer(OP_SRV_BOUNDS)
                                                    .shorts(1).byte(3).byte(1).byte(0)
                                                    .shorts(2).byte(static_cast<uint8_t>(-2)).byte(4).byte(1)
                                                    .byte(255).byte(20).byte(20)
                                                    .body));
    out.push_back(free_message("ground items", message_writer(OP_SRV_GROUND_ITEMS)
                                                    .shorts(ids.single).byte(1).byte(1)
                                                    .shorts(ids.stacked).byte(1).byte(1)
                                                    .shorts(0x8000 | ids.single).byte(1).byte(1)
                                                    .byte(255).byte(20).byte(20)
                                                    .body));
    out.push_back(free_message("sectors clear", message_writer(OP_SRV_SECTORS_CLEAR).shorts(24).shorts(24).body));
    out.push_back(record_message("tile effect", message_writer(OP_SRV_SHOW_EFFECT).byte(1).byte(2).byte(3).body,
                                 seen_effects));
    out.push_back(free_message("death", message_writer(OP_SRV_DEATH).body));
    return out;
}

// Every cut of a message, then the message whole and with bytes past its end.
void add_cuts(const base_message& m, std::mt19937& rng, std::vector<hostile_case>* out)
{
    // Starts at 1, so the opcode is always there. A body of n bytes gives n cases here and three
    // more below.
    for (size_t length = 1; length <= m.body.size(); length++) {
        hostile_case c;
        c.body.assign(m.body.begin(), m.body.begin() + static_cast<std::ptrdiff_t>(length));
        c.after = m.after;
        const bool whole = length == m.body.size();
        c.name = m.name + (whole ? " whole" : " cut to " + std::to_string(length));
        // Only real cuts get a strict check; the whole message and the longer ones stay at
        // `anything`.
        if (!whole && m.shape == base_message::record) {
            c.what = expect::unchanged;
            c.seen = m.seen;
        } else if (!whole && m.shape == base_message::list) {
            // Without its complete header a list has told neither its count nor anything else, so
            // it must be dropped.
            if (length < m.header) {
                c.what = expect::unchanged;
                c.seen = m.seen;
            } else {
                c.what = expect::keeps;
                c.count = m.count;
                // Counts the entries that end within the cut. For ends at 4, 10 and 12, a cut to 9
                // keeps one entry, a cut to 10 keeps two and a cut to 2 none.
                c.kept = static_cast<int>(std::count_if(m.entry_ends.begin(), m.entry_ends.end(),
                                                        [&](size_t end) { return end <= length; }));
            }
        }
        out->push_back(c);
    }
    for (size_t extra : {1u, 7u, 300u}) {
        hostile_case c;
        c.name = m.name + " with " + std::to_string(extra) + " bytes too many";
        c.body = m.body;
        for (size_t i = 0; i < extra; i++) {
            // Draws from the generator that random_cases uses later, so a message added or changed
            // in base_messages also changes the random bodies behind it.
            c.body.push_back(static_cast<uint8_t>(rng()));
        }
        c.after = m.after;
        out->push_back(c);
    }
}

hostile_case free_case(std::string name, bytes body, std::vector<bytes> after = {})
{
    hostile_case c;
    c.name = std::move(name);
    c.body = std::move(body);
    c.after = std::move(after);
    return c;
}

// Counts past every table and ids outside every definition table.
std::vector<hostile_case> cap_cases(const item_ids& ids)
{
    std::vector<hostile_case> out;
    // The largest id that fits into 15 bits beside the top-bit flag.
    const int bad_item = 0x7fff;
    {
        message_writer m(OP_SRV_INVENTORY);
        m.byte(31);
        for (int i = 0; i < 31; i++) {
            // Slot 30 wraps round to the first item again, as there are only 30 different ids.
            m.shorts(ids.distinct[static_cast<size_t>(i % FENCLIENT_MAX_INVENTORY)]);
        }
        out.push_back(free_case("inventory of 31", m.body));
        message_writer u(OP_SRV_INVENTORY);
        u.byte(255);
        for (int i = 0; i < 255; i++) {
            // 255 is the most a count byte can say. The entries switch between flag and no flag,
            // and each carries the largest amount its 31 bits can hold.
            u.shorts(i % 2 ? bad_item : 0x8000 | bad_item).word(0x80000000u | 0x7fffffffu);
        }
        out.push_back(free_case("inventory of 255 unknown items", u.body));
    }
    out.push_back(free_case("inventory slot 30", message_writer(OP_SRV_INVENTORY_ITEM).byte(30).shorts(1).body));
    out.push_back(free_case("inventory slot 255 of an unknown item",
                            message_writer(OP_SRV_INVENTORY_ITEM).byte(255).shorts(bad_item).byte(1).body));
    // The slot is the last valid one and only the item is unknown, so the slot check alone does
    // not stop it.
    out.push_back(free_case("inventory slot 29 of an unknown item",
                            message_writer(OP_SRV_INVENTORY_ITEM).byte(29).shorts(bad_item).byte(1).body));
    out.push_back(free_case("inventory slot 255 removed", message_writer(OP_SRV_INVENTORY_REMOVE).byte(255).body));
    out.push_back(free_case("stat 18", message_writer(OP_SRV_STAT).byte(18).byte(1).byte(1).word(1).body));
    out.push_back(free_case("stat 255 experience", message_writer(OP_SRV_STAT_XP).byte(255).word(1).body));
    // As a signed number this is the lowest a word can hold.
    out.push_back(free_case("stat experience falling past zero",
                            message_writer(OP_SRV_STAT_XP).byte(0).word(0x80000000u).body));
    {
        message_writer m(OP_SRV_PRAYERS);
        for (int i = 0; i < 255; i++) {
            m.byte(1);
        }
        out.push_back(free_case("255 prayers", m.body));
    }
    for (int count : {201, 255}) {
        message_writer m(OP_SRV_FRIEND_LIST);
        m.byte(count);
        for (int i = 0; i < count; i++) {
            m.longs(encode_username(("pal" + std::to_string(i)).c_str())).byte(i % 3);
        }
        out.push_back(free_case("friend list of " + std::to_string(count), m.body));
    }
    for (int i = 0; i < 3; i++) {
        out.push_back(free_case("friend status of a new name " + std::to_string(i),
                                message_writer(OP_SRV_FRIEND_STATUS)
                                    .longs(encode_username(("newpal" + std::to_string(i)).c_str()))
                                    .byte(1)
                                    .body));
    }
    // All 64 bits set, to be turned back into a name by the client.
    out.push_back(free_case("friend status of a name past every name",
                            message_writer(OP_SRV_FRIEND_STATUS).longs(~0ull).byte(255).body));
    for (int count : {101, 255}) {
        message_writer m(OP_SRV_IGNORE_LIST);
        m.byte(count);
        for (int i = 0; i < count; i++) {
            m.longs(encode_username(("foe" + std::to_string(i)).c_str()));
        }
        out.push_back(free_case("ignore list of " + std::to_string(count), m.body));
    }
    {
        message_writer m(OP_SRV_PRIVATE_MESSAGE);
        m.longs(~0ull).word(1);
        for (int i = 0; i < 600; i++) {
            m.byte(static_cast<uint8_t>(i * 37));
        }
        out.push_back(free_case("private message of 600 text bytes", m.body));
    }
    // The last length makes, with the opcode, a frame of exactly 5000 bytes, the longest allowed.
    for (size_t n : {255u, 4095u, 4096u, 4999u}) {
        std::string text(n, 'w');
        text[0] = '@';
        // Puts a percent sign or a blank at every ninth place: 5 is odd and gets '%', 14 gets a
        // blank, 23 '%' again. The blanks give the line breaking something to work on between long
        // runs of letters.
        for (size_t i = 5; i < n; i += 9) {
            text[i] = i % 2 ? '%' : ' ';
        }
        for (int opcode : {OP_SRV_MESSAGE, OP_SRV_SYSTEM_MESSAGE, OP_SRV_SYSTEM_MESSAGE_LARGE, OP_SRV_PLAY_SOUND}) {
            // Keeps a longer text, if one is added above, from going past the frame limit; each
            // case has to fit, as the test asserts before it sends the first.
            if (1 + n > FENCLIENT_MAX_PACKET) {
                continue;
            }
            out.push_back(free_case("text of " + std::to_string(n) + " bytes, opcode " + std::to_string(opcode),
                                    message_writer(opcode).text(text.c_str()).body));
        }
    }
    {
        message_writer m(OP_SRV_MULTI_OPEN);
        m.byte(255);
        for (int i = 0; i < 255; i++) {
            // Nine bytes an entry, 2297 in all, so every entry announced is really there and only
            // the count is too high.
            m.byte(8).text("Option..");
        }
        out.push_back(free_case("option menu of 255 entries", m.body));
        message_writer l(OP_SRV_MULTI_OPEN);
        l.byte(6);
        for (int i = 0; i < 6; i++) {
            // The longest text a length byte can announce. The letters shift by one from option to
            // option, so each text can be told from the next.
            l.byte(255);
            for (int k = 0; k < 255; k++) {
                l.byte('a' + (k + i) % 26);
            }
        }
        out.push_back(free_case("option menu of 6 texts of 255 bytes", l.body));
        // Announces five options; the second claims 200 characters and only five follow.
        out.push_back(free_case("option menu whose text runs past the end",
                                message_writer(OP_SRV_MULTI_OPEN).byte(5).byte(2).text("ok").byte(200).text("short").body));
    }
    for (int opcode : {OP_SRV_TRADE_ITEMS, OP_SRV_DUEL_ITEMS}) {
        for (int count : {15, 255}) {
            message_writer m(opcode);
            m.byte(count);
            for (int i = 0; i < count; i++) {
                // Known and unknown ids take turns, so the reader meets a bad entry between good
                // ones. The amount has all its bits set.
                m.shorts(i % 2 ? bad_item : ids.single).word(0xffffffffu);
            }
            out.push_back(free_case("partner offer of " + std::to_string(count) + ", opcode " + std::to_string(opcode),
                                    m.body));
        }
    }
    for (int opcode : {OP_SRV_TRADE_CONFIRM, OP_SRV_DUEL_CONFIRM}) {
        for (int count : {15, 255}) {
            message_writer m(opcode);
            // Two lists of 255 entries make 3071 bytes, which still fits into one frame. The lists
            // come complete, so what is wrong is their length and their ids, not a missing end.
            m.longs(~0ull).byte(count);
            for (int i = 0; i < count; i++) {
                m.shorts(bad_item).word(0x80000000u);
            }
            m.byte(count);
            for (int i = 0; i < count; i++) {
                m.shorts(i % 2 ? ids.single : bad_item).word(7);
            }
            out.push_back(free_case("confirm lists of " + std::to_string(count) + ", opcode " + std::to_string(opcode),
                                    m.body));
        }
    }
    out.push_back(free_case("trade with partner 2000", message_writer(OP_SRV_TRADE_OPEN).shorts(2000).body));
    out.push_back(free_case("duel with partner 65535", message_writer(OP_SRV_DUEL_OPEN).shorts(65535).body));
    // Nobody with this index is at the crossroads, so there is no name to show for the partner.
    out.push_back(free_case("trade with a partner out of view", message_writer(OP_SRV_TRADE_OPEN).shorts(1999).body));
    {
        // a full inventory first, then 255 entries and a capacity of 255
        message_writer inv(OP_SRV_INVENTORY);
        // The bank window also shows the inventory, since SetUp turns bank_inventory on; with both
        // full, the combined list is at its longest.
        inv.byte(FENCLIENT_MAX_INVENTORY);
        for (int id : ids.distinct) {
            inv.shorts(id);
        }
        message_writer m(OP_SRV_BANK_OPEN);
        m.byte(255).byte(255);
        for (int i = 0; i < 255; i++) {
            // Entries repeat in threes: an unknown id, an id from 255 + i, and one of the first
            // seven carried items, so bank and inventory overlap. The amounts stay below the flag
            // bit, as 254 * 1000003 is 254000762.
            m.shorts(i % 3 == 0 ? bad_item : (i % 3 == 1 ? 255 + i : ids.distinct[static_cast<size_t>(i % 7)]))
                .word(0x80000000u | static_cast<uint32_t>(i * 1000003));
        }
        hostile_case c = free_case("bank of 255 entries, capacity 255, beside a full inventory", m.body);
        // Has to go in before the bank case, which was built first but needs the full inventory in
        // place.
        out.push_back(free_case("a full inventory", inv.body));
        out.push_back(c);
        out.push_back(free_case("bank slot 255", message_writer(OP_SRV_BANK_SLOT).byte(255).shorts(1).byte(1).body));
        // 254 is the last slot of a bank of 255, so here the slot can be right while the item is
        // not.
        out.push_back(free_case("bank slot 254 of an unknown item",
                                message_writer(OP_SRV_BANK_SLOT).byte(254).shorts(bad_item).byte(3).body));
        out.push_back(free_case("bank slot 200 emptied", message_writer(OP_SRV_BANK_SLOT).byte(200).shorts(1).byte(0).body));
        // More items than the bank is said to hold.
        out.push_back(free_case("bank of 2 and capacity 0", message_writer(OP_SRV_BANK_OPEN).byte(2).byte(0).shorts(1)
                                                                  .byte(1).shorts(2).byte(1).body));
    }
    for (int count : {40, 41, 255}) {
        message_writer m(OP_SRV_SHOP_OPEN);
        // Both price modifiers are at the byte's maximum, and each item below has the lowest
        // signed price change, -128, with the highest stock.
        m.byte(count).byte(1).byte(255).byte(255);
        for (int i = 0; i < count; i++) {
            m.shorts(i % 2 ? bad_item : ids.distinct[static_cast<size_t>(i % FENCLIENT_MAX_INVENTORY)]).shorts(65535)
                .byte(0x80);
        }
        out.push_back(free_case("general store of " + std::to_string(count), m.body));
    }
    // Claims 200 known players where the client has a handful, so most of the kept bits belong to
    // nobody.
    out.push_back(free_case("known players beyond the previous view", player_movement(200, 200, {}),
                            {player_movement(3, 3, {})}));
    {
        std::vector<new_player> many;
        for (int i = 0; i < 510; i++) {
            // Spreads the players over the rows of a 31 by 31 square: x runs from -15 to 15 and y
            // goes up one after 31 players. Player 40 lands on (-6, -14). All the offsets fit into
            // five signed bits.
            many.push_back({100 + i, i % 31 - 15, (i / 31) % 31 - 15, 0});
        }
        // What follows first empties the view and only then brings back the three players at the
        // crossroads.
        out.push_back(free_case("510 new players, every appearance asked for", player_movement(0, 0, many),
                                {player_movement(0, 0, {}), player_movement(0, 0, {{OTHER_PLAYERS[0], 1, 1, 1},
                                                                                   {OTHER_PLAYERS[1], 2, 0, 1},
                                                                                   {OTHER_PLAYERS[2], 0, 2, 1}})}));
        // 500 players and 500 NPCs in view, each with a chat line, a hit and a bubble
        std::vector<new_player> crowd;
        std::vector<new_npc> herd;
        message_writer chat(OP_SRV_PLAYER_UPDATE);
        message_writer hits(OP_SRV_PLAYER_UPDATE);
        message_writer npc_hits(OP_SRV_NPC_UPDATE);
        // 499 records, one for each player of the crowd; the local player makes it 500.
        chat.shorts(499);
        // Two records for each of 300 players. The number is held at 300 by the frame limit: with
        // 11 bytes a player and 13 an NPC, 499 of either would pass 5000 bytes.
        hits.shorts(2 * 300);
        npc_hits.shorts(2 * 300);
        for (int i = 0; i < 499; i++) {
            // Marked as known, so no request for looks goes out and the frame has the crowd itself
            // to draw.
            crowd.push_back({100 + i, i % 31 - 15, (i / 31) % 31 - 15, 1});
            herd.push_back({1000 + i, (i / 31) % 31 - 15, i % 31 - 15, i % 3 + 1});
            chat.shorts(100 + i).byte(1).byte(2).byte(0x41).byte(static_cast<uint8_t>(i));
        }
        for (int i = 0; i < 300; i++) {
            hits.shorts(100 + i).byte(2).byte(i % 9).byte(5).byte(10);
            hits.shorts(100 + i).byte(0).shorts(ids.single);
            npc_hits.shorts(1000 + i).byte(2).byte(i % 9).byte(5).byte(10);
            npc_hits.shorts(1000 + i).byte(1).shorts(LOCAL_INDEX).byte(1).byte(0x42);
        }
        // The order behind the crowd matters: the NPCs must be in view before records name them.
        // The last two messages put the crossroads back.
        out.push_back(free_case("500 players and 500 NPCs with chat, hits and bubbles", player_movement(0, 0, crowd),
                                {npc_movement(0, 0, herd), chat.body, hits.body, npc_hits.body,
                                 npc_movement(0, 0, {{NPCS[0], 1, -1, 1}, {NPCS[1], -2, 0, 2}, {NPCS[2], 0, -2, 3}}),
                                 player_movement(0, 0, {{OTHER_PLAYERS[0], 1, 1, 1},
                                                        {OTHER_PLAYERS[1], 2, 0, 1},
                                                        {OTHER_PLAYERS[2], 0, 2, 1}})}));
        // 2047 is the largest index eleven bits can carry.
        out.push_back(free_case("a new player with index 2047", player_movement(3, 3, {{2047, 1, 1, 0}})));
        out.push_back(free_case("the local player at the map's far corner",
                                [] {
                                    bit_writer w;
                                    // Written by hand because player_movement always uses the
                                    // crossroads. Each field of the position is at its maximum,
                                    // and the count is 0.
                                    w.put(2047, 11).put(8191, 13).put(15, 4).put(0, 8);
                                    return message_writer(OP_SRV_PLAYER_MOVEMENT).bytes(w.bytes).body;
                                }(),
                                {world_info(), player_movement(0, 0, {{OTHER_PLAYERS[0], 1, 1, 1},
                                                                      {OTHER_PLAYERS[1], 2, 0, 1},
                                                                      {OTHER_PLAYERS[2], 0, 2, 1}})}));
    }
    {
        std::vector<new_npc> many;
        for (int i = 0; i < 510; i++) {
            // Every second NPC has the largest type ten bits can carry, so unknown types sit
            // between known ones in the same message.
            many.push_back({200 + i, i % 31 - 15, (i / 31) % 31 - 15, i % 2 ? 1023 : 1});
        }
        out.push_back(free_case("510 new NPCs, unknown types among them", npc_movement(0, 0, many),
                                {npc_movement(0, 0, {{NPCS[0], 1, -1, 1}, {NPCS[1], -2, 0, 2}, {NPCS[2], 0, -2, 3}})}));
        // The count byte at its maximum, with a bit for each, while the crossroads have three
        // NPCs.
        out.push_back(free_case("known NPCs beyond the previous view", npc_movement(255, 255, {})));
        out.push_back(free_case("an NPC of type 1023 with index 4095", npc_movement(3, 3, {{4095, 3, 3, 1023}})));
    }
    {
        message_writer m(OP_SRV_PLAYER_UPDATE);
        m.shorts(6);
        // A worn list one longer than the twelve places, then one of 255, with ids and colours the
        // definitions do not have.
        appearance(m, OTHER_PLAYERS[0], 13, 255, 255);
        appearance(m, OTHER_PLAYERS[1], 255, 200, 254);
        m.shorts(OTHER_PLAYERS[2]).byte(0).shorts(65535);
        m.shorts(OTHER_PLAYERS[0]).byte(3).shorts(65535).shorts(NPCS[1]);
        m.shorts(OTHER_PLAYERS[1]).byte(4).shorts(65535).shorts(OTHER_PLAYERS[2]);
        // The last byte is 0 where the valid record in base_messages has 10, so anything that
        // divides by it must be ready for that.
        m.shorts(OTHER_PLAYERS[2]).byte(2).byte(255).byte(0).byte(0);
        out.push_back(free_case("worn entries past 12, unknown animations, sprites and colours", m.body));
        message_writer t(OP_SRV_PLAYER_UPDATE);
        t.shorts(2);
        // Neither target can be in view: 5000 is more than the twelve bits of an NPC index, and
        // 2000 belongs to no player sent.
        t.shorts(OTHER_PLAYERS[0]).byte(3).shorts(1).shorts(5000);
        t.shorts(OTHER_PLAYERS[1]).byte(4).shorts(1).shorts(2000);
        out.push_back(free_case("projectiles at targets past their tables", t.body));
        message_writer c(OP_SRV_PLAYER_UPDATE);
        c.shorts(2).shorts(OTHER_PLAYERS[0]).byte(1).byte(255);
        for (int i = 0; i < 255; i++) {
            c.byte(static_cast<uint8_t>(i * 13));
        }
        // The valid kinds are 0 to 6. With an unknown one the length of the record is unknown too,
        // and reading has to stop there.
        c.shorts(LOCAL_INDEX).byte(9);
        out.push_back(free_case("chat of 255 bytes and an unknown kind", c.body));
        // Announces 65535 records and holds none of them.
        out.push_back(free_case("an update of 65535 records", message_writer(OP_SRV_PLAYER_UPDATE).shorts(65535).body));
    }
    {
        message_writer m(OP_SRV_NPC_UPDATE);
        // The longest chat a length byte allows, after it a hit, and last a record for an index
        // past twelve bits.
        m.shorts(3).shorts(NPCS[0]).byte(1).shorts(65535).byte(255);
        for (int i = 0; i < 255; i++) {
            m.byte(static_cast<uint8_t>(i * 7));
        }
        m.shorts(NPCS[1]).byte(2).byte(255).byte(255).byte(0);
        m.shorts(65535).byte(2).byte(1).byte(1).byte(1);
        out.push_back(free_case("NPC chat of 255 bytes and an NPC index past the table", m.body));
    }
    {
        message_writer m(OP_SRV_LOCS);
        // 65535 starts with a 255 byte, the same as the short three-byte entry, so an id and a
        // marker look alike to the reader.
        for (int id : {59999, 65535, 60000, 4, 64000}) {
            m.shorts(id).byte(static_cast<uint8_t>(id % 11)).byte(static_cast<uint8_t>(id % 13));
        }
        // The farthest offsets a signed byte can give: 127 to one side and -128, sent as 128, to
        // the other.
        m.shorts(5).byte(127).byte(128);
        out.push_back(free_case("objects with ids past the table and far tiles", m.body));
        message_writer w(OP_SRV_BOUNDS);
        for (int id : {65534, 500, 1, 3}) {
            w.shorts(id).byte(static_cast<uint8_t>(id % 5)).byte(1).byte(static_cast<uint8_t>(id % 7));
        }
        w.shorts(1).byte(128).byte(127).byte(0x80);
        out.push_back(free_case("wall objects with ids past the table and bad directions", w.body));
        message_writer g(OP_SRV_GROUND_ITEMS);
        for (int id : {0x7fff, 0x7ffe, 0xffff, 0x8000 | 0x7fff}) {
            g.shorts(id).byte(2).byte(2);
        }
        g.shorts(1).byte(128).byte(127);
        out.push_back(free_case("ground items with ids past the table", g.body));
        message_writer many(OP_SRV_LOCS);
        // 1240 entries of four bytes and the opcode are 4961 bytes, close to the frame limit. The
        // objects cover tiles from -23 to 23 across and -13 to 13 down, no tile twice.
        for (int i = 0; i < 1240; i++) {
            many.shorts(i % 40).byte(static_cast<uint8_t>(i % 47 - 23)).byte(static_cast<uint8_t>(i / 47 - 13));
        }
        out.push_back(free_case("1240 objects", many.body));
        message_writer items(OP_SRV_GROUND_ITEMS);
        for (int i = 0; i < 1240; i++) {
            items.shorts(i % 50).byte(1).byte(1);
        }
        out.push_back(free_case("1240 ground items on one tile", items.body));
        message_writer more(OP_SRV_LOCS);
        for (int i = 0; i < 1240; i++) {
            // Continues the rows where the message above ends, from 14 to 40, so these objects
            // take tiles of their own and do not replace the first 1240.
            more.shorts(40 + i % 40).byte(static_cast<uint8_t>(i % 47 - 23)).byte(static_cast<uint8_t>(i / 47 + 14));
        }
        message_writer walls(OP_SRV_BOUNDS);
        // 990 entries of five bytes are 4951 bytes, so one message is enough to pass the 500 in
        // the name of the case.
        for (int i = 0; i < 990; i++) {
            walls.shorts(i % 3).byte(static_cast<uint8_t>(i % 33 - 16)).byte(static_cast<uint8_t>(i / 33 - 15))
                .byte(static_cast<uint8_t>(i % 4));
        }
        // Four more copies are 4960 ground items. Together with the 1240 of the case before that
        // is 6200, so this case has to stay behind the one that sends the first pile.
        std::vector<bytes> piles(4, items.body);
        out.push_back(free_case("objects past 1500, wall objects past 500, ground items past 5000", many.body,
                                {more.body, walls.body}));
        out.back().after.insert(out.back().after.end(), piles.begin(), piles.end());
        out.push_back(free_case("sectors clear far away", message_writer(OP_SRV_SECTORS_CLEAR).shorts(32767).shorts(-32768)
                                                             .shorts(-1).shorts(0).body));
    }
    // Sixty cases one after another, each adding a single effect on a line of tiles from (-30, 30)
    // to (29, -29).
    for (int i = 0; i < 60; i++) {
        out.push_back(free_case("tile effect " + std::to_string(i + 1),
                                message_writer(OP_SRV_SHOW_EFFECT).byte(i * 5).byte(i - 30).byte(30 - i).body));
    }
    return out;
}

// What a window needs to open, and whether it is open.
struct window {
    const char* name;
    // Gives the bodies to send, in order. It takes the ids as a parameter because they are known
    // only once the definitions are loaded; captures would keep the lambdas from becoming plain
    // pointers.
    std::vector<bytes> (*open)(const item_ids&);
    bool (*shown)(const fenclient*);
};

// The place in this table decides which cases run with which window, so adding or moving a row
// pairs the cases differently.
const window WINDOWS[] = {
    {"bank",
     [](const item_ids& ids) {
         return std::vector<bytes>{message_writer(OP_SRV_BANK_OPEN).byte(2).byte(48).shorts(ids.single).byte(1)
                                       .shorts(COINS).byte(50).body};
     },
     [](const fenclient* f) { return f->bank_shown != 0; }},
    {"shop",
     [](const item_ids& ids) {
         return std::vector<bytes>{message_writer(OP_SRV_SHOP_OPEN).byte(2).byte(1).byte(100).byte(60)
                                       .shorts(ids.single).shorts(3).byte(0).shorts(COINS).shorts(100).byte(1).body};
     },
     [](const fenclient* f) { return f->shop_shown != 0; }},
    {"trade",
     [](const item_ids& ids) {
         // The trade has to be opened before an offer can be filled in. The same holds for the
         // duel.
         return std::vector<bytes>{message_writer(OP_SRV_TRADE_OPEN).shorts(OTHER_PLAYERS[0]).body,
                                   message_writer(OP_SRV_TRADE_ITEMS).byte(1).shorts(ids.single).word(1).body};
     },
     [](const fenclient* f) { return f->trade_shown != 0; }},
    {"duel",
     [](const item_ids& ids) {
         return std::vector<bytes>{message_writer(OP_SRV_DUEL_OPEN).shorts(OTHER_PLAYERS[1]).body,
                                   message_writer(OP_SRV_DUEL_ITEMS).byte(1).shorts(ids.stacked).word(20).body};
     },
     [](const fenclient* f) { return f->duel_shown != 0; }},
    {"confirm",
     [](const item_ids& ids) {
         return std::vector<bytes>{message_writer(OP_SRV_TRADE_CONFIRM).longs(encode_username("partner")).byte(1)
                                       .shorts(ids.single).word(1).byte(1).shorts(COINS).word(5).body};
     },
     [](const fenclient* f) { return f->trade_confirm_shown != 0 || f->duel_confirm_shown != 0; }},
    {"sleep", [](const item_ids&) { return std::vector<bytes>{sleep_image()}; },
     [](const fenclient* f) { return f->is_sleeping != 0; }},
    {"option menu",
     [](const item_ids&) {
         return std::vector<bytes>{message_writer(OP_SRV_MULTI_OPEN).byte(2).byte(4).text("Left").byte(5).text("Right")
                                       .body};
     },
     [](const fenclient* f) { return f->option_menu_shown != 0; }},
    {"message box",
     [](const item_ids&) {
         return std::vector<bytes>{message_writer(OP_SRV_SYSTEM_MESSAGE).text("The hostile server speaks").body};
     },
     [](const fenclient* f) { return f->server_message_shown != 0; }},
};

// The messages that close every window (the message box closes by a click).
std::vector<bytes> close_windows()
{
    return {message_writer(OP_SRV_BANK_CLOSE).body, message_writer(OP_SRV_SHOP_CLOSE).body,
            message_writer(OP_SRV_TRADE_CLOSE).body, message_writer(OP_SRV_SLEEP_CLOSE).body,
            message_writer(OP_SRV_MULTI_CLOSE).body};
}

std::set<int> known_opcodes()
{
    // Used in two ways: what is not listed is sent as an unknown opcode, and what is listed gets
    // random bodies. An opcode the client learns to read has to be added here. The logout is
    // listed so that it is not sent as unknown; random_cases then leaves it out by name. The set
    // is sorted, which keeps the order of the cases fixed.
    return {OP_SRV_LOGOUT, OP_SRV_QUESTS, OP_SRV_DUEL_ITEMS, OP_SRV_TRADE_OWN_ACCEPTED, OP_SRV_TRADE_CONFIRM,
            OP_SRV_WORLD_INFO, OP_SRV_DUEL_OPTIONS, OP_SRV_STAT_XP, OP_SRV_SHOW_EFFECT, OP_SRV_BANK_OPEN,
            OP_SRV_LOCS, OP_SRV_PRIVACY_SETTINGS, OP_SRV_SYSTEM_UPDATE, OP_SRV_INVENTORY, OP_SRV_SHOW_DESIGN,
            OP_SRV_FRIEND_LIST, OP_SRV_NPC_MOVEMENT, OP_SRV_DEATH, OP_SRV_SLEEP_CLOSE, OP_SRV_SYSTEM_MESSAGE,
            OP_SRV_INVENTORY_ITEM, OP_SRV_BOUNDS, OP_SRV_TRADE_OPEN, OP_SRV_TRADE_ITEMS, OP_SRV_GROUND_ITEMS,
            OP_SRV_SHOP_OPEN, OP_SRV_NPC_UPDATE, OP_SRV_IGNORE_LIST, OP_SRV_FATIGUE, OP_SRV_SLEEP_OPEN,
            OP_SRV_PRIVATE_MESSAGE, OP_SRV_INVENTORY_REMOVE, OP_SRV_TRADE_CLOSE, OP_SRV_MESSAGE, OP_SRV_SHOP_CLOSE,
            OP_SRV_FRIEND_STATUS, OP_SRV_BONUSES, OP_SRV_STATS, OP_SRV_STAT, OP_SRV_TRADE_PARTNER_ACCEPTED,
            OP_SRV_DUEL_CONFIRM, OP_SRV_DUEL_OPEN, OP_SRV_WELCOME, OP_SRV_LOGOUT_REJECT, OP_SRV_PLAYER_MOVEMENT,
            OP_SRV_SLEEP_WORD_WRONG, OP_SRV_BANK_CLOSE, OP_SRV_PLAY_SOUND, OP_SRV_PRAYERS, OP_SRV_DUEL_ACCEPTED,
            OP_SRV_SECTORS_CLEAR, OP_SRV_SYSTEM_MESSAGE_LARGE, OP_SRV_DUEL_CLOSE, OP_SRV_PLAYER_UPDATE,
            OP_SRV_GAME_SETTINGS, OP_SRV_SLEEP_FATIGUE, OP_SRV_MULTI_OPEN, OP_SRV_BANK_SLOT, OP_SRV_MULTI_CLOSE,
            OP_SRV_DUEL_PARTNER_ACCEPTED};
}

bytes random_body(int opcode, std::mt19937& rng, size_t longest)
{
    bytes b = {static_cast<uint8_t>(opcode)};
    // From 0 to `longest` bytes behind the opcode, so a body with nothing but its opcode can occur
    // too.
    const size_t n = rng() % (longest + 1);
    for (size_t i = 0; i < n; i++) {
        b.push_back(static_cast<uint8_t>(rng()));
    }
    return b;
}

// Unknown opcodes, then random bodies of every known kind but the logout.
std::vector<hostile_case> random_cases(std::mt19937& rng)
{
    std::vector<hostile_case> out;
    const std::set<int> known = known_opcodes();
    const std::vector<bytes> home = {world_info(), player_movement(0, 0, {{OTHER_PLAYERS[0], 1, 1, 1},
                                                                          {OTHER_PLAYERS[1], 2, 0, 1},
                                                                          {OTHER_PLAYERS[2], 0, 2, 1}})};
    for (int opcode = 0; opcode < 256; opcode++) {
        if (!known.count(opcode)) {
            out.push_back(free_case("unknown opcode " + std::to_string(opcode), random_body(opcode, rng, 40)));
        }
    }
    for (int round = 0; round < RANDOM_BODIES; round++) {
        for (int opcode : known) {
            if (opcode == OP_SRV_LOGOUT) {
                continue;
            }
            // Random bits in these two can put the player or the whole world elsewhere. The
            // crossroads are sent behind them, so the next case starts from a view it knows.
            const bool moves = opcode == OP_SRV_WORLD_INFO || opcode == OP_SRV_PLAYER_MOVEMENT;
            // Rounds take turns between bodies of up to 600 bytes and short ones of up to 40,
            // where more messages end early.
            out.push_back(free_case("random body " + std::to_string(round) + " of opcode " + std::to_string(opcode),
                                    random_body(opcode, rng, round % 2 ? 40 : 600), moves ? home : std::vector<bytes>{}));
        }
    }
    return out;
}

// The world the cases start from: the crossroads, three players and three
// NPCs about, scenery, a pack, stats and friends.
std::vector<bytes> home_world(const item_ids& ids)
{
    // The order is needed: the world info gives the local index, the movements put players and
    // NPCs in view, and only then can records name them.
    std::vector<bytes> out = {world_info(),
                              player_movement(0, 0, {{OTHER_PLAYERS[0], 1, 1, 1},
                                                     {OTHER_PLAYERS[1], 2, 0, 1},
                                                     {OTHER_PLAYERS[2], 0, 2, 1}}),
                              npc_movement(0, 0, {{NPCS[0], 1, -1, 1}, {NPCS[1], -2, 0, 2}, {NPCS[2], 0, -2, 3}})};
    message_writer looks(OP_SRV_PLAYER_UPDATE);
    looks.shorts(4);
    for (int p : OTHER_PLAYERS) {
        appearance(looks, p, 3, 0, 2);
    }
    // The local player's looks come by the same kind of record, which makes four with the three
    // others.
    appearance(looks, LOCAL_INDEX, 3, 0, 3);
    out.push_back(looks.body);
    message_writer inv(OP_SRV_INVENTORY);
    // Only the coins and the stacking item have an amount behind their id, 100 and 3; the other
    // two do not stack.
    inv.byte(4).shorts(ids.single).shorts(COINS).byte(100).shorts(ids.distinct[2]).shorts(ids.stacked).byte(3);
    out.push_back(inv.body);
    message_writer stats(OP_SRV_STATS);
    for (int i = 0; i < 2 * FENCLIENT_MAX_SKILLS; i++) {
        stats.byte(10);
    }
    for (int i = 0; i < FENCLIENT_MAX_SKILLS; i++) {
        stats.word(1000);
    }
    out.push_back(stats.byte(1).body);
    out.push_back(message_writer(OP_SRV_FRIEND_LIST).byte(1).longs(encode_username("friend1")).byte(0).body);
    out.push_back(message_writer(OP_SRV_LOCS).shorts(1).byte(3).byte(3).body);
    out.push_back(message_writer(OP_SRV_GROUND_ITEMS).shorts(ids.single).byte(1).byte(0).body);
    return out;
}

// Every case of the table, in the order the test sends them.
std::vector<hostile_case> all_cases(const item_ids& ids)
{
    // One generator runs through the cuts and then the random bodies, so the order of these steps
    // is part of what the seed fixes. The program's test relies on it to draw from the same table.
    std::mt19937 rng(SEED);
    std::vector<hostile_case> cases;
    for (const base_message& m : base_messages(ids)) {
        add_cuts(m, rng, &cases);
    }
    const std::vector<hostile_case> caps = cap_cases(ids);
    cases.insert(cases.end(), caps.begin(), caps.end());
    const std::vector<hostile_case> noise = random_cases(rng);
    cases.insert(cases.end(), noise.begin(), noise.end());
    return cases;
}

// ---- the client ----

std::vector<std::string> g_log;
std::vector<uint32_t> g_lost_box;        // the framebuffer's box while the client waits to reconnect
// Globals, as the client's callbacks are plain functions with no place for the fixture. SetUp
// clears them.
int g_waits = 0;

void capture(int, const char* text)
{
    g_log.emplace_back(text);
}

// The part of the frame the connection lost box covers.
std::vector<uint32_t> lost_box_region(const surface* s)
{
    std::vector<uint32_t> out;
    const int cx = s->width / 2;
    const int cy = s->height / 2;
    // A region of 280 by 50 pixels round the middle of the frame, reaching two pixels further up
    // than down. The surface must be at least that large.
    for (int y = cy - 26; y < cy + 24; y++) {
        for (int x = cx - 140; x < cx + 140; x++) {
            out.push_back(s->pixels[static_cast<size_t>(y) * static_cast<size_t>(s->width) + static_cast<size_t>(x)]);
        }
    }
    return out;
}

void wait_between_attempts(fenclient* fen, int)
{
    // Keeps the box of the first wait only but counts them all. It stands in for the client's
    // sleep and returns at once, so reconnecting takes no real time.
    if (g_waits++ == 0 && fen->surface) {
        g_lost_box = lost_box_region(fen->surface);
    }
}

class hostile_server : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fake_behaviour live;
        live.live = true;
        fake_behaviour dropped;
        dropped.drop_at_accept = true;
        // One behaviour for each connection in turn: the login, an attempt the server drops at
        // once, and the attempt that succeeds. The end of the test counts on exactly these three.
        server_ = std::make_unique<fake_server>(std::vector<fake_behaviour>{live, dropped, live});
        // Switches on the optional windows and displays, so that their drawing also runs on what
        // the messages leave behind.
        game_ = std::make_unique<client_game>("", "members = 1\ndiversify_npcs = 1\nbank_menus = 1\nbank_search = 1\n"
                                                  "bank_value = 1\nbank_inventory = 1\nstatus_bars = 1\n"
                                                  "experience_drops = 1\nground_item_models = 1\n");
        fen = game_->fen;
        ASSERT_NE(fen, nullptr) << game_->error;
        // A copy of the client's own host with only the log replaced, so the other callbacks work
        // as before. utility_set_host is given its address, and the copy is therefore a member
        // that lasts as long as the test.
        host_ = fen->host;
        host_.log = capture;
        utility_set_host(&host_);
        // The address and the server's key have to be in place before the login, whose block is
        // encrypted with that key.
        std::snprintf(fen->server_host, sizeof fen->server_host, "127.0.0.1");
        fen->server_port = server_->port();
        std::snprintf(fen->server_rsa_exponent, sizeof fen->server_rsa_exponent, "%s",
                      server_->key().public_exponent.c_str());
        std::snprintf(fen->server_rsa_modulus, sizeof fen->server_rsa_modulus, "%s", server_->key().modulus.c_str());
        fen->sleep = wait_between_attempts;
        g_log.clear();
        g_lost_box.clear();
        g_waits = 0;
        // Comes after the client was created, since that loads the definitions it searches.
        ids_ = pick_items();
        ASSERT_EQ(ids_.distinct.size(), static_cast<size_t>(FENCLIENT_MAX_INVENTORY));
    }
    void TearDown() override
    {
        // SetUp can stop before there is a client, so the pointer is tested. The log goes back to
        // the client's own host before the copy ends with the fixture.
        if (fen) {
            fen->sleep = nullptr;
            utility_set_host(&fen->host);
        }
        // The client goes first, while the server it is connected to still exists.
        game_.reset();
        server_.reset();
    }

    // One update step and frame, the mouse hovering over another part of the
    // screen each time (the scene's menu entries and the windows' slots are
    // built under it) and now and then a right click opening the menu there.
    void step()
    {
        static constexpr int SPOTS[][2] = {{256, 160}, {120, 90}, {390, 230}, {200, 60}, {330, 120},
                                           {60, 300}, {460, 40}, {250, 250}, {150, 180}};
        const int k = steps_++;
        // Goes round the nine spots with a small shift, so the same place is rarely hit twice
        // running: step 10 takes the second spot, (120, 90), and moves the mouse to (130, 93).
        const int* spot = SPOTS[k % std::size(SPOTS)];
        const int x = spot[0] + k % 13;
        const int y = spot[1] + k % 7;
        fenclient_mouse_moved(fen, x, y);
        // Every 17th step, and as 17 shares no factor with 9 the clicks reach all the spots in
        // time.
        if (clicks_ && k % 17 == 0) {
            fenclient_mouse_pressed(fen, x, y, 3);
            fenclient_mouse_released(fen, x, y, 3);
        }
        game_->step();
    }
    int steps_ = 0;
    bool clicks_ = false;                    // right clicks while a case is read
    // Sends the bodies and a marker behind them, then runs update steps (a
    // frame each) until the marker is read.
    bool settle(const std::vector<bytes>& bodies)
    {
        for (const bytes& b : bodies) {
            server_->push(b);
        }
        // Runs from 1 to 60000 and then starts again at 1. Two markers in a row always differ, so
        // the fatigue left by the last one cannot end this wait.
        marker_ = marker_ % 60000 + 1;
        // Messages are read in the order sent, so once the client's fatigue shows the marker,
        // everything before it has been read.
        server_->push(message_writer(OP_SRV_FATIGUE).shorts(marker_).body);
        // Lets the server finish sending before the steps begin, so their number is not used up on
        // waiting for data.
        for (int i = 0; i < SETTLE_STEPS && !server_->drained(); i++) {
            usleep(500);
        }
        for (int i = 0; i < SETTLE_STEPS; i++) {
            // A client that has lost its login will not read the marker, so waiting on is of no
            // use.
            if (!fen->logged_in) {
                break;
            }
            step();
            if (fen->fatigue == marker_) {
                return true;
            }
            usleep(100);
        }
        why_ = "logged in " + std::to_string(fen->logged_in) + ", connections " +
               std::to_string(server_->connections().size()) + ", last lines:";
        // Starts at the eighth line from the end, or at the first when there are fewer; the size
        // is tested before subtracting because it is unsigned and would wrap round.
        for (size_t i = g_log.size() > 8 ? g_log.size() - 8 : 0; i < g_log.size(); i++) {
            why_ += "\n  " + g_log[i];
        }
        return false;
    }
    std::string why_;                        // what a failed settle saw
    // Sends one case with the window of its turn open and checks what it left.
    void run_case(const hostile_case& c, size_t index)
    {
        SCOPED_TRACE(c.name);
        const window& w = WINDOWS[(index / CASES_A_WINDOW) % std::size(WINDOWS)];
        if (index % CASES_A_WINDOW == 0) {
            // These two boxes are cleared in the client itself, as close_windows has no message
            // for them.
            fen->server_message_shown = 0;
            fen->welcome_shown = 0;
            ASSERT_TRUE(settle(close_windows())) << "closing the windows";
        }
        // Tested for each case, not only at the start of a turn, because the case before may have
        // closed the window.
        if (!w.shown(fen)) {
            ASSERT_TRUE(settle(w.open(ids_))) << "opening the " << w.name;
            ASSERT_TRUE(w.shown(fen)) << w.name;
        }
        // Taken after the window is open, since opening a shop or a trade changes the very fields
        // that are compared.
        const std::string before = c.seen ? c.seen(fen) : "";
        std::vector<bytes> bodies = {c.body};
        bodies.insert(bodies.end(), c.after.begin(), c.after.end());
        clicks_ = c.what == expect::anything;   // a click may change what a check compares
        const bool went_on = settle(bodies);
        // Reset before the check, which leaves the function when it fails.
        clicks_ = false;
        ASSERT_TRUE(went_on) << "the client did not go on after it: " << why_;
        EXPECT_EQ(table_fault(fen), "");
        switch (c.what) {
        case expect::unchanged:
            EXPECT_EQ(c.seen(fen), before) << "a cut message was applied";
            break;
        case expect::keeps:
            EXPECT_EQ(c.count(fen), c.kept) << "a cut list kept another count";
            break;
        case expect::anything:
            break;
        }
        fen->show_appearance_panel = 0;   // the design screen waits for the player
    }

    std::unique_ptr<fake_server> server_;
    std::unique_ptr<client_game> game_;
    // Belongs to game_ and is valid only while that exists.
    fenclient* fen = nullptr;
    engine_host host_;
    item_ids ids_;
    int marker_ = 0;
};

TEST_F(hostile_server, every_bad_message_is_dropped_or_stopped_and_a_long_frame_drops_the_connection)
{
    fenclient_login(fen, "hostile", "secret", 0);
    ASSERT_EQ(fen->logged_in, 1) << "the handshake with the fake server";
    ASSERT_TRUE(settle(home_world(ids_)));
    ASSERT_NE(fen->local_player, nullptr);
    // The three players sent and the local player, who is counted among them.
    ASSERT_EQ(fen->known_player_count, 4);
    ASSERT_EQ(fen->known_npc_count, 3);

    const std::vector<hostile_case> cases = all_cases(ids_);
    // Checks the whole table before the first case goes out: a case past the limit would end the
    // connection and spoil all those behind it.
    for (const hostile_case& c : cases) {
        ASSERT_LE(c.body.size(), static_cast<size_t>(FENCLIENT_MAX_PACKET)) << c.name;   // only the last frame is too long
        for (const bytes& b : c.after) {
            ASSERT_LE(b.size(), static_cast<size_t>(FENCLIENT_MAX_PACKET)) << c.name;
        }
    }
    for (size_t i = 0; i < cases.size(); i++) {
        run_case(cases[i], i);
        // A failed assertion inside run_case only leaves run_case, so the loop has to stop itself;
        // the client's state can no longer be relied on.
        if (HasFatalFailure()) {
            return;
        }
        // After cases 63, 127 and so on, once all eight windows have had their turn, the world is
        // put back to the known start.
        if (i % 64 == 63) {
            ASSERT_TRUE(settle(home_world(ids_))) << "the crossroads again";
        }
    }
    std::printf("%zu hostile cases sent\n", cases.size());

    // the client still reads and applies a good message
    ASSERT_TRUE(settle({message_writer(OP_SRV_INVENTORY).byte(1).shorts(ids_.single).body}));
    EXPECT_EQ(fen->inventory_item_count, 1);
    EXPECT_EQ(fen->inventory_items[0], ids_.single);
    // a frame of exactly 5000 bytes is read
    std::string text(FENCLIENT_MAX_PACKET - 1, 'x');
    // The opcode and 4999 characters are 5000 bytes, so the limit itself is still allowed.
    ASSERT_TRUE(settle({message_writer(OP_SRV_SYSTEM_MESSAGE_LARGE).text(text.c_str()).body}));

    // a frame announced past 5000 bytes ends the connection; the client
    // shows the box, fails once against the dropping server and logs in again
    const size_t long_frame = FENCLIENT_MAX_PACKET + 1;
    // The header of a long frame: the high byte plus 160, then the low byte. 5001 gives 19 + 160 =
    // 179 and 137, and (179 - 160) * 256 + 137 is 5001 again.
    bytes raw = {static_cast<uint8_t>((long_frame >> 8) + 160), static_cast<uint8_t>(long_frame & 255)};
    raw.resize(2 + long_frame, 0x55);
    // Sent as it is, since the bytes already hold their own header.
    server_->push_raw(raw);
    // The third connection is the one that succeeds after the dropped attempt, so reaching it
    // means the client has gone all the way round.
    for (int i = 0; i < SETTLE_STEPS && server_->connections().size() < 3; i++) {
        step();
        usleep(500);
    }
    ASSERT_EQ(server_->connections().size(), 3u);
    EXPECT_EQ(fen->logged_in, 1);
    EXPECT_GE(g_waits, 1);
    const std::vector<fake_connection> seen = server_->connections();
    // The length is asserted first, as the next line reads the second byte.
    ASSERT_GE(seen[2].login.size(), 2u);
    EXPECT_EQ(seen[2].login[1], 1) << "the login again is a reconnection";
    EXPECT_TRUE(std::find(g_log.begin(), g_log.end(), "frame of 5001 bytes refused") != g_log.end());
    ASSERT_FALSE(g_lost_box.empty());
    // Draws the box afresh on an empty frame and compares it, pixel by pixel, with what was on the
    // screen during the first wait. Clearing takes away the game picture left there.
    surface_clear(fen->surface);
    fenclient_draw_connection_lost(fen);
    EXPECT_TRUE(g_lost_box == lost_box_region(fen->surface)) << "the connection lost box was on the screen";

    // and plays on over the new connection
    ASSERT_TRUE(settle(home_world(ids_)));
    EXPECT_EQ(fen->known_npc_count, 3);
}

#ifdef INPUT_SCRIPT_LIB

constexpr int PROCESS_CASES = 300;           // cases of the table the program is sent
// Lies outside the indices of the crowds in the table, 100 to 609, so that a request for this
// player stands for the message at the very end.
constexpr int LAST_PLAYER = 1999;            // a stranger whose looks the program asks for last

// The client program in a folder of its own on SDL's dummy video driver, the
// input script preloaded, its output in a file.
class client_program {
  public:
    bool start(const std::filesystem::path& dir)
    {
        log_ = dir / "client.log";
        // Options already set in the environment are kept and the new one is added behind a colon.
        std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        // The preloaded library comes before the sanitizer's runtime in the load order, and
        // without this option the runtime refuses to start.
        asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
        pid_ = fork();
        if (pid_ < 0) {
            return false;
        }
        if (pid_ == 0) {
            // The program looks for its options, worlds and cache in the current folder, so the
            // child must be there before it starts.
            if (chdir(dir.c_str()) != 0) {
                // _exit and not exit: the child is a copy of the test and must not flush its
                // buffers or run its exit handlers a second time.
                _exit(127);
            }
            const int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Both output streams go into the one file, so sanitizer reports, which come on the
            // error stream, can be searched there.
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("LD_PRELOAD", INPUT_SCRIPT_LIB, 1);
            setenv("ASAN_OPTIONS", asan.c_str(), 1);
            execl(FENCLIENT_BIN, FENCLIENT_BIN, static_cast<char*>(nullptr));
            // execl returns only when it fails; 127 is the shell's usual status for a command that
            // could not be run.
            _exit(127);
        }
        return true;
    }
    // Waits for the program to end; its wait status, or -1 after the time.
    int wait_exit(int timeout_ms)
    {
        for (int waited = 0; waited < timeout_ms; waited += 50) {
            int status = 0;
            // WNOHANG returns at once while the program still runs, which is what makes the time
            // limit possible.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // Once waited for, the number may be given to another process, so neither signal
                // nor the destructor may use it any more.
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    void signal(int number)
    {
        if (pid_ > 0) {
            kill(pid_, number);
        }
    }
    ~client_program()
    {
        // An assertion can leave the test at any point; this ends a program still running and
        // collects it, so that no zombie remains.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string log() const
    {
        // Read anew at each call, so it can be used in messages while the program is still
        // writing.
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    pid_t pid_ = -1;
    std::filesystem::path log_;
};

// Whether the connection sent an appearance request naming the player.
bool asked_for(const fake_connection& c, int index)
{
    for (const bytes& f : c.frames) {
        if (f.empty() || f[0] != OP_CLI_APPEARANCE_REQUEST) {
            continue;
        }
        // The entries start behind three bytes and take four each, the index in the first two,
        // high byte first. The loop looks at 3, 7, 11 and so on, and stops where no full index is
        // left.
        for (size_t at = 3; at + 1 < f.size(); at += 4) {
            if ((f[at] << 8 | f[at + 1]) == index) {
                return true;
            }
        }
    }
    return false;
}

// The real client program logs in to the hostile server through its login
// screen, reads a seeded run of the table's cases with the windows opening
// in turn, and on its quit event (SIGTERM: SDL posts one) ends with status 0
// and no sanitizer report.
TEST(hostile_server_program, the_client_program_plays_a_seeded_run_and_quits_with_status_0)
{
    fake_behaviour live;
    live.live = true;
    fake_server server({live});
    item_ids ids;
    std::vector<hostile_case> cases;
    {
        // Exists only to load the definitions that pick_items and the cases need. The cases hold
        // copies of their bytes, so the client can go before the program is started.
        client_game tables;                  // the sample world's definitions for the cases
        ASSERT_NE(tables.fen, nullptr) << tables.error;
        ids = pick_items();
        ASSERT_EQ(ids.distinct.size(), static_cast<size_t>(FENCLIENT_MAX_INVENTORY));
        cases = all_cases(ids);
    }
    std::string error;
    const std::filesystem::path archives = client_game_archives(&error);
    ASSERT_FALSE(archives.empty()) << error;
    tempdir dir;
    // A link is enough, as the archives are shared with the other tests and need not be copied.
    std::filesystem::create_directory_symlink(archives, dir.path() / "cache");
    dir.write("options.ini", "members = 0\nversion_maps = 27\nexperience_drops = 1\nstatus_bars = 1\n");
    // One line for the world: name, address, port and the two halves of the server's public key.
    // The port changes from run to run, so the file has to be written here.
    dir.write("worlds.cfg", "Hostile_world 127.0.0.1 " + std::to_string(server.port()) + " " +
                                server.key().public_exponent + " " + server.key().modulus + "\n");

    client_program program;
    ASSERT_TRUE(program.start(dir.path()));
    bool logged_in = false;
    // Up to a minute, as the program has to load and find its way through the login screen. A
    // login block that arrived shows that it got there.
    for (int i = 0; i < 600 && !logged_in; i++) {
        const std::vector<fake_connection> seen = server.connections();
        logged_in = !seen.empty() && !seen[0].block.empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(logged_in) << program.log();

    // the run: the crossroads, then seeded picks of the table, the windows in turn
    for (const bytes& b : home_world(ids)) {
        server.push(b);
    }
    // A sequence of its own beside the one that built the table, but just as fixed. Picks can
    // repeat.
    std::mt19937 rng(SEED + 1);
    for (int i = 0; i < PROCESS_CASES; i++) {
        const hostile_case& c = cases[rng() % cases.size()];
        if (!c.body.empty() && c.body[0] == OP_SRV_SHOW_DESIGN) {
            continue;                        // the design screen would wait for the player
        }
        if (i % CASES_A_WINDOW == 0) {
            for (const bytes& b : close_windows()) {
                server.push(b);
            }
            // Nothing here can look inside the program, so unlike run_case this sends the opening
            // messages without checking that the window is shown.
            for (const bytes& b : WINDOWS[(i / CASES_A_WINDOW) % std::size(WINDOWS)].open(ids)) {
                server.push(b);
            }
        }
        server.push(c.body);
        for (const bytes& b : c.after) {
            server.push(b);
        }
    }
    for (const bytes& b : home_world(ids)) {
        server.push(b);
    }
    // Works as the marker of this run: the looks are marked unknown, so the client has to ask for
    // them, and it can do so only after reading everything sent before.
    server.push(player_movement(3, 3, {{LAST_PLAYER, 1, 1, 0}}));
    bool read_all = false;
    for (int i = 0; i < 1200 && !read_all; i++) {
        const std::vector<fake_connection> seen = server.connections();
        // Wants a single connection, so a program that lost the first one and came back does not
        // pass.
        read_all = seen.size() == 1 && asked_for(seen[0], LAST_PLAYER);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(read_all) << "the program did not read the run to its end\n" << program.log();
    EXPECT_EQ(server.connections().size(), 1u) << "the program reconnected";

    program.signal(SIGTERM);
    const int status = program.wait_exit(30000);
    const std::string log = program.log();
    // -1 means the 30 seconds ran out, and the checks of the status below would make no sense.
    ASSERT_NE(status, -1) << "the program did not end on its quit event\n" << log;
    // Both parts are needed: the program must have ended by itself, not by a signal, and with
    // status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << log;
    // The log is searched as well, because an undefined behaviour report, "runtime error:", by
    // default lets the program go on and end with status 0.
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
        EXPECT_EQ(log.find(report), std::string::npos) << log;
    }
}

#endif

} // namespace
