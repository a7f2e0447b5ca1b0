// The in-game update step: one tick of everything that moves with time, in
// a fixed order, and the camera (following the player, turning by itself or
// by keys, zooming).
#include "fenclient.h"
#include "game_character.h"
#include "model.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "scene.h"
#include "surface.h"
#include "ui/chat.h"
#include "ui/design.h"
#include "ui/additional_options.h"
#include "ui/dialogs.h"
#include "ui/sleep.h"
#include "world.h"

namespace {

// Runs one tick of the game on the shared fenclient record: dialog keys first, then the server's
// packets, the characters, the camera, and last the mouse, the camera keys and the animations.
// Several early returns (logged out, idle logout, design screen, sleep) cut the tick short, so
// whatever stands below them pauses for that tick. Automatic turning is split in two: the keys and
// fenclient_auto_rotate_camera only choose camera_direction (0 to 7), and auto_turn_step then
// eases camera_angle (256 units to a circle) toward it. The angle wraps by masking with 255 and
// the direction by masking with 7, so changes must keep both masks.
constexpr int IDLE_LOGOUT_TICKS = 4500;
constexpr int IDLE_LOGOUT_BACKOFF = 500;
constexpr int LOGOUT_WAIT_TICKS = 1000;
constexpr int COMBAT_WINDOW_TICKS = 499;
constexpr int CAMERA_JUMP = 500;            // world units: farther than this, no easing
constexpr int ZOOM_MIN = 450;
constexpr int ZOOM_MAX = 1250;
constexpr int ZOOM_HOME = 750;
constexpr int ZOOM_INDOORS = 550;
constexpr int MIDDLE_SAMPLE_MS = 249;
constexpr int FLOWING_TEXTURE = 17;
constexpr int OBJECT_SPINNING = 74;
constexpr int TILE_EFFECT_LIFE = 50;        // update steps an effect is shown

bool in_combat_pose(const game_character* c)
{
    // Walking steps use directions 0 to 7, so these two values lie outside them. A null character
    // counts as not fighting, which lets the combat countdown run on.
    return c && (c->facing == 8 || c->facing == 9);
}

// The blocked-view test of one camera direction: the tiles between the
// player and the camera at that angle, by offset from the player's tile.
struct tile_offset {
    int dx;
    int dy;
};
// Rows have a fixed length of six. A diagonal view needs them all: one and two tiles along each
// axis and along the diagonal. A straight view has just two tiles to test and repeats them to fill
// its row.
constexpr int DIRECTION_TILES = 6;
constexpr tile_offset DIRECTION_OFFSETS[8][DIRECTION_TILES] = {
    {{0, -2}, {0, -1}, {0, -2}, {0, -2}, {0, -1}, {0, -1}},
    {{0, -2}, {-2, 0}, {-2, -2}, {0, -1}, {-1, 0}, {-1, -1}},
    {{-2, 0}, {-1, 0}, {-2, 0}, {-2, 0}, {-1, 0}, {-1, 0}},
    {{0, 2}, {-2, 0}, {-2, 2}, {0, 1}, {-1, 0}, {-1, 1}},
    {{0, 2}, {0, 1}, {0, 2}, {0, 2}, {0, 1}, {0, 1}},
    {{0, 2}, {2, 0}, {2, 2}, {0, 1}, {1, 0}, {1, 1}},
    {{2, 0}, {1, 0}, {2, 0}, {2, 0}, {1, 0}, {1, 0}},
    {{0, -2}, {2, 0}, {2, -2}, {0, -1}, {1, 0}, {1, -1}},
};

bool indoors(const world* w, int x, int y)
{
    // The region test must come first, because it guards the array index. Tiles outside the region
    // count as outdoors and so never block a view.
    return world_in_region(x, y) && (w->collision_flags[x][y] & WORLD_INDOORS) != 0;
}

// The automatic camera's turn toward its direction: the step grows with the
// ticks the turn has lasted, and goes the shorter way round.
void auto_turn_step(fenclient* fen)
{
    // One direction is 32 angle units, an eighth of a circle. Direction 7 seen from angle 0 gives
    // a difference of 224, which is over half a circle, so the turn goes 32 units backwards
    // instead.
    const int target = fen->camera_direction * 32;
    const int diff = target - fen->camera_angle;
    if (diff == 0) {
        // Zero means the turn is over; camera_keys takes no new turn key in automatic mode until
        // then.
        fen->camera_rotation_ticks = 0;
        return;
    }
    const int t = ++fen->camera_rotation_ticks;
    int distance = 0;
    int sign = 1;
    if (diff > 128) {
        distance = 256 - diff;
        sign = -1;
    } else if (diff > 0) {
        distance = diff;
    } else if (diff < -128) {
        distance = diff + 256;
    } else {
        distance = -diff;
        sign = -1;
    }
    // Adding 255 rounds up, so a turn that is not finished moves at least one unit: tick 1 at
    // distance 64 gives 319 / 256 = 1, and tick 8 at the same distance gives 767 / 256 = 2.
    const int step = (t * distance + 255) / 256;
    fen->camera_angle = (fen->camera_angle + sign * step) & 255;
}

// The next free direction from d going `way` (+1 or -1), odd directions
// first; d itself when every direction is blocked.
int next_free_direction(fenclient* fen, int d, int way)
{
    // With the roofs hidden no direction is tested, and even directions are allowed too.
    if (fen->roofs_hidden)
        return d;
    // An even start moves on to its odd neighbour, and that neighbour is also what comes back if
    // nothing is free. Going +1 from 2, the order tried is 3, 4, 5 and so on.
    if ((d & 1) == 0)
        d = (d + way + 8) & 7;
    for (int k = 0; k < 8; ++k) {
        const int c = (d + way * k + 8) & 7;
        if (fenclient_camera_direction_free(fen, c))
            return c;
    }
    return d;
}

void hold_repeats(fenclient* fen)
{
    // The count builds up only while one of these windows is open; closing them clears both the
    // ticks and the repeats.
    const bool window = fen->trade_shown || fen->duel_shown ||
                        (fen->shop_shown && fen->options->hold_to_buy);
    if (!window) {
        fen->mouse_hold_ticks = 0;
        fen->mouse_hold_repeats = 0;
        return;
    }
    if (!fen->mouse_button_held) {
        // Letting go restarts the acceleration but keeps the repeats gathered so far.
        fen->mouse_hold_ticks = 0;
        return;
    }
    // The longer the hold, the more repeats each tick adds. From tick 21 to 50 only ticks with
    // bits 0 and 2 clear add one (24, 26, 32, 34 and so on), then every tick adds 1, and past 150,
    // 300, 450 and 600 it adds 5, 50, 500 and 5000.
    const int t = ++fen->mouse_hold_ticks;
    if (t > 600)
        fen->mouse_hold_repeats += 5000;
    else if (t > 450)
        fen->mouse_hold_repeats += 500;
    else if (t > 300)
        fen->mouse_hold_repeats += 50;
    else if (t > 150)
        fen->mouse_hold_repeats += 5;
    else if (t > 50)
        fen->mouse_hold_repeats += 1;
    else if (t > 20 && (t & 5) == 0)
        fen->mouse_hold_repeats += 1;
}

void camera_keys(fenclient* fen)
{
    if (!fen->settings_camera_auto) {
        if (fen->key_left)
            fen->camera_angle = (fen->camera_angle + 2) & 255;
        else if (fen->key_right)
            fen->camera_angle = (fen->camera_angle - 2) & 255;
        if (fen->options->middle_click_camera && fen->middle_drag) {
            // The angle is worked out from where the drag began, not from the last tick, so it
            // replaces any key turn made just above. With the option at 50, a drag of 100 pixels
            // turns 50 units.
            const int turn = static_cast<int>((fen->mouse_x - fen->middle_drag_x) *
                                              fen->options->middle_click_camera * 0.01);
            fen->camera_angle = (turn + fen->middle_drag_camera) & 255;
        }
        return;
    }
    if (fen->camera_rotation_ticks != 0)
        return;
    if (fen->key_left) {
        // Clearing the key makes one press give one turn. From direction 1, left asks for 2, which
        // next_free_direction moves on to 3, so with roofs shown and nothing in the way the view
        // goes from diagonal to diagonal.
        fen->key_left = 0;
        fen->camera_direction = next_free_direction(fen, (fen->camera_direction + 1) & 7, 1);
    } else if (fen->key_right) {
        fen->key_right = 0;
        fen->camera_direction = next_free_direction(fen, (fen->camera_direction + 7) & 7, -1);
    }
}

void camera_follow(fenclient* fen)
{
    const game_character* p = fen->local_player;
    if (!p)
        return;
    const int px = p->world_x;
    const int py = p->world_y;
    // The axes are tested separately, but a jump on either one snaps both.
    if (fen->camera_x - px < -CAMERA_JUMP || fen->camera_x - px > CAMERA_JUMP ||
        fen->camera_y - py < -CAMERA_JUMP || fen->camera_y - py > CAMERA_JUMP) {
        fen->camera_x = px;
        fen->camera_y = py;
        return;
    }
    // A higher zoom value gives a slower follow: 450 gives 13, 750 gives 32 and 1250 gives 66. The
    // zoom must stay above 260, where the divisor would reach 0. Division drops the fraction, so a
    // gap smaller than the divisor does not move the camera.
    const int divisor = (fen->camera_zoom - 500) / 15 + 16;
    if (fen->camera_x != px)
        fen->camera_x += (px - fen->camera_x) / divisor;
    if (fen->camera_y != py)
        fen->camera_y += (py - fen->camera_y) / divisor;
}

void step_tile_effects(fenclient* fen)
{
    // Packs the surviving effects toward the front in their old order. kept never passes i, so no
    // entry is overwritten before it has been read.
    int kept = 0;
    for (int i = 0; i < fen->tile_bubble_count; ++i) {
        tile_bubble b = fen->tile_bubbles[i];
        if (++b.age > TILE_EFFECT_LIFE)
            continue;
        fen->tile_bubbles[kept++] = b;
    }
    fen->tile_bubble_count = kept;
}

} // namespace

