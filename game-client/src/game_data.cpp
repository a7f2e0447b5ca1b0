/*
 * Fills the global definition tables from two archive entries, one of zero-terminated texts and
 * one of numbers, and answers lookups into them. game_data_load runs one loader after another over
 * a shared cursor, and nothing in the data marks where a table starts, so the order of the loaders
 * and of the reads inside them is the file format itself. Tables are stored by column: one field
 * for all the records, then the next field. Running short does not stop a loader; the failure is
 * remembered and looked at once, after the last table. The tables own heap copies of their texts,
 * so these are freed before the tables are emptied or loaded again.
 */
#include "game_data.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "utility.h"

game_definitions game_data;

namespace {

// The program ends with exit on its quit event: the tables' vectors then go
// with the static objects, so their texts are freed first (this object is
// made after game_data, hence destroyed before it).
struct free_at_exit {
    ~free_at_exit() { game_data_free(); }
} g_free_at_exit;

constexpr int32_t FILL_NONE = 32767;              // a face fill that is not drawn
constexpr uint32_t FILL_NONE_MARK = 12345678;     // how the file writes it
constexpr uint32_t SIGNED_LIMIT = 100000000;      // file numbers at or above it are negative

// Both entries and where reading stands in each. Texts need their zero byte
// within string.dat; numbers go through the readers' sticky failure.
struct data_cursor {
    // The buffers are borrowed from game_data_load, which frees them when it returns; nothing kept
    // in the tables may point into them.
    const uint8_t* strings = nullptr;
    size_t strings_length = 0;
    size_t strings_pos = 0;
    bool strings_short = false;
    const uint8_t* integers = nullptr;
    size_t integers_length = 0;
    size_t integers_pos = 0;
};

// The next text as a new copy; past the end an empty copy and the failure.
char* read_text(data_cursor* c)
{
    const uint8_t* start = c->strings + c->strings_pos;
    size_t left = c->strings_pos < c->strings_length ? c->strings_length - c->strings_pos : 0;
    // The search is limited to the bytes left, so a last text without its zero byte counts as
    // missing rather than running past the buffer.
    const void* zero = left > 0 ? std::memchr(start, 0, left) : nullptr;
    if (!zero) {
        c->strings_short = true;
        // Moving to the end makes the failure stick: later calls find nothing left and take this
        // same branch.
        c->strings_pos = c->strings_length;
        return duplicate_string("");
    }
    // The extra 1 steps over the zero byte: a two-letter text at position 10 has its zero at 12,
    // and the next text starts at 13.
    c->strings_pos += static_cast<size_t>(static_cast<const uint8_t*>(zero) - start) + 1;
    return duplicate_string(reinterpret_cast<const char*>(start));
}

uint32_t read_u8(data_cursor* c)
{
    uint32_t v = static_cast<uint32_t>(get_unsigned_byte(c->integers, c->integers_pos, c->integers_length));
    // The position moves on even when the read failed. The loaders don't look at the result;
    // game_data_load asks for the failure flag at the end.
    c->integers_pos += 1;
    return v;
}

uint32_t read_u16(data_cursor* c)
{
    uint32_t v = static_cast<uint32_t>(get_unsigned_short(c->integers, c->integers_pos, c->integers_length));
    c->integers_pos += 2;
    return v;
}

uint32_t read_u32(data_cursor* c)
{
    uint32_t v = get_unsigned_int(c->integers, c->integers_pos, c->integers_length);
    c->integers_pos += 4;
    return v;
}

// The file's negative numbers: v at or above 100000000 stands for 99999999 - v.
int32_t read_signed(data_cursor* c)
{
    // Held in 64 bits so that the subtraction below goes negative instead of wrapping as unsigned.
    // 100000000 gives -1 and 100000255 gives -256, while 99999999 is still itself.
    int64_t v = read_u32(c);
    return static_cast<int32_t>(v < SIGNED_LIMIT ? v : 99999999 - v);
}

// A face fill: 12345678 is "not drawn", negative numbers are colours.
int16_t read_fill(data_cursor* c)
{
    int64_t v = read_u32(c);
    // This has to be tested before the narrowing below: 12345678 lies under the negative range and
    // would be cut to 16 bits as 24910, an ordinary-looking fill.
    if (v == FILL_NONE_MARK) {
        return FILL_NONE;
    }
    // The same rule for negative numbers as read_signed, narrowed to 16 bits: 100000000 becomes
    // -1.
    return static_cast<int16_t>(v > 99999999 ? 99999999 - v : v);
}

// A count, with the bytes behind it having to be there.
int read_count(data_cursor* c)
{
    // Two bytes, so a table gets at most 65535 records however damaged the file is; that also
    // bounds what the loaders allocate.
    return static_cast<int>(read_u16(c));
}

void free_text(char** text)
{
    // Clearing the pointer afterwards lets the same field be freed again without harm, since free
    // ignores null.
    std::free(*text);
    *text = nullptr;
}

void load_items(data_cursor* c, int version)
{
    // The count comes before the columns, and every record has to exist before the first column is
    // read. Texts and numbers have separate positions, so only the order within each kind matters:
    // moving one number loop past another would misread both columns and, if their widths differ,
    // those between them.
    game_data.item_count = read_count(c);
    game_data.items.assign(static_cast<size_t>(game_data.item_count), {});
    for (item_definition& d : game_data.items) d.name = read_text(c);
    for (item_definition& d : game_data.items) d.description = read_text(c);
    for (item_definition& d : game_data.items) d.command = read_text(c);
    game_data.item_sprite_count = 0;
    for (item_definition& d : game_data.items) {
        d.sprite = static_cast<uint16_t>(read_u16(c));
        // Tracks the highest picture number plus one, so sprites 0, 5 and 3 give 6. It is reset
        // before the loop because it is a running maximum.
        if (d.sprite + 1 > game_data.item_sprite_count) {
            game_data.item_sprite_count = d.sprite + 1;
        }
    }
    for (item_definition& d : game_data.items) {
        // The column's width depends on the version: two bytes up to 48, four bytes with the
        // negative encoding from 49 on. Taking the wrong width would shift everything read after
        // it.
        d.base_price = version <= 48 ? static_cast<int32_t>(read_u16(c)) : read_signed(c);
    }
    for (item_definition& d : game_data.items) d.not_stackable = static_cast<uint8_t>(read_u8(c));
    // Nothing is stored, but the bytes must still be consumed or the wear masks would start one
    // byte per item too early.
    for (size_t i = 0; i < game_data.items.size(); i++) (void)read_u8(c);   // unused column
    for (item_definition& d : game_data.items) d.wear_mask = static_cast<uint16_t>(read_u16(c));
    for (item_definition& d : game_data.items) d.mask_colour = read_signed(c);
    // Up to version 48 these two columns do not exist. Reading them anyway would eat into the NPC
    // count that follows.
    if (version > 48) {
        for (item_definition& d : game_data.items) d.untradeable = static_cast<uint8_t>(read_u8(c));
        for (item_definition& d : game_data.items) d.members = static_cast<uint8_t>(read_u8(c));
    }
}

void load_npcs(data_cursor* c, int version)
{
    game_data.npc_count = read_count(c);
    game_data.npcs.assign(static_cast<size_t>(game_data.npc_count), {});
    for (npc_definition& d : game_data.npcs) d.name = read_text(c);
    for (npc_definition& d : game_data.npcs) d.description = read_text(c);
    // Each of the four levels is a column of its own: the first level of all NPCs, then the second
    // of all NPCs, and so on.
    for (int k = 0; k < 4; k++) {
        for (npc_definition& d : game_data.npcs) d.combat_levels[k] = static_cast<uint8_t>(read_u8(c));
    }
    for (npc_definition& d : game_data.npcs) d.attackable = static_cast<uint8_t>(read_u8(c));
    // Unlike the levels, the animations are grouped by NPC: twelve bytes for one, then twelve for
    // the next. Swapping the loops would scatter them. 255 stands for no animation and becomes -1;
    // 254 stays 254.
    for (npc_definition& d : game_data.npcs) {
        for (int16_t& a : d.animations) {
            uint32_t v = read_u8(c);
            a = v == 255 ? int16_t{-1} : static_cast<int16_t>(v);
        }
    }
    for (npc_definition& d : game_data.npcs) d.hair_colour = read_signed(c);
    for (npc_definition& d : game_data.npcs) d.top_colour = read_signed(c);
    for (npc_definition& d : game_data.npcs) d.bottom_colour = read_signed(c);
    for (npc_definition& d : game_data.npcs) d.skin_colour = read_signed(c);
    for (npc_definition& d : game_data.npcs) d.width = static_cast<int16_t>(read_u16(c));
    for (npc_definition& d : game_data.npcs) d.height = static_cast<int16_t>(read_u16(c));
    for (npc_definition& d : game_data.npcs) d.walk_speed = static_cast<uint8_t>(read_u8(c));
    for (npc_definition& d : game_data.npcs) d.combat_speed = static_cast<uint8_t>(read_u8(c));
    for (npc_definition& d : game_data.npcs) d.combat_offset = static_cast<uint8_t>(read_u8(c));
    for (npc_definition& d : game_data.npcs) {
        // Before version 57 string.dat has no such column, and reading one would take the texture
        // names instead. The empty text is still a heap copy, so game_data_free can treat both
        // cases alike.
        d.command = version > 56 ? read_text(c) : duplicate_string("");
    }
}

void load_textures(data_cursor* c)
{
    // Textures have no number columns; integer.dat gives only their count.
    game_data.texture_count = read_count(c);
    game_data.textures.assign(static_cast<size_t>(game_data.texture_count), {});
    for (texture_definition& d : game_data.textures) d.name = read_text(c);
    for (texture_definition& d : game_data.textures) d.overlay = read_text(c);
}

void load_animations(data_cursor* c)
{
    game_data.animation_count = read_count(c);
    game_data.animations.assign(static_cast<size_t>(game_data.animation_count), {});
    for (animation_definition& d : game_data.animations) d.name = read_text(c);
    for (animation_definition& d : game_data.animations) d.colour = read_signed(c);
    for (animation_definition& d : game_data.animations) d.kind = static_cast<uint8_t>(read_u8(c));
    for (animation_definition& d : game_data.animations) d.attack_frames = static_cast<uint8_t>(read_u8(c));
    for (animation_definition& d : game_data.animations) d.mirror_frames = static_cast<uint8_t>(read_u8(c));
    for (animation_definition& d : game_data.animations) d.first_slot = static_cast<int16_t>(read_u8(c));
}

// false when the model registry is full
bool load_objects(data_cursor* c)
{
    game_data.object_count = read_count(c);
    game_data.objects.assign(static_cast<size_t>(game_data.object_count), {});
    for (object_definition& d : game_data.objects) d.name = read_text(c);
    for (object_definition& d : game_data.objects) d.description = read_text(c);
    for (object_definition& d : game_data.objects) d.command1 = read_text(c);
    for (object_definition& d : game_data.objects) d.command2 = read_text(c);
    bool ok = true;
    // Objects keep a model number, not the name. Objects naming the same model share one number,
    // and the temporary text is freed because the registry stores its own copy.
    for (object_definition& d : game_data.objects) {
        char* model = read_text(c);
        d.model_index = game_data_get_model_index(model);
        std::free(model);
        if (d.model_index < 0) {
            // A refused name gets 0 so that the index never stays negative, and the loop goes on
            // so that the remaining texts are still consumed in step. The false result then makes
            // game_data_load fail.
            d.model_index = 0;
            ok = false;
        }
    }
    for (object_definition& d : game_data.objects) d.width = static_cast<uint8_t>(read_u8(c));
    for (object_definition& d : game_data.objects) d.height = static_cast<uint8_t>(read_u8(c));
    for (object_definition& d : game_data.objects) d.type = static_cast<uint8_t>(read_u8(c));
    for (object_definition& d : game_data.objects) d.elevation = static_cast<uint8_t>(read_u8(c));
    return ok;
}

void load_wall_objects(data_cursor* c)
{
    game_data.wall_object_count = read_count(c);
    game_data.wall_objects.assign(static_cast<size_t>(game_data.wall_object_count), {});
    for (wall_object_definition& d : game_data.wall_objects) d.name = read_text(c);
    for (wall_object_definition& d : game_data.wall_objects) d.description = read_text(c);
    for (wall_object_definition& d : game_data.wall_objects) d.command1 = read_text(c);
    for (wall_object_definition& d : game_data.wall_objects) d.command2 = read_text(c);
    for (wall_object_definition& d : game_data.wall_objects) d.height = static_cast<uint16_t>(read_u16(c));
    // Each fill takes four bytes in the file although the record keeps 16 bits; all front fills
    // come before the first back fill.
    for (wall_object_definition& d : game_data.wall_objects) d.front_fill = read_fill(c);
    for (wall_object_definition& d : game_data.wall_objects) d.back_fill = read_fill(c);
    for (wall_object_definition& d : game_data.wall_objects) d.blocking = static_cast<uint8_t>(read_u8(c));
    for (wall_object_definition& d : game_data.wall_objects) d.invisible = static_cast<uint8_t>(read_u8(c));
}

void load_roofs(data_cursor* c)
{
    game_data.roof_count = read_count(c);
    game_data.roofs.assign(static_cast<size_t>(game_data.roof_count), {});
    // Roofs have no texts, and their fill is a plain byte that does not go through read_fill, so
    // the "not drawn" mark does not apply here.
    for (roof_definition& d : game_data.roofs) d.height = static_cast<uint8_t>(read_u8(c));
    for (roof_definition& d : game_data.roofs) d.fill = static_cast<uint8_t>(read_u8(c));
}

void load_tiles(data_cursor* c)
{
    game_data.tile_count = read_count(c);
    game_data.tiles.assign(static_cast<size_t>(game_data.tile_count), {});
    for (tile_definition& d : game_data.tiles) d.fill = read_fill(c);
    for (tile_definition& d : game_data.tiles) d.type = static_cast<uint8_t>(read_u8(c));
    for (tile_definition& d : game_data.tiles) d.blocking = static_cast<uint8_t>(read_u8(c));
}

// One rune column of the spells: for each spell [u8 n] then n values read by
// read; the values past the fourth rune are read and skipped.
template <typename Field>
void read_rune_column(data_cursor* c, Field spell_rune::*field, uint32_t (*read)(data_cursor*))
{
    for (spell_definition& d : game_data.spells) {
        // Each of the two columns carries its own n for each spell; rune_count is not used to walk
        // them.
        uint32_t n = read_u8(c);
        for (uint32_t k = 0; k < n; k++) {
            uint32_t v = read(c);
            // The test comes after the read on purpose: with n = 6 and two-byte values, 12 bytes
            // are consumed and four values stored, so the next spell still starts at the right
            // place.
            if (k < SPELL_MAX_RUNES) {
                d.runes[k].*field = static_cast<Field>(v);
            }
        }
    }
}

// Runes past the fourth are read and skipped; rune_count keeps the file's number.
void load_spells(data_cursor* c)
{
    game_data.spell_count = read_count(c);
    game_data.spells.assign(static_cast<size_t>(game_data.spell_count), {});
    for (spell_definition& d : game_data.spells) d.name = read_text(c);
    for (spell_definition& d : game_data.spells) d.description = read_text(c);
    for (spell_definition& d : game_data.spells) d.level = static_cast<uint8_t>(read_u8(c));
    // This may be larger than SPELL_MAX_RUNES, so code walking runes has to limit itself to the
    // four stored entries.
    for (spell_definition& d : game_data.spells) d.rune_count = static_cast<uint8_t>(read_u8(c));
    for (spell_definition& d : game_data.spells) d.type = static_cast<uint8_t>(read_u8(c));
    // The item ids of all spells come first, two bytes each, then the amounts, one byte each. Both
    // fill the same runes entries by position.
    read_rune_column(c, &spell_rune::item_id, read_u16);
    read_rune_column(c, &spell_rune::amount, read_u8);
}

void load_prayers(data_cursor* c)
{
    game_data.prayer_count = read_count(c);
    game_data.prayers.assign(static_cast<size_t>(game_data.prayer_count), {});
    for (prayer_definition& d : game_data.prayers) d.name = read_text(c);
    for (prayer_definition& d : game_data.prayers) d.description = read_text(c);
    for (prayer_definition& d : game_data.prayers) d.level = static_cast<uint8_t>(read_u8(c));
    for (prayer_definition& d : game_data.prayers) d.drain = static_cast<uint8_t>(read_u8(c));
}

// On a free world members items show as a placeholder nobody can use.
void hide_members_items()
{
    // Records are changed in place, never removed, because the server names items by their
    // position. The picture and the stacking flag stay as loaded.
    for (item_definition& d : game_data.items) {
        if (d.members != 1) {
            continue;
        }
        // The old texts are freed before their pointers are overwritten, and the replacements are
        // heap copies as well, so that game_data_free can release them.
        free_text(&d.name);
        free_text(&d.description);
        free_text(&d.command);
        d.name = duplicate_string("Members object");
        d.description = duplicate_string("You need to be a member to use this object");
        d.command = duplicate_string("");
        d.base_price = 0;
        d.wear_mask = 0;
        d.untradeable = 1;
    }
}

} // namespace

