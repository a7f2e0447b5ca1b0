// config55.tvk: the client's definition tables in two entries, "string.dat"
// (every text, each ended by a zero byte) and "integer.dat" (every number,
// big-endian), written column by column: one field for every definition of a
// kind before the next field. Numbering is the server's table order.
#include <cctype>
#include <cstring>

#include "defs.h"

namespace {

constexpr uint32_t FILL_NONE_CODE = 12345678;   // a fill that draws nothing
// Stands for "no fill" in memory only; tables::fill swaps it for the file's code. It is positive,
// so it cannot meet a colour fill, since those run from -1 down to -32768.
constexpr int FILL_NONE = 32767;

// Two buffers that only grow at the end. Nothing marks where a column starts, so the order of the
// calls is the format: one value too many or too few shifts everything after it.
struct tables {
    std::vector<uint8_t> strings;
    std::vector<uint8_t> numbers;
    void text(const char* s)
    {
        // A null text still gets its zero byte below and so reads as an empty one, which keeps the
        // count of texts right.
        if (s != nullptr) {
            strings.insert(strings.end(), s, s + std::strlen(s));
        }
        strings.push_back(0);
    }
    void u8(int v) { put8(&numbers, v); }
    void u16(int v) { put16(&numbers, v); }
    void u32(uint32_t v) { put32(&numbers, v); }
    // signed 32-bit as the client reads it: below 100000000 plain, else 99999999 - v
    void s32(int32_t v) { u32(v >= 0 ? uint32_t(v) : uint32_t(99999999 - int64_t(v))); }
    // a face fill: 12345678 none, a negative colour as 99999999 - fill, a texture plain
    void fill(int f)
    {
        // This test has to come first: the marker is not negative, so the last branch would write
        // it as texture 32767.
        if (f == FILL_NONE) {
            u32(FILL_NONE_CODE);
        } else if (f < 0) {
            // Black, fill -1, becomes 100000000 and white, fill -32768, becomes 100032767, both
            // well above the plain texture numbers.
            u32(uint32_t(99999999 - f));
        } else {
            u32(uint32_t(f));
        }
    }
};

// The flat-colour fill of an RGB colour.
int colour_fill(uint32_t rgb)
{
    // Each channel keeps its top five bits, so colours that differ only in the low three bits
    // share a fill. For FF0000, r >> 3 is 31 and the result is -1 - 31744 = -31745.
    int r = int(rgb >> 16) & 255, g = int(rgb >> 8) & 255, b = int(rgb) & 255;
    return -1 - ((r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3));
}

// Names show with a capital first letter; the server finds them in any case.
std::string display(const char* s)
{
    std::string t = s != nullptr ? s : "";
    if (!t.empty()) {
        // toupper is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast to unsigned char first.
        t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    }
    return t;
}

// A fill written in the supplement: "none", "colour:RRGGBB" or a texture name.
bool parse_fill(const world_definitions& d, const supplement_line* l, const char* key, int fallback, int* out)
{
    std::string v = defs_value(l, key, "");
    // A missing or empty key takes the caller's fallback unchanged, which may be a texture number
    // or an already converted colour fill.
    if (v.empty()) {
        *out = fallback;
        return true;
    }
    if (v == "none") {
        *out = FILL_NONE;
        return true;
    }
    if (v.rfind("colour:", 0) == 0) {
        *out = colour_fill(uint32_t(std::strtoul(v.c_str() + 7, nullptr, 16)));
        return true;
    }
    // Texture names are tried last, so a texture called "none", or one starting with "colour:",
    // cannot be reached from here. On failure *out keeps whatever the caller put there.
    int t = defs_texture_number(d, v);
    if (t < 0) {
        content_fail(l->at, "%s=%s names no texture of the supplement", key, v.c_str());
        return false;
    }
    *out = t;
    return true;
}

// Kind byte of an animation: the two low bits 1 head, 2 body; 4 and 8 the body
// types it suits.
bool parse_kind(const supplement_line* l, int* out)
{
    std::string v = defs_value(l, "kind", "0");
    // The words are the only spellings accepted, matched exactly. For example head1 gives 1 | 4 =
    // 5 and body12 gives 2 | 4 | 8 = 14.
    static const struct {
        const char* word;
        int kind;
    } words[] = {{"head1", 1 | 4}, {"head2", 1 | 8}, {"head12", 1 | 4 | 8},
                 {"body1", 2 | 4}, {"body2", 2 | 8}, {"body12", 2 | 4 | 8}, {"0", 0}};
    for (const auto& w : words) {
        if (v == w.word) {
            *out = w.kind;
            return true;
        }
    }
    content_fail(l->at, "kind=%s: use head1, head2, head12, body1, body2, body12 or 0", v.c_str());
    return false;
}

// Colour of an animation: 1 hair, 2 top, 3 bottom, else a fixed RGB colour.
int32_t parse_anim_colour(const supplement_line* l)
{
    // Anything but the three words is read as hexadecimal, so ff8000 gives 16744448 and a missing
    // key gives 0. The fixed colours 000001 to 000003 cannot be told apart from the words.
    std::string v = defs_value(l, "colour", "0");
    if (v == "hair") {
        return 1;
    }
    if (v == "top") {
        return 2;
    }
    if (v == "bottom") {
        return 3;
    }
    return int32_t(std::strtoul(v.c_str(), nullptr, 16));
}

} // namespace

