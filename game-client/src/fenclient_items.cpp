// Item and number helpers the interface shares: counting carried items,
// runes with the staffs that stand in for them, numbers and amounts as the
// player chose to see them, the wilderness depth and an item slot's picture.
#include <cstdio>

#include "fenclient.h"
#include "game_data.h"
#include "options.h"
#include "surface.h"
#include "utility.h"

namespace {

constexpr int WILDERNESS_EAST = 2640;        // map x from which there is no wilderness
constexpr int WILDERNESS_BORDER = 2203;      // map y of its southern edge
constexpr int NOT_WILDERNESS = -50;

// The four elemental runes and the staffs worn in their place.
struct rune_staffs {
    int rune;
    int staffs[3];
};
constexpr rune_staffs RUNE_STAFFS[] = {
    {31, {197, 615, 682}},
    {32, {102, 616, 683}},
    {33, {101, 617, 684}},
    {34, {103, 618, 685}},
};

} // namespace

int fenclient_is_item_equipped(fenclient* fen, int item_id)
{
    const int n = fen->inventory_item_count < FENCLIENT_MAX_INVENTORY ? fen->inventory_item_count
                                                                      : FENCLIENT_MAX_INVENTORY;
    for (int i = 0; i < n; ++i) {
        if (fen->inventory_items[i] == item_id && fen->inventory_equipped[i])
            return 1;
    }
    return 0;
}

int fenclient_get_inventory_count(fenclient* fen, int item_id)
{
    const int n = fen->inventory_item_count < FENCLIENT_MAX_INVENTORY ? fen->inventory_item_count
                                                                      : FENCLIENT_MAX_INVENTORY;
    const item_definition* def = game_data_item(item_id);
    const bool single = def && def->not_stackable == 1;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (fen->inventory_items[i] == item_id)
            count += single ? 1 : fen->inventory_amounts[i];
    }
    return count;
}

int fenclient_has_runes(fenclient* fen, int item_id, int count)
{
    for (const rune_staffs& r : RUNE_STAFFS) {
        if (r.rune != item_id)
            continue;
        for (int staff : r.staffs) {
            if (fenclient_is_item_equipped(fen, staff))
                return 1;
        }
    }
    return fenclient_get_inventory_count(fen, item_id) >= count ? 1 : 0;
}

void fenclient_format_number(fenclient* fen, int value, char* text, int text_size)
{
    if (text_size <= 0)
        return;
    if (fen->options && fen->options->number_commas)
        format_number_commas(value, text, static_cast<size_t>(text_size));
    else
        format_cut(text, static_cast<size_t>(text_size), "%d", value);
}

void fenclient_format_item_amount(fenclient* fen, int amount, char* text, int text_size)
{
    if (text_size <= 0)
        return;
    const options* o = fen->options;
    if (o && o->condense_item_amounts)
        format_amount_suffix(amount, 1, 0, o->number_commas, text, static_cast<size_t>(text_size));
    else
        fenclient_format_number(fen, amount, text, text_size);
}

int fenclient_get_wilderness_depth(const fenclient* fen)
{
    const int x = fen->world_offset_x + fen->local_tile_x + fen->region_origin_x;
    const int y = fen->world_offset_y + fen->local_tile_y + fen->region_origin_y;
    if (x >= WILDERNESS_EAST)
        return NOT_WILDERNESS;
    return WILDERNESS_BORDER - y;
}

// A certificate shows the certified item small over its corner when the
// option asks for it.
void fenclient_draw_item(fenclient* fen, int x, int y, int width, int height, int item_id)
{
    surface* s = fen->surface;
    if (!s)
        return;
    const int certified = get_certificate_item(item_id);
    const item_definition* def = game_data_item(certified);
    if (!fen->options || !fen->options->certificate_items || certified == -1 || !def) {
        surface_draw_item(s, x, y, width, height, item_id);
        return;
    }
    surface_draw_item(s, x - 2, y, width, height, item_id);
    surface_draw_sprite_transform_mask(s, x + 10, y + 6, 36, 24, fen->sprite_item + def->sprite,
                                       def->mask_colour, 0, 0, 0);
}
