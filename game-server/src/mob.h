// The common head of players and NPCs: position, path, facing, combat state
// and skill levels.
#pragma once

#include <cstdint>

struct server;

constexpr int MAX_SKILL_ID = 16;         // skills the server keeps
constexpr int MOB_PATH_MAX = 16;         // waypoints of a path
constexpr int MOB_CHAT_SIZE = 163;       // the chat line queued for viewers
constexpr uint8_t MOB_DIR_COMBAT_LEFT = 8;
constexpr uint8_t MOB_DIR_COMBAT_RIGHT = 9;
constexpr uint8_t MOB_DAMAGE_NONE = 255;

// Layout of `mob.chat`: the line in both encodings, so that each viewer gets
// its own revision's form. The packed part (nibble codec, clients above
// revision 163) comes first, then the word-coded part (older clients), each
// after its length byte.
constexpr int MOB_CHAT_PACKED_LEN = 0;       // byte: length of the packed part
constexpr int MOB_CHAT_PACKED = 1;           // up to MOB_CHAT_PART bytes
constexpr int MOB_CHAT_WORDS_LEN = 81;       // byte: length of the word-coded part
constexpr int MOB_CHAT_WORDS = 82;           // up to MOB_CHAT_PART bytes
constexpr int MOB_CHAT_PART = 80;            // longest part
static_assert(MOB_CHAT_WORDS + MOB_CHAT_PART <= MOB_CHAT_SIZE);

// Skill numbers, in the order the protocol and the database use.
enum skill_id : int {
    SKILL_ATTACK, SKILL_DEFENCE, SKILL_STRENGTH, SKILL_HITS, SKILL_RANGED, SKILL_PRAYER,
    SKILL_MAGIC, SKILL_COOKING, SKILL_WOODCUTTING, SKILL_FLETCHING, SKILL_FISHING,
    SKILL_FIREMAKING, SKILL_CRAFTING, SKILL_SMITHING, SKILL_MINING, SKILL_HERBLAW,
};

struct mob {
    struct server* server = nullptr;     // the one world record
    uint16_t x = 0;                      // tile x
    uint16_t y = 0;                      // plane * 944 + row
    uint16_t id = 0;                     // own slot number
    uint16_t path_x[MOB_PATH_MAX] = {};
    uint16_t path_y[MOB_PATH_MAX] = {};
    uint16_t path_pos = 0;               // waypoint being walked to
    uint16_t path_len = 0;               // done when path_pos == path_len
    uint8_t is_npc = 0;
    uint8_t to_entity = 0;               // path leads to another mob: mobs do not block
    uint8_t dir = 0;                     // facing 0..7, or a combat direction
    uint8_t sent_dir = 0;                // direction last sent to viewers
    uint8_t moved = 0;                   // moved during this tick
    uint8_t in_combat = 0;
    uint8_t damage = MOB_DAMAGE_NONE;    // damage taken this tick
    uint8_t noclip = 0;                  // walks through everything
    uint32_t combat_rounds = 0;
    uint64_t last_hit_tick = 0;          // tick of the last damage taken; 0 never
    uint8_t combat_delay = 0;            // ticks until the next own round
    uint8_t stat_cur[MAX_SKILL_ID] = {};
    uint8_t stat_base[MAX_SKILL_ID] = {};
    uint8_t chat[MOB_CHAT_SIZE] = {};    // chat queued for viewers this tick
    int16_t combat_player = -1;
    int16_t combat_npc = -1;
    int16_t follow_player = -1;
    int16_t approach_npc = -1;
    uint16_t still_ticks = 0;            // ticks without moving
};

// One step of a walk: the tile it reaches and the direction it faces.
struct mob_step {
    int x = 0;
    int y = 0;
    uint8_t dir = 0;
};

// The step from (x, y) toward (tx, ty): x and y each move by the sign of the
// difference. On the target the position stays and `dir` is kept.
mob_step mob_step_toward(int x, int y, uint8_t dir, int tx, int ty);

// Turns the mob toward (x, y) unless it moved this tick.
void mob_face(mob* m, int x, int y);

// Whether the step from (fx, fy) to (tx, ty) in direction dir is refused:
// the world's edge, a change of plane, blocked tiles, walls and (walking
// only) mobs in the way. Missile mode reads the projectile bits and ignores
// mobs. Always false with noclip.
bool mob_step_blocked(const mob* m, int fx, int fy, int tx, int ty, uint8_t dir, bool missile);

// Whether every step of the straight walk from the mob's tile to (tx, ty)
// passes mob_step_blocked. The mob does not move.
bool mob_path_clear(const mob* m, int tx, int ty, bool missile);

// The per-tick step along the path or toward the followed player or the
// approached NPC. A blocked step clears the path and ends a fight for both.
void mob_walk_step(mob* m);

// Leaves combat: a stance becomes direction 0, the fight's counters and
// targets are cleared, and so are the walk targets.
void mob_combat_reset(mob* m);

// Every current level back to its base (a death, a respawn); the opponents
// that fight this mob leave combat, then the mob itself.
void mob_restore(mob* m);
