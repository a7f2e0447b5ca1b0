// The loaded region follows the player: when the player leaves the inner
// square of the 96 x 96 tiles loaded, or changes plane, the region around the
// new tile is loaded and every table and character is shifted by the change
// of origin, so that region tiles stay 0..95 around the player.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "fenclient.h"
#include "game_character.h"
#include "game_data.h"
#include "model.h"
#include "options.h"
#include "scene.h"
#include "surface.h"
#include "ui/chat.h"
#include "world.h"

namespace {

// Both origins computed in fenclient_load_next_region are multiples of this, and a region spans
// two sectors along each axis.
constexpr int SECTOR_TILES = 48;
constexpr int REGION_TILES = 96;
constexpr int INNER_MARGIN = 16;               // the inner square: origin + 16 .. origin + 80
constexpr int OBJECT_RAISED = 74;
constexpr int OBJECT_RAISE_UNITS = 480;
constexpr int ANIMATION_NEAR = 6;            // tiles around the player that animate

// Takes tiles relative to the region origin, not world tiles; 0 and 95 are inside, -1 and 96 are
// out.
bool in_region(int x, int y)
{
    return x >= 0 && x < REGION_TILES && y >= 0 && y < REGION_TILES;
}

// Puts a shifted object's model back at its footprint's centre (it keeps its
// rotation).
void place_object(fenclient* fen, object_instance& o)
{
    // An id past the loaded definitions has no footprint to look up, so the object is neither
    // registered nor drawn.
    if (o.id >= game_data.object_count) {
        return;
    }
    // Registration comes before the model test, so an object without a model still counts in the
    // world.
    world_add_object(fen->world, o.x, o.y, o.id);
    if (!o.model) {
        return;
    }
    const object_definition& def = game_data.objects[o.id];
    int w = def.width;
    int h = def.height;
    // Width and height are given for directions 0 and 4; in the other directions the footprint
    // lies turned, so its sides trade places.
    if (o.direction != 0 && o.direction != 4) {
        std::swap(w, h);
    }
    // Doubling the tile keeps a half-tile centre whole: x = 10 with w = 1 gives 21 * 64 = 1344,
    // that is 10.5 tiles of 128 units.
    const int cx = (2 * o.x + w) * 64;
    const int cy = (2 * o.y + h) * 64;
    int elevation = world_get_elevation(fen->world, cx, cy);
    if (o.id == OBJECT_RAISED) {
        elevation += OBJECT_RAISE_UNITS;
    }
    // Elevation counts upward while model y counts downward, hence the minus sign; the raise for
    // OBJECT_RAISED is added before it.
    game_model_place(o.model, cx, -elevation, cy);
    scene_add_model(fen->scene, o.model);
}

// dx and dy are the new origin minus the old one, in tiles: an origin moving from 48 to 96 gives
// 48, and a thing at region tile 60 lands on 12. It must run after world_load_region, because
// placing objects and walls reads the ground heights of the new region.
void shift_tables(fenclient* fen, int dx, int dy)
{
    for (int i = 0; i < fen->object_count; i++) {
        object_instance& o = fen->objects[i];
        o.x = static_cast<int16_t>(o.x - dx);
        o.y = static_cast<int16_t>(o.y - dy);
        // An object that falls outside stays in the table with its shifted tile, possibly
        // negative, so a later shift back can bring it into the region again.
        if (in_region(o.x, o.y)) {
            place_object(fen, o);
        }
    }
    for (int i = 0; i < fen->wall_object_count; i++) {
        wall_object_instance& w = fen->wall_objects[i];
        w.x = static_cast<int16_t>(w.x - dx);
        w.y = static_cast<int16_t>(w.y - dy);
        // A wall's model is rebuilt rather than moved, since its vertices hold absolute positions
        // and the ground height at both ends. The same i is passed on so that the model key still
        // matches the table entry.
        world_add_wall_object(fen->world, w.x, w.y, w.direction, w.id);
        if (w.model) {
            game_model_destroy(w.model);
            delete w.model;
        }
        w.model = fenclient_create_wall_object_model(fen, w.x, w.y, w.direction, w.id, i);
    }
    for (int i = 0; i < fen->ground_item_count; i++) {
        fen->ground_items[i].x = static_cast<int16_t>(fen->ground_items[i].x - dx);
        fen->ground_items[i].y = static_cast<int16_t>(fen->ground_items[i].y - dy);
    }
    fenclient_update_ground_item_models(fen);
    // Characters are kept in world units, so the tile shift is scaled. The waypoints have to move
    // with the position, or a walking character would head for places measured from the old
    // origin.
    auto shift = [&](game_character* c) {
        if (!c) {
            return;
        }
        c->world_x -= dx * CHARACTER_TILE;
        c->world_y -= dy * CHARACTER_TILE;
        for (int k = 0; k < CHARACTER_PATH_LENGTH; k++) {
            c->path_x[k] -= dx * CHARACTER_TILE;
            c->path_y[k] -= dy * CHARACTER_TILE;
        }
    };
    for (int i = 0; i < fen->known_player_count; i++) {
        shift(fen->known_players[i]);
    }
    for (int i = 0; i < fen->known_npc_count; i++) {
        shift(fen->known_npcs[i]);
    }
}

// One group of animated objects: the ids and the model name of each, %d the
// frame 1..n.
struct animated_object {
    int id;
    const char* name;
};
constexpr animated_object FIRE_OBJECTS[] = {
    {97, "firea%d"}, {274, "fireplacea%d"}, {1031, "lightning%d"}, {1036, "firespell%d"},
    {1147, "spellcharge%d"}};
constexpr animated_object TORCH_OBJECTS[] = {{51, "torcha%d"}, {143, "skulltorcha%d"}};
constexpr animated_object CLAW_OBJECTS[] = {{1142, "clawspell%d"}};

// N is deduced from the table, so a group can grow without other changes. Frames count from 0 and
// model names from 1: frame 0 of object 97 asks for "firea1".
template <size_t N>
void animate_group(fenclient* fen, const animated_object (&group)[N], int frame)
{
    for (int i = 0; i < fen->object_count; ++i) {
        for (const animated_object& a : group) {
            if (fen->objects[i].id != a.id)
                continue;
            char name[32];
            std::snprintf(name, sizeof name, a.name, frame + 1);
            fenclient_update_object_model(fen, i, name);
        }
    }
}

// The scene lets go of the model before its memory is released. The pointer is taken by reference
// so that the caller's field ends up null instead of dangling.
void free_model(fenclient* fen, game_model*& model)
{
    if (!model)
        return;
    if (fen->scene)
        scene_remove_model(fen->scene, model);
    game_model_destroy(model);
    delete model;
    model = nullptr;
}

} // namespace