void fenclient_update_game(fenclient* fen)
{
    const options* o = fen->options;
    // Counts down to 1 and rests there; this step never brings it to 0.
    if (fen->system_update > 1)
        fen->system_update--;
    // the confirm dialog and the additional options window take the keys first
    if (fen->confirm_shown)
        fenclient_handle_confirm_input(fen);
    else if (fen->show_additional_options)
        fenclient_handle_additional_options_input(fen);

    // reply to the last private message with the tab key
    if (o->tab_respond && fen->key_tab && fen->private_message_target != 0) {
        // Only a friend who is online opens the reply, and it starts with empty text. The tab key
        // is used up either way, so one press makes one attempt.
        for (int i = 0; i < fen->friend_list_count; ++i) {
            if (fen->friend_list[i] == fen->private_message_target && fen->friend_list_online[i] > 0) {
                fen->social_input = 2;
                fen->input_pm_current[0] = 0;
                fen->input_pm_final[0] = 0;
                break;
            }
        }
        fen->key_tab = 0;
    }
    if (o->middle_click_camera && fen->middle_drag) {
        const uint32_t now = fenclient_now(fen);
        // Unsigned subtraction keeps the elapsed time right even when the clock wraps round.
        if (now - fen->middle_drag_ticks > static_cast<uint32_t>(MIDDLE_SAMPLE_MS)) {
            fen->middle_drag_ticks = now;
            fen->middle_drag_sample_x = fen->mouse_x;
        }
    }

    // Movement messages can replace local_player and rebuild the known lists, so no pointer to a
    // character may be held across this call.
    fenclient_handle_packets(fen);
    if (!fen->logged_in)
        return;                              // the message logged us out

    if (fen->logout_timeout > 0)
        fen->logout_timeout--;
    // combat_timeout still holds the last tick's value here, as it is updated further down.
    if (o->idle_logout && fen->mouse_idle_ticks > IDLE_LOGOUT_TICKS && fen->combat_timeout == 0 &&
        fen->logout_timeout == 0) {
        // Stepping back from 4501 to 4001 keeps the next tick from asking again at once;
        // logout_timeout holds off a repeat as well.
        fen->mouse_idle_ticks -= IDLE_LOGOUT_BACKOFF;
        if (fen->logged_in) {
            if (fen->packet_stream) {
                packet_stream_new_packet(fen->packet_stream, OP_CLI_LOGOUT);
                packet_stream_end_packet(fen->packet_stream);
            }
            fen->logout_timeout = LOGOUT_WAIT_TICKS;
        }
        return;
    }
    if (in_combat_pose(fen->local_player))
        fen->combat_timeout = COMBAT_WINDOW_TICKS;
    else if (fen->combat_timeout > 0)
        fen->combat_timeout--;
    if (fen->show_appearance_panel) {
        fenclient_handle_appearance_input(fen);
        return;                              // the design screen takes the tick
    }

    for (int i = 0; i < fen->known_player_count; ++i)
        game_character_step(fen->known_players[i]);
    // The decrement sits inside the test, so the messages appear once, on the tick that reaches 0,
    // and not while the timer rests there.
    if (fen->death_screen_timer > 0 && --fen->death_screen_timer == 0) {
        fenclient_show_message(fen, "You have been granted another life. Be more careful this time!", 3);
        fenclient_show_message(fen, "You retain your skills. Your objects land where you died", 3);
    }
    for (int i = 0; i < fen->known_npc_count; ++i)
        game_character_step(fen->known_npcs[i]);

    // the minimap's rotated draws agreeing from frame to frame mark a still view
    if (fen->ui_tab != 2) {
        // A mismatch outweighs any match in the same tick because it is tested second. Both counts
        // are cleared after reading, so the next reading covers only newer draws.
        if (rotate_match_count > 0)
            fen->rotate_match_ticks++;
        if (rotate_mismatch_count > 0)
            fen->rotate_match_ticks = 0;
        rotate_match_count = 0;
        rotate_mismatch_count = 0;
    }
    for (int i = 0; i < fen->known_player_count; ++i) {
        game_character* c = fen->known_players[i];
        if (c && c->projectile_timer > 0)
            c->projectile_timer--;
    }

    // Follows after the characters have stepped, so the camera chases this tick's position.
    camera_follow(fen);
    if (fen->settings_camera_auto) {
        auto_turn_step(fen);
    } else if (fen->camera_spin != 0) {
        // The spin loses one unit a tick and so dies out: a spin of 5 turns 5 + 4 + 3 + 2 + 1 = 15
        // units in all.
        fen->camera_angle = (fen->camera_angle + fen->camera_spin) & 255;
        fen->camera_spin += fen->camera_spin > 0 ? -1 : 1;
    }
    if (fen->rotate_match_ticks > 20) {
        fen->sleep_marker_sent = 0;
        fen->rotate_match_ticks = 0;
    }
    // Placed after the character steps and the camera, so these go on during sleep while clicks,
    // zoom and animations wait.
    if (fen->is_sleeping) {
        fenclient_handle_sleep_input(fen);   // the sleep screen takes the tick
        return;
    }
    fenclient_handle_message_tabs_input(fen);
    if (!fen->logged_in)
        return;                              // a typed command logged us out

    int b = fen->mouse_button_down;
    // Clicks are dropped while the death screen counts down, both in the record and in the local
    // copy used below.
    if (fen->death_screen_timer != 0) {
        fen->mouse_button_down = 0;
        b = 0;
    }
    hold_repeats(fen);
    if (b == 1 || b == 2)
        fen->last_mouse_click = b;
    if (fen->scene)
        scene_set_mouse(fen->scene, fen->mouse_x, fen->mouse_y);
    // A press lasts one tick; holding is tracked apart, in mouse_button_held.
    fen->mouse_button_down = 0;

    camera_keys(fen);
    if (o->zoom_camera)
        fenclient_update_camera_zoom(fen);
    else if (fen->roofs_hidden) {
        // Without the zoom option the zoom drifts 4 units a tick: down while above 550 with roofs
        // hidden, otherwise up while below 750. It can end a few units past the mark, as 749
        // becomes 753.
        if (fen->camera_zoom > ZOOM_INDOORS)
            fen->camera_zoom -= 4;
    } else if (fen->camera_zoom <= ZOOM_HOME - 1) {
        fen->camera_zoom += 4;
    }
    // Either sign counts toward zero, so the sign survives until the marker ends.
    if (fen->walk_marker_timer > 0)
        fen->walk_marker_timer--;
    else if (fen->walk_marker_timer < 0)
        fen->walk_marker_timer++;
    if (fen->scene && fen->scene->texture_count > FLOWING_TEXTURE)
        scene_scroll_texture(fen->scene, FLOWING_TEXTURE);

    // The frames advance on every sixth tick, each wrapping at its own length.
    if (++fen->animation_tick > 5) {
        fen->animation_tick = 0;
        fen->fire_frame = (fen->fire_frame + 1) % 3;
        fen->torch_frame = (fen->torch_frame + 1) % 4;
        fen->claw_frame = (fen->claw_frame + 1) % 5;
    }
    for (int i = 0; i < fen->object_count; ++i) {
        object_instance& obj = fen->objects[i];
        if (obj.id == OBJECT_SPINNING && obj.model && world_in_region(obj.x, obj.y))
            game_model_rotate(obj.model, 1, 0, 0);
    }
    step_tile_effects(fen);
}

