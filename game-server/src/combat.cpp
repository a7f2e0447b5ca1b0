#include "combat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "codec.h"
#include "death.h"
#include "inventory.h"
#include "leave.h"
#include "npc.h"
#include "player.h"
#include "prayer.h"
#include "protocol/outgoing.h"
#include "script.h"
#include "server.h"
#include "server_world.h"
#include "stat.h"
#include "util.h"
#include "view.h"
#include "zone.h"

namespace {

constexpr int ROLL_BONUS_BASE = 64;          // added to aim, armour and power bonuses
constexpr int RANGED_LEVEL_BONUS = 8;        // added to the ranged level of a shot
constexpr int32_t RANGED_XP_PER_DAMAGE = 16; // quarter points per point of damage
constexpr int KILL_XP_RANGED_FACTOR = 4;     // kill experience of a shot that kills

player* player_at(server* s, int id)
{
    if (id < 0 || id >= MAX_PLAYERS) {
        return nullptr;
    }
    return s->players[id];
}

// An NPC that is there to fight: in its slot and not waiting to respawn.
npc* npc_there(server* s, int id)
{
    if (id < 0 || id >= MAX_NPC_SLOTS || s->npcs[id] == nullptr || s->npcs[id]->respawn_timer != 0) {
        return nullptr;
    }
    return s->npcs[id];
}

bool same_tile(const mob* a, const mob* b)
{
    return a->x == b->x && a->y == b->y;
}

bool in_stance(const mob* m)
{
    return m->dir == MOB_DIR_COMBAT_LEFT || m->dir == MOB_DIR_COMBAT_RIGHT;
}

void clear_path(mob* m)
{
    m->path_pos = 0;
    m->path_len = 0;
}

bool path_done(const mob* m)
{
    return m->path_pos == m->path_len;
}

void set_path(mob* m, int x, int y)
{
    m->path_x[0] = static_cast<uint16_t>(x);
    m->path_y[0] = static_cast<uint16_t>(y);
    m->path_pos = 0;
    m->path_len = 1;
}

// Two players in a duel fight with each other.
bool duelling(const player* a, const player* b)
{
    return a->in_duel && b->in_duel && a->duel_target == static_cast<int16_t>(b->mob.id) &&
           b->duel_target == static_cast<int16_t>(a->mob.id);
}

// The duel fight ends for p. Outside a duel fight the partner slot and the
// stakes belong to an open duel screen or a request, which stay as they are:
// a fighter may have a duel screen open with someone else.
void end_duel(player* p)
{
    if (!p->in_duel) {
        return;
    }
    p->in_duel = 0;
    p->duel_count = 0;
    p->duel_target = -1;
}

// A prayer's boost of a level plus the style's term: the strongest prayer
// that is on decides.
int effective_level(const player* p, int skill, uint8_t best_style, int p15, int p10, int p5)
{
    int level = p->mob.stat_cur[skill];
    int term = p->combat_style == best_style ? 11 : p->combat_style == STYLE_CONTROLLED ? 9 : 8;
    if (p->prayers[p15]) {
        return static_cast<int>(level * 1.15 + term);
    }
    if (p->prayers[p10]) {
        return static_cast<int>(level * 1.1 + term);
    }
    if (p->prayers[p5]) {
        return static_cast<int>(level * 1.05 + term);
    }
    return level + term;
}

// The entry of a history with the oldest tick; the first of equal ones.
int oldest_entry(const uint64_t (&ticks)[PLAYER_ATTACK_HISTORY])
{
    int oldest = 0;
    for (int i = 1; i < PLAYER_ATTACK_HISTORY; i++) {
        if (ticks[i] < ticks[oldest]) {
            oldest = i;
        }
    }
    return oldest;
}

bool history_has(const int16_t (&ids)[PLAYER_ATTACK_HISTORY], int id)
{
    for (int16_t v : ids) {
        if (v == id) {
            return true;
        }
    }
    return false;
}

void send_formatted(player* p, const char* format, const char* text)
{
    char line[SYSTEM_MESSAGE_SIZE];
    std::snprintf(line, sizeof(line), format, text);
    player_send_message(p, line);
}

struct name_text {
    char text[32] = {};
};

name_text name_of(const player* p)
{
    name_text n;
    decode_username(p->username, n.text, sizeof(n.text));
    return n;
}

const char* npc_sound(const npc_config* config, bool hit)
{
    static constexpr const char* ARMOURED[] = {"chainmail", "sword", "battleaxe", "mace", "staff", "gobweap"};
    static constexpr const char* UNDEAD[] = {"ghost", "skeleton", "zombie"};
    const std::vector<entity_config>& entities = g_server.entity_configs;
    if (config != nullptr) {
        for (uint16_t sprite : config->sprites) {
            if (sprite >= entities.size() || entities[sprite].name == nullptr) {
                continue;
            }
            const char* name = entities[sprite].name;
            bool armoured = std::strstr(name, "plate") != nullptr;
            for (const char* word : ARMOURED) {
                armoured = armoured || strcasecmp(name, word) == 0;
            }
            if (armoured) {
                return hit ? "combat2b" : "combat2a";
            }
            for (const char* word : UNDEAD) {
                if (strcasecmp(name, word) == 0) {
                    return hit ? "combat3b" : "combat3a";
                }
            }
        }
    }
    return hit ? "combat1b" : "combat1a";
}

// A melee round of a player at an NPC on its tile; the NPC may die.
void round_against_npc(player* p, npc* n)
{
    int damage = mob_roll_hit(player_effective_attack(p), p->bonus_aim, n->mob.stat_cur[SKILL_DEFENCE], 0,
                              player_effective_strength(p), p->bonus_power);
    player_send_sound(p, damage == 0 ? npc_combat_sound_miss(n->config) : npc_combat_sound_hit(n->config));
    npc_damage(n, p, damage);
}

// A melee round of a player at another; the target may die.
void round_against_player(player* p, player* target)
{
    int damage = mob_roll_hit(player_effective_attack(p), p->bonus_aim, player_effective_defence(target),
                              target->bonus_armour, player_effective_strength(p), p->bonus_power);
    player_send_sound(p, damage == 0 ? "combat2a" : "combat2b");
    player_damage(target, p, damage);
}

// The rounds of a player already in combat.
void fight_round(player* p)
{
    server* s = p->mob.server;
    mob& m = p->mob;
    if (m.combat_npc != -1) {
        npc* n = npc_there(s, m.combat_npc);
        if (n == nullptr) {
            mob_combat_reset(&m);
            return;
        }
        if (!same_tile(&m, &n->mob)) {
            return;
        }
        if (!in_stance(&m)) {
            m.dir = MOB_DIR_COMBAT_RIGHT;
            if (!n->mob.moved) {
                n->mob.dir = MOB_DIR_COMBAT_LEFT;
            }
        }
        if (m.combat_delay > 0) {
            m.combat_delay--;
            return;
        }
        round_against_npc(p, n);
    } else if (m.combat_player != -1) {
        player* target = player_at(s, m.combat_player);
        if (target == nullptr) {
            mob_combat_reset(&m);
            return;
        }
        if (!same_tile(&m, &target->mob)) {
            return;
        }
        if (!in_stance(&m) && !m.moved) {
            m.dir = MOB_DIR_COMBAT_RIGHT;
            if (!target->mob.moved) {
                target->mob.dir = MOB_DIR_COMBAT_LEFT;
            }
        }
        if (m.combat_delay > 0) {
            m.combat_delay--;
            return;
        }
        round_against_player(p, target);
    } else {
        // A fight without an opponent would hold the player in its stance.
        mob_combat_reset(&m);
        return;
    }
    m.combat_rounds++;
    p->retreated = 0;
    m.combat_delay = COMBAT_DELAY;
}

// A player set to attack another but not yet fighting.
void approach_player(player* p)
{
    server* s = p->mob.server;
    mob& m = p->mob;
    player* target = player_at(s, m.combat_player);
    if (target == nullptr) {
        mob_combat_reset(&m);
        return;
    }
    // The script has its say on the attack only outside duels; without a
    // script the attack goes ahead.
    if (!player_can_attack(p, target) ||
        (!duelling(p, target) && s->lua != nullptr && !script_engine_attackplayer(s->lua, p, target))) {
        m.combat_player = -1;
        return;
    }
    // The script may have called the attack off on its own (a teleport lets
    // go of the target): a fight without an opponent must not start.
    if (m.combat_player != static_cast<int16_t>(target->mob.id)) {
        return;
    }
    if (p->projectile != nullptr) {
        player_shoot_player(p, p->projectile, target);
        return;
    }
    if (target->retreated) {
        clear_path(&m);
        mob_combat_reset(&m);
        return;
    }
    if (player_engage(p, &target->mob)) {
        player_set_skull(p, target);
        player_close_interfaces(target);
        target->mob.combat_delay = COMBAT_DELAY;
        player_cancel_actions(target);
        if (!target->in_duel) {
            player_send_message(target, "You are under attack!");
            player_send_sound(target, "underattack");
        }
        return;
    }
    if (path_done(&m) && !mob_within_range(&m, target->mob.x, target->mob.y, ENGAGE_RANGE)) {
        m.follow_player = static_cast<int16_t>(target->mob.id);
    }
}

// A player set to attack an NPC but not yet fighting.
void approach_npc(player* p)
{
    server* s = p->mob.server;
    mob& m = p->mob;
    npc* n = npc_there(s, m.combat_npc);
    if (n == nullptr) {
        mob_combat_reset(&m);
        return;
    }
    if (p->projectile != nullptr) {
        // The script may call the shot off (or free the NPC) first.
        if (s->lua != nullptr) {
            script_engine_rangenpc(s->lua, p, n);
            n = npc_there(s, m.combat_npc);
        }
        if (n != nullptr && p->projectile != nullptr) {
            player_shoot_npc(p, p->projectile, n);
        }
        return;
    }
    if (player_engage(p, &n->mob)) {
        n->mob.combat_delay = COMBAT_DELAY;
        m.combat_player = -1;
        if (s->lua != nullptr) {
            script_engine_attacknpc(s->lua, p, n);
        }
        return;
    }
    if (path_done(&m) && !mob_within_range(&m, n->mob.x, n->mob.y, ENGAGE_RANGE)) {
        m.approach_npc = static_cast<int16_t>(n->mob.id);
    }
}

// The NPC's melee round against the player on its tile; the player may die.
void npc_round(npc* n, player* p)
{
    mob& m = n->mob;
    if (!m.moved) {
        m.dir = MOB_DIR_COMBAT_LEFT;
    }
    const npc_config* config = n->config;
    if (m.combat_rounds > RETREAT_ROUNDS && config->retreat_hits != 0 &&
        m.stat_cur[SKILL_HITS] <= config->retreat_hits) {
        npc_retreat(n);
        return;
    }
    if (m.combat_delay > 0) {
        m.combat_delay--;
        return;
    }
    if (!p->prayers[PRAYER_PROTECT_MELEE]) {
        int damage = mob_roll_hit(m.stat_cur[SKILL_ATTACK], 0, player_effective_defence(p), p->bonus_armour,
                                  m.stat_cur[SKILL_STRENGTH], 0);
        player_send_sound(p, damage == 0 ? npc_combat_sound_miss(config) : npc_combat_sound_hit(config));
        player_damage(p, nullptr, damage);
    }
    m.combat_delay = COMBAT_DELAY;
    m.combat_rounds++;
}

// A hunting or retaliating NPC reaches its player: the fight starts when it
// stands beside it with a clear line.
void npc_engage(npc* n, player* p)
{
    mob& m = n->mob;
    mob& pm = p->mob;
    m.to_entity = 1;
    if (!mob_within_range(&m, pm.x, pm.y, 2)) {
        m.follow_player = static_cast<int16_t>(pm.id);
        return;
    }
    if (!mob_path_clear(&m, pm.x, pm.y, false)) {
        return;
    }
    server* s = m.server;
    if (s->lua != nullptr) {
        // The fight starts whatever the script answers, unless it took the
        // NPC away.
        uint16_t id = m.id;
        script_engine_attackbynpc(s->lua, p, n);
        if (s->npcs[id] != n) {
            return;
        }
        // Nor when it moved either side apart or let go of the player (a
        // teleport does both): the two would stand in a fight on two tiles.
        if (m.combat_player != static_cast<int16_t>(pm.id) || !mob_within_range(&m, pm.x, pm.y, 2)) {
            return;
        }
    }
    player_send_message(p, "You are under attack!");
    player_send_sound(p, "underattack");
    clear_path(&m);
    clear_path(&pm);
    m.follow_player = -1;
    m.approach_npc = -1;
    pm.follow_player = -1;
    pm.approach_npc = -1;
    player_close_interfaces(p);
    player_cancel_actions(p);
    m.in_combat = 1;
    m.combat_delay = 0;
    m.combat_rounds = 0;
    pm.in_combat = 1;
    pm.combat_player = -1;
    pm.combat_npc = static_cast<int16_t>(m.id);
    pm.combat_rounds = 0;
    pm.combat_delay = COMBAT_DELAY;
    pm.dir = MOB_DIR_COMBAT_RIGHT;
}

// A weapon's shot comes every fourth tick: false while the shooter waits.
bool weapon_ready(player* p)
{
    p->mob.dir = 1;
    if (p->shot_delay > 0) {
        p->shot_delay--;
        return false;
    }
    p->shot_delay = SHOT_DELAY;
    return true;
}

// A shooter stands still to shoot: no path, no walk target.
void stop_walking(player* p)
{
    p->retreated = 0;
    clear_path(&p->mob);
    p->mob.follow_player = -1;
    p->mob.approach_npc = -1;
}

// What both shots do before the hit: the shooter stops walking; a weapon's
// shot needs the target within range (else the shooter goes after it) and
// its turn; the line must be clear; a weapon uses up ammunition; "shoot"
// plays. The projectile that flies (the ammunition taken, for a weapon), or
// none when nothing is shot this tick.
const projectile_config* prepare_shot(player* p, const projectile_config* projectile, const mob* target)
{
    mob& m = p->mob;
    stop_walking(p);
    if (projectile->weapon) {
        if (projectile->range < mob_distance(&m, target->x, target->y)) {
            if (target->is_npc) {
                m.approach_npc = static_cast<int16_t>(target->id);
            } else {
                m.follow_player = static_cast<int16_t>(target->id);
            }
            return nullptr;
        }
        if (!weapon_ready(p)) {
            return nullptr;
        }
    }
    if (!mob_path_clear(&m, target->x, target->y, true)) {
        player_send_message(p, "I can't get a clear shot from here");
        clear_path(&m);
        mob_combat_reset(&m);
        return nullptr;
    }
    if (projectile->weapon && p->projectile != nullptr) {
        const projectile_config* found = player_take_ammo(p, target);
        if (found == nullptr) {
            clear_path(&m);
            mob_combat_reset(&m);
            return nullptr;
        }
        p->projectile = found;
        projectile = found;
    }
    player_send_sound(p, "shoot");
    return projectile;
}

// The shot's damage against the defence and armour given: a weapon rolls
// with the ranged level (plus 8) for attack and power; another projectile
// with power does up to (power + 5) / 10; one without does none.
int shot_damage(player* p, const projectile_config* projectile, int defence, int armour)
{
    if (projectile->weapon) {
        int level = p->mob.stat_cur[SKILL_RANGED] + RANGED_LEVEL_BONUS;
        return mob_roll_hit(level, projectile->aim, defence, armour, level, projectile->power);
    }
    if (projectile->power != 0) {
        return static_cast<int>((projectile->power + 5) * server_random(p->mob.server) / 10);
    }
    return 0;
}

} // namespace

