// The trade and duel windows and their confirm windows. The own offer lives
// in the client record; every change sends it whole and clears both accept
// flags at once (the server sets them again). Texts from the server, the
// partner's name among them, only fill "%s" of bounded formats.
#include "ui/transaction.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fenclient.h"
#include "game_data.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "surface.h"
#include "ui/amount.h"
#include "ui/menu.h"
#include "ui/tabs.h"
#include "utility.h"

namespace {

// Runs the two stages of a trade or a duel, offer and confirm, each through one shared function
// that a trade flag steers. The wrappers centre the window and add what only duels have, the rule
// boxes and the rule summary. Each frame of a stage handles input first and draws afterwards, so
// the picture shows the state after the click, and a decline returns before anything more is
// painted. The offer stage edits the transaction_own arrays through the add and remove functions,
// whose changes go out through send_offer. The confirm stage reads separate confirm_ arrays and
// shares only the tab index and the duel rules with the offer stage.
constexpr int WHITE = 0xFFFFFF;
constexpr int YELLOW = 0xFFFF00;
constexpr int RED = 0xFF0000;
constexpr int GREEN = 0x00FF00;
constexpr int CYAN = 0x00FFFF;
constexpr int TRADE_BLUE = 0x0000C0;
constexpr int DUEL_RED = 0xC90B1D;
constexpr int GREY = 0x989898;
constexpr int RULE_GREY = 0xD0D0D0;
constexpr int GREY_ALPHA = 160;
constexpr int MEDIA_ACCEPT = 25;
constexpr int MEDIA_DECLINE = 26;
constexpr int INVENTORY_ROWS = 6;
constexpr int INVENTORY_COLUMNS = 5;

// Hit testing and drawing both branch on this, so the two must use the same answer. The item
// drawing further down repeats the limits in inverted form.
bool small_offer_layout(const surface* s)
{
    return s->width < 490 || s->height < 294;
}

// The limits equal those of the offer stage but stand apart, since the confirm window has its own
// small size and its own corner.
bool small_confirm_layout(const surface* s)
{
    return s->width < 490 || s->height < 294;
}

// Without a stream nothing is sent, yet the callers' changes to the window state still take
// effect.
void send_empty(fenclient* fen, int opcode)
{
    if (!fen->packet_stream)
        return;
    packet_stream_new_packet(fen->packet_stream, opcode);
    packet_stream_end_packet(fen->packet_stream);
}

// | opcode 46 or 33 | u8 count | count x (u16 item id, u32 amount) |
void send_offer(fenclient* fen, int opcode)
{
    // The count goes out as one byte and bounds the reads from both arrays, so it is brought into
    // range first.
    const int count = std::clamp(fen->transaction_own_count, 0, FENCLIENT_MAX_OFFER);
    if (fen->packet_stream) {
        packet_stream_new_packet(fen->packet_stream, opcode);
        packet_stream_put_byte(fen->packet_stream, count);
        for (int i = 0; i < count; ++i) {
            packet_stream_put_short(fen->packet_stream, fen->transaction_own_items[i]);
            packet_stream_put_int(fen->packet_stream, fen->transaction_own_amounts[i]);
        }
        packet_stream_end_packet(fen->packet_stream);
    }
    // This stands outside the stream check: a changed offer voids both acceptances on screen even
    // when nothing could be sent.
    fen->transaction_partner_accepted = 0;
    fen->transaction_own_accepted = 0;
}

// The own decline of the offer stage: the window and a hidden amount box go.
void decline_offer(fenclient* fen, bool trade)
{
    fen->trade_shown = 0;
    fen->duel_shown = 0;
    fen->offer_x_shown = 0;
    // Wipes the typed text too, so that a later amount box does not start with the old digits.
    std::memset(fen->offer_x_input, 0, sizeof fen->offer_x_input);
    send_empty(fen, trade ? OP_CLI_TRADE_DECLINE : OP_CLI_DUEL_DECLINE);
    // The click is used up here, so code that reads it later in the frame does not act on it a
    // second time.
    fen->last_mouse_click = 0;
}

// Closes the gap by moving later entries down one place, items and amounts together, which keeps
// the offer's order. The index must lie below the count. Afterwards the same index holds the next
// entry, so a loop that removes must test it again before moving on.
void take_out(fenclient* fen, int index)
{
    for (int i = index; i + 1 < fen->transaction_own_count; ++i) {
        fen->transaction_own_items[i] = fen->transaction_own_items[i + 1];
        fen->transaction_own_amounts[i] = fen->transaction_own_amounts[i + 1];
    }
    fen->transaction_own_count--;
}

// The cell of a grid at (gx, gy) with `columns` x `rows` cells of w x h that
// holds the point, counted only below `count`; -1 for none.
int cell_at(int xr, int yr, int gx, int gy, int columns, int rows, int w, int h, int count)
{
    // The first pixel column and row belong to no cell, while the last ones still count. With gx
    // 216 and w 49, xr 265 gives (265 - 217) / 49 = 0 and xr 266 gives column 1.
    if (xr <= gx || yr <= gy || xr > gx + columns * w || yr > gy + rows * h)
        return -1;
    const int column = (xr - gx - 1) / w;
    const int row = (yr - gy - 1) / h;
    if (column >= columns || row >= rows)
        return -1;
    // Cells are numbered row by row, as the item lists are drawn: row 1, column 2 of a five-column
    // grid is entry 7. A cell past the last entry counts as empty.
    const int index = row * columns + column;
    return index < count ? index : -1;
}

// Both ends belong to the range, so in(xr, 217, 286) covers 70 pixels.
bool in(int v, int from, int to)
{
    return v >= from && v <= to;
}

void draw_rules(fenclient* fen, int x, int y, bool small)
{
    surface* s = fen->surface;
    // The order is top left, bottom left, top right, bottom right; the offset tables below follow
    // the same order.
    const uint8_t rules[4] = {fen->duel_option_no_retreat, fen->duel_option_no_magic,
                              fen->duel_option_no_prayer, fen->duel_option_no_weapons};
    int bx[4], by[4];
    if (!small) {
        surface_draw_box_alpha(s, x + 8, y + 215, 197, 44, RULE_GREY, GREY_ALPHA);
        surface_draw_box_edge(s, x + 8, y + 215, 197, 44, 0);
        surface_draw_string(s, "Duel Options", x + 9, y + 212, 4, WHITE);
        surface_draw_string(s, "No retreating", x + 9, y + 231, 3, YELLOW);
        surface_draw_string(s, "No magic", x + 9, y + 250, 3, YELLOW);
        surface_draw_string(s, "No prayer", x + 110, y + 231, 3, YELLOW);
        surface_draw_string(s, "No weapons", x + 110, y + 250, 3, YELLOW);
        // These corners are repeated as click zones in fenclient_draw_duel, as are those of the
        // small layout. Moving a box means changing both places.
        const int px[4] = {93, 93, 191, 191}, py[4] = {221, 240, 221, 240};
        std::copy(px, px + 4, bx);
        std::copy(py, py + 4, by);
    } else {
        surface_draw_box_alpha(s, x + 2, y + 121, 118, 44, RULE_GREY, GREY_ALPHA);
        surface_draw_box_edge(s, x + 2, y + 121, 118, 44, 0);
        surface_draw_string(s, "Retreat", x + 3, y + 137, 3, YELLOW);
        surface_draw_string(s, "Magic", x + 3, y + 156, 3, YELLOW);
        surface_draw_string(s, "Prayer", x + 63, y + 137, 3, YELLOW);
        surface_draw_string(s, "Equip", x + 63, y + 156, 3, YELLOW);
        const int px[4] = {51, 51, 107, 107}, py[4] = {127, 146, 127, 146};
        std::copy(px, px + 4, bx);
        std::copy(py, py + 4, by);
    }
    for (int k = 0; k < 4; ++k) {
        surface_draw_box_edge(s, x + bx[k], y + by[k], 11, 11, YELLOW);
        // A set rule shows as a 7 pixel square inside the 11 pixel frame, with 2 pixels left free
        // on each side.
        if (rules[k])
            surface_draw_box(s, x + bx[k] + 2, y + by[k] + 2, 7, 7, YELLOW);
    }
}

// Places a window of the offer stage on the surface.
void offer_corner(const surface* s, int* x, int* y)
{
    // Half the window's size is taken from the surface's centre: 234 is half of 468, 160 half of
    // 320. On a 512 x 346 surface the large window starts at (22, 36).
    if (small_offer_layout(s)) {
        *x = s->width / 2 - 160;
        *y = s->height / 2 - 102;
    } else {
        *x = s->width / 2 - 234;
        *y = s->height / 2 - 137;
    }
}

// Differs from the offer corner only in the small layout, which starts 110 pixels above the centre
// instead of 102.
void confirm_corner(const surface* s, int* x, int* y)
{
    if (small_confirm_layout(s)) {
        *x = s->width / 2 - 160;
        *y = s->height / 2 - 110;
    } else {
        *x = s->width / 2 - 234;
        *y = s->height / 2 - 137;
    }
}

// Uses the same decline opcodes as the offer stage. The click needs no clearing here, because the
// confirm window has already taken it.
void decline_confirm(fenclient* fen, bool trade)
{
    fen->trade_confirm_shown = 0;
    fen->duel_confirm_shown = 0;
    send_empty(fen, trade ? OP_CLI_TRADE_DECLINE : OP_CLI_DUEL_DECLINE);
}

} // namespace