const item_definition* game_data_item(int id)
{
    // item_count equals the vector's size after load_items, so this check covers the access below.
    // The pointer holds only until the tables are freed or loaded again.
    if (id < 0 || id >= game_data.item_count)
        return nullptr;
    return &game_data.items[static_cast<size_t>(id)];
}

const char* game_data_item_name(int id)
{
    // The result belongs to the table or is a literal, so the caller must not free it.
    const item_definition* d = game_data_item(id);
    return d && d->name ? d->name : "";
}

bool game_data_item_stacks(int id)
{
    const item_definition* d = game_data_item(id);
    // The file's flag is inverted: 0 means that the item stacks.
    return d && d->not_stackable == 0;
}

int game_data_get_model_index(char* name)
{
    // The caller's text is changed, so it has to be writable. Registered names went through the
    // same step, which makes the exact comparison below ignore case.
    to_lower_string(name);
    if (std::strcmp(name, "na") == 0) {
        return 0;
    }
    // A linear search over the names so far. A number, once given, stays valid until
    // game_data_free empties the registry.
    for (int i = 0; i < game_data.model_count; i++) {
        if (std::strcmp(game_data.model_names[i], name) == 0) {
            return i;
        }
    }
    if (game_data.model_count >= GAME_DATA_MAX_MODELS) {
        log_error("too many model names, %s refused\n", name);
        return -1;
    }
    game_data.model_names[game_data.model_count] = duplicate_string(name);
    // The old count is the new model's number, and the count then moves past it: with 7 names
    // registered the new one gets 7 and the count becomes 8.
    return game_data.model_count++;
}

