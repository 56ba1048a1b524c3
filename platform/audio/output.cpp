// The output device (SDL2 audio) and the library-wide settings.
#include "library.h"

#include <SDL.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

using namespace kaudio;

namespace {

// Serialises BASS_Init and BASS_Free, which open and close the device with
// the table mutex released.
std::mutex deviceMutex;
bool usedSdl = false;  // set by BASS_Init

void SDLCALL audioCallback(void*, Uint8* stream, int bytes)
{
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    const int used = frames * static_cast<int>(2 * sizeof(float));
    if (used < bytes)
        std::memset(stream + used, 0, static_cast<size_t>(bytes - used));
    if (pacing::paced()) {
        uint64_t end;
        {
            std::lock_guard<std::mutex> lock(library().mutex);
            end = library().outputFrames + static_cast<uint64_t>(frames);
        }
        pacing::waitFor(end);
    }
    mixBlock(reinterpret_cast<float*>(stream), frames);
}

// Without a sound card, ALSA's library writes every failed attempt of SDL's
// to open a device to standard error, eight lines on every start. SDL loads
// ALSA's library by itself; an error handler set on the same loaded library
// keeps it quiet while we use it. The handler is our code, so it is taken
// back before we can be unloaded; our own reference keeps the library loaded
// in between, whatever SDL does with its own.
typedef void (*AlsaErrorHandler)(const char* file, int line, const char* function, int error, const char* format, ...);
typedef int (*AlsaSetErrorHandler)(AlsaErrorHandler handler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void* alsaLibrary = nullptr;
AlsaSetErrorHandler setAlsaErrorHandler = nullptr;

void quietAlsa()
{
    if (alsaLibrary)
        return;
    alsaLibrary = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsaLibrary)
        return;
    setAlsaErrorHandler =
        reinterpret_cast<AlsaSetErrorHandler>(reinterpret_cast<void*>(dlsym(alsaLibrary, "snd_lib_error_set_handler")));
    if (setAlsaErrorHandler)
        setAlsaErrorHandler(IgnoreAlsaError);
}

void restoreAlsa()
{
    if (!alsaLibrary)
        return;
    if (setAlsaErrorHandler)
        setAlsaErrorHandler(nullptr);  // ALSA's own again
    setAlsaErrorHandler = nullptr;
    dlclose(alsaLibrary);
    alsaLibrary = nullptr;
}

// Closes the output when the library is unloaded (or the process ends)
// while it is still open: the output thread must not outlive the code it
// runs. It makes sure the shared state is built first, so that it is torn
// down after this has run.
struct CloseAtUnload {
    CloseAtUnload() { library(); }
    ~CloseAtUnload();
} closeAtUnload;

}  // namespace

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

    usedSdl = true;
    // SDL's audio brings up its event loop, which would otherwise take over
    // SIGINT and SIGTERM: a library must leave the host's signals alone.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        restoreAlsa();
        return fail(BASS_ERROR_DRIVER);
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(freq);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = audioCallback;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts our float stereo to whatever the
    // hardware takes.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        restoreAlsa();
        return fail(BASS_ERROR_DRIVER);
    }
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.initialised = true;
        lib.deviceId = id;
        lib.outputRate = static_cast<uint32_t>(have.freq);
        lib.initFlags = flags;
        lib.outputFrames = 0;
        pacing::start(lib.outputRate);
    }
    SDL_PauseAudioDevice(id, 0);
    return succeed<BOOL>(TRUE);
}

BASSDEF(BOOL) BASS_Free(void)
{
    Library& lib = library();
    std::lock_guard<std::mutex> serial(deviceMutex);
    SDL_AudioDeviceID id;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (!lib.initialised)
            return fail(BASS_ERROR_INIT);
        id = lib.deviceId;
    }
    // Closing waits for the output thread, which may be in a sync procedure
    // that needs the mutex, or waiting for the program's clock: let it go,
    // close, then clear the tables.
    pacing::release();
    SDL_CloseAudioDevice(id);
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.channels.clear();
        lib.samples.clear();
        lib.initialised = false;
        lib.deviceId = 0;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    restoreAlsa();
    return succeed<BOOL>(TRUE);
}

BASSDEF(BOOL) BASS_Start(void)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised)
        return fail(BASS_ERROR_INIT);
    SDL_PauseAudioDevice(lib.deviceId, 0);
    return succeed<BOOL>(TRUE);
}

BASSDEF(BOOL) BASS_Stop(void)
{
    Library& lib = library();
    SDL_AudioDeviceID id;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (!lib.initialised)
            return fail(BASS_ERROR_INIT);
        id = lib.deviceId;
    }
    // Pausing waits for a block in progress, so the mutex is not held here,
    // and a block that waits for the program's clock is let go.
    pacing::release();
    SDL_PauseAudioDevice(id, 1);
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

CloseAtUnload::~CloseAtUnload()
{
    bool open;
    {
        std::lock_guard<std::mutex> lock(library().mutex);
        open = library().initialised;
    }
    if (open)
        BASS_Free();
    // SDL keeps a little state (hints, driver lists) until SDL_Quit. When we
    // were its only user, release it too, since SDL may be unloaded with us.
    if (usedSdl && SDL_WasInit(0) == 0)
        SDL_Quit();
}
