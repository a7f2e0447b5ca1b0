/*
 * Maps an item id to a label colour in three steps: single ids in a switch, then two tests for
 * runs of ids, then three lists. The first match decides, and an id that matches nowhere gets 0.
 */
#include "custom/ground_items.h"

#include <cstddef>
#include <cstdint>

namespace {

// the long rows of the table, as lists of ids
constexpr uint16_t STEEL_BLUE[] = {64, 68, 73, 79, 85, 91, 96, 106, 110, 115, 122, 126, 130,
                                   153, 173, 203, 226, 310, 562, 1090, 1260};
// The three lists share no id with each other, the switch or the ranges, so the order of the tests
// does not matter. An id added in two places would take the earlier colour.
constexpr uint16_t SAGE_GREEN[] = {65, 69, 74, 80, 86, 92, 97, 107, 111, 116, 120, 123, 127,
                                   131, 154, 174, 204, 227, 311, 564, 645, 673, 1069, 1091,
                                   1139, 1261};
constexpr uint16_t CYAN[] = {75, 81, 93, 98, 112, 396, 397, 398, 399, 400, 401, 402, 403,
                             404, 405, 406, 407, 408, 409, 647, 674, 1070, 1092, 1134, 1140, 1262};

// N comes from the array itself, so a list can grow without a count to update.
template <size_t N>
bool listed(const uint16_t (&ids)[N], int id)
{
    // The entries widen to int for the comparison, so a negative id matches nothing.
    for (uint16_t v : ids)
        if (v == id)
            return true;
    return false;
}

} // namespace

int get_ground_item_text_colour(int id)
{
    switch (id) {
    case 38: case 157: case 161: case 287: case 292: case 300: case 305: case 317: case 581:
        return 0xFFFFFF;
    case 40: return 0x00DE00;
    case 41: return 0xDF4B4B;
    case 42: return 0x0BDBED;
    case 46: case 577: return 0xFFFF00;
    case 158: case 162: case 286: case 291: case 299: case 304: case 316: return 0xFF3300;
    case 159: case 163: case 285: case 290: case 298: case 303: case 315: return 0x33CC33;
    case 160: case 164: case 284: case 289: case 297: case 302: case 314: return 0x004CFF;
    case 422: return 0xFD8D28;
    case 575: return 0xF6F68C;
    case 576: return 0xFF0000;
    case 578: return 0x0000FF;
    case 579: return 0x00FF00;
    case 580: return 0xFF00FF;
    case 593: case 594: case 795: case 1276: case 1277: case 1278: return 0xFF0044;
    case 597: case 610: return 0xBB00FF;
    case 619: return 0x8E1400;
    case 828: return 0x00CE00;
    case 831: return 0xCE0000;
    case 832: return 0x0000CE;
    case 971: return 0xD81010;
    default: break;
    }
    if (id >= 438 && id <= 443)
        return 0x31B131;
    // Id 523 passes the switch, falls in 522..527 and gets the same colour as 597 and 610 above.
    if ((id >= 522 && id <= 527) || (id >= 542 && id <= 544))
        return 0xBB00FF;
    if (listed(STEEL_BLUE, id))
        return 0x99B2CC;
    if (listed(SAGE_GREEN, id))
        return 0xB2CC99;
    if (listed(CYAN, id))
        return 0x00FFFF;
    // Since 0 means no label, pure black cannot serve as a label colour.
    return 0;
}
