// The bank window and its transfers. The view list holds the banked items
// and after them each carried item not banked (amount 0), so that it can be
// selected and deposited from the grid. A search narrows the list to the
// names that begin with the text, then those that only contain it. Large
// surfaces show pages of cells, small ones (or the option, or a list longer
// than four pages) a scrolled list.
#include "ui/bank.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "fenclient.h"
#include "game_data.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "surface.h"
#include "ui/amount.h"
#include "ui/inventory.h"
#include "ui/menu.h"
#include "ui/tabs.h"
#include "utility.h"

namespace {

constexpr int WHITE = 0xFFFFFF;
constexpr int YELLOW = 0xFFFF00;
constexpr int RED = 0xFF0000;
constexpr int GREEN = 0x00FF00;
constexpr int CYAN = 0x00FFFF;
constexpr int TITLE_BLUE = 0x0000C0;
constexpr int GREY = 0x989898;
constexpr int GREY_ALPHA = 160;
constexpr int CELL_W = 49;
constexpr int CELL_H = 34;
constexpr int MAX_PAGES = 4;
constexpr int INVENTORY_SLOTS = 30;
constexpr int SCROLL_STEP_MS = 120;
constexpr int NAME_SIZE = 128;

// Columns of the grid by the surface width, as the window and the transfer's
// keep-in-view step both need them.
int bank_columns(int w, int h)
{
    // Wide surfaces get eight columns. Below 512 the window frame takes 28 pixels and the rest is
    // divided by the cell width, held between 6 and 8: a width of 400 leaves 372, and 372 / 49
    // gives 7 columns. The cap at 441 stops a ninth column, and the floor at 294 keeps six even
    // where they no longer fit.
    if (w >= 512)
        return 8;
    (void)h;
    const int rest = w - 28;
    if (rest >= 441)
        return 8;
    if (rest < 294)
        return 6;
    return rest / CELL_W;
}

// Sizes of one frame's window, worked out again by layout_of for each frame. The track is the grid
// height less 28, the room of the two arrow ends. The shift is 12 on small surfaces, where the
// grid sits closer under the title; the mouse code adds it back so that one set of row numbers
// serves both sizes.
struct bank_layout {
    bool large = false;
    int columns = 8;             // NC
    int grid_w = 0;              // GW
    int rows = 6;                // R
    int grid_h = 0;              // GH
    int track = 0;               // scrollbar track length
    int shift = 0;               // V
};

bank_layout layout_of(const fenclient* fen)
{
    const int w = fen->surface->width;
    const int h = fen->surface->height;
    bank_layout l;
    // The same limits, 512 by 346, are written out again in fenclient_send_bank_transfer to choose
    // between page and scroll row. Change both together, or a transfer will move the wrong one of
    // the two.
    l.large = w >= 512 && h >= 346;
    l.columns = l.large ? 8 : bank_columns(w, h);
    l.grid_w = l.large ? 392 : l.columns * CELL_W;
    const int reserve = l.large ? 142 : 100;
    l.shift = l.large ? 0 : 12;
    if (!fen->options->bank_expand) {
        l.rows = 6;
        l.grid_h = 204;
        l.track = 176;
    } else {
        // With bank_expand the rows follow the surface height. A large surface 480 high leaves 480
        // - 142 = 338, so 338 / 34 = 9 rows, a grid of 306 and a track of 278. Very low surfaces
        // still get 3 rows, and from 442 up the count stops at 12.
        const int a = h - reserve;
        if (a < 442) {
            l.rows = std::max(3, a / CELL_H);
            l.grid_h = l.rows * CELL_H;
            l.track = l.grid_h - 28;
        } else {
            l.rows = 12;
            l.grid_h = 408;
            l.track = 380;
        }
    }
    return l;
}

// The list the window shows: the view list, or with a search the prefix
// matches then the other matches, padded with -1.
struct bank_list {
    int items[FENCLIENT_MAX_BANK];
    int amounts[FENCLIENT_MAX_BANK];
    int count = 0;
};

// Copies the view list as it stands, or filters it by the search text. A position in the result is
// what bank_selected_slot, the pages and the scroll rows are measured against when drawing, so a
// changed search text can put another item at the selected slot; settle_selection deals with that.
void build_list(const fenclient* fen, bank_list* list)
{
    const int view = std::clamp(fen->bank_view_count, 0, FENCLIENT_MAX_BANK);
    std::fill(std::begin(list->items), std::end(list->items), -1);
    std::fill(std::begin(list->amounts), std::end(list->amounts), 0);
    list->count = 0;
    if (!fen->options->bank_search || fen->input_pm_current[0] == '\0') {
        for (int i = 0; i < view; ++i) {
            list->items[i] = fen->bank_view_items[i];
            list->amounts[i] = fen->bank_view_amounts[i];
        }
        list->count = view;
        return;
    }
    char search[FENCLIENT_LONG_TEXT + 1];
    std::snprintf(search, sizeof search, "%s", fen->input_pm_current);
    to_lower_string(search);
    const size_t length = std::strlen(search);
    // Pass 0 takes the names that begin with the text and marks them; pass 1 takes the unmarked
    // names that contain it elsewhere. The marks keep an entry from being listed twice, so the
    // count cannot exceed the view. Within each pass the view order is kept. Both sides are
    // lowered first, which makes the search ignore case.
    bool prefix[FENCLIENT_MAX_BANK] = {};
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < view; ++i) {
            char name[NAME_SIZE];
            std::snprintf(name, sizeof name, "%s", game_data_item_name(fen->bank_view_items[i]));
            to_lower_string(name);
            const bool begins = std::strncmp(name, search, length) == 0;
            if (pass == 0) {
                prefix[i] = begins;
                if (!begins)
                    continue;
            } else if (prefix[i] || !std::strstr(name, search)) {
                continue;
            }
            list->items[list->count] = fen->bank_view_items[i];
            list->amounts[list->count] = fen->bank_view_amounts[i];
            list->count++;
        }
    }
}

