// The view messages, read back the way the client reads them: the bits of
// the movement messages, the update records, the loc, bound and ground item
// entries, and how the known lists follow (or, when a message had no room,
// do not follow) what was queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "inventory.h"
#include "mob.h"
#include "npc.h"
#include "player.h"
#include "protocol/opcodes.h"
#include "protocol/outgoing_view.h"
#include "server.h"
#include "server_world.h"
#include "view.h"
#include "world_fixture.h"
#include "zone.h"

namespace {

// --- the client's reading of the messages ---

enum known_kind { STILL, MOVED, TURNED, GONE };

// The payload dir holds the step direction for MOVED and the new facing for TURNED. STILL and GONE
// carry no direction on the wire, so the reader stores -1 there and whole lists can be compared
// with ==.
struct known_item {
    known_kind kind;
    int dir;
    bool operator==(const known_item&) const = default;
};

// Offsets are relative to the viewer's own tile and are read as signed 5-bit numbers, so -16 to 15
// is the range an added entry can express.
struct added_mob {
    int slot, dx, dy, dir, last; // last: the appearance bit, or an NPC's type
    bool operator==(const added_mob&) const = default;
};

// An NPC movement message has no own-position head, so x, y and dir keep their -1 there. The order
// of known matters: its entries carry no slot, and each one belongs to the list entry at the same
// index on the viewer's side.
struct movement {
    int x = -1, y = -1, dir = -1;
    std::vector<known_item> known;
    std::vector<added_mob> added;
};

// Entries differ in width: STILL is 1 bit, MOVED is 2 bits plus a 3-bit direction, TURNED is 2
// bits plus a 4-bit facing, and GONE is 2 bits plus 2 more. One entry read with the wrong width
// shifts everything after it, including the added mobs.
void read_known(bit_reader* r, int count, std::vector<known_item>* out)
{
    for (int i = 0; i < count; i++) {
        if (r->get(1) == 0) {
            out->push_back({STILL, -1});
        } else if (r->get(1) == 0) {
            out->push_back({MOVED, static_cast<int>(r->get(3))});
        } else {
            // The position is kept because the two cases here share their first bits: whether 2 or
            // 4 bits belong to this entry is known only after looking at the value.
            size_t at = r->bit;
            uint32_t v = r->get(4);
            // Values 12 to 15 are those whose top two bits are both set, which is the removal
            // mark. A facing must therefore stay below 12. For a removal only the two mark bits
            // are used up, so the reader steps back to just behind them.
            if (v >= 12) {
                r->bit = at + 2;
                out->push_back({GONE, -1});
            } else {
                out->push_back({TURNED, static_cast<int>(v)});
            }
        }
    }
}

// The head is x, y, a 4-bit direction and an 8-bit count of known entries: 11+13+4+8 = 36 bits
// when wide, 10+12+4+8 = 34 when not. The 8-bit count also means that at most 255 known players
// can be announced.
movement read_player_movement(const std::vector<uint8_t>& body, bool wide = true)
{
    movement m;
    // Byte 0 is the message number, which is not part of the bit stream.
    std::vector<uint8_t> payload(body.begin() + 1, body.end());
    bit_reader r{payload};
    m.x = static_cast<int>(r.get(wide ? 11 : 10));
    m.y = static_cast<int>(r.get(wide ? 13 : 12));
    m.dir = static_cast<int>(r.get(4));
    read_known(&r, static_cast<int>(r.get(8)), &m.known);
    // Added players have no count, so the end must be told from the bits that remain. An entry
    // takes 11+5+5+4+1 = 26 bits while the padding to a whole byte is at most 7, so the bound
    // falls between the two.
    while (r.left() > 24) {
        added_mob a;
        a.slot = static_cast<int>(r.get(11));
        a.dx = r.sget(5);
        a.dy = r.sget(5);
        a.dir = static_cast<int>(r.get(4));
        a.last = static_cast<int>(r.get(1));
        m.added.push_back(a);
    }
    return m;
}

// The stream starts directly with the 8-bit known count. The slot and type widths depend on the
// viewer's revision; the defaults fit the newest one used in these tests.
movement read_npc_movement(const std::vector<uint8_t>& body, int slot_bits = 12, int type_bits = 10)
{
    movement m;
    std::vector<uint8_t> payload(body.begin() + 1, body.end());
    bit_reader r{payload};
    read_known(&r, static_cast<int>(r.get(8)), &m.known);
    // The three fixed fields take 5+5+4 = 14 bits, so with the default widths an entry is 36 bits
    // and reading goes on while more than 34 remain. Final padding, at most 7 bits, ends the loop.
    while (r.left() > static_cast<size_t>(slot_bits + 14 + type_bits - 2)) {
        added_mob a;
        a.slot = static_cast<int>(r.get(slot_bits));
        a.dx = r.sget(5);
        a.dy = r.sget(5);
        a.dir = static_cast<int>(r.get(4));
        a.last = static_cast<int>(r.get(type_bits));
        m.added.push_back(a);
    }
    return m;
}

// Slot and kind are split off so that a test can compare the body byte for byte or filter records
// by kind.
struct record {
    int slot;
    int kind;
    std::vector<uint8_t> body; // after slot and kind
    bool operator==(const record&) const = default;
};

// Player (npc = false) or NPC update records, by the client's lengths.
std::vector<record> read_updates(const std::vector<uint8_t>& msg, bool npc = false)
{
    // Each record is a 2-byte slot, a kind byte and a body without a common length field. The body
    // length must be worked out from the kind, so a wrong length for one record makes every later
    // one unreadable.
    std::vector<record> out;
    // A message too short to hold a record count yields an empty list, so a test that expects
    // silence can check recs.empty() without first asking whether a message was queued.
    if (msg.size() < 3) {
        return out;
    }
    size_t count = static_cast<size_t>(msg[1] << 8 | msg[2]);
    size_t pos = 3;
    for (size_t i = 0; i < count; i++) {
        EXPECT_LE(pos + 3, msg.size());
        // EXPECT_LE above only records the failure and goes on, so this check is what keeps the
        // slot and kind from being read past the end.
        if (pos + 3 > msg.size()) {
            break;
        }
        int slot = msg[pos] << 8 | msg[pos + 1];
        int kind = msg[pos + 2];
        size_t len = 0;
        switch (kind) {
        case UPDATE_BUBBLE: len = 2; break;
        // Player chat starts with its length byte, so the body is 1 plus that length. NPC chat
        // puts a 2-byte player slot first, which moves the length byte to pos + 5 and makes the
        // body 3 plus the length.
        case UPDATE_CHAT: len = npc ? 3u + msg[pos + 5] : 1u + msg[pos + 3]; break;
        case UPDATE_DAMAGE: len = 3; break;
        case UPDATE_PROJECTILE_NPC:
        case UPDATE_PROJECTILE_PLAYER: len = 4; break;
        // The sprite count is byte 10 of the body, behind 2 bytes and the 8-byte name; 6 bytes of
        // colours, level and skull follow the sprites. With 3 sprites the body is 17 + 3 = 20
        // bytes, and with none the whole record is 3 + 17 = 20.
        case UPDATE_APPEARANCE: len = 17u + msg[pos + 13]; break;
        case UPDATE_QUEST_CHAT: len = 1u + msg[pos + 3]; break;
        default: ADD_FAILURE() << "kind " << kind; return out;
        }
        EXPECT_LE(pos + 3 + len, msg.size());
        out.push_back({slot, kind, std::vector<uint8_t>(msg.begin() + static_cast<long>(pos) + 3,
                                                        msg.begin() + static_cast<long>(pos + 3 + len))});
        pos += 3 + len;
    }
    // Leftover bytes would mean that the count or one of the lengths disagrees with what was
    // written.
    EXPECT_EQ(pos, msg.size()) << "records fill the message exactly";
    return out;
}

// One loc, bound or ground item as the client is told of it, with offsets from the viewer's tile.
// dir exists only in the 5-byte bound entries and is -1 in the others.
struct entry {
    int id, dx, dy, dir;
    bool operator==(const entry&) const = default;
    // Needed by std::set, which the loc tests use so as not to depend on the order in which the
    // entries were gathered.
    bool operator<(const entry& o) const
    {
        return std::tie(id, dx, dy, dir) < std::tie(o.id, o.dx, o.dy, o.dir);
    }
};

// size is 4 for locs and ground items and 5 for bounds. There is no count in the message; the
// number of entries follows from its length.
std::vector<entry> read_entries(const std::vector<uint8_t>& msg, size_t size)
{
    std::vector<entry> out;
    EXPECT_EQ((msg.size() - 1) % size, 0u);
    for (size_t pos = 1; pos + size <= msg.size(); pos += size) {
        // The cast restores the sign: an offset byte of 0xFE is -2. A signed byte covers -128 to
        // 127, which is why things farther away than that cannot be named to the client at all.
        out.push_back({msg[pos] << 8 | msg[pos + 1], static_cast<int8_t>(msg[pos + 2]),
                       static_cast<int8_t>(msg[pos + 3]), size == 5 ? msg[pos + 4] : -1});
    }
    return out;
}

class OutgoingViewTest : public world_fixture {
protected:
    // The movement and update messages of one viewer for this tick.
    void send_players(player* p)
    {
        // Movement goes first because it puts new players on the known list. With this order a
        // player added in this tick also gets its looks in this tick.
        player_send_movement(p);
        player_send_player_updates(p);
    }
    // Slots are returned in message order and with repeats, so a look that was sent twice shows up
    // twice.
    std::vector<int> appearance_slots(const std::vector<uint8_t>& msg)
    {
        std::vector<int> slots;
        for (const record& r : read_updates(msg)) {
            if (r.kind == UPDATE_APPEARANCE) {
                slots.push_back(r.slot);
            }
        }
        return slots;
    }
};

// --- player movement ---

TEST_F(OutgoingViewTest, OwnPositionWidthsByRevision)
{
    // The rows sit on both sides of the change between revisions 148 and 149. For the wide form x
    // is 00100101100, y is 0000111110100 and dir is 0010; packed from the top bit down, that gives
    // 25 81 F4 20, and the known count of zero fills the rest.
    struct row {
        uint8_t revision;
        std::vector<uint8_t> body;
    } rows[] = {
        // x 300, y 500, dir 2, no one known: 36 bits, or 34 for old clients.
        {204, {0xFF, 0x25, 0x81, 0xF4, 0x20, 0x00}},
        {149, {0xFF, 0x25, 0x81, 0xF4, 0x20, 0x00}},
        {148, {0xFF, 0x4B, 0x07, 0xD0, 0x80, 0x00}},
        {140, {0xFF, 0x4B, 0x07, 0xD0, 0x80, 0x00}},
    };
    for (const row& r : rows) {
        player* p = add_player(0, 300, 500, r.revision);
        p->mob.dir = 2;
        ASSERT_EQ(player_send_movement(p), 0);
        EXPECT_EQ(take_message(p, OP_SRV_PLAYER_MOVEMENT), r.body) << int(r.revision);
        // Slot 0 must be free again, and the zones empty, before the next row adds its own viewer.
        remove_player(0);
        zone_grid_clear();
    }
    // Revision 203 numbers the message differently; the bits are the same.
    opcodes_init_rev203();
    player* p = add_player(0, 300, 500, 203);
    p->mob.dir = 2;
    ASSERT_EQ(player_send_movement(p), 0);
    std::vector<std::vector<uint8_t>> frames = take_frames(p);
    ASSERT_EQ(frames.size(), 1u);
    // Only the number byte is looked up in the revision 203 table; the bytes after it must equal
    // those of the wide rows above.
    EXPECT_EQ(frames[0][0], opcodes_to_client(203, OP_SRV_PLAYER_MOVEMENT));
    EXPECT_EQ(std::vector<uint8_t>(frames[0].begin() + 1, frames[0].end()),
              (std::vector<uint8_t>{0x25, 0x81, 0xF4, 0x20, 0x00}));
}

TEST_F(OutgoingViewTest, KnownPlayersMoveTurnStayAndLeave)
{
    player* v = add_player(0, 100, 100);
    player* walker = add_player(1, 98, 103);
    player* turner = add_player(2, 101, 99);
    player* idler = add_player(3, 103, 100);
    player* leaver = add_player(4, 96, 96);
    walker->mob.dir = 4;
    ASSERT_EQ(player_send_movement(v), 0);
    movement m = read_player_movement(take_message(v, OP_SRV_PLAYER_MOVEMENT));
    EXPECT_TRUE(m.known.empty());
    EXPECT_EQ(m.added, (std::vector<added_mob>{
                           {1, -2, 3, 4, 0}, {2, 1, -1, 0, 0}, {3, 3, 0, 0, 0}, {4, -4, -4, 0, 0}}));
    EXPECT_EQ(v->known_player_count, 4);
    end_tick();

    // The walker takes one step by (+1, +1), which is direction 3. The moved flag is what makes
    // this a step: the turner has a new direction but no flag, and comes out as TURNED.
    walker->mob.x = 99;
    walker->mob.y = 104;
    walker->mob.dir = 3;
    walker->mob.moved = 1;
    turner->mob.dir = 6;
    place(leaver, 70, 96); // zone 8: four zones from the viewer's
    ASSERT_EQ(player_send_movement(v), 0);
    m = read_player_movement(take_message(v, OP_SRV_PLAYER_MOVEMENT));
    // The entries follow the order of the known list as the first message built it: slots 1, 2, 3,
    // 4. None of them names its slot, so the server's list and the client's must stay in step.
    EXPECT_EQ(m.known, (std::vector<known_item>{{MOVED, 3}, {TURNED, 6}, {STILL, -1}, {GONE, -1}}));
    EXPECT_TRUE(m.added.empty());
    ASSERT_EQ(v->known_player_count, 3);
    // The leaver was the last entry, so the idler keeps index 2 and the list simply ends one
    // earlier.
    EXPECT_EQ(v->known_players[2], 3);
    (void)idler;
}

TEST_F(OutgoingViewTest, ALeaverComesBackWithItsLooks)
{
    player* v = add_player(0, 100, 100);
    player* w = add_player(1, 102, 100);
    w->worn_sprites[0] = 9;
    send_players(v);
    EXPECT_EQ(appearance_slots(take_message(v, OP_SRV_PLAYER_UPDATE)), std::vector<int>{1});
    end_tick();

    send_players(v);
    take_frames(v);
    end_tick();
    place(w, 130, 100); // zone 16: four zones away
    send_players(v);
    std::vector<std::vector<uint8_t>> frames = take_frames(v);
    // Only the movement message, which comes first, is of interest here, so the test does not fix
    // whether an update message follows it.
    ASSERT_GE(frames.size(), 1u);
    EXPECT_EQ(read_player_movement(frames[0]).known, (std::vector<known_item>{{GONE, -1}}));
    EXPECT_EQ(v->known_player_count, 0);
    end_tick();

    place(w, 101, 101);
    send_players(v);
    frames = take_frames(v);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(read_player_movement(frames[0]).added, (std::vector<added_mob>{{1, 1, 1, 0, 0}}));
    EXPECT_EQ(appearance_slots(frames[1]), std::vector<int>{1}) << "the looks in the same tick";
    // In spite of its name, known_players_new is 1 once the looks of that entry have been sent and
    // 0 while they are still owed. Had the old entry's state survived the departure, the returning
    // player would be shown without looks.
    EXPECT_EQ(v->known_players_new[0], 1);
}

TEST_F(OutgoingViewTest, TeleportedHiddenAndRemovedPlayers)
{
    player* v = add_player(0, 100, 100);
    player* jumper = add_player(1, 101, 100);
    player* ghost = add_player(2, 102, 100);
    player* quitter = add_player(3, 103, 100);
    player_send_movement(v);
    take_frames(v);
    end_tick();

    // The jumper is still well within sight, so distance is not what removes it. A MOVED entry
    // holds just a direction and cannot express a jump of several tiles, so the player is taken
    // off the list and added again in the same message.
    place(jumper, 110, 110);
    jumper->teleported = 1;
    ghost->hidden = 1;
    quitter->removal = 1;
    ASSERT_EQ(player_send_movement(v), 0);
    movement m = read_player_movement(take_message(v, OP_SRV_PLAYER_MOVEMENT));
    EXPECT_EQ(m.known, (std::vector<known_item>{{GONE, -1}, {GONE, -1}, {GONE, -1}}));
    EXPECT_EQ(m.added, (std::vector<added_mob>{{1, 10, 10, 0, 0}})) << "the jumper shows at its new tile";
    // The jumper alone is left: the hidden and the removed player are dropped and not added back,
    // although both still stand next to the viewer.
    EXPECT_EQ(v->known_player_count, 1);
}

TEST_F(OutgoingViewTest, MovementWithoutRoomLeavesTheListAlone)
{
    player* v = add_player(0, 100, 100);
    add_player(1, 101, 100);
    add_player(2, 102, 100);
    // The head is 8 bits of message number plus the 36 bits of position and count, 44 bits in all.
    // If it does not fit, the call reports -1 and must leave both the buffer and the known list
    // untouched.
    v->output_len = PLAYER_BUFFER_SIZE - 6; // room for 5 bytes: the 44-bit head needs 6
    EXPECT_EQ(player_send_movement(v), -1);
    EXPECT_EQ(v->output_len, PLAYER_BUFFER_SIZE - 6) << "nothing queued";
    EXPECT_EQ(v->known_player_count, 0);

    // Room for the head and one added player only (44 + 26 bits: 9 bytes).
    v->output_len = PLAYER_BUFFER_SIZE - 10;
    // A second added player would make 44 + 26 + 26 = 96 bits, or 12 bytes, so it is left out. The
    // result is still 0, because a shorter list of added players is a complete message.
    EXPECT_EQ(player_send_movement(v), 0);
    EXPECT_EQ(v->known_player_count, 1);
    // Emptying the buffer discards the queued message, but the list keeps the player that was in
    // it: the list follows what was queued, and the next message announces 1 known player and adds
    // just slot 2.
    v->output_len = 0;
    end_tick();
    ASSERT_EQ(player_send_movement(v), 0);
    movement m = read_player_movement(take_message(v, OP_SRV_PLAYER_MOVEMENT));
    EXPECT_EQ(m.known.size(), 1u);
    EXPECT_EQ(m.added, (std::vector<added_mob>{{2, 2, 0, 0, 0}})) << "the other one a tick later";
}

TEST_F(OutgoingViewTest, EmptyEntriesAreNeitherCountedNorWritten)
{
    player* v = add_player(0, 100, 100);
    add_player(1, 101, 100);
    add_player(2, 102, 100);
    player_send_movement(v);
    take_frames(v);
    end_tick();
    ASSERT_EQ(v->known_player_count, 2);
    // A hole in the middle of the list: the client must still read entry 2.
    v->known_players[2] = 2;
    // The list becomes 0xFFFF, 1, 2 with a count of 3, where 0xFFFF marks an entry with no player.
    // The flag moves along with its player, otherwise slot 2 would look as if its looks were still
    // owed.
    v->known_players_new[2] = 1;
    v->known_players[1] = 1;
    v->known_players[0] = 0xFFFF;
    v->known_player_count = 3;
    ASSERT_EQ(player_send_movement(v), 0);
    movement m = read_player_movement(take_message(v, OP_SRV_PLAYER_MOVEMENT));
    // If the empty entry were counted, the client would expect three entries and take the third
    // from the bits behind the real ones. Instead two are announced, and the list itself is closed
    // up to 1, 2.
    EXPECT_EQ(m.known, (std::vector<known_item>{{STILL, -1}, {STILL, -1}}));
    EXPECT_TRUE(m.added.empty());
    EXPECT_EQ(v->known_player_count, 2);
    EXPECT_EQ(v->known_players[0], 1);
    EXPECT_EQ(v->known_players[1], 2);
}

TEST_F(OutgoingViewTest, ACrowdGetsEveryAppearance)
{
    player* v = add_player(0, 100, 100);
    constexpr int CROWD = 250;
    // 250 players within sight: the x offsets -12 .. 12, the y offsets -5 .. 4.
    for (int i = 1; i <= CROWD; i++) {
        // The columns run through x 88 to 112 and the rows through y 95 to 104, 25 players to a
        // row. All offsets fit the signed 5 bits of an added entry, and 250 still fits the 8-bit
        // known count.
        player* q = add_player(i, 88 + (i - 1) % 25, 95 + (i - 1) / 25);
        for (int k = 0; k < MAX_ENTITY_SPRITES; k++) {
            q->worn_sprites[k] = static_cast<uint8_t>(k + 1); // 12 worn: 32-byte records
        }
    }
    std::map<int, int> looks;
    for (int tick = 0; tick < 4; tick++) {
        send_players(v);
        // Counting per slot catches both failures: a player missing from the map was never given
        // its looks, and a count above 1 means they were sent again.
        for (int slot : appearance_slots(take_message(v, OP_SRV_PLAYER_UPDATE))) {
            looks[slot]++;
        }
        if (tick == 0) {
            // All looks together take 250 * 32 = 8000 bytes. The two bounds show that the first
            // message is cut short by its size and yet well filled, so the later ticks really do
            // carry a remainder.
            EXPECT_LT(looks.size(), static_cast<size_t>(CROWD)) << "more looks than one message holds";
            EXPECT_GT(looks.size(), 100u);
        }
        end_tick();
    }
    EXPECT_EQ(v->known_player_count, CROWD);
    EXPECT_EQ(looks.size(), static_cast<size_t>(CROWD)) << "nobody is left without looks";
    for (auto [slot, n] : looks) {
        EXPECT_EQ(n, 1) << slot;
    }
    for (int i = 0; i < CROWD; i++) {
        EXPECT_EQ(v->known_players_new[i], 1);
    }

    // Everyone changes clothes at once: what does not fit goes next tick.
    looks.clear();
    for (int i = 1; i <= CROWD; i++) {
        // The flag is raised once, before the three ticks, so looks that miss the first message
        // have to be remembered as owed. Only the number of slots reached is checked here, not
        // whether one was told twice.
        g_server.players[i]->appearance_changed = 1;
    }
    for (int tick = 0; tick < 3; tick++) {
        send_players(v);
        for (int slot : appearance_slots(take_message(v, OP_SRV_PLAYER_UPDATE))) {
            looks[slot]++;
        }
        end_tick();
    }
    EXPECT_EQ(looks.size(), static_cast<size_t>(CROWD));
}

TEST_F(OutgoingViewTest, LooksOfADroppedUpdateMessageAreSentAgain)
{
    player* v = add_player(0, 100, 100);
    add_player(1, 101, 100);
    player_send_movement(v);
    // The movement message has already made the player known, so the coming movement messages will
    // not add it again. Only known_players_new staying 0 tells the next tick that the looks are
    // still to be sent.
    v->output_len = PLAYER_BUFFER_SIZE - 10; // an appearance record needs 20
    EXPECT_EQ(player_send_player_updates(v), -1);
    EXPECT_EQ(v->known_players_new[0], 0);
    v->output_len = 0;
    end_tick();
    send_players(v);
    EXPECT_EQ(appearance_slots(take_message(v, OP_SRV_PLAYER_UPDATE)), std::vector<int>{1});
}

// --- player updates ---

TEST_F(OutgoingViewTest, UpdateRecordsByteForByte)
{
    player* v = add_player(0, 100, 100);
    player* q = add_player(1, 101, 100);
    // Eight different bytes make the order visible: the name is written with its highest byte
    // first, as 1 to 8.
    q->username = 0x0102030405060708ull;
    q->worn_sprites[0] = 1;
    // Sprites are sent up to the last one worn. Positions 0 and 2 are set, so the count is 3 and
    // the bytes are 1, 0, 7: the gap at position 1 is kept, since the position carries meaning.
    q->worn_sprites[2] = 7;
    q->hair_colour = 2;
    q->top_colour = 8;
    q->leg_colour = 14;
    q->skin_colour = 3;
    q->combat_level = 42;
    q->skulled = 1;
    send_players(v);
    std::vector<record> recs = read_updates(take_message(v, OP_SRV_PLAYER_UPDATE));
    // One record means that the viewer's own looks are not part of this message.
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], (record{1, UPDATE_APPEARANCE,
                               {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 3, 1, 0, 7, 2, 8, 14, 3, 42, 1}}));
    end_tick();

    // 300 is 0x012C, so a swapped byte order would show. The viewer has a player target and an NPC
    // target at once, and each gets its own projectile record with the same sprite.
    v->bubble_item = 300;
    v->mob.damage = 4;
    v->mob.stat_cur[SKILL_HITS] = 6;
    v->shot_sprite = 2;
    v->shot_player = 1;
    v->shot_npc = 9;
    // Zero is a real hit that did no harm and still makes a damage record. The three body bytes
    // are the damage, the current hits and the maximum hits: 0, 10, 10.
    q->mob.damage = 0;
    q->bubble_item = 12;
    q->shot_sprite = 5;
    q->shot_npc = 0x123;
    const std::vector<uint8_t> words = {7, 4};
    const std::vector<uint8_t> packed = {0x71, 0x40};
    set_chat(&v->mob, words, packed);
    v->chat_kind = 1; // typed: not echoed to the speaker
    set_chat(&q->mob, words, packed);
    q->chat_kind = 1;
    send_players(v);
    recs = read_updates(take_message(v, OP_SRV_PLAYER_UPDATE));
    // The whole list is compared, so the order counts as well: the viewer's records come first,
    // and within one player bubble, chat, damage, shot at a player, shot at an NPC.
    std::vector<record> want = {
        {0, UPDATE_BUBBLE, {0x01, 0x2C}},
        {0, UPDATE_DAMAGE, {4, 6, 10}},
        {0, UPDATE_PROJECTILE_PLAYER, {0, 2, 0, 1}},
        {0, UPDATE_PROJECTILE_NPC, {0, 2, 0, 9}},
        {1, UPDATE_BUBBLE, {0, 12}},
        {1, UPDATE_CHAT, {2, 0x71, 0x40}},
        {1, UPDATE_DAMAGE, {0, 10, 10}},
        {1, UPDATE_PROJECTILE_NPC, {0, 5, 0x01, 0x23}},
    };
    EXPECT_EQ(recs, want);
    end_tick();

    // Said by a script: shown to the speaker too, as quest chat.
    set_chat(&v->mob, words, packed);
    v->chat_kind = 2;
    set_chat(&q->mob, words, packed);
    q->chat_kind = 2;
    send_players(v);
    recs = read_updates(take_message(v, OP_SRV_PLAYER_UPDATE));
    EXPECT_EQ(recs, (std::vector<record>{{0, UPDATE_QUEST_CHAT, {2, 0x71, 0x40}},
                                         {1, UPDATE_QUEST_CHAT, {2, 0x71, 0x40}}}));
}

