#include "magic.h"

#include <cstdio>

#include "inventory.h"
#include "player.h"
#include "protocol/outgoing.h"
#include "server.h"
#include "server_world.h"
#include "stat.h"
#include "util.h"

namespace {

constexpr int STAFF_NAMES_PER_ELEMENT = 3;

// The staves that stand in for reagents 31 to 34, tried in this order.
constexpr const char* ELEMENT_STAVES[REAGENT_EARTH - REAGENT_FIRE + 1][STAFF_NAMES_PER_ELEMENT] = {
    {"staff of fire", "battlestaff of fire", "enchanted battlestaff of fire"},
    {"staff of water", "battlestaff of water", "enchanted battlestaff of water"},
    {"staff of air", "battlestaff of air", "enchanted battlestaff of air"},
    {"staff of earth", "battlestaff of earth", "enchanted battlestaff of earth"},
};

constexpr int FAIL_BASE_CHANCE = 50;         // percent at the spell's own level
constexpr int FAIL_CHANCE_PER_LEVEL = 5;     // percent per level above it

bool wears_staff_for(const player* p, uint16_t item)
{
    if (item < REAGENT_FIRE || item > REAGENT_EARTH) {
        return false;
    }
    for (const char* name : ELEMENT_STAVES[item - REAGENT_FIRE]) {
        if (inv_worn_by_name(p, name)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool player_has_reagents(const player* p, const spell_config* spell)
{
    if (p->mob.server->skip_reagents) {
        return true;
    }
    int count = spell->reagent_count < MAX_SPELL_REAGENTS ? spell->reagent_count : MAX_SPELL_REAGENTS;
    for (int i = 0; i < count; i++) {
        const spell_reagent& reagent = spell->reagents[i];
        if (wears_staff_for(p, reagent.item)) {
            continue;
        }
        // An item the definitions do not know (CONFIG_NONE from the reader)
        // cannot be in any inventory.
        if (server_item_config(p->mob.server, reagent.item) == nullptr ||
            !inv_held(p, reagent.item, reagent.amount)) {
            return false;
        }
    }
    return true;
}

// The roll fails when 100 x r exceeds the chance, so a caster ten levels
// above the spell (chance 100 or more) never fails.
bool player_can_cast(player* p, const spell_config* spell)
{
    DHC_ASSERT(spell != nullptr);
    int magic = p->mob.stat_cur[SKILL_MAGIC];
    if (magic < spell->level || !player_has_reagents(p, spell)) {
        return false;
    }
    if (p->mob.server->spell_timer && p->spell_delay != 0) {
        char text[96];
        std::snprintf(text, sizeof(text), "You need to wait %d seconds before you can cast another spell",
                      (p->spell_delay + 1) * TICK_LENGTH_MS / 1000);
        player_send_message(p, text);
        return false;
    }
    int chance = (magic - spell->level) * FAIL_CHANCE_PER_LEVEL + FAIL_BASE_CHANCE + p->bonus_magic;
    if (100.0 * server_random(p->mob.server) > chance) {
        player_send_sound(p, "spellfail");
        player_send_message(p, "The spell fails! You may try again in 20 seconds");
        p->spell_delay = SPELL_DELAY_FAILED;
        return false;
    }
    p->spell_delay = SPELL_DELAY_CAST;
    return true;
}
