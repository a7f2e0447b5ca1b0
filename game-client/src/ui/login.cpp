// The login screen: the cross-fading backdrop of three rendered views, and
// the welcome, new-user and existing-user panels in a small (320 x 240) and a
// large (512 x 346) layout.
#include "ui/login.h"

#include <cstdio>
#include <cstring>

#include "fenclient.h"
#include "options.h"
#include "panel.h"
#include "platform.h"
#include "model.h"
#include "scene.h"
#include "surface.h"
#include "ui/additional_options.h"
#include "ui/dialogs.h"
#include "ui/worldlist.h"
#include "world.h"

namespace {

constexpr const char* ENTER_DETAILS = "Please enter your username and password";
// The count ties together the table of views, the consecutive sprite slots from
// sprite_login_background and the cross-fade cycle, so a further view needs an entry and a slot of
// its own.
constexpr int BACKDROP_VIEWS = 3;
constexpr int MEDIA_TITLE = 10;        // the title picture, after sprite_media
constexpr int USERNAME_LENGTH = 12;    // characters the username input takes

struct layout {
    bool small;
    int backdrop_width;
    int backdrop_height;
    int backdrop_x;
    int backdrop_y;
};

layout layout_of(const fenclient* fen)
{
    // Before a surface exists the host's screen size stands in, so the layout can be asked for
    // early.
    const int w = fen->surface ? fen->surface->width : fen->host.screen.width;
    const int h = fen->surface ? fen->surface->height : fen->host.screen.height;
    layout l;
    // One short side is enough for the small layout: 600 x 300 counts as small although it is wide
    // enough.
    l.small = w < FENCLIENT_WIDTH || h < FENCLIENT_HEIGHT;
    l.backdrop_width = l.small ? 320 : 512;
    l.backdrop_height = l.small ? 125 : 200;
    // The backdrop is placed from the surface's middle. At 512 x 346 it starts at (0, 10), at 800
    // x 600 at (144, 137), where it no longer reaches the side edges.
    l.backdrop_x = w / 2 - (l.small ? 160 : 256);
    l.backdrop_y = h / 2 - (l.small ? 110 : 163);
    return l;
}

// A decoration box, a black centred label on it and an invisible button, all
// centred on (x, y); returns the button.
int add_labelled_button(panel* p, int x, int y, int width, int height, const char* label, int font)
{
    panel_add_decoration_box(p, x, y, width, height);
    panel_add_text_centre(p, x, y, label, font, 0);
    return panel_add_button(p, x, y, width, height);
}

panel* new_panel(fenclient* fen)
{
    // The panel is allocated here and owned by fen through the pointer the caller stores. It is
    // bound to the surface of this moment and is released by free_panel.
    auto* p = new panel;
    panel_new(p, fen->surface, LOGIN_PANEL_CONTROLS);
    return p;
}

// The pointer is taken by reference so that it can be nulled, which makes a second call harmless
// and lets the null checks elsewhere see that the panel is gone.
void free_panel(panel*& p)
{
    if (!p)
        return;
    panel_destroy(p);
    delete p;
    p = nullptr;
}

void build_welcome(fenclient* fen, bool small)
{
    panel* p = fen->panel_login_welcome = new_panel(fen);
    const bool members_only = fen->options && fen->options->members && !fen->options->registration;
    // A members-only server without registration shows no New User button. The control is set to
    // -1 so that an id from an earlier build can't match some other control of this panel.
    fen->control_login_new_user = -1;
    if (members_only) {
        if (small) {
            panel_add_text_centre(p, 160, 147, "Welcome to Duskhaven", 3, 1);
            panel_add_text_centre(p, 160, 162, "You need a members account to use this server", 3, 1);
            fen->control_login_existing_user = add_labelled_button(p, 160, 197, 180, 35, "Click here to login", 5);
        } else {
            panel_add_text_centre(p, 256, 240, "Welcome to Duskhaven", 4, 1);
            panel_add_text_centre(p, 256, 255, "You need a members account to use this server", 4, 1);
            fen->control_login_existing_user = add_labelled_button(p, 256, 290, 200, 35, "Click here to login", 5);
        }
    } else if (small) {
        panel_add_text_centre(p, 160, 145, "Click on an option", 5, 1);
        fen->control_login_new_user = add_labelled_button(p, 76, 182, 120, 35, "New User", 5);
        fen->control_login_existing_user = add_labelled_button(p, 244, 182, 120, 35, "Existing User", 5);
    } else {
        panel_add_text_centre(p, 256, 240, "Click on an option", 5, 1);
        fen->control_login_new_user = add_labelled_button(p, 156, 280, 120, 35, "New User", 5);
        fen->control_login_existing_user = add_labelled_button(p, 356, 280, 120, 35, "Existing User", 5);
    }
    fen->control_login_options = add_labelled_button(p, small ? 284 : 476, small ? 216 : 314, 60, 20, "Options", 1);
    fen->control_login_worlds = add_labelled_button(p, small ? 221 : 413, small ? 216 : 314, 60, 20, "Worlds", 1);
}

void build_new_user(fenclient* fen, bool small)
{
    panel* p = fen->panel_login_new_user = new_panel(fen);
    const int x = small ? 160 : 256;
    const int font = small ? 2 : 4;
    panel_add_text_centre(p, x, small ? 148 : 238, "To create an account please go back to the", font, 1);
    panel_add_text_centre(p, x, small ? 168 : 258, "duskhaven front webpage and choose 'create account'", font, 1);
    fen->control_login_new_user_ok = add_labelled_button(p, x, small ? 207 : 297, 150, 34, "Ok", 5);
}

void build_existing_user(fenclient* fen, bool small)
{
    panel* p = fen->panel_login_existing_user = new_panel(fen);
    if (small) {
        // The small layout has two status lines and starts with the upper one empty. The screen's
        // drawing reads that emptiness to choose the height of the dark band behind them.
        fen->control_login_status = panel_add_text_centre(p, 160, 111, "", 3, 1);
        fen->control_login_status2 = panel_add_text_centre(p, 160, 124, ENTER_DETAILS, 3, 1);
    } else {
        fen->control_login_status = panel_add_text_centre(p, 256, 220, ENTER_DETAILS, 4, 1);
        // The large layout has a single status line, so both texts are joined into it, and code
        // for this layout must not use the second id.
        fen->control_login_status2 = -1;
    }
    const int ux = small ? 104 : 140;
    const int uy = small ? 158 : 258;
    panel_add_decoration_box(p, ux, uy, 200, 40);
    panel_add_text_centre(p, ux, uy - 10, "Username:", 4, 0);
    fen->control_login_username = panel_add_text_input_centre(p, ux, uy + 10, 200, 40, 4, USERNAME_LENGTH, 0, 0);
    const int px = small ? 128 : 190;
    const int py = small ? 205 : 305;
    panel_add_decoration_box(p, px, py, 200, 40);
    panel_add_text_centre(p, px, py - 10, "Password:", 4, 0);
    fen->control_login_password =
        panel_add_text_input_centre(p, px, py + 10, 200, 40, 4, FENCLIENT_SHORT_TEXT, 1, 0);
    const int bx = small ? 276 : 410;
    const int bw = small ? 80 : 120;
    fen->control_login_ok = add_labelled_button(p, bx, small ? 150 : 250, bw, 25, "Ok", 4);
    fen->control_login_cancel = add_labelled_button(p, bx, small ? 180 : 280, bw, 25, "Cancel", 4);
}

// Absent controls carry a negative id and count as not clicked, which spares the callers a test of
// the layout or server type.
bool clicked(panel* p, int control)
{
    return control >= 0 && panel_is_clicked(p, control);
}

panel* panel_of_state(fenclient* fen)
{
    switch (fen->login_screen) {
    case 0: return fen->panel_login_welcome;
    case 1: return fen->panel_login_new_user;
    case 2: return fen->panel_login_existing_user;
    case 4: return fen->panel_login_worldlist;
    // States without a panel give null. The screen is then drawn without one, and the input step
    // stops before it looks for buttons.
    default: return nullptr;
    }
}

bool has_image(const surface* s, int slot)
{
    // The slot is validated before it indexes the sprite arrays. A picture may be held in either
    // of the two pixel stores, so both must be empty for it to count as missing.
    return surface_slot_valid(s, slot) && (!s->sprite_pixels[slot].empty() || !s->sprite_colours[slot].empty());
}

// One backdrop at the layout's place: as rendered when its height fits the
// layout, scaled into it otherwise.
void draw_backdrop(surface* s, const layout& l, int slot, int alpha)
{
    if (!has_image(s, slot))
        return;
    // Pictures are captured 125 or 200 rows high, depending on the layout at that time. If the
    // window has since grown from small to large, the 125 row picture is scaled up to 200.
    const bool fits = s->sprite_height[slot] == l.backdrop_height;
    if (alpha >= 256) {
        if (fits)
            surface_draw_sprite(s, l.backdrop_x, l.backdrop_y, slot);
        else
            surface_draw_sprite_scale(s, l.backdrop_x, l.backdrop_y, l.backdrop_width, l.backdrop_height, slot);
    } else if (fits) {
        surface_draw_sprite_alpha(s, l.backdrop_x, l.backdrop_y, slot, alpha);
    } else {
        surface_draw_sprite_scale_alpha(s, l.backdrop_x, l.backdrop_y, l.backdrop_width, l.backdrop_height, slot,
                                        alpha);
    }
}

// Each view shows for 512 update steps and fades into the next during the
// last 128; the edges are shaded when the backdrop does not reach them.
void draw_backdrops(fenclient* fen, const layout& l)
{
    surface* s = fen->surface;
    // Time advances by 2 per tick through 3072 units, 1024 for each view. At tick 450, t is 900,
    // so view 0 is drawn fully and view 1 over it with alpha 900 - 768 = 132.
    const int t = (fen->tick * 2) % (1024 * BACKDROP_VIEWS);
    const int view = t / 1024;
    const int f = t % 1024;
    const int base = fen->sprite_login_background;
    draw_backdrop(s, l, base + view, 256);
    if (f > 768)
        draw_backdrop(s, l, base + (view + 1) % BACKDROP_VIEWS, f - 768);
    // Three strips, each 2 pixels wide, run inwards from either side, darkest at the outside, to
    // soften the step to the black surround. A backdrop that starts at x 0 has no such step.
    if (l.backdrop_x > 0) {
        const int alphas[3] = {192, 128, 64};
        for (int i = 0; i < 3; ++i) {
            surface_draw_box_alpha(s, l.backdrop_x + 2 * i, l.backdrop_y, 2, l.backdrop_height, 0, alphas[i]);
            surface_draw_box_alpha(s, l.backdrop_x + l.backdrop_width - 2 - 2 * i, l.backdrop_y, 2,
                                   l.backdrop_height, 0, alphas[i]);
        }
    }
}

// Opens the existing-user panel with the remembered name and password.
void open_existing_user(fenclient* fen, bool small)
{
    fen->login_screen = 2;
    panel* p = fen->panel_login_existing_user;
    if (!p)
        return;
    // The status texts are set back on each opening, as the panel is kept between visits and would
    // still show the last login's message.
    if (small) {
        panel_update_text(p, fen->control_login_status, "");
        panel_update_text(p, fen->control_login_status2, ENTER_DETAILS);
    } else {
        panel_update_text(p, fen->control_login_status, ENTER_DETAILS);
    }
    const options* o = fen->options;
    // The array has one byte more than is copied and starts zeroed, so even a name of 12 or more
    // characters ends up terminated.
    char name[USERNAME_LENGTH + 1] = {};
    if (o && o->remember_username)
        std::memcpy(name, o->username, strnlen(o->username, USERNAME_LENGTH));   // a longer one is cut
    panel_update_text(p, fen->control_login_username, name);
    // Without a remembered password the field is emptied, which also removes what was typed on an
    // earlier visit.
    panel_update_text(p, fen->control_login_password, o && o->remember_password ? o->password : "");
    panel_set_focus(p, fen->control_login_username);
}

// Logs in with the typed name and password.
void start_login(fenclient* fen)
{
    panel* p = fen->panel_login_existing_user;
    // The texts are copied into fen first, cut to the size of its buffers, and the login is given
    // those copies rather than the panel's own text. The caller has to make sure that the
    // existing-user panel exists.
    std::snprintf(fen->login_username, sizeof fen->login_username, "%s",
                  panel_get_text(p, fen->control_login_username));
    std::snprintf(fen->login_password, sizeof fen->login_password, "%s",
                  panel_get_text(p, fen->control_login_password));
    fenclient_login(fen, fen->login_username, fen->login_password, 0);
}

} // namespace

