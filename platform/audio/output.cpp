// The output and the library-wide settings. The device itself is the
// platform's (see the device namespace in library.h); what it plays and when
// is decided here and in the mixer, alike on every platform.
#include "library.h"

#include <algorithm>

using namespace kaudio;

namespace {

// Serialises BASS_Init and BASS_Free, which open and close the device with
// the table mutex released.
std::mutex deviceMutex;

}  // namespace

void kaudio::renderBlock(float* out, int frames)
{
    if (pacing::paced()) {
        uint64_t end;
        {
            std::lock_guard<std::mutex> lock(library().mutex);
            end = library().outputFrames + static_cast<uint64_t>(frames);
        }
        pacing::waitFor(end);
    }
    mixBlock(out, frames);
}

BASSDEF(BOOL) BASS_Init(int device, DWORD freq, DWORD flags, HWND win, GUID* clsid)
{
    Library& lib = library();
    std::lock_guard<std::mutex> serial(deviceMutex);
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (lib.initialised)
            return fail(BASS_ERROR_ALREADY);
    }
    // -1 and 1 both name the default output; there is no other.
    if (device != -1 && device != 1)
        return fail(BASS_ERROR_DEVICE);
    if (freq == 0)
        freq = 44100;
    if (freq < 100 || freq > 192000)
        return fail(BASS_ERROR_FORMAT);

    uint32_t rate = 0;
    if (!device::open(static_cast<uint32_t>(freq), &rate))
        return fail(BASS_ERROR_DRIVER);
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.initialised = true;
        lib.outputRate = rate;
        lib.initFlags = flags;
        lib.outputFrames = 0;
        pacing::start(lib.outputRate);
    }
    device::resume();
    return succeed<BOOL>(TRUE);
}

BASSDEF(BOOL) BASS_Free(void)
{
    Library& lib = library();
    std::lock_guard<std::mutex> serial(deviceMutex);
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (!lib.initialised)
            return fail(BASS_ERROR_INIT);
    }
    // Closing waits for the output thread, which may be in a sync procedure
    // that needs the mutex, or waiting for the program's clock: let it go,
    // close, then clear the tables.
    pacing::release();
    device::close();
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.channels.clear();
        lib.samples.clear();
        lib.initialised = false;
    }
    return succeed<BOOL>(TRUE);
}

BASSDEF(BOOL) BASS_Start(void)
{
    Library& lib = library();
    // Resuming waits for a block in progress, which needs the mutex to mix:
    // it is not held here.
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (!lib.initialised)
            return fail(BASS_ERROR_INIT);
    }
    device::resume();
    return succeed<BOOL>(TRUE);
}

BASSDEF(BOOL) BASS_Stop(void)
{
    Library& lib = library();
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (!lib.initialised)
            return fail(BASS_ERROR_INIT);
    }
    // Pausing waits for a block in progress, so the mutex is not held here,
    // and a block that waits for the program's clock is let go.
    pacing::release();
    device::pause();
    pacing::hold();
    return succeed<BOOL>(TRUE);
}

BASSDEF(BOOL) BASS_SetVolume(DWORD volume)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised)
        return fail(BASS_ERROR_INIT);
    if (volume > 100)
        return fail(BASS_ERROR_ILLPARAM);
    lib.masterVolume = volume;
    return succeed<BOOL>(TRUE);
}

BASSDEF(DWORD) BASS_GetVolume(void)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised)
        return fail<DWORD>(BASS_ERROR_INIT, static_cast<DWORD>(-1));
    return succeed<DWORD>(lib.masterVolume.load());
}

// Returns the value now in force, or -1 for an unknown option.
BASSDEF(DWORD) BASS_SetConfig(DWORD option, DWORD value)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    DWORD* slot = nullptr;
    DWORD limit = 0xffffffffu;
    switch (option) {
    case BASS_CONFIG_GVOL_SAMPLE:
        slot = &lib.globalSampleVolume;
        limit = 100;
        break;
    case BASS_CONFIG_GVOL_STREAM:
        slot = &lib.globalStreamVolume;
        limit = 100;
        break;
    case BASS_CONFIG_GVOL_MUSIC:
        slot = &lib.globalMusicVolume;
        limit = 100;
        break;
    // Accepted for compatibility; the output's own buffering applies.
    case BASS_CONFIG_BUFFER:
        slot = &lib.bufferMs;
        limit = 5000;
        break;
    case BASS_CONFIG_UPDATEPERIOD:
        slot = &lib.updatePeriodMs;
        limit = 100;
        break;
    default: return fail<DWORD>(BASS_ERROR_ILLTYPE, static_cast<DWORD>(-1));
    }
    *slot = std::min(value, limit);
    return succeed<DWORD>(*slot);
}

// 3D sound is accepted and has no effect: every channel plays as 2D.
BASSDEF(BOOL) BASS_Set3DFactors(float distf, float rollf, float doppf)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised)
        return fail(BASS_ERROR_INIT);
    // Negative values leave a factor unchanged.
    if (distf >= 0.0f)
        lib.distanceFactor = distf;
    if (rollf >= 0.0f)
        lib.rolloffFactor = rollf;
    if (doppf >= 0.0f)
        lib.dopplerFactor = doppf;
    return succeed<BOOL>(TRUE);
}

BASSDEF(void) BASS_Apply3D(void) { setError(BASS_OK); }
