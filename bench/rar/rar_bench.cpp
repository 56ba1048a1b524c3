// How fast extractEntry delivers unpacked bytes: the genuine test archives,
// and (made by our RAR writer) a few megabytes shaped like the program's media:
// text, vertex data, and 16-bit sound for the multimedia mode. The figure to
// read is bytes_per_second (of output).
//
// The Versus cases put our reader beside UnRAR (`unrar-nonfree p`) on two
// large archives that the writer makes at start-up in a scratch folder: about
// 40 MB of binary-like data and 13 MB of text. Both sides are timed by the
// processor time they use (ours: this process around extractEntry; UnRAR's:
// the child's user and system time), which a busy machine disturbs far less
// than the wall clock. "MB" is that rate in 10^6 bytes per second, wall_MB/s
// the same by the wall clock.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "media/rar_reader.h"
#include "rarpack.h"
#include "scratch_dir.h"

namespace {

// Whole files and archive contents are held as byte vectors.
typedef std::vector<uint8_t> Bytes;

// Reads a test archive from the source tree. A missing file yields an empty vector, which
// extractEntry is then given.
Bytes readCorpus(const char* name)
{
    std::ifstream in(std::string(KESTRUNE_SOURCE_DIR) + "/tests/data/rar/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Wraps the bytes in a MediaArchive and extracts one entry per iteration. The block is freed with
// std::free inside the timed loop, so freeing counts in the time. Throughput is iterations times
// the unpacked size of the last run; the first failure marks the benchmark as an error and stops
// it.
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
    // Caches the last file read, so captures that share an archive and run one after another read
    // it once. Switching files replaces the cache.
    static std::string lastFile;
    static Bytes bytes;
    if (lastFile != file) {
        bytes = readCorpus(file);
        lastFile = file;
    }
    runExtraction(state, bytes, name);
}

// The captures sharing test_v2.rar are listed together so the cache above reads that file once.
BENCHMARK_CAPTURE(BM_Corpus, p0_stored, "test_v2.rar", "p0.bin");
BENCHMARK_CAPTURE(BM_Corpus, p1_m31, "test_v2.rar", "p1.bin");
BENCHMARK_CAPTURE(BM_Corpus, p3_m33, "test_v2.rar", "p3.bin");
BENCHMARK_CAPTURE(BM_Corpus, p5_m35, "test_v2.rar", "p5.bin");
BENCHMARK_CAPTURE(BM_Corpus, pMM_audio, "test_v2.rar", "pMM.bin");
BENCHMARK_CAPTURE(BM_Corpus, solid_second, "test_v2solid5.rar", "p5_solid.bin");
BENCHMARK_CAPTURE(BM_Corpus, wav_m35, "BoatModernEnglish-regular-unpack20.rar", "BoatModernEnglish.wav");
BENCHMARK_CAPTURE(BM_Corpus, exe_m35, "Rar2.rar", "exe\\test.exe");
BENCHMARK_CAPTURE(BM_Corpus, jpg_m35, "Rar2.rar", "jpg\\test.jpg");

// Deterministic content of roughly the kinds the media archive carries.
Bytes makeText(size_t size)
{
    static const char* const words[] = {"vertex ", "normal ", "texture ", "horse ", "crow ", "meadow ",
                                        "grass ",  "light ",  "0.125 ",   "-3.5 ",  "\n",    "frame "};
    Bytes out;
    uint32_t seed = 7;
    // Each step advances the ANSI C rand constants and uses bits 16 and up, since the low bits of
    // this generator repeat with short periods; (seed >> 16) % 12 picks one of the 12 words.
    while (out.size() < size) {
        seed = seed * 1103515245u + 12345u;
        const char* w = words[(seed >> 16) % 12];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    // Trims the last word so the result is exactly size bytes.
    out.resize(size);
    return out;
}

Bytes makeVertices(size_t size)
{
    Bytes out;
    uint32_t seed = 11;
    for (int i = 0; out.size() < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        // 12 bytes per vertex in host byte order. The middle value takes 4 random bits times 0.25,
        // giving 0 to 3.75, and the outer two trace smooth curves of radius 40.
        const float v[3] = {std::sin(i * 0.01f) * 40.0f, float((seed >> 20) & 15) * 0.25f,
                            std::cos(i * 0.013f) * 40.0f};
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
        // noise lies in -128..127. Left peaks at 9000 + 1024 and right at 7000 + 768, both within
        // int16.
        const int noise = int((seed >> 16) & 255) - 128;
        const int16_t left = int16_t(std::sin(i * 0.031) * 9000 + noise * 8);
        const int16_t right = int16_t(std::sin(i * 0.017) * 7000 - noise * 6);
        for (int16_t s : {left, right}) {
            // Interleaved stereo, each sample low byte first.
            out.push_back(uint8_t(s));
            out.push_back(uint8_t(s >> 8));
        }
    }
    out.resize(size);
    return out;
}

const Bytes& largeArchive()
{
    // Built on the first call and returned by reference from then on. If writeArchive returned
    // nothing, the next call builds it again.
    static Bytes archive;
    if (archive.empty()) {
        std::vector<rarpack::Entry> entries(3);
        entries[0].name = "Data\\text.txt";
        // 3 MiB of text, 3 MiB of vertices and 2 MiB of sound.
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

// The three captures each extract one entry from the same cached archive.
void BM_Large(benchmark::State& state, const char* name) { runExtraction(state, largeArchive(), name); }

BENCHMARK_CAPTURE(BM_Large, text_3MiB, "Data/text.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Large, vertices_3MiB, "Meshes/vertices.bin")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Large, sound_2MiB, "Sound/ambient.raw")->Unit(benchmark::kMillisecond);

// --- ours against UnRAR -------------------------------------------------------

uint32_t nextRandom(uint32_t& seed)
{
    // The same generator as above; it returns bits 16 to 31, a value in 0..65535.
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
}

void appendLe(Bytes& out, uint32_t value, int width)
{
    // Writes the low width bytes of value, least significant first.
    for (int i = 0; i < width; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Something like a program file with its data: runs of machine-code-like
// instruction patterns with varying operands, float tables, offset tables,
// strings, zero padding, and now and then 16-bit sound, in 16 KiB pieces.
Bytes makeBinary(size_t size)
{
    // A fixed seed, so every run builds identical data and the archive sizes compare across runs.
    uint32_t seed = 29;
    // A fixed set of "instructions" of 1 to 7 bytes, some used far more often.
    std::vector<Bytes> instructions(200);
    for (Bytes& in : instructions) {
        // Each instruction is 1 to 7 random bytes.
        in.resize(1 + nextRandom(seed) % 7);
        for (uint8_t& b : in)
            b = uint8_t(nextRandom(seed));
    }
    const Bytes sound = makeSound(1u << 20);
    const Bytes text = makeText(1u << 20);
    Bytes out;
    // A piece can overrun its 16 KiB end by one instruction and operand; the 64 KiB of slack
    // covers that before the final trim.
    out.reserve(size + (1u << 16));
    uint32_t offset = 0x401000;
    while (out.size() < size) {
        const size_t end = out.size() + (16u << 10);
        // Out of 16 kinds: 8 are code, 3 float tables, 2 offset tables, 1 text, 1 zeros and 1
        // sound.
        const uint32_t kind = nextRandom(seed) % 16;
        if (kind < 8) {
            while (out.size() < end) {
                const uint32_t r = nextRandom(seed);
                // When the low byte is below 192 (three times in four), one of the first 24
                // instructions is chosen; otherwise any of the 200.
                const Bytes& in = instructions[(r & 0xFF) < 192 ? r % 24 : r % instructions.size()];
                out.insert(out.end(), in.begin(), in.end());
                // Operand by (r >> 8) % 4: 0 adds a 4-byte value below 4096, 1 adds one byte below
                // 64, and 2 or 3 add none.
                if ((r >> 8) % 4 == 0)
                    appendLe(out, nextRandom(seed) % 4096, 4);
                else if ((r >> 8) % 4 == 1)
                    out.push_back(uint8_t(nextRandom(seed) % 64));
            }
        } else if (kind < 11) {
            for (int i = 0; out.size() < end; ++i) {
                const float v[4] = {std::sin(i * 0.02f) * 12.0f, float(nextRandom(seed) % 256) / 64.0f,
                                    std::cos(i * 0.015f) * 12.0f, float(i % 97) / 97.0f};
                const uint8_t* p = reinterpret_cast<const uint8_t*>(v);
                out.insert(out.end(), p, p + sizeof(v));
            }
        } else if (kind < 13) {
            while (out.size() < end) {
                // Offsets only grow, by 4 to 63 each step starting at 0x401000, like a table of
                // addresses.
                offset += 4 + nextRandom(seed) % 60;
                appendLe(out, offset, 4);
            }
        } else if (kind < 14) {
            // The multiple of 16 is reduced modulo the text size minus 16 KiB, so the copied 16
            // KiB always stays inside the text. The largest value, 65535 × 16 = 1,048,560, is
            // still below 1 MiB.
            const size_t from = nextRandom(seed) * 16 % (text.size() - (16u << 10));
            out.insert(out.end(), text.begin() + from, text.begin() + from + (16u << 10));
        } else if (kind < 15) {
            out.resize(end, 0);
        } else {
            // A multiple of 4, reduced modulo a multiple of 4, stays a multiple of 4, so the slice
            // starts on a whole stereo sample.
            const size_t from = nextRandom(seed) * 4 % (sound.size() - (16u << 10));
            out.insert(out.end(), sound.begin() + from, sound.begin() + from + (16u << 10));
        }
    }
    out.resize(size);
    return out;
}

// Prose from a vocabulary of a few thousand made-up words, short ones more
// often, with punctuation and line breaks.
Bytes makeProse(size_t size)
{
    uint32_t seed = 41;
    std::vector<std::string> words(4000);
    for (size_t i = 0; i < words.size(); ++i) {
        // The first 100 words are 1 to 4 letters long and the rest 3 to 11, so the most frequent
        // words are the short ones.
        const size_t length = 1 + (i < 100 ? nextRandom(seed) % 4 : 2 + nextRandom(seed) % 9);
        for (size_t k = 0; k < length; ++k)
            words[i] += char('a' + (k % 2 ? "aeiouy"[nextRandom(seed) % 6] - 'a' : nextRandom(seed) % 26));
    }
    Bytes out;
    out.reserve(size + 64);
    size_t lineLength = 0;
    bool sentenceStart = true;
    while (out.size() < size) {
        // Rank drawn with a roughly 1/rank frequency.
        const double u = (nextRandom(seed) + 1) / 65537.0;
        // 4000^u is uniform in its logarithm, so rank k is drawn with probability roughly
        // proportional to 1/k. For example, u = 0.5 gives 4000^0.5 ≈ 63.2, which is rank 62. The
        // range is 0 to 3998; the next line still clamps.
        const size_t rank = size_t(std::pow(double(words.size()), u)) - 1;
        std::string w = words[rank < words.size() ? rank : words.size() - 1];
        if (sentenceStart)
            w[0] = char(w[0] - 'a' + 'A');
        sentenceStart = false;
        // One word in 32 ends a sentence, and the next word is capitalised; one in 32 takes a
        // comma.
        const uint32_t p = nextRandom(seed) % 32;
        if (p == 0) {
            w += '.';
            sentenceStart = true;
        } else if (p == 1) {
            w += ',';
        }
        out.insert(out.end(), w.begin(), w.end());
        lineLength += w.size() + 1;
        // The count includes the separator. Once a line passes 72 characters, a newline replaces
        // the space and the count restarts.
        if (lineLength > 72) {
            out.push_back('\n');
            lineLength = 0;
        } else {
            out.push_back(' ');
        }
    }
    out.resize(size);
    return out;
}

// One archive of the comparison: made once per run in the scratch folder.
struct VersusArchive {
    // The file name inside the scratch folder.
    const char* file;
    // The single entry's name, both in the archive and for extraction.
    const char* entryName;
    // Generator for the entry's content, called with size.
    Bytes (*make)(size_t);
    // Unpacked size in bytes, used for the rate counters and to check each extraction.
    size_t size;
    // Empty until versusArchive builds it; it also stays empty if the scratch folder cannot be
    // made.
    Bytes bytes;
    // Empty when the file could not be written; only the UnRAR side needs it.
    std::string path;
};

// 40 MiB of binary-like data at index 0 and 13 MiB of prose at index 1, matching the captures'
// which argument.
VersusArchive versusArchives[] = {
    {"binary.rar", "binary.bin", makeBinary, 40u << 20, {}, {}},
    {"text.rar", "text.txt", makeProse, 13u << 20, {}, {}},
};

// The scratch folder holding the comparison archives; removed at exit.
std::unique_ptr<testsupport::ScratchDir> scratch;

// Builds the archive on first use and writes it into the scratch folder. If the folder cannot be
// created, it returns with bytes still empty, and a later call tries again. If the write fails,
// bytes are kept for our side but path is cleared.
VersusArchive& versusArchive(int which)
{
    VersusArchive& a = versusArchives[which];
    if (a.bytes.empty()) {
        if (!scratch) {
            try {
                scratch = std::make_unique<testsupport::ScratchDir>("rar-bench");
            } catch (const std::exception&) {
                return a;
            }
        }
        std::vector<rarpack::Entry> entries(1);
        entries[0].name = a.entryName;
        entries[0].data = a.make(a.size);
        rarpack::ArchiveOptions options;
        options.method = 0x33;
        options.audio = rarpack::AudioMode::Auto;
        a.bytes = rarpack::writeArchive(entries, options);
        a.path = (*scratch / a.file).string();
        std::ofstream out(a.path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(a.bytes.data()), std::streamsize(a.bytes.size()));
        if (!out)
            a.path.clear();
    }
    return a;
}

double processSeconds()
{
    timespec t;
    // Processor time of all threads of this process, so time spent waiting is not counted.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    // A steady clock, so adjustments to the system time do not disturb the intervals.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void reportRates(benchmark::State& state, const VersusArchive& a, double wall)
{
    // Counts unpacked bytes: iterations times the entry's size.
    const double bytes = double(state.iterations()) * double(a.size);
    state.SetBytesProcessed(int64_t(bytes));
    // With manual timing, kIsRate divides by the summed iteration times, i.e. processor seconds.
    // For example, 10 iterations of 40 MiB (419,430,400 bytes) in 2 s of processor time give
    // 209.7.
    state.counters["MB"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
    // Wall time is summed only around the extraction or the child, so setup does not count. A zero
    // total reports 0 instead of dividing.
    state.counters["wall_MB/s"] = wall > 0 ? bytes / 1e6 / wall : 0;
    state.counters["unpacked"] = double(a.size);
    state.counters["packed"] = double(a.bytes.size());
}

void BM_VersusOurs(benchmark::State& state, int which)
{
    const VersusArchive& a = versusArchive(which);
    MediaArchive archive = {a.bytes.data(), DWORD(a.bytes.size()), 0};
    double wall = 0;
    for (auto _ : state) {
        BYTE* block = nullptr;
        DWORD size = 0;
        // Only extractEntry lies between the two readings; the check and the free below are
        // outside the measured time.
        const double cpu0 = processSeconds();
        const double wall0 = wallSeconds();
        const bool ok = extractEntry(&block, &size, a.entryName, &archive, nullptr);
        const double cpu1 = processSeconds();
        wall += wallSeconds() - wall0;
        state.SetIterationTime(cpu1 - cpu0);
        // A size other than the expected one also counts as failure, so a short output cannot
        // inflate the rate.
        if (!ok || size != a.size) {
            state.SkipWithError("extraction failed");
            return;
        }
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
    reportRates(state, a, wall);
}

// Runs `unrar-nonfree p -inul <archive> <name>` with its output going to
// /dev/null; returns the child's processor seconds, or -1 if it failed.
double runUnrar(const std::string& archivePath, const char* entryName, double& wall)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams go to /dev/null, so the child neither waits for input nor pays to
    // show its output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // argv needs writable char pointers, so the name and path are copied into local strings.
    std::string name = entryName;
    std::string path = archivePath;
    char arg0[] = "unrar-nonfree", arg1[] = "p", arg2[] = "-inul";
    char* argv[] = {arg0, arg1, arg2, &path[0], &name[0], nullptr};
    const double wall0 = wallSeconds();
    pid_t pid = 0;
    // posix_spawnp looks the program up in PATH. The actions are destroyed right after, so both
    // the failure and success paths release them.
    const int spawned = posix_spawnp(&pid, "unrar-nonfree", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage;
    // wait4 reaps this child and fills usage with its own processor times.
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    // Wall time is added only once the child has been reaped.
    wall += wallSeconds() - wall0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    // User plus system time of the child, in seconds.
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 + double(usage.ru_stime.tv_sec) +
           double(usage.ru_stime.tv_usec) * 1e-6;
}

bool haveUnrar()
{
    // Searched once per run and cached. PATH is split at each ':', and /usr/bin:/bin is used when
    // PATH is unset.
    static const bool found = [] {
        const char* path = std::getenv("PATH");
        std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
        size_t start = 0;
        // The <= bound also tries the empty piece after a trailing ':'. For example, "/a:/b" tries
        // /a/unrar-nonfree and then /b/unrar-nonfree; after the last piece, start passes the end
        // and the loop stops.
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            const std::string candidate = dirs.substr(start, end - start) + "/unrar-nonfree";
            if (access(candidate.c_str(), X_OK) == 0)
                return true;
            start = end + 1;
        }
        return false;
    }();
    return found;
}

void BM_VersusUnrar(benchmark::State& state, int which)
{
    if (!haveUnrar()) {
        state.SkipWithError("unrar-nonfree is not installed; no comparison");
        return;
    }
    const VersusArchive& a = versusArchive(which);
    if (a.path.empty()) {
        state.SkipWithError("could not write the archive to a scratch folder");
        return;
    }
    double wall = 0;
    for (auto _ : state) {
        const double cpu = runUnrar(a.path, a.entryName, wall);
        if (cpu < 0) {
            state.SkipWithError("unrar-nonfree failed");
            return;
        }
        // The child's processor seconds become this iteration's time, matching how our side is
        // measured.
        state.SetIterationTime(cpu);
    }
    reportRates(state, a, wall);
}

// Manual timing makes each side's reported time the processor seconds set in its loop. Each pair
// shares one archive, built on whichever call comes first.
BENCHMARK_CAPTURE(BM_VersusOurs, binary_40MiB, 0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VersusUnrar, binary_40MiB, 0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VersusOurs, text_13MiB, 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VersusUnrar, text_13MiB, 1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
