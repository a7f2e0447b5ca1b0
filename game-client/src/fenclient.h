// The client record and the client game's entry points.
//
// One `fenclient` record, held by `main` for the life of the process, keeps
// all of the client's state. Its fields come in groups, in a fixed order; each
// group is marked by a heading comment and belongs to one part of the game
// (the platform layer, input, the loop, loading, the login screen, the
// connection, the world view, the interface...). Add a new group's fields
// under their own heading so that parallel changes stay apart.
//
// The functions are grouped below by the file that defines them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine_services.h"

struct SDL_Window;
struct SDL_Surface;
struct SDL_Cursor;

struct options;
struct packet_stream;
struct surface;
struct scene;
struct world;
struct game_model;
struct panel;
struct game_character;
struct menu_item;

// ---- limits of the record's fixed tables ----
constexpr int FENCLIENT_MAX_OBJECTS = 1500;
constexpr int FENCLIENT_MAX_WALL_OBJECTS = 500;
constexpr int FENCLIENT_MAX_SERVER_PLAYERS = 2000;
constexpr int FENCLIENT_MAX_KNOWN_PLAYERS = 500;
constexpr int FENCLIENT_MAX_SERVER_NPCS = 5000;
constexpr int FENCLIENT_MAX_KNOWN_NPCS = 500;
constexpr int FENCLIENT_MAX_GROUND_ITEMS = 5000;
constexpr int FENCLIENT_MAX_FRIENDS = 200;
constexpr int FENCLIENT_MAX_IGNORES = 100;
constexpr int FENCLIENT_MAX_INVENTORY = 30;
constexpr int FENCLIENT_MAX_BANK = 256;
constexpr int FENCLIENT_MAX_SHOP = 256;
constexpr int FENCLIENT_MAX_OFFER = 14;             // trade and duel entries a side
constexpr int FENCLIENT_MAX_OPTION_MENU = 5;
constexpr int FENCLIENT_MAX_TILE_BUBBLES = 50;
constexpr int FENCLIENT_MAX_OVERHEAD = 50;          // overhead texts, action bubbles, health bars
constexpr int FENCLIENT_MAX_GAME_MODELS = 5000;     // model numbers 0..4999
constexpr int FENCLIENT_MAX_CLICKS = 8192;          // recorded presses
constexpr int FENCLIENT_FRAME_SAMPLES = 10;
constexpr int FENCLIENT_MAX_SKILLS = 18;
constexpr int FENCLIENT_MAX_PRAYERS = 50;
constexpr int FENCLIENT_MAX_QUESTS = 50;
constexpr int FENCLIENT_MAX_ROUTE = 8000;
constexpr int FENCLIENT_SOUND_SAMPLES = 51200;      // 6.4 s at 8 kHz
constexpr int FENCLIENT_MAX_PACKET = 5000;          // bytes of one incoming message

constexpr int FENCLIENT_SHORT_TEXT = 20;            // typed short text, user names
constexpr int FENCLIENT_LONG_TEXT = 80;             // typed private message
constexpr int FENCLIENT_AMOUNT_TEXT = 14;           // typed amount
constexpr int FENCLIENT_RECENT_MESSAGES = 5;        // lines the All tab shows
constexpr int FENCLIENT_RECENT_MESSAGE_SIZE = 255;

// ---- sprite slots: the surface holds 4000; the first slot of each range ----
constexpr int FENCLIENT_SPRITE_SLOTS = 4000;
constexpr int SPRITE_ANIMATION = 0;                 // 27 slots per animation
constexpr int SPRITE_ANIMATION_SLOTS = 27;
constexpr int SPRITE_MINIMAP = 1999;
constexpr int SPRITE_MEDIA = 2000;
constexpr int SPRITE_UTIL = ENGINE_SPRITE_UTIL;     // 2100
constexpr int SPRITE_ITEM = ENGINE_SPRITE_ITEM;     // 2150
constexpr int SPRITE_LOGIN_BACKGROUND = 3150;
constexpr int SPRITE_PROJECTILE = 3160;
constexpr int SPRITE_TEXTURE = 3210;                // scratch slot for one texture
constexpr int SPRITE_TEXTURE_WORLD = 3220;
constexpr int SPRITE_LOGO = 3999;

// ---- default window ----
constexpr int FENCLIENT_WIDTH = 512;
constexpr int FENCLIENT_HEIGHT = 346;
constexpr int FENCLIENT_DEFAULT_PORT = 43594;

// Clock and sleep of the run loop; the platform's by default, a test's fakes
// otherwise.
using fenclient_clock_fn = uint32_t (*)(fenclient* fen);          // milliseconds
using fenclient_sleep_fn = void (*)(fenclient* fen, int milliseconds);

// ---- the optional extras (custom/): hooks they register from the entry ----
// The core never calls into custom/ itself: it calls these, each only while
// its option is on; a null hook keeps the plain behaviour.
struct fenclient_extras {
    void (*config_loaded)(int members) = nullptr;           // item names after loading
    int (*npc_type)(int type, int server_index) = nullptr;  // the look of a new NPC
    int (*ground_item_colour)(int item_id) = nullptr;       // label colour, 0 none
    void (*login_screen_presented)() = nullptr;             // after each login-screen frame
};
extern fenclient_extras fenclient_extra_hooks;

