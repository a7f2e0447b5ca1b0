// A small world in g_server for movement and view tests: an empty collision
// grid, no zones, a few definitions, and players and NPCs placed straight
// into their slots. Everything is put back when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "npc.h"
#include "player.h"
#include "queued_messages.h"
#include "server.h"
#include "slot_players.h"

// NPC types of the fixture: a harmless one, one that fights back (and so
// stands in the way of players) and a second harmless one for type changes.
enum : uint16_t { NPC_CHICKEN, NPC_GUARD, NPC_COW, NPC_TYPE_COUNT };

// Loc and bound numbers of the fixture.
enum : uint16_t { LOC_TREE, LOC_TABLE, LOC_OLD_A = 197, LOC_TYPE_COUNT = 220 };
enum : uint16_t { BOUND_DOOR_SHUT, BOUND_DOOR_OPEN, BOUND_WALL, BOUND_TYPE_COUNT };

class world_fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A logged-in player in the slot, in its zone; revision 204 by default.
    player* add_player(int slot, int x, int y, uint8_t revision = 204);
    // An NPC of the type in the slot, in its zone.
    npc* add_npc(int slot, int x, int y, uint16_t type = NPC_CHICKEN);
    // Frees the slot's player as the tick would, leaving its stale zone entry.
    void remove_player(int slot);
    // Puts a player on a tile at once (zones follow), as a walk would.
    void place(player* p, int x, int y);

    // Queues a chat line in both encodings.
    static void set_chat(mob* m, const std::vector<uint8_t>& words, const std::vector<uint8_t>& packed);

    // The tick's own reset phase for the records placed here, as the tick
    // ends; then the next tick begins.
    void end_tick();

    // The message bodies queued for the player, in order, opcode first;
    // the output buffer is emptied.
    static std::vector<std::vector<uint8_t>> take_frames(player* p);
    // The body of the one queued message with this opcode, or empty.
    static std::vector<uint8_t> take_message(player* p, uint8_t opcode);

    // What the player was told, in order: chat-box lines and sounds. The
    // output buffer is emptied.
    struct told {
        std::vector<std::string> messages;
        std::vector<std::string> sounds;
        std::vector<uint8_t> opcodes;    // of every message queued
        bool said(const std::string& text) const;
        bool heard(const std::string& sound) const;
    };
    static told take_told(player* p);

    slot_players players_;
    std::vector<std::unique_ptr<npc>> npcs_;
};

// Reads bit fields most significant bit first, as the client does.
struct bit_reader {
    const std::vector<uint8_t>& data;
    size_t bit = 0;

    uint32_t get(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++, bit++) {
            size_t byte = bit / 8;
            uint32_t b = byte < data.size() ? (data[byte] >> (7 - bit % 8)) & 1u : 0u;
            v = v << 1 | b;
        }
        return v;
    }
    // A signed field of n bits (two's complement).
    int sget(int n)
    {
        uint32_t v = get(n);
        return (v & (1u << (n - 1))) ? static_cast<int>(v) - (1 << n) : static_cast<int>(v);
    }
    size_t left() const { return data.size() * 8 - bit; }
};
