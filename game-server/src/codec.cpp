#include "codec.h"

#include <algorithm>
#include <cstring>

namespace {

// The nibble codec's characters, most frequent first: indices 0 to 12 travel
// as one nibble, 13 to 60 as the byte index + 195. Index 37 is a second blank
// that the encoder never picks; index 55 is the pound sign of Latin-1.
constexpr char CHAT_TABLE[CHAT_TABLE_SIZE + 1] =
    " etaoihnsrdlu"
    "mwcyfgpbvkxjqz"
    "0123456789"
    " !?.,:;()-&*\\'@#+="
    "\xa3$%\"[]";

constexpr char CHAT_ALPHABET[CHAT_ALPHABET_SIZE + 1] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 !?.,:;()-&*\\'";

constexpr int CHAT_NIBBLE_LIMIT = 13;        // indices below travel as one nibble
constexpr int CHAT_BYTE_OFFSET = 195;        // byte value = index + 195 above that

constexpr const char* COLOUR_CODES[10] = {
    "@red@", "@gre@", "@blu@", "@cya@", "@ran@",
    "@whi@", "@bla@", "@ora@", "@yel@", "@mag@",
};
constexpr size_t COLOUR_CODE_LENGTH = 5;

constexpr char INVALID_NAME[] = "-invalid-";

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char ascii_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

int chat_table_index(char c)
{
    for (int k = 0; k < CHAT_TABLE_SIZE; k++) {
        if (CHAT_TABLE[k] == c) {
            return k;
        }
    }
    return 0;
}

// The capitalisation pass over a decoded line: a capital after the start and
// after each "." or "!", and "@" (past the first five characters) and "%"
// blanked so that decoded text cannot smuggle colour codes or formats.
void chat_capitalise(char* text, int count)
{
    bool capitalise = true;
    for (int i = 0; i < count; i++) {
        char c = text[i];
        if (c == '@' && i >= 5) {
            text[i] = ' ';
        } else if (c == '%') {
            text[i] = ' ';
        } else if (capitalise) {
            if (c >= 'a' && c <= 'z') {
                text[i] = ascii_upper(c);
                capitalise = false;
            }
        } else if (c == '.' || c == '!') {
            capitalise = true;
        }
    }
}

// Appends len characters and returns true, or returns false (writing nothing)
// when they and the terminator do not fit.
bool append(char* out, size_t out_size, size_t* used, const char* text, size_t len)
{
    if (out_size - *used < len + 1) {
        return false;
    }
    std::memcpy(out + *used, text, len);
    *used += len;
    return true;
}

} // namespace

void sanitize_name(const char* name, char* out, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        char c = ascii_lower(name[i]);
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            c = ' ';
        }
        out[i] = c;
    }
}

uint64_t encode_username(const char* name)
{
    size_t len = std::strlen(name);
    if (len == 0 || len > static_cast<size_t>(MAX_NAME_LENGTH)) {
        return 0;
    }
    char clean[MAX_NAME_LENGTH];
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
    decode_username(number, out, USERNAME_TEXT_SIZE);
}