// Returns 1 when a new region was loaded and 0 when nothing moved. x and y are tiles without the
// world offset, like region_origin_x and region_origin_y, while the inner bounds include the
// offset.
int fenclient_load_next_region(fenclient* fen, int x, int y)
{
    if (!fen->world || !fen->scene) {
        return 0;
    }
    // This exit comes before world_info_pending is cleared, so that flag survives the death
    // screen.
    if (fen->death_screen_timer != 0) {
        fen->world->draw_enabled = 0;
        return 0;
    }
    const int mx = x + fen->world_offset_x;
    const int my = y + fen->world_offset_y;
    fen->world_info_pending = 0;
    // The bounds are strict: with an inner square of 64 to 128, tiles 65 to 127 keep the region
    // and 64 or 128 reload it.
    if (fen->loaded_plane == fen->world_plane && mx > fen->region_inner_min_x && mx < fen->region_inner_max_x &&
        my > fen->region_inner_min_y && my < fen->region_inner_max_y) {
        fen->world->draw_enabled = 1;
        return 0;
    }
    // The notice is presented before the load starts, because the load runs within this same call.
    if (fen->surface) {
        surface_draw_string_centre(fen->surface, "Loading... Please wait", fen->surface->width / 2,
                                   fen->surface->height / 2 + 19, 1, 0xffffff);
        fenclient_draw_message_tabs(fen);
        surface_present(fen->surface);
    }
    // The old origin has to be saved before it is overwritten; the table shift is the difference
    // between the two.
    const int old_x = fen->region_origin_x;
    const int old_y = fen->region_origin_y;
    fen->loaded_plane = fen->world_plane;
    // Rounds to the nearest sector edge and steps back one sector. For mx = 100, 124 / 48 = 2,
    // less 1 is 1, so ox = 48 and the inner square runs from 64 to 128. The player lands 24 to 71
    // tiles into the region, well inside the margins, so a fresh load does not trigger another at
    // once.
    const int ox = ((mx + SECTOR_TILES / 2) / SECTOR_TILES - 1) * SECTOR_TILES;
    const int oy = ((my + SECTOR_TILES / 2) / SECTOR_TILES - 1) * SECTOR_TILES;
    fen->region_inner_min_x = ox + INNER_MARGIN;
    fen->region_inner_min_y = oy + INNER_MARGIN;
    fen->region_inner_max_x = ox + REGION_TILES - INNER_MARGIN;
    fen->region_inner_max_y = oy + REGION_TILES - INNER_MARGIN;
    world_load_region(fen->world, mx, my, fen->world_plane);
    fen->region_origin_x = ox - fen->world_offset_x;
    fen->region_origin_y = oy - fen->world_offset_y;
    shift_tables(fen, fen->region_origin_x - old_x, fen->region_origin_y - old_y);
    fen->world->draw_enabled = 1;
    return 1;
}

