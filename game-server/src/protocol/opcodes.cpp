/*
 * Translates message numbers between the server's internal numbering and the numbering of client
 * revisions 201 and 203. Two row lists hold one entry per message with a column for each revision,
 * and fill() expands a column into a pair of 256-entry tables, one for each direction. The init
 * functions must run before the lookups: until then the tables hold zeros and every message of
 * those two revisions translates to 0. The lookups change no state; they index the table of the
 * given revision, or pass the number through.
 */
#include "protocol/opcodes.h"

#include <cstddef>

// Each direction needs its own table because a wire number can mean different things each way: in
// revision 201, 125 is the logout going out and the duel accept coming in.
uint8_t opcodes_out_rev201[256];
uint8_t opcodes_in_rev201[256];
uint8_t opcodes_out_rev203[256];
uint8_t opcodes_in_rev203[256];

namespace {

// One message and its number in the two translated revisions; 0: absent.
struct opcode_row {
    uint8_t internal;
    uint8_t rev201;
    uint8_t rev203;
};

// Row order does not matter, since fill() places entries by number. A number above 255 would not
// compile, as the braces refuse to narrow a constant.
constexpr opcode_row OUTGOING[] = {
    {OP_SRV_MESSAGE, 168, 131},
    {OP_SRV_LOGOUT, 125, 4},
    {OP_SRV_LOGOUT_REJECT, 67, 183},
    {OP_SRV_FRIEND_LIST, 54, 71},
    {OP_SRV_FRIEND_STATUS, 248, 149},
    {OP_SRV_IGNORE_LIST, 154, 109},
    {OP_SRV_PRIVACY_SETTINGS, 137, 51},
    {OP_SRV_PRIVATE_MESSAGE, 230, 120},
    {OP_SRV_SYSTEM_MESSAGE, 49, 89},
    {OP_SRV_SHOW_EFFECT, 253, 36},
    {OP_SRV_PLAY_SOUND, 238, 204},
    {OP_SRV_DUEL_CONFIRM, 10, 172},
    {OP_SRV_DUEL_ACCEPTED, 131, 210},
    {OP_SRV_DUEL_PARTNER_ACCEPTED, 73, 253},
    {OP_SRV_STAT, 23, 159},
    {OP_SRV_INVENTORY_REMOVE, 44, 123},
    {OP_SRV_INVENTORY_ITEM, 210, 90},
    {OP_SRV_DUEL_OPTIONS, 211, 30},
    {OP_SRV_DUEL_ITEMS, 229, 6},
    {OP_SRV_TRADE_CONFIRM, 128, 20},
    {OP_SRV_DUEL_CLOSE, 198, 225},
    {OP_SRV_DUEL_OPEN, 240, 176},
    {OP_SRV_STAT_XP, 69, 33},
    {OP_SRV_BANK_CLOSE, 130, 203},
    {OP_SRV_BANK_OPEN, 188, 42},
    {OP_SRV_QUESTS, 26, 5},
    {OP_SRV_PRAYERS, 222, 206},
    {OP_SRV_GAME_SETTINGS, 161, 240},
    {OP_SRV_TRADE_ACCEPTED, 170, 0},     // revision 203 has no own-accepted message
    {OP_SRV_SHOP_CLOSE, 42, 137},
    {OP_SRV_SHOP_OPEN, 24, 101},
    {OP_SRV_TRADE_PARTNER_ACCEPTED, 185, 162},
    {OP_SRV_TRADE_ITEMS, 155, 97},
    {OP_SRV_TRADE_CLOSE, 113, 128},
    {OP_SRV_TRADE_OPEN, 108, 92},
    {OP_SRV_SHOW_DESIGN, 7, 59},
    {OP_SRV_DEATH, 109, 83},
    {OP_SRV_BONUSES, 33, 153},
    {OP_SRV_STATS, 16, 156},
    {OP_SRV_WORLD_INFO, 249, 25},
    {OP_SRV_MULTI_CLOSE, 208, 252},
    {OP_SRV_MULTI_OPEN, 117, 245},
    {OP_SRV_NPC_UPDATE, 47, 104},
    {OP_SRV_NPC_MOVEMENT, 41, 79},
    {OP_SRV_BOUNDS, 29, 91},
    {OP_SRV_PLAYER_UPDATE, 183, 234},
    {OP_SRV_INVENTORY, 37, 53},
    {OP_SRV_LOCS, 158, 48},
    {OP_SRV_GROUND_ITEMS, 172, 99},
    {OP_SRV_PLAYER_MOVEMENT, 141, 191},
};

// OP_CLI_LOGIN needs no row: wire number 0 stays 0 in the cleared table, which is already its
// internal number.
constexpr opcode_row INCOMING[] = {
    {OP_CLI_REGISTER, 0, 2},             // revision 201 registers in the older layout
    {OP_CLI_PUBLIC_CHAT, 249, 216},
    {OP_CLI_KEEPALIVE, 186, 67},
    {OP_CLI_LOGOUT, 3, 102},
    {OP_CLI_ADMIN_COMMAND, 32, 38},
    {OP_CLI_RECONNECT, 1, 1},
    {OP_CLI_ADD_FRIEND, 232, 195},
    {OP_CLI_REMOVE_FRIEND, 52, 167},
    {OP_CLI_PRIVATE_MESSAGE, 59, 218},
    {OP_CLI_ADD_IGNORE, 254, 132},
    {OP_CLI_REMOVE_IGNORE, 244, 241},
    {OP_CLI_PRIVACY_SETTINGS, 247, 64},
    {OP_CLI_DUEL_CONFIRM, 175, 77},
    {OP_CLI_DUEL_ACCEPT, 125, 176},
    {OP_CLI_DUEL_OPTIONS, 138, 8},
    {OP_CLI_DUEL_OFFER, 229, 33},
    {OP_CLI_TRADE_CONFIRM, 102, 104},
    {OP_CLI_DUEL_DECLINE, 43, 197},
    {OP_CLI_DUEL_PLAYER, 217, 103},
    {OP_CLI_BANK_DEPOSIT, 190, 23},
    {OP_CLI_BANK_WITHDRAW, 131, 22},
    {OP_CLI_BANK_CLOSE, 78, 212},
    {OP_CLI_PRAYER_OFF, 162, 254},
    {OP_CLI_PRAYER_ON, 202, 60},
    {OP_CLI_GAME_SETTING, 165, 111},
    {OP_CLI_FOLLOW_PLAYER, 91, 165},
    {OP_CLI_WALK_ENTITY, 226, 16},
    {OP_CLI_SHOP_SELL, 177, 221},
    {OP_CLI_SHOP_BUY, 67, 236},
    {OP_CLI_SHOP_CLOSE, 92, 166},
    {OP_CLI_PLAYER_USEWITH, 11, 113},
    {OP_CLI_INV_CAST, 161, 4},
    {OP_CLI_LOC_CAST, 237, 99},
    {OP_CLI_BOUND_CAST, 76, 180},
    {OP_CLI_ITEM_CAST, 18, 249},
    {OP_CLI_NPC_CAST, 10, 50},
    {OP_CLI_PLAYER_CAST, 56, 229},
    {OP_CLI_SELF_CAST, 44, 137},
    {OP_CLI_PLAYER_ATTACK, 124, 171},
    {OP_CLI_BOUND_OP2, 121, 127},
    {OP_CLI_LOC_OP2, 172, 79},
    {OP_CLI_COMBAT_STYLE, 74, 29},
    {OP_CLI_TRADE_ACCEPT, 94, 55},
    {OP_CLI_TRADE_DECLINE, 27, 230},
    {OP_CLI_TRADE_UPDATE, 144, 46},
    {OP_CLI_TRADE_PLAYER, 62, 142},
    {OP_CLI_ACCEPT_DESIGN, 238, 235},
    {OP_CLI_ANSWER_MULTI, 189, 116},
    {OP_CLI_BOUND_OP1, 100, 14},
    {OP_CLI_BOUND_USEWITH, 71, 161},
    {OP_CLI_INV_USEWITH, 235, 91},
    {OP_CLI_LOC_USEWITH, 127, 115},
    {OP_CLI_LOC_OP1, 38, 136},
    {OP_CLI_NPC_USEWITH, 143, 135},
    {OP_CLI_NPC_ATTACK, 118, 190},
    {OP_CLI_NPC_TALK, 159, 153},
    {OP_CLI_INV_OP1, 24, 90},
    {OP_CLI_INV_UNWEAR, 40, 170},
    {OP_CLI_INV_WEAR, 199, 169},
    {OP_CLI_ITEM_USEWITH, 255, 53},
    {OP_CLI_INV_DROP, 123, 246},
    {OP_CLI_ITEM_TAKE, 253, 247},
    {OP_CLI_WALK_TILE, 211, 187},
};

// Clears both tables of a revision and fills them from the rows; `pick`
// chooses the revision's column.
template <typename Pick>
void fill(uint8_t* out, uint8_t* in, Pick pick)
{
    // Clearing first makes every number without a row read as 0.
    for (size_t i = 0; i < 256; i++) {
        out[i] = 0;
        in[i] = 0;
    }
    for (const opcode_row& row : OUTGOING) {
        // A 0 in the column needs no test here, because storing it gives the same "absent" entry
        // the clearing left.
        out[row.internal] = pick(row);
    }
    for (const opcode_row& row : INCOMING) {
        uint8_t wire = pick(row);
        // Here the wire number is the index, so an absent message has to be skipped. Otherwise the
        // OP_CLI_REGISTER row of revision 201 would set in[0] to 2 and turn each login into a
        // registration.
        if (wire != 0) {
            // The reverse of the outgoing direction: for revision 203, in[187] becomes 255,
            // OP_CLI_WALK_TILE. If two rows shared a wire number, the later one would win
            // silently.
            in[wire] = row.internal;
        }
    }
}

} // namespace

