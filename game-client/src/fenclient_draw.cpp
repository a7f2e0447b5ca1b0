// One in-game frame: the scene with its billboards, the overlays the
// billboards queued, the fixed texts, then the interface layer, which draws
// the tab icons and one dialog, window or the normal game layer by a fixed
// priority. Drawing reads the game state; only the frame's click is taken.
#include <cstdio>
#include <cstdlib>

#include "fenclient.h"
#include "game_character.h"
#include "game_data.h"
#include "model.h"
#include "options.h"
#include "scene.h"
#include "surface.h"
#include "ui/bank.h"
#include "ui/chat.h"
#include "ui/sleep.h"
#include "ui/combat_style.h"
#include "ui/design.h"
#include "ui/additional_options.h"
#include "ui/dialogs.h"
#include "ui/menu.h"
#include "ui/shop.h"
#include "ui/social.h"
#include "ui/status.h"
#include "ui/tabs.h"
#include "ui/transaction.h"
#include "world.h"

namespace {

constexpr int CAMERA_PITCH = 912;           // of 1024 steps: looking down at the player
constexpr int PLAYER_SPRITE_WIDTH = 145;    // world units
constexpr int PLAYER_SPRITE_HEIGHT = 220;
constexpr int PROJECTILE_SIZE = 32;
// The projectile timer is weighed against this number, so it is also the divisor when a position
// between shooter and target is worked out.
constexpr int PROJECTILE_TICKS = 40;
constexpr int GROUND_ITEM_WIDTH = 96;
constexpr int GROUND_ITEM_HEIGHT = 64;
constexpr int COMBAT_PICK_OFFSET = 30;
constexpr int WILDERNESS_EAST = 2640;       // map x from which there is no wilderness
constexpr int WILDERNESS_BORDER = 2203;     // map y of the wilderness's southern edge
constexpr int MEDIA_SKULL = 13;
constexpr int MEDIA_MARKER_ACTION = 14;
constexpr int MEDIA_MARKER_WALK = 18;
constexpr int MEDIA_TAB_ROW = 0;
constexpr int MEDIA_TAB_ICONS = 33;
constexpr int TAB_COUNT = 6;

// Without a world the ground counts as level 0.
int ground(const fenclient* fen, int x, int y)
{
    return fen->world ? world_get_elevation(fen->world, x, y) : 0;
}

// Gives null for a type outside the loaded table. Callers then fall back to a size of 0, so a bad
// type never indexes the array.
const npc_definition* npc_def(int type)
{
    if (type < 0 || type >= game_data.npc_count)
        return nullptr;
    return &game_data.npcs[static_cast<size_t>(type)];
}

// Chunk slots may be empty, so this and add_model skip null and the loops in place_roofs need no
// checks of their own.
void remove_model(scene* sc, game_model* m)
{
    if (m)
        scene_remove_model(sc, m);
}

void add_model(scene* sc, game_model* m)
{
    if (m)
        scene_add_model(sc, m);
}

// The roofs and upper floors leave the scene every frame and come back while
// the player stands outdoors on the ground plane.
void place_roofs(fenclient* fen)
{
    world* w = fen->world;
    scene* sc = fen->scene;
    // A plane outside the valid range is treated as the ground plane, which keeps the chunk
    // indexes within bounds.
    const int plane = fen->loaded_plane >= 0 && fen->loaded_plane < REGION_PLANES ? fen->loaded_plane : 0;
    for (int i = 0; i < REGION_CHUNKS; ++i) {
        remove_model(sc, w->roof_chunks[plane][i]);
        // On the ground plane, the walls and roofs of the two floors above would also block the
        // view, so they go out together with the ground floor's roofs.
        if (plane == 0) {
            remove_model(sc, w->wall_chunks[1][i]);
            remove_model(sc, w->roof_chunks[1][i]);
            remove_model(sc, w->wall_chunks[2][i]);
            remove_model(sc, w->roof_chunks[2][i]);
        }
    }
    if (!fen->options->show_roofs)
        return;
    // The flag is set first and cleared only after the models are back, so each early return below
    // leaves it saying that the roofs are hidden. fenclient_draw_game reads it later in the same
    // frame to decide on the automatic camera.
    fen->roofs_hidden = 1;
    const game_character* p = fen->local_player;
    // With no local player yet, the view on the ground plane counts as outdoors and the roofs are
    // added.
    if (plane != 0 || (p && world_is_under_roof(w, p->world_x, p->world_y)))
        return;
    for (int i = 0; i < REGION_CHUNKS; ++i) {
        add_model(sc, w->roof_chunks[0][i]);
        add_model(sc, w->wall_chunks[1][i]);
        add_model(sc, w->roof_chunks[1][i]);
        add_model(sc, w->wall_chunks[2][i]);
        add_model(sc, w->roof_chunks[2][i]);
    }
    fen->roofs_hidden = 0;
}

// Adds one sprite at world position (x, y) standing on the ground raised by
// `raise`; counts it. Returns its index or -1.
int add_sprite(fenclient* fen, int picture, int x, int y, int raise, int w, int h, int tag)
{
    // Heights are negative upwards in the scene, hence the minus sign: ground at 200 with a raise
    // of 50 gives -250.
    const int i = scene_add_sprite(fen->scene, picture, x, -(ground(fen, x, y) + raise), y, w, h, tag);
    // Only sprites the scene accepted are counted, because the next frame takes back exactly this
    // many.
    if (i >= 0)
        fen->scene_sprite_count++;
    return i;
}

void add_projectile(fenclient* fen, const game_character* c)
{
    if (c->projectile_sprite >= game_data.projectile_sprite_count)
        return;                               // the server named a picture we do not have
    // The timer is the shooter's share of the way: 40 puts the projectile at the shooter, and it
    // nears the target as the value falls towards 0.
    const int r = c->projectile_timer;
    const game_character* target = nullptr;
    int target_type = 0;
    // Any NPC index other than -1 takes precedence over the player index. An index out of range
    // leaves the target null, and the projectile is not drawn this frame.
    if (c->projectile_target_npc != -1) {
        if (c->projectile_target_npc >= 0 && c->projectile_target_npc < FENCLIENT_MAX_SERVER_NPCS) {
            target = fen->server_npcs[c->projectile_target_npc];
            target_type = target ? target->npc_type : 0;
        }
    } else if (c->projectile_target_player >= 0 &&
               c->projectile_target_player < FENCLIENT_MAX_SERVER_PLAYERS) {
        target = fen->server_players[c->projectile_target_player];
    }
    if (!target)
        return;
    const npc_definition* def = npc_def(target_type);
    const int h = def ? def->height : 0;
    // The path starts halfway up the shooter, 110 being half of PLAYER_SPRITE_HEIGHT, and ends
    // halfway up the target. Both ends include the ground beneath them, so the path follows
    // slopes.
    const int sh = -110 - ground(fen, c->world_x, c->world_y);
    const int th = -(h / 2) - ground(fen, target->world_x, target->world_y);
    // A weighted mean of both positions. With the shooter at 1000, the target at 1400 and 30 ticks
    // left, it is (1000 * 30 + 1400 * 10) / 40 = 1100.
    const int x = (c->world_x * r + target->world_x * (PROJECTILE_TICKS - r)) / PROJECTILE_TICKS;
    const int height = (th * (PROJECTILE_TICKS - r) + sh * r) / PROJECTILE_TICKS;
    const int y = (c->world_y * r + target->world_y * (PROJECTILE_TICKS - r)) / PROJECTILE_TICKS;
    const int i = scene_add_sprite(fen->scene, fen->sprite_projectile + c->projectile_sprite, x, height,
                                   y, PROJECTILE_SIZE, PROJECTILE_SIZE, PICK_TAG_PROJECTILE);
    // Projectiles bypass add_sprite because their height is already worked out, so they must be
    // counted here or they would stay in the scene next frame.
    if (i >= 0)
        fen->scene_sprite_count++;
}

void set_combat_offset(fenclient* fen, int sprite, int facing)
{
    // add_sprite returns -1 when the scene takes no more sprites, and its result is passed
    // straight in here.
    if (sprite < 0)
        return;
    // Facings 8 and 9 are the two sides of a fight. They are shifted in opposite directions, and
    // any other facing keeps its place.
    if (facing == 8)
        scene_set_sprite_offset(fen->scene, sprite, -COMBAT_PICK_OFFSET);
    else if (facing == 9)
        scene_set_sprite_offset(fen->scene, sprite, COMBAT_PICK_OFFSET);
}

// The far clip and fog distances from the zoom, interlacing and the window
// height; without fog of war the view reaches 20000 units.
void set_view_distance(fenclient* fen)
{
    // The steps build on each other, so their order matters: zoom sets the base, interlacing
    // shortens it, the window height scales the result, and switching off the fog of war overrides
    // it all.
    const options* o = fen->options;
    int far_distance = 2400;
    int fog = 2300;
    if (o->zoom_camera) {
        // A zoom of 750 gives 2400, the same distance as without the zoom option.
        far_distance = static_cast<int>(fen->camera_zoom * 3.2);
        fog = far_distance - 100;
    }
    if (o->interlace) {
        far_distance -= 200;
        fog -= 200;
    }
    if (fen->height > 346) {
        // The factor is about 1/346, so the distance grows in proportion to the height above 346.
        // At a height of 692, a distance of 2400 becomes 4799 after truncation, and the fog starts
        // at 4699.
        far_distance = static_cast<int>(far_distance * fen->height * 0.0028901733);
        fog = far_distance - 100;
    }
    if (!o->fog_of_war) {
        far_distance = 20000;
        fog = 20000;
    }
    fen->scene->clip_far_3d = far_distance;
    fen->scene->clip_far_2d = far_distance;
    fen->scene->fog_z_distance = fog;
}

void draw_fixed_texts(fenclient* fen)
{
    surface* s = fen->surface;
    // The sign picks the kind of marker and the size picks the frame. Both run through four
    // pictures as the timer goes from 24 or -24 towards 0: 24 gives frame 0, 18 gives frame 1, and
    // 1 gives (24 - 1) / 6 = 3.
    const int t = fen->walk_marker_timer;
    if (t > 0)
        surface_draw_sprite(s, fen->walk_marker_x - 8, fen->walk_marker_y - 8,
                            fen->sprite_media + MEDIA_MARKER_ACTION + (24 - t) / 6);
    else if (t < 0)
        surface_draw_sprite(s, fen->walk_marker_x - 8, fen->walk_marker_y - 8,
                            fen->sprite_media + MEDIA_MARKER_WALK + (24 + t) / 6);
    // The counter moves 70 pixels left to make room for the skull and the level text.
    // draw_wilderness runs after this, so the flag is still the one from the frame before.
    if (fen->options->display_fps)
        surface_draw_stringf(s, s->width - 62 - (fen->in_wilderness ? 70 : 0), s->height - 22, 1,
                             0xFFFF00, "Fps: %d", fen->fps);
    if (fen->system_update != 0) {
        // The countdown is in steps of 1/50 second: 3750 is 75 seconds and shows as 1:15.
        const int seconds = fen->system_update / 50;
        surface_draw_string_centref(s, 256, fen->height - 19, 1, 0xFFFF00, "System update in: %d:%02d",
                                    seconds / 60, seconds % 60);
    }
}

// The wilderness level under the player, its warning once a run.
void draw_wilderness(fenclient* fen)
{
    // The offsets below can't be relied on until the world info has arrived. Until then
    // in_wilderness and the warning state keep their values.
    if (fen->world_info_pending)
        return;
    surface* s = fen->surface;
    // The position on the whole map is the sum of the world offset, the origin of the loaded
    // region and the tile within that region.
    const int ax = fen->world_offset_x + fen->region_origin_x + fen->local_tile_x;
    const int ay = fen->world_offset_y + fen->region_origin_y + fen->local_tile_y;
    int v = 0;
    if (ax >= WILDERNESS_EAST) {
        // -50 lies outside both tests below, so east of the limit there is neither a level nor a
        // warning.
        v = -50;
        fen->in_wilderness = 0;
    } else {
        // Counts the tiles north of the border, as y falls towards the north. At y 2190 it is 13,
        // which shows level 13 / 6 + 1 = 3. At 2203 it is 0, still outside.
        v = WILDERNESS_BORDER - ay;
        fen->in_wilderness = v > 0;
    }
    if (v > 0) {
        surface_draw_sprite(s, s->width - 59, s->height - 68, fen->sprite_media + MEDIA_SKULL);
        surface_draw_string_centre(s, "Wilderness", s->width - 47, s->height - 32, 1, 0xFFFF00);
        surface_draw_string_centref(s, s->width - 47, s->height - 19, 1, 0xFFFF00, "Level: %d",
                                    v / 6 + 1);
        // Whoever is already inside is past the point of a warning. State 2 keeps the test below
        // from raising it later.
        if (fen->wilderness_warning_state == 0)
            fen->wilderness_warning_state = 2;
    }
    // Raised in the last ten rows before the border, y 2203 to 2212, and only from state 0. State
    // 1 makes fenclient_draw_ui show the dialog.
    if (fen->options->wilderness_warning && fen->wilderness_warning_state == 0 && v >= -9 && v <= 0)
        fen->wilderness_warning_state = 1;
}

void draw_logging_out(fenclient* fen)
{
    surface* s = fen->surface;
    const int cx = s->width / 2;
    const int y = (s->height - 12) / 2 - 30;
    surface_draw_box(s, cx - 130, y, 260, 60, 0);
    surface_draw_box_edge(s, cx - 130, y, 260, 60, 0xFFFFFF);
    surface_draw_string_centre(s, "Logging out...", cx, s->height / 2, 5, 0xFFFFFF);
}

// The right-click menu over a window: its box while open, else this
// frame's entries finished.
void window_menu(fenclient* fen)
{
    if (fen->menu_open)
        fenclient_draw_right_click_menu(fen);
    else
        fenclient_create_top_menu(fen);
}

} // namespace