TEST_F(OutgoingViewTest, PublicChatEncodingAndBlocking)
{
    // The same line in two codings of different length, 3 word codes and 2 packed bytes, so the
    // length byte alone already tells which one was chosen.
    const std::vector<uint8_t> words = {7, 4, 11};
    const std::vector<uint8_t> packed = {0x71, 0x40};
    struct row {
        const char* what;
        uint8_t revision;
        uint8_t block_public;
        bool ignored;
        bool friended;
        uint8_t speaker_rank;
        std::vector<uint8_t> chat; // empty: no chat record
    } rows[] = {
        {"new client", 204, 0, false, false, 0, {2, 0x71, 0x40}},
        {"revision 164", 164, 0, false, false, 0, {2, 0x71, 0x40}},
        {"revision 163 reads word-coded chat", 163, 0, false, false, 0, {3, 7, 4, 11}},
        {"public chat off", 204, 1, false, false, 0, {}},
        {"public chat off, a friend", 204, 1, false, true, 0, {2, 0x71, 0x40}},
        {"ignored", 204, 0, true, false, 0, {}},
        {"ignored moderator", 204, 0, true, false, 1, {2, 0x71, 0x40}},
    };
    for (const row& r : rows) {
        player* v = add_player(0, 100, 100, r.revision);
        player* q = add_player(1, 101, 100);
        v->block_public = r.block_public;
        if (r.ignored) {
            v->ignores[v->ignore_count++] = q->username;
        }
        if (r.friended) {
            v->friends[v->friend_count++] = q->username;
        }
        q->rank = r.speaker_rank;
        // A first round makes the speaker known and sends its looks, so the update message after
        // the chat can hold nothing but the chat record.
        send_players(v);
        take_frames(v);
        end_tick();
        set_chat(&q->mob, words, packed);
        q->chat_kind = 1;
        send_players(v);
        std::vector<record> recs = read_updates(take_message(v, OP_SRV_PLAYER_UPDATE));
        if (r.chat.empty()) {
            EXPECT_TRUE(recs.empty()) << r.what;
        } else {
            EXPECT_EQ(recs, (std::vector<record>{{1, UPDATE_CHAT, r.chat}})) << r.what;
        }
        remove_player(0);
        remove_player(1);
        zone_grid_clear();
    }
}

