#include "player.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "action.h"
#include "codec.h"
#include "database.h"
#include "inventory.h"
#include "net.h"
#include "npc.h"
#include "protocol/login.h"
#include "protocol/outgoing.h"
#include "script.h"
#include "server.h"
#include "stat.h"
#include "util.h"
#include "zone.h"

namespace {

constexpr int LOGOUT_HIT_TICKS = 15;         // ticks after the last hit before a logout

uint32_t now_seconds()
{
    return static_cast<uint32_t>(std::time(nullptr));
}

} // namespace

player* player_accept(server* s, int sock, const char* address)
{
    // The value sent at accept comes from the OS random source: the newer
    // login proves with it that its block was made for this connection.
    // A session value of 0 tells the client no login service is there.
    int32_t value = 0;
    while (value == 0) {
        random_bytes(&value, sizeof(value));
    }
    uint8_t bytes[4] = {
        static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24),
    };
    net_send_raw(sock, bytes, sizeof(bytes));

    int slot = -1;
    for (int i = 0; i < MAX_PLAYERS; i++) {
        if (s->players[i] == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot >= s->player_high_water) {
        s->player_high_water = static_cast<uint16_t>(slot + 1);
        std::printf("set max player id %d\n", slot);
    }

    auto* p = new (std::nothrow) player();
    if (p == nullptr) {
        return nullptr;
    }
    p->sock = sock;
    std::snprintf(p->address, sizeof(p->address), "%s", address);

    if (slot == -1) {
        net_send_login_reply(p, 14);
        p->sock = -1;  // the caller closes the socket
        delete p;
        return nullptr;
    }
    uint32_t from_address = 0;
    for (int i = 0; i < s->player_high_water; i++) {
        if (s->players[i] != nullptr && std::strcmp(s->players[i]->address, p->address) == 0) {
            from_address++;
        }
    }
    if (from_address >= s->max_per_ip) {
        net_send_login_reply(p, 6);
        p->sock = -1;
        delete p;
        return nullptr;
    }

    p->mob.server = s;
    p->mob.id = static_cast<uint16_t>(slot);
    p->accept_random = value;
    p->last_packet_tick = s->tick;
    // the counter starts where the slot puts it, so players who log in
    // together save in different ticks
    p->save_countdown = static_cast<uint16_t>(slot % PLAYER_SAVE_TICKS);
    s->players[slot] = p;
    s->players_online++;
    loop_add_player(p);
    return p;
}

namespace {

// Fresh defaults for a character about to be loaded.
void set_login_defaults(player* p)
{
    server* s = p->mob.server;
    for (int i = 0; i < PLAYER_ATTACK_HISTORY; i++) {
        p->attacked_ids[i] = -1;
        p->attacked_by_ids[i] = -1;
        p->attacked_ticks[i] = 0;
        p->attacked_by_ticks[i] = 0;
    }
    for (int i = 0; i < MAX_SKILL_ID; i++) {
        p->mob.stat_cur[i] = 1;
        p->mob.stat_base[i] = 1;
    }
    p->mob.stat_cur[SKILL_HITS] = 10;
    p->mob.stat_base[SKILL_HITS] = 10;
    p->xp[SKILL_HITS] = 4000;
    p->hair_colour = 2;
    p->top_colour = 8;
    p->leg_colour = 14;
    p->skin_colour = 0;
    p->design_sprites[0] = 1;
    p->design_sprites[1] = 2;
    p->design_sprites[2] = 3;
    p->bonus_armour = p->bonus_aim = p->bonus_power = p->bonus_magic = p->bonus_prayer = 1;
    p->inventory_changed = 1;
    p->stats_changed = 1;
    p->bonuses_changed = 1;
    p->appearance_changed = 1;
    p->world_info_changed = 1;
    p->rpg_class = RPG_CLASS_NONE;
    p->mob.x = static_cast<uint16_t>(s->start_tile_x);
    p->mob.y = static_cast<uint16_t>(s->start_tile_y);
}

// The character is in: its combat level and its zone follow.
int enter_loaded(player* p, int result)
{
    if (result != 0) {
        return result;
    }
    if (!zone_tile_inside(p->mob.x, p->mob.y)) {
        // saved on a tile the world no longer has (or never had)
        const server* s = p->mob.server;
        p->mob.x = static_cast<uint16_t>(s->start_tile_x);
        p->mob.y = static_cast<uint16_t>(s->start_tile_y);
    }
    player_update_combat_level(p);
    player_change_zone(p, 0xFFFF, 0xFFFF);
    return 0;
}

} // namespace

int player_login(player* p)
{
    set_login_defaults(p);
    return enter_loaded(p, database_load_player(&p->mob.server->database, p));
}