// ---- the Additional options window's bindings (ui/additional_options) ----
constexpr int OPTION_BINDING_CONTROLS = 50;         // controls a tab holds
constexpr int OPTION_KIND_NONE = -1;                // a label
constexpr int OPTION_KIND_NUMBER = 1;               // a number input
constexpr int OPTION_KIND_CHECKBOX = 2;
struct option_binding {
    int32_t* option_fields[OPTION_BINDING_CONTROLS] = {};   // per control, the options field
    int8_t kinds[OPTION_BINDING_CONTROLS] = {};             // per control, OPTION_KIND_*
};

// An unpacked archive read whole into memory.
struct fenclient_archive {
    std::unique_ptr<uint8_t[]> data;
    size_t length = 0;
};

// ---- world view: things placed in the loaded region (region tiles) ----

// A scenery object.
struct object_instance {
    int16_t x = 0;                             // region tiles
    int16_t y = 0;
    uint16_t id = 0;                           // object definition
    uint8_t direction = 0;                     // 0..7, turned by direction * 32
    game_model* model = nullptr;               // owned; key = table index; null: no model loaded
    uint8_t menu_listed = 0;
};

// A wall object on a tile edge.
struct wall_object_instance {
    game_model* model = nullptr;               // owned; key = 10000 + table index
    int16_t x = 0;                             // region tiles
    int16_t y = 0;
    uint16_t id = 0;                           // wall object definition
    uint8_t direction = 0;                     // 0 along x, 1 along y, 2 and 3 diagonals
    uint8_t menu_listed = 0;
};

// An item lying on a tile.
struct ground_item_instance {
    game_model* model = nullptr;               // owned; always null (items draw as sprites)
    int16_t x = 0;                             // region tiles
    int16_t y = 0;
    int16_t elevation = 0;                     // raised by the object it lies on, world units
    uint16_t id = 0;                           // item definition
    uint8_t menu_listed = 0;
};

// A tile effect (a spell's splash, a smoke puff), aged by the update step.
struct tile_bubble {
    int16_t x = 0;                             // region tiles
    int16_t y = 0;
    uint8_t type = 0;                          // from the server
    uint8_t age = 0;                           // update steps since it came
};

// ---- the trade and duel windows' shared state, and the shop's ----
constexpr int FENCLIENT_SHOP_SLOTS = 40;            // shop slots in use of the 256

// ---- the frame's overlays: queued by the billboard drawers during the
// render, drawn on top of the scene right after it ----
constexpr int FENCLIENT_MAX_LABELS = 128;           // ground item name labels a frame

// An item picture in a bubble above a character. Positions keep their low
// 16 bits: a place left of or above the surface ends up far outside it.
struct action_bubble {
    uint16_t x = 0;                            // surface pixels, centre
    uint16_t y = 0;                            // top of the character
    uint16_t scale = 0;                        // pixels of 256 world units there
    uint16_t item_id = 0;
};

// A character's health bar, 30 pixels wide.
struct health_bar {
    uint16_t x = 0;                            // centre
    uint16_t y = 0;
    uint8_t fill = 0;                          // green pixels, 0..30
};

// A ground item's name over its picture.
struct ground_item_label {
    const char* text = nullptr;                // the item definition's name, not copied
    uint16_t x = 0;                            // centre
    uint16_t y = 0;
    int32_t colour = 0;
};

// Appearance colours by the index a player's record holds.
constexpr int COLOUR_SKIN_COUNT = 5;
constexpr int COLOUR_CLOTHES_COUNT = 15;
constexpr int COLOUR_HAIR_COUNT = 10;
extern const int32_t colour_skin[COLOUR_SKIN_COUNT];
extern const int32_t colour_clothes[COLOUR_CLOTHES_COUNT];
extern const int32_t colour_hair[COLOUR_HAIR_COUNT];

struct fenclient {
    fenclient() = default;
    ~fenclient();   // frees what the record owns (a test's record; the program's lives on)
    fenclient(const fenclient&) = delete;
    fenclient& operator=(const fenclient&) = delete;

    // ---- platform: window and drawing surfaces ----
    SDL_Window* window = nullptr;
    SDL_Surface* window_surface = nullptr;     // the window's own surface
    SDL_Surface* screen = nullptr;             // 32-bit XRGB; its pixels are the framebuffer
    SDL_Cursor* default_cursor = nullptr;      // system arrow
    SDL_Cursor* hand_cursor = nullptr;         // system hand
    uint8_t cursor_is_hand = 0;                // 1 while the hand cursor is set
    struct options* options = nullptr;         // preferences, owned
    int width = 0;                             // window pixels
    int height = 0;
    engine_host host = {};                     // what the engine reads; the surface points here
    fenclient_clock_fn clock = nullptr;        // null: the platform's clock
    fenclient_sleep_fn sleep = nullptr;        // null: the platform's delay

