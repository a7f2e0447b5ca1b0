#include "admin.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <strings.h>

#include "codec.h"
#include "combat.h"
#include "contacts.h"
#include "inventory.h"
#include "npc.h"
#include "player.h"
#include "protocol/outgoing.h"
#include "script.h"
#include "script_natives.h"
#include "server.h"
#include "stat.h"
#include "util.h"
#include "zone.h"

namespace {

constexpr size_t ITEM_MESSAGE_SIZE = 64;     // "No such item: %s"
constexpr size_t STAT_MESSAGE_SIZE = 32;     // "Unknown stat name: %s"
constexpr size_t TIME_MESSAGE_SIZE = 128;    // the three "time" lines
constexpr size_t DURATION_SIZE = 64;         // "136 years 11 months 29 days 23 hours 59 minutes"
constexpr size_t VAR_MESSAGE_SIZE = 64;      // "@que@%s=%d"
constexpr size_t NOTE_SIZE = 96;             // other answers naming an argument

// The words of a command line, read front to back. Runs of blanks separate
// words; the text after the command word is kept for "sysmes".
struct command_args {
    char text[ADMIN_LINE_MAX + 1] = {};
    size_t len = 0;
    size_t pos = 0;
    size_t rest = 0;                     // first byte after the command word's blank
};

// The next word, empty at the end of the line.
std::string next_word(command_args* a)
{
    while (a->pos < a->len && a->text[a->pos] == ' ') {
        a->pos++;
    }
    size_t start = a->pos;
    while (a->pos < a->len && a->text[a->pos] != ' ') {
        a->pos++;
    }
    return std::string(a->text + start, a->pos - start);
}

uint32_t now_seconds()
{
    return static_cast<uint32_t>(std::time(nullptr));
}

// Decimal integer making up the whole word, within [lo, hi].
bool parse_int(const std::string& word, int64_t lo, int64_t hi, int64_t* out)
{
    int64_t v = 0;
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, v);
    if (word.empty() || ec != std::errc() || ptr != end || v < lo || v > hi) {
        return false;
    }
    *out = v;
    return true;
}

// Names are typed with underscores where they have blanks.
std::string with_blanks(std::string word)
{
    for (char& c : word) {
        if (c == '_') {
            c = ' ';
        }
    }
    return word;
}

void tell(player* p, const char* text)
{
    player_send_message(p, text);
}

// A format with one %s, filled with an argument and cut to size bytes
// (at most NOTE_SIZE).
void tell_about(player* p, size_t size, const char* format, const std::string& arg)
{
    char text[NOTE_SIZE];
    std::snprintf(text, size < sizeof(text) ? size : sizeof(text), format, arg.c_str());
    player_send_message(p, text);
}

// The online player a typed name stands for. A word that cannot be a name
// is answered; a good name nobody online holds is nobody, without a word.
player* named_player(player* p, const std::string& word)
{
    uint64_t name = encode_username(with_blanks(word).c_str());
    if (name == 0) {
        tell_about(p, NOTE_SIZE, "Invalid player name: %s", word);
        return nullptr;
    }
    return server_find_player(name);
}

// The player named by the next word; the usage line when there is none.
player* player_argument(player* p, command_args* a, const char* usage)
{
    std::string word = next_word(a);
    if (word.empty()) {
        tell(p, usage);
        return nullptr;
    }
    return named_player(p, word);
}

// The player named by the next word when the typing player outranks it: a
// moderator cannot act on a player of equal or higher rank (and is told so).
player* outranked_argument(player* p, command_args* a, const char* usage)
{
    player* t = player_argument(p, a, usage);
    if (t != nullptr && t != p && t->rank >= p->rank) {
        tell(p, "That player's rank is equal to or above yours");
        return nullptr;
    }
    return t;
}

// The logout message ends the named player's session; the time played so
// far counts, as at a logout. A player already leaving is left alone.
void kick_player(player* t)
{
    if (t->removal) {
        return;
    }
    if (t->login_date != 0) {
        t->play_time += now_seconds() - t->login_date;
    }
    player_send_logout(t);
}

