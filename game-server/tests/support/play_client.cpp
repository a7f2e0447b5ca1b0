/*
 * Plays the client's side of the protocol for tests: requests go out through send, and what the
 * server answers is folded into fields such as the position, the lists in view, the inventory and
 * the messages. After the login, pump does the reading and passes each message to apply, which
 * picks a branch by opcode and leaves the larger layouts to the read_ methods. wait, go and the
 * calls built on them repeat pump until a condition on those fields holds. Messages must be
 * applied in order, because movement lists and relative coordinates build on what came before.
 * Tables loaded once by play_definitions tell the parser which items carry an amount.
 */
#include "play_client.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "codec.h"
#include "play_map.h"
#include "config/text.h"
#include "protocol/login.h"
#include "protocol/opcodes.h"
#include "util.h"

namespace {

// Used for the login and for translating the server's opcodes, so both follow the same revision.
constexpr uint16_t REVISION = LOGIN_REVISION_NEW;
constexpr int KEEPALIVE_MS = 2000;           // the client's quiet time before a keep-alive
constexpr int STUCK_MS = 3000;               // standing still this long on a walk: ask again
constexpr size_t MAX_WALK_WAYPOINTS = 15;    // steps of a walk the server keeps
// Reply codes the client takes as a successful login.
constexpr int LOGIN_OK_RESERVED = 1;
constexpr int LOGIN_OK_MODERATOR = 25;

// Step of each direction 0 to 7, as the client moves its characters.
constexpr int STEP_DX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// Paired with STEP_DX by index: direction 2 is (1, 0) and direction 7 is (-1, -1). A three-bit
// field covers exactly these eight entries.
constexpr int STEP_DY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Taken from the steady clock, so deadlines do not shift when the system time is set.
int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string lower(std::string text)
{
    for (char& c : text) {
        // The cast to unsigned char matters: tolower is undefined for a negative char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Bit fields most significant bit first, from a byte offset.
struct bits {
    // A reference, so the vector must outlive this cursor.
    const std::vector<uint8_t>& data;
    size_t pos = 0;                          // in bits

    uint32_t get(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++, pos++) {
            size_t byte = pos / 8;
            // Bits past the end read as 0 while pos still moves on, so a short message cannot
            // cause a read outside the data. For pos 11 this takes byte 1 shifted right by 4, its
            // fourth bit from the top.
            uint32_t b = byte < data.size() ? (data[byte] >> (7 - pos % 8)) & 1u : 0u;
            v = v << 1 | b;
        }
        return v;
    }
    // Compared before subtracting, since pos may have passed the end and the unsigned difference
    // would wrap.
    size_t left() const { return data.size() * 8 > pos ? data.size() * 8 - pos : 0; }
};

// Bytes of a message body through a cursor with a sticky failure.
struct reader {
    const std::vector<uint8_t>& data;
    size_t pos = 1;                          // after the opcode
    bool failed = false;

    // At the end of the data this returns 0 and sets failed, which nothing resets. A caller can
    // therefore read a whole record and check failed once before using it.
    uint32_t u8()
    {
        if (pos + 1 > data.size()) {
            failed = true;
            return 0;
        }
        return data[pos++];
    }
    uint32_t u16() { return u8() << 8 | u8(); }
    uint32_t u32() { return u16() << 16 | u16(); }
    uint64_t u64()
    {
        uint64_t hi = u32();
        return hi << 32 | u32();
    }
    // Goes through int8_t to keep the sign: 0xFF becomes -1.
    int s8() { return static_cast<int8_t>(static_cast<uint8_t>(u8())); }
    // Reads an amount in one of two sizes. A first byte below 128 is the amount itself; otherwise
    // four bytes hold it with the top bit set, so 0x800003E8 gives 1000. With no bytes left it
    // falls through to u32, which sets failed.
    uint32_t compact()
    {
        if (pos < data.size() && data[pos] < 128) {
            return u8();
        }
        return u32() - 0x80000000u;
    }
    bool more() const { return !failed && pos < data.size(); }
    std::string rest()
    {
        // min keeps the start in range for an empty body, where pos already stands at 1.
        std::string text(data.begin() + static_cast<long>(std::min(pos, data.size())), data.end());
        pos = data.size();
        return text;
    }
};

uint8_t server_opcode(uint8_t internal)
{
    return opcodes_to_client(REVISION, internal);
}

std::string chat_text(const std::vector<uint8_t>& data, size_t offset, size_t length)
{
    // One byte longer than MAX_CHAT_LENGTH and zeroed, so there is room for the terminator.
    char text[MAX_CHAT_LENGTH + 1] = {};
    chat_message_decode(data, offset, length, text, sizeof text);
    return text;
}

// Reads one definition file of world/config into its records.
template <typename T, typename Read>
bool read_defs(const std::string& dir, const std::string& file, std::vector<char>* text, std::vector<T>* out, Read read)
{
    std::filesystem::path path = std::filesystem::path(dir) / "world/config" / file;
    std::vector<uint8_t> bytes;
    if (!file_read_binary(path.c_str(), &bytes)) {
        return false;
    }
    // The text goes into the caller's vector because the records point into it. The added zero
    // ends it and is left out of the length passed on.
    text->assign(bytes.begin(), bytes.end());
    text->push_back('\0');
    // Only a negative result counts as a failure; a file with no records passes.
    return read(text->data(), text->size() - 1, out) >= 0;
}

template <typename T>
void add_names(const std::vector<T>& defs, std::map<std::string, int>* out)
{
    for (const T& d : defs) {
        for (int i = 0; i < d.name_count && i < MAX_CONFIG_NAMES; i++) {
            if (d.names[i] != nullptr) {
                // emplace leaves an existing entry alone, so when several records share a name the
                // first one read keeps it.
                out->emplace(lower(d.names[i]), d.id);
            }
        }
    }
}

// Lowers the name as add_names did, so case does not matter; -1 for an unknown name.
int find(const std::map<std::string, int>& names, const std::string& name)
{
    auto it = names.find(lower(name));
    return it == names.end() ? -1 : it->second;
}

} // namespace

int play_defs::item(const std::string& name) const { return find(items, name); }
int play_defs::npc(const std::string& name) const { return find(npcs, name); }
int play_defs::loc(const std::string& name) const { return find(locs, name); }
int play_defs::bound(const std::string& name) const { return find(bounds, name); }

// Loads on the first call only. Later calls return the same tables, whatever directory they name.
const play_defs& play_definitions(const std::string& source_dir)
{
    static const std::unique_ptr<play_defs> defs = [&] {
        auto d = std::make_unique<play_defs>();
        // the readers keep pointers into their texts, which live as long as
        // the function's tables
        static std::vector<char> entity_text, item_text, npc_text, loc_text, bound_text;
        static std::vector<entity_config> entities;
        static std::vector<item_config> items;
        static std::vector<npc_config> npcs;
        static std::vector<loc_config> locs;
        static std::vector<bound_config> bounds;
        // The order counts: items are read against the entities, and npcs against both. The &&
        // chain stops at the first file that fails.
        bool ok = read_defs(source_dir, "entity.txt", &entity_text, &entities,
                            [](char* t, size_t n, std::vector<entity_config>* o) {
                                return config_read_entities(t, n, o);
                            }) &&
                  read_defs(source_dir, "objects.txt", &item_text, &items,
                            [](char* t, size_t n, std::vector<item_config>* o) {
                                return config_read_items(t, n, o, entities);
                            }) &&
                  read_defs(source_dir, "npc.txt", &npc_text, &npcs,
                            [](char* t, size_t n, std::vector<npc_config>* o) {
                                return config_read_npcs(t, n, o, entities, items);
                            }) &&
                  read_defs(source_dir, "location.txt", &loc_text, &locs,
                            [](char* t, size_t n, std::vector<loc_config>* o) {
                                return config_read_locs(t, n, o);
                            }) &&
                  read_defs(source_dir, "boundary.txt", &bound_text, &bounds,
                            [](char* t, size_t n, std::vector<bound_config>* o) {
                                return config_read_bounds(t, n, o);
                            });
        // After a failed read the tables stay empty, so each name lookup gives -1 instead of an id
        // from a partial load.
        if (ok) {
            add_names(items, &d->items);
            add_names(npcs, &d->npcs);
            add_names(locs, &d->locs);
            add_names(bounds, &d->bounds);
            for (const item_config& item : items) {
                // Pushed in file order but looked up by item id, so the records must stand in id
                // order from 0. The same holds for in_the_way and npc types.
                d->stackable.push_back(item.not_stackable == 0);
            }
            for (const npc_config& n : npcs) {
                d->in_the_way.push_back(n.aggression > 1);
            }
        }
        return d;
    }();
    return *defs;
}

uint64_t play_name(const std::string& name)
{
    return encode_username(name.c_str());
}

std::string play_name_text(uint64_t name)
{
    char text[USERNAME_TEXT_SIZE];
    decode_username(name, text);
    return text;
}

// Every client of the process: while one waits, the others still send their
// keep-alives, as several game clients running at once would.
std::vector<play_client*> g_clients;

// Registers the client's own address in g_clients, which other clients' pumps walk through.
play_client::play_client(const test_rsa_key& key, const play_defs& defs) : client_(key), defs_(defs)
{
    opcodes_init_rev203();
    g_clients.push_back(this);
}

play_client::~play_client()
{
    // Without this the next pump of another client would call keep_alive on a destroyed object.
    std::erase(g_clients, this);
}

// Does nothing while unconnected, logged out or closed, or when something was sent less than
// KEEPALIVE_MS ago. send stamps the time, so a quiet client gets one keep-alive per interval.
void play_client::keep_alive()
{
    if (client_.fd() >= 0 && !logged_out && !closed && now_ms() - last_send_ms_ >= KEEPALIVE_MS) {
        send(OP_CLI_KEEPALIVE);
    }
}

// Gives the server's reply code. -1 means that a step before the login failed, or that the login
// was accepted but the player's slot and position did not arrive in time.
int play_client::log_in(int port, const std::string& name, const std::string& password)
{
    if (!client_.connect(port) || !client_.session_request()) {
        return -1;
    }
    // the first login of a name makes its account, which hashes the password
    int code = client_.login_new(name, password, REVISION, nullptr, PLAY_WAIT_MS);
    // login_new does not pass through send, so the quiet time has to be started here.
    last_send_ms_ = now_ms();
    if (code != LOGIN_OK && code != LOGIN_OK_RESERVED && code != LOGIN_OK_MODERATOR) {
        return code;
    }
    // The slot comes with the world info and x with the first player movement. Callers can plan
    // walks straight away only once both are in.
    if (!wait([this] { return slot >= 0 && x != 0; })) {
        return -1;
    }
    return code;
}

// Waits for the design screen and clears the flag before answering, so a second call waits for a
// new screen.
bool play_client::accept_design()
{
    if (!wait([this] { return design_open; })) {
        return false;
    }
    // a man with the first head and body, as the design screen starts
    design_open = false;
    return send(OP_CLI_ACCEPT_DESIGN, {1, 0, 1, 2, 2, 8, 14, 0});
}

bool play_client::log_out(int timeout_ms)
{
    if (!send(OP_CLI_LOGOUT) || !wait([this] { return logged_out; }, timeout_ms)) {
        return false;
    }
    // Takes in what still arrives after the logout message until the connection closes or goes
    // quiet. The timeout starts afresh with each message.
    while (pump(timeout_ms)) {
    }
    return closed;
}

bool play_client::send(uint8_t internal, const std::vector<uint8_t>& payload)
{
    // Stamped for each message, which puts the next keep-alive off by a full interval.
    last_send_ms_ = now_ms();
    return client_.send(client_opcode(internal), payload);
}

// The first tile goes as two 16-bit numbers, high byte first, and the others as signed byte
// offsets from that first tile, not from the one before. Tiles (120,500), (121,500), (119,501)
// become 00 78 01 F4, 01 00, FF 01. An offset must therefore fit -128 to 127.
bool play_client::walk(const std::vector<std::pair<int, int>>& tiles, bool to_entity)
{
    if (tiles.empty()) {
        return false;
    }
    auto [sx, sy] = tiles[0];
    std::vector<uint8_t> body = {static_cast<uint8_t>(sx >> 8), static_cast<uint8_t>(sx),
                                 static_cast<uint8_t>(sy >> 8), static_cast<uint8_t>(sy)};
    for (size_t i = 1; i < tiles.size(); i++) {
        body.push_back(static_cast<uint8_t>(tiles[i].first - sx));
        body.push_back(static_cast<uint8_t>(tiles[i].second - sy));
    }
    return send(to_entity ? OP_CLI_WALK_ENTITY : OP_CLI_WALK_TILE, body);
}

bool play_client::go(const std::function<bool(int, int)>& goal, int timeout_ms)
{
    // Walks the route as the client plans it from where it stands; when the
    // player stops short (someone stepped into the way) or the route needs
    // more waypoints than one message carries, it plans again from there.
    int64_t deadline = now_ms() + timeout_ms;
    while (!goal(x, y)) {
        // Looks at the npcs as they stand when the route is planned, so each new pass sees those
        // that have moved. A type outside the table does not block.
        auto in_the_way = [&](int tx, int ty) {
            return std::any_of(npcs.begin(), npcs.end(), [&](const play_mob& n) {
                return n.x == tx && n.y == ty && n.type >= 0 &&
                       static_cast<size_t>(n.type) < defs_.in_the_way.size() &&
                       defs_.in_the_way[static_cast<size_t>(n.type)];
            });
        };
        std::vector<play_tile> route = play_map_route({x, y}, goal, in_the_way);
        // An empty route here means no way to the goal, as the loop has already ruled out standing
        // on it.
        if (route.empty() || now_ms() >= deadline) {
            return false;
        }
        // The rest is planned again from where this part ends: a route of 40 tiles goes as 15, 15
        // and 10 when nothing interferes.
        if (route.size() > MAX_WALK_WAYPOINTS) {
            route.resize(MAX_WALK_WAYPOINTS);
        }
        // walk measures its offsets from the first tile, so the message starts with the player's
        // own position.
        std::vector<play_tile> message = {{x, y}};
        message.insert(message.end(), route.begin(), route.end());
        if (!walk(message)) {
            return false;
        }
        play_tile at = {x, y};
        int64_t still_since = now_ms();
        // Ends on arrival or once the position has been unchanged for STUCK_MS; in both cases the
        // outer loop tests the goal again and plans anew if needed.
        while (at != route.back() && now_ms() - still_since < STUCK_MS) {
            if (now_ms() >= deadline || !pump(static_cast<int>(deadline - now_ms()))) {
                return false;
            }
            if (play_tile(x, y) != at) {
                at = {x, y};
                still_since = now_ms();
            }
        }
    }
    return true;
}

bool play_client::go_to(int tx, int ty, int timeout_ms)
{
    return go([&](int gx, int gy) { return gx == tx && gy == ty; }, timeout_ms);
}

// Beside means one step along an axis: from (10,10) to (11,11) the distances add up to 2, so a
// diagonal does not count. The step to the target must also be open on the map, which rules out a
// tile that touches it but is cut off.
bool play_client::go_beside(int tx, int ty, int timeout_ms)
{
    return go(
        [&](int gx, int gy) {
            return std::abs(gx - tx) + std::abs(gy - ty) == 1 && play_map_step_open(gx, gy, tx, ty);
        },
        timeout_ms);
}

bool play_client::go_to_loc(int lx, int ly, int timeout_ms)
{
    return go([&](int gx, int gy) { return play_map_reaches_loc(gx, gy, lx, ly); }, timeout_ms);
}

// Applies at most one message and returns true for it; false means the time ran out or the
// connection closed, and closed tells which.
bool play_client::pump(int timeout_ms)
{
    if (closed) {
        return false;
    }
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        // Only keep-alives are sent for the other clients. What the server sends them stays unread
        // until their own pump runs.
        for (play_client* c : g_clients) {
            c->keep_alive();
        }
        int64_t left = deadline - now_ms();
        if (left <= 0) {
            return false;
        }
        std::vector<uint8_t> body;
        // Capped so that a long wait comes back to the keep-alives above at least every
        // KEEPALIVE_MS.
        int step = static_cast<int>(std::min<int64_t>(left, KEEPALIVE_MS));
        if (client_.read_message(&body, step)) {
            apply(body);
            return true;
        }
        // Asked only after a read brought nothing, so messages that arrived before the close are
        // applied first.
        if (client_.wait_closed(0)) {
            closed = true;
            return false;
        }
    }
}

