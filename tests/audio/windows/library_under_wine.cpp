// The audio library's DLL as the program uses it, run under Wine: written to
// a "bas" temporary file, loaded from there, bound by name, driven through
// the calls the sound system makes, freed, unloaded and deleted.
//
//   library_under_wine play <dll> <stream.ogg> <sample.ogg> <more.ogg>...
//       plays a stream and a sample through waveOut and checks, from the
//       library's capture of what it handed to the device, that each sounded
//       whole and exactly as decoded; every file must load as both.
//   library_under_wine no-device <dll>
//       with no output device, BASS_Init fails with BASS_ERROR_DRIVER and the
//       library still unloads.
//   library_under_wine unload-open <dll>
//       unloaded while its output is open, the library stays loaded (its
//       output thread holds it) and the process still ends cleanly.
//
// Exit status 0 when every check holds; each failed check is printed.
#include "bass.h"
#include "export_names.h"

// Declarations only: the implementation is built once, in stb_vorbis.c.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string tempDirectory()
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return dir;
}

// The library bound by name from a "bas" temporary copy, as the program
// loads it.
struct Library {
    std::string path;
    HMODULE module = nullptr;
    std::map<std::string, FARPROC> functions;

    explicit Library(const std::string& dll)
    {
        char name[MAX_PATH];
        if (!GetTempFileNameA(tempDirectory().c_str(), "bas", 0, name))
            return;
        path = name;
        const std::vector<unsigned char> bytes = readFile(dll);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        module = LoadLibraryA(path.c_str());
        if (!module)
            return;
        for (const char* exported : audiotest::kExportNames)
            functions[exported] = GetProcAddress(module, exported);
    }

    template <typename F>
    F* get(const char* name)
    {
        return reinterpret_cast<F*>(reinterpret_cast<void*>(functions[name]));
    }

    // FreeLibrary, then the file's deletion: true when both succeed.
    bool unload()
    {
        const bool freed = FreeLibrary(module) != FALSE;
        module = nullptr;
        return freed && DeleteFileA(path.c_str()) != FALSE;
    }
};

#define BIND(lib, name) auto name = lib.get<decltype(::name)>(#name)

bool bindsEveryName(Library& lib)
{
    int missing = 0;
    for (const char* exported : audiotest::kExportNames) {
        if (!lib.functions[exported]) {
            std::printf("     not exported: %s\n", exported);
            ++missing;
        }
    }
    return lib.module && missing == 0;
}

// An Ogg Vorbis file decoded whole, as interleaved stereo (a mono file on
// both sides; of more channels the front left and right).
struct Decoded {
    unsigned rate = 0;
    int channels = 0;
    std::vector<float> stereo;
    size_t frames() const { return stereo.size() / 2; }
};

Decoded decode(const std::vector<unsigned char>& bytes)
{
    Decoded result;
    int error = 0;
    stb_vorbis* file = stb_vorbis_open_memory(bytes.data(), int(bytes.size()), &error, nullptr);
    if (!file)
        return result;
    const stb_vorbis_info info = stb_vorbis_get_info(file);
    result.rate = info.sample_rate;
    result.channels = info.channels;
    const int right = info.channels == 1 ? 0 : (info.channels == 2 || info.channels == 4) ? 1 : 2;
    std::vector<float> planes(size_t(info.channels) * 4096);
    std::vector<float*> pointers;
    for (int c = 0; c < info.channels; ++c)
        pointers.push_back(planes.data() + size_t(c) * 4096);
    for (;;) {
        const int n = stb_vorbis_get_samples_float(file, info.channels, pointers.data(), 4096);
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i) {
            result.stereo.push_back(pointers[0][i]);
            result.stereo.push_back(pointers[size_t(right)][i]);
        }
    }
    stb_vorbis_close(file);
    return result;
}

std::vector<float> readCapture(const std::string& path)
{
    const std::vector<unsigned char> bytes = readFile(path);
    std::vector<float> pcm(bytes.size() / sizeof(float) / 2 * 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * sizeof(float));
    return pcm;
}

// Where `expected` lies in `played`, starting at a multiple of `step` frames
// at or after `from`: the library starts a channel at the beginning of a
// block. Returns the frame, or -1.
long long findAt(const std::vector<float>& played, const std::vector<float>& expected, size_t from, size_t step,
                 float tolerance)
{
    const size_t frames = expected.size() / 2;
    for (size_t start = (from + step - 1) / step * step; (start + frames) * 2 <= played.size(); start += step) {
        bool same = true;
        for (size_t i = 0; i < expected.size() && same; ++i)
            same = std::fabs(played[start * 2 + i] - expected[i]) <= tolerance;
        if (same)
            return (long long)start;
    }
    return -1;
}