void format_number(const fenclient* fen, int value, char* out, size_t size)
{
    if (fen->options->number_commas)
        format_number_commas(value, out, size);
    else
        std::snprintf(out, size, "%d", value);
}

bool in_zone(const fenclient* fen, int from, int to, int y)
{
    // The right edge is excluded, so neighbouring buttons that share a border do not both match:
    // with One at 0 to 30 and Five at 30 to 60, offset 30 belongs to Five. Vertically the zone
    // covers the 12 pixel rows y to y + 11.
    return fen->mouse_x >= from && fen->mouse_x < to && fen->mouse_y >= y && fen->mouse_y <= y + 11;
}

// One button of an amount row: its text, where it is drawn, its zone and
// what it moves (-1 the amount entry).
struct amount_label {
    char text[16] = {};
    int text_x = 0;
    int from = 0;
    int to = 0;
    int amount = 0;
};

constexpr int OPEN_AMOUNT_ENTRY = -1;

// The row's shown labels, offsets from its left edge, in drawing order.
int amount_labels(const fenclient* fen, int available, int last, amount_label* out)
{
    const options* o = fen->options;
    int n = 0;
    auto add = [&](const char* text, int text_x, int from, int to, int amount) {
        amount_label& l = out[n++];
        std::snprintf(l.text, sizeof l.text, "%s", text);
        l.text_x = text_x;
        l.from = from;
        l.to = to;
        l.amount = amount;
    };
    if (!o->offer_x) {
        static constexpr struct {
            const char* text;
            int text_x, from, to, amount;
        } fixed[] = {{"One", 2, 0, 30, 1},         {"Five", 32, 30, 60, 5},
                     {"25", 62, 60, 85, 25},       {"100", 87, 85, 115, 100},
                     {"500", 117, 115, 148, 500},  {"2500", 150, 150, 180, 2500}};
        // The break relies on the table rising by amount. With 30 available the row is One, Five
        // and 25, and stops at 100.
        for (const auto& f : fixed) {
            if (f.amount > available)
                break;                      // the row ends at the first it cannot move
            add(f.text, f.text_x, f.from, f.to, f.amount);
        }
        return n;
    }
    add("One", 2, 0, 30, 1);
    if (available >= 5)
        add("Five", 32, 30, 60, 5);
    if (available >= 10)
        add("10", 62, 60, 85, 10);
    if (!o->last_offer_x) {
        if (available >= 50)
            add("50", 87, 85, 115, 50);
        if (available >= 2)
            add("X", 117, 115, 148, OPEN_AMOUNT_ENTRY);
        add("All", 150, 150, 180, available);
        return n;
    }
    if (available >= 50)
        add("50", 87, 85, 108, 50);
    // This layout narrows 50 and X to make room for the remembered amount between X and All. With
    // 40 available and a last amount of 25 the row reads One, Five, 10, X, the last amount, All. A
    // last amount of 0 means none was kept, and one larger than `available` is left out because it
    // could not be moved.
    add("X", 110, 108, 124, OPEN_AMOUNT_ENTRY);
    if (last != 0 && available >= last) {
        char text[16];
        format_amount_suffix(last, 0, 1, 0, text, sizeof text);
        add(text, 126, 124, 154, last);
    }
    add("All", 163, 163, 193, available);
    return n;
}

