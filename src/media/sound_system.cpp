/*
 * Wraps an audio library reached through the call table g_audioLibrary: start loads and checks it,
 * opens output and remembers the device volume, and shutdown restores that volume, frees
 * everything and unloads the library. Samples and streams are built from in-memory resources and
 * named by their index in two vectors. An entry whose load failed keeps its index but is marked
 * unloaded, so later calls with that index do nothing. StartSceneSound stores the volume before
 * start, then plays an introduction stream whose end sync starts the music loop, and starts a
 * looping ambient sample; StopSceneSound calls shutdown.
 */
#include "media/sound_system.h"

#include <algorithm>

#include "app/log.h"
#include "app/settings.h"

// The one instance used by the scene functions and by the end-of-introduction procedure.
SoundSystem g_soundSystem;

namespace {

// The calls the sound system makes. A library that lacks any of them is
// treated like one that cannot start: nothing is ever called through an
// empty slot.
bool AllCallsBound()
{
    const AudioLibraryTable& t = g_audioLibrary;
    return t.BASS_Init && t.BASS_Start && t.BASS_GetVolume && t.BASS_SetVolume && t.BASS_ErrorGetCode &&
           t.BASS_Set3DFactors && t.BASS_Apply3D && t.BASS_SetConfig && t.BASS_SampleLoad && t.BASS_SampleGetInfo &&
           t.BASS_SampleSetInfo && t.BASS_SampleGetChannel && t.BASS_SampleStop && t.BASS_SampleFree &&
           t.BASS_StreamCreateFile && t.BASS_StreamFree && t.BASS_ChannelIsActive && t.BASS_ChannelPlay &&
           t.BASS_ChannelSetFlags && t.BASS_ChannelSetAttributes && t.BASS_ChannelSetSync && t.BASS_Stop && t.BASS_Free;
}

}  // namespace

void SoundSystem::start(HWND window)
{
    // Set before anything can fail, so that shutdown still unloads the library after a start that
    // gave up.
    started = true;
    AudioLibraryLoader::load();
    if (!AudioLibraryLoader::isLoaded() || !AllCallsBound()) {
        // Give up at once: the library, if any, is freed and its file removed.
        enabled = 0;
        AudioLibraryLoader::unload();
        return;
    }
    if (g_audioLibrary.BASS_Init(1, 44100, kBassDevice3D, window, nullptr)) {
        g_audioLibrary.BASS_Start();
        // The device volume before ours is kept for shutdown; setVolume(volume) then applies the
        // value StartSceneSound stored before calling start.
        savedVolume = static_cast<BYTE>(g_audioLibrary.BASS_GetVolume());
        setVolume(volume);
    } else if (g_audioLibrary.BASS_ErrorGetCode() == kBassErrorNo3D) {
        // The library stays loaded; its calls fail quietly until shutdown.
        has3D = 0;
    } else {
        // Any other start-up failure disables sound and unloads the library, the same as when it
        // could not be bound.
        enabled = 0;
        AudioLibraryLoader::unload();
        return;
    }
    // Distance and Doppler factors unchanged, roll-off 1.
    g_audioLibrary.BASS_Set3DFactors(-1.0f, 1.0f, -1.0f);
    g_audioLibrary.BASS_Apply3D();
}

// Unlike the stream and sample volumes, the master volume is stored only when the call can be
// made.
void SoundSystem::setVolume(int v)
{
    if (!usable())
        return;
    volume = static_cast<BYTE>(v);
    g_audioLibrary.BASS_SetVolume(static_cast<DWORD>(v));
}

void SoundSystem::setStreamVolume(int v)
{
    streamVolume = static_cast<BYTE>(v);
    if (usable())
        g_audioLibrary.BASS_SetConfig(kBassConfigStreamVolume, static_cast<DWORD>(v));
}

void SoundSystem::setSampleVolume(int v)
{
    sampleVolume = static_cast<BYTE>(v);
    if (usable())
        g_audioLibrary.BASS_SetConfig(kBassConfigSampleVolume, static_cast<DWORD>(v));
}