// Rebuilds the billboards from the game state. The picture number tells the scene what to draw,
// and the pick tag carries the index in the matching list, so a hit under the mouse leads back to
// its player, NPC, item or effect.
void fenclient_add_scene_sprites(fenclient* fen)
{
    // The last frame's sprites must go before the counter is reset, as the counter is the only
    // record of how many there were.
    scene_reduce_sprites(fen->scene, fen->scene_sprite_count);
    fen->scene_sprite_count = 0;
    for (int i = 0; i < fen->known_player_count; ++i) {
        const game_character* c = fen->known_players[i];
        // A player with bottom colour 255 gets no sprite. The projectile loop below doesn't test
        // this, so such a player's shots still show.
        if (!c || c->bottom_colour == 255)
            continue;
        const int k = add_sprite(fen, PICTURE_PLAYER + i, c->world_x, c->world_y, 0,
                                 PLAYER_SPRITE_WIDTH, PLAYER_SPRITE_HEIGHT, PICK_TAG_PLAYER + i);
        // The player's own sprite must not catch the mouse, or it would get in the way of what is
        // around it.
        if (k >= 0 && c == fen->local_player)
            scene_set_sprite_unpickable(fen->scene, k);
        set_combat_offset(fen, k, c->facing);
    }
    for (int i = 0; i < fen->known_player_count; ++i) {
        const game_character* c = fen->known_players[i];
        if (c && c->projectile_timer != 0)
            add_projectile(fen, c);
    }
    for (int i = 0; i < fen->known_npc_count; ++i) {
        const game_character* c = fen->known_npcs[i];
        if (!c)
            continue;
        // An NPC of unknown type is still added, with width and height 0, so tags and list indexes
        // stay in step.
        const npc_definition* def = npc_def(c->npc_type);
        const int k = add_sprite(fen, PICTURE_NPC + i, c->world_x, c->world_y, 0, def ? def->width : 0,
                                 def ? def->height : 0, PICK_TAG_NPC + i);
        set_combat_offset(fen, k, c->facing);
    }
    for (int j = 0; j < fen->ground_item_count; ++j) {
        const ground_item_instance& g = fen->ground_items[j];
        add_sprite(fen, PICTURE_GROUND_ITEM + g.id, g.x * TILE_SIZE + 64, g.y * TILE_SIZE + 64,
                   g.elevation, GROUND_ITEM_WIDTH, GROUND_ITEM_HEIGHT, PICK_TAG_GROUND_ITEM + j);
    }
    for (int j = 0; j < fen->tile_bubble_count; ++j) {
        // Type 0 is a tall effect of 256 units, every other type a low one of 64.
        const tile_bubble& b = fen->tile_bubbles[j];
        add_sprite(fen, PICTURE_TILE_EFFECT + j, b.x * TILE_SIZE + 64, b.y * TILE_SIZE + 64, 0, 128,
                   b.type == 0 ? 256 : 64, PICK_TAG_TILE_EFFECT + j);
    }
}