// Adds up to count units of a carried item and sends the offer. A stackable item has one entry
// whose amount grows; any other item takes one entry per unit. Unknown items, untradeable items
// and a full window leave before the send, so they keep the accept flags as they were.
void fenclient_transaction_add_item(fenclient* fen, int opcode, int item_id, int count)
{
    const item_definition* d = game_data_item(item_id);
    if (!d)
        return;
    if (d->untradeable) {
        fenclient_show_message(fen,
                               opcode == OP_CLI_TRADE_UPDATE ? "This object cannot be traded with other players"
                                                             : "This object cannot be added to a duel offer",
                               3);
        return;
    }
    // The carried total is the ceiling for everything below: an offer can't hold more of an item
    // than this.
    const int held = fenclient_get_inventory_count(fen, item_id);
    const bool stack = d->not_stackable == 0;
    fen->transaction_own_count = std::clamp(fen->transaction_own_count, 0, FENCLIENT_MAX_OFFER);
    bool merged = false;
    int offered = 0;
    for (int i = 0; i < fen->transaction_own_count; ++i) {
        if (fen->transaction_own_items[i] != item_id)
            continue;
        if (stack) {
            // Summed in 64 bits so that a large stack plus a large count can't overflow before the
            // cap. With 50 carried, 30 offered and 40 more asked for, 70 is cut to 50.
            const int64_t grown = static_cast<int64_t>(fen->transaction_own_amounts[i]) + count;
            fen->transaction_own_amounts[i] = static_cast<int32_t>(std::min<int64_t>(grown, held));
            merged = true;
        } else {
            // Entries of an item that does not stack stand for one unit each, so counting them
            // tells how many are already offered.
            offered++;
        }
    }
    // A merged stack needs no new entry. For a stackable item not yet offered, offered is still 0,
    // so the test only asks whether any is carried.
    if (offered < held && !merged) {
        // Only a duel in the small layout has the lower limit; its grid has 3 x 3 cells where the
        // small trade grid has 3 x 4.
        const bool small_duel = opcode != OP_CLI_TRADE_UPDATE && small_offer_layout(fen->surface);
        const int limit = small_duel ? TRANSACTION_SMALL_DUEL_LIMIT : TRANSACTION_TRADE_LIMIT;
        if (fen->transaction_own_count >= limit)
            return;                          // full: refused without a word
        // Checks no bound itself; each use below must first know that an entry is free.
        auto append = [&](int amount) {
            fen->transaction_own_items[fen->transaction_own_count] = item_id;
            fen->transaction_own_amounts[fen->transaction_own_count] = amount;
            fen->transaction_own_count++;
        };
        // With the menus off a new entry starts at one unit whatever the count. Later repeats then
        // raise a stack through the merge above.
        if (!fen->options->transaction_menus) {
            append(1);
        } else if (stack) {
            append(std::min(count, held));   // never more than is carried
        } else {
            // Stops at the first of three ends: the count asked for, the entry limit, or the
            // carried total. With 5 carried, 3 offered and 10 asked for, it appends 2.
            for (int k = 0; k < count && fen->transaction_own_count < limit && offered + k < held; ++k)
                append(1);
        }
    }
    // Also reached when all carried units were offered already; the unchanged offer is then sent
    // again and both accept flags are cleared.
    send_offer(fen, opcode);
}