// --- NPCs ---

TEST_F(OutgoingViewTest, NpcSlotAndTypeWidthsByRevision)
{
    struct row {
        uint8_t revision;
        int slot_bits, type_bits;
    } rows[] = {{118, 11, 8}, {119, 11, 9}, {154, 11, 9}, {155, 12, 9}, {156, 12, 10}, {204, 12, 10}};
    // Revision 155 needs its own row because the slot had already grown to 12 bits while the type
    // was still 9.
    for (const row& r : rows) {
        player* v = add_player(0, 100, 100, r.revision);
        add_npc(1500, 97, 102, NPC_COW);
        ASSERT_EQ(player_send_npc_movement(v), 0);
        std::vector<uint8_t> body = take_message(v, OP_SRV_NPC_MOVEMENT);
        // One byte of message number and one of known count, then the entry rounded up to whole
        // bytes. Entries of 33 to 36 bits all round up to 5, so each row gives 7 bytes; the field
        // widths are proved by the reading below, not by the size.
        EXPECT_EQ(body.size(), static_cast<size_t>(2 + (r.slot_bits + 14 + r.type_bits + 7) / 8));
        movement m = read_npc_movement(body, r.slot_bits, r.type_bits);
        // The mask cuts the slot to the width sent. 1500 is below 2048 and survives it even at 11
        // bits, and it is large enough to need all of them.
        int slot = 1500 & ((1 << r.slot_bits) - 1);
        EXPECT_EQ(m.added, (std::vector<added_mob>{{slot, -3, 2, 0, NPC_COW}})) << int(r.revision);
        remove_player(0);
        g_server.npcs[1500] = nullptr;
        zone_grid_clear();
    }
}

