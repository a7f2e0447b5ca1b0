/*
 * Packs the source tree's world files into two archives and runs the server binary on a folder
 * made from them. sample_world_build writes the archives, using the sector-build tool for the
 * maps. sample_server::start calls it on its own temporary folder, adds the schema, scripts and
 * settings with a new key and port, and ends in restart, which launches the process. Failures stop
 * the sequence with false and a reason in *error.
 */
#include "sample_world.h"

#include <fstream>
#include <vector>

#include "archive.h"
#include "process.h"
#include "util.h"

namespace fs = std::filesystem;

namespace {

// Reads every file of a folder as an archive entry named by the file.
bool add_folder(const fs::path& folder, const std::string& extension,
                std::vector<tvk_pack_item>* items, std::string* error)
{
    // Subfolders are not entered, and the standard leaves the iteration order open, so nothing
    // should depend on the order of the entries.
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != extension) {
            continue;
        }
        tvk_pack_item item;
        item.name = e.path().filename().string();
        if (!file_read_binary(e.path().c_str(), &item.data)) {
            *error = "cannot read " + e.path().string();
            return false;
        }
        items->push_back(std::move(item));
    }
    return true;
}

bool write_archive(const std::vector<tvk_pack_item>& items, bool compress_body,
                   const fs::path& path, std::string* error)
{
    std::vector<uint8_t> file;
    if (tvk_pack(items, compress_body, true, &file) < 0) {
        *error = "cannot pack " + path.string();
        return false;
    }
    // A failed open also leaves the stream in a failed state, so the one check after the write
    // covers both.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

} // namespace

bool sample_world_build(const fs::path& source_dir, const fs::path& binary_dir, const fs::path& dir,
                        std::string* error)
{
    fs::path world = source_dir / "world";
    std::vector<tvk_pack_item> config;
    if (!add_folder(world / "config", ".txt", &config, error)) {
        return false;
    }
    tvk_pack_item words;
    // words.txt lies beside the config folder, not in it, so it is added by hand to land in the
    // same archive.
    words.name = "words.txt";
    if (!file_read_binary((world / "words.txt").c_str(), &words.data)) {
        *error = "cannot read world/words.txt";
        return false;
    }
    config.push_back(std::move(words));
    if (!write_archive(config, true, dir / "config46.tvk", error)) {
        return false;
    }

    // A scratch folder for the tool's .tm output, removed again once those files have been read.
    fs::path sectors = dir / "sectors";
    fs::create_directories(sectors);
    std::vector<std::string> args = {"-o", sectors.string()};
    for (const auto& e : fs::directory_iterator(world / "maps")) {
        if (e.path().extension() == ".txt") {
            args.push_back(e.path().string());
        }
    }
    // status is -1 when the tool could not be started or was killed by a signal, so the test
    // against 0 catches those cases too.
    process_result r = process_run((binary_dir / "sector-build").string(), args);
    if (r.status != 0) {
        *error = "sector-build failed: " + r.err;
        return false;
    }
    std::vector<tvk_pack_item> maps;
    if (!add_folder(sectors, ".tm", &maps, error)) {
        return false;
    }
    // The items already hold the file contents in memory, so the folder can go before the archive
    // is written.
    fs::remove_all(sectors);
    return write_archive(maps, false, dir / "maps27.tvk", error);
}

bool sample_server::start(const fs::path& source_dir, const fs::path& binary_dir, const std::string& server_bin,
                          std::string* error, const std::string& extra_settings)
{
    fs::path world = source_dir / "world";
    if (!sample_world_build(source_dir, binary_dir, dir_.path(), error)) {
        return false;
    }
    // The second copy runs only if the first worked, so an error from either is still in ec at the
    // check below.
    std::error_code ec;
    fs::copy_file(world / "schema.sql", dir_.file("schema.sql"), ec);
    if (!ec) {
        fs::copy(world / "lua", dir_.file("lua"), fs::copy_options::recursive, ec);
    }
    std::vector<uint8_t> settings;
    if (ec || !file_read_binary((world / "settings.ini").c_str(), &settings)) {
        *error = "cannot copy the schema, the script or the settings of world/";
        return false;
    }
    key_ = test_rsa_generate();
    if (key_.modulus.empty()) {
        *error = "no login key";
        return false;
    }
    port_ = test_free_port();
    // the world's own settings, then a second server section with this
    // run's port and key, as run-server appends its key
    std::ofstream ini(dir_.file("settings.ini"), std::ios::binary);
    ini.write(reinterpret_cast<const char*>(settings.data()), static_cast<std::streamsize>(settings.size()));
    // extra_settings follows straight on, so lines in it without a section header of their own
    // fall under this [server] section.
    ini << "\n[server]\nport = " << port_ << "\nmax_per_ip = 10\nrsa_exponent = " << key_.private_exponent
        << "\nrsa_modulus = " << key_.modulus << "\n" << extra_settings;
    // Closed before the check so that an error in flushing the buffered text is seen, and so the
    // file is complete when the server reads it.
    ini.close();
    if (!ini) {
        *error = "cannot write the settings";
        return false;
    }
    return restart(server_bin, error);
}

// Needs the folder and settings.ini that start() left in dir_. The port and key are in that file,
// so port() and key() stay valid over a restart.
bool sample_server::restart(const std::string& server_bin, std::string* error)
{
    if (!server_.start(server_bin, dir_.str(), dir_.file("settings.ini").string())) {
        *error = "the server did not start: " + server_.output();
        return false;
    }
    return true;
}