// Digits come from the least significant end; a letter is a capital when the
// rest of the number is a multiple of 37, that is when it starts the name or
// follows a blank. Below 2^63 a number has at most 13 digits.
void decode_username(uint64_t number, char* out, size_t out_size)
{
    if (out_size == 0) {
        return;
    }
    if (number == 0 || (number >> 63) != 0) {
        size_t n = std::min(sizeof(INVALID_NAME) - 1, out_size - 1);
        std::memcpy(out, INVALID_NAME, n);
        out[n] = '\0';
        return;
    }
    char rev[USERNAME_TEXT_SIZE - 1];
    size_t n = 0;
    while (number != 0 && n < sizeof(rev)) {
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
    size_t kept = std::min(n, out_size - 1);
    for (size_t i = 0; i < kept; i++) {
        out[i] = rev[n - 1 - i];
    }
    out[kept] = '\0';
}

// Packed chat, nibbles high first:
//   index 0..12    one nibble, the index
//   index 13..60   two nibbles, the byte index + 195 (0xD0..0xFF)
//   odd count      the last byte's low nibble is 0
int chat_message_encode(const char* text, uint8_t* out, size_t out_size)
{
    size_t written = 0;
    int pending = -1;                    // high nibble waiting for its partner
    auto put_nibble = [&](int nibble) -> bool {
        if (pending < 0) {
            if (written >= out_size) {
                return false;
            }
            pending = nibble;
            return true;
        }
        out[written++] = static_cast<uint8_t>((pending << 4) | nibble);
        pending = -1;
        return true;
    };
    for (int i = 0; i < MAX_CHAT_LENGTH && text[i] != '\0'; i++) {
        int k = chat_table_index(ascii_lower(text[i]));
        if (k < CHAT_NIBBLE_LIMIT) {
            if (!put_nibble(k)) {
                break;
            }
        } else {
            // Both nibbles or neither: the pending nibble's byte plus one more
            // must fit, else a half character would be sent.
            size_t need = pending < 0 ? 1 : 2;
            if (out_size - written < need) {
                break;
            }
            int value = k + CHAT_BYTE_OFFSET;
            put_nibble(value >> 4);
            put_nibble(value & 0xf);
        }
    }
    if (pending >= 0) {
        out[written++] = static_cast<uint8_t>(pending << 4);
    }
    return static_cast<int>(written);
}

int chat_message_decode(std::span<const uint8_t> data, size_t offset, size_t length,
                        char* out, size_t out_size)
{
    if (out_size == 0) {
        return 0;
    }
    size_t end = offset >= data.size() ? offset : offset + std::min(length, data.size() - offset);
    size_t nibbles = (end - offset) * 2;
    auto nibble_at = [&](size_t n) -> int {
        uint8_t byte = data[offset + n / 2];
        return (n % 2 == 0) ? byte >> 4 : byte & 0xf;
    };
    size_t limit = std::min(static_cast<size_t>(MAX_CHAT_LENGTH), out_size - 1);
    size_t count = 0;
    size_t n = 0;
    while (n < nibbles && count < limit) {
        int nibble = nibble_at(n);
        if (nibble < CHAT_NIBBLE_LIMIT) {
            out[count++] = CHAT_TABLE[nibble];
            n += 1;
        } else {
            if (n + 1 >= nibbles) {
                break;                   // escape nibble without its partner
            }
            int value = (nibble << 4) | nibble_at(n + 1);
            out[count++] = CHAT_TABLE[value - CHAT_BYTE_OFFSET];
            n += 2;
        }
    }
    chat_capitalise(out, static_cast<int>(count));
    out[count] = '\0';
    return static_cast<int>(count);
}

uint8_t chat_alphabet_index(char c)
{
    c = ascii_upper(c);
    for (int i = 0; i < CHAT_ALPHABET_SIZE; i++) {
        if (CHAT_ALPHABET[i] == c) {
            return static_cast<uint8_t>(i);
        }
    }
    return CHAT_ALPHABET_BLANK;
}

int chat_alphabet_encode(const char* text, uint8_t* out, size_t out_size)
{
    size_t i = 0;
    for (; i < out_size && text[i] != '\0'; i++) {
        out[i] = chat_alphabet_index(text[i]);
    }
    return static_cast<int>(i);
}

// Old-form chat, byte by byte:
//   255, s       colour code s (0..9); another s skips both bytes
//   0..49        alphabet character, lower case
//   50..69, lo   word (byte - 50) * 256 + lo, then a blank
//   70..89, lo   word (byte - 70) * 256 + lo, no blank
//   90..254      word byte - 90, then a blank
// An unknown word skips its bytes; a piece that no longer fits ends the text.
int chat_words_decode(const char* const* good_words, size_t good_word_count,
                      const uint8_t* data, size_t length, char* out, size_t out_size)
{
    if (out_size == 0) {
        return 0;
    }
    size_t used = 0;
    size_t i = 0;
    while (i < length) {
        uint8_t code = data[i];
        if (code == CHAT_COLOUR_MARKER) {
            if (i + 1 >= length || out_size - used < COLOUR_CODE_LENGTH + 1) {
                break;
            }
            uint8_t selector = data[i + 1];
            i += 2;
            if (selector < 10) {
                append(out, out_size, &used, COLOUR_CODES[selector], COLOUR_CODE_LENGTH);
            }
            continue;
        }
        if (code < CHAT_ALPHABET_SIZE) {
            char c = ascii_lower(CHAT_ALPHABET[code]);
            if (!append(out, out_size, &used, &c, 1)) {
                break;
            }
            i += 1;
            continue;
        }
        size_t number;
        bool blank = true;
        if (code < 90) {
            if (i + 1 >= length) {
                break;                   // the word's second byte is missing
            }
            int base = code < 70 ? 50 : 70;
            blank = code < 70;
            number = static_cast<size_t>(code - base) * 256 + data[i + 1];
            i += 2;
        } else {
            number = static_cast<size_t>(code - 90);
            i += 1;
        }
        if (number >= good_word_count || good_words[number] == nullptr) {
            continue;
        }
        const char* word = good_words[number];
        if (!append(out, out_size, &used, word, std::strlen(word))) {
            break;
        }
        if (blank) {
            append(out, out_size, &used, " ", 1);   // left out when it would fill out
        }
    }
    out[used] = '\0';
    return static_cast<int>(used);
}
