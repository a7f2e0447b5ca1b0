// Characters, ground items and tile effects as the scene's billboards, and
// what goes on top of the whole scene: overhead chat, item bubbles, ground
// item labels and health bars. The drawers run inside scene_render; they
// draw a character's layers and its splat at once and queue the rest for
// fenclient_draw_overhead, right after the render.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fenclient.h"
#include "game_character.h"
#include "game_data.h"
#include "options.h"
#include "surface.h"

// These tables are indexed by the colour numbers a player carries; table_colour guards the index.
// NPC definitions hold their colours directly and bypass them.
const int32_t colour_skin[COLOUR_SKIN_COUNT] = {0xECDED0, 0xCCB366, 0xB38C40, 0x997326, 0x906020};
const int32_t colour_clothes[COLOUR_CLOTHES_COUNT] = {
    0xFF0000, 0xFF8000, 0xFFE000, 0xA0E000, 0x00E000, 0x008000, 0x00A080, 0x00B0FF,
    0x0080FF, 0x0030F0, 0xE000E0, 0x303030, 0x604000, 0x805000, 0xFFFFFF};
const int32_t colour_hair[COLOUR_HAIR_COUNT] = {0xFFC030, 0xFFA040, 0x805030, 0x604020, 0x303030,
                                                0xFF6020, 0xFF4000, 0xFFFFFF, 0x00FF00, 0x00FFFF};