bool silent(const std::vector<float>& pcm, size_t from, size_t to)
{
    for (size_t i = from * 2; i < to * 2 && i < pcm.size(); ++i)
        if (pcm[i] != 0.0f)
            return false;
    return true;
}

volatile LONG endSyncs = 0;
void CALLBACK countEnd(HSYNC, DWORD, DWORD, DWORD) { InterlockedIncrement(&endSyncs); }

template <typename IsActive>
bool waitUntilStopped(IsActive isActive, DWORD channel, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (isActive(channel) != BASS_ACTIVE_STOPPED) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(10);
    }
    return true;
}

int play(const std::string& dll, const std::vector<std::string>& oggs)
{
    const std::string capture = tempDirectory() + "kaudio_capture.raw";
    DeleteFileA(capture.c_str());
    _putenv_s("KESTRUNE_AUDIO_CAPTURE", capture.c_str());

    Library lib(dll);
    check(bindsEveryName(lib), "all 91 names bound from a \"bas\" temporary copy");
    if (!lib.module)
        return 1;
    BIND(lib, BASS_ErrorGetCode);
    BIND(lib, BASS_GetVersion);
    BIND(lib, BASS_Init);
    BIND(lib, BASS_Start);
    BIND(lib, BASS_GetVolume);
    BIND(lib, BASS_SetVolume);
    BIND(lib, BASS_SetConfig);
    BIND(lib, BASS_SampleLoad);
    BIND(lib, BASS_SampleGetInfo);
    BIND(lib, BASS_SampleGetChannel);
    BIND(lib, BASS_SampleFree);
    BIND(lib, BASS_StreamCreateFile);
    BIND(lib, BASS_StreamFree);
    BIND(lib, BASS_ChannelPlay);
    BIND(lib, BASS_ChannelIsActive);
    BIND(lib, BASS_ChannelSetSync);
    BIND(lib, BASS_Stop);
    BIND(lib, BASS_Free);

    check(BASS_GetVersion() == BASSVERSION, "the version is 2.1");
    check(BASS_GetVolume() == DWORD(-1) && BASS_ErrorGetCode() == BASS_ERROR_INIT,
          "before BASS_Init a call reports BASS_ERROR_INIT");
    if (!BASS_Init(1, 44100, BASS_DEVICE_3D, nullptr, nullptr)) {
        check(false, "BASS_Init on the default device (error " + std::to_string(BASS_ErrorGetCode()) + ")");
        lib.unload();
        return 1;
    }
    check(BASS_Start() != FALSE, "BASS_Start");
    check(BASS_SetVolume(100) && BASS_GetVolume() == 100, "the output's volume is set and read back");
    check(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 100) == 100, "the global stream volume is set");

    std::vector<std::vector<unsigned char>> files;
    std::vector<HSTREAM> streams;
    std::vector<HSAMPLE> samples;
    for (const std::string& ogg : oggs) {
        files.push_back(readFile(ogg));
        std::vector<unsigned char>& bytes = files.back();
        const Decoded expected = decode(bytes);
        const HSTREAM stream = BASS_StreamCreateFile(TRUE, bytes.data(), 0, DWORD(bytes.size()), 0);
        const HSAMPLE sample = BASS_SampleLoad(TRUE, bytes.data(), 0, DWORD(bytes.size()), 1, 0);
        BASS_SAMPLE info{};
        const bool described = sample && BASS_SampleGetInfo(sample, &info);
        check(stream && sample && described && info.freq == expected.rate &&
                  info.length == expected.frames() * DWORD(expected.channels == 1 ? 1 : 2) * 2,
              ogg + " loads from memory as a stream and as a sample of its length");
        streams.push_back(stream);
        samples.push_back(sample);
    }
    if (oggs.size() < 2 || !streams[0] || !samples[1]) {
        BASS_Free();
        lib.unload();
        return 1;
    }

    // The stream of the first file, then a channel of the second file's
    // sample, each to its end.
    check(BASS_ChannelSetSync(streams[0], BASS_SYNC_END, 0, countEnd, 0) != 0, "an end sync is set on the stream");
    check(BASS_ChannelPlay(streams[0], TRUE) && BASS_ChannelIsActive(streams[0]) == BASS_ACTIVE_PLAYING,
          "the stream plays");
    check(waitUntilStopped(BASS_ChannelIsActive, streams[0], 60000), "the stream plays to its end and stops");
    check(endSyncs == 1, "its end sync was called once");
    const HCHANNEL channel = BASS_SampleGetChannel(samples[1], FALSE);
    check(channel && BASS_ChannelPlay(channel, TRUE) && BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING,
          "a channel of the sample plays");
    check(waitUntilStopped(BASS_ChannelIsActive, channel, 60000), "the sample's channel plays to its end and stops");
    Sleep(200);

    for (const HSAMPLE sample : samples)
        BASS_SampleFree(sample);
    for (const HSTREAM stream : streams)
        BASS_StreamFree(stream);
    check(BASS_Stop() != FALSE, "BASS_Stop");
    check(BASS_Free() != FALSE, "BASS_Free");
    check(BASS_GetVolume() == DWORD(-1) && BASS_ErrorGetCode() == BASS_ERROR_INIT,
          "after BASS_Free a call reports BASS_ERROR_INIT");
    check(lib.unload(), "the library unloads and its temporary file is deleted");

    // What was handed to the device: the stream exactly as decoded (float,
    // at full volume and the output's own rate), then the sample as 16-bit
    // data, and silence around them.
    const std::vector<float> played = readCapture(capture);
    DeleteFileA(capture.c_str());
    check(played.size() >= 2 * 1024,
          "the capture holds what was played (" + std::to_string(played.size() / 2) + " frames)");
    const size_t block = 1024;
    const Decoded stream = decode(files[0]);
    const long long streamAt = findAt(played, stream.stereo, 0, block, 0.0f);
    check(streamAt >= 0, "the stream's " + std::to_string(stream.frames()) + " frames were played as decoded");
    Decoded sample = decode(files[1]);
    for (float& v : sample.stereo)
        v = std::clamp(std::nearbyint(v * 32767.0f), -32768.0f, 32767.0f) / 32768.0f;
    const size_t afterStream = streamAt >= 0 ? size_t(streamAt) + stream.frames() : 0;
    const long long sampleAt = findAt(played, sample.stereo, afterStream, block, 1e-6f);
    check(sampleAt >= 0, "the sample's " + std::to_string(sample.frames()) + " frames were played as decoded");
    if (streamAt >= 0 && sampleAt >= 0)
        check(silent(played, 0, size_t(streamAt)) && silent(played, afterStream, size_t(sampleAt)) &&
                  silent(played, size_t(sampleAt) + sample.frames(), played.size() / 2),
              "nothing else sounded");
    return failures == 0 ? 0 : 1;
}

