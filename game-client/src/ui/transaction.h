// The trade and duel windows: the offer stage (own inventory, own offer or
// stake, the partner's, Accept and Decline, and a duel's four rules) and the
// confirm stage that lists what each side gives. Both kinds share one window
// routine each and differ in texts, colours, opcodes and grid heights.
#pragma once

#include <cstddef>

struct fenclient;

constexpr int TRANSACTION_TRADE_LIMIT = 12;       // own entries a trade or a large duel offers
constexpr int TRANSACTION_SMALL_DUEL_LIMIT = 6;   // ... a duel in the small layout

// ---- the offer stage ----
void fenclient_draw_trade(fenclient* fen);
// The rule boxes take the click first, then the window; the rules are drawn last.
void fenclient_draw_duel(fenclient* fen);
// Handles and draws the offer window with its top-left corner at (x, y);
// trade 1 for a trade, 0 for a duel.
void fenclient_draw_transaction(fenclient* fen, int x, int y, int trade);
// An offer grid; the item under the mouse goes to transaction_hover_item.
void fenclient_draw_transaction_items(fenclient* fen, int x, int y, int rows, const int* items,
                                      const int* amounts, int count);
// Change the own offer by `count` of an item and send it whole (opcode 46 a
// trade, 33 a duel); both accept flags clear.
void fenclient_transaction_add_item(fenclient* fen, int opcode, int item_id, int count);
void fenclient_transaction_remove_item(fenclient* fen, int opcode, int item_id, int count);

// ---- the confirm stage ----
void fenclient_draw_trade_confirm(fenclient* fen);
void fenclient_draw_duel_confirm(fenclient* fen);
void fenclient_draw_transaction_confirm(fenclient* fen, int x, int y, int trade);
// One list of items centred on x from y down, "Nothing!" when empty.
void fenclient_draw_transaction_confirm_items(fenclient* fen, int x, int y, const int* items,
                                              const int* amounts, int count);
// The text of one entry of a confirm list: the name, and for an item that
// stacks " x " and the amount in the examine form.
void fenclient_transaction_confirm_line(int item_id, int amount, char* out, size_t out_size);