namespace {

// Three pictures make a four-phase walk, passing through the middle one on the way back.
constexpr int WALK_STEP_FRAMES[4] = {0, 1, 2, 1};
// The swing sits in phases 5 to 7 here and in phases 1 to 3 of the left table; in the remaining
// phases the fighter holds frame 0.
constexpr int COMBAT_FRAMES_RIGHT[8] = {0, 0, 0, 0, 0, 1, 2, 1};
constexpr int COMBAT_FRAMES_LEFT[8] = {0, 1, 2, 1, 0, 0, 0, 0};
constexpr int ATTACK_FRAME = 15;            // first attack frame; also the mirrored walk offset
constexpr int PLAYER_STEP_DIVISOR = 6;
// One row for each drawn direction, listing worn slots from back to front: later layers cover
// earlier ones. Each row must name all twelve slots once. Mostly slots 3 and 4 change place, first
// in rows 3 to 5 and last in rows 0 and 7.
constexpr int ANIMATION_LAYER_ORDER[8][CHARACTER_WORN_SLOTS] = {
    {11, 2, 9, 7, 1, 6, 10, 0, 5, 8, 3, 4}, {11, 2, 9, 7, 1, 6, 10, 0, 5, 8, 3, 4},
    {11, 3, 2, 9, 7, 1, 6, 10, 0, 5, 8, 4}, {3, 4, 2, 9, 7, 1, 6, 10, 8, 11, 0, 5},
    {3, 4, 2, 9, 7, 1, 6, 10, 8, 11, 0, 5}, {4, 3, 2, 9, 7, 1, 6, 10, 8, 11, 0, 5},
    {11, 4, 2, 9, 7, 1, 6, 10, 0, 5, 8, 3}, {11, 2, 9, 7, 1, 6, 10, 0, 5, 8, 4, 3}};
constexpr int COMBAT_LAYER_ORDER[CHARACTER_WORN_SLOTS] = {11, 3, 2, 9, 7, 1, 6, 10, 0, 5, 8, 4};

// These are offsets from fen->sprite_media, not sprite slots in themselves.
constexpr int MEDIA_BUBBLE = 9;
constexpr int MEDIA_SPLAT_PLAYER = 11;
constexpr int MEDIA_SPLAT_NPC = 12;
constexpr int MEDIA_SKULL = 13;
constexpr int OVERHEAD_WRAP = 300;          // pixels of one overhead line
constexpr int OVERHEAD_HALF_MAX = 150;

// Shifts of worn slots 3 and 4 on mirrored directions for items drawn
// without mirror frames, by mirrored direction m - 1: x, y in sprite pixels
// and the base frame.
struct slot_shift {
    int x;
    int y;
    int frame;
};
// The x and y shifts of the two slots are exact opposites, while the base frames 3, 6 and 9 are
// those of directions 1, 2 and 3.
constexpr slot_shift SHIFT_SLOT_4[3] = {{-22, -3, 3}, {0, -8, 6}, {26, -5, 9}};
constexpr slot_shift SHIFT_SLOT_3[3] = {{22, 3, 3}, {0, 8, 6}, {-26, 5, 9}};

// A slot can hold its picture in either of two buffers, so it is empty only when both are.
bool slot_has_image(const surface* s, int slot)
{
    if (!surface_slot_valid(s, slot))
        return false;
    const size_t k = static_cast<size_t>(slot);
    return !s->sprite_pixels[k].empty() || !s->sprite_colours[k].empty();
}

// Out-of-range numbers give null, which the drawers take as an empty slot. Players pass their worn
// number less 1, so a worn 0 becomes -1 and draws nothing.
const animation_definition* animation_of(int number)
{
    if (number < 0 || number >= game_data.animation_count)
        return nullptr;
    return &game_data.animations[static_cast<size_t>(number)];
}

// An index outside the table gives 0 instead of reading past it.
int table_colour(const int32_t* table, int count, int index)
{
    return index >= 0 && index < count ? table[index] : 0;
}

// The colours a layer of a character is tinted with.
struct layer_colours {
    int hair;
    int top;
    int bottom;
    int skin;
};

// One layer: frame `frame` of the animation, scaled so that the frame keeps
// its size relative to the animation's first frame.
void draw_layer(surface* s, const animation_definition* a, int frame, int x, int y, int w, int h,
                int shift_x, int shift_y, const layer_colours& c, bool npc, int skew, int mirror)
{
    // The frames of an animation lie in consecutive slots, so the frame number is simply added to
    // the first slot.
    const int first = a->first_slot;
    const int slot = first + frame;
    if (!slot_has_image(s, slot) || !surface_slot_valid(s, first))
        return;
    const int first_width = s->sprite_width_full[static_cast<size_t>(first)];
    const int full_width = s->sprite_width_full[static_cast<size_t>(slot)];
    const int full_height = s->sprite_height_full[static_cast<size_t>(slot)];
    // All three sizes matter: two are divisors below, and a frame without height has nothing to
    // scale.
    if (first_width <= 0 || full_width <= 0 || full_height <= 0)
        return;
    // A frame wider than the first is drawn wider by the same ratio and recentred. With a first
    // width of 64, a frame of 84 and w = 100, w2 is 131 and the picture starts 15 pixels further
    // left.
    const int w2 = full_width * w / first_width;
    // The shifts are in sprite pixels and are brought to the drawn size, so a held item keeps its
    // place at every distance.
    const int dx = shift_x * w / full_width;
    const int dy = shift_y * h / full_height;
    int colour = a->colour;
    int skin = c.skin;
    // Colours 1 to 3 are not real colours but stand for the character's hair, top and bottom. Any
    // other value is used as it is.
    if (colour == 1)
        colour = c.hair;
    else if (colour == 2)
        colour = c.top;
    else if (colour == 3)
        colour = c.bottom;
    else if (npc)
        skin = 0;                           // fixed colours keep the picture's own skin
    surface_draw_sprite_transform_mask(s, x + dx - (w2 - w) / 2, y + dy, w2, h, slot, colour, skin,
                                       skew, mirror);
}

int drawn_direction(const fenclient* fen, int facing)
{
    // Adding 16 rounds the camera angle to the nearest step of 32 before the facing is added, and
    // the mask wraps the sum to 0..7. Angle 240 with facing 1 gives 8 + 1 = 9, drawn as direction
    // 1.
    return ((fen->camera_angle + 16) / 32 + facing) & 7;
}

void queue_bubble(fenclient* fen, int x, int y, int scale, int item)
{
    // With the queue full the bubble is left out for this frame; the entries already queued are
    // kept.
    if (fen->action_bubble_count >= FENCLIENT_MAX_OVERHEAD)
        return;
    action_bubble& b = fen->action_bubbles[fen->action_bubble_count++];
    b.x = static_cast<uint16_t>(x);
    b.y = static_cast<uint16_t>(y);
    b.scale = static_cast<uint16_t>(scale);
    b.item_id = static_cast<uint16_t>(item);
}

int item_slot(const fenclient* fen, const item_definition* item)
{
    return fen->sprite_item + item->sprite;
}

int u16(uint16_t v)
{
    return v;
}

// The colour of a ground item's name label; 0 gives no label (no label
// table registered: no item gets one).
int label_colour(int item_id)
{
    return fenclient_extra_hooks.ground_item_colour ? fenclient_extra_hooks.ground_item_colour(item_id) : 0;
}

int compare_labels(const void* a, const void* b)
{
    return compare_strings(a, b);
}

} // namespace

