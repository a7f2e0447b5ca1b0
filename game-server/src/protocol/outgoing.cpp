#include "protocol/outgoing.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "codec.h"
#include "contacts.h"
#include "player.h"
#include "protocol/cursor.h"
#include "protocol/frame.h"
#include "protocol/opcodes.h"
#include "server.h"
#include "shop.h"

namespace {

// A message in the player's scratch buffer, its opcode written.
writer begin(player* p, uint8_t opcode)
{
    writer w{p->scratch, PLAYER_BUFFER_SIZE};
    put8(&w, opcode);
    return w;
}

// Queues the message unless a field did not fit.
int finish(player* p, const writer& w)
{
    if (w.failed) {
        return -1;
    }
    return packet_queue(p, p->scratch, static_cast<size_t>(w.pos));
}

// The message of an opcode alone.
int send_bare(player* p, uint8_t opcode)
{
    writer w = begin(p, opcode);
    return finish(p, w);
}

// The logged-in player of that name: a connection still logging in, or one
// whose login was refused, shows nobody as online.
const player* find_player(uint64_t name)
{
    return server_find_player(name);
}

uint8_t online_world(const player* p)
{
    if (p->revision > 202) {
        return 255;
    }
    if (p->revision >= 133) {
        return 99;
    }
    return 10;
}

int send_friend_status(player* p, uint64_t name, bool online)
{
    if (!player_has_friend(p, name)) {
        return 0;
    }
    const player* other = find_player(name);
    if (other != nullptr && player_is_blocking(other, p->username, other->block_private)) {
        return 0;
    }
    writer w = begin(p, OP_SRV_FRIEND_STATUS);
    put64(&w, name);
    put8(&w, online ? online_world(p) : FRIEND_WORLD_OFFLINE);
    return finish(p, w);
}

const item_config* item_def(uint16_t id)
{
    return server_item_config(&g_server, id);
}

// One inventory entry: the id (worn ones flagged) and, for stackable items
// with a known definition, the amount.
void put_inv_entry(writer* w, const inv_slot& slot, const item_config* config)
{
    put16(w, static_cast<uint16_t>(slot.id + (slot.worn ? INV_WORN_FLAG : 0)));
    if (config != nullptr && config->not_stackable == 0) {
        put_smart(w, static_cast<uint32_t>(slot.amount));
    }
}

struct quest_row {
    const char* variable;
    uint32_t complete_at;                // stage from which the quest counts as done
};

// Quest flag 1 to 23 in message order; the rest of the flags are always 0.
constexpr quest_row QUESTS[] = {
    {"fortress_stage", 4},   {"cook_stage", 2},      {"delrith_stage", 2},
    {"doric_stage", 2},      {"ghost_stage", 5},     {"goblin_stage", 5},
    {"ernest_stage", 3},     {"mizgog_stage", 2},    {"treasure_stage", 4},
    {"prince_ali_stage", 5}, {"rj_stage", 6},        {"fred_stage", 2},
    {"arrav_stage", 5},      {"sword_stage", 4},     {"vampire_stage", 2},
    {"hetty_stage", 3},      {"dragon_stage", 4},    {"witchhouse_stage", 2},
    {"zanaris_stage", 4},    {"hero_stage", 2},      {"druid_stage", 4},
    {"merlin_stage", 7},     {"scorpion_stage", 2},
};
constexpr int QUEST_ROWS = sizeof(QUESTS) / sizeof(QUESTS[0]);

constexpr size_t PRIVATE_MESSAGE_MAX = 80;   // packed bytes relayed, as many as 80 characters need

} // namespace

// | 0 opcode | 1.. text |
int player_send_message(player* p, const char* text)
{
    writer w = begin(p, OP_SRV_MESSAGE);
    put_text(&w, text);
    return finish(p, w);
}

// | 0 opcode |
int player_send_logout(player* p)
{
    p->removal = 1;
    return send_bare(p, OP_SRV_LOGOUT);
}

