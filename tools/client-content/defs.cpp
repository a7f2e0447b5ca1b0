/*
 * Loads the server's nine definition tables and the client supplement into one world_definitions,
 * and answers lookups on the supplement. defs_load fills the tables first and the supplement last,
 * and stops at the first stage that fails. Within the supplement, reading goes on after a bad
 * line, so that one run reports several mistakes. The lookups scan the lines in file order and
 * hand out pointers into the vector, so it must not change while a caller holds one.
 */
#include "defs.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <strings.h>

#include "util.h"

namespace {

// Reads one definition file into a text buffer that the tables keep.
char* read_text(world_definitions* d, const std::string& path, size_t* len)
{
    // The tables keep pointers into this text. Owning it through a unique_ptr keeps the characters
    // in place when d->texts grows.
    auto text = std::make_unique<std::vector<char>>();
    if (!file_read_text(path.c_str(), text.get(), len)) {
        return nullptr;
    }
    d->texts.push_back(std::move(text));
    return d->texts.back()->data();
}

// Splits a supplement line into words; double quotes keep blanks inside a word.
bool split_words(const std::string& text, std::vector<std::string>* out)
{
    std::string word;
    bool in_quotes = false;
    bool have = false;
    for (char ch : text) {
        if (ch == '"') {
            in_quotes = !in_quotes;
            // A quote starts a word even if nothing stands inside it, so "" yields an empty word
            // instead of vanishing.
            have = true;
        } else if (!in_quotes && (ch == ' ' || ch == '\t')) {
            if (have) {
                out->push_back(word);
            }
            word.clear();
            have = false;
        } else {
            word += ch;
            have = true;
        }
    }
    if (have) {
        out->push_back(word);
    }
    return !in_quotes;
}

bool load_supplement(const std::string& path, world_definitions* d)
{
    std::ifstream in(path);
    if (!in) {
        content_fail({path, 0}, "cannot read the supplement");
        return false;
    }
    std::string text;
    int line = 0;
    bool ok = true;
    while (std::getline(in, text)) {
        line++;
        // Quote state starts afresh on each line, as a quoted value cannot span lines. A # inside
        // quotes is text, not a comment.
        bool quoted = false;
        for (size_t i = 0; i < text.size(); i++) {
            if (text[i] == '"') {
                quoted = !quoted;
            } else if (text[i] == '#' && !quoted) {
                text.resize(i);              // a comment to the end of the line
                break;
            }
        }
        std::vector<std::string> words;
        if (!split_words(text, &words)) {
            content_fail({path, line}, "a quote is not closed");
            ok = false;
            continue;
        }
        if (words.empty()) {
            continue;
        }
        supplement_line l;
        l.keyword = words[0];
        l.at = {path, line};
        for (size_t i = 1; i < words.size(); i++) {
            // The split is at the first equals sign: a=b=c gives key a and value b=c. Only the
            // first word after the keyword may lack one, and it becomes the name.
            size_t eq = words[i].find('=');
            if (eq == std::string::npos) {
                if (i == 1) {
                    l.name = words[i];
                    continue;
                }
                content_fail(l.at, "expected key=value, not \"%s\"", words[i].c_str());
                ok = false;
                continue;
            }
            l.values[words[i].substr(0, eq)] = words[i].substr(eq + 1);
        }
        // Names are compared ignoring case, as defs_find does, so a lookup has one possible match.
        // Lines without a name may repeat.
        for (const supplement_line& other : d->supplement) {
            if (!l.name.empty() && other.keyword == l.keyword &&
                strcasecmp(other.name.c_str(), l.name.c_str()) == 0) {
                content_fail(l.at, "%s %s is given twice (first on line %d)", l.keyword.c_str(),
                             l.name.c_str(), other.at.line);
                ok = false;
            }
        }
        d->supplement.push_back(std::move(l));
    }
    return ok;
}

} // namespace

bool defs_load(const std::string& world_dir, world_definitions* d)
{
    std::string dir = world_dir + "/config/";
    struct file {
        const char* name;
        char* text = nullptr;
        size_t len = 0;
    } files[] = {{"entity.txt"}, {"objects.txt"}, {"prayers.txt"},    {"location.txt"}, {"boundary.txt"},
                 {"projectile.txt"}, {"floor.txt"}, {"npc.txt"}, {"spells.txt"}};
    for (file& f : files) {
        f.text = read_text(d, dir + f.name, &f.len);
        if (f.text == nullptr) {
            content_fail({dir + f.name, 0}, "cannot read the definitions");
            return false;
        }
    }
    // The indices follow the order of files[]. Entities come before items, and both before npcs,
    // because the later readers take the earlier tables; the && chain stops at the first reader
    // that fails.
    bool ok = config_read_entities(files[0].text, files[0].len, &d->entities) == 0 &&
              config_read_items(files[1].text, files[1].len, &d->items, d->entities) == 0 &&
              config_read_prayers(files[2].text, files[2].len, &d->prayers) == 0 &&
              config_read_locs(files[3].text, files[3].len, &d->locs) == 0 &&
              config_read_bounds(files[4].text, files[4].len, &d->bounds) == 0 &&
              config_read_projectiles(files[5].text, files[5].len, &d->projectiles) == 0 &&
              config_read_floors(files[6].text, files[6].len, &d->floors) == 0 &&
              config_read_npcs(files[7].text, files[7].len, &d->npcs, d->entities, d->items) == 0 &&
              config_read_spells(files[8].text, files[8].len, &d->spells, d->items) == 0;
    if (!ok) {
        content_fail({dir, 0}, "the server's definitions do not read");
        return false;
    }
    return load_supplement(world_dir + "/client/definitions.txt", d);
}

std::vector<const supplement_line*> defs_lines(const world_definitions& d, const char* keyword)
{
    std::vector<const supplement_line*> out;
    for (const supplement_line& l : d.supplement) {
        if (l.keyword == keyword) {
            out.push_back(&l);
        }
    }
    return out;
}

const supplement_line* defs_find(const world_definitions& d, const char* keyword, const std::string& name)
{
    for (const supplement_line& l : d.supplement) {
        if (l.keyword == keyword && strcasecmp(l.name.c_str(), name.c_str()) == 0) {
            return &l;
        }
    }
    return nullptr;
}

std::string defs_value(const supplement_line* l, const char* key, const std::string& fallback)
{
    // A null line is allowed, so the result of defs_find can be passed straight in.
    if (l == nullptr) {
        return fallback;
    }
    auto it = l->values.find(key);
    return it == l->values.end() ? fallback : it->second;
}

long defs_number(const supplement_line* l, const char* key, long fallback)
{
    std::string v = defs_value(l, key, "");
    // A null line, an absent key and an empty value all end here, so l is not null when the
    // refusal below uses its position.
    if (v.empty()) {
        return fallback;
    }
    char* end = nullptr;
    // Base 0 reads 16, 0x10 and 020 as the same number. The whole value must be used up, so 12px
    // is refused.
    long n = std::strtol(v.c_str(), &end, 0);
    if (*end != '\0') {
        content_fail(l->at, "%s=%s is not a number", key, v.c_str());
        return fallback;
    }
    return n;
}

int defs_texture_number(const world_definitions& d, const std::string& name)
{
    // The number is the count of texture lines above the match, so inserting or moving such a line
    // renumbers those after it.
    int n = 0;
    for (const supplement_line& l : d.supplement) {
        if (l.keyword == "texture") {
            if (strcasecmp(l.name.c_str(), name.c_str()) == 0) {
                return n;
            }
            n++;
        }
    }
    return -1;
}