void fenclient_draw_player(fenclient* fen, int x, int y, int w, int h, int index, int skew,
                           int scale, float, float)
{
    if (index < 0 || index >= fen->known_player_count || !fen->surface)
        return;
    game_character* c = fen->known_players[index];
    // A bottom colour of 255 hides the player completely: the return comes before chat, bubble,
    // health bar and skull are handled.
    if (!c || c->bottom_colour == 255)
        return;
    surface* s = fen->surface;
    const layer_colours colours = {table_colour(colour_hair, COLOUR_HAIR_COUNT, c->hair_colour),
                                   table_colour(colour_clothes, COLOUR_CLOTHES_COUNT, c->top_colour),
                                   table_colour(colour_clothes, COLOUR_CLOTHES_COUNT, c->bottom_colour),
                                   table_colour(colour_skin, COLOUR_SKIN_COUNT, c->skin_colour)};
    auto worn = [c](int slot) { return animation_of(c->worn_animations[slot] - 1); };
    int xd = x;
    // Facings 8 and 9 are the two fighting poses. They stand on the same tile spot, so each is
    // moved aside by 5% of the scale, 10 pixels at scale 200. Everything queued or drawn later
    // uses xd and so follows the body.
    if (c->facing == 8 || c->facing == 9) {
        const bool left = c->facing == 8;
        xd = left ? x - scale * 5 / 100 : x + scale * 5 / 100;
        // Attack frames are 15 to 17. The two sides divide the tick differently, by 5 and by 6, so
        // their swings drift against each other.
        const int frame = ATTACK_FRAME + (left ? COMBAT_FRAMES_LEFT[(fen->tick / 5) % 8]
                                               : COMBAT_FRAMES_RIGHT[(fen->tick / 6) % 8]);
        for (int slot : COMBAT_LAYER_ORDER) {
            const animation_definition* a = worn(slot);
            // Layers without attack frames vanish during a fight, as they have no picture at frame
            // 15 and up.
            if (a && a->attack_frames)
                draw_layer(s, a, frame, xd, y, w, h, 0, 0, colours, false, skew, left ? 0 : 1);
        }
    } else {
        const int d = drawn_direction(fen, c->facing);
        const int step = WALK_STEP_FRAMES[(c->walk_frame / PLAYER_STEP_DIVISOR) & 3];
        // Only directions 0 to 4 have pictures of their own, three frames each; 5, 6 and 7 are 3,
        // 2 and 1 mirrored. Direction 6 gives m = 2 and frames 6 to 8, the same as direction 2.
        const bool mirrored = d >= 5;
        const int m = mirrored ? 8 - d : 0;
        const int walk = (mirrored ? 3 * m : 3 * d) + step;
        // Half a cycle away from step: where step shows 0, p shows 2, and where it shows 1, p
        // shows 1. The shifted hand slots use it because mirroring swaps the two sides.
        const int p = WALK_STEP_FRAMES[((c->walk_frame / PLAYER_STEP_DIVISOR) + 2) & 3];
        for (int slot : ANIMATION_LAYER_ORDER[d]) {
            const animation_definition* a = worn(slot);
            if (!a)
                continue;
            if (!mirrored) {
                draw_layer(s, a, walk, xd, y, w, h, 0, 0, colours, false, skew, 0);
            } else if (a->mirror_frames) {
                // The mirror pictures follow the 15 walking frames, so the same offset as for
                // attacks reaches them.
                draw_layer(s, a, walk + ATTACK_FRAME, xd, y, w, h, 0, 0, colours, false, skew, 1);
            } else if (slot == 4 || slot == 3) {
                // m is 1 to 3 here, hence the index m - 1. The base frame comes from the table, so
                // p is added in place of walk.
                const slot_shift& sh = (slot == 4 ? SHIFT_SLOT_4 : SHIFT_SLOT_3)[m - 1];
                draw_layer(s, a, sh.frame + p, xd, y, w, h, sh.x, sh.y, colours, false, skew, 1);
            } else {
                draw_layer(s, a, walk, xd, y, w, h, 0, 0, colours, false, skew, 1);
            }
        }
    }
    fenclient_add_overhead_message(fen, c, xd, y, w);
    if (c->bubble_timer != 0)
        queue_bubble(fen, xd + w / 2, y, scale, c->bubble_item_id);
    fenclient_draw_character_damage(fen, c, xd, y, scale, w, h, 0);
    // An item bubble takes precedence over the skull. Unlike the bubble, the skull follows the
    // skew, and in a fight it moves a further 20% of the scale to the fighter's side.
    if (c->skull && c->bubble_timer == 0) {
        const int size = scale * 16 / 100;
        int cx = xd + w / 2 + skew;
        if (c->facing == 8)
            cx -= scale * 20 / 100;
        else if (c->facing == 9)
            cx += scale * 20 / 100;
        // Half the size is taken off to centre the picture. At scale 200 it is 32 pixels wide and
        // its centre lies 20 pixels above y.
        surface_draw_sprite_scale(s, cx - scale * 16 / 200, y - scale * 10 / 100 - scale * 16 / 200,
                                  size, size, fen->sprite_media + MEDIA_SKULL);
    }
}