// | 0 opcode |
int player_send_logout_reject(player* p)
{
    return send_bare(p, OP_SRV_LOGOUT_REJECT);
}

uint8_t player_friend_world(const player* p, uint64_t name)
{
    const player* other = find_player(name);
    if (other == nullptr || player_is_blocking(other, p->username, other->block_private)) {
        return FRIEND_WORLD_OFFLINE;
    }
    return online_world(p);
}

// | 0 opcode | 1 count | per friend: 8 name, 1 world |
int player_send_friends(player* p)
{
    int count = p->friend_count < MAX_FRIENDS ? p->friend_count : MAX_FRIENDS;
    writer w = begin(p, OP_SRV_FRIEND_LIST);
    put8(&w, static_cast<uint8_t>(count));
    for (int i = 0; i < count; i++) {
        put64(&w, p->friends[i]);
        put8(&w, player_friend_world(p, p->friends[i]));
    }
    return finish(p, w);
}

// | 0 opcode | 8 name | 8 world |
int player_send_friend_online(player* p, uint64_t name)
{
    return send_friend_status(p, name, true);
}

int player_send_friend_offline(player* p, uint64_t name)
{
    return send_friend_status(p, name, false);
}

// | 0 opcode | 1 count | per name: 8 name |
int player_send_ignores(player* p)
{
    int count = p->ignore_count < MAX_IGNORES ? p->ignore_count : MAX_IGNORES;
    writer w = begin(p, OP_SRV_IGNORE_LIST);
    put8(&w, static_cast<uint8_t>(count));
    for (int i = 0; i < count; i++) {
        put64(&w, p->ignores[i]);
    }
    return finish(p, w);
}

// | 0 opcode | (revisions below 115: 1 private) | 1 public | 1 private | 1 trade | 1 duel |
int player_send_privacy(player* p)
{
    writer w = begin(p, OP_SRV_PRIVACY_SETTINGS);
    if (p->revision < 115) {
        put8(&w, p->block_private);
    }
    put8(&w, p->block_public);
    put8(&w, p->block_private);
    put8(&w, p->block_trade);
    put8(&w, p->block_duel);
    return finish(p, w);
}

// | 0 opcode | 8 sender | revisions above 163: 4 message id, packed text;
//                        older: one alphabet index per character |
int player_send_private_message(player* p, uint64_t from, const uint8_t* packed, size_t len)
{
    size_t n = len < PRIVATE_MESSAGE_MAX ? len : PRIVATE_MESSAGE_MAX;
    writer w = begin(p, OP_SRV_PRIVATE_MESSAGE);
    put64(&w, from);
    if (p->revision > 163) {
        put32(&w, ++g_server.private_message_id);
        put_data(&w, packed, n);
    } else {
        char text[MAX_CHAT_LENGTH + 1] = {};
        chat_message_decode({packed, n}, 0, n, text, sizeof(text));
        uint8_t coded[MAX_CHAT_LENGTH];
        int count = chat_alphabet_encode(text, coded, sizeof(coded));
        put_data(&w, coded, count > 0 ? static_cast<size_t>(count) : 0);
    }
    return finish(p, w);
}

// | 0 opcode | 1.. "@yel@System message: @whi@" text |
int player_send_system_message(player* p, const char* text)
{
    char line[SYSTEM_MESSAGE_SIZE];
    if (p->revision < 120) {
        static const char* const colours[] = {"@red@", "@yel@", "@gre@", "@cya@"};
        int result = 0;
        for (const char* colour : colours) {
            std::snprintf(line, sizeof(line), "%sSYSTEM MESSAGE: %s", colour, text);
            if (player_send_message(p, line) != 0) {
                result = -1;
            }
        }
        return result;
    }
    std::snprintf(line, sizeof(line), "@yel@System message: @whi@%s", text);
    writer w = begin(p, OP_SRV_SYSTEM_MESSAGE);
    put_text(&w, line);
    return finish(p, w);
}