int mob_roll_hit(int attack, int aim, int defence, int armour, int power, int power_bonus)
{
    server* s = &g_server;
    double r1 = server_random(s);
    double r2 = server_random(s);
    auto a = static_cast<int64_t>(attack * static_cast<double>(aim + ROLL_BONUS_BASE) * r1);
    auto d = static_cast<int64_t>(defence * static_cast<double>(armour + ROLL_BONUS_BASE) * r2);
    if (a <= d) {
        return 0;
    }
    double r3 = server_random(s);
    return static_cast<int>((power * static_cast<double>(power_bonus + ROLL_BONUS_BASE) * r3 + 320) / 640);
}

int player_effective_attack(const player* p)
{
    return effective_level(p, SKILL_ATTACK, STYLE_ACCURATE, PRAYER_ATTACK_15, PRAYER_ATTACK_10, PRAYER_ATTACK_5);
}

int player_effective_strength(const player* p)
{
    return effective_level(p, SKILL_STRENGTH, STYLE_AGGRESSIVE, PRAYER_STRENGTH_15, PRAYER_STRENGTH_10,
                           PRAYER_STRENGTH_5);
}

int player_effective_defence(const player* p)
{
    return effective_level(p, SKILL_DEFENCE, STYLE_DEFENSIVE, PRAYER_DEFENCE_15, PRAYER_DEFENCE_10,
                           PRAYER_DEFENCE_5);
}

