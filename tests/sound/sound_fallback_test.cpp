// Without a usable audio library (a "BASS" resource that is not a shared
// object, or none at all) the show runs on silently and leaves no temporary
// file behind.
#include <gtest/gtest.h>

#include "media/audio_library.h"
#include "media/sound_system.h"
#include "sound_listen.h"

using namespace soundtest;

namespace {

TEST(SoundWithoutLibrary, StaysDisabledAndSilentAndLeavesNoFile)
{
    SoundRun run("fallback");
    run.start();
    EXPECT_FALSE(g_soundSystem.enabled);
    EXPECT_FALSE(AudioLibraryLoader::isLoaded());
    EXPECT_TRUE(run.basFiles().empty());

    // The sounds that exist have their entries; none of them plays.
    const SceneSounds& sounds = run.scene->sounds;
    ASSERT_EQ(g_soundSystem.streams.size(), 2u);
    EXPECT_FALSE(g_soundSystem.streams[0].loaded);
    EXPECT_GE(sounds.ambientLoop, 0);
    EXPECT_GE(sounds.horse[0], 0);
    EXPECT_EQ(sounds.crow[0], -1);  // not among the resources
    g_soundSystem.playSample(sounds.horse[0], 0);
    g_soundSystem.playSample(sounds.crow[0], 0);
    g_soundSystem.setChannelAttributes(sounds.ambientLoop, -1, 85, -1);
    g_soundSystem.playStream(sounds.musicIntro, 0);
    EXPECT_EQ(g_soundSystem.samples[sounds.horse[0]].channel, 0u);

    EXPECT_TRUE(run.finish().empty());  // no output device was opened
    EXPECT_TRUE(run.basFiles().empty());
}

}  // namespace
