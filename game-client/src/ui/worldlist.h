// The world list: the servers of "worlds.cfg", the login screen's panel that
// shows them, and the choice that tells the packet stream where to connect.
#pragma once

#include <cstdint>

struct fenclient;

constexpr int WORLD_ENTRIES = 256;            // the table; the list ends at the first empty name
constexpr int WORLD_FILE_ENTRIES = 255;       // read from the file, so the list keeps its end
constexpr int WORLDLIST_PANEL_CONTROLS = 10;
constexpr const char* WORLDS_FILE = "worlds.cfg";

struct world_entry {
    char name[32] = {};                       // at most 30 characters; '_' in the file is a blank
    char host[64] = {};                       // at most 60 characters
    int32_t port = 0;
    char rsa_exponent[512] = {};              // hex digits, at most 500
    char rsa_modulus[512] = {};
};

extern world_entry world_entries[WORLD_ENTRIES];

// The entry written when worlds.cfg is missing: this machine's server.
extern const world_entry WORLD_LOCAL;

// Empties the panel's list and reads worlds.cfg into world_entries; a missing
// file gets the local entry, written to disk when possible.
void load_worlds(fenclient* fen);

// Builds the world-list panel for the surface's layout, reads the file, lists
// the worlds and, unless a server is already chosen, chooses last_world.
void fenclient_create_worldlist_panel(fenclient* fen);

// One update step of input while the login screen shows the world list.
void fenclient_handle_worldlist_input(fenclient* fen);

// Makes entry i the server to connect to (host, port, key texts, last_world)
// and selects it in the list.
void fenclient_choose_world(fenclient* fen, int i);

// The number of worlds in world_entries.
int fenclient_world_count();
