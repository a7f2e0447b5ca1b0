// Billboards as polygons, their drawing through the surface's entity drawer,
// and the mouse tests that fill the picked lists.
#include <algorithm>

#include "scene.h"
#include "scene_internal.h"
#include "surface.h"

// Every visible billboard becomes a polygon facing the camera; its box is
// widened by 20 pixels on both sides for the order repair.
void scene_add_sprite_polygons(scene* s) {
    // Taking the smaller count keeps the loop off faces without a billboard record and off records
    // without a face.
    game_model* m = s->sprite_model;
    const int vd = s->view_distance;
    const int count = std::min<int>(m->face_count, s->sprite_count);
    for (int i = 0; i < count; i++) {
        const int foot = m->face_vertices[i][0], top = m->face_vertices[i][1];
        const int z = m->view_z[foot];
        // The sizes below are divided by z, so z <= 0 is refused even if the near limit were set
        // to zero.
        if (z < s->clip_near || z > s->clip_far_2d || z <= 0) continue;
        const int x = m->screen_x[foot], y = m->screen_y[foot];
        // At view distance 512 a billboard 145 units wide at depth 1000 covers 512 * 145 / 1000 =
        // 74 pixels, so hw is 37.
        const int hw = (vd * s->sprite_world_width[i] / z) / 2;
        if (x - hw > s->clip_x || x + hw < -s->clip_x) continue;
        const int h = vd * s->sprite_world_height[i] / z;
        // y is the foot and the picture rises from it, so y - h is its top row.
        if (y - h > s->clip_y || y < -s->clip_y) continue;
        if (s->polygon_count >= s->max_polygons - 1) return;
        scene_polygon* p = s->polygons[s->polygon_count];
        p->face = i;
        p->owner_model = m;
        // With this normal plane_d is the foot's depth and the tolerance is 1: in the order repair
        // a vertex at depth 990 counts as in front of a foot at 1000, since 10 > 1.
        p->normal_x = 0;
        p->normal_y = 0;
        p->normal_z = 1;
        p->plane_d = z;
        m->face_normal_magnitude[i] = 1;
        m->face_normal_scale[i] = 0;
        const int tx = m->screen_x[top], ty = m->screen_y[top];
        p->screen_min_x = std::min(x, tx) - SCENE_BILLBOARD_MARGIN;
        p->screen_max_x = std::max(x, tx) + SCENE_BILLBOARD_MARGIN;
        p->screen_min_y = ty;
        p->screen_max_y = std::max(ty, y);
        const int tz = m->view_z[top];
        p->depth_min = std::min(z, tz);
        p->depth_max = std::max(z, tz);
        p->depth = static_cast<int16_t>((tz + z) / 2);
        p->fill = 0;
        s->polygon_count++;
    }
}

// Relies on the depth test made while gathering, because it divides by z again without checking.
void scene_draw_sprite_polygon(scene* s, int index) {
    game_model* m = s->sprite_model;
    const int foot = m->face_vertices[index][0], top = m->face_vertices[index][1];
    const int z = m->view_z[foot];
    const int vd = s->view_distance;
    const int x = m->screen_x[foot], y = m->screen_y[foot];
    const int w = vd * s->sprite_world_width[index] / z;
    const int h = vd * s->sprite_world_height[index] / z;
    const int left = x - w / 2;
    const int bottom = s->base_y + y;
    const int top_row = bottom - h;
    if (s->surface != nullptr) {
        surface_draw_entity_sprite(s->surface, left + s->base_x, top_row, w, h,
                                   s->sprite_entity_id[index], m->screen_x[top] - x, vd * 256 / z,
                                   0, 0);
    }
    if (!s->mouse_picking_active || m->unpickable || m->face_unpickable[index]) return;
    // The shift moves only the box that can be picked, not the picture. Columns are compared
    // relative to base_x and rows as absolute ones, matching how mouse_x and mouse_y are kept.
    const int pick_left = left + s->sprite_offset_x[index] * vd / z;
    if (s->mouse_y >= top_row && s->mouse_y <= bottom && s->mouse_x >= pick_left &&
        s->mouse_x <= pick_left + w) {
        scene_add_picked(s, m, index);
    }
}

// Reads the spans scan_convert left for this polygon, so it must run before the next one is
// scanned.
void scene_pick_face(scene* s, game_model* model, int face) {
    if (!s->mouse_picking_active || model->unpickable) return;
    if (model->face_unpickable != nullptr && model->face_unpickable[face]) return;
    if (s->mouse_y < s->scan_first_row || s->mouse_y >= s->scan_end_row) return;
    const scene_scanline& line = s->scanlines[s->mouse_y];
    if (line.start_x > line.end_x) return;
    if ((line.start_x >> 8) <= s->mouse_x && s->mouse_x <= (line.end_x >> 8)) {
        scene_add_picked(s, model, face);
    }
}

// Appends a pair; the lists double once they are more than half full.
void scene_add_picked(scene* s, game_model* model, int face) {
    // With room for 32, the seventeenth pair still goes in as it is and the next call doubles both
    // lists to 64.
    if (s->picked_count > s->picked_capacity / 2) {
        const auto grown = static_cast<size_t>(s->picked_capacity) * 2;
        s->picked_models.resize(grown, nullptr);
        s->picked_faces.resize(grown, 0);
        s->picked_capacity = static_cast<int32_t>(grown);
    }
    if (s->picked_count >= s->picked_capacity) return;
    s->picked_models[s->picked_count] = model;
    s->picked_faces[s->picked_count] = face;
    s->picked_count++;
}