bool fenclient_login_is_small(const fenclient* fen)
{
    return layout_of(fen).small;
}

void fenclient_create_login_panels(fenclient* fen)
{
    if (!fen->surface)
        return;
    // The layout is settled once for all three panels, and their coordinates are fixed at this
    // point. Each build overwrites its pointer, so old panels must be destroyed before this is
    // called again.
    const bool small = layout_of(fen).small;
    build_welcome(fen, small);
    build_new_user(fen, small);
    build_existing_user(fen, small);
}

// The world list's panel isn't released here, though panel_of_state hands it out along with these
// three.
void fenclient_destroy_login_panels(fenclient* fen)
{
    free_panel(fen->panel_login_welcome);
    free_panel(fen->panel_login_new_user);
    free_panel(fen->panel_login_existing_user);
}

void fenclient_reset_login_screen(fenclient* fen)
{
    fen->logged_in = 0;
    fen->login_screen = 0;
    // Name and password are cleared over their whole buffers, not just at the first byte, so no
    // typed characters stay behind the terminator. The remembered ones live in the options and are
    // untouched.
    std::memset(fen->login_username, 0, sizeof fen->login_username);
    std::memset(fen->login_password, 0, sizeof fen->login_password);
    fen->known_player_count = 0;
    fen->known_npc_count = 0;
}

