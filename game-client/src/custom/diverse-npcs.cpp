/*
 * Appends a block of variant records behind the loaded NPC table and turns a base type plus a
 * server index into the id of one look. The first lookup triggers the growth: the table is
 * resized, a few texts change, the rows of VARIANTS are copied from their bases and patched, and
 * npc_variant_first notes where the variants of each base begin. Later lookups just search BASES,
 * roll over the looks and add the roll to that first id. The definitions must be loaded before the
 * first lookup, and a reload needs diverse_npcs_reset, or the flag and ids still describe the old
 * table.
 */
#include "custom/diverse-npcs.h"

#include <cstdlib>

#include "game_data.h"
#include "protocol/isaac.h"
#include "utility.h"

// Shares its index with BASES. All thirty are spelled out because cells left off the list would
// start at 0, which reads as a valid id rather than as "no variants".
int32_t npc_variant_first[DIVERSE_NPCS_BASES] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Set by diverse_npcs_get_type after the growth, not by diverse_npcs_init itself.
int npc_variants_built = 0;

namespace {

// Links a base type to its run of consecutive rows in VARIANTS, so reordering those rows means
// correcting the numbers here.
struct variant_base {
    int16_t type = 0;
    uint8_t looks = 0;          // the base itself and its variants
    uint8_t first = 0;          // first variant number
};

// {57, 3, 72} reads: type 57 has three looks, itself and rows 72 and 73. With 800 definitions
// loaded, those two get the ids 872 and 873.
constexpr variant_base BASES[DIVERSE_NPCS_BASES] = {
    {11, 4, 0},   {57, 3, 72},  {60, 3, 74},  {61, 4, 37},  {65, 6, 7},   {66, 6, 50},
    {72, 2, 3},   {76, 4, 12},  {95, 4, 15},  {104, 2, 40}, {135, 4, 41}, {137, 6, 18},
    {189, 6, 55}, {199, 4, 23}, {200, 4, 66}, {224, 2, 77}, {251, 4, 87}, {264, 6, 27},
    {268, 2, 76}, {270, 4, 69}, {318, 4, 4},  {321, 5, 32}, {323, 2, 26}, {342, 4, 47},
    {344, 4, 44}, {407, 4, 63}, {409, 4, 60}, {421, 4, 78}, {540, 2, 36}, {584, 4, 84},
};

constexpr int MAX_SLOTS_SET = 5;
// Cannot clash with a real colour, as those are 24-bit values from 0 up.
constexpr int32_t KEEP = -1;            // colour cell left as the base has it

// The defaults matter: a row that lists two changes leaves its other three entries at slot -1, and
// diverse_npcs_init skips them. An animation of -1 is different, a value that is written: {6, -1}
// stores -1 in slot 6.
struct slot_change {
    int8_t slot = -1;                   // -1 ends the list
    int16_t animation = 0;
};

// Holds just the differences from the base; a null text or a KEEP colour leaves what was copied.
struct variant_row {
    int16_t base = 0;
    slot_change slots[MAX_SLOTS_SET] = {};
    int32_t hair = KEEP;
    int32_t skin = KEEP;
    const char* name = nullptr;
    const char* description = nullptr;
};

// Texts that several rows can share. They reach the table through replace_text, which duplicates
// them, so no record ends up owning a literal.
constexpr const char* BANKER = "She can look after my money";
constexpr const char* GIANTESS = "Giantess";
constexpr const char* ICE = "Ice Giantess";
constexpr const char* ICE_TEXT = "She's got icicles in her hair";
constexpr const char* FIRE = "Fire Giantess";
constexpr const char* FIRE_TEXT = "A big woman with red glowing skin";
constexpr const char* DRUIDESS = "Druidess";
constexpr const char* TRIBESWOMAN = "Tribeswoman";

// variant k has the id T + k (T the table's count before growth)
constexpr variant_row VARIANTS[DIVERSE_NPCS_VARIANTS] = {
    {11, {{0, 6}}, 0xFFA040},
    {11, {{0, 6}}, 0x805030, 0xCCB366},
    {11, {{0, 5}}, 0xFF4000},
    {72, {{0, 6}}},
    {318, {{0, 3}}, 0xFFC030},
    {318, {{0, 5}}, 0xFFA040},
    {318, {{0, 6}}, 0x805030, 0x6F5737},
    {65, {{3, 98}, {4, 47}}},
    {65, {{4, 107}}},
    {65, {}, KEEP, 0xCCB366},
    {65, {{3, 98}, {4, 47}}, KEEP, 0xCCB366},                  // 10
    {65, {{4, 107}}, KEEP, 0xCCB366},
    {76, {{4, 116}}},
    {76, {{0, 0}, {1, 4}, {4, 109}, {6, -1}}},
    {76, {{0, 0}, {1, 4}, {4, 116}, {6, -1}}},
    {95, {}, KEEP, 0xCCB366},
    {95, {{0, 3}, {1, 4}}, KEEP, KEEP, nullptr, BANKER},
    {95, {{0, 3}, {1, 4}}, KEEP, 0xCCB366, nullptr, BANKER},
    {137, {}, KEEP, 0xB38C40},
    {137, {}, KEEP, 0x6F5737},
    {137, {{0, 3}, {1, 4}}},                                    // 20
    {137, {{0, 3}, {1, 4}}, KEEP, 0xCCB366},
    {137, {{0, 0}, {1, 4}}, KEEP, 0x906020},
    {199, {{4, 121}}},
    {199, {{2, 2}, {7, 158}}},
    {199, {{2, 2}, {4, 121}, {7, 158}}},
    {323, {{0, 3}, {1, 55}}},
    {264, {{0, 3}, {1, 4}}},
    {264, {{0, 0}, {1, 4}}, KEEP, 0x906020},
    {264, {{0, 0}, {1, 4}}, KEEP, 0x6F5737},
    {264, {}, KEEP, 0x906020},                                  // 30
    {264, {}, KEEP, 0x6F5737},
    {321, {{4, 116}}},
    {321, {{4, 116}}, KEEP, 0xCCB366},
    {321, {{4, 106}}, KEEP, 0x906020},
    {321, {{4, 106}}, KEEP, 0x6F5737},
    {540, {{0, 3}, {1, 4}}},
    {61, {{4, 122}}},
    {61, {{0, 3}, {1, 4}, {4, 122}}, KEEP, KEEP, GIANTESS},
    {61, {{0, 3}, {1, 4}}, KEEP, KEEP, GIANTESS},
    {104, {{0, 3}, {1, 4}}, KEEP, KEEP, "Moss Giantess", "Her hair seems to have a life of its own"},   // 40
    {135, {{4, 118}}},
    {135, {{0, 3}, {1, 4}, {4, 118}}, KEEP, KEEP, ICE, ICE_TEXT},
    {135, {{0, 3}, {1, 4}}, KEEP, KEEP, ICE, ICE_TEXT},
    {344, {{4, 110}}},
    {344, {{0, 3}, {1, 4}}, KEEP, KEEP, FIRE, FIRE_TEXT},
    {344, {{0, 3}, {1, 4}, {4, 110}}, KEEP, KEEP, FIRE, FIRE_TEXT},
    {342, {}, KEEP, 0xCCB366},
    {342, {}, KEEP, 0xB38C40},
    {342, {}, KEEP, 0x906020},
    {66, {{4, 121}}},                                           // 50
    {66, {{4, 53}}},
    {66, {{2, 2}, {7, 158}}},
    {66, {{2, 2}, {4, 121}, {7, 158}}},
    {66, {{2, 2}, {4, 53}, {7, 158}}},
    {189, {{4, 121}}},
    {189, {{4, 53}}},
    {189, {{2, 2}, {7, 158}}},
    {189, {{2, 2}, {4, 121}, {7, 158}}},
    {189, {{2, 2}, {4, 53}, {7, 158}}},
    {409, {{4, 106}}},                                          // 60
    {409, {{0, 3}, {1, 4}}},
    {409, {{0, 3}, {1, 4}, {4, 106}}},
    {407, {{4, 110}}},
    {407, {}, KEEP, 0xCCB366},
    {407, {{4, 110}}, KEEP, 0xCCB366},
    {200, {{4, 122}}},
    {200, {{0, 3}, {1, 4}}, KEEP, KEEP, DRUIDESS},
    {200, {{0, 3}, {1, 4}, {4, 122}}, KEEP, KEEP, DRUIDESS},
    {270, {{4, 122}}},
    {270, {{0, 3}, {1, 4}}},                                    // 70
    {270, {{0, 3}, {1, 4}, {4, 122}}},
    {57, {}, KEEP, 0xCCB366},
    {57, {{0, 3}}, KEEP, KEEP, nullptr, "They work evil magic"},
    {60, {}, KEEP, 0xB38C40},
    {60, {}, KEEP, 0x6F5737},
    {268, {{0, 3}, {1, 4}, {7, 158}}, KEEP, KEEP, nullptr, BANKER},
    {224, {{0, 3}, {1, 4}}, KEEP, KEEP, nullptr, BANKER},
    {421, {{3, 107}, {4, -1}}},
    {421, {{1, 4}, {6, -1}, {7, 87}}, KEEP, KEEP, TRIBESWOMAN},
    {421, {{1, 4}, {3, 107}, {4, -1}, {6, -1}, {7, 87}}, KEEP, KEEP, TRIBESWOMAN},   // 80
    {776, {{3, 51}}},
    {776, {{1, 4}, {3, 180}, {6, -1}, {7, 87}}},
    {776, {{1, 4}, {3, 51}, {6, -1}, {7, 87}}},
    {584, {{4, 180}}},
    {584, {{1, 4}, {6, -1}}},
    {584, {{1, 4}, {4, 180}, {6, -1}}},
    {251, {}, KEEP, 0xCCB366},
    {251, {{4, 109}}},
    {251, {{4, 109}}, KEEP, 0xCCB366},
};

// Puts a fresh copy of `text` in place of *field (out of memory keeps it).
void replace_text(char** field, const char* text)
{
    char* copy = duplicate_string(text);
    if (!copy)
        return;
    // Freed after the copy has succeeded, so the field never points at released memory.
    std::free(*field);
    *field = copy;
}

// A copy that owns its texts: the table frees each record's own.
void copy_definition(npc_definition* to, const npc_definition& from)
{
    *to = from;
    // The assignment above left both records pointing at the same texts. Each pointer is
    // overwritten without a free, since the old text still belongs to `from`; left shared, it
    // would be freed once for each record.
    to->name = from.name ? duplicate_string(from.name) : nullptr;
    to->description = from.description ? duplicate_string(from.description) : nullptr;
    to->command = from.command ? duplicate_string(from.command) : nullptr;
}

// The new texts of three definitions, each only when the table holds it.
void change_texts(int count)
{
    // `count` is the size before growth, so a short table skips the ids it lacks instead of
    // writing into the blank new records.
    if (165 < count) {
        replace_text(&game_data.npcs[165].name, "Zembo");
        replace_text(&game_data.npcs[165].description, "He appears slightly drunk");
    }
    if (421 < count)
        replace_text(&game_data.npcs[421].description, "A warrior from Corvassa");
    if (776 < count) {
        replace_text(&game_data.npcs[776].name, "Tormented Warrior");
        replace_text(&game_data.npcs[776].description, "A Tessari warrior, tormented by evil spirits.");
    }
}

} // namespace

