/*
 * Builds a named set of valid server messages as starting inputs for fuzzing the client's message
 * dispatch. Small functions each write one body, opcode first, and the seed table strings them
 * into short sequences in which earlier bodies set up what later ones refer to.
 * fuzz_dispatch_input packs a sequence into one byte string with plain length prefixes, while
 * fuzz_frame wraps a single body the way it travels on the socket. The player and NPC indexes are
 * shared by the builders, so bodies from different functions fit together.
 */
#include "fuzz_corpus.h"

#include <string>
#include <utility>

#include "chat_codec.h"
#include "client_session.h"
#include "opcodes.h"
#include "utility.h"

namespace {

constexpr int COINS = 10;                     // a stacking item of the sample world
constexpr int SWORD = 1;                      // and one that does not stack
constexpr int OTHER_PLAYER = 8;               // the server index of the player beside us
constexpr int NPC_INDEX = 3;

using writer = message_writer;

// The encoded text without a length: message kinds that need one write said.size() in front of it
// themselves.
fuzz_body chat(const char* text)
{
    uint8_t out[CHAT_ENCODED_SIZE];
    const int n = chat_message_encode(text, out);
    return fuzz_body(out, out + n);
}

fuzz_body world_info()
{
    // The first field is the local player's index, the same one player_updates and npc_updates use
    // to point at that player.
    return writer(OP_SRV_WORLD_INFO).shorts(FUZZ_PLAYER_INDEX).shorts(2304).shorts(1776).shorts(0).shorts(944).body;
}

// The local player still at the crossroads, keeping `known` others and
// adding the other player beside it when asked.
fuzz_body player_movement(int known, bool add_other)
{
    // The head takes 11 + 13 + 4 + 8 = 36 bits and ends with the number of players kept from
    // before. `known` must match what earlier bodies added, so player_movement(1, false) belongs
    // after player_movement(0, true).
    bit_writer b;
    b.put(FUZZ_START_X, 11).put(FUZZ_START_Y, 13).put(2, 4).put(static_cast<uint32_t>(known), 8);
    for (int i = 0; i < known; i++) {
        b.put(1, 1).put(0, 1).put(4, 3);     // a step south
    }
    if (add_other) {
        // These 26 bits have no count in front; with the head, player_movement(0, true) comes to
        // 62 bits.
        b.put(OTHER_PLAYER, 11).put(1, 5).put(2, 5).put(0, 4).put(0, 1);
    }
    return writer(OP_SRV_PLAYER_MOVEMENT).bytes(b.bytes).body;
}

fuzz_body npc_arrives()
{
    bit_writer b;
    // Starts with a count of 0 NPCs kept, so it can come first; the new one is entered under
    // NPC_INDEX, the index npc_updates uses.
    b.put(0, 8).put(NPC_INDEX, 12).put(2, 5).put(31, 5).put(3, 4).put(0, 10);
    return writer(OP_SRV_NPC_MOVEMENT).bytes(b.bytes).body;
}

fuzz_body npc_moves()
{
    bit_writer b;
    // Keeps one NPC, in the five-bit form player_movement uses for a known player. It refers to
    // the NPC by position in the list, not by index, so npc_arrives has to come before it.
    b.put(1, 8).put(1, 1).put(0, 1).put(2, 3);
    return writer(OP_SRV_NPC_MOVEMENT).bytes(b.bytes).body;
}

fuzz_body player_looks()
{
    writer w(OP_SRV_PLAYER_UPDATE);
    // One entry of kind 5, the kind player_updates leaves out; between them the two bodies cover
    // kinds 0 to 6. OTHER_PLAYER must have been added by a movement body first.
    w.shorts(1).shorts(OTHER_PLAYER).byte(5).shorts(1).longs(static_cast<uint64_t>(encode_username("Ann")));
    w.byte(3).byte(1).byte(2).byte(3).byte(2).byte(8).byte(14).byte(0).byte(30).byte(0);
    return w.body;
}

fuzz_body player_updates()
{
    const fuzz_body said = chat("hello there");
    writer w(OP_SRV_PLAYER_UPDATE);
    // Has to equal the number of entries below. Each entry is an index, a kind byte and data whose
    // length depends on the kind, so a wrong count or text length would shift the reading of all
    // that follows.
    w.shorts(6);
    w.shorts(OTHER_PLAYER).byte(0).shorts(COINS);                        // an item bubble
    w.shorts(OTHER_PLAYER).byte(1).byte(static_cast<int>(said.size())).bytes(said);
    w.shorts(OTHER_PLAYER).byte(2).byte(3).byte(7).byte(10);             // hits
    w.shorts(OTHER_PLAYER).byte(3).shorts(1).shorts(NPC_INDEX);          // a projectile at the NPC
    w.shorts(FUZZ_PLAYER_INDEX).byte(4).shorts(1).shorts(OTHER_PLAYER);  // and at the player
    w.shorts(OTHER_PLAYER).byte(6).byte(static_cast<int>(said.size())).bytes(said);
    return w.body;
}

fuzz_body npc_updates()
{
    const fuzz_body said = chat("welcome");
    writer w(OP_SRV_NPC_UPDATE);
    w.shorts(2);
    // Unlike the player's text entries, this one has a player index between the kind and the text
    // length.
    w.shorts(NPC_INDEX).byte(1).shorts(FUZZ_PLAYER_INDEX).byte(static_cast<int>(said.size())).bytes(said);
    w.shorts(NPC_INDEX).byte(2).byte(2).byte(5).byte(9);
    return w.body;
}

fuzz_body inventory()
{
    // Three slots. Only the stacking item is followed by an amount byte, here 25. The sword
    // appears twice, once with the top bit set over its number: 0x8000 | 1 = 0x8001.
    return writer(OP_SRV_INVENTORY).byte(3).shorts(COINS).byte(25).shorts(0x8000 | SWORD).shorts(SWORD).body;
}

// A full inventory and a full bank beside it: the longest lists the
// windows draw.
std::vector<fuzz_body> full_bank()
{
    writer carried(OP_SRV_INVENTORY);
    carried.byte(30);
    for (int i = 0; i < 30; i++) {
        // Even slots hold swords and odd ones coins, and only the coins carry an amount: slot 1
        // gets 2 and slot 29 gets 30. With opcode and count the body is 2 + 60 + 15 = 77 bytes.
        carried.shorts(i % 2 ? COINS : SWORD);
        if (i % 2) {
            carried.byte(i + 1);
        }
    }
    writer bank(OP_SRV_BANK_OPEN);
    bank.byte(255).byte(255);
    for (int i = 0; i < 255; i++) {
        // Item numbers run from 0 to 39 and repeat. Amounts run from 1 to 254001 and are written
        // as four bytes with the top bit set, where the other bank seeds use a single byte. At six
        // bytes an entry the body is 3 + 255 * 6 = 1533 bytes, long enough for a two-byte frame
        // length.
        bank.shorts(i % 40).word(0x80000000u + static_cast<uint32_t>(1000 * i + 1));
    }
    return {carried.body, bank.body};
}

fuzz_body item_list(int opcode)
{
    // Here every item has a four-byte amount, even the sword that does not stack, in contrast to
    // the inventory's layout.
    return writer(opcode).byte(2).shorts(COINS).word(100).shorts(SWORD).word(1).body;
}

fuzz_body confirm(int opcode)
{
    // A name followed by two item lists, each with a count byte of its own. The trade and the duel
    // seeds share this body and differ in the opcode.
    return writer(opcode)
        .longs(static_cast<uint64_t>(encode_username("Ann")))
        .byte(1).shorts(COINS).word(50)
        .byte(1).shorts(SWORD).word(1)
        .body;
}

fuzz_body stats()
{
    writer w(OP_SRV_STATS);
    // Three runs of 18 values with no counts in front, so the loop lengths are part of the format:
    // 10 to 27, then 12 to 29, then four-byte values from 1000 to 18000. One last byte closes the
    // body.
    for (int i = 0; i < 18; i++) {
        w.byte(10 + i);
    }
    for (int i = 0; i < 18; i++) {
        w.byte(12 + i);
    }
    for (int i = 0; i < 18; i++) {
        w.word(static_cast<uint32_t>(1000 * (i + 1)));
    }
    return w.byte(3).body;
}

fuzz_body sleep_image()
{
    writer w(OP_SRV_SLEEP_OPEN);
    // The runs add up to 5 * 51 = 255 pixels. Each later row has to reach the same width: two
    // copies of 100 with one changed pixel after each, then 53 more, make 101 + 101 + 53 = 255.
    for (int i = 0; i < 5; i++) {
        w.byte(51);                          // row 0: five runs across
    }
    for (int row = 1; row < 40; row++) {
        w.byte(100).byte(100).byte(53);      // each row: two copies, one change each
    }
    return w.body;
}

fuzz_body option_menu()
{
    writer w(OP_SRV_MULTI_OPEN);
    // Must match the number of texts in the list below. Each text goes out behind a one-byte
    // length and has no terminator, so "Yes please" is 10 and then its ten characters.
    w.byte(3);
    for (const char* text : {"Yes please", "No thanks", "Tell me about the village"}) {
        w.byte(static_cast<int>(std::string(text).size())).text(text);
    }
    return w.body;
}

fuzz_body quests()
{
    writer w(OP_SRV_QUESTS);
    for (int i = 0; i < 50; i++) {
        // The body has no count, just 50 flags; those at 0, 3, 6 and so on up to 48 are set, 17 in
        // all.
        w.byte(i % 3 == 0);
    }
    return w.body;
}

fuzz_body prayers()
{
    writer w(OP_SRV_PRAYERS);
    for (int i = 0; i < 14; i++) {
        // Of the 14 flags only the third is set.
        w.byte(i == 2);
    }
    return w.body;
}

fuzz_body friends()
{
    // Two names, each with a byte after it, 1 for Ann and 0 for Bob. The private_message seed
    // sends this list first and then a message from Ann, so its sender is already a friend.
    return writer(OP_SRV_FRIEND_LIST)
        .byte(2)
        .longs(static_cast<uint64_t>(encode_username("Ann"))).byte(1)
        .longs(static_cast<uint64_t>(encode_username("Bob"))).byte(0)
        .body;
}

} // namespace