// Takes units of an item out of the own offer, in one of two ways. With the menus off it works on
// the first matching entry only; with them on it honours the full count across separate entries of
// an item that does not stack.
void fenclient_transaction_remove_item(fenclient* fen, int opcode, int item_id, int count)
{
    fen->transaction_own_count = std::clamp(fen->transaction_own_count, 0, FENCLIENT_MAX_OFFER);
    const bool stack = game_data_item_stacks(item_id);
    if (!fen->options->transaction_menus) {
        int first = -1;
        for (int i = 0; i < fen->transaction_own_count && first < 0; ++i) {
            if (fen->transaction_own_items[i] == item_id)
                first = i;
        }
        // Nothing of this item is offered, so nothing is sent and the accept flags stay.
        if (first < 0)
            return;
        for (int k = 0; k < count; ++k) {
            // A stack loses one unit per repeat until one is left; the next repeat removes the
            // entry. From 5, a count of 3 leaves 2, and a count of 5 or more empties it. An item
            // that does not stack loses one entry per call, whatever the count.
            if (stack && fen->transaction_own_amounts[first] >= 2) {
                fen->transaction_own_amounts[first]--;
                continue;
            }
            take_out(fen, first);
            // The following entry now slides under the mouse, so the hold starts over instead of
            // running straight on into it.
            fen->mouse_hold_ticks = 0;
            break;
        }
        send_offer(fen, opcode);
        return;
    }
    int removed = 0;
    // The index moves on only past other items, since a removal brings the next entry to the same
    // place. Taking 2 of A from A, B, A, A leaves B, A.
    for (int i = 0; i < fen->transaction_own_count;) {
        if (fen->transaction_own_items[i] != item_id) {
            ++i;
            continue;
        }
        if (stack) {
            // Taking no more than is there keeps the amount from going below 0, and an entry that
            // reaches 0 is removed. Only the first entry of a stackable item is touched.
            fen->transaction_own_amounts[i] -= std::min(count, fen->transaction_own_amounts[i]);
            if (fen->transaction_own_amounts[i] <= 0)
                take_out(fen, i);
            break;
        }
        if (removed >= count)
            break;
        take_out(fen, i);
        removed++;
    }
    send_offer(fen, opcode);
}

void fenclient_draw_transaction_items(fenclient* fen, int x, int y, int rows, const int* items,
                                      const int* amounts, int count)
{
    surface* s = fen->surface;
    // Must stay the exact opposite of small_offer_layout, because the caller tests clicks with the
    // columns and cell sizes that belong to that answer.
    const bool large = s->width >= 490 && s->height > 293;
    const int columns = large ? 4 : 3;
    const int w = large ? 49 : 39;
    const int h = large ? 34 : 27;
    surface_draw_item_grid(s, x, y, rows, columns, w, h, items, amounts, count, -1, 0);
    for (int i = 0; i < count; ++i) {
        const int j = i % columns;
        const int r = i / columns;
        // Only the inside of a cell counts, without its border. The hovered id is written on a hit
        // and otherwise left alone, so the caller has to reset it to -1 before the call.
        if (fen->mouse_x > x + 1 + w * j && fen->mouse_x < x + w * (j + 1) && fen->mouse_y > y + 1 + h * r &&
            fen->mouse_y < y + h * r + h - 1)
            fen->transaction_hover_item = items[i];
    }
}

