// The library's state, shared by the API files and the mixer. One mutex
// guards all of it; the mixer holds it while it renders a block and lets go
// of it while it calls sync procedures.
#pragma once

#include "bass.h"
#include "vorbis_decoder.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kaudio {

// Every call ends by setting the calling thread's error code.
void setError(DWORD code);
template <typename T>
T fail(DWORD code, T result)
{
    setError(code);
    return result;
}
inline BOOL fail(DWORD code) { return fail<BOOL>(code, FALSE); }
template <typename T>
T succeed(T result)
{
    setError(BASS_OK);
    return result;
}

// Decoded sample data: interleaved 16-bit frames of 1 or 2 channels (the
// precision the library reports for a sample, at half the memory of floats).
struct SampleData {
    uint32_t rate = 0;
    int channels = 0;
    size_t frames = 0;
    std::vector<int16_t> pcm;
};

struct Sample {
    HSAMPLE handle = 0;
    std::shared_ptr<const SampleData> data;
    BASS_SAMPLE info{};              // defaults for new channels
    std::vector<HCHANNEL> channels;  // channels obtained from it
};

struct Sync {
    HSYNC handle = 0;
    DWORD type = 0;
    SYNCPROC* proc = nullptr;
    DWORD user = 0;
};

// A stream or a channel of a sample: something that plays.
struct Channel {
    DWORD handle = 0;
    HSAMPLE sample = 0;                      // owner, for a sample's channel
    std::shared_ptr<const SampleData> data;  // a sample's channel
    std::unique_ptr<VorbisDecoder> decoder;  // a stream

    DWORD state = BASS_ACTIVE_STOPPED;
    bool loop = false;
    uint32_t originalFreq = 44100;
    uint32_t freq = 44100;
    int volume = 100;  // 0 ... 100
    int pan = 0;       // -100 ... 100
    std::vector<Sync> syncs;

    // Read position in source frames. For a sample it counts from the start
    // of the data; for a stream from the first frame of `ahead`.
    double position = 0.0;
    // A stream's decoded frames not yet played (stereo, interleaved).
    std::vector<float> ahead;
    bool decoderEnded = false;

    // Mixer bookkeeping within one block.
    int mixedUpTo = 0;      // frames of the current block already mixed
    int startInBlock = -1;  // started from a sync procedure at this frame
    // Paced by the program's clock: the output frame at which it begins.
    uint64_t startFrame = 0;
};

struct Library {
    std::mutex mutex;
    bool initialised = false;
    uint32_t outputRate = 44100;
    DWORD initFlags = 0;

    std::map<HSAMPLE, Sample> samples;
    std::map<DWORD, std::unique_ptr<Channel>> channels;
    DWORD nextHandle = 1;

    DWORD globalSampleVolume = 100;
    DWORD globalStreamVolume = 100;
    DWORD globalMusicVolume = 100;
    DWORD bufferMs = 500;
    DWORD updatePeriodMs = 100;
    float distanceFactor = 1.0f, rolloffFactor = 1.0f, dopplerFactor = 1.0f;

    // The master volume of this library's output, 0 ... 100. It outlives
    // BASS_Free, as a device's volume would.
    std::atomic<DWORD> masterVolume{100};

    // Set while the mixer thread calls sync procedures: a channel started
    // from one of them begins at this frame of the block being mixed.
    std::thread::id mixerThread;
    bool deliveringSyncs = false;
    int syncFrame = 0;

    // Paced by the program's clock (see pacing.cpp): the output frames handed
    // to the device so far, counted from BASS_Init.
    uint64_t outputFrames = 0;

    DWORD newHandle();
    Channel* channel(DWORD handle);
    Sample* sample(HSAMPLE handle);
    void freeChannel(DWORD handle);
};

Library& library();

// The program's clock as the output's pace, for repeatable runs: with
// KESTRUNE_FRAME_MS set the program's multimedia clock (timeGetTime) moves
// only when it presents a frame. The output then never plays ahead of that
// clock, and a channel started at clock time t begins at the output frame
// that t names, so what is played lines up with the show sample by sample.
namespace pacing {
using ClockFunction = DWORD (*)();
// The program's own timeGetTime, when the program that loaded us exports
// one; null otherwise. Found the platform's way, by the output's file.
ClockFunction findProgramClock();
// Looks for the program's clock when KESTRUNE_FRAME_MS is set; the clock's
// reading now becomes output frame 0. False (and no pacing) otherwise.
bool start(uint32_t outputRate);
bool paced();
// The output frame the clock has reached.
uint64_t frameNow();
// Called on the output thread before it mixes `frames` more: waits until
// the clock has reached the end of that block, or until release() is called.
void waitFor(uint64_t endFrame);
// Lets a waiting output thread go (before the device is paused or closed,
// which wait for it); hold() makes it wait again.
void release();
void hold();
}  // namespace pacing

// Puts a channel back to its first frame, ready to play again.
void rewindChannel(Channel& channel);

// Renders `frames` stereo frames into `out` (float, interleaved). Called on
// the output thread; takes the mutex itself.
void mixBlock(float* out, int frames);

// What the output thread calls for each block: waits for the program's clock
// when paced, then mixes.
void renderBlock(float* out, int frames);

// The output device: one file per platform (SDL2 audio on Linux, waveOut on
// Windows) behind these calls. The device pulls blocks with renderBlock on a
// thread of its own. None of them is called with the library's mutex held,
// since each may wait for a block in progress, which takes it.
namespace device {
// Opens the default output for float stereo at `rate` Hz, paused; stores the
// rate it runs at. False when there is no usable output.
bool open(uint32_t rate, uint32_t* actualRate);
// Starts or resumes pulling blocks.
void resume();
// Stops pulling blocks; returns once no block is being rendered.
void pause();
// Stops and closes the output; returns once its thread is gone.
void close();
}  // namespace device

}  // namespace kaudio
