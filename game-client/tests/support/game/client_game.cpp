/*
 * Starts a complete client inside the test process and takes it down again. The constructor gets
 * the shared archives, makes a scratch folder with a link to them and the configuration files,
 * moves the process into it and then runs the client's start-up calls in order. The working folder
 * and the utility module's host are process-wide, so two of these objects should not be alive at
 * once.
 */
#include "client_game.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "game_data.h"
#include "platform.h"
#include "utility.h"

namespace fs = std::filesystem;

fs::path client_game_archives(std::string* error)
{
    static fs::path built;
    static std::string failure;
    // Success and failure are both remembered, so a failed build is reported again without being
    // run again.
    if (!built.empty() || !failure.empty()) {
        *error = failure;
        return built;
    }
    // a second client process of the same test reads the first one's
    if (const char* given = std::getenv("DHC_CLIENT_ARCHIVES"); given && fs::is_directory(given)) {
        built = given;
        return built;
    }
    char tmpl[] = "/tmp/fenclient-archives-XXXXXX";
    if (!mkdtemp(tmpl)) {
        failure = "cannot make a scratch folder";
        *error = failure;
        return {};
    }
    const fs::path out = fs::path(tmpl) / "cache";
    const std::string command = std::string("DHC_BUILD_DIR='") + DHC_BINARY_DIR + "' DHC_NO_BUILD=1 bash '" +
                                DHC_SOURCE_DIR + "/scripts/build-client-content' '" + out.string() +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        failure = "scripts/build-client-content failed: " + command;
        *error = failure;
        return {};
    }
    built = out;
    return built;
}

client_game::client_game(const std::string& worlds_cfg, const std::string& options_extra)
{
    const fs::path archives = client_game_archives(&error);
    if (archives.empty())
        return;
    char tmpl[] = "/tmp/fenclient-game-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error = "cannot make a scratch folder";
        return;
    }
    dir_ = tmpl;
    // A link avoids a copy, and remove_all deletes the link itself without following it, so the
    // shared archives outlive this client.
    fs::create_directory_symlink(archives, dir_ / "cache");
    {
        // The inner block closes the stream, so the options are on disk before the client starts.
        std::ofstream options(dir_ / "options.ini");
        // the first of a repeated key counts: the extra lines win
        options << options_extra << "members = 0\nversion_maps = 27\n";
    }
    if (!worlds_cfg.empty()) {
        std::ofstream worlds(dir_ / "worlds.cfg");
        worlds << worlds_cfg;
    }
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);

    // SDL reads these when its subsystems start, so they must be set before the application is
    // started.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fenclient_build_tables();
    record_ = std::make_unique<fenclient>();
    fen = record_.get();
    fenclient_new(fen);
    utility_set_host(&fen->host);
    fenclient_start_application(fen, "test");
    fenclient_create_surfaces(fen);
    fenclient_create_surface(fen);
    fenclient_load_library(fen);
    fenclient_start_game(fen);
    fen->loading_step = 0;
}

client_game::~client_game()
{
    if (record_) {
        fenclient_close_application(fen);
        record_.reset();
        // The host lived inside the record just freed, so the utility module must let go of it.
        utility_set_host(nullptr);
        game_data_free();
    }
    // The process leaves the scratch folder before that folder is deleted.
    if (!old_cwd_.empty())
        fs::current_path(old_cwd_);
    if (!dir_.empty())
        fs::remove_all(dir_);
}

void client_game::step()
{
    fenclient_poll_events(fen);
    fenclient_update(fen);
    fenclient_draw(fen);
    // Clearing the scroll after the frame keeps one wheel movement from counting again in the next
    // pass.
    fen->mouse_scroll = 0;
}
