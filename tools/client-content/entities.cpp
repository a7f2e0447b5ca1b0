// The animation frames of people, their clothes and weapons, and creatures.
//
// Every animation of the supplement is drawn from one posed figure, so the
// layers of a character (legs, body, head, worn items) line up frame by frame:
// frames 0-14 walk in five views (front, front three-quarter, side facing
// right, back three-quarter, back) with three steps each, frames 15-17 strike
// facing left. Greys take the wearer's or the item's colour in the game; skin
// tones (full red, green equal to blue) take the skin colour.
#include <cmath>
#include <map>
#include <string>

#include "defs.h"
#include "draw.h"

namespace {

// Body positions below are pixels in this cell: x 32 is the middle and y grows downward, with the
// feet near 98.
constexpr int CELL_W = 64;
constexpr int CELL_H = 102;
constexpr uint32_t EDGE = 0x180C06;      // outline, not grey
constexpr double PI = 3.14159265358979;

struct point {
    double x = 0;
    double y = 0;
};

// A posed figure in one frame. Index 0 is the figure's right side, 1 its left.
struct pose {
    double theta = 0;                    // turn: 0 faces the viewer, pi/2 faces right, pi away
    double forward_x = 0;                // screen x of the facing direction (-1..1)
    double toward = 1;                   // how much the face is turned to the viewer (-1..1)
    double side[2] = {0, 0};             // screen x offset of each side per unit of width
    double depth[2] = {0, 0};            // nearness of each side to the viewer
    point head, neck, chest, waist;
    point shoulder[2], elbow[2], hand[2], hip[2], knee[2], foot[2];
    bool attack = false;
    int step = 0;
};

// frame 0..17 of a figure
pose make_pose(int frame)
{
    pose p;
    // Three steps to a view: frame 7 is view 2, step 1, the side view in its middle step. Strike
    // frames take step 1 and get their own angle below, so view does not matter for them.
    int view = frame < 15 ? frame / 3 : 2;
    p.step = frame < 15 ? frame % 3 : 1;
    p.attack = frame >= 15;
    p.theta = p.attack ? -PI / 2 : view * PI / 4;
    double s = std::sin(p.theta), c = std::cos(p.theta);
    p.forward_x = s;
    p.toward = c;
    p.side[0] = -c;                      // the right side shows on the left when facing us
    p.side[1] = c;
    p.depth[0] = s;                      // facing right, the right side is the near one
    p.depth[1] = -s;
    double cx = 32;
    double swing = p.attack ? 0 : (p.step - 1) * 1.0;   // -1, 0, +1
    // The outer steps lower the body by one pixel. The feet below leave bob out, so they stay on
    // the ground while the body moves.
    double bob = p.step == 1 ? 0 : 1;
    p.head = {cx + s * 2, 16 + bob};
    p.neck = {cx, 29 + bob};
    p.chest = {cx, 40 + bob};
    p.waist = {cx, 60 + bob};
    for (int k = 0; k < 2; k++) {
        // The two legs swing in opposite directions, and arm_swing below turns each arm against
        // the leg of its own side. In frame 6, facing right, the right foot is at x 23, nine
        // behind the middle, and the right hand at x 40, eight ahead of it.
        double leg_swing = (k == 0 ? swing : -swing);
        p.shoulder[k] = {cx + p.side[k] * 12, 33 + bob};
        p.hip[k] = {cx + p.side[k] * 6, 62 + bob};
        // walking: a leg steps along the facing direction; facing the viewer
        // it shows as a shorter or longer leg
        double step_x = leg_swing * 9 * s;
        double step_y = leg_swing * 3 * c;
        // The knee takes half the foot's step, which keeps it midway along the leg.
        p.knee[k] = {p.hip[k].x + step_x * 0.5, 80 + bob + step_y * 0.5};
        p.foot[k] = {p.hip[k].x + step_x, 98 + step_y};
        double arm_swing = -leg_swing;
        p.elbow[k] = {p.shoulder[k].x + arm_swing * 4 * s + p.side[k] * 1.5, 46 + bob};
        p.hand[k] = {p.shoulder[k].x + arm_swing * 8 * s + p.side[k] * 2, 58 + bob + arm_swing * 2 * c};
    }
    if (p.attack) {
        // the right arm strikes: raised, thrust, then half back
        const double hx[3] = {-4, -20, -12}, hy[3] = {14, 36, 46};
        // The x values are offsets from the middle of the cell, the y values are absolute rows.
        // Frame 16 puts the elbow at (20, 36) and the hand at (12, 36), the arm thrust out level
        // to the left.
        const double ex[3] = {2, -12, -6}, ey[3] = {26, 36, 44};
        int k = frame - 15;
        p.elbow[0] = {32 + ex[k], ey[k]};
        p.hand[0] = {32 + hx[k], hy[k]};
        // The strike stands with the right foot forward, which is to the left here, and the left
        // foot back. The left arm keeps the resting position from the loop above.
        p.knee[0] = {p.hip[0].x - 4, 80};
        p.foot[0] = {p.hip[0].x - 8, 98};
        p.knee[1] = {p.hip[1].x + 3, 80};
        p.foot[1] = {p.hip[1].x + 6, 98};
    }
    return p;
}

// The order in which the figure's two sides are drawn: far side first.
int far_side(const pose& p)
{
    // In the walking views this gives 1, the left side, including the front view, where the depths
    // are equal. In the strike the figure faces left and the result is 0, so the striking arm is
    // the far one. Callers draw this side first and darker, and the other as 1 - f.
    return p.depth[0] < p.depth[1] ? 0 : 1;
}

void limb(image& im, point a, point b, double w, uint32_t col)
{
    draw_line(im, a.x, a.y, b.x, b.y, w, col);
}

// Lit and shadowed greys of one base level.
uint32_t g(int v) { return grey(std::clamp(v, 0, 255)); }

// Draws the far leg, then the near one over it. A shoe colour of 0 means no shoe, which is how leg
// armour leaves the feet to the layers below.
void draw_legs(image& im, const pose& p, bool armour, uint32_t shoe)
{
    int f = far_side(p);
    for (int k : {f, 1 - f}) {
        // The difference between far and near is kept in the grey level, so it survives when the
        // greys are multiplied by a tint.
        int light = k == f ? 130 : 175;
        limb(im, p.hip[k], p.knee[k], 9, g(light));
        limb(im, p.knee[k], p.foot[k], 8, g(light - 10));
        if (armour) {
            draw_ellipse(im, p.knee[k].x, p.knee[k].y, 4, 3, g(light + 40));
        }
        if (shoe != 0) {
            // The shoe shifts toward the facing direction and grows from 5 to 7 in half-width in
            // profile. Seen from the front it stays centred under the leg.
            double fx = p.foot[k].x + p.forward_x * 3;
            draw_ellipse(im, fx, p.foot[k].y + 1, 5 + std::fabs(p.forward_x) * 2, 2.5, shoe);
        }
    }
    // the seat of the trousers
    draw_ellipse(im, p.waist.x, p.hip[0].y + 1, 10 - std::fabs(p.forward_x) * 3, 5, g(160));
}

// The torso with its arms; kind: 0 shirt (grey with skin hands), 1 female
// shirt, 2 chain, 3 plate, 4 robe, 5 apron (no arms).
void draw_torso(image& im, const pose& p, int kind, bool hands)
{
    // The parts are painted from back to front: far arm, trunk, surface details, near arm.
    // Changing that order would put an arm on the wrong side of the body.
    int f = far_side(p);
    // Half the width of the shoulders: 11 from the front or back, 7 in profile.
    double wide = 11 - std::fabs(p.forward_x) * 4;
    auto arm = [&](int k) {
        int light = k == f ? 125 : 180;
        limb(im, p.shoulder[k], p.elbow[k], 7, g(light));
        limb(im, p.elbow[k], p.hand[k], 6, g(light - 15));
        // Hands are skin, not grey, so they take the skin colour rather than that of the shirt.
        // Armour is drawn without them.
        if (hands) {
            draw_ellipse(im, p.hand[k].x, p.hand[k].y, 3, 3, skin(k == f ? 190 : 220));
        }
    };
    if (kind != 5) {
        arm(f);
    }
    // the trunk, narrowing to the waist
    double waist = kind == 1 ? wide - 3 : wide - 1;
    draw_poly(im, {p.neck.x - wide, p.shoulder[0].y - 2, p.neck.x + wide, p.shoulder[0].y - 2,
                   p.waist.x + waist, p.waist.y + 2, p.waist.x - waist, p.waist.y + 2},
              g(165));
    draw_ellipse(im, p.neck.x, p.shoulder[0].y, wide, 4, g(175));
    if (kind == 4) {                     // a robe falls to the ankles
        draw_poly(im, {p.waist.x - waist, p.waist.y, p.waist.x + waist, p.waist.y, p.waist.x + waist + 6, 96,
                       p.waist.x - waist - 6, 96},
                  g(150));
    }
    if (kind == 5) {                     // an apron over the front
        // True for the front, front three-quarter and side views and for the strike. In the two
        // back views toward is about -0.71 and -1, and the front panel is left out.
        if (p.toward > -0.2) {
            draw_poly(im, {p.chest.x - 6 + p.forward_x * 4, 38, p.chest.x + 6 + p.forward_x * 4, 38,
                           p.waist.x + 8 + p.forward_x * 4, 84, p.waist.x - 8 + p.forward_x * 4, 84},
                      g(215));
        }
        // An apron ends here, without the shading, the neck and the near arm, so the arms of the
        // layer below stay visible.
        return;
    }
    // light from the left, shade on the right
    draw_line(im, p.neck.x - wide + 2, p.shoulder[0].y, p.waist.x - waist + 2, p.waist.y, 2, g(200));
    draw_line(im, p.neck.x + wide - 2, p.shoulder[0].y, p.waist.x + waist - 2, p.waist.y, 2, g(130));
    // Only the front and front three-quarter views pass this test; in profile and in the strike
    // toward is about 0.
    if (kind == 1 && p.toward > 0.2) {
        draw_ellipse(im, p.chest.x - 4 + p.forward_x * 4, 42, 4, 3, g(185));
        draw_ellipse(im, p.chest.x + 4 + p.forward_x * 4, 42, 4, 3, g(185));
    }
    if (kind == 2) {                     // rings
        // Rows are three pixels apart, so their parity alternates and int(y) % 2 shifts every
        // second row by one pixel: row 34 by 0, row 37 by 1. That staggers the dots.
        for (double y = p.shoulder[0].y + 1; y < p.waist.y; y += 3) {
            for (double x = p.neck.x - wide + 2; x < p.neck.x + wide - 1; x += 3) {
                image_set(im, int(x + int(y) % 2), int(y), g(110));
            }
        }
    }
    if (kind == 3) {                     // plates
        // Bands every seven pixels, then a bright ridge down the chest that moves up to five
        // pixels toward the facing direction as the figure turns.
        for (double y = p.shoulder[0].y + 6; y < p.waist.y; y += 7) {
            draw_line(im, p.neck.x - wide + 1, y, p.neck.x + wide - 1, y, 1, g(110));
        }
        draw_line(im, p.neck.x + p.forward_x * 5, p.shoulder[0].y, p.waist.x + p.forward_x * 5, p.waist.y, 1,
                  g(235));
    }
    if (hands) {
        draw_ellipse(im, p.neck.x, p.neck.y, 3.5, 3, skin(200));
    }
    // Last of all, so the near arm lies over the trunk and its details.
    arm(1 - f);
}

// hair style: 0 short, 1 beard, 2 long, 3 bald, 4 bun
void draw_head(image& im, const pose& p, int style)
{
    point h = p.head;
    // Holds for the front, three-quarter front and side views and for the strike. The back views
    // draw no face.
    bool front = p.toward > -0.3;
    // hair behind the head
    if (style == 2) {
        // Drawn before the face, so only the hair that sticks out below and beside the head
        // remains visible.
        draw_ellipse(im, h.x - p.forward_x * 2, h.y + 6, 10, 11, g(140));
    }
    draw_ellipse(im, h.x, h.y + 1, 9.5, 11, skin(225));
    draw_ellipse(im, h.x + 3 - p.forward_x * 3, h.y + 3, 5, 8, skin(195));   // the shaded cheek
    // hair: a cap over the top, reaching lower at the back of the head
    if (style != 3) {
        // The hair shifts against the facing direction: facing right, forward_x is 1 and the cap
        // moves two pixels left.
        double back = -p.forward_x;
        draw_ellipse(im, h.x + back * 2, h.y - 4, 10.5, 7.5, g(175));
        // From behind, a large patch of hair goes over the face. In three-quarter and side views a
        // narrower patch covers just the back of the head. From the front neither is needed.
        if (!front) {
            draw_ellipse(im, h.x, h.y + 2, 10, 10, g(160));
        } else if (std::fabs(p.forward_x) > 0.3) {
            draw_ellipse(im, h.x + back * 6, h.y + 1, 5, 8, g(160));
        }
        draw_ellipse(im, h.x - 3 + back * 2, h.y - 7, 4, 2, g(215));
    } else {
        // A bald head gets a highlight in a skin tone, so it is tinted with the rest of the skin
        // and not with the hair.
        draw_ellipse(im, h.x - 3, h.y - 6, 3.5, 2, skin(245));
    }
    if (style == 4) {
        draw_ellipse(im, h.x - p.forward_x * 8, h.y - 9, 4.5, 4.5, g(165));
    }
    if (front) {
        // eyes, brows and mouth follow the turn of the face
        double fx = h.x + p.forward_x * 5;
        // The eyes move together as the head turns: four pixels either side of the face's middle
        // from the front, about 2.8 in three-quarter view, and no less than 1 in profile.
        double spread = 4 * std::max(0.25, p.toward);
        for (int e = -1; e <= 1; e += 2) {
            // Facing right drops the left eye (e = -1), facing left the right one, so a profile
            // shows one eye.
            if (p.toward < 0.3 && e * p.forward_x < 0) {
                continue;                // the far eye is hidden in profile
            }
            draw_rect(im, int(fx + e * spread - 1), int(h.y + 1), int(fx + e * spread), int(h.y + 2), 0x201810);
        }
        draw_line(im, fx - 2, h.y + 7, fx + 2, h.y + 7, 1, 0x903830);
        if (style == 1) {
            // The beard covers the mouth drawn just above, so the mouth is drawn again one pixel
            // higher.
            draw_ellipse(im, fx, h.y + 8, 7 * std::max(0.5, p.toward), 4.5, g(160));
            draw_line(im, fx - 2, h.y + 6, fx + 2, h.y + 6, 1, 0x903830);
        }
    }
}

// Draws a pointed hat, or for any other variant a helmet. The cone's tip leans against the facing
// direction, by up to six pixels.
void draw_hat(image& im, const pose& p, bool wizard)
{
    point h = p.head;
    if (wizard) {
        draw_ellipse(im, h.x, h.y - 5, 13, 3.5, g(140));
        draw_poly(im, {h.x - 8, h.y - 6, h.x + 8, h.y - 6, h.x + 2 - p.forward_x * 6, h.y - 28}, g(170));
        draw_line(im, h.x - 4, h.y - 9, h.x - p.forward_x * 6, h.y - 25, 1, g(215));
        return;
    }
    // The helmet's bowl is the top half of an ellipse. It is drawn on a scratch image and copied
    // only down to the row above int(h.y - 1); with the head at 16 those are rows 0 to 14. The
    // band drawn next overlaps row 14 and closes the flat lower edge.
    image dome = image_new(im.w, im.h);
    draw_ellipse(dome, h.x, h.y - 2, 11, 9, g(175));
    for (int y = 0; y < int(h.y - 1) && y < im.h; y++) {
        for (int x = 0; x < im.w; x++) {
            if (image_get(dome, x, y) & OPAQUE) {
                image_set(im, x, y, image_get(dome, x, y));
            }
        }
    }
    draw_rect(im, int(h.x - 10), int(h.y - 2), int(h.x + 10), int(h.y + 1), g(150));
    // The nose guard follows the face and is left out in profile and from behind.
    if (p.toward > 0.2) {
        draw_rect(im, int(h.x - 1 + p.forward_x * 5), int(h.y), int(h.x + 1 + p.forward_x * 5), int(h.y + 8), g(150));
    }
    draw_ellipse(im, h.x - 4, h.y - 7, 3, 2, g(225));
}

// Something held in the right hand; kind: axe, sword, staff, bow, pickaxe,
// mace, battleaxe, club, dagger.
void draw_weapon(image& im, const pose& p, const std::string& kind)
{
    // Angles are measured with y growing downward, so -PI / 2 points straight up, and facing right
    // tilts the weapon 0.3 to the right. In a strike it follows the forearm, less 0.6: in frame 16
    // the forearm points level to the left, so the angle is about 2.54, to the left and somewhat
    // down.
    point hand = p.hand[0];
    // the weapon points up and forward from the hand, more forward when striking
    double ang = p.attack ? std::atan2(p.hand[0].y - p.elbow[0].y, p.hand[0].x - p.elbow[0].x) - 0.6
                          : -PI / 2 + p.forward_x * 0.3;
    // Kinds not named here, such as sword, axe or mace, are 24 long.
    double len = kind == "staff" ? 36 : kind == "dagger" ? 12 : kind == "battleaxe" ? 30 : 24;
    point tip = {hand.x + std::cos(ang) * len, hand.y + std::sin(ang) * len};
    // The end below the hand. A staff reaches 14 pixels past the grip, the others 4.
    point back = {hand.x - std::cos(ang) * (kind == "staff" ? 14 : 4), hand.y - std::sin(ang) * (kind == "staff" ? 14 : 4)};
    // Brown, not grey, so the tint given to a weapon colours its metal and leaves the wood as
    // drawn.
    const uint32_t wood = 0x7A4E24;
    if (kind == "sword" || kind == "dagger") {
        limb(im, hand, tip, 3.5, g(190));
        draw_line(im, hand.x, hand.y, tip.x, tip.y, 1, g(235));
        // (px, py) is at right angles to the blade, so the guard crosses it at the hand, five
        // pixels to each side, whatever the angle.
        double px = -std::sin(ang) * 5, py = std::cos(ang) * 5;
        draw_line(im, hand.x - px, hand.y - py, hand.x + px, hand.y + py, 2.5, 0x806020);
        limb(im, hand, back, 2.5, 0x503010);
    } else if (kind == "bow") {
        // Dots along a curve 36 pixels high. The offset 3 - 6 * t * t is 3 at the grip and -3 at
        // both ends, where the string below meets the bow. Both scale with forward_x, so from the
        // front the bow is a straight line. The angle and the tip are not used.
        for (int k = -10; k <= 10; k++) {
            double t = k / 10.0;
            draw_ellipse(im, hand.x + p.forward_x * (3 - 6 * t * t) , hand.y + t * 18, 1.3, 1.3, wood);
        }
        draw_line(im, hand.x - p.forward_x * 3, hand.y - 18, hand.x - p.forward_x * 3, hand.y + 18, 1, 0xE0E0D0);
    } else {
        // The remaining kinds share a wooden shaft and differ in the head put on it. A kind
        // without a branch below is a bare shaft.
        limb(im, back, tip, kind == "staff" ? 3 : 3, wood);
        double px = -std::sin(ang), py = std::cos(ang);
        point head_at = {tip.x - std::cos(ang) * 4, tip.y - std::sin(ang) * 4};
        if (kind == "axe" || kind == "battleaxe") {
            // The blade is a triangle with its point on the shaft, four pixels below the tip, and
            // its cutting edge r pixels out to the side. A battleaxe is larger and gets a second,
            // darker blade mirrored across the shaft.
            double r = kind == "axe" ? 6 : 9;
            draw_poly(im, {head_at.x, head_at.y, head_at.x + px * r - std::cos(ang) * r, head_at.y + py * r - std::sin(ang) * r,
                           head_at.x + px * r + std::cos(ang) * r, head_at.y + py * r + std::sin(ang) * r},
                      g(180));
            if (kind == "battleaxe") {
                draw_poly(im, {head_at.x, head_at.y, head_at.x - px * r - std::cos(ang) * r, head_at.y - py * r - std::sin(ang) * r,
                               head_at.x - px * r + std::cos(ang) * r, head_at.y - py * r + std::sin(ang) * r},
                          g(150));
            }
        } else if (kind == "pickaxe") {
            // A bar of 18 pixels across the end of the shaft, at right angles to it.
            draw_line(im, tip.x - px * 9, tip.y - py * 9, tip.x + px * 9, tip.y + py * 9, 3, g(175));
        } else if (kind == "mace" || kind == "club") {
            draw_ellipse(im, tip.x, tip.y, kind == "mace" ? 5 : 4.5, kind == "mace" ? 5 : 6, kind == "mace" ? g(170) : 0x6A4424);
            if (kind == "mace") {
                draw_ellipse(im, tip.x - 1.5, tip.y - 1.5, 2, 2, g(230));
            }
        } else if (kind == "staff") {
            draw_ellipse(im, tip.x, tip.y, 3, 3, g(200));
        }
    }
}

void draw_shield(image& im, const pose& p)
{
    // Held in the left hand. Its half-width falls from 9 seen face on to 3 in profile, while the
    // height stays the same.
    point h = p.hand[1];
    double rx = 3 + 6 * std::fabs(p.toward), ry = 9;
    // In the strike the shield is held at the chest instead of at the hand.
    if (p.attack) {
        h = {p.chest.x - 2, p.chest.y + 6};
    }
    draw_ellipse(im, h.x, h.y, rx, ry, g(150));
    draw_ellipse(im, h.x - rx * 0.2, h.y - 1, rx * 0.7, ry * 0.75, g(180));
    draw_ellipse(im, h.x, h.y, std::max(1.0, rx * 0.25), 2, 0xA08040);
}

void draw_cape(image& im, const pose& p)
{
    // The upper half-width goes from 12 face on to 6 in profile. The lower edge trails up to six
    // pixels behind the facing direction, while the shoulders stay put.
    double top = p.shoulder[0].y - 1;
    double w = 12 - std::fabs(p.forward_x) * 6;
    double sway = -p.forward_x * 6;
    draw_poly(im, {p.neck.x - w, top, p.neck.x + w, top, p.neck.x + w + 4 + sway, 86, p.neck.x - w - 4 + sway, 86},
              p.toward > 0 ? g(120) : g(165));
    draw_line(im, p.neck.x + sway * 0.5, top + 4, p.neck.x + sway, 84, 1, g(100));
}

// The radius is 3.5 against 3 for the hands of draw_torso, so a glove laid over a body at the same
// pose covers the hand.
void draw_gloves(image& im, const pose& p)
{
    for (int k = 0; k < 2; k++) {
        draw_ellipse(im, p.hand[k].x, p.hand[k].y, 3.5, 3.5, g(k == far_side(p) ? 130 : 170));
    }
}

void draw_boots(image& im, const pose& p)
{
    int f = far_side(p);
    for (int k : {f, 1 - f}) {
        // The boot starts 60 percent of the way from knee to foot: with the knee at 80 and the
        // foot at 98 that is about row 90.8. Its width of 8.5 covers the shin of draw_legs, which
        // is 8 wide.
        point a = {p.knee[k].x * 0.4 + p.foot[k].x * 0.6, p.knee[k].y * 0.4 + p.foot[k].y * 0.6};
        limb(im, a, p.foot[k], 8.5, g(k == f ? 120 : 160));
        draw_ellipse(im, p.foot[k].x + p.forward_x * 3, p.foot[k].y + 1, 5.5 + std::fabs(p.forward_x) * 2, 3,
                     g(k == f ? 110 : 150));
    }
}

void draw_amulet(image& im, const pose& p)
{
    // The chest is turned away in both back views, so nothing is drawn there.
    if (p.toward < -0.2) {
        return;
    }
    double fx = p.neck.x + p.forward_x * 4;
    // The chain hangs in a parabola: its ends lie three pixels below the neck, its middle (k = 0)
    // six. It narrows as the body turns, to no less than 0.4 of its width.
    for (int k = -5; k <= 5; k++) {
        image_set(im, int(fx + k * std::max(0.4, p.toward)), int(p.neck.y + 3 + (25 - k * k) * 0.12), g(200));
    }
    draw_ellipse(im, fx, p.neck.y + 7, 2.2, 2.2, g(230));
}

// A figure made all of bones (the colour makes it white), or a rotting one.
void draw_skeleton(image& im, const pose& p)
{
    // Legs, spine, ribs and hips come before both arms, and the skull is last. The far limbs use
    // the darker grey.
    int f = far_side(p);
    uint32_t bone = g(215), dark = g(150);
    for (int k : {f, 1 - f}) {
        uint32_t c = k == f ? dark : bone;
        limb(im, p.hip[k], p.knee[k], 3, c);
        limb(im, p.knee[k], p.foot[k], 3, c);
        draw_ellipse(im, p.foot[k].x + p.forward_x * 2, p.foot[k].y, 3.5, 1.8, c);
    }
    limb(im, p.neck, p.waist, 3, bone);
    // Four ribs, each a pixel shorter than the one above on either side: 8, 7, 6, 5 from the
    // front, and three less in profile. Alternating greys keep them apart.
    for (int r = 0; r < 4; r++) {
        double y = p.shoulder[0].y + 3 + r * 5, w = 8 - r - std::fabs(p.forward_x) * 3;
        draw_line(im, p.neck.x - w, y, p.neck.x + w, y, 2, r % 2 ? dark : bone);
    }
    draw_ellipse(im, p.waist.x, p.waist.y + 2, 7 - std::fabs(p.forward_x) * 3, 3.5, bone);
    for (int k : {f, 1 - f}) {
        uint32_t c = k == f ? dark : bone;
        limb(im, p.shoulder[k], p.elbow[k], 3, c);
        limb(im, p.elbow[k], p.hand[k], 3, c);
    }
    point h = p.head;
    draw_ellipse(im, h.x, h.y, 9, 9.5, bone);
    draw_rect(im, int(h.x - 5), int(h.y + 5), int(h.x + 5), int(h.y + 10), bone);
    if (p.toward > -0.3) {
        double fx = h.x + p.forward_x * 4;
        draw_ellipse(im, fx - 3.5, h.y, 2.5, 2.8, 0x100808);
        draw_ellipse(im, fx + 3.5, h.y, 2.5, 2.8, 0x100808);
        draw_line(im, fx - 3, h.y + 8, fx + 3, h.y + 8, 1, 0x100808);
    }
}

void draw_ghost(image& im, const pose& p)
{
    // The hem shifts against the facing direction. Body and head stand at fixed positions and do
    // not bob; only the arms follow the steps of the pose. There are no legs, the ragged hem ends
    // the figure.
    double sway = -p.forward_x * 4;
    draw_poly(im, {22.0, 30, 42, 30, 46 + sway, 92, 38 + sway, 86, 32 + sway, 94, 26 + sway, 86, 18 + sway, 92},
              g(200));
    draw_ellipse(im, 32, 24, 12, 13, g(220));
    if (p.toward > -0.3) {
        double fx = 32 + p.forward_x * 5;
        draw_ellipse(im, fx - 4, 23, 2.5, 3.5, 0x202838);
        draw_ellipse(im, fx + 4, 23, 2.5, 3.5, 0x202838);
        draw_ellipse(im, fx, 31, 2.5, 3, 0x202838);
    }
    for (int k = 0; k < 2; k++) {
        limb(im, p.shoulder[k], p.hand[k], 5, g(k == far_side(p) ? 170 : 210));
    }
}

// Four-legged creatures, drawn from the side and foreshortened toward the
// front and back views. size: body length, height; kind picks the details.
void draw_beast(image& im, const pose& p, const std::string& kind)
{
    // s is 1 in profile and 0 from the front or back. It scales the things that show only from the
    // side: the stride, the body's length and the head's reach. The pose's attack flag is not
    // read, so the three strike frames of such a creature are the same picture facing left.
    double s = std::fabs(p.forward_x);
    double dir = p.forward_x >= 0 ? 1 : -1;
    bool rat = kind == "rat", bat = kind == "bat";
    // Bear, camel and any unnamed kind share the larger size. The rat's ground line at 34 must
    // stay inside its shorter cell, which animation_family makes 40 high.
    double len = rat ? 16 : 22, hgt = rat ? 7 : 13;
    double base = rat ? 34 : 70;         // ground line
    double cy = base - (rat ? 9 : 26);
    // Half the body's length as seen: 22 in profile, 9.9 from the front or back, so the body never
    // shrinks to nothing.
    double bl = len * (0.45 + 0.55 * s);
    if (bat) {
        // The wing tips are up in step 0, level in step 1 and down in step 2. A bat depends only
        // on the step, so all five walking views show the same three pictures.
        double flap = p.step == 1 ? 0 : (p.step == 0 ? -8 : 8);
        draw_poly(im, {32.0, 40, 8, 30 + flap, 14, 46, 32, 48}, g(90));
        draw_poly(im, {32.0, 40, 56, 30 + flap, 50, 46, 32, 48}, g(90));
        draw_ellipse(im, 32, 44, 6, 8, g(120));
        draw_ellipse(im, 32, 36, 5, 5, g(130));
        draw_ellipse(im, 30, 35, 1, 1, 0xF02020);
        draw_ellipse(im, 34, 35, 1, 1, 0xF02020);
        return;
    }
    // legs, stepping
    for (int k = 0; k < 4; k++) {
        // Legs 0 and 1 are the front pair, 2 and 3 the hind pair. The last term sets the two legs
        // of a pair apart when the creature is seen end on, where the stride below is zero.
        double lx = 32 + (k < 2 ? 1 : -1) * bl * 0.6 * dir + (k % 2 ? 2 : -2) * (1 - s);
        // Odd and even legs swing in opposite directions, up to three pixels at the foot.
        double st = (p.step - 1) * (k % 2 ? 3 : -3) * s;
        limb(im, {lx, cy + hgt * 0.3}, {lx + st, base}, rat ? 2.5 : 5, g(k % 2 ? 110 : 140));
    }
    if (!rat) {                          // a tail or a hump
        if (kind == "camel") {
            draw_ellipse(im, 32 - dir * bl * 0.1, cy - hgt * 0.9, bl * 0.45, hgt * 0.7, g(170));
        }
    } else {
        draw_line(im, 32 - dir * bl, cy + 2, 32 - dir * (bl + 12 * s), cy + 6, 1.5, skin(200));
    }
    draw_ellipse(im, 32, cy, bl, hgt, g(160));
    draw_ellipse(im, 32 - dir * bl * 0.2, cy - hgt * 0.35, bl * 0.6, hgt * 0.45, g(190));
    // In profile the head sits at the front end of the body; seen end on it moves to the middle. A
    // camel carries it 14 pixels above the body's centre, the larger kinds otherwise 6, a rat 2.
    double hx = 32 + dir * bl * s + (1 - s) * 0, hy = cy - (rat ? 2 : (kind == "camel" ? 14 : 6));
    // Left out in the two back views, where the body would hide it.
    if (p.toward > -0.6) {
        draw_ellipse(im, hx, hy, rat ? 6 : 9, rat ? 5 : 8, g(175));
        if (rat) {
            draw_ellipse(im, hx + dir * 5 * s, hy + 1, 3, 2.5, skin(210));
            draw_ellipse(im, hx - dir * 2, hy - 4, 2.5, 2.5, skin(200));
        }
        double ex = hx + dir * (rat ? 2 : 4) * s;
        draw_ellipse(im, ex - (1 - s) * 3, hy - 1, 1.2, 1.2, 0x100808);
        // Two eyes from the front and in three-quarter view, one in profile.
        if (s < 0.8) {
            draw_ellipse(im, ex + (1 - s) * 3, hy - 1, 1.2, 1.2, 0x100808);
        }
    }
}

// Draws one layer of one frame by the art kind of an animation.
image draw_frame(const std::string& art, int frame, int cell_h)
{
    image im = image_new(CELL_W, cell_h);
    pose p = make_pose(frame);
    // An art text is KIND or KIND:VARIANT. Without a colon the variant is empty, and most kinds
    // then use their default: a short-haired head, a plain shirt, a helmet. A kind that no branch
    // below knows leaves the frame transparent.
    std::string kind = art, variant;
    size_t colon = art.find(':');
    if (colon != std::string::npos) {
        kind = art.substr(0, colon);
        variant = art.substr(colon + 1);
    }
    if (kind == "head") {
        static const std::map<std::string, int> styles = {{"short", 0}, {"beard", 1}, {"long", 2}, {"bald", 3}, {"bun", 4}};
        draw_head(im, p, styles.count(variant) ? styles.at(variant) : 0);
    } else if (kind == "body") {
        draw_torso(im, p, variant == "female" ? 1 : 0, true);
    } else if (kind == "legs") {
        draw_legs(im, p, false, 0x3A2816);
    } else if (kind == "armour") {
        if (variant == "legs") {
            draw_legs(im, p, true, 0);
        } else {
            // Any armour variant other than legs, chain, plate and robe becomes the apron.
            int k = variant == "chain" ? 2 : variant == "plate" ? 3 : variant == "robe" ? 4 : 5;
            draw_torso(im, p, k, false);
        }
    } else if (kind == "hat") {
        draw_hat(im, p, variant == "wizard");
    } else if (kind == "weapon") {
        draw_weapon(im, p, variant);
    } else if (kind == "shield") {
        draw_shield(im, p);
    } else if (kind == "cape") {
        draw_cape(im, p);
    } else if (kind == "gloves") {
        draw_gloves(im, p);
    } else if (kind == "boots") {
        draw_boots(im, p);
    } else if (kind == "amulet") {
        draw_amulet(im, p);
    } else if (kind == "creature") {
        if (variant == "skeleton" || variant == "zombie") {
            draw_skeleton(im, p);
            // The zombie's shirt and bald head go over the bones, whose legs stay visible.
            if (variant == "zombie") {
                draw_torso(im, p, 0, false);
                draw_head(im, p, 3);
            }
        } else if (variant == "ghost") {
            draw_ghost(im, p);
        } else {
            // All other variants are drawn as beasts, known or not.
            draw_beast(im, p, variant);
        }
    }
    // Rounding comes first, so the outline keeps exactly the EDGE colour; its red, 24, would
    // otherwise become 28. A step of 8 leaves 32 levels a channel, which keeps a family's many
    // greys and skin tones well below the 255 colours a pack can hold.
    draw_quantise(im, 8);
    draw_outline(im, EDGE);
    return im;
}

// The frames of one animation: the walk (15), or with strike_only the strike (3).
sprite_family animation_family(const std::string& name, const std::string& art, const source_ref& at,
                               bool strike_only)
{
    sprite_family f;
    f.name = name;
    f.cell_w = CELL_W;
    // The test is for a prefix, rfind from position 0. Drawing and family must agree on this
    // height, so draw_frame below receives it.
    f.cell_h = art.rfind("creature:rat", 0) == 0 ? 40 : CELL_H;
    f.at = at;
    // last is exclusive: 0 to 14 for the walk, 15 to 17 for the strike.
    int first = strike_only ? 15 : 0, last = strike_only ? 18 : 15;
    for (int k = first; k < last; k++) {
        f.frames.push_back(draw_frame(art, k, f.cell_h));
    }
    f.sheet_columns = int(f.frames.size());
    f.sheet_rows = 1;
    return f;
}

// The TGA animations of the second archive, drawn whether or not the world
// uses them: people's parts and a few creatures.
const struct {
    const char* name;
    const char* art;
    // Whether a second sheet, named with an added a, holds the strike. This and the art above
    // apply only to names without an anim line in the supplement.
    bool attack;
} TGA_ANIMATIONS[14] = {
    {"camel", "creature:camel", false},     {"bat", "creature:bat", true},
    {"battleaxe", "weapon:battleaxe", true}, {"bear", "creature:bear", true},
    {"fbody1", "body:female", true},        {"fhead1", "head:long", true},
    {"fplatemailtop", "armour:plate", true}, {"head1", "head:short", true},
    {"head2", "head:beard", true},          {"head3", "head:long", true},
    {"head4", "head:bald", true},           {"platemailtop", "armour:plate", true},
    {"staff", "weapon:staff", true},        {"body1", "body:male", true},
};

// A dressed figure of several animations, tinted as the game tints them, for
// looking at the layers together (--preview only).
void preview_character(const std::vector<std::pair<std::string, uint32_t>>& layers, const std::string& name)
{
    image sheet = image_new(CELL_W * 18, CELL_H);
    uint32_t skin_colour = 0xECDED0;
    for (int f = 0; f < 18; f++) {
        // Later layers cover earlier ones, so the caller lists them from the innermost outward,
        // the weapon or boots last.
        for (const auto& [art, tint] : layers) {
            image im = draw_frame(art, f, CELL_H);
            for (int y = 0; y < im.h; y++) {
                for (int x = 0; x < im.w; x++) {
                    uint32_t px = image_get(im, x, y);
                    if (!(px & OPAQUE)) {
                        continue;
                    }
                    int r = int(px >> 16) & 255, gg = int(px >> 8) & 255, b = int(px) & 255;
                    // 0 means no tint: outline, eyes, mouth and wood are neither grey nor skin and
                    // keep their own colours.
                    uint32_t k = 0;
                    if (r == gg && gg == b) {
                        k = tint;
                    } else if (r == 255 && gg == b) {
                        k = skin_colour;
                    }
                    if (k != 0) {
                        // Multiplies each channel and divides by 256: grey 180 under 0xFF8000
                        // becomes 179, 90, 0.
                        px = rgb(r * int(k >> 16 & 255) >> 8, gg * int(k >> 8 & 255) >> 8, b * int(k & 255) >> 8);
                    }
                    image_set(sheet, f * CELL_W + x, y, px);
                }
            }
        }
    }
    preview_image(sheet, name);
}

} // namespace