void fenclient_draw_game(fenclient* fen)
{
    surface* s = fen->surface;
    // Needed because the code below uses all three without further checks; place_roofs, for one,
    // goes straight to the world's chunks.
    if (!s || !fen->scene || !fen->world)
        return;
    s->draw_string_shadow = 1;
    const options* o = fen->options;
    // The death screen replaces scene and interface, so no click is handled or cleared meanwhile.
    // The message tabs are still drawn and the frame is still presented.
    if (fen->death_screen_timer != 0) {
        surface_fade_to_black(s);
        surface_draw_string_centre(s, "Oh dear! You are dead...", s->width / 2, (s->height - 12) / 2,
                                   7, 0xFF0000);
    } else {
        // the design and sleep screens draw themselves
        if (fen->show_appearance_panel) {
            fenclient_draw_appearance_panel(fen);
            return;
        }
        if (fen->is_sleeping) {
            fenclient_draw_sleep(fen);
            return;
        }
        // While the world's drawing is switched off, nothing is drawn or presented here.
        if (!fen->world->draw_enabled)
            return;
        place_roofs(fen);                     // before the sprites: roofs go to the end of the list
        if (!o->lowmem)
            fenclient_animate_objects(fen);
        fenclient_add_scene_sprites(fen);
        // Interlacing is off for the clear and takes the player's setting again before anything is
        // drawn.
        s->interlace = 0;
        surface_clear(s);
        s->interlace = o->interlace ? 1 : 0;
        if (fen->loaded_plane == 3 && o->flicker) {
            const int r1 = std::rand();
            const int r2 = std::rand();
            scene_set_light(fen->scene, 40 + r1 * 3 / 32767, 40 + r2 * 7 / 32767, -50, -10, -50);
        }
        // scene_render fills these queues again through the billboards, and
        // fenclient_draw_overhead draws them afterwards. Without the reset, the entries of earlier
        // frames would pile up.
        fen->action_bubble_count = 0;
        fen->overhead_message_count = 0;
        fen->health_bar_count = 0;
        fen->ground_item_label_count = 0;
        // Depends on place_roofs having run in this frame, since that is where the flag is set.
        if (fen->settings_camera_auto && !fen->roofs_hidden)
            fenclient_auto_rotate_camera(fen);
        // The clip and fog distances have to be in the scene before scene_render uses them.
        set_view_distance(fen);
        const int x = fen->camera_x;
        const int y = fen->camera_y;
        // The camera looks at the ground height below its own position, so it rises and sinks with
        // the terrain.
        scene_set_camera(fen->scene, x, -ground(fen, x, y), y, CAMERA_PITCH, fen->camera_angle * 4, 0,
                         fen->camera_zoom * 2);
        scene_render(fen->scene);
        fenclient_draw_overhead(fen);          // above every billboard
        draw_fixed_texts(fen);
        draw_wilderness(fen);
        fenclient_draw_message_tabs_panel(fen);
        fenclient_draw_ui(fen);
        s->draw_string_shadow = 0;
    }
    fenclient_draw_message_tabs(fen);
    surface_present(s);
}

