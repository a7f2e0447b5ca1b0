// Doing a menu entry: the walk toward the target where the action needs
// one, then the action's message, or what the client does by itself
// (examine texts, the selected item, the camera, the wiki page).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "fenclient.h"
#include "game_data.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "ui/bank.h"
#include "ui/menu.h"
#include "ui/transaction.h"
#include "utility.h"

// Carries out a chosen menu entry. The click handler copies the entry and switches on its type;
// where a walk is needed it asks for that first, then sends one message built by a small chained
// packet helper. Bank and offer entries share a transfer step that either moves the amount or
// raises a prompt for one, while examine entries look up a description and show it locally. A wiki
// entry builds a URL, splits the user's browser command into arguments and starts the program as a
// child process. Casting or using something clears the spell or item selection.
extern char** environ;

namespace {

constexpr int BROWSER_MAX_ARGS = 16;
constexpr int WIKI_PAGE_SIZE = 128;           // the encoded page: 127 characters
constexpr int WIKI_URL_SIZE = 256;            // the URL: 255 characters
constexpr int TOTAL_SHOWN_FROM = 100000;      // totals shown from this amount

pid_t browser_pid = -1;                       // the last browser started, reaped at the next

const char* or_empty(const char* s)
{
    return s ? s : "";
}

// A tile is 128 units wide with its centre 64 in, so a character standing at 1344 gives (1344 -
// 64) / 128 = 10. Between two tiles the lower one counts until the next centre is reached: 1471
// still gives 10, 1472 gives 11.
int tile_of(int world_units)
{
    return (world_units - 64) / 128;
}

// Starts a message with fields that are big-endian shorts (and bytes where
// the layout says so); nothing without a connection.
struct message {
    // Borrowed from the client and may be null; each method tests it, so callers can write a chain
    // without checking for a connection.
    packet_stream* ps;
    // The packet is opened here, so a chain has to run on to end(). The order of the u16 and u8
    // calls is the order of the fields: u16(300) adds the bytes 1 and 44.
    message(fenclient* fen, int opcode) : ps(fen->packet_stream)
    {
        if (ps)
            packet_stream_new_packet(ps, opcode);
    }
    message& u16(int v)
    {
        if (ps)
            packet_stream_put_short(ps, v);
        return *this;
    }
    message& u8(int v)
    {
        if (ps)
            packet_stream_put_byte(ps, v);
        return *this;
    }
    void end()
    {
        if (ps)
            packet_stream_end_packet(ps);
    }
};

// x and y are the world units stored in the menu entry, not a fresh look at where the character
// stands now.
void walk_to_character(fenclient* fen, int x, int y)
{
    fenclient_walk_to_tile(fen, fen->local_tile_x, fen->local_tile_y, tile_of(x), tile_of(y), 1);
}

void show_description(fenclient* fen, const char* text)
{
    fenclient_show_message(fen, or_empty(text), 3);
}

// The description, then the totals of a large stack in the bank and the
// inventory when amounts are condensed.
void examine_item(fenclient* fen, int id)
{
    if (id < 0 || id >= game_data.item_count)
        return;
    show_description(fen, game_data.items[static_cast<size_t>(id)].description);
    if (!fen->options || !fen->options->condense_item_amounts)
        return;
    char amount[32];
    char line[160];
    // The bank is searched only while it is shown, and the first slot with this id and a large
    // enough amount ends the search, so at most one bank line appears.
    if (fen->bank_shown) {
        const int n = fen->bank_item_count < FENCLIENT_MAX_BANK ? fen->bank_item_count : FENCLIENT_MAX_BANK;
        for (int i = 0; i < n; ++i) {
            if (fen->bank_items[i] == id && fen->bank_amounts[i] >= TOTAL_SHOWN_FROM) {
                fenclient_format_number(fen, fen->bank_amounts[i], amount, sizeof amount);
                format_cut(line, sizeof line, "Total %s in bank: %s", game_data_item_name(id), amount);
                fenclient_show_message(fen, line, 3);
                break;
            }
        }
    }
    const int carried = fenclient_get_inventory_count(fen, id);
    if (carried >= TOTAL_SHOWN_FROM) {
        fenclient_format_number(fen, carried, amount, sizeof amount);
        format_cut(line, sizeof line, "Total %s in inventory: %s", game_data_item_name(id), amount);
        fenclient_show_message(fen, line, 3);
    }
}

// A bank or offer entry: its amount moves at once, or a negative amount
// asks for one of at most its size.
void transfer(fenclient* fen, const menu_item& m)
{
    const int id = m.index;
    // The size of a negative amount is the limit: -50 sets offer_x_max to 50, resets the chosen
    // amount to 0 and raises the prompt. Nothing is sent on this path.
    if (m.amount < 0) {
        fen->offer_x_item = id;
        fen->offer_x_max = -m.amount;
        fen->offer_x_amount = 0;
        fen->offer_x_shown = 1;
        // The mode tells which action the prompt belongs to: 1 withdraw and 2 deposit for the
        // bank, 0 offer and 1 remove for a trade or duel.
        if (m.type == MENU_BANK_WITHDRAW || m.type == MENU_BANK_DEPOSIT)
            fen->bank_offer_x_mode = m.type == MENU_BANK_WITHDRAW ? 1 : 2;
        else
            fen->transaction_offer_x_mode = m.type == MENU_OFFER ? 0 : 1;
        return;
    }
    switch (m.type) {
    case MENU_BANK_WITHDRAW: fenclient_send_bank_transfer(fen, id, m.amount, OP_CLI_BANK_WITHDRAW); break;
    case MENU_BANK_DEPOSIT: fenclient_send_bank_transfer(fen, id, m.amount, OP_CLI_BANK_DEPOSIT); break;
    // Trades and duels share the offer types, so trade_shown picks the opcode; when it is not set,
    // the change goes out as a duel offer.
    case MENU_OFFER:
        fenclient_transaction_add_item(fen, fen->trade_shown ? OP_CLI_TRADE_UPDATE : OP_CLI_DUEL_OFFER, id, m.amount);
        break;
    // MENU_OFFER_REMOVE is what arrives here, because the click handler passes just four types on.
    // Another type routed to transfer would need its own case, or it would count as a removal.
    default:
        fenclient_transaction_remove_item(fen, fen->trade_shown ? OP_CLI_TRADE_UPDATE : OP_CLI_DUEL_OFFER, id,
                                          m.amount);
        break;
    }
}

// Copies the text, replacing its first "%s" by the value (the text is a
// user's option and never a format).
void fill_placeholder(const char* text, const char* value, char* out, size_t size)
{
    // With the text "page=%s&v=1" and the value "Bones", mark lies 5 characters in, so "page=",
    // the value and the rest from mark + 2 join to "page=Bones&v=1". A second "%s" is copied as it
    // stands.
    const char* mark = std::strstr(text, "%s");
    if (!mark) {
        format_cut(out, size, "%s", text);
        return;
    }
    format_cut(out, size, "%.*s%s%s", static_cast<int>(mark - text), text, value, mark + 2);
}

} // namespace

