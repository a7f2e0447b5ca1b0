// Texts built from numbers, colour codes, mu-law samples, URL encoding, the
// certificate table and the fixed 256-colour palette.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "utility.h"

namespace {

// Turns amounts and level differences into coloured texts, looks up colour codes and certificates,
// expands mu-law samples, URL-encodes text and maps RGB colours to a fixed palette. The text
// functions write into the caller's buffer and cut what does not fit. The palette is built at its
// first use; colour_to_palette_index picks which ranges of it nearest searches, and the two bulk
// functions apply that to each element. Apart from this table, only the held "ran" colour and its
// change time last between calls.
struct colour_name {
    const char* code;
    int32_t rgb;
};

constexpr colour_name COLOUR_NAMES[] = {
    {"red", 0xFF0000}, {"lre", 0xFF9040}, {"yel", 0xFFFF00}, {"gre", 0x00FF00},
    {"blu", 0x0000FF}, {"cya", 0x00FFFF}, {"mag", 0xFF00FF}, {"whi", 0xFFFFFF},
    {"bla", 0x000000}, {"dre", 0xC00000}, {"ora", 0xFF9040}, {"or1", 0xFFB000},
    {"or2", 0xFF7000}, {"or3", 0xFF3000}, {"gr1", 0xC0FF00}, {"gr2", 0x80FF00},
    {"gr3", 0x40FF00},
};

// The "ran" colour, one for every text of the process.
int32_t ran_colour = 0;           // held colour
uint32_t ran_next_change = 0;     // clock time (ms) from which it may change

constexpr float RAN_SCALE = 512.0155639648438f;   // nearest float to (2^24 - 1) / 32767

// Each pair is the item looked up and the item returned. Keep the size equal to the number of
// pairs: a larger one would add {0, 0} pairs, and item 0 would then give 0 instead of -1.
constexpr int CERTIFICATES[27][2] = {
    {517, 151},  {521, 152},  {519, 153},  {518, 155},  {528, 170},  {529, 171},  {532, 172},
    {530, 173},  {1271, 220}, {536, 369},  {535, 370},  {534, 372},  {533, 373},  {520, 383},
    {531, 384},  {1272, 483}, {1273, 486}, {1275, 492}, {1274, 495}, {631, 545},  {630, 546},
    {629, 554},  {628, 555},  {713, 633},  {712, 634},  {711, 635},  {1270, 814},
};

// ---- the palette ----

// VGA defaults are 6-bit levels; widened by rounding (63 -> 255, 42 -> 170).
uint32_t vga(int r, int g, int b)
{
    auto w = [](int v) { return static_cast<uint32_t>((v * 255 + 31) / 63); };
    return (w(r) << 16) | (w(g) << 8) | w(b);
}

// Wrapping the array in a struct lets build_palette return it by value.
struct palette_table {
    uint32_t rgb[256] = {};
};

// Entries 32..247 are nine rings of 24 hues (blue, magenta, red, yellow,
// green, cyan and back), three saturations at each of three intensities.
palette_table build_palette()
{
    palette_table p;
    static constexpr int cga[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; i++) {
        p.rgb[i] = vga(cga[i][0], cga[i][1], cga[i][2]);
    }
    static constexpr int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; i++) {
        p.rgb[16 + i] = vga(greys[i], greys[i], greys[i]);
    }
    // per ring the five levels from low to high
    static constexpr int rings[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Nine rings of 24 fill 216 entries, so the last one is 32 + 8 * 24 + 23 = 247, just below the
    // reds written from 248.
    for (int ring = 0; ring < 9; ring++) {
        const int* l = rings[ring];
        int lo = l[0];
        int hi = l[4];
        // rising, full, falling for each channel as the hue turns
        for (int k = 0; k < 24; k++) {
            int r = 0;
            int g = 0;
            int b = 0;
            // Each sixth of the turn takes four steps in which one channel moves: l[s] climbs from
            // the low level and l[4 - s] falls from the high one. The fifth level is left to the
            // next sixth, so no hue appears twice. In ring 0, k = 5 gives red 63, green 0 and blue
            // l[3] = 47, which is 0xFF00BE.
            int s = k % 4;
            switch (k / 4) {
            case 0: r = l[s]; g = lo; b = hi; break;          // blue to magenta
            case 1: r = hi; g = lo; b = l[4 - s]; break;      // magenta to red
            case 2: r = hi; g = l[s]; b = lo; break;          // red to yellow
            case 3: r = l[4 - s]; g = hi; b = lo; break;      // yellow to green
            case 4: r = lo; g = hi; b = l[s]; break;          // green to cyan
            default: r = lo; g = l[4 - s]; b = hi; break;     // cyan to blue
            }
            p.rgb[32 + ring * 24 + k] = vga(r, g, b);
        }
    }
    // Must follow the loop over the first sixteen colours, which puts black in entry 0.
    p.rgb[0] = 0xFF00FF;   // the transparent key
    static constexpr uint32_t reds[8] = {0xFF0000, 0xFF2020, 0xFF4040, 0xFF6060,
                                         0xFF8080, 0xFFA0A0, 0xFFC0C0, 0x000000};
    for (int i = 0; i < 8; i++) {
        p.rgb[248 + i] = reds[i];
    }
    return p;
}

// The function-local static is built once, at the first call, even if several threads arrive
// together.
const palette_table& palette()
{
    static const palette_table table = build_palette();
    return table;
}

// Squared distance is enough for comparing, so no root is taken. Bits above the low 24 are
// ignored, and the largest result is 3 * 255 * 255 = 195075.
int64_t distance_sq(uint32_t a, uint32_t b)
{
    int64_t dr = static_cast<int64_t>((a >> 16) & 0xFF) - ((b >> 16) & 0xFF);
    int64_t dg = static_cast<int64_t>((a >> 8) & 0xFF) - ((b >> 8) & 0xFF);
    int64_t db = static_cast<int64_t>(a & 0xFF) - (b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

bool is_grey(uint32_t c)
{
    return ((c >> 16) & 0xFF) == ((c >> 8) & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF);
}

// The nearest entry of [first, last]; the lower index wins a tie.
int nearest(uint32_t colour, int first, int last)
{
    int best = first;
    int64_t best_d = distance_sq(colour, palette().rgb[first]);
    for (int i = first + 1; i <= last; i++) {
        int64_t d = distance_sq(colour, palette().rgb[i]);
        // The strict comparison is what lets the lower index win a tie.
        if (d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

} // namespace

int32_t colour_code_to_rgb(const char* code, int rate)
{
    if (std::strncmp(code, "ran", 3) == 0) {
        // Drawing before the tests below keeps the generator's sequence independent of the rate
        // and the clock.
        int r = utility_rand();   // drawn at every lookup, held colour or not
        // Leaving here also keeps a zero rate away from the division below.
        if (rate <= 0) {
            return 0xFF00FF;
        }
        // The product is cut to an integer; the largest draw, 32767, gives 0xFFFFFD, so the colour
        // stays within 24 bits.
        auto colour = static_cast<int32_t>(static_cast<double>(r) * static_cast<double>(RAN_SCALE));
        // From 50 changes a second each lookup gets a fresh colour, and the held one is left
        // alone.
        if (rate >= 50) {
            return colour;
        }
        uint32_t now = get_ticks();
        if (now < ran_next_change) {
            return ran_colour;
        }
        ran_colour = colour;
        // At rate 10 a colour chosen at 5000 ms is held until 5100 ms. Every "ran" text in that
        // time shares it, whatever rate it asks for.
        ran_next_change = now + static_cast<uint32_t>(1000 / rate);
        return colour;
    }
    for (const colour_name& c : COLOUR_NAMES) {
        // Only the first three characters count, so a code may have more text behind it.
        if (std::strncmp(code, c.code, 3) == 0) {
            return c.rgb;
        }
    }
    // Black is a valid result of 0, so callers must test for -1 and not for zero.
    return -1;
}

void get_level_difference_colour(int difference, char* out, size_t out_size)
{
    // The tests run from the outermost limits inward, so the first match is the right band: 5
    // gives "@gr2@" and -5 gives "@or2@". A difference of 0 leaves out untouched, old contents
    // included.
    const char* code = nullptr;
    if (difference >= 10) {
        code = "@gre@";
    } else if (difference >= 7) {
        code = "@gr3@";
    } else if (difference >= 4) {
        code = "@gr2@";
    } else if (difference >= 1) {
        code = "@gr1@";
    } else if (difference <= -10) {
        code = "@red@";
    } else if (difference <= -7) {
        code = "@or3@";
    } else if (difference <= -4) {
        code = "@or2@";
    } else if (difference <= -1) {
        code = "@or1@";
    }
    if (code != nullptr) {
        std::snprintf(out, out_size, "%s", code);
    }
}

void format_cut(char* out, size_t out_size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, out_size, format, args);
    va_end(args);
}

void format_number_commas(int value, char* out, size_t out_size)
{
    if (value < 1000) {
        std::snprintf(out, out_size, "%d", value);
    } else if (value < 1000000) {
        // The %03d keeps zeros inside later groups: 1005 becomes "1,005", not "1,5". Negative
        // values take the first branch and get no commas.
        std::snprintf(out, out_size, "%d,%03d", value / 1000, value % 1000);
    } else if (value < 1000000000) {
        std::snprintf(out, out_size, "%d,%03d,%03d", value / 1000000, value / 1000 % 1000,
                      value % 1000);
    } else {
        std::snprintf(out, out_size, "%d,%03d,%03d,%03d", value / 1000000000,
                      value / 1000000 % 1000, value / 1000 % 1000, value % 1000);
    }
}

void format_amount_suffix(int amount, int colour, int low_threshold, int commas, char* out,
                          size_t out_size)
{
    const char* prefix = "";
    int divisor = 1;
    const char* suffix = "";
    // Division cuts and does not round: 12345678 shows as "12M". With low_threshold set 25000
    // shows as "25K", without it as "25000". Amounts below the threshold get no colour even when
    // colour is set.
    if (amount >= 10000000) {
        prefix = "@gre@";
        divisor = 1000000;
        suffix = "M";
    } else if (amount >= (low_threshold ? 10000 : 100000)) {
        prefix = "@whi@";
        divisor = 1000;
        suffix = "K";
    }
    int shown = amount / divisor;
    char number[16];
    // The divided amount can still reach four digits: 1234567 gives 1234, shown as "1,234K" with
    // commas.
    if (commas && shown >= 1000) {
        format_number_commas(shown, number, sizeof number);
    } else {
        std::snprintf(number, sizeof number, "%d", shown);
    }
    std::snprintf(out, out_size, "%s%s%s", colour ? prefix : "", number, suffix);
}

void format_examine_amount(int amount, char* out, size_t out_size)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", amount);
    // every group of three from the right that still has a digit in front
    char grouped[24];
    size_t n = std::strlen(digits);
    size_t w = 0;
    for (size_t i = 0; i < n; i++) {
        grouped[w++] = digits[i];
        size_t left = n - 1 - i;
        // The test for the minus sign stops -123 from becoming "-,123".
        if (left > 0 && left % 3 == 0 && digits[i] != '-') {
            grouped[w++] = ',';
        }
    }
    grouped[w] = '\0';
    int len = static_cast<int>(w);
    // The lengths count commas, so cutting 8 characters drops two groups and cutting 4 drops one.
    // 1234567 becomes "1,234,567" and shows 1 million; 12345 becomes "12,345" and shows 12 K.
    if (len > 8) {
        std::snprintf(out, out_size, "@gre@%.*s million @whi@(%s)", len - 8, grouped, grouped);
    } else if (len > 4) {
        std::snprintf(out, out_size, "@cya@%.*s K @whi@(%s)", len - 4, grouped, grouped);
    } else {
        std::snprintf(out, out_size, "%s", grouped);
    }
}

int url_encode(const char* text, char* out, size_t out_size)
{
    static constexpr char hex[] = "0123456789abcdef";
    if (out_size == 0) {
        return -1;
    }
    size_t w = 0;
    for (const char* c = text; *c != '\0'; c++) {
        // The unsigned byte matters for the hex lookup: a negative char would index outside the
        // table.
        auto b = static_cast<unsigned char>(*c);
        bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
        size_t need = plain ? 1 : 3;
        // Room is checked for the whole escape before any of it is written, with one byte kept for
        // the NUL, so w never passes out_size - 1 and the subtraction cannot wrap. "a b" becomes
        // "a%20b" and needs 6 bytes.
        if (out_size - 1 - w < need) {
            out[w] = '\0';
            return -1;
        }
        if (plain) {
            out[w++] = static_cast<char>(b);
        } else {
            out[w++] = '%';
            out[w++] = hex[b >> 4];
            out[w++] = hex[b & 15];
        }
    }
    out[w] = '\0';
    return 0;
}

// G.711 mu-law expansion to 16-bit linear.
void ulaw_decode(size_t count, const uint8_t* in, int16_t* out)
{
    for (size_t i = 0; i < count; i++) {
        // Bytes are stored inverted. After turning them back, the low four bits are the step, the
        // next three the shift and the top bit the sign. 0xFF gives 132 - 132 = 0; 0x00 gives 252
        // << 7 = 32256 and so -32124, which fits 16 bits. The output takes twice the bytes of the
        // input, so decoding in place would overwrite samples not yet read.
        int u = ~in[i] & 0xFF;
        int t = ((u & 15) * 8 + 132) << ((u >> 4) & 7);
        out[i] = static_cast<int16_t>((u & 0x80) != 0 ? 132 - t : t - 132);
    }
}

int get_certificate_item(int item_id)
{
    // The table is not sorted by its first column, so the search goes through it in order.
    for (const auto& pair : CERTIFICATES) {
        if (pair[0] == item_id) {
            return pair[1];
        }
    }
    return -1;
}

double distance(double x1, double y1, double x2, double y2)
{
    long double dx = static_cast<long double>(x2) - x1;
    long double dy = static_cast<long double>(y2) - y1;
    return static_cast<double>(sqrtl(dx * dx + dy * dy));
}

uint32_t palette_colour(int index)
{
    // An index out of range gives 0, the same value as the black entries.
    return index >= 0 && index < 256 ? palette().rgb[index] : 0;
}

// The key and black have their own entries, greys their ramp and pale reds
// one entry; anything else the nearest hue ring entry, unless a strong
// colour of the first fourteen lies nearer.
uint8_t colour_to_palette_index(uint32_t colour)
{
    // Drops the top byte, so 0xFF000000 counts as black in the exact comparisons below.
    colour &= 0xFFFFFF;
    // Without this test magenta would match entry 36 of the first ring, which has the same RGB but
    // is not the key.
    if (colour == 0xFF00FF) {
        return 0;
    }
    if (colour == 0) {
        return 255;
    }
    // Black must be handled before this, or it would land on entry 16, the start of the grey ramp.
    if (is_grey(colour)) {
        return static_cast<uint8_t>(nearest(colour, 16, 31));
    }
    // White also has equal green and blue, so the grey test has to come first. Pure red takes this
    // path too.
    if ((colour >> 16) == 0xFF && ((colour >> 8) & 0xFF) == (colour & 0xFF)) {
        return 253;
    }
    int best = nearest(colour, 32, 247);
    int low = nearest(colour, 1, 14);
    int64_t low_d = distance_sq(colour, palette().rgb[low]);
    // A low entry wins only if it is not grey, lies nearer than white does and is at least as near
    // as the ring entry. 0x0000AA equals entry 1 exactly, so the result is 1.
    if (!is_grey(palette().rgb[low]) && low_d < distance_sq(colour, 0xFFFFFF)
        && low_d <= distance_sq(colour, palette().rgb[best])) {
        best = low;
    }
    return static_cast<uint8_t>(best);
}

void palette_map_colours(const uint32_t* colours, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; i++) {
        out[i] = colour_to_palette_index(colours[i]);
    }
}

// Works in place: each byte is an index into colour_table and becomes one into the fixed palette,
// so a byte whose table colour is 0 turns into 255. A second run would read the new indices as old
// ones.
void palette_remap_indices(uint8_t* bytes, size_t count, const uint32_t colour_table[256])
{
    for (size_t i = 0; i < count; i++) {
        bytes[i] = colour_to_palette_index(colour_table[bytes[i]]);
    }
}