    // ---- keys and mouse ----
    uint8_t key_left = 0;                      // 1 while held
    uint8_t key_right = 0;
    uint8_t key_up = 0;
    uint8_t key_down = 0;
    uint8_t key_page_up = 0;
    uint8_t key_page_down = 0;
    uint8_t key_home = 0;
    uint8_t key_tab = 0;
    uint8_t key_option_numbers[5] = {};        // digits 1 to 5 while the option menu is shown
    uint8_t middle_drag = 0;                   // 1 while the middle button turns the camera
    int middle_drag_x = 0;                     // scaled mouse x at the press
    int middle_drag_camera = 0;                // camera_angle at the press
    uint32_t middle_drag_ticks = 0;            // ms of the latest sample
    int middle_drag_sample_x = 0;              // scaled mouse x of the latest sample
    int camera_spin = 0;                       // spin speed left at release
    int mouse_scroll = 0;                      // wheel steps of this frame
    int mouse_idle_ticks = 0;                  // update steps without mouse input
    int mouse_x = 0;                           // surface pixels
    int mouse_y = 0;
    int mouse_button_held = 0;                 // 0 none, 1 left, 2 right
    int mouse_button_down = 0;                 // pressed this update step
    int last_mouse_click = 0;                  // the click handed to this frame's panels
    int mouse_hold_repeats = 0;
    int mouse_hold_ticks = 0;

    // ---- press ring ----
    int32_t click_x[FENCLIENT_MAX_CLICKS] = {};   // window pixels, unscaled
    int32_t click_y[FENCLIENT_MAX_CLICKS] = {};
    int click_head = 0;                        // next slot

    // ---- walking (fenclient_walk.cpp) ----
    int walk_marker_timer = 0;                 // update steps; < 0 after a plain walk
    int walk_marker_x = 0;                     // surface pixels where the mouse was
    int walk_marker_y = 0;
    int32_t walk_path_x[FENCLIENT_MAX_ROUTE] = {};   // the last route, region tiles: goal first
    int32_t walk_path_y[FENCLIENT_MAX_ROUTE] = {};

    // ---- timing ----
    int loading_step = 0;                      // 1 to load, 2 loading, 0 done
    uint32_t frame_times[FENCLIENT_FRAME_SAMPLES] = {};   // ms; 0 no sample
    int stop_timeout = 0;                      // passes left to an orderly stop; < 0 return
    int fps = 0;
    int target_frame_ms = 0;

    // ---- typed text ----
    char input_text_current[FENCLIENT_SHORT_TEXT + 1] = {};
    char input_text_final[FENCLIENT_SHORT_TEXT + 1] = {};
    char input_pm_current[FENCLIENT_LONG_TEXT + 1] = {};
    char input_pm_final[FENCLIENT_LONG_TEXT + 1] = {};
    char offer_x_input[FENCLIENT_AMOUNT_TEXT + 1] = {};
    int offer_x_amount = 0;

    // ---- login gate ----
    int world_full_timer = 0;                  // update steps until a login may be tried again
    int reconnect_attempts = 0;

    // ---- social ----
    panel* panel_social = nullptr;
    int social_input = 0;
    int control_social_list = 0;
    int friend_list_count = 0;
    int64_t friend_list[FENCLIENT_MAX_FRIENDS] = {};
    int32_t friend_list_online[FENCLIENT_MAX_FRIENDS] = {};
    int ignore_list_count = 0;
    int64_t ignore_list[FENCLIENT_MAX_IGNORES] = {};
    uint8_t settings_camera_auto = 0;
    uint8_t settings_block_chat = 0;
    uint8_t settings_block_private = 0;
    uint8_t settings_block_trade = 0;
    uint8_t settings_block_duel = 0;
    uint8_t settings_mouse_button_one = 0;
    uint8_t settings_sound_disabled = 0;

    // ---- connection ----
    struct packet_stream* packet_stream = nullptr;   // null before the first login
    int64_t keep_alive_time = 0;               // ms
    uint8_t incoming_packet[FENCLIENT_MAX_PACKET] = {};

    // ---- session ----
    char session_username[FENCLIENT_SHORT_TEXT + 1] = {};
    char session_password[FENCLIENT_SHORT_TEXT + 1] = {};

    // ---- media ----
    int sprite_media = 0;
    int sprite_util = 0;
    int sprite_item = 0;
    int sprite_login_background = 0;
    int sprite_projectile = 0;
    int sprite_texture = 0;
    int sprite_texture_world = 0;
    struct surface* surface = nullptr;
    struct scene* scene = nullptr;
    struct world* world = nullptr;
    int scene_sprite_count = 0;
    game_model* game_models[FENCLIENT_MAX_GAME_MODELS] = {};   // owned
    fenclient_archive maps_archive;            // the world reads these four
    fenclient_archive maps_members_archive;
    fenclient_archive landscape_archive;
    fenclient_archive landscape_members_archive;

    // ---- login screen ----
    panel* panel_login_welcome = nullptr;
    panel* panel_login_new_user = nullptr;
    panel* panel_login_existing_user = nullptr;
    int control_login_new_user = 0;
    int control_login_existing_user = 0;
    int control_login_options = 0;
    int control_login_worlds = 0;
    int control_login_new_user_ok = 0;
    int control_login_status = 0;
    int control_login_status2 = -1;            // small layout only
    int control_login_username = 0;
    int control_login_password = 0;
    int control_login_ok = 0;
    int control_login_cancel = 0;
    int login_screen = 0;                      // 0 welcome, 1 new user, 2 existing user, 4 worlds
    char login_username[FENCLIENT_SHORT_TEXT + 1] = {};
    char login_password[FENCLIENT_SHORT_TEXT + 1] = {};
    int64_t session_id = 0;
    uint8_t logged_in = 0;                     // 0 login screen, 1 in game

