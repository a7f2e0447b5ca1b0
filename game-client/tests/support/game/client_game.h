// The real client game, started in-process on SDL's dummy video driver: the
// archives that scripts/build-client-content makes from the sample world, in
// a scratch folder that is the working folder while the fixture lives, then
// the game start up to the login screen.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "fenclient.h"

class client_game {
  public:
    // Builds the archives (once per test program), writes options.ini (the
    // extra lines, then a free world on the sample maps for what they leave
    // out) and the given
    // worlds.cfg text (none when empty), and starts the game. On failure
    // `error` says why and `fen` is null.
    explicit client_game(const std::string& worlds_cfg = "", const std::string& options_extra = "");
    ~client_game();
    client_game(const client_game&) = delete;
    client_game& operator=(const client_game&) = delete;

    fenclient* fen = nullptr;
    std::string error;
    const std::filesystem::path& dir() const { return dir_; }

    // One pass of the loop's work without pacing: the events, an update step
    // and a frame.
    void step();

  private:
    std::unique_ptr<fenclient> record_;
    std::filesystem::path dir_;
    std::filesystem::path old_cwd_;
};

// The folder of the built archives, or empty after a failure (in *error);
// the folder DHC_CLIENT_ARCHIVES names when it is set and exists.
std::filesystem::path client_game_archives(std::string* error);
