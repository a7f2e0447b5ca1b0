// The sample world of world/ packed into a data folder, as scripts/run-server
// prepares it: "config46.tvk" from the definition files and the words, and
// "maps27.tvk" from the sector sources (built with the sector-build tool).
#pragma once

#include <filesystem>
#include <string>

#include "tempdir.h"
#include "test_client.h"
#include "test_server.h"

// Writes both archives into dir, reading world/ under the source tree and
// running the sector-build tool of the build tree; false with the reason in
// *error.
bool sample_world_build(const std::filesystem::path& source_dir,
                        const std::filesystem::path& binary_dir, const std::filesystem::path& dir,
                        std::string* error);

// The start tile of world/settings.ini: the village crossroads.
constexpr int SAMPLE_START_X = 120;
constexpr int SAMPLE_START_Y = 456;

// The real server on the sample world as scripts/run-server serves it: both
// archives, the schema, the script and world/settings.ini in a fresh folder,
// with a fresh login key and a free port added to the settings.
class sample_server {
  public:
    // Builds the folder from the source tree (with the build tree's
    // sector-build) and starts the server binary; false with the reason.
    // `extra_settings` is appended to the settings file (a test's own
    // sections, such as a higher max_per_ip).
    bool start(const std::filesystem::path& source_dir, const std::filesystem::path& binary_dir,
               const std::string& server_bin, std::string* error, const std::string& extra_settings = "");
    // Starts the server binary again on the same folder and settings, after
    // the last run ended; false with the reason.
    bool restart(const std::string& server_bin, std::string* error);

    int port() const { return port_; }
    const test_rsa_key& key() const { return key_; }
    const tempdir& dir() const { return dir_; }
    test_server& process() { return server_; }
    // Everything the server printed so far, for failure messages.
    std::string output() const { return server_.output(); }

  private:
    tempdir dir_;
    test_rsa_key key_;
    int port_ = 0;
    test_server server_;
};
