// The Options tab: the three game settings shared with the server, the four
// privacy settings, the way into the additional options window, the account
// page hint and the logout button, in a tall and a short arrangement.
#pragma once

struct fenclient;

// Draws the tab; with handle_click set takes a click inside its boxes (a
// line hit toggles its setting and tells the server).
void fenclient_draw_options_tab(fenclient* fen, int handle_click);
// Queues the privacy settings message with these four values.
void fenclient_send_privacy_settings(fenclient* fen, int chat, int private_messages, int trade, int duel);