// The interface layer: the tab icons, then the first dialog or window that
// applies, or the normal game layer; the frame's click is gone at its end.
void fenclient_draw_ui(fenclient* fen)
{
    const options* o = fen->options;
    fenclient_draw_ui_tabs(fen);
    // Taken once, before any window is drawn, so every step of this frame works with the same
    // answer even if a menu opens on the way.
    const bool menu_allowed = !fen->option_menu_shown && !fen->menu_open;
    // Entries are collected anew each frame. While a menu is open they must stay, because its box
    // still shows them.
    if (menu_allowed)
        fen->menu_count = 0;
    if (o->experience_drops)
        fenclient_draw_experience_drops(fen);
    if (o->status_bars)
        fenclient_draw_status_bars(fen);

    if (fen->show_additional_options) {
        // the additional options window, and the confirm dialog above it
        fenclient_draw_additional_options(fen);
        if (fen->confirm_shown)
            fenclient_draw_confirm(fen);
    } else if (fen->confirm_shown) {
        fenclient_draw_confirm(fen);
    } else if (fen->logout_timeout != 0) {
        draw_logging_out(fen);
        fen->last_mouse_click = 0;
        return;
    } else if (fen->welcome_shown) {
        fenclient_draw_welcome(fen);
    } else if (fen->server_message_shown) {
        fenclient_draw_server_message_box(fen);
    } else if (fen->wilderness_warning_state == 1) {
        fenclient_draw_wilderness_warning(fen);
    } else if (fen->bank_shown && fen->combat_timeout == 0) {
        fenclient_draw_bank(fen);
        if (o->bank_menus)
            window_menu(fen);
    } else if (!fen->bank_shown && fen->shop_shown && fen->combat_timeout == 0) {
        fenclient_draw_shop(fen);
    } else if (fen->trade_confirm_shown) {
        fenclient_draw_trade_confirm(fen);
    } else if (fen->trade_shown) {
        fenclient_draw_trade(fen);
        if (o->transaction_menus)
            window_menu(fen);
    } else if (fen->duel_confirm_shown) {
        fenclient_draw_duel_confirm(fen);
    } else if (fen->duel_shown) {
        fenclient_draw_duel(fen);
        if (o->transaction_menus)
            window_menu(fen);
    } else if (fen->social_input != 0) {
        fenclient_draw_social_input(fen);
    } else {
        // the normal layer: option menu, tab input, combat style box, the
        // menu from the scene, the open tab, the menu box and its tooltip
        if (fen->option_menu_shown)
            fenclient_draw_option_menu(fen);
        // Tab input comes before the tab tests below, so a tab opened or closed by the mouse
        // already counts in this frame.
        fenclient_handle_ui_tabs_input(fen, menu_allowed);
        const game_character* me = fen->local_player;
        // The style box shows while the player is in one of the two fighting poses, or at all
        // times if the option asks for it.
        if ((me && (me->facing == 8 || me->facing == 9)) || o->combat_style_always)
            fenclient_draw_combat_style(fen);
        // Tab 0 means no tab is open. Only then do the things in the scene supply menu entries;
        // otherwise they are left to the open tab.
        if (fen->ui_tab == 0 && menu_allowed)
            fenclient_create_right_click_menu(fen);
        fenclient_draw_active_ui_tab(fen, menu_allowed);
        // The option menu takes the place of both the menu box and the top line.
        if (!fen->option_menu_shown) {
            if (fen->menu_open)
                fenclient_draw_right_click_menu(fen);
            else
                fenclient_create_top_menu(fen);
        }
        // Drawn last in this layer, so the tooltip lies above the menu and the tab.
        fenclient_draw_menu_tooltip(fen);
    }
    // A click lasts for one frame only. Left standing, it would act again in the next one, perhaps
    // on a window that has just opened.
    fen->last_mouse_click = 0;
}

