/*
 * Turns experience into levels and moves current stats up and down around their base levels.
 * stat_init_xp_table must run before stat_advance, which looks levels up in the table built there.
 * A kill flows from mob_kill_xp through player_give_kill_xp into stat_advance, which raises base
 * and current level together, tells the player and refreshes the combat level. stat_add, stat_sub
 * and stat_heal change only the current level and send nothing themselves, while the player
 * restore functions move one point at a time and send each change.
 */
#include "stat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "player.h"
#include "prayer.h"
#include "protocol/outgoing.h"
#include "server.h"
#include "server_world.h"
#include "util.h"

namespace {

// A level worked out in a wider type, held inside the byte it is kept in.
uint8_t level_of(int64_t level)
{
    // Clamped before the cast: -3 becomes 0, where the bare cast would give 253.
    return static_cast<uint8_t>(std::clamp<int64_t>(level, 0, STAT_LEVEL_MAX));
}

constexpr int32_t XP_TABLE_MASK = 0x0ffffffc;    // entries drop the two low and four high bits
constexpr int64_t GAIN_LIMIT = int64_t{1} << 31; // a gain this large hits the cap or the floor

// Entry i holds the experience at which level i + 1 begins; entry 0 is not used by the lookup.
std::array<int32_t, XP_TABLE_SIZE> xp_table = {};
bool xp_table_built = false;

// Keeps an intermediate gain where a product with a 32-bit multiplier cannot
// overflow; a gain past the limit ends at the experience cap or floor anyway.
int64_t clamp_gain(int64_t gain)
{
    // The limit of 2^31 times the largest 32-bit multiplier is 2^63 - 2^31, which still fits in
    // int64_t.
    return gain > GAIN_LIMIT ? GAIN_LIMIT : gain < -GAIN_LIMIT ? -GAIN_LIMIT : gain;
}

// Hitpoints and prayer return to base without the "returned to normal" line.
bool announces_return(int stat)
{
    return stat != SKILL_HITS && stat != SKILL_PRAYER;
}

void raise_hits(player* p)
{
    if (p->mob.stat_cur[SKILL_HITS] < p->mob.stat_base[SKILL_HITS]) {
        p->mob.stat_cur[SKILL_HITS]++;
        player_send_stat(p, SKILL_HITS);
    }
}

} // namespace

void stat_init_xp_table()
{
    int32_t sum = 0;
    xp_table[0] = 0;
    for (int level = 1; level < XP_TABLE_SIZE; level++) {
        // Each term is truncated before it is added, and sum itself stays unmasked so the dropped
        // bits do not build up. Level 1 adds 332 and stores 332; level 2 adds 367, making 699, and
        // stores 696.
        sum += static_cast<int32_t>(level + 300.0 * std::pow(2.0, level / 7.0));
        xp_table[level] = sum & XP_TABLE_MASK;
    }
    xp_table_built = true;
}

const std::array<int32_t, XP_TABLE_SIZE>& stat_xp_table()
{
    return xp_table;
}

int stat_level_for_xp(int32_t xp)
{
    DHC_ASSERT(xp_table_built);
    int level = 1;
    // Stops at the first entry not reached: 331 experience is level 1, 332 is level 2.
    for (int i = 1; i < XP_TABLE_SIZE && xp >= xp_table[i]; i++) {
        level++;
    }
    return level < MAX_STAT_LEVEL ? level : MAX_STAT_LEVEL;
}

bool stat_is_combat(int stat)
{
    // Depends on the order of the skill ids; stat_advance recomputes the combat level only for
    // these.
    return stat < 7;
}