// | 0 opcode | 1 type | 1 x - own x | 1 y - own y |
int player_send_effect(player* p, const tile_effect* effect)
{
    writer w = begin(p, OP_SRV_SHOW_EFFECT);
    put8(&w, effect->type);
    put8(&w, static_cast<uint8_t>(effect->x - p->mob.x));
    put8(&w, static_cast<uint8_t>(effect->y - p->mob.y));
    return finish(p, w);
}

// | 0 opcode | 1.. sound name |
int player_send_sound(player* p, const char* name)
{
    writer w = begin(p, OP_SRV_PLAY_SOUND);
    put_text(&w, name);
    return finish(p, w);
}

// | 0 opcode | 1 skill | 1 current | 1 base | 4 experience |
int player_send_stat(player* p, int skill)
{
    if (skill < 0 || skill >= MAX_SKILL_ID) {
        return -1;
    }
    writer w = begin(p, OP_SRV_STAT);
    put8(&w, static_cast<uint8_t>(skill));
    put8(&w, p->mob.stat_cur[skill]);
    put8(&w, p->mob.stat_base[skill]);
    put32(&w, static_cast<uint32_t>(p->xp[skill]));
    return finish(p, w);
}

// | 0 opcode | 1 skill | 4 experience |
int player_send_stat_xp(player* p, int skill)
{
    if (skill < 0 || skill >= MAX_SKILL_ID) {
        return -1;
    }
    writer w = begin(p, OP_SRV_STAT_XP);
    put8(&w, static_cast<uint8_t>(skill));
    put32(&w, static_cast<uint32_t>(p->xp[skill]));
    return finish(p, w);
}

// | 0 opcode | n current | n base | 4n experience | 1 quest points |
// n is 18 for revisions above 133 (the two skills the server lacks as level
// 1 with no experience), else 16.
int player_send_stats(player* p)
{
    int n = p->revision > 133 ? STATS_SENT_NEW : MAX_SKILL_ID;
    writer w = begin(p, OP_SRV_STATS);
    for (int i = 0; i < n; i++) {
        put8(&w, i < MAX_SKILL_ID ? p->mob.stat_cur[i] : 1);
    }
    for (int i = 0; i < n; i++) {
        put8(&w, i < MAX_SKILL_ID ? p->mob.stat_base[i] : 1);
    }
    for (int i = 0; i < n; i++) {
        put32(&w, i < MAX_SKILL_ID ? static_cast<uint32_t>(p->xp[i]) : 0);
    }
    put8(&w, p->quest_points);
    return finish(p, w);
}

// | 0 opcode | 1 count | per slot: 2 id (+0x8000 worn), compact amount if stackable |
int player_send_inventory(player* p)
{
    int count = p->inv_count < MAX_INV_SIZE ? p->inv_count : MAX_INV_SIZE;
    writer w = begin(p, OP_SRV_INVENTORY);
    put8(&w, static_cast<uint8_t>(count));
    for (int i = 0; i < count; i++) {
        const item_config* config = item_def(p->inventory[i].id);
        if (config == nullptr) {
            return -1;
        }
        put_inv_entry(&w, p->inventory[i], config);
    }
    return finish(p, w);
}

// | 0 opcode | 1 slot | 2 id (+0x8000 worn) | compact amount if stackable |
int player_send_inventory_slot(player* p, int slot)
{
    if (slot < 0 || slot >= p->inv_count || slot >= MAX_INV_SIZE) {
        return -1;
    }
    writer w = begin(p, OP_SRV_INVENTORY_ITEM);
    put8(&w, static_cast<uint8_t>(slot));
    put_inv_entry(&w, p->inventory[slot], item_def(p->inventory[slot].id));
    return finish(p, w);
}

// | 0 opcode | 1 slot |
int player_send_inventory_remove(player* p, int slot)
{
    if (slot < 0 || slot >= MAX_INV_SIZE) {
        return -1;
    }
    writer w = begin(p, OP_SRV_INVENTORY_REMOVE);
    put8(&w, static_cast<uint8_t>(slot));
    return finish(p, w);
}

