/*
 * Carries a duel from request to payout: two players who have asked each other get a stake screen,
 * then a confirmation screen, then a fight that ends by death or by being called off. The tie
 * between them is mutual, each side's duel_target holding the other's id, and nearly every step
 * checks both directions before touching the partner. Stakes are only a list of ids and amounts;
 * the items stay in the inventory, so they are checked again on the way and removed only at
 * payout. The screen steps lean on the trade code through DUEL_OFFER, and a change of rules puts
 * both sides back to the open state.
 */
#include "duel.h"

#include <cstdio>
#include <cstring>

#include "codec.h"
#include "contacts.h"
#include "inventory.h"
#include "mob.h"
#include "player.h"
#include "prayer.h"
#include "protocol/outgoing.h"
#include "server.h"
#include "server_world.h"
#include "trade.h"

namespace {

constexpr const char* RUNE_MARK = "-Rune";   // in the first name of every rune
constexpr const char* WORN_STAYS = "A worn item cannot be taken off: the duel is called off";
constexpr const char* CALLED_OFF = "The duel has been called off";
constexpr const char* STAKE_LOCKED = "That item is staked in your duel";
// Used twice in duel_process: as the age a hit may have, and as the count of idle calls allowed
// after that. With a last hit at tick 100, no melee and one call a tick, ticks 100 to 120 count as
// fighting, 121 to 140 raise the idle count to 20, and 141 ends the duel.
constexpr uint8_t DUEL_ENGAGE_TICKS = 20;    // a running duel without a blow for this long ends
constexpr const char* RUNES_STAKED = "When runes are staked,  magic can't be used during the duel";

const item_config* item_of(const server* s, int id)
{
    return server_item_config(s, id);
}

bool is_rune(const item_config* item)
{
    // Only the first name is looked at, and an item without a definition or a name is simply not a
    // rune.
    return item != nullptr && item->name_count > 0 && item->names[0] != nullptr &&
           std::strstr(item->names[0], RUNE_MARK) != nullptr;
}

bool stakes_runes(const player* p)
{
    for (int i = 0; i < p->duel_count && i < MAX_DUEL_SIZE; i++) {
        if (is_rune(item_of(p->mob.server, p->duel_stakes[i].id))) {
            return true;
        }
    }
    return false;
}

// The player in a duel slot, or none.
player* slot_player(const server* s, int16_t slot)
{
    // A duel_target of -1, meaning no duel, ends here; a valid but empty slot also gives null, so
    // callers need just one check.
    if (slot < 0 || slot >= MAX_PLAYERS) {
        return nullptr;
    }
    return s->players[slot];
}

// The side that leaves the duel screen: no target, no stakes.
void drop_duel(player* p)
{
    p->duel_target = -1;
    p->duel_count = 0;
}

const inv_slot* duel_stakes_of(const player* p)
{
    return p->duel_stakes;
}

// The duel's stakes as the shared offer steps see them: a closing side
// also loses its duel target.
constexpr offer_kind DUEL_OFFER = {
    .open = &player::duel_open,
    .state = &player::duel_state,
    .count = &player::duel_count,
    .list = duel_stakes_of,
    .send_accepted = player_send_duel_accepted,
    .send_partner_accepted = player_send_duel_partner_accepted,
    .drop = drop_duel,
    .gone_own = "You no longer have everything you staked",
    .gone_other = "Other player no longer has everything staked",
};

// Whether the fighter can take off everything it wears: a no-weapons duel
// must not start with a weapon still in hand.
bool can_unwear_all(const player* f)
{
    for (int slot = 0; slot < f->inv_count && slot < MAX_INV_SIZE; slot++) {
        if (!f->inventory[slot].worn) {
            continue;
        }
        const item_config* item = item_of(f->mob.server, f->inventory[slot].id);
        // These are the cases in which the duel is refused: a running script, a missing
        // definition, or an item with no wear flags. A player wearing nothing passes even while
        // script_busy is set.
        if (f->script_busy || item == nullptr || item->wear_flags == 0) {
            return false;
        }
    }
    return true;
}

// One fighter's start: its window closes, the rules take effect and it
// targets the other.
void start_fight(player* f, const player* other)
{
    player_send_duel_close(f);
    player_send_message(f, "Commencing duel!");
    // Both sides carry the same rule flags, written by duel_set_options, so each fighter can be
    // started from its own copy.
    if (f->duel_no_prayer) {
        player_prayers_off(f);
    }
    f->in_duel = 1;
    f->duel_idle_ticks = 0;
    f->mob.combat_player = static_cast<int16_t>(other->mob.id);
    if (f->duel_no_weapons) {
        for (int slot = 0; slot < f->inv_count && slot < MAX_INV_SIZE; slot++) {
            if (f->inventory[slot].worn) {
                player_unwear(f, slot);
            }
        }
    }
}

} // namespace