void fenclient_draw_login_screen(fenclient* fen)
{
    surface* s = fen->surface;
    if (!s)
        return;
    const layout l = layout_of(fen);
    const bool lowmem = fen->options && fen->options->lowmem;
    // Interlacing and text shadow are surface-wide settings, so they are switched off here in case
    // another screen left them on.
    s->interlace = 0;
    s->draw_string_shadow = 0;
    surface_clear(s);
    if (!lowmem)
        draw_backdrops(fen, l);

    if (fen->login_screen == 2 && l.small && fen->panel_login_existing_user) {
        // The dark band fits the status text. At a height of 240 two lines get rows 101 to 128 and
        // one line gets 113 to 128, so the lower edge stays in place.
        const char* line1 = panel_get_text(fen->panel_login_existing_user, fen->control_login_status);
        if (line1[0] != '\0')
            surface_draw_box_alpha(s, 0, s->height / 2 - 19, s->width, 28, 0, 128);
        else
            surface_draw_box_alpha(s, 0, s->height / 2 - 7, s->width, 16, 0, 128);
    }
    if (panel* p = panel_of_state(fen))
        panel_draw(p);
    if (!lowmem)
        fenclient_draw_bottom_bar(fen);
    if (fen->show_additional_options)
        fenclient_draw_additional_options(fen);
    // Layers are painted from back to front, the confirm dialog last. The input step asks them in
    // the reverse order, so what is visible on top also gets the press.
    if (fen->confirm_shown)
        fenclient_draw_confirm(fen);
    surface_present(s);
    if (fenclient_extra_hooks.login_screen_presented)
        fenclient_extra_hooks.login_screen_presented();
}

