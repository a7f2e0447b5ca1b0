// Packs files into an archive: tvk-pack OUT.tvk [--compress-body] [--compress-entries] FILE...
// Each entry is named by its file's base name.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive.h"
#include "util.h"

namespace {

void usage()
{
    std::fputs("usage: tvk-pack OUT.tvk [--compress-body] [--compress-entries] FILE...\n", stderr);
}

std::string base_name(const std::string& path)
{
    // Only '/' separates directories: for "img/a.png" the slash is at 3 and substr(4) gives
    // "a.png"; a path without one is returned whole.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        usage();
        return 1;
    }
    const char* out_path = argv[1];
    bool compress_body = false;
    bool compress_entries = false;
    std::vector<tvk_pack_item> items;
    // Options and files may come in any order. The flags are used only after the loop, so an
    // option also covers files listed before it.
    for (int i = 2; i < argc; i++) {
        if (std::strcmp(argv[i], "--compress-body") == 0) {
            compress_body = true;
            continue;
        }
        if (std::strcmp(argv[i], "--compress-entries") == 0) {
            compress_entries = true;
            continue;
        }
        // The second character is read only after a leading '-', so an empty argument stops at its
        // terminator. A single-dash argument such as "-x" is taken as a file name.
        if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "tvk-pack: unknown option %s\n", argv[i]);
            usage();
            return 1;
        }
        tvk_pack_item item;
        item.name = base_name(argv[i]);
        if (!file_read_binary(argv[i], &item.data)) {
            std::fprintf(stderr, "tvk-pack: cannot read %s\n", argv[i]);
            return 1;
        }
        items.push_back(std::move(item));
    }

    std::vector<uint8_t> archive;
    if (tvk_pack(items, compress_body, compress_entries, &archive) < 0) {
        std::fputs("tvk-pack: an entry or the archive is too large (sizes are 24-bit)\n", stderr);
        return 1;
    }
    // Opened only once packing has succeeded, because "wb" truncates; a failed read or pack leaves
    // an existing output file as it was.
    FILE* f = std::fopen(out_path, "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "tvk-pack: cannot create %s\n", out_path);
        return 1;
    }
    bool ok = std::fwrite(archive.data(), 1, archive.size(), f) == archive.size();
    // fclose stands first so that it runs even after a short write; it flushes buffered bytes, so
    // a full disk may show up only here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "tvk-pack: cannot write %s\n", out_path);
        std::remove(out_path);
        return 1;
    }
    std::printf("packed %zu entries into %s (%zu bytes)\n", items.size(), out_path, archive.size());
    return 0;
}
