/*
 * Carries out one sound run for the tests. The constructor points TMPDIR and SDL's disk driver at
 * a scratch folder and resets the global sound system. start and finish wrap the scene's InitSound
 * and ShutdownSound, and the destructor shuts sound down if finish was never called, then restores
 * the environment. Progress is measured only by the size of the output file, which listen and
 * listenUntil poll. pitchHz and rms read the left side of the interleaved stereo floats that
 * finish returns.
 */
#include "sound_listen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern const BYTE kLogSwitch = 0;

namespace soundtest {

namespace fs = std::filesystem;

SoundRun::SoundRun(const std::string& name, const char* driver)
    : scratch_("sound-run-" + name), folder_(scratch_.String())
{
    // TMPDIR is saved before it is overwritten so the destructor can put it back, or unset it if
    // it was unset.
    if (const char* tmp = std::getenv("TMPDIR"))
        savedTmpdir_ = tmp;
    output_ = folder_ + "/played.raw";
    // Set before InitSound so the audio library's temporary file lands in the run's folder, where
    // basFiles looks for it.
    setenv("TMPDIR", folder_.c_str(), 1);
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
    // One sound system per process: each run starts from a fresh one.
    g_soundSystem = SoundSystem();
}

SoundRun::~SoundRun()
{
    // ShutdownSound runs once: here only when finish did not already run it.
    if (!finished_)
        scene->ShutdownSound();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (savedTmpdir_)
        setenv("TMPDIR", savedTmpdir_->c_str(), 1);
    else
        unsetenv("TMPDIR");
}

void SoundRun::start() { scene->InitSound(); }

double SoundRun::played() const
{
    std::error_code error;
    const auto bytes = fs::file_size(output_, error);
    // Each frame is two floats, so bytes / 8 / 44100 gives seconds: 352800 bytes is 1.0 s. A file
    // not yet created counts as 0.
    return error ? 0.0 : double(bytes) / (2 * sizeof(float)) / kRate;
}

bool SoundRun::listen(double seconds) { return listenUntil(played() + seconds); }

bool SoundRun::listenUntil(double seconds)
{
    // Polls every 5 ms. waited counts only the sleeps, so the 10 s limit is 2000 polls rather than
    // a wall-clock deadline.
    for (int waited = 0; waited < 10000; waited += 5) {
        if (played() >= seconds)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<float> SoundRun::finish()
{
    scene->ShutdownSound();
    finished_ = true;
    std::ifstream in(output_, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Rounds down to whole stereo frames: 4103 bytes give 1025 floats, trimmed to 1024 floats (512
    // frames).
    std::vector<float> pcm(bytes.size() / sizeof(float) / 2 * 2);
    if (!pcm.empty())
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * sizeof(float));
    return pcm;
}

std::vector<std::string> SoundRun::basFiles() const
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 is a prefix test.
        if (name.rfind("bas", 0) == 0)
            found.push_back(name);
    }
    return found;
}

double pitchHz(const std::vector<float>& pcm, size_t start, size_t end)
{
    size_t first = 0, last = 0, crossings = 0;
    // i counts frames. The bound pcm.size() / 2 keeps a window reaching past the data from reading
    // beyond it.
    for (size_t i = start + 1; i < end && i < pcm.size() / 2; ++i) {
        if (pcm[2 * (i - 1)] < 0.0f && pcm[2 * i] >= 0.0f) {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    }
    // Whole periods between the first and last rising crossing over the frames they span:
    // crossings at frames 100, 200 and 300 give 2 * 44100 / 200 = 441 Hz. Fewer than two crossings
    // give 0.
    return crossings < 2 ? 0.0 : double(crossings - 1) * kRate / double(last - first);
}

double rms(const std::vector<float>& pcm, size_t start, size_t end)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = start; i < end && i < pcm.size() / 2; ++i, ++n)
        sum += double(pcm[2 * i]) * pcm[2 * i];
    // An empty window, or one lying wholly past the data, gives 0 instead of dividing by zero.
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

}  // namespace soundtest
