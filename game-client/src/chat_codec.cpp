// The client's chat codec.
#include "chat_codec.h"

#include <cctype>

namespace {

// Most frequent first. The blanks at 37 and 55 are reached only by decoding.
constexpr char CHAT_TABLE[] =
    " etaoihnsrdlu"
    "mwcyfgpbvkxjqz"
    "0123456789"
    " !?.,:;()-&*\\'@#+= $%\"[]";
constexpr int CHAT_TABLE_SIZE = sizeof CHAT_TABLE - 1;
static_assert(CHAT_TABLE_SIZE == 61);

constexpr int NIBBLE_CODES = 13;       // indices below travel as one half
constexpr int BYTE_CODE_OFFSET = 195;  // byte code = index + 195
constexpr size_t DECODED_MAX = CHAT_DECODED_SIZE - 1;

int table_index(char c)
{
    for (int i = 0; i < CHAT_TABLE_SIZE; i++) {
        if (CHAT_TABLE[i] == c) {
            return i;
        }
    }
    return 0;   // not in the table: a blank
}

// Capitals after the start and after "." and "!"; % and late @ blanked so a
// line cannot carry colour codes past its first five characters.
void tidy(char* text, size_t count)
{
    bool sentence = true;
    for (size_t i = 0; i < count; i++) {
        char c = text[i];
        if (c == '%' || (c == '@' && i >= 5)) {
            text[i] = ' ';
        } else if (sentence && c >= 'a' && c <= 'z') {
            text[i] = static_cast<char>(c - 'a' + 'A');
            sentence = false;
        } else if (c == '.' || c == '!') {
            sentence = true;
        }
    }
}

} // namespace

int chat_message_encode(const char* text, uint8_t (&out)[CHAT_ENCODED_SIZE])
{
    size_t written = 0;
    int pending = -1;   // a high half waiting for its partner
    for (size_t i = 0; i < CHAT_ENCODE_CHARACTERS && text[i] != '\0'; i++) {
        int j = table_index(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
        if (j < NIBBLE_CODES) {
            if (pending < 0) {
                pending = j;
            } else {
                out[written++] = static_cast<uint8_t>((pending << 4) | j);
                pending = -1;
            }
        } else {
            int code = j + BYTE_CODE_OFFSET;
            if (pending < 0) {
                out[written++] = static_cast<uint8_t>(code);
            } else {
                out[written++] = static_cast<uint8_t>((pending << 4) | (code >> 4));
                pending = code & 15;
            }
        }
    }
    if (pending >= 0) {
        out[written++] = static_cast<uint8_t>(pending << 4);
    }
    return static_cast<int>(written);
}

const char* chat_message_decode(const uint8_t* data, size_t offset, size_t length,
                                char (&out)[CHAT_DECODED_SIZE])
{
    size_t count = 0;
    size_t halves = length * 2;
    auto half = [&](size_t h) {
        uint8_t b = data[offset + h / 2];
        return h % 2 == 0 ? b >> 4 : b & 15;
    };
    for (size_t h = 0; h < halves && count < DECODED_MAX;) {
        int v = half(h);
        if (v < NIBBLE_CODES) {
            out[count++] = CHAT_TABLE[v];
            h++;
            continue;
        }
        if (h + 1 >= halves) {
            break;   // the data ends inside an 8-bit code
        }
        int code = (v << 4) | half(h + 1);
        out[count++] = CHAT_TABLE[code - BYTE_CODE_OFFSET];
        h += 2;
    }
    tidy(out, count);
    out[count] = '\0';
    return out;
}
