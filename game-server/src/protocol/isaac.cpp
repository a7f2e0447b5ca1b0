#include "protocol/isaac.h"

namespace {

constexpr uint32_t GOLDEN_RATIO = 0x9e3779b9;

// The initialiser's scramble of its eight words.
void mix(uint32_t w[8])
{
    w[0] ^= w[1] << 11; w[3] += w[0]; w[1] += w[2];
    w[1] ^= w[2] >> 2;  w[4] += w[1]; w[2] += w[3];
    w[2] ^= w[3] << 8;  w[5] += w[2]; w[3] += w[4];
    w[3] ^= w[4] >> 16; w[6] += w[3]; w[4] += w[5];
    w[4] ^= w[5] << 10; w[7] += w[4]; w[5] += w[6];
    w[5] ^= w[6] >> 4;  w[0] += w[5]; w[6] += w[7];
    w[6] ^= w[7] << 8;  w[1] += w[6]; w[7] += w[0];
    w[7] ^= w[0] >> 9;  w[2] += w[7]; w[0] += w[1];
}

// One pass over src in steps of eight words, each step added into the
// mixing words and the mixed words stored into mem.
void seed_pass(isaac* state, const uint32_t* src, uint32_t w[8])
{
    for (int i = 0; i < ISAAC_SIZE; i += 8) {
        for (int j = 0; j < 8; j++) {
            w[j] += src[i + j];
        }
        mix(w);
        for (int j = 0; j < 8; j++) {
            state->mem[i + j] = w[j];
        }
    }
}

} // namespace

void isaac_init(isaac* state, int use_seed)
{
    state->a = 0;
    state->b = 0;
    state->c = 0;
    uint32_t w[8];
    for (uint32_t& word : w) {
        word = GOLDEN_RATIO;
    }
    for (int i = 0; i < 4; i++) {
        mix(w);
    }
    if (use_seed == 1) {
        // Two passes, the seed first, then mem, so every seed word reaches
        // every word of the state.
        seed_pass(state, state->results, w);
        seed_pass(state, state->mem, w);
    } else {
        for (int i = 0; i < ISAAC_SIZE; i += 8) {
            mix(w);
            for (int j = 0; j < 8; j++) {
                state->mem[i + j] = w[j];
            }
        }
    }
    isaac_generate(state);
    state->count = ISAAC_SIZE;
}

// 256 steps over mem; the shift of a cycles through left 13, right 6,
// left 2 and right 16, and each step writes one result.
void isaac_generate(isaac* state)
{
    uint32_t* mem = state->mem;
    uint32_t a = state->a;
    uint32_t b = state->b + ++state->c;
    for (int i = 0; i < ISAAC_SIZE; i++) {
        switch (i & 3) {
        case 0: a ^= a << 13; break;
        case 1: a ^= a >> 6; break;
        case 2: a ^= a << 2; break;
        default: a ^= a >> 16; break;
        }
        uint32_t x = mem[i];
        a += mem[(i + ISAAC_SIZE / 2) % ISAAC_SIZE];
        uint32_t y = mem[(x >> 2) % ISAAC_SIZE] + a + b;
        mem[i] = y;
        b = mem[(y >> 10) % ISAAC_SIZE] + x;
        state->results[i] = b;
    }
    state->a = a;
    state->b = b;
}

uint32_t isaac_next(isaac* state)
{
    if (state->count == 0 || state->count > ISAAC_SIZE) {
        isaac_generate(state);
        state->count = ISAAC_SIZE;
    }
    return state->results[--state->count];
}