// The other side of an open duel screen, or null unless both screens are open and each names the
// other. Callers take null to mean that p is alone and close or drop its side.
player* duel_partner(const player* p)
{
    if (!p->duel_open) {
        return nullptr;
    }
    player* partner = slot_player(p->mob.server, p->duel_target);
    if (partner == nullptr || partner == p || !player_is_logged_in(partner) || partner->removal ||
        !partner->duel_open || partner->duel_target != static_cast<int16_t>(p->mob.id)) {
        return nullptr;
    }
    return partner;
}

void duel_request(player* p, player* target)
{
    if (target == nullptr || target == p || !player_is_logged_in(target) || target->removal) {
        return;
    }
    if (p->trade_open || p->duel_open || p->in_duel) {
        return;
    }
    if (!trade_near(p, target)) {
        player_send_message(p, "I'm not near enough");
        return;
    }
    if (!mob_path_clear(&p->mob, target->mob.x, target->mob.y, false)) {
        player_send_message(p, "There is an obstacle in the way");
        return;
    }
    if (player_is_blocking(target, p->username, target->block_duel)) {
        return;
    }
    if (target->trade_open || target->duel_open || target->in_duel) {
        player_send_message(p, "Other player is busy at the moment");
        return;
    }
    // This is the pending request itself, and asking someone else overwrites it. If slot 5 asks
    // slot 9, 5 holds target 9 and 9 just gets the message; when 9 later asks 5, the check below
    // finds 9 already stored in 5 and opens both screens.
    p->duel_target = static_cast<int16_t>(target->mob.id);
    if (target->duel_target == static_cast<int16_t>(p->mob.id)) {
        // Both asked: a new duel starts with no stakes and no rules.
        for (player* side : {p, target}) {
            side->duel_count = 0;
            side->duel_state = TRADE_STATE_OPEN;
            side->duel_no_retreat = 0;
            side->duel_no_magic = 0;
            side->duel_no_prayer = 0;
            side->duel_no_weapons = 0;
        }
        player_send_duel_open(p);
        player_send_duel_open(target);
        return;
    }
    // The colour is relative to the reader: a level 30 target asked by a level 40 player sees
    // @or1@ before the level, a level 50 target sees @gr1@, and equal levels add nothing.
    const char* colour = "";
    if (target->combat_level < p->combat_level) {
        colour = "@or1@";
    } else if (target->combat_level > p->combat_level) {
        colour = "@gr1@";
    }
    char name[USERNAME_TEXT_SIZE];
    decode_username(p->username, name);
    char line[DUEL_REQUEST_TEXT_SIZE];
    std::snprintf(line, sizeof(line), "%s %s(level-%d)@whi@ wishes to duel with you", name, colour,
                  p->combat_level);
    player_send_message(p, "Sending duel request");
    player_send_message(target, line);
}

int duel_clear_stakes(player* p)
{
    player* partner = duel_partner(p);
    if (partner == nullptr) {
        trade_close_lone(DUEL_OFFER, p);
        return -1;
    }
    // A non-zero result stops the change before the stakes are touched, here and in duel_offer.
    if (trade_clear_accepts(DUEL_OFFER, p, partner) != 0) {
        return -1;
    }
    p->duel_count = 0;
    return 0;
}

void duel_offer(player* p, int item_id, int32_t amount)
{
    player* partner = duel_partner(p);
    const item_config* item = item_of(p->mob.server, item_id);
    if (partner == nullptr) {
        trade_close_lone(DUEL_OFFER, p);
        return;
    }
    // The untradable flag of an item counts only while the server's untradables setting is on.
    if (item == nullptr || (p->mob.server->untradables && item->untradable)) {
        return;
    }
    if (trade_clear_accepts(DUEL_OFFER, p, partner) != 0) {
        return;
    }
    if (trade_list_add(p, p->duel_stakes, &p->duel_count, MAX_DUEL_SIZE, item, amount) == 0) {
        return;
    }
    // Runes force the no-magic rule on. The stake is already in the list by now, and passing 1
    // keeps duel_set_options from sending the same message again; the other three rules are handed
    // back unchanged.
    if (is_rune(item) && !p->duel_no_magic) {
        player_send_message(p, RUNES_STAKED);
        player_send_message(partner, RUNES_STAKED);
        duel_set_options(p, p->duel_no_retreat, 1, p->duel_no_prayer, p->duel_no_weapons);
    }
}

