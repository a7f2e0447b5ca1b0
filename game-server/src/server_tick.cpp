// One step of the world: the phases of a tick, in order.
#include <cstdio>
#include <vector>

#include "action.h"
#include "codec.h"
#include "combat.h"
#include "death.h"
#include "duel.h"
#include "leave.h"
#include "net.h"
#include "npc.h"
#include "player.h"
#include "prayer.h"
#include "protocol/frame.h"
#include "protocol/incoming.h"
#include "protocol/login.h"
#include "protocol/outgoing.h"
#include "protocol/outgoing_view.h"
#include "script.h"
#include "server.h"
#include "server_world.h"
#include "shop.h"
#include "stat.h"
#include "tick_log.h"
#include "util.h"
#include "view.h"

namespace {

// Reloads of the world timers; a timer reloaded with R runs every R + 1 ticks.
constexpr int32_t WORLD_TIMER_RELOAD[WORLD_TIMER_COUNT] = {3, 100, 50, 500, 30};
constexpr int WORLD_TIMER_DRAIN = 0;
constexpr int WORLD_TIMER_NORMALISE = 1;
constexpr int WORLD_TIMER_PRAYER_RESTORE = 2;
constexpr int WORLD_TIMER_SAVE = 3;
constexpr int WORLD_TIMER_POISON = 4;
constexpr uint64_t INACTIVITY_TICKS = 40;
constexpr uint16_t STILL_WARNING_TICKS = 500;
constexpr uint16_t STILL_LOGOUT_TICKS = 600;
constexpr int SAVE_ROUND_PER_TICK = 8;       // players the periodic save writes in one tick

// Takes a flagged player out: the script lets go and friends hear of it
// (only when it was logged in), and the character leaves the world. The
// script goes first, so that a conversation it holds for the player (an NPC
// kept busy, a menu waiting for an answer) does not outlive the player and
// meet whoever takes the slot next. Its last save follows with the others
// of the tick (save_leaving_players).
void take_out_player(player* p)
{
    if (p->login_state == LOGIN_STATE_LEAVING) {
        return;
    }
    if (player_is_logged_in(p)) {
        if (p->mob.server->lua != nullptr) {
            script_engine_cancel(p->mob.server->lua, p->mob.id);
        }
        server_send_friend_logout(p->username);
    }
    player_leave_world(p);
}

// The last saves of the players taken out this tick, in one batch that
// waits for the disk, then their records are freed. A save that fails (or a
// batch whose commit fails) keeps the record (out of the world, its slot
// held) and the player is taken up again next tick, on a reopened
// connection, until its save goes through, so nothing of the session is lost
// to a full or read-only disk.
void save_leaving_players(server* s, const std::vector<int>& slots)
{
    std::vector<uint8_t> saved(slots.size());
    database_batch_begin(&s->database, DATABASE_BATCH_DURABLE);
    for (size_t k = 0; k < slots.size(); k++) {
        saved[k] = player_save(s->players[slots[k]]) == 0 ? 1 : 0;
    }
    bool committed = database_batch_commit(&s->database) == 0;
    for (size_t k = 0; k < slots.size(); k++) {
        player* p = s->players[slots[k]];
        char name[32];
        decode_username(p->username, name);
        // a connection that never loaded a character had nothing in the batch
        if (!saved[k] || (!committed && p->login_date != 0)) {
            // the client was told it left: only the record waits
            player_close_connection(p);
            if (!p->save_failed) {
                std::printf("warning: could not save %s; kept until a save succeeds\n", name);
                p->save_failed = 1;
            }
            continue;
        }
        std::printf("removed player %s\n", name);
        player_free(p);
        s->players[slots[k]] = nullptr;
        s->players_online--;
    }
}

// The script's turn and the timed jobs of a player in the world: prayer
// drain (timer 0), stats, prayer restoration, poison (timer 4); the
// periodic save follows in its own phase. After movement: the script sees
// where the player ended up this tick.
void process_timed_jobs(server* s, player* p)
{
    if (s->lua != nullptr) {
        script_engine_process(s->lua, p);
    }
    if (s->world_timers[WORLD_TIMER_DRAIN] == 0) {
        player_drain_prayer(p);
    }
    if (s->world_timers[WORLD_TIMER_NORMALISE] == 0) {
        player_normalise_stats(p);
    }
    if (s->world_timers[WORLD_TIMER_PRAYER_RESTORE] == 0) {
        player_prayer_restore(p);
    }
    if (s->world_timers[WORLD_TIMER_POISON] == 0) {
        player_process_poison(p);
    }
}

// No message from the connection for INACTIVITY_TICKS. A login whose
// check or account is with the server is waiting on us, not silent: in a
// burst of logins its turn can come later than the limit.
bool is_silent(const server* s, const player* p)
{
    if (p->login_state == LOGIN_STATE_CHECKING || p->login_state == LOGIN_STATE_CREATING) {
        return false;
    }
    return p->last_packet_tick + INACTIVITY_TICKS < s->tick;
}

// A connection gone silent can never answer the script that holds it, which
// would keep the character in the world for good: the script lets go, and
// the logout that follows can take it out.
void release_silent(server* s, player* p)
{
    if (is_silent(s, p) && p->script_busy && s->lua != nullptr) {
        script_engine_cancel(s->lua, p->mob.id);
    }
}

// A silent connection, or (with the movement timer) a player who stood still
// too long, logs out when it may.
void logout_if_idle(server* s, player* p)
{
    if (is_silent(s, p) || (s->movement_timer && p->mob.still_ticks > STILL_LOGOUT_TICKS)) {
        player_logout(p, false);
    }
}

// This tick's messages: received, split into frames and handled. May flag the
// player for removal.
void read_input(player* p)
{
    net_receive(p);
    if (process_input(p, process_packet) == FRAME_BROKEN) {
        // a peer that breaks the framing is cut off at once; its character
        // leaves as any vanished client's does
        net_close(p);
        player_logout(p, false);
    }
}

// The skull fades once its timer runs out.
void count_down_skull(player* p)
{
    if (p->skull_timer != 0) {
        p->skull_timer--;
        if (p->skull_timer == 0) {
            p->skulled = 0;
            p->appearance_changed = 1;
        }
    }
}

// With the movement timer, a player standing still is warned once, then
// counted towards its logout.
void count_still_ticks(server* s, player* p)
{
    if (s->movement_timer) {
        if (p->mob.still_ticks == STILL_WARNING_TICKS) {
            player_send_message(p, "@cya@You have been standing here for 5 mins! Please move to a new area");
        }
        p->mob.still_ticks++;
    }
}

// Input, rules and timed jobs of one player, in order.
void process_player(server* s, player* p)
{
    release_silent(s, p);
    logout_if_idle(s, p);
    read_input(p);
    if (p->removal) {
        return;
    }
    // a running duel whose other side is gone, or that never came to blows,
    // is called off before the fight
    duel_process(p);
    // the fight first: a round this tick holds the fighter on its tile
    player_process_combat(p);
    // then the pending action, before the walk: one that runs this tick stops
    // the player where it stands
    player_process_action(p);
    player_process_movement(p);
    // the script and the timed jobs are for characters in the world: a
    // connection still logging in has no character yet to drain
    if (player_is_logged_in(p)) {
        process_timed_jobs(s, p);
    }
    count_down_skull(p);
    count_still_ticks(s, p);
}

// The periodic save of every player (timer 3) is spread over the ticks that
// follow it: a round walks the slots in order, saving at most
// SAVE_ROUND_PER_TICK players a tick, so a full world never stalls one tick
// with a thousand database writes. Each player is saved once per round.
void save_round_step(server* s)
{
    if (s->world_timers[WORLD_TIMER_SAVE] == 0) {
        s->save_round_slot = 0;  // a round still running starts over from the first slot
    }
    if (s->save_round_slot < 0) {
        return;
    }
    int saved = 0;
    while (s->save_round_slot < s->player_high_water && saved < SAVE_ROUND_PER_TICK) {
        player* p = s->players[s->save_round_slot++];
        if (p != nullptr && !p->removal && p->login_date != 0) {
            player_save(p);
            saved++;
        }
    }
    if (s->save_round_slot >= s->player_high_water) {
        s->save_round_slot = -1;
    }
}

// Everything a logged-in player's client must hear this tick, then one flush
// (listed for the sender thread when one runs).
void send_player(player* p)
{
    if (p->world_info_changed) {
        player_send_world_info(p);
    }
    if (p->inventory_changed) {
        player_send_inventory(p);
    }
    if (p->stats_changed) {
        player_send_stats(p);
    }
    if (p->bonuses_changed) {
        player_send_bonuses(p);
    }
    if (p->prayers_changed) {
        player_send_prayers(p);
    }
    if (p->trade_changed) {
        player_send_trade_items(p);
    }
    if (p->duel_changed) {
        player_send_duel_items(p);
    }
    if (p->open_shop != nullptr && p->open_shop->changed) {
        player_send_shop_open(p, p->open_shop->name);
    }
    player_send_movement(p);
    player_send_player_updates(p);
    player_send_npc_movement(p);
    player_send_npc_updates(p);
    player_send_locs(p);
    player_send_ground_items(p);
    player_send_bounds(p);
    net_queue_flush(p);
}

// Both encodings of the chat line are emptied, so no viewer sees it again.
void clear_chat(mob* m)
{
    m->chat[MOB_CHAT_PACKED_LEN] = 0;
    m->chat[MOB_CHAT_WORDS_LEN] = 0;
}

// --- the phases, each over every slot it concerns ---

// Lateness carried into this tick: how far past its due time it started.
uint64_t lateness(const server* s, uint64_t start)
{
    if (s->last_tick_end != 0 && start > s->last_tick_end + TICK_LENGTH_MS) {
        return (start - s->last_tick_end) - TICK_LENGTH_MS;
    }
    return 0;
}

void restock_shops(server* s)
{
    for (shop_config& shop : s->shop_configs) {
        shop_restock(&shop);
    }
}

void run_script_tick(server* s)
{
    if (s->lua != nullptr) {
        script_engine_tick(s->lua);
    }
}

// NPCs that are not waiting to respawn: the round, then the walk.
void process_npcs(server* s)
{
    for (int i = 0; i < s->npc_high_water; i++) {
        npc* n = s->npcs[i];
        if (n == nullptr || n->respawn_timer != 0) {
            continue;
        }
        npc_process_combat(n);
        // the round may run the script, which may take the NPC away
        if (s->npcs[i] == n) {
            npc_process_movement(n);
        }
    }
}

// This tick's readiness query and receives, for the I/O thread: every
// player whose turn would receive (one flagged for removal is taken out in
// its turn, unread).
void hand_off_receives(server* s)
{
    for (int i = 0; i < s->player_high_water; i++) {
        player* p = s->players[i];
        if (p != nullptr && !p->removal) {
            net_queue_receive(p);
        }
    }
    net_receive_hand_off();
}

// Removal of those flagged earlier, then input, rules and timers; the
// players taken out are saved and freed together once every slot had its
// turn, before this tick's logins.
void process_players(server* s)
{
    std::vector<int> leaving;
    for (int i = 0; i < s->player_high_water; i++) {
        if (s->players[i] == nullptr) {
            continue;
        }
        if (s->players[i]->removal) {
            take_out_player(s->players[i]);
            leaving.push_back(i);
            continue;
        }
        process_player(s, s->players[i]);
    }
    if (!leaving.empty()) {
        save_leaving_players(s, leaving);
    }
}

// Viewers read the players they track from the send phase's table, and the
// world items near them from the list sorted by zone.
void send_players(server* s)
{
    player_views_take(s);
    world_items_index_take(s);
    for (int i = 0; i < s->player_high_water; i++) {
        player* p = s->players[i];
        if (p != nullptr && player_is_logged_in(p)) {
            send_player(p);
        }
    }
    world_items_index_drop();
    player_views_drop();
}

void reset_players(server* s)
{
    for (int i = 0; i < s->player_high_water; i++) {
        if (s->players[i] != nullptr) {
            server_reset_player(s->players[i]);
        }
    }
}

void reset_npcs(server* s)
{
    for (int i = 0; i < s->npc_high_water; i++) {
        if (s->npcs[i] != nullptr) {
            server_reset_npc(s->npcs[i]);
        }
    }
}

void reset_shops(server* s)
{
    for (shop_config& shop : s->shop_configs) {
        shop.changed = 0;
    }
}

// Those that ran reload, the others count down.
void run_world_timers(server* s)
{
    for (int t = 0; t < WORLD_TIMER_COUNT; t++) {
        if (s->world_timers[t] <= 0) {
            s->world_timers[t] = WORLD_TIMER_RELOAD[t];
        } else {
            s->world_timers[t]--;
        }
    }
}

// The next tick starts 640 ms after this one began, less the lateness
// carried in; a slow tick is reported.
void set_next_tick(server* s, uint64_t start, uint64_t carry)
{
    uint64_t end = get_time_ms();
    s->last_tick_end = end;
    uint64_t took = end >= start ? end - start : 0;
    if (took > SLOW_TICK_MS) {
        std::printf("warning: server running slowly, processing took %llu milliseconds\n",
                    static_cast<unsigned long long>(took));
    }
    uint64_t total = took + carry;
    s->tick_delay = total <= TICK_LENGTH_MS ? static_cast<int32_t>(TICK_LENGTH_MS - total) : 0;
}

} // namespace