void fenclient_show_login_status(fenclient* fen, const char* line1, const char* line2)
{
    panel* p = fen->panel_login_existing_user;
    // The texts are stored just when the existing-user panel is the one showing. In another state
    // they are dropped, though the screen is still redrawn.
    if (fen->login_screen == 2 && p) {
        if (layout_of(fen).small) {
            panel_update_text(p, fen->control_login_status, line1);
            panel_update_text(p, fen->control_login_status2, line2);
        } else {
            char joined[PANEL_TEXT_SIZE];
            // The large layout's one line gets both texts with a blank between them, cut to the
            // panel's text size.
            std::snprintf(joined, sizeof joined, "%s %s", line1, line2);
            panel_update_text(p, fen->control_login_status, joined);
        }
    }
    // The screen is drawn and presented straight away, so the message is visible without waiting
    // for the next regular frame.
    fenclient_draw_login_screen(fen);
    fenclient_reset_timings(fen);
}

void fenclient_handle_login_screen_input(fenclient* fen)
{
    // The countdown stands before the early returns, so it goes on while a dialog or the world
    // list is open, and it stops at 0.
    if (fen->world_full_timer > 0)
        fen->world_full_timer--;
    if (fen->confirm_shown) {
        fenclient_handle_confirm_input(fen);   // over the options window
        // The press is cleared for the options window beneath. If it stayed set after the dialog
        // had closed, the next step could apply it there.
        fen->mouse_button_down = 0;
        return;
    }
    if (fen->show_additional_options) {
        fenclient_handle_additional_options_input(fen);
        return;
    }
    if (fen->login_screen == 4) {
        fenclient_handle_worldlist_input(fen);
        return;
    }
    panel* p = panel_of_state(fen);
    if (!p)
        return;
    // The panel must get the mouse state before the clicked tests below, which ask it about the
    // outcome.
    panel_handle_mouse(p, fen->mouse_x, fen->mouse_y, fen->mouse_button_down, fen->mouse_button_held,
                       fen->mouse_scroll);
    const bool small = layout_of(fen).small;
    switch (fen->login_screen) {
    case 0:
        if (clicked(p, fen->control_login_new_user))
            fen->login_screen = 1;
        else if (clicked(p, fen->control_login_existing_user))
            open_existing_user(fen, small);
        else if (clicked(p, fen->control_login_options))
            fen->show_additional_options = 1;
        else if (clicked(p, fen->control_login_worlds))
            fen->login_screen = 4;
        break;
    case 1:
        if (clicked(p, fen->control_login_new_user_ok))
            fen->login_screen = 0;
        break;
    case 2:
        if (clicked(p, fen->control_login_cancel))
            fen->login_screen = 0;
        else if (clicked(p, fen->control_login_username))
            panel_set_focus(p, fen->control_login_password);
        else {
            // The password field is asked before the Ok button and its answer kept, so it is
            // queried even when Ok alone would decide.
            const bool enter = clicked(p, fen->control_login_password);
            if (clicked(p, fen->control_login_ok) || enter)
                start_login(fen);
        }
        break;
    default: break;
    }
}