int game_data_load(const uint8_t* archive, size_t archive_length, int members, int version)
{
    // Releases an earlier load's texts and also empties the model registry, so numbering starts at
    // 0 again. Model numbers kept from before are no longer valid.
    game_data_free();
    data_cursor c;
    size_t strings_length = 0;
    size_t integers_length = 0;
    // The holders free both buffers on each way out, including the early returns. The tables are
    // unaffected because read_text copies.
    std::unique_ptr<uint8_t, decltype(&std::free)> strings(
        load_data("string.dat", 0, archive, archive_length, &strings_length), &std::free);
    std::unique_ptr<uint8_t, decltype(&std::free)> integers(
        load_data("integer.dat", 0, archive, archive_length, &integers_length), &std::free);
    if (!strings || !integers) {
        log_error("configuration archive lacks %s\n", strings ? "integer.dat" : "string.dat");
        return -1;
    }
    c.strings = strings.get();
    c.strings_length = strings_length;
    c.integers = integers.get();
    c.integers_length = integers_length;

    // The failure flag is shared by the byte readers and stays set, so one left over from earlier
    // reading would make good definitions look short.
    utility_clear_read_failed();
    load_items(&c, version);
    load_npcs(&c, version);
    load_textures(&c);
    load_animations(&c);
    bool models_fit = load_objects(&c);
    load_wall_objects(&c);
    load_roofs(&c);
    load_tiles(&c);
    // A single number standing between the tiles and the spells; it has to be read exactly here.
    game_data.projectile_sprite_count = static_cast<int>(read_u16(&c));
    load_spells(&c);
    load_prayers(&c);
    // Taken before the flag is cleared again, so that a failure here does not show up in whoever
    // uses the readers next.
    bool integers_short = utility_read_failed();
    utility_clear_read_failed();
    // What was read stays in the tables on failure and is released by the next load or by
    // game_data_free. Only the first cause is logged, numbers before texts before models.
    if (integers_short || c.strings_short || !models_fit) {
        log_error("bad definitions: %s\n", integers_short   ? "integer.dat ends early"
                                           : c.strings_short ? "string.dat ends early"
                                                             : "too many model names");
        return -1;
    }
    // Runs only after everything was read well, since it depends on the members column.
    if (members == 0) {
        hide_members_items();
    }
    return 0;
}