// The six tab icons along the top right, half transparent.
void fenclient_draw_ui_tabs(fenclient* fen)
{
    surface* s = fen->surface;
    // Media up to version 58 hold all the icons in a single picture, later ones a separate picture
    // for each tab.
    if (fen->options->version_media <= 58) {
        const int slot = fen->sprite_media + MEDIA_TAB_ROW;
        // The width is read only from a valid slot, which keeps the index within the array. It
        // places the row so that it ends 3 pixels from the right edge.
        const int w = surface_slot_valid(s, slot) ? s->sprite_width[static_cast<size_t>(slot)] : 0;
        surface_draw_sprite_alpha(s, s->width - 3 - w, 3, slot, 128);
    } else {
        // Icon 0 is the rightmost and each further one sits 33 pixels to its left: on a surface
        // 512 wide they start at 477, 444 and so on down to 312.
        for (int t = 0; t < TAB_COUNT; ++t)
            surface_draw_sprite_alpha(s, s->width - 35 - 33 * t, 3, fen->sprite_media + MEDIA_TAB_ICONS + t,
                                      128);
    }
    fenclient_draw_inventory_count(fen);
}

// How full the inventory is, green to red.
void fenclient_draw_inventory_count(fenclient* fen)
{
    if (!fen->options->inventory_count)
        return;
    const int n = fen->inventory_item_count;
    // Tested from the fullest down, so the first match is the right band: 27 items fail the test
    // for 30, pass the one for 26 and show as "@or3@27". The code at the front of the string sets
    // the colour of the number.
    const char* code = n >= 30   ? "@red@"
                       : n >= 26 ? "@or3@"
                       : n >= 21 ? "@or2@"
                       : n >= 16 ? "@or1@"
                       : n >= 11 ? "@gr1@"
                       : n >= 6  ? "@gr2@"
                                 : "@gre@";
    surface_draw_string_centref(fen->surface, fen->surface->width - 17, 24, 3, 0xFFFFFF, "%s%d", code, n);
}
