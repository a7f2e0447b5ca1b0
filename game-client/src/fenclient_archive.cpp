// Finding and reading the data archives: the search path and the container
// (a 6-byte header of two 24-bit sizes, then the body, bzip2-packed when the
// sizes differ).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fenclient.h"
#include "utility.h"

namespace {

constexpr const char* SYSTEM_DATA = "/usr/local/share/dhcfen";
constexpr int ARCHIVE_HEADER = 6;   // 24-bit unpacked size, 24-bit packed size

// A unique_ptr never calls its deleter on null, so fclose only ever gets an open file.
struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

[[noreturn]] void unreadable(const char* path)
{
    log_error("Unable to read file: %s\n", path);
    std::exit(1);
}

// Every caller's text goes through this one snprintf, which always passes both the description and
// the value. Formats without a %d ignore the extra argument. Text beyond 255 characters is cut
// off.
void progress(fenclient* fen, int percent, const char* format, const char* description, int value = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, description, value);
    fenclient_draw_loading_progress(fen, percent, text);
}

} // namespace

// "./cache/", then "dhcfen" in the user's data folder (XDG_DATA_HOME, else
// ~/.local/share), then the system's data folder.
int fenclient_archive_paths(const char* name, char paths[][260], int max_paths)
{
    // All three slots are needed. With a smaller array nothing is written, and the count of 0
    // tells the caller so.
    if (max_paths < 3)
        return 0;
    std::snprintf(paths[0], 260, "./cache/%s", name);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg) {
        std::snprintf(paths[1], 260, "%s/dhcfen/%s", xdg, name);
    } else {
        const char* home = std::getenv("HOME");
        std::snprintf(paths[1], 260, "%s/.local/share/dhcfen/%s", home ? home : "", name);
    }
    std::snprintf(paths[2], 260, "%s/%s", SYSTEM_DATA, name);
    return 3;
}

fenclient_archive fenclient_read_archive(fenclient* fen, const char* name, const char* description,
                                         int percent)
{
    progress(fen, percent, "Loading %s - 0%%", description);
    char paths[3][260];
    const int count = fenclient_archive_paths(name, paths, 3);
    file_ptr file;
    const char* path = paths[0];
    // The first path that opens wins, so a copy in the cache hides the ones after it. If none
    // opens, path still points at the last one tried, and that is the name the error shows.
    for (int i = 0; i < count && !file; ++i) {
        path = paths[i];
        std::printf("INFO: Loading %s\n", path);
        std::fflush(stdout);
        file.reset(std::fopen(path, "rb"));
    }
    if (!file)
        unreadable(path);

    uint8_t header[ARCHIVE_HEADER];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header)
        unreadable(path);
    // The sizes are stored high byte first: bytes 00 01 2C give 300. Three bytes hold at most
    // 16777215, so the casts to int further down can't overflow.
    const size_t unpacked = static_cast<size_t>(header[0]) << 16 | header[1] << 8 | header[2];
    const size_t packed = static_cast<size_t>(header[3]) << 16 | header[4] << 8 | header[5];
    progress(fen, percent, "Loading %s - 5%%", description);

    fenclient_archive body;
    // An empty body still gets a one-byte buffer, while its length stays 0.
    body.data = std::make_unique<uint8_t[]>(packed > 0 ? packed : 1);
    body.length = packed;
    // A short read counts as a damaged file and ends the program, so no partly filled archive
    // reaches the caller.
    if (std::fread(body.data.get(), 1, packed, file.get()) != packed)
        unreadable(path);
    if (packed > 0)
        progress(fen, percent, "Loading %s - %d%%", description, 100);
    file.reset();
    progress(fen, percent, "Unpacking %s", description);
    // Equal sizes mark a body stored without packing, so the bytes just read are already the
    // result.
    if (unpacked == packed)
        return body;

    fenclient_archive out;
    out.data = std::make_unique<uint8_t[]>(unpacked > 0 ? unpacked : 1);
    out.length = unpacked;
    // Any result other than 0 is taken as failure. The packed buffer is freed when the function
    // returns, and only the unpacked one is handed out.
    if (bzip_decompress(out.data.get(), static_cast<int>(unpacked), body.data.get(), static_cast<int>(packed), 0) != 0) {
        log_error("Unable to unpack file: %s\n", path);
        std::exit(1);
    }
    return out;
}

