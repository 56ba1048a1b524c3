// The output device on Windows: waveOut, 16-bit stereo, fed by a thread of
// ours that renders a block whenever the device hands one back.
//
// The thread holds a reference to our own module while it runs and lets go
// of it as it ends (FreeLibraryAndExitThread): a host that unloads us while
// the output is still open leaves us loaded rather than running code that is
// gone, and after BASS_Free the module is free to go, so that the file it was
// loaded from can be deleted.
//
// With KESTRUNE_AUDIO_CAPTURE naming a file, every block is also written
// there as it is handed to the device (float stereo frames, as mixed), so
// that what is played can be checked where nobody listens.
#include "library.h"

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kaudio;

namespace {

// Six blocks of 1024 frames: about 140 ms at 44.1 kHz queued ahead, enough
// to ride out a busy moment, little enough that an effect sounds on cue.
constexpr int kBlocks = 6;
constexpr int kBlockFrames = 1024;

struct Output {
    HWAVEOUT wave = nullptr;
    HANDLE blockDone = nullptr;  // auto-reset; winmm sets it when a block is done
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    WAVEHDR headers[kBlocks] = {};
    std::vector<int16_t> pcm[kBlocks];
    std::vector<float> mixed;
    FILE* capture = nullptr;
    std::atomic<bool> stopping{false};
    std::atomic<bool> paused{true};
    // Held by the thread while it renders and queues a block.
    std::mutex rendering;
} output;

int16_t toPcm16(float v) { return int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

// Renders into every block the device does not hold, and queues it.
void fillFreeBlocks()
{
    for (WAVEHDR& header : output.headers) {
        std::lock_guard<std::mutex> lock(output.rendering);
        if (output.stopping || output.paused)
            return;
        if (header.dwFlags & WHDR_INQUEUE)
            continue;
        renderBlock(output.mixed.data(), kBlockFrames);
        if (output.capture)
            std::fwrite(output.mixed.data(), sizeof(float), output.mixed.size(), output.capture);
        int16_t* pcm = reinterpret_cast<int16_t*>(header.lpData);
        for (size_t i = 0; i < output.mixed.size(); ++i)
            pcm[i] = toPcm16(output.mixed[i]);
        header.dwFlags &= ~WHDR_DONE;
        waveOutWrite(output.wave, &header, sizeof(header));
    }
}

DWORD WINAPI runOutput(void* module)
{
    while (!output.stopping) {
        fillFreeBlocks();
        WaitForSingleObject(output.blockDone, INFINITE);
    }
    FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
    return 0;
}

void closeWave()
{
    waveOutReset(output.wave);
    for (WAVEHDR& header : output.headers)
        waveOutUnprepareHeader(output.wave, &header, sizeof(header));
    waveOutClose(output.wave);
    output.wave = nullptr;
    CloseHandle(output.blockDone);
    output.blockDone = nullptr;
    if (output.capture)
        std::fclose(output.capture);
    output.capture = nullptr;
}

}  // namespace

namespace kaudio {

// A program that keeps its own clock for repeatable runs exports it by name.
pacing::ClockFunction pacing::findProgramClock()
{
    return reinterpret_cast<ClockFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), "timeGetTime")));
}

bool device::open(uint32_t rate, uint32_t* actualRate)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = rate * 4;
    output.blockDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!output.blockDone)
        return false;
    if (waveOutOpen(&output.wave, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(output.blockDone), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        output.wave = nullptr;
        CloseHandle(output.blockDone);
        output.blockDone = nullptr;
        return false;
    }
    // Nothing plays until resume().
    waveOutPause(output.wave);
    output.mixed.assign(size_t(kBlockFrames) * 2, 0.0f);
    for (int i = 0; i < kBlocks; ++i) {
        output.pcm[i].assign(size_t(kBlockFrames) * 2, 0);
        WAVEHDR& header = output.headers[i];
        header = WAVEHDR{};
        header.lpData = reinterpret_cast<LPSTR>(output.pcm[i].data());
        header.dwBufferLength = DWORD(kBlockFrames * 4);
        waveOutPrepareHeader(output.wave, &header, sizeof(header));
    }
    if (const char* path = std::getenv("KESTRUNE_AUDIO_CAPTURE"); path && *path)
        output.capture = std::fopen(path, "wb");

    output.stopping = false;
    output.paused = true;
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&runOutput), &self)) {
        closeWave();
        return false;
    }
    output.thread = CreateThread(nullptr, 0, runOutput, self, 0, &output.threadId);
    if (!output.thread) {
        FreeLibrary(self);
        closeWave();
        return false;
    }
    *actualRate = rate;
    return true;
}

void device::resume()
{
    if (!output.wave)
        return;
    output.paused = false;
    waveOutRestart(output.wave);
    SetEvent(output.blockDone);  // fill what the device does not hold
}

void device::pause()
{
    if (!output.wave)
        return;
    output.paused = true;
    waveOutPause(output.wave);
    // From a sync procedure the block in progress is our caller's own.
    if (GetCurrentThreadId() != output.threadId) {
        std::lock_guard<std::mutex> wait(output.rendering);
    }
}

void device::close()
{
    if (!output.wave)
        return;
    output.stopping = true;
    SetEvent(output.blockDone);
    WaitForSingleObject(output.thread, INFINITE);
    CloseHandle(output.thread);
    output.thread = nullptr;
    output.threadId = 0;
    closeWave();
}

}  // namespace kaudio