// Tests the condition before reading, so one that already holds returns at once and consumes
// nothing.
bool play_client::wait(const std::function<bool()>& done, int timeout_ms)
{
    int64_t deadline = now_ms() + timeout_ms;
    while (!done()) {
        int64_t left = deadline - now_ms();
        if (left <= 0 || !pump(static_cast<int>(left))) {
            // Asked once more, as the last message applied may have met the condition just as the
            // time ran out.
            return done();
        }
    }
    return true;
}

// Moves messages_read past each message it looks at, matching or not, and next_message continues
// from the same mark. Waits must follow the order of arrival: with A and B received, waiting for B
// and then for A needs a new A.
bool play_client::wait_message(const std::string& prefix, int timeout_ms)
{
    return wait(
        [&] {
            for (; messages_read < messages.size(); messages_read++) {
                if (messages[messages_read].rfind(prefix, 0) == 0) {
                    messages_read++;
                    return true;
                }
            }
            return false;
        },
        timeout_ms);
}

// An empty string stands for a timeout.
std::string play_client::next_message(int timeout_ms)
{
    if (!wait([&] { return messages_read < messages.size(); }, timeout_ms)) {
        return "";
    }
    return messages[messages_read++];
}

// Adds up the amounts over all slots, worn items included, as an item may fill several slots.
int play_client::count(int item) const
{
    int n = 0;
    for (const play_item& it : inventory) {
        if (it.id == item) {
            n += static_cast<int>(it.amount);
        }
    }
    return n;
}