// A tile the world has and a teleport may go to.
bool teleport_checked(player* p, int64_t x, int64_t y)
{
    if (x < 0 || x >= WORLD_WIDTH || y < 0 || y > UINT16_MAX ||
        !zone_tile_inside(static_cast<int>(x), static_cast<int>(y))) {
        tell(p, "That tile is outside the world");
        return false;
    }
    player_teleport(p, static_cast<int>(x), static_cast<int>(y));
    return true;
}

int count_online(const server* s)
{
    int n = 0;
    for (int i = 0; i < s->player_high_water && i < MAX_PLAYERS; i++) {
        if (s->players[i] != nullptr && player_is_logged_in(s->players[i])) {
            n++;
        }
    }
    return n;
}

// Seconds between two times of day, 0 when the clock says the second came first.
uint32_t seconds_between(int64_t from, int64_t to)
{
    int64_t d = to - from;
    return d <= 0 ? 0 : d > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(d);
}

void tell_duration(player* p, const char* format, uint32_t seconds)
{
    char duration[DURATION_SIZE];
    format_duration(seconds, duration, sizeof(duration));
    char text[TIME_MESSAGE_SIZE];
    std::snprintf(text, sizeof(text), format, duration);
    player_send_message(p, text);
}

// --- every player ---

void cmd_online(player* p, command_args*)
{
    char text[NOTE_SIZE];
    std::snprintf(text, sizeof(text), "There are currently %d players on this world",
                  count_online(p->mob.server));
    player_send_message(p, text);
}

// The names of the logged-in players, each with ", " after it, the last one
// without; a name that would take the text past its size is left out.
void cmd_onlinelist(player* p, command_args*)
{
    const server* s = p->mob.server;
    char list[ADMIN_ONLINE_LIST_MAX] = {};
    size_t used = 0;
    for (int i = 0; i < s->player_high_water && i < MAX_PLAYERS; i++) {
        const player* q = s->players[i];
        if (q == nullptr || !player_is_logged_in(q)) {
            continue;
        }
        char name[USERNAME_TEXT_SIZE];
        decode_username(q->username, name);
        size_t n = std::strlen(name);
        if (used + n + 3 > sizeof(list)) {
            continue;
        }
        std::memcpy(list + used, name, n);
        std::memcpy(list + used + n, ", ", 2);
        used += n + 2;
    }
    list[used >= 2 ? used - 2 : 0] = '\0';
    player_send_system_message(p, list);
}

// A moderator may ask about any online character; everyone else, and a
// moderator without a name, about the own one.
void cmd_time(player* p, command_args* a)
{
    player* about = p;
    std::string word = next_word(a);
    if (!word.empty() && p->rank >= RANK_MODERATOR) {
        about = named_player(p, word);
        if (about == nullptr) {
            return;
        }
    }
    int64_t now = now_seconds();
    tell_duration(p, "This character is %s old.", seconds_between(about->creation_date, now));
    tell_duration(p, "Time played: %s",
                  seconds_between(about->login_date, now + static_cast<int64_t>(about->play_time)));
    tell_duration(p, "This session: %s", seconds_between(about->login_date, now));
}

void cmd_coords(player* p, command_args*)
{
    char text[NOTE_SIZE];
    std::snprintf(text, sizeof(text), "@que@coords: x = %u, y = %u", unsigned{p->mob.x}, unsigned{p->mob.y});
    player_send_message(p, text);
}

void cmd_makeover(player* p, command_args*)
{
    if (!p->script_busy && !p->mob.in_combat) {
        player_send_design(p);
    }
}

void cmd_skull(player* p, command_args*)
{
    player_set_skull(p, nullptr);
}

// --- moderators ---

void cmd_kick(player* p, command_args* a)
{
    if (player* t = outranked_argument(p, a, "Usage: kick name_with_spaces")) {
        kick_player(t);
    }
}