// One frame of the offer stage: a typed amount, a decline outside, the tabs,
// the inventory and offer cells (by click and hold, or by their menu
// entries), the buttons, then the drawing.
void fenclient_draw_transaction(fenclient* fen, int x, int y, int trade)
{
    surface* s = fen->surface;
    const options* o = fen->options;
    const bool small = small_offer_layout(s);
    const int opcode = trade ? OP_CLI_TRADE_UPDATE : OP_CLI_DUEL_OFFER;
    // While the menu is open a click belongs to it, so the window's buttons, tabs and outside area
    // see none.
    const int click = fen->menu_open ? 0 : fen->last_mouse_click;
    const int xr = fen->mouse_x - x;
    const int yr = fen->mouse_y - y;
    fen->transaction_hover_item = -1;

    // A short click has no repeats yet; counting it as one makes it move a single unit. With the
    // menus on, the entries carry the amount instead.
    if (!o->transaction_menus && click != 0 && fen->mouse_hold_repeats == 0)
        fen->mouse_hold_repeats = 1;

    // Applies the typed amount before this frame's clicks. Mode 1 removes, any other mode adds. An
    // amount above the maximum only brings the message; either way the box closes, and just an
    // accepted amount is remembered for the menu.
    if (fen->offer_x_shown && fen->offer_x_amount >= 1) {
        const int amount = fen->offer_x_amount;
        if (amount > fen->offer_x_max) {
            fenclient_show_message(fen, "You don't have that many!", 3);
        } else {
            if (fen->transaction_offer_x_mode == 1)
                fenclient_transaction_remove_item(fen, opcode, fen->offer_x_item, amount);
            else
                fenclient_transaction_add_item(fen, opcode, fen->offer_x_item, amount);
            fen->transaction_last_x = amount;
        }
        fen->offer_x_amount = 0;
        fen->offer_x_shown = 0;
    }

    const bool outside = small ? xr < 0 || xr > 319 || yr < 0 || yr >= 189
                               : xr < 0 || xr > 467 || yr < 0 || yr >= 262;
    if (click != 0 && outside) {
        decline_offer(fen, trade != 0);
        // This way out skips the reset near the end of the input part, so the repeats are cleared
        // here as well.
        fen->mouse_hold_repeats = 0;
        return;
    }
    // Each tab is 58 pixels wide: xr 2 to 59 gives 0 and 60 to 117 gives 1. The last two pixels
    // would give 2 and are held at 1.
    if (small && click != 0 && in(xr, 2, 119) && in(yr, 14, 38))
        fen->transaction_tab = std::min((xr - 2) / 58, 1);

    // An open menu also selects the direct branch, so no entries are added to a menu that is
    // already on screen.
    const bool plain = !o->transaction_menus || fen->menu_open;
    // These origins and cell sizes repeat the ones used to draw the grids below; both have to
    // change together.
    const int inv_x = small ? 122 : 216;
    const int inv_y = small ? 14 : 30;
    const int cw = small ? 39 : 49;
    const int ch = small ? 27 : 34;
    const int inventory_count = std::clamp(fen->inventory_item_count, 0, FENCLIENT_MAX_INVENTORY);
    const int i = cell_at(xr, yr, inv_x, inv_y, INVENTORY_COLUMNS, INVENTORY_ROWS, cw, ch, inventory_count);
    if (i >= 0) {
        const int item = fen->inventory_items[i];
        if (plain) {
            // The repeats gathered since the last frame are the number of units to add, so holding
            // the button moves items faster.
            if (fen->mouse_hold_repeats > 0) {
                fenclient_transaction_add_item(fen, opcode, item, fen->mouse_hold_repeats);
                fen->last_mouse_click = 0;
            }
        } else {
            char target[128];
            std::snprintf(target, sizeof target, "@lre@%s", game_data_item_name(item));
            // The entries are built on each frame the mouse rests on the cell. The carried total
            // and the last typed amount go along as the basis for the amounts on offer.
            fenclient_add_offer_menu_items(fen, "Offer", MENU_OFFER, item, fenclient_get_inventory_count(fen, item),
                                           target, fen->transaction_last_x);
        }
    }

    // The small window has room for one offer at a time and picks it by tab. The large one shows
    // both, but only the own grid is tested for clicks and menu entries.
    const bool partner_shown = small && fen->transaction_tab == 1;
    const int offer_columns = small ? 3 : 4;
    // Together with the columns this gives 12 cells for a trade in either layout, and for a duel 9
    // in the small one and 8 in the large one.
    const int offer_rows = small ? (trade ? 4 : 3) : (trade ? 3 : 2);
    const int offer_x = small ? 2 : 8;
    const int offer_y = small ? 37 : 30;
    // Read after the inventory part, so an entry added a moment ago is already counted.
    const int shown_count = partner_shown ? fen->transaction_partner_count : fen->transaction_own_count;
    const int e = cell_at(xr, yr, offer_x, offer_y, offer_columns, offer_rows, cw, ch,
                          std::clamp(shown_count, 0, FENCLIENT_MAX_OFFER));
    if (e >= 0) {
        const int v = partner_shown ? fen->transaction_partner_items[e] : fen->transaction_own_items[e];
        if (plain) {
            // The partner's entries can't be taken out; a click on them does nothing here.
            if (!partner_shown && fen->mouse_hold_repeats > 0) {
                fenclient_transaction_remove_item(fen, opcode, v, fen->mouse_hold_repeats);
                fen->last_mouse_click = 0;
            }
        } else {
            char target[128];
            std::snprintf(target, sizeof target, "@lre@%s", game_data_item_name(v));
            if (!partner_shown) {
                // What can be removed is the stack's amount, or the number of entries with this id
                // when the item does not stack; the comparison adds 1 for each match.
                int available = 0;
                if (game_data_item_stacks(v)) {
                    available = fen->transaction_own_amounts[e];
                } else {
                    for (int k = 0; k < fen->transaction_own_count; ++k)
                        available += fen->transaction_own_items[k] == v;
                }
                fenclient_add_offer_menu_items(fen, "Remove", MENU_OFFER_REMOVE, v, available, target,
                                               fen->transaction_last_x);
            } else {
                // The partner's entry offers no change, only a look at the item.
                fenclient_tab_menu_entry(fen, MENU_ITEM_EXAMINE, "Examine", target, v, 0, 0);
                fenclient_tab_menu_entry(fen, MENU_CANCEL, "Cancel", "", 0, 0, 0);
            }
        }
    }

    if (click != 0) {
        // The button row lies below the last inventory row (y 176 or 234), so a click can't hit a
        // cell and a button at once.
        const bool band = small ? in(yr, 179, 188) : in(yr, 238, 259);
        const bool on_accept = band && (small ? in(xr, 122, 191) : in(xr, 217, 286));
        const bool on_decline = band && (small ? in(xr, 249, 317) : in(xr, 394, 462));
        if (on_accept) {
            // Set at once, without waiting for an answer, so the waiting text replaces the button
            // in this same frame. A later change of the offer takes it back.
            fen->transaction_own_accepted = 1;
            send_empty(fen, trade ? OP_CLI_TRADE_ACCEPT : OP_CLI_DUEL_ACCEPT);
        } else if (on_decline) {
            decline_offer(fen, trade != 0);
        }
        // A click between the two buttons is used up too, though it does nothing.
        if (band)
            fen->last_mouse_click = 0;
    }
    // Repeats are spent once per frame; left standing, they would move the same units again on the
    // next one.
    fen->mouse_hold_repeats = 0;
    // After a decline both flags are 0, and the closed window must not be painted once more.
    if (!fen->trade_shown && !fen->duel_shown)
        return;

    // drawing
    const int title = trade ? TRADE_BLUE : DUEL_RED;
    char heading[64];
    std::snprintf(heading, sizeof heading, trade ? "Trading with: %s" : "Preparing to duel with: %s",
                  fen->transaction_partner_name);
    const int* own_items = fen->transaction_own_items;
    const int* own_amounts = fen->transaction_own_amounts;
    // Taken only now, since the input part may have changed the own offer.
    const int own_count = std::clamp(fen->transaction_own_count, 0, FENCLIENT_MAX_OFFER);
    const int partner_count = std::clamp(fen->transaction_partner_count, 0, FENCLIENT_MAX_OFFER);
    if (!small) {
        // The translucent boxes go around the item grids and do not cover them. Their widths join
        // up without overlap, 8 + 197 + 11 + 246 + 6 = 468, as an overlap would show as a darker
        // strip.
        surface_draw_box(s, x, y, 468, 12, title);
        surface_draw_box_alpha(s, x, y + 12, 468, 18, GREY, GREY_ALPHA);
        surface_draw_box_alpha(s, x, y + 30, 8, 248, GREY, GREY_ALPHA);
        surface_draw_box_alpha(s, x + 205, y + 30, 11, 248, GREY, GREY_ALPHA);
        surface_draw_box_alpha(s, x + 462, y + 30, 6, 248, GREY, GREY_ALPHA);
        // The gaps follow the grid heights: three rows of 34 for a trade end at 132, two for a
        // duel at 98. A duel also leaves space under the partner's grid for the rule boxes, which
        // its wrapper draws later.
        if (trade) {
            surface_draw_box_alpha(s, x + 8, y + 133, 197, 22, GREY, GREY_ALPHA);
            surface_draw_box_alpha(s, x + 8, y + 257, 197, 21, GREY, GREY_ALPHA);
        } else {
            surface_draw_box_alpha(s, x + 8, y + 99, 197, 24, GREY, GREY_ALPHA);
            surface_draw_box_alpha(s, x + 8, y + 191, 197, 26, GREY, GREY_ALPHA);
            surface_draw_box_alpha(s, x + 8, y + 258, 197, 20, GREY, GREY_ALPHA);
        }
        surface_draw_box_alpha(s, x + 216, y + 235, 246, 43, GREY, GREY_ALPHA);
        surface_draw_string(s, heading, x + 1, y + 10, 1, WHITE);
        surface_draw_string(s, trade ? "Your Offer" : "Your Stake", x + 9, y + 27, 4, WHITE);
        surface_draw_string(s, trade ? "Opponent's Offer" : "Opponent's Stake", x + 9, y + (trade ? 152 : 120), 4,
                            WHITE);
        surface_draw_string(s, "Your Inventory", x + 216, y + 27, 4, WHITE);
        surface_draw_sprite(s, x + 394, y + 238, fen->sprite_media + MEDIA_DECLINE);
        if (fen->transaction_partner_accepted) {
            surface_draw_string_centre(s, "Other player", x + 341, y + 246, 1, WHITE);
            surface_draw_string_centre(s, "has accepted", x + 341, y + 256, 1, WHITE);
        }
        if (!fen->transaction_own_accepted) {
            surface_draw_sprite(s, x + 217, y + 238, fen->sprite_media + MEDIA_ACCEPT);
        } else {
            surface_draw_string_centre(s, "Waiting for", x + 252, y + 246, 1, WHITE);
            surface_draw_string_centre(s, "other player", x + 252, y + 256, 1, WHITE);
        }
        surface_draw_item_grid(s, x + 216, y + 30, INVENTORY_ROWS, INVENTORY_COLUMNS, 49, 34, fen->inventory_items,
                               fen->inventory_amounts, inventory_count, -1, 0);
        fenclient_draw_transaction_items(fen, x + 8, y + 30, offer_rows, own_items, own_amounts, own_count);
        // Both grids report through the same field. The own result is put aside and the field
        // reset, so that what it holds after the second call can only come from the partner's
        // grid.
        const int own_hover = fen->transaction_hover_item;
        fen->transaction_hover_item = -1;
        fenclient_draw_transaction_items(fen, x + 8, y + (trade ? 155 : 123), offer_rows,
                                         fen->transaction_partner_items, fen->transaction_partner_amounts,
                                         partner_count);
        const bool from_partner = fen->transaction_hover_item != -1;
        // The mouse is not on the partner's grid, so the own result, possibly -1, goes back.
        if (!from_partner)
            fen->transaction_hover_item = own_hover;
        const int hover = fen->transaction_hover_item;
        const item_definition* d = game_data_item(hover);
        if (d) {
            // the hovered entry's amount, for the condensed form of a large stack
            const int* list = from_partner ? fen->transaction_partner_items : own_items;
            const int* amounts = from_partner ? fen->transaction_partner_amounts : own_amounts;
            const int count = from_partner ? partner_count : own_count;
            int amount = 0;
            for (int k = 0; k < count; ++k) {
                // The first entry with the hovered id supplies the amount, from the list the mouse
                // is on.
                if (list[k] == hover) {
                    amount = amounts[k];
                    break;
                }
            }
            char extra[32] = "";
            // Adds the exact figure when the grid shows a shortened one: 100000 gives " (100000)"
            // without commas, while 99999 adds nothing.
            if (o->condense_item_amounts && amount > 99999) {
                char number[24];
                if (o->number_commas)
                    format_number_commas(amount, number, sizeof number);
                else
                    std::snprintf(number, sizeof number, "%d", amount);
                std::snprintf(extra, sizeof extra, " (%s)", number);
            }
            surface_draw_stringf(s, x + 8, y + 273, 1, YELLOW, "%s: @whi@%s%s", d->name ? d->name : "",
                                 d->description ? d->description : "", extra);
        }
    } else {
        surface_draw_box(s, x, y, 320, 12, title);
        surface_draw_box_alpha(s, x, y + 12, 320, 2, GREY, GREY_ALPHA);
        surface_draw_box_alpha(s, x, y + 14, 2, 188, GREY, GREY_ALPHA);
        surface_draw_box_alpha(s, x + 120, y + 14, 2, 188, GREY, GREY_ALPHA);
        surface_draw_box_alpha(s, x + 318, y + 14, 2, 188, GREY, GREY_ALPHA);
        if (trade) {
            surface_draw_box_alpha(s, x + 2, y + 146, 118, 56, GREY, GREY_ALPHA);
        } else {
            surface_draw_box_alpha(s, x + 2, y + 119, 118, 2, GREY, GREY_ALPHA);
            surface_draw_box_alpha(s, x + 2, y + 163, 118, 39, GREY, GREY_ALPHA);
        }
        surface_draw_box_alpha(s, x + 122, y + 177, 196, 25, GREY, GREY_ALPHA);
        surface_draw_string(s, heading, x + 1, y + 10, 1, WHITE);
        const char* const labels[2] = {"Yours", "Theirs"};
        // The tab index is shared with the duel's confirm window, which can leave it at 2; here
        // only 0 and 1 exist.
        surface_draw_tabs(s, x + 3, y + 14, 117, 23, labels, 2, std::clamp(fen->transaction_tab, 0, 1));
        surface_draw_line_vertical(s, x + 2, y + 14, 24, 0);
        surface_draw_line_vertical(s, x + 119, y + 14, 24, 0);
        surface_draw_line_horizontal(s, x + 3, y + 14, 117, 0);
        surface_draw_sprite(s, x + 249, y + 179, fen->sprite_media + MEDIA_DECLINE);
        if (!fen->transaction_own_accepted) {
            surface_draw_sprite(s, x + 122, y + 179, fen->sprite_media + MEDIA_ACCEPT);
        } else {
            surface_draw_string_centre(s, "Waiting for", x + 157, y + 187, 1, WHITE);
            surface_draw_string_centre(s, "other player", x + 157, y + 197, 1, WHITE);
        }
        if (fen->transaction_partner_accepted) {
            surface_draw_string_centre(s, "Player", x + 220, y + 187, 1, WHITE);
            surface_draw_string_centre(s, "accepted", x + 220, y + 197, 1, WHITE);
        }
        surface_draw_item_grid(s, x + 122, y + 14, INVENTORY_ROWS, INVENTORY_COLUMNS, 39, 27, fen->inventory_items,
                               fen->inventory_amounts, inventory_count, -1, 0);
        // The grid drawn must be the one the cell test above used, so both depend on
        // partner_shown.
        if (partner_shown)
            fenclient_draw_transaction_items(fen, x + 2, y + 37, offer_rows, fen->transaction_partner_items,
                                             fen->transaction_partner_amounts, partner_count);
        else
            fenclient_draw_transaction_items(fen, x + 2, y + 37, offer_rows, own_items, own_amounts, own_count);
    }
    // Comes last so that the box lies on top of the window. An amount completed here is applied at
    // the start of the next frame's input.
    if (fen->offer_x_shown) {
        fenclient_draw_offer_x_input(fen);
        fenclient_handle_offer_x_input(fen);
    }
}