void fenclient_draw_npc(fenclient* fen, int x, int y, int w, int h, int index, int skew, int scale,
                        float, float)
{
    if (index < 0 || index >= fen->known_npc_count || !fen->surface)
        return;
    game_character* c = fen->known_npcs[index];
    // The type indexes the definitions, so an unknown one draws nothing, not even chat or a health
    // bar.
    if (!c || c->npc_type < 0 || c->npc_type >= game_data.npc_count)
        return;
    const npc_definition& def = game_data.npcs[static_cast<size_t>(c->npc_type)];
    surface* s = fen->surface;
    // These are the colours themselves, where a player has indices into the tables above.
    const layer_colours colours = {def.hair_colour, def.top_colour, def.bottom_colour,
                                   def.skin_colour};
    const int walk_speed = def.walk_speed ? def.walk_speed : 1;      // 0 counts as 1
    const int combat_speed = def.combat_speed ? def.combat_speed : 1;
    auto layer = [&def](int slot) {
        // Unlike a player's worn numbers, these are used without subtracting 1; a negative one
        // marks an empty slot.
        return def.animations[slot] < 0 ? nullptr : animation_of(def.animations[slot]);
    };
    int xd = x;
    if (c->facing == 8 || c->facing == 9) {
        const bool left = c->facing == 8;
        const int t = fen->tick / combat_speed;
        // The sideways distance in a fight is set by the NPC type, in percent of the scale, where
        // players use a fixed 5.
        xd = left ? x - def.combat_offset * scale / 100 : x + def.combat_offset * scale / 100;
        // The left pose runs one phase behind the right. At t = 0 that would give index -1, so the
        // last phase, 7, is named outright.
        const int frame = ATTACK_FRAME + (left ? COMBAT_FRAMES_LEFT[t == 0 ? 7 : (t - 1) % 8]
                                               : COMBAT_FRAMES_RIGHT[t % 8]);
        for (int slot : COMBAT_LAYER_ORDER) {
            const animation_definition* a = layer(slot);
            if (a && a->attack_frames)
                draw_layer(s, a, frame, xd, y, w, h, 0, 0, colours, true, skew, left ? 0 : 1);
        }
    } else {
        const int d = drawn_direction(fen, c->facing);
        const bool mirrored = d >= 5;
        const int base = mirrored ? 3 * (8 - d) : 3 * d;
        const int walk = base + WALK_STEP_FRAMES[(c->walk_frame / walk_speed) & 3];
        for (int slot : ANIMATION_LAYER_ORDER[d]) {
            const animation_definition* a = layer(slot);
            if (!a)
                continue;
            // Layers with mirror frames use them on mirrored directions and the others reuse the
            // plain walking frame flipped. NPCs have no hand-slot shifts.
            const int frame = mirrored && a->mirror_frames ? walk + ATTACK_FRAME : walk;
            draw_layer(s, a, frame, xd, y, w, h, 0, 0, colours, true, skew, mirrored ? 1 : 0);
        }
    }
    fenclient_add_overhead_message(fen, c, xd, y, w);
    fenclient_draw_character_damage(fen, c, xd, y, scale, w, h, 1);
}

