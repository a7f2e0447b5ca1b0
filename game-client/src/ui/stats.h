// The Stats tab: skills with their levels, quest points and fatigue, the
// equipment bonuses, overall totals or the hovered skill's experience, and the
// quest list. Two pages on a tall surface (Skills, Quests), three on a short
// one (Skills, Gear, Quests).
//
// The tables below are built once by init_stats_tables at start-up and never
// change; the message handlers, the status bars and the drops read them too.
#pragma once

#include <cstdint>

struct fenclient;

constexpr int STATS_SKILLS = 18;               // skills the client keeps
constexpr int STATS_QUESTS = 50;               // quests the server flags
constexpr int STATS_FREE_QUESTS = 17;          // quests 0..16; the rest are members quests
constexpr int STATS_LEVELS = 99;               // entries of the experience table
constexpr int STATS_EQUIPMENT_BONUSES = 5;
constexpr int STATS_QUEST_NAME_SIZE = 48;      // longest name with " (members)" and its NUL
constexpr int STATS_TALL_HEIGHT = 322;         // surfaces higher than this get two pages

extern const char* const skill_names[STATS_SKILLS];         // "Attack" .. "Thieving"
extern const char* const skill_names_short[STATS_SKILLS];   // the same, "Woodcut" shortened
extern const char* const equipment_bonus_names[STATS_EQUIPMENT_BONUSES];

// Filled by init_stats_tables, kept for the life of the program.
extern int skill_count;                        // 18
extern int quest_count;                        // 50
extern const char* quest_names[STATS_QUESTS];  // members quests end in " (members)"
// Entry k: the experience (quarter points) at which level k + 2 begins; entry
// 98 belongs to a level no skill reaches and only ends the lookup.
extern int32_t experience_table[STATS_LEVELS];

// Builds the experience table and the quest names; once, before the record.
void init_stats_tables();

// The open Stats tab for this frame; with interactive 0 nothing is hovered,
// offered or clicked.
void fenclient_draw_stats_tab(fenclient* fen, int interactive);
// The Equipment Status block: its title on line y, rows h + 1 apart.
void fenclient_draw_equipment_status(fenclient* fen, int x, int y, int h, int interactive);

// The hovered skill's experience lines: its total, the next level's start and
// what remains ("6,382" and ".75"; "0" and "" once past the last entry).
struct stats_experience_text {
    char total[24] = {};
    char next[24] = {};
    char remaining[24] = {};
    char fraction[8] = {};
};
void stats_experience_text_of(fenclient* fen, int experience, stats_experience_text* out);
// The experience (quarter points) at which the next level begins: the first
// table entry above it, entry 98 beyond entry 97.
int32_t stats_next_level_experience(int32_t experience);
// Sum of every kept skill's base level, also those the 16-skill layout hides.
int stats_skill_total(const fenclient* fen);
