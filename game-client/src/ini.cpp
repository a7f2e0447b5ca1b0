#include "ini.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool is_pad(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// First line feed at or after p, or end.
char* line_end(char* p, char* end)
{
    while (p < end && *p != '\n') {
        p++;
    }
    return p;
}

void zero(char* from, char* to)
{
    if (to > from) {
        std::memset(from, 0, static_cast<size_t>(to - from));
    }
}

// A key starts at k. Cuts the key and its value into two tokens, or wipes
// the line when it has no "=" or no value. Returns where the scan goes on.
char* scan_key(char* k, char* end)
{
    char* q = k;
    while (q < end && *q != '=' && *q != '\n') {
        q++;
    }
    if (q == end || *q == '\n') {
        zero(k, q);                          // no "=": the line is ignored
        return q;
    }
    *q = 0;
    for (char* r = q - 1; r >= k && is_pad(*r); r--) {
        *r = 0;
    }
    char* v = q + 1;
    while (v < end && is_pad(*v)) {
        *v++ = 0;
    }
    if (v == end || *v == '\n') {
        zero(k, v);                          // no value: the key disappears
        return v;
    }
    if (*v != '"') {
        char* e = line_end(v, end);
        for (char* r = e - 1; r >= v && is_pad(*r); r--) {
            *r = 0;
        }
        return e;
    }
    // Quoted: the text is written over itself from the opening quote on.
    char* w = v;
    char* r = v + 1;
    while (r < end && *r != '\n' && *r != '\r' && *r != '"') {
        if (*r == '\\') {
            r++;
            if (r == end || *r == 0 || *r == '\n' || *r == '\r') {
                break;
            }
            char c = *r++;
            *w++ = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        } else {
            *w++ = *r++;
        }
    }
    char* e = line_end(r, end);
    if (w == v) {
        zero(k, e);                          // empty: the key disappears
    } else {
        zero(w, e);                          // closing quote and any comment
    }
    return e;
}

void tokenise(char* p, char* end)
{
    while (p < end) {
        char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            *p++ = 0;
        } else if (c == 0) {
            p++;
        } else if (c == ';') {
            char* e = line_end(p, end);
            zero(p, e);
            p = e;
        } else if (c == '[') {
            char* q = p;
            while (q < end && *q != ']' && *q != '\n') {
                q++;
            }
            if (q < end) {
                *q++ = 0;
            }
            p = q;
        } else {
            p = scan_key(p, end);
        }
    }
}

// The next token at or after p (skipping zeros), or null at the end; *next
// is set past it.
const char* next_token(const char* p, const char* end, const char** next)
{
    while (p < end && *p == 0) {
        p++;
    }
    if (p >= end) {
        return nullptr;
    }
    *next = p + std::strlen(p);
    return p;
}

} // namespace

ini* ini_load(const char* path)
{
    std::unique_ptr<std::FILE, file_closer> f(std::fopen(path, "rb"));
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) {
        return nullptr;
    }
    long size = std::ftell(f.get());
    if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) {
        return nullptr;
    }
    auto* file = new ini;
    file->buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!file->buffer ||
        std::fread(file->buffer, 1, static_cast<size_t>(size), f.get()) != static_cast<size_t>(size)) {
        ini_free(file);
        return nullptr;
    }
    file->end = file->buffer + size;
    *file->end = 0;
    tokenise(file->buffer, file->end);
    return file;
}

void ini_free(ini* file)
{
    if (file) {
        std::free(file->buffer);
        delete file;
    }
}

const char* ini_get(const ini* file, const char* section, const char* key)
{
    if (!file || !file->buffer || !key) {
        return nullptr;
    }
    const char* current = "";
    const char* p = file->buffer;
    const char* end = file->end;
    const char* token;
    while ((token = next_token(p, end, &p)) != nullptr) {
        if (token[0] == '[') {
            current = token + 1;
            continue;
        }
        const char* value = next_token(p, end, &p);
        if (!value) {
            break;
        }
        if (strcasecmp(token, key) == 0 && (!section || strcasecmp(current, section) == 0)) {
            return value;
        }
    }
    return nullptr;
}

int ini_sget(const ini* file, const char* section, const char* key, const char* format, void* dest)
{
    const char* value = ini_get(file, section, key);
    if (!value) {
        return 0;
    }
    if (format) {
        // Our own formats only, one conversion each.
        (void)std::sscanf(value, format, dest);
    } else {
        *static_cast<const char**>(dest) = value;
    }
    return 1;
}
