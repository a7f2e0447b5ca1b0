// options.ini through the INI reader and the options loader. The input is
// the file; it is looked up by section and key (the reader's own paths),
// then loaded over the defaults. What the loader took must come back the
// same when written out and loaded again: the game saves this file every
// time a setting changes, so a value that does not survive it is lost.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <string>

#include "engine_services.h"
#include "ini.h"
#include "options.h"
#include "utility.h"

namespace fs = std::filesystem;

namespace {

constexpr int TEXT_SIZE = 1 << 16;

// A folder of its own for the file, made once and removed at exit; the
// working folder is moved there only while one input runs.
struct scratch_folder {
    fs::path dir;
    scratch_folder()
    {
        char tmpl[] = "/tmp/fenclient-fuzz-options-XXXXXX";
        dir = mkdtemp(tmpl) ? fs::path(tmpl) : fs::temp_directory_path();
    }
    ~scratch_folder()
    {
        std::error_code ignored;
        if (dir != fs::temp_directory_path()) {
            fs::remove_all(dir, ignored);
        }
    }
};

const fs::path& scratch()
{
    static const scratch_folder folder;
    return folder.dir;
}

struct in_folder {
    fs::path old = fs::current_path();
    explicit in_folder(const fs::path& dir) { fs::current_path(dir); }
    ~in_folder() { fs::current_path(old); }
};

std::string formatted(const options* o)
{
    auto text = std::make_unique<char[]>(TEXT_SIZE);
    int n = options_format(o, text.get(), TEXT_SIZE);
    return n < 0 ? std::string() : std::string(text.get(), static_cast<size_t>(n));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    in_folder here(scratch());
    {
        std::ofstream out(OPTIONS_FILE, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine_host quiet;
    quiet.log = [](int, const char*) {};
    const engine_host* before = utility_host();
    utility_set_host(&quiet);

    ini_ptr file(ini_load(OPTIONS_FILE));
    if (file) {
        int value = 0;
        const char* text = nullptr;
        for (const char* section : {"", "game", "Login", "[", static_cast<const char*>(nullptr)}) {
            (void)ini_get(file.get(), section, "username");
            (void)ini_sget(file.get(), section, "members", "%d", &value);
            (void)ini_sget(file.get(), section, "browser_command", nullptr, &text);
        }
    }
    file.reset();

    auto first = std::make_unique<options>();
    options_new(first.get());
    options_load(first.get());
    const std::string written = formatted(first.get());
    if (written.empty()) {
        std::fprintf(stderr, "options: the loaded options do not format\n");
        std::abort();
    }
    {
        std::ofstream out(OPTIONS_FILE, std::ios::binary | std::ios::trunc);
        out << written;
    }
    auto second = std::make_unique<options>();
    options_new(second.get());
    options_load(second.get());
    if (formatted(second.get()) != written) {
        std::fprintf(stderr, "options: a setting changed on its way through the file\n");
        std::abort();
    }
    utility_set_host(before);
    return 0;
}
