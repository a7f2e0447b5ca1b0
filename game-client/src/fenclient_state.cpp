// The server's messages about the player's own state and the windows:
// inventory, skills, quests, prayers, settings, friends and ignores, private
// and game messages, sounds, the option menu, the design, welcome and
// message boxes, bank, shop, trade and duel, system update, fatigue and sleep.
//
// As for the world view, a decoder reads each body into a small record
// through the sticky-failure readers and the handler applies it. A message
// cut inside a field is dropped; a list cut inside an entry keeps the
// entries before it. Lists are cut to their tables, slots and skills out of
// range drop the message and item ids past the definitions become 0.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chat_codec.h"
#include "fenclient.h"
#include "game_character.h"
#include "game_data.h"
#include "opcodes.h"
#include "options.h"
#include "platform.h"
#include "surface.h"
#include "utility.h"

namespace {

constexpr int SYSTEM_UPDATE_TICKS = 32;          // client update steps a server tick
constexpr int ITEM_WORN = 0x8000;
constexpr int COINS = 10;                        // never offered to sell in a general store
constexpr int MESSAGE_TEXT_SIZE = FENCLIENT_MAX_PACKET + 1;
constexpr int OPTION_TEXT_SIZE = 255;            // 254 characters and the terminator
constexpr int SERVER_MESSAGE_SIZE = 4096;
constexpr int UNIT_SHOP_LIMIT = 40;

// A cursor over one message; every read goes through the sticky readers, so
// `failed` says whether any of them ran past the end.
struct cursor {
    const uint8_t* data;
    size_t n;
    size_t at;
    int u8() { return get_unsigned_byte(data, at++, n); }
    int s8() { return get_signed_byte(data, at++, n); }
    int u16()
    {
        const int v = get_unsigned_short(data, at, n);
        at += 2;
        return v;
    }
    uint32_t u32()
    {
        const uint32_t v = get_unsigned_int(data, at, n);
        at += 4;
        return v;
    }
    int64_t u64()
    {
        const int64_t v = static_cast<int64_t>(get_unsigned_long(data, at, n));
        at += 8;
        return v;
    }
    int compact()
    {
        const bool small = get_unsigned_byte(data, at, n) < 128;
        const int v = get_compact_int(data, at, n);
        at += small ? 1 : 4;
        return v;
    }
    size_t left() const { return at < n ? n - at : 0; }
    bool failed() const { return utility_read_failed(); }
};

cursor open(const fenclient* fen, int n, size_t at = 1)
{
    utility_clear_read_failed();
    return cursor{fen->incoming_packet, static_cast<size_t>(n), at};
}

int known_item(int id)
{
    return id >= 0 && id < game_data.item_count ? id : 0;
}

bool stacks(int id)
{
    return game_data.items[static_cast<size_t>(id)].not_stackable == 0;
}

// ---- inventory ----

struct inventory_slot {
    int item = 0;
    int worn = 0;
    int amount = 1;
};

//   [u16 item | worn << 15] ([compact amount] when the item stacks)
inventory_slot read_slot(cursor& c)
{
    inventory_slot s;
    const int v = c.u16();
    s.item = known_item(v & (ITEM_WORN - 1));
    s.worn = v >> 15;
    s.amount = stacks(s.item) ? c.compact() : 1;
    return s;
}

void store_slot(fenclient* fen, int i, const inventory_slot& s)
{
    fen->inventory_items[i] = s.item;
    fen->inventory_equipped[i] = s.worn;
    fen->inventory_amounts[i] = s.amount;
}

//   [count] count x slot
void handle_inventory(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int count = std::min(c.u8(), FENCLIENT_MAX_INVENTORY);
    if (c.failed()) {
        return;
    }
    int stored = 0;
    for (; stored < count; stored++) {
        const inventory_slot s = read_slot(c);
        if (c.failed()) {
            break;
        }
        store_slot(fen, stored, s);
    }
    fen->inventory_item_count = stored;
}

//   [slot] slot entry
void handle_inventory_item(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int slot = c.u8();
    const inventory_slot s = read_slot(c);
    if (c.failed() || slot >= FENCLIENT_MAX_INVENTORY) {
        return;
    }
    store_slot(fen, slot, s);
    if (fen->inventory_item_count <= slot) {
        fen->inventory_item_count = slot + 1;
    }
}

// A slot at or past the count holds nothing to remove.
void handle_inventory_remove(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int slot = c.u8();
    if (c.failed() || slot >= FENCLIENT_MAX_INVENTORY || slot >= fen->inventory_item_count) {
        return;
    }
    fen->inventory_item_count--;
    for (int i = slot; i < fen->inventory_item_count; i++) {
        fen->inventory_items[i] = fen->inventory_items[i + 1];
        fen->inventory_amounts[i] = fen->inventory_amounts[i + 1];
        fen->inventory_equipped[i] = fen->inventory_equipped[i + 1];
    }
}

// ---- skills, quests, bonuses, prayers, settings ----

struct stats {
    int current[FENCLIENT_MAX_SKILLS] = {};
    int base[FENCLIENT_MAX_SKILLS] = {};
    int experience[FENCLIENT_MAX_SKILLS] = {};
    int quest_points = 0;
};

//   18 x [current] 18 x [base] 18 x [u32 experience] [quest points]
void handle_stats(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    stats s;
    for (int& v : s.current) {
        v = c.u8();
    }
    for (int& v : s.base) {
        v = c.u8();
    }
    for (int& v : s.experience) {
        v = static_cast<int>(c.u32());
    }
    s.quest_points = c.u8();
    if (c.failed()) {
        return;
    }
    std::copy(std::begin(s.current), std::end(s.current), fen->skill_current);
    std::copy(std::begin(s.base), std::end(s.base), fen->skill_base);
    std::copy(std::begin(s.experience), std::end(s.experience), fen->skill_experience);
    fen->quest_points = s.quest_points;
}

//   [skill] [current] [base] [u32 experience]
void handle_stat(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int skill = c.u8();
    const int current = c.u8();
    const int base = c.u8();
    const int experience = static_cast<int>(c.u32());
    if (c.failed() || skill >= FENCLIENT_MAX_SKILLS) {
        return;
    }
    fen->skill_current[skill] = current;
    fen->skill_base[skill] = base;
    fen->skill_experience[skill] = experience;
}

//   [skill] [u32 experience]
void handle_stat_xp(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int skill = c.u8();
    const int experience = static_cast<int>(c.u32());
    if (c.failed() || skill >= FENCLIENT_MAX_SKILLS) {
        return;
    }
    // the gain in 64 bits: two experience words far apart do not fit an int
    const int64_t gain = static_cast<int64_t>(experience) - fen->skill_experience[skill];
    fen->skill_experience[skill] = experience;
    fenclient_add_experience_drop(fen, skill, static_cast<int>(std::clamp<int64_t>(gain, -1, INT32_MAX)));
}

//   50 x [completed]
void handle_quests(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    uint8_t done[FENCLIENT_MAX_QUESTS];
    for (uint8_t& d : done) {
        d = static_cast<uint8_t>(c.u8());
    }
    if (c.failed() || !fen->quest_complete) {
        return;
    }
    std::memcpy(fen->quest_complete, done, sizeof done);
}

// Reads count bytes into out; false when the message is shorter.
bool read_bytes(const fenclient* fen, int n, int count, int* out)
{
    cursor c = open(fen, n);
    for (int i = 0; i < count; i++) {
        out[i] = c.u8();
    }
    return !c.failed();
}

//   one [on] per prayer to the end; a change plays its sound
void handle_prayers(fenclient* fen, int n)
{
    const int k = std::min(n - 1, FENCLIENT_MAX_PRAYERS);
    for (int i = 0; i < k; i++) {
        const uint8_t on = fen->incoming_packet[1 + i] == 1 ? 1 : 0;
        if (!fen->prayers_on[i] && on) {
            fenclient_play_sound(fen, "prayeron");
        } else if (fen->prayers_on[i] && !on) {
            fenclient_play_sound(fen, "prayeroff");
        }
        fen->prayers_on[i] = on;
    }
}

// ---- friends and ignores ----

//   [count] count x {[u64 name] [online code]}
void handle_friend_list(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int count = std::min(c.u8(), FENCLIENT_MAX_FRIENDS);
    if (c.failed()) {
        return;
    }
    int stored = 0;
    for (; stored < count; stored++) {
        const int64_t name = c.u64();
        const int code = c.u8();
        if (c.failed()) {
            break;
        }
        fen->friend_list[stored] = name;
        fen->friend_list_online[stored] = code;
    }
    fen->friend_list_count = stored;
    fenclient_sort_friends(fen);
}

//   [u64 name] [online code]
void handle_friend_status(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int64_t name = c.u64();
    const int code = c.u8();
    if (c.failed()) {
        return;
    }
    for (int i = 0; i < fen->friend_list_count; i++) {
        if (fen->friend_list[i] != name) {
            continue;
        }
        const int old = fen->friend_list_online[i];
        if ((old == 0) != (code == 0)) {
            char decoded[USERNAME_DECODED_SIZE];
            decode_username(name, decoded, sizeof decoded);
            char line[64];
            std::snprintf(line, sizeof line, code != 0 ? "@pri@%s has logged in" : "@pri@%s has logged out",
                          decoded);
            fenclient_show_server_message(fen, line);
        }
        fen->friend_list_online[i] = code;
        fenclient_sort_friends(fen);
        return;
    }
    if (fen->friend_list_count >= FENCLIENT_MAX_FRIENDS) {
        return;
    }
    fen->friend_list[fen->friend_list_count] = name;
    fen->friend_list_online[fen->friend_list_count] = code;
    fen->friend_list_count++;
    fenclient_sort_friends(fen);
}

//   [count] count x [u64 name]
void handle_ignore_list(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int count = std::min(c.u8(), FENCLIENT_MAX_IGNORES);
    if (c.failed()) {
        return;
    }
    int stored = 0;
    for (; stored < count; stored++) {
        const int64_t name = c.u64();
        if (c.failed()) {
            break;
        }
        fen->ignore_list[stored] = name;
    }
    fen->ignore_list_count = stored;
}

// ---- texts and sounds ----

// The payload as a text of its own (a NUL inside ends it).
void payload_text(const fenclient* fen, int n, char* out, size_t size)
{
    const size_t len = std::min(static_cast<size_t>(n > 1 ? n - 1 : 0), size - 1);
    std::memcpy(out, fen->incoming_packet + 1, len);
    out[len] = '\0';
}

//   [u64 sender] [u32 message id] packed text to the end
void handle_private_message(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int64_t sender = c.u64();
    (void)c.u32();
    if (c.failed()) {
        return;
    }
    char name[USERNAME_DECODED_SIZE];
    decode_username(sender, name, sizeof name);
    char text[CHAT_DECODED_SIZE];
    chat_message_decode(fen->incoming_packet, 13, static_cast<size_t>(n - 13), text);
    char line[USERNAME_DECODED_SIZE + CHAT_DECODED_SIZE + 24];
    std::snprintf(line, sizeof line, "@pri@%s: tells you %s", name, text);
    fenclient_show_server_message(fen, line);
}

void handle_message(fenclient* fen, int n)
{
    char text[MESSAGE_TEXT_SIZE];
    payload_text(fen, n, text, sizeof text);
    fenclient_show_server_message(fen, text);
}

void handle_sound(fenclient* fen, int n)
{
    char name[MESSAGE_TEXT_SIZE];
    payload_text(fen, n, name, sizeof name);
    fenclient_play_sound(fen, name);
}

// The small (89) or large (222) server message box; a text that does not fit
// the box drops the message.
void handle_server_message(fenclient* fen, int opcode, int n)
{
    if (n - 1 >= SERVER_MESSAGE_SIZE) {
        return;
    }
    payload_text(fen, n, fen->server_message, sizeof fen->server_message);
    fen->server_message_shown = 1;
    fen->server_message_large = opcode == OP_SRV_SYSTEM_MESSAGE_LARGE ? 1 : 0;
}

// ---- dialogs ----

//   [count] count x {[L] L text bytes}: at most 5 kept, each cut to 254
void handle_option_menu(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int count = c.u8();
    if (c.failed()) {
        return;
    }
    fen->option_menu_shown = 1;
    fen->option_menu_count = std::min(count, FENCLIENT_MAX_OPTION_MENU);
    for (int i = 0; i < fen->option_menu_count; i++) {
        const int length = c.u8();
        if (c.failed() || static_cast<size_t>(length) > c.left()) {
            return;
        }
        const size_t kept = std::min(static_cast<size_t>(length), static_cast<size_t>(OPTION_TEXT_SIZE - 1));
        std::memcpy(fen->option_menu_entries[i], fen->incoming_packet + c.at, kept);
        fen->option_menu_entries[i][kept] = '\0';
        c.at += static_cast<size_t>(length);
    }
}

//   [u32 last address] [u16 days ago] [byte] [u16] (the last two unused)
void handle_welcome(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const uint32_t address = c.u32();
    const int days = c.u16();
    (void)c.u8();
    (void)c.u16();
    if (c.failed()) {
        return;
    }
    fen->welcome_last_address = address;
    fen->welcome_days_ago = days;
    std::free(fen->welcome_last_host);
    fen->welcome_last_host = nullptr;
    fen->welcome_shown = 1;
}

// ---- bank ----

//   [count] [capacity] count x {[u16 item] [compact amount]}
void handle_bank_open(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int count = c.u8();
    const int capacity = c.u8();
    if (c.failed()) {
        return;
    }
    fen->bank_shown = 1;
    if (fen->options && fen->options->bank_menus) {
        fen->menu_open = 0;
    }
    fen->bank_capacity = capacity;
    int stored = 0;
    for (; stored < count && stored < FENCLIENT_MAX_BANK; stored++) {
        const int item = known_item(c.u16());
        const int amount = c.compact();
        if (c.failed()) {
            break;
        }
        fen->bank_items[stored] = item;
        fen->bank_amounts[stored] = amount;
    }
    fen->bank_item_count = stored;
    fenclient_build_bank_view(fen);
    if (fen->options && fen->options->bank_search) {
        std::memset(fen->input_pm_current, 0, sizeof fen->input_pm_current);
        std::memset(fen->input_pm_final, 0, sizeof fen->input_pm_final);
    }
    std::memset(fen->offer_x_input, 0, sizeof fen->offer_x_input);
    fen->offer_x_amount = 0;
}

//   [slot] [u16 item] [compact amount]; amount 0 removes the slot
void handle_bank_slot(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int slot = c.u8();
    const int item = known_item(c.u16());
    const int amount = c.compact();
    if (c.failed() || slot >= FENCLIENT_MAX_BANK) {
        return;
    }
    if (amount == 0) {
        if (slot >= fen->bank_item_count) {
            return;   // nothing there to remove
        }
        fen->bank_item_count--;
        for (int i = slot; i < fen->bank_item_count; i++) {
            fen->bank_items[i] = fen->bank_items[i + 1];
            fen->bank_amounts[i] = fen->bank_amounts[i + 1];
        }
    } else {
        fen->bank_items[slot] = item;
        fen->bank_amounts[slot] = amount;
        if (fen->bank_item_count <= slot) {
            fen->bank_item_count = slot + 1;
        }
    }
    fenclient_build_bank_view(fen);
}

// ---- shop ----

struct shop_message {
    int count = 0;
    int general = 0;
    int sell_modifier = 0;
    int buy_modifier = 0;
    int items[UNIT_SHOP_LIMIT] = {};
    int stock[UNIT_SHOP_LIMIT] = {};
    int price_delta[UNIT_SHOP_LIMIT] = {};
};

bool shop_has(const fenclient* fen, int item)
{
    for (int i = 0; i < UNIT_SHOP_LIMIT; i++) {
        if (fen->shop_items[i] == item) {
            return true;
        }
    }
    return false;
}

// A general store also lists, from its last slot down, what the player
// carries that it does not stock (never coins), with no stock of its own.
void list_inventory_in_shop(fenclient* fen, int count)
{
    int slot = UNIT_SHOP_LIMIT - 1;
    for (int i = 0; i < fen->inventory_item_count && slot >= count; i++) {
        const int item = fen->inventory_items[i];
        if (item == COINS || shop_has(fen, item)) {
            continue;
        }
        fen->shop_items[slot] = item;
        fen->shop_stock[slot] = 0;
        fen->shop_price_delta[slot] = 0;
        slot--;
    }
}

//   [count] [general] [sell modifier] [buy modifier] count x {[u16 item] [u16 stock] [s8 price delta]}
void handle_shop_open(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    shop_message s;
    s.count = c.u8();
    if (c.failed()) {
        return;
    }
    if (s.count > UNIT_SHOP_LIMIT) {
        fen->shop_shown = 1;
        return;
    }
    s.general = c.u8();
    s.sell_modifier = c.u8();
    s.buy_modifier = c.u8();
    for (int i = 0; i < s.count; i++) {
        s.items[i] = known_item(c.u16());
        s.stock[i] = c.u16();
        s.price_delta[i] = c.s8();
    }
    if (c.failed()) {
        return;
    }
    fen->shop_shown = 1;
    fen->shop_sell_modifier = s.sell_modifier;
    fen->shop_buy_modifier = s.buy_modifier;
    for (int i = 0; i < UNIT_SHOP_LIMIT; i++) {
        fen->shop_items[i] = i < s.count ? s.items[i] : -1;
        fen->shop_stock[i] = i < s.count ? s.stock[i] : 0;
        fen->shop_price_delta[i] = i < s.count ? s.price_delta[i] : 0;
    }
    if (s.general == 1 && s.count < UNIT_SHOP_LIMIT && fen->inventory_item_count > 0) {
        list_inventory_in_shop(fen, s.count);
    }
    const int selected = fen->shop_selected_index;
    if (selected >= 0 && selected < UNIT_SHOP_LIMIT && fen->shop_items[selected] != fen->shop_selected_item) {
        fen->shop_selected_index = -1;
        fen->shop_selected_item = -2;
    }
}

// ---- trade and duel ----

//   [u16 partner]
void handle_transaction_open(fenclient* fen, int opcode, int n)
{
    cursor c = open(fen, n);
    const int partner = c.u16();
    if (c.failed() || partner >= FENCLIENT_MAX_SERVER_PLAYERS) {
        return;
    }
    // a partner out of view shows no name, never the last partner's
    const game_character* p = fen->server_players[partner];
    std::snprintf(fen->transaction_partner_name, sizeof fen->transaction_partner_name, "%s",
                  p ? p->display_name : "");
    fen->transaction_partner_accepted = 0;
    fen->transaction_own_accepted = 0;
    fen->transaction_own_count = 0;
    fen->transaction_partner_count = 0;
    fen->trade_shown = opcode == OP_SRV_TRADE_OPEN ? 1 : 0;
    if (opcode == OP_SRV_DUEL_OPEN) {
        fen->duel_shown = 1;
        fen->duel_option_no_retreat = 0;
        fen->duel_option_no_magic = 0;
        fen->duel_option_no_prayer = 0;
        fen->duel_option_no_weapons = 0;
    }
}

//   [count] count x {[u16 item] [u32 amount]}: the first 14 kept
void handle_transaction_items(fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int count = std::min(c.u8(), FENCLIENT_MAX_OFFER);
    if (c.failed()) {
        return;
    }
    int stored = 0;
    for (; stored < count; stored++) {
        const int item = known_item(c.u16());
        const int amount = static_cast<int>(c.u32());
        if (c.failed()) {
            break;
        }
        fen->transaction_partner_items[stored] = item;
        fen->transaction_partner_amounts[stored] = amount;
    }
    fen->transaction_partner_count = stored;
    fen->transaction_own_accepted = 0;
    fen->transaction_partner_accepted = 0;
}

struct confirm_list {
    int count = 0;
    int items[FENCLIENT_MAX_OFFER] = {};
    int amounts[FENCLIENT_MAX_OFFER] = {};
};

// A list of the confirm screen: the first 14 kept, the rest read past.
void read_confirm_list(cursor& c, confirm_list* l)
{
    const int count = c.u8();
    for (int i = 0; i < count; i++) {
        const int item = known_item(c.u16());
        const int amount = static_cast<int>(c.u32());
        if (i < FENCLIENT_MAX_OFFER) {
            l->items[i] = item;
            l->amounts[i] = amount;
        }
    }
    l->count = std::min(count, FENCLIENT_MAX_OFFER);
}

//   [u64 partner] partner list, own list: [count] count x {[u16 item] [u32 amount]}
void handle_transaction_confirm(fenclient* fen, int opcode, int n)
{
    cursor c = open(fen, n);
    const int64_t partner = c.u64();
    confirm_list theirs;
    confirm_list ours;
    read_confirm_list(c, &theirs);
    read_confirm_list(c, &ours);
    if (c.failed()) {
        return;
    }
    fen->offer_x_shown = 0;
    fen->trade_confirm_shown = opcode == OP_SRV_TRADE_CONFIRM ? 1 : fen->trade_confirm_shown;
    fen->duel_confirm_shown = opcode == OP_SRV_DUEL_CONFIRM ? 1 : fen->duel_confirm_shown;
    fen->trade_shown = 0;
    fen->duel_shown = 0;
    fen->transaction_confirm_accepted = 0;
    fen->confirm_partner_name_hash = partner;
    fen->confirm_partner_count = theirs.count;
    std::copy(std::begin(theirs.items), std::end(theirs.items), fen->confirm_partner_items);
    std::copy(std::begin(theirs.amounts), std::end(theirs.amounts), fen->confirm_partner_amounts);
    fen->confirm_own_count = ours.count;
    std::copy(std::begin(ours.items), std::end(ours.items), fen->confirm_own_items);
    std::copy(std::begin(ours.amounts), std::end(ours.amounts), fen->confirm_own_amounts);
}

void close_transactions(fenclient* fen)
{
    fen->trade_shown = 0;
    fen->trade_confirm_shown = 0;
    fen->duel_shown = 0;
    fen->duel_confirm_shown = 0;
    fen->offer_x_shown = 0;
}

// ---- sleep ----

// The sleep word's image fills the scratch slot behind the texture one.
void handle_sleep_open(fenclient* fen, int n)
{
    if (!fen->is_sleeping) {
        fen->sleep_fatigue = fen->fatigue;
    }
    std::memset(fen->input_text_current, 0, sizeof fen->input_text_current);
    std::memset(fen->input_text_final, 0, sizeof fen->input_text_final);
    fen->is_sleeping = 1;
    if (fen->surface) {
        surface_parse_sleep_sprite(fen->surface, fen->sprite_texture + 1, fen->incoming_packet,
                                   static_cast<size_t>(n));
    }
    fen->sleep_message = nullptr;
}

// A u16 message's value, or -1 when it is cut short.
int read_u16(const fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int v = c.u16();
    return c.failed() ? -1 : v;
}

// A flag byte, or -1 when it is missing.
int read_flag(const fenclient* fen, int n)
{
    cursor c = open(fen, n);
    const int v = c.u8();
    return c.failed() ? -1 : v;
}

} // namespace