int player_login_checked(player* p, const char* new_hash)
{
    set_login_defaults(p);
    return enter_loaded(p, database_load_checked_player(&p->mob.server->database, p, new_hash));
}

void player_cancel_actions(player* p)
{
    p->action = 0;
    p->mob.follow_player = -1;
    p->trading_player = -1;
    p->design_open = 0;
}

void player_close_windows(player* p)
{
    if (p->bank_open) {
        player_send_bank_close(p);
    }
    if (p->trade_open) {
        player_send_trade_close(p);
    }
    if (p->duel_open) {
        player_send_duel_close(p);
    }
    if (p->multi_open) {
        player_send_multi_close(p);
    }
    if (p->open_shop != nullptr) {
        player_send_shop_close(p);
    }
    p->trade_count = 0;
    p->trading_player = -1;
    p->trade_state = TRADE_STATE_OPEN;
    p->duel_state = TRADE_STATE_OPEN;
    p->design_open = 0;
    p->trade_open = 0;
    p->duel_open = 0;
}

namespace {

constexpr int KIT_ITEMS = 4;
constexpr int KIT_GAINS = 7;

struct kit_item {
    const char* name;
    int32_t amount;
};

struct kit_gain {
    int stat;
    int32_t amount;                      // quarter points
};

// One class's items and experience, in the order they are given; unused
// entries have no name (items) or no amount (experience).
struct class_kit {
    kit_item items[KIT_ITEMS];
    kit_gain gains[KIT_GAINS];
};

constexpr class_kit CLASS_KITS[] = {
    {{{"bronze axe", 1}, {"tinderbox", 1}, {"jug", 1}, {"pot", 1}},
     {{SKILL_ATTACK, 500}, {SKILL_DEFENCE, 500}, {SKILL_STRENGTH, 500}, {SKILL_HITS, 1500},
      {SKILL_RANGED, 500}, {SKILL_MAGIC, 500}, {SKILL_PRAYER, 500}}},
    {{{"bronze short sword", 1}, {"wooden shield", 1}},
     {{SKILL_ATTACK, 700}, {SKILL_DEFENCE, 700}, {SKILL_STRENGTH, 700}, {SKILL_HITS, 3000}}},
    {{{"staff", 1}, {"bluewizhat", 1}}, {{SKILL_MAGIC, 2600}}},
    {{{"shortbow", 1}, {"arrows", 10}}, {{SKILL_RANGED, 2100}, {SKILL_HITS, 3000}}},
    {{{"pickaxe", 1}}, {{SKILL_MINING, 2600}}},
};
constexpr int CLASS_COUNT = sizeof(CLASS_KITS) / sizeof(CLASS_KITS[0]);

constexpr kit_item STARTER_KIT[] = {{"bronze axe", 1}, {"tinderbox", 1}, {"cookedmeat", 1}};

void give_item(player* p, const kit_item& entry)
{
    const item_config* item = server_find_item_config(p->mob.server, entry.name);
    if (item != nullptr) {
        inv_add(p, item, entry.amount);
    }
}

} // namespace

void player_give_class_kit(player* p)
{
    if (p->rpg_class < CLASS_COUNT) {
        const class_kit& kit = CLASS_KITS[p->rpg_class];
        for (const kit_item& entry : kit.items) {
            if (entry.name != nullptr) {
                give_item(p, entry);
            }
        }
        for (const kit_gain& gain : kit.gains) {
            if (gain.amount != 0) {
                stat_advance(p, gain.stat, gain.amount, 0);
            }
        }
    }
    player_send_stats(p);
}

void player_give_starter_kit(player* p)
{
    for (const kit_item& entry : STARTER_KIT) {
        give_item(p, entry);
    }
}

void player_teleport(player* p, int x, int y)
{
    server* s = p->mob.server;
    uint16_t old_x = p->mob.x;
    uint16_t old_y = p->mob.y;
    p->mob.x = static_cast<uint16_t>(x);
    p->mob.y = static_cast<uint16_t>(y);
    // The opponent is let go only when it is fighting this player: a target
    // the player was still walking to may be busy with someone else.
    mob* opponent = nullptr;
    if (p->mob.combat_player >= 0 && p->mob.combat_player < MAX_PLAYERS &&
        s->players[p->mob.combat_player] != nullptr) {
        opponent = &s->players[p->mob.combat_player]->mob;
    } else if (p->mob.combat_npc >= 0 && p->mob.combat_npc < MAX_NPC_SLOTS &&
               s->npcs[p->mob.combat_npc] != nullptr) {
        opponent = &s->npcs[p->mob.combat_npc]->mob;
    }
    if (opponent != nullptr && opponent->combat_player == static_cast<int16_t>(p->mob.id)) {
        mob_combat_reset(opponent);
    }
    mob_combat_reset(&p->mob);
    p->teleported = 1;
    player_send_world_info(p);
    player_change_zone(p, old_x, old_y);
}