void fenclient_draw_trade(fenclient* fen)
{
    int x = 0, y = 0;
    offer_corner(fen->surface, &x, &y);
    fenclient_draw_transaction(fen, x, y, 1);
}

// Handles the rule boxes before the shared window, which may use up the click or close the duel.
void fenclient_draw_duel(fenclient* fen)
{
    int x = 0, y = 0;
    offer_corner(fen->surface, &x, &y);
    const bool small = small_offer_layout(fen->surface);
    if (fen->last_mouse_click != 0) {
        const int xr = fen->mouse_x - x;
        const int yr = fen->mouse_y - y;
        // The zones start at the corners of the drawn boxes and reach 11 pixels further, both ends
        // included.
        const int left_from = small ? 51 : 93, right_from = small ? 107 : 191;
        const int top_from = small ? 127 : 221, bottom_from = small ? 146 : 240;
        const bool left = in(xr, left_from, left_from + 11);
        const bool right = in(xr, right_from, right_from + 11);
        const bool top = in(yr, top_from, top_from + 11);
        const bool bottom = in(yr, bottom_from, bottom_from + 11);
        // Points at the flag whose box was hit; null means that the click missed all four.
        uint8_t* rule = nullptr;
        if (left && top)
            rule = &fen->duel_option_no_retreat;
        else if (left && bottom)
            rule = &fen->duel_option_no_magic;
        else if (right && top)
            rule = &fen->duel_option_no_prayer;
        else if (right && bottom)
            rule = &fen->duel_option_no_weapons;
        if (rule) {
            *rule = *rule ? 0 : 1;
            if (fen->packet_stream) {
                // All four rules go out on each change, not just the switched one, and in this
                // fixed order.
                packet_stream_new_packet(fen->packet_stream, OP_CLI_DUEL_OPTIONS);
                packet_stream_put_byte(fen->packet_stream, fen->duel_option_no_retreat);
                packet_stream_put_byte(fen->packet_stream, fen->duel_option_no_magic);
                packet_stream_put_byte(fen->packet_stream, fen->duel_option_no_prayer);
                packet_stream_put_byte(fen->packet_stream, fen->duel_option_no_weapons);
                packet_stream_end_packet(fen->packet_stream);
            }
            // New rules void both acceptances, just as a changed offer does.
            fen->transaction_partner_accepted = 0;
            fen->transaction_own_accepted = 0;
        }
    }
    fenclient_draw_transaction(fen, x, y, 0);
    // The shared window may have declined the duel in this frame; the boxes must not be drawn
    // without it.
    if (fen->duel_shown)
        draw_rules(fen, x, y, small);
}

