// A bare client record for the menu and walking tests: no window, no
// archives, an open walking grid, a scene whose picks the test sets, and a
// stream over a socket pair whose other end the test reads back frame by
// frame. Definitions are put into game_data by the test itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "fenclient.h"
#include "game_character.h"
#include "game_data.h"
#include "model.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "scene.h"
#include "ui/menu.h"
#include "world.h"

using bytes = std::vector<uint8_t>;

// A message body as the server reads it: the opcode, then the payload.
struct body_writer {
    bytes b;
    explicit body_writer(int opcode) { b.push_back(static_cast<uint8_t>(opcode)); }
    body_writer& u8(int v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    body_writer& u16(int v) { return u8(v >> 8).u8(v); }
};

struct bare_client {
    std::unique_ptr<fenclient> record = std::make_unique<fenclient>();
    fenclient* fen = record.get();
    int peer = -1;
    bytes pending;
    static constexpr int BILLBOARDS = 64;
    game_model billboards;                  // the scene's billboard model; owns its tags

    bare_client()
    {
        fen->options = new options{};
        options_new(fen->options);
        fen->world = new world;
        fen->scene = new scene;
        fen->scene->sprite_model = &billboards;
        billboards.face_tag = static_cast<int32_t*>(std::calloc(BILLBOARDS, sizeof(int32_t)));
        billboards.face_count = BILLBOARDS;
        fen->selected_item = -1;
        fen->selected_spell = -1;
        fenclient_menu_reserve(fen, MENU_START_CAPACITY);
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            fen->packet_stream = new packet_stream;
            packet_stream_adopt(fen->packet_stream, fds[0]);
            peer = fds[1];
        }
    }
    ~bare_client()
    {
        fenclient_free_characters(fen);
        if (peer >= 0)
            ::close(peer);
    }
    bare_client(const bare_client&) = delete;
    bare_client& operator=(const bare_client&) = delete;

    void open_grid()
    {
        for (auto& col : fen->world->collision_flags)
            for (int32_t& f : col)
                f = 0;
    }
    // Every tile blocked but the listed ones.
    void only_open(const std::vector<std::pair<int, int>>& tiles)
    {
        for (auto& col : fen->world->collision_flags)
            for (int32_t& f : col)
                f = WORLD_BLOCKED;
        for (auto [x, y] : tiles)
            fen->world->collision_flags[x][y] = 0;
    }

    // The frames the client wrote since the last call, bodies opcode first.
    std::vector<bytes> sent()
    {
        packet_stream_flush(fen->packet_stream, 0);
        uint8_t buf[4096];
        for (;;) {
            const ssize_t r = ::recv(peer, buf, sizeof buf, MSG_DONTWAIT);
            if (r <= 0)
                break;
            pending.insert(pending.end(), buf, buf + r);
        }
        std::vector<bytes> out;
        size_t at = 0;
        while (at < pending.size()) {
            size_t len = pending[at];
            size_t head = 1;
            if (len >= 160) {
                if (at + 1 >= pending.size())
                    break;
                len = (len - 160) * 256 + pending[at + 1];
                head = 2;
            }
            if (at + head + len > pending.size())
                break;
            const uint8_t* p = pending.data() + at + head;
            bytes body;
            if (head == 1 && len > 0) {
                body.assign(p + 1, p + len);
                body.push_back(p[0]);
            } else {
                body.assign(p, p + len);
            }
            at += head + len;
            out.push_back(std::move(body));
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
        return out;
    }
};

// Definitions the picks name: NPC 0 an attackable guard, 1 a shopkeeper
// with a command, 2 a chicken that cannot be fought; object 0 a tree, 1 a
// door-like object that is walked to; wall object 0 a door; items 0 and 1;
// spells of each target kind.
struct menu_definitions {
    static char* text(const char* s) { return strdup(s); }   // game_data_free frees them
    menu_definitions()
    {
        game_data.npcs.assign(3, npc_definition{});
        game_data.npc_count = 3;
        game_data.npcs[0].name = text("Guard");
        game_data.npcs[0].command = text("");
        game_data.npcs[0].description = text("He guards the gate");
        game_data.npcs[0].attackable = 1;
        for (uint8_t& l : game_data.npcs[0].combat_levels)
            l = 20;                         // level 20
        game_data.npcs[1].name = text("Shopkeeper");
        game_data.npcs[1].command = text("Trade");
        game_data.npcs[2].name = text("Town crier");
        game_data.npcs[2].command = text("");
        game_data.objects.assign(2, object_definition{});
        game_data.object_count = 2;
        game_data.objects[0].name = text("Tree");
        game_data.objects[0].command1 = text("Chop");
        game_data.objects[0].command2 = text("Examine");
        game_data.objects[0].description = text("A tall tree");
        game_data.objects[1].name = text("Signpost");
        game_data.objects[1].command1 = text("WalkTo");
        game_data.objects[1].command2 = text("examine");
        game_data.wall_objects.assign(1, wall_object_definition{});
        game_data.wall_object_count = 1;
        game_data.wall_objects[0].name = text("Door");
        game_data.wall_objects[0].command1 = text("Open");
        game_data.wall_objects[0].command2 = text("Close");
        game_data.wall_objects[0].description = text("A wooden door");
        game_data.items.assign(2, item_definition{});
        game_data.item_count = 2;
        game_data.items[0].name = text("Bones");
        game_data.items[0].description = text("Ew it's a pile of bones");
        game_data.items[1].name = text("Knife");
        game_data.items[1].description = text("A sharp knife");
        game_data.spells.assign(7, spell_definition{});
        game_data.spell_count = 7;
        for (int i = 0; i < 7; ++i) {
            game_data.spells[static_cast<size_t>(i)].type = static_cast<uint8_t>(i);
            game_data.spells[static_cast<size_t>(i)].name = text(("Spell" + std::to_string(i)).c_str());
        }
    }
    ~menu_definitions() { game_data_free(); }
};