bool player_can_attack(player* attacker, player* target)
{
    if (duelling(attacker, target)) {
        return true;
    }
    int level = mob_wilderness_level(&target->mob);
    if (level < 1) {
        player_send_message(attacker, "You can't attack other players here. Move to the wilderness");
        return false;
    }
    if (std::abs(attacker->combat_level - target->combat_level) > level) {
        if (level == 1) {
            player_send_message(attacker, "You can only attack players within 1 level of your own here");
        } else {
            char line[96];
            std::snprintf(line, sizeof(line), "You can only attack players within %d levels of your own here",
                          level);
            player_send_message(attacker, line);
        }
        player_send_message(attacker, "Move further into the wilderness for less restrictions");
        return false;
    }
    return true;
}

bool player_engage(player* attacker, mob* target)
{
    mob& m = attacker->mob;
    if (target->in_combat) {
        player_send_message(attacker, "I can't get close enough");
        clear_path(&m);
        mob_combat_reset(&m);
        return false;
    }
    if (!mob_within_range(&m, target->x, target->y, ENGAGE_RANGE)) {
        return false;
    }
    if (!mob_path_clear(&m, target->x, target->y, false)) {
        if (path_done(&m)) {
            player_send_message(attacker, "I can't get close enough");
            mob_combat_reset(&m);
        }
        return false;
    }
    if (same_tile(&m, target)) {
        m.dir = MOB_DIR_COMBAT_RIGHT;
        clear_path(&m);
    } else {
        set_path(&m, target->x, target->y);
        m.to_entity = 1;
    }
    clear_path(target);
    m.follow_player = -1;
    m.approach_npc = -1;
    target->follow_player = -1;
    target->approach_npc = -1;
    player_close_interfaces(attacker);
    player_cancel_actions(attacker);
    if (target->moved) {
        return false;
    }
    m.in_combat = 1;
    m.combat_delay = 0;
    m.combat_rounds = 0;
    target->in_combat = 1;
    target->combat_player = static_cast<int16_t>(m.id);
    target->combat_npc = -1;
    target->combat_rounds = 0;
    target->dir = MOB_DIR_COMBAT_LEFT;
    return true;
}