namespace {

struct backdrop_view {
    int x;          // the point looked at, world units
    int z;
    int yaw;
    int distance;
};
// The first two views share yaw and distance and differ in the point looked at. The third stands
// at less than half the distance and is rendered after roofs and upper floors are gone, so its
// place in the table matters.
constexpr backdrop_view VIEWS[BACKDROP_VIEWS] = {
    {9728, 6400, 888, 2200}, {9216, 9216, 888, 2200}, {11136, 10368, 376, 1000}};
constexpr int VIEW_PITCH = 912;
constexpr int BACKDROP_TILE_X = 2423;   // map tile at the centre of the region shown
constexpr int BACKDROP_TILE_Y = 2423;

void render_view(fenclient* fen, const backdrop_view& v)
{
    surface_clear(fen->surface);
    // The camera aims at the ground's own height at that point. The sign is flipped because the
    // scene counts height the opposite way from the world's elevation.
    const int e = world_get_elevation(fen->world, v.x, v.z);
    scene_set_camera(fen->scene, v.x, -e, v.z, VIEW_PITCH, v.yaw, 0, v.distance);
    scene_render(fen->scene);
}

// Darkens the edges, puts the title on top and keeps the top rows as backdrop
// k, reduced to 255 colours and back.
void capture_view(fenclient* fen, int k, int height)
{
    surface* s = fen->surface;
    // The order matters: the edges are darkened first so that the title stays bright, and the
    // title is drawn before the capture so that it becomes part of the picture.
    surface_fade_edges(s, height);
    surface_draw_sprite_transform_mask(s, s->width / 2 - 241, 15, 483, 146, fen->sprite_media + MEDIA_TITLE, 0, 0,
                                       0, 0);
    // Slot base + k is where draw_backdrops looks for view k, so the numbering has to stay in step
    // with it.
    const int slot = fen->sprite_login_background + k;
    surface_capture_sprite(s, slot, 0, 0, s->width, height);
    surface_convert_sprite_to_palette(s, slot);
    surface_convert_sprite_to_true_colour(s, slot);
}

void free_chunks(fenclient* fen, game_model** chunks)
{
    for (int i = 0; i < REGION_CHUNKS; ++i) {
        if (chunks[i]) {
            // Each model leaves the scene before it is destroyed. Otherwise the next render would
            // reach freed memory, and the clean-up loop at the end of the background rendering
            // would delete it a second time.
            scene_remove_model(fen->scene, chunks[i]);
            game_model_destroy(chunks[i]);
            delete chunks[i];
            // The entry is nulled so that a later pass over the world's chunks finds nothing left
            // to free.
            chunks[i] = nullptr;
        }
    }
}

} // namespace