bool fenclient_handle_state_packet(fenclient* fen, int opcode, int n)
{
    int v[5] = {};
    switch (opcode) {
    case OP_SRV_INVENTORY:
        handle_inventory(fen, n);
        break;
    case OP_SRV_INVENTORY_ITEM:
        handle_inventory_item(fen, n);
        break;
    case OP_SRV_INVENTORY_REMOVE:
        handle_inventory_remove(fen, n);
        break;
    case OP_SRV_STATS:
        handle_stats(fen, n);
        break;
    case OP_SRV_STAT:
        handle_stat(fen, n);
        break;
    case OP_SRV_STAT_XP:
        handle_stat_xp(fen, n);
        break;
    case OP_SRV_QUESTS:
        handle_quests(fen, n);
        break;
    case OP_SRV_BONUSES:
        if (read_bytes(fen, n, 5, v)) {
            std::copy(v, v + 5, fen->equipment_bonuses);
        }
        break;
    case OP_SRV_PRAYERS:
        handle_prayers(fen, n);
        break;
    case OP_SRV_GAME_SETTINGS:
        if (read_bytes(fen, n, 3, v)) {
            fen->settings_camera_auto = static_cast<uint8_t>(v[0]);
            fen->settings_mouse_button_one = static_cast<uint8_t>(v[1]);
            fen->settings_sound_disabled = static_cast<uint8_t>(v[2]);
        }
        break;
    case OP_SRV_PRIVACY_SETTINGS:
        if (read_bytes(fen, n, 4, v)) {
            fen->settings_block_chat = static_cast<uint8_t>(v[0]);
            fen->settings_block_private = static_cast<uint8_t>(v[1]);
            fen->settings_block_trade = static_cast<uint8_t>(v[2]);
            fen->settings_block_duel = static_cast<uint8_t>(v[3]);
        }
        break;
    case OP_SRV_FRIEND_LIST:
        handle_friend_list(fen, n);
        break;
    case OP_SRV_FRIEND_STATUS:
        handle_friend_status(fen, n);
        break;
    case OP_SRV_IGNORE_LIST:
        handle_ignore_list(fen, n);
        break;
    case OP_SRV_PRIVATE_MESSAGE:
        handle_private_message(fen, n);
        break;
    case OP_SRV_MESSAGE:
        handle_message(fen, n);
        break;
    case OP_SRV_PLAY_SOUND:
        handle_sound(fen, n);
        break;
    case OP_SRV_SYSTEM_MESSAGE:
    case OP_SRV_SYSTEM_MESSAGE_LARGE:
        handle_server_message(fen, opcode, n);
        break;
    case OP_SRV_SHOW_DESIGN:
        fen->show_appearance_panel = 1;
        break;
    case OP_SRV_MULTI_OPEN:
        handle_option_menu(fen, n);
        break;
    case OP_SRV_MULTI_CLOSE:
        fen->option_menu_shown = 0;
        break;
    case OP_SRV_WELCOME:
        handle_welcome(fen, n);
        break;
    case OP_SRV_BANK_OPEN:
        handle_bank_open(fen, n);
        break;
    case OP_SRV_BANK_CLOSE:
        fen->bank_shown = 0;
        break;
    case OP_SRV_BANK_SLOT:
        handle_bank_slot(fen, n);
        break;
    case OP_SRV_SHOP_OPEN:
        handle_shop_open(fen, n);
        break;
    case OP_SRV_SHOP_CLOSE:
        fen->shop_shown = 0;
        break;
    case OP_SRV_TRADE_OPEN:
    case OP_SRV_DUEL_OPEN:
        handle_transaction_open(fen, opcode, n);
        break;
    case OP_SRV_TRADE_ITEMS:
    case OP_SRV_DUEL_ITEMS:
        handle_transaction_items(fen, n);
        break;
    case OP_SRV_DUEL_ACCEPTED:
    case OP_SRV_TRADE_OWN_ACCEPTED:
        if ((v[0] = read_flag(fen, n)) >= 0) {
            fen->transaction_own_accepted = v[0];
        }
        break;
    case OP_SRV_TRADE_PARTNER_ACCEPTED:
    case OP_SRV_DUEL_PARTNER_ACCEPTED:
        if ((v[0] = read_flag(fen, n)) >= 0) {
            fen->transaction_partner_accepted = v[0];
        }
        break;
    case OP_SRV_DUEL_OPTIONS:
        if (read_bytes(fen, n, 4, v)) {
            fen->duel_option_no_retreat = static_cast<uint8_t>(v[0]);
            fen->duel_option_no_magic = static_cast<uint8_t>(v[1]);
            fen->duel_option_no_prayer = static_cast<uint8_t>(v[2]);
            fen->duel_option_no_weapons = static_cast<uint8_t>(v[3]);
            fen->transaction_own_accepted = 0;
            fen->transaction_partner_accepted = 0;
        }
        break;
    case OP_SRV_TRADE_CONFIRM:
    case OP_SRV_DUEL_CONFIRM:
        handle_transaction_confirm(fen, opcode, n);
        break;
    case OP_SRV_TRADE_CLOSE:
    case OP_SRV_DUEL_CLOSE:
        close_transactions(fen);
        break;
    case OP_SRV_SYSTEM_UPDATE:
        if ((v[0] = read_u16(fen, n)) >= 0) {
            fen->system_update = v[0] * SYSTEM_UPDATE_TICKS;
        }
        break;
    case OP_SRV_FATIGUE:
        if ((v[0] = read_u16(fen, n)) >= 0) {
            fen->fatigue = v[0];
        }
        break;
    case OP_SRV_SLEEP_OPEN:
        handle_sleep_open(fen, n);
        break;
    case OP_SRV_SLEEP_CLOSE:
        fen->is_sleeping = 0;
        break;
    case OP_SRV_SLEEP_WORD_WRONG:
        fen->sleep_message = "Incorrect - Please wait...";
        break;
    case OP_SRV_SLEEP_FATIGUE:
        if ((v[0] = read_u16(fen, n)) >= 0) {
            fen->sleep_fatigue = v[0];
        }
        break;
    default:
        return false;
    }
    return true;
}
