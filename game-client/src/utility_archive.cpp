// Archive entries of an unpacked archive, base-37 user names, login padding
// and IPv4 text.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utility.h"

namespace {

// Finds entries in an unpacked archive by the hash of their name, copies or decodes their data,
// and converts user names, login texts and IPv4 addresses. Archive lookups go through find_entry,
// so the bounds checks sit in one place; unpack_data relies on them before it touches the data,
// and load_data is unpack_data with a null buffer. Nothing is remembered between calls, so each
// lookup walks the directory again.
constexpr size_t DIRECTORY_ENTRY_SIZE = 10;   // u32 hash, u24 unpacked, u24 packed

// Offset 0 can mean absent because data starts behind the directory: with one entry the lowest
// real offset is 12. An entry of zero bytes still counts as present.
struct entry_place {
    size_t offset = 0;     // of the data from the archive's start; 0: absent
    size_t unpacked = 0;   // bytes
    size_t packed = 0;     // bytes
};

uint32_t u24(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}

// Walks the directory; the first entry with the name's hash wins. An entry
// whose directory record or data runs past the archive's end is absent.
entry_place find_entry(const char* name, const uint8_t* archive, size_t length)
{
    if (archive == nullptr || length < 2) {
        return {};
    }
    size_t count = (static_cast<size_t>(archive[0]) << 8) | archive[1];
    // The whole directory must fit, or every lookup fails. This keeps the record reads in the loop
    // inside the archive.
    if ((length - 2) / DIRECTORY_ENTRY_SIZE < count) {
        return {};
    }
    uint32_t hash = get_entry_hash(name);
    // Data starts right behind the directory, at 32 for three entries. The directory stores no
    // offsets, so the packed size of each entry passed over has to be added to reach the next one.
    size_t offset = 2 + count * DIRECTORY_ENTRY_SIZE;
    for (size_t i = 0; i < count; i++) {
        const uint8_t* dir = archive + 2 + i * DIRECTORY_ENTRY_SIZE;
        uint32_t h = (static_cast<uint32_t>(dir[0]) << 24) | (static_cast<uint32_t>(dir[1]) << 16)
                     | (static_cast<uint32_t>(dir[2]) << 8) | dir[3];
        size_t packed = u24(dir + 7);
        if (h == hash) {
            // The first test must come first: with offset beyond length the unsigned subtraction
            // would wrap to a huge value and let the entry through.
            if (offset > length || length - offset < packed) {
                return {};
            }
            return {offset, u24(dir + 4), packed};
        }
        offset += packed;
    }
    return {};
}

// Character codes of base 37: blank 0, letters 1..26, digits 27..36.
int name_code(char c)
{
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 1;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 27;
    }
    return 0;
}

// Tests ASCII ranges only, so the result does not depend on the locale and bytes from 0x80 up are
// refused.
bool is_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

// Letters hash alike in either case, and the sum wraps modulo 2^32. "ab" gives 33, then 33 * 61 +
// 34 = 2047.
uint32_t get_entry_hash(const char* name)
{
    uint32_t hash = 0;
    for (const char* c = name; *c != '\0'; c++) {
        uint32_t upper = static_cast<unsigned char>(*c);
        if (upper >= 'a' && upper <= 'z') {
            upper -= 'a' - 'A';
        }
        hash = hash * 61u + upper - 32u;
    }
    return hash;
}

size_t get_data_file_offset(const char* name, const uint8_t* archive, size_t archive_length)
{
    return find_entry(name, archive, archive_length).offset;
}

// Returns 0 for an absent entry and for an empty one; only the offset tells them apart.
size_t get_data_file_length(const char* name, const uint8_t* archive, size_t archive_length)
{
    return find_entry(name, archive, archive_length).unpacked;
}

// A stored entry is copied; a packed one goes to the client's bzip2 decoder,
// which must give exactly the unpacked size.
uint8_t* unpack_data(const char* name, size_t extra, const uint8_t* archive,
                     size_t archive_length, uint8_t* buffer, size_t buffer_size,
                     size_t* out_length)
{
    entry_place e = find_entry(name, archive, archive_length);
    if (e.offset == 0) {
        return nullptr;
    }
    uint8_t* out = buffer;
    if (out == nullptr) {
        // The additional byte keeps the request above zero even for an empty entry with no extra,
        // so a null result means memory ran out. It also leaves a zero behind the data.
        out = static_cast<uint8_t*>(std::calloc(e.unpacked + extra + 1, 1));
        if (out == nullptr) {
            log_error("unpack_data: out of memory for %s\n", name);
            return nullptr;
        }
    } else if (buffer_size < e.unpacked) {
        log_error("unpack_data: %s needs %zu bytes, the buffer holds %zu\n", name, e.unpacked,
                  buffer_size);
        return nullptr;
    }
    // Equal sizes are the only mark of a stored entry; there is no separate flag.
    if (e.packed == e.unpacked) {
        std::memcpy(out, archive + e.offset, e.unpacked);
    } else if (bzip_decompress(out, static_cast<int>(e.unpacked), archive,
                               static_cast<int>(e.packed), static_cast<int>(e.offset))
               != 0) {
        log_error("unpack_data: %s does not decode\n", name);
        // Only a block allocated here is freed; a buffer passed in stays the caller's.
        if (buffer == nullptr) {
            std::free(out);
        }
        return nullptr;
    }
    if (out_length != nullptr) {
        *out_length = e.unpacked;
    }
    return out;
}