void stat_advance(player* p, int stat, int32_t amount, int32_t per_level)
{
    DHC_ASSERT(stat >= 0);
    DHC_ASSERT(stat < MAX_SKILL_ID);
    const server* s = p->mob.server;
    int old_base = p->mob.stat_base[stat];

    // An amount of 100 with 5 per level at base 10 gives 150; multipliers of 2 and 3 make it 900.
    int64_t gain = clamp_gain(int64_t{amount} + int64_t{per_level} * old_base);
    gain = clamp_gain(gain * static_cast<int64_t>(s->xp_multiplier));
    gain = clamp_gain(gain * static_cast<int64_t>(p->xp_multiplier));
    int64_t xp = int64_t{p->xp[stat]} + gain;
    p->xp[stat] = static_cast<int32_t>(xp >= MAX_XP ? MAX_XP : xp < 0 ? 0 : xp);

    int level = stat_level_for_xp(p->xp[stat]);
    // Lost experience never lowers the base level; only the new experience is sent.
    if (level <= old_base) {
        player_send_stat_xp(p, stat);
        return;
    }
    int gained = level - old_base;
    char text[64];
    std::snprintf(text, sizeof(text), "@gre@You just advanced %d %s level!", gained,
                  SKILL_NAMES[stat]);
    player_send_sound(p, "advance");
    player_send_message(p, text);
    // Adds the levels gained instead of copying the base, so a drain or boost survives: 35 of 40
    // becomes 37 of 42.
    p->mob.stat_cur[stat] = level_of(int64_t{p->mob.stat_cur[stat]} + gained);
    p->mob.stat_base[stat] = static_cast<uint8_t>(level);
    player_send_stat(p, stat);
    if (stat_is_combat(stat)) {
        player_update_combat_level(p);
    }
}

void player_update_combat_level(player* p)
{
    const uint8_t* base = p->mob.stat_base;
    int attack = base[SKILL_ATTACK];
    int defence = base[SKILL_DEFENCE];
    int strength = base[SKILL_STRENGTH];
    int hits = base[SKILL_HITS];
    int ranged = base[SKILL_RANGED];
    int prayer = base[SKILL_PRAYER];
    int magic = base[SKILL_MAGIC];

    double level;
    // The larger of melee and ranged counts, a tie going to ranged. With all seven at 40, 60 is
    // below 80, so the level is 40 + 10 = 50.
    if (static_cast<int>(1.5 * ranged) < attack + strength) {
        level = 0.25 * (attack + strength + defence + hits) + 0.125 * (prayer + magic);
    } else {
        level = 0.375 * ranged + 0.25 * (defence + hits) + 0.125 * (prayer + magic);
    }
    auto combat = static_cast<uint8_t>(static_cast<int>(level));
    if (combat != p->combat_level) {
        p->combat_level = combat;
        p->appearance_changed = 1;
    }
}

bool stat_random(const mob* m, int stat, int low, int high)
{
    DHC_ASSERT(m != nullptr);
    DHC_ASSERT(stat >= 0);
    DHC_ASSERT(stat < MAX_SKILL_ID);
    int64_t level = m->stat_cur[stat];
    // Runs in a line from low + 1 at level 1 to high + 1 at level 99. At level 50 with low 50 and
    // high 200 it is 25 + 100 + 1 = 126, so rolls of 0 to 126 succeed.
    int64_t chance = int64_t{low} * (99 - level) / 98 + int64_t{high} * (level - 1) / 98 + 1;
    double r = server_random(m->server);
    return chance >= static_cast<int64_t>(256.0 * r);
}

void stat_add(mob* m, int stat, int amount, int percent)
{
    DHC_ASSERT(stat >= 0);
    DHC_ASSERT(stat < MAX_SKILL_ID);
    int64_t base = m->stat_base[stat];
    int64_t cur = m->stat_cur[stat];
    int64_t extra = base * percent / 100;
    // Starting from no higher than base keeps repeated boosts from stacking: base 40 with +3 and
    // 10% gives 47 however often it is applied.
    int64_t from = cur > base ? base : cur;
    m->stat_cur[stat] = level_of(from + amount + extra);
}

void stat_sub(mob* m, int stat, int amount, int percent)
{
    DHC_ASSERT(stat >= 0);
    DHC_ASSERT(stat < MAX_SKILL_ID);
    int64_t cur = m->stat_cur[stat];
    // The percentage is of the current level, not the base as in stat_add: 50 less 2 and 10% is
    // 43.
    int64_t level = cur - amount - cur * percent / 100;
    m->stat_cur[stat] = level_of(level);
}