// A wall object is one upright quad on its tile edge, as tall as its
// definition says, following the ground at both ends.
game_model* fenclient_create_wall_object_model(fenclient* fen, int x, int y, int direction, int id, int index)
{
    // Null is a normal result here, and shift_tables stores it as a wall without a model.
    if (id < 0 || id >= game_data.wall_object_count || !fen->world) {
        return nullptr;
    }
    const wall_object_definition& def = game_data.wall_objects[static_cast<size_t>(id)];
    int x1 = x;
    int y1 = y;
    int x2 = x;
    int y2 = y;
    // Picks the two ground ends of the quad. For tile 10, 20 direction 2 runs from 11, 20 to 10,
    // 21 and the default runs from 10, 20 to 11, 21, the two diagonals.
    switch (direction) {
    case 0:
        x2 = x + 1;
        break;
    case 1:
        y2 = y + 1;
        break;
    case 2:
        x1 = x + 1;
        y2 = y + 1;
        break;
    default:
        x2 = x + 1;
        y2 = y + 1;
        break;
    }
    x1 *= CHARACTER_TILE;
    y1 *= CHARACTER_TILE;
    x2 *= CHARACTER_TILE;
    y2 *= CHARACTER_TILE;
    game_model* model = new game_model;
    game_model_new(model, 4, 1);
    const int e1 = world_get_elevation(fen->world, x1, y1);
    const int e2 = world_get_elevation(fen->world, x2, y2);
    auto* face = static_cast<uint16_t*>(std::malloc(4 * sizeof(uint16_t)));
    if (!face) {
        game_model_destroy(model);
        delete model;
        return nullptr;
    }
    // The corners go round the quad: foot and top of the first end, then top and foot of the
    // second. Subtracting the height raises a vertex, as y counts downward.
    face[0] = static_cast<uint16_t>(game_model_vertex_at(model, x1, -e1, y1));
    face[1] = static_cast<uint16_t>(game_model_vertex_at(model, x1, -e1 - def.height, y1));
    face[2] = static_cast<uint16_t>(game_model_vertex_at(model, x2, -e2 - def.height, y2));
    face[3] = static_cast<uint16_t>(game_model_vertex_at(model, x2, -e2, y2));
    game_model_add_face(model, 4, face, def.front_fill, def.back_fill);
    game_model_set_light(model, 0, 60, 24, -50, -10, -50);
    // A wall outside the region still gets its model, but the scene does not see it.
    if (in_region(x, y) && fen->scene) {
        scene_add_model(fen->scene, model);
    }
    model->key = 10000 + index;
    return model;
}

// Goes through the whole array, not just the first ground_item_count entries, so models left in
// unused entries are released too. It creates none.
void fenclient_update_ground_item_models(fenclient* fen)
{
    for (ground_item_instance& g : fen->ground_items) {
        if (g.model) {
            if (fen->scene) {
                scene_remove_model(fen->scene, g.model);
            }
            game_model_destroy(g.model);
            delete g.model;
            g.model = nullptr;
        }
    }
}

// A group is touched only when its frame differs from the one last shown. An object skipped as too
// far away therefore waits for the next frame change, even if the player walks up to it sooner.
void fenclient_animate_objects(fenclient* fen)
{
    if (fen->fire_frame != fen->fire_frame_shown) {
        fen->fire_frame_shown = fen->fire_frame;
        animate_group(fen, FIRE_OBJECTS, fen->fire_frame);
    }
    if (fen->torch_frame != fen->torch_frame_shown) {
        fen->torch_frame_shown = fen->torch_frame;
        animate_group(fen, TORCH_OBJECTS, fen->torch_frame);
    }
    if (fen->claw_frame != fen->claw_frame_shown) {
        fen->claw_frame_shown = fen->claw_frame;
        animate_group(fen, CLAW_OBJECTS, fen->claw_frame);
    }
}

// The object takes a copy of the named model in place of its own, keeping
// its position and angles; only inside the region and, unless distant
// animation is on, near the player.
void fenclient_update_object_model(fenclient* fen, int index, const char* model_name)
{
    if (index < 0 || index >= fen->object_count)
        return;
    object_instance& o = fen->objects[index];
    if (!world_in_region(o.x, o.y) || !o.model)
        return;
    if (!fen->options->distant_animation) {
        const game_character* p = fen->local_player;
        if (!p)
            return;
        // World units become region tiles, to compare with the object's. The limit is inclusive,
        // so a square of 13 by 13 tiles around the player animates.
        const int px = p->world_x / TILE_SIZE;
        const int py = p->world_y / TILE_SIZE;
        if (o.x - px > ANIMATION_NEAR || px - o.x > ANIMATION_NEAR || o.y - py > ANIMATION_NEAR ||
            py - o.y > ANIMATION_NEAR)
            return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s", model_name);
    const int number = game_data_get_model_index(name);
    if (number < 0 || number >= FENCLIENT_MAX_GAME_MODELS || !fen->game_models[number])
        return;                              // no such model loaded: the old frame stays
    // The loaded model is shared by name, so the object gets its own copy to light and place. The
    // transform is read from o.model and must be copied before free_model releases it.
    game_model* model = game_model_copy(fen->game_models[number]);
    game_model_set_light(model, 1, 48, 48, -50, -10, -50);
    game_model_copy_transform(model, o.model);
    model->key = MODEL_KEY_OBJECT + index;
    free_model(fen, o.model);
    if (fen->scene)
        scene_add_model(fen->scene, model);
    o.model = model;
}
