// The cases of a logged-in player's messages: each reads its fields through a
// cursor, checks every number the client sent before it is used, writes its
// packet-log line and hands the request over to its rule or records it as the
// player's pending action for the action processor.
//
// A message that is short, or names a slot, player, NPC, spell, loc, bound or
// ground item that is not there, is dropped without a reply.
#include <cstdio>
#include <cstring>

#include "action.h"
#include "admin.h"
#include "bank.h"
#include "codec.h"
#include "combat.h"
#include "contacts.h"
#include "duel.h"
#include "inventory.h"
#include "leave.h"
#include "npc.h"
#include "player.h"
#include "prayer.h"
#include "protocol/cursor.h"
#include "protocol/incoming.h"
#include "protocol/login.h"
#include "protocol/opcodes.h"
#include "protocol/outgoing.h"
#include "script.h"
#include "server.h"
#include "shop.h"
#include "trade.h"
#include "util.h"
#include "view.h"
#include "zone.h"

namespace {

// The highest ids that index the server's player and NPC arrays; a larger id from a client is
// refused before any lookup.
constexpr int MAX_PLAYER_ID = MAX_PLAYERS - 1;   // 999
constexpr int MAX_NPC_ID = MAX_NPC_SLOTS - 1;    // 1999
constexpr int ADMIN_COMMAND_MAX = 127;           // bytes of a command line
// One opcode byte and two 16-bit coordinates. The step pairs start at this offset in the message.
constexpr int WALK_HEADER = 5;                   // opcode and start tile
// The start tile takes entry 0 of the path, which leaves one entry fewer for the steps.
constexpr int WALK_MAX_STEPS = MOB_PATH_MAX - 1; // waypoints after the start
constexpr int COMBAT_STYLE_COUNT = 4;
// The values a spell's type is compared with in on_cast. A cast message whose target kind does not
// fit the spell's type is dropped there, except that a cast on an inventory slot is not compared.
constexpr uint8_t SPELL_SELF = 0;
constexpr uint8_t SPELL_PLAYER = 1;
constexpr uint8_t SPELL_MOB = 2;                 // a player or an NPC
constexpr uint8_t SPELL_GROUND_ITEM = 3;
constexpr uint8_t SPELL_LOC = 5;

// Holds a decoded name by value, so a caller needs no buffer of its own. Text taken from a
// temporary lasts until the end of that statement, which is enough for one log call; whoever needs
// it longer has to keep the struct, as on_contact does.
struct username_text {
    char text[USERNAME_TEXT_SIZE] = {};
};

username_text name_of(uint64_t name)
{
    username_text n;
    decode_username(name, n.text);
    return n;
}

// The player in a slot the client named: at most `limit`, and present.
player* player_slot(const server* s, uint16_t id, int limit)
{
    // The second test holds the index inside the array whatever limit a caller passes. An empty
    // slot comes back as null as well, so callers have one case to test for both.
    if (id > limit || id >= MAX_PLAYERS) {
        return nullptr;
    }
    return s->players[id];
}

// Null stands for both an id out of range and an empty slot. The id is unsigned, so the upper
// bound is the only one needed.
npc* npc_slot(const server* s, uint16_t id)
{
    if (id > MAX_NPC_ID) {
        return nullptr;
    }
    return s->npcs[id];
}

// Never returns null, so the result can go straight into a %s of the packet log, also for an NPC
// without a definition or a name.
const char* npc_name(const npc* n)
{
    if (n->config == nullptr || n->config->name_count == 0 || n->config->names[0] == nullptr) {
        return "?";
    }
    return n->config->names[0];
}

// Null for a spell that is not there. Callers may look a spell up before they test the reader, but
// must test both before they use the result.
const spell_config* spell_of(const server* s, uint16_t id)
{
    return server_spell_config(s, id);
}

// A slot has to be in use (below inv_count) and inside the array. With 5 items held, slots 0 to 4
// pass and 5 does not. This has to hold before slot_item or any other use of the slot as an index.
bool slot_valid(const player* p, uint16_t slot)
{
    return slot < p->inv_count && slot < MAX_INV_SIZE;
}

// Does no check of its own: call it only after slot_valid accepted the slot.
int slot_item(const player* p, uint16_t slot)
{
    return p->inventory[slot].id;
}

// Keeps the loc's tile rather than the pointer, since the action runs later and the loc may be
// gone by then. A player has one pending action, so a newer request replaces the kind set by an
// earlier one.
void set_loc_action(player* p, uint8_t kind, const zone_loc* loc)
{
    p->action = kind;
    p->action_loc_x = loc->x;
    p->action_loc_y = loc->y;
}

// Item id and tile together name the ground item again later, because one tile can hold several
// different items. No pointer to it is kept.
void set_item_action(player* p, uint8_t kind, const ground_item* item)
{
    p->action = kind;
    p->action_item = item->item;
    p->action_item_x = item->x;
    p->action_item_y = item->y;
}

// The direction belongs to the key: zone_find_bound needs it besides the tile, so it is stored
// with the coordinates.
void set_bound_action(player* p, uint8_t kind, const zone_bound* bound)
{
    p->action = kind;
    p->action_bound_x = bound->x;
    p->action_bound_y = bound->y;
    p->action_bound_dir = bound->dir;
}

// --- chat and contacts ---

// Fills both parts of the mob's chat line: newer clients' packed bytes are
// kept as they came, older clients' word codes likewise, and the other part is
// made from the decoded text.
void on_public_chat(player* p, const uint8_t* msg, size_t len)
{
    // The opcode byte is not text. process_game_packet refuses empty messages, so len - 1 cannot
    // wrap below zero. Text beyond MOB_CHAT_PART bytes is cut off, which keeps the copies below
    // inside their part of the chat buffer.
    size_t n = len - 1 < MOB_CHAT_PART ? len - 1 : MOB_CHAT_PART;
    uint8_t* chat = p->mob.chat;
    char text[MAX_CHAT_LENGTH + 1] = {};
    p->chat_kind = 1;
    // The revision decides which form the client sent. Both branches fill both parts, so the line
    // can be shown to viewers of either kind, whatever client the speaker has.
    if (p->revision > 163) {
        std::memcpy(chat + MOB_CHAT_PACKED, msg + 1, n);
        chat[MOB_CHAT_PACKED_LEN] = static_cast<uint8_t>(n);
        chat_message_decode({msg, len}, 1, n, text, sizeof(text));
        player_log(p, "OP_CLI_PUBLIC_CHAT %s\n", text);
        int coded = chat_alphabet_encode(text, chat + MOB_CHAT_WORDS, MOB_CHAT_PART);
        // An encoder result of 0 or less is stored as length 0. Cast directly, a negative result
        // would turn into a large length.
        chat[MOB_CHAT_WORDS_LEN] = static_cast<uint8_t>(coded > 0 ? coded : 0);
    } else {
        // The word codes are kept as sent. The text decoded from them with the server's word list
        // serves the log and the packed form.
        std::memcpy(chat + MOB_CHAT_WORDS, msg + 1, n);
        chat[MOB_CHAT_WORDS_LEN] = static_cast<uint8_t>(n);
        const server* s = p->mob.server;
        chat_words_decode(s->good_words.data(), s->good_words.size(), msg + 1, n, text, sizeof(text));
        player_log(p, "OP_CLI_PUBLIC_CHAT %s\n", text);
        int packed = chat_message_encode(text, chat + MOB_CHAT_PACKED, MOB_CHAT_PART);
        chat[MOB_CHAT_PACKED_LEN] = static_cast<uint8_t>(packed > 0 ? packed : 0);
    }
}

// The text is passed on packed, as newer clients send it; it never goes to
// the packet log.
void on_private_message(player* p, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint64_t name = get64(&r);
    // What follows the name is the text. A message with a name and no text is dropped here.
    size_t n = remaining(&r);
    if (r.failed || n == 0) {
        return;
    }
    uint8_t packed[MOB_CHAT_PART];
    size_t packed_len;
    // Newer clients' bytes are copied as they are, cut to the buffer. Word codes from older
    // clients are decoded to text first and then packed, so server_send_private_message gets one
    // form only.
    if (p->revision > 163) {
        packed_len = n < MOB_CHAT_PART ? n : MOB_CHAT_PART;
        std::memcpy(packed, msg + r.pos, packed_len);
    } else {
        char text[MAX_CHAT_LENGTH + 1] = {};
        const server* s = p->mob.server;
        chat_words_decode(s->good_words.data(), s->good_words.size(), msg + r.pos, n, text, sizeof(text));
        int coded = chat_message_encode(text, packed, sizeof(packed));
        packed_len = coded > 0 ? static_cast<size_t>(coded) : 0;
    }
    // Only the receiver's name is logged.
    player_log(p, "OP_CLI_PRIVATE_MESSAGE %s\n", name_of(name).text);
    server_send_private_message(p, name, packed, packed_len);
}

// Adding a name that is on either list already, or the player's own name,
// does nothing.
void on_contact(player* p, uint8_t opcode, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint64_t name = get64(&r);
    // Checked before the name is decoded or compared, so neither list ever gets a number that is
    // no login name.
    if (r.failed || !login_name_valid(name)) {
        return; // a number no login name has (0, top bit, no round trip)
    }
    // Kept in a local because text points into it until the end of the function.
    username_text shown = name_of(name);
    const char* text = shown.text;
    // Worked out once, before either list changes. Only the two add cases use it. A name on the
    // ignore list therefore has to be removed there before it can be added as a friend, and the
    // other way round.
    bool listed = player_has_friend(p, name) || player_has_ignore(p, name) || name == p->username;
    switch (opcode) {
    case OP_CLI_ADD_FRIEND:
        player_log(p, "OP_CLI_ADD_FRIEND %s\n", text);
        if (!listed) {
            player_add_friend(p, name);
        }
        break;
    case OP_CLI_REMOVE_FRIEND:
        player_log(p, "OP_CLI_REMOVE_FRIEND %s\n", text);
        player_remove_friend(p, name);
        break;
    case OP_CLI_ADD_IGNORE:
        player_log(p, "OP_CLI_ADD_IGNORE %s\n", text);
        if (!listed) {
            player_add_ignore(p, name);
        }
        break;
    case OP_CLI_REMOVE_IGNORE:
        player_log(p, "OP_CLI_REMOVE_IGNORE %s\n", text);
        player_remove_ignore(p, name);
        break;
    default:
        break;
    }
}

// Clients up to revision 114 put the private-chat flag in a leading byte of
// their own. Strangers are told before the flag goes on and after it goes off.
void on_privacy(player* p, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    player_log(p, "OP_CLI_PRIVACY_SETTINGS\n");
    // The extra byte must be read first for the older clients, or every later field would be off
    // by one. Newer clients send four bytes, older ones five.
    uint8_t extra = p->revision <= 114 ? get8(&r) : 0;
    uint8_t chat = get8(&r);
    uint8_t priv = get8(&r);
    uint8_t trade = get8(&r);
    uint8_t duel = get8(&r);
    // Nothing has been stored yet at this point, so a short message leaves all four settings as
    // they were.
    if (r.failed) {
        return;
    }
    // Older clients still send the byte in the usual place; it is read to keep the position, but
    // its value is not used for them.
    uint8_t blocks = p->revision <= 114 ? extra : priv;
    uint8_t was = p->block_private;
    // Only a change of the flag is announced. Sending the same setting again tells nobody
    // anything.
    if (was == 0 && blocks != 0) {
        server_hide_from_strangers(p);
    }
    p->block_public = chat;
    // Stored as 0 or 1, whatever non-zero byte came, while the other three flags keep the client's
    // byte.
    p->block_private = blocks != 0 ? 1 : 0;
    p->block_trade = trade;
    p->block_duel = duel;
    if (was != 0 && blocks == 0) {
        server_show_to_strangers(p);
    }
}

// --- movement ---

// 215 walks to a mob before an action (mobs do not block the path), 255 to a
// tile. The start tile and up to 15 steps, each relative to the start, make
// the path.
void on_walk(player* p, uint8_t opcode, const uint8_t* msg, size_t len)
{
    // A walk is ignored while a script holds the player or the design screen is open. The length
    // test comes first and guarantees a complete start tile, so the two reads below cannot run
    // short and r.failed needs no test.
    if (len < WALK_HEADER || p->script_busy || p->design_open) {
        return;
    }
    if (p->mob.in_combat) {
        // Walking to an entity does not break a fight; walking to a tile is
        // a retreat, which the combat rules may refuse.
        if (opcode == OP_CLI_WALK_ENTITY || player_retreat(p) != 0) {
            return;
        }
    }
    reader r{msg, len};
    uint16_t start_x = get16(&r);
    uint16_t start_y = get16(&r);
    size_t extra = len - WALK_HEADER;
    // Two bytes make one step, and an odd byte at the end is ignored: a message of 10 bytes has 5
    // extra and gives 2 steps. More than 31 extra bytes are cut to the longest path, so the loop
    // below stays inside the path arrays.
    int steps = extra > 31 ? WALK_MAX_STEPS : static_cast<int>(extra / 2);
    mob& m = p->mob;
    m.path_x[0] = start_x;
    m.path_y[0] = start_y;
    for (int i = 1; i <= steps; i++) {
        // The offsets are signed bytes, -128 to 127, always measured from the start tile and not
        // from the previous step. From start x 100, the bytes 3 and 254 give 103 and 98.
        auto dx = static_cast<int8_t>(msg[WALK_HEADER + 2 * (i - 1)]);
        auto dy = static_cast<int8_t>(msg[WALK_HEADER + 2 * (i - 1) + 1]);
        m.path_x[i] = static_cast<uint16_t>(start_x + dx);
        m.path_y[i] = static_cast<uint16_t>(start_y + dy);
    }
    // Happens also when the path turns out to lead nowhere: a walk that was let through ends an
    // open trade or duel offer and closes the windows.
    player_close_interfaces(p);
    m.follow_player = -1;
    m.approach_npc = -1;
    // Walking to a tile drops the fight's targets and the pending actions. Walking to an entity
    // keeps them, because that walk leads up to an action.
    if (opcode == OP_CLI_WALK_TILE) {
        m.combat_player = -1;
        m.combat_npc = -1;
        player_cancel_actions(p);
    }
    // Compares the last waypoint with the player's own tile. With no steps that is the start tile
    // itself. The old path stays as it is, while the cancelling above has already taken effect.
    if (m.path_x[steps] == m.x && m.path_y[steps] == m.y) {
        return;
    }
    m.to_entity = opcode == OP_CLI_WALK_ENTITY ? 1 : 0;
    player_log(p, opcode == OP_CLI_WALK_ENTITY ? "OP_CLI_WALK_ENTITY %d %d\n" : "OP_CLI_WALK_TILE %d %d\n",
               m.path_x[steps], m.path_y[steps]);
    m.path_pos = 0;
    // Entry 0 is the start tile, so a walk of 2 steps has a length of 3. The position goes back to
    // 0 along with it.
    m.path_len = static_cast<uint16_t>(steps + 1);
}

void on_follow(player* p, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint16_t id = get16(&r);
    if (r.failed) {
        return;
    }
    player* target = player_slot(p->mob.server, id, MAX_PLAYER_ID);
    // Covers a number out of range as well as a slot that nobody is in.
    if (target == nullptr) {
        return;
    }
    char line[64];
    std::snprintf(line, sizeof(line), "Following %s", name_of(target->username).text);
    player_send_message(p, line);
    // The id is at most MAX_PLAYER_ID and so fits the signed field, where on_walk uses -1 for
    // nobody.
    p->mob.follow_player = static_cast<int16_t>(id);
}

// --- settings and design ---

// Index 0 is the camera, 2 the mouse buttons and 3 the sound.
void on_game_setting(player* p, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint8_t index = get8(&r);
    uint8_t value = get8(&r);
    if (r.failed) {
        return;
    }
    // The client's numbers have a gap that the stored array does not: 0, 2 and 3 go to entries 0,
    // 1 and 2. Number 1 and anything above 3 change nothing.
    switch (index) {
    case 0:
        p->game_settings[0] = value;
        break;
    case 2:
        p->game_settings[1] = value;
        break;
    case 3:
        p->game_settings[2] = value;
        break;
    default:
        break;
    }
}

// Each field present in the message replaces the stored one (a short message
// leaves the rest as they were); values out of range fall back to defaults.
void on_design(player* p, const uint8_t* msg, size_t len)
{
    player_log(p, "OP_CLI_ACCEPT_DESIGN\n");
    // Only a player whose design screen is open may change its looks, and design_open is cleared
    // below, so a second message has no effect.
    if (!p->design_open) {
        return;
    }
    reader r{msg, len};
    // Saved before the message overwrites it; it decides further down whether this is the first
    // design.
    uint8_t old_class = p->rpg_class;
    uint8_t v = get8(&r);
    if (!r.failed) {
        p->gender = v;
    }
    v = get8(&r);
    if (!r.failed) {
        // The client counts sprites from 0 and the stored number is one higher: 3 becomes 4 and 7
        // becomes 8. A value outside the list becomes sprite 1.
        p->design_sprites[0] = (v == 0 || v == 3 || v == 5 || v == 6 || v == 7) ? v + 1 : 1;
    }
    v = get8(&r);
    if (!r.failed) {
        // The same shift for the body: 1 becomes 2 and 4 becomes 5, and anything else becomes 2.
        p->design_sprites[1] = (v == 1 || v == 4) ? v + 1 : 2;
    }
    // The byte is read only to move on to the colours; its value is ignored.
    get8(&r); // legs: every design has the same
    if (!r.failed) {
        p->design_sprites[2] = 3;
    }
    v = get8(&r);
    if (!r.failed) {
        // Hair takes 0 to 9, top and legs 0 to 14 and skin 0 to 4. A higher number becomes 0
        // instead of being cut to the maximum.
        p->hair_colour = v > 9 ? 0 : v;
    }
    v = get8(&r);
    if (!r.failed) {
        p->top_colour = v > 14 ? 0 : v;
    }
    v = get8(&r);
    if (!r.failed) {
        p->leg_colour = v > 14 ? 0 : v;
    }
    v = get8(&r);
    if (!r.failed) {
        p->skin_colour = v > 4 ? 0 : v;
    }
    // Only the first design (no class before) earns a kit.
    if (p->revision <= 153) {
        v = get8(&r);
        if (!r.failed) {
            p->rpg_class = v;
        }
        if (old_class == RPG_CLASS_NONE) {
            player_give_class_kit(p);
        }
    } else {
        p->rpg_class = 0;
        if (old_class == RPG_CLASS_NONE) {
            player_give_starter_kit(p);
        }
    }
    // Done after the kit was given, so that the equipment is worked out from what the player now
    // has.
    player_recalc_equipment(p);
    p->appearance_changed = 1;
    p->design_open = 0;
    player_send_welcome(p);
}

// --- pending actions on the world ---

void on_cast(player* p, uint8_t opcode, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    switch (opcode) {
    case OP_CLI_INV_CAST: {
        uint16_t slot = get16(&r);
        uint16_t spell = get16(&r);
        if (r.failed) {
            return;
        }
        player_log(p, "OP_CLI_INV_CAST %d %d\n", slot, spell);
        const spell_config* config = spell_of(p->mob.server, spell);
        // Both the spell and the slot are tested before anything is stored. The log line above is
        // written even for a cast refused here.
        if (config == nullptr || !slot_valid(p, slot)) {
            return;
        }
        p->action = ACTION_INV_CAST;
        p->action_spell = config;
        p->action_slot = slot;
        break;
    }
    case OP_CLI_LOC_CAST: {
        uint16_t x = get16(&r);
        uint16_t y = get16(&r);
        const spell_config* config = spell_of(p->mob.server, get16(&r));
        // The spell was looked up before this test, so config means nothing until the reader is
        // known to be good.
        if (r.failed) {
            return;
        }
        const zone_loc* loc = zone_find_loc(x, y);
        // All three must hold: the loc stands on that tile, the spell exists, and it is one for
        // locs.
        if (loc == nullptr || config == nullptr || config->type != SPELL_LOC) {
            return;
        }
        set_loc_action(p, ACTION_LOC_CAST, loc);
        p->action_spell = config;
        break;
    }
    case OP_CLI_ITEM_CAST: {
        uint16_t x = get16(&r);
        uint16_t y = get16(&r);
        uint16_t item = get16(&r);
        const spell_config* config = spell_of(p->mob.server, get16(&r));
        if (r.failed) {
            return;
        }
        // The lookup takes the player too, besides tile and item id.
        const ground_item* found = zone_find_item(p, x, y, item);
        if (found == nullptr || config == nullptr || config->type != SPELL_GROUND_ITEM) {
            return;
        }
        set_item_action(p, ACTION_ITEM_CAST, found);
        p->action_spell = config;
        break;
    }
    case OP_CLI_NPC_CAST: {
        uint16_t id = get16(&r);
        const spell_config* config = spell_of(p->mob.server, get16(&r));
        if (r.failed) {
            return;
        }
        const npc* target = npc_slot(p->mob.server, id);
        if (target == nullptr || config == nullptr || config->type != SPELL_MOB) {
            return;
        }
        p->action = ACTION_NPC_CAST;
        p->action_spell = config;
        // The id is taken from the NPC that was found, not from the message.
        p->action_npc = target->mob.id;
        break;
    }
    case OP_CLI_PLAYER_CAST: {
        uint16_t id = get16(&r);
        const spell_config* config = spell_of(p->mob.server, get16(&r));
        if (r.failed) {
            return;
        }
        const player* target = player_slot(p->mob.server, id, MAX_PLAYER_ID);
        // A spell for either kind of mob works on a player as well as one for players alone. A
        // spell for players alone is refused by the NPC case above.
        if (target == nullptr || config == nullptr ||
            (config->type != SPELL_PLAYER && config->type != SPELL_MOB)) {
            return;
        }
        p->action = ACTION_PLAYER_CAST;
        p->action_spell = config;
        p->action_player = target->mob.id;
        break;
    }
    case OP_CLI_SELF_CAST: {
        // There is no target to read. The tests run from left to right, so config->type is read
        // only when config is set.
        const spell_config* config = spell_of(p->mob.server, get16(&r));
        if (r.failed || config == nullptr || config->type != SPELL_SELF) {
            return;
        }
        p->action = ACTION_SELF_CAST;
        p->action_spell = config;
        break;
    }
    default:
        break;
    }
}

// Attack, talk and use-with share the leading NPC id, and only use-with is followed by an
// inventory slot. Attack is settled before the lookup; the other two need the NPC to be there now,
// as their log lines name it.
void on_npc(player* p, uint8_t opcode, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint16_t id = get16(&r);
    // Read only when the opcode has the field. Reading it always would mark every shorter attack
    // or talk message as failed.
    uint16_t slot = opcode == OP_CLI_NPC_USEWITH ? get16(&r) : 0;
    if (r.failed || id > MAX_NPC_ID) {
        return;
    }
    if (opcode == OP_CLI_NPC_ATTACK) {
        // The slot may be empty; the action processor finds that out.
        player_log(p, "OP_CLI_NPC_ATTACK %d\n", id);
        p->action = ACTION_NPC_ATTACK;
        p->action_npc = id;
        return;
    }
    const npc* target = npc_slot(p->mob.server, id);
    if (target == nullptr) {
        return;
    }
    if (opcode == OP_CLI_NPC_TALK) {
        player_log(p, "OP_CLI_NPC_TALK %s\n", npc_name(target));
        p->action = ACTION_NPC_TALK;
        p->action_npc = target->mob.id;
        return;
    }
    // Only use-with gets this far, since attack and talk have returned.
    if (!slot_valid(p, slot)) {
        return;
    }
    player_log(p, "OP_CLI_NPC_USEWITH %s %d\n", npc_name(target), slot_item(p, slot));
    p->action = ACTION_NPC_USEWITH;
    p->action_npc = target->mob.id;
    p->action_slot = slot;
}

void on_player_attack(player* p, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint16_t id = get16(&r);
    // Checks the range only. The slot may be empty when the action is stored, so action_player is
    // no proof that somebody is there.
    if (r.failed || id > MAX_PLAYER_ID) {
        return;
    }
    p->action = ACTION_PLAYER_ATTACK;
    p->action_player = id;
}

// Finds the bound by tile and direction before it looks at the opcode, so all three requests are
// dropped when nothing is there. The action stores the position of the bound that was found.
void on_bound(player* p, uint8_t opcode, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint16_t x = get16(&r);
    uint16_t y = get16(&r);
    uint8_t dir = get8(&r);
    uint16_t slot = opcode == OP_CLI_BOUND_USEWITH ? get16(&r) : 0;
    if (r.failed) {
        return;
    }
    const zone_bound* bound = zone_find_bound(x, y, dir);
    if (bound == nullptr) {
        return;
    }
    switch (opcode) {
    case OP_CLI_BOUND_OP1:
        player_log(p, "OP_CLI_BOUND_OP1 %d %d %d\n", x, y, dir);
        set_bound_action(p, ACTION_BOUND_OP1, bound);
        break;
    case OP_CLI_BOUND_OP2:
        player_log(p, "OP_CLI_BOUND_OP2 %d %d %d\n", x, y, dir);
        set_bound_action(p, ACTION_BOUND_OP2, bound);
        break;
    case OP_CLI_BOUND_USEWITH:
        // The slot is checked before the log line, which reads the inventory with it.
        if (!slot_valid(p, slot)) {
            return;
        }
        player_log(p, "OP_CLI_BOUND_USEWITH %d %d %d %d\n", x, y, dir, slot_item(p, slot));
        set_bound_action(p, ACTION_BOUND_USEWITH, bound);
        p->action_slot = slot;
        break;
    default:
        break;
    }
}

// Works like on_bound without the direction: the tile alone names the loc.
void on_loc(player* p, uint8_t opcode, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint16_t x = get16(&r);
    uint16_t y = get16(&r);
    uint16_t slot = opcode == OP_CLI_LOC_USEWITH ? get16(&r) : 0;
    if (r.failed) {
        return;
    }
    const zone_loc* loc = zone_find_loc(x, y);
    if (loc == nullptr) {
        return;
    }
    switch (opcode) {
    case OP_CLI_LOC_OP1:
        player_log(p, "OP_CLI_LOC_OP1 %d %d\n", x, y);
        set_loc_action(p, ACTION_LOC_OP1, loc);
        break;
    case OP_CLI_LOC_OP2:
        player_log(p, "OP_CLI_LOC_OP2 %d %d\n", x, y);
        set_loc_action(p, ACTION_LOC_OP2, loc);
        break;
    case OP_CLI_LOC_USEWITH:
        // The slot must pass before slot_item reads it and before the action is set, so a bad slot
        // leaves the earlier action untouched.
        if (!slot_valid(p, slot)) {
            return;
        }
        player_log(p, "OP_CLI_LOC_USEWITH %d %d %d\n", x, y, slot_item(p, slot));
        set_loc_action(p, ACTION_LOC_USEWITH, loc);
        p->action_slot = slot;
        break;
    default:
        break;
    }
}

void on_ground_item(player* p, uint8_t opcode, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint16_t x = get16(&r);
    uint16_t y = get16(&r);
    uint16_t item = get16(&r);
    uint16_t slot = opcode == OP_CLI_ITEM_USEWITH ? get16(&r) : 0;
    if (r.failed) {
        return;
    }
    // A use-with is logged before its checks, so the log also shows requests that are then
    // dropped. A take is logged only once the item was found.
    if (opcode == OP_CLI_ITEM_USEWITH) {
        player_log(p, "OP_CLI_ITEM_USEWITH %d %d %d %d\n", x, y, item, slot);
        if (!slot_valid(p, slot)) {
            return;
        }
    }
    // The item has to lie on that tile for this player at the time of the request. The action
    // keeps its id and tile, not the pointer.
    const ground_item* found = zone_find_item(p, x, y, item);
    if (found == nullptr) {
        return;
    }
    if (opcode == OP_CLI_ITEM_USEWITH) {
        set_item_action(p, ACTION_ITEM_USEWITH, found);
        p->action_slot = slot;
    } else {
        set_item_action(p, ACTION_ITEM_TAKE, found);
        player_log(p, "OP_CLI_ITEM_TAKE %d %d %d\n", x, y, item);
    }
}

// Requests about one inventory slot.
void on_inventory(player* p, uint8_t opcode, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint16_t slot = get16(&r);
    uint16_t slot2 = opcode == OP_CLI_INV_USEWITH ? get16(&r) : 0;
    // Checks the first slot for every opcode, so the cases below may index with it freely. The
    // second slot exists only for use-with and is checked in its own case.
    if (r.failed || !slot_valid(p, slot)) {
        return;
    }
    switch (opcode) {
    case OP_CLI_INV_OP1:
        p->action = ACTION_INV_OP1;
        p->action_slot = slot;
        player_log(p, "OP_CLI_INV_OP1 %d\n", slot_item(p, slot));
        break;
    // The log line comes before the action here, yet both happen in the same call, so the order of
    // the two makes no difference.
    case OP_CLI_INV_DROP:
        player_log(p, "OP_CLI_INV_DROP %d\n", slot_item(p, slot));
        p->action = ACTION_INV_DROP;
        p->action_slot = slot;
        break;
    case OP_CLI_INV_USEWITH:
        // Nothing forbids naming the same slot twice; both numbers only have to be slots in use.
        if (!slot_valid(p, slot2)) {
            return;
        }
        player_log(p, "OP_CLI_INV_USEWITH %d %d\n", slot_item(p, slot), slot_item(p, slot2));
        p->action = ACTION_INV_USEWITH;
        p->action_slot = slot;
        p->action_slot2 = slot2;
        break;
    // Wearing and taking off happen at once, unlike the requests above, which wait as the pending
    // action.
    case OP_CLI_INV_WEAR:
        player_log(p, "OP_CLI_INV_WEAR %d\n", slot_item(p, slot));
        player_wear(p, slot);
        break;
    case OP_CLI_INV_UNWEAR:
        player_log(p, "OP_CLI_INV_UNWEAR %d\n", slot_item(p, slot));
        player_unwear(p, slot);
        break;
    default:
        break;
    }
}

void on_prayer(player* p, uint8_t opcode, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint8_t number = get8(&r);
    if (r.failed) {
        return;
    }
    // Anything but the on opcode counts as off; process_game_packet sends only the two prayer
    // opcodes here.
    if (opcode == OP_CLI_PRAYER_ON) {
        player_log(p, "OP_CLI_PRAYER_ON %d\n", number);
        // The number is logged as it came and tested afterwards, so a number of MAX_PRAYERS or
        // more shows in the log and changes nothing.
        if (number < MAX_PRAYERS) {
            player_prayer_on(p, number);
        }
    } else {
        player_log(p, "OP_CLI_PRAYER_OFF %d\n", number);
        if (number < MAX_PRAYERS) {
            player_prayer_off(p, number);
        }
    }
}

void on_combat_style(player* p, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint8_t style = get8(&r);
    if (r.failed) {
        return;
    }
    player_log(p, "OP_CLI_COMBAT_STYLE %d\n", style);
    // Styles 0 to 3 are stored; a higher number leaves the current style as it is.
    if (style < COMBAT_STYLE_COUNT) {
        p->combat_style = style;
    }
}

void on_admin_command(player* p, const uint8_t* msg, size_t len)
{
    // One byte longer than the longest command and filled with zeros, so the copied bytes always
    // end in a terminating zero, which the message itself need not have.
    char line[ADMIN_COMMAND_MAX + 1] = {};
    size_t n = len - 1 < ADMIN_COMMAND_MAX ? len - 1 : ADMIN_COMMAND_MAX;
    std::memcpy(line, msg + 1, n);
    player_log(p, "OP_CLI_ADMIN_COMMAND %s\n", line);
    admin_process_command(p, line);
}

void on_answer_multi(player* p, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint8_t option = get8(&r);
    // An answer counts only while a menu is open, so a late or repeated one does not reach the
    // script.
    if (r.failed || !p->multi_open) {
        return;
    }
    player_log(p, "OP_CLI_ANSWER_MULTI %d\n", option);
    // Options count from 0: with 3 offered, 0 to 2 are valid.
    if (option >= p->multi_count) {
        // no such option was offered: the client's number never reaches
        // the script, which hears the menu cancelled instead
        player_send_multi_close(p);
        return;
    }
    // Cleared before the script goes on. Cleared afterwards, it would also mark as closed any new
    // menu the script opened in reply.
    p->multi_open = 0;
    script_engine_answer(p->mob.server->lua, p, option);
}

// --- trade, duel, bank and shop windows ---
//
// Each request goes to its rules: trade, duel, the bank and the open shop.

const item_config* item_of(const server* s, uint16_t id)
{
    return server_item_config(s, id);
}

// A request to trade or duel with the player in that slot, below the
// high-water mark.
player* request_target(const server* s, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint16_t id = get16(&r);
    // Slots at or above the high-water mark are refused before the array is read.
    if (r.failed || id >= s->player_high_water) {
        return nullptr;
    }
    return player_slot(s, id, MAX_PLAYER_ID);
}

// The whole offer (or stake list) of the player: it replaces the old one
// entry by entry. A message cut short changes nothing; an entry naming no
// item or an amount past the signed 32-bit range ends the list there. Once
// both sides accepted the first screen the offers stay as they are.
void on_offer_list(player* p, bool duel, const uint8_t* msg, size_t len)
{
    struct entry {
        uint16_t item;
        int32_t amount;
    };
    // The partner is looked up once, before any change, and used again at the end to mark the
    // other side for an update.
    player* partner = duel ? duel_partner(p) : trade_partner(p);
    if (partner == nullptr) {
        // the clear closes a window left with nobody on the other side
        if (duel) {
            duel_clear_stakes(p);
        } else {
            trade_clear_offer(p);
        }
        return;
    }
    reader r{msg, len};
    uint8_t n = get8(&r);
    // The count is a single byte, so 255 entries hold any list the client can announce.
    entry entries[UINT8_MAX];
    int count = 0;
    for (int i = 0; i < n; i++) {
        uint16_t item = get16(&r);
        uint32_t amount = get32(&r);
        if (r.failed) {
            // The old offer has not been touched yet, which is why the whole list is read first
            // and applied only afterwards.
            return;
        }
        // Of three entries with an unknown item in second place, only the first is offered. The
        // amount is tested while still unsigned, so the cast below cannot turn it negative.
        if (item_of(p->mob.server, item) == nullptr || amount > INT32_MAX) {
            break;
        }
        entries[count++] = {item, static_cast<int32_t>(amount)};
    }
    // Testing the reader again catches a message without even the count byte, where the loop never
    // ran. The clear comes second, so it runs only for a complete message; a result other than 0
    // means the offer may not change any more.
    if (r.failed || (duel ? duel_clear_stakes(p) : trade_clear_offer(p)) != 0) {
        return;
    }
    const char* tag = duel ? "OP_CLI_DUEL_OFFER" : "OP_CLI_TRADE_UPDATE";
    player_log(p, "%s init\n", tag);
    for (int i = 0; i < count; i++) {
        player_log(p, "%s %d %d\n", tag, entries[i].item, entries[i].amount);
        if (duel) {
            // The results are not looked at: each entry is offered on its own, and one that is
            // refused does not stop those after it.
            duel_offer(p, entries[i].item, entries[i].amount);
        } else {
            trade_offer(p, entries[i].item, entries[i].amount);
        }
    }
    if (duel) {
        // The duel partner is sent the new stakes at once and marked as changed too, while a trade
        // partner is only marked.
        player_send_duel_items(partner);
        partner->duel_changed = 1;
    } else {
        partner->trade_changed = 1;
    }
}

// Only the request and the offer update read fields from the message. The other cases act on the
// player alone, and the trade rules decide whether they fit the current state.
void on_trade(player* p, uint8_t opcode, const uint8_t* msg, size_t len)
{
    switch (opcode) {
    case OP_CLI_TRADE_PLAYER: {
        player* target = request_target(p->mob.server, msg, len);
        if (target == nullptr) {
            return;
        }
        player_log(p, "OP_CLI_TRADE_PLAYER %s\n", name_of(target->username).text);
        trade_request(p, target);
        break;
    }
    case OP_CLI_TRADE_ACCEPT:
        player_log(p, "OP_CLI_TRADE_ACCEPT\n");
        trade_accept(p);
        break;
    case OP_CLI_TRADE_DECLINE:
        player_log(p, "OP_CLI_TRADE_DECLINE\n");
        trade_decline(p);
        break;
    case OP_CLI_TRADE_CONFIRM:
        player_log(p, "OP_CLI_TRADE_CONFIRM\n");
        trade_confirm(p);
        break;
    case OP_CLI_TRADE_UPDATE:
        on_offer_list(p, false, msg, len);
        break;
    default:
        break;
    }
}

void on_duel(player* p, uint8_t opcode, const uint8_t* msg, size_t len)
{
    switch (opcode) {
    case OP_CLI_DUEL_PLAYER: {
        player* target = request_target(p->mob.server, msg, len);
        // A client can name its own slot, and a duel with oneself is dropped here.
        if (target == nullptr || target == p) {
            return;
        }
        player_log(p, "OP_CLI_DUEL_PLAYER %s\n", name_of(target->username).text);
        duel_request(p, target);
        break;
    }
    case OP_CLI_DUEL_OPTIONS: {
        reader r{msg, len};
        uint8_t no_retreat = get8(&r);
        uint8_t no_magic = get8(&r);
        uint8_t no_prayer = get8(&r);
        uint8_t no_weapons = get8(&r);
        // All four options are read before any is applied, so a short message cannot set just some
        // of them.
        if (r.failed) {
            return;
        }
        player_log(p, "OP_CLI_DUEL_OPTIONS %d %d %d %d\n", no_retreat, no_magic, no_prayer, no_weapons);
        duel_set_options(p, no_retreat, no_magic, no_prayer, no_weapons);
        break;
    }
    case OP_CLI_DUEL_ACCEPT:
        player_log(p, "OP_CLI_DUEL_ACCEPT\n");
        duel_accept(p);
        break;
    case OP_CLI_DUEL_CONFIRM:
        player_log(p, "OP_CLI_DUEL_CONFIRM\n");
        duel_confirm(p);
        break;
    case OP_CLI_DUEL_DECLINE:
        player_log(p, "OP_CLI_DUEL_DECLINE\n");
        duel_decline(p);
        break;
    case OP_CLI_DUEL_OFFER:
        on_offer_list(p, true, msg, len);
        break;
    default:
        break;
    }
}

// Deposit and withdraw carry a 16-bit amount; a fixed 32-bit value after it
// is not read.
void on_bank(player* p, uint8_t opcode, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint16_t item = get16(&r);
    uint16_t amount = get16(&r);
    if (r.failed) {
        return;
    }
    player_log(p, opcode == OP_CLI_BANK_DEPOSIT ? "OP_CLI_BANK_DEPOSIT %d %d\n" : "OP_CLI_BANK_WITHDRAW %d %d\n",
               item, amount);
    // The request is already logged, but it has an effect only while the bank is open and the item
    // exists.
    if (!p->bank_open || item_of(p->mob.server, item) == nullptr) {
        return;
    }
    if (opcode == OP_CLI_BANK_DEPOSIT) {
        bank_deposit(p, item, amount);
    } else {
        bank_withdraw(p, item, amount);
    }
}

// Buy and sell name the item; the price after it is not read.
void on_shop(player* p, uint8_t opcode, const uint8_t* msg, size_t len)
{
    reader r{msg, len};
    uint16_t item = get16(&r);
    if (r.failed) {
        return;
    }
    player_log(p, opcode == OP_CLI_SHOP_SELL ? "OP_CLI_SHOP_SELL %d\n" : "OP_CLI_SHOP_BUY %d\n", item);
    // The open shop is used directly below, so it must not be null. A request sent after the shop
    // was closed ends here.
    if (p->open_shop == nullptr || item_of(p->mob.server, item) == nullptr) {
        return;
    }
    if (opcode == OP_CLI_SHOP_SELL) {
        shop_sell(p->open_shop, p, item);
    } else {
        shop_buy(p->open_shop, p, item);
    }
}

} // namespace

