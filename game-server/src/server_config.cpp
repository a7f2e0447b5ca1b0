// Definition loading at start-up, the lookups by number and by name (players
// by name too) and the permitted words.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "player.h"
#include "server.h"
#include "util.h"

namespace {

// Shared by the lookups by number. The pointer leads into the vector itself, so it holds only as
// long as that table is neither replaced nor resized.
template <typename T>
const T* by_number(const std::vector<T>& table, int id)
{
    // The sign is tested before the cast, as a negative int turned into size_t becomes a huge
    // number. In a table of 10 records, 0 to 9 give a record, while -1 and 10 give nullptr.
    if (id < 0 || static_cast<size_t>(id) >= table.size()) {
        return nullptr;
    }
    return &table[static_cast<size_t>(id)];
}

// The first record having any name equal to `name` ignoring case.
template <typename T>
const T* by_any_name(const std::vector<T>& table, const char* name)
{
    // strcasecmp has no defined result for a null pointer, so a missing name ends here as no
    // match.
    if (name == nullptr) {
        return nullptr;
    }
    // Table order comes first, then the order of names within a record: a match on the second name
    // of record 3 wins over one on the first name of record 5.
    for (const T& rec : table) {
        for (int i = 0; i < rec.name_count; i++) {
            if (strcasecmp(rec.names[i], name) == 0) {
                return &rec;
            }
        }
    }
    return nullptr;
}

// Everything a load builds before it replaces the server's tables, so a
// failure keeps nothing.
struct config_set {
    // Owns the bytes that the text pointers in the tables below lead into, so it has to live as
    // long as they do and move to the server together with them.
    std::vector<tvk_entry> texts;
    std::vector<entity_config> entities;
    std::vector<item_config> items;
    std::vector<prayer_config> prayers;
    std::vector<loc_config> locs;
    std::vector<bound_config> bounds;
    std::vector<projectile_config> projectiles;
    std::vector<npc_config> npcs;
    std::vector<spell_config> spells;
    std::vector<shop_config> shops;
    std::vector<floor_config> floors;
    // The words are pointers into this buffer. Once they are split, it must not grow, or they
    // would be left pointing at freed memory.
    std::vector<char> words_text;
    std::vector<const char*> words;
};

// Loads a definition file into the set's texts and hands its text to `read`.
template <typename F>
int load_table(tvk_archive* archive, config_set* set, const char* name, F read)
{
    tvk_entry entry;
    if (load_config_file(archive, name, &entry) < 0) {
        std::fprintf(stderr, "%s is neither in the base directory nor readable from the archive\n",
                     name);
        return -1;
    }
    // Both values are taken before the entry is moved from. Moving the owned vector hands over its
    // heap buffer, so this pointer still leads to the text afterwards.
    char* text = reinterpret_cast<char*>(entry.data);
    size_t len = entry.unpacked_size;
    set->texts.push_back(std::move(entry)); // the buffer stays where it is
    // The text is already in the set when it is parsed, so what the reader points into it outlives
    // this call. A negative result goes straight back to the caller, which drops the whole set.
    return read(text, len);
}

// Splits the words text at every line end; empty lines give no word.
void split_words(std::vector<char>* text, std::vector<const char*>* words)
{
    // Works in place in two passes: line ends become zeros, then the start of each remaining run
    // is recorded. "ab\r\ncd" turns into "ab", two zeros and "cd", and gives two words. The text
    // must hold at least its final zero, since the end is computed as size minus one.
    words->clear();
    char* p = text->data();
    char* end = p + text->size() - 1; // the last byte is the terminating zero
    for (char* c = p; c < end; c++) {
        if (*c == '\n' || *c == '\r') {
            *c = '\0';
        }
    }
    // The step is made in the body: strlen carries c to the zero closing the word, and the branch
    // above it then skips zeros one at a time. The last word stops at the final zero, which is
    // where end points.
    for (char* c = p; c < end;) {
        if (*c == '\0') {
            c++;
            continue;
        }
        words->push_back(c);
        c += std::strlen(c);
    }
}

} // namespace