void cmd_findplayer(player* p, command_args* a)
{
    if (player* t = player_argument(p, a, "Usage: findplayer name_with_spaces")) {
        player_teleport(p, t->mob.x, t->mob.y);
    }
}

void cmd_bringplayer(player* p, command_args* a)
{
    if (player* t = outranked_argument(p, a, "Usage: bringplayer name_with_spaces")) {
        player_teleport(t, p->mob.x, p->mob.y);
    }
}

// Entity number + 1 of the sprite of that name, as a worn-sprite slot holds
// it; -1 when no sprite has the name or its number does not fit the slot.
int entity_slot_value(const server* s, const char* name)
{
    for (const entity_config& e : s->entity_configs) {
        if (e.name != nullptr && strcasecmp(e.name, name) == 0) {
            return e.id < 255 ? e.id + 1 : -1;
        }
    }
    return -1;
}

void cmd_uniform(player* p, command_args*)
{
    const server* s = p->mob.server;
    int weap = entity_slot_value(s, "blackmace");
    int top = entity_slot_value(s, "redrobe");
    int bottom = entity_slot_value(s, "blueplatemaillegs");
    if (weap == -1 || top == -1 || bottom == -1) {
        tell(p, "The uniform's sprites are not in this world's definitions");
        return;
    }
    p->worn_sprites[4] = static_cast<uint8_t>(weap);
    p->worn_sprites[6] = static_cast<uint8_t>(top);
    p->worn_sprites[2] = static_cast<uint8_t>(bottom);
    p->worn_sprites[7] = 0;
    p->appearance_changed = 1;
}

void cmd_hide(player* p, command_args*)
{
    p->hidden = p->hidden ? 0 : 1;
    tell(p, p->hidden ? "You are now hidden from players. Your chat will not be visible"
                      : "You are now visible to players.");
}

// Two numbers of the line, or the usage line.
bool two_numbers(player* p, command_args* a, const char* usage, int64_t lo, int64_t* x, int64_t* y)
{
    if (!parse_int(next_word(a), lo, INT32_MAX, x) || !parse_int(next_word(a), lo, INT32_MAX, y)) {
        tell(p, usage);
        return false;
    }
    return true;
}

void cmd_tele(player* p, command_args* a)
{
    int64_t dx = 0;
    int64_t dy = 0;
    if (two_numbers(p, a, "Usage: tele relative_x relative_y", INT32_MIN, &dx, &dy)) {
        teleport_checked(p, p->mob.x + dx, p->mob.y + dy);
    }
}

void cmd_ftele(player* p, command_args* a)
{
    int64_t x = 0;
    int64_t y = 0;
    if (two_numbers(p, a, "Usage: ftele x y", INT32_MIN, &x, &y)) {
        teleport_checked(p, x, y);
    }
}

// Everything after the command word and its blank, blanks and all.
void cmd_sysmes(player*, command_args* a)
{
    const char* text = a->text + a->rest;
    if (*text != '\0') {
        server_send_system_message(text);
    }
}

void ban(player* p, command_args* a, const char* usage, uint32_t seconds)
{
    if (player* t = outranked_argument(p, a, usage)) {
        t->ban_end_date = now_seconds() + seconds;
        kick_player(t);
    }
}

void cmd_tempban(player* p, command_args* a)
{
    ban(p, a, "Usage: tempban name_with_spaces", ADMIN_TEMPBAN_SECONDS);
}

void cmd_permban(player* p, command_args* a)
{
    ban(p, a, "Usage: permban name_with_spaces", ADMIN_PERMBAN_SECONDS);
}

// Every player loses its script hold and hears of the reload; NPCs lose
// theirs (the script engine does both).
void cmd_reload(player* p, command_args*)
{
    if (script_reload(p->mob.server, SCRIPT_NATIVE_TABLES) != 0) {
        tell(p, "The script engine could not be restarted; the old one goes on");
    }
}

void cmd_saveall(player* p, command_args*)
{
    server* s = p->mob.server;
    for (int i = 0; i < s->player_high_water && i < MAX_PLAYERS; i++) {
        if (s->players[i] != nullptr) {
            player_save(s->players[i]);
        }
    }
}