void player_send_welcome(player* p)
{
    char text[32];
    std::snprintf(text, sizeof(text), "Welcome to %s!", p->mob.server->name.c_str());
    player_send_message(p, text);
}

void player_logout(player* p, bool asked_by_client)
{
    server* s = p->mob.server;
    if (!player_is_logged_in(p)) {
        // A connection that never logged in has nothing to save or tell.
        p->removal = 1;
        return;
    }
    bool hurt_recently = p->mob.last_hit_tick != 0 && p->mob.last_hit_tick + LOGOUT_HIT_TICKS >= s->tick;
    if (!p->mob.in_combat && !p->script_busy && !hurt_recently) {
        if (p->login_date != 0) {
            p->play_time += now_seconds() - p->login_date;
        }
        player_send_logout(p);
        // Removal must not depend on the logout message fitting in the output.
        p->removal = 1;
        return;
    }
    if (asked_by_client) {
        player_send_logout_reject(p);
    }
}

int player_save(player* p)
{
    if (p->login_date == 0) {
        return 0;
    }
    database* db = &p->mob.server->database;
    if (database_save_player(db, p) < 0) {
        db->broken = 1;  // reopened before the next retry
        return -1;
    }
    return 0;
}

namespace {

// Whoever names the leaving player's slot lets go of it now: a fight, a
// hunt, a follow or a pending attack or spell on it. A player logging in
// later in the same slot is then never taken for this one.
void release_slot(server* s, const player* p)
{
    auto id = static_cast<int16_t>(p->mob.id);
    auto let_go = [id](mob* m) {
        if (m->combat_player == id) {
            if (m->in_combat) {
                mob_combat_reset(m);
            } else {
                m->combat_player = -1;
            }
        }
        if (m->follow_player == id) {
            m->follow_player = -1;
        }
    };
    for (int i = 0; i < s->npc_high_water && i < MAX_NPC_SLOTS; i++) {
        if (npc* n = s->npcs[i]) {
            let_go(&n->mob);
        }
    }
    for (int i = 0; i < s->player_high_water && i < MAX_PLAYERS; i++) {
        player* q = s->players[i];
        if (q == nullptr || q == p) {
            continue;
        }
        let_go(&q->mob);
        bool on_player = q->action == ACTION_PLAYER_ATTACK || q->action == ACTION_PLAYER_CAST;
        if (on_player && q->action_player == p->mob.id) {
            q->action = ACTION_NONE;
        }
    }
}

} // namespace

void player_release_slot(player* p)
{
    if (p->login_state == LOGIN_STATE_LEAVING) {
        return;
    }
    release_slot(p->mob.server, p);
    zone* z = zone_get(p->mob.x, p->mob.y);
    if (z != nullptr) {
        zone_remove_player(z, p->mob.id);
    }
    p->login_state = LOGIN_STATE_LEAVING;
}

void player_close_connection(player* p)
{
    if (p->sock != -1) {
        close(p->sock);
        p->sock = -1;
    }
    if (p->log_file != nullptr) {
        std::fclose(p->log_file);
        p->log_file = nullptr;
    }
}

void player_free(player* p)
{
    player_close_connection(p);
    std::memset(p->password, 0, sizeof(p->password));
    delete p;
}

void player_log(player* p, const char* format, ...)
{
    if (!g_server.log_packets) {
        return;
    }
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    if (p->log_file == nullptr) {
        char name[32];
        decode_username(p->username, name);
        mkdir("./logs", 0755);
        char dir[64];
        std::snprintf(dir, sizeof(dir), "./logs/%s", name);
        mkdir(dir, 0755);
        char stamp[32];
        std::strftime(stamp, sizeof(stamp), "%Y-%m-%d-%H:%M", &utc);
        char path[128];
        std::snprintf(path, sizeof(path), "./logs/%s/%s.txt", name, stamp);
        // Appended, so a second login in the same minute keeps the first one's lines.
        p->log_file = std::fopen(path, "a");
        if (p->log_file == nullptr) {
            std::fprintf(stderr, "failed to open file %s: %s\n", path, std::strerror(errno));
            return;
        }
    }
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "[%Y-%m-%d %H:%M:%S] ", &utc);
    std::fputs(stamp, p->log_file);
    va_list args;
    va_start(args, format);
    std::vfprintf(p->log_file, format, args);
    va_end(args);
}