    // ---- chat (ui/chat.cpp) ----
    panel* panel_message_tabs = nullptr;       // the message area's panel, made once
    int control_chat_input = 0;
    int control_chat_history = 0;
    int control_quest_history = 0;
    int control_private_history = 0;
    int32_t message_tab_flash[4] = {};         // update steps left of a tab label's flashing
    char recent_messages[FENCLIENT_RECENT_MESSAGES][FENCLIENT_RECENT_MESSAGE_SIZE] = {};   // newest first
    int32_t recent_message_timers[FENCLIENT_RECENT_MESSAGES] = {};   // update steps of the All tab left

    // ---- status ----
    int tick = 0;                              // update steps since start
    int system_update = 0;
    int combat_style = 0;
    int logout_timeout = 0;                    // update steps
    int combat_timeout = 0;                    // update steps

    // ---- entities ----
    int object_count = 0;
    int wall_object_count = 0;
    int32_t appearance_requests[FENCLIENT_MAX_KNOWN_PLAYERS] = {};
    game_character* server_players[FENCLIENT_MAX_SERVER_PLAYERS] = {};
    int known_player_count = 0;
    game_character* known_players[FENCLIENT_MAX_KNOWN_PLAYERS] = {};
    int known_player_count_prev = 0;
    game_character* known_players_prev[FENCLIENT_MAX_KNOWN_PLAYERS] = {};
    int local_player_index = 0;
    game_character* local_player = nullptr;
    game_character* server_npcs[FENCLIENT_MAX_SERVER_NPCS] = {};
    int known_npc_count = 0;
    game_character* known_npcs[FENCLIENT_MAX_KNOWN_NPCS] = {};
    int known_npc_count_prev = 0;
    game_character* known_npcs_prev[FENCLIENT_MAX_KNOWN_NPCS] = {};
    int ground_item_count = 0;
    // the world view's tables (message handlers fill them; a region load shifts them)
    object_instance objects[FENCLIENT_MAX_OBJECTS] = {};
    wall_object_instance wall_objects[FENCLIENT_MAX_WALL_OBJECTS] = {};
    ground_item_instance ground_items[FENCLIENT_MAX_GROUND_ITEMS] = {};

    // ---- overlays, camera and region ----
    uint8_t is_sleeping = 0;
    int rotate_match_ticks = 0;
    int sleep_marker_sent = 0;
    int sleep_fatigue = 0;
    uint8_t roofs_hidden = 0;
    int camera_direction = 0;                  // 0..7
    int camera_angle = 0;                      // 256 a turn
    int camera_zoom = 0;                       // world units
    uint8_t in_wilderness = 0;
    int world_info_pending = 0;
    int world_offset_x = 0;
    int world_offset_y = 0;
    int world_plane = 0;
    int plane_rows = 0;
    int region_origin_x = 0;
    int region_origin_y = 0;
    int local_tile_x = 0;
    int local_tile_y = 0;
    int loaded_plane = 0;
    int death_screen_timer = 0;
    // the world view's region bounds and tile effects
    int region_inner_min_x = 0;                // map tiles of the loaded region's inner square
    int region_inner_min_y = 0;
    int region_inner_max_x = 0;
    int region_inner_max_y = 0;
    int tile_bubble_count = 0;
    tile_bubble tile_bubbles[FENCLIENT_MAX_TILE_BUBBLES] = {};
    const char* sleep_message = nullptr;       // extra line of the sleep screen, null none

    // ---- in-game view: camera, object animation, the frame's queues ----
    int camera_x = 0;                          // world units looked at, eased toward the player
    int camera_y = 0;
    int camera_rotation_ticks = 0;             // update steps of the automatic camera's turn
    int animation_tick = 0;                    // update steps since the last frame advance, 0..5
    int fire_frame = 0;                        // 0..2
    int torch_frame = 0;                       // 0..3
    int claw_frame = 0;                        // 0..4
    int fire_frame_shown = 0;                  // the frame the object models show
    int torch_frame_shown = 0;
    int claw_frame_shown = 0;
    int wilderness_warning_state = 0;          // 0 not warned, 1 warning due, 2 warned or inside
    int overhead_message_count = 0;
    int overhead_message_x[FENCLIENT_MAX_OVERHEAD] = {};          // centre, surface pixels
    int overhead_message_y[FENCLIENT_MAX_OVERHEAD] = {};          // top
    int overhead_message_half_width[FENCLIENT_MAX_OVERHEAD] = {}; // at most 150
    int overhead_message_height[FENCLIENT_MAX_OVERHEAD] = {};     // extra height of wrapped lines
    const char* overhead_message_text[FENCLIENT_MAX_OVERHEAD] = {}; // the character's own text
    int action_bubble_count = 0;
    action_bubble action_bubbles[FENCLIENT_MAX_OVERHEAD] = {};
    int health_bar_count = 0;
    health_bar health_bars[FENCLIENT_MAX_OVERHEAD] = {};
    int ground_item_label_count = 0;
    ground_item_label ground_item_labels[FENCLIENT_MAX_LABELS] = {};
    // read by the update step and the frame; their panels set them
    int ui_tab = 0;                            // 0 none, 1 inventory, 2 map ... 6 options
    int ui_tab_min_x = 0;                      // the open tab's rectangle, bounds included;
    int ui_tab_max_x = 0;                      // its drawer writes it every frame
    int ui_tab_min_y = 0;
    int ui_tab_max_y = 0;
    int minimap_rotation_offset = 0;           // added to the map's angle, -6..6
    int minimap_zoom_offset = 0;               // added to its zoom, -11..11
    int message_tab = 0;                       // 0 the chat, else the history shown
    int64_t private_message_target = 0;        // base 37 name of the last private message
    game_character* attack_target = nullptr;   // the character attacked last from the menu