// | 0 opcode | 1 armour | 1 aim | 1 power | 1 magic | 1 prayer |
int player_send_bonuses(player* p)
{
    writer w = begin(p, OP_SRV_BONUSES);
    put8(&w, p->bonus_armour);
    put8(&w, p->bonus_aim);
    put8(&w, p->bonus_power);
    put8(&w, p->bonus_magic);
    put8(&w, p->bonus_prayer);
    return finish(p, w);
}

// | 0 opcode | one on flag per prayer, up to the first the base level misses |
int player_send_prayers(player* p)
{
    const std::vector<prayer_config>& prayers = g_server.prayer_configs;
    writer w = begin(p, OP_SRV_PRAYERS);
    for (size_t i = 0; i < MAX_PRAYERS && i < prayers.size(); i++) {
        if (prayers[i].level > p->mob.stat_base[SKILL_PRAYER]) {
            break;
        }
        put8(&w, p->prayers[i]);
    }
    return finish(p, w);
}

// | 0 opcode | one flag per quest: 17 below revision 128, 23 to 174, else 50 |
int player_send_quests(player* p)
{
    uint8_t flags[QUEST_COUNT] = {};
    for (const player_var& var : p->vars) {
        for (int q = 0; q < QUEST_ROWS; q++) {
            // A negative stage counts as past every threshold.
            if (strcasecmp(var.name.c_str(), QUESTS[q].variable) == 0 &&
                static_cast<uint32_t>(var.value) >= QUESTS[q].complete_at) {
                flags[q] = 1;
            }
        }
    }
    int n = p->revision < 128 ? 17 : p->revision <= 174 ? QUEST_ROWS : QUEST_COUNT;
    writer w = begin(p, OP_SRV_QUESTS);
    put_data(&w, flags, static_cast<size_t>(n));
    return finish(p, w);
}

// | 0 opcode | 1 camera | 1 mouse buttons | 1 sound |
int player_send_game_settings(player* p)
{
    writer w = begin(p, OP_SRV_GAME_SETTINGS);
    put8(&w, p->game_settings[0]);
    put8(&w, p->game_settings[1]);
    put8(&w, p->game_settings[2]);
    return finish(p, w);
}

// | 0 opcode |
int player_send_design(player* p)
{
    int result = send_bare(p, OP_SRV_SHOW_DESIGN);
    if (result == 0) {
        p->design_open = 1;
    }
    return result;
}

// | 0 opcode |
int player_send_death(player* p)
{
    return send_bare(p, OP_SRV_DEATH);
}

// | 0 opcode | 2 own slot | 2 2304 | 2 1776 | 2 plane | 2 944 |
int player_send_world_info(player* p)
{
    writer w = begin(p, OP_SRV_WORLD_INFO);
    put16(&w, p->mob.id);
    put16(&w, 2304);
    put16(&w, 1776);
    put16(&w, static_cast<uint16_t>(p->mob.y / PLANE_HEIGHT));
    put16(&w, PLANE_HEIGHT);
    return finish(p, w);
}

// Every logged-in player, in slot order. Players still logging in get
// nothing: a message queued before a newer client's cipher is on would put
// every later opcode of that connection out of step.
void server_send_system_message(const char* text)
{
    server& s = g_server;
    for (int i = 0; i < s.player_high_water && i < MAX_PLAYERS; i++) {
        player* p = s.players[i];
        if (p != nullptr && player_is_logged_in(p)) {
            player_send_system_message(p, text);
        }
    }
}

// --- windows ---

