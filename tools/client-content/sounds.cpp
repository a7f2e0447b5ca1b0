// sounds1.mem: the sound effects, synthesised from world/client/sounds.txt
// into 8 kHz G.711 mu-law bytes, one "NAME.pcm" entry each.
#include <cmath>
#include <fstream>
#include <sstream>

#include "defs.h"
#include "draw.h"

namespace {

// Samples per second: a part of 250 ms becomes 250 * 8000 / 1000 = 2000 samples, and MAX_SAMPLES
// allows 6.4 seconds.
constexpr int RATE = 8000;
constexpr int MAX_SAMPLES = 51200;        // what the game plays of one sound

// G.711 mu-law of a 16-bit sample.
uint8_t ulaw_encode(int s)
{
    int sign = s < 0 ? 0x80 : 0;
    // The clip keeps the biased magnitude at or below 32767, so its top bit is never above 0x4000,
    // where the search for the exponent starts. The bias of 132 puts a bit at 0x80 or higher, so
    // the search always ends on a set bit.
    int m = std::min(std::abs(s), 32635) + 132;
    int exponent = 7;
    for (int mask = 0x4000; (m & mask) == 0 && exponent > 0; mask >>= 1) {
        exponent--;
    }
    int mantissa = (m >> (exponent + 3)) & 15;
    // The byte goes out inverted. For s = 1000, m is 1132, whose top bit 0x400 gives exponent 3
    // and mantissa 1: 0x31 becomes 0xCE. Silence becomes 0xFF.
    return uint8_t(~(sign | exponent << 4 | mantissa));
}

// Appends one part of a sound; false when it does not read.
bool synth_part(const std::string& text, art_rng& rng, std::vector<double>* out)
{
    std::istringstream in(text);
    std::string kind;
    in >> kind;
    // These defaults hold when a part leaves out its optional trailing words.
    double f0 = 0, f1 = 0, ms = 0, vol = 60, smooth = 1;
    std::string wave = "sine";
    if (kind == "tone") {
        if (!(in >> f0 >> f1 >> ms)) {
            return false;
        }
        in >> wave >> vol;
    } else if (kind == "noise") {
        if (!(in >> ms)) {
            return false;
        }
        in >> vol >> smooth;
    } else if (kind == "rest") {
        if (!(in >> ms)) {
            return false;
        }
        vol = 0;
    } else {
        // An empty part has no kind and ends here too, so "a;;b" is refused.
        return false;
    }
    int n = int(ms * RATE / 1000);
    double phase = 0, low = 0;
    for (int i = 0; i < n; i++) {
        double t = double(i) / std::max(1, n - 1);
        // Fades in over 40 samples (5 ms) and out over the last 80 (10 ms), so joined parts meet
        // near silence and do not click.
        double env = std::min({1.0, i / 40.0, (n - i) / 80.0});
        double v = 0;
        if (kind == "tone") {
            // Phase is summed in cycles, so a sweep from f0 to f1 bends the pitch without a jump
            // in the wave.
            phase += (f0 + (f1 - f0) * t) / RATE;
            double p = phase - std::floor(phase);
            v = wave == "square" ? (p < 0.5 ? 1 : -1)
                : wave == "saw"  ? 2 * p - 1
                : wave == "tri"  ? 1 - 4 * std::fabs(p - 0.5)
                                 : std::sin(2 * 3.14159265358979 * p);
        } else if (kind == "noise") {
            // A one-pole low-pass: smooth = 1 passes the raw noise, larger values dull it. The
            // next line makes up part of the lost loudness, by 3 times at most.
            low += (rng.unit() * 2 - 1 - low) / std::max(1.0, smooth);
            v = low * std::min(3.0, std::sqrt(smooth));
            env *= 1 - t * 0.7;
        }
        out->push_back(v * env * vol / 100.0);
    }
    return true;
}

} // namespace

bool build_sounds(const build_context& c)
{
    std::string path = c.world_dir + "/client/sounds.txt";
    std::ifstream in(path);
    if (!in) {
        content_fail({path, 0}, "cannot read the sounds");
        return false;
    }
    archive_items a;
    std::string text;
    int line = 0;
    bool ok = true;
    while (std::getline(in, text)) {
        line++;
        size_t hash = text.find('#');
        if (hash != std::string::npos) {
            text.resize(hash);
        }
        std::istringstream ss(text);
        std::string name;
        if (!(ss >> name)) {
            continue;
        }
        std::string rest;
        std::getline(ss, rest);
        // Seeding by line number makes a noise come out the same on every build, but moving the
        // line in the text changes it.
        art_rng rng(uint32_t(line) * 7919u + 17u);
        std::vector<double> samples;
        std::stringstream parts(rest);
        std::string part;
        while (std::getline(parts, part, ';')) {
            // A bad part does not end the loop, so one run reports every bad part of the line.
            if (!synth_part(part, rng, &samples)) {
                content_fail({path, line}, "a part does not read: \"%s\"", part.c_str());
                ok = false;
            }
        }
        if (samples.empty() || samples.size() > size_t(MAX_SAMPLES)) {
            content_fail({path, line}, "sound %s has %zu samples; it needs 1 to %d", name.c_str(), samples.size(),
                         MAX_SAMPLES);
            ok = false;
            continue;
        }
        std::vector<uint8_t> bytes;
        for (double v : samples) {
            // Loud sums are clamped first; full scale is then 32000, below the encoder's own clip.
            bytes.push_back(ulaw_encode(int(std::lround(std::clamp(v, -1.0, 1.0) * 32000))));
        }
        archive_add(&a, name + ".pcm", std::move(bytes), {path, line});
    }
    return ok && archive_write(a, c.out_dir + "/sounds1.mem", true, false);
}
