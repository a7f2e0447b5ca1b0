#include "codec.h"

#include <cstring>

void sanitize_name(const char* name, char* out, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            c = ' ';
        }
        out[i] = c;
    }
}

uint64_t encode_username(const char* name)
{
    size_t len = std::strlen(name);
    if (len == 0 || len >= 21) {
        return 0;
    }
    char clean[21];
    sanitize_name(name, clean, len);
    uint64_t number = 0;
    for (size_t i = 0; i < len; i++) {
        char c = clean[i];
        number *= 37;
        if (c >= 'a' && c <= 'z') {
            number += static_cast<uint64_t>(c - 'a' + 1);
        } else if (c >= '0' && c <= '9') {
            number += static_cast<uint64_t>(c - '0' + 27);
        }
    }
    return number;
}

void decode_username(uint64_t number, char* out)
{
    if (number == 0 || (number >> 63) != 0) {
        std::strcpy(out, "-invalid-");
        return;
    }
    char rev[14];
    int n = 0;
    while (number != 0 && n < 13) {
        int digit = static_cast<int>(number % 37);
        number /= 37;
        char c;
        if (digit == 0) {
            c = ' ';
        } else if (digit >= 27) {
            c = static_cast<char>('0' + digit - 27);
        } else if (number % 37 == 0) {
            c = static_cast<char>('A' + digit - 1);
        } else {
            c = static_cast<char>('a' + digit - 1);
        }
        rev[n++] = c;
    }
    for (int i = 0; i < n; i++) {
        out[i] = rev[n - 1 - i];
    }
    out[n] = '\0';
}