TEST_F(OutgoingViewTest, NpcsChangedRespawningAndOutOfRange)
{
    player* v = add_player(0, 100, 100);
    npc* morph = add_npc(0, 101, 100, NPC_CHICKEN);
    npc* victim = add_npc(1, 102, 100, NPC_CHICKEN);
    npc* walker = add_npc(2, 103, 100, NPC_CHICKEN);
    npc* wanderer = add_npc(3, 104, 100, NPC_CHICKEN);
    ASSERT_EQ(player_send_npc_movement(v), 0);
    EXPECT_EQ(read_npc_movement(take_message(v, OP_SRV_NPC_MOVEMENT)).added.size(), 4u);
    end_tick();

    // A known entry has no field for the type, so a changed NPC can only be shown by removing it
    // and adding it again. Both happen in one message, and the NPC ends up behind the walker in
    // the list.
    morph->config = &g_server.npc_configs[NPC_COW];
    morph->changed = 1;
    // A running respawn timer takes the NPC out of view although it keeps its tile. It must also
    // not be picked up again as a new one, neither in this message nor in the next.
    victim->respawn_timer = 10;
    walker->mob.x = 104;
    walker->mob.y = 101;
    walker->mob.dir = 3;
    walker->mob.moved = 1;
    npc_move_to(wanderer, 140, 100);
    // Clearing the flag leaves distance as the one reason for the removal; otherwise the test
    // could pass through the changed case.
    wanderer->changed = 0; // only out of range
    ASSERT_EQ(player_send_npc_movement(v), 0);
    movement m = read_npc_movement(take_message(v, OP_SRV_NPC_MOVEMENT));
    EXPECT_EQ(m.known, (std::vector<known_item>{{GONE, -1}, {GONE, -1}, {MOVED, 3}, {GONE, -1}}));
    EXPECT_EQ(m.added, (std::vector<added_mob>{{0, 1, 0, 0, NPC_COW}})) << "back with its new type";
    EXPECT_EQ(v->known_npc_count, 2);
    end_tick();

    ASSERT_EQ(player_send_npc_movement(v), 0);
    m = read_npc_movement(take_message(v, OP_SRV_NPC_MOVEMENT));
    EXPECT_EQ(m.known, (std::vector<known_item>{{STILL, -1}, {STILL, -1}}));
    EXPECT_TRUE(m.added.empty()) << "a respawning NPC is not shown";
}