void duel_set_options(player* p, uint8_t no_retreat, uint8_t no_magic, uint8_t no_prayer,
                      uint8_t no_weapons)
{
    if (p->duel_target < 0 || !p->duel_open) {
        return;
    }
    player* partner = duel_partner(p);
    if (partner == nullptr) {
        trade_close_lone(DUEL_OFFER, p);
        return;
    }
    // The rules are frozen only once both sides have accepted; while one is still open, a change
    // goes through and takes back the other's acceptance.
    if (p->duel_state != TRADE_STATE_OPEN && partner->duel_state != TRADE_STATE_OPEN) {
        return;
    }
    uint8_t magic_off = no_magic != 0 ? 1 : 0;
    // Magic cannot be switched back on while either side stakes runes: a request with no_magic 0
    // is turned into 1, and only the player who asked is told.
    if (!magic_off && (stakes_runes(p) || stakes_runes(partner))) {
        player_send_message(p, RUNES_STAKED);
        magic_off = 1;
    }
    // Both sides get identical rules as plain 0 or 1, and both return to the open state so that
    // nobody stays bound to rules accepted before the change.
    for (player* side : {p, partner}) {
        side->duel_no_retreat = no_retreat != 0 ? 1 : 0;
        side->duel_no_magic = magic_off;
        side->duel_no_prayer = no_prayer != 0 ? 1 : 0;
        side->duel_no_weapons = no_weapons != 0 ? 1 : 0;
        side->duel_state = TRADE_STATE_OPEN;
    }
    player_send_duel_settings(p);
    player_send_duel_settings(partner);
}

void duel_accept(player* p)
{
    player* partner = duel_partner(p);
    if (partner == nullptr) {
        trade_close_lone(DUEL_OFFER, p);
        return;
    }
    if (p->duel_state != TRADE_STATE_OPEN) {
        return;
    }
    // Checked before the state moves, so an accept whose stakes are no longer held is not
    // recorded.
    if (!trade_offers_held(DUEL_OFFER, p, partner)) {
        return;
    }
    p->duel_state = TRADE_STATE_ACCEPTED;
    player_send_duel_accepted(p);
    player_send_duel_partner_accepted(partner);
    // Whoever accepts second brings up the confirmation screen for both.
    if (partner->duel_state == TRADE_STATE_ACCEPTED) {
        player_send_duel_confirm(p);
        player_send_duel_confirm(partner);
    }
}

// The second screen counts only once both sides accepted the first.
void duel_confirm(player* p)
{
    player* partner = duel_partner(p);
    if (partner == nullptr) {
        trade_close_lone(DUEL_OFFER, p);
        return;
    }
    // The partner may be at accepted or already at confirmed. The first to confirm stops at the
    // next check, and the second carries on to start the fight.
    if (p->duel_state != TRADE_STATE_ACCEPTED || partner->duel_state == TRADE_STATE_OPEN) {
        return;
    }
    p->duel_state = TRADE_STATE_CONFIRMED;
    if (partner->duel_state != TRADE_STATE_CONFIRMED) {
        return;
    }
    // The stakes were never taken from the inventories, so they are checked once more right before
    // the fight.
    if (!trade_offers_held(DUEL_OFFER, p, partner)) {
        return;
    }
    // Both fighters are tested before either is started; otherwise one could be in the duel while
    // the other's start is refused.
    if (p->duel_no_weapons && (!can_unwear_all(p) || !can_unwear_all(partner))) {
        player_send_message(p, WORN_STAYS);
        player_send_message(partner, WORN_STAYS);
        trade_close_both(DUEL_OFFER, p, partner);
        return;
    }
    start_fight(p, partner);
    start_fight(partner, p);
}

void duel_decline(player* p)
{
    if (p->duel_target < 0 || !p->duel_open) {
        return;
    }
    // duel_cancel looks at p's open screen to find the partner, so it runs before p's own windows
    // close.
    duel_cancel(p);
    player_close_windows(p);
}

void duel_cancel(player* p)
{
    if (!p->duel_open) {
        return;
    }
    // Looked up before drop_duel, which sets the duel_target this search depends on to -1. p's own
    // windows are left to the caller.
    player* partner = duel_partner(p);
    drop_duel(p);
    if (partner == nullptr) {
        return;
    }
    drop_duel(partner);
    player_send_message(partner, "Other player left duel screen");
    player_close_windows(partner);
}

