// The sound system over the real audio library, heard through SDL's disk
// driver: the music introduction and its loop, the ambient loop's level, the
// effects, the output volume, the settings that leave sound out, and the
// library's temporary file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "media/audio_library.h"
#include "media/sound_system.h"
#include "sound_listen.h"
#include "sound_tones.h"

using namespace soundtest;

namespace {

// The level of a tone of the fixtures' amplitude played at `percent` in all.
double ToneRms(double percent) { return kToneAmplitude * percent / 100.0 / std::sqrt(2.0); }

TEST(SoundSystem, MusicAloneCreatesOnlyTheTwoStreamsAndPlaysTheLoopRightAfterTheIntroduction)
{
    SoundRun run("music");
    run.scene->settings.SFX = 0;
    run.start();

    ASSERT_TRUE(g_soundSystem.enabled);
    EXPECT_EQ(g_soundSystem.streams.size(), 2u);
    EXPECT_TRUE(g_soundSystem.samples.empty());
    EXPECT_EQ(run.scene->sounds.musicIntro, 0);
    EXPECT_EQ(run.scene->sounds.musicLoop, 1);
    EXPECT_EQ(run.scene->sounds.ambientLoop, -1);
    EXPECT_EQ(run.scene->sounds.horse[0], -1);
    g_soundSystem.playSample(run.scene->sounds.horse[0], 0);  // no effects: nothing happens
    // The library sits in the temporary folder while it runs.
    EXPECT_EQ(run.basFiles().size(), 1u);

    ASSERT_TRUE(run.listen(0.75));
    const std::vector<float> pcm = run.finish();
    EXPECT_TRUE(run.basFiles().empty());

    // One unbroken run of sound: the introduction, then the loop going round.
    const std::vector<Segment> segments = FindSegments(pcm);
    ASSERT_EQ(segments.size(), 1u);
    const size_t s = segments[0].start;
    ASSERT_GT(segments[0].seconds(), 0.5);
    EXPECT_NEAR(pitchHz(pcm, s + frames(0.02), s + frames(0.23)), 440.0, 10.0);
    EXPECT_NEAR(pitchHz(pcm, s + frames(0.27), s + frames(0.43)), 880.0, 15.0);
    EXPECT_NEAR(pitchHz(pcm, s + frames(0.46), s + frames(0.50)), 880.0, 25.0);  // second time round
    // Streams play at half the global level.
    EXPECT_NEAR(rms(pcm, s + frames(0.02), s + frames(0.23)), ToneRms(50), ToneRms(50) * 0.1);
}

TEST(SoundSystem, AmbientLoopStartsSilentAndFollowsTheChannelVolume)
{
    SoundRun run("ambient");
    run.scene->settings.Music = 0;
    run.start();

    const SceneSounds& sounds = run.scene->sounds;
    EXPECT_TRUE(g_soundSystem.streams.empty());
    EXPECT_EQ(g_soundSystem.samples.size(), 7u);
    EXPECT_EQ(sounds.ambientLoop, 0);
    EXPECT_EQ(sounds.crow[0], 1);
    EXPECT_EQ(sounds.horse[2], 6);
    EXPECT_EQ(sounds.musicIntro, -1);
    g_soundSystem.playStream(0, 1);  // no streams: nothing happens

    ASSERT_TRUE(run.listen(0.25));  // looping at volume 0
    g_soundSystem.setChannelAttributes(sounds.ambientLoop, -1, 85, -1);
    ASSERT_TRUE(run.listen(0.45));
    g_soundSystem.setChannelAttributes(sounds.ambientLoop, -1, 40, -1);
    ASSERT_TRUE(run.listen(0.3));
    const std::vector<float> pcm = run.finish();

    const std::vector<Segment> segments = FindSegments(pcm);
    ASSERT_EQ(segments.size(), 1u);
    const Segment& heard = segments[0];
    EXPECT_GT(heard.start, frames(0.1));  // nothing while the volume was 0
    EXPECT_GT(heard.seconds(), 0.4);      // longer than the tone: it loops
    EXPECT_NEAR(pitchHz(pcm, heard.start, heard.end), 220.0, 5.0);
    EXPECT_NEAR(rms(pcm, heard.start + frames(0.03), heard.start + frames(0.2)), ToneRms(85), ToneRms(85) * 0.1);
    EXPECT_NEAR(rms(pcm, heard.end - frames(0.15), heard.end - frames(0.02)), ToneRms(40), ToneRms(40) * 0.1);
}

// MusicVolume is the output volume of everything the library plays.
TEST(SoundSystem, MusicVolumeScalesStreamsAndSamples)
{
    for (const int volume : {100, 40}) {
        SCOPED_TRACE(volume);
        {
            SoundRun run("volume_music");
            run.scene->settings.SFX = 0;
            run.scene->settings.MusicVolume = volume;
            run.start();
            EXPECT_EQ(g_soundSystem.volume, volume);
            ASSERT_TRUE(run.listen(0.3));
            const std::vector<float> pcm = run.finish();
            const std::vector<Segment> segments = FindSegments(pcm);
            ASSERT_FALSE(segments.empty());
            const size_t s = segments[0].start;
            EXPECT_NEAR(rms(pcm, s + frames(0.02), s + frames(0.2)), ToneRms(50.0 * volume / 100),
                        ToneRms(50.0 * volume / 100) * 0.1);
        }
        {
            SoundRun run("volume_effect");
            run.scene->settings.Music = 0;
            run.scene->settings.MusicVolume = volume;
            run.start();
            g_soundSystem.playSample(run.scene->sounds.horse[1], 0);
            ASSERT_TRUE(run.listen(0.25));
            const std::vector<float> pcm = run.finish();
            const std::vector<Segment> segments = FindSegments(pcm);
            ASSERT_EQ(segments.size(), 1u);
            const size_t s = segments[0].start;
            EXPECT_NEAR(rms(pcm, s + frames(0.02), s + frames(0.13)), ToneRms(volume), ToneRms(volume) * 0.1);
        }
    }
}

TEST(SoundSystem, WithMusicAndEffectsOffTheLibraryIsNeverWrittenOrLoaded)
{
    SoundRun run("off");
    run.scene->settings.Music = 0;
    run.scene->settings.SFX = 0;
    run.start();
    EXPECT_FALSE(AudioLibraryLoader::isLoaded());
    EXPECT_TRUE(run.basFiles().empty());
    EXPECT_TRUE(g_soundSystem.samples.empty());
    EXPECT_TRUE(g_soundSystem.streams.empty());
    EXPECT_EQ(run.scene->sounds.musicIntro, -1);
    EXPECT_EQ(run.scene->sounds.ambientLoop, -1);
    EXPECT_TRUE(run.finish().empty());  // no output device was opened
    EXPECT_TRUE(run.basFiles().empty());
}

TEST(SoundSystem, MissingOutputDeviceLeavesSoundDisabledAndNoFileBehind)
{
    SoundRun run("nodevice", "nonexistent");
    run.start();
    EXPECT_FALSE(g_soundSystem.enabled);
    EXPECT_FALSE(AudioLibraryLoader::isLoaded());
    EXPECT_TRUE(run.basFiles().empty());  // removed as soon as the start failed
    const SceneSounds& sounds = run.scene->sounds;
    // The entries are there and inert; every operation on them does nothing.
    EXPECT_EQ(g_soundSystem.streams.size(), 2u);
    EXPECT_FALSE(g_soundSystem.streams[0].loaded);
    g_soundSystem.playSample(sounds.horse[0], 0);
    g_soundSystem.setChannelAttributes(sounds.ambientLoop, -1, 85, -1);
    g_soundSystem.setSampleDefaults(sounds.crow[0], 22050, 50, 0);
    g_soundSystem.playStream(sounds.musicLoop, 1);
    g_soundSystem.setVolume(10);
    EXPECT_EQ(g_soundSystem.volume, 100);
    run.finish();
    EXPECT_TRUE(run.basFiles().empty());
}

TEST(AudioLibraryLoader, WritesLoadsAndBindsTheLibraryThenRemovesIt)
{
    SoundRun run("loader");
    AudioLibraryLoader::load();
    ASSERT_TRUE(AudioLibraryLoader::isLoaded());
    const std::string file = AudioLibraryLoader::tempFileName();
    EXPECT_EQ(file.rfind(run.folder() + "/bas", 0), 0u) << file;
    ASSERT_EQ(run.basFiles().size(), 1u);

    // Every one of the 91 names is bound, each to the function of its name.
    void (*slots[kAudioFunctionCount])();
    static_assert(sizeof slots == sizeof g_audioLibrary);
    std::memcpy(slots, &g_audioLibrary, sizeof slots);
    for (int i = 0; i < kAudioFunctionCount; ++i)
        EXPECT_NE(slots[i], nullptr) << kAudioFunctionNames[i];
    EXPECT_STREQ(kAudioFunctionNames[0], "BASS_SetConfig");
    EXPECT_STREQ(kAudioFunctionNames[5], "BASS_Init");
    EXPECT_STREQ(kAudioFunctionNames[90], "BASS_FXGetParameters");
    EXPECT_EQ(g_audioLibrary.BASS_GetVersion(), 0x10002u);

    EXPECT_NE(AudioLibraryLoader::unload(), 0);
    EXPECT_FALSE(AudioLibraryLoader::isLoaded());
    EXPECT_EQ(g_audioLibrary.BASS_Init, nullptr);
    EXPECT_TRUE(run.basFiles().empty());
    EXPECT_EQ(AudioLibraryLoader::unload(), 0);  // nothing left to remove
}

}  // namespace
