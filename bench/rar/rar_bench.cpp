// How fast extractEntry delivers unpacked bytes: the genuine test archives,
// and (with our RAR writer) a few megabytes shaped like the program's media:
// text, vertex data, and 16-bit sound for the multimedia mode. The figure to
// read is bytes_per_second (of output).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/rar_reader.h"

#ifdef KESTRUNE_HAVE_RARPACK
#include "rarpack.h"
#endif

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes readCorpus(const char* name)
{
    std::ifstream in(std::string(KESTRUNE_SOURCE_DIR) + "/tests/data/rar/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void runExtraction(benchmark::State& state, const Bytes& archiveBytes, const char* name)
{
    MediaArchive archive = {archiveBytes.data(), DWORD(archiveBytes.size()), 0};
    DWORD produced = 0;
    for (auto _ : state) {
        BYTE* block = nullptr;
        DWORD size = 0;
        if (!extractEntry(&block, &size, name, &archive, nullptr)) {
            state.SkipWithError("extraction failed");
            return;
        }
        benchmark::DoNotOptimize(block);
        produced = size;
        std::free(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * produced);
    state.counters["unpacked"] = produced;
    state.counters["packed"] = double(archiveBytes.size());
}

void BM_Corpus(benchmark::State& state, const char* file, const char* name)
{
    static std::string lastFile;
    static Bytes bytes;
    if (lastFile != file) {
        bytes = readCorpus(file);
        lastFile = file;
    }
    runExtraction(state, bytes, name);
}

BENCHMARK_CAPTURE(BM_Corpus, p0_stored, "test_v2.rar", "p0.bin");
BENCHMARK_CAPTURE(BM_Corpus, p1_m31, "test_v2.rar", "p1.bin");
BENCHMARK_CAPTURE(BM_Corpus, p3_m33, "test_v2.rar", "p3.bin");
BENCHMARK_CAPTURE(BM_Corpus, p5_m35, "test_v2.rar", "p5.bin");
BENCHMARK_CAPTURE(BM_Corpus, pMM_audio, "test_v2.rar", "pMM.bin");
BENCHMARK_CAPTURE(BM_Corpus, solid_second, "test_v2solid5.rar", "p5_solid.bin");
BENCHMARK_CAPTURE(BM_Corpus, wav_m35, "BoatModernEnglish-regular-unpack20.rar", "BoatModernEnglish.wav");
BENCHMARK_CAPTURE(BM_Corpus, exe_m35, "Rar2.rar", "exe\\test.exe");
BENCHMARK_CAPTURE(BM_Corpus, jpg_m35, "Rar2.rar", "jpg\\test.jpg");

#ifdef KESTRUNE_HAVE_RARPACK

// Deterministic content of roughly the kinds the media archive carries.
Bytes makeText(size_t size)
{
    static const char* const words[] = {"vertex ", "normal ", "texture ", "horse ", "crow ", "meadow ",
                                        "grass ",  "light ",  "0.125 ",   "-3.5 ",  "\n",     "frame "};
    Bytes out;
    uint32_t seed = 7;
    while (out.size() < size) {
        seed = seed * 1103515245u + 12345u;
        const char* w = words[(seed >> 16) % 12];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(size);
    return out;
}

Bytes makeVertices(size_t size)
{
    Bytes out;
    uint32_t seed = 11;
    for (int i = 0; out.size() < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        const float v[3] = {std::sin(i * 0.01f) * 40.0f, float((seed >> 20) & 15) * 0.25f, std::cos(i * 0.013f) * 40.0f};
        const uint8_t* p = reinterpret_cast<const uint8_t*>(v);
        out.insert(out.end(), p, p + sizeof(v));
    }
    out.resize(size);
    return out;
}

Bytes makeSound(size_t size)
{
    Bytes out;
    uint32_t seed = 3;
    for (int i = 0; out.size() < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int noise = int((seed >> 16) & 255) - 128;
        const int16_t left = int16_t(std::sin(i * 0.031) * 9000 + noise * 8);
        const int16_t right = int16_t(std::sin(i * 0.017) * 7000 - noise * 6);
        for (int16_t s : {left, right}) {
            out.push_back(uint8_t(s));
            out.push_back(uint8_t(s >> 8));
        }
    }
    out.resize(size);
    return out;
}

const Bytes& largeArchive()
{
    static Bytes archive;
    if (archive.empty()) {
        std::vector<rarpack::Entry> entries(3);
        entries[0].name = "Data\\text.txt";
        entries[0].data = makeText(3u << 20);
        entries[1].name = "Meshes\\vertices.bin";
        entries[1].data = makeVertices(3u << 20);
        entries[2].name = "Sound\\ambient.raw";
        entries[2].data = makeSound(2u << 20);
        rarpack::ArchiveOptions options;
        options.method = 0x33;
        options.audio = rarpack::AudioMode::Auto;
        archive = rarpack::writeArchive(entries, options);
    }
    return archive;
}

void BM_Large(benchmark::State& state, const char* name) { runExtraction(state, largeArchive(), name); }

BENCHMARK_CAPTURE(BM_Large, text_3MiB, "Data/text.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Large, vertices_3MiB, "Meshes/vertices.bin")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Large, sound_2MiB, "Sound/ambient.raw")->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
