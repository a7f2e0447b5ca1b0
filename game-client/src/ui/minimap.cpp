// The minimap: the picture the world drew into its slot at the region load,
// placed and turned so that the local player stands at the panel's centre
// and the camera looks up the screen.
#include "ui/minimap.h"

#include "fenclient.h"
#include "game_character.h"
#include "options.h"
#include "surface.h"
#include "ui/menu.h"
#include "ui/tabs.h"
#include "utility.h"

namespace {

// Draws the minimap panel and turns clicks on it into walks. A view, worked out from the surface
// width, the camera angle and the rotation and zoom offsets, gives the position, angle and scale
// shared by the map picture, the dots and the click conversion, so a change to one of these
// formulas must be matched in the others. Painting goes from the back forward: box, picture, dots,
// centre mark, compass. If the menu is allowed, the mouse then adds compass entries or, on a
// click, starts a walk.
constexpr int PANEL_WIDTH = 156;
constexpr int PANEL_HEIGHT = 152;
constexpr int PANEL_TOP = 36;
// The centre is half of the 156 by 152 panel, so it has to change along with the panel's size.
constexpr int CENTRE_X = 78;                 // the local player, from the panel's corner
constexpr int CENTRE_Y = 76;
constexpr int BASE_ZOOM = 192;
constexpr int MEDIA_COMPASS = 24;
constexpr int32_t ONLINE_HERE = 255;
constexpr int TILE = 128;                    // world units a tile

struct view {
    int a = 0;                               // the panel's top-left corner
    int e = PANEL_TOP;
    int g = 0;                               // the map's angle, 256 a turn
    int sn = 0;                              // of the 1024-step tables, 32768 = 1
    int cn = 0;
    int z = BASE_ZOOM;
};

view view_of(const fenclient* fen)
{
    view v;
    v.a = fen->surface->width - 159;
    v.g = (fen->minimap_rotation_offset + fen->camera_angle) & 255;
    // Turns the angle backwards and from 256 to 1024 steps: g 64 gives 4 * 192 = 768, and g 0
    // gives 1024, which the mask wraps to 0.
    const int k = (4 * (256 - v.g)) & 1020;
    v.sn = sin_table_1024[k];
    v.cn = cos_table_1024[k];
    v.z = fen->minimap_zoom_offset + BASE_ZOOM;
    return v;
}

// A dot for a thing (dx, dy) world units from the local player.
void dot(fenclient* fen, const view& v, int dx, int dy, int colour)
{
    // At zoom 192 f is 576, so one tile of 128 units becomes 36; the shift by 18 removes the
    // table's 15 bits and a further 8, leaving 4.5 pixels, rounded down.
    const int f = 3 * v.z;
    const int p = dx * f / 2048;
    const int q = dy * f / 2048;
    const int x = v.a + CENTRE_X + ((v.cn * p + v.sn * q) >> 18);
    const int y = v.e + CENTRE_Y - ((v.cn * q - v.sn * p) >> 18);
    fenclient_draw_minimap_dot(fen, x, y, colour);
}

// A matching name is not enough: the friend's online value must also be ONLINE_HERE.
bool is_friend_here(const fenclient* fen, int64_t name)
{
    for (int i = 0; i < fen->friend_list_count && i < FENCLIENT_MAX_FRIENDS; ++i)
        if (fen->friend_list[i] == name && fen->friend_list_online[i] == ONLINE_HERE)
            return true;
    return false;
}

void draw_dots(fenclient* fen, const view& v, const game_character* me)
{
    const int mx = me->world_x;
    const int my = me->world_y;
    // Objects and ground items are stored in tiles, hence the step to the tile's centre;
    // characters already hold world units. Later dots cover earlier ones, so players end up on
    // top.
    for (int i = 0; i < fen->object_count && i < FENCLIENT_MAX_OBJECTS; ++i)
        dot(fen, v, fen->objects[i].x * TILE + 64 - mx, fen->objects[i].y * TILE + 64 - my, 0x00FFFF);
    for (int i = 0; i < fen->ground_item_count && i < FENCLIENT_MAX_GROUND_ITEMS; ++i)
        dot(fen, v, fen->ground_items[i].x * TILE + 64 - mx, fen->ground_items[i].y * TILE + 64 - my, 0xFF0000);
    for (int i = 0; i < fen->known_npc_count && i < FENCLIENT_MAX_KNOWN_NPCS; ++i) {
        const game_character* c = fen->known_npcs[i];
        if (c)
            dot(fen, v, c->world_x - mx, c->world_y - my, 0xFFFF00);
    }
    for (int i = 0; i < fen->known_player_count && i < FENCLIENT_MAX_KNOWN_PLAYERS; ++i) {
        const game_character* c = fen->known_players[i];
        if (c)
            dot(fen, v, c->world_x - mx, c->world_y - my, is_friend_here(fen, c->name_base37) ? 0x00FF00 : 0xFFFFFF);
    }
}

} // namespace

