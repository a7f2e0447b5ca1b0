// A bare client record for the menu and walking tests: no window, no
// archives, an open walking grid, a scene whose picks the test sets, and a
// stream over a socket pair whose other end the test reads back frame by
// frame. Definitions are put into game_data by the test itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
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