bool build_entities(const build_context& c)
{
    // c.defs must be set and loaded; it is used without a check.
    const world_definitions& d = *c.defs;
    archive_items packed, tga, members;
    pack_index index;
    bool ok = true;
    std::map<std::string, bool> done;
    for (const entity_config& e : d.entities) {
        // Several entities may share an animation name. Only the first one builds it, so the
        // archive gets no second entry of the same name.
        if (done[e.name]) {
            continue;
        }
        done[e.name] = true;
        const supplement_line* l = defs_find(d, "anim", e.name);
        if (l == nullptr) {
            content_fail({c.world_dir + "/client/definitions.txt", 0}, "entity %s has no anim line", e.name);
            ok = false;
            // Goes on with the next entity, so one run lists all the missing lines. The cleared ok
            // still keeps the archives from being written.
            continue;
        }
        std::string art = defs_value(l, "art", "");
        bool attack = defs_number(l, "attack", 0) != 0;
        if (defs_number(l, "mirror", 0) != 0) {
            content_fail(l->at, "mirror=1: the builder draws no mirrored walk for %s", e.name);
            ok = false;
        }
        sprite_family walk = animation_family(e.name, art, l->at, false);
        preview_family(walk);
        std::vector<uint8_t> bytes;
        // The call stands left of && so that it runs even after an earlier refusal. Each family
        // appends its record to the shared index, which therefore grows in the order of this loop.
        ok = pack_family(walk, &index, &bytes) && ok;
        archive_add(&packed, walk.name + ".dat", std::move(bytes), l->at);
        if (attack) {
            sprite_family strike = animation_family(std::string(e.name) + "a", art, l->at, true);
            preview_family(strike);
            ok = pack_family(strike, &index, &bytes) && ok;
            archive_add(&packed, strike.name + ".dat", std::move(bytes), l->at);
        }
    }
    // Must come after the loop: the entry takes the index as it is now, and a family packed later
    // would have no record in it.
    archive_add(&packed, "index.dat", index.bytes, {"index.dat", 0});
    preview_character({{"legs", 0x604000}, {"body:male", 0xFF8000}, {"head:short", 0x805030}, {"weapon:sword", 0xC0C0C8},
                       {"shield", 0x9A6A38}},
                      "character-man");
    preview_character({{"legs", 0x0030F0}, {"body:female", 0x00A080}, {"head:long", 0xFFC030}, {"cape", 0xFF0000},
                       {"hat:wizard", 0x3050D0}, {"weapon:staff", 0x8A5A2C}},
                      "character-woman");
    preview_character({{"armour:legs", 0xB0B0B8}, {"armour:plate", 0xB0B0B8}, {"head:beard", 0x303030},
                       {"hat:helm", 0xB0B0B8}, {"weapon:battleaxe", 0xA0A0A8}, {"boots", 0x5A3A20}},
                      "character-knight");
    preview_character({{"creature:skeleton", 0xF0F0E8}, {"weapon:mace", 0xA0A0A8}}, "character-skeleton");

    source_ref here{"tools/client-content/entities.cpp", 0};
    for (const auto& t : TGA_ANIMATIONS) {
        // a name the world animates looks as its supplement line says, in both archives
        const supplement_line* l = defs_find(d, "anim", t.name);
        std::string art = l != nullptr ? defs_value(l, "art", t.art) : t.art;
        // The supplement's attack value overrides the table even when it is absent there, in which
        // case it counts as 0 and no strike is drawn.
        bool strikes = l != nullptr ? defs_number(l, "attack", 0) != 0 : t.attack;
        sprite_family walk = animation_family(t.name, art, here, false);
        std::vector<uint8_t> sheet;
        ok = tga_sheet(walk, 9, &sheet) && ok;
        archive_add(&tga, std::string(t.name) + ".tga", std::move(sheet), here);
        if (strikes) {
            sprite_family strike = animation_family(std::string(t.name) + "a", art, here, true);
            ok = tga_sheet(strike, 9, &sheet) && ok;
            archive_add(&tga, strike.name + ".tga", std::move(sheet), here);
        }
    }

    // the members archive: every animation of the world is free, so it holds
    // only an index with one empty record
    pack_index members_index;
    // A single transparent pixel, enough to give the index its one record. Its pixel bytes are
    // produced but not added to the archive.
    sprite_family none;
    none.name = "none";
    none.cell_w = 1;
    none.cell_h = 1;
    none.frames.push_back(image_new(1, 1));
    none.at = here;
    std::vector<uint8_t> none_bytes;
    ok = pack_family(none, &members_index, &none_bytes) && ok;
    archive_add(&members, "index.dat", members_index.bytes, here);
    // After any refusal above, none of the three archives is written.
    if (!ok) {
        return false;
    }
    // Stops at the first archive that fails, so those before it may already be on disk when this
    // returns false.
    return archive_write(packed, c.out_dir + "/entity13.tvk", true, false) &&
           archive_write(tga, c.out_dir + "/entity8.tvk", true, false) &&
           archive_write(members, c.out_dir + "/entity13.mem", true, false);
}