void player_set_skull(player* attacker, player* target)
{
    if (target != nullptr) {
        if (duelling(attacker, target)) {
            return;
        }
        uint64_t now = attacker->mob.server->tick;
        int i = oldest_entry(attacker->attacked_ticks);
        attacker->attacked_ids[i] = static_cast<int16_t>(target->mob.id);
        attacker->attacked_ticks[i] = now;
        int j = oldest_entry(target->attacked_by_ticks);
        target->attacked_by_ids[j] = static_cast<int16_t>(attacker->mob.id);
        target->attacked_by_ticks[j] = now;
        if (history_has(attacker->attacked_by_ids, target->mob.id) ||
            history_has(target->attacked_ids, attacker->mob.id)) {
            return; // the target attacked first
        }
    }
    attacker->skull_timer = SKULL_TICKS;
    if (!attacker->skulled) {
        attacker->skulled = 1;
        attacker->appearance_changed = 1;
    }
}

void player_process_combat(player* p)
{
    mob& m = p->mob;
    if (m.in_combat) {
        fight_round(p);
    } else if (m.combat_player != -1) {
        approach_player(p);
    } else if (m.combat_npc != -1) {
        approach_npc(p);
    }
}

void npc_process_combat(npc* n)
{
    mob& m = n->mob;
    if (m.combat_player == -1) {
        return;
    }
    player* p = player_at(m.server, m.combat_player);
    if (p == nullptr) {
        mob_combat_reset(&m);
        return;
    }
    if (m.in_combat) {
        if (!p->mob.in_combat) {
            mob_combat_reset(&m);
            return;
        }
        p->hunted_by = -1;
        m.follow_player = -1;
        if (same_tile(&m, &p->mob)) {
            npc_round(n, p);
        }
        return;
    }
    if (p->retreated) {
        return;
    }
    if (!p->mob.in_combat) {
        npc_engage(n, p);
        return;
    }
    // Its player is busy with someone else.
    p->hunted_by = -1;
    clear_path(&m);
    mob_combat_reset(&m);
}

