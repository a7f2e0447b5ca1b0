// Cost of the per-login RSA decryption and of the per-message ISAAC value.
#include <benchmark/benchmark.h>

#include <vector>

#include "protocol/isaac.h"
#include "protocol/rsa.h"

namespace {

// Measures three separate costs: decrypting one block with a private key, generating a key pair,
// and drawing one ISAAC value. Setup runs before each timing loop, so only the call inside it is
// timed. For decryption, a new key pair is read into two keys, and the public one encrypts the
// block once to give the private one its input.
void BM_rsa_decrypt_login_block(benchmark::State& state)
{
    rsa_key_text text;
    if (rsa_generate_key(RSA_CLIENT_MODULUS_BITS, &text) != 0) {
        state.SkipWithError("key generation failed");
        return;
    }
    rsa_key_ptr pub = rsa_key_new();
    rsa_key_ptr priv = rsa_key_new();
    if (rsa_key_read(pub.get(), text.public_exponent.c_str(), text.modulus.c_str()) != 0 ||
        rsa_key_read(priv.get(), text.private_exponent.c_str(), text.modulus.c_str()) != 0) {
        state.SkipWithError("key read failed");
        return;
    }
    std::vector<uint8_t> block(63, 'x');
    block[0] = 10;
    uint8_t cipher[64];
    int clen = rsa_crypt(pub.get(), block.data(), block.size(), cipher, sizeof(cipher));
    uint8_t plain[RSA_MAX_BLOCK];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            rsa_crypt(priv.get(), cipher, static_cast<size_t>(clen), plain, sizeof(plain)));
    }
}
BENCHMARK(BM_rsa_decrypt_login_block);

void BM_rsa_generate_key(benchmark::State& state)
{
    rsa_key_text text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rsa_generate_key(RSA_CLIENT_MODULUS_BITS, &text));
    }
}
BENCHMARK(BM_rsa_generate_key)->Unit(benchmark::kMillisecond);

void BM_isaac_next(benchmark::State& state)
{
    // One generator runs through the whole loop, so its state advances and seeding stays out of
    // the figure.
    isaac s;
    isaac_init(&s, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(isaac_next(&s));
    }
}
BENCHMARK(BM_isaac_next);

} // namespace

BENCHMARK_MAIN();
