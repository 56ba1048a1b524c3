/*
 * Builds the audio the tests play and reads back what was played. Tones start as interleaved float
 * PCM and are split into one plane per channel for the Ogg Vorbis encoder. DiskSession points
 * SDL's disk driver at a file of its own before initialising; finish() frees the library, then
 * reads the file back as floats and deletes it. The wait helpers poll in 5 ms steps, and an end
 * callback bumps one of four atomic counters. The analysis functions read interleaved stereo,
 * sample 2 * frame + side.
 */
#include "audio_fixture.h"

#include "kformats/ogg_vorbis.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace audiotest {

std::vector<float> sineTone(double hz, double seconds, int rate, int channels, float amplitude)
{
    // Rounded to the nearest frame: 0.2 s at 22050 Hz gives 4410 frames.
    const size_t frames = static_cast<size_t>(seconds * rate + 0.5);
    std::vector<float> pcm(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        // One value per frame, copied to every channel, so stereo tones are alike on both sides.
        const float v = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * double(i) / rate));
        for (int c = 0; c < channels; ++c)
            pcm[i * channels + c] = v;
    }
    return pcm;
}

std::vector<unsigned char> encodeOgg(const std::vector<float>& pcm, int channels, int rate)
{
    // Integer division drops a trailing partial frame.
    const size_t frames = pcm.size() / channels;
    std::vector<std::vector<float>> planes(channels, std::vector<float>(frames));
    std::vector<const float*> pointers;
    for (int c = 0; c < channels; ++c) {
        for (size_t i = 0; i < frames; ++i)
            planes[c][i] = pcm[i * channels + c];
        pointers.push_back(planes[c].data());
    }
    return kformats::EncodeOggVorbis(pointers, frames,
                                     {.rate = rate, .quality = 0.6f, .serial = 1, .chunkFrames = 1024});
}

std::vector<unsigned char> oggTone(double hz, double seconds, int rate, int channels, float amplitude)
{
    return encodeOgg(sineTone(hz, seconds, rate, channels, amplitude), channels, rate);
}

DiskSession::DiskSession(const std::string& name) : path_(name + ".raw")
{
    // A file left by an earlier run is removed first, so finish() reads only what this session
    // wrote.
    std::remove(path_.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    // Both variables are set before BASS_Init so the disk output opens on this session's file.
    ok_ = BASS_Init(1, 44100, BASS_DEVICE_3D, nullptr, nullptr) != FALSE;
}

DiskSession::~DiskSession()
{
    if (ok_ && !finished_)
        BASS_Free();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

std::vector<float> DiskSession::finish()
{
    // Freeing first stops the output, so the file holds the whole session when it is read.
    if (ok_ && !finished_)
        BASS_Free();
    finished_ = true;
    std::ifstream in(path_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(path_.c_str());
    std::vector<float> pcm(bytes.size() / sizeof(float));
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * sizeof(float));
    // Whole floats only, then an even count so every stereo frame is complete: 7 floats become 6.
    pcm.resize(pcm.size() / 2 * 2);
    return pcm;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool waitUntilStopped(DWORD channel, int timeoutMs)
{
    // Only sleep time is counted: the 5000 ms default means up to 1000 polls.
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (BASS_ChannelIsActive(channel) == BASS_ACTIVE_STOPPED)
            return true;
        sleepMs(5);
    }
    return false;
}

namespace {
std::atomic<int> endCounts[4];
}  // namespace

// The user value picks a counter modulo 4, so 5 counts on counter 1.
void CALLBACK countEnds(HSYNC, DWORD, DWORD, DWORD user) { endCounts[user % 4]++; }
int endCount(DWORD counter) { return endCounts[counter % 4].load(); }
void resetEndCounts()
{
    for (auto& count : endCounts)
        count = 0;
}

bool waitForEnds(DWORD counter, int count, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (endCount(counter) >= count)
            return true;
        sleepMs(5);
    }
    return false;
}

namespace {
bool loud(const std::vector<float>& pcm, size_t frame, float threshold)
{
    return std::fabs(pcm[2 * frame]) >= threshold || std::fabs(pcm[2 * frame + 1]) >= threshold;
}
}  // namespace

size_t longestSilence(const std::vector<float>& pcm, size_t start, size_t end, float threshold)
{
    size_t longest = 0, run = 0;
    for (size_t i = start; i < end; ++i) {
        // A frame is silent when both sides are below the threshold, and any loud frame resets the
        // run.
        run = loud(pcm, i, threshold) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

double pitchHz(const std::vector<float>& pcm, size_t start, size_t end, int side)
{
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = start + 1; i < end; ++i) {
        if (pcm[2 * (i - 1) + side] < 0.0f && pcm[2 * i + side] >= 0.0f) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // The crossings minus one give the whole periods between the first and last crossing. For
    // example, 441 crossings spanning 44000 frames give 440 * 44100 / 44000 = 441 Hz.
    return double(crossings - 1) * 44100.0 / double(last - first);
}

double rms(const std::vector<float>& pcm, size_t start, size_t end, int side)
{
    double sum = 0.0;
    for (size_t i = start; i < end; ++i)
        sum += double(pcm[2 * i + side]) * pcm[2 * i + side];
    // An empty range gives 0 rather than dividing by zero.
    return end > start ? std::sqrt(sum / double(end - start)) : 0.0;
}

}  // namespace audiotest
