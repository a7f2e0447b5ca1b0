/*
 * Turns definition texts held in memory into tables of records, cutting each text in place at its
 * delimiters. One field scanner serves both the exported text_* readers and the private cursor,
 * and most config_read_* functions hand a per-record lambda to a shared table loop. Names are not
 * copied but point into the text, so the buffer must outlive the tables, and since delimiters are
 * overwritten a text can be read only once. Names are resolved to indices while reading, so
 * entities must be loaded before items and NPCs, and items before NPCs, spells and shops.
 */
#include "config/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>

namespace {

constexpr int32_t BYTE_MAX = 255;
constexpr int32_t U16_MAX = 65535;
// The greatest int32_t, so the check in read_num can never fail with it. The caller's cast then
// cuts the value to the member's width: 300 read into a uint8_t is stored as 44.
constexpr int32_t NO_LIMIT = std::numeric_limits<int32_t>::max();

// Stops the backward walk in scan_field. Counting "=" as a start drops whatever stands before it,
// so the field "x=12" reads as "12".
bool starts_field(char c)
{
    return c == '\0' || c == ',' || c == ';' || c == '=';
}

// Finds the field that begins at pos: it ends at the first "," or ";" outside
// double quotes (never the text's first byte), or at the end of the text. The
// delimiter becomes a zero byte. The field's text starts after the nearest
// zero, ",", ";" or "=" before its end; a field whose last character is a
// double quote is the text between that quote and the one before it.
// Returns the position after the field, or -1 when pos is at the end.
int scan_field(char* text, int pos, size_t len, char** field)
{
    // A negative pos is refused too, so passing a -1 result back in gives -1 again.
    if (pos < 0 || static_cast<size_t>(pos) >= len) {
        return -1;
    }
    size_t begin = static_cast<size_t>(pos);
    size_t end = begin;
    bool quoted = false;
    for (; end < len; end++) {
        char c = text[end];
        // Quotes are tracked so that a comma or semicolon inside a quoted description does not cut
        // it short.
        if (c == '"') {
            quoted = !quoted;
        } else if ((c == ',' || c == ';') && !quoted && end != 0) {
            break;
        }
    }
    // At the end of the text next is len, so the last field is read even without a delimiter and
    // the following call returns -1. "a,b" and "a,b," both hold two fields. No zero is written at
    // len in the first case, so the buffer needs one there already.
    size_t next = end < len ? end + 1 : len;
    if (end < len) {
        text[end] = '\0';
    }

    char* start = nullptr;
    // For "a,b" in quotes, the closing quote becomes the terminator and the field starts behind
    // the opening one, giving a,b with its comma. Two quotes with nothing between them give an
    // empty string. A lone quote finds no partner and falls through to the unquoted case.
    if (end > begin && text[end - 1] == '"') {
        for (size_t q = end - 1; q > begin; q--) {
            if (text[q - 1] == '"') {
                text[end - 1] = '\0';
                start = text + q;
                break;
            }
        }
    }
    if (start == nullptr) {
        size_t s = end;
        // The walk never passes begin, so text of an earlier field cannot leak into this one.
        while (s > begin && !starts_field(text[s - 1])) {
            s--;
        }
        start = text + s;
    }
    if (field != nullptr) {
        *field = start;
    }
    return static_cast<int>(next);
}

// A cursor over one definition file with a sticky error: the first problem is
// reported on stderr with the reader's name and the line, and every later read
// does nothing, so a reader checks `failed` once per record.
struct text_cursor {
    const char* reader = nullptr;        // e.g. "config_read_items"
    char* text = nullptr;
    size_t len = 0;
    int pos = 0;                         // next byte to read
    // Counted from zero, so the number in an error message equals the id the record would have
    // had.
    size_t record = 0;                   // record being read
    bool failed = false;
};

// Counts the newlines before the cursor. This stays correct after fields have been cut, because
// scan_field overwrites delimiters and quotes but no newlines. It walks the text from the start,
// which is affordable since it runs just once, for the first error.
int line_of(const text_cursor* c)
{
    int line = 1;
    size_t end = std::min(static_cast<size_t>(c->pos), c->len);
    for (size_t i = 0; i < end; i++) {
        if (c->text[i] == '\n') {
            line++;
        }
    }
    return line;
}

// Keeps the first error because later ones would merely follow from it. The attribute makes the
// compiler check the arguments against the format, with the cursor counted as parameter 1.
// Messages longer than 255 characters are cut.
__attribute__((format(printf, 2, 3))) void fail(text_cursor* c, const char* format, ...)
{
    if (c->failed) {
        return;
    }
    c->failed = true;
    char what[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(what, sizeof(what), format, ap);
    va_end(ap);
    std::fprintf(stderr, "error: %s: record %zu (line %d): %s\n", c->reader, c->record,
                 line_of(c), what);
}

// Moves past the next "=", where a group begins.
bool next_group(text_cursor* c)
{
    if (c->failed) {
        return false;
    }
    const void* eq = nullptr;
    // Everything up to the "=" is skipped, including fields of the current group that were not
    // read, so a reader may leave the tail of a group alone. The search does not look at quotes,
    // so a "=" in a skipped quoted field also counts as a group start.
    if (static_cast<size_t>(c->pos) < c->len) {
        eq = std::memchr(c->text + c->pos, '=', c->len - static_cast<size_t>(c->pos));
    }
    if (eq == nullptr) {
        fail(c, "the text ends before a group of the record");
        return false;
    }
    c->pos = static_cast<int>(static_cast<const char*>(eq) - c->text) + 1;
    return true;
}

// The result points into the text and is null after a failure. Code that looks inside the string
// must check `failed` first.
const char* read_str(text_cursor* c)
{
    if (c->failed) {
        return nullptr;
    }
    const char* field = nullptr;
    int next = text_read_str(c->text, c->pos, c->len, &field);
    if (next < 0) {
        fail(c, "the text ends before a field of the record");
        return nullptr;
    }
    c->pos = next;
    return field;
}

// A decimal field at most `limit`; negative values are kept as they are.
int32_t read_num(text_cursor* c, int32_t limit, const char* what)
{
    if (c->failed) {
        return 0;
    }
    int32_t v = 0;
    int next = text_read_int(c->text, c->pos, c->len, &v);
    if (next < 0) {
        fail(c, "the text ends before the field %s", what);
        return 0;
    }
    // The check comes before the cursor moves, so the reported line is the one where the offending
    // field begins. Just the upper bound is tested: with a limit of 255, 256 fails while -1
    // passes.
    if (v > limit) {
        fail(c, "%s is %d, above its limit %d", what, v, limit);
        return 0;
    }
    c->pos = next;
    return v;
}

// Unsigned, so colours with the top bit set, such as ff000000, keep their value.
uint32_t read_hex(text_cursor* c, const char* what)
{
    if (c->failed) {
        return 0;
    }
    uint32_t v = 0;
    int next = text_read_hex(c->text, c->pos, c->len, &v);
    if (next < 0) {
        fail(c, "the text ends before the field %s", what);
        return 0;
    }
    c->pos = next;
    return v;
}

// A name list: a count (at most 4), the names, then the description.
template <typename T>
void read_names(text_cursor* c, T* rec)
{
    // The limit keeps the loop below inside the record's names array. A negative count sets
    // `failed`, so the loop does not start.
    int32_t count = read_num(c, MAX_CONFIG_NAMES, "the name count");
    if (count < 0) {
        fail(c, "negative name count %d", count);
    }
    for (int32_t i = 0; !c->failed && i < count; i++) {
        rec->names[i] = read_str(c);
    }
    rec->name_count = c->failed ? 0 : static_cast<uint16_t>(count);
    rec->description = read_str(c);
}

// Unlike config_find_entity this accepts null, which read_str returns after a failure. "na" and
// unknown names both become CONFIG_NONE, but the unknown ones also print a warning.
uint16_t entity_ref(const char* name, std::span<const entity_config> entities)
{
    if (name == nullptr) {
        return CONFIG_NONE;
    }
    int id = config_find_entity(name, entities);
    return id < 0 ? CONFIG_NONE : static_cast<uint16_t>(id);
}

// "na" in any case is the files' way of writing "nothing here", so lookups treat it as no match
// without a warning. The name must not be null.
bool is_none(const char* name)
{
    return strcasecmp(name, "na") == 0;
}

// Reads the record count and sets up the cursor; false when the file has none.
bool read_count(text_cursor* c, const char* reader, char* text, size_t len, size_t* count)
{
    c->reader = reader;
    c->text = text;
    c->len = len;
    char* field = nullptr;
    int next = scan_field(text, 0, len, &field);
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would be taken for an error.
    errno = 0;
    long long n = next < 0 ? 0 : std::strtoll(field, &end, 10);
    // An end equal to field means that no digit was read, which tells a missing count from a real
    // 0. A count of 0 is accepted and gives an empty table.
    if (next < 0 || end == field) {
        std::fprintf(stderr, "error: %s: the text does not begin with a record count\n", reader);
        return false;
    }
    // The upper bound makes every record position fit the uint16_t id given in read_table.
    if (errno == ERANGE || n < 0 || n > U16_MAX) {
        std::fprintf(stderr, "error: %s: record count %s out of range (0 to %d)\n", reader, field,
                     U16_MAX);
        return false;
    }
    c->pos = next;
    *count = static_cast<size_t>(n);
    return true;
}

// The common frame of a reader: the count, then `count` records read by `one`,
// each numbered by its position. Any failure leaves `out` empty.
template <typename T, typename F>
int read_table(const char* reader, char* text, size_t len, std::vector<T>* out, F one)
{
    out->clear();
    text_cursor c;
    size_t count = 0;
    if (!read_count(&c, reader, text, len, &count)) {
        return -1;
    }
    // Records gather in a local table and are moved out at the end, so an error in the last record
    // does not leave the earlier ones behind in `out`.
    std::vector<T> table;
    for (size_t i = 0; i < count; i++) {
        c.record = i;
        // Built anew for each record, so nothing carries over from the one before.
        T rec;
        rec.id = static_cast<uint16_t>(i);
        one(&c, &rec);
        if (c.failed) {
            return -1;
        }
        table.push_back(std::move(rec));
    }
    *out = std::move(table);
    return 0;
}

} // namespace

// Skips a field, but still overwrites its delimiter and may overwrite its closing quote.
int text_next_field(char* text, int pos, size_t len)
{
    return scan_field(text, pos, len, nullptr);
}

// Leading white space is skipped and text after the digits is ignored, so "12abc" gives 12. A
// field without digits, or a number beyond 32 bits such as 3000000000, gives 0 and still counts as
// read. When there is no field, `out` is left untouched.
int text_read_int(char* text, int pos, size_t len, int32_t* out)
{
    char* field = nullptr;
    int next = scan_field(text, pos, len, &field);
    if (next < 0) {
        return -1;
    }
    errno = 0;
    long long v = std::strtoll(field, nullptr, 10);
    if (errno == ERANGE || v < std::numeric_limits<int32_t>::min()
        || v > std::numeric_limits<int32_t>::max()) {
        v = 0;
    }
    *out = static_cast<int32_t>(v);
    return next;
}

// Parsed in base 16 with or without a 0x prefix: "ff" and "0xff" both give 255. Values above 32
// bits become 0.
int text_read_hex(char* text, int pos, size_t len, uint32_t* out)
{
    char* field = nullptr;
    int next = scan_field(text, pos, len, &field);
    if (next < 0) {
        return -1;
    }
    errno = 0;
    unsigned long long v = std::strtoull(field, nullptr, 16);
    if (errno == ERANGE || v > std::numeric_limits<uint32_t>::max()) {
        v = 0;
    }
    *out = static_cast<uint32_t>(v);
    return next;
}

int text_read_str(char* text, int pos, size_t len, const char** out)
{
    char* field = nullptr;
    int next = scan_field(text, pos, len, &field);
    if (next < 0) {
        return -1;
    }
    *out = field;
    return next;
}

// Compares without regard to case and returns the index of the first match, so of two entities
// with one name the later is never found. The index equals the record's id as long as the span is
// the full table in file order. Entries without a name are passed over.
int config_find_entity(const char* name, std::span<const entity_config> entities)
{
    if (is_none(name)) {
        return -1;
    }
    for (size_t i = 0; i < entities.size(); i++) {
        if (entities[i].name != nullptr && strcasecmp(entities[i].name, name) == 0) {
            return static_cast<int>(i);
        }
    }
    std::printf("warning: entity sprite not found: %s\n", name);
    return -1;
}

// An item matches by any of its names. Items are tried in table order, so when items 3 and 9 share
// a name the result is 3.
int config_find_item(const char* name, std::span<const item_config> items)
{
    if (is_none(name)) {
        return -1;
    }
    for (size_t i = 0; i < items.size(); i++) {
        for (int j = 0; j < items[i].name_count; j++) {
            if (strcasecmp(items[i].names[j], name) == 0) {
                return static_cast<int>(i);
            }
        }
    }
    std::printf("warning: item not found: %s\n", name);
    return -1;
}

int config_read_entities(char* text, size_t len, std::vector<entity_config>* out)
{
    return read_table("config_read_entities", text, len, out, [](text_cursor* c, entity_config* e) {
        next_group(c);
        e->name = read_str(c);
        e->second = read_str(c);
        // Moves just past this group's "="; its fields are skipped by the next record's first
        // next_group call.
        next_group(c); // the second group is not used by the server
    });
}

int config_read_items(char* text, size_t len, std::vector<item_config>* out,
                      std::span<const entity_config> entities)
{
    // Each read advances the shared cursor, so the statements must stay in the order of the fields
    // in the file. Moving one shifts the values of its neighbours without raising an error.
    return read_table("config_read_items", text, len, out, [&](text_cursor* c, item_config* it) {
        next_group(c);
        read_names(c, it);
        next_group(c);
        it->sprite = static_cast<uint16_t>(read_num(c, NO_LIMIT, "sprite"));
        it->value = static_cast<uint32_t>(read_num(c, NO_LIMIT, "value"));
        it->not_stackable = static_cast<uint8_t>(read_num(c, NO_LIMIT, "not_stackable"));
        it->command = read_str(c);
        next_group(c);
        it->bonus_aim = static_cast<uint8_t>(read_num(c, NO_LIMIT, "bonus_aim"));
        it->bonus_armour = static_cast<uint8_t>(read_num(c, NO_LIMIT, "bonus_armour"));
        it->bonus_magic = static_cast<uint8_t>(read_num(c, NO_LIMIT, "bonus_magic"));
        it->bonus_power = static_cast<uint8_t>(read_num(c, NO_LIMIT, "bonus_power"));
        it->bonus_prayer = static_cast<uint8_t>(read_num(c, NO_LIMIT, "bonus_prayer"));
        it->unknown_bonus = static_cast<uint8_t>(read_num(c, NO_LIMIT, "sixth bonus"));
        it->projectile = read_str(c);
        next_group(c);
        it->wear_flags = static_cast<uint16_t>(read_num(c, NO_LIMIT, "wear_flags"));
        // Held as text until the remaining fields are read, because the lookup prints a warning
        // for unknown names and should not do so for a record that is about to be discarded.
        const char* entity = read_str(c);
        it->mask_colour = read_hex(c, "mask_colour");
        it->respawn = static_cast<uint16_t>(read_num(c, NO_LIMIT, "respawn"));
        it->untradable = static_cast<uint8_t>(read_num(c, NO_LIMIT, "untradable"));
        if (!c->failed) {
            it->entity = entity_ref(entity, entities);
        }
    });
}

int config_read_prayers(char* text, size_t len, std::vector<prayer_config>* out)
{
    return read_table("config_read_prayers", text, len, out, [](text_cursor* c, prayer_config* p) {
        next_group(c);
        p->name = read_str(c);
        p->level = static_cast<uint8_t>(read_num(c, NO_LIMIT, "level"));
        p->description = read_str(c);
        p->drain = static_cast<uint8_t>(read_num(c, NO_LIMIT, "drain"));
    });
}

int config_read_locs(char* text, size_t len, std::vector<loc_config>* out)
{
    return read_table("config_read_locs", text, len, out, [](text_cursor* c, loc_config* l) {
        next_group(c);
        read_names(c, l);
        next_group(c);
        l->model = read_str(c);
        l->width = static_cast<uint8_t>(read_num(c, NO_LIMIT, "width"));
        l->height = static_cast<uint8_t>(read_num(c, NO_LIMIT, "height"));
        l->kind = static_cast<uint8_t>(read_num(c, NO_LIMIT, "kind"));
        l->blocks_projectiles = static_cast<uint8_t>(read_num(c, NO_LIMIT, "blocks_projectiles"));
        l->command1 = read_str(c);
        l->command2 = read_str(c);
        l->surface_height = static_cast<uint16_t>(read_num(c, NO_LIMIT, "surface_height"));
    });
}

int config_read_bounds(char* text, size_t len, std::vector<bound_config>* out)
{
    return read_table("config_read_bounds", text, len, out, [](text_cursor* c, bound_config* b) {
        next_group(c);
        read_names(c, b);
        next_group(c);
        b->height = static_cast<uint16_t>(read_num(c, NO_LIMIT, "height"));
        b->texture_front = static_cast<uint32_t>(read_num(c, NO_LIMIT, "texture_front"));
        b->texture_back = static_cast<uint32_t>(read_num(c, NO_LIMIT, "texture_back"));
        b->blocks_walking = static_cast<uint8_t>(read_num(c, NO_LIMIT, "blocks_walking"));
        b->blocks_projectiles = static_cast<uint8_t>(read_num(c, NO_LIMIT, "blocks_projectiles"));
        b->kind = static_cast<uint8_t>(read_num(c, NO_LIMIT, "kind"));
        b->command1 = read_str(c);
        b->command2 = read_str(c);
    });
}

int config_read_projectiles(char* text, size_t len, std::vector<projectile_config>* out)
{
    return read_table("config_read_projectiles", text, len, out,
                      [](text_cursor* c, projectile_config* p) {
                          next_group(c);
                          p->name = read_str(c);
                          p->sprite = static_cast<uint8_t>(read_num(c, NO_LIMIT, "sprite"));
                          p->range = static_cast<uint8_t>(read_num(c, NO_LIMIT, "range"));
                          p->aim = static_cast<uint8_t>(read_num(c, NO_LIMIT, "aim"));
                          p->power = static_cast<uint8_t>(read_num(c, NO_LIMIT, "power"));
                          p->ammunition = read_str(c);
                          p->weapon = static_cast<uint8_t>(read_num(c, NO_LIMIT, "weapon"));
                      });
}

int config_read_floors(char* text, size_t len, std::vector<floor_config>* out)
{
    return read_table("config_read_floors", text, len, out, [](text_cursor* c, floor_config* f) {
        next_group(c);
        f->name = read_str(c);
        f->colour = static_cast<uint32_t>(read_num(c, NO_LIMIT, "colour"));
        f->type = static_cast<uint8_t>(read_num(c, NO_LIMIT, "type"));
        f->blocks_walking = static_cast<uint8_t>(read_num(c, NO_LIMIT, "blocks_walking"));
    });
}

int config_read_npcs(char* text, size_t len, std::vector<npc_config>* out,
                     std::span<const entity_config> entities, std::span<const item_config> items)
{
    return read_table("config_read_npcs", text, len, out, [&](text_cursor* c, npc_config* n) {
        // Values above 255 stop the load here instead of being cut by the cast. Negative ones pass
        // the limit and wrap, so -1 is stored as 255.
        auto byte = [c](const char* what) { return static_cast<uint8_t>(read_num(c, BYTE_MAX, what)); };
        next_group(c);
        read_names(c, n);
        next_group(c);
        n->attack = byte("attack");
        n->defence = byte("defence");
        n->strength = byte("strength");
        n->hits = byte("hits");
        // The mean of the four stats, rounded down: 20, 22, 21 and 18 add up to 81 and give level
        // 20. The sum is made in int and reaches at most 1020, so the result fits a uint8_t.
        n->level = static_cast<uint8_t>((n->attack + n->defence + n->strength + n->hits) / 4);
        n->aggression = byte("aggression");
        n->retreat_hits = byte("retreat_hits");
        n->regeneration = byte("regeneration");
        n->unknown1 = byte("fourth value");
        n->wander_range = byte("wander_range");
        n->wander_floor = byte("wander_floor");
        n->respawn = static_cast<uint16_t>(read_num(c, U16_MAX, "respawn"));
        next_group(c);
        n->unknown2 = byte("first value of group 3");
        n->unknown3 = byte("second value of group 3");
        n->hunt_range = byte("hunt_range");
        n->unknown4 = byte("fourth value of group 3");
        next_group(c);
        // A record must list all MAX_NPC_SPRITES slots, with "na" for an unused one, because the
        // loop reads a fixed number of fields.
        const char* sprites[MAX_NPC_SPRITES] = {};
        for (const char*& s : sprites) {
            s = read_str(c);
        }
        next_group(c);
        n->hair_colour = read_hex(c, "hair_colour");
        n->top_colour = read_hex(c, "top_colour");
        n->bottom_colour = read_hex(c, "bottom_colour");
        n->skin_colour = read_hex(c, "skin_colour");
        next_group(c);
        n->width = static_cast<uint16_t>(read_num(c, U16_MAX, "first value of group 6"));
        n->height = static_cast<uint16_t>(read_num(c, U16_MAX, "second value of group 6"));
        for (uint8_t& v : n->unknown5) {
            v = byte("byte of group 6");
        }
        int32_t drop_count = read_num(c, U16_MAX, "drop_count");
        // Drops are first collected by name and resolved once the whole record has been read. The
        // lookups below therefore never see a null name.
        struct named_drop {
            const char* name;
            uint16_t amount;
        };
        std::vector<named_drop> named;
        for (int32_t i = 0; !c->failed && i < drop_count; i++) {
            const char* name = read_str(c);
            uint16_t amount = static_cast<uint16_t>(read_num(c, U16_MAX, "drop amount"));
            named.push_back({name, amount});
        }
        if (c->failed) {
            return;
        }
        for (int i = 0; i < MAX_NPC_SPRITES; i++) {
            n->sprites[i] = entity_ref(sprites[i], entities);
        }
        // A drop of no item or of an unknown one is left out, so every kept
        // drop names a real item.
        for (const named_drop& d : named) {
            int item = config_find_item(d.name, items);
            if (item < 0) {
                // The lookup returns -1 both for "na" and for an unknown name. Just the second
                // deserves this message, which adds the NPC's name to the lookup's own warning.
                if (!is_none(d.name)) {
                    std::printf("warning: npc %s: drop of unknown item %s skipped\n",
                                n->name_count > 0 ? n->names[0] : "?", d.name);
                }
                continue;
            }
            n->drops.push_back({static_cast<uint16_t>(item), d.amount});
        }
        // Counts the drops kept, not those listed: a file count of 5 with one "na" row gives 4.
        n->drop_count = static_cast<uint16_t>(n->drops.size());
    });
}

int config_read_spells(char* text, size_t len, std::vector<spell_config>* out,
                       std::span<const item_config> items)
{
    return read_table("config_read_spells", text, len, out, [&](text_cursor* c, spell_config* s) {
        next_group(c);
        s->name = read_str(c);
        s->level = static_cast<uint8_t>(read_num(c, BYTE_MAX, "level"));
        s->description = read_str(c);
        s->type = static_cast<uint8_t>(read_num(c, BYTE_MAX, "type"));
        next_group(c);
        int32_t count = read_num(c, BYTE_MAX, "reagent_count");
        // Checked before the loop because the count bounds writes into names and reagents. Zero is
        // valid and leaves the spell without reagents.
        if (!c->failed && (count < 0 || count > MAX_SPELL_REAGENTS)) {
            fail(c, "spells[%zu].reagent_count <= MAX_SPELL_REAGENTS failed (%d reagents)",
                 c->record, count);
        }
        const char* names[MAX_SPELL_REAGENTS] = {};
        for (int32_t i = 0; !c->failed && i < count; i++) {
            names[i] = read_str(c);
            s->reagents[i].amount = static_cast<uint8_t>(read_num(c, BYTE_MAX, "reagent amount"));
        }
        if (c->failed) {
            return;
        }
        s->reagent_count = static_cast<uint8_t>(count);
        for (int32_t i = 0; i < count; i++) {
            int item = config_find_item(names[i], items);
            // An unknown reagent keeps its place with CONFIG_NONE and still counts, unlike the
            // drops of an NPC, which are left out. Code that walks the reagents has to expect that
            // value.
            s->reagents[i].item = item < 0 ? CONFIG_NONE : static_cast<uint16_t>(item);
        }
    });
}

// Shops stop quietly when the text ends before a shop begins, so a file may
// hold fewer shops than its count. A record whose name contains "string" is
// not a shop: the next group's name is read as the shop's instead. Rows past
// the 40 slots and rows naming no known item are left out with a warning.
int config_read_shops(char* text, size_t len, std::vector<shop_config>* out,
                      std::span<const item_config> items)
{
    out->clear();
    text_cursor c;
    size_t count = 0;
    if (!read_count(&c, "config_read_shops", text, len, &count)) {
        return -1;
    }
    std::vector<shop_config> shops;
    for (size_t i = 0; i < count; i++) {
        c.record = i;
        // The start of a shop: running out of text here ends the file quietly.
        const char* name = nullptr;
        do {
            // Looking for the "=" first keeps next_group from reporting an error when the text
            // simply has no more shops. The cursor never exceeds len, so the subtraction cannot
            // wrap.
            if (std::memchr(c.text + c.pos, '=', c.len - static_cast<size_t>(c.pos)) == nullptr) {
                break;
            }
            next_group(&c);
            name = read_str(&c);
        } while (!c.failed && std::strstr(name, "string") != nullptr);
        // The last test covers a text that ends right after a skipped record: the loop was left by
        // its break, and name still holds the skipped name.
        if (c.failed || name == nullptr || std::strstr(name, "string") != nullptr) {
            break;
        }

        shop_config shop;
        shop.id = static_cast<uint16_t>(shops.size());
        shop.name = name;
        int32_t rows = read_num(&c, BYTE_MAX, "item count");
        shop.buy_modifier = static_cast<uint8_t>(read_num(&c, BYTE_MAX, "first modifier"));
        shop.sell_modifier = static_cast<uint8_t>(read_num(&c, BYTE_MAX, "second modifier"));
        shop.unknown = static_cast<uint8_t>(read_num(&c, BYTE_MAX, "third value"));
        shop.general_delay = static_cast<uint16_t>(read_num(&c, U16_MAX, "16-bit value"));
        int kept = 0;
        int dropped = 0;
        for (int32_t r = 0; !c.failed && r < rows; r++) {
            // Every row opens a group of its own. All its fields are read before it can be
            // skipped, and surplus rows are read as well, since a row left unread would be taken
            // for the name of the next shop.
            next_group(&c);
            const char* item_name = read_str(&c);
            uint16_t base = static_cast<uint16_t>(read_num(&c, U16_MAX, "base stock"));
            uint16_t delay = static_cast<uint16_t>(read_num(&c, U16_MAX, "restock delay"));
            if (c.failed) {
                break;
            }
            int item = config_find_item(item_name, items);
            if (item < 0) {
                if (!is_none(item_name)) {
                    std::printf("warning: shop %s: row of unknown item %s skipped\n", name,
                                item_name);
                }
                continue;
            }
            // Tested after the lookup, so rows without a known item neither fill a slot nor count
            // as dropped. With 45 known items, 40 are kept and 5 reported.
            if (kept == MAX_SHOP_ITEMS) {
                dropped++;
                continue;
            }
            shop.items[kept++] = {static_cast<uint16_t>(item), base, base, delay, 0};
        }
        // Once a shop has begun, a missing or oversized field fails the whole file. `out` was
        // cleared at the start, so the shops already read are not handed over.
        if (c.failed) {
            return -1;
        }
        if (dropped > 0) {
            std::printf("warning: shop %s: only the first %d items are kept, %d left out\n", name,
                        MAX_SHOP_ITEMS, dropped);
        }
        shop.item_count = static_cast<uint8_t>(kept);
        shops.push_back(shop);
    }
    *out = std::move(shops);
    return 0;
}