// Chooses the handler by the first byte. Handlers that serve several messages are given the opcode
// as well and read their fields accordingly. Everything runs during this call, apart from what a
// handler stores as the pending action.
void process_game_packet(player* p, const uint8_t* msg, size_t len)
{
    // The handlers rely on this: they subtract the opcode byte from len without testing it again.
    if (p == nullptr || msg == nullptr || len == 0) {
        return;
    }
    uint8_t opcode = msg[0];
    switch (opcode) {
    case OP_CLI_PUBLIC_CHAT:
        on_public_chat(p, msg, len);
        break;
    case OP_CLI_LOGOUT:
        player_log(p, "OP_CLI_LOGOUT\n");
        player_logout(p, true);
        break;
    case OP_CLI_ADMIN_COMMAND:
        on_admin_command(p, msg, len);
        break;
    case OP_CLI_ADD_FRIEND:
    case OP_CLI_REMOVE_FRIEND:
    case OP_CLI_ADD_IGNORE:
    case OP_CLI_REMOVE_IGNORE:
        on_contact(p, opcode, msg, len);
        break;
    case OP_CLI_PRIVATE_MESSAGE:
        on_private_message(p, msg, len);
        break;
    case OP_CLI_PRIVACY_SETTINGS:
        on_privacy(p, msg, len);
        break;
    case OP_CLI_TRADE_PLAYER:
    case OP_CLI_TRADE_ACCEPT:
    case OP_CLI_TRADE_DECLINE:
    case OP_CLI_TRADE_CONFIRM:
    case OP_CLI_TRADE_UPDATE:
        on_trade(p, opcode, msg, len);
        break;
    case OP_CLI_DUEL_PLAYER:
    case OP_CLI_DUEL_OPTIONS:
    case OP_CLI_DUEL_ACCEPT:
    case OP_CLI_DUEL_CONFIRM:
    case OP_CLI_DUEL_DECLINE:
    case OP_CLI_DUEL_OFFER:
        on_duel(p, opcode, msg, len);
        break;
    case OP_CLI_BANK_DEPOSIT:
    case OP_CLI_BANK_WITHDRAW:
        on_bank(p, opcode, msg, len);
        break;
    case OP_CLI_SHOP_SELL:
    case OP_CLI_SHOP_BUY:
        on_shop(p, opcode, msg, len);
        break;
    case OP_CLI_BANK_CLOSE:
        // Clears only the flag, after which on_bank refuses deposits and withdrawals. Other
        // windows are not touched.
        p->bank_open = 0;
        player_log(p, "OP_CLI_BANK_CLOSE\n");
        break;
    case OP_CLI_PRAYER_OFF:
    case OP_CLI_PRAYER_ON:
        on_prayer(p, opcode, msg, len);
        break;
    case OP_CLI_GAME_SETTING:
        on_game_setting(p, msg, len);
        break;
    case OP_CLI_FOLLOW_PLAYER:
        on_follow(p, msg, len);
        break;
    case OP_CLI_WALK_ENTITY:
    case OP_CLI_WALK_TILE:
        on_walk(p, opcode, msg, len);
        break;
    case OP_CLI_SHOP_CLOSE:
        // Cleared before the windows close. player_close_interfaces also ends a trade or duel that
        // is still being arranged.
        p->open_shop = nullptr;
        player_log(p, "OP_CLI_SHOP_CLOSE\n");
        player_close_interfaces(p);
        break;
    case OP_CLI_INV_CAST:
    case OP_CLI_LOC_CAST:
    case OP_CLI_ITEM_CAST:
    case OP_CLI_NPC_CAST:
    case OP_CLI_PLAYER_CAST:
    case OP_CLI_SELF_CAST:
        on_cast(p, opcode, msg, len);
        break;
    case OP_CLI_PLAYER_ATTACK:
        on_player_attack(p, msg, len);
        break;
    case OP_CLI_BOUND_OP1:
    case OP_CLI_BOUND_OP2:
    case OP_CLI_BOUND_USEWITH:
        on_bound(p, opcode, msg, len);
        break;
    case OP_CLI_LOC_OP1:
    case OP_CLI_LOC_OP2:
    case OP_CLI_LOC_USEWITH:
        on_loc(p, opcode, msg, len);
        break;
    case OP_CLI_COMBAT_STYLE:
        on_combat_style(p, msg, len);
        break;
    case OP_CLI_ACCEPT_DESIGN:
        on_design(p, msg, len);
        break;
    case OP_CLI_ANSWER_MULTI:
        on_answer_multi(p, msg, len);
        break;
    case OP_CLI_NPC_USEWITH:
    case OP_CLI_NPC_ATTACK:
    case OP_CLI_NPC_TALK:
        on_npc(p, opcode, msg, len);
        break;
    case OP_CLI_INV_OP1:
    case OP_CLI_INV_UNWEAR:
    case OP_CLI_INV_WEAR:
    case OP_CLI_INV_DROP:
    case OP_CLI_INV_USEWITH:
        on_inventory(p, opcode, msg, len);
        break;
    case OP_CLI_ITEM_USEWITH:
    case OP_CLI_ITEM_TAKE:
        on_ground_item(p, opcode, msg, len);
        break;
    default:
        // The login cases, the keep-alive and anything unknown: the front
        // has stamped the activity, nothing more to do.
        break;
    }
}
