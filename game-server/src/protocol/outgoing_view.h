// The view messages of the send phase: what moved, appeared and left around a
// player, the records about the players and NPCs it knows (chat, damage,
// projectiles, looks), and the locs, bounds and ground items in view.
//
// Each writer builds its message in the player's scratch buffer, sized to what
// the output buffer can still take, and queues it with packet_queue. A known
// list changes only once the message that tells the client about the change
// is queued: what did not fit is told in a later tick, so the client's lists
// and the server's never part. Each writer returns 0, or -1 when its message
// was not queued or had to leave something out for a later tick.
#pragma once

#include <cstddef>
#include <cstdint>

struct mob;
struct player;
struct server;

constexpr int VIEW_KNOWN_ZONES = 2;          // a known player or NPC leaves beyond this
constexpr int VIEW_LOC_KEEP_ZONES = 7;       // a known loc is told gone beyond this
constexpr int VIEW_FAR_TILES = 128;          // entries this far are left alone
constexpr int VIEW_GATHER_LOCS = 256;        // locs and bounds gathered per message
constexpr int VIEW_MAX_ITEMS = 512;          // ground items a client is told about
constexpr uint16_t LOC_GONE = 60000;         // loc id meaning "nothing here now"
constexpr uint16_t ITEM_GONE_FLAG = 0x8000;  // added to an item id that left

// Record kinds of the player and NPC update messages.
constexpr uint8_t UPDATE_BUBBLE = 0;
constexpr uint8_t UPDATE_CHAT = 1;
constexpr uint8_t UPDATE_DAMAGE = 2;
constexpr uint8_t UPDATE_PROJECTILE_NPC = 3;
constexpr uint8_t UPDATE_PROJECTILE_PLAYER = 4;
constexpr uint8_t UPDATE_APPEARANCE = 5;
constexpr uint8_t UPDATE_QUEST_CHAT = 6;

// The send phase reads what viewers need of every player (tile, step,
// presence, whether an update is due) from a small table taken once as the
// phase starts, in place of each tracked player's record; drop ends that.
// Nothing a player does may change between the two.
void player_views_take(const server* s);
void player_views_drop();

// Player movement (255), a bit stream after the opcode:
//   x 11, y 13 (revision 148 and below: 10, 12), dir 4, known count 8;
//   per known entry: 1111 gone | 1 0 dir:3 stepped | 0 still | 1 1 dir:4 turned;
//   per added player: slot 11, dx 5, dy 5, dir 4, 0.
int player_send_movement(player* p);

// Player updates (250): opcode, count 16, records {slot 16, kind 8, body}.
// Own records first, then those about each known player. An appearance the
// message has no room for goes in a later tick.
int player_send_player_updates(player* p);

// NPC movement (248): opcode, known count 8, then bits from bit 16:
//   per known entry as for players; per added NPC: slot 11 (revision 155 and
//   above: 12), dx 5, dy 5, dir 4, type 8 (119 to 155: 9, above: 10).
int player_send_npc_movement(player* p);

// NPC updates (247): opcode, count 16, chat and damage records.
int player_send_npc_updates(player* p);

// Locs (253): entries {id 16 (60000 gone), dx 8, dy 8}.
int player_send_locs(player* p);

// Bounds (249): entries {id 16, dx 8, dy 8, dir 8}. Known bounds are never
// taken back; a changed id is sent again.
int player_send_bounds(player* p);

// Ground items (254): entries {id 16 (+0x8000 gone), dx 8, dy 8}.
int player_send_ground_items(player* p);

// Record writers: each appends one whole record at pos in buf (len bytes) and
// returns the position after it, or -1 when it does not fit.
//   bubble      slot 16, 0, item 16
//   chat        slot 16, kind, [NPC: talk_player 16], len 8, bytes (the
//               viewer's encoding: word-coded up to revision 163)
//   damage      slot 16, 2, damage 8, hits 8, base hits 8
//   projectile  slot 16, 3 or 4, sprite 16, target 16
//   appearance  slot 16, 5, slot 16, name 64, n 8, n worn sprites, hair, top,
//               legs, skin, combat level, skulled
int32_t update_put_bubble(uint8_t* buf, int32_t pos, size_t len, const player* subject);
int32_t update_put_chat(uint8_t* buf, int32_t pos, size_t len, const mob* speaker, uint8_t kind,
                        uint8_t viewer_revision);
int32_t update_put_damage(uint8_t* buf, int32_t pos, size_t len, const mob* subject);
int32_t update_put_projectile_npc(uint8_t* buf, int32_t pos, size_t len, const player* subject);
int32_t update_put_projectile_player(uint8_t* buf, int32_t pos, size_t len, const player* subject);
int32_t update_put_appearance(uint8_t* buf, int32_t pos, size_t len, const player* subject);
