// A small reader of INI-style files. The whole file is loaded into one buffer
// and cut into tokens in place: section tokens ("[name"), key tokens and their
// value tokens, separated by runs of zero bytes. Lookups are case-insensitive;
// the values they hand out point into the buffer and live as long as the
// record.
#pragma once

#include <cstddef>
#include <memory>

struct ini {
    char* buffer = nullptr;       // the file's bytes and one terminating zero
    char* end = nullptr;          // the position of that zero
};

// Loads and tokenises a file; null when it cannot be opened or read whole.
ini* ini_load(const char* path);

// Frees the buffer and the record (null is ignored).
void ini_free(ini* file);

// The first value of the key, in file order, within the section (ignoring
// case) or, with a null section, within any section; null when absent.
const char* ini_get(const ini* file, const char* section, const char* key);

// When the key is found: with a scan format, scans the value into dest with
// it (the scan's own result is ignored); without one, stores the value's
// address in *(const char**)dest; returns 1. Otherwise returns 0 and leaves
// dest alone.
int ini_sget(const ini* file, const char* section, const char* key, const char* format, void* dest);

struct ini_deleter {
    void operator()(ini* file) const { ini_free(file); }
};
using ini_ptr = std::unique_ptr<ini, ini_deleter>;