// Each turn of the outer loop takes one word. The command viewer -t "my tab" %s gives viewer, -t,
// my tab and the URL, count 4; viewer alone gives viewer and the URL, count 2.
int fenclient_browser_arguments(const char* command, const char* url, char (*args)[256], int max_args)
{
    int count = 0;
    bool placed = false;
    const char* c = command ? command : "";
    while (*c != '\0' && count < max_args) {
        while (*c == ' ' || *c == '\t')
            ++c;
        // Without this stop, blanks at the end of the command would add an empty argument.
        if (*c == '\0')
            break;
        char word[256];
        size_t n = 0;
        bool quoted = false;
        // A quote flips the state and is not copied, so it may also open inside a word: a"b c"d is
        // the single word ab cd. An unclosed quote runs to the end of the command.
        for (; *c != '\0' && (quoted || (*c != ' ' && *c != '\t')); ++c) {
            if (*c == '"') {
                quoted = !quoted;
                continue;
            }
            // Characters beyond 255 are dropped but still read past, so the tail of a long word
            // does not turn into the next argument.
            if (n + 1 < sizeof word)
                word[n++] = *c;
        }
        word[n] = '\0';
        // The whole word must match once its quotes are gone. A word such as --url=%s is passed on
        // unchanged and does not count as having placed the URL.
        if (std::strcmp(word, "%s") == 0) {
            format_cut(args[count], 256, "%s", url);
            placed = true;
        } else {
            format_cut(args[count], 256, "%s", word);
        }
        ++count;
    }
    // Testing count > 0 keeps an empty command at 0, which the caller reports as having no
    // browser; otherwise the URL itself would become the program to run.
    if (!placed && count > 0 && count < max_args)
        format_cut(args[count++], 256, "%s", url);
    return count;
}

