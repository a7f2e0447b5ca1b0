#include "prayer.h"

#include "player.h"
#include "protocol/outgoing.h"
#include "server.h"

namespace {

// Prayers of which only one may be on: defence, strength and attack boosts.
constexpr int PRAYER_GROUPS[3][3] = {{2, 5, 11}, {1, 4, 10}, {0, 3, 9}};

const prayer_config* prayer_def(int number)
{
    if (number < 0 || number >= MAX_PRAYERS) {
        return nullptr;
    }
    return server_prayer_config(&g_server, number);
}

// Sum of the drain values of the prayers that are on.
uint16_t total_drain(const player* p)
{
    unsigned sum = 0;
    for (int i = 0; i < MAX_PRAYERS; i++) {
        const prayer_config* config = prayer_def(i);
        if (p->prayers[i] && config != nullptr) {
            sum += config->drain;
        }
    }
    return static_cast<uint16_t>(sum);
}

} // namespace

void player_prayer_on(player* p, int number)
{
    const prayer_config* config = prayer_def(number);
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
    const prayer_config* config = prayer_def(number);
    if (config == nullptr || !p->prayers[number]) {
        return;
    }
    p->drain_counter = 0;
    p->drain_threshold = 0;
    p->prayer_drain = p->prayer_drain > config->drain ? static_cast<uint16_t>(p->prayer_drain - config->drain) : 0;
    p->prayers[number] = 0;
    p->prayers_changed = 1;
}
