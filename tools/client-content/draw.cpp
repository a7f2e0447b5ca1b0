/*
 * Rasterises shapes and runs whole-picture passes on an image. The shapes write through image_set,
 * which drops points outside the picture, so they may hang over its edges. Ellipses and polygons
 * test pixel centres, half a pixel in from the integer coordinates. Passes that look at neighbours
 * read from a copy, so their own output does not feed back into them.
 */
#include "draw.h"

void draw_rect(image& im, int x0, int y0, int x1, int y1, uint32_t c)
{
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); y++) {
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); x++) {
            image_set(im, x, y, c);
        }
    }
}

void draw_ellipse(image& im, double cx, double cy, double rx, double ry, uint32_t c)
{
    // Also keeps the divisions by rx and ry below from dividing by zero.
    if (rx <= 0 || ry <= 0) {
        return;
    }
    for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); y++) {
        for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); x++) {
            // With cx 8 and rx 2, the middle rows cover columns 6 to 9: the centre of column 9
            // gives 0.75, that of column 10 gives 1.25.
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) {
                image_set(im, x, y, c);
            }
        }
    }
}

void draw_poly(image& im, const std::vector<double>& xy, uint32_t c)
{
    size_t n = xy.size() / 2;
    if (n < 3) {
        return;
    }
    double ymin = 1e9, ymax = -1e9;
    for (size_t i = 0; i < n; i++) {
        ymin = std::min(ymin, xy[2 * i + 1]);
        ymax = std::max(ymax, xy[2 * i + 1]);
    }
    for (int y = int(std::floor(ymin)); y <= int(std::ceil(ymax)); y++) {
        double sy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < n; i++) {
            double x0 = xy[2 * i], y0 = xy[2 * i + 1];
            double x1 = xy[2 * ((i + 1) % n)], y1 = xy[2 * ((i + 1) % n) + 1];
            // One end of the edge is included and the other is not, so a corner lying exactly on
            // the scan line is not counted twice. A horizontal edge never passes, which keeps y1 -
            // y0 from being zero.
            if ((y0 <= sy && y1 > sy) || (y1 <= sy && y0 > sy)) {
                xs.push_back(x0 + (sy - y0) * (x1 - x0) / (y1 - y0));
            }
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Fills the columns whose centres lie between the two crossings: 2.0 and 5.0 give
            // columns 2 to 4.
            for (int x = int(std::ceil(xs[k] - 0.5)); x <= int(std::floor(xs[k + 1] - 0.5)); x++) {
                image_set(im, x, y, c);
            }
        }
    }
}

void draw_line(image& im, double x0, double y0, double x1, double y1, double width, uint32_t c)
{
    double len = std::hypot(x1 - x0, y1 - y0);
    // Two steps a pixel leave no gaps. The minimum of 1 makes a line of no length a dot instead of
    // a division by zero.
    int steps = std::max(1, int(len * 2));
    for (int i = 0; i <= steps; i++) {
        double t = double(i) / steps;
        double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
        if (width <= 1.0) {
            image_set(im, int(std::floor(x)), int(std::floor(y)), c);
        } else {
            draw_ellipse(im, x, y, width / 2, width / 2, c);
        }
    }
}

void draw_outline(image& im, uint32_t c)
{
    // Without the copy, each new outline pixel would count as drawn and the outline would spread
    // across the picture.
    image copy = im;
    for (int y = 0; y < im.h; y++) {
        for (int x = 0; x < im.w; x++) {
            if (image_get(copy, x, y) & OPAQUE) {
                continue;
            }
            if ((image_get(copy, x - 1, y) | image_get(copy, x + 1, y) | image_get(copy, x, y - 1) |
                 image_get(copy, x, y + 1)) & OPAQUE) {
                image_set(im, x, y, c);
            }
        }
    }
}

void draw_bevel(image& im, double light, double dark)
{
    image copy = im;
    for (int y = 0; y < im.h; y++) {
        for (int x = 0; x < im.w; x++) {
            uint32_t p = image_get(copy, x, y);
            if ((p & OPAQUE) == 0) {
                continue;
            }
            // Reads outside the picture give 0, so its border counts as a transparent edge. A
            // pixel with edges on both sides keeps its colour.
            bool tl = !(image_get(copy, x - 1, y) & OPAQUE) || !(image_get(copy, x, y - 1) & OPAQUE);
            bool br = !(image_get(copy, x + 1, y) & OPAQUE) || !(image_get(copy, x, y + 1) & OPAQUE);
            if (tl && !br) {
                image_set(im, x, y, shade(p, light));
            } else if (br && !tl) {
                image_set(im, x, y, shade(p, dark));
            }
        }
    }
}

void draw_image(image& dst, const image& src, int x, int y, bool flip)
{
    for (int j = 0; j < src.h; j++) {
        for (int i = 0; i < src.w; i++) {
            uint32_t p = src.px[size_t(j * src.w + (flip ? src.w - 1 - i : i))];
            if (p & OPAQUE) {
                image_set(dst, x + i, y + j, p);
            }
        }
    }
}

void draw_quantise(image& im, int step)
{
    draw_recolour(im, [&](uint32_t c) {
        // Moves a level to the middle of its band: with step 8, 96 to 103 all become 100. The step
        // must be at least 1.
        auto q = [&](int v) { return std::min(255, (v / step) * step + step / 2); };
        int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
        // keep greys grey and skin tones skin, so the game's tints still find them
        if (r == g && g == b) {
            return grey(q(r));
        }
        // Red stays at 255 here. Rounded with step 8 it would become 252, and the pixel would no
        // longer count as skin.
        if (r == 255 && g == b) {
            return skin(q(g));
        }
        return rgb(q(r), q(g), q(b));
    });
}
