// Speed of the RAR 2.0 writer in bytes per second of input.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "rarpack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a plaintext sample from the source tree. A missing file gives an empty vector, which
// compress reports as missing input.
Bytes corpus(const char* name)
{
    std::ifstream in(std::string(KESTRUNE_SOURCE_DIR) + "/tests/data/rar/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 4 MiB of mixed content: word text, a smooth two-channel wave, random bytes.
const Bytes& generated()
{
    // Built once on first use from a fixed seed, so every run compresses the same 4 MiB.
    static const Bytes data = [] {
        static const char* words[] = {"vertex", "shader", "texture", "horse", "meadow", "light",
                                      "the",    "of",     "and",     "\r\n",  "0.25",   "1024"};
        std::mt19937 rng(1);
        Bytes b;
        while (b.size() < (4u << 20)) {
            const int kind = int(rng() % 3);
            // Each block of 65536 steps is one kind. Words add a word and a space per step. The
            // wave adds 2 bytes per step: a sine around 128 with small noise, then i >> 7, which
            // wraps past 255. Random bytes fill only the first 8192 steps, 8 KiB.
            for (int i = 0; i < 65536; ++i) {
                if (kind == 0) {
                    for (const char* w = words[rng() % 12]; *w; ++w)
                        b.push_back(uint8_t(*w));
                    b.push_back(' ');
                } else if (kind == 1) {
                    b.push_back(uint8_t(128 + 90 * std::sin(i * 0.013) + rng() % 5));
                    b.push_back(uint8_t(i >> 7));
                } else if (i < 8192) {
                    b.push_back(uint8_t(rng()));
                }
            }
        }
        // Trims the last block's overshoot so the input is exactly 4 MiB.
        b.resize(4u << 20);
        return b;
    }();
    return data;
}

void compress(benchmark::State& state, const Bytes& data, int level, rarpack::AudioMode audio)
{
    if (data.empty()) {
        state.SkipWithError("input missing");
        return;
    }
    rarpack::EncoderParams p;
    p.level = level;
    p.audio = audio;
    size_t packed = 0;
    for (auto _ : state) {
        // A new encoder each iteration, so no state carries from one run to the next.
        rarpack::Rar20Encoder enc(p);
        // packed keeps the size from the last run, reported below.
        packed = enc.encode(data.data(), data.size()).size();
        benchmark::DoNotOptimize(packed);
    }
    // Rate in input bytes, iterations times the uncompressed size.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["packed"] = double(packed);
}

void BM_Etalon(benchmark::State& s)
{
    static const Bytes d = corpus("etalon.bin.plaintext");
    compress(s, d, int(s.range(0)), rarpack::AudioMode::Auto);
}
void BM_WavLz(benchmark::State& s)
{
    // The same WAV with audio mode Off here and Auto in BM_WavAudio, so the two runs compare with
    // and without audio mode.
    static const Bytes d = corpus("BoatModernEnglish.wav.plaintext");
    compress(s, d, int(s.range(0)), rarpack::AudioMode::Off);
}
void BM_WavAudio(benchmark::State& s)
{
    static const Bytes d = corpus("BoatModernEnglish.wav.plaintext");
    compress(s, d, int(s.range(0)), rarpack::AudioMode::Auto);
}
void BM_Generated4MiB(benchmark::State& s) { compress(s, generated(), int(s.range(0)), rarpack::AudioMode::Auto); }

BENCHMARK(BM_Etalon)->Arg(1)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavLz)->Arg(1)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavAudio)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
// Each level of the generated input is timed over a single iteration.
BENCHMARK(BM_Generated4MiB)->Arg(1)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