// The health bar is queued for the end of the frame; the splat is drawn at
// once, with its character, even when the bar queue is full.
void fenclient_draw_character_damage(fenclient* fen, const game_character* c, int x, int y,
                                     int scale, int w, int h, int is_npc)
{
    // A zero timer means no bar and no splat; the bar shows for any other value, the splat only
    // above 150.
    if (c->hit_timer == 0)
        return;
    int bar_x = x;
    int splat_x = x;
    // These shifts come on top of the one already in x. The bar moves twice as far as the splat,
    // so bars of two fighters on one spot stand further apart.
    if (c->facing == 8) {
        bar_x -= scale * 20 / 100;
        splat_x -= scale * 10 / 100;
    } else if (c->facing == 9) {
        bar_x += scale * 20 / 100;
        splat_x += scale * 10 / 100;
    }
    if (fen->health_bar_count < FENCLIENT_MAX_OVERHEAD) {
        health_bar& b = fen->health_bars[fen->health_bar_count++];
        b.x = static_cast<uint16_t>(bar_x + w / 2);
        b.y = static_cast<uint16_t>(y);
        // no maximum known: an empty bar
        int fill = c->hits_max ? c->hits_current * 30 / c->hits_max : 0;
        // The fill is in pixels of a 30-pixel bar: 7 of 20 hits give 210 / 20 = 10. It is clamped
        // before the cast, as hits above the maximum or below zero would otherwise spoil both
        // halves of the bar.
        b.fill = static_cast<uint8_t>(fill < 0 ? 0 : fill > 30 ? 30 : fill);
    }
    if (c->hit_timer > 150) {
        surface* s = fen->surface;
        surface_draw_sprite(s, splat_x + w / 2 - 12, y + h / 2 - 12,
                            fen->sprite_media + (is_npc ? MEDIA_SPLAT_NPC : MEDIA_SPLAT_PLAYER));
        // Twelve characters hold the longest 32-bit number, a sign and ten digits, with its
        // terminator.
        char text[12];
        std::snprintf(text, sizeof text, "%d", c->hit_damage);
        surface_draw_string_centre(s, text, splat_x + w / 2 - 1, y + h / 2 + 5, 3, 0xFFFFFF);
    }
}

void fenclient_add_overhead_message(fenclient* fen, const game_character* c, int x, int y, int w)
{
    // A full queue drops the text for this frame, as with bubbles.
    if (c->chat_timer == 0 || fen->overhead_message_count >= FENCLIENT_MAX_OVERHEAD)
        return;
    const int n = fen->overhead_message_count++;
    const int tw = surface_text_width(c->chat_text, 1);
    // The half width stops at 150, since a longer text is wrapped at 300 pixels: 200 pixels give
    // 100, and 302 or more give 150.
    fen->overhead_message_half_width[n] = tw >= 2 * OVERHEAD_HALF_MAX + 2 ? OVERHEAD_HALF_MAX : tw / 2;
    // Counts the lines beyond the first, so a text narrower than 300 pixels has height 0 and one
    // of 700 pixels has two line heights.
    fen->overhead_message_height[n] = tw / OVERHEAD_WRAP * surface_text_height(1);
    fen->overhead_message_x[n] = x + w / 2;
    fen->overhead_message_y[n] = y;
    fen->overhead_message_text[n] = c->chat_text;
}

void fenclient_draw_ground_item(fenclient* fen, int x, int y, int w, int h, int item_id, float,
                                float)
{
    const item_definition* item = game_data_item(item_id);
    if (!item || !fen->surface)
        return;
    const int colour = label_colour(item_id);
    // A label needs a colour from the hook, the option switched on and room in the queue. It is
    // queued whether the item itself appears as a sprite or as a model.
    if (colour != 0 && fen->options->ground_item_text &&
        fen->ground_item_label_count < FENCLIENT_MAX_LABELS) {
        ground_item_label& l = fen->ground_item_labels[fen->ground_item_label_count++];
        l.text = item->name;
        l.x = static_cast<uint16_t>(x + w / 2);
        l.y = static_cast<uint16_t>(y - h / 2);
        l.colour = colour;
    }
    // With item models switched on the billboard's picture is left out, so the item is not shown
    // twice.
    if (!fen->options->ground_item_models)
        surface_draw_sprite_transform_mask(fen->surface, x, y, w, h, item_slot(fen, item),
                                           item->mask_colour, 0, 0, 0);
}

