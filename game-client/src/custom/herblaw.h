// Herblaw names that say what an item is: unidentified herbs named after
// their herb, unfinished potions after theirs, and the dose count appended to
// each potion's name. Only the client's own item table changes.
#pragma once

// Items 165 and 435 to 443 (and 933) get their herb's name and a hint.
void rename_unidentified_herbs();
// Items 454 to 463, 935, 1052 and 1074 get their potion's name.
void rename_unfinished_potions();
// Appends " (4)" .. " (1)" to the potions of each dose group; a group whose
// first item is a members placeholder is left alone.
void add_potion_dose_suffixes();
// All of the above in order on a members world, the suffixes alone on a free
// one; the caller tests the option and calls it once per loaded table.
void herblaw_rename_items(int members);
