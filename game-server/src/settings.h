// The settings file: one handler call per key, stored into the server record.
#pragma once

struct server;

// inih's handler: 1 when the key was stored, 0 for an unknown section or key.
int settings_handler(void* user, const char* section, const char* name, const char* value);

// Parses the file into the server record through inih: its result, negative
// when the file could not be opened or read, else 0 or the first bad line.
// Sets rsa_long_line when an RSA key's line was too long for the parser.
int settings_load(server* s, const char* path);