// A ring that widens and fades over its 50 update steps.
void fenclient_draw_tile_bubble(fenclient* fen, int x, int y, int w, int h, int index, float)
{
    if (index < 0 || index >= fen->tile_bubble_count || !fen->surface)
        return;
    const tile_bubble& b = fen->tile_bubbles[index];
    const int age = b.age;
    // Age 10 gives green 50, so type 0 is drawn in 0x0032FF with radius 40 and opacity 205. At age
    // 50 green is 250 and opacity 5, so neither leaves its byte. Types other than 0 and 1 draw
    // nothing.
    const int green = (5 * age) << 8;
    if (b.type == 0)
        surface_draw_circle(fen->surface, x + w / 2, y + h / 2, 20 + 2 * age, 0x0000FF + green,
                            255 - 5 * age);
    else if (b.type == 1)
        surface_draw_circle(fen->surface, x + w / 2, y + h / 2, 10 + age, 0xFF0000 + green,
                            255 - 5 * age);
}

// Orders labels by name; a label without text sorts as an empty string, since strcmp cannot take
// null.
int compare_strings(const void* a, const void* b)
{
    const char* sa = static_cast<const ground_item_label*>(a)->text;
    const char* sb = static_cast<const ground_item_label*>(b)->text;
    return std::strcmp(sa ? sa : "", sb ? sb : "");
}

// Draws the queues in a fixed order, each over the ones before: chat, bubbles, item labels, health
// bars. The counts are read but not reset here, so they must be cleared before the next render
// fills the queues again.
void fenclient_draw_overhead(fenclient* fen)
{
    surface* s = fen->surface;
    if (!s)
        return;
    const int line = surface_text_height(1);
    // overhead texts move up until they overlap none drawn before them
    for (int i = 0; i < fen->overhead_message_count; ++i) {
        const int x = fen->overhead_message_x[i];
        const int half = fen->overhead_message_half_width[i];
        const int height = fen->overhead_message_height[i];
        int y = fen->overhead_message_y[i];
        bool moved = true;
        // After every move the earlier texts are all tested again, as the new place may hit one
        // already passed. A move is made only upward, so the loop ends.
        while (moved) {
            moved = false;
            for (int j = 0; j < i; ++j) {
                const int yj = fen->overhead_message_y[j];
                const int xj = fen->overhead_message_x[j];
                const int hj = fen->overhead_message_height[j];
                const int halfj = fen->overhead_message_half_width[j];
                // A text covers one line above its y and its extra height below. The comparisons
                // are strict, so texts that merely touch do not overlap.
                if (y + height > yj - line && y - line < yj + hj && x - half < xj + halfj &&
                    x + half > xj - halfj) {
                    // The lowest place that clears text j: with a line of 12, yj = 100 and height
                    // 0 this is 88, where the test above just fails.
                    const int candidate = yj - line - height;
                    if (candidate < y) {
                        y = candidate;
                        moved = true;
                    }
                }
            }
        }
        // The final place is stored because the texts after this one are tested against it.
        fen->overhead_message_y[i] = y;
        surface_draw_paragraph(s, fen->overhead_message_text[i], x, y, 1, 0xFFFF00, OVERHEAD_WRAP);
    }
    for (int i = 0; i < fen->action_bubble_count; ++i) {
        const action_bubble& b = fen->action_bubbles[i];
        const int x = u16(b.x), y = u16(b.y), k = u16(b.scale);
        // The bubble stands on y, centred on x: at scale 200 it is 78 by 54 pixels, starting at x
        // - 39 and y - 54.
        surface_draw_sprite_scale_alpha(s, x - k * 39 / 200, y - k * 27 / 100, k * 39 / 100,
                                        k * 27 / 100, fen->sprite_media + MEDIA_BUBBLE, 85);
        const item_definition* item = game_data_item(b.item_id);
        // The item is centred in the bubble: at scale 200 it is 72 by 48 pixels and starts at y -
        // 51, leaving 3 pixels above and below.
        if (item)
            surface_draw_sprite_transform_mask(s, x - k * 36 / 200,
                                               y - k * 27 / 100 + k * 27 / 200 - k * 24 / 200,
                                               k * 36 / 100, k * 24 / 100, item_slot(fen, item),
                                               item->mask_colour, 0, 0, 0);
    }
    // labels in name order, each pushed below every label near it
    const int n = fen->ground_item_label_count;
    // Sorting happens in the queue itself and comes first, because the order decides which labels
    // have already moved when the next one is placed.
    std::qsort(fen->ground_item_labels, static_cast<size_t>(n), sizeof(ground_item_label),
               compare_labels);
    const int label_line = surface_text_height(0);
    for (int i = 0; i < n; ++i) {
        ground_item_label& l = fen->ground_item_labels[i];
        const int x = u16(l.x);
        const int y = u16(l.y);
        const int tw = surface_text_width(l.text ? l.text : "", 0);
        // x and y stay at the starting place while l.y moves on. Each label found near adds one
        // line and a pixel, and j also meets i itself, so a lone label at 100 with a line of 12
        // ends at 113. Labels earlier in the order are seen at their moved places.
        for (int j = 0; j < n; ++j) {
            const int xj = u16(fen->ground_item_labels[j].x);
            const int yj = u16(fen->ground_item_labels[j].y);
            if (x - tw - 2 <= xj && xj <= x + tw + 2 && y - label_line - 2 <= yj &&
                yj <= y + label_line + 2)
                l.y = static_cast<uint16_t>(u16(l.y) + label_line + 1);
        }
    }
    for (int i = 0; i < n; ++i) {
        const ground_item_label& l = fen->ground_item_labels[i];
        surface_draw_string_centre(s, l.text ? l.text : "", u16(l.x), u16(l.y), 0, l.colour);
    }
    for (int i = 0; i < fen->health_bar_count; ++i) {
        const health_bar& b = fen->health_bars[i];
        const int x = u16(b.x), y = u16(b.y), f = b.fill;
        // Green and red share 30 pixels centred on x: a fill of 10 gives green from x - 15 and 20
        // pixels of red from x - 5.
        surface_draw_box_alpha(s, x - 15, y - 3, f, 5, 0x00FF00, 192);
        surface_draw_box_alpha(s, x - 15 + f, y - 3, 30 - f, 5, 0xFF0000, 192);
    }
}

