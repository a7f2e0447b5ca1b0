// Inputs of the client's dispatch fuzz target: server messages (opcode
// first) as the target reads them, the opening every run starts with, and a
// valid message of every server message kind on the sample world, each with
// the messages before it that give it something to act on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using fuzz_body = std::vector<uint8_t>;

constexpr int FUZZ_START_X = 120;             // the sample world's crossroads, server tiles
constexpr int FUZZ_START_Y = 456;
constexpr int FUZZ_PLAYER_INDEX = 7;          // the local player's server index
constexpr size_t FUZZ_DISPATCH_MESSAGES = 8;  // messages a run applies at most

// A body framed as the server frames it: [L] [last byte] [the rest] below
// 160 bytes, else [(L >> 8) + 160] [L & 255] [body].
std::vector<uint8_t> fuzz_frame(const fuzz_body& body);

// The target's input: each body after its 16-bit length.
std::vector<uint8_t> fuzz_dispatch_input(const std::vector<fuzz_body>& bodies);

// The world info and the first movement that place the local player at the
// crossroads; every run applies them before its input.
std::vector<fuzz_body> fuzz_dispatch_opening();

// One input per server message kind, named after the kind.
std::map<std::string, std::vector<uint8_t>> fuzz_dispatch_seeds();