void stat_heal(mob* m, int stat, int amount, int percent)
{
    DHC_ASSERT(stat >= 0);
    DHC_ASSERT(stat < MAX_SKILL_ID);
    int64_t base = m->stat_base[stat];
    int64_t cur = m->stat_cur[stat];
    int64_t extra = base * percent / 100;
    int64_t level;
    // A lowered stat stops at base, and a raised one is never raised further. With base 40, +5 and
    // 10%, 38 becomes 40 and 45 stays 45.
    if (cur <= base) {
        level = std::min(base, cur + amount + extra);
    } else {
        level = std::min(cur, base + amount + extra);
    }
    m->stat_cur[stat] = level_of(level);
}

bool stat_is_up(const mob* m, int stat)
{
    DHC_ASSERT(stat >= 0);
    DHC_ASSERT(stat < MAX_SKILL_ID);
    return m->stat_cur[stat] > m->stat_base[stat];
}

bool stat_is_down(const mob* m, int stat)
{
    DHC_ASSERT(stat >= 0);
    DHC_ASSERT(stat < MAX_SKILL_ID);
    return m->stat_cur[stat] < m->stat_base[stat];
}

void player_stat_restored(player* p, int stat)
{
    DHC_ASSERT(stat >= 0);
    DHC_ASSERT(stat < MAX_SKILL_ID);
    // Expects the caller to have changed the stat already; a step that still leaves it off base
    // sends the number without the message.
    if (announces_return(stat) && p->mob.stat_cur[stat] == p->mob.stat_base[stat]) {
        char text[64];
        std::snprintf(text, sizeof(text), "Your %s ability has returned to normal",
                      SKILL_NAMES[stat]);
        player_send_message(p, text);
    }
    player_send_stat(p, stat);
}

void player_restore_lowered(player* p)
{
    for (int i = 0; i < MAX_SKILL_ID; i++) {
        if (announces_return(i) && p->mob.stat_cur[i] < p->mob.stat_base[i]) {
            p->mob.stat_cur[i]++;
            player_stat_restored(p, i);
        }
    }
}

void player_normalise_stats(player* p)
{
    for (int i = 0; i < MAX_SKILL_ID; i++) {
        if (p->mob.stat_cur[i] > p->mob.stat_base[i]) {
            p->mob.stat_cur[i]--;
            player_stat_restored(p, i);
        }
    }
    // These tests are the reverse of those in player_prayer_restore, so with a prayer on, its
    // restoring is left to that function.
    if (!p->prayers[PRAYER_RESTORE_HITS]) {
        raise_hits(p);
    }
    if (!p->prayers[PRAYER_RESTORE_STATS]) {
        player_restore_lowered(p);
    }
}

void player_prayer_restore(player* p)
{
    if (p->prayers[PRAYER_RESTORE_HITS]) {
        raise_hits(p);
    }
    if (p->prayers[PRAYER_RESTORE_STATS]) {
        player_restore_lowered(p);
    }
}

int mob_kill_xp(const mob* m)
{
    int sum = m->stat_base[SKILL_HITS] +
              2 * (m->stat_base[SKILL_ATTACK] + m->stat_base[SKILL_DEFENCE] + m->stat_base[SKILL_STRENGTH]);
    // Divides before doubling, so sums of 70 to 76 all give 40.
    return sum / 7 * 2 + 20;
}

void player_give_kill_xp(player* p, const mob* killed)
{
    DHC_ASSERT(killed != nullptr);
    int32_t xp = mob_kill_xp(killed);
    switch (p->combat_style) {
    // Each known style hands out three shares: a kill worth 40 gives 40 to each of three skills or
    // 120 to one. Hitpoints get one share more, even for an unknown style.
    case STYLE_CONTROLLED:
        stat_advance(p, SKILL_ATTACK, xp, 0);
        stat_advance(p, SKILL_DEFENCE, xp, 0);
        stat_advance(p, SKILL_STRENGTH, xp, 0);
        break;
    case STYLE_AGGRESSIVE:
        stat_advance(p, SKILL_STRENGTH, 3 * xp, 0);
        break;
    case STYLE_ACCURATE:
        stat_advance(p, SKILL_ATTACK, 3 * xp, 0);
        break;
    case STYLE_DEFENSIVE:
        stat_advance(p, SKILL_DEFENCE, 3 * xp, 0);
        break;
    default:
        break;
    }
    stat_advance(p, SKILL_HITS, xp, 0);
}