// Writes the two entries for the given definitions; false after a refusal.
bool config_tables(const world_definitions& d, std::vector<uint8_t>* strings, std::vector<uint8_t>* numbers)
{
    tables t;
    // Refusals clear this flag but do not stop the work, so one run can report several bad
    // definitions.
    bool ok = true;

    // items
    t.u16(int(d.items.size()));
    // The number of names stands only in the numbers, just above; the string table holds no counts
    // of its own.
    for (const item_config& i : d.items) {
        t.text(display(i.names[0]).c_str());
    }
    for (const item_config& i : d.items) {
        t.text(i.description);
    }
    for (const item_config& i : d.items) {
        t.text(display(i.command).c_str());
    }
    for (const item_config& i : d.items) {
        t.u16(i.sprite);
    }
    for (const item_config& i : d.items) {
        t.s32(int32_t(i.value));
    }
    for (const item_config& i : d.items) {
        t.u8(i.not_stackable);
    }
    for (size_t k = 0; k < d.items.size(); k++) {
        // One byte per item must still go out, or all later numbers would be read from the wrong
        // place.
        t.u8(0);                         // a column the client reads and drops
    }
    for (const item_config& i : d.items) {
        t.u16(i.wear_flags);
    }
    for (const item_config& i : d.items) {
        // The mask leaves at most 16777215, so s32 always writes the colour plain and never in its
        // negative form.
        t.s32(int32_t(i.mask_colour & 0xFFFFFF));
    }
    for (const item_config& i : d.items) {
        t.u8(i.untradable != 0);
    }
    for (const item_config& i : d.items) {
        // This flag comes from the supplement, looked up by the item's first name; any nonzero
        // number is written as 1.
        t.u8(defs_number(defs_find(d, "item", i.names[0]), "members", 0) != 0);
    }

    // NPCs
    t.u16(int(d.npcs.size()));
    for (const npc_config& n : d.npcs) {
        t.text(display(n.names[0]).c_str());
    }
    for (const npc_config& n : d.npcs) {
        t.text(n.description);
    }
    for (const npc_config& n : d.npcs) {
        t.u8(n.attack);
    }
    for (const npc_config& n : d.npcs) {
        t.u8(n.defence);
    }
    for (const npc_config& n : d.npcs) {
        t.u8(n.strength);
    }
    for (const npc_config& n : d.npcs) {
        t.u8(n.hits);
    }
    for (const npc_config& n : d.npcs) {
        t.u8(n.aggression != 0);
    }
    for (const npc_config& n : d.npcs) {
        // Here the order differs from the other columns: all sprites of one NPC go out together
        // before those of the next.
        for (uint16_t s : n.sprites) {
            // 255 is taken as the mark for an empty slot, which leaves 254 as the highest
            // animation an NPC can wear.
            if (s != CONFIG_NONE && s > 254) {
                content_fail({"npc.txt", 0}, "NPC %s wears animation %d; the client reads a byte", n.names[0], s);
                ok = false;
            }
            t.u8(s == CONFIG_NONE ? 255 : s);
        }
    }
    for (const npc_config& n : d.npcs) {
        t.s32(int32_t(n.hair_colour & 0xFFFFFF));
    }
    for (const npc_config& n : d.npcs) {
        t.s32(int32_t(n.top_colour & 0xFFFFFF));
    }
    for (const npc_config& n : d.npcs) {
        t.s32(int32_t(n.bottom_colour & 0xFFFFFF));
    }
    for (const npc_config& n : d.npcs) {
        t.s32(int32_t(n.skin_colour & 0xFFFFFF));
    }
    for (const npc_config& n : d.npcs) {
        t.u16(n.width);
    }
    for (const npc_config& n : d.npcs) {
        t.u16(n.height);
    }
    // The outer loop runs over the three values, so each becomes a full column of its own.
    for (int k = 0; k < 3; k++) {        // walk speed, combat speed, combat offset
        for (const npc_config& n : d.npcs) {
            t.u8(n.unknown5[k]);
        }
    }

    // textures
    std::vector<const supplement_line*> textures = defs_lines(d, "texture");
    t.u16(int(textures.size()));
    // Fills refer to textures by number, so the order written here has to agree with the numbers
    // defs_texture_number gives.
    for (const supplement_line* l : textures) {
        t.text(l->name.c_str());
    }
    for (const supplement_line* l : textures) {
        t.text(defs_value(l, "overlay", "").c_str());
    }

    // animations: the server's entities, with the supplement's looks
    t.u16(int(d.entities.size()));
    // Runs parallel to d.entities. An entity without a line keeps a null entry, so the later
    // columns still have one value for each entity.
    std::vector<const supplement_line*> anims;
    for (const entity_config& e : d.entities) {
        const supplement_line* l = defs_find(d, "anim", e.name);
        if (l == nullptr) {
            content_fail({"world/client/definitions.txt", 0}, "entity %s has no anim line", e.name);
            ok = false;
        }
        anims.push_back(l);
        t.text(e.name);
    }
    for (const supplement_line* l : anims) {
        t.s32(l != nullptr ? parse_anim_colour(l) : 0);
    }
    for (const supplement_line* l : anims) {
        int kind = 0;
        // The parse stands to the left of "&& ok" so that it runs even after an earlier refusal.
        // If it fails, kind is still 0 and the column keeps its length.
        ok = (l == nullptr || parse_kind(l, &kind)) && ok;
        t.u8(kind);
    }
    for (const supplement_line* l : anims) {
        t.u8(defs_number(l, "attack", 0) != 0);
    }
    for (const supplement_line* l : anims) {
        t.u8(defs_number(l, "mirror", 0) != 0);
    }
    for (size_t k = 0; k < anims.size(); k++) {
        t.u8(0);
    }

    // objects (the server's locs)
    t.u16(int(d.locs.size()));
    for (const loc_config& o : d.locs) {
        t.text(display(o.names[0]).c_str());
    }
    for (const loc_config& o : d.locs) {
        t.text(o.description);
    }
    for (const loc_config& o : d.locs) {
        t.text(display(o.command1).c_str());
    }
    for (const loc_config& o : d.locs) {
        t.text(display(o.command2).c_str());
    }
    for (const loc_config& o : d.locs) {
        // The model name goes out as it stands, without the capital that display gives to names
        // and commands.
        t.text(o.model);
    }
    for (const loc_config& o : d.locs) {
        t.u8(o.width);
    }
    for (const loc_config& o : d.locs) {
        t.u8(o.height);
    }
    for (const loc_config& o : d.locs) {
        t.u8(o.kind);
    }
    for (const loc_config& o : d.locs) {
        if (o.surface_height > 255) {
            content_fail({"location.txt", 0}, "loc %s lies items at %d; the client reads a byte", o.names[0],
                         o.surface_height);
            ok = false;
        }
        // After a refusal the low byte still fills the slot, 300 becoming 44, but ok is already
        // false and build_config writes no archive.
        t.u8(o.surface_height & 255);
    }

    // wall objects (the server's bounds)
    t.u16(int(d.bounds.size()));
    for (const bound_config& b : d.bounds) {
        t.text(display(b.names[0]).c_str());
    }
    for (const bound_config& b : d.bounds) {
        t.text(b.description);
    }
    for (const bound_config& b : d.bounds) {
        t.text(display(b.command1).c_str());
    }
    for (const bound_config& b : d.bounds) {
        t.text(display(b.command2).c_str());
    }
    for (const bound_config& b : d.bounds) {
        t.u16(b.height);
    }
    // One pass works out both fills of each bound, yet the file wants all fronts before all backs,
    // so they wait here.
    std::vector<int> front(d.bounds.size()), back(d.bounds.size());
    for (size_t k = 0; k < d.bounds.size(); k++) {
        const supplement_line* l = defs_find(d, "bound", d.bounds[k].names[0]);
        // The server's own texture value is the fallback; a front or back key on the supplement's
        // bound line overrides it.
        ok = parse_fill(d, l, "front", int(d.bounds[k].texture_front), &front[k]) && ok;
        ok = parse_fill(d, l, "back", int(d.bounds[k].texture_back), &back[k]) && ok;
    }
    for (int f : front) {
        t.fill(f);
    }
    for (int f : back) {
        t.fill(f);
    }
    for (const bound_config& b : d.bounds) {
        t.u8(b.blocks_walking);
    }
    for (const bound_config& b : d.bounds) {
        t.u8(defs_number(defs_find(d, "bound", b.names[0]), "invisible", 0) != 0);
    }

    // roofs: the supplement's, numbered in file order
    std::vector<const supplement_line*> roofs = defs_lines(d, "roof");
    t.u16(int(roofs.size()));
    for (const supplement_line* l : roofs) {
        t.u8(int(defs_number(l, "height", 0)));
    }
    for (const supplement_line* l : roofs) {
        int f = 0;
        ok = parse_fill(d, l, "fill", 0, &f) && ok;
        // Colour fills are negative and the "none" marker is 32767, so this range test turns both
        // away as well as high texture numbers. A roof without a fill key gets texture 0.
        if (f < 0 || f > 255) {
            content_fail(l->at, "a roof's fill is a byte: a texture number 0..255");
            ok = false;
        }
        t.u8(f & 255);
    }

    // tiles (the server's floors)
    t.u16(int(d.floors.size()));
    // Types are collected while the fills are written, which saves a second lookup, and go out
    // afterwards as their own column.
    std::vector<int> tile_type(d.floors.size());
    for (size_t k = 0; k < d.floors.size(); k++) {
        const floor_config& fl = d.floors[k];
        const supplement_line* l = defs_find(d, "floor", fl.name);
        int f = 0;
        // Without a fill key the tile takes the server's floor colour, turned into a flat fill.
        ok = parse_fill(d, l, "fill", colour_fill(fl.colour), &f) && ok;
        t.fill(f);
        tile_type[k] = int(defs_number(l, "type", fl.type));
    }
    for (int ty : tile_type) {
        t.u8(ty);
    }
    for (const floor_config& fl : d.floors) {
        t.u8(fl.blocks_walking);
    }

    // projectile pictures
    int pictures = 3;
    // Only a count is written for projectiles, and it must cover the highest sprite number: a
    // highest sprite of 5 gives 6, while a highest of 1 leaves the minimum of 3.
    for (const projectile_config& p : d.projectiles) {
        pictures = std::max(pictures, p.sprite + 1);
    }
    t.u16(pictures);

    // spells
    t.u16(int(d.spells.size()));
    for (const spell_config& s : d.spells) {
        t.text(s.name);
    }
    for (const spell_config& s : d.spells) {
        t.text(s.description);
    }
    for (const spell_config& s : d.spells) {
        t.u8(s.level);
    }
    for (const spell_config& s : d.spells) {
        // The reagent count goes out three times: here as a column, then ahead of each spell's
        // items and again ahead of its amounts. A spell with two reagents adds 1 byte here, 1 + 2
        // * 2 = 5 for the items and 1 + 2 = 3 for the amounts.
        t.u8(s.reagent_count);
    }
    for (const spell_config& s : d.spells) {
        t.u8(s.type);
    }
    for (const spell_config& s : d.spells) {
        t.u8(s.reagent_count);
        for (int r = 0; r < s.reagent_count; r++) {
            t.u16(s.reagents[r].item);
        }
    }
    for (const spell_config& s : d.spells) {
        t.u8(s.reagent_count);
        for (int r = 0; r < s.reagent_count; r++) {
            t.u8(s.reagents[r].amount);
        }
    }

    // prayers
    t.u16(int(d.prayers.size()));
    for (const prayer_config& p : d.prayers) {
        t.text(p.name);
    }
    for (const prayer_config& p : d.prayers) {
        t.text(p.description);
    }
    for (const prayer_config& p : d.prayers) {
        t.u8(p.level);
    }
    for (const prayer_config& p : d.prayers) {
        t.u8(p.drain);
    }

    *strings = std::move(t.strings);
    *numbers = std::move(t.numbers);
    // Both tables have been handed over even when this is false, so the caller must check the
    // result before using them.
    return ok;
}

bool build_config(const build_context& c)
{
    std::vector<uint8_t> strings, numbers;
    // A refusal ends the build before archive_write is called. c.defs is dereferenced unchecked,
    // so the definitions must be loaded by then.
    if (!config_tables(*c.defs, &strings, &numbers)) {
        return false;
    }
    archive_items a;
    source_ref at{c.world_dir + "/config", 0};
    archive_add(&a, "string.dat", std::move(strings), at);
    archive_add(&a, "integer.dat", std::move(numbers), at);
    return archive_write(a, c.out_dir + "/config55.tvk", true, false);
}