namespace {

// The partner of a trade or duel, by the slot the player keeps; none when the
// slot is empty.
player* partner_in(int16_t slot)
{
    if (slot < 0 || slot >= MAX_PLAYERS) {
        return nullptr;
    }
    return g_server.players[slot];
}

// | 1 count | per entry: 2 item, 4 amount |
void put_offer(writer* w, const inv_slot* entries, int count, int max)
{
    int n = count < max ? count : max;
    put8(w, static_cast<uint8_t>(n));
    for (int i = 0; i < n; i++) {
        put16(w, entries[i].id);
        put32(w, static_cast<uint32_t>(entries[i].amount));
    }
}

void put_duel_rules(writer* w, const player* p)
{
    put8(w, p->duel_no_retreat);
    put8(w, p->duel_no_magic);
    put8(w, p->duel_no_prayer);
    put8(w, p->duel_no_weapons);
}

// A message of one byte: whether the given state is past nothing.
int send_state(player* p, uint8_t opcode, uint8_t state)
{
    writer w = begin(p, opcode);
    put8(&w, state != TRADE_STATE_OPEN ? 1 : 0);
    return finish(p, w);
}

// The trade's and the duel's messages differ only in the fields they read:
// the partner's slot, the window flag, the offer list, its count and limit,
// and the accept state.

// | 0 opcode | 2 partner slot |; sets the window flag once queued.
int send_offer_open(player* p, uint8_t opcode, int16_t slot, uint8_t player::*open)
{
    if (partner_in(slot) == nullptr) {
        return -1;
    }
    writer w = begin(p, opcode);
    put16(&w, static_cast<uint16_t>(slot));
    int result = finish(p, w);
    if (result == 0) {
        p->*open = 1;
    }
    return result;
}

// | 0 opcode | partner's offer |
template <size_t N>
int send_partner_offer(player* p, uint8_t opcode, int16_t slot, inv_slot (player::*list)[N],
                       uint8_t player::*count)
{
    const player* partner = partner_in(slot);
    if (partner == nullptr) {
        return -1;
    }
    writer w = begin(p, opcode);
    put_offer(&w, partner->*list, partner->*count, N);
    return finish(p, w);
}

// | 0 opcode | 1 partner's state not 0 |
int send_partner_state(player* p, uint8_t opcode, int16_t slot, uint8_t player::*state)
{
    const player* partner = partner_in(slot);
    if (partner == nullptr) {
        return -1;
    }
    return send_state(p, opcode, partner->*state);
}

// The confirm screen's head: | 8 partner name | partner's offer | own offer |
template <size_t N>
void put_confirm(writer* w, const player* p, const player* partner, inv_slot (player::*list)[N],
                 uint8_t player::*count)
{
    put64(w, partner->username);
    put_offer(w, partner->*list, partner->*count, N);
    put_offer(w, p->*list, p->*count, N);
}

} // namespace

int player_send_trade_open(player* p)
{
    return send_offer_open(p, OP_SRV_TRADE_OPEN, p->trading_player, &player::trade_open);
}

int player_send_trade_items(player* p)
{
    return send_partner_offer(p, OP_SRV_TRADE_ITEMS, p->trading_player, &player::trade_items,
                              &player::trade_count);
}

// | 0 opcode |
int player_send_trade_close(player* p)
{
    return send_bare(p, OP_SRV_TRADE_CLOSE);
}

// | 0 opcode | 1 own state not 0 |
int player_send_trade_accepted(player* p)
{
    return send_state(p, OP_SRV_TRADE_ACCEPTED, p->trade_state);
}

int player_send_trade_partner_accepted(player* p)
{
    return send_partner_state(p, OP_SRV_TRADE_PARTNER_ACCEPTED, p->trading_player, &player::trade_state);
}

// | 0 opcode | confirm head |
int player_send_trade_confirm(player* p)
{
    const player* partner = partner_in(p->trading_player);
    if (partner == nullptr) {
        return -1;
    }
    writer w = begin(p, OP_SRV_TRADE_CONFIRM);
    put_confirm(&w, p, partner, &player::trade_items, &player::trade_count);
    return finish(p, w);
}

int player_send_duel_open(player* p)
{
    return send_offer_open(p, OP_SRV_DUEL_OPEN, p->duel_target, &player::duel_open);
}