void player_shoot_npc(player* p, const projectile_config* projectile, npc* n)
{
    DHC_ASSERT(p != nullptr);
    DHC_ASSERT(projectile != nullptr);
    server* s = p->mob.server;
    projectile = prepare_shot(p, projectile, &n->mob);
    if (projectile == nullptr) {
        return;
    }
    int damage = shot_damage(p, projectile, n->mob.stat_cur[SKILL_DEFENCE], 0);
    if (projectile->weapon) {
        if (s->ranged_xp_per_hit) {
            if (damage > 0) {
                stat_advance(p, SKILL_RANGED, RANGED_XP_PER_DAMAGE * damage, 0);
            }
        } else if (damage >= n->mob.stat_cur[SKILL_HITS]) {
            stat_advance(p, SKILL_RANGED, mob_kill_xp(&n->mob) * KILL_XP_RANGED_FACTOR, 0);
        }
    }
    auto target_id = static_cast<int16_t>(n->mob.id);
    if (projectile->power != 0) {
        npc_damage(n, p, damage); // the death may run the script: n is not read again
    }
    p->shot_sprite = projectile->sprite;
    p->shot_npc = target_id;
    p->shot_player = -1;
}

void player_shoot_player(player* p, const projectile_config* projectile, player* target)
{
    DHC_ASSERT(p != nullptr);
    DHC_ASSERT(target != nullptr);
    DHC_ASSERT(projectile != nullptr);
    if (target->prayers[PRAYER_PROTECT_MISSILES]) {
        stop_walking(p);
        player_send_message(p, "Player has a protection from missiles prayer active!");
        p->mob.combat_player = -1;
        return;
    }
    projectile = prepare_shot(p, projectile, &target->mob);
    if (projectile == nullptr) {
        return;
    }
    player_set_skull(p, target);
    int damage = shot_damage(p, projectile, player_effective_defence(target), target->bonus_armour);
    if (projectile->weapon && damage > 0) {
        stat_advance(p, SKILL_RANGED, RANGED_XP_PER_DAMAGE * damage, 0);
    }
    if (projectile->power != 0) {
        player_damage(target, p, damage);
    }
    p->shot_sprite = projectile->sprite;
    p->shot_player = static_cast<int16_t>(target->mob.id);
    p->shot_npc = -1;
    send_formatted(target, "Warning! %s is shooting at you!", name_of(p).text);
}

