// The server's internal message numbers and their translation for the client
// revisions 201 and 203, which number their messages differently.
//
// Every other revision puts the internal numbers on the wire as they are.
// Revisions 136 to 182 send the walk-to-tile request as 194.
#pragma once

#include <cstdint>

// Client to server, handshake (never scrambled).
constexpr uint8_t OP_CLI_LOGIN = 0;
constexpr uint8_t OP_CLI_REGISTER = 2;
constexpr uint8_t OP_CLI_RECONNECT = 19;       // handled like OP_CLI_LOGIN
constexpr uint8_t OP_CLI_SESSION = 32;         // session request, login state 0 only

// Client to server, after the login.
constexpr uint8_t OP_CLI_PUBLIC_CHAT = 3;
constexpr uint8_t OP_CLI_KEEPALIVE = 5;
constexpr uint8_t OP_CLI_LOGOUT = 6;
constexpr uint8_t OP_CLI_ADMIN_COMMAND = 7;
constexpr uint8_t OP_CLI_ADD_FRIEND = 26;
constexpr uint8_t OP_CLI_REMOVE_FRIEND = 27;
constexpr uint8_t OP_CLI_PRIVATE_MESSAGE = 28;
constexpr uint8_t OP_CLI_ADD_IGNORE = 29;
constexpr uint8_t OP_CLI_REMOVE_IGNORE = 30;
constexpr uint8_t OP_CLI_PRIVACY_SETTINGS = 31;
constexpr uint8_t OP_CLI_WALK_TILE_OLD = 194;  // revisions 136 to 182
constexpr uint8_t OP_CLI_DUEL_CONFIRM = 198;
constexpr uint8_t OP_CLI_DUEL_ACCEPT = 199;
constexpr uint8_t OP_CLI_DUEL_OPTIONS = 200;
constexpr uint8_t OP_CLI_DUEL_OFFER = 201;
constexpr uint8_t OP_CLI_TRADE_CONFIRM = 202;
constexpr uint8_t OP_CLI_DUEL_DECLINE = 203;
constexpr uint8_t OP_CLI_DUEL_PLAYER = 204;
constexpr uint8_t OP_CLI_BANK_DEPOSIT = 205;
constexpr uint8_t OP_CLI_BANK_WITHDRAW = 206;
constexpr uint8_t OP_CLI_BANK_CLOSE = 207;
constexpr uint8_t OP_CLI_PRAYER_OFF = 211;
constexpr uint8_t OP_CLI_PRAYER_ON = 212;
constexpr uint8_t OP_CLI_GAME_SETTING = 213;
constexpr uint8_t OP_CLI_FOLLOW_PLAYER = 214;
constexpr uint8_t OP_CLI_WALK_ENTITY = 215;
constexpr uint8_t OP_CLI_SHOP_SELL = 216;
constexpr uint8_t OP_CLI_SHOP_BUY = 217;
constexpr uint8_t OP_CLI_SHOP_CLOSE = 218;
constexpr uint8_t OP_CLI_PLAYER_USEWITH = 219;
constexpr uint8_t OP_CLI_INV_CAST = 220;
constexpr uint8_t OP_CLI_LOC_CAST = 222;
constexpr uint8_t OP_CLI_BOUND_CAST = 223;
constexpr uint8_t OP_CLI_ITEM_CAST = 224;
constexpr uint8_t OP_CLI_NPC_CAST = 225;
constexpr uint8_t OP_CLI_PLAYER_CAST = 226;
constexpr uint8_t OP_CLI_SELF_CAST = 227;
constexpr uint8_t OP_CLI_PLAYER_ATTACK = 228;
constexpr uint8_t OP_CLI_BOUND_OP2 = 229;
constexpr uint8_t OP_CLI_LOC_OP2 = 230;
constexpr uint8_t OP_CLI_COMBAT_STYLE = 231;
constexpr uint8_t OP_CLI_TRADE_ACCEPT = 232;
constexpr uint8_t OP_CLI_TRADE_DECLINE = 233;
constexpr uint8_t OP_CLI_TRADE_UPDATE = 234;
constexpr uint8_t OP_CLI_TRADE_PLAYER = 235;
constexpr uint8_t OP_CLI_ACCEPT_DESIGN = 236;
constexpr uint8_t OP_CLI_ANSWER_MULTI = 237;
constexpr uint8_t OP_CLI_BOUND_OP1 = 238;
constexpr uint8_t OP_CLI_BOUND_USEWITH = 239;
constexpr uint8_t OP_CLI_INV_USEWITH = 240;
constexpr uint8_t OP_CLI_LOC_USEWITH = 241;
constexpr uint8_t OP_CLI_LOC_OP1 = 242;
constexpr uint8_t OP_CLI_NPC_USEWITH = 243;
constexpr uint8_t OP_CLI_NPC_ATTACK = 244;
constexpr uint8_t OP_CLI_NPC_TALK = 245;
constexpr uint8_t OP_CLI_INV_OP1 = 246;
constexpr uint8_t OP_CLI_INV_UNWEAR = 248;
constexpr uint8_t OP_CLI_INV_WEAR = 249;
constexpr uint8_t OP_CLI_ITEM_USEWITH = 250;
constexpr uint8_t OP_CLI_INV_DROP = 251;
constexpr uint8_t OP_CLI_ITEM_TAKE = 252;
constexpr uint8_t OP_CLI_WALK_TILE = 255;