int fenclient_camera_direction_free(fenclient* fen, int direction)
{
    // Answers free when there is nothing to judge by, so a missing player or world never forces a
    // turn.
    if (direction < 0 || direction > 7 || !fen->local_player || !fen->world)
        return 1;
    const int px = fen->local_player->world_x / TILE_SIZE;
    const int py = fen->local_player->world_y / TILE_SIZE;
    for (const tile_offset& t : DIRECTION_OFFSETS[direction]) {
        if (indoors(fen->world, px + t.dx, py + t.dy))
            return 0;
    }
    return 1;
}

// Keeps the automatic camera off walls: a blocked direction gives way to the
// nearest free one, and an even (square-on) view to a free diagonal.
void fenclient_auto_rotate_camera(fenclient* fen)
{
    int d = fen->camera_direction;
    auto is_free = [fen](int dir) { return fenclient_camera_direction_free(fen, dir & 7) != 0; };
    if (is_free(d)) {
        // A free diagonal is left alone. An even direction such as 2 tries 3, then 1, and stays at
        // 2 if both are blocked.
        if ((d & 1) == 0) {
            if (is_free(d + 1))
                d = (d + 1) & 7;
            else if (is_free(d + 7))
                d = (d + 7) & 7;
        }
        fen->camera_direction = d;
        return;
    }
    // Nearest first, with the opposite direction last. If all are blocked, the direction stays as
    // it was.
    constexpr int TRIES[] = {1, -1, 2, -2, 3, -3, 4};
    for (int t : TRIES) {
        if (is_free(d + t + 8)) {
            d = (d + t + 8) & 7;
            break;
        }
    }
    // The direction is tested again because the search may have found nothing. From a blocked 1
    // with 2 free, the view settles on 3 if that is free, else on 2.
    if ((d & 1) == 0 && is_free(d)) {
        if (is_free(d + 1))
            d = (d + 1) & 7;
        else if (is_free(d + 7))
            d = (d + 7) & 7;
    }
    fen->camera_direction = d;
}