TEST_F(OutgoingViewTest, NpcUpdates)
{
    // Revision 163 is the last to read word-coded chat, so the NPC's line must arrive as the words
    // 1, 2, 3 and not as the packed byte.
    player* v = add_player(0, 100, 100, 163);
    npc* talker = add_npc(7, 101, 100);
    npc* hurt = add_npc(8, 102, 100);
    player_send_npc_movement(v);
    take_frames(v);
    EXPECT_EQ(player_send_npc_updates(v), 0);
    // With no record to write, no message is queued either, and the call still counts as a
    // success.
    EXPECT_TRUE(take_frames(v).empty()) << "nothing to tell";

    const std::vector<uint8_t> words = {1, 2, 3};
    const std::vector<uint8_t> packed = {0x12};
    set_chat(&talker->mob, words, packed);
    talker->talk_player = 0;
    hurt->mob.damage = 3;
    hurt->mob.stat_cur[SKILL_HITS] = 2;
    ASSERT_EQ(player_send_npc_updates(v), 0);
    std::vector<record> recs = read_updates(take_message(v, OP_SRV_NPC_UPDATE), true);
    // The chat body is the slot of the player spoken to in two bytes, here 0, then the length 3
    // and the words. The damage body has the same form as a player's.
    EXPECT_EQ(recs, (std::vector<record>{{7, UPDATE_CHAT, {0, 0, 3, 1, 2, 3}}, {8, UPDATE_DAMAGE, {3, 2, 5}}}));
}

