// The output device on Linux: SDL2 audio, float stereo, pulled by SDL's own
// audio thread.
#include "library.h"

#include <SDL.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>

using namespace kaudio;

namespace {

std::atomic<SDL_AudioDeviceID> deviceId{0};
bool usedSdl = false;  // set by the first open

void SDLCALL audioCallback(void*, Uint8* stream, int bytes)
{
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    const int used = frames * static_cast<int>(2 * sizeof(float));
    if (used < bytes)
        std::memset(stream + used, 0, static_cast<size_t>(bytes - used));
    renderBlock(reinterpret_cast<float*>(stream), frames);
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

namespace kaudio {

pacing::ClockFunction pacing::findProgramClock()
{
    return reinterpret_cast<ClockFunction>(dlsym(RTLD_DEFAULT, "timeGetTime"));
}

bool device::open(uint32_t rate, uint32_t* actualRate)
{
    usedSdl = true;
    // SDL's audio brings up its event loop, which would otherwise take over
    // SIGINT and SIGTERM: a library must leave the host's signals alone.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        restoreAlsa();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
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
        return false;
    }
    deviceId = id;
    *actualRate = static_cast<uint32_t>(have.freq);
    return true;
}

void device::resume() { SDL_PauseAudioDevice(deviceId, 0); }

void device::pause() { SDL_PauseAudioDevice(deviceId, 1); }

void device::close()
{
    SDL_CloseAudioDevice(deviceId);
    deviceId = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    restoreAlsa();
}

}  // namespace kaudio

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