int diverse_npcs_roll(int seed, int n)
{
    // Also keeps the remainder below from dividing by zero.
    if (n <= 0)
        return 0;
    auto* state = new isaac{};   // two kilobytes: not on the caller's stack
    // A negative seed wraps to a large unsigned value, which is well defined and the same on every
    // run.
    state->results[0] = static_cast<uint32_t>(seed);
    isaac_init(state, 1);
    const uint32_t value = isaac_next(state);
    delete state;
    // Taken unsigned, the remainder lies in 0..n-1; a signed one could come out negative and lead
    // to an id before the first variant.
    return static_cast<int>(value % static_cast<uint32_t>(n));
}

// A base missing from the table (one shorter than the full game's) gets no
// variants: its rows stay empty records nobody is led to.
void diverse_npcs_init()
{
    // Kept for the whole function: variant ids, base checks and first ids all count from the size
    // before growth.
    const int count = game_data.npc_count;
    // Comes before any record pointer is taken, because growing may move the records. The room
    // exceeds the 90 rows, and npc_count leaves the spare records out.
    game_data.npcs.resize(static_cast<size_t>(count) + DIVERSE_NPCS_ROOM);
    // Runs before the copying so that variants inherit the new texts: the rows of 421 name no
    // description of their own and take the changed one from the base.
    change_texts(count);
    for (int k = 0; k < DIVERSE_NPCS_VARIANTS; k++) {
        const variant_row& row = VARIANTS[k];
        // Skipping leaves a gap instead of closing up, so row k keeps the id count + k on which
        // the numbers in BASES rely.
        if (row.base >= count)
            continue;
        npc_definition* d = &game_data.npcs[static_cast<size_t>(count + k)];
        // Base ids lie below count and targets at or above it, so a variant is copied from a
        // loaded record, not from another variant.
        copy_definition(d, game_data.npcs[static_cast<size_t>(row.base)]);
        for (const slot_change& s : row.slots)
            if (s.slot >= 0)
                d->animations[s.slot] = s.animation;
        if (row.hair != KEEP)
            d->hair_colour = row.hair;
        if (row.skin != KEEP)
            d->skin_colour = row.skin;
        // The name being replaced is the variant's own duplicate, so freeing it does not touch the
        // base.
        if (row.name)
            replace_text(&d->name, row.name);
        if (row.description)
            replace_text(&d->description, row.description);
    }
    // The same test as for the rows, so a base that was skipped above gets -1 and its NPCs keep
    // their plain type.
    for (int b = 0; b < DIVERSE_NPCS_BASES; b++)
        npc_variant_first[b] = BASES[b].type < count ? count + BASES[b].first : -1;
    // Raised last, once the new ids have their contents; missing bases still count, as their
    // places stay reserved.
    game_data.npc_count = count + DIVERSE_NPCS_VARIANTS;
}

int diverse_npcs_get_type(int type, int server_index)
{
    // Growing twice would append a second block behind the first, hence the flag.
    if (!npc_variants_built) {
        diverse_npcs_init();
        npc_variants_built = 1;
    }
    for (int b = 0; b < DIVERSE_NPCS_BASES; b++) {
        if (BASES[b].type != type)
            continue;
        if (npc_variant_first[b] < 0)
            return type;
        const int r = diverse_npcs_roll(server_index, BASES[b].looks);
        // Roll 0 is the base itself, so variants start at roll 1. For type 57 with 800 definitions
        // loaded, roll 1 gives 872 + 1 - 1 = 872 and roll 2 gives 873.
        const int id = r == 0 ? type : npc_variant_first[b] + r - 1;
        // Falls back to the base when the count no longer covers the id, for example after the
        // table has shrunk without a reset.
        return id < game_data.npc_count ? id : type;
    }
    return type;
}

// Clears the bookkeeping and leaves the table alone. It belongs with a reload: on a table that is
// still grown, the next lookup would add the variants again after the existing ones.
void diverse_npcs_reset()
{
    npc_variants_built = 0;
    for (int32_t& first : npc_variant_first)
        first = -1;
}
