// Natives of a player's items and words: what it holds and wears, items
// given, taken and sold, ground items added, removed and picked up, the
// variables kept with the character, chat-box lines and sounds, the bank
// and shop windows, the multi-choice menu, thought bubbles and the lines a
// player says in a conversation.
//
// A bad player number is reported and cancels the script for that number;
// so does an item name that no definition has (except in addobject). Every
// slot is looked up again on each call.
#include "script_natives.h"

#include <cstdio>
#include <string>

#include "contacts.h"
#include "duel.h"
#include "inventory.h"
#include "player.h"
#include "protocol/outgoing.h"
#include "script.h"
#include "server.h"
#include "server_world.h"
#include "view.h"
#include "zone.h"

namespace {

constexpr int GROUND_ITEM_LIFETIME = 200;    // ticks an added ground item lies
constexpr uint8_t CHAT_KIND_SCRIPT = 2;      // the line was said by a script
constexpr const char* COINS = "coins";       // what sellinv pays in
constexpr int64_t ADDOBJECT_MAX_ITEMS = 255; // single items one addobject lays

// The item definition of the name, or none after the warning and the cancel
// for the player's number.
const item_config* checked_item(lua_State* L, const char* name, int64_t id)
{
    const item_config* item = server_find_item_config(script_server(), name);
    if (item == nullptr) {
        std::printf("script warning: item %s is undefined\n", name);
        script_engine_cancel(L, id);
    }
    return item;
}

// Whether a script's amount is at least 1; else "script warning: %s amount
// %lld is below 1" and the cancel for the player's number.
bool checked_amount(lua_State* L, const char* native, int64_t amount, int64_t id)
{
    if (amount >= 1) {
        return true;
    }
    std::printf("script warning: %s amount %lld is below 1\n", native, static_cast<long long>(amount));
    script_engine_cancel(L, id);
    return false;
}

// --- variables ---

// getvar(player, name): the 32 stored bits read as unsigned; 0 when unset.
int native_getvar(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    const char* name = script_arg_string(L, 2);
    if (p == nullptr) {
        return 0;
    }
    return script_push_int(L, static_cast<uint32_t>(player_get_var(p, name)));
}

// setvar(player, name, value): the low 32 bits are kept; 0 deletes.
int native_setvar(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    const char* name = script_arg_string(L, 2);
    int64_t value = script_arg_int(L, 3);
    if (p != nullptr) {
        player_set_var(p, name, static_cast<int32_t>(static_cast<uint32_t>(value)));
    }
    return 0;
}

// --- the inventory ---

int native_held(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    const char* name = script_arg_string(L, 2);
    int32_t count = native_clamp32(script_arg_int(L, 3));
    if (p == nullptr) {
        return 0;
    }
    // a name no definition has is held by nobody
    bool known = server_find_item_config(script_server(), name) != nullptr;
    return script_push_bool(L, known && inv_held_by_name(p, name, count));
}

int native_worn(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    const char* name = script_arg_string(L, 2);
    if (p == nullptr) {
        return 0;
    }
    return script_push_bool(L, inv_worn_by_name(p, name));
}

// give(player, name, count): what does not fit lands at the player's feet.
int native_give(lua_State* L)
{
    int64_t id = script_arg_int(L, 1);
    const char* name = script_arg_string(L, 2);
    int32_t count = native_clamp32(script_arg_int(L, 3));
    player* p = native_checked_player(L, id);
    if (p == nullptr) {
        return 0;
    }
    const item_config* item = checked_item(L, name, id);
    if (item == nullptr || !checked_amount(L, "give", count, id)) {
        return 0;
    }
    if (item->not_stackable) {
        // one slot per unit: never more units than there are free slots
        int32_t room = inv_room(p, item);
        count = count < room ? count : room;
    }
    inv_add(p, item, count);
    return 0;
}

// remove(player, name, count): takes up to count; holding fewer is no error.
int native_remove(lua_State* L)
{
    int64_t id = script_arg_int(L, 1);
    const char* name = script_arg_string(L, 2);
    int32_t count = native_clamp32(script_arg_int(L, 3));
    player* p = native_checked_player(L, id);
    if (p == nullptr) {
        return 0;
    }
    if (checked_item(L, name, id) != nullptr && checked_amount(L, "remove", count, id)) {
        inv_remove_by_name(p, name, count);
    }
    return 0;
}

// Whether the slot's item bears the name; an item without a definition
// bears none.
bool slot_bears(const player* p, int slot, const char* name)
{
    uint16_t id = p->inventory[slot].id;
    return server_item_config(script_server(), id) != nullptr && inv_has_name(id, name);
}

// A coin amount from a price in floating point, held inside int32.
int32_t coins_of(double price)
{
    if (!(price > -2147483648.0)) {
        return INT32_MIN;
    }
    if (price >= 2147483647.0) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(price);
}

// sellinv(player, name, percent): sells one slot of the named item for
// percent of its value in coins (a whole stack at once). The slot of the
// action being handled is sold when it holds the item, else the highest one
// that does. Without a coins definition nothing is sold: the item would be
// lost for nothing.
int native_sellinv(lua_State* L)
{
    int64_t id = script_arg_int(L, 1);
    const char* name = script_arg_string(L, 2);
    int64_t percent = script_arg_int(L, 3);
    player* p = native_checked_player(L, id);
    if (p == nullptr) {
        return 0;
    }
    const item_config* coins = checked_item(L, COINS, id);
    if (coins == nullptr) {
        return 0;
    }
    int slot = -1;
    if (p->action_slot != 0 && p->action_slot < p->inv_count &&
        slot_bears(p, p->action_slot, name)) {
        slot = p->action_slot;
    } else {
        for (int i = p->inv_count - 1; i >= 0; i--) {
            if (slot_bears(p, i, name)) {
                slot = i;
                break;
            }
        }
    }
    if (slot < 0) {
        std::printf("script warning: player does not hold %s\n", name);
        script_engine_cancel(L, id);
        return 0;
    }
    const item_config* item = server_item_config(script_server(), p->inventory[slot].id);
    if (duel_refuse_staked(p, p->inventory[slot].id)) {
        return 0;
    }
    if (percent < 0) {
        std::printf("script warning: sellinv percent %lld is below 0\n", static_cast<long long>(percent));
        script_engine_cancel(L, id);
        return 0;
    }
    double price = static_cast<double>(item->value) * static_cast<double>(percent) / 100.0;
    int32_t amount = p->inventory[slot].amount;
    int32_t pay = coins_of(item->not_stackable ? price : amount * price);
    // The slot goes only when every coin it earns can be kept; selling a
    // slot of something else frees a slot the coins can take.
    int32_t room = inv_room(p, coins);
    if (room == 0 && p->inventory[slot].id != coins->id && !inv_held(p, coins->id, 1)) {
        room = INV_AMOUNT_MAX;
    }
    if (pay > room) {
        player_send_message(p, "You can't carry any more coins");
        return 0;
    }
    inv_remove_slot(p, slot);
    inv_add(p, coins, pay);
    return 0;
}

// thinkbubble(player, name): everyone around sees the item in a bubble this tick.
int native_thinkbubble(lua_State* L)
{
    int64_t id = script_arg_int(L, 1);
    const char* name = script_arg_string(L, 2);
    player* p = native_checked_player(L, id);
    if (p == nullptr) {
        return 0;
    }
    if (const item_config* item = checked_item(L, name, id)) {
        p->bubble_item = static_cast<int16_t>(item->id);
    }
    return 0;
}

// --- ground items ---

// addobject(owner or nil, name, amount, x, y): a non-stackable item of 2 or
// more lies as that many items of 1; while young only the owner sees them.
int native_addobject(lua_State* L)
{
    bool no_owner = script_arg_nil(L, 1);
    int64_t id = no_owner ? -1 : script_arg_int(L, 1);
    const char* name = script_arg_string(L, 2);
    int64_t amount = script_arg_int(L, 3);
    int64_t x = script_arg_int(L, 4);
    int64_t y = script_arg_int(L, 5);
    player* owner = nullptr;
    if (!no_owner) {
        owner = native_checked_player(L, id);
        if (owner == nullptr) {
            return 0;
        }
    }
    server* s = script_server();
    const item_config* item = server_find_item_config(s, name);
    if (item == nullptr) {
        std::printf("script warning: item %s is undefined\n", name);
        return 0;
    }
    if (!native_tile_in_world(x, y)) {
        return 0;
    }
    if (amount < 1) {
        std::printf("script warning: addobject amount %lld is below 1\n", static_cast<long long>(amount));
        if (!no_owner) {
            script_engine_cancel(L, id);
        }
        return 0;
    }
    int tx = static_cast<int>(x);
    int ty = static_cast<int>(y);
    if (amount >= 2 && item->not_stackable) {
        if (amount > ADDOBJECT_MAX_ITEMS) {
            amount = ADDOBJECT_MAX_ITEMS; // a pile no tile could show
        }
        for (int64_t i = 0; i < amount; i++) {
            if (server_add_ground_item(s, owner, tx, ty, item->id, 1, GROUND_ITEM_LIFETIME) < 0) {
                break;
            }
        }
    } else {
        server_add_ground_item(s, owner, tx, ty, item->id, native_clamp32(amount), GROUND_ITEM_LIFETIME);
    }
    return 0;
}

// The ground item of the named definition on (x, y) that the player sees,
// or none after the warnings and the cancel.
ground_item* checked_ground_item(lua_State* L, player* p, int64_t id, const char* name, int64_t x,
                                 int64_t y, const item_config** config)
{
    const item_config* item = checked_item(L, name, id);
    if (item == nullptr) {
        return nullptr;
    }
    ground_item* found = zone_find_item(p, native_tile(x), native_tile(y), item->id);
    if (found == nullptr) {
        std::printf("script warning: item %s at %lld %lld is undefined\n", name, static_cast<long long>(x),
                    static_cast<long long>(y));
        script_engine_cancel(L, id);
        return nullptr;
    }
    *config = item;
    return found;
}

// delobject(player, name, x, y): an item the map placed only hides for its
// respawn time; any other leaves the world.
int native_delobject(lua_State* L)
{
    int64_t id = script_arg_int(L, 1);
    const char* name = script_arg_string(L, 2);
    int64_t x = script_arg_int(L, 3);
    int64_t y = script_arg_int(L, 4);
    player* p = native_checked_player(L, id);
    if (p == nullptr) {
        return 0;
    }
    const item_config* item = nullptr;
    ground_item* found = checked_ground_item(L, p, id, name, x, y, &item);
    if (found == nullptr) {
        return 0;
    }
    server* s = script_server();
    if (found->respawns) {
        zone_hide_item(found, s->tick + item->respawn / 5);
    } else {
        server_remove_ground_item(s, found->uid);
    }
    return 0;
}

// takeobject(player, name, x, y): the player picks the item up.
int native_takeobject(lua_State* L)
{
    int64_t id = script_arg_int(L, 1);
    const char* name = script_arg_string(L, 2);
    int64_t x = script_arg_int(L, 3);
    int64_t y = script_arg_int(L, 4);
    player* p = native_checked_player(L, id);
    if (p == nullptr) {
        return 0;
    }
    const item_config* item = nullptr;
    ground_item* found = checked_ground_item(L, p, id, name, x, y, &item);
    if (found != nullptr) {
        player_take_item(p, found);
    }
    return 0;
}

// --- windows ---

int native_displaybalance(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    if (p != nullptr) {
        player_send_bank_open(p);
    }
    return 0;
}

int native_openshop(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    const char* name = script_arg_string(L, 2);
    if (p != nullptr) {
        player_send_shop_open(p, name);
    }
    return 0;
}

// _multi(player, options): a menu of the table's first texts, at most five.
int native_multi(lua_State* L)
{
    player* p = native_checked_player(L, script_arg_int(L, 1));
    if (p == nullptr) {
        return 0;
    }
    std::string texts[MAX_MULTI_SIZE];
    int count = script_arg_texts(L, 2, texts, MAX_MULTI_SIZE);
    const char* options[MAX_MULTI_SIZE];
    for (int i = 0; i < count; i++) {
        options[i] = texts[i].c_str();
    }
    player_send_multi(p, options, count);
    return 0;
}

// --- words ---

// The player and the text of mes, playsound and _say (both read first). The
// text is none, after the warning and the cancel, only when it cannot be read
// at all; a value that is not a string reads as "".
player* player_and_text(lua_State* L, const char* native, const char** text)
{
    int64_t id = script_arg_int(L, 1);
    *text = script_arg_string(L, 2);
    player* p = native_checked_player(L, id);
    if (p == nullptr) {
        return nullptr;
    }
    if (*text == nullptr) {
        std::printf("script warning: no string specified for %s\n", native);
        script_engine_cancel(L, id);
        return nullptr;
    }
    return p;
}

int native_mes(lua_State* L)
{
    const char* text = nullptr;
    if (player* p = player_and_text(L, "mes", &text)) {
        player_send_message(p, text);
    }
    return 0;
}

int native_playsound(lua_State* L)
{
    const char* name = nullptr;
    if (player* p = player_and_text(L, "playsound", &name)) {
        player_send_sound(p, name);
    }
    return 0;
}

// _say(player, text): the player says the line (cut to 80 characters) in a
// conversation; it goes to the player itself and to those who see it.
int native_say(lua_State* L)
{
    const char* text = nullptr;
    if (player* p = player_and_text(L, "say", &text)) {
        native_set_chat(&p->mob, text);
        p->chat_kind = CHAT_KIND_SCRIPT;
    }
    return 0;
}

constexpr script_reg ITEM_NATIVES[] = {
    {"mes", native_mes},
    {"playsound", native_playsound},
    {"give", native_give},
    {"remove", native_remove},
    {"sellinv", native_sellinv},
    {"held", native_held},
    {"worn", native_worn},
    {"thinkbubble", native_thinkbubble},
    {"openshop", native_openshop},
    {"displaybalance", native_displaybalance},
    {"addobject", native_addobject},
    {"delobject", native_delobject},
    {"takeobject", native_takeobject},
    {"getvar", native_getvar},
    {"setvar", native_setvar},
    {"_say", native_say},
    {"_multi", native_multi},
};

} // namespace

const script_native_table NATIVE_ITEM_TABLE = ITEM_NATIVES;