void duel_abandon(player* p)
{
    if (!p->in_duel) {
        return;
    }
    // Kept in a local because drop_duel clears it, while the combat check below still needs it.
    int16_t target = p->duel_target;
    player* opponent = slot_player(p->mob.server, target);
    p->in_duel = 0;
    p->duel_idle_ticks = 0;
    drop_duel(p);
    if (opponent != nullptr && p->mob.combat_player == target) {
        mob_combat_reset(&p->mob);
    }
    // The slot may now hold someone with no part in this duel, so the opponent is changed only if
    // it is still duelling p.
    if (opponent == nullptr || opponent == p || !opponent->in_duel ||
        opponent->duel_target != static_cast<int16_t>(p->mob.id)) {
        return;
    }
    opponent->in_duel = 0;
    opponent->duel_idle_ticks = 0;
    drop_duel(opponent);
    if (opponent->mob.combat_player == static_cast<int16_t>(p->mob.id)) {
        mob_combat_reset(&opponent->mob);
    }
}

// The running duel's opponent of p: in the duel with p, or none.
player* duel_opponent(const player* p)
{
    if (!p->in_duel) {
        return nullptr;
    }
    player* o = slot_player(p->mob.server, p->duel_target);
    if (o == nullptr || o == p || !player_is_logged_in(o) || o->removal || !o->in_duel ||
        o->duel_target != static_cast<int16_t>(p->mob.id)) {
        return nullptr;
    }
    return o;
}

void duel_process(player* p)
{
    if (!p->in_duel) {
        return;
    }
    player* o = duel_opponent(p);
    // Blows of any kind count: a melee round, or a shot or spell that hit
    // either side lately (ranged and magic fighters keep their distance).
    auto hit_lately = [](const player* f) {
        return f->mob.last_hit_tick != 0 && f->mob.last_hit_tick + DUEL_ENGAGE_TICKS >= f->mob.server->tick;
    };
    // A missing opponent fails this test and the next, so the duel is called off at once without
    // the idle wait.
    if (o != nullptr && (p->mob.in_combat || hit_lately(p) || hit_lately(o))) {
        p->duel_idle_ticks = 0;
        return;
    }
    if (o != nullptr && ++p->duel_idle_ticks <= DUEL_ENGAGE_TICKS) {
        return;
    }
    player_send_message(p, CALLED_OFF);
    if (o != nullptr) {
        player_send_message(o, CALLED_OFF);
    }
    duel_abandon(p);
}

bool duel_is_staked(const player* p, int item_id)
{
    // Stakes are locked only during the fight, not on the screens. The match is by id alone, so
    // staking one of five equal items locks all five.
    if (!p->in_duel) {
        return false;
    }
    for (int i = 0; i < p->duel_count && i < MAX_DUEL_SIZE; i++) {
        if (p->duel_stakes[i].id == item_id) {
            return true;
        }
    }
    return false;
}

// True means the player has been told and the caller should drop the action.
bool duel_refuse_staked(player* p, int item_id)
{
    if (!duel_is_staked(p, item_id)) {
        return false;
    }
    player_send_message(p, STAKE_LOCKED);
    return true;
}

void duel_hand_over_stakes(player* loser, player* winner)
{
    server* s = loser->mob.server;
    const player* owner = winner != nullptr ? winner : loser;
    // player_die calls this before end_duel, which zeroes the count and would leave nothing to
    // pay.
    int count = loser->duel_count < MAX_DUEL_SIZE ? loser->duel_count : MAX_DUEL_SIZE;
    for (int i = 0; i < count; i++) {
        const inv_slot stake = loser->duel_stakes[i];
        const item_config* item = item_of(s, stake.id);
        if (item == nullptr) {
            continue;
        }
        int32_t amount = item->not_stackable ? 1 : stake.amount;
        int32_t removed = inv_remove(loser, item->id, amount);
        if (removed < 1) {
            continue; // gone since it was staked: nothing to pay
        }
        // Drops what was really removed, not the amount staked, on the loser's tile; player_die
        // teleports the loser only afterwards.
        if (server_add_ground_item(s, owner, loser->mob.x, loser->mob.y, item->id, removed,
                                   DUEL_STAKE_LIFETIME) != 0) {
            inv_add(loser, item, removed); // the world list is full: the stake stays
        }
    }
    // With the list emptied, a second call pays nothing.
    loser->duel_count = 0;
}