    // ---- interface ----
    // the right-click menu (ui/menu.cpp): this frame's entries and the box
    uint8_t menu_open = 0;                     // the "Choose option" box is open
    int menu_count = 0;                        // entries added this frame
    int menu_capacity = 0;                     // entries both arrays hold
    int* menu_order = nullptr;                 // display order, indices into menu_items
    menu_item* menu_items = nullptr;           // in the order they were added
    int menu_x = 0;                            // the open box, surface pixels
    int menu_y = 0;
    int menu_width = 0;
    int menu_height = 0;
    int inventory_item_count = 0;
    int32_t inventory_items[FENCLIENT_MAX_INVENTORY] = {};
    int32_t inventory_amounts[FENCLIENT_MAX_INVENTORY] = {};
    int32_t inventory_equipped[FENCLIENT_MAX_INVENTORY] = {};
    int selected_item = 0;
    char selected_item_name[80] = {};
    uint8_t* quest_complete = nullptr;         // one byte per quest
    int32_t skill_current[FENCLIENT_MAX_SKILLS] = {};
    int32_t skill_base[FENCLIENT_MAX_SKILLS] = {};
    int32_t skill_experience[FENCLIENT_MAX_SKILLS] = {};   // quarter points
    int quest_points = 0;
    int fatigue = 0;
    int32_t equipment_bonuses[5] = {};
    panel* panel_login_worldlist = nullptr;
    int control_login_worldlist = 0;
    int control_login_worldlist_back = 0;
    panel* panel_quests = nullptr;             // the stats tab's quest list
    int control_quest_list = 0;
    panel* panel_magic = nullptr;
    int control_magic_list = 0;
    int selected_spell = 0;
    uint8_t prayers_on[FENCLIENT_MAX_PRAYERS] = {};
    // the stats, spellbook and friends tabs (ui/stats, ui/magic, ui/social)
    int stats_tab = 0;                         // 0 skills; tall 1 quests; short 1 gear, 2 quests
    int magic_tab = 0;                         // 0 magic, 1 prayers
    int social_tab = 0;                        // 0 friends, 1 ignore
    fenclient_archive sounds_archive;          // members worlds outside low-memory mode
    int16_t sound_pcm[FENCLIENT_SOUND_SAMPLES] = {};

    // ---- dialogs ----
    panel* panel_appearance = nullptr;
    uint8_t show_appearance_panel = 0;
    int appearance_head = 0;
    int appearance_type = 0;
    int appearance_body = 0;
    int appearance_hair_colour = 0;
    int appearance_top_colour = 0;
    int appearance_skin_colour = 0;
    int appearance_bottom_colour = 0;
    // the design panel's controls (ui/design)
    int control_appearance_head_left = 0;
    int control_appearance_head_right = 0;
    int control_appearance_hair_left = 0;
    int control_appearance_hair_right = 0;
    int control_appearance_gender_left = 0;
    int control_appearance_gender_right = 0;
    int control_appearance_top_left = 0;
    int control_appearance_top_right = 0;
    int control_appearance_skin_left = 0;
    int control_appearance_skin_right = 0;
    int control_appearance_bottom_left = 0;
    int control_appearance_bottom_right = 0;
    int control_appearance_accept = 0;
    uint8_t option_menu_shown = 0;
    int option_menu_count = 0;
    char option_menu_entries[FENCLIENT_MAX_OPTION_MENU][255] = {};
    uint8_t server_message_shown = 0;
    int server_message_large = 0;
    char server_message[4096] = {};
    uint8_t bank_shown = 0;
    int bank_item_count = 0;
    int32_t bank_items[FENCLIENT_MAX_BANK] = {};
    int32_t bank_amounts[FENCLIENT_MAX_BANK] = {};
    int bank_capacity = 0;
    int bank_selected_slot = 0;
    int bank_selected_item = 0;
    uint8_t bank_search_active = 0;            // the bank's search box has the keyboard
    uint8_t shop_shown = 0;
    uint8_t offer_x_shown = 0;                 // the amount entry is open
    uint8_t confirm_shown = 0;
    uint8_t show_additional_options = 0;
    int additional_options_tab = 0;
    panel* additional_options[4] = {};
    option_binding additional_option_bindings[4] = {};   // the tabs' controls (ui/additional_options)
    uint8_t social_input_open = 0;             // a friends or ignore input box is open
    // the experience drops (ui/status)
    int experience_drop_count = 0;             // drops in use, 0..100
    int experience_drop_skill[100] = {};       // skill index
    int experience_drop_amount[100] = {};      // quarter points gained
    float experience_drop_y[100] = {};         // surface pixels
    float experience_drop_speed[100] = {};     // upward pixels a frame
    uint8_t wiki_mode = 0;
    // the server's state of the windows (the windows draw from these)
    uint8_t welcome_shown = 0;
    uint32_t welcome_last_address = 0;         // address of the last login
    int welcome_days_ago = 0;
    char* welcome_last_host = nullptr;         // malloc'd by the welcome box; freed by a new welcome
    int shop_items[FENCLIENT_MAX_SHOP] = {};   // -1 empty
    int shop_stock[FENCLIENT_MAX_SHOP] = {};
    int shop_price_delta[FENCLIENT_MAX_SHOP] = {};
    int shop_sell_modifier = 0;
    int shop_buy_modifier = 0;
    int shop_selected_index = -1;
    int shop_selected_item = -2;
    uint8_t trade_shown = 0;
    uint8_t trade_confirm_shown = 0;
    uint8_t duel_shown = 0;
    uint8_t duel_confirm_shown = 0;
    char transaction_partner_name[24] = {};
    int transaction_own_count = 0;
    int transaction_partner_count = 0;
    int32_t transaction_partner_items[FENCLIENT_MAX_OFFER] = {};
    int32_t transaction_partner_amounts[FENCLIENT_MAX_OFFER] = {};
    int transaction_own_accepted = 0;
    int transaction_partner_accepted = 0;
    uint8_t duel_option_no_retreat = 0;
    uint8_t duel_option_no_magic = 0;
    uint8_t duel_option_no_prayer = 0;
    uint8_t duel_option_no_weapons = 0;
    int64_t confirm_partner_name_hash = 0;     // base 37
    int confirm_partner_count = 0;
    int32_t confirm_partner_items[FENCLIENT_MAX_OFFER] = {};
    int32_t confirm_partner_amounts[FENCLIENT_MAX_OFFER] = {};
    int confirm_own_count = 0;
    int32_t confirm_own_items[FENCLIENT_MAX_OFFER] = {};
    int32_t confirm_own_amounts[FENCLIENT_MAX_OFFER] = {};
    int transaction_confirm_accepted = 0;