// Always appends, even when nothing is loaded, so every call returns a new index the caller can
// pass back; loadedSample then turns down an unloaded one.
int SoundSystem::addSample(const void* data, DWORD length, DWORD flags)
{
    SoundSample entry;
    // From memory, at most one playback at a time.
    if (usable())
        entry.sample = g_audioLibrary.BASS_SampleLoad(TRUE, const_cast<void*>(data), 0, length, 1, flags);
    entry.loaded = entry.sample != 0;
    samples.push_back(entry);
    return static_cast<int>(samples.size()) - 1;
}

int SoundSystem::addStream(const void* data, DWORD length, DWORD flags)
{
    SoundStream entry;
    // Played in place: the resource stays mapped for the life of the process.
    if (usable())
        entry.stream = g_audioLibrary.BASS_StreamCreateFile(TRUE, const_cast<void*>(data), 0, length, flags);
    entry.loaded = entry.stream != 0;
    streams.push_back(entry);
    return static_cast<int>(streams.size()) - 1;
}

const SoundSample* SoundSystem::loadedSample(int index) const
{
    // Also rejects -1, which AddSampleResource returns for a missing resource, so such an index is
    // harmless everywhere.
    if (!usable() || index < 0 || index >= static_cast<int>(samples.size()) || !samples[index].loaded)
        return nullptr;
    return &samples[index];
}

const SoundStream* SoundSystem::loadedStream(int index) const
{
    if (!usable() || index < 0 || index >= static_cast<int>(streams.size()) || !streams[index].loaded)
        return nullptr;
    return &streams[index];
}

void SoundSystem::setSampleDefaults(int index, int frequency, int volume, int pan)
{
    const SoundSample* entry = loadedSample(index);
    if (!entry)
        return;
    BASS_SAMPLE info{};
    if (!g_audioLibrary.BASS_SampleGetInfo(entry->sample, &info))
        return;
    if (volume >= 0 && volume <= 100)
        info.volume = static_cast<DWORD>(volume);
    if (frequency >= 100 && frequency <= 100000)
        info.freq = static_cast<DWORD>(frequency);
    // Values outside their ranges leave the sample's own setting, and a pan of -1 does too; so the
    // call (-1, 0, -1) from StartSceneSound changes only the volume, to 0.
    if (pan >= -100 && pan <= 100 && pan != -1)
        info.pan = pan;
    g_audioLibrary.BASS_SampleSetInfo(entry->sample, &info);
}

void SoundSystem::playSample(int index, int loop)
{
    if (!loadedSample(index))
        return;
    SoundSample& entry = samples[index];
    // An effect never restarts while it still sounds.
    if (g_audioLibrary.BASS_ChannelIsActive(entry.channel) == kBassActivePlaying)
        return;
    entry.channel = g_audioLibrary.BASS_SampleGetChannel(entry.sample, FALSE);
    g_audioLibrary.BASS_ChannelPlay(entry.channel, TRUE);
    // The loop flag is applied after playback has begun, to the channel just obtained.
    g_audioLibrary.BASS_ChannelSetFlags(entry.channel, loop ? kBassSampleLoop : 0);
}

void SoundSystem::setChannelAttributes(int index, int frequency, int volume, int pan)
{
    const SoundSample* entry = loadedSample(index);
    if (!entry)
        return;
    g_audioLibrary.BASS_ChannelSetAttributes(entry->channel, frequency, volume, pan);
}

void SoundSystem::playStream(int index, int loop)
{
    const SoundStream* entry = loadedStream(index);
    if (!entry)
        return;
    // Passing TRUE restarts the stream from its beginning.
    g_audioLibrary.BASS_ChannelPlay(entry->stream, TRUE);
    g_audioLibrary.BASS_ChannelSetFlags(entry->stream, loop ? kBassSampleLoop : 0);
}

void SoundSystem::setStreamSync(int index, DWORD type, SYNCPROC* procedure)
{
    const SoundStream* entry = loadedStream(index);
    if (!entry)
        return;
    g_audioLibrary.BASS_ChannelSetSync(entry->stream, type, 0, procedure, 0);
}