void game_data_free()
{
    // The loops go over the vectors, not the counts, so records added later are covered too. That
    // requires each added record to own its texts: one sharing a pointer with another would be
    // freed twice.
    for (item_definition& d : game_data.items) {
        free_text(&d.name);
        free_text(&d.description);
        free_text(&d.command);
    }
    for (npc_definition& d : game_data.npcs) {
        free_text(&d.name);
        free_text(&d.description);
        free_text(&d.command);
    }
    for (texture_definition& d : game_data.textures) {
        free_text(&d.name);
        free_text(&d.overlay);
    }
    for (animation_definition& d : game_data.animations) free_text(&d.name);
    for (object_definition& d : game_data.objects) {
        free_text(&d.name);
        free_text(&d.description);
        free_text(&d.command1);
        free_text(&d.command2);
    }
    for (wall_object_definition& d : game_data.wall_objects) {
        free_text(&d.name);
        free_text(&d.description);
        free_text(&d.command1);
        free_text(&d.command2);
    }
    for (spell_definition& d : game_data.spells) {
        free_text(&d.name);
        free_text(&d.description);
    }
    for (prayer_definition& d : game_data.prayers) {
        free_text(&d.name);
        free_text(&d.description);
    }
    for (int i = 0; i < game_data.model_count; i++) free_text(&game_data.model_names[i]);
    // Resets counts, tables and registry together, so calling this again finds nothing to free.
    game_data = {};
}