    // ---- windows: the dialog boxes (ui/dialogs) ----
    const char* confirm_line1 = nullptr;       // set by the opener, not owned
    const char* confirm_line2 = nullptr;
    int confirm_kind = 0;                      // 2 reset to defaults, 3 reset to vanilla
    int server_message_page = 0;               // 0 or 1; narrow surfaces only
    char server_message_second_page[4096] = {};   // the long message's rest

    // ---- windows: the amount entry's owners (what a typed amount moves) ----
    int offer_x_item = 0;                      // item id
    int offer_x_max = 0;                       // largest amount the entry may move
    int bank_offer_x_mode = 0;                 // 1 withdraw, 2 deposit
    int transaction_offer_x_mode = 0;          // 0 add to the own offer, 1 take from it
    int bank_last_deposit_x = 0;               // last typed amounts, 0 none
    int bank_last_withdraw_x = 0;
    int transaction_last_x = 0;

    // ---- windows: the bank (ui/bank) ----
    int bank_view_count = 0;                   // banked entries, then carried ones not banked
    int32_t bank_view_items[FENCLIENT_MAX_BANK] = {};
    int32_t bank_view_amounts[FENCLIENT_MAX_BANK] = {};   // 0 for an item only carried
    int bank_page = 0;                         // page mode: 0..3
    int bank_scroll_row = 0;                   // scroll mode: first row shown
    uint32_t bank_scroll_step_time = 0;        // ms of the last arrow step
    uint8_t bank_scroll_dragging = 0;          // the thumb is being dragged
    int bank_visible_rows = 0;                 // rows of cells shown, written every frame

    // ---- windows: trade and duel (ui/transaction) ----
    int32_t transaction_own_items[FENCLIENT_MAX_OFFER] = {};
    int32_t transaction_own_amounts[FENCLIENT_MAX_OFFER] = {};
    int transaction_hover_item = -1;           // item id under the mouse in an offer grid
    int transaction_tab = 0;                   // small layouts: 0 own, 1 partner's, 2 duel rules

    // ---- server address ----
    char server_host[64] = {};
    int server_port = 0;
    char server_rsa_exponent[512] = {};
    char server_rsa_modulus[512] = {};
};

// ---- fenclient.cpp: the record, start-up and the command line ----

// Fills the record with its defaults; creates the options record and reads
// the options file into it.
void fenclient_new(fenclient* fen);

// Applies the command line (argv[0] the program name): a non-empty first word
// sets the members option ("members" exactly) or clears it, a second word is
// the host (cut to 63 characters), a third the port (digits as by atoi). A
// host without a port takes the default port.
void fenclient_read_arguments(fenclient* fen, int argc, char** argv);

// Seeds the client's generator and builds the engine's tables and the stats
// tables, once, before the record exists.
void fenclient_build_tables();

// The program: builds the engine tables, the record, the window and the
// surface, then runs the loop. Returns the process status.
int fenclient_main(int argc, char** argv);

// Creates the surface over the framebuffer, with the client's sprite slots.
void fenclient_create_surface(fenclient* fen);

// After the framebuffer was (re)made: points the surface and the scene at it,
// sizes them and re-creates and re-centres the panels that depend on the size.
void fenclient_screen_changed(fenclient* fen);

