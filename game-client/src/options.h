// The player's preferences: one record, read from "options.ini" at start-up
// and written back by the login (remembered names) and the options window.
// Most fields are 0/1 switches; the file key of each field is its name.
#pragma once

#include <cstdint>

constexpr int OPTIONS_TEXT_SIZE = 255;       // browser_command, wiki_url: 254 characters
constexpr int OPTIONS_LOGIN_SIZE = 21;       // username, password: 20 characters
constexpr int OPTIONS_USERNAME_LENGTH = 12;  // longest user name the login takes

struct options {
    // archives and the world list
    int32_t members = 1;
    int32_t fatigue = 0;
    int32_t version_config = 55;
    int32_t version_maps = 33;
    int32_t version_entity = 13;
    int32_t version_media = 33;
    int32_t version_models = 16;
    int32_t version_textures = 17;
    int32_t version_sounds = 1;
    int32_t last_world = 0;              // entry of worlds.cfg
    int32_t max_quests = 23;
    int32_t max_skills = 16;
    int32_t registration = 0;
    int32_t idle_logout = 0;
    // login
    int32_t remember_username = 0;
    int32_t remember_password = 0;
    // extras
    int32_t diversify_npcs = 0;
    int32_t rename_herblaw_items = 1;
    char browser_command[OPTIONS_TEXT_SIZE] = {};   // program and arguments, "%s" the URL
    char wiki_url[OPTIONS_TEXT_SIZE] = {};          // no key; "%s" the page
    char username[OPTIONS_LOGIN_SIZE] = {};
    char password[OPTIONS_LOGIN_SIZE] = {};         // memory only, never in the file
    // controls
    int32_t mouse_wheel = 1;
    int32_t middle_click_camera = 25;    // -100..100, camera turn per dragged pixel
    int32_t zoom_camera = 1;
    int32_t tab_respond = 1;
    int32_t option_numbers = 1;
    int32_t compass_menu = 0;
    int32_t transaction_menus = 1;
    int32_t offer_x = 1;
    int32_t last_offer_x = 1;
    int32_t wiki_lookup = 0;
    int32_t combat_style_always = 0;
    int32_t hold_to_buy = 1;
    int32_t touch_vertical_drag = 33;    // -100..100, no effect on this platform
    int32_t touch_pinch = 50;            // -100..100, no effect on this platform
    int32_t touch_menu_delay = 350;      // milliseconds, 80..2000, no effect on this platform
    // display
    int32_t lowmem = 0;
    int32_t interlace = 0;
    int32_t flicker = 0;
    int32_t fog_of_war = 1;
    int32_t ran_target_fps = 10;         // 0..50
    int32_t display_fps = 0;
    int32_t ui_scale = 1;
    int32_t anti_alias = 1;
    int32_t field_of_view = 360;         // 0..880
    int32_t show_roofs = 1;
    int32_t number_commas = 1;
    int32_t remaining_experience = 0;
    int32_t total_experience = 0;
    int32_t experience_drops = 0;
    int32_t inventory_count = 0;
    int32_t condense_item_amounts = 1;
    int32_t certificate_items = 0;       // the file can only turn it off
    int32_t wilderness_warning = 1;
    int32_t status_bars = 0;
    int32_t ground_item_models = 0;      // the file can only turn it off
    int32_t ground_item_text = 1;
    int32_t distant_animation = 1;
    int32_t tga_sprites = 1;
    // bank
    int32_t bank_multi_withdraw = 1;     // no key
    int32_t bank_search = 0;
    int32_t bank_capacity = 0;
    int32_t bank_value = 0;
    int32_t bank_expand = 0;
    int32_t bank_scroll = 0;
    int32_t bank_menus = 0;
    int32_t bank_inventory = 0;
    int32_t bank_maintain_slot = 0;
    // interface
    int32_t escape_clears_input = 1;     // no key
    int32_t scroll_drag_outside = 1;     // no key
    int32_t view_randomisation = 0;      // no key: the Map tab turns and zooms a little at random
    int32_t show_hover_tooltip = 0;
    int32_t touch_keyboard_right = 0;
    int32_t thick_walls = 0;             // no key
};

constexpr const char* OPTIONS_FILE = "options.ini";
constexpr const char* OPTIONS_BROWSER_COMMAND = "xdg-open %s";
constexpr const char* OPTIONS_WIKI_URL = "https://wiki.duskhaven.invalid/w/%s";

// Sets every field to its default.
void options_new(options* o);

// Reads options.ini from the current directory over the fields it names; a
// file that cannot be read leaves the record as it is, silently. A password
// found in the file serves this run and the file is rewritten without it.
void options_load(options* o);

// Writes options.ini in the current directory; hands a remembered password
// to the credential store (when there is one) instead of the file. Returns 0,
// or -1 when the file cannot be written (logged).
int options_save(const options* o);

// 1 when the file reader would take `value` for the options field at
// `field` (a field of `o`), else 0.
int options_accepts(const options* o, const int32_t* field, int32_t value);

// The two presets of the confirm dialog.
void options_set_defaults(options* o);
void options_set_vanilla(options* o);

// Formats the file's text into out (size bytes); returns its length, or -1
// when it does not fit.
int options_format(const options* o, char* out, int size);

// A platform store of remembered passwords. This platform has none, so no
// password is remembered unless a store is installed (the tests install one).
struct options_credential_store {
    // 1 and the password in out (OPTIONS_LOGIN_SIZE bytes) when one is kept for user
    int (*get)(const char* user, char* out) = nullptr;
    void (*put)(const char* user, const char* password) = nullptr;
    void (*remove)(const char* user) = nullptr;
};

// Installs a store (null: none); the store is used by load and save.
void options_set_credential_store(const options_credential_store* store);
