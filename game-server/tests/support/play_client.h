// A player of the sample world as its client sees it, for end-to-end tests:
// a protocol client of revision 203 that reads every message of the real
// server the way the game client does and keeps the state it would show
// (own tile, inventory, bank and shop windows, stats, chat-box lines, the
// players, NPCs, scenery, walls and ground items in view, friends and private
// messages), and sends requests by their internal numbers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_client.h"

// The definitions of world/config as a client holds them: numbers by name
// and which items stack.
struct play_defs {
    std::map<std::string, int> items;     // every name of an item -> its number
    std::map<std::string, int> npcs;
    std::map<std::string, int> locs;
    std::map<std::string, int> bounds;
    std::vector<bool> stackable;          // by item number
    std::vector<bool> in_the_way;         // by NPC type: fights back, so blocks walkers

    // The number of the named definition; -1 when there is none.
    int item(const std::string& name) const;
    int npc(const std::string& name) const;
    int loc(const std::string& name) const;
    int bound(const std::string& name) const;
};
// Reads them from world/config under the source tree once; later calls
// return the same tables. Empty tables when a file cannot be read.
const play_defs& play_definitions(const std::string& source_dir);

struct play_item {
    int id = 0;
    uint32_t amount = 1;
    bool worn = false;
};

struct play_mob {
    int slot = 0;
    int type = -1;                        // NPC type; -1 for players
    int x = 0;
    int y = 0;
};

struct play_thing {
    int id = 0;                           // item, loc or bound number
    int x = 0;
    int y = 0;
    int dir = 0;                          // bounds only
};

struct play_shop_row {
    int id = 0;
    int stock = 0;
};

constexpr int PLAY_SKILLS = 18;
constexpr int PLAY_WAIT_MS = 30000;       // default wait for a game event

class play_client {
  public:
    play_client(const test_rsa_key& key, const play_defs& defs);
    ~play_client();
    play_client(const play_client&) = delete;
    play_client& operator=(const play_client&) = delete;

    // Connects, asks for a session and logs in with the newer layout. Returns
    // the reply code, or -1 when the server did not answer. On success it
    // waits for the world information that names the own slot.
    int log_in(int port, const std::string& name, const std::string& password);
    // Accepts the character design the first login shows.
    bool accept_design();
    // Asks to log out and waits until the server closes the connection.
    bool log_out(int timeout_ms = PLAY_WAIT_MS);

    // Sends one request by its internal number, translated for revision 203.
    bool send(uint8_t internal, const std::vector<uint8_t>& payload = {});
    // A walk request along the tiles: the first one is the start, the others
    // are waypoints the server walks to one after the other (as the route
    // the client finds).
    bool walk(const std::vector<std::pair<int, int>>& tiles, bool to_entity = false);

    // Reads and applies one message; meanwhile every client of the process
    // that has been quiet for a while sends a keep-alive. False on time-out
    // or when the server closed.
    bool pump(int timeout_ms);
    // Reads messages until the condition holds; false when it did not within
    // the time or the connection closed.
    bool wait(const std::function<bool()>& done, int timeout_ms = PLAY_WAIT_MS);
    // Waits for a chat-box line starting with the text among the lines not
    // yet passed (messages_read), and passes it.
    bool wait_message(const std::string& prefix, int timeout_ms = PLAY_WAIT_MS);
    // The next chat-box line not yet passed by wait_message or this call;
    // "" when none came in time.
    std::string next_message(int timeout_ms = PLAY_WAIT_MS);
    // Walks along the route the client finds on its map to the nearest tile
    // where the goal holds (play_map_route), around the NPCs in view that
    // block walkers, and waits until the player stands there; plans again
    // from where it stopped when someone stood in the way.
    // False when there is no route or the time ran out.
    bool go(const std::function<bool(int, int)>& goal, int timeout_ms = PLAY_WAIT_MS);
    bool go_to(int x, int y, int timeout_ms = PLAY_WAIT_MS);
    // Next to the tile along x or y, with no wall between.
    bool go_beside(int x, int y, int timeout_ms = PLAY_WAIT_MS);
    // Where the loc on the tile can be used.
    bool go_to_loc(int x, int y, int timeout_ms = PLAY_WAIT_MS);

    // What the player sees.
    int count(int item) const;                  // units held of an item
    int slot_of(int item) const;                // first inventory slot, or -1
    const play_mob* npc(int type) const;        // the nearest NPC of that type
    const play_mob* npc_in_slot(int slot) const;
    bool sees_item(int item, int x, int y) const;
    bool sees_loc(int loc, int x, int y) const;
    const play_thing* bound_at(int x, int y, int dir) const;
    bool told(const std::string& prefix) const; // any chat-box line so far

    // State, as the client keeps it.
    int slot = -1;                              // own player slot
    int x = 0;
    int y = 0;
    int plane = 0;
    bool design_open = false;
    bool logged_out = false;                    // the server sent its logout
    bool closed = false;
    int deaths = 0;
    std::vector<play_item> inventory;
    bool bank_open = false;
    std::vector<play_item> bank;
    bool shop_open = false;
    std::vector<play_shop_row> shop;
    bool multi_open = false;
    std::vector<std::string> options;
    std::array<int, PLAY_SKILLS> level = {};    // current levels
    std::array<int, PLAY_SKILLS> base = {};
    std::array<uint32_t, PLAY_SKILLS> xp = {};  // quarter points
    std::vector<play_mob> players;              // known other players
    std::vector<play_mob> npcs;
    std::vector<play_thing> ground;
    std::vector<play_thing> locs;
    std::vector<play_thing> bounds;
    std::vector<std::string> messages;          // chat-box lines in order
    size_t messages_read = 0;                   // lines wait_message has passed
    std::vector<std::string> sounds;
    std::vector<std::string> npc_said;          // what NPCs said in view
    std::vector<std::pair<int, int>> hits;      // damage shown on the own player: {damage, hits left}
    std::map<std::string, int> friends;         // name -> world (0 offline)
    std::vector<std::pair<std::string, std::string>> private_messages; // sender, text
    std::vector<int> malformed;                 // opcodes of messages that ended too early

    test_client& raw() { return client_; }

  private:
    void keep_alive();
    void apply(const std::vector<uint8_t>& body);
    void read_player_movement(const std::vector<uint8_t>& body);
    void read_npc_movement(const std::vector<uint8_t>& body);
    void read_player_updates(const std::vector<uint8_t>& body);
    void read_npc_updates(const std::vector<uint8_t>& body);
    void read_inventory(const std::vector<uint8_t>& body);

    test_client client_;
    const play_defs& defs_;
    int64_t last_send_ms_ = 0;
};

// A user name as the client writes it (base-37), and back.
uint64_t play_name(const std::string& name);
std::string play_name_text(uint64_t name);
