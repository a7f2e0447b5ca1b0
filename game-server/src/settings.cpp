#include "settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ini.h>

#include "server.h"

namespace {

// Standard signed decimal conversion, cut to 32 bits.
int32_t to_number(const char* value)
{
    return static_cast<int32_t>(std::strtoll(value, nullptr, 10));
}

uint8_t to_bool(const char* value)
{
    return to_number(value) != 0 ? 1 : 0;
}

int server_key(server* s, const char* name, const char* value)
{
    if (std::strcmp(name, "name") == 0) {
        s->name = value;
    } else if (std::strcmp(name, "bind_addr") == 0) {
        s->bind_addr = value;
    } else if (std::strcmp(name, "port") == 0) {
        s->port = to_number(value);
    } else if (std::strcmp(name, "rsa_exponent") == 0) {
        s->rsa_exponent = value;
    } else if (std::strcmp(name, "rsa_modulus") == 0) {
        s->rsa_modulus = value;
    } else if (std::strcmp(name, "log_packets") == 0) {
        s->log_packets = to_bool(value);
    } else if (std::strcmp(name, "register_required") == 0) {
        s->register_required = to_bool(value);
    } else if (std::strcmp(name, "client_registration") == 0) {
        s->client_registration = to_bool(value);
    } else if (std::strcmp(name, "max_per_ip") == 0) {
        s->max_per_ip = static_cast<uint32_t>(to_number(value));
    } else if (std::strcmp(name, "protocol110") == 0) {
        s->protocol110 = to_bool(value);
    } else if (std::strcmp(name, "protocol204") == 0) {
        s->protocol204 = to_bool(value);
    } else {
        return 0;
    }
    return 1;
}

int gameplay_key(server* s, const char* name, const char* value)
{
    if (std::strcmp(name, "maps_revision") == 0) {
        s->maps_revision = static_cast<uint32_t>(to_number(value));
    } else if (std::strcmp(name, "config_revision") == 0) {
        s->config_revision = static_cast<uint32_t>(to_number(value));
    } else if (std::strcmp(name, "start_tile_x") == 0) {
        s->start_tile_x = static_cast<int16_t>(to_number(value));
    } else if (std::strcmp(name, "start_tile_y") == 0) {
        s->start_tile_y = static_cast<int16_t>(to_number(value));
    } else if (std::strcmp(name, "xp_multiplier") == 0) {
        s->xp_multiplier = static_cast<uint32_t>(to_number(value));
    } else if (std::strcmp(name, "check_reagents") == 0) {
        s->skip_reagents = to_bool(value) ? 0 : 1;
    } else if (std::strcmp(name, "spell_timer") == 0) {
        s->spell_timer = to_bool(value);
    } else if (std::strcmp(name, "restrict_npc_aggression") == 0) {
        s->restrict_npc_aggression = to_bool(value);
    } else if (std::strcmp(name, "movement_timer") == 0) {
        s->movement_timer = to_bool(value);
    } else if (std::strcmp(name, "untradables") == 0) {
        s->untradables = to_bool(value);
    } else if (std::strcmp(name, "ranged_xp_per_hit") == 0) {
        s->ranged_xp_per_hit = to_bool(value);
    } else {
        return 0;
    }
    return 1;
}

int database_key(server* s, const char* name, const char* value)
{
    if (std::strcmp(name, "sqlite_filename") == 0) {
        s->database.sqlite_filename = value;
    } else if (std::strcmp(name, "sqlite_wal") == 0) {
        s->database.sqlite_wal = to_bool(value);
    } else {
        return 0;
    }
    return 1;
}

// inih reads the file through fgets into a buffer of its own size (200 bytes
// in Debian's build): a longer line reaches it in pieces, and every piece
// after the first is parsed as a line of its own. A piece that begins with a
// blank even counts as a continuation and replaces the key's value. That is
// harmless for most keys but a cut RSA key makes every login fail, so the
// file is fed through this fgets twin, which knows the physical line behind
// each piece, and an RSA key taken from a line that was cut is noted.
struct settings_reader {
    std::string data;             // the whole file
    size_t pos = 0;               // next byte to hand out
    size_t line_start = 0;        // offset of the physical line being served
    size_t piece_start = 0;       // offset of the last piece handed out
    int line_number = 0;          // 1-based number of that physical line
    server* target = nullptr;
};

char* reader_gets(char* str, int num, void* stream)
{
    auto* r = static_cast<settings_reader*>(stream);
    if (num <= 0 || r->pos >= r->data.size()) {
        return nullptr;
    }
    if (r->pos == 0 || r->data[r->pos - 1] == '\n') {
        r->line_start = r->pos;
        r->line_number++;
    }
    r->piece_start = r->pos;
    size_t n = 0;
    while (n + 1 < static_cast<size_t>(num) && r->pos < r->data.size()) {
        char c = r->data[r->pos++];
        str[n++] = c;
        if (c == '\n') {
            break;
        }
    }
    str[n] = '\0';
    return str;
}

// True when the piece last handed out is not the whole of its line: it came
// from the middle of a line, or the rest of the line holds more than blanks.
bool reader_piece_cut(const settings_reader* r)
{
    if (r->piece_start != r->line_start) {
        return true;
    }
    if (r->data[r->pos - 1] == '\n') {
        return false; // the piece reached the line's end
    }
    for (size_t i = r->pos; i < r->data.size() && r->data[i] != '\n'; i++) {
        if (!std::isspace(static_cast<unsigned char>(r->data[i]))) {
            return true;
        }
    }
    return false;
}

int reader_handler(void* user, const char* section, const char* name, const char* value)
{
    auto* r = static_cast<settings_reader*>(user);
    int stored = settings_handler(r->target, section, name, value);
    bool rsa_key = std::strcmp(name, "rsa_exponent") == 0 || std::strcmp(name, "rsa_modulus") == 0;
    if (stored && rsa_key && r->target->rsa_long_line == 0 && reader_piece_cut(r)) {
        r->target->rsa_long_line = r->line_number;
    }
    return stored;
}

} // namespace

int settings_handler(void* user, const char* section, const char* name, const char* value)
{
    auto* s = static_cast<server*>(user);
    if (std::strcmp(section, "server") == 0) {
        return server_key(s, name, value);
    }
    if (std::strcmp(section, "gameplay") == 0) {
        return gameplay_key(s, name, value);
    }
    if (std::strcmp(section, "database") == 0) {
        return database_key(s, name, value);
    }
    return 0;
}

int settings_load(server* s, const char* path)
{
    settings_reader r;
    r.target = s;
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        return -1;
    }
    char chunk[8192];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
        r.data.append(chunk, n);
    }
    bool failed = std::ferror(f) != 0; // a directory opens but cannot be read
    std::fclose(f);
    if (failed) {
        return -1;
    }
    return ini_parse_stream(reader_gets, &r, reader_handler, &r);
}