// The page goes into the wiki address; the browser is started directly
// (no shell sees the URL), with the URL as one argument.
void fenclient_open_wiki_page(fenclient* fen, const char* page)
{
    if (!fen->options)
        return;
    const char* p = or_empty(page);
    char encoded[WIKI_PAGE_SIZE];
    // A page with this 8-character prefix is copied unchanged, so its caller must pass it already
    // in URL form.
    if (std::strncmp(p, "Special:", 8) == 0)
        format_cut(encoded, sizeof encoded, "%s", p);
    else
        url_encode(p, encoded, sizeof encoded);
    char url[WIKI_URL_SIZE];
    fill_placeholder(fen->options->wiki_url, encoded, url, sizeof url);

    char args[BROWSER_MAX_ARGS][256];
    const int n = fenclient_browser_arguments(fen->options->browser_command, url, args, BROWSER_MAX_ARGS - 1);
    if (n == 0) {
        log_error("no browser command to open %s\n", url);
        return;
    }
    // At most 15 arguments come back and these 17 slots start as null, so the list ends in the
    // null pointer posix_spawnp requires.
    char* argv[BROWSER_MAX_ARGS + 1] = {};
    for (int i = 0; i < n; ++i)
        argv[i] = args[i];
    // A child that has ended stays a zombie until it is waited for. WNOHANG keeps the client from
    // stalling while that browser still runs, and the test for > 0 matters because waitpid with -1
    // would take any child.
    if (browser_pid > 0)
        waitpid(browser_pid, nullptr, WNOHANG);
    pid_t pid = -1;
    // posix_spawnp looks for argv[0] along PATH and returns the error number itself rather than
    // setting errno, which is why err goes to strerror.
    const int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
    if (err != 0) {
        log_error("cannot start the browser %s: %s\n", argv[0], std::strerror(err));
        return;
    }
    browser_pid = pid;
}