int play_client::slot_of(int item) const
{
    for (size_t i = 0; i < inventory.size(); i++) {
        if (inventory[i].id == item) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The nearest npc of the type, counting a diagonal step as one: offsets 3 and -5 make a distance
// of 5. On a tie the earlier entry stays. The pointer goes into npcs, which the next movement
// message replaces, so it must not be kept across a pump.
const play_mob* play_client::npc(int type) const
{
    const play_mob* best = nullptr;
    int best_d = 0;
    for (const play_mob& n : npcs) {
        int d = std::max(std::abs(n.x - x), std::abs(n.y - y));
        if (n.type == type && (best == nullptr || d < best_d)) {
            best = &n;
            best_d = d;
        }
    }
    return best;
}

const play_mob* play_client::npc_in_slot(int s) const
{
    for (const play_mob& n : npcs) {
        if (n.slot == s) {
            return &n;
        }
    }
    return nullptr;
}

bool play_client::sees_item(int item, int ix, int iy) const
{
    return std::any_of(ground.begin(), ground.end(),
                       [&](const play_thing& g) { return g.id == item && g.x == ix && g.y == iy; });
}

bool play_client::sees_loc(int loc, int lx, int ly) const
{
    return std::any_of(locs.begin(), locs.end(),
                       [&](const play_thing& l) { return l.id == loc && l.x == lx && l.y == ly; });
}

// Points into bounds, so it holds only until a message changes that list.
const play_thing* play_client::bound_at(int bx, int by, int dir) const
{
    for (const play_thing& b : bounds) {
        if (b.x == bx && b.y == by && b.dir == dir) {
            return &b;
        }
    }
    return nullptr;
}

// Searches all messages received so far, including those already read, and leaves messages_read
// alone.
bool play_client::told(const std::string& prefix) const
{
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
}

// Needs a body of at least one byte, the opcode. An opcode that matches no branch is ignored.
void play_client::apply(const std::vector<uint8_t>& body)
{
    reader r{body};
    uint8_t op = body[0];
    if (op == server_opcode(OP_SRV_WORLD_INFO)) {
        slot = static_cast<int>(r.u16());
        r.u16();
        r.u16();
        plane = static_cast<int>(r.u16());
    } else if (op == server_opcode(OP_SRV_PLAYER_MOVEMENT)) {
        read_player_movement(body);
    } else if (op == server_opcode(OP_SRV_NPC_MOVEMENT)) {
        read_npc_movement(body);
    } else if (op == server_opcode(OP_SRV_PLAYER_UPDATE)) {
        read_player_updates(body);
    } else if (op == server_opcode(OP_SRV_NPC_UPDATE)) {
        read_npc_updates(body);
    } else if (op == server_opcode(OP_SRV_LOCS) || op == server_opcode(OP_SRV_GROUND_ITEMS) ||
               op == server_opcode(OP_SRV_BOUNDS)) {
        bool is_bound = op == server_opcode(OP_SRV_BOUNDS);
        bool is_item = op == server_opcode(OP_SRV_GROUND_ITEMS);
        std::vector<play_thing>& list = is_bound ? bounds : is_item ? ground : locs;
        while (r.more()) {
            if (body[r.pos] == 255) { // the whole 8 by 8 block is forgotten
                r.u8();
                // The offsets name a tile of the block, counted from the player. With x at 100 and
                // an offset of -3 the tile is 97, and 97 / 8 = 12 drops entries with x from 96 to
                // 103, if y matches likewise.
                int bx = x + r.s8();
                int by = y + r.s8();
                std::erase_if(list, [&](const play_thing& t) {
                    return t.x / 8 == bx / 8 && t.y / 8 == by / 8;
                });
                continue;
            }
            play_thing t;
            t.id = static_cast<int>(r.u16());
            // Offsets count from the player's latest position, so the movement message sent before
            // this one must already be applied.
            t.x = x + r.s8();
            t.y = y + r.s8();
            if (is_bound) {
                t.dir = r.s8();
            }
            if (r.failed) {
                break;
            }
            if (is_item) {
                // The top bit marks an item that is gone: 0x8005 takes away item 5. Only one match
                // is erased, since several equal items can lie on one tile.
                if (t.id & 0x8000) {
                    int id = t.id & 0x7FFF;
                    auto it = std::find_if(list.begin(), list.end(), [&](const play_thing& g) {
                        return g.id == id && g.x == t.x && g.y == t.y;
                    });
                    if (it != list.end()) {
                        list.erase(it);
                    }
                } else {
                    list.push_back(t);
                }
            } else {
                // A tile holds one loc, so a new one replaces the old. Boundaries replace only one
                // with the same direction, as a tile can have several.
                std::erase_if(list, [&](const play_thing& o) {
                    return o.x == t.x && o.y == t.y && (!is_bound || o.dir == t.dir);
                });
                if (is_bound) {
                    // Also passed to play_map, whose routes go plans with, so a door that changed
                    // counts in the next plan.
                    play_map_set_bound(t.x, t.y, t.dir, t.id);
                }
                if (t.id != (is_bound ? 65535 : 60000)) {
                    list.push_back(t);
                }
            }
        }
    } else if (op == server_opcode(OP_SRV_INVENTORY)) {
        read_inventory(body);
    } else if (op == server_opcode(OP_SRV_INVENTORY_ITEM)) {
        size_t s = r.u8();
        play_item it;
        uint32_t v = r.u16();
        it.id = static_cast<int>(v & 0x7FFF);
        it.worn = (v & 0x8000) != 0;
        const std::vector<bool>& stack = defs_.stackable;
        if (static_cast<size_t>(it.id) < stack.size() && stack[static_cast<size_t>(it.id)]) {
            it.amount = r.compact();
        }
        // A slot just past the end appends, a lower one replaces, and a higher one is dropped
        // because it would leave a gap.
        if (!r.failed && s <= inventory.size()) {
            if (s == inventory.size()) {
                inventory.push_back(it);
            } else {
                inventory[s] = it;
            }
        }
    } else if (op == server_opcode(OP_SRV_INVENTORY_REMOVE)) {
        size_t s = r.u8();
        if (!r.failed && s < inventory.size()) {
            // Later items move down by one, so slot numbers a test noted earlier are out of date.
            inventory.erase(inventory.begin() + static_cast<long>(s));
        }
    } else if (op == server_opcode(OP_SRV_STATS)) {
        // Three full runs one after the other: the current levels of all skills, then the base
        // levels, then the experience.
        for (int& v : level) {
            v = static_cast<int>(r.u8());
        }
        for (int& v : base) {
            v = static_cast<int>(r.u8());
        }
        for (uint32_t& v : xp) {
            v = r.u32();
        }
    } else if (op == server_opcode(OP_SRV_STAT)) {
        size_t skill = r.u8();
        int cur = static_cast<int>(r.u8());
        int top = static_cast<int>(r.u8());
        uint32_t exp = r.u32();
        // The skill number comes off the wire, so it is checked before it indexes the arrays.
        if (!r.failed && skill < PLAY_SKILLS) {
            level[skill] = cur;
            base[skill] = top;
            xp[skill] = exp;
        }
    } else if (op == server_opcode(OP_SRV_STAT_XP)) {
        size_t skill = r.u8();
        uint32_t exp = r.u32();
        if (!r.failed && skill < PLAY_SKILLS) {
            xp[skill] = exp;
        }
    } else if (op == server_opcode(OP_SRV_MESSAGE)) {
        messages.push_back(r.rest());
    } else if (op == server_opcode(OP_SRV_PLAY_SOUND)) {
        sounds.push_back(r.rest());
    } else if (op == server_opcode(OP_SRV_SHOW_DESIGN)) {
        design_open = true;
    } else if (op == server_opcode(OP_SRV_DEATH)) {
        deaths++;
    } else if (op == server_opcode(OP_SRV_LOGOUT)) {
        logged_out = true;
    } else if (op == server_opcode(OP_SRV_MULTI_OPEN)) {
        options.clear();
        size_t n = r.u8();
        for (size_t i = 0; i < n && !r.failed; i++) {
            size_t len = r.u8();
            std::string text;
            for (size_t k = 0; k < len && !r.failed; k++) {
                text.push_back(static_cast<char>(r.u8()));
            }
            options.push_back(text);
        }
        multi_open = true;
    } else if (op == server_opcode(OP_SRV_MULTI_CLOSE)) {
        multi_open = false;
    } else if (op == server_opcode(OP_SRV_BANK_OPEN)) {
        bank.clear();
        size_t n = r.u8();
        r.u8(); // capacity
        for (size_t i = 0; i < n && !r.failed; i++) {
            play_item it;
            it.id = static_cast<int>(r.u16());
            // Each bank row carries an amount, unlike the inventory, where only stackable items
            // do.
            it.amount = r.compact();
            bank.push_back(it);
        }
        bank_open = true;
    } else if (op == server_opcode(OP_SRV_BANK_CLOSE)) {
        bank_open = false;
    } else if (op == server_opcode(OP_SRV_SHOP_OPEN)) {
        shop.clear();
        size_t n = r.u8();
        // These three bytes, and the one after each row, are read only to bring the cursor to the
        // next field used.
        r.u8();
        r.u8();
        r.u8();
        for (size_t i = 0; i < n && !r.failed; i++) {
            play_shop_row row;
            row.id = static_cast<int>(r.u16());
            row.stock = static_cast<int>(r.u16());
            r.s8();
            shop.push_back(row);
        }
        shop_open = true;
    } else if (op == server_opcode(OP_SRV_SHOP_CLOSE)) {
        shop_open = false;
    } else if (op == server_opcode(OP_SRV_FRIEND_LIST)) {
        // The list replaces what was known; a friend status message changes or adds a single name.
        friends.clear();
        size_t n = r.u8();
        for (size_t i = 0; i < n && !r.failed; i++) {
            std::string name = play_name_text(r.u64());
            friends[name] = static_cast<int>(r.u8());
        }
    } else if (op == server_opcode(OP_SRV_FRIEND_STATUS)) {
        std::string name = play_name_text(r.u64());
        int world = static_cast<int>(r.u8());
        if (!r.failed) {
            friends[name] = world;
        }
    } else if (op == server_opcode(OP_SRV_PRIVATE_MESSAGE)) {
        std::string from = play_name_text(r.u64());
        r.u32(); // message id
        if (!r.failed) {
            // The text has no length of its own and runs to the end of the body.
            private_messages.emplace_back(from, chat_text(body, r.pos, body.size() - r.pos));
        }
    }
    // Checked once for all the branches that read through r, so a body that ended too early leaves
    // its opcode here for a test to find.
    if (r.failed) {
        malformed.push_back(op);
    }
}

// Reads the player's own position, then one record for each player already in view, then the
// newcomers. Records carry no slot: the i-th belongs to the i-th entry of the previous list, so
// the order of players must be preserved.
void play_client::read_player_movement(const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> payload(body.begin() + 1, body.end());
    bits b{payload};
    x = static_cast<int>(b.get(11));
    y = static_cast<int>(b.get(13));
    b.get(4);
    size_t count = b.get(8);
    // Built apart and assigned at the end, so an early return leaves the old list whole.
    std::vector<play_mob> kept;
    for (size_t i = 0; i < count; i++) {
        if (i >= players.size()) {
            return; // a list the client does not have: stop reading
        }
        play_mob m = players[i];
        // Each test consumes bits, so their order is the format. 0 means unchanged; 1 0 and three
        // bits a step, so 1 0 010 moves by (1, 0); 1 1 and two bits a removal if they are 3,
        // otherwise two more bits follow and the player stays.
        if (b.get(1) == 0) {
            kept.push_back(m);
        } else if (b.get(1) == 0) {
            uint32_t d = b.get(3);
            m.x += STEP_DX[d];
            m.y += STEP_DY[d];
            kept.push_back(m);
        } else if (b.get(2) == 3) {
            // removed from view
        } else {
            b.get(2);
            kept.push_back(m);
        }
    }
    // A newcomer takes 11 + 5 + 5 + 4 + 1 = 26 bits. Asking for more than 24 keeps the padding of
    // the last byte, at most 7 bits, from being read as one.
    while (b.left() > 24) {
        play_mob m;
        m.slot = static_cast<int>(b.get(11));
        int dx = static_cast<int>(b.get(5));
        int dy = static_cast<int>(b.get(5));
        b.get(4);
        b.get(1);
        // Five bits hold a signed offset: 15 stays 15, 16 becomes -16 and 31 becomes -1.
        m.x = x + (dx > 15 ? dx - 32 : dx);
        m.y = y + (dy > 15 ? dy - 32 : dy);
        kept.push_back(m);
    }
    players = kept;
}

// The same record scheme as for players, without a position in front. Newcomers are placed
// relative to x and y, so the player's own movement has to be applied first.
void play_client::read_npc_movement(const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> payload(body.begin() + 1, body.end());
    bits b{payload};
    size_t count = b.get(8);
    std::vector<play_mob> kept;
    for (size_t i = 0; i < count; i++) {
        if (i >= npcs.size()) {
            return;
        }
        play_mob m = npcs[i];
        if (b.get(1) == 0) {
            kept.push_back(m);
        } else if (b.get(1) == 0) {
            uint32_t d = b.get(3);
            m.x += STEP_DX[d];
            m.y += STEP_DY[d];
            kept.push_back(m);
        } else if (b.get(2) == 3) {
            // removed from view
        } else {
            b.get(2);
            kept.push_back(m);
        }
    }
    // An npc newcomer takes 12 + 5 + 5 + 4 + 10 = 36 bits, so leftover padding again falls short.
    while (b.left() > 34) {
        play_mob m;
        m.slot = static_cast<int>(b.get(12));
        int dx = static_cast<int>(b.get(5));
        int dy = static_cast<int>(b.get(5));
        b.get(4);
        m.type = static_cast<int>(b.get(10));
        m.x = x + (dx > 15 ? dx - 32 : dx);
        m.y = y + (dy > 15 ? dy - 32 : dy);
        kept.push_back(m);
    }
    npcs = kept;
}

// Updates follow each other without a length in front, so each kind must be read to its exact size
// even where nothing is kept. An unknown kind ends the reading, as the start of the next update
// cannot be found.
void play_client::read_player_updates(const std::vector<uint8_t>& body)
{
    reader r{body};
    size_t n = r.u16();
    for (size_t i = 0; i < n && !r.failed; i++) {
        int who = static_cast<int>(r.u16());
        uint32_t kind = r.u8();
        switch (kind) {
        case 0:
            r.u16();
            break;
        case 1:
        case 6: {
            size_t len = r.u8();
            // pos is moved by hand here, past the checks in u8, so the length is tested first.
            if (r.pos + len > body.size()) {
                return;
            }
            r.pos += len;
            break;
        }
        case 2: {
            int damage = static_cast<int>(r.u8());
            int left = static_cast<int>(r.u8());
            r.u8();
            // Only the player's own hits are recorded, as damage and the hits left.
            if (who == slot) {
                hits.emplace_back(damage, left);
            }
            break;
        }
        case 3:
        case 4:
            r.u32();
            break;
        case 5: {
            r.u16();
            r.u64(); // name
            size_t worn = r.u8();
            // The worn count is followed by that many bytes and six more, all skipped.
            for (size_t k = 0; k < worn + 6; k++) {
                r.u8();
            }
            break;
        }
        default:
            return;
        }
    }
}

// As with players, an unknown kind ends the reading. Speech is kept without its speaker, and the
// three bytes of kind 2 are skipped.
void play_client::read_npc_updates(const std::vector<uint8_t>& body)
{
    reader r{body};
    size_t n = r.u16();
    for (size_t i = 0; i < n && !r.failed; i++) {
        r.u16();
        uint32_t kind = r.u8();
        if (kind == 1) {
            r.u16();
            size_t len = r.u8();
            if (r.failed || r.pos + len > body.size()) {
                return;
            }
            npc_said.push_back(chat_text(body, r.pos, len));
            r.pos += len;
        } else if (kind == 2) {
            r.u8();
            r.u8();
            r.u8();
        } else {
            return;
        }
    }
}

// Reads the whole inventory into a list of its own and swaps it in only when each record was
// complete, so a short body leaves the old one standing.
void play_client::read_inventory(const std::vector<uint8_t>& body)
{
    reader r{body};
    size_t n = r.u8();
    std::vector<play_item> items;
    const std::vector<bool>& stack = defs_.stackable;
    for (size_t i = 0; i < n && !r.failed; i++) {
        play_item it;
        uint32_t v = r.u16();
        // The low 15 bits are the id and the top bit says worn: 0x8005 is item 5, worn.
        it.id = static_cast<int>(v & 0x7FFF);
        it.worn = (v & 0x8000) != 0;
        // An amount is present only for stackable items. If the definitions disagreed with the
        // server's, the cursor would slip and the records after it would be misread.
        if (static_cast<size_t>(it.id) < stack.size() && stack[static_cast<size_t>(it.id)]) {
            it.amount = r.compact();
        }
        items.push_back(it);
    }
    if (!r.failed) {
        inventory = items;
    }
}