// Three views of the world around the title: two from afar with the roofs
// on, one close by with the ground floor bare.
void fenclient_render_login_backgrounds(fenclient* fen)
{
    if (!fen->surface || !fen->scene || !fen->world)
        return;
    // The height is taken once for all three captures and uses the same layout test as the
    // drawing, so the pictures fit without scaling as long as the layout stays the same.
    const int height = layout_of(fen).small ? 125 : 200;
    world* w = fen->world;
    scene* sc = fen->scene;
    // The region has to be loaded before its map objects can be placed. Both must be done before
    // the first render, or the view would lack them.
    world_load_region(w, BACKDROP_TILE_X, BACKDROP_TILE_Y, 0);
    world_add_map_objects(w, fen->game_models);
    // The far limits are raised beyond the longest camera distance of 2200, so the two distant
    // views keep the land around the point they look at.
    sc->clip_far_3d = 4100;
    sc->clip_far_2d = 4100;
    sc->fog_z_distance = 4000;

    for (int k = 0; k < 2; ++k) {
        render_view(fen, VIEWS[k]);
        capture_view(fen, k, height);
    }
    // This can't move up before the loop, since the first two views need the roofs. It takes the
    // ground floor's roofs and then the walls and roofs of planes 1 and 2, leaving the ground
    // floor's walls.
    free_chunks(fen, w->roof_chunks[0]);
    for (int plane = 1; plane <= 2; ++plane) {
        free_chunks(fen, w->wall_chunks[plane]);
        free_chunks(fen, w->roof_chunks[plane]);
    }
    render_view(fen, VIEWS[2]);
    capture_view(fen, 2, height);

    // the terrain, walls and roofs go; so do the placed map objects
    world_reset(w, 0);
    // The models still listed are deleted through the scene's own list. The world's chunks must be
    // gone by then, or they would be freed twice.
    for (int i = 0; i < sc->model_count; ++i) {
        game_model* m = sc->models[static_cast<size_t>(i)];
        if (m) {
            game_model_destroy(m);
            delete m;
        }
    }
    // The list still holds pointers to deleted models until this call, so nothing may render
    // between the loop and here.
    scene_clear(sc);
}
