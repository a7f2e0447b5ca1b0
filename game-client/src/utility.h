// The client's small shared services: angle tables, logging, string helpers,
// the bounds-checked big-endian readers, archive entries, base-37 names, the
// texts built from numbers, colour codes, mu-law samples and the palette.
//
// Readers never stop the program: a read past the end logs
//   "WARNING: tried to read excess <byte|short|int> from buffer, off %zu len %zu"
// at error priority, returns 0 and sets the module's sticky read failure,
// which stays set until utility_clear_read_failed(). Decoders clear it before
// a record and check it once afterwards: a start-up loader turns it into a
// clear error naming the entry, a server message is dropped by its caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine_services.h"

// ---- host, logging and the clock ----

// The engine's route to the platform: log lines and the millisecond clock go
// through host->log and host->ticks_ms (stderr and 0 while there is no host).
void utility_set_host(const engine_host* host);
const engine_host* utility_host();

void log_info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

uint32_t get_ticks();                 // milliseconds since the platform's start
void delay_ticks(uint32_t milliseconds);

constexpr size_t CONFIG_PATH_SIZE = 260;
// The path of a configuration file: the bare name, cut to 259 characters.
void get_config_path(const char* name, char path[CONFIG_PATH_SIZE]);

// ---- the engine's random generator ----

// Every random choice of the client (the "ran" colour, login seed words past
// the first two, flicker, the minimap's offsets, the sleep marks) draws from
// this one seeded generator of 15 bits, one draw per use, so pictures and
// sequences are the same with every C library.
constexpr int UTILITY_RAND_MAX = 32767;
void utility_srand(uint32_t seed);
int utility_rand();                   // 0..32767

// ---- angle tables ----

// Sine and cosine scaled by 32768 (use as (v * entry) >> 15). Each cosine
// table lies directly behind its sine table: sin_table_256[a + 256] is the
// cosine of a. Filled once by init_sin_cos_tables before anything draws.
extern int32_t sin_cos_table_256[512];
extern int32_t sin_cos_table_1024[2048];
inline int32_t* const sin_table_256 = sin_cos_table_256;
inline int32_t* const cos_table_256 = sin_cos_table_256 + 256;
inline int32_t* const sin_table_1024 = sin_cos_table_1024;
inline int32_t* const cos_table_1024 = sin_cos_table_1024 + 1024;

constexpr double ANGLE_STEP_256 = 0.02454369;      // radians per step of a 256-step turn
constexpr double ANGLE_STEP_1024 = 0.00613592315;  // radians per step of a 1024-step turn

void init_sin_cos_tables();

// ---- string helpers (NUL-terminated byte strings) ----

// Grows a heap text (malloc'd, or null) to hold the tail behind it; returns
// the possibly moved text. Out of memory ends the program with exit status 1.
char* append_string(char* text, const char* tail);
char* duplicate_string(const char* text);   // malloc'd copy, null when memory runs out
void trim_string(char* text);               // white space off both ends, in place
void to_lower_string(char* text);

// ---- readers ----

// Offsets and lengths are byte counts, except get_bits' bit offset. A read
// touching any byte outside [0, length) fails (see the top of the file); the
// check never wraps, so offsets near SIZE_MAX fail too.
bool utility_read_failed();
void utility_clear_read_failed();

int32_t get_signed_byte(const uint8_t* data, size_t offset, size_t length);
int32_t get_unsigned_byte(const uint8_t* data, size_t offset, size_t length);
int32_t get_unsigned_short(const uint8_t* data, size_t offset, size_t length);
int32_t get_unsigned_short_le(const uint8_t* data, size_t offset, size_t length);
int32_t get_signed_short(const uint8_t* data, size_t offset, size_t length);   // "byte" message
uint32_t get_unsigned_int(const uint8_t* data, size_t offset, size_t length);
uint64_t get_unsigned_long(const uint8_t* data, size_t offset, size_t length);
// Below 0x80 the byte itself (advance 1), else four bytes less 0x80000000 (advance 4).
int32_t get_compact_int(const uint8_t* data, size_t offset, size_t length);
// count (0..32) bits from bit_offset, most significant first; length in bytes.
uint32_t get_bits(const uint8_t* data, size_t bit_offset, size_t length, int count);

