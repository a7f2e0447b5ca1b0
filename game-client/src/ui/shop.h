// The shop window: the shop's 40 slots with their stock and the player's own
// count, the player's money, and for the selected slot a buy line and a sell
// line. Holding the button on a line keeps buying or selling while the hold
// counter grows.
#pragma once

#include <cstdint>

struct fenclient;

// What the item costs to buy or fetches when sold: the modifier and the
// slot's adjustment make a percentage of at least 10 of the base price.
// Worked out in 64 bits, so a large base price does not wrap.
int64_t fenclient_shop_price(int modifier, int adjustment, int base_price);

// Takes the frame's click (or the held button) and draws the window.
void fenclient_draw_shop(fenclient* fen);