void SoundSystem::shutdown()
{
    if (!started)
        return;
    if (!enabled) {
        started = false;
        AudioLibraryLoader::unload();  // nothing is left after a start that gave up
        return;
    }
    // The order matters: the device volume is restored and all samples and streams are freed while
    // the library is still loaded, because every call goes through its table and unload comes
    // last.
    setVolume(savedVolume);
    for (const SoundSample& entry : samples) {
        if (!entry.loaded)
            continue;
        g_audioLibrary.BASS_SampleStop(entry.sample);
        g_audioLibrary.BASS_SampleFree(entry.sample);
    }
    for (const SoundStream& entry : streams) {
        if (entry.loaded)
            g_audioLibrary.BASS_StreamFree(entry.stream);
    }
    g_audioLibrary.BASS_Stop();
    g_audioLibrary.BASS_Free();
    AudioLibraryLoader::unload();
    enabled = 0;
    started = false;
}

// ---------------------------------------------------------------------------
// The scene's start-up and shutdown.

namespace {

// Read by the end-of-introduction procedure on the library's thread; written
// before the procedure is set.
int g_musicLoop = -1;

// Runs on the library's thread when the introduction ends, and plays the loop with looping on; if
// the loop failed to load, its index is -1 and playStream does nothing.
void CALLBACK IntroductionEnded(HSYNC, DWORD, DWORD, DWORD) { g_soundSystem.playStream(g_musicLoop, 1); }

// A "SOUND" resource's bytes; false when it is missing or empty.
bool FindSound(WORD id, const void** data, DWORD* size)
{
    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(id), "SOUND");
    if (!resource)
        return false;
    *size = SizeofResource(nullptr, resource);
    HGLOBAL handle = LoadResource(nullptr, resource);
    *data = handle ? LockResource(handle) : nullptr;
    // A resource that exists but is empty counts as missing, so no zero-length load is attempted.
    return *data && *size > 0;
}

int AddStreamResource(WORD id)
{
    const void* data;
    DWORD size;
    return FindSound(id, &data, &size) ? g_soundSystem.addStream(data, size, 0) : -1;
}

int AddSampleResource(WORD id)
{
    const void* data;
    DWORD size;
    return FindSound(id, &data, &size) ? g_soundSystem.addSample(data, size, 0) : -1;
}

}  // namespace

void StartSceneSound(const SaverSettings& settings, HWND window, Log& log, SceneSounds* sounds)
{
    *sounds = SceneSounds();
    if (settings.Music || settings.SFX) {
        // MusicVolume is 1 ... 100 from the dialog; the registry can hold more.
        g_soundSystem.volume = static_cast<BYTE>(std::clamp(settings.MusicVolume, 1, 100));
        g_soundSystem.start(window);
        g_soundSystem.setStreamVolume(50);
        g_soundSystem.setSampleVolume(100);
    }
    if (settings.Music) {
        sounds->musicIntro = AddStreamResource(kMusicIntroId);
        sounds->musicLoop = AddStreamResource(kMusicLoopId);
        // Written before the sync is set at the end of this block, so the procedure never reads
        // the stale -1.
        g_musicLoop = sounds->musicLoop;
        g_soundSystem.playStream(sounds->musicIntro, 0);
        // The introduction plays once (loop 0); its end sync hands over to the looping stream.
        g_soundSystem.setStreamSync(sounds->musicIntro, kBassSyncEnd, IntroductionEnded);
    }
    if (settings.SFX) {
        sounds->ambientLoop = AddSampleResource(kAmbientLoopId);
        g_soundSystem.setSampleDefaults(sounds->ambientLoop, -1, 0, -1);
        g_soundSystem.playSample(sounds->ambientLoop, 1);
        for (int i = 0; i < 3; ++i)
            sounds->crow[i] = AddSampleResource(kCrowSoundIds[i]);
        for (int i = 0; i < 3; ++i)
            sounds->horse[i] = AddSampleResource(kHorseSoundIds[i]);
    }
    // Written even when sound is off or start gave up.
    log.Write("SoundSys Init Comlete.");
}

void StopSceneSound(const SaverSettings& settings)
{
    // Same condition as in StartSceneSound; shutdown also returns at once when start was never
    // called.
    if (settings.Music || settings.SFX)
        g_soundSystem.shutdown();
}