// ---- the confirm stage ----

void fenclient_transaction_confirm_line(int item_id, int amount, char* out, size_t out_size)
{
    // An item that does not stack has one line per unit, so its amount is left out.
    if (!game_data_item_stacks(item_id)) {
        std::snprintf(out, out_size, "%s", game_data_item_name(item_id));
        return;
    }
    char number[64];
    format_examine_amount(amount, number, sizeof number);
    std::snprintf(out, out_size, "%s x %s", game_data_item_name(item_id), number);
}

void fenclient_draw_transaction_confirm_items(fenclient* fen, int x, int y, const int* items,
                                              const int* amounts, int count)
{
    surface* s = fen->surface;
    // A negative count becomes 0 as well and so shows as an empty offer.
    count = std::clamp(count, 0, FENCLIENT_MAX_OFFER);
    if (count == 0) {
        surface_draw_string_centre(s, "Nothing!", x, y, 1, WHITE);
        return;
    }
    for (int i = 0; i < count; ++i) {
        char line[160];
        fenclient_transaction_confirm_line(items[i], amounts[i], line, sizeof line);
        // Here x is the middle of the column, and lines lie 12 pixels apart: the third one is at y
        // + 24.
        surface_draw_string_centre(s, line, x, y + 12 * i, 1, WHITE);
    }
}