int noDevice(const std::string& dll)
{
    Library lib(dll);
    check(bindsEveryName(lib), "all 91 names bound");
    if (!lib.module)
        return 1;
    BIND(lib, BASS_ErrorGetCode);
    BIND(lib, BASS_Init);
    BIND(lib, BASS_GetVolume);
    check(!BASS_Init(1, 44100, BASS_DEVICE_3D, nullptr, nullptr) && BASS_ErrorGetCode() == BASS_ERROR_DRIVER,
          "without an output device BASS_Init fails with BASS_ERROR_DRIVER");
    check(BASS_GetVolume() == DWORD(-1) && BASS_ErrorGetCode() == BASS_ERROR_INIT,
          "later calls report BASS_ERROR_INIT");
    check(lib.unload(), "the library unloads and its temporary file is deleted");
    return failures == 0 ? 0 : 1;
}

int unloadOpen(const std::string& dll)
{
    Library lib(dll);
    if (!lib.module) {
        check(false, "the library loads");
        return 1;
    }
    BIND(lib, BASS_Init);
    check(BASS_Init(1, 44100, BASS_DEVICE_3D, nullptr, nullptr) != FALSE, "BASS_Init");
    Sleep(100);
    const std::string path = lib.path;
    check(FreeLibrary(lib.module) != FALSE, "FreeLibrary while the output is open");
    Sleep(200);
    check(GetModuleHandleA(path.c_str()) != nullptr, "the running output keeps the library loaded");
    // The process ends with the output still open; the file it was loaded
    // from is left to the end of the test.
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 4 && args[0] == "play")
        return play(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    if (args.size() == 2 && args[0] == "no-device")
        return noDevice(args[1]);
    if (args.size() == 2 && args[0] == "unload-open")
        return unloadOpen(args[1]);
    std::fprintf(stderr, "usage: library_under_wine play|no-device|unload-open <dll> [files...]\n");
    return 2;
}