const projectile_config* player_take_ammo(player* p, const mob* target)
{
    DHC_ASSERT(p->projectile != nullptr);
    server* s = p->mob.server;
    const char* kind = p->projectile->name;
    for (size_t i = s->projectile_configs.size(); i-- > 0;) {
        const projectile_config& c = s->projectile_configs[i];
        if (kind == nullptr || c.name == nullptr || c.ammunition == nullptr || strcasecmp(c.name, kind) != 0) {
            continue;
        }
        // Ammunition named by no item cannot be held.
        const item_config* ammo = server_find_item_config(s, c.ammunition);
        if (ammo == nullptr || !inv_held_by_name(p, c.ammunition, 1)) {
            continue;
        }
        inv_remove_by_name(p, c.ammunition, 1);
        if (server_random(s) < 0.5) {
            return &c;
        }
        // Only an arrow of the world list grows: a fixed map item would
        // come back with the extra arrow after every respawn.
        ground_item* lying = zone_find_item(p, target->x, target->y, ammo->id);
        if (lying != nullptr && !lying->respawns) {
            lying->amount++;
        } else {
            server_add_ground_item(s, p, target->x, target->y, ammo->id, 1, AMMO_LIFETIME);
        }
        return &c;
    }
    player_send_sound(p, "outofammo");
    player_send_message(p, "I've run out of ammo!");
    p->mob.combat_player = -1;
    p->mob.combat_npc = -1;
    return nullptr;
}

