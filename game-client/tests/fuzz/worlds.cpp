// worlds.cfg and the key check: the input is the file, read into the world
// list; each world is then chosen (its host, port and key copied for the
// login) and its key loaded the way a login attempt loads it. A key the
// check takes must then encrypt a login block (the first one taken is
// tried: an encryption is slow); a refused one is cleared.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "engine_services.h"
#include "fenclient.h"
#include "packet_stream.h"
#include "rsa.h"
#include "ui/worldlist.h"
#include "utility.h"

namespace fs = std::filesystem;

namespace {

constexpr int ENCRYPTED_WORLDS = 1;           // keys tried on a login block: an encryption is slow

// A folder of its own for the file, made once and removed at exit; the
// working folder is moved there only while one input runs.
struct scratch_folder {
    fs::path dir;
    scratch_folder()
    {
        char tmpl[] = "/tmp/fenclient-fuzz-worlds-XXXXXX";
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    in_folder here(scratch());
    {
        std::ofstream out(WORLDS_FILE, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine_host quiet;
    quiet.log = [](int, const char*) {};
    const engine_host* before = utility_host();
    utility_set_host(&quiet);
    static fenclient* fen = new fenclient;   // the fields the world list fills

    load_worlds(fen);
    const int count = fenclient_world_count();
    auto ps = std::make_unique<packet_stream>();
    const uint32_t seeds[4] = {1, 2, 3, 4};
    int encrypted = 0;
    for (int i = 0; i < count; i++) {
        fenclient_choose_world(fen, i);
        if (packet_stream_set_key(ps.get(), fen->server_rsa_exponent, fen->server_rsa_modulus) < 0) {
            continue;
        }
        if (encrypted++ < ENCRYPTED_WORLDS) {
            uint8_t wire[RSA_LOGIN_WIRE_SIZE];
            if (rsa_encrypt_login_block(&ps->rsa, "name", "password", seeds, 0, wire) < 0) {
                std::fprintf(stderr, "worlds: a key the check took cannot encrypt a login\n");
                std::abort();
            }
        }
    }
    utility_set_host(before);
    return 0;
}
