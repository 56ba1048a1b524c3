// Helpers for the audio library's tests: Ogg Vorbis tones made on the spot,
// a session that plays into SDL's disk driver, and the analysis of what it
// wrote.
#pragma once

#include "bass.h"
#include "sound_segments.h"

#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

// A sine tone, interleaved when channels is 2 (both sides alike).
std::vector<float> sineTone(double hz, double seconds, int rate, int channels, float amplitude);
// Encodes interleaved float PCM as an Ogg Vorbis file.
std::vector<unsigned char> encodeOgg(const std::vector<float>& pcm, int channels, int rate);
// Shorthand: an encoded sine tone.
std::vector<unsigned char> oggTone(double hz, double seconds, int rate = 44100, int channels = 1,
                                   float amplitude = 0.5f);

// Initialises the library on SDL's disk driver, writing to a file of the
// test's own; finish() frees the library and returns what was played
// (stereo float frames at 44100 Hz).
class DiskSession {
public:
    explicit DiskSession(const std::string& name);
    ~DiskSession();
    bool ok() const { return ok_; }
    std::vector<float> finish();

private:
    std::string path_;
    bool ok_ = false;
    bool finished_ = false;
};

// Waits (up to `timeoutMs`) until the channel no longer plays; false on timeout.
bool waitUntilStopped(DWORD channel, int timeoutMs = 5000);
void sleepMs(int ms);

// An end sync that counts how often a channel reached its end (a looping
// channel: how often it went round). The user value picks one of 4 counters.
void CALLBACK countEnds(HSYNC, DWORD, DWORD, DWORD user);
int endCount(DWORD counter);
void resetEndCounts();
// Waits (up to `timeoutMs`) until the counter reaches `count`.
bool waitForEnds(DWORD counter, int count, int timeoutMs = 5000);

// Runs of sound in `pcm`; a silence shorter than `minGapFrames` does not split.
using testsupport::FindSegments;
using testsupport::Segment;
// The longest run of silence strictly inside [start, end).
size_t longestSilence(const std::vector<float>& pcm, size_t start, size_t end, float threshold = 0.01f);
// Pitch from the rising zero crossings of one side (0 left, 1 right).
double pitchHz(const std::vector<float>& pcm, size_t start, size_t end, int side = 0);
double rms(const std::vector<float>& pcm, size_t start, size_t end, int side);

}  // namespace audiotest