int player_send_duel_items(player* p)
{
    return send_partner_offer(p, OP_SRV_DUEL_ITEMS, p->duel_target, &player::duel_stakes,
                              &player::duel_count);
}

// | 0 opcode |
int player_send_duel_close(player* p)
{
    p->duel_open = 0;
    return send_bare(p, OP_SRV_DUEL_CLOSE);
}

// | 0 opcode | 1 no retreat | 1 no magic | 1 no prayer | 1 no weapons |
int player_send_duel_settings(player* p)
{
    writer w = begin(p, OP_SRV_DUEL_OPTIONS);
    put_duel_rules(&w, p);
    return finish(p, w);
}

// | 0 opcode | 1 own state not 0 |
int player_send_duel_accepted(player* p)
{
    if (partner_in(p->duel_target) == nullptr) {
        return -1;
    }
    return send_state(p, OP_SRV_DUEL_ACCEPTED, p->duel_state);
}

int player_send_duel_partner_accepted(player* p)
{
    return send_partner_state(p, OP_SRV_DUEL_PARTNER_ACCEPTED, p->duel_target, &player::duel_state);
}

// | 0 opcode | confirm head | partner's four rules |
int player_send_duel_confirm(player* p)
{
    const player* partner = partner_in(p->duel_target);
    if (partner == nullptr || p->duel_state != TRADE_STATE_ACCEPTED ||
        partner->duel_state != TRADE_STATE_ACCEPTED) {
        return -1;
    }
    writer w = begin(p, OP_SRV_DUEL_CONFIRM);
    put_confirm(&w, p, partner, &player::duel_stakes, &player::duel_count);
    put_duel_rules(&w, partner);
    return finish(p, w);
}

// | 0 opcode | 1 count | (revisions above 124: 1 capacity 96) | per entry: 2 item, compact amount |
int player_send_bank_open(player* p)
{
    int count = p->bank_count < MAX_BANK_SIZE ? p->bank_count : MAX_BANK_SIZE;
    writer w = begin(p, OP_SRV_BANK_OPEN);
    put8(&w, static_cast<uint8_t>(count));
    if (p->revision > 124) {
        put8(&w, MAX_BANK_SIZE);
    }
    for (int i = 0; i < count; i++) {
        put16(&w, p->bank[i].id);
        put_smart(&w, static_cast<uint32_t>(p->bank[i].amount));
    }
    int result = finish(p, w);
    if (result == 0) {
        p->bank_open = 1;
    }
    return result;
}

// | 0 opcode |
int player_send_bank_close(player* p)
{
    p->bank_open = 0;
    return send_bare(p, OP_SRV_BANK_CLOSE);
}

// | 0 opcode | 1 count | 1 general store | 1 sell modifier | 1 buy modifier |
// per row: 2 item, 2 stock, 1 signed stock delta |
int player_send_shop_open(player* p, const char* name)
{
    shop_config* shop = server_find_shop(&g_server, name);
    if (shop == nullptr) {
        std::printf("warning: shop %s not known\n", name != nullptr ? name : "(none)");
        return -1;
    }
    int count = shop->item_count < MAX_SHOP_ITEMS ? shop->item_count : MAX_SHOP_ITEMS;
    writer w = begin(p, OP_SRV_SHOP_OPEN);
    put8(&w, static_cast<uint8_t>(count));
    put8(&w, shop->general_delay != 0 ? 1 : 0);
    put8(&w, shop->sell_modifier);
    put8(&w, shop->buy_modifier);
    for (int i = 0; i < count; i++) {
        const shop_item& row = shop->items[i];
        put16(&w, row.item);
        put16(&w, row.stock);
        put8(&w, static_cast<uint8_t>(static_cast<int8_t>(shop_stock_delta(shop, i))));
    }
    int result = finish(p, w);
    if (result == 0) {
        p->open_shop = shop;
    }
    return result;
}

// | 0 opcode |
int player_send_shop_close(player* p)
{
    p->open_shop = nullptr;
    return send_bare(p, OP_SRV_SHOP_CLOSE);
}