// Stores a 32-bit value big-endian (the caller's buffer is its own).
void write_unsigned_int(uint8_t* buffer, size_t offset, uint32_t value);

// ---- archive entries ----

// An unpacked archive: a 16-bit entry count N, N directory entries of 10 bytes
// (name hash, 24-bit unpacked size, 24-bit packed size), then the entries'
// data back to back. Every lookup takes the archive's length: an entry whose
// directory or data runs past it is absent.
uint32_t get_entry_hash(const char* name);
size_t get_data_file_offset(const char* name, const uint8_t* archive, size_t archive_length);
size_t get_data_file_length(const char* name, const uint8_t* archive, size_t archive_length);

// Extracts the entry into `buffer` (buffer_size bytes, refused when too small)
// or, with a null buffer, into a new malloc'd one of unpacked size + extra
// (the extra bytes are zeroed). Stores the unpacked size through out_length.
// Null when the entry is absent or does not decode (logged); nothing is
// allocated then and out_length is left as it was.
uint8_t* unpack_data(const char* name, size_t extra, const uint8_t* archive,
                     size_t archive_length, uint8_t* buffer, size_t buffer_size,
                     size_t* out_length);
// unpack_data into a new buffer the caller frees; null for a null archive.
uint8_t* load_data(const char* name, size_t extra, const uint8_t* archive, size_t archive_length,
                   size_t* out_length);

// ---- names and addresses ----

// The client's own name codec (the text is viewed, so it never binds to the
// server's codec where both are linked into one test).
int64_t encode_username(std::string_view text);                   // base 37, 0 for empty
constexpr size_t USERNAME_DECODED_SIZE = 14;                      // 13 characters and NUL
void decode_username(int64_t value, char* out, size_t out_size);  // "invalidName" when negative
// Exactly width characters and a NUL into out (width + 1 bytes): letters and
// digits kept, every other character '_', blanks up to the width.
void pad_login_string(const char* text, int width, char* out);
constexpr size_t IP_TEXT_SIZE = 16;
void format_ip_address(uint32_t address, char* out, size_t out_size);   // high byte first
int is_ip_address(const char* text);

// ---- numbers, colours, sounds ----

// RGB of a three-letter colour code ("red", "ran", ...), or -1 when unknown.
// rate is how many times a second the "ran" colour may change.
int32_t colour_code_to_rgb(const char* code, int rate);
// A five-character colour code for a combat-level difference; 0 writes nothing.
void get_level_difference_colour(int difference, char* out, size_t out_size);
// printf into out, cutting what does not fit (out always ends in a NUL).
void format_cut(char* out, size_t out_size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void format_number_commas(int value, char* out, size_t out_size);
void format_amount_suffix(int amount, int colour, int low_threshold, int commas, char* out,
                          size_t out_size);
void format_examine_amount(int amount, char* out, size_t out_size);
// Letters and digits kept, every other byte "%xx". Returns 0, or -1 when the
// text did not fit (the output then ends before the escape that did not fit).
int url_encode(const char* text, char* out, size_t out_size);
void ulaw_decode(size_t count, const uint8_t* in, int16_t* out);
int get_certificate_item(int item_id);                            // -1: no certificate
double distance(double x1, double y1, double x2, double y2);

// The fixed 256-colour palette: 0 the magenta key, 1..247 the VGA defaults,
// 248..255 red, six lighter reds and black.
uint8_t colour_to_palette_index(uint32_t colour);
uint32_t palette_colour(int index);
void palette_map_colours(const uint32_t* colours, size_t count, uint8_t* out);
void palette_remap_indices(uint8_t* bytes, size_t count, const uint32_t colour_table[256]);