// --- locs, bounds and ground items ---

TEST_F(OutgoingViewTest, LocsAppearChangeAndGo)
{
    player* v = add_player(0, 100, 100, 150);
    ASSERT_NE(zone_set_loc(&g_server, {LOC_TREE, LOC_TREE, 102, 103, 0}), nullptr);
    ASSERT_NE(zone_set_loc(&g_server, {LOC_OLD_A, LOC_OLD_A, 98, 99, 0}), nullptr);
    ASSERT_NE(zone_set_loc(&g_server, {LOC_TREE, LOC_TREE, 99, 99, 0}), nullptr);
    ASSERT_NE(zone_set_loc(&g_server, {LOC_TABLE, LOC_TABLE, 110, 100, 0}), nullptr);
    ASSERT_EQ(player_send_locs(v), 0);
    std::set<entry> got;
    for (const entry& e : read_entries(take_message(v, OP_SRV_LOCS), 4)) {
        got.insert(e);
    }
    EXPECT_EQ(got, (std::set<entry>{{LOC_TREE, 2, 3, -1}, {98, -2, -1, -1}, {LOC_TREE, -1, -1, -1},
                                    {LOC_TABLE, 10, 0, -1}}))
        << "revision 150 is sent loc 98 for 197";
    EXPECT_EQ(v->known_locs.size(), 4u);
    ASSERT_EQ(player_send_locs(v), 0);
    EXPECT_TRUE(take_frames(v).empty()) << "nothing new";

    // Two neighbours go, one changes.
    zone_del_loc(98, 99);
    // Two removals in one pass check that dropping an entry from the known list does not make the
    // loop skip another one.
    zone_del_loc(99, 99);
    ASSERT_NE(zone_set_loc(&g_server, {LOC_TABLE, LOC_TREE, 102, 103, 0}), nullptr);
    ASSERT_EQ(player_send_locs(v), 0);
    got.clear();
    for (const entry& e : read_entries(take_message(v, OP_SRV_LOCS), 4)) {
        got.insert(e);
    }
    // A loc that changed is sent once under its new id; no LOC_GONE for the old one precedes it.
    EXPECT_EQ(got, (std::set<entry>{{LOC_GONE, -2, -1, -1}, {LOC_GONE, -1, -1, -1}, {LOC_TABLE, 2, 3, -1}}));
    ASSERT_EQ(v->known_locs.size(), 2u);
    EXPECT_EQ(v->known_locs[0].id, LOC_TABLE);

    // Far off the zones but within 128 tiles: told gone. Beyond 128: left alone.
    place(v, 200, 100);
    ASSERT_EQ(player_send_locs(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_LOCS), 4).size(), 2u);
    EXPECT_TRUE(v->known_locs.empty());
    // Put into the list by hand, with no such loc in the world. From x 300 the offset would be
    // -250, which no entry can hold, so the loc stays known and is not reported.
    known_locs_add(v, {LOC_TREE, LOC_TREE, 50, 100, 0});
    place(v, 300, 100);
    ASSERT_EQ(player_send_locs(v), 0);
    EXPECT_EQ(v->known_locs.size(), 1u) << "250 tiles away: kept silently";
}

TEST_F(OutgoingViewTest, LocsWithoutRoomAreSentLater)
{
    player* v = add_player(0, 100, 100);
    for (int i = 0; i < 6; i++) {
        ASSERT_NE(zone_set_loc(&g_server, {LOC_TREE, LOC_TREE, static_cast<uint16_t>(97 + i), 101, 0}), nullptr);
    }
    v->output_len = PLAYER_BUFFER_SIZE - 10; // room for two entries (1 + 8 bytes)
    // Unlike the movement message, a cut list is reported as -1 although two entries were queued.
    // So -1 does not mean that nothing was written; known_locs holds exactly the entries that went
    // out.
    EXPECT_EQ(player_send_locs(v), -1) << "something was left out";
    EXPECT_EQ(v->known_locs.size(), 2u);
    v->output_len = 0;
    ASSERT_EQ(player_send_locs(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_LOCS), 4).size(), 4u);
    EXPECT_EQ(v->known_locs.size(), 6u);

    // A removal without room stays known and is told next tick.
    zone_del_loc(97, 101);
    v->output_len = PLAYER_BUFFER_SIZE - 1;
    EXPECT_EQ(player_send_locs(v), -1);
    // Dropping the entry without telling the client would leave a tree on its screen for which no
    // removal is ever sent.
    EXPECT_EQ(v->known_locs.size(), 6u);
    v->output_len = 0;
    ASSERT_EQ(player_send_locs(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_LOCS), 4), (std::vector<entry>{{LOC_GONE, -3, 1, -1}}));
    EXPECT_EQ(v->known_locs.size(), 5u);
}