void cmd_noclip(player* p, command_args*)
{
    p->mob.noclip = p->mob.noclip ? 0 : 1;
    tell(p, p->mob.noclip ? "Noclipping on" : "Noclipping off");
}

// --- administrators ---

void cmd_give(player* p, command_args* a)
{
    std::string name = next_word(a);
    int64_t amount = 0;
    std::string count = next_word(a);
    if (name.empty() || count.empty()) {
        tell(p, "Usage: give itemname amount");
        return;
    }
    if (!parse_int(count, 1, INT32_MAX, &amount)) {
        tell(p, "The amount must be a number from 1 to 2147483647");
        return;
    }
    const item_config* item = server_find_item_config(p->mob.server, with_blanks(name).c_str());
    if (item == nullptr) {
        tell_about(p, ITEM_MESSAGE_SIZE, "No such item: %s", name);
        return;
    }
    if (item->not_stackable && MAX_INV_SIZE - p->inv_count < amount) {
        tell(p, "Not enough space!");
        return;
    }
    inv_add(p, item, static_cast<int32_t>(amount));
}

// What is worn goes with the rest, so the bonuses and the look are
// recomputed from the empty inventory.
void cmd_empty(player* p, command_args*)
{
    inv_clear(p);
    player_recalc_equipment(p);
}

void cmd_advancestat(player* p, command_args* a)
{
    std::string name = next_word(a);
    int64_t amount = 0;
    std::string count = next_word(a);
    if (name.empty() || !parse_int(count, INT32_MIN, INT32_MAX, &amount)) {
        tell(p, "Usage: advancestat attack 4000");
        return;
    }
    for (int stat = 0; stat < MAX_SKILL_ID; stat++) {
        if (strcasecmp(SKILL_NAMES[stat], name.c_str()) == 0) {
            stat_advance(p, stat, static_cast<int32_t>(amount), 0);
            return;
        }
    }
    tell_about(p, STAT_MESSAGE_SIZE, "Unknown stat name: %s", name);
}

void tell_var(player* p, const char* name, int32_t value)
{
    char text[VAR_MESSAGE_SIZE];
    std::snprintf(text, sizeof(text), "@que@%s=%d", name, value);
    player_send_message(p, text);
}

void cmd_getvar(player* p, command_args* a)
{
    std::string name = next_word(a);
    if (name.empty()) {
        tell(p, "Usage: getvar varname");
        return;
    }
    tell_var(p, name.c_str(), player_get_var(p, name.c_str()));
}

void cmd_setvar(player* p, command_args* a)
{
    std::string name = next_word(a);
    int64_t value = 0;
    std::string number = next_word(a);
    if (name.empty() || !parse_int(number, INT32_MIN, INT32_MAX, &value)) {
        tell(p, "Usage: setvar varname value");
        return;
    }
    player_set_var(p, name.c_str(), static_cast<int32_t>(value));
}

void cmd_listvar(player* p, command_args*)
{
    if (p->vars.empty()) {
        tell(p, "You have no custom variables");
        return;
    }
    for (const player_var& v : p->vars) {
        tell_var(p, v.name.c_str(), v.value);
    }
}

void cmd_openshop(player* p, command_args* a)
{
    std::string name = next_word(a);
    if (name.empty()) {
        tell(p, "Usage: openshop varname");
        return;
    }
    const shop_config* shop = server_find_shop(p->mob.server, name.c_str());
    if (shop == nullptr) {
        tell_about(p, NOTE_SIZE, "No such shop: %s", name);
        return;
    }
    player_send_shop_open(p, shop->name);
}

void cmd_addnpc(player* p, command_args* a)
{
    std::string name = next_word(a);
    if (name.empty()) {
        tell(p, "Usage: addnpc name");
        return;
    }
    const npc_config* config = server_find_npc_config(p->mob.server, with_blanks(name).c_str());
    if (config == nullptr) {
        tell(p, "Warning: npc not found");
        return;
    }
    if (server_add_npc(config->id, p->mob.x, p->mob.y) < 0) {
        tell(p, "The npc could not be added");
    }
}