// Draws the confirm window at (x, y) and takes the frame's left click: the
// small layout ignores a click below the window, the large one declines on
// any click outside it.
void fenclient_draw_transaction_confirm(fenclient* fen, int x, int y, int trade)
{
    surface* s = fen->surface;
    const bool small = small_confirm_layout(s);
    const int xr = fen->mouse_x - x;
    const int yr = fen->mouse_y - y;
    // Only a left click counts. It is used up before the tests, so one that hits nothing does not
    // reach later code either.
    if (fen->last_mouse_click == 1) {
        fen->last_mouse_click = 0;
        const int accept = trade ? OP_CLI_TRADE_CONFIRM : OP_CLI_DUEL_CONFIRM;
        if (!small) {
            if (fen->mouse_x < x || fen->mouse_x > x + 468 || fen->mouse_y < y || fen->mouse_y > y + 262) {
                decline_confirm(fen, trade != 0);
                // The window has just been closed, so the drawing below is skipped; the other
                // declines do the same.
                return;
            }
            if (in(yr, 238, 259) && in(xr, 83, 188)) {
                // Set without waiting for an answer, so the drawing below already shows the
                // waiting text in place of the buttons.
                fen->transaction_confirm_accepted = 1;
                send_empty(fen, accept);
            } else if (in(yr, 238, 259) && in(xr, 317, 423)) {
                decline_confirm(fen, trade != 0);
                return;
            }
        } else {
            if (fen->mouse_y < y + 12 || xr < 0 || xr > 320) {
                decline_confirm(fen, trade != 0);
                return;
            }
            if (yr > 12 && yr < 34 && xr < 316) {
                // Two tabs of 160 pixels or three of 106. The limit of 316 keeps the duel index at
                // 2 or less: 315 / 106 is 2, but 318 would give 3.
                fen->transaction_tab = trade ? xr / 160 : xr / 106;
            } else if (yr > 184 && yr < 205) {
                if (xr > 4 && xr < 73) {
                    fen->transaction_confirm_accepted = 1;
                    send_empty(fen, accept);
                } else if (xr > 247 && xr < 316) {
                    decline_confirm(fen, trade != 0);
                    return;
                }
            }
        }
    }

    // The name is kept as a hash for this stage and turned back into text on each frame.
    char partner[USERNAME_DECODED_SIZE];
    decode_username(fen->confirm_partner_name_hash, partner, sizeof partner);
    char title[96];
    std::snprintf(title, sizeof title, "Please confirm your %s with @yel@%s", trade ? "trade" : "duel", partner);
    // These lists are separate from the offer arrays, so edits made in the offer window do not
    // show up here by themselves.
    const int* own = fen->confirm_own_items;
    const int* own_amounts = fen->confirm_own_amounts;
    const int* theirs = fen->confirm_partner_items;
    const int* their_amounts = fen->confirm_partner_amounts;
    if (!small) {
        surface_draw_box(s, x, y, 468, 16, TRADE_BLUE);
        surface_draw_box_alpha(s, x, y + 16, 468, 246, GREY, GREY_ALPHA);
        surface_draw_string_centre(s, title, x + 234, y + 12, 1, WHITE);
        surface_draw_string_centre(s, trade ? "You are about to give:" : "Your stake:", x + 117, y + 30, 1, YELLOW);
        surface_draw_string_centre(s, trade ? "In return you will receive:" : "Your opponent's stake:", x + 351,
                                   y + 30, 1, YELLOW);
        // The two columns are centred on the halves of the 468 pixel window, at 117 and 234 + 117
        // = 351.
        fenclient_draw_transaction_confirm_items(fen, x + 351, y + 42, theirs, their_amounts,
                                                 fen->confirm_partner_count);
        fenclient_draw_transaction_confirm_items(fen, x + 117, y + 42, own, own_amounts, fen->confirm_own_count);
        if (trade) {
            surface_draw_string_centre(s, "Are you sure you want to do this?", x + 234, y + 200, 4, CYAN);
            surface_draw_string_centre(s, "There is NO WAY to reverse a trade if you change your mind.", x + 234,
                                       y + 215, 1, WHITE);
            surface_draw_string_centre(s, "Remember that not all players are trustworthy", x + 234, y + 230, 1,
                                       WHITE);
        } else {
            surface_draw_string_centref(s, x + 234, y + 230, 1, WHITE, "If you are sure %s 'Accept' to begin the duel",
                                        "click");
        }
        if (fen->transaction_confirm_accepted) {
            surface_draw_string_centre(s, "Waiting for other player...", x + 234, y + 250, 1, YELLOW);
        } else {
            surface_draw_sprite(s, x + 83, y + 238, fen->sprite_media + MEDIA_ACCEPT);
            surface_draw_sprite(s, x + 317, y + 238, fen->sprite_media + MEDIA_DECLINE);
        }
        return;
    }
    surface_draw_box(s, x, y, 320, 16, TRADE_BLUE);
    surface_draw_box_alpha(s, x, y + 16, 320, 194, GREY, GREY_ALPHA);
    surface_draw_string_centre(s, title, x + 160, y + 12, 1, WHITE);
    const char* const trade_tabs[2] = {"Your Offer", "Their Offer"};
    const char* const duel_tabs[3] = {"Your Stake", "Their Stake", "Rules"};
    const int tabs = trade ? 2 : 3;
    // The clamp serves the highlight only; the stored index stays as it is, and the tests below
    // read it directly.
    surface_draw_tabs(s, x, y + 16, 320, 22, trade ? trade_tabs : duel_tabs, tabs,
                      std::clamp(fen->transaction_tab, 0, tabs - 1));
    // Index 2, the duel's rules, matches neither case; fenclient_draw_duel_confirm fills that page
    // after this function returns.
    if (fen->transaction_tab == 0)
        fenclient_draw_transaction_confirm_items(fen, x + 160, y + 52, own, own_amounts, fen->confirm_own_count);
    else if (fen->transaction_tab == 1)
        fenclient_draw_transaction_confirm_items(fen, x + 160, y + 52, theirs, their_amounts,
                                                 fen->confirm_partner_count);
    if (fen->transaction_confirm_accepted) {
        surface_draw_string_centre(s, "Waiting for other player...", x + 160, y + 200, 1, YELLOW);
    } else {
        surface_draw_sprite(s, x + 4, y + 187, fen->sprite_media + MEDIA_ACCEPT);
        surface_draw_sprite(s, x + 247, y + 187, fen->sprite_media + MEDIA_DECLINE);
    }
}