// Everything is built in a local entry and moved to the caller's only on success, so a failure
// leaves *out untouched.
int load_config_file(tvk_archive* archive, const char* name, tvk_entry* out)
{
    tvk_entry entry;
    std::vector<uint8_t> loose;
    // The loose file is tried first, so it replaces the archive's entry of the same name. Its hash
    // and sizes are filled in by hand, with equal packed and unpacked sizes because nothing is
    // compressed.
    if (file_read_binary(name, &loose)) {
        entry.hash = tvk_name_hash(name);
        entry.unpacked_size = static_cast<uint32_t>(loose.size());
        entry.packed_size = entry.unpacked_size;
        entry.owned = std::move(loose);
    } else {
        if (archive == nullptr || tvk_find_entry(archive, name, &entry) < 0
            || tvk_unpack_entry(&entry) < 0) {
            return -1;
        }
        // With nothing owned, the bytes lie in memory that the entry does not hold. They are
        // copied so that the entry can outlive the archive, which is a local of
        // server_load_config.
        if (entry.owned.empty()) {
            entry.owned.assign(entry.data, entry.data + entry.unpacked_size);
        }
    }
    // Appending may reallocate the buffer, so data is set again only after it. An empty file still
    // ends up with one byte, the zero.
    entry.owned.push_back(0);
    entry.data = entry.owned.data();
    *out = std::move(entry);
    return 0;
}

int server_load_config(server* s)
{
    std::string path = "./config" + std::to_string(s->config_revision) + ".tvk";
    tvk_archive archive;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "unable to open %s\n", path.c_str());
        return -1;
    }
    int rc = tvk_read_file(f, &archive);
    // Closed before the result is looked at, so both outcomes release the file. The entries are
    // looked up later, from the archive record alone.
    std::fclose(f);
    if (rc < 0) {
        std::fprintf(stderr, "%s is not a readable archive (short, or its data is damaged)\n",
                     path.c_str());
        return -1;
    }

    config_set set;
    // The order of the loads matters: items are read against the entities, npcs against entities
    // and items, and spells and shops against the items. Each of those tables must be filled
    // before the one that refers to it.
    if (load_table(&archive, &set, "entity.txt", [&](char* t, size_t n) {
            return config_read_entities(t, n, &set.entities);
        }) < 0) {
        return -1;
    }
    std::printf("read configuration for %zu mob sprites (\"entities\")\n", set.entities.size());
    if (load_table(&archive, &set, "objects.txt", [&](char* t, size_t n) {
            return config_read_items(t, n, &set.items, set.entities);
        }) < 0) {
        return -1;
    }
    std::printf("read configuration for %zu items (\"objects\")\n", set.items.size());
    if (load_table(&archive, &set, "prayers.txt", [&](char* t, size_t n) {
            return config_read_prayers(t, n, &set.prayers);
        }) < 0) {
        return -1;
    }
    std::printf("read configuration for %zu prayers\n", set.prayers.size());
    if (load_table(&archive, &set, "location.txt", [&](char* t, size_t n) {
            return config_read_locs(t, n, &set.locs);
        }) < 0) {
        return -1;
    }
    std::printf("read configuration for %zu locs\n", set.locs.size());
    if (load_table(&archive, &set, "boundary.txt", [&](char* t, size_t n) {
            return config_read_bounds(t, n, &set.bounds);
        }) < 0) {
        return -1;
    }
    std::printf("read configuration for %zu bounds\n", set.bounds.size());
    if (load_table(&archive, &set, "projectile.txt", [&](char* t, size_t n) {
            return config_read_projectiles(t, n, &set.projectiles);
        }) < 0) {
        return -1;
    }
    std::printf("read configuration for %zu projectiles\n", set.projectiles.size());
    if (load_table(&archive, &set, "npc.txt", [&](char* t, size_t n) {
            return config_read_npcs(t, n, &set.npcs, set.entities, set.items);
        }) < 0) {
        return -1;
    }
    std::printf("read configuration for %zu npcs\n", set.npcs.size());
    if (load_table(&archive, &set, "spells.txt", [&](char* t, size_t n) {
            return config_read_spells(t, n, &set.spells, set.items);
        }) < 0) {
        return -1;
    }
    std::printf("read configuration for %zu spells\n", set.spells.size());
    if (load_table(&archive, &set, "shop.txt", [&](char* t, size_t n) {
            return config_read_shops(t, n, &set.shops, set.items);
        }) < 0) {
        return -1;
    }
    std::printf("read configuration for %zu shops\n", set.shops.size());
    if (load_table(&archive, &set, "floor.txt", [&](char* t, size_t n) {
            return config_read_floors(t, n, &set.floors);
        }) < 0) {
        return -1;
    }
    std::printf("read configuration for %zu floors\n", set.floors.size());

    // The words do not go through load_table: they are copied into a buffer of their own, which
    // split_words overwrites with zeros, and this entry is released on return.
    tvk_entry words;
    if (load_config_file(&archive, "words.txt", &words) < 0) {
        std::fputs("words.txt is neither in the base directory nor readable from the archive\n",
                   stderr);
        return -1;
    }
    set.words_text.assign(words.data, words.data + words.unpacked_size);
    // unpacked_size leaves out the entry's own closing zero, so the copy needs one again. It must
    // be added before the split, as a later push_back could move the buffer away from under the
    // words.
    set.words_text.push_back('\0');
    split_words(&set.words_text, &set.words);
    std::printf("read %zu good words\n", set.words.size());

    // Moving the vectors keeps their buffers, so every text pointer stays valid.
    s->config_texts = std::move(set.texts);
    // No step from here on reports a failure, so the server gets either the complete set or none
    // of it. Record pointers obtained from earlier tables do not survive the replacement.
    s->entity_configs = std::move(set.entities);
    s->item_configs = std::move(set.items);
    s->prayer_configs = std::move(set.prayers);
    s->loc_configs = std::move(set.locs);
    s->bound_configs = std::move(set.bounds);
    s->projectile_configs = std::move(set.projectiles);
    s->npc_configs = std::move(set.npcs);
    s->spell_configs = std::move(set.spells);
    s->shop_configs = std::move(set.shops);
    s->floor_configs = std::move(set.floors);
    s->good_words_text = std::move(set.words_text);
    s->good_words = std::move(set.words);
    return 0;
}

