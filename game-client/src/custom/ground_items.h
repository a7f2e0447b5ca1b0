// Which ground items get their name drawn above them, and in which colour.
#pragma once

// The 24-bit RGB colour of an item's label, 0 for no label. A pure function
// of the id (the caller tests the option).
int get_ground_item_text_colour(int item_id);