void fenclient_menu_item_click(fenclient* fen, int index)
{
    if (index < 0 || index >= fen->menu_count || !fen->menu_items)
        return;
    // This is a copy, so the calls below may change the menu array without affecting the entry
    // being done.
    const menu_item m = fen->menu_items[index];
    const int x = m.x;
    const int y = m.y;
    const int idx = m.index;
    const int param = m.param;
    const int amount = m.amount;
    // Messages carry map tiles, while scene entries hold tiles within the region: x 20 with an
    // origin of 96 becomes 116. Character entries hold world units in x and y, so their cases must
    // not use ax and ay.
    const int ax = x + fen->region_origin_x;
    const int ay = y + fen->region_origin_y;
    const int sx = fen->local_tile_x;
    const int sy = fen->local_tile_y;
    switch (m.type) {
    case MENU_LOOK:
        fen->camera_angle = idx;
        break;
    case MENU_WIKI:
        fenclient_open_wiki_page(fen, m.extra);
        // Wiki mode ends after one lookup, whether or not the browser could be started.
        fen->wiki_mode = 0;
        break;
    case MENU_GROUND_ITEM_CAST:
        // The walk call comes before the message is opened, so nothing it may send can land inside
        // a half-built packet.
        fenclient_walk_to_ground_item(fen, sx, sy, x, y, 1);
        message(fen, OP_CLI_ITEM_CAST).u16(ax).u16(ay).u16(idx).u16(param).end();
        // -1 stands for no selection, so one cast uses up the selected spell.
        fen->selected_spell = -1;
        break;
    case MENU_GROUND_ITEM_USE:
        fenclient_walk_to_ground_item(fen, sx, sy, x, y, 1);
        message(fen, OP_CLI_ITEM_USEWITH).u16(ax).u16(ay).u16(idx).u16(param).end();
        fen->selected_item = -1;
        break;
    case MENU_GROUND_ITEM_TAKE:
        fenclient_walk_to_ground_item(fen, sx, sy, x, y, 1);
        message(fen, OP_CLI_ITEM_TAKE).u16(ax).u16(ay).u16(idx).u16(param).end();
        break;
    case MENU_WALL_CAST:
        fenclient_walk_to_wall_object(fen, x, y, idx);
        // idx is the wall's direction and goes out as one byte, unlike the short used for a ground
        // item's id; the wrong width would shift the field after it.
        message(fen, OP_CLI_BOUND_CAST).u16(ax).u16(ay).u8(idx).u16(param).end();
        fen->selected_spell = -1;
        break;
    case MENU_WALL_USE:
        fenclient_walk_to_wall_object(fen, x, y, idx);
        message(fen, OP_CLI_BOUND_USEWITH).u16(ax).u16(ay).u8(idx).u16(param).end();
        fen->selected_item = -1;
        break;
    case MENU_WALL_COMMAND1:
    case MENU_WALL_COMMAND2:
        fenclient_walk_to_wall_object(fen, x, y, idx);
        message(fen, m.type == MENU_WALL_COMMAND1 ? OP_CLI_BOUND_OP1 : OP_CLI_BOUND_OP2)
            .u16(ax).u16(ay).u8(idx).end();
        break;
    case MENU_OBJECT_CAST:
        fenclient_walk_to_object(fen, x, y, idx, param);
        // Both idx and param are needed for the walk, so an object entry carries its spell, or the
        // selected slot in the use case, in amount.
        message(fen, OP_CLI_LOC_CAST).u16(ax).u16(ay).u16(amount).end();
        fen->selected_spell = -1;
        break;
    case MENU_OBJECT_USE:
        fenclient_walk_to_object(fen, x, y, idx, param);
        message(fen, OP_CLI_LOC_USEWITH).u16(ax).u16(ay).u16(amount).end();
        fen->selected_item = -1;
        break;
    case MENU_OBJECT_COMMAND1:
    case MENU_OBJECT_COMMAND2:
        fenclient_walk_to_object(fen, x, y, idx, param);
        message(fen, m.type == MENU_OBJECT_COMMAND1 ? OP_CLI_LOC_OP1 : OP_CLI_LOC_OP2).u16(ax).u16(ay).end();
        break;
    // transfer gets the whole entry because it needs the type and the sign of the amount as well
    // as the id.
    case MENU_BANK_WITHDRAW:
    case MENU_BANK_DEPOSIT:
    case MENU_OFFER:
    case MENU_OFFER_REMOVE:
        transfer(fen, m);
        break;
    case MENU_INVENTORY_CAST:
        message(fen, OP_CLI_INV_CAST).u16(idx).u16(param).end();
        fen->selected_spell = -1;
        break;
    case MENU_INVENTORY_USE_WITH:
        message(fen, OP_CLI_INV_USEWITH).u16(idx).u16(param).end();
        fen->selected_item = -1;
        break;
    case MENU_INVENTORY_UNWEAR:
        message(fen, OP_CLI_INV_UNWEAR).u16(idx).end();
        break;
    case MENU_INVENTORY_WEAR:
        message(fen, OP_CLI_INV_WEAR).u16(idx).end();
        break;
    case MENU_INVENTORY_COMMAND:
        message(fen, OP_CLI_INV_OP1).u16(idx).end();
        break;
    // Nothing is sent yet: the slot is remembered until a target is chosen, and that target's
    // entry brings it back in param.
    case MENU_INVENTORY_USE:
        if (idx >= 0 && idx < FENCLIENT_MAX_INVENTORY) {
            fen->selected_item = idx;
            format_cut(fen->selected_item_name, sizeof fen->selected_item_name, "%s",
                          game_data_item_name(fen->inventory_items[idx]));
        }
        fen->ui_tab = 0;
        break;
    case MENU_INVENTORY_DROP: {
        message(fen, OP_CLI_INV_DROP).u16(idx).end();
        fen->selected_item = -1;
        fen->ui_tab = 0;
        char line[96];
        // The message has already gone out with the slot; the item id is looked up only for the
        // text, with -1 standing in for a slot outside the array.
        const int id = idx >= 0 && idx < FENCLIENT_MAX_INVENTORY ? fen->inventory_items[idx] : -1;
        format_cut(line, sizeof line, "Dropping %s", game_data_item_name(id));
        fenclient_show_message(fen, line, 4);
        break;
    }
    case MENU_NPC_CAST:
        walk_to_character(fen, x, y);
        message(fen, OP_CLI_NPC_CAST).u16(idx).u16(param).end();
        fen->selected_spell = -1;
        break;
    case MENU_NPC_USE:
        walk_to_character(fen, x, y);
        message(fen, OP_CLI_NPC_USEWITH).u16(idx).u16(param).end();
        fen->selected_item = -1;
        break;
    case MENU_NPC_ATTACK:
    case MENU_NPC_ATTACK_HIGHER:
        walk_to_character(fen, x, y);
        message(fen, OP_CLI_NPC_ATTACK).u16(idx).end();
        break;
    case MENU_NPC_TALK:
        walk_to_character(fen, x, y);
        message(fen, OP_CLI_NPC_TALK).u16(idx).end();
        break;
    case MENU_NPC_COMMAND:
        walk_to_character(fen, x, y);
        message(fen, OP_CLI_NPC_OP1).u16(idx).end();
        break;
    case MENU_PLAYER_CAST:
        walk_to_character(fen, x, y);
        message(fen, OP_CLI_PLAYER_CAST).u16(idx).u16(param).end();
        fen->selected_spell = -1;
        break;
    case MENU_PLAYER_ATTACK:
    case MENU_PLAYER_ATTACK_FAR:
        walk_to_character(fen, x, y);
        message(fen, OP_CLI_PLAYER_ATTACK).u16(idx).end();
        break;
    case MENU_PLAYER_USE:
        walk_to_character(fen, x, y);
        message(fen, OP_CLI_PLAYER_USEWITH).u16(idx).u16(param).end();
        fen->selected_item = -1;
        break;
    // Duel, trade and follow send just the player's index and, unlike attack, cast and use, ask
    // for no walk here.
    case MENU_PLAYER_DUEL:
        message(fen, OP_CLI_DUEL_PLAYER).u16(idx).end();
        break;
    case MENU_PLAYER_TRADE:
        message(fen, OP_CLI_TRADE_PLAYER).u16(idx).end();
        break;
    case MENU_PLAYER_FOLLOW:
        message(fen, OP_CLI_FOLLOW_PLAYER).u16(idx).end();
        break;
    case MENU_GROUND_CAST:
        fenclient_walk_to_tile(fen, sx, sy, x, y, 1);
        message(fen, OP_CLI_GROUND_CAST).u16(ax).u16(ay).u16(idx).end();
        fen->selected_spell = -1;
        break;
    case MENU_WALK:
        fenclient_walk_to_tile(fen, sx, sy, x, y, 0);
        if (fen->walk_marker_timer == -24)
            fen->walk_marker_timer = 24;
        break;
    case MENU_SELF_CAST:
        message(fen, OP_CLI_SELF_CAST).u16(idx).end();
        fen->selected_spell = -1;
        break;
    // For the examine entries idx is an id in the table of definitions, not a server index. An id
    // outside the table shows nothing.
    case MENU_GROUND_ITEM_EXAMINE:
        if (idx >= 0 && idx < game_data.item_count)
            show_description(fen, game_data.items[static_cast<size_t>(idx)].description);
        break;
    case MENU_WALL_EXAMINE:
        if (idx >= 0 && idx < game_data.wall_object_count)
            show_description(fen, game_data.wall_objects[static_cast<size_t>(idx)].description);
        break;
    case MENU_OBJECT_EXAMINE:
        if (idx >= 0 && idx < game_data.object_count)
            show_description(fen, game_data.objects[static_cast<size_t>(idx)].description);
        break;
    case MENU_ITEM_EXAMINE:
        examine_item(fen, idx);
        break;
    case MENU_NPC_EXAMINE:
        if (idx >= 0 && idx < game_data.npc_count)
            show_description(fen, game_data.npcs[static_cast<size_t>(idx)].description);
        break;
    // Drops whichever choice is pending, be it an item, a spell or wiki mode, without telling the
    // server.
    case MENU_CANCEL:
        fen->selected_item = -1;
        fen->selected_spell = -1;
        fen->wiki_mode = 0;
        break;
    default:
        break;
    }
}
