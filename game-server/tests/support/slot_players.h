// Logged-in player records placed straight into g_server's slots, for tests
// that drive a module on real players without a connection. The records are
// owned here, and no slot is left pointing at one once it is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct player;

class slot_players {
public:
    slot_players() = default;
    slot_players(const slot_players&) = delete;
    slot_players& operator=(const slot_players&) = delete;
    ~slot_players();

    // A logged-in player of the name and revision in the slot, its mob's id
    // the slot; the high-water mark is raised to cover it.
    player* add(int slot, uint64_t username, uint8_t revision);
    // A player as add gives it, in the slot at the high-water mark.
    player* add_next(uint64_t username, uint8_t revision);
    // Frees the slot's record (if it is one of these) and empties the slot.
    void remove(int slot);
    // Gives up the slot's record, which stays in its slot, for a test that
    // lets the tick free it.
    void release(int slot);
    // Empties every player slot of g_server and its high-water mark, and
    // frees the records.
    void clear();

    // Every record placed and not yet removed, in the order of adding:
    // for (const auto& p : players) ...
    auto begin() const { return owned_.begin(); }
    auto end() const { return owned_.end(); }
    size_t size() const { return owned_.size(); }

private:
    std::vector<std::unique_ptr<player>> owned_;
};