std::vector<uint8_t> fuzz_frame(const fuzz_body& body)
{
    std::vector<uint8_t> frame;
    const size_t n = body.size();
    // An empty body becomes the single byte 0; it is handled apart because body[n - 1] below needs
    // at least one byte.
    if (n == 0) {
        frame.push_back(0);
    } else if (n < 160) {
        frame.push_back(static_cast<uint8_t>(n));
        // Below 160 the last body byte goes first: 7, 8, 9 is framed as 3, 9, 7, 8, and a lone 5
        // as 1, 5.
        frame.push_back(body[n - 1]);
        frame.insert(frame.end(), body.begin(), body.end() - 1);
    } else {
        // From 160 on the length takes two bytes and the body keeps its order. The full bank's
        // 1533 bytes are 5 * 256 + 253, so the header is 165, 253.
        frame.push_back(static_cast<uint8_t>((n >> 8) + 160));
        frame.push_back(static_cast<uint8_t>(n & 255));
        frame.insert(frame.end(), body.begin(), body.end());
    }
    return frame;
}

std::vector<uint8_t> fuzz_dispatch_input(const std::vector<fuzz_body>& bodies)
{
    std::vector<uint8_t> out;
    for (const fuzz_body& b : bodies) {
        // A plain 16-bit length, high byte first, with no 160 offset and no moved byte: 1533 is
        // written as 5, 253. An empty body is still two zero bytes, and bodies must stay below
        // 65536 bytes for the length to hold.
        out.push_back(static_cast<uint8_t>(b.size() >> 8));
        out.push_back(static_cast<uint8_t>(b.size()));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

std::vector<fuzz_body> fuzz_dispatch_opening()
{
    // World info comes before the movement that places the local player; the seed named world_info
    // repeats the same pair.
    return {world_info(), player_movement(0, false)};
}

std::map<std::string, std::vector<uint8_t>> fuzz_dispatch_seeds()
{
    // Carries the name Cat, which friends() does not list, so the friend_status seed reports on
    // somebody missing from the list it has just sent.
    const fuzz_body empty_name = writer(OP_SRV_FRIEND_STATUS).longs(static_cast<uint64_t>(encode_username("Cat"))).byte(1).body;
    // Each entry is a name and the bodies to deliver in that order. The body the entry is named
    // after usually comes last, behind those that prepare for it: trade_items first opens a trade,
    // sleep_close first sends an image, and player_update brings in the other player and the NPC
    // before its entries point at them. A new seed that depends on such state has to bring it
    // along in the same way.
    const std::vector<std::pair<std::string, std::vector<fuzz_body>>> seeds = {
        {"logout", {writer(OP_SRV_LOGOUT).body}},
        {"logout_reject", {writer(OP_SRV_LOGOUT_REJECT).body}},
        {"quests", {quests()}},
        {"duel_items", {writer(OP_SRV_DUEL_OPEN).shorts(OTHER_PLAYER).body, item_list(OP_SRV_DUEL_ITEMS)}},
        {"trade_own_accepted", {writer(OP_SRV_TRADE_OPEN).shorts(OTHER_PLAYER).body,
                                writer(OP_SRV_TRADE_OWN_ACCEPTED).byte(1).body}},
        {"trade_confirm", {writer(OP_SRV_TRADE_OPEN).shorts(OTHER_PLAYER).body, confirm(OP_SRV_TRADE_CONFIRM)}},
        {"world_info", {world_info(), player_movement(0, false)}},
        {"duel_options", {writer(OP_SRV_DUEL_OPEN).shorts(OTHER_PLAYER).body,
                          writer(OP_SRV_DUEL_OPTIONS).byte(1).byte(0).byte(1).byte(0).body}},
        {"stat_xp", {writer(OP_SRV_STAT_XP).byte(3).word(4400).body}},
        {"show_effect", {writer(OP_SRV_SHOW_EFFECT).byte(1).byte(1).byte(0xfe).body}},
        {"bank_open", {inventory(), writer(OP_SRV_BANK_OPEN).byte(2).byte(48).shorts(COINS).byte(90)
                                        .shorts(SWORD).byte(1).body}},
        {"locs", {writer(OP_SRV_LOCS).shorts(0).byte(2).byte(1).shorts(8).byte(0xfd).byte(3).body}},
        {"privacy_settings", {writer(OP_SRV_PRIVACY_SETTINGS).byte(0).byte(1).byte(0).byte(1).body}},
        {"system_update", {writer(OP_SRV_SYSTEM_UPDATE).shorts(10).body}},
        {"inventory", {inventory()}},
        {"show_design", {writer(OP_SRV_SHOW_DESIGN).body}},
        {"friend_list", {friends()}},
        {"npc_movement", {npc_arrives(), npc_moves()}},
        {"death", {writer(OP_SRV_DEATH).body}},
        {"sleep_close", {sleep_image(), writer(OP_SRV_SLEEP_CLOSE).body}},
        {"system_message", {writer(OP_SRV_SYSTEM_MESSAGE).text("Server restart soon").body}},
        {"inventory_item", {inventory(), writer(OP_SRV_INVENTORY_ITEM).byte(3).shorts(COINS).byte(5).body}},
        {"bounds", {writer(OP_SRV_BOUNDS).shorts(2).byte(1).byte(1).byte(0).shorts(0).byte(0xff).byte(2).byte(1)
                        .body}},
        {"trade_open", {player_movement(0, true), writer(OP_SRV_TRADE_OPEN).shorts(OTHER_PLAYER).body}},
        {"trade_items", {writer(OP_SRV_TRADE_OPEN).shorts(OTHER_PLAYER).body, item_list(OP_SRV_TRADE_ITEMS)}},
        {"ground_items", {writer(OP_SRV_GROUND_ITEMS).shorts(COINS).byte(1).byte(0).shorts(SWORD).byte(0).byte(2)
                              .body}},
        {"shop_open", {inventory(), writer(OP_SRV_SHOP_OPEN).byte(2).byte(1).byte(100).byte(60)
                                        .shorts(COINS).shorts(5).byte(0).shorts(SWORD).shorts(2).byte(0xfe).body}},
        {"npc_update", {npc_arrives(), npc_updates()}},
        {"ignore_list", {writer(OP_SRV_IGNORE_LIST).byte(1).longs(static_cast<uint64_t>(encode_username("Bob")))
                             .body}},
        {"fatigue", {writer(OP_SRV_FATIGUE).shorts(750).body}},
        {"sleep_open", {writer(OP_SRV_FATIGUE).shorts(750).body, sleep_image()}},
        {"private_message", {friends(), writer(OP_SRV_PRIVATE_MESSAGE)
                                            .longs(static_cast<uint64_t>(encode_username("Ann")))
                                            .word(1).bytes(chat("are you there")).body}},
        {"inventory_remove", {inventory(), writer(OP_SRV_INVENTORY_REMOVE).byte(1).body}},
        {"trade_close", {writer(OP_SRV_TRADE_OPEN).shorts(OTHER_PLAYER).body, writer(OP_SRV_TRADE_CLOSE).body}},
        {"message", {writer(OP_SRV_MESSAGE).text("Welcome to the village").body}},
        {"shop_close", {writer(OP_SRV_SHOP_OPEN).byte(1).byte(0).byte(100).byte(60).shorts(COINS).shorts(5)
                            .byte(0).body,
                        writer(OP_SRV_SHOP_CLOSE).body}},
        {"friend_status", {friends(), empty_name}},
        {"bonuses", {writer(OP_SRV_BONUSES).byte(1).byte(2).byte(3).byte(4).byte(5).body}},
        {"stats", {stats()}},
        {"stat", {writer(OP_SRV_STAT).byte(3).byte(9).byte(10).word(4000).body}},
        {"trade_partner_accepted", {writer(OP_SRV_TRADE_OPEN).shorts(OTHER_PLAYER).body,
                                    writer(OP_SRV_TRADE_PARTNER_ACCEPTED).byte(1).body}},
        {"duel_confirm", {writer(OP_SRV_DUEL_OPEN).shorts(OTHER_PLAYER).body, confirm(OP_SRV_DUEL_CONFIRM)}},
        {"duel_open", {player_movement(0, true), writer(OP_SRV_DUEL_OPEN).shorts(OTHER_PLAYER).body}},
        {"welcome", {writer(OP_SRV_WELCOME).word(0x7f000001).shorts(3).byte(0).shorts(0).body}},
        {"player_movement", {player_movement(0, true), player_movement(1, false)}},
        {"sleep_word_wrong", {sleep_image(), writer(OP_SRV_SLEEP_WORD_WRONG).body}},
        {"bank_full", full_bank()},
        {"bank_close", {writer(OP_SRV_BANK_OPEN).byte(1).byte(48).shorts(COINS).byte(90).body,
                        writer(OP_SRV_BANK_CLOSE).body}},
        {"play_sound", {writer(OP_SRV_PLAY_SOUND).text("coins").body}},
        {"prayers", {prayers()}},
        {"duel_accepted", {writer(OP_SRV_DUEL_OPEN).shorts(OTHER_PLAYER).body,
                           writer(OP_SRV_DUEL_ACCEPTED).byte(1).body}},
        {"sectors_clear", {writer(OP_SRV_LOCS).shorts(0).byte(2).byte(1).body,
                           writer(OP_SRV_SECTORS_CLEAR).shorts(0).shorts(0).shorts(8).shorts(0xfff8).body}},
        {"system_message_large", {writer(OP_SRV_SYSTEM_MESSAGE_LARGE).text("Long news of the day").body}},
        {"duel_close", {writer(OP_SRV_DUEL_OPEN).shorts(OTHER_PLAYER).body, writer(OP_SRV_DUEL_CLOSE).body}},
        {"player_update", {player_movement(0, true), player_looks(), npc_arrives(), player_updates()}},
        {"game_settings", {writer(OP_SRV_GAME_SETTINGS).byte(1).byte(0).byte(1).body}},
        {"sleep_fatigue", {sleep_image(), writer(OP_SRV_SLEEP_FATIGUE).shorts(20).body}},
        {"multi_open", {option_menu()}},
        {"bank_slot", {writer(OP_SRV_BANK_OPEN).byte(1).byte(48).shorts(COINS).byte(90).body,
                       writer(OP_SRV_BANK_SLOT).byte(1).shorts(SWORD).byte(1).body}},
        {"multi_close", {option_menu(), writer(OP_SRV_MULTI_CLOSE).body}},
        {"duel_partner_accepted", {writer(OP_SRV_DUEL_OPEN).shorts(OTHER_PLAYER).body,
                                   writer(OP_SRV_DUEL_PARTNER_ACCEPTED).byte(1).body}},
    };
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto& [name, bodies] : seeds) {
        // Names must differ, since a repeated one would silently replace the earlier seed. The map
        // also sorts by name, so the order of the table above is not kept.
        out[name] = fuzz_dispatch_input(bodies);
    }
    return out;
}
