// Moving items in amounts: the Withdraw-1 ... Deposit-All entries of one
// item, and the modal "Enter an amount" box with its Cancel. The window that
// opened the box uses the amount (offer_x_amount) and closes it.
#pragma once

struct fenclient;
struct menu_item;

// Appends the amount entries of one item: verb-1, -5, -10, -50 as far as
// `available` reaches; with the option offer_x the owner's last amount, the
// X entry (amount -available: ask) and All; always Examine. Returns the last
// entry added (null when the menu took none).
menu_item* fenclient_add_offer_menu_items(fenclient* fen, const char* verb, int type, int item_id, int available,
                                          const char* target, int last_amount);
// Draws the box in the middle of the surface.
void fenclient_draw_offer_x_input(fenclient* fen);
// A left click on Cancel closes the box without an amount.
void fenclient_handle_offer_x_input(fenclient* fen);