bool fenclient_is_in_combat(const fenclient* fen)
{
    // Facings 8 and 9 are the fighting poses; without a local player the answer is false.
    return fen->local_player && (fen->local_player->facing == 8 || fen->local_player->facing == 9);
}

// The character fighting the local player: one on its very spot in the
// opposite pose, else the one it attacked last when still in view.
game_character* fenclient_find_combat_opponent(fenclient* fen)
{
    const game_character* me = fen->local_player;
    if (!me)
        return nullptr;
    if (me->facing == 8 || me->facing == 9) {
        // Fighters share one spot, so the position must match to the unit, and the two must hold
        // opposite poses. NPCs are tried before players.
        const int wanted = me->facing == 8 ? 9 : 8;
        auto here = [me, wanted](const game_character* c) {
            return c && c->world_x == me->world_x && c->world_y == me->world_y && c->facing == wanted;
        };
        for (int i = 0; i < fen->known_npc_count_prev; ++i)
            if (here(fen->known_npcs_prev[i]))
                return fen->known_npcs_prev[i];
        for (int i = 0; i < fen->known_player_count_prev; ++i)
            if (here(fen->known_players_prev[i]))
                return fen->known_players_prev[i];
        // While in a fighting pose the last target is not considered, even when nobody matches.
        return nullptr;
    }
    game_character* target = fen->attack_target;
    // A target whose maximum is 0 has no known health and is not reported.
    if (!target || target->hits_max == 0)
        return nullptr;
    // An npc_type of -1 marks a player and selects the list to search. The match is by pointer, so
    // the same character object must still be listed; otherwise the result is null.
    if (target->npc_type == -1) {
        for (int i = 0; i < fen->known_player_count_prev; ++i)
            if (fen->known_players_prev[i] == target)
                return target;
    } else {
        for (int i = 0; i < fen->known_npc_count_prev; ++i)
            if (fen->known_npcs_prev[i] == target)
                return target;
    }
    return nullptr;
}
