#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ini.h"
#include "utility.h"

namespace {

constexpr int OPTIONS_BUFFER_SIZE = 65536;   // the formatted file never grows past this

// Which field a key line carries when it is not an integer.
enum option_text : uint8_t { TEXT_NONE, TEXT_BROWSER, TEXT_USERNAME, TEXT_PASSWORD };

// One key line of the file: the lines before it, the key, the field and the
// values the file may set it to.
struct option_row {
    const char* before;
    const char* key;
    int32_t options::* field;
    int32_t min;
    int32_t max;
    option_text text;
};

#define INT_ROW(before, name, lo, hi) {before, #name, &options::name, lo, hi, TEXT_NONE}
#define TEXT_ROW(before, name, kind) {before, #name, nullptr, 0, 0, kind}

// The file, key line by key line, in the order it is written.
const option_row ROWS[] = {
    INT_ROW("; Disable registration and load sounds, P2P landscape and items (requires\n"
            "; restart)\n", members, 0, 1),
    INT_ROW("; Disables display of Fatigue, for servers that don't support it\n", fatigue, 0, 1),
    INT_ROW("; Versions of .tvk and .mem files to load\n", version_config, 0, 256),
    INT_ROW("", version_maps, 0, 256),
    INT_ROW("", version_entity, 0, 256),
    INT_ROW("", version_media, 0, 256),
    INT_ROW("", version_models, 0, 256),
    INT_ROW("", version_textures, 0, 256),
    INT_ROW("", version_sounds, 0, 256),
    INT_ROW("; Last selected entry on world list\n", last_world, 0, 256),
    INT_ROW("; Maximum number of quests to display (50 for final version of DHC)\n", max_quests, 0, 50),
    INT_ROW("; Maximum number of skills to display (18 for final version of DHC)\n", max_skills, 0, 18),
    INT_ROW("; If enabled, override members option and always show New User button\n", registration,
            0, 1),
    INT_ROW("; Log out when mouse is idle\n", idle_logout, 0, 1),
    INT_ROW("; Remember username on login screen\n", remember_username, 0, 1),
    INT_ROW("; Remember password on login screen (not secure)\n", remember_password, 0, 1),
    TEXT_ROW("\n", username, TEXT_USERNAME),
    TEXT_ROW("", password, TEXT_PASSWORD),
    TEXT_ROW("\n; System command to use to open the web browser (only on desktop)\n", browser_command,
             TEXT_BROWSER),
    INT_ROW("\n; Diversify NPCs sent by server (custom)\n", diversify_npcs, 0, 1),
    INT_ROW("\n; Rename Herblaw items for ease of identification (custom)\n", rename_herblaw_items, 0, 1),
    INT_ROW("\n; Scroll panel lists, chatbox, and camera (if zoom enabled) with wheel\n", mouse_wheel, 0,
            1),
    INT_ROW("; Hold down middle click and move mouse to rotate camera (manual mode)\n",
            middle_click_camera, -100, 100),
    INT_ROW("; Use arrow, page, home keys and mouse wheel (if enabled) to zoom\n", zoom_camera, 0, 1),
    INT_ROW("; Respond to the last private message with tab key\n", tab_respond, 0, 1),
    INT_ROW("; Use number keys to select options\n", option_numbers, 0, 1),
    INT_ROW("; Adds a menu with different directions to face to the minimap compass\n", compass_menu,
            0, 1),
    INT_ROW("; Adds right click menus to trades and duels\n", transaction_menus, 0, 1),
    INT_ROW("; Allow inputting item amounts\n", offer_x, 0, 1),
    INT_ROW("; Add another button to perform the last offer x amount\n", last_offer_x, 0, 1),
    INT_ROW("; Add Duskhaven Wiki lookup button instead of report abuse\n", wiki_lookup, 0, 1),
    INT_ROW("; Combat style menu is usable outside of combat\n", combat_style_always, 0, 1),
    INT_ROW("; Hold to buy/sell items from shops in bulk (matches trade screen)\n", hold_to_buy, 0, 1),
    INT_ROW("; Drag vertically to zoom camera\n", touch_vertical_drag, -100, 100),
    INT_ROW("; Drag horizontally to pan camera\n", touch_pinch, -100, 100),
    INT_ROW("; Milliseconds until right click \n", touch_menu_delay, 80, 2000),
    INT_ROW("\n; Low memory mode\n", lowmem, 0, 1),
    INT_ROW("; F1 mode - only render every second scanline\n", interlace, 0, 1),
    INT_ROW("; Underground lighting flicker\n", flicker, 0, 1),
    INT_ROW("; Fog of War (FoW)\n", fog_of_war, 0, 1),
    INT_ROW("; Target framerate of @ran@ text effect\n", ran_target_fps, 0, 50),
    INT_ROW("; Display the FPS at the bottom right of the screen\n", display_fps, 0, 1),
    INT_ROW("; Double the UI size but keep the scene size if window is over double original\n"
            "; size (GL only)\n", ui_scale, 0, 1),
    INT_ROW("; Enable multi-sampling\n", anti_alias, 0, 1),
    INT_ROW("; Change the field of view. scales with height by default and in \n"
            "; software. About 36 degrees on the original height of 346 (GL only)\n", field_of_view,
            0, 880),
    INT_ROW("; Show roofs unless inside buildings\n", show_roofs, 0, 1),
    INT_ROW("; Format large numbers with commas\n", number_commas, 0, 1),
    INT_ROW("; Show the remaining experience until next level in skills tab\n", remaining_experience,
            0, 1),
    INT_ROW("; Show your total experience in the skills tab\n", total_experience, 0, 1),
    INT_ROW("; Show experience drops\n", experience_drops, 0, 1),
    INT_ROW("; Show a count of inventory items on the UI\n", inventory_count, 0, 1),
    INT_ROW("; Condenses item amounts with K and M and add their amounts to examine\n",
            condense_item_amounts, 0, 1),
    INT_ROW("; Also draw which item a certificate is associated with\n", certificate_items, 0, 0),
    INT_ROW("; Display the warning dialog near the wilderness border\n", wilderness_warning, 0, 1),
    INT_ROW("; Display hits and prayer bars\n", status_bars, 0, 1),
    INT_ROW("; Use ground item models instead of billboarded sprites\n", ground_item_models, 0, 0),
    INT_ROW("; Show text for valuable ground items to make them stand out\n", ground_item_text, 0, 1),
    INT_ROW("; Always animate objects like fires\n", distant_animation, 0, 1),
    INT_ROW("; Load less compressed (2001 era) sprites\n", tga_sprites, 0, 1),
    INT_ROW("; Show hover tooltip menu\n", show_hover_tooltip, 0, 1),
    INT_ROW("; Move the keyboard button to the right\n", touch_keyboard_right, 0, 1),
    INT_ROW("\n; Add filtering to the bank\n", bank_search, 0, 1),
    INT_ROW("; Adds capacity to the bank\n", bank_capacity, 0, 1),
    INT_ROW("; Adds total high alchemy value to the bank\n", bank_value, 0, 1),
    INT_ROW("; Expand bank item grid with client height\n", bank_expand, 0, 1),
    INT_ROW("; Use a scrollbar instead of bank pages\n", bank_scroll, 0, 1),
    INT_ROW("; Adds right click menus to bank items\n", bank_menus, 0, 1),
    INT_ROW("; Shows the inventory along with the bank interface, given enough width\n",
            bank_inventory, 0, 1),
    INT_ROW("; Maintain the selected bank slot when items change position\n", bank_maintain_slot, 0,
            1),
};

#undef INT_ROW
#undef TEXT_ROW

options_credential_store g_store;            // no store until one is installed

// Copies at most max characters of src into a field of size max + 1 or more.
void copy_text(char* dest, const char* src, size_t max)
{
    size_t n = std::strlen(src);
    if (n > max) {
        n = max;
    }
    std::memcpy(dest, src, n);
    dest[n] = 0;
}

// The value as a leading decimal number, as "%d" reads it: 0 without digits;
// false when it does not fit 32 bits (a file must not reach the scanner's
// undefined overflow).
bool parse_int(const char* text, int32_t* out)
{
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (end == text) {
        *out = 0;
        return true;
    }
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

// Whether the reader would not give the text back as it stands unquoted.
bool needs_quotes(const char* s)
{
    size_t n = std::strlen(s);
    if (n == 0 || s[0] == '"' || s[0] == ' ' || s[0] == '\t' || s[n - 1] == ' ' || s[n - 1] == '\t') {
        return true;
    }
    return std::strpbrk(s, "\\\n\r\t") != nullptr;
}

void append_text(std::string* out, const char* s)
{
    if (!needs_quotes(s)) {
        out->append(s);
        return;
    }
    out->push_back('"');
    for (const char* p = s; *p; p++) {
        switch (*p) {
        case '\\': out->append("\\\\"); break;
        case '"': out->append("\\\""); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        default: out->push_back(*p);
        }
    }
    out->push_back('"');
}

const char* row_text(const options* o, option_text kind)
{
    switch (kind) {
    case TEXT_BROWSER: return o->browser_command;
    case TEXT_USERNAME: return o->username;
    case TEXT_PASSWORD: return "";           // never written
    case TEXT_NONE: break;
    }
    return "";
}

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

void options_set_credential_store(const options_credential_store* store)
{
    g_store = store ? *store : options_credential_store{};
}

void options_new(options* o)
{
    *o = {};
    copy_text(o->browser_command, OPTIONS_BROWSER_COMMAND, OPTIONS_TEXT_SIZE - 1);
    copy_text(o->wiki_url, OPTIONS_WIKI_URL, OPTIONS_TEXT_SIZE - 1);
}

void options_load(options* o)
{
    char path[CONFIG_PATH_SIZE];
    get_config_path(OPTIONS_FILE, path);
    ini_ptr file(ini_load(path));
    if (!file) {
        return;
    }
    bool legacy_password = false;
    for (const option_row& row : ROWS) {
        const char* value = ini_get(file.get(), nullptr, row.key);
        if (!value) {
            continue;
        }
        switch (row.text) {
        case TEXT_NONE: {
            int32_t v = 0;
            if (parse_int(value, &v) && v >= row.min && v <= row.max) {
                o->*row.field = v;
            }
            break;
        }
        case TEXT_BROWSER:
            copy_text(o->browser_command, value, OPTIONS_TEXT_SIZE - 1);
            break;
        case TEXT_USERNAME:
            copy_text(o->username, value, OPTIONS_USERNAME_LENGTH);
            break;
        case TEXT_PASSWORD:
            copy_text(o->password, value, OPTIONS_LOGIN_SIZE - 1);
            legacy_password = true;
            break;
        }
    }
    file.reset();
    char stored[OPTIONS_LOGIN_SIZE] = {};
    if (g_store.get && o->username[0] && g_store.get(o->username, stored) == 1) {
        stored[OPTIONS_LOGIN_SIZE - 1] = 0;
        copy_text(o->password, stored, OPTIONS_LOGIN_SIZE - 1);
    }
    std::memset(stored, 0, sizeof stored);
    if (legacy_password) {
        options_save(o);                     // the password leaves the file at once
    }
}

int options_format(const options* o, char* out, int size)
{
    std::string text;
    text.reserve(8192);
    char number[16];
    for (const option_row& row : ROWS) {
        text.append(row.before);
        text.append(row.key);
        text.append(" = ");
        if (row.text == TEXT_NONE) {
            std::snprintf(number, sizeof number, "%d", o->*row.field);
            text.append(number);
        } else {
            append_text(&text, row_text(o, row.text));
        }
        text.push_back('\n');
    }
    if (static_cast<int>(text.size()) >= size) {
        return -1;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
    return static_cast<int>(text.size());
}

int options_accepts(const options* o, const int32_t* field, int32_t value)
{
    for (const option_row& row : ROWS)
        if (row.field && &(o->*row.field) == field)
            return value >= row.min && value <= row.max ? 1 : 0;
    return 0;
}

int options_save(const options* o)
{
    std::unique_ptr<char[]> buffer(new char[OPTIONS_BUFFER_SIZE]());
    int length = options_format(o, buffer.get(), OPTIONS_BUFFER_SIZE);
    char path[CONFIG_PATH_SIZE];
    get_config_path(OPTIONS_FILE, path);
    std::unique_ptr<std::FILE, file_closer> f(std::fopen(path, "wb"));
    if (!f || length < 0) {
        log_error("unable to open options.ini file for writing\n");
        return -1;
    }
    if (std::fwrite(buffer.get(), 1, static_cast<size_t>(length), f.get()) != static_cast<size_t>(length) ||
        std::fclose(f.release()) != 0) {
        log_error("unable to open options.ini file for writing\n");
        return -1;
    }
    if (o->remember_password && o->password[0]) {
        if (g_store.put && o->username[0]) {
            g_store.put(o->username, o->password);
        }
    } else if (!o->remember_password && g_store.remove && o->username[0]) {
        g_store.remove(o->username);
    }
    return 0;
}

void options_set_defaults(options* o)
{
    options kept = *o;
    options_new(o);
    o->last_world = kept.last_world;
    std::memcpy(o->username, kept.username, sizeof o->username);
    std::memcpy(o->password, kept.password, sizeof o->password);
    o->thick_walls = kept.thick_walls;
    std::memset(kept.password, 0, sizeof kept.password);
}

// The plain behaviour: the default preset with every addition of the client
// turned off; the browser, the wiki, the world and the remembered login stay.
void options_set_vanilla(options* o)
{
    options kept = *o;
    options_set_defaults(o);
    std::memcpy(o->browser_command, kept.browser_command, sizeof o->browser_command);
    std::memcpy(o->wiki_url, kept.wiki_url, sizeof o->wiki_url);
    std::memset(kept.password, 0, sizeof kept.password);
    o->idle_logout = 1;
    o->rename_herblaw_items = 0;
    o->mouse_wheel = 0;
    o->middle_click_camera = 0;
    o->zoom_camera = 0;
    o->tab_respond = 0;
    o->option_numbers = 0;
    o->transaction_menus = 0;
    o->offer_x = 0;
    o->last_offer_x = 0;
    o->hold_to_buy = 0;
    o->flicker = 1;
    o->ran_target_fps = 50;
    o->ui_scale = 0;
    o->anti_alias = 0;
    o->number_commas = 0;
    o->condense_item_amounts = 0;
    o->ground_item_text = 0;
    o->distant_animation = 0;
    o->tga_sprites = 0;
    o->bank_multi_withdraw = 0;
    o->escape_clears_input = 0;
    o->scroll_drag_outside = 0;
}