// Places the size-dependent panels by their draw offsets.
void fenclient_place_panels(fenclient* fen);

// Decodes the sound "<name>.pcm" of the sounds archive into sound_pcm (cut at
// its size); returns the sample count, 0 when there is no such sound.
int fenclient_decode_sound(fenclient* fen, const char* name);

// ---- fenclient_loop.cpp: the run loop, the update step and the frame ----

// Local state of one run of the loop, kept across passes.
struct fenclient_loop_state {
    int accumulator = 0;        // 0..255
    int ratio = 256;            // update steps per frame, in 256ths
    int ring_index = 0;
    int last_sleep = 1;         // ms
    int fps_value = 0;
};

void fenclient_run(fenclient* fen);
// One pass of the loop after the first; returns 0 when the loop ends.
int fenclient_run_pass(fenclient* fen, fenclient_loop_state* state);
void fenclient_update(fenclient* fen);
void fenclient_draw(fenclient* fen);
void fenclient_reset_timings(fenclient* fen);
void fenclient_set_target_fps(fenclient* fen, int fps);
void fenclient_stop(fenclient* fen);
void fenclient_start(fenclient* fen);
uint32_t fenclient_now(fenclient* fen);
void fenclient_sleep(fenclient* fen, int milliseconds);
// The strip along the bottom edge of the login and design screens.
void fenclient_draw_bottom_bar(fenclient* fen);

// ---- fenclient_input.cpp: keyboard and mouse ----

// The 95 characters a text buffer takes ("A" is held twice).
extern const char FENCLIENT_TYPABLE[];
bool fenclient_is_typable(int character);

void fenclient_key_pressed(fenclient* fen, int code, int character);
void fenclient_key_released(fenclient* fen, int code);
void fenclient_panel_key_press(fenclient* fen, int character);
void fenclient_mouse_moved(fenclient* fen, int x, int y);
void fenclient_mouse_pressed(fenclient* fen, int x, int y, int button);
void fenclient_mouse_released(fenclient* fen, int x, int y, int button);
void fenclient_record_click(fenclient* fen, int x, int y);

// Adds one character to a typed amount by the amount rules; returns whether
// it was taken.
bool fenclient_amount_add_char(char* amount, int size, int character);
// The value of a typed amount ("1.5k" 1500, "12m" 12000000); computed in 64
// bits, an amount past 2147483647 gives -1.
int fenclient_parse_amount(const char* amount);

// ---- fenclient_archive.cpp: finding and reading the archives ----

// Reads an archive from the first place that holds it ("./cache/", the user's
// data folder, the system's) and unpacks it, drawing the progress screen at
// `percent` with the description. Ends the program with status 1 when the
// archive is found nowhere, is shorter than its header says or does not
// unpack.
fenclient_archive fenclient_read_archive(fenclient* fen, const char* name, const char* description,
                                         int percent);
// The paths tried for an archive, in order; returns how many were written.
int fenclient_archive_paths(const char* name, char paths[][260], int max_paths);

// ---- fenclient_load.cpp: the progress screen, the loaders, the game start ----

void fenclient_draw_loading_progress(fenclient* fen, int percent, const char* text);
void fenclient_load_library(fenclient* fen);
void fenclient_load_config(fenclient* fen);
void fenclient_load_media(fenclient* fen);
void fenclient_load_entities(fenclient* fen);
void fenclient_load_textures(fenclient* fen);
void fenclient_load_models(fenclient* fen);
void fenclient_load_maps(fenclient* fen);
// Hands the map and landscape archives to the world.
void fenclient_attach_maps(fenclient* fen);
void fenclient_load_sounds(fenclient* fen);
// fenclient_start_game (engine_services.h) loads the rest and builds the game.

// ---- fenclient_update.cpp: the in-game update step and the camera ----

// One update step in game: dialogs' input, the server's messages, the timers,
// the characters' steps, the camera, the frame's click, zoom and animation.
void fenclient_update_game(fenclient* fen);
// 1 when the camera may look from that direction (no indoor tile between).
int fenclient_camera_direction_free(fenclient* fen, int direction);
// The automatic camera's choice of direction, once a frame.
void fenclient_auto_rotate_camera(fenclient* fen);
void fenclient_update_camera_zoom(fenclient* fen);

// ---- fenclient_draw.cpp: the in-game frame and the interface layer ----

// Draws and presents one in-game frame.
void fenclient_draw_game(fenclient* fen);
// Replaces last frame's billboards by this frame's.
void fenclient_add_scene_sprites(fenclient* fen);
void fenclient_draw_ui(fenclient* fen);
// The tab icons at the top right, and the inventory count under them.
void fenclient_draw_ui_tabs(fenclient* fen);
void fenclient_draw_inventory_count(fenclient* fen);

// ---- fenclient_sprites.cpp: characters and effects as billboards ----
// (the four billboard drawers are in engine_services.h)

void fenclient_draw_character_damage(fenclient* fen, const game_character* c, int x, int y,
                                     int scale, int w, int h, int is_npc);
void fenclient_add_overhead_message(fenclient* fen, const game_character* c, int x, int y, int w);
// The queued overhead texts, item bubbles, labels and health bars.
void fenclient_draw_overhead(fenclient* fen);
// Orders two ground_item_label records by their texts.
int compare_strings(const void* a, const void* b);
bool fenclient_is_in_combat(const fenclient* fen);
game_character* fenclient_find_combat_opponent(fenclient* fen);

