/*
 * Rewrites names and some descriptions in the loaded item table, in place. Lookups go through
 * item_at, which turns an id outside the table into null, and new texts go in through
 * replace_text, so each record keeps owning its strings. Renaming replaces the whole text and can
 * be repeated; suffixing builds on the current name, so a second pass over the same table would
 * add the dose twice.
 */
#include "custom/herblaw.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game_data.h"
#include "utility.h"

namespace {

struct herb_text {
    int id = 0;
    const char* name = nullptr;
    const char* description = nullptr;
};

constexpr herb_text HERBS[] = {
    {165, "Unidentified guam leaf", "It can be extracted to improve coordination, but I need a closer look to not poison myself"},
    {435, "Unidentified marrentill", "I think it's a poison cure, but I need a closer look to not poison myself"},
    {436, "Unidentified tarromin", "It can be extracted to improve strength, but I need a closer look to not poison myself"},
    {437, "Unidentified harralander", "I think it's harralander, but I need a closer look to not poison myself"},
    {438, "Unidentified ranarr weed", "A floral weed, I need a closer look to process it into something useful"},
    {439, "Unidentified irit leaf", "A leafy herb, but I need a closer look to not poison myself"},
    {440, "Unidentified avantoe", "I think it's avantoe, but I need a closer look to not poison myself"},
    {441, "Unidentified kwuarm", "It's leaking foul smelling sap, I need to process it very carefully"},
    {442, "Unidentified cadantine", "I think it's cadantine, but I need a closer look to not poison myself"},
    {443, "Unidentified dwarf weed", "It smells like dwarven settlements, but I need a closer look to not poison myself"},
};
constexpr herb_text RARE_HERB = {933, "Unidentified rare herb", "A very unusual herb, I need a closer look to not poison myself"};

// The position gives the id, 454 + i: entry 3, harralander, belongs to item 457. Reordering the
// list would rename the wrong items.
constexpr const char* UNFINISHED[] = {
    "Unfinished guam potion",     "Unfinished marrentill potion", "Unfinished tarromin potion",
    "Unfinished harralander potion", "Unfinished ranarr potion",  "Unfinished irit potion",
    "Unfinished avantoe potion",  "Unfinished kwuarm potion",     "Unfinished cadantine potion",
    "Unfinished dwarf weed potion",
};

// first ids of the three-dose groups, with the item count each block needs
constexpr int DOSE_GROUPS_A[] = {474, 477, 480, 483, 486, 489, 492, 495, 498};   // above 474
// A group is known by its first id; 566 stands for 566, 567 and 568, holding three, two and one
// doses.
constexpr int DOSE_GROUPS_B[] = {566, 569};                                       // above 566
constexpr int DOSE_GROUP_C = 963;                                                 // above 963

// Checks the count and the real size of the table, so an id beyond either gives null and callers
// simply do nothing.
item_definition* item_at(int id)
{
    return id >= 0 && id < game_data.item_count && static_cast<size_t>(id) < game_data.items.size()
               ? &game_data.items[static_cast<size_t>(id)]
               : nullptr;
}

// Puts a fresh copy of `text` in place of *field; the old text is this
// definition's own and goes. Out of memory keeps the old text.
void replace_text(char** field, const char* text)
{
    char* copy = duplicate_string(text);
    if (!copy)
        return;
    std::free(*field);
    *field = copy;
}

// A null description means "leave it". The old name is not looked at, so a placeholder would be
// overwritten too.
void rename(int id, const char* name, const char* description)
{
    item_definition* d = item_at(id);
    if (!d)
        return;
    replace_text(&d->name, name);
    if (description)
        replace_text(&d->description, description);
}

void append_suffix(int id, const char* suffix)
{
    item_definition* d = item_at(id);
    if (!d)
        return;
    // Built in a separate buffer because replace_text frees the old name. Results over 255
    // characters are cut at the end, where the suffix stands.
    char text[256];
    std::snprintf(text, sizeof text, "%s%s", d->name ? d->name : "", suffix);
    replace_text(&d->name, text);
}

// False for a missing item as well; the suffix calls that follow then find no record and change
// nothing.
bool is_members_placeholder(int id)
{
    const item_definition* d = item_at(id);
    return d && d->name && std::strcmp(d->name, "Members object") == 0;
}

// " (3)", " (2)", " (1)" on a group unless its first item is a placeholder.
void suffix_group(int first)
{
    // The first item answers for all three.
    if (is_members_placeholder(first))
        return;
    append_suffix(first, " (3)");
    append_suffix(first + 1, " (2)");
    append_suffix(first + 2, " (1)");
}

} // namespace

void rename_unidentified_herbs()
{
    // A coarse gate for the whole block; each id is checked again in item_at.
    if (game_data.item_count > 453)
        for (const herb_text& h : HERBS)
            rename(h.id, h.name, h.description);
    if (game_data.item_count > 932)
        rename(RARE_HERB.id, RARE_HERB.name, RARE_HERB.description);
}

void rename_unfinished_potions()
{
    // With 460 items the block runs, renames 454 to 459 and passes over 460 to 463.
    if (game_data.item_count > 453)
        for (int i = 0; i < 10; i++)
            rename(454 + i, UNFINISHED[i], nullptr);
    if (game_data.item_count > 934)
        rename(935, "Unfinished torstol potion", nullptr);
    if (game_data.item_count > 1051)
        rename(1052, "Unfinished shamanic potion", nullptr);
    if (game_data.item_count > 1073)
        rename(1074, "Unfinished jangerberry potion", nullptr);
}

void add_potion_dose_suffixes()
{
    append_suffix(221, " (4)");
    // This group has a fourth dose in 221, outside the run of three, so it is written out instead
    // of using suffix_group.
    if (!is_members_placeholder(222)) {
        append_suffix(222, " (3)");
        append_suffix(223, " (2)");
        append_suffix(224, " (1)");
    }
    if (game_data.item_count > 474)
        for (int first : DOSE_GROUPS_A)
            suffix_group(first);
    if (game_data.item_count > 566)
        for (int first : DOSE_GROUPS_B)
            suffix_group(first);
    if (game_data.item_count > 963)
        suffix_group(DOSE_GROUP_C);
}

// The renamed ids and the suffixed ids do not overlap, so no item gets both changes.
void herblaw_rename_items(int members)
{
    if (members) {
        rename_unidentified_herbs();
        rename_unfinished_potions();
    }
    add_potion_dose_suffixes();
}