// Tells the server when there is a connection, and clears the window's flags either way. The
// amount box is closed too, since its result is used by fenclient_draw_bank, which no longer has a
// window to serve. Callers return right after this so that the closed window is not drawn once
// more.
void close_bank(fenclient* fen)
{
    if (fen->packet_stream) {
        packet_stream_new_packet(fen->packet_stream, OP_CLI_BANK_CLOSE);
        packet_stream_end_packet(fen->packet_stream);
    }
    fen->bank_shown = 0;
    fen->offer_x_shown = 0;
}

// The selection against this frame's list (see fenclient_draw_bank); returns
// the item shown as selected, -1 for none.
int settle_selection(fenclient* fen, const bank_list& list)
{
    const int slot = fen->bank_selected_slot;
    if (slot < 0 || slot >= list.count) {
        fen->bank_selected_slot = -1;
        return -1;
    }
    const int e = list.items[slot];
    if (e == fen->bank_selected_item)
        return e;
    if (!fen->options->bank_maintain_slot || fen->bank_selected_item == -2) {
        fen->bank_selected_slot = -1;
        fen->bank_selected_item = -2;
        return -1;
    }
    for (int i = 0; i < list.count; ++i) {
        if (list.items[i] == fen->bank_selected_item) {
            fen->bank_selected_slot = i;
            return list.items[i];
        }
    }
    return e;   // the slot stays; the item now there is shown, the old one kept
}

} // namespace

// Rebuilds the view from the bank and the inventory, so it has to run again after either changes.
// Banked entries come first and keep their order and index. With item 10 banked 500 times and
// items 10, 20, 20 carried, the view is 10 with 500, then 20 with 0.
void fenclient_build_bank_view(fenclient* fen)
{
    const int banked = std::clamp(fen->bank_item_count, 0, FENCLIENT_MAX_BANK);
    const int room = std::clamp(fen->bank_capacity, 0, FENCLIENT_MAX_BANK);
    for (int i = 0; i < banked; ++i) {
        fen->bank_view_items[i] = fen->bank_items[i];
        fen->bank_view_amounts[i] = fen->bank_amounts[i];
    }
    fen->bank_view_count = banked;
    const int carried = std::clamp(fen->inventory_item_count, 0, FENCLIENT_MAX_INVENTORY);
    // Carried items are added while the view is below the bank's capacity; a full bank shows none
    // of them. The search covers the entries added by this loop as well, so an item carried in
    // several slots gets one cell. The amount 0 later suppresses its withdraw row while leaving
    // the deposit row.
    for (int slot = 0; slot < carried && fen->bank_view_count < room; ++slot) {
        const int id = fen->inventory_items[slot];
        int32_t* end = fen->bank_view_items + fen->bank_view_count;
        if (std::find(fen->bank_view_items, end, id) != end)
            continue;
        fen->bank_view_items[fen->bank_view_count] = id;
        fen->bank_view_amounts[fen->bank_view_count] = 0;
        fen->bank_view_count++;
    }
}

void fenclient_send_bank_transfer(fenclient* fen, int item_id, int amount, int opcode)
{
    // Each unit of an item that does not stack needs a slot of its own, so carrying 27 turns a
    // request for 10 into 3. With a full inventory the amount becomes 0 and the function returns
    // with nothing sent and the selection unmoved. Stacking items and deposits pass uncut.
    if (opcode == OP_CLI_BANK_WITHDRAW && !game_data_item_stacks(item_id))
        amount = std::min(amount, INVENTORY_SLOTS - fen->inventory_item_count);
    if (amount <= 0)
        return;
    const int32_t tag = opcode == OP_CLI_BANK_WITHDRAW ? BANK_WITHDRAW_TAG : BANK_DEPOSIT_TAG;
    // The amount travels as a short, hence the split: 70000 goes out as 32767, 32767 and 4466.
    // Without a connection the loop ends at once, but the selection below is still updated.
    for (int rest = amount; rest > 0; rest -= BANK_TRANSFER_LIMIT) {
        if (!fen->packet_stream)
            break;
        packet_stream_new_packet(fen->packet_stream, opcode);
        packet_stream_put_short(fen->packet_stream, item_id);
        packet_stream_put_short(fen->packet_stream, std::min(rest, BANK_TRANSFER_LIMIT));
        packet_stream_put_int(fen->packet_stream, tag);
        packet_stream_end_packet(fen->packet_stream);
    }
    // A transfer can come from the menu or the amount box for an item other than the selected one;
    // the selection then moves to it. The slot is looked up in the view list, and settle_selection
    // compares the pair with the drawn list afterwards. An item missing from the view leaves the
    // selection as it was.
    if (item_id != fen->bank_selected_item) {
        std::memset(fen->input_pm_final, 0, sizeof fen->input_pm_final);
        const int view = std::clamp(fen->bank_view_count, 0, FENCLIENT_MAX_BANK);
        for (int i = 0; i < view; ++i) {
            if (fen->bank_view_items[i] == item_id) {
                fen->bank_selected_slot = i;
                fen->bank_selected_item = item_id;
                break;
            }
        }
    }
    // keep the selected slot in view
    const int s = fen->bank_selected_slot;
    if (s < 0 || !fen->surface)
        return;
    const int w = fen->surface->width;
    const int h = fen->surface->height;
    // The row count was stored by the last drawn frame; the minimum of 1 prevents a division by
    // zero before any frame has set it. In page mode the grid has 8 columns, so with 6 rows a page
    // holds 48 cells and slot 100 lies on page 2, counted from 0.
    const int rows = std::max(fen->bank_visible_rows, 1);
    const bool pages = w >= 512 && h >= 346 && !fen->options->bank_scroll &&
                       fen->bank_view_count <= MAX_PAGES * rows * 8;
    if (pages) {
        fen->bank_page = s / (rows * 8);
        return;
    }
    // In scroll mode the list moves just when the slot's row is out of sight, and that row then
    // becomes the top one. This may lie past the last valid top row; the scrollbar step in
    // fenclient_draw_bank clamps it.
    const int r = s / bank_columns(w, h);
    if (r < fen->bank_scroll_row || r >= fen->bank_scroll_row + rows)
        fen->bank_scroll_row = r;
}