// ---- fenclient_login.cpp: sessions (login, reconnection, logout) ----

// Connects to the chosen server and logs in; the answer shows as two lines on
// the login screen. After a failed connection it tries again while
// reconnect_attempts lasts (about 5 s apart, the window kept alive).
void fenclient_login(fenclient* fen, const char* username, const char* password, int reconnecting);
// A login succeeded: the game starts from an empty state.
void fenclient_reset_game(fenclient* fen);
// The player asks to log out (refused during and just after combat).
void fenclient_request_logout(fenclient* fen);
// Ends the session at once and shows the login screen.
void fenclient_logout(fenclient* fen);
// The connection failed: back to the login screen when a logout was asked
// for, else reconnect with the session's name and password.
void fenclient_lost_connection(fenclient* fen);
// A game message for the player (type 3 in the chat).
void fenclient_show_game_message(fenclient* fen, const char* text);
// The "Connection lost! Please wait..." box; the caller presents the surface.
void fenclient_draw_connection_lost(fenclient* fen);

// ---- fenclient_packets.cpp: the in-game reader of server messages ----

// Once per in-game update step: keep-alive, flush, at most one message read
// and applied.
void fenclient_handle_packets(fenclient* fen);

// ---- fenclient_view.cpp: messages of the world view ----

// Applies a world-view message (body in incoming_packet, `length` bytes with
// the opcode byte); returns false when the opcode is not one of them.
bool fenclient_handle_view_packet(fenclient* fen, int opcode, int length);
// Frees every character, object and wall object model and empties the
// tables; a fresh placeholder local player waits for the first movement.
void fenclient_reset_world_view(fenclient* fen);
// The same without touching the scene, for the record's end.
void fenclient_free_world_view(fenclient* fen);

// ---- fenclient_state.cpp: messages of the player's own state and windows ----

// Applies a state message as fenclient_handle_view_packet does.
bool fenclient_handle_state_packet(fenclient* fen, int opcode, int length);

// ---- fenclient_region.cpp: the region around the player ----

// The player stands on server tile (x, y): loads the region around it when
// the player left the inner square of the loaded one or changed plane, and
// shifts every table by the change of origin. 1 when a region was loaded.
int fenclient_load_next_region(fenclient* fen, int x, int y);
// The model of a wall object, lit and (inside the region) in the scene, keyed
// 10000 + index; the caller owns it.
game_model* fenclient_create_wall_object_model(fenclient* fen, int x, int y, int direction, int id,
                                               int index);
// Frees every ground item model (items are drawn as sprites).
void fenclient_update_ground_item_models(fenclient* fen);
// Steps the models of fires, torches and spell effects when their frame moved.
void fenclient_animate_objects(fenclient* fen);
// Gives object `index` a copy of the named model, keeping its place.
void fenclient_update_object_model(fenclient* fen, int index, const char* model_name);

// ---- fenclient_walk.cpp: routes and the walk messages (region tiles) ----

// Plans a route from the start to the rectangle x1..x2, y1..y2 (with
// reach_adjacent also beside it) and sends it: opcode 16 before an action
// (action 1), else 187. Without a route nothing is sent, unless force and
// action are both set: then the target tile goes as the start. 1 when sent.
int fenclient_walk_to(fenclient* fen, int start_x, int start_y, int x1, int y1, int x2, int y2,
                      int reach_adjacent, int action, int force);
int fenclient_walk_to_tile(fenclient* fen, int start_x, int start_y, int x, int y, int action);
int fenclient_walk_to_ground_item(fenclient* fen, int start_x, int start_y, int x, int y, int action);
// From the local player's tile, as an action walk.
int fenclient_walk_to_wall_object(fenclient* fen, int x, int y, int direction);
int fenclient_walk_to_object(fenclient* fen, int x, int y, int direction, int object_id);

// ---- fenclient_items.cpp: items, numbers and the wilderness ----
// (the inventory count, the amount text and the item drawer are in
// engine_services.h: the item grid calls them)

int fenclient_is_item_equipped(fenclient* fen, int item_id);
// Enough of a rune carried, or a staff worn that stands in for it.
int fenclient_has_runes(fenclient* fen, int item_id, int count);
void fenclient_format_number(fenclient* fen, int value, char* text, int text_size);
// Map rows into the wilderness under the player (> 0 inside), -50 east of it.
int fenclient_get_wilderness_depth(const fenclient* fen);

// ---- ui/chat.cpp: lines for the player ----

// A line for the player: 2 chat, 3 game (shows every message), 4 game, 5
// quest, 6 private.
void fenclient_show_message(fenclient* fen, const char* text, int type);
// A server text routed by its first five characters.
void fenclient_show_server_message(fenclient* fen, const char* text);

// ---- ui/bank.cpp: what the message handlers call ----

void fenclient_build_bank_view(fenclient* fen);

// ---- ui/social.cpp and ui/status.cpp: what the message handlers call ----

// Friends online here first, online elsewhere next, offline last, equal
// codes kept in order.
void fenclient_sort_friends(fenclient* fen);
// Queues an experience drop (amount in quarter points; a loss queues none).
void fenclient_add_experience_drop(fenclient* fen, int skill, int amount);
