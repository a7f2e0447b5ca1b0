#include "prayer.h"

#include "player.h"
#include "protocol/outgoing.h"
#include "server.h"
#include "stat.h"

namespace {

// Prayers of which only one may be on: defence, strength and attack boosts.
constexpr int PRAYER_GROUPS[3][3] = {
    {PRAYER_ATTACK_5, PRAYER_ATTACK_10, PRAYER_ATTACK_15},
    {PRAYER_STRENGTH_5, PRAYER_STRENGTH_10, PRAYER_STRENGTH_15},
    {PRAYER_DEFENCE_5, PRAYER_DEFENCE_10, PRAYER_DEFENCE_15},
};
constexpr double DRAIN_BONUS_FACTOR = 0.0315; // share of the drain each prayer bonus point takes off
constexpr int DRAIN_PER_POINT = 60;           // drain that makes one point per run

const prayer_config* prayer_def(const player* p, int number)
{
    if (number < 0 || number >= MAX_PRAYERS) {
        return nullptr;
    }
    return server_prayer_config(p->mob.server, number);
}

// Sum of the drain values of the prayers that are on.
uint16_t total_drain(const player* p)
{
    unsigned sum = 0;
    for (int i = 0; i < MAX_PRAYERS; i++) {
        const prayer_config* config = prayer_def(p, i);
        if (p->prayers[i] && config != nullptr) {
            sum += config->drain;
        }
    }
    return static_cast<uint16_t>(sum);
}

} // namespace

void player_prayer_on(player* p, int number)
{
    const prayer_config* config = prayer_def(p, number);
    if (p->mob.stat_cur[SKILL_PRAYER] == 0 || config == nullptr ||
        p->mob.stat_base[SKILL_PRAYER] < config->level) {
        return;
    }
    if (p->in_duel && p->duel_no_prayer) {
        player_send_message(p, "@yel@Prayers cannot be used during this duel!");
        p->prayers_changed = 1; // the client switched it on already
        return;
    }
    for (const auto& group : PRAYER_GROUPS) {
        for (int member : group) {
            if (member != number) {
                continue;
            }
            for (int other : group) {
                p->prayers[other] = 0;
            }
        }
    }
    p->prayers[number] = 1;
    p->drain_counter = 0;
    p->drain_threshold = 0;
    p->prayer_drain = total_drain(p);
    p->prayers_changed = 1;
}

void player_prayer_off(player* p, int number)
{
    const prayer_config* config = prayer_def(p, number);
    if (config == nullptr || !p->prayers[number]) {
        return;
    }
    p->drain_counter = 0;
    p->drain_threshold = 0;
    p->prayer_drain = p->prayer_drain > config->drain ? static_cast<uint16_t>(p->prayer_drain - config->drain) : 0;
    p->prayers[number] = 0;
    p->prayers_changed = 1;
}

void player_prayers_off(player* p)
{
    bool any = false;
    for (uint8_t on : p->prayers) {
        any = any || on != 0;
    }
    if (!any) {
        return;
    }
    for (uint8_t& on : p->prayers) {
        on = 0;
    }
    p->drain_counter = 0;
    p->drain_threshold = 0;
    p->prayer_drain = 0;
    p->prayers_changed = 1;
}

// The counter is compared before it rises, so after a point went the next
// one goes threshold + 1 runs later.
void player_drain_prayer(player* p)
{
    double drain = p->prayer_drain;
    auto effective = static_cast<int64_t>(drain - DRAIN_BONUS_FACTOR * p->bonus_prayer * drain);
    if (effective < 1) {
        return;
    }
    if (p->drain_counter < p->drain_threshold) {
        p->drain_counter++;
        return;
    }
    int64_t points = effective >= DRAIN_PER_POINT ? effective / DRAIN_PER_POINT : 1;
    uint8_t& level = p->mob.stat_cur[SKILL_PRAYER];
    if (points < level) {
        level = static_cast<uint8_t>(level - points);
    } else {
        player_send_message(p, "You have run out of prayer points. Return to a church to recharge");
        level = 0;
        player_prayers_off(p);
    }
    player_send_stat(p, SKILL_PRAYER);
    p->drain_counter = 0;
    p->drain_threshold = effective < DRAIN_PER_POINT ? static_cast<uint64_t>(DRAIN_PER_POINT / effective) : 0;
}
