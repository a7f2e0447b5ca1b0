// The message area at the bottom of the game screen: the tab strip, the
// chat input and either the five most recent lines or one of the three
// history lists. Every line shown to the player comes through
// fenclient_show_message (fenclient.h), which filters ignored names, wraps
// on narrow screens, flashes or switches the tabs and keeps the histories.
#pragma once

struct fenclient;

constexpr int MESSAGE_TAB_ALL = 0;
constexpr int MESSAGE_TAB_CHAT = 1;
constexpr int MESSAGE_TAB_QUEST = 2;
constexpr int MESSAGE_TAB_PRIVATE = 3;
constexpr int MESSAGE_TAB_FLASH_TICKS = 200;
constexpr int RECENT_MESSAGE_TICKS = 300;
constexpr int CHAT_INPUT_LENGTH = 80;
constexpr int CHAT_HISTORY_LINES = 20;

// Makes the panel with the chat input (which takes the keyboard) and the
// three history lists; once, at the game's start.
void fenclient_create_message_tabs_panel(fenclient* fen);
// Once per update step in game: tab clicks, the panel's mouse, a confirmed
// chat line or command, the recent lines' timers.
void fenclient_handle_message_tabs_input(fenclient* fen);
// The recent lines (All tab) or the history list, with the input line.
void fenclient_draw_message_tabs_panel(fenclient* fen);
// The tab strip along the bottom edge.
void fenclient_draw_message_tabs(fenclient* fen);
// Counts the tab labels' flashing down; once per update step.
void fenclient_update_message_tab_flash(fenclient* fen);
// Sends a command line (without the two colons) as opcode 38.
void fenclient_send_command(fenclient* fen, const char* text);
// Sends packed chat as opcode 216.
void fenclient_send_chat(fenclient* fen, const unsigned char* bytes, int length);