void fenclient_draw_bank_amounts(fenclient* fen, int available, int last_amount, int x, int y)
{
    amount_label labels[8];
    const int n = amount_labels(fen, available, last_amount, labels);
    for (int i = 0; i < n; ++i) {
        const amount_label& l = labels[i];
        const bool hovered = in_zone(fen, x + l.from, x + l.to, y);
        surface_draw_string(fen->surface, l.text, x + l.text_x, y + 10, 1, hovered ? RED : WHITE);
    }
}

// Acts on the pointer position alone, so call it when a click is pending, with the same values as
// the drawing call. Fixed amounts are sent at once. The X button stores the item, the limit and
// the direction for fenclient_draw_bank, which finishes the transfer in a later frame once an
// amount has been typed.
void fenclient_handle_bank_amounts(fenclient* fen, int item_id, int available, int last_amount, int x,
                                   int y, int opcode)
{
    amount_label labels[8];
    const int n = amount_labels(fen, available, last_amount, labels);
    for (int i = 0; i < n; ++i) {
        const amount_label& l = labels[i];
        if (!in_zone(fen, x + l.from, x + l.to, y))
            continue;
        if (l.amount == OPEN_AMOUNT_ENTRY) {
            fen->offer_x_item = item_id;
            fen->offer_x_max = available;
            fen->bank_offer_x_mode = opcode == OP_CLI_BANK_WITHDRAW ? 1 : 2;
            // Must be 0 on opening: fenclient_draw_bank takes any value from 1 up as an amount
            // already entered and would send it at once.
            fen->offer_x_amount = 0;
            fen->offer_x_shown = 1;
        } else {
            fenclient_send_bank_transfer(fen, item_id, l.amount, opcode);
        }
        return;
    }
}