TEST_F(OutgoingViewTest, BoundsAreAddedAndChangedButNeverTakenBack)
{
    player* v = add_player(0, 100, 100);
    ASSERT_NE(zone_set_bound(&g_server, {BOUND_DOOR_SHUT, 101, 102, 1}), nullptr);
    // Both bounds share a tile and differ in direction, and both are told: a bound is identified
    // by its tile together with its direction.
    ASSERT_NE(zone_set_bound(&g_server, {BOUND_WALL, 101, 102, 0}), nullptr);
    ASSERT_EQ(player_send_bounds(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_BOUNDS), 5),
              (std::vector<entry>{{BOUND_DOOR_SHUT, 1, 2, 1}, {BOUND_WALL, 1, 2, 0}}));
    ASSERT_EQ(player_send_bounds(v), 0);
    EXPECT_TRUE(take_frames(v).empty());

    ASSERT_NE(zone_set_bound(&g_server, {BOUND_DOOR_OPEN, 101, 102, 1}), nullptr); // a script opens it
    ASSERT_EQ(player_send_bounds(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_BOUNDS), 5), (std::vector<entry>{{BOUND_DOOR_OPEN, 1, 2, 1}}));
    EXPECT_EQ(v->known_bounds[0].id, BOUND_DOOR_OPEN);

    // A loc at this distance would be told gone. Known bounds are kept however far the viewer
    // goes.
    place(v, 200, 100);
    ASSERT_EQ(player_send_bounds(v), 0);
    EXPECT_EQ(v->known_bounds.size(), 2u);
}

// A viewer with nothing new to hear looks again only when it leaves its zone
// or something changes near it; these are the changes that reach it from
// beyond the zones it gathers from, or by a step within its zone.
TEST_F(OutgoingViewTest, ASettledViewerHearsOfChangesBeyondItsZones)
{
    player* v = add_player(0, 100, 100);
    ASSERT_NE(zone_set_loc(&g_server, {LOC_TREE, LOC_TREE, 140, 100, 0}), nullptr); // 5 zones off
    ASSERT_NE(zone_set_bound(&g_server, {BOUND_DOOR_SHUT, 190, 100, 1}), nullptr); // 11 zones off
    // The viewer does not gather from zones this far off, so the two are made known by hand. The
    // repeated silent rounds below bring it to the state where it has nothing left to look at.
    ASSERT_EQ(known_locs_add(v, {LOC_TREE, LOC_TREE, 140, 100, 0}), 0);
    ASSERT_EQ(known_bounds_add(v, {BOUND_DOOR_SHUT, 190, 100, 1}), 0);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(player_send_locs(v), 0);
        ASSERT_EQ(player_send_bounds(v), 0);
        ASSERT_TRUE(take_frames(v).empty());
    }

    // Both things lie outside the gathered zones but are on the known lists, so a change to them
    // must wake the viewer. The offsets 40 and 90 fit a signed byte.
    ASSERT_NE(zone_set_loc(&g_server, {LOC_TABLE, LOC_TREE, 140, 100, 0}), nullptr);
    ASSERT_NE(zone_set_bound(&g_server, {BOUND_DOOR_OPEN, 190, 100, 1}), nullptr);
    ASSERT_EQ(player_send_locs(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_LOCS), 4), (std::vector<entry>{{LOC_TABLE, 40, 0, -1}}));
    ASSERT_EQ(player_send_bounds(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_BOUNDS), 5), (std::vector<entry>{{BOUND_DOOR_OPEN, 90, 0, 1}}));
    ASSERT_EQ(player_send_locs(v), 0);
    ASSERT_TRUE(take_frames(v).empty());
    zone_del_loc(140, 100);
    ASSERT_EQ(player_send_locs(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_LOCS), 4), (std::vector<entry>{{LOC_GONE, 40, 0, -1}}));

    // A world item three zones off is told gone when taken.
    ASSERT_EQ(server_add_ground_item(&g_server, nullptr, 125, 100, 3, 1, 500), 0);
    ASSERT_EQ(player_send_ground_items(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_GROUND_ITEMS), 4), (std::vector<entry>{{3, 25, 0, -1}}));
    ASSERT_EQ(player_send_ground_items(v), 0);
    ASSERT_TRUE(take_frames(v).empty());
    server_remove_ground_item(&g_server, g_server.ground_items.back().uid);
    ASSERT_EQ(player_send_ground_items(v), 0);
    // A removal repeats the item id with the top bit set: 0x8000 | 3 is 0x8003.
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_GROUND_ITEMS), 4), (std::vector<entry>{{0x8003, 25, 0, -1}}));

    // 130 tiles off a known loc is left alone; three steps on, in the same
    // zone, it is 127 off and told gone.
    ASSERT_EQ(known_locs_add(v, {LOC_TREE, LOC_TREE, 230, 100, 0}), 0);
    ASSERT_EQ(player_send_locs(v), 0);
    ASSERT_EQ(player_send_locs(v), 0);
    ASSERT_TRUE(take_frames(v).empty());
    place(v, 103, 100);
    ASSERT_EQ(player_send_locs(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_LOCS), 4), (std::vector<entry>{{LOC_GONE, 127, 0, -1}}));
}

TEST_F(OutgoingViewTest, ATakenMapItemHidesAndComesBack)
{
    player* v = add_player(0, 100, 100);
    player* taker = add_player(1, 101, 100);
    g_server.item_configs[5].respawn = 25; // back 5 ticks after it was taken
    ground_item gem;
    gem.item = 5;
    gem.x = 102;
    gem.y = 100;
    gem.amount = 1;
    gem.respawns = 1;
    ASSERT_EQ(zone_add_item(gem), 0);
    ASSERT_EQ(player_send_ground_items(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_GROUND_ITEMS), 4), (std::vector<entry>{{5, 2, 0, -1}}));
    ASSERT_EQ(player_send_ground_items(v), 0);
    ASSERT_TRUE(take_frames(v).empty());

    ground_item* lying = zone_find_item(taker, 102, 100, 5);
    ASSERT_NE(lying, nullptr);
    ASSERT_TRUE(player_take_item(taker, lying));
    ASSERT_EQ(player_send_ground_items(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_GROUND_ITEMS), 4), (std::vector<entry>{{0x8005, 2, 0, -1}}));
    // Only the clock advances here; no list is touched. The silence up to tick 4 and the entry at
    // tick 5 together fix the exact moment of return, and show that a settled viewer is woken by
    // time as well as by changes.
    for (int t = 1; t < 5; t++) {
        g_server.tick++;
        ASSERT_EQ(player_send_ground_items(v), 0);
        ASSERT_TRUE(take_frames(v).empty()) << "tick " << t;
    }
    g_server.tick++;
    ASSERT_EQ(player_send_ground_items(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_GROUND_ITEMS), 4), (std::vector<entry>{{5, 2, 0, -1}}))
        << "back after its respawn time";

    // A world item put in the list past its writers still reaches a viewer
    // that had settled.
    ASSERT_EQ(player_send_ground_items(v), 0);
    ASSERT_TRUE(take_frames(v).empty());
    ground_item coin;
    coin.item = 3;
    coin.x = 99;
    coin.y = 100;
    coin.uid = 77;
    coin.lifetime = 500;
    // The item is appended directly instead of through server_add_ground_item, so nothing
    // announces the change; the viewer has to notice it from the list itself.
    g_server.ground_items.push_back(coin);
    ASSERT_EQ(player_send_ground_items(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_GROUND_ITEMS), 4), (std::vector<entry>{{3, -1, 0, -1}}));
}

