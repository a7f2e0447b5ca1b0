// The ISAAC generator that scrambles opcode bytes once the cipher is on.
// One state per direction per connection, both seeded with the four words of
// the client's login block.
#pragma once

#include <cstdint>

constexpr int ISAAC_SIZE = 256;

struct isaac {
    uint32_t results[ISAAC_SIZE] = {};   // current output block; the seed before init
    uint32_t count = 0;                  // values of results[] not yet handed out
    uint32_t mem[ISAAC_SIZE] = {};       // internal state
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
};

// Clears the state; with use_seed 1 mixes results[] in as the seed. Ends with
// one isaac_generate and count = 256.
void isaac_init(isaac* state, int use_seed);

// Refills results[] with the next 256 values.
void isaac_generate(isaac* state);

// The next value of the stream.
uint32_t isaac_next(isaac* state);