// One frame of the window: layout, a typed amount, the page and the
// selection against this frame's list, the click, the scrollbar, then the
// drawing. A click outside the window closes the bank.
void fenclient_draw_bank(fenclient* fen)
{
    surface* s = fen->surface;
    const options* o = fen->options;
    const int W = s->width;
    const int H = s->height;
    const bank_layout l = layout_of(fen);
    const int NC = l.columns;
    const int R = l.rows;
    const int GW = l.grid_w;
    const int GH = l.grid_h;
    const int V = l.shift;
    // Stored before any transfer of this frame, as fenclient_send_bank_transfer uses it to bring
    // the selected slot into view.
    fen->bank_visible_rows = R;
    const int P = NC * R;

    char title[48];
    // TW is where the page tabs start, measured from the window's left edge, and TB is the width
    // of one tab. The title with the capacity is longer, so the tabs then begin 5 pixels after its
    // measured text and are 5 pixels narrower. Click and drawing share both values.
    int TW = 50;
    int TB = 65;
    if (o->bank_capacity) {
        std::snprintf(title, sizeof title, "Bank (%d/%d)", fen->bank_view_count, fen->bank_capacity);
        TW = surface_text_width(title, 1) + 5;
        TB = 60;
    } else {
        std::snprintf(title, sizeof title, "%s", "Bank");
    }

    bank_list list;
    build_list(fen, &list);
    const int N = list.count;
    // page mode only while four pages hold the list: past that every entry
    // stays reachable by scrolling
    const bool pages = l.large && !o->bank_scroll && N <= MAX_PAGES * P;
    // Rows needed, rounded up: 50 entries in 8 columns give 57 / 8 = 7. A scrollbar appears when
    // the list does not fit the grid and pages are not in use.
    const int T = (N + NC - 1) / NC;
    const bool scrollbar = !pages && N > P;

    int WW = l.large ? GW + 16 : GW + 11;
    if (scrollbar)
        WW += 13;
    else if (!pages)
        fen->bank_scroll_row = 0;

    int IW = 0;
    bool side = false;
    int CX = W / 2;
    if (o->bank_inventory) {
        IW = H > 259 ? 245 : 294;
        // The inventory is drawn beside the bank if both fit. On a surface 800 wide with a 408
        // wide window and a 245 wide inventory, a centred window would end at 604 and cover the
        // inventory's strip, which starts at 555. The centre therefore moves to (800 - 4 - 245) /
        // 2 = 275, ending the window at 479. From WW + IW + 265 up there is room to stay centred.
        if (WW + IW + 15 < W) {
            side = true;
            fenclient_draw_inventory_tab(fen, !fen->menu_open && !fen->offer_x_shown);
            if (W < WW + IW + 265)
                CX = (W - 4 - IW) / 2;
        }
    }
    const int X = CX - WW / 2;
    int Y = H / 2 - 68 - (GH - V) / 2;
    if (Y < 18 && o->bank_menus)
        Y = 18;
    const int grid_top = Y - V + 28;
    const int grid_left = l.large ? X + 7 : X + 5;
    const int SY = l.large ? Y + GH + 92 : Y + GH + 66;

    // a typed amount waits from the amount entry
    if (fen->offer_x_amount >= 1) {
        const int amount = fen->offer_x_amount;
        if (amount > fen->offer_x_max) {
            fenclient_show_message(fen, "You don't have that many!", 3);
        } else if (fen->bank_offer_x_mode == 1) {
            fenclient_send_bank_transfer(fen, fen->offer_x_item, amount, OP_CLI_BANK_WITHDRAW);
            fen->bank_last_withdraw_x = amount;
        } else {
            fenclient_send_bank_transfer(fen, fen->offer_x_item, amount, OP_CLI_BANK_DEPOSIT);
            fen->bank_last_deposit_x = amount;
        }
        fen->offer_x_shown = 0;
        fen->offer_x_amount = 0;
    }

    // A search or a withdrawal can shorten the list until the current page is empty; the last page
    // with entries is then chosen. With 48 cells to a page, 60 entries and page 3 open, 144 is
    // past the end and page 1 is shown.
    if (pages && fen->bank_page * P >= N && fen->bank_page > 0)
        fen->bank_page = N <= P ? 0 : N <= 2 * P ? 1 : N <= 3 * P ? 2 : 3;
    fen->bank_page = std::clamp(fen->bank_page, 0, MAX_PAGES - 1);

    int shown = settle_selection(fen, list);
    // What the withdraw row offers for a slot. An item that does not stack offers a single unit
    // unless bank_multi_withdraw is on, and a carried entry with amount 0 offers nothing. The slot
    // indexes the list directly, so callers first check that it is not negative.
    auto withdraw_amount = [&](int slot) {
        const int item = list.items[slot];
        const int banked = list.amounts[slot];
        if (!game_data_item_stacks(item) && banked > 0 && !o->bank_multi_withdraw)
            return 1;
        return banked;
    };

    int F = pages ? fen->bank_page * P : NC * fen->bank_scroll_row;
    // Pointer position relative to the window. Adding V makes the first grid row start at yr 28 on
    // both layouts, so the cell tests below need no second set of numbers.
    const int xr = fen->mouse_x - X;
    const int yr = fen->mouse_y + V - Y;
    const int g = l.large ? 7 : 5;
    const int wx = l.large ? X + 220 : X + 120;
    const int wy = l.large ? Y + GH + 34 : Y + GH + 20;
    const int dy = l.large ? Y + GH + 59 : Y + GH + 39;

    // While the amount box is open all clicks on the window are skipped; otherwise pressing the
    // box's Cancel could also select a cell or close the bank behind it.
    if (!fen->offer_x_shown) {
        // the search line takes the keyboard
        if (fen->last_mouse_click != 0) {
            // The click is consumed here because the search line lies below the area counted as
            // inside: on the large layout it spans yr GH + 77 to GH + 97, while inside ends before
            // GH + 76. Left pending, the click would close the bank.
            if (fen->mouse_x >= X && fen->mouse_x <= X + WW && fen->mouse_y >= SY - 15 &&
                fen->mouse_y <= SY + 5) {
                fen->bank_search_active = 1;
                fen->last_mouse_click = 0;
            } else {
                fen->bank_search_active = 0;
            }
        }
        // The title bar is kept out of the inside area, so that clicks on the page tabs and on
        // Close window reach the branch for untaken clicks further down.
        const bool inside = yr >= (l.large ? 12 : 24) && yr < GH + 76 && xr >= 0 && xr < WW;
        for (int i = 0; i < R && inside; ++i) {
            for (int j = 0; j < NC; ++j) {
                const int pos = F + i * NC + j;
                if (pos >= N || list.items[pos] == -1)
                    continue;
                // The comparisons exclude the cell borders, so a click on a grid line selects
                // nothing. The first cell of the large layout takes xr 8 to 55 and yr 29 to 61.
                if (xr <= g + CELL_W * j || xr >= g + CELL_W + CELL_W * j || yr <= 28 + CELL_H * i ||
                    yr >= 62 + CELL_H * i)
                    continue;
                const int id = list.items[pos];
                char target[NAME_SIZE];
                std::snprintf(target, sizeof target, "@lre@%s", game_data_item_name(id));
                if (fen->wiki_mode) {
                    fenclient_tab_wiki_thing(fen, target, "item", id);
                    continue;
                }
                if (o->bank_menus && !fen->menu_open)
                    fenclient_add_offer_menu_items(fen, "Withdraw", MENU_BANK_WITHDRAW, id, list.amounts[pos], target,
                                                   fen->bank_last_withdraw_x);
                // With bank_menus off any click selects. With it on, click value 1 selects and
                // just while no menu is open; other clicks are left to the menu, whose entries
                // were added above while the pointer rests on the cell.
                const bool select = !o->bank_menus ? fen->last_mouse_click != 0
                                                   : fen->last_mouse_click == 1 && !fen->menu_open;
                if (select) {
                    if (id != fen->bank_selected_item)
                        fen->last_mouse_click = 0;
                    fen->bank_selected_slot = pos;
                    fen->bank_selected_item = id;
                    shown = id;
                }
            }
        }
        // Clicks over the inventory strip or with a menu open belong to those, and must not be
        // read as clicks outside the bank, which would close it.
        const bool no_more = (side && fen->mouse_x > W - IW) || fen->menu_open;
        if (!no_more && fen->last_mouse_click != 0) {
            bool taken = inside;
            if (shown != -1 && fen->bank_selected_slot >= 0) {
                const int wa = withdraw_amount(fen->bank_selected_slot);
                const int da = fenclient_get_inventory_count(fen, shown);
                if (wa > 0)
                    fenclient_handle_bank_amounts(fen, shown, wa, fen->bank_last_withdraw_x, wx, wy,
                                                  OP_CLI_BANK_WITHDRAW);
                // The deposit row is skipped if the withdraw row has just opened the amount box,
                // so one click cannot overwrite the item, limit and direction stored for it.
                if (da > 0 && !fen->offer_x_shown)
                    fenclient_handle_bank_amounts(fen, shown, da, fen->bank_last_deposit_x, wx, dy,
                                                  OP_CLI_BANK_DEPOSIT);
                taken = taken || fen->offer_x_shown;
            }
            // A click nothing has taken either chooses a page tab or closes the bank. Close window
            // has no test of its own: it works because it lies in the title bar outside the tabs.
            // The tab count here must match the one used for drawing.
            if (!taken) {
                if (pages && yr <= 12) {
                    const int count = N > 3 * P ? 4 : N > 2 * P ? 3 : N > P ? 2 : 0;
                    bool tab = false;
                    for (int k = 0; k < count; ++k) {
                        if (xr >= TW + k * TB && xr <= TW + (k + 1) * TB) {
                            fen->bank_page = k;
                            tab = true;
                            break;
                        }
                    }
                    if (!tab) {
                        close_bank(fen);
                        return;
                    }
                } else {
                    close_bank(fen);
                    return;
                }
            }
        }
    }

    // the scrollbar: wheel, arrows and thumb
    if (scrollbar && !fen->menu_open && !fen->offer_x_shown) {
        // The thumb covers the visible share of the track: a track of 176 with 6 of 10 rows
        // visible gives 105.
        const int thumb = static_cast<int>(static_cast<double>(l.track) / T * R);
        fen->bank_scroll_row += fen->mouse_scroll;
        if (!fen->mouse_button_held) {
            fen->bank_scroll_dragging = 0;
        } else if (fenclient_now(fen) - fen->bank_scroll_step_time > static_cast<uint32_t>(SCROLL_STEP_MS)) {
            const int A = l.large ? X + GW + 8 : X + GW + 6;
            const int y = fen->mouse_y + V - Y;
            const bool on_bar = fen->mouse_x > A && fen->mouse_x < A + 21;
            // A drag has to begin on the bar itself, 20 pixels wide, but may then stray 12 pixels
            // left of it or up to 33 right of A, and any distance with scroll_drag_outside.
            const bool near_bar = o->scroll_drag_outside || (fen->mouse_x >= A - 12 && fen->mouse_x <= A + 33);
            if (fen->bank_scroll_row > 0 && on_bar && y > 28 && y < 43) {
                fen->bank_scroll_row--;
                fen->bank_scroll_step_time = fenclient_now(fen);
            }
            if (((fen->bank_scroll_dragging && near_bar) || on_bar) && y > 43 && y < GH + 15) {
                // Puts the middle of the thumb under the pointer. With track 176, 10 rows and a
                // thumb of 105, y 131 gives (131 - 43 - 52) / 176 * 10, cut to row 2. Values
                // before the first or past the last top row are clamped below, as are the wheel's.
                fen->bank_scroll_row = static_cast<int>(static_cast<double>(y - 43 - thumb / 2) / l.track * T);
                fen->bank_scroll_dragging = 1;
            }
            if (fen->bank_scroll_row < T - R && on_bar && y > GH + 15 && y < GH + 30) {
                fen->bank_scroll_row++;
                fen->bank_scroll_step_time = fenclient_now(fen);
            }
        } else {
            fen->bank_scroll_dragging = 0;
        }
        fen->bank_scroll_row = std::clamp(fen->bank_scroll_row, 0, std::max(T - R, 0));
    }
    // Computed again because the click may have changed the page and the scrollbar the row since
    // the first time; the grid would otherwise lag one frame behind.
    F = pages ? fen->bank_page * P : NC * fen->bank_scroll_row;

    // drawing
    surface_draw_box(s, X, Y, WW, 12, TITLE_BLUE);
    surface_draw_box_alpha(s, X, Y + 12, WW, l.large ? 17 : 5, GREY, GREY_ALPHA);
    if (l.large) {
        surface_draw_box_alpha(s, X, Y + 29, 8, GH, GREY, GREY_ALPHA);
        surface_draw_box_alpha(s, X + 7 + GW, Y + 29, scrollbar ? 22 : 9, GH, GREY, GREY_ALPHA);
    } else {
        surface_draw_box_alpha(s, X, Y + 17, 5, GH, GREY, GREY_ALPHA);
        surface_draw_box_alpha(s, X + 5 + GW, Y + 17, scrollbar ? 19 : 6, GH, GREY, GREY_ALPHA);
    }
    surface_draw_string(s, title, X + 1, Y + 10, 1, WHITE);
    if (pages && N > P) {
        const int count = N > 3 * P ? 4 : N > 2 * P ? 3 : 2;
        for (int k = 0; k < count; ++k) {
            const int tx = X + TW + k * TB;
            const bool hovered = fen->mouse_x > tx && fen->mouse_x < tx + TB && fen->mouse_y >= Y &&
                                 fen->mouse_y <= Y + 11;
            const int colour = k == fen->bank_page ? RED : hovered ? YELLOW : WHITE;
            surface_draw_stringf(s, tx, Y + 10, 1, colour, "<page %d>", k + 1);
        }
    }
    const bool on_close = fen->mouse_x > X + WW - 88 && fen->mouse_x < X + WW && fen->mouse_y >= Y &&
                          fen->mouse_y <= Y + 11;
    surface_draw_string_right(s, "Close window", X + WW - 2, Y + 10, 1, on_close ? RED : WHITE);
    if (l.large) {
        surface_draw_string(s, "Number in bank in green", X + 7, Y + 24, 1, GREEN);
        surface_draw_string(s, "Number held in blue", X + WW - 119, Y + 24, 1, CYAN);
        if (o->bank_value) {
            // Summed in 64 bits, as price times amount soon exceeds an int; a sum outside the int
            // range is shown as text instead, which makes the cast below lossless. The sum covers
            // the whole view even during a search, and carried entries add nothing because their
            // amount is 0.
            int64_t total = 0;
            const int view = std::clamp(fen->bank_view_count, 0, FENCLIENT_MAX_BANK);
            for (int i = 0; i < view; ++i) {
                const item_definition* d = game_data_item(fen->bank_view_items[i]);
                if (d)
                    total += static_cast<int64_t>(d->base_price) * fen->bank_view_amounts[i];
            }
            if (total > std::numeric_limits<int32_t>::max() || total < std::numeric_limits<int32_t>::min()) {
                surface_draw_string_centre(s, "Total value: a lot!", CX + 12, Y + 24, 1, YELLOW);
            } else {
                char number[32];
                format_number(fen, static_cast<int>(total), number, sizeof number);
                surface_draw_string_centref(s, CX + 12, Y + 24, total < 10000000 ? 1 : 0, YELLOW,
                                            "Total value: %sgp", number);
            }
        }
    }
    // The grid receives the list from the first visible entry on, so the selected slot is made
    // relative too: slot 50 on a page starting at 48 is cell 2. Limiting F to N keeps the pointers
    // within the arrays if the first visible entry lies past the end.
    const int grid_count = std::max(N - F, 0);
    const int selected = fen->bank_selected_slot >= 0 ? fen->bank_selected_slot - F : -1;
    surface_draw_item_grid(s, grid_left, grid_top, R, NC, CELL_W, CELL_H, list.items + std::min(F, N),
                           list.amounts + std::min(F, N), grid_count, selected, 1);
    if (scrollbar) {
        // the thumb only while the bar shows: T is then at least R + 1
        const int thumb = static_cast<int>(static_cast<double>(l.track) / T * R);
        // Position of the thumb from the top row: row 2 of 10 on a track of 176 gives 35, plus 1.
        const int offset = static_cast<int>(static_cast<double>(fen->bank_scroll_row) / T * l.track) + 1;
        if (l.large) {
            surface_draw_scrollbar(s, X + 24, grid_top, GW, GH, offset, thumb);
            surface_draw_line_vertical(s, X + 24 + GW, grid_top, GH + 1, 0);
            surface_draw_line_horizontal(s, X + 12 + GW, grid_top + GH, 12, 0);
        } else {
            surface_draw_scrollbar(s, X + 24, Y + 16, GW - 4, GH, offset, thumb);
            surface_draw_line_vertical(s, X + 20 + GW, grid_top, GH + 1, 0);
            surface_draw_line_horizontal(s, X + 8 + GW, grid_top + GH, 12, 0);
        }
    }
    const int bottom = l.large ? Y + GH + 29 : Y + GH + 17;
    surface_draw_box_alpha(s, X, bottom, WW, l.large ? 47 : 35, GREY, GREY_ALPHA);
    surface_draw_line_horizontal(s, X + 5, l.large ? Y + GH + 52 : Y + GH + 34, WW - 10, 0);
    if (o->bank_search) {
        const int band = l.large ? Y + GH + 76 : Y + GH + 52;
        surface_draw_box_alpha(s, X, band, WW, l.large ? 20 : 18, GREY, GREY_ALPHA);
        surface_draw_line_horizontal(s, X + 5, band, WW - 10, 0);
        surface_draw_stringf(s, X + 2, SY, 1, WHITE, "Search: %s%c", fen->input_pm_current,
                             fen->bank_search_active ? '*' : ' ');
    }
    // Uses the same condition, amounts and row positions as the click code above. A change to one
    // side alone would leave buttons that answer somewhere other than where they are drawn.
    if (shown != -1 && fen->bank_selected_slot >= 0) {
        const int wa = withdraw_amount(fen->bank_selected_slot);
        const int da = fenclient_get_inventory_count(fen, shown);
        if (wa > 0) {
            if (l.large)
                surface_draw_stringf(s, X + 2, Y + GH + 44, 1, WHITE, "Withdraw %s", game_data_item_name(shown));
            else
                surface_draw_string(s, "Withdraw ", X + 2, Y + GH + 30, 1, WHITE);
            fenclient_draw_bank_amounts(fen, wa, fen->bank_last_withdraw_x, wx, wy);
        }
        if (da > 0) {
            if (l.large)
                surface_draw_stringf(s, X + 2, Y + GH + 69, 1, WHITE, "Deposit %s", game_data_item_name(shown));
            else
                surface_draw_string(s, "Deposit ", X + 2, Y + GH + 48, 1, WHITE);
            fenclient_draw_bank_amounts(fen, da, fen->bank_last_deposit_x, wx, dy);
        }
    } else {
        surface_draw_string_centre(s, "Select an object to withdraw or deposit", CX,
                                   l.large ? Y + GH + 44 : Y + GH + 30, 3, YELLOW);
    }
    // Drawn last so that the box lies over the window. Its input is handled after the bank's own
    // clicks were dealt with.
    if (fen->offer_x_shown) {
        fenclient_draw_offer_x_input(fen);
        fenclient_handle_offer_x_input(fen);
    }
}