// A poison strength or immunity: 0 to 255 rounds.
bool poison_number(player* p, const std::string& word, int64_t* out)
{
    if (!parse_int(word, 0, UINT8_MAX, out)) {
        tell_about(p, NOTE_SIZE, "Not a number from 0 to 255: %s", word);
        return false;
    }
    return true;
}

void cmd_poison(player* p, command_args* a)
{
    std::string word = next_word(a);
    int64_t n = 0;
    if (word.empty() || !poison_number(p, word, &n)) {
        return;
    }
    p->poison = static_cast<uint8_t>(n);
    p->poison_delay = ADMIN_POISON_DELAY;
}

void cmd_curepoison(player* p, command_args* a)
{
    std::string word = next_word(a);
    int64_t n = 0;
    if (!word.empty() && !poison_number(p, word, &n)) {
        return;
    }
    p->poison = 0;
    if (!word.empty()) {
        p->poison_immunity = static_cast<uint8_t>(n);
    }
}

struct command {
    const char* word;
    void (*run)(player* p, command_args* a);
};

constexpr command COMMANDS_EVERYONE[] = {
    {"online", cmd_online}, {"onlinelist", cmd_onlinelist}, {"time", cmd_time},
    {"coords", cmd_coords}, {"makeover", cmd_makeover},     {"skull", cmd_skull},
};

constexpr command COMMANDS_MODERATOR[] = {
    {"kick", cmd_kick},       {"findplayer", cmd_findplayer}, {"bringplayer", cmd_bringplayer},
    {"uniform", cmd_uniform}, {"hide", cmd_hide},             {"tele", cmd_tele},
    {"ftele", cmd_ftele},     {"sysmes", cmd_sysmes},         {"tempban", cmd_tempban},
    {"permban", cmd_permban}, {"reload", cmd_reload},         {"saveall", cmd_saveall},
    {"noclip", cmd_noclip},
};

constexpr command COMMANDS_ADMINISTRATOR[] = {
    {"give", cmd_give},       {"empty", cmd_empty},         {"advancestat", cmd_advancestat},
    {"getvar", cmd_getvar},   {"setvar", cmd_setvar},       {"listvar", cmd_listvar},
    {"openshop", cmd_openshop}, {"addnpc", cmd_addnpc},     {"poison", cmd_poison},
    {"curepoison", cmd_curepoison},
};

template <size_t N>
bool run_from(const command (&table)[N], const std::string& word, player* p, command_args* a)
{
    for (const command& c : table) {
        if (word == c.word) {
            c.run(p, a);
            return true;
        }
    }
    return false;
}

// The word as it goes to the console: bytes that are not printable show as
// '?', so a typed line cannot forge lines of the server's output.
std::string printable(const std::string& word)
{
    std::string out = word;
    for (char& c : out) {
        if (!std::isprint(static_cast<unsigned char>(c))) {
            c = '?';
        }
    }
    return out;
}

} // namespace

void admin_process_command(player* p, const char* line)
{
    if (p == nullptr || line == nullptr || !player_is_logged_in(p)) {
        return;
    }
    command_args a;
    a.len = strnlen(line, ADMIN_LINE_MAX);
    std::memcpy(a.text, line, a.len);
    std::string word = next_word(&a);
    if (word.empty()) {
        return;
    }
    a.rest = a.pos < a.len ? a.pos + 1 : a.len;
    std::printf("admin command: %s\n", printable(word).c_str());
    if (run_from(COMMANDS_EVERYONE, word, p, &a)) {
        return;
    }
    if (p->rank >= RANK_MODERATOR && run_from(COMMANDS_MODERATOR, word, p, &a)) {
        return;
    }
    if (p->rank >= RANK_ADMINISTRATOR) {
        run_from(COMMANDS_ADMINISTRATOR, word, p, &a);
    }
}