TEST_F(OutgoingViewTest, GroundItemsShowAfterTheirTimeAndLeaveWhenTaken)
{
    player* v = add_player(0, 100, 100);
    player* dropper = add_player(1, 101, 100);
    ground_item it;
    it.item = 5;
    it.x = 103;
    it.y = 98;
    it.uid = 40;
    it.created = g_server.tick;
    it.lifetime = 1000;
    it.owner = dropper->username;
    g_server.ground_items.push_back(it);

    // The owner sees the item in the tick it is dropped. The offsets differ per viewer: 103 - 101
    // = 2 for the dropper, 103 - 100 = 3 for the other player.
    ASSERT_EQ(player_send_ground_items(dropper), 0);
    EXPECT_EQ(read_entries(take_message(dropper, OP_SRV_GROUND_ITEMS), 4), (std::vector<entry>{{5, 2, -2, -1}}));
    // The clock advances after each send, so the sends cover ages 0 to 100 without an entry, and
    // the one after the loop happens at age 101.
    for (int t = 0; t <= 100; t++) {
        ASSERT_EQ(player_send_ground_items(v), 0);
        ASSERT_TRUE(take_frames(v).empty()) << "tick " << t;
        g_server.tick++;
    }
    ASSERT_EQ(player_send_ground_items(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_GROUND_ITEMS), 4), (std::vector<entry>{{5, 3, -2, -1}}))
        << "101 ticks after the drop";

    g_server.ground_items.clear(); // taken
    ASSERT_EQ(player_send_ground_items(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_GROUND_ITEMS), 4), (std::vector<entry>{{0x8005, 3, -2, -1}}));
    EXPECT_TRUE(v->known_items.empty());
}

TEST_F(OutgoingViewTest, AFullItemListStillGetsItsRemovals)
{
    player* v = add_player(0, 100, 100);
    // 600 items around the player, more than a client is told about.
    for (int i = 0; i < 600; i++) {
        ground_item it;
        it.item = static_cast<uint16_t>(i % 20);
        it.x = static_cast<uint16_t>(90 + i % 20);
        // The row wraps after 20, so items 400 to 599 lie on the same tiles as items 0 to 199 and
        // have the same ids. The uid is what tells such twins apart.
        it.y = static_cast<uint16_t>(90 + i / 20 % 20);
        it.uid = static_cast<uint64_t>(1000 + i);
        it.lifetime = 5000;
        g_server.ground_items.push_back(it);
    }
    ASSERT_EQ(player_send_ground_items(v), 0);
    EXPECT_EQ(read_entries(take_message(v, OP_SRV_GROUND_ITEMS), 4).size(), 512u);
    EXPECT_EQ(v->known_items.size(), 512u);

    // A list that somehow holds more than 512 (the last 88 now gone) is
    // examined to its end: every gone item is told, none stays a ghost.
    for (int i = 512; i < 600; i++) {
        v->known_items.push_back(g_server.ground_items[static_cast<size_t>(i)]);
    }
    // 500 items remain in the world while the known list holds 512 + 88 = 600, so exactly 100
    // removals are due. A scan that stopped at 512 would report too few of them.
    g_server.ground_items.erase(g_server.ground_items.begin() + 500, g_server.ground_items.end());
    ASSERT_EQ(player_send_ground_items(v), 0);
    std::vector<entry> told = read_entries(take_message(v, OP_SRV_GROUND_ITEMS), 4);
    EXPECT_EQ(told.size(), 100u);
    for (const entry& e : told) {
        EXPECT_NE(e.id & ITEM_GONE_FLAG, 0);
    }
    EXPECT_EQ(v->known_items.size(), 500u);

    // Taking one of a full list makes room for one that waited.
    for (int i = 0; i < 20; i++) {
        ground_item it = g_server.ground_items[0];
        it.uid = static_cast<uint64_t>(5000 + i);
        g_server.ground_items.push_back(it);
    }
    ASSERT_EQ(player_send_ground_items(v), 0);
    take_frames(v);
    EXPECT_EQ(v->known_items.size(), 512u);
    // The copies have the same id and tile as the item taken away here, so a match by id and tile
    // would find one of them and report nothing gone.
    g_server.ground_items.erase(g_server.ground_items.begin());
    ASSERT_EQ(player_send_ground_items(v), 0);
    told = read_entries(take_message(v, OP_SRV_GROUND_ITEMS), 4);
    ASSERT_EQ(told.size(), 2u);
    // The removal is written before the new item, as it frees the place that the waiting one
    // takes.
    EXPECT_EQ(told[0].id & ITEM_GONE_FLAG, ITEM_GONE_FLAG);
    EXPECT_EQ(told[1].id & ITEM_GONE_FLAG, 0);
    EXPECT_EQ(v->known_items.size(), 512u);
}

TEST_F(OutgoingViewTest, ItemMessageWithoutRoomLeavesTheList)
{
    player* v = add_player(0, 100, 100);
    ground_item it;
    it.item = 3;
    it.x = 100;
    it.y = 101;
    it.uid = 9;
    it.lifetime = 500;
    g_server.ground_items.push_back(it);
    v->output_len = PLAYER_BUFFER_SIZE - 4; // the entry needs 5 bytes and a header
    EXPECT_EQ(player_send_ground_items(v), -1);
    // An item entered in the list without being sent would stay invisible to this client, so a
    // failed send must leave the list empty for the next try.
    EXPECT_TRUE(v->known_items.empty());
    v->output_len = 0;
    ASSERT_EQ(player_send_ground_items(v), 0);
    EXPECT_EQ(v->known_items.size(), 1u);
}

} // namespace
