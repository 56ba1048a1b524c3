// The show's music and sound effects, played through the audio library: the
// music as streams, the effects as samples, all Ogg Vorbis files read in
// place from the executable's "SOUND" resources.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "media/audio_library.h"

struct SaverSettings;
struct Log;

struct SoundSample {
    HSAMPLE sample = 0;    // 0 when the library could not load it
    BOOL loaded = FALSE;   // sample != 0
    HCHANNEL channel = 0;  // the last playback's channel, 0 before the first
};

struct SoundStream {
    HSTREAM stream = 0;  // 0 when the library could not open it
    BOOL loaded = FALSE;
};

// Every operation that takes an index does nothing for an index outside the
// list or an entry that did not load.
class SoundSystem {
public:
    // No clean-up at destruction: the object is global, and by the time
    // static objects go, so may the library's own. Every run ends through
    // `shutdown` (the application's Shutdown), however it is closed.
    SoundSystem() = default;

    void start(HWND window);
    void setVolume(int volume);
    void setStreamVolume(int volume);
    void setSampleVolume(int volume);
    int addSample(const void* data, DWORD length, DWORD flags);
    int addStream(const void* data, DWORD length, DWORD flags);
    // -1 leaves a value as it is; so does a value out of its range.
    void setSampleDefaults(int index, int frequency, int volume, int pan);
    // Does nothing while the sample's last playback still sounds.
    void playSample(int index, int loop);
    void setChannelAttributes(int index, int frequency, int volume, int pan);
    void playStream(int index, int loop);
    void setStreamSync(int index, DWORD type, SYNCPROC* procedure);
    void shutdown();

    int32_t enabled = 1;      // cleared when the library cannot be started
    int32_t has3D = 1;        // cleared when the library reports no 3D sound
    BYTE volume = 100;        // output volume given to the library
    BYTE savedVolume = 100;   // output volume found at start, restored at shutdown
    BYTE streamVolume = 100;  // global stream volume
    BYTE sampleVolume = 100;  // global sample volume
    std::vector<SoundSample> samples;
    std::vector<SoundStream> streams;

private:
    // The library is there to be called: started, not given up, not shut down.
    bool usable() const { return enabled && started; }
    const SoundSample* loadedSample(int index) const;
    const SoundStream* loadedStream(int index) const;
    bool started = false;  // `start` ran and `shutdown` has not
};

extern SoundSystem g_soundSystem;

// "SOUND" resource ids.
constexpr WORD kMusicLoopId = 468;
constexpr WORD kMusicIntroId = 474;
constexpr WORD kAmbientLoopId = 475;
constexpr WORD kCrowSoundIds[3] = {476, 477, 478};
constexpr WORD kHorseSoundIds[3] = {479, 480, 481};

// The indices the scene keeps of its sounds; -1 for a sound that was not added.
struct SceneSounds {
    int musicIntro = -1;
    int musicLoop = -1;
    int ambientLoop = -1;
    int crow[3] = {-1, -1, -1};   // 476, 477, 478
    int horse[3] = {-1, -1, -1};  // 479, 480, 481
};

// The scene's sound start-up: after the Music and SFX settings, the output
// volume from MusicVolume, the introduction with the loop after it, the
// ambient loop at volume 0 and the effect samples.
void StartSceneSound(const SaverSettings& settings, HWND window, Log& log, SceneSounds* sounds);
// Shuts the sound system down when the settings had started it.
void StopSceneSound(const SaverSettings& settings);