// Server to client.
constexpr uint8_t OP_SRV_MESSAGE = 8;
constexpr uint8_t OP_SRV_LOGOUT = 9;
constexpr uint8_t OP_SRV_LOGOUT_REJECT = 10;
constexpr uint8_t OP_SRV_FRIEND_LIST = 23;
constexpr uint8_t OP_SRV_FRIEND_STATUS = 24;
constexpr uint8_t OP_SRV_IGNORE_LIST = 26;
constexpr uint8_t OP_SRV_PRIVACY_SETTINGS = 27;
constexpr uint8_t OP_SRV_PRIVATE_MESSAGE = 28;
constexpr uint8_t OP_SRV_SYSTEM_MESSAGE = 204;
constexpr uint8_t OP_SRV_SHOW_EFFECT = 206;
constexpr uint8_t OP_SRV_PLAY_SOUND = 207;
constexpr uint8_t OP_SRV_DUEL_CONFIRM = 208;
constexpr uint8_t OP_SRV_DUEL_ACCEPTED = 209;
constexpr uint8_t OP_SRV_DUEL_PARTNER_ACCEPTED = 210;
constexpr uint8_t OP_SRV_STAT = 211;
constexpr uint8_t OP_SRV_INVENTORY_REMOVE = 212;
constexpr uint8_t OP_SRV_INVENTORY_ITEM = 213;
constexpr uint8_t OP_SRV_DUEL_OPTIONS = 215;
constexpr uint8_t OP_SRV_DUEL_ITEMS = 216;
constexpr uint8_t OP_SRV_TRADE_CONFIRM = 217;
constexpr uint8_t OP_SRV_DUEL_CLOSE = 218;
constexpr uint8_t OP_SRV_DUEL_OPEN = 219;
constexpr uint8_t OP_SRV_STAT_XP = 220;
constexpr uint8_t OP_SRV_BANK_CLOSE = 221;
constexpr uint8_t OP_SRV_BANK_OPEN = 222;
constexpr uint8_t OP_SRV_QUESTS = 226;
constexpr uint8_t OP_SRV_PRAYERS = 227;
constexpr uint8_t OP_SRV_GAME_SETTINGS = 228;
constexpr uint8_t OP_SRV_TRADE_ACCEPTED = 229;
constexpr uint8_t OP_SRV_SHOP_CLOSE = 233;
constexpr uint8_t OP_SRV_SHOP_OPEN = 234;
constexpr uint8_t OP_SRV_TRADE_PARTNER_ACCEPTED = 235;
constexpr uint8_t OP_SRV_TRADE_ITEMS = 236;
constexpr uint8_t OP_SRV_TRADE_CLOSE = 237;
constexpr uint8_t OP_SRV_TRADE_OPEN = 238;
constexpr uint8_t OP_SRV_SHOW_DESIGN = 239;
constexpr uint8_t OP_SRV_DEATH = 241;
constexpr uint8_t OP_SRV_BONUSES = 242;
constexpr uint8_t OP_SRV_STATS = 243;
constexpr uint8_t OP_SRV_WORLD_INFO = 244;
constexpr uint8_t OP_SRV_MULTI_CLOSE = 245;
constexpr uint8_t OP_SRV_MULTI_OPEN = 246;
constexpr uint8_t OP_SRV_NPC_UPDATE = 247;
constexpr uint8_t OP_SRV_NPC_MOVEMENT = 248;
constexpr uint8_t OP_SRV_BOUNDS = 249;
constexpr uint8_t OP_SRV_PLAYER_UPDATE = 250;
constexpr uint8_t OP_SRV_INVENTORY = 252;
constexpr uint8_t OP_SRV_LOCS = 253;
constexpr uint8_t OP_SRV_GROUND_ITEMS = 254;
constexpr uint8_t OP_SRV_PLAYER_MOVEMENT = 255;

// Translation tables: outgoing ones are indexed by the internal number and
// give the client's, incoming ones the other way round; 0 means "none".
extern uint8_t opcodes_out_rev201[256];
extern uint8_t opcodes_in_rev201[256];
extern uint8_t opcodes_out_rev203[256];
extern uint8_t opcodes_in_rev203[256];

// Fill the tables of one revision; called once at start-up before any
// connection exists. Calling them again refills the same values.
void opcodes_init_rev201();
void opcodes_init_rev203();

// Whether the revision numbers its messages differently.
inline bool opcodes_translated(uint8_t revision)
{
    return revision == 201 || revision == 203;
}

// The client's number for an internal outgoing opcode; 0 when the revision
// has no such message. Untranslated revisions get the opcode itself.
uint8_t opcodes_to_client(uint8_t revision, uint8_t opcode);

// The internal number of a received (descrambled) opcode; 0, the login case,
// when the revision has no such message.
uint8_t opcodes_from_client(uint8_t revision, uint8_t opcode);
