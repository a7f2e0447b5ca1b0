// The bank window: the banked items (then the carried ones not banked) in a
// grid of pages or a scrolled list, with search, capacity and value, and for
// the selected item the rows of amount buttons that withdraw and deposit it.
// All its state lives in the client record; each frame lays it out, takes
// the frame's click and draws it.
#pragma once

#include <cstdint>

struct fenclient;

constexpr int BANK_TRANSFER_LIMIT = 32767;            // units one withdraw or deposit message moves
constexpr int32_t BANK_WITHDRAW_TAG = 0x12345678;     // fixed word of a withdrawal (not read)
constexpr int32_t BANK_DEPOSIT_TAG = 0x0ACE0ACE;      // fixed word of a deposit (not read)

// fenclient_build_bank_view is declared in fenclient.h (the dispatcher calls it).

// Lays out, handles and draws the window for one frame.
void fenclient_draw_bank(fenclient* fen);

// Sends a withdrawal (opcode 22) or deposit (23) of `amount` in messages of
// at most 32767 units and moves the selection onto the item. A withdrawal of
// an item that does not stack is cut to the free inventory slots.
void fenclient_send_bank_transfer(fenclient* fen, int item_id, int amount, int opcode);

// The row of amount buttons ("One", "Five", ..., "X", "All") with its left
// edge at x and its top at y; the handler takes the frame's click on it,
// laid out as drawn, without consuming it.
void fenclient_draw_bank_amounts(fenclient* fen, int available, int last_amount, int x, int y);
void fenclient_handle_bank_amounts(fenclient* fen, int item_id, int available, int last_amount, int x,
                                   int y, int opcode);