const item_config* server_item_config(const server* s, int id)
{
    return by_number(s->item_configs, id);
}

const prayer_config* server_prayer_config(const server* s, int id)
{
    return by_number(s->prayer_configs, id);
}

const loc_config* server_loc_config(const server* s, int id)
{
    return by_number(s->loc_configs, id);
}

const floor_config* server_floor_config(const server* s, int id)
{
    return by_number(s->floor_configs, id);
}

const bound_config* server_bound_config(const server* s, int id)
{
    return by_number(s->bound_configs, id);
}

const spell_config* server_spell_config(const server* s, int id)
{
    return by_number(s->spell_configs, id);
}

const npc_config* server_npc_config(const server* s, int id)
{
    return by_number(s->npc_configs, id);
}

const item_config* server_find_item_config(const server* s, const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // The search gives an index, and by_number turns one outside the table into nullptr.
    return by_number(s->item_configs, config_find_item(name, s->item_configs));
}

const loc_config* server_find_loc_config(const server* s, const char* name)
{
    return by_any_name(s->loc_configs, name);
}

const bound_config* server_find_bound_config(const server* s, const char* name)
{
    return by_any_name(s->bound_configs, name);
}

const npc_config* server_find_npc_config(const server* s, const char* name)
{
    return by_any_name(s->npc_configs, name);
}

// The logged-in players are found by walking the slots up to the high-water
// mark: a connection still logging in, or one whose login was refused, is
// nobody.
player* server_find_player(uint64_t name)
{
    const server* s = &g_server;
    // The high-water mark is one past the highest slot used, and the cap keeps the walk inside the
    // array. Slots below the mark can be empty again, hence the null test in the loop.
    int limit = s->player_high_water < MAX_PLAYERS ? s->player_high_water : MAX_PLAYERS;
    for (int i = 0; i < limit; i++) {
        player* p = s->players[i];
        if (p != nullptr && player_is_logged_in(p) && p->username == name) {
            return p;
        }
    }
    return nullptr;
}

int server_player_online(uint64_t name)
{
    return server_find_player(name) != nullptr ? 1 : 0;
}

bool server_player_leaving(uint64_t name)
{
    const server* s = &g_server;
    int limit = s->player_high_water < MAX_PLAYERS ? s->player_high_water : MAX_PLAYERS;
    for (int i = 0; i < limit; i++) {
        const player* p = s->players[i];
        // Matches on the leaving state itself rather than through player_is_logged_in, so this
        // answers a different question from server_player_online.
        if (p != nullptr && p->login_state == LOGIN_STATE_LEAVING && p->username == name) {
            return true;
        }
    }
    return false;
}

const projectile_config* server_find_projectile(const server* s, const char* name)
{
    // The null test has to come first, as the second test reads the first character. An empty name
    // passes both and is compared like any other.
    if (name == nullptr || name[0] == '_') {
        return nullptr;
    }
    for (const projectile_config& p : s->projectile_configs) {
        // A record may have no name; it is passed over, since strcasecmp needs two real strings.
        if (p.name != nullptr && strcasecmp(p.name, name) == 0) {
            return &p;
        }
    }
    return nullptr;
}

// Gives a record that can be changed, unlike the other definition lookups, which is why it takes a
// server that is not const. Changes made through the pointer land in the server's own table.
shop_config* server_find_shop(server* s, const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (shop_config& shop : s->shop_configs) {
        if (shop.name != nullptr && strcasecmp(shop.name, name) == 0) {
            return &shop;
        }
    }
    return nullptr;
}