uint8_t* load_data(const char* name, size_t extra, const uint8_t* archive, size_t archive_length,
                   size_t* out_length)
{
    if (archive == nullptr) {
        return nullptr;
    }
    return unpack_data(name, extra, archive, archive_length, nullptr, 0, out_length);
}

int64_t encode_username(std::string_view text)
{
    char clean[13] = {};
    size_t n = 0;
    size_t c = 0;
    auto lower = [&](size_t i) { return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))); };
    // skip what maps to a blank at the start, keep 12 characters from the first real one
    while (c < text.size() && text[c] != '\0' && name_code(lower(c)) == 0) {
        c++;
    }
    // Twelve base-37 digits stay below 37^12, about 6.58e18, so the value fits a signed 64-bit
    // integer.
    for (; c < text.size() && text[c] != '\0' && n < 12; c++) {
        clean[n++] = lower(c);
    }
    // A blank at the end would multiply the value by 37: "a" is 1, but "a " would be 37. Inner
    // blanks stay and count as digit 0.
    while (n > 0 && name_code(clean[n - 1]) == 0) {
        n--;
    }
    int64_t value = 0;
    for (size_t i = 0; i < n; i++) {
        value = value * 37 + name_code(clean[i]);
    }
    return value;
}

void decode_username(int64_t value, char* out, size_t out_size)
{
    if (out_size == 0) {
        return;
    }
    if (value < 0) {
        std::snprintf(out, out_size, "%s", "invalidName");
        return;
    }
    char reversed[USERNAME_DECODED_SIZE] = {};
    size_t n = 0;
    // Remainders come out last character first. 39 gives 'b' (39 % 37 = 2), then 'A' from the 1
    // that is left, and is turned round below to "Ab". Zero gives an empty text.
    while (value != 0 && n < USERNAME_DECODED_SIZE - 1) {
        int code = static_cast<int>(value % 37);
        value /= 37;
        char c = ' ';
        if (code >= 1 && code <= 26) {
            // capital at the start and after a blank: the next remainder is 0
            c = static_cast<char>((value % 37 == 0 ? 'A' : 'a') + code - 1);
        } else if (code >= 27) {
            c = static_cast<char>('0' + code - 27);
        }
        reversed[n++] = c;
    }
    size_t w = 0;
    for (; w < n && w + 1 < out_size; w++) {
        out[w] = reversed[n - 1 - w];
    }
    out[w] = '\0';
}

void pad_login_string(const char* text, int width, char* out)
{
    int i = 0;
    for (; i < width && text[i] != '\0'; i++) {
        out[i] = is_alnum(text[i]) ? text[i] : '_';
    }
    for (; i < width; i++) {
        out[i] = ' ';
    }
    // With a negative width neither loop runs and the NUL goes to out[0]. Otherwise "a-b" at width
    // 5 becomes "a_b" and two blanks.
    out[width < 0 ? 0 : width] = '\0';
}

void format_ip_address(uint32_t address, char* out, size_t out_size)
{
    std::snprintf(out, out_size, "%d.%d.%d.%d", static_cast<int>(address >> 24),
                  static_cast<int>((address >> 16) & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                  static_cast<int>(address & 0xFF));
}

int is_ip_address(const char* text)
{
    int dots = 0;
    int part = 0;
    if (*text == '\0') {
        return 0;
    }
    for (const char* c = text; *c != '\0'; c++) {
        if (*c == '.') {
            dots++;
            part = 0;
        } else if (*c >= '0' && *c <= '9') {
            part = part * 10 + (*c - '0');
            // Checking after every digit keeps part at 2559 or less, so a long run of digits
            // cannot overflow it.
            if (part > 255) {
                return 0;
            }
        } else {
            return 0;
        }
    }
    return dots == 3 ? 1 : 0;
}