void server_reset_player(player* p)
{
    if (p->spell_delay != 0) {
        p->spell_delay--;
    }
    if (p->retreated != 0) {
        p->retreated--;
    }
    p->mob.moved = 0;
    p->mob.damage = MOB_DAMAGE_NONE;
    p->mob.sent_dir = p->mob.dir;
    clear_chat(&p->mob);
    p->chat_kind = 0;
    p->stats_changed = 0;
    p->bonuses_changed = 0;
    p->appearance_changed = 0;
    p->world_info_changed = 0;
    p->prayers_changed = 0;
    p->inventory_changed = 0;
    p->trade_changed = 0;
    p->duel_changed = 0;
    p->teleported = 0;
    p->shot_player = -1;
    p->shot_npc = -1;
    p->bubble_item = -1;
    if (p->login_date != 0) {
        p->save_countdown++;
        if (p->save_countdown >= PLAYER_SAVE_TICKS) {
            player_save(p);
            p->save_countdown = 0;
        }
    }
}

void server_reset_npc(npc* n)
{
    if (n->regen != 0) {
        n->regen--;
    } else {
        for (int i = 0; i < MAX_SKILL_ID; i++) {
            if (n->mob.stat_cur[i] < n->mob.stat_base[i]) {
                n->mob.stat_cur[i]++;
            }
        }
        n->regen = n->config != nullptr ? n->config->regeneration : 0;
    }
    if (n->respawn_timer != 0) {
        n->respawn_timer--;
    }
    clear_chat(&n->mob);
    n->mob.damage = MOB_DAMAGE_NONE;
    n->mob.moved = 0;
    n->mob.sent_dir = n->mob.dir;
    n->changed = 0;  // viewers were told in this tick's send phase
}