void opcodes_init_rev201()
{
    fill(opcodes_out_rev201, opcodes_in_rev201, [](const opcode_row& r) { return r.rev201; });
}

void opcodes_init_rev203()
{
    fill(opcodes_out_rev203, opcodes_in_rev203, [](const opcode_row& r) { return r.rev203; });
}

uint8_t opcodes_to_client(uint8_t revision, uint8_t opcode)
{
    if (revision == 201) {
        // A uint8_t index cannot leave the 256 entries, so no range check is needed. For example,
        // OP_SRV_MESSAGE (8) gives 168 here and 131 for revision 203.
        return opcodes_out_rev201[opcode];
    }
    if (revision == 203) {
        return opcodes_out_rev203[opcode];
    }
    return opcode;
}

uint8_t opcodes_from_client(uint8_t revision, uint8_t opcode)
{
    if (revision == 201) {
        // An unlisted number comes back as 0, the same value as a real login, so the result alone
        // does not tell the two apart.
        return opcodes_in_rev201[opcode];
    }
    if (revision == 203) {
        return opcodes_in_rev203[opcode];
    }
    // Revision 150 sending 194 yields 255, while revision 135 sending 194 keeps 194. Both ends of
    // the range are included.
    if (revision >= 136 && revision <= 182 && opcode == OP_CLI_WALK_TILE_OLD) {
        return OP_CLI_WALK_TILE;
    }
    return opcode;
}