void fenclient_draw_trade_confirm(fenclient* fen)
{
    int x = 0, y = 0;
    confirm_corner(fen->surface, &x, &y);
    fenclient_draw_transaction_confirm(fen, x, y, 1);
}

void fenclient_draw_duel_confirm(fenclient* fen)
{
    int x = 0, y = 0;
    confirm_corner(fen->surface, &x, &y);
    fenclient_draw_transaction_confirm(fen, x, y, 0);
    // A decline in the shared window clears this flag, and the rules must not appear on their own.
    if (!fen->duel_confirm_shown)
        return;
    const bool small = small_confirm_layout(fen->surface);
    // In the small layout the rules have a tab to themselves; the large one shows them below the
    // stakes at all times.
    if (small && fen->transaction_tab != 2)
        return;
    const struct {
        uint8_t set;
        const char* yes;
        const char* no;
    } lines[4] = {
        {fen->duel_option_no_retreat, "No retreat is possible!", "You can retreat from this duel"},
        {fen->duel_option_no_magic, "Magic cannot be used", "Magic may be used"},
        {fen->duel_option_no_prayer, "Prayer cannot be used", "Prayer may be used"},
        {fen->duel_option_no_weapons, "Weapons cannot be used", "Weapons may be used"},
    };
    const int cx = fen->surface->width / 2;
    // In the large window the four lines end at 216, just above the closing sentence at 230.
    int ly = y + (small ? 52 : 180);
    for (const auto& l : lines) {
        // A set flag forbids something and shows its first text in red; a clear one shows the
        // second in green. The surface's middle is also the window's, as the corner is measured
        // from it.
        surface_draw_string_centre(fen->surface, l.set ? l.yes : l.no, cx, ly, 1, l.set ? RED : GREEN);
        ly += 12;
    }
}