void fenclient_draw_minimap_dot(fenclient* fen, int x, int y, int colour)
{
    surface* s = fen->surface;
    // The margin of 2 lets a dot whose centre is just outside the bounds still show its edge.
    if (x < s->bounds_min_x - 2 || x > s->bounds_max_x + 2 || y < s->bounds_min_y - 2 || y > s->bounds_max_y + 2)
        return;
    surface_draw_line_horizontal(s, x - 1, y, 3, colour);
    surface_draw_line_vertical(s, x, y - 1, 3, colour);
}

void fenclient_minimap_click_tile(const fenclient* fen, int rx, int ry, int* tile_x, int* tile_y)
{
    const view v = view_of(fen);
    const game_character* me = fen->local_player;
    const int wx = me ? me->world_x : 0;
    const int wy = me ? me->world_y : 0;
    const int zoom = 3 * v.z;
    // Undoes the scaling and turn in dot: at zoom 192, 9 pixels right of the centre give (9 << 14)
    // / 576 = 256 units, two tiles when the map is not turned.
    const int a = ((rx - CENTRE_X) << 14) / zoom;
    const int b = ((ry - CENTRE_Y) << 14) / zoom;
    *tile_x = (wx + ((v.cn * a + v.sn * b) >> 15)) / TILE;
    *tile_y = (wy - ((v.cn * b - v.sn * a) >> 15)) / TILE;
}

void fenclient_draw_minimap_tab(fenclient* fen, int menu_allowed)
{
    surface* s = fen->surface;
    const int w = s->width;
    const view v = view_of(fen);
    fen->ui_tab_min_x = w - 199;
    fen->ui_tab_max_x = w;
    fen->ui_tab_min_y = 0;
    fen->ui_tab_max_y = 240;
    if (fen->options->version_media > 58)
        fenclient_draw_ui_tab_label(fen, 2, PANEL_WIDTH, v.a, 26);
    surface_draw_box(s, v.a, v.e, PANEL_WIDTH, PANEL_HEIGHT, 0);
    // Keeps the turned picture and the dots inside the panel; the bounds must be reset before
    // other drawing.
    surface_set_bounds(s, v.a, PANEL_TOP, w - 3, PANEL_TOP + PANEL_HEIGHT);
    const game_character* me = fen->local_player;
    if (me) {
        // 18120 is 3 * 6040: with the player at world 6040 on both axes the offsets are 0 and the
        // picture sits exactly on the panel's centre. Elsewhere it shifts against the player's
        // movement.
        const int u = (3 * me->world_x - 18120) * v.z / 2048;
        const int t = (3 * me->world_y - 18120) * v.z / 2048;
        surface_draw_sprite_rotate(s, v.a + CENTRE_X - ((u * v.cn + t * v.sn) >> 18),
                                   v.e + CENTRE_Y + ((t * v.cn - u * v.sn) >> 18), fen->sprite_media - 1,
                                   (v.g + 64) & 255, v.z);
        draw_dots(fen, v, me);
    }
    surface_draw_circle(s, v.a + CENTRE_X, v.e + CENTRE_Y, 2, 0xFFFFFF, 255);
    // The compass follows the camera angle alone and keeps a fixed scale, so the map's rotation
    // and zoom offsets do not touch it.
    surface_draw_sprite_rotate(s, v.a + 19, v.e + 19, fen->sprite_media + MEDIA_COMPASS, (fen->camera_angle + 128) & 255,
                               128);
    surface_reset_bounds(s);
    if (!menu_allowed)
        return;
    const int rx = fen->mouse_x - v.a;
    const int ry = fen->mouse_y - v.e;
    // With the compass menu on, this corner offers directions and a click here does not reach the
    // walking branch.
    if (fen->options->compass_menu && rx >= 1 && rx <= 32 && ry >= 1 && ry <= 32) {
        static const struct {
            const char* name;
            int angle;
        } looks[] = {{"North", 128}, {"East", 192}, {"South", 0}, {"West", 64}};
        for (const auto& l : looks)
            fenclient_tab_menu_entry(fen, MENU_LOOK, "Look", l.name, l.angle, 0, 0);
    } else if (rx >= 0 && rx <= 195 && ry >= 0 && ry <= 151 && fen->last_mouse_click == 1) {
        int tx = 0;
        int ty = 0;
        fenclient_minimap_click_tile(fen, rx, ry, &tx, &ty);
        fenclient_tab_walk_to_tile(fen, tx, ty);
        // Clearing the click marks it as used, so code that runs later does not act on it again.
        fen->last_mouse_click = 0;
    }
}