int player_retreat(player* p)
{
    server* s = p->mob.server;
    mob& m = p->mob;
    if (m.combat_player != -1) {
        if (player* o = player_at(s, m.combat_player)) {
            if (o->mob.combat_rounds < RETREAT_ROUNDS) {
                player_send_message(p, "You can't retreat during the first 3 rounds of combat");
                return -1;
            }
            if (p->in_duel && p->duel_no_retreat) {
                player_send_message(p, "You cannot retreat from this duel!");
                return -1;
            }
            player_send_message(o, "Your opponent is retreating!");
            player_send_sound(o, "retreat");
            clear_path(&o->mob);
            if (o->duel_target == static_cast<int16_t>(m.id)) {
                end_duel(o);
            }
            mob_combat_reset(&o->mob);
        }
    } else if (m.combat_npc != -1) {
        if (npc* n = npc_there(s, m.combat_npc)) {
            if (n->mob.combat_rounds < RETREAT_ROUNDS) {
                player_send_message(p, "You can't retreat during the first 3 rounds of combat");
                return -1;
            }
            clear_path(&n->mob);
            mob_combat_reset(&n->mob);
            if (n->config->aggression > 1 && n->mob.stat_cur[SKILL_HITS] > n->config->retreat_hits) {
                n->mob.combat_player = static_cast<int16_t>(m.id);
                n->mob.follow_player = static_cast<int16_t>(m.id);
                p->hunted_by = static_cast<int16_t>(n->mob.id);
            }
        }
    }
    p->retreated = RETREAT_TICKS;
    end_duel(p);
    mob_combat_reset(&m);
    player_send_sound(p, "retreat");
    return 0;
}

void player_damage(player* p, player* attacker, int amount)
{
    mob& m = p->mob;
    if (amount >= m.stat_cur[SKILL_HITS]) {
        player_die(p, attacker);
        return;
    }
    m.damage = static_cast<uint8_t>(amount);
    m.stat_cur[SKILL_HITS] = static_cast<uint8_t>(m.stat_cur[SKILL_HITS] - amount);
    m.last_hit_tick = m.server->tick;
}

void npc_damage(npc* n, player* attacker, int amount)
{
    mob& m = n->mob;
    if (n->respawn_timer != 0) {
        return; // dead and waiting to come back: nothing left to hit
    }
    if (amount >= m.stat_cur[SKILL_HITS]) {
        m.stat_cur[SKILL_HITS] = 0;
        npc_die(n, attacker);
        return;
    }
    if (attacker != nullptr && m.stat_cur[SKILL_HITS] > n->config->retreat_hits && m.combat_player == -1) {
        m.combat_player = static_cast<int16_t>(attacker->mob.id);
        m.follow_player = static_cast<int16_t>(attacker->mob.id);
    }
    m.damage = static_cast<uint8_t>(amount);
    m.stat_cur[SKILL_HITS] = static_cast<uint8_t>(m.stat_cur[SKILL_HITS] - amount);
    m.last_hit_tick = m.server->tick;
}

const char* npc_combat_sound_miss(const npc_config* config)
{
    return npc_sound(config, false);
}

const char* npc_combat_sound_hit(const npc_config* config)
{
    return npc_sound(config, true);
}

void player_process_poison(player* p)
{
    if (p->poison_immunity > 0) {
        p->poison = 0;
        p->poison_immunity--;
        return;
    }
    if (p->poison == 0) {
        return;
    }
    if (p->poison_delay > 0) {
        p->poison_delay--;
    } else {
        p->poison_delay = POISON_FADE_ROUNDS;
        p->poison--;
        if (p->poison == 0) {
            return;
        }
    }
    char line[96];
    std::snprintf(line, sizeof(line),
                  "@gr3@You @gr2@are @gr1@poisioned! @gr2@You @gr3@lose @gr2@%d @gr1@health.", p->poison);
    player_send_message(p, line);
    player_damage(p, nullptr, p->poison);
}
