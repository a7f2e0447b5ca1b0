#include "settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ini.h>

#include "server.h"

namespace {

// The line limit of the settings parser: a longer line is cut there.
constexpr size_t SETTINGS_MAX_LINE = 199;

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

// The parser cuts a line above its limit and reads the rest as a line of its
// own; a cut RSA key would make every login fail, so such a line is noted and
// start-up refuses it.
void check_key_lines(server* s, const char* path)
{
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        return;
    }
    std::string line;
    int c;
    auto check = [&]() {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) {
            return;
        }
        size_t end = line.find_last_not_of("\r");
        size_t length = end == std::string::npos ? 0 : end + 1;
        std::string key = line.substr(start, line.find_first_of(" \t=:", start) - start);
        if ((key == "rsa_exponent" || key == "rsa_modulus") && length > SETTINGS_MAX_LINE) {
            s->rsa_line_too_long = 1;
        }
    };
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            check();
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    check();
    std::fclose(f);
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
    int result = ini_parse(path, settings_handler, s);
    if (result >= 0) {
        check_key_lines(s, path);
    }
    return result;
}
