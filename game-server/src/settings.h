// The settings file: one handler call per key, stored into the server record.
#pragma once

struct server;

// inih's handler: 1 when the key was stored, 0 for an unknown section or key.
int settings_handler(void* user, const char* section, const char* name, const char* value);

// Parses the file into the server record; inih's result (negative: not read).
int settings_load(server* s, const char* path);