void fenclient_update_camera_zoom(fenclient* fen)
{
    // One key acts per tick, the earlier test winning; the wheel's change is added on top.
    if (fen->key_up)
        fen->camera_zoom -= 16;
    else if (fen->key_down)
        fen->camera_zoom += 16;
    else if (fen->key_page_up)
        fen->camera_zoom = ZOOM_MIN;
    else if (fen->key_page_down)
        fen->camera_zoom = ZOOM_MAX;
    else if (fen->key_home)
        fen->camera_zoom = ZOOM_HOME;
    const surface* s = fen->surface;
    // Over the bottom 80 rows of the left part, with a message tab open, the wheel does not zoom.
    // Without a surface this area is not considered.
    const bool over_history = fen->message_tab != 0 && s && fen->mouse_y > s->height - 80 &&
                              fen->mouse_x <= 512;
    if (fen->mouse_scroll != 0 && (fen->ui_tab == 0 || fen->ui_tab == 2) && !fen->bank_shown &&
        !over_history)
        fen->camera_zoom += fen->mouse_scroll * 24;
    // Clamping comes last so that keys and wheel together cannot leave the range, which also keeps
    // the divisor in camera_follow above zero.
    if (fen->camera_zoom < ZOOM_MIN)
        fen->camera_zoom = ZOOM_MIN;
    if (fen->camera_zoom > ZOOM_MAX)
        fen->camera_zoom = ZOOM_MAX;
}
