// A sound run of the scene for the tests: its own temporary folder (TMPDIR),
// SDL's disk driver writing into a file there, the scene's InitSound and
// ShutdownSound, and the analysis of what was played.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/saver_scene.h"
#include "scratch_dir.h"
#include "sound_segments.h"

namespace soundtest {

constexpr double kRate = 44100.0;

class SoundRun {
public:
    // driver: the SDL audio driver the library is to open.
    explicit SoundRun(const std::string& name, const char* driver = "disk");
    ~SoundRun();

    // The scene is large: it lives on the heap.
    std::unique_ptr<SaverScene> scene = std::make_unique<SaverScene>();

    void start();  // the scene's InitSound
    // Waits until the device has played `seconds` more of sound, read from
    // the growth of its output file: the device's clock, which falls behind
    // the wall clock on a busy machine. False if it stalls for 10 s.
    bool listen(double seconds);
    // Waits until the device has played `seconds` in all; false as above.
    bool listenUntil(double seconds);
    // Seconds of sound the device has played so far.
    double played() const;
    // The scene's ShutdownSound; returns the stereo frames the device played.
    std::vector<float> finish();
    // Files in the run's temporary folder whose names begin with "bas".
    std::vector<std::string> basFiles() const;
    const std::string& folder() const { return folder_; }

private:
    testsupport::ScratchDir scratch_;
    std::optional<std::string> savedTmpdir_;  // TMPDIR before the run
    std::string folder_;
    std::string output_;
    bool finished_ = false;
};

// Runs of sound (frames [start, end)) between silences of at least 10 ms.
using testsupport::FindSegments;
using testsupport::Segment;
// Pitch (left side) from the rising zero crossings in [start, end).
double pitchHz(const std::vector<float>& pcm, size_t start, size_t end);
// Root mean square of the left side in [start, end).
double rms(const std::vector<float>& pcm, size_t start, size_t end);
inline size_t frames(double seconds) { return static_cast<size_t>(seconds * kRate); }

}  // namespace soundtest