void server_tick(server* s)
{
    // 1. start and lateness carried in
    tick_log_begin(s);
    uint64_t start = get_time_ms();
    s->tick++;
    uint64_t carry = lateness(s, start);
    // the sends of the last tick are done: the tick owns every socket and
    // output buffer again (counted in the tick's time)
    net_sender_wait();
    // the readiness query and the receives of this tick go to the I/O thread
    // (when one runs), beside the phases up to the players', which touch no
    // socket and no input
    hand_off_receives(s);

    // 2. ground items whose lifetime is over
    server_expire_ground_items(s);

    // 3. shops restock before anyone acts, so this tick's buyers see the new stock
    restock_shops(s);

    // 4. the script's own tick: after the shops restock, before NPCs and players
    //    act (a world loaded without a script engine runs without it)
    run_script_tick(s);

    // 5. NPCs that are not waiting to respawn: their round before their
    //    walk, both before the players act on where they stand
    process_npcs(s);

    // 5b. a database connection that a failed write left broken is opened
    //     anew before this tick's players load, save or leave
    database_reopen(&s->database);

    // 5c. the receives handed off are done: the input is the players' again
    net_receive_wait();

    // 6. players: removal of those flagged earlier, then input, rules and timers
    process_players(s);

    // 6b. logins whose password check came back from the pool finish after
    //     the players' input, so a new player's first messages leave in this
    //     tick's send phase
    login_finish_checks(s);

    // 6c. the periodic save, a few players a tick: after the rules, so each
    //     save keeps this tick's changes. It and the players' own saves of
    //     the reset phase share one batch, committed once after that phase.
    database_batch_begin(&s->database, DATABASE_BATCH_PERIODIC);
    save_round_step(s);

    // 7. send phase: after every rule of the tick, so each client hears the
    //    tick's final state once
    send_players(s);

    // 8. reset phase, for every connection; then the tick's periodic saves
    //    are committed
    reset_players(s);
    database_batch_commit(&s->database);

    // 9. NPC regeneration, respawn countdowns and per-tick state, and the
    //    shops' changed flags
    reset_npcs(s);
    reset_shops(s);

    // 9b. NPCs the script removed during the tick are freed only now, when no
    //     rule holds a pointer to one across a script call any more
    server_free_removed_npcs(s);

    // 10. world timers: those that ran reload, the others count down
    run_world_timers(s);

    // 10b. the output the send phase listed goes to the sender thread, which
    //      sends it while the loop waits for the next tick
    net_sender_hand_off();

    // 11. timing: the next tick starts 640 ms after this one began, less lateness
    tick_log_end(s);
    set_next_tick(s, start, carry);
}
